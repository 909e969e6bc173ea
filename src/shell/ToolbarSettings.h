// Toolbar settings: the table of the 29 toolbars (data/TOOLBARS/DEFAULTS.toolbars, read once
// from the program's resources), the settings record of one toolbar style and the toolbar
// manager that owns the records of both styles.
//
// A toolbar is addressed by its index 0 to 28 in the program and by its stored number in
// settings (Index and Horizontal Line were numbered 28 and 29 after the others). Index 0 to 6
// and 27 are main toolbars, 7 to 9 custom ones, 10 to 26 context toolbars, 28 the document
// bar. Widths are pixels at 96 pixels per inch until the start-up scaling multiplies the
// tables once (ToolbarImages.h); six columns per width: small, small compact, normal, normal
// compact, large, large compact.
//
// Stored form of a record (a binary settings value "Toolbars" or "ToolbarsClassic" of the
// section "Internal"): items {16-bit tag, 16-bit length L, L bytes}, little-endian. Scalars
// (tags 5, 10, 20, 30, 35, 50, 60, 90, 100) are 32-bit; 40 lists hidden toolbar numbers, 70
// and 75 {number, value} pairs, 80 a number and its command list, 110 12-byte combo-width
// records {number, id, width}. Reading never reads past an item: an item longer than what
// remains ends the read, a scalar item shorter than 4 bytes is skipped, list items take only
// their whole entries, and 110 is taken only when L is a multiple of 12.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Memory.h"
#include "foundation/OptionsHolder.h"
#include "platform/WinTypes.h"

namespace qv {

class TSettingsStorage;

inline constexpr int32_t kToolbarCount = 29;
inline constexpr int32_t kClassicToolbar = 7;
inline constexpr int32_t kHelpToolbar = 27;
inline constexpr int32_t kDocumentBarToolbar = 28;
inline constexpr uint32_t kContextToolbarSet = 0x07FFFC00;  // bit set over indexes 10 to 26
inline constexpr int32_t kToolbarSeparator = 150100;
inline constexpr int32_t kToolbarRowBreak = 150101;

enum class TToolbarKind : uint8_t { Main, Custom, Context, DocumentBar };

using TWidthColumns = std::array<int32_t, 6>;

struct TToolbarInfo {
  int32_t Number = 0;
  TToolbarKind Kind = TToolbarKind::Main;
  std::string Name;  // "\r" splits it on a banner
  TWidthColumns Widths{};
  int32_t SideRows = 1;
  std::vector<int32_t> Commands;  // the default list
};

struct TToolbarComboDefault {
  int32_t Id = 0;
  TWidthColumns Widths{};
};

struct TToolbarStyleDefaults {
  uint8_t IconBrightness = 1;
  uint8_t CommandRows = 3;
  TColorRef Background = 0xFFFFFF;
};

struct TToolbarTables {
  std::array<TToolbarInfo, kToolbarCount> Toolbars;
  std::vector<int32_t> Classic;  // toolbar 7's list in the classic style
  TWidthColumns SideWidths{};
  std::vector<TToolbarComboDefault> Combos;  // the five toolbar combo boxes
  std::vector<TColorRef> Colors;             // background colours offered
  std::array<TToolbarStyleDefaults, 2> Styles;
  int32_t LeastStoredWidth = 36;
  int32_t DocumentBarMinWidth = 100;
};

// Parses the table text; a malformed line raises Exception naming the line.
TToolbarTables ParseToolbarTables(std::string_view text);
// The program's tables, parsed from the resource on first use. Mutable for the start-up
// scaling of the widths to the screen's resolution.
TToolbarTables& ToolbarTables();

// The index of a stored toolbar number, -1 when no toolbar has it.
int32_t ToolbarIndexOfNumber(int32_t number);
// The width column of a button size (0 to 2) and spacing.
inline int32_t ToolbarWidthColumn(uint8_t buttonSize, bool compact) {
  return (buttonSize > 2 ? 2 : buttonSize) * 2 + (compact ? 1 : 0);
}
// True for the five combo-box ids of toolbars.
bool IsToolbarComboCommand(int32_t id);
// Toolbar names for lists: each "\r" turned into a blank.
std::string ToolbarListName(int32_t index);

// The settings of one toolbar style. Empty width and side-rows slots are 0 (a stored width is
// at least the least stored width and a stored row count above 0).
class TToolbarSettings {
 public:
  TToolbarSettings() = default;
  TToolbarSettings(const TToolbarSettings&) = delete;
  TToolbarSettings& operator=(const TToolbarSettings&) = delete;

  uint8_t Style = 0;  // 0 tool bands, 1 classic toolbars; never stored
  bool Modified = false;
  bool CustomiseContextToolbars = false;
  uint8_t IconBrightness = 1;  // 0 to 4
  uint8_t CommandRows = 3;     // 1 to 5
  bool CompactSpacing = true;
  uint8_t ButtonSize = 0;              // 0 small, 1 normal, 2 large
  std::vector<int32_t> HiddenToolbars;  // indexes; never 28
  bool Banners = true;
  bool AdvancedTooltips = true;
  std::array<int32_t, kToolbarCount> Widths{};
  std::array<int32_t, kToolbarCount> SideRows{};
  std::array<std::unique_ptr<std::vector<int32_t>>, kToolbarCount> CommandLists;
  TColorRef BackgroundColor = 0xFFFFFF;
  int32_t SideWidth = 0;
  TMemory ComboWidths;  // 12-byte records {toolbar number, command id, width}

  // Back to the defaults of the style (the tool bands' button size follows the screen).
  void Reset();
  void ReadFrom(TSettingsStorage& store, const std::string& name);
  void WriteTo(TSettingsStorage& store, const std::string& name) const;
  // The stored bytes of the record (empty when not modified) and their reading.
  std::vector<uint8_t> Encode() const;
  void Decode(const uint8_t* bytes, size_t count);
  void Assign(const TToolbarSettings& other);
  bool SameAs(const TToolbarSettings& other) const;

  bool IsHidden(int32_t index) const;
  // Stored records win (the last one first), kept between twice the vertical scroll bar's
  // width and a quarter of the screen; else the default of the id for this record's size.
  int32_t GetComboWidth(int32_t index, int32_t id) const;
  void SetComboWidth(int32_t index, int32_t id, int32_t width);
  int32_t WidthColumn() const { return ToolbarWidthColumn(ButtonSize, CompactSpacing); }
  // The list a toolbar shows: its own, else the classic list (toolbar 7, classic style), else
  // the default list.
  const std::vector<int32_t>& CommandListOf(int32_t index) const;
};

// Owns the records of both styles; registered as the settings writer of the toolbars.
class TToolbarManager : public ISettingsWriter {
 public:
  TToolbarManager();
  ~TToolbarManager() override;

  TToolbarSettings& Settings(uint8_t style) { return style == 1 ? classic_ : bands_; }
  // The record of the style the option "ToolbarStyle" names.
  TToolbarSettings& ActiveSettings();
  // Reads both records ("Toolbars", "ToolbarsClassic" of section "Internal").
  void LoadSettings(TSettingsStorage& store);
  void Save(TSettingsStorage& store) override;

  int32_t DefaultToolbarWidth(int32_t index);
  int32_t MinToolbarWidth(int32_t index);
  int32_t ToolbarWidth(int32_t index);
  int32_t SideToolbarWidth();
  int32_t SideToolbarRows(int32_t index);

 private:
  TToolbarSettings bands_;
  TToolbarSettings classic_;
};

// The program's toolbar manager (nil until created). Creating it resets both records and
// registers it as the toolbars' settings writer; reading the stored records is the separate
// LoadToolbarSettings, after the options are read.
TToolbarManager* ToolbarManager();
void CreateToolbarManager();
void LoadToolbarSettings();
void FreeToolbarManager();

}  // namespace qv
