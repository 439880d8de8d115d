#include "app/bookwindow/editoritem.h"

#include <QAction>

namespace sorvane {

TEditorItem::TEditorItem(QAction& item, TProgramStarter starter, QObject* parent)
    : QObject(parent), mIkw(&item), starter_(std::move(starter)) {
  mIkw->setVisible(false);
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
  return command_ && starter_ && starter_(command_->program, command_->arguments);
}

}  // namespace sorvane
