#include "engine/searchscheme.h"

#include <algorithm>
#include <climits>

#include "engine/diacritic.h"
#include "engine/vdb.h"

namespace sorvane {
namespace {

constexpr std::uint32_t kOccurrenceMask = 0xFFFFFF;

bool textmatches(std::u16string_view candidate, std::u16string_view pattern, bool begins, bool ends) {
  if (pattern.empty()) return true;
  if (begins && ends) return candidate == pattern;
  if (begins) return candidate.starts_with(pattern);
  if (ends) return candidate.ends_with(pattern);
  return candidate.find(pattern) != std::u16string_view::npos;
}

// The number of values of the list that are at most v; unless that is all of them, the cursor is left on
// the first value above v.
std::int32_t countatmost(TPackedList& list, std::int32_t v) {
  if (list.count() == 0) return 0;
  list.seekafter(v);
  if (list.eof()) return list.count();
  // Before the first item (a v below 0) the cursor rests on index 0.
  return std::max(list.currentindex() - 1, 0);
}

std::int32_t occurrenceof(std::uint32_t ref) {
  return std::int32_t(ref & kOccurrenceMask);
}

}  // namespace

std::int32_t countbetween(TPackedList& list, std::int32_t from, std::int32_t to) {
  if (std::int64_t(to) - from < 2) return 0;
  return countatmost(list, to - 1) - countatmost(list, from);
}

void TSearchScheme::clearcounts() {
  rangecounts.setsorted(false);
  rangecounts.clear();
  total = 0;
}

void TSearchScheme::countbyrange() {
  results.clear();
  clearcounts();
  if (rangestarts.count() == 0) return;
  if (!search.hasterms()) {
    listranges();
    orderresults(false);
    return;
  }
  if (search.count() > 0) distributehits();
  rangecounts.setsorted(true);
  orderresults(true);
}

void TSearchScheme::listranges() {
  for (std::int32_t i = 0; i < rangestarts.count(); ++i) results.AddObject(rangeids.get(i), rangeids.get(i));
}

// Each step finds the range of the current hit by the range starts' skip table and passes all of its hits
// in one jump of the hit list, so the work follows the number of ranges holding hits, not of hits or ranges.
// The hits of range k are those after its start up to and including the next range's start.
void TSearchScheme::distributehits() {
  TPackedList& hits = search;
  const std::int32_t hitcount = hits.count();
  hits.rewind();
  std::int32_t hit = hits.next();
  while (!hits.eof()) {
    const std::int32_t first = hits.currentindex();
    // Range k (1-based) is the last whose start lies below the hit; 0 before the first range.
    const std::int32_t k = countatmost(rangestarts, hit == INT32_MIN ? hit : hit - 1);
    const bool lastrange = k == rangestarts.count();
    std::int32_t passed = hitcount - first + 1;
    if (!lastrange) {
      hits.seekafter(rangestarts.currentvalue());
      if (!hits.eof()) passed = hits.currentindex() - first;
      hit = hits.currentvalue();
    }
    if (k > 0) recordrange(rangeids.get(k - 1), passed);
    if (lastrange) break;
  }
}

void TSearchScheme::recordrange(std::int32_t rangeid, std::int32_t hits) {
  rangecounts.AddObject(rangeid, hits);
  total += hits;
  results.AddObject(rangeid, mode == kByCount || mode == -kByCount ? hits : 0);
}

void TSearchScheme::orderresults(bool countsknown) {
  if (mode >= kFirstAttributeOrder || mode <= -kFirstAttributeOrder) {
    const std::int64_t name = (mode > 0 ? std::int64_t(mode) : -std::int64_t(mode)) - kFirstAttributeOrder;
    if (name < attributenames.GetCount()) orderbyattribute(attributenames.Get(int(name)), mode > 0);
  } else if (mode == -kRangeOrder) {
    sortbydata(true);
  } else if (countsknown && (mode == kByCount || mode == -kByCount)) {
    sortbydata(mode > 0);
  }
}

void TSearchScheme::sortbydata(bool largerfirst) {
  results.CustomSort([largerfirst](const TIntList::Item& a, const TIntList::Item& b) {
    return largerfirst ? a.Object > b.Object : a.Object < b.Object;
  });
}

// Items without the attribute sort as the empty value: first in the smaller-first order, last otherwise.
void TSearchScheme::orderbyattribute(std::u16string_view attribute, bool largerfirst) {
  const TSorvaneDB* book = search.book();
  if (!book) return;
  struct Valued {
    std::int32_t value;
    std::intptr_t address;
    std::u16string text;
  };
  std::vector<Valued> items;
  for (std::int32_t i = 0; i < results.getcount(); ++i) {
    const Bytes stored = book->getattrptr(results.get(i), attribute);
    items.push_back({results.get(i), reinterpret_cast<std::intptr_t>(stored.data()), readWideZ(stored)});
  }
  std::stable_sort(items.begin(), items.end(), [largerfirst](const Valued& a, const Valued& b) {
    return largerfirst ? a.text > b.text : a.text < b.text;
  });
  results.clear();
  for (const Valued& item : items) results.AddObject(item.value, item.address);
}

void TSearchScheme::matchentries(bool begins, bool ends, std::int32_t maximum) {
  results.clear();
  clearcounts();
  const bool limited = !search.schemeattribute.empty() && entryset;
  if (limited && query.empty()) {
    listentryset();
    return;
  }
  if (query.empty()) {
    countbyrange();
    return;
  }
  if (!entries) return;
  // The set names entries by reference; entries of the scheme's tag are told apart by occurrence number.
  std::vector<std::int32_t> limit;
  if (limited) {
    for (std::int32_t i = 0; i < entryset->count(); ++i) limit.push_back(occurrenceof(entryset->getkey(i)));
    std::sort(limit.begin(), limit.end());
  }
  const std::u16string pattern = folddiacritics(query);
  const auto consider = [&](std::int32_t k) {
    const std::int32_t ref = entryref(k);
    if (ref == TSorvaneDB::kNoRef) return;
    if (limited && !std::binary_search(limit.begin(), limit.end(), occurrenceof(std::uint32_t(ref)))) return;
    if (textmatches(headword(k), pattern, begins, ends)) results.add(ref);
  };
  if (begins) {
    for (std::int32_t k : entriesbeginning(pattern)) {
      if (results.getcount() >= maximum) break;
      consider(k);
    }
  } else {
    for (std::int32_t k = 0; k < entries->count() && results.getcount() < maximum; ++k) consider(k);
  }
  orderresults(false);
}

std::u16string TSearchScheme::headword(std::int32_t k) const {
  return folddiacritics(readWideZ(entries->getitem(k)));
}

std::vector<std::int32_t> TSearchScheme::entriesbeginning(std::u16string_view pattern) {
  const std::vector<std::int32_t>& order = headwordorder();
  auto it = std::partition_point(order.begin(), order.end(),
                                 [&](std::int32_t k) { return headword(k).compare(pattern) < 0; });
  std::vector<std::int32_t> found;
  for (; it != order.end() && headword(*it).starts_with(pattern); ++it) found.push_back(*it);
  std::sort(found.begin(), found.end());
  return found;
}

const std::vector<std::int32_t>& TSearchScheme::headwordorder() {
  const std::uint8_t* image = entries->count() > 0 ? entries->getitem(0).data() : nullptr;
  THeadwordOrder& order = headwordorder_;
  if (order.table == entries && order.image == image && order.entries.size() == std::size_t(entries->count()))
    return order.entries;
  std::vector<std::pair<std::u16string, std::int32_t>> keyed;
  keyed.reserve(std::size_t(entries->count()));
  for (std::int32_t k = 0; k < entries->count(); ++k) keyed.emplace_back(headword(k), k);
  std::sort(keyed.begin(), keyed.end());
  order = {entries, image, {}};
  order.entries.reserve(keyed.size());
  for (const auto& entry : keyed) order.entries.push_back(entry.second);
  return order.entries;
}

// The entries of the set, as the references its keys are; a key of occurrence 0 names no entry.
void TSearchScheme::listentryset() {
  for (std::int32_t i = 0; i < entryset->count(); ++i) {
    const std::uint32_t key = entryset->getkey(i);
    if (occurrenceof(key) > 0) results.add(std::int32_t(key));
  }
}

// A table in value order (a sorted attribute table) is not in occurrence order: its keys name the
// occurrences. Only a table without keys is read by position.
std::int32_t TSearchScheme::entryref(std::int32_t k) const {
  if (entries->flags() & TROMBlocks::kHasKeys) return std::int32_t(entries->getkey(k));
  const TSorvaneDB* book = search.book();
  if (!book || k >= std::int32_t(kOccurrenceMask)) return TSorvaneDB::kNoRef;
  return book->tagref(search.schemetag, k + 1);
}

void TSearchScheme::matchtokens(bool begins, bool ends, std::int32_t maximum) {
  results.clear();
  clearcounts();
  const TSorvaneDB* book = search.book();
  if (!book) return;
  const TROMBlocks& tokens = book->tokens();
  const std::u16string pattern = folddiacritics(query);
  for (std::int32_t i = 1; i < tokens.count() && results.getcount() < maximum; ++i) {
    const std::u16string name = tokens.getname(i);
    if (name.empty() || name.front() < u'a' || name.front() > u'\u1FFF') continue;
    if (textmatches(name, pattern, begins, ends)) results.add(i);
  }
}

void TSearchScheme::matchtopics(bool begins, bool ends, std::int32_t maximum) {
  results.clear();
  const TROMBlocks& topics = search.topictable;
  if (!(topics.flags() & TROMBlocks::kHasNames)) return;
  const std::u16string pattern = folddiacritics(query);
  for (std::int32_t i = 0; i < topics.count() && results.getcount() < maximum; ++i)
    if (textmatches(topics.getname(i), pattern, begins, ends)) results.add(i);
}

std::int32_t TSearchScheme::rangecount(std::int32_t rangeid) const {
  const std::int32_t i = rangecounts.indexof(rangeid);
  return i < 0 ? 0 : std::int32_t(rangecounts.getobject(i));
}

void TSearchScheme::setranges(std::vector<std::pair<std::int32_t, std::int32_t>> ranges) {
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  rangeids.setsorted(false);
  rangeids.clear();
  rangestarts = TPackedList();
  for (const auto& [id, start] : ranges) {
    if (start < 0) continue;
    rangeids.add(id);
    rangestarts.add(start);
  }
  rangestarts.freeze();
}

}  // namespace sorvane
