#include "render/frmccgfind.h"

#include <ft2build.h>
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "engine/widestrings.h"
#include "render/charkey.h"
#include "render/frmglyph.h"
#include "tests/support/gvxwriter.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

constexpr std::uint32_t k(char32_t cp, std::uint8_t variant = 0) {
  return std::uint32_t(charKey(cp, variant));
}

// 一 and 亅 are basic; the stand-in library has outlines for 一 and 丁 only.
std::vector<gvxwriter::Entry> windowTable() {
  return {
      {k(U'一'), gvxwriter::basicRecord(1)},
      {k(U'亅'), gvxwriter::basicRecord(1)},
      gvxwriter::composite(k(U'丁'), {k(U'一'), k(U'亅')}),
      gvxwriter::composite(k(U'七'), {k(U'一'), k(U'乚')}),
      gvxwriter::composite(k(U'三'), {k(U'一', 1), k(U'二')}),
  };
}

class CharacterFinder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(glyphs_.open(SORVANE_STANDIN_DIR)); }
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  std::unique_ptr<Tfrmccgfind> makeFinder(const TCcgDll& glyphs) {
    gvxwriter::writeTable(folder_ / "single.gvx", windowTable());
    auto finder = std::make_unique<Tfrmccgfind>(folder_.path(), glyphs);
    finder->resize(600, 400);
    finder->show();
    return finder;
  }

  template <class T>
  static T& part(Tfrmccgfind& finder, const char* name) {
    return *finder.findChild<T*>(QString::fromLatin1(name));
  }
  static QString text(Tfrmccgfind& finder, const char* edit) { return part<QLineEdit>(finder, edit).text(); }

  // The grid's picture, and the centre of cell i in it.
  static QImage grid(Tfrmccgfind& finder) {
    return part<QTableView>(finder, "grdChars").viewport()->grab().toImage();
  }
  // Strokes are a pixel thin: one of the pixels around p has the colour.
  static bool inkNear(const QImage& image, QPoint p, QRgb colour) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (image.pixel(p + QPoint(dx, dy)) == colour) return true;
    return false;
  }
  static QPoint cellAt(Tfrmccgfind& finder, int i, QPoint inside) {
    const int pitch = finder.cellsize() + 1;
    return QPoint(i % 8 * pitch, i / 8 * pitch) + inside;
  }

  test::TempFolder folder_;
  TCcgDll glyphs_;
};

TEST_F(CharacterFinder, WithoutTheTableTheWindowIsInert) {
  Tfrmccgfind finder(folder_.path(), glyphs_);
  EXPECT_TRUE(finder.inert());
  EXPECT_EQ(finder.objectName(), QStringLiteral("frmccgfind"));
  part<QLineEdit>(finder, "edtInput").setText(QStringLiteral("一"));
  EXPECT_TRUE(finder.candidates().empty());
  EXPECT_EQ(finder.windowTitle(), QStringLiteral("部件尋字"));
  std::u16string components = u"before";
  finder.componentstr(charKey(U'丁'), components);
  EXPECT_EQ(components, u"before");
  TWideStringLists list;
  list.Add(u"一");
  finder.addcontainers(list);
  EXPECT_EQ(list.getStringList(0), nullptr);
}

TEST_F(CharacterFinder, SearchesAsThePersonTypesAndFillsTheGrid) {
  const auto finder = makeFinder(glyphs_);
  ASSERT_FALSE(finder->inert());
  const QTableView& view = part<QTableView>(*finder, "grdChars");
  EXPECT_EQ(finder->cellsize(), view.viewport()->width() / 8 - 2);
  EXPECT_EQ(view.columnWidth(0), finder->cellsize() + 1);

  part<QLineEdit>(*finder, "edtInput").setText(QStringLiteral("一"));
  EXPECT_EQ(finder->candidates(),
            (std::vector<std::int32_t>{charKey(U'一'), charKey(U'丁'), charKey(U'七')}));
  EXPECT_EQ(part<QLabel>(*finder, "lblFound").text(), QStringLiteral("3"));
  EXPECT_EQ(finder->windowTitle(), QStringLiteral("3"));
  EXPECT_EQ(view.model()->rowCount(), 1);
  EXPECT_EQ(view.model()->columnCount(), 8);

  part<QCheckBox>(*finder, "chkVariant").setChecked(true);
  EXPECT_EQ(finder->candidates().size(), 4u);  // 三 holds variant 1 of 一
  part<QLineEdit>(*finder, "edtInput").setText(QStringLiteral("一亅"));
  EXPECT_EQ(finder->candidates(), (std::vector<std::int32_t>{charKey(U'亅'), charKey(U'丁')}));

  // The library's outlines, black on white; past the candidates, grey.
  const QImage cells = grid(*finder);
  const int c = finder->cellsize();
  const QPoint top = cellAt(*finder, 1, QPoint(c / 2, 32 * (c - 1) / 256));  // on the top stroke of 丁
  EXPECT_TRUE(inkNear(cells, top, qRgb(0, 0, 0)));
  EXPECT_EQ(cells.pixel(cellAt(*finder, 1, QPoint(c / 4, c / 2))), qRgb(255, 255, 255));
  EXPECT_EQ(cells.pixel(cellAt(*finder, 2, QPoint(c / 2, c / 2))), Tfrmccgfind::kEmptyCell);
}

TEST_F(CharacterFinder, AClickedCellIsShownAndSelectedIntoTheTarget) {
  const auto finder = makeFinder(glyphs_);
  QComboBox target;
  target.setEditable(true);
  target.setEditText(QStringLiteral("ab"));
  finder->setTarget(&target);
  QSignalSpy changed(&target, &QComboBox::editTextChanged);
  part<QLineEdit>(*finder, "edtInput").setText(QStringLiteral("一"));

  finder->cellClicked(0, 1);
  EXPECT_EQ(text(*finder, "edtIDS"), QStringLiteral("一亅"));
  EXPECT_EQ(text(*finder, "edtInner"), QStringLiteral("4E01"));
  EXPECT_EQ(part<QLabel>(*finder, "lblChar").text(), QStringLiteral("丁"));
  EXPECT_EQ(text(*finder, "edtChar"), QStringLiteral("丁"));
  EXPECT_EQ(target.currentText(), QStringLiteral("ab丁"));
  EXPECT_EQ(changed.count(), 1);

  finder->cellClicked(0, 0);  // basic: the character itself
  EXPECT_EQ(text(*finder, "edtIDS"), QStringLiteral("一"));
  EXPECT_EQ(target.currentText(), QStringLiteral("ab丁一"));
  finder->cellClicked(0, 5);  // past the candidates
  EXPECT_EQ(text(*finder, "edtChar"), QStringLiteral("一"));

  // A real click selects the cell: white strokes on dark blue.
  QTableView& view = part<QTableView>(*finder, "grdChars");
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cellAt(*finder, 1, QPoint(2, 2)));
  EXPECT_EQ(text(*finder, "edtChar"), QStringLiteral("丁"));
  const int c = finder->cellsize();
  const QImage cells = grid(*finder);
  EXPECT_EQ(cells.pixel(cellAt(*finder, 1, QPoint(c / 4, c / 2))), Tfrmccgfind::kSelectedCell);
  EXPECT_TRUE(inkNear(cells, cellAt(*finder, 1, QPoint(c / 2, 32 * (c - 1) / 256)), qRgb(255, 255, 255)));

  finder->setTarget(nullptr);
  finder->Select();
  EXPECT_EQ(target.currentText(), QStringLiteral("ab丁一丁"));
}

TEST_F(CharacterFinder, TheLargeCharacterOpensTheComposer) {
  const auto finder = makeFinder(glyphs_);
  part<QLineEdit>(*finder, "edtInput").setText(QStringLiteral("一"));
  finder->cellClicked(0, 1);
  QTest::mouseClick(&part<QLabel>(*finder, "lblChar"), Qt::LeftButton);
  QPointer<TfrmGlyph> composer = finder->findChild<TfrmGlyph*>();
  ASSERT_FALSE(composer.isNull());
  EXPECT_EQ(composer->expression(), u"丁");
  EXPECT_TRUE(composer->isVisible());
  composer->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(composer.isNull());

  QTest::mouseClick(&part<QLabel>(*finder, "lblWrite"), Qt::LeftButton);
  EXPECT_NE(finder->findChild<TfrmGlyph*>(), nullptr);
}

TEST_F(CharacterFinder, WithoutTheLibraryTheComposerDoesNotStay) {
  TCcgDll none;
  const auto finder = makeFinder(none);
  part<QLineEdit>(*finder, "edtInput").setText(QStringLiteral("一"));
  finder->cellClicked(0, 1);
  finder->writeCharacter();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(finder->findChild<TfrmGlyph*>(), nullptr);
  // Without outlines the cells stay white; the system font writes them.
  const int c = finder->cellsize();
  auto inked = [&](const QImage& cells) {
    int n = 0;
    for (int y = 0; y < c; ++y)
      for (int x = 0; x < c; ++x) n += cells.pixel(cellAt(*finder, 2, QPoint(x, y))) == qRgb(0, 0, 0);
    return n;
  };
  EXPECT_EQ(inked(grid(*finder)), 0);
  part<QCheckBox>(*finder, "chkSystem").setChecked(true);
  EXPECT_GT(inked(grid(*finder)), 0);
}

// FreeType's own rendering of a character of Hanazono Mincho A, the glyph library's first typeface, into a
// square of `cell` pixels, the em square of `em` pixels placed in it as the library places it: its top at
// the font's ideographic em top. Coverage 0..255 per pixel, row by row; empty when the font lacks the
// character.
std::vector<std::uint8_t> freetypeCell(char32_t cp, int em, int cell) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return {};
  std::vector<std::uint8_t> coverage;
  FT_Face face = nullptr;
  if (FT_New_Face(library, "/usr/share/fonts/truetype/hanazono/HanaMinA.ttf", 0, &face) == 0) {
    const double upem = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double emTop = os2 != nullptr && os2->sTypoAscender - os2->sTypoDescender == face->units_per_EM
                             ? os2->sTypoAscender
                             : 0.88 * upem;
    if (FT_Get_Char_Index(face, cp) != 0 && FT_Set_Pixel_Sizes(face, 0, FT_UInt(em)) == 0 &&
        FT_Load_Char(face, cp, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
      // The bitmap's y grows upwards from its bottom row: the em top goes to cell - emTop * em / upem.
      FT_Outline_Translate(&face->glyph->outline, 0, FT_Pos(std::lround((cell - emTop * em / upem) * 64)));
      coverage.assign(std::size_t(cell) * std::size_t(cell), 0);
      FT_Bitmap bitmap;
      FT_Bitmap_Init(&bitmap);
      bitmap.rows = unsigned(cell);
      bitmap.width = unsigned(cell);
      bitmap.pitch = cell;
      bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
      bitmap.num_grays = 256;
      bitmap.buffer = coverage.data();
      if (FT_Outline_Get_Bitmap(library, &face->glyph->outline, &bitmap) != 0) coverage.clear();
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return coverage;
}

// The grid over the reader's own glyph library draws each character as FreeType renders it: strokes are
// solid where they overlap, hairlines stay, and nothing lies outside them. The finder draws the outline
// twice, a pixel apart, so a pixel is as dark as FreeType's coverage of it and of its left neighbour, put one
// over the other.
TEST(CharacterFinderCells, MatchFreeTypesRenderingOfTheSameCharacter) {
  TCcgDll glyphs;
  ASSERT_TRUE(glyphs.open(SORVANE_PROGRAM_DIR));
  test::TempFolder folder;
  // 木's horizontal stroke is a fiftieth of the em: under a pixel in a cell of this size.
  const char32_t characters[] = {U'木', U'杁', U'杤', U'桼'};
  std::vector<gvxwriter::Entry> table;
  for (char32_t cp : characters) table.push_back(gvxwriter::composite(k(cp), {k(U'一')}));
  gvxwriter::writeTable(folder / "single.gvx", table);
  Tfrmccgfind finder(folder.path(), glyphs);
  finder.resize(500, 300);
  finder.show();
  finder.findChild<QLineEdit*>(QStringLiteral("edtInput"))->setText(QStringLiteral("一"));
  ASSERT_EQ(finder.candidates().size(), std::size(characters));
  const int cell = finder.cellsize();
  ASSERT_GE(cell, 30);
  ASSERT_LE(cell, 50);
  const QImage grid = finder.findChild<QTableView*>(QStringLiteral("grdChars"))->viewport()->grab().toImage();

  for (std::size_t i = 0; i < std::size(characters); ++i) {
    const char32_t cp = characters[i];
    SCOPED_TRACE(std::uint32_t(cp));
    ASSERT_EQ(finder.candidates()[i], charKey(cp));
    const std::vector<std::uint8_t> coverage = freetypeCell(cp, cell - 1, cell);
    ASSERT_FALSE(coverage.empty());
    auto covered = [&](int x, int y) { return x < 0 ? 0.0 : coverage[std::size_t(y * cell + x)] / 255.0; };
    const QPoint corner(int(i) % 8 * (cell + 1), int(i) / 8 * (cell + 1));
    int ink = 0, wrong = 0;
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < cell; ++x) {
        const double drawn = 1 - qGray(grid.pixel(corner + QPoint(x, y))) / 255.0;
        const double expected = 1 - (1 - covered(x, y)) * (1 - covered(x - 1, y));
        ink += expected >= 0.5;
        wrong += std::abs(drawn - expected) > 0.25;
      }
    EXPECT_GT(ink, cell * cell / 10);
    // Only a few edge pixels may differ by more than a quarter of full ink.
    EXPECT_LE(wrong, ink / 50);
  }
}

}  // namespace
}  // namespace sorvane
