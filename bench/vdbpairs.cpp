// vdbpairs BOOK...: writes the pair index of each book to the cache folder, as the reader does in the
// background the first time it opens a book, and prints its size and how long it took. bench/compare runs it
// once before timing, as it builds the FTS5 database once.

#include <chrono>
#include <filesystem>
#include <iostream>

#include "engine/pairindex.h"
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
      const std::filesystem::path file = sorvane::PairIndexFile(book->filename());
      const auto start = std::chrono::steady_clock::now();
      if (!sorvane::WritePairIndex(*book, file))
        throw std::runtime_error("the book cannot have a pair index");
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      std::cout << argv[i] << ": " << std::filesystem::file_size(file) << " bytes in " << ms << " ms ("
                << file.string() << ")\n";
    } catch (const std::exception& e) {
      std::cerr << "vdbpairs: " << argv[i] << ": " << e.what() << '\n';
      status = 1;
    }
  }
  return status;
}
