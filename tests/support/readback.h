#pragma once
// Reads a book back against the layout it was written from, the token-scan oracle: every line's text and
// start voff, every token's text and line, every posting list, and every tag occurrence's start, text and
// markup (`gettag`). The book maker checks the books it writes with it; tests check small books of every
// kind with it.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/vdb.h"
#include "tests/support/textwriter.h"

namespace sorvane::bookwriter {

struct ReadBack {
  std::size_t checks = 0;  // look-ups compared
  std::size_t faults = 0;  // look-ups that differed
  std::vector<std::string>
      faultText;  // the first faults, each naming the look-up, what came and what was due
  bool ok() const { return faults == 0; }
};

// Compares the book with the layout; describes at most `described` faults.
ReadBack readBack(TSorvaneDB& book, const TextLayout& layout, std::size_t described = 20);

}  // namespace sorvane::bookwriter
