/*
 * Keeps a list of UTF-16 texts, each paired with a pointer-sized object value, that can stay in
 * order by text or by object, be searched by binary search, be split and joined as comma,
 * delimited or line-broken text, and be loaded from or saved to files and streams. Every change
 * runs between Changing and Changed, which fire their handlers only while no BeginUpdate is open,
 * so bulk operations wrap their steps in BeginUpdate and EndUpdate to notify once. Bad indexes and
 * edits to a sorted list are reported through Error to OnError instead of thrown. Text order is
 * plain code-unit order or simple case folding, chosen by CaseSensitive. A derived list maps
 * object values back to lists it owns, and two free functions count texts and order them by
 * frequency.
 */
#include "engine/widestrings.h"

#include <unicode/uchar.h>

#include <climits>
#include <cstdio>
#include <istream>
#include <iterator>
#include <ostream>
#include <utility>

#include "engine/errors.h"
#include "engine/fileio.h"
#include "engine/sortedfind.h"
#include "engine/textcodec.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

constexpr std::string_view kListIndexError = "List index error";
constexpr std::string_view kSortedListError = "Sorted list error";
constexpr std::string_view kDuplicateString = "Doublicate string";
constexpr std::string_view kListCapacityError = "List capacity error";

constexpr char16_t kCR = 0x0D, kLF = 0x0A;

// The code units of a text after simple case folding, one at a time.
class FoldedUnits {
 public:
  explicit FoldedUnits(std::u16string_view s) : s_(s) {}

  // The next folded code unit, or -1 after the last.
  int next() {
    // A supplementary fold result leaves its low surrogate here, so it is returned on the next
    // call before any further input is read.
    if (pending_ >= 0) return std::exchange(pending_, -1);
    if (pos_ >= s_.size()) return -1;
    const char16_t c = s_[pos_++];
    // ASCII folds without ICU: 'A' (0x41) becomes 'a' (0x61), and other ASCII units pass through
    // unchanged.
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? c + 0x20 : c;
    // A low surrogate with no high surrogate before it is returned unchanged, since it has no code
    // point to fold.
    if (isLowSurrogate(c)) return c;
    UChar32 cp = c;
    if (isHighSurrogate(c)) {
      // An unpaired high surrogate is returned unchanged and the unit after it is left unread.
      if (pos_ >= s_.size() || !isLowSurrogate(s_[pos_])) return c;
      cp = UChar32(joinSurrogates(c, s_[pos_++]));
    }
    const UChar32 folded = u_foldCase(cp, U_FOLD_CASE_DEFAULT);
    // A fold result outside the BMP is split into two units, the high surrogate first and the low
    // one kept in pending_.
    if (folded < 0x10000) return folded;
    pending_ = lowSurrogateOf(char32_t(folded));
    return highSurrogateOf(char32_t(folded));
  }

 private:
  std::u16string_view s_;
  std::size_t pos_ = 0;
  int pending_ = -1;
};

// Lists sorted by object keep the largest value first.
int compareObjects(std::intptr_t a, std::intptr_t b) {
  // For example a = 5 and b = 3 gives -1, so 5 sorts ahead of 3.
  if (a == b) return 0;
  return a < b ? 1 : -1;
}

bool isLineBreak(char16_t c) {
  // Covers LF, VT, FF and CR, plus the Unicode line and paragraph separators.
  return (c >= 0x0A && c <= 0x0D) || c == 0x2028 || c == 0x2029;
}

bool needsQuotes(std::u16string_view s, char16_t delimiter, char16_t quote) {
  for (char16_t c : s) {
    // Control characters, the space, the quote and the delimiter all force quoting; an empty text
    // needs none.
    if (c <= 0x20 || c == quote || c == delimiter) return true;
  }
  return false;
}

// Reads a quoted item at text[pos] (a quote), a doubled quote standing for one. An item without its closing
// quote runs to the end. Leaves pos after the closing quote.
std::u16string readQuoted(std::u16string_view text, std::size_t& pos, char16_t quote) {
  std::u16string item;
  ++pos;
  while (pos < text.size() && text[pos] != 0) {
    const char16_t c = text[pos++];
    if (c != quote) {
      item.push_back(c);
    } else if (pos < text.size() && text[pos] == quote) {
      item.push_back(quote);
      ++pos;
    } else {
      break;
    }
  }
  return item;
}

// Comma text ends at its end or at a 0 character, as it did when it was a 0-terminated text.
bool atEnd(std::u16string_view text, std::size_t pos) {
  return pos >= text.size() || text[pos] == 0;
}

void skipBlanks(std::u16string_view text, std::size_t& pos) {
  while (!atEnd(text, pos) && text[pos] <= 0x20) ++pos;
}

}  // namespace

int WideCompareText(std::u16string_view a, std::u16string_view b) {
  FoldedUnits x(a), y(b);
  for (;;) {
    const int u = x.next(), v = y.next();
    // The end marker -1 is below every unit, so a text that is a prefix of the other sorts first:
    // "ab" comes before "abc".
    if (u != v) return u < v ? -1 : 1;
    if (u < 0) return 0;
  }
}

int WideCompareStr(std::u16string_view a, std::u16string_view b) {
  const int c = a.compare(b);
  // string_view::compare may return any sign-bearing value; this narrows it to -1, 0 or 1.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::u16string WideQuotedStr(std::u16string_view s, char16_t quote) {
  std::u16string out;
  out.reserve(s.size() + 2);
  out.push_back(quote);
  for (char16_t c : s) {
    out.push_back(c);
    // Each quote inside is doubled: ab"c becomes "ab""c".
    if (c == quote) out.push_back(quote);
  }
  out.push_back(quote);
  return out;
}

// ---- change notification and errors ----

void TWideStringList::Changing() {
  if (updateCount_ == 0 && OnChanging) OnChanging(*this);
}

void TWideStringList::Changed() {
  if (updateCount_ == 0 && OnChange) OnChange(*this);
}

void TWideStringList::Error(std::string_view message, int index) const {
  if (OnError) OnError(message, index);
}

void TWideStringList::BeginUpdate() {
  // Only the outermost BeginUpdate fires Changing, and only the matching outermost EndUpdate fires
  // Changed.
  if (updateCount_ == 0) Changing();
  ++updateCount_;
}

void TWideStringList::EndUpdate() {
  // An EndUpdate without its BeginUpdate would otherwise silence every later notification.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) Changed();
}

// ---- storage ----

void TWideStringList::SetCapacity(int n) {
  if (n < GetCount()) {
    // Capacity below the item count is reported and ignored, leaving the list untouched.
    Error(kListCapacityError, n);
    return;
  }
  // Shrinking first lets the reserve below lower the vector's real capacity, which reserve alone
  // never does.
  if (std::size_t(n) < items_.capacity()) items_.shrink_to_fit();
  items_.reserve(std::size_t(n));
  capacity_ = n;
}

void TWideStringList::grow() {
  // Growth steps: capacity 100 grows by 25 to 125, capacity 10 by 16 to 26, and capacity 8 or less
  // by 4.
  const int delta = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
  // Clamps at INT_MAX so capacity_ + delta cannot overflow an int.
  SetCapacity(capacity_ > INT_MAX - delta ? INT_MAX : capacity_ + delta);
}

void TWideStringList::insertItem(int i, std::u16string s, std::intptr_t object) {
  // Checked before Changing, so a full list throws without firing a change handler.
  if (GetCount() == INT_MAX) throw EEngineError("List capacity error");
  Changing();
  // capacity_ is kept apart from the vector's capacity and grows only here or through SetCapacity.
  if (GetCount() == capacity_) grow();
  items_.insert(items_.begin() + i, TWideStringItem{std::move(s), object});
  Changed();
}

const std::u16string& TWideStringList::Get(int i) const {
  static const std::u16string kEmpty;
  // An out-of-range index yields a shared empty text and reports no error.
  return validIndex(i) ? items_[std::size_t(i)].Text : kEmpty;
}

void TWideStringList::Put(int i, std::u16string_view s) {
  if (sorted_) Error(kSortedListError, 0);
  // A bad index is reported and the item is left as it was.
  if (!validIndex(i)) return Error(kListIndexError, i);
  std::u16string text(s);
  Changing();
  items_[std::size_t(i)].Text = std::move(text);
  Changed();
}

std::intptr_t TWideStringList::GetObject(int i) const {
  if (!validIndex(i)) {
    Error(kListIndexError, i);
    // After the error an out-of-range index reads as object 0.
    return 0;
  }
  return items_[std::size_t(i)].Object;
}

void TWideStringList::PutObject(int i, std::intptr_t object) {
  if (!validIndex(i)) return Error(kListIndexError, i);
  Changing();
  items_[std::size_t(i)].Object = object;
  Changed();
}

int TWideStringList::Add(std::u16string_view s) {
  int index = GetCount();
  // On a list sorted by text, Find sets index to where s belongs and the new item is inserted
  // there; otherwise it is appended.
  if (sorted_ && !SortByObject && Find(s, index)) {
    // With dupIgnore an existing match returns its index and nothing is inserted.
    if (Duplicates == TDuplicates::dupIgnore) return index;
    if (Duplicates == TDuplicates::dupError) Error(kDuplicateString, index);
  }
  insertItem(index, std::u16string(s), 0);
  return index;
}

int TWideStringList::AddObject(std::u16string_view s, std::intptr_t object) {
  // The object is set in a second step, so a lone call notifies twice; when Add ignored a
  // duplicate, this overwrites the existing item's object.
  const int index = Add(s);
  PutObject(index, object);
  return index;
}

void TWideStringList::Insert(int i, std::u16string_view s) {
  insertObject(i, s, 0);
}

void TWideStringList::insertObject(int i, std::u16string_view s, std::intptr_t object) {
  if (sorted_) Error(kSortedListError, 0);
  // i may equal the count, which appends.
  if (i < 0 || i > GetCount()) return Error(kListIndexError, i);
  insertItem(i, std::u16string(s), object);
}

void TWideStringList::Delete(int i) {
  if (!validIndex(i)) return Error(kListIndexError, i);
  Changing();
  items_.erase(items_.begin() + i);
  Changed();
}

void TWideStringList::Clear() {
  // Clearing an empty list fires no notification.
  if (items_.empty()) return;
  Changing();
  items_.clear();
  // Frees storage too, so capacity_ restarts at 0 and grows again from 4.
  items_.shrink_to_fit();
  capacity_ = 0;
  Changed();
}

void TWideStringList::Exchange(int i, int j) {
  if (!validIndex(i)) return Error(kListIndexError, i);
  if (!validIndex(j)) return Error(kListIndexError, j);
  Changing();
  std::swap(items_[std::size_t(i)], items_[std::size_t(j)]);
  Changed();
}

void TWideStringList::Move(int from, int to) {
  if (from == to) return;
  // Both checked first: a move that deleted the item and then failed to insert it would lose it.
  if (!validIndex(from)) return Error(kListIndexError, from);
  if (!validIndex(to)) return Error(kListIndexError, to);
  // Wrapping the delete and the insert makes the move notify only once.
  BeginUpdate();
  // The item is moved out first; Delete then erases the emptied slot.
  TWideStringItem item = std::move(items_[std::size_t(from)]);
  Delete(from);
  // to is taken as an index in the list after the item was removed.
  insertObject(to, item.Text, item.Object);
  EndUpdate();
}

void TWideStringList::Assign(const TWideStringList& source) {
  // Assigning a list to itself would otherwise clear the source before copying it.
  if (&source == this) return;
  BeginUpdate();
  Clear();
  AddStrings(source);
  EndUpdate();
}

void TWideStringList::AddStrings(const TWideStringList& source) {
  BeginUpdate();
  // Counted up front and copied item by item, so that a list can add its own items.
  const int n = source.GetCount();
  for (int i = 0; i < n; ++i) {
    // A copy, not a reference: when source is this list, AddObject can reallocate items_ and leave
    // a reference dangling.
    const TWideStringItem item = source.items_[std::size_t(i)];
    AddObject(item.Text, item.Object);
  }
  EndUpdate();
}

// ---- searching ----

int TWideStringList::CompareStrings(std::u16string_view a, std::u16string_view b) const {
  return CaseSensitive ? WideCompareStr(a, b) : WideCompareText(a, b);
}

bool TWideStringList::Find(std::u16string_view s, int& index) const {
  // The lambda compares item i with s, so the search follows the same order CompareStrings gives
  // Sort.
  return sortedFind(
      GetCount(), [&](int i) { return CompareStrings(items_[std::size_t(i)].Text, s); },
      Duplicates == TDuplicates::dupAccept, index);
}

bool TWideStringList::FindObject(std::intptr_t value, int& index) const {
  // compareObjects is the same descending order Sort uses by object, so the binary search matches
  // that order.
  return sortedFind(
      GetCount(), [&](int i) { return compareObjects(items_[std::size_t(i)].Object, value); },
      Duplicates == TDuplicates::dupAccept, index);
}

int TWideStringList::IndexOf(std::u16string_view s) const {
  // A list sorted by object is not in text order, so only a linear search can find a text in it.
  if (sorted_ && !SortByObject) {
    int index;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < GetCount(); ++i) {
    if (CompareStrings(items_[std::size_t(i)].Text, s) == 0) return i;
  }
  return -1;
}

int TWideStringList::IndexOfName(std::u16string_view name) const {
  // Only the text before the first '=' is the name; an item with no '=' never matches.
  for (int i = 0; i < GetCount(); ++i) {
    const std::u16string_view text = items_[std::size_t(i)].Text;
    const std::size_t eq = text.find(u'=');
    if (eq != text.npos && CompareStrings(text.substr(0, eq), name) == 0) return i;
  }
  return -1;
}

int TWideStringList::IndexOfValue(std::u16string_view value) const {
  for (int i = 0; i < GetCount(); ++i) {
    const std::u16string_view text = items_[std::size_t(i)].Text;
    const std::size_t eq = text.find(u'=');
    // The value is everything after the first '=', so in "a=b=c" the value is "b=c".
    if (eq != text.npos && CompareStrings(text.substr(eq + 1), value) == 0) return i;
  }
  return -1;
}

// ---- sorting ----

// Quicksort over [left, right] with compare(i, j) on item indexes. The pivot is the middle item; its index
// follows it when a swap moves it. The smaller part recurses and the larger one loops, so the depth stays
// logarithmic; the bounds on the scans keep a compare that contradicts itself inside the range.
template <class Compare>
void TWideStringList::quickSort(int left, int right, Compare compare) {
  while (left < right) {
    int i = left, j = right, pivot = left + (right - left) / 2;
    do {
      while (i < right && compare(i, pivot) < 0) ++i;
      while (j > left && compare(j, pivot) > 0) --j;
      if (i <= j) {
        if (i != j) std::swap(items_[std::size_t(i)], items_[std::size_t(j)]);
        // When a swap moves the pivot item, its index follows it, so later compares keep using the
        // same pivot value.
        if (pivot == i) {
          pivot = j;
        } else if (pivot == j) {
          pivot = i;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    // Recursing into the smaller part and looping on the larger keeps the stack depth logarithmic.
    if (j - left < right - i) {
      if (left < j) quickSort(left, j, compare);
      left = i;
    } else {
      if (i < right) quickSort(i, right, compare);
      right = j;
    }
  }
}

void TWideStringList::Sort() {
  // A sorted list returns at once, and fewer than two items need no sorting.
  if (sorted_ || GetCount() < 2) return;
  Changing();
  if (SortByObject) {
    quickSort(0, GetCount() - 1, [this](int i, int j) {
      return compareObjects(items_[std::size_t(i)].Object, items_[std::size_t(j)].Object);
    });
  } else {
    quickSort(0, GetCount() - 1, [this](int i, int j) {
      return CompareStrings(items_[std::size_t(i)].Text, items_[std::size_t(j)].Text);
    });
  }
  Changed();
}

void TWideStringList::CustomSort(const TCompare& compare) {
  if (sorted_ || GetCount() < 2) return;
  Changing();
  // The compare receives the list itself and two item indexes.
  quickSort(0, GetCount() - 1, [&](int i, int j) { return compare(*this, i, j); });
  Changed();
}

void TWideStringList::setSorted(bool sorted) {
  if (sorted == sorted_) return;
  // Sort runs while sorted_ is still false, because it returns at once on a sorted list.
  if (sorted) Sort();
  sorted_ = sorted;
}

// ---- name=value ----

std::u16string TWideStringList::Names(int i) const {
  const std::u16string& text = Get(i);
  const std::size_t eq = text.find(u'=');
  // A text with no '=' has an empty name.
  return eq == text.npos ? std::u16string() : text.substr(0, eq);
}

std::u16string TWideStringList::ValueFromIndex(int i) const {
  if (i < 0) return {};
  const std::u16string& text = Get(i);
  // Starts just past the name and its '=': for "a=b" the name is "a", so from is 2 and the value
  // is "b".
  const std::size_t from = Names(i).size() + 1;
  return from < text.size() ? text.substr(from) : std::u16string();
}

void TWideStringList::setValueFromIndex(int i, std::u16string_view value) {
  // An empty value deletes the item instead of storing "name=".
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  // A negative index appends a new empty item, whose name is empty, so the result is "=value".
  if (i < 0) i = Add(u"");
  Put(i, Names(i) + u"=" + std::u16string(value));
}

// ---- comma and delimited text ----

std::u16string TWideStringList::delimitedText(char16_t delimiter, char16_t quote) const {
  // A single empty item is written as two quotes, which keeps it apart from an empty list whose
  // text is empty.
  if (items_.size() == 1 && items_[0].Text.empty()) return {quote, quote};
  std::u16string out;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) out.push_back(delimiter);
    const std::u16string& text = items_[i].Text;
    out += needsQuotes(text, delimiter, quote) ? WideQuotedStr(text, quote) : text;
  }
  return out;
}

std::u16string TWideStringList::CommaText() const {
  return delimitedText(u',', u'"');
}

std::u16string TWideStringList::getDelimitedText() const {
  return delimitedText(delimiter_, quoteChar_);
}

void TWideStringList::setCommaText(std::u16string_view text) {
  const std::u16string copy(text);  // text may be one of this list's own items
  text = copy;
  BeginUpdate();
  Clear();
  std::size_t pos = 0;
  skipBlanks(text, pos);
  while (!atEnd(text, pos)) {
    // A quoted item may hold blanks and commas; an unquoted one ends at a blank or a comma.
    if (text[pos] == u'"') {
      Add(readQuoted(text, pos, u'"'));
    } else {
      const std::size_t start = pos;
      while (!atEnd(text, pos) && text[pos] > 0x20 && text[pos] != u',') ++pos;
      Add(text.substr(start, pos - start));
    }
    skipBlanks(text, pos);
    // At most one comma is used up per item, so "a,,b" reads as "a", "" and "b".
    if (!atEnd(text, pos) && text[pos] == u',') {
      ++pos;
      skipBlanks(text, pos);
    }
  }
  EndUpdate();
}

// ---- text ----

std::u16string TWideStringList::GetTextStr() const {
  std::size_t size = 0;
  // Each line is counted with its two-unit CRLF, which is also written after the last line.
  for (const TWideStringItem& item : items_) size += item.Text.size() + 2;
  std::u16string out;
  out.reserve(size);
  for (const TWideStringItem& item : items_) {
    out += item.Text;
    out += u"\r\n";
  }
  return out;
}

void TWideStringList::SetTextStr(std::u16string_view text) {
  const std::u16string copy(text);  // text may be one of this list's own items
  text = copy;
  BeginUpdate();
  Clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    while (pos < text.size() && !isLineBreak(text[pos])) ++pos;
    Add(text.substr(start, pos - start));
    // Any line-break unit ends a line and CR LF counts as one break, so "a\r\n" gives one item
    // while "a\n\n" gives "a" and "".
    if (pos < text.size() && text[pos++] == kCR && pos < text.size() && text[pos] == kLF) ++pos;
  }
  EndUpdate();
}

void TWideStringList::LoadFromFile(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = readWholeFile(path);
  // The decoded text replaces the whole content through SetTextStr.
  SetTextStr(decodeTextFile(bytes));
}

void TWideStringList::LoadFromStream(std::istream& in) {
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  SetTextStr(decodeTextFile(bytes));
}

void TWideStringList::SaveToFile(const std::filesystem::path& path) const {
  writeFileAtomic(path, encodeTextFile(GetTextStr()), TLinkPolicy::ReplaceLinks);
}

void TWideStringList::SaveToStream(std::ostream& out) const {
  const std::vector<std::uint8_t> bytes = encodeTextFile(GetTextStr());
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A failed write throws instead of returning.
  if (!out) throw EEngineError("Stream write error");
}

void TWideStringList::SaveToFileAnsi(const std::filesystem::path& path) const {
  std::u16string lines;
  // The text is rebuilt line by line with CRLF endings from forEachCrLfLine before utf16ToCp950
  // converts it.
  forEachCrLfLine(GetTextStr(), [&](std::u16string_view line) {
    lines += line;
    lines += u"\r\n";
  });
  writeFileAtomic(path, utf16ToCp950(lines), TLinkPolicy::ReplaceLinks);
}

bool TWideStringList::Equals(const TWideStringList& other) const {
  if (GetCount() != other.GetCount()) return false;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Only texts are compared, exactly and case-sensitively; objects are ignored.
    if (items_[i].Text != other.items_[i].Text) return false;
  }
  return true;
}

// ---- lists of lists ----

TWideStringList* TWideStringLists::getStringList(int i) const {
  const std::intptr_t object = GetObject(i);
  // Object 0 means the item has no list.
  if (object == 0) return nullptr;
  const auto found = owned_.find(reinterpret_cast<const TWideStringList*>(object));
  // An object value that is not a list owned here throws instead of being cast.
  if (found == owned_.end()) throw EEngineError("Invalid class typecast");
  return found->second.get();
}

void TWideStringLists::setStringList(int i, std::unique_ptr<TWideStringList> list) {
  if (!validIndex(i)) return Error(kListIndexError, i);
  TWideStringList* const raw = list.get();
  // Ownership moves into owned_, keyed by the raw pointer that the item stores as its object; a
  // null list stores 0.
  if (raw) owned_.emplace(raw, std::move(list));
  PutObject(i, reinterpret_cast<std::intptr_t>(raw));
}

// ---- frequencies ----

void sortbyfrequency(TWideStringList& list) {
  // A Sorted list does not sort again; it only stops being Sorted.
  if (list.Sorted()) {
    list.setSorted(false);
    return;
  }
  // Each text is prefixed with FFFFFFFF minus its count in eight hexadecimal digits, so that one text sort
  // orders by count descending and then by text.
  list.BeginUpdate();
  for (int i = 0; i < list.GetCount(); ++i) {
    char prefix[9];
    // Count 3 gives fffffffc and count 1 gives fffffffe, so higher counts sort first.
    std::snprintf(prefix, sizeof prefix, "%08x", unsigned(0xFFFFFFFFu - std::uint32_t(list.GetObject(i))));
    list.Put(i, std::u16string(prefix, prefix + 8) + list.Get(i));
  }
  // SortByObject is turned off so Sort orders by the prefixed text, and restored afterwards.
  const bool sortByObject = std::exchange(list.SortByObject, false);
  list.Sort();
  // Strips the eight-digit prefix again, leaving each text in its new place.
  for (int i = 0; i < list.GetCount(); ++i) list.Put(i, std::u16string_view(list.Get(i)).substr(8));
  list.SortByObject = sortByObject;
  list.EndUpdate();
}

void countfrequencies(TWideStringList& list) {
  if (list.GetCount() == 0) return;
  // Sorting brings equal texts next to each other so that runs can be counted.
  list.Sort();
  TWideStringList counts;
  for (int i = 0; i < list.GetCount(); ++i) {
    const std::u16string& text = list.Get(i);
    // Adjacent texts are compared exactly, so each run of equal texts becomes one entry whose
    // object starts at 1.
    if (i == 0 || text != list.Get(i - 1)) {
      counts.AddObject(text, 1);
    } else {
      const int last = counts.GetCount() - 1;
      counts.PutObject(last, counts.GetObject(last) + 1);
    }
  }
  sortbyfrequency(counts);
  list.BeginUpdate();
  list.Clear();
  // The list is replaced by its distinct texts with their counts as objects, in the order
  // sortbyfrequency gave.
  for (int i = 0; i < counts.GetCount(); ++i) list.AddObject(counts.Get(i), counts.GetObject(i));
  list.EndUpdate();
}

}  // namespace sorvane
