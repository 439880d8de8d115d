/*
 * A dialog in which the reader makes or edits a user link, plus the check that a link into a book
 * must pass. Two radio buttons pick the kind of link, and focusing either edit box selects its
 * button through the event filter. OK runs GetLink: an outside link is taken as typed. A book link
 * goes through CheckBookLink, which fills in the selected text, splits off a book name at "?" and
 * asks the target book whether the id exists. Delete closes the dialog with kDeleteResult, and
 * Cancel rejects it.
 */
#include "app/notes/addlink.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>

#include "app/common/pathtext.h"
#include "engine/bookref.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "engine/widetext.h"
#include "ui/controls.h"
#include "ui/formtranslation.h"
#include "ui/texts.h"

namespace sorvane {
namespace {

// The book a link names, held while its id is checked; empty when it cannot be opened.
TBookRef openLinkedBook(const std::u16string& name) {
  try {
    // Any exception from opening becomes an empty reference, so a book that cannot be opened makes
    // the link lead nowhere instead of failing the dialog.
    return TBookRef::Open(TextToPath(name + u".vdb"));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::u16string CheckBookLink(const TSorvaneDB& book, std::u16string_view typed,
                             std::u16string_view selected) {
  // Typed "Psalms?$_;" with "ch23" selected becomes "Psalms?ch23".
  std::u16string link = widereplaceall(u"$_;", selected, typed);
  // Only the first "?" splits the link: "A?b?c" gives name "A" and id "b?c".
  const std::size_t mark = link.find(u'?');
  if (mark == std::u16string::npos) return book.linkexists(link) ? link : std::u16string();
  const std::u16string name = link.substr(0, mark);
  const std::u16string id = link.substr(mark + 1);
  // The identifier is UTF-8 and is converted before the comparison; a link into this very book is
  // stored as its bare id.
  if (name == utf8ToUtf16(book.identifier())) return book.linkexists(id) ? id : std::u16string();
  const TBookRef other = openLinkedBook(name);
  // The other book is held only while linkexists runs, and is let go when other leaves scope.
  return other && other->linkexists(id) ? link : std::u16string();
}

Tfrmaddlink::Tfrmaddlink(const TSorvaneDB& book, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      Book(book) {
  setObjectName(QString::fromLatin1(kFormName));
  setWindowTitle(QStringLiteral("User Defined Hyperlinks"));
  lbllink = new QLabel(this);
  lbllink->setObjectName(QStringLiteral("lbllink"));
  lbllink->setTextFormat(Qt::PlainText);
  rblink = new QRadioButton(QStringLiteral("Sorvane Database"), this);
  rblink->setObjectName(QStringLiteral("rblink"));
  // The book link is the chosen kind until the URL box is focused or filled.
  rblink->setChecked(true);
  editlink = new QLineEdit(this);
  editlink->setObjectName(QStringLiteral("editlink"));
  rburl = new QRadioButton(QStringLiteral("External URL or Filename"), this);
  rburl->setObjectName(QStringLiteral("rburl"));
  editurl = new QLineEdit(this);
  editurl->setObjectName(QStringLiteral("editurl"));
  lblwarning = new QLabel(QStringLiteral("Invalid Link!"), this);
  lblwarning->setObjectName(QStringLiteral("lblwarning"));
  // The warning shows only after a failed check, and hides again as soon as the book link is
  // edited (connection below).
  lblwarning->hide();
  lblhelp = new QLabel(this);
  lblhelp->setObjectName(QStringLiteral("lblhelp"));
  lblhelp->setWordWrap(true);
  btnok = NamedButton(this, "btnok", QStringLiteral("Ok"));
  btnok->setDefault(true);
  btnDelete = NamedButton(this, "btnDelete", QStringLiteral("Delete"));
  btnDelete->hide();
  btncancel = NamedButton(this, "btncancel", QStringLiteral("Cancel"));

  // Each box's FocusIn selects its own radio button in eventFilter.
  editlink->installEventFilter(this);
  editurl->installEventFilter(this);
  connect(editlink, &QLineEdit::textChanged, lblwarning, &QWidget::hide);
  connect(btnok, &QPushButton::clicked, this, &Tfrmaddlink::btnokClick);
  // kDeleteResult is 3, apart from QDialog's Rejected (0) and Accepted (1), so the caller can tell
  // a delete from OK or Cancel.
  connect(btnDelete, &QPushButton::clicked, this, [this] { done(kDeleteResult); });
  connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* boxes = new QGridLayout;
  boxes->addWidget(rblink, 0, 0);
  boxes->addWidget(editlink, 0, 1);
  boxes->addWidget(rburl, 1, 0);
  boxes->addWidget(editurl, 1, 1);
  boxes->setColumnMinimumWidth(1, 260);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(lblwarning);
  buttons->addStretch(1);
  for (QPushButton* b : {btnok, btnDelete, btncancel}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbllink);
  layout->addLayout(boxes);
  layout->addWidget(lblhelp);
  layout->addLayout(buttons);

  TranslateForm(*this);
  setWindowTitle(translated(u"frmAddLink.caption", u"User Defined Hyperlinks"));
  // The language file's line breaks are CRs.
  QString help = translated((u"linkhelp"));
  lblhelp->setText(
      help.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(u'\r'), QChar(u'\n')));
}

void Tfrmaddlink::SetSelectedText(const QString& text) {
  lbllink->setText(text);
}

void Tfrmaddlink::SetBookLink(const QString& text) {
  editlink->setText(text);
}

void Tfrmaddlink::SetExternalLink(const QString& text) {
  editurl->setText(text);
}

void Tfrmaddlink::ShowDelete() {
  btnDelete->show();
}

QString Tfrmaddlink::GetLink() {
  // With the URL button checked the link is an outside one: its text is returned as it stands, and
  // an empty box returns empty, which keeps the dialog open.
  if (!rblink->isChecked()) {
    linkKind_ = kExternalLink;
    return editurl->text();
  }
  // lbllink holds the text given to SetSelectedText; it replaces every "$_;" in the typed link.
  const std::u16string link =
      CheckBookLink(Book, editlink->text().toStdU16String(), lbllink->text().toStdU16String());
  if (link.empty()) {
    lblwarning->show();
    editlink->setFocus();
    return QString();
  }
  linkKind_ = kBookLink;
  return QString::fromStdU16String(link);
}

void Tfrmaddlink::btnokClick() {
  link_ = GetLink();
  // An empty link leaves the dialog open, with the warning showing if a book link failed.
  if (!link_.isEmpty()) accept();
}

void Tfrmaddlink::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Focus is set after the base showEvent, once the dialog is being shown.
  focusFilledBox();
}

bool Tfrmaddlink::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == editlink) rblink->setChecked(true);
    if (watched == editurl) rburl->setChecked(true);
  }
  // The event is not consumed, so the box still receives its focus.
  return QDialog::eventFilter(watched, event);
}

void Tfrmaddlink::focusFilledBox() {
  // When both boxes hold text, the book link wins.
  if (!editlink->text().isEmpty()) {
    editlink->setFocus();
    rblink->setChecked(true);
  } else if (!editurl->text().isEmpty()) {
    editurl->setFocus();
    rburl->setChecked(true);
  }
}

}  // namespace sorvane
