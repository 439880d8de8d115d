#include "engine/romblock.h"

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "tests/support/bookwriter.h"

namespace sorvane {
namespace {

using bookwriter::blockTableImage;
using bookwriter::ByteVec;
using bookwriter::TableItem;
using bookwriter::TableOptions;
using bookwriter::u32Bytes;
using bookwriter::wideZ;

std::vector<std::uint8_t> asVector(Bytes b) {
  return {b.begin(), b.end()};
}

TEST(BlockTable, FixedSizeItemsAndTheNamesTableThatEndsThem) {
  ByteVec image = {0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 4, 0, 0, 0};
  for (int i = 1; i <= 12; ++i) image.push_back(std::uint8_t(i));
  EXPECT_EQ(TROMBlocks(image).count(), 3);
  EXPECT_EQ(asVector(TROMBlocks(image).getitem(2)), (ByteVec{9, 10, 11, 12}));
  EXPECT_EQ(TROMBlocks(image).getitem(3).data(), nullptr);

  TableOptions o;
  o.itemSize = 4;
  o.withNames = true;
  const ByteVec named = blockTableImage({{u32Bytes(7), u"seven", 0}, {u32Bytes(9), u"nine", 0}}, o);
  TROMBlocks t(named);
  EXPECT_EQ(t.count(), 2);
  EXPECT_EQ(t.getname(0), u"nine");
  EXPECT_EQ(asVector(t.getitembyname(u"seven")), u32Bytes(7));
  EXPECT_EQ(t.indexofname(u"eight"), -1);
  EXPECT_EQ(t.getitembyname(u"eight").data(), nullptr);
}

// A damaged names table may list more names than the table has items: a name past the items names none, so
// that a look-up by name never hands out an index outside the table.
TEST(BlockTable, ANamePastTheItemsNamesNoItem) {
  TableOptions sortedNames;
  sortedNames.contentOrder = true;
  const ByteVec names = blockTableImage(
      {{wideZ(u"one"), {}, 0}, {wideZ(u"three"), {}, 0}, {wideZ(u"two"), {}, 0}}, sortedNames);
  ByteVec data = {1, 2, 3, 4, 5, 6, 7, 8};
  data.insert(data.end(), names.begin(), names.end());
  const std::vector<std::uint32_t> ends = {4, 8, std::uint32_t(data.size())};
  const ByteVec endList = bookwriter::packedListImage(ends);
  ByteVec image;
  for (std::uint32_t field :
       {TROMBlocks::kHasNames | TROMBlocks::kCompareUnits, 0u, std::uint32_t(data.size()), 0u})
    bookwriter::putU32(image, field);
  image.insert(image.end(), data.begin(), data.end());
  image.insert(image.end(), endList.begin(), endList.end());

  const TROMBlocks t(image);
  ASSERT_EQ(t.count(), 2);
  EXPECT_EQ(t.getname(2), u"two");
  EXPECT_EQ(t.indexofname(u"three"), 1);
  EXPECT_EQ(asVector(t.getitembyname(u"three")), (ByteVec{5, 6, 7, 8}));
  EXPECT_EQ(t.indexofname(u"two"), -1);
  EXPECT_EQ(t.getitembyname(u"two").data(), nullptr);
}

TEST(BlockTable, VariableItemsLookedUpByIndexNameAndContent) {
  for (bool contentOrder : {true, false}) {
    SCOPED_TRACE(contentOrder ? "content order" : "scan");
    TableOptions o;
    o.contentOrder = contentOrder;
    std::vector<TableItem> items;
    for (const char16_t* w : {u"東", u"a", u"ab", u"", u"b", u"漢字"}) items.push_back({wideZ(w), {}, 0});
    const ByteVec image = blockTableImage(items, o);
    TROMBlocks t(image);
    ASSERT_EQ(t.count(), 6);
    for (const char16_t* w : {u"東", u"a", u"ab", u"", u"b", u"漢字"}) {
      const std::int32_t i = t.indexof(w);
      ASSERT_GE(i, 0) << std::string(w, w + 0);
      EXPECT_EQ(readWideZ(t.getitem(i)), std::u16string(w));
    }
    EXPECT_EQ(t.indexof(u"abc"), -1);
    EXPECT_EQ(t.indexof(u"漢"), -1);
    EXPECT_EQ(t.getname(0), u"");
    EXPECT_EQ(t.indexofname(u"a"), -1);
  }
}

TEST(BlockTable, ComparisonTypeDecidesTheOrderOfContentLookUp) {
  // U+0100 and U+00FF order one way as code units and the other way as little-endian bytes.
  for (std::uint32_t compareType : {3u, 0u}) {
    SCOPED_TRACE(compareType);
    TableOptions o;
    o.contentOrder = true;
    o.compareType = compareType;
    const std::u16string low(1, u'\u00FF'), high(1, u'\u0100');
    const ByteVec image =
        blockTableImage({{wideZ(low), {}, 0}, {wideZ(high), {}, 0}, {wideZ(u"A"), {}, 0}}, o);
    TROMBlocks t(image);
    EXPECT_EQ(t.indexof(low), compareType == 3 ? 1 : 2);
    EXPECT_EQ(t.indexof(high), compareType == 3 ? 2 : 0);
    EXPECT_EQ(t.indexof(u"A"), compareType == 3 ? 0 : 1);
  }
}

TEST(BlockTable, KeysAreFoundExactlyOrByLowerBound) {
  // Keys compare as signed values: a tag reference of tag index 128 and above is negative and sorts first.
  const std::uint32_t big = (130u << 24) | 5;
  std::vector<TableItem> items = {
      {u32Bytes(1), u"", 40}, {u32Bytes(2), u"", 10}, {u32Bytes(3), u"", big}, {u32Bytes(4), u"", 20}};
  TableOptions keyed;
  keyed.itemSize = 4;
  keyed.withKeys = true;
  const ByteVec keyedImage = blockTableImage(items, keyed);
  TROMBlocks byKey(keyedImage);
  EXPECT_EQ(byKey.getkey(0), big);
  struct Case {
    std::uint32_t key;
    std::int32_t index;
  };
  for (const Case& c : std::vector<Case>{{big, 0}, {10, 1}, {15, 2}, {20, 2}, {40, 3}, {41, -1}, {0, 1}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(byKey.indexofkey(c.key), c.index);
  }
  EXPECT_EQ(byKey.getkey(9), 0u);

  TableOptions content = keyed;
  content.contentOrder = true;
  const ByteVec contentImage = blockTableImage(items, content);
  TROMBlocks byContent(contentImage);
  EXPECT_EQ(byContent.indexofkey(20), 3);
  EXPECT_EQ(byContent.indexofkey(15), -1);
  EXPECT_EQ(byContent.indexofkey(big), 2);

  const ByteVec plainImage = blockTableImage(items, TableOptions{});
  TROMBlocks noKeys(plainImage);
  EXPECT_EQ(noKeys.indexofkey(10), -1);
  EXPECT_EQ(noKeys.getkey(0), 0u);
}

TEST(BlockTable, NamesTableInScanOrderAndWithKeys) {
  TableOptions o;
  o.withNames = true;
  o.namesContentOrder = false;
  o.withKeys = true;
  ByteVec image = blockTableImage({{{1}, u"zeta", 5}, {{2, 2}, u"alpha", 3}}, o);
  bookwriter::putU32At(image, image.size() - 4, 77);  // the key stored for the names item
  TROMBlocks t(image);
  ASSERT_EQ(t.count(), 2);
  EXPECT_EQ(t.indexofname(u"zeta"), 1);
  EXPECT_EQ(asVector(t.getitembyname(u"alpha")), (ByteVec{2, 2}));
  EXPECT_EQ(t.indexofkey(5), 1);
  // The names item is no item of the table, and neither is its key.
  EXPECT_EQ(t.getkey(2), 0u);
  EXPECT_EQ(t.indexofkey(77), -1);
}

TEST(BlockTable, ReadsNoByteOutsideItsSpan) {
  TableOptions o;
  o.withNames = true;
  o.withKeys = true;
  o.namesContentOrder = false;
  const ByteVec image = blockTableImage({{{1, 2, 3}, u"x", 1}, {{4}, u"y", 2}}, o);
  EXPECT_NO_THROW(TROMBlocks{image});
  for (std::size_t cut = 0; cut < image.size(); ++cut) {
    SCOPED_TRACE(cut);
    // Copy the prefix so that the sanitizer sees any read past it.
    const ByteVec prefix(image.begin(), image.begin() + std::ptrdiff_t(cut));
    EXPECT_THROW(TROMBlocks{prefix}, EEngineError);
  }
  // An end offset past the item data: the item reads as absent instead of reaching past the table.
  ByteVec bad = blockTableImage({{{1, 2, 3}, u"", 0}}, TableOptions{});
  bad[16 + 3 + 4] = 0x7F;  // the one end offset
  TROMBlocks t(bad);
  EXPECT_EQ(t.getitem(0).data(), nullptr);
  EXPECT_EQ(t.indexof(u"x"), -1);
}

}  // namespace
}  // namespace sorvane

namespace sorvane {
namespace {

TEST(BlockTable, LargeTablesFindEveryItemByContentAndName) {
  std::vector<TableItem> items;
  for (int i = 0; i < 300; ++i) {
    const std::u16string text{u'w', char16_t(0x4E00 + i * 7)};
    items.push_back({wideZ(text), text, std::uint32_t(i)});
  }
  TableOptions content;
  content.contentOrder = true;
  const ByteVec byContent = blockTableImage(items, content);
  TableOptions named;
  named.withNames = true;
  const ByteVec byName = blockTableImage(items, named);
  TROMBlocks t(byContent), n(byName);
  for (const TableItem& item : items) {
    ASSERT_GE(t.indexof(item.name), 0);
    EXPECT_EQ(readWideZ(t.getitem(t.indexof(item.name))), item.name);
    EXPECT_EQ(asVector(n.getitembyname(item.name)), item.data);
  }
  EXPECT_EQ(t.indexof(u"w"), -1);
  EXPECT_EQ(n.getitembyname(u"x").data(), nullptr);
}

// A table whose end offsets fill several blocks: a look-up first narrows by the items where the blocks begin,
// and finds every name, at its own index, and no name between two, before the first or after the last.
TEST(BlockTable, LookUpsInTablesOfManyBlocks) {
  std::vector<TableItem> items;
  for (int i = 0; i < 3000; ++i) {
    const std::u16string text{u'w', char16_t(0x4E00 + i * 7)};
    items.push_back({wideZ(text), text, std::uint32_t(i)});
  }
  TableOptions content;
  content.contentOrder = true;
  const ByteVec image = blockTableImage(items, content);
  for (int pass = 0; pass < 2; ++pass) {  // the second pass reads the blocks the first one decoded
    SCOPED_TRACE(pass);
    TROMBlocks t(image);
    ASSERT_EQ(t.count(), 3000);
    for (int i = 0; i < 3000; i += 1 + pass * 6) {
      const std::u16string name{u'w', char16_t(0x4E00 + i * 7)};
      const std::int32_t at = t.indexof(name);
      ASSERT_GE(at, 0) << i;
      EXPECT_EQ(readWideZ(t.getitem(at)), name);
      EXPECT_EQ(t.indexof(std::u16string{u'w', char16_t(0x4E00 + i * 7 + 3)}), -1) << i;
    }
    for (const char16_t* absent : {u"", u"v", u"w", u"x", u"w\u4E00\u4E00"}) EXPECT_EQ(t.indexof(absent), -1);
  }
}

}  // namespace
}  // namespace sorvane
