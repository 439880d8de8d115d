/*
 * Converts between filesystem paths and two text forms: a lossless one (decodeFileName and
 * encodeFileName) that gives back any byte name, and a display form made by plain UTF-8 decoding.
 * Qt strings and file URLs go through these.
 */
#include "app/common/pathtext.h"

#include "engine/textcodec.h"

namespace sorvane {

std::u16string PathToText(const std::filesystem::path& path) {
  return decodeFileName(path.native());
}

std::filesystem::path TextToPath(std::u16string_view text) {
  return std::filesystem::path(encodeFileName(text));
}

std::filesystem::path QStringToPath(const QString& text) {
  return TextToPath(text.toStdU16String());
}

std::filesystem::path LocalFilePath(const QUrl& url) {
  // The path is taken still percent-encoded and then unescaped byte by byte, so escapes that are
  // not valid UTF-8 stay as raw bytes in the path.
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  return std::filesystem::path(bytes.toStdString());
}

std::u16string PathToShownText(const std::filesystem::path& path) {
  return utf8ToUtf16(path.native());
}

QString PathToQString(const std::filesystem::path& path) {
  return QString::fromStdU16String(PathToShownText(path));
}

}  // namespace sorvane
