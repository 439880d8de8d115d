#pragma once
// Drawing glyph outlines with Qt: each contour an open polyline, scaled from the 256 em square.

#include <QPainterPath>
#include <QPointF>
#include <string_view>

#include "render/ccgdll.h"

class QPainter;

namespace sorvane {

// The outline's contours as open subpaths: point (x, y) goes to origin + (x, y) * size / 256.
QPainterPath glyphOutlinePath(const TGlyphOutline& outline, double size, QPointF origin);

// Draws the outline of `text` (a character or an ideographic description sequence) with the painter's pen,
// the em square's top-left corner at (x0, y0). Draws nothing when the glyph library has no outline.
void DrawGlyphOutline(QPainter& painter, const TCcgDll& glyphs, std::u16string_view text, double size,
                      double x0, double y0);

}  // namespace sorvane
