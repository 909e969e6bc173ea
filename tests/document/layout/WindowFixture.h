// The window painting tests' fixture: a windowed document on the real layout (pagination,
// arrangement, box painting) shown in a headless window, with the painting fixture's fake
// font and surface. The headless window's client area is a 32-bit gdi bitmap (compared with
// golden PNGs); it records its caret calls and the areas invalidated on it, and has the
// system caret only while it has the focus.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PaintFixture.h"
#include "document/layout/Caret.h"
#include "document/layout/DocLayout.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/layout/WindowPaint.h"

namespace qv::test {

class THeadlessDocWindow : public TNullDocWindow {
 public:
  THeadlessDocWindow(int32_t width, int32_t height) {
    Client = {width, height};
    View = {0, 0, width, height};
    gdi::BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 32;
    void* memory = nullptr;
    dc_ = gdi::CreateCompatibleDC(gdi::GetScreenDC());
    bitmap_ = gdi::CreateDIBSection(dc_, &info, gdi::DIB_RGB_COLORS, &memory);
    old_ = gdi::SelectObject(dc_, bitmap_);
    bits_ = static_cast<uint32_t*>(memory);
    Clear(0x00FF00FF);
  }
  ~THeadlessDocWindow() override {
    gdi::SelectObject(dc_, old_);
    gdi::DeleteObject(bitmap_);
    gdi::DeleteDC(dc_);
  }

  gdi::HDC GetDC() override {
    ++DcTaken;
    return dc_;
  }
  void ReleaseDC(gdi::HDC) override { ++DcReleased; }
  void InvalidateRect(const TRect* r) override { Invalid.push_back(r ? *r : TRect{0, 0, Client.cx, Client.cy}); }
  void CreateCaret(gdi::HBITMAP bitmap, int32_t w, int32_t h) override {
    Calls.push_back(std::string(Focus ? "" : "NO FOCUS ") + "create " + (bitmap ? "bitmap " : "solid ") +
                    std::to_string(w) + "x" + std::to_string(h));
  }
  void DestroyCaret() override { Calls.push_back("destroy"); }
  void SetCaretPos(int32_t x, int32_t y) override {
    Calls.push_back("pos " + std::to_string(x) + "," + std::to_string(y));
  }
  void HideCaret() override { Calls.push_back("hide"); }
  void UpdateCaretFlag() override { Calls.push_back("show"); }
  void CancelMode() override { Calls.push_back("cancel mode"); }
  bool HasFocus() const override { return Focus; }
  bool RulerDragging() const override { return Dragging; }

  // The client area's pixels (value = red << 16 | green << 8 | blue).
  uint32_t Pixel(int32_t x, int32_t y) const { return bits_[static_cast<size_t>(y) * Client.cx + x] & 0xFFFFFF; }
  void Clear(uint32_t value) {
    std::fill(bits_, bits_ + static_cast<size_t>(Client.cx) * Client.cy, value);
  }
  TRgbImage Image() const {
    TRgbImage image = ImageFromPixels(bits_, Client.cx, Client.cx, Client.cy);
    return image;
  }

  bool Focus = false;
  bool Dragging = false;
  int32_t DcTaken = 0;
  int32_t DcReleased = 0;
  std::vector<TRect> Invalid;
  std::vector<std::string> Calls;

 private:
  gdi::HDC dc_;
  gdi::HBITMAP bitmap_;
  gdi::HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
};

// Surface pixels as COLORREF-free values (red << 16 | green << 8 | blue).
inline uint32_t Rgb(TColorRef c) {
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

class WindowTest : public PaintTest {
 protected:
  static constexpr int32_t kViewW = 420;
  static constexpr int32_t kViewH = 300;

  WindowTest() : window_(kViewW, kViewH) {
    previousLayout_ = SetDocLayout(&DocumentLayout());
    win_ = std::make_unique<TDoc>(false);
    win_->Window = &window_;
  }
  ~WindowTest() override {
    ReleasePages(*win_);
    win_.reset();
    SetDocLayout(previousLayout_);
    FreeBoxPools();
  }

  // Pages of 3000 x 2400 twips (200 x 160 pixels at 100 %) with margins of 300, the
  // paragraphs given, paginated to the end and arranged.
  void Build(const std::vector<std::string>& texts) {
    TDocBuilder b;
    for (const std::string& t : texts) b.Par(t);
    b.Build(*win_);
    TPageSetup& s = win_->SectionAt(0)->PageSetup;
    s.PageWidth = 3000;
    s.PageHeight = 2400;
    s.MarginLeft = s.MarginRight = s.MarginTop = s.MarginBottom = 300;
    s.HeaderDistance = s.FooterDistance = 150;
    win_->UpdateSectionPixelMetrics();
    win_->UpdatePageMaxima();
    PaginateAll(*win_);
    ArrangePages(*win_);
  }
  // Paragraph i's window rectangle of its line l.
  TRect LineRect(int32_t i, int32_t l = 0) {
    TLine* line = LineOf(*win_->Par(i), l);
    const TPoint o = BoxOrigin(line->Box);
    const int32_t top = o.Y + line->Box->PixelMargins.Top + win_->TwipsToPixelsX(line->Top) - win_->ScrollY;
    const int32_t left = o.X + line->Box->PixelMargins.Left - win_->ScrollX;
    return {left + win_->ApplyZoomPercent(line->CharX(0)), top, left + win_->ApplyZoomPercent(line->CharX(line->Count)),
            top + line->PixelHeight()};
  }

  THeadlessDocWindow window_;
  IDocLayout* previousLayout_ = nullptr;
  std::unique_ptr<TDoc> win_;
};

}  // namespace qv::test
