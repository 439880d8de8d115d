/*
 * Implements the dialog interface with Qt's standard modal message boxes and its file and colour
 * pickers. Each caption passed in is looked up in the program's text table before it is shown.
 */
#include "app/dialogs.h"

#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

#include "ui/texts.h"

namespace sorvane {

QString DialogCaption(const QString& caption) {
  // The caption is both the lookup key and the fallback text, so a caption with no translation is
  // shown as given.
  return translated(caption.toStdU16String(), caption.toStdU16String());
}

void TQtDialogs::message(QWidget* parent, TMessageKind kind, const QString& caption, const QString& text) {
  const QString shown = DialogCaption(caption);
  switch (kind) {
    case TMessageKind::Information:
      QMessageBox::information(parent, shown, text);
      break;
    case TMessageKind::Warning:
      QMessageBox::warning(parent, shown, text);
      break;
    case TMessageKind::Error:
      QMessageBox::critical(parent, shown, text);
      break;
  }
}

QString TQtDialogs::chooseExistingFile(QWidget* parent, const QString& filter) {
  // Empty title and start folder leave both to Qt's defaults. A cancelled dialog gives an empty
  // string.
  return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

bool TQtDialogs::confirm(QWidget* parent, const QString& caption, const QString& text) {
  return QMessageBox::question(parent, DialogCaption(caption), text, QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Ok) == QMessageBox::Ok;
}

QString TQtDialogs::chooseSaveFile(QWidget* parent, const QString& suggestedName, const QString& filter) {
  return QFileDialog::getSaveFileName(parent, QString(), suggestedName, filter);
}

std::optional<std::uint32_t> TQtDialogs::chooseColor(QWidget* parent, std::uint32_t initial) {
  // initial is packed 0x00BBGGRR with red in the low byte. For example, 0x0000FF00 opens the
  // dialog at (0,255,0), pure green.
  const QColor start(int(initial & 0xFF), int((initial >> 8) & 0xFF), int((initial >> 16) & 0xFF));
  const QColor chosen = QColorDialog::getColor(start, parent);
  // The dialog gives an invalid colour when it is cancelled, which is reported as no value. The
  // result is packed back in the same byte order.
  if (!chosen.isValid()) return std::nullopt;
  return std::uint32_t(chosen.red()) | std::uint32_t(chosen.green()) << 8 |
         std::uint32_t(chosen.blue()) << 16;
}

}  // namespace sorvane
