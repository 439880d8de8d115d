#include "engine/fileio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "engine/errors.h"

namespace sorvane {
namespace {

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

std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : ".";
}

// True iff path names something inside folder, both already free of links and of "." and "..".
bool liesIn(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end() && p != path.end();
}

// The file a save replaces: the one a symbolic link names when the policy lets the save follow it, else path
// itself (a rename over a link replaces the link, never what it names).
std::filesystem::path resolveTarget(const std::filesystem::path& path, TLinkPolicy links) {
  std::error_code ec;
  if (links == TLinkPolicy::ReplaceLinks || !std::filesystem::is_symlink(path, ec)) return path;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  if (ec) return path;
  if (links == TLinkPolicy::FollowLinks) return resolved;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(folderOf(path), ec);
  if (ec || !liesIn(resolved, folder) || !isBookSettingsName(resolved.filename())) return path;
  // A settings name on something that is no file (a folder, a FIFO) is no settings file either.
  const std::filesystem::file_status status = std::filesystem::status(resolved, ec);
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) ? path : resolved;
}

// ---- Temporary files ----

constexpr std::string_view kTemporaryPrefix = ".sorvane3-";
constexpr std::string_view kTemporarySuffix = ".tmp";
// A save writes or syncs its temporary file all along; one untouched for this long belongs to no save.
constexpr std::time_t kStaleAge = 24 * 60 * 60;

// Chosen once per run, so a temporary file tells this run from an earlier process that had the same pid.
unsigned runNumber() {
  static const unsigned number = std::random_device{}();
  return number;
}

// ".sorvane3-<hash of the target's name>.": the start of every temporary name of that target.
std::string temporaryStem(const std::filesystem::path& target) {
  std::string stem(kTemporaryPrefix);
  stem.append(nameHash(target.filename().string()).substr(0, 8)).append(".");
  return stem;
}

std::string uniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  std::string suffix = std::to_string(::getpid());
  suffix.append(".").append(std::to_string(runNumber())).append(".").append(std::to_string(counter++));
  return suffix.append(kTemporarySuffix);
}

// Creates a new file beside target (the rename stays inside one file system), with the usual 0666 less the
// umask, as any newly saved file gets. Returns its descriptor and sets name.
TFileDescriptor createTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& name) {
  const std::string stem = temporaryStem(target);
  for (int attempt = 0;; ++attempt) {
    name = folderOf(target) / (stem + uniqueSuffix());
    TFileDescriptor fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() >= 0) return fd;
    if (errno != EEXIST || attempt == 100) fail("Cannot create file", target, errno);
  }
}

// The process and run that made a temporary file, read from "<pid>.<run>.<n>.tmp".
struct TemporaryOwner {
  long pid = 0;
  unsigned long run = 0;
};

std::optional<TemporaryOwner> ownerOf(std::string_view rest) {
  if (!rest.ends_with(kTemporarySuffix)) return std::nullopt;
  rest.remove_suffix(kTemporarySuffix.size());
  unsigned long numbers[3] = {};
  const char* p = rest.data();
  const char* const end = p + rest.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (p == end || *p++ != '.')) return std::nullopt;
    const auto [next, error] = std::from_chars(p, end, numbers[i]);
    if (error != std::errc() || next == p) return std::nullopt;
    p = next;
  }
  if (p != end || numbers[0] == 0 || numbers[0] > 0x7FFFFFFF) return std::nullopt;
  return TemporaryOwner{long(numbers[0]), numbers[1]};
}

bool processAlive(long pid) {
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// A temporary file may still be in use while the process and run that made it go on; this run's own names
// are the current form only, so an older-form name with this pid is an earlier process's.
bool mayBeInUse(const TemporaryOwner& owner, bool currentForm) {
  if (owner.pid == ::getpid()) return currentForm && owner.run == runNumber();
  return processAlive(owner.pid);
}

bool untouchedForLong(const std::filesystem::path& file) {
  struct stat info {};
  return ::lstat(file.c_str(), &info) == 0 && std::time(nullptr) - info.st_mtime > kStaleAge;
}

// Removes the temporary files of target left by saves that were stopped before their rename.
void removeStaleTemporaries(const std::filesystem::path& target) {
  const std::string stem = temporaryStem(target);
  std::string olderStem = ".";
  olderStem.append(target.filename().string()).append(".");
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folderOf(target), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool currentForm = name.starts_with(stem);
    if (!currentForm && !name.starts_with(olderStem)) continue;
    const auto owner = ownerOf(std::string_view(name).substr((currentForm ? stem : olderStem).size()));
    if (!owner) continue;
    if (!mayBeInUse(*owner, currentForm) || untouchedForLong(it->path())) ::unlink(it->path().c_str());
  }
}

// ---- Replacing a file ----

void keepPermissionsOf(const std::filesystem::path& target, int fd) {
  struct stat old;
  if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
}

// A link that is being replaced by a file is no file its owner protected: only a file is checked.
bool refusedForWriting(const std::filesystem::path& target) {
  struct stat info;
  return ::lstat(target.c_str(), &info) == 0 && !S_ISLNK(info.st_mode) && ::access(target.c_str(), W_OK) != 0;
}

// Makes the rename itself durable; a folder that cannot be opened or synced leaves the save valid anyway.
void syncFolderOf(const std::filesystem::path& target) {
  TFileDescriptor dir(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TFileDescriptor::~TFileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool TFileDescriptor::close() {
  return ::close(std::exchange(fd_, -1)) == 0;
}

TFileDescriptor openRegularFile(const std::filesystem::path& path, TOpenLinks links) {
  // Without O_NONBLOCK, opening a FIFO waits until some other process opens it for writing.
  const int noFollow = links == TOpenLinks::Refuse ? O_NOFOLLOW : 0;
  TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | noFollow));
  if (fd.get() < 0) fail("Cannot open file", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) fail("Cannot open file", path, errno);
  if (S_ISDIR(info.st_mode)) fail("Cannot read file", path, EISDIR);
  if (!S_ISREG(info.st_mode))
    throw EEngineError("Cannot open file " + path.string() + ": not a regular file");
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    fail("Cannot open file", path, errno);
  return fd;
}

std::vector<std::uint8_t> readFileStart(const std::filesystem::path& path, std::size_t limit) {
  const TFileDescriptor fd = openRegularFile(path);
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0) bytes.reserve(std::min(std::size_t(info.st_size), limit));
  std::uint8_t chunk[65536];
  while (bytes.size() < limit) {
    const ssize_t n = ::read(fd.get(), chunk, std::min(sizeof chunk, limit - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("Cannot read file", path, errno);
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path) {
  return readFileStart(path, SIZE_MAX);
}

bool isBookSettingsName(const std::filesystem::path& name) {
  const std::string& text = name.native();
  static constexpr std::string_view kSuffix = ".vdb.ini";
  return text.size() > kSuffix.size() && text.ends_with(kSuffix);
}

bool linkNotFollowed(const std::filesystem::path& path, TLinkPolicy links) {
  std::error_code ec;
  return std::filesystem::is_symlink(path, ec) && resolveTarget(path, links) == path;
}

TFileReplacement::TFileReplacement(const std::filesystem::path& path, TLinkPolicy links)
    : path_(path), target_(resolveTarget(path, links)) {
  // The rename would replace a file that its owner made read-only; writing in place would have been refused.
  if (refusedForWriting(target_)) fail("Cannot create file", path_, errno);
  fd_ = createTemporaryBeside(target_, temporary_);
  keepPermissionsOf(target_, fd_.get());
}

TFileReplacement::~TFileReplacement() {
  if (!committed_) {
    fd_.close();
    ::unlink(temporary_.c_str());
  }
}

void TFileReplacement::write(Bytes bytes) {
  if (const int error = writeAll(fd_.get(), bytes)) fail("Cannot write file", path_, error);
}

void TFileReplacement::writeAt(Bytes bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_.get(), bytes.data(), bytes.size(), off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("Cannot write file", path_, n < 0 ? errno : EIO);
    bytes = bytes.subspan(std::size_t(n));
    offset += std::uint64_t(n);
  }
}

void TFileReplacement::commit() {
  if (::fsync(fd_.get()) != 0 || !fd_.close()) fail("Cannot write file", path_, errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("Cannot write file", path_, errno);
  committed_ = true;
  syncFolderOf(target_);
  removeStaleTemporaries(target_);
}

void writeFileAtomic(const std::filesystem::path& path, Bytes bytes, TLinkPolicy links) {
  TFileReplacement file(path, links);
  file.write(bytes);
  file.commit();
}

void copyFileAtomic(const std::filesystem::path& source, const std::filesystem::path& path) {
  const TFileDescriptor in = openRegularFile(source);
  TFileReplacement file(path);
  std::vector<std::uint8_t> chunk(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("Cannot read file", source, errno);
    if (n == 0) break;
    file.write(Bytes(chunk).first(std::size_t(n)));
  }
  file.commit();
}

void touchWithoutFollowing(const std::filesystem::path& path) {
  ::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

std::string nameHash(std::string_view text) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const char c : text) {
    hash ^= std::uint8_t(c);
    hash *= 0x100000001B3u;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) digits[std::size_t(i)] = kDigits[hash & 0xF];
  return digits;
}

}  // namespace sorvane
