#pragma once
// Whole-file reads and safe whole-file writes. A save never leaves a half-written file in place of the old
// one: the new contents go to a temporary file in the same folder, reach the disk, and only then take the
// old file's name in one rename.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/bytes.h"

namespace sorvane {

// The whole contents of the file. Throws EEngineError "Cannot open file <name>: <reason>" when it cannot be
// opened and "Cannot read file <name>: <reason>" when reading fails (a folder, an I/O error).
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path);

// Replaces the file's contents with bytes, or throws EEngineError ("Cannot create file <name>: <reason>",
// "Cannot write file <name>: <reason>") and leaves the old file as it was and no temporary file behind.
// A file that existed keeps its permission bits, and one the user may not write is refused; a symbolic link
// keeps pointing at the file it names, which receives the new contents.
void writeFileAtomic(const std::filesystem::path& path, Bytes bytes);

// The same replacement with the contents of the file at source, read in pieces, so a large file is never held
// in memory. Throws as writeFileAtomic, or "Cannot open file <source>: <reason>" / "Cannot read file
// <source>: <reason>", and leaves the old file as it was.
void copyFileAtomic(const std::filesystem::path& source, const std::filesystem::path& path);

}  // namespace sorvane
