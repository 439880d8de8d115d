#pragma once
// The picture the main window shows for the selected book.

#include <filesystem>

namespace sorvane {

// The book's logo "<file name without its extension>_logo.png": extracted from the book's resources into
// the private cache, else the file of that name beside the book; else the reader's own "sorvane3_logo.png"
// in the program folder; empty when there is none of them. A book that cannot be opened has no logo of its
// own.
std::filesystem::path BookLogoFile(const std::filesystem::path& book,
                                   const std::filesystem::path& programFolder);

}  // namespace sorvane
