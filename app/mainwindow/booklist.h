#pragma once
// What the main window's book list shows and how it orders it, apart from the widget: cell and header
// texts, sizes in 億 and 萬, dates, the colouring of hit counts and the sort columns.
//
// Columns: 0 row number, 1 file name, 2 title, 3 size, 4 file date, 5 hits of the last search over all
// books. The sort type is a column, negative for descending order; 0 is the folder's own order.

#include <cstdint>
#include <string>
#include <vector>

#include "app/common/hitemphasis.h"
#include "engine/basetype.h"

namespace sorvane {

inline constexpr int kBookListColumns = 6;

// Above 100,000,000: "%08.2f" of n / 100,000,000 and "億"; above 10,000: "%08.1f" of n / 10,000 and "萬";
// otherwise "%08d" of n.
std::u16string FormatSize(std::int64_t n);

// A file date (days since 1899-12-30) as "YYYY.MM.DD".
std::u16string FormatFileDate(double days);

// The text of a data cell; row is the book's 1-based row number.
std::u16string BookCellText(const TDbinfo& book, int row, int column);

// The header text of a column in the current language, with "▲" or "▼" on the sort column; column 3 shows
// the total size of the listed books.
std::u16string BookHeaderText(int column, int sortType, std::int64_t totalSize);

// Ascending comparison by |column|: 1 file name (its bytes), 2 title (code units), 3 size, 4 file
// date, 5 hits; 0 compares equal. Returns <0, 0 or >0.
int CompareBooks(const TDbinfo& a, const TDbinfo& b, int column);

// The sort type after a click on column: the same column again reverses the direction.
int NextSortType(int sortType, int column);

// Orders the books by sortType (descending when negative); books that compare equal keep their order.
// Sort type 0 leaves the list alone: the caller rescans the folder.
void SortBooks(std::vector<TDbinfo>& books, int sortType);

// Hit counts far above the average hits per listed book stand out: above 4 x average in red, above
// 8 x average in red and bold.
THitEmphasis HitEmphasis(std::int32_t hits, std::int64_t totalHits, std::size_t bookCount);

}  // namespace sorvane
