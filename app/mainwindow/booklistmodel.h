#pragma once
// The main window's book list as a table model over the listed books (app/mainwindow/booklist.h gives the
// texts).

#include <QAbstractTableModel>
#include <vector>

#include "engine/basetype.h"

namespace sorvane {

class TBookListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The model shows books as they were at the last refresh.
  explicit TBookListModel(const std::vector<TDbinfo>& books, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The list, its sort type, total size or hits changed.
  void refresh(int sortType, std::int64_t totalSize, std::int64_t totalHits);

 private:
  const std::vector<TDbinfo>& books_;
  int sortType_ = 0;
  std::int64_t totalSize_ = 0;
  std::int64_t totalHits_ = 0;
  // The rows the views know of: the list may change before refresh tells them.
  std::size_t shownRows_ = 0;
};

}  // namespace sorvane
