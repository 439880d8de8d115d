#include "engine/filemapping.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include "engine/errors.h"
#include "engine/fileio.h"

namespace sorvane {

TFileMapping::TFileMapping(const std::filesystem::path& path) {
  TFileDescriptor fd;
  try {
    fd = openRegularFile(path);
  } catch (const EEngineError&) {
    throw EFileMappingError("Could not create file mapping object");
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw EFileMappingError("Could not create file mapping object");
  size_ = std::size_t(st.st_size);
  if (size_ > 0) {
    view_ = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd.get(), 0);
    if (view_ == MAP_FAILED) {
      view_ = nullptr;
      throw EFileMappingError("Could not map file");
    }
  }
  // The mapping keeps the file's pages; the descriptor closes as it goes.
}

TFileMapping::~TFileMapping() {
  if (view_) ::munmap(view_, size_);
}

}  // namespace sorvane
