/*
 * Move-only owner of one counted pool hold on a book. Open and Hold take the hold through the
 * pool, and reset, the destructor and move assignment give it back through ReleaseDatabase.
 */
#include "engine/bookref.h"

#include <utility>

#include "engine/vdbpool.h"

namespace sorvane {

TBookRef::~TBookRef() {
  reset();
}

TBookRef::TBookRef(TBookRef&& other) noexcept : book_(std::exchange(other.book_, nullptr)) {}

TBookRef& TBookRef::operator=(TBookRef&& other) noexcept {
  if (this != &other) {
    reset();
    book_ = std::exchange(other.book_, nullptr);
  }
  return *this;
}

TBookRef TBookRef::Open(const std::filesystem::path& file) {
  return TBookRef(OpenDatabase(file));
}

TBookRef TBookRef::Hold(TSorvaneDB* book) {
  // A failed retain yields an empty reference, so no release is later made for a hold never taken.
  return RetainDatabase(book) ? TBookRef(book) : TBookRef();
}

void TBookRef::reset() {
  if (book_ != nullptr) ReleaseDatabase(std::exchange(book_, nullptr));
}

}  // namespace sorvane
