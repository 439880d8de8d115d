// The book window on the 全唐詩 benchmark book, on Qt's offscreen platform unless QT_QPA_PLATFORM names
// another (bench/compare takes the memory figures on a display too): opening a window to its first painted
// page, a jump to a contents-tree node to its painted page, the longest turn of the event loop while the
// fully opened contents tree counts the hits of a search, one step of the viewer (arrow, wheel, Page Down) to
// its painted page, and the process's resident memory as 100 queries are typed into the find box one after
// another, each with Enter, which leaves a result tab of its own. The book is reached through a link in a
// temporary folder, so the window's settings file is written there and not beside the book. Run with
// --benchmark_repetitions to get medians (the benchmarks ask for 9).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeView>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/bookwindow/bookwindow.h"
#include "app/bookwindow/contentstree.h"
#include "app/refer/referarea.h"
#include "bench/benchbooks.h"
#include "engine/vdb.h"
#include "render/textviewer.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

constexpr int kRepetitions = 9;

// The benchmark book linked into a temporary folder; empty when the book has not been made.
class TLinkedBook {
 public:
  TLinkedBook() {
    const std::filesystem::path book = bench::benchbook("quantangshi");
    if (book.empty()) return;
    file_ = folder_ / "quantangshi.vdb";
    std::filesystem::create_symlink(std::filesystem::absolute(book), file_);
  }
  const std::filesystem::path& file() const { return file_; }

 private:
  test::TempFolder folder_;
  std::filesystem::path file_;
};

// A window showing the book, its first page painted.
std::unique_ptr<TfrmData> openWindow(const std::filesystem::path& file) {
  auto window = std::make_unique<TfrmData>();
  window->resize(950, 557);
  window->OpenBook(file);
  window->show();
  QCoreApplication::processEvents();
  return window;
}

void BM_OpenBookWindow(benchmark::State& state) {
  const TLinkedBook book;
  if (book.file().empty()) {
    state.SkipWithError("no quantangshi.vdb: run bench/books.sh or set SORVANE_BENCH_BOOKS");
    return;
  }
  for (auto _ : state) {
    std::unique_ptr<TfrmData> window = openWindow(book.file());
    if (window->Viewer()->slotcount() == 0) {
      state.SkipWithError("the window painted no page");
      break;
    }
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenBookWindow)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_JumpToTreeNode(benchmark::State& state) {
  const TLinkedBook book;
  if (book.file().empty()) {
    state.SkipWithError("no quantangshi.vdb: run bench/books.sh or set SORVANE_BENCH_BOOKS");
    return;
  }
  const std::unique_ptr<TfrmData> window = openWindow(book.file());
  window->Pages()->setCurrentIndex(0);  // the contents, not the page the book opens on
  QTreeView* tree = window->Search().ActiveTree();
  TContentsModel* model = window->Search().ActiveTreeModel();
  const int nodes = model ? model->rowCount() : 0;
  if (nodes < 2) {
    state.SkipWithError("the book's first page has no contents tree");
    return;
  }
  // Each jump goes to the next of the top-level nodes, spread over the book.
  const int step = std::max(1, nodes / 97);
  int row = 0;
  for (auto _ : state) {
    row = (row + step) % nodes;
    tree->setCurrentIndex(model->index(row, 0));
    QCoreApplication::processEvents();
    if (window->Viewer()->slotcount() == 0) {
      state.SkipWithError("the jump painted no page");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JumpToTreeNode)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// Makes every node of the tree under index; the number of nodes made.
int fetchAll(TContentsModel& model, const QModelIndex& index) {
  if (model.canFetchMore(index)) model.fetchMore(index);
  int nodes = model.rowCount(index);
  for (int row = 0; row < model.rowCount(index); ++row) nodes += fetchAll(model, model.index(row, 0, index));
  return nodes;
}

void BM_TreeRecountTurn(benchmark::State& state) {
  const TLinkedBook book;
  if (book.file().empty()) {
    state.SkipWithError("no quantangshi.vdb: run bench/books.sh or set SORVANE_BENCH_BOOKS");
    return;
  }
  const std::unique_ptr<TfrmData> window = openWindow(book.file());
  window->Pages()->setCurrentIndex(0);
  TContentsModel* model = window->Search().ActiveTreeModel();
  if (!model) {
    state.SkipWithError("the book's first page has no contents tree");
    return;
  }
  const int nodes = fetchAll(*model, QModelIndex());
  window->Search().ActiveTree()->expandAll();
  const QString queries[] = {QStringLiteral("月"), QStringLiteral("明月"), QStringLiteral("之"),
                             QStringLiteral("春風")};
  std::size_t next = 0;
  int turns = 0;
  for (auto _ : state) {
    window->Search().SetFindText(queries[next++ % std::size(queries)]);
    std::chrono::duration<double> longest{};
    while (model->refreshPending()) {
      const auto started = std::chrono::steady_clock::now();
      QCoreApplication::processEvents();
      longest = std::max<std::chrono::duration<double>>(longest, std::chrono::steady_clock::now() - started);
      ++turns;
    }
    state.SetIterationTime(longest.count());
  }
  state.counters["nodes"] = nodes;
  state.counters["turns"] = double(turns) / double(state.iterations());
}
BENCHMARK(BM_TreeRecountTurn)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->Repetitions(kRepetitions);

// One step of the main viewer to its painted page: an arrow key down (a line), a wheel step down, or
// Page Down. At the end of the shown range the viewer goes back to its top (not timed).
enum class TStep { kArrow, kWheel, kPage };

void BM_ViewerStep(benchmark::State& state, TStep step) {
  const TLinkedBook book;
  if (book.file().empty()) {
    state.SkipWithError("no quantangshi.vdb: run bench/books.sh or set SORVANE_BENCH_BOOKS");
    return;
  }
  const std::unique_ptr<TfrmData> window = openWindow(book.file());
  TTextViewer& viewer = *window->Viewer();
  for (auto _ : state) {
    const std::int32_t before = viewer.topline();
    int key = step == TStep::kPage ? Qt::Key_PageDown : Qt::Key_Down;
    if (step == TStep::kWheel)
      viewer.wheel(false);
    else
      viewer.dokey(key);
    QCoreApplication::processEvents();
    if (viewer.topline() == before) {
      state.PauseTiming();
      int home = Qt::Key_Home;
      viewer.dokey(home);
      QCoreApplication::processEvents();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ViewerStep, Arrow, TStep::kArrow)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_ViewerStep, Wheel, TStep::kWheel)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_ViewerStep, PageDown, TStep::kPage)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);

// A field of /proc/self/status in KiB: "VmRSS" is the process's resident memory, "RssAnon" the part of it
// that is no file's (the heap), "RssFile" the pages of mapped files (the book among them).
double statusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1));
  return -1;
}

// The pages of font files (TrueType and OpenType) mapped into the process, in KiB: the window draws with the
// system's fonts on every platform, and the pages of them it has read count as its memory.
double fontKib() {
  std::ifstream smaps("/proc/self/smaps");
  double kib = 0;
  bool font = false;
  for (std::string line; std::getline(smaps, line);) {
    // A mapping's first line begins with its address range; the lines of its figures with a field name.
    if (line.find(':') > line.find(' ')) {
      std::string name = line.substr(line.find_last_of(' ') + 1);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      font = false;
      for (const char* extension : {".ttf", ".otf", ".ttc", ".otc"}) font = font || name.ends_with(extension);
    } else if (font && line.rfind("Rss:", 0) == 0) {
      kib += std::stod(line.substr(4));
    }
  }
  return kib;
}

// 100 queries of the book, drawn as the peer comparison draws them (bench/benchbooks.h), taken in turn from
// each class.
std::vector<std::u16string> typedQueries(const std::filesystem::path& file) {
  const std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(file);
  const std::vector<bench::TBenchQuery> drawn = bench::benchqueries(*book, 10);
  std::vector<std::u16string> queries;
  for (std::size_t round = 0; queries.size() < 100 && round < 10; ++round) {
    std::size_t inKind = 0;
    for (std::size_t i = 0; i < drawn.size() && queries.size() < 100; ++i) {
      inKind = i > 0 && drawn[i].kind == drawn[i - 1].kind ? inKind + 1 : 0;
      if (inKind == round) queries.push_back(drawn[i].text);
    }
  }
  return queries;
}

// One iteration: a window, the queries typed one by one, each with Enter when the argument is 1 (a result
// tab each), without when it is 0. The counters: resident memory after the first query and after the last,
// and what each query after the first added. Run each argument in a process of its own: what the first run
// brought into memory (fonts, the book's pages) would count for the second.
void BM_ResultTabsResident(benchmark::State& state) {
  const bool enter = state.range(0) != 0;
  const TLinkedBook book;
  if (book.file().empty()) {
    state.SkipWithError("no quantangshi.vdb: run bench/books.sh or set SORVANE_BENCH_BOOKS");
    return;
  }
  const std::vector<std::u16string> queries = typedQueries(book.file());
  double first = 0, last = 0, firstAnon = 0, lastAnon = 0, lastFile = 0, lastFonts = 0;
  int tabs = 0;
  for (auto _ : state) {
    const std::unique_ptr<TfrmData> window = openWindow(book.file());
    auto* box = window->findChild<QComboBox*>(QStringLiteral("edittofind"));
    for (std::size_t i = 0; i < queries.size(); ++i) {
      window->Search().SetFindText(QString::fromStdU16String(queries[i]));
      if (enter) emit box->lineEdit()->returnPressed();
      QCoreApplication::processEvents();
      if (i == 0) {
        first = statusKib("VmRSS");
        firstAnon = statusKib("RssAnon");
      }
    }
    last = statusKib("VmRSS");
    lastAnon = statusKib("RssAnon");
    lastFile = statusKib("RssFile");
    lastFonts = fontKib();
    tabs = window->findChild<TReferArea*>()->tabs().count();
  }
  state.counters["queries"] = double(queries.size());
  state.counters["tabs"] = tabs;
  state.counters["first_mb"] = first / 1024;
  state.counters["last_mb"] = last / 1024;
  state.counters["anon_mb"] = lastAnon / 1024;
  state.counters["file_mb"] = lastFile / 1024;
  state.counters["font_mb"] = lastFonts / 1024;
  state.counters["kb_per_tab"] = (last - first) / double(std::max<std::size_t>(queries.size() - 1, 1));
  state.counters["anon_kb_per_tab"] =
      (lastAnon - firstAnon) / double(std::max<std::size_t>(queries.size() - 1, 1));
}
BENCHMARK(BM_ResultTabsResident)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace sorvane

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
