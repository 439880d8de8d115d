#pragma once
// A whole file mapped read-only into memory for as long as the object lives. Books and the glyph tools'
// component table are read through it; every read goes through the span, so nothing outside the file is read.

#include <filesystem>

#include "engine/bytes.h"

namespace sorvane {

class TFileMapping {
 public:
  // Opens and maps the file. Throws EFileMappingError when it cannot be opened or mapped, or is no regular
  // file (see openRegularFile).
  explicit TFileMapping(const std::filesystem::path& path);
  ~TFileMapping();
  TFileMapping(const TFileMapping&) = delete;
  TFileMapping& operator=(const TFileMapping&) = delete;

  Bytes bytes() const { return {static_cast<const std::uint8_t*>(view_), size_}; }

 private:
  void* view_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace sorvane
