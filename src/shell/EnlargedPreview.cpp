/*
 * Shows a picture, a painted page or a whole document enlarged in a modal window that closes on
 * Escape or on a click on its content. Free functions do the size arithmetic for a picture: the
 * first size, the rectangle while an edge is dragged and the caption's percentage.
 * TImagePreviewForm feeds them its picture, frame and allowance, either as a sizeable window that
 * keeps the picture's proportions or as a borderless one that scrolls it at its own size.
 * TDocPreviewForm arranges the document's pages when its size changes and paints those in view
 * from two scroll-bar positions. Both forms hold a reference to what they show, so it must outlive
 * them, and the picture form needs Prepare between construction and showing.
 */
#include "shell/EnlargedPreview.h"
#include "shell/ProgramIcons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/layout/BoxPaint.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/model/ColorManager.h"
#include "document/model/DocServices.h"
#include "document/model/FontManager.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "platform/gdi/Gdi.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/Draw.h"
#include "platform/window/NonClient.h"
#include "platform/window/WindowMetrics.h"
#include "shell/FilePreview.h"

namespace qv {

namespace {

// The floor for the client width in pixels, shared by the first size and by edge dragging so that
// both stop at the same narrowest window.
constexpr int32_t kMinPreviewClientWidth = 120;

// Looked up at each call, so the brushes Paint makes follow a change of the active palette, while
// the form's own colour stays as it was at construction.
TColorRef EnlargedPaletteColor(int entry) { return ColorManager().ActivePalette().Color(entry); }

// Does no division itself: it rounds a quotient to the nearest whole number, halves away from zero
// (2.5 gives 3).
int32_t RoundedDiv(double value) { return static_cast<int32_t>(std::lround(value)); }

TRect PreviewWorkArea() {
  // Starts as the full primary screen, which remains the answer if the system call below fails to
  // fill in the work area.
  TRect work{0, 0, win::GetSystemMetrics(win::SM_CXSCREEN), win::GetSystemMetrics(win::SM_CYSCREEN)};
  win::SystemParametersInfoA(win::SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// The form shows maximised. Its window is made first in the normal state: a window created
// maximised comes out empty, so the state is given only to the showing.
void MaximiseWhenShown(TForm& form) {
  form.HandleNeeded();
  form.SetWindowState(wsMaximized);
}

// A borderless window covers the work area and is maximised there.
void CoverWorkArea(TForm& form) {
  const TRect work = PreviewWorkArea();
  form.SetBounds(work.Left, work.Top, work.Width(), work.Height());
  MaximiseWhenShown(form);
}

}  // namespace

void DrawFittedBitmap(TGraphic* graphic, TCanvas& canvas, const TRect& rect, TColorRef color) {
  // The whole rectangle is filled first, because a fitted picture seldom covers it and the margins
  // would keep their old content.
  canvas.Brush().ApplyColor(color);
  canvas.FillRectangle(rect);
  if (!graphic || graphic->WidthValue() <= 0) {
    const TSize size = canvas.MeasureText("(None)");
    canvas.TextOutAnsi(rect.Left + (rect.Width() - size.cx) / 2, rect.Top + (rect.Height() - size.cy) / 2,
                       "(None)");
    return;
  }
  const TFittedSize size = FitPictureSize(graphic->WidthValue(), graphic->HeightValue(), rect.Width(), rect.Height());
  const int32_t x = rect.Left + (rect.Width() - size.Width) / 2;
  const int32_t y = rect.Top + (rect.Height() - size.Height) / 2;
  // An unfitted picture is drawn at its own size; only a fitted one goes through the stretching
  // call.
  if (!size.Fitted)
    canvas.DrawGraphic(x, y, graphic);
  else
    canvas.StretchGraphic({x, y, x + size.Width, y + size.Height}, graphic);
}

// Divides both sides by one factor f, the largest of 1 and the two overshoots, so a picture is
// reduced but not enlarged. A 2000 x 1000 picture with 1000 x 800 available and an allowance of 8
// has f = max(1, 1.25, 2) = 2: client 1008 x 508, zoom 50, maximised. A 50 x 40 picture keeps f =
// 1 and gets a client of 120 x 48, its width raised to the floor. A picture without width or
// height gives the untouched default result.
TImagePreviewStart ImagePreviewStartSize(int32_t pictureWidth, int32_t pictureHeight, int32_t availableWidth,
                                         int32_t availableHeight, int32_t allowance) {
  TImagePreviewStart start;
  if (pictureWidth <= 0 || pictureHeight <= 0) return start;
  const double f = std::max({1.0, static_cast<double>(pictureHeight) / std::max(1, availableHeight),
                             static_cast<double>(pictureWidth) / std::max(1, availableWidth)});
  start.ClientWidth = std::max(kMinPreviewClientWidth, RoundedDiv(pictureWidth / f) + allowance);
  start.ClientHeight = RoundedDiv(pictureHeight / f) + allowance;
  start.Zoom = RoundedDiv(100.0 / f);
  start.Factor = f;
  // Compares whole percents, so a picture only a trace too large (f = 1.004 gives 100) opens in
  // the normal state.
  start.Maximised = RoundedDiv(100.0 * f) > 100;
  return start;
}

// Turns the rectangle the user drags into one whose client, less the allowance, has the picture's
// proportions. A 400 x 200 picture with allowance 8 and frame 10 x 30, pulled by the right edge to
// a width of 618, has zoomX = (618 - 10 - 8) / 400 = 1.5, so the window becomes 618 x 338. Widths
// and heights here are those of the whole window, hence the frame added back at the end.
TRect ImagePreviewSizing(const TRect& proposed, uint32_t edge, int32_t pictureWidth, int32_t pictureHeight,
                         int32_t allowance, int32_t frameWidth, int32_t frameHeight, TPoint maxTrack) {
  if (pictureWidth <= 0 || pictureHeight <= 0) return proposed;
  const int32_t clientWidth = std::max({1, kMinPreviewClientWidth, proposed.Width() - frameWidth});
  const int32_t clientHeight = std::max(1, proposed.Height() - frameHeight);
  const double zoomX = static_cast<double>(std::max(1, clientWidth - allowance)) / pictureWidth;
  const double zoomY = static_cast<double>(std::max(1, clientHeight - allowance)) / pictureHeight;
  double zoom;
  // A side edge sets the zoom by width and a top or bottom edge by height, since the other
  // dimension did not move. At a corner both move, and the smaller zoom keeps the result inside
  // the dragged rectangle, unless the floor below raises it.
  switch (edge) {
    case win::WMSZ_LEFT:
    case win::WMSZ_RIGHT:
      zoom = zoomX;
      break;
    case win::WMSZ_TOP:
    case win::WMSZ_BOTTOM:
      zoom = zoomY;
      break;
    default:
      zoom = std::min(zoomX, zoomY);
      break;
  }
  // The narrowest client takes the zoom of its 120 pixels.
  zoom = std::max(zoom, static_cast<double>(kMinPreviewClientWidth - allowance) / pictureWidth);
  int32_t width = RoundedDiv(pictureWidth * zoom) + allowance + frameWidth;
  int32_t height = RoundedDiv(pictureHeight * zoom) + allowance + frameHeight;
  // If either side passes the tracking limit, the zoom is worked out again from both limits, so
  // the proportions survive. This comes after the 120-pixel floor, so the limit wins where the two
  // conflict.
  if ((maxTrack.X > 0 && width > maxTrack.X) || (maxTrack.Y > 0 && height > maxTrack.Y)) {
    const double fitX = static_cast<double>(std::max(1, maxTrack.X - frameWidth - allowance)) / pictureWidth;
    const double fitY = static_cast<double>(std::max(1, maxTrack.Y - frameHeight - allowance)) / pictureHeight;
    zoom = std::min(fitX, fitY);
    width = RoundedDiv(pictureWidth * zoom) + allowance + frameWidth;
    height = RoundedDiv(pictureHeight * zoom) + allowance + frameHeight;
  }
  TRect r = proposed;
  // The edge or corner being dragged moves and the opposite one stays fixed. For a side edge the
  // bottom follows the new height, and for the top or bottom edge the right side follows the new
  // width.
  const bool left = edge == win::WMSZ_LEFT || edge == win::WMSZ_TOPLEFT || edge == win::WMSZ_BOTTOMLEFT;
  const bool top = edge == win::WMSZ_TOP || edge == win::WMSZ_TOPLEFT || edge == win::WMSZ_TOPRIGHT;
  if (left)
    r.Left = r.Right - width;
  else
    r.Right = r.Left + width;
  if (top)
    r.Top = r.Bottom - height;
  else
    r.Bottom = r.Top + height;
  return r;
}

// The percentage is cut, not rounded: 333 of 1000 pixels shows 33%. The product is taken in 64
// bits so that a wide image cannot overflow it, and a picture width of 0 divides by 1.
std::string ImagePreviewCaption(int32_t imageWidth, int32_t pictureWidth) {
  char text[64];
  std::snprintf(text, sizeof(text), "Preview (zoom: %d%%)",
                static_cast<int>(int64_t{imageWidth} * 100 / std::max(1, pictureWidth)));
  return text;
}

// ---- TImagePreviewForm ----

const TMessageTable& TImagePreviewForm::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_SIZE, TImagePreviewForm, WMSize),
      QV_MESSAGE(win::WM_GETMINMAXINFO, TImagePreviewForm, WMGetMinMaxInfo),
      QV_MESSAGE(win::WM_SIZING, TImagePreviewForm, WMSizing),
  };
  static const TMessageTable table = MessageTableOf<TForm>(entries);
  return table;
}

// Builds one of two layouts. The sizeable one stretches the image over a panel, so resizing the
// window scales the picture; the other puts it unscaled into a scroll box. HandleKey later tells
// them apart by scrollBox_, and the size handlers by sizeable_.
TImagePreviewForm::TImagePreviewForm(TPicture& picture, const std::string& fileName, bool sizeable)
    : TForm(nullptr), picture_(picture), sizeable_(sizeable) {
  SetKeyPreview(true);
  // Setting the key to 0 marks it as used, so the focused control does not act on it as well.
  OnKeyDown = [this](TControl*, uint16_t& key, TShiftState) {
    if (HandleKey(key)) key = 0;
  };
  SetColor(clWindow);
  if (sizeable) {
    SetBorderStyle(bsSizeable);
    SetBorderIcons(biSystemMenu | biMaximize);
    panel_ = new TPanel(this);
    panel_->SetBevelOuter(bvNone);
    panel_->SetBorderStyle(bsSingle);
    panel_->SetBorderWidth(3);
    client_ = panel_;
  } else {
    SetBorderStyle(bsNone);
    scrollBox_ = new TScrollBox(this);
    scrollBox_->SetBorderStyle(0);
    client_ = scrollBox_;
  }
  client_->SetParent(this);
  client_->SetAlign(alClient);
  client_->SetColor(clWindow);
  // The file's small icon, as the document tab bar shows its type (the system's application
  // icon when the pictures cannot be had).
  const win::HICON typeIcon = FileTypeIcon(fileName);
  SetIcon(typeIcon ? typeIcon : win::LoadIconA(win::HINSTANCE(), win::MakeIntResourceA(win::IDI_APPLICATION)));
  image_ = new TImage(this);
  image_->SetParent(client_);
  image_->Picture().Assign(&picture);
  image_->SetTransparent(picture.Graphic() && picture.Graphic()->TransparentValue());
  image_->OnClick = [this](TControl*) { Close(); };
  if (sizeable) {
    image_->SetAlign(alClient);
    image_->SetStretch(true);
  } else {
    image_->SetBounds(0, 0, picture.WidthValue(), picture.HeightValue());
    // Scroll bars appear only when the picture exceeds the screen in at least one direction, and
    // then both are enabled together.
    const bool tooLarge = picture.WidthValue() > win::GetSystemMetrics(win::SM_CXSCREEN) ||
                          picture.HeightValue() > win::GetSystemMetrics(win::SM_CYSCREEN);
    scrollBox_->HorzScrollBar()->SetVisible(tooLarge);
    scrollBox_->VertScrollBar()->SetVisible(tooLarge);
    scrollBox_->VertScrollBar()->SetIncrement(scrollBox_->VertScrollBar()->Increment() * 2);
  }
}

TImagePreviewForm::~TImagePreviewForm() = default;

// Gives the window its size, place and caption and must run before ShowModal. The borderless form
// just covers the work area; the sizeable one takes its size from ImagePreviewStartSize and is
// centred in the work area.
void TImagePreviewForm::Prepare() {
  if (!sizeable_) {
    CoverWorkArea(*this);
    return;
  }
  const int32_t pictureWidth = picture_.WidthValue();
  if (pictureWidth > 0) {
    const int32_t frameX = win::GetSystemMetrics(win::SM_CXDLGFRAME);
    const int32_t frameY = win::GetSystemMetrics(win::SM_CYDLGFRAME);
    // Room for the picture alone: the screen less both dialog frames, a 50-pixel reserve and the
    // allowance, and for the height also less the small caption.
    const int32_t availableWidth = win::GetSystemMetrics(win::SM_CXSCREEN) - 2 * frameX - 50 - Allowance();
    const int32_t availableHeight = win::GetSystemMetrics(win::SM_CYSCREEN) -
                                    win::GetSystemMetrics(win::SM_CYSMCAPTION) - 2 * frameY - 50 - Allowance();
    const TImagePreviewStart start =
        ImagePreviewStartSize(pictureWidth, picture_.HeightValue(), availableWidth, availableHeight, Allowance());
    SetClientWidth(start.ClientWidth);
    // The window may not have taken that width: the reduction follows the width it took.
    double f = start.Factor;
    // The height must follow the real width or the stretched picture is distorted. If 808 was
    // asked for an 800 x 600 picture with allowance 8 and the window took 608, f becomes 800 / 600
    // = 1.33 and the client height 450 + 8.
    if (GetClientWidth() != start.ClientWidth)
      f = std::max(1.0, static_cast<double>(pictureWidth) / std::max(1, GetClientWidth() - Allowance()));
    SetClientHeight(RoundedDiv(picture_.HeightValue() / f) + Allowance());
    UpdateCaption();
    const TRect work = PreviewWorkArea();
    SetBounds(work.Left + (work.Width() - Width()) / 2, work.Top + (work.Height() - Height()) / 2, Width(), Height());
    // Comes after the centred bounds, so the window has a normal size and place to go back to when
    // it is restored.
    if (start.Maximised) MaximiseWhenShown(*this);
  }
  UpdateCaption();
}

void TImagePreviewForm::UpdateCaption() {
  // The stretched image covers the panel's inner area (the client less the allowance).
  const int32_t shown = image_->Width() > 0 ? image_->Width() : GetClientWidth() - Allowance();
  SetCaption(ImagePreviewCaption(shown, picture_.WidthValue()));
}

// A size message can arrive while the constructor is still running, before there is an image; the
// test on image_ covers that.
void TImagePreviewForm::WMSize(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (sizeable_ && image_) UpdateCaption();
}

// Windows passes the proposed window rectangle by pointer in LParam and the dragged edge in
// WParam. The rectangle is rewritten in place, and the result 1 tells Windows that it was handled.
void TImagePreviewForm::WMSizing(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!sizeable_ || !message.LParam) return;
  auto* rect = reinterpret_cast<TRect*>(message.LParam);
  const int32_t frameWidth = Width() - GetClientWidth();
  const int32_t frameHeight = Height() - GetClientHeight();
  const TPoint maxTrack{win::GetSystemMetrics(win::SM_CXMAXTRACK), win::GetSystemMetrics(win::SM_CYMAXTRACK)};
  *rect = ImagePreviewSizing(*rect, static_cast<uint32_t>(message.WParam), picture_.WidthValue(),
                             picture_.HeightValue(), Allowance(), frameWidth, frameHeight, maxTrack);
  message.Result = 1;
}

// Makes the maximised window fit the picture's proportions instead of filling the screen, centred
// in the area Windows offered. The guard on the client width also keeps a message that comes
// before the window has a client area from being stored with a wrong frame size.
void TImagePreviewForm::WMGetMinMaxInfo(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!sizeable_ || !message.LParam || GetClientWidth() <= 0 || picture_.WidthValue() <= 0) return;
  auto* info = reinterpret_cast<win::MINMAXINFO*>(message.LParam);
  // Worked out once, on the first usable message, and repeated from maxInfo_ afterwards; a width
  // of 0 means not yet done.
  if (maxInfo_.ptMaxSize.X == 0) {
    const int32_t frameWidth = Width() - GetClientWidth();
    const int32_t frameHeight = Height() - GetClientHeight();
    const int32_t roomWidth = info->ptMaxSize.X - frameWidth - Allowance();
    const int32_t roomHeight = info->ptMaxSize.Y - frameHeight - Allowance() -
                               win::GetSystemMetrics(win::SM_CYCAPTION) -
                               2 * win::GetSystemMetrics(win::SM_CYDLGFRAME);
    // A whole percent, cut downwards so the result stays within the room. A 400 x 300 picture in a
    // room of 1000 x 700 gives min(250, 233) = 233, hence 932 x 699 before allowance and frame.
    const int32_t zoom = static_cast<int32_t>(std::min(int64_t{std::max(1, roomWidth)} * 100 / picture_.WidthValue(),
                                                       int64_t{std::max(1, roomHeight)} * 100 /
                                                           std::max(1, picture_.HeightValue())));
    const int32_t width = picture_.WidthValue() * zoom / 100 + Allowance() + frameWidth;
    const int32_t height = picture_.HeightValue() * zoom / 100 + Allowance() + frameHeight;
    maxInfo_ = *info;
    maxInfo_.ptMaxSize = {width, height};
    maxInfo_.ptMaxPosition = {info->ptMaxPosition.X + (info->ptMaxSize.X - width) / 2,
                              info->ptMaxPosition.Y + (info->ptMaxSize.Y - height) / 2};
  }
  info->ptMaxSize = maxInfo_.ptMaxSize;
  info->ptMaxPosition = maxInfo_.ptMaxPosition;
}

// Returns true when the key was used. Escape works in both layouts, the scrolling keys only with
// the scroll box. Page Up acts like Home and Page Down like End, jumping to the very top or
// bottom.
bool TImagePreviewForm::HandleKey(uint16_t key) {
  if (key == VK_ESCAPE) {
    Close();
    return true;
  }
  if (!scrollBox_) return false;
  TControlScrollBar* vert = scrollBox_->VertScrollBar();
  TControlScrollBar* horz = scrollBox_->HorzScrollBar();
  switch (key) {
    case VK_PRIOR:
    case VK_HOME:
      vert->SetPosition(0);
      return true;
    case VK_NEXT:
    case VK_END:
      vert->SetPosition(vert->MaxPosition());
      return true;
    case VK_UP:
      vert->SetPosition(vert->Position() - vert->Increment());
      return true;
    case VK_DOWN:
      vert->SetPosition(vert->Position() + vert->Increment());
      return true;
    case VK_LEFT:
      horz->SetPosition(horz->Position() - horz->Increment());
      return true;
    case VK_RIGHT:
      horz->SetPosition(horz->Position() + horz->Increment());
      return true;
    default:
      return false;
  }
}

void ShowImagePreviewWindow(TPicture& picture, const std::string& fileName, bool sizeable) {
  std::unique_ptr<TImagePreviewForm> form(new TImagePreviewForm(picture, fileName, sizeable));
  form->Prepare();
  // Blocks until the window is closed, so the caller's picture only has to live for the length of
  // this call.
  form->ShowModal();
}

// Copies the painted page into a picture of its own and shows that in the sizeable window. An
// empty bitmap, or one without pixels, shows nothing.
void ShowPaintedPagePreview(const TPreviewBitmap& bitmap) {
  const int32_t width = bitmap.Width(), height = bitmap.Height();
  if (width <= 0 || height <= 0 || !bitmap.Bits()) return;
  TPicture picture;
  TBitmap& page = picture.Bitmap();
  page.ApplyPixelFormat(pf32bit);
  page.ApplySize(width, height);
  // Copied row by row, because each target row is asked for its own address, while the source rows
  // follow each other without padding. At 32 bits a row is 4 bytes times the width.
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(page.ScanLine(y), bitmap.Bits() + static_cast<size_t>(y) * static_cast<size_t>(width),
                4 * static_cast<size_t>(width));
  // The pixels were written straight into memory, past the bitmap's own drawing calls, so it has
  // to be told of the change.
  page.Changed();
  ShowImagePreviewWindow(picture, std::string(), true);
}

// ---- TDocPreviewForm ----

const TMessageTable& TDocPreviewForm::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_SIZE, TDocPreviewForm, WMSize),
      QV_MESSAGE(win::WM_GETMINMAXINFO, TDocPreviewForm, WMGetMinMaxInfo),
      QV_MESSAGE(win::WM_LBUTTONDOWN, TDocPreviewForm, WMLButtonDown),
  };
  static const TMessageTable table = MessageTableOf<TForm>(entries);
  return table;
}

// The bars only ask for a repaint when they move; Paint reads their positions itself. The corner
// panel fills the square between them and needs its own click handler, as clicks on it do not
// reach the form's WMLButtonDown.
TDocPreviewForm::TDocPreviewForm(TDoc& doc) : TForm(nullptr), doc_(doc) {
  SetBorderStyle(bsNone);
  SetKeyPreview(true);
  OnKeyDown = [this](TControl*, uint16_t& key, TShiftState) {
    if (HandleKey(key)) key = 0;
  };
  SetColor(EnlargedPaletteColor(3));
  vert_ = new TScrollBar95(this);
  vert_->SetKind(sbVertical);
  vert_->SetParent(this);
  vert_->OnChange = [this](TControl*) { Invalidate(); };
  horz_ = new TScrollBar95(this);
  horz_->SetKind(sbHorizontal);
  horz_->SetParent(this);
  horz_->OnChange = [this](TControl*) { Invalidate(); };
  corner_ = new TPanel(this);
  corner_->SetBevelOuter(bvNone);
  corner_->SetParent(this);
  corner_->OnClick = [this](TControl*) { Close(); };
}

TDocPreviewForm::~TDocPreviewForm() = default;

// Splits the client area into the view, the two bars and the corner, then arranges the pages for
// that view. The bars are set last, as their ranges come from the document's width and height
// after ArrangePages.
void TDocPreviewForm::Arrange() {
  const int32_t width = GetClientWidth(), height = GetClientHeight();
  const int32_t sbWidth = win::GetSystemMetrics(win::SM_CXVSCROLL);
  const int32_t sbHeight = win::GetSystemMetrics(win::SM_CYHSCROLL);
  const int32_t viewWidth = std::max(1, width - sbWidth);
  const int32_t viewHeight = std::max(1, height - sbHeight);
  horz_->SetBounds(0, viewHeight, viewWidth, sbHeight);
  vert_->SetBounds(viewWidth, 0, sbWidth, viewHeight);
  corner_->SetBounds(viewWidth, viewHeight, sbWidth, sbHeight);
  doc_.SetFlag(dfNoMeasure, true);
  if (doc_.Window) doc_.Window->SetViewRect({0, 0, viewWidth, viewHeight});
  ArrangePages(doc_);
  // The position is limited to the total here, not to the last full view; Paint and HandleKey
  // narrow it further. A step is 5% and a page 90% of the view (40 and 720 for 800 pixels), held
  // between 1 and 32767 because the bar takes 16-bit values.
  const auto setBar = [](TScrollBar95* bar, int32_t total, int32_t visible) {
    bar->SetParams(std::min(bar->Position(), std::max(0, total)), 0, std::max(0, total));
    bar->SetPageSize(std::max(1, visible));
    bar->SetSmallChange(static_cast<int16_t>(std::clamp(visible * 5 / 100, 1, 32767)));
    bar->SetLargeChange(static_cast<int16_t>(std::clamp(visible * 90 / 100, 1, 32767)));
  };
  setBar(horz_, doc_.DocumentWidth, viewWidth);
  setBar(vert_, doc_.DocumentHeight, viewHeight);
  Invalidate();
}

void TDocPreviewForm::WMSize(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Size messages that come before the constructor has made all three controls are passed over.
  if (vert_ && horz_ && corner_) Arrange();
}

// Holds the maximised window to the work area, so it leaves the taskbar free; without this a
// borderless window could cover the whole screen. The values are taken at the first message and
// reused.
void TDocPreviewForm::WMGetMinMaxInfo(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!message.LParam) return;
  auto* info = reinterpret_cast<win::MINMAXINFO*>(message.LParam);
  if (maxInfo_.ptMaxSize.X == 0) {
    const TRect work = PreviewWorkArea();
    maxInfo_ = *info;
    maxInfo_.ptMaxPosition = {work.Left, work.Top};
    maxInfo_.ptMaxSize = {work.Width(), work.Height()};
  }
  info->ptMaxPosition = maxInfo_.ptMaxPosition;
  info->ptMaxSize = maxInfo_.ptMaxSize;
}

// Draws into an off-screen bitmap the size of the view and copies it to the window in one go,
// which avoids flicker. The view's size is read from where Arrange placed the bars.
void TDocPreviewForm::Paint() {
  const int32_t width = std::max(1, vert_->Left()), height = std::max(1, horz_->Top());
  bitmap_.SetSize(width, height);
  const gdi::HDC dc = bitmap_.Context();
  if (!dc) return;
  gdi::HBRUSH back = gdi::CreateSolidBrush(EnlargedPaletteColor(5));
  gdi::HBRUSH page = gdi::CreateSolidBrush(EnlargedPaletteColor(3));
  gdi::HBRUSH border = gdi::CreateSolidBrush(EnlargedPaletteColor(6));
  const TRect all{0, 0, width, height};
  gdi::FillRect(dc, &all, back);
  // A bar may stand anywhere up to Max, but the last full view starts at Max less the page size:
  // with 3000 and 800, positions from 2200 on all paint the same view.
  const int32_t v = std::clamp(vert_->Position(), 0, std::max(0, vert_->Max() - vert_->PageSize()));
  const int32_t h = std::clamp(horz_->Position(), 0, std::max(0, horz_->Max() - horz_->PageSize()));
  if (TFontManager* fonts = FontManager()) fonts->ForgetCurrentFont();
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  for (int32_t i = 0; i < LaidOutPages(doc_); ++i) {
    TPage* p = PageAt(doc_, i);
    const TRect r = p->PixelRect;
    // Ending the loop here relies on the pages' tops not decreasing from one page to the next.
    if (r.Top > v + height) break;
    // Catches a page that is taller than the view and has both edges outside it: with v = 1000 and
    // height 800, a page from 500 to 2500 fails the other two tests but passes this one. The 10
    // pixels also take in a page that ends just above the view.
    const bool near = v >= r.Top - 10 && v <= r.Bottom + 10;
    const bool topIn = r.Top >= v && r.Top <= v + height;
    const bool bottomIn = r.Bottom >= v && r.Bottom <= v + height;
    if (!near && !topIn && !bottomIn) continue;
    // From document coordinates to view coordinates, by taking off the scroll positions.
    const TRect s{r.Left - h, r.Top - v, r.Right - h, r.Bottom - v};
    gdi::FillRect(dc, &s, page);
    // An exception leaving the loop would skip the copy to the window and the release of the three
    // brushes, so it is stopped at the page that raised it. The frame is still drawn.
    try {
      PaintBox(p, dc, s.Left, s.Top);
    } catch (...) {
      // A page that cannot be painted keeps its fill.
    }
    DrawPreviewPageFrame(dc, s, border);
  }
  if (TFontManager* fonts = FontManager()) fonts->ForgetCurrentFont();
  gdi::DeleteObject(back);
  gdi::DeleteObject(page);
  gdi::DeleteObject(border);
  gdi::BitBlt(Canvas().ReadyHandle(), 0, 0, width, height, dc, 0, 0, gdi::SRCCOPY);
}

bool TDocPreviewForm::HandleKey(uint16_t key) {
  if (key == VK_ESCAPE) {
    Close();
    return true;
  }
  // Brings each bar back to the last position that changes the view before a step is taken. With
  // Max 3000, page size 800 and page step 720, Page Down at 2200 can leave the bar at 2920;
  // without this, the next Page Up would go to 2200 and show no movement, while with it the bar
  // goes to 1480.
  const auto clampBar = [](TScrollBar95* bar) {
    bar->SetPosition(std::clamp(bar->Position(), 0, std::max(0, bar->Max() - bar->PageSize())));
  };
  clampBar(vert_);
  clampBar(horz_);
  switch (key) {
    case VK_PRIOR:
      vert_->SetPosition(std::max(0, vert_->Position() - vert_->LargeChange()));
      break;
    case VK_NEXT:
      vert_->SetPosition(std::min(vert_->Max(), vert_->Position() + vert_->LargeChange()));
      break;
    case VK_END:
      vert_->SetPosition(vert_->Max());
      break;
    case VK_HOME:
      vert_->SetPosition(0);
      break;
    case VK_LEFT:
      horz_->SetPosition(std::max(0, horz_->Position() - horz_->SmallChange()));
      break;
    case VK_RIGHT:
      horz_->SetPosition(std::min(horz_->Max(), horz_->Position() + horz_->SmallChange()));
      break;
    case VK_UP:
      vert_->SetPosition(std::max(0, vert_->Position() - vert_->SmallChange()));
      break;
    case VK_DOWN:
      vert_->SetPosition(std::min(vert_->Max(), vert_->Position() + vert_->SmallChange()));
      break;
    default:
      return false;
  }
  // Reached only for the scrolling keys; an unknown key has returned false above and stays
  // available to others.
  Invalidate();
  return true;
}

void TDocPreviewForm::WMLButtonDown(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  Close();
}

// The flag is set before CoverWorkArea, since giving the form its bounds can already run Arrange
// through WM_SIZE. Afterwards the document still has dfNoMeasure set and its pages arranged for
// the preview's view, which the caller has to allow for.
void ShowDocPreviewWindow(TDoc& doc) {
  std::unique_ptr<TDocPreviewForm> form(new TDocPreviewForm(doc));
  doc.SetFlag(dfNoMeasure, true);
  CoverWorkArea(*form);
  form->ShowModal();
}

}  // namespace qv
