// The Format Palette: a user-editable list of named formatting items ("Bold Red", "Font Size
// 12pt", ...), each a character format, a paragraph format and optionally a hot key. The items
// are the styles of a private, window-less document (item i is style i + 1; style 0, "Normal",
// is never shown), kept whole as RTF in the settings value "FormatPalette", which is empty
// while the palette is the built-in one (the RTF resource FMTPALETTE).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/model/Formats.h"
#include "foundation/OptionsHolder.h"

namespace qv {

class TDoc;
class TSettingsStorage;
class TStyle;

inline constexpr int32_t kMaxPaletteNameLength = 255;

// An item's name as it is kept: without blanks and control bytes at its ends.
std::string TrimPaletteName(const std::string& name);

class TFormatPalette {
 public:
  // A new private document: the built-in palette with the "DontLoadSettings" switch, else
  // the stored value (a value that does not load gives the built-in palette).
  TFormatPalette();
  // The palette of a stored value (the flat entry of the settings' bytes): a value that is
  // empty, cut short or does not load gives the built-in palette.
  explicit TFormatPalette(const std::string& stored);
  ~TFormatPalette();
  TFormatPalette(const TFormatPalette&) = delete;
  TFormatPalette& operator=(const TFormatPalette&) = delete;

  TDoc& Document() const { return *doc_; }
  // The palette differs from the built-in one.
  bool Modified = false;

  int32_t Count() const;
  // Item i (style i + 1); nullptr outside the list.
  TStyle* Item(int32_t item) const;

  // Replaces the document by one loaded from the RTF block (the styles taken as they are);
  // a failed load leaves an empty new document. True when it loaded.
  bool LoadFromMemory(const std::string& rtf);
  // The built-in palette; "modified" cleared.
  void LoadDefaults();
  // What "FormatPalette" holds: the document's RTF when modified, else empty.
  std::string StoredValue() const;
  // Writes "FormatPalette" under the store's program key.
  void Save(TSettingsStorage& store) const;

  // ---- Editing ----
  // Appends "Format %d" (the smallest free number) with the format (none: nothing set);
  // returns its item index. Sets "modified".
  int32_t AddItem(const TCharFormat* format);
  // "" when the name may be item's; else the message. Names are taken without the blanks at
  // their ends and compared without regard to case, as the stored value reads them back.
  std::string CheckName(const std::string& name, int32_t item) const;
  // Removes the item; sets "modified".
  void DeleteItem(int32_t item);
  // Moves the item by step when the target lies in the list; true when it moved.
  bool MoveItem(int32_t item, int32_t step);
  // The item with the hot key, -1 none.
  int32_t FindHotKey(uint32_t key) const;

 private:
  std::unique_ptr<TDoc> doc_;
};

// The stored RTF is whole: "{\rtf" at the start, braces balanced, nothing after the last.
bool PaletteRtfLooksWhole(const std::string& rtf);

// The process-wide palette, made on first use; PaletteIfMade does not make it.
TFormatPalette& FormatPalette();
TFormatPalette* FormatPaletteIfMade();
void FreeFormatPalette();

// Writes the palette with all options: the palette when it was made in this run; when writing
// an ini file or in a "ShutDown" run it is made (from the read settings) and written.
class TFormatPaletteWriter final : public ISettingsWriter {
 public:
  void Save(TSettingsStorage& store) override;
};
// Registers the writer with the options holder (at start-up) or takes it back.
void RegisterFormatPaletteWriter();
void UnregisterFormatPaletteWriter();

}  // namespace qv
