/*
 * Lets equal fonts, pens and brushes share one drawing handle. A typical setter copies the current
 * description, changes one field and hands the copy to the TResourceMan of its kind, which finds
 * or adds the entry, moves the object over to it, reports the change and lets go of the old entry.
 * Handle() builds a missing handle from the description, so setting several attributes in a row
 * creates no drawing objects. Entries are shared, so setters never edit a stored description in
 * place. The caches and the screen figures live in one state object, built on first access.
 */
#include "foundation/GdiCache.h"

#include <algorithm>
#include <cstring>

#include "foundation/Canvas.h"
#include "foundation/Graphic.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

constexpr const char* kDefaultFace = "MS Shell Dlg 2";

// Each cache gets the size of its own description type, because TResourceMan hashes, compares and
// copies raw bytes. The stock objects stay outside the caches, so Release never deletes them.
struct TGraphicsState {
  gdi::HDC Screen;
  int32_t PixelsPerInch = 96;
  gdi::HPEN StockPen;
  gdi::HBRUSH StockBrush;
  gdi::HFONT StockFont;
  TFontDescription DefaultFont;
  TResourceMan Fonts{sizeof(TFontDescription)};
  TResourceMan Pens{sizeof(TPenDescription)};
  TResourceMan Brushes{sizeof(TBrushDescription)};

  TGraphicsState() {
    Screen = gdi::GetScreenDC();
    PixelsPerInch = gdi::GetDeviceCaps(Screen, gdi::LOGPIXELSY);
    // PointSize divides by this value, so it must be positive.
    if (PixelsPerInch <= 0) PixelsPerInch = 96;
    StockPen = gdi::HPEN(gdi::GetStockObject(gdi::BLACK_PEN));
    StockBrush = gdi::HBRUSH(gdi::GetStockObject(gdi::NULL_BRUSH));
    StockFont = gdi::HFONT(gdi::GetStockObject(gdi::SYSTEM_FONT));
    // A negative height asks GDI for character height instead of cell height. At 144 pixels per
    // inch, 8 * 144 / 72 = 16 gives -16.
    DefaultFont.Height = -MulDiv(8, PixelsPerInch, 72);
    DefaultFont.Charset = gdi::DEFAULT_CHARSET;
    DefaultFont.SetFaceName(kDefaultFace);
  }
};

// The object is never deleted, so fonts, pens and brushes destroyed late in shutdown can still
// reach their caches.
TGraphicsState& GraphicsState() {
  static TGraphicsState* state = new TGraphicsState();  // lives to the end of the process
  return *state;
}

// Gives a private copy that may be changed; As<T>() looks straight into the shared entry instead.
template <class T>
T ReadDescription(const TResource* entry) {
  T d;
  std::memcpy(&d, entry->Description.data(), sizeof(T));
  return d;
}

}  // namespace

TColorRef ResolveSysColor(TColorRef color) {
  if (color & 0x80000000u) return gdi::GetSysColor(static_cast<int>(color & 0xFF));
  return color;
}

uint16_t ResourceHash(const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint16_t h = 0;
  for (size_t i = 0; i < count; ++i) {
    // For the bytes 1 and 2, h becomes 1, then 32 after the rotation, then 32 ^ 2 = 34. The cast
    // drops bits carried past bit 15.
    h = static_cast<uint16_t>((h << 5) | (h >> 11));
    h ^= p[i];
  }
  return h;
}

std::string TFontDescription::FaceName() const {
  // Reading the length as unsigned and capping it keeps the copy inside the 31 characters after
  // it.
  const size_t n = std::min<size_t>(static_cast<uint8_t>(Name[0]), 31);
  return std::string(Name + 1, n);
}

void TFontDescription::SetFaceName(std::string_view name) {
  const size_t n = std::min<size_t>(name.size(), 31);
  // Leftovers of a longer name would make two equal names hash and compare as different.
  std::memset(Name, 0, sizeof(Name));
  Name[0] = static_cast<char>(n);
  std::memcpy(Name + 1, name.data(), n);
}

// ---- TResourceMan ----

TResourceMan::TResourceMan(uint16_t descriptionSize) : size_(descriptionSize) {}

TResourceMan::~TResourceMan() {
  while (head_) {
    TResource* next = head_->Next;
    if (head_->Handle) gdi::DeleteObject(head_->Handle);
    delete head_;
    head_ = next;
  }
}

// The hash is a quick filter and memcmp decides. The handle slot takes part in both, so a
// description with 0 there never matches an entry that adopted a handle.
TResource* TResourceMan::Acquire(const void* description) {
  const uint16_t hash = ResourceHash(description, size_);
  TResource* entry = head_;
  while (entry &&
         (entry->Hash != hash || std::memcmp(entry->Description.data(), description, size_) != 0))
    entry = entry->Next;
  if (!entry) {
    entry = new TResource;
    const auto* bytes = static_cast<const uint8_t*>(description);
    entry->Description.assign(bytes, bytes + size_);
    // Each description type begins with its 32-bit Handle. A 0 leaves the entry without a handle
    // until Handle() makes one.
    uint32_t slot = 0;
    std::memcpy(&slot, bytes, sizeof(slot));
    entry->Handle = gdi::HGDIOBJ(slot);
    entry->Hash = hash;
    entry->Next = head_;
    head_ = entry;
  }
  ++entry->UseCount;
  return entry;
}

void TResourceMan::Release(TResource* entry) {
  if (!entry) return;
  if (--entry->UseCount > 0) return;
  // link is the pointer that leads to the entry, so removing the head needs no special case.
  TResource** link = &head_;
  while (*link && *link != entry) link = &(*link)->Next;
  if (*link) *link = entry->Next;
  if (entry->Handle) gdi::DeleteObject(entry->Handle);
  delete entry;
}

// Acquiring before releasing matters: with an unchanged description the count goes up and down
// again, and the entry and its handle survive. Changed runs while the old entry still exists, so
// its handle is not yet deleted when OnChange is called.
void TResourceMan::ChangeResource(TGraphicsObject& object, const void* description) {
  TResource* old = object.resource_;
  TResource* entry = Acquire(description);
  object.resource_ = entry;
  if (entry != old) object.Changed();
  Release(old);
}

void TResourceMan::ShareResource(TGraphicsObject& object, TResource* entry) {
  if (!entry || object.resource_ == entry) return;
  TResource* old = object.resource_;
  ++entry->UseCount;
  object.resource_ = entry;
  object.Changed();
  Release(old);
}

// Use it just for caches whose field at offset 4 is a colour. In a font description Height lies
// there, and a negative height also has the top bit set. The handles must not be selected in a
// device context at this point.
void TResourceMan::FreeSysColorHandles() {
  for (TResource* e = head_; e; e = e->Next) {
    if (size_ < 8 || !e->Handle) continue;
    uint32_t color = 0;
    std::memcpy(&color, e->Description.data() + 4, sizeof(color));
    if (color & 0x80000000u) {
      gdi::DeleteObject(e->Handle);
      e->Handle = gdi::HGDIOBJ();
    }
  }
}

int32_t TResourceMan::EntryCount() const {
  int32_t n = 0;
  for (TResource* e = head_; e; e = e->Next) ++n;
  return n;
}

// ---- TFont ----

TFont::TFont() {
  resource_ = FontCache().Acquire(&DefaultFontDescription());
}

TFont::~TFont() {
  FontCache().Release(resource_);
}

// The colour is kept in the font, not in the entry, so it is copied separately. OnChange can
// therefore run twice, once for the entry and once for the colour.
void TFont::Assign(TPersistent* source) {
  if (auto* font = dynamic_cast<TFont*>(source)) {
    FontCache().ShareResource(*this, font->resource_);
    ApplyColor(font->color_);
    return;
  }
  TGraphicsObject::Assign(source);
}

TFontDescription TFont::GetDescription() const {
  auto d = ReadDescription<TFontDescription>(resource_);
  // Without this, changing an attribute of an adopted font would give the new entry the old
  // handle, with the old look and two owners.
  d.Handle = 0;
  return d;
}

// A nonzero Handle in the description passes ownership of that handle to the cache entry.
void TFont::SetDescription(const TFontDescription& description) {
  FontCache().ChangeResource(*this, &description);
}

void TFont::ApplyColor(TColorRef color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

int32_t TFont::HeightValue() const {
  return resource_->As<TFontDescription>().Height;
}

// The other copy-and-set methods work the same way: setting the value already present finds the
// same entry again and raises no change.
void TFont::ApplyHeight(int32_t height) {
  auto d = GetDescription();
  d.Height = height;
  SetDescription(d);
}

int32_t TFont::PointSize() const {
  // A height of -12 at 96 pixels per inch gives 12 * 72 / 96 = 9 points. A positive height gives a
  // negative result.
  return -MulDiv(HeightValue(), 72, ScreenPixelsPerInch());
}

void TFont::ApplyPointSize(int32_t size) {
  ApplyHeight(-MulDiv(size, ScreenPixelsPerInch(), 72));
}

std::string TFont::FaceName() const {
  return resource_->As<TFontDescription>().FaceName();
}

void TFont::ApplyFaceName(std::string_view name) {
  if (name.empty()) return;
  auto d = GetDescription();
  d.SetFaceName(name);
  SetDescription(d);
}

uint8_t TFont::StyleBits() const {
  return resource_->As<TFontDescription>().Style;
}

void TFont::ApplyStyleBits(uint8_t style) {
  auto d = GetDescription();
  d.Style = style;
  SetDescription(d);
}

uint8_t TFont::CharsetValue() const {
  return resource_->As<TFontDescription>().Charset;
}

void TFont::ApplyCharset(uint8_t charset) {
  auto d = GetDescription();
  d.Charset = charset;
  SetDescription(d);
}

gdi::HFONT TFont::Handle() {
  // The handle is stored in the shared entry, so equal fonts find it ready. If creation yields no
  // handle, the next call tries again.
  if (!resource_->Handle) {
    const auto& d = resource_->As<TFontDescription>();
    gdi::LOGFONTA log;
    log.lfHeight = d.Height;
    log.lfWeight = (d.Style & fsBold) ? gdi::FW_BOLD : gdi::FW_NORMAL;
    log.lfItalic = (d.Style & fsItalic) ? 1 : 0;
    log.lfUnderline = (d.Style & fsUnderline) ? 1 : 0;
    log.lfStrikeOut = (d.Style & fsStrikeOut) ? 1 : 0;
    log.lfCharSet = d.Charset;
    std::string face = d.FaceName();
    // Just the request to GDI gets the replacement; the entry keeps the name "Default".
    if (face == "Default") face = DefaultFontDescription().FaceName();
    std::memcpy(log.lfFaceName, face.data(), std::min<size_t>(face.size(), 31));
    resource_->Handle = gdi::CreateFontIndirectA(&log);
  }
  return gdi::HFONT(resource_->Handle);
}

void TFont::AssignHandle(gdi::HFONT font) {
  SetDescription(FontRecordFromHandle(font));
}

TFontDescription FontRecordFromHandle(gdi::HFONT font) {
  TFontDescription d = DefaultFontDescription();
  gdi::LOGFONTA log;
  // The default description has 0 in its handle slot, so AssignHandle adopts nothing when the font
  // cannot be read.
  if (!font || gdi::GetObject(font, sizeof(log), &log) != static_cast<int>(sizeof(log))) return d;
  d.Height = log.lfHeight;
  d.Style = 0;
  // Weights are reduced to two: 600 counts as normal, 900 as bold. A font made again from this
  // description may differ in weight from the adopted one.
  if (log.lfWeight >= gdi::FW_BOLD) d.Style |= fsBold;
  if (log.lfItalic == 1) d.Style |= fsItalic;
  if (log.lfUnderline == 1) d.Style |= fsUnderline;
  if (log.lfStrikeOut == 1) d.Style |= fsStrikeOut;
  d.Charset = log.lfCharSet;
  // Ends the text inside the array before strlen walks it.
  log.lfFaceName[31] = 0;
  d.SetFaceName(std::string_view(log.lfFaceName, std::strlen(log.lfFaceName)));
  d.Handle = font.Value;
  return d;
}

// ---- TPen ----

TPen::TPen() {
  const TPenDescription d;
  resource_ = PenCache().Acquire(&d);
}

TPen::~TPen() {
  PenCache().Release(resource_);
}

void TPen::Assign(TPersistent* source) {
  if (auto* pen = dynamic_cast<TPen*>(source)) {
    // The entry holds the pen's colour and width, so sharing it copies everything.
    PenCache().ShareResource(*this, pen->resource_);
    return;
  }
  TGraphicsObject::Assign(source);
}

TPenDescription TPen::GetDescription() const {
  auto d = ReadDescription<TPenDescription>(resource_);
  d.Handle = 0;
  return d;
}

void TPen::SetDescription(const TPenDescription& description) {
  PenCache().ChangeResource(*this, &description);
}

TColorRef TPen::ColorValue() const {
  return resource_->As<TPenDescription>().Color;
}

void TPen::ApplyColor(TColorRef color) {
  auto d = GetDescription();
  d.Color = color;
  SetDescription(d);
}

int32_t TPen::WidthValue() const {
  return resource_->As<TPenDescription>().Width;
}

void TPen::ApplyWidth(int32_t width) {
  if (width < 0) return;
  auto d = GetDescription();
  d.Width = width;
  SetDescription(d);
}

gdi::HPEN TPen::Handle() {
  if (!resource_->Handle) {
    const auto& d = resource_->As<TPenDescription>();
    gdi::LOGPEN log;
    log.lopnStyle = gdi::PS_SOLID;
    log.lopnWidth = TPoint{d.Width, 0};
    // The system colour is looked up once, here. After a colour change the handle is stale until
    // RefreshSysColorObjects drops it.
    log.lopnColor = ResolveSysColor(d.Color);
    resource_->Handle = gdi::CreatePenIndirect(&log);
  }
  return gdi::HPEN(resource_->Handle);
}

// ---- TBrush ----

TBrush::TBrush() {
  const TBrushDescription d;
  resource_ = BrushCache().Acquire(&d);
}

TBrush::~TBrush() {
  BrushCache().Release(resource_);
}

void TBrush::Assign(TPersistent* source) {
  if (auto* brush = dynamic_cast<TBrush*>(source)) {
    BrushCache().ShareResource(*this, brush->resource_);
    return;
  }
  TGraphicsObject::Assign(source);
}

TBrushDescription TBrush::GetDescription() const {
  auto d = ReadDescription<TBrushDescription>(resource_);
  d.Handle = 0;
  // An edited copy therefore loses the pattern: ApplyColor or ApplyStyle on a patterned brush
  // gives a plain one.
  d.Bitmap = nullptr;
  return d;
}

void TBrush::SetDescription(const TBrushDescription& description) {
  BrushCache().ChangeResource(*this, &description);
}

TColorRef TBrush::ColorValue() const {
  return resource_->As<TBrushDescription>().Color;
}

void TBrush::ApplyColor(TColorRef color) {
  auto d = GetDescription();
  d.Color = color;
  d.Style = bsSolid;
  SetDescription(d);
}

uint8_t TBrush::StyleValue() const {
  return resource_->As<TBrushDescription>().Style;
}

void TBrush::ApplyStyle(uint8_t style) {
  auto d = GetDescription();
  d.Style = style;
  if (style == bsClear) d.Color = 0x00FFFFFF;
  SetDescription(d);
}

TBitmapBase* TBrush::BitmapValue() const {
  return resource_->As<TBrushDescription>().Bitmap;
}

// The pointer is part of the cache key, so patterned brushes share an entry just for the same
// bitmap object. The bitmap must still exist when Handle() first builds the brush; nullptr gives
// the default brush.
void TBrush::ApplyBitmap(TBitmapBase* bitmap) {
  TBrushDescription d;
  d.Bitmap = bitmap;
  SetDescription(d);
}

gdi::HBRUSH TBrush::Handle() {
  if (!resource_->Handle) {
    const auto& d = resource_->As<TBrushDescription>();
    gdi::LOGBRUSH log;
    log.lbColor = ResolveSysColor(d.Color);
    if (d.Bitmap) {
      // The handle type is set before the handle is read. For BS_PATTERN, GDI takes the bitmap
      // handle from lbHatch, and the brush style is not consulted.
      d.Bitmap->ApplyHandleType(kBitmapHandleDevice);
      log.lbStyle = gdi::BS_PATTERN;
      log.lbHatch = d.Bitmap->HandleValue().Value;
    } else {
      log.lbStyle = d.Style == bsClear ? gdi::BS_NULL : gdi::BS_SOLID;
    }
    resource_->Handle = gdi::CreateBrushIndirect(&log);
  }
  return gdi::HBRUSH(resource_->Handle);
}

// ---- Process-wide state ----

void GraphicsInitialization() {
  GraphicsState();
}

void GraphicsFinalization() {
  FreeAllBitmapCanvasHandles();
}

gdi::HDC ScreenContext() {
  return GraphicsState().Screen;
}
int32_t ScreenPixelsPerInch() {
  return GraphicsState().PixelsPerInch;
}
TResourceMan& FontCache() {
  return GraphicsState().Fonts;
}
TResourceMan& PenCache() {
  return GraphicsState().Pens;
}
TResourceMan& BrushCache() {
  return GraphicsState().Brushes;
}
const TFontDescription& DefaultFontDescription() {
  return GraphicsState().DefaultFont;
}
gdi::HPEN StockPen() {
  return GraphicsState().StockPen;
}
gdi::HBRUSH StockBrush() {
  return GraphicsState().StockBrush;
}
gdi::HFONT StockFont() {
  return GraphicsState().StockFont;
}

void RefreshSysColorObjects() {
  // This comes first because GDI does not reliably delete a pen or brush that is still selected in
  // a device context.
  for (TCanvas* canvas : AllCanvases()) canvas->DeselectObjects();
  PenCache().FreeSysColorHandles();
  BrushCache().FreeSysColorHandles();
}

}  // namespace qv
