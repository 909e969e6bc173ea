// "Style": a copy of a document's style list shown as a based-on tree or a flat list, where
// styles are made, modified (the style editor), deleted, imported and re-based by dragging.
// What changed is recorded in a TFormatStyleListInfo, so that the caller replaces the
// document's style list in one undoable action. "Import Styles" chooses a template or open
// document and the styles to take from it.
//
// While the dialog runs every style of the edited list keeps its position in the document's
// list in EditIndex (-1 for a style made here) and its current position in WorkValue.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/editing/SectionSteps.h"
#include "document/model/Styles.h"
#include "framework/DialogForms.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"
#include "framework/TreeViews.h"

namespace qv {

class TDoc;
class TStrings;

// The documents "Import Styles" offers, from the document dispatcher (start-up installs
// them; unset: nothing to import from).
struct TImportStylesHooks {
  // The templates (names relative to the templates folder) and the open documents' files.
  std::function<void(TStrings& names)> ListSources;
  std::function<std::string()> TemplatesFolder;
  // The source by its name relative to the templates folder, or by its file name; nullptr
  // when it cannot be had (the loader has said why).
  std::function<TDoc*(const std::string& name)> LoadSource;
  // The document is one of the open documents (not to be freed).
  std::function<bool(const TDoc& doc)> IsOpen;
};
TImportStylesHooks& ImportStylesHooks();

// ---- The model ----

// The document positions of the style and, with descendants, of every style based on it
// (recursively) that exist in the document's list are marked changed (once each).
void MarkStyleChanged(TFormatStyleListInfo& info, int32_t index, bool withDescendants);
// Every style's current position in WorkValue.
void NumberStyles(TStyleList& list);
// A dragged style may be dropped on the target: not itself, not its current base, not one
// of its descendants.
bool StyleAcceptsDrop(const TStyleList& list, int32_t dragged, int32_t target);
// The dragged style is based on the target; it and its descendants are marked changed.
void RebaseStyle(TFormatStyleListInfo& info, int32_t dragged, int32_t target);
// Deletes the style at index (with its derivatives when the user says so; quiet deletes
// them without asking) from the info's list; index becomes the style to select afterwards.
// False when nothing was deleted.
bool ConfirmAndDeleteStyle(TFormatStyleListInfo& info, int32_t& index, bool quiet);
// Adds a new user style "Style %d" based on style 0, its own next style; returns its index.
int32_t AddNewStyle(TStyleList& list);
// "Import Styles" on the info's list, then the import itself; selected becomes the first
// added (else replaced) style. True when styles were imported.
bool ImportStylesIntoList(TFormatStyleListInfo& info, int32_t& selected);

// The Styles page's commands on the document's styles, each change one step (action kind 10)
// with the view kept: 9600 a new style, 9601 the style modified, 9625 styles imported; style
// becomes the style to highlight. True when the editor or the import said OK.
bool RunStylePageCommand(TDoc& doc, int32_t id, int32_t& style);
// 9610: the style deleted after the questions; style becomes the one to highlight.
bool DeleteDocumentStyle(TDoc& doc, int32_t& style);

// ---- Import Styles ----

class TImportStylesForm : public TStdDlgForm {
 public:
  TImportStylesForm(TComponent* owner, const TStyleList& target, TImportStylesInfo& info);
  ~TImportStylesForm() override;

  TListBox* SrcStyleLstLstBx = nullptr;
  TListBox* StylesToImportLstBx = nullptr;

  // The sources' names as the dispatcher gives them, in the order of the list.
  std::vector<std::string> Sources;
  TDoc* Source = nullptr;  // the loaded source

  void SrcStyleLstLstBxClick(TControl* sender);
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
  // Hands the loaded source over (the form no longer frees it).
  TDoc* TakeSource();

 private:
  void FreeSource();
  const TStyleList& target_;
  TImportStylesInfo& info_;
};
// True with the info filled and the source document (the caller frees it unless it is open).
bool ExecuteImportStylesDialog(const TStyleList& target, TImportStylesInfo& info, TDoc*& source);

// ---- Style ----

class TEditStyleListForm : public TStdDlgForm {
 public:
  TEditStyleListForm(TComponent* owner, TFormatStyleListInfo& info);

  TTreeView* StyleTreeView = nullptr;
  TLabel* StyleDescStrLbl = nullptr;
  TRadioButton* ViewAsTreeRadBtn = nullptr;
  TRadioButton* ViewAsLstRadBtn = nullptr;
  TButton* NewStyleBtn = nullptr;
  TButton* EditStyleBtn = nullptr;
  TButton* DelStyleBtn = nullptr;
  TButton* ImportStylesBtn = nullptr;

  TFormatStyleListInfo& Info;
  int32_t Selected = 0;
  int32_t Dragged = -1;
  // The style editor (tests answer it themselves).
  std::function<bool(TStyle& style, int32_t index, int32_t flags)> RunStyleEditor;

  TStyleList& List() const { return *Info.NewStyles; }
  void FillStyleTree();
  void ShowDescription();
  void StyleTreeViewChange(TPersistent* sender, TTreeNode* node);
  void StyleTreeViewMouseDown(TControl* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void StyleTreeViewDragOver(TControl* sender, TPersistent* source, int32_t x, int32_t y, TDragState state,
                             bool& accept);
  void StyleTreeViewDragDrop(TControl* sender, TPersistent* source, int32_t x, int32_t y);
  // Drops the dragged style on the style at target (nothing when it does not accept).
  void DropStyleOn(int32_t target);
  void StyleViewRadBtnsClick(TControl* sender);
  void NewStyleBtnClick(TControl* sender);
  void EditStyleBtnClick(TControl* sender);
  void DelStyleBtnClick(TControl* sender);
  void ImportStylesBtnClick(TControl* sender);
  // The style editor on a copy of the style; on OK the copy is taken.
  bool EditStyle(int32_t index, int32_t flags);
  // False (the conflict shown) when two styles share a name, or a hot key and the user
  // cancels.
  bool ValidateStyleList();
  void DlgButtonClick(TControl* sender) override;

 private:
  TTreeNode* NodeOf(int32_t index) const;
  bool filling_ = false;
};

// Runs "Style" on a copy of the document's styles put into the info. On OK the info keeps
// the copy (none when nothing was deleted or changed and the count is the same) and the
// changes of the document's list definitions as replacements; on Cancel the definitions are
// put back. True on OK.
bool EditStyleList(TFormatStyleListInfo& info, const TStyleList& styles);

}  // namespace qv
