// The main window's search over all books, on Qt's offscreen platform: a library of 200 books searched by
// TfrmMain::SearchAll for 明月, 不知 and 春風*明月, from the start of the search until the window has taken
// its results (the search is a job: the event loop runs until searchFinished).
//
// The library: with $SORVANE_SEARCHALL_BOOKS, the books of that folder (bench/compare fills it with 200
// copies of 全唐詩), linked into the program folder; otherwise copies of the sample library's books under
// other names (copies, not links: books are told apart by their real path), from $SORVANE_LIBRARY, else
// build/library (scripts/samplelib.sh).
//
// - FirstPass: the first search of a window that has opened no book: each iteration starts from a new main
//   window (not timed) and times the folder read afresh (SortList(0): every book's header) and SearchAll,
//   which opens every book and searches it. The book files are in the system's file cache, as a second start
//   of the reader would find them.
// - Kept: the books kept open between searches; each benchmark first runs its query once (warm).
// - MingYueReopening: every book opened and freed per search, as before books were kept.
// The resident memory counts the books kept; cpu_ms is the CPU time of every thread of the process. The
// searches run on several threads: the times are wall-clock times, and wall-clock time decides how often
// each is run. They ask for 9 repetitions, for medians.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QEventLoop>
#include <QLineEdit>
#include <cstdlib>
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

// The books of a folder, sorted.
std::vector<std::filesystem::path> booksIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> books;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".vdb") books.push_back(std::filesystem::canonical(it->path()));
  std::sort(books.begin(), books.end());
  return books;
}

// The program folder with the library: the books of $SORVANE_SEARCHALL_BOOKS linked into it, or the sample
// books copied round-robin under the names book000.vdb ...
class TLibrary {
 public:
  TLibrary() {
    if (const char* given = std::getenv("SORVANE_SEARCHALL_BOOKS")) {
      for (const std::filesystem::path& book : booksIn(given))
        std::filesystem::create_symlink(book, folder_ / book.filename().string());
    } else {
      const std::vector<std::filesystem::path> books = booksIn(bench::libraryfolder());
      for (int i = 0; i < kLibraryBooks && !books.empty(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "book%03d.vdb", i);
        std::filesystem::copy_file(books[std::size_t(i) % books.size()], folder_ / name);
      }
    }
    desktop_ = std::make_unique<TfrmDesktop>(
        TDesktopSetup{folder_.path(), folder_ / "sorvane3", folder_ / "sorvane3.ini", {}}, dialogs_);
    main_ = std::make_unique<TfrmMain>(*desktop_, dialogs_, QStringList(), folder_.path());
  }
  ~TLibrary() {
    main_.reset();
    desktop_.reset();
  }
  TfrmMain* main() const { return main_->Books().empty() ? nullptr : main_.get(); }
  // A main window as the program starts with: the list read afresh, no book open.
  void restart() {
    main_.reset();
    main_ = std::make_unique<TfrmMain>(*desktop_, dialogs_, QStringList(), folder_.path());
  }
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

// The CPU time of the whole process, every thread, in milliseconds.
double processCpuMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

TLibrary& library() {
  static TLibrary shared;
  return shared;
}

// One search over all books, until the window has its results.
void searchAll(TfrmMain& main) {
  QEventLoop loop;
  QObject::connect(&main, &TfrmMain::searchFinished, &loop, &QEventLoop::quit);
  main.SearchAll();
  loop.exec();
}

void setQuery(TfrmMain& main, const char16_t* query) {
  main.findChild<QLineEdit*>(QStringLiteral("editTofind"))->setText(QString::fromStdU16String(query));
}

bool enoughBooks(benchmark::State& state, const TfrmMain* main) {
  if (main && main->Books().size() >= std::size_t(kLibraryBooks)) return true;
  state.SkipWithError("no library: run scripts/samplelib.sh, set SORVANE_LIBRARY or SORVANE_SEARCHALL_BOOKS");
  return false;
}

// Each iteration: a main window with no book open reads the folder and searches every book once.
void BM_SearchAllFirstPass(benchmark::State& state, const char16_t* query) {
  std::int64_t hits = -1;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    library().restart();
    TfrmMain* main = library().main();
    if (!enoughBooks(state, main)) return;
    setQuery(*main, query);
    state.ResumeTiming();
    const double cpuBefore = processCpuMs();
    main->SortList(0);
    searchAll(*main);
    cpu += processCpuMs() - cpuBefore;
    if ((hits >= 0 && main->TotalHits() != hits) || library().messages() != 0) {
      state.SkipWithError("the search changed its answer or reported a book");
      break;
    }
    hits = main->TotalHits();
  }
  state.counters["books"] = double(library().main() ? library().main()->Books().size() : 0);
  state.counters["hits"] = double(hits);
  state.counters["cpu_ms"] = cpu / double(state.iterations());
  state.counters["resident_mb"] = residentMegabytes();
}
BENCHMARK_CAPTURE(BM_SearchAllFirstPass, MingYue, u"明月")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_SearchAllFirstPass, BuZhi, u"不知")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_SearchAllFirstPass, ChunFengStarMingYue, u"春風*明月")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);

// `reopen`: every book opened and freed for each search (CountBookHits), as the search did before it kept
// them.
void BM_SearchAllBooks(benchmark::State& state, const char16_t* query, bool reopen) {
  TfrmMain* main = library().main();
  if (!enoughBooks(state, main)) return;
  if (reopen) main->SetHitCounter(CountBookHits);
  setQuery(*main, query);
  searchAll(*main);
  const std::int64_t hits = main->TotalHits();
  const double cpuBefore = processCpuMs();
  for (auto _ : state) {
    searchAll(*main);
    if (main->TotalHits() != hits || library().messages() != 0) {
      state.SkipWithError("the search changed its answer or reported a book");
      break;
    }
  }
  state.counters["cpu_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
  state.counters["books"] = double(main->Books().size());
  state.counters["hits"] = double(hits);
  state.counters["resident_mb"] = residentMegabytes();
}
BENCHMARK_CAPTURE(BM_SearchAllBooks, KeptMingYue, u"明月", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_SearchAllBooks, KeptBuZhi, u"不知", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_SearchAllBooks, KeptChunFengStarMingYue, u"春風*明月", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
// Last: it replaces the window's counter for good.
BENCHMARK_CAPTURE(BM_SearchAllBooks, MingYueReopening, u"明月", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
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
