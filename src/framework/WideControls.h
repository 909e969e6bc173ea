// The UTF-16 variants of the edit, memo, combo box, list box and label.
//
// The framework works in 8-bit text (the system code page); these controls show and edit text
// the code page cannot hold. Each is its base control with three differences:
// - its window is a Unicode window, made with the UTF-16 functions from a class registered
//   per control class as the class name followed by ".W" (its default procedure is the system
//   class's, which serves Unicode windows);
// - a trap (TWinControlTrap, owned by the control) sits in front of the control's message
//   chain: the framework's own 8-bit text requests (WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH
//   performed on the control) go to the window with the 8-bit function, so the window system
//   converts them; a typed character of code 256 or more passes KeyPress as 255 and reaches
//   the system control unchanged unless a handler replaced or ate it; WM_NOTIFYFORMAT is
//   answered NFR_UNICODE for a Unicode window (and for the wide window being made), NFR_ANSI
//   for others;
// - UTF-16 accessors: GetTextW and SetTextW (all but the list box), ReplaceSelW (edits),
//   GetItemsW and SetItemsW (the combo box), SetItemsW (the list box).
// The 8-bit Text, Items and events keep working with the code page's conversions ("?" for a
// character it lacks).
//
// The window may be made again (a style change): the trap stays in the chain and binds to the
// new window, and the UTF-16 text (and a combo box's or list box's items with their objects)
// are carried over; a combo box's new edit child is a Unicode window again.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "foundation/StringLists.h"
#include "framework/ComboBoxes.h"
#include "framework/Controls.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"

namespace qv {

// The trap of one wide control (see above). It binds to the control's window each time one is
// made and stays hooked into the control's WindowProc for the control's life.
class TWinControlTrap : public TComponent {
 public:
  explicit TWinControlTrap(TWinControl* control);
  ~TWinControlTrap() override;

  TWinControl* Control() const { return control_; }
  win::HWND Window() const { return window_; }
  // Makes the control's window as a Unicode window of the ".W" class and binds to it.
  void CreateWideWindow(const TCreateParams& params);
  // The wide control's default handling: true when the trap answered the message.
  bool DefaultHandler(TMessageRecord& message);

  void Notification(TComponent* component, TNotifyOperation operation) override;

 private:
  static LRESULT EntryProc(void* trap, win::HWND window, win::UINT msg, WPARAM wParam, LPARAM lParam);
  void TrapWindowProc(TMessageRecord& message);

  TWinControl* control_;
  win::HWND window_;
  win::WNDPROC oldWndProc_;  // the control's own procedure, behind the entry
  std::function<void(TMessageRecord&)> savedWindowProc_;
  bool entered_ = false;     // the message being handled came in through the window
};

// A wide character (code 256 or more) in the low word of a WM_CHAR's wParam moves to the high
// word and 255 stands in for it; put back when the stand-in is still there.
void HideWideChar(TMessageRecord& message);
void RestoreWideChar(TMessageRecord& message);
// NFR_UNICODE for a Unicode window or the wide window being made, else NFR_ANSI.
LRESULT NotifyFormatFor(win::HWND window);

class TEditW : public TEdit {
  QV_PUBLISHED(TEditW)

 public:
  explicit TEditW(TComponent* owner);
  std::u16string GetTextW();
  // Nothing when the text is already s; else the window's text and CM_TEXTCHANGED.
  void SetTextW(const std::u16string& s);
  void ReplaceSelW(const std::u16string& s);

 protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void DefaultHandler(TMessageRecord& message) override;

 private:
  TWinControlTrap* trap_;
  std::unique_ptr<std::u16string> savedText_;
};

class TMemoW : public TMemo {
  QV_PUBLISHED(TMemoW)

 public:
  explicit TMemoW(TComponent* owner);
  std::u16string GetTextW();
  void SetTextW(const std::u16string& s);
  void ReplaceSelW(const std::u16string& s);

 protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void DefaultHandler(TMessageRecord& message) override;

 private:
  TWinControlTrap* trap_;
  std::unique_ptr<std::u16string> savedText_;
};

class TComboBoxW : public TComboBox {
  QV_PUBLISHED(TComboBoxW)

 public:
  explicit TComboBoxW(TComponent* owner);
  std::u16string GetTextW();
  void SetTextW(const std::u16string& s);
  // The items in UTF-16 with their data as objects.
  void GetItemsW(TWideStringList& list);
  // Replaces the items (inside an update of Items).
  void SetItemsW(const TWideStringList& list);
  void ChildWndProc(TMessageRecord& message, win::HWND child, const win::WNDPROC& previous) override;

 protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void DefaultHandler(TMessageRecord& message) override;

 private:
  TWinControlTrap* trap_;
  std::unique_ptr<std::u16string> savedText_;
  std::unique_ptr<TWideStringList> savedItems_;
};

class TListBoxW : public TListBox {
  QV_PUBLISHED(TListBoxW)

 public:
  explicit TListBoxW(TComponent* owner);
  // Replaces the items (inside an update of Items).
  void SetItemsW(const TWideStringList& list);
  // The items in UTF-16 with their objects.
  void GetItemsW(TWideStringList& list);

 protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void DefaultHandler(TMessageRecord& message) override;

 private:
  TWinControlTrap* trap_;
  std::unique_ptr<TWideStringList> savedItems_;
  int32_t savedIndex_ = -1;
};

// A label whose STATIC window is Unicode and draws its UTF-16 text itself (themes are
// unavailable, so the classic path is the only one).
class TLabelW : public TLabel {
  QV_PUBLISHED(TLabelW)

 public:
  explicit TLabelW(TComponent* owner);
  std::u16string GetTextW();
  void SetTextW(const std::u16string& s);

 protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void DefaultHandler(TMessageRecord& message) override;

 private:
  TWinControlTrap* trap_;
  std::unique_ptr<std::u16string> savedText_;
};

// The classes of this file that form descriptions name (joined into ControlClasses()).
std::span<const TClassInfo* const> WideControlClasses();

}  // namespace qv
