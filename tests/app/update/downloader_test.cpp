// The transfers of the download dialog on their own: copies from a folder, downloads from a server on the
// loopback interface, failures, skips and cancels, as its signals tell them.
#include "app/update/downloader.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "app/update/updater.h"
#include "tests/app/appfixture.h"
#include "tests/app/update/cannedhttp.h"

namespace sorvane {
namespace {

struct TItemEnd {
  bool complete;
  QString failure;
};

// Everything a run said, item by item.
struct TRunRecord {
  std::vector<int> started;
  std::map<int, QString> sources;
  std::map<int, std::pair<qint64, qint64>> lastProgress;
  std::map<int, TItemEnd> ended;
  std::optional<bool> cancelled;  // set when the run finished
};

// `size` bytes that differ from block to block, so a block written twice or left out shows.
QByteArray pattern(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 4093) & 0xFF);
  return bytes;
}

class Downloader : public ::testing::Test {
 protected:
  // A downloader whose signals fill `record`; `onProgress` runs at each progress of the item under way.
  std::unique_ptr<TDownloader> downloader(std::vector<TDownloadItem> items) {
    auto d = std::make_unique<TDownloader>(std::move(items));
    TDownloader* raw = d.get();
    QObject::connect(raw, &TDownloader::itemStarted, [this](int i) { record.started.push_back(i); });
    QObject::connect(raw, &TDownloader::sourceShown,
                     [this](const QString& text) { record.sources[record.started.back()] = text; });
    QObject::connect(raw, &TDownloader::progress, [this](qint64 position, qint64 maximum) {
      record.lastProgress[record.started.back()] = {position, maximum};
      if (onProgress) onProgress(record.started.back(), position);
    });
    QObject::connect(raw, &TDownloader::itemFinished, [this](int i, bool complete, const QString& failure) {
      EXPECT_FALSE(record.ended.contains(i)) << "item " << i << " ended twice";
      record.ended[i] = {complete, failure};
    });
    QObject::connect(raw, &TDownloader::finished, [this](bool cancelled) { record.cancelled = cancelled; });
    return d;
  }
  void runToEnd(TDownloader& d) {
    d.DownloadAll();
    ASSERT_TRUE(test::waitUntil([&] { return record.cancelled.has_value(); }));
  }
  // A file of the bytes in the sources folder.
  std::string sourceFile(const std::string& name, const QByteArray& bytes) {
    test::writeBytes(sources_ / name, {bytes.begin(), bytes.end()});
    return (sources_ / name).string();
  }
  std::string url(const char* path) const { return server.url(QString::fromLatin1(path)).toStdString(); }
  static QByteArray contents(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = test::readBytes(file);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  }

  test::TCannedHttpServer server;
  test::TempFolder sources_;
  test::TempFolder downloads_;
  TRunRecord record;
  std::function<void(int index, qint64 position)> onProgress;
};

// A copy runs block by block (1 MiB each), a download as its bytes come; each lands whole in its own file.
TEST_F(Downloader, CopiesFromAFolderAndDownloadsFromAWebFolderEachIntoItsOwnFile) {
  const QByteArray copied = pattern((5 << 19) + 17), downloaded = pattern(70000);
  const std::string local = sourceFile("a.vdb", copied);
  server.answer("/b.vdb", {.body = downloaded});
  const auto d = downloader({{local, downloads_ / "a.vdb"}, {url("/b.vdb"), downloads_ / "b.vdb"}});
  runToEnd(*d);

  EXPECT_EQ(record.started, (std::vector<int>{0, 1}));
  EXPECT_EQ(record.cancelled, false);
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(record.ended.contains(i));
    EXPECT_TRUE(record.ended[i].complete);
    EXPECT_EQ(record.ended[i].failure, QString());
  }
  EXPECT_EQ(contents(downloads_ / "a.vdb"), copied);
  EXPECT_EQ(contents(downloads_ / "b.vdb"), downloaded);
  EXPECT_EQ(record.sources[0], QString::fromStdString(local));
  EXPECT_EQ(record.sources[1], server.url("/b.vdb"));
  EXPECT_EQ(record.lastProgress[0], std::make_pair(qint64(copied.size()), qint64(copied.size())));
  EXPECT_EQ(record.lastProgress[1], std::make_pair(qint64(downloaded.size()), qint64(downloaded.size())));
}

// The downloads folder is the reader's own: a link standing at a download's name is replaced by the file
// downloaded, and what it names (a file of the person's, or nothing) is never written.
TEST_F(Downloader, ALinkAtADownloadsNameIsReplacedNeverWrittenThrough) {
  const QByteArray copied = pattern(5000);
  const std::string local = sourceFile("a.vdb", copied);
  const test::TempFolder outside;
  test::writeBytes(outside / "mine.vdb", {'m', 'i', 'n', 'e'});
  std::filesystem::create_symlink(outside / "mine.vdb", downloads_ / "a.vdb");
  std::filesystem::create_symlink(outside / "none.vdb", downloads_ / "b.vdb");
  const std::optional<test::FileState> mine = test::fileState(outside / "mine.vdb");
  const auto d = downloader({{local, downloads_ / "a.vdb"}, {local, downloads_ / "b.vdb"}});
  runToEnd(*d);
  for (const char* name : {"a.vdb", "b.vdb"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(downloads_ / name)));
    EXPECT_EQ(contents(downloads_ / name), copied);
  }
  EXPECT_EQ(test::fileState(outside / "mine.vdb"), mine);
  EXPECT_EQ(outside.entries(), std::vector<std::string>{"mine.vdb"});
}

// An item that cannot be had ends as a failure that says why, leaves no file behind, and the next item still
// comes.
TEST_F(Downloader, AFailedItemSaysWhyLeavesNoFileAndTheNextStillComes) {
  const QByteArray book = pattern(5000);
  const std::string refused = test::refusedUrl(QStringLiteral("/r.vdb")).toStdString();
  // A sparse file: larger than a book may be, without taking the room.
  const std::string huge = sourceFile("huge.vdb", "x");
  std::filesystem::resize_file(huge, std::uintmax_t(kMaxDownloadBytes) + 1);
  server.answer("/missing.vdb", {.status = 404, .body = "no such page"});
  server.answer("/empty.vdb", {.status = 204});
  server.answer("/short.vdb", {.body = book.left(100), .contentLength = book.size()});
  server.answer("/huge.vdb", {.body = book.left(10), .contentLength = kMaxDownloadBytes + 1, .hold = true});
  server.answer("/good.vdb", {.body = book});

  const struct {
    const char* name;
    TDownloadItem item;
    QString failure;  // a part of the failure
  } cases[] = {
      {"no such source", {(sources_ / "absent.vdb").string(), downloads_ / "1"}, "no such file"},
      {"a folder", {sources_.path().string(), downloads_ / "2"}, "no such file"},
      {"no file to write", {url("/good.vdb"), {}}, "no file name"},
      {"no folder to write in",
       {url("/good.vdb"), downloads_ / "none" / "x.vdb"},
       "Cannot create file " + QString::fromStdString((downloads_ / "none" / "x.vdb").string())},
      {"not found", {url("/missing.vdb"), downloads_ / "3"}, QString::fromStdString(url("/missing.vdb"))},
      {"no content", {url("/empty.vdb"), downloads_ / "8"}, "HTTP status 204"},
      {"cut short", {url("/short.vdb"), downloads_ / "4"}, ""},
      {"announced too large", {url("/huge.vdb"), downloads_ / "5"}, "larger than 2147483647 bytes"},
      {"too large a file", {huge, downloads_ / "6"}, "larger than 2147483647 bytes"},
      {"refused", {refused, downloads_ / "7"}, ""},
  };
  std::vector<TDownloadItem> items;
  for (const auto& c : cases) items.push_back(c.item);
  items.push_back({url("/good.vdb"), downloads_ / "good.vdb"});
  const auto d = downloader(items);
  runToEnd(*d);

  EXPECT_EQ(record.cancelled, false);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(record.ended.contains(int(i)));
    const TItemEnd& end = record.ended[int(i)];
    EXPECT_FALSE(end.complete);
    EXPECT_FALSE(end.failure.isEmpty());
    EXPECT_TRUE(end.failure.contains(c.failure)) << end.failure.toStdString();
  }
  EXPECT_EQ(downloads_.entries(), std::vector<std::string>{"good.vdb"});
  EXPECT_EQ(contents(downloads_ / "good.vdb"), book);
}

// A skip gives up the item under way and goes on with the next; a cancel gives up every later one too. Both
// come from another thread in the reader, so they arrive as queued calls between two pieces of a transfer.
TEST_F(Downloader, ASkipGivesUpTheItemUnderWayACancelEveryLaterOne) {
  const QByteArray book = pattern(3 << 20), next = pattern(300);
  server.answer("/stalls.vdb", {.body = book.left(64), .contentLength = book.size(), .hold = true});
  const std::string local = sourceFile("big.vdb", book), nextSource = sourceFile("next.vdb", next);
  const struct {
    const char* name;
    std::string source;
    bool cancel;
  } cases[] = {
      {"skip a download", url("/stalls.vdb"), false},
      {"cancel a download", url("/stalls.vdb"), true},
      {"skip a copy", local, false},
      {"cancel a copy", local, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record = {};
    const auto d = downloader({{c.source, downloads_ / "first.vdb"}, {nextSource, downloads_ / "next.vdb"}});
    onProgress = [&](int index, qint64 position) {
      if (index != 0 || position == 0) return;
      QMetaObject::invokeMethod(d.get(), c.cancel ? &TDownloader::Cancel : &TDownloader::Skip,
                                Qt::QueuedConnection);
    };
    runToEnd(*d);
    onProgress = nullptr;

    ASSERT_TRUE(record.ended.contains(0));
    EXPECT_FALSE(record.ended[0].complete);
    EXPECT_EQ(record.ended[0].failure, QString());
    EXPECT_FALSE(std::filesystem::exists(downloads_ / "first.vdb"));
    EXPECT_EQ(record.cancelled, c.cancel);
    if (c.cancel) {
      EXPECT_EQ(record.started, std::vector<int>{0});
      EXPECT_FALSE(std::filesystem::exists(downloads_ / "next.vdb"));
    } else {
      EXPECT_TRUE(record.ended[1].complete);
      EXPECT_EQ(contents(downloads_ / "next.vdb"), next);
      std::filesystem::remove(downloads_ / "next.vdb");
    }
  }
}

}  // namespace
}  // namespace sorvane
