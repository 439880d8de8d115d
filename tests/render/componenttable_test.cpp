#include "render/componenttable.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/errors.h"
#include "engine/textcodec.h"
#include "engine/widestrings.h"
#include "render/charfinder.h"
#include "render/charkey.h"
#include "tests/support/gvxwriter.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using gvxwriter::basicRecord;
using gvxwriter::composite;
using Keys = std::vector<std::int32_t>;

constexpr std::int32_t k(char32_t cp, std::uint8_t variant = 0) {
  return charKey(cp, variant);
}

gvxwriter::ByteVec concat(std::initializer_list<gvxwriter::ByteVec> parts) {
  gvxwriter::ByteVec out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A small table. 木, 口 and 日 are basic (木 with two zero marks, 木 variant 1 with one), the others are
// composites; 火 is a component without an entry of its own; 困's records end at a record of key 0.
std::vector<gvxwriter::Entry> smallTable() {
  return {
      {std::uint32_t(k(U'木')), basicRecord(2)},                            // entry 2
      {std::uint32_t(k(U'口')), basicRecord(1)},                            // 3
      {std::uint32_t(k(U'日')), concat({basicRecord(1), basicRecord(0)})},  // 4
      composite(k(U'林'), {k(U'木'), k(U'木')}),                            // 5
      composite(k(U'杏'), {k(U'木'), k(U'口')}),                            // 6
      composite(k(U'呆'), {k(U'口'), k(U'木')}),                            // 7
      composite(k(U'森'), {k(U'木'), k(U'林'), k(U'火')}),                  // 8
      {std::uint32_t(k(U'木', 1)), basicRecord(1)},                         // 9
      composite(k(U'杲'), {k(U'日'), k(U'木', 1)}),                         // 10
      composite(k(U'𠀀'), {k(U'口'), k(U'口')}),                            // 11
      composite(k(U'㐀'), {k(U'木'), k(U'日')}),                            // 12
      composite(k(U'困'), {k(U'口'), 0, k(U'木')}),                         // 13
  };
}

std::string text(const Keys& keys) {
  std::u16string out;
  for (std::int32_t key : keys) {
    const char32_t cp = keyCodePoint(key);
    if (cp > 0xFFFF)
      out += {char16_t(0xD800 + ((cp - 0x10000) >> 10)), char16_t(0xDC00 + (cp & 0x3FF))};
    else
      out += char16_t(cp);
    if (key & 0xFF) out += u'0' + char16_t(key & 0xFF);
  }
  return utf16ToUtf8(out);
}

class ComponentTable : public ::testing::Test {
 protected:
  void SetUp() override { gvxwriter::writeTable(file_, smallTable()); }

  test::TempFolder dir_;
  std::filesystem::path file_ = dir_ / "single.gvx";
};

TEST_F(ComponentTable, ReadsTheComponentsOfACharacter) {
  const TComponentTable table(file_);
  ASSERT_EQ(table.count(), 13);
  EXPECT_EQ(table.key(1), 0);  // the filler
  EXPECT_EQ(table.key(5), k(U'林'));
  EXPECT_EQ(table.entryof(k(U'木', 1)), 9);
  EXPECT_EQ(table.entryof(k(U'羊')), 0);

  EXPECT_EQ(text(table.ReadRecords(k(U'森'), 10)), "木林火");
  EXPECT_EQ(text(table.ReadRecords(k(U'森'), 2)), "木林");
  EXPECT_EQ(table.ReadRecords(k(U'困'), 10), (Keys{k(U'口'), 0, k(U'木')}));
  for (std::int32_t none : {k(U'木'), k(U'日'), k(U'羊'), 0}) {
    SCOPED_TRACE(none);
    EXPECT_TRUE(table.ReadRecords(none, 10).empty());
  }

  const struct {
    std::int32_t key;
    std::u16string expected;
  } cases[] = {
      {k(U'林'), u"木木"},   {k(U'杲'), u"日木"},    // a variant shows as its character
      {k(U'𠀀'), u"口口"},   {k(U'困'), u"口"},      // ends at a record of key 0
      {k(U'木'), u"before"}, {k(U'羊'), u"before"},  // no components: the text stays
      {0, u"before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text({c.key}));
    std::u16string components = u"before";
    table.componentstr(c.key, components);
    EXPECT_EQ(components, c.expected);
  }
}

TEST_F(ComponentTable, ContainsWithAndWithoutVariants) {
  const TComponentTable table(file_);
  const struct {
    std::int32_t key;
    std::int32_t entry;
    bool anyVariant;
    bool expected;
  } cases[] = {
      {k(U'木'), 5, false, true},     {k(U'木'), 10, false, false},   {k(U'木'), 10, true, true},
      {k(U'木', 1), 10, false, true}, {k(U'木', 1), 10, true, false},  // only the records lose their variant
      {k(U'木'), 13, false, false},                                    // after the record of key 0
      {k(U'口'), 13, false, true},    {k(U'木'), 0, true, false},     {k(U'木'), 14, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text({c.key}) + " in entry " + std::to_string(c.entry));
    EXPECT_EQ(table.Contains(c.key, c.entry, c.anyVariant), c.expected);
  }
}

TEST_F(ComponentTable, AddsTheCjkContainersOfEachString) {
  const TComponentTable table(file_);
  TWideStringLists list;
  for (const char16_t* s : {u"木x", u"日", u"𠀀", u"羊", u""}) list.Add(s);
  table.addcontainers(list);
  auto items = [&](int i) {
    std::u16string joined;
    const TWideStringList* sub = list.getStringList(i);
    for (int j = 0; sub != nullptr && j < sub->GetCount(); ++j) joined += sub->Get(j);
    return utf16ToUtf8(joined);
  };
  EXPECT_EQ(items(0), "木林杏呆森杲");  // every variant, but not 㐀 outside U+4E00..U+9FFF
  EXPECT_EQ(items(1), "日杲");
  EXPECT_EQ(list.getStringList(2), nullptr);
  EXPECT_EQ(list.getStringList(3), nullptr);
  EXPECT_EQ(list.getStringList(4), nullptr);
}

TEST_F(ComponentTable, FindsTheCharactersThatHoldAllComponents) {
  const TComponentTable table(file_);
  TCharFinder finder(table);
  const struct {
    std::u16string input;
    bool anyVariant;
    std::string expected;
  } cases[] = {
      {u"木", false, "木林杏呆森㐀"},  // the component itself first
      {u"木", true, "木林杏呆森杲㐀"},
      {u"木口", false, "口杏呆"},
      {u"口木", false, "木杏呆"},
      {u"木1", false, "木杲"},  // a variant digit, and the variant's entry first with its variant cleared
      {u"日木", false, "木㐀"},
      {u"日木", true, "木杲㐀"},
      {u"口", false, "口杏呆𠀀困"},
      {u"火", false, "森"},  // a component without an entry of its own adds nothing in front
      {u"木羊", false, ""},
      {u"𠀀", false, ""},
      {u"672800", false, "木林杏呆森㐀"},  // a hexadecimal key
      {u"6728", false, ""},
      {u"", false, ""},
      // Only the first 16 units are read: the 日 after them would leave nothing.
      {u"木口口口口口口口口口口口口口口口日", false, "口杏呆"},
      {u"*", false, "口日木"},  // basic components, in key order, each once
      {u"*0", false, "口日木"},
      {u"*2", false, "木"},
      {u"*1", false, "口日木"},  // 木 by its variant 1
      {u"*9", false, ""},
      {u"*x", false, "口日木"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.input) + (c.anyVariant ? " with variants" : ""));
    std::u16string ids;
    EXPECT_EQ(text(finder.search(c.input, c.anyVariant, ids)), c.expected);
  }
}

TEST_F(ComponentTable, TheSearchShowsTheComponentsOfTheFirstComponent) {
  const TComponentTable table(file_);
  TCharFinder finder(table);
  std::u16string ids = u"before";
  finder.search(u"林口", false, ids);
  EXPECT_EQ(ids, u"木木");
  finder.search(u"木口", false, ids);
  EXPECT_EQ(ids, u"木木");  // 木 has no components: the text stays
  finder.search(u"𠀀", false, ids);
  EXPECT_EQ(ids, u"口口");
}

TEST(ComponentTableFile, AMissingFileCannotBeOpened) {
  test::TempFolder dir;
  EXPECT_THROW(TComponentTable(dir / "single.gvx"), EFileMappingError);
}

// Every look-up of a table, for the damaged ones.
void lookEverywhere(const TComponentTable& table) {
  TCharFinder finder(table);
  std::u16string ids;
  for (const char16_t* input : {u"木", u"口木", u"木1", u"*", u"*1"}) finder.search(input, true, ids);
  for (std::int32_t i = -1; i <= table.count() + 1; ++i) {
    table.ReadRecords(table.key(i), 300);
    table.componentstr(table.key(i), ids);
    table.Contains(k(U'木'), i, false);
  }
  TWideStringLists list;
  list.Add(u"木");
  table.addcontainers(list);
}

TEST_F(ComponentTable, ADamagedTableIsReadOnlyInsideTheFile) {
  const gvxwriter::ByteVec good = gvxwriter::tableImage(smallTable());
  auto setU32 = [](gvxwriter::ByteVec& bytes, std::size_t at, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) bytes[at + std::size_t(b)] = std::uint8_t(v >> (8 * b));
  };
  const std::size_t endOf5 = gvxwriter::entryOffset(5) + 4;
  const struct {
    const char* name;
    std::function<void(gvxwriter::ByteVec&)> damage;
    std::int32_t count;
    std::string forest;  // the components of 森
  } cases[] = {
      {"count far past the file", [&](auto& b) { setU32(b, gvxwriter::kCountOffset, 0x7FFFFFFF); },
       std::int32_t((good.size() - 264) / 8), ""},
      {"negative count", [&](auto& b) { setU32(b, gvxwriter::kCountOffset, 0xFFFFFFFF); }, 0, ""},
      {"shorter than the header", [](auto& b) { b.resize(200); }, 0, ""},
      {"empty file", [](auto& b) { b.clear(); }, 0, ""},
      {"cut inside the records", [](auto& b) { b.resize(b.size() - 20); }, 13, "木林火"},
      {"cut inside the entry table", [](auto& b) { b.resize(264 + 8 * 7 + 3); }, 7, ""},
      {"end offset past the file", [&](auto& b) { setU32(b, endOf5, 0xFFFFFFF0); }, 13, "木林火"},
      {"end offsets going back", [&](auto& b) { setU32(b, endOf5, 4); }, 13, "木林火"},
      // 森's range ends 4 bytes into its third record: only the whole records count.
      {"a range of part of a record", [&](auto& b) { setU32(b, endOf5 + 8 * 3, 88 + 20); }, 13, "木林"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gvxwriter::ByteVec bytes = good;
    c.damage(bytes);
    test::writeBytes(file_, bytes);
    const TComponentTable table(file_);
    EXPECT_EQ(table.count(), c.count);
    EXPECT_EQ(text(table.ReadRecords(k(U'森'), 10)), c.forest);
    lookEverywhere(table);
  }

  // Random damage anywhere, with a fixed seed: every look-up stays inside the mapping.
  std::mt19937 random(20240611);
  for (int round = 0; round < 300; ++round) {
    gvxwriter::ByteVec bytes = good;
    for (int n = 0; n < 4; ++n)
      bytes[std::uniform_int_distribution<std::size_t>(gvxwriter::kCountOffset, bytes.size() - 1)(random)] =
          std::uint8_t(random());
    test::writeBytes(file_, bytes);
    lookEverywhere(TComponentTable(file_));
  }
}

}  // namespace
}  // namespace sorvane
