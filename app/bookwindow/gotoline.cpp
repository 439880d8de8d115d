/*
 * The Goto dialog turns what the reader typed into a target and moves the viewer there. findtarget
 * chooses it: an address box left empty means the typed line number; a value that parses as a page
 * and line address means that line; any other value is looked up as an occurrence's "id", also
 * relative to the start line's page. SetStartLine must run first, since it fills both boxes and
 * sets the start line used for those lookups. jump then goes to the found occurrence, or else to
 * the line.
 */
#include "app/bookwindow/gotoline.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <exception>
#include <limits>
#include <string>

#include "app/common/dialogs.h"
#include "engine/vdb.h"
#include "engine/widetext.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "ui/controls.h"
#include "ui/formtranslation.h"
#include "ui/texts.h"

namespace sorvane {
namespace {

constexpr std::int32_t kNoRef = TSorvaneDB::kNoRef;

std::int32_t findid(const TSorvaneDB& book, std::u16string_view id) {
  return book.findbyattr(u"id", id, 0);
}

// The "id" of the page on which the line stands; empty when there is none.
std::u16string pageid(const TSorvaneDB& book, std::int32_t line) {
  // An empty id results when the book has no page tag or the line's voff is not inside a page
  // occurrence.
  std::int32_t page = book.tagref(u"頁", 0);
  if (page == kNoRef || !book.tagrefat(book.text().linevoff(line), page)) return {};
  return book.getattr(page, u"id");
}

// The language file's line breaks are CRs.
QString helptext() {
  // The help text comes from the language file and is shown as plain text.
  QString help = translated((u"gotohelp"));
  return help.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(u'\r'), QChar(u'\n'));
}

}  // namespace

// Accepts only an optional sign followed by digits; anything else keeps current. For example,
// "-12" gives -12, and "+", "" or "12a" give current. The loop allows up to 2147483648 so that
// "-2147483648" still fits; for an unsigned "2147483648" the check after the sign is applied
// returns current.
std::int32_t GotoLineNumber(std::u16string_view typed, std::int32_t current) {
  const std::u16string text = widetrim(typed);
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) ++i;
  if (i == text.size()) return current;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return current;
    value = value * 10 + (text[i] - u'0');
    if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return current;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return current;
  return std::int32_t(value);
}

std::int32_t FindGotoId(const TSorvaneDB& book, std::u16string_view id, std::int32_t startline) {
  // An empty value would match any occurrence that has an id.
  if (id.empty()) return kNoRef;
  std::int32_t ref = findid(book, id);
  if (ref == kNoRef) ref = findid(book, widelowercase(id));
  if (ref != kNoRef) return ref;
  // With no exact match, the id is tried as a suffix of the start page's id. For a page id "a12p3"
  // and a typed "4", the prefix is everything before the first 'p': "a124" is tried first, then
  // "a12p4".
  const std::u16string page = pageid(book, startline);
  const std::size_t p = page.find(u'p');
  // A page id without 'p' gives no prefix, so the lookup fails.
  if (p == std::u16string::npos) return kNoRef;
  ref = findid(book, page.substr(0, p) + std::u16string(id));
  if (ref == kNoRef) ref = findid(book, page.substr(0, p + 1) + std::u16string(id));
  return ref;
}

TfrmGotoline::TfrmGotoline(TDialogs& dialogs, const TSorvaneDB& book, TTextViewer& viewer, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      Book(book),
      viewer_(viewer) {
  setObjectName(QString::fromLatin1(kFormName));
  setWindowTitle(QStringLiteral("Goto"));
  lblLineno = new QLabel(QStringLiteral("Line#"), this);
  lblLineno->setObjectName(QStringLiteral("lblLineno"));
  eGotoline = new QLineEdit(this);
  eGotoline->setObjectName(QStringLiteral("eGotoline"));
  lblID = new QLabel(QStringLiteral("PageID"), this);
  lblID->setObjectName(QStringLiteral("lblID"));
  eGotoID = new QLineEdit(this);
  eGotoID->setObjectName(QStringLiteral("eGotoID"));
  lblwarning = new QLabel(QStringLiteral("Not found!"), this);
  lblwarning->setObjectName(QStringLiteral("lblwarning"));
  lblwarning->hide();
  lblgotohelp = new QLabel(this);
  lblgotohelp->setObjectName(QStringLiteral("lblgotohelp"));
  lblgotohelp->setWordWrap(true);
  lblgotohelp->setTextFormat(Qt::PlainText);
  bGotoline = NamedButton(this, "bGotoline", QStringLiteral("Go"));
  bGotoline->setDefault(true);
  bCancel = NamedButton(this, "bCancel", QStringLiteral("Cancel"));

  // A line number typed discards the address, which would otherwise win.
  connect(eGotoline, &QLineEdit::textChanged, eGotoID, &QLineEdit::clear);
  connect(bGotoline, &QPushButton::clicked, this, &TfrmGotoline::bGotolineClick);
  connect(bCancel, &QPushButton::clicked, this, &TfrmGotoline::reject);

  auto* boxes = new QGridLayout;
  boxes->addWidget(lblLineno, 0, 0);
  boxes->addWidget(eGotoline, 0, 1);
  boxes->addWidget(lblID, 1, 0);
  boxes->addWidget(eGotoID, 1, 1);
  boxes->setColumnMinimumWidth(1, 160);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(lblwarning);
  buttons->addStretch(1);
  buttons->addWidget(bGotoline);
  buttons->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(boxes);
  layout->addWidget(lblgotohelp);
  layout->addLayout(buttons);

  // The caption and the help are set after TranslateForm, so their values are the ones shown.
  TranslateForm(*this);
  setWindowTitle(translated(u"frmGotoline.caption", u"Goto"));
  lblgotohelp->setText(helptext());
}

void TfrmGotoline::SetStartLine(std::int32_t line) {
  // startLine_ stays fixed for page-relative id lookups, while targetLine_ is the fallback kept
  // when the typed number is invalid.
  startLine_ = targetLine_ = line;
  eGotoline->setText(QString::number(line));
  eGotoID->setText(QString::fromStdU16String(Book.makepnlineaddress(line)));
}

// On a miss or an error the dialog stays open; accept runs only after a jump.
void TfrmGotoline::bGotolineClick() {
  try {
    if (!findtarget()) {
      eGotoID->setFocus();
      lblwarning->show();
      return;
    }
    jump();
  } catch (const std::exception& error) {
    // A damaged book stops the jump, not the reader.
    dialogs_.message(this, TMessageKind::Error, QStringLiteral("Error"), QString::fromUtf8(error.what()));
    return;
  }
  accept();
}

void TfrmGotoline::reject() {
  // Clearing the reference means that a cancelled dialog leaves no occurrence target behind.
  targetRef_ = kNoRef;
  QDialog::reject();
}

bool TfrmGotoline::findtarget() {
  const std::u16string id = widetrim(eGotoID->text().toStdU16String());
  targetRef_ = kNoRef;
  // The address box wins. It starts filled with the start line's address, so only typing a number,
  // which clears it, makes the number count.
  if (id.empty()) {
    targetLine_ = GotoLineNumber(eGotoline->text().toStdU16String(), targetLine_);
    return true;
  }
  // parsepnlineaddress returns 0 when the text is not a page and line address.
  if (const std::int32_t line = Book.parsepnlineaddress(id); line != 0) {
    targetLine_ = line;
    return true;
  }
  targetRef_ = FindGotoId(Book, id, startLine_);
  return targetRef_ != kNoRef;
}

void TfrmGotoline::jump() {
  const TTextFormatter* formatter = viewer_.formatter();
  // In excerpt mode the target is one line earlier. The guard keeps the decrement from overflowing
  // at the minimum value.
  if (formatter && formatter->ExcerptMode() && targetLine_ > std::numeric_limits<std::int32_t>::min())
    --targetLine_;
  // An occurrence found by id takes precedence over the line. A negative line moves nothing.
  if (targetRef_ != kNoRef)
    viewer_.godocnode(targetRef_, 0);
  else if (targetLine_ >= 0)
    viewer_.goline(targetLine_);
}

}  // namespace sorvane
