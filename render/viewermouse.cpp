// The pointer on the page: selections, links, page marks, bookmarks in the margin, hover texts and drag
// scrolling; and what takes the selection out: plain copy, excerpt copy with its citation, the search box,
// and the user-link editor.
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "engine/multilingual.h"
#include "engine/notes.h"
#include "engine/vdb.h"
#include "engine/widetext.h"
#include "render/textviewer.h"
#include "ui/clipboard.h"

namespace sorvane {

namespace {

// True when voff lies within the link, both ends included. The press handler tests its own range
// instead, which reaches one voff further to the left.
bool inlink(const TTextViewer::TPageLink& link, std::int32_t voff) {
  return link.start <= voff && voff <= link.end;
}

}  // namespace

// Folds Qt's modifiers and held buttons into one bit set. For example, shift held with the left
// button gives kShift | kLeft. The margin click later compares the whole set with kLeft, so a left
// click with any modifier held counts as a different click.
int TTextViewer::shiftstate(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  int shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= kShift;
  if (modifiers & Qt::AltModifier) shift |= kAlt;
  if (modifiers & Qt::ControlModifier) shift |= kCtrl;
  if (buttons & Qt::LeftButton) shift |= kLeft;
  if (buttons & Qt::RightButton) shift |= kRight;
  if (buttons & Qt::MiddleButton) shift |= kMiddle;
  return shift;
}

// ---- Press, move, release ----

void TTextViewer::PaintBoxMouseDown(Qt::MouseButton button, int shift, int x, int y) {
  if (!formatter_) return;
  downpoint_ = QPoint(x, y);
  lastmouse_ = downpoint_;
  // downvoff_ keeps the voff under the press, so the release can tell whether the right button
  // went down on a link.
  const std::int32_t voff = voffatpoint(x, y);
  downvoff_ = voff;
  for (std::int32_t k = 0; k < linkcount_; ++k) {
    const TPageLink& link = links_[std::size_t(k)];
    // A press one voff before a link's start still hits the link, because voff + 1 is tested
    // against link.start. Only the first link that matches is acted on.
    if (!(link.start <= voff + 1 && voff <= link.end)) continue;
    // The left button follows the link. Clearing anchor_ keeps a later shift-press from stretching
    // a selection made before the jump.
    if (button == Qt::LeftButton) {
      anchor_ = -1;
      dohyperlink(k);
      return;
    }
    // With any other button, a user link opens its editor and a link whose tag is named 維 opens an
    // encyclopedia page. Other links fall through to the selection code below.
    if (link.userlink) {
      edituserlink(link);
      return;
    }
    if (TagNameToChinese(link.tag.name) == u"維") {
      openencyclopedia(k);
      return;
    }
  }
  std::int32_t length = 0;
  // The selection is touched only when the press is not on a search hit, or when the page is in
  // excerpt mode.
  if (!ishit(voff, length) || formatter_->ExcerptMode()) {
    // With no shift, or with no anchor yet, a left press on a new voff sets the anchor there and
    // selects that one voff. A shift-press with an anchor stretches the selection from the anchor
    // to voff, whichever button it is.
    if (!(shift & kShift) || anchor_ < 0) {
      if (button == Qt::LeftButton && voff != anchor_) {
        anchor_ = voff;
        setselection(voff, voff);
      }
    } else {
      setselection(anchor_, voff);
    }
  }
  // A press in the text area only syncs the master viewer, on a left press. A press left of
  // kMargin acts on the bookmark of the slot that the last move recorded.
  if (x >= kMargin) {
    if (master_ && button == Qt::LeftButton) syncpartner();
    scrollbar_->update();
    return;
  }
  // The window's bookmark commands act on the viewer that has the focus: this one, clicked in its margin.
  setFocus(Qt::MouseFocusReason);
  // Only a plain left click, with no modifier and no other button, toggles the bookmark. A right
  // click, or shift with the left button, opens the bookmark editor.
  if (shift == kLeft) {
    host_.togglebookmark(slotunderpointer_);
    forcerepaint();
  } else {
    host_.editbookmark(slotunderpointer_);
  }
  scrollbar_->update();
}

void TTextViewer::PaintBoxMouseMove(int shift, int x, int y) {
  if (!formatter_) return;
  // While autofocus_ is set, every move gives the keyboard focus to the scroll bar when it is
  // shown.
  if (autofocus_ && scrollbar_->isVisible()) scrollbar_->setFocus();
  lastmouse_ = QPoint(x, y);
  const std::int32_t slot = slotatpoint(x, y);
  slotunderpointer_ = slot;
  // Below the last filled slot, the slot is still recorded, but the breadcrumb, cursor and drag
  // are left as they are.
  if (slot >= slotcount()) return;
  const DisplaySlot& shown = formatter_->slot(slot);
  // The breadcrumb is rebuilt only when the pointer enters a different line, since breadcrumbline_
  // holds the last line that was shown.
  if (shown.Line != breadcrumbline_) {
    const bool showline = (shift & kCtrl) && linelabel_;
    if (showline) {
      QString text = QStringLiteral("L:%1").arg(shown.Line);
      if (shown.Run > 1) text += QStringLiteral("(%1)").arg(shown.Run);
      linelabel_->setText(text);
    }
    // Where one label serves both, the line asked for with ctrl stays in it over the breadcrumb, which
    // comes back at the first move without ctrl.
    const bool shared = linelabel_ && linelabel_ == parentlabel_;
    const bool giveback = shared && !showline && lineoverbreadcrumb_;
    showbreadcrumb(shown.Line + 1, showline ? linelabel_.data() : nullptr, giveback);
    // This records that the shared label now holds the line text, so that the next move without
    // ctrl sets giveback.
    lineoverbreadcrumb_ = shared && showline;
    breadcrumbline_ = shown.Line;
  }
  // Over a link the cursor becomes a hand. With ctrl held, the first non-empty attribute among l,
  // f, n and m of the first matching link goes to the status label.
  const std::int32_t voff = voffatpoint(x, y);
  bool hand = false;
  for (std::int32_t k = 0; k < linkcount_; ++k) {
    const TPageLink& link = links_[std::size_t(k)];
    if (!inlink(link, voff)) continue;
    hand = true;
    if (shift & kCtrl) {
      for (const char16_t* name : {u"l", u"f", u"n", u"m"}) {
        const std::u16string value = GetAttribute(link.tag, name);
        if (value.empty()) continue;
        host_.setstatus(value);
        break;
      }
    }
    break;
  }
  for (const TPageMark& mark : pagemarks_) hand = hand || mark.rect.contains(x, y);
  paintbox_->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // The rest applies only while the left button is held down, that is, while dragging.
  if (!(shift & kLeft)) return;
  dragscroll(y);
  // The first drag move with no anchor sets the anchor one voff before the pointer and paints
  // nothing. An anchor_ of 0 counts as no anchor here. Later moves stretch the selection to the
  // pointer.
  if (anchor_ < 0 && voff < 0) {
    clearselection();
  } else if (voff >= 0) {
    if (anchor_ < 1)
      anchor_ = voff - 1;
    else
      setselection(anchor_, voff);
  }
}

// Dragging past the page's bottom or top edge moves the page one line.
void TTextViewer::dragscroll(std::int32_t y) {
  const TTextFormatter& f = *formatter_;
  const std::int32_t count = slotcount();
  // For example, with lockedlast() at 100 the page scrolls down only while topline_ is below 95.
  // It scrolls up only while the pointer is within 5 pixels of the first slot's top and the line
  // above stays past lockedfirst().
  if (count > 0 && y > f.slot(count - 1).Position && topline_ + 5 < f.lockedlast()) {
    goline(topline_ + 1);
  } else if (y < f.slot(0).Position + 5 && topline_ - 1 > f.lockedfirst()) {
    goline(topline_ - 1);
  }
}

void TTextViewer::PaintBoxMouseUp(Qt::MouseButton button, int, int x, int y) {
  if (!formatter_) return;
  // A right release on a link opens the page it names outside the book. The test uses the voff of
  // the press, not the release. Otherwise the popup menu matching whether there is a selection is
  // shown.
  if (button == Qt::RightButton) {
    for (std::int32_t k = 0; k < linkcount_; ++k) {
      if (inlink(links_[std::size_t(k)], downvoff_)) {
        doexternalhyperlink(k);
        return;
      }
    }
    QMenu* menu = hasselection() ? popupselection_.data() : popupnoselection_.data();
    if (menu) menu->popup(paintbox_->mapToGlobal(QPoint(x, y)));
    return;
  }
  const std::int32_t voff = voffatpoint(x, y);
  // The released line becomes hotline_, and the page is invalidated so it is drawn again with it.
  if (slotunderpointer_ >= 0 && slotunderpointer_ < slotcount()) {
    hotline_ = formatter_->slot(slotunderpointer_).Line;
    invalidatepage();
  }
  if (anchor_ < 0 && voff < 0) clearselection();
  // A release at the very point of the press with a button other than the left one clears the
  // selection.
  if (QPoint(x, y) == downpoint_ && button != Qt::LeftButton) clearselection();
  // A selection shorter than kFindLimit voffs, released inside itself, is looked up in the
  // dictionary.
  if (hasselection() && selend_ - selstart_ < kFindLimit && selstart_ <= voff && voff <= selend_)
    host_.autodict(*this);
  if (scrollbar_->isVisible()) scrollbar_->setFocus();
  // The loop walks a copy of the marks, so pagemarks_ can change while the back-link menu is built
  // and shown. Shrinking each rectangle by one pixel keeps its border from counting as a hit.
  for (const TPageMark& mark : std::vector<TPageMark>(pagemarks_)) {
    if (!mark.rect.adjusted(1, 1, -1, -1).contains(x, y)) continue;
    buildbacklink(mark.value);
    if (popupbacklink_ && !popupbacklink_->isEmpty())
      popupbacklink_->popup(paintbox_->mapToGlobal(QPoint(x, y)));
  }
}

void TTextViewer::PaintBoxDblClick() {
  if (!formatter_ || slotcount() < 1) return;
  // The tree node chosen is that of the first voff of the slot under the last pointer position.
  host_.gotreenode(formatter_->slotvoff(slotatpoint(lastmouse_.x(), lastmouse_.y())));
}

// ---- The selection ----

void TTextViewer::setselection(std::int32_t a, std::int32_t b) {
  // A start of -1 clears the selection, and an end of 0 selects a single voff. The repaint covers
  // the old range joined with the new one. For example, an old 10..20 and a new 30..15 give
  // selstart_ 15, selend_ 30, and 10..30 is painted.
  if (a == -1) {
    clearselection();
    return;
  }
  if (b == 0) b = a;
  const std::int32_t lo = std::min(a, b), hi = std::max(a, b);
  const std::int32_t from = selstart_ < 0 ? lo : std::min(selstart_, lo);
  const std::int32_t to = std::max(selend_, hi);
  selstart_ = lo;
  selend_ = hi;
  PaintPage(from, to);
}

void TTextViewer::clearselection() {
  const std::int32_t from = selstart_, to = selend_;
  selstart_ = selend_ = -1;
  // Only a selection that existed is repainted.
  if (from >= 0) PaintPage(from, to);
}

bool TTextViewer::hasselection() const {
  // Page voffs start at 1, so a selstart_ of 0 is no selection.
  return 1 <= selstart_ && selstart_ <= selend_;
}

void TTextViewer::selectall() {
  if (!formatter_) return;
  // The selection runs from the first slot's voff to the voff of the locked range's last line.
  setselection(formatter_->slot(0).Voff, book()->text().linevoff(formatter_->lockedlast()));
}

bool TTextViewer::selectedtext(std::int32_t maximum, bool cut, std::u16string& text) {
  text.clear();
  // It returns false without a formatter or a valid range; otherwise it returns true, even when
  // the text comes out empty.
  if (!formatter_ || selstart_ < 0 || selstart_ > selend_) return false;
  // The selection counts as the page does, one more than the book's voffs.
  const std::int32_t start = selstart_ - 1;
  // The length is capped at maximum. For example, with selstart_ 101, selend_ 200 and maximum 50,
  // start is 100 and end is 150.
  const std::int32_t end = std::min(selend_, selstart_ + maximum) - 1;
  TSrcUnpacker& store = book()->text();
  const std::int32_t mode = formatter_->convmode();
  // Without cut, the raw voff range is returned as stored. With cut, the text is rebuilt line by
  // line from whole source lines.
  if (!cut) {
    text = store.getvofftext(start, end - start, mode);
    return true;
  }
  const std::int32_t first = store.linebyvoff(start + 1),
                     last = store.linebyvoff(std::max(start, end - 1) + 1);
  for (std::int32_t line = first; line <= last; ++line) {
    const std::u16string whole = store.getline(line, mode);
    const std::int32_t linestart = formatter_->textstart(line, whole);
    TTokenizer tokenizer(whole);
    std::size_t from = 0, to = whole.size();
    if (line == first) {
      // On the first line, the tokens before the selection are skipped. The line's voff is taken
      // from textstart(), so the skip counts voffs from the line's start.
      AdvanceTokens(tokenizer, start - linestart);
      from = tokenizer.position();
    }
    if (line == last) {
      TTokenizer ender(whole);
      AdvanceTokens(ender, end - linestart);
      // Taking the max with from keeps the substring valid when the end falls before the start on
      // a single line. Each line, the last one included, ends in "\r\n".
      to = std::max(from, ender.position());
    }
    text += std::u16string_view(whole).substr(from, to - from);
    text += u"\r\n";
  }
  return true;
}

void TTextViewer::putonclipboard(std::u16string_view text) {
  // A clipboard_ callback, when set, takes the text in place of the system clipboard.
  if (clipboard_)
    clipboard_(text);
  else
    SetClipboardWideText(text);
}

void TTextViewer::warnlimit(std::int32_t limit) {
  host_.messagebox(formatlocalized(TranslateStr(u"selectionexceed"), IntToStr(limit)), u"Warning");
}

void TTextViewer::copytext() {
  std::u16string text;
  if (!selectedtext(kCopyLimit, true, text)) return;
  // The text was already cut at kCopyLimit. The warning only says so, and the shortened text is
  // still copied.
  if (selend_ - selstart_ > kCopyLimit) warnlimit(kCopyLimit);
  putonclipboard(StripTags(text));
}

void TTextViewer::copyExcerpt() {
  std::u16string text;
  if (!selectedtext(kExcerptLimit, true, text)) return;
  if (selend_ - selstart_ > kExcerptLimit) warnlimit(kExcerptLimit);
  // Tags are turned into text first, and the tags that remain are then stripped.
  const std::u16string excerpt(widetrimblanks(StripTags(formatter_->TagsToText(text))));
  const std::int32_t start = selstart_ - 1, end = std::min(selend_, selstart_ + kExcerptLimit) - 1;
  // For the book identified as "morva" the citation is built with CitationText and the end voff.
  // Every other book gets CitationHeading with one voff less.
  const bool collection = book()->identifier() == "morva";
  putonclipboard(collection ? formatter_->CitationText(start, end, excerpt)
                            : formatter_->CitationHeading(start, end - 1, excerpt));
}

void TTextViewer::selectiontofind(std::u16string_view prefix) {
  std::u16string text;
  // The uncut raw text is used, limited to kFindLimit. An empty prefix replaces the search text; a
  // non-empty prefix, the operator, is put before the text and appended.
  if (!selectedtext(kFindLimit, false, text)) return;
  text = widetrimblanks(StripTags(text));
  if (prefix.empty())
    host_.replacetofind(text);
  else
    host_.appendtofind(std::u16string(prefix) + text);
}

// ---- User links ----

bool TTextViewer::warnviewnote() {
  // While imported notes are loaded, user links are not edited. The user is told so, and true
  // stops the caller.
  if (!importednotes_) return false;
  host_.messagebox(TranslateStr(u"viewnote"), u"error");
  return true;
}

void TTextViewer::edituserlink(const TPageLink& link) {
  if (warnviewnote()) return;
  TNotes* list = notesof(userlinks_);
  std::int32_t index = 0;
  // User links are kept by the book's voff of their first token.
  if (!list || !list->Find(link.start - 1, index) || !list->getnote(index)) return;
  const std::int32_t answer = host_.edituserlink(*list->getnote(index), linktext(link));
  // Only answer 3 changes the list, by deleting the note. After any answer the page is repainted.
  if (answer == 3) list->Delete(index);
  forcerepaint();
}

}  // namespace sorvane
