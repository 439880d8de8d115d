#include "render/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/basetype.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"

namespace sorvane {
namespace {

enum class TPictureKind { None, Png, Jpeg, Bmp };

TPictureKind kindOf(std::u16string_view name) {
  const std::size_t dot = name.find_last_of(u'.');
  if (dot == std::u16string_view::npos) return TPictureKind::None;
  std::u16string extension(name.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; });
  if (extension == u".png") return TPictureKind::Png;
  if (extension == u".jpg" || extension == u".jpeg") return TPictureKind::Jpeg;
  if (extension == u".bmp") return TPictureKind::Bmp;
  return TPictureKind::None;
}

QByteArray formatOf(TPictureKind kind) {
  switch (kind) {
    case TPictureKind::Png:
      return "png";
    case TPictureKind::Jpeg:
      return "jpeg";
    case TPictureKind::Bmp:
      return "bmp";
    case TPictureKind::None:
      break;
  }
  return {};
}

// Decodes with the extension's decoder only: bytes of another format under a picture's name do not load.
bool decode(QImageReader& reader, TPictureKind kind, QImage& target) {
  reader.setFormat(formatOf(kind));
  reader.setAutoDetectImageFormat(false);
  QImage image;
  if (!reader.read(&image)) return false;
  // Pictures are drawn opaque: whatever colour a transparent pixel holds shows.
  if (kind == TPictureKind::Png && image.hasAlphaChannel())
    image = image.convertToFormat(QImage::Format_RGB32);
  target = std::move(image);
  return true;
}

bool decodeBytes(Bytes bytes, TPictureKind kind, QImage& target) {
  // The book's bytes are read in place; the buffer only reads them.
  QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return decode(reader, kind, target);
}

bool isFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The picture file on disk: an absolute name as it is, a relative one in the book's folder and then the
// program folder, never the current folder, which a book opened from the command line makes its own. Only
// a regular file counts; empty when there is none.
std::filesystem::path diskPath(const TSorvaneDB* book, std::u16string_view name,
                               const std::filesystem::path& programFolder) {
  std::u16string slashed(name);
  std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
  const std::filesystem::path path(utf16ToUtf8(slashed));
  if (path.is_absolute()) return isFile(path) ? path : std::filesystem::path();
  for (const std::filesystem::path& folder :
       {book ? book->bookfolder() : std::filesystem::path(), programFolder}) {
    if (!folder.empty() && isFile(folder / path)) return folder / path;
  }
  return {};
}

}  // namespace

bool LoadPicture(const TSorvaneDB* book, std::u16string_view name, const std::filesystem::path& programFolder,
                 QImage& target) {
  if (name.empty()) return false;
  const TPictureKind kind = kindOf(name);
  if (book != nullptr) {
    const Bytes item = book->resources().getitembyname(slashtobackslash(name));
    if (item.data() != nullptr) return kind != TPictureKind::None && decodeBytes(item, kind, target);
  }
  if (kind == TPictureKind::None) return false;
  const std::filesystem::path path = diskPath(book, name, programFolder);
  if (path.empty()) return false;
  QImageReader reader(QFile::decodeName(path.c_str()));
  return decode(reader, kind, target);
}

}  // namespace sorvane
