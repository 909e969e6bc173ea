// The layout check of a shown dialog or window, in the fonts its controls really draw with:
// every caption fits its control, no two visible controls overlap unless one holds the other,
// every control lies inside its parent's client area, every button shows a caption or a
// picture, the tab order reaches every enabled control, and the default and cancel buttons are
// set. Each fault is one line naming the control ("TCheckBox "&Always..." at 8,8 289x17: ...").
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/GdiCache.h"
#include "framework/ComboBoxes.h"
#include "framework/EditControls.h"
#include "framework/Forms.h"
#include "framework/HotKeyEdit.h"
#include "framework/ListBoxes.h"
#include "framework/PageControls.h"
#include "framework/RangeControls.h"
#include "framework/SpeedButtons.h"
#include "framework/StandardControls.h"
#include "framework/TreeViews.h"
#include "framework/WideControls.h"
#include "platform/window/Draw.h"
#include "platform/window/WindowMetrics.h"

namespace qv::test {

struct TLayoutRules {
  bool DefaultButton = true;  // a button marked Default
  bool CancelButton = true;   // a button marked Cancel
  bool Items = true;          // list items fit (off where they are the user's file names)
};

namespace layout_check {

inline bool IsAncestor(const TControl* maybe, const TControl* control) {
  for (const TControl* c = control ? control->Parent() : nullptr; c; c = c->Parent())
    if (c == maybe) return true;
  return false;
}

inline std::string Describe(TControl* control) {
  std::string text = control->ClassType().Name ? control->ClassType().Name : "control";
  if (!control->Name().empty()) text += " " + control->Name();
  std::string caption = control->GetCaption();
  if (auto* wide = dynamic_cast<TLabelW*>(control)) {
    caption.clear();
    for (char16_t c : wide->GetTextW()) caption += c < 0x80 ? static_cast<char>(c) : '?';
  }
  if (caption.size() > 40) caption = caption.substr(0, 37) + "...";
  if (!caption.empty()) text += " \"" + caption + "\"";
  text += " at " + std::to_string(control->Left()) + "," + std::to_string(control->Top()) + " " +
          std::to_string(control->Width()) + "x" + std::to_string(control->Height());
  return text;
}

// The control's rectangle in screen coordinates.
inline TRect ScreenRect(TControl* control) {
  TWinControl* parent = control->Parent();
  const TPoint origin = parent ? parent->ClientToScreen(TPoint{control->Left(), control->Top()})
                               : TPoint{control->Left(), control->Top()};
  return {origin.X, origin.Y, origin.X + control->Width(), origin.Y + control->Height()};
}

inline TRect ClientScreenRect(TWinControl* control) {
  const TRect client = control->GetClientRect();
  const TPoint origin = control->ClientToScreen(TPoint{client.Left, client.Top});
  return {origin.X, origin.Y, origin.X + client.Width(), origin.Y + client.Height()};
}

inline TRect Intersect(const TRect& a, const TRect& b) {
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
}

// The area of the control its ancestors' client areas let show (of a label sized to its
// caption, the caption without the room the sizing adds at its right and bottom).
inline TRect ShownRect(TControl* control) {
  TRect r = ScreenRect(control);
  if (auto* label = dynamic_cast<TLabel*>(control); label && label->AutoSize()) {
    r.Right = std::max(r.Left, r.Right - 4);
    r.Bottom = std::max(r.Top, r.Bottom - 4);
  }
  for (TWinControl* p = control->Parent(); p; p = p->Parent()) r = Intersect(r, ClientScreenRect(p));
  return r;
}
inline bool IsEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
inline bool Contains(const TRect& outer, const TRect& inner) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

// The visible controls below the form, parents before their children.
inline void CollectVisible(TWinControl* parent, std::vector<TControl*>& out) {
  for (int32_t i = 0; i < parent->GetControlCount(); ++i) {
    TControl* control = parent->GetControl(i);
    if (!control->Visible()) continue;
    out.push_back(control);
    if (auto* windowed = dynamic_cast<TWinControl*>(control)) CollectVisible(windowed, out);
  }
}

inline bool EnabledChain(TControl* control) {
  for (TControl* c = control; c; c = c->Parent())
    if (!c->Enabled()) return false;
  return true;
}

// Text measured as DrawText lays it out in the control's font: the rectangle's size for a
// width (DT_WORDBREAK wraps at it; without, one line).
struct TMeasured {
  int32_t Width = 0;
  int32_t Height = 0;
};

inline TMeasured MeasureText(TControl* control, const std::u16string& text, int32_t width,
                             win::UINT format) {
  TMeasured m;
  const gdi::HDC dc = ScreenContext();
  if (!dc) return m;
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, control->Font().Handle());
  TRect r{0, 0, std::max(1, width), 0};
  win::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | win::DT_CALCRECT);
  gdi::SelectObject(dc, old);
  m.Width = r.Width();
  m.Height = r.Height();
  return m;
}

inline std::u16string WideOf(const std::string& text) {
  // The controls' 8-bit text is the system code page; the check's texts are ASCII or Latin-1.
  std::u16string wide;
  for (unsigned char c : text) wide += static_cast<char16_t>(c);
  return wide;
}

// An 8-bit caption holding a UTF-8 sequence shows its bytes as several characters.
inline bool HoldsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t follow = lead >= 0xC2 && lead <= 0xDF   ? 1
                          : lead >= 0xE0 && lead <= 0xEF ? 2
                          : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                         : 0;
    if (follow == 0 || i + follow >= text.size()) continue;
    bool all = true;
    for (size_t k = 1; all && k <= follow; ++k)
      all = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (all) return true;
  }
  return false;
}

inline void CheckCaption(TControl* control, std::vector<std::string>& faults) {
  const auto fault = [&](const std::string& what) { faults.push_back(Describe(control) + ": " + what); };
  const auto fits = [&](const TMeasured& m, int32_t width, int32_t height) {
    if (m.Width > width || m.Height > height)
      fault("caption needs " + std::to_string(m.Width) + "x" + std::to_string(m.Height) +
            ", has " + std::to_string(width) + "x" + std::to_string(height));
  };
  const int32_t w = control->Width(), h = control->Height();
  if (auto* wide = dynamic_cast<TLabelW*>(control)) {
    const std::u16string text = wide->GetTextW();
    if (!text.empty()) fits(MeasureText(control, text, w, win::DT_WORDBREAK | win::DT_EXPANDTABS), w, h);
    return;
  }
  const std::string caption = control->GetCaption();
  if (HoldsUtf8(caption)) fault("UTF-8 text in an 8-bit caption");
  if (dynamic_cast<TButton*>(control)) {
    if (caption.empty()) {
      fault("button without caption");
      return;
    }
    // Inside the default frame (1) and the raised edge (2) on each side.
    fits(MeasureText(control, WideOf(caption), w - 6, win::DT_SINGLELINE), w - 6, h - 4);
    return;
  }
  if (dynamic_cast<TCheckBox*>(control) || dynamic_cast<TRadioButton*>(control)) {
    if (caption.empty()) return;
    const int32_t avail = w - 17;  // the box and its gap
    fits(MeasureText(control, WideOf(caption), avail, win::DT_WORDBREAK), avail, h);
    return;
  }
  if (dynamic_cast<TLabel*>(control)) {
    if (caption.empty()) return;
    fits(MeasureText(control, WideOf(caption), w, win::DT_WORDBREAK | win::DT_EXPANDTABS), w, h);
    return;
  }
  if (dynamic_cast<TGroupBox*>(control)) {
    if (caption.empty()) return;
    // From 8 pixels in, ending before the frame's right edge.
    fits(MeasureText(control, WideOf(caption), w, win::DT_SINGLELINE), w - 10, h);
    return;
  }
  if (auto* speed = dynamic_cast<TSpeedButton*>(control)) {
    const bool glyph = !speed->GetGlyph().IsEmpty();
    if (caption.empty()) {
      if (!glyph) fault("picture button without a picture");
      return;
    }
    const int32_t room = w - 4 - (glyph ? speed->GetGlyph().WidthValue() + TSpeedButton::kSpacing : 0);
    fits(MeasureText(control, WideOf(caption), room, win::DT_SINGLELINE), room, h - 2);
  }
}

// The items of a list box fit its width (the items' indent at the left and a pixel of room at
// the right), and so does the item a drop-down's field shows (its open list is as wide as its
// widest item); a multi-column list or one that scrolls sideways is not checked.
inline void CheckItems(TControl* control, std::vector<std::string>& faults) {
  std::vector<std::string> shown;
  int32_t room = 0;
  if (auto* list = dynamic_cast<TListBox*>(control)) {
    if (list->Columns() > 0 || !list->HandleAllocated()) return;
    const auto style = static_cast<uint32_t>(win::GetWindowLongW(list->Handle(), win::GWL_STYLE));
    if (style & win::WS_HSCROLL) return;
    for (int32_t i = 0; i < list->Items()->GetCount(); ++i) shown.push_back(list->Items()->Get(i));
    room = list->GetClientRect().Width() - 3;
  } else if (auto* combo = dynamic_cast<TComboBox*>(control)) {
    const int32_t index = combo->GetItemIndex();
    if (index < 0 || index >= combo->Items()->GetCount()) return;
    shown.push_back(combo->Items()->Get(index));
    // Inside the edges (2 on each side), less the drop button and the field's inset.
    room = combo->Width() - 4 - win::GetSystemMetrics(win::SM_CXVSCROLL) - 2 - 3;
  }
  for (const std::string& item : shown) {
    if (item.empty()) continue;
    const TMeasured m = MeasureText(control, WideOf(item), 0, win::DT_SINGLELINE | win::DT_NOPREFIX);
    if (m.Width > room) {
      faults.push_back(Describe(control) + ": item \"" + item + "\" needs " + std::to_string(m.Width) +
                       ", has " + std::to_string(room));
      return;  // one line a control
    }
  }
}

inline bool TakesFocus(TControl* control) {
  if (dynamic_cast<TUpDown*>(control)) return false;
  return dynamic_cast<TButtonControl*>(control) || dynamic_cast<TEdit*>(control) ||
         dynamic_cast<TListBox*>(control) || dynamic_cast<TComboBox*>(control) ||
         dynamic_cast<TTreeView*>(control) || dynamic_cast<TTrackBar*>(control) ||
         dynamic_cast<THotKey*>(control) ||
         false;
}

}  // namespace layout_check

// The faults of the form as it is shown now; empty when none.
inline std::vector<std::string> DialogLayoutFaults(TForm& form, const TLayoutRules& rules = {}) {
  using namespace layout_check;
  std::vector<std::string> faults;
  std::vector<TControl*> controls;
  CollectVisible(&form, controls);
  // Captions and pictures.
  for (TControl* c : controls) CheckCaption(c, faults);
  if (rules.Items)
    for (TControl* c : controls) CheckItems(c, faults);
  // Inside the parent's client area (a scroll box's children scroll, and are not checked).
  for (TControl* c : controls) {
    TWinControl* parent = c->Parent();
    if (parent != &form && dynamic_cast<TScrollingWinControl*>(parent)) continue;
    if (c->Width() <= 0 || c->Height() <= 0) continue;
    if (!Contains(ClientScreenRect(parent), ScreenRect(c)))
      faults.push_back(Describe(c) + ": outside the client area of " +
                       (parent == &form ? std::string("the form") : Describe(parent)));
  }
  if (form.HandleAllocated()) {
    const auto style = static_cast<uint32_t>(win::GetWindowLongW(form.Handle(), win::GWL_STYLE));
    if (style & (win::WS_HSCROLL | win::WS_VSCROLL)) faults.push_back("the form shows a scroll bar");
  }
  // Overlaps: pairs apart from each other's ancestors, where neither holds the other.
  for (size_t i = 0; i < controls.size(); ++i) {
    for (size_t j = i + 1; j < controls.size(); ++j) {
      TControl* a = controls[i];
      TControl* b = controls[j];
      if (IsAncestor(a, b) || IsAncestor(b, a)) continue;
      const TRect ra = ShownRect(a), rb = ShownRect(b);
      if (IsEmpty(ra) || IsEmpty(rb)) continue;
      if (IsEmpty(Intersect(ra, rb)) || Contains(ra, rb) || Contains(rb, ra)) continue;
      faults.push_back(Describe(a) + ": overlaps " + Describe(b));
    }
  }
  // The tab order from the first control round to it again.
  std::set<TWinControl*> reached;
  TWinControl* first = form.FindNextControl(nullptr, true, true, false);
  for (TWinControl* c = first; c && !reached.count(c); c = form.FindNextControl(c, true, true, false))
    reached.insert(c);
  for (TControl* c : controls) {
    auto* windowed = dynamic_cast<TWinControl*>(c);
    if (!windowed || !TakesFocus(c) || !EnabledChain(c) || reached.count(windowed)) continue;
    // A control made without a tab stop is reached by the mouse only (radio buttons are
    // reached as a group, below).
    if (!windowed->TabStop() && !dynamic_cast<TRadioButton*>(c)) continue;
    if (dynamic_cast<TRadioButton*>(c)) {
      // The arrow keys move between the radio buttons of one parent.
      bool groupReached = false;
      for (TWinControl* r : reached)
        groupReached |= dynamic_cast<TRadioButton*>(r) && r->Parent() == c->Parent();
      if (groupReached) continue;
    }
    faults.push_back(Describe(c) + ": not reached by the tab order");
  }
  // Enter and Esc.
  bool hasDefault = false, hasCancel = false;
  for (TControl* c : controls)
    if (auto* button = dynamic_cast<TButton*>(c)) {
      hasDefault |= button->Default();
      hasCancel |= button->Cancel();
    }
  if (rules.DefaultButton && !hasDefault) faults.push_back("no default button");
  if (rules.CancelButton && !hasCancel) faults.push_back("no cancel button");
  return faults;
}

// One row of a table of dialogs: how to make the form, and the states that change its layout
// (each applied in turn to the shown form; the first state is the form as it opens).
struct TDialogRow {
  const char* Name;
  std::function<TForm*()> Make;
  std::vector<std::pair<const char*, std::function<void(TForm&)>>> States;
  TLayoutRules Rules;
};

// Shows the row's form in each of its states (drain lets the application paint and lay out)
// and gathers the faults, each line prefixed with the dialog and the state.
inline std::vector<std::string> RowLayoutFaults(const TDialogRow& row, const std::function<void()>& drain) {
  std::vector<std::string> faults;
  std::unique_ptr<TForm> form(row.Make());
  form->Show();
  drain();
  auto gather = [&](const char* state) {
    for (const std::string& f : DialogLayoutFaults(*form, row.Rules))
      faults.push_back(std::string(row.Name) + (state ? std::string(" [") + state + "]" : "") + ": " + f);
  };
  gather(nullptr);
  for (const auto& [state, apply] : row.States) {
    apply(*form);
    drain();
    gather(state);
  }
  form->Hide();
  drain();
  return faults;
}

// The faults of every row, one line each; empty when all are laid out whole.
inline std::string TableLayoutFaults(const std::vector<TDialogRow>& rows, const std::function<void()>& drain) {
  std::string report;
  for (const TDialogRow& row : rows)
    for (const std::string& f : RowLayoutFaults(row, drain)) report += f + "\n";
  return report;
}

}  // namespace qv::test
