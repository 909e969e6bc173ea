// Image lists and their change links.
#include "framework/ImageLists.h"

#include <algorithm>

#include "foundation/GdiCache.h"
#include "platform/gdi/Gdi.h"

namespace qv {

// Wraps a platform image list in an object that creates it lazily, feeds it pictures and passes on
// word of changes. Pictures go through DeviceDependent on their way in, and background colours
// through the two translators here. Whether handle_ is set decides much of the behaviour: with it,
// the background colour is read from the platform list; without it, drawing does nothing and the
// colour comes from bkColor_. The work bitmap must match the list's size, so a size change
// rebuilds it. Links are plain pointers, unregistered when either side is destroyed.
gdi::COLORREF ImageListColorOut(TColorRef color) {
  if (color == clNone) return win::CLR_NONE;
  if (color == clDefault) return win::CLR_DEFAULT;
  // The mask keeps the low 24 bits, so a real colour can never be mistaken for CLR_NONE or
  // CLR_DEFAULT, which both have the top byte set.
  return ResolveSysColor(color) & 0x00FFFFFF;
}

TColorRef ImageListColorIn(gdi::COLORREF color) {
  if (color == win::CLR_NONE) return clNone;
  if (color == win::CLR_DEFAULT) return clDefault;
  return color;
}

// ---- TChangeLink ----------------------------------------------------------------------------

TChangeLink::~TChangeLink() {
  if (sender_) sender_->UnregisterChanges(this);
}

void TChangeLink::Change() {
  if (OnChange) OnChange(sender_);
}

// ---- TCustomImageList -----------------------------------------------------------------------

TCustomImageList::TCustomImageList() : TCustomImageList(16, 16) {}

TCustomImageList::TCustomImageList(int32_t width, int32_t height)
    : height_(height), width_(width) {
  MakeWorkBitmap();
}

// Each pass removes one entry and clears that link's sender, so no link is left pointing at a dead
// list.
TCustomImageList::~TCustomImageList() {
  while (!changeLinks_.empty()) UnregisterChanges(changeLinks_.back());
  workBitmap_.reset();
  if (handle_) {
    // No notification from a list being destroyed: every link is gone already.
    win::ImageList_Destroy(handle_);
    handle_ = 0;
  }
}

// Black serves for a missing mask too: a black mask pixel means the image pixel is drawn, so the
// whole image is opaque.
void TCustomImageList::MakeWorkBitmap() {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->ApplyHandleType(kBitmapHandleDevice);
  bitmap->ApplySize(width_, height_);
  if (width_ > 0 && height_ > 0) {
    TCanvas& canvas = bitmap->Canvas();
    canvas.Brush().ApplyColor(0);
    canvas.FillRectangle(TRect{0, 0, width_, height_});
  }
  workBitmap_ = std::move(bitmap);
}

void TCustomImageList::SetWidth(int32_t width) {
  if (width == width_) return;
  width_ = width;
  if (handle_) win::ImageList_SetIconSize(handle_, width_, height_);
  // Clear notifies while the work bitmap still has the old size; the Change at the end follows the
  // rebuilt one.
  Clear();
  MakeWorkBitmap();
  Change();
}

void TCustomImageList::SetHeight(int32_t height) {
  if (height == height_) return;
  height_ = height;
  if (handle_) win::ImageList_SetIconSize(handle_, width_, height_);
  Clear();
  MakeWorkBitmap();
  Change();
}

void TCustomImageList::HandleNeeded() {
  if (!handle_) CreateHandle();
}

win::HIMAGELIST TCustomImageList::GetHandle() {
  HandleNeeded();
  return handle_;
}

// Overwrites handle_ without looking at it, so call it through HandleNeeded, which checks first.
// Applying a stored background colour calls Change, so even a first GetCount can notify.
void TCustomImageList::CreateHandle() {
  handle_ = win::ImageList_Create(width_, height_, win::ILC_COLORDDB | win::ILC_MASK, 4, 4);
  if (handle_ && bkColor_ != clNone) SetBkColor(bkColor_);
}

void TCustomImageList::FreeHandle() {
  if (handle_) win::ImageList_Destroy(handle_);
  // Zeroed before Change, so a listener that asks for the handle gets a new, empty list and not
  // the destroyed one.
  handle_ = 0;
  Change();
}

// The result may point into holder, so holder has to outlive every use of it. Conversion happens
// on the copy, which leaves the caller's picture as it was.
TBitmap* TCustomImageList::DeviceDependent(TBitmap* picture, std::unique_ptr<TBitmap>& holder) {
  if (!picture) return workBitmap_.get();
  if (picture->HandleTypeValue() == kBitmapHandleDevice) return picture;
  holder = std::make_unique<TBitmap>();
  holder->Assign(picture);
  holder->ApplyHandleType(kBitmapHandleDevice);
  return holder.get();
}

int32_t TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
  HandleNeeded();
  std::unique_ptr<TBitmap> imageCopy, maskCopy;
  TBitmap* ddbImage = DeviceDependent(image, imageCopy);
  TBitmap* ddbMask = DeviceDependent(mask, maskCopy);
  // The platform list copies the pixels, so the temporary copies can go right after. It derives
  // the number of images from the bitmap's width: 48 pixels in a 16-wide list add three, and index
  // is the first.
  const int32_t index =
      win::ImageList_Add(handle_, ddbImage->HandleValue(), ddbMask->HandleValue());
  imageCopy.reset();
  maskCopy.reset();
  Change();
  return index;
}

int32_t TCustomImageList::AddMasked(TBitmap* image, TColorRef maskColor) {
  HandleNeeded();
  std::unique_ptr<TBitmap> imageCopy;
  TBitmap* ddbImage = DeviceDependent(image, imageCopy);
  int32_t index;
  if (maskColor == static_cast<TColorRef>(-1)) {
    index = win::ImageList_Add(handle_, ddbImage->HandleValue(), gdi::HBITMAP());
  } else {
    // The mask is the copy's transparency mask for the colour.
    TBitmap colored;
    // The transparent colour is set on a copy, so the caller's picture keeps its own. The copy
    // only supplies the mask; the pixels added come from ddbImage.
    colored.Assign(image ? image : workBitmap_.get());
    colored.ApplyTransparentColor(maskColor);
    gdi::HBITMAP mask = colored.MaskHandle();
    if (!mask) mask = workBitmap_->HandleValue();
    index = win::ImageList_Add(handle_, ddbImage->HandleValue(), mask);
  }
  imageCopy.reset();
  Change();
  return index;
}

void TCustomImageList::Replace(int32_t index, TBitmap* image, TColorRef maskColor) {
  if (handle_) {
    // The new image is appended at the end, so index still names the old one. With five images and
    // a picture of the list's size, it becomes number 5 and is removed again below, leaving five.
    const int32_t added = AddMasked(image, maskColor);
    if (added != -1) {
      // The added image and its mask, drawn out, become the image at index.
      TBitmap picture, mask;
      picture.ApplyHandleType(kBitmapHandleDevice);
      picture.ApplySize(width_, height_);
      mask.ApplyHandleType(kBitmapHandleDevice);
      mask.ApplySize(width_, height_);
      win::ImageList_DrawEx(handle_, added, picture.Canvas().ReadyHandle(), 0, 0, 0, 0,
                            ImageListColorOut(GetBkColor()), win::CLR_NONE, win::ILD_NORMAL);
      // ILD_MASK draws the stored mask instead of the picture, which gives ImageList_Replace its
      // second bitmap.
      win::ImageList_DrawEx(handle_, added, mask.Canvas().ReadyHandle(), 0, 0, 0, 0,
                            win::CLR_NONE, win::CLR_NONE, win::ILD_MASK);
      win::ImageList_Replace(handle_, index, picture.HandleValue(), mask.HandleValue());
      win::ImageList_Remove(handle_, added);
    }
  }
  Change();
}

void TCustomImageList::Delete(int32_t index) {
  if (handle_) win::ImageList_Remove(handle_, index);
  Change();
}

void TCustomImageList::Clear() {
  Delete(-1);
  Change();
}

int32_t TCustomImageList::GetCount() {
  return win::ImageList_GetImageCount(GetHandle());
}

void TCustomImageList::GetBitmap(int32_t index, TBitmap& bitmap) {
  if (!handle_) return;
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(width_, height_);
  win::ImageList_DrawEx(handle_, index, bitmap.Canvas().ReadyHandle(), 0, 0, 0, 0,
                        ImageListColorOut(GetBkColor()), win::CLR_NONE, win::ILD_NORMAL);
  bitmap.Changed();
}

void TCustomImageList::SetBkColor(TColorRef color) {
  if (handle_) {
    win::ImageList_SetBkColor(handle_, ImageListColorOut(color));
  } else {
    bkColor_ = color;
  }
  Change();
}

// A system colour set before the platform list exists comes back unchanged; set afterwards, it
// comes back as the RGB value it resolved to.
TColorRef TCustomImageList::GetBkColor() const {
  if (handle_) return ImageListColorIn(win::ImageList_GetBkColor(handle_));
  return bkColor_;
}

void TCustomImageList::Draw(TCanvas& canvas, int32_t x, int32_t y, int32_t index) {
  if (!handle_) return;
  win::ImageList_DrawEx(handle_, index, canvas.ReadyHandle(), x, y, 0, 0,
                        ImageListColorOut(GetBkColor()), win::CLR_NONE, win::ILD_NORMAL);
}

void TCustomImageList::RegisterChanges(TChangeLink* link) {
  if (!link) return;
  // A link hears one list at a time.
  if (link->Sender() && link->Sender() != this) link->Sender()->UnregisterChanges(link);
  link->SetSender(this);
  changeLinks_.push_back(link);
}

void TCustomImageList::UnregisterChanges(TChangeLink* link) {
  auto it = std::find(changeLinks_.begin(), changeLinks_.end(), link);
  if (it == changeLinks_.end()) return;
  changeLinks_.erase(it);
  link->SetSender(nullptr);
}

void TCustomImageList::Change() {
  // A link may unregister itself while it is told: walk a copy.
  const std::vector<TChangeLink*> links = changeLinks_;
  // An earlier handler may have destroyed a later link, whose destructor unregisters it, so each
  // pointer is looked up again before it is used. Links added meanwhile wait for the next change.
  for (TChangeLink* link : links)
    if (std::find(changeLinks_.begin(), changeLinks_.end(), link) != changeLinks_.end())
      link->Change();
  if (OnChange) OnChange(this);
}

}  // namespace qv
