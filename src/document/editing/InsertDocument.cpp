// Inserting a whole source document (InsertDocument.h).
#include "document/editing/InsertDocument.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "document/editing/EditServices.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionActions.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/model/DocPictures.h"
#include "document/model/Styles.h"

namespace qv {

namespace {

constexpr uint8_t kInsertPieceEnd = 29;
constexpr uint8_t kInsertPieceFormat = 30;

// Works on a copy of the codes, since CodesToPlainTextBytes maps in place and the paragraph itself
// must stay as it is.
void AppendCodesAsPlainText(TMemory& out, const TPar& par, bool withLineEnd) {
  int32_t count = par.Length();
  // The last code is tested before it is dropped because a paragraph may come without a
  // terminator, and then all its codes are text.
  if (count > 0 && par.Codes.Data()[count - 1] >= pcParMark && par.Codes.Data()[count - 1] <= pcRowEnd)
    --count;  // without the terminator
  std::vector<uint8_t> bytes(par.Codes.Data(), par.Codes.Data() + count);
  CodesToPlainTextBytes(bytes.data(), bytes.size());
  out.AppendBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (withLineEnd) out.AppendBuffer("\r\n", 2);
}

// Writes one 32-bit value per paragraph attribute, in attribute order and lowest byte first: 720
// (0x2D0) becomes D0 02 00 00. Whatever reads the text back has to use the same count and order.
void AppendParFormat(TMemory& out, const TParFormat& format) {
  for (int32_t a = 0; a < kParAttrCount; ++a) {
    const auto v = static_cast<uint32_t>(format[static_cast<size_t>(a)]);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    out.AppendBuffer(bytes, 4);
  }
}

// The paragraph's stream, byte 29 and, when its format differs from the previous one, byte
// 30 with the format.
void AppendParagraphForInsert(TMemory& out, TPar& par, TParFormat& previous) {
  par.Normalize();
  out.AppendBuffer(par.Text.Data(), par.Text.Count());
  out.AppendByte(kInsertPieceEnd);
  // The callers start previous as a mixed format, so the first paragraph's format is normally
  // written. Three paragraphs with formats A, A and B write a format after the first and the third
  // only.
  if (par.Format != previous) {
    out.AppendByte(kInsertPieceFormat);
    AppendParFormat(out, par.Format);
    previous = par.Format;
  }
}

TAutoList* ListOfValue(int32_t value) {
  return value != 0 && value != kMixed ? HandleTo<TAutoList>(static_cast<uint32_t>(value)) : nullptr;
}

// Moves a list definition of the source into the document (noted as newly added).
void MoveList(TDoc& doc, TDoc& source, TAutoList* list, bool pending) {
  // Paragraphs that share a list call this one after another: the first call moves it and later
  // ones stop here. A list already moved for a style, with pending false, therefore does not get
  // into PendingLists by way of a paragraph.
  if (!list || doc.Lists.Contains(list)) return;
  source.Lists.Remove(list);
  doc.Lists.Add(list);
  if (pending) doc.PendingLists.Add(list);
}

// The texts of the source's entries (paragraph ranges) inserted at the start of the story.
void InsertStoryTexts(TDoc& doc, TDoc& source, const std::vector<TField*>& entries, uint8_t story) {
  TMemory text;
  TParFormat previous = MixedParFormat();
  int32_t count = 0;
  for (const TField* entry : entries) {
    for (int32_t p = entry->Start.Par; p <= entry->End.Par && p < source.ParCount(); ++p) {
      if (p < 0) continue;
      AppendParagraphForInsert(text, *source.Par(p), previous);
      ++count;
    }
  }
  if (count == 0) return;
  TFlagScope flags(doc);
  flags.On(dfInsertingNoteText);
  flags.On(dfNoNoteReorder);
  // Saved and put back below, so that inserting into another story leaves the caret and the
  // current character format as they were.
  const TDocPos caret = doc.Caret;
  const TCharFormat current = doc.CurrentCharFormat;
  const int32_t first = doc.StoryFirstParagraph(story);
  if (first < doc.ParCount()) {
    TDocPos pos;
    MakeDocPos(first, 0, pos);
    InsertEncodedText(doc, text, pos, count, story, 0);
  } else {
    // The story and every one after it are empty: the paragraphs are appended.
    auto* step = new TInsDelOperation(doc, false);
    try {
      step->Content.Assign(text);
      step->StartParagraph = first;
      step->StartOffset = 0;
      step->ParagraphBreaks = count;
      step->Story = story;
      step->OwnsObjects = 1;
      step->Redo();
    } catch (...) {
      delete step;
      throw;
    }
    doc.AddSubOperation(step);
  }
  doc.Caret = caret;
  doc.CurrentCharFormat = current;
}

bool IsEmptyTarget(const TDoc& doc) {
  return !doc.IsHeaderFooterEdited() && doc.StoryCounts[stMain] == 1 && doc.ParCount() > 0 &&
         doc.Par(0)->Length() == 1;
}

}  // namespace

void CodesToPlainTextBytes(uint8_t* bytes, size_t count) {
  // Each byte is mapped once, from its original value, which matters because inputs and outputs
  // overlap: a column break 6 becomes 15 and stays 15, although an incoming 15 (en dash) becomes
  // 150. Mapping the same buffer twice would turn that 15 into 150.
  for (size_t i = 0; i < count; ++i) {
    switch (bytes[i]) {
      case pcColumnBreak: bytes[i] = 15; break;
      case pcPageBreak: bytes[i] = 12; break;
      case pcNbSpace: bytes[i] = 160; break;
      case pcNbHyphen: bytes[i] = 16; break;
      case pcEmDash: bytes[i] = 151; break;
      case pcEnDash: bytes[i] = 150; break;
      case pcOptHyphen: bytes[i] = 31; break;
      case pcEnSpace: case pcEmSpace: case pcQuarterEmSpace: bytes[i] = 32; break;
      default: break;
    }
  }
}

void InsertDocument(TDoc& doc, TDoc& source, int32_t n, TMemory& text) {
  // 1. Nothing at all.
  if (source.ParCount() == 0 || (n == 0 && source.Par(0)->Length() == 0)) return;
  const int32_t mainCount = source.StoryCounts[stMain];
  // n equal to mainCount is allowed and means whole paragraphs only; the start of paragraph n is
  // taken only when n is less.
  n = std::clamp(n, 0, mainCount);
  // 2. Plain text.
  if (source.FormatCode == fcPlainText) {
    // With n = 2 of 5 paragraphs, 0 and 1 get CR LF and 2 does not. Nothing is moved out of the
    // source on this path.
    for (int32_t p = 0; p < n; ++p) AppendCodesAsPlainText(text, *source.Par(p), true);
    if (n < mainCount) AppendCodesAsPlainText(text, *source.Par(n), false);
    return;
  }
  // The paragraphs that take part: all of them, without the first when n is 0.
  const int32_t firstTaking = n > 0 ? 0 : 1;
  // Indexed by the source's style index; holds the index in the document's list, or -1 without a
  // counterpart. It outlives the block because step 5 renumbers the paragraphs with it.
  std::vector<int32_t> styleMap;
  {
    TSensitiveOperation sensitive(doc);
    // 3. Styles.
    TStyleList* own = doc.Styles;
    TStyleList* theirs = source.Styles;
    if ((n > 0 || source.ParCount() > 1) && own && theirs) {
      const int32_t count = theirs->Count();
      styleMap.assign(static_cast<size_t>(count), -1);
      std::vector<bool> used(static_cast<size_t>(count), false);
      // Run first against the document's own styles to find what is lacking, then against the
      // enlarged copy, whose indexes the paragraphs will use. The alias is tried only when the
      // name is not found.
      auto lookUp = [&](const TStyleList& list) {
        for (int32_t i = 0; i < count; ++i) {
          int32_t found = list.FindByName((*theirs)[i].Name);
          if (found < 0) found = list.FindByAlias((*theirs)[i].DisplayName);
          styleMap[static_cast<size_t>(i)] = found;
        }
      };
      lookUp(*own);
      for (int32_t p = firstTaking; p < source.ParCount(); ++p) {
        TPar& par = *source.Par(p);
        const int32_t style = par.Format[paStyle];
        if (style >= 0 && style < count) used[static_cast<size_t>(style)] = true;
        // The tag of a section break holds the handle of its section. The code position is turned
        // into a stream offset to read it, and the section leaves the source's list because the
        // inserted text goes on referring to it.
        if (par.Length() > 0 && par.Codes.Data()[par.Length() - 1] == pcSectionBreak) {
          par.Normalize();
          const int32_t at = par.StreamOffset(par.Length() - 1);
          if (auto* section = HandleTo<TSection>(TagValue(par.Text.Data() + at))) {
            section->Document = &doc;
            source.Sections.Remove(section);
          }
        }
      }
      TImportStylesInfo import;
      import.Mode = 1;
      import.RequestedOnly = true;
      import.Source = theirs;
      for (int32_t i = 0; i < count; ++i)
        if (used[static_cast<size_t>(i)] && styleMap[static_cast<size_t>(i)] < 0) import.Requested.push_back(i);
      if (!import.Requested.empty()) {
        // The import works on a copy, which takes the place of the document's list through
        // ReplaceStyleList only if a style was added or replaced.
        auto copy = std::make_unique<TStyleList>(&doc);
        copy->Assign(*own);
        copy->Import(import, false);
        lookUp(*copy);
        if (!import.Added.empty() || !import.Replaced.empty()) {
          // Lists of the new list's styles that the document lacks come along.
          for (int32_t i = 0; i < copy->Count(); ++i)
            if ((*copy)[i].HasList())
              MoveList(doc, source, ListOfValue((*copy)[i].ParDiff[paList]), false);
          auto* info = new TFormatStyleListInfo();
          info->NewStyles = std::move(copy);
          ReplaceStyleList(doc, nullptr, nullptr, info);
        }
      }
    }
    // Page settings, headers and footers and note settings go only into an empty document.
    TSection* last = source.SectionCount() > 0 ? source.SectionAt(source.SectionCount() - 1) : nullptr;
    const IEditShell* shell = EditShell();
    if (last && last->OwnPageSettings && IsEmptyTarget(doc) && !(shell && shell->InsertingClip())) {
      SetSectionFormat(doc, 0, 0, last->Format);
      ChangePageSettings(doc, last->PageSetup, 0, 0);
      if (TSection* target = doc.SectionOfParagraph(0)) ChangeSectionHeaders(doc, target, last->HeaderFooters);
      FormatNotes(doc, source.FootnoteRefFormat, source.EndnoteRefFormat, last->FootnoteSettings,
                  last->EndnoteSettings, 0, 0);
    }
  }
  // 4. Objects.
  for (int32_t i = 0; i < source.Objects.Count(); ++i)
    if (auto* object = source.Objects.GetAs<TDocObject>(i)) doc.AddObject(object);
  source.Objects.Clear();
  // Emptied so that it names only the lists the paragraphs of this insertion bring in, which
  // MergePendingLists can then join with their neighbours.
  doc.PendingLists.Clear();
  // 5. Styles and lists of the paragraphs that take part.
  for (int32_t p = firstTaking; p < source.ParCount(); ++p) {
    TPar& par = *source.Par(p);
    const int32_t style = par.Format[paStyle];
    // The size test also covers an empty styleMap, left when the style step did not run; the
    // paragraph then keeps its style index.
    if (style >= 0 && static_cast<size_t>(style) < styleMap.size() && styleMap[static_cast<size_t>(style)] >= 0)
      par.Format[paStyle] = styleMap[static_cast<size_t>(style)];
    // Looked up after the renumbering. A list linked to the document's style wins over the
    // paragraph's own; without one, the paragraph's list comes along as pending.
    const TStyle* target = doc.Styles ? doc.Styles->Item(par.Format[paStyle]) : nullptr;
    if (target && target->HasList())
      par.Format[paList] = target->ParDiff[paList];
    else
      MoveList(doc, source, ListOfValue(par.Format[paList]), true);
    par.Normalize();  // sets bit 1 of its flags
  }
  // 6. The main text.
  const TCharFormat& base = DefaultCharFormat();
  // Every character attribute is set to its default ahead of the text, so the source's own tags
  // build on the default format and not on the one at the insertion point.
  for (int32_t a = 0; a < kCharAttrCount; ++a)
    AppendTag(text, static_cast<uint8_t>(a), static_cast<uint32_t>(base[static_cast<size_t>(a)]));
  TParFormat previous = MixedParFormat();
  for (int32_t p = 0; p < n; ++p) AppendParagraphForInsert(text, *source.Par(p), previous);
  // Paragraph n gives only its text: no end byte and no format follow it, unlike the whole
  // paragraphs before it.
  if (n < mainCount) {
    TPar& par = *source.Par(n);
    par.Normalize();
    // Its terminator stays behind (a last paragraph read without one keeps all its text).
    const bool terminated = par.Length() > 0 && IsTerminatorCode(par.Codes.Data()[par.Length() - 1]);
    const int32_t end = terminated ? par.StreamOffset(par.Length() - 1) : par.Text.Count();
    text.AppendBuffer(par.Text.Data(), end);
  }
  // 7. Notes, and 8. headers and footers, in the order of the source's fields.
  std::vector<TField*> footnotes;
  std::vector<TField*> endnotes;
  std::vector<TField*> headers;
  for (int32_t i = 0; i < source.Fields.Count(); ++i) {
    auto* field = source.Fields.GetAs<TField>(i);
    if (!field) continue;
    if (field->EntryType == etNoteReference || field->EntryType == etNoteNumber) {
      if (TField* note = field->NoteTextField())
        (note->IsEndnote ? endnotes : footnotes).push_back(note);
    } else if (field->EntryType == etHeaderFooterText) {
      headers.push_back(field);
    }
  }
  // The entries still point into the source and give its paragraph numbers, so the source's fields
  // may be cleared only after these three calls.
  InsertStoryTexts(doc, source, footnotes, stFootnotes);
  InsertStoryTexts(doc, source, endnotes, stEndnotes);
  InsertStoryTexts(doc, source, headers, stHeadersFooters);
  // 9. The fields and rows now belong to the document.
  source.Fields.Clear();
  source.TableRows.Clear();
}

}  // namespace qv
