#pragma once
// The outside editor of a book's source files. A passage of a book may name the file it was made from: the
// "l" attribute of a LINK occurrence. The popup of a viewer without a selection then offers to open that file
// in the editor the person set up, at the line of the passage.
//
// The editor is the command template under [setting] kEditorKey of the program settings, empty by default:
// without one the item is not shown. The template is split into words at blanks (double quotes group words
// with blanks and are removed; "" is an empty word); the first word is the program. In every word each "%1"
// becomes the file name, so the name is always part of one argument however many blanks or quotes it holds.
// "/D=[line N]" is added as the last argument, N the line counted from the line where the LINK occurrence
// starts. The program is started with that argument list, never through a shell.
//
// A book is a stranger's file, so the name it gives is only used when it names an existing regular file
// (a relative name is taken in the book's folder), and it is handed over as an absolute path: it never
// reads as an option of the editor.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

class TSorvaneDB;

inline constexpr std::u16string_view kEditorKey = u"editorcommand";

// The words of a command template.
std::vector<std::u16string> splitCommandTemplate(std::u16string_view text);

struct TEditorCommand {
  QString program;
  QStringList arguments;
  bool operator==(const TEditorCommand&) const = default;
};

// The command for a file at a line; nullopt when the template names no program.
std::optional<TEditorCommand> EditorCommand(std::u16string_view templ, const std::filesystem::path& file,
                                            std::int32_t line);

// The source file of a line of the book: the file named by the nearest LINK occurrence with an "l"
// attribute that starts at or before the line's start, and the line's distance from the occurrence's line.
struct TSourcePlace {
  std::filesystem::path file;
  std::int32_t line = 0;
};
// nullopt when there is no such occurrence, or the file it names is no existing regular file.
std::optional<TSourcePlace> SourcePlaceOfLine(const TSorvaneDB& book, std::int32_t line);

// Starts a program detached with an argument list; false when it could not be started.
using TProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
// QProcess::startDetached.
TProgramStarter DetachedStarter();

}  // namespace sorvane
