// The text viewer's structure: fonts of the tag styles, the book it shows, and what it gives an exporter.

#include "render/textviewer.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/notes.h"
#include "engine/widestrings.h"
#include "render/exporter.h"
#include "tests/render/formatterbook.h"
#include "tests/render/recordinghost.h"
#include "tests/render/viewerfixture.h"

namespace sorvane {
namespace {

using test::FormatterBook;
using test::RecordingHost;

TWideStringList styles(std::initializer_list<const char16_t*> lines) {
  TWideStringList list;
  for (const char16_t* line : lines) list.Add(line);
  return list;
}

// Four list lines give four styles: the base style at index 0, then one style per line that holds
// "=", so "no style" is dropped and the rest keep their list order at indexes 1 to 3.
TEST(ViewerFonts, EveryValidLineMakesOneStyleAfterTheBaseStyle) {
  RecordingHost host;
  TTextViewer viewer(host);
  const TWideStringList list = styles({u"書名=Serif,1.5,$FF,1", u"no style", u"註=Serif", u"BOLD=,1,0,1"});
  viewer.setStyleList(&list);
  viewer.loadfont(12, 0x000080, u"Sans");
  viewer.loadfont(10, 0x000080, u"Sans");  // a second load replaces the first set
  ASSERT_EQ(viewer.stylecount(), 4);
  EXPECT_EQ(viewer.style(0).tag, u"");
  EXPECT_EQ(viewer.style(0).normal.pointSize(), 10);
  // The colour passed to loadfont reads as 0xRRGGBB, so 0x000080 becomes red 0, green 0, blue
  // 0x80.
  EXPECT_EQ(viewer.style(0).colour, QColor(0, 0, 0x80));
  const TStyleFonts& title = viewer.style(1);
  EXPECT_EQ(title.normal.family(), "Serif");
  // The second field scales the base size: 10 × 1.5 = 15 points.
  EXPECT_EQ(title.normal.pointSize(), 15);
  // A fourth field of 1 turns bold on.
  EXPECT_TRUE(title.normal.bold());
  // The "$" colour is hex in the same order: $FF gives blue 0xFF.
  EXPECT_EQ(title.colour, QColor(0, 0, 0xFF));
  EXPECT_EQ(viewer.style(2).normal.family(), "Sans");  // no comma: the base face and size
  EXPECT_EQ(viewer.style(2).normal.pointSize(), 10);
  // The lookup ignores case, so "bold" finds the tag written "BOLD". An unknown tag gives -1.
  EXPECT_EQ(viewer.styleindex(u"bold"), 3);
  EXPECT_EQ(viewer.styleindex(u"missing"), -1);
}

// kDefaultColour is a marker rather than a colour: loadfont puts in what setDefaultTextColour
// gave. An empty face takes the system font for both the normal and the fallback font.
TEST(ViewerFonts, TheDefaultColourStandsForTheBookWindowsTextColour) {
  RecordingHost host;
  TTextViewer viewer(host);
  viewer.setDefaultTextColour(0x336699);
  viewer.setSystemFont(u"Sysface");
  viewer.loadfont(12, TTextViewer::kDefaultColour, u"");
  EXPECT_EQ(viewer.style(0).colour, QColor(0x33, 0x66, 0x99));
  EXPECT_EQ(viewer.style(0).normal.family(), "Sysface");
  EXPECT_EQ(viewer.style(0).fallback.family(), "Sysface");
  // Without a style list no tag style is open yet, and the line gap here equals the 12 points
  // passed in.
  EXPECT_EQ(viewer.stylestack().depth(), 0);
  EXPECT_GE(viewer.lineheight(), 1);
  EXPECT_EQ(viewer.linegap(), 12);
}

// Only the partner's setdoc posts WM_SETVIEWER2, with value 2, and it lays out the same book
// object the main viewer shows.
TEST(ViewerBook, OnlyTheSecondViewerAsksForItsControls) {
  FormatterBook made({u"一", u"二", u""});
  RecordingHost host;
  TTextViewer main(host), second(host);
  main.setPartner(second);
  main.setdoc(made.book());
  EXPECT_TRUE(host.of(WM_SETVIEWER2).empty());
  second.setdoc(made.book());
  EXPECT_EQ(host.of(WM_SETVIEWER2), (std::vector<test::HostCall>{{WM_SETVIEWER2, "", 2}}));
  ASSERT_NE(second.formatter(), nullptr);
  EXPECT_EQ(&second.formatter()->book(), &made.book());
}

TEST(ViewerExport, AStyleIsWhatTheViewerDrawsIt) {
  RecordingHost host;
  TTextViewer viewer(host);
  TExportStyle style;
  // tagstyle fails and basefontsize is 0 until loadfont has built the styles.
  EXPECT_FALSE(viewer.tagstyle(u"書", style));  // no fonts yet
  EXPECT_EQ(viewer.basefontsize(), 0);
  const TWideStringList list = styles({u"書=Serif,1.5,$336699,1", u"註=Mono,2,-1"});
  viewer.setStyleList(&list);
  viewer.loadfont(10, 0x000080, u"Sans");
  ASSERT_TRUE(viewer.tagstyle(u"書", style));
  EXPECT_EQ(test::u8(style.face), "Serif");
  // 10 × 1.5 gives 15.
  EXPECT_EQ(style.size, 15);
  EXPECT_EQ(style.colour, 0x99663300u);  // kept as a style font keeps it: bytes reversed
  ASSERT_TRUE(viewer.tagstyle(u"註", style));
  EXPECT_EQ(style.colour, 0u);                // a colour left unset is drawn black
  EXPECT_FALSE(viewer.tagstyle(u"", style));  // the base style is no tag's
  EXPECT_FALSE(viewer.tagstyle(u"missing", style));
  // Both sizes now report the 10 points of the base load.
  EXPECT_EQ(viewer.basefontsize(), 10);
  EXPECT_EQ(viewer.textfontsize(), 10);
}

TEST(ViewerExport, ThePageExportsAsHtmlWithItsStylesAndTextNotes) {
  test::ViewerFixture shown({u"書", u"床前明月光", u"低頭思<書>故鄉</書>。", u""});
  const TWideStringList list = styles({u"書=Tahoma,1.5,$FF0000"});
  shown.viewer.setStyleList(&list);
  shown.viewer.loadfont(10, 0, u"Sans");
  shown.textnotes.setsorted(true);
  auto note = std::make_unique<TNote>();
  note->Position = 1;
  note->Length = 0x00FFFF;  // yellow behind black text, as the colour dialog gives them (0xBBGGRR)
  note->Attr = 0;
  note->Text = u"月";
  shown.textnotes.AddObject(1, std::move(note));

  // The last argument supplies a fixed string, so each run gives the same rows.
  THTMLExporter exporter(*shown.viewer.formatter(), shown.viewer, [] { return std::u16string(u"now"); });
  exporter.Export(1, 5000);
  std::vector<std::string> all;
  for (int i = 0; i < exporter.Result().GetCount(); ++i) all.push_back(test::u8(exporter.Result().Get(i)));
  ASSERT_GE(all.size(), 5u);
  EXPECT_EQ(all[1], "<SPAN style={font-size:10pt}>");
  // The note's text is written after the line as its own span. Its Length 0x00FFFF, read as
  // 0xBBGGRR, gives background #FFFF00, and the text is black.
  EXPECT_EQ(all[2], "  床前明月光 <span style=\"background-color:#FFFF00;color:#000000\">月</span>");
  // The tagged 故鄉 takes the 書 style: $FF0000 gives #FF0000 and 1.5 gives 150%. The 書 tags
  // themselves are not written.
  EXPECT_EQ(all[3], "  低頭思<span style=\"color:#FF0000;font-size:150%;font-family:Tahoma\">故鄉</span>。");
}

}  // namespace
}  // namespace sorvane
