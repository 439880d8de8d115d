#pragma once
// File names are bytes; the windows show them as UTF-8 text. Bytes that are no UTF-8 become U+FFFD in the
// text, so showing a name never fails, though such a text names no file any more.

#include <QString>
#include <filesystem>
#include <string>

namespace sorvane {

QString PathToQString(const std::filesystem::path& path);
std::u16string PathToU16(const std::filesystem::path& path);
std::filesystem::path QStringToPath(const QString& text);
std::filesystem::path U16ToPath(const std::u16string& text);

}  // namespace sorvane
