#pragma once
// FIFOs standing where the reader expects files. A read that waits for a FIFO's writer would hold a test up
// for ever; the guard, after a while, opens each FIFO for writing and closes it again, which ends such a wait
// (the reader sees an empty file), and tells afterwards whether it had to.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace sorvane::test {

// Makes a FIFO at path, or throws std::runtime_error.
void makeFifo(const std::filesystem::path& path);

class FifoGuard {
 public:
  explicit FifoGuard(std::vector<std::filesystem::path> fifos,
                     std::chrono::milliseconds patience = std::chrono::seconds(5));
  FifoGuard(const FifoGuard&) = delete;
  FifoGuard& operator=(const FifoGuard&) = delete;
  ~FifoGuard();

  // True iff some read was waiting on a FIFO when the patience ran out.
  bool hadToRelease() const { return released_; }

 private:
  void watch(std::chrono::milliseconds patience);

  std::vector<std::filesystem::path> fifos_;
  std::mutex mutex_;
  std::condition_variable stopping_;
  bool stop_ = false;
  std::atomic<bool> released_{false};
  std::thread watcher_;
};

}  // namespace sorvane::test
