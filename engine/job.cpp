/*
 * Runs a TJob on a std::jthread whose lambda owns the job and its reports; runJob wraps them in a
 * TThreadControl that hands out the thread's stop token and forwards progress, and turns the job's
 * return or exception into a TJobEnd, which the ended report receives as the thread's last step.
 */
#include "engine/job.h"

#include <exception>

namespace sorvane {
namespace {

class TThreadControl final : public TJobControl {
 public:
  TThreadControl(std::stop_token stop, const TJobThread::TReports& reports)
      : stop_(std::move(stop)), reports_(reports) {}

  std::stop_token stopToken() const override { return stop_; }
  void progress(std::int64_t done, std::int64_t total) override {
    if (reports_.progress) reports_.progress(done, total);
  }

 private:
  std::stop_token stop_;
  // Refers to the reports held by the thread's lambda, which outlive this control for the whole of
  // runJob.
  const TJobThread::TReports& reports_;
};

TJobEnd runJob(const TJob& job, std::stop_token stop, const TJobThread::TReports& reports) {
  TThreadControl control(stop, reports);
  // Nothing may leave the thread as an exception: it would end the program.
  try {
    job(control);
  } catch (const std::exception& e) {
    return {TJobOutcome::kFailed, e.what()};
  } catch (...) {
    return {TJobOutcome::kFailed, "unknown error"};
  }
  return {stop.stop_requested() ? TJobOutcome::kCancelled : TJobOutcome::kDone, {}};
}

}  // namespace

TJobThread::TJobThread(TJob job, TReports reports)
    : thread_([job = std::move(job), reports = std::move(reports)](std::stop_token stop) {
        const TJobEnd end = runJob(job, stop, reports);
        if (reports.ended) reports.ended(end);
      }) {}

TJobThread::~TJobThread() {
  cancel();
  join();
}

void TJobThread::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace sorvane
