#pragma once
// Drawing glyph outlines with Qt. The glyph library's contours are the borders of a character's strokes, and
// strokes of one character overlap (a contour may cross another, or lie inside one that turns the same way),
// so an outline is filled by the non-zero rule, as a font's own renderer fills it: everything that some
// contour winds around is ink, its edges smoothed.

#include <QPainterPath>
#include <QPointF>
#include <string_view>

#include "render/ccgdll.h"

class QPainter;

namespace sorvane {

// The outline's contours as subpaths, filled by the non-zero rule: point (x, y) goes to origin + (x, y) *
// size / 256.
QPainterPath glyphOutlinePath(const TGlyphOutline& outline, double size, QPointF origin);

// Fills the outline in the colour of the painter's pen, the em square's top-left corner at origin. The
// painter's brush is left as it was.
void fillGlyphOutline(QPainter& painter, const TGlyphOutline& outline, double size, QPointF origin);

// Fills the outline of `text` (a character or an ideographic description sequence) in the colour of the
// painter's pen, the em square's top-left corner at (x0, y0). Draws nothing when the glyph library has no
// outline.
void DrawGlyphOutline(QPainter& painter, const TCcgDll& glyphs, std::u16string_view text, double size,
                      double x0, double y0);

}  // namespace sorvane
