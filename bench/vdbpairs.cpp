// vdbpairs BOOK...: writes the pair index and the plain copy of the text of each book to the cache folder, as
// the reader does in the background the first time it opens a book, and prints the size of each and how long
// it took. bench/compare and bench/contextcompare run it once before timing, as the FTS5 database is built
// once.

#include <chrono>
#include <filesystem>
#include <iostream>

#include "engine/pairindex.h"
#include "engine/plaintext.h"
#include "engine/vdb.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: vdbpairs BOOK...\n";
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    try {
      const auto book = sorvane::TSorvaneDB::Create(argv[i]);
      if (book->failed()) throw std::runtime_error("no book");
      const auto timed = [&](const char* what, const std::filesystem::path& file, auto write) {
        const auto start = std::chrono::steady_clock::now();
        if (!write(file)) throw std::runtime_error(std::string("the book cannot have a ") + what);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::cout << argv[i] << ": " << what << " " << std::filesystem::file_size(file) << " bytes in " << ms
                  << " ms (" << file.string() << ")\n";
      };
      timed("pair index", sorvane::PairIndexFile(book->filename()),
            [&](const std::filesystem::path& file) { return sorvane::WritePairIndex(*book, file); });
      timed("plain copy", sorvane::PlainTextFile(book->filename()),
            [&](const std::filesystem::path& file) { return sorvane::WritePlainText(*book, file); });
    } catch (const std::exception& e) {
      std::cerr << "vdbpairs: " << argv[i] << ": " << e.what() << '\n';
      status = 1;
    }
  }
  return status;
}
