/*
 * Moves UTF-16 text to and from Qt's clipboard; without a clipboard object, setting does nothing
 * and reading gives empty text.
 */
#include "ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "ui/texts.h"

namespace sorvane {

void SetClipboardWideText(std::u16string_view text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(qtext(text));
}

std::u16string ClipboardWideText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text().toStdU16String() : std::u16string();
}

}  // namespace sorvane
