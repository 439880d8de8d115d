#pragma once
// The chooser of the kinds of annotation a note export or import takes. The program makes one and keeps it:
// closing only hides it, so the boxes stay as the person left them, even after Cancel. The caller sets the
// message, runs it modally and reads the boxes after OK.
//
// Texts: section [frmnotes] of the language file.

#include <QDialog>
#include <QString>

#include "app/notes/noteexchange.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace sorvane {

class Tfrmnotes : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kFormName = "frmnotes";

  explicit Tfrmnotes(QWidget* parent = nullptr);

  // The text above the boxes (what the kinds are chosen for).
  void SetMessage(const QString& text);
  TNoteKinds Kinds() const;

 private:
  QLabel* lblmessage = nullptr;
  QCheckBox* cbbookmarks = nullptr;
  QCheckBox* cbmarkers = nullptr;
  QCheckBox* cbUserlinks = nullptr;
  QCheckBox* cbnotes = nullptr;
  QPushButton* btnok = nullptr;
  QPushButton* btncancel = nullptr;
};

}  // namespace sorvane
