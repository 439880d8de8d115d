#pragma once
// What the glyph library hands out, built from outlines: the int32 outline data, the raw text of a basic
// component, and the outline of a composition record list.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ccg/outline.h"

namespace sorvane::ccg {

// One composition record: which character goes into which box of the 256 cell.
struct Record {
  std::int32_t code = 0;  // code point shifted left by 8
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Reads the records at `p` up to the terminating zero code, at most CCG_MAX_RECORDS of them; reads no byte
// after the terminator.
std::vector<Record> readRecords(const std::uint8_t* p);

// The outline as counts and points ended by a count of 0.
std::vector<std::int32_t> encodeOutline(const Outline& outline);

// "$" and one group of 8 characters per point: the contour number in 4 hexadecimal digits, then x and y in 2
// digits each. The outline must lie in the 256 em square.
std::string encodeRawData(const Outline& outline);

// The size of the buffer that encodeRawData's text and its terminating zero need at most.
constexpr std::int32_t maxRawDataLen(std::int32_t maxPoints) {
  return 1 + 8 * maxPoints + 1;
}

// Each record's character (its outline in the 256 em square from `outlineOf`) scaled so that the bounds of
// its points fill the record's box, then the whole mapped to an em square of `size`. A character without an
// outline is left out.
Outline composeRecords(std::span<const Record> records, const std::function<Outline(char32_t)>& outlineOf,
                       std::int32_t size);

}  // namespace sorvane::ccg
