#include "app/program/desktop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSlider>
#include <QUrl>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/bookwindow/bookwindow.h"
#include "app/bookwindow/gotoline.h"
#include "app/bookwindow/picturewindow.h"
#include "app/common/pathtext.h"
#include "app/mainwindow/aboutwindow.h"
#include "app/mainwindow/generateepub.h"
#include "app/notes/addlink.h"
#include "app/notes/bookmarktext.h"
#include "app/notes/favoritesdialog.h"
#include "app/notes/notetypes.h"
#include "app/update/download.h"
#include "engine/errors.h"
#include "engine/inifile.h"
#include "engine/multilingual.h"
#include "engine/notes.h"
#include "engine/phrase.h"
#include "engine/settings.h"
#include "engine/vdbpool.h"
#include "render/ccgdll.h"
#include "render/frmccgfind.h"
#include "render/textviewer.h"
#include "tests/app/appfixture.h"
#include "tests/support/bookwriter.h"
#include "tests/support/fifoguard.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textwriter.h"

namespace sorvane {
namespace {

using test::TAppFixture;
using test::TFixtureBook;
using test::waitUntil;
using test::writeBook;

class Desktop : public TAppFixture {};

// The holds the book pool has on the book at file; 0 when it does not have it.
int holds(const std::filesystem::path& file) {
  const std::int32_t pooled = pooledcount();
  try {
    const TBookRef peek = TBookRef::Open(file);
    return peek && pooledcount() == pooled ? peek->refcount() - 1 : 0;
  } catch (const EEngineError&) {
    return 0;
  }
}

TEST_F(Desktop, AClosedWindowsSlotIsReusedAndTheEleventhWindowIsRefused) {
  test::copyLanguageFiles(programFolder());
  writeBook(book("a.vdb"));
  TfrmDesktop& desktop = makeDesktop();
  LoadLanguages(u"lang_en.ini", programFolder(), programFolder());
  SelectLanguage(0);

  std::vector<TfrmData*> windows;
  for (int i = 0; i < TfrmDesktop::kMaxBookWindows; ++i) {
    TfrmData* window = desktop.OpenBookWindow(book("a.vdb"), QString());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(desktop.BookWindow(i), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Test Book"));
    windows.push_back(window);
  }
  // One book, shared by every window.
  EXPECT_EQ(holds(book("a.vdb")), 10);
  EXPECT_EQ(desktop.OpenBookWindow(book("a.vdb"), QString()), nullptr);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text.toStdString(),
            "At most 10 book windows can be open at once. Close one to open another.");
  EXPECT_EQ(desktop.OpenWindowCount(), 10);
  EXPECT_EQ(holds(book("a.vdb")), 10);

  windows[3]->close();
  EXPECT_EQ(desktop.BookWindow(3), nullptr);
  EXPECT_EQ(desktop.OpenWindowCount(), 9);
  TfrmData* reopened = desktop.OpenBookWindow(book("a.vdb"), QStringLiteral("t12"));
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(desktop.BookWindow(3), reopened);
  EXPECT_EQ(reopened->LastLink(), QStringLiteral("t12"));
  EXPECT_EQ(desktop.FindBookWindow(book("a.vdb")), desktop.BookWindow(9));
  // The closed window gives its book back once its close has run its course.
  EXPECT_EQ(holds(book("a.vdb")), 11);
  QCoreApplication::processEvents();
  EXPECT_EQ(holds(book("a.vdb")), 10);
}

// A book of many lines, over several pages of its mapping.
void writeLongBook(const std::filesystem::path& file, std::u16string title) {
  bookwriter::BookWriter writer;
  writer.header.title = std::move(title);
  bookwriter::addText(
      writer, bookwriter::layoutText(std::vector<std::u16string>(2000, u"書經 a line of text"), 256), false);
  test::writeBytes(file, writer.build());
}

TEST_F(Desktop, ABookCutShortOnDiskClosesItsWindowsAndTellsThePersonOnce) {
  test::copyLanguageFiles(programFolder());
  writeLongBook(book("long.vdb"), u"Long Book");
  writeBook(book("a.vdb"));
  TfrmDesktop& desktop = makeDesktop();
  LoadLanguages(u"lang_en.ini", programFolder(), programFolder());
  SelectLanguage(0);
  TfrmData* first = desktop.OpenBookWindow(book("long.vdb"), QString());
  TfrmData* second = desktop.OpenBookWindow(book("long.vdb"), QString());
  TfrmData* other = desktop.OpenBookWindow(book("a.vdb"), QString());
  ASSERT_TRUE(first && second && other);
  for (TfrmData* window : {first, second}) {
    auto bookmark = std::make_unique<TNote>();
    bookmark->Text = u"kept";
    window->Notes().Bookmarks.AddObject(5, std::move(bookmark));
  }
  desktop.CloseChangedBooks();
  EXPECT_EQ(desktop.OpenWindowCount(), 3);

  // Cut short as a copy over it does, then read where the lost pages were.
  ASSERT_EQ(::truncate(book("long.vdb").c_str(), 0), 0);
  try {
    first->Viewer()->goline(1500, true);
    first->Db()->text().getline(1999, 0);
  } catch (const EEngineError&) {
  }
  ASSERT_TRUE(first->Db()->changedOnDisk());

  // The desktop's own check finds it.
  ASSERT_TRUE(waitUntil([&] { return desktop.OpenWindowCount() == 1; }));
  EXPECT_EQ(desktop.BookWindow(2), other);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text.toStdString(), "The book Long Book changed on disk and was closed.");
  // Closed as the person closes a window: its notes are written.
  QCoreApplication::processEvents();
  std::filesystem::path settings = book("long.vdb");
  EXPECT_TRUE(TMemIniFile(settings += ".ini").ValueExists(u"bookmarks", u"5"));

  // The new edition opens afresh; the other book was left alone.
  writeLongBook(book("long.vdb"), u"New Edition");
  TfrmData* reopened = desktop.OpenBookWindow(book("long.vdb"), QString());
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->windowTitle(), QStringLiteral("New Edition"));
  ASSERT_EQ(reopened->Notes().Bookmarks.getcount(), 1);
  desktop.CloseChangedBooks();
  EXPECT_EQ(desktop.OpenWindowCount(), 2);
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(Desktop, AFailedOpenLeavesNoWindowAndReleasesTheBook) {
  writeBook(book("broken.vdb"), TFixtureBook{.damaged = true});
  TfrmDesktop& desktop = makeDesktop();

  EXPECT_EQ(desktop.OpenBookWindow(book("broken.vdb"), QString()), nullptr);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("broken.vdb: CRC checksum error, vdb crashed"));

  // A missing file is no book: named "*.vdb" it is an error, otherwise nothing is said.
  EXPECT_EQ(desktop.OpenBookWindow(book("missing"), QString()), nullptr);
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(desktop.OpenBookWindow(book("gone.vdb"), QString()), nullptr);
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[1].text.toStdString(), "gone.vdb: Error Loading " + book("gone.vdb").string());

  EXPECT_EQ(desktop.OpenWindowCount(), 0);
  EXPECT_EQ(holds(book("broken.vdb")), 0);
  const QWidgetList windows = QApplication::topLevelWidgets();
  EXPECT_TRUE(std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); }));
}

TEST_F(Desktop, FindBookWindowComparesCanonicalPaths) {
  std::filesystem::create_directory(book("sub"));
  writeBook(book("sub/a.vdb"));
  writeBook(book("b.vdb"));
  std::filesystem::create_symlink(book("sub"), book("link"));
  TfrmDesktop& desktop = makeDesktop();

  TfrmData* window = desktop.OpenBookWindow(book("sub/a.vdb"), QString());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(desktop.FindBookWindow(book("sub/../sub/a.vdb")), window);
  EXPECT_EQ(desktop.FindBookWindow(book("link/a.vdb")), window);
  EXPECT_EQ(desktop.FindBookWindow(book("b.vdb")), nullptr);
  EXPECT_EQ(desktop.FindBookWindow(book("sub/A.vdb")), nullptr);
  // The pool shares one book between the spellings of its path, too.
  EXPECT_NE(desktop.OpenBookWindow(book("link/a.vdb"), QString()), nullptr);
  EXPECT_EQ(holds(book("sub/a.vdb")), 2);
}

TEST_F(Desktop, DroppedFilesOpenOnlyWithTheExactExtension) {
  writeBook(book("a.vdb"));
  writeBook(book("b.VDB"));
  writeBook(book("c.txt"));
  TfrmDesktop& desktop = makeDesktop();
  desktop.OpenDroppedFiles({book("b.VDB"), book("c.txt"), book("a.vdb")});
  EXPECT_EQ(desktop.OpenWindowCount(), 1);
  EXPECT_EQ(desktop.BookWindow(0)->BookFileName(), book("a.vdb"));
}

TEST_F(Desktop, ListsDictionaryBooksAndKeepsItsOptions) {
  writeBook(book("a.vdb"), TFixtureBook{.title = u"Dictionary of exactly thirty-two units", .flags = 2});
  writeBook(book("b.vdb"), TFixtureBook{.title = u"Plain", .flags = 1});
  writeBook(book("c.vdb"), TFixtureBook{.title = u"字典", .flags = 6});
  test::writeBytes(book("d.vdb"), {'n', 'o'});
  {
    TMemIniFile ini(settingsFile());
    ini.WriteBool(u"frmDesktop", u"advancemode", true);
    ini.WriteBool(u"frmDesktop", u"synonym", false);
    ini.WriteBool(u"frmDesktop", u"externalimageviewer", true);
    ini.WriteString(u"setting", u"systemfont", u"Noto Serif");
    ini.UpdateFile();
  }
  TfrmDesktop& desktop = makeDesktop();
  ASSERT_EQ(desktop.dictionaryFiles().GetCount(), 2);
  EXPECT_EQ(desktop.dictionaryFiles().Get(0), book("a.vdb").u16string());
  EXPECT_EQ(desktop.dictionaryTitles().Get(0), u"Dictionary of exactly thirty-tw");
  EXPECT_EQ(desktop.dictionaryFiles().Get(1), book("c.vdb").u16string());
  EXPECT_EQ(desktop.dictionaryTitles().Get(1), u"字典");

  TReaderOptions options = desktop.Options();
  EXPECT_TRUE(options.advanceMode);
  EXPECT_FALSE(options.synonyms);
  // The searches of a window go by the option read.
  const TfrmData* window = desktop.OpenBookWindow(book("b.vdb"), QString());
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->Viewer()->searchSettings().synonyms);
  EXPECT_TRUE(options.autoFocus);
  EXPECT_TRUE(options.externalImageViewer);
  EXPECT_EQ(options.systemFont, QStringLiteral("Noto Serif"));
  EXPECT_EQ(desktop.Styles().Get(2), u"另=Noto Serif,1,$7F3F00");

  options.autoFocus = false;
  desktop.SetOptions(options);
  desktop.EndRun(TTelling::StandardError);
  EXPECT_EQ(desktop.Settings().SettingsIni(), nullptr);
  shutDown();
  const TMemIniFile saved(settingsFile());
  EXPECT_TRUE(saved.ReadBool(u"frmDesktop", u"advancemode", false));
  EXPECT_FALSE(saved.ReadBool(u"frmDesktop", u"autofocus", true));
  EXPECT_TRUE(saved.ReadBool(u"frmDesktop", u"externalimageviewer", false));
  EXPECT_FALSE(saved.ValueExists(u"frmDesktop", u"debugmode"));
}

// A FIFO named like a book in the program folder must not hold the start up: the book list reads every
// book's header.
TEST_F(Desktop, AFifoNamedLikeABookDoesNotHoldUpTheBookList) {
  writeBook(book("a.vdb"), TFixtureBook{.title = u"字典", .flags = 2});
  test::makeFifo(book("b.vdb"));
  test::FifoGuard guard({book("b.vdb")});
  TfrmDesktop& desktop = makeDesktop();
  EXPECT_FALSE(guard.hadToRelease()) << "the book list waited for a writer";
  ASSERT_EQ(desktop.dictionaryFiles().GetCount(), 1);
  EXPECT_EQ(desktop.dictionaryFiles().Get(0), book("a.vdb").u16string());
}

TEST_F(Desktop, LanguageChangeReachesEveryBookWindowAndTheChoiceIsSaved) {
  test::copyLanguageFiles(programFolder());
  writeBook(book("a.vdb"));
  TfrmDesktop& desktop = makeDesktop();
  LoadLanguages(u"lang_en.ini", programFolder(), programFolder());
  ASSERT_EQ(LanguageCount(), 2);
  ASSERT_NE(desktop.OpenBookWindow(book("a.vdb"), QString()), nullptr);
  desktop.LanguageClick(1);
  EXPECT_EQ(CurrentLanguageId(), 1028);
  EXPECT_EQ(desktop.BookWindow(0)->objectName(), QStringLiteral("frmData"));
  shutDown();
  EXPECT_EQ(TMemIniFile(settingsFile()).ReadString(u"option", u"language", u""), u"lang_zh-TW.ini");
}

// The reader's language files, each with the [strings] key of every text the code looks up and a section
// for every window that takes its captions from the file.
class LanguageFiles : public TAppFixture {
 protected:
  using TKeys = std::set<QString>;

  // The sources of the layers that look texts up.
  static std::vector<QString> sources() {
    std::vector<QString> texts;
    for (const char* folder : {"app", "render", "ui"}) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(
               std::filesystem::path(SORVANE_SOURCE_DIR) / folder)) {
        if (!entry.is_regular_file()) continue;
        QFile file(PathToQString(entry.path()));
        if (file.open(QIODevice::ReadOnly)) texts.push_back(QString::fromUtf8(file.readAll()));
      }
    }
    return texts;
  }

  // The [strings] keys named in the sources: the literals of the first argument of TranslateStr or
  // translated() (the second of translated() is the text shown without a language file), and the keys of
  // Translate("strings", ...).
  static TKeys keysInSources() {
    static const QRegularExpression call(QStringLiteral(R"re(\b(?:TranslateStr|translated)\(([^()]*)\))re"));
    static const QRegularExpression stringsCall(
        QStringLiteral(R"re(\bTranslate\(u"strings",\s*(u"[^"]*"))re"));
    static const QRegularExpression literal(QStringLiteral(R"re(u"([^"]*)")re"));
    TKeys keys;
    for (const QString& source : sources()) {
      for (const QRegularExpression* pattern : {&call, &stringsCall}) {
        for (const QRegularExpressionMatch& m : pattern->globalMatch(source)) {
          for (const QRegularExpressionMatch& key : literal.globalMatch(firstArgument(m.captured(1))))
            keys.insert(key.captured(1));
        }
      }
    }
    return keys;
  }

  // The arguments a text takes: Qt's "%1".."%9" (QString::arg) and the "%d" and "%s" of formatlocalized;
  // "%%" is a percent sign.
  struct TArguments {
    int numbered = 0;
    int printf = 0;
    bool operator==(const TArguments&) const = default;
  };
  static TArguments argumentsOf(const QString& text) {
    TArguments found;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != u'%') continue;
      if (text[i + 1] == u'%') {
        ++i;
        continue;
      }
      qsizetype j = i + 1;
      while (j < text.size() && (text[j].isDigit() || text[j] == u'-' || text[j] == u'.')) ++j;
      if (j < text.size() && (text[j] == u'd' || text[j] == u's'))
        ++found.printf;
      else if (j > i + 1 && text[i + 1] != u'0' && text.mid(i + 1, j - i - 1).toInt() > 0)
        ++found.numbered;
    }
    return found;
  }

  // The numbered arguments the ".arg(" calls of a statement fill: one each, or as many as one call is given
  // (".arg(a, b)" fills %1 and %2 at once).
  static int numberedArguments(const QString& statement) {
    static const QString kCall = QStringLiteral(".arg(");
    int count = 0;
    for (qsizetype at = statement.indexOf(kCall); at >= 0; at = statement.indexOf(kCall, at + 1)) {
      ++count;
      int depth = 0;
      for (qsizetype i = at + kCall.size(); i < statement.size() && depth >= 0; ++i) {
        const QChar c = statement[i];
        if (c == u'(') ++depth;
        if (c == u')') --depth;
        if (c == u',' && depth == 0) ++count;
      }
    }
    return count;
  }

  // What the callers hand to each [strings] text they format where they look it up: in a statement that
  // formats the text at once, or in the file that keeps the text in a variable ("text = Translate(...)")
  // and formats that. Each argument of an ".arg(" is a numbered argument, each formatlocalized a printf
  // one.
  static std::map<QString, TArguments> argumentsInSources() {
    static const QRegularExpression lookup(QStringLiteral(
        R"re(\b(?:TranslateStr|translated|text)\(u"([^"]*)"|\bTranslate\(u"strings",\s*u"([^"]*)")re"));
    static const QRegularExpression kept(QStringLiteral(R"re(\b(\w+)\s*=\s*$)re"));
    std::map<QString, TArguments> arguments;
    for (const QString& source : sources()) {
      for (const QString& statement : source.split(u';')) {
        std::vector<QRegularExpressionMatch> lookups;
        for (const QRegularExpressionMatch& m : lookup.globalMatch(statement)) lookups.push_back(m);
        if (lookups.empty()) continue;
        const QString key = lookups[0].captured(1) + lookups[0].captured(2);
        TArguments given{numberedArguments(statement),
                         int(statement.count(QStringLiteral("formatlocalized(")))};
        const QRegularExpressionMatch variable = kept.match(statement.left(lookups[0].capturedStart()));
        if (given == TArguments{} && variable.hasMatch()) {
          const QString name = QRegularExpression::escape(variable.captured(1));
          given.numbered = int(source.count(QRegularExpression(QStringLiteral("\\b%1\\.arg\\(").arg(name))));
          // Formatting the text once per argument nests the calls: formatlocalized(formatlocalized(text, a),
          // b).
          const QRegularExpression formatted(QStringLiteral("((?:formatlocalized\\(\\s*)+)%1\\b").arg(name));
          for (const QRegularExpressionMatch& m : formatted.globalMatch(source))
            given.printf += int(m.captured(1).count(QStringLiteral("formatlocalized(")));
        }
        if (given == TArguments{}) continue;
        EXPECT_EQ(lookups.size(), 1u) << "one formatted text per statement: " << statement.toStdString();
        arguments[key] = given;
      }
    }
    return arguments;
  }

  // The text of a call's arguments up to the first comma outside a literal.
  static QString firstArgument(const QString& arguments) {
    bool inLiteral = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
      if (arguments[i] == u'"' && (i == 0 || arguments[i - 1] != u'\\')) inLiteral = !inLiteral;
      if (arguments[i] == u',' && !inLiteral) return arguments.left(i);
    }
    return arguments;
  }

  // The parts of a window that take a caption from its section: the named actions, buttons and labels with
  // a text, the combo boxes and sliders with a tool tip, except those whose text the window sets itself.
  static TKeys captionedParts(const QWidget& form, const TKeys& setAtRunTime) {
    TKeys names;
    for (const QObject* part : form.findChildren<QObject*>()) {
      QString text;
      if (const auto* action = qobject_cast<const QAction*>(part))
        text = action->text();
      else if (const auto* button = qobject_cast<const QAbstractButton*>(part))
        text = button->text();
      else if (const auto* label = qobject_cast<const QLabel*>(part))
        text = label->text();
      else if (qobject_cast<const QComboBox*>(part) || qobject_cast<const QSlider*>(part))
        text = static_cast<const QWidget*>(part)->toolTip();
      const bool words = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
      if (!part->objectName().isEmpty() && words && !setAtRunTime.contains(part->objectName()))
        names.insert(part->objectName());
    }
    return names;
  }

  // Fails for every key that a language file lacks or leaves empty.
  static void expectKeys(const QString& section, const TKeys& keys) {
    for (int language = 0; language < LanguageCount(); ++language) {
      SelectLanguage(language);
      for (const QString& key : keys) {
        SCOPED_TRACE(LanguageFileName(language).filename().string() + " [" + section.toStdString() + "] " +
                     key.toStdString());
        EXPECT_FALSE(Translate(section.toStdU16String(), key.toStdU16String(), u"").empty());
      }
    }
  }
};

TEST_F(LanguageFiles, HoldEveryTextTheReaderAsksFor) {
  const TKeys keys = keysInSources();
  // The scan finds the look-ups of every layer, a text handed over in a ternary among them.
  for (const char* key : {"toomanywindows", "link_not_found", "resulttab", "criteria", "end_of_export"})
    EXPECT_TRUE(keys.contains(QString::fromLatin1(key))) << key;
  LoadLanguages(u"lang_en.ini", SORVANE_RESOURCES_DIR, SORVANE_RESOURCES_DIR);
  ASSERT_EQ(LanguageCount(), 2);
  expectKeys(QStringLiteral("strings"), keys);
  FreeLanguages();
}

// A text that lacks a place for an argument drops it (Qt warns "Argument missing"); one with a place no
// caller fills shows its "%d". Every text of every shipped language has exactly the places its callers fill.
TEST_F(LanguageFiles, GiveEveryArgumentOfItsCallersAPlace) {
  std::map<QString, TArguments> expected = argumentsInSources();
  // Texts formatted at once, and one kept in a variable first.
  for (const char* key : {"regexgivenup", "selectionexceed", "termnotfound", "bookchanged"})
    EXPECT_TRUE(expected.contains(QString::fromLatin1(key))) << key;
  // Texts handed to a function that formats them: the hit counts of a search, the matches first, then the
  // hits.
  const TKeys looked = keysInSources();
  for (const auto& [key, arguments] :
       std::vector<std::pair<const char*, TArguments>>{{"found_matchs", {0, 2}}, {"found_hits", {0, 1}}}) {
    EXPECT_TRUE(looked.contains(QString::fromLatin1(key))) << key;
    expected[QString::fromLatin1(key)] = arguments;
  }

  LoadLanguages(u"lang_en.ini", SORVANE_RESOURCES_DIR, SORVANE_RESOURCES_DIR);
  std::size_t shipped = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SORVANE_RESOURCES_DIR))
    shipped += entry.path().filename().string().starts_with("lang_") && entry.path().extension() == ".ini";
  ASSERT_EQ(std::size_t(LanguageCount()), shipped);
  for (int language = 0; language < LanguageCount(); ++language) {
    SelectLanguage(language);
    const TWideStringList keys = LanguageSectionKeys(u"strings");
    for (int i = 0; i < keys.GetCount(); ++i) {
      const QString key = QString::fromStdU16String(keys.Get(i));
      const QString text = QString::fromStdU16String(Translate(u"strings", keys.Get(i), u""));
      SCOPED_TRACE(LanguageFileName(language).filename().string() + " " + key.toStdString() + "=" +
                   text.toStdString());
      const auto it = expected.find(key);
      const TArguments wanted = it == expected.end() ? TArguments{} : it->second;
      const TArguments found = argumentsOf(text);
      EXPECT_EQ(found.numbered, wanted.numbered);
      EXPECT_EQ(found.printf, wanted.printf);
    }
  }
  FreeLanguages();
}

TEST_F(LanguageFiles, HoldTheCaptionsOfEveryWindow) {
  writeBook(book("a.vdb"));
  TfrmMain& main = makeMain();
  TfrmData* data = desktop().OpenBookWindow(book("a.vdb"), QString());
  ASSERT_NE(data, nullptr);
  TfrmAbout about(GlyphEngine(), [](const QUrl&) {});
  Tfrmaddlink addLink(*data->Db());
  Tfrmbmtext bookmarkText(dialogs, desktop().Settings().SettingsIni());
  TfrmAddfavor favorites;
  TfrmGotoline gotoLine(dialogs, *data->Db(), *data->Viewer());
  Tfrmnotes noteTypes;
  TfrmImage picture(QImage(4, 4, QImage::Format_RGB32), dialogs);
  TGenerateEpub epub(dialogs);
  Tfrmdownload download(dialogs, {}, {}, programFolder() / "downloads");
  Tfrmccgfind finder(programFolder(), GlyphEngine());

  struct Form {
    const QWidget* form;
    TKeys setAtRunTime;  // parts that show what the window puts there, not a caption
  };
  const std::vector<Form> forms = {
      {&main, {}},
      {data, {QStringLiteral("btndb")}},
      // The product's name, the address and the logo glyph are no words of a language.
      {&about, {QStringLiteral("Label3"), QStringLiteral("ProductName"), QStringLiteral("lbllogo")}},
      {&addLink, {QStringLiteral("lblhelp")}},
      {&bookmarkText, {}},
      {&favorites, {}},
      {&gotoLine, {QStringLiteral("lblgotohelp")}},
      {&noteTypes, {}},
      {&picture, {}},
      {&epub, {}},
      {&download, {}},
      {&finder, {}},
  };
  LoadLanguages(u"lang_en.ini", SORVANE_RESOURCES_DIR, SORVANE_RESOURCES_DIR);
  ASSERT_EQ(LanguageCount(), 2);
  for (const Form& f : forms) {
    SCOPED_TRACE(f.form->objectName().toStdString());
    const TKeys parts = captionedParts(*f.form, f.setAtRunTime);
    expectKeys(f.form->objectName(), parts);
  }
  FreeLanguages();
}

}  // namespace
}  // namespace sorvane
