#pragma once
// What the application tests share: recording dialogs in place of modal ones, fixture books, and a program
// folder of their own with the desktop (and main window) built over it.

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/common/dialogs.h"
#include "app/mainwindow/mainwindow.h"
#include "app/program/desktop.h"
#include "engine/notes.h"
#include "tests/support/tempfolder.h"

class QAction;

namespace sorvane::test {

struct TShownMessage {
  TMessageKind kind;
  QString caption;
  QString text;
};

// Records every message and question instead of showing it; the file choosers answer with `chosenFile` and
// `saveFile`, a question with `confirmAnswer`, the colour chooser with `chosenColor`, and each records what
// it was offered.
class TRecordingDialogs final : public TDialogs {
 public:
  void message(QWidget* parent, TMessageKind kind, const QString& caption, const QString& text) override;
  QString chooseExistingFile(QWidget* parent, const QString& filter) override;
  bool confirm(QWidget* parent, const QString& caption, const QString& text) override;
  QString chooseSaveFile(QWidget* parent, const QString& suggestedName, const QString& filter) override;
  std::optional<std::uint32_t> chooseColor(QWidget* parent, std::uint32_t initial) override;

  std::vector<TShownMessage> messages;
  // Called with each message as it is shown, for a test that looks at what stands at that moment.
  std::function<void(const TShownMessage&)> onMessage;
  std::vector<TShownMessage> questions;
  QString chosenFile;
  bool confirmAnswer = true;
  QString saveFile;
  std::vector<QString> suggestedNames;
  std::optional<std::uint32_t> chosenColor;
  std::vector<std::uint32_t> initialColors;
};

struct TFixtureBook {
  std::u16string title = u"Test Book";
  std::uint32_t flags = 0;
  std::uint32_t marker = 0;
  bool damaged = false;                 // a wrong header checksum: the book cannot be opened
  std::string identifier = "testbook";  // names the book's section of the program settings
};

// Writes a small book that opens.
void writeBook(const std::filesystem::path& file, const TFixtureBook& book = {});

// Copies the reader's language files into folder.
void copyLanguageFiles(const std::filesystem::path& folder);

// A program folder in a temporary folder, with the desktop built over it and, on request, the main window.
// The application shows its error messages through `dialogs`; a test fails when an exception reached the
// application's last guard (no handler on its way caught it).
class TAppFixture : public ::testing::Test {
 protected:
  TAppFixture();
  ~TAppFixture() override;
  void TearDown() override;

  std::filesystem::path programFolder() const { return folder_.path(); }
  std::filesystem::path settingsFile() const { return folder_ / "sorvane3.ini"; }
  std::filesystem::path book(const std::string& name) const { return folder_ / name; }

  TfrmDesktop& makeDesktop();
  TfrmDesktop& desktop() { return *desktop_; }
  // The desktop and main window made from here on, and the application's error messages, show the real boxes
  // and dialogs (TQtDialogs), which run loops of their own, instead of recording them.
  void showRealDialogs();
  TfrmMain& makeMain(QStringList commandLine = {}, std::filesystem::path startFolder = {});
  // Frees the main window and the desktop as the program does at its end.
  void shutDown();

  TRecordingDialogs dialogs;

 private:
  std::int64_t escapedAtStart_ = 0;
  TQtDialogs realDialogs_;
  TDialogs* shown_ = &dialogs;
  TempFolder folder_;
  std::unique_ptr<TfrmDesktop> desktop_;
  std::unique_ptr<TfrmMain> main_;
};

// The window's one action for a key (the test fails when there is none, or more than one).
QAction* keyAction(QWidget& window, const QKeySequence& key);

// A list of notes as its annotation lines, joined by blanks.
std::string noteLines(const TNotes& list);

// Runs the event loop until condition holds or a generous limit passes; true iff it holds.
bool waitUntil(const std::function<bool()>& condition);

// The control of `parent` named `name`, reached as a person reaches it; a test fails (by the exception) when
// there is none.
template <typename T>
T& child(const QObject& parent, const QString& name) {
  T* found = parent.findChild<T*>(name);
  if (found == nullptr) throw std::runtime_error("no control named " + name.toStdString());
  return *found;
}

}  // namespace sorvane::test
