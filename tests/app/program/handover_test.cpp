#include "app/program/handover.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QTest>
#include <optional>

#include "app/common/booklink.h"
#include "app/program/singleinstance.h"
#include "tests/app/appfixture.h"

namespace sorvane {
namespace {

using test::waitUntil;

TEST(HandOverBuffer, CollectsUpToTheEndMarkAndNeverCutsAPathShort) {
  const std::string longest(kMaxHandOverBytes, 'a');
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    THandOverBuffer::TState state;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"whole", {std::string("/b/a.vdb?x", 10) + '\0'}, THandOverBuffer::TState::Complete, "/b/a.vdb?x"},
      {"in pieces", {"/b/", "a.v", std::string("db\0", 3)}, THandOverBuffer::TState::Complete, "/b/a.vdb"},
      {"end mark alone", {std::string(1, '\0')}, THandOverBuffer::TState::Complete, ""},
      {"bytes after the end mark ignored",
       {std::string("a\0b", 3), "c"},
       THandOverBuffer::TState::Complete,
       "a"},
      {"no end mark yet", {"/b/a.vdb"}, THandOverBuffer::TState::Collecting, "/b/a.vdb"},
      {"1,024 bytes", {longest, std::string(1, '\0')}, THandOverBuffer::TState::Complete, longest},
      {"1,025 bytes", {longest, "a", std::string(1, '\0')}, THandOverBuffer::TState::TooLong, ""},
      {"1,025 bytes at once", {longest + "a" + '\0'}, THandOverBuffer::TState::TooLong, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THandOverBuffer buffer;
    for (const std::string& piece : c.pieces) buffer.append(piece);
    EXPECT_EQ(buffer.state(), c.state);
    EXPECT_EQ(buffer.text(), c.text);
  }
}

TEST(HandOver, SplitsAtTheFirstQuestionMarkAndMakesTheFileAbsolute) {
  EXPECT_EQ(SplitBookLink(u"/b/a.vdb?id?2").file, u"/b/a.vdb");
  EXPECT_EQ(SplitBookLink(u"/b/a.vdb?id?2").link, u"id?2");
  EXPECT_EQ(SplitBookLink(u"/b/a.vdb").link, u"");
  EXPECT_EQ(SplitBookLink(u"?x").file, u"");

  const std::filesystem::path folder = "/home/r";
  EXPECT_EQ(HandOverArgument("a.vdb?id?2", folder), "/home/r/a.vdb?id?2");
  EXPECT_EQ(HandOverArgument("/b/a.vdb?id", folder), "/b/a.vdb?id");
  EXPECT_EQ(HandOverArgument("sub/a.vdb", folder), "/home/r/sub/a.vdb");
  EXPECT_EQ(HandOverArgument("", folder), "");
}

// A listening server whose reports are recorded.
struct TListeningServer {
  explicit TListeningServer(const std::filesystem::path& folder)
      : path(QString::fromStdString((folder / "sorvane3.socket").string())) {
    QObject::connect(&server, &TInstanceServer::contacted, [this] { ++contacts; });
    QObject::connect(&server, &TInstanceServer::handedOver,
                     [this](const QByteArray& bytes) { received.push_back(bytes.toStdString()); });
    QObject::connect(&server, &TInstanceServer::handOverTooLong, [this] { ++tooLong; });
    EXPECT_TRUE(server.listen(path));
  }

  TInstanceServer server;
  QString path;
  int contacts = 0;
  int tooLong = 0;
  std::vector<std::string> received;
};

TEST(InstanceServer, TakesEachSendersArgumentOrDropsItWhole) {
  struct Case {
    const char* name;
    std::optional<std::string> argument;
    std::vector<std::string> received;
    int tooLong;
  };
  const std::string longest(kMaxHandOverBytes, 'p');
  const std::vector<Case> cases = {
      {"a book", "/books/a.vdb", {"/books/a.vdb"}, 0},
      {"a book with a link", "/books/a.vdb?t3", {"/books/a.vdb?t3"}, 0},
      {"no argument", std::nullopt, {}, 0},
      {"an empty argument", "", {""}, 0},
      {"1,024 bytes", longest, {longest}, 0},
      {"1,025 bytes", longest + "p", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    TListeningServer listening(folder.path());
    ASSERT_TRUE(SendHandOver(listening.path, c.argument));
    ASSERT_TRUE(waitUntil([&] { return listening.contacts == 1; }));
    if (!c.received.empty() || c.tooLong > 0)
      ASSERT_TRUE(waitUntil([&] { return !listening.received.empty() || listening.tooLong > 0; }));
    else
      QTest::qWait(50);
    EXPECT_EQ(listening.received, c.received);
    EXPECT_EQ(listening.tooLong, c.tooLong);
  }
}

TEST(InstanceServer, KeepsConcurrentSendersApartAndForgetsOneThatDied) {
  test::TempFolder folder;
  TListeningServer listening(folder.path());
  QLocalSocket first, second, dying;
  for (QLocalSocket* socket : {&first, &second, &dying}) {
    socket->connectToServer(listening.path);
    ASSERT_TRUE(socket->waitForConnected(5000));
  }
  const auto send = [](QLocalSocket& socket, const QByteArray& bytes) {
    socket.write(bytes);
    socket.flush();
    QTest::qWait(20);
  };
  send(first, "/one/a");
  send(dying, "/dead/c.vdb");
  send(second, "/two/b");
  dying.abort();
  send(first, QByteArray(".vdb\0", 5));
  send(second, QByteArray(".vdb?x\0", 7));
  ASSERT_TRUE(waitUntil([&] { return listening.received.size() == 2; }));
  EXPECT_EQ(listening.received, (std::vector<std::string>{"/one/a.vdb", "/two/b.vdb?x"}));
  EXPECT_EQ(listening.contacts, 3);

  ASSERT_TRUE(SendHandOver(listening.path, std::string("/three/c.vdb")));
  ASSERT_TRUE(waitUntil([&] { return listening.received.size() == 3; }));
  EXPECT_EQ(listening.received.back(), "/three/c.vdb");
}

// What the reader does with a hand-over may wait on the person (a message box that the book cannot be
// opened runs its own event loop) while the sender goes away: the connection's work is over before anyone
// hears of the hand-over, so its socket is never used after it was freed.
TEST(InstanceServer, AHandOverIsReportedOnlyOnceItsConnectionIsDone) {
  for (const bool tooLong : {false, true}) {
    SCOPED_TRACE(tooLong ? "too long" : "a missing book");
    test::TempFolder folder;
    TListeningServer listening(folder.path());
    int boxes = 0;
    const auto box = [&] {
      ++boxes;
      QTest::qWait(200);  // a modal box: events, and the sockets' deferred deletions, run meanwhile
    };
    QObject::connect(&listening.server, &TInstanceServer::handedOver, box);
    QObject::connect(&listening.server, &TInstanceServer::handOverTooLong, box);
    const std::string argument = tooLong ? std::string(kMaxHandOverBytes + 1, 'p') : "/books/missing.vdb";
    ASSERT_TRUE(SendHandOver(listening.path, argument));
    ASSERT_TRUE(waitUntil([&] { return boxes == 1; }));
    QTest::qWait(300);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(listening.received.size() + std::size_t(listening.tooLong), 1u);
  }
}

TEST(InstanceLock, OnlyOneHolderAtATimeAndNoServerMeansNoHandOver) {
  test::TempFolder folder;
  {
    const TInstanceLock first(folder / "sorvane3.lock");
    const TInstanceLock second(folder / "sorvane3.lock");
    EXPECT_TRUE(first.acquired());
    EXPECT_FALSE(second.acquired());
    EXPECT_FALSE(first.heldElsewhere());
    EXPECT_TRUE(second.heldElsewhere());
  }
  const TInstanceLock again(folder / "sorvane3.lock");
  EXPECT_TRUE(again.acquired());
  EXPECT_FALSE(
      SendHandOver(QString::fromStdString((folder / "nobody.socket").string()), std::string("/a.vdb"), 1));
}

// The lock file and the socket are never made or opened through a link in the run-time folder: a link in the
// place of either (to a file of the person's, or to nothing) is replaced by the reader's own, and what it
// names keeps its bytes, mode and time, or stays unmade.
TEST(InstanceLock, ALinkInPlaceOfTheLockOrTheSocketIsReplacedNeverFollowed) {
  const struct {
    const char* what;
    bool targetExists;
  } cases[] = {{"a file of the person's", true}, {"nothing", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder runtime, outside;
    for (const char* name : {"sorvane3.lock", "sorvane3.socket"}) {
      SCOPED_TRACE(name);
      const std::filesystem::path target = outside / name, link = runtime / name;
      if (c.targetExists) test::writeBytes(target, {'m', 'i', 'n', 'e'});
      std::filesystem::create_symlink(target, link);
    }
    const std::optional<test::FileState> lockTarget = test::fileState(outside / "sorvane3.lock");
    const std::optional<test::FileState> socketTarget = test::fileState(outside / "sorvane3.socket");

    const TInstanceLock lock(runtime / "sorvane3.lock");
    EXPECT_TRUE(lock.acquired());
    TInstanceServer server;
    EXPECT_TRUE(server.listen(QString::fromStdString((runtime / "sorvane3.socket").string())));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(runtime / "sorvane3.lock")));
    EXPECT_TRUE(std::filesystem::is_socket(std::filesystem::symlink_status(runtime / "sorvane3.socket")));
    EXPECT_EQ(test::fileState(outside / "sorvane3.lock"), lockTarget);
    EXPECT_EQ(test::fileState(outside / "sorvane3.socket"), socketTarget);
  }
}

// Without a private run-time folder there is no lock and no socket at all, rather than names in a shared
// folder where another user could listen first and learn the books this user opens; the reader then runs
// on its own (no lock is taken, and none is held elsewhere that a start would hand over to).
TEST(InstanceLock, NoPrivateRuntimeFolderMeansNoLockAndNoSocket) {
  test::TempFolder temporary, runtime;
  ::chmod(runtime.path().c_str(), 0777);
  const std::filesystem::path fallback = temporary / ("sorvane3-" + std::to_string(::geteuid()));
  std::filesystem::create_directory(fallback);
  ::chmod(fallback.c_str(), 0777);
  const QByteArray savedTmp = qgetenv("TMPDIR"), savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("TMPDIR", QByteArray::fromStdString(temporary.path().string()));
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path().string()));
  const QString lockPath = InstanceLockPath(), serverPath = InstanceServerPath();
  ::chmod(fallback.c_str(), 0700);
  const QString fallbackLock = InstanceLockPath();
  savedTmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTmp);
  savedRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", savedRuntime);

  EXPECT_TRUE(lockPath.isEmpty()) << lockPath.toStdString();
  EXPECT_TRUE(serverPath.isEmpty()) << serverPath.toStdString();
  EXPECT_EQ(fallbackLock.toStdString(), (fallback / "sorvane3.lock").string());
  const TInstanceLock none{std::filesystem::path()};
  EXPECT_FALSE(none.acquired());
  EXPECT_FALSE(none.heldElsewhere());
}

}  // namespace
}  // namespace sorvane
