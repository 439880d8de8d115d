// The real program started as a second start: it finds the lock taken, hands its argument over and ends, and
// the first start (this test, built from the same parts as the program) opens the book.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "app/bookwindow/bookwindow.h"
#include "app/program/singleinstance.h"
#include "engine/fileio.h"
#include "engine/inifile.h"
#include "engine/textcodec.h"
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

  // childSetup runs in the reader's process before the program starts.
  void start(const QStringList& arguments, const std::function<void()>& childSetup = {}) {
    if (childSetup) reader_.setChildProcessModifier(childSetup);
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

// The most a process of the test may write into one file: a save that goes beyond it fails, as on a full
// disk, for root as for anyone.
constexpr rlim_t kFileSizeLimit = 128 * 1024;

void limitFileSize() {
  const struct rlimit limit = {kFileSizeLimit, kFileSizeLimit};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // A write beyond the limit fails with EFBIG instead of ending the process.
  ::signal(SIGXFSZ, SIG_IGN);
}

// SIGTERM, SIGHUP and SIGINT (a service manager, the desktop session ending, Ctrl+C) end the reader as its
// Exit command does: every window's settings and notes and the program settings are written before anything
// is torn down, whatever one save reports, and what the saves report goes to standard error, since nobody
// may be there to answer a box. Four windows: one settings file in a legacy encoding (its old bytes are kept
// in a copy), one too large to be written again (its save fails and the file stays as it was).
TEST_F(RunningReader, AskedToEndFromOutsideItSavesEveryWindowAndTheProgramSettings) {
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(number);
    std::vector<std::string> names;
    QStringList arguments;
    for (const char* kind : {"plain", "legacy", "failing", "other"}) {
      names.push_back(kind + std::to_string(number));
      test::writeBook(book(names.back() + ".vdb"), test::TFixtureBook{.identifier = names.back()});
      arguments << QString::fromStdString(book(names.back() + ".vdb").string());
    }
    const auto settingsOf = [&](const std::string& name) { return book(name + ".vdb.ini"); };
    const std::vector<std::uint8_t> gbk = {0xCE, 0xD2, '\n'};
    test::writeBytes(settingsOf(names[1]), gbk);
    std::u16string large = u"[kept]\r\n";
    while (large.size() * 2 < 2 * kFileSizeLimit) large += u"note=" + std::u16string(60, u'書') + u"\r\n";
    writeFileAtomic(settingsOf(names[2]), encodeTextFile(large));
    const std::vector<std::uint8_t> failing = test::readBytes(settingsOf(names[2]));

    start(arguments, limitFileSize);
    // A book window's first open creates its settings file holding a blank line: the last book is open.
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(settingsOf(names[3])); }));
    QTest::qWait(500);
    ASSERT_EQ(::kill(pid_t(reader_.processId()), number), 0);
    ASSERT_TRUE(reader_.waitForFinished(30000));
    const std::string errors = reader_.readAllStandardError().toStdString();
    EXPECT_EQ(reader_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(reader_.exitCode(), 0) << errors;

    for (const std::string& name : {names[0], names[1], names[3]})
      EXPECT_TRUE(TMemIniFile(settingsOf(name)).ValueExists(u"setting", u"treewidth")) << name;
    EXPECT_EQ(test::readBytes(book(names[1] + ".vdb.ini.orig")), gbk);
    EXPECT_EQ(test::readBytes(settingsOf(names[2])), failing);
    const TMemIniFile program(book("sorvane3.ini"));
    EXPECT_TRUE(program.SectionExists(u"frmMain"));
    for (const std::string& name : names)
      EXPECT_TRUE(program.ValueExists(std::u16string(name.begin(), name.end()), u"dbfile")) << name;
    EXPECT_NE(errors.find(settingsOf(names[2]).string() + ": File too large"), std::string::npos) << errors;
    EXPECT_NE(errors.find(names[1] + ".vdb.ini.orig"), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace sorvane
