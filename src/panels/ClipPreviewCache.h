// The two caches that keep the clip lists quick to paint: the small file-type icons beside
// clip names (one icon per extension, every ".ico" file its own) and the square thumbnails
// of picture and symbol clips.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/window/Window.h"

namespace qv {

class TBitmap;
class TClipLibFolder;
class TCommandBarButton;

// The thumbnail size T: 40 pixels at 96 pixels per inch, scaled once with the screen's
// resolution.
int32_t ClipThumbnailSize();

class TClipIconCache {
 public:
  // fetch: the small icon of a file (default: the icon theme's file-type icon). The icons
  // belong to whoever made them.
  explicit TClipIconCache(std::function<win::HICON(const std::string&)> fetch = {});
  // The clip's icon: a cached path's own; else, unless the file is an ".ico", the icon of the
  // last cached path with the same extension; else fetched and cached.
  win::HICON GetIcon(const std::string& clipPath);
  size_t Count() const { return keys_.size(); }

 private:
  std::function<win::HICON(const std::string&)> fetch_;
  std::vector<std::string> keys_;  // lower-cased full paths
  std::vector<win::HICON> icons_;
};

// The picture's natural size packed as the cache keeps it: width low, height high 16 bits.
inline uint32_t PackPictureSize(int32_t width, int32_t height) {
  return (static_cast<uint32_t>(width) & 0xFFFF) | (static_cast<uint32_t>(height) & 0xFFFF) << 16;
}

// The size of a picture reduced to fit a square room: unchanged when it fits, else divided
// by k = max(width / room, height / room), each side rounded and at least 2.
struct TThumbSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Reduced = false;
};
TThumbSize FitThumbnail(int32_t width, int32_t height, int32_t room);

class TInlinePreviewCache {
 public:
  TInlinePreviewCache();
  ~TInlinePreviewCache();
  TInlinePreviewCache(const TInlinePreviewCache&) = delete;
  TInlinePreviewCache& operator=(const TInlinePreviewCache&) = delete;

  // Leaves the clip's T x T thumbnail in the bitmap, made and cached on first use. A clip
  // that cannot be read leaves a white square and nothing cached, so the next call tries
  // again. folder: the folder that holds the clip (its stamp; "Symbols" pictures get a
  // 10-pixel margin), may be nullptr.
  void GetThumbnail(const std::string& clipPath, const TClipLibFolder* folder, TBitmap& bitmap);
  // "name\rSize: HxW pixels" of a cached picture thumbnail (height first); empty otherwise.
  std::string GetHint(const std::string& clipPath) const;
  void Clear();
  // After a rescan: entries whose clip's stamp changed are dropped, and the page is told of
  // every clip (so that a changed clip's preview is drawn again).
  void DropChanged(TClipLibFolder& root);
  bool Contains(const std::string& clipPath) const;
  size_t Count() const { return entries_.size(); }

 private:
  struct TEntry {
    uint32_t Size = 0;  // packed natural size of a picture, 0 for a document clip
    int64_t Stamp = 0;
    std::unique_ptr<TBitmap> Image;
  };
  bool MakeDocumentThumbnail(const std::string& clipPath, TBitmap& bitmap);
  bool MakePictureThumbnail(const std::string& clipPath, const TClipLibFolder* folder, TBitmap& bitmap,
                            uint32_t& size);
  void DropChangedIn(TClipLibFolder& folder);

  std::unordered_map<std::string, TEntry> entries_;
};

// The process-wide thumbnail cache, made by the program's start-up (nullptr before and
// after).
TInlinePreviewCache* InlinePreviewCache();
TInlinePreviewCache* SetInlinePreviewCache(TInlinePreviewCache* cache);

// The enlarged preview of a clip, run modally: a picture in the sizeable picture window; a
// document clip's first page at 100 % in that window, not sizeable, under the clip's name. A
// clip that cannot be read shows nothing.
void ShowEnlargedClipPreview(const std::string& clip);
// The preview buttons' glyph (the command bar's preview image) at the size the toolbar strip
// has now; set again wherever the button is placed, since the strip follows the settings.
void ApplyClipPreviewGlyph(TCommandBarButton& button);

}  // namespace qv
