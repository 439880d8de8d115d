/*
 * Builds the favourites dialog in its add form, with the list and the Delete, Up and Down buttons
 * hidden until ShowOrganizer reveals them and loads favorites_ from FavoritesIni. In the
 * organising form the list widget mirrors favorites_: each pick, delete or move changes favorites_
 * first, and fillList redraws the widget from it. Edits in editfavorite reach an item through Pick
 * when another row is picked, or through StoreEdit when the dialog closes. writeBack saves the
 * list once, from done, or from the destructor when done never ran.
 */
#include "app/notes/favoritesdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/controls.h"
#include "ui/formtranslation.h"

namespace sorvane {
TfrmAddfavor::TfrmAddfavor(TMemIniFile* favoritesIni, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FavoritesIni(favoritesIni) {
  setObjectName(QString::fromLatin1(kFormName));
  setWindowTitle(QStringLiteral("Add Favorite"));
  Label1 = new QLabel(QStringLiteral("Line:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  lblline = new QLabel(QStringLiteral("--"), this);
  lblline->setObjectName(QStringLiteral("lblline"));
  editfavorite = new QLineEdit(this);
  editfavorite->setObjectName(QStringLiteral("editfavorite"));
  editfavorite->setMinimumWidth(360);

  btnAdd = NamedButton(this, "btnAdd", QStringLiteral("Add"));
  btnAdd->setDefault(true);
  btnDelete = NamedButton(this, "btnDelete", QStringLiteral("Delete"));
  btnDelete->hide();
  btnCancel = NamedButton(this, "btnCancel", QStringLiteral("Close"));
  btnUp = NamedButton(this, "btnUp", QStringLiteral("Up"));
  btnUp->hide();
  btnDown = NamedButton(this, "btnDown", QStringLiteral("Down"));
  btnDown->hide();
  // Add only accepts; the caller reads FavoriteText and stores the favourite itself.
  connect(btnAdd, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnDelete, &QPushButton::clicked, this, &TfrmAddfavor::btnDeleteClick);
  connect(btnUp, &QPushButton::clicked, this, &TfrmAddfavor::btnUpClick);
  connect(btnDown, &QPushButton::clicked, this, &TfrmAddfavor::btnDownClick);

  lbfavorites = new QListWidget(this);
  lbfavorites->setObjectName(QStringLiteral("lbfavorites"));
  lbfavorites->hide();
  connect(lbfavorites, &QListWidget::currentRowChanged, this, &TfrmAddfavor::lbfavoritesClick);

  auto* lineRow = new QHBoxLayout;
  lineRow->addWidget(Label1);
  lineRow->addWidget(lblline, 1);
  // btnDelete takes btnAdd's place in the organising form.
  auto* buttonRow = new QHBoxLayout;
  for (QPushButton* b : {btnAdd, btnDelete, btnCancel, btnUp, btnDown}) buttonRow->addWidget(b);
  buttonRow->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  // The dialog's size follows its layout, so showing the list and the extra buttons in
  // ShowOrganizer makes the dialog grow to fit them.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(lineRow);
  layout->addWidget(editfavorite);
  layout->addLayout(buttonRow);
  layout->addWidget(lbfavorites);

  TranslateForm(*this);
}

TfrmAddfavor::~TfrmAddfavor() {
  writeBack();
}

void TfrmAddfavor::SetLine(std::int32_t line) {
  lblline->setText(QString::number(line));
}

QString TfrmAddfavor::FavoriteText() const {
  return editfavorite->text();
}

void TfrmAddfavor::SetFavoriteText(const QString& text) {
  editfavorite->setText(text);
}

void TfrmAddfavor::ShowOrganizer() {
  btnAdd->hide();
  // The hidden Add button stops being the default button, so Enter no longer accepts through it.
  btnAdd->setDefault(false);
  btnDelete->show();
  // Without a settings file the list stays empty and organizing_ stays false, so nothing is
  // written back on closing.
  if (FavoritesIni) {
    favorites_.Load(*FavoritesIni);
    organizing_ = true;
  }
  fillList();
  lbfavorites->show();
  btnUp->show();
  btnDown->show();
}

void TfrmAddfavor::lbfavoritesClick(int index) {
  // Pick writes the edit box into the item being left, so that row's text in the widget is
  // refreshed from favorites_ afterwards.
  const int left = favorites_.Selected();
  favorites_.Pick(index, editfavorite->text().toStdU16String());
  if (left >= 0)
    lbfavorites->item(left)->setText(QString::fromStdU16String(favorites_.Items()[std::size_t(left)].text));
  // With nothing selected now, the edit box keeps whatever it held.
  if (favorites_.Selected() < 0) return;
  editfavorite->setText(QString::fromStdU16String(favorites_.SelectedText()));
  editfavorite->setFocus();
}

void TfrmAddfavor::btnDeleteClick() {
  if (favorites_.Selected() < 0) return;
  // The box's text for the deleted item is dropped with it; the box then shows the newly selected
  // item, or nothing.
  favorites_.DeleteSelected();
  fillList();
  editfavorite->setText(QString::fromStdU16String(favorites_.SelectedText()));
}

void TfrmAddfavor::btnUpClick() {
  // The selection moves with the item, so the edit box still belongs to the selected item and
  // needs no update.
  favorites_.MoveUp();
  fillList();
}

void TfrmAddfavor::btnDownClick() {
  favorites_.MoveDown();
  fillList();
}

void TfrmAddfavor::done(int result) {
  // The last edit is stored before writeBack, so the text in the box when the dialog closes is
  // saved with the list.
  favorites_.StoreEdit(editfavorite->text().toStdU16String());
  writeBack();
  QDialog::done(result);
}

// The list shows the items as they stand, with the selected one current; picking it is the person's doing
// only.
void TfrmAddfavor::fillList() {
  // Without the blocker, clear() would report a row change to -1, and lbfavoritesClick would drop
  // the selection.
  const QSignalBlocker quiet(lbfavorites);
  lbfavorites->clear();
  for (const TFavorite& item : favorites_.Items()) lbfavorites->addItem(QString::fromStdU16String(item.text));
  lbfavorites->setCurrentRow(favorites_.Selected());
}

void TfrmAddfavor::writeBack() {
  if (!organizing_ || !FavoritesIni) return;
  favorites_.Save(*FavoritesIni);
  // Cleared so that the destructor's later call to writeBack after done writes nothing a second
  // time.
  FavoritesIni = nullptr;
}

}  // namespace sorvane
