// What the EDIT class's files share: the state of one edit window, its line table and
// measuring (EditClassText.cpp), its view, caret, scrolling and painting (EditClassView.cpp);
// the window procedure, keys, mouse, clipboard and menu are EditClass.cpp's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/window/EditClass.h"
#include "platform/window/StdControlsInternal.h"

namespace qv::win::detail {

// One display line: its first position, its length without the line break, and the length of
// the break that ends it (2 for CR LF; 0 for a wrapped line and the last line).
struct TEditLine {
  int32_t Start = 0;
  int32_t Length = 0;
  int32_t Break = 0;
  int32_t End() const { return Start + Length; }
};

// The one undo step: at Pos, Inserted replaced Removed. Kind tells which steps may join it.
enum class TEditUndoKind : uint8_t { None, Typing, Backspace, Delete, Other };
struct TEditUndo {
  TEditUndoKind Kind = TEditUndoKind::None;
  int32_t Pos = 0;
  std::u16string Removed;
  std::u16string Inserted;
};

struct TEditState {
  HWND Wnd;
  std::u16string Text;
  std::vector<TEditLine> Lines;  // never empty
  int32_t Anchor = 0;            // the selection runs from Anchor to Caret
  int32_t Caret = 0;
  int32_t Limit = kEditDefaultLimit;
  char16_t PasswordChar = 0;
  int32_t LeftMargin = 2, RightMargin = 2;
  int32_t FirstLine = 0;  // the top line shown (multi-line)
  int32_t ScrollX = 0;    // pixels scrolled to the left
  int32_t WantedX = -1;   // the x Up and Down keep to (-1: the caret's)
  bool Focused = false;
  bool Modified = false;
  bool Selecting = false;  // a left-button drag selects
  bool CaretMade = false;
  // The last double click (its message time and client point): a press soon after it, near
  // it, is the third click of a triple click, which selects the line.
  bool DoubleClicked = false;
  uint32_t DoubleClickTime = 0;
  TPoint DoubleClickAt;
  uint8_t PendingLead = 0;  // the lead byte of a two-byte character typed into an ANSI window
  TEditUndo Undo;
  // Measuring: the font, its line height, average width and the widths met so far.
  uint32_t Font = 0;  // 0: DEFAULT_GUI_FONT
  int32_t LineHeight = 0;
  int32_t AveCharWidth = 0;
  std::array<int16_t, 256> NarrowWidths{};
  std::unordered_map<char16_t, int16_t> WideWidths;
  int32_t WrapWidth = 0;  // the width lines were wrapped at (0: no wrapping)
};

// The state of an edit window, made on first need; nullptr for no window.
TEditState* EditStateOf(HWND wnd);
void FreeEditState(HWND wnd);

// ---- Style ----
uint32_t EditStyle(const TEditState& st);
bool EditIsMultiLine(const TEditState& st);
bool EditIsReadOnly(const TEditState& st);
// The width lines wrap at now (0: they do not wrap).
int32_t EditWantedWrapWidth(const TEditState& st);

// ---- Measuring and the line table (EditClassText.cpp) ----
gdi::HFONT EditFont(const TEditState& st);
// Reads the font's line height and average width and forgets the widths met.
void EditMeasureFont(TEditState& st);
// The advance of the character at a position (a tab reaches the next stop from x; a surrogate
// pair measures on its first unit, the second is 0 wide).
int32_t EditCharWidth(TEditState& st, int32_t pos, int32_t x);
// The character shown at a position (the password character, when one is in force).
char16_t EditShownChar(const TEditState& st, int32_t pos);
bool EditShowsPassword(const TEditState& st);
// Lays every line out again.
void EditLayoutAll(TEditState& st);
// After Text changed at pos (removed units replaced by inserted ones): lays out again the
// paragraphs the change touched and moves the later lines on. Gives the first line laid out;
// linesChanged tells whether lines after the laid-out ones moved to other rows.
int32_t EditLayoutChange(TEditState& st, int32_t pos, int32_t removed, int32_t inserted,
                         bool& linesChanged, int32_t& laidOutCount);
// The line holding a position (a position where a wrapped line ends is the next line's start).
int32_t EditLineOf(const TEditState& st, int32_t pos);
// The x of a position in its line (from the line's start, before scrolling).
int32_t EditXOf(TEditState& st, int32_t pos);
// The position in a line nearest to x (from the line's start).
int32_t EditPosAtX(TEditState& st, int32_t line, int32_t x);
// A position moved out of a CR LF pair (to before the CR) and into 0..length.
int32_t EditSnap(const TEditState& st, int32_t pos);
// One character on (a CR LF or a surrogate pair is one), or back.
int32_t EditNextPos(const TEditState& st, int32_t pos);
int32_t EditPrevPos(const TEditState& st, int32_t pos);
// Word moves: to the start of the next word, and to the start of this or the previous word.
int32_t EditNextWord(const TEditState& st, int32_t pos);
int32_t EditPrevWord(const TEditState& st, int32_t pos);
// Text as a multi-line edit keeps it: every CR, LF and CR LF as CR LF.
std::u16string EditNormalizeBreaks(std::u16string_view text);

// ---- The view (EditClassView.cpp) ----
// The area text is laid out in: the client area less the margins.
TRect EditFormatRect(const TEditState& st);
int32_t EditVisibleLines(const TEditState& st);
// The top of line 0's row, scrolled (the single line is centred).
int32_t EditTextTop(const TEditState& st);
// The client point of a position's top left.
TPoint EditPointOf(TEditState& st, int32_t pos);
// The position nearest a client point.
int32_t EditPosAtPoint(TEditState& st, TPoint client);
// Scrolls so the caret shows (when the style lets the view follow it); repaints when it moved.
void EditScrollToCaret(TEditState& st);
// Puts the caret where the position is, and the scroll bars where the view is.
void EditUpdateCaret(TEditState& st);
void EditUpdateScrollBars(TEditState& st);
// Scrolls the view to a first line / a horizontal offset (clamped), repainting.
void EditScrollTo(TEditState& st, int32_t firstLine, int32_t scrollX);
// Repaints the rows of lines first .. first + count - 1 (count < 0: to the bottom).
void EditInvalidateLines(TEditState& st, int32_t first, int32_t count);
// Repaints the lines between two positions.
void EditInvalidateRange(TEditState& st, int32_t a, int32_t b);
void EditPaint(TEditState& st, gdi::HDC dc, const TRect& area);
// WM_VSCROLL / WM_HSCROLL of its own bars and EM_SCROLL.
void EditScrollMessage(TEditState& st, bool vertical, WPARAM code);

}  // namespace qv::win::detail
