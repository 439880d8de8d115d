/*
 * Tests the main window's update check from end to end. A canned HTTP server serves the update
 * list and the books' headers and bodies, book files are written with a fixed modification date,
 * and the "mupdate" action starts the check. The fixture makes the program folder current and
 * points XDG_CACHE_HOME and XDG_CONFIG_HOME at temporary folders, then undoes all three in its
 * destructor. runCheck stands in for the person: it starts any download dialog that comes up and
 * waits for the action to be enabled again. Each test then checks the server's request log, the
 * books' updateflag and updatesource, the recorded dialogs and the bytes of the book files.
 */
#include "app/update/updatecheck.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "app/update/download.h"
#include "app/update/updater.h"
#include "engine/settings.h"
#include "tests/app/appfixture.h"
#include "tests/app/update/cannedhttp.h"

namespace sorvane {
namespace {

using test::readBytes;
using test::TFixtureBook;
using test::writeBook;

// 2020-01-01 00:00:00 UTC.
constexpr std::time_t kBookDate = 1577836800;

// Sets both the access and the modification time to `when`, in whole seconds. A failed utimensat
// fails the test, but the ASSERT returns only from this helper.
void setModified(const std::filesystem::path& file, std::time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Copies the file's bytes into a QByteArray so they can be compared with server bodies byte for
// byte.
QByteArray contents(const std::filesystem::path& file) {
  const std::vector<std::uint8_t> bytes = readBytes(file);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The check reads "updates.txt" from the current folder and keeps its downloads in the cache folder: both
// are the test's own while it runs.
class UpdateCheck : public test::TAppFixture {
 protected:
  // The old current folder is saved before it is changed, so the destructor can put it back.
  UpdateCheck() : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(programFolder());
    ::setenv("XDG_CACHE_HOME", cache_.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
  }
  ~UpdateCheck() override {
    ::unsetenv("XDG_CACHE_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::current_path(before_);
  }

  static QAction& checkUpdates(TfrmMain& main) {
    return *main.findChild<QAction*>(QStringLiteral("mupdate"));
  }
  // Runs a check to its end; a download dialog that comes up is started.
  void runCheck(TfrmMain& main) {
    // Polls every 10 ms and is started before the trigger, so it is already running when a modal
    // dialog comes up.
    QTimer starter;
    QObject::connect(&starter, &QTimer::timeout, [] {
      // A dialog that is Busy() is already downloading and is left alone, so start is never
      // clicked twice.
      if (auto* dialog = qobject_cast<Tfrmdownload*>(QApplication::activeModalWidget());
          dialog && !dialog->Busy())
        dialog->findChild<QPushButton*>(QStringLiteral("btnstart"))->click();
    });
    starter.start(10);
    checkUpdates(main).trigger();
    // The action stays disabled while a check runs, so seeing it enabled again marks the end of
    // the check.
    EXPECT_FALSE(checkUpdates(main).isEnabled());
    EXPECT_TRUE(test::waitUntil([&] { return checkUpdates(main).isEnabled(); }));
  }
  void setUpdateUrl(const QString& url) {
    // Written into the "setting" section of the settings ini, where the check looks up the address
    // of the list.
    desktop().Settings().SettingsIni()->WriteString(u"setting", u"update_url", url.toStdU16String());
  }

  // A list placed here is read without asking the address, as the third test shows.
  std::filesystem::path configFolder() const { return config_ / "sorvane3"; }

  test::TCannedHttpServer server;

 private:
  std::filesystem::path before_;
  test::TempFolder cache_;
  test::TempFolder config_;
};

// a, b, c and d are all dated kBookDate. a is a second newer on the web, b has the same second on
// the web, c is an hour newer in a local folder, and d is not listed, so only a and c are flagged
// and replaced.
TEST_F(UpdateCheck, FlagsEachListedBookAndReplacesTheNewerOnes) {
  for (const char* name : {"a.vdb", "b.vdb", "c.vdb", "d.vdb"}) {
    writeBook(book(name), TFixtureBook{.title = u"Old"});
    setModified(book(name), kBookDate);
  }
  test::TempFolder share;
  writeBook(share / "c.vdb", TFixtureBook{.title = u"New C"});
  // One hour newer than the local copy, so the folder source counts c as newer without any
  // request.
  setModified(share / "c.vdb", kBookDate + 3600);
  const QByteArray newC = contents(share / "c.vdb");
  // This file's date plays no part: a's date reaches the check only through the Last-Modified
  // header below.
  writeBook(share / "a.vdb", TFixtureBook{.title = u"New A"});
  const QByteArray newA = contents(share / "a.vdb");
  const QByteArray oldB = contents(book("b.vdb"));

  const QString web = server.url("/new/");
  server.answer("/updates.txt", {.body = ("a.vdb=" + web + "\r\nb.vdb=" + web + "\r\nc.vdb=" +
                                          QString::fromStdString(share.path().string()) + "/\r\n")
                                             .toUtf8()});
  server.answer("/new/a.vdb",
                {.body = newA, .headers = {{"Last-Modified", "Wed, 01 Jan 2020 00:00:01 GMT"}}});
  // The body "x" is never fetched, because the same second is not newer. The unchanged oldB below
  // proves it.
  server.answer("/new/b.vdb", {.body = "x", .headers = {{"Last-Modified", "Wed, 01 Jan 2020 00:00:00 GMT"}}});
  TfrmMain& main = makeMain();
  main.show();
  const QString title = main.windowTitle();
  setUpdateUrl(server.url("/updates.txt"));
  runCheck(main);

  // The list comes first, then one HEAD for each web-listed book, and a GET only for the newer
  // one. c is read from its folder, so it never shows up here.
  EXPECT_EQ(server.requests,
            (QStringList{"GET /updates.txt", "HEAD /new/a.vdb", "HEAD /new/b.vdb", "GET /new/a.vdb"}));
  const struct {
    std::string name;
    bool flag;
    std::string source;
  } expected[] = {
      {"a.vdb", true, (web + "a.vdb").toStdString()},
      {"b.vdb", false, (web + "b.vdb").toStdString()},
      {"c.vdb", true, (share / "c.vdb").string()},
      {"d.vdb", false, book("d.vdb").string()},
  };
  ASSERT_EQ(main.Books().size(), 4u);
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const auto record = std::find_if(main.Books().begin(), main.Books().end(),
                                     [&](const TDbinfo& b) { return b.path == book(e.name); });
    ASSERT_NE(record, main.Books().end());
    EXPECT_EQ(record->updateflag, e.flag);
    EXPECT_EQ(record->updatesource, e.source);
  }
  // A single question comes before any book is replaced, and no message follows a check that found
  // updates.
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("replace with downloaded files?"));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(contents(book("a.vdb")), newA);
  EXPECT_EQ(contents(book("b.vdb")), oldB);
  EXPECT_EQ(contents(book("c.vdb")), newC);
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(main.windowTitle(), title);
}

// Without newer books the person is told so; without an update list, why there is none, and not that there
// are no updates.
TEST_F(UpdateCheck, SaysWhenThereIsNothingNewerOrNoList) {
  writeBook(book("a.vdb"));
  setModified(book("a.vdb"), kBookDate);
  TfrmMain& main = makeMain();
  const struct {
    const char* name;
    std::string localList;  // "updates.txt" in the current folder; none when empty
    test::TCannedAnswer remoteList;
    QString caption, text;
    QStringList requests;
  } cases[] = {
      {"the local list wins",
       "a.vdb=" + programFolder().string() + "/\n",
       {.body = "a.vdb=/x/\n"},
       "not found",
       "No updates found",
       {}},
      {"remote list, same date",
       "",
       {.body = "a.vdb=" + QByteArray::fromStdString(programFolder().string()) + "/"},
       "not found",
       "No updates found",
       {"GET /updates.txt"}},
      {"no list", "", {.status = 404}, "Error", "Cannot receive the update list ", {"GET /updates.txt"}},
      {"too long a list",
       "",
       {.body = QByteArray(kMaxUpdateListBytes + 1, 'x')},
       "Error",
       "longer than",
       {"GET /updates.txt"}},
  };
  setUpdateUrl(server.url("/updates.txt"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's list, because a local list is used instead of the address.
    std::filesystem::remove(book("updates.txt"));
    if (!c.localList.empty()) test::writeBytes(book("updates.txt"), {c.localList.begin(), c.localList.end()});
    server.answer("/updates.txt", c.remoteList);
    // Only requests and messages are cleared between cases, so the questions stay empty across all
    // four checks.
    server.requests.clear();
    dialogs.messages.clear();
    runCheck(main);
    EXPECT_EQ(server.requests, c.requests);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, c.caption);
    EXPECT_TRUE(dialogs.messages[0].text.contains(c.text)) << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(dialogs.questions.empty());
  }
}

// A book opened from the command line makes its folder the current one: an update list there is the book's,
// not the person's, and never names the sources of their books.
TEST_F(UpdateCheck, TheListComesFromTheProgramOrConfigurationFolderNeverTheCurrentOne) {
  writeBook(book("a.vdb"));
  setModified(book("a.vdb"), kBookDate);
  test::TempFolder current, newer;
  writeBook(newer / "a.vdb", TFixtureBook{.title = u"Planted"});
  setModified(newer / "a.vdb", kBookDate + 3600);
  // planted names a newer a.vdb. same names the program folder, so the book is compared with
  // itself and is never newer.
  const std::string planted = "a.vdb=" + newer.path().string() + "/\n";
  const std::string same = "a.vdb=" + programFolder().string() + "/\n";
  TfrmMain& main = makeMain();
  setUpdateUrl(server.url("/updates.txt"));
  server.answer("/updates.txt", {.body = QByteArray::fromStdString(same)});
  const struct {
    const char* name;
    std::filesystem::path listFolder;
    std::string list;
    QStringList requests;
  } cases[] = {
      {"current folder", current.path(), planted, {"GET /updates.txt"}},
      {"program folder", programFolder(), same, {}},
      {"configuration folder", configFolder(), same, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The "sorvane3" folder under the temporary configuration folder may not exist yet.
    std::filesystem::create_directories(c.listFolder);
    test::writeBytes(c.listFolder / "updates.txt", {c.list.begin(), c.list.end()});
    // A book opened from elsewhere would leave `current` as the current folder. In the "current
    // folder" case the planted list there is ignored, the address is asked, and its list says
    // nothing is newer.
    std::filesystem::current_path(current.path());
    server.requests.clear();
    dialogs.messages.clear();
    runCheck(main);
    // Removed before the assertions, so a failing ASSERT cannot leave this list for the next case.
    std::filesystem::remove(c.listFolder / "updates.txt");
    EXPECT_EQ(server.requests, c.requests);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("No updates found"));
    EXPECT_TRUE(dialogs.questions.empty());
  }
}

}  // namespace
}  // namespace sorvane
