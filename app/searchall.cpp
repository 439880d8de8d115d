/*
 * Counts a query's hits in a book that is already open, or in one opened from its file just for
 * the count together with its header marker.
 */
#include "app/searchall.h"

#include "engine/errors.h"
#include "engine/search.h"

namespace sorvane {

std::int32_t CountQueryHits(const TSorvaneDB& book, std::u16string_view query) {
  TSearch search;
  search.execute(book, query);
  return search.count();
}

TBookHits CountBookHits(const std::filesystem::path& file, std::u16string_view query) {
  const std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(file);
  // A book that fails to load throws before any count is taken.
  if (book->failed()) throw EEngineError("Error Loading " + file.string());
  return {CountQueryHits(*book, query), std::int32_t(book->marker())};
}

}  // namespace sorvane
