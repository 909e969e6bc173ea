#include "panels/ClipPreviewCache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/layout/DocPreviewer.h"
#include "document/model/ColorManager.h"
#include "document/model/DocObject.h"
#include "document/model/FontManager.h"
#include "document/model/Formats.h"
#include "document/model/Par.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/CompareText.h"
#include "foundation/ConstTables.h"
#include "foundation/Constant.h"
#include "foundation/FileNames.h"
#include "foundation/Links.h"
#include "foundation/Picture.h"
#include "foundation/ScreenScaled.h"
#include "panels/ClipLibrary.h"
#include "platform/gdi/Gdi.h"
#include "shell/CommandBar.h"
#include "shell/EnlargedPreview.h"
#include "shell/ProgramIcons.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

int32_t gThumbSize = 40;
const TScreenScaled gThumbSizeScaled(gThumbSize);

constexpr TColorRef kWhite = 0x00FFFFFF;
// The command bar's preview image, on the pages' preview buttons.
constexpr int32_t kClipPreviewGlyph = 1000000024;

TInlinePreviewCache*& CacheSlot() {
  static TInlinePreviewCache* cache = nullptr;
  return cache;
}

std::string LowerExt(const std::string& key) {
  const std::string name = ExtractFileNamePart(key);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

void WhiteSquare(TBitmap& bitmap) {
  const int32_t t = ClipThumbnailSize();
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(t, t);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Brush().ApplyColor(kWhite);
  canvas.FillRectangle(TRect{0, 0, t, t});
}

int64_t StampIn(const TClipLibFolder* folder, const std::string& clipPath) {
  if (folder) {
    const std::string name = ExtractFileNamePart(clipPath);
    for (const TClipEntry& clip : folder->Clips)
      if (clip.Name == name) return clip.Stamp;
  }
  return ClipStampOf(clipPath);
}

// The first character of the paragraph's stream: an 8-bit character, the display character
// of a special code, or a UTF-16 unit; a space when there is none.
char16_t FirstCharacter(const TPar& par, bool& eightBit) {
  eightBit = false;
  const uint8_t* data = par.Text.Data();
  const int32_t n = par.Text.Count();
  for (int32_t offset = 0; offset < n;) {
    if (data[offset] != 0) {
      eightBit = true;
      return static_cast<char16_t>(data[offset]);
    }
    if (offset + kTagSize > n) break;
    const uint8_t code = data[offset + 1];
    const uint32_t value = TagValue(data + offset);
    if (code == tcSpecial) {
      const uint8_t shown = CharClasses().SpecialCharDisplay[value & 0xFF];
      eightBit = true;
      return shown < 32 ? u' ' : static_cast<char16_t>(shown);
    }
    if (code == tcUtf16) return static_cast<char16_t>(value & 0xFFFF);
    offset += kTagSize;
  }
  eightBit = true;
  return u' ';
}

}  // namespace

int32_t ClipThumbnailSize() { return gThumbSize; }

// ---- Icons ----

TClipIconCache::TClipIconCache(std::function<win::HICON(const std::string&)> fetch) : fetch_(std::move(fetch)) {
  if (!fetch_) fetch_ = [](const std::string& path) { return FileTypeIcon(path); };
}

win::HICON TClipIconCache::GetIcon(const std::string& clipPath) {
  const std::string key = LowerCaseLocale(clipPath);
  for (size_t i = keys_.size(); i-- > 0;)
    if (keys_[i] == key) return icons_[i];
  const std::string ext = LowerExt(key);
  if (ext != ".ico")
    for (size_t i = keys_.size(); i-- > 0;)
      if (LowerExt(keys_[i]) == ext) return icons_[i];
  const win::HICON icon = fetch_(clipPath);
  keys_.push_back(key);
  icons_.push_back(icon);
  return icon;
}

// ---- Thumbnails ----

TThumbSize FitThumbnail(int32_t width, int32_t height, int32_t room) {
  TThumbSize size{width, height, false};
  if (room <= 0 || (width <= room && height <= room)) return size;
  const double k = std::max(static_cast<double>(width) / room, static_cast<double>(height) / room);
  size.Width = std::max<int32_t>(2, static_cast<int32_t>(std::lround(width / k)));
  size.Height = std::max<int32_t>(2, static_cast<int32_t>(std::lround(height / k)));
  size.Reduced = true;
  return size;
}

TInlinePreviewCache::TInlinePreviewCache() = default;
TInlinePreviewCache::~TInlinePreviewCache() = default;

bool TInlinePreviewCache::Contains(const std::string& clipPath) const {
  return entries_.count(LowerCaseLocale(clipPath)) != 0;
}

void TInlinePreviewCache::GetThumbnail(const std::string& clipPath, const TClipLibFolder* folder, TBitmap& bitmap) {
  const std::string key = LowerCaseLocale(clipPath);
  if (auto it = entries_.find(key); it != entries_.end()) {
    bitmap.Assign(it->second.Image.get());
    return;
  }
  WhiteSquare(bitmap);
  uint32_t size = 0;
  bool made = false;
  try {
    if (PictureTypeOfFile(clipPath) != kNoPictureType)
      made = MakePictureThumbnail(clipPath, folder, bitmap, size);
    else
      made = MakeDocumentThumbnail(clipPath, bitmap);
  } catch (...) {
    made = false;
  }
  if (!made) {
    // Whatever was drawn before the failure goes: the square stays white.
    WhiteSquare(bitmap);
    return;
  }
  TEntry entry;
  entry.Size = size;
  entry.Stamp = StampIn(folder, clipPath);
  entry.Image = std::make_unique<TBitmap>();
  entry.Image->Assign(&bitmap);
  entries_[key] = std::move(entry);
}

bool TInlinePreviewCache::MakeDocumentThumbnail(const std::string& clipPath, TBitmap& bitmap) {
  TDocPreviewer previewer;
  if (!previewer.Open(clipPath, 7) || !previewer.Document) return false;
  TDoc& doc = *previewer.Document;
  if (doc.ParCount() == 0) return false;
  TPar& par = *doc.Par(0);
  par.Normalize();
  if (par.Length() < 2) return false;  // nothing besides the paragraph mark

  bool eightBit = true;
  const char16_t ch = FirstCharacter(par, eightBit);

  // The character format at the start: the attribute tags in front of the first position.
  TCharFormat format = DefaultCharFormat();
  const uint8_t* data = par.Text.Data();
  const int32_t n = par.Text.Count();
  for (int32_t offset = 0; offset + kTagSize <= n && data[offset] == 0; offset += kTagSize) {
    const uint8_t code = data[offset + 1];
    if (code <= tcLastAttr) format[code] = static_cast<int32_t>(TagValue(data + offset));
  }

  const int32_t t = ClipThumbnailSize();
  TCanvas& canvas = bitmap.Canvas();
  TColorPalette& palette = ColorManager().SchemePalette();
  canvas.Brush().ApplyColor(palette.Color(cePageBackground));
  canvas.FillRectangle(TRect{0, 0, t, t});

  TFont& font = canvas.Font();
  uint8_t charset = gdi::DEFAULT_CHARSET;
  if (TFontManager* fonts = FontManager(); fonts && format[caFont] >= 0 && format[caFont] < fonts->RegistrationCount()) {
    const TRegFont& reg = fonts->Registration(format[caFont]);
    font.ApplyFaceName(reg.Name);
    if (ch < 256) charset = static_cast<uint8_t>(reg.FontCharSet);
  }
  font.ApplyCharset(charset);
  uint8_t style = 0;
  if (format[caBold]) style |= 1;
  if (format[caItalic]) style |= 2;
  if (format[caUnderline]) style |= 4;
  font.ApplyStyleBits(style);
  font.ApplyPointSize(18);
  const uint32_t color = static_cast<uint32_t>(format[caColor]);
  font.ApplyColor(color == kAutomaticColor || (color & 0xFF000000) ? palette.Color(ceAutoText) : color);

  const int32_t textHeight = canvas.MeasureTextHeight("A");
  if (eightBit && ch < 256) {
    const std::string text(1, static_cast<char>(ch));
    const int32_t x = (t - canvas.MeasureTextWidth(text)) / 2;
    canvas.Brush().ApplyColor(palette.Color(cePageBackground));
    canvas.TextOutAnsi(x, (t - textHeight) / 2, text);
  } else {
    const std::u16string text(1, ch);
    const int32_t x = (t - canvas.MeasureWideTextWidth(text)) / 2;
    const TRect clip{0, 0, t, t};
    gdi::HDC dc = canvas.ReadyHandle();
    gdi::SetBkColor(dc, palette.Color(cePageBackground));
    gdi::ExtTextOutW(dc, x, (t - textHeight) / 2, gdi::ETO_CLIPPED | gdi::ETO_OPAQUE, &clip, text.data(), 1, nullptr);
    canvas.Changed();
  }
  return true;
}

bool TInlinePreviewCache::MakePictureThumbnail(const std::string& clipPath, const TClipLibFolder* folder,
                                               TBitmap& bitmap, uint32_t& size) {
  TPicture picture;
  picture.LoadFromFile(clipPath);
  TGraphic* graphic = picture.Graphic();
  if (!graphic || graphic->IsEmpty()) return false;
  const int32_t width = picture.WidthValue(), height = picture.HeightValue();
  if (width <= 0 || height <= 0) return false;
  const int32_t t = ClipThumbnailSize();
  const int32_t room = IsSymbolsClipFolder(folder) ? t - 10 : t;
  const TThumbSize fit = FitThumbnail(width, height, room);
  TCanvas& canvas = bitmap.Canvas();
  if (!fit.Reduced) {
    canvas.DrawGraphic((t - width) / 2, (t - height) / 2, graphic);
  } else {
    TBitmap full;
    TBitmap* from = dynamic_cast<TBitmap*>(graphic);
    if (!from) {
      full.ApplyPixelFormat(pf24bit);
      full.ApplySize(width, height);
      full.Canvas().Brush().ApplyColor(kWhite);
      full.Canvas().FillRectangle(TRect{0, 0, width, height});
      full.Canvas().DrawGraphic(0, 0, graphic);
      from = &full;
    }
    TBitmap reduced;
    reduced.ApplyPixelFormat(pf24bit);
    reduced.ApplySize(fit.Width, fit.Height);
    from->StretchInto(reduced);
    canvas.DrawGraphic((t - fit.Width) / 2, (t - fit.Height) / 2, &reduced);
  }
  size = PackPictureSize(width, height);
  return true;
}

std::string TInlinePreviewCache::GetHint(const std::string& clipPath) const {
  const std::string key = LowerCaseLocale(clipPath);
  auto it = entries_.find(key);
  if (it == entries_.end()) return {};
  const uint32_t packed = it->second.Size;
  char line[64];
  std::snprintf(line, sizeof line, "Size: %ux%u pixels", packed >> 16, packed & 0xFFFF);
  return ExtractFileNamePart(key) + "\r" + line;
}

void TInlinePreviewCache::Clear() { entries_.clear(); }

void TInlinePreviewCache::DropChanged(TClipLibFolder& root) { DropChangedIn(root); }

void TInlinePreviewCache::DropChangedIn(TClipLibFolder& folder) {
  for (size_t i = folder.Folders.size(); i-- > 0;) DropChangedIn(*folder.Folders[i]);
  IClipLibraryView* view = ClipLibraryView();
  for (size_t i = folder.Clips.size(); i-- > 0;) {
    const std::string path = folder.ClipPath(i);
    if (!entries_.empty()) {
      auto it = entries_.find(LowerCaseLocale(path));
      if (it != entries_.end() && it->second.Stamp != folder.Clips[i].Stamp) entries_.erase(it);
    }
    if (view) view->ClipChanged(path);
  }
}

TInlinePreviewCache* InlinePreviewCache() { return CacheSlot(); }

TInlinePreviewCache* SetInlinePreviewCache(TInlinePreviewCache* cache) {
  TInlinePreviewCache* previous = CacheSlot();
  CacheSlot() = cache;
  return previous;
}

void ShowEnlargedClipPreview(const std::string& clip) {
  try {
    TPicture picture;
    if (PictureTypeOfFile(clip) != kNoPictureType) {
      picture.LoadFromFile(clip);
      if (picture.Graphic() && !picture.Graphic()->IsEmpty()) ShowImagePreviewWindow(picture, clip, true);
      return;
    }
    TDocPreviewer previewer;
    if (!previewer.Open(clip, 7)) return;
    TPreviewBitmap page;
    previewer.Paint(page, false);
    const int32_t width = page.Width(), height = page.Height();
    if (!page.Context() || !page.Bits() || width <= 0 || height <= 0) return;
    TBitmap& shown = picture.Bitmap();
    shown.ApplyPixelFormat(pf32bit);
    shown.ApplySize(width, height);
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(shown.ScanLine(y), page.Bits() + static_cast<size_t>(y) * static_cast<size_t>(width),
                  4 * static_cast<size_t>(width));
    shown.Changed();
    ShowImagePreviewWindow(picture, clip, false);
  } catch (...) {
    // A clip that cannot be read shows nothing.
  }
}

void ApplyClipPreviewGlyph(TCommandBarButton& button) {
  button.ImageIndex = ToolbarImageIndex(kClipPreviewGlyph);
  button.ImageWidth = button.ImageHeight = ToolbarMetrics().ImageSize;
}

}  // namespace qv
