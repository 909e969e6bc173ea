#include "shell/ProgramIcons.h"

#include <map>
#include <memory>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/Graphic.h"
#include "foundation/Picture.h"
#include "foundation/ResourcePictures.h"
#include "foundation/Resources.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "foundation/ThemePictures.h"
#include "platform/desktop/IconPicture.h"
#include "platform/desktop/MimeDatabase.h"
#include "platform/window/Draw.h"
#include "shell/DocTabBar.h"

namespace qv {

namespace {

win::HICON gProgramIcon = 0;
bool gProgramIconTried = false;
std::map<int32_t, win::HICON> gFileTypeIcons;
std::map<std::string, win::HICON> gThemeTypeIcons;  // by MIME type; 0: the theme has none
std::map<std::string, std::string> gTypeOfName;       // MIME types of the file names asked about
constexpr size_t kMaxKeptNames = 512;
constexpr int32_t kFileTypeIconSize = 16;

}  // namespace

win::HICON IconFromBitmapCell(TBitmap& bitmap, const TRect& cell, const TColorRef* transparent) {
  const int32_t w = cell.Right - cell.Left, h = cell.Bottom - cell.Top;
  if (w <= 0 || h <= 0 || cell.Left < 0 || cell.Top < 0 || cell.Right > bitmap.WidthValue() ||
      cell.Bottom > bitmap.HeightValue() || w > win::kMaxCreatedIconSize || h > win::kMaxCreatedIconSize)
    return 0;
  TBitmap copy;
  copy.Assign(&bitmap);
  copy.ApplyPixelFormat(pf32bit);
  std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
  bool anyAlpha = false;
  for (int32_t y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(copy.ScanLine(cell.Top + y));
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t pixel = row[cell.Left + x];
      anyAlpha = anyAlpha || (pixel >> 24) != 0;
      argb[static_cast<size_t>(y) * w + x] = pixel;
    }
  }
  // The colour reference is blue-green-red; the pixels are red-green-blue.
  const uint32_t key = transparent ? ((*transparent & 0xFF) << 16) | (*transparent & 0xFF00) | ((*transparent >> 16) & 0xFF)
                                   : 0;
  for (uint32_t& pixel : argb) {
    if (!anyAlpha) pixel |= 0xFF000000u;
    if (transparent && (pixel & 0xFFFFFFu) == key) pixel = 0;
  }
  return win::CreateIconFromPixels(w, h, argb.data());
}

win::HICON ProgramIcon() {
  if (gProgramIconTried) return gProgramIcon;
  const TGraphicClass* png = FileFormats().FindByExtension("png");
  if (!png) return 0;  // asked again once a class is registered
  gProgramIconTried = true;
  std::unique_ptr<TGraphic> graphic = png->Create();
  auto* bitmap = dynamic_cast<TBitmap*>(graphic.get());
  if (!bitmap) return 0;
  try {
    LoadPngResource("APPICON", *graphic);
  } catch (const Exception&) {
    return 0;
  }
  if (!graphic->IsEmpty())
    gProgramIcon = IconFromBitmapCell(*bitmap, {0, 0, bitmap->WidthValue(), bitmap->HeightValue()}, nullptr);
  return gProgramIcon;
}

win::HICON FileTypeIcon(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  auto known = gTypeOfName.find(name);
  if (known == gTypeOfName.end()) {
    if (gTypeOfName.size() >= kMaxKeptNames) gTypeOfName.clear();
    known = gTypeOfName.emplace(name, desktop::MimeDatabase().TypeOfFileName(name)).first;
  }
  const std::string& type = known->second;
  if (!type.empty()) {
    auto it = gThemeTypeIcons.find(type);
    if (it == gThemeTypeIcons.end()) {
      win::HICON icon = 0;
      TBitmap picture;
      if (LoadThemePicture(desktop::MimeDatabase().IconNames(type), kFileTypeIconSize, picture)) {
        const TColorRef white = 0xFFFFFF;  // the picture's transparent parts were blended over white
        icon = IconFromBitmapCell(picture, {0, 0, kFileTypeIconSize, kFileTypeIconSize}, &white);
      }
      it = gThemeTypeIcons.emplace(type, icon).first;
    }
    if (it->second) return it->second;
  }
  const int32_t index = DocTabIconIndex(path);
  if (auto it = gFileTypeIcons.find(index); it != gFileTypeIcons.end()) return it->second;
  TBitmap* strip = DocTabIconStrip();
  if (!strip) return 0;
  const TRect cell{index * kDocTabIconCellSize, 0, (index + 1) * kDocTabIconCellSize, kDocTabIconCellSize};
  const TColorRef transparent = kGlyphStripTransparent;
  const win::HICON icon = IconFromBitmapCell(*strip, cell, &transparent);
  gFileTypeIcons[index] = icon;
  return icon;
}

std::string ProgramIconPng(int32_t size) {
  if (size <= 0 || size > desktop::kMaxIconPictureSize) return {};
  const TResourceBytes bytes = ResourceData("APPICON", "PNG");
  if (!bytes.Data || bytes.Size <= 0) return {};
  const std::string_view png(reinterpret_cast<const char*>(bytes.Data), static_cast<size_t>(bytes.Size));
  uint32_t width = 0, height = 0;
  if (png.size() >= 24 && png.compare(12, 4, "IHDR") == 0) {
    const auto* p = reinterpret_cast<const unsigned char*>(png.data());
    width = (uint32_t{p[16]} << 24) | (uint32_t{p[17]} << 16) | (uint32_t{p[18]} << 8) | p[19];
    height = (uint32_t{p[20]} << 24) | (uint32_t{p[21]} << 16) | (uint32_t{p[22]} << 8) | p[23];
  }
  // The picture's own file at its own size; other sizes resampled with the alpha kept.
  if (width == static_cast<uint32_t>(size) && height == static_cast<uint32_t>(size)) return std::string(png);
  return desktop::ResizeIconPng(png, size);
}

void FreeProgramIcons() {
  for (const auto& [index, icon] : gFileTypeIcons)
    if (icon) win::DestroyIcon(icon);
  gFileTypeIcons.clear();
  for (const auto& [type, icon] : gThemeTypeIcons)
    if (icon) win::DestroyIcon(icon);
  gThemeTypeIcons.clear();
  gTypeOfName.clear();
  if (gProgramIcon) win::DestroyIcon(gProgramIcon);
  gProgramIcon = 0;
  gProgramIconTried = false;
}

}  // namespace qv
