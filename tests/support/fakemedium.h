#pragma once
// A file-system probe that plays a read-only medium: nothing under one folder may be changed, and the test
// holds for root too, for whom every permission check passes.

#include <filesystem>

#include "engine/platform.h"

namespace sorvane::test {

class FakeMedium : public TFileSystemProbe {
 public:
  explicit FakeMedium(std::filesystem::path readOnly) : readOnly_(std::move(readOnly)) {}
  bool writable(const std::filesystem::path& path) const override {
    const auto rel = path.lexically_relative(readOnly_);
    return rel.empty() || *rel.begin() == "..";
  }

 private:
  std::filesystem::path readOnly_;
};

}  // namespace sorvane::test
