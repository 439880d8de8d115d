#pragma once
// One counted reference to an open book of the book pool: books are shared by every window that shows them
// and freed with their last reference.

#include <filesystem>

#include "engine/vdb.h"

namespace sorvane {

class TBookRef {
 public:
  TBookRef() = default;
  ~TBookRef();
  TBookRef(TBookRef&& other) noexcept;
  TBookRef& operator=(TBookRef&& other) noexcept;
  TBookRef(const TBookRef&) = delete;
  TBookRef& operator=(const TBookRef&) = delete;

  // A reference to the book at file, opened now or shared with its other holders. Empty when no such book
  // exists; throws EEngineError when the book cannot be opened.
  static TBookRef Open(const std::filesystem::path& file);

  TSorvaneDB* get() const { return book_; }
  TSorvaneDB* operator->() const { return book_; }
  explicit operator bool() const { return book_ != nullptr; }
  // Gives the reference back now.
  void reset();

 private:
  explicit TBookRef(TSorvaneDB* book) : book_(book) {}

  TSorvaneDB* book_ = nullptr;
};

// The number of references held on the book at file (0 when it is not open).
int BookReferenceCount(const std::filesystem::path& file);

}  // namespace sorvane
