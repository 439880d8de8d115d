#pragma once
// The benchmark books (全唐詩 and 全宋詩 from the chinese-poetry texts, made by bench/books.sh): where they
// are, their plain text, and the sample queries of each query class, drawn from that text with a fixed seed
// so that the benchmarks and the peer comparison pose the same queries.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {
class TSorvaneDB;
}

namespace sorvane::bench {

// The folder of the benchmark books: $SORVANE_BENCH_BOOKS, else build-bench/benchbooks under the current
// folder.
std::filesystem::path benchfolder();
// The path of a benchmark book by name ("quantangshi", "quansongshi"); empty when it has not been made.
std::filesystem::path benchbook(std::string_view name);
// The folder of the sample library: $SORVANE_LIBRARY, else build/library under the current folder.
std::filesystem::path libraryfolder();

// Every line of the book with its markup removed, in order.
std::vector<std::u16string> plainlines(TSorvaneDB& book);

// One sample query: its class and the query as a reader types it.
struct TBenchQuery {
  std::string kind;
  std::u16string text;
};

// The query classes, in the order they are reported:
//   phrase2/3/4/8-rare|medium|common  a run of 2, 3, 4 or 8 characters of the text (8: full-width punctuation
//                                   may stand inside), classed by its rarest character: among the 150 most
//                                   frequent characters, ranked 500..2,499, or seen at most 20 times
//   one    "AB?CD"   two 2-character words with one position between them
//   star   "AB*CD"   two words 1..6 positions apart in the text, the gap open up to the wildcard gap
//   near   "AB CD"   two words within the distance, in either order
//   union  "AB,CD"   hits of either word
//   except "AB-CD"   hits of AB with no CD near
// The words of the compound classes are of medium frequency; no query has a proper prefix equal to a suffix,
// and the two words of a compound share no character, so that a peer's count of non-overlapping matches is
// also a count of start positions.
const std::vector<std::string>& benchkinds();

// Up to `perKind` distinct queries of every class, drawn from the lines.
std::vector<TBenchQuery> benchqueries(const std::vector<std::u16string>& lines, std::size_t perKind);

// The queries of a book, drawn from its plain text.
std::vector<TBenchQuery> benchqueries(TSorvaneDB& book, std::size_t perKind);

}  // namespace sorvane::bench
