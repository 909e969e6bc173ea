// What the common dialogs share: the extended error, control ids and small makers.
#include "framework/commdlg/CommDlg.h"
#include "framework/commdlg/CommDlgInternal.h"
#include "framework/Forms.h"

namespace qv::commdlg {

namespace {

// One value shared by the dialogs; a later call overwrites it.
uint32_t gCommDlgError = 0;

struct TDialogItemSearch {
  int Id = 0;
  win::HWND Found;
};

// Returning false ends the enumeration, so the first window with the id is kept.
bool DialogItemVisit(win::HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TDialogItemSearch*>(param);
  if (win::GetDlgCtrlID(window) == search->Id) {
    search->Found = window;
    return false;
  }
  return true;
}

}  // namespace

uint32_t CommDlgExtendedError() { return gCommDlgError; }
void SetCommDlgError(uint32_t error) { gCommDlgError = error; }

// Found keeps its empty handle when no child matches or dialog is null.
win::HWND DialogItem(win::HWND dialog, int id) {
  TDialogItemSearch search;
  search.Id = id;
  if (dialog) win::EnumChildWindows(dialog, &DialogItemVisit, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// Does nothing when the control yields no window handle.
void SetControlId(TWinControl* control, int id) {
  if (const win::HWND window = control->GetHandle()) win::SetWindowLongPtrA(window, win::GWL_ID, id);
}

// Automatic sizing is turned off so the caption cannot alter the bounds a caller sets. An id of 0
// leaves the control's own id in place, here and in MakeDialogButton.
TLabel* MakeDialogLabel(TWinControl* parent, const std::string& caption, int id) {
  auto* label = new TLabel(parent);
  label->SetAutoSize(false);
  label->SetParent(parent);
  label->SetCaption(caption);
  if (id) SetControlId(label, id);
  return label;
}

TButton* MakeDialogButton(TWinControl* parent, const std::string& caption, int id) {
  auto* button = new TButton(parent);
  button->SetParent(parent);
  button->SetCaption(caption);
  if (id) SetControlId(button, id);
  return button;
}

// A missing or already destroyed owner is replaced by the application's window; without an
// application the result is an empty handle.
win::HWND DialogOwnerWindow(win::HWND owner) {
  if (owner && win::IsWindow(owner)) return owner;
  TApp* app = Application();
  return app ? app->Handle() : win::HWND();
}

}  // namespace qv::commdlg
