// The one end of the program while a box or a dialog of a book window waits for the person. The boxes and
// dialogs are the real ones (TQtDialogs, QFileDialog, the note-type chooser), each running its own loop on
// the offscreen platform inside a loop of the test that stands for the program's own, and the end is asked
// for as the program asks for it: by Exit, or by a signal through TShutdownSignals. The box is answered as
// Cancel, its loop and the command that opened it leave the stack, and only then are the windows saved and
// freed (freed under its loop, the box would be freed twice).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/bookwindow/bookwindow.h"
#include "app/common/pathtext.h"
#include "app/mainwindow/mainwindow.h"
#include "app/notes/notetypes.h"
#include "app/program/desktop.h"
#include "app/program/shutdownsignals.h"
#include "engine/inifile.h"
#include "tests/app/appfixture.h"
#include "tests/support/fifoguard.h"
#include "tests/support/textwriter.h"

namespace sorvane {
namespace {

using test::TAppFixture;
using test::writeBook;

// What a box that shows is to get: an answer, after which the command goes on, or the end of the program.
using TAnswer = std::function<void(QWidget& box)>;

// The end of the program asked for while the box shows: by Exit (0) or by a signal.
constexpr int kExit = 0;

std::string enderName(int ender) {
  switch (ender) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
  }
  return "Exit";
}

TAnswer chooseFile(std::filesystem::path file) {
  return [file](QWidget& box) {
    auto& chooser = dynamic_cast<QFileDialog&>(box);
    chooser.selectFile(PathToQString(file));
    static_cast<QDialog&>(chooser).accept();
  };
}

// The program's own event loop around the main window, with the signals wired as the program wires them.
// A run that does not end by itself (the fault under test) is ended at a generous limit, so that the test
// fails instead of hanging.
class TProgramLoop {
 public:
  explicit TProgramLoop(TfrmMain& main) : exits_(&main, &TfrmMain::exitRequested) {
    QObject::connect(&bridge_, &TShutdownSignals::shutdownRequested, &main, &TfrmMain::ExitFromOutside);
    QObject::connect(&main, &TfrmMain::exitRequested, &loop_, &QEventLoop::quit);
    limit_.setSingleShot(true);
    QObject::connect(&limit_, &QTimer::timeout, &loop_, [this] {
      if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->done(QDialog::Rejected);
      loop_.quit();
    });
  }

  // Runs the loop; true iff the run ended (exitRequested, once).
  bool run() {
    limit_.start(std::chrono::seconds(10));
    loop_.exec();
    return exits_.count() == 1;
  }

 private:
  TShutdownSignals bridge_;
  QEventLoop loop_;
  QTimer limit_;
  QSignalSpy exits_;
};

class EndPath : public TAppFixture {
 protected:
  EndPath() { showRealDialogs(); }

  struct TRun {
    TfrmMain& main;
    TfrmData& window;
  };

  // The program's run with one book window: runs command from the program's loop; the boxes it opens get
  // the answers in turn, and the end is asked for with ender once they are used up (while the next box
  // shows). Returns once the run has ended.
  void runUntilTheEnd(const std::function<void(TRun&)>& command, std::vector<TAnswer> answers, int ender) {
    writeBook(book("a.vdb"));
    TfrmMain& main = makeMain();
    TProgramLoop program(main);
    TfrmData* window = desktop().OpenBookWindow(book("a.vdb"), QString());
    ASSERT_NE(window, nullptr);
    TRun run{main, *window};

    // Whether the command has returned when the window is freed.
    bool commandReturned = false;
    bool freedUnderCommand = false;
    QObject::connect(window, &QObject::destroyed, [&] { freedUnderCommand = !commandReturned; });
    std::size_t next = 0;
    bool endAsked = false;
    QTimer driver;
    driver.setInterval(2);
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box || endAsked) return;
      if (next < answers.size()) {
        answers[next++](*box);
        return;
      }
      shownAtTheEnd_ = box->metaObject()->className();
      endAsked = true;
      if (ender == kExit)
        main.Exit();
      else
        ::raise(ender);
    });
    driver.start();
    QTimer::singleShot(0, &main, [&] {
      command(run);
      commandReturned = true;
    });
    ASSERT_TRUE(program.run()) << "the run did not end";
    EXPECT_TRUE(endAsked);
    EXPECT_TRUE(commandReturned);
    EXPECT_FALSE(freedUnderCommand);
    EXPECT_EQ(desktop().OpenWindowCount(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Saved as on any end.
    EXPECT_TRUE(TMemIniFile(book("a.vdb.ini")).ValueExists(u"setting", u"treewidth"));
    EXPECT_TRUE(TMemIniFile(settingsFile()).ValueExists(u"frmDesktop", u"synonym"));
  }

  static void trigger(TfrmData& window, const char* item) {
    test::child<QAction>(window, QString::fromLatin1(item)).trigger();
  }

  QString shownAtTheEnd_;
};

TEST_F(EndPath, ABoxOfABookWindowIsAnsweredAsCancelAndTheRunEndsOnceItsLoopHasLeftTheStack) {
  std::mt19937 random(5);
  std::vector<std::uint8_t> noise(4096);
  for (std::uint8_t& b : noise) b = std::uint8_t(random());
  test::writeBytes(book("noise.txt"), noise);
  test::makeFifo(book("fifo.txt"));
  test::FifoGuard fifoGuard({book("fifo.txt")});
  test::writeBytes(book("taken.htm"), {'m', 'i', 'n', 'e'});

  const auto importNote = [](TRun& run) { trigger(run.window, "mImportNote"); };
  const auto exportNote = [](TRun& run) { trigger(run.window, "mExportNote"); };
  const auto exportPage = [](TRun& run) { trigger(run.window, "mExport1"); };
  const struct {
    const char* name;
    std::function<void(TRun&)> command;
    std::vector<TAnswer> answers;
    const char* box;
  } cases[] = {
      {"Import Note's open-file chooser", importNote, {}, "QFileDialog"},
      {"Import Note's warning on a file of random bytes",
       importNote,
       {chooseFile(book("noise.txt"))},
       "QMessageBox"},
      {"Import Note's warning on a FIFO", importNote, {chooseFile(book("fifo.txt"))}, "QMessageBox"},
      {"Export's Save As", exportPage, {}, "QFileDialog"},
      {"Export's question whether to replace a file",
       exportPage,
       {chooseFile(book("taken.htm"))},
       "QMessageBox"},
      {"Export's error: the file cannot be made",
       exportPage,
       {chooseFile(book("no-such-folder") / "page.htm")},
       "QMessageBox"},
      {"Export Note's note-type chooser", exportNote, {chooseFile(book("notes.txt"))}, "sorvane::Tfrmnotes"},
  };
  for (const auto& c : cases) {
    for (const int ender : {kExit, SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(c.name) + ", ended by " + enderName(ender));
      runUntilTheEnd(c.command, c.answers, ender);
      EXPECT_EQ(shownAtTheEnd_, QString::fromLatin1(c.box));
      shutDown();
      // Answered as Cancel: nothing was replaced, imported or written.
      EXPECT_EQ(test::readBytes(book("taken.htm")), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
      EXPECT_FALSE(std::filesystem::exists(book("notes.txt")));
      EXPECT_FALSE(std::filesystem::exists(book("a.htm")));
      std::filesystem::remove(book("a.vdb.ini"));
      std::filesystem::remove(settingsFile());
    }
  }
}

// File > Exit whose saves failed tells so in a box; a signal while it shows ends the program all the same,
// with the box's text on standard error.
TEST_F(EndPath, ASignalWhileTheEndsOwnBoxShowsEndsTheProgramWithTheBoxsTextOnStandardError) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(enderName(signal));
    writeBook(book("a.vdb"));
    TfrmMain& main = makeMain();
    TProgramLoop program(main);
    ASSERT_NE(desktop().OpenBookWindow(book("a.vdb"), QString()), nullptr);
    // Something the save cannot replace takes the settings file's place.
    std::filesystem::remove(book("a.vdb.ini"));
    std::filesystem::create_directory(book("a.vdb.ini"));
    QString told;
    QTimer driver;
    driver.setInterval(2);
    QObject::connect(&driver, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !told.isEmpty()) return;
      told = box->text();
      ::raise(signal);
    });
    driver.start();
    QTimer::singleShot(0, &main, &TfrmMain::Exit);
    testing::internal::CaptureStderr();
    const bool ended = program.run();
    const std::string error = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << "the run did not end";
    EXPECT_TRUE(told.contains(PathToQString(book("a.vdb.ini"))));
    // (The offscreen platform's own notes go there too.)
    EXPECT_NE(error.find("sorvane3: " + told.toStdString() + "\n"), std::string::npos) << error;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    shutDown();
    std::filesystem::remove(book("a.vdb.ini"));
  }
}

}  // namespace
}  // namespace sorvane
