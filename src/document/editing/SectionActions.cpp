// Section and document actions: each records one step and sets the post-actions.
#include "document/editing/SectionActions.h"

#include <algorithm>
#include <memory>

#include "document/editing/EditServices.h"
#include "document/editing/Formatting.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/CodePages.h"
#include "foundation/ConstTables.h"
#include "foundation/SysLocale.h"

namespace qv {

namespace {

// The caret (line 0) and the selection go to the post-actions.
void KeepCaretAndSelection(TDoc& doc) {
  TPostActions& post = doc.CurrentPostActions();
  MakeDocPos(doc.Caret.Par, doc.Caret.Offset, post.Caret);
  post.Caret.Line = 0;
  post.Selection->Assign(*doc.Selection);
}

TDocRange ParagraphRange(int32_t firstPar, int32_t lastPar) {
  TDocRange range;
  MakeDocRange(firstPar, 0, lastPar, 0, range);
  return range;
}

}  // namespace

void SetSectionFormat(TDoc& doc, int32_t firstPar, int32_t lastPar, const TSectFormat& format) {
  RecordStep(
      doc, std::make_unique<TFormatSectOperation>(doc, format, ParagraphRange(firstPar, lastPar)));
  KeepCaretAndSelection(doc);
}

void ChangeSectionHeaders(TDoc& doc, TSection* section,
                          const std::array<uint32_t, kHeaderFooterSlots>& headers) {
  if (!section) return;
  RecordStep(doc, std::make_unique<TChangeSectHeadersOperation>(doc, section, headers));
}

void FormatNotes(TDoc& doc, const TCharFormat& footnoteFormat, const TCharFormat& endnoteFormat,
                 const TNoteSettings& footnotes, const TNoteSettings& endnotes, int32_t firstPar,
                 int32_t lastPar) {
  // 1. The reference marks and note numbers take a changed story format.
  const bool footnotesChange = footnoteFormat != doc.FootnoteRefFormat;
  const bool endnotesChange = endnoteFormat != doc.EndnoteRefFormat;
  if (footnotesChange || endnotesChange) {
    UpdateFieldIndex(doc);
    std::vector<std::pair<TDocRange, const TCharFormat*>> marks;
    for (int32_t i = 0; i < doc.Fields.Count(); ++i) {
      const TField& field = *doc.Fields.GetAs<TField>(i);
      bool endnote = false;
      if (field.EntryType == etNoteReference) {
        const TField* text = field.NoteTextField();
        if (!text) continue;
        endnote = text->IsEndnote != 0;
      } else if (field.EntryType == etNoteNumber) {
        const int32_t story = doc.StoryOfParagraph(field.Start.Par);
        if (story != stFootnotes && story != stEndnotes) continue;
        endnote = story == stEndnotes;
      } else {
        continue;
      }
      if (endnote ? !endnotesChange : !footnotesChange) continue;
      TDocRange range;
      GetFieldRange(doc, field, range);
      marks.push_back({range, endnote ? &endnoteFormat : &footnoteFormat});
    }
    for (const auto& [range, format] : marks) FormatFont(doc, nullptr, &range, *format);
  }
  // 2.
  auto step = std::make_unique<TFormatNotesOperation>(doc, footnoteFormat, endnoteFormat, footnotes,
                                                      endnotes, ParagraphRange(firstPar, lastPar));
  step->Redo();
  // 3. Settings that change nothing record nothing.
  if (!step->Changed) return;
  doc.AddSubOperation(step.release());
  KeepCaretAndSelection(doc);
}

void ChangeSectionBreak(TDoc& doc, int32_t par, uint8_t kind) {
  if (par < 0 || par >= doc.ParCount() || kind > sbOddPage) return;
  const TSection* section = doc.Par(par)->SectionBreak();
  if (!section || section->Format.BreakKind == kind) return;
  RecordStep(doc, std::make_unique<TChangeSectBreakOperation>(doc, kind, par));
  TPostActions& post = doc.CurrentPostActions();
  MakeDocPos(doc.Caret.Par, doc.Caret.Offset, post.Caret);
  post.Caret.Line = 0;
  post.Selection->Reset();
}

void AssignSection(TDoc& doc, TSection* target, TSection* source) {
  if (!target || !source || target == source) return;
  // 1.
  RecordStep(doc, std::make_unique<TAssignSectOperation>(doc, target, source));
  // 2. The section-break paragraph is built again under the new formatting.
  doc.RebuildSectionIndex();
  const int32_t p = std::min(target->LastPar, source->LastPar);
  if (p < 0 || p + 1 >= doc.ParCount()) return;
  const TPar& par = *doc.Par(p);
  if (par.Length() == 0 || par.Codes.Data()[par.Length() - 1] != pcSectionBreak) return;
  TFlagScope flags(doc);
  flags.On(dfNoTableNormalize);
  TDocPos at;
  MakeDocPos(p, par.Length() - 1, at);
  TDocPos after;
  MakeDocPos(p, par.Length(), after);
  doc.TypingFormat = CharFormatAt(doc, after);
  InsertPlainText(doc, "\r", at, 0);
  TDocPos start;
  MakeDocPos(p + 1, 0, start);
  TDocPos end;
  MakeDocPos(p + 1, 1, end);
  DeleteFragment(doc, nullptr, start, end, delPlain);
}

void SetDocumentProperties(TDoc& doc, const TDocProps& props) {
  RecordStep(doc, std::make_unique<TChangeDocPropsOperation>(doc, props));
}

void SetFieldValues(TDoc& doc, const std::vector<TField*>& fields, uint8_t code,
                    const std::vector<std::string>& arguments) {
  IEditContent* content = EditContent();
  for (size_t i = fields.size(); i-- > 0;) {
    TField* field = fields[i];
    if (!field || !doc.Fields.Contains(field)) continue;
    std::u16string instruction = Utf8ToWide(WordFieldName(code));
    const std::string argument = i < arguments.size() ? arguments[i] : std::string();
    if (!argument.empty())
      instruction += u" " + AnsiToWideInCodePage(argument, SysLocale().CodePage);
    auto step = std::make_unique<TChangeFieldPropsOperation>(doc);
    step->Field = field;
    step->Code = code;
    step->Instruction = instruction;
    RecordStep(doc, std::move(step));
    // The result follows the new code and instruction, as one more step of the operation.
    if (content) {
      TDocRange range;
      GetFieldRange(doc, *field, range);
      content->UpdateFields(doc, range, {code});
    }
  }
}

}  // namespace qv

// ---- Formatting the sections of a scope ----

namespace qv {

namespace {

// Inserts a section break at the position: the text before it becomes a new section with
// the formatting of the section that held the position.
void InsertSectionBreak(TDoc& doc, const TDocPos& pos) {
  TSection* current = doc.SectionOfParagraph(pos.Par);
  auto section = std::make_unique<TSection>(&doc);
  if (current) {
    section->AssignFormat(*current);
    section->HeaderFooters = current->HeaderFooters;
  }
  TMemory content;
  AppendTag(content, tcSectionBreak, section->Handle());
  const uint8_t separator = 29;
  content.AppendBuffer(&separator, 1);
  TSection* made = section.release();
  try {
    InsertEncodedText(doc, content, pos, 1, stMain, 0);
  } catch (...) {
    if (!doc.Sections.Contains(made)) delete made;
    throw;
  }
  if (!doc.Sections.Contains(made)) delete made;  // the insertion did not take it
  doc.SetFlag(dfSectionIndexStale, true);
}

bool AtSectionStart(TDoc& doc, const TDocPos& pos) {
  if (pos.Offset != 0) return false;
  const TSection* section = doc.SectionOfParagraph(pos.Par);
  return section && section->FirstPar == pos.Par;
}

bool AtSectionEnd(TDoc& doc, const TDocPos& pos) {
  const TSection* section = doc.SectionOfParagraph(pos.Par);
  return section && section->LastPar == pos.Par && pos.Offset >= doc.Par(pos.Par)->Length() - 1;
}

// The main-text ranges of a scope; breaks are inserted where the scope needs them.
std::vector<TDocRange> ScopeRanges(TDoc& doc, int32_t scope) {
  std::vector<TDocRange> ranges;
  const TDocRange main = GetMainTextRange(doc);
  const int32_t mainLast = doc.MainLastParagraph();
  switch (scope) {
    case atWholeDocument:
      ranges.push_back(main);
      break;
    case atThisPointForward: {
      TDocPos start = doc.Caret;
      if (start.Par > mainLast) start = main.Start;
      if (IsTableParagraph(doc, start.Par)) {
        TDocRange table;
        GetTableRange(doc, start.Par, table);
        start = table.Start;
      }
      if (!AtSectionStart(doc, start)) {
        InsertSectionBreak(doc, start);
        MakeDocPos(start.Par + 1, 0, start);
      }
      ranges.push_back(TDocRange{start, GetMainTextRange(doc).End});
      break;
    }
    case atThisSection: {
      if (const TSection* section = doc.SectionOfParagraph(std::min(doc.Caret.Par, mainLast))) {
        TDocRange r;
        MakeDocRange(section->FirstPar, 0, section->LastPar, doc.Par(section->LastPar)->Length(),
                     r);
        ranges.push_back(r);
      }
      break;
    }
    case atSelectedText:
    case atSelectedSections: {
      TCompoundFragment copy;
      copy.Assign(*doc.Selection);
      copy.Normalize();
      for (int32_t i = copy.Count() - 1; i >= 0; --i) {
        TDocRange r = copy.Range(i);
        if (r.Start.Par > mainLast) continue;
        if (CompareDocPos(r.End, main.End) > 0) r.End = main.End;
        if (scope == atSelectedText) {
          // Table rows stay whole.
          if (IsTableParagraph(doc, r.Start.Par)) {
            TDocRange row;
            GetRowRange(doc, r.Start.Par, row);
            r.Start = row.Start;
          }
          if (IsTableParagraph(doc, r.End.Par)) {
            TDocRange row;
            GetRowRange(doc, r.End.Par, row);
            r.End = row.End;
          }
          if (!AtSectionEnd(doc, r.End) && CompareDocPos(r.End, main.End) < 0)
            InsertSectionBreak(doc, r.End);
          if (!AtSectionStart(doc, r.Start)) {
            InsertSectionBreak(doc, r.Start);
            const int32_t moved = r.End.Par == r.Start.Par ? r.Start.Offset : 0;
            MakeDocPos(r.Start.Par + 1, 0, r.Start);
            ++r.End.Par;
            r.End.Offset -= moved;
          }
        }
        ranges.insert(ranges.begin(), r);
      }
      break;
    }
    default:
      break;
  }
  return ranges;
}

void FormatSectionRange(TDoc& doc, const TDocRange& r, const TSectionsRequest& request) {
  switch (request.Selector) {
    case sfSectionFormat:
      SetSectionFormat(doc, r.Start.Par, r.End.Par, request.Format);
      break;
    case sfNoteSettings:
      FormatNotes(doc, request.FootnoteFormat, request.EndnoteFormat, request.Footnotes,
                  request.Endnotes, r.Start.Par, r.End.Par);
      break;
    case sfPageSetup: {
      ChangePageSettings(doc, request.PageSetup, r.Start.Par, r.End.Par);
      // A new page setup needs a new page.
      const std::vector<TSection*> sections = SectionsOfRange(doc, r);
      if (sections.empty()) break;
      const int32_t before = sections.front()->FirstPar - 1;
      if (before >= 0) {
        const TSection* previous = doc.Par(before)->SectionBreak();
        if (previous && previous->Format.BreakKind == sbContinuous)
          ChangeSectionBreak(doc, before, sbNewPage);
      }
      const TSection* last = sections.back();
      if (last->LastPar < doc.MainLastParagraph() && last->Format.BreakKind == sbContinuous)
        ChangeSectionBreak(doc, last->LastPar, sbNewPage);
      break;
    }
    default:
      break;
  }
}

}  // namespace

bool FormatSections(TDoc& doc, int32_t scope, const TDocRange* range,
                    const TSectionsRequest& request) {
  doc.BeginSensitiveOperation();
  const uint8_t caption = request.Selector == sfPageSetup      ? 1
                          : request.Selector == sfNoteSettings ? 60
                                                               : 42;
  auto* operation = new TOperation(doc, caption);
  doc.BeginOperation(operation);
  const int32_t depth = doc.OperationStack.Count();
  try {
    const std::vector<TDocRange> ranges =
        range ? std::vector<TDocRange>{*range} : ScopeRanges(doc, scope);
    for (const TDocRange& r : ranges) FormatSectionRange(doc, r, request);
  } catch (...) {
    // What the failed request executed is taken back; a step that cannot be undone leaves
    // the document to the application's handler.
    while (doc.OperationStack.Count() >= depth) doc.EndOperation();
    for (int32_t i = operation->Count() - 1; i >= 0; --i) operation->Step(i)->Undo();
    delete operation;
    doc.EndSensitiveOperation();
    throw;
  }
  doc.EndOperation();
  const bool changed = !operation->IsEmpty();
  if (!changed || doc.Flag(dfNoWindow)) {
    delete operation;
  } else {
    doc.ApplyPostActions();
    doc.CommitOperation(operation);
  }
  doc.EndSensitiveOperation();
  return changed;
}

}  // namespace qv
