// Section and document actions: each records one step and sets the post-actions.
#include "document/editing/SectionActions.h"

#include <memory>

#include "document/editing/Formatting.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "foundation/CodePages.h"
#include "foundation/ConstTables.h"
#include "foundation/SysLocale.h"

namespace qv {

namespace {

// Executes the step and adds it to the open operation.
template <class T>
void Record(TDoc& doc, std::unique_ptr<T> step) {
  step->Redo();
  doc.AddSubOperation(step.release());
}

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
  Record(doc, std::make_unique<TFormatSectOperation>(doc, format, ParagraphRange(firstPar, lastPar)));
  KeepCaretAndSelection(doc);
}

void ChangeSectionHeaders(TDoc& doc, TSection* section,
                          const std::array<uint32_t, kHeaderFooterSlots>& headers) {
  if (!section) return;
  Record(doc, std::make_unique<TChangeSectHeadersOperation>(doc, section, headers));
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
  auto step = std::make_unique<TFormatNotesOperation>(doc, footnoteFormat, endnoteFormat,
                                                      footnotes, endnotes,
                                                      ParagraphRange(firstPar, lastPar));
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
  Record(doc, std::make_unique<TChangeSectBreakOperation>(doc, kind, par));
  TPostActions& post = doc.CurrentPostActions();
  MakeDocPos(doc.Caret.Par, doc.Caret.Offset, post.Caret);
  post.Caret.Line = 0;
  post.Selection->Reset();
}

void AssignSection(TDoc& doc, TSection* target, TSection* source) {
  if (!target || !source || target == source) return;
  // 1.
  Record(doc, std::make_unique<TAssignSectOperation>(doc, target, source));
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
  DeleteFragment(doc, nullptr, start, end, dfPlain);
}

void SetDocumentProperties(TDoc& doc, const TDocProps& props) {
  Record(doc, std::make_unique<TChangeDocPropsOperation>(doc, props));
}

void SetFieldValues(TDoc& doc, const std::vector<TField*>& fields, uint8_t code,
                    const std::vector<std::string>& arguments) {
  for (size_t i = fields.size(); i-- > 0;) {
    TField* field = fields[i];
    if (!field) continue;
    std::u16string instruction = Utf8ToWide(WordFieldName(code));
    const std::string argument = i < arguments.size() ? arguments[i] : std::string();
    if (!argument.empty())
      instruction += u" " + AnsiToWideInCodePage(argument, SysLocale().CodePage);
    auto step = std::make_unique<TChangeFieldPropsOperation>(doc);
    step->Field = field;
    step->Code = code;
    step->Instruction = instruction;
    Record(doc, std::move(step));
    // The field's result is brought up to date by the field update, which is not built yet.
  }
}

}  // namespace qv
