/*
 * Gives the context bar its host on top of the search panel. The book comes from the window's
 * database, the query from the shared search combo box, and the settings from the panel's scheme.
 * Each list the bar sends replaces results_, and the window is told the new count.
 */
#include "app/search/contextpanel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/search/searchpanelhost.h"
#include "engine/vdb.h"
#include "render/textformatter.h"

namespace sorvane {

TFrmContext::TFrmContext(TSearchPanelHost& host, QComboBox* query, QWidget* parent)
    : TFrmSearch(host, query, parent) {
  bar_ = new TContextBar(*this, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar_);
}

std::filesystem::path TFrmContext::contextBookFile() const {
  const TSorvaneDB* book = host_.Db();
  // With no book open, the path is empty, so the bar's start() returns false and nothing runs.
  return book ? book->filename() : std::filesystem::path();
}

std::u16string TFrmContext::contextQuery() const {
  return query_ ? query_->currentText().toStdU16String() : std::u16string();
}

void TFrmContext::setContextQuery(std::u16string_view text) {
  if (!query_) return;
  query_->setEditText(QString::fromStdU16String(std::u16string(text)));
  query_->setFocus();
  if (QLineEdit* edit = query_->lineEdit()) {
    edit->deselect();
    // Puts the caret after the last character with no selection, as the host contract requires.
    edit->setCursorPosition(int(edit->text().size()));
  }
}

TSearchSettings TFrmContext::contextSearchSettings() const {
  // Without a scheme the searches get default-constructed settings.
  return scheme() ? scheme()->search.settings() : TSearchSettings{};
}

const TComponentTable* TFrmContext::contextComponents() const {
  return host_.ComponentTable();
}

void TFrmContext::showContextResults(const TWideStringList& found, bool) {
  // The done flag is ignored: partial and final lists both replace the list and update the count.
  showResults(found);
}

void TFrmContext::showResults(const TWideStringList& found) {
  results_ = found;
  host_.SetResultCount(*this, results_.GetCount());
}

void TFrmContext::showContextMessage(const QString& text) {
  host_.ShowStatus(text);
}

}  // namespace sorvane
