#pragma once
// Walks over the engine's read-only structures that several harnesses share: every cursor operation of a
// packed list, every item and look-up of a block table, the text of a book. Each throws EPropertyFailed when
// an answer is wrong.

#include "engine/bytes.h"
#include "engine/romblock.h"

namespace sorvane {
class TSorvaneDB;
}

namespace sorvane::fuzz {

// Attaches a packed list to the start of the image and drives its cursor; the bytes after the image choose
// further operations. When the image is well formed (values that stay below 2^31 and the skip entries the
// writer would have written), every answer must agree with a plain decoding of the bytes; otherwise the list
// only has to stay inside its image and keep its cursor on one of its items.
void walkPackedList(Bytes image);

// Reads every item, key and name of the table read from the start of `image`, and looks a few of them up
// again; every item must lie inside the image. Items are read again as packed lists and as nested tables
// while depth is above 0.
void walkTable(const TROMBlocks& table, Bytes image, int depth);

// Reads the book's text line by line (its first lines), the blocks, and around the voffs of the lines, the
// extremes and voffs picked from the last bytes of `steering`, so that the fuzzer can steer them. A damaged
// book may answer with any text, but must answer; a damaged block may throw EEngineError.
void walkText(const TSorvaneDB& db, Bytes steering);

// True iff `part` is empty or lies wholly inside `whole`.
bool inside(Bytes part, Bytes whole);

}  // namespace sorvane::fuzz
