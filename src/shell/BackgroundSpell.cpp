/*
 * Checks the active document's spelling in small steps and, when many words stay rejected, tests
 * whether the text is marked with the wrong language. Each tick first advances the spelling check;
 * only when that has finished and its work lists are settled does it advance a detection pass. The
 * pass loads the installed checkers, walks the body from the last paragraph to the first and
 * counts the words each checker rejects. If one checker does clearly better than the present
 * marks, the user is asked and the document may be relabelled. Progress is kept per document
 * between ticks, in the document's restart position and in a map of detection states.
 */
#include "shell/BackgroundSpell.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <vector>

#include "document/editing/ActionEntry.h"
#include "document/editing/DocActions.h"
#include "document/editing/EditServices.h"
#include "document/editing/Formatting.h"
#include "document/editing/Operations.h"
#include "document/editing/TextSteps.h"
#include "document/model/Document.h"
#include "document/model/Languages.h"
#include "document/model/Proofing.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumUtils.h"
#include "foundation/SysLocale.h"
#include "foundation/WinHelpers.h"
#include "shell/CommandShell.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

constexpr const char* kLanguageQuestion =
    "This document contains text that is potentially marked as belonging to a wrong language or "
    "dialect. As a result, the Quorvane AutoCorrect, spellchecker, and various tools might work "
    "incorrectly regarding this document.\r\rDoes this document contain text belonging "
    "exclusively to the following language/dialect:\r\r%s";
// Lies above any paragraph index, so Position can tell three stages apart: this value before the
// walk, an index during it and a negative number after it.
constexpr int32_t kDetectionNotStarted = INT32_MAX;

// The detection of one document: the marks, the position, the loaded checkers and per
// paragraph the offset each checker reached and the words it rejected.
struct TDetectionState {
  TLanguageDetection Public;
  std::vector<int32_t> Languages;
  // Both maps are keyed by paragraph index, and slot i of their vectors belongs to Languages[i],
  // so Languages must not change during a pass.
  std::unordered_map<int32_t, std::vector<int32_t>> Offsets;
  std::unordered_map<int32_t, std::vector<int32_t>> Rejected;
  const TPar* FirstPar = nullptr;
};

// References to the entries stay valid while other documents are added, so a tick can hold on to
// its state; erasing the entry ends that.
std::unordered_map<const TDoc*, TDetectionState>& DetectionStates() {
  static std::unordered_map<const TDoc*, TDetectionState> states;
  return states;
}

TDetectionState& DetectionOf(TDoc& doc) {
  TDetectionState& state = DetectionStates()[&doc];
  // A new document at a freed one's address starts afresh.
  const TPar* first = doc.ParCount() > 0 ? doc.Par(0) : nullptr;
  // This also resets the state, Asked included, when the same document gets a different first
  // paragraph object.
  if (state.FirstPar != first) {
    state = TDetectionState();
    state.FirstPar = first;
  }
  return state;
}

bool BackgroundSpellingOn() { return EditOptions().SpellAsYouType(); }

// The misspelling counts of the body's paragraphs, summed from the last one backwards.
int32_t BodyMisspellings(TDoc& doc, ISpellHooks& hooks) {
  // Summed in 64 bits and capped at the end, because many large counts could overflow 32 bits.
  int64_t sum = 0;
  for (int32_t p = doc.MainLastParagraph(); p >= 0; --p) sum += hooks.MisspellingCount(doc, p);
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// The body's parts in the language, except text that is not to be proofed, in one undoable
// operation that also makes the language the document's default.
void RelabelDocument(TDoc& doc, int32_t language) {
  RunAsOneOperation(doc, kChangeLanguageCaption, [&] {
    TCharFormat request = MixedCharFormat();
    request[caLanguage] = language;
    for (int32_t p = 0; p <= doc.MainLastParagraph(); ++p) {
      const int32_t length = doc.ParLength(p);
      int32_t runStart = -1;
      // The loop runs one step past the last character so that an open run is closed at the end.
      // In a paragraph of length 10 whose positions 4 and 5 are not to be proofed, the ranges 0 to
      // 4 and 6 to 10 are formatted.
      for (int32_t pos = 0; pos <= length; ++pos) {
        const bool keep = pos == length ||
                          CharFormatAtPosition(*doc.Par(p), pos)[caLanguage] == kNoProofLanguage;
        if (!keep && runStart < 0) runStart = pos;
        if (keep && runStart >= 0) {
          TDocRange range{};
          MakeDocRange(p, runStart, p, pos, range);
          FormatFont(doc, nullptr, &range, request, 0);
          runStart = -1;
        }
      }
    }
    ChangeDefaultLanguage(doc, language);
  });
}

// The end of a detection pass: the checker that rejected the fewest words wins when it clearly
// beats the marks of today.
void DecideLanguage(TDoc& doc, TDetectionState& state, ISpellHooks& hooks) {
  const size_t count = state.Languages.size();
  std::vector<int64_t> sums(count, 0);
  for (const auto& [par, rejected] : state.Rejected)
    if (par <= doc.MainLastParagraph())
      for (size_t i = 0; i < count && i < rejected.size(); ++i) sums[i] += rejected[i];
  size_t winner = 0;
  // The low 16 bits of the locale id are the language id, the form in which the languages are
  // compared here.
  const int32_t userLanguage = static_cast<int32_t>(SysLocale().DefaultLCID & 0xFFFF);
  // On equal sums the earlier language stays ahead, unless the later one is the user's own.
  for (size_t i = 1; i < count; ++i)
    if (sums[i] < sums[winner] || (sums[i] == sums[winner] && state.Languages[i] == userLanguage &&
                                   state.Languages[winner] != userLanguage))
      winner = i;
  const int64_t marked = BodyMisspellings(doc, hooks);
  int64_t characters = 0;
  for (int32_t p = 0; p <= doc.MainLastParagraph(); ++p) characters += doc.ParLength(p) - 1;
  const int64_t best = sums[winner];
  // All three limits must hold. With 100 words marked, best must be below 90 by both of the first
  // two; with 50 marked, the fixed margin is stricter (40 against 45). In 7000 characters, 7000 /
  // 7 / 10 = 100 is the third limit.
  if (!(best < marked - 10 && best < ScalePercent(static_cast<int32_t>(marked), 90) && best < characters / 7 / 10))
    return;
  // Set before the question appears and kept whatever the answer, so that no further pass is
  // started for this document state.
  state.Public.Asked = true;
  const std::string name = LangManager().LanguageName(state.Languages[winner]);
  const std::string question = kLanguageQuestion;
  const size_t at = question.find("%s");
  const std::string text = question.substr(0, at) + name + question.substr(at + 2);
  if (ShowOptionalMessage(text, mkConfirmation, kLanguageQuestionMessage) == mrYes)
    RelabelDocument(doc, state.Languages[winner]);
}

// One tick of the detection pass.
void DetectionTick(TDoc& doc, TDetectionState& state, ISpellHooks& hooks) {
  TLanguageDetection& pass = state.Public;
  // The preparation is spread over ticks: the languages are listed once, then one checker is
  // loaded per tick, and after the last one the walk is set to the final body paragraph.
  if (pass.Position == kDetectionNotStarted) {
    if (!TickTimerElapsed(kDetectionIdleMs)) return;
    if (state.Languages.empty() && pass.LoadedCheckers == 0)
      state.Languages = Proofing().InstalledSpellcheckerLanguages();
    if (state.Languages.empty()) {
      pass.Running = false;
      return;
    }
    if (pass.LoadedCheckers < static_cast<int32_t>(state.Languages.size())) {
      hooks.LoadSpellchecker(state.Languages[static_cast<size_t>(pass.LoadedCheckers++)]);
      return;
    }
    pass.Position = doc.MainLastParagraph();
    return;
  }
  if (pass.Position < 0) {
    // The walk is over, but the decision can bring up a question, so it waits for the idle time as
    // well.
    if (!TickTimerElapsed(kDetectionIdleMs)) return;
    pass.Running = false;
    DecideLanguage(doc, state, hooks);
    return;
  }
  const size_t checkers = state.Languages.size();
  const uint32_t start = CurrentTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32.
  while (pass.Position >= 0 && CurrentTickCount() - start < kDetectionSliceMs) {
    // Paragraphs may have been removed since the last tick, so the position is brought back inside
    // the document.
    const int32_t par = std::min(pass.Position, doc.ParCount() - 1);
    const int32_t end = doc.ParLength(par);
    std::vector<int32_t>& offsets = state.Offsets[par];
    std::vector<int32_t>& rejected = state.Rejected[par];
    // Adds zeroed slots on the first visit and leaves the progress of an earlier tick alone.
    offsets.resize(checkers, 0);
    rejected.resize(checkers, 0);
    for (size_t i = 0; i < checkers; ++i) {
      if (offsets[i] >= end) continue;
      int32_t offset = offsets[i];
      rejected[i] += hooks.DetectSlice(doc, par, state.Languages[i], offset, kDetectionChars);
      // A checker that does not move on is taken to the end, so the pass cannot stall.
      offsets[i] = offset > offsets[i] ? std::min(offset, end) : end;
    }
    if (offsets[0] >= end) pass.Position = par - 1;
  }
}

}  // namespace

// Looks the document up without creating a state, and returns a copy that does not follow later
// ticks.
TLanguageDetection LanguageDetectionOf(const TDoc& doc) {
  auto it = DetectionStates().find(&doc);
  return it == DetectionStates().end() ? TLanguageDetection() : it->second.Public;
}

void ForgetLanguageDetection(const TDoc& doc) { DetectionStates().erase(&doc); }

namespace {

// The document the background pass may work on now: the active one, unless spelling as one
// types is off, it is in print preview, the main window is disabled or the checks are paused.
TDoc* BackgroundSpellcheckDoc(TMainForm*& main, ISpellHooks*& hooks) {
  // The callers test only the returned document; when it is not null, main and hooks are set too.
  main = GetMainForm();
  TDoc* doc = CommandShell().ActiveDoc();
  hooks = SpellHooks();
  if (!main || !doc || !hooks || !BackgroundSpellingOn() || doc->PrintPreview || !main->Enabled() ||
      hooks->BackgroundPaused())
    return nullptr;
  return doc;
}

}  // namespace

bool BackgroundSpellcheckHasWork() {
  TMainForm* main = nullptr;
  ISpellHooks* hooks = nullptr;
  TDoc* doc = BackgroundSpellcheckDoc(main, hooks);
  if (!doc) return false;
  // 5 is the state in which the tick checks text; the tick itself replaces it with 2, 3 or 4 at
  // the end of the range.
  if (doc->SpellCheckState == 5) return true;
  auto it = DetectionStates().find(doc);
  return it != DetectionStates().end() && it->second.Public.Running;
}

void BackgroundSpellcheckTick() {
  TMainForm* main = nullptr;
  ISpellHooks* hooks = nullptr;
  TDoc* doc = BackgroundSpellcheckDoc(main, hooks);
  if (!doc) return;
  TDetectionState& detection = DetectionOf(*doc);
  if (doc->SpellCheckState == 5) {
    // Text is being checked again, so a running detection is given up; its counts are cleared when
    // the next pass starts.
    detection.Public.Running = false;
    if (doc->HasPendingWord && CurrentTickCount() - doc->PendingWordTime >= kTypedWordCheckMs)
      doc->SpellcheckLeftWord(false);
    const TDocRange range = doc->GetBodyAndNotesRange();
    // References into the document, so that each advance below is kept for the next tick.
    int32_t& par = doc->SpellRestartPar;
    int32_t& offset = doc->SpellRestartPos;
    if (par < range.Start.Par) {
      par = range.Start.Par;
      offset = 0;
    }
    const bool inside = par < range.End.Par || (par == range.End.Par && offset < doc->ParLength(par));
    if (inside) {
      int32_t skipped = 0;
      // Only a paragraph not yet begun may be skipped; an offset above 0 means its check is under
      // way.
      if (offset == 0 && !doc->IsHeaderFooterEdited()) {
        // The paragraph of the word being typed is never skipped, and -1 matches none.
        const int32_t typing = doc->HasPendingWord ? doc->PendingWord.Par : -1;
        while (skipped < kSpellSkipParagraphs && par <= range.End.Par && par != typing &&
               hooks->IsParagraphChecked(*doc, par)) {
          bool misspelt = false, noLanguage = false;
          hooks->ParagraphMarks(*doc, par, misspelt, noLanguage);
          // The marks of skipped paragraphs are noted as well, because the final state is worked
          // out from SpellProgress.
          if (misspelt) doc->SpellProgress[0] = 1;
          if (noLanguage) doc->SpellProgress[1] = 1;
          ++par;
          ++skipped;
        }
      }
      // A tick either skips or checks. After skipping, par may lie past the range, so the check
      // waits for the next tick to test the position again.
      if (skipped == 0) {
        // Outdated marks make the part already checked worthless, so the paragraph starts over.
        if (hooks->MarksOutdated(*doc, par)) offset = 0;
        // The flag must come off on every way out, which is why the exception is caught, the flag
        // popped and the exception passed on.
        doc->PushFlagOn(dfSpellSlice);
        bool finished = true;
        try {
          finished = hooks->CheckParagraphSlice(*doc, par, offset);
        } catch (...) {
          doc->PopFlag();
          throw;
        }
        doc->PopFlag();
        // An unfinished slice leaves par alone, and the next tick returns to the same paragraph.
        if (finished) {
          bool misspelt = false, noLanguage = false;
          hooks->ParagraphMarks(*doc, par, misspelt, noLanguage);
          if (misspelt) doc->SpellProgress[0] = 1;
          if (noLanguage) doc->SpellProgress[1] = 1;
          ++par;
          offset = 0;
        }
      }
    } else if (!doc->HasPendingWord) {
      // Misspellings outrank text without a language: 4 if any were seen, else 3 for missing
      // languages, else 2.
      doc->SpellCheckState = doc->SpellProgress[0] ? 4 : doc->SpellProgress[1] ? 3 : 2;
      const int32_t installed = static_cast<int32_t>(Proofing().InstalledSpellcheckerLanguages().size());
      const bool eligible = (doc->SpellCheckState == 3 && installed >= 1) || (doc->SpellCheckState == 4 && installed >= 2);
      // The cheap tests come first, since counting the misspellings walks the whole body. At least
      // 10 are needed.
      if (!detection.Public.Asked && !doc->IsHeaderFooterEdited() && doc->ParCount() < kDetectionMaxParagraphs &&
          eligible && OptionalMessageAnswer(kLanguageQuestionMessage) == 0 && BodyMisspellings(*doc, *hooks) > 9) {
        detection.Public.Running = true;
        // DetectionTick lists the languages only when the list is empty and no checker is loaded,
        // so these fields have to be reset together.
        detection.Public.Position = kDetectionNotStarted;
        detection.Public.LoadedCheckers = 0;
        detection.Languages.clear();
        detection.Offsets.clear();
        detection.Rejected.clear();
      }
      main->InvalidateUI();
    }
    if (doc->Flag(efSpellMarksRepaint)) doc->RepaintSpellMarks();
    return;
  }
  if (detection.Public.Running && hooks->WorkListsSettled()) DetectionTick(*doc, detection, *hooks);
}

}  // namespace qv
