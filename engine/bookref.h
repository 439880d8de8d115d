#pragma once
// One counted hold on an open book of the book pool (engine/vdbpool.h): books are shared by every window that
// shows them and freed with their last hold.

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

  // A hold on the book at file, opened now or shared with its other holders. Empty when no such book exists;
  // throws EEngineError when the book cannot be opened or a missing book's name ends in ".vdb".
  static TBookRef Open(const std::filesystem::path& file);
  // One more hold on a book of the pool that is held already (the very object, even when its file changed
  // since); empty for null or for a book outside the pool.
  static TBookRef Hold(TSorvaneDB* book);

  TSorvaneDB* get() const { return book_; }
  TSorvaneDB* operator->() const { return book_; }
  explicit operator bool() const { return book_ != nullptr; }
  // Gives the reference back now.
  void reset();

 private:
  explicit TBookRef(TSorvaneDB* book) : book_(book) {}

  TSorvaneDB* book_ = nullptr;
};

}  // namespace sorvane
