#include "engine/vdbpool.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <set>

#include "engine/annotationstore.h"
#include "engine/errors.h"
#include "engine/pairindex.h"
#include "engine/textcodec.h"

namespace sorvane {

namespace {

// Days from 1899-12-30, the origin of the book list's dates, to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

struct TDatabasePool {
  // Keyed by the book file's canonical path: one file is one book, by whatever name it was asked for.
  std::map<std::filesystem::path, std::unique_ptr<TSorvaneDB>> books;
  // Books whose file changed on disk after they were opened: kept for their holders until the last release,
  // never handed out again.
  std::vector<std::unique_ptr<TSorvaneDB>> retired;
  TWideStringList backlinks;
  TBookPoolOptions options;
  // Books that named another one that could not be opened: reported once each.
  std::set<std::u16string> reported;
};

std::unique_ptr<TDatabasePool> pool;

// The annotation stores by book file, held by the windows that show the book. Kept apart from the pool's
// books: a book file changed on disk is a new book object, but its notes are the same notes.
std::map<std::filesystem::path, std::weak_ptr<TAnnotationStore>> annotationStores;

// Builds the pair indexes of pooled books that have none yet.
std::unique_ptr<TPairIndexer> pairIndexer;

TDatabasePool& ensurePool() {
  if (!pool) pool = std::make_unique<TDatabasePool>();
  return *pool;
}

bool isRegularFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The book file a name stands for; empty when there is none.
std::filesystem::path locateBook(const std::filesystem::path& name,
                                 const std::filesystem::path& programFolder) {
  if (isRegularFile(name)) return name;
  if (name.has_parent_path() || name.empty()) return {};
  std::filesystem::path file = name;
  if (!file.has_extension()) file += ".vdb";
  std::error_code ec;
  for (const std::filesystem::path& folder : {std::filesystem::current_path(ec), programFolder}) {
    if (!folder.empty() && isRegularFile(folder / file)) return folder / file;
  }
  return {};
}

// The pool's owner of the book, handed out or retired; null when the pool does not have it.
std::unique_ptr<TSorvaneDB>* findBook(TDatabasePool& p, const TSorvaneDB* book) {
  for (auto& entry : p.books)
    if (entry.second.get() == book) return &entry.second;
  for (std::unique_ptr<TSorvaneDB>& retired : p.retired)
    if (retired.get() == book) return &retired;
  return nullptr;
}

// Takes the book out of the pool.
std::unique_ptr<TSorvaneDB> takeBook(TDatabasePool& p, const TSorvaneDB* book) {
  std::unique_ptr<TSorvaneDB> taken = std::move(*findBook(p, book));
  std::erase_if(p.books, [](const auto& entry) { return entry.second == nullptr; });
  std::erase(p.retired, nullptr);
  return taken;
}

// Identifiers name book files (holdReferringBook): kept in the text form of a file name.
std::u16string wideIdentifier(const TSorvaneDB& book) {
  return decodeFileName(book.identifier());
}

// Adds the identifier to the back-link entry of name, unless the entry holds it already.
void recordBacklink(TWideStringList& backlinks, const std::u16string& name,
                    const std::u16string& identifier) {
  const int line = backlinks.IndexOfName(name);
  if (line < 0) {
    backlinks.Add(name + u"=" + identifier);
    return;
  }
  TWideStringList holders;
  holders.setCommaText(backlinks.ValueFromIndex(line));
  if (holders.IndexOf(identifier) >= 0) return;
  holders.Add(identifier);
  backlinks.setValueFromIndex(line, holders.CommaText());
}

// The books this one names under "參考資料", a comma list in attribute "n" of its first occurrence.
TWideStringList referenceNames(const TSorvaneDB& book) {
  const std::int32_t ref = book.tagref(u"參考資料", 1);
  std::u16string names = book.getattr(ref, u"n");
  if (names.empty()) names = GetAttribute(book.gettag(ref), u"n");
  TWideStringList list;
  list.setCommaText(names);
  return list;
}

void reportOnce(TDatabasePool& p, const std::u16string& name, const std::string& error) {
  if (!p.reported.insert(name).second) return;
  ReportMessage(u"Error Loading " + name + u": " + utf8ToUtf16(error));
}

// Takes a hold on the book that names `book`, or reports why it cannot be opened.
void holdReferringBook(TDatabasePool& p, TSorvaneDB& book, const std::u16string& name) {
  TSorvaneDB* referring = nullptr;
  try {
    referring = OpenDatabase(encodeFileName(name) + ".vdb");
  } catch (const EEngineError& e) {
    reportOnce(p, name, e.what());
    return;
  }
  if (!referring) {
    reportOnce(p, name, "no such book");
  } else if (referring == &book) {
    // A book that names itself would hold itself open for good. It is still being opened, with no count of
    // its own yet, so the hold is taken back without a release, which would free it.
    book.setrefcount(book.refcount() - 1);
  } else {
    book.addreferencedbook(referring);  // a slot is free: the caller stops when they are taken
  }
}

double daysSince1899(std::time_t when) {
  struct tm local {};
  ::localtime_r(&when, &local);
  return double(when + local.tm_gmtoff) / 86400.0 + kUnixEpochDays;
}

}  // namespace

void createdatabasepool(const TBookPoolOptions& options, const TWideStringList* backlinks) {
  freedatabasepool();
  pool = std::make_unique<TDatabasePool>();
  pool->options = options;
  if (backlinks) pool->backlinks.SetTextStr(backlinks->GetTextStr());
}

void freedatabasepool() {
  pairIndexer.reset();
  pool.reset();
}

void waitforpairindexes() {
  if (pairIndexer) pairIndexer->wait();
}

void refreshpaircaches(const std::filesystem::path& book) {
  if (!pool || !pairIndexer) return;
  std::error_code ec;
  const auto it = pool->books.find(std::filesystem::canonical(book, ec));
  if (ec || it == pool->books.end()) return;
  try {
    pairIndexer->attach(*it->second);
  } catch (const std::exception&) {
  }
}

TWideStringList* databasebacklinks() {
  return pool ? &pool->backlinks : nullptr;
}

std::int32_t pooledcount() {
  return pool ? std::int32_t(pool->books.size() + pool->retired.size()) : 0;
}

TSorvaneDB* OpenDatabase(const std::filesystem::path& name) {
  TDatabasePool& p = ensurePool();
  const std::filesystem::path file = locateBook(name, p.options.programFolder);
  std::error_code ec;
  const std::filesystem::path key = file.empty() ? file : std::filesystem::canonical(file, ec);
  if (key.empty() || ec) {
    if (name.string().ends_with(".vdb")) throw EEngineError("Error Loading " + name.string());
    return nullptr;
  }
  if (const auto it = p.books.find(key); it != p.books.end()) {
    if (!it->second->changedOnDisk()) {
      it->second->setrefcount(it->second->refcount() + 1);
      return it->second.get();
    }
    // Its holders keep the old book until they let it go; the file as it is now is opened afresh.
    p.retired.push_back(std::move(it->second));
    p.books.erase(it);
  }
  std::unique_ptr<TSorvaneDB> opened = TSorvaneDB::Create(key);
  if (opened->failed()) {  // gone since it was found
    if (name.string().ends_with(".vdb")) throw EEngineError("Error Loading " + name.string());
    return nullptr;
  }
  TSorvaneDB* book = opened.get();
  p.books.emplace(key, std::move(opened));
  try {
    OpenReferencedDatabases(*book);
  } catch (...) {
    // Whatever went wrong, a failed open leaves no book behind.
    ReleaseDatabase(book);
    throw;
  }
  book->setrefcount(book->refcount() + 1);
  if (p.options.pairIndexes) {
    // The index only speeds searches up: a book opens whatever becomes of it (no thread to build it, say).
    try {
      if (!pairIndexer) pairIndexer = std::make_unique<TPairIndexer>();
      pairIndexer->attach(*book);
    } catch (const std::exception&) {
    }
  }
  return book;
}

bool RetainDatabase(TSorvaneDB* book) {
  if (!book || !pool || !findBook(*pool, book)) return false;
  book->setrefcount(book->refcount() + 1);
  return true;
}

void ReleaseDatabase(TSorvaneDB* book) {
  if (!book || !pool) return;
  if (!findBook(*pool, book)) return;
  if (book->refcount() > 0) book->setrefcount(book->refcount() - 1);
  if (book->refcount() > 0) return;
  // Out of the pool first, so that a book met again while its holds are given up is not freed twice.
  const std::unique_ptr<TSorvaneDB> freed = takeBook(*pool, book);
  for (TSorvaneDB* referring : freed->referencedbooks()) ReleaseDatabase(referring);
  freed->clearreferencedbooks();
}

std::shared_ptr<TAnnotationStore> OpenAnnotationStore(const TSorvaneDB& book) {
  std::erase_if(annotationStores, [](const auto& entry) { return entry.second.expired(); });
  std::error_code ec;
  std::filesystem::path key = std::filesystem::canonical(book.filename(), ec);
  if (ec) key = book.filename();
  std::weak_ptr<TAnnotationStore>& slot = annotationStores[key];
  std::shared_ptr<TAnnotationStore> store = slot.lock();
  if (!store) {
    store = std::make_shared<TAnnotationStore>();
    slot = store;
  }
  return store;
}

void OpenReferencedDatabases(TSorvaneDB& book) {
  TDatabasePool& p = ensurePool();
  const std::u16string identifier = wideIdentifier(book);
  const TWideStringList names = referenceNames(book);
  for (int i = 0; i < names.GetCount(); ++i) recordBacklink(p.backlinks, names.Get(i), identifier);

  const int line = p.backlinks.IndexOfName(identifier);
  if (line < 0) return;
  TWideStringList referring;
  referring.setCommaText(p.backlinks.ValueFromIndex(line));
  for (int i = 0; i < referring.GetCount(); ++i) {
    if (book.referencedbooks().size() >= TSorvaneDB::kMaxReferencedBooks) break;
    holdReferringBook(p, book, referring.Get(i));
  }
}

std::int64_t scandatabases(const std::filesystem::path& folder, bool all, std::vector<TDbinfo>& books) {
  books.clear();
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".vdb" && isRegularFile(it->path())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  std::int64_t total = 0;
  for (const std::filesystem::path& file : files) {
    std::unique_ptr<TSorvaneDB> header;
    try {
      header = TSorvaneDB::CreateHeader(file);
    } catch (const EEngineError&) {
      continue;  // shorter than a header: no book
    }
    // A file of random bytes named ".vdb" would show a made-up title and size: only books are listed.
    if (!TSorvaneDB::IsBookHeader(header->header())) continue;
    if (header->hidden() && !all) continue;
    TDbinfo info;
    info.title = header->title();
    info.path = folder / file.filename();
    if (header->filedate()) info.filedate = daysSince1899(*header->filedate());
    info.version = std::int32_t(header->versionstamp());
    info.size = header->booksize();
    total += info.size;
    books.push_back(std::move(info));
  }
  return total;
}

}  // namespace sorvane
