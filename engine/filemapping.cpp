#include "engine/filemapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/errors.h"

namespace sorvane {

TFileMapping::TFileMapping(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFileMappingError("Invalid parameters. Could not create file mapping object");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EFileMappingError("Could not create file mapping object");
  }
  size_ = std::size_t(st.st_size);
  if (size_ > 0) {
    view_ = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
    if (view_ == MAP_FAILED) {
      view_ = nullptr;
      ::close(fd);
      throw EFileMappingError("Could not map file");
    }
  }
  // The mapping keeps the file's pages; the descriptor is no longer needed.
  ::close(fd);
}

TFileMapping::~TFileMapping() {
  if (view_) ::munmap(view_, size_);
}

}  // namespace sorvane
