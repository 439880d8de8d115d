#pragma once
// The panel of the context page ("詞形"): the words found around a query, by a pattern or by their parts,
// with their counts. The page's result grid shows the panel's word list; a word chosen there is searched in
// the book. The searches that fill the list come with the context search itself.

#include "app/searchpanel.h"
#include "engine/widestrings.h"

namespace sorvane {

class TResultGrid;

class TFrmContext : public TFrmSearch {
  Q_OBJECT

 public:
  TFrmContext(TSearchPanelHost& host, QComboBox* query, QWidget* parent);

  // The words found, each with its count as the object, most frequent first.
  TWideStringList results;
  // The grid of the page that shows them (the window's; set when the page is made).
  TResultGrid* resultgrid = nullptr;
};

}  // namespace sorvane
