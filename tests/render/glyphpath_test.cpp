#include "render/glyphpath.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace sorvane {
namespace {

// A black picture with the pen the glyph tools use: white, one pixel, no smoothing.
QImage blank() {
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image;
}

void withPainter(QImage& image, const std::function<void(QPainter&)>& draw) {
  QPainter painter(&image);
  painter.setPen(QPen(Qt::white, 1));
  painter.setBrush(Qt::white);  // a brush left on by the caller must not fill the polylines
  draw(painter);
}

bool lit(const QImage& image, int x, int y) {
  return image.pixel(x, y) != QColor(Qt::black).rgb();
}

// The L of (32, 32), (224, 32), (224, 224) at a quarter size from (10, 20): (18, 28), (66, 28), (66, 76).
void expectOpenL(const QImage& image) {
  EXPECT_TRUE(lit(image, 42, 28));   // on the top stroke
  EXPECT_TRUE(lit(image, 66, 52));   // on the right stroke
  EXPECT_FALSE(lit(image, 42, 52));  // on the diagonal that would close it
  EXPECT_FALSE(lit(image, 30, 60));  // inside: not filled
}

TEST(GlyphPath, ContoursAreOpenPolylinesScaledFromTheEmSquare) {
  QImage image = blank();
  const TGlyphOutline outline = {{{32, 32}, {224, 32}, {224, 224}}};
  withPainter(image, [&](QPainter& p) { p.drawPath(glyphOutlinePath(outline, 64, QPointF(10, 20))); });
  expectOpenL(image);
}

TEST(GlyphPath, DrawsThroughTheLibraryOrNotAtAll) {
  TCcgDll glyphs;
  const QImage empty = blank();
  QImage image = blank();
  withPainter(image, [&](QPainter& p) { DrawGlyphOutline(p, glyphs, u"丁", 64, 10, 20); });
  EXPECT_EQ(image, empty);  // no library: nothing drawn

  ASSERT_TRUE(glyphs.open(SORVANE_STANDIN_DIR));
  withPainter(image, [&](QPainter& p) { DrawGlyphOutline(p, glyphs, u"", 64, 10, 20); });
  EXPECT_EQ(image, empty);
  withPainter(image, [&](QPainter& p) { DrawGlyphOutline(p, glyphs, u"丁", 64, 10, 20); });
  expectOpenL(image);
}

}  // namespace
}  // namespace sorvane
