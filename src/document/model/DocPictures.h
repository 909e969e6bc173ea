// Pictures and embedded objects: the image data of a TDocObject (Handles.h), the picture
// memory budget shared by all open documents, and the document-I/O seam through which the
// model reads and writes RTF in memory.
//
// Image data never stays in memory. Its bytes live in a temporary file of the program's
// temporary folder (mode 0600, made by CreateUniqueTempFile) that the image keeps open for
// sequential reading and deletes when it is freed. Decoding happens on demand through the
// picture class registered for the image's kind ("emf", "png", "jpg" in the picture-format
// registry); a kind without a registered class, or data that class cannot read, leaves the
// image unloaded and is never drawn (no error is reported). Decoded images count against one
// budget (IPictureMemory); painting unloads the least used picture when the budget is
// exceeded.
//
// Outside files given to StoreData are opened only when they are regular files (never a FIFO
// or device, which could block) and read up to kMaxPictureFileBytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/model/Handles.h"
#include "foundation/Bitmap.h"
#include "foundation/Graphic.h"
#include "foundation/SecretBytes.h"
#include "platform/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

class TBitmap;

// Image forms.
enum TImageKind : uint8_t {
  ikMetafile = 0,  // enhanced metafile
  ikPng = 1,
  ikJpeg = 2,
};

// The largest picture file that is stored or read (256 MiB).
inline constexpr int64_t kMaxPictureFileBytes = int64_t{1} << 28;

class TDocObjectImage {
 public:
  explicit TDocObjectImage(TDocObject* owner) : Owner(owner) {}
  // Unloads (giving back its share of the budget), closes the file and deletes it.
  ~TDocObjectImage();
  TDocObjectImage(const TDocObjectImage&) = delete;
  TDocObjectImage& operator=(const TDocObjectImage&) = delete;

  int32_t ColorCountCache = 0;  // distinct colours, 0 = not counted yet
  uint8_t Kind = ikMetafile;
  TDocObject* Owner;
  std::string File;  // the temporary file holding the bytes; empty when none
  int ReadHandle = -1;
  int64_t LoadedSize = 0;  // counted against the budget while loaded
  uint32_t UseCount = 0;   // raised by every paint
  int32_t SameSizeStreak = 0;
  int32_t LastWidth = 0;
  int32_t LastHeight = 0;
  // Windows-metafile header values as read, kept for the writers.
  int32_t MapMode = 8;
  int32_t ExtentX = 0;
  int32_t ExtentY = 0;
  bool WmfBits = false;     // the metafile data is held as Windows-metafile bits
  std::string PngRendering;  // PNG bytes made from a metafile (GetPngData)
  std::unique_ptr<TGraphic> Picture;  // the decoded picture, nullptr while unloaded
  std::unique_ptr<TBitmap> Scaled;    // the scaled cache (24-bit), nullptr when none
  bool ScaledLightened = false;
  bool Unloaded = true;

  // Keeps the picture's bytes: with the budget's keep-file flag set, fileName becomes the
  // image's file as it is; otherwise a new temporary file receives a copy of fileName (a
  // regular file) or the given bytes. The file is then opened for reading and kept open.
  // False (the image unchanged) when the file cannot be read or written.
  bool StoreData(const std::string& fileName, const void* bytes, size_t size);
  // Decodes the file by kind (false == unload) or drops the decoded data (unload). Nothing
  // happens when the state already matches; failures leave the state as it was, silently.
  void LoadOrUnload(bool unload);
  // A metafile: its bytes; a PNG or JPEG: width x height x 3.
  int64_t ComputeLoadedSize() const;
  // Counts a loaded picture against the budget unless it already counts (TDoc::AddObject).
  void CountLoaded();
  bool CountsInBudget() const { return counted_; }
  // The stored bytes (empty when there are none or they cannot be read).
  std::string ReadData() const;
  // PNG bytes of a metafile picture rendered at its display size (cached); the stored bytes
  // of a PNG; empty when no PNG can be made.
  std::string GetPngData();
  // Distinct colours of the picture (counting stops past 256); 0 when it cannot be decoded.
  int32_t ColorCount();
  // Draws the picture (see TDocObject::Paint).
  void Paint(gdi::HDC dc, const TRect& rect, TColorRef textColor, int flags);
  // The decoded picture drawn into a new 24-bit bitmap of the size; nullptr when it cannot be
  // decoded. Loads the picture when needed (and leaves it loaded).
  std::unique_ptr<TBitmap> RenderBitmap(int32_t width, int32_t height);

 private:
  void CloseFile(bool deleteFile);
  bool counted_ = false;
  bool DrawDecoded(gdi::HDC dc, const TRect& rect, int flags);
};

class TDocPicture : public TDocObject {
 public:
  explicit TDocPicture(TDoc* doc = nullptr) : TDocObject(doc) {}
};

// An embedded object: its native data and the fields the format readers and writers keep.
class TDocOLEObject : public TDocObject {
 public:
  explicit TDocOLEObject(TDoc* doc = nullptr) : TDocObject(doc) {}
  bool IsOleObject() const override { return true; }
  std::string NativeData;
  int32_t ObjectKind = 0;  // 1 embedded, 2 link, 3 automatic link, 4 HTML, 5 control ...
  std::string ClassName;
  std::string ObjectName;
};

// Writes the bytes over an existing file of the program's own (truncated; links are not
// followed).
bool WriteOwnFile(const std::string& path, const void* bytes, size_t size);

// Reads a PNG from memory through the class registered for "png"; raises (after freeing the
// half-made picture) when there is no such class or the bytes are not a PNG.
std::unique_ptr<TGraphic> LoadPngFromMemory(const void* bytes, size_t size);
// The bitmap as PNG bytes through the class registered for "png"; empty when there is none.
std::string SaveBitmapAsPng(TBitmap& bitmap);

// ---- The picture memory budget ----
// Owned by the document dispatcher, which installs its own; until then a model-level budget
// over the loaded images of all documents serves (one sixteenth of physical memory).
class IPictureMemory {
 public:
  virtual ~IPictureMemory() = default;
  virtual int64_t Total() const = 0;
  virtual int64_t Budget() const = 0;
  virtual void SetBudget(int64_t bytes) = 0;
  bool Exceeded() const { return Total() > Budget(); }
  // An image was loaded (delta > 0) or unloaded (delta < 0).
  virtual void Count(TDocObjectImage& image, int64_t delta) = 0;
  // While set, StoreData takes the given file as the image's own.
  virtual bool KeepFile() const = 0;
  virtual void SetKeepFile(bool keep) = 0;
  virtual TDocObjectImage* LastPainted() const = 0;
  virtual void SetLastPainted(TDocObjectImage* image) = 0;
  // The image is being freed: forget it.
  virtual void Forget(TDocObjectImage& image) = 0;
  // After a paint of the image: true when there is room, possibly after unloading the least
  // used picture of another document (or another of the same document).
  virtual bool MakeRoom(TDocObjectImage& image) = 0;
};

IPictureMemory& PictureMemory();
IPictureMemory* SetPictureMemory(IPictureMemory* memory);

// ---- The document-I/O seam ----
// Installed at start-up over the one loader and the one writer; tests install stand-ins.

// The saving values that callers of WriteToMemory set (the writer's option record lives in
// the formats layer above).
struct TDocWriteValues {
  int32_t Format = 0;      // format code (0 RTF)
  uint8_t Options = 0;     // the writer's option bits
  bool HasRange = false;   // write Range instead of the whole document
  TDocRange Range{};
};

class IDocumentIO {
 public:
  virtual ~IDocumentIO() = default;
  // Reads RTF bytes into the (windowless, new) document; false on failure.
  virtual bool LoadFromMemory(TDoc& doc, const std::string& bytes) = 0;
  // Writes the document to memory (without a range its whole main text, the last mark
  // included); false on failure.
  virtual bool WriteToMemory(TDoc& doc, const TDocWriteValues& values, std::string& out) = 0;
  // Reads the file into the (new) document through the one loader with the format code (7
  // detects the format); false on failure, after which the caller discards the document.
  virtual bool LoadFile(TDoc& doc, const std::string& fileName, int32_t format) {
    (void)doc;
    (void)fileName;
    (void)format;
    return false;
  }
  // The loader's shared input buffer: its bytes copied aside, and put back, around a load
  // that may run while another load is between two reads of that buffer. The copy may hold
  // deciphered text: it is wiped when freed.
  virtual TSecretBytes SaveInputBuffer() { return {}; }
  virtual void RestoreInputBuffer(const TSecretBytes& saved) { (void)saved; }
};

IDocumentIO* DocumentIO();
IDocumentIO* SetDocumentIO(IDocumentIO* io);
// Writes a range of the document in a format (with the writer's option bits) to memory through
// the installed document I/O; false without one or when the writer fails.
bool WriteRangeToMemory(TDoc& doc, const TDocRange& range, int32_t format, uint8_t options,
                        std::string& out);

}  // namespace qv
