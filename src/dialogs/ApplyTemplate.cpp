/*
 * Lets the user pick a source document and applies its first section's page settings and its
 * styles to the active document. The form keeps one invariant: Applied names the row whose
 * operation is in the document now, or is -1. Selecting a row with preview on, double-clicking or
 * pressing OK leads to ApplySelected, which loads the source if needed, reverts the previous one
 * and applies the new one. The caller's function reverts whatever is still applied when the dialog
 * is not accepted.
 */
#include "dialogs/ApplyTemplate.h"

#include <algorithm>

#include "dialogs/DialogParts.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Operations.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionSteps.h"
#include "document/model/Document.h"
#include "document/model/Styles.h"
#include "foundation/CompareText.h"
#include "foundation/FormatText.h"
#include "foundation/Options.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

using namespace dialog_parts;

// Where the dialog was last closed (none before the first time).
struct TApplyTemplatePlace {
  bool Known = false;
  int32_t Left = 0;
  int32_t Top = 0;
};

// One static record serves every run of the dialog, so the position lasts as long as the program
// does.
TApplyTemplatePlace& ApplyTemplatePlace() {
  static TApplyTemplatePlace place;
  return place;
}

}  // namespace

std::string TemplateSourceCaption(const TTemplateSource& source) {
  return FormatText(source.IsTemplate ? "Template \"%s\"" : "Document \"%s\"", {source.Name});
}

bool ApplyTemplateSource(TDoc& doc, TDoc& source) {
  // A document cannot be its own source, and both sides need a style list.
  if (&doc == &source || !doc.Styles || !source.Styles) return false;
  return RunAsOneOperation(doc, kApplyTemplateCaption, [&] {
    // The page settings of the source's first section over the whole main text.
    if (source.SectionCount() > 0 && doc.SectionCount() > 0) {
      const int32_t last = doc.SectionAt(doc.SectionCount() - 1)->LastPar;
      // The range runs from paragraph 0 to the last section's last paragraph, and a negative end
      // is raised to 0.
      ChangePageSettings(doc, source.SectionAt(0)->PageSetup, 0, std::max(last, 0));
    }
    // The source's styles into a copy of the document's list, same names replaced.
    auto styles = std::make_unique<TStyleList>(&doc);
    // The import works on a copy, so the document's own list stays untouched until
    // ReplaceStyleList is given the finished one.
    styles->Assign(*doc.Styles);
    TImportStylesInfo import;
    import.Mode = 1;
    import.Source = source.Styles;
    for (int32_t i = 0; i < source.Styles->Count(); ++i) import.Requested.push_back(i);
    // This leaves only the lambda: the page settings step above has already run, and
    // RunAsOneOperation still decides the result.
    if (!styles->Import(import, false)) return;
    auto* info = new TFormatStyleListInfo;
    info->NewStyles = std::move(styles);
    info->Changed = import.Replaced;
    ReplaceStyleList(doc, nullptr, nullptr, info);
  });
}

TApplyTemplateForm::TApplyTemplateForm(TComponent* owner, TDoc& doc, std::vector<TTemplateSource> sources,
                                       TApplyTemplateHooks hooks)
    : TStdDlgForm(owner), Doc(doc), Hooks(std::move(hooks)) {
  SetCaption("Apply Document Template");
  SetClientSize(319, 232);
  const TApplyTemplatePlace& place = ApplyTemplatePlace();
  if (place.Known) {
    SetLeft(place.Left);
    SetTop(place.Top);
  } else {
    SetPosition(poScreenCenter);
  }
  DlgButtons()->RebuildButtons();
  auto* note = new TLabel(this);
  note->SetAutoSize(false);
  note->SetCaption(
      "Please choose from the list below the &document or template whose styles and page settings you wish to "
      "apply to the active document:");
  note->Font().ApplyStyleBits(fsBold);
  note->SetBounds(8, 8, 303, 44);
  note->SetParent(this);
  DocLstBx = PlaceControl<TListBox>(this, this, 8, 56, 303, 110);
  note->SetFocusControl(DocLstBx);
  PreviewChkBx = PlaceControl<TCheckBox>(this, this, 8, 174, 200, 17, "Enable &preview");
  // The sources sorted by their captions.
  std::stable_sort(sources.begin(), sources.end(), [](const TTemplateSource& a, const TTemplateSource& b) {
    // The sort is stable, so sources that compare equal keep the order in which the caller passed
    // them.
    return CompareTextFolded(TemplateSourceCaption(a), TemplateSourceCaption(b)) < 0;
  });
  Sources = std::move(sources);
  // Row i of the list is Sources[i] from here on. SourceDocument and Applied rely on that, so
  // neither may be reordered alone.
  for (const TTemplateSource& s : Sources) DocLstBx->Items()->Add(TemplateSourceCaption(s));
  DocLstBx->SetItemIndex(Sources.empty() ? -1 : 0);
  if (TDlgButton* ok = DlgButtons()->Button(dbOK)) ok->SetEnabled(!Sources.empty());
  // Set before OnClick is assigned. The initial preview is started explicitly at the end of the
  // constructor, when the list and handlers are ready.
  PreviewChkBx->SetChecked(Options().Internal.ApplyTemplatePreview);
  DocLstBx->OnClick = [this](TControl* s) { DocLstBxClick(s); };
  DocLstBx->OnDblClick = [this](TControl*) {
    // A row that is already previewed is accepted as it stands; otherwise the dialog closes only
    // if applying it succeeds.
    if (DocLstBx->GetItemIndex() >= 0 && (Applied == DocLstBx->GetItemIndex() || ApplySelected())) SetModalResult(mrOk);
  };
  PreviewChkBx->OnClick = [this](TControl* s) { PreviewChkBxClick(s); };
  SetActiveControl(DocLstBx);
  if (PreviewChkBx->Checked()) ApplySelected();
}

TApplyTemplateForm::~TApplyTemplateForm() = default;

// Returns the open document, the cached one, or a newly loaded one. The pointer to a loaded source
// is valid only until another row is loaded, because loaded_ holds just one.
TDoc* TApplyTemplateForm::SourceDocument(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(Sources.size())) return nullptr;
  const TTemplateSource& source = Sources[static_cast<size_t>(index)];
  if (source.OpenDocument) return source.OpenDocument;
  if (loadedIndex_ == index && loaded_) return loaded_.get();
  // A source loaded only for the dialog goes when another is chosen.
  loaded_.reset();
  loadedIndex_ = -1;
  if (!Hooks.Load) return nullptr;
  loaded_ = Hooks.Load(source);
  // loadedIndex_ is still -1 here, so choosing the same row again retries the load.
  if (!loaded_) return nullptr;
  loadedIndex_ = index;
  return loaded_.get();
}

bool TApplyTemplateForm::ApplySelected() {
  const int32_t index = DocLstBx->GetItemIndex();
  TDoc* source = SourceDocument(index);
  if (!source) return false;
  // The source is fetched first, so a failed load leaves the current preview in place. Reverting
  // must come before applying, or two sources would pile up in the document.
  Revert();
  if (!ApplyTemplateSource(Doc, *source)) return false;
  Applied = index;
  // Revert compares this serial to recognise the dialog's own operation before undoing anything.
  appliedSerial_ = Doc.LastOperationSerial();
  return true;
}

void TApplyTemplateForm::Revert() {
  if (Applied < 0) return;
  Applied = -1;
  // Only the operation this dialog made is taken back.
  if (Doc.CanUndo() && Doc.LastOperationSerial() == appliedSerial_) {
    Doc.Undo(true);
    Doc.DropRedoHistory();
  }
  appliedSerial_ = 0;
}

void TApplyTemplateForm::DocLstBxClick(TControl*) {
  if (PreviewChkBx->Checked() && DocLstBx->GetItemIndex() != Applied) ApplySelected();
}

void TApplyTemplateForm::PreviewChkBxClick(TControl*) {
  Options().Internal.ApplyTemplatePreview = PreviewChkBx->Checked();
  if (PreviewChkBx->Checked())
    ApplySelected();
  else
    Revert();
}

void TApplyTemplateForm::DlgButtonClick(TControl* sender) {
  // With an empty selection and nothing applied both values are -1, so OK passes on and the final
  // result is false. A failed apply keeps the dialog open instead.
  if (OkButton(sender) && DocLstBx->GetItemIndex() != Applied && !ApplySelected()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteApplyTemplateDialog(TDoc& doc, std::vector<TTemplateSource> sources, const TApplyTemplateHooks& hooks) {
  TApplyTemplateForm form(nullptr, doc, std::move(sources), hooks);
  const bool ok = form.ShowModal() == mrOk;
  // Must run while the form still exists, since the form holds the serial of the operation to
  // undo.
  if (!ok) form.Revert();
  TApplyTemplatePlace& place = ApplyTemplatePlace();
  place.Known = true;
  place.Left = form.Left();
  place.Top = form.Top();
  return ok && form.Applied >= 0;
}

}  // namespace qv
