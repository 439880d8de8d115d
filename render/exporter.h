#pragma once
// Exporters: what a text viewer shows (the book text, a search result list, or a list of bookmarks, markers,
// user links or text notes) as HTML, as plain text, or as tagged lines for an outside exporter command. An
// exporter has the viewer's formatter fill and render the page in export mode, puts a header above it (what
// the list is and when it was made) and a footer below (how many of the page's lines it wrote, whether it
// was cut short), and then translates every tag of every line through its own tag handlers. Saving is the
// string list's SaveToFile. Plain C++: the viewer is reached through TExportViewer.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/basetype.h"
#include "engine/command.h"
#include "engine/notes.h"
#include "engine/widestrings.h"

namespace sorvane {

class TTextFormatter;

// The look of a display tag, as the viewer made its font from the tag's style line (render/stylefont.h).
struct TExportStyle {
  std::u16string face;
  std::int32_t size = 0;     // points
  std::uint32_t colour = 0;  // as a style font keeps it: the line's 0xRRGGBB with its four bytes reversed
};

// What an exporter reads of the text viewer it exports. The viewer implements it.
class TExportViewer {
 public:
  virtual ~TExportViewer() = default;
  // The style of a tag name as the text writes it (without the "/" of a closing tag): false when no line of
  // the viewer's style list names it. The base style is no tag's style.
  virtual bool tagstyle(std::u16string_view tag, TExportStyle& style) const = 0;
  // The size of the viewer's base style: the size that the style lines' factors scale.
  virtual std::int32_t basefontsize() const = 0;
  // The size of the font the viewer shows the text in.
  virtual std::int32_t textfontsize() const = 0;
  // The book window's text notes, keyed by line; null when there are none. Named apart from the viewer's
  // field `textnotes`, through which the book window hands the list over.
  virtual const TNotes* textnotelist() const = 0;
};

// The current date and time as the reader writes them on an export: the system's short date and long time.
using TExportClock = std::function<std::u16string()>;
// The local date and time in the locale's formats ("%x %X").
std::u16string SystemDateTime();

// The base exporter: header, the page's display lines with their tags, footer.
class TExporter {
 public:
  // The formatter and the viewer must outlive the exporter.
  TExporter(TTextFormatter& formatter, const TExportViewer& viewer, TExportClock clock = SystemDateTime);
  virtual ~TExporter() = default;
  TExporter(const TExporter&) = delete;
  TExporter& operator=(const TExporter&) = delete;

  // HTML only: the body goes between "<PRE>" and "</PRE>".
  void setUsePre(bool on) { UsePre = on; }
  // The result, one display line per item; the object of an item that came from the page is its line, 0
  // for a collapsed run, as the formatter gives them.
  const TWideStringList& Result() const { return Lines; }

  // Lines becomes the page from `first` (at most `max` lines) between the header of the formatter's filter
  // mode and the footer: an empty line, the number of the page's lines written (a collapsed run's line
  // counts as one), whether the page goes on after them ("export_trimmed") or not ("end_of_export"), and the
  // signature. The formatter's export mode is off again afterwards, also when reading the book fails.
  virtual void Export(std::int32_t first, std::int32_t max);

 protected:
  // Registers the exporter's tag handlers; each exporter's constructor calls its own.
  virtual void RegisterTags() {}
  // The translation of CurrentTag.
  virtual std::u16string TagHook() { return {}; }

  // Registers a handler under a tag's English name (a closing tag with its "/"); it writes TagOutput.
  void definetag(std::u16string_view name, TAtom::THandler handler);
  // Runs the handler of CurrentTag (its name mapped to English) when the exporter has one: true then, with
  // its text in TagOutput; false, TagOutput empty, otherwise.
  bool runtaghandler();
  // The line with every tag replaced by TagHook's translation of it. A "<" without a closing ">" takes the
  // rest of the line as its tag.
  std::u16string filtertags(std::u16string_view line);
  // The book line that item i of Lines shows: -1 for the header, the footer and collapsed runs.
  std::int32_t itemline(int i) const;

  bool UsePre = false;
  TTextFormatter& Formatter;
  const TExportViewer& Viewer;
  TWideStringList Lines;
  TMiniVM Commands;
  TTag CurrentTag;
  std::u16string TagOutput;

 private:
  // Lines becomes the page; true iff the page goes on after it.
  bool exportpage(std::int32_t first, std::int32_t max);
  void insertheader();
  void addfooter(int written, bool trimmed);

  TExportClock clock_;
  std::vector<std::u16string> handlernames_;  // upper case
  std::vector<std::int32_t> itemlines_;       // per item of Lines, while Export runs
};

// HTML: a document whose lines are the page's lines with its tags as links, spans and tables, and each
// line's text note behind it.
class THTMLExporter final : public TExporter {
 public:
  THTMLExporter(TTextFormatter& formatter, const TExportViewer& viewer, TExportClock clock = SystemDateTime);
  void Export(std::int32_t first, std::int32_t max) override;

 protected:
  void RegisterTags() override;
  // The handler's text, else a span in the tag's style, else nothing.
  std::u16string TagHook() override;

 private:
  std::u16string stylespan() const;
  std::u16string notespan(std::int32_t line) const;
  void handleLINK();
  void handleMERGE();
  void handlePN();
  void handleHL(const TAtom& atom);
  void handleLINKEnd();
  // Per LINK tag open: none when it opened an anchor, else the text written after its label (the target of
  // a link that is no web link, or nothing).
  std::vector<std::optional<std::u16string>> openLinks_;
};

// Plain text: the page's lines without their tags, but for highlights in "[" "]", page numbers and the
// headings of collapsed runs.
class TTXTExporter final : public TExporter {
 public:
  TTXTExporter(TTextFormatter& formatter, const TExportViewer& viewer, TExportClock clock = SystemDateTime);
  void Export(std::int32_t first, std::int32_t max) override;

 protected:
  void RegisterTags() override;
  std::u16string TagHook() override;
};

// Tagged lines for an outside exporter command: the base export, the tags left in.
class TCustomExporter final : public TExporter {
 public:
  using TExporter::TExporter;
};

}  // namespace sorvane
