#pragma once
// Little-endian reads from byte spans. Every byte that comes from a book file goes through a span, and a read
// outside it yields a failure the caller can see, never a read outside the span.

#include <cstdint>
#include <cstring>
#include <span>

namespace sorvane {

using Bytes = std::span<const std::uint8_t>;

// REQUIRES: off + 4 <= b.size().
inline std::uint32_t loadU32(Bytes b, std::size_t off) {
  return std::uint32_t(b[off]) | std::uint32_t(b[off + 1]) << 8 | std::uint32_t(b[off + 2]) << 16 |
         std::uint32_t(b[off + 3]) << 24;
}

inline std::uint16_t loadU16(Bytes b, std::size_t off) {
  return std::uint16_t(b[off] | b[off + 1] << 8);
}

// True iff [off, off + n) lies inside b; written so that it cannot overflow.
inline bool inBounds(Bytes b, std::size_t off, std::size_t n) {
  return off <= b.size() && n <= b.size() - off;
}

}  // namespace sorvane
