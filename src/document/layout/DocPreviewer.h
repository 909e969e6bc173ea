// The document file previewer: the first page of a document file painted into a bitmap (the
// clip library's document clips, the envelope document, the ready-made tables).
//
// Open reads the file into a private document with a hidden window through the one loader
// (the document-I/O seam). Previews read files the user never opened, so the load asks
// nothing: the document is quiet (a locked file is copied without asking) and quiet-preview
// (a wrong format fails without a question), and no message box is shown while it runs (a
// box that would have asked answers Cancel). The loader's shared input buffer is copied aside
// and put back around the load, so that a load under way elsewhere keeps its bytes; the main
// window's status message is pushed and popped around it. A failed load leaves no document.
//
// Paint lays the document's first visible page onto the bitmap's device context under the
// printing rules (flag 3: no marks, selection or caret), with the window in full-screen state
// and its view rectangle the bitmap, and makes no page beyond those the load made (flag 23).
// Fit false sizes the bitmap for the page at 100 % (at least the screen); fit true keeps the
// bitmap and fits the text width into it (zoom mode 2, clamped to 10 to 500 %). PaintFirstLine
// keeps the bitmap too and shows the first line of the first page at 100 %, centred in it. The
// document's flags are not restored: a previewed document is freed, not edited.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/model/Document.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

// A 32-bit top-down DIB section selected into a memory context of its own.
class TPreviewBitmap {
 public:
  TPreviewBitmap() = default;
  ~TPreviewBitmap();
  TPreviewBitmap(const TPreviewBitmap&) = delete;
  TPreviewBitmap& operator=(const TPreviewBitmap&) = delete;

  // A new surface of that size, all white (the old one freed); a size that is not positive,
  // or a surface that cannot be made, leaves none (Context() null, size 0 x 0).
  void SetSize(int32_t width, int32_t height);
  gdi::HDC Context() const { return dc_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Rows top-down, Width() values each: red << 16 | green << 8 | blue (the top byte unused).
  const uint32_t* Bits() const { return bits_; }

 private:
  void Free();

  gdi::HDC dc_;
  gdi::HBITMAP bitmap_;
  gdi::HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

class TDocPreviewer {
 public:
  TDocPreviewer() = default;
  // Close.
  ~TDocPreviewer();
  TDocPreviewer(const TDocPreviewer&) = delete;
  TDocPreviewer& operator=(const TDocPreviewer&) = delete;

  // Loads the file (format code 7 detects the format) after closing a loaded document; true
  // when it was loaded (Loaded). With propertiesOnly the readers fill in only the document's
  // properties (flag 134), not its text.
  bool Open(const std::string& fileName, int32_t format, bool propertiesOnly = false);
  // Paints the first visible page into the bitmap (see the header comment); nothing unless a
  // document is loaded.
  void Paint(TPreviewBitmap& bitmap, bool fit);
  // Paints the first line of the first page at 100 % onto the bitmap as it is: centred
  // horizontally on its characters (the paragraph mark left out) and vertically, except that
  // with underlineRoom a line whose height x 140 / 100 exceeds the bitmap's height is placed so
  // that this height ends at the bottom (room for the underline below the text). A paragraph
  // that goes on in further lines shows only the first; the rest of the bitmap is page
  // background. Nothing unless a document is loaded.
  void PaintFirstLine(TPreviewBitmap& bitmap, bool underlineRoom);
  // Frees the document and clears Loaded.
  void Close();

  // The document, owned. A caller may hand over a document of its own (made with its window,
  // filled) and set Loaded, and then only paint.
  std::unique_ptr<TDoc> Document;
  bool Loaded = false;

 private:
  enum class TFit { Page, TextWidth, FirstLine };
  void PaintAs(TPreviewBitmap& bitmap, TFit fit, bool underlineRoom);
};

}  // namespace qv
