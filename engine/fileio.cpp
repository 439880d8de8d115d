#include "engine/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "engine/errors.h"

namespace sorvane {
namespace {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a failure of close (a delayed write error) can be seen. Returns true iff it succeeded.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Removes the temporary file unless the rename has given it the target's name.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!renamed_) ::unlink(path_.c_str());
  }
  const std::filesystem::path& path() const { return path_; }
  void markRenamed() { renamed_ = true; }

 private:
  std::filesystem::path path_;
  bool renamed_ = false;
};

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
  throw EEngineError(std::string(what) + " " + path.string() + ": " + std::system_category().message(error));
}

// Returns 0 or the error number of the failed write.
int writeAll(int fd, Bytes bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes = bytes.subspan(std::size_t(n));
  }
  return 0;
}

// Saving through a symbolic link replaces the file it points to, not the link.
std::filesystem::path resolveTarget(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : resolved;
}

std::string uniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  return std::to_string(::getpid()) + "." + std::to_string(seed) + "." + std::to_string(counter++);
}

// Creates a new file beside target (the rename stays inside one file system), with the usual 0666 less the
// umask, as any newly saved file gets. Returns its descriptor and sets name.
int createTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& name) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  for (int attempt = 0;; ++attempt) {
    // Built by appending: GCC 12 warns wrongly (-Wrestrict) about a literal + string chain here.
    std::string temporary = ".";
    temporary.append(target.filename().string()).append(".").append(uniqueSuffix()).append(".tmp");
    name = folder / temporary;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST || attempt == 100) fail("Cannot create file", target, errno);
  }
}

void keepPermissionsOf(const std::filesystem::path& target, int fd) {
  struct stat old;
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
}

// Makes the rename itself durable; a folder that cannot be opened or synced leaves the save valid anyway.
void syncFolderOf(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

// The new contents come from fill, which writes them to the temporary file's descriptor or throws.
void replaceFileAtomic(const std::filesystem::path& path, const std::function<void(int fd)>& fill) {
  const std::filesystem::path target = resolveTarget(path);
  // The rename would replace a file that its owner made read-only; writing in place would have been refused.
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) {
    fail("Cannot create file", path, errno);
  }
  std::filesystem::path name;
  UniqueFd fd(createTemporaryBeside(target, name));
  TemporaryFile temporary(std::move(name));
  keepPermissionsOf(target, fd.get());
  fill(fd.get());
  if (::fsync(fd.get()) != 0 || !fd.close()) fail("Cannot write file", path, errno);
  if (::rename(temporary.path().c_str(), target.c_str()) != 0) fail("Cannot write file", path, errno);
  temporary.markRenamed();
  syncFolderOf(target);
}

}  // namespace

std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) fail("Cannot open file", path, errno);
  std::vector<std::uint8_t> bytes;
  struct stat info;
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) bytes.reserve(std::size_t(info.st_size));
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("Cannot read file", path, errno);
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

void writeFileAtomic(const std::filesystem::path& path, Bytes bytes) {
  replaceFileAtomic(path, [&](int fd) {
    if (const int error = writeAll(fd, bytes)) fail("Cannot write file", path, error);
  });
}

void copyFileAtomic(const std::filesystem::path& source, const std::filesystem::path& path) {
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) fail("Cannot open file", source, errno);
  replaceFileAtomic(path, [&](int fd) {
    std::vector<std::uint8_t> chunk(1 << 20);
    for (;;) {
      const ssize_t n = ::read(in.get(), chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("Cannot read file", source, errno);
      if (n == 0) return;
      if (const int error = writeAll(fd, Bytes(chunk).first(std::size_t(n))))
        fail("Cannot write file", path, error);
    }
  });
}

}  // namespace sorvane
