/*
 * Builds and runs the About dialog: a frameless, fixed-size box whose controls are made in code,
 * each named after its member, and centred on its screen on every show. Mouse input reaches the
 * dialog through an event filter on the picture and on two labels. The picture switches among
 * three pixmaps prepared once and held in hidden labels, and may open a glyph composer. Each label
 * closes the box and passes a home page or mail URL to the opener given at construction.
 */
#include "app/mainwindow/aboutwindow.h"

#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "render/frmglyph.h"
#include "render/glyphpath.h"
#include "ui/formtranslation.h"
#include "ui/texts.h"

namespace sorvane {
namespace {

const QString kMakerName = QStringLiteral("The Sorvane3 authors");
const QString kHomePage = QStringLiteral("https://sorvane3.example.org/");
const QString kContact = QStringLiteral("sorvane3@example.org");
// The program's logo glyph, composed by the glyph library: 言 beside 艹 over 文.
const QString kLogoGlyph = QStringLiteral("⿰言⿱艹文");
constexpr int kPictureSize = 96;

// The label is owned by parent, so Qt frees it with the window.
QLabel* label(QWidget* parent, const char* name, const QString& text = QString()) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

// Makes a square of kPictureSize pixels filled with back, with the letters in white bold and
// centred. The font is half the picture height: 96 / 2 = 48 pixels.
QPixmap letterPicture(const QColor& back, const QString& letters) {
  QPixmap picture(kPictureSize, kPictureSize);
  picture.fill(back);
  QPainter painter(&picture);
  QFont font;
  font.setPixelSize(kPictureSize / 2);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(picture.rect(), Qt::AlignCenter, letters);
  return picture;
}

// Draws the logo glyph in white pen on black, passing kPictureSize - 8 = 88 and 4, 4 to
// DrawGlyphOutline.
QPixmap glyphPicture(const TCcgDll& glyphs) {
  QPixmap picture(kPictureSize, kPictureSize);
  picture.fill(Qt::black);
  QPainter painter(&picture);
  painter.setPen(QPen(Qt::white, 2));
  DrawGlyphOutline(painter, glyphs, kLogoGlyph.toStdU16String(), kPictureSize - 8, 4, 4);
  return picture;
}

// A picture held by the window, not shown.
QLabel* hiddenPicture(QWidget* parent, const char* name, const QPixmap& picture) {
  QLabel* holder = label(parent, name);
  holder->setPixmap(picture);
  // The hidden label only stores the pixmap; showPicture copies it into ProgramIcon.
  holder->hide();
  return holder;
}

}  // namespace

QUrl TfrmAbout::HomePage() {
  return QUrl(kHomePage);
}

QUrl TfrmAbout::ContactMail() {
  // The subject is added as a query item so that QUrlQuery escapes it. The result is
  // mailto:<contact>?subject=Sorvane3.
  QUrl mail(QStringLiteral("mailto:") + kContact);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Sorvane3"));
  mail.setQuery(query);
  return mail;
}

TfrmAbout::TfrmAbout(const TCcgDll& glyphs, TUrlOpener opener, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), glyphs_(glyphs), opener_(std::move(opener)) {
  setObjectName(QString::fromLatin1(kFormName));
  setWindowTitle(translated(u"frmAbout.caption", u"About"));
  setFixedSize(kClientWidth, kClientHeight);
  // Modal for its owner only: the glyph composer that the picture opens stays usable beside it.
  setWindowModality(Qt::WindowModal);
  // createControls runs first, so the controls are in place when TranslateForm is applied to the
  // form.
  createControls();
  TranslateForm(*this);
}

void TfrmAbout::createControls() {
  Panel2 = new QFrame(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel1 = new QFrame(Panel2);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setAutoFillBackground(true);
  // Panel1 paints its background from its own palette, a light grey with 0xC0 in each channel.
  QPalette grey = Panel1->palette();
  grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  Panel1->setPalette(grey);

  ProgramIcon = label(Panel1, "ProgramIcon");
  ProgramIcon->setScaledContents(true);
  ProgramIcon->setFixedSize(kPictureSize, kPictureSize);
  // Presses on the picture go to this dialog's eventFilter and from there to ProgramIconMouseDown.
  ProgramIcon->installEventFilter(this);
  imgDefault = hiddenPicture(Panel1, "imgDefault", letterPicture(QColor(0x80, 0, 0), QStringLiteral("S3")));
  imgFirst = hiddenPicture(Panel1, "imgFirst", glyphPicture(glyphs_));
  imgSecond = hiddenPicture(Panel1, "imgSecond", letterPicture(QColor(0, 0, 0x80), QStringLiteral("3")));

  ProductName = label(Panel1, "ProductName", QStringLiteral("Sorvane"));
  ProductName->setToolTip(translated(u"ProductName.hint", u"Visit Sorvane3 Website"));
  QFont big = ProductName->font();
  // The product name is bold at twice the default point size; for example, 9 pt becomes 18 pt.
  big.setPointSize(big.pointSize() * 2);
  big.setBold(true);
  ProductName->setFont(big);
  lblmajor = label(Panel1, "lblmajor", QStringLiteral("3"));
  lblminor = label(Panel1, "lblminor", QStringLiteral("-"));
  Label1 = label(Panel1, "Label1", kMakerName);
  // Label1 and Label3 act as links: they show a pointing cursor, and eventFilter catches a release
  // on them.
  Label1->setCursor(Qt::PointingHandCursor);
  Label1->installEventFilter(this);
  Label3 = label(Panel1, "Label3", kContact);
  QPalette greyText = Label3->palette();
  greyText.setColor(QPalette::WindowText, Qt::darkGray);
  Label3->setPalette(greyText);
  Label3->setCursor(Qt::PointingHandCursor);
  Label3->installEventFilter(this);
  // lbllogo is never shown; its text is the glyph string the composer opens with.
  lbllogo = label(Panel1, "lbllogo", kLogoGlyph);
  lbllogo->hide();
  OKButton = new QPushButton(QStringLiteral("OK"), Panel1);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* version = new QHBoxLayout;
  version->addWidget(ProductName);
  version->addWidget(lblmajor);
  version->addWidget(lblminor);
  version->addStretch(1);
  auto* text = new QVBoxLayout;
  text->addLayout(version);
  text->addWidget(Label1);
  text->addWidget(Label3);
  text->addStretch(1);
  text->addWidget(OKButton, 0, Qt::AlignRight);
  // Layout: the picture sits at the top left of Panel1. Beside it is a column with the name line
  // (with major and minor version), the maker, the contact, a stretch and OK on the right.
  auto* inside = new QHBoxLayout(Panel1);
  inside->addWidget(ProgramIcon, 0, Qt::AlignTop);
  inside->addLayout(text, 1);
  auto* panel2 = new QVBoxLayout(Panel2);
  panel2->setContentsMargins(0, 0, 0, 0);
  panel2->addWidget(Panel1);
  // Panel2 takes the whole client area.
  auto* client = new QVBoxLayout(this);
  client->setContentsMargins(0, 0, 0, 0);
  client->addWidget(Panel2);
}

void TfrmAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  showPicture(*imgDefault);
  // Every show resets the picture to the default and centres the box in the screen's available
  // area.
  if (const QScreen* where = screen()) move(where->availableGeometry().center() - rect().center());
}

void TfrmAbout::showPicture(const QLabel& picture) {
  ProgramIcon->setPixmap(picture.pixmap());
}

void TfrmAbout::ProgramIconMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  // Modifiers must match exactly, so Ctrl+Shift with the left button, or any right press, falls to
  // the last branch.
  if (button == Qt::LeftButton && modifiers == Qt::ControlModifier) {
    showPicture(*imgFirst);
  } else if (button == Qt::LeftButton && modifiers == Qt::AltModifier) {
    showPicture(*imgSecond);
  } else {
    showPicture(*imgDefault);
    // The composer outlives this window: it is a window of its own and frees itself when closed.
    auto* composer = new TfrmGlyph(glyphs_);
    // The composer gets the same logo glyph that imgFirst draws.
    composer->showglyph(lbllogo->text().toStdU16String());
  }
}

void TfrmAbout::openLink(const QUrl& url) {
  // The dialog is closed before the opener runs. With no opener, a link only closes the box.
  close();
  if (opener_) opener_(url);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // A press on the picture is consumed (true), so the label never gets it. The link labels' events
  // are passed on to QDialog::eventFilter after handling.
  if (watched == ProgramIcon && type == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    ProgramIconMouseDown(press->button(), press->modifiers());
    return true;
  }
  // Links act on release rather than press, and the release is not consumed.
  if (watched == Label1 && type == QEvent::MouseButtonRelease) openLink(HomePage());
  if (watched == Label3 && type == QEvent::MouseButtonRelease) openLink(ContactMail());
  if (watched == Label3 && (type == QEvent::Enter || type == QEvent::Leave)) {
    QFont font = Label3->font();
    // The contact label is underlined while the pointer is over it and plain once it leaves.
    font.setUnderline(type == QEvent::Enter);
    Label3->setFont(font);
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace sorvane
