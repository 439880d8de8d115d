#pragma once
// Search schemes: the lists the search panels show. The hits of a search grouped by ranges of the book
// (books of a collection, chapters) with a count per range, dictionary entries whose headword matches, the
// Latin tokens of the book, or topic names. Each operation rebuilds the result list from scratch.
//
// Ranges are given as two parallel lists: the id of each range (usually the tag reference of the occurrence
// that opens it) and its start voff, in start order. A hit belongs to the range whose start is the last one
// below it; a hit at a range's own start therefore counts for the range before, as `countbetween` leaves a
// node's start out. Hits before the first range belong to none.
//
// Text matching (entries, tokens, topics): the query is folded (engine/diacritic.h) and looked for in each
// candidate: anywhere; with `begins` at the start; with `ends` at the end; with both, the candidate must be
// the query. An empty query matches everything. Matching stops once the result list holds `maximum` items.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/intlist.h"
#include "engine/lists.h"
#include "engine/romblock.h"
#include "engine/search.h"
#include "engine/widestrings.h"

namespace sorvane {

// The number of values v of the list with from < v < to. Moves the list's cursor.
std::int32_t countbetween(TPackedList& list, std::int32_t from, std::int32_t to);

class TSearchScheme {
 public:
  // Orders of the result list. 1: range order; -1: by data, larger first; 2 and -2: by hit count, larger or
  // smaller first; 3 and above, or -3 and below: by the value of attribute name |mode| - 3 of each item's
  // occurrence, larger or smaller first (values compared code unit by code unit; no value counts as empty).
  static constexpr std::int32_t kRangeOrder = 1;
  static constexpr std::int32_t kByCount = 2;
  static constexpr std::int32_t kFirstAttributeOrder = 3;

  TSearchScheme() = default;
  TSearchScheme(const TSearchScheme&) = delete;
  TSearchScheme& operator=(const TSearchScheme&) = delete;

  // Distributes the search's hits over the ranges: one result (range id, the count in modes 2 and -2,
  // else 0) per range holding hits, in the order of the mode; `rangecounts` gets (id, count) sorted by id and
  // `total` their sum. A search without terms lists every range id with itself as data (ordered by it,
  // larger first, in mode -1). Nothing when there are no ranges.
  void countbyrange();
  // The dictionary entries whose headword matches `query`, as tag references, at most `maximum`. Entry k of
  // `entries` belongs to the occurrence its key names; in a table without keys, to occurrence k + 1 of the
  // search's scheme tag. Headwords are folded as the query is, so that one typed as it stands is found.
  // When the search has a scheme attribute and `entryset` is given, only the occurrences the set's keys name
  // are listed, and an empty query lists just those keys. Otherwise an empty query runs countbyrange.
  void matchentries(bool begins, bool ends, std::int32_t maximum);
  // Item indexes of section "tokens" of the search's book whose names begin with "a".."\u1FFF" and match,
  // at most `maximum`. Item 0 is not considered.
  void matchtokens(bool begins, bool ends, std::int32_t maximum);
  // Item indexes of the search's topic table whose names match, at most `maximum`.
  void matchtopics(bool begins, bool ends, std::int32_t maximum);

  // The hits the last countbyrange gave the range; 0 when it had none.
  std::int32_t rangecount(std::int32_t rangeid) const;

  // Sets the ranges from (id, start voff) pairs in any order: they are put in start order (equal starts keep
  // their order) so that ids and starts stay in step. A pair with a negative start has no place in the text
  // and is left out.
  void setranges(std::vector<std::pair<std::int32_t, std::int32_t>> ranges);

  // The search whose hits are counted; its book, scheme fields and topic table serve the match operations.
  TSearch search;
  // (value, data): range ids, entry references or item indexes; data is a hit count, a range id (no query)
  // or, in the attribute orders, the address of the item's value inside the book image (0 for none).
  TIntList results;
  // (range id, hit count) of the ranges holding hits, sorted by id after counting.
  TIntList rangecounts;
  std::int32_t mode = kRangeOrder;
  // Optional, owned by the book: a table whose keys are the references of the entries a dictionary search is
  // limited to, and the table of dictionary headwords (zero-terminated UTF-16 items).
  const TROMBlocks* entryset = nullptr;
  const TROMBlocks* entries = nullptr;
  // The ranges: the id of each and its start voff, in start order (see setranges).
  TIntList rangeids;
  TPackedList rangestarts;
  // Names of the attributes the attribute orders sort by.
  TWideStringList attributenames;
  // The text the match operations look for.
  std::u16string query;
  // The hits counted over all ranges by the last countbyrange.
  std::int32_t total = 0;

 private:
  void clearcounts();
  void listranges();
  void distributehits();
  void recordrange(std::int32_t rangeid, std::int32_t hits);
  void orderresults(bool countsknown);
  void sortbydata(bool largerfirst);
  void orderbyattribute(std::u16string_view attribute, bool largerfirst);
  void listentryset();
  std::int32_t entryref(std::int32_t k) const;
  std::u16string headword(std::int32_t k) const;
  // Entry numbers, ascending, of the headwords that begin with the (folded) pattern.
  std::vector<std::int32_t> entriesbeginning(std::u16string_view pattern);
  const std::vector<std::int32_t>& headwordorder();

  // The entries in the order of their folded headwords, so that the headwords beginning with a text are
  // found by a binary search instead of a reading of every headword. Made on the first such look-up, and
  // again for another table.
  struct THeadwordOrder {
    const TROMBlocks* table = nullptr;
    const std::uint8_t* image = nullptr;  // the table's first item: a table read anew is told apart
    std::vector<std::int32_t> entries;
  };
  THeadwordOrder headwordorder_;
};

}  // namespace sorvane
