#include "render/glyphpath.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace sorvane {
namespace {

// A black picture painted with the pen the glyph tools use: white, one pixel, no smoothing.
QImage blank() {
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image;
}

void withPainter(QImage& image, const std::function<void(QPainter&)>& draw) {
  QPainter painter(&image);
  painter.setPen(QPen(Qt::white, 1));
  painter.setBrush(Qt::red);  // the fill takes the pen's colour, whatever brush the caller left on
  draw(painter);
}

bool lit(const QImage& image, int x, int y) {
  return image.pixel(x, y) == QColor(Qt::white).rgb();
}

TEST(GlyphPath, OutlinesAreFilledByTheNonZeroRule) {
  // Drawn at a quarter size from (10, 20): em (x, y) is pixel (10 + x / 4, 20 + y / 4).
  // Two squares turning the same way overlap in (96..160)²: overlapping strokes stay ink there, where the
  // even-odd rule would leave a hole. A third square inside the first turns the other way: a counter.
  const TGlyphOutline outline = {
      {{16, 16}, {160, 16}, {160, 160}, {16, 160}, {16, 16}},
      {{96, 96}, {240, 96}, {240, 240}, {96, 240}, {96, 96}},
      {{32, 32}, {32, 64}, {64, 64}, {64, 32}, {32, 32}},
  };
  QImage image = blank();
  withPainter(image, [&](QPainter& p) { fillGlyphOutline(p, outline, 64, QPointF(10, 20)); });
  const struct {
    const char* name;
    int emX, emY;
    bool ink;
  } cases[] = {
      {"first square", 120, 40, true},        {"second square", 200, 200, true},
      {"where they overlap", 128, 128, true}, {"counter", 48, 48, false},
      {"outside both", 200, 40, false},       {"outside the em square", 300, 300, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lit(image, 10 + c.emX / 4, 20 + c.emY / 4), c.ink);
  }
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
  // The stand-in's 丁 is (32, 32), (224, 32), (224, 224), closed by the fill: the triangle above its
  // diagonal, (18, 28), (66, 28), (66, 76) at a quarter size from (10, 20).
  withPainter(image, [&](QPainter& p) { DrawGlyphOutline(p, glyphs, u"丁", 64, 10, 20); });
  EXPECT_TRUE(lit(image, 55, 40));   // inside
  EXPECT_FALSE(lit(image, 30, 60));  // below the diagonal
}

}  // namespace
}  // namespace sorvane
