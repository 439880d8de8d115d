// The formatter's construction with the book's tree schemes, the filling of the display slots, line
// navigation under a filter, the breadcrumb and the feeding of pages to an exporter. Rendering is in
// render/formatterrender.cpp, headings, citations and the term list in render/citations.cpp.

#include "render/textformatter.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/attrtable.h"
#include "engine/basetype.h"
#include "engine/tokenize.h"
#include "engine/vdb.h"
#include "engine/widestrings.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

constexpr std::size_t kMaxSchemeName = 32;  // a scheme's name, section or topic table name
constexpr std::size_t kShortCaption = 6;    // a breadcrumb caption cut short keeps this many characters
constexpr std::size_t kMinCaptionWord = 3;  // ... or its first word, when that has at least this many

// A breadcrumb caption made short: cut at its first blank that has at least three characters before it,
// else after six characters with "..." appended; a surrogate pair is never split.
std::u16string shortcaption(const std::u16string& caption) {
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (i >= kMinCaptionWord && (caption[i] == u' ' || caption[i] == u'\u3000'))
      return widetrim(caption.substr(0, i));
    if (i == kShortCaption) {
      const std::size_t cut = isHighSurrogate(caption[i - 1]) ? i - 1 : i;
      return widetrim(caption.substr(0, cut)) + u"...";
    }
  }
  return caption;
}

// The name under which the book stores a tag (its Chinese or English form); empty when it has none.
std::u16string storedname(const TSorvaneDB& book, std::u16string_view tag) {
  const std::int32_t index = book.tagindex(tag);
  return index < 0 ? std::u16string() : book.tags().getname(index);
}

}  // namespace

TTextFormatter::TTextFormatter(TSorvaneDB& book) : book_(book) {
  colors_ = {0xE0E0FF, 0xF0F0F0, 0x7F7FFF, 0x0000FF, 0x7F007F, 0, 0, 0, 0, 0, 0};
  // Six colours per table and a seventh of our own, orange, for the seventh term.
  strongtermcolors_ = {0xFF7F7F, 0x7FFF7F, 0xFFFF7F, 0x7FFFFF, 0xFF7FFF, 0x7F7FFF, 0x7FBFFF};
  lighttermcolors_ = {0xFFCFCF, 0xCFFFCF, 0xFFFFCF, 0xCFFFFF, 0xFFCFFF, 0xCFCFFF, 0xCFE7FF};
  std::copy_n(strongtermcolors_.begin(), 6, colors_.begin() + 5);
  RegisterTagHandlers();
  buildtreeschemes();
  // A header that claims more lines than the text holds would have the page show lines that do not exist.
  const std::int64_t lines = std::min<std::int64_t>(book_.linecount(), book_.text().linecount());
  lockedlast_ = clampToInt32(lines - 1);
}

void TTextFormatter::setfiltercallbacks(std::uint8_t mode, TFilterCallbacks callbacks) {
  if (mode >= kBookmarks && mode <= kTextNotes) filters_[mode - kBookmarks] = std::move(callbacks);
}

TTreeScheme* TTextFormatter::treescheme(std::int32_t i) const {
  return i >= 0 && i < treeschemecount() ? treeschemes_[std::size_t(i)].get() : nullptr;
}

// ---- Tree schemes ----

void TTextFormatter::setsearchsettings(const TSearchSettings& settings) {
  for (const std::unique_ptr<TTreeScheme>& scheme : treeschemes_) scheme->search.setsettings(settings);
}

void TTextFormatter::buildtreeschemes() {
  for (std::int32_t k = 1; k <= kMaxTreeSchemes; ++k) {
    std::int32_t ref = book_.tagref(u"樹", k);
    if (book_.resolvetagref(ref) <= 0) ref = book_.tagref(u"TREE", k);
    const std::u16string caption = widetrim(book_.tagcaption(ref, 0, 0));
    if (caption.empty()) break;
    treeschemes_.push_back(buildtreescheme(ref, caption));
  }
}

std::unique_ptr<TTreeScheme> TTextFormatter::buildtreescheme(std::int32_t ref, std::u16string caption) {
  auto scheme = std::make_unique<TTreeScheme>();
  TSearch& search = scheme->search;
  scheme->attributenames.setCommaText(book_.getattr(ref, u"o"));
  scheme->ref = ref;
  scheme->caption = StripTags(caption);
  scheme->tag = book_.gettag(ref);
  scheme->spec = GetAttribute(scheme->tag, u"s");
  scheme->secondtext = GetAttribute(scheme->tag, u"t");

  const std::u16string& spec = scheme->spec;
  const std::u16string_view rest =
      spec.size() > 1 ? std::u16string_view(spec).substr(1) : std::u16string_view();
  const std::u16string_view name = rest.substr(0, kMaxSchemeName);
  switch (spec.empty() ? u'\0' : spec[0]) {
    case u'$':
      splitattrpath(rest, search.schemetag, search.schemeattribute, search.schemevalue);
      break;
    case u'@':
      search.setname(nullptr, name);
      break;
    case u'^': {
      search.topicname = name;
      Bytes table = book_.topics().getitembyname(name);
      if (table.data() == nullptr) table = book_.rootdirectory().getitembyname(name);
      if (table.data() != nullptr) search.topictable = TROMBlocks(table);
      break;
    }
    case u'~':
      search.setname(&book_, name);
      break;
    case u'%':
      scheme->linklist = true;
      break;
    case u'*':
      if (!rest.empty()) splitattrpath(rest, search.schemetag, search.schemeattribute, search.schemevalue);
      break;
    default:
      splitattrpath(spec, search.schemetag, search.schemeattribute, search.schemevalue);
  }
  setschemeranges(*scheme);
  setschemeentries(*scheme);

  const std::u16string p = GetAttribute(scheme->tag, u"p");
  scheme->rangetag = p.empty() ? search.schemetag : p;
  if (!p.empty()) scheme->ownranges = book_.tagpositions(storedname(book_, p));
  search.setname(&book_, search.nametext());
  return scheme;
}

// The ranges hits are counted by: the occurrences of the scheme tag (those that carry the scheme attribute
// when the book has a table of it), or the occurrences of any tag whose attribute has the scheme value.
void TTextFormatter::setschemeranges(TTreeScheme& scheme) const {
  const TSearch& search = scheme.search;
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
  if (!search.schemetag.empty()) {
    const std::u16string tag = storedname(book_, search.schemetag);
    if (tag.empty()) return;
    const TAttrTable* table =
        book_.attrtable(search.schemeattribute.empty() ? tag : tag + u"." + search.schemeattribute);
    if (table && table->keyed()) {
      for (std::int32_t i = 0; i < table->count(); ++i) {
        const std::int32_t ref = std::int32_t(table->key(i));
        ranges.emplace_back(ref, book_.resolvetagref(ref));
      }
    } else if (const TPackedList* starts = book_.gettaglist(tag)) {
      std::vector<std::int32_t> values;
      starts->appendvalues(values);
      const std::int32_t index = book_.tagindex(tag);
      for (std::size_t n = 0; n < values.size(); ++n)
        ranges.emplace_back(TSorvaneDB::maketagref(index, std::int32_t(n + 1)), values[n]);
    }
  } else if (!search.schemeattribute.empty() && !search.schemevalue.empty()) {
    TPackedList starts;
    const TIntList found = book_.attrpositions(search.schemeattribute, search.schemevalue, starts);
    for (std::int32_t i = 0; i < found.getcount(); ++i)
      ranges.emplace_back(found.get(i), std::int32_t(found.getobject(i)));
  }
  if (!ranges.empty()) scheme.setranges(std::move(ranges));
}

// A dictionary scheme's headwords: the scheme tag's captions, else the sorted table of its attribute.
void TTextFormatter::setschemeentries(TTreeScheme& scheme) const {
  const TSearch& search = scheme.search;
  const std::u16string tag = storedname(book_, search.schemetag);
  if (tag.empty()) return;
  if (const Bytes captions = book_.caches().getitembyname(tag); captions.data() != nullptr) {
    scheme.entrytable = TROMBlocks(captions);
    scheme.entries = &scheme.entrytable;
  } else if (!search.schemeattribute.empty()) {
    if (const TAttrTable* sorted = book_.sortedattrtable(tag + u"." + search.schemeattribute))
      scheme.entries = &sorted->blocks();
  }
}

// ---- Positions ----

std::int32_t TTextFormatter::linebefore(std::int32_t line) const {
  return std::max(book_.text().linevoff(line), 0);
}

// The voff of the first token after a line's CR LF (the book's first token for line 0); a book with header
// flag 1 counts no blanks, so there the CR LF takes no position.
std::int32_t TTextFormatter::linestart(std::int32_t line) const {
  if (line <= 0) return 1;
  return clampToInt32(std::int64_t(linebefore(line)) + (book_.headerflag1() ? 1 : 2));
}

// A line whose text begins with blanks shares its first token with the CR LF before it: the store gives the
// blanks without the line break, but they were counted as one token with it.
std::int32_t TTextFormatter::textstart(std::int32_t line, std::u16string_view text) const {
  const TTokenizer tokenizer(text);
  if (line > 0 && !book_.headerflag1() && !text.empty() && tokenizer.IsSpace())
    return clampToInt32(std::int64_t(linebefore(line)) + 1);
  return linestart(line);
}

// The voff of a line's first text token, past the tags that open the line: a line that opens a section
// belongs to it.
std::int32_t TTextFormatter::contentstart(std::int32_t line) const {
  const std::u16string text = book_.text().getline(line, 0);
  std::int64_t voff = textstart(line, text);
  TTokenizer tokenizer(text);
  while (!tokenizer.eof() && tokenizer.NextToken().starts_with(u'<')) voff += tokenizer.tokencost();
  return clampToInt32(voff);
}

// ---- Filling ----

bool TTextFormatter::putslot(std::int32_t n, std::int32_t line, std::int32_t run) {
  if (n < 0 || n >= kSlotCount) return false;
  DisplaySlot& s = slots_[std::size_t(n)];
  s.Line = line;
  s.Run = run;
  s.Voff = 0;
  s.Seq = 0;
  return true;
}

bool TTextFormatter::emptypage() {
  DisplaySlot& end = slots_[0];
  end = DisplaySlot{end.Position, u"<EOF/>", -1, -1, 0, 0};
  lastslot_ = filled_ = 0;
  return false;
}

void TTextFormatter::seeksearchtoline(std::int32_t line) {
  if (activesearch_) activesearch_->seekafter(linebefore(line));
}

void TTextFormatter::headingslot(std::int32_t cur) {
  putslot(0, cur, cur);
  seeksearchtoline(cur);
  slots_[0].Seq = filtermode_ == kSearchHits && activesearch_ ? activesearch_->currentindex() : 1;
}

std::int32_t TTextFormatter::visibleline(std::int32_t& index, std::int32_t line, bool backward) {
  return backward ? PrevVisibleLine(index, line) : NextVisibleLine(index, line);
}

bool TTextFormatter::finishfill(bool result) {
  if (excerptmode_ && filtermode_ != kSearchHits && filled_ >= 0 && slots_[0].Run > 1) slots_[0].Seq = 0;
  return result;
}

bool TTextFormatter::FillLines(std::int32_t top, std::int32_t count, bool backward) {
  for (DisplaySlot& s : slots_) s.Text.clear();
  filltop_ = top;
  filled_ = -1;
  // A new page: a user link left open on another page is not continued.
  openlink_ = false;
  if (count < 1) return emptypage();
  count = std::min(count, kSlotCount);
  if (excerptmode_ && filtermode_ == kSearchHits && (!activescheme_ || !activescheme_->search.hasterms()))
    return emptypage();
  const bool filtering =
      excerptmode_ && (filtermode_ != kSearchHits || (activesearch_ && activesearch_->count() > 0));
  const std::int32_t context = excerptmode_ ? std::clamp(excerptlines_, 0, kSlotCount) : 0;

  std::int32_t cur = std::max(top, 0);
  std::int32_t index = 0;
  if (filtering) {
    const std::int32_t visible = visibleline(index, cur, backward);
    if (visible != -1) cur = visible;
  }
  std::int32_t n = 0;  // the next slot to write
  while (n < count) {
    if (n == 0 && filtering) {
      headingslot(cur);
      n = 1;
    }
    if (lockedlast_ <= cur) break;
    // Context before, from at most `context` lines above and never above line 0; lines already on the page
    // are not repeated.
    std::int32_t from = std::max(0, cur - context);
    while (from < cur && n > 0 && slots_[std::size_t(n - 1)].Run == 1 &&
           slots_[std::size_t(n - 1)].Line >= from)
      ++from;
    bool full = false;
    for (; from < cur && !full; ++from) full = !putslot(n++, from, 1);
    if (full || !putslot(n, cur, 1)) {
      n = std::min(n, kSlotCount);
      break;
    }
    ++n;
    // Context after, up to the last line a page shows. A page filled backwards goes on from the line the
    // filter let through: from the last context line it would come back to that line and never leave it.
    const std::int32_t shown = cur;
    for (std::int32_t k = 0; k < context && cur + 1 < lockedlast_ && putslot(n, cur + 1, 1); ++k) {
      ++cur;
      ++n;
    }
    if (backward) cur = shown;
    const std::int32_t next = visibleline(index, cur, backward);
    if (next < 0 || next == cur) {
      if (n >= kSlotCount) break;  // a full page: the next fill meets the end
      DisplaySlot& end = slots_[std::size_t(n)];
      end = DisplaySlot{end.Position, u"<EOF/>", -1, -1, 0, 0};
      lastslot_ = filled_ = n;
      return finishfill(false);
    }
    const std::int64_t gap = std::abs(std::int64_t(next) - cur);
    if (gap > 1) {
      const std::int32_t first = backward ? cur - 1 : cur + 1;
      if (!putslot(n, first, std::int32_t(gap - 1))) break;
      seeksearchtoline(first);
      if (filtermode_ == kSearchHits)
        slots_[std::size_t(n)].Seq = activesearch_ ? activesearch_->currentindex() : 0;
      else if (filtermode_ >= kBookmarks)
        slots_[std::size_t(n)].Seq = clampToInt32(std::int64_t(index) + 1);
      ++n;
    }
    cur = next;
  }
  pastfill_ = cur;
  lastslot_ = filled_ = n - 1;
  return finishfill(true);
}

std::int32_t TTextFormatter::NextVisibleLine(std::int32_t& index, std::int32_t line) {
  std::int64_t r = line;
  if (excerptmode_) {
    if (filtermode_ == kSearchHits) {
      if (activesearch_ && activesearch_->hasterms()) {
        const std::int32_t hit = activesearch_->seekafter(linebefore(clampToInt32(std::int64_t(line) + 1)));
        index = activesearch_->currentindex();
        // No hit after the line: the filter has no further line.
        r = activesearch_->eof() ? -1 : book_.text().linebyvoff(hit);
      }
    } else if (filtermode_ >= kBookmarks && filtermode_ <= kTextNotes) {
      if (const TFilterCallback& next = filters_[filtermode_ - kBookmarks].next) r = next(index, line);
    }
  }
  if (r == line) r = std::int64_t(line) + 1;
  return r < line || r > std::numeric_limits<std::int32_t>::max() ? -1 : std::int32_t(r);
}

std::int32_t TTextFormatter::PrevVisibleLine(std::int32_t& index, std::int32_t line) {
  std::int64_t r = line;
  if (excerptmode_) {
    if (filtermode_ == kSearchHits) {
      if (activesearch_ && activesearch_->hasterms()) {
        // The hits of the lines above: those up to the voff before the line's first token.
        const std::int32_t hit = activesearch_->valuebefore(clampToInt32(std::int64_t(linebefore(line)) + 1));
        index = activesearch_->currentindex();
        r = index == 0 ? -1 : book_.text().linebyvoff(hit);
      }
    } else if (filtermode_ >= kBookmarks && filtermode_ <= kTextNotes) {
      if (const TFilterCallback& previous = filters_[filtermode_ - kBookmarks].previous)
        r = previous(index, line);
    }
  }
  if (r == line) r = std::int64_t(line) - 1;
  return r > line ? -1 : std::int32_t(std::max<std::int64_t>(r, -1));
}

std::int32_t TTextFormatter::lastline() const {
  return slots_[std::size_t(std::clamp<std::int64_t>(std::int64_t(lastslot_) - 1, 0, kSlotCount - 1))].Line;
}

std::int32_t TTextFormatter::slotvoff(std::int32_t i) const {
  if (i < 0 || i > filled_) return 0;
  const DisplaySlot& s = slots_[std::size_t(i)];
  std::int64_t voff = s.Voff;
  TTokenizer tokenizer(s.Text);
  while (!tokenizer.eof() && tokenizer.NextToken().starts_with(u'<')) voff += tokenizer.tokencost();
  return clampToInt32(voff);
}

std::int32_t TTextFormatter::firsthitline() {
  if (!activesearch_ || !activesearch_->hasterms()) return 0;
  activesearch_->rewind();
  return book_.text().linebyvoff(activesearch_->next());
}

// ---- Breadcrumb ----

void TTextFormatter::getparentstr(std::int32_t line, std::int32_t width, std::u16string& out, bool force) {
  out.clear();
  const std::int32_t voff = contentstart(line);
  std::vector<std::int32_t> path;
  book_.gettagpath(book_.treecaption(voff), voff, path);
  // Levels before their first occurrence (occurrence 0) are no ancestors.
  const auto none = std::find_if(path.begin(), path.end(),
                                 [&](std::int32_t ref) { return book_.decodetagref(ref).n == 0; });
  path.erase(none, path.end());
  if (path.size() > std::size_t(kMaxAncestors)) path.resize(std::size_t(kMaxAncestors));
  const std::int32_t count = std::int32_t(path.size());
  if (count == 0) {
    out = u" ";
    return;
  }
  if (!force && count == ancestorcount_ && path.back() == ancestorrefs_[std::size_t(count - 1)]) return;

  std::size_t total = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    std::u16string caption = book_.tagcaption(path[i], convmode_, 0);
    std::replace(caption.begin(), caption.end(), u'\u3000', u' ');
    std::replace(caption.begin(), caption.end(), u'\uFF0E', u'.');
    ancestorrefs_[i] = path[i];
    ancestorcaptions_[i] = widetrim(caption);
    total += ancestorcaptions_[i].size();
  }
  const bool shorten = std::int64_t(total) > width;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out += u',';
    out += shorten ? shortcaption(ancestorcaptions_[i]) : ancestorcaptions_[i];
  }
  ancestorcount_ = count;
}

// ---- Export ----

bool TTextFormatter::ExportLines(std::int32_t& line, TWideStringList& list, bool backward,
                                 std::int32_t count) {
  list.Clear();
  count = std::clamp(count, 0, kExportCapacity);
  // One slot more than the export takes, to tell whether the page goes on after it. That slot is not
  // rendered: what it shows belongs to the next export (a collapsed run there counts nowhere).
  FillLines(line, count + 1, backward);
  openlink_ = false;
  bool goesOn = false;
  std::int32_t last = -1;  // the last slot exported
  for (std::int32_t k = 0; k <= filled_; ++k) {
    const DisplaySlot& s = slots_[std::size_t(k)];
    if (s.Line == -1 && s.Run == -1) break;  // the end slot
    if (k == count) {
      goesOn = true;
      break;
    }
    RenderSlot(k);
    list.AddObject(s.Text, s.Run == 1 ? s.Line : 0);
    last = k;
  }
  // A cut page that ends on a collapsed run leaves the run to the next export.
  if (goesOn && last >= 0 && slots_[std::size_t(last)].Text.starts_with(u"<MERGE")) {
    list.Delete(list.GetCount() - 1);
    --last;
  }
  line = last >= 0 ? slots_[std::size_t(last)].Line : std::max(line, 0);
  return goesOn;
}

}  // namespace sorvane
