#include "render/exporter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <cwchar>
#include <iterator>
#include <optional>

#include "engine/multilingual.h"
#include "engine/search.h"
#include "engine/tokenize.h"
#include "engine/widetext.h"
#include "render/tagnumber.h"
#include "render/textformatter.h"

namespace sorvane {
namespace {

// The version the signature line names: 3 and 1115942 in hexadecimal.
constexpr std::u16string_view kSignature = u"by Sorvane3 exporter 3.110726";

// A colour 0xRRGGBB as HTML writes it: "#RRGGBB", and nothing else, so a colour never carries a style of its
// own into the document.
std::u16string rgbcolour(std::uint32_t rgb) {
  // Named first: GCC 12 warns falsely (-Wrestrict) of a literal joined to a temporary string.
  const std::u16string digits = IntToHex(rgb & 0xFFFFFFu, 6);
  return u"#" + digits;
}

// A colour value 0xBBGGRR (the formatter's and the colour dialog's) as HTML writes it: red, green, blue.
std::u16string htmlcolour(std::uint32_t bgr) {
  return rgbcolour(((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu));
}

// A highlight's stored colour (hexadecimal 0xBBGGRR, as the viewer reads it) as HTML writes it; empty when
// the value is no colour, for the value may come from the book's own text.
std::u16string highlightcolour(std::u16string_view value) {
  const std::optional<std::int64_t> bgr = tagnumber(value, 16);
  if (!bgr || *bgr < 0 || *bgr > 0xFFFFFF) return {};
  return htmlcolour(std::uint32_t(*bgr));
}

// A font name as it may stand in a style attribute: letters, digits, blanks, "-", "_" and "." (and any
// character beyond ASCII) are kept; whatever could end the declaration or start another is left out.
std::u16string cssfontname(std::u16string_view face) {
  std::u16string out;
  for (char16_t c : face) {
    const bool ascii = c < 0x80;
    const bool kept = !ascii
                          ? c >= 0xA0
                          : (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                                (c >= u'0' && c <= u'9') || c == u' ' || c == u'-' || c == u'_' || c == u'.';
    if (kept) out += c;
  }
  return out;
}

// Text from a book, a style list or the reader's notes, made safe to stand in HTML text or between the
// double quotes of an attribute: it cannot end the attribute or open markup of its own.
std::u16string htmlescape(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'"':
        out += u"&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::u16string firstvalue(const TTag& tag) {
  return tag.count > 0 ? tag.attributes[0].value : std::u16string();
}

std::u16string uppercase(std::u16string_view name) {
  std::u16string upper(name);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return upper;
}

// The formatter's export mode, raised for one fill and lowered again however the fill ends.
class ExportModeScope {
 public:
  explicit ExportModeScope(TTextFormatter& formatter) : formatter_(formatter) {
    formatter_.setMergeCount(1);
    formatter_.setExportMode(true);
  }
  ~ExportModeScope() { formatter_.setExportMode(false); }
  ExportModeScope(const ExportModeScope&) = delete;
  ExportModeScope& operator=(const ExportModeScope&) = delete;

 private:
  TTextFormatter& formatter_;
};

}  // namespace

std::u16string SystemDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  wchar_t text[128];
  const std::size_t length = std::wcsftime(text, std::size(text), L"%x %X", &local);
  std::u16string out;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = std::uint32_t(text[i]);
    if (c < 0x10000) {
      out += char16_t(c);
    } else if (c < 0x110000) {
      out += highSurrogateOf(c);
      out += lowSurrogateOf(c);
    }
  }
  return out;
}

// ---- TExporter ----

TExporter::TExporter(TTextFormatter& formatter, const TExportViewer& viewer, TExportClock clock)
    : Formatter(formatter), Viewer(viewer), clock_(std::move(clock)) {}

void TExporter::Export(std::int32_t first, std::int32_t max) {
  const bool trimmed = exportpage(first, max);
  const int written = Lines.GetCount();
  insertheader();
  addfooter(written, trimmed);
}

bool TExporter::exportpage(std::int32_t first, std::int32_t max) {
  Lines.Clear();
  bool cut = false;
  {
    ExportModeScope scope(Formatter);
    cut = Formatter.ExportLines(first, Lines, false, max);
  }
  // Item k of the page is slot k: only an ordinary slot shows a line of the book (a collapsed run's object
  // is 0 too, and so is the object of line 0).
  itemlines_.clear();
  for (int k = 0; k < Lines.GetCount(); ++k) {
    const DisplaySlot& slot = Formatter.slot(k);
    itemlines_.push_back(slot.Run == 1 ? slot.Line : -1);
  }
  return cut;
}

void TExporter::insertheader() {
  std::vector<std::u16string> header;
  switch (Formatter.FilterMode()) {
    case TTextFormatter::kSearchHits: {
      const TSearch* search = Formatter.activesearch();
      header.push_back(TranslateStr(u"criteria") + u"<中>" + (search ? search->querytext() : u"") + u"</中>");
      header.push_back(TranslateStr(u"search_distance") + u":" + IntToStr(search ? search->distance() : 0));
      header.push_back(TranslateStr(u"total_match") + IntToStr(search ? search->count() : 0));
      break;
    }
    case TTextFormatter::kBookmarks:
      header.push_back(TranslateStr(u"bookmarkstab"));
      break;
    case TTextFormatter::kMarkers:
      header.push_back(TranslateStr(u"markerstab"));
      break;
    case TTextFormatter::kUserLinks:
      header.push_back(TranslateStr(u"userlinkstab"));
      break;
    case TTextFormatter::kTextNotes:
      header.push_back(TranslateStr(u"textnotestab"));
      break;
    default:
      return;
  }
  header.push_back(clock_ ? clock_() : SystemDateTime());
  for (std::size_t i = 0; i < header.size(); ++i) Lines.Insert(int(i), header[i]);
  itemlines_.insert(itemlines_.begin(), header.size(), -1);
}

void TExporter::addfooter(int written, bool trimmed) {
  const std::u16string footer[] = {
      u"",
      TranslateStr(u"total_lines") + IntToStr(written),
      u"======= " + TranslateStr(trimmed ? u"export_trimmed" : u"end_of_export") + u" =======",
      std::u16string(kSignature),
  };
  for (const std::u16string& line : footer) {
    Lines.Add(line);
    itemlines_.push_back(-1);
  }
}

std::int32_t TExporter::itemline(int i) const {
  return i >= 0 && std::size_t(i) < itemlines_.size() ? itemlines_[std::size_t(i)] : -1;
}

void TExporter::definetag(std::u16string_view name, TAtom::THandler handler) {
  Commands.definecommand(name, std::move(handler));
  handlernames_.push_back(uppercase(name));
}

bool TExporter::runtaghandler() {
  TagOutput.clear();
  const std::u16string english = TagNameToEnglish(CurrentTag.rawname);
  // Only the exporter's own handlers: a tag named like one of the machine's built-in commands ("<+>") is
  // text of the book, not an instruction.
  const std::u16string upper = uppercase(english);
  for (const std::u16string& name : handlernames_) {
    if (name == upper) {
      Commands.execute(english);
      return true;
    }
  }
  return false;
}

std::u16string TExporter::filtertags(std::u16string_view line) {
  std::u16string out;
  out.reserve(line.size());
  for (std::size_t pos = 0; pos < line.size();) {
    const std::size_t lt = line.find(u'<', pos);
    if (lt == std::u16string_view::npos) {
      out += line.substr(pos);
      break;
    }
    out += line.substr(pos, lt - pos);
    const std::size_t gt = line.find(u'>', lt + 1);
    const std::size_t end = gt == std::u16string_view::npos ? line.size() : gt;
    CurrentTag = ParseTag(line.substr(lt + 1, end - lt - 1));
    out += TagHook();
    pos = gt == std::u16string_view::npos ? line.size() : gt + 1;
  }
  return out;
}

// ---- THTMLExporter ----

THTMLExporter::THTMLExporter(TTextFormatter& formatter, const TExportViewer& viewer, TExportClock clock)
    : TExporter(formatter, viewer, std::move(clock)) {
  RegisterTags();
}

void THTMLExporter::RegisterTags() {
  definetag(u"LINK", [this](TAtom&) { handleLINK(); });
  definetag(u"/LINK", [this](TAtom&) { handleLINKEnd(); });
  definetag(u"MERGE", [this](TAtom&) { handleMERGE(); });
  definetag(u"PN", [this](TAtom&) { handlePN(); });
  definetag(u"HL", [this](TAtom& atom) { handleHL(atom); });
  definetag(u"/HL", [this](TAtom& atom) { handleHL(atom); });
}

namespace {

// A link target a browser may follow from an exported page: a web or mail address, or one without a scheme
// (a place in the page or a file beside it). Script and data targets are not.
bool webTarget(std::u16string_view target) {
  const std::size_t colon = target.find(u':');
  if (colon == std::u16string_view::npos || target.find_first_of(u"/?#") < colon) return true;
  std::u16string scheme;
  for (const char16_t c : target.substr(0, colon)) scheme += c < 0x80 ? char16_t(std::tolower(int(c))) : c;
  return scheme == u"http" || scheme == u"https" || scheme == u"ftp" || scheme == u"mailto";
}

}  // namespace

void THTMLExporter::handleLINK() {
  const std::u16string l = GetAttribute(CurrentTag, u"l");
  const std::u16string i = GetAttribute(CurrentTag, u"i");
  std::optional<std::u16string> asText;
  if (!l.empty() && webTarget(l))
    TagOutput = u"<a href=\"" + htmlescape(l) + u"\">";
  else if (!l.empty())
    asText = u" [" + htmlescape(l) + u"]";
  else if (!i.empty())
    TagOutput = u"<a href=\"#" + htmlescape(i) + u"\">";
  openLinks_.push_back(std::move(asText));
}

void THTMLExporter::handleLINKEnd() {
  if (openLinks_.empty()) return;
  const std::optional<std::u16string> asText = std::move(openLinks_.back());
  openLinks_.pop_back();
  // A link written as text closes no anchor.
  TagOutput = asText ? *asText : u"</a>";
}

void THTMLExporter::handleMERGE() {
  TagOutput = u"<table width=\"100%\" border=\"1\"><tr><td BGCOLOR=" + htmlcolour(Formatter.colors()[0]) +
              u">" + htmlescape(GetAttribute(CurrentTag, u"seq")) + u"." +
              htmlescape(GetAttribute(CurrentTag, u"o")) + u"</td></tr></table>";
}

void THTMLExporter::handlePN() {
  TagOutput = u"<hr><p align=right>" + htmlescape(firstvalue(CurrentTag)) + u"</p>";
}

void THTMLExporter::handleHL(const TAtom& atom) {
  if (atom.name.starts_with(u'/'))
    TagOutput = u"</b></span>";
  else if (const std::u16string colour = highlightcolour(firstvalue(CurrentTag)); !colour.empty())
    TagOutput = u"<span style=\"background:" + colour + u"\"><b>";
  else
    TagOutput = u"<span><b>";
}

std::u16string THTMLExporter::TagHook() {
  if (runtaghandler()) return TagOutput;
  return stylespan();
}

std::u16string THTMLExporter::stylespan() const {
  TExportStyle style;
  if (CurrentTag.name.empty() || !Viewer.tagstyle(CurrentTag.name, style)) return {};
  if (CurrentTag.kind == 1) return u"</span>";
  // An empty element has no text to style; an opened span would style the rest of the document.
  if (CurrentTag.kind == 2) return {};
  const std::int32_t base = Viewer.basefontsize();
  const double percent = base > 0 ? std::nearbyint(double(style.size) * 100 / base) : 100;
  const std::uint32_t rgb = SwapBytes32(style.colour);
  return u"<span style=\"color:" + rgbcolour(rgb) + u";font-size:" + IntToStr(std::int64_t(percent)) +
         u"%;font-family:" + cssfontname(style.face) + u"\">";
}

std::u16string THTMLExporter::notespan(std::int32_t line) const {
  const TNotes* notes = Viewer.textnotelist();
  if (line < 0 || !notes) return {};
  const std::int32_t i = notes->indexof(line);
  const TNote* note = i >= 0 ? notes->getnote(i) : nullptr;
  if (!note) return {};
  return u" <span style=\"background-color:" + htmlcolour(std::uint32_t(note->Length)) + u";color:" +
         htmlcolour(std::uint32_t(note->Attr)) + u"\">" + htmlescape(note->Text) + u"</span>";
}

void THTMLExporter::Export(std::int32_t first, std::int32_t max) {
  TExporter::Export(first, max);
  openLinks_.clear();
  for (int i = 0; i < Lines.GetCount(); ++i) Lines.Put(i, filtertags(Lines.Get(i)) + notespan(itemline(i)));
  Lines.Insert(0,
               u"<HTML><head><meta http-equiv=\"content-type\" content=\"text/html; charset=Unicode\"></head>"
               u"<BODY>");
  Lines.Insert(
      1, u"<SPAN style={font-size:" + IntToStr(Viewer.textfontsize()) + u"pt}>" + (UsePre ? u"<PRE>" : u""));
  Lines.Add(std::u16string(UsePre ? u"</PRE>" : u"") + u"</SPAN></BODY></HTML>");
}

// ---- TTXTExporter ----

TTXTExporter::TTXTExporter(TTextFormatter& formatter, const TExportViewer& viewer, TExportClock clock)
    : TExporter(formatter, viewer, std::move(clock)) {
  RegisterTags();
}

void TTXTExporter::RegisterTags() {
  definetag(u"MERGE", [this](TAtom&) { TagOutput = u"====" + firstvalue(CurrentTag) + u"===="; });
  definetag(u"PN", [this](TAtom&) { TagOutput = u"pg." + firstvalue(CurrentTag); });
  const auto highlight = [this](TAtom& atom) { TagOutput = atom.name.starts_with(u'/') ? u"]" : u"["; };
  definetag(u"HL", highlight);
  definetag(u"/HL", highlight);
}

std::u16string TTXTExporter::TagHook() {
  runtaghandler();
  return TagOutput;
}

void TTXTExporter::Export(std::int32_t first, std::int32_t max) {
  TExporter::Export(first, max);
  for (int i = 0; i < Lines.GetCount(); ++i) Lines.Put(i, filtertags(Lines.Get(i)));
}

}  // namespace sorvane
