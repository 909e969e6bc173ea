// The Hot Keys dialog and the Assigned Hot Keys list.
#include "shell/HotKeysDialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "document/editing/Clipboard.h"
#include "document/model/ColorManager.h"
#include "document/model/FontManager.h"
#include "foundation/Bitmap.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ScreenScaled.h"
#include "foundation/StringLists.h"
#include "framework/DialogBuild.h"
#include "framework/Forms.h"
#include "framework/HotKeyEdit.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"
#include "generated/CommandIds.h"
#include "platform/window/MenuHandles.h"
#include "shell/CommandShell.h"
#include "shell/CommandTable.h"
#include "shell/HotKeyDialogs.h"
#include "shell/HotKeyManager.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

constexpr int32_t kHkfHelpContext = 21900;
constexpr int32_t kHkfRowHeight = 30;
constexpr TColorRef kHkfSelectedRow = 0xF1CDA8;
constexpr TColorRef kHkfSilver = 0xC0C0C0;
constexpr int32_t kHkfColorNameLeft = 38;
constexpr uint32_t kHkfAutomaticColor = 0xFF000000;
// Pixel sizes of the category list, scaled with the screen.
int32_t gHkfCategoryHeight = 13;
// The "All Commands" row is the 13-pixel text row plus 12 more pixels above it, which DrawCategory
// fills with the separating band. The band's height is the difference between the two values, so
// changing either one changes the band.
int32_t gHkfAllCommandsHeight = 25;
const TScreenScaled gHkfCategoryHeightScaled(gHkfCategoryHeight);
const TScreenScaled gHkfAllCommandsHeightScaled(gHkfAllCommandsHeight);

// Gives null when the command manager is of another class, so the callers test the result before
// they use it.
TCommandManager* HkfManager() { return dynamic_cast<TCommandManager*>(&CommandManager()); }

// Numbers travel in the object slot of string lists as pointer values, which must not be
// dereferenced. Going through the signed intptr_t keeps negative values intact, so a category
// object of -1 comes back from HkfValue as -1.
void* HkfObject(int64_t value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }
int64_t HkfValue(void* object) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(object)); }

// A complex-command line: "value<TAB>key".
bool HkfParseComplexLine(const std::string& line, std::string& value, uint32_t& key) {
  // After a false result the line must be skipped: value may already have been written, while key
  // is left untouched.
  const size_t tab = line.find('\t');
  if (tab == std::string::npos) return false;
  value = line.substr(0, tab);
  // The key text ends at a second tab or at the end of the line. Without a second tab find returns
  // npos, and substr clips the resulting huge count to what is left.
  const std::string keyText = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
  // Ten digits are enough to write any 32-bit number and cannot overflow the 64-bit sum below, so
  // the range check after the loop sees the true value.
  if (keyText.empty() || keyText.size() > 10) return false;
  uint64_t parsed = 0;
  for (char c : keyText) {
    if (c < '0' || c > '9') return false;
    parsed = parsed * 10 + static_cast<uint64_t>(c - '0');
  }
  // A key has a virtual key and nothing in its top byte.
  if (parsed > 0xFFFFFFu || KeyVirtualKey(static_cast<uint32_t>(parsed)) == 0) return false;
  key = static_cast<uint32_t>(parsed);
  return true;
}

// The text cut with "..." to fit the width (separator characters before the "..." dropped).
std::string HkfFitText(TCanvas& canvas, const std::string& text, int32_t width) {
  if (canvas.MeasureTextWidth(text) <= width) return text;
  std::string cut = text;
  // One char at a time is dropped from the end until the text fits. Separators are stripped from a
  // copy, so the next round continues from the plain prefix. "Cut, Paste" shortened to "Cut, " is
  // shown as "Cut...".
  while (!cut.empty()) {
    cut.pop_back();
    std::string shown = cut;
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == ',' || shown.back() == '.' ||
                              shown.back() == ';' || shown.back() == ':' || shown.back() == '-'))
      shown.pop_back();
    shown += "...";
    if (canvas.MeasureTextWidth(shown) <= width) return shown;
  }
  // The dots are returned even when they are wider than the given width.
  return "...";
}

}  // namespace

// ---- THotKeysModel ----

THotKeysModel::THotKeysModel(THotKeyManager& keys) : keys_(keys) {}

// The object of each entry tells SelectCategory what to list: a category number,
// kAllCommandsCategory, or the bitwise complement of a complex kind. The complements of 0 to 3 are
// -1 to -4, so they cannot collide with category numbers.
std::vector<THotKeyCategory> THotKeysModel::Categories() {
  std::vector<THotKeyCategory> list;
  const int32_t count = std::min(CategoryCount(), 29);
  for (int32_t i = 0; i < count; ++i) {
    // Categories 7 to 9 get no entry of their own, but their bits are part of the "All Commands"
    // mask in SelectCategory, so their commands can still be listed there.
    if ((i >= 7 && i <= 9) || i == 28) continue;
    std::string name = CategoryName(i);
    std::replace(name.begin(), name.end(), '\r', ' ');
    list.push_back({name, i});
  }
  list.push_back({"All Commands", kAllCommandsCategory});
  const char* kinds[] = {"Fonts", "Font Sizes", "Font Colors", "Highlight Colors"};
  for (int32_t k = 0; k < 4; ++k) list.push_back({kinds[k], ~k});
  return list;
}

// Rebuilds rows_ and sets kind_, on which the other methods depend: 0 to 3 for fonts, sizes, text
// colours and highlight colours, -1 for commands. Row indexes refer to the latest list, so an
// index kept from before a call has no meaning after it.
void THotKeysModel::SelectCategory(int32_t object) {
  rows_.clear();
  kind_ = object < 0 ? ~object : -1;
  switch (kind_) {
    case 0: {
      TStringList names;
      if (TFontManager* fonts = FontManager()) fonts->FillFontNameList(names, false);
      for (int32_t i = 0; i < names.GetCount(); ++i) rows_.push_back({names.Strings(i), 0});
      return;
    }
    case 1:
      // The option holds sizes in half points: 21 is shown as 10.5 pt, while the row keeps 21 as
      // the value that identifies it.
      for (int32_t size : OptionsHolder().Data().FontSizes)
        rows_.push_back({FloatToText(static_cast<long double>(size) / 2) + " pt", size});
      return;
    case 2:
    case 3: {
      rows_.push_back({kind_ == 2 ? "Auto" : "(None)", kHkfAutomaticColor});
      const std::vector<uint32_t>& palette = OptionsHolder().Data().Palette;
      // Entry 0 of the palette is not listed; the row for kHkfAutomaticColor comes first instead.
      for (size_t i = 1; i < palette.size(); ++i)
        rows_.push_back({TColorManager::ColorName(palette[i]), palette[i]});
      return;
    }
    default:
      break;
  }
  TCommandManager* manager = HkfManager();
  if (!manager) return;
  TStringList list;
  // The mask has one bit for each category: category 3 asks for 8, and "All Commands" sets bits 0
  // to 27.
  const uint32_t categories = object == kAllCommandsCategory ? (1u << 28) - 1 : 1u << object;
  if (object < 0 || object > kAllCommandsCategory) return;
  manager->FillCategoryCommands(list, categories);
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const int64_t id = HkfValue(list.GetObject(i));
    // Commands with ids from 200000 up get no row, so no key can be assigned to them through this
    // model.
    if (id < 200000) rows_.push_back({list.Strings(i), id});
  }
  if (object == kAllCommandsCategory) {
    // Only the combined list is sorted; a single category keeps the order in which
    // FillCategoryCommands delivered it. The id goes along as the object, so names and ids stay
    // paired.
    TStringList sorted;
    for (const THotKeyRow& row : rows_) sorted.AddObject(row.Text, HkfObject(row.Object));
    sorted.Sort();
    rows_.clear();
    for (int32_t i = 0; i < sorted.GetCount(); ++i) rows_.push_back({sorted.Strings(i), HkfValue(sorted.GetObject(i))});
  }
}

// The row must be valid, as it is not checked here. A font is identified by its name, the other
// kinds by a number. The cast through uint32_t turns 0xFF000000, held as 4278190080 in the 64-bit
// Object, into the int32_t value -16777216.
TVarCommandParam THotKeysModel::ParamOf(size_t row) const {
  TVarCommandParam param;
  if (kind_ == 0)
    param.Text = rows_[row].Text;
  else
    param.Value = static_cast<int32_t>(static_cast<uint32_t>(rows_[row].Object));
  return param;
}

// A command can have several keys, a complex value at most one. For a complex kind, line stays
// negative when the list has no entry for the value, and the result is then empty, as it is for a
// row out of range.
std::vector<uint32_t> THotKeysModel::CurrentKeys(size_t row) const {
  if (row >= rows_.size()) return {};
  if (kind_ < 0) return keys_.GetCommandKeys(CommandOf(row));
  int32_t line = -1;
  const uint32_t key = keys_.GetComplexCommandKey(kind_, ParamOf(row), line);
  if (line < 0 || key == 0) return {};
  return {key};
}

std::vector<uint32_t> THotKeysModel::OriginalKeys(size_t row) const {
  if (row >= rows_.size() || kind_ >= 0) return {};
  return keys_.GetTableKeys(CommandOf(row));
}

// The vectors are compared in order, so the same keys in another order count as a change. For a
// complex kind OriginalKeys is empty, which makes this true exactly when the row has a key.
bool THotKeysModel::CanRestore(size_t row) const { return CurrentKeys(row) != OriginalKeys(row); }

// Refuses only an empty key and one that this row already has. A key held by another command
// passes here; Assign leaves that question to AcceptHotKey.
bool THotKeysModel::CanAssign(size_t row, uint32_t key) const {
  if (key == 0 || row >= rows_.size()) return false;
  const std::vector<uint32_t> current = CurrentKeys(row);
  return std::find(current.begin(), current.end(), key) == current.end();
}

std::string THotKeysModel::TargetName(size_t row) const {
  if (row >= rows_.size()) return {};
  if (kind_ >= 0) return TCommandManager::ParamCommandCaption(kind_, ParamOf(row));
  TCommandManager* manager = HkfManager();
  return manager ? manager->GetCommandName(CommandOf(row), false, false, true) : rows_[row].Text;
}

// The row's own keys are written only after CanAssign, the chord test and AcceptHotKey have let
// the key through. On false the form keeps the entered key, so the user can change it.
bool THotKeysModel::Assign(size_t row, uint32_t key) {
  if (!CanAssign(row, key)) return false;
  const std::string target = TargetName(row);
  // The system-wide command is registered by its first stroke alone: no chords for it.
  if (kind_ < 0 && CommandOf(row) == cmd::ShowNextMisspelling && KeySecondStroke(key) != 0) {
    // The message names the keys stored under command id 0, joined with carriage returns so that
    // each stands on its own line.
    std::string prefixes;
    for (uint32_t prefix : keys_.GetTableKeys(0)) {
      if (!prefixes.empty()) prefixes += "\r";
      prefixes += keys_.HotKeyToText(prefix);
    }
    ShowMessageBox(FormatText("The \"%s\" operation cannot be associated with\ra hot key containing any of the "
                              "following components:\r\r%s",
                              {target, prefixes}),
                   mkInformation, MsgButtonBit(mbOK));
    return false;
  }
  if (!AcceptHotKey(key, 0, target, kHotKeyTakerCommand)) return false;
  if (kind_ < 0) {
    keys_.AddCommandKey(CommandOf(row), key);
  } else {
    // A command collects keys, but a complex value keeps just one: its old line is deleted before
    // the new one is added. Otherwise the list would hold two lines for the same value.
    const TVarCommandParam param = ParamOf(row);
    int32_t line = -1;
    keys_.GetComplexCommandKey(kind_, param, line);
    if (line >= 0) keys_.ComplexCommandKeys(kind_).Delete(line);
    keys_.AddComplexCommandKey(kind_, param, key);
  }
  return true;
}

// For a complex kind the key argument is not used: the value has a single key, and Restore deletes
// its line.
void THotKeysModel::Remove(size_t row, uint32_t key) {
  if (row >= rows_.size()) return;
  if (kind_ >= 0) {
    Restore(row);
    return;
  }
  keys_.RemoveCommandKey(CommandOf(row), key);
}

void THotKeysModel::Restore(size_t row) {
  if (row >= rows_.size()) return;
  if (kind_ >= 0) {
    int32_t line = -1;
    keys_.GetComplexCommandKey(kind_, ParamOf(row), line);
    if (line >= 0) keys_.ComplexCommandKeys(kind_).Delete(line);
    return;
  }
  const int32_t id = CommandOf(row);
  const std::vector<uint32_t> original = keys_.GetTableKeys(id);
  // An original key may meanwhile belong to another command. It is taken from that owner before
  // the override of this command is dropped, as otherwise both would claim it. If the key of
  // command 10 was given to command 20, restoring 10 removes it from 20.
  for (auto it = original.rbegin(); it != original.rend(); ++it) {
    const int32_t owner = keys_.FindCommand(*it);
    if (owner > 0 && owner != id) keys_.RemoveCommandKey(owner, *it);
  }
  keys_.RemoveOverride(id);
}

// Any answer but Yes leaves everything as it is. Yes resets the command overrides and empties the
// lists of the complex kinds; the SymbolKeys list is not touched, so its keys still appear among
// the assigned ones.
bool THotKeysModel::RestoreAll() {
  if (ShowMessageBox("Do you want to restore the original hot keys of Quorvane?", mkConfirmation,
                     MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) != mrYes)
    return false;
  const uint8_t empty[4] = {0, 0, 0, 0};
  keys_.Overrides().SetContent(empty, 4);
  for (int32_t k = 0; k < kComplexCommandKinds; ++k) keys_.ComplexCommandKeys(k).Clear();
  return true;
}

// ShowKeys compares this text with the joined lines of a list box, so the "(None)" wording and the
// line break must be the same in both methods.
std::string THotKeysModel::KeysText(const std::vector<uint32_t>& keys) const {
  if (keys.empty()) return "(None)";
  std::string text;
  for (uint32_t key : keys) {
    if (!text.empty()) text += "\r\n";
    text += keys_.HotKeyToText(key);
  }
  return text;
}

// Gathers lines of hot key, tab and name from commands, complex kinds, symbols and Format Palette
// items. Bold marks a key that is not an original one: for commands this is found by comparing
// with the table keys, and lines from the other sources are always bold.
std::vector<TAssignedHotKeyLine> AssignedHotKeyLines(THotKeyManager& keys) {
  std::vector<TAssignedHotKeyLine> lines;
  auto add = [&lines](std::string text, bool bold) {
    // A key of the table that no keyboard layout names (and so no user can press) has no text:
    // it gets no line of its own.
    if (text.empty() || text.front() == '\t') return;
    // A command found in several categories would give the same line again, so an equal text is
    // added once and the first line's bold flag stays.
    for (const TAssignedHotKeyLine& line : lines)
      if (line.Text == text) return;
    lines.push_back({std::move(text), bold});
  };
  TCommandManager* manager = HkfManager();
  const int32_t categories = std::min(CategoryCount(), 29);
  for (int32_t category = 0; category < categories; ++category)
    for (int32_t id : CategoryCommands(category)) {
      // An id of 0 ends the list of a category; whatever follows it is ignored.
      if (id == 0) break;
      const std::vector<uint32_t> current = keys.GetCommandKeys(id);
      const std::vector<uint32_t> original = keys.GetTableKeys(id);
      const std::string name = manager ? manager->GetCommandName(id, false, false, true) : std::to_string(id);
      for (auto it = current.rbegin(); it != current.rend(); ++it)
        add(keys.HotKeyToText(*it) + "\t" + name, std::find(original.begin(), original.end(), *it) == original.end());
    }
  for (int32_t kind = 0; kind < kComplexCommandKinds; ++kind) {
    const TStringList& list = keys.ComplexCommandKeys(kind);
    for (int32_t i = list.GetCount() - 1; i >= 0; --i) {
      std::string value;
      uint32_t key = 0;
      // A line that cannot be parsed is passed over, and the rest of the list is still read.
      if (!HkfParseComplexLine(list.Strings(i), value, key)) continue;
      TVarCommandParam param;
      if (kind == 0) {
        param.Text = value;
      } else {
        char* end = nullptr;
        // strtoll reports overflow through errno and does not reset it on success, so an older
        // error would otherwise reject a good number.
        errno = 0;
        const long long number = std::strtoll(value.c_str(), &end, 10);
        // Signed and unsigned spellings of a 32-bit number are both accepted: "-16777216" and
        // "4278190080" end up as the same param.Value. Empty text and trailing characters are
        // refused.
        if (value.empty() || *end != 0 || errno != 0 || number < INT32_MIN || number > UINT32_MAX) continue;
        param.Value = static_cast<int32_t>(static_cast<uint32_t>(number));
      }
      add(keys.HotKeyToText(key) + "\t" + TCommandManager::ParamCommandCaption(kind, param), true);
    }
  }
  const TStringList& symbols = keys.SymbolKeys();
  for (int32_t i = symbols.GetCount() - 1; i >= 0; --i) {
    std::string font;
    int32_t code = 0;
    uint32_t key = 0;
    if (!ParseSymbolLine(symbols.Strings(i), font, code, key) || key == 0) continue;
    add(keys.HotKeyToText(key) + "\t" + FormatText("'%s' symbol #%d", {font, code}), true);
  }
  // Palette keys can be named only through this hook; while it is not set, they are left out.
  if (HotKeyOwnerHooks().FindPaletteItem)
    for (uint32_t key : CommandPanels().FormatPaletteKeys()) {
      std::string style;
      if (key != 0 && HotKeyOwnerHooks().FindPaletteItem(key, style))
        add(keys.HotKeyToText(key) + "\t" + FormatText("Format Palette item (%s)", {style}), true);
    }
  // Each text begins with the hot key, so the sort orders the list by key rather than by command.
  // The bold flag travels with its line as an object of 1 or null.
  TStringList sorted;
  for (size_t i = 0; i < lines.size(); ++i) sorted.AddObject(lines[i].Text, HkfObject(lines[i].Bold ? 1 : 0));
  sorted.Sort();
  std::vector<TAssignedHotKeyLine> result;
  for (int32_t i = 0; i < sorted.GetCount(); ++i) result.push_back({sorted.Strings(i), HkfValue(sorted.GetObject(i)) != 0});
  return result;
}

// ---- THotKeysFrm ----

THotKeysFrm::THotKeysFrm(TComponent* owner) : TStdDlgForm(owner), Model(HotKeys()) {
  SetCaption("Hot Keys");
  SetHelpContext(kHkfHelpContext);
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(505, 395);
  DlgButtons()->RebuildButtons();

  CategoryLstBx = PlaceControl<TListBox>(this, this, 8, 24, 136, 322);
  PlaceLabel(this, this, 8, 6, "Ca&tegories:", CategoryLstBx);
  CategoryLstBx->SetStyle(lbOwnerDrawVariable);
  CmdLstBx = PlaceControl<TListBox>(this, this, 152, 24, 178, 322);
  PlaceLabel(this, this, 152, 6, "Co&mmands:", CmdLstBx);
  CmdLstBx->SetStyle(lbOwnerDrawFixed);
  CmdLstBx->SetItemHeight(kHkfRowHeight);

  AssignedLstBx = PlaceControl<TListBox>(this, this, 338, 24, 159, 56);
  PlaceLabel(this, this, 338, 6, "A&ssigned hot keys:", AssignedLstBx);
  RmvBtn = PlaceControl<TButton>(this, this, 338, 84, 159, 23, "&Remove");
  HotKey = PlaceControl<THotKey>(this, this, 338, 132, 128, 21);
  PlaceLabel(this, this, 338, 114, "&New hot key:", HotKey);
  HotKey->SetEmptyText("");
  ChooseBtn = PlaceControl<TButton>(this, this, 470, 131, 27, 23, "...");
  ChooseBtn->SetHint("Choose from the list of unused hot keys");
  AssignBtn = PlaceControl<TButton>(this, this, 338, 158, 159, 23, "&Assign");
  OriginalLstBx = PlaceControl<TListBox>(this, this, 338, 210, 159, 56);
  PlaceLabel(this, this, 338, 192, "Original hot keys:");
  // This list is for reading only: it is disabled, and ShowKeys sets no selection in it.
  OriginalLstBx->SetEnabled(false);
  OriginalLstBx->SetColor(clBtnFace);
  RestoreBtn = PlaceControl<TButton>(this, this, 338, 270, 159, 23, "Restore &Original Hot Keys");
  RestoreAllBtn = PlaceControl<TButton>(this, this, 338, 323, 159, 23, "Restore A&ll...");
  ShowAllBtn = PlaceControl<TButton>(this, this, 8, 356, 200, 23, "Show All Assigned &Hot Keys...");

  const std::vector<THotKeyCategory> categories = THotKeysModel::Categories();
  for (const THotKeyCategory& category : categories) {
    const int32_t index = CategoryLstBx->Items()->AddObject(category.Name, HkfObject(category.Object));
    // The position is remembered because this row alone gets the greater height in OnMeasureItem
    // and the band in DrawCategory.
    if (category.Object == kAllCommandsCategory) allCommandsIndex_ = index;
  }
  CategoryLstBx->OnMeasureItem = [this](TControl*, int32_t index, int32_t& height) {
    height = index == allCommandsIndex_ ? gHkfAllCommandsHeight : gHkfCategoryHeight;
  };
  CategoryLstBx->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
    DrawCategory(index, rect);
  };
  CmdLstBx->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState state) {
    DrawRow(index, rect, (state & win::ODS_SELECTED) != 0);
  };
  CmdLstBx->OnMouseMove = [this](TControl*, TShiftState, int32_t x, int32_t y) { CmdListMouseMove(x, y); };
  CategoryLstBx->OnClick = [this](TControl*) { CategoryClick(); };
  CmdLstBx->OnClick = [this](TControl*) { ShowSelectedItem(); };
  HotKey->OnChange = [this](TControl*) { UpdateAssignButton(); };
  ChooseBtn->OnClick = [this](TControl*) {
    uint32_t chosen = 0;
    // The button is updated right after this, so its state is correct whether or not SetHotKey
    // raises OnChange.
    if (ChooseFreeHotKey(chosen, true)) HotKey->SetHotKey(chosen);
    UpdateAssignButton();
  };
  AssignBtn->OnClick = [this](TControl*) { AssignClick(); };
  RmvBtn->OnClick = [this](TControl*) { RemoveClick(); };
  RestoreBtn->OnClick = [this](TControl*) { RestoreClick(); };
  RestoreAllBtn->OnClick = [this](TControl*) { RestoreAllClick(); };
  ShowAllBtn->OnClick = [](TControl*) { ShowAssignedHotKeys(); };

  // The controls and handlers above must exist by now: CategoryClick fills the command list for
  // the first category and, through ShowSelectedItem, sets up the key controls.
  CategoryLstBx->SetItemIndex(0);
  CategoryClick();
  SetActiveControl(CategoryLstBx);
}

// The list index doubles as the model's row index, because CategoryClick fills CmdLstBx from
// Model.Rows() in the same order. Sorting or filtering the list box alone would make the buttons
// act on the wrong row.
int32_t THotKeysFrm::SelectedRow() const {
  const int32_t index = CmdLstBx->GetItemIndex();
  return index >= 0 && static_cast<size_t>(index) < Model.Rows().size() ? index : -1;
}

void THotKeysFrm::CategoryClick() {
  const int32_t index = CategoryLstBx->GetItemIndex();
  if (index < 0) return;
  Model.SelectCategory(static_cast<int32_t>(HkfValue(CategoryLstBx->Items()->GetObject(index))));
  TStrings* items = CmdLstBx->Items();
  items->BeginUpdate();
  items->Clear();
  for (const THotKeyRow& row : Model.Rows()) items->AddObject(row.Text, HkfObject(row.Object));
  items->EndUpdate();
  CmdLstBx->SetEnabled(!Model.Rows().empty());
  // With no rows nothing is selected, SelectedRow gives -1, and ShowSelectedItem then disables the
  // key controls.
  if (!Model.Rows().empty()) CmdLstBx->SetItemIndex(0);
  // The old hint belongs to a row that is gone; clearing it lets CmdListMouseMove notice the hint
  // of a new row as a change.
  CmdLstBx->SetHint("");
  ShowSelectedItem();
}

// The box is refilled only when its text would change, so a refresh without effect leaves the
// selection alone. The count test makes sure an empty box is filled even if the keys have no text
// to compare.
void THotKeysFrm::ShowKeys(TListBox* list, const std::vector<uint32_t>& keys) {
  const std::string text = Model.KeysText(keys);
  std::string shown;
  for (int32_t i = 0; i < list->Items()->GetCount(); ++i) {
    if (i > 0) shown += "\r\n";
    shown += list->Items()->Get(i);
  }
  if (shown != text || list->Items()->GetCount() == 0) {
    const int32_t kept = list->GetItemIndex();
    list->Items()->Clear();
    if (keys.empty()) {
      list->Items()->Add("(None)");
    } else {
      for (uint32_t key : keys) list->Items()->AddObject(HotKeys().HotKeyToText(key), HkfObject(key));
      // The selected position is kept while it exists. With three keys and index 2 selected,
      // removing one leaves two, so the selection goes to 0; index 1 would have stayed 1.
      if (list == AssignedLstBx) list->SetItemIndex(kept >= 0 && kept < static_cast<int32_t>(keys.size()) ? kept : 0);
    }
  }
  if (list == AssignedLstBx && !keys.empty() && list->GetItemIndex() < 0) list->SetItemIndex(0);
}

// Brings the key lists and buttons in line with the model, and so has to run after each change of
// category, command or keys. Without a selected row it shows "(None)" in both lists and disables
// the controls that need a row.
void THotKeysFrm::ShowSelectedItem() {
  const int32_t row = SelectedRow();
  if (row < 0) {
    ShowKeys(AssignedLstBx, {});
    ShowKeys(OriginalLstBx, {});
    AssignedLstBx->SetEnabled(false);
    AssignedLstBx->SetColor(clBtnFace);
    RmvBtn->SetEnabled(false);
    HotKey->SetEnabled(false);
    ChooseBtn->SetEnabled(false);
    RestoreBtn->SetEnabled(false);
    AssignBtn->SetEnabled(false);
    return;
  }
  const auto index = static_cast<size_t>(row);
  const std::vector<uint32_t> current = Model.CurrentKeys(index);
  ShowKeys(AssignedLstBx, current);
  ShowKeys(OriginalLstBx, Model.OriginalKeys(index));
  AssignedLstBx->SetEnabled(!current.empty());
  AssignedLstBx->SetColor(current.empty() ? clBtnFace : clWindow);
  RmvBtn->SetEnabled(!current.empty());
  HotKey->SetEnabled(true);
  ChooseBtn->SetEnabled(true);
  RestoreBtn->SetEnabled(Model.CanRestore(index));
  // Zero empties the entry, and CanAssign rejects 0, so the Assign button stays disabled until
  // another key is entered.
  HotKey->SetHotKey(0);
  UpdateAssignButton();
}

// The enabled state also serves as the sign that an entered key still waits to be assigned;
// DlgButtonClick relies on it.
void THotKeysFrm::UpdateAssignButton() {
  const int32_t row = SelectedRow();
  AssignBtn->SetEnabled(row >= 0 && Model.CanAssign(static_cast<size_t>(row), HotKey->HotKeyCode()));
}

void THotKeysFrm::AssignClick() {
  const int32_t row = SelectedRow();
  if (row < 0) return;
  const bool assigned = Model.Assign(static_cast<size_t>(row), HotKey->HotKeyCode());
  if (assigned) ShowSelectedItem();
  UpdateAssignButton();
  // A control can take the focus only once its window exists and is shown, hence both tests.
  if (HotKey->HandleAllocated() && Visible()) HotKey->SetFocus();
}

void THotKeysFrm::RemoveClick() {
  const int32_t row = SelectedRow();
  const int32_t selected = AssignedLstBx->GetItemIndex();
  if (row < 0 || selected < 0) return;
  // The key comes from the item's object, where ShowKeys stored it, and not from the displayed
  // text.
  Model.Remove(static_cast<size_t>(row), static_cast<uint32_t>(HkfValue(AssignedLstBx->Items()->GetObject(selected))));
  ShowSelectedItem();
}

void THotKeysFrm::RestoreClick() {
  const int32_t row = SelectedRow();
  if (row < 0) return;
  Model.Restore(static_cast<size_t>(row));
  ShowSelectedItem();
}

void THotKeysFrm::RestoreAllClick() {
  if (Model.RestoreAll()) ShowSelectedItem();
}

// The base handler runs first, so that mrNone, set here when the question is not answered with
// Yes, has the last word and keeps the dialog open. The question appears only for OK while the
// Assign button is enabled, that is, with an entered key not yet assigned.
void THotKeysFrm::DlgButtonClick(TControl* sender) {
  TStdDlgForm::DlgButtonClick(sender);
  auto* button = dynamic_cast<TDlgButton*>(sender);
  if (!button || button->Kind() != dbOK || !AssignBtn->Enabled()) return;
  const int32_t row = SelectedRow();
  const std::string item = row >= 0 ? Model.Rows()[static_cast<size_t>(row)].Text : std::string();
  if (ShowMessageBox(FormatText("Are you sure that you want to close this dialog without assigning the \"%s\" hot key "
                                "to the \"%s\" command?",
                                {HotKeys().HotKeyToText(HotKey->HotKeyCode()), item}),
                     mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) != mrYes)
    SetModalResult(mrNone);
}

void THotKeysFrm::DrawCategory(int32_t index, const TRect& rect) {
  TCanvas& c = CategoryLstBx->Canvas();
  const bool selected = index == CategoryLstBx->GetItemIndex();
  TRect text = rect;
  if (index == allCommandsIndex_) {
    // A band in the window colour with a silver line across it sets the complex kinds and
    // "All Commands" apart from the categories.
    const int32_t band = rect.Height() - gHkfCategoryHeight;
    c.Brush().ApplyColor(clWindow);
    c.FillRectangle({rect.Left, rect.Top, rect.Right, rect.Top + band});
    c.Brush().ApplyColor(kHkfSilver);
    // The line is 3 pixels thick and centred in the band. With unscaled heights the band is 25 -
    // 13 = 12 pixels, so the line starts (12 - 3) / 2 = 4 pixels below the top.
    const int32_t lineTop = rect.Top + (band - 3) / 2;
    c.FillRectangle({rect.Left, lineTop, rect.Right, lineTop + 3});
    text.Top = rect.Top + band;
  }
  c.Brush().ApplyColor(selected ? kHkfSelectedRow : TColorRef{0xFFFFFF});
  c.FillRectangle(text);
  c.Font().ApplyColor(0);
  // With a clear brush the text does not paint a background of its own over the row's fill.
  c.Brush().ApplyStyle(bsClear);
  const std::string name = CategoryLstBx->Items()->Get(index);
  c.TextOutAnsi(text.Left + 2, text.Top + (text.Height() - c.MeasureTextHeight(name)) / 2, name);
}

void THotKeysFrm::DrawRow(int32_t index, const TRect& rect, bool selected) {
  TCanvas& c = CmdLstBx->Canvas();
  c.Brush().ApplyColor(selected ? kHkfSelectedRow : TColorRef{0xFFFFFF});
  c.FillRectangle(rect);
  // The background is painted before this test, so an index without a row still leaves a filled
  // rectangle.
  if (index < 0 || static_cast<size_t>(index) >= Model.Rows().size()) return;
  const THotKeyRow& row = Model.Rows()[static_cast<size_t>(index)];
  c.Font().ApplyColor(0);
  const int32_t kind = Model.Kind();
  const int32_t textTop = rect.Top + (rect.Height() - c.MeasureTextHeight("Ag")) / 2;
  if (kind < 0) {
    int32_t left = rect.Left + 4;
    TBitmap image;
    DrawToolbarImage(static_cast<int32_t>(row.Object), image);
    if (image.WidthValue() > 0 && ToolbarImageIndex(static_cast<int32_t>(row.Object)) >= 0) {
      // The image sits on a white square with 2 pixels around it, which keeps it readable on a
      // selected row. A 16-pixel image gives a cell of 20; in a 30-pixel row the square starts 5
      // pixels down and the image 7.
      const int32_t cell = image.HeightValue() + 4;
      c.Brush().ApplyColor(0xFFFFFF);
      c.FillRectangle({left, rect.Top + (rect.Height() - cell) / 2, left + cell, rect.Top + (rect.Height() + cell) / 2});
      c.DrawGraphic(left + 2, rect.Top + (rect.Height() - image.HeightValue()) / 2, &image);
      left += cell + 4;
    } else {
      // Text without an image starts at 4 + 24 = 28, the same place as after a 16-pixel image (4 +
      // 20 + 4), so the names line up.
      left += 24;
    }
    c.Brush().ApplyStyle(bsClear);
    c.TextOutAnsi(left, textTop, HkfFitText(c, row.Text, rect.Right - left - 2));
    return;
  }
  c.Brush().ApplyStyle(bsClear);
  if (kind == 0) {
    c.TextOutAnsi(rect.Left + 4, textTop, row.Text);
    const int32_t nameRight = rect.Left + 4 + c.MeasureTextWidth(row.Text) + 8;
    // The sample is drawn in the row's own typeface on the shared canvas. The font is saved here
    // and put back afterwards, or the following rows would be drawn in it.
    TFontDescription saved = c.Font().GetDescription();
    c.Font().ApplyFaceName(row.Text);
    c.Font().ApplyHeight(-18);
    // The name stands at the left in the dialog's font and the sample is aligned right. The sample
    // gets what the name leaves over, and a negative rest is treated as 0.
    const std::string sample = HkfFitText(c, row.Text, std::max(0, rect.Right - 4 - nameRight));
    const int32_t width = c.MeasureTextWidth(sample);
    c.TextOutAnsi(rect.Right - 4 - width, rect.Top + (rect.Height() - c.MeasureTextHeight(sample)) / 2, sample);
    c.Font().SetDescription(saved);
    c.Font().ApplyColor(0);
    return;
  }
  if (kind == 1) {
    c.TextOutAnsi(rect.Left + 4, textTop, row.Text);
    return;
  }
  c.TextOutAnsi(rect.Left + kHkfColorNameLeft, textTop, row.Text);
  auto color = static_cast<TColorRef>(static_cast<uint32_t>(row.Object));
  // The automatic value is not a colour to paint. It is replaced by the scheme's text colour for
  // font colours or its page background for highlights, and by the element's default when the
  // scheme leaves it unset.
  if (color == kHkfAutomaticColor) {
    const TColorScheme scheme = CurrentColorScheme();
    const int element = kind == 2 ? ceAutoText : cePageBackground;
    const int32_t stored = scheme.Colors[static_cast<size_t>(element)];
    color = stored == kUnsetSchemeColor ? DefaultElementColor(element) : static_cast<TColorRef>(stored);
  }
  // In a 30-pixel row the swatch is 24 by 16 pixels, from 6 to 38 - 8 = 30 across. The silver
  // frame keeps a white swatch visible on a white row.
  const TRect swatch{rect.Left + 6, rect.Top + 7, rect.Left + kHkfColorNameLeft - 8, rect.Bottom - 7};
  c.Brush().ApplyColor(kHkfSilver);
  c.FrameRectangle(swatch);
  c.Brush().ApplyColor(color);
  c.FillRectangle({swatch.Left + 1, swatch.Top + 1, swatch.Right - 1, swatch.Bottom - 1});
}

void THotKeysFrm::CmdListMouseMove(int32_t x, int32_t y) {
  const int32_t index = CmdLstBx->ItemAtPos({x, y});
  std::string hint;
  if (index >= 0 && static_cast<size_t>(index) < Model.Rows().size()) {
    const std::string& text = Model.Rows()[static_cast<size_t>(index)].Text;
    const int32_t visible = CmdLstBx->GetClientWidth();
    // With a 16-pixel image DrawRow starts a command's name at 28 and leaves 2 pixels free at the
    // right. The 32 used here is slightly more than that 30, so a name that gets cut also gets its
    // hint.
    const int32_t left = Model.Kind() < 0 ? 4 + 24 + 4 : 4;
    if (CmdLstBx->Canvas().MeasureTextWidth(text) > visible - left) hint = text;
  }
  // The hint is activated only when its text changes, not on each mouse move within the same row.
  if (hint != CmdLstBx->Hint()) {
    CmdLstBx->SetHint(hint);
    if (TApp* app = Application()) app->ActivateHint(CmdLstBx->ClientToScreen({x, y}));
  }
}

// ---- TAssignedHotKeysForm ----

TAssignedHotKeysForm::TAssignedHotKeysForm(TComponent* owner) : TStdDlgForm(owner) {
  SetCaption("Assigned Hot Keys");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(440, 380);
  // One button, "Close", which closes with OK.
  DlgButtons()->SetButtonIndexes("0");
  DlgButtons()->RebuildButtons();
  // Esc closes the list as Close does.
  if (TDlgButton* close = DlgButtons()->Button(dbOK)) {
    close->SetCaption("Close");
    close->SetCancel(true);
  }
  KeysLbl = PlaceLabel(this, this, 13, 6, "Hot keys:");
  CommandsLbl = PlaceLabel(this, this, 150, 6, "Commands:");
  LstBx = PlaceControl<TListBox>(this, this, 8, 24, 424, 310);
  LstBx->SetStyle(lbOwnerDrawFixed);
  LstBx->SetItemHeight(15);
  CopyBtn = PlaceControl<TButton>(this, this, 8, 344, 130, 23, "&Copy To Clipboard");
  LstBx->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState state) {
    TCanvas& c = LstBx->Canvas();
    const bool selected = (state & win::ODS_SELECTED) != 0;
    c.Brush().ApplyColor(selected ? TColorRef{0x80000000 | 13} : clWindow);
    c.FillRectangle(rect);
    c.Font().ApplyColor(selected ? TColorRef{0x80000000 | 14} : TColorRef{0x80000008});
    const std::string line = LstBx->Items()->Get(index);
    const size_t tab = line.find('\t');
    const bool bold = LstBx->Items()->GetObject(index) != nullptr;
    c.Brush().ApplyStyle(bsClear);
    // Only the hot key before the tab is drawn bold; the style is reset before the command name
    // and for the next item.
    c.Font().ApplyStyleBits(bold ? fsBold : 0);
    c.TextOutAnsi(rect.Left + 5, rect.Top, line.substr(0, tab));
    c.Font().ApplyStyleBits(0);
    // The command column follows the two labels: with their positions of 13 and 150 it starts 137
    // + 5 = 142 pixels from the left edge. A line without a tab is drawn whole in the first
    // column.
    if (tab != std::string::npos)
      c.TextOutAnsi(rect.Left + (CommandsLbl->Left() - KeysLbl->Left()) + 5, rect.Top, line.substr(tab + 1));
  };
  CopyBtn->OnClick = [this](TControl*) {
    if (TClipboardManager* clipboard = ClipboardManager()) clipboard->PutText(ListText());
  };
}

// The tab inside each line is kept, so the copied text still separates the hot key from the
// command.
std::string TAssignedHotKeysForm::ListText() const {
  std::string text;
  for (int32_t i = 0; i < LstBx->Items()->GetCount(); ++i) {
    if (i > 0) text += "\r\n";
    text += LstBx->Items()->Get(i);
  }
  return text;
}

void ShowAssignedHotKeys() {
  // The form is created without an owner, so the unique_ptr alone frees it, after RunHotKeyDialog
  // has returned.
  std::unique_ptr<TAssignedHotKeysForm> form(new TAssignedHotKeysForm(nullptr));
  for (const TAssignedHotKeyLine& line : AssignedHotKeyLines(HotKeys()))
    form->LstBx->Items()->AddObject(line.Text, HkfObject(line.Bold ? 1 : 0));
  RunHotKeyDialog(*form);
}

// True means the dialog was closed with OK. The form's model works directly on HotKeys(), so
// Assign, Remove and Restore take effect while the dialog is open and do not wait for this result.
bool ExecuteHotKeysForm() {
  std::unique_ptr<THotKeysFrm> form(new THotKeysFrm(nullptr));
  return RunHotKeyDialog(*form) == mrOk;
}

bool ICommandShell::ExecuteHotKeysDialog() { return ExecuteHotKeysForm(); }

}  // namespace qv
