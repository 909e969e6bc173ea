// The records of owner-drawn items and of the item notifications that list controls send
// their parent (lParam of WM_MEASUREITEM, WM_DRAWITEM, WM_DELETEITEM, WM_COMPAREITEM). CtlID
// is the sending child's id: a framework control's child window has its own handle value as
// id, so the parent can hand the notification back to the child's control. CtlType is
// ODT_MENU for menus (Menus.h).
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/window/Window.h"

namespace qv::win {

struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  uintptr_t itemData = 0;
};
struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = 0;
  UINT itemState = 0;
  uintptr_t hwndItem = 0;  // the control's window handle, or for a menu the menu handle
  gdi::HDC hDC;
  TRect rcItem;
  uintptr_t itemData = 0;
};
struct DELETEITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  HWND hwndItem;
  uintptr_t itemData = 0;
};
struct COMPAREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  HWND hwndItem;
  UINT itemID1 = 0;
  uintptr_t itemData1 = 0;
  UINT itemID2 = 0;
  uintptr_t itemData2 = 0;
  uint32_t dwLocaleId = 0;
};

}  // namespace qv::win
