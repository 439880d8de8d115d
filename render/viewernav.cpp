// Moving through a book and between books: keys, wheel and scroll bar, jumps to tree nodes and link ids with
// a refer tab per jump, the kinds of links, resources and pictures, back links of pages, hit to hit, the
// locked range and the excerpt page.
#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>

#include "engine/errors.h"
#include "engine/multilingual.h"
#include "engine/notes.h"
#include "engine/search.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "engine/vdbpool.h"
#include "engine/widetext.h"
#include "render/outsideopen.h"
#include "render/picture.h"
#include "render/tagnumber.h"
#include "render/textviewer.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

void replaceall(std::u16string& text, std::u16string_view what, std::u16string_view with) {
  // The search resumes after the inserted text, so a replacement that contains `what` is not
  // replaced again.
  for (std::size_t at = text.find(what); at != text.npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// The digits at the start of the text as a number; -1 when it starts with none or they run past 9 digits.
std::int32_t leadingnumber(std::u16string_view text, std::size_t& used) {
  std::int32_t value = 0;
  used = 0;
  while (used < text.size() && text[used] >= u'0' && text[used] <= u'9') {
    // A tenth digit gives -1, so the value always fits in int32. For example, "345a" gives 345
    // with used 3.
    if (used == 9) return -1;
    value = value * 10 + (text[used++] - u'0');
  }
  return used ? value : -1;
}

bool ispicturefile(std::u16string_view name) {
  // Only the suffix is checked, with case ignored.
  const QString suffix = QFileInfo(qtext(name)).suffix().toLower();
  return suffix == "bmp" || suffix == "jpg" || suffix == "png" || suffix == "wmf";
}

// The nearest key of the list above (next) or below (previous) a value, with its index; -1 when none.
std::int32_t nearestkey(const TNotes* notes, std::int32_t value, bool next, std::int32_t& index) {
  // Every key is scanned, and keys equal to value are skipped. For example, with keys {5, 12, 30}
  // and value 12, next gives 30 at index 2 and previous gives 5 at index 0.
  if (!notes) return -1;
  std::int32_t best = -1;
  for (std::int32_t i = 0; i < notes->getcount(); ++i) {
    const std::int32_t key = notes->get(i);
    const bool better = next ? key > value && (best < 0 || key < notes->get(best))
                             : key < value && (best < 0 || key > notes->get(best));
    if (better) best = i;
  }
  if (best < 0) return -1;
  index = best;
  return notes->get(best);
}

}  // namespace

void TTextViewer::safeopen(const QUrl& url) {
  // Outside addresses go to the desktop, and other non-file URLs are dropped. A local file opens
  // only when OpenableDocument returns a path for it.
  if (IsOutsideAddress(url)) {
    QDesktopServices::openUrl(url);
    return;
  }
  // A file the book carried or named is shown, never run.
  if (!url.isLocalFile()) return;
  const std::filesystem::path document = OpenableDocument(QFile::encodeName(url.toLocalFile()).toStdString());
  if (!document.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(document.c_str())));
}

// ---- Filters ----

void TTextViewer::installfilters() {
  TTextFormatter& f = *formatter_;
  // Bookmarks and text notes keep line numbers: the callbacks return the nearest key line and set
  // index to its position in the list.
  const auto bylines = [this](TNotesField TTextViewer::*field) {
    return TTextFormatter::TFilterCallbacks{[this, field](std::int32_t& index, std::int32_t line) {
                                              return nearestkey(notesof(this->*field), line, false, index);
                                            },
                                            [this, field](std::int32_t& index, std::int32_t line) {
                                              return nearestkey(notesof(this->*field), line, true, index);
                                            }};
  };
  // Markers and user links are kept by voff: the entry's line is the result, the voff its index.
  const auto byvoffs = [this](TNotesField TTextViewer::*field) {
    const auto nearest = [this, field](std::int32_t& index, std::int32_t line, bool next) {
      TSrcUnpacker& text = book()->text();
      // A negative line means searching from the voff of the last filled slot. LastSlot is clamped
      // to 0 so that slot 0 is read when none is filled.
      const std::int32_t from =
          line < 0 ? formatter_->slot(std::max(0, formatter_->LastSlot())).Voff : text.linevoff(line);
      std::int32_t at = 0;
      const std::int32_t voff = nearestkey(notesof(this->*field), from, next, at);
      if (voff < 0) return -1;
      index = voff;
      return text.linebyvoff(voff);
    };
    return TTextFormatter::TFilterCallbacks{
        [nearest](std::int32_t& index, std::int32_t line) { return nearest(index, line, false); },
        [nearest](std::int32_t& index, std::int32_t line) { return nearest(index, line, true); }};
  };
  f.setfiltercallbacks(TTextFormatter::kBookmarks, bylines(&TTextViewer::bookmarks_));
  f.setfiltercallbacks(TTextFormatter::kMarkers, byvoffs(&TTextViewer::markers_));
  f.setfiltercallbacks(TTextFormatter::kUserLinks, byvoffs(&TTextViewer::userlinks_));
  f.setfiltercallbacks(TTextFormatter::kTextNotes, bylines(&TTextViewer::textnotes_));
}

// ---- Keys, wheel and scroll bar ----

void TTextViewer::dokey(int& key) {
  // A handled key is set to 0 so the caller sees it as used, and other keys are left alone. Down
  // skips hidden lines through NextVisibleLine, while Up simply takes the line above.
  if (!formatter_) return;
  std::int32_t index = 0;
  switch (key) {
    case Qt::Key_PageUp:
      goline(prevpagetop() + 1);
      break;
    case Qt::Key_PageDown:
      goline(nextpagetop());
      break;
    case Qt::Key_End:
      goline(lastpagetop());
      break;
    case Qt::Key_Home:
      goline(formatter_->lockedfirst() + 1);
      break;
    case Qt::Key_Up:
      goline(topline_ - 1);
      break;
    case Qt::Key_Down:
      goline(formatter_->NextVisibleLine(index, topline_));
      break;
    default:
      return;
  }
  key = 0;
}

void TTextViewer::wheel(bool up) {
  if (!formatter_) return;
  std::int32_t index = 0;
  const std::int32_t line =
      up ? formatter_->PrevVisibleLine(index, topline_) : formatter_->NextVisibleLine(index, topline_);
  // The scroll bar value counts lines from the locked range's first line. A negative line, meaning
  // none visible, leaves it as it is.
  if (line >= 0) scrollbar_->setValue(line - formatter_->lockedfirst());
}

std::int32_t TTextViewer::scrollposition(int action) {
  if (!formatter_) return -1;
  const std::int32_t first = formatter_->lockedfirst();
  std::int32_t index = 0;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: {
      const std::int32_t position = formatter_->PrevVisibleLine(index, topline_) - first;
      return position == 0 ? 1 : position;
    }
    case QAbstractSlider::SliderSingleStepAdd:
      return formatter_->NextVisibleLine(index, topline_) - first;
    case QAbstractSlider::SliderPageStepSub:
      return prevpagetop() - first;
    case QAbstractSlider::SliderPageStepAdd:
      return nextpagetop() - first;
    case QAbstractSlider::SliderToMinimum:
      return 1;
    case QAbstractSlider::SliderToMaximum:
      return lastpagetop() - first;
    default:
      return -1;
  }
}

std::int32_t TTextViewer::prevpagetop() {
  TTextFormatter& f = *formatter_;
  std::int32_t top = f.lockedfirst();
  // FillLines with true fills the slots backwards from topline_. When that fails, the top stays at
  // lockedfirst().
  if (f.FillLines(topline_, linesperpage_, true)) {
    // Lay the backward page out without drawing: the last slot that still fits is the new page's top.
    drawing_ = false;
    std::int32_t y = kFirstSlotTop, i = 0;
    f.slot(0).Position = kFirstSlotTop;
    // Layout stops at the last filled slot, at the end of the slot array, or once y reaches the
    // page height. The line of the last slot laid out becomes the top, but never above
    // lockedfirst().
    for (; i <= f.LastSlot() && i < TTextFormatter::kSlotCount && y < page_.height(); ++i)
      y += PaintParagraph(i, 0, 0);
    drawing_ = true;
    if (i > 0) top = std::max(top, f.slot(i - 1).Line);
  }
  // The slots hold the backward page now: the shown page is filled again.
  f.FillLines(topline_, linesperpage_, false);
  filllinetexts();
  filledlast_ = f.LastSlot();
  invalidatepage();
  return top;
}

std::int32_t TTextViewer::nextpagetop() {
  const TTextFormatter& f = *formatter_;
  // A page that shows the range's last line is the last page: from a lower line the page would be all but
  // empty.
  if (f.lastline() >= f.lockedlast() - 1) return topline_;
  // The last slot is clamped into the slot array. The result never moves back from topline_ and
  // never passes lockedlast().
  const std::int32_t line = f.slot(std::clamp(f.LastSlot(), 0, TTextFormatter::kSlotCount - 1)).Line;
  return std::min(line > topline_ ? line : topline_, f.lockedlast());
}

std::int32_t TTextViewer::lastrangepagetop() {
  TTextFormatter& f = *formatter_;
  // The top found here is kept between the first line of the range (at least 1) and lockedlast() -
  // 1.
  const std::int32_t first = std::max(1, f.lockedfirst() + 1);
  const std::int32_t end = f.lockedlast() - 1;  // the last line a page shows
  if (end <= first) return first;
  std::int32_t top = end;
  // Notes are synced before the lines are filled backwards from the end.
  syncnotes();
  f.FillLines(end, linesperpage_, true);
  filllinetexts();
  // Lay the lines above the end out without drawing, upwards, as long as they fit wholly on the page.
  drawing_ = false;
  const auto draw = qScopeGuard([this] { drawing_ = true; });  // also when a damaged line throws
  f.slot(0).Position = kFirstSlotTop;
  for (std::int32_t i = 0; i <= f.LastSlot() && i + 1 < TTextFormatter::kSlotCount; ++i) {
    PaintParagraph(i, 0, 0);
    // The slot after a line tells where that line ends. Once it lies more than a line gap below
    // the page, the line is cut, and neither it nor any later line becomes the top.
    if (f.slot(i + 1).Position - linegap() > page_.height()) break;  // its last row is cut
    // Only slots whose Run is 1 and that have a real line are taken as a top.
    if (f.slot(i).Run == 1 && f.slot(i).Line >= 0) top = f.slot(i).Line;
  }
  return std::clamp(top, first, end);
}

std::int32_t TTextViewer::lastpagetop() {
  const TTextFormatter& f = *formatter_;
  TSearch* search = f.activesearch();
  if (search && search->count() > 0) {
    const std::int32_t last = book()->text().linebyvoff(search->valueat(search->count()));
    return std::min(last - 20, f.lockedlast() - 5);
  }
  return f.lockedlast() - 5;
}

// ---- Jumps ----

TTextViewer& TTextViewer::jumpviewer() {
  // With a partner, the partner is made to show this viewer's book before it is returned.
  if (!partner_) return *this;
  if (partner_->book() != book()) partner_->setdoc(*book());
  return *partner_;
}

std::int32_t TTextViewer::godocnode(std::int32_t ref, std::int32_t delta) {
  // A ref of -1 jumps nowhere and returns 0. The book button shows at most 31 characters of the
  // title.
  if (ref == -1 || !formatter_) return 0;
  TSorvaneDB& shown = *book();
  if (dbbutton_) dbbutton_->setText(qtext(std::u16string_view(shown.title()).substr(0, 31)));
  const std::int32_t voff = shown.resolvetagref(ref);
  const std::int32_t line = shown.text().linebyvoff(voff) + delta;
  hotline_ = line;
  // A target outside the locked range unlocks it, so the jump can land there. The test uses line -
  // 1 because that is the top goline gets.
  if (line - 1 < formatter_->lockedfirst() || line - 1 > formatter_->lockedlast()) UnlockRange();
  // The line above stays in view; a node on the first line is shown from there.
  goline(std::max(1, line - 1));
  return voff;
}

std::int32_t TTextViewer::godocnode_addhistory(std::int32_t ref, std::int32_t delta) {
  const std::int32_t voff = godocnode(ref, delta);
  if (ref == -1 || !formatter_) return voff;
  const TSorvaneDB& shown = *book();
  // The tab caption comes first from the tag's caption, then from its id attribute, stripped and
  // with its first letter raised. A 聯 tag, or an empty caption, takes the heading at the node.
  std::u16string caption = shown.tagcaption(ref, formatter_->convmode(), 0);
  if (caption.empty()) {
    caption = StripTags(shown.getattr(ref, u"id"));
    upcasefirst(caption);
  }
  if (caption.empty() || TagNameToChinese(shown.decodetagref(ref).name) == u"聯")
    caption = shown.headingat(voff + 1);
  // topline_ is read after the jump, so the tab keeps the top line that the jump chose.
  host_.createtab(caption, topline_);
  return voff;
}

void TTextViewer::godocnode_menuitem(TSorvaneDB& target, std::int32_t ref) {
  TTextViewer& viewer = partner_ ? *partner_ : *this;
  if (viewer.book() != &target) {
    // The target is one of the books that name the shown book, open as long as the shown book is: a
    // viewer that gives its held book back holds the target itself.
    if (viewer.heldbook_) {
      TBookRef hold;
      try {
        // A failed open, or a pool that hands back a different object from the menu's book, ends
        // the jump.
        hold = TBookRef::Open(target.filename());
      } catch (const EEngineError&) {
        return;
      }
      if (hold.get() != &target) return;
      viewer.setheld(std::move(hold));
    } else {
      viewer.setdoc(target);
    }
  }
  viewer.godocnode_addhistory(ref, 0);
}

void TTextViewer::setheld(TBookRef hold) {
  // heldbook_ is replaced only after setdoc, so the book held until now stays open while the
  // viewer still shows it.
  setdoc(*hold.get());
  heldbook_ = std::move(hold);
}

std::int32_t TTextViewer::getlocallinkid(const TSorvaneDB& target, std::u16string link, std::int32_t& n) {
  // For example, "name#3" gives the id "name" with n = 3. A number that is missing or negative
  // gives 0. The result is the book's id ref, and n is later used as the line offset of the jump.
  n = 0;
  const std::size_t hash = link.find(u'#');
  if (hash != link.npos) {
    n = std::max(0, wholenumber(std::u16string_view(link).substr(hash + 1)));
    link.resize(hash);
  }
  return target.findid(link);
}

void TTextViewer::golinkid(std::u16string link, std::filesystem::path bookfile) {
  // A viewer with a partner sends the jump to the partner, with the book named by the link
  // resolved here first.
  if (partner_) {
    if (formatter_) {
      const std::filesystem::path named = formatter_->LinkDatabaseName(link);
      if (!named.empty()) bookfile = named;
    }
    partner_->golinkid(std::move(link), std::move(bookfile));
    return;
  }
  TSorvaneDB* current = book();
  // Without a named book, the master's book is used, then this viewer's own; with neither, nothing
  // happens.
  if (bookfile.empty()) {
    if (master_ && master_->book())
      bookfile = master_->book()->filename();
    else if (current)
      bookfile = current->filename();
    else
      return;
  }
  host_.tabchanging();
  if (formatter_) {
    const std::filesystem::path named = formatter_->LinkDatabaseName(link);
    if (!named.empty()) bookfile = named;
  }
  std::int32_t n = 0, ref = -1;
  // Another book is shown only when the id is found in it. When it is not, a pooled book that was
  // opened is released at the end of the scope.
  if (!current || bookfile != current->filename()) {
    // The main viewer's book is at hand; any other comes from the pool, held while it is shown here.
    TSorvaneDB* other =
        master_ && master_->book() && master_->book()->filename() == bookfile ? master_->book() : nullptr;
    TBookRef hold;
    if (!other) {
      try {
        hold = TBookRef::Open(bookfile);
      } catch (const EEngineError&) {
        return;
      }
      other = hold.get();
    }
    if (!other) return;
    ref = getlocallinkid(*other, link, n);
    if (ref >= 0) {
      if (hold)
        setheld(std::move(hold));
      else
        setdoc(*other);
    }
  } else {
    // Within the same book, excerpt mode is turned off before the id is looked up.
    formatter_->setExcerptMode(false);
    ref = getlocallinkid(*current, link, n);
  }
  if (ref < 0) {
    host_.messagebox(TranslateStr(u"link_not_found") + u":" + link, u"Error");
    return;
  }
  godocnode_addhistory(ref, n);
}

std::u16string TTextViewer::linktext(const TPageLink& link) const {
  // The link's start is a page voff, so its book voff is start - 1, and the text is end - start
  // long. A link whose end is not past its start gives an empty text.
  if (!formatter_ || link.end <= link.start) return {};
  const std::u16string text =
      book()->text().getvofftext(link.start - 1, link.end - link.start, formatter_->convmode());
  return std::u16string(widetrimblanks(StripTags(text)));
}

void TTextViewer::dohyperlink(std::int32_t index) {
  if (!formatter_ || index < 0 || index >= linkcount_) return;
  TPageLink& link = links_[std::size_t(index)];
  link.text = linktext(link);
  if (link.tag.count == 0) {
    followheadword(link.text);
    return;
  }
  // The first attribute's name chooses the kind of link, and every "$_;" in its value is replaced
  // by the link's text. A kind not listed here does nothing.
  const std::u16string kind = link.tag.attributes[0].name;
  std::u16string value = link.tag.attributes[0].value;
  replaceall(value, u"$_;", link.text);
  const std::int32_t end = std::max(1, link.end - 1);  // the book's voff of the link's end
  if (kind == u"f" || kind == u"l" || kind == u"u")
    showresource(value);
  else if (kind == u"i")
    golinkid(value, {});
  else if (kind == u"dn")
    followtreenode(value);
  else if (kind == u"g")
    followcaption(value, link.text);
  else if (kind == u"m")
    followexplanation(value, end);
  else if (kind == u"n")
    follownote(value, end);
}

// A term-list entry: the node, with its section locked, at least ten lines of it.
void TTextViewer::followtreenode(std::u16string_view value) {
  host_.tabchanging();
  // The ref is hexadecimal and may start with '$'. A value that cannot be read stops the jump
  // before the tab is saved.
  const std::int32_t ref = wholenumber(value.starts_with(u'$') ? value.substr(1) : value, 16);
  if (ref < 0) return;
  godocnode_addhistory(ref, 0);
  TSorvaneDB& shown = *book();
  TSrcUnpacker& text = shown.text();
  const std::int32_t line = text.linebyvoff(shown.resolvetagref(ref));
  const std::int32_t following = shown.resolvetagref(ref + 1);
  std::int32_t nextline = following > 0 ? text.linebyvoff(following) : formatter_->lockedlast();
  if (nextline - line >= 1 && nextline - line <= 9) nextline = line + 10;
  LockRange(std::max(0, line - 2), nextline + 1);
  host_.contentchange();
}

// A link without attributes names an entry by its caption: an occurrence of the active scheme's entry tag.
// Unlike a "g" link it names no tag, so a text that is no entry's caption is no broken link.
void TTextViewer::followheadword(std::u16string_view text) {
  const TSearchScheme* scheme = formatter_->activescheme();
  if (!scheme || scheme->search.schemetag.empty()) return;
  const std::int32_t ref = book()->findcaption(scheme->search.schemetag, text, 0);
  if (ref >= 0) jumpviewer().godocnode_addhistory(ref, 0);
}

// The occurrence of the tag `value` whose caption is the link's text.
void TTextViewer::followcaption(std::u16string_view value, std::u16string_view text) {
  const std::int32_t ref = book()->findcaption(value, text, 0);
  if (ref < 0) {
    host_.messagebox(TranslateStr(u"link_not_found"), u"Error");
    return;
  }
  jumpviewer().godocnode_addhistory(ref, 0);
}

// The explanation (釋) numbered `value` after the link.
void TTextViewer::followexplanation(std::u16string_view value, std::int32_t after) {
  // The explanation is searched for from the link's end onwards. Without a partner, this viewer
  // saves its tab and leaves excerpt mode before the jump.
  const std::int32_t ref = book()->findtagbyattr(u"釋", u"n", after, value);
  if (ref < 0) return;
  if (!partner_) {
    host_.tabchanging();
    formatter_->setExcerptMode(false);
  }
  jumpviewer().godocnode_addhistory(ref, 0);
}

// The note (註) numbered `value` before the link, shown in the main viewer when it shows this book.
void TTextViewer::follownote(std::u16string_view value, std::int32_t before) {
  // The position is passed negated. The jump adds no refer tab.
  const std::int32_t ref = book()->findtagbyattr(u"註", u"n", -before, value);
  if (ref < 0) return;
  if (master_ && master_->book() == book())
    master_->godocnode(ref, 0);
  else
    godocnode(ref, 0);
}

void TTextViewer::doexternalhyperlink(std::int32_t index) {
  if (!formatter_ || index < 0 || index >= linkcount_) return;
  const TTag& tag = links_[std::size_t(index)].tag;
  if (tag.count == 0) return;
  std::u16string rest = tag.attributes[0].value;
  const std::filesystem::path named = formatter_->LinkDatabaseName(rest);
  // Only links into canon.vdb are handled. The value must read as volume, 'p', page digits, then a
  // single column character.
  if (named.filename() != "canon.vdb") return;
  // volume "p" page column, as 12p345a
  const std::size_t p = rest.find(u'p');
  std::size_t used = 0;
  if (p == rest.npos || p == 0 || rest.size() < p + 3) return;
  const std::int32_t volume = wholenumber(std::u16string_view(rest).substr(0, p));
  const std::int32_t page = leadingnumber(std::u16string_view(rest).substr(p + 1), used);
  // The page digits must end right before the last character. For example, "12p345a" has p at 2
  // and used 3, and 2 + 1 + 3 equals 7 - 1, giving volume 12, page 345, column "a".
  if (volume < 0 || page < 0 || p + 1 + used != rest.size() - 1) return;
  const QString column = qtext(std::u16string_view(rest).substr(rest.size() - 1));
  const QString address = QStringLiteral("http://%1/cgi-bin/goto.pl?book=T&vol=%2&page=%3&col=%4")
                              .arg(qtext(canonhost_))
                              .arg(volume)
                              .arg(page)
                              .arg(column);
  (opener_ ? opener_ : safeopen)(QUrl(address));
}

void TTextViewer::openencyclopedia(std::int32_t index) {
  if (!formatter_ || index < 0 || index >= linkcount_) return;
  const std::u16string text = linktext(links_[std::size_t(index)]);
  const std::string id = book()->identifier();
  const std::string term = UrlEncode(text, false);
  // The subdomain is the first two characters of the book's identifier, and the term is the link
  // text URL-encoded.
  const QString address = QStringLiteral("http://%1.%2/wiki/%3")
                              .arg(QString::fromStdString(id.substr(0, 2)))
                              .arg(qtext(encyclopediahost_))
                              .arg(QString::fromStdString(term));
  (opener_ ? opener_ : safeopen)(QUrl(address, QUrl::TolerantMode));
}

void TTextViewer::showresource(std::u16string value) {
  if (!formatter_ || value.empty()) return;
  const TUrlOpener open = opener_ ? opener_ : safeopen;
  // Only documents leave the reader: a file the book names or carries is handed to the desktop when it is
  // one, and is otherwise left alone.
  const auto openDocument = [&open](const std::filesystem::path& file) {
    const std::filesystem::path document = OpenableDocument(file);
    if (!document.empty()) open(QUrl::fromLocalFile(QFile::decodeName(document.c_str())));
  };
  const QString text = qtext(value);
  // The order of the tests matters. A URL scheme wins first, and only outside addresses are
  // opened. Then '~' means an in-book link, '#' a link id, then an existing local file. Anything
  // else is extracted from the book.
  if (HasUrlScheme(value)) {
    if (const QUrl address(text); IsOutsideAddress(address)) open(address);
  } else if (value.front() == u'~') {
    gosorvanelink(std::u16string_view(value).substr(1));
  } else if (value.front() == u'#') {
    golinkid(value.substr(1), {});
  } else if (QFileInfo(text).isFile()) {
    openDocument(QFile::encodeName(text).toStdString());
  } else {
    const std::filesystem::path extracted = book()->extractresource(value);
    if (extracted.empty()) return;
    // Non-pictures, and pictures when an external image viewer is set, go to the desktop as
    // documents. Other pictures are loaded and shown in the host's picture window.
    if (!ispicturefile(value) || externalimageviewer_) {
      openDocument(extracted);
      return;
    }
    QImage picture;
    if (!LoadPicture(book(), value, programfolder_, picture)) return;
    host_.showpicture(slashtobackslash(value), picture);
  }
}

void TTextViewer::gosorvanelink(std::u16string_view value) {
  if (!formatter_) return;
  const std::size_t dot = value.find(u'.'), eq = value.find(u'=');
  // The form "tag.attr=value" needs a dot before the '=' with neither at the start. A ref that is
  // not found is -1, which godocnode ignores.
  if (dot != value.npos && eq != value.npos && dot >= 1 && eq >= 1 && dot < eq) {
    const std::int32_t ref = book()->findtagbyattr(value.substr(0, dot), value.substr(dot + 1, eq - dot - 1),
                                                   0, value.substr(eq + 1));
    jumpviewer().godocnode(ref, 0);
    return;
  }
  if (value.starts_with(u'#')) {
    const std::int32_t line = wholenumber(value.substr(1));
    if (line > 0) jumpviewer().goline(line);
  }
}

void TTextViewer::buildbacklink(std::u16string_view page) {
  if (!formatter_ || !popupbacklink_) return;
  // The menu is rebuilt on each call. Books with no back links to this page get no submenu. The
  // submenu's data is the book's index in the list.
  popupbacklink_->clear();
  const std::u16string id = utf8ToUtf16(book()->identifier());
  const auto referring = book()->referencedbooks();
  for (std::size_t k = 0; k < referring.size(); ++k) {
    TSorvaneDB* other = referring[k];
    if (!other) continue;
    const TIntList refs = other->getbacklinks(id, page);
    if (refs.getcount() == 0) continue;
    QMenu* submenu = popupbacklink_->addMenu(qtext(std::u16string_view(other->title()).substr(0, 31)));
    submenu->menuAction()->setData(int(k));
    for (std::int32_t i = 0; i < refs.getcount(); ++i) {
      const std::int32_t ref = refs.get(i);
      const std::int32_t voff = other->resolvetagref(ref);
      std::u16string caption = other->headingat(voff + 1);
      // Without a heading, an item reads "pos:" with the target's voff.
      if (caption.empty()) caption = u"pos:" + IntToStr(voff);
      QAction* item = submenu->addAction(qtext(caption));
      item->setData(ref);
      connect(item, &QAction::triggered, this, [this, other, ref] { godocnode_menuitem(*other, ref); });
    }
  }
}

void TTextViewer::nextoccur(std::int32_t position) {
  TSearch* search = formatter_ ? formatter_->activesearch() : nullptr;
  if (!search || search->count() == 0) return;
  TSrcUnpacker& text = book()->text();
  // With no position given, the search starts from the voff of the line after the top. The search
  // is rewound before each seek.
  const std::int32_t from = position >= 0 ? position : text.linevoff(topline_ + 1);
  search->rewind();
  const std::int32_t hit = search->seekafter(from);
  if (search->eof()) {
    host_.warning(TranslateStr(u"no_nextoccur"));
    return;
  }
  goline(text.linebyvoff(hit));
}

void TTextViewer::prevoccur(std::int32_t position) {
  TSearch* search = formatter_ ? formatter_->activesearch() : nullptr;
  if (!search || search->count() == 0) return;
  TSrcUnpacker& text = book()->text();
  const std::int32_t from = position >= 0 ? position : text.linevoff(topline_);
  search->rewind();
  const std::int32_t hit = search->valuebefore(from);
  // A current index of 0 is taken to mean no hit lies before the position.
  if (search->currentindex() == 0) {
    host_.warning(TranslateStr(u"no_prevoccur"));
    return;
  }
  goline(text.linebyvoff(hit));
}

// ---- The locked range and the excerpt page ----

void TTextViewer::LockRange(std::int32_t first, std::int32_t last) {
  if (!formatter_) return;
  formatter_->setlockedrange(first, last);
  // The blocker keeps the new maximum from emitting a value change while the range is set.
  const QSignalBlocker quiet(scrollbar_);
  // For example, a 13-line range with 30 lines per page gives max(30, 13) = 30.
  scrollbar_->setMaximum(std::max(linesperpage_, last - first - linesperpage_ + 30));
}

void TTextViewer::LockRangeByOffset(std::int32_t start, std::int32_t end) {
  if (!formatter_) return;
  TSrcUnpacker& text = book()->text();
  const std::int32_t first = text.linebyvoff(start) - 1;
  // When start is past end, the range runs ten voffs past start. One line of margin is added on
  // each side, and the first line is kept at 0 or above.
  const std::int32_t last = (start > end ? text.linebyvoff(start + 10) : text.linebyvoff(end)) + 1;
  LockRange(std::max(0, first), last);
}

void TTextViewer::UnlockRange() {
  if (!formatter_) return;
  formatter_->setlockedrange(0, unlockedlast_);
  const QSignalBlocker quiet(scrollbar_);
  scrollbar_->setMaximum(std::max(0, unlockedlast_));
}

void TTextViewer::gohotline() {
  // Only a hot line above 0 is gone to, and the page opens one line above it.
  if (hotline_ > 0) goline(std::max(1, hotline_ - 1));
}

void TTextViewer::toggleexcerptmode() {
  if (!formatter_) return;
  TTextFormatter& f = *formatter_;
  // Entering excerpt mode clears hotline_ and returns to the top saved when the mode was last
  // left.
  if (!f.ExcerptMode()) {
    hotline_ = -1;
    f.setExcerptMode(true);
    goline(std::max(1, savedtop_), true);
    return;
  }
  const std::int32_t slot = slotatpoint(lastmouse_.x(), lastmouse_.y());
  const std::int32_t line = f.slot(slot).Line;
  hotline_ = line;
  f.setExcerptMode(false);
  const std::int32_t above = f.slot(slot).Position / lineheight() + 1;
  savedtop_ = topline_;
  goline(std::max(1, line - above), true);
}

void TTextViewer::syncpartner() {
  // This acts only in excerpt mode, and only when the master shows the same book. The master
  // unlocks its range if the line lies outside it, takes the same scheme, marks the line as hot
  // and shows it from two lines above.
  if (!formatter_ || !formatter_->ExcerptMode() || !master_ || master_->book() != book()) return;
  const std::int32_t line = currentline();
  TTextFormatter& other = *master_->formatter();
  if (line < other.lockedfirst() || line > other.lockedlast()) master_->UnlockRange();
  other.setactivescheme(formatter_->activescheme());
  master_->hotline_ = line;
  master_->goline(std::max(1, line - 2));
}

}  // namespace sorvane
