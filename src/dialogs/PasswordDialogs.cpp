#include "dialogs/PasswordDialogs.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "dialogs/DialogParts.h"
#include "formats/rtf/Encrypt.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumUtils.h"
#include "framework/CaptionFit.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

using namespace dialog_parts;

constexpr const char* kRamNote =
    "For maximum security, this password will be encrypted and stored in RAM for the current Quorvane "
    "working session only. No password will ever be saved to your hard disk.";

// A label of fixed size whose text wraps.
TLabel* PasswordNote(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, int32_t width,
                     int32_t height, const std::string& text, bool bold = false) {
  auto* label = new TLabel(owner);
  label->SetAutoSize(false);
  label->SetCaption(text);
  label->SetBounds(left, top, width, height);
  if (bold) label->Font().ApplyStyleBits(fsBold);
  label->SetParent(parent);
  return label;
}

// Each control below the one before it, as high as its caption needs (at least its height).
void PasswordStack(int32_t top, std::initializer_list<std::pair<TControl*, int32_t>> controls) {
  for (const auto& [control, gap] : controls) {
    top += gap;
    const int32_t height = std::max(control->Height(), CaptionNeedHeight(control, control->Width()));
    control->SetBounds(control->Left(), top, control->Width(), height);
    top += height;
  }
}

TEdit* PasswordEdit(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, int32_t width) {
  auto* edit = PlaceControl<TEdit>(owner, parent, left, top, width, 21);
  edit->SetPasswordChar('*');
  edit->SetMaxLength(kMaxPasswordLength);
  return edit;
}

// The dialogs are the user's own exchange even where the code that asks (the loader of a file
// previewed in a file dialog) keeps its other messages quiet: their checks must be seen.
class TPasswordMessagesShown {
 public:
  TPasswordMessagesShown() : previous_(SuppressMessageBoxes()) { SetSuppressMessageBoxes(false); }
  ~TPasswordMessagesShown() { SetSuppressMessageBoxes(previous_); }
  TPasswordMessagesShown(const TPasswordMessagesShown&) = delete;
  TPasswordMessagesShown& operator=(const TPasswordMessagesShown&) = delete;

 private:
  bool previous_;
};

void WipeString(std::string& text) {
  WipeBytes(text.data(), text.size());
  text.clear();
}

}  // namespace

TSecretBytes EditSecret(TEdit* edit) {
  std::string text = edit->GetCaption();
  TSecretBytes secret = TSecretBytes::FromText(text);
  WipeString(text);
  return secret;
}

void WipeEdit(TEdit* edit) {
  std::string text = edit->GetCaption();
  if (text.empty()) return;
  std::string blank(text.size(), ' ');
  WipeString(text);
  edit->SetCaption(blank);
  edit->SetCaption("");
}

// ---- The shared base ----

TPasswordFormBase::TPasswordFormBase(TComponent* owner) : TStdDlgForm(owner) {
  SetCaption("Specify Password");
  SetPosition(poScreenCenter);
  lastKeyTick_ = CurrentTickCount();
  OnMouseMove = [this](TControl*, TShiftState, int32_t x, int32_t y) { PointerMoved(x, y); };
}

TPasswordFormBase::~TPasswordFormBase() {
  // The edits' texts do not outlive the dialog.
  for (int32_t i = 0; i < GetControlCount(); ++i)
    if (auto* edit = dynamic_cast<TEdit*>(GetControl(i))) WipeEdit(edit);
}

void TPasswordFormBase::PointerMoved(int32_t x, int32_t y) {
  EncryptionManager().AddEntropy(static_cast<uint8_t>(x + y));
}

void TPasswordFormBase::PasswordKey() {
  const uint32_t now = CurrentTickCount();
  EncryptionManager().AddEntropy(static_cast<uint8_t>(now - lastKeyTick_));
  lastKeyTick_ = now;
}

void TPasswordFormBase::WatchEdit(TEdit* edit) {
  edit->OnKeyPress = [this](TControl*, char&) { PasswordKey(); };
  edit->OnMouseMove = [this, edit](TControl*, TShiftState, int32_t x, int32_t y) {
    PointerMoved(x + edit->Left(), y + edit->Top());
  };
}

void TPasswordFormBase::MarkCancelAsClose() {
  if (TDlgButton* cancel = DlgButtons()->Button(dbCancel)) cancel->SetCaption("Close");
  closing_ = true;
}

void TPasswordFormBase::DlgButtonClick(TControl* sender) {
  if (OkButton(sender)) {
    if (!CanClose()) {
      SetModalResult(mrNone);
      return;
    }
    Remember();
  } else if (CancelButton(sender) && closing_) {
    Remember();
    closed_ = true;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

// ---- Saving ----

TEncPswdForSavingForm::TEncPswdForSavingForm(TComponent* owner) : TPasswordFormBase(owner) {
  SetClientSize(422, 284);
  DlgButtons()->RebuildButtons();
  TLabel* intro = PasswordNote(this, this, 10, 10, 402, 30,
                               "Please specify the password you would like to use to open this document in "
                               "future (Quorvane passwords are case sensitive).");
  PasswordEdt = PasswordEdit(this, this, 150, 46, 262);
  TLabel* passwordLbl = PlaceLabel(this, this, 10, 49, "&Enter password:", PasswordEdt);
  RetypePasswordEdt = PasswordEdit(this, this, 150, 74, 262);
  TLabel* retypeLbl = PlaceLabel(this, this, 10, 77, "&Re-enter password:", RetypePasswordEdt);
  MemChkBx = PlaceControl<TCheckBox>(this, this, 10, 104, 402, 17,
                                     "&Suggest this password when creating other encrypted documents.");
  MemChkBx->Font().ApplyStyleBits(fsBold);
  TLabel* ramNote = PasswordNote(this, this, 10, 128, 402, 26, kRamNote);
  TLabel* attention = PasswordNote(this, this, 10, 178, 402, 40,
               "Attention! Quorvane uses a very strong type of encryption which cannot be cracked. Safeguard your "
               "password very carefully. If you lose a document password, you will not be able to open that "
               "document and access the information inside. Please be cautious!",
               true);
  // The texts take the lines they need in the dialog font; each edit stays on its label's row.
  PasswordStack(10, {{intro, 0}});
  const int32_t shift = intro->Top() + intro->Height() - 40;
  for (TControl* c : std::initializer_list<TControl*>{PasswordEdt, passwordLbl, RetypePasswordEdt, retypeLbl})
    c->SetBounds(c->Left(), c->Top() + shift, c->Width(), c->Height());
  PasswordStack(RetypePasswordEdt->Top() + RetypePasswordEdt->Height(), {{MemChkBx, 10}, {ramNote, 8}, {attention, 10}});
  WatchEdit(PasswordEdt);
  WatchEdit(RetypePasswordEdt);
  // 1. The suggested password fills both edits.
  if (TEncryptionManager::SuggestSavingPassword() && !EncryptionManager().SavingPassword().empty()) {
    TSecretBytes plain = EncryptionManager().DecryptText(EncryptionManager().SavingPassword().Span());
    std::string text(reinterpret_cast<const char*>(plain.data()), plain.size());
    PasswordEdt->SetCaption(text);
    RetypePasswordEdt->SetCaption(text);
    WipeString(text);
  }
  MemChkBx->SetChecked(TEncryptionManager::SuggestSavingPassword());
  MemChkBx->OnClick = [this](TControl* s) { MemChkBxClick(s); };
  SetActiveControl(PasswordEdt);
}

void TEncPswdForSavingForm::MemChkBxClick(TControl*) {
  TEncryptionManager::SetSuggestSavingPassword(MemChkBx->Checked());
  if (MemChkBx->Checked()) Remember();
  MarkCancelAsClose();
}

bool TEncPswdForSavingForm::CanClose() {
  // Each refusal clears what the check says and puts the focus where the user types next.
  auto refuse = [this](const std::string& text, uint8_t kind, bool clearPassword, bool clearRetyped, TEdit* focus) {
    if (clearPassword) WipeEdit(PasswordEdt);
    if (clearRetyped) WipeEdit(RetypePasswordEdt);
    ShowMessageBox(text, kind, MsgButtonBit(mbOK));
    if (focus->CanFocus()) focus->SetFocus();
    return false;
  };
  TSecretBytes password = EditSecret(PasswordEdt), retyped = EditSecret(RetypePasswordEdt);
  if (password.empty()) return refuse(kPasswordBlank, mkInformation, false, true, PasswordEdt);
  if (static_cast<int32_t>(password.size()) < kMinPasswordLength)
    return refuse(FormatText(kPasswordTooShort, {kMinPasswordLength}), mkInformation, true, true, PasswordEdt);
  if (retyped.empty()) return refuse(kPasswordReenter, mkInformation, false, false, RetypePasswordEdt);
  // Case counts: the bytes as typed are compared.
  if (!password.SameAs(retyped.Span())) return refuse(kPasswordMismatch, mkWarning, true, true, PasswordEdt);
  return true;
}

void TEncPswdForSavingForm::Remember() {
  TSecretBytes plain = EditSecret(PasswordEdt);
  EncryptionManager().SetSavingPassword(EncryptionManager().EncryptText(plain.Span()));
}

// ---- Opening ----

TEncPswdForOpeningForm::TEncPswdForOpeningForm(TComponent* owner) : TPasswordFormBase(owner) {
  SetClientSize(296, 195);
  DlgButtons()->RebuildButtons();
  PasswordEdt = PasswordEdit(this, this, 10, 30, 276);
  TLabel* prompt = PasswordNote(this, this, 10, 10, 276, 17, "This document is password-protected. Specify &password:");
  prompt->SetFocusControl(PasswordEdt);
  MemChkBx = PlaceControl<TCheckBox>(this, this, 10, 60, 276, 17, "Try opening &all encrypted documents with this password.");
  MemChkBx->Font().ApplyStyleBits(fsBold);
  TLabel* ramNote = PasswordNote(this, this, 10, 98, 276, 26, kRamNote);
  // The texts take the lines they need in the dialog font, one below the other.
  PasswordStack(10, {{prompt, 0}, {PasswordEdt, 3}, {MemChkBx, 10}, {ramNote, 8}});
  WatchEdit(PasswordEdt);
  MemChkBx->SetChecked(TEncryptionManager::TryOpeningPassword());
  MemChkBx->OnClick = [this](TControl* s) { MemChkBxClick(s); };
  SetActiveControl(PasswordEdt);
}

void TEncPswdForOpeningForm::MemChkBxClick(TControl*) {
  TEncryptionManager::SetTryOpeningPassword(MemChkBx->Checked());
  if (MemChkBx->Checked()) Remember();
  MarkCancelAsClose();
}

bool TEncPswdForOpeningForm::CanClose() {
  if (!PasswordEdt->GetCaption().empty()) return true;
  ShowMessageBox(kPasswordBlank, mkInformation, MsgButtonBit(mbOK));
  if (PasswordEdt->CanFocus()) PasswordEdt->SetFocus();
  return false;
}

void TEncPswdForOpeningForm::Remember() {
  TSecretBytes plain = EditSecret(PasswordEdt);
  EncryptionManager().SetOpeningPassword(EncryptionManager().EncryptText(plain.Span()));
}

// ---- The routines ----

bool AskPasswordForSaving(TSecretBytes& password) {
  TPasswordMessagesShown shown;
  TEncPswdForSavingForm form(nullptr);
  if (form.ShowModal() != mrOk) return false;
  password = EditSecret(form.PasswordEdt);
  return true;
}

bool AskPasswordForOpening(TSecretBytes& password) {
  TPasswordMessagesShown shown;
  TEncPswdForOpeningForm form(nullptr);
  if (form.ShowModal() != mrOk) return false;
  password = EditSecret(form.PasswordEdt);
  return true;
}

}  // namespace qv
