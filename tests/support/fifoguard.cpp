/*
 * A watcher thread waits out the patience, returning early if the guard is destroyed first. It
 * then opens each FIFO for writing every 10 ms and closes it again, setting released_ when an open
 * succeeds. The destructor sets stop_ under the mutex, wakes the thread and joins it.
 */
#include "tests/support/fifoguard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace sorvane::test {

void makeFifo(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO");
}

FifoGuard::FifoGuard(std::vector<std::filesystem::path> fifos, std::chrono::milliseconds patience)
    : fifos_(std::move(fifos)), watcher_([this, patience] { watch(patience); }) {}

FifoGuard::~FifoGuard() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopping_.notify_all();
  watcher_.join();
}

void FifoGuard::watch(std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  if (stopping_.wait_for(lock, patience, [this] { return stop_; })) return;
  do {
    // Opening for writing without waiting succeeds only while a reader has the FIFO open.
    for (const std::filesystem::path& fifo : fifos_) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      released_ = true;
      ::close(fd);
    }
  } while (!stopping_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop_; }));
}

}  // namespace sorvane::test
