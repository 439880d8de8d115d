#pragma once
// What the action set asks of the program rather than of the book window a command runs on: the open book
// windows (some marks show program-wide state), the program-wide options its commands flip, and a new
// window on a book. The desktop gives it.

#include <QString>
#include <filesystem>
#include <vector>

#include "app/common/readeroptions.h"

namespace sorvane {

class TfrmData;

class TActionHost {
 public:
  virtual ~TActionHost() = default;
  // The open book windows, in the order of their slots.
  virtual std::vector<TfrmData*> BookWindows() const = 0;
  virtual const TReaderOptions& Options() const = 0;
  // Makes options current for the program and every book window.
  virtual void SetOptions(const TReaderOptions& options) = 0;
  // A new window on the book at file moved to link, or nullptr when none opens (the person was told why).
  virtual TfrmData* OpenBookWindow(const std::filesystem::path& file, const QString& link) = 0;
};

}  // namespace sorvane
