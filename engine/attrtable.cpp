/*
 * Answers the attribute-table lookups. Value matching compares UTF-16 units read from the item
 * bytes. Key lookups go through a lazily built index of (key, item) pairs sorted by key, which is
 * kept for the life of the table. Text lookups either pass to the block table or scan the items in
 * order.
 */
#include "engine/attrtable.h"

#include <algorithm>

namespace sorvane {

bool TAttrTable::valueequals(std::int32_t i, std::u16string_view text) const {
  const Bytes bytes = item(i);
  if (bytes.data() == nullptr) return false;
  // An odd trailing byte is ignored. For bytes "a\0b\0\0\0" and text "ab", the units are 3; units
  // 0 and 1 match, and unit 2 is 0, so the result is true.
  const std::size_t units = bytes.size() / 2;
  if (units < text.size()) return false;
  for (std::size_t k = 0; k < text.size(); ++k)
    if (loadU16(bytes, 2 * k) != text[k] || text[k] == 0) return false;
  return units == text.size() || loadU16(bytes, 2 * text.size()) == 0;
}

const std::vector<std::pair<std::uint32_t, std::int32_t>>& TAttrTable::keyIndex() const {
  // A table without keys leaves the index empty, so indexofkey gives -1 and lastkeywithin gives
  // nothing.
  if (!keyIndex_) {
    std::vector<std::pair<std::uint32_t, std::int32_t>> index;
    if (keyed()) {
      index.reserve(std::size_t(count()));
      for (std::int32_t i = 0; i < count(); ++i) index.emplace_back(key(i), i);
      std::sort(index.begin(), index.end());
    }
    keyIndex_ = std::move(index);
  }
  return *keyIndex_;
}

std::int32_t TAttrTable::indexofkey(std::uint32_t key) const {
  const auto& index = keyIndex();
  const auto it =
      std::lower_bound(index.begin(), index.end(), std::pair<std::uint32_t, std::int32_t>(key, 0));
  return it != index.end() && it->first == key ? it->second : -1;
}

std::optional<std::uint32_t> TAttrTable::lastkeywithin(std::uint32_t low, std::uint32_t high) const {
  if (low > high) return std::nullopt;
  const auto& index = keyIndex();
  // This finds the first key above high. Stepping back gives the largest key not above high. With
  // keys 3, 7 and 9, low 4 and high 8, it stops at 9, steps back to 7, and returns 7.
  auto it = std::upper_bound(index.begin(), index.end(), high,
                             [](std::uint32_t k, const auto& entry) { return k < entry.first; });
  if (it == index.begin()) return std::nullopt;
  --it;
  if (it->first < low) return std::nullopt;
  return it->first;
}

std::int32_t TAttrTable::indexof(std::u16string_view text) const {
  if (valueordered()) return blocks_.indexof(text);
  // This linear scan returns the lowest matching index.
  for (std::int32_t i = 0; i < count(); ++i)
    if (valueequals(i, text)) return i;
  return -1;
}

}  // namespace sorvane
