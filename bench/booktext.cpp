// booktext BOOK OUT: writes the book's text as UTF-8 plain text, one line of the book per line, markup
// removed. The peers of bench/compare search this text.

#include <fstream>
#include <iostream>

#include "bench/benchbooks.h"
#include "engine/errors.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: booktext BOOK OUT\n";
    return 2;
  }
  try {
    const auto book = sorvane::TSorvaneDB::Create(argv[1]);
    if (book->failed()) throw sorvane::EEngineError(std::string("no book ") + argv[1]);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    for (const std::u16string& line : sorvane::bench::plainlines(*book))
      out << sorvane::utf16ToUtf8(line) << '\n';
    if (!out) throw sorvane::EEngineError(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "booktext: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
