// makegvx [--optional] DATA TABLE: writes the component table TABLE ("single.gvx") from the cjk-decomp data
// file DATA (tools/makegvx/gvxbuild.h says what it keeps). The table is written whole and then takes its
// name, and only when its bytes changed, so a build that runs this every time leaves a current table alone.
// With --optional a missing DATA is no error: the reader works without a table, the finder then finds
// nothing.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/fileio.h"
#include "tools/makegvx/gvxbuild.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvane;

// The data is about 1.4 MB; anything far larger is not it.
constexpr std::size_t kMaxDataBytes = 64u << 20;

bool sameBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != bytes.size()) return false;
  return readWholeFile(path) == bytes;
}

int makegvx(const fs::path& dataPath, const fs::path& tablePath) {
  const std::vector<std::uint8_t> data = readFileStart(dataPath, kMaxDataBytes + 1);
  if (data.size() > kMaxDataBytes)
    throw std::runtime_error(dataPath.string() + " is too large to be the data");
  const gvx::TDecompositions characters =
      gvx::parseDecompositions(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  if (characters.empty()) throw std::runtime_error(dataPath.string() + " holds no decomposition lines");
  const std::vector<std::uint8_t> image = gvx::componentTableImage(characters);
  if (!sameBytes(tablePath, image)) {
    writeFileAtomic(tablePath, image);
    std::printf("makegvx: %s: %zu characters\n", tablePath.string().c_str(), characters.size());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool optional = argc == 4 && std::string(argv[1]) == "--optional";
  if (argc != 3 && !optional) {
    std::fprintf(stderr, "usage: makegvx [--optional] DATA TABLE\n");
    return 2;
  }
  const fs::path data = argv[argc - 2];
  const fs::path table = argv[argc - 1];
  std::error_code ec;
  if (optional && !fs::exists(data, ec)) {
    std::printf(
        "makegvx: no decomposition data at %s, so no component table (scripts/samplelib.sh fetches it)\n",
        data.string().c_str());
    return 0;
  }
  try {
    return makegvx(data, table);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "makegvx: %s\n", error.what());
    return 1;
  }
}
