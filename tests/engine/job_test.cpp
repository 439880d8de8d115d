// The engine's shape of long work: how a job's end is told, its progress in order, and a stop that reaches a
// job waiting for it.
#include "engine/job.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tests/support/waitforstop.h"

namespace sorvane {
namespace {

TEST(JobThread, EndsDoneCancelledOrFailedAfterItsProgressInOrder) {
  const struct {
    const char* name;
    TJob job;
    bool cancel;
    TJobOutcome outcome;
    std::string error;
  } cases[] = {
      {"returns", [](TJobControl&) {}, false, TJobOutcome::kDone, ""},
      {"throws", [](TJobControl&) { throw std::runtime_error("Error Loading x.vdb"); }, false,
       TJobOutcome::kFailed, "Error Loading x.vdb"},
      {"stopped", test::waitForStop, true, TJobOutcome::kCancelled, ""},
      {"throws when stopped",
       [](TJobControl& control) {
         test::waitForStop(control);
         throw std::runtime_error("cut short");
       },
       true, TJobOutcome::kFailed, "cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::int64_t, std::int64_t>> steps;
    std::promise<TJobEnd> ended;
    TJobThread thread(
        [&c](TJobControl& control) {
          for (std::int64_t i = 1; i <= 3; ++i) control.progress(i, 3);
          c.job(control);
        },
        {[&](std::int64_t done, std::int64_t total) { steps.emplace_back(done, total); },
         [&](const TJobEnd& end) { ended.set_value(end); }});
    if (c.cancel) thread.cancel();
    const TJobEnd end = ended.get_future().get();
    thread.join();

    EXPECT_EQ(end.outcome, c.outcome);
    EXPECT_EQ(end.error, c.error);
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {{1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(steps, expected);
  }
}

// Its end stops the job: a thread dropped mid-job does not wait for work that never ends by itself.
TEST(JobThread, DroppingItStopsTheJobAndWaitsForIt) {
  std::promise<void> started;
  bool sawStop = false;
  std::optional<TJobEnd> end;
  {
    TJobThread thread(
        [&](TJobControl& control) {
          started.set_value();
          test::waitForStop(control);
          sawStop = control.stopRequested();
        },
        {{}, [&](const TJobEnd& e) { end = e; }});
    started.get_future().wait();
  }
  EXPECT_TRUE(sawStop);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->outcome, TJobOutcome::kCancelled);
}

}  // namespace
}  // namespace sorvane
