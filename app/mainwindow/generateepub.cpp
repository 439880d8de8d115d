/*
 * Builds a dialog that lists a book's contents trees and passes the chosen one to GenerateEpub.
 * Init opens its own copy of the book and fills the list through FillToc, with bookTree reading
 * each tree's tag, caption and attributes. Each tree's tag reference is kept in its list item.
 * Button1Click reads that reference back, hands it with the book to the writer, and then tells the
 * person that no file was made.
 */
#include "app/mainwindow/generateepub.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/dialogs.h"
#include "app/mainwindow/toclist.h"
#include "engine/errors.h"
#include "ui/formtranslation.h"
#include "ui/texts.h"

namespace sorvane {
namespace {

// The book's contents trees: the occurrences of "樹", which the book finds under its English name "TREE"
// when it holds no tag of the Chinese one.
TTreeOccurrence bookTree(const TSorvaneDB& book, std::int32_t n) {
  const std::int32_t ref = book.tagref(u"樹", n);
  // kNoRef means the book has no n-th tag; an empty occurrence comes back without the caption or
  // attributes being read.
  if (ref == TSorvaneDB::kNoRef) return {};
  return {std::uint32_t(ref), book.tagcaption(ref, 0, 0), book.getattr(ref, u"s"), book.getattr(ref, u"t")};
}

}  // namespace

void GenerateEpub(const TSorvaneDB& book, std::uint32_t tocRef) {
  (void)book;
  (void)tocRef;
}

TGenerateEpub::TGenerateEpub(TDialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("GenerateEpub"));
  setWindowTitle(translated(u"GenerateEpub.caption", u"GenerateEpub"));
  TntLabel1 = new QLabel(QStringLiteral("TOC"), this);
  TntLabel1->setObjectName(QStringLiteral("TntLabel1"));
  TntListBox1 = new QListWidget(this);
  TntListBox1->setObjectName(QStringLiteral("TntListBox1"));
  Button1 = new QPushButton(QStringLiteral("Generate ePub"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  connect(Button1, &QPushButton::clicked, this, &TGenerateEpub::Button1Click);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TntLabel1);
  layout->addWidget(TntListBox1, 1);
  layout->addWidget(Button1);
  TranslateForm(*this);
}

TGenerateEpub::~TGenerateEpub() = default;

void TGenerateEpub::Init(const std::filesystem::path& path) {
  FileName = path;
  // Replaces any book from an earlier Init, and the unique_ptr frees the old one. A failed open
  // becomes an exception, so the caller can show it and never run the dialog.
  Book = TSorvaneDB::Create(path);
  if (Book->failed()) throw EEngineError("Error Loading " + path.string());
  TntListBox1->clear();
  for (const TTocItem& item : FillToc([this](std::int32_t n) { return bookTree(*Book, n); })) {
    auto* row = new QListWidgetItem(QString::fromStdU16String(item.text), TntListBox1);
    // The tree's reference rides in the item's user data, so Button1Click gets the right tree
    // whatever the item's text is.
    row->setData(Qt::UserRole, QVariant::fromValue(item.ref));
  }
  if (TntListBox1->count() > 0) TntListBox1->setCurrentRow(0);
}

void TGenerateEpub::Button1Click() {
  const QListWidgetItem* chosen = TntListBox1->currentItem();
  // If nothing is chosen or no book was opened, an error box shows instead of calling the writer.
  if (chosen == nullptr || Book == nullptr) {
    dialogs_.message(this, TMessageKind::Error, QStringLiteral("Error"),
                     translated(u"choosetoc", u"please select a TOC"));
    return;
  }
  GenerateEpub(*Book, chosen->data(Qt::UserRole).value<std::uint32_t>());
  // The writer makes nothing yet: the person is told, rather than left waiting for a file.
  dialogs_.message(this, TMessageKind::Information, QStringLiteral("Information"),
                   translated(u"epubnotgenerated",
                              u"The ePub is not generated: this reader cannot write ePub files yet."));
}

}  // namespace sorvane
