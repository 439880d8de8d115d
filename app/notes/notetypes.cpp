/*
 * Builds the note-type chooser: a message label, four kind boxes, and OK and Cancel buttons that
 * accept and reject the dialog. Each widget is named before TranslateForm runs over the form, and
 * Kinds reads the boxes back in TNoteKinds order.
 */
#include "app/notes/notetypes.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/controls.h"
#include "ui/formtranslation.h"
#include "ui/texts.h"

namespace sorvane {
namespace {

// Boxes start ticked, matching the all-true defaults of TNoteKinds.
QCheckBox* checkedBox(QWidget* parent, const char* name, const QString& text) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(true);
  return box;
}

}  // namespace

Tfrmnotes::Tfrmnotes(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::fromLatin1(kFormName));
  setWindowTitle(QStringLiteral("Notes"));
  lblmessage = new QLabel(QStringLiteral("Choose Export note type"), this);
  lblmessage->setObjectName(QStringLiteral("lblmessage"));
  cbbookmarks = checkedBox(this, "cbbookmarks", QStringLiteral("Bookmarks"));
  cbmarkers = checkedBox(this, "cbmarkers", QStringLiteral("Highlight Markers"));
  cbUserlinks = checkedBox(this, "cbUserlinks", QStringLiteral("Hyperlinks"));
  cbnotes = checkedBox(this, "cbnotes", QStringLiteral("Side Notes"));
  btnok = NamedButton(this, "btnok", QStringLiteral("OK"));
  // OK is the default button, so Enter accepts the dialog.
  btnok->setDefault(true);
  btncancel = NamedButton(this, "btncancel", QStringLiteral("Cancel"));
  connect(btnok, &QPushButton::clicked, this, &QDialog::accept);
  connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnok);
  buttons->addWidget(btncancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblmessage);
  for (QCheckBox* box : {cbbookmarks, cbmarkers, cbUserlinks, cbnotes}) layout->addWidget(box);
  layout->addLayout(buttons);

  TranslateForm(*this);
  // The title is set again after TranslateForm, from the "frmnotes.caption" text with "Notes"
  // given as the second argument.
  setWindowTitle(translated(u"frmnotes.caption", u"Notes"));
}

void Tfrmnotes::SetMessage(const QString& text) {
  lblmessage->setText(text);
}

TNoteKinds Tfrmnotes::Kinds() const {
  // The values go in TNoteKinds's field order (bookmarks, markers, userLinks, textNotes);
  // reordering either side would tick the wrong kinds.
  return {cbbookmarks->isChecked(), cbmarkers->isChecked(), cbUserlinks->isChecked(), cbnotes->isChecked()};
}

}  // namespace sorvane
