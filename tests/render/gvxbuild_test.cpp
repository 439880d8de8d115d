// The component table made from decomposition data reads back through the finder's own reader. The input
// is written here by hand in the data's line format; the data set itself is not part of the tests.

#include "tools/makegvx/gvxbuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/textcodec.h"
#include "render/charfinder.h"
#include "render/charkey.h"
#include "render/componenttable.h"
#include "tests/support/samples.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

constexpr std::string_view kLines =
    "module.exports = `木:wb(十,八)\n"
    "林:ra(木)\n"
    "森:r3tr(木)\n"
    "相:a(木,目)\n"
    "河:a(氵,可)\r\n"
    "可:str(丁,口)\n"
    "氵:d(⺀,㇀)\n"
    "口:mc(囗)\n"
    "品:r3tr(口)\n"
    "一:c()\n"
    "一:me(一)\n"
    "冂:a/t(丨,㇆)\n"
    "冂:me(冂)\n"
    "兆:w(儿,37036)\n"
    "37036:a(⺀,⺀)\n"
    "囧:s(冂,91001)\n"
    "91001:msp(八)\n"
    "北:rrefl(匕)\n"
    "乂:refh(㇒)\n"
    "茻:r4sq(屮)\n"
    "杏:d(木,口)tail\n"
    "𠀋:a(𠀀,𠀁)\n"
    "𠀌:a(𠀀,木)\n"
    "loop:a(1,2)\n"
    "90001:a(90002,木)\n"
    "90002:a(90001,口)\n"
    "環:a(王,90001)\n"
    "bad line\n"
    "𫠝:d(敞,亀)`;";

std::u16string utf16(char32_t cp) {
  if (cp > 0xFFFF) return {highSurrogateOf(cp), lowSurrogateOf(cp)};
  return std::u16string(1, char16_t(cp));
}

std::u16string parts(const gvx::TDecompositions& table, char32_t c) {
  std::u16string out;
  if (const auto it = table.find(c); it != table.end())
    for (char32_t cp : it->second) out += utf16(cp);
  return out;
}

TEST(GvxBuild, ReadsEachCharactersPartsOneLevelDown) {
  const gvx::TDecompositions table = gvx::parseDecompositions(kLines);
  const struct {
    char32_t character;
    std::u16string expected;
  } cases[] = {
      {U'木', u"十八"},      // the first line after the module's opening
      {U'林', u"木木"},      // repeated across
      {U'森', u"木木木"},    // three times
      {U'茻', u"屮屮屮屮"},  // four
      {U'北', u"匕匕"},      // a mirrored pair
      {U'乂', u"㇒"},        // a reflection is one part
      {U'相', u"木目"},      //
      {U'河', u"氵可"},      // one level: 可's own parts are not added
      {U'品', u"口口口"},    //
      {U'口', u""},          // another form of 囗: basic
      {U'一', u""},          //
      {U'冂', u"丨㇆"},      // the first line that gives parts
      {U'兆', u"儿⺀⺀"},    // an unnamed part becomes its parts
      {U'囧', u"冂八"},      // an unnamed part that is a form of one character
      {U'杏', u"木口"},      // text after ")" is not read
      {U'環', u"王口木"},    // a loop of unnamed parts is cut where it comes round
      {U'目', u""},          // a part without a line of its own is basic
      {U'𫠝', u"敞亀"},      // the last line, before the module's end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(utf16(c.character)));
    ASSERT_TRUE(table.contains(c.character));
    EXPECT_EQ(parts(table, c.character), c.expected);
  }
  EXPECT_FALSE(table.contains(U'l'));
}

class GvxRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::uint8_t> image = gvx::componentTableImage(gvx::parseDecompositions(kLines));
    std::ofstream(file_, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    table_ = std::make_unique<TComponentTable>(file_);
  }

  std::u16string components(char32_t c) const {
    std::u16string text = u"none";
    table_->componentstr(charKey(c), text);
    return text;
  }

  std::u16string found(std::u16string_view input) const {
    TCharFinder finder(*table_);
    std::u16string ids;
    std::u16string out;
    for (std::int32_t key : finder.search(input, false, ids)) out += utf16(keyCodePoint(key));
    return out;
  }

  test::TempFolder dir_;
  std::filesystem::path file_ = dir_ / "single.gvx";
  std::unique_ptr<TComponentTable> table_;
};

TEST_F(GvxRoundTrip, TheFinderReadsWhatTheToolWrote) {
  EXPECT_EQ(table_->key(1), 0);  // the filler the reader's first range needs
  const struct {
    char32_t container;
    char32_t part;
  } contains[] = {{U'林', U'木'}, {U'森', U'木'}, {U'相', U'木'}, {U'河', U'氵'}, {U'品', U'口'}};
  for (const auto& c : contains) {
    SCOPED_TRACE(utf16ToUtf8(utf16(c.part) + u" in " + utf16(c.container)));
    const std::int32_t entry = table_->entryof(charKey(c.container));
    ASSERT_NE(entry, 0);
    EXPECT_TRUE(table_->hascomponents(entry));
    EXPECT_TRUE(table_->Contains(charKey(c.part), entry, false));
  }
  EXPECT_EQ(components(U'森'), u"木木木");
  EXPECT_EQ(components(U'河'), u"氵可");
  EXPECT_EQ(components(U'口'), u"none");  // basic: the text stays

  // The part itself first, then the characters that hold it in code point order.
  EXPECT_EQ(found(u"木"), u"木杏林森環相𠀌");
  EXPECT_EQ(found(u"木口"), u"口杏環");
  EXPECT_EQ(found(u"氵"), u"氵河");
  EXPECT_EQ(found(u"口"), u"口可品杏環");
}

TEST_F(GvxRoundTrip, BasicCharactersHaveOneZeroMark) {
  TCharFinder finder(*table_);
  std::u16string ids;
  const std::vector<std::int32_t> all = finder.search(u"*", false, ids);
  EXPECT_EQ(all, finder.search(u"*1", false, ids));
  EXPECT_TRUE(finder.search(u"*2", false, ids).empty());
  for (char32_t basic : {U'口', U'一', U'目', U'八'}) {
    SCOPED_TRACE(utf16ToUtf8(utf16(basic)));
    EXPECT_NE(std::find(all.begin(), all.end(), charKey(basic)), all.end());
  }
}

// A part whose key has 0 in its second byte would make its character look basic when put first.
TEST_F(GvxRoundTrip, APartThatLooksBasicIsNotPutFirst) {
  const std::int32_t mixed = table_->entryof(charKey(U'𠀌'));
  ASSERT_NE(mixed, 0);
  EXPECT_TRUE(table_->hascomponents(mixed));
  EXPECT_TRUE(table_->Contains(charKey(U'𠀀'), mixed, false));
  EXPECT_TRUE(table_->Contains(charKey(U'木'), mixed, false));
  const std::int32_t onlySuch = table_->entryof(charKey(U'𠀋'));
  ASSERT_NE(onlySuch, 0);
  EXPECT_FALSE(table_->hascomponents(onlySuch));
}

}  // namespace
}  // namespace sorvane

namespace sorvane {
namespace {

// The table the build made from the real data, where the data was installed (scripts/samplelib.sh).
TEST(GvxBuiltTable, FindsCharactersByTheirPartsInTheRealData) {
  const std::filesystem::path file = std::filesystem::path(SORVANE_PROGRAM_DIR) / "single.gvx";
  SORVANE_NEEDS_SAMPLE(file);
  const TComponentTable table(file);
  TCharFinder finder(table);
  const struct {
    std::u16string parts;
    char16_t found;
  } cases[] = {{u"木", u'林'}, {u"木", u'森'}, {u"木", u'相'},
               {u"氵", u'河'}, {u"口", u'品'}, {u"木目", u'相'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.parts + u" " + c.found));
    std::u16string ids;
    const std::vector<std::int32_t> keys = finder.search(c.parts, false, ids);
    EXPECT_NE(std::find(keys.begin(), keys.end(), charKey(c.found)), keys.end());
  }
  std::u16string parts;
  table.componentstr(charKey(U'森'), parts);
  EXPECT_EQ(parts, u"木木木");
}

}  // namespace
}  // namespace sorvane
