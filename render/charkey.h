#pragma once
// Character keys, as the glyph library and the component table know characters: the code point shifted left
// by 8, the low byte a variant number (0 for the plain form). And the UTF-16 surrogate tests that turning
// text into keys needs.

#include <cstdint>

namespace sorvane {

constexpr std::int32_t charKey(char32_t cp, std::uint8_t variant = 0) {
  return std::int32_t(std::uint32_t(cp) << 8 | variant);
}

constexpr char32_t keyCodePoint(std::int32_t key) {
  return char32_t(std::uint32_t(key) >> 8);
}

constexpr bool isHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool isLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// REQUIRES: isHighSurrogate(high) && isLowSurrogate(low).
constexpr char32_t joinSurrogates(char16_t high, char16_t low) {
  return 0x10000 + ((char32_t(high) & 0x3FF) << 10) + (char32_t(low) & 0x3FF);
}

}  // namespace sorvane
