// The tags met while a slot is laid out: the dispatcher that keeps the style stack and the running voff in
// step with the text, and the handlers that change the paint state and record the page's links and marks.
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>

#include "engine/errors.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "render/picture.h"
#include "render/tagnumber.h"
#include "render/textviewer.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

const QColor kGrey(0x7F, 0x7F, 0x7F);

// Upper-cases ASCII letters only; any other character, CJK included, passes through unchanged, so
// tag names match regardless of case only in their Latin letters.
std::u16string upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return out;
}

bool closing(std::u16string_view name) {
  return !name.empty() && name.front() == u'/';
}

}  // namespace

// Each name goes both to the command machine and to tagnames_, which handletag checks before
// running anything; LINK, SLINK and WIKILINK share one pair of handlers, and FILE and EOF draw the
// same grey band at thicknesses 8 and 16.
void TTextViewer::RegisterTags() {
  definetag(u"BOLD", [this] { tagbold(true); });
  definetag(u"/BOLD", [this] { tagbold(false); });
  definetag(u"PN", [this] { tagpagemark(); });
  definetag(u"FILE", [this] { tagband(8); });
  definetag(u"MERGE", [this] { tagmerge(); });
  definetag(u"HL", [this] { taghighlight(true); });
  definetag(u"/HL", [this] { taghighlight(false); });
  definetag(u"IMAGE", [this] { tagimage(); });
  definetag(u"SUB", [this] { tagsubstitute(); });
  for (const char16_t* name : {u"LINK", u"SLINK", u"WIKILINK"}) {
    definetag(name, [this] { taglink(true); });
    std::u16string closer(1, u'/');
    definetag(closer += name, [this] { taglink(false); });
  }
  definetag(u"PR", [this] { tagparagraph(); });
  definetag(u"EOF", [this] { tagband(16); });
}

void TTextViewer::definetag(std::u16string_view name, std::function<void()> handler) {
  // The machine's commands take an atom; the tag handlers ignore it and read the current tag from
  // curtag_ instead.
  commands_.definecommand(name, [handler = std::move(handler)](TAtom&) { handler(); });
  tagnames_.push_back(upper(name));
}

// The order is fixed: curtag_ is parsed first because every handler reads it, the style stack
// moves next, the tag's own 4 voffs are added before the handler (so a link opened here starts
// after its tag), and a "v" attribute's extra comes last.
void TTextViewer::handletag(std::u16string_view token) {
  // Drops the token's first character and a trailing '>', leaving the name and attributes for
  // ParseTag.
  std::u16string_view inner = token.substr(1);
  if (!inner.empty() && inner.back() == u'>') inner.remove_suffix(1);
  curtag_ = ParseTag(inner);
  const std::int32_t style = styleindex(curtag_.name);
  if (style >= 0) {
    if (closing(inner))
      popstyle();
    else if (curtag_.kind != 2)  // an empty element opens no run of the style
      pushstyle(style);
  }
  // Tags whose names begin with '_', opening or closing, and inline tags take no voffs.
  const bool private_ = inner.starts_with(u"_") || inner.starts_with(u"/_");
  if (!private_ && !IsInlineTag(token)) curvoff_ += 4;
  const std::u16string name = upper(TagNameToEnglish(curtag_.rawname));
  // Only the names registered here run: the machine's own commands ("+", "/" ...) are no tags.
  if (std::find(tagnames_.begin(), tagnames_.end(), name) != tagnames_.end()) commands_.execute(name);
  const std::int32_t v = IndexOfAttribute(curtag_, u"v");
  if (v >= 0) {
    // Example: v="12" adds 12 after the tag's 4; a value that does not parse, or lies at or beyond
    // ±0x10000000, adds nothing.
    if (const auto extra = tagnumber(curtag_.attributes[std::size_t(v)].value, 10);
        extra && *extra > -0x10000000 && *extra < 0x10000000)
      curvoff_ += std::int32_t(*extra);
  }
}

std::u16string TTextViewer::firstvalue() const {
  return curtag_.count > 0 ? curtag_.attributes[0].value : std::u16string();
}

// Sets the flag on the stored fonts of the current style, all three variants, so it lasts for
// every later run of that style until a /BOLD clears it.
void TTextViewer::tagbold(bool on) {
  if (fonts_.empty()) return;
  TStyleFonts& style = fonts_[std::size_t(styles_.current(stylecount()))];
  style.normal.setBold(on);
  style.rotated.setBold(on);
  style.fallback.setBold(on);
}

// Only one colour is kept: an opening tag saves the background, and a closing tag brings back
// whatever the last opening saved, even when that opening had no value.
void TTextViewer::taghighlight(bool on) {
  if (!on) {
    background_ = savedbackground_;
    return;
  }
  savedbackground_ = background_;
  const std::u16string value = firstvalue();
  if (value.empty()) return;
  // Blue in the high byte, as the formatter writes its colours.
  const std::uint32_t bgr = std::uint32_t(tagnumber(value, 16).value_or(0));
  // Example: "FF0000" gives bgr 0xFF0000, drawn as red 0, green 0, blue 255; a value that does not
  // parse gives 0, black.
  background_ = QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

void TTextViewer::taglink(bool open) {
  if (open) {
    linkflag_ = true;
    // Once linkcount_ reaches kMaxLinks, every new link uses the slot at index kMaxLinks, and the
    // count stops growing, so later links replace each other there.
    TPageLink& link = links_[std::size_t(std::min(linkcount_, kMaxLinks))];
    link.start = curvoff_;
    link.end = curvoff_;
    link.tag = curtag_;
    link.userlink = !GetAttribute(curtag_, u"userlink").empty();
    link.text.clear();
    return;
  }
  if (!linkflag_) return;
  linkflag_ = false;
  // A relayout for a hit test records nothing: the page's table stays as the paint made it.
  if (!drawing()) return;
  links_[std::size_t(std::min(linkcount_, kMaxLinks))].end = curvoff_;
  if (linkcount_ < kMaxLinks) ++linkcount_;
}

void TTextViewer::tagparagraph() {
  // Alignment is reset by each paragraph; only a first attribute named "a" sets it: RIGHT or 右
  // gives 1, CENTER or 中 gives 2, anything else leaves 0.
  align_ = 0;
  if (curtag_.count > 0 && curtag_.attributes[0].name == u"a") {
    const std::u16string value = upper(curtag_.attributes[0].value);
    if (value == u"RIGHT" || value == u"右") align_ = 1;
    if (value == u"CENTER" || value == u"中") align_ = 2;
  }
  // The indent is the width of two ideographic spaces (U+3000) in the current font, added down the
  // line in vertical text and across it otherwise.
  const std::int32_t indent = QFontMetrics(font()).horizontalAdvance(QString(2, QChar(0x3000)));
  if (vertical_)
    peny_ += indent;
  else
    penx_ += indent;
}

void TTextViewer::tagimage() {
  QImage picture;
  if (!LoadPicture(book(), firstvalue(), programfolder_, picture)) return;
  if (drawing()) painter_->drawImage(penx_, peny_, picture);
  // The pen moves and the line's height grows even when not drawing, so a relayout for a hit test
  // places later text where the paint put it; a picture that fails to load takes no room.
  penx_ += picture.width();
  tallest_ = std::max(tallest_, picture.height());
}

void TTextViewer::tagsubstitute() {
  const QString text = qtext(firstvalue());
  const QFontMetrics metrics(stylefont());
  if (drawing()) {
    painter_->setFont(stylefont());
    painter_->setPen(fontcolour());
    painter_->drawText(QPoint(penx_, peny_ + metrics.ascent()), text);
  }
  penx_ += metrics.horizontalAdvance(text);
}

void TTextViewer::tagband(std::int32_t thickness) {
  if (!drawing() || !inrange_) return;
  if (vertical_)
    painter_->fillRect(QRect(QPoint(penx_ + 20, 20), QPoint(penx_ + 20 + thickness, paintbox_->height())),
                       kGrey);
  else
    painter_->fillRect(QRect(QPoint(20, peny_), QPoint(paintbox_->width(), peny_ + thickness)), kGrey);
}

void TTextViewer::tagmerge() {
  // A merge ends any open link without recording it and drops the style stack back to the base
  // style.
  linkflag_ = false;
  styles_.popall();
  const std::u16string o = GetAttribute(curtag_, u"o");
  const std::u16string seq = GetAttribute(curtag_, u"seq");
  if (drawing()) {
    if (vertical_) {
      painter_->setPen(kGrey);
      const int x = penx_ + linegap() + 4;
      painter_->drawLine(x, peny_, x, paintbox_->height() - 10);
    } else {
      const int size = std::max(0, stylefont().pointSize());
      const QRect area(QPoint(penx_, std::max(1, peny_ - size + 4)), QPoint(widest_, peny_ + size));
      // The same "o" as the previous merge gets only a white strip with a grey dotted line, a
      // point every 4 pixels from penx_ + 8; a new one gets a pink strip with a bold label, e.g.
      // seq "2" and o "A" give "2.A".
      if (o == lastmerged_) {
        painter_->fillRect(area, Qt::white);
        for (int x = penx_ + 5; x < widest_; x += 4) {
          painter_->setPen(kGrey);
          painter_->drawPoint(x + 3, peny_);
        }
      } else {
        painter_->fillRect(area, QColor(0xFF, 0xE0, 0xE0));
        QFont label = stylefont();
        label.setBold(true);
        painter_->setFont(label);
        painter_->setPen(Qt::black);
        const std::u16string text = seq.empty() ? o : seq + u"." + o;
        painter_->drawText(QPoint(penx_, peny_ - 8 + QFontMetrics(label).ascent()), qtext(text));
      }
    }
  }
  // Remembered even when not drawing, so the next merge compares against the last one met in any
  // layout.
  lastmerged_ = o;
}

bool TTextViewer::hasbacklinks(std::u16string_view page) const {
  const TSorvaneDB* shown = book();
  if (!shown) return false;
  // Example: book identifier "bookB" and page "b2" look for an "i" attribute equal to "bookB?b2"
  // in any book the shown one refers to.
  const std::u16string target = utf8ToUtf16(shown->identifier()) + u"?" + std::u16string(page);
  for (const TSorvaneDB* other : shown->referencedbooks())
    if (other && other->findbyattr(u"i", target, 0) >= 0) return true;
  return false;
}

void TTextViewer::tagpagemark() {
  if (!drawing()) return;
  const std::u16string value = firstvalue();
  const QString text = qtext(value);
  const QFontMetrics metrics(stylefont());
  const int w = metrics.horizontalAdvance(text);
  const bool linked = hasbacklinks(value);
  const int gap = linegap();
  const int basesize = std::max(0, defaultfont().pointSize());
  // A linked mark's clickable strip is recorded even when the line lies outside inrange_, across
  // the page width from gap above the pen to one base font size below it.
  if (linked && pagemarkcount() < kMaxPageMarks)
    pagemarks_.push_back({QRect(QPoint(0, peny_ - gap), QPoint(page_.width(), peny_ + basesize)), value});
  if (!inrange_) return;
  QPen dots(kGrey);
  dots.setDashPattern({4, 4});
  painter_->save();
  // A solid white line goes under the dashed grey one so the gaps between dashes show white
  // whatever lies beneath.
  painter_->setPen(Qt::white);
  if (vertical_) {
    const int x = penx_ + gap + 4;
    painter_->drawLine(x, 20, x, paintbox_->height() - w - 10);
    painter_->setPen(dots);
    painter_->drawLine(x, 20, x, paintbox_->height() - w - 10);
  } else {
    painter_->drawLine(20, peny_, page_.width() - w - 20, peny_);
    painter_->setPen(dots);
    painter_->drawLine(20, peny_, page_.width() - w - 20, peny_);
  }
  QFont font = stylefont();
  font.setUnderline(linked);
  painter_->setFont(font);
  painter_->setPen(linked ? QColor(0, 0, 0xFF) : fontcolour());
  if (vertical_) {
    painter_->translate(penx_ + basesize + gap, paintbox_->height() - w - 10);
    painter_->rotate(90);
    painter_->drawText(QPoint(0, metrics.ascent()), text);
  } else {
    // The label is right-aligned 5 pixels from the page's edge; the dotted line ends 15 pixels
    // before it.
    painter_->drawText(QPoint(page_.width() - w - 5, peny_ - gap + metrics.ascent()), text);
  }
  painter_->restore();
}

}  // namespace sorvane
