/*
 * Builds the tag style lines a viewer uses. It picks the style file from the current or the
 * program folder and loads its lines. It then appends a default line for each tag in the built-in
 * table that the file does not name. A default line is the text tag=font,factor,colour, and the
 * system font fills an empty font field.
 */
#include "app/common/stylelist.h"

#include <system_error>

#include "engine/errors.h"

namespace sorvane {

// Exactly kDefaultStyleCount rows, one per tag. Font, size factor and colour are kept as the text
// that goes into a style line, and an empty font means the system font.
const std::array<TDefaultStyle, kDefaultStyleCount> DefaultStyles = {{
    {u"編", u"DFKai-SB", u"2", u"$FF00FF"},
    {u"書", u"DFKai-SB", u"2", u"$AF3F00"},
    {u"另", u"", u"1", u"$7F3F00"},
    {u"章", u"DFKai-SB", u"1.7", u"$5F2F00"},
    {u"節", u"DFKai-SB", u"1.5", u"$4F4F0F"},
    {u"年", u"DFKai-SB", u"1.3", u"$5F2F00"},
    {u"項", u"DFKai-SB", u"1.3", u"$0F3F4F"},
    {u"文", u"", u"1.2", u"$0F0FFF"},
    {u"函", u"", u"1.2", u"$0F0FFF"},
    {u"源", u"", u"0.75", u"$7F7F7F"},
    {u"篇", u"DFKai-SB", u"1.4", u"$7F00FF"},
    {u"類", u"DFKai-SB", u"1.4", u"$7F00FF"},
    {u"冊", u"", u"1", u"$7F3F00"},
    {u"方", u"DFKai-SB", u"1", u"$7F3F70"},
    {u"藥", u"DFKai-SB", u"1", u"$0F3FA0"},
    {u"症", u"DFKai-SB", u"1", u"$0F7F30"},
    {u"經", u"DFKai-SB", u"2", u"$AF3F30"},
    {u"卷", u"", u"1.2", u"$3F7F3F"},
    {u"字", u"", u"2", u"$AF3F30"},
    {u"詞", u"", u"1.5", u"$0F7FF0"},
    {u"連", u"", u"0.75", u"$3F"},
    {u"中", u"", u"2", u"$0"},
    {u"甲", u"", u"2.0", u"$0"},
    {u"乙", u"", u"1.9", u"$0"},
    {u"丙", u"", u"1.8", u"$0"},
    {u"丁", u"", u"1.7", u"$0"},
    {u"戊", u"", u"1.6", u"$0"},
    {u"己", u"", u"1.5", u"$0"},
    {u"庚", u"", u"1.4", u"$0"},
    {u"辛", u"", u"1.3", u"$0"},
    {u"壬", u"", u"1.2", u"$0"},
    {u"癸", u"", u"1.1", u"$0"},
    {u"大", u"", u"4", u"$0"},
    {u"小", u"", u".75", u"$0"},
    {u"詩", u"", u"1.2", u"$AF3F30"},
    {u"條", u"", u"1.2", u"$AF3F30"},
    {u"法", u"DFKai-SB", u"2", u"$0F7FF0"},
    {u"題", u"DFKai-SB", u"1.5", u"$FF00FF"},
    {u"案由", u"", u"1.5", u"$AF3F30"},
}};

std::u16string DefaultStyleLine(const TDefaultStyle& style, std::u16string_view systemFont) {
  std::u16string line(style.tag);
  line += u'=';
  // For example, the row {另, empty, 1, $7F3F00} with systemFont Tahoma gives 另=Tahoma,1,$7F3F00.
  line += style.font.empty() ? systemFont : style.font;
  line += u',';
  line += style.factor;
  line += u',';
  line += style.colour;
  return line;
}

std::filesystem::path StyleFile(const std::filesystem::path& currentFolder,
                                const std::filesystem::path& programFolder) {
  const std::filesystem::path local = currentFolder / "fonts.ini";
  std::error_code ec;
  // The error_code overload makes a failed check count as absent instead of throwing. The program
  // folder's file is then returned without being checked.
  return std::filesystem::is_regular_file(local, ec) ? local : programFolder / "fonts.ini";
}

TWideStringList LoadStyleList(const std::filesystem::path& file, std::u16string_view systemFont) {
  TWideStringList styles;
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) {
    // An unreadable style file leaves the defaults, as a missing one does.
    try {
      styles.LoadFromFile(file);
    } catch (const EEngineError&) {
      // Clear drops any lines read before the failure, so a partly read file adds nothing and
      // every default is appended below.
      styles.Clear();
    }
  }
  for (const TDefaultStyle& style : DefaultStyles)
    if (styles.IndexOfName(style.tag) < 0) styles.Add(DefaultStyleLine(style, systemFont));
  return styles;
}

}  // namespace sorvane
