/*
 * Edits headers and footers in place on a laid-out page, and builds the page-number and
 * link-to-previous commands on top of that. EditHeaderFooter enters or leaves the mode; on entry
 * it creates the first section's absent entries and hands over to ActivateHeaderFooter, which
 * picks the entry, evaluates its page fields and places the caret. The state is shared through the
 * document: the entry's handle, its page and its paragraph range, which has to be recomputed by
 * UpdateEditedHeaderFooterRange whenever the handle or the text changes. After later edits or
 * repagination, KeepHeaderFooterAfterEdit and RefreshHeaderFooterEditing bring that state back in
 * line with the layout. Text goes in as encoded tag streams, and a section adopts an entry through
 * a separate change to its slots.
 */
#include "document/editing/HeaderFooter.h"

#include <algorithm>
#include <memory>
#include <string>

#include "document/editing/ActionEntry.h"
#include "document/editing/BuiltInStyles.h"
#include "document/editing/Editing.h"
#include "document/editing/Formatting.h"
#include "document/editing/InsertDocument.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionActions.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/model/DocPictures.h"
#include "document/model/Styles.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "foundation/ICommandManager.h"
#include "foundation/MessageBoxes.h"
#include "generated/CommandIds.h"

namespace qv {

namespace {

constexpr uint8_t kHeaderFooterCaption = 51;
constexpr uint8_t kPageNumbersCaption = 53;

// Null outside the mode, so callers use the result both as the mode test and as the entry. The
// field may already have left doc.Fields; UpdateEditedHeaderFooterRange checks for that.
TField* EditedField(const TDoc& doc) {
  return doc.IsHeaderFooterEdited() ? HandleTo<TField>(doc.EditedHeaderFooter) : nullptr;
}

void RefreshMainWindow() {
  if (IDocShell* shell = DocShell()) shell->RefreshMainWindow();
}

void Repaint(TDoc& doc) {
  if (doc.Window) doc.Window->Repaint();
}

// Keeps a position on an existing paragraph and inside it.
TDocPos ClampPos(const TDoc& doc, TDocPos pos) {
  // Without paragraphs the upper bound would be -1, below the lower bound, which std::clamp does
  // not allow.
  if (doc.ParCount() == 0) return TDocPos{};
  pos.Par = std::clamp(pos.Par, 0, doc.ParCount() - 1);
  // The last valid offset is the paragraph mark at length - 1: with length 5, offset 9 becomes 4.
  // The inner max keeps the bounds ordered for a length of 0.
  pos.Offset = std::clamp(pos.Offset, 0, std::max(0, doc.ParLength(pos.Par) - 1));
  return pos;
}

// Caret, selection and anchor are set to the same clamped position before the layout is told, so
// no old selection stays behind the moved caret.
void MoveCaret(TDoc& doc, const TDocPos& pos) {
  doc.Caret = ClampPos(doc, pos);
  doc.Selection->SetSingle(doc.Caret.Par, doc.Caret.Offset, doc.Caret.Par, doc.Caret.Offset);
  doc.Anchor = doc.Caret;
  if (IDocLayout* layout = DocLayout()) layout->MoveCaretTo(doc, doc.Caret);
}

// Unlike MoveCaret this leaves the anchor and the layout alone; it drops the selected range at the
// present caret.
void CollapseSelection(TDoc& doc) {
  doc.Selection->SetSingle(doc.Caret.Par, doc.Caret.Offset, doc.Caret.Par, doc.Caret.Offset);
}

// The range is a snapshot. Inserting, deleting or updating fields can shift it, so callers ask
// again after each such change instead of keeping the old value.
TDocRange FieldRange(TDoc& doc, const TField& field) {
  TDocRange range;
  GetFieldRange(doc, field, range);
  return range;
}

// Updates the page-dependent fields of the header/footer for the page inside an unrecorded
// operation (flag 92 on while they are evaluated).
void UpdateHeaderFooterPageFields(TDoc& doc, TField* field, int32_t page) {
  IEditContent* content = EditContent();
  if (!field || !content) return;
  IDocLayout* layout = DocLayout();
  doc.SetFlag(dfPageFieldsEval, true);
  // Page indexes are zero-based here while this member counts from one: page 0 is stored as 1.
  doc.HeaderFooterPage = page + 1;
  doc.HeaderFooterSection = layout ? layout->PageFirstSection(doc, page) : nullptr;
  const TDocPos caret = doc.Caret;
  std::vector<int32_t> codes;
  // Turns the IsPageDependentFieldCode table into the list that UpdateFields takes;
  // RestoreFieldResults scans the same range.
  for (int32_t code = 0; code <= 95; ++code)
    if (IsPageDependentFieldCode(code)) codes.push_back(code);
  doc.BeginOperation(nullptr);
  try {
    content->UpdateFields(doc, FieldRange(doc, *field), codes);
  } catch (...) {
    // The operation and the flag are both closed before rethrowing, otherwise the document would
    // stay inside an open operation.
    doc.EndOperation();
    doc.SetFlag(dfPageFieldsEval, false);
    throw;
  }
  doc.EndOperation();
  // New results can be shorter or longer than the old ones, so the saved caret may lie past the
  // end of its paragraph.
  doc.Caret = ClampPos(doc, caret);
  doc.SetFlag(dfPageFieldsEval, false);
}

// The caret's page (-1 when the layout cannot tell).
int32_t CaretPage(TDoc& doc) {
  IDocLayout* layout = DocLayout();
  if (!layout) return -1;
  TDocPos pos = doc.Caret;
  // Works on a copy, so the caret itself stays put. The preset -1 is what comes back if the layout
  // assigns no page.
  pos.Page = -1;
  layout->LocatePosition(doc, pos);
  return pos.Page;
}

// Walks a paragraph's stream: fn(tag code, value, position before the tag) for tags, and
// counts positions.
template <class Fn>
void ForEachParTag(const TPar& par, Fn fn) {
  const uint8_t* d = par.Text.Data();
  const int32_t n = par.Text.Count();
  int32_t pos = 0;
  for (int32_t i = 0; i < n;) {
    // A zero byte starts a tag only when a whole tag still fits; this keeps the reads below inside
    // the buffer. A zero byte too near the end counts as one ordinary position.
    if (d[i] == 0 && i + kTagSize <= n) {
      const uint8_t code = d[i + 1];
      // The value is stored low byte first after the code and one skipped byte: bytes 2, 1, 0, 0
      // give 258.
      const uint32_t value = uint32_t{d[i + 3]} | uint32_t{d[i + 4]} << 8 |
                             uint32_t{d[i + 5]} << 16 | uint32_t{d[i + 6]} << 24;
      fn(code, value, pos);
      // Only codes from tcSpecial to tcObject take up a position; other tags are zero-width. The
      // callback runs before the increment, so it sees the position in front of the tag.
      if (code >= tcSpecial && code <= tcObject) ++pos;
      i += kTagSize;
    } else {
      ++pos;
      ++i;
    }
  }
}

// The paragraph has no text, or holds exactly one PAGE field that reaches from its start to
// its paragraph mark.
bool IsEmptyOrPageNumber(const TPar& par) {
  const int32_t length = par.Length();
  // A length of 1 is the paragraph mark alone.
  if (length <= 1) return true;
  TField* page = nullptr;
  int32_t start = -1;
  int32_t end = -1;
  ForEachParTag(par, [&](uint8_t code, uint32_t value, int32_t pos) {
    TField* f = (code == tcFieldStart || code == tcFieldEnd) ? HandleTo<TField>(value) : nullptr;
    if (!f || f->EntryType != etField) return;
    // Only a PAGE field starting at position 0 is taken, and the first one wins. The end tag is
    // then matched by the same field object, so the end of another field inside or behind it does
    // not count.
    if (code == tcFieldStart && !page && pos == 0 && f->FieldCode == kPageFieldCode) {
      page = f;
      start = pos;
    } else if (code == tcFieldEnd && f == page && end < 0) {
      end = pos;
    }
  });
  // Position length - 1 belongs to the paragraph mark, so text before or after the field makes the
  // test fail.
  return page && start == 0 && end == length - 1;
}

// Removes every position but the terminator of the paragraph (the paragraph keeps its
// marks).
void EmptyParagraph(TDoc& doc, int32_t par) {
  const int32_t length = doc.ParLength(par);
  if (length <= 1) return;
  TDocPos start;
  TDocPos end;
  MakeDocPos(par, 0, start);
  // The end is exclusive: in a paragraph of length 6, offsets 0 to 4 go and the mark at 5 stays.
  MakeDocPos(par, length - 1, end);
  DeleteFragment(doc, nullptr, start, end, delPlain);
}

// Inserts a PAGE field at the position (its result is computed by the field update).
void InsertPageField(TDoc& doc, const TDocPos& pos) {
  auto* field = new TField(etField, kPageFieldCode);
  field->Instruction = u"PAGE";
  TMemory text;
  AppendTag(text, tcFieldStart, field->Handle());
  text.AppendBuffer(reinterpret_cast<const uint8_t*>("1"), 1);
  AppendTag(text, tcFieldEnd, field->Handle());
  try {
    TFlagScope flags(doc);
    flags.On(dfInsertingNoteText);
    // Zero paragraph ends: the field joins the paragraph already at the position instead of
    // creating one.
    InsertEncodedText(doc, text, pos, 0, static_cast<uint8_t>(stHeadersFooters), 0);
  } catch (...) {
    // Once the document's field list holds the field it is no longer ours to free; deleting it
    // then would leave the list with a dangling pointer.
    if (!doc.Fields.Contains(field)) delete field;
    throw;
  }
  if (IEditContent* content = EditContent()) {
    TDocRange range = FieldRange(doc, *field);
    content->UpdateFields(doc, range, {kPageFieldCode});
  }
}

// Declared ahead because ActivateHeaderFooter calls it before its definition in the second unnamed
// namespace.
void ActivateWithFlags(TDoc& doc, TField* field, int32_t page);

}  // namespace

// A fixed table; any code not listed, negative ones included, yields false.
bool IsPageDependentFieldCode(int32_t code) {
  switch (code) {
    case 10:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 26:
    case 27:
    case 28:
    case 29:
    case 31:
    case 32:
    case 33:
    case 37:
    case 65:
    case 66:
    case 69:
    case 72:
      return true;
    default:
      return false;
  }
}

// Returns a copy, so changing the array leaves the section as it is. New slots take effect through
// ChangeSectionHeaders.
std::array<uint32_t, kHeaderFooterSlots> SectionHeaderFooters(const TSection& section) {
  return section.HeaderFooters;
}

// The order matters: the field end stands behind the paragraph mark but before byte 29, so the
// entry encloses its mark while still belonging to that paragraph. The optional format record
// follows the paragraph end it describes. The field must already have its handle.
void AppendEmptyHeaderFooterText(TMemory& text, TField* field, int32_t sizeTag,
                                 const TParFormat* format) {
  AppendTag(text, tcFieldStart, field->Handle());
  if (sizeTag > 0) AppendTag(text, static_cast<uint8_t>(caSize), static_cast<uint32_t>(sizeTag));
  AppendTag(text, tcSpecial, pcParMark);
  AppendTag(text, tcFieldEnd, field->Handle());
  text.AppendByte(29);
  if (format) AppendParFormatRecord(text, *format);
}

void InsertAtStoryStart(TDoc& doc, int32_t story, const TMemory& text, int32_t parEnds,
                        uint16_t insertFlags) {
  const int32_t first = doc.StoryFirstParagraph(story);
  // If any paragraph exists at that index, even one of a later story, it serves as the insertion
  // point. With 12 paragraphs and a first index of 12 there is none, and the append path below
  // runs.
  if (first < doc.ParCount()) {
    InsertEncodedText(doc, text, DocPosAt(first, 0), parEnds, static_cast<uint8_t>(story),
                      insertFlags);
    return;
  }
  // The story and every one after it are empty: the paragraphs are appended.
  CheckEncodedContent(text, parEnds);
  // This path builds the insertion step itself, so the content is checked first and the story
  // number has to be set by hand. RecordStep takes over the step.
  auto step = std::make_unique<TInsDelOperation>(doc, false);
  step->Content.Assign(text);
  step->StartParagraph = first;
  step->StartOffset = 0;
  step->ParagraphBreaks = parEnds;
  step->Story = static_cast<uint8_t>(story);
  step->OwnsObjects = 1;
  RecordStep(doc, std::move(step));
}

void InsertAtHeaderFooterStart(TDoc& doc, const TMemory& text, int32_t parEnds) {
  TFlagScope flags(doc);
  flags.On(dfInsertingNoteText);
  InsertAtStoryStart(doc, stHeadersFooters, text, parEnds, 0);
}

std::vector<int32_t> EnsureBuiltinStyles(TDoc& doc, const std::vector<int32_t>& ids) {
  std::vector<int32_t> result(ids.size(), -1);
  if (!doc.Styles) return result;
  ImportMissingBuiltInStyles(doc);
  for (int32_t id : ids) ImportBuiltInStyle(doc, id);
  // Indexes are looked up after all imports have run, so they describe the finished style list.
  // result[i] belongs to ids[i]; without a style list every entry stays -1.
  for (size_t i = 0; i < ids.size(); ++i) result[i] = doc.Styles->FindById(ids[i]);
  return result;
}

// Call this after any change of the edited handle or of text before or inside the entry. It can
// itself end the mode, so callers that go on afterwards must test the mode again.
void UpdateEditedHeaderFooterRange(TDoc& doc) {
  TField* field = EditedField(doc);
  if (!field || !doc.Fields.Contains(field)) {
    if (field) doc.EditedHeaderFooter = 0;  // the entry was removed: the mode ends
    doc.EditedFirstPar = -1;
    doc.EditedLastPar = -1;
    return;
  }
  const TDocRange range = FieldRange(doc, *field);
  doc.EditedFirstPar = range.Start.Par;
  // Keeps the last paragraph from falling before the first, so loops over the range visit at least
  // one paragraph.
  doc.EditedLastPar = std::max(range.Start.Par, range.End.Par);
}

void EndHeaderFooterEditing(TDoc& doc) {
  if (!doc.IsHeaderFooterEdited()) return;
  // The box is emptied while the handle and page still describe the entry being left.
  if (IDocLayout* layout = DocLayout())
    layout->ClearHeaderFooterBox(doc, doc.EditedHeaderFooterPage);
  doc.EditedHeaderFooter = 0;
  doc.EditedFirstPar = -1;
  doc.EditedLastPar = -1;
}

void EditHeaderFooter(TDoc& doc, bool pageGiven, int32_t page, const TDocPos& pos) {
  IDocLayout* layout = DocLayout();
  // 1. Leaving.
  if (doc.IsHeaderFooterEdited()) {
    {
      // The inner block limits the flag to collapsing and leaving; the notification and repaint
      // below run outside it.
      TFlagScope flags(doc);
      flags.On(dfNoSelectionRepaint);
      CollapseSelection(doc);
      EndHeaderFooterEditing(doc);
    }
    doc.NotifyContentChanged();
    // A real position replaces the saved caret, then MoveCaret clamps whichever one is used, since
    // paragraphs may have changed since the mode was entered.
    if (pos.Par != kMixed) doc.SavedCaret = pos;
    MoveCaret(doc, doc.SavedCaret);
    Repaint(doc);
    RefreshMainWindow();
    return;
  }
  // 2. Entering: the caret goes to the page first.
  doc.SavedCaret = doc.Caret;
  // A caret already on the requested page is left where it is. An unknown caret page is -1, which
  // differs from any valid page and so causes the move.
  if (pageGiven && layout && CaretPage(doc) != page) {
    TDocPos start;
    if (layout->PageBodyStart(doc, page, start)) {
      TFlagScope flags(doc);
      flags.On(dfKeepView);
      MoveCaret(doc, start);
    }
  }
  // 3. Print layout, white space between pages shown.
  ICommandManager& commands = CommandManager();
  if (doc.PrintPreview) commands.ExecuteCommand(cmd::PrintPreview);
  doc.SetViewMode(vmPrintLayout);
  if (DocOptions().HideWhiteSpace()) commands.ExecuteCommand(cmd::HideShowWhiteSpace);
  // 4. The first section's missing slots, 5 down to 0, in one operation.
  auto op = std::make_unique<TOperation>(doc, kHeaderFooterCaption);
  doc.BeginOperation(op.get());
  const TDocPos caret = doc.Caret;
  TCompoundFragment* selection = GetFragment();
  // The selection is kept in a borrowed fragment, which goes back through PutFragment on the
  // normal and the failing path alike.
  selection->Assign(*doc.Selection);
  TSection* first = doc.SectionCount() > 0 ? doc.SectionAt(0) : nullptr;
  try {
    if (first) {
      TSensitiveOperation sensitive(doc);
      // Starts from the present handles, so slots that already have an entry keep it when the
      // whole array is written back.
      std::array<uint32_t, kHeaderFooterSlots> headers = first->HeaderFooters;
      bool missing = false;
      for (int32_t slot = 0; slot < kHeaderFooterSlots; ++slot)
        missing = missing || !first->HeaderFooter(slot);
      if (missing) {
        const std::vector<int32_t> styles = EnsureBuiltinStyles(doc, {siHeader, siFooter});
        // Each entry is inserted at the start of the story, so going backwards leaves them in slot
        // order. If slots 1 and 3 are absent, 3 goes in first and 1 then lands ahead of it.
        for (int32_t slot = kHeaderFooterSlots - 1; slot >= 0; --slot) {
          if (first->HeaderFooter(slot)) continue;
          auto* field = new TField(etHeaderFooterText, 0);
          TParFormat format = DefaultParFormat();
          const int32_t style = styles[IsHeaderSlot(slot) ? 0 : 1];
          // A style index of -1 leaves the default paragraph format in place.
          if (style >= 0) format[paStyle] = style;
          TMemory text;
          AppendEmptyHeaderFooterText(text, field, 0, &format);
          try {
            InsertAtHeaderFooterStart(doc, text, 1);
          } catch (...) {
            if (!doc.Fields.Contains(field)) delete field;
            throw;
          }
          headers[static_cast<size_t>(slot)] = field->Handle();
        }
        // The slots change once, after all texts are in, so the section does not name an entry
        // that is not yet in the document.
        ChangeSectionHeaders(doc, first, headers);
      }
    }
  } catch (...) {
    doc.EndOperation();
    PutFragment(selection);
    throw;
  }
  doc.EndOperation();
  // 5. An empty operation is dropped; else caret and selection come back and it commits.
  if (!op->IsEmpty()) {
    doc.Caret = ClampPos(doc, caret);
    doc.Selection->Assign(*selection);
    TPostActions& post = doc.PostActions;
    post.Caret = doc.Caret;
    post.Selection->Assign(*doc.Selection);
    {
      TFlagScope flags(doc);
      flags.On(dfKeepView);
      doc.ApplyPostActions();
    }
    doc.CommitOperation(op.release());
  }
  PutFragment(selection);
  // 6.
  ActivateHeaderFooter(doc, nullptr, page);
}

// The paint-blocking flags live in the scope of ActivateWithFlags, so the repaint has to come
// after that call returns. It also runs when no header was found.
void ActivateHeaderFooter(TDoc& doc, TField* field, int32_t page) {
  ActivateWithFlags(doc, field, page);
  Repaint(doc);
  RefreshMainWindow();
}

namespace {

// ActivateHeaderFooter's steps 1 to 4 while flags 17 and 13 are on.
void ActivateWithFlags(TDoc& doc, TField* field, int32_t page) {
  IDocLayout* layout = DocLayout();
  // 1.
  if (IEditShell* shell = EditShell()) shell->HideGoToAndOverusedWords();
  TFlagScope flags(doc);
  flags.On(dfNoSelectionRepaint);
  flags.On(dfNoPaint);
  CollapseSelection(doc);
  // The old box is cleared before the page member is overwritten below, while it still tells where
  // that box is.
  if (doc.IsHeaderFooterEdited() && layout)
    layout->ClearHeaderFooterBox(doc, doc.EditedHeaderFooterPage);
  // 2.
  if (field) {
    doc.EditedHeaderFooter = field->Handle();
    doc.EditedHeaderFooterPage = page;
    UpdateEditedHeaderFooterRange(doc);
    UpdateHeaderFooterPageFields(doc, field, page);
  } else {
    const int32_t caretPage = CaretPage(doc);
    // A known caret page wins over the argument: caret page 4 with argument 2 gives 4. An unknown
    // caret page with argument -1 gives 0.
    page = caretPage >= 0 ? caretPage : std::max(page, 0);
    // 3. The page is laid out first.
    if (layout && layout->LaidOutPageCount(doc) <= page) layout->PaginatePages(doc, 0, page);
    field = layout ? layout->PageHeaderFooter(doc, page, false) : nullptr;
    if (!field) {
      // Without a header the handle is cleared and the range becomes -1..-1, so the mode is off
      // and the caret stays where it was.
      doc.EditedHeaderFooter = 0;
      UpdateEditedHeaderFooterRange(doc);
      return;  // nothing to edit on that page
    }
    doc.EditedHeaderFooter = field->Handle();
    doc.EditedHeaderFooterPage = page;
    UpdateEditedHeaderFooterRange(doc);
    UpdateHeaderFooterPageFields(doc, field, page);
  }
  // Checked again because the field update above may have left fewer pages laid out.
  if (layout && layout->LaidOutPageCount(doc) <= page) layout->PaginatePages(doc, 0, page);
  // 4.
  doc.NotifyContentChanged();
  if (layout) layout->RelayoutHeaderFooter(doc, page, field);
  // Taken only now, after the field update and relayout, so the caret goes to the entry's present
  // start.
  const TDocRange range = FieldRange(doc, *field);
  MoveCaret(doc, range.Start);
  ScrollToHeaderFooter(doc);
}

}  // namespace

void ScrollToHeaderFooter(TDoc& doc) {
  IDocLayout* layout = DocLayout();
  TField* field = EditedField(doc);
  if (!layout || !field) return;
  if (doc.Flag(dfHeaderFooterScroll154)) layout->ScrollToCaret(doc, 2);
  if (doc.Flag(dfHeaderFooterScroll155)) layout->ScrollToCaret(doc, 7);
  const int32_t page = doc.EditedHeaderFooterPage;
  // Whatever is not the page's header is treated as its footer.
  const bool footer = layout->PageHeaderFooter(doc, page, false) != field;
  TRect r = layout->HeaderFooterBoxRect(doc, page, footer);
  if (r.Right <= r.Left && r.Bottom <= r.Top) return;
  const int32_t height = doc.Window ? doc.Window->ClientSize().cy : 0;
  // An eighth of the window height, at most 50: a height of 320 gives 40, 800 gives 50, and no
  // window gives 0.
  const int32_t margin = std::min(50, height / 8);
  r.Top -= margin;
  r.Bottom += margin;
  // A zero-width rectangle just inside the present horizontal scroll position: only the vertical
  // extent comes from the box, so its width does not steer the scrolling.
  r.Left = doc.ScrollX + 15;
  r.Right = r.Left;
  TPoint position;
  if (layout->ScrollPositionToShow(doc, r, position)) doc.ScrollTo(position);
}

void RefreshHeaderFooterEditing(TDoc& doc) {
  TField* field = EditedField(doc);
  if (!field) return;
  IDocLayout* layout = DocLayout();
  const int32_t page = doc.EditedHeaderFooterPage;
  // A true result also proves that layout is not null, which the calls below depend on.
  const bool exists = layout && page >= 0 && page < layout->LaidOutPageCount(doc);
  if (!exists || (layout->PageHeaderFooter(doc, page, false) != field &&
                  layout->PageHeaderFooter(doc, page, true) != field)) {
    doc.EditedHeaderFooter = 0;  // the mode ends silently
    UpdateEditedHeaderFooterRange(doc);
    return;
  }
  {
    TFlagScope flags(doc);
    flags.On(dfNoContentNotify);
    const int32_t firstBefore = doc.EditedFirstPar;
    const int32_t lastBefore = doc.EditedLastPar;
    const TDocPos caret = doc.Caret;
    UpdateHeaderFooterPageFields(doc, field, page);
    UpdateEditedHeaderFooterRange(doc);
    // Three outcomes: an unchanged range gets the old caret back; a caret outside the new range
    // goes to its start; otherwise the selection collapses at the caret. If 40..42 shrinks to
    // 40..40, a caret in 42 moves to paragraph 40, offset 0.
    if (doc.EditedFirstPar == firstBefore && doc.EditedLastPar == lastBefore) {
      doc.Caret = ClampPos(doc, caret);
    } else if (caret.Par < doc.EditedFirstPar || caret.Par > doc.EditedLastPar) {
      MakeDocPos(doc.EditedFirstPar, 0, doc.Caret);
      CollapseSelection(doc);
    } else {
      CollapseSelection(doc);
    }
  }
  layout->RelayoutHeaderFooter(doc, page, field);
  RefreshMainWindow();
}

void KeepHeaderFooterAfterEdit(TDoc& doc, bool paginated) {
  TField* field = EditedField(doc);
  IDocLayout* layout = DocLayout();
  if (!field) return;
  UpdateEditedHeaderFooterRange(doc);
  // The range update ends the mode when the entry has left the document, so the field fetched
  // above must not be used further.
  if (!doc.IsHeaderFooterEdited()) return;
  if (paginated && layout) {
    const int32_t pages = layout->LaidOutPageCount(doc);
    // Example: edited page 7 with five pages laid out becomes 4. With no page laid out the old
    // number is kept.
    if (pages > 0) doc.EditedHeaderFooterPage = std::min(doc.EditedHeaderFooterPage, pages - 1);
    const int32_t page = doc.EditedHeaderFooterPage;
    TField* header = layout->PageHeaderFooter(doc, page, false);
    TField* footer = layout->PageHeaderFooter(doc, page, true);
    // The header is the default; the footer is chosen only when the caret's paragraph lies inside
    // it.
    TField* chosen = header;
    if (footer) {
      const TDocRange r = FieldRange(doc, *footer);
      if (doc.Caret.Par >= r.Start.Par && doc.Caret.Par <= r.End.Par) chosen = footer;
    }
    // The page may now show a different entry, for instance after moving into another section. The
    // handle changes first, then the range, and the caret takes its start from that new range.
    if (chosen && chosen != field) {
      doc.EditedHeaderFooter = chosen->Handle();
      UpdateEditedHeaderFooterRange(doc);
      MakeDocPos(doc.EditedFirstPar, 0, doc.Caret);
      field = chosen;
    }
  }
  if (layout) layout->RelayoutHeaderFooter(doc, doc.EditedHeaderFooterPage, field);
  if (doc.EditedFirstPar >= 0 && doc.EditedLastPar >= doc.EditedFirstPar) {
    // A caret before the range goes to its first paragraph, one behind it to the start of the
    // last: with 40..42, paragraph 45 becomes 42, offset 0.
    if (doc.Caret.Par < doc.EditedFirstPar) MakeDocPos(doc.EditedFirstPar, 0, doc.Caret);
    if (doc.Caret.Par > doc.EditedLastPar) MakeDocPos(doc.EditedLastPar, 0, doc.Caret);
  }
}

void InsertPageNumbers(TDoc& doc) {
  IEditShell* shell = EditShell();
  TPageNumberSettings settings;
  // 1.
  if (!shell || !shell->ExecutePageNumbersDialog(settings)) return;
  const bool headers = settings.Position == 0;
  auto slotOfKind = [&](int32_t slot) { return IsHeaderSlot(slot) == headers; };
  // 2. Only empty slots or slots holding one page number may be changed.
  for (int32_t s = 0; s < doc.SectionCount(); ++s) {
    const TSection& section = *doc.SectionAt(s);
    for (int32_t slot = 0; slot < kHeaderFooterSlots; ++slot) {
      TField* field = section.HeaderFooter(slot);
      if (!field || !slotOfKind(slot)) continue;
      const TDocRange r = FieldRange(doc, *field);
      for (int32_t p = r.Start.Par; p <= r.End.Par && p < doc.ParCount(); ++p)
        if (p >= 0 && !IsEmptyOrPageNumber(*doc.Par(p))) {
          ShowInformation(
              "This document contains one or more nonempty headers or footers. Page numbers "
              "cannot be inserted automatically in the existing headers/footers because this "
              "might affect the current contents of these headers or footers badly.\r\rTo "
              "insert a page number, please\r\r a) activate the \"View | Header and Footer\" "
              "mode,\r b) place the caret within the target header or footer,\r c) use the "
              "\"Insert Page Number\" button from the \"Header/Footer\" toolbar.");
          return;
        }
    }
  }
  // 3. The mode, then the first section's page setup.
  const uint32_t serialBefore = doc.LastOperationSerial();
  if (!doc.IsHeaderFooterEdited()) CommandManager().ExecuteCommand(cmd::HeaderAndFooter);
  // Entering the mode may commit an operation that creates empty entries. The changed serial
  // reveals it, and the page setup operation is then marked as joined to it.
  const bool modeMadeOperation = doc.LastOperationSerial() != serialBefore;
  const bool insideOutside = settings.Alignment == 3 || settings.Alignment == 4;
  // Runs work as one operation of its own and drops it when nothing was recorded. The joined mark
  // is set after the commit, and only if an operation existed before; the raw pointer is kept
  // because release gives up ownership.
  auto runOperation = [&](bool joined, auto&& work) {
    TSensitiveOperation sensitive(doc);
    const uint32_t before = doc.LastOperationSerial();
    auto op = std::make_unique<TOperation>(doc, kPageNumbersCaption);
    doc.BeginOperation(op.get());
    try {
      work();
    } catch (...) {
      doc.EndOperation();
      throw;
    }
    doc.EndOperation();
    if (op->IsEmpty()) return;
    TPostActions& post = doc.PostActions;
    post.Caret = doc.Caret;
    post.Selection->Assign(*doc.Selection);
    doc.ApplyPostActions();
    TOperation* committed = op.release();
    doc.CommitOperation(committed);
    if (joined && before != 0) committed->JoinedToPrevious = 1;
  };
  TSection* first = doc.SectionCount() > 0 ? doc.SectionAt(0) : nullptr;
  if (!first) return;
  runOperation(modeMadeOperation, [&] {
    TPageSetup request = first->PageSetup;  // whole, so that the two bytes are taken
    request.OddEvenHeaders = insideOutside ? 1 : 0;
    // No number wanted on the first page turns the separate first-page slots on; the numbering
    // step below then leaves those slots empty.
    request.TitlePage = settings.FirstPage ? 0 : 1;
    ChangePageSettings(doc, request, first->FirstPar, first->LastPar);
  });
  // 4. Header and footer switched to the kind chosen.
  if (TField* edited = EditedField(doc)) {
    bool editedIsHeader = false;
    // An entry does not know its own kind, so it is found by searching the slots of every section.
    for (int32_t s = 0; s < doc.SectionCount(); ++s)
      for (int32_t slot = 0; slot < kHeaderFooterSlots; ++slot)
        if (doc.SectionAt(s)->HeaderFooter(slot) == edited) editedIsHeader = IsHeaderSlot(slot);
    if (editedIsHeader != headers) CommandManager().ExecuteCommand(cmd::SwitchBetweenHeaderAndFooter);
  }
  // 5. The numbers.
  const uint8_t odd = settings.Alignment == 3   ? 0
                      : settings.Alignment == 4 ? 2
                                                : settings.Alignment;
  const uint8_t even = settings.Alignment == 3   ? 2
                       : settings.Alignment == 4 ? 0
                                                 : settings.Alignment;
  runOperation(true, [&] {
    for (int32_t s = 0; s < doc.SectionCount(); ++s) {
      TSection& section = *doc.SectionAt(s);
      for (int32_t slot = 0; slot < kHeaderFooterSlots; ++slot) {
        TField* field = section.HeaderFooter(slot);
        if (!field || !slotOfKind(slot)) continue;
        TDocRange r = FieldRange(doc, *field);
        // Every slot of the chosen kind is emptied, including those that get no number, so earlier
        // page numbers disappear there too. The paragraph marks stay.
        for (int32_t p = r.End.Par; p >= r.Start.Par; --p)
          if (p >= 0 && p < doc.ParCount()) EmptyParagraph(doc, p);
        const bool firstPageSlot = slot >= 4;
        // First-page slots 4 and 5 need both the first-page setting and an alignment of 0 to 2;
        // with alignment 3 or 4 they stay empty.
        const bool numbered = !firstPageSlot || (settings.FirstPage && settings.Alignment <= 2);
        if (!numbered) continue;
        r = FieldRange(doc, *field);
        TDocPos at = r.Start;
        InsertPageField(doc, at);
        // The range is read again because the inserted field has lengthened the paragraph.
        r = FieldRange(doc, *field);
        TParFormat format = MixedParFormat();
        // Slots 0 and 2 are the even-page ones; 1, 3, 4 and 5 take the odd alignment. With
        // alignment 3, slot 0 gets 2 and slot 1 gets 0.
        const bool evenSlot = slot == 0 || slot == 2;
        format[paAlignment] = evenSlot ? even : odd;
        FormatParagraphs(doc, nullptr, &r, format);
      }
    }
  });
}

// Stores each result text with its field pointer as the item's object, the pairing
// RestoreFieldResults reads back. Outside the mode the list is left as it came.
void TOperation::CollectFieldResults(TWideStringList& list) {
  TDoc& doc = *Doc;
  UpdateEditedHeaderFooterRange(doc);
  if (doc.EditedFirstPar < 0) return;
  for (int32_t p = doc.EditedFirstPar; p <= doc.EditedLastPar && p < doc.ParCount(); ++p) {
    TPar& par = *doc.Par(p);
    // The paragraph is normalized before its raw bytes are walked.
    par.Normalize();
    ForEachParTag(par, [&](uint8_t code, uint32_t value, int32_t) {
      if (code != tcFieldStart) return;
      TField* f = HandleTo<TField>(value);
      if (!f || f->EntryType != etField || f->FieldCode > 95 ||
          !IsPageDependentFieldCode(f->FieldCode))
        return;
      const TDocRange r = FieldRange(doc, *f);
      list.AddObject(doc.RangeTextW(r, 0), f);
    });
  }
}

void TOperation::RestoreFieldResults(const TWideStringList* list, TField* headerFooter) {
  if (!list) return;
  TDoc& doc = *Doc;
  for (int32_t i = list->GetCount() - 1; i >= 0; --i)
    if (auto* f = static_cast<TField*>(list->GetObject(i)); f && doc.Fields.Contains(f))
      f->ResultText = list->Get(i);
  IEditContent* content = EditContent();
  if (!content || !headerFooter || !doc.Fields.Contains(headerFooter)) return;
  std::vector<int32_t> codes;
  for (int32_t code = 0; code <= 95; ++code)
    if (IsPageDependentFieldCode(code)) codes.push_back(code);
  // After the stored texts are back, the entry's page fields are evaluated anew without a recorded
  // operation. Both exits close the operation and clear the flag.
  doc.SetFlag(dfUpdatingPageFields, true);
  doc.BeginOperation(nullptr);
  try {
    content->UpdateFields(doc, FieldRange(doc, *headerFooter), codes);
  } catch (...) {
    doc.EndOperation();
    doc.SetFlag(dfUpdatingPageFields, false);
    throw;
  }
  doc.EndOperation();
  doc.SetFlag(dfUpdatingPageFields, false);
}

TSection* EditedPageSection(TDoc& doc) {
  IDocLayout* layout = DocLayout();
  TSection* section = layout ? layout->PageFirstSection(doc, doc.EditedHeaderFooterPage) : nullptr;
  return section ? section : doc.SectionOfParagraph(doc.Caret.Par);
}

void SameAsPrevious(TDoc& doc) {
  TField* edited = EditedField(doc);
  if (!edited) return;
  // 1. The section that starts the page, and the slot: found in it or, while the page
  // inherits the header/footer, in the earlier section that has it.
  TSection* pageSection = EditedPageSection(doc);
  TSection* section = pageSection;
  int32_t slot = -1;
  int32_t index = section ? doc.Sections.IndexOf(section) : -1;
  // Walks back from the page's section until some section names the edited entry, so section and
  // slot end up describing the owner and not necessarily the page's section.
  for (; index >= 0; --index) {
    TSection* s = doc.SectionAt(index);
    for (int32_t k = 0; k < kHeaderFooterSlots; ++k)
      if (s->HeaderFooter(k) == edited) slot = k;
    if (slot >= 0) {
      section = s;
      break;
    }
  }
  if (slot < 0 || !section || !pageSection) return;
  // The nearest earlier section that has the slot.
  auto inherited = [&](int32_t from) -> TField* {
    for (int32_t i = from - 1; i >= 0; --i)
      if (TField* f = doc.SectionAt(i)->HeaderFooter(slot)) return f;
    return nullptr;
  };
  const int32_t sectionIndex = doc.Sections.IndexOf(section);
  // "Same as Previous" is unchecked exactly when the page's section has the entry itself;
  // the model decides, so that a stale command state cannot copy a section's own text into
  // itself. An inherited entry is copied into the page's section.
  const bool own = section == pageSection;
  TField* next = nullptr;
  if (own) {
    // 2. The slot is emptied and its text deleted; the previous section's header is edited.
    next = inherited(sectionIndex);
    if (!next) return;  // nothing to inherit from: the slot keeps its text
    std::array<uint32_t, kHeaderFooterSlots> headers = section->HeaderFooters;
    headers[static_cast<size_t>(slot)] = 0;
    // The slot is cleared before the text is deleted, so the section does not point to an entry
    // without text. The range is read after this change.
    ChangeSectionHeaders(doc, section, headers);
    const TDocRange r = FieldRange(doc, *edited);
    TDocPos end = r.End;
    // Moves the end past the last paragraph's mark, so the whole entry goes; EmptyParagraph by
    // contrast stops before the mark.
    if (end.Par < doc.ParCount()) end.Offset = doc.ParLength(end.Par);
    DeleteFragment(doc, nullptr, r.Start, end, delPlain);
  } else {
    // 3. The inherited text is copied, as RTF in memory, into a new entry of the section's
    // own.
    TField* source = edited;  // the inherited entry the page shows
    section = pageSection;
    IDocumentIO* io = DocumentIO();
    if (!io) return;
    const TDocRange r = FieldRange(doc, *source);
    TDocWriteValues values;
    values.HasRange = true;
    values.Range = r;
    if (values.Range.End.Par < doc.ParCount())
      values.Range.End.Offset = doc.ParLength(values.Range.End.Par);
    std::string rtf;
    // A failed write or load returns before the section's slots are touched, so the page keeps its
    // inherited entry.
    if (!io->WriteToMemory(doc, values, rtf)) return;
    TMemory content;
    {
      TDoc temporary(true);
      temporary.BookmarkNames.Assign(doc.BookmarkNames);  // no bookmark name twice
      temporary.SetFlag(dfPasteOutsideMain, true);
      if (!io->LoadFromMemory(temporary, rtf)) return;
      const int32_t count = temporary.StoryCounts[stMain];
      // The last paragraph gets no end of its own: a temporary document with three paragraphs
      // passes 2.
      InsertDocument(doc, temporary, std::max(0, count - 1), content);
    }
    auto* field = new TField(etHeaderFooterText, 0);
    TMemory text;
    AppendTag(text, tcFieldStart, field->Handle());
    int32_t parEnds = 0;
    const uint8_t* d = content.Data();
    for (int32_t i = 0; i < content.Count();) {
      // Whole tags are skipped because their value bytes may happen to equal 29 and would be
      // counted as paragraph ends.
      if (d[i] == 0) {
        i += kTagSize;
      } else if (d[i] == 29) {
        ++parEnds;
        ++i;
        // The record is byte 30 plus 80 bytes of values. Stepping over all 81 keeps its zeros and
        // 29s from being read as tags or paragraph ends.
        if (i < content.Count() && d[i] == 30) i += 1 + 20 * 4;  // the paragraph's format
      } else {
        ++i;
      }
    }
    text.AppendBuffer(content.Data(), content.Count());
    // The content's last paragraph joins the insertion point: it gets its paragraph mark
    // here, and the entry ends behind it.
    AppendTag(text, tcSpecial, pcParMark);
    AppendTag(text, tcFieldEnd, field->Handle());
    text.AppendByte(29);
    try {
      // The extra one is the closing byte 29 appended above: content with two paragraph ends goes
      // in as three paragraphs.
      InsertAtHeaderFooterStart(doc, text, parEnds + 1);
    } catch (...) {
      if (!doc.Fields.Contains(field)) delete field;
      throw;
    }
    std::array<uint32_t, kHeaderFooterSlots> headers = section->HeaderFooters;
    headers[static_cast<size_t>(slot)] = field->Handle();
    ChangeSectionHeaders(doc, section, headers);
    next = field;
  }
  // Either branch leaves an entry here, the earlier section's or the new copy. The handle is set
  // before the range is recomputed, and the caret below relies on that range.
  doc.EditedHeaderFooter = next->Handle();
  UpdateEditedHeaderFooterRange(doc);
  // 4.
  TPostActions& post = doc.CurrentPostActions();
  // The max guards against the -1 that marks an absent range.
  MakeDocPos(std::max(doc.EditedFirstPar, 0), 0, post.Caret);
  post.Selection->Reset();
  post.Selection->SetSingle(post.Caret.Par, 0, post.Caret.Par, 0);
}

}  // namespace qv
