/*
 * Implements the glyph composer window and the text rules behind it. Edits run through plain
 * functions on a TGlyphEdit copy of the expression box, insertOperator and splitComponent, and
 * setEdit writes the result back; the box's textChanged signal then keeps expression_ in step.
 * Drawing fetches the outline of expression_ from the glyph library and fills its first step_ + 1
 * contours at four offsets into bitmap_, which the paint box shows by reference. A timer advances
 * step_ one contour per tick, or drawWhole draws every contour at once when animation is off. A
 * split reads a composite's parts from its raw glyph data, sixteen characters per part.
 */
#include "render/frmglyph.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "engine/platform.h"
#include "render/charkey.h"
#include "render/glyphpath.h"
#include "render/glyphsource.h"
#include "render/gparser.h"
#include "ui/controls.h"

namespace sorvane {
namespace {

// This is both the top of the size slider and its starting value; tbSize ranges from 1 to 256 and
// the bitmap is 258 wide, so a glyph at 256 drawn one pixel across or down still ends inside it.
constexpr int kInitialSize = 256;
// A raw composite names each part in a group of this many characters, its key in the first 8 as hexadecimal.
constexpr std::size_t kPartGroup = 16;
constexpr std::size_t kCodePointDigits = 6;

// 2 for a surrogate pair at i, else 1. REQUIRES: i < text.size().
std::size_t unitsAt(std::u16string_view text, std::size_t i) {
  return isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]) ? 2 : 1;
}

// 2 for a surrogate pair that ends at `end`, else 1. REQUIRES: end > 0.
std::size_t unitsBefore(std::u16string_view text, std::size_t end) {
  return end >= 2 && isLowSurrogate(text[end - 1]) && isHighSurrogate(text[end - 2]) ? 2 : 1;
}

// The units of the first `count` characters of text, a surrogate pair being one character.
std::size_t unitsOfCharacters(std::u16string_view text, std::size_t count) {
  std::size_t end = 0;
  for (; count > 0 && end < text.size(); --count) end += unitsAt(text, end);
  return end;
}

std::u16string codePointText(char32_t cp) {
  // The code point goes through charKey before conversion, and a non-zero second unit means a
  // surrogate pair.
  const std::array<char16_t, 2> units = CodeToUtf16(std::uint32_t(charKey(cp)));
  return std::u16string(units.data(), units[1] != 0 ? 2 : 1);
}

bool isCharacter(char32_t cp) {
  // Zero, the surrogate range and values past 0x10FFFF are rejected, so an unparsable group, which
  // gives 0, adds nothing.
  return cp > 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// The code point of a part's group: the key's first 6 hexadecimal digits; 0 when they are not hexadecimal.
char32_t partCodePoint(std::string_view group) {
  char32_t cp = 0;
  for (char c : group.substr(0, kCodePointDigits)) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) return 0;
    // Six digits need at most 24 bits, so the shift cannot overflow char32_t: the digits 004E00
    // build up to 0x4E00.
    cp = cp << 4 | char32_t(digit);
  }
  return cp;
}

// The characters of a composite's parts, from its raw component text.
std::u16string partsText(std::string_view raw) {
  std::u16string parts;
  // The loop goes on only while a whole group of 16 remains, so the unsigned difference never
  // wraps and a shorter tail is ignored: 40 characters give groups at 0 and 16, and the last 8 are
  // dropped.
  for (std::size_t at = 0; kPartGroup <= raw.size() - at; at += kPartGroup) {
    const char32_t cp = partCodePoint(raw.substr(at, kPartGroup));
    if (isCharacter(cp)) parts += codePointText(cp);
  }
  return parts;
}

// Shows the composer's bitmap.
class TPaintBox final : public QWidget {
 public:
  // The box keeps a reference to the image, so the image must outlive the box; changes to it
  // appear only after update().
  TPaintBox(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {
    setObjectName(QStringLiteral("pbGlyph"));
    setFixedSize(image.size());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
  }

 private:
  const QImage& image_;
};

QSlider* trackBar(QWidget* parent, const char* name, int min, int max, int position) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setRange(min, max);
  bar->setValue(position);
  return bar;
}

}  // namespace

std::u16string FirstExpression(std::u16string_view text) {
  if (text.empty()) return {};
  // A text that does not open with an operator is a single character, with a surrogate pair at the
  // start taken whole.
  if (!isDescriptionOperator(text[0])) return std::u16string(text.substr(0, unitsAt(text, 0)));
  // An operator wants two operands: -1 for it, +1 for each character; a whole sequence stands at +1.
  int open = 0;
  std::size_t end = 0;
  // For ⿱⿰ABC the count runs -1, -2, -1, 0, 1 and stops after C with end 5; if it never reaches 1,
  // the loop runs off the end and the whole text is returned.
  while (end < text.size()) {
    open += isDescriptionOperator(text[end]) ? -1 : 1;
    end += unitsAt(text, end);
    if (open == 1) break;
  }
  return std::u16string(text.substr(0, end));
}

TGlyphEdit insertOperator(TGlyphEdit edit, char16_t op) {
  // A caret past the end is clamped to the end.
  const std::size_t caret = std::min(edit.caret, edit.text.size());
  const std::u16string_view after = std::u16string_view(edit.text).substr(caret);
  // The cut comes before the insertion, so the kept count is in characters after the caret: text
  // AB with caret 1 and operator ⿰ becomes A⿰B with the caret at 2.
  edit.text.resize(caret + unitsOfCharacters(after, kKeptAfterOperator));
  edit.text.insert(caret, 1, op);
  edit.caret = caret + 1;
  return edit;
}

TGlyphEdit splitComponent(TGlyphEdit edit, const TGlyphSource& source) {
  const std::size_t caret = std::min(edit.caret, edit.text.size());
  // No character stands before a caret at 0.
  if (caret == 0) return edit;
  const std::size_t n = unitsBefore(edit.text, caret);
  const char32_t cp =
      n == 2 ? joinSurrogates(edit.text[caret - 2], edit.text[caret - 1]) : edit.text[caret - 1];
  const std::int32_t code = charKey(cp);
  // A composite whose raw data names no valid part is removed just like a basic one.
  const std::u16string parts =
      source.isbasic(0, code) ? std::u16string() : partsText(source.GetRawGlyphData(0, code));
  edit.text.replace(caret - n, n, parts);
  // The caret goes before the last character of the whole text, not beside the replaced one: ⿰X
  // with the caret at 2, where X is made of A and B, becomes ⿰AB with the caret at 2.
  edit.caret = edit.text.empty() ? 0 : edit.text.size() - unitsBefore(edit.text, edit.text.size());
  return edit;
}

bool drawGlyphStep(QPainter& painter, const TGlyphOutline& outline, double size, int step, QPointF offset) {
  // A negative step still draws the first contour; an empty outline draws nothing and reports
  // nothing left.
  const std::size_t drawn = std::min(outline.size(), std::size_t(std::max(step, 0)) + 1);
  // Only a copy of the leading contours is filled, so each step draws the whole prefix again.
  const TGlyphOutline part(outline.begin(), outline.begin() + std::ptrdiff_t(drawn));
  fillGlyphOutline(painter, part, size, offset);
  return drawn < outline.size();
}

TfrmGlyph::TfrmGlyph(const TCcgDll& glyphs, QWidget* owner)
    : QWidget(owner, Qt::Window),
      glyphs_(glyphs),
      bitmap_(kPaintBoxSize, kPaintBoxSize, QImage::Format_RGB32) {
  setObjectName(QString::fromLatin1(kFormName));
  // Closing frees the window, including the close that showglyph makes when the library is
  // missing.
  setAttribute(Qt::WA_DeleteOnClose);
  bitmap_.fill(Qt::black);
  createControls();
  // This runs after the controls exist: with animate checked by default it starts the timer, so
  // the first frame comes at its first timeout.
  animationChanged();
}

void TfrmGlyph::createControls() {
  auto* row = new QHBoxLayout;
  for (const auto& [name, op] :
       {std::pair{"btnLeftRight", u'⿰'}, {"btnAboveBelow", u'⿱'}, {"btnSurround", u'⿴'}}) {
    QPushButton* b = NamedButton(this, name, QString(QChar(op)));
    // op = op copies the structured binding, which a lambda cannot capture by name before C++20.
    connect(b, &QPushButton::clicked, this, [this, op = op] { insertOperatorAtCaret(op); });
    row->addWidget(b);
  }
  QPushButton* split = NamedButton(this, "btnSplit", QStringLiteral("<->"));
  connect(split, &QPushButton::clicked, this, &TfrmGlyph::splitAtCaret);
  row->addWidget(split);

  edtExpression = new QLineEdit(this);
  edtExpression->setObjectName(QStringLiteral("edtExpression"));
  connect(edtExpression, &QLineEdit::textChanged, this,
          [this](const QString& text) { expression_ = text.toStdU16String(); });

  tbSpeed = trackBar(this, "tbSpeed", 0, kMaxSpeed, kDefaultSpeed);
  tbSize = trackBar(this, "tbSize", 1, kInitialSize, kInitialSize);
  auto* sizeLabel = new QLabel(QStringLiteral("Size"), this);
  sizeLabel->setObjectName(QStringLiteral("lblSize"));
  chkAnimate = new QCheckBox(QStringLiteral("animate"), this);
  chkAnimate->setObjectName(QStringLiteral("chkAnimate"));
  chkAnimate->setChecked(true);
  // The paint box is made after bitmap_, shows it by reference and takes its fixed size.
  pbGlyph = new TPaintBox(bitmap_, this);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // A higher speed shortens the interval: 150 gives 300 - 150 = 150 ms, the top speed 290 gives 10
  // ms, and 0 gives 300 ms.
  Timer1->setInterval(kSlowestInterval - kDefaultSpeed);
  connect(Timer1, &QTimer::timeout, this, &TfrmGlyph::tick);
  connect(tbSpeed, &QSlider::valueChanged, this,
          [this](int speed) { Timer1->setInterval(kSlowestInterval - speed); });
  // While animating, a size change only restarts the timer; the new size shows from the next tick.
  connect(tbSize, &QSlider::valueChanged, this, &TfrmGlyph::animationChanged);
  connect(chkAnimate, &QCheckBox::toggled, this, &TfrmGlyph::animationChanged);

  auto* controls = new QHBoxLayout;
  controls->addWidget(tbSpeed);
  controls->addWidget(sizeLabel);
  controls->addWidget(tbSize);
  controls->addWidget(chkAnimate);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(edtExpression);
  layout->addWidget(pbGlyph, 0, Qt::AlignHCenter);
  layout->addLayout(controls);
}

void TfrmGlyph::showglyph(std::u16string_view text) {
  if (!glyphs_.loaded()) {
    // With WA_DeleteOnClose set, closing here frees the window, and nothing is shown.
    close();
    return;
  }
  // Only the first expression of the text goes into the box; its textChanged signal then sets
  // expression_.
  edtExpression->setText(QString::fromStdU16String(FirstExpression(text)));
  if (isHidden()) show();
}

void TfrmGlyph::clearBitmap() {
  bitmap_.fill(Qt::black);
}

// The outline at four offsets a pixel apart: a pixel bolder across and down. True iff contours are left
// undrawn.
bool TfrmGlyph::drawStepWide(const TGlyphOutline& outline) {
  QPainter painter(&bitmap_);
  painter.setPen(QPen(Qt::white, 1));
  const double size = tbSize->value();
  bool more = false;
  // All four passes use the same outline and step, so the last pass's answer holds for all of
  // them.
  for (QPointF offset : {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(1, 1)})
    more = drawGlyphStep(painter, outline, size, step_, offset);
  return more;
}

void TfrmGlyph::tick() {
  clearBitmap();
  // The outline is fetched anew each frame, so edits to expression_ show at the next tick.
  const bool more = drawStepWide(glyphs_.GetGlyphOutline(expression_));
  // With three contours the frames draw 1, 2 and then 3 contours, after which step_ returns to 0
  // and the cycle repeats.
  step_ = more ? step_ + 1 : 0;
  pbGlyph->update();
}

void TfrmGlyph::animationChanged() {
  if (chkAnimate->isChecked()) {
    Timer1->start();
    return;
  }
  Timer1->stop();
  drawWhole();
}

void TfrmGlyph::drawWhole() {
  const TGlyphOutline outline = glyphs_.GetGlyphOutline(expression_);
  // Drawn at once: the last step of the animation.
  step_ = outline.empty() ? 0 : int(outline.size()) - 1;
  clearBitmap();
  drawStepWide(outline);
  pbGlyph->update();
}

void TfrmGlyph::setEdit(const TGlyphEdit& edit) {
  edtExpression->setText(QString::fromStdU16String(edit.text));
  // The cursor is set after the text because setText moves it to the end; setText also refreshes
  // expression_ through textChanged.
  edtExpression->setCursorPosition(int(edit.caret));
}

void TfrmGlyph::insertOperatorAtCaret(char16_t op) {
  // cursorPosition counts QString units, which are UTF-16 like the caret of TGlyphEdit.
  setEdit(insertOperator(
      {edtExpression->text().toStdU16String(), std::size_t(edtExpression->cursorPosition())}, op));
}

void TfrmGlyph::splitAtCaret() {
  setEdit(splitComponent(
      {edtExpression->text().toStdU16String(), std::size_t(edtExpression->cursorPosition())}, glyphs_));
}

}  // namespace sorvane
