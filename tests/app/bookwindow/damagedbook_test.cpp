// A book damaged past its header opens, and the damage is met only where a person goes: the tree, the
// viewer, a search. Each time the person is told, naming the book, and the window goes on working.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/bookwindow/bookwindow.h"
#include "app/bookwindow/contentstree.h"
#include "app/common/readerapplication.h"
#include "engine/inifile.h"
#include "engine/settings.h"
#include "engine/vdb.h"
#include "render/textviewer.h"
#include "tests/app/appfixture.h"
#include "tests/support/bookmaker.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using bookwriter::ByteVec;

const QString kTitle = QStringLiteral("Damaged Book");

// Three volumes of two chapters of thirteen lines each, in small text blocks: the first page and the last
// lines lie in different blocks.
std::vector<std::u16string> bookLines() {
  std::vector<std::u16string> lines = {u"<TREE n=\"目錄\" s=\"*\" t=\"卷,篇.\" />"};
  for (const std::u16string volume : {u"一", u"二", u"三"}) {
    lines.push_back(u"<卷 t=\"卷" + volume + u"\">卷" + volume);
    for (const std::u16string chapter : {u"上", u"下"}) {
      lines.push_back(u"<篇 t=\"篇" + volume + chapter + u"\">學而時習之");
      for (int i = 0; i < 12; ++i) lines.push_back(u"不亦說乎有朋自遠方來");
      lines.back() += u"</篇>";
    }
    lines.back() += u"</卷>";
  }
  return lines;
}

// Where a section item of the good book lies in its file, as the reader finds it.
std::size_t fileOffset(const TSorvaneDB& book, Bytes item) {
  EXPECT_NE(item.data(), nullptr);
  return std::size_t(item.data() - book.sectionaddress(0).data());
}

struct TDamage {
  const char* what;
  std::function<void(const TSorvaneDB& good, ByteVec& bytes)> apply;
};

const std::vector<TDamage>& damages() {
  static const std::vector<TDamage> table = {
      {"a text block",
       [](const TSorvaneDB&, ByteVec& bytes) {
         // The bzip2 stream of the last block, which holds the last lines.
         std::size_t last = 0;
         for (std::size_t i = 0; i + 3 < bytes.size(); ++i)
           if (bytes[i] == 'B' && bytes[i + 1] == 'Z' && bytes[i + 2] == 'h') last = i;
         ASSERT_GT(last, 0u);
         for (std::size_t i = last + 10; i < last + 20 && i < bytes.size(); ++i) bytes[i] ^= 0xFF;
       }},
      {"the tag list of the second tree level",
       [](const TSorvaneDB& good, ByteVec& bytes) {
         // A packed list's item count far past its image.
         bookwriter::putU32At(bytes, fileOffset(good, good.tags().getitembyname(u"篇")), 0xFFFFFF00u);
       }},
      {"the caption table of the second tree level",
       [](const TSorvaneDB& good, ByteVec& bytes) {
         // A block table's data size far past its image.
         bookwriter::putU32At(bytes, fileOffset(good, good.caches().getitembyname(u"篇")) + 8, 0x7FFFFFF0u);
       }},
      {"the postings of a token",
       [](const TSorvaneDB& good, ByteVec& bytes) {
         bookwriter::putU32At(bytes, fileOffset(good, good.tokens().getitembyname(u"習")), 0xFFFFFF00u);
       }},
  };
  return table;
}

void wheel(QWidget& target, int delta) {
  const QPointF at(10, 10);
  QWheelEvent event(at, target.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&target, &event);
}

class DamagedBook : public test::TAppFixture {
 protected:
  // The damaged copy of the book, named after the case.
  std::filesystem::path writeDamaged(const TDamage& damage, int index) {
    bookwriter::BookOptions options;
    options.title = kTitle.toStdU16String();
    options.blockSize = 256;
    const bookwriter::BookWriter writer = bookwriter::makeBook(bookLines(), options);
    const std::filesystem::path good = book("good.vdb");
    writer.writeTo(good);
    ByteVec bytes = writer.build();
    damage.apply(*TSorvaneDB::Create(good), bytes);
    const std::filesystem::path file = book("damaged" + std::to_string(index) + ".vdb");
    test::writeBytes(file, bytes);
    return file;
  }

  // What a person does: the tree by selection and keys, the viewer by keys and the wheel, a search.
  static void useEverything(TfrmData& window) {
    QTreeView& tree = *window.Search().ActiveTree();
    TContentsModel& model = *window.Search().ActiveTreeModel();
    tree.setFocus();
    for (int row = 0; row < model.rowCount(); ++row) tree.setCurrentIndex(model.index(row, 0));
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_End, Qt::Key_Up, Qt::Key_Home, Qt::Key_Down,
                        Qt::Key_Right, Qt::Key_Down, Qt::Key_End}) {
      QTest::keyClick(&tree, key);
      QCoreApplication::processEvents();
    }
    TTextViewer& viewer = *window.Viewer();
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_End, Qt::Key_PageUp, Qt::Key_Home})
      QTest::keyClick(&viewer, key);
    for (int i = 0; i < 40; ++i) wheel(*viewer.paintbox(), -120);
    for (int i = 0; i < 40; ++i) wheel(*viewer.paintbox(), 120);
    window.findChild<QComboBox*>(QStringLiteral("edittofind"))->setEditText(QStringLiteral("習"));
    QCoreApplication::processEvents();
  }
};

TEST_F(DamagedBook, IsReportedNamingTheBookAndTheWindowGoesOnWorking) {
  makeDesktop();
  for (std::size_t i = 0; i < damages().size(); ++i) {
    const TDamage& damage = damages()[i];
    SCOPED_TRACE(damage.what);
    const std::filesystem::path file = writeDamaged(damage, int(i));
    dialogs.messages.clear();
    const std::int64_t escaped = TReaderApplication::reader()->escapedErrors();
    TfrmData* window = desktop().OpenBookWindow(file, QString());
    ASSERT_NE(window, nullptr);
    useEverything(*window);

    ASSERT_TRUE(test::waitUntil([&] { return !dialogs.messages.empty(); }));
    for (const test::TShownMessage& message : dialogs.messages) {
      EXPECT_EQ(message.kind, TMessageKind::Error);
      EXPECT_TRUE(message.text.startsWith(kTitle + QStringLiteral(": "))) << message.text.toStdString();
    }
    EXPECT_EQ(TReaderApplication::reader()->escapedErrors(), escaped);
    // What was reported once is not met again on every paint.
    dialogs.messages.clear();
    for (int i = 0; i < 3; ++i) {
      window->repaint();
      QCoreApplication::processEvents();
    }
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();

    // The first volume is sound: the window moves there, then closes and keeps where it was.
    QTreeView& tree = *window->Search().ActiveTree();
    TContentsModel& model = *window->Search().ActiveTreeModel();
    tree.setCurrentIndex(QModelIndex());
    tree.setCurrentIndex(model.index(0, 0));
    const TSorvaneDB& db = *window->Db();
    EXPECT_EQ(window->Contents().FocusedStart(), db.resolvetagref(db.tagref(u"卷", 1)));
    const std::int32_t top = window->Viewer()->topline();
    EXPECT_EQ(top, std::max(1, window->Contents().FocusedLine() - 1));
    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(desktop().FindBookWindow(file), nullptr);
    std::filesystem::path settings = file;
    const TMemIniFile ini(settings += ".ini");
    EXPECT_EQ(ini.ReadInteger(u"setting", u"line", 0), top);
  }
}

}  // namespace
}  // namespace sorvane
