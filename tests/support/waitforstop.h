#pragma once
// A job that never ends by itself: it waits until its stop is requested.

#include <condition_variable>
#include <mutex>

#include "engine/job.h"

namespace sorvane::test {

inline void waitForStop(TJobControl& control) {
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  never.wait(lock, control.stopToken(), [] { return false; });
}

}  // namespace sorvane::test
