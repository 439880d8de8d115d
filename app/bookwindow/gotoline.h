#pragma once
// The go-to-line tool window: the reader types a line number, or an address (a page-and-line address
// "id#lines", or the id of a page or any other place), and the book window's main viewer jumps there. The
// book window creates it for its main viewer's book, gives it the viewer's current line (SetStartLine), shows
// it without waiting (with WA_DeleteOnClose, as it makes a new one each time) and forgets it: a jump closes
// it with OK, Cancel or ESC closes it without one.
//
// Texts: section [frmGotoline] of the language file; [strings] "gotohelp".

#include <QDialog>
#include <cstdint>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sorvane {

class TDialogs;
class TSorvaneDB;
class TTextViewer;

// The line a typed line number names: a decimal number, blanks around it allowed; `current` when the text
// is none (or does not fit).
std::int32_t GotoLineNumber(std::u16string_view typed, std::int32_t current);

// The occurrence whose "id" is the typed id, -1 when none: the id as typed, else in lower case, else
// completed with the volume of the page on which line `startline` stands. A page id such as A01p0005b is
// volume A01, then "p" and the page, so on that page p0012a and 0012a both find A01p0012a.
std::int32_t FindGotoId(const TSorvaneDB& book, std::u16string_view id, std::int32_t startline);

class TfrmGotoline : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormName = "frmGotoline";

  // The book and the viewer must outlive the dialog; the viewer is the main viewer showing the book.
  TfrmGotoline(TDialogs& dialogs, const TSorvaneDB& book, TTextViewer& viewer, QWidget* parent = nullptr);

  // The viewer's current line: StartLine and TargetLine; the line box shows it, the address box its
  // page-and-line address. Throws EEngineError when the book's tags cannot be read.
  void SetStartLine(std::int32_t line);

  // bGotoline (and Enter in either box): the address when one is typed, else the line number. Found: the
  // viewer jumps and the dialog closes with OK. An address found nowhere shows lblwarning and puts the focus
  // into the address box. A book that cannot be read is reported, and the dialog stays.
  void bGotolineClick();
  // bCancel and ESC: no place, and the dialog closes.
  void reject() override;

  std::int32_t StartLine() const { return startLine_; }
  std::int32_t TargetLine() const { return targetLine_; }
  // A tag reference; -1 for none.
  std::int32_t TargetRef() const { return targetRef_; }

 private:
  // True when the typed address or line number names a place; sets TargetLine or TargetRef.
  bool findtarget();
  void jump();

  TDialogs& dialogs_;
  const TSorvaneDB& Book;
  TTextViewer& viewer_;
  std::int32_t startLine_ = 0;
  std::int32_t targetLine_ = 0;
  std::int32_t targetRef_ = -1;
  QLabel* lblLineno = nullptr;
  QLineEdit* eGotoline = nullptr;
  QLabel* lblID = nullptr;
  QLineEdit* eGotoID = nullptr;
  QLabel* lblwarning = nullptr;
  QLabel* lblgotohelp = nullptr;
  QPushButton* bGotoline = nullptr;
  QPushButton* bCancel = nullptr;
};

}  // namespace sorvane
