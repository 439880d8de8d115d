/*
 * Drives the result grids of an open book window over the result book from the support header,
 * using page switches, the search panel's find text and simulated mouse presses on rows and header
 * sections. The fixture writes a one-language strings file so status texts come out as plain
 * English, writes and opens the book, and gives helpers to show a page, read header and cell text,
 * click a row or a header section and find the row of a volume. Every test shows its page first,
 * because the search panel's active grid or tree belongs to the current page.
 */
#include "app/search/resultlists.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <fstream>
#include <string>
#include <vector>

#include "app/bookwindow/bookwindow.h"
#include "app/search/contextpanel.h"
#include "app/search/resultgrid.h"
#include "app/search/resultmodels.h"
#include "app/search/searchpanel.h"
#include "engine/multilingual.h"
#include "engine/search.h"
#include "engine/srcpack.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "engine/widestrings.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "tests/app/appfixture.h"
#include "tests/app/search/resultbook.h"

namespace sorvane {
namespace {

// The book's pages, in order.
enum Page { kContents, kVolumes, kVolumeNames, kWords, kPlaces, kContext };

std::string u8(std::u16string_view text) {
  return utf16ToUtf8(text);
}

class ResultGrids : public test::TAppFixture {
 protected:
  void SetUp() override {
    // The strings file is written into the program folder before LoadLanguages reads it. Its
    // found_matchs, found_hits and not_found texts are what the status checks compare, such as "32
    // matches, 82 hits" for 甲. SelectLanguage(0) makes the first loaded language current.
    std::ofstream(programFolder() / "lang_t.ini")
        << "[language]\nname=T\n[strings]\nfound_matchs=%d matches, %d hits\nfound_hits=%d hits\n"
           "not_found=Not found\ncriteria=Criteria:\ntotal_match=Total:\n";
    LoadLanguages(u"lang_t.ini", programFolder(), programFolder());
    SelectLanguage(0);
    makeDesktop();
    // The book must be on disk before the window opens it by path. If the assertion below fails,
    // SetUp stops and no test body runs without a window.
    test::writeResultBook(book("r.vdb"));
    window_ = desktop().OpenBookWindow(book("r.vdb"), QString());
    ASSERT_NE(window_, nullptr);
    // A fixed size and one pass of the event loop give the grids laid-out rows and header
    // sections, which clickRow and pressHeader aim at by their on-screen rectangles.
    window_->resize(900, 700);
    QApplication::processEvents();
  }
  void TearDown() override {
    test::TAppFixture::TearDown();
    FreeLanguages();
  }

  // The Page value is used as the tab index, so the enum follows the order of the TREE tags in the
  // book's first line, with the context page last. Events are processed so the page change reaches
  // the search panel before ActiveGrid is read; ActiveGrid is null on the contents tree page.
  TResultGrid* showPage(Page page) {
    window_->Pages()->setCurrentIndex(page);
    QApplication::processEvents();
    return window_->Search().ActiveGrid();
  }
  TSorvaneDB& db() { return *window_->Db(); }
  // The reference of the n-th 卷 tag, numbered as the book's tag list numbers it.
  std::int32_t volume(int n) { return db().tagref(u"卷", n); }
  // Resolves the tag reference to its offset in the text, then to the line that holds that offset.
  std::int32_t lineOf(std::int32_t ref) { return db().text().linebyvoff(db().resolvetagref(ref)); }
  // Tree schemes are taken by the same index as the pages, so scheme(kContents) is the first
  // scheme.
  TTreeScheme& scheme(Page page) { return *window_->Viewer()->formatter()->treescheme(page); }

  static std::vector<std::string> header(const TResultGrid& grid) {
    std::vector<std::string> texts;
    for (int c = 0; c < grid.model()->columnCount(); ++c)
      texts.push_back(grid.model()->headerData(c, Qt::Horizontal).toString().toStdString());
    return texts;
  }
  static std::string cell(const TResultGrid& grid, int row, int column) {
    return grid.model()->data(grid.model()->index(row, column)).toString().toStdString();
  }
  // A click of the mouse on a row, as a person makes it.
  static void clickRow(TResultGrid& grid, int row) {
    // The last column is aimed at because the volume names page hides column 0, and every grid
    // here shows its last column. scrollTo comes first so the row lies inside the viewport and the
    // centre of its rectangle is a point on it.
    const QModelIndex index = grid.model()->index(row, grid.model()->columnCount() - 1);
    grid.scrollTo(index);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
  }
  static void pressHeader(TResultGrid& grid, int column) {
    QHeaderView& bar = *grid.horizontalHeader();
    // Press and release fall at the middle of the section, in the header viewport's coordinates.
    // Both land on one section, so the header takes them as a click.
    const QPoint at(bar.sectionViewportPosition(column) + bar.sectionSize(column) / 2, bar.height() / 2);
    QTest::mousePress(bar.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(bar.viewport(), Qt::LeftButton, {}, at);
  }
  // The row showing volume n.
  static int rowOf(const TResultGrid& grid, int n) {
    // Only valid on a scope page, whose result model is a TScopeTableModel. Rows are matched by
    // the caption of their range; -1 means no row shows that volume.
    const auto& model = static_cast<const TScopeTableModel&>(*grid.resultModel());
    for (int row = 0; row < model.rowCount(); ++row)
      if (model.caption(model.range(row)) == test::numbered(u"卷", n)) return row;
    return -1;
  }

  TfrmData* window_ = nullptr;
};

TEST_F(ResultGrids, EachPageShowsTheListItsSchemeMakes) {
  ASSERT_EQ(window_->Pages()->count(), 6);
  EXPECT_EQ(window_->Pages()->tabText(kContext), QStringLiteral("詞形"));
  showPage(kContents);
  EXPECT_NE(window_->Search().ActiveTree(), nullptr);
  EXPECT_EQ(window_->Search().ActiveGrid(), nullptr);

  // The volume pages list all 32 ranges before any search, the words page its three Latin tokens
  // and the places page its two topics. The context page is empty until a run fills it, and the
  // volume names page hides its count column.
  struct Case {
    Page page;
    int columns;
    bool header;
    std::vector<int> visible;
    int rows;
  } cases[] = {
      {kVolumes, 3, true, {0, 1, 2}, test::kVolumes},
      {kVolumeNames, 3, true, {1, 2}, test::kVolumes},
      {kWords, 1, false, {0}, 3},
      {kPlaces, 1, false, {0}, 2},
      {kContext, 2, true, {0, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(window_->Pages()->tabText(c.page).toStdString());
    TResultGrid* grid = showPage(c.page);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(window_->Search().ActiveTree(), nullptr);
    EXPECT_EQ(grid->model()->columnCount(), c.columns);
    EXPECT_EQ(grid->horizontalHeader()->isVisible(), c.header);
    EXPECT_EQ(grid->visibleColumns(), c.visible);
    EXPECT_EQ(grid->model()->rowCount(), c.rows);
  }
  // The column attributes are 70 wide; the entry takes the rest.
  EXPECT_EQ(showPage(kVolumeNames)->columnWidth(1), 70);
  // The context panel owns the context page's grid, and showing that page makes it the search
  // panel's active panel; with no words yet, its header counts zero.
  auto* context = window_->findChild<TFrmContext*>(QStringLiteral("contextpanel"));
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->resultGrid(), showPage(kContext));
  EXPECT_EQ(window_->Search().ActivePanel(), context);
  EXPECT_EQ(header(*showPage(kContext)), (std::vector<std::string>{"頻次", "共0筆"}));
}

TEST_F(ResultGrids, ASearchListsTheRangesWithHitsMostFirstAndReportsMatchesAndHits) {
  TResultGrid& grid = *showPage(kVolumes);
  window_->Search().SetFindText(QStringLiteral("甲"));
  // 甲 stands in every volume, so each of the 32 ranges gets a row. The count order puts volume 5's
  // 40 hits first and volume 9's 12 second.
  ASSERT_EQ(grid.model()->rowCount(), test::kVolumes);
  EXPECT_EQ(header(grid), (std::vector<std::string>{"頻▼", "au", "條目"}));
  EXPECT_EQ(cell(grid, 0, 0), "40");
  // The framed entry is a space, volume 5's author A2 (5 mod 3 is 2), the colon, the caption and
  // the closing mark.
  EXPECT_EQ(cell(grid, 0, 2), " A2：卷5》");
  EXPECT_EQ(cell(grid, 1, 0), "12");
  // The first row is the current one, without being chosen: the viewer stays where it was.
  EXPECT_EQ(grid.currentIndex().row(), 0);
  // All 32 ranges hold hits, and the hits add up to 30 single ones plus 40 plus 12, which is 82.
  EXPECT_EQ(window_->Search().StatusText(), QStringLiteral("32 matches, 82 hits"));
  EXPECT_TRUE(window_->windowTitle().endsWith(QStringLiteral("32 matches, 82 hits")));

  // 丁 is not in the book, so the grid empties and the not_found text is shown.
  window_->Search().SetFindText(QStringLiteral("丁"));
  EXPECT_EQ(grid.model()->rowCount(), 0);
  EXPECT_EQ(window_->Search().StatusText(), QStringLiteral("Not found"));
}

TEST_F(ResultGrids, HeaderPressesMarkTheOrderAndReorderTheRows) {
  TResultGrid& grid = *showPage(kVolumes);
  window_->Search().SetFindText(QStringLiteral("甲"));
  // Each press starts from the order the previous one left, so the cases must run in this
  // sequence. The count column flips between its two directions, the entry column starts ascending
  // and the au column starts descending.
  struct Case {
    int column;
    std::vector<std::string> header;
    std::vector<std::string> firstRows;  // the entries of the first two rows
  } cases[] = {
      {0, {"頻▲", "au", "條目"}, {" A1：卷1》", " A2：卷2》"}},
      {0, {"頻▼", "au", "條目"}, {" A2：卷5》", " A0：卷9》"}},
      {2, {"頻", "au", "條目▲"}, {" A1：卷1》", " A2：卷2》"}},
      {2, {"頻", "au", "條目▼"}, {" A1：卷1》", " A2：卷2》"}},
      {1, {"頻", "au▼", "條目"}, {" A2：卷2》", " A2：卷5》"}},
      {1, {"頻", "au▲", "條目"}, {" A0：卷3》", " A0：卷6》"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + " to " + c.header[std::size_t(c.column)]);
    pressHeader(grid, c.column);
    EXPECT_EQ(header(grid), c.header);
    ASSERT_EQ(grid.model()->rowCount(), test::kVolumes);
    // Authors go by volume mod 3, so au descending leads with the A2 volumes 2 and 5, and au
    // ascending with the A0 volumes 3 and 6. In these cases, rows tied on the pressed column come
    // in range order.
    EXPECT_EQ((std::vector<std::string>{cell(grid, 0, 2), cell(grid, 1, 2)}), c.firstRows);
  }
}

TEST_F(ResultGrids, RangesFarAboveTheAverageAreDrawnRedAndBold) {
  TResultGrid& grid = *showPage(kVolumes);
  window_->Search().SetFindText(QStringLiteral("甲"));
  pressHeader(grid, 2);  // range order: volume 1 is the current row
  auto& delegate = static_cast<TResultDelegate&>(*grid.itemDelegate());
  const QPalette& colours = grid.palette();
  struct Case {
    int volume;
    bool red, bold;
  } cases[] = {{2, false, false}, {5, true, true}, {9, true, false}};
  // The average is 82 hits over 32 ranges, 2.5625. Volume 2's single hit is plain; volume 9's 12
  // pass 4 times the average (10.25) and draw red; volume 5's 40 pass 8 times it (20.5) and also
  // draw bold. Volume 1, the current row, is left to the check below.
  for (const Case& c : cases) {
    SCOPED_TRACE("volume " + std::to_string(c.volume));
    const QModelIndex count = grid.model()->index(rowOf(grid, c.volume), 0);
    EXPECT_EQ(delegate.textColour(count, colours) == QColor(Qt::red), c.red);
    EXPECT_EQ(delegate.cellFont(count).bold(), c.bold);
    EXPECT_EQ(delegate.cellFont(count).pointSize(), 9);
  }
  // The current row is drawn in the highlight's colours whatever its count.
  const QModelIndex current = grid.model()->index(0, 0);
  EXPECT_EQ(delegate.textColour(current, colours), colours.color(QPalette::HighlightedText));
}

TEST_F(ResultGrids, ChoosingARangeLocksTheViewerToItAndGoesToItsFirstHit) {
  TResultGrid& grid = *showPage(kVolumes);
  window_->Search().SetFindText(QStringLiteral("甲"));
  pressHeader(grid, 2);
  TTextViewer& viewer = *window_->Viewer();
  auto* breadcrumb = window_->findChild<QLabel*>(QStringLiteral("lblParents"));
  const std::int32_t lines = db().text().linecount();
  struct Case {
    int volume;
    std::int32_t lockedLast;
  } cases[] = {
      {9, lineOf(volume(10)) + 1},
      // The last range has no next one: it runs to the book's last line.
      {test::kVolumes, lines + 1},
      {2, lineOf(volume(3)) + 1},
  };
  // The lock starts one line above the range's first line and ends one line past the next range's
  // first line. Each click replaces the previous lock, and the last case, volume 2, is what the
  // checks after the loop rely on.
  for (const Case& c : cases) {
    SCOPED_TRACE("volume " + std::to_string(c.volume));
    clickRow(grid, rowOf(grid, c.volume));
    const std::int32_t first = lineOf(volume(c.volume));
    EXPECT_EQ(viewer.formatter()->lockedfirst(), first - 1);
    EXPECT_EQ(viewer.formatter()->lockedlast(), c.lockedLast);
    // The hits stand two lines below the range's first line.
    EXPECT_EQ(viewer.topline(), first + 2);
    EXPECT_EQ(breadcrumb->text().toStdString(), "卷" + std::to_string(c.volume));
  }

  // While the window itself moves the contents tree a choice does nothing.
  window_->Contents().SetSyncingTree(true);
  clickRow(grid, rowOf(grid, 20));
  window_->Contents().SetSyncingTree(false);
  // The lock and the breadcrumb still belong to volume 2, the loop's last case, and not to volume
  // 20.
  EXPECT_EQ(viewer.formatter()->lockedfirst(), lineOf(volume(2)) - 1);
  EXPECT_EQ(breadcrumb->text(), QStringLiteral("卷2"));
}

TEST_F(ResultGrids, ATokenChosenIsSearchedAndBothViewersGoToItsFirstHit) {
  TResultGrid& grid = *showPage(kWords);
  ASSERT_EQ(cell(grid, 2, 0), "cherry");
  window_->Viewer()->LockRange(0, 3);
  clickRow(grid, 2);
  // Choosing the row runs the token as the words scheme's own query; cherry stands once in the
  // book.
  const TSearch& search = scheme(kWords).search;
  EXPECT_EQ(u8(search.querytext()), "cherry");
  ASSERT_EQ(search.count(), 1);
  // Cherry stands on the second volume's filler line; the line before it is shown at the top.
  const std::int32_t line = lineOf(volume(2)) + 1;
  EXPECT_EQ(window_->Viewer()->topline(), line - 1);
  EXPECT_EQ(window_->Viewer()->formatter()->lockedfirst(), 0);
}

TEST_F(ResultGrids, ATopicChosenMakesItsPlacesTheHits) {
  TResultGrid& grid = *showPage(kPlaces);
  // A topic row shows the name and its entry count: 山 lists volumes 1 and 3, and 水 lists volume 2.
  ASSERT_EQ(cell(grid, 0, 0), "山(2)");
  // Choosing 水 makes the resolved start of volume 2 the scheme's only hit, and the viewer puts the
  // line above that volume at the top.
  clickRow(grid, 1);
  TSearch& search = scheme(kPlaces).search;
  EXPECT_EQ(hitvalues(search), std::vector<std::int32_t>{db().resolvetagref(volume(2))});
  EXPECT_EQ(window_->Viewer()->topline(), lineOf(volume(2)) - 1);
  clickRow(grid, 0);
  EXPECT_EQ(search.count(), 2);
  // The first volume starts on line 1: no line above it to show.
  EXPECT_EQ(window_->Viewer()->topline(), std::max(1, lineOf(volume(1)) - 1));
}

TEST_F(ResultGrids, AWordOfTheContextTableIsSearchedWithTheFirstScheme) {
  TResultGrid& grid = *showPage(kContext);
  auto& panel = *window_->findChild<TFrmContext*>(QStringLiteral("contextpanel"));
  TWideStringList words;
  words.AddObject(u"甲乙", 32);
  words.AddObject(u"丙丁", 2);
  // The objects are the counts shown in column 0. showResults hands the list to the panel, and
  // ResultsChanged refreshes the grid from it, after which the header counts 2 words.
  panel.showResults(words);
  window_->Search().ResultLists().ResultsChanged(grid, true);
  EXPECT_EQ(header(grid), (std::vector<std::string>{"頻次", "共2筆"}));
  EXPECT_EQ(cell(grid, 1, 0), "2");
  EXPECT_EQ(cell(grid, 1, 1), "丙丁");
  clickRow(grid, 1);
  // Context words are searched with the first scheme, the contents one. 丙丁 is absent, so the
  // status shows the not_found text.
  const TSearch& search = scheme(kContents).search;
  EXPECT_EQ(u8(search.querytext()), "丙丁");
  EXPECT_EQ(window_->Search().StatusText(), QStringLiteral("Not found"));
  // Every line of hits ends in 甲乙.
  clickRow(grid, 0);
  EXPECT_EQ(u8(search.querytext()), "甲乙");
  EXPECT_EQ(search.count(), test::kVolumes);
  EXPECT_EQ(window_->Search().StatusText(), QStringLiteral("32 hits"));
  // The second viewer marks the hits of the word.
  EXPECT_EQ(window_->Viewer2()->formatter()->activesearch(), &search);
}

TEST_F(ResultGrids, TheExportWritesTheGridAsItIsShown) {
  showPage(kVolumeNames);
  window_->Search().ExportResultList(book("grid.txt"));
  TWideStringList lines;
  lines.LoadFromFile(book("grid.txt"));
  ASSERT_EQ(lines.GetCount(), 5 + test::kVolumes);
  EXPECT_EQ(u8(lines.Get(0)), "<PRE>");
  EXPECT_EQ(u8(lines.Get(1)), "Criteria:");
  EXPECT_EQ(u8(lines.Get(2)), "Total:32");
  // The hidden count column is not written; the entries are in range order.
  EXPECT_EQ(u8(lines.Get(4)), "au\t條目▲\t");
  // Each cell is followed by a tab. This page's TREE tag has no caption frame, so the entry is a
  // space and the caption only.
  EXPECT_EQ(u8(lines.Get(5)), "A1\t 卷1\t");
  EXPECT_EQ(u8(lines.Get(4 + test::kVolumes)), "A2\t 卷32\t");

  // A page of a contents tree exports its tree.
  showPage(kContents);
  window_->Search().ExportResultList(book("tree.txt"));
  lines.LoadFromFile(book("tree.txt"));
  ASSERT_EQ(lines.GetCount(), 5 + test::kVolumes);
  EXPECT_NE(u8(lines.Get(5)).find("卷1"), std::string::npos);
  EXPECT_EQ(u8(lines.Get(5)).find('\t'), std::string::npos);
}

TEST_F(ResultGrids, SmallTreeFontSetsTheGridTextToThreeQuartersOfTheViewersFont) {
  TResultGrid& grid = *showPage(kWords);
  auto& delegate = static_cast<TResultDelegate&>(*grid.itemDelegate());
  const QModelIndex token = grid.model()->index(1, 0);
  auto* small = window_->findChild<QAction*>(QStringLiteral("mSmallTreeFont"));
  ASSERT_FALSE(small->isChecked());
  struct Case {
    std::int32_t viewerSize;
    bool click;
    int points;
  } cases[] = {{12, false, 12}, {12, true, 9}, {16, false, 12}, {16, true, 16}, {10, true, 9}};
  // The small-font action toggles with each click, so the cases run in order. Unchecked 12 stays
  // 12; checked gives 12*3/4 = 9; 16, still checked, gives 12; a second click unchecks for 16; a
  // third checks again, and 10*3/4 = 7.5 rises to the floor of 9.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.viewerSize) + (c.click ? " clicked" : ""));
    window_->Viewer()->loadfont(c.viewerSize, TTextViewer::kDefaultColour, u"");
    // A click toggles the action and applies the size; without one, ApplyGridFontSize applies the
    // current setting to the newly loaded viewer font.
    if (c.click)
      window_->Search().mSmallTreeFontClick();
    else
      window_->Search().ApplyGridFontSize();
    EXPECT_EQ(window_->Search().GridFontSize(), c.points);
    EXPECT_EQ(delegate.cellFont(token).pointSize(), c.points);
  }
}

// The context page's own runs fill its word table; a bad expression is told in the status line.
TEST_F(ResultGrids, TheContextPagesRunsFillItsTable) {
  TResultGrid& grid = *showPage(kContext);
  auto& panel = *window_->findChild<TFrmContext*>(QStringLiteral("contextpanel"));
  auto* box = window_->findChild<QComboBox*>(QStringLiteral("edittofind"));
  auto* regex = panel.findChild<QPushButton*>(QStringLiteral("btnregex"));
  ASSERT_TRUE(box && regex);
  // The expression is typed into the window's find box, and the panel's regex button starts a run;
  // waitUntil polls until the panel's progress bar stops.
  box->setEditText(QStringLiteral("甲乙"));
  regex->click();
  ASSERT_TRUE(test::waitUntil([&] { return !panel.bar().running(); }));
  ASSERT_GT(panel.results().GetCount(), 0);
  EXPECT_EQ(u8(panel.results().Get(0)), "甲乙");
  EXPECT_EQ(cell(grid, 0, 1), "甲乙");
  EXPECT_EQ(cell(grid, 0, 0), std::to_string(panel.results().GetObject(0)));

  // An unbalanced parenthesis is not a valid expression, so no run starts and the status label
  // gets a message.
  box->setEditText(QStringLiteral("(甲"));
  regex->click();
  EXPECT_FALSE(panel.bar().running());
  EXPECT_FALSE(window_->findChild<QLabel*>(QStringLiteral("lblStatus"))->text().isEmpty());
}

}  // namespace
}  // namespace sorvane
