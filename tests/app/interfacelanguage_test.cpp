// The interface in each language the reader ships: every caption and message comes from the language file
// (each menu item's key is in every file, and every text of the About, download and ePub windows is the
// language's own), no two titles of a menu bar (nor two items of a menu) share an access key, no caption is
// cut by its control, and Qt's own texts follow the language.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/bookwindow/bookwindow.h"
#include "app/commands/exportdispatch.h"
#include "app/commands/sorvaneaction.h"
#include "app/common/dialogs.h"
#include "app/mainwindow/aboutwindow.h"
#include "app/mainwindow/generateepub.h"
#include "app/mainwindow/mainwindow.h"
#include "app/update/download.h"
#include "engine/inifile.h"
#include "engine/multilingual.h"
#include "engine/profilefile.h"
#include "engine/settings.h"
#include "render/ccgdll.h"
#include "tests/app/appfixture.h"
#include "tests/app/update/cannedhttp.h"
#include "tests/support/bookmaker.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// The language files the reader ships, by file name.
std::vector<std::string> shippedLanguages() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(SORVANE_RESOURCES_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("lang_") && name.ends_with(".ini")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A book with a page of each kind of panel that has captions of its own: full text over a tree, a
// dictionary over its entries, and the context page.
std::vector<std::u16string> panelsBook() {
  std::vector<std::u16string> lines = {u"<TREE n=\"目錄\" s=\"*\" t=\"卷,篇.\" />",
                                       u"<TREE n=\"詞條\" s=\"$詞條\" />",
                                       u"<卷 t=\"卷一\">卷一",
                                       u"<篇 t=\"學而\"><PN id=p1>學而時習之</篇></卷>",
                                       u"<詞條 t=\"學\">學 learn</詞條>",
                                       u"<詞條 t=\"時\">時 time</詞條>"};
  for (int i = 0; i < 30; ++i) lines.push_back(u"譬如北辰居其所而眾星共之");
  return lines;
}

std::vector<std::u16string> dictionaryBook() {
  return {u"<TREE s=\"$詞條\" n=\"詞條\" />", u"<詞條 t=\"學\">學 learn</詞條>",
          u"<詞條 t=\"學而\">學而 study</詞條>"};
}

// Every text of the current language in the sections the windows read, and each item of a list text (one
// item a line, or separated by commas) on its own.
QSet<QString> languageTexts() {
  QSet<QString> texts;
  for (const char16_t* section : {u"frmData", u"frmMain", u"strings", u"lookup"}) {
    const TWideStringList keys = LanguageSectionKeys(section);
    for (int i = 0; i < keys.GetCount(); ++i) {
      const QString text = QString::fromStdU16String(Translate(section, keys.Get(i), u""));
      texts.insert(text);
      for (const QString& item : text.split(QRegularExpression(QStringLiteral("[\r\n,]"))))
        texts.insert(item);
    }
  }
  return texts;
}

// Parts whose captions are the book's or the person's: titles, breadcrumbs, counts, statuses.
bool showsData(const QObject& part) {
  static const QSet<QString> kData = {QStringLiteral("lblParents"),   QStringLiteral("lblparents2"),
                                      QStringLiteral("lblStatus"),    QStringLiteral("btndb"),
                                      QStringLiteral("lblhit"),       QStringLiteral("menuparents"),
                                      QStringLiteral("menuwordcount")};
  return kData.contains(part.objectName());
}

// A caption that names nothing: numbers (font sizes, split percentages) and signs (×, <->).
bool hasWords(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// The letter after a caption's single "&", lower case; none when it has no access key.
QChar accessKey(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] == u'&') {
      ++i;
      continue;
    }
    return caption[i + 1].toLower();
  }
  return QChar();
}

QString withoutAccessKey(QString caption) {
  return caption.replace(QRegularExpression(QStringLiteral("\\(&.\\)|&(?=.)")), QString());
}

// The width a part has for its caption, and the width the caption needs; {0, 0} for a part that has none
// or shows it some other way.
std::pair<int, int> captionRoom(QWidget& part) {
  const QFontMetrics metrics = part.fontMetrics();
  if (auto* button = qobject_cast<QAbstractButton*>(&part)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
    if (qobject_cast<QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
    const int room = button->style()->subElementRect(contents, &option, button).width();
    return {room, metrics.horizontalAdvance(withoutAccessKey(button->text()))};
  }
  if (auto* label = qobject_cast<QLabel*>(&part)) {
    if (label->wordWrap() || label->text().contains(u'\n')) return {0, 0};
    return {label->contentsRect().width(), metrics.horizontalAdvance(withoutAccessKey(label->text()))};
  }
  if (auto* box = qobject_cast<QComboBox*>(&part)) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.currentText = box->currentText();
    const int room =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
    int widest = 0;
    // Every item the box may show once chosen.
    if (!box->isEditable())
      for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(box->itemText(i)));
    return {room, widest};
  }
  if (auto* group = qobject_cast<QGroupBox*>(&part))
    return {group->contentsRect().width(), metrics.horizontalAdvance(withoutAccessKey(group->title()))};
  return {0, 0};
}

// Every value of a language file as a pattern that a whole text shown must match: its "%1", "%d" or "%s"
// stands for any text.
std::vector<QRegularExpression> ownTexts(const std::filesystem::path& file) {
  static const QRegularExpression kField(QStringLiteral("%(\\d|[-.0-9]*[ds])"));
  const std::optional<TProfileFile> language = TProfileFile::FromFile(file);
  std::vector<QRegularExpression> patterns;
  if (!language) return patterns;
  for (const std::u16string& section : language->ReadSections())
    for (const std::u16string& key : language->ReadSectionKeys(section)) {
      const QString value = QString::fromStdString(language->ReadString(section, key).value_or(""));
      QStringList parts;
      for (const QString& part : value.split(kField)) parts << QRegularExpression::escape(part);
      patterns.emplace_back(QRegularExpression::anchoredPattern(parts.join(QStringLiteral(".*"))));
    }
  return patterns;
}

// The texts a window shows of its own: its title, its labels' and buttons' captions and every hint. Parts
// that show the program's name, version and address, or the count of bytes, are data.
std::vector<std::pair<QString, QString>> windowTexts(QWidget& window) {
  static const QSet<QString> kData = {QStringLiteral("ProductName"), QStringLiteral("lblmajor"),
                                      QStringLiteral("lblminor"),    QStringLiteral("Label3"),
                                      QStringLiteral("lbllogo"),     QStringLiteral("lbldlbyte")};
  std::vector<std::pair<QString, QString>> texts = {{QStringLiteral("title"), window.windowTitle()}};
  for (QWidget* part : window.findChildren<QWidget*>()) {
    const QString where = part->objectName();
    if (!part->toolTip().isEmpty()) texts.emplace_back(where + QStringLiteral(" hint"), part->toolTip());
    if (kData.contains(where)) continue;
    if (const auto* label = qobject_cast<QLabel*>(part)) texts.emplace_back(where, label->text());
    if (const auto* button = qobject_cast<QAbstractButton*>(part)) texts.emplace_back(where, button->text());
  }
  return texts;
}

class InterfaceLanguage : public test::TAppFixture {
 protected:
  // The captions of a window: its menus (bar titles included) and its parts, each with where it is.
  static std::vector<std::pair<QString, QString>> captions(QWidget& window) {
    std::vector<std::pair<QString, QString>> found;
    for (const QMenu* menu : window.findChildren<QMenu*>())
      for (const QAction* item : menu->actions())
        if (!item->isSeparator() && !showsData(*item)) found.emplace_back(item->objectName(), item->text());
    for (const QMenuBar* bar : window.findChildren<QMenuBar*>())
      for (const QAction* item : bar->actions()) found.emplace_back(item->objectName(), item->text());
    for (QWidget* part : window.findChildren<QWidget*>()) {
      if (showsData(*part)) continue;
      if (const auto* button = qobject_cast<QAbstractButton*>(part))
        found.emplace_back(part->objectName(), button->text());
      else if (const auto* label = qobject_cast<QLabel*>(part))
        found.emplace_back(part->objectName(), label->text());
      else if (const auto* group = qobject_cast<QGroupBox*>(part))
        found.emplace_back(part->objectName(), group->title());
    }
    if (const auto* box = window.findChild<QComboBox*>(QStringLiteral("DictMatchType")))
      for (int i = 0; i < box->count(); ++i) found.emplace_back(box->objectName(), box->itemText(i));
    if (const auto* strip = window.findChild<QTabBar*>(QStringLiteral("tabRefer")))
      for (int i = 0; i < strip->count(); ++i) found.emplace_back(strip->objectName(), strip->tabText(i));
    return found;
  }

  // Every caption of the window is a text of the current language, or the book's or the person's data.
  static void expectCaptionsFromTheLanguage(QWidget& window) {
    const QSet<QString> texts = languageTexts();
    QSet<QString> languages;
    for (int i = 0; i < LanguageCount(); ++i) languages.insert(QString::fromUtf8(LanguageName(i)));
    static const QRegularExpression kLanguageItem(QStringLiteral("^&\\d+\\.(.*)$"));
    for (const auto& [where, caption] : captions(window)) {
      if (!hasWords(caption) || texts.contains(caption)) continue;
      const QRegularExpressionMatch item = kLanguageItem.match(caption);
      if (item.hasMatch() && languages.contains(item.captured(1))) continue;
      ADD_FAILURE() << window.objectName().toStdString() << ": " << where.toStdString() << " shows \""
                    << caption.toStdString() << "\", which the language file does not have";
    }
  }

  // No two titles of a menu bar, nor two items of one menu, nor two buttons of a window share an access key.
  static void expectOneItemPerAccessKey(QWidget& window) {
    const auto check = [](const QStringList& captions, const QString& where) {
      std::map<QChar, QString> taken;
      for (const QString& caption : captions) {
        const QChar key = accessKey(caption);
        if (key.isNull()) continue;
        const auto [at, added] = taken.emplace(key, caption);
        EXPECT_TRUE(added) << where.toStdString() << ": " << caption.toStdString() << " and "
                           << at->second.toStdString() << " share Alt+" << QString(key).toStdString();
      }
    };
    const auto texts = [](const QList<QAction*>& items) {
      QStringList captions;
      for (const QAction* item : items) captions << item->text();
      return captions;
    };
    for (const QMenuBar* bar : window.findChildren<QMenuBar*>())
      check(texts(bar->actions()), window.objectName());
    for (const QMenu* menu : window.findChildren<QMenu*>())
      check(texts(menu->actions()), menu->menuAction()->text());
    QStringList buttons;
    for (const QPushButton* button : window.findChildren<QPushButton*>()) buttons << button->text();
    check(buttons, window.objectName());
  }

  // The window's parts shown now, each as wide as its caption.
  static void expectNoCaptionCut(QWidget& window) {
    QCoreApplication::processEvents();
    for (QWidget* part : window.findChildren<QWidget*>()) {
      if (!part->isVisible() || showsData(*part)) continue;
      const auto [room, needed] = captionRoom(*part);
      EXPECT_GE(room, needed) << window.objectName().toStdString() << ": " << part->objectName().toStdString()
                              << " (" << part->metaObject()->className() << ") cuts its caption";
    }
  }
};

TEST_F(InterfaceLanguage, EveryShippedLanguageGivesEveryCaptionAndMessageWithoutSharedKeysOrCuts) {
  const std::vector<std::string> shipped = shippedLanguages();
  ASSERT_GE(shipped.size(), 2u);
  for (const std::string& name : shipped)
    std::filesystem::copy_file(std::filesystem::path(SORVANE_RESOURCES_DIR) / name, programFolder() / name);
  bookwriter::makeBook(panelsBook(), {}).writeTo(book("a.vdb"));
  bookwriter::BookOptions dictionary;
  dictionary.identifier = "d1";
  dictionary.title = u"Dictionary";
  dictionary.dictionary = true;
  bookwriter::makeBook(dictionaryBook(), dictionary).writeTo(book("d1.vdb"));
  TfrmMain& main = makeMain();
  main.show();
  desktop().Settings().SettingsIni()->WriteString(u"exporter1", u"ext", u"doc");
  desktop().Settings().SettingsIni()->WriteString(u"exporter1", u"desc", u"Word");
  desktop().Settings().SettingsIni()->WriteString(u"exporter1", u"cmd", u"no-such-exporter-program");
  TfrmData* window = desktop().OpenBookWindow(book("a.vdb"), QString());
  ASSERT_NE(window, nullptr);
  TSorvaneAction& actions = desktop().Actions();
  actions.setActiveWindow([window] { return window; });
  TExportDispatch& exporter = actions.Exporter();
  // The first export goes to an outside exporter over an envelope that stands already, the second to a
  // name that is a folder.
  int exports = 0;
  exporter.setRunSaveDialog([this, &exports](QWidget*, const QString&, const QStringList&) {
    const bool outside = exports++ % 2 == 0;
    return std::optional<TSaveChoice>(
        TSaveChoice{QString::fromStdString(book(outside ? "out.doc" : "dir").string()), outside ? 4 : 1});
  });
  exporter.setStartDetached([](const QString&, const QStringList&) { return false; });
  std::ofstream(book("out.doc.xml")) << "there already";
  std::filesystem::create_directory(book("dir.htm"));
  dialogs.confirmAnswer = true;

  // Every item of the action set and every title of the bar has its caption in each shipped language file
  // (numbers aside): none shows English under a translation, nor a bare key.
  QSet<QString> keys;
  for (const TSorvaneAction::TSpec& spec : TSorvaneAction::Table()) {
    const QString name = QString::fromLatin1(spec.item ? spec.item : spec.name);
    for (const QAction* item : window->findChildren<QAction*>())
      if ((item->objectName() == name || item->objectName().startsWith(name + QChar(u'_'))) &&
          hasWords(item->text()))
        keys.insert(item->objectName());
  }
  for (const QAction* title : window->findChild<QMenuBar*>()->actions()) keys.insert(title->objectName());
  ASSERT_GT(keys.size(), 100);
  for (const std::string& name : shipped) {
    SCOPED_TRACE(name);
    const std::optional<TProfileFile> file =
        TProfileFile::FromFile(std::filesystem::path(SORVANE_RESOURCES_DIR) / name);
    ASSERT_TRUE(file.has_value());
    for (const QString& key : keys)
      EXPECT_TRUE(file->ReadString(u"frmData", key.toStdU16String()).has_value()) << key.toStdString();
  }

  // Each language in turn, and the first again: a caption must also fit after a switch back.
  std::vector<int> order;
  for (int i = 0; i < LanguageCount(); ++i) order.push_back(i);
  order.push_back(0);
  QList<QAction*> languageItems;
  for (QAction* item : main.findChildren<QAction*>())
    if (item->isCheckable()) languageItems.push_back(item);
  ASSERT_EQ(languageItems.size(), LanguageCount());
  for (const int language : order) {
    languageItems[language]->trigger();
    SCOPED_TRACE(LanguageFileName(language).filename().string());
    ASSERT_EQ(CurrentLanguageIndex(), language);
    // The window that was open when the language changed, and one opened in the language.
    TfrmData* opened = desktop().OpenBookWindow(book("a.vdb"), QString());
    ASSERT_NE(opened, nullptr);
    for (QWidget* shown :
         {static_cast<QWidget*>(&main), static_cast<QWidget*>(window), static_cast<QWidget*>(opened)}) {
      SCOPED_TRACE(shown == opened ? "opened now" : "");
      expectCaptionsFromTheLanguage(*shown);
      expectOneItemPerAccessKey(*shown);
    }
    for (TfrmData* shown : {window, opened}) {
      shown->show();
      QTabWidget& pages = *shown->Pages();
      for (int page = 0; page < pages.count(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page) + (shown == opened ? " opened now" : ""));
        pages.setCurrentIndex(page);
        expectNoCaptionCut(*shown);
      }
    }
    opened->close();
    QCoreApplication::processEvents();
    expectNoCaptionCut(main);

    // The messages: each the language's text, under a caption the language has.
    dialogs.messages.clear();
    dialogs.questions.clear();
    actions.Execute("mManual");
    actions.Execute("mExport1", {1, false});
    actions.Execute("mExport1", {1, false});
    ASSERT_EQ(dialogs.messages.size(), 3u);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    struct TMessage {
      const char16_t* key;
      QString argument;
      test::TShownMessage shown;
    };
    const TMessage messages[] = {
        {u"nohelpfile", QString(), dialogs.messages[0]},
        {u"exporternotstarted", QStringLiteral("no-such-exporter-program"), dialogs.messages[1]},
        {u"askreplacefile", QStringLiteral("out.doc.xml"), dialogs.questions[0]},
        {u"targetisfolder", QStringLiteral("dir.htm"), dialogs.messages[2]},
    };
    const QSet<QString> texts = languageTexts();
    for (const TMessage& message : messages) {
      SCOPED_TRACE(QString::fromStdU16String(message.key).toStdString());
      const QString text = QString::fromStdU16String(TranslateStr(message.key));
      ASSERT_FALSE(text.isEmpty());
      EXPECT_EQ(message.shown.text, QString(text).replace(QStringLiteral("%s"), message.argument));
      // The box's caption as the person sees it.
      EXPECT_TRUE(texts.contains(DialogCaption(message.shown.caption)))
          << message.shown.caption.toStdString();
    }
  }
}

// The windows the main window opens besides the book windows, and the boxes they show, in each shipped
// language: each text (a line of a message each) is one of that language's own file, none falls back to
// another language's; and Qt's own texts (the buttons of the boxes, the file dialogs) are in the language
// chosen, again after it changes.
TEST_F(InterfaceLanguage, TheAboutDownloadAndEpubWindowsAndQtsOwnTextsSpeakTheChosenLanguage) {
  test::copyLanguageFiles(programFolder());
  bookwriter::makeBook(panelsBook(), {}).writeTo(book("a.vdb"));
  TfrmMain& main = makeMain();
  TCcgDll glyphs;
  ASSERT_TRUE(glyphs.open(SORVANE_STANDIN_DIR));
  test::TCannedHttpServer server;
  test::TempFolder sources, downloads;
  std::ofstream(sources / "bad.vdb") << "no book";
  std::filesystem::copy_file(book("a.vdb"), sources / "good.vdb");
  const std::vector<std::uint8_t> good = test::readBytes(book("a.vdb"));
  server.answer("/good.vdb",
                {.body = QByteArray(reinterpret_cast<const char*>(good.data()), qsizetype(good.size()))});

  // Qt's own Cancel button, and the label of its file dialog's name box.
  const std::map<std::string, std::pair<QString, QString>> qtTexts = {
      {"lang_en.ini", {QStringLiteral("Cancel"), QStringLiteral("File &name:")}},
      {"lang_zh-TW.ini", {QStringLiteral("取消"), QStringLiteral("檔名(&N)：")}}};
  QList<QAction*> languageItems;
  for (QAction* item : main.findChildren<QAction*>())
    if (item->isCheckable()) languageItems.push_back(item);
  ASSERT_EQ(languageItems.size(), LanguageCount());
  std::vector<int> order;
  for (int i = 0; i < LanguageCount(); ++i) order.push_back(i);
  order.push_back(0);
  for (const int language : order) {
    languageItems[language]->trigger();
    const std::string name = LanguageFileName(language).filename().string();
    SCOPED_TRACE(name);
    const auto qt = qtTexts.find(name);
    ASSERT_NE(qt, qtTexts.end()) << "no Qt texts known for " << name;
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), qt->second.first);
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), qt->second.second);

    dialogs.messages.clear();
    dialogs.questions.clear();
    std::vector<std::pair<QString, QString>> shown;
    const auto keep = [&shown](QWidget& window) {
      for (auto& text : windowTexts(window)) shown.push_back(std::move(text));
    };
    TfrmAbout about(glyphs, [](const QUrl&) {});
    keep(about);
    {
      // A file that is no book, then a book from the web: the first fails, the second replaces its book.
      std::filesystem::copy_file(book("a.vdb"), book("b.vdb"),
                                 std::filesystem::copy_options::overwrite_existing);
      Tfrmdownload download(
          dialogs, {book("a.vdb"), book("b.vdb")},
          {(sources / "bad.vdb").string(), server.url(QStringLiteral("/good.vdb")).toStdString()},
          downloads.path());
      download.show();
      keep(download);
      download.btnstartClick();
      ASSERT_TRUE(test::waitUntil([&] { return !download.isVisible(); }));
      keep(download);
    }
    TGenerateEpub chooser(dialogs);
    chooser.Button1Click();
    chooser.Init(book("a.vdb"));
    chooser.Button1Click();
    keep(chooser);
    ASSERT_EQ(dialogs.messages.size(), 3u);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    for (const auto& box :
         {dialogs.messages[0], dialogs.messages[1], dialogs.messages[2], dialogs.questions[0]}) {
      shown.emplace_back(QStringLiteral("box caption"), DialogCaption(box.caption));
      for (const QString& line : box.text.split(u'\n')) shown.emplace_back(QStringLiteral("box"), line);
    }

    const std::vector<QRegularExpression> own = ownTexts(LanguageFileName(language));
    for (const auto& [where, text] : shown) {
      if (!hasWords(text)) continue;
      EXPECT_TRUE(std::any_of(own.begin(), own.end(),
                              [&](const QRegularExpression& p) { return p.match(text).hasMatch(); }))
          << where.toStdString() << " shows \"" << text.toStdString() << "\", which " << name
          << " does not have";
    }
  }
}

}  // namespace
}  // namespace sorvane
