// Moving through a book: keys and scroll bar, jumps with refer tabs, link ids in the second viewer, the
// kinds of links, hit to hit, the locked range and the annotation filters.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QScrollBar>
#include <QUrl>
#include <functional>
#include <optional>

#include "engine/search.h"
#include "engine/searchscheme.h"
#include "engine/vdbpool.h"
#include "render/textviewer.h"
#include "tests/render/viewerfixture.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using test::HostCall;
using test::ViewerFixture;

// 60 lines; sections a (line 5), b (line 8) and c (line 40); 乙 only on line 40.
std::vector<std::u16string> sectionlines() {
  std::vector<std::u16string> lines{u"書"};
  for (int i = 1; i < 60; ++i) lines.push_back(test::numberedline(i, u"文"));
  lines[5] = u"<節 id=\"a\">甲五</節>";
  lines[8] = u"<節 id=\"b\">甲八</節>";
  lines[40] = u"<節 id=\"c\">乙</節>";
  lines.push_back(u"");
  return lines;
}

// Gives slot i the voff 100·(i + 1), for example 100 for slot 0, so links parsed from the new
// texts have known places. invalidatepage then builds the links from these texts.
void showtexts(ViewerFixture& f, const std::vector<std::u16string>& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    f.formatter().slot(std::int32_t(i)).Text = texts[i];
    f.formatter().slot(std::int32_t(i)).Voff = 100 * std::int32_t(i + 1);
  }
  f.viewer.invalidatepage();
}

// A second viewer under the fixture's viewer, as a book window has it.
struct SecondViewer {
  // Shares the fixture's host, so calls from both viewers land in one record. setPartner comes
  // after this viewer has its fonts and size.
  explicit SecondViewer(ViewerFixture& f) : viewer(f.host) {
    viewer.loadfont(12, 0, u"");
    viewer.resize(640, 300);
    viewer.doresize();
    f.viewer.setPartner(viewer);
  }
  TTextViewer viewer;
};

TEST(ViewerNavigation, KeysMoveThePageAndAreConsumed) {
  ViewerFixture f(sectionlines());
  const std::int32_t last = f.formatter().lockedlast();
  struct Case {
    int key;
    std::int32_t expected;
  } cases[] = {{Qt::Key_Down, 11}, {Qt::Key_Up, 9}, {Qt::Key_Home, 1}, {Qt::Key_End, last - 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    f.viewer.goline(10);
    int key = c.key;
    f.viewer.dokey(key);
    // A handled key is set to 0 through the reference. Key_A is not handled and comes back
    // unchanged.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(f.viewer.topline(), c.expected);
  }
  f.viewer.goline(10);
  int key = Qt::Key_PageDown;
  f.viewer.dokey(key);
  const std::int32_t below = f.viewer.topline();
  // A page moves by more than one line, so the top passes 11.
  EXPECT_GT(below, 11);
  key = Qt::Key_PageUp;
  f.viewer.dokey(key);
  EXPECT_LT(f.viewer.topline(), below);
  key = Qt::Key_A;
  f.viewer.dokey(key);
  EXPECT_EQ(key, Qt::Key_A);
}

// The bottom of the text of the painted slot that shows a line; -1 when the page does not show it.
std::int32_t textbottom(ViewerFixture& f, std::int32_t line) {
  for (std::int32_t i = 0; i < f.viewer.slotcount(); ++i) {
    if (f.slot(i).Line != line) continue;
    f.firsttokenof(i);
    return f.viewer.hitrect(0).bottom;
  }
  return -1;
}

TEST(ViewerNavigation, PagingToTheEndOfALockedRangeEndsOnThePageThatShowsItsLastLine) {
  // Both ways of paging run on a fresh fixture and must stop on the same last page.
  const std::function<void(ViewerFixture&)> pagedown = [](ViewerFixture& f) {
    int key = Qt::Key_PageDown;
    f.viewer.dokey(key);
  };
  const std::function<void(ViewerFixture&)> scroll = [](ViewerFixture& f) {
    f.viewer.scrollbar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  };
  for (const auto& [name, step] : {std::pair{"page down", pagedown}, std::pair{"scroll bar", scroll}}) {
    SCOPED_TRACE(name);
    ViewerFixture f(sectionlines());
    f.viewer.LockRange(10, 40);  // lines 11 to 39 are shown
    f.viewer.goline(11);
    // Paging stops at the end of the range rather than emptying the page, so each step still shows
    // more than one slot.
    for (int i = 0; i < 6; ++i) {
      step(f);
      ASSERT_GT(f.viewer.slotcount(), 1);
    }
    EXPECT_GT(f.viewer.topline(), 11);
    EXPECT_EQ(f.slot(f.viewer.slotcount() - 1).Line, 39);
    const std::int32_t bottom = textbottom(f, 39);
    EXPECT_GT(bottom, 0);
    EXPECT_LE(bottom, f.viewer.pageheight());
  }
}

TEST(ViewerNavigation, ALinePastALockedRangeShowsItsFullLastPage) {
  ViewerFixture f(sectionlines());
  f.viewer.LockRange(10, 40);
  f.viewer.goline(500);
  const std::int32_t top = f.viewer.topline();
  ASSERT_GT(f.viewer.slotcount(), 1);
  EXPECT_GT(top, 11);
  // The range's last line is the page's last row, whole; one line higher it would not fit.
  EXPECT_EQ(f.slot(f.viewer.slotcount() - 1).Line, 39);
  const std::int32_t bottom = textbottom(f, 39);
  EXPECT_GT(bottom, 0);
  EXPECT_LE(bottom, f.viewer.pageheight());
  f.viewer.goline(top - 1);
  EXPECT_GT(textbottom(f, 39), f.viewer.pageheight());
}

TEST(ViewerNavigation, ScrollBarActionsMoveByVisibleLines) {
  ViewerFixture f(sectionlines());
  f.viewer.goline(10);
  f.viewer.scrollbar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(f.viewer.topline(), 11);
  f.viewer.scrollbar()->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(f.viewer.topline(), 1);
  f.viewer.wheel(false);
  EXPECT_EQ(f.viewer.topline(), 2);
}

TEST(ViewerNavigation, LastPageTopStopsAboveTheLastHit) {
  ViewerFixture f(sectionlines());
  // Without a search, the last page top is five lines above lockedlast.
  EXPECT_EQ(f.viewer.lastpagetop(), f.formatter().lockedlast() - 5);
  TSearch search;
  search.execute(f.made.book(), u"乙");
  f.formatter().setactivesearch(&search);
  EXPECT_EQ(f.viewer.lastpagetop(), 20);
}

TEST(ViewerNavigation, HitToHitWarnsAtTheEnds) {
  ViewerFixture f(sectionlines());
  TSearch search;
  search.execute(f.made.book(), u"乙");
  f.formatter().setactivesearch(&search);
  // The first nextoccur reaches the only hit. The second finds nothing past it, and prevoccur
  // finds nothing before it. Each of these two posts message -1 and leaves the page at 40.
  f.viewer.nextoccur();
  EXPECT_EQ(f.viewer.topline(), 40);
  f.viewer.nextoccur();
  f.viewer.prevoccur();
  EXPECT_EQ(f.viewer.topline(), 40);
  EXPECT_EQ(f.host.of(-1).size(), 2u);
}

TEST(ViewerNavigation, LinkIdsOfTheMainViewerMoveTheSecondViewer) {
  ViewerFixture f(sectionlines());
  SecondViewer second(f);
  f.viewer.goline(20);
  f.host.calls.clear();
  f.viewer.golinkid(u"b", {});
  EXPECT_EQ(f.viewer.topline(), 20);
  ASSERT_EQ(second.viewer.book(), &f.made.book());
  EXPECT_EQ(second.viewer.topline(), 7);
  EXPECT_EQ(second.viewer.hotline(), 8);
  EXPECT_EQ(f.host.of(WM_TABCHANGING).size(), 1u);
  const auto tabs = f.host.of(WM_CREATETAB);
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].value, 7);
  f.viewer.golinkid(u"b#3", {});  // a line delta after "#"
  EXPECT_EQ(second.viewer.hotline(), 11);
  f.viewer.golinkid(u"nowhere", {});
  // An unknown id leaves the second viewer where it was and shows one message box.
  EXPECT_EQ(second.viewer.hotline(), 11);
  const auto boxes = f.host.of(0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.starts_with("Error: ")) << boxes[0].text;
  EXPECT_TRUE(boxes[0].text.ends_with(":nowhere")) << boxes[0].text;
}

// The pool opens a book of another book's link; the viewer holds it only while it shows it.
TEST(ViewerNavigation, ABookOpenedForALinkIsHeldOnlyWhileItIsShown) {
  // The pool exists only around the block, so the fixture and its viewer are destroyed before
  // freedatabasepool runs.
  createdatabasepool();
  {
    ViewerFixture f(sectionlines());
    TSorvaneDB& own = f.made.book();
    // other.vdb is written into this folder, where "other?x" is looked up.
    own.setbookfolder(f.made.folder().path());
    const std::vector<std::u16string> other{u"書", u"<節 id=\"x\">他</節>", u"文", u""};
    bookwriter::makeBook(other, {}).writeTo(f.made.folder() / "other.vdb");
    // Three rounds check that each open followed by a return takes and gives back exactly one
    // hold.
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      f.viewer.golinkid(u"other?x", {});
      ASSERT_NE(f.viewer.book(), &own);
      EXPECT_EQ(pooledcount(), 1);
      EXPECT_EQ(f.viewer.book()->refcount(), 1);
      f.viewer.golinkid(u"x", {});  // within the other book: still the one hold
      EXPECT_EQ(f.viewer.book()->refcount(), 1);
      // Showing the own book again releases the other, and the pool becomes empty.
      f.viewer.setdoc(own);
      EXPECT_EQ(pooledcount(), 0);
    }
    f.viewer.golinkid(u"other?nowhere", {});  // not followed: not held
    EXPECT_EQ(f.viewer.book(), &own);
    EXPECT_EQ(pooledcount(), 0);
    // The other book is left shown here, so the viewer's destruction must give it back.
    f.viewer.golinkid(u"other?x", {});
    EXPECT_EQ(pooledcount(), 1);
  }
  // The viewer gave it back when it went.
  EXPECT_EQ(pooledcount(), 0);
  freedatabasepool();
}

// A link into another book fills the page from that book, also when its place has the top line the page
// had in the book before.
TEST(ViewerNavigation, ALinkIntoAnotherBookShowsItsTextAtTheSameTopLine) {
  createdatabasepool();
  {
    ViewerFixture f(sectionlines());
    f.made.book().setbookfolder(f.made.folder().path());
    bookwriter::makeBook({u"書", u"<節 id=\"x\">他</節>", u"文", u""}, {})
        .writeTo(f.made.folder() / "other.vdb");
    ASSERT_EQ(f.viewer.topline(), 1);
    f.viewer.golinkid(u"other?x", {});
    ASSERT_NE(f.viewer.book(), &f.made.book());
    // The top line stays 1, yet the slots have to be filled again from the other book, so 他 must
    // appear in one of them.
    EXPECT_EQ(f.viewer.topline(), 1);
    bool shown = false;
    for (std::int32_t i = 0; i <= f.formatter().LastSlot(); ++i)
      shown = shown || f.slot(i).Text.find(u"他") != std::u16string::npos;
    EXPECT_TRUE(shown);
  }
  freedatabasepool();
}

TEST(ViewerNavigation, ATreeNodeLinkLocksItsSectionWithAtLeastTenLines) {
  ViewerFixture f(sectionlines());
  // The reference of the 節 tag, written as lowercase hex after "$" in a dn attribute, makes a
  // tree-node link.
  const std::int32_t ref = f.made.book().tagref(u"節", 1);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", ref);
  showtexts(f, {u"<LINK dn=\"$" + std::u16string(hex, hex + std::strlen(hex)) + u"\">甲</LINK>"});
  ASSERT_EQ(f.viewer.linkcount(), 1);
  f.host.calls.clear();
  f.viewer.dohyperlink(0);
  EXPECT_EQ(f.formatter().lockedfirst(), 3);
  EXPECT_EQ(f.formatter().lockedlast(), 16);  // the next section is 3 lines on: 10 lines, plus one
  EXPECT_EQ(f.viewer.hotline(), 5);
  std::vector<std::int32_t> messages;
  for (const HostCall& call : f.host.calls) messages.push_back(call.message);
  // The host sees the tab change, then a content change, then the new refer tab, then a second
  // content change.
  EXPECT_EQ(messages,
            (std::vector<std::int32_t>{WM_TABCHANGING, WM_CONTENTCHANGE, WM_CREATETAB, WM_CONTENTCHANGE}));
  f.viewer.UnlockRange();
  EXPECT_EQ(f.formatter().lockedfirst(), 0);
  EXPECT_EQ(f.formatter().lockedlast(), 60);
}

TEST(ViewerNavigation, ExplanationsAreFoundAfterTheLinkAndNotesBeforeIt) {
  ViewerFixture f({u"書", u"<註 n=\"2\">甲</註>", u"乙<LINK m=\"3\">丙</LINK><LINK n=\"2\">丁</LINK>",
                   u"<釋 n=\"3\">戊</釋>", u"<註 n=\"2\">己</註>", u"庚", u""});
  // 註 and 釋 show as links themselves: the page's links are m2, m3, n2, n3, m2.
  ASSERT_EQ(f.viewer.linkcount(), 5);
  f.viewer.dohyperlink(1);
  EXPECT_EQ(f.viewer.hotline(), 3);
  EXPECT_EQ(f.host.of(WM_CREATETAB).size(), 1u);
  f.viewer.goline(1);
  f.viewer.dohyperlink(2);
  EXPECT_EQ(f.viewer.hotline(), 1);
  EXPECT_EQ(f.host.of(WM_CREATETAB).size(), 1u);  // a note is no refer tab
}

TEST(ViewerNavigation, ALinkWithoutAttributesGoesToTheEntryItNames) {
  const std::vector<std::u16string> lines{u"書",
                                          u"<詞 t=\"甲\">甲</詞>",
                                          u"見<LINK>乙</LINK>",
                                          u"<LINK>無</LINK>",
                                          u"文",
                                          u"<詞 t=\"乙\">乙</詞>",
                                          u"文",
                                          u""};
  TSearchScheme entries;
  entries.search.schemetag = u"詞";
  // The same links are followed with the viewer alone and again with a partner. With a partner,
  // the jump lands in the second viewer.
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "with a second viewer" : "alone");
    ViewerFixture f(lines);
    std::optional<SecondViewer> partner;
    if (second) partner.emplace(f);
    TTextViewer& shown = second ? partner->viewer : f.viewer;
    f.formatter().setactivescheme(&entries);
    ASSERT_EQ(f.viewer.linkcount(), 2);
    f.viewer.dohyperlink(0);
    EXPECT_EQ(shown.book(), &f.made.book());
    EXPECT_EQ(shown.hotline(), 5);
    EXPECT_EQ(f.host.of(WM_CREATETAB).size(), 1u);
    f.viewer.dohyperlink(1);  // no entry has this caption: nothing happens
    EXPECT_EQ(shown.hotline(), 5);
    EXPECT_EQ(f.host.of(WM_CREATETAB).size(), 1u);
    // An entry that is not found shows no message box either.
    EXPECT_TRUE(f.host.of(0).empty());
  }
}

TEST(ViewerNavigation, OutsideLinksGoThroughTheOpener) {
  ViewerFixture f(sectionlines());
  std::vector<QString> opened;
  f.viewer.setUrlOpener([&](const QUrl& url) { opened.push_back(url.toString()); });
  // An i attribute after "canon?" is turned into a web address, while a u attribute is opened as
  // written.
  showtexts(f, {u"<LINK i=\"canon?12p345a\">甲</LINK><LINK u=\"http://example.org/x\">乙</LINK>"
                u"<LINK i=\"canon?12x\">丙</LINK>"});
  ASSERT_EQ(f.viewer.linkcount(), 3);
  f.viewer.doexternalhyperlink(0);
  f.viewer.doexternalhyperlink(2);  // no volume, page and column
  // Following a u link with dohyperlink also goes through the opener.
  f.viewer.dohyperlink(1);
  ASSERT_EQ(opened.size(), 2u);
  // "12p345a" splits into volume 12, page 345 and column a.
  EXPECT_EQ(opened[0], "http://www.cbeta.org/cgi-bin/goto.pl?book=T&vol=12&page=345&col=a");
  EXPECT_EQ(opened[1], "http://example.org/x");
}

// A resource link hands the desktop only documents: a launcher, an archive that runs, a script, or anything
// that only looks like a document by its name never reaches the opener.
TEST(ViewerNavigation, ResourceFilesOpenOnlyWhenTheyAreDocuments) {
  test::TempFolder dir;
  // The folder is resolved, so the expected paths match the resolved targets, as alias.pdf needs.
  const std::filesystem::path root = std::filesystem::canonical(dir.path());
  for (const char* name : {"good.pdf", "photo.PNG", "notes.txt", "run.desktop", "app.jar", "script.sh"})
    test::writeBytes(root / name, {'x'});
  // A FIFO with a .pdf name is a special file, not a regular document.
  ASSERT_EQ(::mkfifo((root / "fifo.pdf").c_str(), 0600), 0);
  // disguised.pdf links to the launcher and is refused. alias.pdf links to a real PDF and opens
  // under its target's path.
  std::filesystem::create_symlink(root / "run.desktop", root / "disguised.pdf");
  std::filesystem::create_symlink(root / "good.pdf", root / "alias.pdf");
  // A directory with a document's name is refused as well.
  std::filesystem::create_directory(root / "folder.html");
  const struct {
    const char* name;
    std::filesystem::path opened;  // empty: refused
  } cases[] = {
      {"good.pdf", root / "good.pdf"},
      {"photo.PNG", root / "photo.PNG"},
      {"notes.txt", root / "notes.txt"},
      {"alias.pdf", root / "good.pdf"},
      {"run.desktop", {}},
      {"app.jar", {}},
      {"script.sh", {}},
      {"fifo.pdf", {}},
      {"disguised.pdf", {}},
      {"folder.html", {}},
      {"missing.pdf", {}},
  };
  ViewerFixture f(sectionlines());
  std::vector<QUrl> opened;
  f.viewer.setUrlOpener([&](const QUrl& url) { opened.push_back(url); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    f.viewer.showresource((root / c.name).u16string());
    if (c.opened.empty()) {
      EXPECT_TRUE(opened.empty()) << opened.front().toString().toStdString();
    } else {
      ASSERT_EQ(opened.size(), 1u);
      // Accepted files reach the opener as file URLs of the resolved path.
      EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(c.opened.string())));
    }
  }
}

// Only http and https addresses with a host, in any letter case, and mailto addresses are opened.
// file, other schemes and an http address without a host are refused.
TEST(ViewerNavigation, OnlyWebAndMailAddressesLeaveTheReader) {
  const struct {
    std::u16string_view address;
    bool opened;
  } cases[] = {
      {u"http://example.org/a", true},    {u"https://example.org/a?b=1", true},
      {u"HTTPS://EXAMPLE.ORG/", true},    {u"mailto:someone@example.org", true},
      {u"file:///etc/passwd", false},     {u"file:///tmp/a.pdf", false},
      {u"javascript:alert(1)", false},    {u"ftp://example.org/a", false},
      {u"smb://host/share/a.pdf", false}, {u"news:comp.lang.c", false},
      {u"http:///nohost", false},
  };
  ViewerFixture f(sectionlines());
  std::vector<QUrl> opened;
  f.viewer.setUrlOpener([&](const QUrl& url) { opened.push_back(url); });
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address.begin(), c.address.end()));
    opened.clear();
    f.viewer.showresource(std::u16string(c.address));
    EXPECT_EQ(opened.size(), c.opened ? 1u : 0u);
  }
}

TEST(ViewerNavigation, ResourcesNamingPlacesJump) {
  ViewerFixture f(sectionlines());
  f.viewer.showresource(u"#c");
  EXPECT_EQ(f.viewer.hotline(), 40);
  f.viewer.showresource(u"~節.id=a");
  EXPECT_EQ(f.viewer.hotline(), 5);
  f.viewer.showresource(u"~#30");
  EXPECT_EQ(f.viewer.topline(), 30);
}

TEST(ViewerNavigation, TheBookmarkFilterShowsOnlyBookmarkedLines) {
  ViewerFixture f(sectionlines());
  f.bookmarks.AddObject(12, std::make_unique<TNote>());
  f.bookmarks.AddObject(30, std::make_unique<TNote>());
  f.formatter().setExcerptMode(true);
  // With the bookmark filter, the slots whose Run is 1 among the first eight show only the two
  // bookmarked lines.
  f.viewer.setExcerpTType(TTextFormatter::kBookmarks);
  std::vector<std::int32_t> shown;
  for (std::int32_t i = 0; i <= f.viewer.slotcount() && i < 8; ++i)
    if (f.slot(i).Run == 1) shown.push_back(f.slot(i).Line);
  EXPECT_EQ(shown, (std::vector<std::int32_t>{12, 30}));
}

TEST(ViewerNavigation, LeavingTheExcerptPageKeepsTheLineUnderThePointerInPlace) {
  ViewerFixture f(sectionlines());
  f.viewer.goline(20);
  f.viewer.toggleexcerptmode();
  ASSERT_TRUE(f.formatter().ExcerptMode());
  // Entering excerpt mode clears the hot line.
  EXPECT_EQ(f.viewer.hotline(), -1);
  std::int32_t slot = 4;
  while (f.slot(slot).Run != 1) ++slot;
  const std::int32_t line = f.slot(slot).Line, position = f.slot(slot).Position;
  // The move at x 30 records the line under the pointer. Leaving excerpt mode makes that line hot
  // and keeps its row within one line height of where it was.
  f.viewer.PaintBoxMouseMove(0, 30, position + 2);
  f.viewer.toggleexcerptmode();
  EXPECT_FALSE(f.formatter().ExcerptMode());
  EXPECT_EQ(f.viewer.hotline(), line);
  std::int32_t now = 0;
  while (f.slot(now).Line != line) ++now;
  EXPECT_LE(std::abs(f.slot(now).Position - position), f.viewer.lineheight());
}

}  // namespace
}  // namespace sorvane
