#pragma once
// Controls made the one way every window of the reader makes them: named, so that the language files can
// give them their texts.

#include <QString>

class QComboBox;
class QPushButton;
class QWidget;

namespace sorvane {

// A push button called name under parent. It never presses itself on Enter: only the button a window makes
// its default does.
QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text);

// A button with a caption of a character or two ("\\", "Go") as narrow as its caption, where a button
// would otherwise take the width of a word.
void FitToCaption(QPushButton& button);

// A drop-down list asks for the width of its longest item, again whenever its items change (another
// language's may be longer), so that no item shows cut where its row has the room; in a narrower row it
// gives way down to `narrowest` pixels.
inline constexpr int kNarrowestList = 40;
void FitToItems(QComboBox& box, int narrowest = kNarrowestList);

}  // namespace sorvane
