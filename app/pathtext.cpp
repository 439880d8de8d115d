/*
 * Converts between file paths and text: paths become UTF-16 or Qt text by decoding their native
 * bytes as UTF-8, and text becomes paths through Qt's file-name encoding or UTF-8.
 */
#include "app/pathtext.h"

#include <QFile>

#include "engine/textcodec.h"

namespace sorvane {

QString PathToQString(const std::filesystem::path& path) {
  return QString::fromStdU16String(PathToU16(path));
}

std::u16string PathToU16(const std::filesystem::path& path) {
  return utf8ToUtf16(path.native());
}

std::filesystem::path QStringToPath(const QString& text) {
  return std::filesystem::path(QFile::encodeName(text).toStdString());
}

std::filesystem::path U16ToPath(const std::u16string& text) {
  return std::filesystem::path(utf16ToUtf8(text));
}

}  // namespace sorvane
