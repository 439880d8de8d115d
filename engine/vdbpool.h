#pragma once
// The books open in the reader, shared through one pool: a book opened twice is one object with a count of
// holders, freed at its last release. Opening a book also records, in the back-link list, which books it
// names under "參考資料", and opens the books that name it, so that their links into it can be shown. The
// unit also fills a book list from a folder of book files, reading only their headers.
//
// Everything here belongs to the thread that reads books.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/basetype.h"
#include "engine/vdb.h"
#include "engine/widestrings.h"

namespace sorvane {

class TAnnotationStore;

// What the pool is made with; the program gives its own, a test whatever it shows.
struct TBookPoolOptions {
  // Where a book named without a folder is looked for after the current folder; none when empty.
  std::filesystem::path programFolder;
  // Books opened through the pool get their pair index (engine/pairindex.h): from the cache folder, or built
  // in the background when it has none. The program turns it on.
  bool pairIndexes = false;
};

// Creates the pool with its options and the back-link list: lines "name=identifier,identifier..." naming,
// for each book name, the identifiers (engine/vdb.h) of the books that name it. The lines are taken from
// `backlinks` when given. A pool that exists is freed first. A book opened with no pool made makes one with
// the default options.
void createdatabasepool(const TBookPoolOptions& options = {}, const TWideStringList* backlinks = nullptr);
// Frees every pooled book, whatever its count, the pool and the back-link list.
void freedatabasepool();
// The back-link list; null when there is no pool.
TWideStringList* databasebacklinks();
// The number of books in the pool.
std::int32_t pooledcount();

// Opens a book, or takes one more hold on it when the pool has it; one book file is one object however it
// is named. A name without a folder that names no file is looked for, with ".vdb" added when it has no
// extension, in the current folder and then in the pool's program folder (TBookPoolOptions). Returns
// null for a missing book, or throws EEngineError "Error Loading <name>" when the name ends in ".vdb"; the
// errors of a bad book pass through and leave the pool as it was. A pooled book whose file changed on disk
// (TSorvaneDB::changedOnDisk) is not handed out again: its holders keep it until they let it go, and the
// file is opened afresh.
TSorvaneDB* OpenDatabase(const std::filesystem::path& name);
// Takes one more hold on a book of the pool, for a holder that keeps it beside the one that opened it.
// False, and nothing held, for null or for a book that is not in the pool.
bool RetainDatabase(TSorvaneDB* book);
// Gives up one hold; the last one frees the book and gives up the holds it took on the books that name it.
// Nothing for null or for a book that is not in the pool.
void ReleaseDatabase(TSorvaneDB* book);
// The annotation store of the book's file (engine/annotationstore.h): the one every window showing the book
// shares, however the book was named and even across a reopening of a changed file. A store no one holds any
// more is gone; the next one starts empty and unopened, for its first holder to open. Each holder keeps its
// own pointer, so a store outlives the pool while it is held.
std::shared_ptr<TAnnotationStore> OpenAnnotationStore(const TSorvaneDB& book);

// Waits until the pair indexes queued for pooled books (TBookPoolOptions::pairIndexes) are
// built and attached, or have failed.
void waitforpairindexes();
// Has what the cache folder lacks for the pooled book of that file (its pair index, the plain copy of its
// text) built anew in the background: for a copy dropped because its file was cut short while a search of
// another opening of the book read it. Nothing when the pool builds no indexes or has no such book.
void refreshpaircaches(const std::filesystem::path& book);

// Records the books the new book names and opens (at most 10 of) the books that name it. One that cannot
// be opened is skipped and reported once (ReportMessage, engine/basetype.h).
void OpenReferencedDatabases(TSorvaneDB& book);

// Fills `books` afresh from the "*.vdb" files of the folder, in name order, reading their headers only;
// hidden books are listed only when `all` is set, and files that are no books (shorter than a header, or
// a header that fails the checks of a full open other than the version gate) are left out. Returns the
// total size of the listed books.
std::int64_t scandatabases(const std::filesystem::path& folder, bool all, std::vector<TDbinfo>& books);

}  // namespace sorvane
