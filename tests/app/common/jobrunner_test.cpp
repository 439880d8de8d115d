// Long work run off the window's thread: what the job reports arrives on the owner's thread in order, a
// cancel ends it as cancelled, and a runner dropped mid-job stops it and delivers nothing more.
#include "app/common/jobrunner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "tests/app/appfixture.h"
#include "tests/support/waitforstop.h"

namespace sorvane {
namespace {

// Everything a runner delivered, in order, and whether each came on the test's thread.
struct TDelivered {
  QStringList said;
  bool offThread = false;
  std::optional<TJobOutcome> outcome;
  QString error;

  void note(const QString& text) {
    said << text;
    offThread = offThread || QThread::currentThread() != QCoreApplication::instance()->thread();
  }
  void record(TJobRunner& runner) {
    QObject::connect(&runner, &TJobRunner::progress, [this](qint64 done, qint64 total) {
      note(QStringLiteral("%1/%2").arg(done).arg(total));
    });
    QObject::connect(&runner, &TJobRunner::finished, [this](TJobOutcome o, const QString& e) {
      note(QStringLiteral("finished"));
      outcome = o;
      error = e;
    });
  }
};

TEST(JobRunner, DeliversProgressAndPostsInOrderOnTheOwnersThreadThenTheEnd) {
  const struct {
    const char* name;
    std::function<void(TJobControl&)> last;
    bool cancel;
    TJobOutcome outcome;
    QString error;
  } cases[] = {
      {"done", [](TJobControl&) {}, false, TJobOutcome::kDone, ""},
      {"failed", [](TJobControl&) { throw std::runtime_error("Error Loading x.vdb"); }, false,
       TJobOutcome::kFailed, "Error Loading x.vdb"},
      {"cancelled", test::waitForStop, true, TJobOutcome::kCancelled, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDelivered delivered;
    TJobRunner runner;
    delivered.record(runner);
    std::atomic<bool> reported{false};
    ASSERT_TRUE(runner.start([&](TJobControl& control) {
      for (int i = 1; i <= 50; ++i) {
        control.progress(i, 50);
        if (i % 10 == 0) runner.post([&delivered, i] { delivered.note(QStringLiteral("post %1").arg(i)); });
      }
      reported = true;
      c.last(control);
    }));
    EXPECT_FALSE(runner.start([](TJobControl&) {}));  // one job at a time
    ASSERT_TRUE(test::waitUntil([&] { return reported.load(); }));
    if (c.cancel) runner.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return delivered.outcome.has_value(); }));

    QStringList expected;
    for (int i = 1; i <= 50; ++i) {
      expected << QStringLiteral("%1/50").arg(i);
      if (i % 10 == 0) expected << QStringLiteral("post %1").arg(i);
    }
    expected << QStringLiteral("finished");
    EXPECT_EQ(delivered.said, expected);
    EXPECT_FALSE(delivered.offThread);
    EXPECT_EQ(*delivered.outcome, c.outcome);
    EXPECT_EQ(delivered.error, c.error);
    EXPECT_FALSE(runner.running());
    // The next job may start once the last has finished.
    EXPECT_TRUE(runner.start([](TJobControl&) {}));
  }
}

// A runner dropped while its job waits for nothing but the stop: the job is stopped and waited for, and what
// it reported but was not yet delivered never arrives.
TEST(JobRunner, DroppingItMidJobStopsTheJobAndDeliversNothingMore) {
  TDelivered delivered;
  std::atomic<bool> waiting{false};
  std::atomic<bool> sawStop{false};
  {
    TJobRunner runner;
    delivered.record(runner);
    runner.start([&](TJobControl& control) {
      control.progress(1, 2);
      waiting = true;
      test::waitForStop(control);
      sawStop = control.stopRequested();
      control.progress(2, 2);
    });
    ASSERT_TRUE(test::waitUntil([&] { return waiting.load(); }));
  }
  EXPECT_TRUE(sawStop);
  QCoreApplication::processEvents();
  EXPECT_FALSE(delivered.outcome.has_value());
  EXPECT_FALSE(delivered.said.contains(QStringLiteral("2/2")));
}

// A job waiting in the events of its thread gives them up when stopped.
TEST(JobRunner, AStopEndsTheEventsAJobRuns) {
  TDelivered delivered;
  TJobRunner runner;
  delivered.record(runner);
  std::atomic<bool> running{false};
  runner.start([&](TJobControl& control) {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] { running = true; });
    RunJobEvents(loop, control.stopToken());
  });
  ASSERT_TRUE(test::waitUntil([&] { return running.load(); }));
  runner.cancel();
  ASSERT_TRUE(test::waitUntil([&] { return delivered.outcome.has_value(); }));
  EXPECT_EQ(*delivered.outcome, TJobOutcome::kCancelled);
}

}  // namespace
}  // namespace sorvane
