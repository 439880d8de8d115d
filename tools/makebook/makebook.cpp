// makebook [--check] SOURCE BOOK: writes the book file BOOK from the book source SOURCE
// (tests/support/booksource.h describes the source). The book is written beside its final name and renamed
// into place once it is complete and opens, so a failed run never leaves a damaged book where the reader
// lists books. --check also reads the written book back against its source before it is renamed: every
// line, every token's text and line, every posting list and every tag occurrence (tests/support/readback.h).

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/vdb.h"
#include "tests/support/bookmaker.h"
#include "tests/support/booksource.h"
#include "tests/support/readback.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvane;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The written file must open as a book: header, checksum, sections and text tables. With `readBack` it must
// also give back everything it was written from; returns the number of look-ups compared.
std::size_t checkBook(const fs::path& path, const bookwriter::TextLayout& layout, bool readBack) {
  const auto book = TSorvaneDB::Create(path);
  if (!book || book->failed()) throw std::runtime_error("the written book does not open");
  if (!readBack) return 0;
  const bookwriter::ReadBack result = bookwriter::readBack(*book, layout);
  if (!result.ok()) {
    std::string text = "the written book reads back wrongly: " + std::to_string(result.faults) + " of " +
                       std::to_string(result.checks) + " look-ups";
    for (const std::string& fault : result.faultText) text += "\n  " + fault;
    throw std::runtime_error(text);
  }
  return result.checks;
}

int makebook(const fs::path& sourcePath, const fs::path& bookPath, bool readBack) {
  const auto started = std::chrono::steady_clock::now();
  const bookwriter::BookSource source = bookwriter::parseBookSource(readFile(sourcePath));
  const bookwriter::TextLayout layout = bookwriter::layoutText(source.lines, source.options.blockSize);
  const bookwriter::BookWriter writer = bookwriter::makeBook(layout, source.options);

  fs::path partial = bookPath;
  partial += ".part";
  std::size_t checks = 0;
  try {
    writer.writeTo(partial);
    checks = checkBook(partial, layout, readBack);
    fs::rename(partial, bookPath);
  } catch (...) {
    std::error_code ec;
    fs::remove(partial, ec);
    throw;
  }

  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
  std::printf("%s: %zu lines, %u characters, %ju bytes", bookPath.string().c_str(), source.lines.size(),
              bookwriter::textCharacters(layout), std::uintmax_t(fs::file_size(bookPath)));
  if (readBack) std::printf(", %zu look-ups read back", checks);
  std::printf(", %.1f s\n", seconds.count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool readBack = argc == 4 && std::string_view(argv[1]) == "--check";
  if (argc != 3 && !readBack) {
    std::fprintf(stderr, "usage: makebook [--check] SOURCE BOOK\n");
    return 2;
  }
  const char* source = argv[argc - 2];
  try {
    return makebook(source, argv[argc - 1], readBack);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "makebook: %s: %s\n", source, e.what());
    return 1;
  }
}
