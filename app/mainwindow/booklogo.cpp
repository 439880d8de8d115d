/*
 * Finds the picture for a book: first a logo stored in the book itself, else the shared logo in
 * the program folder, else an empty path.
 */
#include "app/mainwindow/booklogo.h"

#include <memory>
#include <system_error>

#include "app/common/pathtext.h"
#include "engine/errors.h"
#include "engine/vdb.h"

namespace sorvane {
namespace {

std::filesystem::path ownLogo(const std::filesystem::path& book) {
  const std::u16string file = PathToText(book.filename());
  const std::u16string logo =
      file.substr(0, file.size() - std::min<std::size_t>(file.size(), 4)) + u"_logo.png";
  try {
    const std::unique_ptr<TSorvaneDB> db = TSorvaneDB::Create(book);
    return db->failed() ? std::filesystem::path() : db->extractresource(logo);
  } catch (const EEngineError&) {
    return {};
  }
}

}  // namespace

std::filesystem::path BookLogoFile(const std::filesystem::path& book,
                                   const std::filesystem::path& programFolder) {
  if (std::filesystem::path logo = ownLogo(book); !logo.empty()) return logo;
  const std::filesystem::path fallback = programFolder / "sorvane3_logo.png";
  std::error_code ec;
  // The error_code overload keeps a failing file-system check from throwing; that case just gives
  // an empty path.
  return std::filesystem::is_regular_file(fallback, ec) ? fallback : std::filesystem::path();
}

}  // namespace sorvane
