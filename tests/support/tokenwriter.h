#pragma once
// Writes a book's "tokens" section from the layout of its text: one posting list per token, the ascending
// voffs at which it stands, named by the token. A token is posted when it takes one position and is not
// blank (tags and blank runs are not); its name is its folded form (accents and ASCII case folded, as search
// terms are). The names are stored in content order, so that a look-up by name is a binary search.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/bookwriter.h"
#include "tests/support/textwriter.h"

namespace sorvane::bookwriter {

using Postings = std::map<std::u16string, std::vector<std::uint32_t>>;

// The name under which a written token is posted; empty when it is not posted.
std::u16string postedName(const WrittenToken& token);

// The posting lists of a laid-out text.
Postings tokenPostings(const TextLayout& layout);

// Adds the section "tokens" with the given posting lists.
void addTokens(BookWriter& writer, const Postings& postings);
// Adds the section "tokens" of a laid-out text.
void addTokens(BookWriter& writer, const TextLayout& layout);

// A searchable book of the lines: text, tokens and, when synonym lines ("key=variant,variant") are given, the
// ".syn" side file beside it (UTF-16 with a byte-order mark). `simplified` sets the header's script flag.
TextLayout writeSearchBook(const std::filesystem::path& path, const std::vector<std::u16string>& lines,
                           const std::vector<std::u16string>& synonymLines = {}, bool simplified = false,
                           bool compressed = true);

}  // namespace sorvane::bookwriter
