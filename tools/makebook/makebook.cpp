// makebook SOURCE BOOK: writes the book file BOOK from the book source SOURCE (tests/support/booksource.h
// describes the source). The book is written beside its final name and renamed into place once it is
// complete and opens, so a failed run never leaves a damaged book where the reader lists books.

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "engine/vdb.h"
#include "tests/support/bookmaker.h"
#include "tests/support/booksource.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvane;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The written file must open as a book: header, checksum, sections and text tables.
void checkBook(const fs::path& path) {
  const auto book = TSorvaneDB::Create(path);
  if (!book || book->failed()) throw std::runtime_error("the written book does not open");
}

int makebook(const fs::path& sourcePath, const fs::path& bookPath) {
  const auto started = std::chrono::steady_clock::now();
  const bookwriter::BookSource source = bookwriter::parseBookSource(readFile(sourcePath));
  const bookwriter::TextLayout layout = bookwriter::layoutText(source.lines, source.options.blockSize);
  const bookwriter::BookWriter writer = bookwriter::makeBook(layout, source.options);

  fs::path partial = bookPath;
  partial += ".part";
  try {
    writer.writeTo(partial);
    checkBook(partial);
    fs::rename(partial, bookPath);
  } catch (...) {
    std::error_code ec;
    fs::remove(partial, ec);
    throw;
  }

  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
  std::printf("%s: %zu lines, %u characters, %ju bytes, %.1f s\n", bookPath.string().c_str(),
              source.lines.size(), bookwriter::textCharacters(layout),
              std::uintmax_t(fs::file_size(bookPath)), seconds.count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: makebook SOURCE BOOK\n");
    return 2;
  }
  try {
    return makebook(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "makebook: %s: %s\n", argv[1], e.what());
    return 1;
  }
}
