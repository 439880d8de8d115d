#include "engine/crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace sorvane {
namespace {

constexpr std::array<std::uint32_t, 256> makeTable(std::uint32_t polynomial) {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? polynomial ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr auto kTable = makeTable(0xEDB88320u);
constexpr auto kCastagnoli = makeTable(0x82F63B78u);

// The register of a CRC-32C, without the inversions at the ends.
std::uint32_t castagnoliBytes(std::span<const std::uint8_t> bytes, std::uint32_t reg) {
  for (std::uint8_t b : bytes) reg = kCastagnoli[(b ^ reg) & 0xFF] ^ (reg >> 8);
  return reg;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) std::uint32_t castagnoliInstruction(std::span<const std::uint8_t> bytes,
                                                                      std::uint32_t reg) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint64_t wide = reg;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    wide = _mm_crc32_u64(wide, word);
  }
  reg = std::uint32_t(wide);
  for (; n > 0; ++p, --n) reg = _mm_crc32_u8(reg, *p);
  return reg;
}

bool hasInstruction() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2") != 0;
  }();
  return has;
}
#endif

}  // namespace

void updatecrc32(std::span<const std::uint8_t> buffer, std::uint32_t& crc) {
  for (std::uint8_t b : buffer) crc = kTable[(b ^ crc) & 0xFF] ^ (crc >> 8);
}

std::uint32_t crc32c(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
#if defined(__x86_64__)
  if (hasInstruction()) return ~castagnoliInstruction(bytes, ~crc);
#endif
  return ~castagnoliBytes(bytes, ~crc);
}

std::uint32_t crc32cbytewise(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  return ~castagnoliBytes(bytes, ~crc);
}

}  // namespace sorvane
