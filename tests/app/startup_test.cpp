// The real program started as a second start: it finds the lock taken, hands its argument over and ends, and
// the first start (this test, built from the same parts as the program) opens the book.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "app/bookwindow.h"
#include "app/singleinstance.h"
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

}  // namespace
}  // namespace sorvane
