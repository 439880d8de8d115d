/*
 * Keeps one open TSorvaneDB per path key in a file-local map, with a count of the holds on it;
 * TBookRef is the handle that owns one hold. Open finds the pooled book or creates it, and adds
 * one to its count. Destroying, resetting or move-assigning a handle gives its hold back, and the
 * last release erases the entry, which frees the book. BookReferenceCount reports the count for a
 * path, or 0 when that path is not open.
 */
#include "app/bookref.h"

#include <map>
#include <memory>
#include <system_error>
#include <utility>

namespace sorvane {
namespace {

// Open books by canonical path, each with its count of references. This small pool stands in for the
// engine's book pool, which takes its place once it is there.
struct TPooledBook {
  std::unique_ptr<TSorvaneDB> book;
  int count = 0;
};
std::map<std::filesystem::path, TPooledBook> pool;

// The key is weakly canonical, so two spellings of one file share one entry; if that fails, the
// absolute path is used instead.
std::filesystem::path poolKey(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path key = std::filesystem::weakly_canonical(file, ec);
  return ec ? std::filesystem::absolute(file, ec) : key;
}

TSorvaneDB* openShared(const std::filesystem::path& file) {
  const std::filesystem::path key = poolKey(file);
  if (auto it = pool.find(key); it != pool.end()) {
    ++it->second.count;
    return it->second.book.get();
  }
  // A book that fails to open returns null and adds no entry, so a later Open tries the file
  // again.
  std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(key);
  if (book->failed()) return nullptr;
  TSorvaneDB* opened = book.get();
  pool.emplace(key, TPooledBook{std::move(book), 1});
  return opened;
}

// Searches linearly by pointer, and a pointer not in the pool is ignored. Erasing at count zero
// destroys the book through its unique_ptr.
void releaseShared(TSorvaneDB* book) {
  for (auto it = pool.begin(); it != pool.end(); ++it) {
    if (it->second.book.get() != book) continue;
    if (--it->second.count == 0) pool.erase(it);
    return;
  }
}

}  // namespace

TBookRef::~TBookRef() {
  reset();
}

// The moved-from handle is left holding null, so its destructor releases nothing and the count
// stays exact.
TBookRef::TBookRef(TBookRef&& other) noexcept : book_(std::exchange(other.book_, nullptr)) {}

TBookRef& TBookRef::operator=(TBookRef&& other) noexcept {
  // Without this check a self-move would release the hold in reset and then take back null.
  if (this != &other) {
    reset();
    book_ = std::exchange(other.book_, nullptr);
  }
  return *this;
}

TBookRef TBookRef::Open(const std::filesystem::path& file) {
  return TBookRef(openShared(file));
}

void TBookRef::reset() {
  if (book_ != nullptr) releaseShared(std::exchange(book_, nullptr));
}

int BookReferenceCount(const std::filesystem::path& file) {
  const auto it = pool.find(poolKey(file));
  return it == pool.end() ? 0 : it->second.count;
}

}  // namespace sorvane
