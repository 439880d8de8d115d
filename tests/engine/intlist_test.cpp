/*
 * Checks TIntList, a list of 32-bit integers each paired with an object. It covers where add puts
 * values in a sorted list under each duplicates policy, how look-ups and indexes out of range are
 * answered, and how a count and the values go through a stream.
 */
#include "engine/intlist.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sorvane {
namespace {

std::vector<std::int32_t> values(const TIntList& l) {
  std::vector<std::int32_t> v;
  for (std::int32_t i = 0; i < l.getcount(); ++i) v.push_back(l.get(i));
  return v;
}

TEST(IntList, SortedAddFollowsTheDuplicatesPolicy) {
  struct Case {
    TDuplicates mode;
    std::vector<std::int32_t> result;
    std::vector<std::int32_t> indexes;
  };
  // Adding 5, 3, 5: the first 5 lands at 0 and 3 goes in front of it at 0. The second 5 reports
  // index 1 whether it is dropped or kept.
  const std::vector<Case> cases = {
      {TDuplicates::dupIgnore, {3, 5}, {0, 0, 1}},
      {TDuplicates::dupAccept, {3, 5, 5}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    TIntList l;
    l.setsorted(true);
    l.Duplicates = c.mode;
    std::vector<std::int32_t> indexes;
    for (std::int32_t v : {5, 3, 5}) indexes.push_back(l.add(v));
    EXPECT_EQ(values(l), c.result);
    EXPECT_EQ(indexes, c.indexes);
  }
  TIntList strict;
  strict.setsorted(true);
  strict.Duplicates = TDuplicates::dupError;
  strict.add(5);
  EXPECT_THROW(strict.add(5), EEngineError);
}

TEST(IntList, LooksUpAndGuardsIndexes) {
  TIntList l;
  for (std::int32_t v : {9, -4, 7, -4}) l.AddObject(v, v * 10);
  EXPECT_EQ(l.indexof(-4), 1);
  EXPECT_EQ(l.indexof(8), -1);
  // Reading out of range yields 0, while getobject and Delete throw instead.
  EXPECT_EQ(l.get(-1), 0);
  EXPECT_EQ(l.get(4), 0);
  EXPECT_THROW(l.getobject(4), EEngineError);
  EXPECT_THROW(l.Delete(-1), EEngineError);
  l.setsorted(true);
  EXPECT_EQ(values(l), (std::vector<std::int32_t>{-4, -4, 7, 9}));
  EXPECT_EQ(l.getobject(2), 70);
  std::int32_t at = -1;
  // 8 is absent, so at receives 3, the slot before 9 where 8 would go.
  EXPECT_FALSE(l.Find(8, at));
  EXPECT_EQ(at, 3);

  int changes = 0;
  l.OnChange = [&](auto&) { ++changes; };
  l.Delete(0);
  l.clear();
  EXPECT_EQ(changes, 2);
}

TEST(IntList, StreamsCountAndValues) {
  TIntList l;
  for (std::int32_t v : {3, -1, 70000}) l.add(v);
  std::stringstream s;
  l.SaveToStream(s);
  // Sixteen bytes: a 4-byte count, then three 4-byte values.
  EXPECT_EQ(s.str().size(), 16u);
  TIntList back;
  back.setsorted(true);
  back.LoadFromStream(s);
  EXPECT_EQ(values(back), (std::vector<std::int32_t>{-1, 3, 70000}));

  // Ten bytes hold the count, the first value and half of the second. Only 3 is read back, and it
  // replaces what the list held.
  std::stringstream shortStream(s.str().substr(0, 10));
  back.LoadFromStream(shortStream);
  EXPECT_EQ(values(back), (std::vector<std::int32_t>{3}));
  std::stringstream empty;
  EXPECT_THROW(back.LoadFromStream(empty), EEngineError);
}

}  // namespace
}  // namespace sorvane
