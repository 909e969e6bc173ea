// "Specify Password": the password of a document saved encrypted (typed twice, at least 8
// characters) and the one of an encrypted document being opened. Either can be remembered,
// scrambled in memory by the encryption manager, for the rest of the run. Passwords never
// reach the settings, a file or a log; every plain copy the dialogs make is wiped.
#pragma once

#include <cstdint>

#include "foundation/SecretBytes.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/StandardControls.h"

namespace qv {

inline constexpr int32_t kMinPasswordLength = 8;
inline constexpr int32_t kMaxPasswordLength = 64;

// The texts of the checks.
inline constexpr const char* kPasswordBlank = "Please specify a non-blank password.";
inline constexpr const char* kPasswordTooShort = "The password cannot be shorter than %d characters.";
inline constexpr const char* kPasswordReenter = "Please reenter password.";
inline constexpr const char* kPasswordMismatch = "Both password entries must match.";

// The edit's text as secret bytes; the plain copy read from the edit is wiped.
TSecretBytes EditSecret(TEdit* edit);
// Empties the edit, overwriting its text first.
void WipeEdit(TEdit* edit);

// What both forms share: entropy from the pointer and key timing, and the Cancel button
// turned into "Close" once the remember box was clicked.
class TPasswordFormBase : public TStdDlgForm {
 public:
  explicit TPasswordFormBase(TComponent* owner);
  ~TPasswordFormBase() override;
  TCheckBox* MemChkBx = nullptr;
  // The dialog ends through "Close" (the Cancel button after the remember box was clicked).
  bool ClosedThroughClose() const { return closed_; }
  void DlgButtonClick(TControl* sender) override;
  // The entropy steps (public for the tests): a pointer position, a key press in an edit.
  void PointerMoved(int32_t x, int32_t y);
  void PasswordKey();

 protected:
  // The OK checks; false keeps the dialog open.
  virtual bool CanClose() = 0;
  // Remembers the password typed (on OK and on "Close").
  virtual void Remember() = 0;
  void MarkCancelAsClose();
  void WatchEdit(TEdit* edit);
  uint32_t lastKeyTick_ = 0;
  bool closing_ = false;  // the Cancel button reads "Close"
  bool closed_ = false;
};

class TEncPswdForSavingForm : public TPasswordFormBase {
 public:
  explicit TEncPswdForSavingForm(TComponent* owner);
  TEdit* PasswordEdt = nullptr;
  TEdit* RetypePasswordEdt = nullptr;
  void MemChkBxClick(TControl* sender);
  bool CanClose() override;
  void Remember() override;
};

class TEncPswdForOpeningForm : public TPasswordFormBase {
 public:
  explicit TEncPswdForOpeningForm(TComponent* owner);
  TEdit* PasswordEdt = nullptr;
  void MemChkBxClick(TControl* sender);
  bool CanClose() override;
  void Remember() override;
};

// True on OK, with the password typed (its bytes as typed).
bool AskPasswordForSaving(TSecretBytes& password);
bool AskPasswordForOpening(TSecretBytes& password);

}  // namespace qv
