// What the Format Palette page does with its items, usable without the page: the remembered
// (highlighted) item, adding, editing through the formatting, name and hot-key dialogs,
// deleting and restoring after their questions, applying an item to the selection and loading
// it into the Format Brush, and the items' hot keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/Formats.h"

namespace qv {

class TDoc;

// The item the page highlights (-1 none), kept for the program's run.
int32_t PaletteHighlightedItem();
void SetPaletteHighlightedItem(int32_t item);

// 15800 (and the format picker): "Format %d" with the format; it becomes the remembered item.
void AddPaletteItem(const TCharFormat* format);
// 15811 Font, 15812 Paragraph, 15813 name, 15814 hot key, on the remembered item; true when
// the dialog confirmed (the palette is then modified).
bool EditPaletteItem(int32_t command);
// 15820 after its question; the remembered item stays, or moves up when the last one went.
bool DeletePaletteItem();
// 15825 after its question: the built-in palette, the first item remembered.
bool RestorePaletteDefaults();
// Moves the remembered item by step (the up and down buttons); true when it moved.
bool MovePaletteItem(int32_t step);
// The item's formats (style index = item + 1) go to the Format Brush buffers, marked as the
// palette's, and are applied to the active document's selection (internal command 15550).
void ApplyPaletteItem(int32_t styleIndex);
// The item's formats go to the Format Brush buffers, switching the brush on (702) first.
void LoadFormatBrushFromPalette(int32_t styleIndex);
// The brush buffers hold the item's formats and came from the palette.
bool PaletteItemIsCurrent(int32_t styleIndex);
// The hot keys of the items; the item with the key applied (apply) or loaded into the brush.
std::vector<uint32_t> PaletteHotKeys();
bool UsePaletteItemByKey(uint32_t key, bool apply);

// What the page's next refresh does (each mark also asks for an interface refresh): the items
// changed, so the page reloads them, or only their look did (the brush's item, a repaint of
// the bars), so the list repaints. Taking them clears both.
void MarkFormatPaletteChanged();
void MarkFormatPaletteRepaint();
void TakeFormatPaletteMarks(bool& changed, bool& repaint);

}  // namespace qv

namespace qv {
// The commands' questions about the palette (empty, built-in, its keys and their use),
// answered below the Control Board's, so that they hold while no palette page is shown.
void InstallFormatPalettePanels();
void UninstallFormatPalettePanels();
}  // namespace qv
