#include "app/common/pathtext.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QUrl>

#include "engine/inifile.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// File names as the file system may hold them: the text form of each gives back the same bytes, whether it
// goes through a QString, the program's settings file or a dropped file's URL.
TEST(PathText, EveryFileNameRoundTripsThroughItsTextForm) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string shown;
  };
  const Case cases[] = {
      {"UTF-8 Chinese", "/lib/\xE8\xAB\x96\xE8\xAA\x9E.vdb", u"/lib/論語.vdb"},
      {"Latin-1", "/lib/Caf\xE9.vdb", u"/lib/Caf\uFFFD.vdb"},
      {"GBK", "/lib/\xD6\xD0\xCE\xC4.vdb", u"/lib/\uFFFD\uFFFD\uFFFD\uFFFD.vdb"},
      {"lone 0xFF", "/lib/\xFF", u"/lib/\uFFFD"},
      {"percent sign", "/lib/100%.vdb", u"/lib/100%.vdb"},
      {"looks like a percent escape", "/lib/%E9.vdb", u"/lib/%E9.vdb"},
      {"looks like an escape", "/lib/\xED\xB3\xA9.vdb", u"/lib/\uFFFD\uFFFD\uFFFD.vdb"},
      {"URL characters", "/lib/a #?b.vdb", u"/lib/a #?b.vdb"},
  };
  test::TempFolder folder;
  TMemIniFile settings(folder / "settings.ini");
  for (const Case& c : cases) settings.WriteString(u"books", PathToText(c.bytes), PathToText(c.bytes));
  settings.UpdateFile();
  const TMemIniFile stored(folder / "settings.ini");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path(c.bytes);
    const std::u16string text = PathToText(path);
    EXPECT_EQ(TextToPath(text), path);
    EXPECT_EQ(QStringToPath(QString::fromStdU16String(text)), path);
    EXPECT_EQ(TextToPath(stored.ReadString(u"books", text, u"")), path);
    EXPECT_EQ(PathToShownText(path), c.shown);

    const QByteArray url = "file://" + QByteArray::fromStdString(c.bytes).toPercentEncoding("/");
    EXPECT_EQ(LocalFilePath(QUrl::fromEncoded(url)), path);
  }
}

}  // namespace
}  // namespace sorvane
