// What the standard control classes share: their procedures, default handling for ANSI and
// Unicode windows, the font, colours and keyboard cues of their painting, and notifications.
#pragma once

#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/window/StdControls.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::win::detail {

LRESULT ButtonWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT StaticWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ScrollBarWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ListBoxWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT EditWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ComboBoxWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ComboListWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT TabControlWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT TrackBarWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ProgressBarWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT UpDownWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT TreeViewWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);

// Every control keeps its font in the window's first extra bytes; the button its state next.
inline constexpr int kFontSlot = 0;
inline constexpr int kStateSlot = static_cast<int>(sizeof(LONG_PTR));
inline constexpr int kControlExtra = 2 * static_cast<int>(sizeof(LONG_PTR));

// DefWindowProc in the window's own character kind (the message's parameters are in it).
LRESULT ControlDefProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
// WM_SETFONT / WM_GETFONT.
LRESULT SetControlFont(HWND wnd, WPARAM font, LPARAM redraw);
gdi::HFONT ControlFont(HWND wnd);
// The text as kept (UTF-16).
std::u16string ControlText(HWND wnd);
// The keyboard cues hidden (UISF_HIDEFOCUS, UISF_HIDEACCEL).
UINT HiddenCues(HWND wnd);
// Sets the button-text colour and the face background on dc, asks the parent with message
// (WM_CTLCOLORBTN / WM_CTLCOLORSTATIC) and gives the brush to fill with.
gdi::HBRUSH ControlColors(HWND wnd, gdi::HDC dc, UINT message);
// WM_COMMAND to the parent: the id in the low word, the code in the high word.
void NotifyParent(HWND wnd, UINT code);
// The messages a painted control (button, static text) handles alike: the font, a repaint after
// a text, enabled-state or keyboard-cue change, no background erase, and WM_PAINT through
// paint; everything else goes to ControlDefProc.
LRESULT PaintedControlProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, void (*paint)(HWND, gdi::HDC));

// The font selected into a painting context for its lifetime.
class TControlFont {
 public:
  TControlFont(HWND wnd, gdi::HDC dc) : dc_(dc), old_(gdi::SelectObject(dc, ControlFont(wnd))) {}
  ~TControlFont() { gdi::SelectObject(dc_, old_); }
  TControlFont(const TControlFont&) = delete;
  TControlFont& operator=(const TControlFont&) = delete;

 private:
  gdi::HDC dc_;
  gdi::HGDIOBJ old_;
};

}  // namespace qv::win::detail
