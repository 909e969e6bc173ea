// Change notification and the word being typed.
#include "document/editing/ActionEntry.h"
#include "document/editing/EditServices.h"
#include "document/editing/SpellNotify.h"
#include "foundation/NumUtils.h"

namespace qv {

// Restarts spell checking from the beginning after an edit and asks the shell for a refresh; a
// document the shell does not hold is left untouched. MarkWordAtCaret records the misspelling at
// the caret as the pending word, SpellcheckLeftWord later has it checked and ends by calling this
// method, which drops the pending word.
void TDoc::NotifyContentChanged() {
  if (Flag(dfNoContentNotify)) return;
  IEditShell* shell = EditShell();
  if (!shell || !shell->HoldsDocument(*this)) return;
  SpellProgress = {0, 0};
  // State 1 leaves a repaint request behind before the state moves to 5. RepaintSpellMarks does
  // nothing in state 1 and clears the request otherwise.
  if (SpellCheckState == 1) SetFlag(efSpellMarksRepaint, true);
  SpellCheckState = 5;
  // While a header or footer is edited, the restart is at its first paragraph; a negative
  // EditedFirstPar falls back to paragraph 0.
  SpellRestartPar = IsHeaderFooterEdited() && EditedFirstPar >= 0 ? EditedFirstPar : 0;
  SpellRestartPos = 0;
  HasPendingWord = 0;
  shell->MarkInterfaceForRefresh();
}

void TDoc::RepaintSpellMarks() {
  if (SpellCheckState == 1) return;
  SetFlag(efSpellMarksRepaint, false);
  if (Window) Window->Repaint();
}

void TDoc::MarkWordAtCaret(bool repaint) {
  if (!EditOptions().SpellAsYouType()) return;
  ISpellHooks* hooks = SpellHooks();
  if (!hooks) return;
  int32_t language = 0;
  TDocRange word;
  {
    TFlagScope typing(*this);
    typing.On(efTypingWord);
    word = hooks->FindMisspelling(*this, language);
  }
  PendingWord = word.Start;
  // A result that is empty or spans paragraphs gets length 0 and so counts as no pending word;
  // offsets 4 to 9 of one paragraph give 5.
  PendingWordLength = word.Start.Par == word.End.Par && word.End.Offset > word.Start.Offset
                          ? word.End.Offset - word.Start.Offset
                          : 0;
  PendingWordLanguage = language;
  HasPendingWord = PendingWordLength > 0 ? 1 : 0;
  if (HasPendingWord && repaint)
    if (IEditView* view = EditView()) {
      TDocPos caretLine;
      TDocPos next;
      view->LineBounds(*this, Caret, caretLine, next);
      TDocPos wordLine;
      view->LineBounds(*this, PendingWord, wordLine, next);
      // Only a word on an earlier line than the caret needs this repaint, which stops at the start
      // of the caret's line.
      if (CompareDocPos(wordLine, caretLine) < 0)
        view->RepaintRange(*this, {PendingWord, caretLine});
    }
  PendingWordTime = CurrentTickCount();
}

void TDoc::SpellcheckLeftWord(bool repaintNextLine) {
  if (!HasPendingWord) return;
  if (PendingWord.Par >= 0 && PendingWord.Par < ParCount() && !IsInInactivePart(PendingWord.Par)) {
    // Only the mark is cleared here; the position and length are still read below.
    HasPendingWord = 0;
    IEditView* view = EditView();
    TDocRange range{PendingWord, PendingWord};
    range.End.Offset += PendingWordLength;
    TDocPos next;
    // LineBounds overwrites range.Start with the start of the line, so the check runs from there
    // to the end of the word.
    if (view) view->LineBounds(*this, PendingWord, range.Start, next);
    if (ISpellHooks* hooks = SpellHooks()) {
      TFlagScope checking(*this);
      checking.On(efCheckingPendingWord);
      hooks->CheckRange(*this, range);
    }
    if (repaintNextLine && view) {
      TDocPos lineStart;
      view->LineBounds(*this, range.End, lineStart, next);
      if (next.Par >= 0) {
        range.End = next;
        // Takes the repaint one character into the next line. Without a next line it goes into the
        // next paragraph instead, provided that is in the same story and laid out.
        ++range.End.Offset;
      } else {
        const int32_t p = range.End.Par;
        if (p + 1 < ParCount() && StoryOfParagraph(p + 1) == StoryOfParagraph(p) &&
            view->IsLaidOut(*this, p + 1))
          MakeDocPos(p + 1, 1, range.End);
      }
      view->RepaintRange(*this, range);
    }
  }
  NotifyContentChanged();
}

void WordInLexiconCase(TDoc& doc, const std::u16string& word, int32_t language,
                       std::u16string& out) {
  (void)doc;
  out.clear();
  if (word.empty()) return;
  std::u16string spelt;
  ISpellHooks* hooks = SpellHooks();
  out = hooks && hooks->LexiconCase(word, language, spelt) ? spelt : word;
}

}  // namespace qv
