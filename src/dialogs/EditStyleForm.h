// "New Style" / "Edit Style": one style of a style list being edited (a copy that the caller
// assigns back on OK): name, based-on style, next paragraph style, hot key, character and
// paragraph formats, tab table and list link.
//
// The style copy belongs to the list being edited (its Owner), and that list to the document
// (its Document), whose list definitions "&List..." may change: the dialog's run puts them
// back on Cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/model/Styles.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/HotKeyEdit.h"
#include "framework/StandardControls.h"

namespace qv {

class TAutoList;

// Flags of the style editor: a new style ("New Style"); the name may be edited even for a
// built-in style.
inline constexpr int32_t kStyleEditNew = 1, kStyleEditAnyName = 2;
inline constexpr int32_t kMaxStyleNameLength = 255;

// What the style dialogs ask of other parts. The formatting dialogs default to this area's
// own; the hot-key questions belong to the program's hot-key manager, which start-up
// installs (unset: no key is reserved and no other owner has one). Tests replace entries and
// put them back.
struct TStyleDialogHooks {
  // The Font dialog on a character format (options, help context); true on OK.
  std::function<bool(TCharFormat& format, int32_t options, int32_t helpContext)> EditFont;
  // The Paragraph dialog on a paragraph format with the page setup at the document's caret.
  std::function<bool(TDoc& doc, TParFormat& format, int32_t options, int32_t helpContext)> EditParagraph;
  // The Tabs dialog (the document's interval hidden) on a tab table (-1 none).
  std::function<bool(TDoc& doc, int32_t& tabTable)> EditTabs;
  // The key is reserved by the hot-key manager.
  std::function<bool(uint32_t key)> IsReservedKey;
  // The program-wide owners of a key (reserved keys, commands, commands with a parameter,
  // Format Palette items, symbols): true when the style may take it (its owner gave it up
  // after the question, or it has none). startKey is the style's key when the dialog opened.
  std::function<bool(uint32_t key, uint32_t startKey, const std::string& styleName)> AcceptHotKey;
  // Runs a dialog modally (ShowModal when unset).
  std::function<int32_t(TStdDlgForm& form)> RunModal;
};
TStyleDialogHooks& StyleDialogHooks();
// Runs the form through the hook (ShowModal without one).
int32_t RunStyleDialog(TStdDlgForm& form);

// The name a style is shown by.
std::string StyleShownName(const TStyle& style);
// The number of characters of a UTF-8 text.
int32_t StyleNameLength(const std::string& name);
// Indexes of the list's styles other than except in name order (locale order without case).
std::vector<int32_t> StylesByName(const TStyleList& list, int32_t except = -1);
// "Style %d" with the smallest number from 1 that is neither a name nor a shown name of the
// list.
std::string NewStyleName(const TStyleList& list);

// Copies of a document's list definitions, to be put back when an editor is cancelled.
class TSavedListDefinitions {
 public:
  explicit TSavedListDefinitions(TDoc* doc);
  ~TSavedListDefinitions();
  TSavedListDefinitions(const TSavedListDefinitions&) = delete;
  TSavedListDefinitions& operator=(const TSavedListDefinitions&) = delete;
  // Every saved definition gets its old contents back; definitions added since are freed.
  void Restore();
  // The definitions changed since: each goes back to its old contents, and the changed
  // contents are returned as replacements (targets the handles), so that an undoable action
  // can make the change.
  void TakeChanges(std::vector<uint32_t>& targets, std::vector<std::unique_ptr<TAutoList>>& replacements);

 private:
  TDoc* doc_;
  std::vector<TAutoList*> lists_;
  std::vector<std::unique_ptr<TAutoList>> copies_;
};

class TEditStyleForm : public TStdDlgForm {
 public:
  // style: the copy being edited, owned by the caller, whose Owner is the list being edited;
  // index: its index in that list.
  TEditStyleForm(TComponent* owner, TStyle& style, int32_t flags, int32_t index);

  TEdit* StyleNameEdt = nullptr;
  TComboBox* BasedOnCmbBx = nullptr;
  TComboBox* NextStyleCmbBx = nullptr;
  THotKey* HotKey = nullptr;
  TButton* FntFmtBtn = nullptr;
  TButton* ParFmtBtn = nullptr;
  TButton* TabsBtn = nullptr;
  TButton* ListBtn = nullptr;
  TLabel* DescStrLbl = nullptr;

  TStyle& Style;
  int32_t Index;
  std::vector<int32_t> Derived;  // every descendant of the style, collected once
  uint32_t StartHotKey = 0;

  void ShowStyle();
  void StyleNameEdtChange(TControl* sender);
  void BasedOnCmbBxChange(TControl* sender);
  void NextStyleCmbBxChange(TControl* sender);
  void HotKeyExit(TControl* sender);
  void FntFmtBtnClick(TControl* sender);
  void ParFmtBtnClick(TControl* sender);
  void TabsBtnClick(TControl* sender);
  void ListBtnClick(TControl* sender);
  // The OK checks in order; false keeps the dialog open (its message shown).
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;

 private:
  TStyleList& List() const { return *Style.Owner; }
  void FillNextStyles();
  void SelectItemOf(TComboBox* box, int32_t index);
  bool filling_ = false;
};

// Runs the style editor on the copy (flags kStyleEdit*); on Cancel the document's list
// definitions are put back as they were. True on OK.
bool ExecuteEditStyleDialog(TStyle& style, int32_t index, int32_t flags);

}  // namespace qv
