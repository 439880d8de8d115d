#pragma once
// A window's texts in the current language: the language file's section named after the window (its
// objectName) maps the objectName of each of its parts to a text.

class QWidget;

namespace sorvane {

// For every descendant of the form whose objectName is a key of that section (case aside), in the form's
// child order: an action (menu item, tool button action) takes the text as its text; a combo box or a slider
// as its tool tip; a radio button, check box, push button, tool button or label as its text. Other parts,
// and parts the section does not name, are left alone. Does nothing while no language is loaded.
void TranslateForm(QWidget& form);

}  // namespace sorvane
