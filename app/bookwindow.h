#pragma once
// A book's window: a top-level window of its own that holds its book from the pool for as long as it is
// open. For now it shows the book's title; link targets, looked-up texts and search texts reach it and are
// kept, and the contents tree, viewers and search panels take them up once they are there.

#include <QString>
#include <QWidget>
#include <filesystem>

#include "app/bookref.h"

class QLabel;

namespace sorvane {

class TfrmData : public QWidget {
  Q_OBJECT

 public:
  // The window's texts come from the language file's section of this name.
  static constexpr const char* kFormName = "frmData";

  TfrmData();
  ~TfrmData() override;

  // Opens the book at file with a reference of the window's own. False when there is no such book; throws
  // EEngineError when the book cannot be opened.
  bool OpenBook(const std::filesystem::path& file);
  bool HasBook() const { return static_cast<bool>(book_); }
  // The file of the book the window shows; empty before OpenBook.
  const std::filesystem::path& BookFileName() const { return file_; }

  // Moves to a link target of the book.
  void GoLink(const QString& link);
  // Moves to the target of a local link id; false when the book has no such id.
  bool GoLocalLinkId(const QString& id);
  // A text found on the clipboard, offered for automatic look-up.
  void PutFindText(const QString& text);
  // A text to search the book for at once.
  void SetFindText(const QString& text);
  // The language of the user interface changed.
  void LanguageChanged();

  const QString& LastLink() const { return lastLink_; }
  const QString& LastPutText() const { return lastPutText_; }
  const QString& FindText() const { return findText_; }

 signals:
  // The person closed the window; its owner frees it.
  void closed(TfrmData* window);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TBookRef book_;
  std::filesystem::path file_;
  QLabel* title_ = nullptr;
  QString lastLink_;
  QString lastPutText_;
  QString findText_;
};

}  // namespace sorvane
