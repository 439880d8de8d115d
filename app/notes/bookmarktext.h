#pragma once
// The dialog in which the reader writes a bookmark's text and picks its colour. The book window presets the
// text and the colour, runs it modally and, after OK, reads the text, the colour and whether the colour
// changed. Every instance shares one section, [frmbmtext], for its texts and for its place and size, so the
// dialog reopens where it was closed last.
//
// Texts: section [frmbmtext] of the language file; [strings] "frmbmtext.caption" (the title).

#include <QDialog>
#include <QString>
#include <cstdint>

class QPlainTextEdit;
class QPushButton;

namespace sorvane {

class TDialogs;
class TMemIniFile;

class Tfrmbmtext : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormName = "frmbmtext";

  // Translated and placed as it was left last time in settings, the program settings (may be null: the
  // dialog is placed as it stands and its place is not kept); settings outlive the dialog.
  explicit Tfrmbmtext(TDialogs& dialogs, TMemIniFile* settings = nullptr, QWidget* parent = nullptr);
  // Keeps the dialog's place and size.
  ~Tfrmbmtext() override;

  QString Text() const;
  void SetText(const QString& text);

  // btnClear: the text is emptied and takes the focus.
  void btnClearClick();
  // btnColor: the colour chooser, started from Color; a confirmed colour becomes Color, and ColorChanged is
  // set when it differs from the colour before.
  void btnColorClick();

  // The bookmark's colour as the bookmark list keeps it (0x00BBGGRR), preset by the caller.
  std::uint32_t Color() const { return color_; }
  void SetColor(std::uint32_t color) { color_ = color; }
  bool ColorChanged() const { return colorChanged_; }

 private:
  TDialogs& dialogs_;
  std::uint32_t color_ = 0;
  bool colorChanged_ = false;
  TMemIniFile* settings_;
  QPlainTextEdit* memo = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnClear = nullptr;
  QPushButton* btnColor = nullptr;
};

}  // namespace sorvane
