#pragma once
// Little-endian reads from byte spans, and the stores that write what they read. Every byte that comes from a
// book file goes through a span, and a read outside it yields a failure the caller can see, never a read
// outside the span.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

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

// The stores that the loads read back, one instruction each where the processor is little-endian (the list
// writer stores a word per item). REQUIRES: room for the bytes at `to`.
inline void storeU16(std::uint8_t* to, std::uint16_t v) {
  to[0] = std::uint8_t(v);
  to[1] = std::uint8_t(v >> 8);
}
inline void storeU32(std::uint8_t* to, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(to, &v, sizeof v);
  else
    for (int i = 0; i < 4; ++i) to[i] = std::uint8_t(v >> (8 * i));
}
inline void storeU64(std::uint8_t* to, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(to, &v, sizeof v);
  } else {
    storeU32(to, std::uint32_t(v));
    storeU32(to + 4, std::uint32_t(v >> 32));
  }
}
inline void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  storeU32(out.data() + at, v);
}

// True iff [off, off + n) lies inside b; written so that it cannot overflow.
inline bool inBounds(Bytes b, std::size_t off, std::size_t n) {
  return off <= b.size() && n <= b.size() - off;
}

}  // namespace sorvane
