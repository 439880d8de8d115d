#pragma once
// Controls made the one way every window of the reader makes them: named, so that the language files can
// give them their texts.

#include <QString>

class QPushButton;
class QWidget;

namespace sorvane {

// A push button called name under parent. It never presses itself on Enter: only the button a window makes
// its default does.
QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text);

}  // namespace sorvane
