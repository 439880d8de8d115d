#include "app/searchall.h"

#include "engine/errors.h"

namespace sorvane {

std::int32_t CountQueryHits(const TSorvaneDB& book, std::u16string_view query) {
  // Queries over a book are not there yet: until they are, every book reports no hits.
  (void)book;
  (void)query;
  return 0;
}

TBookHits CountBookHits(const std::filesystem::path& file, std::u16string_view query) {
  const std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(file);
  if (book->failed()) throw EEngineError("Error Loading " + file.string());
  return {CountQueryHits(*book, query), std::int32_t(book->marker())};
}

}  // namespace sorvane
