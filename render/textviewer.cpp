// The viewer's structure: its children, the formatter of the shown book, and the fonts of the tag styles.
#include "render/textviewer.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "engine/errors.h"
#include "engine/notes.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "engine/widestrings.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

// The scroll bar's page step, in lines. The bar's value counts lines from the locked range's first
// line, not from the book's start.
constexpr int kScrollLargeChange = 20;

// Compares tag names ignoring the case of ASCII letters only: 'a'..'z' become 'A'..'Z' by
// subtracting 32, and other characters must match exactly. Names of different lengths never match.
bool sametagname(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Keeps only the low 24 bits as 0xRRGGBB and makes the colour fully opaque, so any high byte is
// dropped: 0x20FF0000 gives opaque red.
QColor colourof(std::uint32_t rgb) {
  return QColor::fromRgb(QRgb(0xFF000000u | (rgb & 0xFFFFFFu)));
}

// The face of fallback fonts: a Gandhari font beside the program when there is one.
QString fallbackface() {
  // An empty program folder skips the file check and falls to Tahoma. The check runs again on each
  // call.
  const QString program = QCoreApplication::applicationDirPath();
  if (!program.isEmpty() && QFile::exists(QDir(program).filePath(QStringLiteral("gur.ttf"))))
    return QStringLiteral("Gandhari Unicode");
  return QStringLiteral("Tahoma");
}

}  // namespace

// Draws the last picture handed over, unscaled, at the top left; a null buffer draws nothing.
void TPaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!buffer.isNull()) painter.drawImage(0, 0, buffer);
}

TTextViewer::TTextViewer(TViewerHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  scrollbar_ = new QScrollBar(Qt::Vertical, this);
  scrollbar_->setPageStep(kScrollLargeChange);
  paintbox_ = new TPaintBox(this);
  paintbox_->setMouseTracking(true);
  // Both children share this widget, so raising the bar keeps it above the paint box.
  scrollbar_->raise();
  // A 1x1 placeholder page until the widget's size is followed.
  page_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
  QFont pagefont(QStringLiteral("Tahoma"));
  pagefont.setPointSize(12);
  setFont(pagefont);
  RegisterTags();
  connect(scrollbar_, &QScrollBar::valueChanged, this, [this](int position) {
    guarded([&] {
      if (formatter_) goline(position + formatter_->lockedfirst());
    });
  });
  // scrollposition may override where an action moves the slider; -1 keeps the slider's own move.
  connect(scrollbar_, &QScrollBar::actionTriggered, this, [this](int action) {
    guarded([&] {
      const std::int32_t position = scrollposition(action);
      if (position >= 0) scrollbar_->setSliderPosition(position);
    });
  });
  connect(paintbox_, &TPaintBox::mousepressed, this, [this](QMouseEvent* event) {
    // The point is read before guarded, and each pointer handler gets Qt's button state folded
    // into the shift bits.
    const QPoint at = event->position().toPoint();
    guarded([&] {
      PaintBoxMouseDown(event->button(), shiftstate(event->modifiers(), event->buttons()), at.x(), at.y());
    });
  });
  connect(paintbox_, &TPaintBox::mousemoved, this, [this](QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    guarded([&] { PaintBoxMouseMove(shiftstate(event->modifiers(), event->buttons()), at.x(), at.y()); });
  });
  connect(paintbox_, &TPaintBox::mousereleased, this, [this](QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    guarded([&] {
      PaintBoxMouseUp(event->button(), shiftstate(event->modifiers(), event->buttons()), at.x(), at.y());
    });
  });
  connect(paintbox_, &TPaintBox::doubleclicked, this,
          [this](QMouseEvent*) { guarded([&] { PaintBoxDblClick(); }); });
  connect(paintbox_, &TPaintBox::wheeled, this,
          [this](QWheelEvent* event) { guarded([&] { wheel(event->angleDelta().y() > 0); }); });
  // Over the page, where the line it annotates is shown.
  noteeditor_ = new QLineEdit(this);
  noteeditor_->setFont(pagefont);
  // One line of the page font plus 2 pixels high; the size and place here are only initial.
  noteeditor_->setGeometry(50, 100, 100, QFontMetrics(pagefont).height() + 2);
  noteeditor_->hide();
}

TTextViewer::~TTextViewer() = default;

// The pairing is one-way: `second` gets a master but no partner of its own.
void TTextViewer::setPartner(TTextViewer& second) {
  partner_ = &second;
  second.master_ = this;
}

// Stores the getters, not the lists, so each later call sees the lists the book window holds then.
void TTextViewer::setNoteLists(TNoteLists lists) {
  bookmarks_ = std::move(lists.bookmarks);
  markers_ = std::move(lists.markers);
  userlinks_ = std::move(lists.userlinks);
  textnotes_ = std::move(lists.textnotes);
  syncnotes();
}

void TTextViewer::setBookButton(QAbstractButton* button) {
  dbbutton_ = button;
}

void TTextViewer::setSelectionPopup(QMenu* menu) {
  popupselection_ = menu;
}

void TTextViewer::setNoSelectionPopup(QMenu* menu) {
  popupnoselection_ = menu;
}

void TTextViewer::setBacklinkPopup(QMenu* menu) {
  popupbacklink_ = menu;
}

QMenu* TTextViewer::popupselection() const {
  return popupselection_;
}

QMenu* TTextViewer::popupnoselection() const {
  return popupnoselection_;
}

QMenu* TTextViewer::popupbacklink() const {
  return popupbacklink_;
}

void TTextViewer::setBreadcrumb(QLabel* breadcrumb, QLabel* lineLabel, QAction* menuItem) {
  parentlabel_ = breadcrumb;
  linelabel_ = lineLabel;
  parentmenuitem_ = menuItem;
}

void TTextViewer::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  guarded([&] { dokey(key); });
  // dokey sets the key to 0 when it used it; only keys it passed reach QWidget's default handling.
  if (key != 0) QWidget::keyPressEvent(event);
}

// Only std::exception and its subclasses are caught; the message is converted from UTF-8.
void TTextViewer::guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    // A damaged book stops what the person asked for, not the reader.
    host_.messagebox(utf8ToUtf16(error.what()), u"Error");
  }
}

// ---- Fonts ----

void TTextViewer::clearfonts() {
  fonts_.clear();
}

// Flag bits: 1 bold, 2 italic, 4 underline, 8 strikeout, so flags 5 gives bold underline. An empty
// face or a size of 0 or less keeps the new font's default, and an unset colour leaves `colour`
// invalid.
void TTextViewer::CreateStyleFonts(std::u16string_view tag, const TTagStyle& style) {
  TStyleFonts fonts;
  fonts.tag = tag;
  if (!style.face.empty()) fonts.normal.setFamily(qtext(style.face));
  if (style.colour != kStyleColourUnset) fonts.colour = colourof(style.colour);
  if (style.size > 0) fonts.normal.setPointSize(style.size);
  fonts.normal.setBold(style.flags & 1);
  fonts.normal.setItalic(style.flags & 2);
  fonts.normal.setUnderline(style.flags & 4);
  fonts.normal.setStrikeOut(style.flags & 8);
  // Vertical text is drawn with the painter turned, so the font itself stays upright.
  fonts.rotated = fonts.normal;
  fonts.fallback = fonts.normal;
  // The fallback copies every attribute but the family.
  fonts.fallback.setFamily(systemfont_.empty() ? fallbackface() : qtext(systemfont_));
  fonts_.push_back(std::move(fonts));
}

void TTextViewer::loadfont(std::int32_t size, std::uint32_t colour, std::u16string_view face) {
  // Rebuilding replaces every style, so style indices stay consistent with the current style list.
  if (fontsmade_) clearfonts();
  fontsmade_ = true;
  if (colour == kDefaultColour) colour = defaulttextcolour_;
  TTagStyle base{std::u16string(face.empty() ? std::u16string_view(systemfont_) : face), size, colour, 0};
  CreateStyleFonts(u"", base);
  // The base style is built and pushed before the style list is read, so without a list the viewer
  // still has style 0.
  pushstyle(0);
  if (!stylelist_) return;
  const QFont& basefont = fonts_.front().normal;
  // parsestyle gets the base font's resolved family and size as its defaults, not the arguments
  // passed in.
  base.face = basefont.family().toStdU16String();
  base.size = basefont.pointSize();
  std::u16string tag, value;
  for (int i = 0; i < stylelist_->GetCount(); ++i) {
    // Lines splitstyleline rejects are skipped, so a style's index need not match its line number
    // in the list.
    if (!splitstyleline(stylelist_->Get(i), tag, value)) continue;
    CreateStyleFonts(tag, parsestyle(value, &base));
  }
}

std::int32_t TTextViewer::styleindex(std::u16string_view tag) const {
  // First match wins, so a repeated tag keeps its first style; the empty tag finds the base style
  // at 0.
  for (std::size_t i = 0; i < fonts_.size(); ++i)
    if (sametagname(fonts_[i].tag, tag)) return std::int32_t(i);
  return -1;
}

bool TTextViewer::tagstyle(std::u16string_view tag, TExportStyle& style) const {
  const std::int32_t i = styleindex(tag);
  if (i <= 0) return false;  // style 0 is the base style, no tag's
  const TStyleFonts& fonts = fonts_[std::size_t(i)];
  style.face = fonts.normal.family().toStdU16String();
  style.size = fonts.normal.pointSize();
  const QColor drawn = fonts.colour.isValid() ? fonts.colour : QColor(Qt::black);
  // Only the 24 colour bits go to SwapBytes32; alpha is dropped.
  style.colour = SwapBytes32(drawn.rgb() & 0xFFFFFFu);
  return true;
}

std::int32_t TTextViewer::basefontsize() const {
  return fonts_.empty() ? 0 : fonts_.front().normal.pointSize();
}

std::int32_t TTextViewer::textfontsize() const {
  return defaultfont().pointSize();
}

QFont TTextViewer::defaultfont() const {
  return fonts_.empty() ? font() : fonts_.front().normal;
}

const TStyleFonts* TTextViewer::currentstyle() const {
  if (fonts_.empty()) return nullptr;
  return &fonts_[std::size_t(styles_.current(stylecount()))];
}

QFont TTextViewer::stylefont() const {
  const TStyleFonts* style = currentstyle();
  // Both fonts are equal as built, since the painter turns for vertical text.
  return style ? (vertical_ ? style->rotated : style->normal) : font();
}

QFont TTextViewer::fallbackfont() const {
  const TStyleFonts* style = currentstyle();
  return style ? style->fallback : font();
}

std::int32_t TTextViewer::linegap() const {
  if (fonts_.empty()) return 0;
  // QFont reports -1 for a size set in pixels, hence the clamp. Example: a 12 point base at 150%
  // spacing gives 12 * 150 / 100 = 18.
  return std::max(0, fonts_.front().normal.pointSize()) * linespacing_ / 100;
}

std::int32_t TTextViewer::lineheight() const {
  const std::int32_t height = QFontMetrics(defaultfont()).height() + linegap();
  return std::max(1, height);
}

// ---- The book ----

void TTextViewer::syncnotes() {
  if (!formatter_) return;
  // Only the markers and user links go to the formatter; bookmarks and text notes do not.
  formatter_->setnotelists(notesof(markers_), notesof(userlinks_));
}

void TTextViewer::closedoc() {
  // The formatter goes before the held book it reads.
  formatter_.reset();
  heldbook_.reset();
  page_.fill(background_);
  paintbox_->update();
}

void TTextViewer::setSearchSettings(const TSearchSettings& settings) {
  searchsettings_ = settings;
  if (formatter_) formatter_->setsearchsettings(settings);
}

void TTextViewer::setConversion(std::int32_t mode) {
  conversion_ = mode;
  if (formatter_) formatter_->setconvmode(mode);
}

void TTextViewer::setdoc(TSorvaneDB& book) {
  // Taken before the reset below, which would make every call look like the first.
  const bool first = !formatter_;
  formatter_.reset();
  // setviewer2 is called only by a viewer that has no second viewer of its own.
  if (!partner_) host_.setviewer2(2);
  formatter_ = std::make_unique<TTextFormatter>(book);
  formatter_->setsearchsettings(searchsettings_);
  formatter_->setconvmode(conversion_);
  // The page shows the old book until it is filled again, whatever line it goes to.
  newbook_ = true;
  // The old formatter is already gone, so releasing a different held book is safe; the same book
  // is kept.
  if (heldbook_.get() != &book) heldbook_.reset();
  atrangeend_ = false;
  // rangelocked compares against this, so a new book starts unlocked.
  unlockedlast_ = formatter_->lockedlast();
  syncnotes();
  if (first) {
    // Blocking signals keeps the range change from running goline. 500 lines gives a maximum of
    // 499, and a top line of -1 clamps to 0.
    const QSignalBlocker quiet(scrollbar_);
    scrollbar_->setMaximum(std::max<std::int32_t>(0, std::int32_t(book.linecount()) - 1));
    scrollbar_->setValue(std::max(0, topline_ - formatter_->lockedfirst()));
  }
  // The title is shown cut to at most 31 UTF-16 units.
  if (dbbutton_) dbbutton_->setText(qtext(std::u16string_view(book.title()).substr(0, 31)));
  installfilters();
}

}  // namespace sorvane
