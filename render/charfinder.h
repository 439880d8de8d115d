#pragma once
// The search of the character finder: from what the person typed to the characters to show, over the
// component table.
//
// Input:
//   "*n"       the basic components (characters without components) with n zero marks in their records;
//              all of them for n <= 0 or no number
//   "hex"      a whole input that reads as a hexadecimal number >= 1 is a character key itself
//   "木口2..."  components, each a character optionally followed by a variant digit 1..9; the result holds
//              the characters whose records include all of them, the entry of the last component first.
//              Only the first kMaxInputUnits units of the input are looked at.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane {

class TComponentTable;

class TCharFinder {
 public:
  static constexpr std::size_t kMaxInputUnits = 16;
  // Basic components are looked for among these code points.
  static constexpr char32_t kFirstBasic = 0x3400;
  static constexpr char32_t kLastBasic = 0xF6FF;

  // The table must outlive the finder.
  explicit TCharFinder(const TComponentTable& table) : table_(table) {}

  // The keys of the characters found, variant byte cleared. With anyVariant a plain component matches every
  // variant of it. ids takes the components of the first component read (TComponentTable::componentstr: left
  // as it was when it has none).
  std::vector<std::int32_t> search(std::u16string_view input, bool anyVariant, std::u16string& ids);

  // The basic count of every basic component, ascending by key; built on the first search that needs it.
  const std::vector<std::pair<std::int32_t, std::int32_t>>& basicindex();

 private:
  std::vector<std::int32_t> searchBasic(std::u16string_view count);
  std::vector<std::int32_t> searchComponents(std::u16string_view input, bool anyVariant,
                                             std::u16string& ids) const;

  const TComponentTable& table_;
  std::vector<std::pair<std::int32_t, std::int32_t>> basicIndex_;
  bool basicIndexBuilt_ = false;
};

// The number of zero bytes at offsets 1, 5, 9, ... of a record range: how a basic component's records count
// it.
std::int32_t basiccount(std::span<const std::uint8_t> records);

}  // namespace sorvane
