#pragma once
// Export: asks for a target file and writes what a viewer of the active book window shows (or the window's
// contents tree or result grid) with the exporter of the chosen file type: HTML, HTML inside PRE, plain text,
// or an outside exporter of the program settings (app/commands/exportrules.h). For an outside exporter the
// tagged lines go, balanced and between the envelope's lines, to the target's name with ".xml" appended, and
// its command is started with the envelope and the target as arguments; the reader does not wait for it; a
// command that cannot be started is reported by its name.
//
// The chosen name is completed with the type's extension first; a file that is there already under the
// completed name (the target, and the envelope) is replaced only when the person agrees for that name, and a
// symbolic link there is replaced by the new file, never written through.
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

class QWidget;

namespace sorvane {

class TDialogs;
class TProgramSettings;
class TfrmData;

// The save dialog's answer: the file, and the 1-based entry of the type list.
struct TSaveChoice {
  QString file;
  int filterIndex = 1;
};

class TExportDispatch {
 public:
  // Where an export takes its lines from (the number of the Export item that fired it).
  static constexpr int kSecondViewer = 2;
  static constexpr int kResultList = 3;
  // The most lines of a page an export writes.
  static constexpr std::int32_t kMaxExportLines = 5000;

  // settings: the program settings, which name the outside exporters; they outlive the dispatch.
  TExportDispatch(TDialogs& dialogs, const TProgramSettings& settings);

  // The save dialog, offered the suggested name and the type list; it does not ask about replacing a file.
  using TSaveDialog = std::function<std::optional<TSaveChoice>(QWidget* parent, const QString& suggested,
                                                               const QStringList& types)>;
  // Starts a program without waiting for it; false when it cannot be started.
  using TStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
  // Replaced by tests, which answer for the person and start nothing.
  void setRunSaveDialog(TSaveDialog runSaveDialog) { runSaveDialog_ = std::move(runSaveDialog); }
  void setStartDetached(TStarter startDetached) { startDetached_ = std::move(startDetached); }

  // Exports from the window by source (kSecondViewer, kResultList, else the main viewer). Nothing happens
  // without a book in the window or when the person cancels. Throws EEngineError when a file cannot be
  // written.
  void Export(TfrmData& window, int source);

  // The save dialog's type list in its stored form: the built-in types, then the outside exporters, read
  // from the program settings once, at the first export.
  const std::u16string& Filter() const { return filter_; }
  bool FilterBuilt() const { return filterBuilt_; }

 private:
  TSaveDialog runSaveDialog_;
  TStarter startDetached_;
  void BuildExportFilter();

  TDialogs& dialogs_;
  const TProgramSettings& settings_;
  std::u16string filter_;
  bool filterBuilt_ = false;
};

}  // namespace sorvane
