#pragma once
// The search over all books: one query run over each book of the list in turn.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>

#include "engine/vdb.h"

namespace sorvane {

struct TBookHits {
  std::int32_t hits = 0;    // distinct hits of the query
  std::int32_t marker = 0;  // the book's header marker (the list shows "*" when above 0)
};

// The number of hits of query in the open book.
std::int32_t CountQueryHits(const TSorvaneDB& book, std::u16string_view query);

// Opens the book at file on its own (outside the pool), counts the hits of query and reads its marker.
// Throws EEngineError when the book cannot be opened or is missing.
TBookHits CountBookHits(const std::filesystem::path& file, std::u16string_view query);

// The books a search over all books has opened, kept open between searches: a search of a large library
// then neither opens nor maps every book again, with the same results. A book whose file changed on disk
// since is opened anew. A kept book lets go of the pages of its file that a search read, so that the books
// kept cost little memory. At most kMaxBooks books of at most kMaxBytes of files in all are kept; a book past
// those is opened and freed for each search, as CountBookHits does.
class TSearchShelf {
 public:
  static constexpr std::size_t kMaxBooks = 256;
  static constexpr std::uint64_t kMaxBytes = std::uint64_t(4) << 30;  // of mapped files, not of memory

  // As CountBookHits, with the book kept open. Throws EEngineError when it cannot be opened or is missing.
  TBookHits CountBookHits(const std::filesystem::path& file, std::u16string_view query);
  // Frees every book kept.
  void clear();
  std::size_t size() const { return books_.size(); }

 private:
  const TSorvaneDB& open(const std::filesystem::path& file, std::unique_ptr<TSorvaneDB>& unkept);

  std::map<std::filesystem::path, std::unique_ptr<TSorvaneDB>> books_;
  std::uint64_t bytes_ = 0;
};

}  // namespace sorvane
