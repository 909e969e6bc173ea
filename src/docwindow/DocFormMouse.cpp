// The document window's mouse: presses, double and triple clicks, selection by mouse in its
// modes, dragging the selection to a new place, following links, the middle-button pan, the
// wheel, the pointer shapes and the tips over links and note marks.
//
// Every handler resolves its point through the hit test first; a point outside every page
// (no position) selects nothing and changes nothing. Changes of the document end in one
// undoable action on the button release.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "docwindow/DocForm.h"
#include "document/content/Bookmarks.h"
#include "document/content/FieldUpdate.h"
#include "document/content/Hyperlinks.h"
#include "document/content/TableEditing.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocPasses.h"
#include "document/editing/Paste.h"
#include "document/layout/Boxes.h"
#include "document/layout/Caret.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "document/editing/HeaderFooter.h"
#include "document/structure/Tables.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FieldResults.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "formats/rtf/Encrypt.h"
#include "foundation/ICommandManager.h"
#include "foundation/EventSounds.h"
#include "foundation/KeyState.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/TextUtils.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/FormatText.h"
#include "foundation/Resample.h"
#include "document/model/Par.h"
#include "document/model/FontManager.h"
#include "framework/Forms.h"
#include "framework/ScrollBar95.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMetrics.h"

namespace qv {

namespace {

constexpr int32_t kMouseClickSound = 13000;
constexpr int32_t kMouseDoubleClickSound = 13100;
constexpr int32_t kMouseDropSound = 10020;
constexpr int32_t kMouseAddressCommand = 202500;
constexpr int32_t kMouseNormalModeCommand = 700;
constexpr int32_t kMouseBrushCommand = 15550;
constexpr int32_t kMouseHighlightCommand = 12500;
constexpr int32_t kMouseFontColorCommand = 12520;
constexpr int32_t kMouseHighlightCaption = 11;
constexpr int32_t kMouseFontColorCaption = 12;
constexpr int32_t kMouseZoomInCommand = 6196;
constexpr int32_t kMouseZoomOutCommand = 6195;
constexpr int32_t kMouseWhiteSpaceCommand = 8110;
constexpr int32_t kMousePageSetupCommand = 260;
constexpr int32_t kMouseLineFormatCommand = 15110;
constexpr int32_t kMousePictureFormatCommand = 15000;
constexpr uint8_t kMoveOrCopyAction = 18;
constexpr uint8_t kInsertAtTableBorderAction = 70;
// Applies to each axis on its own and in both directions: a pointer exactly 16 pixels from the
// pan's origin still counts as resting. WMMouseMove uses it to choose the pointer shape and
// MiddlePanTick to decide whether to scroll, so the two stay in step.
constexpr int32_t kMousePanDeadZone = 16;
// Measured in screen pixels on either axis. A shift of one pixel keeps the press a click, two make
// it a drag. The same value clears PendingClick in WMMouseMove and lets DragSelection begin, so a
// press is never taken for both.
constexpr int32_t kMouseDragThreshold = 2;
constexpr int32_t kMouseSmallChange = 16;
constexpr int32_t kMouseSymbolCharset = 2;
// The states of a mouse operation of the window (the caret's break-mark bit that layout's
// drag mask also holds is no operation).
constexpr uint32_t kMouseOperationStates =
    dfsMouseSelecting | dfsSelectionDrag | dfsCopyDrag | dfsBlockSelection | dfsResizing | dfsPanning;

// Mouse tools of the main window.
enum : int32_t { mtNormal = 0, mtHand = 1, mtBrush = 2, mtMagnifier = 3, mtHighlight = 4, mtFontColor = 5, mtPicker = 6 };

// Pointer shapes (indexes into the application's cursor list).
enum : int32_t {
  crMouseArrow = 1,
  crMouseSizeNESW = 2,
  crMouseSizeNS = 3,
  crMouseSizeNWSE = 4,
  crMouseSizeWE = 5,
  crMouseDragText = 8,
  // CaretCursorAt adds one for italic text, so index 10 has to stay the slanted partner of this
  // shape. The same holds for the tool variants 13, 21 and 25.
  crMouseCaret = 9,
  crMouseSelLine = 11,
  crMouseDupText = 12,
  crMouseHand = 17,
  crMouseFist = 18,
  crMouseMagnifier = 19,
  crMouseFinger = 20,
  crMousePicker = 29,
  // The first of nine consecutive indexes, 30 to 38. The middle-button pan computes its shape as
  // this base plus three times the row plus the column, so the nine must keep their order in the
  // cursor list.
  crMouseWheel = 30,
  crMouseSelBullet = 42,
  crMouseFootnote = 43,
  crMouseHideWhiteSpace = 44,
  crMouseShowWhiteSpace = 45,
  crMouseSelCell = 46,
  crMouseSelColumn = 50,
  crMouseRowBorder = 54,
  crMouseColumnBorder = 55,
  crMouseMoveTable = 56,
};

constexpr const char* kNoteMarkDropRefusal =
    "This operation is not possible when the selection includes the last paragraph mark of a footnote/endnote.";
constexpr const char* kNoteDropRefusal = "This operation is not possible on footnotes/endnotes.";
constexpr const char* kFollowLinkTip = "%s\r\rUse Ctrl+Click to follow hyperlink";
constexpr const char* kShowWhiteSpaceTip = "Double-click to show white space";
constexpr const char* kHideWhiteSpaceTip = "Double-click to hide white space";

TPoint MousePointOf(LPARAM lParam) {
  // The casts to int16_t keep the sign. With the mouse captured, the pointer can be left of or
  // above the window: a low word of 0xFFFB then has to read as -5, not as 65531.
  return {static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

// Keeps the low word, because in a wheel message the high word carries the wheel's movement and
// would disturb comparisons of the key state.
uint32_t MouseKeysOf(WPARAM wParam) { return static_cast<uint32_t>(wParam & 0xFFFF); }

bool FormattingTool(int32_t tool) { return tool == mtBrush || tool == mtHighlight || tool == mtFontColor; }

// The cursor of a formatting tool: the normal one, or its Format Brush, Highlight or Font
// color variant.
int32_t ToolVariant(int32_t tool, int32_t normal, int32_t brush, int32_t highlight, int32_t fontColor) {
  switch (tool) {
    case mtBrush: return brush;
    case mtHighlight: return highlight;
    case mtFontColor: return fontColor;
    // The hand, the magnifier and the picker get the normal shape here too; callers that want a
    // special pointer for them have to choose it before or instead of this call.
    default: return normal;
  }
}

// A followable link under the point: a HYPERLINK field, or a PAGEREF or NOTEREF field with
// the \h switch.
TField* MouseLinkField(const THitTest& hit) {
  // An enclosing HYPERLINK field wins over the field directly under the point. A PAGEREF or
  // NOTEREF without the switch is plain text for the mouse: no finger pointer, no link tip and no
  // jump.
  if (hit.HyperlinkField) return hit.HyperlinkField;
  TField* f = hit.Field;
  if (f && (f->FieldCode == kFieldPageRef || f->FieldCode == kFieldNoteRef) && FieldHasHyperlinkSwitch(*f)) return f;
  return nullptr;
}

// Compares paragraph and offset alone. The end of one line and the start of the next can share an
// offset, so DragSelection compares the Line member separately where that difference matters.
bool SamePos(const TDocPos& a, const TDocPos& b) { return a.Par == b.Par && a.Offset == b.Offset; }

// The first word of a field instruction after its keyword: the bookmark name of PAGEREF and
// NOTEREF.
std::string MouseFieldBookmark(const TField& field) {
  // For " PAGEREF _Toc1 \h" the keyword starts at 1, the space behind it is at 8, the name starts
  // at 9 and the next space is at 14, which gives "_Toc1". An instruction with nothing behind its
  // keyword gives an empty name.
  std::string text = WideToUtf8(field.Instruction);
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return {};
  i = text.find(' ', i);
  if (i == std::string::npos) return {};
  i = text.find_first_not_of(' ', i);
  if (i == std::string::npos) return {};
  const size_t e = text.find(' ', i);
  return text.substr(i, e == std::string::npos ? std::string::npos : e - i);
}

// Only the low byte of the sum is handed over, so a press at 300, 20 contributes 320 - 256 = 64.
void MouseEntropy(int32_t value) { EncryptionManager().AddEntropy(static_cast<uint8_t>(value)); }

void MouseCaretTo(TDoc& doc, TDocPos pos) {
  // A stored position may name a paragraph that the document does not have; the caret then stays
  // where it is. An offset that is too large is pulled back to the paragraph's length before the
  // position is located.
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return;
  pos.Offset = std::clamp(pos.Offset, 0, doc.ParLength(pos.Par));
  LocatePosition(doc, pos, false);
  SetCaretPosition(doc, pos, scCollapse);
  ScrollToCaret(doc, 0);
}

// The caret to the start of the text of the note that the reference opens.
void GoToNoteText(TDoc& doc, TField* reference) {
  // Both a null reference and a handle that leads to no field end here without moving the caret.
  TField* text = reference ? HandleTo<TField>(reference->NoteText) : nullptr;
  if (text) MouseCaretTo(doc, text->Start);
}

// The caret back to the reference of the note text.
void GoToNoteReference(TDoc& doc, TField* noteText) {
  TField* reference = noteText ? HandleTo<TField>(noteText->RefMark) : nullptr;
  if (reference) MouseCaretTo(doc, reference->Start);
}

bool InNoteStory(const TDoc& doc, int32_t par) {
  if (par < 0 || par >= doc.ParCount()) return false;
  const int32_t story = doc.StoryOfParagraph(par);
  return story == stFootnotes || story == stEndnotes;
}

// A range ends behind the last paragraph mark of a note's text.
bool FragmentHoldsLastNoteMark(TDoc& doc, const TCompoundFragment& fragment) {
  const TFieldCodeSet none;
  for (int32_t i = 0; i < fragment.Count(); ++i) {
    const TDocPos end = fragment.Range(i).End;
    // A paragraph's length counts its mark, so an offset below the length means that the range
    // stops before the mark and cannot take it along.
    if (!InNoteStory(doc, end.Par) || end.Offset < doc.ParLength(end.Par)) continue;
    TField* note = FindInnermostField(doc, {end.Par, 0, 0, 0}, nullptr, none, kAnyField, etNoteText);
    // Ranges that end behind the mark of an earlier paragraph of the same note pass, because a
    // later paragraph still closes the note. When no note text is found for the paragraph, the
    // answer is the cautious one and the drop is refused.
    if (!note || note->End.Par <= end.Par) return true;
  }
  return false;
}

// A range holds a section, column or page break or a note reference.
bool FragmentHoldsBreaksOrNoteRefs(TDoc& doc, const TCompoundFragment& fragment) {
  const TFieldCodeSet none;
  for (int32_t i = 0; i < fragment.Count(); ++i) {
    const TDocRange r = fragment.Range(i);
    for (int32_t p = r.Start.Par; p <= r.End.Par && p < doc.ParCount(); ++p) {
      // The first and last paragraphs are searched in part, those between in full. A range from
      // offset 7 of paragraph 4 to offset 3 of paragraph 6 checks paragraph 4 from 7, all of
      // paragraph 5, and offsets 0 to 2 of paragraph 6.
      const int32_t from = p == r.Start.Par ? r.Start.Offset : 0;
      const int32_t to = p == r.End.Par ? r.End.Offset : doc.ParLength(p);
      for (int32_t o = from; o < to && o < doc.ParLength(p); ++o) {
        const char16_t c = doc.CharAt(p, o);
        if (c == pcSectionBreak || c == pcPageBreak || c == pcColumnBreak) return true;
        if (FindInnermostField(doc, {p, o, 0, 0}, nullptr, none, kAnyField, etNoteReference)) return true;
      }
    }
  }
  return false;
}

// The cells of the cell's column across its table (from the pool).
TCompoundFragment* ColumnCellsOf(TDoc& doc, int32_t cellPar, int32_t otherPar) {
  int32_t left = 0;
  int32_t right = 0;
  // The column is found by its horizontal extent, not by a cell number, so rows with differently
  // divided cells can be matched. With a second cell the extents are joined: 100 to 200 and 300 to
  // 400 become 100 to 400, which takes in the columns between them.
  GetCellBounds(doc, cellPar, left, right);
  if (otherPar != cellPar) {
    int32_t l2 = 0;
    int32_t r2 = 0;
    GetCellBounds(doc, otherPar, l2, r2);
    left = std::min(left, l2);
    right = std::max(right, r2);
  }
  TDocRange table;
  GetTableRange(doc, cellPar, table);
  return GetColumnCellsFragment(doc, table, kMixed, left, right, 0);
}

// The range lies wholly in one range of the fragment.
bool FragmentContainsRange(const TCompoundFragment& f, const TDocRange& r) {
  // A range covered only by two neighbouring ranges together does not count as contained, which is
  // why callers that build a selection normalize it before assigning it.
  for (int32_t i = 0; i < f.Count(); ++i)
    if (CompareDocPos(f.Range(i).Start, r.Start) <= 0 && CompareDocPos(r.End, f.Range(i).End) <= 0) return true;
  return false;
}

// The parts ranges leaves of the selection's ranges.
void SubtractRanges(TDoc& doc, const TCompoundFragment& ranges) {
  TPooledFragment rest;
  rest->SetCount(0);
  const TCompoundFragment& sel = *doc.Selection;
  for (int32_t i = 0; i < sel.Count(); ++i) {
    // Each selected range is cut by one range after another. From 0..10 a cut of 3..5 leaves 0..3
    // and 5..10; a second cut of 8..12 then leaves 0..3 and 5..8. A part that is covered
    // completely produces nothing.
    std::vector<TDocRange> parts{sel.Range(i)};
    for (int32_t k = 0; k < ranges.Count(); ++k) {
      const TDocRange cut = ranges.Range(k);
      std::vector<TDocRange> next;
      for (const TDocRange& part : parts) {
        // Ends are exclusive, so a cut that merely touches a part leaves it whole; without the
        // equality the code below would still work on it as if they overlapped.
        if (CompareDocPos(cut.End, part.Start) <= 0 || CompareDocPos(part.End, cut.Start) <= 0) {
          next.push_back(part);
          continue;
        }
        if (CompareDocPos(part.Start, cut.Start) < 0) next.push_back({part.Start, cut.Start});
        if (CompareDocPos(cut.End, part.End) < 0) next.push_back({cut.End, part.End});
      }
      parts = std::move(next);
    }
    for (const TDocRange& part : parts) {
      rest->SetCount(rest->Count() + 1);
      rest->Last() = part;
    }
  }
  // When nothing is left the selection is collapsed to a caret rather than assigned an empty
  // fragment, because other code here reads Range(0) of the selection without asking for the
  // count.
  if (rest->Count() == 0) {
    CollapseSelection(doc, 0);
    return;
  }
  NormalizeSelectionFragment(doc, *rest);
  doc.Selection->Assign(*rest);
}

// Adds the ranges to the selection, or takes them out when it holds them all already; true
// when they were added.
bool ToggleRanges(TDoc& doc, const TCompoundFragment& ranges) {
  // Starts from HasSelection so that a bare caret never counts as holding the ranges. One range
  // that is not yet selected is enough to add the whole set; only a set that is selected in full
  // is taken out.
  bool all = doc.HasSelection();
  for (int32_t i = 0; i < ranges.Count() && all; ++i) all = FragmentContainsRange(*doc.Selection, ranges.Range(i));
  if (all) {
    SubtractRanges(doc, ranges);
    return false;
  }
  TPooledFragment joined;
  if (doc.HasSelection()) {
    joined->Assign(*doc.Selection);
    joined->AppendRanges(ranges);
  } else {
    joined->Assign(ranges);
  }
  NormalizeSelectionFragment(doc, *joined);
  doc.Selection->Assign(*joined);
  return true;
}

// The page's header or footer field whose box holds the box (nullptr none).
TField* HeaderFooterOfBox(TDoc& doc, int32_t pageIndex, const TBox* box) {
  // The page index comes from a hit test and may be -1 or name a page that is not laid out, so it
  // is checked before the page is fetched. The box may be the area's own box or lie at any depth
  // inside it.
  if (!box || pageIndex < 0 || pageIndex >= LaidOutPages(doc)) return nullptr;
  TPage* page = PageAt(doc, pageIndex);
  if (!page) return nullptr;
  if (page->HeaderBox && (box == page->HeaderBox || box->HasAncestor(page->HeaderBox))) return page->HeaderField;
  if (page->FooterBox && (box == page->FooterBox || box->HasAncestor(page->FooterBox))) return page->FooterField;
  return nullptr;
}

// The range under the position leaves the selection (a single range is dropped).
void RemoveRangeAt(TDoc& doc, const TDocPos& pos) {
  TCompoundFragment& sel = *doc.Selection;
  if (sel.Count() <= 1) {
    CollapseSelection(doc, 0);
    return;
  }
  TPooledFragment rest;
  rest->SetCount(0);
  for (int32_t i = 0; i < sel.Count(); ++i) {
    const TDocRange r = sel.Range(i);
    // Both ends count as inside, so a position on the border between two touching ranges removes
    // both of them.
    if (CompareDocPos(r.Start, pos) <= 0 && CompareDocPos(pos, r.End) <= 0) continue;
    rest->SetCount(rest->Count() + 1);
    rest->Last() = r;
  }
  if (rest->Count() == 0) {
    CollapseSelection(doc, 0);
    return;
  }
  doc.Selection->Assign(*rest);
}

// Opens the Insert Symbol window on the SYMBOL field's font and character.
// A code below 256 of a font with the symbol character set stands for U+F000 + code; a
// font that is not registered is shown as "Symbol".
void MouseShowInsertSymbol(const TField& field) {
  std::u16string font;
  int32_t code = ParseSymbolInstruction(field.Instruction, font);
  std::string name = WideToUtf8(font);
  TFontManager* fonts = FontManager();
  // With no font manager or no font name the index is -1, which leads to the same "Symbol"
  // fallback as an unregistered font.
  const int32_t index = fonts && !name.empty() ? fonts->RegisteredFontIndex(name) : -1;
  if (index < 0) {
    name = "Symbol";
    // For example 65 (0x41) becomes 0xF041. Codes from 256 up are passed on as they are.
    if (code < 256) code += 0xF000;
  } else if (code < 256 && fonts->CharSet(index) == kMouseSymbolCharset) {
    code += 0xF000;
  }
  DocFormHost().ShowInsertSymbol(name, code);
}

std::string MouseTrimmed(std::string s) {
  TrimSpacesInPlace(s);
  return s;
}

// The tip of a bookmark: the sentence at it (a typed list number such as "1." or "b)" that
// starts it skipped), extended to its paragraph's end when that is at most 128 positions
// away, with the paragraph's list label in front when the sentence starts the paragraph,
// trimmed and cut to 128 characters; "#" and the name when there is no such bookmark or no
// text.
std::string BookmarkTipText(TDoc& doc, const std::string& name) {
  const std::string fallback = "#" + name;
  if (!BookmarkExists(doc, name, nullptr)) return fallback;
  TField* mark = nullptr;
  // BookmarkExists only answers yes or no, so the entry itself is looked for again here. The loop
  // ends at the first bookmark whose name matches in the folded comparison.
  for (int32_t i = 0; i < doc.Fields.Count() && !mark; ++i) {
    auto* f = static_cast<TField*>(doc.Fields.Get(i));
    if (f && f->EntryType == etBookmark && CompareTextFolded(WideToUtf8(f->Instruction), name) == 0) mark = f;
  }
  if (!mark || mark->Start.Par < 0 || mark->Start.Par >= doc.ParCount()) return fallback;
  TDocRange r = doc.SentenceAt(mark->Start);
  const TDocRun first = doc.WordAt(r.Start);
  if (first.Length > 0 && SamePos(first.Pos, r.Start) && doc.IsNumberBeforePunctuation(first, doc.RunText(first))) {
    // The next sentence, from behind the punctuation and the blanks after it.
    const int32_t last = doc.ParLength(r.Start.Par) - 1;
    // For "1. Intro" the number is at 0 with length 1, so the start becomes 2, behind the full
    // stop, and the loop moves it over the blank to 3. If only the paragraph mark follows, the
    // number itself stays as the tip's text.
    TDocPos after{r.Start.Par, first.Pos.Offset + first.Length + 1, 0, 0};
    while (after.Offset < last && doc.CharAt(after.Par, after.Offset) == u' ') ++after.Offset;
    if (after.Offset < last) {
      TDocRange next = doc.SentenceAt(after);
      // The sentence found there may begin earlier, at the number that was just skipped. Its start
      // is then forced to the position behind the number.
      if (next.Start.Par != after.Par || next.Start.Offset < after.Offset) next.Start = after;
      r = next;
    }
  }
  const int32_t parEnd = doc.ParLength(r.End.Par) - 1;
  // The length counts the paragraph mark, so parEnd lies just before it. The maximum matters when
  // the sentence already includes the mark: the difference is then -1 and the end must not be
  // moved back.
  if (parEnd - r.End.Offset <= 128) r.End.Offset = std::max(r.End.Offset, parEnd);
  std::u16string text = SystemToWide(doc.RangeText(r));
  // A sentence that was moved past a typed number no longer starts at 0, so it gets no label in
  // front.
  if (r.Start.Offset == 0) text = doc.Par(r.Start.Par)->ListLabelText() + text;
  const size_t begin = text.find_first_not_of(u" \t");
  text = begin == std::u16string::npos ? std::u16string() : text.substr(begin, text.find_last_not_of(u" \t") - begin + 1);
  // When the 128th unit is the first half of a surrogate pair, the text is cut to 127 so that the
  // pair is not split.
  if (text.size() > 128) text.resize(text[127] >= 0xD800 && text[127] < 0xDC00 ? 127 : 128);
  return text.empty() ? fallback : WideToUtf8(text);
}

// The tip of a link: its address, the address and "#" with the bookmark, or for a bookmark
// alone "#" and its name.
std::string LinkTipText(TDoc& doc, const TField& link) {
  if (link.FieldCode == kFieldHyperlink) {
    std::u16string target;
    std::u16string bookmark;
    std::u16string screenTip;
    ParseHyperlinkInstruction(link.Instruction, target, bookmark, screenTip);
    const std::string address = WideToUtf8(target);
    const std::string mark = WideToUtf8(bookmark);
    // With an address the bookmark belongs to the target, so its name is shown as it stands and is
    // not looked up in this document.
    if (!address.empty()) return mark.empty() ? address : address + "#" + mark;
    if (mark.empty()) return {};
    // A link inside the document shows the text found at the bookmark; "#" and the name appear
    // only when that text cannot be had.
    return BookmarkTipText(doc, mark);
  }
  const std::string name = MouseFieldBookmark(link);
  return name.empty() ? std::string() : BookmarkTipText(doc, name);
}

// A note's text, paragraph by paragraph (at most 17), trimmed, cut to 1024 characters.
std::string NoteTipText(TDoc& doc, const TField& reference) {
  TField* text = HandleTo<TField>(reference.NoteText);
  if (!text) return {};
  std::string out;
  // Sixteen paragraphs after the first make 17 at most. The document's last paragraph is a limit
  // as well, so a note whose stored end lies too far does not lead the loop outside.
  const int32_t last = std::min({text->End.Par, text->Start.Par + 16, doc.ParCount() - 1});
  for (int32_t p = text->Start.Par; p <= last; ++p) {
    const int32_t from = p == text->Start.Par ? text->Start.Offset : 0;
    // The length without the paragraph mark, never negative; the line breaks of the tip are added
    // below instead.
    const int32_t len = std::max(0, doc.ParLength(p) - 1 - from);
    std::string part = doc.RangeText({{p, from, 0, 0}, {p, from + len, 0, 0}});
    if (p == text->Start.Par && !part.empty()) {
      const TFieldCodeSet none;
      TField* symbol = FindInnermostField(doc, {p, from, 0, 0}, nullptr, none, kFieldSymbol, etField);
      // A SYMBOL field at the start of the note's text, or one position behind it, takes the first
      // character of the text out of the tip.
      if (symbol && symbol->Start.Par == p && symbol->Start.Offset <= from + 1) part.erase(0, 1);
    }
    if (p != text->Start.Par) out += '\r';
    out += part;
  }
  out = MouseTrimmed(out);
  // The dots come on top of the limit, so a shortened tip is 1027 long.
  if (out.size() > 1024) out = out.substr(0, 1024) + "...";
  return out;
}

}  // namespace

// ---- Shared steps ----

TField* TDocForm::HeaderFooterAt(const THitTest& hit) {
  return doc_ ? HeaderFooterOfBox(*doc_, hit.PageIndex, hit.Box) : nullptr;
}

// At least one pixel, whatever the screen's scaling, so the area in DragSelection is always a
// little larger than the client area.
int32_t TDocForm::DragMargin() { return std::max(1, ScaleByScreenDpi(2)); }

void TDocForm::ForgetGoalColumn() {
  if (!doc_) return;
  // Two goals have to go together, the document's for moving by lines and the form's for moving by
  // pages. If one stayed, the next vertical move from the keyboard could jump to a column from
  // before the click.
  doc_->ClearGoalColumn();
  PageMoveGoal = {};
}

bool TDocForm::MousePrologue(bool rightPress) {
  TDoc& doc = *doc_;
  CloseCompletionPopups();
  DocFormHost().RebuildMarkedCommandBars();
  // Closing popups, rebuilding bars, cancelling a preview and moving the focus can each run other
  // handlers, so readiness is asked for again after them. A false result means that the caller
  // must stop at once, before it touches the document.
  if (!IsReady()) return false;
  ResetFindOrigin(doc);
  CancelFragmentPreview(doc);
  if (!IsReady()) return false;
  if (HandleAllocated() && win::GetFocus() != Handle()) {
    TFlagScope flags(doc);
    // Taking the focus must not move the view: the point of the press was given for the present
    // scroll position and is hit-tested afterwards.
    flags.On(dfKeepView);
    win::SetFocus(Handle());
  }
  if (rightPress) doc.SpellcheckLeftWord(false);
  return IsReady();
}

int32_t TDocForm::CaretCursorAt(const TDocPos& pos) const {
  const int32_t tool = DocFormHost().MouseTool();
  if (tool == mtPicker) return crMousePicker;
  int32_t italic = 0;
  if (doc_ && pos.Par >= 0 && pos.Par < doc_->ParCount()) {
    TCharFormat format;
    format = CharFormatAt(*doc_, pos);
    // Anything but a value above 0 counts as upright. Positions outside the document do the same,
    // so callers may pass the position of a hit test that found nothing.
    italic = format[caItalic] > 0 ? 1 : 0;
  }
  return ToolVariant(tool, crMouseCaret, 13, 21, 25) + italic;
}

// ---- Left press ----

void TDocForm::WMLButtonDown(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!IsReady()) return;
  const TPoint p = MousePointOf(message.LParam);
  MouseEntropy(p.X + p.Y);
  if (!MousePrologue(false)) return;
  TFlagScope flags(*doc_);
  // Held for the whole press, including the repeated call that LeftPress makes for another header
  // or footer.
  flags.On(dfMovingCaret);
  LeftPress(message, 0);
}

void TDocForm::LeftPress(TMessageRecord& message, int32_t depth) {
  TDoc& doc = *doc_;
  IDocFormHost& host = DocFormHost();
  const TPoint p = MousePointOf(message.LParam);
  const uint32_t keys = MouseKeysOf(message.WParam);
  const bool ctrl = (keys & win::MK_CONTROL) != 0;
  const bool shift = (keys & win::MK_SHIFT) != 0;
  const bool alt = IsKeyDown(kVkMenu);
  // These three carry a press over to its moves and its release. They are cleared before any early
  // return, so that a press on a tool or a table border does not inherit a link or a drag from the
  // press before.
  Gesture.PendingClick = false;
  Gesture.LinkPressed = false;
  Gesture.DragPressed = false;
  // 1. A third click within the double-click time of a double click.
  const bool triple = Gesture.DoubleClickTick != 0 &&
                      win::GetTickCount() - Gesture.DoubleClickTick <= win::GetDoubleClickTime();
  // Cleared once it has been read, so a fourth quick click starts again as a single one. Zero
  // stands for no double click, which is why WMLButtonDblClk stores at least 1.
  Gesture.DoubleClickTick = 0;
  // 2. The mouse tools.
  const int32_t tool = host.MouseTool();
  if (tool == mtHand) {
    BeginPan(p.X, p.Y);
    return;
  }
  if (tool == mtMagnifier) {
    ZoomAtPoint(p.X, p.Y, true, keys);
    return;
  }
  THitTest hit;
  HitTest(p.X, p.Y, hit);
  if (tool == mtPicker) {
    if (hit.HasPosition()) {
      TCharFormat format;
      format = CharFormatAt(doc, hit.Pos);
      host.AddToFormatPalette(format);
      // One successful pick ends the picker. A press beside the text picks nothing and leaves the
      // tool on for another try.
      CommandManager().ExecuteCommand(kMouseNormalModeCommand);
    }
    return;
  }
  // 3. Table handles and borders belong to the table resizing.
  if (hit.OnMoveHandle || hit.OnResizeHandle || (hit.CellBorder != cbNone && hit.InsertionMark.Kind == imNone)) {
    StartTableResize(hit, p, keys);
    return;
  }
  // 4. A table insertion mark inserts a row or a column.
  if (hit.InsertionMark.Kind != imNone) {
    if (hit.InsertionMark.Kind == imColumn && !CanAddColumn(doc)) return;
    // The action gets no arguments, so the border and the kind of insertion must already be known
    // to the document when this runs.
    doc.PerformAction(kInsertAtTableBorderAction, TActionArgs());
    return;
  }
  const bool leftAlone = (keys & (win::MK_CONTROL | win::MK_SHIFT)) == 0 && !alt;
  // The cell is required because every branch below works from its range; a zone without a cell is
  // treated like any other point.
  const bool zone = (hit.InCellZone || hit.InColumnZone || hit.InRowZone) && hit.Cell;
  // 5. The cell, column and row zones of a table.
  if (zone && leftAlone) {
    const int32_t cellPar = hit.Cell->CellRange.Start.Par;
    if ((hit.InColumnZone || hit.InRowZone) && triple) {
      SelectAll(doc);
      const TDocRange story = doc.GetCurrentStoryRange();
      // A triple click on a column or row zone selects the whole story, and the anchor and caret
      // go to its start. No mouse selection is started, so moving on with the button down does not
      // change the result.
      doc.Anchor = story.Start;
      SetCaretTo(story.Start);
      ShowCaret();
      ForgetGoalColumn();
      return;
    }
    if (hit.InColumnZone) {
      TPooledFragment cells(ColumnCellsOf(doc, cellPar, cellPar));
      NormalizeSelectionFragment(doc, *cells);
      doc.Selection->Assign(*cells);
      Gesture.SelMode = smColumns;
    } else if (hit.InRowZone) {
      TDocRange row;
      GetRowRange(doc, cellPar, row);
      SetSelection(doc, row.Start.Par, row.Start.Offset, row.End.Par, row.End.Offset, 0);
      Gesture.SelMode = smRows;
    } else if (triple) {
      // SelMode is not set here. A double click in the cell zone leaves it at smRows, so a drag
      // that follows this third click extends the table selection row by row.
      TFlagScope rows(doc);
      rows.On(dfSelectWholeRows);
      TDocRange table;
      GetTableRange(doc, cellPar, table);
      SetSelection(doc, table.Start.Par, table.Start.Offset, table.End.Par, table.End.Offset, 0);
    } else {
      SetSelection(doc, hit.Cell->CellRange.Start.Par, hit.Cell->CellRange.Start.Offset,
                   hit.Cell->CellRange.End.Par, hit.Cell->CellRange.End.Offset, 0);
      Gesture.SelMode = smCells;
    }
    UpdateCurrentFormats(doc);
    // A column selection consists of one range for each row it touches, so the anchor is taken
    // from the first range, not from the cell that was pressed.
    doc.Anchor = doc.Selection->Range(0).Start;
    // Always the pressed cell, also for rows and columns: ExtendByMode derives the row, the column
    // and the table again from the first paragraph of this range.
    Gesture.AnchorRange = hit.Cell->CellRange;
    SetCaretPosition(doc, doc.Anchor, 0);
    ShowCaret();
    SetState(dfsMouseSelecting, true);
    if (HandleAllocated()) win::SetCapture(Handle());
    ForgetGoalColumn();
    return;
  }
  // 6. No position: a press on another header or footer of the page edits that one.
  if (!hit.HasPosition()) {
    if (doc.IsHeaderFooterEdited() && depth == 0) {
      if (TField* other = HeaderFooterOfBox(doc, hit.PageIndex, hit.Box)) {
        // The other area becomes the edited one first, since its text gives no position before
        // that. The same press is then handled again. The depth allows this once, so a press that
        // still finds no position ends instead of repeating itself.
        ActivateHeaderFooter(doc, other, hit.PageIndex);
        if (IsReady()) LeftPress(message, depth + 1);
      }
    }
    return;
  }
  // 7. Alt: a rectangular block from the point.
  if (alt && !ctrl && !shift && !doc.IsHeaderFooterEdited()) {
    SetCaretTo(hit.Pos);
    CollapseSelection(doc, 0);
    // The horizontal position is kept beside the text position, as a block's corner can lie to the
    // right of the end of a short line, where the offset alone would not tell how far.
    BlockAnchor = {hit.Pos, hit.LineX};
    BlockEnd = BlockAnchor;
    SetState(dfsBlockSelection, true);
    if (HandleAllocated()) win::SetCapture(Handle());
    ForgetGoalColumn();
    return;
  }
  // 8. Every other press.
  if (!FormattingTool(tool)) PlayEventSound(kMouseClickSound);
  const bool hasSelection = doc.HasSelection();
  const bool inside = hit.InsideSelection && hasSelection;
  TField* link = MouseLinkField(hit);
  WordMode = false;
  WordAtPress = {};
  auto capture = [this] {
    if (HandleAllocated()) win::SetCapture(Handle());
  };
  auto startSelecting = [&](uint8_t mode, const TDocRange& range) {
    Gesture.SelMode = mode;
    Gesture.AnchorRange = range;
    SetState(dfsMouseSelecting, true);
    capture();
  };
  auto lineRange = [&](const TDocPos& pos) {
    TDocPos located = pos;
    LocatePosition(doc, located, false);
    // A line starting at 40 with 35 characters gives 40..75. Without a laid-out line the whole
    // paragraph stands in for it.
    const TLine* line = LineOfPosition(doc, located);
    if (!line) return TDocRange{{pos.Par, 0, 0, 0}, {pos.Par, doc.ParLength(pos.Par), 0, 0}};
    return TDocRange{{pos.Par, line->FirstPos, 0, 0}, {pos.Par, line->FirstPos + line->Count, 0, 0}};
  };
  auto parRange = [&](const TDocPos& pos) {
    return TDocRange{{pos.Par, 0, 0, 0}, {pos.Par, doc.ParLength(pos.Par), 0, 0}};
  };
  auto select = [&](const TDocRange& r, bool add) {
    // Saving has to come before SetSelection, which replaces the present ranges; with ssAdd the
    // new range then joins the saved ones.
    if (add) SaveSelectionForAdding(doc);
    SetSelection(doc, r.Start.Par, r.Start.Offset, r.End.Par, r.End.Offset, add ? uint32_t{ssAdd} : 0u);
    doc.Anchor = r.Start;
  };
  // A Ctrl press inside the selection is left to the branches further down, because it may start a
  // copying drag or release a cell. List labels and links are left out too: a label picks
  // paragraphs, and a link is followed on the release.
  const bool ctrlOnly = ctrl && !shift && !alt;
  if (ctrlOnly && (!inside || zone) && !hit.OnListLabel && !link) {
    if (zone) {
      // The cell, column or row joins the selection, or leaves it when it is there already.
      const int32_t cellPar = hit.Cell->CellRange.Start.Par;
      TPooledFragment ranges;
      uint8_t mode = smCells;
      if (hit.InColumnZone) {
        TPooledFragment cells(ColumnCellsOf(doc, cellPar, cellPar));
        ranges->Assign(*cells);
        mode = smColumns;
      } else if (hit.InRowZone) {
        TDocRange row;
        GetRowRange(doc, cellPar, row);
        ranges->SetSingle(row.Start.Par, row.Start.Offset, row.End.Par, row.End.Offset);
        mode = smRows;
      } else if (triple) {
        TDocRange table;
        GetTableRange(doc, cellPar, table);
        ranges->SetSingle(table.Start.Par, table.Start.Offset, table.End.Par, table.End.Offset);
      } else {
        const TDocRange& c = hit.Cell->CellRange;
        ranges->SetSingle(c.Start.Par, c.Start.Offset, c.End.Par, c.End.Offset);
      }
      // Dragging goes on only when the ranges were added. After they were taken out there is
      // nothing to extend, and a whole table picked by a triple click is complete already.
      if (ToggleRanges(doc, *ranges) && !(hit.InCellZone && triple)) {
        Gesture.SelMode = mode;
        Gesture.AnchorRange = hit.Cell->CellRange;
        SetState(dfsMouseSelecting, true);
        capture();
      }
      UpdateCurrentFormats(doc);
      Repaint();
      host.InvalidateUI();
      if (doc.HasSelection()) SetCaretPosition(doc, doc.Anchor, 0);
      ShowCaret();
    } else if (hit.InSelectionBar) {
      // With a bare caret Ctrl in the selection bar takes the whole text; with a selection it adds
      // the line and lets the drag add more lines.
      if (!hasSelection) {
        SelectAll(doc);
        CancelMode();
      } else {
        const TDocRange r = lineRange(hit.Pos);
        select(r, true);
        startSelecting(smLines, r);
      }
    } else if (!hasSelection) {
      if (hit.OnAddress) {
        SetCaretTo(hit.Pos);
        PlayEventSound(kHyperlinkSound);
        CommandManager().ExecuteCommandWithParam(
            kMouseAddressCommand, TCommandParam::FromText(doc.RunText({hit.AddressStart, hit.AddressLength})));
      } else {
        const TDocRange r = doc.SentenceAt(hit.Pos);
        select(r, false);
        startSelecting(smSentences, r);
      }
    } else if (hit.OnObject) {
      select({hit.Char, {hit.Char.Par, hit.Char.Offset + 1, 0, 0}}, true);
    } else {
      // With a selection present, Ctrl opens a second one beside it: the old ranges are saved, the
      // caret moves, and the characters dragged over from here are added.
      SaveSelectionForAdding(doc);
      SetCaretTo(hit.Pos);
      PressPos = hit.Pos;
      doc.Anchor = hit.Pos;
      startSelecting(smChars, {hit.Pos, hit.Pos});
    }
  } else if (ctrlOnly && triple && inside) {
    const TDocRange r = parRange(hit.Pos);
    select(r, true);
    startSelecting(smParagraphs, r);
  } else if (shift && !ctrl) {
    const TDocRange story = doc.GetCurrentStoryRange();
    // Shift extends only inside the story that holds the caret, so a selection cannot run from the
    // main text into a note. With no selection yet, the caret's old place becomes the anchor.
    if (CompareDocPos(story.Start, hit.Pos) <= 0 && CompareDocPos(hit.Pos, story.End) <= 0) {
      if (!hasSelection) doc.Anchor = doc.Caret;
      ExtendSelectionTo(hit.Pos, false);
    }
  } else if (ctrlOnly && inside && hit.Cell && FragmentContainsRange(*doc.Selection, hit.Cell->CellRange) &&
             IsTableParagraph(doc, hit.Pos.Par)) {
    // A wholly selected cell leaves the selection.
    TPooledFragment cell;
    const TDocRange& c = hit.Cell->CellRange;
    cell->SetSingle(c.Start.Par, c.Start.Offset, c.End.Par, c.End.Offset);
    SubtractRanges(doc, *cell);
    UpdateCurrentFormats(doc);
    Repaint();
    host.InvalidateUI();
  } else if (!hit.InSelectionBar) {
    if (!hasSelection && link) {
      // The press only notes the link and its point, and then goes on to set the caret as usual.
      // Whether the link is followed is decided in WMLButtonUp, so text inside a link can still be
      // selected by dragging.
      Gesture.LinkPressed = true;
      Gesture.LinkPoint = p;
    }
    if (!inside && !hit.OnObject) {
      TDocPos pos = hit.Pos;
      LocatePosition(doc, pos, false);
      SetCaretPosition(doc, pos, scCollapse);
      // The anchor is the located caret, while PressPos keeps the position exactly as the hit test
      // gave it. ExtendByMode compares later hits with PressPos to notice that the pointer has
      // come back.
      doc.Anchor = doc.Caret;
      PressPos = hit.Pos;
      startSelecting(smChars, {hit.Pos, hit.Pos});
    } else if (!inside) {
      select({hit.Char, {hit.Char.Par, hit.Char.Offset + 1, 0, 0}}, false);
      ScrollToCaret(doc, 0);
      ShowCaret();
    } else if (!triple && hit.ObjectHandle == ohNone) {
      // Without drag-and-drop editing a press inside a single range just places the caret. A
      // selection of several ranges still takes the branch below, though DragSelection will not
      // move anything then.
      if (!Options().Edit.DragDrop && SelectionIsOneRange(doc)) {
        SetCaretTo(hit.Pos);
        CollapseSelection(doc, 0);
      } else {
        SetState(dfsSelectionDrag, true);
        Gesture.DragPressed = true;
        if (HandleAllocated()) {
          TPoint screen = p;
          win::ClientToScreen(Handle(), screen);
          Gesture.PressScreen = screen;
        }
        DragAnnounced = false;
        SetState(dfsCopyDrag, ctrl);
        // Without Ctrl, a release that never moved drops the selection. With Ctrl the release
        // takes the range under the point out instead, so the click must not be marked as pending.
        Gesture.PendingClick = !ctrl;
        // The caret moves while the selection stays. From here to the release the caret stands for
        // the place of the drop, and WMLButtonUp reads it as such.
        SetCaretTo(hit.Pos);
        Mouse.DropPos = doc.Caret;
      }
      capture();
    } else if (triple) {
      const TDocRange r = parRange(hit.Pos);
      select(r, false);
      startSelecting(smParagraphs, r);
    } else {
      // A picture's resize handle.
      if (!StartPictureResize(hit, p)) capture();
    }
  } else if (!hit.OnListLabel || tool != mtNormal) {
    if (triple) {
      SelectAll(doc);
    } else {
      const TDocRange r = lineRange(hit.Pos);
      select(r, false);
      startSelecting(smLines, r);
    }
  } else {
    // The last argument names the paragraph to switch in the set, and kNoHitParagraph asks for a
    // fresh set. Switching needs Ctrl, a single press and a set that is already being picked.
    const bool toggle = ctrlOnly && !triple && doc.Flag(dfParagraphPick);
    SelectParagraphSet(hit.Pos, triple ? 3 : 1, toggle ? hit.Pos.Par : kNoHitParagraph);
  }
  // 9. The keyboard's goal column starts afresh.
  ForgetGoalColumn();
}

// ---- Double click ----

void TDocForm::WMLButtonDblClk(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!IsReady()) return;
  const TPoint p = MousePointOf(message.LParam);
  MouseEntropy(p.X + p.Y);
  if (!MousePrologue(false)) return;
  TDoc& doc = *doc_;
  TFlagScope flags(doc);
  flags.On(dfMovingCaret);
  IDocFormHost& host = DocFormHost();
  const uint32_t keys = MouseKeysOf(message.WParam);
  const bool ctrl = (keys & win::MK_CONTROL) != 0;
  const int32_t tool = host.MouseTool();
  // Nothing more to do for these tools; the first press of the pair has been handled as an
  // ordinary press.
  if (tool == mtHand || tool == mtPicker) return;
  if (tool == mtMagnifier) {
    // The system sends the second of two quick presses as a double click, not as another press. It
    // has to zoom as well, or every second quick click would be lost. Insertion marks below repeat
    // their action for the same reason.
    ZoomAtPoint(p.X, p.Y, true, keys);
    return;
  }
  THitTest hit;
  HitTest(p.X, p.Y, hit);
  if (!FormattingTool(tool)) PlayEventSound(kMouseDoubleClickSound);
  auto select = [&](const TDocRange& r) {
    if (ctrl) SaveSelectionForAdding(doc);
    SetSelection(doc, r.Start.Par, r.Start.Offset, r.End.Par, r.End.Offset, ctrl ? uint32_t{ssAdd} : 0u);
    doc.Anchor = r.Start;
  };
  if (hit.CellBorder != cbNone && hit.InsertionMark.Kind == imNone) return;
  if (hit.InsertionMark.Kind != imNone) {
    if (hit.InsertionMark.Kind == imColumn && !CanAddColumn(doc)) return;
    doc.PerformAction(kInsertAtTableBorderAction, TActionArgs());
    return;
  }
  if (!hit.HasPosition()) {
    if (TField* area = HeaderFooterOfBox(doc, hit.PageIndex, hit.Box); area && !doc.IsHeaderFooterEdited()) {
      // A header or footer opens for editing.
      EditHeaderFooter(doc, true, hit.PageIndex, {kMixed, 0, 0, 0});
      // Opening may not succeed, so the state is asked for before the area under the point is made
      // the edited one.
      if (doc.IsHeaderFooterEdited()) ActivateHeaderFooter(doc, area, hit.PageIndex);
    } else if (doc.IsHeaderFooterEdited() && !area && hit.Box) {
      // The main text while a header or footer is edited: editing ends there.
      THitTest main;
      // While a header or footer is edited, the normal hit test gives no position in the main
      // text. This second one names the stories to search, so the caret can land where the double
      // click was.
      HitTest(p.X, p.Y, main, StoryBit(stMain) | StoryBit(stFootnotes) | StoryBit(stEndnotes));
      if (main.HasPosition()) EditHeaderFooter(doc, false, 0, main.Pos);
    } else if (!hit.Box && doc.ViewMode == vmPrintLayout) {
      // Outside every page, in print layout: above a page the white space is shown or hidden,
      // elsewhere the page setup opens.
      CommandManager().ExecuteCommand(hit.AbovePage ? kMouseWhiteSpaceCommand : kMousePageSetupCommand);
    }
    return;
  }
  if (hit.InCellZone || hit.InColumnZone || hit.InRowZone) {
    // The row (cell zone) or the whole table (column and row zones).
    if (hit.Cell) {
      TDocRange r;
      if (hit.InCellZone) {
        GetRowRange(doc, hit.Cell->CellRange.Start.Par, r);
        Gesture.SelMode = smRows;
      } else {
        GetTableRange(doc, hit.Cell->CellRange.Start.Par, r);
      }
      TFlagScope rows(doc);
      // Must be on while SetSelection runs, as that is the call that turns the range into whole
      // rows.
      rows.On(dfSelectWholeRows);
      select(r);
      UpdateCurrentFormats(doc);
    }
    ForgetGoalColumn();
    Gesture.DoubleClickTick = std::max<uint32_t>(1, win::GetTickCount());
    // Three real moves of the pointer are allowed before the next press stops counting as a third
    // click; WMMouseMove counts them down from LastMovePoint.
    Gesture.TripleMoves = 3;
    Gesture.LastMovePoint = p;
    return;
  }
  if (hit.InSelectionBar) {
    if (hit.OnListLabel && tool == mtNormal) {
      doc.SetFlag(dfParagraphPick, false);
      SelectParagraphSet(hit.Pos, 2, kNoHitParagraph);
    } else {
      select({{hit.Pos.Par, 0, 0, 0}, {hit.Pos.Par, doc.ParLength(hit.Pos.Par), 0, 0}});
      Gesture.SelMode = smParagraphs;
    }
  } else if (hit.OnObject && hit.Object) {
    const TDocRange r{hit.Char, {hit.Char.Par, hit.Char.Offset + 1, 0, 0}};
    // An object that is selected already is not selected again, so the command starts from the
    // selection as it is, and with Ctrl the object is not added twice.
    if (!(IsObjectSelected(doc) && SamePos(doc.Selection->Range(0).Start, r.Start))) select(r);
    CommandManager().ExecuteCommand(hit.Object->IsHorizontalRule() ? kMouseLineFormatCommand
                                                                   : kMousePictureFormatCommand);
  } else if (hit.Field && hit.Field->IsSymbolField() && !hit.NoteRefField && !hit.NoteField) {
    // A SYMBOL field that serves as a note mark does not come here. It goes on to the jumps below,
    // so double-clicking a note's mark leads to the note and not to the symbol window.
    select(hit.Field->Range());
    MouseShowInsertSymbol(*hit.Field);
  } else if (!ctrl && hit.NoteRefField) {
    GoToNoteText(doc, hit.NoteRefField);
    // Leaves before the triple click is armed: the caret is now somewhere else, and a third click
    // would select text that the user did not point at.
    return;
  } else if (!ctrl && hit.NoteField) {
    GoToNoteReference(doc, hit.NoteTextField);
    return;
  } else {
    // In "(abc" a point on the right half of the bracket is nearest to offset 1, where the word is
    // "abc" at 1..4. The character under the point is at 0, outside that word, so the bracket
    // alone is selected.
    TDocRun word = doc.WordAt(hit.Pos);
    if (word.Length <= 0 || word.Pos.Par != hit.Pos.Par) {
      const int32_t len = doc.ParLength(hit.Pos.Par);
      const int32_t at = std::clamp(hit.Pos.Offset, 0, std::max(0, len - 1));
      // At the end of a paragraph of length 6 the offset 6 is pulled back to 5, so one character
      // is still selected. An empty paragraph gives a length of 0 and so a bare caret.
      word = {{hit.Pos.Par, at, 0, 0}, len > 0 ? 1 : 0};
    } else if (hit.PrevChar.Offset != kSpaceBeforePoint && hit.PrevChar.Par == hit.Pos.Par &&
               hit.PrevChar.Offset >= 0 && hit.PrevChar.Offset < doc.ParLength(hit.Pos.Par) - 1 &&
               (hit.PrevChar.Offset < word.Pos.Offset || hit.PrevChar.Offset >= word.Pos.Offset + word.Length)) {
      // The character under the point (left of the nearer boundary) is no part of the word
      // found there, as a punctuation mark before a word: that character alone.
      word = {{hit.Pos.Par, hit.PrevChar.Offset, 0, 0}, 1};
    }
    select({word.Pos, {word.Pos.Par, word.Pos.Offset + word.Length, 0, 0}});
    SetCaretTo({word.Pos.Par, word.Pos.Offset + word.Length, 0, 0});
    doc.Anchor = word.Pos;
    WordAtPress = word;
    WordMode = true;
    Gesture.SelMode = smWords;
    SetState(dfsMouseSelecting, true);
    if (HandleAllocated()) win::SetCapture(Handle());
  }
  ForgetGoalColumn();
  Gesture.DoubleClickTick = std::max<uint32_t>(1, win::GetTickCount());
  Gesture.TripleMoves = 3;
  Gesture.LastMovePoint = p;
}

// ---- Mouse move ----

void TDocForm::ExtendByMode(const THitTest& hit, uint32_t keys) {
  TDoc& doc = *doc_;
  // Exactly Ctrl with the left button. Shift or the right button in addition makes it an ordinary
  // extension.
  const bool add = (keys & (win::MK_CONTROL | win::MK_SHIFT | win::MK_LBUTTON | win::MK_RBUTTON)) ==
                   (win::MK_CONTROL | win::MK_LBUTTON);
  // A copy, not a reference: SetSelection may move the document's anchor, and the anchor has to be
  // the same after every move for the drag to be able to turn round.
  const TDocPos anchor = doc.Anchor;
  auto span = [&](const TDocRange& a, const TDocRange& b) {
    // Joins the two ranges from the earlier start to the later end. With an anchor sentence at
    // 20..35 and the pointer in 5..12 the result is 5..35, so the unit first pressed stays
    // selected in both directions.
    const TDocPos& s = CompareDocPos(a.Start, b.Start) <= 0 ? a.Start : b.Start;
    const TDocPos& e = CompareDocPos(a.End, b.End) >= 0 ? a.End : b.End;
    // Saved only when nothing is saved yet. Saving on each move would fix the stretch just dragged
    // over, and it could not shrink again.
    if (add && (!doc.SavedSelection() || doc.SavedSelection()->IsCaretOnly())) SaveSelectionForAdding(doc);
    SetSelection(doc, s.Par, s.Offset, e.Par, e.Offset, add ? uint32_t{ssAdd} : 0u);
    doc.Anchor = anchor;
  };
  switch (Gesture.SelMode) {
    case smSentences:
      span(Gesture.AnchorRange, doc.SentenceAt(hit.Pos));
      break;
    case smLines: {
      TDocPos located = hit.Pos;
      LocatePosition(doc, located, false);
      const TLine* line = LineOfPosition(doc, located);
      const TDocRange r = line ? TDocRange{{hit.Pos.Par, line->FirstPos, 0, 0}, {hit.Pos.Par, line->FirstPos + line->Count, 0, 0}}
                               : TDocRange{{hit.Pos.Par, 0, 0, 0}, {hit.Pos.Par, doc.ParLength(hit.Pos.Par), 0, 0}};
      span(Gesture.AnchorRange, r);
      break;
    }
    case smParagraphs:
      span(Gesture.AnchorRange, {{hit.Pos.Par, 0, 0, 0}, {hit.Pos.Par, doc.ParLength(hit.Pos.Par), 0, 0}});
      break;
    case smCells: {
      // Inside the anchor cell the selection runs to its end.
      const TDocRange& cell = Gesture.AnchorRange;
      const bool inCell = CompareDocPos(cell.Start, hit.Pos) <= 0 && CompareDocPos(hit.Pos, cell.End) <= 0;
      // Inside the pressed cell the whole cell stays selected, however little the pointer moves;
      // outside it the extension follows the pointer.
      ExtendSelectionTo(inCell ? cell.End : hit.Pos, add);
      break;
    }
    case smColumns:
    case smRows: {
      const int32_t anchorPar = Gesture.AnchorRange.Start.Par;
      TDocRange table;
      GetTableRange(doc, anchorPar, table);
      // Lying between the table's ends is not enough; the paragraph itself has to belong to a
      // table before its row or column is asked for.
      const bool inTable = CompareDocPos(table.Start, hit.Pos) <= 0 && CompareDocPos(hit.Pos, table.End) <= 0 &&
                           IsTableParagraph(doc, hit.Pos.Par);
      if (Gesture.SelMode == smRows) {
        if (!inTable) {
          ExtendSelectionTo(hit.Pos, add);
          break;
        }
        TDocRange a;
        TDocRange b;
        GetRowRange(doc, anchorPar, a);
        GetRowRange(doc, hit.Pos.Par, b);
        span(a, b);
        break;
      }
      if (!inTable) {
        // Outside the table the selection reaches its first or last range.
        const bool before = CompareDocPos(hit.Pos, table.Start) < 0;
        span(Gesture.AnchorRange, before ? TDocRange{table.Start, Gesture.AnchorRange.End}
                                         : TDocRange{Gesture.AnchorRange.Start, table.End});
        break;
      }
      TPooledFragment cells(ColumnCellsOf(doc, anchorPar, hit.Pos.Par));
      NormalizeSelectionFragment(doc, *cells);
      // Moves within the same column give equivalent cells. Skipping them avoids a repaint for
      // every mouse message.
      if (!FragmentsEquivalent(doc, *cells, *doc.Selection)) {
        doc.Selection->Assign(*cells);
        UpdateCurrentFormats(doc);
        Repaint();
      }
      doc.Anchor = anchor;
      break;
    }
    case smChars:
      // Back on the press position: the selection shrinks to the anchor.
      if (SamePos(hit.Pos, PressPos) && CompareDocPos(anchor, PressPos) <= 0 && !add) {
        // Coming back to the press position undoes the drag completely: the selection goes, and
        // the caret and anchor return to where they were set by the press.
        if (doc.HasSelection()) {
          CollapseSelection(doc, 0);
          SetCaretTo(anchor);
          doc.Anchor = anchor;
        }
        break;
      }
      ExtendSelectionTo(hit.Pos, add);
      break;
    default:
      // Selecting by words after a double click comes here as well; smWords has no case of its
      // own.
      ExtendSelectionTo(hit.Pos, add);
      break;
  }
  ForgetGoalColumn();
}

void TDocForm::DragSelection(int32_t x, int32_t y, const THitTest& hit, uint32_t keys) {
  TDoc& doc = *doc_;
  IDocFormHost& host = DocFormHost();
  // 1. Only with drag-and-drop editing, and only past the threshold.
  if (!Gesture.DragPressed || !Options().Edit.DragDrop || SelectionCoversNoCell(doc) || !HandleAllocated()) return;
  TPoint screen{x, y};
  win::ClientToScreen(Handle(), screen);
  // Both axes have to stay below the threshold for the move to be ignored. Once the drag is
  // announced the test is skipped, so returning to the starting point does not stop it.
  if (!DragAnnounced && std::abs(screen.X - Gesture.PressScreen.X) < kMouseDragThreshold &&
      std::abs(screen.Y - Gesture.PressScreen.Y) < kMouseDragThreshold)
    return;
  // 2. The window's rectangle with the drag margin. (The platform reports no auto-hiding task
  // bar, so no edge is moved inwards for one.)
  CheckAutoScroll(x, y, (keys & win::MK_CONTROL) != 0);
  const int32_t margin = DragMargin();
  const TSize client = ClientSize();
  // With a margin of 2 and a client width of 800 the accepted x runs from -2 to 801. Beyond that
  // the drag is treated as leaving the window.
  const TRect area{-margin, -margin, client.cx + margin, client.cy + margin};
  const bool within = x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom;
  if (within) {
    // 3. The window's own drag: the drop caret follows the pointer, and its document becomes
    // the active one (silently) when another one is.
    if (IDocShell* shell = DocShell(); shell && !shell->IsActiveDocument(doc))
      if (IFieldShell* fields = FieldShell()) {
        // Sounds resume in the destructor, so they come back also when activation throws or when
        // the early return below is taken.
        struct TSilence {
          IEventSounds* Sounds = EventSounds();
          TSilence() {
            if (Sounds) Sounds->SuspendSounds();
          }
          ~TSilence() {
            if (Sounds) Sounds->ResumeSounds();
          }
        } silence;
        fields->ActivateWindow(doc);
        if (!IsReady()) return;
      }
    ShowDragStatus();
    // Where the hit test finds no position the drop place stays at the last good one, which is the
    // caret.
    TDocPos drop = hit.HasPosition() ? hit.Pos : doc.Caret;
    if (!SamePos(drop, doc.Caret) || drop.Line != doc.Caret.Line || !HasState(dfsDropCaretShown)) {
      if (hit.HasPosition() && Options().Edit.SelWholeWords && FragmentIsWholeWords(doc, *doc.Selection) &&
          !(SelectionIsOneRange(doc) && RangeIsSingleObject(doc, doc.Selection->Range(0)))) {
        const TDocRun word = doc.WordAt(hit.Pos);
        if (word.Length > 0 && word.Pos.Par == hit.Pos.Par) {
          // The drop snaps to the nearer end of the word under the pointer. In a word at 10..16 a
          // pointer at 12 gives 10; at 13 both distances are 3 and the tie goes to the end, 16. A
          // single selected object is exempt and may land inside a word.
          const int32_t toStart = hit.Pos.Offset - word.Pos.Offset;
          const int32_t toEnd = word.Pos.Offset + word.Length - hit.Pos.Offset;
          drop.Offset = toStart < toEnd ? word.Pos.Offset : word.Pos.Offset + word.Length;
        }
      }
      // The old drop caret has to be taken down before the caret moves and the view scrolls, and
      // the new one drawn after both, or its image would be left at the old place.
      EndDragFeedback();
      SetCaretTo(drop);
      Mouse.DropPos = doc.Caret;
      ScrollToCaret(doc, 0);
      DrawDropCaret();
      ForgetGoalColumn();
    }
    MouseCursorIndex = HasState(dfsCopyDrag) ? crMouseDupText : crMouseDragText;
    return;
  }
  // 4. A drop tracked from another window starts nothing.
  if (Gesture.ExternalDrop) return;
  // 5. The OLE drag takes over.
  if (HasState(dfsAutoScrollTimer)) {
    win::KillTimer(Handle(), kAutoScrollTimer);
    SetState(dfsAutoScrollTimer, false);
  }
  EndDragFeedback();
  // While this is set WMMouseMove returns early, so moves that arrive during the OLE drag do not
  // start a second one.
  Gesture.OleDragRunning = true;
  host.SetStatusMessage(std::string());
  try {
    host.StartOleDrag(*this);
  } catch (...) {
    Gesture.OleDragRunning = false;
    throw;
  }
  Gesture.OleDragRunning = false;
  // If the selection is still being dragged when the OLE drag returns, the window takes the
  // capture again and its own drag continues.
  if (IsReady() && HandleAllocated() && HasState(dfsSelectionDrag)) win::SetCapture(Handle());
}

void TDocForm::WMMouseMove(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!IsReady()) {
    if (DocWindowsLocked() && !win::GetCapture())
      if (TApp* app = Application()) win::SetCursor(app->GetCursor(crMouseArrow));
    return;
  }
  const TPoint p = MousePointOf(message.LParam);
  MouseEntropy(p.X + p.Y);
  if (Gesture.OleDragRunning) return;
  TDoc& doc = *doc_;
  IDocFormHost& host = DocFormHost();
  const uint32_t keys = MouseKeysOf(message.WParam);
  const bool ctrl = (keys & win::MK_CONTROL) != 0;
  const int32_t tool = host.MouseTool();
  // Stays -1 when no branch chooses a shape; the pointer is then left as it is.
  int32_t cursor = -1;
  if (HasState(dfsPanning) && Gesture.MiddlePanning) {
    // 2. The middle-button pan: the cursor shows the direction.
    const int32_t dx = p.X - Gesture.PanOrigin.X;
    const int32_t dy = p.Y - Gesture.PanOrigin.Y;
    // Row and column are 0, 1 or 2 for up or left, rest, and down or right. A pointer 40 to the
    // right and level with the origin gives row 1, column 2 and the shape 30 + 3 + 2 = 35; at rest
    // it is 34.
    const int32_t row = dy > kMousePanDeadZone ? 2 : (std::abs(dy) <= kMousePanDeadZone ? 1 : 0);
    // Asking for a position far to the right returns the largest possible horizontal scroll. When
    // that is 0 there is nothing to scroll sideways, and the pointer shows no left or right
    // direction.
    const bool fits = ViewWidth() >= doc.ClampScrollPosition({INT_MAX / 2, 0}).X + ViewWidth() || (doc.ZoomMode >= 1 && doc.ZoomMode <= 4);
    const int32_t column = std::abs(dx) <= kMousePanDeadZone || fits ? 1 : (dx > 0 ? 2 : 0);
    cursor = crMouseWheel + 3 * row + column;
  } else if (tool == mtHand) {
    PanTo(p.X, p.Y);
    cursor = HasState(dfsPanning) ? crMouseFist : crMouseHand;
  } else if (tool == mtMagnifier) {
    cursor = crMouseMagnifier;
  } else {
    THitTest hit;
    HitTest(p.X, p.Y, hit);
    // During an operation the pointer may cross table borders and zones without the shapes of
    // those places appearing, and without the operation missing a move.
    const bool running = HasState(dfsSelectionDrag | dfsMouseSelecting | dfsBlockSelection | dfsResizing);
    const bool sel = doc.HasSelection();
    if (!running && (hit.OnMoveHandle || hit.OnResizeHandle || hit.InsertionMark.Kind != imNone ||
                     hit.CellBorder != cbNone || hit.InColumnZone || hit.InCellZone || hit.InRowZone)) {
      // 4. Table handles, borders, marks and zones.
      if (hit.OnMoveHandle)
        cursor = crMouseMoveTable;
      else if (hit.OnResizeHandle)
        cursor = crMouseSizeNWSE;
      else if (hit.InsertionMark.Kind != imNone)
        cursor = crMouseArrow;
      else if (hit.CellBorder == cbBottom)
        cursor = crMouseRowBorder;
      else if (hit.CellBorder != cbNone)
        cursor = crMouseColumnBorder;
      else if (hit.InColumnZone)
        cursor = ToolVariant(tool, crMouseSelColumn, 51, 52, 53);
      else if (hit.InCellZone)
        cursor = ToolVariant(tool, crMouseSelCell, 47, 48, 49);
      else
        cursor = ToolVariant(tool, crMouseSelLine, 16, 24, 28);
    } else if (!hit.HasPosition() && !HasState(dfsSelectionDrag | dfsResizing)) {
      // 5. Outside the text being edited.
      if (HasState(dfsMouseSelecting | dfsBlockSelection))
        CheckAutoScroll(p.X, p.Y, ctrl);
      else if (doc.IsHeaderFooterEdited() && HeaderFooterOfBox(doc, hit.PageIndex, hit.Box))
        cursor = crMouseCaret;
      else if (hit.AbovePage)
        cursor = Options().View.HideWhiteSpace ? crMouseShowWhiteSpace : crMouseHideWhiteSpace;
      else
        cursor = crMouseArrow;
    } else {
      // 6. Over the text.
      if (Gesture.PendingClick && HandleAllocated()) {
        // Compared in screen coordinates, like the press itself, so scrolling of the text under a
        // resting pointer is not mistaken for a move.
        TPoint screen = p;
        win::ClientToScreen(Handle(), screen);
        if (std::abs(screen.X - Gesture.PressScreen.X) >= kMouseDragThreshold ||
            std::abs(screen.Y - Gesture.PressScreen.Y) >= kMouseDragThreshold)
          Gesture.PendingClick = false;
      }
      // A move message that does not move (the window system repeats the last point after a
      // capture ends) is not counted.
      if (Gesture.TripleMoves > 0 && !(p == Gesture.LastMovePoint)) {
        Gesture.LastMovePoint = p;
        // The third real move ends the wait for a triple click, even if the double-click time has
        // not yet run out.
        if (--Gesture.TripleMoves == 0) Gesture.DoubleClickTick = 0;
      }
      if (HasState(dfsMouseSelecting)) {
        CheckAutoScroll(p.X, p.Y, ctrl);
        if (hit.HasPosition() && doc.Anchor.Par >= 0 && doc.Anchor.Par < doc.ParCount() &&
            doc.StoryOfParagraph(hit.Pos.Par) == doc.StoryOfParagraph(doc.Anchor.Par))
          ExtendByMode(hit, keys);
        if (Gesture.SelMode == smChars || Gesture.SelMode == smWords) cursor = CaretCursorAt(hit.Pos);
      } else if (HasState(dfsSelectionDrag)) {
        DragSelection(p.X, p.Y, hit, keys);
        // Until the drag is announced the pointer keeps its shape; afterwards the one that
        // DragSelection chose, for moving or for copying, is used.
        cursor = -1;
        if (DragAnnounced) cursor = MouseCursorIndex;
      } else if (HasState(dfsResizing)) {
        CheckAutoScroll(p.X, p.Y, ctrl);
        if (ResizeObject)
          TrackPictureResize(p.X, p.Y);
        else
          TrackResize(p.X, p.Y);
      } else if (HasState(dfsBlockSelection)) {
        CheckAutoScroll(p.X, p.Y, ctrl);
        if (hit.HasPosition() && SameCellLevel(hit.Pos.Par)) ExtendBlockSelection({hit.Pos, hit.LineX});
        cursor = ToolVariant(tool, crMouseArrow, 15, 23, 27);
      } else if (hit.InSelectionBar) {
        cursor = hit.OnListLabel ? crMouseSelBullet
                                 : (tool == mtPicker ? crMousePicker : ToolVariant(tool, crMouseSelLine, 16, 24, 28));
      } else if (MouseLinkField(hit) && !sel && ctrl == Options().Edit.CtrlClkToFollowHLink) {
        // Shown just when a click would follow the link: Ctrl is down and the option asks for it,
        // or Ctrl is up and the option is off.
        cursor = crMouseFinger;
      } else if (hit.NoteRefField || hit.NoteField) {
        cursor = crMouseFootnote;
      } else if (hit.InsideSelection && sel) {
        // Indexed by the object handle under the point. Opposite handles share a shape, so entries
        // 1 and 8 are the same diagonal; 0 gives the arrow over plain selected text. The minimum
        // below keeps a larger handle value inside the table.
        static constexpr int32_t kHandleCursors[9] = {crMouseArrow,   crMouseSizeNWSE, crMouseSizeNS,
                                                      crMouseSizeNESW, crMouseSizeWE,  crMouseSizeWE,
                                                      crMouseSizeNESW, crMouseSizeNS,  crMouseSizeNWSE};
        cursor = tool == mtPicker ? crMousePicker : kHandleCursors[std::min<uint8_t>(hit.ObjectHandle, 8)];
      } else if (!hit.OnObject) {
        cursor = hit.OnAddress && ctrl && !sel ? crMouseFinger : CaretCursorAt(hit.Pos);
      } else {
        cursor = crMouseArrow;
      }
    }
    // 7. The hovered table and its insertion mark, which the painter draws.
    if (!HasState(kMouseOperationStates)) {
      TTableHotState hot;
      hot.Table = hit.Table;
      if (hit.Table && hit.InsertionMark.Kind != imNone) {
        hot.HandleKind = hit.InsertionMark.Kind == imColumn ? 1 : 2;
        hot.HandleRect = hit.InsertionMark.Extent;
        hot.Row = hit.InsertionMark.Row;
        hot.HotX = doc.TableBorderTarget.X;
      }
      // The painter reads TableHot, so a repaint is asked for only when the table, the kind of
      // mark, its rectangle or its row has changed.
      if (hot.Table != TableHot.Table || hot.HandleKind != TableHot.HandleKind ||
          !(hot.HandleRect == TableHot.HandleRect) || hot.Row != TableHot.Row) {
        TableHot = hot;
        Repaint();
      }
    }
  }
  if (cursor >= 0) {
    MouseCursorIndex = cursor;
    const win::HWND capture = win::GetCapture();
    // While another window holds the capture, the pointer's shape is that window's business; the
    // index is remembered all the same.
    if (!capture || capture == Handle())
      if (TApp* app = Application()) win::SetCursor(app->GetCursor(cursor));
  }
}

// ---- Left release ----

void TDocForm::WMLButtonUp(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!IsReady()) return;
  const TPoint p = MousePointOf(message.LParam);
  MouseEntropy(p.X + p.Y);
  TDoc& doc = *doc_;
  IDocFormHost& host = DocFormHost();
  const uint32_t keys = MouseKeysOf(message.WParam);
  const bool ctrl = (keys & win::MK_CONTROL) != 0;
  THitTest hit;
  HitTest(p.X, p.Y, hit);
  // 1. A link pressed and released on the very same point.
  TField* link = MouseLinkField(hit);
  const bool linkPressed = Gesture.LinkPressed;
  // Cleared here for every release, so that a link noted by one press cannot be followed by a
  // later one.
  Gesture.LinkPressed = false;
  if (linkPressed && p.X == Gesture.LinkPoint.X && p.Y == Gesture.LinkPoint.Y &&
      (ctrl || !Options().Edit.CtrlClkToFollowHLink) && link) {
    // The press began an ordinary selection as well. It is ended first, because the jump moves the
    // caret and a running selection would stretch to the new place.
    CancelMode();
    Gesture.PendingClick = false;
    if (link->FieldCode == kFieldHyperlink) {
      FollowHyperlink(doc, link);
    } else if (link->FieldCode == kFieldPageRef) {
      GoToBookmark(doc, MouseFieldBookmark(*link), false, link);
    } else if (TField* ref = FindNoteRefTarget(*link, doc)) {
      PushLinkHistory(doc, link);
      GoToNoteText(doc, ref);
    }
    return;
  }
  // 2. A press inside the selection that never moved drops it.
  const bool dropShown = HasState(dfsDropCaretShown);
  if (Gesture.PendingClick) {
    Gesture.PendingClick = false;
    // With the selection gone, the drop further down finds nothing to move, so a plain click
    // inside the selection ends here.
    CollapseSelection(doc, 0);
  }
  const bool pressedIn = HasState(dfsSelectionDrag) && Gesture.DragPressed;
  // The state of the press is read into locals from here on, since CancelMode below ends the
  // operation that these flags describe.
  Gesture.DragPressed = false;
  const bool copy = HasState(dfsCopyDrag);
  const bool announced = DragAnnounced;
  const bool selecting = HasState(dfsMouseSelecting | dfsBlockSelection);
  // Taken before the operation is ended: during a drag the caret marks the place of the drop.
  const TDocPos drop = doc.Caret;
  // 3. The mouse operation ends; a resize becomes its edit.
  const bool resized = HasState(dfsResizing);
  if (HasState(kMouseOperationStates | dfsAutoScrollTimer) || RulerDragging()) CancelMode();
  if (resized) FinishResize(keys);
  // 5. The dragged selection is dropped.
  if (pressedIn && doc.HasSelection()) {
    const TCompoundFragment& sel = *doc.Selection;
    const TDocRange first = sel.Range(0);
    // Moving text to either of its own ends changes nothing, so the ends count as inside. Copying
    // to an end is a real duplicate: with 5..9 selected, a copy dropped at 9 is carried out, a
    // move to 9 only collapses the selection.
    const bool inRange = sel.Count() == 1 && (copy ? CompareDocPos(first.Start, drop) < 0 && CompareDocPos(drop, first.End) < 0
                                                   : CompareDocPos(first.Start, drop) <= 0 && CompareDocPos(drop, first.End) <= 0);
    if (inRange) {
      CollapseSelection(doc, 0);
    } else if (dropShown) {
      if (FragmentHoldsLastNoteMark(doc, sel)) {
        ShowError(kNoteMarkDropRefusal);
      } else if (InNoteStory(doc, drop.Par) && FragmentHoldsBreaksOrNoteRefs(doc, sel)) {
        ShowError(kNoteDropRefusal);
      } else {
        uint16_t flags = 0x82;
        if (Options().Edit.SmartCutPaste) {
          if (sel.Count() > 1)
            flags |= 0x40;
          else if (FragmentIsWholeWords(doc, sel))
            flags |= 0x20;
        }
        // Several ranges or whole words add their bit only with smart cut and paste on, and a move
        // adds 0x2000. Moving whole words with the option on gives 0x82 + 0x20 + 0x2000 = 0x20A2.
        if (!copy) flags |= 0x2000;
        TPooledFragment fragment;
        // A copy of its own, because the action changes the text and the selection while it still
        // needs the original ranges. The arguments are pointers to locals, which stay alive until
        // the action returns.
        fragment->Assign(sel);
        const TDocPos start = sel.Range(0).Start;
        const TDocPos end = sel.Last().End;
        const TCompoundFragment* given = fragment.get();
        doc.PerformAction(kMoveOrCopyAction, TActionArgs().Add(given).Add(&start).Add(&end).Add(&drop).Add(&flags));
        if (announced) PlayEventSound(kMouseDropSound);
      }
    } else if (hit.HasPosition() && hit.InsideSelection) {
      // A Ctrl press without a drag: the range under the point leaves the selection.
      RemoveRangeAt(doc, hit.Pos);
      UpdateCurrentFormats(doc);
      Repaint();
      host.InvalidateUI();
    }
  }
  // 6. The formatting tools act on the new selection.
  if (selecting) {
    switch (host.MouseTool()) {
      case mtBrush:
        // The brush leaves the selection standing, while the two colour tools collapse it after
        // their command so that the new colour can be seen.
        CommandManager().ExecuteCommand(kMouseBrushCommand);
        break;
      case mtHighlight:
        host.SetCaptionOverride(kMouseHighlightCaption);
        CommandManager().ExecuteCommand(kMouseHighlightCommand);
        CollapseSelection(doc, 0);
        break;
      case mtFontColor:
        host.SetCaptionOverride(kMouseFontColorCaption);
        CommandManager().ExecuteCommand(kMouseFontColorCommand);
        CollapseSelection(doc, 0);
        break;
      default:
        break;
    }
  }
  // 7.
  if (IsReady()) KeepAnchorInsideSelection(doc);
}

// ---- Right, middle and the wheel ----

void TDocForm::WMRButtonUp(TMessageRecord& message) {
  (void)message;
  // A right release ends whatever operation is running without carrying it out: no drop, no resize
  // and no formatting.
  if (IsReady() && (HasState(kMouseOperationStates) || RulerDragging())) CancelMode();
}

void TDocForm::WMRButtonDblClk(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!IsReady()) return;
  const TPoint p = MousePointOf(message.LParam);
  MouseEntropy(p.X + p.Y);
  // Passes false where the left button passes true, so the magnifier zooms the other way.
  if (DocFormHost().MouseTool() == mtMagnifier) ZoomAtPoint(p.X, p.Y, false, MouseKeysOf(message.WParam));
}

void TDocForm::WMMButtonDown(TMessageRecord& message) {
  if (IsReady()) {
    const TPoint p = MousePointOf(message.LParam);
    // A selection, drag or resize still running is ended before the pan begins, so that the two do
    // not share the capture and the state bits.
    CancelMode();
    if (HandleAllocated()) win::SetFocus(Handle());
    if (IsReady()) {
      SetState(dfsPanning, true);
      Gesture.MiddlePanning = true;
      Gesture.PanOrigin = p;
      PanOrigin = p;
      if (HandleAllocated()) win::SetCapture(Handle());
      DrawPanOrigin();
      // The scrolling is done by the timer through MiddlePanTick; WMMouseMove only picks the
      // shape. The text therefore keeps moving while the pointer is held still away from the
      // origin.
      DocFormHost().SetMiddlePanTimer(this);
      DocFormHost().RefreshCursorAtIdle();
    }
  }
  Inherited(ClassMessages(), message);
}

void TDocForm::WMMButtonUp(TMessageRecord& message) {
  (void)message;
  // Remembered before it is cleared, so the timer is taken off only if this window's pan had set
  // it.
  const bool panning = Gesture.MiddlePanning;
  Gesture.MiddlePanning = false;
  if (panning) DocFormHost().SetMiddlePanTimer(nullptr);
  if (doc_) CancelMode();
}

void TDocForm::MiddlePanTick(TPoint pointer) {
  // A tick can still arrive after the pan has ended; it must not scroll then.
  if (!IsReady() || !HasState(dfsPanning) || !Gesture.MiddlePanning) return;
  TDoc& doc = *doc_;
  const int32_t dx = pointer.X - Gesture.PanOrigin.X;
  const int32_t dy = pointer.Y - Gesture.PanOrigin.Y;
  TPoint target{doc.ScrollX, doc.ScrollY};
  // The speed grows with the distance: 60 pixels scroll 3 per tick. The division drops the
  // remainder, so a distance of 17 to 19 is outside the dead zone but still gives 0.
  if (std::abs(dx) > kMousePanDeadZone) target.X += dx / 20;
  if (std::abs(dy) > kMousePanDeadZone) target.Y += dy / 20;
  target = doc.ClampScrollPosition(target);
  // At the edge of the document the clamped target equals the present position, and the origin
  // mark is not drawn again for nothing.
  if (target.X == doc.ScrollX && target.Y == doc.ScrollY) return;
  EndDragFeedback();
  doc.ScrollTo(target);
  DrawPanOrigin();
}

void TDocForm::WMMouseWheel(TMessageRecord& message) {
  if (!IsReady()) return;
  TDoc& doc = *doc_;
  IDocFormHost& host = DocFormHost();
  const uint32_t keys = MouseKeysOf(message.WParam);
  // The movement is signed: a high word of 0xFF88 is -120, one notch towards the user, which
  // scrolls down.
  const int32_t delta = static_cast<int16_t>((message.WParam >> 16) & 0xFFFF);
  const TPoint screen = MousePointOf(message.LParam);
  MouseEntropy(static_cast<int32_t>(keys) + screen.X);
  message.Result = 0;
  // 1. The Control Board under the pointer.
  if (host.ControlBoardWheel(message)) {
    StartTickTimer();
    return;
  }
  // 2. Another document window under the pointer takes it.
  if (!DocWindowsLocked()) {
    const win::HWND under = win::WindowFromPoint(screen);
    if (under && under != Handle()) {
      if (auto* other = dynamic_cast<TDocForm*>(ControlFromWindow(under)); other && other != this && other->IsReady()) {
        TPoint client = screen;
        win::ScreenToClient(under, client);
        const TRect v = other->ViewRect();
        if (client.X >= v.Left && client.X < v.Right && client.Y >= v.Top && client.Y < v.Bottom) {
          // The message goes on unchanged, because a wheel message carries screen coordinates. The
          // receiving window finds itself under the pointer and so does not pass it on again.
          other->Perform(win::WM_MOUSEWHEEL, message.WParam, message.LParam);
          return;
        }
      }
    }
  }
  const uint32_t state = keys & (win::MK_SHIFT | win::MK_CONTROL | win::MK_LBUTTON | win::MK_RBUTTON);
  if (state == win::MK_CONTROL) {
    // 3. Ctrl zooms.
    CommandManager().ExecuteCommand(delta > 0 ? kMouseZoomInCommand : kMouseZoomOutCommand);
  } else if (state == 0 || state == win::MK_SHIFT) {
    // 4. One scroll for every started 120 units.
    win::UINT lines = 3;
    if (!win::SystemParametersInfoA(win::SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) lines = 3;
    const int32_t large = std::max(1, VerScrlBar95 ? static_cast<int32_t>(VerScrlBar95->LargeChange()) : view_.Height());
    const int32_t small = VerScrlBar95 && VerScrlBar95->SmallChange() > 0 ? VerScrlBar95->SmallChange() : kMouseSmallChange;
    // A whole page is scrolled with Shift, when the system setting asks for pages (all bits set),
    // or when the lines would amount to a page or more. The product is formed in 64 bits because
    // the setting can be very large.
    const bool byPage = state == win::MK_SHIFT || lines == static_cast<win::UINT>(-1) ||
                        int64_t{lines} * small >= large;
    const int32_t step = byPage ? large : static_cast<int32_t>(lines) * small;
    // Rounds up: 120 gives (120 + 119) / 120 = 1 and 150 gives 269 / 120 = 2, so a finely stepped
    // wheel still scrolls. With 3 lines of 16 each scroll moves 48.
    const int32_t count = (std::abs(delta) + win::WHEEL_DELTA - 1) / win::WHEEL_DELTA;
    // Each scroll can run other code, so readiness is checked before every round.
    for (int32_t i = 0; i < count && IsReady(); ++i) {
      const TPoint target = doc.ClampScrollPosition({doc.ScrollX, doc.ScrollY + (delta > 0 ? -step : step)});
      ++WheelScrolls;
      // At the top or bottom nothing moves, but the attempt has already been counted in
      // WheelScrolls.
      if (target.Y == doc.ScrollY) continue;
      EndDragFeedback();
      // A scroll of the user's: a document shown side by side with synchronous scrolling
      // follows it.
      TFlagScope wheel(doc);
      wheel.On(dfWheelScroll);
      doc.ScrollTo(target);
    }
  }
  // 5.
  if (host.CompletionPopupShown()) host.HideCompletionPopup();
  StartTickTimer();
}

// ---- Tips ----

void TDocForm::CMHintShow(TMessageRecord& message) {
  auto* info = reinterpret_cast<THintInfo*>(message.LParam);
  message.Result = 1;  // no tip unless one is found
  if (!info || !IsReady() || DocWindowsLocked()) return;
  // Tips belong to the normal tool at rest; over a running drag, selection or pan they would cover
  // the text being worked on.
  if (HasState(kMouseOperationStates) || RulerDragging() || DocFormHost().MouseTool() != mtNormal) return;
  const win::HWND capture = win::GetCapture();
  if (capture && capture != Handle()) return;
  TDoc& doc = *doc_;
  THitTest hit;
  HitTest(info->CursorPos.X, info->CursorPos.Y, hit);
  std::string text;
  TField* link = MouseLinkField(hit);
  if (link && link->FieldCode != kFieldNoteRef) {
    // With a selection the text stays empty, yet the request is answered below as handled, so the
    // link then shows an empty tip instead of falling through to the other kinds.
    if (!doc.HasSelection()) text = LinkTipText(doc, *link);
    if (!text.empty() && Options().Edit.CtrlClkToFollowHLink) text = FormatText(kFollowLinkTip, {text});
    info->HintData = static_cast<int32_t>(reinterpret_cast<uintptr_t>(link));
    info->ReshowTimeout = 50;
    info->HintStr = Utf8ToWide(text);
    message.Result = 0;
    return;
  }
  TField* note = hit.NoteRefField;
  // A NOTEREF link shows the note it points to, the same text as the note's own mark would give.
  if (!note && link && link->FieldCode == kFieldNoteRef) note = FindNoteRefTarget(*link, doc);
  if (note) {
    text = NoteTipText(doc, *note);
    // Leaves the result at 1, so a note without text shows no tip at all.
    if (text.empty()) return;
    info->HintData = static_cast<int32_t>(reinterpret_cast<uintptr_t>(note));
    info->ReshowTimeout = 50;
    info->HintStr = Utf8ToWide(text);
    message.Result = 0;
    return;
  }
  if (!hit.Box && hit.AbovePage) {
    // The tip names what a double click would do now, which is the opposite of the present
    // setting.
    info->HintStr = Utf8ToWide(Options().View.HideWhiteSpace ? kShowWhiteSpaceTip : kHideWhiteSpaceTip);
    info->ReshowTimeout = 200;
    message.Result = 0;
  }
}

}  // namespace qv
