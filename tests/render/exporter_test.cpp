// Exports of a viewer's page: the header of each list, the footer of a whole and of a cut export, and the
// HTML and plain-text translations of hits, collapsed runs, page numbers, links, styled tags and text notes.

#include "render/exporter.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/multilingual.h"
#include "engine/search.h"
#include "engine/textcodec.h"
#include "render/stylefont.h"
#include "render/textformatter.h"
#include "tests/render/formatterbook.h"

namespace sorvane {
namespace {

using test::filterbybookmarks;
using test::FormatterBook;
using test::numberedLines;
using test::u8;

constexpr std::u16string_view kNow = u"2026/12/12 17:30:00";
constexpr const char* kSignature = "by Sorvane3 exporter 3.110726";

std::u16string fixedclock() {
  return std::u16string(kNow);
}

// The viewer as an exporter sees it: fonts made from style lines over a base font, as the viewer makes
// them, and the book window's text notes.
class FakeViewer : public TExportViewer {
 public:
  explicit FakeViewer(const std::vector<std::u16string>& styleLines = {}, std::int32_t baseSize = 10,
                      std::int32_t textSize = 12)
      : baseSize_(baseSize), textSize_(textSize) {
    const TTagStyle base{u"Base", baseSize, 0, 0};
    for (const std::u16string& line : styleLines) {
      std::u16string tag, value;
      if (!splitstyleline(line, tag, value)) continue;
      const TTagStyle parsed = parsestyle(value, &base);
      styles_.push_back({tag, {parsed.face, parsed.size, SwapBytes32(parsed.colour)}});
    }
    notes_.setsorted(true);
  }

  bool tagstyle(std::u16string_view tag, TExportStyle& style) const override {
    for (const auto& [name, font] : styles_)
      if (name == tag) return style = font, true;
    return false;
  }
  std::int32_t basefontsize() const override { return baseSize_; }
  std::int32_t textfontsize() const override { return textSize_; }
  const TNotes* textnotelist() const override { return &notes_; }

  void addnote(std::int32_t line, std::int32_t background, std::int32_t colour, std::u16string text) {
    auto note = std::make_unique<TNote>();
    note->Length = background;
    note->Attr = colour;
    note->Text = std::move(text);
    note->Position = line;
    notes_.AddObject(line, std::move(note));
  }

 private:
  std::int32_t baseSize_, textSize_;
  std::vector<std::pair<std::u16string, TExportStyle>> styles_;
  TNotes notes_;
};

std::vector<std::string> lines(const TWideStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(u8(list.Get(i)));
  return out;
}

const std::vector<std::u16string> kPoem = {
    u"<書>詩選</書>",         u"靜夜思", u"床前明月光，<PN n=\"12\"/>", u"疑是地上霜。", u"舉頭望明月，",
    u"低頭思<書>故鄉</書>。", u"",
};

// The poem's bookmark list (lines 2 and 5, the two lines between them collapsed) with the hits of 明月.
class BookmarkExport : public ::testing::Test {
 protected:
  BookmarkExport() : viewer_({u"書=Tahoma,1.5,$FF0000"}, 10, 12) {
    formatter_.setactivesearch(&search_);
    search_.execute(made_.book(), u"明月");
    filterbybookmarks(formatter_, {2, 5});
  }

  FormatterBook made_{kPoem};
  TTextFormatter formatter_{made_.book()};
  TSearch search_;
  FakeViewer viewer_;
};

TEST_F(BookmarkExport, PlainText) {
  TTXTExporter exporter(formatter_, viewer_, fixedclock);
  exporter.Export(0, 5000);
  EXPECT_EQ(lines(exporter.Result()), (std::vector<std::string>{
                                          "bookmarkstab",
                                          u8(kNow),
                                          "========",  // the heading of the page
                                          "  床前[明][月]光，pg.12",
                                          "========",  // lines 3 and 4
                                          "  低頭思故鄉。",
                                          "",
                                          "total_lines4",
                                          "======= end_of_export =======",
                                          kSignature,
                                      }));
  EXPECT_FALSE(formatter_.ExportMode());
}

TEST_F(BookmarkExport, HtmlDocument) {
  // Pure red behind blue text, as the colour dialog gives them (0xBBGGRR); markup in a note stays text.
  viewer_.addnote(2, 0x0000FF, 0xFF0000, u"a<b> & c");
  viewer_.addnote(4, 0x00FF00, 0x000000, u"collapsed");
  THTMLExporter exporter(formatter_, viewer_, fixedclock);
  exporter.Export(0, 5000);
  const std::string hit =
      "<span style=\"background:#7F7FFF\"><b>明</b></span>"
      "<span style=\"background:#7F7FFF\"><b>月</b></span>";
  const std::string run = "<table width=\"100%\" border=\"1\"><tr><td BGCOLOR=#FFE0E0>";
  EXPECT_EQ(lines(exporter.Result()),
            (std::vector<std::string>{
                "<HTML><head><meta http-equiv=\"content-type\" content=\"text/html; "
                "charset=Unicode\"></head><BODY>",
                "<SPAN style={font-size:12pt}>",
                "bookmarkstab",
                u8(kNow),
                run + ".</td></tr></table>",
                "  床前" + hit + "光，<hr><p align=right>12</p>" +
                    " <span style=\"background-color:#FF0000;color:#0000FF\">a&lt;b&gt; &amp; c</span>",
                run + "2.</td></tr></table>",
                "  低頭思<span style=\"color:#FF0000;font-size:150%;font-family:Tahoma\">故鄉</span>。",
                "",
                "total_lines4",
                "======= end_of_export =======",
                kSignature,
                "</SPAN></BODY></HTML>",
            }));

  exporter.setUsePre(true);
  exporter.Export(0, 5000);
  EXPECT_EQ(u8(exporter.Result().Get(1)), "<SPAN style={font-size:12pt}><PRE>");
  EXPECT_EQ(u8(exporter.Result().Get(exporter.Result().GetCount() - 1)), "</PRE></SPAN></BODY></HTML>");
}

TEST_F(BookmarkExport, CustomKeepsTheTags) {
  TCustomExporter exporter(formatter_, viewer_, fixedclock);
  exporter.Export(0, 5000);
  ASSERT_EQ(exporter.Result().GetCount(), 10);
  EXPECT_EQ(u8(exporter.Result().Get(5)), "  低頭思<書>故鄉</書>。");
  EXPECT_EQ(u8(exporter.Result().Get(4)).substr(0, 7), "<MERGE ");
  EXPECT_EQ(exporter.Result().GetObject(4), 0);
  EXPECT_EQ(exporter.Result().GetObject(5), 5);
}

// The header of each list, above an unfiltered page; with no language loaded the words are the keys.
TEST(ExporterHeader, EachListNamesItselfAndTheTime) {
  FormatterBook made(kPoem);
  TTextFormatter formatter(made.book());
  TSearch search;
  search.execute(made.book(), u"明月");
  const FakeViewer viewer;
  struct Case {
    std::uint8_t mode;
    bool withSearch;
    std::vector<std::string> header;
  };
  const Case cases[] = {
      {TTextFormatter::kAllLines, true, {}},
      {TTextFormatter::kSearchHits,
       true,
       {"criteria<中>明月</中>", "search_distance:20", "total_match2", u8(kNow)}},
      // A hit list without a search names none.
      {TTextFormatter::kSearchHits,
       false,
       {"criteria<中></中>", "search_distance:0", "total_match0", u8(kNow)}},
      {TTextFormatter::kBookmarks, false, {"bookmarkstab", u8(kNow)}},
      {TTextFormatter::kMarkers, false, {"markerstab", u8(kNow)}},
      {TTextFormatter::kUserLinks, false, {"userlinkstab", u8(kNow)}},
      {TTextFormatter::kTextNotes, false, {"textnotestab", u8(kNow)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    formatter.setFilterMode(c.mode);
    formatter.setactivesearch(c.withSearch ? &search : nullptr);
    TCustomExporter exporter(formatter, viewer, fixedclock);
    exporter.Export(0, 5000);
    const std::vector<std::string> all = lines(exporter.Result());
    ASSERT_EQ(all.size(), c.header.size() + 6 + 4);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + std::ptrdiff_t(c.header.size())), c.header);
    EXPECT_EQ(all[c.header.size()], "  <書>詩選</書>");
  }
}

TEST(ExporterHeader, TheLanguageFilesNameEveryWord) {
  FormatterBook made(kPoem);
  TTextFormatter formatter(made.book());
  formatter.setFilterMode(TTextFormatter::kMarkers);
  const FakeViewer viewer;
  for (const char* file : {"lang_en.ini", "lang_zh-TW.ini"}) {
    SCOPED_TRACE(file);
    LoadLanguages(utf8ToUtf16(file), SORVANE_RESOURCES_DIR, SORVANE_RESOURCES_DIR);
    SelectLanguage(0);
    for (std::u16string_view key :
         {u"criteria", u"search_distance", u"total_match", u"bookmarkstab", u"markerstab", u"userlinkstab",
          u"textnotestab", u"total_lines", u"export_trimmed", u"end_of_export"}) {
      SCOPED_TRACE(u8(key));
      EXPECT_FALSE(TranslateStr(key).empty());
      EXPECT_NE(TranslateStr(key), key);
    }
    TTXTExporter exporter(formatter, viewer, fixedclock);
    exporter.Export(0, 5000);
    EXPECT_EQ(exporter.Result().Get(0), TranslateStr(u"markerstab"));
    EXPECT_EQ(exporter.Result().Get(exporter.Result().GetCount() - 2),
              u"======= " + TranslateStr(u"end_of_export") + u" =======");
    FreeLanguages();
  }
}

// The footer counts the page's lines that an exporter wrote and says whether the page goes on after them,
// wherever the limit falls: inside the text, on a collapsed run, just before one, at the page's end or past
// it. A cut that would end on a collapsed run leaves the run to the next export.
TEST(ExporterFooter, CountsTheLinesWrittenAndSaysWhetherTheExportWasCut) {
  // Lines 0..11 are shown. Their bookmark page with bookmarks 2, 6, 7 and 10: the page's heading (a
  // collapsed run), 行2, the run of 3..5, 行6, 行7, the run of 8 and 9, 行10.
  const std::vector<std::int32_t> none, marks = {2, 6, 7, 10};
  struct Case {
    const char* name;
    const std::vector<std::int32_t>& bookmarks;
    std::int32_t max;
    int written;
    bool cut;
  };
  const Case cases[] = {
      {"inside the text", none, 2, 2, true},       {"one line before the end", none, 11, 11, true},
      {"at the end", none, 12, 12, false},         {"past the end", none, 100, 12, false},
      {"no line at all", marks, 0, 0, true},       {"on the heading run", marks, 1, 0, true},
      {"just before a run", marks, 2, 2, true},    {"on a run", marks, 3, 2, true},
      {"just after a run", marks, 4, 4, true},     {"just before the last run", marks, 5, 5, true},
      {"on the last run", marks, 6, 5, true},      {"at the page's end", marks, 7, 7, false},
      {"past the page's end", marks, 8, 7, false},
  };
  FormatterBook made(numberedLines(12));
  const FakeViewer viewer;
  for (const Case& c : cases) {
    for (const char* kind : {"text", "html", "custom"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + kind);
      TTextFormatter formatter(made.book());
      if (!c.bookmarks.empty()) filterbybookmarks(formatter, c.bookmarks);
      std::unique_ptr<TExporter> exporter;
      if (kind == std::string("text"))
        exporter = std::make_unique<TTXTExporter>(formatter, viewer, fixedclock);
      if (kind == std::string("html"))
        exporter = std::make_unique<THTMLExporter>(formatter, viewer, fixedclock);
      if (kind == std::string("custom"))
        exporter = std::make_unique<TCustomExporter>(formatter, viewer, fixedclock);
      exporter->Export(0, c.max);
      // Above the page: the HTML document's two lines, the bookmark list's two; below: the footer's four
      // and the end of the HTML document.
      const std::vector<std::string> all = lines(exporter->Result());
      const std::size_t above = (kind == std::string("html") ? 2 : 0) + (c.bookmarks.empty() ? 0 : 2);
      const std::size_t below = 4 + (kind == std::string("html") ? 1 : 0);
      ASSERT_EQ(all.size(), above + std::size_t(c.written) + below);
      const auto footer = all.begin() + std::ptrdiff_t(above) + c.written;
      EXPECT_EQ(std::vector<std::string>(footer, footer + 4),
                (std::vector<std::string>{
                    "", "total_lines" + std::to_string(c.written),
                    c.cut ? "======= export_trimmed =======" : "======= end_of_export =======", kSignature}));
    }
  }
}

// Header, footer and collapsed runs carry the object 0, as line 0 does: only line 0 gets its note.
TEST(ExporterNotes, ANoteOnLineZeroStaysOnItsLine) {
  FormatterBook made(numberedLines(3));
  TTextFormatter formatter(made.book());
  formatter.setFilterMode(TTextFormatter::kTextNotes);
  FakeViewer viewer;
  viewer.addnote(0, 0xFFFFFF, 0, u"甲");
  viewer.addnote(2, 0xFFFFFF, 0, u"乙");
  THTMLExporter exporter(formatter, viewer, fixedclock);
  exporter.Export(0, 5000);
  const std::string span = " <span style=\"background-color:#FFFFFF;color:#000000\">";
  const std::vector<std::string> all = lines(exporter.Result());
  ASSERT_EQ(all.size(), 2u + 2 + 3 + 4 + 1);
  EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.end() - 1),
            (std::vector<std::string>{"textnotestab", u8(kNow), "  行0" + span + "甲</span>", "  行1",
                                      "  行2" + span + "乙</span>", "", "total_lines3",
                                      "======= end_of_export =======", kSignature}));
}

// The HTML line of the stored line's page (after the header lines) as viewer shows it.
std::string htmlLineOf(std::u16string_view stored, const FakeViewer& viewer) {
  FormatterBook made({std::u16string(stored), u""});
  TTextFormatter formatter(made.book());
  THTMLExporter html(formatter, viewer, fixedclock);
  html.Export(0, 1);
  return u8(html.Result().Get(2));
}

// One stored line through the formatter and each exporter.
TEST(ExporterTags, HtmlAndTextOfEachTag) {
  struct Case {
    std::u16string_view stored;
    const char* html;
    const char* text;
  };
  const Case cases[] = {
      {u"甲<PN n=\"12\"/>", "甲<hr><p align=right>12</p>", "甲pg.12"},
      {u"<頁 n=\"3\"/>甲", "<hr><p align=right>3</p>甲", "pg.3甲"},
      {u"<PN/>甲", "<hr><p align=right></p>甲", "pg.甲"},
      {u"<HL n=\"00FF00\">甲</HL>", "<span style=\"background:#00FF00\"><b>甲</b></span>", "[甲]"},
      // Blue in the high byte, as the viewer reads a highlight.
      {u"<HL n=\"FF0000\">甲</HL>", "<span style=\"background:#0000FF\"><b>甲</b></span>", "[甲]"},
      {u"<LINK l=\"http://a.example/?a=1&b=2\">甲</LINK>", "<a href=\"http://a.example/?a=1&amp;b=2\">甲</a>",
       "甲"},
      {u"<LINK i=\"p7\">甲</LINK>", "<a href=\"#p7\">甲</a>", "甲"},
      {u"<LINK x=\"1\">甲</LINK>", "甲</a>", "甲"},
      // Targets that are no web links are written as text, never as links.
      {u"<LINK l=\"javascript:alert(1)\">甲</LINK>", "甲 [javascript:alert(1)]", "甲"},
      {u"<LINK l=\" JavaScript:x\">甲</LINK>", "甲 [ JavaScript:x]", "甲"},
      {u"<LINK l=\"data:text/html;base64,PGI+\">甲</LINK>", "甲 [data:text/html;base64,PGI+]", "甲"},
      {u"<LINK l=\"file:///etc/passwd\">甲</LINK>", "甲 [file:///etc/passwd]", "甲"},
      {u"<LINK l=\"MAILTO:a@b.example\">甲</LINK>", "<a href=\"MAILTO:a@b.example\">甲</a>", "甲"},
      {u"<LINK l=\"pages/a.htm#x:y\">甲</LINK>", "<a href=\"pages/a.htm#x:y\">甲</a>", "甲"},
      // Styled tags become spans; an empty element styles nothing.
      {u"<詞>甲</詞>乙", "<span style=\"color:#0F7FF0;font-size:150%;font-family:Kai\">甲</span>乙", "甲乙"},
      {u"甲<詞/>乙", "甲乙", "甲乙"},
      {u"<b>甲</b><乙 x=\"1\">丙", "甲丙", "甲丙"},
      // Tags named like the command machine's own commands are text of the book.
      {u"<+>甲<TONUM>乙<.>", "甲乙", "甲乙"},
  };
  const FakeViewer viewer({u"詞=Kai,1.5,$0F7FF0", u"b"}, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.stored));
    FormatterBook made({std::u16string(c.stored), u""});
    TTextFormatter formatter(made.book());
    THTMLExporter html(formatter, viewer, fixedclock);
    html.Export(0, 1);
    EXPECT_EQ(u8(html.Result().Get(2)), std::string("  ") + c.html);
    TTXTExporter text(formatter, viewer, fixedclock);
    text.Export(0, 1);
    EXPECT_EQ(u8(text.Result().Get(0)), std::string("  ") + c.text);
  }
}

// A highlight's colour may come from the book's own text and a font name from a style list: what reaches a
// style attribute is a "#RRGGBB" colour or nothing, and a font name with nothing that could end its
// declaration, so no value can fetch from outside or restyle the document.
TEST(ExporterTags, HostileColoursAndFontNamesStayOutOfStyles) {
  const struct {
    std::u16string_view stored;
    const char* html;
  } cases[] = {
      {u"<HL n=\"7F7FFF\">甲</HL>", "<span style=\"background:#FF7F7F\"><b>甲</b></span>"},
      {u"<HL n=\"ff\">甲</HL>", "<span style=\"background:#FF0000\"><b>甲</b></span>"},
      {u"<HL n=\"red;background:url(http://evil.example/x)\">甲</HL>", "<span><b>甲</b></span>"},
      {u"<HL n=\"url(http://evil.example/x)\">甲</HL>", "<span><b>甲</b></span>"},
      {u"<HL n=\"#00FF00\">甲</HL>", "<span><b>甲</b></span>"},
      {u"<HL n=\"0x00FF00\">甲</HL>", "<span><b>甲</b></span>"},
      {u"<HL n=\"1000000\">甲</HL>", "<span><b>甲</b></span>"},
      {u"<HL n=\"-1\">甲</HL>", "<span><b>甲</b></span>"},
      {u"<HL n=\"expression(alert(1))\">甲</HL>", "<span><b>甲</b></span>"},
      {u"<HL n=\"&quot;&gt;&lt;script&gt;\">甲</HL>", "<span><b>甲</b></span>"},
      {u"<HL>甲</HL>", "<span><b>甲</b></span>"},
      {u"<詞>甲</詞>",
       "<span style=\"color:#0F7FF0;font-size:150%;font-family:Kaibackgroundurlhttpevil.examplex\">"
       "甲</span>"},
      {u"<名>甲</名>", "<span style=\"color:#000000;font-size:100%;font-family:標楷體 Std-W5_x\">甲</span>"},
  };
  const FakeViewer viewer(
      {u"詞=Kai;background:url(http://evil.example/x),1.5,$0F7FF0", u"名=標楷體 Std-W5_x\"'{}<>,1,$0"}, 10);
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.stored));
    EXPECT_EQ(htmlLineOf(c.stored, viewer), std::string("  ") + c.html);
  }
}

// A style's size is written as a share of the base font's, rounded half to even.
TEST(ExporterTags, StyleSizesAreSharesOfTheBaseFont) {
  struct Case {
    std::u16string style;
    std::int32_t base;
    const char* size;
  };
  const Case cases[] = {
      {u"詞=Kai,1.5,$0", 10, "150%"},
      {u"詞=Kai,0.125,$0", 8, "12%"},  // 12.5
      {u"詞=Kai,0.375,$0", 8, "38%"},  // 37.5
      {u"詞=Kai,2,$0", 0, "100%"},     // no base font: no share to take
  };
  FormatterBook made({u"<詞>甲</詞>", u""});
  TTextFormatter formatter(made.book());
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.style) + " over " + std::to_string(c.base));
    const FakeViewer viewer({c.style}, c.base);
    THTMLExporter html(formatter, viewer, fixedclock);
    html.Export(0, 1);
    EXPECT_EQ(u8(html.Result().Get(2)), std::string("  <span style=\"color:#000000;font-size:") + c.size +
                                            ";font-family:Kai\">甲</span>");
  }
}

// The tag filter itself: every "<" opens a tag, up to the next ">" or the end of the line.
class TagProbe : public TExporter {
 public:
  using TExporter::filtertags;
  using TExporter::TExporter;

 protected:
  std::u16string TagHook() override { return u"{" + CurrentTag.rawname + u"}"; }
};

TEST(ExporterTags, EveryTagIsReplaced) {
  FormatterBook made(kPoem);
  TTextFormatter formatter(made.book());
  const FakeViewer viewer;
  TagProbe probe(formatter, viewer, fixedclock);
  const std::pair<std::u16string_view, const char*> cases[] = {
      {u"甲<b>乙</b>", "甲{b}乙{/b}"},
      {u"甲<b x=\"1\"", "甲{b}"},
      {u"a>b<>", "a>b{}"},
      {u"", ""},
  };
  for (const auto& [line, filtered] : cases) {
    SCOPED_TRACE(u8(line));
    EXPECT_EQ(u8(probe.filtertags(line)), filtered);
  }
}

}  // namespace
}  // namespace sorvane
