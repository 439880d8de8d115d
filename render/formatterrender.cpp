// Rendering a display slot: the MERGE line of a collapsed run, or a stored line with its markup balanced,
// its search hits and markers wrapped in HL tags and the book window's user links inserted; then every tag
// through the formatter's tag handlers.

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/basetype.h"
#include "engine/multilingual.h"
#include "engine/phrase.h"
#include "engine/tokenize.h"
#include "engine/vdb.h"
#include "engine/widetext.h"
#include "render/textformatter.h"

namespace sorvane {
namespace {

constexpr std::u16string_view kLacuna = u"&lac;";

bool istag(std::u16string_view token) {
  return token.size() >= 2 && token.front() == u'<' && token.back() == u'>';
}

std::u16string withoutlacunae(std::u16string_view text) {
  return text.find(u'&') == std::u16string_view::npos ? std::u16string(text)
                                                      : widereplaceall(kLacuna, u"", text);
}

bool equalsignorecase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
           return upper(x) == upper(y);
         });
}

// What balancing puts around a line: openers of the elements it closes but did not open, and closers of
// the elements it leaves open, innermost first. A tag that was private or inline stays so ("_" in front).
std::pair<std::u16string, std::u16string> balanceparts(std::u16string_view text) {
  struct Open {
    std::u16string name;
    bool flagged;
  };
  std::vector<Open> open;               // innermost last
  std::vector<std::u16string> openers;  // in the order their closers stand in the line
  for (std::size_t lt = text.find(u'<'); lt != std::u16string_view::npos;) {
    const std::size_t gt = text.find(u'>', lt + 1);
    const TTag tag = ParseTag(text.substr(lt + 1, gt == std::u16string_view::npos ? gt : gt - lt - 1));
    const std::u16string underscore = tag.zerowidth ? u"_" : u"";
    if (tag.rawname.starts_with(u'/')) {
      if (!open.empty() && open.back().name == tag.name)
        open.pop_back();
      else
        openers.push_back(u"<" + underscore + tag.name + u">");
    } else if (tag.kind != 2) {
      open.push_back({tag.name, tag.zerowidth != 0});
    }
    if (gt == std::u16string_view::npos) break;
    lt = text.find(u'<', gt + 1);
  }
  std::u16string prefix;
  for (auto it = openers.rbegin(); it != openers.rend(); ++it) prefix += *it;
  std::u16string suffix;
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    suffix += u"</" + std::u16string(it->flagged ? u"_" : u"") + it->name + u">";
  return {std::move(prefix), std::move(suffix)};
}

}  // namespace

// The hit being tracked through one line: the current term and its current hit.
struct TTextFormatter::HitState {
  std::int32_t term = -1;
  std::int64_t h = 0, length = 0;
  bool in = false;
  std::uint32_t colour = 0;
};

// The markers open at the current token, innermost last.
struct TTextFormatter::MarkState {
  struct Open {
    std::int64_t end;
    std::uint32_t colour;
  };
  std::vector<Open> open;
  bool in() const { return !open.empty(); }
  std::uint32_t colour() const { return open.back().colour; }
};

namespace {

std::int64_t hitlengthof(TPhraseHits& term) {
  return std::max<std::int64_t>(term.hitlength(), 1);
}

// The term whose current hit comes first among those not yet passed at v; every term's list is moved past
// the hits that end at or before v.
void pickterm(TSearch& search, std::int64_t v, std::int32_t& term, std::int64_t& h, std::int64_t& length) {
  term = -1;
  for (std::int32_t i = 0; i < search.termcount(); ++i) {
    TPhraseHits& hits = search.term(i);
    while (!hits.eof() && hits.currentindex() > 0 && hits.currentvalue() + hitlengthof(hits) <= v)
      hits.next();
    if (hits.eof() || hits.currentindex() == 0) continue;
    if (term < 0 || hits.currentvalue() < h) {
      term = i;
      h = hits.currentvalue();
      length = hitlengthof(hits);
    }
  }
}

}  // namespace

// ---- Tag handlers ----

void TTextFormatter::definetaghandler(std::u16string_view name, std::function<void()> handler) {
  commands_.definecommand(name, [handler = std::move(handler)](TAtom&) { handler(); });
  std::u16string upper(name);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  handlernames_.push_back(std::move(upper));
}

void TTextFormatter::RegisterTagHandlers() {
  definetaghandler(u"RM", [this] { handleRM(); });
  definetaghandler(u"WPIMAGE", [this] { handleWPIMAGE(); });
  // The closing form closes the picture link that the opening form leaves open.
  definetaghandler(u"/WPIMAGE", [this] { handleWPIMAGE(); });
  definetaghandler(u"BGPIC", [this] { handleBGPIC(); });
  definetaghandler(u"/BGPIC", [this] { handleBGPIC(); });
  definetaghandler(u"IMAGE", [this] { handleIMAGE(); });
  definetaghandler(u"EIMAGE", [this] { handleIMAGE(); });
  definetaghandler(u"RN", [this] { handleRN(); });
  definetaghandler(u"/RN", [this] { handleRN(); });
  definetaghandler(u"HIDE", [this] { handleHIDE(); });
  definetaghandler(u"/HIDE", [this] { handleHIDE(); });
}

namespace {

const TAttribute* firstattribute(const TTag& tag) {
  return tag.count > 0 ? &tag.attributes[0] : nullptr;
}

std::u16string firstvalue(const TTag& tag) {
  const TAttribute* attribute = firstattribute(tag);
  return attribute ? attribute->value : std::u16string();
}

bool closing(const TTag& tag) {
  return tag.rawname.starts_with(u'/');
}

}  // namespace

void TTextFormatter::handleRM() {
  const std::u16string v = firstvalue(currenttag_);
  tagoutput_ = u"<LINK m=\"" + v + u"\">▼" + v + u"</LINK>";
}

void TTextFormatter::handleRN() {
  const std::u16string v = firstvalue(currenttag_);
  tagoutput_ = closing(currenttag_) || v.empty() ? u"" : u"<LINK n=\"" + v + u"\">▲ " + v + u"</LINK>  ";
}

std::u16string TTextFormatter::picturename() const {
  const std::u16string value = firstvalue(currenttag_);
  std::u16string_view name = value;
  if (name.starts_with(u'#')) name.remove_prefix(1);
  return std::u16string(name.substr(0, kMaxPictureName));
}

void TTextFormatter::handleWPIMAGE() {
  tagoutput_ = closing(currenttag_) ? u"</LINK>★" : u"★<LINK f=\"FIGURE/" + picturename() + u".jpg\">";
}

void TTextFormatter::handleBGPIC() {
  tagoutput_ = closing(currenttag_) ? u"</LINK>]" : u"[<LINK f=\"" + bgpicprefix_ + picturename() + u"\">";
}

void TTextFormatter::handleIMAGE() {
  const TAttribute* attribute = firstattribute(currenttag_);
  const std::u16string a = attribute ? attribute->name : u"";
  const std::u16string v = attribute ? attribute->value : u"";
  if (TagNameToEnglish(currenttag_.rawname) == u"EIMAGE")
    tagoutput_ = u"<LINK " + a + u"=\"" + v + u"\">" + TranslateStr(u"image_link") + u"</LINK>";
  else
    tagoutput_ = u"<IMAGE " + a + u"=\"" + v + u"\"/>";
}

void TTextFormatter::handleHIDE() {
  tagoutput_.clear();
  hide_ = !closing(currenttag_);
}

// Only the formatter's own handlers run for a stored tag: a book's tag named like a built-in command of the
// machine ("+", "TONUM") is text to show, not a command to run.
void TTextFormatter::HandleTag(std::u16string_view tagtext) {
  std::u16string_view inner = tagtext;
  if (inner.starts_with(u'<')) inner.remove_prefix(1);
  if (inner.ends_with(u'>')) inner.remove_suffix(1);
  currenttag_ = ParseTag(inner);
  std::u16string privates;
  for (std::int32_t i = 0; i < currenttag_.count; ++i) {
    const TAttribute& attribute = currenttag_.attributes[std::size_t(i)];
    if (attribute.underscore) privates += attribute.value + u" ";
  }
  tagoutput_.clear();
  if (currenttag_.name.starts_with(u'-')) {
    tagoutput_ = currenttag_.kind == 1 ? u"</LINK>" : u"<LINK g=\"" + currenttag_.rawname.substr(1) + u"\">";
  } else {
    const std::u16string english = TagNameToEnglish(currenttag_.rawname);
    const bool own = std::any_of(handlernames_.begin(), handlernames_.end(),
                                 [&](const std::u16string& name) { return equalsignorecase(name, english); });
    if (own && commands_.iscommand(english))
      commands_.execute(english);
    else
      tagoutput_ = u"<" + std::u16string(inner) + u">";
    if (!pendingclose_.empty() && currenttag_.rawname == pendingclose_) {
      tagoutput_.insert(0, u"</LINK>");
      pendingclose_.clear();
    }
    const std::int32_t f = IndexOfAttribute(currenttag_, u"f");
    if (f >= 0 && !currenttag_.attributes[std::size_t(f)].value.empty() && currenttag_.kind != 2) {
      tagoutput_.insert(0, u"<LINK f=\"" + currenttag_.attributes[std::size_t(f)].value + u"\">");
      pendingclose_ = u"/" + currenttag_.rawname;
    }
  }
  tagoutput_.insert(0, privates);
}

std::u16string TTextFormatter::tagpass(std::u16string_view text) {
  hide_ = false;
  std::u16string out;
  out.reserve(text.size());
  TTokenizer tokenizer(text);
  while (!tokenizer.eof()) {
    const std::u16string_view token = tokenizer.NextToken();
    if (istag(token)) {
      HandleTag(token);
      if (!hide_) out += tagoutput_;
    } else if (!hide_) {
      out += token;
    }
  }
  return out;
}

std::u16string TTextFormatter::TagsToText(std::u16string_view text) {
  return tagpass(text);
}

std::u16string TTextFormatter::BalanceLineTags(std::u16string_view text) {
  auto [prefix, suffix] = balanceparts(text);
  return prefix + withoutlacunae(text) + suffix;
}

// ---- Rendering ----

std::int32_t TTextFormatter::followingline(std::int32_t i) const {
  return i < filled_ ? slots_[std::size_t(i + 1)].Line : pastfill_;
}

void TTextFormatter::RenderSlot(std::int32_t i) {
  if (i < 0 || i > filled_) return;
  DisplaySlot& s = slots_[std::size_t(i)];
  if (s.Line < 0 || s.Run < 0 || s.Voff != 0) return;
  std::u16string text;
  if (s.Run > 1) {
    s.Voff = clampToInt32(std::int64_t(linestart(s.Line)) + 1);
    if (i > 0 && slots_[std::size_t(i - 1)].Voff == 0) slots_[std::size_t(i - 1)].Voff = s.Voff;
    text = mergeline(i);
    ++mergecount_;
    s.Voff = 0;  // a run is built again whenever it is shown
  } else {
    const std::u16string stored = book_.text().getline(s.Line, convmode_);
    if (stored.empty()) return;
    const std::int32_t first = textstart(s.Line, stored);
    s.Voff = clampToInt32(std::int64_t(first) + 1);
    if (i > 0 && slots_[std::size_t(i - 1)].Voff == 0) slots_[std::size_t(i - 1)].Voff = s.Voff;
    // A heading slot of a page from line 0 (Run 0) is an empty line.
    if (s.Run == 1) {
      text = ordinaryline(stored, first);
      if (exportmode_) text.insert(0, u"  ");
    }
  }
  s.Text = tagpass(text);
}

std::u16string TTextFormatter::mergeline(std::int32_t i) {
  const DisplaySlot& s = slots_[std::size_t(i)];
  const std::int32_t next = followingline(i);
  std::u16string heading, seq;
  if (filtermode_ != kSearchHits) {
    heading = MergeHeading(linebefore(clampToInt32(std::int64_t(next) + 1)));
    if (s.Seq > 0) seq = IntToStr(s.Seq);
  } else {
    std::int32_t hit = 0;
    if (activesearch_) {
      activesearch_->seekafter(linebefore(s.Line));
      if (!activesearch_->eof()) hit = activesearch_->currentvalue();
    }
    if (activesearch_ && !activesearch_->schemetag.empty())
      // Past a structural tag that opens the line: the line may open the range it belongs to.
      heading =
          captionat(activesearch_->schemetag, clampToInt32(std::int64_t(linestart(next)) + 4), convmode_);
    else
      heading = MergeHeading(hit);
    seq = IntToStr(s.Seq);
  }
  return u"<MERGE o=\"" + heading + u"\" ln=\"" + IntToStr(next) + u"\" seq=\"" + seq + u"\"/>";
}

bool TTextFormatter::tracking() const {
  return (activesearch_ && activesearch_->hasterms()) || (markers_ && markers_->getcount() > 0) ||
         (userlinks_ && userlinks_->getcount() > 0);
}

std::uint32_t TTextFormatter::termcolor(std::int32_t term, bool strong) const {
  const std::size_t k = std::size_t(term % 7);
  return strong ? strongtermcolors_[k] : lighttermcolors_[k];
}

// Positions are counted on the stored line alone: the openers balancing puts in front and the "&lac;" it
// takes out do not move the tokens the book's positions name.
std::u16string TTextFormatter::ordinaryline(std::u16string_view text, std::int32_t firstvoff) {
  if (!tracking()) return BalanceLineTags(text);
  auto [prefix, suffix] = balanceparts(text);
  const bool hitsactive = activesearch_ && activesearch_->hasterms();
  HitState hits;
  if (hitsactive) {
    for (std::int32_t t = 0; t < activesearch_->termcount(); ++t) {
      TPhraseHits& term = activesearch_->term(t);
      // From the first hit that reaches the line: one that starts before it may end inside it.
      term.seekafter(std::max(0, clampToInt32(std::int64_t(firstvoff) - std::max(term.tokencount, 1))));
    }
    pickterm(*activesearch_, firstvoff, hits.term, hits.h, hits.length);
  }
  MarkState marks;
  seedmarkers(marks, firstvoff);

  std::u16string out = std::move(prefix);
  const bool blanksfree = book_.headerflag1() != 0;
  TTokenizer tokenizer(text);
  std::int64_t v = firstvoff;
  while (!tokenizer.eof()) {
    const std::u16string_view token = tokenizer.NextToken();
    const std::int32_t cost = tokenizer.tokencost();
    const bool tag = token.starts_with(u'<');
    if (hitsactive) trackhit(hits, v);
    trackmarker(marks, v);
    trackuserlink(v, out);
    const std::u16string piece = withoutlacunae(token);
    if (!tag && !piece.empty() && (hits.in || marks.in())) {
      out += u"<HL n=\"";
      out += IntToHex(hits.in ? hits.colour : marks.colour(), 6);
      out += u"\">";
      out += piece;
      out += u"</HL>";
    } else {
      out += piece;
    }
    if (tag)
      v += cost;
    else if (!blanksfree || !widetrim(token).empty())
      v += 1;
  }
  // A user link that ends with the line's last token closes on this line, not at the next line's start.
  if (openlink_ && openlinkend_ <= v) {
    out += u"</LINK>";
    openlink_ = false;
  }
  return out + suffix;
}

void TTextFormatter::trackhit(HitState& hits, std::int64_t v) {
  TSearch& search = *activesearch_;
  if (hits.in && v >= hits.h + hits.length) {
    hits.in = false;
    search.term(hits.term).next();
    pickterm(search, v, hits.term, hits.h, hits.length);
  }
  // A hit that no token of the line stood on (a book whose positions disagree with its text) is passed.
  if (!hits.in && hits.term >= 0 && v >= hits.h + hits.length)
    pickterm(search, v, hits.term, hits.h, hits.length);
  if (!hits.in && hits.term >= 0 && hits.h <= v && v < hits.h + hits.length) {
    // A term hit that starts a result of the search is strong, one that only takes part in it light.
    search.seekafter(clampToInt32(hits.h - 1));
    hits.colour = termcolor(hits.term, search.currentvalue() == hits.h);
    hits.in = true;
  }
}

// Markers that began before the line and reach into it are open at its first token.
void TTextFormatter::seedmarkers(MarkState& marks, std::int64_t v) {
  if (!markers_) return;
  std::vector<std::pair<std::int32_t, const TNote*>> spanning;
  for (std::int32_t i = 0; i < markers_->getcount(); ++i) {
    const std::int32_t start = markers_->get(i);
    if (markers_->sorted() && start >= v) break;
    const TNote* note = markers_->getnote(i);
    if (note && start < v && std::int64_t(start) + note->Length > v) spanning.emplace_back(start, note);
  }
  std::stable_sort(spanning.begin(), spanning.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [start, note] : spanning) {
    if (marks.open.size() == std::size_t(kMaxOpenMarkers)) break;
    marks.open.push_back({std::int64_t(start) + note->Length, std::uint32_t(note->Attr)});
  }
}

void TTextFormatter::trackmarker(MarkState& marks, std::int64_t v) {
  if (!markers_) return;
  // Every marker that has ended closes, not just the innermost: markers may overlap without nesting.
  std::erase_if(marks.open, [v](const MarkState::Open& open) { return open.end <= v; });
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return;
  const std::int32_t i = markers_->indexof(std::int32_t(v));
  if (i < 0 || marks.open.size() >= std::size_t(kMaxOpenMarkers)) return;
  if (const TNote* note = markers_->getnote(i))
    marks.open.push_back({v + note->Length, std::uint32_t(note->Attr)});
}

void TTextFormatter::trackuserlink(std::int64_t v, std::u16string& out) {
  if (openlink_) {
    if (openlinkend_ <= v) {
      out += u"</LINK>";
      openlink_ = false;
    }
    return;
  }
  if (!userlinks_ || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max())
    return;
  const std::int32_t i = userlinks_->indexof(std::int32_t(v));
  const TNote* note = i < 0 ? nullptr : userlinks_->getnote(i);
  if (!note) return;
  openlink_ = true;
  openlinkend_ = v + note->Length;
  if ((note->Attr & 0xFF) == 1)
    out += u"<LINK l=\"" + note->Text + u"\" userlink=\"url\" seq=\"" + IntToStr(i) + u"\">";
  else
    out += u"<LINK i=\"" + note->Text + u"\" userlink=\"sorvane\" seq=\"" + IntToStr(i) + u"\">";
}

}  // namespace sorvane
