#include "app/mainwindow/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>

#include "app/bookwindow/bookwindow.h"
#include "app/common/pathtext.h"
#include "engine/inifile.h"
#include "engine/multilingual.h"
#include "tests/app/appfixture.h"
#include "tests/support/bookwriter.h"
#include "tests/support/tagwriter.h"
#include "tests/support/tokenwriter.h"

namespace sorvane {
namespace {

using test::TAppFixture;
using test::TFixtureBook;
using test::writeBook;

class MainWindow : public TAppFixture {
 protected:
  static QTableView& grid(TfrmMain& main) { return *main.findChild<QTableView*>(QStringLiteral("lvvdb")); }
  static QString header(TfrmMain& main, int column) {
    return grid(main).model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  }
  static QString cell(TfrmMain& main, int row, int column) {
    QAbstractItemModel& model = *grid(main).model();
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
  }
  static std::vector<std::u16string> titles(const TfrmMain& main) {
    std::vector<std::u16string> out;
    for (const TDbinfo& book : main.Books()) out.push_back(book.title);
    return out;
  }
  static void clickHeader(TfrmMain& main, int column) {
    QHeaderView& view = *grid(main).horizontalHeader();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      QPoint(view.sectionViewportPosition(column) + 5, view.height() / 2));
  }
  static void select(TfrmMain& main, int row) {
    grid(main).setCurrentIndex(grid(main).model()->index(row, 1));
  }
  // The hit counts the list shows, in its order.
  static QStringList hitCells(TfrmMain& main) {
    QStringList hits;
    for (int row = 0; row < grid(main).model()->rowCount(); ++row) hits << cell(main, row, 5);
    return hits;
  }
};

TEST_F(MainWindow, ListsTheBooksSortsOnHeaderClicksAndRescansOnColumnZero) {
  writeBook(book("a.vdb"), TFixtureBook{.title = u"B"});
  writeBook(book("b.vdb"), TFixtureBook{.title = u"C"});
  writeBook(book("c.vdb"), TFixtureBook{.title = u"A"});
  std::filesystem::last_write_time(book("a.vdb"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  std::filesystem::last_write_time(book("c.vdb"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
  TfrmMain& main = makeMain();
  main.show();
  ASSERT_EQ(grid(main).model()->rowCount(), 3);
  EXPECT_EQ(cell(main, 0, 0), QStringLiteral("1"));
  EXPECT_EQ(cell(main, 0, 1), QStringLiteral("a"));
  EXPECT_EQ(header(main, 1), QStringLiteral("Filename"));
  EXPECT_TRUE(main.windowTitle().startsWith(QStringLiteral("ini file:")));

  clickHeader(main, 4);
  EXPECT_EQ(header(main, 4), QStringLiteral("Date▲"));
  EXPECT_EQ(titles(main), (std::vector<std::u16string>{u"B", u"A", u"C"}));
  clickHeader(main, 4);
  EXPECT_EQ(header(main, 4), QStringLiteral("Date▼"));
  EXPECT_EQ(titles(main), (std::vector<std::u16string>{u"C", u"A", u"B"}));
  clickHeader(main, 2);
  EXPECT_EQ(header(main, 4), QStringLiteral("Date"));
  EXPECT_EQ(header(main, 2), QStringLiteral("Name▲"));
  EXPECT_EQ(titles(main), (std::vector<std::u16string>{u"A", u"B", u"C"}));

  writeBook(book("d.vdb"), TFixtureBook{.title = u"D"});
  clickHeader(main, 0);
  EXPECT_EQ(main.SortType(), 0);
  EXPECT_EQ(titles(main), (std::vector<std::u16string>{u"B", u"C", u"A", u"D"}));
  EXPECT_EQ(grid(main).model()->rowCount(), 4);
}

// A searchable book of the lines, with the header marker set when `marker` is.
void writeSearchBook(const std::filesystem::path& file, const std::vector<std::u16string>& lines,
                     bool marker) {
  bookwriter::writeSearchBook(file, lines);
  if (!marker) return;
  std::vector<std::uint8_t> bytes = test::readBytes(file);
  bookwriter::putU32At(bytes, 112, 1);
  bookwriter::putU32At(bytes, 252, bookwriter::headerChecksum(std::span(bytes).first(256)));
  test::writeBytes(file, bytes);
}

// A gate at which the search's threads wait until the window's thread opens it (or a generous limit passes,
// so that a fault fails the test instead of hanging it).
class TGate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
  }
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST_F(MainWindow, SearchesAllBooksCountsHitsMarksAndSortsByHits) {
  writeSearchBook(book("a.vdb"), {u"學而時習之", u"不亦說乎", u"學而不思則罔"}, false);
  writeSearchBook(book("b.vdb"), {u"學學", u"學如不及", u"博學而篤志", u"學而"}, true);
  writeSearchBook(book("c.vdb"), {u"天命之謂性"}, false);
  TfrmMain& main = makeMain();
  // c.vdb is searched last: until the list has shown the other two.
  TGate lastBook;
  main.SetHitCounter(
      [&](const std::filesystem::path& file, std::u16string_view query, const TSearchSettings& settings) {
        if (file.filename() == "c.vdb") lastBook.pass();
        return CountBookHits(file, query, settings);
      });
  QString progress, hitsShown;
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (main.findChild<QLabel*>(QStringLiteral("lblhit"))->text() != QStringLiteral("66%")) return;
    progress = QStringLiteral("66%");
    hitsShown = cell(main, 0, 5) + QLatin1Char('/') + cell(main, 1, 5) + QLatin1Char('/') + cell(main, 2, 5);
    poll.stop();
    lastBook.open();
  });
  poll.start();
  main.findChild<QLineEdit*>(QStringLiteral("editTofind"))->setText(QStringLiteral("學"));
  QSignalSpy finished(&main, &TfrmMain::searchFinished);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // The search is a job: it returns at once, c.vdb still to be searched in the first run, and the window's
    // own event loop shows the progress and takes the end.
    main.SearchAll();
    if (run == 0) {
      EXPECT_TRUE(main.Searching());
    }
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == run + 1; }));
    EXPECT_EQ(titles(main), (std::vector<std::u16string>{u"Test Book", u"Test Book", u"Test Book"}));
    EXPECT_EQ(main.Books()[0].path, book("b.vdb"));
    EXPECT_EQ(main.Books()[1].path, book("a.vdb"));
    EXPECT_EQ(main.SortType(), -5);
    EXPECT_EQ(main.TotalHits(), 7);
    EXPECT_EQ(main.findChild<QLabel*>(QStringLiteral("lblhit"))->text(), QStringLiteral("7"));
    EXPECT_EQ(cell(main, 0, 2), QStringLiteral("Test Book*"));
    EXPECT_EQ(cell(main, 0, 5), QStringLiteral("5"));
    EXPECT_EQ(cell(main, 1, 2), QStringLiteral("Test Book"));
    EXPECT_EQ(cell(main, 1, 5), QStringLiteral("2"));
    EXPECT_EQ(cell(main, 2, 5), QString());
    EXPECT_EQ(header(main, 5), QStringLiteral("Found▼"));
  }
  // While c.vdb was searched, the list showed what the other two had found, in its order then.
  EXPECT_EQ(progress, QStringLiteral("66%"));
  EXPECT_EQ(hitsShown, QStringLiteral("2/5/"));

  main.findChild<QLineEdit*>(QStringLiteral("editTofind"))->setText(QStringLiteral("不"));
  main.SearchAll();
  ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 3; }));
  EXPECT_EQ(main.TotalHits(), 3);
  EXPECT_EQ(main.Books()[0].path, book("a.vdb"));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindow, ASearchRunsOnceAtATimeCanBeCancelledAndNamesTheBrokenBooksOnceAtTheEnd) {
  // More books than the search has threads: when it is cancelled, each thread has taken one book.
  const std::size_t threads = TSearchAllRun::defaultThreads();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < threads + 2; ++i) names.push_back("book" + std::to_string(10 + i) + ".vdb");
  for (const std::string& name : names) writeBook(book(name));
  // Random bytes named like a book are not listed, so never searched.
  std::mt19937 random(3);
  std::vector<std::uint8_t> noise(4096);
  for (std::uint8_t& b : noise) b = std::uint8_t(random());
  test::writeBytes(book("x.vdb"), noise);
  TfrmMain& main = makeMain();
  ASSERT_EQ(main.Books().size(), names.size());
  // Two books broken after they were listed.
  const std::set<std::size_t> broken = {1, 3};
  for (std::size_t i : broken) writeBook(book(names[i]), TFixtureBook{.damaged = true});
  QLineEdit& find = *main.findChild<QLineEdit*>(QStringLiteral("editTofind"));
  QPushButton& button = *main.findChild<QPushButton*>(QStringLiteral("btnSearchAll"));
  std::mutex searchedMutex;
  std::vector<std::string> searched;
  TGate cancelled;
  main.SetHitCounter(
      [&](const std::filesystem::path& file, std::u16string_view query, const TSearchSettings& settings) {
        {
          const std::lock_guard lock(searchedMutex);
          searched.push_back(file.filename().string());
        }
        cancelled.pass();
        return TBookHits{5, CountBookHits(file, query, settings).marker};
      });
  // Once every thread waits in a book: no message yet; a second Enter and a header click are ignored; the
  // button cancels. The books go on at the next turn, once the search has taken the cancel.
  int step = 0;
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (step == 0) {
      const std::lock_guard lock(searchedMutex);
      if (searched.size() < threads) return;
      EXPECT_TRUE(dialogs.messages.empty());
      EXPECT_NE(button.text(), QStringLiteral("Search All"));
      emit find.returnPressed();
      main.SortList(1);
      button.click();
      step = 1;
    } else {
      poll.stop();
      cancelled.open();
    }
  });
  poll.start();
  QSignalSpy finished(&main, &TfrmMain::searchFinished);
  main.SearchAll();
  ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
  EXPECT_FALSE(main.Searching());
  std::sort(searched.begin(), searched.end());
  EXPECT_EQ(searched, std::vector<std::string>(names.begin(), names.begin() + std::ptrdiff_t(threads)));
  QStringList reported;
  for (std::size_t i : broken)
    if (i < threads)
      reported << QString::fromStdString(names[i]) + QStringLiteral(": CRC checksum error, vdb crashed");
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text.split(QLatin1Char('\n')).mid(1), reported);
  EXPECT_EQ(main.TotalHits(), 5 * std::int64_t(threads - std::size_t(reported.size())));
  EXPECT_EQ(button.text(), QStringLiteral("Search All"));
}

// The end of the program while a search runs stops it: what the list shows at the end stays as it is, and
// nothing of the search comes after (no end of the search, no sorting by hits, no message naming the book
// that could not be searched).
TEST_F(MainWindow, TheEndOfTheProgramStopsASearchAndNothingOfItIsDeliveredAfter) {
  writeBook(book("a.vdb"));
  writeBook(book("b.vdb"));
  writeBook(book("c.vdb"));
  TfrmMain& main = makeMain();
  ASSERT_EQ(main.Books().size(), 3u);
  writeBook(book("a.vdb"), TFixtureBook{.damaged = true});
  TGate lastBook;
  main.SetHitCounter(
      [&](const std::filesystem::path& file, std::u16string_view query, const TSearchSettings& settings) {
        if (file.filename() == "c.vdb") lastBook.pass();
        return CountBookHits(file, query, settings);
      });
  QSignalSpy finished(&main, &TfrmMain::searchFinished);
  QStringList atTheEnd;
  int sortAtTheEnd = 0;
  QObject::connect(&main, &TfrmMain::exitRequested, [&] {
    atTheEnd = hitCells(main);
    sortAtTheEnd = main.SortType();
  });
  QSignalSpy exits(&main, &TfrmMain::exitRequested);
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (main.findChild<QLabel*>(QStringLiteral("lblhit"))->text() != QStringLiteral("66%")) return;
    poll.stop();
    lastBook.open();
    main.Exit();
  });
  poll.start();
  main.findChild<QLineEdit*>(QStringLiteral("editTofind"))->setText(QStringLiteral("書"));
  main.SearchAll();
  ASSERT_TRUE(test::waitUntil([&] { return exits.count() == 1; }));
  EXPECT_FALSE(main.Searching());
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(finished.count(), 0);
  EXPECT_EQ(hitCells(main), atTheEnd);
  EXPECT_EQ(main.SortType(), sortAtTheEnd);
  EXPECT_NE(main.SortType(), -5);
  EXPECT_TRUE(dialogs.messages.empty());
}

// The program ends only from the main window: closing the last book window after the main window brings the
// list of books back, and closing it then ends the program.
TEST_F(MainWindow, ClosingHidesWhileBookWindowsAreOpenAndTheLastOneShowsItAgain) {
  writeBook(book("a.vdb"));
  TfrmMain& main = makeMain();
  QSignalSpy exits(&main, &TfrmMain::exitRequested);
  main.show();
  select(main, 0);
  main.OpenSelected();
  TfrmData* window = desktop().BookWindow(0);
  ASSERT_NE(window, nullptr);

  main.close();
  EXPECT_TRUE(main.isHidden());
  EXPECT_EQ(exits.count(), 0);
  window->close();
  EXPECT_EQ(exits.count(), 0);
  EXPECT_TRUE(main.isVisible());
  EXPECT_FALSE(main.isMinimized());
  main.close();
  EXPECT_TRUE(test::waitUntil([&] { return exits.count() == 1; }));
}

// Exit with four book windows: one whose settings file is in a legacy encoding (its old bytes are kept in a
// copy), one whose save fails. Every window's settings and the program settings are written first, whatever
// one save reports; the book windows are freed; then the person is told everything in one box.
TEST_F(MainWindow, ExitSavesEveryWindowAndTheProgramSettingsThenTellsOnce) {
  const std::vector<std::string> names = {"plain", "legacy", "failing", "other"};
  for (const std::string& name : names) writeBook(book(name + ".vdb"), TFixtureBook{.identifier = name});
  const auto settingsOf = [&](const std::string& name) { return book(name + ".vdb.ini"); };
  const std::vector<std::uint8_t> gbk = {0xCE, 0xD2, '\n'};
  test::writeBytes(settingsOf("legacy"), gbk);
  TfrmMain& main = makeMain();
  QSignalSpy exits(&main, &TfrmMain::exitRequested);
  for (const std::string& name : names) ASSERT_NE(desktop().OpenBookWindow(book(name + ".vdb"), {}), nullptr);
  // Something the save cannot replace takes the file's place while the window is open.
  std::filesystem::remove(settingsOf("failing"));
  std::filesystem::create_directory(settingsOf("failing"));

  const auto everythingWritten = [&] {
    for (const char* name : {"plain", "legacy", "other"})
      EXPECT_TRUE(TMemIniFile(settingsOf(name)).ValueExists(u"setting", u"treewidth")) << name;
    EXPECT_EQ(test::readBytes(book("legacy.vdb.ini.orig")), gbk);
    const TMemIniFile program(settingsFile());
    EXPECT_TRUE(program.ValueExists(u"frmMain", u"sorttype"));
    EXPECT_TRUE(program.ValueExists(u"frmDesktop", u"synonym"));
    for (const std::string& name : names)
      EXPECT_TRUE(program.ValueExists(QString::fromStdString(name).toStdU16String(), u"dbfile")) << name;
  };
  int windowsWhenTold = -1;
  dialogs.onMessage = [&](const test::TShownMessage&) {
    windowsWhenTold = desktop().OpenWindowCount();
    everythingWritten();
  };
  main.Exit();
  ASSERT_TRUE(test::waitUntil([&] { return exits.count() == 1; }));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(windowsWhenTold, 0);
  EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::Error);
  EXPECT_TRUE(dialogs.messages[0].text.contains(PathToQString(settingsOf("failing"))));
  EXPECT_TRUE(dialogs.messages[0].text.contains(PathToQString(book("legacy.vdb.ini.orig"))));
  dialogs.onMessage = nullptr;
  shutDown();
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(settingsOf("failing")));
}

TEST_F(MainWindow, ExitEndsWithBookWindowsOpenAndSavesPlacementAndSortOrder) {
  writeBook(book("a.vdb"));
  TfrmMain& main = makeMain();
  QSignalSpy exits(&main, &TfrmMain::exitRequested);
  main.show();
  main.move(40, 50);
  select(main, 0);
  main.OpenSelected();
  main.SortList(3);
  main.SortList(3);
  main.Exit();
  EXPECT_FALSE(main.isVisible());
  EXPECT_TRUE(test::waitUntil([&] { return exits.count() == 1; }));
  shutDown();
  const TMemIniFile saved(settingsFile());
  EXPECT_EQ(saved.ReadInteger(u"frmMain", u"sorttype", 0), -3);
  EXPECT_TRUE(saved.ValueExists(u"frmMain", u"left"));
}

TEST_F(MainWindow, RunsTheCommandLineOnce) {
  std::filesystem::create_directory(book("books"));
  writeBook(book("books/a.vdb"), TFixtureBook{.title = u"A"});
  const std::filesystem::path before = std::filesystem::current_path();
  TfrmMain& main = makeMain({"lone-id", "books/a.vdb?t1", "id5", "gone.vdb", "b.vdb"}, programFolder());
  main.activate();
  main.activate();
  std::filesystem::current_path(before);

  EXPECT_TRUE(main.CommandLineDone());
  std::vector<QString> errors;
  for (const auto& m : dialogs.messages) errors.push_back(m.caption + ":" + m.text);
  EXPECT_EQ(errors, (std::vector<QString>{"Error:error opening lone-id", "Error:error opening gone.vdb",
                                          "Error:error opening b.vdb"}));
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* data = qobject_cast<TfrmData*>(w)) {
      ++windows;
      EXPECT_EQ(data->BookFileName(), book("books/a.vdb"));
      // The link of its parameter, then the link id that followed it.
      EXPECT_EQ(data->LastLink(), QStringLiteral("id5"));
    }
  EXPECT_EQ(windows, 1);
}

TEST_F(MainWindow, AHandedOverBookOpensOnceThenItsWindowFollowsTheLink) {
  writeBook(book("a.vdb"));
  TfrmMain& main = makeMain();
  TfrmDesktop& books = desktop();
  const QByteArray path = QByteArray::fromStdString(book("a.vdb").string());
  main.WMOpenBuffered(path + "?t2");
  ASSERT_EQ(books.OpenWindowCount(), 1);
  EXPECT_EQ(books.BookWindow(0)->LastLink(), QStringLiteral("t2"));
  main.WMOpenBuffered(path);
  EXPECT_EQ(books.OpenWindowCount(), 1);
  EXPECT_EQ(books.BookWindow(0)->LastLink(), QString());
  main.WMOpenBuffered(QByteArray());
  EXPECT_EQ(books.OpenWindowCount(), 1);
  // A file name that is no UTF-8 still names its book.
  const std::filesystem::path latin1 = book("b\xE9.vdb");
  writeBook(latin1);
  main.WMOpenBuffered(QByteArray::fromStdString(latin1.string()) + "?x");
  ASSERT_EQ(books.OpenWindowCount(), 2);
  EXPECT_EQ(books.BookWindow(1)->BookFileName(), latin1);
  main.HandOverTooLong();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::Warning);
}

// A book whose file name is no UTF-8 is listed, its name shown with U+FFFD, and opens from its row, from the
// command line (which holds names in their text form) and when dropped.
TEST_F(MainWindow, ABookNamedWithBytesThatAreNoUtf8OpensFromItsRowTheCommandLineAndADrop) {
  const std::filesystem::path latin1 = book("caf\xE9.vdb");
  writeBook(latin1);
  const std::filesystem::path before = std::filesystem::current_path();
  TfrmMain& main = makeMain({QString::fromStdU16String(PathToText(latin1))});
  TfrmDesktop& books = desktop();
  ASSERT_EQ(grid(main).model()->rowCount(), 1);
  EXPECT_EQ(main.Books()[0].path, latin1);
  EXPECT_EQ(cell(main, 0, 1), QStringLiteral("caf\uFFFD"));
  select(main, 0);
  main.OpenSelected();
  ASSERT_EQ(books.OpenWindowCount(), 1);
  EXPECT_EQ(books.BookWindow(0)->BookFileName(), latin1);

  main.ProcessCommandLine();
  std::filesystem::current_path(before);
  ASSERT_EQ(books.OpenWindowCount(), 2);
  EXPECT_EQ(books.BookWindow(1)->BookFileName(), latin1);

  // What a drop does with the URL a file manager gives (the event itself needs a real drag to arrive).
  const QUrl dropped = QUrl::fromEncoded("file://" + QByteArray(latin1.c_str()).toPercentEncoding("/"));
  books.OpenDroppedFiles({LocalFilePath(dropped)});
  ASSERT_EQ(books.OpenWindowCount(), 3);
  EXPECT_EQ(books.BookWindow(2)->BookFileName(), latin1);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindow, NewClipboardTextGoesToEveryBookWindowOnce) {
  writeBook(book("a.vdb"));
  TfrmMain& main = makeMain();
  TfrmDesktop& books = desktop();
  TfrmData* first = books.OpenBookWindow(book("a.vdb"), QString());
  QApplication::clipboard()->setText(QStringLiteral(" \t書經\r\n"));
  main.PollClipboard();
  EXPECT_EQ(first->LastPutText(), QStringLiteral("書經"));
  TfrmData* second = books.OpenBookWindow(book("a.vdb"), QString());
  main.PollClipboard();
  EXPECT_EQ(second->LastPutText(), QString());
  QApplication::clipboard()->setText(QStringLiteral("詩"));
  main.PollClipboard();
  EXPECT_EQ(first->LastPutText(), QStringLiteral("詩"));
  EXPECT_EQ(second->LastPutText(), QStringLiteral("詩"));
}

TEST_F(MainWindow, TheLanguageMenuOffersEveryLanguageAndSwitchesTheTexts) {
  test::copyLanguageFiles(programFolder());
  {
    TMemIniFile ini(settingsFile());
    ini.WriteString(u"option", u"language", u"lang_zh-TW.ini");
    ini.UpdateFile();
  }
  TfrmMain& main = makeMain();
  QPushButton& exit = *main.findChild<QPushButton*>(QStringLiteral("btnClose"));
  EXPECT_EQ(exit.text(), QStringLiteral("結束(&X)"));
  EXPECT_EQ(header(main, 1), QStringLiteral("檔名"));
  QList<QAction*> items;
  for (QAction* a : main.findChildren<QAction*>())
    if (a->isCheckable()) items.push_back(a);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), QStringLiteral("&1.English"));
  EXPECT_TRUE(items[1]->isChecked());
  items[0]->trigger();
  EXPECT_TRUE(items[0]->isChecked());
  EXPECT_EQ(exit.text(), QStringLiteral("E&xit"));
  EXPECT_EQ(header(main, 1), QStringLiteral("Filename"));
}

TEST_F(MainWindow, ShowsTheSelectedBooksLogoElseTheReadersOwn) {
  const QByteArray png = [] {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }();
  test::TempFolder cache;
  ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
  {
    const bookwriter::TextLayout layout = bookwriter::layoutText({u"書"}, 32);
    bookwriter::BookWriter writer;
    bookwriter::addText(writer, layout, true);
    writer.addSection(u"resources", bookwriter::directoryImage(
                                        {{u"a_logo.png", bookwriter::ByteVec(png.begin(), png.end())}}));
    writer.writeTo(book("a.vdb"));
  }
  writeBook(book("b.vdb"));
  TfrmMain& main = makeMain();
  const QLabel& image = *main.findChild<QLabel*>(QStringLiteral("Image1"));
  select(main, 0);
  EXPECT_EQ(image.pixmap().size(), QSize(4, 3));
  select(main, 1);
  EXPECT_TRUE(image.pixmap().isNull());

  QImage(5, 5, QImage::Format_RGB32).save(QString::fromStdString(book("sorvane3_logo.png").string()));
  select(main, 0);
  select(main, 1);
  EXPECT_EQ(image.pixmap().size(), QSize(5, 5));
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace sorvane
