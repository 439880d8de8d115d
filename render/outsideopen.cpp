/*
 * Decides what a book may hand to the desktop: web and mail addresses, text that starts with a URL
 * scheme, and document files. A file counts only when both its given name and its canonical name
 * end in a listed extension and the resolved target is a regular file, so a picture-named link to
 * a launcher yields an empty path.
 */
#include "render/outsideopen.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <system_error>

namespace sorvane {
namespace {

constexpr std::string_view kDocumentExtensions[] = {
    ".png",  ".jpg", ".jpeg", ".gif",  ".bmp", ".svg", ".webp", ".tif", ".tiff", ".mp3", ".wav", ".ogg",
    ".flac", ".m4a", ".mp4",  ".webm", ".mkv", ".avi", ".mov",  ".pdf", ".html", ".htm", ".txt"};

// Lowercases ASCII letters only, so ".PNG" matches ".png"; a name without an extension gives "",
// which the table never lists.
bool isDocumentName(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
  return std::ranges::find(kDocumentExtensions, extension) != std::end(kDocumentExtensions);
}

bool isSchemeChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' ||
         c == u'-' || c == u'.';
}

}  // namespace

bool IsOutsideAddress(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  // A mailto address has no host, so a non-empty path (the recipient) is required instead.
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool HasUrlScheme(std::u16string_view text) {
  const std::size_t colon = text.find(u':');
  // colon < 2 rejects one-letter schemes, so "C:\x.txt" stays a file name while "ab:x" counts as
  // an address.
  if (colon == std::u16string_view::npos || colon < 2) return false;
  const std::u16string_view scheme = text.substr(0, colon);
  const bool letterFirst =
      (scheme[0] >= u'a' && scheme[0] <= u'z') || (scheme[0] >= u'A' && scheme[0] <= u'Z');
  return letterFirst && std::all_of(scheme.begin(), scheme.end(), isSchemeChar);
}

std::filesystem::path OpenableDocument(const std::filesystem::path& file) {
  if (!isDocumentName(file)) return {};
  std::error_code ec;
  // A missing file sets ec and yields the empty path; the extension is checked again because a
  // link may resolve to another name.
  const std::filesystem::path resolved = std::filesystem::canonical(file, ec);
  if (ec || !isDocumentName(resolved) || !std::filesystem::is_regular_file(resolved, ec)) return {};
  return resolved;
}

}  // namespace sorvane
