/*
 * Tests loading and saving a form's placement, kept in an ini section named after the form's
 * object name: position, size, and the maximised and minimised flags. Each test gets a fresh
 * temporary folder holding an in-memory ini file. The fixture writes and reads the integers
 * directly, so the tests can check the stored keys themselves. Loaded values are brought within
 * the primary screen's available area and the form's minimum size.
 */
#include "ui/formplacement.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "engine/inifile.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

class FormPlacementTest : public ::testing::Test {
 protected:
  void store(const std::u16string& section, std::initializer_list<std::pair<std::u16string, int>> values) {
    for (const auto& [key, value] : values) settings_->WriteInteger(section, key, value);
  }
  int stored(const std::u16string& section, const std::u16string& key) {
    // The default of -99999 marks a missing key and matches no value the tests expect.
    return settings_->ReadInteger(section, key, -99999);
  }
  static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  test::TempFolder folder_;
  // Members initialise in declaration order, so folder_ exists before the ini path inside it is
  // built.
  std::unique_ptr<TMemIniFile> settings_ = std::make_unique<TMemIniFile>(folder_ / "sorvane3.ini");
};

// Although 700x500 is stored, the fixed 300x200 dialog keeps its size; only left and top apply.
TEST_F(FormPlacementTest, AFixedDialogTakesOnlyItsPosition) {
  store(u"frmAbout", {{u"left", 40}, {u"top", 50}, {u"width", 700}, {u"height", 500}});
  QDialog dialog;
  dialog.setObjectName("frmAbout");
  dialog.setFixedSize(300, 200);
  LoadFormPlacement(dialog, settings_.get());
  EXPECT_EQ(dialog.pos(), QPoint(40, 50));
  EXPECT_EQ(dialog.size(), QSize(300, 200));
}

TEST_F(FormPlacementTest, ASizeableFormTakesItsBoundsAndKeepsWhatIsMissing) {
  store(u"frmMain", {{u"left", 30}, {u"top", 20}, {u"width", 420}, {u"height", 310}});
  QWidget form;
  form.setObjectName("frmMain");
  LoadFormPlacement(form, settings_.get());
  EXPECT_EQ(form.geometry(), QRect(30, 20, 420, 310));
  EXPECT_FALSE(form.isMaximized());
  EXPECT_FALSE(form.isMinimized());

  // A section of the caller's choosing, holding only a position.
  store(u"f2A9C", {{u"left", 5}, {u"top", 6}});
  // The third argument picks the section. With no width or height stored there, the form keeps its
  // current 420x310.
  LoadFormPlacement(form, settings_.get(), "f2A9C");
  EXPECT_EQ(form.geometry(), QRect(5, 6, 420, 310));
}

TEST_F(FormPlacementTest, ValuesOffTheScreenOrAbsurdAreBroughtBack) {
  const QRect screen = area();
  struct Case {
    const char* what;
    int left, top, width, height;
    QRect expected;
  };
  // Each case moves the form back inside the area. A left of right+500 with width 200 becomes
  // right+1-200, so the form's right edge meets the screen's. Any size too large becomes the whole
  // area. Width -20 and height 0 rise to the 120x80 minimum. With the integer extremes, left
  // becomes screen.x, the height of -1 rises to 80, and the top becomes bottom+1-80.
  const std::vector<Case> cases = {
      {"beyond the right and bottom edges", screen.right() + 500, screen.bottom() + 500, 200, 100,
       QRect(screen.right() + 1 - 200, screen.bottom() + 1 - 100, 200, 100)},
      {"before the left and top edges", -5000, -5000, 200, 100, QRect(screen.x(), screen.y(), 200, 100)},
      {"larger than the screen", 10, 10, 100000, 2147483647, screen},
      {"smaller than the form allows", 10, 10, -20, 0, QRect(10, 10, 120, 80)},
      {"the extremes of a number", -2147483647 - 1, 2147483647, -2147483647 - 1, -1,
       QRect(screen.x(), screen.bottom() + 1 - 80, 120, 80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store(u"frmMain", {{u"left", c.left}, {u"top", c.top}, {u"width", c.width}, {u"height", c.height}});
    QWidget form;
    form.setObjectName("frmMain");
    // This minimum is the floor that the too-small and extreme cases expect.
    form.setMinimumSize(120, 80);
    LoadFormPlacement(form, settings_.get());
    EXPECT_EQ(form.geometry(), c.expected);
  }
}

TEST_F(FormPlacementTest, AMaximisedFormKeepsItsNormalBounds) {
  QWidget form;
  form.setObjectName("frmData");
  form.move(30, 40);
  form.resize(300, 200);
  form.show();
  // The first save, made while the form is normal, stores 30,40,300,200. The second save, made
  // while it is maximised, must keep those normal bounds rather than the maximised geometry.
  SaveFormPlacement(form, settings_.get());
  form.showMaximized();
  // Processing events lets the maximise take effect before the size is checked.
  QCoreApplication::processEvents();
  ASSERT_NE(form.size(), QSize(300, 200));
  SaveFormPlacement(form, settings_.get());
  EXPECT_EQ(stored(u"frmData", u"left"), 30);
  EXPECT_EQ(stored(u"frmData", u"top"), 40);
  EXPECT_EQ(stored(u"frmData", u"width"), 300);
  EXPECT_EQ(stored(u"frmData", u"height"), 200);
  // The key is spelt "maximimize", as the code under test stores it.
  EXPECT_EQ(settings_->ReadString(u"frmData", u"maximimize", u""), u"1");
  EXPECT_EQ(settings_->ReadString(u"frmData", u"minimized", u""), u"0");

  QWidget restored;
  restored.setObjectName("frmData");
  LoadFormPlacement(restored, settings_.get());
  // The maximised state applied at load shows once the form is shown. showNormal then returns the
  // form to the saved normal bounds.
  restored.show();
  EXPECT_TRUE(restored.isMaximized());
  restored.showNormal();
  QCoreApplication::processEvents();
  EXPECT_EQ(restored.pos(), QPoint(30, 40));
  EXPECT_EQ(restored.size(), QSize(300, 200));
}

TEST_F(FormPlacementTest, TheSavedStateIsRestoredAndMinimisedWins) {
  struct Case {
    bool maximised, minimised;
    Qt::WindowStates expected;
  };
  const std::vector<Case> cases = {
      {false, false, Qt::WindowNoState},
      {true, false, Qt::WindowMaximized},
      {false, true, Qt::WindowMinimized},
      {true, true, Qt::WindowMinimized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maximised << c.minimised);
    // Read under "Minimized", written under "minimized": one key, for names ignore case.
    store(u"frmMain", {{u"maximimize", c.maximised}, {u"Minimized", c.minimised}});
    QWidget form;
    form.setObjectName("frmMain");
    LoadFormPlacement(form, settings_.get());
    EXPECT_EQ(form.windowState(), c.expected);
    SaveFormPlacement(form, settings_.get());
    // After saving, each flag matches the resulting state. With both flags set, the form ends up
    // minimised, so the save writes maximimize 0.
    EXPECT_EQ(stored(u"frmMain", u"maximimize"), c.expected == Qt::WindowMaximized);
    EXPECT_EQ(stored(u"frmMain", u"minimized"), c.expected == Qt::WindowMinimized);
  }
}

TEST_F(FormPlacementTest, WithoutSettingsNothingHappens) {
  // With a null settings pointer, both load and save do nothing and the geometry stays as set.
  settings_.reset();
  QWidget form;
  form.setObjectName("frmMain");
  form.setGeometry(1, 2, 300, 200);
  LoadFormPlacement(form, settings_.get());
  SaveFormPlacement(form, settings_.get());
  EXPECT_EQ(form.geometry(), QRect(1, 2, 300, 200));
}

}  // namespace
}  // namespace sorvane
