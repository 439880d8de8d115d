#include "engine/crc32.h"

#include <array>

namespace sorvane {
namespace {

constexpr std::array<std::uint32_t, 256> makeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr auto kTable = makeTable();

}  // namespace

void updatecrc32(std::span<const std::uint8_t> buffer, std::uint32_t& crc) {
  for (std::uint8_t b : buffer) crc = kTable[(b ^ crc) & 0xFF] ^ (crc >> 8);
}

}  // namespace sorvane
