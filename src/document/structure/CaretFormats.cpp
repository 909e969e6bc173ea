// The field rules of the format at a position and the typing format at the caret.
#include <algorithm>

#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"

namespace qv {

namespace {

// CharFormatAt reads the character in front of the offset it is given, so callers pass index + 1
// to get the format of the character at an index.
TCharFormat FormatBefore(TDoc& doc, int32_t par, int32_t offset) {
  TDocPos pos;
  MakeDocPos(par, offset, pos);
  return CharFormatAt(doc, pos);
}

// The innermost entry that styles its surroundings and holds the position.
TField* StylingEntryAt(TDoc& doc, int32_t par, int32_t offset, TDocRange& range) {
  // With kAnyField as the kind, FindInnermostField passes over bookmarks, note texts, header and
  // footer texts and locked regions, so those do not count as styling. Without a match the result
  // is nullptr and range stays untouched.
  TDocPos pos;
  MakeDocPos(par, offset, pos);
  return FindInnermostField(doc, pos, &range, TFieldCodeSet{}, kAnyField, kAnyField);
}

bool IsHyperlink(const TField& f) {
  return f.EntryType == etField && f.FieldCode == kFieldHyperlink;
}

bool IsNoteReference(const TField& f) {
  return f.EntryType == etNoteReference || f.EntryType == etNoteNumber;
}

// The format of the text around the entry in the paragraph: before it, else after it.
bool OutsideFormat(TDoc& doc, int32_t p, int32_t o, const TDocRange& entry, TCharFormat& out) {
  const int32_t length = doc.Par(p)->Length();
  if (o > 0 && entry.Start.Par == p) {
    // Entries can stand side by side, so the walk goes left until it meets a character outside
    // them. With references at 3..4 and 4..5 and the caret at 5, s goes from 4 to 3 and the format
    // of the character at 2 is taken.
    for (int32_t s = entry.Start.Offset; s > 0;) {
      TDocRange inner;
      if (!StylingEntryAt(doc, p, s - 1, inner)) {
        out = FormatBefore(doc, p, s);
        return true;
      }
      // An entry that began in an earlier paragraph leaves no outside text to its left here. The
      // offset test makes each round move s, so the loop ends.
      if (inner.Start.Par != p || inner.Start.Offset >= s) break;
      s = inner.Start.Offset;
    }
  }
  if (entry.End.Par != p) return false;
  for (int32_t e = entry.End.Offset; e < length;) {
    TDocRange inner;
    if (!StylingEntryAt(doc, p, e, inner)) {
      // The + 1 picks the character at e itself, the first one behind the entries.
      out = FormatBefore(doc, p, e + 1);
      return true;
    }
    if (inner.End.Par != p || inner.End.Offset <= e) break;
    e = inner.End.Offset;
  }
  return false;
}

void ApplyInputFont(TDoc& doc, TCharFormat& format) {
  if (TInputFontForText hook = InputFontForTextHook()) hook(doc, format);
}

int32_t HighlightOrNone(int32_t value) {
  return value == kMixed ? kAutoColor : value;
}

}  // namespace

TCharFormat CharFormatAtOffset(TDoc& doc, int32_t p, int32_t o) {
  TCharFormat f = FormatBefore(doc, p, o);
  if (doc.Flag(dfPlainCharFormat)) return f;
  TDocRange entry;
  // Looks at the same character that f was read from: o - 1, or character 0 at the start of the
  // paragraph.
  TField* field = StylingEntryAt(doc, p, std::max(0, o - 1), entry);
  if (!field) return f;
  // At offset 0 the format comes from character 0, so an entry that opens the paragraph and closes
  // within it is handled like one that ends at the position.
  const bool atEnd = o == 0 ? entry.Start.Par == p && entry.Start.Offset == 0 && entry.End.Par == p
                            : entry.End.Par == p && entry.End.Offset == o;
  if (!atEnd) return f;
  TCharFormat outside;
  if (!OutsideFormat(doc, p, o, entry, outside)) return f;
  // Only the attributes tied to the entry's kind are swapped; the rest of f carries on. For a
  // superscript reference at 4..5 and offset 5, caScript comes from the text around it.
  if (IsNoteReference(*field)) {
    f[caScript] = outside[caScript];
  } else if (field->IsSymbolField()) {
    f[caFont] = outside[caFont];
  } else if (IsHyperlink(*field)) {
    f[caUnderline] = outside[caUnderline];
    f[caColor] = outside[caColor];
  }
  return f;
}

int32_t LanguageAt(TDoc& doc, int32_t par, int32_t offset) {
  // The field rules change script, font, underline and colour only, so this is the language of the
  // character before the offset.
  return CharFormatAtOffset(doc, par, offset)[caLanguage];
}

// CurrentCharFormat has to be up to date first (UpdateCurrentFormats computes it): the selection
// branch and the unforced branch for an unmoved caret copy from it. An unforced call with a
// selection ignores the position.
void UpdateTypingFormat(TDoc& doc, const TDocPos& at, bool force) {
  TDocPos pos = at;
  const int32_t lastPar = doc.ParCount() - 1;
  if (pos.Par > lastPar) MakeDocPos(lastPar, doc.Par(lastPar)->Length(), pos);
  pos.Par = std::max(pos.Par, 0);
  const int32_t length = doc.Par(pos.Par)->Length();
  pos.Offset = std::clamp(pos.Offset, 0, length);
  TFlagScope flags(doc);

  if (doc.HasSelection() && !force) {
    // Only the first range of the selection counts. Starting at offset 4, the typing format is
    // read at 5 and so belongs to character 4, the first one selected.
    const TDocRange first = doc.Selection->Range(0);
    const int32_t startLength = doc.Par(first.Start.Par)->Length();
    if (doc.Flag(dfNewListItem))
      doc.TypingFormat = FormatBefore(doc, first.End.Par, doc.Par(first.End.Par)->Length());
    else
      doc.TypingFormat =
          FormatBefore(doc, first.Start.Par, std::min(first.Start.Offset + 1, startLength));
    doc.FormatBeforeCaret = first.Start.Offset != 0 ? doc.TypingFormat : doc.DefaultCharFormat;
    // A range that runs to its paragraph's end is followed by the next paragraph's first
    // character, as long as the main text has one.
    TDocPos after = first.End;
    if (after.Offset >= doc.Par(after.Par)->Length() && after.Par < doc.MainLastParagraph())
      MakeDocPos(after.Par + 1, 0, after);
    doc.FormatAfterCaret =
        FormatBefore(doc, after.Par, std::min(after.Offset + 1, doc.Par(after.Par)->Length()));
    doc.HighlightAfterCaret = HighlightOrNone(doc.CurrentCharFormat[caHighlight]);
  } else if (force || !SameDocPos(doc.Caret, pos)) {
    {
      // The inner scope keeps the flag off the CharFormatAtOffset call below it, which needs the
      // field rules for the typing format.
      TFlagScope plain(doc);
      plain.On(dfPlainCharFormat);
      doc.FormatBeforeCaret = CharFormatAt(doc, pos);
      doc.FormatAfterCaret = doc.FormatBeforeCaret;
    }
    doc.TypingFormat = CharFormatAtOffset(doc, pos.Par, pos.Offset);
    if (pos.Offset < length - 1)
      doc.HighlightAfterCaret = FormatBefore(doc, pos.Par, pos.Offset + 1)[caHighlight];
  } else {
    if (doc.Flag(dfNewListItem)) {
      doc.TypingFormat = FormatBefore(doc, pos.Par, length);
    } else {
      doc.TypingFormat = doc.CurrentCharFormat;
      ApplyInputFont(doc, doc.TypingFormat);
    }
    // From here on CharFormatAtOffset returns the plain format, so the formats around the caret
    // keep a link's or reference's own look. The typing format is already set by then.
    flags.On(dfPlainCharFormat);
    TDocRange entry;
    TField* before = pos.Offset > 0 ? StylingEntryAt(doc, pos.Par, pos.Offset - 1, entry) : nullptr;
    // Must be worked out before the next look-up, which overwrites entry.
    const bool endsHere = before && entry.End.Par == pos.Par && entry.End.Offset == pos.Offset;
    TField* after = pos.Offset < length ? StylingEntryAt(doc, pos.Par, pos.Offset, entry) : nullptr;
    const bool startsHere = after && entry.Start.Par == pos.Par && entry.Start.Offset == pos.Offset;
    const int32_t next = std::min(pos.Offset + 1, length);
    if (endsHere) {
      doc.FormatBeforeCaret = CharFormatAtOffset(doc, pos.Par, pos.Offset);
      doc.FormatAfterCaret = CharFormatAtOffset(doc, pos.Par, next);
    } else if (startsHere) {
      // At the paragraph's start there is no character before the entry, so both sides take the
      // format of its first character.
      doc.FormatAfterCaret = FormatBefore(doc, pos.Par, next);
      doc.FormatBeforeCaret =
          pos.Offset > 0 ? FormatBefore(doc, pos.Par, pos.Offset) : doc.FormatAfterCaret;
    } else if (doc.Flag(dfCaretLookChanged)) {
      doc.FormatBeforeCaret = CharFormatAt(doc, pos);
      doc.FormatAfterCaret = doc.FormatBeforeCaret;
    } else {
      doc.FormatBeforeCaret = doc.CurrentCharFormat;
      doc.FormatAfterCaret = CharFormatAt(doc, pos);
    }
    if (doc.HighlightAfterCaret != kAutoColor)
      doc.HighlightAfterCaret = pos.Offset < length - 1
                                    ? FormatBefore(doc, pos.Par, pos.Offset + 1)[caHighlight]
                                    : kAutoColor;
  }

  if (IDocShell* shell = DocShell()) {
    // Starts out with every attribute kMixed, meaning "not set", so that case 2 copies only those
    // the shell filled in. This step comes last because it overrides what the branches chose.
    TCharFormat sticky = MixedCharFormat();
    int32_t highlight = kAutoColor, color = kAutoColor;
    switch (shell->StickyFormat(sticky, highlight, color)) {
      case 2:
        for (size_t a = 0; a < sticky.size(); ++a)
          if (sticky[a] != kMixed) doc.TypingFormat[a] = sticky[a];
        // Runs after the merge so that the hook works on the final typing format.
        ApplyInputFont(doc, doc.TypingFormat);
        break;
      case 4:
        doc.HighlightAfterCaret = highlight;
        break;
      case 5:
        doc.StickyColorAfterCaret = color;
        break;
      default:
        break;
    }
  }
}

}  // namespace qv
