/*
 * Builds the widgets of each search panel, runs its kind of search through the scheme the window
 * set, and hands the outcome back through TSearchPanelHost. Every override of editTofindChange
 * calls the base version first, so the start time is recorded even when it returns early for a
 * missing scheme or book. Panels write into the query box with its signals blocked and then run
 * the search themselves, so a change that the panel itself causes runs one search and does not
 * start another. Changes from the match type list, the distance bar, Go and Enter go through
 * host_.RunSearch.
 */
#include "app/search/searchpanel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

#include "app/common/errorguard.h"
#include "app/search/searchpanelhost.h"
#include "app/search/searchpanelrules.h"
#include "engine/multilingual.h"
#include "engine/vdb.h"
#include "render/textformatter.h"
#include "ui/controls.h"
#include "ui/texts.h"

namespace sorvane {

// ---- TFrmSearch ----

TFrmSearch::TFrmSearch(TSearchPanelHost& host, QComboBox* query, QWidget* parent)
    : QWidget(parent), host_(host), query_(query) {}

// Null until the window has set a scheme; otherwise it points into the scheme, so it is valid only
// while the scheme lives.
TSearch* TFrmSearch::search() const {
  return scheme_ ? &scheme_->search : nullptr;
}

// Only records the start time. Returning early in an override still leaves the window a start time
// to measure from.
void TFrmSearch::editTofindChange() {
  start_ = std::chrono::steady_clock::now();
}

// The base ignores viewer text and repeated runs; the full-text, dictionary and token panels
// override these.
void TFrmSearch::replacetofind(std::u16string_view) {}

void TFrmSearch::appendtofind(std::u16string_view) {}

void TFrmSearch::rerunsearch() {}

// findChildren searches the whole tree, so controls nested in a group get hints too. Only named
// controls get one: a control named "btnGo" takes the text named "btnGo.hint".
void TFrmSearch::languagechanged() {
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
  // Object names give each control its hint key, but this class's own languagechanged sets the
  // hints and the label text by explicit keys.
  btnroot = new QPushButton(QStringLiteral("\\"), this);
  btnroot->setObjectName(QStringLiteral("btnroot"));
  FitToCaption(*btnroot);
  lbldistance = new QLineEdit(QStringLiteral("CDis"), this);
  lbldistance->setObjectName(QStringLiteral("lbldistance"));
  lbldistance->setReadOnly(true);
  lbldistance->setFrame(false);
  sbDistance = new QScrollBar(Qt::Horizontal, this);
  sbDistance->setObjectName(QStringLiteral("sbDistance"));
  // The bar and the box both start at the default of 20, within 1 to 99.
  sbDistance->setRange(kMinDistance, kMaxDistance);
  sbDistance->setValue(kDefaultDistance);
  editDistance = new QLineEdit(QString::number(kDefaultDistance), this);
  editDistance->setObjectName(QStringLiteral("editDistance"));
  editDistance->setFrame(false);
  // Wide enough for four digits, so any value up to 99 shows in full.
  editDistance->setMaximumWidth(editDistance->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
  // The label stands for the distance: entering it enters the distance box.
  lbldistance->setFocusProxy(editDistance);
  lbldistance->setMaximumWidth(lbldistance->fontMetrics().horizontalAdvance(QStringLiteral("Distance__")));

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 4, 0);
  layout->setSpacing(2);
  layout->addWidget(btnroot);
  layout->addWidget(lbldistance);
  // Only the bar stretches: it takes any width left after the other three controls.
  layout->addWidget(sbDistance, 1);
  layout->addWidget(editDistance);

  connect(btnroot, &QPushButton::clicked, this, [this] { Guarded(this, [this] { host_.ResetView(); }); });
  // textEdited comes only from typing, not from setText, so echoing the bar's value into the box
  // does not loop back here.
  connect(sbDistance, &QScrollBar::valueChanged, this, &TfrmFulltext::sbDistanceChange);
  connect(editDistance, &QLineEdit::textEdited, this, &TfrmFulltext::editDistanceChange);
}

void TfrmFulltext::editTofindChange() {
  TFrmSearch::editTofindChange();
  // Without a scheme or an open book this does nothing beyond recording the start time.
  if (!scheme_ || !host_.Db()) return;
  host_.UnlockViewer2();
  {
    const QSignalBlocker blocker(query_);
    const QString typed = query_->currentText();
    // execute returns the query as it should be shown. The box is rewritten only when that
    // differs, with its signals blocked so the rewrite does not start a second search.
    const std::u16string shown = scheme_->search.execute(*host_.Db(), typed.toStdU16String());
    if (qtext(shown) != typed) query_->setEditText(qtext(shown));
  }
  // Runs after execute on the same scheme, and before SearchFinished, so the host is told only
  // after both steps have run.
  scheme_->countbyrange();
  host_.SearchFinished(true);
}

void TfrmFulltext::replacetofind(std::u16string_view text) {
  setQueryText(text);
  editTofindChange();
}

void TfrmFulltext::appendtofind(std::u16string_view text) {
  // The third argument is false here and true in TfrmDict's appendtofind.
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

// Mirrors the bar into the box first, so the box follows the bar even when no search runs.
void TfrmFulltext::sbDistanceChange(int position) {
  {
    const QSignalBlocker blocker(editDistance);
    editDistance->setText(QString::number(position));
  }
  // Also stops the loop back from editDistanceChange: a value equal to the scheme's distance does
  // not search again.
  if (!scheme_ || position == scheme_->search.distance()) return;
  // The wildcard gap and the word distance are both set to the same position.
  scheme_->search.setwildcardgap(position);
  scheme_->search.setdistance(position);
  host_.RunSearch([this] { editTofindChange(); });
}

void TfrmFulltext::editDistanceChange(const QString& text) {
  bool valid = false;
  // Text that is not a whole number is ignored, and the box keeps what was typed.
  const int distance = text.trimmed().toInt(&valid);
  if (!valid) return;
  // setValue clamps to the bar's range: typing 150 sets 99, and the next line writes "99" back
  // into the box.
  sbDistance->setValue(distance);
  const QSignalBlocker blocker(editDistance);
  editDistance->setText(QString::number(sbDistance->value()));
}

// ---- TMatchTypeGroup ----

TMatchTypeGroup::TMatchTypeGroup(QWidget* parent)
    : QWidget(parent), caption_(new QLabel(this)), list_(new QComboBox(this)) {
  FitToItems(*list_);
  caption_->setBuddy(list_);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(4);
  layout->addWidget(caption_);
  layout->addWidget(list_);
  layout->addStretch(1);
  // activated fires only on a user's choice, so the programmatic changes in setItems and
  // setItemIndex never emit chosen.
  connect(list_, &QComboBox::activated, this, &TMatchTypeGroup::chosen);
}

void TMatchTypeGroup::setTitle(const QString& title) {
  caption_->setText(title);
}

QString TMatchTypeGroup::title() const {
  return caption_->text();
}

void TMatchTypeGroup::setItems(std::span<const std::u16string> captions) {
  // The index is read before clear. Example: item 2 of six survives a switch to three captions.
  // With only two captions, setItemIndex refuses it and the list keeps the choice it made while
  // items were added.
  const int kept = itemIndex();
  const QSignalBlocker blocker(list_);
  list_->clear();
  for (const std::u16string& caption : captions) list_->addItem(qtext(caption));
  setItemIndex(kept);
}

int TMatchTypeGroup::count() const {
  return list_->count();
}

int TMatchTypeGroup::itemIndex() const {
  return list_->currentIndex();
}

void TMatchTypeGroup::setItemIndex(int index) {
  // Rejects -1 and any index past the current items, leaving the present choice.
  if (index < 0 || index >= list_->count()) return;
  const QSignalBlocker blocker(list_);
  list_->setCurrentIndex(index);
}

// ---- TFrmMatchSearch ----

TFrmMatchSearch::TFrmMatchSearch(TSearchPanelHost& host, QComboBox* query, QWidget* parent, std::size_t most,
                                 const QString& groupName)
    : TFrmSearch(host, query, parent), most_(most) {
  cbMatchType = new TMatchTypeGroup(this);
  cbMatchType->setObjectName(groupName);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(cbMatchType);
  connect(cbMatchType, &TMatchTypeGroup::chosen, this, &TFrmMatchSearch::chooseMatchType);
}

void TFrmMatchSearch::setMatchType(std::int32_t matchType) {
  // The type stands whatever the language lists: a language with fewer captions shows fewer buttons.
  matchType_ = ClampMatchType(matchType, most_);
  // The group shows the clamped type; a type past the shown items leaves the group's present
  // choice.
  cbMatchType->setItemIndex(matchType_);
}

void TFrmMatchSearch::languagechanged() {
  cbMatchType->setTitle(translated(u"cbmatchtype"));
  const std::vector<std::u16string> captions = MatchTypeCaptions(TranslateStr(u"matchtype"), most_);
  // setItems keeps only the old index, so the next line re-chooses the stored type, clamped to
  // most_.
  cbMatchType->setItems(captions);
  setMatchType(matchType_);
}

void TFrmMatchSearch::chooseMatchType(int index) {
  // The index comes from a user's choice in a list of at most most_ items, so it is not clamped
  // here.
  matchType_ = index;
  host_.RunSearch([this] { editTofindChange(); });
}

// ---- TfrmDict ----

TfrmDict::TfrmDict(TSearchPanelHost& host, QComboBox* query, QWidget* parent)
    : TFrmMatchSearch(host, query, parent, kListMatchTypes, QStringLiteral("cbMatchType")) {}

void TfrmDict::editTofindChange() {
  TFrmSearch::editTofindChange();
  TSorvaneDB* book = host_.Db();
  if (!scheme_ || !book) return;
  // The main viewer marks the hits of a full-text look-up; no hits are marked while headwords are matched.
  if (LookUpDictionary(*scheme_, *book, matchType(), query_->currentText().toStdU16String()))
    host_.RefreshMainViewer();
  host_.SearchFinished(true);
  const std::int32_t results = scheme_->results.getcount();
  host_.SetResultCount(*this, results);
  // Only the active panel jumps to its first result; a panel searching in the background just
  // updates its count.
  if (host_.ActivePanel() == this && results > 0) host_.ShowFirstResult(*this);
}

void TfrmDict::replacetofind(std::u16string_view text) {
  setQueryText(text);
  editTofindChange();
}

void TfrmDict::appendtofind(std::u16string_view text) {
  setQueryText(AppendedQuery(query_->currentText().toStdU16String(), text, true));
  editTofindChange();
}

// ---- TFrmTopic ----

TFrmTopic::TFrmTopic(TSearchPanelHost& host, QComboBox* query, QWidget* parent)
    : TFrmMatchSearch(host, query, parent, kTopicMatchTypes, QStringLiteral("cbmatchtype")) {}

void TFrmTopic::editTofindChange() {
  TFrmSearch::editTofindChange();
  if (!scheme_) return;
  // The scheme reads the query from its own field, so it is copied from the box before matching.
  // This panel, unlike the dictionary, needs no open book.
  scheme_->query = query_->currentText().toStdU16String();
  const TMatchFlags flags = matchFlags();
  scheme_->matchtopics(flags.begins, flags.ends, kNoMaximum);
  host_.SearchFinished(true);
  const std::int32_t results = scheme_->results.getcount();
  host_.SetResultCount(*this, results);
  if (host_.ActivePanel() == this && results > 0) host_.ShowFirstResult(*this);
}

// ---- TFrmToken ----

TFrmToken::TFrmToken(TSearchPanelHost& host, QComboBox* query, QWidget* parent)
    : TFrmMatchSearch(host, query, parent, kListMatchTypes, QStringLiteral("cbMatchType")) {}

void TFrmToken::editTofindChange() {
  TFrmSearch::editTofindChange();
  if (!scheme_) return;
  scheme_->query = query_->currentText().toStdU16String();
  const TMatchFlags flags = matchFlags();
  // Unlike the dictionary and topic panels, the token panel never jumps to a first result.
  scheme_->matchtokens(flags.begins, flags.ends, kNoMaximum);
  host_.SearchFinished(true);
  host_.SetResultCount(*this, scheme_->results.getcount());
}

void TFrmToken::replacetofind(std::u16string_view text) {
  setQueryText(text);
  editTofindChange();
}

void TFrmToken::appendtofind(std::u16string_view text) {
  setQueryText(AppendedQuery(query_->currentText().toStdU16String(), text, false));
  editTofindChange();
}

void TFrmToken::rerunsearch() {
  editTofindChange();
}

// ---- TFrmKey ----

TFrmKey::TFrmKey(TSearchPanelHost& host, QWidget* parent) : TFrmSearch(host, nullptr, parent) {
  editTofind = new QComboBox(this);
  editTofind->setObjectName(QStringLiteral("editTofind"));
  editTofind->setEditable(true);
  // Go keeps the typed keys itself.
  editTofind->setInsertPolicy(QComboBox::NoInsert);
  editTofind->setToolTip(QStringLiteral("輸入查詢條件"));
  // The panel's own box becomes query_, so queryBox and setQueryText work on it rather than on the
  // shared box.
  query_ = editTofind;
  btnRoot = new QPushButton(QStringLiteral("\\"), this);
  btnRoot->setObjectName(QStringLiteral("btnRoot"));
  btnGo = new QPushButton(QStringLiteral("Go"), this);
  btnGo->setObjectName(QStringLiteral("btnGo"));
  FitToCaption(*btnRoot);
  FitToCaption(*btnGo);
  // As the default button, Go is also pressed by Enter in the panel.
  btnGo->setDefault(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(btnRoot);
  layout->addWidget(editTofind, 1);
  layout->addWidget(btnGo);
  connect(btnRoot, &QPushButton::clicked, this, [this] { Guarded(this, [this] { host_.ResetView(); }); });
  connect(btnGo, &QPushButton::clicked, this, [this] { host_.RunSearch([this] { btnGoClick(); }); });
  connect(editTofind->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { host_.RunSearch([this] { btnGoClick(); }); });
}

void TFrmKey::btnGoClick() {
  TFrmSearch::editTofindChange();
  TSorvaneDB* book = host_.Db();
  const QString key = editTofind->currentText();
  // An empty key returns before the history is touched, so no empty entry is ever stored.
  if (!scheme_ || !book || key.isEmpty()) return;
  // A key is added only once; the following setEditText keeps the typed key in the field.
  if (editTofind->findText(key) < 0) {
    const QSignalBlocker blocker(editTofind);
    editTofind->addItem(key);
    editTofind->setEditText(key);
  }
  // The search is by the scheme's tag and attribute, starting from the main viewer's ancestor
  // node. This panel never calls SearchFinished.
  const std::int32_t ref = FindKey(*book, scheme_->search.schemetag, scheme_->search.schemeattribute,
                                   key.toStdU16String(), host_.MainAncestor());
  // A key that is not there leaves the viewer where it is.
  if (ref != -1) host_.GoDocNode(ref);
}

// ---- TFrmNull ----

TFrmNull::TFrmNull(TSearchPanelHost& host, QComboBox* query, QWidget* parent)
    : TFrmSearch(host, query, parent) {}

}  // namespace sorvane
