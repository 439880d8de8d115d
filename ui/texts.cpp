#include "ui/texts.h"

#include "engine/multilingual.h"

namespace sorvane {

QString qtext(std::u16string_view text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QString translated(std::u16string_view key) {
  return qtext(TranslateStr(key));
}

}  // namespace sorvane
