#include "app/bookwindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace sorvane {

TfrmData::TfrmData() {
  setObjectName(QString::fromLatin1(kFormName));
  setAttribute(Qt::WA_DeleteOnClose, false);
  title_ = new QLabel(this);
  title_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title_);
  resize(640, 480);
}

TfrmData::~TfrmData() = default;

bool TfrmData::OpenBook(const std::filesystem::path& file) {
  TBookRef book = TBookRef::Open(file);
  if (!book) return false;
  book_ = std::move(book);
  file_ = book_->filename();
  const QString title = QString::fromStdU16String(book_->title());
  setWindowTitle(title);
  title_->setText(title);
  return true;
}

void TfrmData::GoLink(const QString& link) {
  lastLink_ = link;
}

bool TfrmData::GoLocalLinkId(const QString& id) {
  lastLink_ = id;
  return false;
}

void TfrmData::PutFindText(const QString& text) {
  lastPutText_ = text;
}

void TfrmData::SetFindText(const QString& text) {
  findText_ = text;
}

void TfrmData::LanguageChanged() {}

void TfrmData::closeEvent(QCloseEvent* event) {
  event->accept();
  emit closed(this);
}

}  // namespace sorvane
