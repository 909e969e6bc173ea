#include "dialogs/IndexEntryDialog.h"

#include <algorithm>

#include "document/model/DocObject.h"
#include "document/model/FieldInstructions.h"
#include "document/structure/FieldIndex.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/TextUtils.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

std::u16string Trimmed(std::u16string text) {
  TrimWideSpacesInPlace(text);
  return text;
}

std::u16string Quoted(const std::u16string& text) { return u"\"" + EscapeFieldArgument(text) + u"\""; }

// Text with every blank taken out: the colon checks look through spaces.
std::u16string WithoutSpaces(std::u16string text) {
  text.erase(std::remove(text.begin(), text.end(), u' '), text.end());
  return text;
}

}  // namespace

TXEForm::TXEForm(TComponent* owner, TDoc* doc, const std::u16string& instruction, int32_t mode)
    : TFormEx(owner), Doc(doc), Mode(mode) {
  SetCaption(mode == 1 ? "Modify Index Entry" : "Mark Index Entry");
  SetHelpContext(37650 + mode);
  SetBorderStyle(bsDialog);
  SetClientSize(393, 329);
  SetPosition(poScreenCenter);
  XEEdt = PlaceControl<TEditW>(this, this, 8, 26, 377, 21);
  PlaceLabel(this, this, 8, 8, "Index &entry:", XEEdt);
  // The note on two lines (labels do not wrap).
  PlaceControl<TLabel>(this, this, 8, 52, 377, 15, "Separate subentries with colons. For example, \"mammals:bears\"");
  PlaceControl<TLabel>(this, this, 8, 68, 377, 15, "or \"mammals:bears:brown bear\"");
  auto* refBox = PlaceControl<TGroupBox>(this, this, 8, 88, 377, 124, "Reference type:");
  Ref1Btn = PlaceControl<TRadioButton>(this, refBox, 10, 20, 200, 17, "Current &page");
  Ref2Btn = PlaceControl<TRadioButton>(this, refBox, 10, 44, 130, 17, "&Cross-reference:");
  CrossRefEdt = PlaceControl<TEditW>(this, refBox, 144, 42, 222, 21);
  Ref3Btn = PlaceControl<TRadioButton>(this, refBox, 10, 70, 200, 17, "Page &range");
  BookmarkCmbBx = PlaceControl<TComboBox>(this, refBox, 144, 92, 222, 21);
  PlaceLabel(this, refBox, 28, 95, "Book&mark:", BookmarkCmbBx);
  auto* formatBox = PlaceControl<TGroupBox>(this, this, 8, 218, 377, 68, "Format page number in");
  BChkBx = PlaceControl<TCheckBox>(this, formatBox, 10, 20, 150, 17, "&bold");
  IChkBx = PlaceControl<TCheckBox>(this, formatBox, 10, 42, 150, 17, "&italic");
  MarkBtn = PlaceControl<TButton>(this, this, 151, 298, 74, 23, "Mark");
  MarkAllBtn = PlaceControl<TButton>(this, this, 231, 298, 74, 23, "Mark &All");
  CancelBtn = PlaceControl<TButton>(this, this, 311, 298, 74, 23, "Cancel");
  MarkBtn->SetDefault(true);
  CancelBtn->SetCancel(true);
  CancelBtn->SetModalResult(mrCancel);
  MarkBtn->OnClick = [this](TControl*) { MarkBtnClick(false); };
  MarkAllBtn->OnClick = [this](TControl*) { MarkBtnClick(true); };
  if (mode == 1) {
    MarkBtn->SetCaption("OK");
    MarkBtn->SetBounds(MarkAllBtn->Left(), MarkAllBtn->Top(), MarkAllBtn->Width(), MarkAllBtn->Height());
    MarkAllBtn->SetVisible(false);
  }
  // The bookmark names, in document order.
  if (Doc) {
    UpdateFieldIndex(*Doc);
    for (int32_t i = 0; i < Doc->BookmarkNames.GetCount(); ++i) BookmarkCmbBx->Items()->Add(Doc->BookmarkNames.Get(i));
  }
  TXEOptions options;
  ParseXEInstruction(instruction, options);
  XEEdt->SetTextW(options.Text);
  if (!options.CrossReference.empty()) {
    Ref2Btn->SetChecked(true);
    CrossRefEdt->SetTextW(options.CrossReference);
  } else {
    CrossRefEdt->SetTextW(u"See ");
    if (!options.PageRangeBookmark.empty()) {
      Ref3Btn->SetChecked(true);
      BookmarkCmbBx->SetCaption(options.PageRangeBookmark);
    } else {
      Ref1Btn->SetChecked(true);
    }
  }
  BChkBx->SetChecked(options.BoldPageNumber);
  IChkBx->SetChecked(options.ItalicPageNumber);
  // Entering an edit chooses its reference type; entering a reference type moves on to its
  // edit.
  CrossRefEdt->OnEnter = [this](TControl*) { Ref2Btn->SetChecked(true); };
  BookmarkCmbBx->OnEnter = [this](TControl*) { Ref3Btn->SetChecked(true); };
  Ref2Btn->OnEnter = [this](TControl*) {
    if (CrossRefEdt->CanFocus()) CrossRefEdt->SetFocus();
  };
  Ref3Btn->OnEnter = [this](TControl*) {
    if (BookmarkCmbBx->CanFocus()) BookmarkCmbBx->SetFocus();
  };
  SetActiveControl(XEEdt);
}

bool TXEForm::CanMark(bool all) {
  const auto refuse = [this](const std::string& text, TWinControl* focus) {
    ShowInformation(text);
    if (focus) SetActiveControl(focus);
    return false;
  };
  if (all && !Ref1Btn->Checked()) return refuse(kXEOnlyCurrentPage, nullptr);
  const std::u16string entry = XEEdt->GetTextW();
  if (Trimmed(entry).empty()) return refuse(kXEEmpty, XEEdt);
  const std::u16string bare = WithoutSpaces(entry);
  if (bare.find(u"::") != std::u16string::npos || bare.front() == u':' || bare.back() == u':')
    return refuse(kXEInvalid, XEEdt);
  if (Ref2Btn->Checked() && CrossRefEdt->GetTextW().empty()) return refuse(kXECrossRefEmpty, CrossRefEdt);
  if (Ref3Btn->Checked()) {
    std::string name = BookmarkCmbBx->GetCaption();
    TrimSpacesInPlace(name);
    if (name.empty()) return refuse(kXENoBookmarkName, BookmarkCmbBx);
    if (!Doc || !BookmarkExists(*Doc, name, nullptr)) {
      const int32_t answer = ShowMessageBox(FormatText(kXEMissingBookmark, {name}), mkConfirmation, kButtonsYesNo);
      if (answer != mrYes) {
        SetActiveControl(BookmarkCmbBx);
        return false;
      }
    }
  }
  return true;
}

std::u16string TXEForm::BuildInstruction() {
  std::u16string code = u"XE " + Quoted(XEEdt->GetTextW());
  if (Ref2Btn->Checked()) {
    code += u" \\t " + Quoted(CrossRefEdt->GetTextW());
  } else if (Ref3Btn->Checked()) {
    std::string name = BookmarkCmbBx->GetCaption();
    TrimSpacesInPlace(name);
    code += u" \\r " + Quoted(SystemToWide(name));
  }
  if (BChkBx->Checked()) code += u" \\b";
  if (IChkBx->Checked()) code += u" \\i";
  return code;
}

void TXEForm::MarkBtnClick(bool all) {
  SetModalResult(CanMark(all) ? (all ? mrAll : mrOk) : mrNone);
}

int32_t ExecuteIndexEntryDialog(TDoc* doc, std::u16string& instruction, int32_t mode) {
  TXEForm form(nullptr, doc, instruction, mode);
  const int32_t result = form.ShowModal();
  if (result != kXEMark && result != kXEMarkAll) return kXECancel;
  instruction = form.BuildInstruction();
  return result;
}

}  // namespace qv
