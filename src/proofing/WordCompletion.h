// Word completion: the words and phrases each package collects from what the user types,
// their ".cache" file and its loader thread, and the candidates offered after every typed
// character.
#pragma once

#include <cstdint>
#include <string>

#include "document/model/DocPos.h"

namespace qv {

class TDoc;
class TSpellchecker;
class TSpellcheckManager;

// Counts the two- and three-word phrases that end with the typed word of the range.
void CollectTypedWords(TSpellcheckManager& manager, TDoc& doc, const TDocRange& range, TSpellchecker& checker);

}  // namespace qv
