#pragma once
// The rules of exporting, apart from the windows: the save dialog's list of file types (the three built-in
// ones and the outside exporters of the program settings, sections [exporter1]..[exporter9] with keys
// "ext", "desc" and "cmd"; the list ends at the first section without "ext"), the exporter a chosen type
// stands for, the default file name made from a query, the envelope an outside exporter reads, and the
// program and arguments its command is started with.
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

class TMemIniFile;
class TWideStringList;

// The built-in types, in the form "desc|pattern|desc|pattern...": type 1 HTML, 2 HTML with PRE, 3 text.
inline constexpr std::u16string_view kBaseExportFilter = u"HTML|*.htm|HTML(PRE)|*.html|TXT|*.txt";
inline constexpr int kMaxOutsideExporters = 9;

struct TOutsideExporter {
  std::u16string ext;  // without the dot
  std::u16string desc;
  std::u16string cmd;
};

// The outside exporters offered in the save dialog: [exporter1] on, up to the first without "ext".
std::vector<TOutsideExporter> OutsideExporters(const TMemIniFile& program);
// "|desc|*.ext" for each of them.
std::u16string OutsideFilterPart(const std::vector<TOutsideExporter>& exporters);
// The command of the last of the nine sections whose "ext" is exactly ext; empty when none.
std::u16string ExporterCommand(const TMemIniFile& program, std::u16string_view ext);
// The pattern ("*.ext") of filter entry index (1-based); empty outside the filter.
std::u16string ChosenPattern(std::u16string_view filter, int index);
// The filter's entries in the form a file dialog takes: "desc (pattern)".
QStringList DialogFilters(std::u16string_view filter);
// Text fit to be a file name: with language id 1028 the nine characters a file name cannot hold become
// their full-width forms; with any other language they are dropped.
std::u16string SafeFileName(std::u16string_view text, int languageId);

enum class TExportKind { Html, HtmlPre, Text, Outside };
struct TExportChoice {
  TExportKind kind = TExportKind::Html;
  std::u16string extension;  // with its dot; empty when the chosen type has none
};
// What filter entry index (1-based) of filter exports as.
TExportChoice ExportChoice(std::u16string_view filter, int index);
// file, with extension appended when its own is not exactly that.
std::filesystem::path WithExtension(const std::filesystem::path& file, std::u16string_view extension);
// The file an outside exporter reads: the target's name with ".xml" appended.
std::filesystem::path EnvelopeFile(const std::filesystem::path& target);
// The lines between "<SORVANE_XML>" and "</SORVANE_XML>".
void WrapInEnvelope(TWideStringList& lines);

// An outside exporter's command split into its program and arguments (quotes group words, as a command line
// does), followed by the envelope file and the target file as two arguments of their own. None when the
// command names no program.
struct TExporterCall {
  QString program;
  QStringList arguments;
};
std::optional<TExporterCall> ExporterCall(std::u16string_view cmd, const std::filesystem::path& envelope,
                                          const std::filesystem::path& target);

}  // namespace sorvane
