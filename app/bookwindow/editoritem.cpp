/*
 * Adds the hidden "mIkw" action to the popup; each prepare turns the book's line and the editor
 * template into a command, or none, and shows the action only when there is one, which run then
 * hands to the starter.
 */
#include "app/bookwindow/editoritem.h"

#include <QAction>
#include <QMenu>

namespace sorvane {

TEditorItem::TEditorItem(QMenu& menu, TProgramStarter starter, QObject* parent)
    : QObject(parent), starter_(std::move(starter)) {
  mIkw = new QAction(QStringLiteral("Open With Inkwright"), &menu);
  mIkw->setObjectName(QStringLiteral("mIkw"));
  mIkw->setVisible(false);
  menu.addAction(mIkw);
}

void TEditorItem::prepare(const TSorvaneDB* book, std::int32_t line, std::u16string_view templ) {
  command_.reset();
  if (book && !templ.empty()) {
    if (const std::optional<TSourcePlace> place = SourcePlaceOfLine(*book, line))
      command_ = EditorCommand(templ, place->file, place->line);
  }
  mIkw->setVisible(command_.has_value());
}

bool TEditorItem::run() {
  // False when nothing was prepared, no starter was given, or the starter reports failure.
  return command_ && starter_ && starter_(command_->program, command_->arguments);
}

}  // namespace sorvane
