// The common dialogs: the file open and save dialogs, the colour dialog and the folder
// browser, made of the framework's forms and controls with the calling conventions, records,
// flags, notifications and error codes of the classic common-dialog library. They sit above
// the framework: the window layer never calls them.
//
// The file dialog ("explorer" form): a title; a "Look in:" line with the current folder and
// an Up button; the folder view (the folders of the current folder first, then its files that
// match the current filter; names beginning with "." are hidden; a folder that cannot be read
// lists nothing; an owner-drawn framework list, so its control id stays its window's handle,
// through which the framework hands it its drawing requests); the label 1090 and the file-name edit 1152; the type label
// 1089 and the type combo box 1136; OK (1) and Cancel (2); the read-only check box 1040 unless
// OFN_HIDEREADONLY. Paths use "/". The dialog is the foreground window while it runs.
//   Filters: lpstrFilter holds pairs of a description and a pattern list, each NUL-ended, the
//   whole ended by a second NUL; patterns are separated by ";" and match without case ("*"
//   any run, "?" one character; "*.*" matches every name, also one without a dot).
//   nFilterIndex is 1-based (0 is taken as 1) and comes back as the type in use.
//   The initial folder: a file name with a folder in it opens that folder and keeps only the
//   name in the edit; else lpstrInitialDir; else the current folder.
//   OK: an empty edit opens the selected folder; a name with "*" or "?" becomes the view's
//   pattern; a name (or path) that is a folder opens it; otherwise the names (one, or with
//   OFN_ALLOWMULTISELECT several in double quotes) are made full paths, lpstrDefExt is added
//   to a name without extension (for an open dialog only when the bare name does not exist),
//   and the flags are checked: OFN_PATHMUSTEXIST, OFN_FILEMUSTEXIST, OFN_NOREADONLYRETURN,
//   OFN_OVERWRITEPROMPT (a message box; No keeps the dialog open). CDN_FILEOK then goes to
//   the hook; a non-zero answer keeps the dialog open.
//   The result: lpstrFile gets the full path, or with OFN_ALLOWMULTISELECT and several names
//   "folder NUL name NUL name NUL NUL"; nFileOffset and nFileExtension point into it;
//   lpstrFileTitle gets the name; OFN_READONLY and OFN_EXTENSIONDIFFERENT come back in Flags.
//   A result longer than nMaxFile fails with FNERR_BUFFERTOOSMALL and the size needed in
//   the buffer's first two bytes. Unless OFN_NOCHANGEDIR the current folder becomes the
//   chosen one. File names are the file system's bytes, passed through unchanged.
//   The hook (OFN_ENABLEHOOK): a child dialog of the explorer form (its whole client area,
//   behind the standard controls) receives WM_INITDIALOG (lParam the record), and WM_NOTIFY
//   with an OFNOTIFYA for CDN_INITDONE, CDN_FOLDERCHANGE, CDN_SELCHANGE, CDN_TYPECHANGE and
//   CDN_FILEOK; its window procedure hands every message to the hook first (a non-zero
//   answer ends the handling). CDM_GETFILEPATH, CDM_GETFOLDERPATH and CDM_GETSPEC sent to
//   the explorer form answer the current choice. OFN_ENABLETEMPLATE names a dialog template
//   resource (DialogTemplates.h) for that child dialog: its static 1119 marks where the
//   standard controls go, and the rest of the template's area lies right of and below them.
//   OFN_ENABLESIZING makes the form sizeable.
//
// The colour dialog: 48 basic colours, 16 custom colours, "Define Custom Colors >>" and, when
// full open (CC_FULLOPEN or that button), a spectrum of hue and saturation, a luminosity bar,
// the colour's preview, the edits Hue, Sat, Lum (0..240), Red, Green, Blue (0..255) and "Add
// to Custom Colors". CC_RGBINIT starts on rgbResult; CC_ENABLEHOOK gives the hook every
// message of the dialog first, WM_INITDIALOG with the record in lParam.
#pragma once

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"
#include "platform/window/Window.h"

namespace qv::commdlg {

inline constexpr win::UINT WM_INITDIALOG = 0x0110;

// Extended errors (CommDlgExtendedError).
inline constexpr uint32_t CDERR_STRUCTSIZE = 0x0001, CDERR_INITIALIZATION = 0x0002,
                          CDERR_NOTEMPLATE = 0x0003, CDERR_FINDRESFAILURE = 0x0006,
                          FNERR_INVALIDFILENAME = 0x3002, FNERR_BUFFERTOOSMALL = 0x3003;
uint32_t CommDlgExtendedError();

// ---- File dialogs ----

inline constexpr uint32_t OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4,
                          OFN_NOCHANGEDIR = 0x8, OFN_ENABLEHOOK = 0x20, OFN_ENABLETEMPLATE = 0x40,
                          OFN_NOVALIDATE = 0x100, OFN_ALLOWMULTISELECT = 0x200,
                          OFN_EXTENSIONDIFFERENT = 0x400, OFN_PATHMUSTEXIST = 0x800,
                          OFN_FILEMUSTEXIST = 0x1000, OFN_SHAREAWARE = 0x4000,
                          OFN_NOREADONLYRETURN = 0x8000, OFN_EXPLORER = 0x80000,
                          OFN_NODEREFERENCELINKS = 0x100000, OFN_ENABLESIZING = 0x800000;

// Notifications (NMHDR::code of the WM_NOTIFY the hook's child dialog receives).
inline constexpr win::UINT CDN_INITDONE = static_cast<win::UINT>(-601),
                           CDN_SELCHANGE = static_cast<win::UINT>(-602),
                           CDN_FOLDERCHANGE = static_cast<win::UINT>(-603),
                           CDN_FILEOK = static_cast<win::UINT>(-606),
                           CDN_TYPECHANGE = static_cast<win::UINT>(-607);
// Messages to the explorer form: wParam the buffer's size, lParam the buffer; the answer is
// the length of the text with its NUL (the size needed when the buffer is too small).
inline constexpr win::UINT CDM_GETSPEC = win::WM_USER + 100, CDM_GETFILEPATH = win::WM_USER + 101,
                           CDM_GETFOLDERPATH = win::WM_USER + 102;
// To the explorer form from the template's hook: the template's area under the standard
// controls becomes at least wParam pixels high (the template's own height, in dialog units,
// may give the controls placed there in the program's font less); the form grows by the
// difference and lays itself out again. The answer is the height now.
inline constexpr win::UINT CDM_RESERVEBOTTOM = win::WM_USER + 150;

// The controls of the explorer form and of the templates.
inline constexpr int kIdOk = 1, kIdCancel = 2, kIdReadOnly = 1040, kIdTypeLabel = 1089,
                     kIdFileNameLabel = 1090, kIdStaticArea = 1119,
                     kIdTypeCombo = 1136, kIdFileNameEdit = 1152, kIdUpButton = 1161,
                     kIdFolderLabel = 1091;

using TDialogHookProc = uintptr_t (*)(win::HWND dialog, win::UINT msg, WPARAM wParam, LPARAM lParam);

// The record's size as the system of the callers gives it (a 32-bit layout).
inline constexpr uint32_t kOpenFileNameSize = 76;

struct OPENFILENAMEA {
  uint32_t lStructSize = kOpenFileNameSize;
  win::HWND hwndOwner;
  win::HINSTANCE hInstance = 0;
  const char* lpstrFilter = nullptr;
  char* lpstrCustomFilter = nullptr;
  uint32_t nMaxCustFilter = 0;
  uint32_t nFilterIndex = 0;
  char* lpstrFile = nullptr;
  uint32_t nMaxFile = 0;
  char* lpstrFileTitle = nullptr;
  uint32_t nMaxFileTitle = 0;
  const char* lpstrInitialDir = nullptr;
  const char* lpstrTitle = nullptr;
  uint32_t Flags = 0;
  uint16_t nFileOffset = 0;
  uint16_t nFileExtension = 0;
  const char* lpstrDefExt = nullptr;
  LPARAM lCustData = 0;
  TDialogHookProc lpfnHook = nullptr;
  const char* lpTemplateName = nullptr;
};

struct OFNOTIFYA {
  win::NMHDR hdr;
  OPENFILENAMEA* lpOFN = nullptr;
  char* pszFile = nullptr;
};

// True when the user chose; false on Cancel or an error (CommDlgExtendedError: 0 for Cancel).
bool GetOpenFileNameA(OPENFILENAMEA* ofn);
bool GetSaveFileNameA(OPENFILENAMEA* ofn);

// ---- The colour dialog ----

inline constexpr uint32_t CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2, CC_PREVENTFULLOPEN = 0x4,
                          CC_ENABLEHOOK = 0x10, CC_ENABLETEMPLATE = 0x20, CC_SOLIDCOLOR = 0x80,
                          CC_ANYCOLOR = 0x100;
inline constexpr uint32_t kChooseColorSize = 36;
// The controls of the colour dialog.
inline constexpr int kIdDefineCustom = 719, kIdAddCustom = 712, kIdHue = 703, kIdSat = 704,
                     kIdLum = 705, kIdRed = 706, kIdGreen = 707, kIdBlue = 708,
                     kIdBasicColors = 720, kIdCustomColors = 721, kIdSpectrum = 710,
                     kIdLumBar = 702, kIdPreview = 709;

struct CHOOSECOLORA {
  uint32_t lStructSize = kChooseColorSize;
  win::HWND hwndOwner;
  win::HINSTANCE hInstance = 0;
  TColorRef rgbResult = 0;
  TColorRef* lpCustColors = nullptr;  // 16 colours, read and written
  uint32_t Flags = 0;
  LPARAM lCustData = 0;
  TDialogHookProc lpfnHook = nullptr;
  const char* lpTemplateName = nullptr;
};

bool ChooseColorA(CHOOSECOLORA* cc);

// Hue, luminosity and saturation on the colour dialog's scale (0..240) and back.
struct THls {
  int32_t Hue = 0, Lum = 0, Sat = 0;
};
THls ColorToHls(TColorRef color);
TColorRef HlsToColor(THls hls);

// ---- The folder browser ----

// A dialog of the folder view with folders only, owned by the main form, that opens on the
// folder's parent with the folder selected (without its trailing "/"); OK gives the selected
// folder, else the folder shown. False on Cancel, folder unchanged.
bool BrowseFolderDialog(const std::string& title, std::string& folder);
// Makes BrowseFolderDialog the foundation's folder browser (ProgramFolders.h).
void InstallFolderBrowser();

// ---- Helpers ----

// The child window of a dialog with that control id (searched depth first); 0 when none.
win::HWND DialogItem(win::HWND dialog, int id);

}  // namespace qv::commdlg
