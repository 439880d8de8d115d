#pragma once
// What a book may have the desktop open outside the reader. A book is a stranger's file: its links may name
// any address or file, and the desktop's default handler runs whatever it is given (a ".desktop" launcher,
// a ".jar", a script). So only web and mail addresses leave the reader, and only files of document types
// whose handlers show them rather than run them.

#include <QUrl>
#include <filesystem>
#include <string_view>

namespace sorvane {

// True iff url is an http or https address with a host, or a mailto address.
bool IsOutsideAddress(const QUrl& url);

// True iff the text starts with a URL scheme of two characters or more ("http:", "javascript:"), so that it
// is an address, never a file name (a drive letter such as "C:" is no scheme).
bool HasUrlScheme(std::u16string_view text);

// The file to hand to the desktop for a book's resource: file with its links resolved, when that is a
// regular file and both the name given and the resolved name end in the extension of a document type
// (pictures png jpg jpeg gif bmp svg webp tif tiff; audio mp3 wav ogg flac m4a; video mp4 webm mkv avi mov;
// pdf; html htm; txt), in any case. Empty otherwise.
std::filesystem::path OpenableDocument(const std::filesystem::path& file);

}  // namespace sorvane
