// Plays an enhanced metafile into rect of a 64 x 48 32-bit bitmap, for the metafile fuzz targets.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiMetafile.h"

inline void PlayIntoSmallBitmap(qv::gdi::HENHMETAFILE m, const qv::TRect& rect) {
  using namespace qv::gdi;
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 64;
  info.bmiHeader.biHeight = -48;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const HBITMAP surface = CreateDIBSection(HDC(), &info, DIB_RGB_COLORS, &bits);
  const HDC dc = CreateCompatibleDC(HDC());
  const HGDIOBJ old = SelectObject(dc, surface);
  PlayEnhMetaFile(dc, m, &rect);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(surface);
}
