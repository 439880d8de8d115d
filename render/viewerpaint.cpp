// The viewer's page: filling the slots from a top line, laying them out into the page image, drawing the
// tokens, and the hit tests over the laid-out page.
#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "engine/notes.h"
#include "engine/search.h"
#include "engine/vdb.h"
#include "render/ccgdll.h"
#include "render/glyphpath.h"
#include "render/textviewer.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

// Fills the formatter's display slots from a top line, lays each slot's tokens out onto an
// off-screen page image, and records a hit table of token boxes for pointer lookups. goline and
// parainvalidate fill the slots through the formatter. invalidatepage then clears the image, and
// PaintPage walks the slots through PaintParagraph, which tokenizes each slot's text and either
// handles a tag or lays out and draws a token. The pen, row and offset members are shared by the
// paragraph, row, token and alignment methods. The hit tests rerun PaintParagraph with drawing_
// off, so layout and drawing must stay in step.
constexpr std::int32_t kWrapMargin = 30;
// The same margin as kWrapMargin, but measured against the page height when text runs vertically.
constexpr std::int32_t kVerticalWrapMargin = 20;
// Width in pixels of the strip at the page's right edge that paintoverview fills and that note
// labels keep clear of.
constexpr std::int32_t kOverviewWidth = 5;

// A colour of the notes and the formatter's tables: blue in the high byte.
QColor bgrcolour(std::uint32_t value) {
  // Red comes from the low byte, green from the next and blue from the third, and bits above 24
  // are ignored, so 0x00FF0000 gives pure blue.
  return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

bool blank(std::u16string_view token) {
  // Any code unit at or below the space counts as blank, and an empty token is blank too, since
  // all_of over nothing holds.
  return std::all_of(token.begin(), token.end(), [](char16_t c) { return c <= u' '; });
}

bool usesfallback(char16_t c) {
  // Tokens starting with these characters are measured and drawn with the style's fallback font
  // instead of its normal or rotated one.
  return (c >= 0x2600 && c <= 0x26FF) || (c < 0x2000 && c != u' ');
}

std::int32_t scaled(double part, double whole, std::int32_t height) {
  // Rounds to the nearest pixel: part 50 of whole 201 on a 400-pixel page gives 99.5, which
  // becomes 100.
  return std::int32_t(std::lround(part / whole * height));
}

// The name of the closing tag a text begins with ("</x>" before any other "<"), empty otherwise.
std::u16string leadingcloser(std::u16string_view text) {
  // Only the first '<' counts, so "a<b></c>" yields empty because its first tag opens.
  const std::size_t lt = text.find(u'<');
  if (lt == text.npos || text.substr(lt, 2) != u"</") return {};
  const std::size_t gt = text.find(u'>', lt);
  if (gt == text.npos) return {};
  std::u16string name(text.substr(lt + 2, gt - lt - 2));
  // An empty or spaced name, as in "</>" or "</x y>", yields no name.
  if (name.empty() || name.find(u' ') != name.npos) return {};
  return name;
}

bool holdsopener(std::u16string_view text, std::u16string_view name) {
  std::u16string opener(1, u'<');
  opener += name;
  // Each "<name" found is accepted only when '>' or a space follows it, so name "b" does not match
  // "<br>"; a match ending the text is rejected.
  for (std::size_t at = text.find(opener); at != text.npos; at = text.find(opener, at + 1)) {
    const std::size_t after = at + opener.size();
    if (after < text.size() && (text[after] == u'>' || text[after] == u' ')) return true;
  }
  return false;
}

}  // namespace

// ---- Filling ----

std::int32_t TTextViewer::goline(std::int32_t line, bool force, std::u16string_view pagetext) {
  // Returns 0 without refilling when the line is 0, there is no formatter, or the line is already
  // on top and neither force nor a new book asks for a refill.
  if (line == 0 || !formatter_ || (line == topline_ && !force && !newbook_)) return 0;
  newbook_ = false;
  TTextFormatter& f = *formatter_;
  // Blocks scrollbar signals while setMaximum and setValue below adjust it.
  const QSignalBlocker quiet(scrollbar_);
  atrangeend_ = false;
  // Line -1 shows a single slot holding the formatter's term list, with the scrollbar collapsed to
  // zero.
  if (line == -1) {
    linesperpage_ = 1;
    scrollbar_->setMaximum(0);
    scrollbar_->setValue(0);
    topline_ = -1;
    DisplaySlot& slot = f.slot(0);
    slot.Text = f.BuildTermList();
    slot.Line = -1;
    slot.Run = 1;
    slot.Voff = 1;
    f.setLastSlot(0);
    filledlast_ = 0;
  } else {
    line = std::max(line, 1);
    if (f.activesearch()) f.activesearch()->rewind();
    // Ten slots more than whole lines fit: a 600-pixel page with 20-pixel lines asks for 40.
    linesperpage_ = page_.height() / lineheight() + 10;
    // The page never shows lockedlast itself: from there it would be empty. The last page stays the last
    // page when the page's size changes.
    atrangeend_ = line >= f.lockedlast();
    if (atrangeend_) line = lastrangepagetop();
    widest_ = 0;
    topline_ = line;
    syncnotes();
    // FillLines fills from the top line, filllinetexts renders empty slots and supplies missing
    // openers, and filledlast_ records how far the fill reached.
    f.FillLines(topline_, linesperpage_, false);
    filllinetexts();
    filledlast_ = f.LastSlot();
    // A given page text replaces the fill: slot 0 shows it alone and becomes the last slot.
    if (!pagetext.empty()) {
      f.slot(0).Text = pagetext;
      f.slot(0).Voff = 1;
      f.setLastSlot(filledlast_ = 0);
    }
    // The maximum is the locked range less a page plus 30, but never less than a page: lockedfirst
    // 100, lockedlast 1100 and 40 lines give 990.
    scrollbar_->setMaximum(std::max(linesperpage_, f.lockedlast() - f.lockedfirst() - linesperpage_ + 30));
    scrollbar_->setValue(topline_ - f.lockedfirst());
    showbreadcrumb(topline_ + 3);
    host_.contentchange();
  }
  invalidatepage();
  // The top line's offset in the book text, or 0 for the term list.
  return topline_ > 0 ? book()->text().linevoff(topline_) : 0;
}

void TTextViewer::showbreadcrumb(std::int32_t line, const QLabel* keep, bool force) {
  std::u16string ancestors;
  // Page width divided by 12 and at least 1 is passed on, so 600 pixels give 50.
  formatter_->getparentstr(line, std::max(1, page_.width() / 12), ancestors, force);
  if (ancestors.empty()) return;
  const QString text = qtext(makeparentstr(ancestors));
  // The label passed as keep is left unchanged, while the menu item always gets the new text.
  if (parentlabel_ && parentlabel_ != keep) parentlabel_->setText(text);
  if (parentmenuitem_) parentmenuitem_->setText(text);
}

std::u16string TTextViewer::makeparentstr(std::u16string_view list) {
  std::u16string joined(list);
  // Commas become slashes, so "a,b,c" reads "a/b/c".
  std::replace(joined.begin(), joined.end(), u',', u'/');
  return joined;
}

void TTextViewer::forcerepaint() {
  // Forced, so the page is refilled at the same line; before the first goline there is no page to refill.
  if (formatter_) goline(atrangeend_ ? formatter_->lockedlast() : topline_, true);
}

void TTextViewer::parainvalidate() {
  if (!formatter_) return;
  // Refills from the same top line without touching the scrollbar or breadcrumb, for changes to
  // slot contents such as filter mode or excerpt lines.
  linesperpage_ = page_.height() / lineheight() + 10;
  syncnotes();
  formatter_->FillLines(topline_, linesperpage_, false);
  filllinetexts();
  filledlast_ = formatter_->LastSlot();
  invalidatepage();
}

void TTextViewer::setExcerpTType(std::uint8_t kind) {
  if (!formatter_) return;
  formatter_->setFilterMode(kind);
  parainvalidate();
}

void TTextViewer::setexcerptline(std::int32_t lines) {
  if (!formatter_) return;
  formatter_->setExcerptLines(lines);
  parainvalidate();
}

void TTextViewer::doresize() {
  paintbox_->setGeometry(0, 0, width(), height());
  const int barwidth = scrollbar_->sizeHint().width();
  scrollbar_->setGeometry(width() - barwidth, 0, barwidth, height());
  // The scrollbar takes its preferred width at the right edge, and the page image gets the rest,
  // at least 1 by 1 pixel.
  page_ = QImage(std::max(1, width() - barwidth), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
  page_.fill(background_);
  // With no fonts loaded, 40 slots are asked for instead of a count from lineheight.
  linesperpage_ = fonts_.empty() ? 40 : page_.height() / lineheight() + 10;
  forcerepaint();
}

void TTextViewer::invalidatepage() {
  // With no formatter or no height, the box only repaints its current picture.
  if (!formatter_ || height() < 1) {
    paintbox_->update();
    return;
  }
  page_.fill(background_);
  // In excerpt mode with an active search, a grey vertical line is drawn at x 19 under the slots.
  if (formatter_->activesearch() && formatter_->ExcerptMode()) {
    QPainter painter(&page_);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawLine(19, 0, 19, page_.height());
  }
  lastmerged_.clear();
  // Offsets 0 up to the int32 maximum, so every token lies in range and is drawn.
  PaintPage(0, 0x7FFFFFFF);
}

void TTextViewer::filllinetexts() {
  TTextFormatter& f = *formatter_;
  for (std::int32_t i = 0; i <= f.LastSlot() && i < TTextFormatter::kSlotCount; ++i) {
    if (f.slot(i).Text.empty()) f.RenderSlot(i);
    // Only slots with Run 1 are checked for a leading closer.
    if (f.slot(i).Run != 1) continue;
    const std::u16string name = leadingcloser(f.slot(i).Text);
    if (name.empty()) continue;
    // For a slot starting with "</b>", the walk starts at that slot and goes back through slots
    // whose lines differ by at most 1 until one holds "<b>" or "<b ...". If none does, "<b>" is
    // prepended to the earliest slot reached.
    std::int32_t j = i;
    bool found = false;
    while (!(found = holdsopener(f.slot(j).Text, name))) {
      if (j == 0 || std::abs(f.slot(j).Line - f.slot(j - 1).Line) > 1) break;
      --j;
    }
    if (!found) f.slot(j).Text = u"<" + name + u">" + f.slot(j).Text;
  }
}

// ---- Painting ----

void TTextViewer::PaintPage(std::int32_t first, std::int32_t last) {
  // Emptying the style stack first keeps styles from an earlier layout or hit test out of this
  // one.
  styles_.popall();
  if (!formatter_) return;
  TTextFormatter& f = *formatter_;
  // Every layout of the page records its links and marks anew, whatever range it draws.
  linkflag_ = false;
  linkcount_ = 0;
  pagemarks_.clear();
  QPainter painter(&page_);
  // painter_ points at this local painter only during the layout, and it is reset to null before
  // returning.
  painter_ = &painter;
  const std::int32_t boxheight = paintbox_->height();
  // In vertical text a slot's position is its column's distance from the page's right edge.
  peny_ = kFirstSlotTop;
  penx_ = vertical_ ? page_.width() - kFirstColumn : 0;
  f.slot(0).Position = vertical_ ? kFirstColumn : kFirstSlotTop;
  // Every filled slot, the end slot too, as far as the page goes.
  const std::int32_t filled = std::min(filledlast_, TTextFormatter::kSlotCount - 1);
  std::int32_t i = 0;
  if (vertical_) {
    // Layout stops once the pen leaves the page, so i ends as the first slot not laid out.
    for (; i <= filled && penx_ >= 1; ++i) penx_ -= PaintParagraph(i, first, last);
  } else {
    for (; i <= filled && peny_ < boxheight; ++i) peny_ += PaintParagraph(i, first, last);
  }
  if (!vertical_) paintnotelabels();
  // The count leaves out the end slot, so that the last slot counted is the page's last line of text.
  f.setLastSlot((i > 0 && f.slot(i - 1).Line == -1 && f.slot(i - 1).Run == -1) ? i - 1 : i);
  // The slot after the last laid-out one gets the page's far edge as Position, which ends
  // slotatpoint's scan.
  if (i < TTextFormatter::kSlotCount) f.slot(i).Position = vertical_ ? page_.width() : boxheight;
  paintborder();
  // When partner_ is set, the overview strip is drawn and the border goes to the bottom row
  // instead of the top.
  if (partner_) paintoverview();
  painter.end();
  painter_ = nullptr;
  paintbox_->setPicture(page_);
  paintbox_->update();
}

void TTextViewer::paintnotelabels() {
  // A label is drawn for each Run 1 slot whose line has a note, with the note's Length as
  // background colour and Attr as text colour, both in bgrcolour's byte order.
  TNotes* notes = notesof(textnotes_);
  if (!notes || !drawing()) return;
  TTextFormatter& f = *formatter_;
  // Unlike PaintPage's count, this loop stops before LastSlot itself.
  for (std::int32_t i = 0; i < f.LastSlot() && i < TTextFormatter::kSlotCount; ++i) {
    const DisplaySlot& slot = f.slot(i);
    std::int32_t index = 0;
    if (slot.Run != 1 || !notes->Find(slot.Line, index)) continue;
    const TNote* note = notes->getnote(index);
    if (!note) continue;
    const QString text = qtext(note->Text);
    const QFontMetrics metrics(stylefont());
    const int width = metrics.horizontalAdvance(text);
    // Right of the widest row, unless the rows fill the page (wrapped text): then the label keeps to the
    // page's right edge over the row's end, so that the note can be read.
    const int room = page_.width() - kOverviewWidth - 1;
    // With widest_ 300, a label 80 wide and room 600, the label starts at 310. With widest_ 560 it
    // would overrun, so it starts at 520, or at kParagraphStart if that lies further right.
    const int left = widest_ + 10 + width <= room ? widest_ + 10 : std::max(kParagraphStart, room - width);
    QRect box(left, slot.Position, width, metrics.height());
    box.setRight(std::min(box.right(), page_.width() - 1));
    box.setBottom(std::min(box.bottom(), page_.height() - 1));
    painter_->fillRect(box, bgrcolour(std::uint32_t(note->Length)));
    painter_->setFont(stylefont());
    painter_->setPen(bgrcolour(std::uint32_t(note->Attr)));
    painter_->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
  }
}

void TTextViewer::paintborder() {
  painter_->setPen(QColor(0x7F, 0x7F, 0x7F));
  const int y = partner_ ? page_.height() - 1 : 0;
  painter_->drawLine(0, y, page_.width(), y);
}

void TTextViewer::paintoverview() {
  const TTextFormatter& f = *formatter_;
  const int h = page_.height();
  const int x = page_.width() - kOverviewWidth;
  const double lines = double(book()->linecount()) + 1;
  painter_->fillRect(x, 0, kOverviewWidth, h, QColor::fromRgba(0x7FCFCFCFu));
  const int from = std::min(scaled(f.lockedfirst(), lines, h), h - 1);
  const int to = std::min(scaled(f.lockedlast(), lines, h), h - 1);
  // The locked range is a dark band at least one pixel tall, and the top line is a 2-pixel red
  // mark kept inside the strip.
  painter_->fillRect(x, from, kOverviewWidth, std::max(1, to - from), QColor::fromRgba(0xFF3F3F3Fu));
  const int top = std::min(scaled(std::max(topline_, 0), lines, h), h - 2);
  painter_->fillRect(x, top, kOverviewWidth, 2, QColor::fromRgba(0xFFFF0000u));
}

std::int32_t TTextViewer::PaintParagraph(std::int32_t slot, std::int32_t first, std::int32_t last) {
  TTextFormatter& f = *formatter_;
  DisplaySlot& s = f.slot(slot);
  // These members carry the layout state that layouttoken, the wrap methods and alignrow read and
  // change while this slot is tokenized.
  curslot_ = slot;
  paintfirst_ = first;
  paintlast_ = last;
  curvoff_ = s.Voff;
  tallest_ = 0;
  rowsum_ = 0;
  lastextent_ = 0;
  // The tokenizer reads the slot's text in place: handlers must not change it meanwhile.
  const std::u16string text = s.Text;
  tokenizer_.settext(text);
  // Each paragraph starts at kParagraphStart along the text direction, and the cross position
  // stays where PaintPage or voffatpoint left it.
  if (vertical_)
    peny_ = kParagraphStart;
  else
    penx_ = kParagraphStart;
  hitcount_ = 0;
  align_ = 0;
  inrange_ = first <= curvoff_ && curvoff_ <= last;
  // The hot line's marker is drawn before the tokens, so the text lies over it.
  if (s.Line == hotline_ && s.Run == 1) painthotline(slot);
  while (!tokenizer_.eof()) {
    const std::u16string_view token = tokenizer_.NextToken();
    // An empty token ends the paragraph even before eof.
    if (token.empty()) break;
    inrange_ = first <= curvoff_ && curvoff_ <= last;
    if (autowrap_) wrapbefore();
    if (token.front() == u'<')
      handletag(token);
    else
      layouttoken(token);
  }
  // One entry past the token hits records the pen's end and the last token's extent; alignrow
  // reads it, and voffatpoint's search stops before it.
  hitrects_[std::size_t(hitcount_)] = vertical_
                                          ? THitRect{penx_ - tallest_, peny_, penx_, peny_ + lastextent_}
                                          : THitRect{penx_, peny_, penx_ + lastextent_, peny_ + tallest_};
  hitvoffs_[std::size_t(hitcount_)] = curvoff_;
  const std::int32_t gap = linegap();
  if (slot + 1 < TTextFormatter::kSlotCount)
    f.slot(slot + 1).Position = s.Position + gap + tallest_ + rowsum_;
  if (paraseparator_ && drawing()) {
    painter_->setPen(QColor(0xE0, 0xE0, 0xE0));
    const std::int32_t next = s.Position + gap + tallest_ + rowsum_;
    if (vertical_)
      painter_->drawLine(page_.width() - next - 2, 0, page_.width() - next - 2, 1024);
    else
      painter_->drawLine(0, next - 2, 1024, next - 2);
  }
  if (s.Run == 1) paintbookmark(slot);
  if (align_ != 0 && !vertical_) alignrow(s.Voff, peny_, tallest_);
  // Wrapped rows already moved the pen in newrow, so only the gap and the last row's height remain
  // for PaintPage to add.
  return gap + tallest_;
}

void TTextViewer::wrapbefore() {
  // Horizontally, a new row starts when under 30 pixels remain: on a 600-pixel page a pen at 571
  // wraps, one at 570 does not.
  if (vertical_ ? page_.height() < peny_ + kVerticalWrapMargin : page_.width() < penx_ + kWrapMargin)
    newrow();
}

void TTextViewer::wrapwide(std::int32_t extent) {
  // A row's first token stays however wide it is: on a new row it would not fit either.
  const std::int32_t pen = vertical_ ? peny_ : penx_;
  const std::int32_t edge = vertical_ ? page_.height() : page_.width();
  // A 200-pixel token at pen 450 on a 600-pixel page starts a new row.
  if (pen > kParagraphStart && pen + extent > edge) newrow();
}

void TTextViewer::newrow() {
  // The step is the gap plus the ended row's tallest token, and rowsum_ collects these so the next
  // slot's Position includes every wrapped row.
  const std::int32_t step = linegap() + tallest_;
  if (vertical_) {
    penx_ -= step;
    peny_ = kParagraphStart;
  } else {
    peny_ += step;
    penx_ = kParagraphStart;
  }
  rowsum_ += step;
  tallest_ = 0;
}

void TTextViewer::layouttoken(std::u16string_view token) {
  const TStyleFonts* style = currentstyle();
  // Without a current style the widget's font is used, and vertical text takes the style's rotated
  // font.
  QFont font = style ? (vertical_ ? style->rotated : style->normal) : this->font();
  if (style && usesfallback(token.front())) font = style->fallback;
  const QFontMetrics metrics(font);
  // Tokens whose first character isidc accepts are measured as the single character 0x3000, so
  // they all take the same width.
  const QString measured = isidc(token.front()) ? QString(QChar(0x3000)) : qtext(token);
  const std::int32_t cx = metrics.horizontalAdvance(measured);
  const std::int32_t cy = metrics.height();
  // The margin before each token wraps narrow ones; a word wider than the margin would still run past the
  // edge and be cut.
  if (autowrap_) wrapwide(cx);
  // A column runs down from the pen, leftwards of it.
  const QRect cell = vertical_ ? QRect(penx_ - cy, peny_, cy, cx) : QRect(penx_, peny_, cx, cy);
  tallest_ = std::max(tallest_, cy);
  // widest_ keeps the rightmost cell edge since goline reset it, and paintnotelabels places labels
  // from it.
  widest_ = std::max(widest_, cell.x() + cell.width());
  // Tokens beyond kMaxHits are still laid out and drawn but get no hit entry.
  if (hitcount_ < kMaxHits) {
    hitrects_[std::size_t(hitcount_)] = {cell.x(), cell.y(), cell.x() + cell.width(),
                                         cell.y() + cell.height()};
    hitvoffs_[std::size_t(hitcount_)] = curvoff_;
    ++hitcount_;
  }
  if (inrange_ && drawing()) drawtoken(token, cell, font);
  if (vertical_)
    peny_ += cx;
  else
    penx_ += cx;
  lastextent_ = cx;
  // Each laid-out token advances curvoff_ by exactly one, whatever its length.
  ++curvoff_;
}

QColor TTextViewer::fontcolour() const {
  const TStyleFonts* style = currentstyle();
  return style && style->colour.isValid() ? style->colour : QColor(Qt::black);
}

bool TTextViewer::needsglyphlibrary(std::u16string_view token) const {
  // Only the first code unit decides, and 0x3400 to 0x4DFF goes to the glyph library whatever the
  // flags.
  const char16_t c = token.front();
  if (isidc(c)) return true;
  if (isplane2lead(c) && !usemingliext_) return true;
  if (c >= 0x3000 && useccg_ && !usemingliext_) return true;
  return c >= 0x3400 && c <= 0x4DFF;
}

void TTextViewer::drawtoken(std::u16string_view token, const QRect& placed, const QFont& font) {
  QRect cell = placed;
  // In vertical text, tokens starting below 0x100 are shifted right by the gap plus 5.
  if (vertical_ && token.front() < 0x100) cell.translate(linegap() + 5, 0);
  std::u16string shown(token);
  if (shown.size() == 1) shown[0] = IsRotatedPunct(shown[0], vertical_);
  if (!blank(shown)) {
    // A non-blank cell is cleared with 2 extra pixels on its left when vertical or at its bottom
    // when horizontal, then gets a link bar and a selection fill where they apply.
    painter_->fillRect(vertical_ ? cell.adjusted(-2, 0, 0, 0) : cell.adjusted(0, 0, 0, 2), background_);
    if (linkflag_) {
      // The link index is capped at kMaxLinks.
      const bool user = links_[std::size_t(std::min(linkcount_, kMaxLinks))].userlink;
      const QColor bar = bgrcolour(formatter_->colors()[user ? 3 : 2]);
      painter_->fillRect(cell.x(), cell.y() + cell.height(), cell.width(), 2, bar);
    }
    // Selection covers offsets from selstart_ up to, but not including, selend_.
    if (selstart_ <= curvoff_ && curvoff_ < selend_)
      painter_->fillRect(cell, bgrcolour(formatter_->colors()[4]));
  }
  std::size_t from = 0;
  while (from < shown.size() && shown[from] < 0x20) ++from;
  if (from == shown.size()) return;
  const std::u16string_view drawn = std::u16string_view(shown).substr(from);
  if (needsglyphlibrary(drawn)) {
    const int size = cell.height();
    QColor colour = fontcolour();
    colour.setAlpha(0xAF);
    painter_->setPen(colour);
    DrawGlyphOutline(*painter_, GlyphEngine(), drawn, size, cell.x(), cell.y());
    // Above 16 pixels the outline is drawn a second time, one pixel to the right.
    if (size > 16) DrawGlyphOutline(*painter_, GlyphEngine(), drawn, size, cell.x() + 1, cell.y());
    return;
  }
  painter_->setFont(font);
  painter_->setPen(fontcolour());
  if (vertical_) {
    // Vertical text is drawn rotated 90 degrees about the cell's top-right corner, in a box with
    // width and height swapped.
    painter_->save();
    painter_->translate(cell.x() + cell.width(), cell.y());
    painter_->rotate(90);
    painter_->drawText(QRect(0, 0, cell.height(), cell.width()),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, qtext(drawn));
    painter_->restore();
  } else {
    painter_->drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, qtext(drawn));
  }
}

char16_t TTextViewer::IsRotatedPunct(char16_t c, bool vertical) {
  // This character changes in both directions, while the others change only in vertical text.
  if (c == 0x2014) return vertical ? 0x2502 : 0x2500;
  if (!vertical) return c;
  // Pairs of source and replacement code units; characters not listed are returned unchanged.
  static constexpr std::pair<char16_t, char16_t> kForms[] = {
      {0xFF08, 0xFE35}, {0xFF09, 0xFE36}, {0xFF5B, 0xFE37}, {0xFF5D, 0xFE38},
      {0x3014, 0xFE39}, {0x3015, 0xFE3A}, {0x3010, 0xFE3B}, {0x3011, 0xFE3C},
      {0x300A, 0xFE3D}, {0x300B, 0xFE3E}, {0x3008, 0xFE3F}, {0x3009, 0xFE40},
      {0x300C, 0xFE41}, {0x300D, 0xFE42}, {0x300E, 0xFE43}, {0x300F, 0xFE44}};
  for (const auto& [from, to] : kForms)
    if (c == from) return to;
  return c;
}

void TTextViewer::painthotline(std::int32_t slot) {
  // No marker is drawn while only measuring, in excerpt mode, or when the slot's offset lies
  // outside the drawn range.
  if (!drawing() || !inrange_ || formatter_->ExcerptMode()) return;
  const std::int32_t y = formatter_->slot(slot).Position;
  if (vertical_) {
    painter_->setPen(QColor(0x50, 0x50, 0x50));
    for (int k = 1; k <= 4; ++k) {
      const int x = penx_ + linegap() + k;
      painter_->drawLine(x, 20, x, paintbox_->height() - scrollbar_->width());
    }
    return;
  }
  const int right = std::max(1, page_.width() - 60);
  // Horizontally, five lines run from 12 to 8 pixels above the slot's top, lightening from grey
  // 0x50 to 0xD0.
  for (int k = 0; k < 5; ++k) {
    const int grey = 0x50 + 0x20 * k;
    painter_->setPen(QColor(grey, grey, grey));
    painter_->drawLine(21, y - 12 + k, right, y - 12 + k);
  }
}

void TTextViewer::paintbookmark(std::int32_t slot) {
  TNotes* notes = notesof(bookmarks_);
  std::int32_t index = 0;
  // The mark's fill is the note's Attr colour, and a non-empty note text adds a black outline.
  if (!notes || !drawing() || !notes->Find(formatter_->slot(slot).Line, index)) return;
  const TNote* note = notes->getnote(index);
  const bool withtext = note && !note->Text.empty();
  constexpr int s = 16, c = 5;
  // Horizontal marks sit at the left edge 2 pixels below the slot top, one pixel further left when
  // the note has text; vertical marks sit at the top of the next slot's column.
  QPoint origin(withtext ? 1 : 2, formatter_->slot(slot).Position + 2);
  if (vertical_ && slot + 1 < TTextFormatter::kSlotCount)
    origin = QPoint(page_.width() - formatter_->slot(slot + 1).Position, 0);
  const int ox = origin.x(), oy = origin.y();
  const QPolygon mark({QPoint(ox, oy + c), QPoint(ox + c, oy + c), QPoint(ox + c, oy),
                       QPoint(ox + s, oy + s - c), QPoint(ox + s, oy + s), QPoint(ox + s - c, oy + s)});
  painter_->save();
  painter_->setBrush(bgrcolour(note ? std::uint32_t(note->Attr) : 0));
  painter_->setPen(withtext ? QPen(Qt::black) : QPen(Qt::NoPen));
  painter_->drawPolygon(mark);
  painter_->restore();
}

void TTextViewer::alignrow(std::int32_t slotvoff, std::int32_t rowtop, std::int32_t rowheight) {
  // Before any shift, this is the trailing hit entry's left, which PaintParagraph set to the pen's
  // end.
  const std::int32_t lastright = hitrects_[std::size_t(hitcount_)].left;
  // The row ends one token's width short of the page's edge, clear of the overview strip.
  const std::int32_t room = page_.width() - (penx_ + lastextent_);
  // align_ 1 shifts by all of the room, any other nonzero value by half: pen 400 and extent 20 on
  // a 600-pixel page give 180 or 90.
  const std::int32_t shift = align_ == 1 ? room : room / 2;
  if (shift < 1) return;
  // The hit table follows the row in every layout, so that a click finds the tokens where they are drawn.
  for (std::int32_t k = 0; k <= hitcount_; ++k) {
    THitRect& r = hitrects_[std::size_t(k)];
    // Only entries whose top lies at or below the row's top belong to the last row and move.
    if (r.top < rowtop) continue;
    r.left += shift;
    r.right += shift;
  }
  // Pixels move only when drawing and the slot's offset lay in the drawn range; otherwise only the
  // hit table moved.
  if (!drawing() || slotvoff < paintfirst_ || slotvoff > paintlast_) return;
  const QRect row = QRect(kParagraphStart, rowtop, lastright - kParagraphStart, rowheight) & page_.rect();
  if (row.isEmpty()) return;
  // The row is copied, cleared to the background and redrawn shift pixels to the right, all
  // clipped to the page.
  const QImage copy = page_.copy(row);
  painter_->fillRect(row, background_);
  painter_->drawImage(row.x() + shift, row.y(), copy);
}

// ---- Hit tests ----

std::int32_t TTextViewer::slotatpoint(std::int32_t x, std::int32_t y) const {
  if (!formatter_) return 0;
  const TTextFormatter& f = *formatter_;
  const std::int32_t count = slotcount();
  // Vertical slots are found by distance from the right edge, matching how PaintPage sets
  // Position.
  const std::int32_t at = vertical_ ? page_.width() - x : y;
  std::int32_t i = 0;
  while (i <= count && i < TTextFormatter::kSlotCount && f.slot(i).Position <= at) ++i;
  return std::clamp(i - 1, 0, std::max(0, count - 1));
}

std::int32_t TTextViewer::voffatpoint(std::int32_t x, std::int32_t y) {
  if (!formatter_) return -1;
  const std::int32_t slot = slotatpoint(x, y);
  slotunderpointer_ = slot;
  // A point past the counted slots yields offset 0.
  if (slot >= slotcount() && slotcount() > 0) return 0;
  const std::int32_t position = formatter_->slot(slot).Position;
  // Putting the pen at the slot's start makes the relayout reproduce the hit rects it had when
  // painted.
  if (vertical_)
    penx_ = page_.width() - position;
  else
    peny_ = position;
  styles_.popall();
  // With drawing_ false and range 0 to 0 the paragraph is only measured, and linkflag_ is restored
  // afterwards.
  drawing_ = false;
  const bool link = linkflag_;
  PaintParagraph(slot, 0, 0);
  linkflag_ = link;
  drawing_ = true;
  // The trailing entry at hitcount_ is not tested, and -1 means no token lies under the point.
  for (std::int32_t k = 0; k < hitcount_; ++k)
    if (hitrects_[std::size_t(k)].contains(x, y)) return hitvoffs_[std::size_t(k)];
  return -1;
}

bool TTextViewer::ishit(std::int32_t voff, std::int32_t& length) {
  TSearch* search = formatter_ ? formatter_->activesearch() : nullptr;
  if (!search || search->count() == 0) return false;
  search->rewind();
  const std::int32_t hit = search->valuebefore(voff + 2);
  length = 1;
  const std::int32_t term = search->currentterm();
  // length stays 1 unless the current term index is valid.
  if (term >= 0 && term < search->termcount()) length = search->term(term).hitlength();
  // The range includes hit + length itself, so a hit at 10 of length 3 matches offsets 10 through
  // 13.
  return hit <= voff && voff <= hit + length;
}

std::int32_t TTextViewer::currentline() const {
  if (!formatter_) return 0;
  return formatter_->slot(currentslot()).Line;
}

std::int32_t TTextViewer::currentslot() const {
  return slotatpoint(lastmouse_.x(), lastmouse_.y());
}

}  // namespace sorvane
