// The runs of the "Find / Replace" window: checking the input, the scope, Find Next,
// Replace, Find and Select All, Replace All, the wrap-around question and the return to
// where searching began.
#include <algorithm>

#include "dialogs/FindForm.h"
#include "document/editing/DocPasses.h"
#include "document/editing/Operations.h"
#include "document/layout/Caret.h"
#include "document/model/DocObject.h"
#include "document/model/DocFlags.h"
#include "document/structure/Selection.h"
#include "foundation/ICommandManager.h"
#include "foundation/EventSounds.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/CodePages.h"
#include "framework/ComboBoxes.h"
#include "framework/Controls.h"

namespace qv {

namespace {

// Flag numbers raised through TFlagScope::On, like dfFindSelecting.
constexpr int32_t kKeepViewFlag = 38;
constexpr int32_t kNoRepaintFlag = 13;

// Only the first "%d" is filled in: the pattern "%d found" with 12 gives "12 found". A pattern
// without "%d" comes back unchanged.
std::string WithCount(const char* pattern, int32_t count) {
  std::string s = pattern;
  if (const size_t at = s.find("%d"); at != std::string::npos) s.replace(at, 2, std::to_string(count));
  return s;
}

// The searches of one run go through this host: it remembers a cancel request that the
// engine saw (the engine clears the flag once it stopped), keeps the window busy while the
// queued messages run and passes the progress on.
class TRunSearchHost final : public ISearchHost {
 public:
  // Both references are kept, so the inner host and the model must outlive this object. The runs
  // build it from SearchHost() before TRunHostScope installs it; built afterwards, it would
  // forward to itself.
  TRunSearchHost(ISearchHost& inner, TFindReplaceModel& model) : inner_(inner), model_(model) {}
  uint32_t TickCount() override { return inner_.TickCount(); }
  // The earlier Busy value is put back rather than false, so a pump inside another pump does not
  // end the busy state too early. The catch does the same when a message handler throws.
  void PumpMessages(TDoc& doc) override {
    const bool busy = model_.Busy;
    model_.Busy = true;
    try {
      inner_.PumpMessages(doc);
    } catch (...) {
      model_.Busy = busy;
      throw;
    }
    model_.Busy = busy;
  }
  bool Cancelled() override {
    const bool cancelled = inner_.Cancelled();
    // Seen is only ever switched on here. A later poll that answers false must not hide that the
    // run was cancelled, as RunCancelled reads it after the engine has stopped.
    Seen |= cancelled;
    return cancelled;
  }
  void SetProgress(int32_t value) override { inner_.SetProgress(value); }
  bool Seen = false;

 private:
  ISearchHost& inner_;
  TFindReplaceModel& model_;
};

// The host of the innermost run, null outside a run. TRunHostScope sets it and puts back the outer
// one, so RunCancelled answers for the run that is going on now.
TRunSearchHost* gRunHost = nullptr;

bool RunCancelled() { return gRunHost && gRunHost->Seen; }

// A run's search host, installed for the run; the previous host is put back when it ends.
class TRunHostScope {
 public:
  // The initialisers note the outer run's host and swap the search host, whose earlier value
  // SetSearchHost returns. The body then publishes the new host for RunCancelled.
  explicit TRunHostScope(TRunSearchHost& host) : outer_(gRunHost), previous_(SetSearchHost(&host)) {
    gRunHost = &host;
  }
  ~TRunHostScope() {
    SetSearchHost(previous_);
    gRunHost = outer_;
  }
  // A copy would put the previous hosts back a second time, possibly in the middle of another run.
  TRunHostScope(const TRunHostScope&) = delete;
  TRunHostScope& operator=(const TRunHostScope&) = delete;

 private:
  TRunSearchHost* outer_;
  ISearchHost* previous_;
};

// Caret moves of a run keep the scope kind.
void MoveCaretRemovingSelection(TDoc& doc, const TDocPos& pos) {
  // dfFindSelecting stays raised for both calls and drops when flags goes out of scope. Offset and
  // paragraph come from pos unchecked, so callers pass a position that exists.
  TFlagScope flags(doc);
  flags.On(dfFindSelecting);
  if (doc.HasSelection()) CollapseSelection(doc, 0);
  MoveCaretTo(doc, pos.Par, pos.Offset, 0, -1);
}

// With a limited scope of several ranges the result spans from the first to the last, gaps
// included. It serves to tell edges and size, not to decide whether a position is in the scope.
TDocRange ScopeBounds(const TDoc& doc) {
  TDocRange r = SearchStoryRange(doc);
  if (doc.SearchInScope && doc.SearchScope->Count() > 0) doc.SearchScope->GetBounds(r);
  return r;
}

// The scope becomes the whole story. The main text needs no limit (a match may take its
// last mark, which the story's range leaves out); an edited header or footer does.
void SetStoryScope(TDoc& doc) {
  // SearchScope gets the story's range even when SearchInScope stays 0. AskContinueSearch and
  // ScopeBounds can then rely on both fields agreeing with the story kind.
  const TDocRange story = SearchStoryRange(doc);
  doc.SearchScope->SetSingle(story.Start.Par, story.Start.Offset, story.End.Par, story.End.Offset);
  doc.SearchInScope = doc.EditedHeaderFooter ? 1 : 0;
}

// The position before the last character of the paragraph: length 5 gives offset 4. A length of 0
// gives offset 0 instead of -1.
TDocPos LastPositionOf(const TDoc& doc, int32_t par) { return DocPosAt(par, std::max(0, doc.ParLength(par) - 1)); }

bool SameRange(const TDocRange& a, const TDocRange& b) {
  return CompareDocPos(a.Start, b.Start) == 0 && CompareDocPos(a.End, b.End) == 0;
}

// The saved selection of a run: its ranges, caret and match mark.
struct TSavedSelection {
  // Must be taken before PrepareScope or any caret move of the run, since those collapse the
  // selection that is to be remembered.
  explicit TSavedSelection(TDoc& doc)
      : Caret(doc.Caret), Match(MatchSelected(doc)), HadSelection(doc.HasSelection()) {
    Ranges->Assign(*doc.Selection);
  }
  // The caret goes back first and the ranges after it, so the caret move cannot disturb them. When
  // nothing was selected before, a selection left by the run is collapsed. The match mark comes
  // last, once caret and selection stand.
  void Restore(TDoc& doc) const {
    TFlagScope flags(doc);
    flags.On(dfFindSelecting);
    MoveCaretTo(doc, Caret.Par, Caret.Offset, 0, -1);
    if (HadSelection) {
      doc.Selection->Assign(*Ranges);
      RepaintFragment(doc, *Ranges);
    } else if (doc.HasSelection()) {
      CollapseSelection(doc, 0);
    }
    SetMatchSelected(doc, Match);
  }
  TPooledFragment Ranges;
  TDocPos Caret;
  bool Match;
  bool HadSelection;
};

}  // namespace

TSearchOptions TFindReplaceForm::SearchOptions() const {
  TSearchOptions o;
  o.Options = Model.Options;
  // Format points into Model.FindFormat, so the options must not be used after the form is gone or
  // while that format is being replaced. A format switched on but left empty counts as no format
  // at all.
  if (Model.FindFormatOn && !IsFindFormatEmpty(Model.FindFormat)) o.Format = &Model.FindFormat;
  o.MeasureUnit = Options().General.Measurements;
  return o;
}

bool TFindReplaceForm::FindNext(TDoc& doc, const TDocPos& start, const TDocPos& limit, TFoundRange& found,
                                bool progress) {
  // Each search overwrites tooComplex_, so the flag speaks for the latest one. ReportTooComplex
  // relies on that, and MatchLeftInStory has to put the flag back after its trial search.
  const bool hit = qv::FindNext(doc, SearchOptions(), start, limit, found, 0, progress);
  tooComplex_ = found.TooComplex != 0;
  return hit;
}

// ---- Input ----

bool TFindReplaceForm::CheckFindInput(bool quiet) {
  // Two things can fail: there is nothing to search for, or the text does not compile as a
  // pattern. Either way the form comes to the front with the focus in the find box; quiet leaves
  // out just the message. Success leaves the compiled pattern in FindRoot() for the searches that
  // follow.
  const std::u16string text = FindText();
  const bool formatSearch = Model.FindFormatOn && !IsFindFormatEmpty(Model.FindFormat);
  TPatternState& state = PatternState();
  // The shared pattern state is filled before CompilePattern runs. CheckReplaceInput does not fill
  // it again, which is why the runs check the find text first.
  state.Options = Model.Options;
  state.FindFormatHasParValues = formatSearch && (!TFindReplaceModel::ParPatternEmpty(Model.FindFormat) ||
                                                  !Model.FindFormat.StyleName.empty());
  // Empty text is acceptable when a format is searched for, since the format alone then decides
  // what matches.
  if (text.empty() && !formatSearch) {
    ArrangeControls(false);
    ShowFormFront();
    FocusBox(FindCmbBx);
    if (!quiet)
      ShowInformation(!Model.Expanded        ? kFindSpecifyText
                      : !Model.FindFormatOn ? kFindSpecifyTextOrFormat
                                             : kFindSpecifyTextOrPattern);
    return false;
  }
  int32_t position = 1;
  if (CompilePattern(FindRoot(), text, position, (Model.Options & foWildcards) != 0, false, false)) return true;
  ArrangeControls(false);
  ShowFormFront();
  FocusBox(FindCmbBx);
  if (!quiet)
    ShowInformation(state.ErrorText.empty() ? std::string(kFindInvalid)
                                            : std::string(kFindInvalid) + "\r\r" + state.ErrorText);
  return false;
}

// Compiles the replacement into ReplaceRoot() and relies on the state that CheckFindInput has just
// set up. An empty replacement gets no refusal of its own here; CompilePattern decides.
bool TFindReplaceForm::CheckReplaceInput() {
  int32_t position = 1;
  if (CompilePattern(ReplaceRoot(), ReplaceText(), position, (Model.Options & foWildcards) != 0, true, false))
    return true;
  // Copied before the form is rearranged and focused, because the pattern state is shared and
  // those steps may lead to another compile.
  const std::string detail = PatternState().ErrorText;
  ArrangeControls(false);
  ShowFormFront();
  FocusBox(ReplaceCmbBx);
  ShowInformation(detail.empty() ? std::string(kReplaceInvalid) : std::string(kReplaceInvalid) + "\r\r" + detail);
  return false;
}

// ---- Scope ----

uint8_t TFindReplaceForm::DetermineScopeKind(TDoc& doc) { return qv::DetermineScopeKind(doc, FindText()); }

// Shows either the two radio buttons or a label, not both. The buttons appear when the selection
// can still be chosen as scope; the label appears while a selection or remainder search is under
// way. Without a document the kind counts as story, so the label is empty and the buttons are
// hidden.
void TFindReplaceForm::UpdateScopeDisplay() {
  TDoc* doc = ActiveDoc();
  const uint8_t kind = doc ? DetermineScopeKind(*doc) : static_cast<uint8_t>(skStory);
  // A match picked out by an earlier search is a selection too, but it must not be offered as the
  // scope of the next search.
  const bool canScope = doc && doc->HasSelection() && !MatchSelected(*doc) && SelectionCanBeScope(*doc);
  bool choice = false;
  std::string label;
  if (kind == skSelection && canScope) {
    choice = true;
    SelRadBtn->SetChecked(true);
  } else if (kind == skSelection) {
    label = "Searching selection";
  } else if (kind == skRemainder) {
    label = "Searching document remainder";
  } else if (canScope) {
    choice = true;
    WholeDocRadBtn->SetChecked(true);
  }
  SearchScopeLbl->SetCaption(label);
  for (TControl* c : std::initializer_list<TControl*>{SearchScopeLbl2, SelRadBtn, WholeDocRadBtn})
    c->SetVisible(choice);
  // The label lies under the choice: a hidden choice uncovers it, and it is drawn again there.
  if (!choice) SearchScopeLbl->Invalidate();
}

// Fixes the scope for one run. Buttons that are visible overrule the kind worked out from the
// document, as they hold the user's choice.
void TFindReplaceForm::PrepareScope(TDoc& doc) {
  const uint8_t old = SearchScopeKind(doc);
  uint8_t kind = DetermineScopeKind(doc);
  if (SelRadBtn->Visible()) kind = SelRadBtn->Checked() ? skSelection : skStory;
  SetSearchScopeKind(doc, kind);
  const TDocRange story = SearchStoryRange(doc);
  if (old == skStory && kind == skSelection) {
    // The selection is stored as scope before it is collapsed; the other way round the scope would
    // be lost. This happens just on the step from story to selection, so a repeated Find Next
    // keeps the scope it began with.
    doc.SearchScope->Assign(*doc.Selection);
    const TCompoundFragment& scope = *doc.SearchScope;
    MoveCaretRemovingSelection(doc, Model.IsForward() ? scope.Range(0).Start : scope.Last().End);
  }
  if (kind == skStory) {
    SetStoryScope(doc);
    const TCompoundFragment& sel = *doc.Selection;
    // When the whole story is selected, the selection is dropped and the caret goes to the story's
    // start. A forward Find Next starts at the selection's end and would otherwise begin where the
    // text stops.
    if (sel.Count() == 1 && !sel.IsCaretOnly() && SameRange(sel.Range(0), story) && !MatchSelected(doc))
      MoveCaretRemovingSelection(doc, story.Start);
  } else {
    doc.SearchInScope = 1;
  }
  // Set once more after the caret moves, so that the run starts with the kind chosen above.
  SetSearchScopeKind(doc, kind);
  UpdateScopeDisplay();
}

// ---- The run frame ----

void TFindReplaceForm::BeginRunFrame(TDoc& doc) {
  // AskContinueSearch reads inRun_ to know whether it must take the Escape key back after its
  // question.
  inRun_ = true;
  ICommandManager& commands = CommandManager();
  commands.AddFlags(cmfCancellable | cmfSearchRunning);
  // A cancel request left from before would stop this run, since AskContinueSearch refuses while
  // the flag is set.
  commands.RemoveFlags(cmfCancelRequested);
  HotKeyManager().RegisterEscapeKey();
  if (hooks_.EnableOtherWindows) hooks_.EnableOtherWindows(false);
  SearchHost().PumpMessages(doc);
}

// Undoes BeginRunFrame. The other windows are enabled before the focus is handed on, because a
// disabled window cannot take it. The document gets the focus when the form is hidden or was not
// active at the start, otherwise the form keeps it.
void TFindReplaceForm::EndRunFrame(TDoc& doc, bool wasActive) {
  HotKeyManager().UnregisterEscapeKey();
  CommandManager().RemoveFlags(cmfCancellable | cmfCancelRequested | cmfSearchRunning);
  if (hooks_.EnableOtherWindows) hooks_.EnableOtherWindows(true);
  inRun_ = false;
  if (!Visible() || !wasActive) {
    if (hooks_.FocusDocument) hooks_.FocusDocument(doc);
  } else if (CanFocus()) {
    SetFocus();
  }
}

void TFindReplaceForm::ScrollToMatch(TDoc& doc) {
  // A text line stays below the match while the window covers the document.
  ScrollToCaret(doc, Visible() ? 1 : 0);
}

void TFindReplaceForm::SelectMatch(TDoc& doc, const TFoundRange& found) {
  {
    // The flag covers just this block, so the scrolling and the match mark below happen without
    // it.
    TFlagScope flags(doc);
    flags.On(dfFindSelecting);
    if (doc.HasSelection()) CollapseSelection(doc, 0);
    MoveCaretTo(doc, found.Start.Par, found.Start.Offset, 0, -1);
    SetSelection(doc, found.Start.Par, found.Start.Offset, found.End.Par, found.End.Offset, 0);
    MoveCaretTo(doc, found.End.Par, found.End.Offset, 0, -1);
    // If the caret move to the match's end dropped the selection, it is made again.
    if (!doc.HasSelection())
      SetSelection(doc, found.Start.Par, found.Start.Offset, found.End.Par, found.End.Offset, 0);
  }
  ScrollToMatch(doc);
  // From here on the selection counts as a match: RunReplace takes its limits from LastMatch, and
  // UpdateScopeDisplay does not offer it as scope.
  SetMatchSelected(doc, true);
}

// True means the user has been told, so callers leave out their own "nothing found" or count
// message.
bool TFindReplaceForm::ReportTooComplex() {
  if (!tooComplex_) return false;
  ShowInformation(kFindTooComplex);
  return true;
}

// ---- Find Next ----

void TFindReplaceForm::RunFindNext() {
  TDoc* docPtr = ActiveDoc();
  if (!docPtr || !CheckFindInput(false)) return;
  TDoc& doc = *docPtr;
  // Remembers where searching began before anything moves the caret; ReturnToFindOrigin goes back
  // there if nothing is found.
  SetFindOriginFromCaret(doc);
  const TSavedSelection saved(doc);
  Model.ContinueCounter = 0;
  AddToHistory(FindCmbBx, FindText());
  const bool wasActive = Active();
  TRunSearchHost host(SearchHost(), Model);
  const TRunHostScope runHost(host);
  BeginRunFrame(doc);
  PrepareScope(doc);

  const bool forward = Model.IsForward();
  // A reference to the live selection, read after PrepareScope because that may have collapsed it.
  const TCompoundFragment& sel = *doc.Selection;
  const bool selected = doc.HasSelection();
  TDocPos start, limit = selected ? sel.Range(0).Start : doc.Caret;
  const TDocRange scope = ScopeBounds(doc);
  bool atEdge = false;
  // The search starts outside the current selection so that it does not find the same match again.
  // With 3 to 6 selected, a forward search starts at 6 and a backward one a position before 3.
  // atEdge notes that the pass begins at the scope's edge and so covers all of it.
  if (forward) {
    start = selected ? sel.Last().End : doc.Caret;
    atEdge = CompareDocPos(start, scope.Start) <= 0;
  } else {
    start = selected ? sel.Range(0).Start : doc.Caret;
    if (!StepBackOnePosition(doc, start)) atEdge = true;
    atEdge = atEdge || (start.Par == scope.End.Par && start.Offset >= scope.End.Offset - 1);
  }
  bool found = false;
  // Ends on a match, on a pattern that is too complex, or when no further pass is wanted. After a
  // wrap the start is the story's other end; forward keeps its old limit, backward takes a
  // position behind the last paragraph.
  while (true) {
    TFoundRange match;
    if (FindNext(doc, start, limit, match, false)) {
      SelectMatch(doc, match);
      PlayEventSound(kTextFoundSound);
      found = true;
      break;
    }
    if (tooComplex_) break;
    // A story pass that began at the edge has seen everything, so it ends without a question. A
    // selection or remainder pass still leaves text outside its scope and asks even from the edge.
    // Setting atEdge after a yes makes the next failed story pass the last one.
    if ((!atEdge || SearchScopeKind(doc) != skStory) && AskContinueSearch(doc)) {
      const TDocRange story = SearchStoryRange(doc);
      start = forward ? DocPosAt(story.Start.Par, 0) : LastPositionOf(doc, story.End.Par);
      limit = forward ? limit : DocPosAt(doc.ParCount(), 0);
      atEdge = true;
      continue;
    }
    break;
  }
  if (!found) {
    TDocRange now{};
    doc.Selection->GetBounds(now);
    TDocRange before{};
    saved.Ranges->GetBounds(before);
    // A real selection that PrepareScope or a wrap has changed is put back. A selected match is
    // left out, since it came from an earlier search.
    if (!saved.Match && saved.HadSelection && !saved.Ranges->Equals(*doc.Selection)) saved.Restore(doc);
    if (ReportTooComplex()) {
    } else if (!CommandManager().HasFlag(kBrowseStepFlag)) {
      // After a cancelled run the caret still returns to the origin, but without the message.
      // Browse steps do neither.
      ReturnToFindOrigin(doc);
      if (!RunCancelled()) ShowInformation(kFindNothingFound);
    }
  }
  EndRunFrame(doc, wasActive);
  Model.FindDone = true;
  Model.LastCommand = lcFindNext;
  UpdateScopeDisplay();
}

// ---- Replace ----

void TFindReplaceForm::RunReplace() {
  // Replaces the selection if it is a match, then goes on to the next one. If nothing fitting is
  // selected, the first call merely finds.
  TDoc* docPtr = ActiveDoc();
  if (!docPtr || !CheckFindInput(false) || !CheckReplaceInput()) return;
  TDoc& doc = *docPtr;
  SetFindOriginFromCaret(doc);
  Model.ContinueCounter = 0;
  AddToHistory(FindCmbBx, FindText());
  AddToHistory(ReplaceCmbBx, ReplaceText());
  const TCompoundFragment& sel = *doc.Selection;
  if (sel.Count() == 1 && doc.HasSelection()) {
    const TDocRange range = sel.Range(0);
    const bool match = MatchSelected(doc);
    // A selected match is searched for again from its recorded start up to its end; another
    // selection is tried from its own start.
    const TDocPos start = match ? doc.LastMatch.Start : range.Start;
    const TDocPos limit = match ? doc.LastMatch.End : range.Start;
    const bool formatOnly = Model.FormatOnly(ReplaceText());
    TFoundRange found;
    // The pattern, the options or the text may have changed since the match was selected. The
    // replacement goes ahead only if a fresh search gives exactly the selected range.
    if (FindNext(doc, start, limit, found, false) && SameRange(TDocRange{found.Start, found.End}, range)) {
      const TDocRange story = SearchStoryRange(doc);
      // True when the match takes in the story's last mark. With a last paragraph of length 8 the
      // last position is 7: a match ending at 7 may be replaced, one ending at 8 may not. A
      // replacement of format alone keeps the text and skips both refusals.
      const bool lastMark = CompareDocPos(found.End, LastPositionOf(doc, story.End.Par)) > 0 ||
                            found.End.Par > story.End.Par;
      if (!formatOnly && RangeTouchesNoteEnd(doc, range)) {
        ShowInformation(kReplaceNoteEnd);
      } else if (!formatOnly && lastMark) {
        ShowInformation(kReplaceStoryEnd);
      } else {
        TFlagScope flags(doc);
        flags.On(dfFindSelecting);
        auto* operation = new TOperation(doc, kFindReplaceCaption);
        // BeginOperation, EndOperation and CommitOperation must stay paired, so the catch closes
        // the operation too before it passes the exception on.
        doc.BeginOperation(operation);
        try {
          ReplaceMatch(doc, found, &Model.ReplaceFormat);
        } catch (...) {
          doc.EndOperation();
          doc.CommitOperation(operation);
          throw;
        }
        doc.EndOperation();
        doc.ApplyPostActions();
        doc.CommitOperation(operation);
      }
    }
  }
  // Runs even when the replacement was refused or did not apply. It sets LastCommand to
  // lcFindNext, so the value for Replace has to be set after it.
  RunFindNext();
  Model.ReplaceDone = true;
  Model.LastCommand = lcReplace;
}

// ---- Find and Select All, Replace All ----

void TFindReplaceForm::RunAllOccurrences(bool replace) {
  TDoc* docPtr = ActiveDoc();
  if (!docPtr || !CheckFindInput(false) || (replace && !CheckReplaceInput())) return;
  TDoc& doc = *docPtr;
  SetFindOriginFromCaret(doc);
  const TSavedSelection saved(doc);
  const bool wasActive = Active();
  TRunSearchHost host(SearchHost(), Model);
  const TRunHostScope runHost(host);
  PrepareScope(doc);
  const bool wasVisible = Visible();
  // With the form hidden, EndRunFrame gives the focus to the document. After Replace All the form
  // is shown again at the end; after Find All it stays hidden.
  if (wasVisible) Hide();
  BeginRunFrame(doc);
  AddToHistory(FindCmbBx, FindText());
  TFlagScope flags(doc);
  // The order of the four flags counts: the PopFlag below takes off kKeepViewFlag as the last one
  // raised, and PopFlags(3) at the end takes the others.
  flags.On(dfFindSelecting);
  flags.On(kNoRepaintFlag);
  flags.On(17);
  flags.On(kKeepViewFlag);

  const bool forward = Model.IsForward();
  TDocRange scope = ScopeBounds(doc);
  // Find All begins at the scope's edge and so needs no wrap. Replace All begins at the caret or
  // at the edge of the selection, and may ask to go on from the other end.
  if (!replace) {
    MoveCaretRemovingSelection(doc, forward ? scope.Start : scope.End);
  } else if (doc.HasSelection()) {
    MoveCaretRemovingSelection(doc, forward ? doc.Selection->Range(0).Start : doc.Selection->Last().End);
  }
  bool atEdge = forward ? CompareDocPos(doc.Caret, scope.Start) <= 0
                        : doc.Caret.Par == scope.End.Par && doc.Caret.Offset >= scope.End.Offset - 1;
  doc.PopFlag();  // kKeepView stays off for the loop's own scrolling

  const bool progress = scope.End.Par - scope.Start.Par > kProgressParagraphs;
  // Every pass opens and closes its own progress display, so none is open while the wrap-around
  // question is shown. A short scope or an unset hook makes both helpers do nothing.
  auto beginProgress = [&] {
    if (progress && hooks_.BeginProgress) hooks_.BeginProgress(doc.ParCount() + 1, kSearchProgressText);
  };
  auto endProgress = [&] {
    if (progress && hooks_.EndProgress) hooks_.EndProgress();
  };
  int32_t total = 0;
  bool moreThanLimit = false;
  Model.ContinueCounter = 0;
  beginProgress();
  if (replace) {
    AddToHistory(ReplaceCmbBx, ReplaceText());
    const TSearchOptions options = SearchOptions();
    bool committedBefore = false;
    while (true) {
      TReplaceAllRun run;
      // Tells ReplaceAll that an earlier pass of this run has already replaced something.
      run.Joined = committedBefore;
      run.Progress = progress;
      const int32_t count = ReplaceAll(doc, options, &Model.ReplaceFormat, doc.Caret, &run);
      total += count;
      committedBefore |= count > 0;
      tooComplex_ = run.TooComplex;
      endProgress();
      if (run.TooComplex || RunCancelled() || run.Refused) break;
      // Replacing "a" by "aa" leaves matches behind, so a full pass that replaced something still
      // leads to the question. With no replacement, or none left to find, the run ends.
      if (atEdge && SearchScopeKind(doc) == skStory && (count == 0 || !MatchLeftInStory(doc))) break;
      if (!AskContinueSearch(doc)) break;
      // Read afresh for each pass, since replacements can move the story's end.
      const TDocRange story = SearchStoryRange(doc);
      MoveCaretRemovingSelection(doc, forward ? DocPosAt(story.Start.Par, 0) : LastPositionOf(doc, story.End.Par));
      atEdge = true;
      beginProgress();
    }
  } else {
    TPooledFragment ranges;
    ranges->Reset();
    int32_t count = 0;
    TDocPos pos = doc.Caret;
    TDocPos limit = doc.Caret;
    TDocRange last{};
    while (count < kFindAllLimit) {
      TFoundRange found;
      TDocPos from = pos;
      // Going backward, the next search starts a position before the last match and has that
      // match's start as limit: after a match at 10 to 14 it starts at 9 with limit 10. Forward,
      // it goes on from the match's end and keeps the first limit.
      if (!forward && count > 0) {
        from = last.Start;
        if (!StepBackOnePosition(doc, from)) break;
        limit = last.Start;
      }
      if (!FindNext(doc, from, limit, found, progress)) break;
      // In document order: forward matches go last, backward ones first. Matches that
      // touch stay separate ranges.
      if (count == 0)
        ranges->SetSingle(found.Start.Par, found.Start.Offset, found.End.Par, found.End.Offset);
      else
        ranges->Insert(forward ? ranges->Count() : 0, TDocRange{found.Start, found.End});
      ++count;
      last = TDocRange{found.Start, found.End};
      pos = found.End;
      // An empty match does not move the position on, so the loop would find it again and again.
      if (CompareDocPos(found.Start, found.End) == 0) break;
    }
    // At the limit, one more search tells whether anything was left out: a document with
    // exactly as many matches as can be selected has them all selected.
    if (count == kFindAllLimit) {
      TFoundRange further;
      TDocPos from = pos;
      if (!forward) {
        from = last.Start;
        moreThanLimit = StepBackOnePosition(doc, from) && FindNext(doc, from, last.Start, further, false);
      } else {
        moreThanLimit = FindNext(doc, from, limit, further, false);
      }
    }
    total = count;
    endProgress();
    if (count > 0) {
      doc.Selection->Assign(*ranges);
      MoveCaretTo(doc, doc.Selection->Range(0).Start.Par, doc.Selection->Range(0).Start.Offset, 0, -1);
      // Assigned a second time because the caret move in between may drop the ranges.
      doc.Selection->Assign(*ranges);
      SetMatchSelected(doc, true);
      RepaintFragment(doc, *ranges);
      if (SelectionOffScreen(doc)) MakeSelectionVisible(doc);
    }
  }

  if (ReportTooComplex()) {
    // Restored only when nothing was done; replacements made before the pattern proved too complex
    // stay, and so does the selection found.
    if (total == 0) saved.Restore(doc);
  } else if (total == 0) {
    saved.Restore(doc);
    if (!RunCancelled()) ShowInformation(kFindNothingFound);
  } else if (replace) {
    ReturnToFindOrigin(doc);
    if (!RunCancelled()) ShowInformation(WithCount(kReplaceAllDone, total));
  } else if (!RunCancelled()) {
    ShowInformation(moreThanLimit ? WithCount(kFindAllTooMany, kFindAllLimit) : WithCount(kFindAllDone, total));
  }
  // The scope does not outlive the run: the next search starts again from the story kind.
  SetSearchScopeKind(doc, skStory);
  UpdateScopeDisplay();
  doc.PopFlags(3);
  EndRunFrame(doc, wasActive);
  if (replace) {
    Model.ReplaceDone = true;
    Model.LastCommand = lcReplaceAll;
    if (wasVisible) ShowFormFront();
  }
}

// ---- The question and the way back ----

bool TFindReplaceForm::MatchLeftInStory(TDoc& doc) {
  // A pass from the story's edge that replaced something went over the whole story: another
  // pass is worth a question only when its replacements left a match (a replacement that
  // holds what is searched for, a match its neighbour's replacement made).
  const TDocRange story = SearchStoryRange(doc);
  const bool forward = Model.IsForward();
  // The trial search may overwrite the last match and the too-complex flag. Both are put back so
  // that the caller's messages and later commands see the state left by the real pass.
  const TDocRange lastMatch = doc.LastMatch;
  const bool tooComplex = tooComplex_;
  TFoundRange found;
  const bool left = forward ? FindNext(doc, DocPosAt(story.Start.Par, 0), DocPosAt(story.Start.Par, 0), found, false)
                            : FindNext(doc, LastPositionOf(doc, story.End.Par), DocPosAt(doc.ParCount(), 0), found,
                                       false);
  doc.LastMatch = lastMatch;
  tooComplex_ = tooComplex;
  return left;
}

// Returns true when the search should go on, with caret and scope already set for the next pass.
// Browse steps, a cancelled run and too many repeats answer false without asking.
bool TFindReplaceForm::AskContinueSearch(TDoc& doc) {
  if (Model.ContinueCounter >= kMaxContinueQuestions || CommandManager().HasFlag(kBrowseStepFlag) ||
      RunCancelled() || CommandManager().HasFlag(cmfCancelRequested))
    return false;
  // Released while the question is open, so that Escape can answer it instead of cancelling the
  // run.
  HotKeyManager().UnregisterEscapeKey();
  const TSavedSelection saved(doc);
  const TPoint scroll{doc.ScrollX, doc.ScrollY};
  const uint8_t kind = SearchScopeKind(doc);
  const bool forward = Model.IsForward();
  const TDocRange scope = ScopeBounds(doc);
  // Shows the end that was reached behind the question; the no branch puts caret, selection and
  // scroll position back.
  MoveCaretRemovingSelection(doc, forward ? scope.End : scope.Start);
  if (doc.Window) doc.Window->Repaint();

  const TDocRange story = SearchStoryRange(doc);
  const bool headerFooter = doc.EditedHeaderFooter != 0;
  bool yes = false;
  // A story of at most two paragraphs whose first holds no more than its mark is not worth a
  // question and counts as no.
  const bool trivial = story.End.Par - story.Start.Par <= 1 && doc.ParLength(story.Start.Par) <= 1;
  if (!trivial) {
    std::string text;
    uint8_t number;
    if (kind == skSelection) {
      text = headerFooter ? "Quorvane has finished searching the selection.\rWould you like to search the remainder "
                            "of the Header/Footer?"
                          : "Quorvane has finished searching the selection.\rWould you like to search the remainder "
                            "of this document?";
      number = 37;
    } else {
      text = headerFooter ? "Quorvane has reached one end of the Header/Footer.\rWould you like to relaunch "
                            "searching from the other end of the Header/Footer?"
                          : "Quorvane has reached one end of the document.\rWould you like to relaunch searching "
                            "from the other end of this document?";
      number = 19;
    }
    yes = ShowOptionalMessage(text, mkConfirmation, number) == mrYes;
  }
  if (yes) {
    MoveCaretRemovingSelection(doc, forward ? DocPosAt(story.Start.Par, 0) : LastPositionOf(doc, story.End.Par));
    // Each yes widens the scope by one step: selection, then the rest of the story outside it,
    // then the whole story. Only repeats in the whole story count towards kMaxContinueQuestions,
    // as the other two steps cannot repeat within a run.
    if (kind == skSelection) {
      SetSearchScopeKind(doc, skRemainder);
      SetSelectionToComplement(doc, *doc.SearchScope, story);
    } else if (kind == skRemainder) {
      SetSearchScopeKind(doc, skStory);
      SetStoryScope(doc);
    } else {
      ++Model.ContinueCounter;
    }
  } else {
    TFlagScope flags(doc);
    flags.On(kKeepViewFlag);
    flags.On(kNoRepaintFlag);
    saved.Restore(doc);
    // After Restore, because its caret move could otherwise change the scroll position again.
    doc.ScrollTo(scroll);
    SetSearchScopeKind(doc, kind);
    if (doc.Window) doc.Window->Repaint();
  }
  // Outside a run there is no EndRunFrame to release the key, so it is not taken.
  if (inRun_) HotKeyManager().RegisterEscapeKey();
  UpdateScopeDisplay();
  return yes;
}

void TFindReplaceForm::ReturnToFindOrigin(TDoc& doc) {
  const TDocPos origin = doc.SearchOrigin->Range(0).Start;
  // kMixed as paragraph means that no origin is recorded.
  if (origin.Par == kMixed) return;
  const TDocRange story = SearchStoryRange(doc);
  // Replacements may have shortened the text since the origin was noted, so it is brought into
  // range: offset 40 in a paragraph now 12 long becomes 11.
  const int32_t par = std::clamp(origin.Par, story.Start.Par, story.End.Par);
  const int32_t offset = std::clamp(origin.Offset, 0, std::max(0, doc.ParLength(par) - 1));
  const uint8_t kind = SearchScopeKind(doc);
  MoveCaretRemovingSelection(doc, DocPosAt(par, offset));
  SetSearchScopeKind(doc, kind);
  ScrollToMatch(doc);
  if (doc.Window) doc.Window->Repaint();
}

}  // namespace qv
