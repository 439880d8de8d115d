// linesbook LINES OUT TITLE: writes a searchable book (text and tokens, compressed blocks) of the UTF-8 lines
// of a file, for benchmarks on texts that come as plain lines.

#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/textcodec.h"
#include "tests/support/textwriter.h"
#include "tests/support/tokenwriter.h"

int main(int argc, char** argv) {
  namespace bw = sorvane::bookwriter;
  if (argc != 4) {
    std::cerr << "usage: linesbook LINES OUT TITLE\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    std::vector<std::u16string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(sorvane::utf8ToUtf16(line));
    const bw::TextLayout layout = bw::layoutText(lines, 0x8000);
    bw::BookWriter writer;
    bw::addText(writer, layout, /*compressed=*/true);
    bw::addTokens(writer, layout);
    writer.header.title = sorvane::utf8ToUtf16(argv[3]);
    writer.header.identifier = std::filesystem::path(argv[2]).stem().string();
    writer.writeTo(argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "linesbook: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
