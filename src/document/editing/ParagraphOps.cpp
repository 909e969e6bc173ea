// Joining, splitting, sorting and moving paragraphs, and the workers of action kinds 19 to 22.
#include "document/editing/ParagraphOps.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "document/editing/ActionEntry.h"
#include "document/editing/EditServices.h"
#include "document/editing/Operations.h"
#include "document/editing/ParagraphMoveSteps.h"
#include "document/editing/TableSteps.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/model/DocServices.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"

namespace qv {

namespace {

// Joins, splits, sorts and moves whole paragraphs, each command working on paragraph numbers and
// reaching the text through deletions, insertions or recorded steps. Edits shift later offsets and
// paragraph numbers, so the loops either run backwards or correct their bounds as they go. Where a
// command sets the resulting caret and selection itself, it mostly leaves them in the document's
// current post actions. The workers registered at the end unpack the call's arguments and hand
// them to these commands; the sort worker also has a follow-up that can select duplicates.
constexpr uint8_t kJoinCaption = 24;
// Serves both as the number of the message text and as the id under which the optional message is
// shown.
constexpr uint8_t kDuplicatesQuestion = 43;
constexpr uint8_t kNbSpaceByte = 0xA0;

bool IsBlankCode(uint8_t c) {
  return c == ' ' || c == kNbSpaceByte || c == pcNbSpace || c == pcEnSpace || c == pcEmSpace ||
         c == pcQuarterEmSpace;
}

uint8_t LastCode(const TDoc& doc, int32_t par) {
  const TPar& p = *doc.Par(par);
  // An empty paragraph gives 0, so callers can compare the result with a mark code without testing
  // the length first.
  return p.Length() > 0 ? p.Codes.Data()[p.Length() - 1] : 0;
}

bool SmartSpacingOn() {
  return Options().Edit.SmartCutPaste;
}

// Checks a paragraph range given to a command.
void CheckParagraphRange(const TDoc& doc, int32_t first, int32_t last) {
  // Both ends are inclusive: first == last is one paragraph and passes, while last may be at most
  // the paragraph count minus one.
  if (first < 0 || last < first || last >= doc.ParCount())
    throw Exception("Paragraph range outside the document");
}

// The progress bar of a long command, ended however the command ends.
class TProgress {
 public:
  TProgress(bool show, const std::string& text, int32_t maximum) {
    if (!show) return;
    shell_ = EditShell();
    // If a progress display is already running, this object stays inactive by clearing shell_.
    // Otherwise its destructor would end a display that it did not begin.
    if (!shell_ || shell_->ShowingProgress()) {
      shell_ = nullptr;
      return;
    }
    shell_->BeginProgress(text, maximum);
  }
  ~TProgress() {
    // Runs on early returns and during exceptions too; complete_ is still false then unless
    // Complete() was reached, so the shell can tell a finished command from a broken one.
    if (shell_) shell_->EndProgress(complete_);
  }
  // A copy would hold the same shell pointer and end the progress a second time.
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  void Set(int32_t position) {
    if (shell_) shell_->SetProgress(position);
  }
  void Step() {
    if (shell_) shell_->StepProgress();
  }
  void Complete() { complete_ = true; }

 private:
  // Null means that no progress is shown, and the other methods then do nothing.
  IEditShell* shell_ = nullptr;
  bool complete_ = false;
};

// ---- Joining ----

class TJoiner {
 public:
  TJoiner(TDoc& doc, int32_t first, int32_t last) : doc_(doc), first_(first), last_(last) {}

  void Run() {
    const int32_t span = last_ - first_;
    // The bar appears above a span of 50. The line phase takes about a tenth of the span and the
    // junction phase one step per junction: a span of 100 gives a maximum of 110, with 10 for the
    // lines and 100 for the junctions.
    TProgress progress(
        span > 50, FormatText("Performing %s ...", {std::string(OperationCaption(kJoinCaption))}),
        span + span / 10);
    progress_ = &progress;
    // Taken before the line phase, because that phase can split a single paragraph into up to
    // three and so move last_.
    const bool single = first_ == last_;
    // The lines of each paragraph.
    if (doc_.HasSelection()) {
      for (int32_t a = first_; a <= last_; ++a) {
        // Paragraphs that the line step adds lie directly after a, so both the end of the range
        // and the loop index move past them; the next pass then meets the next original paragraph.
        const int32_t added = LineStep(a);
        last_ += added;
        a += added;
      }
    }
    // One paragraph has no junctions (the lines it gave stay apart).
    if (single) {
      if (changes_ == 0)
        ShowInformation(
            FormatText("The \"%s\" operation can only be applied to a multiple selection of "
                       "paragraphs.\rMake a selection of paragraphs and try again.",
                       {std::string(OperationCaption(kJoinCaption))}));
      progress.Complete();
      return;
    }
    if (changes_ > 0) SelectParagraphs(first_, last_);
    // Separators: junctions next to a blank paragraph stay.
    int32_t separators = 0;
    // For the paragraphs A, B, blank, C the junctions are A-B, B-blank and blank-C. Two of them
    // touch the blank, so separators is 2 and one junction is left to join, giving AB, blank, C.
    for (int32_t i = last_ - 1; i >= first_; --i)
      if (IsBlankParagraph(doc_, i) || IsBlankParagraph(doc_, i + 1)) ++separators;
    if (last_ - first_ > separators) {
      Collapse();
      for (int32_t i = first_; i < last_;) {
        progress.Step();
        if (IsBlankParagraph(doc_, i) || IsBlankParagraph(doc_, i + 1)) {
          ++i;
          continue;
        }
        const int32_t before = doc_.ParCount();
        const int32_t length = doc_.ParLength(i);
        // Deletes just the last code of paragraph i, its mark, which lets the next paragraph flow
        // into it. When that succeeds i stays put, so the merged paragraph is tested against its
        // new neighbour.
        DeleteFragment(doc_, nullptr, DocPosAt(i, length - 1), DocPosAt(i + 1, 0), ifSmartSpacing);
        ++changes_;
        if (doc_.ParCount() < before) {
          --last_;
        } else {
          ++i;  // a mark the deletion rules keep (a cell end): go on past it
        }
      }
      // Joined text leaves one paragraph more than there are kept separators, hence first_ +
      // separators as the inclusive end. The limit last_ keeps the selection inside the range that
      // remains.
      SelectParagraphs(first_, std::min(first_ + separators, last_));
    }
    progress.Complete();
  }

 private:
  // Collapses the selection before the first change of the command.
  void Collapse() {
    // Deferred until something is about to change, so a join that finds nothing to do leaves the
    // user's selection as it was.
    if (collapsed_) return;
    collapsed_ = true;
    if (changes_ > 0) return;
    TFlagScope scope(doc_);
    scope.On(dfNoSelectionRepaint);
    CollapseSelection(doc_, 0);
  }

  void SelectParagraphs(int32_t from, int32_t to) {
    TPostActions& post = doc_.CurrentPostActions();
    // The end offset is the full length, so the mark of the last paragraph is part of the
    // selection.
    post.Selection->SetSingle(from, 0, to, doc_.ParLength(to));
  }

  void DeleteOne(int32_t par, int32_t from, int32_t to, uint16_t flags) {
    Collapse();
    DeleteFragment(doc_, nullptr, DocPosAt(par, from), DocPosAt(par, to), flags);
    ++changes_;
  }

  void InsertMark(int32_t par, int32_t offset) {
    TFlagScope scope(doc_);
    scope.On(dfKeepTypingFont);
    const TDocPos at = DocPosAt(par, offset);
    UpdateTypingFormat(doc_, at, true);
    InsertPlainText(doc_, "\r", at, 0);
  }

  // The line step on paragraph a; returns the paragraphs it added.
  int32_t LineStep(int32_t a) {
    int32_t worked = a;
    int32_t added = 0;
    const int32_t changesBefore = changes_;
    // This refers to the live selection, which the first DeleteOne collapses. The offsets s and e
    // are therefore copied out before anything is deleted.
    const TCompoundFragment& sel = *doc_.Selection;
    if (doc_.HasSelection() && sel.Count() == 1 && sel.Range(0).Start.Par == a &&
        sel.Range(0).End.Par == a) {
      // The selected lines become a paragraph of their own.
      const int32_t n = doc_.ParLength(a);
      const uint8_t* c = doc_.Par(a)->Codes.Data();
      // s and e are widened to whole lines: s moves back to just after a line break or to 0, e
      // forward to just after a line break or to the paragraph's length. With "ab", break, "cd",
      // break, "ef", mark and the selection 3..4, s becomes 3 and e becomes 6.
      int32_t s = std::clamp(sel.Range(0).Start.Offset, 0, n);
      int32_t e = std::clamp(sel.Range(0).End.Offset, 0, n);
      while (s > 0 && c[s - 1] != pcLineBreak) --s;
      while (e < n && (e == 0 || c[e - 1] != pcLineBreak)) ++e;
      // The tail is cut off before the head, because an edit at e leaves the smaller offset s
      // valid. In the example the break at 5 becomes a mark first, then the one at 2, and added
      // ends as 2.
      if (e < n) {
        int32_t from = e - 1;
        // Blanks before the break are deleted along with it, but not beyond the start of the
        // selected lines.
        if (SmartSpacingOn())
          while (from > s && IsBlankCode(c[from - 1])) --from;
        DeleteOne(a, from, e, 0);
        InsertMark(a, from);
        ++added;
      }
      if (s > 0) {
        DeleteOne(a, s - 1, s, 0);
        InsertMark(a, s - 1);
        ++added;
        // The text before the selection is now paragraph a, so the selected lines have moved one
        // paragraph down.
        worked = a + 1;
      }
    }
    // Single line breaks, from the end backwards.
    for (int32_t k = doc_.ParLength(worked) - 2; k >= 0; --k) {
      // A deletion can shorten the paragraph by more than the break itself, so the length is read
      // again on each pass. If k has fallen beyond the last testable position, it is set to n - 1
      // and the loop's decrement resumes at n - 2, which keeps c[k + 1] in range.
      const int32_t n = doc_.ParLength(worked);
      if (k > n - 2) {
        k = n - 1;
        continue;
      }
      const uint8_t* c = doc_.Par(worked)->Codes.Data();
      // Breaks that stand next to another break are kept, so a run of two or more survives as a
      // visible gap: in "a", break, "b", break, break, "c" the first break alone is removed.
      if (c[k] != pcLineBreak || (k > 0 && c[k - 1] == pcLineBreak) || c[k + 1] == pcLineBreak)
        continue;
      DeleteOne(worked, k, k + 1, ifSmartSpacing);
    }
    if (changes_ > changesBefore) SelectParagraphs(worked, worked);
    progress_->Set((a - first_) / 10);
    return added;
  }

  TDoc& doc_;
  int32_t first_;
  int32_t last_;
  // Counts deletions, not inserted marks; zero after the line phase means that the document is
  // still untouched.
  int32_t changes_ = 0;
  bool collapsed_ = false;
  TProgress* progress_ = nullptr;
};

// ---- Splitting ----

// The offsets at which the paragraph's displayed lines after the first start.
std::vector<int32_t> LineStarts(TDoc& doc, IEditView& view, int32_t par) {
  std::vector<int32_t> starts;
  const int32_t n = doc.ParLength(par);
  TDocPos pos = DocPosAt(par, 0);
  for (;;) {
    TDocPos lineStart{};
    TDocPos next{};
    // Each query starts at the line start found before, so the offsets come out in ascending
    // order. The test that follows also ends the loop when the view reports no advance.
    view.LineBounds(doc, pos, lineStart, next);
    // A line start must lie inside the paragraph and after the one before.
    if (next.Par != par || next.Offset <= pos.Offset || next.Offset >= n) break;
    starts.push_back(next.Offset);
    pos = next;
  }
  return starts;
}

// ---- Moving ----

constexpr const char* kNotOnNotes = "This operation is not possible on footnotes/endnotes.";
constexpr const char* kNotOnTables = "This operation is not possible on tables.";
constexpr const char* kNotOnMultiple =
    "Currently, a number of non-contiguous fragments are selected in this document. This "
    "operation cannot be applied to such a multiple selection.\r\rPlease, select a single "
    "fragment and try again.";

}  // namespace

bool IsBlankParagraph(const TDoc& doc, int32_t par) {
  const TPar& p = *doc.Par(par);
  const uint8_t* c = p.Codes.Data();
  // The last code is not examined, so a paragraph made of nothing but its mark is blank, whatever
  // kind of mark it is, and so is an empty one.
  for (int32_t i = 0; i + 1 < p.Length(); ++i)
    if (!IsBlankCode(c[i])) return false;
  return true;
}

void JoinParagraphs(TDoc& doc, int32_t first, int32_t last) {
  CheckParagraphRange(doc, first, last);
  TJoiner(doc, first, last).Run();
}

void SplitParagraphs(TDoc& doc, int32_t first, int32_t last) {
  CheckParagraphRange(doc, first, last);
  IEditView* view = EditView();
  if (!view) return;
  if (first == last && (doc.ParLength(first) == 0 || !view->IsLaidOut(doc, first))) return;
  // A copy, since the selection is collapsed next; it is put back if no paragraph turns out to
  // have a second line.
  const TDocRange remembered = doc.Selection->Range(0);
  {
    TFlagScope scope(doc);
    scope.On(dfNoSelectionRepaint);
    CollapseSelection(doc, 0);
  }
  // Comes before the layout tests in the loop, which skip paragraphs that are not laid out.
  if (IDocLayout* layout = DocLayout()) layout->EnsureParagraphPaginated(doc, last);
  const uint16_t flags = SmartSpacingOn() ? ifSmartSpacing : 0;
  int32_t added = 0;
  // Both loops run backwards, so a new mark does not shift the offsets and paragraph numbers still
  // to be handled. The line starts of a paragraph are all collected before its first insertion
  // changes the text.
  for (int32_t p = last; p >= first; --p) {
    if (!view->IsLaidOut(doc, p)) continue;
    const std::vector<int32_t> starts = LineStarts(doc, *view, p);
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
      const TDocPos at = DocPosAt(p, *it);
      UpdateTypingFormat(doc, at, true);
      InsertPlainText(doc, "\r", at, flags);
    }
    added += static_cast<int32_t>(starts.size());
  }
  if (added == 0) {
    TFlagScope scope(doc);
    scope.On(dfNoSelectionRepaint);
    SetSelection(doc, remembered.Start.Par, remembered.Start.Offset, remembered.End.Par,
                 remembered.End.Offset, ssNoCommandRefresh);
    return;
  }
  // Each inserted mark adds one paragraph: for 4..5 with three and two displayed lines, added is 2
  // + 1 = 3 and the result covers 4..8.
  const int32_t end = last + added;
  TPostActions& post = doc.CurrentPostActions();
  post.Caret = DocPosAt(end, std::max(doc.ParLength(end) - 1, 0));
  post.Selection->SetSingle(first, 0, end, doc.ParLength(end));
}

bool SortParagraphs(TDoc& doc, int32_t first, int32_t last, bool descending) {
  CheckParagraphRange(doc, first, last);
  bool sorted = false;
  // Cuts the range into groups and sorts each by itself, so paragraphs do not cross cell borders.
  // With 0 and 1 plain, 2 and 3 one cell and 4 a row end, the groups are 0..1, 2..3 and 4. Groups
  // of one paragraph record no step.
  for (int32_t c = first; c < last;) {
    int32_t e = c;
    if (EndsWithCellMark(doc, c)) {
      // A cell's only paragraph or a row end: a group of its own.
    } else if (IsTableParagraph(doc, c)) {
      while (e < last && !EndsWithCellMark(doc, e)) ++e;
    } else {
      while (e < last && !IsTableParagraph(doc, e + 1)) ++e;
    }
    if (e > c) {
      RecordStep(doc, std::make_unique<TSortParsOperation>(doc, descending, c, e));
      sorted = true;
      TPostActions& post = doc.CurrentPostActions();
      post.Caret = DocPosAt(std::clamp(doc.Caret.Par, 0, doc.ParCount() - 1), 0);
      post.Selection->SetSingle(first, 0, last, doc.ParLength(last));
    }
    c = e + 1;
  }
  return sorted;
}

std::vector<int32_t> DuplicateParagraphs(const TDoc& doc, int32_t first, int32_t last) {
  std::vector<int32_t> list;
  first = std::max(first, 0);
  last = std::min(last, doc.ParCount() - 1);
  // Compares neighbours only, so equal paragraphs are found reliably once they stand together. The
  // first of a run is not listed: for a, a, a, b starting at 0 the result is 1 and 2. The codes
  // are compared, not the formats, and bounds outside the document are clamped rather than raised.
  for (int32_t p = first + 1; p <= last; ++p) {
    const TPar& a = *doc.Par(p - 1);
    const TPar& b = *doc.Par(p);
    if (a.Length() == b.Length() &&
        std::memcmp(a.Codes.Data(), b.Codes.Data(), static_cast<size_t>(a.Length())) == 0)
      list.push_back(p);
  }
  return list;
}

void MoveParagraphs(TDoc& doc, int32_t direction) {
  const bool inTable = SelectionWithinOneTable(doc);
  const bool hadSelection = doc.HasSelection();
  TPooledFragment block(GetSelectedParagraphs(doc));
  TCompoundFragment& f = *block;
  // Table paragraphs move by whole rows: a range that starts or ends in a row takes in the
  // whole row, so that no row is ever cut apart.
  for (int32_t i = 0; i < f.Count(); ++i) {
    TDocRange& r = f.Range(i);
    if (IsTableParagraph(doc, r.Start.Par)) {
      TDocRange row;
      GetRowRange(doc, r.Start.Par, row);
      r.Start = DocPosAt(row.Start.Par, 0);
    }
    if (IsTableParagraph(doc, r.End.Par)) {
      TDocRange row;
      GetRowRange(doc, r.End.Par, row);
      r.End = DocPosAt(row.End.Par, doc.ParLength(row.End.Par));
    }
  }
  // Ranges in several cells of one row have all been widened to that same row, so the fragment is
  // normalised before its ranges are counted below.
  NormalizeSelectionFragment(doc, f);
  const int32_t p = f.Range(0).Start.Par;
  const int32_t story = doc.StoryOfParagraph(p);
  if (story == stFootnotes || story == stEndnotes) {
    ShowInformation(kNotOnNotes);
    return;
  }
  if (f.Count() >= 2) {
    ShowInformation(inTable ? kNotOnTables : kNotOnMultiple);
    return;
  }
  const int32_t last = f.Range(0).End.Par;
  const int32_t n = last - p + 1;
  const int32_t s0 = doc.StoryFirstParagraph(story);
  const int32_t s1 = s0 + doc.StoryCounts[story] - 1;
  if (last > s1) return;  // a block across stories does not move
  int32_t target;
  if (direction < 0) {
    if (p <= s0) return;
    // Moving the story's last paragraph up would leave the paragraph above as the story's end,
    // which is refused when that is a table row or a section break. The downward branch refuses
    // the mirrored case.
    if (last >= s1 && IsTableParagraph(doc, p - 1)) return;
    if (last >= s1 && LastCode(doc, p - 1) == pcSectionBreak) return;
    target = p - 1;
    if (IsTableParagraph(doc, target)) {
      TDocRange row;
      GetRowRange(doc, target, row);
      target = row.Start.Par;
    }
  } else {
    if (last >= s1) return;
    if (IsTableParagraph(doc, last) && last + 1 >= s1) return;
    if (LastCode(doc, last) == pcSectionBreak && last + 1 >= s1) return;
    // The paragraph below is passed, or the whole row it starts.
    const int32_t below = last + 1;
    // The target is a paragraph number from before the move, hence one past the paragraph being
    // passed.
    target = below + 1;
    if (IsTableParagraph(doc, below)) {
      TDocRange row;
      GetRowRange(doc, below, row);
      target = row.End.Par + 1;
    }
  }
  const int32_t caretOffset = doc.Caret.Offset;
  MoveParagraphsStep(doc, p, last, false, target);
  // Going down, the n paragraphs of the block leave their old place first: block 3..4 with target
  // 6 lands on 4..5. Going up, the block starts at the target itself.
  const int32_t newFirst = direction < 0 ? target : target - n;
  const int32_t newLast = newFirst + n - 1;
  TPostActions& post = doc.CurrentPostActions();
  if (inTable || hadSelection) {
    post.Selection->SetSingle(newFirst, 0, newLast, doc.ParLength(newLast));
    doc.SetFlag(dfKeepWorkerCaret, true);
    post.Caret = direction < 0 ? DocPosAt(newFirst, 0)
                               : DocPosAt(newLast, std::max(doc.ParLength(newLast) - 1, 0));
  } else {
    // Without a selection the caret keeps its offset in the moved paragraph, limited to the
    // position before its mark.
    const int32_t offset = std::clamp(caretOffset, 0, std::max(doc.ParLength(newFirst) - 1, 0));
    post.Caret = DocPosAt(newFirst, offset);
    post.Selection->SetSingle(newFirst, offset, newFirst, offset);
  }
  doc.SetFlag(dfScrollWithMargins, true);
  // After a downward move target is the paragraph just behind the block and may equal the
  // paragraph count, hence the bounds test.
  for (const int32_t q : {target, newLast, newFirst})
    if (q < doc.ParCount() && IsTableParagraph(doc, q)) NormalizeTable(doc, q);
}

void RegisterParagraphWorkers() {
  SetActionWorker(19, TActionWorker([](TActionCall& call) {
                    // The arguments are the first and last paragraph, both inclusive.
                    JoinParagraphs(call.Doc, call.Args.Get<const int32_t>(0),
                                   call.Args.Get<const int32_t>(1));
                    return true;
                  }));
  SetActionWorker(20, TActionWorker([](TActionCall& call) {
                    SplitParagraphs(call.Doc, call.Args.Get<const int32_t>(0),
                                    call.Args.Get<const int32_t>(1));
                    return true;
                  }));
  TActionWorker sort([](TActionCall& call) {
    return SortParagraphs(call.Doc, call.Args.Get<const int32_t>(0),
                          call.Args.Get<const int32_t>(1), call.Args.Get<const uint8_t>(2) != 0);
  });
  // After a sort, paragraphs equal to the one before them may be selected together.
  sort.Always = [](TActionCall& call) {
    if (!call.Result) return;
    TDoc& doc = call.Doc;
    const std::vector<int32_t> list =
        DuplicateParagraphs(doc, call.Args.Get<const int32_t>(0), call.Args.Get<const int32_t>(1));
    if (list.empty()) return;
    if (ShowOptionalMessage(OptionalMessageText(kDuplicatesQuestion), mkConfirmation,
                            kDuplicatesQuestion) != mrYes)
      return;
    // This selection is written straight into the document instead of the post actions, so the
    // anchor, the current formats, the interface refresh and the repaint are all handled here as
    // well.
    MakeDocPos(list.front(), 0, doc.Caret);
    TCompoundFragment& sel = *doc.Selection;
    sel.Reset();
    sel.SetCount(static_cast<int32_t>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
      const int32_t p = list[i];
      sel.Range(static_cast<int32_t>(i)) = TDocRange{DocPosAt(p, 0), DocPosAt(p, doc.ParLength(p))};
    }
    NormalizeSelectionFragment(doc, sel);
    doc.Anchor = sel.Range(0).Start;
    UpdateCurrentFormats(doc);
    if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
    if (doc.Window) doc.Window->Repaint();
  };
  SetActionWorker(21, std::move(sort));
  SetActionWorker(22, TActionWorker([](TActionCall& call) {
                    // A negative argument moves the block up; any other value, zero included,
                    // moves it down.
                    MoveParagraphs(call.Doc, call.Args.Get<const int32_t>(0));
                    return true;
                  }));
}

}  // namespace qv
