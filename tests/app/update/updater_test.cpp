/*
 * Tests TUpdater and the free helpers beside it without a network. The web is a callback given to
 * the constructor: it records each URL it is asked for, fills in the headers and returns whether
 * an answer came. LoadFromText takes the list as "name=prefix" lines. IsNewer(path, date) replaces
 * path with the prefix plus the book's file name whenever that name is listed, and returns whether
 * the source is later than the date. Separate tests cover HttpDateToStr, GetContentLength,
 * DownloadTempFile and IsWebSource.
 */
#include "app/update/updater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// 2015-10-21 07:28:00 UTC.
constexpr std::time_t kLocalDate = 1445412480;

// Takes the text's bytes as they are, so the UTF-8 byte-order mark in the folder test reaches
// LoadFromText unchanged.
Bytes bytesOf(std::string_view text) {
  return Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void setModified(const std::filesystem::path& file, std::time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// "DD Mon YYYY HH:MM:SS" becomes "YYYY/MM/DD HH:MM:SS". The month matches in either case ("dec"
// gives 12), and an unknown month becomes 01. Input that is too short is not rejected: "5" gives
// "/01/5".
TEST(Updater, HttpDateToStrReordersTheDate) {
  const TUpdater updater;
  const struct {
    QString date, expected;
  } cases[] = {
      {"21 Oct 2015 07:28:00", "2015/10/21 07:28:00"},
      {"01 dec 1999 23:59:59", "1999/12/01 23:59:59"},
      {"05 Xyz 2001 00:00:00", "2001/01/05 00:00:00"},
      {"5", "/01/5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.toStdString());
    EXPECT_EQ(updater.HttpDateToStr(c.date), c.expected);
  }
}

// A book listed in a web folder: newer only when the answer's Last-Modified is a later second, in whatever
// time zone the reader runs.
TEST(Updater, AWebSourceIsNewerWhenItsLastModifiedIsALaterSecond) {
  const char* savedZone = std::getenv("TZ");
  // The zone is copied out because setenv below may invalidate the pointer getenv returned.
  const std::string zone = savedZone != nullptr ? savedZone : "";
  ::setenv("TZ", "Asia/Taipei", 1);
  ::tzset();
  // Taipei is UTC+8, so reading the GMT stamp as local time would shift it by eight hours and turn
  // "one second later" into "not newer". The header name matches in any case and a leading blank
  // is ignored. A missing or malformed date, or no answer at all, is never newer. In every case
  // the path is still rewritten and only a.vdb's URL is asked, because the x.vdb line does not
  // match the book.
  const struct {
    const char* name;
    bool answered;
    THttpHeaders headers;
    bool newer;
  } cases[] = {
      {"one second later", true, {{"Last-Modified", "Wed, 21 Oct 2015 07:28:01 GMT"}}, true},
      {"the same second", true, {{"Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT"}}, false},
      {"a second earlier", true, {{"Last-Modified", "Wed, 21 Oct 2015 07:27:59 GMT"}}, false},
      {"name in lower case",
       true,
       {{"Date", "x"}, {"last-modified", " Thu, 22 Oct 2015 00:00:00 GMT"}},
       true},
      {"no Last-Modified", true, {{"Content-Length", "5"}}, false},
      {"unknown month", true, {{"Last-Modified", "Wed, 21 Ocx 2016 07:28:01 GMT"}}, false},
      {"not a date", true, {{"Last-Modified", "Wed, 2x Oct 2016 07:28:01 GMT"}}, false},
      {"too short", true, {{"Last-Modified", "Wed, 21 Oct"}}, false},
      {"no answer", false, {{"Last-Modified", "Wed, 21 Oct 2016 07:28:01 GMT"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList asked;
    TUpdater updater([&](const QString& url, THttpHeaders& headers) {
      asked << url;
      headers = c.headers;
      return c.answered;
    });
    updater.LoadFromText(bytesOf("x.vdb=http://elsewhere/\r\na.vdb=http://host/books/\r\n"));
    std::string path = "/home/reader/books/a.vdb";
    EXPECT_EQ(updater.IsNewer(path, kLocalDate), c.newer);
    EXPECT_EQ(path, "http://host/books/a.vdb");
    EXPECT_EQ(asked, QStringList{"http://host/books/a.vdb"});
  }
  // tzset makes the restored zone take effect for tests that run afterwards.
  if (savedZone != nullptr)
    ::setenv("TZ", zone.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

// A folder source compares the listed file's modification time: one second later is newer, the
// same second is not, and a missing file is not newer but still becomes the source. The leading
// byte-order mark does not keep "later.vdb" from matching.
TEST(Updater, AFolderSourceIsComparedByFileDate) {
  test::TempFolder folder;
  std::filesystem::create_directory(folder / "new");
  test::writeBytes(folder / "new" / "later.vdb", {1});
  setModified(folder / "new" / "later.vdb", kLocalDate + 1);
  test::writeBytes(folder / "new" / "same.vdb", {1});
  setModified(folder / "new" / "same.vdb", kLocalDate);
  // Without a separator at its end the prefix runs straight into the file name.
  test::writeBytes(folder / "newbare.vdb", {1});
  // "bare.vdb" with the prefix ".../new" gives ".../newbare.vdb", which is dated a minute later
  // and so is newer.
  setModified(folder / "newbare.vdb", kLocalDate + 60);
  const std::string prefix = (folder / "new").string();
  TUpdater updater;
  updater.LoadFromText(bytesOf("\xEF\xBB\xBFlater.vdb=" + prefix + "/\nsame.vdb=" + prefix +
                               "/\ngone.vdb=" + prefix + "/\nbare.vdb=" + prefix + "\n"));

  const struct {
    std::string book;
    bool newer;
    std::string source;
  } cases[] = {
      {"later.vdb", true, prefix + "/later.vdb"},     {"same.vdb", false, prefix + "/same.vdb"},
      {"gone.vdb", false, prefix + "/gone.vdb"},      {"bare.vdb", true, prefix + "bare.vdb"},
      {"unlisted.vdb", false, "/books/unlisted.vdb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.book);
    std::string path = "/books/" + c.book;
    EXPECT_EQ(updater.IsNewer(path, kLocalDate), c.newer);
    EXPECT_EQ(path, c.source);
  }
}

// The first Content-Length header counts, its name matched in any case and its value trimmed of
// blanks. Only decimal digits are taken, up to qint64. An empty, negative, non-numeric or
// overflowing value, or a missing header, all give 0.
TEST(Updater, ContentLengthIsADecimalNumberOrNothing) {
  const struct {
    const char* name;
    THttpHeaders headers;
    qint64 length;
  } cases[] = {
      {"plain", {{"Content-Length", "123"}}, 123},
      {"blanks and case", {{"Date", "7"}, {"content-length", " 4096 "}}, 4096},
      {"first one counts", {{"Content-Length", "1"}, {"Content-Length", "2"}}, 1},
      {"beyond 32 bits", {{"Content-Length", "5000000000"}}, 5000000000},
      {"no header", {{"Content-Type", "text/plain"}}, 0},
      {"empty", {{"Content-Length", ""}}, 0},
      {"negative", {{"Content-Length", "-5"}}, 0},
      {"not a number", {{"Content-Length", "12abc"}}, 0},
      {"too many digits", {{"Content-Length", "9999999999999999999999"}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetContentLength(c.headers), c.length);
  }
}

TEST(Updater, ADownloadWaitsUnderItsBooksOwnFileName) {
  // The download is named after the book's file name inside the given folder. A path with no file
  // name, or one ending in "..", gives an empty path.
  EXPECT_EQ(DownloadTempFile("/cache/downloads", "/books/a.vdb"),
            std::filesystem::path("/cache/downloads/a.vdb"));
  EXPECT_EQ(DownloadTempFile("/cache/downloads", "/books/"), std::filesystem::path());
  EXPECT_EQ(DownloadTempFile("/cache/downloads", "/books/.."), std::filesystem::path());
}

TEST(Updater, WebSourcesAreHttpsOrHttp) {
  const struct {
    const char* source;
    bool web;
  } cases[] = {
      {"https://host/a.vdb", true}, {"http://host/a.vdb", true}, {"/srv/http://a.vdb", false},
      {"/srv/https/a.vdb", false},  {"ftp://host/a.vdb", false}, {"httpx://host/a.vdb", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(IsWebSource(c.source), c.web);
  }
}

// A secure source is asked as it is written: the reader never falls back to plain HTTP on its own.
TEST(Updater, AnHttpsSourceIsAskedOverHttps) {
  QStringList asked;
  TUpdater updater([&](const QString& url, THttpHeaders& headers) {
    asked << url;
    headers = {{"Last-Modified", "Wed, 21 Oct 2015 07:28:01 GMT"}};
    return true;
  });
  updater.LoadFromText(bytesOf("a.vdb=https://host/books/\r\n"));
  std::string path = "/home/reader/books/a.vdb";
  // The URL asked keeps "https", and the same URL becomes the book's source.
  EXPECT_TRUE(updater.IsNewer(path, kLocalDate));
  EXPECT_EQ(path, "https://host/books/a.vdb");
  EXPECT_EQ(asked, QStringList{"https://host/books/a.vdb"});
}

}  // namespace
}  // namespace sorvane
