#pragma once
// The panel of the context page ("詞形"): the words found around a query, by a pattern or by their parts,
// with their counts. The page's result grid shows the panel's word list; a word chosen there is searched in
// the book. The controls and their runs are the context bar's (app/search/contextbar.h), which reads the
// window's search box and puts what it finds into the list.

#include "app/search/contextbar.h"
#include "app/search/searchpanel.h"
#include "engine/widestrings.h"

namespace sorvane {

class TResultGrid;

class TFrmContext : public TFrmSearch, private TContextBarHost {
  Q_OBJECT

 public:
  TFrmContext(TSearchPanelHost& host, QComboBox* query, QWidget* parent);

  // The controls; the page's runs go through them.
  TContextBar& bar() const { return *bar_; }

  // The words found, each with its count as the object, most frequent first.
  const TWideStringList& results() const { return results_; }
  // The words found become the list; the window learns how many there are.
  void showResults(const TWideStringList& found);
  // The grid of the page that shows them (the window's; set when the page is made).
  TResultGrid* resultGrid() const { return resultgrid_; }
  void setResultGrid(TResultGrid* grid) { resultgrid_ = grid; }

 private:
  std::filesystem::path contextBookFile() const override;
  std::u16string contextQuery() const override;
  void setContextQuery(std::u16string_view text) override;
  const TComponentTable* contextComponents() const override;
  TSearchSettings contextSearchSettings() const override;
  void showContextResults(const TWideStringList& found, bool done) override;
  void showContextMessage(const QString& text) override;

  TContextBar* bar_ = nullptr;
  TWideStringList results_;
  TResultGrid* resultgrid_ = nullptr;
};

}  // namespace sorvane
