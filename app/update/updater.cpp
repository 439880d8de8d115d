/*
 * Tells web sources from files, reads Content-Length, names a download's temp file, and keeps the
 * update list in TUpdater. IsNewer looks a book's file name up in that list, builds the source
 * from the listed value, and compares the source's date (a file's modification time, or the
 * Last-Modified header fetched through head_) with the local date.
 */
#include "app/update/updater.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QLocale>

#include "engine/textcodec.h"

namespace sorvane {
namespace {

// The value of the first header named name (case aside), without blanks at either end.
std::optional<QByteArray> headerValue(const THttpHeaders& headers, QByteArrayView name) {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value.trimmed();
  return std::nullopt;
}

std::optional<std::time_t> fileDate(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return info.st_mtime;
}

}  // namespace

bool IsWebSource(std::string_view source) {
  return source.starts_with("https://") || source.starts_with("http://");
}

qint64 GetContentLength(const THttpHeaders& headers) {
  const std::optional<QByteArray> value = headerValue(headers, "Content-Length");
  // Eighteen digits cannot overflow; no book comes near.
  if (!value || value->isEmpty() || value->size() > 18) return 0;
  // Only plain digits count; a sign, an inner blank or any other character makes the length
  // unknown (0), as a missing header does.
  for (const char c : *value)
    if (c < '0' || c > '9') return 0;
  return value->toLongLong();
}

std::filesystem::path DownloadTempFile(const std::filesystem::path& folder,
                                       const std::filesystem::path& target) {
  const std::filesystem::path name = target.filename();
  // Only the target's file name is kept, so /books/a.db becomes folder/a.db; a path without a file
  // name gives an empty path.
  if (name.empty() || name == "." || name == "..") return {};
  return folder / name;
}

TUpdater::TUpdater(THead head) : head_(std::move(head)) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  for (int month = 1; month <= 12; ++month)
    MonthNames << english.monthName(month, QLocale::ShortFormat).toUpper();
}

void TUpdater::LoadFromText(Bytes text) {
  Sources.SetTextStr(decodeTextFile(text));
}

bool TUpdater::Head(const QString& url, THttpHeaders& headers) const {
  return head_ && head_(url, headers);
}

QString TUpdater::HttpDateToStr(QStringView s) const {
  // Turns "DD Mon YYYY hh:mm:ss" into "YYYY/MM/DD hh:mm:ss", month Mar becoming 03; an unknown
  // month gives index -1, which max lifts to 0.
  const qsizetype month = std::max<qsizetype>(MonthNames.indexOf(s.mid(3, 3).toString().toUpper()), 0);
  return s.mid(7, 4).toString() + u'/' + QStringLiteral("%1").arg(month + 1, 2, 10, QLatin1Char('0')) + u'/' +
         s.mid(0, 2).toString() + s.mid(11, 9).toString();
}

std::optional<std::time_t> TUpdater::LastModified(const THttpHeaders& headers) const {
  const std::optional<QByteArray> value = headerValue(headers, "Last-Modified");
  // Expects "Www, DD Mon YYYY hh:mm:ss ...": at least 25 bytes with ", " after the weekday, and
  // reads the 20 bytes that follow it.
  if (!value || value->size() < 25 || value->mid(3, 2) != ", ") return std::nullopt;
  const QString date = QString::fromLatin1(value->mid(5, 20));
  // A month name that is not one would be read as January: a wrong date rather than none.
  if (!MonthNames.contains(date.mid(3, 3).toUpper())) return std::nullopt;
  const QString text = HttpDateToStr(date);
  const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy/MM/dd"));
  const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
  if (!day.isValid() || !time.isValid()) return std::nullopt;
  // The server's dates are Greenwich time.
  return std::time_t(QDateTime(day, time, Qt::UTC).toSecsSinceEpoch());
}

std::optional<std::time_t> TUpdater::sourceDate(const std::string& source) const {
  if (!IsWebSource(source)) return fileDate(source);
  THttpHeaders headers;
  if (!Head(QString::fromStdString(source), headers)) return std::nullopt;
  return LastModified(headers);
}

bool TUpdater::IsNewer(std::string& path, std::time_t localDate) const {
  const std::string name = std::filesystem::path(path).filename().string();
  if (name.empty()) return false;
  const int i = Sources.IndexOfName(utf8ToUtf16(name));
  if (i < 0) return false;
  // The listed value gets the file name appended directly, so it has to end in a separator; the
  // caller gets this source back through path.
  path = utf16ToUtf8(Sources.ValueFromIndex(i)) + name;
  const std::optional<std::time_t> date = sourceDate(path);
  // Strictly later only: a source with the same date, or without a readable one, is not newer.
  return date && *date > localDate;
}

}  // namespace sorvane
