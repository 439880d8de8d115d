#include "render/glyphpath.h"

#include <QPainter>

namespace sorvane {

QPainterPath glyphOutlinePath(const TGlyphOutline& outline, double size, QPointF origin) {
  const double scale = size / TCcgDll::kEmSize;
  auto map = [&](const TGlyphPoint& p) { return origin + QPointF(p.x * scale, p.y * scale); };
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (const TGlyphContour& contour : outline) {
    if (contour.empty()) continue;
    path.moveTo(map(contour.front()));
    for (std::size_t k = 1; k < contour.size(); ++k) path.lineTo(map(contour[k]));
  }
  return path;
}

void fillGlyphOutline(QPainter& painter, const TGlyphOutline& outline, double size, QPointF origin) {
  if (outline.empty()) return;
  // Smoothed: a hairline of a Mincho face (a horizontal stroke of 木 is a fiftieth of the em) would fall
  // between the pixels' middles and vanish from a small cell.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(glyphOutlinePath(outline, size, origin), painter.pen().color());
  painter.restore();
}

void DrawGlyphOutline(QPainter& painter, const TCcgDll& glyphs, std::u16string_view text, double size,
                      double x0, double y0) {
  fillGlyphOutline(painter, glyphs.GetGlyphOutline(text), size, QPointF(x0, y0));
}

}  // namespace sorvane
