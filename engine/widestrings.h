#pragma once
// Lists of UTF-16 texts, each paired with one object slot. Every list of texts in the reader is one of these:
// tag names, search terms, settings lines, word counts. A list can keep itself sorted, read and write
// name=value items, comma text and text files, and tell an observer about each change.
//
// Misuse (an index outside the list, an insertion into a sorted list, a duplicate where duplicates are an
// error) goes to the list's error report, which raises nothing: the operation then goes on as far as it
// safely can, and never touches anything outside the items.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/duplicates.h"

namespace sorvane {

// Texts compared by code unit after simple case folding of each code point: texts equal after folding
// compare equal. Returns <0, 0 or >0.
int WideCompareText(std::u16string_view a, std::u16string_view b);
// Plain code-unit order. Returns <0, 0 or >0.
int WideCompareStr(std::u16string_view a, std::u16string_view b);

// quote + s + quote, with every quote inside s doubled.
std::u16string WideQuotedStr(std::u16string_view s, char16_t quote);

struct TWideStringItem {
  std::u16string Text;
  std::intptr_t Object = 0;  // a count, an offset or a pointer the list does not own
};

class TWideStringList {
 public:
  using TNotifyEvent = std::function<void(TWideStringList& sender)>;
  using TErrorReport = std::function<void(std::string_view message, int index)>;
  // Returns <0, 0 or >0 as item i orders before, with or after item j.
  using TCompare = std::function<int(TWideStringList& list, int i, int j)>;

  // An empty, unsorted list that ignores case and ignores duplicates. A copy holds the same items and
  // settings, callbacks included.
  TWideStringList() = default;
  TWideStringList(const TWideStringList&) = default;
  TWideStringList(TWideStringList&&) = default;
  TWideStringList& operator=(const TWideStringList&) = default;
  TWideStringList& operator=(TWideStringList&&) = default;
  virtual ~TWideStringList() = default;

  bool CaseSensitive = false;
  TDuplicates Duplicates = TDuplicates::dupIgnore;
  // When set, Sort orders by object (descending) and Add appends.
  bool SortByObject = false;
  TNotifyEvent OnChange;    // after a change, unless inside BeginUpdate/EndUpdate
  TNotifyEvent OnChanging;  // before a change, under the same rule
  TErrorReport OnError;

  int GetCount() const { return int(items_.size()); }
  int GetCapacity() const { return capacity_; }
  // Reallocates to n items. A capacity below the count is reported ("List capacity error") and ignored.
  void SetCapacity(int n);

  // The text of item i; empty outside the list. Valid until the list changes.
  const std::u16string& Get(int i) const;
  const std::u16string& getString(int i) const { return Get(i); }
  // Replaces the text of item i in place. A sorted list reports "Sorted list error" and is not re-sorted.
  void Put(int i, std::u16string_view s);
  void setString(int i, std::u16string_view s) { Put(i, s); }
  // 0 (after the report) outside the list.
  std::intptr_t GetObject(int i) const;
  void PutObject(int i, std::intptr_t object);

  // Appends, or on a sorted list inserts at the text's place; returns the item's index. A text the sorted
  // list already holds is, by Duplicates: not added (its index is returned), added beside it, or reported
  // as "Doublicate string" and then added beside it.
  int Add(std::u16string_view s);
  // Add, then the object of the returned index (also when that item was already there).
  int AddObject(std::u16string_view s, std::intptr_t object);
  // REQUIRES 0 <= i <= count. A sorted list reports "Sorted list error" and inserts at i all the same.
  void Insert(int i, std::u16string_view s);
  void insertObject(int i, std::u16string_view s, std::intptr_t object);
  // Removes item i; its object is left alone.
  void Delete(int i);
  // Removes every item and frees the item storage.
  void Clear();
  void Exchange(int i, int j);
  // Moves item from to index to. Both must be items of the list; otherwise it is reported and nothing moves.
  void Move(int from, int to);
  // The items (texts and objects) of source in place of these.
  void Assign(const TWideStringList& source);
  void AddStrings(const TWideStringList& source);

  // Binary search of a list in text order. Returns true iff s is there; index is then the equal item (the
  // first of them when Duplicates is accept), else the place where s would go.
  bool Find(std::u16string_view s, int& index) const;
  // The same for a list sorted by object (descending).
  bool FindObject(std::intptr_t value, int& index) const;
  // The first item equal to s (by CompareStrings), or -1.
  int IndexOf(std::u16string_view s) const;
  // The first item "name=..." whose name equals name (by CompareStrings), or -1.
  int IndexOfName(std::u16string_view name) const;
  // The first item "...=value" whose value equals value (by CompareStrings), or -1.
  int IndexOfValue(std::u16string_view value) const;
  int CompareStrings(std::u16string_view a, std::u16string_view b) const;

  bool Sorted() const { return sorted_; }
  // Turning sorting on sorts the list first.
  void setSorted(bool sorted);
  // Quicksort by text, or by object with SortByObject. Does nothing on a list that is already Sorted.
  void Sort();
  // Quicksort by compare; does nothing on a Sorted list.
  void CustomSort(const TCompare& compare);

  // The text before the first '='; empty when there is none.
  std::u16string Names(int i) const;
  // The text after the name and one character more: after the '=', or, for an item without one, from its
  // second character on. Empty for i < 0.
  std::u16string ValueFromIndex(int i) const;
  // A non-empty value makes item i "name=value" (i < 0 appends a new item first); an empty one deletes it.
  void setValueFromIndex(int i, std::u16string_view value);

  // Items joined by ',', those with a blank, a control character, a '"' or a ',' quoted by '"'.
  std::u16string CommaText() const;
  void setCommaText(std::u16string_view text);
  // Like CommaText with Delimiter and QuoteChar.
  std::u16string getDelimitedText() const;
  char16_t Delimiter() const { return delimiter_; }
  void setDelimiter(char16_t c) { delimiter_ = c; }
  char16_t QuoteChar() const { return quoteChar_; }
  void setQuoteChar(char16_t c) { quoteChar_ = c; }

  // Every item followed by CR LF.
  std::u16string GetTextStr() const;
  // The list becomes the lines of text. A line ends at LF, VT, FF, CR, U+2028 or U+2029 (CR LF counts as
  // one break); a break at the very end adds no empty line.
  void SetTextStr(std::u16string_view text);

  // Reads a text file (see decodeTextFile). Throws EEngineError when the file cannot be read.
  void LoadFromFile(const std::filesystem::path& path);
  // Reads the rest of the stream as a text file.
  void LoadFromStream(std::istream& in);
  // Writes the bytes FF FE and the text in UTF-16 little-endian; a file is replaced as a whole or not at all.
  // The path is one the person named (an export): a symbolic link there is replaced by the file, never
  // written through (TLinkPolicy::ReplaceLinks). Throws EEngineError when it cannot be written.
  void SaveToFile(const std::filesystem::path& path) const;
  void SaveToStream(std::ostream& out) const;
  // Writes every line in code page 950 followed by CR LF, without a byte-order mark, as SaveToFile writes.
  // Characters outside the code page become "?".
  void SaveToFileAnsi(const std::filesystem::path& path) const;

  // Brackets a bulk change: OnChanging fires at the outermost BeginUpdate, OnChange at its EndUpdate.
  void BeginUpdate();
  void EndUpdate();

  // True iff both hold the same texts in the same order (exact comparison; objects are not compared).
  bool Equals(const TWideStringList& other) const;

 protected:
  void Changing();
  void Changed();
  void Error(std::string_view message, int index) const;
  bool validIndex(int i) const { return i >= 0 && i < GetCount(); }

 private:
  void insertItem(int i, std::u16string s, std::intptr_t object);
  void grow();
  std::u16string delimitedText(char16_t delimiter, char16_t quote) const;
  template <class Compare>
  void quickSort(int left, int right, Compare compare);

  std::vector<TWideStringItem> items_;
  int capacity_ = 0;
  int updateCount_ = 0;
  bool sorted_ = false;
  char16_t delimiter_ = u',';
  char16_t quoteChar_ = u'"';
};

// A list whose objects are string lists that it owns. The sub-lists live as long as the outer list, also
// when their item is deleted or given another object.
class TWideStringLists : public TWideStringList {
 public:
  TWideStringLists() = default;
  TWideStringLists(const TWideStringLists&) = delete;
  TWideStringLists& operator=(const TWideStringLists&) = delete;

  // The sub-list that is object i; nullptr for a nil object or an index outside the list. Throws EEngineError
  // "Invalid class typecast" when object i is something else.
  TWideStringList* getStringList(int i) const;
  // Makes list object i; the outer list owns it from now on.
  void setStringList(int i, std::unique_ptr<TWideStringList> list);

 private:
  std::unordered_map<const TWideStringList*, std::unique_ptr<TWideStringList>> owned_;
};

// Turns the list into its distinct texts, each with its number of occurrences as object, most frequent first.
void countfrequencies(TWideStringList& list);
// Orders a list whose objects are counts: count descending, equal counts in text order. A Sorted list keeps
// its order and stops being Sorted.
void sortbyfrequency(TWideStringList& list);

}  // namespace sorvane
