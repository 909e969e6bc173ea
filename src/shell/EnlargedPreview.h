// The enlarged preview windows: a picture at full size (a sizeable window that keeps the
// picture's proportions, or borderless and maximised at the picture's own size with scroll
// bars) and the pages of a document borderless over the work area. Both run modally and close
// on Esc and on a click. Neither has a stored form description.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/layout/DocPreviewer.h"
#include "framework/Forms.h"
#include "framework/ScrollBar95.h"
#include "framework/SimpleControls.h"

namespace qv {

class TCanvas;
class TDoc;
class TGraphic;
class TPicture;
class TScrollBox;

// Clears the rectangle with the colour and draws the graphic centred in it, reduced by the
// picture fitting rule when it is larger; "(None)" centred without a graphic.
void DrawFittedBitmap(TGraphic* graphic, TCanvas& canvas, const TRect& rect, TColorRef color);

// The sizeable picture window's first size: the client size (allowance included) and the zoom
// in percent; maximised when the zoom is below 100.
struct TImagePreviewStart {
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
  int32_t Zoom = 100;
  double Factor = 1.0;  // the reduction: picture size / shown size
  bool Maximised = false;
};
// availableWidth and availableHeight: the client room on the screen (allowance excluded).
TImagePreviewStart ImagePreviewStartSize(int32_t pictureWidth, int32_t pictureHeight, int32_t availableWidth,
                                         int32_t availableHeight, int32_t allowance);

// A drag of the sizeable picture window's edge (WMSZ_*) to the proposed window rectangle: the
// rectangle that keeps the picture's proportions, the dragged edges moved and the opposite
// edges kept. frameWidth and frameHeight are the window's non-client sizes, maxTrack the
// system's largest window.
TRect ImagePreviewSizing(const TRect& proposed, uint32_t edge, int32_t pictureWidth, int32_t pictureHeight,
                         int32_t allowance, int32_t frameWidth, int32_t frameHeight, TPoint maxTrack);

// "Preview (zoom: %d%%)".
std::string ImagePreviewCaption(int32_t imageWidth, int32_t pictureWidth);

class TImagePreviewForm : public TForm {
  QV_MESSAGES(TImagePreviewForm)

 public:
  TImagePreviewForm(TPicture& picture, const std::string& fileName, bool sizeable);
  ~TImagePreviewForm() override;

  TWinControl* ClientControl() const { return client_; }
  TImage* Image() const { return image_; }
  TScrollBox* ScrollBoxControl() const { return scrollBox_; }
  bool Sizeable() const { return sizeable_; }
  int32_t Allowance() const { return sizeable_ ? 6 : 0; }
  // Sizes, places and captions the window (step 3); ShowImagePreviewWindow calls it.
  void Prepare();

  void WMSizing(TMessageRecord& message);
  void WMGetMinMaxInfo(TMessageRecord& message);
  void WMSize(TMessageRecord& message);
  // Esc closes; with the scroll box the scrolling keys (true when the key was used).
  bool HandleKey(uint16_t key);

 private:
  void UpdateCaption();

  TWinControl* client_ = nullptr;
  TPanel* panel_ = nullptr;
  TScrollBox* scrollBox_ = nullptr;
  TImage* image_ = nullptr;
  TPicture& picture_;
  win::MINMAXINFO maxInfo_{};
  bool sizeable_ = false;
};

class TDocPreviewForm : public TForm {
  QV_MESSAGES(TDocPreviewForm)

 public:
  explicit TDocPreviewForm(TDoc& doc);
  ~TDocPreviewForm() override;

  TDoc& Doc() const { return doc_; }

  TScrollBar95* VertBar() const { return vert_; }
  TScrollBar95* HorzBar() const { return horz_; }
  TPanel* Corner() const { return corner_; }
  // Lays out the bars and arranges the pages for the client size (each resize).
  void Arrange();

  void WMSize(TMessageRecord& message);
  void WMGetMinMaxInfo(TMessageRecord& message);
  // Esc closes; the paging and arrow keys scroll (true when the key was used).
  bool HandleKey(uint16_t key);
  void WMLButtonDown(TMessageRecord& message);

 protected:
  void Paint() override;

 private:
  TScrollBar95* vert_ = nullptr;
  TScrollBar95* horz_ = nullptr;
  TPanel* corner_ = nullptr;
  TDoc& doc_;
  TPreviewBitmap bitmap_;
  win::MINMAXINFO maxInfo_{};
};

// Shows the picture modally; the window is freed when it closes.
void ShowImagePreviewWindow(TPicture& picture, const std::string& fileName, bool sizeable);
// A painted page (the envelope dialog's preview) shown modally in the sizeable picture window;
// nothing for an empty bitmap.
void ShowPaintedPagePreview(const TPreviewBitmap& bitmap);
// Shows the document's pages modally; the caller keeps the document.
void ShowDocPreviewWindow(TDoc& doc);

}  // namespace qv
