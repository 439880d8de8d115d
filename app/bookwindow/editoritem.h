#pragma once
// The item of a viewer's popup (without a selection) that opens the passage's source file in the outside
// editor (app/bookwindow/outsideeditor.h): "mIkw", shown only while the line the popup is for has a source
// file and the program settings name an editor. The window prepares it each time the popup opens and runs it
// when chosen.

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/bookwindow/outsideeditor.h"

class QAction;
class QMenu;

namespace sorvane {

class TSorvaneDB;

class TEditorItem : public QObject {
  Q_OBJECT

 public:
  // Adds the item to menu; starter starts the editor.
  TEditorItem(QMenu& menu, TProgramStarter starter, QObject* parent = nullptr);

  // Shows the item only when templ names a program and the book's line has a source file.
  void prepare(const TSorvaneDB* book, std::int32_t line, std::u16string_view templ);
  // The editor started at the prepared file and line; false when there is none or it could not be started.
  bool run();

  QAction* action() const { return mIkw; }
  // The program of the prepared command, for a message when it cannot be started.
  QString program() const { return command_ ? command_->program : QString(); }

 private:
  QAction* mIkw = nullptr;
  std::optional<TEditorCommand> command_;
  TProgramStarter starter_;
};

}  // namespace sorvane
