// TDocObjectImage: the picture's file, decoding through the picture-format registry, the
// budget bookkeeping and painting.
#include "document/model/DocPictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "document/model/ColorManager.h"
#include "document/model/DocObject.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/ColorReduce.h"
#include "foundation/DrawHelpers.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Resample.h"
#include "foundation/Streams.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// Keeps each picture as a file with an open read handle and decodes it only when needed. StoreData
// installs the file, LoadOrUnload turns it into a Picture or drops it, and CountLoaded reports the
// size to the shared PictureMemory budget. Paint loads, draws, counts the use and then asks that
// budget whether the picture may stay. Unloading loses nothing permanent, because the file remains
// until the image is destroyed or its file replaced.
constexpr TColorRef kAutomatic = 0xFF000000;

const char* KindExtension(uint8_t kind) {
  switch (kind) {
    case ikMetafile: return "emf";
    case ikPng: return "png";
    case ikJpeg: return "jpg";
    default: return "";
  }
}

// Opens a regular file for reading (never blocking on a FIFO or device); -1 otherwise.
int OpenRegularFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  // The type and size are checked on the open descriptor, so they describe the very file that will
  // be read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxPictureFileBytes) {
    close(fd);
    return -1;
  }
  // Non-blocking mode was needed only for the open; once the file is known to be regular, the flag
  // is cleared.
  const int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// Reads with explicit offsets, so the handle's own position is never used and the same handle can
// be read repeatedly from the start. If the data ends early, the string shrinks to what was read.
bool ReadAllFrom(int fd, std::string& out) {
  out.clear();
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size > kMaxPictureFileBytes) return false;
  out.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return true;
}

}  // namespace

// Overwrites a file that must already exist, as the open has no O_CREAT, and refuses a symbolic
// link as the last path component. After a failure the old content is gone, since the file is
// truncated on opening.
bool WriteOwnFile(const std::string& path, const void* bytes, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(bytes);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, p + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // A delayed write error may surface only at close, so its result counts towards success.
  const bool closed = close(fd) == 0;
  return done == size && closed;
}

namespace {

// The size is computed on first use and kept for the rest of the run.
int32_t HandleSize() {
  static const int32_t size = ScaleByScreenDpi(6);
  return size;
}

void InvertPiece(gdi::HDC dc, const TRect& r) {
  // Intersect returns crossed edges for rectangles that don't meet, and this test discards them.
  if (r.Right > r.Left && r.Bottom > r.Top) gdi::InvertRect(dc, &r);
}

TRect Intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}

// An inverted frame of the width, and the squares (each pixel ends up inverted once).
void InvertFrame(gdi::HDC dc, const TRect& r, int32_t w, const std::vector<TRect>& squares) {
  // The vertical sides stop short of the top and bottom strips; otherwise the corners would be
  // inverted twice and vanish.
  const TRect sides[4] = {{r.Left, r.Top, r.Right, r.Top + w},
                          {r.Left, r.Bottom - w, r.Right, r.Bottom},
                          {r.Left, r.Top + w, r.Left + w, r.Bottom - w},
                          {r.Right - w, r.Top + w, r.Right, r.Bottom - w}};
  for (const TRect& s : sides) InvertPiece(dc, s);
  for (const TRect& q : squares) {
    InvertPiece(dc, q);
    // Where a square covers a side, the pixel has been inverted twice, so a third inversion makes
    // it show again. With a one pixel frame and a six pixel corner square, pixel (0,0) is inverted
    // three times and (3,3) once. This relies on the squares not overlapping each other.
    for (const TRect& s : sides) InvertPiece(dc, Intersect(q, s));
  }
}

}  // namespace

// Reports failure by exception, unlike SaveBitmapAsPng, which returns an empty string.
std::unique_ptr<TGraphic> LoadPngFromMemory(const void* bytes, size_t size) {
  const TGraphicClass* cls = FileFormats().FindByExtension("png");
  if (!cls) throw EInvalidGraphic("No PNG picture class is installed");
  if (size > static_cast<size_t>(INT32_MAX)) throw EInvalidGraphic("Picture too large");
  std::unique_ptr<TGraphic> picture = cls->Create();
  TResourceStream stream(bytes, static_cast<int32_t>(size));
  picture->LoadFromStream(stream);  // on failure the picture is freed as the error passes
  return picture;
}

std::string SaveBitmapAsPng(TBitmap& bitmap) {
  const TGraphicClass* cls = FileFormats().FindByExtension("png");
  if (!cls) return {};
  try {
    std::unique_ptr<TGraphic> png = cls->Create();
    png->Assign(&bitmap);
    TMemoryStream stream;
    png->SaveToStream(stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.Size()));
  } catch (...) {
    return {};
  }
}

// ---- TDocObjectImage ----

TDocObjectImage::~TDocObjectImage() {
  // Unloading comes first so that the budget gets the size back; then the service drops its
  // pointers, and last the file is deleted.
  LoadOrUnload(true);
  PictureMemory().Forget(*this);
  CloseFile(true);
}

// The handle is closed in either case, but the file and its name go only on request.
void TDocObjectImage::CloseFile(bool deleteFile) {
  if (ReadHandle >= 0) close(ReadHandle);
  ReadHandle = -1;
  if (deleteFile && !File.empty()) unlink(File.c_str());
  if (deleteFile) File.clear();
}

// With KeepFile set, the named file itself becomes the image's file; otherwise the named file, or
// the given bytes if the name is empty, is copied to a new temporary file. On failure the previous
// file and handle stay in place. The decoded Picture is not touched, so a caller that changes the
// content unloads it first.
bool TDocObjectImage::StoreData(const std::string& fileName, const void* bytes, size_t size) {
  IPictureMemory& memory = PictureMemory();
  std::string path;
  if (memory.KeepFile()) {
    path = fileName;
  } else {
    std::string data;
    if (!fileName.empty()) {
      const int in = OpenRegularFile(fileName);
      const bool read = in >= 0 && ReadAllFrom(in, data);
      if (in >= 0) close(in);
      if (!read) return false;
      bytes = data.data();
      size = data.size();
    }
    path = CreateUniqueTempFile("." + std::string(KindExtension(Kind)));
    if (path.empty()) return false;
    if (!WriteOwnFile(path, bytes, size)) {
      unlink(path.c_str());
      return false;
    }
  }
  const int fd = OpenRegularFile(path);
  if (fd < 0) {
    // Only a file created here is removed; in keep mode it still belongs to the caller.
    if (!memory.KeepFile()) unlink(path.c_str());
    return false;
  }
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  // The old file goes unless it is the one being kept.
  if (ReadHandle >= 0) close(ReadHandle);
  ReadHandle = -1;
  if (!File.empty() && File != path) unlink(File.c_str());
  // From here the image owns the path and deletes it in its destructor, even if the caller
  // supplied it.
  File = path;
  ReadHandle = fd;
  return true;
}

// An unreadable or closed handle gives an empty string, which LoadOrUnload treats as a failed
// load.
std::string TDocObjectImage::ReadData() const {
  std::string data;
  ReadAllFrom(ReadHandle, data);
  return data;
}

// A metafile counts as its file size, other pictures as three bytes per pixel: 1000 by 800 is
// 2,400,000 bytes.
int64_t TDocObjectImage::ComputeLoadedSize() const {
  if (Kind == ikMetafile) {
    struct stat st {};
    return ReadHandle >= 0 && fstat(ReadHandle, &st) == 0 ? int64_t{st.st_size} : 0;
  }
  if (!Picture) return 0;
  return int64_t{Picture->WidthValue()} * Picture->HeightValue() * 3;
}

// The counted_ flag prevents double counting, and LoadedSize is remembered so that unloading
// subtracts exactly what was added.
void TDocObjectImage::CountLoaded() {
  if (Unloaded || counted_) return;
  LoadedSize = ComputeLoadedSize();
  counted_ = true;
  PictureMemory().Count(*this, LoadedSize);
}

// Does nothing if the image is already in the requested state. Loading can fail without an error,
// so callers check Unloaded or Picture afterwards.
void TDocObjectImage::LoadOrUnload(bool unload) {
  if (unload == Unloaded) return;
  if (unload) {
    Picture.reset();
    // The PNG rendering and the scaled copy derive from the picture and are released with it.
    PngRendering.clear();
    Scaled.reset();
    Unloaded = true;
    if (counted_) {
      counted_ = false;
      PictureMemory().Count(*this, -LoadedSize);
    }
    return;
  }
  const TGraphicClass* cls = FileFormats().FindByExtension(KindExtension(Kind));
  if (!cls) return;
  const std::string data = ReadData();
  if (data.empty() || data.size() > static_cast<size_t>(INT32_MAX)) return;
  try {
    std::unique_ptr<TGraphic> picture = cls->Create();
    TResourceStream stream(data.data(), static_cast<int32_t>(data.size()));
    picture->LoadFromStream(stream);
    // The local picture is moved into place only after it has decoded to something, so a failure
    // leaves the image unloaded.
    if (picture->IsEmpty()) return;
    Picture = std::move(picture);
  } catch (...) {
    return;
  }
  // Must precede CountLoaded, which returns at once for an unloaded image.
  Unloaded = false;
  CountLoaded();
}

// Decodes on demand and draws onto a new bitmap that the caller owns. Returns null for an empty
// size, a failed load or a drawing error.
std::unique_ptr<TBitmap> TDocObjectImage::RenderBitmap(int32_t width, int32_t height) {
  LoadOrUnload(false);
  if (!Picture || width <= 0 || height <= 0) return nullptr;
  try {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->ApplyPixelFormat(pf24bit);
    bitmap->ApplySize(width, height);
    TCanvas& canvas = bitmap->Canvas();
    // The white ground shows wherever the picture draws nothing.
    canvas.Brush().ApplyColor(0xFFFFFF);
    canvas.FillRectangle(TRect{0, 0, width, height});
    canvas.StretchGraphic(TRect{0, 0, width, height}, Picture.get());
    return bitmap;
  } catch (...) {
    return nullptr;
  }
}

// A PNG is returned as its stored bytes without decoding. A metafile is rendered once at display
// size and kept until it is unloaded; other kinds give an empty string.
std::string TDocObjectImage::GetPngData() {
  if (Kind == ikPng) return ReadData();
  if (Kind != ikMetafile) return {};
  if (PngRendering.empty()) {
    int32_t w = 0;
    int32_t h = 0;
    if (Owner) Owner->DisplaySize(w, h);
    if (std::unique_ptr<TBitmap> bitmap = RenderBitmap(w, h)) PngRendering = SaveBitmapAsPng(*bitmap);
  }
  return PngRendering;
}

int32_t TDocObjectImage::ColorCount() {
  if (ColorCountCache > 0) return ColorCountCache;
  LoadOrUnload(false);
  if (!Picture) return 0;
  int32_t w = Picture->WidthValue();
  int32_t h = Picture->HeightValue();
  // A metafile is counted as it appears on screen, other kinds at their natural size.
  if (Kind == ikMetafile && Owner) Owner->DisplaySize(w, h);
  if (std::unique_ptr<TBitmap> bitmap = RenderBitmap(w, h)) {
    std::vector<uint32_t> colors;
    CollectBitmapColors(*bitmap, colors);
    ColorCountCache = static_cast<int32_t>(colors.size());
  }
  // Counting may have loaded the picture past the budget. The cached count survives the unload, so
  // the next call needs no decoding.
  if (PictureMemory().Exceeded()) LoadOrUnload(true);
  return ColorCountCache;
}

// Draws directly or through a scaled copy; returns false when nothing was drawn, so that Paint
// doesn't count a use.
bool TDocObjectImage::DrawDecoded(gdi::HDC dc, const TRect& rect, int flags) {
  const int32_t w = rect.Right - rect.Left;
  const int32_t h = rect.Bottom - rect.Top;
  if (w <= 0 || h <= 0 || !Picture) return false;
  const bool lightened = (flags & TDocObject::kPaintLightened) != 0;
  if (w == LastWidth && h == LastHeight) {
    ++SameSizeStreak;
  } else {
    SameSizeStreak = 0;
    LastWidth = w;
    LastHeight = h;
  }
  TDoc* doc = Owner ? Owner->Doc : nullptr;
  // Lightening changes pixels, so it works on the cached copy and leaves Picture as it is.
  bool useCache = lightened;
  // The first draw at a size sets the streak to 0, so the test first passes on the tenth draw in a
  // row at that size.
  if (!useCache && Kind != ikMetafile && SameSizeStreak > 8) {
    const int64_t area = int64_t{w} * h;
    int sx = 100;
    int sy = 100;
    if (Owner) Owner->GetScale(sx, sy);
    const bool scaling = sx != 100 || sy != 100 || (doc && doc->Zoom != 100) ||
                         Picture->WidthValue() != w || Picture->HeightValue() != h;
    // Only areas from 16,384 to 3,145,728 pixels are cached: 128 by 128 just qualifies, 100 by 100
    // doesn't. A picture drawn at its natural size gains nothing from a scaled copy.
    useCache = area >= 0x4000 && area <= 0x300000 && scaling;
  }
  const bool sample = doc && doc->Flag(dfPreviewRender);
  // The context is the caller's (the line painter's): its font, colours and modes stay as they
  // were for the text after the picture. A canvas selects its own objects and leaves stock
  // ones behind when it lets go, so the state is restored after the canvas has gone, on every
  // way out.
  struct TRestoreDc {
    gdi::HDC Dc;
    int Level;
    ~TRestoreDc() {
      if (Level > 0) gdi::RestoreDC(Dc, Level);
    }
  } restore{dc, gdi::SaveDC(dc)};
  // Declared after the restorer because locals are destroyed in reverse order, so the canvas goes
  // before the state is restored.
  TCanvas canvas;
  canvas.AttachHandle(dc);
  if (sample || !useCache) {
    canvas.StretchGraphic(rect, Picture.get());
  } else {
    if (!Scaled || Scaled->WidthValue() != w || Scaled->HeightValue() != h ||
        ScaledLightened != lightened) {
      Scaled.reset();
      std::unique_ptr<TBitmap> cache;
      // A metafile is rendered straight at the target size; other pictures are rendered at natural
      // size and then resampled.
      if (Kind == ikMetafile) {
        cache = RenderBitmap(w, h);
      } else if (auto natural = RenderBitmap(Picture->WidthValue(), Picture->HeightValue())) {
        cache = natural->ResizedCopy(w, h, false);
        if (cache) cache->ApplyPixelFormat(pf24bit);
      }
      if (!cache) return false;
      if (lightened) LightenBitmap(*cache, 7);
      Scaled = std::move(cache);
      ScaledLightened = lightened;
    }
    canvas.DrawGraphic(rect.Left, rect.Top, Scaled.get());
  }
  // Detaches the caller's context from the canvas before the canvas is destroyed.
  canvas.AttachHandle(gdi::HDC());
  return true;
}

// Draws a rule, the picture or a placeholder, then adds the selection marks on top, even if the
// picture couldn't be decoded.
void TDocObjectImage::Paint(gdi::HDC dc, const TRect& rect, TColorRef textColor, int flags) {
  TDocObject* owner = Owner;
  TDoc* doc = owner ? owner->Doc : nullptr;
  const bool rule = owner && owner->IsHorizontalRule();
  if (rule) {
    // 1. A bar from 50 twips below the top, the object's height less 100 twips high.
    const auto px = [doc](int32_t twips) {
      return doc ? doc->TwipsToPixels(twips) : static_cast<int32_t>((int64_t{twips} * 96 + 720) / 1440);
    };
    TRect bar = rect;
    bar.Top += px(50);
    // At 96 dpi a height of 300 twips gives 20 - 7 = 13 pixels; a very low rule still gets one
    // pixel.
    bar.Bottom = bar.Top + std::max(1, px(owner->Format.Height) - px(100));
    TColorRef fill = static_cast<TColorRef>(owner->Format.GetProperty(spidFillColor)) & 0xFFFFFF;
    // With automatic text colour, the fill is adjusted to contrast with the page background.
    if (textColor == kAutomatic)
      fill = ContrastColor(fill, ColorManager().ActivePalette().Color(cePageBackground));
    FillRectWithColor(dc, bar, fill);
  } else if (!Options().View.PicPlchld || (doc && (doc->Flag(dfPreviewRender) || doc->PrintPreview))) {
    // 2. The picture itself.
    LoadOrUnload(false);
    if (!Unloaded && DrawDecoded(dc, rect, flags)) {
      // Raised before MakeRoom, which compares this count with that of the candidate for
      // unloading.
      ++UseCount;
      IPictureMemory& memory = PictureMemory();
      if (!memory.MakeRoom(*this)) LoadOrUnload(true);
      // Set after MakeRoom, which needs to see the image of the previous paint to recognise a
      // repeat.
      memory.SetLastPainted(this);
    }
  } else {
    // 3. A placeholder.
    if (!(flags & TDocObject::kPaintSelected))
      gdi::FrameRect(dc, &rect, ColorManager().ActivePalette()[cePageBorder].Brush());
    const char* text = owner && owner->IsOleObject() ? "OLE Object" : "Picture";
    gdi::LOGFONTA lf;
    // Eight points in pixels, rounded: at 96 dpi (768 + 36) / 72 = 11. The negative sign asks for
    // character height rather than cell height.
    lf.lfHeight = -((8 * (doc && doc->ScreenDpi > 0 ? doc->ScreenDpi : 96) + 36) / 72);
    lf.lfWeight = 700;
    std::strncpy(lf.lfFaceName, "Arial", sizeof lf.lfFaceName - 1);
    const gdi::HFONT font = gdi::CreateFontIndirectA(&lf);
    const int saved = gdi::SaveDC(dc);
    // Keeps the label inside a rectangle that is smaller than the text.
    gdi::IntersectClipRect(dc, rect.Left, rect.Top, rect.Right, rect.Bottom);
    gdi::SelectObject(dc, font);
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    TSize size{};
    const int count = static_cast<int>(std::strlen(text));
    gdi::GetTextExtentPoint32A(dc, text, count, &size);
    gdi::TextOutA(dc, (rect.Left + rect.Right - size.cx) / 2, (rect.Top + rect.Bottom - size.cy) / 2,
                  text, count);
    gdi::RestoreDC(dc, saved);  // the measuring font is selected again
    gdi::DeleteObject(font);
  }
  // 5. Selection frames.
  if (!(flags & TDocObject::kPaintSelected)) return;
  // Rules and objects fitted to the page get a plain frame without handles.
  if (rule || (owner && owner->Format.FitToPage)) {
    InvertFrame(dc, rect, rule ? 1 : 2, {});
    return;
  }
  const int32_t s = HandleSize();
  const int32_t cx = (rect.Left + rect.Right - s) / 2;
  const int32_t cy = (rect.Top + rect.Bottom - s) / 2;
  const int32_t xs[3] = {rect.Left, cx, rect.Right - s};
  const int32_t ys[3] = {rect.Top, cy, rect.Bottom - s};
  std::vector<TRect> squares;
  // Takes the nine grid positions except the centre, leaving eight handles. With a handle size of
  // 6 and edges at 0 and 100, they start at 0, 47 and 94.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != 1 || j != 1) squares.push_back(TRect{xs[i], ys[j], xs[i] + s, ys[j] + s});
  InvertFrame(dc, rect, 1, squares);
}

}  // namespace qv
