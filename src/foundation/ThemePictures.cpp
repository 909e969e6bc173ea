/*
 * Turns icon names into square 24-bit bitmaps. LoadThemePicture asks the icon theme for a file,
 * LoadPngPicture decodes it through the graphic class registered for "png", and the result is
 * scaled if needed and kept in a process-wide map. Later calls for the same file and size copy the
 * kept bitmap without decoding again. The map has no lock, and it grows until
 * ClearThemePictureCache empties it.
 */
#include "foundation/ThemePictures.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <utility>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Exceptions.h"
#include "foundation/Picture.h"
#include "foundation/Streams.h"
#include "platform/desktop/IconTheme.h"

namespace qv {

bool LoadPngPicture(const std::string& path, TBitmap& out) {
  const TGraphicClass* png = FileFormats().FindByExtension("png");
  if (!png) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > kMaxThemePictureBytes)
    return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  TMemoryStream stream;
  stream.SetSize(static_cast<int32_t>(st.st_size));
  in.read(reinterpret_cast<char*>(stream.Memory()), st.st_size);
  if (in.gcount() != st.st_size) return false;
  stream.Seek(0, 0);
  std::unique_ptr<TGraphic> graphic = png->Create();
  try {
    graphic->LoadFromStream(stream);
  } catch (const Exception&) {
    return false;
  }
  if (graphic->IsEmpty()) return false;
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic.get())) {
    out.Assign(bitmap);
  } else {
    out.ApplySize(graphic->WidthValue(), graphic->HeightValue());
    out.Canvas().DrawGraphic(0, 0, graphic.get());
  }
  out.ApplyPixelFormat(pf24bit);
  return !out.IsEmpty();
}

namespace {

// Pictures read, by file and size; null for a file that could not be read.
std::map<std::pair<std::string, int32_t>, std::shared_ptr<TBitmap>>& PictureCache() {
  static std::map<std::pair<std::string, int32_t>, std::shared_ptr<TBitmap>> cache;
  return cache;
}

}  // namespace

bool LoadThemePicture(const std::vector<std::string>& names, int32_t size, TBitmap& out) {
  if (size <= 0 || size > desktop::kMaxIconSize) return false;
  const desktop::TIconFile file = desktop::IconThemes().LookupFirst(names, size);
  if (!file.Found()) return false;
  // Indexing inserts a null slot for a new key, and a failed read leaves it null, so the next
  // request for that file tries again instead of remembering the failure.
  auto& slot = PictureCache()[{file.Path, size}];
  if (!slot) {
    TBitmap picture;
    if (!LoadPngPicture(file.Path, picture)) return false;
    slot = std::make_shared<TBitmap>();
    slot->ApplyPixelFormat(pf24bit);
    if (picture.WidthValue() == size && picture.HeightValue() == size) {
      slot->Assign(&picture);
      slot->ApplyPixelFormat(pf24bit);
    } else {
      slot->ApplySize(size, size);
      picture.ResampleInto(*slot, false);
    }
  }
  out.Assign(slot.get());
  out.ApplyPixelFormat(pf24bit);
  return true;
}

void ClearThemePictureCache() { PictureCache().clear(); }

int32_t ThemePictureSize(int32_t cell) {
  static constexpr int32_t kSizes[] = {256, 128, 96, 64, 48, 32, 24, 22, 16};
  // The sizes run from large to small, so the first that fits is the largest: a cell of 40 gives
  // 32, while a cell of 10 fits none and comes back unchanged.
  for (int32_t size : kSizes)
    if (size <= cell) return size;
  return cell;
}

}  // namespace qv
