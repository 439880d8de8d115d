#include "app/mainwindow/searchall.h"

#include "engine/errors.h"
#include "engine/pairindex.h"
#include "engine/search.h"

namespace sorvane {

std::int32_t CountQueryHits(const TSorvaneDB& book, std::u16string_view query) {
  TSearch search;
  search.execute(book, query);
  return search.count();
}

TBookHits CountBookHits(const std::filesystem::path& file, std::u16string_view query) {
  const std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(file);
  if (book->failed()) throw EEngineError("Error Loading " + file.string());
  return {CountQueryHits(*book, query), std::int32_t(book->marker())};
}

TBookHits TSearchShelf::CountBookHits(const std::filesystem::path& file, std::u16string_view query) {
  std::unique_ptr<TSorvaneDB> unkept;
  const TSorvaneDB& book = open(file, unkept);
  const TBookHits found{CountQueryHits(book, query), std::int32_t(book.marker())};
  // A kept book holds no memory for the pages this search read: a library of hundreds of books would
  // otherwise keep tens of megabytes of them between searches.
  if (!unkept) book.releasepages();
  return found;
}

const TSorvaneDB& TSearchShelf::open(const std::filesystem::path& file, std::unique_ptr<TSorvaneDB>& unkept) {
  const auto kept = books_.find(file);
  if (kept != books_.end()) {
    if (!kept->second->changedOnDisk()) return *kept->second;
    bytes_ -= kept->second->sectionaddress(0).size();
    books_.erase(kept);
  }
  std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(file);
  if (book->failed()) throw EEngineError("Error Loading " + file.string());
  // A book read in a window has had its pair index built; the others are searched from their postings.
  AttachPairIndex(*book);
  const std::uint64_t size = book->sectionaddress(0).size();
  if (books_.size() >= kMaxBooks || size > kMaxBytes - bytes_) {
    unkept = std::move(book);
    return *unkept;
  }
  bytes_ += size;
  return *books_.emplace(file, std::move(book)).first->second;
}

void TSearchShelf::clear() {
  books_.clear();
  bytes_ = 0;
}

}  // namespace sorvane
