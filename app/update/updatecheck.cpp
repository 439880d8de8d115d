#include "app/update/updatecheck.h"

#include <QWidget>
#include <system_error>
#include <vector>

#include "app/common/dialogs.h"
#include "app/common/pathtext.h"
#include "app/update/download.h"
#include "app/update/updatethread.h"
#include "engine/errors.h"
#include "engine/platform.h"
#include "engine/settings.h"
#include "engine/vdbpool.h"
#include "ui/formtranslation.h"

namespace sorvane {
namespace {

// No update server is known yet: the name can never be reached, so nothing is fetched from a stranger
// until [setting] update_url names the real one.
constexpr char16_t kDefaultUpdateUrl[] = u"https://updates.sorvane3.invalid/updates.txt";

// The update list a person put beside the program or in the configuration folder, where a book cannot put
// one: the current folder may be a book's own. Empty when neither holds one.
std::filesystem::path localUpdateList(const std::filesystem::path& programFolder) {
  std::vector<std::filesystem::path> folders{programFolder};
  try {
    folders.push_back(GetConfigDir());
  } catch (const EEngineError&) {
    // A configuration folder that is not the user's own holds no update list of theirs.
  }
  for (const std::filesystem::path& folder : folders) {
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_regular_file(folder / "updates.txt", ec))
      return folder / "updates.txt";
  }
  return {};
}

QString updateUrl(const TMemIniFile* settings) {
  if (!settings) return QString::fromStdU16String(kDefaultUpdateUrl);
  return QString::fromStdU16String(settings->ReadString(u"setting", u"update_url", kDefaultUpdateUrl));
}

}  // namespace

TUpdateCheck::TUpdateCheck(QWidget& window, TDialogs& dialogs, const TProgramSettings& settings,
                           std::vector<TDbinfo>& books, std::function<void()> listChanged)
    : QObject(&window),
      window_(window),
      dialogs_(dialogs),
      settings_(settings),
      list_(books),
      listChanged_(std::move(listChanged)) {}

// The worker stops its check and waits for it.
TUpdateCheck::~TUpdateCheck() {
  delete thread_;
}

void TUpdateCheck::Start() {
  if (running_) return;
  TUpdateRequest request;
  request.listFile = localUpdateList(settings_.ProgramFolder());
  request.listUrl = updateUrl(settings_.SettingsIni());
  books_.clear();
  for (const TDbinfo& book : list_) {
    books_.push_back(book.path);
    request.books.push_back(book.path);
  }
  targets_.clear();
  sources_.clear();
  failure_.clear();
  caption_ = window_.windowTitle();

  thread_ = new tupdatethread(std::move(request), this);
  connect(thread_, &tupdatethread::captionChanged, &window_, &QWidget::setWindowTitle);
  connect(thread_, &tupdatethread::bookChecked, this, &TUpdateCheck::bookChecked);
  connect(thread_, &tupdatethread::checkFailed, this, &TUpdateCheck::checkFailed);
  connect(thread_, &tupdatethread::finished, this, &TUpdateCheck::checkFinished);
  setRunning(true);
  thread_->start();
}

void TUpdateCheck::bookChecked(int index, bool newer, const QByteArray& source) {
  if (index < 0 || std::size_t(index) >= books_.size()) return;
  const std::filesystem::path& path = books_[std::size_t(index)];
  // The record is found by its path: the list may have been sorted or read again since the check began.
  for (TDbinfo& book : list_) {
    if (book.path != path) continue;
    book.updateflag = newer;
    book.updatesource = source.toStdString();
  }
  if (!newer) return;
  targets_.push_back(path);
  sources_.push_back(source.toStdString());
}

void TUpdateCheck::checkFailed(const QString& message) {
  failure_ = message;
}

void TUpdateCheck::checkFinished() {
  thread_->deleteLater();
  thread_ = nullptr;
  window_.setWindowTitle(caption_);
  if (listChanged_) listChanged_();
  if (!failure_.isEmpty())
    dialogs_.message(&window_, TMessageKind::Error, QStringLiteral("Error"), failure_);
  else if (targets_.empty())
    dialogs_.message(&window_, TMessageKind::Information, QStringLiteral("not found"),
                     QStringLiteral("No updates found"));
  else
    offerDownloads();
  setRunning(false);
}

void TUpdateCheck::offerDownloads() {
  window_.hide();
  {
    Tfrmdownload dialog(dialogs_, targets_, sources_, GetTempDir() / "downloads", &window_);
    TranslateForm(dialog);
    dialog.exec();
  }
  window_.show();
  window_.raise();
  window_.activateWindow();
}

void TUpdateCheck::setRunning(bool running) {
  running_ = running;
  emit runningChanged(running);
}

}  // namespace sorvane
