// The text viewer's structure: fonts of the tag styles and the book it shows.

#include "render/textviewer.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "engine/widestrings.h"
#include "tests/render/formatterbook.h"
#include "tests/render/recordinghost.h"

namespace sorvane {
namespace {

using test::FormatterBook;
using test::RecordingHost;

TWideStringList styles(std::initializer_list<const char16_t*> lines) {
  TWideStringList list;
  for (const char16_t* line : lines) list.Add(line);
  return list;
}

TEST(ViewerFonts, EveryValidLineMakesOneStyleAfterTheBaseStyle) {
  RecordingHost host;
  TTextViewer viewer(host);
  const TWideStringList list = styles({u"書名=Serif,1.5,$FF,1", u"no style", u"註=Serif", u"BOLD=,1,0,1"});
  viewer.stylelist = &list;
  viewer.loadfont(12, 0x000080, u"Sans");
  viewer.loadfont(10, 0x000080, u"Sans");  // a second load replaces the first set
  ASSERT_EQ(viewer.stylecount(), 4);
  EXPECT_EQ(viewer.style(0).tag, u"");
  EXPECT_EQ(viewer.style(0).normal.pointSize(), 10);
  EXPECT_EQ(viewer.style(0).colour, QColor(0, 0, 0x80));
  const TStyleFonts& title = viewer.style(1);
  EXPECT_EQ(title.normal.family(), "Serif");
  EXPECT_EQ(title.normal.pointSize(), 15);
  EXPECT_TRUE(title.normal.bold());
  EXPECT_EQ(title.colour, QColor(0, 0, 0xFF));
  EXPECT_EQ(viewer.style(2).normal.family(), "Sans");  // no comma: the base face and size
  EXPECT_EQ(viewer.style(2).normal.pointSize(), 10);
  EXPECT_EQ(viewer.styleindex(u"bold"), 3);
  EXPECT_EQ(viewer.styleindex(u"missing"), -1);
}

TEST(ViewerFonts, TheDefaultColourStandsForTheBookWindowsTextColour) {
  RecordingHost host;
  TTextViewer viewer(host);
  viewer.defaulttextcolour = 0x336699;
  viewer.systemfont = u"Sysface";
  viewer.loadfont(12, TTextViewer::kDefaultColour, u"");
  EXPECT_EQ(viewer.style(0).colour, QColor(0x33, 0x66, 0x99));
  EXPECT_EQ(viewer.style(0).normal.family(), "Sysface");
  EXPECT_EQ(viewer.style(0).fallback.family(), "Sysface");
  EXPECT_EQ(viewer.stylestack().depth(), 0);
  EXPECT_GE(viewer.lineheight(), 1);
  EXPECT_EQ(viewer.linegap(), 12);
}

TEST(ViewerBook, OnlyTheSecondViewerAsksForItsControls) {
  FormatterBook made({u"一", u"二", u""});
  RecordingHost host;
  TTextViewer main(host), second(host);
  main.partner = &second;
  QPushButton button;
  second.dbbutton = &button;
  main.setdoc(made.book());
  EXPECT_TRUE(host.of(WM_SETVIEWER2).empty());
  second.setdoc(made.book());
  EXPECT_EQ(host.of(WM_SETVIEWER2), (std::vector<test::HostCall>{{WM_SETVIEWER2, "", 2}}));
  EXPECT_EQ(button.text().toStdU16String(), made.book().title().substr(0, 31));
  ASSERT_NE(second.formatter(), nullptr);
  EXPECT_EQ(&second.formatter()->book(), &made.book());
}

}  // namespace
}  // namespace sorvane
