// The main window's search over all books, on Qt's offscreen platform: a library of 200 books, copies of the
// sample library's books under other names (copies, not links: books are told apart by their real path),
// searched by TfrmMain::SearchAll for 明月, 不知 and 春風*明月, the books kept open between searches (and for
// 明月 with every book opened and freed per search, as before they were kept). The resident memory counts the
// books kept.
// Each benchmark first runs its query once (warm). The library comes from $SORVANE_LIBRARY, else
// build/library (scripts/samplelib.sh). Run with --benchmark_repetitions to get medians (they ask for 9).

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/common/dialogs.h"
#include "app/common/readerapplication.h"
#include "app/mainwindow/mainwindow.h"
#include "app/program/desktop.h"
#include "bench/benchbooks.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

constexpr int kRepetitions = 9;
constexpr int kLibraryBooks = 200;

// Dialogs that never open: the benchmark counts, it shows nothing.
class TSilentDialogs final : public TDialogs {
 public:
  void message(QWidget*, TMessageKind, const QString&, const QString&) override { ++messages; }
  QString chooseExistingFile(QWidget*, const QString&) override { return {}; }
  bool confirm(QWidget*, const QString&, const QString&) override { return false; }
  QString chooseSaveFile(QWidget*, const QString&, const QString&) override { return {}; }
  std::optional<std::uint32_t> chooseColor(QWidget*, std::uint32_t) override { return std::nullopt; }
  int messages = 0;
};

// The program folder with the library: the sample books copied round-robin under the names book000.vdb ...
class TLibrary {
 public:
  TLibrary() {
    std::vector<std::filesystem::path> books;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(bench::libraryfolder(), ec), end; !ec && it != end;
         it.increment(ec))
      if (it->path().extension() == ".vdb") books.push_back(std::filesystem::canonical(it->path()));
    std::sort(books.begin(), books.end());
    for (int i = 0; i < kLibraryBooks && !books.empty(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "book%03d.vdb", i);
      std::filesystem::copy_file(books[std::size_t(i) % books.size()], folder_ / name);
    }
    if (!books.empty()) {
      desktop_ = std::make_unique<TfrmDesktop>(
          TDesktopSetup{folder_.path(), folder_ / "sorvane3", folder_ / "sorvane3.ini"}, dialogs_);
      main_ = std::make_unique<TfrmMain>(*desktop_, dialogs_, QStringList(), folder_.path());
    }
  }
  ~TLibrary() {
    main_.reset();
    desktop_.reset();
  }
  TfrmMain* main() const { return main_.get(); }
  int messages() const { return dialogs_.messages; }

 private:
  test::TempFolder folder_;
  TSilentDialogs dialogs_;
  std::unique_ptr<TfrmDesktop> desktop_;
  std::unique_ptr<TfrmMain> main_;
};

// The process's resident memory ("VmRSS" of /proc/self/status) in MB: the books kept open between searches
// count with the pages of them that the searches touched.
double residentMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return -1;
}

TLibrary& library() {
  static TLibrary shared;
  return shared;
}

// `reopen`: every book opened and freed for each search (CountBookHits), as the search did before it kept
// them.
void BM_SearchAllBooks(benchmark::State& state, const char16_t* query, bool reopen) {
  TfrmMain* main = library().main();
  if (!main || main->Books().size() < std::size_t(kLibraryBooks)) {
    state.SkipWithError("no sample library: run scripts/samplelib.sh or set SORVANE_LIBRARY");
    return;
  }
  if (reopen) main->SetHitCounter(CountBookHits);
  main->findChild<QLineEdit*>(QStringLiteral("editTofind"))->setText(QString::fromStdU16String(query));
  main->SearchAll();
  const std::int64_t hits = main->TotalHits;
  for (auto _ : state) {
    main->SearchAll();
    if (main->TotalHits != hits || library().messages() != 0) {
      state.SkipWithError("the search changed its answer or reported a book");
      break;
    }
  }
  state.counters["books"] = double(main->Books().size());
  state.counters["hits"] = double(hits);
  state.counters["resident_mb"] = residentMegabytes();
}
BENCHMARK_CAPTURE(BM_SearchAllBooks, MingYue, u"明月", false)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_SearchAllBooks, BuZhi, u"不知", false)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_SearchAllBooks, ChunFengStarMingYue, u"春風*明月", false)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
// Last: it replaces the window's counter for good.
BENCHMARK_CAPTURE(BM_SearchAllBooks, MingYueReopening, u"明月", true)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);

}  // namespace
}  // namespace sorvane

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  sorvane::TReaderApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
