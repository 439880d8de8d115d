#pragma once
// The help window of the context page: how Infix, Partial ("=", "<->") and RegEx are used, with examples. It
// is modal and made anew each time.
//
// Texts: section [frmcontexthelp] of the language file (the Close button), [strings] "frmcontexthelp.caption"
// (the title). The notes themselves are in Chinese, as the searches are for Chinese text.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace sorvane {

class Tfrmcontexthelp : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormName = "frmcontexthelp";
  static constexpr int kWidth = 641;
  static constexpr int kHeight = 469;

  explicit Tfrmcontexthelp(QWidget* parent = nullptr);

  // The usage notes the window shows.
  static QString notes();

 private:
  QPlainTextEdit* memo = nullptr;
  QPushButton* btnclose = nullptr;
};

}  // namespace sorvane
