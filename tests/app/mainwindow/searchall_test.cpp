#include "app/mainwindow/searchall.h"

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "tests/support/tempfolder.h"
#include "tests/support/tokenwriter.h"

namespace sorvane {
namespace {

// The shelf answers as a fresh open would, and a later search sees a book as it is on disk then.
TEST(SearchShelf, KeepsBooksOpenBetweenSearchesAndReopensOnesChangedOnDisk) {
  test::TempFolder dir;
  const std::filesystem::path a = dir / "a.vdb", b = dir / "b.vdb";
  bookwriter::writeSearchBook(a, {u"學而時習之", u"學而不思則罔"});
  bookwriter::writeSearchBook(b, {u"學學"});
  TSearchShelf shelf;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(shelf.CountBookHits(a, u"學").hits, 2);
    EXPECT_EQ(shelf.CountBookHits(a, u"學而").hits, CountBookHits(a, u"學而").hits);
    EXPECT_EQ(shelf.CountBookHits(b, u"學").hits, 2);
    EXPECT_EQ(shelf.size(), 2u);
  }

  bookwriter::writeSearchBook(a, {u"學學學", u"不學"});
  EXPECT_EQ(shelf.CountBookHits(a, u"學").hits, 4);
  std::filesystem::remove(b);
  EXPECT_THROW(shelf.CountBookHits(b, u"學"), EEngineError);
  EXPECT_EQ(shelf.size(), 1u);
  shelf.clear();
  EXPECT_EQ(shelf.size(), 0u);
  EXPECT_EQ(shelf.CountBookHits(a, u"不學").hits, 1);
}

}  // namespace
}  // namespace sorvane
