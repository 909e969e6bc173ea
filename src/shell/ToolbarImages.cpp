#include "shell/ToolbarImages.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Exceptions.h"
#include "foundation/Picture.h"
#include "foundation/Resample.h"
#include "foundation/ResourcePictures.h"
#include "foundation/Resources.h"
#include "foundation/ThemePictures.h"
#include "framework/Menus.h"
#include "platform/gdi/Gdi.h"
#include "shell/ToolbarSettings.h"

namespace qv {

namespace {

constexpr int32_t kStripCell = 24;

// Metric tables at 96 pixels per inch: image size by button size, extra button size, spacing
// and arrow width factor by spacing (normal, compact).
constexpr int32_t kImageSizes[3] = {20, 24, 28};
constexpr int32_t kExtraButtonSizes[2] = {8, 6};
constexpr int32_t kSpacings[2] = {4, 2};
constexpr int32_t kArrowFactors[2] = {13, 11};

constexpr std::pair<int32_t, int32_t> kImageAliases[] = {
    {291, 7410},     {4548, 7410},    {4230, 3640},   {4231, 150200}, {4232, 150230},
    {4233, 150233},  {4234, 100},     {4235, 3630},   {4236, 4540},   {4237, 4531},
    {4238, 5051},    {4239, 5052},    {4242, 15900},  {5315, 4534},   {9001, 9000},
    {9002, 9000},    {9301, 9300},    {9302, 9300},   {150234, 9300}, {9502, 9332},
    {9503, 9334},    {9560, 9334},    {9504, 9335},   {9535, 9335},   {9505, 6582},
    {9506, 6583},    {9562, 9330},    {9609, 9310},   {12001, 12000}, {12002, 12000},
    {12441, 12440},  {12442, 12440},  {15641, 15662}, {15642, 15663}, {15825, 9508},
    {90402, 90020},  {90403, 90040},  {150232, 5295}, {150235, 9315},
};

struct TToolbarUnitState {
  TToolbarMetrics Metrics;
  TBitmap Strip;
  TToolbarColors Colors;
  int32_t ComboListMargin = 12;
  bool Initialised = false;
};

TToolbarUnitState& UnitState() {
  static TToolbarUnitState state;
  return state;
}

// The strip as loaded from the resource, made 24-bit (empty without a "png" class).
void LoadToolbarStrip(TBitmap& strip) {
  strip.ApplySize(0, 0);
  const TGraphicClass* png = FileFormats().FindByExtension("png");
  if (!png) return;
  std::unique_ptr<TGraphic> graphic = png->Create();
  LoadPngResource("TOOLBARIMAGES", *graphic);
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic.get())) {
    strip.Assign(bitmap);
  } else {
    strip.ApplySize(graphic->WidthValue(), graphic->HeightValue());
    strip.Canvas().DrawGraphic(0, 0, graphic.get());
  }
  strip.ApplyPixelFormat(pf24bit);
}

// Each 24 x 24 cell of the loaded strip resampled into a new strip with cells S wide: command
// images to S x S, the last 33 (the control glyphs) to 24 scaled to the screen.
void RescaleToolbarStrip(TBitmap& strip, int32_t size) {
  const int32_t count = strip.WidthValue() / kStripCell;
  if (count <= 0) return;
  const int32_t glyphSize = ScaleByScreenDpi(kStripCell);
  TBitmap scaled;
  scaled.ApplyPixelFormat(pf24bit);
  // Wide enough for the last glyph when glyphs are wider than the cells.
  scaled.ApplySize(std::max(count * size, (count - 1) * size + glyphSize),
                   std::max({kStripCell, size, glyphSize}));
  scaled.Canvas().Brush().ApplyColor(0xFFFFFF);
  scaled.Canvas().FillRectangle({0, 0, scaled.WidthValue(), scaled.HeightValue()});
  TBitmap cell;
  cell.ApplyPixelFormat(pf24bit);
  cell.ApplySize(kStripCell, kStripCell);
  TBitmap resized;
  resized.ApplyPixelFormat(pf24bit);
  for (int32_t i = 0; i < count; ++i) {
    cell.Canvas().CopyRectFrom({0, 0, kStripCell, kStripCell}, strip.Canvas(),
                               {i * kStripCell, 0, (i + 1) * kStripCell, kStripCell});
    const int32_t side = i < count - kControlGlyphCount ? size : glyphSize;
    TBitmap* source = &cell;  // a cell that keeps its size is copied as it is, not filtered
    if (side != kStripCell) {
      resized.ApplySize(side, side);
      cell.ResampleInto(resized, false);
      source = &resized;
    }
    scaled.Canvas().CopyRectFrom({i * size, 0, i * size + side, side}, source->Canvas(),
                                 {0, 0, side, side});
  }
  strip.Assign(&scaled);
}

const std::vector<std::pair<int32_t, std::vector<std::string>>>& ToolbarIconTable() {
  static const auto table = [] {
    const TResourceBytes bytes = ResourceData("TOOLBARICONS", "TOOLBARICONS");
    return ParseToolbarIconNames(
        std::string_view(reinterpret_cast<const char*>(bytes.Data), bytes.Data ? static_cast<size_t>(bytes.Size) : 0));
  }();
  return table;
}

int32_t AliasTarget(int32_t id) {
  for (const auto& [alias, target] : kImageAliases)
    if (alias == id) return target;
  return id;
}

// The theme's pictures over the command images that have a standard name, each looked up at
// the theme size that fits the cell and centred on white.
void ApplyThemePictures(TBitmap& strip, int32_t size) {
  const auto count = static_cast<int32_t>(ToolbarImageCommands().size());
  const int32_t themeSize = ThemePictureSize(size);
  const int32_t offset = (size - themeSize) / 2;
  TBitmap picture;
  for (const auto& [id, names] : ToolbarIconTable()) {
    const int32_t index = ToolbarImageIndex(id);
    if (index <= 0 || index >= count - kControlGlyphCount) continue;
    if (!LoadThemePicture(names, themeSize, picture)) continue;
    TCanvas& canvas = strip.Canvas();
    canvas.Brush().ApplyColor(0xFFFFFF);
    canvas.FillRectangle({index * size, 0, index * size + size, size});
    canvas.CopyRectFrom({index * size + offset, offset, index * size + offset + themeSize, offset + themeSize},
                        picture.Canvas(), {0, 0, themeSize, themeSize});
  }
}

}  // namespace

std::vector<std::pair<int32_t, std::vector<std::string>>> ParseToolbarIconNames(std::string_view text) {
  std::vector<std::pair<int32_t, std::vector<std::string>>> table;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t tab = line.find('\t');
    if (line.empty() || line.front() == ';' || tab == std::string_view::npos || tab == 0 || tab > 10) continue;
    int64_t id = 0;
    bool digits = true;
    for (char c : line.substr(0, tab)) {
      digits = digits && c >= '0' && c <= '9';
      id = id * 10 + (c - '0');
    }
    if (!digits || id <= 0 || id > INT32_MAX) continue;
    std::vector<std::string> names;
    std::string_view rest = line.substr(tab + 1);
    bool valid = true;
    while (!rest.empty()) {
      const size_t space = rest.find(' ');
      const std::string_view name = rest.substr(0, space);
      rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
      if (name.empty()) continue;
      for (char c : name) valid = valid && c > ' ' && c != '/' && c != 0x7F;
      names.emplace_back(name);
    }
    if (valid && !names.empty()) table.emplace_back(static_cast<int32_t>(id), std::move(names));
  }
  return table;
}

std::vector<std::string> ToolbarIconNames(int32_t id) {
  id = AliasTarget(id);
  for (const auto& [entry, names] : ToolbarIconTable())
    if (entry == id) return names;
  return {};
}

const TToolbarMetrics& ToolbarMetrics() { return UnitState().Metrics; }

const std::vector<int32_t>& DropDownCommands() {
  static const std::vector<int32_t> commands = {
      100,   120,   200,   300,   640,   850,   1260,  3360,  3485,  3960,
      3540,  3560,  3580,  3600,  3620,  3740,  702,   704,   705,   12440,
      15600, 15900, 9320,  9321,  9322,  12160, 100000, 101120};
  return commands;
}

bool IsDropDownCommand(int32_t id) {
  const std::vector<int32_t>& commands = DropDownCommands();
  return std::find(commands.begin(), commands.end(), id) != commands.end();
}

const std::vector<int32_t>& ToolbarImageCommands() {
  static const std::vector<int32_t> entries = [] {
    const TResourceBytes bytes = ResourceData("TOOLBARIMAGECOMMANDS", "TOOLBARIMAGECOMMANDS");
    std::vector<int32_t> out(static_cast<size_t>(bytes.Size / 4));
    for (size_t i = 0; i < out.size(); ++i) {
      const uint8_t* p = bytes.Data + 4 * i;
      out[i] = static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                    uint32_t{p[3]} << 24);
    }
    return out;
  }();
  return entries;
}

int32_t ToolbarImageIndex(int32_t id) {
  id = AliasTarget(id);
  const std::vector<int32_t>& entries = ToolbarImageCommands();
  int32_t low = 1;
  int32_t high = static_cast<int32_t>(entries.size()) - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int32_t value = entries[static_cast<size_t>(middle)];
    if (value == id) return middle;
    if (value < id)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return -1;
}

void SetToolbarImageSize(bool compact, uint8_t buttonSize) {
  TToolbarUnitState& state = UnitState();
  const size_t c = compact ? 1 : 0;
  TToolbarMetrics& m = state.Metrics;
  m.ImageSize = ScaleByScreenDpi(kImageSizes[std::min<uint8_t>(buttonSize, 2)]);
  m.ButtonSize = ScaleByScreenDpi(kExtraButtonSizes[c]) + m.ImageSize;
  m.Spacing = ScaleByScreenDpi(kSpacings[c]);
  m.ArrowGlyphWidth = m.ImageSize * 9 / 24;
  m.ArrowWidth = kArrowFactors[c] * m.ImageSize / 24;
  LoadToolbarStrip(state.Strip);
  if (m.ImageSize != kStripCell) RescaleToolbarStrip(state.Strip, m.ImageSize);
  if (!state.Strip.IsEmpty()) ApplyThemePictures(state.Strip, m.ImageSize);
  SetToolbarImageStrip(state.Strip.IsEmpty() ? nullptr : &state.Strip, m.ImageSize);
  UpdateToolbarColors();
}

void SetToolbarImageSizeFromSettings() {
  if (TToolbarManager* manager = ToolbarManager()) {
    const TToolbarSettings& s = manager->ActiveSettings();
    SetToolbarImageSize(s.CompactSpacing, s.ButtonSize);
  }
}

TBitmap& ToolbarImages() { return UnitState().Strip; }

void DrawToolbarImage(int32_t id, TBitmap& bitmap) {
  const int32_t size = ToolbarMetrics().ImageSize;
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(size, size);
  const int32_t index = ToolbarImageIndex(id);
  TBitmap& strip = ToolbarImages();
  if (index <= 0 || size <= 0 || strip.IsEmpty()) return;
  bitmap.Canvas().CopyRectFrom({0, 0, size, size}, strip.Canvas(),
                               {index * size, 0, index * size + size, size});
}

const TToolbarColors& ToolbarColors() { return UnitState().Colors; }

TToolbarColors ToolbarColorsFor(TColorRef background) {
  TToolbarColors colors;
  colors.R = static_cast<uint8_t>(background & 0xFF);
  colors.G = static_cast<uint8_t>((background >> 8) & 0xFF);
  colors.B = static_cast<uint8_t>((background >> 16) & 0xFF);
  const float k = 1.0f - static_cast<float>(colors.R + colors.G + colors.B) / 765.0f;
  colors.Darkness = k;
  const double base = (1.0 - static_cast<double>(k)) * 255.0;
  const auto channel = [&](uint8_t v) {
    return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(v * static_cast<double>(k) + base), 0, 255));
  };
  colors.BackColor = channel(colors.R) | channel(colors.G) << 8 | channel(colors.B) << 16;
  return colors;
}

void UpdateToolbarColors() {
  TToolbarManager* manager = ToolbarManager();
  if (!manager) return;
  TToolbarColors& colors = UnitState().Colors;
  const gdi::HBRUSH old = colors.BackBrush;
  colors = ToolbarColorsFor(manager->ActiveSettings().BackgroundColor);
  if (old) gdi::DeleteObject(old);
  colors.BackBrush = gdi::CreateSolidBrush(colors.BackColor);
}

void InitToolbarUnit() {
  TToolbarUnitState& state = UnitState();
  if (state.Initialised) return;
  state.Initialised = true;
  (void)DropDownCommands();
  (void)ToolbarImageCommands();
  TToolbarTables& tables = ToolbarTables();
  RegisterScreenScaledConstant(tables.LeastStoredWidth);
  for (TToolbarInfo& info : tables.Toolbars)
    for (int32_t& width : info.Widths) RegisterScreenScaledConstant(width);
  for (int32_t& width : tables.SideWidths) RegisterScreenScaledConstant(width);
  for (TToolbarComboDefault& combo : tables.Combos)
    for (int32_t& width : combo.Widths) RegisterScreenScaledConstant(width);
  RegisterScreenScaledConstant(state.ComboListMargin);
  ScaleRegisteredConstants();
}

void DoneToolbarUnit() {
  TToolbarUnitState& state = UnitState();
  if (state.Colors.BackBrush) gdi::DeleteObject(state.Colors.BackBrush);
  state.Colors = TToolbarColors{};  // white until the next settings give a background
  if (ToolbarImageStrip().Strip == &state.Strip) SetToolbarImageStrip(nullptr, 0);
  state.Strip.ApplySize(0, 0);
}

int32_t ToolbarComboListMargin() { return UnitState().ComboListMargin; }

}  // namespace qv
