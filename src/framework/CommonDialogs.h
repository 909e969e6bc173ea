// The common-dialog components: a file open or save dialog or the colour dialog run
// task-modally on behalf of a component.
//
// TCommonDialog runs a dialog function (commdlg/CommDlg.h) with the other windows of the
// thread disabled and an application window hook (MessageHook) in place; once the dialog
// exists its window is subclassed by the component's bound procedure, so that the dialog's
// messages reach the component's WndProc (WM_INITDIALOG runs DoShow, WM_NCDESTROY forgets
// Handle) and go on to the dialog's previous procedure.
//
// TOpenDialog and TSaveDialog run the explorer file dialog with OpenDialogHookProc, which
// centres the dialog, gives it the size it had last time (as percentages of the screen,
// "OpenDlgSize") and reports selection, folder and file-type changes as events.
// The list-view mode ("OpenDlg_ViewMode") is a branch for systems before the newest and is
// never taken here: the view has one mode.
//
// TColorDialog runs the colour dialog with the 16 custom colours the process keeps.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "foundation/Components.h"
#include "foundation/StringLists.h"
#include "framework/Controls.h"
#include "framework/commdlg/CommDlg.h"

namespace qv {

class TCommonDialog;
using TDialogNotifyEvent = std::function<void(TCommonDialog* sender)>;
// A dialog function of CommDlg.h over its record.
using TDialogFunction = bool (*)(void* data);

class TCommonDialog : public TComponent {
  QV_PUBLISHED(TCommonDialog)

 public:
  explicit TCommonDialog(TComponent* owner);
  ~TCommonDialog() override;

  // The dialog window (the explorer's child dialog) while it exists; else 0.
  win::HWND Handle() const { return handle_; }
  const std::string& Template() const { return template_; }
  void SetTemplate(std::string name) { template_ = std::move(name); }

  // The subclassed dialog's messages: WM_INITDIALOG runs DoShow (result 0), WM_NCDESTROY
  // runs the default handling and forgets Handle; the rest goes to DefaultHandler.
  virtual void WndProc(TMessageRecord& message);
  // The application's messages while the dialog runs; true consumes them. None here.
  virtual bool MessageHook(TMessageRecord& message);
  // Runs the function with the thread's windows disabled and MessageHook installed; the
  // active window of before is active again afterwards (also after an exception).
  virtual bool TaskModalDialog(TDialogFunction function, void* data);
  virtual bool Execute() = 0;
  virtual void DoShow();
  // The dialog's previous procedure while Handle is set.
  virtual void DefaultHandler(TMessageRecord& message);

  // The hooks' step: Handle := the dialog, whose window is subclassed with the component's
  // bound procedure (its previous procedure kept).
  void Subclass(win::HWND dialog);

 private:
  win::WNDPROC previousProc_;
  win::HWND handle_;
  win::WNDPROC thunk_;
  std::string template_;
};

// The dialog TaskModalDialog is running (the hooks' component); nullptr when none.
TCommonDialog* ExecutingDialog();

// TOpenOption bits (each the OPENFILENAME flag it sets).
inline constexpr uint32_t ofReadOnly = 0x1, ofOverwritePrompt = 0x2, ofHideReadOnly = 0x4,
                          ofNoChangeDir = 0x8, ofNoValidate = 0x100, ofAllowMultiSelect = 0x200,
                          ofExtensionDifferent = 0x400, ofPathMustExist = 0x800,
                          ofFileMustExist = 0x1000, ofShareAware = 0x4000,
                          ofNoReadOnlyReturn = 0x8000, ofNoDereferenceLinks = 0x100000;
using TOpenOptions = uint32_t;

class TOpenDialog : public TCommonDialog {
  QV_PUBLISHED(TOpenDialog)

 public:
  explicit TOpenDialog(TComponent* owner);
  ~TOpenDialog() override;

  TOpenOptions Options() const { return options_; }
  void SetOptions(TOpenOptions options) { options_ = options; }
  const std::string& Filter() const { return filter_; }
  void SetFilter(std::string filter) { filter_ = std::move(filter); }
  // While the dialog runs the current filter index, else FilterIndex (1-based).
  int32_t GetFilterIndex() const;
  void SetFilterIndex(int32_t index) { filterIndex_ = index; }
  const std::string& InitialDir() const { return initialDir_; }
  // Stored without a trailing "/", except that a path of one character keeps it.
  void SetInitialDir(const std::string& path);
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }
  const std::string& DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(std::string ext) { defaultExt_ = std::move(ext); }
  // While the dialog runs the current path (CDM_GETFILEPATH), else FileName.
  std::string GetFileName() const;
  void SetFileName(std::string name) { fileName_ = std::move(name); }
  TStringList* Files() const { return files_.get(); }
  // The rectangle of the template's static area (control 1119) in the dialog's coordinates;
  // empty without one.
  virtual TRect GetStaticRect();

  bool Execute() override;
  // Runs the file dialog through the function (GetOpenFileNameA or GetSaveFileNameA).
  bool DoExecute(TDialogFunction function);
  void WndProc(TMessageRecord& message) override;

  virtual void DoSelectionChange();
  virtual void DoFolderChange();
  virtual void DoTypeChange();
  // After ApplyFileDialogSize gave the dialog its remembered size (nothing here; the
  // extended dialogs fill their folder history there).
  virtual void DoSizeApplied() {}

  // Cleared by the hook at WM_INITDIALOG; the extended dialogs set it once their controls
  // are placed. The second flag is theirs too (the dialog has a preview).
  bool ControlsPlaced = false;
  bool WithPreview = false;

  TDialogNotifyEvent OnSelectionChange;
  TDialogNotifyEvent OnFolderChange;
  TDialogNotifyEvent OnTypeChange;

  // Published forms of properties.
  int32_t FilterIndexProp() const { return filterIndex_; }
  std::string FileNameProp() const { return fileName_; }
  std::string InitialDirProp() const { return initialDir_; }
  void SetInitialDirProp(std::string path) { SetInitialDir(path); }

 private:
  friend uintptr_t OpenDialogHookProc(win::HWND, win::UINT, WPARAM, LPARAM);

  TOpenOptions options_ = ofHideReadOnly;
  std::string filter_;
  int32_t filterIndex_ = 1;
  int32_t currentFilterIndex_ = 0;
  std::string initialDir_;
  std::string title_;
  std::string defaultExt_;
  std::string fileName_;
  std::unique_ptr<TStringList> files_;
  bool running_ = false;
};

class TSaveDialog : public TOpenDialog {
  QV_PUBLISHED(TSaveDialog)

 public:
  explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}
  bool Execute() override;
};

class TColorDialog : public TCommonDialog {
  QV_PUBLISHED(TColorDialog)

 public:
  explicit TColorDialog(TComponent* owner) : TCommonDialog(owner) {}
  TColorRef Color() const { return color_; }
  void SetColor(TColorRef color) { color_ = color; }
  bool Execute() override;

 private:
  TColorRef color_ = 0;
};

// The explorer hook of the file dialogs and the hook of the colour dialog.
uintptr_t OpenDialogHookProc(win::HWND dialog, win::UINT msg, WPARAM wParam, LPARAM lParam);
uintptr_t ColorDialogHookProc(win::HWND dialog, win::UINT msg, WPARAM wParam, LPARAM lParam);

// Moves the window, keeping its size, to the middle of the main window's screen (halves
// rounded toward zero), without activation or a z-order change.
void CenterWindowInWorkArea(win::HWND window);
// Sizes and places the running file dialog as described above (the first layout: centred).
void ApplyFileDialogSize();
// The filter with every "|" a NUL, followed by one NUL.
std::string FilterToMultiString(const std::string& filter);

// The 16 custom colours of the process (white at first).
std::array<TColorRef, 16>& CustomColors();

// Set once a file dialog opened on an initial folder with an empty file name: the file-name
// box may still show the ".~" that made the dialog open there. The main window's 1 ms timer
// runs, and calls ClearStrayFileNameStep, while it is set; the dialog clears it when it ends.
bool ClearStrayFileName();
void SetClearStrayFileName(bool on);
// The timer's step: clears the flag once 1000 ms have passed since CDN_INITDONE; otherwise,
// when the focused window's text begins with ".~", empties that text and clears the flag.
void ClearStrayFileNameStep();

// The classes of this file that form descriptions name (joined into ControlClasses()).
std::span<const TClassInfo* const> CommonDialogClasses();

}  // namespace qv
