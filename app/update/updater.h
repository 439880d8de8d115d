#pragma once
// The update list and what the update check decides from it, apart from the network: which books the list
// names, where a book's newer file comes from, what a server's dates and sizes say, and where a download
// waits until it replaces its book. The HEAD request is handed in, so every decision can be tested without a
// server.
//
// The update list holds one line per book: the book's file name, "=", and a prefix to which the file name is
// appended unchanged (so it ends in a separator). A prefix beginning "https://" or "http://" is a web folder,
// whose file's date is the "Last-Modified" of a HEAD request; any other prefix is a local or network folder,
// whose file's date is its modification time. Dates are compared as moments, whatever the time zone of the
// reader.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/bytes.h"
#include "engine/widestrings.h"

namespace sorvane {

// The header lines of an HTTP answer: name and value.
using THttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The most an update list may hold; a longer answer is no update list.
inline constexpr qint64 kMaxUpdateListBytes = qint64(1) << 20;
// The most a downloaded book may hold: a book's size field is a signed 32-bit value.
inline constexpr qint64 kMaxDownloadBytes = 0x7FFFFFFF;

// True iff the source names a web folder (or a file in one).
bool IsWebSource(std::string_view source);

// The size a "Content-Length" header announces; 0 without one or when its value is no decimal number.
qint64 GetContentLength(const THttpHeaders& headers);

// Where the download for target waits: folder + the target's file name (a name of the reader's own, never
// one from a server); empty when target names no file.
std::filesystem::path DownloadTempFile(const std::filesystem::path& folder,
                                       const std::filesystem::path& target);

class TUpdater {
 public:
  // Sends a HEAD request for url; true when it was answered with success, headers then holding the answer's
  // header lines.
  using THead = std::function<bool(const QString& url, THttpHeaders& headers)>;

  explicit TUpdater(THead head = {});

  // The update list becomes the lines of a text file's bytes (any encoding a text file of the reader has).
  void LoadFromText(Bytes text);
  // The update list becomes the lines of a file.
  void LoadFromFile(const std::filesystem::path& file) { Sources.LoadFromFile(file); }

  // HEAD through the function handed in; false without one.
  bool Head(const QString& url, THttpHeaders& headers) const;

  // "dd Mon yyyy hh:mm:ss" as "yyyy/mm/dd hh:mm:ss"; a month name not in MonthNames counts as January.
  QString HttpDateToStr(QStringView s) const;
  // The moment of the "Last-Modified" header ("Www, dd Mon yyyy hh:mm:ss GMT"), as seconds since 1970 UTC;
  // nullopt without the header or when its value is not such a date.
  std::optional<std::time_t> LastModified(const THttpHeaders& headers) const;

  // True iff the list names the book at path and its source's file is strictly newer than localDate (seconds
  // since 1970 UTC; the same second is not newer). When the book is listed, path becomes its source: the
  // prefix followed by the file name. A source whose date cannot be had (no such file, a failed request, no
  // "Last-Modified") is not newer.
  bool IsNewer(std::string& path, std::time_t localDate) const;

 private:
  TWideStringList Sources;
  // "JAN" .. "DEC".
  QStringList MonthNames;
  std::optional<std::time_t> sourceDate(const std::string& source) const;

  THead head_;
};

}  // namespace sorvane
