#include "render/glyphpath.h"

#include <QPainter>

namespace sorvane {

QPainterPath glyphOutlinePath(const TGlyphOutline& outline, double size, QPointF origin) {
  const double scale = size / TCcgDll::kEmSize;
  auto map = [&](const TGlyphPoint& p) { return origin + QPointF(p.x * scale, p.y * scale); };
  QPainterPath path;
  for (const TGlyphContour& contour : outline) {
    if (contour.empty()) continue;
    path.moveTo(map(contour.front()));
    for (std::size_t k = 1; k < contour.size(); ++k) path.lineTo(map(contour[k]));
  }
  return path;
}

void DrawGlyphOutline(QPainter& painter, const TCcgDll& glyphs, std::u16string_view text, double size,
                      double x0, double y0) {
  const TGlyphOutline outline = glyphs.GetGlyphOutline(text);
  if (outline.empty()) return;
  // Strokes only: a brush would fill the polylines as if they were closed.
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(glyphOutlinePath(outline, size, QPointF(x0, y0)));
  painter.restore();
}

}  // namespace sorvane
