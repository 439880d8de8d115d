/*
 * Tests TCcgDll, the binding to a glyph library loaded at run time from a folder, and the
 * process-wide engine built on it. Each test opens the library under kStandinDir or
 * kPartialStandinDir and checks what the outline, raw-data and entry-table calls return, with and
 * without a loaded library. StandinHooks reopens that already loaded library and calls its
 * exported hooks. Those hooks report the arguments of the last glyph call and the component
 * records last handed to the composer, so a StandinHooks must be made after open succeeds.
 */
#include "render/ccgdll.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "render/charkey.h"
#include "tests/render/standin/ccgstandin.h"

namespace sorvane {
namespace {

const std::filesystem::path kStandinDir = SORVANE_STANDIN_DIR;
const std::filesystem::path kPartialStandinDir = SORVANE_PARTIAL_STANDIN_DIR;

// The stand-in's test hooks, from the same loaded copy of the library that the binding uses.
class StandinHooks {
 public:
  // With RTLD_NOLOAD, dlopen returns a handle only when the library is already in the process. No
  // second copy is loaded, and the hooks read the state of the copy the binding called. Before
  // open, handle_ stays null.
  StandinHooks() : handle_(dlopen((kStandinDir / TCcgDll::kLibraryName).c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
  ~StandinHooks() {
    if (handle_ != nullptr) dlclose(handle_);
  }

  std::array<std::int32_t, 5> lastGlyphCall() const {
    // The hook fills all five slots with the last glyph call's arguments; the tests expect the
    // looked-up character's key in slot 1.
    std::array<std::int32_t, 5> args{};
    reinterpret_cast<decltype(&standin_lastglyphcall)>(dlsym(handle_, "standin_lastglyphcall"))(args.data());
    return args;
  }
  std::vector<std::uint8_t> lastRecords() const {
    // Up to 2048 bytes are offered. The hook returns how many record bytes it wrote, and that
    // count sets the final size, so tests compare exact byte lists.
    std::vector<std::uint8_t> bytes(2048);
    auto hook = reinterpret_cast<decltype(&standin_lastrecords)>(dlsym(handle_, "standin_lastrecords"));
    bytes.resize(std::size_t(hook(bytes.data(), std::int32_t(bytes.size()))));
    return bytes;
  }

 private:
  void* handle_;
};

// With no library loaded, every lookup answers empty or false. The entry table still gives fixed
// answers: a minimum data length of 10, error code -1 and no font name.
TEST(GlyphLibraryBinding, WithoutTheLibraryEverythingIsEmpty) {
  TCcgDll glyphs;
  std::filesystem::path missing = std::filesystem::path(SORVANE_STANDIN_DIR) / "missing";
  EXPECT_FALSE(glyphs.open(missing));
  EXPECT_FALSE(glyphs.loaded());
  EXPECT_TRUE(glyphs.GetGlyphOutline(u"一").empty());
  EXPECT_TRUE(glyphs.GetGlyphOutline(u"⿰木木").empty());
  EXPECT_EQ(glyphs.GetRawGlyphData(0, charKey(U'木')), "");
  EXPECT_FALSE(glyphs.isbasic(0, charKey(U'木')));
  char buffer[16] = {};
  EXPECT_EQ(glyphs.entries().getmindatalen(), 10);
  EXPECT_EQ(glyphs.entries().getrawdata(0, charKey(U'木'), buffer), 0);
  EXPECT_EQ(glyphs.entries().geterrorcode(), -1);
  EXPECT_EQ(glyphs.entries().getfontname(0, 0), nullptr);
}

TEST(GlyphLibraryBinding, LoadsOnlyFromAnAbsoluteFolder) {
  // The same folder named relative to the current one is refused, so the current folder is never searched.
  TCcgDll glyphs;
  const auto relative = std::filesystem::relative(kStandinDir);
  ASSERT_TRUE(std::filesystem::exists(relative / TCcgDll::kLibraryName));
  EXPECT_FALSE(glyphs.open(relative));
  EXPECT_TRUE(glyphs.open(kStandinDir));
  EXPECT_TRUE(glyphs.open(kPartialStandinDir));  // already loaded: nothing is loaded again
  EXPECT_EQ(glyphs.GetRawGlyphData(0, charKey(U'木')), "$000010200000F0E0");
  glyphs.close();
  EXPECT_FALSE(glyphs.loaded());
  // After close, the entry table answers as it does for a binding that was never opened.
  EXPECT_EQ(glyphs.entries().getmindatalen(), 10);
}

TEST(GlyphLibraryBinding, LooksUpTheFirstCharacter) {
  TCcgDll glyphs;
  ASSERT_TRUE(glyphs.open(kStandinDir));
  StandinHooks hooks;
  // Only the first character is looked up, and its code is the code point times 256. A plane-2 or
  // plane-3 surrogate pair is joined (U+20000 gives 0x02000000). Each other surrogate case here
  // passes its first unit alone.
  const struct {
    const char* name;
    std::u16string_view text;
    std::int32_t code;
  } cases[] = {
      {"BMP character", u"一二", 0x004E0000},
      {"plane-2 pair", u"\xD840\xDC00", 0x02000000},
      {"plane-3 pair", u"\xD880\xDC01", 0x03000100},
      {"lone high surrogate", u"\xD840", 0x00D84000},
      {"high surrogate before a BMP character",
       u"\xD840"
       u"a",
       0x00D84000},
      {"high surrogate before a high surrogate", u"\xD840\xD840", 0x00D84000},
      {"plane-1 pair looked up by its high unit", u"\xD83D\xDE00", 0x00D83D00},
      {"lone low surrogate", u"\xDC00", 0x00DC0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    glyphs.GetGlyphOutline(c.text);
    // Whatever the text, the remaining arguments stay 0, 256, 0 and 0.
    EXPECT_EQ(hooks.lastGlyphCall(), (std::array<std::int32_t, 5>{0, c.code, 256, 0, 0}));
  }
}

TEST(GlyphLibraryBinding, HandsAnIdeographicDescriptionToTheComposer) {
  TCcgDll glyphs;
  ASSERT_TRUE(glyphs.open(kStandinDir));
  // 木 spans (16, 32)..(240, 224), 𠀀 the whole cell; both weigh 16. The slots are 116 and 132 of 248.
  const TGlyphOutline outline = glyphs.GetGlyphOutline(u"⿰木\xD840\xDC00");
  // Each component gives one 8-byte record, and four zero bytes close the list: 20 bytes for two
  // components.
  const std::vector<std::uint8_t> expected = {
      0x00, 0x67, 0x28, 0x00, 2,   33, 111, 189,  // 木
      0x02, 0x00, 0x00, 0x00, 118, 2,  132, 250,  // 𠀀
      0,    0,    0,    0,
  };
  EXPECT_EQ(StandinHooks().lastRecords(), expected);
  // The stand-in answers with each record's box.
  const TGlyphOutline boxes = {{{2, 33}, {113, 33}, {113, 222}, {2, 222}, {2, 33}},
                               {{118, 2}, {250, 2}, {250, 252}, {118, 252}, {118, 2}}};
  EXPECT_EQ(outline, boxes);
}

TEST(GlyphLibraryBinding, EveryDescriptionOperatorOfUnicode15_1Composes) {
  TCcgDll glyphs;
  ASSERT_TRUE(glyphs.open(kStandinDir));
  StandinHooks hooks;
  // All five operators, U+31EF among them, compose two 木 into two contours.
  const std::u16string_view composed[] = {u"⿰木木", u"⿻木木", u"⿼木木", u"⿿木木", u"㇯木木"};
  for (std::u16string_view text : composed) {
    SCOPED_TRACE(int(text[0]));
    EXPECT_EQ(glyphs.GetGlyphOutline(text).size(), 2u);
    EXPECT_EQ(hooks.lastRecords().size(), 2u * 8 + 4);
  }
  // A sequence that composes into nothing is the operator's own character; U+31F0 is no operator.
  for (std::u16string_view alone : {u"㇯", u"⿰ab", u"ㇰ木木"}) {
    SCOPED_TRACE(int(alone[0]));
    glyphs.GetGlyphOutline(alone);
    EXPECT_EQ(hooks.lastGlyphCall()[1], charKey(alone[0]));
  }
}

TEST(GlyphLibraryBinding, OutlineWalksAreBounded) {
  TCcgDll glyphs;
  ASSERT_TRUE(glyphs.open(kStandinDir));
  // A damaged contour list from the library ends the walk early. The negative-count case still
  // yields one contour, a count past the point limit yields none, and contours beyond
  // CCG_MAX_CONTOURS are left out.
  const struct {
    const char* name;
    char32_t cp;
    std::size_t contours;
  } cases[] = {
      {"good outline", U'丁', 1},
      {"negative count ends it", kNegativeCount, 1},
      {"count beyond the point limit", kHugeCount, 0},
      {"more contours than the limit", kTooManyContours, CCG_MAX_CONTOURS},
      {"more points than the limit", kTooManyPoints, 2},
      {"no outline", U'二', 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string text(1, char16_t(c.cp));
    EXPECT_EQ(glyphs.GetGlyphOutline(text).size(), c.contours);
  }
  EXPECT_EQ(glyphs.GetGlyphOutline(u"丁"), (TGlyphOutline{{{32, 32}, {224, 32}, {224, 224}}}));
  EXPECT_EQ(glyphs.GetGlyphOutline(std::u16string(1, char16_t(kNegativeCount))),
            (TGlyphOutline{{{1, 2}, {3, 4}}}));
  EXPECT_TRUE(glyphs.GetGlyphOutline(u"").empty());
}

TEST(GlyphLibraryBinding, RawDataEndsInsideTheBuffer) {
  TCcgDll glyphs;
  ASSERT_TRUE(glyphs.open(kStandinDir));
  EXPECT_EQ(glyphs.GetRawGlyphData(0, charKey(U'木')), "$000010200000F0E0");
  EXPECT_TRUE(glyphs.isbasic(0, charKey(U'木')));
  EXPECT_EQ(glyphs.GetRawGlyphData(0, charKey(U'二')), "");
  // A raw record without a terminator is cut at the buffer's end, giving exactly kStandinDataLen
  // characters.
  EXPECT_EQ(glyphs.GetRawGlyphData(0, charKey(kUnterminatedRaw)), std::string(kStandinDataLen, 'A'));
}

TEST(GlyphLibraryBinding, AMissingEntryPointFallsBack) {
  TCcgDll glyphs;
  // The library in kPartialStandinDir lacks an entry point, so single-character outlines come back
  // empty. Raw data and composition still work, so ⿲木 with its one component gives one contour.
  ASSERT_TRUE(glyphs.open(kPartialStandinDir));
  EXPECT_TRUE(glyphs.GetGlyphOutline(u"丁").empty());
  EXPECT_EQ(glyphs.GetRawGlyphData(0, charKey(U'木')), "$000010200000F0E0");
  EXPECT_EQ(glyphs.GetGlyphOutline(u"⿲木").size(), 1u);
}

// The engine is one binding for the whole process. A failed relative load leaves it unloaded, and
// UnloadGlyphEngine at the end returns it to that state for whatever runs next.
TEST(GlyphLibraryBinding, TheProcessWideEngine) {
  EXPECT_FALSE(LoadGlyphEngine(std::filesystem::relative(kStandinDir)));
  EXPECT_FALSE(GlyphEngine().loaded());
  EXPECT_TRUE(LoadGlyphEngine(kStandinDir));
  EXPECT_EQ(GlyphEngine().GetGlyphOutline(u"一"), (TGlyphOutline{{{20, 128}, {236, 128}}}));
  UnloadGlyphEngine();
  EXPECT_FALSE(GlyphEngine().loaded());
  EXPECT_TRUE(GlyphEngine().GetGlyphOutline(u"一").empty());
}

}  // namespace
}  // namespace sorvane
