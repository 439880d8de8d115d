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

// REQUIRES: off + 8 <= b.size().
inline std::uint64_t loadU64(Bytes b, std::size_t off) {
  return std::uint64_t(loadU32(b, off)) | std::uint64_t(loadU32(b, off + 4)) << 32;
}

// The stores that the loads read back. REQUIRES: room for the bytes at `to`.
inline void storeU32(std::uint8_t* to, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) to[i] = std::uint8_t(v >> (8 * i));
}
inline void storeU64(std::uint8_t* to, std::uint64_t v) {
  storeU32(to, std::uint32_t(v));
  storeU32(to + 4, std::uint32_t(v >> 32));
}

// True iff [off, off + n) lies inside b; written so that it cannot overflow.
inline bool inBounds(Bytes b, std::size_t off, std::size_t n) {
  return off <= b.size() && n <= b.size() - off;
}

}  // namespace sorvane
