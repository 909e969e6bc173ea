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

// Ids that show another id's image; 4537 and 5301, the second ids of New bookmark and New
// index entry, show their commands' pictures as they take their names.
constexpr std::pair<int32_t, int32_t> kImageAliases[] = {
    {291, 7410},     {4548, 7410},    {4230, 3640},   {4231, 150200}, {4232, 150230},
    {4233, 150233},  {4234, 100},     {4235, 3630},   {4236, 4540},   {4237, 4531},
    {4238, 5051},    {4239, 5052},    {4242, 15900},  {4537, 4531},   {5301, 5300},
    {5315, 4534},    {5316, 4535},    {9001, 9000},
    {9002, 9000},    {9301, 9300},    {9302, 9300},   {150234, 9300}, {9502, 9332},
    {9503, 9334},    {9560, 9334},    {9504, 9335},   {9535, 9335},   {9505, 6582},
    {9506, 6583},    {9562, 9330},    {9609, 9310},   {12001, 12000}, {12002, 12000},
    {12441, 12440},  {12442, 12440},  {15641, 15662}, {15642, 15663}, {15825, 9508},
    {90402, 90020},  {90403, 90040},  {150232, 5295}, {150235, 9315},
};

// The strip in use is made one image at a time, when a reader first needs it: at start-up a
// window shows a few dozen of the 442 images, and resampling and looking up the theme's
// pictures for all of them cost more than the rest of the bars. A cell made late holds the
// same pixels as one made with the whole strip (each cell is made from its own image only).
struct TToolbarUnitState {
  TToolbarMetrics Metrics;
  TBitmap Strip;            // the strip in use; a cell's pixels are valid once it is ready
  TBitmap Loaded;           // the resource's strip, 24-bit, read when the first cell is made
  bool LoadedRead = false;
  int32_t CellCount = 0;    // cells of the strip (the loaded width / 24)
  int32_t GlyphSize = 0;    // the control glyphs' side, scaled to the screen at the reset
  std::vector<uint8_t> CellReady;
  int32_t CellsLeft = 0;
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

// The width and height of the resource's strip from its PNG header, without decoding it;
// false when the header is not the one expected (the strip is then decoded to learn them).
bool ToolbarStripHeaderSize(int32_t& width, int32_t& height) {
  const TResourceBytes bytes = ResourceData("TOOLBARIMAGES", "PNG");
  static constexpr uint8_t kSignature[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                             0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (!bytes.Data || bytes.Size < 24 || !std::equal(kSignature, kSignature + 16, bytes.Data)) return false;
  const auto big = [&](int32_t at) {
    return uint32_t{bytes.Data[at]} << 24 | uint32_t{bytes.Data[at + 1]} << 16 |
           uint32_t{bytes.Data[at + 2]} << 8 | uint32_t{bytes.Data[at + 3]};
  };
  const uint32_t w = big(16), h = big(20);
  if (w == 0 || h == 0 || w > INT32_MAX / 4 || h > INT32_MAX / 4) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

TBitmap& LoadedToolbarStrip(TToolbarUnitState& state) {
  if (!state.LoadedRead) {
    state.LoadedRead = true;
    try {
      LoadToolbarStrip(state.Loaded);
    } catch (const Exception&) {
      state.Loaded.ApplySize(0, 0);  // the cells stay white
    }
  }
  return state.Loaded;
}

// The theme's picture over command image index when a name of it is in the theme, looked up
// at the theme size that fits the cell and centred on white. Of several lines naming the same
// image the last one found serves (the order in which a whole strip was once painted).
void ApplyThemePicture(TBitmap& strip, int32_t index, int32_t size) {
  const auto count = static_cast<int32_t>(ToolbarImageCommands().size());
  if (index <= 0 || index >= count - kControlGlyphCount) return;
  const auto& table = ToolbarIconTable();
  const int32_t themeSize = ThemePictureSize(size);
  const int32_t offset = (size - themeSize) / 2;
  TBitmap picture;
  for (auto it = table.rbegin(); it != table.rend(); ++it) {
    if (ToolbarImageIndex(it->first) != index || !LoadThemePicture(it->second, themeSize, picture)) continue;
    TCanvas& canvas = strip.Canvas();
    canvas.Brush().ApplyColor(0xFFFFFF);
    canvas.FillRectangle({index * size, 0, index * size + size, size});
    canvas.CopyRectFrom({index * size + offset, offset, index * size + offset + themeSize, offset + themeSize},
                        picture.Canvas(), {0, 0, themeSize, themeSize});
    return;
  }
}

// Makes cell i of the strip in use: at the strip's own size (24) the loaded cell as it is;
// at another size the loaded 24 x 24 cell resampled, command images to S x S and the last 33
// (the control glyphs) to 24 scaled to the screen, on white. A glyph wider than S reaches
// into the next cell, which covers it, so each cell writes only its own columns (the last
// one to the strip's end). Then the theme's picture, if any.
void MakeToolbarCell(TToolbarUnitState& state, int32_t i) {
  TBitmap& strip = state.Strip;
  const int32_t size = state.Metrics.ImageSize;
  const int32_t count = state.CellCount;
  const bool asLoaded = size == kStripCell;
  const int32_t left = i * size;
  const int32_t right = i == count - 1 ? strip.WidthValue() : left + size;
  TBitmap& loaded = LoadedToolbarStrip(state);
  TCanvas& canvas = strip.Canvas();
  if (asLoaded) {
    canvas.CopyRectFrom({left, 0, right, strip.HeightValue()}, loaded.Canvas(), {left, 0, right, strip.HeightValue()});
  } else {
    canvas.Brush().ApplyColor(0xFFFFFF);
    canvas.FillRectangle({left, 0, right, strip.HeightValue()});
    TBitmap cell;
    cell.ApplyPixelFormat(pf24bit);
    cell.ApplySize(kStripCell, kStripCell);
    cell.Canvas().CopyRectFrom({0, 0, kStripCell, kStripCell}, loaded.Canvas(),
                               {i * kStripCell, 0, (i + 1) * kStripCell, kStripCell});
    const int32_t side = i < count - kControlGlyphCount ? size : state.GlyphSize;
    TBitmap resized;
    TBitmap* source = &cell;  // a cell that keeps its size is copied as it is, not filtered
    if (side != kStripCell) {
      resized.ApplyPixelFormat(pf24bit);
      resized.ApplySize(side, side);
      cell.ResampleInto(resized, false);
      source = &resized;
    }
    const int32_t width = std::min(side, right - left);
    canvas.CopyRectFrom({left, 0, left + width, side}, source->Canvas(), {0, 0, width, side});
  }
  ApplyThemePicture(strip, i, size);
}

// A 24-bit strip of the size whose pixels are left unpainted: every cell is written whole when
// it is made, so the white fill of ApplySize over the whole strip would be wasted work.
void SizeToolbarStrip(TBitmap& strip, int32_t width, int32_t height) {
  gdi::BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as the bitmap class makes them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = gdi::BI_RGB;
  void* bits = nullptr;
  if (const gdi::HBITMAP handle = gdi::CreateDIBSection(gdi::HDC(), &info, gdi::DIB_RGB_COLORS, &bits)) {
    strip.ApplyHandle(handle);
  } else {
    strip.ApplyPixelFormat(pf24bit);
    strip.ApplySize(width, height);
  }
}

// Sizes the strip in use for the metrics, every cell still to be made (the pixels of a cell
// not made yet are not read: every reader asks for its columns first).
void ResetToolbarStrip(TToolbarUnitState& state) {
  state.Loaded.ApplySize(0, 0);
  state.LoadedRead = false;
  state.CellReady.clear();
  state.CellsLeft = 0;
  state.CellCount = 0;
  state.Strip.ApplySize(0, 0);
  if (!FileFormats().FindByExtension("png")) return;
  int32_t width = 0, height = 0;
  if (!ToolbarStripHeaderSize(width, height)) {
    TBitmap& loaded = LoadedToolbarStrip(state);
    width = loaded.WidthValue();
    height = loaded.HeightValue();
  }
  const int32_t size = state.Metrics.ImageSize;
  const int32_t count = width / kStripCell;
  if (width <= 0 || height <= 0) return;
  state.Strip.ApplyPixelFormat(pf24bit);
  if (size == kStripCell || count <= 0) {
    if (count <= 0) {  // narrower than one cell: the strip as loaded, nothing to make
      state.Strip.Assign(&LoadedToolbarStrip(state));
      state.Strip.ApplyPixelFormat(pf24bit);
      return;
    }
    SizeToolbarStrip(state.Strip, width, height);
  } else {
    const int32_t glyphSize = state.GlyphSize = ScaleByScreenDpi(kStripCell);
    SizeToolbarStrip(state.Strip, std::max(count * size, (count - 1) * size + glyphSize),
                     std::max({kStripCell, size, glyphSize}));
  }
  state.CellCount = count;
  state.CellReady.assign(static_cast<size_t>(count), 0);
  state.CellsLeft = count;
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
  ResetToolbarStrip(state);
  SetToolbarImageStrip(state.Strip.IsEmpty() ? nullptr : &state.Strip, m.ImageSize, &PrepareToolbarColumns);
  UpdateToolbarColors();
}

void SetToolbarImageSizeFromSettings() {
  if (TToolbarManager* manager = ToolbarManager()) {
    const TToolbarSettings& s = manager->ActiveSettings();
    SetToolbarImageSize(s.CompactSpacing, s.ButtonSize);
  }
}

void PrepareToolbarColumns(int32_t left, int32_t width) {
  TToolbarUnitState& state = UnitState();
  if (state.CellsLeft <= 0 || width <= 0) return;
  const int32_t cellWidth = state.Metrics.ImageSize;  // 24 when the strip is used as loaded
  if (cellWidth <= 0) return;
  const int32_t last = state.CellCount - 1;
  const int64_t from = std::clamp<int64_t>(std::max<int64_t>(left, 0) / cellWidth, 0, last);
  const int64_t to = std::clamp<int64_t>((int64_t{left} + width - 1) / cellWidth, 0, last);
  for (int64_t i = from; i <= to; ++i) {
    uint8_t& ready = state.CellReady[static_cast<size_t>(i)];
    if (ready) continue;
    ready = 1;
    MakeToolbarCell(state, static_cast<int32_t>(i));
    if (--state.CellsLeft == 0) state.Loaded.ApplySize(0, 0);  // every cell made
  }
}

TBitmap& ToolbarImagesAt(int32_t left, int32_t width) {
  PrepareToolbarColumns(left, width);
  return UnitState().Strip;
}

TBitmap& ToolbarImages() {
  TToolbarUnitState& state = UnitState();
  return ToolbarImagesAt(0, state.Strip.WidthValue());
}

void DrawToolbarImage(int32_t id, TBitmap& bitmap) {
  const int32_t size = ToolbarMetrics().ImageSize;
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(size, size);
  const int32_t index = ToolbarImageIndex(id);
  if (index <= 0 || size <= 0) return;
  TBitmap& strip = ToolbarImagesAt(index * size, size);
  if (strip.IsEmpty()) return;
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
  state.Loaded.ApplySize(0, 0);
  state.LoadedRead = false;
  state.CellReady.clear();
  state.CellsLeft = state.CellCount = 0;
}

int32_t ToolbarComboListMargin() { return UnitState().ComboListMargin; }

}  // namespace qv
