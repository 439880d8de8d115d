// The bridge from the signals that end a process to one Qt signal on the event loop, and the handlers it
// installs and gives back. What the reader does on that Qt signal is the desktop's, tested with it.
#include "app/program/shutdownsignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <array>
#include <csignal>

#include "tests/app/appfixture.h"

namespace sorvane {
namespace {

constexpr std::array<int, 3> kShutdownSignals = {SIGTERM, SIGHUP, SIGINT};

using THandler = void (*)(int);

THandler currentHandler(int number) {
  struct sigaction now {};
  ::sigaction(number, nullptr, &now);
  return now.sa_handler;
}

void markerHandler(int) {}

// Whatever the three signals did before the test, they do again after it.
class ShutdownSignals : public ::testing::Test {
 protected:
  ShutdownSignals() {
    for (std::size_t i = 0; i < kShutdownSignals.size(); ++i)
      ::sigaction(kShutdownSignals[i], nullptr, &saved_[i]);
  }
  ~ShutdownSignals() override {
    for (std::size_t i = 0; i < kShutdownSignals.size(); ++i)
      ::sigaction(kShutdownSignals[i], &saved_[i], nullptr);
  }

 private:
  std::array<struct sigaction, kShutdownSignals.size()> saved_{};
};

// Each signal asks once, and not from inside its handler: the request comes when the event loop runs. A
// further signal while the reader closes asks nothing more.
TEST_F(ShutdownSignals, EachSignalBecomesOneRequestFromTheEventLoop) {
  for (const int first : kShutdownSignals) {
    SCOPED_TRACE(first);
    TShutdownSignals bridge;
    int requests = 0;
    QObject::connect(&bridge, &TShutdownSignals::shutdownRequested, [&] { ++requests; });
    ASSERT_EQ(::raise(first), 0);
    EXPECT_EQ(requests, 0);
    ASSERT_TRUE(test::waitUntil([&] { return requests > 0; }));
    const int second = first == SIGTERM ? SIGHUP : SIGTERM;
    ASSERT_EQ(::raise(second), 0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
  }
}

// While the object lives the handlers are its own; a signal that has asked once ends the process the usual
// way the next time, so a reader that cannot close can still be stopped; the object's end gives back the
// handlers there were before.
TEST_F(ShutdownSignals, HandlersLastAsLongAsTheObjectAndASecondSignalEndsTheProcess) {
  ::signal(SIGTERM, markerHandler);
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGINT, SIG_DFL);
  const std::array<THandler, 3> before = {markerHandler, SIG_IGN, SIG_DFL};
  {
    TShutdownSignals bridge;
    for (std::size_t i = 0; i < kShutdownSignals.size(); ++i) {
      SCOPED_TRACE(kShutdownSignals[i]);
      EXPECT_NE(currentHandler(kShutdownSignals[i]), before[i]);
      EXPECT_NE(currentHandler(kShutdownSignals[i]), SIG_DFL);
    }
    const THandler own = currentHandler(SIGINT);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_EQ(currentHandler(SIGINT), SIG_DFL);
    EXPECT_EQ(currentHandler(SIGTERM), own);
  }
  for (std::size_t i = 0; i < kShutdownSignals.size(); ++i) {
    SCOPED_TRACE(kShutdownSignals[i]);
    EXPECT_EQ(currentHandler(kShutdownSignals[i]), before[i]);
  }
}

}  // namespace
}  // namespace sorvane
