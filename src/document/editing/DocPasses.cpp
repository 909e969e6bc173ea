// The editing-time clock, the dominant language, the search origin and the fragment preview.
#include <cmath>
#include <map>

#include "document/editing/DocPasses.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "foundation/ICommandManager.h"
#include "foundation/DateTime.h"
#include "foundation/NumUtils.h"
#include "generated/CommandIds.h"

namespace qv {

namespace {

constexpr uint32_t kLongestTickGap = 30000;  // a longer gap counts one second
constexpr double kIdleTickTime = 1000;

}  // namespace

void TickEditingTime(TDoc& doc) {
  const uint32_t t = CurrentTickCount();
  const uint32_t gap = t - doc.LastTick;  // wraps with the tick count
  // The first tick (LastTick 0) and a gap over the limit both add one second; otherwise the gap
  // itself is added: 30000 ms adds 30000, 30001 ms adds 1000.
  doc.EditingTime += doc.LastTick != 0 && gap <= kLongestTickGap ? gap : kIdleTickTime;
  doc.LastTick = t;
}

void StoreEditingTime(TDoc& doc) {
  IDocShell* shell = DocShell();
  // A document without a file has no record to keep.
  if (!shell || doc.FileName.empty()) return;
  // EditingTime is in milliseconds, so 1500 is stored as 2 seconds.
  const auto seconds = static_cast<int32_t>(std::llround(doc.EditingTime / 1000.0));
  shell->StoreEditingTime(doc.FileName, seconds, doc.EditingCounter,
                          DayNumber(CurrentDateTime()));
}

int32_t DominantLanguage(TDoc& doc) {
  TFlagScope flags(doc);
  flags.On(dfPlainCharFormat);
  std::map<int32_t, int32_t> counts;
  int32_t best = 0;
  int32_t bestCount = 0;
  const int32_t last = std::min(doc.StoryLastParagraph(stEndnotes), doc.ParCount() - 1);
  // Each paragraph has one vote, whatever its length. With the backward scan and the >= below, the
  // tied language whose first paragraph lies nearest the start wins: for A, B, B, A both reach 2,
  // A last, and A is returned.
  for (int32_t p = last; p >= 0; --p) {
    const int32_t language = LanguageAt(doc, p, 0);
    const int32_t n = ++counts[language];
    // The one met later in the scan wins a tie.
    if (n >= bestCount) {
      best = language;
      bestCount = n;
    }
  }
  return best;
}

// ---- Search origin ----

void ResetFindOrigin(TDoc& doc) {
  doc.SearchOrigin->Range(0).Start.Par = kMixed;
}

void SetFindOriginFromCaret(TDoc& doc) {
  TDocRange& r = doc.SearchOrigin->Range(0);
  // An origin already set stays, so repeated calls keep the first caret position until
  // ResetFindOrigin puts kMixed back.
  if (r.Start.Par != kMixed) return;
  r.Start = doc.Caret;
  r.End = doc.Caret;
}

// ---- Fragment preview ----

namespace {

TCompoundFragment& PreviewFragment(TDoc& doc) {
  return *doc.PreviewFragments[1];
}
TCompoundFragment& PreviewSavedSelection(TDoc& doc) {
  return *doc.PreviewFragments[2];
}

bool ToggleIsOn() {
  return (CommandManager().CommandState(cmd::SpecialSymbols) & 2) != 0;
}

void RepaintWindow(TDoc& doc) {
  if (doc.Window) doc.Window->Repaint();
}

// Runs the view toggle when its state differs from the wanted one.
void SetToggle(TDoc& doc, bool on) {
  if (ToggleIsOn() == on) return;
  TFlagScope flags(doc);
  // While this flag is set, CancelFragmentPreview and AcceptFragmentPreview return at once, so the
  // command cannot end the preview through them.
  flags.On(dfPreviewToggle);
  CommandManager().ExecuteCommand(cmd::SpecialSymbols);
}

void ShowPreview(TDoc& doc) {
  doc.Selection->Assign(PreviewFragment(doc));
  {
    TFlagScope flags(doc);
    flags.On(dfKeepView);
    MoveCaretToSelectionStart(doc);
  }
  if (IDocLayout* layout = DocLayout()) {
    // Scrolling is decided here, after the caret move under dfKeepView: the view moves only when
    // the end of the last range is not on a visible page.
    TDocRange end;
    end.Start = end.End = doc.Selection->Last().End;
    if (!layout->RangeOnVisiblePage(doc, end)) MakeSelectionVisible(doc);
  }
  RepaintWindow(doc);
  SetToggle(doc, doc.PreviewToggle != 0);
  // Tells Cancel and Accept that the preview reached the screen; one still waiting in state 1 has
  // changed nothing that needs restoring.
  doc.SetFlag(dfFragmentPreview, true);
}

void EndPreview(TDoc& doc) {
  doc.PreviewState = 0;
  doc.SetFlag(dfFragmentPreview, false);
}

}  // namespace

// Only records the request; the selection changes at the next FragmentPreviewStep, which finds
// state 1.
void BeginFragmentPreview(TDoc& doc, const TCompoundFragment& fragment, bool toggle) {
  if (doc.PreviewState != 0 && PreviewFragment(doc).Equals(fragment)) return;
  PreviewFragment(doc).Assign(fragment);
  // The user's caret, selection, scroll and toggle are saved only when no preview is running. A
  // second fragment replacing the first must not overwrite them, or cancelling would return to the
  // first preview.
  if (doc.PreviewState == 0) {
    doc.PreviewSavedCaret = doc.Caret;
    PreviewSavedSelection(doc).Assign(*doc.Selection);
    doc.PreviewSavedScroll = {doc.ScrollX, doc.ScrollY};
    doc.PreviewSavedToggle = ToggleIsOn() ? 1 : 0;
  }
  doc.PreviewToggle = toggle ? 1 : 0;
  doc.PreviewState = 1;
  doc.PreviewTick = CurrentTickCount();
}

void BeginFragmentPreview(TDoc& doc, const TDocRange& range, bool toggle) {
  TCompoundFragment fragment;
  fragment.SetSingle(range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset);
  BeginFragmentPreview(doc, fragment, toggle);
}

// State 1 shows the fragment and goes to 2. The following steps repaint while counting 2 to 6,
// then state 6 brings the selection into view again and returns to 2, a cycle of five steps.
void FragmentPreviewStep(TDoc& doc) {
  switch (doc.PreviewState) {
    case 0:
      return;
    case 1:
      ShowPreview(doc);
      doc.PreviewState = 2;
      break;
    case 6:
      doc.PreviewState = 2;
      MakeSelectionVisible(doc);
      break;
    default:
      ++doc.PreviewState;
      RepaintWindow(doc);
      break;
  }
  doc.PreviewTick = CurrentTickCount();
}

void CancelFragmentPreview(TDoc& doc) {
  if (doc.Flag(dfPreviewToggle)) return;
  if (doc.Flag(dfFragmentPreview)) {
    SetToggle(doc, doc.PreviewSavedToggle != 0);
    {
      // Scroll position and caret go back with painting held off; the one RepaintWindow below then
      // shows the restored state, selection included.
      TFlagScope flags(doc);
      flags.On(dfNoPaint);
      flags.On(dfKeepView);
      doc.ScrollTo(doc.PreviewSavedScroll);
      doc.Anchor = doc.PreviewSavedCaret;
      doc.Caret = doc.PreviewSavedCaret;
      if (IDocLayout* layout = DocLayout()) layout->MoveCaretTo(doc, doc.Caret);
    }
    doc.Selection->Assign(PreviewSavedSelection(doc));
    RepaintWindow(doc);
  }
  EndPreview(doc);
}

// Unlike cancelling, keeps the previewed selection and scroll position and puts back only the
// toggle. With caretToStart the selection shrinks to an empty range at its start.
void AcceptFragmentPreview(TDoc& doc, bool caretToStart) {
  if (doc.Flag(dfPreviewToggle)) return;
  if (doc.Flag(dfFragmentPreview)) {
    SetToggle(doc, doc.PreviewSavedToggle != 0);
    if (caretToStart && doc.HasSelection()) {
      MoveCaretToSelectionStart(doc);
      doc.Selection->SetSingle(doc.Caret.Par, doc.Caret.Offset, doc.Caret.Par, doc.Caret.Offset);
    }
    RepaintWindow(doc);
  }
  EndPreview(doc);
}

}  // namespace qv
