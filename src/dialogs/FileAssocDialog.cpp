/*
 * Lets the user make the program the default for a file extension or give one up again.
 * TAssociateModel asks the question, makes the change and reports it; TAssociateForm shows the
 * model's two lists and passes on the typed or picked extension. After a successful change the
 * model has already reread its lists, and the form must then call FillLists, since its controls
 * hold copies.
 */
#include "dialogs/FileAssocDialog.h"

#include <algorithm>

#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogBuild.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"

namespace qv {

namespace {
// Any one character of separators ends a piece. Empty pieces are skipped and one leading dot is
// dropped: ".txt  doc" split at blanks gives "txt" and "doc".
std::vector<std::string> SplitAssocText(const std::string& text, const std::string& separators) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find_first_of(separators, start);
    std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!part.empty() && part.front() == '.') part.erase(0, 1);
    if (!part.empty()) parts.push_back(part);
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Changes A to Z only, whatever the locale; the bytes of other UTF-8 letters stay as they are.
std::string AssocLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string TrimAssocText(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Any result other than Yes counts as a refusal.
bool AskAssocQuestion(const std::string& text) {
  return ShowMessageBox(text, mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) == mrYes;
}
}  // namespace

// The associated list comes first because the offers are what it leaves over. Its duplicates are
// dropped by exact spelling, while the offers are compared without case: with "TXT" associated,
// "txt" is no longer offered.
void TAssociateModel::Fill() {
  Associated.clear();
  for (const std::string& ext : SplitAssocText(AssociatedExtensionList(), " \t\r\n"))
    if (ExtensionAssociatedWithProgram(ext) &&
        std::find(Associated.begin(), Associated.end(), ext) == Associated.end())
      Associated.push_back(ext);
  std::sort(Associated.begin(), Associated.end());
  Offered.clear();
  for (const std::string& ext : SplitAssocText(kOfferedAssocExtensions, ",")) {
    bool listed = false;
    for (const std::string& done : Associated) listed = listed || AssocLower(done) == AssocLower(ext);
    if (!listed) Offered.push_back(ext);
  }
}

// The user is asked before the extension is tested, so a Yes can still end in the "no file type"
// report. Each false return leaves both lists untouched.
bool TAssociateModel::Associate(const std::string& typed) {
  if (typed.empty()) {
    ShowInformation(kNoExtensionGiven);
    return false;
  }
  if (!AskAssocQuestion(FormatText(
          "Are you sure that you want Quorvane to be the default application for files with the \"%s\" extension?",
          {typed})))
    return false;
  // A text that is no extension, or one the desktop knows no type for, cannot be associated:
  // say so instead of reporting a success.
  if (!IsPlainExtension(typed) || ExtensionMimeTypes(typed).empty()) {
    ShowInformation(FormatText("Quorvane cannot be associated with \"%s\": no file type is known for it.", {typed}));
    return false;
  }
  RegisterFileTypes(paths_);
  AssociateFileExtension(typed, true, paths_);
  // Rereads instead of adding the typed text, so the lists show what the settings and the desktop
  // report afterwards.
  Fill();
  ShowInformation(FormatText(
      "File association complete. Quorvane is now the default application for files with \"%s\" extension.",
      {typed}));
  return true;
}

bool TAssociateModel::Dissociate(const std::string& extension) {
  if (extension.empty()) return false;
  if (!AskAssocQuestion(FormatText(
          "Are you sure that you want Quorvane to dissociate itself from files with \"%s\" extension?", {extension})))
    return false;
  UnassociateExtension(extension);
  Fill();
  ShowInformation(FormatText("Operation complete. Quorvane is no longer associated with \"%s\" files.", {extension}));
  return true;
}

// Model is built, and so filled, before the body runs; FillLists can copy from it once both list
// controls exist.
TAssociateForm::TAssociateForm(TComponent* owner, const TAssociationPaths& paths) : TFormEx(owner), Model(paths) {
  SetCaption("File Associations");
  SetBorderStyle(bsDialog);
  SetClientSize(420, 330);
  SetPosition(poScreenCenter);
  auto text = [this](int32_t top, const char* caption) {
    auto* label = new TLabel(this);
    label->SetAutoSize(false);
    label->SetCaption(caption);
    label->SetBounds(8, top, 404, 44);
    label->SetParent(this);
  };
  text(8,
       "Quorvane can be associated with any text file type.\rPlease make a selection in the drop-down list below "
       "or type your choice of file extension, then press \"Associate\".");
  ExtCmbBx = PlaceControl<TComboBox>(this, this, 110, 58, 150, 21);
  PlaceLabel(this, this, 8, 61, "File &extension:", ExtCmbBx);
  ExtCmbBx->SetStyle(csDropDown);
  AssociateBtn = PlaceControl<TButton>(this, this, 290, 57, 122, 23, "Associate...");
  text(100,
       "Quorvane is currently associated with the following document types.\rTo dissociate Quorvane from any of "
       "these file extensions, please make your choice, then press \"Dissociate\".");
  ExtLstBx = PlaceControl<TListBox>(this, this, 110, 150, 150, 130);
  PlaceLabel(this, this, 8, 150, "File e&xtensions:", ExtLstBx);
  DissociateBtn = PlaceControl<TButton>(this, this, 290, 150, 122, 23, "Dissociate...");
  CloseBtn = PlaceControl<TButton>(this, this, 338, 298, 74, 23, "Close");
  CloseBtn->SetModalResult(mrOk);
  CloseBtn->SetCancel(true);
  // The default button follows the focus, so Enter associates from the drop-down and dissociates
  // from the list.
  ExtCmbBx->OnEnter = [this](TControl*) { AssociateBtn->SetDefault(true); };
  ExtCmbBx->OnExit = [this](TControl*) { AssociateBtn->SetDefault(false); };
  ExtLstBx->OnEnter = [this](TControl*) { DissociateBtn->SetDefault(true); };
  ExtLstBx->OnExit = [this](TControl*) { DissociateBtn->SetDefault(false); };
  AssociateBtn->OnClick = [this](TControl*) { AssociateClick(); };
  DissociateBtn->OnClick = [this](TControl*) { DissociateClick(); };
  FillLists();
  SetActiveControl(ExtCmbBx);
}

// Selects the first entry so that Dissociate has a target at once; with nothing associated, list
// and button are disabled together.
void TAssociateForm::FillLists() {
  ExtLstBx->Items()->Clear();
  for (const std::string& ext : Model.Associated) ExtLstBx->Items()->Add(ext);
  const bool any = !Model.Associated.empty();
  if (any) ExtLstBx->SetItemIndex(0);
  ExtLstBx->SetEnabled(any);
  DissociateBtn->SetEnabled(any);
  ExtCmbBx->Items()->Clear();
  for (const std::string& ext : Model.Offered) ExtCmbBx->Items()->Add(ext);
}

// A text of blanks is trimmed to "" and gets the "specify" message. After a refusal the typed text
// stays, ready to be corrected.
void TAssociateForm::AssociateClick() {
  if (Model.Associate(TrimAssocText(ExtCmbBx->GetCaption()))) {
    FillLists();
    ExtCmbBx->SetCaption("");
  }
  if (ExtCmbBx->CanFocus()) ExtCmbBx->SetFocus();
}

void TAssociateForm::DissociateClick() {
  const int32_t index = ExtLstBx->GetItemIndex();
  if (index >= 0 && Model.Dissociate(ExtLstBx->Items()->Get(index))) FillLists();
  // Dissociating the last entry has just disabled the list, hence the test before the focus is
  // set.
  if (ExtLstBx->CanFocus()) ExtLstBx->SetFocus();
}

// The modal result is ignored: each change took effect at its own click, so closing has nothing to
// confirm or undo.
void ExecuteFileAssociationsDialog(const TAssociationPaths& paths) {
  TAssociateForm form(nullptr, paths);
  form.ShowModal();
}

}  // namespace qv
