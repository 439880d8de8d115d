#pragma once
// A small window that shows one picture of a book, above two buttons that copy it to the clipboard or save it
// to a file. It stays on top, is not modal, frees itself when closed, and a click on the picture closes it.
// Each picture gets a window of its own; none is placed or remembered in the settings. The picture keeps its
// proportions: at its own size, centred in a window wider or taller than it, and made smaller only when the
// window leaves it less room.
//
// Texts: section [frmImage] of the language file; [strings] "savepicturefailed".

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QPushButton;

namespace sorvane {

class TDialogs;

// Where a picture of size picture is drawn in room: at its own size, or scaled down to fit with its
// proportions kept when room is smaller; centred either way. Empty for an empty picture or room.
QRect PictureRect(QSize picture, QSize room);

class TfrmImage : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kFormName = "frmImage";

  // A window over owner (a top-level window of its own; freed with owner when still open then) that shows
  // picture. It is not shown yet.
  TfrmImage(QImage picture, TDialogs& dialogs, QWidget* owner = nullptr);

  const QImage& Picture() const { return picture_; }
  // Sizes the window so that the picture shows at its own size above the buttons.
  void SizeToPicture();

  // btnCopy: the picture goes to the clipboard.
  void btnCopyClick();
  // btnSaveAs: the person chooses a file, offered as PictureFileName; the picture is written there in the
  // format its name asks for (else the format of PictureFileName, else PNG). A failure is reported.
  void btnSaveAsClick();

  // The file name offered when the picture is saved.
  const QString& PictureFileName() const { return pictureFileName_; }
  void SetPictureFileName(const QString& name) { pictureFileName_ = name; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QImage picture_;
  QString pictureFileName_;
  TDialogs& dialogs_;
  QWidget* Image1 = nullptr;
  QWidget* Panel1 = nullptr;
  QPushButton* btnCopy = nullptr;
  QPushButton* btnSaveAs = nullptr;
};

// Opens a picture window over owner titled title, sized to the picture, and shows it (not modal). The window
// frees itself when closed.
TfrmImage* ShowPictureWindow(QImage picture, const QString& title, const QString& pictureFileName,
                             TDialogs& dialogs, QWidget* owner);

}  // namespace sorvane
