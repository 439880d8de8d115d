/*
 * Tests applying a loaded language file's form section to a widget tree. Each named child whose
 * kind takes text gets the value of the key matching its object name. Keys are looked up in the
 * section matching the form's object name, and both names match regardless of case ("FRMTEST",
 * "lbltitle"). Parts of kinds that are not translated, and keys in another form's section, keep
 * their design text. Each test writes its language file into a temporary folder, and teardown
 * frees the loaded languages.
 */
#include "ui/formtranslation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QWidget>

#include "engine/multilingual.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

void writeText(const std::filesystem::path& path, std::string_view text) {
  // The text is written as its raw bytes, so the UTF-8 escapes in the tests reach the file
  // unchanged.
  test::writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A small form with a part of every kind, each with its design text.
class TestForm : public QWidget {
 public:
  // Every part is a child of the form, so findChild can reach it and Qt deletes it with the form.
  TestForm() {
    setObjectName("frmTest");
    add<QPushButton>("btnOpen")->setText("Open");
    add<QLabel>("lblTitle")->setText("Title");
    add<QCheckBox>("cbWrap")->setText("Wrap");
    add<QRadioButton>("rbWhole")->setText("Whole");
    add<QToolButton>("tbBack")->setText("Back");
    add<QComboBox>("cbType")->setToolTip("Type");
    add<QSlider>("tbZoom")->setToolTip("Zoom");
    add<QLineEdit>("editFind")->setText("find");
    add<QGroupBox>("gbOptions")->setTitle("Options");
    add<QPushButton>("btnCancel")->setText("Cancel");
    auto* panel = add<QWidget>("panel");
    // The nested button is a grandchild of the form. The test expects it translated, so the lookup
    // must cover the whole tree, not only direct children.
    auto* nested = new QPushButton(panel);
    nested->setObjectName("btnNested");
    nested->setText("Nested");
    // The action is a plain QObject child of the form. findChild<QAction*> finds it there, and its
    // text is expected to be translated too.
    auto* exit = new QAction("Exit", this);
    exit->setObjectName("mExit");
  }

  template <class T>
  T* add(const char* name) {
    auto* part = new T(this);
    part->setObjectName(name);
    return part;
  }
  template <class T>
  T* part(const char* name) {
    return findChild<T*>(name);
  }

  // Every text the translation may touch, in one list.
  std::vector<QString> texts() {
    // The order matches kDesignTexts and the expected list in the first test, so a whole-vector
    // comparison pinpoints the part.
    return {part<QPushButton>("btnOpen")->text(),   part<QLabel>("lblTitle")->text(),
            part<QCheckBox>("cbWrap")->text(),      part<QRadioButton>("rbWhole")->text(),
            part<QToolButton>("tbBack")->text(),    part<QComboBox>("cbType")->toolTip(),
            part<QSlider>("tbZoom")->toolTip(),     part<QLineEdit>("editFind")->text(),
            part<QGroupBox>("gbOptions")->title(),  part<QPushButton>("btnCancel")->text(),
            part<QPushButton>("btnNested")->text(), part<QAction>("mExit")->text()};
  }
};

const std::vector<QString> kDesignTexts = {"Open", "Title", "Wrap",    "Whole",  "Back",   "Type",
                                           "Zoom", "find",  "Options", "Cancel", "Nested", "Exit"};

class TranslateFormTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeLanguages(); }

  void loadLanguage(std::string_view text) {
    writeText(folder_ / "lang_zh-TW.ini", text);
    LoadLanguages(u"lang_zh-TW.ini", folder_.path(), folder_.path());
    // Index 0 selects the only language loaded here.
    SelectLanguage(0);
  }

  test::TempFolder folder_;
};

TEST_F(TranslateFormTest, NamedPartsOfTheKindsThatTakeTextAreTranslated) {
  // Worked outcome: "Two\\nlines" holds a backslash-n in the file and comes back as "Two\rlines".
  // cbType and tbZoom take the text as tooltips, and "E&xit" keeps its ampersand. editFind and
  // gbOptions keep "find" and "Options" though they have keys, and btnCancel ignores the key under
  // [frmOther].
  loadLanguage(
      "[language]\nname=\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87\nid=1028\n"
      "[FRMTEST]\n"
      "BTNOPEN=\xE9\x96\x8B\xE5\x95\x9F\n"  // 開啟
      "lbltitle=Two\\nlines\n"
      "cbWrap=\xE6\x8F\x9B\xE8\xA1\x8C\n"  // 換行
      "rbwhole=Whole word\n"
      "tbBack=\xE8\xBF\x94\xE5\x9B\x9E\n"  // 返回
      "cbType=Search type\n"
      "tbZoom=Zoom level\n"
      "editFind=not for an edit box\n"
      "gbOptions=not for a group box\n"
      "btnNested=Inner\n"
      "mExit=E&xit\n"
      "[frmOther]\n"
      "btnCancel=not this form's\n");
  TestForm form;
  TranslateForm(form);
  EXPECT_EQ(form.texts(),
            (std::vector<QString>{QString::fromStdU16String(u"開啟"), "Two\rlines",
                                  QString::fromStdU16String(u"換行"), "Whole word",
                                  QString::fromStdU16String(u"返回"), "Search type", "Zoom level", "find",
                                  "Options", "Cancel", "Inner", "E&xit"}));
}

TEST_F(TranslateFormTest, NothingChangesWithoutALanguageOrASection) {
  TestForm form;
  TranslateForm(form);
  // With no language loaded at all, every part keeps its design text.
  EXPECT_EQ(form.texts(), kDesignTexts);

  // This file has only [language] and [strings] sections. It has no [frmTest] section, so again
  // nothing changes.
  loadLanguage("[language]\nname=English\n[strings]\nbtnOpen=Not a form section\n");
  TranslateForm(form);
  EXPECT_EQ(form.texts(), kDesignTexts);
}

}  // namespace
}  // namespace sorvane
