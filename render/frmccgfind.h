#pragma once
// The character finder ("部件尋字"): the person types component characters and gets a grid of every character
// that holds all of them, drawn through the glyph library or a system font. A click on a cell shows the
// character with its components and code, and puts it into the target box of the window that asked for it;
// a click on the large character opens the glyph composer with it. The context search asks the finder's
// component table for components and containers.
//
// The table is "single.gvx" in the program folder; without it the window stays inert and every look-up gives
// nothing. One finder is made at start and kept; closing it only hides it.

#include <QComboBox>
#include <QPointer>
#include <QRgb>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/ccgdll.h"

class QAbstractTableModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace sorvane {

class TCharFinder;
class TComponentTable;
class TWideStringLists;

class Tfrmccgfind : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kFormName = "frmccgfind";
  static constexpr int kColumns = 8;
  static constexpr QRgb kEmptyCell = 0xFFC0C0C0;
  static constexpr QRgb kSelectedCell = 0xFF00007F;

  // Opens programFolder/single.gvx when it exists. Throws EFileMappingError when it exists but cannot be
  // opened or mapped. glyphs must outlive the window.
  Tfrmccgfind(const std::filesystem::path& programFolder, const TCcgDll& glyphs, QWidget* parent = nullptr);
  ~Tfrmccgfind() override;

  // True when there is no component table.
  bool inert() const { return !table_; }

  // The component table, null without one; valid while the window lives.
  const TComponentTable* componenttable() const { return table_.get(); }
  // The component table's look-ups (render/componenttable.h); nothing happens without the table.
  void componentstr(std::int32_t key, std::u16string& text) const;
  void addcontainers(TWideStringLists& list) const;

  // The combo box that "Select" adds the chosen character to; none when null. Held weakly.
  void setTarget(QComboBox* target);

  // Runs the search of the input box; it runs by itself whenever the input or the "Variant" box changes.
  void search();
  // The keys of the characters in the grid, in cell order.
  const std::vector<std::int32_t>& candidates() const { return candidates_; }
  // Width and height of a grid cell, less the grid line.
  int cellsize() const { return cellSize_; }
  // A click on the grid's cell: the character is shown and selected. Cells past the candidates do nothing.
  void cellClicked(int row, int column);
  // The large character goes into the small box and to the end of the target box's text.
  void Select();
  // The glyph composer opens with the large character.
  void writeCharacter();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class TCandidateModel;
  class TCellPainter;

  void createControls();
  void openTable(const std::filesystem::path& programFolder);
  void sizeCells();

  const TCcgDll& glyphs_;
  std::unique_ptr<TComponentTable> table_;
  std::unique_ptr<TCharFinder> finder_;
  std::vector<std::int32_t> candidates_;
  int cellSize_ = 0;
  QPointer<QComboBox> target_;

  QLineEdit* edtInput = nullptr;
  QCheckBox* chkVariant = nullptr;
  QCheckBox* chkSystem = nullptr;
  QLabel* lblFound = nullptr;
  QTableView* grdChars = nullptr;
  QAbstractTableModel* model_ = nullptr;
  QLabel* lblChar = nullptr;
  QLabel* lblWrite = nullptr;
  QLineEdit* edtIDS = nullptr;
  QLineEdit* edtInner = nullptr;
  QPushButton* btnSelect = nullptr;
  QLineEdit* edtChar = nullptr;
};

// The font the finder writes a character in with "System" on: "MingLiU", "MingLiU-ExtB" for a surrogate pair.
QString finderFontFamily(const QString& character);

}  // namespace sorvane
