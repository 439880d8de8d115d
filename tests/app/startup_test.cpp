// The real program started as a second start: it finds the lock taken, hands its argument over and ends, and
// the first start (this test, built from the same parts as the program) opens the book.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "app/bookwindow.h"
#include "app/singleinstance.h"
#include "engine/inifile.h"
#include "tests/app/appfixture.h"

namespace sorvane {
namespace {

class SecondStart : public test::TAppFixture {};

TEST_F(SecondStart, HandsItsRelativeArgumentToTheRunningReaderAndEnds) {
  test::TempFolder runtime;
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
  std::filesystem::create_directory(book("books"));
  test::writeBook(book("books/a.vdb"));

  const TInstanceLock lock(runtime / "sorvane3.lock");
  ASSERT_TRUE(lock.acquired());
  TfrmMain& main = makeMain();
  TInstanceServer server;
  QObject::connect(&server, &TInstanceServer::handedOver, &main, &TfrmMain::WMOpenBuffered);
  ASSERT_TRUE(server.listen(QString::fromStdString((runtime / "sorvane3.socket").string())));

  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path().string()));
  second.setProcessEnvironment(environment);
  second.setWorkingDirectory(QString::fromStdString(book("books").string()));
  second.start(QStringLiteral(SORVANE_PROGRAM_DIR "/sorvane3"), {QStringLiteral("a.vdb?t7")});
  ASSERT_TRUE(second.waitForFinished(30000)) << second.errorString().toStdString();
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

  ASSERT_TRUE(test::waitUntil([&] { return desktop().OpenWindowCount() == 1; }));
  TfrmData* window = desktop().FindBookWindow(book("books/a.vdb"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->LastLink(), QStringLiteral("t7"));
  EXPECT_TRUE(dialogs.messages.empty());
}

// The real program in a program folder of its own, with private run-time, configuration and cache folders.
class RunningReader : public ::testing::Test {
 protected:
  RunningReader() {
    for (const test::TempFolder* folder : {&runtime_, &home_})
      std::filesystem::permissions(folder->path(), std::filesystem::perms::owner_all);
    std::filesystem::copy_file(SORVANE_PROGRAM_DIR "/sorvane3", program_ / "sorvane3");
    test::copyLanguageFiles(program_.path());
  }
  ~RunningReader() override {
    if (reader_.state() != QProcess::NotRunning) {
      reader_.kill();
      reader_.waitForFinished();
    }
  }

  std::filesystem::path book(const std::string& name) const { return program_ / name; }

  void start(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = QString::fromStdString(home_.path().string());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime_.path().string()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    reader_.setProcessEnvironment(environment);
    reader_.setWorkingDirectory(QString::fromStdString(program_.path().string()));
    reader_.start(QString::fromStdString((program_ / "sorvane3").string()), arguments);
    ASSERT_TRUE(reader_.waitForStarted(30000)) << reader_.errorString().toStdString();
  }

  QProcess reader_;

 private:
  test::TempFolder program_;
  test::TempFolder runtime_;
  test::TempFolder home_;
};

// SIGTERM, SIGHUP and SIGINT (a service manager, the desktop session ending, Ctrl+C) close the windows in
// order as the Exit command does, so the books' settings and notes and the program settings are written.
TEST_F(RunningReader, AskedToEndFromOutsideItClosesItsWindowsAndWritesTheirSettings) {
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(number);
    const std::string name = "book" + std::to_string(number) + ".vdb";
    test::writeBook(book(name));
    start({QString::fromStdString(book(name).string())});
    // A book window's first open creates its settings file holding a blank line; [setting] comes at close.
    std::filesystem::path settings = book(name);
    settings += ".ini";
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(settings); }));
    QTest::qWait(500);

    ASSERT_EQ(::kill(pid_t(reader_.processId()), number), 0);
    ASSERT_TRUE(reader_.waitForFinished(30000));
    EXPECT_EQ(reader_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(reader_.exitCode(), 0) << reader_.readAllStandardError().toStdString();
    const TMemIniFile written(settings);
    EXPECT_TRUE(written.ValueExists(u"setting", u"treewidth"));
    const TMemIniFile program(book("sorvane3.ini"));
    EXPECT_TRUE(program.SectionExists(u"frmMain"));
  }
}

}  // namespace
}  // namespace sorvane
