#pragma once
// The dialog in which the reader turns the selected text into a user link: a link into a book (this one, or
// another named before a "?") by the id of a place, checked before it is taken, or an outside address or
// file name, taken as typed. The book window presets the selected text, the book and, for a link it edits,
// the link's text and the Delete button; it runs the dialog modally and reads Link and LinkKind after OK, or
// deletes the link after kDeleteResult.
//
// Texts: section [frmAddLink] of the language file; [strings] "linkhelp".

#include <QDialog>
#include <QString>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace sorvane {

class TSorvaneDB;

// The text stored for a link into a book typed in the dialog of `book`, with every "$_;" in typed replaced by
// the selected text; empty when the link leads nowhere. A link "name?id" leads into the book named name
// (opened through the book pool as name + ".vdb") and is kept whole, except that a name that is book's own
// identifier is dropped and the id alone kept; a link without "?" is an id in book. The id leads somewhere
// when the target book resolves it (TSorvaneDB::linkexists).
std::u16string CheckBookLink(const TSorvaneDB& book, std::u16string_view typed, std::u16string_view selected);

class Tfrmaddlink : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormName = "frmAddLink";
  // The dialog's result for Delete.
  static constexpr int kDeleteResult = 3;
  // LinkKind: a link into a book or an outside one.
  static constexpr int kBookLink = 0;
  static constexpr int kExternalLink = 1;

  // book must outlive the dialog.
  explicit Tfrmaddlink(const TSorvaneDB& book, QWidget* parent = nullptr);

  // The selected text that becomes the link (lbllink).
  void SetSelectedText(const QString& text);
  // A link into a book (editlink) or an outside one (editurl), for a link being edited.
  void SetBookLink(const QString& text);
  void SetExternalLink(const QString& text);
  // An existing link can be deleted.
  void ShowDelete();

  // The link text to store, or empty: a link into a book that leads nowhere shows lblwarning and puts the
  // focus into editlink; an outside link is its text as it stands. Sets LinkKind.
  QString GetLink();
  // btnok: Link := GetLink(); the dialog closes with OK when it is not empty.
  void btnokClick();

  // What OK stored: the link text, and whether it leads into a book or outside.
  const QString& Link() const { return link_; }
  int LinkKind() const { return linkKind_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The focus goes to the first box holding text, which chooses its kind of link.
  void focusFilledBox();

  const TSorvaneDB& Book;
  QString link_;
  int linkKind_ = kBookLink;
  QLabel* lbllink = nullptr;
  QRadioButton* rblink = nullptr;
  QLineEdit* editlink = nullptr;
  QRadioButton* rburl = nullptr;
  QLineEdit* editurl = nullptr;
  QLabel* lblwarning = nullptr;
  QLabel* lblhelp = nullptr;
  QPushButton* btnok = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btncancel = nullptr;
};

}  // namespace sorvane
