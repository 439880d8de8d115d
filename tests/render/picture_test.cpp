/*
 * Tests LoadPicture, which fills a QImage from a picture named in a book's "resources" section or
 * from a file on disk. One book is built for the whole suite, and files beside it reuse some of
 * its resource names, so the tests can see which source wins. Every case starts from a one-pixel
 * magenta sentinel, so a failed load can be shown to leave the target as it was. The last test
 * changes the current folder and puts it back at its end.
 */
#include "render/picture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <memory>

#include "engine/vdb.h"
#include "tests/support/bookwriter.h"
#include "tests/support/tagwriter.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textwriter.h"

namespace sorvane {
namespace {

using bookwriter::ByteVec;

// A picture of one colour, encoded as format; a PNG keeps a transparent corner pixel.
ByteVec encoded(QColor colour, const char* format, QSize size = QSize(3, 2)) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  // Only PNGs get the transparent red pixel, at (0, 0); the tests read colours at (1, 1) and use
  // (0, 0) to see that alpha is dropped.
  if (QByteArray(format) == "PNG") image.setPixel(0, 0, qRgba(255, 0, 0, 0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
  // void.
  EXPECT_TRUE(image.save(&buffer, format));
  return ByteVec(bytes.begin(), bytes.end());
}

// The result is compared with a fresh call, and QImage equality compares size and pixels, so any
// change to the target shows.
QImage sentinel() {
  QImage image(1, 1, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  return image;
}

class PictureLoading : public ::testing::Test {
 protected:
  // Built once for all tests; dir_ and book_ are raw statics owned by the suite, and the book is
  // deleted before the folder it lives in.
  static void SetUpTestSuite() {
    dir_ = new test::TempFolder;
    bookwriter::BookWriter writer;
    bookwriter::addText(writer, bookwriter::layoutText({u"圖"}, 32), true);
    // The names cover a backslash path, a name also on disk, upper-case extensions, a non-picture,
    // bytes that do not decode, and JPEG bytes under a PNG name.
    writer.addSection(u"resources", bookwriter::directoryImage({
                                        {u"pics\\red.png", encoded(Qt::red, "PNG")},
                                        {u"both.png", encoded(Qt::green, "PNG")},
                                        {u"photo.jpg", encoded(Qt::blue, "JPEG", QSize(8, 4))},
                                        {u"upper.JPEG", encoded(Qt::blue, "JPEG", QSize(5, 5))},
                                        {u"plain.bmp", encoded(Qt::yellow, "BMP")},
                                        {u"note.txt", {'n', 'o', 't', 'e'}},
                                        {u"broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3}},
                                        {u"misnamed.png", encoded(Qt::blue, "JPEG")},
                                    }));
    writer.writeTo(*dir_ / "b.vdb");
    std::filesystem::create_directory(*dir_ / "sub");
    // A folder with a picture's name, which must not load.
    std::filesystem::create_directory(*dir_ / "dir.png");
    // Blue copies of both.png and broken.png on disk, so a green result or a failure shows that
    // the book's entry was used.
    test::writeBytes(*dir_ / "both.png", encoded(Qt::blue, "PNG"));
    test::writeBytes(*dir_ / "broken.png", encoded(Qt::blue, "PNG"));
    test::writeBytes(*dir_ / "disk.PNG", encoded(Qt::cyan, "PNG"));
    test::writeBytes(*dir_ / "sub" / "d.bmp", encoded(Qt::gray, "BMP"));
    // PNG bytes under .gif and .txt names: only the extension can stop these from loading.
    test::writeBytes(*dir_ / "disk.gif", encoded(Qt::cyan, "PNG"));
    test::writeBytes(*dir_ / "note.txt", encoded(Qt::cyan, "PNG"));
    book_ = TSorvaneDB::Create(*dir_ / "b.vdb").release();
  }
  static void TearDownTestSuite() {
    delete book_;
    delete dir_;
  }

  static test::TempFolder* dir_;
  static TSorvaneDB* book_;
};

test::TempFolder* PictureLoading::dir_;
TSorvaneDB* PictureLoading::book_;

TEST_F(PictureLoading, TheBookWinsOverTheDiskAndTheExtensionChoosesTheDecoder) {
  ASSERT_FALSE(book_->failed());
  const struct {
    const char* name;
    std::u16string picture;
    QSize size;
    QRgb colour;  // of pixel (1, 1); 0 for a lossy picture
  } cases[] = {
      {"PNG in the book, named with a slash", u"pics/red.png", {3, 2}, qRgb(255, 0, 0)},
      {"PNG in the book, named with a backslash", u"pics\\red.png", {3, 2}, qRgb(255, 0, 0)},
      {"in the book and on disk: the book's", u"both.png", {3, 2}, qRgb(0, 255, 0)},
      {"JPEG in the book", u"photo.jpg", {8, 4}, 0},
      {"upper-case extension in the book", u"upper.JPEG", {5, 5}, 0},
      {"BMP in the book", u"plain.bmp", {3, 2}, qRgb(255, 255, 0)},
      {"upper-case extension on disk", u"disk.PNG", {3, 2}, qRgb(0, 255, 255)},
      {"backslash name beside the book", u"sub\\d.bmp", {3, 2}, qRgb(160, 160, 164)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage target = sentinel();
    // The third argument is the program folder, left empty here.
    ASSERT_TRUE(LoadPicture(book_, c.picture, {}, target));
    EXPECT_EQ(target.size(), c.size);
    // Holds for the PNGs too, although their source carries alpha.
    EXPECT_FALSE(target.hasAlphaChannel());
    if (c.colour != 0) {
      EXPECT_EQ(target.pixel(1, 1), c.colour);
    }
  }
}

TEST_F(PictureLoading, WhatDoesNotLoadLeavesTheTargetAlone) {
  const struct {
    const char* name;
    std::u16string picture;
  } cases[] = {
      {"neither in the book nor on disk", u"missing.png"},
      {"another extension in the book", u"note.txt"},
      {"another extension on disk", u"disk.gif"},
      {"no extension", u"both"},
      {"bytes that do not decode, though a good file is on disk", u"broken.png"},
      {"JPEG bytes under a PNG name", u"misnamed.png"},
      {"a folder with a picture's name", u"dir.png"},
      {"empty name", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage target = sentinel();
    EXPECT_FALSE(LoadPicture(book_, c.picture, {}, target));
    EXPECT_EQ(target, sentinel());
  }
}

TEST_F(PictureLoading, WithoutABookOnlyTheDiskIsLookedAt) {
  QImage target = sentinel();
  // pics/red.png exists only inside the book.
  EXPECT_FALSE(LoadPicture(nullptr, u"pics/red.png", {}, target));
  EXPECT_EQ(target, sentinel());
  // An absolute path to the blue disk copy, which differs from the book's green one.
  const std::u16string both = (*dir_ / "both.png").u16string();
  ASSERT_TRUE(LoadPicture(nullptr, both, {}, target));
  EXPECT_EQ(target.pixel(1, 1), qRgb(0, 0, 255));
  // A PNG is drawn opaque, its transparent pixel too.
  EXPECT_EQ(qAlpha(target.pixel(0, 0)), 255);
}

// A relative name is looked up beside the book and then in the program folder, never in the current
// folder (a book opened from the command line makes its folder the current one); only a regular file counts.
TEST_F(PictureLoading, DiskPicturesComeFromTheBooksFolderThenTheProgramFolder) {
  test::TempFolder program, other, current;
  test::writeBytes(program / "program.png", encoded(Qt::red, "PNG"));
  test::writeBytes(other / "program.png", encoded(Qt::blue, "PNG"));
  test::writeBytes(program / "disk.PNG", encoded(Qt::red, "PNG"));
  test::writeBytes(current / "current.png", encoded(Qt::red, "PNG"));
  // A named pipe with a picture's name, made in the shared suite folder and removed at the end.
  ASSERT_EQ(::mkfifo((*dir_ / "fifo.png").c_str(), 0600), 0);
  const std::filesystem::path savedCurrent = std::filesystem::current_path();
  // The current folder now holds current.png, so a load of it would prove that this folder was
  // searched.
  std::filesystem::current_path(current.path());
  // Appending "" gives each path a trailing separator.
  const std::filesystem::path programFolder = program.path() / "", otherFolder = other.path() / "";
  const struct {
    const char* name;
    const TSorvaneDB* book;
    std::u16string picture;
    // A reference to the two locals above, which outlive the cases array.
    const std::filesystem::path& folder;
    QRgb colour;  // 0: nothing loads
  } cases[] = {
      {"beside the book first", book_, u"disk.PNG", programFolder, qRgb(0, 255, 255)},
      {"then in the program folder", book_, u"program.png", programFolder, qRgb(255, 0, 0)},
      {"in the program folder without a book", nullptr, u"program.png", programFolder, qRgb(255, 0, 0)},
      {"in the program folder it is given", nullptr, u"program.png", otherFolder, qRgb(0, 0, 255)},
      {"never in the current folder", book_, u"current.png", programFolder, 0},
      {"never in the current folder without a book", nullptr, u"current.png", programFolder, 0},
      {"a pipe with a picture's name", book_, u"fifo.png", programFolder, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage target = sentinel();
    // The load must succeed exactly for the cases that give a colour.
    EXPECT_EQ(LoadPicture(c.book, c.picture, c.folder, target), c.colour != 0);
    if (c.colour != 0)
      EXPECT_EQ(target.pixel(1, 1), c.colour);
    else
      EXPECT_EQ(target, sentinel());
  }
  // Restoring the folder matters because later tests run in the same process.
  std::filesystem::current_path(savedCurrent);
  std::filesystem::remove(*dir_ / "fifo.png");
}

}  // namespace
}  // namespace sorvane
