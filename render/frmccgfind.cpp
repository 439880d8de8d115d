/*
 * Builds the component finder window: the text in the input box goes through TCharFinder over the
 * component table, and the result lands in candidates_, a vector of character keys that the grid
 * shows eight to a row. TCandidateModel reports only the row and column counts of that shared
 * vector. TCellPainter reads the vector and the window's cell size to draw each cell, so after
 * every change to candidates_ the model is reset and the cells are sized again. A click on a cell
 * fills the side panel and appends the character to the target combo box. A press on the large
 * character or its caption opens a TfrmGlyph; without the table file no finder exists and
 * searching does nothing.
 */
#include "render/frmccgfind.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <system_error>

#include "engine/platform.h"
#include "render/charfinder.h"
#include "render/charkey.h"
#include "render/componenttable.h"
#include "render/frmglyph.h"
#include "render/glyphpath.h"
#include "ui/formtranslation.h"
#include "ui/texts.h"

namespace sorvane {
namespace {

// Pixel size of the character shown large in lblChar, whose minimum size adds 16 pixels to it.
constexpr int kLargeCharSize = 48;

QString keyCharacter(std::int32_t key) {
  const std::array<char16_t, 2> units = CodeToUtf16(std::uint32_t(key));
  // A non-zero second UTF-16 unit marks a surrogate pair, so the string takes both units;
  // otherwise it takes only the first.
  return QString::fromUtf16(units.data(), units[1] != 0 ? 2 : 1);
}

}  // namespace

QString finderFontFamily(const QString& character) {
  // The ExtB family is chosen only when the text starts with a high surrogate, that is, for a
  // character outside the Basic Multilingual Plane.
  return character.size() > 1 && character[0].isHighSurrogate() ? QStringLiteral("MingLiU-ExtB")
                                                                : QStringLiteral("MingLiU");
}

// The candidates as a grid of kColumns columns; the cells draw themselves (TCellPainter).
class Tfrmccgfind::TCandidateModel final : public QAbstractTableModel {
 public:
  // Holds a reference to the window's candidates_, not a copy: search reassigns that same vector
  // and then calls refresh, so the model must not outlive the window.
  TCandidateModel(const std::vector<std::int32_t>& candidates, QObject* parent)
      : QAbstractTableModel(parent), candidates_(candidates) {}

  int rowCount(const QModelIndex& parent) const override {
    // Rows round up: 17 candidates with kColumns 8 give (17 + 7) / 8 = 3 rows, the last with one
    // filled cell and seven grey ones.
    return parent.isValid() ? 0 : int((candidates_.size() + kColumns - 1) / kColumns);
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kColumns; }
  // No role is answered; TCellPainter draws every cell straight from the candidates.
  QVariant data(const QModelIndex&, int) const override { return {}; }
  // An empty reset is enough: it makes the view ask rowCount again after candidates_ has been
  // reassigned.
  void refresh() {
    beginResetModel();
    endResetModel();
  }

 private:
  const std::vector<std::int32_t>& candidates_;
};

// Draws a cell: its character in the system font or as the glyph library's outline, black on white or, when
// selected, white on dark blue; a cell past the candidates is grey.
class Tfrmccgfind::TCellPainter final : public QStyledItemDelegate {
 public:
  TCellPainter(const Tfrmccgfind& finder, QObject* parent) : QStyledItemDelegate(parent), finder_(finder) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The cell's place in candidates_ is row-major: row 2, column 3 is index 2 * 8 + 3 = 19.
    const std::size_t i = std::size_t(index.row()) * kColumns + std::size_t(index.column());
    if (i >= finder_.candidates_.size()) {
      painter->fillRect(option.rect, QColor::fromRgb(kEmptyCell));
      return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    const QColor back = selected ? QColor::fromRgba(kSelectedCell) : QColor(Qt::white);
    const QColor ink = selected ? QColor(Qt::white) : QColor(Qt::black);
    const QString character = keyCharacter(finder_.candidates_[i]);
    if (finder_.chkSystem->isChecked()) {
      painter->fillRect(option.rect, back);
      QFont font(finderFontFamily(character));
      // cellSize_ is 0 until sizeCells first runs, hence the floor of 1 pixel.
      font.setPixelSize(std::max(1, finder_.cellSize_));
      // save and restore keep this cell's font and pen out of the next cell the shared painter
      // draws.
      painter->save();
      painter->setFont(font);
      painter->setPen(ink);
      painter->drawText(option.rect, Qt::AlignCenter, character);
      painter->restore();
      return;
    }
    // The image is cellSize_ pixels square while the section is one pixel wider, so the cell's
    // last row and column stay free for the grid line.
    painter->drawImage(option.rect.topLeft(), glyphCell(character, back, ink));
  }

 private:
  // The outline twice, a pixel apart: a bolder character.
  QImage glyphCell(const QString& character, const QColor& back, const QColor& ink) const {
    // Same floor as the system-font path; the outline is drawn at size - 1, and the second pass
    // starts one pixel to the right.
    const int size = std::max(1, finder_.cellSize_);
    QImage cell(size, size, QImage::Format_RGB32);
    cell.fill(back);
    QPainter painter(&cell);
    painter.setPen(QPen(ink, 1));
    const std::u16string text = character.toStdU16String();
    for (double x0 : {0.0, 1.0}) DrawGlyphOutline(painter, finder_.glyphs_, text, size - 1, x0, 0);
    return cell;
  }

  // The window whose candidates_, cellSize_, chkSystem and glyphs_ are read at every paint; the
  // delegate is owned by the grid, a child of that window.
  const Tfrmccgfind& finder_;
};

// createControls must run before openTable, which sets lblChar's tooltip and calls sizeCells on
// the grid.
Tfrmccgfind::Tfrmccgfind(const std::filesystem::path& programFolder, const TCcgDll& glyphs, QWidget* parent)
    : QWidget(parent, Qt::Window), glyphs_(glyphs) {
  setObjectName(QString::fromLatin1(kFormName));
  // The first search replaces this title with the candidate count.
  setWindowTitle(QStringLiteral("部件尋字"));
  createControls();
  openTable(programFolder);
  resize(560, 420);
}

Tfrmccgfind::~Tfrmccgfind() = default;

void Tfrmccgfind::createControls() {
  edtInput = new QLineEdit(this);
  edtInput->setObjectName(QStringLiteral("edtInput"));
  chkVariant = new QCheckBox(QStringLiteral("Variant"), this);
  chkVariant->setObjectName(QStringLiteral("chkVariant"));
  chkSystem = new QCheckBox(QStringLiteral("System"), this);
  chkSystem->setObjectName(QStringLiteral("chkSystem"));
  lblFound = new QLabel(this);
  lblFound->setObjectName(QStringLiteral("lblFound"));
  connect(edtInput, &QLineEdit::textChanged, this, &Tfrmccgfind::search);
  connect(chkVariant, &QCheckBox::toggled, this, &Tfrmccgfind::search);

  // The model is made over candidates_ before any search, so it starts with zero rows.
  model_ = new TCandidateModel(candidates_, this);
  grdChars = new QTableView(this);
  grdChars->setObjectName(QStringLiteral("grdChars"));
  grdChars->setModel(model_);
  // The delegate is owned by the grid and keeps a reference to this window.
  grdChars->setItemDelegate(new TCellPainter(*this, grdChars));
  grdChars->horizontalHeader()->hide();
  grdChars->verticalHeader()->hide();
  grdChars->setSelectionMode(QAbstractItemView::SingleSelection);
  grdChars->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdChars->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The vertical scroll bar is always shown, so its appearing cannot narrow the viewport and
  // change the cell size as rows are added.
  grdChars->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // A minimum of 1 lets the headers take section sizes as small as cellSize_ + 1 = 2 on a very
  // narrow grid.
  grdChars->horizontalHeader()->setMinimumSectionSize(1);
  grdChars->verticalHeader()->setMinimumSectionSize(1);
  // The viewport's own resize comes after the grid has placed it: its width is the new one then.
  grdChars->viewport()->installEventFilter(this);
  connect(grdChars, &QTableView::clicked, this,
          [this](const QModelIndex& index) { cellClicked(index.row(), index.column()); });
  // Switching fonts needs only a repaint; the candidates stay as they are.
  connect(chkSystem, &QCheckBox::toggled, grdChars->viewport(), qOverload<>(&QWidget::update));

  lblChar = new QLabel(this);
  lblChar->setObjectName(QStringLiteral("lblChar"));
  lblChar->setAlignment(Qt::AlignCenter);
  lblChar->setMinimumSize(kLargeCharSize + 16, kLargeCharSize + 16);
  // Presses on lblChar and lblWrite are caught in eventFilter and open the glyph composer.
  lblChar->installEventFilter(this);
  lblWrite = new QLabel(QStringLiteral("寫字"), this);
  lblWrite->setObjectName(QStringLiteral("lblWrite"));
  lblWrite->installEventFilter(this);
  edtIDS = new QLineEdit(this);
  edtIDS->setObjectName(QStringLiteral("edtIDS"));
  edtInner = new QLineEdit(this);
  edtInner->setObjectName(QStringLiteral("edtInner"));
  btnSelect = new QPushButton(QStringLiteral("Select"), this);
  btnSelect->setObjectName(QStringLiteral("btnSelect"));
  connect(btnSelect, &QPushButton::clicked, this, &Tfrmccgfind::Select);
  edtChar = new QLineEdit(this);
  edtChar->setObjectName(QStringLiteral("edtChar"));

  auto* top = new QHBoxLayout;
  top->addWidget(edtInput, 1);
  top->addWidget(chkVariant);
  top->addWidget(chkSystem);
  top->addWidget(lblFound);
  auto* side = new QVBoxLayout;
  side->addWidget(lblChar);
  side->addWidget(lblWrite, 0, Qt::AlignHCenter);
  auto* idsLabel = new QLabel(QStringLiteral("IDS"), this);
  idsLabel->setObjectName(QStringLiteral("lblIDS"));
  side->addWidget(idsLabel);
  side->addWidget(edtIDS);
  auto* innerLabel = new QLabel(QStringLiteral("Inner"), this);
  innerLabel->setObjectName(QStringLiteral("lblInner"));
  side->addWidget(innerLabel);
  side->addWidget(edtInner);
  side->addWidget(btnSelect);
  side->addWidget(edtChar);
  side->addStretch(1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(grdChars, 1);
  middle->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle, 1);
}

void Tfrmccgfind::openTable(const std::filesystem::path& programFolder) {
  const std::filesystem::path file = programFolder / TComponentTable::kFileName;
  std::error_code ec;
  // A failed existence check counts as no file: the window then has no table and no finder and
  // skips translation, and search and the look-ups do nothing.
  if (!std::filesystem::exists(file, ec)) return;
  table_ = std::make_unique<TComponentTable>(file);
  // The finder is built over *table_; finder_ is declared after table_, so it is destroyed first.
  finder_ = std::make_unique<TCharFinder>(*table_);
  TranslateForm(*this);
  lblChar->setToolTip(translated((u"thechar.hint")));
  // Sizes the cells for the viewport width at this moment; later widths arrive through the
  // viewport's resize events.
  sizeCells();
}

void Tfrmccgfind::componentstr(std::int32_t key, std::u16string& text) const {
  if (table_) table_->componentstr(key, text);
}

void Tfrmccgfind::addcontainers(TWideStringLists& list) const {
  if (table_) table_->addcontainers(list);
}

void Tfrmccgfind::search() {
  if (!finder_) return;
  // The IDS box goes into the search and comes back as the finder leaves it, so its text may
  // change with each search.
  std::u16string ids = edtIDS->text().toStdU16String();
  candidates_ = finder_->search(edtInput->text().toStdU16String(), chkVariant->isChecked(), ids);
  edtIDS->setText(QString::fromStdU16String(ids));
  const QString count = QString::number(candidates_.size());
  lblFound->setText(count);
  setWindowTitle(count);
  // The reset must follow the new candidates_ so the view recounts the rows before sizeCells
  // repaints.
  static_cast<TCandidateModel*>(model_)->refresh();
  sizeCells();
}

void Tfrmccgfind::sizeCells() {
  // Eight cells share the viewport width, less 2 pixels each: a 402-pixel viewport gives 402 / 8 -
  // 2 = 48, sections of 49 and 392 pixels in all; a viewport narrower than 24 pixels falls to the
  // floor of 1.
  cellSize_ = std::max(1, grdChars->viewport()->width() / kColumns - 2);
  grdChars->horizontalHeader()->setDefaultSectionSize(cellSize_ + 1);
  grdChars->verticalHeader()->setDefaultSectionSize(cellSize_ + 1);
  grdChars->viewport()->update();
}

void Tfrmccgfind::cellClicked(int row, int column) {
  // Negative indices come from an invalid model index; a column of kColumns or more would alias
  // the next row.
  if (row < 0 || column < 0 || column >= kColumns) return;
  const std::size_t i = std::size_t(row) * kColumns + std::size_t(column);
  // Cells past the last candidate on the final row are grey and do nothing.
  if (i >= candidates_.size()) return;
  const std::int32_t key = candidates_[i];
  const QString character = keyCharacter(key);
  // The IDS text starts as the character itself and is handed to componentstr; without a table it
  // stays that single character.
  std::u16string ids = character.toStdU16String();
  componentstr(key, ids);
  edtIDS->setText(QString::fromStdU16String(ids));
  // Upper-case hexadecimal without leading zeros: a code point of 0x4E00 shows as 4E00.
  edtInner->setText(QString::number(std::uint32_t(keyCodePoint(key)), 16).toUpper());
  QFont font(finderFontFamily(character));
  font.setPixelSize(kLargeCharSize);
  lblChar->setFont(font);
  lblChar->setText(character);
  // Each click also delivers the character to the target box, as the Select button would.
  Select();
}

void Tfrmccgfind::setTarget(QComboBox* target) {
  target_ = target;
}

void Tfrmccgfind::Select() {
  const QString character = lblChar->text();
  edtChar->setText(character);
  // target_ is a QPointer, so a destroyed combo box reads as null here and nothing is appended.
  if (target_ == nullptr) return;
  // Setting the text tells the target's owner of the change, as typing would.
  target_->setEditText(target_->currentText() + character);
}

void Tfrmccgfind::writeCharacter() {
  // A new composer is made for each request, parented to this window; it frees itself on close,
  // and showglyph closes it at once when the glyph library is not loaded.
  auto* composer = new TfrmGlyph(glyphs_, this);
  composer->showglyph(lblChar->text().toStdU16String());
}

bool Tfrmccgfind::eventFilter(QObject* watched, QEvent* event) {
  // Both checks run for every watched object, and each event is then handed on to the base filter
  // rather than swallowed here.
  if (watched == grdChars->viewport() && event->type() == QEvent::Resize) sizeCells();
  if ((watched == lblChar || watched == lblWrite) && event->type() == QEvent::MouseButtonPress)
    writeCharacter();
  return QWidget::eventFilter(watched, event);
}

}  // namespace sorvane
