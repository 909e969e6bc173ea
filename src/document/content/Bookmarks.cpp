// Bookmarks, index entries and the link history (see Bookmarks.h).
#include "document/content/Bookmarks.h"

#include <algorithm>

#include "document/content/FieldUpdate.h"
#include "document/content/Hyperlinks.h"
#include "document/editing/EditServices.h"
#include "document/editing/FieldEdit.h"
#include "document/editing/TextSteps.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FieldResults.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "foundation/Constant.h"
#include "platform/locale/Collation.h"

namespace qv {

namespace {

bool IsQuoteByte(uint8_t c) {
  switch (c) {
    case 34:
    case 39:
    case 96:
    case 132:
    case 145:
    case 146:
    case 147:
    case 148:
    case 171:
    case 187:
      return true;
    default:
      return false;
  }
}

// The first free name + "_" + n from n = first; "Bookmark_n" for an empty name.
std::string FirstFreeName(TDoc& doc, const std::string& name, int32_t first) {
  const std::string stem = name.empty() ? std::string("Bookmark") : name;
  // The loop ends because a document has finitely many bookmarks. With "Intro_1" taken, a call
  // with "Intro" and 1 returns "Intro_2".
  for (int32_t n = first;; ++n) {
    std::string candidate = stem + "_" + std::to_string(n);
    if (!BookmarkExists(doc, candidate, nullptr)) return candidate;
  }
}

// A new entry whose marks enclose the range: start in front of the marks at its start,
// end behind those at its end.
TField* InsertEntry(TDoc& doc, int32_t kind, int32_t code, std::u16string instruction,
                    const TDocRange& range) {
  auto* field = new TField(kind, code);
  field->Instruction = std::move(instruction);
  InsertFieldMarks(doc, field, range.Start.Par, range.Start.Offset, range.End.Par,
                   range.End.Offset);
  return field;
}

// A new empty index entry at a position (beside, never around, the entries already there).
void InsertIndexEntryAt(TDoc& doc, const std::u16string& instruction, const TDocPos& at) {
  auto* field = new TField(etField, kFieldIndexEntry);
  field->Instruction = instruction;
  InsertEmptyFieldMarks(doc, field, at);
}

// The selection's ranges, or the caret once.
std::vector<TDocRange> SelectedRanges(const TDoc& doc) {
  std::vector<TDocRange> ranges;
  if (doc.HasSelection()) {
    for (int32_t i = 0; i < doc.Selection->Count(); ++i) ranges.push_back(doc.Selection->Range(i));
  } else {
    // An empty range, so callers treat caret and selection in the same loop.
    ranges.push_back(TDocRange{doc.Caret, doc.Caret});
  }
  return ranges;
}

// Called after the insertions, so that the recorded caret and selection are the ones they left
// behind.
void KeepCaretAndSelection(TDoc& doc) {
  TPostActions& post = doc.CurrentPostActions();
  post.Caret = doc.Caret;
  post.Selection->Assign(*doc.Selection);
}

// The bookmarks in document order.
std::vector<TField*> BookmarksInOrder(TDoc& doc) {
  // The entries are read from the field index, which must first take in the latest edits.
  UpdateFieldIndex(doc);
  std::vector<TField*> marks;
  for (int32_t i = 0; i < doc.FieldEntries.Count(); ++i) {
    TField* f = doc.FieldEntries.GetAs<TField>(i);
    if (f && f->EntryType == etBookmark) marks.push_back(f);
  }
  return marks;
}

// Like the two helpers below, this does nothing when its service is absent, so the functions that
// call it need no test of their own.
void ScrollToCaret(TDoc& doc, int32_t mode) {
  if (IDocLayout* layout = DocLayout()) layout->ScrollToCaret(doc, mode);
}

void MarkInterfaceForRefresh() {
  if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
}

void LeaveHeaderFooterEditing(TDoc& doc) {
  if (doc.IsHeaderFooterEdited())
    if (IFieldShell* shell = FieldShell()) shell->LeaveHeaderFooterEditing(doc);
}

bool IsWordChar(char16_t c) {
  return IsCharAlphaNumericW(c);
}

}  // namespace

// A paragraph out of range leaves the caret where it is, while an offset is pulled to the nearest
// valid one: in a paragraph of length 10, offset 25 becomes 9. The clamp needs a paragraph length
// of at least 1.
void PlaceCaret(TDoc& doc, const TDocPos& pos) {
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return;
  MakeDocPos(pos.Par, std::clamp(pos.Offset, 0, doc.ParLength(pos.Par) - 1), doc.Caret);
  if (IDocLayout* layout = DocLayout()) layout->MoveCaretTo(doc, doc.Caret);
}

// Derives a name from the given range or, if that is empty, from the text at the caret. The result
// is never empty and is not yet used by a bookmark; the document itself is not changed.
std::string SuggestBookmarkName(TDoc& doc, const TDocRange& given) {
  TDocRange range = given;
  // 1. The sentence from the caret.
  if (DocRangeIsEmpty(range) && doc.Caret.Par >= 0 && doc.Caret.Par < doc.ParCount()) {
    range = doc.SentenceAt(doc.Caret);
    if (range.End.Par == doc.Caret.Par || range.End.Par < 0) {
      range.Start = doc.Caret;
      // A sentence end in front of the caret is moved to it, so the range never runs backwards.
      if (CompareDocPos(range.End, range.Start) < 0) range.End = range.Start;
    } else {
      range.Start = doc.Caret;
    }
    // A caret inside a word names the bookmark from the word's start, never from its middle.
    if (range.Start.Par == doc.Caret.Par && IsWordChar(doc.CharAt(range.Start.Par, range.Start.Offset)))
      while (range.Start.Offset > 0 && IsWordChar(doc.CharAt(range.Start.Par, range.Start.Offset - 1)))
        --range.Start.Offset;
  }
  std::u16string text;
  const int32_t par = range.Start.Par;
  if (par >= 0 && par < doc.ParCount()) {
    // 2. The text within the start paragraph, first 40 characters; the list label when
    // the range holds no text.
    TDocRange within = range;
    // Only the start paragraph supplies text, so a longer range is cut at that paragraph's last
    // offset.
    if (within.End.Par != par) within.End = DocPosAt(par, doc.ParLength(par) - 1);
    within.End.Offset = std::min(within.End.Offset, doc.ParLength(par) - 1);
    if (within.Start.Offset < within.End.Offset)
      text = doc.RangeTextInParagraphW(within, tfBreaksAsBlanks);
    if (text.size() > kBookmarkNameLength) text.resize(kBookmarkNameLength);
    if (text.empty()) text = doc.Par(par)->ListLabelText();
  }
  // 3. Characters above 255 go; the rest in 8 bits.
  text.erase(std::remove_if(text.begin(), text.end(), [](char16_t c) { return c > 255; }),
             text.end());
  std::string name = WideToSystem(text);
  // Measured again in bytes, because a multi-byte system code page can turn one character into
  // two.
  if (name.size() > kBookmarkNameLength) name.resize(kBookmarkNameLength);
  // 4. Delimiters and quotes become "_".
  const TCharTable& separators = CharClasses().WordSeparators;
  for (char& c : name) {
    // The cast comes before the table lookup because char may be signed: byte 200 would otherwise
    // become index -56.
    const auto b = static_cast<uint8_t>(c);
    if (separators[b] || IsQuoteByte(b) || b < 32) c = '_';
  }
  // 5.
  if (!name.empty() && name[0] >= '0' && name[0] <= '9') name.insert(name.begin(), '_');
  // The underscore put before a leading digit, as in "_2nd", can push a full name one over the
  // limit. Trailing underscores are removed after this cut because the cut can expose one; a name
  // of nothing but underscores ends up empty.
  if (name.size() > kBookmarkNameLength) name.resize(kBookmarkNameLength);
  while (!name.empty() && name.back() == '_') name.pop_back();
  // 6.
  if (name.empty()) return FirstFreeName(doc, name, 1);
  // If "Intro" exists, the suggestion is "Intro_1". The empty name above leads to "Bookmark_1" or
  // the next free number.
  if (BookmarkExists(doc, name, nullptr)) return FirstFreeName(doc, name, 1);
  return name;
}

// Adds one bookmark for each selected range, or an empty one at the caret, and returns the last
// one added. The first takes the name as given, so a caller who wants it unique has to check
// beforehand.
TField* AddBookmark(TDoc& doc, const std::string& name) {
  TField* last = nullptr;
  const std::vector<TDocRange> ranges = SelectedRanges(doc);
  for (size_t i = 0; i < ranges.size(); ++i) {
    // Refreshed in each pass, so that the search for a free name sees the bookmark inserted just
    // before.
    UpdateFieldIndex(doc);
    // Numbering starts at 2 because the first range bears the plain name: three ranges give
    // "Intro", "Intro_2" and "Intro_3" when those are free.
    const std::string entryName = i == 0 ? name : FirstFreeName(doc, name, 2);
    last = InsertEntry(doc, etBookmark, 0, SystemToWide(entryName), ranges[i]);
  }
  KeepCaretAndSelection(doc);
  return last;
}

bool RemoveBookmark(TDoc& doc, const std::string& name) {
  UpdateFieldIndex(doc);
  const int32_t i = doc.BookmarkNames.IndexOf(name);
  if (i < 0) return false;
  // The list keeps each bookmark's field as the object beside its name, so no second search is
  // needed.
  RemoveField(doc, static_cast<TField*>(doc.BookmarkNames.GetObject(i)));
  return true;
}

bool GoToBookmark(TDoc& doc, const std::string& name, bool select, TField* historyEntry) {
  // 1.
  UpdateFieldIndex(doc);
  const int32_t i = doc.BookmarkNames.IndexOf(name);
  if (i < 0) return false;
  TField* mark = static_cast<TField*>(doc.BookmarkNames.GetObject(i));
  if (!mark) return false;
  // 2.
  LeaveHeaderFooterEditing(doc);
  // Leaving the header or footer can alter the document, so the index is brought up to date again
  // before positions are read from the mark.
  UpdateFieldIndex(doc);
  const TDocRange range = mark->Range();
  if (range.Start.Par < 0 || range.End.Par >= doc.ParCount()) return false;
  // 3. The end scrolled into view first, then the start: as much of it shows as fits.
  {
    // The flag applies to this block only; the scrolling that follows runs with the previous
    // setting.
    TFlagScope flags(doc);
    flags.On(dfKeepView);
    PlaceCaret(doc, range.End);
    if (select) {
      SetSelection(doc, range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset, 0);
    } else {
      doc.Selection->SetSingle(range.End.Par, range.End.Offset, range.End.Par, range.End.Offset);
    }
  }
  ScrollToCaret(doc, 1);
  PlaceCaret(doc, range.Start);
  // With select, the selection made above stays and only the caret moves to its start. Otherwise
  // the empty selection has to follow the caret.
  if (!select) doc.Selection->SetSingle(range.Start.Par, range.Start.Offset, range.Start.Par, range.Start.Offset);
  // 4.
  if (historyEntry) PushLinkHistory(doc, historyEntry);
  // Reached only after a successful jump: the failing returns above leave the history and the
  // current bookmark unchanged.
  doc.CurrentBookmark = mark->Handle();
  return true;
}

bool GoToPreviousBookmark(TDoc& doc) {
  const std::vector<TField*> marks = BookmarksInOrder(doc);
  if (marks.empty()) return false;
  const TDocPos reference = doc.HasSelection() ? doc.Selection->Range(0).Start : doc.Caret;
  // With bookmarks ending at offsets 5, 20 and 40 and the caret at 30, k stops at 2 and marks[1]
  // is the target. If k is 0, nothing ends before the caret and the search wraps to the last
  // bookmark; if k reaches the end, the last one is the nearest before it.
  size_t k = 0;
  while (k < marks.size() && CompareDocPos(marks[k]->End, reference) < 0) ++k;
  // k is the first bookmark that does not end before the reference.
  TField* target = k == 0 || k == marks.size() ? marks.back() : marks[k - 1];
  // A bookmark's instruction is its name, as AddBookmark stores it.
  return GoToBookmark(doc, WideToSystem(target->Instruction), false, nullptr);
}

bool GoToNextBookmark(TDoc& doc) {
  const std::vector<TField*> marks = BookmarksInOrder(doc);
  if (marks.empty()) return false;
  const TDocPos reference = doc.HasSelection() ? doc.Selection->Range(0).End : doc.Caret;
  // Preset to the first bookmark, so the search wraps when none starts later. The comparison is
  // strict: a bookmark starting at the caret, where the last jump left it, is not chosen again
  // while a later one exists.
  TField* target = marks.front();
  for (TField* m : marks)
    if (CompareDocPos(m->Start, reference) > 0) {
      target = m;
      break;
    }
  return GoToBookmark(doc, WideToSystem(target->Instruction), false, nullptr);
}

TField* FindFieldAtCaret(TDoc& doc, TDocRange* range, int32_t code) {
  TDocPos pos = doc.Caret;
  // A caret outside the selection gives way to the start of the first selected range.
  if (doc.HasSelection() && !InSelection(doc, doc.Caret)) pos = doc.Selection->Range(0).Start;
  return FindInnermostField(doc, pos, range, TFieldCodeSet(), code, etField);
}

void InsertIndexEntry(TDoc& doc, const std::u16string& instruction) {
  // Only the start of each range counts, since an index entry is an empty mark beside the text.
  for (const TDocRange& r : SelectedRanges(doc))
    InsertIndexEntryAt(doc, instruction, r.Start);
  KeepCaretAndSelection(doc);
}

// Marks, for each text, at most its first whole-word occurrence in each paragraph. Texts and
// instructions belong together by position, and the surplus of the longer list is ignored.
void MarkAllIndexEntries(TDoc& doc, const std::vector<std::u16string>& texts,
                         const std::vector<std::u16string>& instructions) {
  const TDocRange searched = doc.GetBodyAndNotesRange();
  const int32_t lastPar = std::min(searched.End.Par, doc.ParCount() - 1);
  const size_t pairs = std::min(texts.size(), instructions.size());
  for (size_t i = 0; i < pairs; ++i) {
    const std::u16string& text = texts[i];
    if (text.empty()) continue;
    // A boundary is required only where the text itself begins or ends with a word character:
    // "C++" must not follow a letter, but may be followed by one.
    const bool firstIsWord = IsWordChar(text.front());
    const bool lastIsWord = IsWordChar(text.back());
    const auto n = static_cast<int32_t>(text.size());
    for (int32_t p = 0; p <= lastPar; ++p) {
      TPar& par = *doc.Par(p);
      if (par.Length() <= n) continue;
      // Built anew for each text, because an entry inserted for an earlier one may have changed
      // the paragraph.
      par.BuildPlainText();
      const char16_t* chars = par.PlainChars();
      if (!chars) continue;
      // The view refers to the paragraph's own buffer, so it must not be used after the insertion
      // below.
      const std::u16string_view plain(chars, static_cast<size_t>(par.Length()));
      int32_t found = -1;
      // A rejected hit moves the search on by one character: "art" in "party art" is refused at
      // offset 1 and accepted at 6.
      for (size_t at = plain.find(text); at != std::u16string_view::npos;
           at = plain.find(text, at + 1)) {
        const auto a = static_cast<int32_t>(at);
        const bool startOk = !firstIsWord || a == 0 || !IsWordChar(plain[at - 1]);
        const bool endOk = !lastIsWord || a + n >= par.Length() || !IsWordChar(plain[at + text.size()]);
        if (startOk && endOk) {
          found = a;
          break;
        }
      }
      if (found < 0) continue;
      const TDocPos pos = DocPosAt(p, found);
      TFlagScope flags(doc);
      flags.On(dfFieldLookupInclusive);
      TField* existing = FindInnermostField(doc, pos, nullptr, TFieldCodeSet(), kFieldIndexEntry, etField);
      // The same entry counts as done here, while one with a different instruction does not
      // prevent a second entry.
      if (existing && existing->Instruction == instructions[i]) continue;
      // Text inside an index or table of contents is generated from the document, so it gets no
      // entries of its own.
      if (FindInnermostField(doc, pos, nullptr, TFieldCodeSet(), kFieldIndex, etField) ||
          FindInnermostField(doc, pos, nullptr, TFieldCodeSet(), kFieldToc, etField))
        continue;
      InsertIndexEntryAt(doc, instructions[i], pos);
    }
  }
  KeepCaretAndSelection(doc);
}

// ---- Link history ----

TField* LinkHistoryEntry(TDoc& doc, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(doc.LinkHistory.size())) return nullptr;
  // The history holds handles and not pointers, because a field may be deleted after its link was
  // followed.
  TField* field = HandleTo<TField>(doc.LinkHistory[static_cast<size_t>(index)]);
  if (!field) return nullptr;
  UpdateFieldIndex(doc);
  // A field that still exists but has left the document counts as gone.
  return doc.FieldEntries.Contains(field) ? field : nullptr;
}

void PushLinkHistory(TDoc& doc, TField* entry) {
  // GoForwardInLinkHistory sets the flag while it follows a link; a push at that moment would cut
  // off the entries still ahead.
  if (!entry || doc.Flag(dfLinkHistoryForward)) return;
  const uint32_t handle = entry->Handle();
  auto& history = doc.LinkHistory;
  const int32_t index = doc.LinkHistoryIndex;
  if (index >= 0 && index < static_cast<int32_t>(history.size()) &&
      history[static_cast<size_t>(index)] == handle)
    return;
  // A new link drops the entries ahead of the current one: with five entries and index 1, next is
  // 2 and the resize keeps three, the last of them overwritten below. An index of -1 starts the
  // list at 0.
  const int32_t next = std::min(index, static_cast<int32_t>(history.size()) - 1) + 1;
  history.resize(static_cast<size_t>(next) + 1);
  history[static_cast<size_t>(next)] = handle;
  doc.LinkHistoryIndex = next;
}

bool CanGoBackInLinkHistory(TDoc& doc) {
  // The current entry counts too, since going back returns to the place of the link last followed.
  for (int32_t i = doc.LinkHistoryIndex; i >= 0; --i)
    if (LinkHistoryEntry(doc, i)) return true;
  return false;
}

bool CanGoForwardInLinkHistory(TDoc& doc) {
  for (int32_t i = doc.LinkHistoryIndex + 1; i < static_cast<int32_t>(doc.LinkHistory.size()); ++i)
    if (LinkHistoryEntry(doc, i)) return true;
  return false;
}

void GoBackInLinkHistory(TDoc& doc) {
  LeaveHeaderFooterEditing(doc);
  // A reference, so the skipping below moves the document's own index past entries that are gone,
  // even if none is left.
  int32_t& index = doc.LinkHistoryIndex;
  index = std::min(index, static_cast<int32_t>(doc.LinkHistory.size()) - 1);
  while (index >= 0 && !LinkHistoryEntry(doc, index)) --index;
  if (index < 0) return;
  TField* entry = LinkHistoryEntry(doc, index);
  // For a link in a header or footer the caret stays put, but the history still steps back.
  if (doc.StoryOfParagraph(entry->Start.Par) != stHeadersFooters) {
    PlaceCaret(doc, entry->Start);
    doc.Selection->SetSingle(doc.Caret.Par, doc.Caret.Offset, doc.Caret.Par, doc.Caret.Offset);
    ScrollToCaret(doc, 1);
  }
  // After a return to entry 2 the index is 1, so going forward follows entry 2 again.
  --index;
  MarkInterfaceForRefresh();
}

void GoForwardInLinkHistory(TDoc& doc) {
  int32_t& index = doc.LinkHistoryIndex;
  const auto size = static_cast<int32_t>(doc.LinkHistory.size());
  index = std::max(index, -1);
  while (index + 1 < size && !LinkHistoryEntry(doc, index + 1)) ++index;
  // If the loop ran to the end, index + 1 is out of range and the lookup gives null, which the
  // next line handles.
  TField* entry = LinkHistoryEntry(doc, index + 1);
  if (!entry) return;
  doc.SetFlag(dfLinkHistoryForward, true);
  try {
    // Page and note references that act as hyperlinks are resolved here; other entries go to
    // FollowHyperlink.
    const bool reference = entry->FieldCode == kFieldPageRef || entry->FieldCode == kFieldNoteRef;
    if (reference && FieldHasHyperlinkSwitch(*entry)) {
      if (entry->FieldCode == kFieldPageRef) {
        bool hyperlink = false;
        bool relative = false;
        std::u16string name;
        ParsePageRefInstruction(entry->Instruction, hyperlink, relative, name);
        GoToBookmark(doc, WideToSystem(name), false, nullptr);
      } else if (TField* target = FindNoteRefTarget(*entry, doc)) {
        if (TField* text = target->NoteTextField()) {
          PlaceCaret(doc, text->Start);
          doc.Selection->SetSingle(doc.Caret.Par, doc.Caret.Offset, doc.Caret.Par, doc.Caret.Offset);
          ScrollToCaret(doc, 1);
        }
      }
    } else {
      FollowHyperlink(doc, entry);
    }
  } catch (...) {
    // Reset on failure too, or later links would no longer enter the history.
    doc.SetFlag(dfLinkHistoryForward, false);
    throw;
  }
  doc.SetFlag(dfLinkHistoryForward, false);
  // Moves on even when the jump found no target, so the next step forward does not stop at the
  // same entry.
  index = std::min(index + 1, size - 1);
  MarkInterfaceForRefresh();
}

}  // namespace qv
