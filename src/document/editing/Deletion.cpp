#include "document/editing/Deletion.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "document/editing/ActionEntry.h"
#include "document/editing/FieldEdit.h"
#include "document/editing/Formatting.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionActions.h"
#include "document/editing/TableSteps.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/model/FieldInstructions.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/Exceptions.h"

namespace qv {

namespace {

constexpr uint8_t kDeleteTextAction = 16;

int32_t LastCode(const TDoc& doc, int32_t p) {
  const TPar* par = doc.Par(p);
  return par->Length() > 0 ? par->Codes.Data()[par->Length() - 1] : -1;
}

// The last paragraph of the story being edited at the paragraph: the edited header or
// footer when the paragraph lies in it, else the paragraph's story.
int32_t StoryLast(const TDoc& doc, int32_t p) {
  if (doc.IsHeaderFooterEdited() && p >= doc.EditedFirstPar && p <= doc.EditedLastPar)
    return doc.EditedLastPar;
  return doc.StoryLastParagraph(doc.StoryOfParagraph(p));
}

int32_t StoryFirst(const TDoc& doc, int32_t p) {
  if (doc.IsHeaderFooterEdited() && p >= doc.EditedFirstPar && p <= doc.EditedLastPar)
    return doc.EditedFirstPar;
  return doc.StoryFirstParagraph(doc.StoryOfParagraph(p));
}

bool SameTable(TDoc& doc, int32_t a, int32_t b) {
  TDocRange ta;
  TDocRange tb;
  GetTableRange(doc, a, ta);
  GetTableRange(doc, b, tb);
  return DocRangesEqual(ta, tb);
}

// The visible text a hyperlink shows when it shows its own address: the target, then "#"
// and the bookmark when there is one.
std::string HyperlinkAddressText(const TField& field) {
  std::u16string target;
  std::u16string bookmark;
  std::u16string tip;
  ParseHyperlinkInstruction(field.Instruction, target, bookmark, tip);
  std::string address = WideToSystem(target);
  if (!bookmark.empty()) address += "#" + WideToSystem(bookmark);
  return address;
}

// Objects are held by handle here: the step frees what it deleted at once when nothing is
// recorded.
struct THyperlinkCandidate {
  uint32_t Field;
  std::string Address;
};

// HYPERLINK fields around the range whose visible text is their address.
std::vector<THyperlinkCandidate> CollectHyperlinkCandidates(TDoc& doc, const TDocRange& range) {
  std::vector<THyperlinkCandidate> out;
  TCompoundFragment* fragment = GetFragment();
  try {
    fragment->SetSingle(range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset);
    TList fields;
    CollectFieldsInFragment(doc, *fragment, etField, fields, kFieldHyperlink);
    for (int32_t i = 0; i < fields.Count(); ++i) {
      auto* f = static_cast<TField*>(fields.Get(i));
      TDocRange r;
      GetFieldRange(doc, *f, r);
      if (r.Start.Par != r.End.Par || DocRangesEqual(r, range)) continue;
      std::string address = HyperlinkAddressText(*f);
      if (doc.RangeText(r) == address) out.push_back({f->Handle(), std::move(address)});
    }
  } catch (...) {
    PutFragment(fragment);
    throw;
  }
  PutFragment(fragment);
  return out;
}

// A hyperlink whose text was its address takes its new text as its address.
void TrackHyperlinks(TDoc& doc, const std::vector<THyperlinkCandidate>& candidates) {
  for (const THyperlinkCandidate& c : candidates) {
    TField* field = HandleTo<TField>(c.Field);
    if (!field || !doc.Fields.Contains(field)) continue;
    TDocRange r;
    GetFieldRange(doc, *field, r);
    const std::string text = doc.RangeText(r);
    if (text == c.Address) continue;
    const size_t hash = text.find('#');
    const std::string target = hash == std::string::npos ? text : text.substr(0, hash);
    const std::string bookmark = hash == std::string::npos ? std::string() : text.substr(hash + 1);
    std::u16string oldTarget;
    std::u16string oldBookmark;
    std::u16string tip;
    ParseHyperlinkInstruction(field->Instruction, oldTarget, oldBookmark, tip);
    if (tip == SystemToWide(c.Address)) tip = SystemToWide(text);
    auto step = std::make_unique<TChangeFieldPropsOperation>(doc);
    step->Field = field;
    step->Code = static_cast<uint8_t>('X');
    step->Instruction = BuildHyperlinkInstruction(target, bookmark, tip);
    RecordStep(doc, std::move(step));
  }
}

// The note texts (handles) of the note references (entry type 3) whose whole range lies
// inside the range.
std::vector<uint32_t> CollectNoteTexts(TDoc& doc, const TDocRange& range) {
  std::vector<uint32_t> out;
  TList candidates;
  GetFieldsInRange(doc, range, candidates);
  for (int32_t i = 0; i < candidates.Count(); ++i) {
    auto* f = static_cast<TField*>(candidates.Get(i));
    if (f->EntryType != etNoteReference) continue;
    TDocRange r;
    GetFieldRange(doc, *f, r);
    if (CompareDocPos(range.Start, r.Start) <= 0 && CompareDocPos(r.End, range.End) <= 0)
      out.push_back(f->NoteText);
  }
  return out;
}

// Deletes the text of an entry (a note text or a header/footer text) with a plain deletion.
void DeleteEntryText(TDoc& doc, uint32_t handle) {
  TField* field = HandleTo<TField>(handle);
  if (!field || !doc.Fields.Contains(field)) return;
  TDocRange r;
  GetFieldRange(doc, *field, r);
  if (r.Start.Par < 0 || r.Start.Par >= doc.ParCount()) return;
  DeleteFragment(doc, nullptr, r.Start, r.End, delPlain);
}

// Header/footer slots set in the section whose break the range removes move into the empty
// slots of the section that remains.
void TransferHeaderFooters(TDoc& doc, TSection* from, TSection* to) {
  std::array<uint32_t, kHeaderFooterSlots> keep = from->HeaderFooters;
  std::array<uint32_t, kHeaderFooterSlots> take = to->HeaderFooters;
  bool moved = false;
  for (int32_t i = 0; i < kHeaderFooterSlots; ++i) {
    const auto s = static_cast<size_t>(i);
    if (keep[s] != 0 && take[s] == 0) {
      take[s] = keep[s];
      keep[s] = 0;
      moved = true;
    }
  }
  if (!moved) return;
  ChangeSectionHeaders(doc, to, take);
  ChangeSectionHeaders(doc, from, keep);
}

void CheckRange(const TDoc& doc, const TDocRange& r) {
  const int32_t n = doc.ParCount();
  const auto bad = [] { throw Exception("Deletion range outside the document"); };
  if (r.Start.Par < 0 || r.Start.Par >= n || r.End.Par < r.Start.Par || r.End.Par > n) bad();
  if (r.Start.Offset < 0 || r.Start.Offset > doc.ParLength(r.Start.Par)) bad();
  if (r.End.Par < n && (r.End.Offset < 0 || r.End.Offset > doc.ParLength(r.End.Par))) bad();
  if (r.End.Par == r.Start.Par && r.End.Offset < r.Start.Offset) bad();
}

// Cell by cell, from the cell of the end to the cell of the start, each cell's text without
// its end mark.
void DeleteCellWise(TDeletionContext& ctx, int32_t sp, int32_t ep) {
  TDoc& doc = ctx.Doc;
  TFlagScope flags(doc);
  flags.Off(dfDeleting);
  for (int32_t p = ep; p >= sp;) {
    TDocRange cell;
    GetCellRange(doc, p, cell);
    TDocRange text = cell;
    text.End.Offset = std::max(0, doc.ParLength(cell.End.Par) - 1);
    if (CompareDocPos(text.Start, text.End) < 0) DeleteRangeWorker(text, ctx);
    p = std::min(p, cell.Start.Par) - 1;  // always backwards, whatever the structure says
  }
}

}  // namespace

void DeleteRangeWorker(const TDocRange& range, TDeletionContext& ctx) {
  TDoc& doc = ctx.Doc;
  const uint16_t flags = ctx.Flags;
  CheckRange(doc, range);
  int32_t sp = range.Start.Par;
  int32_t so = range.Start.Offset;
  int32_t ep = range.End.Par;
  int32_t eo = range.End.Offset;

  // 1. An end beyond the last paragraph is the end of the last paragraph.
  if (ep == doc.ParCount()) {
    ep = doc.ParCount() - 1;
    eo = doc.ParLength(ep);
  }
  // A start behind a paragraph's terminator is the start of the next paragraph.
  if (so == doc.ParLength(sp) && (sp < ep || (sp == ep && eo > so))) {
    if (sp + 1 >= doc.ParCount()) return;
    ++sp;
    so = 0;
  }
  bool empty = sp == ep && so == eo;

  if (!empty) {
    // 2. Never from the middle of a paragraph into a table.
    if (sp < ep && so > 0 && !IsTableParagraph(doc, sp) && IsTableParagraph(doc, ep)) return;

    // 3. Whole cells of one table go cell by cell.
    bool cellWise = false;
    if (doc.Flag(dfDeleting) && IsTableParagraph(doc, sp) && IsTableParagraph(doc, ep) &&
        SameTable(doc, sp, ep)) {
      TDocRange first;
      TDocRange last;
      GetCellRange(doc, sp, first);
      GetCellRange(doc, ep, last);
      cellWise = so == 0 && first.Start.Par == sp && last.End.Par == ep && last.End.Offset == eo;
    }
    if (cellWise) {
      // 5.
      DeleteCellWise(ctx, sp, ep);
      return;
    }

    // 4. An end behind the terminator of its paragraph.
    if (eo == doc.ParLength(ep) && !(flags & delEndUnchanged)) {
      const int32_t storyLast = StoryLast(doc, ep);
      if (so > 0 && ep + 1 < doc.ParCount() && !IsTableParagraph(doc, ep) &&
          IsTableParagraph(doc, ep + 1)) {
        --eo;  // the mark before a table stays
      } else if (ep != storyLast) {
        ++ep;
        eo = 0;
      } else {
        bool keepMark = true;
        if ((flags & ifMayTakeLastMark) && doc.StoryOfParagraph(sp) == stMain && so == 0 &&
            sp != StoryFirst(doc, sp)) {
          bool stays = false;
          if (!IsTableParagraph(doc, ep)) {
            bool tableBefore = IsTableParagraph(doc, sp - 1);
            if (!tableBefore && IsTableParagraph(doc, sp)) {
              TDocRange table;
              GetTableRange(doc, sp, table);
              tableBefore = table.Start.Par < sp;
            }
            stays = tableBefore;
          }
          if (!stays && doc.SectionCount() > 1) {
            const TSection* section = doc.SectionOfParagraph(sp);
            stays = section && section->FirstPar == sp;
          }
          keepMark = stays;
        }
        if (keepMark) {
          --eo;
        } else {
          ++ep;
          eo = 0;
        }
      }
    }

    // 6. A cell's end mark is never deleted by joining its paragraph with the next.
    if (!doc.Flag(dfTableEditing) && ep == sp + 1 && eo == 0 && IsTableParagraph(doc, sp) &&
        LastCode(doc, sp) == pcCellEnd)
      return;
    empty = sp == ep && so == eo;
  }

  const TDocPos S{sp, so, 0, 0};
  const TDocPos E{ep, eo, 0, 0};

  // 7. Does the range touch a table boundary?
  bool touchesTable = false;
  if (!empty) {
    const int32_t e = std::min(ep, doc.ParCount() - 1);
    const int32_t nestS = doc.Par(sp)->Format[paTableNesting];
    const int32_t nestE = doc.Par(e)->Format[paTableNesting];
    touchesTable =
        (e != sp && nestS != nestE) ||
        (IsTableParagraph(doc, sp) && IsTableParagraph(doc, e) && !SameTable(doc, sp, e));
  }

  // 8. The paragraph that survives the join takes the first paragraph's format.
  const int32_t storyLast = StoryLast(doc, sp);
  if (!empty && !(flags & delNoFormatCarry) && sp < ep && ep <= storyLast) {
    const TParFormat firstFormat = doc.Par(sp)->Format;
    const bool inList = firstFormat[paList] != 0;
    if (so > 0 || ((flags & delCarryListFormat) && inList)) {
      const int32_t markAt = doc.ParLength(ep) - 1;
      const TDocRange mark{TDocPos{ep, markAt, 0, 0}, TDocPos{ep, markAt, 0, 0}};
      if (doc.Par(ep)->Format != firstFormat) FormatParagraphs(doc, nullptr, &mark, firstFormat);
      if (inList) {
        const TCharFormat markFormat = CharFormatAt(doc, TDocPos{sp, doc.ParLength(sp), 0, 0});
        const TDocRange markRange{TDocPos{ep, markAt, 0, 0}, TDocPos{ep, markAt + 1, 0, 0}};
        FormatFont(doc, nullptr, &markRange, markFormat);
      }
    }
  }

  // 9. An empty range only records the format at its place.
  if (empty) {
    const TDocPos at{sp, std::min(so, doc.ParLength(sp) - 1), 0, 0};
    CaptureRangeEdgeFormats(doc, TDocRange{at, at});
    return;
  }

  const TDocRange deleted{S, E};
  const int32_t story = doc.StoryOfParagraph(sp);
  const bool inMain = story == stMain;
  // 10.
  const std::vector<THyperlinkCandidate> hyperlinks = CollectHyperlinkCandidates(doc, deleted);
  std::vector<uint32_t> noteTexts;
  if (!(flags & delPlain) && inMain) noteTexts = CollectNoteTexts(doc, deleted);

  // 11. Headers and footers of a section that disappears move to the one that remains.
  if (!(flags & (delNoHeaderTransfer | delPlain)) && inMain && doc.SectionCount() > 1) {
    TSection* fromSection = doc.SectionOfParagraph(sp);
    int32_t remaining = std::min(ep, doc.ParCount() - 1);
    if ((ep >= doc.ParCount() || doc.StoryOfParagraph(ep) != stMain) && eo == 0 && sp < ep)
      remaining = ep - 1;
    TSection* toSection = doc.SectionOfParagraph(remaining);
    if (fromSection && toSection && fromSection != toSection)
      TransferHeaderFooters(doc, fromSection, toSection);
  }

  // The sections with their header/footer slots as they stand now.
  struct TSectionSlots {
    uint32_t Section;
    std::array<uint32_t, kHeaderFooterSlots> Slots;
  };
  std::vector<TSectionSlots> sections;
  for (int32_t i = 0; i < doc.SectionCount(); ++i)
    sections.push_back({doc.SectionAt(i)->Handle(), doc.SectionAt(i)->HeaderFooters});

  // 12. Field bookkeeping, and what the section merge needs to know.
  const bool bookkeeping = !doc.Flag(dfDeleteNoteTexts);
  if (bookkeeping) BeginFieldEdit(doc, S, E, 0);
  const int32_t sectionCount = doc.SectionCount();
  int32_t firstSectionLast = -1;
  TSectFormat firstSectFormat;
  TPageSetup firstPageSetup;
  if (sectionCount > 0) {
    doc.RebuildSectionIndex();
    const TSection* firstSection = doc.SectionAt(0);
    firstSectionLast = firstSection->LastPar;
    firstSectFormat = firstSection->Format;
    firstPageSetup = firstSection->PageSetup;
  }

  // 13. The step.
  const int32_t lastBefore = storyLast;
  const int32_t lengthE = ep < doc.ParCount() ? doc.ParLength(ep) : 0;
  const bool reachedEnd = (ep == lastBefore && eo >= lengthE - 1) || ep > lastBefore;
  const bool wholeParagraphs = so == 0 && (eo == 0 || eo == lengthE);
  auto owned = std::make_unique<TInsDelOperation>(doc, true);
  TInsDelOperation* step = owned.get();
  step->StartParagraph = sp;
  step->StartOffset = so;
  step->EndParagraph = ep;
  step->EndOffset = eo;
  step->ParagraphBreaks = ep - sp;
  step->OwnsObjects = (flags & ifNotOwner) ? 0 : 1;
  step->Story = static_cast<uint8_t>(story);
  step->Redo();

  // 14. The caret; the step joins the operation.
  TDocPos caret = S;
  bool fellBack = false;
  if (sp > doc.StoryLastParagraph(story) && sp > 0) {
    caret = TDocPos{sp - 1, std::max(0, doc.ParLength(sp - 1) - 1), 0, 0};
    fellBack = true;
  }
  doc.Caret = caret;
  doc.RangeStartFormat = step->DeletedStartFormat;
  doc.RangeEndFormat = step->DeletedEndFormat;
  doc.AddSubOperation(owned.release());  // frees it when nothing is recorded
  const TCharFormat keptStart = doc.RangeStartFormat;
  const TCharFormat keptEnd = doc.RangeEndFormat;

  // 15.
  if (bookkeeping) EndFieldEdit(doc, S, S);
  if (ctx.Work) ctx.Work->AdjustForReplace(deleted, TDocRange{S, S});

  // 16. The text that remains keeps the first section's format and page setup.
  if (!(flags & delNoHeaderTransfer) && inMain && reachedEnd && sectionCount > 1 &&
      firstSectionLast >= sp) {
    const int32_t mainLast = doc.MainLastParagraph();
    SetSectionFormat(doc, 0, mainLast, firstSectFormat);
    ChangePageSettings(doc, firstPageSetup, 0, mainLast);
  }

  // 17.
  TPostActions& post = doc.CurrentPostActions();
  post.Caret = caret;
  post.Caret.Line = 0;
  if ((flags & ifSmartSpacing) && !fellBack && !wholeParagraphs) {
    TSpacingResult spacing;
    SmartSpaceAtJunction(doc, caret, spacing);
  }

  // 18. Note texts of deleted references, and the headers and footers of sections that went.
  if (!(flags & delPlain) && inMain) {
    TFlagScope scope(doc);
    scope.Off(dfDeleteNoteTexts);
    // The nested deletions open field brackets of their own: the enclosing replacement's
    // lifted marks wait aside meanwhile.
    std::vector<TPendingFieldMark> lifted;
    lifted.swap(doc.PendingFieldMarks);
    struct TRestore {
      TDoc& Doc;
      std::vector<TPendingFieldMark>& Marks;
      ~TRestore() { Doc.PendingFieldMarks.swap(Marks); }
    } restore{doc, lifted};
    const auto putCaretBack = [&] {
      doc.Caret = caret;
      doc.CurrentPostActions().Caret = caret;
      doc.CurrentPostActions().Caret.Line = 0;
    };
    for (auto it = noteTexts.rbegin(); it != noteTexts.rend(); ++it) {
      DeleteEntryText(doc, *it);
      putCaretBack();
    }
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
      TSection* section = HandleTo<TSection>(it->Section);
      if (section && doc.Sections.Contains(section)) continue;
      for (int32_t slot = kHeaderFooterSlots - 1; slot >= 0; --slot) {
        DeleteEntryText(doc, it->Slots[static_cast<size_t>(slot)]);
        putCaretBack();
      }
    }
  }

  // 19.
  TrackHyperlinks(doc, hyperlinks);

  // 20.
  doc.RangeStartFormat = keptStart;
  doc.RangeEndFormat = keptEnd;
  ++ctx.Deleted;

  // 21. The table at the junction is normalised when the deletion is over.
  if (touchesTable && ctx.Work && sp < doc.ParCount()) {
    int32_t tablePar = -1;
    if (IsTableParagraph(doc, sp))
      tablePar = sp;
    else if (sp > 0 && IsTableParagraph(doc, sp - 1))
      tablePar = sp - 1;
    if (tablePar >= 0) {
      TDocRange table;
      GetTableRange(doc, tablePar, table);
      ctx.Work->Insert(ctx.Work->Count(), table);
      ctx.Work->Normalize();
    }
  }
}

void DeleteFragment(TDoc& doc, const TCompoundFragment* fragment, const TDocPos& start,
                    const TDocPos& end, uint16_t flags) {
  // 1.
  TCompoundFragment* work = GetFragment();
  TCompoundFragment* ranges = GetFragment();
  TDeletionContext ctx{doc, flags, 0, work};
  const auto decideSpacing = [&](const TDocRange& r) {
    ctx.Flags = flags;
    if (flags & delSmartSpacingPerRange) {
      if (RangeIsWholeWords(doc, r))
        ctx.Flags = static_cast<uint16_t>(ctx.Flags | ifSmartSpacing);
      else
        ctx.Flags = static_cast<uint16_t>(ctx.Flags & ~ifSmartSpacing);
    }
  };
  try {
    {
      TFlagScope scope(doc);
      scope.On(dfNoTableNormalize);
      // 2. Last range first; once one went, the earlier ones end at the caret at the latest.
      if (fragment) {
        ranges->Assign(*fragment);
        ranges->Normalize();
        for (int32_t i = ranges->Count() - 1; i >= 0; --i) {
          TDocRange r = ranges->Range(i);
          if (ctx.Deleted > 0) {
            if (CompareDocPos(r.Start, doc.Caret) > 0) r.Start = doc.Caret;
            if (CompareDocPos(r.End, doc.Caret) > 0) r.End = doc.Caret;
          }
          if (DocRangeIsEmpty(r)) continue;
          decideSpacing(r);
          DeleteRangeWorker(r, ctx);
        }
      } else {
        const TDocRange r{start, end};
        decideSpacing(r);
        DeleteRangeWorker(r, ctx);
      }
    }
    // 3. Tables at the junctions, last first (a normalised table may lose rows).
    if (!work->IsCaretOnly() && !doc.Flag(dfNoTableNormalize)) {
      for (int32_t i = work->Count() - 1; i >= 0; --i) {
        const int32_t p = work->Range(i).Start.Par;
        if (p >= 0 && p < doc.ParCount() && IsTableParagraph(doc, p)) NormalizeTable(doc, p);
      }
    }
    // 4.
    if ((ctx.Deleted > 0 || doc.Flag(dfReplaceWholeStory)) && !doc.Flag(dfKeepParFormat)) {
      if (doc.Flag(dfReplaceWholeStory)) {
        const TDocPos at{doc.Caret.Par, doc.Caret.Offset, 0, 0};
        const TDocRange caretRange{at, at};
        if (doc.StoryOfParagraph(at.Par) != stMain || doc.Par(at.Par)->Format[paStyle] == 0)
          RemoveDirectFormatting(doc, nullptr, &caretRange, false);
        else
          ApplyStyle(doc, nullptr, &caretRange, 0, true);
      }
      doc.CurrentPostActions().Selection->Reset();
    }
  } catch (...) {
    PutFragment(ranges);
    PutFragment(work);
    throw;
  }
  // 5.
  PutFragment(ranges);
  PutFragment(work);
}

void RegisterDeletionWorkers() {
  SetActionWorker(kDeleteTextAction, TActionWorker([](TActionCall& call) {
                    const TActionArgs& args = call.Args;
                    const TCompoundFragment* fragment = args.Find<const TCompoundFragment>(0);
                    const TDocPos& start = args.Get<const TDocPos>(1);
                    const TDocPos& end = args.Get<const TDocPos>(2);
                    const uint16_t flags = args.Get<const uint16_t>(3);
                    DeleteFragment(call.Doc, fragment, start, end, flags);
                    return true;
                  }));
}

}  // namespace qv
