/*
 * Drives the book window end to end over real books written into the fixture's program folder:
 * opening and closing them reads and writes the per-book settings file beside the book (or a
 * writable copy elsewhere), the contents tree steers and locks the main viewer, and the window's
 * menus, keys, dialogs and search panels are worked through their actions and widgets. The helpers
 * build two sample books, a small tree book and a longer navigation book with page ids, find
 * search hits, and read settings sections. BookWindow opens books through the desktop;
 * BookWindowReading reuses it for the reading features.
 */
#include "app/bookwindow/bookwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/bookwindow/contentstree.h"
#include "app/bookwindow/contentsview.h"
#include "app/bookwindow/gotoline.h"
#include "app/bookwindow/picturewindow.h"
#include "app/common/booksettings.h"
#include "app/common/pathtext.h"
#include "app/search/searchpanel.h"
#include "engine/codeconv.h"
#include "engine/inifile.h"
#include "engine/multilingual.h"
#include "engine/notes.h"
#include "engine/platform.h"
#include "engine/search.h"
#include "engine/settings.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "engine/widestrings.h"
#include "render/ccgdll.h"
#include "render/frmccgfind.h"
#include "render/frmglyph.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "tests/app/appfixture.h"
#include "tests/support/bookmaker.h"
#include "tests/support/fakemedium.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using test::keyAction;
using test::TAppFixture;

// Two TREE lines make two contents pages; the text has two 卷 volumes holding three 篇 chapters, two
// then one, so the first page's tree shows two top rows.
const std::vector<std::u16string> kTreeBook = {
    u"<TREE n=\"目錄\" t=\"卷,篇.\" />",    u"<TREE n=\"篇目\" t=\"篇.\" />", u"<卷 t=\"卷一\">卷一",
    u"<篇 t=\"學而\">學而時習之</篇>",      u"<篇 t=\"為政\">為政以德</篇>",  u"</卷><卷 t=\"卷二\">卷二",
    u"<篇 t=\"八佾\">八佾舞於庭</篇></卷>",
};

// A full-text page over volumes and chapters; each chapter starts a page with an id, and the second chapter
// runs long enough that moving to an id scrolls the viewer.
std::vector<std::u16string> navBook() {
  // "學而" occurs twice, in the first chapter and in the third (八佾), which is why searches for it
  // count 2 hits and one in each volume.
  std::vector<std::u16string> lines = {
      u"<TREE n=\"目錄\" s=\"*\" t=\"卷,篇.\" />",
      u"<TREE n=\"篇目\" t=\"篇.\" />",
      u"<卷 t=\"卷一\">卷一",
      u"<篇 t=\"學而\"><PN id=p1>學而時習之</篇>",
      u"<篇 t=\"為政\"><PN id=p2>為政以德",
  };
  // Forty page marks f0 to f39 inside the second chapter push p3 more than 20 lines down.
  for (int i = 0; i < 40; ++i)
    lines.push_back(u"<PN id=f" + QString::number(i).toStdU16String() + u">譬如北辰");
  lines.push_back(u"</篇></卷><卷 t=\"卷二\">卷二");
  lines.push_back(u"<篇 t=\"八佾\"><PN id=p3>八佾舞於庭，學而</篇></卷>");
  // Filler after the last volume, so the viewer can scroll p3 up to its top instead of stopping at
  // the book's end.
  for (int i = 0; i < 40; ++i) lines.push_back(u"居之");
  return lines;
}

// Whether the viewer's page marks a search hit.
bool pageMarksHits(const TTextViewer& viewer) {
  // Hits are marked by HL tags in the laid-out slot texts; a viewer with no formatter counts as
  // marking none.
  const TTextFormatter* f = viewer.formatter();
  for (std::int32_t i = 0; f && i < viewer.slotcount(); ++i)
    if (f->slot(i).Text.find(u"<HL") != std::u16string::npos) return true;
  return false;
}

// The voff of the first hit of a query in the window's book.
std::int32_t firstHit(TfrmData& window, std::u16string_view query) {
  // Setting the find text runs the search; the query stays in the box, so callers that want plain
  // text clear it afterwards.
  window.Search().SetFindText(QString::fromStdU16String(std::u16string(query)));
  TSearch& search = *window.Search().ActivePanel()->search();
  search.rewind();
  return search.next();
}

std::filesystem::path settingsOf(const std::filesystem::path& book) {
  // Example: a.vdb gives a.vdb.ini beside it.
  std::filesystem::path file = book;
  return file += ".ini";
}

std::unique_ptr<TNote> note(std::u16string text, std::int32_t attr) {
  auto made = std::make_unique<TNote>();
  // Every test note spans 3 voffs; only its text and attribute vary.
  made->Length = 3;
  made->Attr = attr;
  made->Text = std::move(text);
  return made;
}

// One note line as the window stores it.
void writeNote(TMemIniFile& ini, std::u16string_view section, std::int32_t key, const TNote& note) {
  // noteLine gives "key=value"; it is split at the first '=' so the value may itself hold one.
  const std::u16string line = noteLine(key, &note);
  const std::size_t eq = line.find(u'=');
  ini.WriteString(section, line.substr(0, eq), line.substr(eq + 1));
}

std::vector<std::u16string> keys(const TMemIniFile& ini, std::u16string_view section) {
  // Names come back in the file's order, which the write-order test relies on.
  const TWideStringList names = ini.ReadSection(section);
  std::vector<std::u16string> out;
  for (int i = 0; i < names.GetCount(); ++i) out.push_back(names.Get(i));
  return out;
}

class BookWindow : public TAppFixture {
 protected:
  void writeTreeBook(const std::filesystem::path& file) {
    bookwriter::BookOptions options;
    options.title = u"Tree Book";
    bookwriter::makeBook(kTreeBook, options).writeTo(file);
  }
  TfrmData* open(const std::filesystem::path& file) { return desktop().OpenBookWindow(file, QString()); }
  TfrmData* openNavBook(const QString& link = {}) {
    // Written once per fixture folder, so a second opening in the same test reuses the file and
    // its settings.
    if (!std::filesystem::exists(book("n.vdb"))) {
      bookwriter::BookOptions options;
      options.title = u"Nav Book";
      bookwriter::makeBook(navBook(), options).writeTo(book("n.vdb"));
    }
    TfrmData* window = desktop().OpenBookWindow(book("n.vdb"), link);
    EXPECT_NE(window, nullptr);
    return window;
  }
  // The line a link id's viewer shows at its top: one line of context above the target.
  static std::int32_t topFor(TSorvaneDB& db, std::u16string_view id) {
    return std::max(1, db.text().linebyvoff(db.resolvetagref(db.findid(id))) - 1);
  }
  // Closes the window as the person does; it writes its settings when the desktop frees it.
  static void closeWindow(TfrmData* window) {
    // Processing events lets the desktop free the closed window, so checks after this see the
    // written file.
    window->close();
    QCoreApplication::processEvents();
  }
};

TEST_F(BookWindow, OpeningABookCreatesItsSettingsFileAndClosingWritesTheViewSettingsInOrder) {
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  // A book opened the first time gets a settings file holding only a UTF-16 little-endian
  // byte-order mark (FF FE) and one space.
  EXPECT_EQ(test::readBytes(settingsOf(book("a.vdb"))), (std::vector<std::uint8_t>{0xFF, 0xFE, ' ', 0}));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Tree Book"));

  // A page per tree definition and the context page; the first page's tree shows the volumes.
  QTabWidget* pages = window->Pages();
  // Two tree pages from the book's two TREE lines, plus the context page.
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->tabText(0), QStringLiteral("目錄"));
  EXPECT_EQ(pages->tabText(1), QStringLiteral("篇目"));
  EXPECT_EQ(pages->tabText(2), QStringLiteral("詞形"));
  TContentsModel* model = window->Search().ActiveTreeModel();
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->rowCount(), 2);
  // A node's caption is its position among its siblings, a dot, and its "t" text.
  EXPECT_EQ(model->data(model->index(1, 0)).toString(), QStringLiteral("2.卷二"));

  closeWindow(window);
  const TMemIniFile ini(settingsOf(book("a.vdb")));
  // Closing writes the [setting] keys in exactly this order; keys() lists them in file order, so a
  // changed write order fails here.
  EXPECT_EQ(keys(ini, u"setting"),
            (std::vector<std::u16string>{u"dictmatchtype",      u"wrap",
                                         u"paraseperator",      u"line",
                                         u"vertical",           u"excerptline",
                                         u"showlineno",         u"excerptType",
                                         u"fontsize",           u"fontcolor",
                                         u"treefontsize",       u"treefontcolor",
                                         u"codeconv",           u"treewidth",
                                         u"textviewerh",        u"cbHideNoHit",
                                         u"showtree",           u"lockrange",
                                         u"lastmarkercolor",    u"custommarkercolor",
                                         u"custommarkercolor1", u"custommarkercolor2",
                                         u"custommarkercolor3", u"defaultnotecolor",
                                         u"defaultnotebgcolor", u"defaultbookmarkcolor",
                                         u"pageindex",          u"usenote",
                                         u"autofocus",          u"treefont",
                                         u"systemfont"}));
  EXPECT_EQ(ini.ReadString(u"setting", u"wrap", u""), u"1");
  EXPECT_EQ(ini.ReadString(u"setting", u"showlineno", u""), u"0");
  EXPECT_EQ(ini.ReadInteger(u"setting", u"treefontsize", 0), 12);

  // The program settings keep where the book is, relative to the program folder.
  EXPECT_EQ(desktop().Settings().SettingsIni()->ReadString(u"book", u"dbfile", u""), u"./a.vdb");
  EXPECT_TRUE(desktop().Settings().SettingsIni()->ReadBool(u"book", u"using", false));
}

// The program settings are handed to each window, not read from the program: two windows given settings of
// their own (two files, two program folders) each keep the book's record in their own file, the book named
// relative to their own program folder only when it lies there, and each reads its own view switches.
TEST_F(BookWindow, TwoWindowsKeepTheirRecordsInTheProgramSettingsTheyAreGiven) {
  // The other program folder is separate from the fixture's, so the book lies outside it; only the
  // second settings turn useCcg on beforehand.
  test::TempFolder other;
  writeTreeBook(book("a.vdb"));
  TProgramSettings mine(programFolder()), theirs(other.path());
  mine.OpenSettingsIni(programFolder() / "one.ini");
  theirs.OpenSettingsIni(other / "two.ini");
  theirs.SettingsIni()->WriteBool(kViewSection, u"useCcg", true);
  {
    // Windows built directly over the given settings, with no desktop in between.
    TfrmData first(nullptr, {}, &mine);
    TfrmData second(nullptr, {}, &theirs);
    ASSERT_TRUE(first.OpenBook(book("a.vdb")));
    ASSERT_TRUE(second.OpenBook(book("a.vdb")));
    EXPECT_FALSE(first.Viewer()->usesCcg());
    EXPECT_TRUE(second.Viewer()->usesCcg());
  }  // freed unsaved: each writes its record still
  EXPECT_EQ(mine.CloseSettingsIni(), "");
  EXPECT_EQ(theirs.CloseSettingsIni(), "");
  const TMemIniFile one(programFolder() / "one.ini"), two(other / "two.ini");
  EXPECT_EQ(one.ReadString(u"book", u"dbfile", u""), u"./a.vdb");
  // Outside the second program folder, the book is named by its full path text.
  EXPECT_EQ(two.ReadString(u"book", u"dbfile", u""), PathToText(book("a.vdb")));
  // The first window's off switch is written back too, so the read default of true is not what
  // passes here.
  EXPECT_FALSE(one.ReadBool(kViewSection, u"useCcg", true));
  EXPECT_TRUE(two.ReadBool(kViewSection, u"useCcg", false));
}

TEST_F(BookWindow, SelectingATreeNodeShowsItsTextInTheMainViewer) {
  // Choosing the second volume focuses its range from the volume's resolved start to the end of
  // the book, since it is the last volume, and shows it one line below the viewer's top.
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  QTreeView* tree = window->Search().ActiveTree();
  ASSERT_NE(tree, nullptr);
  TContentsModel& model = *window->Search().ActiveTreeModel();
  TSorvaneDB& db = *window->Db();
  const std::int32_t volume2 = db.resolvetagref(db.tagref(u"卷", 2));

  tree->setCurrentIndex(model.index(1, 0));
  EXPECT_EQ(window->Contents().FocusedStart(), volume2);
  EXPECT_EQ(window->Contents().FocusedEnd(), model.totalVoffs());
  const std::int32_t line = db.text().linebyvoff(volume2);
  EXPECT_EQ(window->Contents().FocusedLine(), line);
  EXPECT_EQ(window->Viewer()->topline(), std::max(1, line - 1));

  // Nothing moves while the program itself moves the selection.
  window->Contents().SetSyncingTree(true);
  tree->setCurrentIndex(model.index(0, 0));
  // With syncing on, the new selection leaves the focused range where it was.
  EXPECT_EQ(window->Contents().FocusedStart(), volume2);
}

TEST_F(BookWindow, TheTreeIsExportedFullyExpandedOneTabPerLevel) {
  // The export holds ten lines: "<PRE>", four further lines left unchecked here, then one per
  // node, each child indented by one tab per level below the top.
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  window->Search().ExportTree(book("tree.txt"));
  TWideStringList lines;
  lines.LoadFromFile(book("tree.txt"));
  ASSERT_EQ(lines.GetCount(), 10);
  EXPECT_EQ(lines.Get(0), u"<PRE>");
  const std::vector<std::u16string> nodes = {u"1.卷一", u"\t學而", u"\t為政", u"2.卷二", u"\t八佾"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines.Get(5 + i), nodes[std::size_t(i)]);
}

TEST_F(BookWindow, ABooksStylesJoinTheProgramWideStyleListAndStayForLaterBooks) {
  // styleOf returns a style line without its "tag=" prefix, or empty when the tag has none; 章
  // already has a style before any book is opened.
  TfrmDesktop& desktop = makeDesktop();
  const auto styleOf = [&](std::u16string_view tag) {
    const int at = desktop.Styles().IndexOfName(tag);
    return at < 0 ? std::u16string() : desktop.Styles().Get(at).substr(tag.size() + 1);
  };
  ASSERT_FALSE(styleOf(u"章").empty());
  // The first occurrence's "y" gives the tag's style; the style file beside the book comes after it.
  bookwriter::makeBook({u"<篇 y=\"Kai,2,255,0\">學而</篇>", u"<篇 y=\"Ming,1,0,0\">為政</篇>"}, {})
      .writeTo(book("a.vdb"));
  TWideStringList styles;
  styles.Add(u"章=Song,3,0,1");
  styles.Add(u"卷=Hei,1.5,0,0");
  styles.SaveToFile(book("a_style.txt"));
  writeTreeBook(book("b.vdb"));

  ASSERT_NE(open(book("a.vdb")), nullptr);
  // The first chapter's "y" wins over the second's.
  EXPECT_EQ(styleOf(u"篇"), u"Kai,2,255,0");
  // a_style.txt beside a.vdb replaces the existing 章 style and adds one for 卷.
  EXPECT_EQ(styleOf(u"章"), u"Song,3,0,1");
  EXPECT_EQ(styleOf(u"卷"), u"Hei,1.5,0,0");
  ASSERT_NE(open(book("b.vdb")), nullptr);
  // Opening a book with no styles of its own leaves the list as the earlier book made it.
  EXPECT_EQ(styleOf(u"章"), u"Song,3,0,1");
}

TEST_F(BookWindow, AReloadWritesTheSettingsAndOpensTheBookAgainInTheSameWindow) {
  // SaveSettings writes the file and drops the book, returning empty text on success; reopening in
  // the same window must read the hidden tree back and rebuild its pages.
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  window->toggleshowtree();
  EXPECT_TRUE(window->SaveSettings().empty());
  EXPECT_FALSE(window->HasBook());
  EXPECT_FALSE(TMemIniFile(settingsOf(book("a.vdb"))).ReadBool(u"setting", u"showtree", true));
  ASSERT_TRUE(window->OpenBook(book("a.vdb")));
  EXPECT_FALSE(window->viewSettings().showtree);
  EXPECT_EQ(window->Pages()->count(), 3);
  ASSERT_NE(window->Search().ActiveTreeModel(), nullptr);
  EXPECT_EQ(window->Search().ActiveTreeModel()->rowCount(), 2);
}

TEST_F(BookWindow, SettingsAndNotesComeBackAfterClosingAndOpeningAgain) {
  // The settings are written before the first opening, as a file from an earlier session would be.
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  {
    TMemIniFile ini(settingsOf(book("a.vdb")));
    ini.WriteInteger(u"setting", u"treefontsize", 15);
    ini.WriteInteger(u"setting", u"textbgcolor", 0x123456);
    ini.WriteBool(u"setting", u"lockrange", false);
    ini.WriteBool(u"setting", u"cbHideNoHit", true);
    ini.WriteInteger(u"setting", u"pageindex", 1);
    ini.WriteBool(u"setting", u"usenote", false);
    ini.WriteInteger(u"setting", u"line", 3);
    writeNote(ini, u"bookmarks", 12, *note(u"first", 0xFF0000));
    writeNote(ini, u"textnotes", 30, *note(u"a note\nof two lines", 0));
    ini.UpdateFile();
  }
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->viewSettings().treefontsize, 15);
  EXPECT_FALSE(window->viewSettings().lockrange);
  EXPECT_TRUE(window->viewSettings().hidenohit);
  EXPECT_FALSE(window->viewSettings().usenote);
  EXPECT_EQ(window->Pages()->currentIndex(), 1);
  EXPECT_EQ(window->viewSettings().textbgcolor, 0x123456);
  // The main viewer opens at the line it showed last.
  EXPECT_EQ(window->Viewer()->topline(), 3);
  ASSERT_EQ(window->Notes().Bookmarks.getcount(), 1);
  EXPECT_EQ(window->Notes().Bookmarks.getnote(0)->Text, u"first");
  ASSERT_EQ(window->Notes().TextNotes.getcount(), 1);
  // A marker added in this session must survive the save and come back with its attribute.
  window->Notes().Markers.AddObject(40, note(u"", 0x4F4FFF));
  closeWindow(window);

  const TMemIniFile ini(settingsOf(book("a.vdb")));
  EXPECT_EQ(ini.ReadInteger(u"setting", u"treefontsize", 0), 15);
  EXPECT_EQ(ini.ReadInteger(u"setting", u"line", 0), 3);
  EXPECT_EQ(ini.ReadInteger(u"setting", u"pageindex", 0), 1);
  // Honoured when read, not written back.
  EXPECT_FALSE(ini.ValueExists(u"setting", u"textbgcolor"));

  TfrmData* again = open(book("a.vdb"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->viewSettings().treefontsize, 15);
  EXPECT_TRUE(again->viewSettings().hidenohit);
  ASSERT_EQ(again->Notes().Bookmarks.getcount(), 1);
  EXPECT_EQ(again->Notes().Bookmarks.getnote(0)->Text, u"first");
  ASSERT_EQ(again->Notes().TextNotes.getcount(), 1);
  EXPECT_EQ(again->Notes().TextNotes.getnote(0)->Text, u"a note\nof two lines");
  ASSERT_EQ(again->Notes().Markers.getcount(), 1);
  EXPECT_EQ(again->Notes().Markers.get(0), 40);
  EXPECT_EQ(again->Notes().Markers.getnote(0)->Attr, 0x4F4FFF);
}

TEST_F(BookWindow, TheMainViewerShowsTextWhateverLineWasSaved) {
  // Each case starts from a removed settings file, so no case sees another's saved line.
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  struct Case {
    const char* name;
    std::int32_t saved;  // -1: nothing saved, the book is opened the first time
  } cases[] = {{"first opening", -1}, {"line 0", 0}, {"past the book's end", 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(settingsOf(book("a.vdb")));
    if (c.saved >= 0) {
      TMemIniFile ini(settingsOf(book("a.vdb")));
      ini.WriteInteger(u"setting", u"line", c.saved);
      ini.UpdateFile();
    }
    TfrmData* window = open(book("a.vdb"));
    ASSERT_NE(window, nullptr);
    TTextViewer& viewer = *window->Viewer();
    // The book fits on one page: its first line at the top, its last line at the bottom.
    const std::int32_t count = viewer.slotcount();
    EXPECT_EQ(viewer.topline(), 1);
    EXPECT_GT(count, 1);
    EXPECT_EQ(viewer.formatter()->slot(0).Line, 1);
    // The bottom slot holds the line just before lockedlast().
    EXPECT_EQ(viewer.formatter()->slot(std::max(0, count - 1)).Line, viewer.formatter()->lockedlast() - 1);
    closeWindow(window);
  }
}

// "autofocus" in [setting] belongs to its book: one window's value reaches neither another book's file nor
// the program-wide option.
TEST_F(BookWindow, ABooksAutofocusStaysWithThatBook) {
  // The program-wide option is on, a.vdb's file says on, and b.vdb has no file yet; only a.vdb's
  // viewer focuses on hover, so the program option does not reach a book.
  TfrmDesktop& desktop = makeDesktop();
  writeTreeBook(book("a.vdb"));
  writeTreeBook(book("b.vdb"));
  {
    TMemIniFile ini(settingsOf(book("a.vdb")));
    ini.WriteBool(u"setting", u"autofocus", true);
    ini.UpdateFile();
  }
  TReaderOptions options = desktop.Options();
  options.autoFocus = true;
  desktop.SetOptions(options);
  TfrmData* withFocus = open(book("a.vdb"));
  TfrmData* without = open(book("b.vdb"));
  ASSERT_NE(withFocus, nullptr);
  ASSERT_NE(without, nullptr);
  EXPECT_TRUE(withFocus->Viewer()->focusesOnHover());
  EXPECT_FALSE(without->Viewer()->focusesOnHover());
  closeWindow(without);
  closeWindow(withFocus);
  // Closing the windows leaves the program option as it was set.
  EXPECT_TRUE(desktop.Options().autoFocus);
  EXPECT_TRUE(TMemIniFile(settingsOf(book("a.vdb"))).ReadBool(u"setting", u"autofocus", false));
  // b.vdb's off value is written to its own file on closing.
  EXPECT_FALSE(TMemIniFile(settingsOf(book("b.vdb"))).ReadBool(u"setting", u"autofocus", true));
}

// Values a hand edit or another program left in the settings file: the window still shows its text, and what
// it saves back is in range.
TEST_F(BookWindow, HostileViewValuesStillShowTheWindowAndAreNotSavedBack) {
  // The extreme values are written before opening: the largest int for treewidth, two million for
  // fontsize, the smallest int for textviewerh.
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  {
    TMemIniFile ini(settingsOf(book("a.vdb")));
    ini.WriteInteger(u"setting", u"treewidth", 2147483647);
    ini.WriteInteger(u"setting", u"fontsize", 2000000);
    ini.WriteInteger(u"setting", u"textviewerh", -2147483647 - 1);
    ini.UpdateFile();
  }
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  window->resize(900, 700);
  QCoreApplication::processEvents();
  EXPECT_GT(window->Viewer()->width(), 0);
  EXPECT_GT(window->Viewer()->height(), 0);
  EXPECT_LE(window->Viewer()->defaultfont().pointSize(), 96);
  closeWindow(window);

  const TMemIniFile ini(settingsOf(book("a.vdb")));
  // What is saved back is held to treewidth at most 4096, fontsize at most 96 and textviewerh at
  // least 0.
  EXPECT_LE(ini.ReadInteger(u"setting", u"treewidth", -1), 4096);
  EXPECT_LE(ini.ReadInteger(u"setting", u"fontsize", -1), 96);
  EXPECT_GE(ini.ReadInteger(u"setting", u"textviewerh", -1), 0);
}

TEST_F(BookWindow, ABookInAReadOnlyFolderKeepsItsSettingsInAWritableCopy) {
  // The user config folder points into a temporary folder, so the writable copy lands there and
  // not in the real home.
  test::TempFolder config;
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  const std::filesystem::path readOnly = programFolder() / "medium";
  std::filesystem::create_directory(readOnly);
  writeTreeBook(readOnly / "a.vdb");
  const test::FakeMedium medium(readOnly);
  // The probe over "medium" makes the window treat that folder as not writable.
  SetFileSystemProbe(&medium);
  makeDesktop();

  TfrmData* window = open(readOnly / "a.vdb");
  ASSERT_NE(window, nullptr);
  const std::filesystem::path copy = BookSettingsFile(readOnly / "a.vdb");
  EXPECT_NE(copy, settingsOf(readOnly / "a.vdb"));
  EXPECT_TRUE(std::filesystem::exists(copy));
  window->Notes().Bookmarks.AddObject(5, note(u"kept", 0xFF));
  closeWindow(window);
  // Nothing is written beside the book; the bookmark goes into the copy under its voff as key.
  EXPECT_FALSE(std::filesystem::exists(settingsOf(readOnly / "a.vdb")));
  EXPECT_TRUE(TMemIniFile(copy).ValueExists(u"bookmarks", u"5"));

  TfrmData* again = open(readOnly / "a.vdb");
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->Notes().Bookmarks.getcount(), 1);
  EXPECT_EQ(again->Notes().Bookmarks.getnote(0)->Text, u"kept");
  // Keeping settings in the copy raises no message.
  EXPECT_TRUE(dialogs.messages.empty());
  shutDown();
  SetFileSystemProbe(nullptr);
  ::unsetenv("XDG_CONFIG_HOME");
}

// A book whose file name and identifier are no UTF-8 keeps its settings file beside it under its own bytes,
// and the program settings keep its window's section (named after the identifier) and its file so that they
// read back: the saved size comes back, and "dbfile" names the file.
TEST_F(BookWindow, ABookNamedWithBytesThatAreNoUtf8KeepsItsSettingsUnderItsOwnName) {
  // The name's last byte is no valid UTF-8; the window's section in the program settings is the
  // identifier as decodeFileName turns it into text, and a size is preset there.
  makeDesktop();
  const std::string latin1 = "caf\xE9";
  const std::filesystem::path file = book(latin1 + ".vdb");
  bookwriter::BookOptions options;
  options.identifier = latin1;
  bookwriter::makeBook(kTreeBook, options).writeTo(file);
  const std::u16string section = decodeFileName(latin1);
  desktop().Settings().SettingsIni()->WriteInteger(section, u"width", 600);
  desktop().Settings().SettingsIni()->WriteInteger(section, u"height", 400);

  TfrmData* window = open(file);
  ASSERT_NE(window, nullptr);
  // The preset size is read back from that section.
  EXPECT_EQ(window->size(), QSize(600, 400));
  EXPECT_TRUE(std::filesystem::exists(settingsOf(file)));
  window->resize(640, 420);
  closeWindow(window);
  shutDown();
  const TMemIniFile saved(settingsFile());
  // The size written back on shutdown is the resized one.
  EXPECT_EQ(saved.ReadInteger(section, u"width", 0), 640);
  // "dbfile" turned back into a path gives the file's own bytes, relative to the program folder.
  EXPECT_EQ(TextToPath(saved.ReadString(section, u"dbfile", u"")),
            std::filesystem::path("./" + latin1 + ".vdb"));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(BookWindow, ASettingsFileThatCannotBeReadIsReportedAndNeverReplaced) {
  // The settings path is a folder holding a file, so it exists but cannot be read as a settings
  // file.
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  // A folder in place of the file: it exists but cannot be read as a file.
  std::filesystem::create_directory(settingsOf(book("a.vdb")));
  test::writeBytes(settingsOf(book("a.vdb")) / "inside", {1, 2, 3});

  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  // One error naming the file at opening, and the window runs without a settings file.
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::Error);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("a.vdb.ini")));
  EXPECT_EQ(window->BookIni(), nullptr);
  closeWindow(window);
  // Closing adds no second message and writes nothing over the folder or its content.
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(settingsOf(book("a.vdb"))));
  EXPECT_EQ(test::readBytes(settingsOf(book("a.vdb")) / "inside"), (std::vector<std::uint8_t>{1, 2, 3}));
}

// Notes written in GBK are read as code page 950; the window's save keeps the old bytes beside the new file
// and says once where they are.
TEST_F(BookWindow, ASettingsFileInALegacyEncodingIsKeptOnceAndTheReaderIsTold) {
  // The file is written as raw legacy bytes; two opening and closing rounds must save the old
  // bytes as a.vdb.ini.orig exactly once and show a single Information message naming that copy.
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  const std::vector<std::uint8_t> gbk = {'[',  't',  'e',  'x',  't',  'n',  'o',  't',  'e',
                                         's',  ']',  '\r', '\n', '1',  '=',  0xCE, 0xD2, 0xB5,
                                         0xC4, 0xB1, 0xCA, 0xBC, 0xC7, '\r', '\n'};
  test::writeBytes(settingsOf(book("a.vdb")), gbk);
  std::filesystem::path orig = settingsOf(book("a.vdb"));
  orig += ".orig";

  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    TfrmData* window = open(book("a.vdb"));
    ASSERT_NE(window, nullptr);
    closeWindow(window);
  }
  EXPECT_EQ(test::readBytes(orig), gbk);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::Information);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QString::fromStdString(orig.string())));
}

TEST_F(BookWindow, AFailedSaveIsReportedAndLeavesWhatWasThere) {
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  // Something the save cannot replace takes the file's place while the window is open.
  std::filesystem::remove(settingsOf(book("a.vdb")));
  // The file is replaced by a folder while the window is open, and a bookmark is added so there is
  // something to save.
  std::filesystem::create_directory(settingsOf(book("a.vdb")));
  window->Notes().Bookmarks.AddObject(5, note(u"lost", 0xFF));
  closeWindow(window);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::Error);
  // The failed save leaves the folder in place and reports one error.
  EXPECT_TRUE(std::filesystem::is_directory(settingsOf(book("a.vdb"))));
}

}  // namespace
}  // namespace sorvane

namespace sorvane {
namespace {

using test::keyAction;
using test::TAppFixture;

// A suite of its own for the reading features, over the same fixture.
class BookWindowReading : public BookWindow {};

// The item of that name the menu shows (the items are the window's, shared by its menus).
QAction* menuItem(const QMenu& menu, const char* name) {
  // Looks the item up by object name, not by its caption; null when the menu has none.
  for (QAction* item : menu.actions())
    if (item->objectName() == QLatin1String(name)) return item;
  return nullptr;
}

TEST_F(BookWindowReading, ALinkOfTheCommandLineOrAHandOverMovesTheMainViewerThere) {
  // The main window is needed for WMOpenBuffered; a top beyond 20 proves the link scrolled the
  // viewer and did not just leave it at the start.
  TfrmMain& main = makeMain();
  TfrmData* window = openNavBook(QStringLiteral("p3"));
  ASSERT_NE(window, nullptr);
  TSorvaneDB& db = *window->Db();
  ASSERT_GT(topFor(db, u"p3"), 20);
  EXPECT_EQ(window->Viewer()->topline(), topFor(db, u"p3"));

  const QByteArray path = QByteArray::fromStdString(book("n.vdb").string());
  // A hand-over names the book's path and, after '?', the target id.
  main.WMOpenBuffered(path + "?f20");
  EXPECT_EQ(window->Viewer()->topline(), topFor(db, u"f20"));
  // A target the book does not have, and no target, leave the viewer where it is.
  main.WMOpenBuffered(path + "?nosuch");
  main.WMOpenBuffered(path);
  EXPECT_EQ(window->Viewer()->topline(), topFor(db, u"f20"));

  struct TCase {
    QString id;
    bool found;
    std::int32_t top;
  };
  // The cases run in order: "p2#3" lands three lines below p2's top, and "gone" returns false and
  // leaves that top unchanged.
  const TCase cases[] = {{QStringLiteral("f30"), true, topFor(db, u"f30")},
                         {QStringLiteral("p2#3"), true, topFor(db, u"p2") + 3},
                         {QStringLiteral("gone"), false, topFor(db, u"p2") + 3}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    EXPECT_EQ(window->GoLocalLinkId(c.id), c.found);
    EXPECT_EQ(window->Viewer()->topline(), c.top);
  }
}

TEST_F(BookWindowReading, AQueryHandedToTheWindowFillsTheFindBoxAndRunsThere) {
  // Setting the find text fills the find box and runs the search: two hits in the navigation book.
  makeDesktop();
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  window->Search().SetFindText(QStringLiteral("學而"));
  EXPECT_EQ(window->findChild<QComboBox*>(QStringLiteral("edittofind"))->currentText(),
            QStringLiteral("學而"));
  ASSERT_NE(window->Search().ActivePanel(), nullptr);
  EXPECT_EQ(window->Search().ActivePanel()->search()->count(), 2);
  // The same query again still runs.
  window->Search().ActivePanel()->search()->execute(*window->Db(), u"");
  window->Search().SetFindText(QStringLiteral("學而"));
  EXPECT_EQ(window->Search().ActivePanel()->search()->count(), 2);
}

TEST_F(BookWindowReading, TheSearchOutcomeRepaintsBothViewersAtOnce) {
  // The second viewer switched to the search-hits excerpt, as the result tab uses it; before any
  // query neither viewer marks hits.
  makeDesktop();
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  window->Viewer()->goline(1, true);
  // The second viewer as the result tab shows it: the lines with hits.
  window->Viewer2()->setExcerpTType(TTextFormatter::kSearchHits);
  window->Viewer2()->goline(1, true);
  ASSERT_FALSE(pageMarksHits(*window->Viewer()));
  window->Search().SetFindText(QStringLiteral("學而"));
  EXPECT_TRUE(pageMarksHits(*window->Viewer()));
  EXPECT_TRUE(pageMarksHits(*window->Viewer2()));
  // Both viewers mark the hits of the same search.
  EXPECT_EQ(window->Viewer()->formatter()->activesearch(), window->Search().ActivePanel()->search());
  EXPECT_EQ(window->Viewer2()->formatter()->activesearch(), window->Search().ActivePanel()->search());

  // Clearing the query removes the marks while the page still shows text.
  window->Search().SetFindText(QString());
  EXPECT_FALSE(pageMarksHits(*window->Viewer()));
  ASSERT_GT(window->Viewer()->slotcount(), 0);
  EXPECT_FALSE(window->Viewer()->formatter()->slot(0).Text.empty());
}

TEST_F(BookWindowReading, TheSelectionIsCopiedFromKeysAndMenus) {
  // The clipboard is replaced by a recorder; the selection covers the five characters of the first
  // hit, and the query is cleared so the copied text carries no hit marks.
  makeDesktop();
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  TTextViewer& viewer = *window->Viewer();
  std::vector<std::u16string> copied;
  viewer.setClipboard([&](std::u16string_view text) { copied.emplace_back(text); });
  viewer.goline(1, true);
  // The selection counts one more than the book's voffs.
  const std::int32_t start = firstHit(*window, u"學而時習之") + 1;
  window->Search().SetFindText(QString());
  viewer.setselection(start, start + 5);
  keyAction(*window, QKeySequence(Qt::CTRL | Qt::Key_C))->trigger();
  ASSERT_EQ(copied.size(), 1u);
  // A plain copy gives the selection and a line break.
  EXPECT_EQ(copied[0], u"學而時習之\r\n");
  keyAction(*window, QKeySequence(Qt::CTRL | Qt::Key_X))->trigger();
  ASSERT_EQ(copied.size(), 2u);
  // The excerpt carries its citation.
  EXPECT_NE(copied[1], copied[0]);
  EXPECT_NE(copied[1].find(u"學而時習之"), std::u16string::npos);

  auto* selectionMenu = window->findChild<QMenu*>(QStringLiteral("PopupSelection"));
  ASSERT_NE(selectionMenu, nullptr);
  // The window's selection menu is the one the viewer pops up; each of its copy items adds exactly
  // one entry.
  EXPECT_EQ(viewer.popupselection(), selectionMenu);
  for (const char* name : {"mCopy", "mCopyExcerpt"}) {
    SCOPED_TRACE(name);
    const std::size_t before = copied.size();
    menuItem(*selectionMenu, name)->trigger();
    EXPECT_EQ(copied.size(), before + 1);
  }
  viewer.clearselection();
  // Ctrl+A selects and Escape clears the selection again.
  keyAction(*window, QKeySequence(Qt::CTRL | Qt::Key_A))->trigger();
  EXPECT_TRUE(viewer.hasselection());
  keyAction(*window, QKeySequence(Qt::Key_Escape))->trigger();
  EXPECT_FALSE(viewer.hasselection());
}

TEST_F(BookWindowReading, ThePopupWithoutSelectionOffersThePagesAncestorsOnce) {
  // f10 lies in 為政 of 卷一; the menu is prepared twice and only the second preparation's captions
  // are kept, so exactly two ancestors prove the first preparation's items were not left behind.
  makeDesktop();
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  TSorvaneDB& db = *window->Db();
  window->Viewer()->goline(topFor(db, u"f10"), true);
  auto* menu = window->findChild<QMenu*>(QStringLiteral("popupnoselection"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(window->Viewer()->popupnoselection(), menu);
  std::vector<QString> captions;
  for (int open = 0; open < 2; ++open) {
    emit menu->aboutToShow();
    captions.clear();
    // The ancestor items: "&1.", "&2." ... before their captions.
    for (QAction* item : menu->actions())
      if (item->text().contains(QRegularExpression(QStringLiteral("^&\\d+\\."))))
        captions.push_back(item->text());
  }
  EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("&1.卷一"), QStringLiteral("&2.為政")}));
  // An ancestor moves the main viewer to it.
  for (QAction* item : menu->actions())
    if (item->text() == QStringLiteral("&1.卷一")) item->trigger();
  // Choosing the volume shows it one line below the viewer's top.
  EXPECT_EQ(window->Viewer()->topline(),
            std::max(1, db.text().linebyvoff(db.resolvetagref(db.tagref(u"卷", 1))) - 1));
}

TEST_F(BookWindowReading, TheBreadcrumbHasAMenuItemOfItsOwnAndPageMarksTheirBackLinkMenu) {
  // The word count item stays hidden until a node is chosen; its text starts with "wc:" and stays
  // the same when the viewer scrolls elsewhere.
  makeDesktop();
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  QTreeView* tree = window->Search().ActiveTree();
  ASSERT_NE(tree, nullptr);
  auto* wordCount = window->findChild<QAction*>(QStringLiteral("menuwordcount"));
  ASSERT_NE(wordCount, nullptr);
  // No blank item before a range is chosen.
  EXPECT_FALSE(wordCount->isVisible());
  tree->setCurrentIndex(window->Search().ActiveTreeModel()->index(1, 0));
  EXPECT_TRUE(wordCount->isVisible());
  const QString counted = wordCount->text();
  EXPECT_TRUE(counted.startsWith(QStringLiteral("wc:")));
  window->Viewer()->goline(topFor(*window->Db(), u"p3"), true);
  EXPECT_EQ(wordCount->text(), counted);
  auto* parents = window->findChild<QAction*>(QStringLiteral("menuparents"));
  ASSERT_NE(parents, nullptr);
  // The ancestors item follows the place shown: at p3 it names the third chapter, 八佾.
  EXPECT_TRUE(parents->text().contains(QStringLiteral("八佾")));
  auto* backlinks = window->findChild<QMenu*>(QStringLiteral("popupbacklink"));
  ASSERT_NE(backlinks, nullptr);
  // Both viewers pop up the window's one back-link menu.
  EXPECT_EQ(window->Viewer()->popupbacklink(), backlinks);
  EXPECT_EQ(window->Viewer2()->popupbacklink(), backlinks);
}

TEST_F(BookWindowReading, TheMainWindowComesBackWhenTheLastBookWindowClosesOrASecondStartAsks) {
  // Opening a book window minimizes the shown main window; closing the last one restores it, and
  // BringToFront restores it again after a minimize.
  TfrmMain& main = makeMain();
  main.show();
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  QCoreApplication::processEvents();
  ASSERT_TRUE(main.isMinimized());
  closeWindow(window);
  EXPECT_FALSE(main.isMinimized());
  EXPECT_TRUE(main.isVisible());

  main.showMinimized();
  main.BringToFront();
  EXPECT_FALSE(main.isMinimized());
}

TEST_F(BookWindowReading, HidingNodesWithoutHitsAlsoHidesChildrenOpenedDuringTheSearch) {
  // The hide switch is saved before opening; the volume is expanded only after the search, and its
  // chapter without hits (為政) is still hidden.
  makeDesktop();
  {
    TMemIniFile ini(settingsOf(book("n.vdb")));
    ini.WriteBool(u"setting", u"cbHideNoHit", true);
    ini.UpdateFile();
  }
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  window->Search().SetFindText(QStringLiteral("學而"));
  QTreeView* tree = window->Search().ActiveTree();
  TContentsModel& model = *window->Search().ActiveTreeModel();
  const QModelIndex volume1 = model.index(0, 0);
  tree->expand(volume1);
  ASSERT_EQ(model.rowCount(volume1), 2);
  EXPECT_FALSE(tree->isRowHidden(0, volume1));
  EXPECT_TRUE(tree->isRowHidden(1, volume1));
  // Cleared, the search hides nothing.
  window->Search().SetFindText(QString());
  EXPECT_FALSE(tree->isRowHidden(1, volume1));
}

TEST_F(BookWindowReading, ASearchCountsTheTreeWhileIdleAndClosingMidwayIsSafe) {
  // The tree's hit counts are worked out later, from the event loop, not by the search itself;
  // each volume holds one hit of the query.
  makeDesktop();
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  TContentsModel& model = *window->Search().ActiveTreeModel();
  window->Search().SetFindText(QStringLiteral("學而"));
  EXPECT_TRUE(model.refreshPending());
  ASSERT_TRUE(test::waitUntil([&] { return !model.refreshPending(); }));
  EXPECT_EQ(model.root().Children[0]->Hits, 1);
  EXPECT_EQ(model.root().Children[1]->Hits, 1);
  // A new search, and the window closed before its recount has run.
  window->Search().SetFindText(QStringLiteral("譬如"));
  ASSERT_TRUE(model.refreshPending());
  // Closing with a recount still pending must not let an exception reach the event loop, which
  // TearDown checks.
  closeWindow(window);
}

TEST_F(BookWindowReading, FindHistoriesAreReadAndWrittenHexEncodedAndCapped) {
  // Each history is stored hex-encoded, one entry per CRLF-ended line, under the panel's section.
  makeDesktop();
  {
    TMemIniFile ini(settingsOf(book("n.vdb")));
    ini.WriteString(u"thepanel1", u"tofind", codeconv::widetohex(u"甲\r\n乙\r\n"));
    ini.WriteString(u"thepanel1", u"dicttofind", codeconv::widetohex(u"丙\r\n"));
    ini.UpdateFile();
  }
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  auto* find = window->findChild<QComboBox*>(QStringLiteral("edittofind"));
  auto* dict = window->findChild<QComboBox*>(QStringLiteral("dicttofind"));
  ASSERT_EQ(find->count(), 2);
  EXPECT_EQ(find->itemText(0), QStringLiteral("甲"));
  EXPECT_EQ(find->itemText(1), QStringLiteral("乙"));
  ASSERT_EQ(dict->count(), 1);
  EXPECT_EQ(dict->itemText(0), QStringLiteral("丙"));
  closeWindow(window);
  // Unchanged, the histories stay as they were.
  EXPECT_EQ(TMemIniFile(settingsOf(book("n.vdb"))).ReadString(u"thepanel1", u"dicttofind", u""),
            codeconv::widetohex(u"丙\r\n"));

  window = openNavBook();
  ASSERT_NE(window, nullptr);
  find = window->findChild<QComboBox*>(QStringLiteral("edittofind"));
  // Twenty entries with blanks around them, then "q3" again: entries are trimmed, a repeat moves
  // to the front, and the list keeps 15, so q3 leads, q19 down to q6 follow, and q5 and older are
  // dropped.
  for (int i = 0; i < 20; ++i) {
    find->setEditText(QStringLiteral(" q%1 ").arg(i));
    window->Search().AddFindHistory(find);
  }
  find->setEditText(QStringLiteral("q3"));
  window->Search().AddFindHistory(find);
  closeWindow(window);
  const TMemIniFile ini(settingsOf(book("n.vdb")));
  const auto history = ReadFindHistory(ini, u"thepanel1", u"tofind");
  ASSERT_TRUE(history.has_value());
  ASSERT_EQ(history->size(), 15u);
  EXPECT_EQ((*history)[0], u"q3");
  EXPECT_EQ((*history)[1], u"q19");
  EXPECT_EQ((*history)[14], u"q6");
}

TEST_F(BookWindowReading, TheViewersMessagesReachTheirHandlers) {
  // The viewer host's messages run in order against one window: a tree node, the status line,
  // replacing and appending the query, and a content change.
  makeDesktop();
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  TSorvaneDB& db = *window->Db();
  TViewerHost& host = window->Viewers();
  window->Viewer()->goline(1, true);
  const std::int32_t top = window->Viewer()->topline();
  const std::int32_t chapter3 = db.tagref(u"篇", 3);
  struct TCase {
    const char* message;
    std::function<void()> send;
    std::function<void()> check;
  };
  const TCase cases[] = {
      {"WM_GOTREENODE", [&] { host.gotreenode(db.resolvetagref(chapter3)); },
       [&] {
         // The node is selected, and the tree's own selection handling does not move the viewer.
         EXPECT_EQ(
             window->Search().ActiveTreeModel()->node(window->Search().ActiveTree()->currentIndex())->Ref,
             chapter3);
         EXPECT_EQ(window->Viewer()->topline(), top);
         // The selection set by the program turns syncing back off once it is done.
         EXPECT_FALSE(window->Contents().SyncingTree());
       }},
      {"WM_SETSTATUS", [&] { host.setstatus(u"l:link"); },
       [&] {
         EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblStatus"))->text(), QStringLiteral("l:link"));
       }},
      {"WM_REPLACETOFIND", [&] { host.replacetofind(u"為政"); },
       [&] { EXPECT_EQ(window->Search().ActivePanel()->search()->count(), 1); }},
      {"WM_APPENDTOFIND", [&] { host.appendtofind(u" 學而"); },
       [&] {
         EXPECT_TRUE(window->findChild<QComboBox*>(QStringLiteral("edittofind"))
                         ->currentText()
                         .contains(QStringLiteral("學而")));
       }},
      {"WM_CONTENTCHANGE", [&] { host.contentchange(); },
       [&] { EXPECT_EQ(window->Viewer()->topline(), top); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.message);
    c.send();
    c.check();
  }
}

TEST_F(BookWindowReading, ALookupOpensOnlyWebAddressesWithTheSelectionEncoded) {
  // Of the three addresses only the https one opens; indices 3 and 12 have none, and each $_; is
  // replaced by the two selected characters, UTF-8 and percent-encoded.
  makeDesktop();
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  std::vector<QUrl> opened;
  window->Menus().setUrlOpener([&](const QUrl& url) { opened.push_back(url); });
  window->Viewer()->goline(1, true);
  const std::int32_t start = firstHit(*window, u"學而") + 1;
  window->Viewer()->setselection(start, start + 2);
  window->Menus().setLookupUrl(0, QStringLiteral("https://example.org/find?q=$_;&again=$_;"));
  window->Menus().setLookupUrl(1, QStringLiteral("file:///tmp/$_;"));
  window->Menus().setLookupUrl(2, QStringLiteral("$_;"));
  for (int i = 0; i < 4; ++i) window->Menus().LookupClick(i);
  window->Menus().LookupClick(12);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded),
            QStringLiteral("https://example.org/find?q=%E5%AD%B8%E8%80%8C&again=%E5%AD%B8%E8%80%8C"));
}

// Each language the reader ships offers look-ups of its own in the selection menu: web addresses of
// dictionaries and references that take the selection, UTF-8 and percent-encoded; another language brings its
// own.
TEST_F(BookWindowReading, EveryShippedLanguageOffersItsOwnLookUpsOfTheSelection) {
  // The shipped language files are copied into the program folder, and the languages are freed
  // when the test ends.
  test::copyLanguageFiles(programFolder());
  makeDesktop();
  struct TLanguages {
    explicit TLanguages(const std::filesystem::path& folder) {
      LoadLanguages(u"lang_en.ini", folder, folder);
    }
    ~TLanguages() { FreeLanguages(); }
  } languages(programFolder());
  ASSERT_EQ(LanguageCount(), 2);
  SelectLanguage(0);
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  std::vector<QUrl> opened;
  window->Menus().setUrlOpener([&](const QUrl& url) { opened.push_back(url); });
  const std::int32_t start = firstHit(*window, u"學而") + 1;
  window->Viewer()->goline(1, true);
  window->Viewer()->setselection(start, start + 2);
  auto* popup = window->findChild<QMenu*>(QStringLiteral("PopupSelection"));
  for (const int language : {0, 1}) {
    SCOPED_TRACE(LanguageFileName(language).filename().string());
    desktop().LanguageClick(language);
    std::vector<QString> names;
    for (int i = 0; i < TBookWindowMenus::kMaxLookupEntries; ++i) {
      std::u16string name, url;
      // Entries are read until the first index that has none; each must be an https address taking
      // the selection.
      if (!GetLookupEntry(i, name, url)) break;
      names.push_back(QString::fromStdU16String(name));
      const QString address = QString::fromStdU16String(url);
      EXPECT_TRUE(address.startsWith(QStringLiteral("https://"))) << address.toStdString();
      EXPECT_TRUE(address.contains(QStringLiteral("$_;"))) << address.toStdString();
    }
    ASSERT_GE(names.size(), 3u);
    std::vector<QString> offered;
    for (const QAction* item : popup->actions())
      if (item->data().isValid() && item->objectName().isEmpty()) offered.push_back(item->text());
    EXPECT_EQ(offered, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      opened.clear();
      window->Menus().LookupClick(int(i));
      ASSERT_EQ(opened.size(), 1u);
      const QString expected = QString(window->Menus().LookupUrl(int(i)))
                                   .replace(QStringLiteral("$_;"), QStringLiteral("%E5%AD%B8%E8%80%8C"));
      EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), expected);
    }
  }
}

// A page of the left pane searches the find box's text at once: its panel's search runs, and its tree counts
// the hits.
TEST_F(BookWindowReading, AnotherPageSearchesTheFindBoxsTextAndShowsItsOutcome) {
  // Both TREE pages here carry s="*", unlike the navigation book's second page.
  makeDesktop();
  bookwriter::makeBook(
      {u"<TREE n=\"目錄\" s=\"*\" t=\"卷,篇.\" />", u"<TREE n=\"篇目\" s=\"*\" t=\"篇.\" />",
       u"<卷 t=\"卷一\">卷一", u"<篇 t=\"學而\">學而時習之</篇>", u"<篇 t=\"為政\">為政以德</篇>",
       u"</卷><卷 t=\"卷二\">卷二", u"<篇 t=\"八佾\">八佾舞於庭，學而</篇></卷>"},
      {})
      .writeTo(book("p.vdb"));
  TfrmData* window = open(book("p.vdb"));
  ASSERT_NE(window, nullptr);
  window->Search().SetFindText(QStringLiteral("學而"));
  ASSERT_EQ(window->Search().ActivePanel()->search()->count(), 2);
  // Switching page carries the query over, and that page's search finds the same two hits.
  window->Pages()->setCurrentIndex(1);
  const TSearch& search = *window->Search().ActivePanel()->search();
  EXPECT_EQ(search.querytext(), u"學而");
  EXPECT_EQ(search.count(), 2);
  // The page's tree counts the hits under each node.
  TContentsModel& model = *window->Search().ActiveTreeModel();
  EXPECT_TRUE(test::waitUntil([&] {
    // A node with hits shows their count in brackets once its tree has counted; a node without
    // shows its bare caption.
    return model.index(0, 0).data().toString() == QStringLiteral("學而(1)");
  })) << model.index(0, 0).data().toString().toStdString();
  EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("為政"));
}

// The View menu's own items: the list of books, closing the window and auto focus; the breadcrumb turns red
// under the pointer.
TEST_F(BookWindowReading, TheViewMenuShowsTheBookListSwitchesAutoFocusAndClosesTheWindow) {
  // The book list item brings the minimized main window back.
  TfrmMain& main = makeMain();
  main.show();
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  QCoreApplication::processEvents();
  ASSERT_TRUE(main.isMinimized());
  const auto item = [&](const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); };
  item("mListVdb")->trigger();
  EXPECT_FALSE(main.isMinimized());
  EXPECT_TRUE(main.isVisible());

  ASSERT_FALSE(window->Viewer()->focusesOnHover());
  item("mAutofocus")->trigger();
  // Auto focus switches both viewers at once.
  EXPECT_TRUE(window->Viewer()->focusesOnHover());
  EXPECT_TRUE(window->Viewer2()->focusesOnHover());
  EXPECT_TRUE(item("mAutofocus")->isChecked());

  auto* breadcrumb = window->findChild<QLabel*>(QStringLiteral("lblParents"));
  const QColor resting = breadcrumb->palette().color(QPalette::WindowText);
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(breadcrumb, &enter);
  // The breadcrumb turns red on entering and takes its earlier colour back on leaving.
  EXPECT_EQ(breadcrumb->palette().color(QPalette::WindowText), QColor(Qt::red));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(breadcrumb, &leave);
  EXPECT_EQ(breadcrumb->palette().color(QPalette::WindowText), resting);

  item("mCloseWindow")->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(desktop().OpenWindowCount(), 0);
  // Closing through the menu saves the switched auto focus in the book's settings.
  EXPECT_TRUE(TMemIniFile(settingsOf(book("n.vdb"))).ReadBool(u"setting", u"autofocus", false));
}

// The main viewer is held to a range of lines.
bool rangeLocked(const TTextViewer& viewer) {
  // A locked range has a first line above 0.
  return viewer.formatter()->lockedfirst() > 0;
}

TEST_F(BookWindowReading, CtrlGOpensTheGoToLineDialogOnTheCurrentLineAndTheJumpMayLeaveTheNodesRange) {
  // Choosing the first volume locks the viewer to it; the jump to f10 stays inside that volume.
  makeDesktop();
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  TSorvaneDB& db = *window->Db();
  // The first volume's node holds the viewer to the volume.
  window->Search().ActiveTree()->setCurrentIndex(window->Search().ActiveTreeModel()->index(0, 0));
  ASSERT_TRUE(rangeLocked(*window->Viewer()));
  window->Viewer()->goline(topFor(db, u"f10"), true);
  const std::int32_t line = window->Viewer()->currentline();
  ASSERT_GT(line, 1);

  // Ctrl+G opens one dialog, not modal, showing the current line and its page-mark address;
  // opening it lets the range go.
  keyAction(*window, QKeySequence(Qt::CTRL | Qt::Key_G))->trigger();
  const QList<TfrmGotoline*> shown = window->findChildren<TfrmGotoline*>();
  ASSERT_EQ(shown.size(), 1);
  TfrmGotoline& dialog = *shown[0];
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.isModal());
  EXPECT_EQ(dialog.StartLine(), line);
  EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("eGotoline"))->text(), QString::number(line));
  const std::u16string address = db.makepnlineaddress(line);
  ASSERT_FALSE(address.empty());
  auto* addressBox = dialog.findChild<QLineEdit*>(QStringLiteral("eGotoID"));
  EXPECT_EQ(addressBox->text(), QString::fromStdU16String(address));
  EXPECT_FALSE(rangeLocked(*window->Viewer()));

  // A place in the second volume, outside the range the node had locked.
  addressBox->setText(QStringLiteral("p3"));
  // p3 lies in the second volume, outside the range the node had locked; the dialog deletes itself
  // after the jump.
  dialog.bGotolineClick();
  EXPECT_EQ(window->Viewer()->topline(), topFor(db, u"p3"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window->findChildren<TfrmGotoline*>().empty());

  // The dialog reads the book: when the book goes (a reload), an open dialog goes with it.
  ASSERT_NE(window->ShowGotoLine(), nullptr);
  // Saving the settings drops the book, and an open dialog is deleted with it.
  window->SaveSettings();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window->findChildren<TfrmGotoline*>().empty());
}

TEST_F(BookWindowReading, APictureOfTheBookOpensInAWindowOfItsOwnOverTheBookWindow) {
  // Each picture gets a window of its own; the title keeps the name as given, and the file name is
  // the part after the last backslash.
  makeDesktop();
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  TViewerHost& host = window->Viewers();
  host.showpicture(u"img\\seal.png", picture);
  host.showpicture(u"map.jpg", picture);
  const QList<TfrmImage*> shown = window->findChildren<TfrmImage*>();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_TRUE(shown[0]->isVisible());
  EXPECT_TRUE(shown[0]->isWindow());
  EXPECT_EQ(shown[0]->windowTitle(), QStringLiteral("img\\seal.png"));
  EXPECT_EQ(shown[0]->PictureFileName(), QStringLiteral("seal.png"));
  EXPECT_EQ(shown[0]->Picture(), picture);
  EXPECT_EQ(shown[1]->PictureFileName(), QStringLiteral("map.jpg"));
}

TEST_F(BookWindowReading, GlyphInfoShowsTheSelectionOrASampleInAGlyphComposer) {
  // The glyph library must load first; with no selection the composer shows a sample expression.
  makeDesktop();
  ASSERT_TRUE(LoadGlyphEngine(SORVANE_STANDIN_DIR));
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  window->Viewer()->goline(1, true);
  const auto composers = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window->findChildren<TfrmGlyph*>();
  };
  window->findChild<QAction*>(QStringLiteral("mShowGlyph"))->trigger();
  ASSERT_EQ(composers().size(), 1);
  EXPECT_TRUE(composers()[0]->isVisible());
  EXPECT_EQ(composers()[0]->expression(), u"⿰⿱⿰木目⿰人一⿱土口");

  // The selection covers the four characters of 為政以德, and the query is cleared before selecting.
  const std::int32_t start = firstHit(*window, u"為政以德") + 1;
  window->Search().SetFindText(QString());
  window->Viewer()->setselection(start, start + 4);
  auto* popup = window->findChild<QMenu*>(QStringLiteral("PopupSelection"));
  menuItem(*popup, "mGlyphInfo")->trigger();
  ASSERT_EQ(composers().size(), 2);
  // The composer draws the first character of what it is given.
  EXPECT_EQ(composers()[1]->expression(), u"為");

  // Without the glyph library nothing stays open.
  UnloadGlyphEngine();
  menuItem(*popup, "mGlyphInfo")->trigger();
  EXPECT_EQ(composers().size(), 2);
}

TEST_F(BookWindowReading, TheAutomaticLookUpsExcludeEachOtherAndTheClipboardIsWatchedWhileOneIsOn) {
  // The clipboard reader is injected, so polls read the local string instead of the system
  // clipboard.
  TfrmMain& main = makeMain();
  std::u16string clipboard;
  main.SetClipboardReader([&] { return clipboard; });
  // The main window watches for automatic dictionary look-ups from the start; a book window without them
  // stops the watch.
  ASSERT_TRUE(main.ClipboardWatched());
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(main.ClipboardWatched());

  auto* dict = window->findChild<QAction*>(QStringLiteral("mAutodict"));
  auto* search = window->findChild<QAction*>(QStringLiteral("mAutoSearch"));
  struct TStep {
    QAction* item;
    bool dict, search;
  };
  // Steps run in order: dict on, search on turns dict off, dict on turns search off, dict again
  // turns both off; the clipboard is watched exactly while one is on.
  const TStep steps[] = {
      {dict, true, false}, {search, false, true}, {dict, true, false}, {dict, false, false}};
  int n = 0;
  for (const TStep& step : steps) {
    SCOPED_TRACE(n++);
    step.item->trigger();
    EXPECT_EQ(window->AutoDict(), step.dict);
    EXPECT_EQ(window->AutoSearch(), step.search);
    EXPECT_EQ(dict->isChecked(), step.dict);
    EXPECT_EQ(search->isChecked(), step.search);
    EXPECT_EQ(main.ClipboardWatched(), step.dict || step.search);
  }

  // Auto search on: a short text copied anywhere is searched in the book at the next poll; a long one is not.
  search->trigger();
  clipboard = u"學而";
  // The first check waits for the watch's own poll; the second calls PollClipboard directly.
  ASSERT_TRUE(test::waitUntil([&] { return window->Search().FindText() == QStringLiteral("學而"); }));
  EXPECT_EQ(window->Search().ActivePanel()->search()->count(), 2);
  // Ten characters is too long to search: the text is recorded as put, but the query stays "學而".
  clipboard = u"一二三四五六七八九十";
  main.PollClipboard();
  EXPECT_EQ(window->LastPutText(), QString::fromStdU16String(clipboard));
  EXPECT_EQ(window->Search().FindText(), QStringLiteral("學而"));
}

TEST_F(BookWindowReading, TheViewMenuLocksRangesHidesNodesWithoutHitsAndGoesBackToTheTopOfTheTree) {
  // At opening auto lock is on, hiding is off and show refer is on; Ctrl+R switches show refer
  // off.
  makeDesktop();
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  const auto item = [&](const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); };
  QTreeView* tree = window->Search().ActiveTree();
  TContentsModel& model = *window->Search().ActiveTreeModel();
  EXPECT_TRUE(item("mAutolock")->isChecked());
  EXPECT_FALSE(item("mHidenohit")->isChecked());
  EXPECT_TRUE(item("mShowRefer")->isChecked());
  keyAction(*window, QKeySequence(Qt::CTRL | Qt::Key_R))->trigger();
  EXPECT_FALSE(item("mShowRefer")->isChecked());

  // Auto lock off lets the locked range go, and a node chosen then locks none.
  tree->setCurrentIndex(model.index(0, 0));
  ASSERT_TRUE(rangeLocked(*window->Viewer()));
  // Turning auto lock off frees the already locked range, and a node chosen afterwards locks none.
  item("mAutolock")->trigger();
  EXPECT_FALSE(window->viewSettings().lockrange);
  EXPECT_FALSE(item("mAutolock")->isChecked());
  EXPECT_FALSE(rangeLocked(*window->Viewer()));
  tree->setCurrentIndex(model.index(1, 0));
  EXPECT_FALSE(rangeLocked(*window->Viewer()));
  item("mAutolock")->trigger();
  EXPECT_TRUE(window->viewSettings().lockrange);

  // Only the chapters with hits are listed, and all of them again once switched off.
  window->Search().SetFindText(QStringLiteral("學而"));
  const QModelIndex volume1 = model.index(0, 0);
  tree->expand(volume1);
  ASSERT_EQ(model.rowCount(volume1), 2);
  // Each trigger flips the hide switch, so the loop hides and then shows the chapter without hits.
  for (const bool hide : {true, false}) {
    SCOPED_TRACE(hide);
    item("mHidenohit")->trigger();
    EXPECT_EQ(window->viewSettings().hidenohit, hide);
    EXPECT_EQ(item("mHidenohit")->isChecked(), hide);
    EXPECT_FALSE(tree->isRowHidden(0, volume1));
    EXPECT_EQ(tree->isRowHidden(1, volume1), hide);
  }

  // Top of tree: the tree closed, the viewer free of the node's range and back at the start; the panel's
  // root button does the same.
  for (const bool fromPanel : {false, true}) {
    SCOPED_TRACE(fromPanel);
    tree->expand(volume1);
    tree->setCurrentIndex(fromPanel ? model.index(1, 0) : model.index(0, 0, volume1));
    ASSERT_TRUE(rangeLocked(*window->Viewer()));
    if (fromPanel)
      window->Search().ActivePanel()->findChild<QPushButton*>(QStringLiteral("btnroot"))->click();
    else
      item("mResetTree")->trigger();
    EXPECT_FALSE(tree->isExpanded(volume1));
    EXPECT_FALSE(rangeLocked(*window->Viewer()));
    EXPECT_EQ(window->Viewer()->topline(), 2);
  }

  // The search-type box and the pages follow each other.
  auto* searchType = window->findChild<QComboBox*>(QStringLiteral("cbsearchtype"));
  // Choosing search type 1 shows page 1; two Ctrl+Tab presses from there wrap past the third page
  // back to page 0, and the box follows.
  searchType->setCurrentIndex(1);
  EXPECT_EQ(window->Pages()->currentIndex(), 1);
  keyAction(*window, QKeySequence(Qt::CTRL | Qt::Key_Tab))->trigger();
  keyAction(*window, QKeySequence(Qt::CTRL | Qt::Key_Tab))->trigger();
  EXPECT_EQ(window->Pages()->currentIndex(), 0);
  EXPECT_EQ(searchType->currentIndex(), 0);
}

TEST_F(BookWindowReading, ALanguageChangeGivesThePartsTheirHintsAndTheMatchTypesKeepTheirPlace) {
  // Two language files written by hand: A gives three match types, B four.
  const auto writeLanguage = [&](const char* file, const char* name, const char* texts) {
    std::ofstream(programFolder() / file) << "[language]\nname=" << name << "\n[strings]\n" << texts;
  };
  writeLanguage("lang_a.ini", "A", "btndb.hint=Book A\ndictmatchtype=a0\\na1\\na2\n");
  writeLanguage("lang_b.ini", "B", "btndb.hint=Book B\ndictmatchtype=b0\\nb1\\nb2\\nb3\n");
  TfrmDesktop& desktop = makeDesktop();
  struct TLanguages {
    explicit TLanguages(const std::filesystem::path& folder) { LoadLanguages(u"lang_a.ini", folder, folder); }
    ~TLanguages() { FreeLanguages(); }
  } languages(programFolder());
  SelectLanguage(0);
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  auto* bookButton = window->findChild<QPushButton*>(QStringLiteral("btndb"));
  auto* matchTypes = window->findChild<QComboBox*>(QStringLiteral("DictMatchType"));
  EXPECT_EQ(bookButton->toolTip(), QStringLiteral("Book A"));
  ASSERT_EQ(matchTypes->count(), 3);
  // The chosen match type must keep index 2 after the language change refills the box.
  matchTypes->setCurrentIndex(2);

  desktop.LanguageClick(1);
  EXPECT_EQ(bookButton->toolTip(), QStringLiteral("Book B"));
  ASSERT_EQ(matchTypes->count(), 4);
  EXPECT_EQ(matchTypes->itemText(3), QStringLiteral("b3"));
  EXPECT_EQ(matchTypes->currentIndex(), 2);
}

TEST_F(BookWindowReading, ALinkEntryOfTheContentsShowsItsPlaceInTheLinkingBookInTheSecondViewer) {
  // Book A refers to bookB by name and links to its page b2 below 40 filler lines; book A is
  // opened first.
  makeDesktop();
  // Book A names book B and links to its second page from far down its own text.
  std::vector<std::u16string> linking = {u"<參考資料 n=\"bookB\" />", u"<PN id=a1>甲書第一"};
  for (int i = 0; i < 40; ++i) linking.push_back(u"甲書");
  linking.push_back(u"<PN id=a2>甲書第二<LINK i=\"bookB?b2\">見乙二</LINK>");
  bookwriter::BookOptions optionsA;
  optionsA.identifier = "bookA";
  bookwriter::makeBook(linking, optionsA).writeTo(book("bookA.vdb"));
  bookwriter::BookOptions optionsB;
  optionsB.identifier = "bookB";
  // Each page mark stands before its volume.
  bookwriter::makeBook({u"<TREE n=\"連結\" s=\"%\" t=\"卷\" />", u"<PN id=b1><卷 n=1>乙書第一</卷>",
                        u"<PN id=b2><卷 n=2>乙書第二</卷>", u"<PN id=b3><卷 n=3>乙書第三</卷>"},
                       optionsB)
      .writeTo(book("bookB.vdb"));
  ASSERT_NE(open(book("bookA.vdb")), nullptr);
  TfrmData* window = open(book("bookB.vdb"));
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->Db()->referencedbooks().size(), 1u);
  TSorvaneDB& linkingBook = *window->Db()->referencedbooks().front();

  QTreeView* tree = window->Search().ActiveTree();
  TContentsModel& model = *window->Search().ActiveTreeModel();
  const QModelIndex volume2 = model.index(1, 0);
  tree->expand(volume2);
  ASSERT_EQ(model.rowCount(volume2), 1);
  tree->setCurrentIndex(model.index(0, 0, volume2));
  // Choosing the link entry shows book A in the second viewer at the link's line, one line below
  // the top; a top beyond 20 proves it scrolled.
  EXPECT_EQ(window->Viewer2()->book(), &linkingBook);
  const std::int32_t link = linkingBook.tagref(u"LINK", 1);
  EXPECT_EQ(window->Viewer2()->topline(),
            std::max(1, linkingBook.text().linebyvoff(linkingBook.resolvetagref(link)) - 1));
  ASSERT_GT(window->Viewer2()->topline(), 20);
  // The main viewer stays with the book of the window.
  EXPECT_EQ(window->Viewer()->book(), window->Db());
}

// Presses the tree splitter's handle as a person does: a drag that would make the left pane `width` wide, or
// a click on the grip in the middle of the handle.
void dragTreeSplitter(QSplitter& splitter, int width) {
  // The grab point is a quarter down the handle, away from the grip in the middle, so the press
  // drags rather than clicks the grip; the events go straight to the handle.
  QSplitterHandle* handle = splitter.handle(1);
  const QPoint grab(handle->width() / 2, handle->height() / 4);
  // Where the pointer goes, on the screen: the handle moves under it.
  const QPoint from = handle->mapToGlobal(grab);
  const QPoint to = splitter.mapToGlobal(QPoint(width + grab.x(), handle->y() + grab.y()));
  const auto send = [&](QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, handle->mapFromGlobal(at), at, button, held, Qt::NoModifier);
    QApplication::sendEvent(handle, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}
// The middle of the handle is the grip.
void clickTreeSplitterGrip(QSplitter& splitter) {
  QSplitterHandle* handle = splitter.handle(1);
  QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(handle->width() / 2, handle->height() / 2));
}

// The left pane stops at 80 pixels however far its splitter is dragged, a click on the grip shrinks it to a
// sliver and a second one gives it back, and the main viewer's text stays where it was through all of it.
// The width kept for the next opening is the pane's last real one.
TEST_F(BookWindowReading, TheLeftPaneKeepsItsMinimumMaximizesAndRestoresAndTheTextStays) {
  makeDesktop();
  TfrmData* window = openNavBook();
  ASSERT_NE(window, nullptr);
  auto* splitter = window->findChild<QSplitter*>(QStringLiteral("Splitter1"));
  auto* findBox = window->findChild<QComboBox*>(QStringLiteral("edittofind"));
  ASSERT_NE(splitter, nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(splitter->sizes().front(), TBookViewSettings{}.treewidth);
  window->Viewer()->goline(20, true);
  const std::int32_t top = window->Viewer()->topline();
  const auto paneWidth = [&] { return splitter->widget(0)->width(); };
  struct TStep {
    const char* what;
    std::function<void()> press;
    int width;
  };
  // Steps run in order: dragging below 80 stops at 80, a grip click shrinks to a 1-pixel sliver, a
  // short drag keeps the sliver, a second click restores 300, and a drag to 200 leaves the sliver.
  const TStep steps[] = {
      {"dragged far left", [&] { dragTreeSplitter(*splitter, 30); }, 80},
      {"dragged back", [&] { dragTreeSplitter(*splitter, 300); }, 300},
      {"maximized", [&] { clickTreeSplitterGrip(*splitter); }, 1},
      {"dragged within the sliver's reach", [&] { dragTreeSplitter(*splitter, 40); }, 1},
      {"restored", [&] { clickTreeSplitterGrip(*splitter); }, 300},
      {"maximized again", [&] { clickTreeSplitterGrip(*splitter); }, 1},
      {"dragged out of the sliver", [&] { dragTreeSplitter(*splitter, 200); }, 200},
      {"maximized once more", [&] { clickTreeSplitterGrip(*splitter); }, 1},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.what);
    step.press();
    QCoreApplication::processEvents();
    EXPECT_EQ(paneWidth(), step.width);
    EXPECT_TRUE(findBox->isVisible());
    EXPECT_EQ(window->Viewer()->topline(), top);
  }
  closeWindow(window);
  // The last step ends on the sliver, yet 200, the last real width, is saved.
  EXPECT_EQ(TMemIniFile(settingsOf(book("n.vdb"))).ReadInteger(u"setting", u"treewidth", 0), 200);
}

// A right-button release over the current node opens its whole subtree, or closes it when open; the rows
// stand on the tree's light blue, and below the last row the tree shows blue.
TEST_F(BookWindow, TheContentsTreeOpensAndClosesASubtreeOnTheRightButton) {
  // A right click on the current, collapsed volume expands it and selects it; a second one
  // collapses it.
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  window->resize(900, 700);
  auto* tree = qobject_cast<TContentsView*>(window->Search().ActiveTree());
  ASSERT_NE(tree, nullptr);
  QCoreApplication::processEvents();
  const QModelIndex volume = tree->model()->index(0, 0);
  tree->setCurrentIndex(volume);
  tree->collapse(volume);
  const QPoint at = tree->visualRect(volume).center();
  QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
  EXPECT_TRUE(tree->isExpanded(volume));
  EXPECT_EQ(tree->selectionModel()->selectedIndexes(), QModelIndexList{volume});
  QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualRect(volume).center());
  EXPECT_FALSE(tree->isExpanded(volume));

  const QImage picture = tree->viewport()->grab().toImage();
  // A pixel just above the viewport's bottom, below the last row, has the tree's background
  // colour, and a pixel near the right edge of an unselected row has the row colour.
  EXPECT_EQ(picture.pixel(picture.width() / 2, picture.height() - 2), TContentsView::kBackground);
  // A row that is not selected stands on the tree's light blue.
  const QRect unselected = tree->visualRect(tree->model()->index(1, 0));
  EXPECT_EQ(picture.pixel(picture.width() - 3, unselected.center().y()), TContentsView::kRowColour);
}

// F12 shows the program's one character finder, selecting into the find box.
TEST_F(BookWindow, F12ShowsTheCharacterFinderOnce) {
  // The finder belongs to the desktop: a second FindChar shows the same object.
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  window->FindChar();
  Tfrmccgfind& finder = desktop().CharFinder();
  EXPECT_TRUE(finder.isVisible());
  window->FindChar();
  EXPECT_EQ(&desktop().CharFinder(), &finder);
  finder.close();
}

// A place in the text selects its node through every level above it, each counted among its own siblings:
// 八佾 is the first chapter of 卷二, the second volume of 經部; 里仁 the only chapter of 史部's 卷三.
TEST_F(BookWindow, APlaceSelectsItsNodeThroughThreeLevels) {
  // Chapters 3, 4 and 1 are 八佾, 里仁 and 學而; each place one voff inside its chapter must select that
  // chapter's node at the third level and leave syncing off.
  makeDesktop();
  bookwriter::BookOptions options;
  options.title = u"Nested";
  bookwriter::makeBook(
      {u"<TREE n=\"目錄\" t=\"部,卷,篇.\" />", u"<部 t=\"經部\">經部", u"<卷 t=\"卷一\">卷一",
       u"<篇 t=\"學而\">學而時習之</篇>", u"<篇 t=\"為政\">為政以德</篇>", u"</卷><卷 t=\"卷二\">卷二",
       u"<篇 t=\"八佾\">八佾舞於庭</篇>", u"</卷></部><部 t=\"史部\">史部", u"<卷 t=\"卷三\">卷三",
       u"<篇 t=\"里仁\">里仁為美</篇>", u"</卷></部>"},
      options)
      .writeTo(book("nested.vdb"));
  TfrmData* window = open(book("nested.vdb"));
  ASSERT_NE(window, nullptr);
  TSorvaneDB& db = *window->Db();
  for (const std::int32_t chapter : {3, 4, 1}) {
    SCOPED_TRACE(chapter);
    const std::int32_t ref = db.tagref(u"篇", chapter);
    window->Contents().goTreeNodeByVoff(db.resolvetagref(ref) + 1);
    const QModelIndex current = window->Search().ActiveTree()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(window->Search().ActiveTreeModel()->node(current)->Ref, ref);
    EXPECT_TRUE(current.parent().parent().isValid());
    EXPECT_FALSE(current.parent().parent().parent().isValid());
    EXPECT_FALSE(window->Contents().SyncingTree());
  }
}

// The outside editor's item shows where the page has a source file and an editor is set; an editor that
// cannot be started is told.
TEST_F(BookWindowReading, ThePopupOffersTheOutsideEditorForAPageWithASourceFile) {
  // The page's LINK names src.txt, which exists beside the book; without an editor command the
  // item stays hidden.
  makeDesktop();
  bookwriter::BookOptions options;
  options.title = u"Sources";
  bookwriter::makeBook(std::vector<std::u16string>{u"<LINK l=\"src.txt\">序</LINK>", u"甲", u"乙"}, options)
      .writeTo(book("s.vdb"));
  std::ofstream(book("src.txt")) << "source";
  TfrmData* window = open(book("s.vdb"));
  ASSERT_NE(window, nullptr);
  auto* menu = window->findChild<QMenu*>(QStringLiteral("popupnoselection"));
  auto* item = window->findChild<QAction*>(QStringLiteral("mIkw"));
  ASSERT_TRUE(menu && item);
  emit menu->aboutToShow();
  EXPECT_FALSE(item->isVisible());  // no editor set

  // An editor command that cannot be started makes the item visible and, when triggered, raises
  // one warning naming the command.
  desktop().Settings().SettingsIni()->WriteString(u"setting", u"editorcommand", u"/nonexistent/editor %1");
  emit menu->aboutToShow();
  EXPECT_TRUE(item->isVisible());
  EXPECT_TRUE(menu->actions().contains(item));
  item->trigger();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::Warning);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("/nonexistent/editor")));
}

}  // namespace
}  // namespace sorvane
