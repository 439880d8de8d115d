/*
 * Widgets of the search panels above a book window's pages. TFrmSearch holds what every panel
 * shares: the host window, the shared query box and the search's start time. Its viewer hooks do
 * nothing, so a panel without a search of its own ignores them. TfrmFulltext adds a root button
 * and a distance control kept in step between a scroll bar and a box. Typing, replaced or appended
 * text, a rerun and a new distance all end in its editTofindChange, which searches the book,
 * rewrites the box with the text the search returns, counts the ranges and reports to the host.
 */
#include "app/searchpanel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include "app/errorguard.h"
#include "app/searchpanelhost.h"
#include "app/searchpanelrules.h"
#include "render/textformatter.h"
#include "ui/texts.h"

namespace sorvane {

// ---- TFrmSearch ----

TFrmSearch::TFrmSearch(TSearchPanelHost& host, QComboBox* query, QWidget* parent)
    : QWidget(parent), host_(host), query_(query) {}

// Null until the window sets scheme.
TSearch* TFrmSearch::search() const {
  return scheme ? &scheme->search : nullptr;
}

// Records the start only; the base panel runs no search.
void TFrmSearch::editTofindChange() {
  start_ = std::chrono::steady_clock::now();
}

void TFrmSearch::replacetofind(std::u16string_view) {}

void TFrmSearch::appendtofind(std::u16string_view) {}

void TFrmSearch::rerunsearch() {}

void TFrmSearch::languagechanged() {
  // Controls without an object name are skipped, so only the named ones get a hint.
  for (QWidget* child : findChildren<QWidget*>()) {
    if (child->objectName().isEmpty()) continue;
    child->setToolTip(translated((child->objectName() + QStringLiteral(".hint")).toStdU16String()));
  }
}

void TFrmSearch::setQueryText(std::u16string_view text) {
  // The box's own change runs the search afterwards, once.
  const QSignalBlocker blocker(query_);
  query_->setEditText(qtext(text));
}

// ---- TfrmFulltext ----

TfrmFulltext::TfrmFulltext(TSearchPanelHost& host, QComboBox* query, QWidget* parent)
    : TFrmSearch(host, query, parent) {
  btnroot = new QPushButton(QStringLiteral("\\"), this);
  btnroot->setObjectName(QStringLiteral("btnroot"));
  lbldistance = new QLineEdit(QStringLiteral("CDis"), this);
  lbldistance->setObjectName(QStringLiteral("lbldistance"));
  lbldistance->setReadOnly(true);
  lbldistance->setFrame(false);
  sbDistance = new QScrollBar(Qt::Horizontal, this);
  sbDistance->setObjectName(QStringLiteral("sbDistance"));
  sbDistance->setRange(kMinDistance, kMaxDistance);
  sbDistance->setValue(kDefaultDistance);
  editDistance = new QLineEdit(QString::number(kDefaultDistance), this);
  editDistance->setObjectName(QStringLiteral("editDistance"));
  editDistance->setFrame(false);
  // Wide enough for four digits; the scroll bar keeps distances at 99 or below.
  editDistance->setMaximumWidth(editDistance->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
  // The label stands for the distance: entering it enters the distance box.
  lbldistance->setFocusProxy(editDistance);
  lbldistance->setMaximumWidth(lbldistance->fontMetrics().horizontalAdvance(QStringLiteral("Distance__")));

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 4, 0);
  layout->setSpacing(2);
  layout->addWidget(btnroot);
  layout->addWidget(lbldistance);
  layout->addWidget(sbDistance, 1);
  layout->addWidget(editDistance);

  connect(btnroot, &QPushButton::clicked, this, [this] { Guarded(this, [this] { host_.ResetView(); }); });
  // QLineEdit::textEdited fires only on the user's edits, so the box's setText calls do not feed
  // back into the distance.
  connect(sbDistance, &QScrollBar::valueChanged, this, &TfrmFulltext::sbDistanceChange);
  connect(editDistance, &QLineEdit::textEdited, this, &TfrmFulltext::editDistanceChange);
}

void TfrmFulltext::editTofindChange() {
  TFrmSearch::editTofindChange();
  // Without a scheme or an open book, the start time is still recorded, but nothing is searched or
  // reported.
  if (!scheme || !host_.Db()) return;
  host_.UnlockViewer2();
  {
    // The box is blocked while the search rewrites it, so the shown text does not set off another
    // search through the box's change.
    const QSignalBlocker blocker(query_);
    const QString typed = query_->currentText();
    const std::u16string shown = scheme->search.execute(*host_.Db(), typed.toStdU16String());
    // execute returns the query as the search reads it; the box is rewritten only when that
    // differs from what was typed.
    if (qtext(shown) != typed) query_->setEditText(qtext(shown));
  }
  scheme->countbyrange();
  // true: the page's result rows follow the new result.
  host_.SearchFinished(true);
}

void TfrmFulltext::replacetofind(std::u16string_view text) {
  setQueryText(text);
  editTofindChange();
}

void TfrmFulltext::appendtofind(std::u16string_view text) {
  // asWord is false: the viewer's text is joined to the query with no blank.
  setQueryText(AppendedQuery(query_->currentText().toStdU16String(), text, false));
  editTofindChange();
}

void TfrmFulltext::rerunsearch() {
  editTofindChange();
}

void TfrmFulltext::languagechanged() {
  btnroot->setToolTip(translated(u"btnRoot.hint"));
  sbDistance->setToolTip(translated(u"sbDistance.hint"));
  lbldistance->setText(translated(u"search_distance"));
}

// Runs on the user's drag and on editDistanceChange's setValue alike. The box shows the position
// even without a scheme. A position equal to the search's distance runs nothing; any other is
// taken as both the wildcard gap and the distance, and the search runs under the host's guard.
void TfrmFulltext::sbDistanceChange(int position) {
  {
    const QSignalBlocker blocker(editDistance);
    editDistance->setText(QString::number(position));
  }
  if (!scheme || position == scheme->search.distance()) return;
  scheme->search.setwildcardgap(position);
  scheme->search.setdistance(position);
  host_.RunSearch([this] { editTofindChange(); });
}

// Text that is no number is ignored and stays as typed. setValue clamps to the scroll bar's range,
// so "150" becomes 99 and "0" becomes 1, and the box is then rewritten with the clamped value,
// even when it did not change.
void TfrmFulltext::editDistanceChange(const QString& text) {
  bool valid = false;
  const int distance = text.trimmed().toInt(&valid);
  if (!valid) return;
  sbDistance->setValue(distance);
  const QSignalBlocker blocker(editDistance);
  editDistance->setText(QString::number(sbDistance->value()));
}

// ---- TFrmNull ----

TFrmNull::TFrmNull(TSearchPanelHost& host, QComboBox* query, QWidget* parent)
    : TFrmSearch(host, query, parent) {}

}  // namespace sorvane
