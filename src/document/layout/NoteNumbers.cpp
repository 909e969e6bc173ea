// Note numbers as layout meets them: references take the running numbers of their page,
// and the number marks in note texts follow their references.
#include <algorithm>

#include "document/layout/BoxLayout.h"
#include "document/model/FieldResults.h"

namespace qv {

namespace {

bool TakesNoPosition(uint8_t code) {
  return code <= tcLastAttr || code == tcFieldStart || code == tcFieldEnd;
}

// The stream offset where the line's positions begin, moved back over the tags without a
// position that stand right before it.
int32_t LineStartWithTags(const TPar& par, int32_t streamOffset) {
  const uint8_t* text = par.Text.Data();
  const int32_t end = std::min(streamOffset, par.Text.Count());
  int32_t start = 0;
  for (int32_t at = 0; at < end;) {
    if (text[at] == 0 && at + kTagSize <= par.Text.Count()) {
      const bool silent = TakesNoPosition(text[at + 1]);
      at += kTagSize;
      if (!silent) start = at;
    } else {
      ++at;
      start = at;
    }
  }
  return std::min(start, end);
}

// The note text entry whose range holds the paragraph; nullptr when none does.
TField* NoteTextHolding(const TDoc& doc, int32_t p) {
  for (int32_t i = 0; i < doc.Fields.Count(); ++i) {
    auto* field = static_cast<TField*>(doc.Fields.Get(i));
    if (field && field->EntryType == etNoteText && field->Start.Par <= p && field->End.Par >= p)
      return field;
  }
  return nullptr;
}

}  // namespace

bool RenumberNoteReferences(TPar& par, int32_t lineIndex, int32_t& footnote, int32_t& endnote) {
  TDoc* doc = par.Document;
  if (!doc || par.Index < 0 || par.Index >= doc->ParCount()) return false;
  const TSection* section = doc->SectionOfParagraph(par.Index);
  if (!section) return false;
  int32_t from = 0;
  if (lineIndex > 0 && lineIndex < par.LineCount())
    from = LineStartWithTags(par, LineOf(par, lineIndex)->StreamOffset);
  bool changed = false;
  const uint8_t* text = par.Text.Data();
  const int32_t size = par.Text.Count();
  for (int32_t at = from; at < size;) {
    if (text[at] != 0) {
      ++at;
      continue;
    }
    if (at + kTagSize > size) break;
    if (text[at + 1] == tcFieldStart) {
      TField* ref = HandleTo<TField>(TagValue(text + at));
      const TField* note = ref && ref->EntryType == etNoteReference ? ref->NoteTextField() : nullptr;
      if (ref && ref->EntryType == etNoteReference && ref->Automatic) {
        int32_t& running = note && note->IsEndnote ? endnote : footnote;
        if (SetNoteReferenceNumber(*ref, *section, running) && note) {
          changed = true;
          // The note text shows the number too: its paragraphs are laid out again.
          for (int32_t q = std::max(0, note->Start.Par); q <= note->End.Par && q < doc->ParCount(); ++q)
            doc->Par(q)->RebuildLines(false, 0);
        }
        ++running;
      }
    }
    at += kTagSize;
  }
  return changed;
}

bool SyncNoteNumberMarks(TPar& par) {
  TDoc* doc = par.Document;
  if (!doc || par.Index < 0 || par.Index >= doc->ParCount()) return false;
  const TField* text = NoteTextHolding(*doc, par.Index);
  const TField* ref = text ? text->RefMarkField() : nullptr;
  if (!ref || !ref->Automatic) return false;
  bool changed = false;
  const uint8_t* bytes = par.Text.Data();
  const int32_t size = par.Text.Count();
  for (int32_t at = 0; at + kTagSize <= size;) {
    if (bytes[at] != 0) {
      ++at;
      continue;
    }
    if (bytes[at + 1] == tcFieldStart) {
      TField* mark = HandleTo<TField>(TagValue(bytes + at));
      if (mark && mark->EntryType == etNoteNumber && mark->NumberText != ref->NumberText) {
        mark->NumberText = ref->NumberText;
        mark->NoteNumber = ref->NoteNumber;
        changed = true;
      }
    }
    at += kTagSize;
  }
  return changed;
}

}  // namespace qv
