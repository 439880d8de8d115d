#include "ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "ui/texts.h"

namespace sorvane {

void SetClipboardWideText(std::u16string_view text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(qtext(text));
}

}  // namespace sorvane
