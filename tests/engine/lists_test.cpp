/*
 * Checks TPackedList, a list of non-decreasing 32-bit values stored as deltas in 7-bit groups. A
 * list is built in memory with add and freeze or with assignvalues, or read in place from an image
 * by createonrom. An image is a 4-byte little-endian data size, one 8-byte skip entry for each
 * whole 512 data bytes, then the deltas; bookwriter::packedListImage writes the expected bytes.
 * The cursor calls, TBlockReader, Union and appendvalues are compared with a sorted std::vector,
 * on random lists and on hand-picked and damaged bytes.
 */
#include "engine/lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "engine/errors.h"
#include "tests/support/bookwriter.h"

namespace sorvane {
namespace {

using bookwriter::ByteVec;
using bookwriter::packedListImage;

std::vector<std::uint32_t> seq(std::uint32_t from, std::uint32_t to) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t x = from; x <= to; ++x) v.push_back(x);
  return v;
}

// Each delta is written low group first: an item's first byte has its top bit clear and each
// further byte has it set. Delta 128 is 0x00 then 0x81 (1 << 7), and 2^21 is 0x00, 0x80, 0x80,
// 0x81. 511 one-byte deltas need no skip entry, while 512 bring one whose two 32-bit words both
// read 512.
TEST(PackedListImage, EncodesDeltasInSevenBitGroupsWithSkipEntries) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> values;
    std::size_t dataBytes;
    std::size_t skipEntries;
    ByteVec head;  // the image's first bytes
  };
  const std::vector<Case> cases = {
      {"5,5,7", {5, 5, 7}, 3, 0, {3, 0, 0, 0, 5, 0, 2}},
      {"delta 128", {128}, 2, 0, {2, 0, 0, 0, 0x00, 0x81}},
      {"delta 2^21", {1u << 21}, 4, 0, {4, 0, 0, 0, 0x00, 0x80, 0x80, 0x81}},
      {"empty", {}, 0, 0, {0, 0, 0, 0}},
      {"511 bytes", seq(1, 511), 511, 0, {0xFF, 1, 0, 0}},
      {"512 bytes", seq(1, 512), 512, 1, {0x00, 2, 0, 0, 0x00, 2, 0, 0, 0x00, 2, 0, 0}},
      {"1024 bytes", seq(1, 1024), 1024, 2, {0x00, 4, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ByteVec image = packedListImage(c.values);
    // For 1024 deltas of 1 the size is 4 + 16 + 1024.
    ASSERT_EQ(image.size(), 4 + 8 * c.skipEntries + c.dataBytes);
    EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), image.begin()));

    TPackedList memory;
    for (std::uint32_t v : c.values) ASSERT_TRUE(memory.add(std::int32_t(v)));
    memory.freeze();
    EXPECT_EQ(memory.datasize(), c.dataBytes);

    Bytes rest;
    // An empty rest shows the list took the whole image.
    TPackedList rom = TPackedList::createonrom(image, &rest);
    EXPECT_EQ(rest.size(), 0u);
    EXPECT_EQ(rom.count(), std::int32_t(c.values.size()));
    for (std::size_t i = 0; i < c.values.size(); ++i) ASSERT_EQ(rom.next(), std::int32_t(c.values[i]));
  }
}

TEST(PackedList, EdgeCases) {
  TPackedList list;
  EXPECT_TRUE(list.add(5));
  EXPECT_TRUE(list.add(5));
  EXPECT_TRUE(list.add(7));
  // Positions count from 1, so valueat(2) is the second item, and a repeated value is accepted.
  EXPECT_EQ(list.valueat(2), 5);

  int refused = 0;
  TPackedList ordered;
  ordered.OnOutOfOrder = [&](TPackedList&) { ++refused; };
  ordered.add(20);
  // A value below the last one is refused: add returns false, OnOutOfOrder fires once, and the
  // list keeps its one item.
  EXPECT_FALSE(ordered.add(10));
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(ordered.count(), 1);
  EXPECT_EQ(ordered.valueat(1), 20);

  TPackedList empty;
  empty.freeze();
  // On an empty list the cursor reads 0 at its end; position 0 reads 0, and any later position
  // reads -1.
  EXPECT_EQ(empty.next(), 0);
  EXPECT_TRUE(empty.eof());
  EXPECT_EQ(empty.valueat(0), 0);
  EXPECT_EQ(empty.valueat(1), -1);
  EXPECT_EQ(empty.valuebefore(7), 0);

  TPackedList l;
  for (int v : {10, 20, 30}) l.add(v);
  l.freeze();
  // No value lies after 30, so the cursor reaches eof and returns the last value it holds.
  EXPECT_EQ(l.seekafter(30), 30);
  EXPECT_TRUE(l.eof());
  // valuebefore gives the last value below its argument and leaves the cursor on it, here 20 at
  // position 2. Below the first value it gives 0 at position 0, the start.
  EXPECT_EQ(l.valuebefore(25), 20);
  EXPECT_EQ(l.currentindex(), 2);
  EXPECT_EQ(l.valuebefore(20), 10);
  EXPECT_EQ(l.valuebefore(5), 0);
  EXPECT_EQ(l.currentindex(), 0);
  EXPECT_TRUE(l.bof());
  EXPECT_EQ(l.valueat(4), -1);

  TPackedList a, b;
  for (int v : {1, 3}) a.add(v);
  for (int v : {0, 3, 4}) b.add(v);
  // The 0 of b is absent from the union while both 3s stay.
  TPackedList u = TPackedList::Union(a, b);
  std::vector<int> merged;
  for (int i = 0; i < u.count(); ++i) merged.push_back(u.next());
  EXPECT_EQ(merged, (std::vector<int>{1, 3, 3, 4}));
}

TEST(PackedList, AppendingToAnImageContinuesFromItsLastValue) {
  const std::vector<std::uint32_t> values = {3, 9, 400};
  const ByteVec image = packedListImage(values);
  TPackedList list = TPackedList::createonrom(image);
  // The list read from the image continues from its last value, 400: 399 is refused and 401
  // becomes item 4.
  EXPECT_FALSE(list.add(399));
  EXPECT_TRUE(list.add(401));
  EXPECT_EQ(list.valueat(4), 401);
  EXPECT_EQ(list.valueat(3), 400);
}

TEST(PackedList, RefusesImagesThatDoNotFit) {
  EXPECT_THROW(TPackedList::createonrom({}), EEngineError);
  ByteVec image = packedListImage(seq(1, 600));
  // At 3 bytes the header is incomplete, at 4 only the header remains, and one byte short the last
  // delta is cut; each must throw.
  for (std::size_t cut : {std::size_t(3), std::size_t(4), image.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_THROW(TPackedList::createonrom(Bytes(image).first(cut)), EEngineError);
  }
  // A data size far beyond the image's length must throw too.
  bookwriter::putU32At(image, 0, 0xFFFFFFF0u);
  EXPECT_THROW(TPackedList::createonrom(image), EEngineError);
}

TEST(PackedList, RefusesSkipEntriesNoListOfItsSizeCanHave) {
  // Three skip entries, so the count is decoded on from the last one; its index is at most 1536.
  const ByteVec good = packedListImage(seq(1, 1700));
  ASSERT_EQ(TPackedList::createonrom(good).count(), 1700);
  // Offset 24 skips the 4-byte header and two 8-byte entries, then the first word of the third
  // entry.
  const std::size_t lastIndex = 4 + 2 * 8 + 4;
  // 1537 is one past what 1536 data bytes can hold at one byte per item. The other two probe
  // INT32_MAX and the value just beyond it.
  for (std::uint32_t index : {1537u, 0x7FFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(index);
    ByteVec bad = good;
    bookwriter::putU32At(bad, lastIndex, index);
    EXPECT_THROW(TPackedList::createonrom(bad), EEngineError);
  }
  ByteVec low = good;
  bookwriter::putU32At(low, lastIndex, 1536);  // wrong, but possible: the count is off, nothing overflows
  EXPECT_NO_THROW(TPackedList::createonrom(low));
}

// Every cursor operation against a std::vector model, on lists built in memory and read in place.
class PackedListModel : public ::testing::TestWithParam<int> {};

// Deltas are zero in two cases of ten, under 100 in six, under 20000 in one and under 3000000 in
// one, so repeats and items of one to four bytes all occur. With distinct set, a zero delta
// becomes 1 and the values strictly rise.
std::vector<std::uint32_t> randomValues(std::mt19937& rng, std::size_t n, bool distinct) {
  std::vector<std::uint32_t> v;
  std::uint32_t x = 0;
  std::uniform_int_distribution<int> kind(0, 9);
  for (std::size_t i = 0; i < n; ++i) {
    const int k = kind(rng);
    std::uint32_t delta = k < 2 ? 0 : k < 8 ? rng() % 100 : k < 9 ? rng() % 20000 : rng() % 3000000;
    if (distinct && delta == 0) delta = 1;
    x += delta;
    v.push_back(x);
  }
  return v;
}

void checkAgainstModel(TPackedList& list, const std::vector<std::uint32_t>& model, std::mt19937& rng,
                       bool distinct) {
  const std::int32_t n = std::int32_t(model.size());
  ASSERT_EQ(list.count(), n);
  // Values are drawn a little past the last one, or from 0 to 50 for an empty list, so seeks also
  // miss at the top.
  const std::int32_t top = n ? std::int32_t(model.back()) + 5 : 50;
  // Indexes 0 and n + 1 test both ends: 0 expects 0 and n + 1 expects -1.
  std::uniform_int_distribution<std::int32_t> anyIndex(0, n + 1), anyValue(0, top);
  for (int round = 0; round < 300; ++round) {
    const std::int32_t i = anyIndex(rng);
    ASSERT_EQ(list.valueat(i), i == 0 ? 0 : i > n ? -1 : std::int32_t(model[i - 1])) << "valueat " << i;
    if (i >= 1 && i <= n) {
      ASSERT_EQ(list.currentindex(), i);
    }

    const std::int32_t v = anyValue(rng);
    // seekafter must land on the first value above v, the model's upper_bound, and report its
    // 1-based position.
    const auto after = std::upper_bound(model.begin(), model.end(), std::uint32_t(v));
    const std::int32_t got = list.seekafter(v);
    if (after == model.end()) {
      ASSERT_TRUE(list.eof()) << "seekafter " << v;
      ASSERT_EQ(got, n ? std::int32_t(model.back()) : 0);
    } else {
      ASSERT_FALSE(list.eof());
      ASSERT_EQ(got, std::int32_t(*after)) << "seekafter " << v;
      ASSERT_EQ(list.currentindex(), after - model.begin() + 1);
    }

    if (distinct) {
      const auto below = std::lower_bound(model.begin(), model.end(), std::uint32_t(v));
      const std::int32_t expect = below == model.begin() ? 0 : std::int32_t(*(below - 1));
      ASSERT_EQ(list.valuebefore(v), expect) << "valuebefore " << v;
      ASSERT_EQ(list.currentindex(), below - model.begin());
    }
  }
  // A walk forward, then back to the start.
  list.rewind();
  for (std::int32_t i = 0; i < n; ++i) ASSERT_EQ(list.next(), std::int32_t(model[i]));
  // Past the last value next returns 0 and sets eof.
  ASSERT_EQ(list.next(), 0);
  ASSERT_TRUE(list.eof());
  // The first prev after eof yields the second-to-last value, so eof leaves the cursor on the last
  // item. With a, b, c: next gives a, b, c, 0, and prev gives b, a, then 0 at the start.
  for (std::int32_t i = n - 1; i >= 1; --i) ASSERT_EQ(list.prev(), std::int32_t(model[i - 1]));
  if (n > 0) {
    EXPECT_EQ(list.prev(), 0);
    ASSERT_TRUE(list.bof());
    ASSERT_EQ(list.currentindex(), 0);
  }
}

// The block reader: a walk through every value, and seeks to ascending targets, some far apart (whole
// blocks passed over), some close (several in one block), some on values and some between them.
void checkBlockReader(const TPackedList& list, const std::vector<std::uint32_t>& model, std::mt19937& rng) {
  TBlockReader walk(list);
  std::vector<std::uint32_t> walked;
  for (bool more = walk.start(); more; more = walk.advance()) walked.push_back(std::uint32_t(walk.value()));
  ASSERT_EQ(walked, model);

  TBlockReader reader(list);
  const std::int64_t top = model.empty() ? 10 : std::int64_t(model.back()) + 3;
  // Targets start below zero and only grow. seek must find the first value at or above the target,
  // the lower_bound of the target clamped to 0.
  for (std::int64_t target = -2; target <= top;) {
    const auto at =
        std::lower_bound(model.begin(), model.end(), std::uint32_t(std::max<std::int64_t>(target, 0)));
    const bool found = reader.seek(target);
    ASSERT_EQ(found, at != model.end()) << "seek " << target;
    if (found) {
      ASSERT_EQ(reader.value(), std::int32_t(*at)) << "seek " << target;
    }
    const unsigned step = rng() % 4;
    target += step == 0 ? 1 : step == 1 ? 1 + rng() % 50 : step == 2 ? 1 + rng() % 5000 : 1 + rng() % 500000;
    // In one step of three, when the found value lies at or past the new target, the target jumps
    // to it so the next seek lands exactly on a value.
    if (rng() % 3 == 0 && at != model.end() && std::int64_t(*at) >= target) target = *at;
  }
}

TEST_P(PackedListModel, CursorsMatchAVectorInMemoryAndInPlace) {
  std::mt19937 rng(GetParam());
  // Each item takes at least one byte, so 700 and 5000 values pass 512 data bytes and bring skip
  // entries.
  for (std::size_t n : {0, 1, 2, 100, 700, 5000}) {
    for (bool distinct : {true, false}) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " distinct=" << distinct);
      const std::vector<std::uint32_t> model = randomValues(rng, n, distinct);
      TPackedList memory;
      for (std::uint32_t v : model) ASSERT_TRUE(memory.add(std::int32_t(v)));
      memory.freeze();
      checkAgainstModel(memory, model, rng, distinct);
      checkBlockReader(memory, model, rng);

      const ByteVec image = packedListImage(model);
      TPackedList rom = TPackedList::createonrom(image);
      checkAgainstModel(rom, model, rng, distinct);
      checkBlockReader(rom, model, rng);

      TPackedList view;
      view.makeview(rom);
      checkAgainstModel(view, model, rng, distinct);

      // The union's model is both lists merged with zeros removed; repeats may arise, so distinct
      // is off.
      const std::vector<std::uint32_t> other = randomValues(rng, n / 2 + 1, false);
      const ByteVec otherImage = packedListImage(other);
      TPackedList b = TPackedList::createonrom(otherImage);
      TPackedList u = TPackedList::Union(rom, b);
      std::vector<std::uint32_t> merged;
      std::merge(model.begin(), model.end(), other.begin(), other.end(), std::back_inserter(merged));
      std::erase(merged, 0u);
      checkAgainstModel(u, merged, rng, false);
      checkBlockReader(u, merged, rng);

      TPackedList assigned;
      ASSERT_TRUE(assigned.assignvalues(std::vector<std::int32_t>(model.begin(), model.end())));
      checkAgainstModel(assigned, model, rng, distinct);
      checkBlockReader(assigned, model, rng);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PackedListModel, ::testing::Values(1, 2, 3));

// Every value the cursor reaches, stepping item by item.
std::vector<std::int32_t> steppedValues(TPackedList& list) {
  std::vector<std::int32_t> values;
  list.rewind();
  // Stopping at eof rather than at count lets damaged bytes decide how many values are read.
  for (std::int32_t v = list.next(); !list.eof(); v = list.next()) values.push_back(v);
  return values;
}

// The bulk decoder reads damaged bytes exactly as the cursor does: an item that begins with a continuation
// byte, groups beyond 32 bits, a list that ends inside an item, and deltas of one to five bytes mixed.
TEST(PackedList, AppendValuesDecodesAsTheCursorSteps) {
  std::mt19937 rng(5);
  ByteVec mixed;
  // Each item is one byte with the top bit clear, followed by none to four bytes with it set.
  for (int i = 0; i < 3000; ++i) {
    mixed.push_back(std::uint8_t(rng() & 0x7F));
    for (std::uint32_t extra = rng() % 16 < 10 ? 0 : rng() % 5; extra > 0; --extra)
      mixed.push_back(std::uint8_t(0x80 | (rng() & 0x7F)));
  }
  // Deltas of at most `longest` bytes in long runs, as the lists of frequent words hold them (the decoder
  // takes them sixteen bytes at a time), and bytes of any value.
  const auto deltas = [&](int longest) {
    ByteVec bytes;
    for (int i = 0; i < 4000; ++i) {
      bytes.push_back(std::uint8_t(rng() & 0x7F));
      // extra runs from 0 to longest - 1, so items take one to longest bytes.
      for (int extra = int(rng() % unsigned(longest)); extra > 0; --extra)
        bytes.push_back(std::uint8_t(0x80 | (rng() & 0x7F)));
    }
    return bytes;
  };
  ByteVec noise(3000);
  // About one byte in three is forced below 0x80, so items start often among bytes of any value.
  for (std::uint8_t& b : noise) b = std::uint8_t(rng() % 3 == 0 ? rng() & 0x7F : rng());
  struct Case {
    const char* name;
    ByteVec data;
  };
  const std::vector<Case> cases = {
      {"one- and two-byte deltas", deltas(2)},
      {"one- to three-byte deltas", deltas(3)},
      {"bytes of any value", noise},
      {"one byte", {5}},
      {"continuation first", {0x85, 0x81, 3, 0x90}},
      {"nine-byte item", {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2}},
      {"ends inside an item", {7, 0x00, 0x81}},
      {"wraps past 2^31", {0x7F, 0xFF, 0xFF, 0xFF, 0x8F, 0x7F, 0xFF, 0xFF, 0xFF, 0x8F}},
      {"mixed deltas", mixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteVec image;
    bookwriter::putU32(image, std::uint32_t(c.data.size()));
    // No skip entries are needed to read the data; a list of 512 bytes or more gets them zeroed, which
    // only the cursor's jumps would read.
    for (std::size_t k = 0; k < c.data.size() / 512; ++k) {
      bookwriter::putU32(image, 0);
      bookwriter::putU32(image, 0);
    }
    image.insert(image.end(), c.data.begin(), c.data.end());
    TPackedList list = TPackedList::createonrom(image);
    // The leading -9 shows appendvalues adds after what the vector holds rather than replacing it.
    std::vector<std::int32_t> bulk = {-9};  // appended after what the vector holds
    list.appendvalues(bulk);
    std::vector<std::int32_t> expected = steppedValues(list);
    expected.insert(expected.begin(), -9);
    EXPECT_EQ(bulk, expected);
  }
}

TEST(PackedList, AssignValuesBuildsTheListThatAddBuilds) {
  std::mt19937 rng(9);
  std::vector<std::int32_t> values;
  // 5000 values rising by 0 to 2999 each, so repeats occur and the data passes many 512-byte
  // marks.
  for (std::int32_t v = 0; values.size() < 5000;) values.push_back(v += std::int32_t(rng() % 3000));
  TPackedList added;
  for (std::int32_t v : values) added.add(v);
  added.freeze();
  TPackedList assigned;
  assigned.gap = 4;
  ASSERT_TRUE(assigned.assignvalues(values));
  EXPECT_EQ(assigned.count(), added.count());
  EXPECT_EQ(assigned.datasize(), added.datasize());
  EXPECT_EQ(assigned.gap, 4);
  EXPECT_EQ(steppedValues(assigned), values);
  for (std::int32_t target : {0, 1000, values[2500], values.back()}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(assigned.seekafter(target), added.seekafter(target));  // the same skip entries
  }

  // The same bytes and skip entries as add, item by item, for deltas of every length up to five bytes and
  // values up to the largest.
  struct Case {
    const char* name;
    std::vector<std::int32_t> values;
  };
  // Each delta keeps the low k bits of a random word, with k from 0 to 31, and building stops
  // before a value would pass INT32_MAX.
  std::vector<std::int32_t> widths;  // deltas of 0 to 31 significant bits, at random
  for (std::int64_t v = 0; widths.size() < 3000;) {
    const std::int64_t delta = std::int64_t(rng() & ((std::uint64_t(1) << (rng() % 32)) - 1));
    if (v + delta > INT32_MAX) break;
    widths.push_back(std::int32_t(v += delta));
  }
  // The values 127, 16511, 2113663 and 270549119 are reached by deltas of 2^7-1, 2^14-1, 2^21-1
  // and 2^28-1, the largest of one to four bytes. Each is followed by a delta of 1, and the last
  // delta, 1876934527, needs five bytes.
  const std::vector<Case> cases = {
      {"deltas of every width", widths},
      {"byte boundaries",
       {0, 127, 128, 16511, 16512, 16512, 2113663, 2113664, 270549119, 270549120, INT32_MAX}},
      {"one value", {INT32_MAX}},
      {"none", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPackedList one;
    for (std::int32_t v : c.values) ASSERT_TRUE(one.add(v));
    one.freeze();
    TPackedList all;
    ASSERT_TRUE(all.assignvalues(c.values));
    std::vector<std::uint8_t> addedImage, assignedImage;
    // appendimage lets the two builds be compared byte for byte, skip entries included.
    one.appendimage(addedImage);
    all.appendimage(assignedImage);
    EXPECT_EQ(assignedImage, addedImage);
    EXPECT_EQ(steppedValues(all), c.values);
  }

  // A descending input is refused and leaves the list empty, though it held 5000 values before.
  EXPECT_FALSE(assigned.assignvalues(std::vector<std::int32_t>{3, 2}));
  EXPECT_EQ(assigned.count(), 0);
  EXPECT_TRUE(steppedValues(assigned).empty());
}

}  // namespace
}  // namespace sorvane
