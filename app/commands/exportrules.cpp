/*
 * Reads the outside exporters from the program settings and works on the save dialog's type list,
 * a '|'-separated run of description and pattern pairs. OutsideExporters and OutsideFilterPart
 * build the tail of that list. ChosenPattern, DialogFilters and ExportChoice read it by the
 * dialog's 1-based entry, so they must be given the same string the dialog was built from.
 * ExporterCommand then finds the command for the chosen extension. The remaining functions shape
 * the target and envelope names, wrap the envelope's lines and split a command into program and
 * arguments.
 */
#include "app/commands/exportrules.h"

#include <QProcess>

#include "app/common/pathtext.h"
#include "engine/inifile.h"
#include "engine/widestrings.h"
#include "engine/widetext.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

// The one language id for which SafeFileName keeps the forbidden characters as full-width forms;
// with any other id they are dropped.
constexpr int kChineseTraditional = 1028;

// A single digit is appended, so the name holds only for i from 1 to 9, the range
// kMaxOutsideExporters gives; e.g. 3 gives "exporter3".
std::u16string exporterSection(int i) {
  return u"exporter" + std::u16string(1, char16_t(u'0' + i));
}

// The full-width form of a character a file name cannot hold; 0 for other characters.
char16_t fullWidthOf(char16_t c) {
  switch (c) {
    case u'?':
      return u'？';
    case u'/':
      return u'／';
    case u'\\':
      return u'＼';
    case u'*':
      return u'＊';
    case u'|':
      return u'｜';
    case u'<':
      return u'＜';
    case u'>':
      return u'＞';
    case u':':
      return u'：';
    case u'"':
      // The double quote becomes a right double quotation mark, not a full-width quote like the
      // others.
      return u'”';
    default:
      return 0;
  }
}

}  // namespace

std::vector<TOutsideExporter> OutsideExporters(const TMemIniFile& program) {
  std::vector<TOutsideExporter> exporters;
  // Stops at the first section whose ext is empty or absent, so a gap hides every later section; a
  // section with ext but no cmd is still listed.
  for (int i = 1; i <= kMaxOutsideExporters; ++i) {
    const std::u16string section = exporterSection(i);
    TOutsideExporter exporter{program.ReadString(section, u"ext", u""),
                              program.ReadString(section, u"desc", u""),
                              program.ReadString(section, u"cmd", u"")};
    if (exporter.ext.empty()) break;
    exporters.push_back(std::move(exporter));
  }
  return exporters;
}

std::u16string OutsideFilterPart(const std::vector<TOutsideExporter>& exporters) {
  std::u16string part;
  // Keeps the desc|pattern pairing, so after the three built-in types these become entries 4, 5
  // and on, in section order.
  for (const TOutsideExporter& exporter : exporters) part += u"|" + exporter.desc + u"|*." + exporter.ext;
  return part;
}

std::u16string ExporterCommand(const TMemIniFile& program, std::u16string_view ext) {
  std::u16string cmd;
  // All nine sections are read without stopping at a gap, and a later match overwrites an earlier
  // one.
  for (int i = 1; i <= kMaxOutsideExporters; ++i) {
    const std::u16string section = exporterSection(i);
    if (program.ReadString(section, u"ext", u"") == ext) cmd = program.ReadString(section, u"cmd", u"");
  }
  return cmd;
}

std::u16string ChosenPattern(std::u16string_view filter, int index) {
  const std::vector<std::u16string_view> parts = widesplit(filter, u'|');
  // Entry n has its description at part 2n-2 and its pattern at 2n-1; e.g. index 3 of
  // kBaseExportFilter is part 5, "*.txt".
  const std::size_t at = std::size_t(2 * index - 1);
  if (index < 1 || at >= parts.size()) return {};
  return std::u16string(parts[at]);
}

QStringList DialogFilters(std::u16string_view filter) {
  const std::vector<std::u16string_view> parts = widesplit(filter, u'|');
  QStringList filters;
  // Stepping by pairs drops a trailing description that has no pattern.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
    filters.push_back(qtext(parts[i]) + QStringLiteral(" (") + qtext(parts[i + 1]) + QStringLiteral(")"));
  return filters;
}

std::u16string SafeFileName(std::u16string_view text, int languageId) {
  std::u16string safe;
  safe.reserve(text.size());
  for (const char16_t c : text) {
    const char16_t wide = fullWidthOf(c);
    if (wide == 0)
      safe += c;
    else if (languageId == kChineseTraditional)
      safe += wide;
  }
  return safe;
}

TExportChoice ExportChoice(std::u16string_view filter, int index) {
  // The first three entries are fixed to the built-in types here, without reading filter.
  switch (index) {
    case 1:
      return {TExportKind::Html, u".htm"};
    case 2:
      return {TExportKind::HtmlPre, u".html"};
    case 3:
      return {TExportKind::Text, u".txt"};
    default:
      break;
  }
  // "*.ext" gives ".ext".
  const std::u16string pattern = ChosenPattern(filter, index);
  // Everything from the first dot is kept, so "*.tar.gz" gives ".tar.gz"; a pattern without a dot,
  // or an index outside filter, gives no extension.
  const std::size_t dot = pattern.find(u'.');
  return {TExportKind::Outside, dot == std::u16string::npos ? std::u16string() : pattern.substr(dot)};
}

std::filesystem::path WithExtension(const std::filesystem::path& file, std::u16string_view extension) {
  // The test is exact and only appends: "a.HTM" with ".htm" becomes "a.HTM.htm", and "a.txt"
  // becomes "a.txt.htm".
  if (extension.empty() || file.extension().u16string() == extension) return file;
  std::filesystem::path extended = file;
  extended += std::u16string(extension);
  return extended;
}

std::filesystem::path EnvelopeFile(const std::filesystem::path& target) {
  std::filesystem::path envelope = target;
  // Appended to the whole name: "out.htm" gives "out.htm.xml".
  return envelope += ".xml";
}

void WrapInEnvelope(TWideStringList& lines) {
  lines.Insert(0, u"<SORVANE_XML>");
  lines.Add(u"</SORVANE_XML>");
}

std::optional<TExporterCall> ExporterCall(std::u16string_view cmd, const std::filesystem::path& envelope,
                                          const std::filesystem::path& target) {
  // Quoted words stay one word, so a program path with spaces survives; a blank command yields no
  // words.
  QStringList words = QProcess::splitCommand(qtext(cmd));
  if (words.isEmpty() || words.front().isEmpty()) return std::nullopt;
  TExporterCall call;
  call.program = words.takeFirst();
  call.arguments = std::move(words);
  // The envelope and the target always come last, after any arguments the command carried.
  call.arguments << PathToQString(envelope) << PathToQString(target);
  return call;
}

}  // namespace sorvane
