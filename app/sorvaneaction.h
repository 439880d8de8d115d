#pragma once
// The reader's one action set: every command of the book windows' menus and its key, each run on the book
// window that is active when it fires (the Find Selection command on the viewer there that has the focus).
// One table lists them all with their captions and keys; a key is bound once: where the book window's own
// key table has the key, the window's binding runs it and the menu item only shows it. Commands that read
// a number from the item that fired them (font size, excerpt lines, excerpt type, conversion, export source)
// get one item per number.
//
// The export commands go through the export dispatch (app/exportdispatch.h). The help commands open a page
// of the program folder through the desktop's opener.
#include <QKeyCombination>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

class QFont;
class QMenuBar;
class QUrl;
class QWidget;

namespace sorvane {

class TDialogs;
class TExportDispatch;
class TfrmData;
class TfrmDesktop;
class TTextViewer;

class TSorvaneAction : public QObject {
  Q_OBJECT

 public:
  // What fired a command: the number of its menu item, and whether the item is checked now.
  struct TFire {
    int tag = 0;
    bool checked = false;
  };
  enum class TMenuGroup { Edit, Search, View, Marks, Notes, Export, Help };
  using THandler = void (TSorvaneAction::*)(const TFire&);
  struct TSpec {
    const char* name;
    const char16_t* caption;
    QKeyCombination key;        // bound by the action set; empty for none
    QKeyCombination windowKey;  // the book window's key table runs the command; shown in the menu
    TMenuGroup group;
    THandler run;  // null: the item stays disabled
    // The item of the book window's own menus that is this command, when it has one already.
    const char* windowItem = nullptr;
  };
  // Every command, in the order of the action list.
  static std::span<const TSpec> Table();
  static const TSpec* Find(std::string_view name);

  // desktop (may be null in tests) gives the windows, the options and the dialogs.
  TSorvaneAction(TfrmDesktop* desktop, TDialogs& dialogs);
  ~TSorvaneAction() override;

  // The book window commands run on: the window whose menu item or key fired the command, else the active
  // window when it is a book window (replaced by tests).
  std::function<TfrmData*()> activeWindow;
  // The font chooser of Custom Font (replaced by tests).
  std::function<std::optional<QFont>(QWidget* parent)> chooseFont;
  // Opens a help page (the desktop's opener unless replaced).
  std::function<void(const QUrl&)> openUrl;

  TfrmData* ActiveBookWindow() const;
  TTextViewer* MainViewer() const;
  // The viewer that has the focus in the active book window: the second one when it has it.
  TTextViewer* ActiveViewer() const;

  // Runs the named command as its menu item with that number and check state would. Unknown names do
  // nothing.
  void Execute(std::string_view name, TFire fire);
  void Execute(std::string_view name);
  // The menus of a book window: an item for every command its own menus do not have yet, and the keys the
  // action set binds, as actions of the window.
  void AttachTo(TfrmData& window, QMenuBar& bar);
  TExportDispatch& Exporter() { return *export_; }

  // The help page of a book (its identifier) or of the program: "<identifier>_help/index.htm", else
  // "help/index.htm", each in the program folder and then in its parent; empty when none exists. An
  // identifier that is no plain file name is not used.
  static QString HelpFile(const QString& programFolder, const QString& identifier);

 public:
  // The commands of the table, named after their actions (Execute runs them by name).
  void SearchSel(const TFire&);
  void Vertical(const TFire&);
  void PrevOccur(const TFire&);
  void NextOccur(const TFire&);
  void GoLine(const TFire&);
  void ClearMarker(const TFire&);
  void NextBM(const TFire&);
  void PrevBM(const TFire&);
  void Hide0hit(const TFire&);
  void ExcerptMode(const TFire&);
  void Wrap(const TFire&);
  void Seperator(const TFire&);
  void Copy(const TFire&);
  void CopyExcerpt(const TFire&);
  void ShowTree(const TFire&);
  void SearchSelAnd(const TFire&);
  void SearchSelOr(const TFire&);
  void SearchSelAndNot(const TFire&);
  void HotLine(const TFire&);
  void Fontsize(const TFire&);
  void Excerptlines(const TFire&);
  void Bookmark(const TFire&);
  void Clearallbookmarks(const TFire&);
  void ExcerptType(const TFire&);
  void Export(const TFire&);
  void Useccg(const TFire&);
  void Convert(const TFire&);
  void ExternalViewer(const TFire&);
  void NextMarker(const TFire&);
  void PrevMarker(const TFire&);
  void ResetTree(const TFire&);
  void GoTofind(const TFire&);
  void Clearallmarkers(const TFire&);
  void Synonym(const TFire&);
  void SearchSelStar(const TFire&);
  void ExportTree(const TFire&);
  void Autolock(const TFire&);
  void FindDict(const TFire&);
  void TopofFile(const TFire&);
  void Clone(const TFire&);
  void Advance(const TFire&);
  void About(const TFire&);
  void Manual(const TFire&);
  void ShowRefer(const TFire&);
  void AddLink(const TFire&);
  void FindChar(const TFire&);
  void Selectall(const TFire&);
  void AddFavorite(const TFire&);
  void AddNote(const TFire&);
  void DeleteNote(const TFire&);
  void ExportNote(const TFire&);
  void ImportNote(const TFire&);
  void ViewNote(const TFire&);
  void RevertNote(const TFire&);
  void UseMingLiExt(const TFire&);
  // Shows or hides the context page's panel as the item is checked.
  void ContextSearch(const TFire&);
  void CopyRef(const TFire&);
  void Faq(const TFire&);
  void Reload(const TFire&);
  void CustomFont(const TFire&);

 private:
  // The window whose item is running its command; null outside a command fired from a window.
  QPointer<TfrmData> firing_;
  void checks() const;

  void selectionToFind(TTextViewer* viewer, std::u16string_view op);
  // Moves the main viewer to the next (or previous) line with a bookmark, or with a marker.
  void goAnnotated(bool markers, bool forward);
  void loadFont(std::int32_t size, std::u16string_view face);
  void openHelp(const QString& file);

  TfrmDesktop* desktop_;
  TDialogs& dialogs_;
  std::unique_ptr<TExportDispatch> export_;
};

// The line after (forward) or before `current` among the sorted annotated lines; -1 when there is none.
std::int32_t NextAnnotatedLine(std::span<const std::int32_t> lines, std::int32_t current, bool forward);

}  // namespace sorvane
