#pragma once
// Outlines as the glyph library builds them: contours of integer points in an em square, y downwards.

#include <cstdint>
#include <vector>

namespace sorvane::ccg {

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};

using Contour = std::vector<Point>;
using Outline = std::vector<Contour>;

}  // namespace sorvane::ccg
