#include "engine/filemapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/errors.h"
#include "engine/fileio.h"

namespace sorvane {
namespace {

// ---- The bus-error guard ----
// The handler may run at any moment on any thread: it neither locks nor allocates, and reads only this fixed
// table of atomics. A slot is claimed (free -> claimed), filled and then made live; it is taken out of the
// handler's sight (live -> claimed) before its pages are unmapped, and freed after.

constexpr std::size_t kMaxGuardedMappings = 1024;

enum TSlotState : int { kSlotFree, kSlotClaimed, kSlotLive };

struct TGuardedRange {
  std::atomic<int> state{kSlotFree};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> damaged{false};
};

TGuardedRange guardedRanges[kMaxGuardedMappings];
std::uintptr_t pageSize = 4096;  // set before the handler is installed
struct sigaction previousBusAction {};
std::once_flag busHandlerInstalled;

// Puts private zero pages over [the page of address, end): the read that faulted resumes on them. True iff
// they are in place.
bool zeroFrom(std::uintptr_t address, std::uintptr_t end) {
  const std::uintptr_t from = address & ~(pageSize - 1);
  const std::uintptr_t to = (end + pageSize - 1) & ~(pageSize - 1);
  void* const zeros = ::mmap(reinterpret_cast<void*>(from), to - from, PROT_READ,
                             MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return zeros != MAP_FAILED;
}

// A bus error that is none of ours goes where it would have gone without the guard.
void passOn(int signal, siginfo_t* info, void* context) {
  if (previousBusAction.sa_flags & SA_SIGINFO) {
    previousBusAction.sa_sigaction(signal, info, context);
    return;
  }
  if (previousBusAction.sa_handler == SIG_IGN && info->si_code <= 0) return;  // a sent one, ignored
  if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
    previousBusAction.sa_handler(signal);
    return;
  }
  // The default action ends the process: the signal is raised again under it, and is taken as soon as the
  // handler returns, before a faulting read could run again.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

void onBusError(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  // Only a fault on a read of a mapped page past the file's end is ours; a bus error sent by a program has
  // no fault address.
  if (info->si_code == BUS_ADRERR) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (TGuardedRange& range : guardedRanges) {
      if (range.state.load(std::memory_order_acquire) != kSlotLive) continue;
      const std::uintptr_t end = range.end.load(std::memory_order_relaxed);
      if (address < range.begin.load(std::memory_order_relaxed) || address >= end) continue;
      if (!zeroFrom(address, end)) break;
      range.damaged.store(true, std::memory_order_release);
      errno = savedErrno;
      return;
    }
  }
  errno = savedErrno;
  passOn(signal, info, context);
}

// Installed at the first mapping rather than at start-up, so that it comes after any handler a sanitizer
// installs at start-up, and passes on to it.
void installBusHandler() {
  pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previousBusAction);
}

// The slot now guarding [view, view + size); -1 when the table is full.
int guardRange(const void* view, std::size_t size) {
  std::call_once(busHandlerInstalled, installBusHandler);
  for (std::size_t i = 0; i < kMaxGuardedMappings; ++i) {
    TGuardedRange& range = guardedRanges[i];
    int expected = kSlotFree;
    if (!range.state.compare_exchange_strong(expected, kSlotClaimed, std::memory_order_acquire)) continue;
    range.begin.store(reinterpret_cast<std::uintptr_t>(view), std::memory_order_relaxed);
    range.end.store(reinterpret_cast<std::uintptr_t>(view) + size, std::memory_order_relaxed);
    range.damaged.store(false, std::memory_order_relaxed);
    range.state.store(kSlotLive, std::memory_order_release);
    return int(i);
  }
  return -1;
}

}  // namespace

namespace {

TFileIdentity identityOf(const struct stat& st) {
  return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
          std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

}  // namespace

TFileIdentity FileIdentity(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? identityOf(st) : TFileIdentity{};
}

TFileIdentity FileIdentity(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? identityOf(st) : TFileIdentity{};
}

TFileMapping::TFileStamp TFileMapping::stampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

TFileMapping::TFileMapping(const std::filesystem::path& path, TOpenLinks links) {
  std::error_code ec;
  path_ = std::filesystem::absolute(path, ec);
  if (ec) path_ = path;
  TFileDescriptor fd;
  try {
    fd = openRegularFile(path, links);
  } catch (const EEngineError&) {
    throw EFileMappingError("Could not create file mapping object");
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw EFileMappingError("Could not create file mapping object");
  opened_ = stampOf(st);
  identity_ = identityOf(st);
  size_ = std::size_t(st.st_size);
  if (size_ > 0) {
    view_ = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd.get(), 0);
    if (view_ == MAP_FAILED) {
      view_ = nullptr;
      throw EFileMappingError("Could not map file");
    }
    // A book is an index: an open reads a few pages here and there, a search a few posting lists. Without
    // this each first touch would read ahead megabytes of a cold file that nothing asked for.
    ::madvise(view_, size_, MADV_RANDOM);
    guard_ = guardRange(view_, size_);
  }
  // The mapping keeps the file's pages; the descriptor closes as it goes.
}

TFileMapping::~TFileMapping() {
  if (guard_ >= 0) guardedRanges[guard_].state.store(kSlotClaimed, std::memory_order_release);
  // Unmaps the file's pages and any zero pages put in their place alike.
  if (view_) ::munmap(view_, size_);
  if (guard_ >= 0) guardedRanges[guard_].state.store(kSlotFree, std::memory_order_release);
}

namespace {

// The pages holding the part, when it lies inside the mapping [base, base + size): their start and length.
std::optional<std::pair<void*, std::size_t>> pagesOf(const void* view, std::size_t size, Bytes part) {
  const auto base = reinterpret_cast<std::uintptr_t>(view);
  const auto from = reinterpret_cast<std::uintptr_t>(part.data());
  if (!view || part.empty() || from < base || part.size() > size - (from - base)) return std::nullopt;
  const std::uintptr_t start = from & ~(std::uintptr_t(::sysconf(_SC_PAGESIZE)) - 1);
  return std::pair(reinterpret_cast<void*>(start), std::size_t(from + part.size() - start));
}

}  // namespace

void TFileMapping::prefetch(Bytes part) const {
  if (const auto pages = pagesOf(view_, size_, part)) ::madvise(pages->first, pages->second, MADV_WILLNEED);
}

void TFileMapping::populate(Bytes part) const {
  const auto pages = pagesOf(view_, size_, part);
  if (!pages) return;
  // The mapping reads no page ahead of a fault (MADV_RANDOM): without this a cold part would be read a page
  // at a time.
  ::madvise(pages->first, pages->second, MADV_WILLNEED);
  // Fails without harm on a system that lacks it (before Linux 5.14) or for pages the file no longer holds.
  ::madvise(pages->first, pages->second, MADV_POPULATE_READ);
}

void TFileMapping::release() const {
  // The mapping is shared and read-only: dropping its pages loses nothing.
  if (view_) ::madvise(view_, size_, MADV_DONTNEED);
}

bool TFileMapping::damaged() const {
  return guard_ >= 0 && guardedRanges[guard_].damaged.load(std::memory_order_acquire);
}

bool TFileMapping::changedOnDisk() const {
  if (damaged()) return true;
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) return true;
  const TFileStamp now = stampOf(st);
  return now.device != opened_.device || now.inode != opened_.inode || now.size != opened_.size ||
         now.modified.tv_sec != opened_.modified.tv_sec || now.modified.tv_nsec != opened_.modified.tv_nsec;
}

bool TFileMapping::stillAtPath(struct stat& st) const {
  return ::lstat(path_.c_str(), &st) == 0 && st.st_dev == opened_.device && st.st_ino == opened_.inode;
}

bool TFileMapping::cutShort() const {
  if (damaged()) return true;
  struct stat st {};
  return stillAtPath(st) && st.st_size < opened_.size;
}

void TFileMapping::removeFromDisk() const {
  struct stat st {};
  if (stillAtPath(st)) ::unlink(path_.c_str());
}

std::unique_ptr<TFileMapping> MapCacheFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    ::unlink(path.c_str());
    return nullptr;
  }
  try {
    // Refused here too: a link put in place after the look above is never opened.
    return std::make_unique<TFileMapping>(path, TOpenLinks::Refuse);
  } catch (const EEngineError&) {
    return nullptr;
  }
}

}  // namespace sorvane
