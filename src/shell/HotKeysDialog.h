// The Hot Keys dialog (command 642): keys for commands and for the four kinds of complex
// commands (fonts, font sizes, font colours, highlight colours), taken away, restored one
// command at a time or all at once, and the list of every assigned key. Every change goes
// straight into the hot-key manager; THotKeyManager::EditHotKeys puts the override block and
// the complex-command lists back when the dialog is cancelled.
//
// THotKeysModel holds the rules and is used without a window; THotKeysFrm mirrors it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/DialogForms.h"

namespace qv {

class TButton;
class THotKey;
class TLabel;
class TListBox;
class THotKeyManager;
struct TVarCommandParam;

// One entry of the category list: its name and its object (a category index, 29 for "All
// Commands", -1 to -4 for the complex kinds 0 to 3).
struct THotKeyCategory {
  std::string Name;
  int32_t Object = 0;
};
inline constexpr int32_t kAllCommandsCategory = 29;

// One row of the command list: its text and its object (a command id, a font size in
// half-points, a colour; 0 for a font, whose parameter is the text).
struct THotKeyRow {
  std::string Text;
  int64_t Object = 0;
};

class THotKeysModel {
 public:
  explicit THotKeysModel(THotKeyManager& keys);

  // The categories as listed: 25 command categories (without the custom ones and the
  // Document Bar), "All Commands", then the four complex kinds.
  static std::vector<THotKeyCategory> Categories();

  // Fills Rows for a category's object.
  void SelectCategory(int32_t object);
  // The complex kind of the selected category (0 to 3), -1 for commands.
  int32_t Kind() const { return kind_; }
  const std::vector<THotKeyRow>& Rows() const { return rows_; }

  // The row's keys: current and original (a complex item has none of the latter).
  std::vector<uint32_t> CurrentKeys(size_t row) const;
  std::vector<uint32_t> OriginalKeys(size_t row) const;
  // The row's current keys differ from its original ones.
  bool CanRestore(size_t row) const;
  // Assign is offered: a key is entered and the row does not hold it yet.
  bool CanAssign(size_t row, uint32_t key) const;
  // The name of the row in questions: the command's name, or the complex command's caption.
  std::string TargetName(size_t row) const;

  // Assign with the refusals and the reassignment question; true when the key was assigned.
  bool Assign(size_t row, uint32_t key);
  // Remove: the key from a command; a complex item does what Restore does.
  void Remove(size_t row, uint32_t key);
  // Restore the row's original keys, taking them back from commands that hold them now.
  void Restore(size_t row);
  // After the user agrees: no overrides at all (the block is four zero bytes) and no
  // complex-command keys. Symbol and Format Palette keys stay. True when done.
  bool RestoreAll();

  // A list of keys as the dialog shows it: the texts joined by CR LF, "(None)" for none.
  std::string KeysText(const std::vector<uint32_t>& keys) const;

 private:
  TVarCommandParam ParamOf(size_t row) const;
  int32_t CommandOf(size_t row) const { return static_cast<int32_t>(rows_[row].Object); }

  THotKeyManager& keys_;
  int32_t kind_ = -1;
  std::vector<THotKeyRow> rows_;
};

// One line of the Assigned Hot Keys list: "key<TAB>name", bold for a key the user gave.
struct TAssignedHotKeyLine {
  std::string Text;
  bool Bold = false;
};
// The lines, each once, sorted.
std::vector<TAssignedHotKeyLine> AssignedHotKeyLines(THotKeyManager& keys);

class THotKeysFrm : public TStdDlgForm {
 public:
  explicit THotKeysFrm(TComponent* owner);

  TListBox* CategoryLstBx = nullptr;
  TListBox* CmdLstBx = nullptr;
  TListBox* AssignedLstBx = nullptr;
  TButton* RmvBtn = nullptr;
  THotKey* HotKey = nullptr;
  TButton* ChooseBtn = nullptr;
  TButton* AssignBtn = nullptr;
  TListBox* OriginalLstBx = nullptr;
  TButton* RestoreBtn = nullptr;
  TButton* RestoreAllBtn = nullptr;
  TButton* ShowAllBtn = nullptr;
  THotKeysModel Model;

  // Index of "All Commands" in the category list.
  int32_t AllCommandsIndex() const { return allCommandsIndex_; }
  // The category list's click: the rows of the selected category, the first selected.
  void CategoryClick();
  // The command list's click: the selected row's keys.
  void ShowSelectedItem();
  void UpdateAssignButton();
  void AssignClick();
  void RemoveClick();
  void RestoreClick();
  void RestoreAllClick();
  // OK with a key entered and not assigned asks first; No keeps the dialog open.
  void DlgButtonClick(TControl* sender) override;

 private:
  int32_t SelectedRow() const;
  void DrawCategory(int32_t index, const TRect& rect);
  void DrawRow(int32_t index, const TRect& rect, bool selected);
  void ShowKeys(TListBox* list, const std::vector<uint32_t>& keys);
  void CmdListMouseMove(int32_t x, int32_t y);

  int32_t allCommandsIndex_ = -1;
};

class TAssignedHotKeysForm : public TStdDlgForm {
 public:
  explicit TAssignedHotKeysForm(TComponent* owner);
  TLabel* KeysLbl = nullptr;
  TLabel* CommandsLbl = nullptr;
  TListBox* LstBx = nullptr;
  TButton* CopyBtn = nullptr;
  // The list's whole text: the lines joined by CR LF.
  std::string ListText() const;
};

// Runs the Hot Keys dialog on the program's hot-key manager; true on OK.
bool ExecuteHotKeysForm();
// The Assigned Hot Keys list, modal.
void ShowAssignedHotKeys();

}  // namespace qv
