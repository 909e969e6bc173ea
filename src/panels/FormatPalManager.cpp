/*
 * Carries out the Format Palette's operations on one remembered item and tells the page what to
 * refresh. Operations that change the palette do so first, then adjust the remembered index where
 * it shifts, then set the changed mark, which waits until TakeFormatPaletteMarks collects it.
 * Applying or loading an item copies its formats into the Format Brush, and PaletteItemIsCurrent
 * later compares that copy with the item. The panels object at the end routes the commands'
 * questions and hot keys to the same functions.
 */
#include "panels/FormatPalManager.h"

#include <algorithm>
#include <utility>

#include "document/editing/Formatting.h"
#include "document/model/Document.h"
#include "document/model/Styles.h"
#include "foundation/ICommandManager.h"
#include "foundation/MessageBoxes.h"
#include "panels/FormatPalette.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/FormatCommands.h"
#include "shell/HotKeyDialogs.h"

namespace qv {

namespace {

constexpr const char* kFpmDeleteQuestion = "Are you sure that you want to delete the highlighted format?";
constexpr const char* kFpmRestoreQuestion = "Are you sure that you want to restore the default Format Palette?";
constexpr int32_t kFpmFormatBrushCommand = 702;
constexpr int32_t kFpmApplyBrushCommand = 15550;

// Zero-based and stored unchecked against the palette's size; read it through
// PaletteHighlightedItem, which brings it into range.
int32_t gPaletteHighlighted = 0;
bool gPaletteChangedMark = false;
bool gPaletteRepaintMark = false;

bool FpmAsk(const char* question) {
  return ShowMessageBox(question, mkConfirmation, kButtonsYesNo) == mrYes;
}

// The item's formats in the brush buffers.
void FpmFillBrush(const TStyle& item) {
  // Description is not touched here. Both callers set it after the fill, because a non-empty
  // Description is what marks the brush as coming from the palette.
  TFormatBrush& brush = FormatBrush();
  brush.HasStyle = false;
  brush.StyleName.clear();
  brush.CharFormat = item.CharDiff;
  brush.ParFormat = item.ParDiff;
  // These two attributes never carry the item's values. PaletteItemIsCurrent skips the same pair;
  // comparing them could make a freshly loaded item look different from the brush.
  brush.ParFormat[paStyle] = kMixed;
  brush.ParFormat[paList] = kMixed;
}

void FpmFocusDocument() {
  if (TDoc* doc = CommandShell().ActiveDoc()) FormatCommandServices().FocusDocumentWindow(*doc);
}

}  // namespace

int32_t PaletteHighlightedItem() {
  TFormatPalette* palette = FormatPaletteIfMade();
  if (!palette || palette->Count() == 0) return -1;
  // The palette may have shrunk since the index was stored: a stored 7 with 5 items reads as 4.
  // Asking does not create the palette.
  return std::clamp(gPaletteHighlighted, 0, palette->Count() - 1);
}

void SetPaletteHighlightedItem(int32_t item) { gPaletteHighlighted = std::max(0, item); }

void MarkFormatPaletteChanged() {
  gPaletteChangedMark = true;
  CommandShell().InvalidateUI();
}

void MarkFormatPaletteRepaint() {
  gPaletteRepaintMark = true;
  CommandShell().InvalidateUI();
}

void TakeFormatPaletteMarks(bool& changed, bool& repaint) {
  // Each mark is read and cleared in one step, so a change is reported to one caller only; whoever
  // takes the marks must act on both.
  changed = std::exchange(gPaletteChangedMark, false);
  repaint = std::exchange(gPaletteRepaintMark, false);
}

void AddPaletteItem(const TCharFormat* format) {
  gPaletteHighlighted = FormatPalette().AddItem(format);
  MarkFormatPaletteChanged();
}

// Each dialog works on a copy of the item's value, and the copy is written back only on
// confirmation, so a cancelled dialog leaves the item, Modified and the marks as they were.
bool EditPaletteItem(int32_t command) {
  TFormatPalette& palette = FormatPalette();
  const int32_t item = PaletteHighlightedItem();
  TStyle* style = palette.Item(item);
  if (!style) return false;
  bool ok = false;
  switch (command) {
    case 15811: {
      TCharFormat format = style->CharDiff;
      ok = FormatCommandServices().ExecuteFontFormatDialog(palette.Document(), format, true, 9100);
      if (ok) style->CharDiff = format;
      break;
    }
    case 15812: {
      TParFormat format = style->ParDiff;
      ok = FormatCommandServices().ExecuteParagraphFormatDialog(palette.Document(), format, 0, 10100);
      if (ok) {
        // The item's own paStyle value is put back over whatever the dialog returned, so editing
        // the paragraph format cannot alter it.
        format[paStyle] = style->ParDiff[paStyle];
        style->ParDiff = format;
      }
      break;
    }
    case 15813: {
      std::string name = style->Name;
      // The validator gets the item's index along with the text. A non-empty message from
      // CheckName is shown and the text refused; an empty one accepts it.
      ok = EditString(name, "Format Name", [&palette, item](std::string& text) {
        const std::string message = palette.CheckName(text, item);
        if (message.empty()) return true;
        ShowInformation(message);
        return false;
      });
      if (ok) style->Name = style->DisplayName = TrimPaletteName(name);
      break;
    }
    case 15814: {
      uint32_t key = style->HotKey;
      ok = EditHotKey(key, "Format Palette item (" + style->Name + ")", false);
      if (ok) style->HotKey = key;
      break;
    }
    default:
      return false;
  }
  if (ok) {
    palette.Modified = true;
    MarkFormatPaletteChanged();
  }
  return ok;
}

bool DeletePaletteItem() {
  TFormatPalette& palette = FormatPalette();
  const int32_t item = PaletteHighlightedItem();
  if (item < 0 || !FpmAsk(kFpmDeleteQuestion)) return false;
  palette.DeleteItem(item);
  // Deleting item 4 of 5 leaves 4 items and highlights 3, while deleting item 1 keeps 1, now the
  // following item. When the palette becomes empty the minimum is -1 and 0 is stored.
  gPaletteHighlighted = std::max(0, std::min(item, palette.Count() - 1));
  MarkFormatPaletteChanged();
  return true;
}

bool RestorePaletteDefaults() {
  if (!FpmAsk(kFpmRestoreQuestion)) return false;
  FormatPalette().LoadDefaults();
  gPaletteHighlighted = 0;
  MarkFormatPaletteChanged();
  return true;
}

bool MovePaletteItem(int32_t step) {
  const int32_t item = PaletteHighlightedItem();
  if (item < 0 || !FormatPalette().MoveItem(item, step)) return false;
  // The highlight follows the moved item: item 2 with step -1 becomes 1. A refused move has
  // already returned, leaving index and marks alone.
  gPaletteHighlighted = item + step;
  MarkFormatPaletteChanged();
  return true;
}

void ApplyPaletteItem(int32_t styleIndex) {
  const TStyle* item = FormatPalette().Item(styleIndex - 1);
  if (!item) return;
  FpmFillBrush(*item);
  FormatBrush().Description = item->Name;  // the formats came from the palette
  MarkFormatPaletteRepaint();
  ICommandManager& manager = CommandManager();
  // The flag tells the command that its formats come from a palette item. It holds for this one
  // call, so the earlier flags are put back on both the normal and the throwing path.
  const uint32_t flags = manager.Flags();
  manager.SetFlags(flags | cmfApplyingPaletteItem);
  try {
    manager.ExecuteCommand(kFpmApplyBrushCommand);
  } catch (...) {
    manager.SetFlags(flags);
    throw;
  }
  manager.SetFlags(flags);
  FpmFocusDocument();
}

void LoadFormatBrushFromPalette(int32_t styleIndex) {
  const TStyle* item = FormatPalette().Item(styleIndex - 1);
  if (!item) return;
  // Mouse mode 2 means the brush is already on, and the command is then skipped. It runs before
  // the fill so that the buffers end up with the item's formats, whatever the command leaves in
  // them.
  if (CommandShell().MouseMode() != 2) CommandManager().ExecuteCommand(kFpmFormatBrushCommand);
  FpmFillBrush(*item);
  // The brush now carries the palette's formats: its item is drawn as the current one.
  FormatBrush().Description = item->Name;
  CommandShell().RepaintCommandBars();
  MarkFormatPaletteRepaint();
  FpmFocusDocument();
}

bool PaletteItemIsCurrent(int32_t styleIndex) {
  TFormatPalette* palette = FormatPaletteIfMade();
  const TStyle* item = palette ? palette->Item(styleIndex - 1) : nullptr;
  const TFormatBrush& brush = FormatBrush();
  // An empty Description means the brush was not loaded from the palette, so equal formats alone
  // do not make an item current. The item's name is not compared, so two items with the same
  // formats both count as current.
  if (!item || brush.Description.empty()) return false;
  if (!(brush.CharFormat == item->CharDiff)) return false;
  for (int32_t a = 0; a < kParAttrCount; ++a) {
    if (a == paStyle || a == paList) continue;
    if (brush.ParFormat[static_cast<size_t>(a)] != item->ParDiff[static_cast<size_t>(a)]) return false;
  }
  return true;
}

std::vector<uint32_t> PaletteHotKeys() {
  std::vector<uint32_t> keys;
  TFormatPalette& palette = FormatPalette();
  for (int32_t i = 0; i < palette.Count(); ++i)
    if (palette.Item(i)->HotKey != 0) keys.push_back(palette.Item(i)->HotKey);
  return keys;
}

bool UsePaletteItemByKey(uint32_t key, bool apply) {
  // Every key the program does not bind otherwise comes here: the palette is not made in the
  // middle of whatever the key interrupts (start-up makes it for the program).
  TFormatPalette* palette = FormatPaletteIfMade();
  // FindHotKey gives a zero-based index, while the two functions below take a style index, one
  // higher. The result tells the caller whether an item owns the key, not whether the formats
  // changed anything.
  const int32_t item = palette ? palette->FindHotKey(key) : -1;
  if (item < 0) return false;
  if (apply)
    ApplyPaletteItem(item + 1);
  else
    LoadFormatBrushFromPalette(item + 1);
  return true;
}

}  // namespace qv

namespace qv {

namespace {

class TPaletteCommandPanels final : public ICommandPanels {
 public:
  bool FormatPaletteEmpty() const override { return FormatPalette().Count() == 0; }
  bool FormatPaletteIsDefault() const override { return !FormatPalette().Modified; }
  std::vector<uint32_t> FormatPaletteKeys() override { return PaletteHotKeys(); }
  bool UseFormatPaletteItem(uint32_t code, bool apply) override { return UsePaletteItemByKey(code, apply); }
  // The panels that were current before installation, put back on removal.
  ICommandPanels* Previous = nullptr;
};

TPaletteCommandPanels gPalettePanels;
bool gPalettePanelsInstalled = false;

}  // namespace

void InstallFormatPalettePanels() {
  // A second installation would store this object as its own Previous, and the earlier panels
  // would be lost.
  if (gPalettePanelsInstalled) return;
  gPalettePanelsInstalled = true;
  gPalettePanels.Previous = SetCommandPanels(&gPalettePanels);
}

void UninstallFormatPalettePanels() {
  if (!gPalettePanelsInstalled) return;
  gPalettePanelsInstalled = false;
  // If other panels have become current since, they stay; the earlier ones are put back only while
  // this object is the current one.
  if (&CommandPanels() == &gPalettePanels) SetCommandPanels(gPalettePanels.Previous);
  gPalettePanels.Previous = nullptr;
}

}  // namespace qv
