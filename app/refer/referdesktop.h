#pragma once
// What the refer area asks of the program rather than of its book window: the dictionary books of the
// program folder, in which it looks words up, and the person's answers. The desktop gives it.

#include "engine/widestrings.h"

namespace sorvane {

class TDialogs;

class TReferDesktop {
 public:
  virtual ~TReferDesktop() = default;
  // The files of the dictionary books and their titles, in the same order.
  virtual const TWideStringList& dictionaryFiles() const = 0;
  virtual const TWideStringList& dictionaryTitles() const = 0;
  virtual TDialogs& Dialogs() const = 0;
};

}  // namespace sorvane
