#pragma once
// A window's place on the screen, kept in the program settings (TProgramSettings, engine/settings.h) under a
// section named after the window (its objectName) or one the caller gives:
//   "left", "top"       the window's position while it was last in its normal state
//   "width", "height"   its size then (read back only for windows that can be resized)
//   "maximimize"        1 when it was maximised
//   "minimized"         1 when it was minimised
// A window closed maximised or minimised keeps its last normal bounds in the file.

#include <QString>

class QWidget;

namespace sorvane {

class TMemIniFile;

// Moves and sizes the form as saved, within the screen it lands on, then maximises or minimises it
// (minimised wins when both are saved). Values missing from the section leave the form's own. Does nothing
// when settings is nullptr.
void LoadFormPlacement(QWidget& form, const TMemIniFile* settings, const QString& section = QString());

// Writes "left", "top", "width" and "height" while the form is in its normal state, and "maximimize" and
// "minimized" always. Does nothing when settings is nullptr.
void SaveFormPlacement(const QWidget& form, TMemIniFile* settings, const QString& section = QString());

}  // namespace sorvane
