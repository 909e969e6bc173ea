// The runs of AutoCorrect: as you type (action kind 26), one kind at a position (action kind
// 27), and the confirmation captions of the last change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "document/model/Document.h"

namespace qv {

class TSpellcheckManager;

// The kinds that run after a typed or inserted key (8-bit code).
uint32_t AutocorrectKeyKinds(uint8_t key);

// Worker of action kind 26: arguments key (uint8_t) and position (TDocPos).
bool AutocorrectOnKey(TDoc& doc, uint8_t key, const TDocPos& pos);
// Worker of action kind 27: arguments position (TDocPos) and kind (uint8_t).
bool AutocorrectKindAt(TDoc& doc, const TDocPos& pos, uint8_t kind);

// The kinds of the mask over start..start + length of the paragraph, in two passes (words
// and signs, then quotes and blanks); each change is an action of kind 27 joined to the undo
// step before it. True when something changed.
bool AutocorrectRange(TDoc& doc, int32_t par, int32_t start, int32_t length, uint32_t kinds);

// The walk of a paragraph shared by the range and document runs: two passes from after the
// first token at start, trying at each offset the kinds that fit the text there (the first
// pass within firstPass, the second exactly secondPass). The step runs one kind at the
// offset and may move the offset; it returns false to stop the walk (the walk's result).
using TAutocorrectKindStep = std::function<bool(int32_t& offset, uint8_t kind)>;
bool WalkAutocorrectParagraph(TDoc& doc, int32_t par, int32_t start, int32_t length, uint32_t firstPass,
                              uint32_t secondPass, const TAutocorrectKindStep& step);

// The confirmation text of the last change of the kind.
std::u16string AutocorrectCaption(int32_t kind, int32_t language);

// The word test of AutoCorrect: the manager's spellchecker of the language (none is
// initialised for it) accepts the word, tested with the user's skip options (the low four
// bits of the options word) cleared; false without a spellchecker.
bool AutocorrectWordIsKnown(TSpellcheckManager& manager, const std::string& word, int32_t language);
// Makes IsKnownWord ask the spellcheck manager (start-up).
void InstallAutocorrectWordTest();

// Installs the workers of action kinds 26 and 27.
void RegisterAutocorrectWorkers();

}  // namespace qv
