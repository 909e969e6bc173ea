// The command manager: every command of the program is named, described, tested and run
// through it. It picks the document a command acts on (the target document), asks whether
// the command is available now (CommandAvailability.cpp), hands it to the handler of its
// block of ids, and composes the texts the user sees about a command (its name with hot key
// and category, its long hint with remarks and the reason why it is unavailable). The
// checked state of commands is CommandState.cpp, commands with a parameter ParamCommands.cpp.
//
// Only the user-interface thread uses it. ExecuteCommand is re-entrant: handlers run other
// commands and test other commands' availability; the availability test keeps one reason
// slot per nesting depth, so the outermost reason stays intact.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/model/Formats.h"
#include "foundation/ICommandManager.h"
#include "foundation/List.h"
#include "foundation/Memory.h"
#include "foundation/StringLists.h"

namespace qv {

class TCheckBox;
class TComponent;
class TDoc;
class TMenu;
class TMenuItem;
class TStrings;
class TUpDown;

// Bits of the flags word that only the shell's own code sets (the lower layers' bits are
// TCommandManagerFlag of foundation/ICommandManager.h).
enum TCommandContextFlag : uint32_t {
  cmfClipboardChanged = 0x0001,     // the clipboard must be examined again before a paste test
  cmfDropPaste = 0x0002,            // the paste being run drops dragged data
  cmfBrowseStep = 0x0004,           // a browse step runs: its searches stay silent
  cmfCopyWithoutRtfHtml = 0x0008,   // the clipboard copy leaves out RTF and HTML
  cmfSpellcheckOneWord = 0x0010,    // the spelling menu's one-word check runs
  cmfFavouritesChanged = 0x0020,    // the favourites items must be rebuilt
  cmfOpenDocumentsChanged = 0x0080, // the Window menu's document items must be rebuilt
  cmfFromPopupMenu = 0x0100,        // the running command was chosen in a pop-up menu
  cmfFromListGallery = 0x0200,      // the running list command came from a list gallery
  cmfOneSection = 0x0400,           // page settings or columns apply to one board section
  cmfSkipContinuousCheck = 0x0800,  // the page-settings dialog skips its continuity check
  cmfInstallingCopy = 0x1000,       // the settings of an installed copy are being written
  cmfApplyingPaletteItem = 0x20000, // a Format Palette item is being applied
};

inline constexpr uint32_t kInitialCommandFlags = 0xE1;

// The parameter kept with hot keys and toolbar items of commands with a parameter: a
// string (a font name) and a value (a size in half-points or a colour).
struct TVarCommandParam {
  std::string Text;
  int32_t Value = 0;
};

// An entry of the zoom presets: the percent and the zoom mode of commands 6170 to 6174.
struct TZoomPreset {
  uint16_t Percent;
  uint8_t Mode;
};
// The preset of a command, nullptr for an id without one.
const TZoomPreset* ZoomPreset(int32_t id);

// Command states.
inline constexpr uint8_t csOn = 0;     // checked, pressed
inline constexpr uint8_t csOff = 1;    // also every id without a state
inline constexpr uint8_t csMixed = 2;  // the attribute differs across the selection

// The number of unavailable reasons and a reason code's text (its "%d" and "%s" unfilled).
inline constexpr int32_t kUnavailableReasonCount = 103;
const char* UnavailableReasonText(int32_t code);
// Reason codes the shell's code names.
enum TUnavailableReason : uint8_t {
  urNoActiveDocument = 0,
  urNoHeadings1 = 59,
  urNoHeadings2 = 60,
  urNoHeadingsN = 61,
  urCannotDemote = 63,
  urNoStyleParagraphs = 69,
  urDefaultStyle = 70,
};

class TCommandManager final : public ICommandManager {
 public:
  static constexpr int32_t kReasonSlots = 11;

  TCommandManager();
  ~TCommandManager() override;
  TCommandManager(const TCommandManager&) = delete;
  TCommandManager& operator=(const TCommandManager&) = delete;

  // ---- The slot's calls ----
  uint32_t Flags() const override { return flags_; }
  void SetFlags(uint32_t flags) override { flags_ = flags; }
  int32_t RunningCommand() const override { return running_; }
  // Bit 0 available, bit 1 checked (GetCommandState gives csOn).
  uint32_t CommandState(int32_t command) const override;
  void ExecuteCommand(int32_t id) override;
  void ExecuteCommandWithParam(int32_t id, const TCommandParam& param) override;
  // The command's name with its key, quietly (empty for an unknown command).
  std::string CommandName(int32_t command) const override;
  TMenuItemUpdate MenuItemUpdate(int32_t command) const override;
  uint8_t TableSelectionKind() const override { return savedTableKind_; }
  void SetTableSelectionKind(uint8_t kind) override { savedTableKind_ = kind; }

  // The tick count the last execution stamped as the start of user activity.
  uint32_t LastActivityStamp() const { return lastStamp_; }

  // ---- Target document ----
  // The pushed target, else the active document; nullptr when neither exists.
  TDoc* GetTargetDoc() const;
  void PushTargetDoc(TDoc* doc);
  void PopTargetDoc();

  // ---- Availability and state ----
  bool IsCommandEnabled(int32_t id);
  // The reason of the outermost test, formatted.
  std::string GetUnavailableReason();
  // The code in the slot of a depth (0 the outermost).
  uint8_t ReasonSlot(int32_t depth) const { return reasons_[static_cast<size_t>(depth)]; }
  void SetReasonSlot(int32_t depth, uint8_t code) { reasons_[static_cast<size_t>(depth)] = code; }
  int32_t AvailabilityDepth() const { return depth_; }
  uint8_t GetCommandState(int32_t id);
  // The vertical alignment of the selected cells and the alignment of their paragraphs:
  // -1 outside one table, kMixed when they differ.
  void GetCellAlignmentState(int32_t& vertical, int32_t& horizontal);

  // ---- Texts ----
  std::string GetCommandName(int32_t id, bool withHotKey, bool withCategory, bool quiet);
  std::string GetCommandHotKeyText(int32_t id);
  std::string GetCommandHint(int32_t id, int32_t& helpContext);
  static std::string ClipboardCommandCaption(int32_t id);
  int32_t GetPasteCommand();
  // The commands of the categories (bits over the category index 0 to 28) not yet in the
  // list, named quietly without key and category, each with its id as the item's object.
  void FillCategoryCommands(TStrings& list, uint32_t categories);
  static int32_t UnderlineKindOfCommand(int32_t id);
  // The caption of a command with a parameter for lists of hot keys: kind 0 font, 1 size,
  // 2 font colour, 3 highlight colour.
  static std::string ParamCommandCaption(int32_t kind, const TVarCommandParam& param);

  // ---- Menus (MenuBinding.cpp) ----
  // Binds every item with a command: click handler, caption with the command's first key.
  // A nil menu is ignored.
  void BindMenu(TMenu* menu);
  // Enabled, checked, visible, default and situation captions from the commands; then the
  // top-level accelerators are made unique.
  void UpdateMenu(TMenu* menu);
  // The main menu (the generated blocks live in it; some updates differ in it).
  void SetMainMenu(TMenu* menu) { mainMenu_ = menu; }
  TMenu* MainMenu() const { return mainMenu_; }
  // Click handler of bound items and command-bar buttons.
  void MenuItemClick(TComponent* sender);
  // Rebuild the generated blocks of the main menu when their flag is set.
  void UpdateFavoritesMenu();
  void UpdateRecentDocumentsMenu();
  void UpdateWindowMenu();
  // Insert one generated block among the item's children at index.
  void InsertFavoritesAt(TMenuItem* item, int32_t index);
  void InsertRecentDocumentsAt(TMenuItem* item, int32_t index);
  void InsertWindowListAt(TMenuItem* item, int32_t index);
  static void RemoveRedundantSeparators(TMenuItem* item);
  // Makes the accelerators of the root's children unique (the first keeps its own).
  static void MakeTopLevelAcceleratorsUnique(TMenuItem* root);
  void OpenFavoriteItem(TComponent* sender);
  void OpenRecentDocumentItem(TComponent* sender);

  // ---- Refresh ----
  void RefreshToolbars();
  void NotifyFormatBrushChanged();

  // ---- Clipboard state (the paste test keeps it) ----
  bool CanPaste() const { return canPaste_; }
  uint8_t ClipboardTableKind() const { return clipboardTableKind_; }
  void SetClipboardState(bool canPaste, uint8_t tableKind) {
    canPaste_ = canPaste;
    clipboardTableKind_ = tableKind;
  }

  // ---- Fields that other areas keep here ----
  TMemory& WindowPlacements() { return windowPlacements_; }
  TStringList& Favourites() { return favourites_; }
  void*& VezurOdedSpellchecker() { return vezurOdedSpellchecker_; }
  std::array<TCheckBox*, 3>& VezurOdedCheckBoxes() { return vezurOdedCheckBoxes_; }
  TUpDown*& VezurOdedUpDown() { return vezurOdedUpDown_; }
  const TList& FormatBrushCommands() const { return formatBrushCommands_; }

 private:
  void LoadTables();
  std::string NameFromTable(int32_t id);
  std::string HintRemarks(int32_t id);
  // The prologue of both executions: pop-ups closed, a fragment preview ended; false when
  // the command is unavailable.
  bool BeginExecution(int32_t id);
  uint32_t StampActivity();
  bool PlainTest(int32_t id);
  bool ParamTest(int32_t id);
  void RunParamCommand(int32_t id, const TCommandParam& param);
  void ApplyFontParam(TDoc& doc, int32_t id, const TCommandParam& param);
  void ApplyStyleByName(TDoc& doc, const std::string& name);

  // The manager's fields, in the order the rest of the program knows them.
  std::unique_ptr<TMemory> nameTable_;
  std::unique_ptr<TMemory> hintTable_;
  bool canPaste_ = false;
  uint8_t clipboardTableKind_ = ctsNone;
  TMemory windowPlacements_;
  void* vezurOdedSpellchecker_ = nullptr;
  std::array<TCheckBox*, 3> vezurOdedCheckBoxes_{};
  TUpDown* vezurOdedUpDown_ = nullptr;
  uint32_t flags_ = kInitialCommandFlags;
  TStringList favourites_;
  uint8_t savedTableKind_ = ctsNone;
  std::array<uint8_t, kReasonSlots> reasons_{};

  // State of the command unit.
  TMenu* mainMenu_ = nullptr;
  TDoc* targetDoc_ = nullptr;
  TList targetDocStack_;
  TList formatBrushCommands_;
  int32_t depth_ = -1;
  int32_t running_ = 0;
  uint32_t lastStamp_ = 0;
};

// Makes the manager the program's command manager (the lower layers' slot) and lets the
// options holder execute commands and ask for their checked state; nullptr uninstalls it.
void InstallCommandManager(TCommandManager* manager);

// The toolbar index (0 to 28) whose stored toolbar number is number, searched from index 28
// down; 255 when none.
uint8_t ToolbarIndexOfId(int32_t number);

}  // namespace qv
