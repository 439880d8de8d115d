/*
 * Builds the bookmark text dialog: a plain-text memo filling the window above a row of four
 * buttons, translated and placed from the settings while it is constructed, with its place saved
 * again when it is destroyed. Ok and Cancel close it through accept and reject, Clear empties the
 * memo, and Color runs the colour chooser through dialogs_ and records whether the colour moved.
 * The caller presets Text and Color before running it and reads Text, Color and ColorChanged
 * afterwards.
 */
#include "app/notes/bookmarktext.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/dialogs.h"
#include "ui/controls.h"
#include "ui/formplacement.h"
#include "ui/formtranslation.h"
#include "ui/texts.h"

namespace sorvane {
Tfrmbmtext::Tfrmbmtext(TDialogs& dialogs, TMemIniFile* settings, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      settings_(settings) {
  setObjectName(QString::fromLatin1(kFormName));
  setWindowTitle(QStringLiteral("Text Note for bookmark"));
  memo = new QPlainTextEdit(this);
  memo->setObjectName(QStringLiteral("memo"));
  memo->setFrameShape(QFrame::NoFrame);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab types a tab character into the note instead of moving the focus to the buttons.
  memo->setTabChangesFocus(false);

  auto* panel1 = new QWidget(this);
  panel1->setObjectName(QStringLiteral("Panel1"));
  btnClear = NamedButton(panel1, "btnClear", QStringLiteral("Clear"));
  btnColor = NamedButton(panel1, "btnColor", QStringLiteral("Color"));
  btnOk = NamedButton(panel1, "btnOk", QStringLiteral("Ok"));
  btnCancel = NamedButton(panel1, "btnCancel", QStringLiteral("Cancel"));
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnClear, &QPushButton::clicked, this, &Tfrmbmtext::btnClearClick);
  connect(btnColor, &QPushButton::clicked, this, &Tfrmbmtext::btnColorClick);
  // Ok and Cancel keep to the right edge as the dialog is resized.
  auto* buttons = new QHBoxLayout(panel1);
  for (QPushButton* b : {btnClear, btnColor}) buttons->addWidget(b);
  buttons->addStretch(1);
  for (QPushButton* b : {btnOk, btnCancel}) buttons->addWidget(b);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memo, 1);
  layout->addWidget(panel1);
  // The starting size, used when no saved placement replaces it.
  resize(400, 200);

  TranslateForm(*this);
  // Set after TranslateForm so this translated caption is the title that stays, over the English
  // one and anything the form translation set.
  setWindowTitle(translated((u"frmbmtext.caption")));
  // Loaded last, once the layout and texts are final, so a saved size is not overridden by the
  // construction above.
  LoadFormPlacement(*this, settings_, QString::fromLatin1(kFormName));
}

Tfrmbmtext::~Tfrmbmtext() {
  SaveFormPlacement(*this, settings_, QString::fromLatin1(kFormName));
}

QString Tfrmbmtext::Text() const {
  return memo->toPlainText();
}

void Tfrmbmtext::SetText(const QString& text) {
  memo->setPlainText(text);
}

void Tfrmbmtext::btnClearClick() {
  memo->clear();
  memo->setFocus();
}

void Tfrmbmtext::btnColorClick() {
  // The chooser opens on the current colour; cancelling gives no value and leaves both the colour
  // and the changed flag as they were.
  const std::optional<std::uint32_t> chosen = dialogs_.chooseColor(this, color_);
  if (!chosen) return;
  // The flag only ever turns on: picking 0x00FF00 over 0x0000FF sets it, and picking 0x0000FF
  // again later leaves it set, since that compares against 0x00FF00.
  if (*chosen != color_) colorChanged_ = true;
  color_ = *chosen;
}

}  // namespace sorvane
