// The text insertion primitives: encoded and plain text at a position, replacing a range,
// and keeping the note stories in the order of their references.
#include "document/editing/TextInput.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <vector>

#include "document/editing/FieldEdit.h"
#include "document/editing/Formatting.h"
#include "document/editing/SectionActions.h"
#include "document/editing/TextSteps.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Tables.h"
#include "foundation/CodePages.h"
#include "foundation/Constant.h"
#include "foundation/Exceptions.h"

namespace qv {

namespace {

// Turns text into the document's encoded stream and puts it in as recorded steps. Plain text is
// split into runs, paragraph ends and special codes, then handed to the encoded insertion, which
// performs the step, sets the caret and selection, and updates links and note order. A replacement
// deletes its range first and then uses one of the two insertions. The document carries state
// between these stages: its typing and caret formats, its flags and the open field-edit bracket. A
// replacement opens that bracket itself and raises dfInsertingText, so that the nested insertion
// does not open a second one.
constexpr uint8_t kPieceEnd = 29;

// Writes every attribute, changed or not, so the text that follows does not depend on the format
// in force before it.
void AppendFormatTags(TMemory& text, const TCharFormat& format) {
  for (int32_t a = 0; a < kCharAttrCount; ++a)
    AppendTag(text, static_cast<uint8_t>(a), static_cast<uint32_t>(format[a]));
}

// Tags for every attribute of the running format that differs from the base, carrying the
// running value (with toBase, the base value).
void AppendDifferingTags(TMemory& text, const TCharFormat& running, const TCharFormat& base,
                         bool toBase) {
  // Example: if only the font differs, running 7 and base 3, one tag is written: font 7, or font 3
  // with toBase.
  for (int32_t a = 0; a < kCharAttrCount; ++a)
    if (running[a] != base[a])
      AppendTag(text, static_cast<uint8_t>(a),
                static_cast<uint32_t>(toBase ? base[a] : running[a]));
}

// The position code of an input character of the control table; -1 when it has none.
int32_t ControlCode(uint32_t c) {
  // Codes below 32 get here from both kinds of text. The values from 150 up are looked up for
  // 8-bit text only; UTF-16 units go through SpecialCharCode instead.
  switch (c) {
    case 9:
      return pcTab;
    case 11:
      return pcLineBreak;
    case 12:
      return pcPageBreak;
    case 15:
      return pcColumnBreak;
    case 16:
      return pcNbHyphen;
    case 31:
      return pcOptHyphen;
    case 150:
      return pcEnDash;
    case 151:
      return pcEmDash;
    case 160:
      return pcNbSpace;
    default:
      return -1;
  }
}

// The same font registered in the character set; the font itself when there is none.
int32_t FontInCharset(int32_t font, int32_t charset) {
  TFontManager* fm = FontManager();
  // An index outside the registrations is handed back unchanged, so callers can store the result
  // without checking it.
  if (!fm || font < 0 || font >= fm->RegistrationCount()) return font;
  const int32_t index = fm->RegisteredFontWithCharset(fm->FaceId(font), charset);
  return index >= 0 ? index : font;
}

// The binary search relies on the character list being ascending. An unknown font has no list and
// counts as not covering the character, which sends the caller to the fallback search.
bool FontCovers(int32_t font, char16_t ch) {
  const std::vector<uint32_t>* chars = TextInputSystem().FontCharacters(font);
  return chars && std::binary_search(chars->begin(), chars->end(), uint32_t{ch});
}

// The offset must be below the paragraph's length, so an insertion can go before the paragraph's
// mark but not behind it.
void CheckPosition(const TDoc& doc, const TDocPos& pos) {
  if (pos.Par < 0 || pos.Par >= doc.ParCount() || pos.Offset < 0 ||
      pos.Offset >= doc.ParLength(pos.Par))
    throw Exception("Text position outside the document");
}

// A HYPERLINK field whose visible text is its address, and that address.
struct TTypedLinkCandidate {
  uint32_t Field;
  std::string Address;
};

// Joins target and bookmark as they would be typed: target "page" with bookmark "part" gives
// "page#part". The result is in the system code page, so that it can be compared with RangeText.
std::string AddressText(const TField& field) {
  std::u16string target, bookmark, tip;
  ParseHyperlinkInstruction(field.Instruction, target, bookmark, tip);
  if (!bookmark.empty()) target += u"#" + bookmark;
  return WideToSystem(target);
}

// Must run before the insertion, while a link's text still equals its address. Returns handles
// rather than pointers, because the edit in between may remove a field.
std::vector<TTypedLinkCandidate> CollectTypedLinkCandidates(TDoc& doc, const TDocPos& pos) {
  std::vector<TTypedLinkCandidate> found;
  if (doc.Fields.Count() == 0) return found;
  TCompoundFragment* fragment = GetFragment();
  TList list;
  try {
    fragment->SetSingle(pos.Par, pos.Offset, pos.Par, pos.Offset + 1);
    CollectFieldsInFragment(doc, *fragment, etField, list, kFieldHyperlink);
  } catch (...) {
    // The fragment is borrowed, so it goes back on the failing path as well as on the normal one.
    PutFragment(fragment);
    throw;
  }
  PutFragment(fragment);
  for (int32_t i = 0; i < list.Count(); ++i) {
    TField* f = list.GetAs<TField>(i);
    if (f->EntryType != etField || f->FieldCode != kFieldHyperlink) continue;
    TDocRange range;
    GetFieldRange(doc, *f, range);
    // Only links within one paragraph are followed.
    if (range.Start.Par != range.End.Par) continue;
    // Leaves out a link that consists of just the one character behind the insertion point, such
    // as offsets 5 to 6 for an insertion at 5.
    if (range.Start.Par == pos.Par && range.Start.Offset == pos.Offset &&
        range.End.Offset == pos.Offset + 1)
      continue;
    const std::string address = AddressText(*f);
    if (doc.RangeText(range) == address) found.push_back({f->Handle(), address});
  }
  return found;
}

// A candidate whose visible text changed takes it as its new address.
void TrackHyperlink(TDoc& doc, const TTypedLinkCandidate& candidate) {
  // The field may have gone since it was collected; the handle then gives null, or the field is no
  // longer in the document's list.
  TField* f = HandleTo<TField>(candidate.Field);
  if (!f || !doc.Fields.Contains(f)) return;
  TDocRange range;
  GetFieldRange(doc, *f, range);
  const std::string text = doc.RangeText(range);
  if (text == candidate.Address) return;
  std::u16string oldTarget, oldBookmark, tip;
  ParseHyperlinkInstruction(f->Instruction, oldTarget, oldBookmark, tip);
  // The first '#' divides the new text: "page#part" becomes target "page" and bookmark "part".
  // Without one, the whole text is the target and the old bookmark is dropped.
  const size_t hash = text.find('#');
  const std::string target = hash == std::string::npos ? text : text.substr(0, hash);
  const std::string bookmark = hash == std::string::npos ? std::string() : text.substr(hash + 1);
  // A tip that merely repeated the old address follows the new one; any other tip is kept.
  if (tip == SystemToWide(candidate.Address)) tip = SystemToWide(text);
  auto* step = new TChangeFieldPropsOperation(doc);
  step->Field = f;
  step->Code = static_cast<uint8_t>(f->FieldCode);
  step->Instruction = BuildHyperlinkInstruction(target, bookmark, tip);
  RecordStep(doc, step);
}

// When an insertion fails inside its field bookkeeping, the open bracket and the replacement
// flag are given up, so that later edits of the document are not taken for part of it.
class TBracketGuard {
 public:
  explicit TBracketGuard(TDoc& doc)
      : doc_(doc), depth_(doc.FieldEditDepth), exceptions_(std::uncaught_exceptions()) {}
  // Comparing the count of exceptions in flight with the count at construction shows whether this
  // scope is being left by a throw, even if the guard was made while another exception was being
  // handled. On a normal exit nothing is touched.
  ~TBracketGuard() {
    if (std::uncaught_exceptions() == exceptions_) return;
    doc_.FieldEditDepth = depth_;
    doc_.PendingFieldMarks.clear();
    doc_.SetFlag(dfDeleteNoteTexts, false);
  }
  TBracketGuard(const TBracketGuard&) = delete;
  TBracketGuard& operator=(const TBracketGuard&) = delete;

 private:
  TDoc& doc_;
  int32_t depth_;
  int exceptions_;
};

// Deletes the sections made for a text that never reached the document.
void FreeUnusedSections(TDoc& doc, const std::vector<uint32_t>& handles) {
  // A handle whose section is already deleted gives null, and a section listed in the document
  // belongs to it; both are passed over. This makes the call harmless after a partly completed
  // insertion.
  for (uint32_t h : handles)
    if (auto* s = HandleTo<TSection>(h); s && !doc.Sections.Contains(s)) delete s;
}

}  // namespace

// ---- Encoded text ----

void InsertEncodedText(TDoc& doc, const TMemory& text, const TDocPos& pos, int32_t parEnds,
                       uint8_t story, uint16_t flags) {
  CheckPosition(doc, pos);
  CheckEncodedContent(text, parEnds);  // refused before any mark is lifted
  // 1. Hyperlinks whose text is their address follow a change of that text.
  std::vector<TTypedLinkCandidate> candidates;
  // Text with paragraph ends would spread a link over several paragraphs, and only links within
  // one paragraph are candidates.
  if (parEnds == 0) candidates = CollectTypedLinkCandidates(doc, pos);
  // 2.
  const bool bookkeeping = !doc.Flag(dfInsertingText);
  TBracketGuard guard(doc);
  // Skipped when dfInsertingText is on, because the caller then holds the bracket. The matching
  // EndFieldEdit calls below test the same value.
  if (bookkeeping) BeginFieldEdit(doc, pos, pos, 1);
  // 3-4. The step.
  auto* step = new TInsDelOperation(doc, false);
  TDocPos end;
  try {
    step->Content.Assign(text);
    // Closes with the complete format after the caret, so the text behind the insertion keeps its
    // look. A caller passing ifKeepFormats has to write such closing tags itself.
    if (!(flags & ifKeepFormats)) AppendFormatTags(step->Content, doc.FormatAfterCaret);
    step->StartParagraph = pos.Par;
    step->StartOffset = pos.Offset;
    step->ParagraphBreaks = parEnds;
    step->Story = story;
    step->OwnsObjects = (flags & ifNotOwner) ? 0 : 1;
    // Redo does the actual insertion, and only afterwards can the step tell where the inserted
    // text ends. Until AddSubOperation takes the step, this method must delete it on failure.
    step->Redo();
    step->InsertedEnd(end.Par, end.Offset);
  } catch (...) {
    delete step;
    throw;
  }
  doc.CurrentPostActions().Selection->Reset();
  doc.AddSubOperation(step);

  TDocPos caret = end;
  if (flags & ifSmartSpacing) {
    // 5. Tidy the blanks at both junctions.
    if (bookkeeping) EndFieldEdit(doc, end, end);
    TSpacingResult atEnd, atStart;
    // The end is tidied before the start, since a change at the later junction leaves the earlier
    // position valid.
    SmartSpaceAtJunction(doc, end, atEnd);
    // The start is left alone when tidying the end has used up the inserted text. A single blank
    // inserted at 5 ends at 6; if it is removed, 5 < 6 - 1 fails.
    const bool startTidied = end.Par != pos.Par || pos.Offset < end.Offset - atEnd.RemovedBefore;
    if (startTidied) SmartSpaceAtJunction(doc, pos, atStart);
    // Example in one paragraph: text ends at 10 and a blank is added at each junction. The caret
    // goes to 11, then to 12 for the shift at the start. The selection ends at 11, without the
    // blank behind the text.
    caret.Offset = end.Offset + atEnd.SpaceInserted - atEnd.RemovedBefore;
    if (end.Par == pos.Par && startTidied)
      caret.Offset += atStart.SpaceInserted - atStart.RemovedBefore - atStart.RemovedAfter;
    if (flags & ifSelectInserted) {
      const int32_t selEnd = caret.Offset - atEnd.SpaceInserted;
      TCompoundFragment& sel = *doc.CurrentPostActions().Selection;
      if (startTidied)
        sel.SetSingle(pos.Par, pos.Offset + atStart.SpaceInserted - atStart.RemovedBefore,
                      caret.Par, selEnd);
      else
        sel.SetSingle(caret.Par, selEnd, caret.Par, selEnd);
    }
  } else {
    // 6.
    if (bookkeeping) EndFieldEdit(doc, end, end);
    if (flags & ifSelectInserted)
      doc.CurrentPostActions().Selection->SetSingle(pos.Par, pos.Offset, end.Par, end.Offset);
  }
  // 7.
  TPostActions& post = doc.CurrentPostActions();
  post.Caret.Par = caret.Par;
  post.Caret.Offset = caret.Offset;
  post.Caret.Line = 0;
  // 8-9.
  for (const TTypedLinkCandidate& c : candidates) TrackHyperlink(doc, c);
  // Returns at once while a field bracket is still open, so an insertion nested in a replacement's
  // bracket does not reorder notes here.
  SortNoteStories(doc);
}

// ---- Plain text ----

void InsertPlainText(TDoc& doc, const std::string& text, const TDocPos& pos, uint16_t flags) {
  CheckPosition(doc, pos);
  const bool unicode = flags & ifUnicode;
  // With ifUnicode the string holds two bytes per unit, so the count is halved; 10 bytes are 5
  // units.
  const int32_t n = static_cast<int32_t>(unicode ? text.size() / 2 : text.size());
  std::u16string units;
  std::string bytes;
  std::vector<int32_t> ends;
  std::vector<uint32_t> pages;
  TCharFormat running = doc.TypingFormat;
  if (unicode && n > 0) {
    units.resize(static_cast<size_t>(n));
    std::memcpy(units.data(), text.data(), static_cast<size_t>(n) * 2);
    bytes.resize(static_cast<size_t>(n));
    // Fills three parallel views: one byte per unit, the end index of each run, and the code page
    // of each run. The loop below walks the runs with the index run.
    SplitByCodePage(units.data(), bytes.data(), n, ends, pages);
    if (!pages.empty() && pages[0] != kNoCodePage)
      running[caFont] = FontInCharset(running[caFont], CodePageToCharset(pages[0]));
  }
  auto unit = [&](int32_t i) -> uint32_t {
    // In the 8-bit case the cast to uint8_t matters: where char is signed, byte 150 would
    // otherwise become a huge value and miss the control table.
    return unicode ? uint32_t{units[static_cast<size_t>(i)]}
                   : uint32_t{static_cast<uint8_t>(text[static_cast<size_t>(i)])};
  };

  TMemory enc;
  // The first piece joins an existing paragraph, so it states its format in full instead of
  // relying on a default.
  AppendFormatTags(enc, running);
  // Inside a table page and column breaks become line breaks and section breaks are not
  // made. Only the main text holds sections.
  const bool keepBreaks = !IsTableParagraph(doc, pos.Par) || (flags & ifKeepBreaksInTables);
  const bool sectionsAllowed = keepBreaks && doc.StoryOfParagraph(pos.Par) == stMain;
  int32_t positions = 0;
  int32_t parEnds = 0;
  std::vector<uint32_t> madeSections;
  std::unordered_map<uint64_t, std::string> fallbacks;
  size_t run = 0;

  auto special = [&](int32_t code) {
    if (!keepBreaks && (code == pcPageBreak || code == pcColumnBreak)) code = pcLineBreak;
    AppendTag(enc, tcSpecial, static_cast<uint32_t>(code));
    ++positions;
  };
  // Each piece starts from the default format again.
  auto endPiece = [&] {
    // Called after the terminator tag has been written. It counts the paragraph end, and that
    // total must match the stream because InsertEncodedText checks the two against each other.
    enc.AppendByte(kPieceEnd);
    ++positions;
    ++parEnds;
    AppendDifferingTags(enc, running, doc.DefaultCharFormat, false);
  };

  try {
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t c = unit(i);
      if (c == 13 || c == 10) {
        // 13 and 10 add up to 23, so 23 - c is the other half of the pair. CR CR stays two breaks.
        if (i + 1 < n && unit(i + 1) == 23 - c) ++i;  // CR LF or LF CR: one break
        AppendTag(enc, tcSpecial, pcParMark);
        endPiece();
      } else if (c == 12 && sectionsAllowed && i + 2 < n && unit(i + 1) == 0) {
        // Form feed, 0, kind: a section break. The kind comes from outside data.
        const uint8_t kind = static_cast<uint8_t>(std::min<uint32_t>(unit(i + 2), sbOddPage));
        i += 2;
        TSection* at = doc.SectionOfParagraph(pos.Par);
        auto* section = new TSection(&doc);
        // Noted by handle at once, so that a later failure can still find and free the section.
        madeSections.push_back(section->Handle());
        // The new section starts as a copy of the format at the insertion point; only the break
        // kind is then replaced.
        if (at) section->AssignFormat(*at);
        section->Format.BreakKind = kind;
        if (madeSections.size() == 1 && at) {
          // The first new section ends where the old one did: its headers and footers go
          // with it.
          section->HeaderFooters = at->HeaderFooters;
          if (std::any_of(at->HeaderFooters.begin(), at->HeaderFooters.end(),
                          [](uint32_t h) { return h != 0; }))
            ChangeSectionHeaders(doc, at, {});
        }
        AppendTag(enc, tcSectionBreak, section->Handle());
        endPiece();
      } else if (c < 32 || (!unicode && c >= 150 && ControlCode(c) >= 0)) {
        // Control characters without a code are dropped and count no position. Where section
        // breaks are not allowed, the sequence 12, 0, 2 ends up here too: 12 becomes a page break,
        // or a line break in a table, and 0 and 2 vanish.
        const int32_t code = ControlCode(c);
        if (code >= 0) special(code);
      } else if (!unicode) {
        enc.AppendByte(static_cast<uint8_t>(c));
        ++positions;
      } else {
        const char16_t ch = static_cast<char16_t>(c);
        const uint8_t code = SpecialCharCode(ch);
        if (code != 255) {
          special(code);
        } else {
          const bool hasPage = run < pages.size() && pages[run] != kNoCodePage;
          if (!FontCovers(running[caFont], ch)) {
            // One search per character and font in one text.
            const uint64_t key = uint64_t{ch} << 32 | static_cast<uint32_t>(running[caFont]);
            auto found = fallbacks.find(key);
            if (found == fallbacks.end())
              found = fallbacks.emplace(key, FindFallbackFont(doc, ch, running)).first;
            const std::string name = found->second;
            // With no font for the character the running font stays.
            if (!name.empty())
              if (TFontManager* fm = FontManager()) {
                const int32_t font = fm->RegisterFont(
                    name, hasPage ? CodePageToCharset(pages[run]) : kDefaultCharSet, false);
                if (font >= 0 && font != running[caFont]) {
                  running[caFont] = font;
                  AppendTag(enc, caFont, static_cast<uint32_t>(font));
                }
              }
          }
          const uint8_t b = static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
          // A byte under 32 could be read as one of the stream's own marks, such as kPieceEnd, so
          // the unit is then written as a UTF-16 tag. The same happens when its run has no code
          // page.
          if (hasPage && b >= 32)
            enc.AppendByte(b);
          else
            AppendTag(enc, tcUtf16, c);
          ++positions;
        }
      }
      // Runs that end here: the next run's code page brings the font's registration in its
      // character set.
      while (unicode && run < ends.size() && ends[run] <= i + 1) {
        if (run + 1 < pages.size() && pages[run + 1] != kNoCodePage) {
          const int32_t font = FontInCharset(running[caFont], CodePageToCharset(pages[run + 1]));
          if (font != running[caFont]) {
            running[caFont] = font;
            AppendTag(enc, caFont, static_cast<uint32_t>(font));
          }
        }
        ++run;
      }
    }
    // Reached with empty text or with nothing but dropped control characters. No step is recorded
    // and the caret stays where it is.
    if (positions == 0) {
      doc.CurrentPostActions().Caret = doc.Caret;
      FreeUnusedSections(doc, madeSections);
      return;
    }
    // The text after the insertion point keeps its format.
    AppendDifferingTags(enc, running, doc.FormatAfterCaret, true);
    // The sections made here belong to the step.
    InsertEncodedText(doc, enc, pos, parEnds, static_cast<uint8_t>(doc.StoryOfParagraph(pos.Par)),
                      static_cast<uint16_t>((flags | ifKeepFormats) & ~ifNotOwner));
  } catch (...) {
    FreeUnusedSections(doc, madeSections);
    throw;
  }
}

// ---- Replacing a range ----

namespace {

// Step 1: the story's last mark stays.
TDocPos KeepStoryLastMark(TDoc& doc, const TDocPos& s, TDocPos e, uint16_t flags) {
  const int32_t story = doc.StoryOfParagraph(e.Par);
  if (e.Offset < doc.ParLength(e.Par) || e.Par != doc.StoryLastParagraph(story)) return e;
  if (flags & ifMayTakeLastMark) {
    bool sectionStart = false;
    if (doc.SectionCount() > 1)
      if (TSection* section = doc.SectionOfParagraph(s.Par))
        sectionStart = section->FirstPar == s.Par;
    // The mark may go only when whole paragraphs are removed from a paragraph start that opens
    // neither the story nor a section. If paragraph 6 is last with length 8, replacing (6,0) to
    // (6,8) then keeps its end; otherwise the end becomes (6,7).
    if (!(s.Par == doc.StoryFirstParagraph(story) || s.Offset != 0 || sectionStart)) return e;
  }
  e.Offset -= 1;
  return e;
}

// Unlike CheckPosition, accepts an offset equal to the paragraph's length, because a range may end
// behind the mark.
void CheckInputRange(const TDoc& doc, const TDocPos& s, const TDocPos& e) {
  auto bad = [&](const TDocPos& p) {
    return p.Par < 0 || p.Par >= doc.ParCount() || p.Offset < 0 || p.Offset > doc.ParLength(p.Par);
  };
  if (bad(s) || bad(e) || CompareDocPos(s, e) > 0)
    throw Exception("Replaced range outside the document");
}

// Steps 5 to 7: field bookkeeping opened, the range deleted, the formats around the caret
// taken from the deleted text.
void DeleteForReplacement(TDoc& doc, const TDocPos& s, const TDocPos& e, uint16_t flags) {
  // Stays on until FinishReplacement, or TBracketGuard after a failure, switches it off. Callers
  // therefore need the guard in place before this call.
  doc.SetFlag(dfDeleteNoteTexts, true);
  if (!doc.Flag(dfNoFieldBookkeeping)) BeginFieldEdit(doc, s, e, 0);
  TDocRange range{s, e};
  // Has to come before the deletion, since it reads the formats at both edges of text that is
  // about to go.
  CaptureRangeEdgeFormats(doc, range);
  // Smart spacing is held back here: tidying blanks now could shift s, where the new text is still
  // to be inserted. The insertion gets the flag later.
  if (!SameDocPos(s, e))
    DeleteFragment(doc, nullptr, s, e, static_cast<uint16_t>(flags & ~ifSmartSpacing));
  doc.FormatAfterCaret = doc.RangeEndFormat;
  if (s.Offset == 0) doc.FormatBeforeCaret = doc.RangeEndFormat;
}

// Tests the same flag as DeleteForReplacement, so the bracket is closed just when it was opened.
void FinishReplacement(TDoc& doc, const TDocPos& s) {
  doc.SetFlag(dfDeleteNoteTexts, false);
  if (doc.Flag(dfNoFieldBookkeeping)) return;
  // The caret stays after the inserted text.
  const TDocPos caret = doc.CurrentPostActions().Caret;
  EndFieldEdit(doc, s, caret);
  doc.CurrentPostActions().Caret = caret;
}

// UTF-16 text is searched by unit, not by byte, because a byte of 13 can be half of another
// character, as in unit 0x0D05.
bool HasCarriageReturn(const std::string& text, uint16_t flags) {
  if (!(flags & ifUnicode)) return text.find('\r') != std::string::npos;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    char16_t u;
    std::memcpy(&u, text.data() + i, 2);
    if (u == 13) return true;
  }
  return false;
}

}  // namespace

void ReplaceRange(TDoc& doc, const TDocPos& start, const TDocPos& end, const std::string& text,
                  uint16_t flags) {
  CheckInputRange(doc, start, end);
  const TDocPos s = start;
  TDocPos e = KeepStoryLastMark(doc, s, end, flags);
  // An empty range behind the story's last mark would otherwise have its end before its start.
  if (CompareDocPos(e, s) < 0) e = s;
  // 2. A find-and-replace over several paragraphs remembers their formats.
  std::vector<std::pair<TParFormat, TCharFormat>> remembered;
  if (doc.Flag(dfReplacing)) {
    int32_t last = e.Par;
    // A range that takes a paragraph's mark also joins the next paragraph, so that one's format is
    // remembered too.
    if (e.Offset >= doc.ParLength(e.Par) && e.Par + 1 < doc.ParCount()) ++last;
    if (last > s.Par && HasCarriageReturn(text, flags))
      for (int32_t p = s.Par; p <= last; ++p)
        remembered.emplace_back(doc.Par(p)->Format, CharFormatAtOffset(doc, p, doc.ParLength(p)));
  }
  // 3. A hyperlink whose text is replaced exactly loses its field first.
  if (!doc.Flag(dfKeepHyperlink) && CompareDocPos(s, e) < 0) {
    TDocRange link;
    TFieldCodeSet none;
    if (TField* field = FindInnermostField(doc, s, &link, none, kFieldHyperlink, etField))
      if (SameDocPos(link.Start, s) && SameDocPos(link.End, e)) DeactivateHyperlink(doc, field);
  }
  // 4.
  UpdateTypingFormat(doc, s, true);
  // Saved because the typing format is about to be overwritten with the format of the deleted
  // text, while the highlight should survive.
  const int32_t highlight = doc.TypingFormat[caHighlight];
  // 5-7.
  TBracketGuard guard(doc);
  DeleteForReplacement(doc, s, e, flags);
  // For a new list item the typing format stays as UpdateTypingFormat left it.
  if (!doc.Flag(dfNewListItem)) {
    doc.TypingFormat = doc.RangeStartFormat;
    doc.TypingFormat[caHighlight] = highlight;
    int32_t language = doc.TypingFormat[caLanguage];
    int32_t font = doc.TypingFormat[caFont];
    InputFontForText(doc, font, language, font);
    doc.TypingFormat[caLanguage] = language;
    doc.TypingFormat[caFont] = font;
  }
  // 8.
  {
    TFlagScope scope(doc);
    // Tells InsertEncodedText that the bracket is already open. The scope ends before
    // FinishReplacement closes it.
    scope.On(dfInsertingText);
    InsertPlainText(doc, text, s, flags);
  }
  FinishReplacement(doc, s);
  // 9. The new paragraphs take the remembered formats in order; the caret's paragraph the
  // last ones.
  if (!remembered.empty()) {
    const int32_t n = static_cast<int32_t>(remembered.size());
    const int32_t caretPar = doc.CurrentPostActions().Caret.Par;
    // The empty range at offset 0 selects the paragraph for its paragraph format; the character
    // format goes to the last position only, the paragraph's mark.
    auto apply = [&](int32_t p, const std::pair<TParFormat, TCharFormat>& pair) {
      if (p < 0 || p >= doc.ParCount()) return;
      TDocRange first{DocPosAt(p, 0), DocPosAt(p, 0)};
      FormatParagraphs(doc, nullptr, &first, pair.first);
      const int32_t length = doc.ParLength(p);
      TDocRange mark{DocPosAt(p, length - 1), DocPosAt(p, length)};
      FormatFont(doc, nullptr, &mark, pair.second);
    };
    // At least two entries exist, so n - 2 is a valid index. With three remembered formats and
    // four new paragraphs before the caret's, these take entries 0, 1, 1, 1 and the caret's
    // paragraph takes 2.
    for (int32_t p = s.Par; p < caretPar; ++p) apply(p, remembered[std::min(p - s.Par, n - 2)]);
    apply(caretPar, remembered[n - 1]);
  }
  // 10.
  doc.CurrentPostActions().Selection->Reset();
}

void ReplaceRangeWithEncodedText(TDoc& doc, const TDocPos& start, const TDocPos& end,
                                 const TMemory& text, int32_t parEnds, uint16_t flags) {
  CheckInputRange(doc, start, end);
  CheckEncodedContent(text, parEnds);  // refused before the range is deleted
  const TDocPos s = start;
  TDocPos e = KeepStoryLastMark(doc, s, end, flags);
  if (CompareDocPos(e, s) < 0) e = s;
  TBracketGuard guard(doc);
  DeleteForReplacement(doc, s, e, flags);
  {
    TFlagScope scope(doc);
    scope.On(dfInsertingText);
    // The story is looked up after the deletion, when s is the position the text really goes to.
    InsertEncodedText(doc, text, s, parEnds, static_cast<uint8_t>(doc.StoryOfParagraph(s.Par)),
                      flags);
  }
  FinishReplacement(doc, s);
  doc.CurrentPostActions().Selection->Reset();
}

// ---- Note stories ----

void SortNoteStories(TDoc& doc) {
  // Paragraphs are not moved while a field edit is open.
  if (doc.Flag(dfNoNoteReorder) || doc.FieldEditDepth > 0) return;
  for (int32_t story : {stFootnotes, stEndnotes}) {
    if (doc.StoryCounts[static_cast<size_t>(story)] <= 0) continue;
    // Refreshed for each story, since the footnote pass may have moved paragraphs before the
    // endnotes are looked up.
    UpdateFieldIndex(doc);
    struct TBlock {
      TDocPos Ref;
      int32_t First;
      int32_t Count;
    };
    std::vector<TBlock> blocks;
    const int32_t first = doc.StoryFirstParagraph(story);
    const int32_t last = doc.StoryLastParagraph(story);
    for (int32_t p = first; p <= last;) {
      TDocRange range;
      TField* note =
          FindInnermostField(doc, DocPosAt(p, 0), &range, TFieldCodeSet{}, kAnyField, etNoteText);
      TField* ref = note ? note->RefMarkField() : nullptr;
      // A paragraph that does not begin a note with a reference is passed over singly and joins no
      // block.
      if (!note || !ref || range.Start.Par != p || range.End.Par < p) {
        ++p;
        continue;
      }
      const int32_t blockEnd = std::min(range.End.Par, last);
      blocks.push_back({ref->Start, p, blockEnd - p + 1});
      p = blockEnd + 1;
    }
    // Orders the blocks by where their references stand; the stable sort keeps equal positions in
    // their present order.
    std::stable_sort(blocks.begin(), blocks.end(), [](const TBlock& a, const TBlock& b) {
      return CompareDocPos(a.Ref, b.Ref) < 0;
    });
    int32_t target = first;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const TBlock block = blocks[i];
      // Example: note A has paragraphs 10 and 11, note B has 12, and B's reference comes first. B
      // moves to 10, A's start is corrected to 11, and the target is then 11 as well, so A needs
      // no step.
      if (block.First > target) {
        auto* step = new TMoveParsOperation(doc);
        step->First = block.First;
        step->Count = block.Count;
        step->Target = target;
        RecordStep(doc, step);
        // The blocks between the target and the moved block's old place move down.
        for (size_t k = i + 1; k < blocks.size(); ++k)
          if (blocks[k].First >= target && blocks[k].First < block.First)
            blocks[k].First += block.Count;
      }
      target += block.Count;
    }
  }
}

}  // namespace qv
