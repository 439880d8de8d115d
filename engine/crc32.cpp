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

// Three parts of a long run are summed side by side, each from a zero register, so that the processor's
// three-cycle instruction is kept busy; the parts are then joined by putting the register of the first
// through as many zero bytes as the next has (a fixed linear map of the register, by table).
using TGf2Matrix = std::array<std::uint32_t, 32>;  // column n: the image of bit n

constexpr std::uint32_t gf2Times(const TGf2Matrix& m, std::uint32_t v) {
  std::uint32_t sum = 0;
  for (int n = 0; v != 0; ++n, v >>= 1)
    if (v & 1) sum ^= m[std::size_t(n)];
  return sum;
}

constexpr TGf2Matrix gf2Square(const TGf2Matrix& m) {
  TGf2Matrix square{};
  for (std::size_t n = 0; n < 32; ++n) square[n] = gf2Times(m, m[n]);
  return square;
}

using TZeroTables = std::array<std::array<std::uint32_t, 256>, 4>;

// The tables that put a register through `bytes` zero bytes (a power of two), a byte of the register each.
constexpr TZeroTables zeroTables(std::size_t bytes) {
  TGf2Matrix op{};
  op[0] = 0x82F63B78u;  // one zero bit
  for (std::size_t n = 1; n < 32; ++n) op[n] = 1u << (n - 1);
  for (std::size_t bits = 1; bits < 8 * bytes; bits *= 2) op = gf2Square(op);
  TZeroTables tables{};
  for (std::uint32_t b = 0; b < 256; ++b)
    for (std::size_t k = 0; k < 4; ++k) tables[k][b] = gf2Times(op, b << (8 * k));
  return tables;
}

constexpr std::size_t kLongPart = 8192, kShortPart = 256;
constexpr TZeroTables kLongZeros = zeroTables(kLongPart);
constexpr TZeroTables kShortZeros = zeroTables(kShortPart);

std::uint32_t throughZeros(const TZeroTables& zeros, std::uint32_t reg) {
  return zeros[0][reg & 0xFF] ^ zeros[1][(reg >> 8) & 0xFF] ^ zeros[2][(reg >> 16) & 0xFF] ^
         zeros[3][reg >> 24];
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) std::uint64_t word(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Sums runs of three parts of `part` bytes while they last.
__attribute__((target("sse4.2"))) std::uint32_t castagnoliParts(const std::uint8_t*& p, std::size_t& n,
                                                                std::uint32_t reg, std::size_t part,
                                                                const TZeroTables& zeros) {
  for (; n >= 3 * part; p += 3 * part, n -= 3 * part) {
    std::uint64_t c0 = reg, c1 = 0, c2 = 0;
    for (std::size_t i = 0; i < part; i += 8) {
      c0 = _mm_crc32_u64(c0, word(p + i));
      c1 = _mm_crc32_u64(c1, word(p + part + i));
      c2 = _mm_crc32_u64(c2, word(p + 2 * part + i));
    }
    reg = throughZeros(zeros, std::uint32_t(c0)) ^ std::uint32_t(c1);
    reg = throughZeros(zeros, reg) ^ std::uint32_t(c2);
  }
  return reg;
}

__attribute__((target("sse4.2"))) std::uint32_t castagnoliInstruction(std::span<const std::uint8_t> bytes,
                                                                      std::uint32_t reg) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  reg = castagnoliParts(p, n, reg, kLongPart, kLongZeros);
  reg = castagnoliParts(p, n, reg, kShortPart, kShortZeros);
  std::uint64_t wide = reg;
  for (; n >= 8; p += 8, n -= 8) wide = _mm_crc32_u64(wide, word(p));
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
