/*
 * Keeps a JPEG picture in two forms: the compressed bytes and the bitmap decoded from them.
 * Loading decodes with libjpeg, builds the bitmap and only then replaces both, while drawing and
 * size use the bitmap alone. Saving writes the kept bytes, so loading and saving again loses no
 * quality. A libjpeg failure jumps back into DecodeInto or EncodeRows, which return false with a
 * message that their callers throw as EInvalidGraphic.
 */
#include "foundation/JpegImage.h"

// libjpeg's headers need FILE and size_t first.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "foundation/Bitmap.h"
#include "foundation/Components.h"
#include "foundation/Picture.h"
#include "foundation/Streams.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// libjpeg reports a fatal error through error_exit, which must not return. Ours jumps back to
// the setjmp of the call in progress; only libjpeg's own C frames and these trivial callbacks
// lie in between, so nothing with a destructor is skipped. The message is kept for the
// exception raised after the jump.
struct TJpegError {
  // Must stay the first member: the callbacks get a pointer to the manager and cast it back to
  // TJpegError.
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->Message);
  std::longjmp(err->Jump, 1);
}

// Warnings are silent, except that data ending before the picture is an error.
void EmitMessage(j_common_ptr cinfo, int level) {
  // A negative level is a warning, and other levels are trace messages, dropped here. libjpeg's
  // memory source meets a short buffer with an invented end marker and this warning, so without
  // the test a cut-off file would pass as a whole picture.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) ErrorExit(cinfo);
  if (level < 0) ++cinfo->err->num_warnings;
}

// Replaces the default, which prints to stderr.
void OutputMessage(j_common_ptr) {}

// Stops damaged progressive data that would make the decoder run scan after scan.
void Progress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxJpegScans) {
    cinfo->err->msg_code = JERR_BAD_SCAN_SCRIPT;
    // The text goes straight into Message because this path bypasses ErrorExit, which would format
    // the library's own wording over it.
    std::snprintf(reinterpret_cast<TJpegError*>(cinfo->err)->Message, JMSG_LENGTH_MAX,
                  "more than %d scans", kMaxJpegScans);
    std::longjmp(reinterpret_cast<TJpegError*>(cinfo->err)->Jump, 1);
  }
}

void InstallErrorManager(j_common_ptr cinfo, TJpegError& err) {
  // jpeg_std_error fills in the whole manager, so our callbacks have to be set after it. All this
  // comes before the create call, which can already report errors.
  cinfo->err = jpeg_std_error(&err.Manager);
  err.Manager.error_exit = ErrorExit;
  err.Manager.emit_message = EmitMessage;
  err.Manager.output_message = OutputMessage;
  err.Message[0] = 0;
}

// The decoded picture: rows top-down, 1 (grey) or 3 (red, green, blue) bytes a pixel.
struct TDecoded {
  uint32_t Width = 0;
  uint32_t Height = 0;
  int Components = 0;
  std::vector<uint8_t> Pixels;
};

// Returns false with the message on failure.
bool DecodeInto(const uint8_t* data, size_t size, TDecoded& out, char* message) {
  jpeg_decompress_struct cinfo;
  TJpegError err;
  jpeg_progress_mgr progress;
  // Zeroed so that the destroy call in the error branch finds no stray pointers if creation fails.
  std::memset(&cinfo, 0, sizeof(cinfo));
  InstallErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err);
  std::vector<uint8_t> cmykRow;  // made before the jump point: nothing skipped owns memory
  // Has to precede the first libjpeg call, since an error before it would jump to a point that was
  // never set.
  if (setjmp(err.Jump)) {
    std::memcpy(message, err.Message, JMSG_LENGTH_MAX);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // Limits libjpeg's working memory to 1 GiB. The memory manager exists only after the create
  // call, which also clears the structure, so this and the progress hook cannot be set sooner.
  cinfo.mem->max_memory_to_use = 1L << 30;
  progress.progress_monitor = Progress;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // Checked between reading the header and allocating pixels, so a tiny file that claims a huge
  // size costs no memory. The product is taken in 64 bits.
  if (uint64_t{cinfo.image_width} * cinfo.image_height > static_cast<uint64_t>(MaxPicturePixels()) ||
      cinfo.image_width > 65536 || cinfo.image_height > 65536) {
    std::snprintf(err.Message, JMSG_LENGTH_MAX, "picture of %ux%u pixels is too large",
                  cinfo.image_width, cinfo.image_height);
    // Jumps rather than returns, so the clean-up above serves this case too.
    std::longjmp(err.Jump, 1);
  }
  // libjpeg turns YCCK into CMYK but neither of them into RGB, so both are asked for as CMYK and
  // converted row by row below.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  const bool grey = cinfo.num_components == 1;
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out.Width = cinfo.output_width;
  out.Height = cinfo.output_height;
  out.Components = grey ? 1 : 3;
  const size_t rowBytes = size_t{out.Width} * out.Components;
  out.Pixels.resize(rowBytes * out.Height);
  cmykRow.resize(size_t{out.Width} * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Taken before the read, because reading a row advances output_scanline.
    uint8_t* row = out.Pixels.data() + rowBytes * cinfo.output_scanline;
    JSAMPROW target = cmyk ? cmykRow.data() : row;
    if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) break;
    if (cmyk) {
      // Inverted CMYK as the usual writers store it: channel = C * K / 255.
      for (uint32_t x = 0; x < out.Width; ++x) {
        const uint8_t* s = cmykRow.data() + 4 * x;
        // With 255 meaning no ink, 255 and 255 give 255, a black value of 0 gives 0, and 128 with
        // 128 gives 64.
        for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<uint8_t>(s[c] * s[3] / 255);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

std::unique_ptr<TBitmap> BitmapFromDecoded(const TDecoded& d) {
  auto info = std::make_unique<gdi::BITMAPINFO>();
  info->bmiHeader.biWidth = static_cast<int32_t>(d.Width);
  info->bmiHeader.biHeight = static_cast<int32_t>(d.Height);
  // Grey pictures keep one byte a pixel with a palette in which entry i is the grey i, so the
  // decoded bytes can be copied unchanged as indices.
  info->bmiHeader.biBitCount = d.Components == 1 ? 8 : 24;
  if (d.Components == 1) {
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      info->bmiColors[i] = {v, v, v, 0};
    }
    info->bmiHeader.biClrUsed = 256;
  }
  void* bits = nullptr;
  const gdi::HBITMAP handle =
      gdi::CreateDIBSection(gdi::HDC(), info.get(), gdi::DIB_RGB_COLORS, &bits);
  if (!handle) throw EInvalidGraphic("The JPEG picture is too large");
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->ApplyHandle(handle);
  const size_t rowBytes = size_t{d.Width} * d.Components;
  for (uint32_t y = 0; y < d.Height; ++y) {
    // Copied row by row because bitmap rows are padded to a multiple of four bytes: 5 pixels of 24
    // bits take 15 bytes but occupy 16.
    uint8_t* dst = bitmap->ScanLine(static_cast<int32_t>(y));
    const uint8_t* src = d.Pixels.data() + rowBytes * y;
    if (d.Components == 1) {
      std::memcpy(dst, src, rowBytes);
    } else {
      for (uint32_t x = 0; x < d.Width; ++x) {
        // The bitmap stores blue first and the decoder gives red first, so the outer two bytes
        // change places.
        dst[3 * x] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x];
      }
    }
  }
  return bitmap;
}

// Expects packed rows of width * 3 bytes, red first, without padding. Returns false with the
// message on failure.
bool EncodeRows(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height, int quality,
                std::vector<uint8_t>& out, char* message) {
  jpeg_compress_struct cinfo;
  TJpegError err;
  std::memset(&cinfo, 0, sizeof(cinfo));
  InstallErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err);
  // A null buffer makes jpeg_mem_dest allocate one itself and replace it as the output grows.
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  if (setjmp(err.Jump)) {
    std::memcpy(message, err.Message, JMSG_LENGTH_MAX);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &length);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  // The colour space must be set before jpeg_set_defaults, which derives the file's settings from
  // it, and the quality after it, because the defaults include quality tables of their own.
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The cast is only for libjpeg's row type, which is not const; the encoder reads the rows.
    JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + size_t{width} * 3 * cinfo.next_scanline;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Buffer and length are final only after jpeg_finish_compress. The buffer is not the library's
  // to release, so it is copied and freed here.
  out.assign(buffer, buffer + length);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return true;
}

}  // namespace

// An empty bitmap gives no bytes instead of an error, and Assign relies on that. The conversion to
// 24 bits is made on a copy, so the caller's bitmap keeps its pixel format.
std::vector<uint8_t> EncodeJpeg(TBitmap& bitmap, int32_t quality) {
  if (bitmap.IsEmpty()) return {};
  TBitmap copy;
  copy.Assign(&bitmap);
  copy.ApplyPixelFormat(pf24bit);
  const auto width = static_cast<uint32_t>(copy.WidthValue());
  const auto height = static_cast<uint32_t>(copy.HeightValue());
  std::vector<uint8_t> rgb(size_t{width} * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = copy.ScanLine(static_cast<int32_t>(y));
    uint8_t* dst = rgb.data() + size_t{width} * 3 * y;
    for (uint32_t x = 0; x < width; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  std::vector<uint8_t> out;
  char message[JMSG_LENGTH_MAX] = {};
  if (!EncodeRows(rgb, width, height, quality, out, message))
    throw EInvalidGraphic(std::string("JPEG encoding failed: ") + message);
  return out;
}

const TClassInfo& TJPEGImage::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TJPEGImage, TGraphic>("TJPEGImage");
  return info;
}

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

// Decoding and building the bitmap come before the members are touched, so a damaged JPEG throws
// and leaves the present picture as it was.
void TJPEGImage::LoadFromBytes(const uint8_t* data, size_t size) {
  if (size == 0) {  // an empty stream: an empty picture
    Assign(nullptr);
    return;
  }
  TDecoded decoded;
  char message[JMSG_LENGTH_MAX] = {};
  if (!DecodeInto(data, size, decoded, message))
    throw EInvalidGraphic(std::string("JPEG error: ") + message);
  std::unique_ptr<TBitmap> bitmap = BitmapFromDecoded(decoded);
  data_.assign(data, data + size);
  bitmap_ = std::move(bitmap);
  grayscale_ = decoded.Components == 1;
  Changed();
}

// Takes everything from the current position to the end, so nothing else may follow the picture in
// the stream.
void TJPEGImage::LoadFromStream(TStream& stream) {
  const int32_t size = std::max(stream.TotalSize() - stream.CurrentPosition(), 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size) stream.ReadExact(bytes.data(), size);
  LoadFromBytes(bytes.data(), bytes.size());
}

void TJPEGImage::ReadStoredData(TStream& stream) {
  int32_t size = 0;
  stream.ReadExact(&size, 4);
  // The length in front of the data is checked against what is left in the stream before memory is
  // reserved for it.
  if (size < 0 || size > stream.TotalSize() - stream.CurrentPosition()) AbortOperation();
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size) stream.ReadExact(bytes.data(), size);
  LoadFromBytes(bytes.data(), bytes.size());
}

void TJPEGImage::SaveToStream(TStream& stream) {
  // Encodes only when no bytes are kept, and keeps the result for later saves. No length is
  // written in front, so the output suits LoadFromStream and not ReadStoredData. An empty picture
  // writes nothing, which loads as empty again.
  if (data_.empty() && bitmap_) data_ = EncodeJpeg(*bitmap_, kJpegQuality);
  if (!data_.empty()) stream.WriteExact(data_.data(), static_cast<int32_t>(data_.size()));
}

void TJPEGImage::Assign(TPersistent* source) {
  if (!source) {
    data_.clear();
    bitmap_.reset();
    grayscale_ = false;
    Changed();
  } else if (auto* jpeg = dynamic_cast<TJPEGImage*>(source)) {
    // The compressed bytes are copied, so no quality is lost, and the bitmap is copied into a new
    // object so that the two pictures share nothing.
    data_ = jpeg->data_;
    grayscale_ = jpeg->grayscale_;
    if (jpeg->bitmap_) {
      bitmap_ = std::make_unique<TBitmap>();
      bitmap_->Assign(jpeg->bitmap_.get());
    } else {
      bitmap_.reset();
    }
    Changed();
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
    // The encoded bytes are decoded again, so the picture shows what will be saved, losses
    // included. Since the encoder writes three components, grayscale_ ends up false even for a
    // grey bitmap.
    std::vector<uint8_t> bytes = EncodeJpeg(*bitmap, kJpegQuality);
    if (bytes.empty()) {
      Assign(nullptr);
      return;
    }
    LoadFromBytes(bytes.data(), bytes.size());
  } else {
    TGraphic::Assign(source);
  }
}

void TJPEGImage::AssignTo(TPersistent* dest) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
    bitmap->Assign(bitmap_.get());
    return;
  }
  TGraphic::AssignTo(dest);
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) {
  if (bitmap_) bitmap_->Draw(canvas, rect);
}

bool TJPEGImage::IsEmpty() const {
  return !bitmap_ || bitmap_->IsEmpty();
}

// Height and width are 0 while no picture is loaded.
int32_t TJPEGImage::HeightValue() const {
  return bitmap_ ? bitmap_->HeightValue() : 0;
}

int32_t TJPEGImage::WidthValue() const {
  return bitmap_ ? bitmap_->WidthValue() : 0;
}

}  // namespace qv
