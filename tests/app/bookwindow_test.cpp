/*
 * Tests of the book window, driven through the desktop fixture: opening a book, its contents tree
 * and main viewer, exporting the tree, merging styles, reloading, and keeping settings and notes
 * in the book's settings file. Each test calls makeDesktop first, writes a book with bookmaker,
 * opens it through the desktop, and inspects the window or the files it left behind. The
 * closeWindow helper lets queued events run, so checks of a saved file follow a close. Helpers
 * here build the settings path and seed notes in the same line format the window writes, so a test
 * can preload a file and compare what comes back.
 */
#include "app/bookwindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTabWidget>
#include <QTreeView>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/contentstree.h"
#include "engine/inifile.h"
#include "engine/notes.h"
#include "engine/platform.h"
#include "engine/settings.h"
#include "engine/vdb.h"
#include "engine/widestrings.h"
#include "render/textviewer.h"
#include "tests/app/appfixture.h"
#include "tests/support/bookmaker.h"
#include "tests/support/fakemedium.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using test::TAppFixture;

// Each TREE line becomes one contents page named by its n attribute. The body holds two 卷 volumes,
// the first with two 篇 and the second with one, so the first page has two top rows and the
// exported tree has five nodes.
const std::vector<std::u16string> kTreeBook = {
    u"<TREE n=\"目錄\" t=\"卷,篇.\" />",    u"<TREE n=\"篇目\" t=\"篇.\" />", u"<卷 t=\"卷一\">卷一",
    u"<篇 t=\"學而\">學而時習之</篇>",      u"<篇 t=\"為政\">為政以德</篇>",  u"</卷><卷 t=\"卷二\">卷二",
    u"<篇 t=\"八佾\">八佾舞於庭</篇></卷>",
};

// Appends ".ini" to the whole file name, so "a.vdb" gives "a.vdb.ini". replace_extension would
// give "a.ini" instead, which is why a copy is extended with +=.
std::filesystem::path settingsOf(const std::filesystem::path& book) {
  std::filesystem::path file = book;
  return file += ".ini";
}

// Length is 3 for every note made here. Only Text and Attr are checked after a round trip, with
// Attr holding the colour given for bookmarks and markers.
std::unique_ptr<TNote> note(std::u16string text, std::int32_t attr) {
  auto made = std::make_unique<TNote>();
  made->Length = 3;
  made->Attr = attr;
  made->Text = std::move(text);
  return made;
}

// One note line as the window stores it.
void writeNote(TMemIniFile& ini, std::u16string_view section, std::int32_t key, const TNote& note) {
  // noteLine yields one "key=value" line. Splitting at the first '=' makes the left side the ini
  // key and keeps any '=' inside the value.
  const std::u16string line = noteLine(key, &note);
  const std::size_t eq = line.find(u'=');
  ini.WriteString(section, line.substr(0, eq), line.substr(eq + 1));
}

// Names come back in the order the ini holds them, which lets the first test check the order in
// which settings were written.
std::vector<std::u16string> keys(const TMemIniFile& ini, std::u16string_view section) {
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
  // Returns null when the desktop cannot open the book, which is why every test asserts the result
  // first.
  TfrmData* open(const std::filesystem::path& file) { return desktop().OpenBookWindow(file, QString()); }
  // Closes the window as the person does; it writes its settings when the desktop frees it.
  static void closeWindow(TfrmData* window) {
    window->close();
    // The freeing is queued, so it runs here and the settings file is complete before the caller
    // reads it.
    QCoreApplication::processEvents();
  }
};

TEST_F(BookWindow, OpeningABookCreatesItsSettingsFileAndClosingWritesTheViewSettingsInOrder) {
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  // A new settings file holds only a UTF-16 little-endian byte-order mark followed by one space
  // character.
  EXPECT_EQ(test::readBytes(settingsOf(book("a.vdb"))), (std::vector<std::uint8_t>{0xFF, 0xFE, ' ', 0}));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Tree Book"));

  // A page per tree definition and the context page; the first page's tree shows the volumes.
  QTabWidget* pages = window->Pages();
  // Two TREE definitions plus the context page make three tabs.
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->tabText(0), QStringLiteral("目錄"));
  EXPECT_EQ(pages->tabText(1), QStringLiteral("篇目"));
  EXPECT_EQ(pages->tabText(2), QStringLiteral("詞形"));
  TContentsModel* model = window->ActiveTreeModel();
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->rowCount(), 2);
  // Row 1 is the second volume; its label carries its number prefix, "2.".
  EXPECT_EQ(model->data(model->index(1, 0)).toString(), QStringLiteral("2.卷二"));

  closeWindow(window);
  const TMemIniFile ini(settingsOf(book("a.vdb")));
  // The whole section is compared, so a key added, dropped or reordered in the save fails here.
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
  // These values are the defaults written for a book opened for the first time.
  EXPECT_EQ(ini.ReadString(u"setting", u"wrap", u""), u"1");
  EXPECT_EQ(ini.ReadString(u"setting", u"showlineno", u""), u"0");
  EXPECT_EQ(ini.ReadInteger(u"setting", u"treefontsize", 0), 12);

  // The program settings keep where the book is, relative to the program folder.
  EXPECT_EQ(SettingsIni->ReadString(u"book", u"dbfile", u""), u"./a.vdb");
  EXPECT_TRUE(SettingsIni->ReadBool(u"book", u"using", false));
}

TEST_F(BookWindow, SelectingATreeNodeShowsItsTextInTheMainViewer) {
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  QTreeView* tree = window->ActiveTree();
  ASSERT_NE(tree, nullptr);
  TContentsModel& model = *window->ActiveTreeModel();
  TSorvaneDB& db = *window->Db();
  // The text offset where the second 卷 tag starts, the point that selecting row 1 should focus.
  const std::int32_t volume2 = db.resolvetagref(db.tagref(u"卷", 2));

  tree->setCurrentIndex(model.index(1, 0));
  EXPECT_EQ(window->FocusedStart, volume2);
  // The last volume has no successor, so its focused range runs to the end of the book.
  EXPECT_EQ(window->FocusedEnd, model.totalVoffs());
  const std::int32_t line = db.text().linebyvoff(volume2);
  EXPECT_EQ(window->FocusedLine, line);
  EXPECT_EQ(window->Viewer->topline(), std::max(1, line - 1));

  // Nothing moves while the program itself moves the selection.
  window->SyncingTree = true;
  // With SyncingTree set, a selection change must leave the focus on the second volume.
  tree->setCurrentIndex(model.index(0, 0));
  EXPECT_EQ(window->FocusedStart, volume2);
}

TEST_F(BookWindow, TheTreeIsExportedFullyExpandedOneTabPerLevel) {
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  window->ExportTree(book("tree.txt"));
  TWideStringList lines;
  lines.LoadFromFile(book("tree.txt"));
  // The first five lines are a preamble, of which only "<PRE>" is checked. The five tree nodes
  // follow, and each child is indented by one tab under its volume.
  ASSERT_EQ(lines.GetCount(), 10);
  EXPECT_EQ(lines.Get(0), u"<PRE>");
  const std::vector<std::u16string> nodes = {u"1.卷一", u"\t學而", u"\t為政", u"2.卷二", u"\t八佾"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines.Get(5 + i), nodes[std::size_t(i)]);
}

TEST_F(BookWindow, ABooksStylesJoinTheProgramWideStyleListAndStayForLaterBooks) {
  TfrmDesktop& desktop = makeDesktop();
  const auto styleOf = [&](std::u16string_view tag) {
    const int at = desktop.StyleList.IndexOfName(tag);
    // Entries have the form "tag=style", so the style starts one character after the tag.
    return at < 0 ? std::u16string() : desktop.StyleList.Get(at).substr(tag.size() + 1);
  };
  // 章 already has a program-wide style before any book is opened, so the later check shows the
  // style file replacing it.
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
  // The first 篇 sets the style, Kai. The second occurrence's Ming is ignored.
  EXPECT_EQ(styleOf(u"篇"), u"Kai,2,255,0");
  EXPECT_EQ(styleOf(u"章"), u"Song,3,0,1");
  EXPECT_EQ(styleOf(u"卷"), u"Hei,1.5,0,0");
  ASSERT_NE(open(book("b.vdb")), nullptr);
  // Opening a second book, which has no style file, keeps the entry that the first book added.
  EXPECT_EQ(styleOf(u"章"), u"Song,3,0,1");
}

TEST_F(BookWindow, AReloadWritesTheSettingsAndOpensTheBookAgainInTheSameWindow) {
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  window->TreeFontSize = 14;
  // A successful save also closes the book, which HasBook confirms, and the value is already on
  // disk before OpenBook reads it back.
  EXPECT_TRUE(window->SaveSettings());
  EXPECT_FALSE(window->HasBook());
  EXPECT_EQ(TMemIniFile(settingsOf(book("a.vdb"))).ReadInteger(u"setting", u"treefontsize", 0), 14);
  ASSERT_TRUE(window->OpenBook(book("a.vdb")));
  EXPECT_EQ(window->TreeFontSize, 14);
  EXPECT_EQ(window->Pages()->count(), 3);
  ASSERT_NE(window->ActiveTreeModel(), nullptr);
  EXPECT_EQ(window->ActiveTreeModel()->rowCount(), 2);
}

TEST_F(BookWindow, SettingsAndNotesComeBackAfterClosingAndOpeningAgain) {
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  {
    TMemIniFile ini(settingsOf(book("a.vdb")));
    ini.WriteInteger(u"setting", u"treefontsize", 15);
    // textbgcolor is applied on open but, as the later check shows, is not written back on close.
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
  EXPECT_EQ(window->TreeFontSize, 15);
  EXPECT_FALSE(window->LockRange);
  EXPECT_TRUE(window->HideNoHit);
  EXPECT_FALSE(window->UseNote);
  EXPECT_EQ(window->Pages()->currentIndex(), 1);
  EXPECT_EQ(window->ViewerSettings.textbgcolor, 0x123456);
  // The main viewer opens at the line it showed last.
  EXPECT_EQ(window->Viewer->topline(), 3);
  ASSERT_EQ(window->Notes.Bookmarks.getcount(), 1);
  EXPECT_EQ(window->Notes.Bookmarks.getnote(0)->Text, u"first");
  ASSERT_EQ(window->Notes.TextNotes.getcount(), 1);
  // A marker added while the window is open must survive the close and the reopen.
  window->Notes.Markers.AddObject(40, note(u"", 0x4F4FFF));
  closeWindow(window);

  const TMemIniFile ini(settingsOf(book("a.vdb")));
  EXPECT_EQ(ini.ReadInteger(u"setting", u"treefontsize", 0), 15);
  EXPECT_EQ(ini.ReadInteger(u"setting", u"line", 0), 3);
  EXPECT_EQ(ini.ReadInteger(u"setting", u"pageindex", 0), 1);
  // Honoured when read, not written back.
  EXPECT_FALSE(ini.ValueExists(u"setting", u"textbgcolor"));

  TfrmData* again = open(book("a.vdb"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->TreeFontSize, 15);
  EXPECT_TRUE(again->HideNoHit);
  ASSERT_EQ(again->Notes.Bookmarks.getcount(), 1);
  EXPECT_EQ(again->Notes.Bookmarks.getnote(0)->Text, u"first");
  ASSERT_EQ(again->Notes.TextNotes.getcount(), 1);
  EXPECT_EQ(again->Notes.TextNotes.getnote(0)->Text, u"a note\nof two lines");
  ASSERT_EQ(again->Notes.Markers.getcount(), 1);
  EXPECT_EQ(again->Notes.Markers.get(0), 40);
  EXPECT_EQ(again->Notes.Markers.getnote(0)->Attr, 0x4F4FFF);
}

TEST_F(BookWindow, TheMainViewerShowsTextWhateverLineWasSaved) {
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  struct Case {
    const char* name;
    std::int32_t saved;  // -1: nothing saved, the book is opened the first time
  } cases[] = {{"first opening", -1}, {"line 0", 0}, {"past the book's end", 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case's close saved, so each case starts from its own file.
    std::filesystem::remove(settingsOf(book("a.vdb")));
    if (c.saved >= 0) {
      TMemIniFile ini(settingsOf(book("a.vdb")));
      ini.WriteInteger(u"setting", u"line", c.saved);
      ini.UpdateFile();
    }
    TfrmData* window = open(book("a.vdb"));
    ASSERT_NE(window, nullptr);
    TTextViewer& viewer = *window->Viewer;
    // The book fits on one page: its first line at the top, its last line at the bottom.
    const std::int32_t count = viewer.slotcount();
    EXPECT_EQ(viewer.topline(), 1);
    EXPECT_GT(count, 1);
    EXPECT_EQ(viewer.formatter()->slot(0).Line, 1);
    EXPECT_EQ(viewer.formatter()->slot(std::max(0, count - 1)).Line, viewer.formatter()->lockedlast - 1);
    closeWindow(window);
  }
}

// Values a hand edit or another program left in the settings file: the window still shows its text, and what
// it saves back is in range.
TEST_F(BookWindow, HostileViewValuesStillShowTheWindowAndAreNotSavedBack) {
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  {
    TMemIniFile ini(settingsOf(book("a.vdb")));
    ini.WriteInteger(u"setting", u"treewidth", 2147483647);
    ini.WriteInteger(u"setting", u"fontsize", 2000000);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    ini.WriteInteger(u"setting", u"textviewerh", -2147483647 - 1);
    ini.UpdateFile();
  }
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  window->resize(900, 700);
  // Lets the resize lay out the splitter and viewer, so the stored sizes are applied before they
  // are checked.
  QCoreApplication::processEvents();
  EXPECT_GT(window->Viewer->width(), 0);
  EXPECT_GT(window->Viewer->height(), 0);
  EXPECT_LE(window->Viewer->defaultfont().pointSize(), 96);
  closeWindow(window);

  const TMemIniFile ini(settingsOf(book("a.vdb")));
  EXPECT_LE(ini.ReadInteger(u"setting", u"treewidth", -1), 4096);
  EXPECT_LE(ini.ReadInteger(u"setting", u"fontsize", -1), 96);
  EXPECT_GE(ini.ReadInteger(u"setting", u"textviewerh", -1), 0);
}

TEST_F(BookWindow, ABookInAReadOnlyFolderKeepsItsSettingsInAWritableCopy) {
  test::TempFolder config;
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  const std::filesystem::path readOnly = programFolder() / "medium";
  std::filesystem::create_directory(readOnly);
  writeTreeBook(readOnly / "a.vdb");
  const test::FakeMedium medium(readOnly);
  // The fake medium makes the book's folder report as read-only. The probe is installed before the
  // desktop is made and removed after shutDown.
  SetFileSystemProbe(&medium);
  makeDesktop();

  TfrmData* window = open(readOnly / "a.vdb");
  ASSERT_NE(window, nullptr);
  const std::filesystem::path copy = BookSettingsFile(readOnly / "a.vdb");
  EXPECT_NE(copy, settingsOf(readOnly / "a.vdb"));
  EXPECT_TRUE(std::filesystem::exists(copy));
  window->Notes.Bookmarks.AddObject(5, note(u"kept", 0xFF));
  closeWindow(window);
  // Bookmarks go only to the copy; nothing is created beside the book.
  EXPECT_FALSE(std::filesystem::exists(settingsOf(readOnly / "a.vdb")));
  EXPECT_TRUE(TMemIniFile(copy).ValueExists(u"bookmarks", u"5"));

  TfrmData* again = open(readOnly / "a.vdb");
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->Notes.Bookmarks.getcount(), 1);
  EXPECT_EQ(again->Notes.Bookmarks.getnote(0)->Text, u"kept");
  // Falling back to the copy is silent: no dialog is shown.
  EXPECT_TRUE(dialogs.messages.empty());
  shutDown();
  SetFileSystemProbe(nullptr);
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(BookWindow, ASettingsFileThatCannotBeReadIsReportedAndNeverReplaced) {
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  // A folder in place of the file: it exists but cannot be read as a file.
  std::filesystem::create_directory(settingsOf(book("a.vdb")));
  // A file inside the folder lets the end of the test prove the folder was left untouched.
  test::writeBytes(settingsOf(book("a.vdb")) / "inside", {1, 2, 3});

  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::Error);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("a.vdb.ini")));
  // The window still opens, but it runs without a settings file.
  EXPECT_EQ(window->BookIni(), nullptr);
  closeWindow(window);
  // Closing adds no second message, so no save over the folder was attempted.
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(settingsOf(book("a.vdb"))));
  EXPECT_EQ(test::readBytes(settingsOf(book("a.vdb")) / "inside"), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(BookWindow, AFailedSaveIsReportedAndLeavesWhatWasThere) {
  makeDesktop();
  writeTreeBook(book("a.vdb"));
  TfrmData* window = open(book("a.vdb"));
  ASSERT_NE(window, nullptr);
  // Something the save cannot replace takes the file's place while the window is open.
  std::filesystem::remove(settingsOf(book("a.vdb")));
  // The folder replaces the file after opening, so only the save on close can hit it.
  std::filesystem::create_directory(settingsOf(book("a.vdb")));
  window->Notes.Bookmarks.AddObject(5, note(u"lost", 0xFF));
  closeWindow(window);
  // The failed save is reported once, as an error, and the folder is left in place.
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::Error);
  EXPECT_TRUE(std::filesystem::is_directory(settingsOf(book("a.vdb"))));
}

}  // namespace
}  // namespace sorvane
