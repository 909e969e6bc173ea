// The dialog base forms and the OK/Cancel/Apply button row.
//
// Each form class adds one behaviour to TForm:
//   TFormEx               a help context (F1 and the caption's help button open its page,
//                         plus the active page of the form's first page control) and a close
//                         query that sends Esc and the close box through the row's Cancel
//                         button, so the dialog's Cancel handling always runs (once);
//   TStdDlgForm           a TFormEx with a button row at its bottom right;
//   TShadowedForm         a drop shadow under the window (CS_DROPSHADOW, cosmetic);
//   TPopupStayOnTopForm   a pop-up that frees itself when it loses the activation or the
//                         mouse mode is cancelled;
//   TCommandForm          the base of the main window and the document windows, whose
//                         clipboard messages (WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR) reach the
//                         command manager first;
//   TFloatingNonModalForm a non-modal window that comes back where it was, kept on the
//                         screen.
// TDlgButtons is the button row: one TDlgButton per digit of ButtonIndexes ("0" OK, "1"
// Cancel, "2" Apply), right-aligned at the dialog's bottom in the given order, measures
// 74 x 22 with margins of 8 and gaps of 6 scaled for the dialog font.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "framework/Forms.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"

namespace qv {

// ---- Seams ----------------------------------------------------------------------------------

// The help manager as the dialogs use it: opens the page of a help id (nothing for an
// unknown id). Installed by the help service; without one no help is shown.
class IHelpManager {
 public:
  virtual ~IHelpManager() = default;
  virtual void ShowHelp(int32_t id) = 0;
  // The help's home page (the Help menu's first command).
  virtual void ShowHelpHome() {}
};
IHelpManager* HelpManager();
IHelpManager* SetHelpManager(IHelpManager* manager);

// A page control answers its active page (0-based) through this, so that the help of a
// paged dialog can follow the page shown.
class IActivePageControl {
 public:
  virtual ~IActivePageControl() = default;
  virtual int32_t ActivePageIndex() const = 0;
};

// Places a floating window at the first showing: centred over the main window with its bottom
// edge the given number of status-bar heights above the main window's bottom. The main window
// installs it; without one the window keeps its position.
using TPlaceFormAtBottom = std::function<void(TForm* form, uint8_t rows)>;
void SetPlaceFormAtBottom(TPlaceFormAtBottom place);
// Places the form so through the installed placement; nothing without one.
void PlaceFormAtBottom(TForm* form, uint8_t rows);

// ---- TFormEx --------------------------------------------------------------------------------

class TFormEx : public TForm {
  QV_PUBLISHED(TFormEx)
  QV_MESSAGES(TFormEx)

 public:
  explicit TFormEx(TComponent* owner);

  int32_t HelpContext() const { return helpContext_; }
  // A non-zero id adds the help button to the caption (the window is made again).
  void SetHelpContext(int32_t id);

  // The close query: only for ModalResult 2 (Esc, the close box, Close of a modal form).
  // The last button row owned by the form that has a Cancel button clicks it, unless Cancel
  // was its last pressed button; a ModalResult of 0 afterwards refuses the close.
  void DoCloseQuery(TControl* sender, bool& canClose);

 protected:
  // Each new window's handle is stirred into the document cipher's entropy pool.
  void CreateWnd() override;
  void WMHelp(TMessageRecord& message);
  void WMSysCommand(TMessageRecord& message);
  void CMShowingChanged(TMessageRecord& message);

 private:
  int32_t helpContext_ = 0;
};

// Makes a form of class F (from its stored descriptions, no owner), shows it modally and
// frees it: true when it ended with OK (modal result 1).
template <class F>
bool ExecuteDialog() {
  F* form = TForm::Create<F>(nullptr);
  bool ok = false;
  try {
    ok = form->ShowModal() == mrOk;
  } catch (...) {
    delete form;
    throw;
  }
  delete form;
  return ok;
}

// ---- The button row -------------------------------------------------------------------------

class TDlgButtons;

enum TDlgButtonKind : uint8_t { dbOK = 0, dbCancel = 1, dbApply = 2 };
inline constexpr uint8_t kNoDlgButtonKind = 255;

class TDlgButton : public TButton {
 public:
  // Owned and parented by the row's dialog: OK ("OK", result 1, Default), Cancel ("Cancel",
  // result 2, Cancel) or Apply ("Apply", result 1); its clicks go to the row.
  TDlgButton(TDlgButtons* row, uint8_t kind);
  ~TDlgButton() override;
  uint8_t Kind() const { return kind_; }
  TDlgButtons* Row() const { return row_; }

 private:
  friend class TDlgButtons;
  TDlgButtons* row_;
  uint8_t kind_;
};

using TDlgButtonClickEvent = std::function<void(TDlgButton* button, uint8_t kind)>;

class TDlgButtons : public TComponent {
  QV_PUBLISHED(TDlgButtons)

 public:
  // The dialog is the owner; its buttons go on it.
  explicit TDlgButtons(TComponent* dialog);
  ~TDlgButtons() override;

  std::string ButtonIndexes() const { return buttonIndexes_; }
  // Stored only; RebuildButtons makes the buttons. A character other than 0, 1 or 2 makes
  // no button (the others stay right-aligned).
  void SetButtonIndexes(std::string value) { buttonIndexes_ = std::move(value); }
  TDlgButtonClickEvent OnClick;

  int32_t ButtonWidth() const { return buttonWidth_; }
  int32_t ButtonHeight() const { return buttonHeight_; }
  int32_t RightMargin() const { return rightMargin_; }
  int32_t BottomMargin() const { return bottomMargin_; }
  int32_t Gap() const { return gap_; }
  // The button of a kind; nullptr when the row has none.
  TDlgButton* Button(uint8_t kind) const { return kind < 3 ? byKind_[kind] : nullptr; }
  uint8_t LastPressedKind() const { return lastPressed_; }

  // Scales the five measures for the dialog font, then RebuildButtons.
  void ScaleAndBuild();
  // Frees the buttons and makes one per character of ButtonIndexes, right-aligned at the
  // dialog's bottom in the client size it has now.
  void RebuildButtons();
  // Moves the buttons made last to the dialog's bottom right for the client size it has now:
  // a dialog whose size is set after the row was built keeps its buttons inside.
  void PlaceButtons();
  // Notes the kind as the last pressed, then OnClick.
  void ButtonClick(TDlgButton* button);
  // After a form description that holds the row: ScaleAndBuild.
  void Loaded() override;

 private:
  friend class TDlgButton;
  void Forget(TDlgButton* button);

  int32_t buttonWidth_ = 74;
  int32_t buttonHeight_ = 22;
  int32_t rightMargin_ = 8;
  int32_t bottomMargin_ = 8;
  int32_t gap_ = 6;
  std::string buttonIndexes_ = "01";
  std::vector<TDlgButton*> buttons_;
  TDlgButton* byKind_[3] = {};
  uint8_t lastPressed_ = kNoDlgButtonKind;
};

// ---- TStdDlgForm ----------------------------------------------------------------------------

class TStdDlgForm : public TFormEx {
  QV_PUBLISHED(TStdDlgForm)

 public:
  // Makes the row (its clicks to DlgButtonClick) and builds it.
  explicit TStdDlgForm(TComponent* owner);

  TDlgButtons* DlgButtons() const { return dlgButtons_; }
  // A click of the row: a sender that is not a row button ends the dialog with OK; the row's
  // own buttons have ended it through their modal results already.
  virtual void DlgButtonClick(TControl* sender);
  // The row is built again for the client size the description gave.
  void Loaded() override;
  // The row follows every change of the client size (also one made in code after the row
  // was built).
  void AlignControls(TControl* control, TRect& rect) override;

 private:
  TDlgButtons* dlgButtons_ = nullptr;
};

// ---- TShadowedForm, TPopupStayOnTopForm ------------------------------------------------------

class TShadowedForm : public TForm {
  QV_PUBLISHED(TShadowedForm)

 public:
  using TForm::TForm;

 protected:
  void CreateParams(TCreateParams& params) override;
};

class TPopupStayOnTopForm : public TShadowedForm {
  QV_PUBLISHED(TPopupStayOnTopForm)
  QV_MESSAGES(TPopupStayOnTopForm)

 public:
  using TShadowedForm::TShadowedForm;

 protected:
  void WMCancelMode(TMessageRecord& message);
  void WMActivate(TMessageRecord& message);

 private:
  // Frees the form later, once.
  void ReleaseOnce();
  bool released_ = false;
};

// ---- TCommandForm ---------------------------------------------------------------------------

class TCommandForm : public TForm {
  QV_PUBLISHED(TCommandForm)

 public:
  using TForm::TForm;
  // Every message goes to the command manager's clipboard check first, then to the form.
  void WndProc(TMessageRecord& message) override;
};

// ---- TFloatingNonModalForm ------------------------------------------------------------------

inline constexpr int32_t kNoRememberedPosition = static_cast<int32_t>(0x80000000);

class TFloatingNonModalForm : public TFormEx {
  QV_PUBLISHED(TFloatingNonModalForm)

 public:
  using TFormEx::TFormEx;

  // Nothing when visible. At the first showing the window is placed at the main window's
  // bottom (nothing remembered) or at its remembered place kept on the screen; then shown.
  void ShowFloating();

  uint8_t PlacementRows = 0;
  int32_t ShowingCount = 0;
  int32_t RememberedLeft = kNoRememberedPosition;
  int32_t RememberedTop = 0;
};

// ---- TNonFlickListBox -----------------------------------------------------------------------

// The background colour values of TNonFlickListBox that stand for others.
inline constexpr TColorRef kListSystemWindowColor = 0x80000000;   // the system window colour
inline constexpr TColorRef kListPageBackgroundColor = 0xFF000000;  // the scheme's page colour

// A list box that erases only the client area below its items (their painting covers the
// rest), so it does not flicker.
class TNonFlickListBox : public TListBox {
  QV_PUBLISHED(TNonFlickListBox)
  QV_MESSAGES(TNonFlickListBox)

 public:
  explicit TNonFlickListBox(TComponent* owner) : TListBox(owner) {}
  TColorRef BackgroundColor = kListSystemWindowColor;
  // The colour the background value stands for.
  TColorRef ResolvedBackgroundColor() const;

 protected:
  void WMEraseBkgnd(TMessageRecord& message);
};

// The classes of this file that form descriptions name (joined into ControlClasses()).
std::span<const TClassInfo* const> DialogFormClasses();

}  // namespace qv
