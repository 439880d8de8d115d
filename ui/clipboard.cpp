#include "ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace sorvane {

void SetClipboardWideText(std::u16string_view text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(QString::fromUtf16(text.data(), qsizetype(text.size())));
}

std::u16string ClipboardWideText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text().toStdU16String() : std::u16string();
}

}  // namespace sorvane
