#pragma once
// The sample library (scripts/samplelib.sh) and the component table that a build makes from the data the same
// script fetches. scripts/test.sh makes both before it builds and sets SORVANE_SAMPLES_REQUIRED, so there a
// test that needs them fails without them; a test run without them by hand is skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace sorvane::test {

// $SORVANE_LIBRARY, else build/library of the source folder.
inline std::filesystem::path sampleLibrary() {
  if (const char* folder = std::getenv("SORVANE_LIBRARY"); folder && *folder) return folder;
  return std::filesystem::path(SORVANE_SOURCE_DIR) / "build" / "library";
}

inline bool samplesRequired() {
  const char* required = std::getenv("SORVANE_SAMPLES_REQUIRED");
  return required && *required && std::string_view(required) != "0";
}

inline constexpr std::string_view kMakingSamples =
    " (scripts/samplelib.sh makes the sample books, and a build after it the component table)";

}  // namespace sorvane::test

// Ends the test when `file`, a sample book or the component table, is missing: a failure where the samples
// are required, else a skip.
#define SORVANE_NEEDS_SAMPLE(file)                                                                           \
  do {                                                                                                       \
    if (const std::filesystem::path sample_ = (file); !std::filesystem::exists(sample_)) {                   \
      if (::sorvane::test::samplesRequired()) FAIL() << "no " << sample_ << ::sorvane::test::kMakingSamples; \
      GTEST_SKIP() << "no " << sample_ << ::sorvane::test::kMakingSamples;                                   \
    }                                                                                                        \
  } while (false)
