#pragma once
// The favourites dialog, in one of two forms. The add form shows a line number and an editable favourite
// text; the book window stores the text after OK (btnAdd). The organising form lists the favourites of the
// book's settings file, in which the person edits, reorders and deletes them; the list goes back into the
// file's [favorites] section when the dialog closes, whichever button closed it.
//
// Texts: section [frmAddfavor] of the language file. The caller sets the title.

#include <QDialog>
#include <QString>
#include <cstdint>

#include "app/notes/favoritelist.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace sorvane {

class TMemIniFile;

class TfrmAddfavor : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormName = "frmAddfavor";

  // The add form; favoritesIni (the book's settings file, which must outlive the dialog) is needed only for
  // the organising form.
  explicit TfrmAddfavor(TMemIniFile* favoritesIni = nullptr, QWidget* parent = nullptr);
  // Writes the organiser's list back when the dialog was not closed.
  ~TfrmAddfavor() override;

  // The add form: the line number shown and the favourite's text.
  void SetLine(std::int32_t line);
  QString FavoriteText() const;
  void SetFavoriteText(const QString& text);

  // Turns the dialog into the organising form over FavoritesIni: btnDelete in place of btnAdd, the reorder
  // buttons and the list of favourites, nothing selected. The caller then runs it modally.
  void ShowOrganizer();

  // lbfavorites: the person picked item index (-1: none).
  void lbfavoritesClick(int index);
  void btnDeleteClick();
  void btnUpClick();
  void btnDownClick();

  // Closing keeps the edit of the selected item and writes the organiser's list back to FavoritesIni.
  void done(int result) override;

  const TFavoriteList& Favorites() const { return favorites_; }

 private:
  void fillList();
  void writeBack();

  TMemIniFile* FavoritesIni = nullptr;
  // The list came from FavoritesIni and goes back there once.
  bool organizing_ = false;
  TFavoriteList favorites_;
  QLabel* Label1 = nullptr;
  QLabel* lblline = nullptr;
  QLineEdit* editfavorite = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnUp = nullptr;
  QPushButton* btnDown = nullptr;
  QListWidget* lbfavorites = nullptr;
};

}  // namespace sorvane
