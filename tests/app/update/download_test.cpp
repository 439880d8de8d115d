/*
 * Drives the download dialog end to end against the loopback server and the books folder. Old
 * books are written into books_ as the targets, and new book bytes are made in scratch_, which
 * also serves as a folder source. The dialog gets its transfer files in downloads_. Each test
 * pairs targets with sources by index, presses buttons and reads labels by object name. It then
 * checks the recorded questions and messages, which targets hold new bytes, and that downloads_ is
 * left empty.
 */
#include "app/update/download.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "app/update/updater.h"
#include "tests/app/appfixture.h"
#include "tests/app/update/cannedhttp.h"

namespace sorvane {
namespace {

using test::readBytes;
using test::TCannedAnswer;
using test::TFixtureBook;
using test::writeBook;

class Download : public ::testing::Test {
 protected:
  // The bytes of a book with the title.
  QByteArray bookBytes(const std::u16string& title) {
    // Every call overwrites the same scratch file, so the bytes must be read before the next call.
    const std::filesystem::path file = scratch_ / "made.vdb";
    writeBook(file, TFixtureBook{.title = title});
    const std::vector<std::uint8_t> bytes = readBytes(file);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  }
  // An old book in the books folder; returns its path.
  std::filesystem::path oldBook(const std::string& name) {
    writeBook(books_ / name, TFixtureBook{.title = u"Old"});
    return books_ / name;
  }
  static QByteArray contents(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = readBytes(file);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  }
  std::string url(const char* path) const { return server.url(QString::fromLatin1(path)).toStdString(); }

  // targets[i] is replaced from sources[i]; a source is a URL or a path to a file.
  std::unique_ptr<Tfrmdownload> dialog(std::vector<std::filesystem::path> targets,
                                       std::vector<std::string> sources) {
    return std::make_unique<Tfrmdownload>(dialogs, std::move(targets), std::move(sources), downloads_.path());
  }
  static QString text(Tfrmdownload& d, const char* label) {
    // Dereferenced unchecked: a label of that object name must exist.
    return d.findChild<QLabel*>(QString::fromLatin1(label))->text();
  }
  static void click(Tfrmdownload& d, const char* button) {
    d.findChild<QPushButton*>(QString::fromLatin1(button))->click();
  }
  // Waits until the server sent the first bytes of the stalling file.
  bool stalledOn(Tfrmdownload& d, const QString& request) {
    return test::waitUntil([&] {
      // The stalling answers send exactly 64 bytes and hold the connection, so a byte label
      // starting "64/" means the transfer has reached its stall.
      return server.requests.contains(request) && text(d, "lbldlbyte").startsWith(QStringLiteral("64/"));
    });
  }

  test::TRecordingDialogs dialogs;
  test::TCannedHttpServer server;
  test::TempFolder books_;
  test::TempFolder downloads_;
  test::TempFolder scratch_;
};

TEST_F(Download, SkippingTheSecondOfThreeReplacesTheFirstAndThird) {
  const auto a = oldBook("a.vdb"), b = oldBook("b.vdb"), c = oldBook("c.vdb");
  const QByteArray oldBytes = contents(b);
  const QByteArray newA = bookBytes(u"New A"), newB = bookBytes(u"New B"), newC = bookBytes(u"New C");
  server.answer("/a.vdb", {.body = newA});
  // The full length is announced but only 64 bytes are sent and the connection stays open, so this
  // item stays under way until skipped.
  server.answer("/b.vdb", {.body = newB.left(64), .contentLength = newB.size(), .hold = true});
  // The third comes from a folder.
  writeBook(scratch_ / "c.vdb", TFixtureBook{.title = u"New C"});

  // The third source is a plain path, so it is copied rather than downloaded.
  const auto d = dialog({a, b, c}, {url("/a.vdb"), url("/b.vdb"), (scratch_ / "c.vdb").string()});
  d->show();
  EXPECT_EQ(text(*d, "lbldownloading"), QStringLiteral("found 3 newer files."));
  click(*d, "btnstart");
  ASSERT_TRUE(stalledOn(*d, "GET /b.vdb"));
  EXPECT_EQ(text(*d, "lbldownloading"), QStringLiteral("downloading 2 of 3"));
  EXPECT_EQ(text(*d, "lblsource"), QStringLiteral("Source URL: ") + server.url("/b.vdb"));
  // Busy: the dialog stays.
  d->close();
  EXPECT_TRUE(d->isVisible());
  // Skipping gives up b only; c is still copied, then the dialog asks once whether to replace.
  click(*d, "btnskip");
  ASSERT_TRUE(test::waitUntil([&] { return !d->isVisible(); }));

  // a and c were done; the skipped b does not count.
  EXPECT_EQ(d->DoneCount(), 2);
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].caption, QStringLiteral("Confirm"));
  EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("replace with downloaded files?"));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(contents(a), newA);
  // The skipped book keeps its old bytes.
  EXPECT_EQ(contents(b), oldBytes);
  EXPECT_EQ(contents(c), newC);
  // The transfer files are gone from the downloads folder once the dialog is done.
  EXPECT_TRUE(downloads_.entries().empty());
}

TEST_F(Download, CancellingStopsBeforeTheNextFileAndOffersNoReplacement) {
  const auto a = oldBook("a.vdb"), b = oldBook("b.vdb"), c = oldBook("c.vdb");
  const std::vector<QByteArray> oldBytes = {contents(a), contents(b), contents(c)};
  const QByteArray newB = bookBytes(u"New B");
  server.answer("/a.vdb", {.body = bookBytes(u"New A")});
  server.answer("/b.vdb", {.body = newB.left(64), .contentLength = newB.size(), .hold = true});
  server.answer("/c.vdb", {.body = bookBytes(u"New C")});

  auto d = dialog({a, b, c}, {url("/a.vdb"), url("/b.vdb"), url("/c.vdb")});
  d->show();
  click(*d, "btnstart");
  ASSERT_TRUE(stalledOn(*d, "GET /b.vdb"));
  // Answering Cancel to the question goes on downloading.
  dialogs.confirmAnswer = false;
  click(*d, "btncancel");
  EXPECT_TRUE(d->Busy());
  dialogs.confirmAnswer = true;
  click(*d, "btncancel");
  ASSERT_TRUE(test::waitUntil([&] { return !d->isVisible(); }));

  // A cancel gives up every later item, so c is never asked for.
  EXPECT_FALSE(server.requests.contains(QStringLiteral("GET /c.vdb")));
  // Both questions are cancel questions, so no replacement was offered.
  ASSERT_EQ(dialogs.questions.size(), 2u);
  for (const auto& question : dialogs.questions) {
    EXPECT_EQ(question.caption, QStringLiteral("Confirm"));
    EXPECT_EQ(question.text, QStringLiteral("Cancel downloading?"));
  }
  EXPECT_EQ((std::vector<QByteArray>{contents(a), contents(b), contents(c)}), oldBytes);
  // The folder is checked after the dialog is destroyed.
  d.reset();
  EXPECT_TRUE(downloads_.entries().empty());
}

// A download that did not arrive whole, or is no book, is dropped with a word to the person; the complete
// one among them still replaces its book.
TEST_F(Download, ABrokenDownloadNeverReplacesItsBook) {
  const QByteArray newBook = bookBytes(u"New");
  // The four ways a download breaks: a 404, a body shorter than announced, a length above
  // kMaxDownloadBytes, and a page that is no book.
  const struct {
    const char* path;
    TCannedAnswer answer;
  } broken[] = {
      {"/missing.vdb", {.status = 404, .body = "no such page"}},
      {"/short.vdb", {.body = newBook.left(100), .contentLength = newBook.size()}},
      {"/huge.vdb", {.body = newBook.left(10), .contentLength = kMaxDownloadBytes + 1, .hold = true}},
      {"/page.vdb", {.body = "<html>Please sign in to the network</html>"}},
  };
  std::vector<std::filesystem::path> targets;
  std::vector<std::string> sources;
  for (const auto& b : broken) {
    server.answer(b.path, b.answer);
    // Skipping the leading '/' names the target after the path, e.g. "missing.vdb".
    targets.push_back(oldBook(std::string(b.path + 1)));
    sources.push_back(url(b.path));
  }
  // A folder source that does not exist: a fifth failure, this time of a copy.
  targets.push_back(oldBook("gone.vdb"));
  sources.push_back((scratch_ / "gone.vdb").string());
  server.answer("/good.vdb", {.body = newBook});
  const auto good = oldBook("good.vdb");
  targets.push_back(good);
  sources.push_back(url("/good.vdb"));
  std::vector<QByteArray> oldBytes;
  for (const auto& target : targets) oldBytes.push_back(contents(target));

  const auto d = dialog(targets, sources);
  d->show();
  click(*d, "btnstart");
  ASSERT_TRUE(test::waitUntil([&] { return !d->isVisible(); }));

  EXPECT_EQ(d->DoneCount(), 1);
  // All failures come in one warning, each starting with its source and ": ".
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, TMessageKind::Warning);
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    EXPECT_EQ(dialogs.messages[0].text.contains(QString::fromStdString(source) + ": "),
              source != url("/good.vdb"));
  }
  EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("larger than")));
  // The one complete download still leads to the replacement question.
  EXPECT_EQ(dialogs.questions.size(), 1u);
  // Every target but the last, the good one, keeps its old bytes.
  for (std::size_t i = 0; i + 1 < targets.size(); ++i) {
    SCOPED_TRACE(targets[i].string());
    EXPECT_EQ(contents(targets[i]), oldBytes[i]);
  }
  EXPECT_EQ(contents(good), newBook);
  EXPECT_TRUE(downloads_.entries().empty());
}

}  // namespace
}  // namespace sorvane
