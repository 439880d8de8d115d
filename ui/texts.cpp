#include "ui/texts.h"

#include "engine/multilingual.h"

namespace sorvane {

QString qtext(std::u16string_view text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QString translated(std::u16string_view key) {
  return qtext(TranslateStr(key));
}

QString translated(std::u16string_view key, std::u16string_view fallback) {
  const std::u16string text = TranslateStr(key);
  // Without a language file the look-up gives back its key.
  return qtext(text.empty() || text == key ? fallback : text);
}

}  // namespace sorvane
