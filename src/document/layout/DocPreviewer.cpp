#include "document/layout/DocPreviewer.h"

#include <algorithm>

#include "document/layout/Boxes.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "document/layout/WindowPaint.h"
#include "document/model/ColorManager.h"
#include "document/model/DocPictures.h"
#include "document/model/FontManager.h"
#include "foundation/Bitmap.h"
#include "foundation/LocaleInfo.h"
#include "foundation/MessageBoxes.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// Twips to pixels at 100 % on the document's screen resolution, rounded.
int32_t PixelsAt100(const TDoc& doc, int32_t twips) {
  const int64_t v = int64_t{twips} * doc.ScreenDpi;
  return static_cast<int32_t>(v >= 0 ? (v + 720) / 1440 : -((-v + 720) / 1440));
}

// The status message pushed for the scope of a load.
class TStatusMessageScope {
 public:
  TStatusMessageScope() : shell_(DocShell()) {
    if (shell_) shell_->PushStatusMessage();
  }
  ~TStatusMessageScope() {
    if (shell_) shell_->PopStatusMessage();
  }
  TStatusMessageScope(const TStatusMessageScope&) = delete;
  TStatusMessageScope& operator=(const TStatusMessageScope&) = delete;

 private:
  IDocShell* shell_;
};

// The shared input buffer's bytes copied aside for the scope of a load and put back.
class TInputBufferScope {
 public:
  explicit TInputBufferScope(IDocumentIO& io) : io_(io), saved_(io.SaveInputBuffer()) {}
  ~TInputBufferScope() { io_.RestoreInputBuffer(saved_); }
  TInputBufferScope(const TInputBufferScope&) = delete;
  TInputBufferScope& operator=(const TInputBufferScope&) = delete;

 private:
  IDocumentIO& io_;
  TSecretBytes saved_;
};

void ForgetCurrentFont() {
  if (TFontManager* fonts = FontManager()) fonts->ForgetCurrentFont();
}

// Scrolls the document so that the first line of its first paragraph sits in a view of that
// size as PaintFirstLine describes, and gives the rows to paint: the whole view, or only the
// line's own rows when the paragraph goes on in a second line. False when the paragraph has
// no placed line.
bool CentreFirstLine(TDoc& doc, int32_t width, int32_t height, bool underlineRoom, TRect& rows) {
  if (doc.ParCount() == 0) return false;
  TLine* line = LineOf(*doc.Par(0), 0);
  if (!line || !line->Box) return false;
  TPoint origin = BoxOrigin(line->Box);
  origin.X += line->Box->PixelMargins.Left;
  origin.Y += line->Box->PixelMargins.Top;
  int32_t chars = line->Count;
  while (chars > 0 && line->CodeAt(chars - 1) == pcParMark) --chars;
  const int32_t left = doc.ApplyZoomPercent(line->CharX(0)) + origin.X;
  const int32_t right = doc.ApplyZoomPercent(line->CharX(chars)) + origin.X;
  const int32_t top = doc.TwipsToPixelsX(line->Top) + origin.Y;
  const int32_t lineHeight = line->PixelHeight();
  const int32_t roomHeight = underlineRoom ? lineHeight * 140 / 100 : lineHeight;
  int32_t y = (height - lineHeight) / 2;
  if (roomHeight > height) y = height - roomHeight;
  doc.ScrollX = (left + right) / 2 - width / 2;
  doc.ScrollY = top - y;
  rows = doc.Par(0)->LineCount() > 1 ? TRect{0, y, width, y + lineHeight} : TRect{0, 0, width, height};
  return true;
}
}  // namespace

// ---- TPreviewBitmap ----

TPreviewBitmap::~TPreviewBitmap() {
  Free();
}

void TPreviewBitmap::Free() {
  if (dc_) {
    gdi::SelectObject(dc_, old_);
    gdi::DeleteDC(dc_);
  }
  if (bitmap_) gdi::DeleteObject(bitmap_);
  dc_ = gdi::HDC();
  bitmap_ = gdi::HBITMAP();
  old_ = gdi::HGDIOBJ();
  bits_ = nullptr;
  width_ = height_ = 0;
}

void TPreviewBitmap::SetSize(int32_t width, int32_t height) {
  Free();
  if (width <= 0 || height <= 0) return;
  gdi::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(gdi::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* memory = nullptr;
  gdi::HDC dc = gdi::CreateCompatibleDC(gdi::GetScreenDC());
  if (!dc) return;
  gdi::HBITMAP bitmap = gdi::CreateDIBSection(dc, &info, gdi::DIB_RGB_COLORS, &memory);
  if (!bitmap || !memory) {
    if (bitmap) gdi::DeleteObject(bitmap);
    gdi::DeleteDC(dc);
    return;
  }
  dc_ = dc;
  bitmap_ = bitmap;
  old_ = gdi::SelectObject(dc_, bitmap_);
  bits_ = static_cast<uint32_t*>(memory);
  width_ = width;
  height_ = height;
  std::fill(bits_, bits_ + static_cast<size_t>(width) * static_cast<size_t>(height), 0x00FFFFFFu);
}

// ---- TDocPreviewer ----

TDocPreviewer::~TDocPreviewer() {
  Close();
}

void TDocPreviewer::Close() {
  Document.reset();
  Loaded = false;
}

bool TDocPreviewer::Open(const std::string& fileName, int32_t format, bool propertiesOnly) {
  // 1., 2. The loaded document goes before the new one is made.
  if (Loaded || Document) Close();
  IDocumentIO* io = DocumentIO();
  if (!io) return false;
  // 3. The new document with its hidden window.
  Document = std::make_unique<TDoc>(false);
  Document->SetFlag(dfQuiet, true);
  Document->SetFlag(dfQuietPreview, true);
  Document->SetFlag(dfPropertyPreview, propertiesOnly);
  // 4., 5. The shared buffer and the status message come back whatever the load does.
  {
    TInputBufferScope buffer(*io);
    TStatusMessageScope status;
    TSuppressMessageBoxes quiet;
    try {
      Loaded = io->LoadFile(*Document, fileName, format);
    } catch (...) {
      Document.reset();
      throw;
    }
    if (!Loaded) Document.reset();
  }
  // 6.
  return Loaded;
}

void TDocPreviewer::Paint(TPreviewBitmap& bitmap, bool fit) {
  PaintAs(bitmap, fit ? TFit::TextWidth : TFit::Page, false);
}

void TDocPreviewer::PaintFirstLine(TPreviewBitmap& bitmap, bool underlineRoom) {
  PaintAs(bitmap, TFit::FirstLine, underlineRoom);
}

void TDocPreviewer::PaintAs(TPreviewBitmap& bitmap, TFit fit, bool underlineRoom) {
  if (!Loaded || !Document) return;
  TDoc& doc = *Document;
  IDocWindow* window = doc.Window;
  // 1. Fit false: room for the page and the 10-pixel gaps around it, at least the screen.
  if (fit == TFit::Page) {
    const TSection* section = doc.PageSetupSectionOf(0);
    // A caller's own document may carry any page size: the model's page limits bound the
    // bitmap.
    TPageSetup setup = section ? section->PageSetup : TPageSetup{};
    ClampPageSetup(setup);
    bitmap.SetSize(std::max(ScreenWidth(), PixelsAt100(doc, setup.PageWidth) + 20),
                   std::max(ScreenHeight(), PixelsAt100(doc, setup.PageHeight) + 20));
  }
  const gdi::HDC dc = bitmap.Context();
  if (!dc || !window) return;
  // 2. No caret or rulers; a full-screen view that is the bitmap, taken as it is.
  doc.SetFlag(dfRulersFollow, false);
  window->SetStateFlags(window->StateFlags() | dwsFullScreen);
  window->SetViewRect({0, 0, bitmap.Width(), bitmap.Height()});
  doc.SetFlag(dfNoMeasure, true);
  // 3. The zoom.
  if (fit == TFit::TextWidth) {
    doc.ZoomMode = zmTextWidth;
    doc.SetZoom(doc.ComputeFitZoom());
  } else {
    doc.ZoomMode = zmPercent;
    doc.SetZoom(100);
  }
  // 4.
  if (IDocLayout* layout = DocLayout()) layout->ArrangePages(doc);
  if (fit == TFit::FirstLine) {
    if (LaidOutPages(doc) == 0) Paginate(doc, 0, 0);
    // Only the first line: a text that wraps shows none of its second. The rest of the
    // bitmap takes the page background of the document's colour scheme.
    TRect rows{};
    if (CentreFirstLine(doc, bitmap.Width(), bitmap.Height(), underlineRoom, rows)) {
      if (IDocShell* shell = DocShell()) shell->ApplyDocColorScheme(doc);
      const TRect all{0, 0, bitmap.Width(), bitmap.Height()};
      gdi::FillRect(dc, &all, ColorManager().ActivePalette()[cePageBackground].Brush());
      if (doc.UpdateRegion) gdi::DeleteObject(doc.UpdateRegion);
      doc.UpdateRegion = gdi::CreateRectRgnIndirect(&rows);
    }
  }
  // 5. The first visible page straight onto the context, with the pages the load made.
  doc.SetFlag(dfPaginated, true);
  doc.SetFlag(dfPaintFirstPageOnly, true);
  doc.SetFlag(dfPreviewRender, true);
  // 6. to 8. The first run selects its font into this context.
  ForgetCurrentFont();
  SetHalftoneStretchMode(dc);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  try {
    qv::Paint(doc, dc, nullptr);
  } catch (...) {
    ForgetCurrentFont();
    throw;
  }
  ForgetCurrentFont();
}

}  // namespace qv
