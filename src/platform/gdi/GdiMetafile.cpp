#include "platform/gdi/GdiMetafile.h"

#include <cstdint>
#include <map>

#include "platform/gdi/Gdi.h"

namespace qv::gdi {

namespace {

// Largest recording picture side in pixels (the drawing layer's own limit is larger; a
// recording of a whole page at screen resolution stays far below this).
constexpr int64_t kMaxRecordingSide = 16384;

struct Recording {
  HBITMAP Picture;
  HGDIOBJ OldBitmap;
  ENHMETAHEADER Header;
};

struct Metafile {
  HBITMAP Picture;
  ENHMETAHEADER Header;
};

std::map<uint32_t, Recording>& Recordings() {
  static std::map<uint32_t, Recording> recordings;
  return recordings;
}

std::map<uint32_t, Metafile>& Metafiles() {
  static std::map<uint32_t, Metafile> metafiles;
  return metafiles;
}

uint32_t& NextMetafile() {
  static uint32_t next = 1;
  return next;
}

int64_t Pixels(int64_t hundredthsMm, int device, int deviceMm) {
  if (deviceMm <= 0) return 0;
  return (hundredthsMm * device + deviceMm * 50) / (int64_t{deviceMm} * 100);
}

}  // namespace

HDC CreateEnhMetaFileA(HDC reference, const char*, const TRect* frame, const char*) {
  const HDC ref = reference ? reference : GetScreenDC();
  const int horzRes = GetDeviceCaps(ref, HORZRES);
  const int vertRes = GetDeviceCaps(ref, VERTRES);
  const int horzMm = GetDeviceCaps(ref, HORZSIZE);
  const int vertMm = GetDeviceCaps(ref, VERTSIZE);
  if (horzRes <= 0 || vertRes <= 0 || horzMm <= 0 || vertMm <= 0) return HDC();
  ENHMETAHEADER header;
  header.szlDevice = TSize{horzRes, vertRes};
  header.szlMillimeters = TSize{horzMm, vertMm};
  if (frame && frame->Right > frame->Left && frame->Bottom > frame->Top) {
    header.rclFrame = *frame;
  } else {
    header.rclFrame = TRect{0, 0, horzMm * 100, vertMm * 100};
  }
  const int64_t w = Pixels(int64_t{header.rclFrame.Right} - header.rclFrame.Left, horzRes, horzMm);
  const int64_t h = Pixels(int64_t{header.rclFrame.Bottom} - header.rclFrame.Top, vertRes, vertMm);
  if (w < 1 || h < 1 || w > kMaxRecordingSide || h > kMaxRecordingSide) return HDC();
  header.rclBounds = TRect{0, 0, static_cast<int32_t>(w) - 1, static_cast<int32_t>(h) - 1};

  BITMAPINFO info{};
  info.bmiHeader.biWidth = static_cast<int32_t>(w);
  info.bmiHeader.biHeight = -static_cast<int32_t>(h);
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const HBITMAP picture = CreateDIBSection(HDC(), &info, DIB_RGB_COLORS, &bits);
  if (!picture) return HDC();
  const HDC dc = CreateCompatibleDC(ref);
  if (!dc) {
    DeleteObject(picture);
    return HDC();
  }
  const HGDIOBJ old = SelectObject(dc, picture);
  PatBlt(dc, 0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), WHITENESS);
  Recordings()[dc.Value] = Recording{picture, old, header};
  return dc;
}

HENHMETAFILE CloseEnhMetaFile(HDC dc) {
  auto it = Recordings().find(dc.Value);
  if (it == Recordings().end()) return HENHMETAFILE();
  const Recording r = it->second;
  Recordings().erase(it);
  SelectObject(dc, r.OldBitmap);
  DeleteDC(dc);
  const HENHMETAFILE handle(NextMetafile()++);
  Metafiles()[handle.Value] = Metafile{r.Picture, r.Header};
  return handle;
}

bool DeleteEnhMetaFile(HENHMETAFILE metafile) {
  auto it = Metafiles().find(metafile.Value);
  if (it == Metafiles().end()) return false;
  DeleteObject(it->second.Picture);
  Metafiles().erase(it);
  return true;
}

uint32_t GetEnhMetaFileHeader(HENHMETAFILE metafile, uint32_t size, ENHMETAHEADER* header) {
  auto it = Metafiles().find(metafile.Value);
  if (it == Metafiles().end() || !header || size < sizeof(ENHMETAHEADER)) return 0;
  *header = it->second.Header;
  return sizeof(ENHMETAHEADER);
}

bool PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const TRect* rect) {
  auto it = Metafiles().find(metafile.Value);
  if (it == Metafiles().end() || !rect) return false;
  const Metafile& m = it->second;
  const HDC src = CreateCompatibleDC(HDC());
  const HGDIOBJ old = SelectObject(src, m.Picture);
  const bool ok = StretchBlt(dc, rect->Left, rect->Top, rect->Right - rect->Left + 1,
                             rect->Bottom - rect->Top + 1, src, 0, 0, m.Header.rclBounds.Right + 1,
                             m.Header.rclBounds.Bottom + 1, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
  return ok;
}

}  // namespace qv::gdi
