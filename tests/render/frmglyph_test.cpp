#include "render/frmglyph.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <map>
#include <vector>

#include "engine/textcodec.h"
#include "render/charkey.h"
#include "render/glyphsource.h"

namespace sorvane {
namespace {

// Components by key: a raw text, and whether it is basic.
class FakeSource final : public TGlyphSource {
 public:
  std::map<std::int32_t, std::pair<std::string, bool>> components;

  std::string GetRawGlyphData(std::int32_t, std::int32_t code) const override {
    const auto at = components.find(code);
    return at == components.end() ? std::string() : at->second.first;
  }
  bool isbasic(std::int32_t, std::int32_t code) const override {
    const auto at = components.find(code);
    return at != components.end() && at->second.second;
  }
};

TEST(GlyphComposerRules, TheFirstExpressionOfAText) {
  const struct {
    std::u16string text;
    std::u16string expected;
  } cases[] = {
      {u"", u""},
      {u"木林", u"木"},
      {u"\xD840\xDC00x", u"\xD840\xDC00"},  // a surrogate pair is one character
      {u"⿰木林其他", u"⿰木林"},
      {u"⿱⿰木木林x", u"⿱⿰木木林"},
      {u"⿰木\xD840\xDC00x", u"⿰木\xD840\xDC00"},  // and one operand, never split
      {u"⿰木", u"⿰木"},                           // incomplete: all of it
      {u"⿻⿺木口x", u"⿻⿺木口x"},
      // The operators of Unicode 15.1 after ⿻, each counted as taking two operands.
      {u"⿼木口x", u"⿼木口"},
      {u"⿿木口x", u"⿿木口"},
      {u"㇯木口x", u"㇯木口"},
      {u"ㇰ木", u"ㇰ"},  // no operator
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.text));
    EXPECT_EQ(FirstExpression(c.text), c.expected);
  }
}

TEST(GlyphComposerRules, OperatorsGoInAtTheCaret) {
  EXPECT_EQ(insertOperator({u"木林", 1}, u'⿰'), (TGlyphEdit{u"木⿰林", 2}));
  EXPECT_EQ(insertOperator({u"", 0}, u'⿴'), (TGlyphEdit{u"⿴", 1}));
  EXPECT_EQ(insertOperator({u"木", 9}, u'⿱'), (TGlyphEdit{u"木⿱", 2}));
}

TEST(GlyphComposerRules, AnOperatorKeepsAtMost256CharactersAfterTheCaret) {
  const std::u16string rare = u"\U00020000";  // one character, two units
  const auto repeated = [](const std::u16string& unit, std::size_t count) {
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) text += unit;
    return text;
  };
  struct Case {
    const char* name;
    std::u16string after;  // the text after the caret
    std::u16string kept;   // what follows the operator
  };
  const std::vector<Case> cases = {
      {"fewer", repeated(u"口", 255), repeated(u"口", 255)},
      {"exactly", repeated(u"口", 256), repeated(u"口", 256)},
      {"one more", repeated(u"口", 256) + u"林", repeated(u"口", 256)},
      {"many more", repeated(u"口", 1000), repeated(u"口", 256)},
      // Counted in characters: 256 of them in 512 units, and a pair at the cut is kept or dropped whole.
      {"pairs", repeated(rare, 300), repeated(rare, 256)},
      {"a pair at the cut", repeated(u"口", 255) + rare + rare, repeated(u"口", 255) + rare},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(insertOperator({u"木" + c.after, 1}, u'⿰'), (TGlyphEdit{u"木⿰" + c.kept, 2}));
  }
}

TEST(GlyphComposerRules, SplitReplacesACompositeByItsParts) {
  FakeSource source;
  source.components[charKey(U'林')] = {"00672800000000000067280000000000", false};
  source.components[charKey(U'木')] = {"$000010200000F0E0", true};
  // Parts from plane 2, a group that is no number and a short last group.
  source.components[charKey(U'\U00020000')] = {"0200010000000000zz67280000000000053E3", false};
  source.components[charKey(U'杏')] = {"006728000000000000053E30", false};
  const struct {
    const char* name;
    TGlyphEdit edit;
    TGlyphEdit expected;
  } cases[] = {
      {"composite at the end", {u"⿰口林", 3}, {u"⿰口木木", 3}},
      {"composite inside", {u"林口", 1}, {u"木木口", 2}},
      {"basic: only removed", {u"木口", 1}, {u"口", 0}},
      {"unknown to the library: only removed", {u"羊", 1}, {u"", 0}},
      {"caret at the start", {u"林", 0}, {u"林", 0}},
      {"surrogate pair taken whole, plane-2 part", {u"⿰口\xD840\xDC00", 4}, {u"⿰口\xD840\xDC01", 2}},
      {"caret past the end", {u"林", 5}, {u"木木", 1}},
      {"short last group left out", {u"杏", 1}, {u"木", 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(splitComponent(c.edit, source), c.expected);
  }
}

QImage black() {
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image;
}

bool lit(const QImage& image, int x, int y) {
  return image.pixel(x, y) != qRgb(0, 0, 0);
}

// A horizontal band of the em square from y1 to y2, as a closed contour.
TGlyphContour band(int y1, int y2) {
  return {{0, y1}, {200, y1}, {200, y2}, {0, y2}, {0, y1}};
}

TEST(GlyphComposerRules, AStepDrawsTheContoursUpToIt) {
  // Three bands around y = 32, 96 and 160 of the em square: 8, 24 and 40 at a quarter size.
  const TGlyphOutline outline = {band(24, 40), band(88, 104), band(152, 168)};
  const struct {
    int step;
    bool more;
    bool strokes[3];
  } cases[] = {
      {-1, true, {true, false, false}}, {0, true, {true, false, false}}, {1, true, {true, true, false}},
      {2, false, {true, true, true}},   {7, false, {true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    QImage image = black();
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::white);
    EXPECT_EQ(drawGlyphStep(painter, outline, 64, c.step, QPointF(2, 1)), c.more);
    painter.end();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(lit(image, 20, 9 + 16 * k), c.strokes[k]) << "stroke " << k;
    EXPECT_FALSE(lit(image, 1, 9));  // the offset moves the bands
  }
  QImage image = black();
  QPainter painter(&image);
  EXPECT_FALSE(drawGlyphStep(painter, {}, 64, 0, QPointF()));
}

// The composer over the stand-in library, whose composed glyph is one box per component: ⿰木𠀀 gives
// (2, 33)-(113, 222) and (118, 2)-(250, 252).
class GlyphComposer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(glyphs_.open(SORVANE_STANDIN_DIR)); }
  // Closed windows free themselves once their deletion is delivered.
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  template <class T>
  T& part(TfrmGlyph& window, const char* name) {
    return *window.findChild<T*>(QString::fromLatin1(name));
  }

  TCcgDll glyphs_;
};

TEST_F(GlyphComposer, ClosesWithoutTheLibrary) {
  TCcgDll none;
  QPointer<TfrmGlyph> window = new TfrmGlyph(none);
  window->showglyph(u"木");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

TEST_F(GlyphComposer, ShowsTheFirstExpressionAndAnimatesItContourByContour) {
  QPointer<TfrmGlyph> window = new TfrmGlyph(glyphs_);
  window->showglyph(u"⿰木\xD840\xDC00 and more");
  ASSERT_FALSE(window.isNull());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->expression(), u"⿰木\xD840\xDC00");
  EXPECT_EQ(part<QLineEdit>(*window, "edtExpression").text().toStdU16String(), u"⿰木\xD840\xDC00");
  QTimer& timer = part<QTimer>(*window, "Timer1");
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(timer.interval(), 150);

  window->tick();
  EXPECT_EQ(window->step(), 1);
  EXPECT_TRUE(lit(window->bitmap(), 57, 127));    // in the first box
  EXPECT_TRUE(lit(window->bitmap(), 113, 127));   // which is drawn a pixel bolder
  EXPECT_FALSE(lit(window->bitmap(), 184, 127));  // the second one is still to come
  window->tick();
  EXPECT_EQ(window->step(), 0);  // whole: the animation starts again
  EXPECT_TRUE(lit(window->bitmap(), 184, 127));
  window->tick();
  EXPECT_FALSE(lit(window->bitmap(), 184, 127));

  part<QSlider>(*window, "tbSpeed").setValue(290);
  EXPECT_EQ(timer.interval(), 10);
  window->close();
}

TEST_F(GlyphComposer, WithoutAnimationTheWholeGlyphIsDrawnAtOnce) {
  auto* window = new TfrmGlyph(glyphs_);
  window->showglyph(u"⿰木\xD840\xDC00");
  part<QCheckBox>(*window, "chkAnimate").setChecked(false);
  EXPECT_FALSE(part<QTimer>(*window, "Timer1").isActive());
  EXPECT_EQ(window->step(), 1);
  EXPECT_TRUE(lit(window->bitmap(), 57, 127));
  EXPECT_TRUE(lit(window->bitmap(), 184, 127));
  // Half the size: the second box spans (59, 1) to (125, 126).
  part<QSlider>(*window, "tbSize").setValue(128);
  EXPECT_FALSE(lit(window->bitmap(), 184, 127));
  EXPECT_TRUE(lit(window->bitmap(), 92, 63));
  part<QCheckBox>(*window, "chkAnimate").setChecked(true);
  EXPECT_TRUE(part<QTimer>(*window, "Timer1").isActive());
  window->close();
}

TEST_F(GlyphComposer, TheButtonsEditTheExpression) {
  auto* window = new TfrmGlyph(glyphs_);
  window->showglyph(u"木口");
  QLineEdit& edit = part<QLineEdit>(*window, "edtExpression");
  EXPECT_EQ(edit.text(), QStringLiteral("木"));
  edit.setText(QStringLiteral("木口"));  // typing changes the expression
  EXPECT_EQ(window->expression(), u"木口");
  edit.setCursorPosition(1);
  part<QPushButton>(*window, "btnAboveBelow").click();
  EXPECT_EQ(edit.text(), QStringLiteral("木⿱口"));
  EXPECT_EQ(edit.cursorPosition(), 2);
  part<QPushButton>(*window, "btnLeftRight").click();
  part<QPushButton>(*window, "btnSurround").click();
  EXPECT_EQ(window->expression(), u"木⿱⿰⿴口");
  edit.setCursorPosition(1);
  part<QPushButton>(*window, "btnSplit").click();  // 木 is basic for the stand-in: only removed
  EXPECT_EQ(edit.text(), QStringLiteral("⿱⿰⿴口"));
  EXPECT_EQ(edit.cursorPosition(), 3);
  window->close();
}

}  // namespace
}  // namespace sorvane
