#pragma once
// The glyph composer: a small tool window that draws one character or one ideographic description sequence
// through the glyph library, stroke by stroke as an animation or all at once, and edits the sequence with
// operator buttons and a split of a character into its components. Its opener creates it and calls showglyph;
// it is freed when closed.
//
// The rules of the expression and of the edits are plain functions below, so they are tested without the
// window.

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <cstddef>
#include <string>
#include <string_view>

#include "render/ccgdll.h"

class QCheckBox;
class QLineEdit;
class QPainter;
class QPushButton;
class QSlider;
class QTimer;

namespace sorvane {

class TGlyphSource;

// The first expression of a text: empty for an empty text; the first character (a surrogate pair whole) when
// the text does not begin with a description operator (isDescriptionOperator, render/gparser.h); otherwise
// the shortest beginning that holds a complete sequence (every operator takes two operands; a surrogate pair
// is one operand), or the whole text when it holds none.
std::u16string FirstExpression(std::u16string_view text);

// An expression being edited: its text and the caret, in UTF-16 units.
struct TGlyphEdit {
  std::u16string text;
  std::size_t caret = 0;
  bool operator==(const TGlyphEdit&) const = default;
};

// At most this many characters of the text after the caret stay when an operator goes in: an expression is a
// few characters, and a long text pasted behind it is cut rather than carried along.
inline constexpr std::size_t kKeptAfterOperator = 256;

// The operator inserted at the caret, followed by at most kKeptAfterOperator characters of what stood after
// the caret (a surrogate pair is one character); the rest is dropped. The caret moves past the operator.
TGlyphEdit insertOperator(TGlyphEdit edit, char16_t op);

// The character before the caret (a surrogate pair whole) is taken out; a composite component (not basic for
// the source) is replaced by the characters of its parts, a basic one only removed. The caret then stands
// before the last character of the text. Nothing changes with the caret at the start.
TGlyphEdit splitComponent(TGlyphEdit edit, const TGlyphSource& source);

// Fills contours 0..step of the outline (render/glyphpath.h), scaled from the em square to `size`, in the
// colour of the painter's pen, the em square's corner at offset. True iff contours are left after them.
bool drawGlyphStep(QPainter& painter, const TGlyphOutline& outline, double size, int step, QPointF offset);

class TfrmGlyph : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kFormName = "frmGlyph";
  static constexpr int kDefaultSpeed = 150;
  static constexpr int kMaxSpeed = 290;
  static constexpr int kSlowestInterval = 300;
  static constexpr int kPaintBoxSize = 258;

  // A window of its own above owner (may be null); it frees itself when closed. glyphs must outlive it.
  explicit TfrmGlyph(const TCcgDll& glyphs, QWidget* owner = nullptr);

  // Shows the first expression of text; without the glyph library the window closes instead (and is freed).
  void showglyph(std::u16string_view text);

  const std::u16string& expression() const { return expression_; }
  // Contours drawn in the animation, less one.
  int step() const { return step_; }
  // What the paint box shows.
  const QImage& bitmap() const { return bitmap_; }

  // One animation frame: the next contour joins the drawing, or the drawing starts again once whole.
  void tick();

 private:
  void createControls();
  void animationChanged();
  void drawWhole();
  void clearBitmap();
  bool drawStepWide(const TGlyphOutline& outline);
  void insertOperatorAtCaret(char16_t op);
  void splitAtCaret();
  void setEdit(const TGlyphEdit& edit);

  const TCcgDll& glyphs_;
  std::u16string expression_;
  int step_ = 0;
  QImage bitmap_;

  QLineEdit* edtExpression = nullptr;
  QSlider* tbSpeed = nullptr;
  QSlider* tbSize = nullptr;
  QCheckBox* chkAnimate = nullptr;
  QWidget* pbGlyph = nullptr;
  QTimer* Timer1 = nullptr;
};

}  // namespace sorvane
