#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace sorvane {

void TQtDialogs::message(QWidget* parent, TMessageKind kind, const QString& caption, const QString& text) {
  switch (kind) {
    case TMessageKind::Information:
      QMessageBox::information(parent, caption, text);
      break;
    case TMessageKind::Warning:
      QMessageBox::warning(parent, caption, text);
      break;
    case TMessageKind::Error:
      QMessageBox::critical(parent, caption, text);
      break;
  }
}

QString TQtDialogs::chooseExistingFile(QWidget* parent, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

bool TQtDialogs::confirm(QWidget* parent, const QString& caption, const QString& text) {
  return QMessageBox::question(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Ok) == QMessageBox::Ok;
}

}  // namespace sorvane
