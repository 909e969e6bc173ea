// The command manager as the layers below the shell see it: one slot, installed by the
// shell's command manager at start-up (tests install a recording stand-in). Without one, a
// default keeps the flags word and the table-selection kind and runs nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Bits of the command manager's flags word.
enum TCommandManagerFlag : uint32_t {
  cmfRecentListChanged = 0x0040,  // a writer added a file to the recent list
  cmfRecomputeStates = 0x0080,    // the commands' states must be computed again
  cmfClipboardCopy = 0x2000,      // a clipboard copy is being written
  cmfSavingSelection = 0x4000,    // a selection is being saved (Save Selection As, clip library)
  cmfCancellable = 0x8000,        // a long operation runs that Esc can cancel
  cmfCancelRequested = 0x10000,   // the user asked to cancel the running long operation
  cmfSearchRunning = 0x40000,     // a find or replace run is in progress (keys are dropped)
};

// Table-selection kinds of the copied or saved selection.
enum TCopiedTableSelection : uint8_t {
  ctsNone = 255,
  ctsNotWhole = 0,
  ctsWholeColumns = 1,
  ctsWholeRows = 2,
  ctsWholeTable = 3,
};

// The parameter record of a command with a parameter (ids 200000 to 217999): its fixed
// fields as little-endian bytes in the command's layout, and the strings of the records that
// carry them (a link, a folder, a style or font name; a file with its favourites subfolder).
struct TCommandParam {
  std::vector<uint8_t> Bytes;
  std::string Text;
  std::string Text2;

  static TCommandParam FromText(std::string text, std::string text2 = {});
  static TCommandParam FromInt32(int32_t value);
  void AppendInt32(int32_t value);
  // The 32-bit field at the offset; false when the record is too short for it.
  bool ReadInt32(size_t offset, int32_t& value) const;
  bool ReadUInt16(size_t offset, uint16_t& value) const;
  bool ReadByte(size_t offset, uint8_t& value) const;
};

class ICommandManager {
 public:
  virtual ~ICommandManager() = default;
  virtual uint32_t Flags() const { return flags_; }
  virtual void SetFlags(uint32_t flags) { flags_ = flags; }
  void AddFlags(uint32_t bits) { SetFlags(Flags() | bits); }
  void RemoveFlags(uint32_t bits) { SetFlags(Flags() & ~bits); }
  bool HasFlag(uint32_t bit) const { return (Flags() & bit) != 0; }
  // The command that runs now (0 none).
  virtual int32_t RunningCommand() const { return 0; }
  // The state bits of a command (bit 0 available, bit 1 checked); 0 when unknown.
  virtual uint32_t CommandState(int32_t /*command*/) const { return 0; }
  virtual void ExecuteCommand(int32_t /*command*/) {}
  // Runs a command with a parameter record.
  virtual void ExecuteCommandWithParam(int32_t /*command*/, const TCommandParam& /*param*/) {}
  // The command's name as menus and hints show it; empty when unknown.
  virtual std::string CommandName(int32_t /*command*/) const { return {}; }
  // What a menu item of the command shows (a merged pop-up menu is updated through it):
  // Known false leaves the item as it is.
  struct TMenuItemUpdate {
    bool Known = false;
    bool Enabled = true;
    bool Checked = false;
    bool Visible = true;
    std::string Caption;   // the caption without the hot-key text ("" keeps the item's)
    std::string ShortCut;  // the hot-key text put after a tab ("" none)
  };
  virtual TMenuItemUpdate MenuItemUpdate(int32_t /*command*/) const { return {}; }
  // A window message offered first by the command forms (the main window, document
  // windows): WM_CUT, WM_COPY, WM_PASTE and WM_CLEAR run Cut, Copy, Paste and Delete and
  // answer true (handled); any other message is left alone (false).
  virtual bool HandleClipboardMessage(uint32_t msg);
  // The table-selection kind of the selection being copied or saved (ctsNone none).
  virtual uint8_t TableSelectionKind() const { return tableSelection_; }
  virtual void SetTableSelectionKind(uint8_t kind) { tableSelection_ = kind; }

 private:
  uint32_t flags_ = 0;
  uint8_t tableSelection_ = ctsNone;
};

// Never null: the default when none is installed.
ICommandManager& CommandManager();
ICommandManager* SetCommandManager(ICommandManager* manager);

}  // namespace qv
