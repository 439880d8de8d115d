#pragma once
// The About window: a borderless box in the middle of the screen with a picture, the product's name and
// version, the maker (a link to the maker's home page), a contact address (a mail link) and OK. Pressing the
// picture with Ctrl or Alt shows another picture; any other press shows the first one again and opens the
// glyph composer with the program's logo glyph.

#include <QDialog>
#include <QUrl>
#include <functional>

#include "render/ccgdll.h"

class QLabel;
class QFrame;
class QPushButton;

namespace sorvane {

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  // Opens a web page or a mail address.
  using TUrlOpener = std::function<void(const QUrl&)>;

  static constexpr const char* kFormName = "frmAbout";
  static constexpr int kClientWidth = 393;
  static constexpr int kClientHeight = 204;

  static QUrl HomePage();
  // A new mail to the contact address, with the subject "Sorvane3".
  static QUrl ContactMail();

  // glyphs draws the logo glyph and must outlive the window and the composers it opens.
  TfrmAbout(const TCcgDll& glyphs, TUrlOpener opener, QWidget* parent = nullptr);

  // A mouse press on the picture, with the buttons and keys held at the press.
  void ProgramIconMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls();
  void showPicture(const QLabel& picture);
  void openLink(const QUrl& url);

  const TCcgDll& glyphs_;
  TUrlOpener opener_;
  QFrame* Panel2 = nullptr;
  QFrame* Panel1 = nullptr;
  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* lblmajor = nullptr;
  QLabel* lblminor = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* lbllogo = nullptr;
  QLabel* imgDefault = nullptr;
  QLabel* imgFirst = nullptr;
  QLabel* imgSecond = nullptr;
  QPushButton* OKButton = nullptr;
};

}  // namespace sorvane
