/*
 * Parses the built-in toolbar tables from a tab-separated resource, holds two sets of toolbar
 * settings stored as tagged little-endian items, and answers width, row and command queries from
 * both. Decode only overlays the items it finds, so a record needs its Style set and Reset run
 * first, as the manager's constructor does. Queries go through ActiveSettings, which picks the
 * record by the current style option; a zero slot or null command list there means the table's
 * default. CreateToolbarManager must come before LoadToolbarSettings, which otherwise does
 * nothing.
 */
#include "shell/ToolbarSettings.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "foundation/Exceptions.h"
#include "foundation/Options.h"
#include "foundation/Resources.h"
#include "foundation/Settings.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/WindowMetrics.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

constexpr const char* kToolbarSection = "Internal";

// Empty fields are kept, so two tabs in a row give an empty string between them. Even an empty
// line gives one field, which lets callers read the first without a size check.
std::vector<std::string> ToolbarSplitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

// Base 0 lets the table use decimal, 0x hexadecimal or leading-zero octal, so "010" reads as 8.
// Text that is empty, out of range or not a number makes stoll throw, and ends in the same
// exception naming the line.
int64_t ParseTableNumber(const std::string& text, int line) {
  try {
    size_t used = 0;
    const int64_t value = std::stoll(text, &used, 0);
    // A partly read text is refused too: "12x" uses 2 of its 3 characters and falls through to the
    // throw.
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  throw Exception("toolbar table line " + std::to_string(line) + ": bad number \"" + text + "\"");
}

// Words may be separated by any white space, and a blank field gives an empty list rather than an
// error.
std::vector<int32_t> ParseTableNumbers(const std::string& text, int line) {
  std::vector<int32_t> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) out.push_back(static_cast<int32_t>(ParseTableNumber(word, line)));
  return out;
}

TWidthColumns ParseTableColumns(const std::string& text, int line) {
  const std::vector<int32_t> values = ParseTableNumbers(text, line);
  // The count is checked before the copy because std::copy does not look at the size of its
  // destination.
  if (values.size() != 6)
    throw Exception("toolbar table line " + std::to_string(line) + ": six widths expected");
  TWidthColumns out{};
  std::copy(values.begin(), values.end(), out.begin());
  return out;
}

// Turns a backslash followed by "r" into a carriage return. Any other backslash, also one at the
// end, stays as written.
std::string UnescapeTableName(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'r') {
      out += '\r';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Reading byte by byte works at any alignment, which matters because item data can start at any
// offset. Each byte is widened to unsigned before the shift, so a high top byte does not run into
// a sign bit.
uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Only the low 16 bits are written; AppendLe32 relies on this for its lower half. 0x12345678 thus
// comes out as 78 56 34 12.
void AppendLe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendLe32(std::vector<uint8_t>& out, uint32_t value) {
  AppendLe16(out, value);
  AppendLe16(out, value >> 16);
}

// The length counts the data alone, not these four header bytes, as Decode expects. It has 16
// bits, which is why Encode caps the command lists and the combo records.
void AppendItemHeader(std::vector<uint8_t>& out, uint16_t tag, size_t length) {
  AppendLe16(out, tag);
  AppendLe16(out, static_cast<uint32_t>(length));
}

void AppendScalarItem(std::vector<uint8_t>& out, uint16_t tag, uint32_t value) {
  AppendItemHeader(out, tag, 4);
  AppendLe32(out, value);
}

// The screen's width in pixels and its pixels per inch.
int32_t ToolbarScreenWidth() { return gdi::GetDeviceCaps(gdi::GetScreenDC(), gdi::HORZRES); }
int32_t ToolbarScreenDpi() {
  const int32_t dpi = gdi::GetDeviceCaps(gdi::GetScreenDC(), gdi::LOGPIXELSY);
  // Reset divides by this value, so a device that reports zero must not pass through.
  return dpi > 0 ? dpi : 96;
}

}  // namespace

// ---- The tables ------------------------------------------------------------------------------

TToolbarTables ParseToolbarTables(std::string_view text) {
  TToolbarTables tables;
  // Marks only "toolbar" lines; a "commands" line for the same index does not count as defining
  // the toolbar.
  std::array<bool, kToolbarCount> seen{};
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // getline splits at the line feed alone, so text with CR LF endings would otherwise keep a
    // carriage return in its last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    const std::vector<std::string> f = ToolbarSplitTabs(line);
    // Always throws, so the code after a call to it does not run with the rejected value.
    const auto fail = [&](const char* what) {
      throw Exception("toolbar table line " + std::to_string(number) + ": " + what);
    };
    // The result indexes fixed arrays, so the range is checked here, while the number is still 64
    // bits wide.
    const auto index = [&](const std::string& s) {
      const int64_t i = ParseTableNumber(s, number);
      if (i < 0 || i >= kToolbarCount) fail("toolbar index out of range");
      return static_cast<size_t>(i);
    };
    // The keyword and the exact number of fields are tested together, so a known keyword with a
    // missing or extra field ends as "unknown line".
    if (f[0] == "toolbar" && f.size() == 7) {
      TToolbarInfo& info = tables.Toolbars[index(f[1])];
      info.Number = static_cast<int32_t>(ParseTableNumber(f[2], number));
      if (f[3] == "main") info.Kind = TToolbarKind::Main;
      else if (f[3] == "custom") info.Kind = TToolbarKind::Custom;
      else if (f[3] == "context") info.Kind = TToolbarKind::Context;
      else if (f[3] == "docbar") info.Kind = TToolbarKind::DocumentBar;
      else fail("unknown toolbar kind");
      info.Widths = ParseTableColumns(f[4], number);
      info.SideRows = static_cast<int32_t>(ParseTableNumber(f[5], number));
      info.Name = UnescapeTableName(f[6]);
      seen[index(f[1])] = true;
    } else if (f[0] == "commands" && f.size() == 3) {
      // May stand before or after the toolbar's own line, as each fills different members of the
      // same entry. A second "commands" line replaces the first.
      tables.Toolbars[index(f[1])].Commands = ParseTableNumbers(f[2], number);
    } else if (f[0] == "classic" && f.size() == 2) {
      tables.Classic = ParseTableNumbers(f[1], number);
    } else if (f[0] == "sidewidth" && f.size() == 2) {
      tables.SideWidths = ParseTableColumns(f[1], number);
    } else if (f[0] == "combo" && f.size() == 3) {
      tables.Combos.push_back(
          {static_cast<int32_t>(ParseTableNumber(f[1], number)), ParseTableColumns(f[2], number)});
    } else if (f[0] == "colors" && f.size() == 2) {
      // Colours from several lines add up, unlike the classic list and the side widths, where the
      // last line replaces earlier ones.
      for (int32_t c : ParseTableNumbers(f[1], number)) tables.Colors.push_back(static_cast<TColorRef>(c));
    } else if (f[0] == "style" && f.size() == 5) {
      const int64_t style = ParseTableNumber(f[1], number);
      if (style != 0 && style != 1) fail("style 0 or 1 expected");
      TToolbarStyleDefaults& d = tables.Styles[static_cast<size_t>(style)];
      d.IconBrightness = static_cast<uint8_t>(ParseTableNumber(f[2], number));
      d.CommandRows = static_cast<uint8_t>(ParseTableNumber(f[3], number));
      d.Background = static_cast<TColorRef>(ParseTableNumber(f[4], number));
    } else if (f[0] == "limits" && f.size() == 3) {
      tables.LeastStoredWidth = static_cast<int32_t>(ParseTableNumber(f[1], number));
      tables.DocumentBarMinWidth = static_cast<int32_t>(ParseTableNumber(f[2], number));
    } else {
      fail("unknown line");
    }
  }
  // Every index needs its "toolbar" line; the other kinds of line may be absent and leave the
  // initial values.
  for (bool s : seen)
    if (!s) throw Exception("toolbar table: a toolbar is missing");
  return tables;
}

TToolbarTables& ToolbarTables() {
  // Parsed once, at the first call. If parsing throws, the static stays uninitialised and the next
  // call tries again. The reference is not const because InitToolbarUnit registers the widths in
  // it for scaling to the screen.
  static TToolbarTables tables = [] {
    const TResourceBytes bytes = ResourceData("DEFAULTS", "TOOLBARS");
    return ParseToolbarTables(
        std::string_view(reinterpret_cast<const char*>(bytes.Data), static_cast<size_t>(bytes.Size)));
  }();
  return tables;
}

// Stored settings name a toolbar by its number, while the code in memory uses its table index. The
// search runs from the end, so of two entries with one number the higher index is found.
int32_t ToolbarIndexOfNumber(int32_t number) {
  const TToolbarTables& tables = ToolbarTables();
  for (int32_t i = kToolbarCount - 1; i >= 0; --i)
    if (tables.Toolbars[static_cast<size_t>(i)].Number == number) return i;
  return -1;
}

bool IsToolbarComboCommand(int32_t id) {
  for (const TToolbarComboDefault& c : ToolbarTables().Combos)
    if (c.Id == id) return true;
  return false;
}

std::string ToolbarListName(int32_t index) {
  if (index < 0 || index >= kToolbarCount) return {};
  std::string name = ToolbarTables().Toolbars[static_cast<size_t>(index)].Name;
  // A table name may hold a carriage return from UnescapeTableName; a list shows the name on one
  // line.
  std::replace(name.begin(), name.end(), '\r', ' ');
  return name;
}

// ---- The record ------------------------------------------------------------------------------

void TToolbarSettings::Reset() {
  const TToolbarTables& tables = ToolbarTables();
  // Style itself is not reset: it chooses the defaults, so it must be set before the call.
  const TToolbarStyleDefaults& defaults = tables.Styles[Style == 1 ? 1 : 0];
  // Encode returns nothing while this is false, so plain defaults are not written out as settings.
  Modified = false;
  CustomiseContextToolbars = false;
  IconBrightness = defaults.IconBrightness;
  CommandRows = defaults.CommandRows;
  CompactSpacing = true;
  // The width is first converted to 96 pixels per inch: 1920 pixels at 144 give 1280, so size 0,
  // while 1920 at 96 exceed 1300 and give size 1.
  if (Style == 1)
    ButtonSize = 0;
  else
    ButtonSize = ToolbarScreenWidth() * 96 / ToolbarScreenDpi() > 1300 ? 1 : 0;
  HiddenToolbars.clear();
  // These are table indexes, not toolbar numbers; Encode converts them when it writes.
  if (Style != 1) HiddenToolbars = {7, 8, 9};
  Banners = true;
  AdvancedTooltips = true;
  // Zero marks a slot as not set, and ToolbarWidth and SideToolbarRows then use the tables.
  Widths.fill(0);
  SideRows.fill(0);
  // Null means the default commands. A list that exists but is empty is a different state: a
  // toolbar with no commands.
  for (auto& list : CommandLists) list.reset();
  BackgroundColor = defaults.Background;
  SideWidth = 0;
  ComboWidths.Clear();
}

void TToolbarSettings::ReadFrom(TSettingsStorage& store, const std::string& name) {
  // The section is opened first because the read that follows is made within it.
  store.OpenSection(kToolbarSection);
  const std::vector<uint8_t> bytes = store.ReadBinary(name);
  Decode(bytes.data(), bytes.size());
}

void TToolbarSettings::Decode(const uint8_t* bytes, size_t count) {
  const TToolbarTables& tables = ToolbarTables();
  const uint8_t defaultBrightness = tables.Styles[Style == 1 ? 1 : 0].IconBrightness;
  const uint8_t defaultRows = tables.Styles[Style == 1 ? 1 : 0].CommandRows;
  // Any stored bytes mark the record as modified, so a later Encode writes the settings again
  // instead of dropping them.
  Modified = count > 0;
  size_t p = 0;
  // Each item is a 16-bit tag, a 16-bit length and the data. The bytes 23 00 04 00 02 00 00 00
  // give tag 35, length 4 and value 2, so ButtonSize becomes 2 and p moves to 8.
  while (p + 4 <= count) {
    const uint16_t tag = static_cast<uint16_t>(bytes[p] | bytes[p + 1] << 8);
    const size_t length = static_cast<size_t>(bytes[p + 2] | bytes[p + 3] << 8);
    const size_t next = p + 4 + length;
    // An item that runs past the end stops the reading; the items before it keep their effect.
    if (next > count) break;
    const uint8_t* data = bytes + p + 4;
    p = next;
    // A longer item is accepted and its extra bytes ignored. A shorter one leaves the setting
    // alone, since loading four bytes would read beyond the item.
    const bool scalar = length >= 4;
    const uint32_t value = scalar ? LoadLe32(data) : 0;
    switch (tag) {
      case 5:
        if (scalar) CustomiseContextToolbars = value != 0;
        break;
      case 10:
        // Test and cast both use the low byte only. A level above 4 takes the style's default
        // rather than the nearest limit.
        if (scalar) IconBrightness = (value & 0xFF) > 4 ? defaultBrightness : static_cast<uint8_t>(value);
        break;
      case 20:
        if (scalar) {
          const uint8_t rows = static_cast<uint8_t>(value);
          CommandRows = rows < 1 || rows > 5 ? defaultRows : rows;
        }
        break;
      case 30:
        if (scalar) CompactSpacing = value != 0;
        break;
      case 35:
        // Limited to 2 because there are three image sizes, 0 to 2.
        if (scalar) ButtonSize = std::min<uint8_t>(static_cast<uint8_t>(value), 2);
        break;
      case 40:
        // Cleared before reading, so an item without entries means that nothing is hidden, instead
        // of keeping the toolbars Reset hides.
        HiddenToolbars.clear();
        for (size_t i = 0; i + 4 <= length; i += 4) {
          const int32_t index = ToolbarIndexOfNumber(static_cast<int32_t>(LoadLe32(data + i)));
          // Unknown numbers are dropped, and the document bar cannot be hidden through stored
          // settings.
          if (index >= 0 && index != kDocumentBarToolbar) HiddenToolbars.push_back(index);
        }
        break;
      case 50:
        if (scalar) Banners = value != 0;
        break;
      case 60:
        if (scalar) AdvancedTooltips = value != 0;
        break;
      case 70:
      case 75:
        // Both tags hold pairs of toolbar number and value, 8 bytes each; leftover bytes at the
        // end are ignored.
        for (size_t i = 0; i + 8 <= length; i += 8) {
          const int32_t index = ToolbarIndexOfNumber(static_cast<int32_t>(LoadLe32(data + i)));
          const auto v = static_cast<int32_t>(LoadLe32(data + i + 4));
          if (index < 0 || index == kHelpToolbar) continue;
          // A width below the least is skipped, not raised, so the slot stays as it was, normally
          // zero for the default.
          if (tag == 70 && v >= tables.LeastStoredWidth) Widths[static_cast<size_t>(index)] = v;
          if (tag == 75 && v > 0) SideRows[static_cast<size_t>(index)] = v;
        }
        break;
      case 80: {
        if (length < 4) break;
        const int32_t index = ToolbarIndexOfNumber(static_cast<int32_t>(value));
        // A list already in the record counts as first too, so decoding into a used record without
        // Reset keeps its old lists.
        if (index < 0 || CommandLists[static_cast<size_t>(index)]) break;  // the first item wins
        auto list = std::make_unique<std::vector<int32_t>>();
        for (size_t i = 4; i + 4 <= length; i += 4) list->push_back(static_cast<int32_t>(LoadLe32(data + i)));
        CommandLists[static_cast<size_t>(index)] = std::move(list);
        break;
      }
      case 90:
        if (scalar) BackgroundColor = value;
        break;
      case 100:
        // Unlike the toolbar widths, a small value is raised to the least width, so a stored zero
        // does not mean the default here.
        if (scalar) SideWidth = std::max(static_cast<int32_t>(value), tables.LeastStoredWidth);
        break;
      case 110:
        // Records are 12 bytes: toolbar number, command id and width. Any other length rejects the
        // whole item, as the other methods step through the buffer in twelves.
        if (length % 12 == 0) {
          ComboWidths.SetCount(static_cast<int32_t>(length));
          if (length > 0) std::memcpy(ComboWidths.Data(), data, length);
        }
        break;
      // Unknown tags do no harm, since p already points past their data.
      default:
        break;
    }
  }
}

std::vector<uint8_t> TToolbarSettings::Encode() const {
  std::vector<uint8_t> out;
  if (!Modified) return out;
  const TToolbarTables& tables = ToolbarTables();
  // Does not check the index, so callers must pass one within the table.
  const auto numberOf = [&](int32_t index) {
    return static_cast<uint32_t>(tables.Toolbars[static_cast<size_t>(index)].Number);
  };
  AppendScalarItem(out, 5, CustomiseContextToolbars ? 1 : 0);
  AppendScalarItem(out, 10, IconBrightness);
  AppendScalarItem(out, 20, CommandRows);
  AppendScalarItem(out, 30, CompactSpacing ? 1 : 0);
  AppendScalarItem(out, 35, ButtonSize);
  std::vector<int32_t> hidden;
  for (int32_t index : HiddenToolbars)
    if (index >= 0 && index < kToolbarCount) hidden.push_back(index);
  // Sorted by table index, so the bytes do not depend on the order in which toolbars were hidden.
  std::sort(hidden.begin(), hidden.end());
  // Written even with no entries: without it, Decode would leave the toolbars hidden that Reset
  // hides by default.
  AppendItemHeader(out, 40, 4 * hidden.size());
  for (int32_t index : hidden) AppendLe32(out, numberOf(index));
  AppendScalarItem(out, 50, Banners ? 1 : 0);
  AppendScalarItem(out, 60, AdvancedTooltips ? 1 : 0);
  for (const auto* slots : {&Widths, &SideRows}) {
    // The set slots are counted first because the item's length comes before its data. Zero slots
    // are left out and read back as defaults.
    size_t set = 0;
    for (int32_t v : *slots) set += v != 0 ? 1 : 0;
    if (set == 0) continue;
    AppendItemHeader(out, slots == &Widths ? 70 : 75, 8 * set);
    for (int32_t i = 0; i < kToolbarCount; ++i) {
      if ((*slots)[static_cast<size_t>(i)] == 0) continue;
      AppendLe32(out, numberOf(i));
      AppendLe32(out, static_cast<uint32_t>((*slots)[static_cast<size_t>(i)]));
    }
  }
  for (int32_t i = 0; i < kToolbarCount; ++i) {
    const std::vector<int32_t>* list = CommandLists[static_cast<size_t>(i)].get();
    if (!list) continue;
    // An item holds at most 65535 bytes: a longer list keeps its first entries.
    const size_t n = std::min<size_t>(list->size(), (0xFFFF - 4) / 4);
    // With n at most 16382, the length reaches at most 65532 and fits its 16 bits.
    AppendItemHeader(out, 80, 4 + 4 * n);
    AppendLe32(out, numberOf(i));
    for (size_t k = 0; k < n; ++k) AppendLe32(out, static_cast<uint32_t>((*list)[k]));
  }
  AppendScalarItem(out, 90, BackgroundColor);
  // Zero must be left out, because Decode would raise it to the least width and the default would
  // be lost.
  if (SideWidth > 0) AppendScalarItem(out, 100, static_cast<uint32_t>(SideWidth));
  if (ComboWidths.Count() >= 12) {
    // Count is in bytes. Both limits round down to whole records, at most 5461 of them or 65532
    // bytes, so Decode's test for multiples of 12 holds.
    const int32_t bytes = std::min(ComboWidths.Count() / 12 * 12, 0xFFFF / 12 * 12);
    AppendItemHeader(out, 110, static_cast<size_t>(bytes));
    out.insert(out.end(), ComboWidths.Data(), ComboWidths.Data() + bytes);
  }
  return out;
}

void TToolbarSettings::WriteTo(TSettingsStorage& store, const std::string& name) const {
  // For an unmodified record this is empty, and the write is still made, with zero bytes.
  const std::vector<uint8_t> bytes = Encode();
  store.OpenSection(kToolbarSection);
  store.WriteBinary(name, bytes.data(), bytes.size());
}

void TToolbarSettings::Assign(const TToolbarSettings& other) {
  if (&other == this) return;
  Style = other.Style;
  Modified = other.Modified;
  CustomiseContextToolbars = other.CustomiseContextToolbars;
  IconBrightness = other.IconBrightness;
  CommandRows = other.CommandRows;
  CompactSpacing = other.CompactSpacing;
  ButtonSize = other.ButtonSize;
  HiddenToolbars = other.HiddenToolbars;
  Banners = other.Banners;
  AdvancedTooltips = other.AdvancedTooltips;
  Widths = other.Widths;
  SideRows = other.SideRows;
  // Lists are copied, not shared, so each record can change its own. A null stays null and keeps
  // meaning the default.
  for (size_t i = 0; i < CommandLists.size(); ++i)
    CommandLists[i] = other.CommandLists[i] ? std::make_unique<std::vector<int32_t>>(*other.CommandLists[i])
                                            : nullptr;
  BackgroundColor = other.BackgroundColor;
  SideWidth = other.SideWidth;
  ComboWidths.Assign(other.ComboWidths);
}

bool TToolbarSettings::SameAs(const TToolbarSettings& other) const {
  for (size_t i = 0; i < CommandLists.size(); ++i) {
    const auto* a = CommandLists[i].get();
    const auto* b = other.CommandLists[i].get();
    // A null list and an empty one count as different. Once the first test passes, both are null
    // or both exist, so b can be dereferenced whenever a can.
    if (!a != !b || (a && *a != *b)) return false;
  }
  // Hidden toolbars and combo records are compared in their stored order, so equal contents in
  // another order count as different.
  return Style == other.Style && Modified == other.Modified &&
         CustomiseContextToolbars == other.CustomiseContextToolbars &&
         IconBrightness == other.IconBrightness && CommandRows == other.CommandRows &&
         CompactSpacing == other.CompactSpacing && ButtonSize == other.ButtonSize &&
         HiddenToolbars == other.HiddenToolbars && Banners == other.Banners &&
         AdvancedTooltips == other.AdvancedTooltips && Widths == other.Widths &&
         SideRows == other.SideRows && BackgroundColor == other.BackgroundColor &&
         SideWidth == other.SideWidth && ComboWidths.Count() == other.ComboWidths.Count() &&
         (ComboWidths.Count() == 0 ||
          std::memcmp(ComboWidths.Data(), other.ComboWidths.Data(), static_cast<size_t>(ComboWidths.Count())) == 0);
}

bool TToolbarSettings::IsHidden(int32_t index) const {
  return std::find(HiddenToolbars.begin(), HiddenToolbars.end(), index) != HiddenToolbars.end();
}

int32_t TToolbarSettings::GetComboWidth(int32_t index, int32_t id) const {
  const TToolbarTables& tables = ToolbarTables();
  if (index >= 0 && index < kToolbarCount) {
    const auto number = static_cast<uint32_t>(tables.Toolbars[static_cast<size_t>(index)].Number);
    // Searched from the end, so the last record for a toolbar and command wins.
    for (int32_t r = ComboWidths.Count() / 12 - 1; r >= 0; --r) {
      const uint8_t* record = ComboWidths.Data() + 12 * r;
      if (LoadLe32(record) != number || LoadLe32(record + 4) != static_cast<uint32_t>(id)) continue;
      int32_t width = static_cast<int32_t>(LoadLe32(record + 8));
      // At least two scroll bars wide and at most a quarter of the screen; the upper limit is
      // applied last and wins. On a 1920-pixel screen a stored 600 becomes 480. The stored record
      // itself is unchanged.
      width = std::max(width, 2 * win::GetSystemMetrics(win::SM_CXVSCROLL));
      return std::min(width, ToolbarScreenWidth() / 4);
    }
  }
  for (const TToolbarComboDefault& c : tables.Combos)
    if (c.Id == id) return c.Widths[static_cast<size_t>(WidthColumn())];
  return 0;
}

void TToolbarSettings::SetComboWidth(int32_t index, int32_t id, int32_t width) {
  if (index < 0 || index >= kToolbarCount) return;
  const auto number = static_cast<uint32_t>(ToolbarTables().Toolbars[static_cast<size_t>(index)].Number);
  // Rebuilds the records without any for this toolbar and command, then appends the new one. A
  // width of zero or less only removes, so the default applies again. Modified is not set here,
  // and Encode writes nothing while it is false.
  std::vector<uint8_t> kept;
  for (int32_t r = 0; r < ComboWidths.Count() / 12; ++r) {
    const uint8_t* record = ComboWidths.Data() + 12 * r;
    if (LoadLe32(record) == number && LoadLe32(record + 4) == static_cast<uint32_t>(id)) continue;
    kept.insert(kept.end(), record, record + 12);
  }
  if (width > 0) {
    AppendLe32(kept, number);
    AppendLe32(kept, static_cast<uint32_t>(id));
    AppendLe32(kept, static_cast<uint32_t>(width));
  }
  ComboWidths.SetCount(static_cast<int32_t>(kept.size()));
  if (!kept.empty()) std::memcpy(ComboWidths.Data(), kept.data(), kept.size());
}

const std::vector<int32_t>& TToolbarSettings::CommandListOf(int32_t index) const {
  // Gives the reference something lasting to refer to when the index is out of range.
  static const std::vector<int32_t> kNone;
  if (index < 0 || index >= kToolbarCount) return kNone;
  if (const auto& own = CommandLists[static_cast<size_t>(index)]) return *own;
  const TToolbarTables& tables = ToolbarTables();
  // The classic toolbar's commands come from their own table line, and only when the record has no
  // list of its own.
  if (Style == 1 && index == kClassicToolbar) return tables.Classic;
  return tables.Toolbars[static_cast<size_t>(index)].Commands;
}

// ---- The manager -----------------------------------------------------------------------------

TToolbarManager::TToolbarManager() {
  // Both styles are set before the resets, which choose their defaults by them.
  bands_.Style = 0;
  classic_.Style = 1;
  bands_.Reset();
  classic_.Reset();
}

TToolbarManager::~TToolbarManager() {
  // Unregisters so that the holder does not keep a reference to a destroyed writer. The check
  // allows for the holder being gone already, as the manager's static slot may outlive it.
  if (OptionsHolderExists()) OptionsHolder().UnregisterWriter(*this);
}

TToolbarSettings& TToolbarManager::ActiveSettings() {
  // The option is read at each call, so a reference kept across a change of style still points to
  // the other record.
  return Options().View.ToolbarStyle == 1 ? classic_ : bands_;
}

void TToolbarManager::LoadSettings(TSettingsStorage& store) {
  // Both records are loaded whichever style is active, so changing the style needs no new read.
  bands_.ReadFrom(store, "Toolbars");
  classic_.ReadFrom(store, "ToolbarsClassic");
}

void TToolbarManager::Save(TSettingsStorage& store) {
  bands_.WriteTo(store, "Toolbars");
  classic_.WriteTo(store, "ToolbarsClassic");
}

int32_t TToolbarManager::DefaultToolbarWidth(int32_t index) {
  if (index < 0 || index >= kToolbarCount) return 0;
  const TToolbarSettings& s = ActiveSettings();
  if (s.Style == 1 && index == kClassicToolbar) {
    const TToolbarMetrics& m = ToolbarMetrics();
    // Follows the current metrics instead of a table. At 96 pixels per inch with compact spacing
    // and button size 0, the button is 26, the arrow 9 and the spacing 2: 520 + 135 + 52 + 2 =
    // 709.
    return 20 * m.ButtonSize + 15 * m.ArrowWidth + 26 * m.Spacing + 2;
  }
  return ToolbarTables().Toolbars[static_cast<size_t>(index)].Widths[static_cast<size_t>(s.WidthColumn())];
}

int32_t TToolbarManager::MinToolbarWidth(int32_t index) {
  if (index == kDocumentBarToolbar) return ToolbarTables().DocumentBarMinWidth;
  if (index < 0 || index >= kToolbarCount) return 0;
  const TToolbarSettings& s = ActiveSettings();
  const TToolbarMetrics& m = ToolbarMetrics();
  // Finds the widest single item, starting from a plain button so that an empty list still gives a
  // usable width.
  int32_t widest = m.ButtonSize;
  for (int32_t id : s.CommandListOf(index)) {
    // In a list of the user's own a zero does not end the loop and is measured like other ids.
    if (id == 0 && !s.CommandLists[static_cast<size_t>(index)]) break;  // a default list ends at 0
    int32_t width = m.ButtonSize;
    if (IsToolbarComboCommand(id))
      width = s.GetComboWidth(index, id);
    else if (IsDropDownCommand(id))
      width = m.ButtonSize + m.ArrowWidth;
    widest = std::max(widest, width);
  }
  // With a button of 26, an arrow of 9 and a spacing of 2, a drop-down button as the widest item
  // gives 35 + 4 + 2 = 41.
  return widest + 2 * m.Spacing + 2;
}

int32_t TToolbarManager::ToolbarWidth(int32_t index) {
  if (index < 0 || index >= kToolbarCount) return 0;
  const int32_t slot = ActiveSettings().Widths[static_cast<size_t>(index)];
  // Only a stored width is raised to the minimum, which can grow with the image size; a default is
  // returned as it is.
  return slot != 0 ? std::max(slot, MinToolbarWidth(index)) : DefaultToolbarWidth(index);
}

int32_t TToolbarManager::SideToolbarWidth() {
  const TToolbarSettings& s = ActiveSettings();
  return s.SideWidth != 0 ? s.SideWidth : ToolbarTables().SideWidths[static_cast<size_t>(s.WidthColumn())];
}

int32_t TToolbarManager::SideToolbarRows(int32_t index) {
  if (index < 0 || index >= kToolbarCount) return 1;
  const int32_t slot = ActiveSettings().SideRows[static_cast<size_t>(index)];
  return slot != 0 ? slot : ToolbarTables().Toolbars[static_cast<size_t>(index)].SideRows;
}

// ---- The program's manager -------------------------------------------------------------------

namespace {
// A function's static is built at first use, so the slot does not depend on the order in which
// other files' globals are initialised.
std::unique_ptr<TToolbarManager>& ToolbarManagerSlot() {
  static std::unique_ptr<TToolbarManager> slot;
  return slot;
}
}  // namespace

TToolbarManager* ToolbarManager() { return ToolbarManagerSlot().get(); }

void CreateToolbarManager() {
  auto& slot = ToolbarManagerSlot();
  // A second call changes nothing, so the manager is registered as a writer only once.
  if (slot) return;
  slot = std::make_unique<TToolbarManager>();
  OptionsHolder().RegisterWriter(TSettingsWriterPoint::AfterInternal, *slot);
}

void LoadToolbarSettings() {
  // Only fills the records. SetToolbarImageSizeFromSettings then has to run for the image strip,
  // metrics and colours to follow them.
  if (TToolbarManager* manager = ToolbarManager()) manager->LoadSettings(OptionsHolder().ReadStorage());
}

// Destroying the manager also unregisters it as a writer. ToolbarManager returns null from then
// on, so callers have to test it.
void FreeToolbarManager() { ToolbarManagerSlot().reset(); }

}  // namespace qv
