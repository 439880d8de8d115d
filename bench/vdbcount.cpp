// vdbcount BOOK QUERY: opens the book, runs one query and prints the number of hits. The whole process is
// what bench/compare times against a whole ripgrep process: start, open, search, print, exit.

#include <iostream>

#include "engine/pairindex.h"
#include "engine/search.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vdbcount BOOK QUERY\n";
    return 2;
  }
  try {
    const auto book = sorvane::TSorvaneDB::Create(argv[1]);
    if (book->failed()) {
      std::cerr << "vdbcount: no book " << argv[1] << '\n';
      return 1;
    }
    // As the reader does at an open: the book's pair index, when the cache has one.
    sorvane::AttachPairIndex(*book);
    sorvane::TSearch search;
    search.execute(*book, sorvane::utf8ToUtf16(argv[2]));
    std::cout << search.count() << '\n';
  } catch (const std::exception& e) {
    std::cerr << "vdbcount: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
