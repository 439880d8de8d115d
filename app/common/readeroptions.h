#pragma once
// The reader's program-wide options: one value the desktop reads from the program settings at start and
// writes back at the end, and hands to whoever reads them (the book windows, which hand them on to their
// viewers, and the action set, which reads them from the window it works on). Nothing reads them from a
// global, so two windows may run side by side with different options.
//
// Settings ([frmDesktop] unless said otherwise): advancemode, debugmode (read only), synonym, autofocus,
// externalimageviewer; [setting] systemfont (read only). memchk is left in the file as it stands.

#include <QString>
#include <string>
#include <vector>

#include "engine/phrase.h"

namespace sorvane {

struct TReaderOptions {
  // "Advance mode" in the Search menu.
  bool advanceMode = false;
  bool debugMode = false;
  // Searches expand words and whole terms by the book's synonym file: the engine's synonym switch
  // (TSearchSettings::synonyms) in every search the reader runs with these options (SearchSettingsOf).
  bool synonyms = true;
  // The program-wide default of the viewers' focus on hover; each book keeps its own "autofocus".
  bool autoFocus = true;
  // Pictures open in the desktop's own viewer instead of the reader's picture window.
  bool externalImageViewer = false;
  // The face of text whose style names none.
  QString systemFont = QStringLiteral("Tahoma");
  // The program runs from a medium that cannot be written: books' settings go to their writable copies.
  bool readOnlyMedium = false;
  // The web server's request parameters the program was started with (QUERY_STRING, decoded).
  std::vector<std::string> queryParams;

  bool operator==(const TReaderOptions&) const = default;
};

// The settings the searches run with these options go by.
inline TSearchSettings SearchSettingsOf(const TReaderOptions& options) {
  return {.synonyms = options.synonyms};
}

}  // namespace sorvane
