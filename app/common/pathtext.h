#pragma once
// File names are bytes. Where a name is kept as text (the settings files, the lists of books, the command
// line) it is kept in its text form, which gives back the same bytes even for a name that is no UTF-8
// (engine/textcodec.h, decodeFileName). The windows show names with such bytes as U+FFFD: that form is for
// the eye only and names no file.

#include <QString>
#include <QUrl>
#include <filesystem>
#include <string>
#include <string_view>

namespace sorvane {

// The text form of the path and its reverse: TextToPath(PathToText(p)) == p for every path.
std::u16string PathToText(const std::filesystem::path& path);
std::filesystem::path TextToPath(std::u16string_view text);
// A text from Qt (a file dialog, the command line read with PathToText) as a path, read as TextToPath.
std::filesystem::path QStringToPath(const QString& text);

// The file a local file URL names (a dropped file). Its percent escapes are the name's bytes:
// QUrl::toLocalFile reads them as UTF-8 and so loses a name that is no UTF-8.
std::filesystem::path LocalFilePath(const QUrl& url);

// The path as the windows show it, bytes that are no UTF-8 as U+FFFD.
std::u16string PathToShownText(const std::filesystem::path& path);
QString PathToQString(const std::filesystem::path& path);

}  // namespace sorvane
