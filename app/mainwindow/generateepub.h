#pragma once
// The chooser of the contents tree that is to become an ePub file's table of contents. The ePub writer
// itself produces nothing yet: choosing a tree and pressing the button hands it the book and the tree.

#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/vdb.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace sorvane {

class TDialogs;

// Writes the book as an ePub file with the tree of tocRef as its table of contents. Produces nothing yet.
void GenerateEpub(const TSorvaneDB& book, std::uint32_t tocRef);

class TGenerateEpub : public QDialog {
  Q_OBJECT

 public:
  explicit TGenerateEpub(TDialogs& dialogs, QWidget* parent = nullptr);
  ~TGenerateEpub() override;

  // Opens the book at path on its own and lists its trees; the first one is selected. Throws EEngineError
  // when the book cannot be opened.
  void Init(const std::filesystem::path& path);
  // Button1: hands the chosen tree to the ePub writer, or asks for one when none is chosen.
  void Button1Click();

 private:
  TDialogs& dialogs_;
  std::filesystem::path FileName;
  std::unique_ptr<TSorvaneDB> Book;
  QLabel* TntLabel1 = nullptr;
  QListWidget* TntListBox1 = nullptr;
  QPushButton* Button1 = nullptr;
};

}  // namespace sorvane
