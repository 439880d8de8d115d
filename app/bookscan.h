#pragma once
// The list of books in a folder, read from their headers only.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/basetype.h"

namespace sorvane {

// The books "*.vdb" of folder in name order, hidden ones only when all is true; books whose header cannot be
// read are left out. Returns the sum of the listed books' sizes.
std::int64_t ScanBookFolder(const std::filesystem::path& folder, bool all, std::vector<TDbinfo>& list);

}  // namespace sorvane
