#pragma once
// The text formatter: the per-book producer of display lines. It fills a fixed array of display slots with
// the lines of a page (every line, or only the lines a filter lets through, with context lines and collapsed
// runs between them), and renders a slot's stored line into the display tag language on demand: the markup
// balanced per line, search hits and markers wrapped in HL tags, the book window's user links inserted, and a
// few stored tags rewritten into links and pictures by the formatter's tag handlers. The text viewer paints
// the slots and the exporters translate them. Plain C++: nothing here knows about Qt.
//
// The display tag language adds these tags to the stored markup (attribute values go in unescaped):
//   <MERGE o="heading" ln="line" seq="n"/>   a collapsed run of lines; ln is the line the run leads to
//   <HL n="BBGGRR">token</HL>                a text token inside a search hit or a marker
//   <LINK i="target" userlink="sorvane" seq="k">, <LINK l="url" userlink="url" seq="k">, </LINK>
//                                            a user link of the book window (k: its index in the list)
//   <LINK m="v">▼v</LINK>, <LINK n="v">▲ v</LINK>            RM and RN
//   <LINK g="name">, </LINK>                 a stored tag whose name begins "-"
//   <LINK f="file">, </LINK>                 a stored element with an attribute f; WPIMAGE and BGPIC
//   <IMAGE a="v"/>, <LINK a="v">label</LINK> IMAGE, and EIMAGE (嵌圖)
//   <LINK dn="$hex">caption</LINK>           an entry of the term list page
//   <EOF/>                                   the end slot
// Colours are 24-bit values with blue in the high byte, written as six upper-case hexadecimal digits.
//
// Positions are voffs (engine/srcpack.h). A slot's Voff is 1 + the voff of the first token of its line's
// text (the text as the store gives a line, without the CR LF that opens it): 0 marks a slot not rendered.
// Inside a display line every text token counts 1 and every tag 4, except private tags ("<_x>", "</_x>")
// and inline tags (engine/tokenize.h IsInlineTag), which count 0 — the rule the book's positions are
// counted by, so hits and markers fall on the tokens they name.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/basetype.h"
#include "engine/command.h"
#include "engine/lists.h"
#include "engine/notes.h"
#include "engine/romblock.h"
#include "engine/search.h"
#include "engine/searchscheme.h"

namespace sorvane {

class TSorvaneDB;
class TWideStringList;

// A language file's text with its one argument put in place of its first "%d" or "%s" (with any flags,
// width or precision between); "%%" stands for "%".
std::u16string formatlocalized(std::u16string_view text, std::u16string_view argument);

// One display line of a page.
struct DisplaySlot {
  std::int32_t Position = 0;  // paint coordinate, written by the viewer
  std::u16string Text;        // the display text; empty until rendered; "<EOF/>" in the end slot
  std::int32_t Line = 0;      // the source line; -1 in the end slot
  std::int32_t Run = 0;       // 1: one line; 2 or more: a collapsed run shown as a MERGE line; -1: end slot
  std::int32_t Seq = 0;       // carried into the seq attribute of a MERGE line
  std::int32_t Voff = 0;      // 0 until rendered; then 1 + the voff of the first token of the line's text
};

// A search scheme defined by a contents-tree tag (樹 or TREE) of the book: its page title, what its "s"
// attribute says it searches, and the ranges its hits are counted by.
struct TTreeScheme : TSearchScheme {
  std::int32_t ref = -1;      // the defining occurrence
  TTag tag;                   // that occurrence's tag, parsed
  std::u16string caption;     // its caption without markup: the title of the scheme's page
  std::u16string spec;        // attribute "s"; its first character chooses the search panel
  std::u16string secondtext;  // attribute "t"
  // Attribute "p", else the scheme tag: the tag whose "pf"/"sf" attributes frame range captions.
  std::u16string rangetag;
  bool linklist = false;  // a "%" scheme: the links of the books that name this one
  // The start voffs of tag "p" when the definition names one; null otherwise.
  std::unique_ptr<TPackedList> ownranges;
  // The dictionary headwords when they come from the tag's caption table (then `entries` points here).
  TROMBlocks entrytable;
};

class TTextFormatter {
 public:
  static constexpr std::int32_t kSlotCount = 8192;
  // The most lines one export takes: a page of them and the one slot that tells whether it goes on.
  static constexpr std::int32_t kExportCapacity = kSlotCount - 1;
  static constexpr std::int32_t kMaxTreeSchemes = 15;
  static constexpr std::int32_t kMaxAncestors = 31;
  static constexpr std::int32_t kMaxOpenMarkers = 16;
  static constexpr std::int32_t kTermListLimit = 152;  // entries listed on the term list page
  static constexpr std::size_t kMaxPictureName = 1024;

  // Filter modes: which lines an excerpt page shows.
  static constexpr std::uint8_t kAllLines = 0;
  static constexpr std::uint8_t kSearchHits = 1;
  static constexpr std::uint8_t kBookmarks = 2;
  static constexpr std::uint8_t kMarkers = 3;
  static constexpr std::uint8_t kUserLinks = 4;
  static constexpr std::uint8_t kTextNotes = 5;

  // A filter callback gets a line and returns the line of the nearest entry after it ("next") or before it
  // ("previous"), setting the entry's index; -1 when there is none.
  using TFilterCallback = std::function<std::int32_t(std::int32_t& index, std::int32_t line)>;
  struct TFilterCallbacks {
    TFilterCallback previous, next;
  };

  // The book must outlive the formatter. Builds the tree schemes and registers the tag handlers.
  explicit TTextFormatter(TSorvaneDB& book);
  virtual ~TTextFormatter() = default;
  TTextFormatter(const TTextFormatter&) = delete;
  TTextFormatter& operator=(const TTextFormatter&) = delete;

  // ---- Settings of the viewer and the book window ----
  // Filters and context lines apply only in excerpt mode.
  bool ExcerptMode() const { return excerptmode_; }
  void setExcerptMode(bool on) { excerptmode_ = on; }
  // Context lines shown before and after each line that passes the filter.
  std::int32_t ExcerptLines() const { return excerptlines_; }
  void setExcerptLines(std::int32_t lines) { excerptlines_ = lines; }
  std::uint8_t FilterMode() const { return filtermode_; }
  void setFilterMode(std::uint8_t mode) { filtermode_ = mode; }
  // Ordinary lines start with two blanks.
  bool ExportMode() const { return exportmode_; }
  void setExportMode(bool on) { exportmode_ = on; }
  // One more for every collapsed run rendered.
  std::int32_t MergeCount() const { return mergecount_; }
  void setMergeCount(std::int32_t count) { mergecount_ = count; }
  // The conversion of every text and caption read (engine/codeconv.h).
  std::int32_t convmode() const { return convmode_; }
  void setconvmode(std::int32_t mode) { convmode_ = mode; }
  // The locked range of lines: the page never shows a line at or after lockedlast, so the book's last stored
  // line is never shown. lockedlast starts as the line count - 1, the line count being the smaller of the
  // header's and the text's.
  std::int32_t lockedfirst() const { return lockedfirst_; }
  std::int32_t lockedlast() const { return lockedlast_; }
  void setlockedrange(std::int32_t first, std::int32_t last) {
    lockedfirst_ = first;
    lockedlast_ = last;
  }
  // The search panel's scheme and search, not owned: filter mode 1, hit marking and the term list.
  TSearchScheme* activescheme() const { return activescheme_; }
  TSearch* activesearch() const { return activesearch_; }
  // The scheme and its search go together (null: no search).
  void setactivescheme(TSearchScheme* scheme) {
    activescheme_ = scheme;
    activesearch_ = scheme ? &scheme->search : nullptr;
  }
  // A search of no scheme: its hits are filtered and marked, and there is no term list.
  void setactivesearch(TSearch* search) {
    activescheme_ = nullptr;
    activesearch_ = search;
  }
  // The book window's markers and user links, not owned; either may be null.
  TNotes* markers() const { return markers_; }
  TNotes* userlinks() const { return userlinks_; }
  void setnotelists(TNotes* markers, TNotes* userlinks) {
    markers_ = markers;
    userlinks_ = userlinks;
  }
  // Colour tables: the general one (0: collapsed-run background of HTML exports; 2, 3, 4: the viewer's own
  // drawing; 5..10: the strong term colours), and per search term (term index modulo 7) the colour of a
  // hit that starts a result of the search and of one that does not.
  const std::array<std::uint32_t, 11>& colors() const { return colors_; }
  const std::array<std::uint32_t, 7>& strongtermcolors() const { return strongtermcolors_; }
  const std::array<std::uint32_t, 7>& lighttermcolors() const { return lighttermcolors_; }

  // The callbacks of filter modes 2..5; other modes are ignored.
  void setfiltercallbacks(std::uint8_t mode, TFilterCallbacks callbacks);
  // The folder that BGPIC pictures are linked from, put in front of their names (empty: the names alone).
  void setbgpicprefix(std::u16string prefix) { bgpicprefix_ = std::move(prefix); }
  const std::u16string& bgpicprefix() const { return bgpicprefix_; }

  TSorvaneDB& book() const { return book_; }

  // ---- Display slots ----
  // REQUIRES 0 <= i < kSlotCount.
  DisplaySlot& slot(std::int32_t i) { return slots_[std::size_t(i)]; }
  const DisplaySlot& slot(std::int32_t i) const { return slots_[std::size_t(i)]; }
  // The filled slots are 0..LastSlot (the end slot included); the viewer's paint overwrites it with the first
  // slot that no longer fits.
  std::int32_t LastSlot() const { return lastslot_; }
  void setLastSlot(std::int32_t slot) { lastslot_ = slot; }
  // The top line of the last fill.
  std::int32_t filltop() const { return filltop_; }

  // Fills the slots from the top line, forwards or backwards: `count` lines (at most 8192), with an
  // excerpt's filter, context lines and collapsed runs when ExcerptMode is on. False when the book's end (or
  // the filter's last line) was reached, the page then ending with the end slot; false with an empty page
  // (one end slot) for a count below 1 or a hit filter without a search.
  bool FillLines(std::int32_t top, std::int32_t count, bool backward);
  // The next or previous line the filter lets through, with the filter entry's index; -1 when none.
  std::int32_t NextVisibleLine(std::int32_t& index, std::int32_t line);
  std::int32_t PrevVisibleLine(std::int32_t& index, std::int32_t line);
  // The line of slot LastSlot - 1: the last slot fully on the painted page (with an end slot, the last text
  // line); slot 0's line for a page of one slot.
  std::int32_t lastline() const;
  // The slot's Voff plus 4 for every leading tag of its text that counts; 0 outside the filled slots.
  std::int32_t slotvoff(std::int32_t i) const;
  // The voff of the first token of a line's text (`text`: the line as the store gives it).
  std::int32_t textstart(std::int32_t line, std::u16string_view text) const;
  // The line of the active search's first hit; 0 without a search that has terms.
  std::int32_t firsthitline();
  // The breadcrumb of a line: the captions of its contents-tree ancestors, outer first, joined by ",", cut
  // short when longer than `width` characters. " " for a line without ancestors; empty (the caller keeps what
  // it shows) when the innermost ancestor is the one of the last call, unless `force` is set.
  void getparentstr(std::int32_t line, std::int32_t width, std::u16string& out, bool force);
  // The ancestors of the last breadcrumb, outer first.
  std::span<const std::int32_t> ancestors() const {
    return std::span<const std::int32_t>(ancestorrefs_).first(std::size_t(ancestorcount_));
  }
  // Fills and renders a page for an exporter: one item per slot, at most count (0..kExportCapacity) of them,
  // each with its line as the object (0 for a collapsed run). A page cut at count items that would end on a
  // collapsed run leaves the run to the next export. `line` becomes the line of the last item (stays when
  // there is none). True iff the page goes on after the items: the export was cut.
  bool ExportLines(std::int32_t& line, TWideStringList& list, bool backward, std::int32_t count);

  // ---- Rendering ----
  // Renders a filled slot into its Text; a slot already rendered, the end slot and slots outside the page
  // are left alone.
  void RenderSlot(std::int32_t i);
  // Sets the handler output for one tag (the text from "<" to ">").
  void HandleTag(std::u16string_view tagtext);
  const std::u16string& tagoutput() const { return tagoutput_; }
  // Every tag of the text through the tag handlers; text hidden by HIDE is left out.
  std::u16string TagsToText(std::u16string_view text);
  // The line with its markup balanced: openers for elements opened on an earlier line in front, closers for
  // elements left open behind (innermost first), every "&lac;" removed.
  static std::u16string BalanceLineTags(std::u16string_view text);

  // ---- Headings, citations and the term list ----
  // The heading of a voff: the template of MERGEHEAD (else EXCERPT) in force there, expanded there.
  std::u16string MergeHeading(std::int32_t voff) const;
  // 《collection》：「excerpt」（《title》精第volume冊，p.page ~ p.page）
  std::u16string CitationText(std::int32_t start, std::int32_t end, std::u16string_view excerpt) const;
  // The excerpt with the citation template of tag 引 (EXCERPT) expanded over the range; "$_;" in the
  // template stands for the excerpt.
  std::u16string CitationHeading(std::int32_t start, std::int32_t end, std::u16string_view excerpt) const;
  // The term list page of the active scheme's entries; empty without a scheme or a query.
  std::u16string BuildTermList() const;
  // The book file a link names before its "?" (the link keeps the part after it); empty, the link unchanged,
  // when the link names no book or names one outside the book folder.
  std::filesystem::path LinkDatabaseName(std::u16string& link) const;

  // ---- Tree schemes ----
  std::int32_t treeschemecount() const { return std::int32_t(treeschemes_.size()); }
  // The settings every scheme's search goes by from its next run on.
  void setsearchsettings(const TSearchSettings& settings);
  // Scheme i in definition order; null outside 0..count - 1.
  TTreeScheme* treescheme(std::int32_t i) const;

 protected:
  // Registers the formatter's tag handlers; the constructor calls it.
  virtual void RegisterTagHandlers();
  // Registers one handler under a command name. Only handlers registered here run for stored tags.
  void definetaghandler(std::u16string_view name, std::function<void()> handler);
  // The tag being handled, and the output its handler sets.
  TTag currenttag_;
  std::u16string tagoutput_;
  bool hide_ = false;

 private:
  struct HitState;
  struct MarkState;

  void buildtreeschemes();
  std::unique_ptr<TTreeScheme> buildtreescheme(std::int32_t ref, std::u16string caption);
  void setschemeranges(TTreeScheme& scheme) const;
  void setschemeentries(TTreeScheme& scheme) const;

  // FillLines helpers.
  bool emptypage();
  bool putslot(std::int32_t n, std::int32_t line, std::int32_t run);
  void headingslot(std::int32_t cur);
  std::int32_t visibleline(std::int32_t& index, std::int32_t line, bool backward);
  void seeksearchtoline(std::int32_t line);
  bool finishfill(bool result);

  // Positions: the stored voff before a line's first token, and the voff of the first token of its text.
  std::int32_t linebefore(std::int32_t line) const;
  std::int32_t linestart(std::int32_t line) const;
  std::int32_t contentstart(std::int32_t line) const;
  std::int32_t followingline(std::int32_t i) const;

  // RenderSlot helpers.
  std::u16string mergeline(std::int32_t i);
  std::u16string ordinaryline(std::u16string_view text, std::int32_t firstvoff);
  std::u16string tagpass(std::u16string_view text);
  bool tracking() const;
  void trackhit(HitState& hits, std::int64_t v);
  void trackmarker(MarkState& marks, std::int64_t v);
  void trackuserlink(std::int64_t v, std::u16string& out);
  void seedmarkers(MarkState& marks, std::int64_t v);
  std::uint32_t termcolor(std::int32_t term, bool strong) const;

  // Tag handlers.
  void handleRM();
  void handleRN();
  void handleWPIMAGE();
  void handleBGPIC();
  void handleIMAGE();
  void handleHIDE();
  std::u16string picturename() const;

  std::u16string captionat(std::u16string_view tag, std::int32_t voff, std::int32_t mode) const;

  TSorvaneDB& book_;
  // The settings.
  bool excerptmode_ = false;
  std::int32_t excerptlines_ = 0;
  std::uint8_t filtermode_ = kAllLines;
  bool exportmode_ = false;
  std::int32_t mergecount_ = 0;
  std::int32_t convmode_ = 0;
  std::int32_t lockedfirst_ = 0;
  std::int32_t lockedlast_ = -1;
  TSearchScheme* activescheme_ = nullptr;
  TSearch* activesearch_ = nullptr;
  TNotes* markers_ = nullptr;
  TNotes* userlinks_ = nullptr;
  std::array<std::uint32_t, 11> colors_{};
  std::array<std::uint32_t, 7> strongtermcolors_{};
  std::array<std::uint32_t, 7> lighttermcolors_{};
  std::int32_t lastslot_ = 0;
  std::array<DisplaySlot, kSlotCount> slots_;
  std::int32_t filled_ = -1;   // the last slot the last fill wrote
  std::int32_t pastfill_ = 0;  // the line a page that ended at the count would go on with
  std::int32_t filltop_ = 0;
  std::array<TFilterCallbacks, 4> filters_;
  std::vector<std::unique_ptr<TTreeScheme>> treeschemes_;
  std::int32_t ancestorcount_ = 0;
  std::array<std::int32_t, kMaxAncestors> ancestorrefs_{};
  std::array<std::u16string, kMaxAncestors> ancestorcaptions_;
  TMiniVM commands_;
  std::vector<std::u16string> handlernames_;  // upper case
  std::u16string pendingclose_;               // the closing tag that ends the open figure link
  // The user link open across slots, by value: the book window may delete its note meanwhile.
  bool openlink_ = false;
  std::int64_t openlinkend_ = 0;
  std::u16string bgpicprefix_;
};

}  // namespace sorvane
