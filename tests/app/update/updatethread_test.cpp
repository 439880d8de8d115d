// The update check's worker thread on its own: where it takes the update list from, what it says book by
// book and in its caption, how it fails, and that it stops when told, against a server on the loopback
// interface.
#include "app/update/updatethread.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <memory>

#include "app/update/updater.h"
#include "tests/app/appfixture.h"
#include "tests/app/update/cannedhttp.h"

namespace sorvane {
namespace {

// 2020-01-01 00:00:00 UTC.
constexpr std::time_t kBookDate = 1577836800;

struct TChecked {
  int index;
  bool newer;
  std::string source;
  bool operator==(const TChecked&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TChecked& c) {
  return out << c.index << (c.newer ? " newer " : " not newer ") << c.source;
}

// Everything a check said, in the order it arrived on the test's thread.
struct TCheckRecord {
  QStringList captions;
  std::vector<TChecked> checked;
  QStringList failures;
  bool finished = false;
};

class UpdateThread : public ::testing::Test {
 protected:
  // A book in the books folder dated kBookDate; returns its path.
  std::filesystem::path book(const std::string& name) {
    const std::filesystem::path file = books_ / name;
    test::writeBytes(file, {'v', 'd', 'b'});
    const struct timespec times[2] = {{kBookDate, 0}, {kBookDate, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    return file;
  }

  // Starts a check whose signals are recorded in `record`.
  std::unique_ptr<tupdatethread> start(TUpdateRequest request) {
    auto thread = std::make_unique<tupdatethread>(std::move(request));
    QObject::connect(thread.get(), &tupdatethread::captionChanged, &receiver_,
                     [this](const QString& caption) { record.captions << caption; });
    QObject::connect(thread.get(), &tupdatethread::bookChecked, &receiver_,
                     [this](int index, bool newer, const QByteArray& source) {
                       record.checked.push_back({index, newer, source.toStdString()});
                     });
    QObject::connect(thread.get(), &tupdatethread::checkFailed, &receiver_,
                     [this](const QString& message) { record.failures << message; });
    // Queued behind every signal the thread sent before it ended.
    QObject::connect(thread.get(), &tupdatethread::finished, &receiver_, [this] { record.finished = true; });
    thread->start();
    return thread;
  }
  // Runs a check to its end.
  void run(TUpdateRequest request) {
    const auto thread = start(std::move(request));
    EXPECT_TRUE(test::waitUntil([&] { return record.finished; }));
  }

  test::TCannedHttpServer server;
  test::TempFolder books_;
  TCheckRecord record;

 private:
  QObject receiver_;
};

// Each listed book asks its web folder; a book the list does not name keeps its own path, and a book whose
// file is gone counts any dated source as newer. A list in a file is taken without asking the address.
TEST_F(UpdateThread, ChecksEveryBookAgainstTheListFromTheFileOrElseTheAddress) {
  const std::vector<std::filesystem::path> books = {book("a.vdb"), book("b.vdb"), book("c.vdb"),
                                                    books_ / "gone.vdb"};
  const QString web = server.url("/new/");
  const QByteArray list = ("a.vdb=" + web + "\r\nb.vdb=" + web + "\r\ngone.vdb=" + web + "\r\n").toUtf8();
  server.answer("/new/a.vdb", {.headers = {{"Last-Modified", "Wed, 01 Jan 2020 00:00:01 GMT"}}});
  server.answer("/new/b.vdb", {.headers = {{"Last-Modified", "Wed, 01 Jan 2020 00:00:00 GMT"}}});
  server.answer("/new/gone.vdb", {.headers = {{"Last-Modified", "Tue, 01 Jan 1980 00:00:00 GMT"}}});
  const std::vector<TChecked> expected = {
      {0, true, (web + "a.vdb").toStdString()},
      {1, false, (web + "b.vdb").toStdString()},
      {2, false, books[2].string()},
      {3, true, (web + "gone.vdb").toStdString()},
  };
  const QStringList heads = {"HEAD /new/a.vdb", "HEAD /new/b.vdb", "HEAD /new/gone.vdb"};
  const std::filesystem::path listFile = books_ / "updates.txt";

  const struct {
    const char* name;
    bool inFile;
    QStringList requests;
  } cases[] = {
      {"from the address", false, QStringList{"GET /updates.txt"} + heads},
      {"from the file", true, heads},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(listFile);
    if (c.inFile) {
      test::writeBytes(listFile, {list.begin(), list.end()});
      server.answer("/updates.txt", {.status = 404});
    } else {
      server.answer("/updates.txt", {.body = list});
    }
    server.requests.clear();
    record = {};
    run({listFile, server.url("/updates.txt"), books});

    EXPECT_EQ(server.requests, c.requests);
    EXPECT_EQ(record.checked, expected);
    EXPECT_TRUE(record.failures.isEmpty()) << record.failures.join('\n').toStdString();
    QStringList captions = {"receiving udpate information...."};
    for (const auto& b : books) captions << QStringLiteral("checking ") + QString::fromStdString(b.string());
    EXPECT_EQ(record.captions, captions);
  }
}

// Without a list no book is checked, and the failure says why.
TEST_F(UpdateThread, WithoutAListItFailsOnceAndChecksNoBook) {
  const std::vector<std::filesystem::path> books = {book("a.vdb")};
  const QString refused = test::refusedUrl(QStringLiteral("/updates.txt"));
  const std::filesystem::path folderAsList = books_ / "updates";
  std::filesystem::create_directory(folderAsList);
  const QString listUrl = server.url("/updates.txt");

  const struct {
    const char* name;
    std::filesystem::path listFile;
    QString url;
    test::TCannedAnswer answer;
    QString failureStart, failureHolds;
  } cases[] = {
      {"not found", {}, listUrl, {.status = 404}, "Cannot receive the update list " + listUrl + ": ", ""},
      {"too long",
       {},
       listUrl,
       {.body = QByteArray(kMaxUpdateListBytes + 1, 'x')},
       "Cannot receive the update list " + listUrl + ": ",
       "longer than 1048576 bytes"},
      {"refused", {}, refused, {}, "Cannot receive the update list " + refused + ": ", ""},
      {"a folder for a list file",
       folderAsList,
       listUrl,
       {},
       "",
       QString::fromStdString(folderAsList.string())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.answer("/updates.txt", c.answer);
    record = {};
    run({c.listFile, c.url, books});

    ASSERT_EQ(record.failures.size(), 1);
    EXPECT_TRUE(record.failures[0].startsWith(c.failureStart)) << record.failures[0].toStdString();
    EXPECT_TRUE(record.failures[0].contains(c.failureHolds)) << record.failures[0].toStdString();
    EXPECT_TRUE(record.checked.empty());
    EXPECT_EQ(record.captions, QStringList{"receiving udpate information...."});
  }
}

// A list that never finishes arriving: stopping the check, or dropping it, gives the request up at once,
// without a failure and without checking a book.
TEST_F(UpdateThread, StoppingOrDroppingTheCheckGivesUpTheRequestUnderWay) {
  const std::vector<std::filesystem::path> books = {book("a.vdb")};
  server.answer("/updates.txt", {.body = "a.vdb=", .contentLength = 1000, .hold = true});
  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropped" : "stopped");
    server.requests.clear();
    record = {};
    auto thread = start({{}, server.url("/updates.txt"), books});
    ASSERT_TRUE(
        test::waitUntil([&] { return server.requests.contains(QStringLiteral("GET /updates.txt")); }));
    if (drop) {
      thread.reset();
    } else {
      thread->Stop();
      EXPECT_TRUE(test::waitUntil([&] { return record.finished; }));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(record.failures.isEmpty()) << record.failures.join('\n').toStdString();
    EXPECT_TRUE(record.checked.empty());
  }
}

}  // namespace
}  // namespace sorvane
