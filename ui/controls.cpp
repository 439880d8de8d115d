/*
 * Builds push buttons and drop-down lists the same way for every window, and sizes them to their
 * texts.
 */
#include "ui/controls.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QPushButton>
#include <algorithm>

namespace sorvane {

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

// The width is the caption's advance plus one line height of margin, but never less than the
// button's hinted height: a 14 px caption in a 16 px font gives 30 px, or 32 px if the hint's
// height is 32.
void FitToCaption(QPushButton& button) {
  const QFontMetrics metrics = button.fontMetrics();
  button.setFixedWidth(
      std::max(button.sizeHint().height(), metrics.horizontalAdvance(button.text()) + metrics.height()));
}

void FitToItems(QComboBox& box, int narrowest) {
  box.setSizeAdjustPolicy(QComboBox::AdjustToContents);
  box.setMinimumWidth(narrowest);
}

}  // namespace sorvane
