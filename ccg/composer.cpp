/*
 * Builds what the glyph library hands out from outlines. readRecords parses 8-byte composition
 * records until a zero code; encodeOutline and encodeRawData serialise an outline as integers or
 * as hexadecimal text. composeRecords asks a callback for each record's part outline, stretches
 * the part's point bounds onto the record's box in the 256 cell, and scales the result to the
 * requested em size. Contours and points are capped by CCG_MAX_CONTOURS and CCG_MAX_POINTS.
 */
#include "ccg/composer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ccg/ccg.h"

namespace sorvane::ccg {

namespace {

// Read as signed, so a code with its top bit set is negative but still nonzero and does not end
// readRecords.
std::int32_t loadBigEndian32(const std::uint8_t* p) {
  return std::int32_t(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
                      p[3]);
}

struct Bounds {
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

Bounds boundsOf(const Outline& outline) {
  Bounds b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const Contour& contour : outline)
    for (const Point& p : contour) {
      b.x1 = std::min(b.x1, p.x);
      b.y1 = std::min(b.y1, p.y);
      b.x2 = std::max(b.x2, p.x);
      b.y2 = std::max(b.y2, p.y);
    }
  return b;
}

// Maps [from1, from2] onto [to, to + length]; a single line of points (a stroke without width) goes to the
// middle.
double mapInto(std::int32_t v, std::int32_t from1, std::int32_t from2, std::int32_t to, std::int32_t length) {
  // Also keeps the division below from dividing by zero: a horizontal stroke with y1 == y2 lands
  // at to + height / 2.
  if (from2 <= from1) return to + length / 2.0;
  // Example: v = 50 in [10, 90] onto to = 32, length 64 gives 32 + 40 * 64 / 80 = 64.
  return to + double(v - from1) * length / (from2 - from1);
}

}  // namespace

std::vector<Record> readRecords(const std::uint8_t* p) {
  std::vector<Record> records;
  if (p == nullptr) return records;
  for (; records.size() < CCG_MAX_RECORDS; p += 8) {
    const std::int32_t code = loadBigEndian32(p);
    if (code == 0) break;
    // Bytes 4..7 are unsigned bytes, so x, y, width and height each lie in 0..255.
    records.push_back({code, p[4], p[5], p[6], p[7]});
  }
  return records;
}

std::vector<std::int32_t> encodeOutline(const Outline& outline) {
  std::vector<std::int32_t> data;
  for (const Contour& contour : outline) {
    data.push_back(std::int32_t(contour.size()));
    for (const Point& p : contour) {
      data.push_back(p.x);
      data.push_back(p.y);
    }
  }
  data.push_back(0);
  return data;
}

std::string encodeRawData(const Outline& outline) {
  std::string text = "$";
  char group[9];
  for (std::size_t c = 0; c < outline.size(); ++c)
    for (const Point& p : outline[c]) {
      // The masks keep each field to its digit count, so the 9-byte group holds 8 characters and
      // the terminator; contour 1, point (16, 255) gives "000110FF".
      std::snprintf(group, sizeof group, "%04X%02X%02X", unsigned(c & 0xFFFF), unsigned(p.x & 0xFF),
                    unsigned(p.y & 0xFF));
      text += group;
    }
  return text;
}

Outline composeRecords(std::span<const Record> records, const std::function<Outline(char32_t)>& outlineOf,
                       std::int32_t size) {
  Outline composed;
  std::size_t points = 0;
  const double scale = size / 256.0;
  // Rounds, then clamps to the last cell: at size 64 (scale 0.25), a point mapped to 256 gives 64,
  // which becomes 63.
  auto toCell = [&](double v) { return std::clamp(std::int32_t(std::lround(v * scale)), 0, size - 1); };
  for (const Record& record : records) {
    // The unsigned shift drops the low byte and recovers the code point: 0x4E0000 gives U+4E00.
    const Outline part = outlineOf(char32_t(std::uint32_t(record.code) >> 8));
    if (part.empty()) continue;
    const Bounds b = boundsOf(part);
    for (const Contour& contour : part) {
      // The check comes before the contour is added, so the caps are never passed; every later
      // contour and record is dropped.
      if (composed.size() >= CCG_MAX_CONTOURS || contour.size() > CCG_MAX_POINTS - points) return composed;
      Contour& mapped = composed.emplace_back();
      for (const Point& p : contour)
        mapped.push_back({toCell(mapInto(p.x, b.x1, b.x2, record.x, record.width)),
                          toCell(mapInto(p.y, b.y1, b.y2, record.y, record.height))});
      points += contour.size();
    }
  }
  return composed;
}

}  // namespace sorvane::ccg
