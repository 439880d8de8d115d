#pragma once
// The one shape of long work: a job runs on a thread of its own, reports how far it is as done of total
// steps, checks a stop request between its steps, and ends with an outcome. A job that throws has failed,
// with the message of what it threw; one that returns after a stop was requested was cancelled, whatever it
// found until then; any other is done. The engine's jobs (the pair indexes) run on TJobThread directly; the
// windows run theirs through app/common/jobrunner.h, which hands progress and the end to the window's
// thread.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace sorvane {

enum class TJobOutcome { kDone, kCancelled, kFailed };

// How a job ended; error is empty unless it failed.
struct TJobEnd {
  TJobOutcome outcome = TJobOutcome::kDone;
  std::string error;
};

// What a job sees of whoever runs it, on the job's thread.
class TJobControl {
 public:
  virtual ~TJobControl() = default;
  // Requested by a cancel or by the end of the runner: the job stops at its next check.
  virtual std::stop_token stopToken() const = 0;
  bool stopRequested() const { return stopToken().stop_requested(); }
  // The job is at `done` of `total` steps.
  virtual void progress(std::int64_t done, std::int64_t total) = 0;
};

using TJob = std::function<void(TJobControl& control)>;

class TJobThread {
 public:
  // Both are called on the job's thread: progress as the job reports it, then ended once, as the thread's
  // last work.
  struct TReports {
    std::function<void(std::int64_t done, std::int64_t total)> progress;
    std::function<void(const TJobEnd& end)> ended;
  };

  // Starts the job at once.
  explicit TJobThread(TJob job, TReports reports = {});
  // Requests the stop and waits for the job, which ends at its next check.
  ~TJobThread();
  TJobThread(const TJobThread&) = delete;
  TJobThread& operator=(const TJobThread&) = delete;

  void cancel() { thread_.request_stop(); }
  // Waits until the thread has ended.
  void join();

 private:
  std::jthread thread_;
};

}  // namespace sorvane
