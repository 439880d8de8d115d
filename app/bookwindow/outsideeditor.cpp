/*
 * Builds the outside editor's command from a template and finds the source file and line behind a
 * line of a book. splitCommandTemplate cuts the template into words, and EditorCommand puts the
 * file's name in place of each "%1" in them and adds the line argument last. SourcePlaceOfLine
 * looks up a LINK occurrence with an "l" attribute from the line's start and keeps its file only
 * when it exists. DetachedStarter wraps QProcess::startDetached.
 */
#include "app/bookwindow/outsideeditor.h"

#include <QProcess>

#include "engine/srcpack.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

constexpr std::u16string_view kFilePlaceholder = u"%1";

bool isBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

std::u16string pathText(const std::filesystem::path& file) {
  return decodeFileName(file.native());
}

}  // namespace

// A double quote flips quoting and also starts a word, so `""` alone yields one empty word. Only
// space and tab separate words. Example: `ed "a b" %1` gives ed, a b and %1.
std::vector<std::u16string> splitCommandTemplate(std::u16string_view text) {
  std::vector<std::u16string> words;
  std::u16string word;
  bool inWord = false;
  bool quoted = false;
  for (char16_t c : text) {
    if (c == u'"') {
      quoted = !quoted;
      inWord = true;
    } else if (isBlank(c) && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::optional<TEditorCommand> EditorCommand(std::u16string_view templ, const std::filesystem::path& file,
                                            std::int32_t line) {
  const std::vector<std::u16string> words = splitCommandTemplate(templ);
  // A template whose first word is empty, such as `"" x`, names no program.
  if (words.empty() || words.front().empty()) return std::nullopt;
  const std::u16string name = pathText(file);
  TEditorCommand command;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const QString word = QString::fromStdU16String(widereplaceall(kFilePlaceholder, name, words[i]));
    if (i == 0)
      command.program = word;
    else
      command.arguments << word;
  }
  // The line argument always follows the template's own words.
  command.arguments << QStringLiteral("/D=[line %1]").arg(line);
  return command;
}

std::optional<TSourcePlace> SourcePlaceOfLine(const TSorvaneDB& book, std::int32_t line) {
  if (line < 0) return std::nullopt;
  TSrcUnpacker& text = book.text();
  // A line's table entry is the position before its first token; every line but the first begins with its
  // line break, one blank token, so its text begins one position further.
  const std::int32_t lineStart = text.linevoff(line) + (line > 0 ? 2 : 1);
  const std::int32_t ref = book.findtagbyattr(u"LINK", u"l", -lineStart, u"");
  if (ref < 0) return std::nullopt;
  const std::u16string name = book.getattr(ref, u"l");
  if (name.empty()) return std::nullopt;
  std::filesystem::path file(encodeFileName(name));
  // A relative name is taken in the book's folder.
  if (file.is_relative()) file = book.bookfolder() / file;
  std::error_code ec;
  // The error_code overload turns a missing or unreadable path into false instead of an exception.
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  file = std::filesystem::absolute(file, ec).lexically_normal();
  return TSourcePlace{file, line - text.linebyvoff(book.resolvetagref(ref))};
}

TProgramStarter DetachedStarter() {
  return [](const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
  };
}

}  // namespace sorvane
