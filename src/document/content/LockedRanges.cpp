// Locked ranges and outline levels (see LockedRanges.h).
#include "document/content/LockedRanges.h"

#include <algorithm>
#include <string>

#include "document/editing/BuiltInStyles.h"
#include "document/editing/FieldEdit.h"
#include "document/editing/Formatting.h"
#include "document/editing/PageStyles.h"
#include "document/model/Styles.h"
#include "document/structure/FieldIndex.h"
#include "foundation/Exceptions.h"

namespace qv {

namespace {

bool SameLockedPos(const TDocPos& a, const TDocPos& b) {
  return a.Par == b.Par && a.Offset == b.Offset;
}

// A locked entry covers exactly the range.
bool IsExactlyLocked(TDoc& doc, const TDocRange& range) {
  // LockSelection adds marks between calls, so the index is refreshed on each call before the
  // entries' Start and End are compared.
  UpdateFieldIndex(doc);
  for (int32_t i = 0; i < doc.FieldEntries.Count(); ++i) {
    const auto* entry = static_cast<const TField*>(doc.FieldEntries.Get(i));
    if (entry && entry->EntryType == etLockedRegion && SameLockedPos(entry->Start, range.Start) &&
        SameLockedPos(entry->End, range.End))
      return true;
  }
  return false;
}

// The outline level a style sets itself or through its parents; kMixed when none does.
int32_t StyleOwnOutlineLevel(const TStyle& style) {
  TParFormat format;
  ResolveStyleFormats(style, nullptr, &format, rsfDifferencesOnly);
  return format[paOutlineLevel];
}

void FormatOutlineLevel(TDoc& doc, const TDocRange& range, int32_t level) {
  // The request starts with every attribute unset, so setting the one slot changes the outline
  // level and leaves the other paragraph attributes alone.
  TParFormat request = MixedParFormat();
  request[paOutlineLevel] = level;
  FormatParagraphs(doc, nullptr, &range, request);
}

}  // namespace

bool LockSelection(TDoc& doc, const std::vector<TField*>* entries) {
  if (entries) {
    bool changed = false;
    for (size_t i = entries->size(); i-- > 0;) {
      TField* entry = (*entries)[i];
      // Membership is tested before EntryType is read, so a pointer the document does not hold is
      // passed over without being dereferenced.
      if (!entry || !doc.Fields.Contains(entry) || entry->EntryType != etLockedRegion) continue;
      RemoveField(doc, entry);
      changed = true;
    }
    KeepSelectionAndCaret(doc);
    return changed;
  }
  TCompoundFragment selection;
  selection.Assign(*doc.Selection);
  selection.Normalize();
  TDocRange bounds;
  selection.GetBounds(bounds);
  bool changed = false;
  // Going backwards, the marks put in for a later range cannot move the positions of the ranges
  // still to come.
  for (int32_t i = selection.Count() - 1; i >= 0; --i) {
    const TDocRange range = selection.Range(i);
    // Only an exact match counts as locked: with a lock over offsets 2 to 8, selecting 2 to 8 is
    // skipped, while 2 to 9 gets an entry of its own.
    if (CompareDocPos(range.Start, range.End) >= 0 || IsExactlyLocked(doc, range)) continue;
    auto* entry = new TField(etLockedRegion, 0);
    try {
      InsertFieldMarks(doc, entry, range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset);
    } catch (...) {
      // The insertion can fail after the document has taken the entry; freeing it then would leave
      // a dangling pointer in Fields.
      if (!doc.Fields.Contains(entry)) delete entry;
      throw;
    }
    changed = true;
  }
  TPostActions& post = doc.CurrentPostActions();
  TDocPos caret = doc.Caret;
  const bool inside = CompareDocPos(bounds.Start, caret) <= 0 && CompareDocPos(caret, bounds.End) <= 0;
  if (!inside) caret = bounds.Start;
  post.Caret = caret;
  post.Selection->SetSingle(caret.Par, caret.Offset, caret.Par, caret.Offset);
  return changed;
}

// A route that applies a matching style returns at once; whatever falls through ends in the direct
// format.
void SetOutlineLevel(TDoc& doc, int32_t first, int32_t last, int32_t level) {
  if (level < 0 || level > 9) throw Exception("Outline level " + std::to_string(level) + " is out of range.");
  if (first < 0 || last < first || last >= doc.ParCount())
    throw Exception("Paragraphs " + std::to_string(first) + " to " + std::to_string(last) + " do not exist.");
  TDocRange range;
  // The end reaches one character into the last paragraph, or stays at 0 when its length is 0:
  // paragraphs 3 to 5 give 3:0 to 5:1.
  MakeDocRange(first, 0, last, std::min(1, doc.ParLength(last)), range);
  TStyleList* styles = doc.Styles;
  // The first paragraph's style decides for the whole range.
  const TStyle* style = styles ? styles->Item(doc.Par(first)->Format[paStyle]) : nullptr;
  if (level == 9) {
    if (style && styles->Item(0)) {
      const int32_t styleLevel = StyleOwnOutlineLevel(*style);
      if (styleLevel != 9 && styleLevel != kMixed) ApplyStyle(doc, nullptr, &range, 0, true);
    }
    // The level is read again here because style 0 may already have brought it to 9.
    if (doc.Par(first)->Format[paOutlineLevel] != 9) FormatOutlineLevel(doc, range, 9);
    return;
  }
  if (style && style->IsHeading()) {
    // Heading ids are one above the level, so level 0 looks up id 1.
    ImportBuiltInStyle(doc, level + 1);
    const int32_t heading = doc.Styles ? doc.Styles->FindById(level + 1) : -1;
    if (heading >= 0) {
      ApplyStyle(doc, nullptr, &range, heading, true);
      return;
    }
  } else if (style) {
    const int32_t old = doc.Par(first)->Format[paOutlineLevel];
    const std::string& name = style->Name;
    // With old level 1, "Body 2" matches because '1' + 1 is '2'; a new level 3 then looks for
    // "Body 4". The 0 to 8 check keeps the digit within '1' to '9'.
    if (old >= 0 && old <= 8 && !name.empty() && name.back() == static_cast<char>('1' + old)) {
      std::string other = name;
      other.back() = static_cast<char>('1' + level);
      const int32_t index = styles->FindByName(other);
      if (index >= 0 && StyleOwnOutlineLevel((*styles)[index]) == level) {
        ApplyStyle(doc, nullptr, &range, index, true);
        return;
      }
    }
  }
  FormatOutlineLevel(doc, range, level);
}

}  // namespace qv
