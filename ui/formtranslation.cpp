#include "ui/formtranslation.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QWidget>

#include "engine/multilingual.h"

namespace sorvane {
namespace {

QString translated(const std::u16string& form, const std::u16string& key, const QString& current) {
  return QString::fromStdU16String(Translate(form, key, current.toStdU16String()));
}

// Gives the part its text for key; a kind of part that takes none from the language file is left alone.
void translatePart(QObject& part, const std::u16string& form, const std::u16string& key) {
  if (auto* action = qobject_cast<QAction*>(&part)) {
    action->setText(translated(form, key, action->text()));
  } else if (auto* combo = qobject_cast<QComboBox*>(&part)) {
    combo->setToolTip(translated(form, key, combo->toolTip()));
  } else if (auto* button = qobject_cast<QAbstractButton*>(&part)) {
    button->setText(translated(form, key, button->text()));
  } else if (auto* label = qobject_cast<QLabel*>(&part)) {
    label->setText(translated(form, key, label->text()));
  } else if (auto* slider = qobject_cast<QSlider*>(&part)) {
    slider->setToolTip(translated(form, key, slider->toolTip()));
  }
}

}  // namespace

void TranslateForm(QWidget& form) {
  if (LanguageCount() == 0) return;
  const std::u16string formName = form.objectName().toStdU16String();
  TWideStringList keys = LanguageSectionKeys(formName);
  keys.setSorted(true);
  for (QObject* part : form.findChildren<QObject*>()) {
    const QString name = part->objectName();
    int index = 0;
    if (name.isEmpty() || !keys.Find(name.toStdU16String(), index)) continue;
    // The key as the file writes it: the look-up itself ignores case as well.
    translatePart(*part, formName, keys.Get(index));
  }
}

}  // namespace sorvane
