#pragma once
// The one exception type of the engine. It carries the fixed English message of the failure; callers in the
// user interface catch it at every entry point a person triggers and show the message.

#include <stdexcept>
#include <string>

namespace sorvane {

class EEngineError : public std::runtime_error {
 public:
  explicit EEngineError(const std::string& message) : std::runtime_error(message) {}
};

// Failures of mapping a file into memory.
class EFileMappingError : public EEngineError {
 public:
  using EEngineError::EEngineError;
};

}  // namespace sorvane
