/*
 * Runs the AutoCorrect rules over paragraphs that already exist and settles the changes with the
 * user. AutocorrectDocument chooses the paragraphs, prepares the view and the shared run state,
 * and hands the paragraphs in turn to AutocorrectParagraph, which performs one rule kind at one
 * position as an undoable action. A change is made first and judged afterwards, so a refusal is an
 * undo. Standing answers live in the run state's KindChoices and the language's PairChoices, where
 * the engine also looks before it applies a kind or a pair.
 */
#include "proofing/AutocorrectDocument.h"

#include <algorithm>
#include <set>
#include <vector>

#include "document/editing/ActionEntry.h"
#include "document/editing/EditServices.h"
#include "document/editing/Operations.h"
#include "document/model/Fragment.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "foundation/CodePages.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/FormatText.h"
#include "foundation/TextUtils.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectEngine.h"
#include "proofing/AutocorrectRuns.h"

namespace qv {

namespace {

// The action that AutocorrectParagraph performs for one kind at one position. Its arguments are
// the addresses of the position and of the kind, in that order.
constexpr uint8_t kActKindAt = 27;
// Bit n stands for rule kind n, so the mask covers kinds 0 to 16.
constexpr uint32_t kDocumentKinds = 0x1FFFF;
// Lists, tables and lines wait for the second pass, which also takes quotes and blanks.
constexpr uint32_t kDocumentFirstPass = kDocumentKinds & ~0x18800u;
constexpr uint32_t kDocumentSecondPass = 0x108F0;

// Returns a reference to the one static slot, so the getter and the setter below work on the same
// pointer; null means that no pop-up is installed.
IAutocorrectConfirm*& InstalledAutocorrectConfirm() {
  static IAutocorrectConfirm* confirm = nullptr;
  return confirm;
}

// The pair choice of the last kind-0 change (0 none, 1 accept, 2 skip).
intptr_t AcdPairChoice(TAutocorrectLangOptions& data, const std::u16string& pairText) {
  const int32_t i = data.PairChoices.IndexOf(WideToAnsiInCodePage(pairText, data.CodePage()));
  return i >= 0 ? reinterpret_cast<intptr_t>(data.PairChoices.GetObject(i)) : 0;
}

// The choice is stored as a number in the entry's object slot and is never a real pointer. An
// existing entry is overwritten, so a later answer for the same pair replaces the earlier one.
void AcdSetPairChoice(TAutocorrectLangOptions& data, const std::u16string& pairText, intptr_t choice) {
  const std::string text = WideToAnsiInCodePage(pairText, data.CodePage());
  const int32_t i = data.PairChoices.IndexOf(text);
  if (i >= 0) {
    data.PairChoices.PutObject(i, reinterpret_cast<void*>(choice));
  } else {
    data.PairChoices.AddObject(text, reinterpret_cast<void*>(choice));
  }
}

// The paragraphs that the run visits, in order.
std::vector<int32_t> AcdParagraphsToVisit(const TDoc& doc) {
  std::vector<int32_t> pars;
  if (doc.HasSelection()) {
    // The set visits a paragraph once even when several selected ranges touch it, and yields the
    // paragraphs in document order whatever the order of the ranges.
    std::set<int32_t> chosen;
    for (int32_t i = 0; i < doc.Selection->Count(); ++i) {
      TDocRange r = doc.Selection->Range(i);
      OrderAndClampRange(doc, r);
      for (int32_t p = r.Start.Par; p <= r.End.Par && p < doc.ParCount(); ++p) chosen.insert(p);
    }
    pars.assign(chosen.begin(), chosen.end());
    return pars;
  }
  const TDocRange body = doc.GetBodyAndNotesRange();
  const int32_t last = std::min(body.End.Par, doc.ParCount() - 1);
  const int32_t first = std::max(body.Start.Par, 0);
  // A caret outside the body starts the run at the body's first paragraph. With a body of
  // paragraphs 0 to 9 and the caret in 4, the order is 4 to 9, then 0 to 3.
  const int32_t caret = doc.Caret.Par >= first && doc.Caret.Par <= last ? doc.Caret.Par : first;
  for (int32_t p = caret; p <= last; ++p) pars.push_back(p);
  for (int32_t p = first; p < caret; ++p) pars.push_back(p);
  return pars;
}

// Dropping the redo history keeps a refused change from coming back through Redo.
void AcdUndoLast(TDoc& doc) {
  doc.Undo(true);
  doc.DropRedoHistory();
}

}  // namespace

IAutocorrectConfirm* AutocorrectConfirm() { return InstalledAutocorrectConfirm(); }

IAutocorrectConfirm* SetAutocorrectConfirm(IAutocorrectConfirm* confirm) {
  IAutocorrectConfirm* previous = InstalledAutocorrectConfirm();
  InstalledAutocorrectConfirm() = confirm;
  return previous;
}

bool AutocorrectParagraph(TDoc& doc, int32_t par, TAutocorrectDocumentRun& run) {
  if (IEditShell* shell = EditShell())
    if (shell->ShowingProgress()) shell->StepProgress();
  // A paragraph out of range is passed over with true, so that the caller goes on; false is kept
  // for a cancelled run.
  if (par < 0 || par >= doc.ParCount() || run.Cancelled) return !run.Cancelled;
  TAutocorrectRunState& state = AutocorrectRunState();
  IEditView* view = EditView();
  return WalkAutocorrectParagraph(
      doc, par, 0, doc.ParLength(par), kDocumentFirstPass, kDocumentSecondPass, [&](int32_t& o, uint8_t kind) {
        const TDocPos at = DocPosAt(par, o);
        // The serial is compared after the action: if it is the same, the rule made no operation
        // and there is nothing to ask about or undo.
        const uint32_t serial = doc.LastOperationSerial();
        {
          TFlagScope flags(doc);
          if (run.CorrectAll) flags.On(dfNoPaint);
          doc.PerformAction(kActKindAt, TActionArgs().Add(&at).Add(&kind));
        }
        if (doc.LastOperationSerial() == serial) return true;
        const TAutocorrectReport& report = state.Report;
        const TDocPos after = report.PositionAfter;
        // CharFormatAtOffset gives the format of the character before its offset, hence o + 1 to
        // read the language at o itself.
        const int32_t language = CharFormatAtOffset(doc, par, std::min(o + 1, doc.ParLength(par)))[caLanguage];
        TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(language);
        uint8_t& kindChoice = state.KindChoices[kind];
        const intptr_t pairChoice = kind == akReplaceText ? AcdPairChoice(data, report.PairText) : 0;
        // The answer: from the choices made so far, else from the user.
        int32_t answer = 0;
        // Nothing is asked any more in this mode. Replacement pairs are accepted unless marked 2,
        // the other kinds only when their choice is 1, which AutoCorrect All has given to the
        // kinds still undecided.
        if (run.CorrectAll) {
          answer = kind == akReplaceText ? (pairChoice == 2 ? aaReject : aaAccept)
                                         : (kindChoice == 1 ? aaAccept : aaReject);
        } else if (kindChoice == 1 || (kind == akReplaceText && pairChoice == 1)) {
          answer = aaAccept;
        } else if (kindChoice == 2 || (kind == akReplaceText && pairChoice == 2)) {
          answer = aaReject;
        } else {
          if (view) view->ScrollToCaret(doc, csNormal);
          IAutocorrectConfirm* confirm = AutocorrectConfirm();
          const std::u16string caption = AutocorrectCaption(kind, language);
          answer = confirm ? confirm->AskAutocorrectChange(caption, report.LastWord, language) : aaCancel;
          run.Asked = true;
          AutocorrectManager().PopupShown = true;
        }
        const bool accepted = answer == aaAccept || answer == aaAcceptAll || answer == aaAutocorrectAll;
        if (accepted) {
          if (answer == aaAcceptAll) {
            if (kind == akReplaceText) {
              AcdSetPairChoice(data, report.PairText, 1);
            } else {
              kindChoice = 1;
            }
          } else if (answer == aaAutocorrectAll) {
            // Only undecided kinds turn to 1; a kind refused with Reject All keeps its 2.
            for (uint8_t& choice : state.KindChoices)
              if (choice == 0) choice = 1;
            run.CorrectAll = true;
          }
          // Joins the second and later accepted changes to the operation before them. This happens
          // only on acceptance, so a change that is refused is not yet tied to the accepted ones
          // when it is undone.
          if (run.Accepted > 0) doc.UndoHistory.GetAs<TOperation>(doc.UndoHistory.Count() - 1)->JoinedToPrevious = 1;
          ++run.Accepted;
          state.Changed = true;
          if (after.Par == par) o = after.Offset;
        } else {
          const int32_t blankEnd = report.BlankEnd;
          AcdUndoLast(doc);
          if (answer == aaCancel) {
            run.Cancelled = true;
          } else {
            if (answer == aaRejectAll) {
              if (kind == akReplaceText) {
                AcdSetPairChoice(data, report.PairText, 2);
              } else {
                kindChoice = 2;
              }
            }
            // The undo has put the blanks back, so the old end offset is valid again. Going there
            // keeps the walk from asking about the same run of blanks at its next offset.
            if (kind == akSpareBlanks) o = std::max(o, blankEnd);
          }
        }
        CollapseSelection(doc, 0);
        if (view) view->RepaintRange(doc, TDocRange{DocPosAt(par, 0), DocPosAt(par, doc.ParLength(par) - 1)});
        return !run.Cancelled;
      });
}

int32_t AutocorrectDocument(TDoc& doc) {
  if (doc.ParCount() == 0) return 0;
  TUrlsAsWordsScope urls;
  // The paragraphs are collected before the selection is collapsed below, since they depend on it
  // and on the caret.
  const std::vector<int32_t> pars = AcdParagraphsToVisit(doc);
  TAutocorrectRunState& state = AutocorrectRunState();
  state.Changed = false;
  TAutocorrectManager& manager = AutocorrectManager();
  // The caret at the first paragraph's start, formatting marks on for the run.
  CollapseSelection(doc, 0);
  doc.Caret = DocPosAt(pars.front(), 0);
  // The forms, the formatting marks and the progress display changed here are set back after the
  // loop. The loop leaves by break and not by return, so that part is reached on a cancel too.
  manager.DisableForms();
  TViewOptions& viewOptions = Options().View;
  const bool marksShown = viewOptions.SpecSymbols;
  viewOptions.SpecSymbols = true;
  IEditShell* shell = EditShell();
  if (shell) shell->BeginProgress("Performing AutoCorrect ...", static_cast<int32_t>(pars.size()));

  TAutocorrectDocumentRun run;
  for (int32_t p : pars) {
    if (!AutocorrectParagraph(doc, p, run)) break;
    if (run.Asked) {
      IAutocorrectConfirm* confirm = AutocorrectConfirm();
      if (confirm && confirm->PollAutocorrectCancel()) {
        run.Cancelled = true;
        break;
      }
    }
  }

  if (shell) shell->EndProgress(!run.Cancelled);
  viewOptions.SpecSymbols = marksShown;
  // Kind answers hold for one run. A 2 left here would make Autocorrect skip that kind in later
  // calls as well.
  state.KindChoices.fill(0);
  manager.EnableForms();
  if (IAutocorrectConfirm* confirm = AutocorrectConfirm()) confirm->HideAutocorrectPopup();
  if (IEditView* view = EditView()) view->ScrollToCaret(doc, csNormal);
  if (shell) shell->MarkInterfaceForRefresh();
  // Changes accepted before the cancel stay in the document, so -1 does not mean that nothing
  // changed.
  if (run.Cancelled) return -1;
  ShowInformation(FormatText("AutoCorrect complete.\r%d change(s) made.", {run.Accepted}));
  return run.Accepted;
}

}  // namespace qv
