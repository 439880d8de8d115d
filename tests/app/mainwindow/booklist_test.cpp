/*
 * Checks the book list's pure helpers: size texts padded to fixed width with 萬 and 億 units, the
 * text of each column's cell, file dates from day counts, the sort type that cycles ascending and
 * descending per column, the header's arrow, and how hits are emphasised against the average.
 */
#include "app/mainwindow/booklist.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

// Counts up to 10000 stay plain in eight digits; above that they switch to 萬 with one decimal
// (12345 gives 1.2), and above 100000000 to 億 with two (123456789 gives 1.23), so each boundary
// value itself stays in the smaller unit.
TEST(BookList, SizesAtThe10kAnd100MBoundaries) {
  struct Case {
    std::int64_t n;
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {999, u"00000999"},         {10000, u"00010000"},       {10001, u"000001.0萬"},
      {12345, u"000001.2萬"},     {100000000, u"010000.0萬"}, {100000001, u"00001.00億"},
      {123456789, u"00001.23億"}, {0, u"00000000"},           {5000000000LL, u"00050.00億"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(FormatSize(c.n), c.text);
  }
}

TEST(BookList, CellTextsAndDates) {
  TDbinfo book;
  book.path = u"/lib/論語.vdb";
  book.title = u"論語";
  book.size = 12345;
  // The fraction of the day is dropped: only the date shows.
  book.filedate = 45000.75;  // 2023-03-15, a quarter before midnight
  EXPECT_EQ(BookCellText(book, 7, 0), u"7");
  EXPECT_EQ(BookCellText(book, 7, 1), u"論語");
  EXPECT_EQ(BookCellText(book, 7, 2), u"論語");
  EXPECT_EQ(BookCellText(book, 7, 3), u"000001.2萬");
  EXPECT_EQ(BookCellText(book, 7, 4), u"2023.03.15");
  // The hits column is empty until the book has hits.
  EXPECT_EQ(BookCellText(book, 7, 5), u"");
  book.hits = 42;
  book.marker = 1;
  // A set marker adds an asterisk after the title.
  EXPECT_EQ(BookCellText(book, 7, 2), u"論語*");
  EXPECT_EQ(BookCellText(book, 7, 5), u"42");
  EXPECT_EQ(FormatFileDate(0), u"1899.12.30");
  EXPECT_EQ(FormatFileDate(25569), u"1970.01.01");
}

std::vector<std::u16string> titles(const std::vector<TDbinfo>& books) {
  std::vector<std::u16string> out;
  for (const TDbinfo& b : books) out.push_back(b.title);
  return out;
}

TEST(BookList, EachColumnSortsAndASecondClickReverses) {
  // Every column orders the three books differently, so a wrong key shows.
  auto book = [](std::u16string path, std::u16string title, std::int64_t size, double date, int hits) {
    TDbinfo b;
    b.path = std::move(path);
    b.title = std::move(title);
    b.size = size;
    b.filedate = date;
    b.hits = hits;
    return b;
  };
  // The 3000000000 size would wrap negative in 32 bits and sort before 10, so the size order shows
  // a narrow key.
  const std::vector<TDbinfo> folder = {
      book(u"/l/b.vdb", u"A", 3'000'000'000LL, 200, 1),  // larger than 32 bits can tell apart from C
      book(u"/l/c.vdb", u"C", 10, 100, 3),
      book(u"/l/a.vdb", u"B", 2'000'000'000LL, 300, 2),
  };
  struct Case {
    int column;
    std::vector<std::u16string> ascending;
  };
  const std::vector<Case> cases = {
      {1, {u"B", u"A", u"C"}}, {2, {u"A", u"B", u"C"}}, {3, {u"C", u"B", u"A"}},
      {4, {u"C", u"A", u"B"}}, {5, {u"A", u"B", u"C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    std::vector<TDbinfo> books = folder;
    // From 0 a column click gives the column number (ascending), a second gives its negative, and
    // a third returns to ascending.
    int sortType = NextSortType(0, c.column);
    ASSERT_EQ(sortType, c.column);
    SortBooks(books, sortType);
    EXPECT_EQ(titles(books), c.ascending);
    EXPECT_EQ(BookHeaderText(c.column, sortType, 0).back(), u'▲');

    sortType = NextSortType(sortType, c.column);
    ASSERT_EQ(sortType, -c.column);
    SortBooks(books, sortType);
    EXPECT_EQ(titles(books), std::vector<std::u16string>(c.ascending.rbegin(), c.ascending.rend()));
    EXPECT_EQ(BookHeaderText(c.column, sortType, 0).back(), u'▼');
    EXPECT_EQ(NextSortType(sortType, c.column), c.column);
  }
  std::vector<TDbinfo> books = folder;
  // Sort type 0 keeps the folder's order.
  SortBooks(books, 0);
  EXPECT_EQ(titles(books), titles(folder));
}

TEST(BookList, HeaderTextsAndHitEmphasis) {
  EXPECT_EQ(BookHeaderText(0, 0, 0), u"");
  EXPECT_EQ(BookHeaderText(3, 0, 123456789), u"00001.23億");
  // The third argument is the shown total, and the arrow follows it only on the sorted column.
  EXPECT_EQ(BookHeaderText(3, -3, 999), u"00000999▼");
  EXPECT_EQ(BookHeaderText(4, 3, 0).find(u'▲'), std::u16string::npos);

  // 100 hits over 10 books: average 10.
  EXPECT_EQ(HitEmphasis(40, 100, 10), THitEmphasis::None);
  // Emphasis starts above four times the average (41 over 10) and turns bold above eight times
  // (81); 40 and 80 stay at the lower level.
  EXPECT_EQ(HitEmphasis(41, 100, 10), THitEmphasis::Red);
  EXPECT_EQ(HitEmphasis(80, 100, 10), THitEmphasis::Red);
  EXPECT_EQ(HitEmphasis(81, 100, 10), THitEmphasis::RedBold);
  // No hits and no books give no emphasis rather than a division by zero.
  EXPECT_EQ(HitEmphasis(0, 0, 0), THitEmphasis::None);
}

}  // namespace
}  // namespace sorvane
