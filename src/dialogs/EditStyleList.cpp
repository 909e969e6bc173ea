/*
 * Lets the user edit, delete, re-base and import a document's paragraph styles while the
 * document's own list stays untouched. The edits go to a copy held in a TFormatStyleListInfo,
 * which also collects the positions of changed and deleted styles. Free functions carry out the
 * edits, and both the "Style" dialog and the Styles page commands call them. EditIndex ties a
 * copied style to its place in the document and WorkValue holds its place in the copy, so the copy
 * has to be renumbered after it gains or loses styles. The page commands pass the finished request
 * to an action, while the dialog leaves it in the info for its caller.
 */
#include "dialogs/EditStyleList.h"

#include <algorithm>
#include <map>
#include <memory>

#include "dialogs/EditStyleForm.h"
#include "document/editing/ActionEntry.h"
#include "document/model/DocFlags.h"
#include "document/model/Document.h"
#include "document/model/Handles.h"
#include "document/model/Lists.h"
#include "foundation/CompareText.h"
#include "foundation/FileNames.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/StringLists.h"
#include "framework/CaptionFit.h"
#include "framework/DialogBuild.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/Window.h"

namespace qv {

namespace {

constexpr const char* kEslDefaultStyle = "Style \"%s\" is the default style and cannot be deleted.";
// Takes four arguments: the style's name, the joined names of its descendants, then the style's
// name twice more.
constexpr const char* kEslDeleteWithDerived =
    "The following styles are based on the \"%s\" style:\r\r\r%s\r\r\rClick \"Yes\" to delete \"%s\" with all its "
    "derivatives.\r\rClick \"No\" to delete \"%s\" alone.";
constexpr const char* kEslDeleteOne = "Are you sure that you want to delete style \"%s\"?";
constexpr const char* kEslDuplicateNames =
    "The style list being edited contains several styles with the same \"%s\" name. Duplicate names are not "
    "allowed. Please rename style(s).";
constexpr const char* kEslSameHotKey = "Styles \"%s\" and \"%s\" have same hot key (%s).";
constexpr const char* kEslSelectStyles = "Please select the styles to be imported.";

// Style positions travel in the object slots of list items and tree nodes. Position 0 becomes a
// null pointer, so null there means style 0 and not a missing value.
void* EslIndexObject(int32_t index) { return reinterpret_cast<void*>(static_cast<intptr_t>(index)); }
int32_t EslObjectIndex(const void* object) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(object)); }

// Keeps Changed free of duplicates. A negative docIndex belongs to a style with no counterpart in
// the document, so there is nothing to record.
void EslAddChanged(TFormatStyleListInfo& info, int32_t docIndex) {
  if (docIndex < 0) return;
  if (std::find(info.Changed.begin(), info.Changed.end(), docIndex) == info.Changed.end())
    info.Changed.push_back(docIndex);
}

// With no IsOpen hook installed the answer is false, and EslFreeSource then deletes the source.
bool EslIsOpen(const TDoc* doc) {
  const TImportStylesHooks& hooks = ImportStylesHooks();
  return doc && hooks.IsOpen && hooks.IsOpen(*doc);
}

// An open document belongs to the application and is only let go of here; any other source is
// deleted. The caller's pointer is cleared both ways, so a second call does nothing.
void EslFreeSource(TDoc*& doc) {
  if (doc && !EslIsOpen(doc)) delete doc;
  doc = nullptr;
}

// A source's name relative to the templates folder ("" when it is not inside it).
std::string EslTemplateName(const std::string& name, const std::string& folder) {
  if (name.empty()) return {};
  // A name without any separator is taken as already relative to the templates folder.
  if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos) return name;
  // The prefix must match exactly, including case, and something must follow it. With folder
  // "/tpl/" the name "/tpl/Letter" gives "Letter", while "/docs/Letter" gives "" and is shown as a
  // document.
  if (!folder.empty() && name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0)
    return name.substr(folder.size());
  return {};
}

}  // namespace

// One shared set of hooks, built on the first call. A hook may be unset, so each use tests it
// before calling.
TImportStylesHooks& ImportStylesHooks() {
  static TImportStylesHooks hooks;
  return hooks;
}

// ---- The model ----

void MarkStyleChanged(TFormatStyleListInfo& info, int32_t index, bool withDescendants) {
  TStyleList& list = *info.NewStyles;
  if (index < 0 || index >= list.Count()) return;
  // Changed holds document positions, not positions in the edited list, hence EditIndex and not
  // index.
  EslAddChanged(info, list[index].EditIndex);
  if (!withDescendants) return;
  for (int32_t d : list.Descendants(index, true)) EslAddChanged(info, list[d].EditIndex);
}

// Must run again after styles are added or removed: ConfirmAndDeleteStyle compares WorkValue with
// positions in the list and would shift the selection wrongly on old numbers.
void NumberStyles(TStyleList& list) {
  for (int32_t i = 0; i < list.Count(); ++i) list[i].WorkValue = i;
}

// Refusing descendants keeps the based-on chain free of loops. With style 1 based on 0 and style 2
// based on 1, dragging 2 onto 0 is accepted, 1 onto 2 is refused as a loop, and 1 onto 0 is
// refused because nothing would change. A dragged value of -1, meaning no drag, is refused too.
bool StyleAcceptsDrop(const TStyleList& list, int32_t dragged, int32_t target) {
  if (dragged < 0 || dragged >= list.Count() || target < 0 || target >= list.Count()) return false;
  if (target == dragged || target == list[dragged].BasedOn) return false;
  const std::vector<int32_t> below = list.Descendants(dragged, true);
  return std::find(below.begin(), below.end(), target) == below.end();
}

// Only BasedOn changes; the style keeps its position, so indexes held by the caller remain valid.
void RebaseStyle(TFormatStyleListInfo& info, int32_t dragged, int32_t target) {
  TStyleList& list = *info.NewStyles;
  if (!StyleAcceptsDrop(list, dragged, target)) return;
  list[dragged].BasedOn = target;
  MarkStyleChanged(info, dragged, true);
}

// Collects the positions to delete, corrects the recorded positions while the list is still whole,
// and deletes last. When it returns false, neither index nor the list has been touched.
bool ConfirmAndDeleteStyle(TFormatStyleListInfo& info, int32_t& index, bool quiet) {
  TStyleList& list = *info.NewStyles;
  if (index < 0 || index >= list.Count()) return false;
  const TStyle& style = list[index];
  const std::string name = StyleShownName(style);
  // 1.
  if (style.StyleId == siNormal || index == 0) {
    // The style at position 0 has to stay, because AddNewStyle bases new styles on it and the
    // selection falls back to it.
    if (!quiet) ShowInformation(FormatText(kEslDefaultStyle, {name}));
    return false;
  }
  // 2-3.
  const std::vector<int32_t> below = list.Descendants(index, true);
  // Stays true in quiet mode, so the descendants go as well.
  bool withDerived = true;
  if (!quiet) {
    if (!below.empty()) {
      std::string names;
      for (int32_t d : below) names += (names.empty() ? "" : ", ") + StyleShownName(list[d]);
      const int32_t answer = ShowMessageBox(FormatText(kEslDeleteWithDerived, {name, names, name, name}),
                                            mkConfirmation, kButtonsYesNoCancel);
      // "No" still deletes the style itself and spares its descendants. Any answer other than
      // "Yes" or "No" abandons the whole deletion.
      if (answer == mrNo)
        withDerived = false;
      else if (answer != mrYes)
        return false;
    } else if (ShowMessageBox(FormatText(kEslDeleteOne, {name}), mkConfirmation, kButtonsYesNo) != mrYes) {
      return false;
    }
  }
  std::vector<int32_t> doomed{index};
  if (withDerived) doomed.insert(doomed.end(), below.begin(), below.end());
  // Ascending order lets the final loop delete from the back, so the positions still to be deleted
  // do not move.
  std::sort(doomed.begin(), doomed.end());
  doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
  // 4.
  const int32_t base = style.BasedOn;
  // The selection moves to the base of the deleted style, or to style 0 when the base is out of
  // range. It is still a position in the undeleted list here and is corrected by shift below.
  index = base >= 0 && base < list.Count() ? base : 0;
  int32_t shift = 0, applyShift = 0;
  for (int32_t d : doomed) {
    const TStyle& gone = list[d];
    // A style made during this session has EditIndex -1 and is unknown to the document, so it is
    // not reported as deleted. For the others the Changed entry is withdrawn, so that no position
    // is listed as both changed and deleted.
    if (gone.EditIndex != -1) {
      info.Deleted.push_back(gone.EditIndex);
      info.Changed.erase(std::remove(info.Changed.begin(), info.Changed.end(), gone.EditIndex), info.Changed.end());
    }
    // info.Style is also a position in the edited list. It is cleared when its style is deleted,
    // otherwise it moves down by one for each deleted style before it.
    if (info.Style != -1) {
      if (gone.WorkValue == info.Style)
        info.Style = -1;
      else if (gone.WorkValue < info.Style)
        ++applyShift;
    }
    if (gone.WorkValue < index) ++shift;
  }
  // Applied after the loop, since the comparisons above need the old position. Deleting 3 and 5
  // with info.Style at 6 gives 4.
  if (info.Style != -1) info.Style -= applyShift;
  // If style 3 is based on style 4 and is deleted along with style 5, index becomes 4 and shift 1,
  // giving 3, which is where the base stands after the deletion.
  index -= shift;
  // 5.
  if (!withDerived)
    for (int32_t d : below) EslAddChanged(info, list[d].EditIndex);
  // 6.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) list.Delete(*it);
  // The inner max keeps the upper bound from falling below 0 when the list is empty, which
  // std::clamp requires.
  index = std::clamp(index, 0, std::max(0, list.Count() - 1));
  return true;
}

// Appends the style at once, before any editor has been shown. A caller whose editor is cancelled
// has to remove it again or throw the whole copy away.
int32_t AddNewStyle(TStyleList& list) {
  auto style = std::make_unique<TStyle>(&list);
  style->StyleId = -1;
  // Marks a style without a counterpart in the document, so later edits and deletion leave no
  // entry in Changed or Deleted.
  style->EditIndex = -1;
  style->BasedOn = 0;
  style->Name = NewStyleName(list);
  style->DisplayName = style->Name;
  const int32_t index = list.Add(std::move(style));
  // Its own position is known only once the list has taken the style.
  list[index].NextStyle = index;
  list[index].WorkValue = index;
  StyleManager().AssignStyleIds(list);
  return index;
}

// Runs the import dialog, imports into the edited list, then repairs what the imported styles
// bring along: their document positions, numbering and list links. The source document has to live
// until the end, because the import request points at its styles.
bool ImportStylesIntoList(TFormatStyleListInfo& info, int32_t& selected) {
  TStyleList& list = *info.NewStyles;
  TImportStylesInfo import;
  import.Mode = 1;
  TDoc* source = nullptr;
  // On false no source was handed over; the form has dealt with it in its destructor.
  if (!ExecuteImportStylesDialog(list, import, source)) return false;
  const bool imported = list.Import(import, true);
  if (imported) {
    // Added styles are new to this document, so a position they carry from elsewhere must not be
    // taken for one of its own.
    for (int32_t a : import.Added)
      if (a >= 0 && a < list.Count()) list[a].EditIndex = -1;
    // Replaced styles keep their place in the document and count as changed. One that was itself
    // made in this session has EditIndex -1 and is skipped by EslAddChanged.
    for (int32_t r : import.Replaced)
      if (r >= 0 && r < list.Count()) EslAddChanged(info, list[r].EditIndex);
    NumberStyles(list);
    if (!import.Added.empty())
      selected = import.Added.front();
    else if (!import.Replaced.empty())
      selected = import.Replaced.front();
    // Lists the imported styles link that the document lacks: one copy per source list.
    if (TDoc* doc = list.Document) {
      // Keyed by the source list's handle, so two imported styles that shared a list still share
      // one after the import.
      std::map<uint32_t, TAutoList*> copies;
      std::vector<int32_t> touched = import.Added;
      touched.insert(touched.end(), import.Replaced.begin(), import.Replaced.end());
      for (int32_t s : touched) {
        if (s < 0 || s >= list.Count() || !list[s].HasList()) continue;
        const auto handle = static_cast<uint32_t>(list[s].ParDiff[paList]);
        TAutoList* from = HandleTo<TAutoList>(handle);
        // A handle that resolves to nothing, or to a list the document already has, is left as it
        // is.
        if (!from || doc->Lists.Contains(from)) continue;
        // A reference into the map: the first style with this handle finds null and creates the
        // copy, and later ones reuse it.
        TAutoList*& copy = copies[handle];
        if (!copy) {
          copy = new TAutoList();
          copy->AssignToDocument(*from, *doc);
          doc->Lists.Add(copy);
        }
        // The link must move to the copy, because the source's own list can disappear when the
        // source is freed below.
        list[s].ParDiff[paList] = static_cast<int32_t>(copy->Handle());
      }
    }
  }
  EslFreeSource(source);
  return imported;
}

namespace {

// A request over a copy of the document's styles, each knowing its position.
std::unique_ptr<TFormatStyleListInfo> EslDocumentCopy(TDoc& doc) {
  auto info = std::make_unique<TFormatStyleListInfo>();
  info->NewStyles = std::make_unique<TStyleList>(&doc);
  info->NewStyles->Assign(*doc.Styles);
  // In a fresh copy both positions agree. EditIndex keeps this value through later edits, while
  // WorkValue follows the list.
  for (int32_t i = 0; i < info->NewStyles->Count(); ++i) (*info->NewStyles)[i].EditIndex = i;
  NumberStyles(*info->NewStyles);
  return info;
}

// Consumes the request. Without a worker for action 10 the request is destroyed here and the
// document keeps its styles.
void EslReplaceStyles(TDoc& doc, std::unique_ptr<TFormatStyleListInfo> info) {
  StyleManager().AssignStyleIds(*info->NewStyles);
  if (!HasActionWorker(10)) return;
  // Set up before the action so that the flag is in force while the action runs.
  TFlagScope keepView(doc);
  keepView.On(dfKeepView);
  doc.PerformAction(10, TActionArgs().Add(info.release()));  // the step takes the request
}

}  // namespace

// Edits a copy of the document's styles and commits it as one action. The caller's style is
// written only on success, so a cancelled command leaves the highlight where it was.
bool RunStylePageCommand(TDoc& doc, int32_t id, int32_t& style) {
  if (!doc.Styles) return false;
  // Remembers the list definitions before any dialog can alter them, since those are not part of
  // the copied style list.
  TSavedListDefinitions saved(&doc);
  std::unique_ptr<TFormatStyleListInfo> info = EslDocumentCopy(doc);
  TStyleList& list = *info->NewStyles;
  if (id == 9625) {
    int32_t selected = style;
    if (!ImportStylesIntoList(*info, selected)) return false;
    // Has to come before the move below, after which info is empty.
    saved.TakeChanges(info->ListTargets, info->ListReplacements);
    EslReplaceStyles(doc, std::move(info));
    style = selected;
    return true;
  }
  int32_t index = style;
  if (id == 9600) index = AddNewStyle(list);
  if (index < 0 || index >= list.Count()) return false;
  // The editor works on a separate style. On Cancel the whole request is dropped, and with it a
  // style just added by AddNewStyle.
  TStyle copy(&list, list[index]);
  if (!ExecuteEditStyleDialog(copy, index, id == 9600 ? kStyleEditNew : 0)) {
    saved.Restore();
    return false;
  }
  // Descendants are marked along with the style because they inherit from it. For a new style this
  // records nothing, as its EditIndex is -1.
  MarkStyleChanged(*info, index, true);
  list[index].Assign(copy);
  saved.TakeChanges(info->ListTargets, info->ListReplacements);
  EslReplaceStyles(doc, std::move(info));
  style = index;
  return true;
}

// Unlike RunStylePageCommand it opens no style editor, so no list definitions are saved or
// restored. A refused or cancelled deletion drops the copy.
bool DeleteDocumentStyle(TDoc& doc, int32_t& style) {
  if (!doc.Styles) return false;
  std::unique_ptr<TFormatStyleListInfo> info = EslDocumentCopy(doc);
  int32_t index = style;
  if (!ConfirmAndDeleteStyle(*info, index, false)) return false;
  EslReplaceStyles(doc, std::move(info));
  style = index;
  return true;
}

// ---- Import Styles ----

TImportStylesForm::TImportStylesForm(TComponent* owner, const TStyleList& target, TImportStylesInfo& info)
    : TStdDlgForm(owner), target_(target), info_(info) {
  SetCaption("Import Styles");
  SetClientSize(422, 250);
  SetPosition(poScreenCenter);
  // The buttons must exist before the lists are laid out, as their height is measured from the top
  // of the OK button.
  DlgButtons()->RebuildButtons();
  // The bold text as high as its lines need, the lists' labels below it and the lists down to
  // the button row.
  auto* text = new TLabel(this);
  text->SetAutoSize(false);
  text->Font().ApplyStyleBits(fsBold);
  text->SetCaption(
      "Please choose from the list below the document or template\rwhose styles you want to import to the "
      "active document.\rSelect the styles to import, then click OK.");
  // A provisional height; the real one is measured below once the caption, font and parent are
  // set.
  text->SetBounds(8, 8, 406, 17);
  text->SetParent(this);
  text->SetBounds(8, 8, 406, std::max(17, CaptionNeedHeight(text, 406)));
  // If the caption needs 39 pixels, the text ends at 47, the labels start at 55 and the lists at
  // 71.
  const int32_t labelsTop = text->Top() + text->Height() + 8;
  const int32_t listsTop = labelsTop + 16;
  const int32_t listsHeight = DlgButtons()->Button(dbOK)->Top() - 8 - listsTop;
  SrcStyleLstLstBx = PlaceControl<TListBox>(this, this, 8, listsTop, 200, listsHeight);
  PlaceLabel(this, this, 8, labelsTop, "&Documents && templates:", SrcStyleLstLstBx);
  StylesToImportLstBx = PlaceControl<TListBox>(this, this, 214, listsTop, 200, listsHeight);
  StylesToImportLstBx->SetMultiSelect(true);
  PlaceLabel(this, this, 214, labelsTop, "&Styles to import:", StylesToImportLstBx);
  SrcStyleLstLstBx->OnClick = [this](TControl* s) { SrcStyleLstLstBxClick(s); };

  // 1. The sources, but the target's own file.
  const TImportStylesHooks& hooks = ImportStylesHooks();
  TStringList names;
  // Without the hook the names stay empty, and the dialog opens with nothing to choose.
  if (hooks.ListSources) hooks.ListSources(names);
  const std::string folder = hooks.TemplatesFolder ? hooks.TemplatesFolder() : std::string();
  const std::string own = target.Document ? target.Document->FileName : std::string();
  std::vector<std::pair<std::string, std::string>> shown;
  for (int32_t i = 0; i < names.GetCount(); ++i) {
    const std::string name = names.Get(i);
    // A source may be named in full or relative to the templates folder, so both forms are
    // compared with the document's own file name.
    if (!own.empty() && (name == own || folder + name == own)) continue;
    const std::string relative = EslTemplateName(name, folder);
    // Each entry pairs the caption with the name passed to LoadSource. Documents show just their
    // file name but keep the full name for loading.
    shown.emplace_back(relative.empty() ? FormatText("Document \"%s\"", {ExtractFileNamePart(name)})
                                        : FormatText("Template \"%s\"", {relative}),
                       relative.empty() ? name : relative);
  }
  // Sorting the pairs keeps captions and names together. Equal captions, such as files of the same
  // name from two folders, stay in the order the hook gave them.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const auto& a, const auto& b) { return CompareStrLocaleNoCase(a.first, b.first) < 0; });
  // The first source is preselected when the last used one is not in the list.
  int32_t remembered = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    SrcStyleLstLstBx->Items()->Add(shown[i].first);
    // Filled in step with the list box, so an item's index is also its index in Sources.
    Sources.push_back(shown[i].second);
    if (!Options().Internal.ImportStyles_LastUsedFile.empty() &&
        shown[i].second == Options().Internal.ImportStyles_LastUsedFile)
      remembered = static_cast<int32_t>(i);
  }
  if (!Sources.empty()) {
    SrcStyleLstLstBx->SetItemIndex(remembered);
    // Called directly to load the preselected source and fill the list of styles.
    SrcStyleLstLstBxClick(nullptr);
  }
  SetActiveControl(SrcStyleLstLstBx);
}

// Frees the source unless TakeSource has already handed it over.
TImportStylesForm::~TImportStylesForm() { FreeSource(); }

void TImportStylesForm::FreeSource() { EslFreeSource(Source); }

TDoc* TImportStylesForm::TakeSource() {
  TDoc* taken = Source;
  Source = nullptr;
  return taken;
}

void TImportStylesForm::SrcStyleLstLstBxClick(TControl*) {
  // 2.
  StylesToImportLstBx->Items()->Clear();
  // The previous source goes before the next is loaded, so the form holds at most one.
  FreeSource();
  const int32_t item = SrcStyleLstLstBx->GetItemIndex();
  if (item < 0 || item >= static_cast<int32_t>(Sources.size())) return;
  const TImportStylesHooks& hooks = ImportStylesHooks();
  Source = hooks.LoadSource ? hooks.LoadSource(Sources[static_cast<size_t>(item)]) : nullptr;
  // A source that fails to load leaves the list empty, and CanClose then refuses OK.
  if (!Source || !Source->Styles) return;
  const TStyleList& styles = *Source->Styles;
  // Items appear in name order, so each carries its style's real position in the source list.
  for (int32_t i : StylesByName(styles)) StylesToImportLstBx->Items()->AddObject(StyleShownName(styles[i]), EslIndexObject(i));
}

bool TImportStylesForm::CanClose() {
  // 3.
  std::vector<int32_t> chosen;
  for (int32_t i = 0; i < StylesToImportLstBx->Items()->GetCount(); ++i)
    if (StylesToImportLstBx->Selected(i)) chosen.push_back(EslObjectIndex(StylesToImportLstBx->Items()->GetObject(i)));
  // An empty choice keeps the dialog open and moves the focus to the list that needs attention.
  if (chosen.empty() || !Source || !Source->Styles) {
    ShowInformation(kEslSelectStyles);
    SetActiveControl(StylesToImportLstBx);
    return false;
  }
  // The choice was gathered in name order. Picks at positions 4, 1 and 3 are requested as 1, 3, 4.
  std::sort(chosen.begin(), chosen.end());
  // Points into the source document, which must therefore outlive the form;
  // ExecuteImportStylesDialog takes it over for that reason.
  info_.Source = Source->Styles;
  info_.Requested = chosen;
  const int32_t item = SrcStyleLstLstBx->GetItemIndex();
  if (item >= 0 && item < static_cast<int32_t>(Sources.size()))
    Options().Internal.ImportStyles_LastUsedFile = Sources[static_cast<size_t>(item)];
  (void)target_;
  return true;
}

void TImportStylesForm::DlgButtonClick(TControl* sender) {
  auto* button = dynamic_cast<TDlgButton*>(sender);
  if (button && button->Kind() == dbOK && !CanClose()) {
    // Clearing the modal result keeps the dialog open after a refused OK.
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

// The form dies on return. Without TakeSource its destructor would free the document that
// info.Source refers to.
bool ExecuteImportStylesDialog(const TStyleList& target, TImportStylesInfo& info, TDoc*& source) {
  TImportStylesForm form(nullptr, target, info);
  if (RunStyleDialog(form) != mrOk) return false;
  source = form.TakeSource();
  return source != nullptr;
}

// ---- Style ----

TEditStyleListForm::TEditStyleListForm(TComponent* owner, TFormatStyleListInfo& info)
    : TStdDlgForm(owner), Info(info), RunStyleEditor(ExecuteEditStyleDialog) {
  SetCaption("Style");
  SetHelpContext(12000);
  SetClientSize(492, 369);
  SetPosition(poScreenCenter);
  DlgButtons()->SetButtonIndexes("021");
  DlgButtons()->RebuildButtons();

  StyleTreeView = PlaceControl<TTreeView>(this, this, 8, 24, 280, 300);
  PlaceLabel(this, this, 8, 8, "&Styles:", StyleTreeView);
  StyleTreeView->SetReadOnly(true);
  StyleTreeView->SetToolTips(false);
  StyleTreeView->SetIndent(19);
  StyleTreeView->OnChange = [this](TPersistent* s, TTreeNode* n) { StyleTreeViewChange(s, n); };
  StyleTreeView->OnMouseDown = [this](TControl* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y) {
    StyleTreeViewMouseDown(s, b, sh, x, y);
  };
  StyleTreeView->OnDragOver = [this](TControl* s, TPersistent* src, int32_t x, int32_t y, TDragState st, bool& a) {
    StyleTreeViewDragOver(s, src, x, y, st, a);
  };
  StyleTreeView->OnDragDrop = [this](TControl* s, TPersistent* src, int32_t x, int32_t y) {
    StyleTreeViewDragDrop(s, src, x, y);
  };
  // A drag that ends without a drop (Esc, a release outside the tree) forgets its style.
  StyleTreeView->OnEndDrag = [this](TControl*, TControl*, int32_t, int32_t) {
    StyleTreeView->SetDropTarget(nullptr);
    // Back to -1, which StyleAcceptsDrop refuses, so a later drop cannot move a stale style.
    Dragged = -1;
  };
  StyleTreeView->OnDblClick = [this](TControl*) {
    // A double click takes the same path as the Apply button, including the check of names and hot
    // keys.
    if (TDlgButton* apply = DlgButtons()->Button(dbApply)) DlgButtonClick(apply);
  };

  auto* descBox = PlaceControl<TGroupBox>(this, this, 296, 8, 188, 150, "Description");
  StyleDescStrLbl = PlaceControl<TLabel>(this, descBox, 8, 18, 172, 124);
  StyleDescStrLbl->SetAutoSize(false);

  auto* viewBox = PlaceControl<TGroupBox>(this, this, 296, 166, 188, 44, "View as ...");
  ViewAsTreeRadBtn = PlaceControl<TRadioButton>(this, viewBox, 8, 18, 80, 17, "&tree");
  ViewAsLstRadBtn = PlaceControl<TRadioButton>(this, viewBox, 96, 18, 80, 17, "&list");
  ViewAsTreeRadBtn->OnClick = [this](TControl* s) { StyleViewRadBtnsClick(s); };
  ViewAsLstRadBtn->OnClick = [this](TControl* s) { StyleViewRadBtnsClick(s); };

  NewStyleBtn = PlaceControl<TButton>(this, this, 296, 220, 90, 25, "&New...");
  EditStyleBtn = PlaceControl<TButton>(this, this, 394, 220, 90, 25, "&Modify...");
  DelStyleBtn = PlaceControl<TButton>(this, this, 296, 252, 90, 25, "&Delete");
  ImportStylesBtn = PlaceControl<TButton>(this, this, 394, 252, 90, 25, "&Import...");
  NewStyleBtn->OnClick = [this](TControl* s) { NewStyleBtnClick(s); };
  EditStyleBtn->OnClick = [this](TControl* s) { EditStyleBtnClick(s); };
  DelStyleBtn->OnClick = [this](TControl* s) { DelStyleBtnClick(s); };
  ImportStylesBtn->OnClick = [this](TControl* s) { ImportStylesBtnClick(s); };

  TStyleList& list = List();
  // Has to happen before the first edit, while the list still matches the document's order.
  for (int32_t i = 0; i < list.Count(); ++i) list[i].EditIndex = i;
  // A missing or out-of-range current style falls back to the first one.
  Selected = Info.Style >= 0 && Info.Style < list.Count() ? Info.Style : 0;
  NumberStyles(list);
  FillStyleTree();
  ShowDescription();
  SetActiveControl(StyleTreeView);
}

// Rebuilds the whole tree from the list, as a based-on tree or flat, and selects the node of
// Selected again. Nodes from before the call are gone afterwards.
void TEditStyleListForm::FillStyleTree() {
  // Silences StyleTreeViewChange and StyleViewRadBtnsClick while nodes, selection and radio
  // buttons are set here. Otherwise filling could change Selected or start another fill.
  filling_ = true;
  const TStyleList& list = List();
  const bool tree = Options().Internal.StyleListViewKind == 0;
  TTreeNodes& nodes = *StyleTreeView->Items();
  nodes.BeginUpdate();
  nodes.Clear();
  const std::vector<int32_t> order = StylesByName(list);
  auto text = [this, &list](int32_t i) {
    const std::string name = StyleShownName(list[i]);
    // Marks the style that Info.Style points to.
    return i == Info.Style ? FormatText(">>> %s <<<", {name}) : name;
  };
  TTreeNode* selectedNode = nullptr;
  // Lets each style appear once and stops the recursion on loops. If A is based on B and B on A,
  // neither is a root; the last pass puts the first by name at the top level and the other under
  // it.
  std::vector<bool> placed(static_cast<size_t>(list.Count()), false);
  std::function<void(TTreeNode*, int32_t)> add = [&](TTreeNode* parent, int32_t i) {
    placed[static_cast<size_t>(i)] = true;
    TTreeNode* node = nodes.AddChildWithData(parent, text(i), EslIndexObject(i));
    if (i == Selected) selectedNode = node;
    if (!tree) return;
    // Walking the sorted order at each level keeps siblings sorted by name too.
    for (int32_t c : order)
      if (!placed[static_cast<size_t>(c)] && list[c].BasedOn == i) add(node, c);
  };
  for (int32_t i : order) {
    const int32_t base = list[i].BasedOn;
    // Roots are styles with no valid base or based on themselves. In the flat view every style
    // counts as a root.
    if (!tree || base < 0 || base >= list.Count() || base == i) add(nullptr, i);
  }
  // Styles whose based-on chain loops have no root: they are shown at the top level.
  for (int32_t i : order)
    if (!placed[static_cast<size_t>(i)]) add(nullptr, i);
  StyleTreeView->SetShowRoot(tree);
  StyleTreeView->SetShowLines(tree);
  StyleTreeView->FullExpand();
  nodes.EndUpdate();
  if (selectedNode) StyleTreeView->SetSelected(selectedNode);
  ViewAsTreeRadBtn->SetChecked(tree);
  ViewAsLstRadBtn->SetChecked(!tree);
  filling_ = false;
}

TTreeNode* TEditStyleListForm::NodeOf(int32_t index) const {
  for (TTreeNode* node = StyleTreeView->Items()->GetFirstNode(); node; node = node->GetNext())
    if (EslObjectIndex(node->Data()) == index) return node;
  return nullptr;
}

void TEditStyleListForm::ShowDescription() {
  const TStyle* style = List().Item(Selected);
  StyleDescStrLbl->SetCaption(style ? style->Describe(true) : std::string());
  EditStyleBtn->SetEnabled(style != nullptr);
  // Also on the default style: "Delete" says why it stays.
  DelStyleBtn->SetEnabled(style != nullptr);
}

void TEditStyleListForm::StyleTreeViewChange(TPersistent*, TTreeNode* node) {
  // A null node means there is no selection, and Selected keeps its last value.
  if (filling_ || !node) return;
  Selected = EslObjectIndex(node->Data());
  ShowDescription();
}

void TEditStyleListForm::StyleTreeViewMouseDown(TControl*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
  // GetKeyState is negative while the key is held, so the test below for 0 or more returns when
  // the button has already been released.
  if (button != mbLeft || StyleTreeView->Dragging()) return;
  // The tree follows the press to its release or to a move beyond the drag distance: only a
  // press still held (moved) starts a drag, a click selects.
  if (win::GetKeyState(VK_LBUTTON) >= 0) return;
  TTreeNode* node = StyleTreeView->GetNodeAt(x, y);
  if (!node) return;
  // Remembered here because the drag handlers look only at Dragged, not at the drag's source.
  Dragged = EslObjectIndex(node->Data());
  StyleTreeView->BeginDrag(false);
}

void TEditStyleListForm::StyleTreeViewDragOver(TControl*, TPersistent*, int32_t x, int32_t y, TDragState state,
                                               bool& accept) {
  TTreeNode* node = StyleTreeView->GetNodeAt(x, y);
  // The answer to the leave that ends a drag decides its drop: it is the node's answer too.
  accept = node && StyleAcceptsDrop(List(), Dragged, EslObjectIndex(node->Data()));
  // The highlight goes when the pointer leaves, though accept keeps the node's answer.
  StyleTreeView->SetDropTarget(accept && state != dsDragLeave ? node : nullptr);
}

void TEditStyleListForm::StyleTreeViewDragDrop(TControl*, TPersistent*, int32_t x, int32_t y) {
  TTreeNode* node = StyleTreeView->GetNodeAt(x, y);
  // Cleared before the drop, because DropStyleOn rebuilds the tree and its nodes.
  StyleTreeView->SetDropTarget(nullptr);
  if (node) DropStyleOn(EslObjectIndex(node->Data()));
  // Reset only after DropStyleOn, which still needs to know the dragged style.
  Dragged = -1;
}

void TEditStyleListForm::DropStyleOn(int32_t target) {
  // Checked here as well as in RebaseStyle, so that a refused drop leaves the selection and the
  // tree alone.
  if (!StyleAcceptsDrop(List(), Dragged, target)) return;
  RebaseStyle(Info, Dragged, target);
  Selected = Dragged;
  FillStyleTree();
  ShowDescription();
}

void TEditStyleListForm::StyleViewRadBtnsClick(TControl* sender) {
  if (filling_) return;
  // Stored in the options, so the chosen view is used again the next time the dialog opens.
  Options().Internal.StyleListViewKind = sender == ViewAsLstRadBtn ? 1 : 0;
  FillStyleTree();
}

// The style joins the list first, so the editor can work with a real position, and is taken out
// again on Cancel. Nothing in Info needs undoing then, since a new style is never recorded there.
void TEditStyleListForm::NewStyleBtnClick(TControl*) {
  TStyleList& list = List();
  const int32_t index = AddNewStyle(list);
  if (EditStyle(index, kStyleEditNew)) {
    Selected = index;
  } else {
    list.Delete(index);
    NumberStyles(list);
  }
  // EditStyle has already refilled the tree, but with the old selection; this fill shows the new
  // one.
  FillStyleTree();
  ShowDescription();
}

void TEditStyleListForm::EditStyleBtnClick(TControl*) {
  if (Selected >= 0 && Selected < List().Count()) EditStyle(Selected, 0);
}

bool TEditStyleListForm::EditStyle(int32_t index, int32_t flags) {
  TStyleList& list = List();
  if (index < 0 || index >= list.Count()) return false;
  // The editor changes only this copy, so Cancel leaves the list as it was.
  TStyle copy(&list, list[index]);
  if (!RunStyleEditor || !RunStyleEditor(copy, index, flags)) return false;
  MarkStyleChanged(Info, index, true);
  list[index].Assign(copy);
  // Runs after the edited values are in the list, so that ids are assigned from its current
  // content.
  StyleManager().AssignStyleIds(list);
  FillStyleTree();
  ShowDescription();
  return true;
}

void TEditStyleListForm::DelStyleBtnClick(TControl*) {
  // A local copy, so a refused deletion leaves Selected unchanged.
  int32_t index = Selected;
  if (!ConfirmAndDeleteStyle(Info, index, false)) return;
  Selected = index;
  // Brings WorkValue back in line with the shortened list, ready for the next deletion.
  NumberStyles(List());
  FillStyleTree();
  ShowDescription();
}

void TEditStyleListForm::ImportStylesBtnClick(TControl*) {
  int32_t selected = Selected;
  if (!ImportStylesIntoList(Info, selected)) return;
  Selected = selected;
  FillStyleTree();
  ShowDescription();
}

// Compares each pair of styles, names before hot keys, and stops at the first conflict it meets.
bool TEditStyleListForm::ValidateStyleList() {
  const TStyleList& list = List();
  for (int32_t i = 0; i < list.Count(); ++i) {
    for (int32_t j = i + 1; j < list.Count(); ++j) {
      const TStyle& a = list[i];
      const TStyle& b = list[j];
      // Case is ignored, so "Body" and "BODY" count as the same name.
      if (CompareStrLocaleNoCase(StyleShownName(a), StyleShownName(b)) == 0) {
        ShowInformation(FormatText(kEslDuplicateNames, {StyleShownName(b)}));
        Selected = j;
        FillStyleTree();
        ShowDescription();
        // Opens the second style of the pair for renaming. The result is false even after a
        // successful rename, so the user confirms the dialog again and the list is checked afresh.
        EditStyle(j, kStyleEditAnyName);
        return false;
      }
      // A hot key of 0 means none, so styles without one do not conflict.
      if (a.HotKey != 0 && a.HotKey == b.HotKey) {
        const std::string key = StyleServices().HotKeyText ? StyleServices().HotKeyText(a.HotKey) : std::string();
        const int32_t answer =
            ShowMessageBox(FormatText(kEslSameHotKey, {StyleShownName(a), StyleShownName(b), key}), mkWarning,
                           MsgButtonBit(mbIgnore) | MsgButtonBit(mbCancel));
        return answer == mrIgnore;
      }
    }
  }
  return true;
}

void TEditStyleListForm::DlgButtonClick(TControl* sender) {
  auto* button = dynamic_cast<TDlgButton*>(sender);
  const uint8_t kind = button ? button->Kind() : kNoDlgButtonKind;
  if (kind == dbOK || kind == dbApply) {
    if (!ValidateStyleList()) {
      SetModalResult(mrNone);
      return;
    }
    // Apply reports the selected style to the caller as the one to use; OK reports -1, so only the
    // list edits count.
    Info.Style = kind == dbApply ? Selected : -1;
    SetModalResult(mrOk);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool EditStyleList(TFormatStyleListInfo& info, const TStyleList& styles) {
  // Taken before the dialog opens, so that Cancel can put the list definitions back.
  TSavedListDefinitions saved(styles.Document);
  info.NewStyles = std::make_unique<TStyleList>(styles.Document);
  info.NewStyles->Assign(styles);
  bool ok = false;
  {
    // The inner block destroys the form before NewStyles may be reset, because the form reaches
    // the list through info.
    TEditStyleListForm form(nullptr, info);
    ok = RunStyleDialog(form) == mrOk;
  }
  if (ok)
    saved.TakeChanges(info.ListTargets, info.ListReplacements);
  else
    saved.Restore();
  // Adding a style shows up only in the count, as it enters neither Changed nor Deleted. After
  // Apply without edits the result is true with no list, and info.Style alone carries the outcome.
  if (!ok || (info.Deleted.empty() && info.Changed.empty() && info.NewStyles->Count() == styles.Count()))
    info.NewStyles.reset();
  return ok;
}

}  // namespace qv
