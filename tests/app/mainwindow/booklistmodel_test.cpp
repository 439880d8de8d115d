// The main window's book list as a table model: what the views are told and when, and the colours of its
// cells. A model tester checks every answer against the rules of Qt's item models as the list changes.
#include "app/mainwindow/booklistmodel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QFont>
#include <QItemSelectionModel>
#include <QSignalSpy>

#include "app/mainwindow/booklist.h"

namespace sorvane {
namespace {

std::vector<TDbinfo> booksWithHits(const std::vector<std::int32_t>& hits) {
  std::vector<TDbinfo> books;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    TDbinfo b;
    b.path = "/lib/b" + std::to_string(i) + ".vdb";
    b.title = u"書" + std::u16string(1, char16_t(u'A' + i));
    b.size = 1000 * std::int64_t(i + 1);
    b.hits = hits[i];
    books.push_back(std::move(b));
  }
  return books;
}

QString cell(const TBookListModel& model, int row, int column, int role = Qt::DisplayRole) {
  return model.data(model.index(row, column), role).toString();
}

// The views learn of a changed list only at a refresh: a new number of rows resets them, the same number
// only repaints them, so the selected row stays where it is while a search over all books fills in its hits.
TEST(BookListModel, ViewsSeeTheListAsOfTheLastRefresh) {
  std::vector<TDbinfo> books = booksWithHits({0, 0, 0});
  TBookListModel model(books);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QItemSelectionModel selection(&model);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
  EXPECT_EQ(model.rowCount(), 0);

  model.refresh(0, 6000, 0);
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.columnCount(), kBookListColumns);
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(cell(model, 1, 0), QStringLiteral("2"));
  EXPECT_EQ(cell(model, 1, 1), QStringLiteral("b1"));
  EXPECT_EQ(cell(model, 1, 2), QStringLiteral("書B"));
  EXPECT_EQ(cell(model, 1, 5), QString());
  EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
            QString::fromStdU16String(BookHeaderText(3, 0, 6000)));

  selection.setCurrentIndex(model.index(1, 0),
                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  books[1].hits = 42;
  model.refresh(-5, 6000, 42);
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(headers.count(), 1);
  EXPECT_EQ(selection.currentIndex().row(), 1);
  EXPECT_EQ(cell(model, 1, 5), QStringLiteral("42"));
  EXPECT_TRUE(model.headerData(5, Qt::Horizontal, Qt::DisplayRole).toString().endsWith(QStringLiteral("▼")));

  // The folder was scanned again and holds fewer books: until the refresh the views still ask for the
  // rows they know of, and get nothing for the ones that are gone.
  books.resize(1);
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_FALSE(model.data(model.index(2, 1), Qt::DisplayRole).isValid());
  model.refresh(0, 1000, 0);
  EXPECT_EQ(resets.count(), 2);
  EXPECT_EQ(model.rowCount(), 1);
}

// Every second row is tinted; a hit count far above the average per book is red, further above also bold.
TEST(BookListModel, TintsEverySecondRowAndMarksFarAboveAverageHits) {
  // Twelve books, 140 hits: 11 a book on average; red above 44, bold above 88.
  std::vector<std::int32_t> hits(12, 0);
  hits[0] = 90;
  hits[1] = 50;
  hits[2] = 44;
  std::vector<TDbinfo> books = booksWithHits(hits);
  TBookListModel model(books);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.refresh(0, 0, 140);

  const struct {
    int row;
    bool red, bold;
  } cases[] = {{0, true, true}, {1, true, false}, {2, false, false}, {3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const QModelIndex hitsCell = model.index(c.row, 5);
    EXPECT_EQ(model.data(hitsCell, Qt::ForegroundRole).value<QBrush>().color(),
              c.red ? QColor(0xFF, 0, 0) : QColor(Qt::black));
    EXPECT_EQ(model.data(hitsCell, Qt::FontRole).value<QFont>().bold(), c.bold);
    // Only the hit count stands out.
    EXPECT_EQ(model.data(model.index(c.row, 2), Qt::ForegroundRole).value<QBrush>().color(),
              QColor(Qt::black));
    EXPECT_FALSE(model.data(model.index(c.row, 2), Qt::FontRole).isValid());
    const QVariant tint = model.data(model.index(c.row, 2), Qt::BackgroundRole);
    if (c.row % 2 == 1)
      EXPECT_EQ(tint.value<QBrush>().color(), QColor(0xCF, 0xCF, 0xFF));
    else
      EXPECT_FALSE(tint.isValid());
  }
}

}  // namespace
}  // namespace sorvane
