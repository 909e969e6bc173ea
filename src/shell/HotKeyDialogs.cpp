// The Hot Key dialog, the Choose Hot Key list and the one-line text dialog.
#include "shell/HotKeyDialogs.h"

#include <memory>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "framework/CaptionFit.h"
#include "framework/EditControls.h"
#include "framework/HotKeyEdit.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/HotKeyManager.h"

namespace qv {

namespace {

TDialogRunner gHkdRunner;

int32_t HkdRun(TStdDlgForm& form) { return gHkdRunner ? gHkdRunner(form) : form.ShowModal(); }

TCommandManager* HkdManager() { return dynamic_cast<TCommandManager*>(&CommandManager()); }

void HkdPlace(TControl* control, TWinControl* parent, int32_t left, int32_t top, int32_t width, int32_t height) {
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
}

}  // namespace

TDialogRunner SetDialogRunner(TDialogRunner runner) {
  TDialogRunner previous = std::move(gHkdRunner);
  gHkdRunner = std::move(runner);
  return previous;
}

int32_t RunHotKeyDialog(TStdDlgForm& form) { return HkdRun(form); }

int32_t PressDialogOk(TStdDlgForm& form) {
  form.SetModalResult(mrOk);
  form.DlgButtonClick(form.DlgButtons()->Button(dbOK));
  return form.ModalResult();
}

// ---- Hot Key ----

THotKeyForm::THotKeyForm(TComponent* owner) : TStdDlgForm(owner) {
  SetCaption("Hot Key");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidthProp(249);
  SetClientHeightProp(160);
  HotKey = new THotKey(this);
  HkdPlace(HotKey, this, 8, 8, 200, 21);
  ChooseBtn = new TButton(this);
  ChooseBtn->SetCaption("...");
  ChooseBtn->SetHint("Choose from the list of unused hot keys");
  HkdPlace(ChooseBtn, this, 212, 8, 29, 21);
  ChooseBtn->OnClick = [this](TControl*) {
    uint32_t chosen = 0;
    if (ChooseFreeHotKey(chosen, HotKey->SupportsComplexHotKeys)) HotKey->SetHotKey(chosen);
  };
  ClearBtn = new TButton(this);
  ClearBtn->SetCaption("Clear");
  HkdPlace(ClearBtn, this, 8, 36, 75, 23);
  ClearBtn->OnClick = [this](TControl*) { HotKey->SetHotKey(0); };
  auto* label = new TLabel(this);
  label->SetCaption(
      "Click the \"Hot key\" box above, and press\rthe required hot key on your keyboard.\rOr click the three "
      "dots button in this dialog,\rto choose from the list of unused hot keys.");
  label->SetAutoSize(false);
  HkdPlace(label, this, 8, 66, 233, 56);
  // The text's lines wrap where the dialog's font is wider than they were written for: the
  // dialog grows below to hold them.
  FitCaptions(*this);
  SetActiveControl(HotKey);
}

void THotKeyForm::DlgButtonClick(TControl* sender) {
  TStdDlgForm::DlgButtonClick(sender);
  auto* button = dynamic_cast<TDlgButton*>(sender);
  if (!button || button->Kind() != dbOK) return;
  if (!AcceptHotKey(HotKey->HotKeyCode(), StartKey, Description)) SetModalResult(mrNone);
}

bool AcceptHotKey(uint32_t key, uint32_t startKey, const std::string& description, const char* taker) {
  if (key == 0 || key == startKey) return true;
  THotKeyManager& keys = HotKeys();
  const std::string keyText = keys.HotKeyToText(key);
  if (THotKeyManager::IsReservedKey(key)) {
    ShowMessageBox(FormatText("The \"%s\" hot key is reserved. Please choose another hot key.", {keyText}),
                   mkInformation, MsgButtonBit(mbOK));
    return false;
  }
  std::string owner;
  std::function<void()> takeKey;
  if (const int32_t command = keys.FindCommand(key); command > 0) {
    TCommandManager* manager = HkdManager();
    owner = manager ? manager->GetCommandName(command, false, false, true) : std::to_string(command);
    takeKey = [&keys, command, key] { keys.RemoveCommandKey(command, key); };
  } else {
    int32_t kind = 0;
    TVarCommandParam param;
    int32_t charCode = 0;
    std::string fontName;
    std::string styleName;
    if (const int32_t line = keys.FindComplexCommandByKey(key, kind, param); line >= 0) {
      owner = TCommandManager::ParamCommandCaption(kind, param);
      takeKey = [&keys, kind, line] { keys.ComplexCommandKeys(kind).Delete(line); };
    } else if (HotKeyOwnerHooks().FindPaletteItem && HotKeyOwnerHooks().FindPaletteItem(key, styleName)) {
      owner = FormatText("Format Palette item (%s)", {styleName});
      takeKey = [key] {
        if (HotKeyOwnerHooks().ClearPaletteItemKey) HotKeyOwnerHooks().ClearPaletteItemKey(key);
      };
    } else if (const int32_t symbol = keys.FindSymbolByKey(key, charCode, fontName); symbol >= 0) {
      owner = FormatText("'%s' symbol #%d", {fontName, charCode});
      takeKey = [&keys, symbol] { keys.SymbolKeys().Delete(symbol); };
    }
  }
  if (!takeKey) return true;
  const int32_t answer = ShowMessageBox(
      FormatText("The \"%s\" hot key is already assigned to the \"%s\" command.\rWould you like to reassign this hot "
                 "key to %s?",
                 {keyText, owner, FormatText(taker, {description})}),
      mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo));
  if (answer != mrYes) return false;
  takeKey();
  return true;
}

THotKeyOwnerHooks& HotKeyOwnerHooks() {
  static THotKeyOwnerHooks hooks;
  return hooks;
}

bool EditHotKey(uint32_t& key, const std::string& description, bool allowChords) {
  std::unique_ptr<THotKeyForm> form(new THotKeyForm(nullptr));
  form->HotKey->SupportsComplexHotKeys = allowChords;
  form->HotKey->SetHotKey(key);
  form->StartKey = key;
  form->Description = description;
  if (HkdRun(*form) != mrOk) return false;
  key = form->HotKey->HotKeyCode();
  return true;
}

// ---- Choose Hot Key ----

TChooseHotKeyFrm::TChooseHotKeyFrm(TComponent* owner) : TStdDlgForm(owner) {
  SetCaption("Choose Hot Key");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidthProp(195);
  SetClientHeightProp(267);
  LstBx = new TListBox(this);
  HkdPlace(LstBx, this, 8, 8, 179, 215);
  LstBx->OnDblClick = [this](TControl*) {
    if (LstBx->GetItemIndex() >= 0) SetModalResult(mrOk);
  };
  SetActiveControl(LstBx);
}

bool ChooseFreeHotKey(uint32_t& key, bool withChords) {
  std::vector<uint32_t> free;
  HotKeys().ListFreeKeys(free, withChords);
  std::unique_ptr<TChooseHotKeyFrm> form(new TChooseHotKeyFrm(nullptr));
  for (uint32_t code : free) form->LstBx->Items()->Add(HotKeys().HotKeyToText(code));
  if (!free.empty()) form->LstBx->SetItemIndex(0);
  if (HkdRun(*form) != mrOk) return false;
  const int32_t index = form->LstBx->GetItemIndex();
  if (index < 0 || static_cast<size_t>(index) >= free.size()) return false;
  key = free[static_cast<size_t>(index)];
  return true;
}

// ---- One-line text ----

const TClassInfo& TStrEditForm::StaticClass() {
  static const TFieldInfo fields[] = {
      Field<&TStrEditForm::StrEdt>("StrEdt"),
  };
  static const TClassInfo info = ClassInfoOf<TStrEditForm, TStdDlgForm>("TStrEditForm", {}, fields);
  return info;
}

TStrEditForm::TStrEditForm(TComponent* owner) : TStdDlgForm(owner) {}

void TStrEditForm::DlgButtonClick(TControl* sender) {
  TStdDlgForm::DlgButtonClick(sender);
  auto* button = dynamic_cast<TDlgButton*>(sender);
  if (!button || button->Kind() != dbOK || !Validator) return;
  std::string text = StrEdt->GetCaption();
  if (!Validator(text)) {
    SetModalResult(mrNone);
    SetActiveControl(StrEdt);
    return;
  }
  StrEdt->SetCaption(text);
}

bool EditString(std::string& text, const std::string& caption, TStringValidator validator) {
  std::unique_ptr<TStrEditForm> form(TForm::Create<TStrEditForm>(nullptr));
  if (!form->StrEdt) throw Exception("The one-line text dialog has no edit.");
  form->SetCaption(caption);
  form->StrEdt->SetCaption(text);
  form->Validator = std::move(validator);
  if (HkdRun(*form) != mrOk) return false;
  text = form->StrEdt->GetCaption();
  return true;
}

}  // namespace qv
