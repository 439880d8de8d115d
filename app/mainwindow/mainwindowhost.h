#pragma once
// What the main window asks of the program that holds it: the program settings and options, the language,
// the book windows it opens, finds and feeds clipboard texts to, and the end of the run. The desktop gives
// it.

#include <QString>
#include <filesystem>
#include <vector>

#include "app/common/dialogs.h"
#include "app/common/readeroptions.h"

namespace sorvane {

class TfrmData;
class TfrmMain;
class TProgramSettings;

class TMainWindowHost {
 public:
  virtual ~TMainWindowHost() = default;
  // The main window of the run, or null: it gets out of the way when a book window opens and comes back when
  // the last one closes, and the book windows bring it forward and switch its clipboard watch.
  virtual void SetMainWindow(TfrmMain* main) = 0;
  // The program settings file and the program folder.
  virtual TProgramSettings& Settings() = 0;
  virtual const TReaderOptions& Options() const = 0;
  // Makes language index current for every window.
  virtual void LanguageClick(int index) = 0;
  // The window that shows the book at file, or nullptr; a new window on it moved to link, or nullptr when
  // none opens (the person was told why).
  virtual TfrmData* FindBookWindow(const std::filesystem::path& file) const = 0;
  virtual TfrmData* OpenBookWindow(const std::filesystem::path& file, const QString& link) = 0;
  // Opens each file whose extension is exactly ".vdb".
  virtual void OpenDroppedFiles(const std::vector<std::filesystem::path>& files) = 0;
  // The open book windows, in the order of their slots, and how many there are.
  virtual std::vector<TfrmData*> BookWindows() const = 0;
  virtual int OpenWindowCount() const = 0;
  // Whether the person asked for the end of the run, and asking for it.
  virtual bool ExitRequested() const = 0;
  virtual void RequestExit() = 0;
  // Ends the run: saves every book window and the program settings, then tells what the saves reported.
  // REQUIRES: no loop of a box, a dialog or a menu on the stack (app/common/nestedloops.h).
  virtual void EndRun(TTelling telling) = 0;
  // The end was asked for from outside while EndRun's box shows: nobody may be there to answer it, so the box
  // closes and what it tells goes to standard error. Nothing otherwise.
  virtual void TellEndOnStandardError() = 0;
};

}  // namespace sorvane
