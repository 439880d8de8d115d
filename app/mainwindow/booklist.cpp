/*
 * Computes the text, order and emphasis of the main window's book list without touching widgets.
 * Cell and header strings come from small snprintf-based formatters. Sorting wraps a column
 * comparator in a stable sort, and hit counts are coloured against the average per book. Sort
 * types are signed column numbers, and NextSortType flips the sign when the same column is clicked
 * again.
 */
#include "app/mainwindow/booklist.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/common/pathtext.h"
#include "engine/multilingual.h"
#include "engine/textcodec.h"

namespace sorvane {
namespace {

std::u16string ascii(const char* text) {
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

template <class... Args>
std::u16string format(const char* pattern, Args... args) {
  char buffer[64];
  // snprintf writes ASCII here, so ascii widens it byte by byte into UTF-16.
  std::snprintf(buffer, sizeof buffer, pattern, args...);
  return ascii(buffer);
}

std::string fileNameBytes(const TDbinfo& book) {
  // File names are compared as raw bytes, so a name that is not UTF-8 still has a fixed place in
  // the order.
  return book.path.filename().native();
}

template <class T>
int threeWay(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

std::u16string FormatSize(std::int64_t n) {
  // The thresholds are strict. 250,000,000 gives 00002.50億, since the width of 8 includes the
  // point. 100,000,000 itself falls to the 萬 branch and gives 010000.0萬.
  if (n > 100000000) return format("%08.2f", double(n) / 100000000) + u"億";
  if (n > 10000) return format("%08.1f", double(n) / 10000) + u"萬";
  // For example, 1234 gives 00001234, and 10,000 itself stays here as 00010000.
  return format("%08lld", static_cast<long long>(n));
}

std::u16string FormatFileDate(double days) {
  using namespace std::chrono;
  // A non-finite value or one more than 3,000,000 days (about 8,200 years) from day 0 gives an
  // empty string.
  if (!std::isfinite(days) || std::abs(days) > 3e6) return {};
  // Day 0 of the file date is 1899-12-30, 25,569 days before 1970-01-01.
  const year_month_day date{sys_days{} + std::chrono::days(std::int64_t(std::floor(days)) - 25569)};
  return format("%04d.%02u.%02u", int(date.year()), unsigned(date.month()), unsigned(date.day()));
}

std::u16string BookCellText(const TDbinfo& book, int row, int column) {
  switch (column) {
    case 0:
      return format("%d", row);
    case 1: {
      const std::u16string name = PathToShownText(book.path.filename());
      // Drops the last four UTF-16 code units; min keeps the count within the name, so a name of
      // four or fewer units becomes empty.
      return name.substr(0, name.size() - std::min<std::size_t>(name.size(), 4));
    }
    case 2:
      // A positive marker adds an asterisk to the title.
      return book.marker > 0 ? book.title + u"*" : book.title;
    case 3:
      return FormatSize(book.size);
    case 4:
      return FormatFileDate(book.filedate);
    case 5:
      // Zero hits shows an empty cell.
      return book.hits == 0 ? std::u16string() : format("%d", book.hits);
    default:
      return {};
  }
}

std::u16string BookHeaderText(int column, int sortType, std::int64_t totalSize) {
  std::u16string text;
  switch (column) {
    case 1:
      text = TranslateStr(u"Filename");
      break;
    case 2:
      text = TranslateStr(u"Name");
      break;
    case 3:
      text = FormatSize(totalSize);
      break;
    case 4:
      text = TranslateStr(u"Date");
      break;
    case 5:
      text = TranslateStr(u"Found");
      break;
    default:
      return {};
  }
  // The arrow goes on the column equal to |sortType|; for example, sortType -3 puts ▼ on the size
  // header.
  if (sortType != 0 && std::abs(sortType) == column) text += sortType > 0 ? u"▲" : u"▼";
  return text;
}

int CompareBooks(const TDbinfo& a, const TDbinfo& b, int column) {
  switch (std::abs(column)) {
    case 1:
      return threeWay(fileNameBytes(a), fileNameBytes(b));
    case 2:
      return threeWay(a.title, b.title);
    case 3:
      return threeWay(a.size, b.size);
    case 4:
      return threeWay(a.filedate, b.filedate);
    case 5:
      return threeWay(a.hits, b.hits);
    default:
      return 0;
  }
}

int NextSortType(int sortType, int column) {
  // Sorted by 2, a click on 2 gives -2. Another click gives 2, since -2 differs from 2. Any other
  // column starts ascending.
  return column == sortType ? -column : column;
}

void SortBooks(std::vector<TDbinfo>& books, int sortType) {
  if (sortType == 0) return;
  std::stable_sort(books.begin(), books.end(), [sortType](const TDbinfo& a, const TDbinfo& b) {
    // Descending swaps the operands instead of negating the result, so books that compare equal
    // still give false and stable_sort keeps their order. CompareBooks uses |column|, so a
    // negative sortType can be passed unchanged.
    return sortType > 0 ? CompareBooks(a, b, sortType) < 0 : CompareBooks(b, a, sortType) < 0;
  });
}

THitEmphasis HitEmphasis(std::int32_t hits, std::int64_t totalHits, std::size_t bookCount) {
  // Integer division: 10 hits over 3 books gives an average of 3, so a book needs more than 12 for
  // red and more than 24 for red bold. With no books the average is 0, and any positive count is
  // red bold.
  const std::int64_t average = bookCount == 0 ? 0 : totalHits / std::int64_t(bookCount);
  if (hits > 8 * average) return THitEmphasis::RedBold;
  if (hits > 4 * average) return THitEmphasis::Red;
  return THitEmphasis::None;
}

}  // namespace sorvane
