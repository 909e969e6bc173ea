// The EDIT class's window procedure: its state, the text and EM_ messages, editing by keys and
// mouse, undo, the clipboard, notifications and the context menu.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/clipboard/SystemClipboard.h"
#include "platform/locale/CodePageConversion.h"
#include "platform/window/SystemCaret.h"
#include "platform/window/EditClassInternal.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowMessageBox.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::win::detail {

// ---- State and style ----------------------------------------------------------------------

TEditState* EditStateOf(HWND wnd) {
  // The state hangs in the window's extra bytes at kStateSlot and is made by the first call that
  // asks for it, so callers need no separate set-up step.
  if (!IsWindow(wnd)) return nullptr;
  if (auto* st = reinterpret_cast<TEditState*>(GetWindowLongPtrW(wnd, kStateSlot))) return st;
  // The initialiser of this static runs once, however many edits are made later.
  static const bool textParams = [] {
    SetMessageTextParam(EM_REPLACESEL, TTextParam::InLParam);
    return true;
  }();
  (void)textParams;
  auto* st = new TEditState;
  st->Wnd = wnd;
  SetWindowLongPtrW(wnd, kStateSlot, reinterpret_cast<LONG_PTR>(st));
  if (reinterpret_cast<TEditState*>(GetWindowLongPtrW(wnd, kStateSlot)) != st) {
    delete st;  // a class without the extra bytes: served as a plain window
    return nullptr;
  }
  st->Font = static_cast<uint32_t>(GetWindowLongPtrW(wnd, kFontSlot));
  if (EditStyle(*st) & ES_PASSWORD) st->PasswordChar = u'*';
  // The font is measured before the text is laid out, the order WM_SETFONT keeps too.
  EditMeasureFont(*st);
  EditLayoutAll(*st);
  return st;
}

void FreeEditState(HWND wnd) {
  auto* st = reinterpret_cast<TEditState*>(GetWindowLongPtrW(wnd, kStateSlot));
  if (!st) return;
  // The slot is cleared before the delete so that no later lookup finds a pointer to freed memory.
  SetWindowLongPtrW(wnd, kStateSlot, 0);
  if (st->CaretMade) DestroyCaret();
  delete st;
}

// The style is read from the window each time, not copied into the state, so a change made from
// outside counts at once.
uint32_t EditStyle(const TEditState& st) { return static_cast<uint32_t>(GetWindowLongW(st.Wnd, GWL_STYLE)); }
bool EditIsMultiLine(const TEditState& st) { return (EditStyle(st) & ES_MULTILINE) != 0; }
bool EditIsReadOnly(const TEditState& st) { return (EditStyle(st) & ES_READONLY) != 0; }

namespace {

int32_t EditTextLength(const TEditState& st) { return static_cast<int32_t>(st.Text.size()); }
// Anchor is the end that stays put and Caret the end that moves. Either may be the larger, so
// ordered ends come from these two helpers.
int32_t EditSelStart(const TEditState& st) { return std::min(st.Anchor, st.Caret); }
int32_t EditSelEnd(const TEditState& st) { return std::max(st.Anchor, st.Caret); }
bool EditHasSelection(const TEditState& st) { return st.Anchor != st.Caret; }

void EditSetStyleBit(TEditState& st, uint32_t bit, bool on) {
  const uint32_t style = EditStyle(st);
  const uint32_t changed = on ? (style | bit) : (style & ~bit);
  // Written on a real change alone, since setting the style brings WM_STYLECHANGED and with it a
  // repaint.
  if (changed != style) SetWindowLongW(st.Wnd, GWL_STYLE, static_cast<int32_t>(changed));
}

// Text given in the window's own kind.
std::u16string EditTextOfParam(HWND wnd, LPARAM lp) {
  if (!lp) return {};
  if (IsWindowUnicode(wnd)) return reinterpret_cast<const char16_t*>(lp);
  return FromAnsi(reinterpret_cast<const char*>(lp));
}

// The notification goes last in a handler: the parent may do anything, even destroy the edit.
void EditNotify(HWND wnd, UINT code) { NotifyParent(wnd, code); }

// A step no later step joins.
void EditEndUndoRun(TEditState& st) {
  // EditRecordUndo joins steps of equal kind, and no join is made for Other. None is left as it
  // is, or an empty buffer would seem to hold a step.
  if (st.Undo.Kind != TEditUndoKind::None) st.Undo.Kind = TEditUndoKind::Other;
}

void EditRecordUndo(TEditState& st, TEditUndoKind kind, int32_t pos, const std::u16string& removed,
                const std::u16string& inserted) {
  TEditUndo& u = st.Undo;
  // Typing joins when it goes on exactly where the last insertion ended: with Pos 3 and Inserted
  // "ab", the next character must come at 5. Typing over a selection starts a new step because it
  // removes text.
  if (kind == TEditUndoKind::Typing && u.Kind == kind && removed.empty() &&
      pos == u.Pos + static_cast<int32_t>(u.Inserted.size())) {
    u.Inserted += inserted;
    return;
  }
  // Backspace works towards the front, so Pos moves back and the text is put before what was
  // removed. In "abc", removing "c" at 2 and then "b" at 1 leaves Pos 1 and Removed "bc".
  if (kind == TEditUndoKind::Backspace && u.Kind == kind && inserted.empty() && u.Inserted.empty() &&
      pos + static_cast<int32_t>(removed.size()) == u.Pos) {
    u.Pos = pos;
    u.Removed.insert(0, removed);
    return;
  }
  // Forward deletion keeps its position while the following text moves up to it, so Pos stays and
  // the removed text is added at the end.
  if (kind == TEditUndoKind::Delete && u.Kind == kind && inserted.empty() && u.Inserted.empty() && pos == u.Pos) {
    u.Removed += removed;
    return;
  }
  // There is a single undo step; one that does not join replaces it.
  u = TEditUndo{kind, pos, removed, inserted};
}

// The selection from anchor to caret; repaints the lines whose selected part changed.
void EditSetSelection(TEditState& st, int32_t anchor, int32_t caret, bool scroll) {
  anchor = EditSnap(st, anchor);
  caret = EditSnap(st, caret);
  const int32_t s0 = EditSelStart(st), e0 = EditSelEnd(st);
  const int32_t s1 = std::min(anchor, caret), e1 = std::max(anchor, caret);
  if (s0 != e0 || s1 != e1) {
    // Where one selection is empty or the two lie apart, both are repainted whole. Where they
    // overlap, the moved ends are enough: going from 2..5 to 2..8 repaints 5..8.
    if (s0 == e0 || s1 == e1 || e0 < s1 || e1 < s0) {
      if (s0 != e0) EditInvalidateRange(st, s0, e0);
      if (s1 != e1) EditInvalidateRange(st, s1, e1);
    } else {
      if (s0 != s1) EditInvalidateRange(st, s0, s1);
      if (e0 != e1) EditInvalidateRange(st, e0, e1);
    }
  }
  // Moving the caret ends a run of typing. EditReplaceRange sets Anchor and Caret itself, without
  // coming here, so typed characters can still join.
  if (caret != st.Caret || anchor != st.Anchor) EditEndUndoRun(st);
  st.Anchor = anchor;
  st.Caret = caret;
  // The view scrolls before the caret is placed, so that the caret lands at its final spot.
  if (scroll) EditScrollToCaret(st);
  EditUpdateCaret(st);
}

// What a change did, for the notifications its handler sends last.
struct TEditChange {
  bool Changed = false;
  bool Dropped = false;  // text was dropped for the limit or the width: EN_MAXTEXT
};

// Replaces a..b by text (record: as an undo step of kind; limit: the text limit applies).
TEditChange EditReplaceRange(TEditState& st, int32_t a, int32_t b, std::u16string text, TEditUndoKind kind,
                         bool limit, bool record = true) {
  TEditChange change;
  a = EditSnap(st, a);
  b = EditSnap(st, b);
  if (a > b) std::swap(a, b);
  // Breaks are normalised before the limit is applied, so the limit counts the characters that
  // will really be stored.
  if (EditIsMultiLine(st)) text = EditNormalizeBreaks(text);
  if (limit) {
    // Room is the limit less what stays: with a limit of 10 and 8 characters, replacing 3 leaves
    // room for 5. It can be negative, because EditSetAllText does not apply the limit, hence the
    // max with 0 below.
    const int64_t room = static_cast<int64_t>(st.Limit) - (EditTextLength(st) - (b - a));
    if (static_cast<int64_t>(text.size()) > room) {
      size_t keep = static_cast<size_t>(std::max<int64_t>(room, 0));
      if (keep > 0 && keep < text.size()) {
        // The cut must not fall between CR and LF or between the two halves of a surrogate pair,
        // so it moves one back there.
        const char16_t last = text[keep - 1];
        if ((last == u'\r' && text[keep] == u'\n') || (last >= 0xD800 && last <= 0xDBFF)) --keep;
      }
      text.resize(keep);
      change.Dropped = true;
    }
  }
  // Dropped may already be set here, so the caller can still report EN_MAXTEXT. When the limit
  // leaves no new text but a..b is not empty, the range is still removed.
  if (text.empty() && a == b) return change;
  const std::u16string removed = st.Text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
  const TEditUndo undoBefore = st.Undo;
  const auto inserted = static_cast<int32_t>(text.size());
  st.Text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), text);
  bool linesChanged = false;
  int32_t laidOut = 0;
  // The layout works on the text after the replacement. It returns the first line to repaint and
  // says whether the set of lines changed, which decides below how far the repaint goes.
  int32_t first = EditLayoutChange(st, a, b - a, inserted, linesChanged, laidOut);
  // Without ES_AUTOHSCROLL the text must fit the box. The width is known once the new text is laid
  // out, so the change is tried first and taken back if too wide. Changes that do not lengthen the
  // text pass, so an overlong text can still be shortened.
  if (!EditIsMultiLine(st) && !(EditStyle(st) & ES_AUTOHSCROLL) &&
      EditXOf(st, EditTextLength(st)) > EditFormatRect(st).Width() && inserted > b - a) {
    // The box is full: the text stays as it was.
    st.Text.replace(static_cast<size_t>(a), static_cast<size_t>(inserted), removed);
    EditLayoutAll(st);
    change.Dropped = true;
    return change;
  }
  // Selection, undo and the modified flag are touched from here on, after the last point where the
  // change can be refused.
  if (record) {
    EditRecordUndo(st, kind, a, removed, text);
  } else {
    st.Undo = undoBefore;
  }
  st.Anchor = st.Caret = a + inserted;
  // -1 means that no column is remembered for Up and Down.
  st.WantedX = -1;
  st.Modified = true;
  change.Changed = true;
  EditInvalidateLines(st, first, linesChanged ? -1 : laidOut);
  EditScrollToCaret(st);
  EditUpdateCaret(st);
  EditUpdateScrollBars(st);
  return change;
}

void EditAnnounce(HWND wnd, const TEditChange& change) {
  // Takes the window and a copy of the outcome rather than the state, because the parent may
  // destroy the edit in any notification. The window is tested again after each one that another
  // may follow.
  if (change.Changed) {
    EditNotify(wnd, EN_UPDATE);
    if (!IsWindow(wnd)) return;
    EditNotify(wnd, EN_CHANGE);
    if (!IsWindow(wnd)) return;
  }
  if (change.Dropped) EditNotify(wnd, EN_MAXTEXT);
}

// Replaces everything and starts afresh: undo, selection, scrolling and the modified flag are
// reset. The text limit is not applied and no notification is sent, so callers announce the change
// where one is due.
void EditSetAllText(TEditState& st, std::u16string text) {
  st.Text = EditIsMultiLine(st) ? EditNormalizeBreaks(text) : std::move(text);
  st.Undo = TEditUndo();
  st.Anchor = st.Caret = 0;
  st.FirstLine = 0;
  st.ScrollX = 0;
  st.WantedX = -1;
  st.Modified = false;
  EditLayoutAll(st);
  InvalidateRect(st.Wnd, nullptr, false);
  EditUpdateCaret(st);
  EditUpdateScrollBars(st);
}

// ---- Undo and the clipboard ----

bool EditUndoLast(TEditState& st) {
  if (st.Undo.Kind == TEditUndoKind::None) return false;
  const TEditUndo u = st.Undo;
  const int32_t end = u.Pos + static_cast<int32_t>(u.Inserted.size());
  // A step that reaches past the end of the text no longer fits it and is thrown away.
  if (end > EditTextLength(st)) {
    st.Undo = TEditUndo();
    return false;
  }
  // No limit applies, so text that was there before comes back whole, and nothing is recorded
  // because the reversed step is stored by hand. After typing "ab" at 3, undo removes 3..5 and a
  // second undo puts "ab" back at 3.
  TEditChange change = EditReplaceRange(st, u.Pos, end, u.Removed, TEditUndoKind::Other, false, false);
  // What was taken back is selected; undoing again redoes the step.
  st.Undo = TEditUndo{TEditUndoKind::Other, u.Pos, u.Inserted, u.Removed};
  EditSetSelection(st, u.Pos, u.Pos + static_cast<int32_t>(u.Removed.size()), true);
  if (!change.Changed) return false;
  EditAnnounce(st.Wnd, change);
  return true;
}

bool EditCopySelection(TEditState& st) {
  // Text shown as password characters is not copied. Cutting goes through here as well, so it is
  // refused too.
  if (!EditHasSelection(st) || EditShowsPassword(st)) return false;
  clip::IClipboard& board = clip::Clipboard();
  if (!board.Open(st.Wnd.Value)) return false;
  const std::u16string text = st.Text.substr(static_cast<size_t>(EditSelStart(st)),
                                             static_cast<size_t>(EditSelEnd(st) - EditSelStart(st)));
  // The clipboard form is UTF-16, low byte first, with a zero character at the end: n characters
  // take (n + 1) * 2 bytes, and the last two stay zero.
  std::vector<uint8_t> bytes((text.size() + 1) * 2, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  // The board is emptied before the new data goes in, and closed below whether or not this worked.
  const bool ok = board.Empty() && board.SetData(clip::CF_UNICODETEXT, clip::TClipData::FromBytes(std::move(bytes)));
  board.Close();
  return ok;
}

void EditClearSelection(TEditState& st, TEditUndoKind kind = TEditUndoKind::Other) {
  if (!EditHasSelection(st) || EditIsReadOnly(st)) return;
  const TEditChange change = EditReplaceRange(st, EditSelStart(st), EditSelEnd(st), {}, kind, false);
  EditAnnounce(st.Wnd, change);
}

void EditCutSelection(TEditState& st) {
  // The text is removed only after a successful copy, so a clipboard that cannot be opened loses
  // nothing.
  if (EditIsReadOnly(st) || !EditCopySelection(st)) return;
  EditClearSelection(st);
}

void EditPasteText(TEditState& st) {
  if (EditIsReadOnly(st)) return;
  clip::IClipboard& board = clip::Clipboard();
  if (!board.Open(st.Wnd.Value)) return;
  std::u16string text;
  bool found = false;
  if (const clip::TClipData* data = board.GetData(clip::CF_UNICODETEXT)) {
    // The text is taken out while the clipboard is still open.
    text = clip::ClipUnicodeText(*data);
    found = true;
  }
  board.Close();
  if (!found || !IsWindow(st.Wnd)) return;
  if (!EditIsMultiLine(st)) {
    // A single-line edit takes the text up to the first break: "one\r\ntwo" pastes "one". If
    // nothing comes before the break, the paste just removes the selection.
    const size_t cut = text.find_first_of(u"\r\n");
    if (cut != std::u16string::npos) text.resize(cut);
  }
  const TEditChange change = EditReplaceRange(st, EditSelStart(st), EditSelEnd(st), std::move(text), TEditUndoKind::Other, true);
  EditAnnounce(st.Wnd, change);
}

// A paste by keys goes through WM_PASTE, as one from the context menu does, so that a control
// that subclasses the edit sees every paste (the find window turns pasted tabs into codes).
void EditPasteByMessage(TEditState& st) {
  if (EditIsReadOnly(st)) return;
  SendMessageW(st.Wnd, WM_PASTE, 0, 0);
}

bool EditCanPaste(TEditState& st) {
  if (EditIsReadOnly(st)) return false;
  return clip::Clipboard().IsFormatAvailable(clip::CF_UNICODETEXT) ||
         clip::Clipboard().IsFormatAvailable(clip::CF_TEXT);
}

// ---- Typing ----

void EditTypeText(TEditState& st, const std::u16string& text) {
  if (EditIsReadOnly(st)) return;
  // Whatever is selected is replaced, and the text limit applies.
  const TEditChange change = EditReplaceRange(st, EditSelStart(st), EditSelEnd(st), text, TEditUndoKind::Typing, true);
  EditAnnounce(st.Wnd, change);
}

void EditDeleteBack(TEditState& st, bool word) {
  if (EditIsReadOnly(st)) return;
  // With a selection, that alone is removed, and the word flag plays no part.
  if (EditHasSelection(st)) {
    EditClearSelection(st, TEditUndoKind::Backspace);
    return;
  }
  const int32_t from = word ? EditPrevWord(st, st.Caret) : EditPrevPos(st, st.Caret);
  // At the start of the text nothing changes, so no notification is sent.
  if (from == st.Caret) return;
  const TEditChange change = EditReplaceRange(st, from, st.Caret, {}, TEditUndoKind::Backspace, false);
  EditAnnounce(st.Wnd, change);
}

void EditDeleteForward(TEditState& st, bool word) {
  if (EditIsReadOnly(st)) return;
  if (EditHasSelection(st)) {
    EditClearSelection(st, TEditUndoKind::Delete);
    return;
  }
  const int32_t to = word ? EditNextWord(st, st.Caret) : EditNextPos(st, st.Caret);
  if (to == st.Caret) return;
  const TEditChange change = EditReplaceRange(st, st.Caret, to, {}, TEditUndoKind::Delete, false);
  EditAnnounce(st.Wnd, change);
}

void EditOnChar(TEditState& st, char16_t c) {
  const bool multi = EditIsMultiLine(st);
  switch (c) {
    case 0x08: EditDeleteBack(st, false); return;
    case 0x7F: EditDeleteBack(st, true); return;  // Ctrl+Backspace
    case 0x01: EditSetSelection(st, 0, EditTextLength(st), true); return;  // Ctrl+A
    case 0x03: EditCopySelection(st); return;                          // Ctrl+C
    case 0x16: EditPasteByMessage(st); return;                         // Ctrl+V
    case 0x18: EditCutSelection(st); return;                           // Ctrl+X
    case 0x1A: EditUndoLast(st); return;                               // Ctrl+Z
    // Enter is stored as CR LF whichever character arrives. A single-line edit ignores it, as it
    // does Tab.
    case u'\r':
    case u'\n':
      if (multi) EditTypeText(st, u"\r\n");
      return;
    case u'\t':
      if (multi) EditTypeText(st, u"\t");
      return;
    default: break;
  }
  if (c < 0x20) return;
  // ES_NUMBER is tested here, for typed characters; pasted and replaced text does not pass this
  // way.
  if ((EditStyle(st) & ES_NUMBER) && (c < u'0' || c > u'9')) {
    MessageBeep(0);
    return;
  }
  EditTypeText(st, std::u16string(1, c));
}

void EditOnKeyDown(TEditState& st, WPARAM vk) {
  // GetKeyState returns a negative value while the key is down.
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool multi = EditIsMultiLine(st);
  // With Shift the anchor stays and the selection grows or shrinks; without it both ends go to the
  // new position and the selection is gone.
  const auto moveTo = [&](int32_t pos) { EditSetSelection(st, shift ? st.Anchor : pos, pos, true); };
  const auto moveVertically = [&](int32_t lines) {
    const int32_t line = EditLineOf(st, st.Caret);
    const int32_t target = std::clamp<int32_t>(line + lines, 0, static_cast<int32_t>(st.Lines.size()) - 1);
    const int32_t x = st.WantedX >= 0 ? st.WantedX : EditXOf(st, st.Caret);
    moveTo(EditPosAtX(st, target, x));
    st.WantedX = x;
  };
  // A reference into st.Lines, good until the text changes. Home and End use it, and they read it
  // before they move.
  const TEditLine& line = st.Lines[static_cast<size_t>(EditLineOf(st, st.Caret))];
  switch (vk) {
    case VK_LEFT:
    case VK_UP:
      // In a single-line edit Up acts as Left and Down as Right. Without Shift, a selection first
      // collapses to its edge on that side and the caret goes no further.
      if (vk == VK_UP && multi) {
        moveVertically(-1);
      } else if (EditHasSelection(st) && !shift) {
        moveTo(EditSelStart(st));
      } else {
        moveTo(ctrl ? EditPrevWord(st, st.Caret) : EditPrevPos(st, st.Caret));
      }
      break;
    case VK_RIGHT:
    case VK_DOWN:
      if (vk == VK_DOWN && multi) {
        moveVertically(1);
      } else if (EditHasSelection(st) && !shift) {
        moveTo(EditSelEnd(st));
      } else {
        moveTo(ctrl ? EditNextWord(st, st.Caret) : EditNextPos(st, st.Caret));
      }
      break;
    case VK_PRIOR:
    case VK_NEXT:
      if (multi) {
        // A page is one line less than what is visible, so one line stays in view, and at least 1:
        // with 10 visible lines it moves 9. View and caret go the same distance, so the caret
        // keeps its row except near the ends.
        const int32_t page = std::max(EditVisibleLines(st) - 1, 1) * (vk == VK_PRIOR ? -1 : 1);
        EditScrollTo(st, st.FirstLine + page, st.ScrollX);
        moveVertically(page);
      }
      break;
    case VK_HOME: moveTo(ctrl || !multi ? 0 : line.Start); break;
    case VK_END: {
      int32_t end = line.End();
      // A wrapped line has no break characters, so its end is the same position as the next line's
      // start. End stops one position earlier to stay on this line.
      if (line.Break == 0 && &line != &st.Lines.back() && line.Length > 0) end = EditPrevPos(st, end);
      moveTo(ctrl || !multi ? EditTextLength(st) : end);
      break;
    }
    case VK_DELETE:
      // Shift+Delete cuts, and below Ctrl+Insert copies and Shift+Insert pastes: the older keys
      // beside Ctrl+X, C and V.
      if (shift) {
        EditCutSelection(st);
      } else {
        EditDeleteForward(st, ctrl);
      }
      break;
    case VK_INSERT:
      if (ctrl && !shift) EditCopySelection(st);
      if (shift && !ctrl) EditPasteByMessage(st);
      break;
    default: break;
  }
}

// ---- Mouse ----

TPoint EditPointOfParam(LPARAM lp) {
  // The halves are signed. During a drag the pointer may be left of or above the window, and
  // 0xFFFF must then read as -1.
  return {static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
}

void EditSelectWordAt(TEditState& st, int32_t pos) {
  const auto size = EditTextLength(st);
  const auto isWordChar = [&](int32_t p) {
    const char16_t c = st.Text[static_cast<size_t>(p)];
    return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n';
  };
  int32_t a = pos, b = pos;
  // The whole text is taken, so that a double click does not show where the words in a password
  // begin and end.
  if (EditShowsPassword(st)) {
    a = 0;
    b = size;
  } else {
    while (a > 0 && isWordChar(a - 1)) --a;
    while (b < size && isWordChar(b)) ++b;
    while (b < size && (st.Text[static_cast<size_t>(b)] == u' ' || st.Text[static_cast<size_t>(b)] == u'\t')) ++b;
  }
  EditSetSelection(st, a, b, true);
}

// A press within the double-click time and rectangle of the last double click.
bool EditIsTripleClick(TEditState& st, TPoint at) {
  // The flag is cleared whether or not this press fits, so one double click leads to at most one
  // triple click.
  if (!std::exchange(st.DoubleClicked, false)) return false;
  // Half the width and height, because the rectangle is centred on the double click: a width of 4
  // allows 2 pixels either way.
  const int32_t dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  return GetMessageTime() - st.DoubleClickTime <= GetDoubleClickTime() &&
         std::abs(at.X - st.DoubleClickAt.X) <= dx && std::abs(at.Y - st.DoubleClickAt.Y) <= dy;
}

// The whole line at a position (a single-line edit's whole text), without its line break.
void EditSelectLineAt(TEditState& st, int32_t pos) {
  const TEditLine& line = st.Lines[static_cast<size_t>(EditLineOf(st, pos))];
  EditSetSelection(st, line.Start, line.End(), true);
}

// ---- The context menu ----

void EditShowContextMenu(TEditState& st, LPARAM lp) {
  // Kept apart from the state, because the focus change and the menu both let other code run that
  // may destroy the edit and free the state.
  const HWND wnd = st.Wnd;
  if (GetFocus() != wnd) SetFocus(wnd);
  if (!IsWindow(wnd)) return;
  TPoint at = EditPointOfParam(lp);
  // -1 means that the menu was asked for by key, without a pointer position, so it opens at the
  // middle of the client area. The same value in 32 bits is accepted too.
  if (lp == static_cast<LPARAM>(0xFFFFFFFFu) || lp == -1) {
    TRect r;
    GetClientRect(wnd, r);
    at = {r.Width() / 2, r.Height() / 2};
    ClientToScreen(wnd, at);
  }
  const bool readOnly = EditIsReadOnly(st);
  const bool selected = EditHasSelection(st);
  const bool secret = EditShowsPassword(st);
  const HMENU menu = CreatePopupMenu();
  // The command ids are message numbers, so the chosen one can be sent to the window as it is, and
  // a subclass sees it like any other message.
  const auto add = [&](UINT id, const char16_t* text, bool enabled) {
    AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, text);
  };
  add(WM_UNDO, u"&Undo", !readOnly && st.Undo.Kind != TEditUndoKind::None);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(WM_CUT, u"Cu&t", !readOnly && selected && !secret);
  add(WM_COPY, u"&Copy", selected && !secret);
  add(WM_PASTE, u"&Paste", EditCanPaste(st));
  add(WM_CLEAR, u"&Delete", !readOnly && selected);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  // Greyed when everything is selected already, which includes an empty text.
  add(EM_SETSEL, u"Select &All", !(EditSelStart(st) == 0 && EditSelEnd(st) == EditTextLength(st)));
  const int command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.X, at.Y, 0, wnd, nullptr);
  DestroyMenu(menu);
  // 0 means that the menu was dismissed. The window is tested again because messages were handled
  // while the menu was open.
  if (command == 0 || !IsWindow(wnd)) return;
  // Select All is the one command that needs parameters: 0 and -1 stand for the whole text.
  if (command == static_cast<int>(EM_SETSEL)) {
    SendMessageW(wnd, EM_SETSEL, 0, -1);
  } else {
    SendMessageW(wnd, static_cast<UINT>(command), 0, 0);
  }
}

// ---- EM_ queries ----

LRESULT EditLineIndex(TEditState& st, WPARAM wp) {
  // Cutting the parameter to 32 bits lets -1 be recognised whether the sender widened it with its
  // sign or with zeros.
  const auto line = static_cast<int32_t>(static_cast<intptr_t>(wp));
  if (line == -1) return st.Lines[static_cast<size_t>(EditLineOf(st, st.Caret))].Start;
  if (line < 0 || line >= static_cast<int32_t>(st.Lines.size())) return -1;
  return st.Lines[static_cast<size_t>(line)].Start;
}

LRESULT EditLineLength(TEditState& st, WPARAM wp) {
  const auto index = static_cast<int32_t>(static_cast<intptr_t>(wp));
  if (index == -1) {
    // The characters of the selection's lines that are not selected.
    const TEditLine& first = st.Lines[static_cast<size_t>(EditLineOf(st, EditSelStart(st)))];
    const TEditLine& last = st.Lines[static_cast<size_t>(EditLineOf(st, EditSelEnd(st)))];
    if (!EditHasSelection(st)) return first.Length;
    // Counts what is left of the selection on its first line and right of it on its last. In
    // "hello world" with 3..5 selected that is 3 + 6 = 9.
    return (EditSelStart(st) - first.Start) + std::max(last.End() - EditSelEnd(st), 0);
  }
  // The position just after the last character is valid, so index may equal the length.
  if (index < 0 || index > EditTextLength(st)) return -1;
  return st.Lines[static_cast<size_t>(EditLineOf(st, index))].Length;
}

LRESULT EditGetLine(TEditState& st, WPARAM wp, LPARAM lp) {
  const auto index = static_cast<int32_t>(static_cast<intptr_t>(wp));
  const bool multi = EditIsMultiLine(st);
  if (multi && (index < 0 || index >= static_cast<int32_t>(st.Lines.size()))) return -1;
  if (!lp) return 0;
  const TEditLine& line = multi ? st.Lines[static_cast<size_t>(index)] : st.Lines.front();
  uint16_t room = 0;
  // On entry the buffer's first 16 bits hold its size in characters. They must be read before the
  // text overwrites them. No terminating zero is added, so the caller has to use the returned
  // count.
  std::memcpy(&room, reinterpret_cast<const void*>(lp), sizeof room);
  const std::u16string_view text(st.Text.data() + line.Start, static_cast<size_t>(line.Length));
  if (IsWindowUnicode(st.Wnd)) {
    const size_t n = std::min<size_t>(room, text.size());
    std::memcpy(reinterpret_cast<void*>(lp), text.data(), n * sizeof(char16_t));
    return static_cast<LRESULT>(n);
  }
  const std::string bytes = ToAnsi(text);
  size_t n = std::min<size_t>(room, bytes.size());
  if (n < bytes.size()) {
    // Never cut a two-byte character in half.
    const uint32_t acp = GetACP();
    size_t i = 0;
    // The walk begins at the front because a byte alone does not tell whether it is the second
    // half of a character. With two two-byte characters and room for 3 bytes, it stops at 2.
    while (i < n) {
      const size_t step = IsDBCSLeadByteEx(acp, static_cast<uint8_t>(bytes[i])) ? 2 : 1;
      if (i + step > n) break;
      i += step;
    }
    n = i;
  }
  std::memcpy(reinterpret_cast<void*>(lp), bytes.data(), n);
  return static_cast<LRESULT>(n);
}

LRESULT EditGetSel(const TEditState& st, WPARAM wp, LPARAM lp) {
  const auto s = static_cast<uint32_t>(EditSelStart(st));
  const auto e = static_cast<uint32_t>(EditSelEnd(st));
  if (wp) std::memcpy(reinterpret_cast<void*>(wp), &s, sizeof s);
  if (lp) std::memcpy(reinterpret_cast<void*>(lp), &e, sizeof e);
  // The packed result has 16 bits for each end, so larger positions show as 65535. The pointers
  // receive the full values.
  return static_cast<LRESULT>(std::min<uint32_t>(s, 0xFFFF) | (std::min<uint32_t>(e, 0xFFFF) << 16));
}

void EditSetSel(TEditState& st, WPARAM wp, LPARAM lp) {
  const auto start = static_cast<int32_t>(static_cast<intptr_t>(wp));
  auto end = static_cast<int32_t>(static_cast<intptr_t>(lp));
  // A start of -1 drops the selection and leaves the caret where it is.
  if (start == -1) {
    EditSetSelection(st, st.Caret, st.Caret, false);
    return;
  }
  const int32_t size = EditTextLength(st);
  // A negative end means the end of the text, so 0 and -1 select everything. An end before the
  // start is kept as given, which puts the caret at the front. The view does not scroll;
  // EM_SCROLLCARET is there for that.
  if (end < 0 || end > size) end = size;
  EditSetSelection(st, std::clamp(start, 0, size), end, false);
}

void EditSetMargins(TEditState& st, WPARAM flags, LPARAM lp) {
  const int32_t fromFont = std::max(st.AveCharWidth / 4, 1);
  const auto left = static_cast<int32_t>(lp & 0xFFFF);
  const auto right = static_cast<int32_t>((lp >> 16) & 0xFFFF);
  // Tested first and as a whole value, because EC_USEFONTINFO also contains the bits for the left
  // and right margin.
  if (flags == EC_USEFONTINFO) {
    st.LeftMargin = st.RightMargin = fromFont;
  } else {
    if (flags & EC_LEFTMARGIN) st.LeftMargin = left == 0xFFFF ? fromFont : left;
    if (flags & EC_RIGHTMARGIN) st.RightMargin = right == 0xFFFF ? fromFont : right;
  }
  // Margins change the room for text, so the lines are laid out again before scrolling and placing
  // the caret.
  EditLayoutAll(st);
  InvalidateRect(st.Wnd, nullptr, false);
  EditScrollToCaret(st);
  EditUpdateCaret(st);
}

void EditSetPasswordChar(TEditState& st, WPARAM wp) {
  if (EditIsMultiLine(st)) return;
  char16_t c = static_cast<char16_t>(wp & 0xFFFF);
  // In an ANSI window the parameter is a byte in the code page and is converted first. 0 skips
  // this: it turns the hiding off, and the style bit follows.
  if (!IsWindowUnicode(st.Wnd) && c != 0) {
    const std::u16string wide = FromAnsi(std::string(1, static_cast<char>(wp & 0xFF)));
    c = wide.empty() ? u'*' : wide[0];
  }
  st.PasswordChar = c;
  EditSetStyleBit(st, ES_PASSWORD, c != 0);
  InvalidateRect(st.Wnd, nullptr, false);
  EditScrollToCaret(st);
  EditUpdateCaret(st);
}

void EditOnFocus(TEditState& st, bool gained) {
  st.Focused = gained;
  if (gained) {
    // The caret is a shared system object, so it is made when the focus comes and destroyed when
    // it goes. It is placed before it is shown, so it does not appear at a stale spot.
    if (CreateCaret(st.Wnd, gdi::HBITMAP(), 1, st.LineHeight)) {
      st.CaretMade = true;
      EditUpdateCaret(st);
      ShowCaret(st.Wnd);
    }
  } else if (st.CaretMade) {
    st.CaretMade = false;
    DestroyCaret();
  }
  // Without ES_NOHIDESEL the look of the selection depends on the focus, so it is repainted on
  // both gain and loss.
  if (EditHasSelection(st) && !(EditStyle(st) & ES_NOHIDESEL)) EditInvalidateRange(st, EditSelStart(st), EditSelEnd(st));
  if (!gained) st.Selecting = false;
  EditNotify(st.Wnd, gained ? EN_SETFOCUS : EN_KILLFOCUS);
}

// The window's own kind of the character of a WM_CHAR; 0 while a two-byte character is half
// typed.
char16_t EditCharOfParam(TEditState& st, WPARAM wp) {
  if (IsWindowUnicode(st.Wnd)) return static_cast<char16_t>(wp & 0xFFFF);
  const auto b = static_cast<uint8_t>(wp & 0xFF);
  std::string bytes;
  // In an ANSI window a two-byte character arrives as two messages. The first byte waits in
  // PendingLead and gives 0, which WM_CHAR treats as nothing typed; the second completes the pair.
  if (st.PendingLead) {
    bytes = {static_cast<char>(st.PendingLead), static_cast<char>(b)};
    st.PendingLead = 0;
  } else if (IsDBCSLeadByteEx(GetACP(), b)) {
    st.PendingLead = b;
    return 0;
  } else {
    bytes.assign(1, static_cast<char>(b));
  }
  // Control codes skip the conversion, since EditOnChar compares them by number.
  if (b < 0x20 || b == 0x7F) return b;
  const std::u16string wide = FromAnsi(bytes);
  return wide.empty() ? u'?' : wide[0];
}

LRESULT EditTextMessage(TEditState& st, UINT msg, WPARAM wp, LPARAM lp) {
  const bool unicode = IsWindowUnicode(st.Wnd);
  switch (msg) {
    case WM_GETTEXTLENGTH:
      // An ANSI caller needs the length in bytes, which can be more than the number of characters.
      return static_cast<LRESULT>(unicode ? st.Text.size() : ToAnsi(st.Text).size());
    case WM_GETTEXT: {
      if (!lp || wp == 0) return 0;
      if (unicode) {
        // The size given includes the terminating zero: 5 copies at most 4 characters. The test
        // for 0 above keeps wp - 1 from wrapping round.
        const size_t n = std::min<size_t>(st.Text.size(), wp - 1);
        auto* out = reinterpret_cast<char16_t*>(lp);
        std::copy_n(st.Text.data(), n, out);
        out[n] = 0;
        return static_cast<LRESULT>(n);
      }
      const std::string text = ToAnsi(st.Text);
      const size_t n = std::min<size_t>(text.size(), wp - 1);
      auto* out = reinterpret_cast<char*>(lp);
      std::copy_n(text.data(), n, out);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    default: {  // WM_SETTEXT
      EditSetAllText(st, EditTextOfParam(st.Wnd, lp));
      // A multi-line edit is not announced when its text is set from outside; WM_CREATE makes the
      // same distinction.
      if (!EditIsMultiLine(st)) EditAnnounce(st.Wnd, TEditChange{true, false});
      return 1;
    }
  }
}

}  // namespace

// ---- The window procedure -----------------------------------------------------------------

LRESULT EditWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Handled before the state is looked up, because EditStateOf would make a new one for a window
  // that has none left.
  if (msg == WM_NCDESTROY) {
    FreeEditState(wnd);
    return ControlDefProc(wnd, msg, wp, lp);
  }
  TEditState* state = EditStateOf(wnd);
  if (!state) return ControlDefProc(wnd, msg, wp, lp);
  TEditState& st = *state;
  switch (msg) {
    case WM_NCCREATE: {
      // The default handling runs first and its result is returned. Then the first text comes from
      // the creation data, whose layout depends on the window's kind. Nothing is announced yet;
      // WM_CREATE does that.
      const LRESULT result = ControlDefProc(wnd, msg, wp, lp);
      std::u16string text;
      if (lp) {
        if (IsWindowUnicode(wnd)) {
          const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
          if (cs->lpszName) text = cs->lpszName;
        } else {
          const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
          if (cs->lpszName) text = FromAnsi(cs->lpszName);
        }
      }
      EditSetAllText(st, std::move(text));
      return result;
    }
    case WM_CREATE:
      // A single-line edit tells of its first text as of any text set.
      if (!EditIsMultiLine(st) && !st.Text.empty()) EditAnnounce(wnd, TEditChange{true, false});
      return 0;
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return EditTextMessage(st, msg, wp, lp);
    case WM_SETFONT:
      SetControlFont(wnd, wp, 0);
      st.Font = static_cast<uint32_t>(wp);
      EditMeasureFont(st);
      EditLayoutAll(st);
      // A caret's height is fixed when it is made, so a new font needs a new caret.
      if (st.CaretMade) {
        DestroyCaret();
        st.CaretMade = CreateCaret(wnd, gdi::HBITMAP(), 1, st.LineHeight) && ShowCaret(wnd);
      }
      EditScrollToCaret(st);
      EditUpdateCaret(st);
      EditUpdateScrollBars(st);
      if (lp) InvalidateRect(wnd, nullptr, false);
      return 0;
    case WM_GETFONT: return static_cast<LRESULT>(GetWindowLongPtrW(wnd, kFontSlot));
    case WM_SETCURSOR:
      // The parent decides first; over the text the pointer is the I-beam.
      if (static_cast<int16_t>(lp & 0xFFFF) == HTCLIENT) {
        if (const HWND parent = GetAncestorParent(wnd); parent && SendMessageW(parent, msg, wp, lp)) return 1;
        SetCursor(LoadCursor(0, IDC_IBEAM));
        return 1;
      }
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // A multi-line edit asks the dialog for all keys, so that Enter and Tab reach the text
      // instead of pressing a button or moving the focus.
      if (EditIsMultiLine(st)) code |= DLGC_WANTALLKEYS | DLGC_WANTTAB;
      return code;
    }
    case WM_SIZE:
      // The lines are computed again when the wrap width differs; a change in height alone leaves
      // them as they are.
      if (EditWantedWrapWidth(st) != st.WrapWidth) EditLayoutAll(st);
      InvalidateRect(wnd, nullptr, false);
      EditScrollToCaret(st);
      EditUpdateCaret(st);
      EditUpdateScrollBars(st);
      return 0;
    case WM_STYLECHANGED:
      if (EditWantedWrapWidth(st) != st.WrapWidth) EditLayoutAll(st);
      InvalidateRect(wnd, nullptr, false);
      return 0;
    case WM_ENABLE:
      InvalidateRect(wnd, nullptr, false);
      return 0;
    // Reports the background as erased, so all drawing is left to WM_PAINT and there is no flash
    // between the two.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const gdi::HDC dc = BeginPaint(wnd, ps);
      if (dc) EditPaint(st, dc, ps.rcPaint);
      EndPaint(wnd, ps);
      return 0;
    }
    case WM_SETFOCUS: EditOnFocus(st, true); return 0;
    case WM_KILLFOCUS: EditOnFocus(st, false); return 0;
    case WM_KEYDOWN:
      EditOnKeyDown(st, wp);
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_CHAR:
      if (const char16_t c = EditCharOfParam(st, wp)) EditOnChar(st, c);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != wnd) SetFocus(wnd);
      // Taking the focus runs other code, which may destroy the edit or move the focus elsewhere.
      // The press is then dropped.
      if (!IsWindow(wnd) || GetFocus() != wnd) return 0;
      // A triple click selects the line and returns before the capture is taken, so it starts no
      // drag.
      if (EditIsTripleClick(st, EditPointOfParam(lp))) {
        EditSelectLineAt(st, EditPosAtPoint(st, EditPointOfParam(lp)));
        st.WantedX = -1;
        return 0;
      }
      const int32_t pos = EditPosAtPoint(st, EditPointOfParam(lp));
      EditSetSelection(st, (wp & MK_SHIFT) ? st.Anchor : pos, pos, true);
      st.WantedX = -1;
      SetCapture(wnd);
      // The capture brings mouse moves from outside the window. Dragging counts as started only if
      // the window really got it.
      st.Selecting = GetCapture() == wnd;
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != wnd) SetFocus(wnd);
      if (!IsWindow(wnd)) return 0;
      EditSelectWordAt(st, EditPosAtPoint(st, EditPointOfParam(lp)));
      st.DoubleClicked = true;
      st.DoubleClickTime = GetMessageTime();
      st.DoubleClickAt = EditPointOfParam(lp);
      return 0;
    case WM_MOUSEMOVE:
      if (st.Selecting && GetCapture() == wnd) {
        const int32_t pos = EditPosAtPoint(st, EditPointOfParam(lp));
        EditSetSelection(st, st.Anchor, pos, true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (st.Selecting) {
        // Cleared before the capture is released, because the release itself brings
        // WM_CAPTURECHANGED.
        st.Selecting = false;
        if (GetCapture() == wnd) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED: st.Selecting = false; return 0;
    case WM_CONTEXTMENU: EditShowContextMenu(st, lp); return 0;
    case WM_MOUSEWHEEL:
      if (EditIsMultiLine(st)) {
        const int32_t delta = static_cast<int16_t>((wp >> 16) & 0xFFFF);
        // One notch is 120 and moves three lines; a positive delta turns away from the user and
        // scrolls up, hence the minus. Multiplying first keeps part of a notch: 60 gives 180 / 120
        // = 1 line, while 30 gives none.
        EditScrollTo(st, st.FirstLine - delta * 3 / WHEEL_DELTA, st.ScrollX);
        return 0;
      }
      return ControlDefProc(wnd, msg, wp, lp);
    case WM_VSCROLL:
    case WM_HSCROLL:
      // A non-zero lParam names a scroll bar control, not the window's own bars.
      if (!lp) EditScrollMessage(st, msg == WM_VSCROLL, wp);
      return 0;
    case WM_CUT: EditCutSelection(st); return 0;
    case WM_COPY: EditCopySelection(st); return 0;
    case WM_PASTE: EditPasteText(st); return 0;
    case WM_CLEAR: EditClearSelection(st); return 0;
    case WM_UNDO:
    case EM_UNDO: return EditIsReadOnly(st) ? 0 : EditUndoLast(st);
    case EM_CANUNDO: return st.Undo.Kind != TEditUndoKind::None;
    case EM_EMPTYUNDOBUFFER: st.Undo = TEditUndo(); return 0;
    case EM_GETMODIFY: return st.Modified;
    case EM_SETMODIFY: st.Modified = wp != 0; return 0;
    case EM_GETSEL: return EditGetSel(st, wp, lp);
    case EM_SETSEL: EditSetSel(st, wp, lp); return 1;
    case EM_REPLACESEL: {
      // ES_READONLY is not looked at, so a program can still change a read-only edit this way.
      // wParam says whether the change can be undone.
      const TEditChange change = EditReplaceRange(st, EditSelStart(st), EditSelEnd(st), EditTextOfParam(wnd, lp),
                                              TEditUndoKind::Other, true, wp != 0);
      // After an unrecorded change the old step's positions may no longer fit the text, so it is
      // dropped.
      if (!wp) st.Undo = TEditUndo();
      EditAnnounce(wnd, change);
      return 0;
    }
    case EM_LIMITTEXT: {
      // Read as unsigned in 64 bits, so a value with the top bit set is too large rather than
      // negative. 0 and anything too large give the greatest limit; text that is already longer
      // stays.
      const auto limit = static_cast<int64_t>(static_cast<uint32_t>(wp));
      st.Limit = limit == 0 || limit > kEditLargestLimit ? kEditLargestLimit : static_cast<int32_t>(limit);
      return 0;
    }
    case EM_GETLIMITTEXT: return st.Limit;
    case EM_SETPASSWORDCHAR: EditSetPasswordChar(st, wp); return 0;
    case EM_GETPASSWORDCHAR: return st.PasswordChar;
    case EM_SETREADONLY:
      EditSetStyleBit(st, ES_READONLY, wp != 0);
      InvalidateRect(wnd, nullptr, false);
      return 1;
    case EM_SCROLLCARET: EditScrollToCaret(st); return 1;
    case EM_GETLINECOUNT: return static_cast<LRESULT>(st.Lines.size());
    case EM_LINEINDEX: return EditLineIndex(st, wp);
    case EM_LINELENGTH: return EditLineLength(st, wp);
    case EM_GETLINE: return EditGetLine(st, wp, lp);
    case EM_LINEFROMCHAR: {
      const auto index = static_cast<int32_t>(static_cast<intptr_t>(wp));
      // Here -1 means the line where the selection starts, while EM_LINEINDEX takes it as the
      // caret's line.
      if (index == -1) return EditLineOf(st, EditSelStart(st));
      if (index < 0 || index > EditTextLength(st)) return -1;
      return EditLineOf(st, index);
    }
    case EM_GETFIRSTVISIBLELINE: return EditIsMultiLine(st) ? st.FirstLine : 0;
    case EM_LINESCROLL:
      if (!EditIsMultiLine(st)) return 0;
      // lParam counts lines and wParam characters. ScrollX is in pixels, so the characters are
      // multiplied by the average width.
      EditScrollTo(st, st.FirstLine + static_cast<int32_t>(static_cast<intptr_t>(lp)),
                   st.ScrollX + static_cast<int32_t>(static_cast<intptr_t>(wp)) * std::max(st.AveCharWidth, 1));
      return 1;
    case EM_SCROLL:
      if (!EditIsMultiLine(st)) return 0;
      EditScrollMessage(st, true, wp);
      return 1;
    case EM_SETMARGINS: EditSetMargins(st, wp, lp); return 0;
    case EM_GETMARGINS:
      return static_cast<LRESULT>((st.LeftMargin & 0xFFFF) | ((st.RightMargin & 0xFFFF) << 16));
    case EM_GETRECT:
      if (lp) *reinterpret_cast<TRect*>(lp) = EditFormatRect(st);
      return 0;
    case EM_POSFROMCHAR: {
      const auto index = static_cast<int32_t>(static_cast<intptr_t>(wp));
      if (index < 0 || index > EditTextLength(st)) return -1;
      const TPoint p = EditPointOf(st, index);
      // Positions scrolled out of view can be negative. Both coordinates are cut to 16 bits before
      // packing, or the sign bits of x would fill the half that belongs to y.
      return static_cast<LRESULT>(static_cast<uint16_t>(p.X) | (static_cast<uint32_t>(static_cast<uint16_t>(p.Y)) << 16));
    }
    case EM_CHARFROMPOS: {
      const int32_t pos = EditPosAtPoint(st, EditPointOfParam(lp));
      // Position and line are capped at 65535 to fit their halves instead of wrapping to a small,
      // wrong number.
      return static_cast<LRESULT>(static_cast<uint32_t>(std::min(pos, 0xFFFF)) |
                                  (static_cast<uint32_t>(std::min(EditLineOf(st, pos), 0xFFFF)) << 16));
    }
    default: return ControlDefProc(wnd, msg, wp, lp);
  }
}

}  // namespace qv::win::detail
