#include "ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace sorvane {

void SetClipboardWideText(std::u16string_view text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(QString::fromUtf16(text.data(), qsizetype(text.size())));
}

}  // namespace sorvane
