// Background spellchecking of the active document and the detection of a wrong document
// language, one slice per tick of the main window's 10 ms timer.
//
// Spellcheck state of a document (TDoc::SpellCheckState): 0 disabled, 1 not started, 2
// complete without misspellings, 3 complete with text without language or without an
// installed spellchecker, 4 complete with misspellings, 5 in progress. The pass position is
// SpellRestartPar / SpellRestartPos; SpellProgress[0] and [1] collect the misspelling and
// no-language marks of the pass.
//
// Detection: once a finished pass left many misspellings, every installed spellchecker reads
// the body backwards, 32 characters per checker per turn, for at most 10 ms per tick; the
// checker that rejects the fewest words wins and, when it clearly beats the marked language,
// the user is asked once (optional message 50) to relabel the whole body.
#pragma once

#include <climits>
#include <cstdint>

namespace qv {

class TDoc;

inline constexpr int32_t kSpellSkipParagraphs = 1025;
inline constexpr uint32_t kTypedWordCheckMs = 5000;
inline constexpr uint32_t kDetectionIdleMs = 5000;
inline constexpr uint32_t kDetectionSliceMs = 10;
inline constexpr int32_t kDetectionChars = 32;
inline constexpr int32_t kDetectionMaxParagraphs = 32768;
inline constexpr int32_t kLanguageQuestionMessage = 50;
// The undo caption of the relabelling ("change default language").
inline constexpr uint8_t kChangeLanguageCaption = 40;
// Text that is not to be proofed.
inline constexpr int32_t kNoProofLanguage = 1024;

// One tick of timer 9 for the active document (the timer stops during the tick).
void BackgroundSpellcheckTick();
// The active document has text the pass has not read yet, or its language detection runs:
// timer 9 keeps ticking.
bool BackgroundSpellcheckHasWork();

// The detection state of a document, for tests: asked, running, the position (INT32_MAX not
// started, below 0 finished).
struct TLanguageDetection {
  bool Asked = false;
  bool Running = false;
  int32_t Position = INT32_MAX;
  int32_t LoadedCheckers = 0;
};
TLanguageDetection LanguageDetectionOf(const TDoc& doc);
// The document closes: its detection state goes.
void ForgetLanguageDetection(const TDoc& doc);

}  // namespace qv
