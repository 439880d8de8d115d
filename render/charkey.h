#pragma once
// Character keys, as the glyph library and the component table know characters: the code point shifted left
// by 8, the low byte a variant number (0 for the plain form).

#include <cstdint>

#include "engine/widetext.h"

namespace sorvane {

constexpr std::int32_t charKey(char32_t cp, std::uint8_t variant = 0) {
  return std::int32_t(std::uint32_t(cp) << 8 | variant);
}

constexpr char32_t keyCodePoint(std::int32_t key) {
  return char32_t(std::uint32_t(key) >> 8);
}

}  // namespace sorvane
