#include "app/common/nestedloops.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <vector>

namespace sorvane {
namespace {

// The boxes and dialogs that wait for the person: an exec'd dialog is shown modal.
bool waitsForThePerson(const QWidget& widget) {
  return widget.isVisible() && (widget.isModal() || widget.testAttribute(Qt::WA_ShowModal));
}

void endDialog(QDialog& dialog) {
  const QPointer<QDialog> alive(&dialog);
  dialog.reject();
  // A dialog that refuses a reject (the download dialog while it downloads) ends all the same.
  if (alive && alive->isVisible()) alive->done(QDialog::Rejected);
}

}  // namespace

bool InNestedLoop() {
  // The program's own event loop is the first level.
  return QThread::currentThread()->loopLevel() > 1;
}

void EndNestedLoops() {
  // Each looked at through a guarded pointer: ending one may free others (a dialog's own popups).
  std::vector<QPointer<QWidget>> open;
  for (QWidget* widget : QApplication::topLevelWidgets()) open.emplace_back(widget);
  for (const QPointer<QWidget>& widget : open) {
    if (!widget || !widget->isVisible()) continue;
    if (auto* menu = qobject_cast<QMenu*>(widget.data()))
      menu->close();
    else if (auto* dialog = qobject_cast<QDialog*>(widget.data()); dialog && waitsForThePerson(*dialog))
      endDialog(*dialog);
  }
}

}  // namespace sorvane
