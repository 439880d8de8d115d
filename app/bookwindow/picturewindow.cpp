/*
 * A picture window that is not modal. TPictureBox paints the image where PictureRect places it,
 * and TfrmImage sets that box above a panel of two buttons. Copy sends the image to the clipboard.
 * Save encodes it in memory and writes it in one atomic step. A left-button release on the box,
 * caught by the window's event filter, closes the window. ShowPictureWindow builds the window,
 * titles it, sizes it to the picture, centres it over the owner's window and shows it.
 */
#include "app/bookwindow/picturewindow.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/common/dialogs.h"
#include "app/common/pathtext.h"
#include "engine/errors.h"
#include "engine/fileio.h"
#include "ui/formtranslation.h"
#include "ui/texts.h"

namespace sorvane {
namespace {

// The format that Qt writes under the suffix of file, or empty when it writes none.
QByteArray writableFormat(const QString& file) {
  // The suffix is lower-cased before it is checked against the writer's formats, so "Plate.PNG"
  // gives "png"; a name without a suffix gives empty.
  const QByteArray suffix = QFileInfo(file).suffix().toLower().toLatin1();
  if (suffix.isEmpty() || !QImageWriter::supportedImageFormats().contains(suffix)) return {};
  return suffix;
}

// The chosen file's name decides the format; a name that names none keeps the picture in the format it was
// offered under, so "plate" saved from "plate.png" is still a PNG file.
QByteArray saveFormat(const QString& chosen, const QString& offered) {
  QByteArray format = writableFormat(chosen);
  if (format.isEmpty()) format = writableFormat(offered);
  // PNG when neither the chosen nor the offered name has a suffix Qt can write.
  return format.isEmpty() ? QByteArray("png") : format;
}

// The picture, drawn where PictureRect puts it in the box.
class TPictureBox final : public QWidget {
 public:
  TPictureBox(QImage picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
    // A 1×1 minimum lets the layout shrink the box below its size hint, the picture's size, so the
    // picture can be scaled down.
    setMinimumSize(1, 1);
  }
  QSize sizeHint() const override { return picture_.size(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PictureRect(picture_.size(), size()), picture_);
  }

 private:
  const QImage picture_;
};

}  // namespace

QRect PictureRect(QSize picture, QSize room) {
  if (picture.isEmpty() || room.isEmpty()) return {};
  // Scaling happens only when a side does not fit. expandedTo keeps at least one pixel each way:
  // 1000×1 in 100×100 scales to 100×0 and becomes 100×1.
  const QSize shown = picture.width() <= room.width() && picture.height() <= room.height()
                          ? picture
                          : picture.scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  // Integer halving centres the picture: 200×100 in 300×300 starts at (50, 100).
  return QRect(QPoint((room.width() - shown.width()) / 2, (room.height() - shown.height()) / 2), shown);
}

// CustomizeWindowHint limits the frame to the hints listed, so the window has no minimize button;
// it is a top-level window that stays on top.
TfrmImage::TfrmImage(QImage picture, TDialogs& dialogs, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      picture_(std::move(picture)),
      dialogs_(dialogs) {
  setObjectName(QString::fromLatin1(kFormName));
  // The window deletes itself on close, so no pointer to it may be used after it closes.
  setAttribute(Qt::WA_DeleteOnClose);

  Image1 = new TPictureBox(picture_, this);
  Image1->setObjectName(QStringLiteral("Image1"));
  // Without the filter, clicks on the box would not reach eventFilter.
  Image1->installEventFilter(this);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  btnCopy = new QPushButton(QStringLiteral("&Copy to clipboard"), Panel1);
  btnCopy->setObjectName(QStringLiteral("btnCopy"));
  btnSaveAs = new QPushButton(QStringLiteral("Save &As"), Panel1);
  btnSaveAs->setObjectName(QStringLiteral("btnSaveAs"));
  connect(btnCopy, &QPushButton::clicked, this, &TfrmImage::btnCopyClick);
  connect(btnSaveAs, &QPushButton::clicked, this, &TfrmImage::btnSaveAsClick);
  auto* buttons = new QHBoxLayout(Panel1);
  buttons->addWidget(btnCopy);
  buttons->addWidget(btnSaveAs);
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Image1, 1);
  layout->addWidget(Panel1);
  TranslateForm(*this);
}

void TfrmImage::SizeToPicture() {
  // Width is the larger of picture and panel, so both buttons fit even for a narrow picture.
  resize(std::max(picture_.width(), Panel1->sizeHint().width()),
         picture_.height() + Panel1->sizeHint().height());
}

void TfrmImage::btnCopyClick() {
  if (!picture_.isNull()) QGuiApplication::clipboard()->setImage(picture_);
}

void TfrmImage::btnSaveAsClick() {
  // An empty name means the person cancelled.
  const QString file = dialogs_.chooseSaveFile(this, pictureFileName_, QString());
  if (file.isEmpty()) return;
  const std::filesystem::path path = QStringToPath(file);
  // Declining the replacement writes nothing.
  if (!ConfirmReplace(dialogs_, this, path)) return;
  // Made in memory and written as every file the person names is: in one step, replacing a link there
  // rather than writing through it.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The picture is encoded only when the buffer opened. The format comes from the chosen name,
  // else the offered one.
  bool saved = buffer.open(QIODevice::WriteOnly) &&
               picture_.save(&buffer, saveFormat(file, pictureFileName_).constData());
  if (saved) {
    try {
      // A failed write surfaces as EEngineError and ends in the same message as a failed encoding.
      writeFileAtomic(
          path, Bytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())),
          TLinkPolicy::ReplaceLinks);
    } catch (const EEngineError&) {
      saved = false;
    }
  }
  if (!saved)
    dialogs_.message(this, TMessageKind::Error, windowTitle(),
                     translated((u"savepicturefailed")) + QChar(u'\n') + file);
}

bool TfrmImage::eventFilter(QObject* watched, QEvent* event) {
  // Only a left-button release on the box closes the window and is consumed; every other event
  // goes on to QWidget.
  if (watched == Image1 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    close();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

TfrmImage* ShowPictureWindow(QImage picture, const QString& title, const QString& pictureFileName,
                             TDialogs& dialogs, QWidget* owner) {
  auto* window = new TfrmImage(std::move(picture), dialogs, owner);
  window->setWindowTitle(title);
  window->SetPictureFileName(pictureFileName);
  window->SizeToPicture();
  // Centred on the owner's top-level window, using the size SizeToPicture just gave.
  if (owner) window->move(owner->window()->geometry().center() - window->rect().center());
  window->show();
  return window;
}

}  // namespace sorvane
