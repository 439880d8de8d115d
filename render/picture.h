#pragma once
// Pictures named in a book's text, for the viewer's inline pictures and the picture window. A picture the
// book carries in its "resources" section wins over a file of the same name on disk. The name's extension, in
// any case, chooses the decoder: ".png", ".jpg" or ".jpeg", ".bmp"; a name with any other extension loads
// nothing.

#include <filesystem>
#include <string_view>

class QImage;

namespace sorvane {

class TSorvaneDB;

// Loads the picture `name` into target. The book (null: disk only) is looked in first, under the name with
// "/" turned into "\" as the book stores its files; otherwise the regular file of that name on disk, "\" read
// as a folder separator and a relative name looked up in the book's folder and then programFolder (none when
// empty), never the current folder.
// A PNG loses its transparency. Returns true iff a picture was decoded into target; otherwise target is left
// as it was: no such picture, another extension, or bytes that do not decode as the extension says.
bool LoadPicture(const TSorvaneDB* book, std::u16string_view name, const std::filesystem::path& programFolder,
                 QImage& target);

}  // namespace sorvane
