#pragma once
// What the tests know about the stand-in glyph library: its defective characters and its test hooks.

#include <cstdint>

// Outline data with a negative count after the first contour.
constexpr char32_t kNegativeCount = 0xE000;
// Outline data whose first count is far beyond the point limit.
constexpr char32_t kHugeCount = 0xE001;
// Outline data with more contours than the contour limit.
constexpr char32_t kTooManyContours = 0xE002;
// Outline data whose third contour would pass the point limit.
constexpr char32_t kTooManyPoints = 0xE003;
// Raw data that fills the whole buffer with no terminating zero.
constexpr char32_t kUnterminatedRaw = 0xE010;

constexpr std::int32_t kStandinDataLen = 64;

extern "C" {
// The five arguments of the last getglyph call.
__attribute__((visibility("default"))) void standin_lastglyphcall(std::int32_t* args);
// The record bytes the last getdynamicglyph call read, up to and including the terminator; returns their
// count.
__attribute__((visibility("default"))) std::int32_t standin_lastrecords(std::uint8_t* out,
                                                                        std::int32_t capacity);
}
