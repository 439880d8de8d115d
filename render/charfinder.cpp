#include "render/charfinder.h"

#include <algorithm>

#include "engine/widetext.h"
#include "render/charkey.h"
#include "render/componenttable.h"

namespace sorvane {
namespace {

constexpr std::int32_t kVariantMask = 0xFF;
// "*" is followed by at most this many characters of the basic count.
constexpr std::size_t kCountDigits = 3;

struct TInputComponent {
  std::int32_t key = 0;
  std::size_t next = 0;  // where the next component begins
};

// The component at `at`: a character (a surrogate pair joined) and an optional variant digit 1..9.
// REQUIRES: at < input.size().
TInputComponent readComponent(std::u16string_view input, std::size_t at) {
  char32_t cp = input[at++];
  if (isHighSurrogate(char16_t(cp)) && at < input.size() && isLowSurrogate(input[at]))
    cp = joinSurrogates(char16_t(cp), input[at++]);
  std::uint8_t variant = 0;
  if (at < input.size() && input[at] >= u'1' && input[at] <= u'9') variant = std::uint8_t(input[at++] - u'0');
  return {charKey(cp, variant), at};
}

// The whole input read as a hexadecimal key; 0 when it is no number or below 1.
std::int32_t hexKey(std::u16string_view input) {
  std::int32_t value = 0;
  if (!TryStrToInt(u"$" + std::u16string(input), value)) return 0;
  return value >= 1 ? value : 0;
}

std::int32_t plainKey(std::int32_t key) {
  return key & ~kVariantMask;
}

}  // namespace

std::int32_t basiccount(std::span<const std::uint8_t> records) {
  std::int32_t zeros = 0;
  for (std::size_t off = 1; off < records.size(); off += 4)
    if (records[off] == 0) ++zeros;
  return zeros;
}

const std::vector<std::pair<std::int32_t, std::int32_t>>& TCharFinder::basicindex() {
  if (basicIndexBuilt_) return basicIndex_;
  basicIndexBuilt_ = true;
  for (std::int32_t i = 1; i <= table_.count(); ++i) {
    const char32_t cp = keyCodePoint(table_.key(i));
    if (cp < kFirstBasic || cp > kLastBasic || table_.hascomponents(i)) continue;
    basicIndex_.emplace_back(table_.key(i), basiccount(table_.records(i)));
  }
  // One count per key: the entry first in the table.
  std::stable_sort(basicIndex_.begin(), basicIndex_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  basicIndex_.erase(std::unique(basicIndex_.begin(), basicIndex_.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    basicIndex_.end());
  return basicIndex_;
}

std::vector<std::int32_t> TCharFinder::search(std::u16string_view input, bool anyVariant,
                                              std::u16string& ids) {
  if (input.empty()) return {};
  if (input.front() == u'*') return searchBasic(input.substr(1, kCountDigits));
  return searchComponents(input.substr(0, kMaxInputUnits), anyVariant, ids);
}

std::vector<std::int32_t> TCharFinder::searchBasic(std::u16string_view count) {
  std::int32_t n = 0;
  if (!TryStrToInt(count, n)) n = 0;
  std::vector<std::int32_t> keys;
  for (const auto& [key, basic] : basicindex()) {
    if (n > 0 && basic != n) continue;
    // The index ascends by key, so the variants of a character follow one another.
    if (keys.empty() || keys.back() != plainKey(key)) keys.push_back(plainKey(key));
  }
  return keys;
}

std::vector<std::int32_t> TCharFinder::searchComponents(std::u16string_view input, bool anyVariant,
                                                        std::u16string& ids) const {
  TInputComponent component{hexKey(input), input.size()};
  if (component.key == 0) component = readComponent(input, 0);
  table_.componentstr(component.key, ids);

  std::vector<std::int32_t> entries;
  for (std::int32_t i = 1; i <= table_.count(); ++i)
    if (table_.key(i) != 0 && table_.Contains(component.key, i, anyVariant)) entries.push_back(i);
  std::int32_t last = component.key;
  while (component.next < input.size() && !entries.empty()) {
    component = readComponent(input, component.next);
    std::erase_if(entries, [&](std::int32_t i) { return !table_.Contains(component.key, i, anyVariant); });
    last = component.key;
  }
  if (entries.empty()) return {};

  // The last component itself leads the list, when the table has it.
  if (const std::int32_t own = table_.entryof(last); own != 0) entries.insert(entries.begin(), own);
  std::vector<std::int32_t> keys;
  keys.reserve(entries.size());
  for (std::int32_t i : entries) keys.push_back(plainKey(table_.key(i)));
  return keys;
}

}  // namespace sorvane
