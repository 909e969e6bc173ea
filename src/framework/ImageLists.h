// Image lists and their change links.
//
// TCustomImageList keeps equally sized small pictures in a platform image list
// (platform/window/ImageListHandles.h) and draws them on canvases. The platform list is made on
// first need (GetHandle, GetCount, Add); until then the size and the background colour live
// in the object. Every change notifies the registered TChangeLinks in registration order and
// then OnChange. Colours cross into the platform list translated: clNone <-> CLR_NONE,
// clDefault <-> CLR_DEFAULT, any other colour goes in as its RGB value (system colours
// resolved) and comes back as stored.
//
// Pictures handed to the platform list are device-dependent bitmaps: a device-dependent
// TBitmap is used as it is, another one through a temporary converted copy, and a missing one
// is replaced by WorkBitmap (black, of the list's size).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/Bitmap.h"
#include "framework/Controls.h"
#include "platform/window/ImageListHandles.h"

namespace qv {

class TCustomImageList;

// Colours of the image list (the framework's values).
inline constexpr TColorRef clNone = 0x1FFFFFFF;
inline constexpr TColorRef clDefault = 0x20000000;

// The framework's colour as the platform list takes it, and back.
gdi::COLORREF ImageListColorOut(TColorRef color);
TColorRef ImageListColorIn(gdi::COLORREF color);

using TImageListEvent = std::function<void(TCustomImageList* sender)>;

// Lets an object hear when an image list changes. A link is registered with at most one list
// (Sender); freeing the link unregisters it, freeing the list first clears Sender.
class TChangeLink {
 public:
  TChangeLink() = default;
  virtual ~TChangeLink();
  TChangeLink(const TChangeLink&) = delete;
  TChangeLink& operator=(const TChangeLink&) = delete;

  TCustomImageList* Sender() const { return sender_; }
  void SetSender(TCustomImageList* sender) { sender_ = sender; }
  TImageListEvent OnChange;

  // OnChange(Sender) when set.
  virtual void Change();

 private:
  TCustomImageList* sender_ = nullptr;
};

class TCustomImageList {
 public:
  TCustomImageList();  // 16 x 16
  TCustomImageList(int32_t width, int32_t height);
  virtual ~TCustomImageList();
  TCustomImageList(const TCustomImageList&) = delete;
  TCustomImageList& operator=(const TCustomImageList&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // A new size empties the list (the platform list's images go) and notifies.
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);

  // The platform list, made when needed.
  bool HandleAllocated() const { return handle_ != 0; }
  void HandleNeeded();
  win::HIMAGELIST GetHandle();
  win::HIMAGELIST Handle() const { return handle_; }
  void CreateHandle();
  // Destroys the platform list and notifies.
  void FreeHandle();

  // The index of the new image, -1 on failure. Missing pictures are replaced by WorkBitmap.
  int32_t Add(TBitmap* image, TBitmap* mask);
  // maskColor -1: no mask; otherwise transparent where the picture has that colour (the
  // picture's transparent colour rules, so clDefault means its bottom-left pixel's colour).
  int32_t AddMasked(TBitmap* image, TColorRef maskColor);
  void Replace(int32_t index, TBitmap* image, TColorRef maskColor);
  // -1 deletes all.
  void Delete(int32_t index);
  void Clear();
  int32_t GetCount();
  // The bitmap becomes 24-bit, Width x Height, with the image drawn at (0, 0).
  void GetBitmap(int32_t index, TBitmap& bitmap);

  void SetBkColor(TColorRef color);
  TColorRef GetBkColor() const;

  // Draws the image with the list's background colour (clNone: through its mask).
  void Draw(TCanvas& canvas, int32_t x, int32_t y, int32_t index);

  void RegisterChanges(TChangeLink* link);
  void UnregisterChanges(TChangeLink* link);
  int32_t ChangeLinkCount() const { return static_cast<int32_t>(changeLinks_.size()); }

  // Every link's Change in registration order, then OnChange.
  virtual void Change();
  TImageListEvent OnChange;

  TBitmap& WorkBitmap() { return *workBitmap_; }

 protected:
  // The picture as a device-dependent bitmap: the picture itself when it is one, else a
  // converted copy kept in holder; WorkBitmap without a picture.
  TBitmap* DeviceDependent(TBitmap* picture, std::unique_ptr<TBitmap>& holder);

 private:
  void MakeWorkBitmap();

  int32_t height_ = 16;
  int32_t width_ = 16;
  win::HIMAGELIST handle_ = 0;
  TColorRef bkColor_ = clNone;
  std::vector<TChangeLink*> changeLinks_;
  std::unique_ptr<TBitmap> workBitmap_;
};

class TImageList : public TCustomImageList {
 public:
  using TCustomImageList::TCustomImageList;
};

}  // namespace qv
