/*
 * Builds the context page's modal help dialog: a read-only text box holding the fixed usage notes,
 * and a Close button that accepts the dialog.
 */
#include "app/search/contexthelp.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/formtranslation.h"
#include "ui/texts.h"

namespace sorvane {

Tfrmcontexthelp::Tfrmcontexthelp(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::fromLatin1(kFormName));
  setWindowTitle(translated(u"frmcontexthelp.caption"));
  resize(kWidth, kHeight);
  memo = new QPlainTextEdit(notes(), this);
  memo->setObjectName(QStringLiteral("memo"));
  memo->setReadOnly(true);
  btnclose = new QPushButton(QStringLiteral("Close"), this);
  btnclose->setObjectName(QStringLiteral("btnclose"));
  connect(btnclose, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnclose);
  buttons->addSpacing(20);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo, 1);
  layout->addLayout(buttons);
  // Runs last, once the named child widgets exist, so the language file can replace their captions
  // by object name.
  TranslateForm(*this);
}

QString Tfrmcontexthelp::notes() {
  // One fixed literal that the language file does not replace, so every language shows the same
  // notes.
  return QStringLiteral(
      "前後綴（Infix）：列出檢索詞前後的字。左框為前面取幾字，右框為後面取幾字，再按「Infix」。\n"
      "  例：檢索「明月」，前面取 2、後面取 0，列出「□□明月」四字詞，依出現次數多寡排列。\n"
      "  前後綴檢索比正規表示式快。\n\n"
      "部件（Partial）：以部件找字，只找一字詞與二字詞。輸入一或兩個部件字，按「Partial」。\n"
      "  例：輸入「木」，列出書中含「木」部件的字（林、森、相……）及其次數；\n"
      "  輸入「木口」，列出第一字含「木」、第二字含「口」的二字詞。\n"
      "  勾選「=」時，兩字除所輸入部件外其餘部件須相同，且次序一致。\n"
      "  「<->」把檢索框最後一字拆成它的部件。\n\n"
      "正規表示式（RegEx）：逐行比對，列出每一個比對到的字串及其次數。\n"
      "  疊字：(.)\\1    例如「青青」「鬱鬱」\n"
      "  書名：《[^》]+》    例如「《論語》」\n"
      "  比對不到或寫錯的式子會在狀態列說明。\n\n"
      "執行中按同一按鈕可取消。");
}

}  // namespace sorvane
