/*
 * Reads the mapped component table. The constructor clamps the entry count to what the file can
 * hold, works out the data base, and builds a key-sorted index that entryof searches. records()
 * turns an entry's two end offsets into a bounds-checked range of whole 8-byte records.
 * hascomponents, ReadRecords, componentstr, Contains and addcontainers all read through records(),
 * so no byte outside the mapping is touched. Lookups by key go through entryof, while scans over
 * the whole table walk entries 1..count_.
 */
#include "render/componenttable.h"

#include <algorithm>
#include <memory>

#include "engine/platform.h"
#include "engine/widestrings.h"
#include "render/charkey.h"

namespace sorvane {
namespace {

constexpr std::int32_t kVariantMask = 0xFF;

// The entries that fit in a file of `size` bytes, however many the header claims.
std::int32_t entriesThatFit(Bytes file) {
  // A file shorter than the header has no count field to read, so it yields no entries.
  if (file.size() < TComponentTable::kHeaderSize) return 0;
  const auto claimed = std::int32_t(loadU32(file, TComponentTable::kCountOffset));
  if (claimed <= 0) return 0;
  // Example: a 300-byte file that claims 10 entries has room for (300 - 264) / 8 = 4, so only 4
  // entries are used.
  const std::size_t room = (file.size() - TComponentTable::kHeaderSize) / TComponentTable::kEntrySize;
  return std::int32_t(std::min<std::size_t>(std::size_t(claimed), room));
}

bool isCjkUnified(char32_t cp) {
  return cp >= 0x4E00 && cp <= 0x9FFF;
}

// The character of a key as UTF-16: one unit, or a surrogate pair above U+FFFF.
std::u16string keyText(std::int32_t key) {
  const std::array<char16_t, 2> units = CodeToUtf16(std::uint32_t(key));
  return std::u16string(units.data(), units[1] != 0 ? 2 : 1);
}

// The first character of a text, a surrogate pair joined.
char32_t firstCharacter(std::u16string_view text) {
  if (text.size() > 1 && isHighSurrogate(text[0]) && isLowSurrogate(text[1]))
    return joinSurrogates(text[0], text[1]);
  return text[0];
}

}  // namespace

std::int32_t recordKey(Bytes record) {
  return std::int32_t(std::uint32_t(record[0]) << 24 | std::uint32_t(record[1]) << 16 |
                      std::uint32_t(record[2]) << 8 | std::uint32_t(record[3]));
}

TComponentTable::TComponentTable(const std::filesystem::path& file)
    : mapping_(file), file_(mapping_.bytes()), count_(entriesThatFit(file_)) {
  // Example: with 10 entries the entry table ends at 344, so the data base is 336. count_ is
  // already clamped at this point, which keeps the entry table inside the file.
  base_ = kHeaderSize + std::size_t(count_) * kEntrySize - kBaseBeforeEntries;
  keyIndex_.reserve(std::size_t(count_));
  for (std::int32_t i = 1; i <= count_; ++i) keyIndex_.emplace_back(key(i), i);
  // A stable sort keeps table order among equal keys, so the lower_bound in entryof lands on the
  // first entry that holds a key.
  std::stable_sort(keyIndex_.begin(), keyIndex_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::int32_t TComponentTable::key(std::int32_t i) const {
  if (i < 1 || i > count_) return 0;
  return std::int32_t(loadU32(file_, kHeaderSize + std::size_t(i - 1) * kEntrySize));
}

std::uint32_t TComponentTable::endOffset(std::int32_t i) const {
  if (i < 1 || i > count_) return 0;
  return loadU32(file_, kHeaderSize + std::size_t(i - 1) * kEntrySize + 4);
}

std::int32_t TComponentTable::entryof(std::int32_t key) const {
  const auto at = std::lower_bound(keyIndex_.begin(), keyIndex_.end(), key,
                                   [](const auto& item, std::int32_t k) { return item.first < k; });
  return at != keyIndex_.end() && at->first == key ? at->second : 0;
}

Bytes TComponentTable::records(std::int32_t i) const {
  if (i < 1 || i > count_) return {};
  // For entry 1, endOffset(0) returns 0, so its range starts right at the data base.
  const std::size_t from = endOffset(i - 1);
  const std::size_t to = endOffset(i);
  if (to < from || !inBounds(file_, base_, from) || !inBounds(file_, base_ + from, to - from)) return {};
  // A trailing partial record is dropped. Example: offsets 0 to 20 give 16 bytes, two records, so
  // callers can always read 8 bytes per step.
  const std::size_t whole = (to - from) / kRecordSize * kRecordSize;
  return file_.subspan(base_ + from, whole);
}

bool TComponentTable::hascomponents(std::int32_t i) const {
  const Bytes range = records(i);
  // records() returns only whole records, so a non-empty range holds at least 8 bytes and range[1]
  // exists.
  return !range.empty() && range[1] != 0;
}

std::vector<std::int32_t> TComponentTable::ReadRecords(std::int32_t key, std::size_t max) const {
  if (key == 0) return {};
  const std::int32_t i = entryof(key);
  if (i == 0 || !hascomponents(i)) return {};
  const Bytes range = records(i);
  std::vector<std::int32_t> keys;
  // A record of key 0 is still copied here; only componentstr stops at it.
  for (std::size_t off = 0; off < range.size() && keys.size() < max; off += kRecordSize)
    keys.push_back(recordKey(range.subspan(off, kRecordSize)));
  return keys;
}

void TComponentTable::componentstr(std::int32_t key, std::u16string& text) const {
  const std::vector<std::int32_t> keys = ReadRecords(key, kMaxComponents);
  // Returning before the clear leaves text as it was when the character has no components.
  if (keys.empty()) return;
  text.clear();
  for (std::int32_t component : keys) {
    if (component == 0) break;
    text += keyText(component);
  }
}

bool TComponentTable::Contains(std::int32_t key, std::int32_t i, bool anyVariant) const {
  const Bytes range = records(i);
  for (std::size_t off = 0; off < range.size(); off += kRecordSize) {
    std::int32_t component = recordKey(range.subspan(off, kRecordSize));
    // A record of key 0 ends the list, so no record after it is compared.
    if (component == 0) return false;
    // Only the record's variant byte is cleared; the key passed in is compared exactly as given.
    if (anyVariant) component &= ~kVariantMask;
    if (component == key) return true;
  }
  return false;
}

void TComponentTable::addcontainers(TWideStringLists& list) const {
  for (int s = 0; s < list.GetCount(); ++s) {
    const std::u16string text = list.Get(s);
    if (text.empty()) continue;
    // firstCharacter needs a non-empty text, which the check above ensures.
    const char32_t first = firstCharacter(text);
    const std::u16string firstText = text.substr(0, first > 0xFFFF ? 2 : 1);
    const std::int32_t component = charKey(first);
    // The list is created only at the first container found, so a string with no containers gets
    // no object. The list starts with the character itself.
    std::unique_ptr<TWideStringList> containers;
    for (std::int32_t i = 1; i <= count_; ++i) {
      // A key of 0 names no character: the filler that the table's first range may start with.
      if (key(i) == 0 || !Contains(component, i, true)) continue;
      if (!containers) {
        containers = std::make_unique<TWideStringList>();
        containers->Add(firstText);
      }
      if (isCjkUnified(keyCodePoint(key(i)))) containers->Add(keyText(key(i)));
    }
    if (containers) list.setStringList(s, std::move(containers));
  }
}

}  // namespace sorvane
