#pragma once
// The search over all books: one query run over each book of the list in turn.

#include <cstdint>
#include <filesystem>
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

}  // namespace sorvane
