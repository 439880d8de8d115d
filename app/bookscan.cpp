/*
 * Lists the .vdb books of one folder by reading only each book's header. It fills TDbinfo records
 * in path order and returns the sum of their sizes.
 */
#include "app/bookscan.h"

#include <algorithm>
#include <system_error>

#include "engine/errors.h"
#include "engine/vdb.h"

namespace sorvane {
namespace {

// Days since 1899-12-30, the file date of the book list.
double fileDateDays(std::time_t t) {
  // There are 86400 seconds in a day, and 1970-01-01 is day 25569 on this scale. So t=0 gives
  // 25569.0 and t=43200 gives 25569.5.
  return double(t) / 86400.0 + 25569.0;
}

}  // namespace

std::int64_t ScanBookFolder(const std::filesystem::path& folder, bool all, std::vector<TDbinfo>& list) {
  list.clear();
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // An error from the directory iterator ends the listing with the files found so far. The
  // extension must match ".vdb" exactly.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".vdb") files.push_back(it->path());
  // Sorting by full path gives name order, because every path is in the same folder.
  std::sort(files.begin(), files.end());
  std::int64_t total = 0;
  for (const std::filesystem::path& file : files) {
    // A book whose header throws an engine error is skipped and adds nothing to the total.
    try {
      const std::unique_ptr<TSorvaneDB> header = TSorvaneDB::CreateHeader(file);
      if (header->hidden() && !all) continue;
      TDbinfo info;
      info.title = header->title();
      info.path = file.u16string();
      // A header without a file date gets 0.
      info.filedate = header->filedate() ? fileDateDays(*header->filedate()) : 0;
      info.version = std::int32_t(header->versionstamp());
      info.size = header->booksize();
      total += info.size;
      list.push_back(std::move(info));
    } catch (const EEngineError&) {
    }
  }
  return total;
}

}  // namespace sorvane
