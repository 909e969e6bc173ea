// Picture files into picture objects, fitting, and the picture workers with their steps.
#include "document/editing/PictureFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "document/editing/ActionEntry.h"
#include "document/editing/EditServices.h"
#include "document/editing/FormatSteps.h"
#include "document/editing/Operations.h"
#include "document/structure/Selection.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/ColorReduce.h"
#include "foundation/FormatText.h"
#include "foundation/Links.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Picture.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Streams.h"
#include "foundation/WinHelpers.h"

namespace qv {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG numbers come most significant byte first, so 00 00 01 00 gives 256. Four bytes must be
// readable at p. The first three are widened to unsigned before shifting, so a high byte of 0x80
// or more does not overflow a signed int.
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The bytes of a regular file (at most kMaxPictureFileBytes); false when it is none or
// cannot be read. Never blocks on a FIFO.
bool ReadPictureFileBytes(const std::string& path, std::string& bytes) {
  // With O_NONBLOCK a FIFO opens without waiting for a writer, and the S_ISREG test below then
  // turns it down.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The size limit is tested before the buffer is resized, so an oversized file never causes a
  // large allocation.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxPictureFileBytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // One read may deliver less than asked for, so each pass goes on at done. The resize
    // afterwards trims the buffer to what arrived.
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
  }
  close(fd);
  return ok;
}

// The position in the table is the kind number that LoadPictureByKind switches on, so both must
// keep the same order: 3 is jpg, 5 is png. Kinds from 10 up give nullptr.
const char* ClassExtension(uint8_t kind) {
  static const char* const kExtensions[10] = {"bmp", "emf", "wmf", "jpg", "gif",
                                              "png", "tif", "pcd", "pcx", "tga"};
  return kind < 10 ? kExtensions[kind] : nullptr;
}

// A picture of the kind's registered class read from the bytes; nullptr when there is no
// such class or it cannot read them.
std::unique_ptr<TGraphic> ReadGraphic(uint8_t kind, const std::string& bytes) {
  const char* ext = ClassExtension(kind);
  const TGraphicClass* cls = ext ? FileFormats().FindByExtension(ext) : nullptr;
  // The stream takes a 32-bit size, so longer data is refused before the cast below could wrap.
  if (!cls || bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  try {
    std::unique_ptr<TGraphic> graphic = cls->Create();
    TResourceStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    graphic->LoadFromStream(stream);
    if (graphic->IsEmpty()) return nullptr;
    return graphic;
  } catch (...) {
    // A decoder that throws counts as "not this kind", which lets LoadPictureFile go on to the
    // next one.
    return nullptr;
  }
}

// A decoded raster picture as PNG data: kept as a palette bitmap when it has few colours.
bool StoreAsPng(TDocPicture& picture, TGraphic& graphic) {
  const TGraphicClass* png = FileFormats().FindByExtension("png");
  if (!png) return false;
  try {
    TBitmap bitmap;
    // A bitmap is assigned directly; any other graphic is first drawn at its own size onto a
    // 24-bit surface.
    if (auto* source = dynamic_cast<TBitmap*>(&graphic)) {
      bitmap.Assign(source);
    } else {
      bitmap.ApplyPixelFormat(pf24bit);
      bitmap.ApplySize(graphic.WidthValue(), graphic.HeightValue());
      bitmap.Canvas().StretchGraphic(TRect{0, 0, graphic.WidthValue(), graphic.HeightValue()}, &graphic);
    }
    StoreAsPaletteBitmap(bitmap);
    std::unique_ptr<TGraphic> decoded = png->Create();
    decoded->Assign(&bitmap);
    TMemoryStream stream;
    decoded->SaveToStream(stream);
    TDocObjectImage& image = picture.Image();
    image.Kind = ikPng;
    if (!image.StoreData("", stream.Memory(), static_cast<size_t>(stream.Size()))) return false;
    // The picture is handed over only after its data was stored. The caller reads the pixel size
    // from it.
    image.Picture = std::move(decoded);
    return true;
  } catch (...) {
    return false;
  }
}

// Converts kinds 0, 4 and 6 to 9 to PNG data, while JPEG, PNG and metafiles are stored under their
// path. False means that this kind did not work and another may be tried.
bool LoadPictureByKind(TDoc& doc, TDocPicture& picture, uint8_t kind, const std::string& path,
                       const std::string& bytes, uint8_t flags) {
  TDocObjectImage& image = picture.Image();
  std::unique_ptr<TGraphic> graphic = ReadGraphic(kind, bytes);
  if (!graphic) return false;
  switch (kind) {
    case 0: case 4: case 6: case 7: case 8: case 9:
      if (!StoreAsPng(picture, *graphic)) return false;
      break;
    case 5:
    case 3:
      image.Kind = kind == 5 ? ikPng : ikJpeg;
      if (!image.StoreData(path, nullptr, 0)) return false;
      image.Picture = std::move(graphic);
      break;
    case 1:
    case 2: {
      image.Kind = ikMetafile;
      image.WmfBits = kind == 2;
      if (!image.StoreData(path, nullptr, 0)) return false;
      // The metafile's size in 96-DPI pixels, as twips.
      picture.Format.Width = graphic->WidthValue() * 15;
      picture.Format.Height = graphic->HeightValue() * 15;
      image.Picture = std::move(graphic);
      // Returns here because the conversion at the end would overwrite the size just set from the
      // fixed 15 twips per pixel.
      return true;
    }
    default:
      return false;
  }
  // The size must be taken before the next step, which may drop the decoded picture.
  picture.Format.Width = doc.DialogPixelsToTwips(image.Picture->WidthValue());
  picture.Format.Height = doc.DialogPixelsToTwips(image.Picture->HeightValue());
  if ((flags & kPictureUndecoded) && image.Kind == ikJpeg) image.Picture.reset();
  return true;
}

// Hands the present selection and caret to the current operation's post actions. Both workers call
// it last, even when no picture changed.
void KeepPictureSelection(TDoc& doc) {
  TPostActions& post = doc.CurrentPostActions();
  post.Selection->Assign(*doc.Selection);
  post.Caret = doc.Caret;
}

// A paragraph index outside the document is ignored, so a step may carry one without harm.
void RebreakObjectParagraph(TDoc& doc, int32_t par) {
  if (par < 0 || par >= doc.ParCount()) return;
  doc.NoteRepaginationFrom(par);
  doc.Par(par)->RebuildLines(false, 0);
}

// Steps keep a handle, not a pointer, and resolve it on each run. An object that is gone then
// raises an exception instead of being reached through a stale pointer.
TDocObject& StepObject(uint32_t handle) {
  TDocObject* object = HandleTo<TDocObject>(handle);
  if (!object) throw Exception("The object of the step no longer exists");
  return *object;
}

}  // namespace

// Each test checks the size before it reads. A JPEG is known by the identifier at offset 6, after
// the start marker, the segment marker and the segment length, hence 6 + 4 = 10 bytes. One that
// begins with another segment yields kNoPictureType.
uint8_t PictureKindOfBytes(const uint8_t* data, size_t size) {
  if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return 5;
  if (size >= 3 && std::memcmp(data, "GIF", 3) == 0) return 4;
  if (size >= 10 && (std::memcmp(data + 6, "JFIF", 4) == 0 || std::memcmp(data + 6, "Exif", 4) == 0))
    return 3;
  return kNoPictureType;
}

// Needs 24 bytes: 8 of signature, 4 of chunk length, 4 of chunk name, then width at 16 and height
// at 20. The outputs are written only on success.
bool PngHeaderSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  if (size < 24 || std::memcmp(data, kPngSignature, 8) != 0) return false;
  if (BigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  const uint32_t w = BigEndian32(data + 16);
  const uint32_t h = BigEndian32(data + 20);
  if (w == 0 || h == 0 || w > 65536 || h > 65536) return false;
  // The product is taken in 64 bits, since 65536 x 65536 no longer fits in 32.
  if (int64_t{w} * h > MaxPicturePixels()) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

TDocPicture* LoadPictureFile(TDoc& doc, const std::string& fileName, uint8_t kind, uint8_t flags) {
  const bool quiet = flags & kPictureQuiet;
  // 1. The file, moved to the program's drive in portable mode.
  const std::string path = PortableDrivePath(fileName);
  std::string bytes;
  if (!ReadPictureFileBytes(path, bytes)) {
    if (!quiet) ShowError(FormatText("Cannot open file \"%s\".", {path}));
    return nullptr;
  }
  // 2. The picture, and 3. its kind.
  auto picture = std::make_unique<TDocPicture>(&doc);
  const auto* head = reinterpret_cast<const uint8_t*>(bytes.data());
  // 24 bytes are enough for both the kind test and PngHeaderSize.
  const size_t headSize = std::min<size_t>(bytes.size(), 24);
  if (kind == kPictureDetect || kind == kPictureDetectAlt) {
    kind = PictureKindOfBytes(head, headSize);
    // Content decides first; the path is consulted only when the bytes are not recognised.
    if (kind == kNoPictureType) kind = PictureTypeOfFile(path);
  }
  // 4. The data: a PNG kept undecoded when asked and its header holds up; else decoded by
  // the kind, then by every other kind in order.
  bool loaded = false;
  int32_t w = 0;
  int32_t h = 0;
  if ((flags & kPictureUndecoded) && PngHeaderSize(head, headSize, w, h)) {
    picture->Image().Kind = ikPng;
    loaded = picture->Image().StoreData(path, nullptr, 0);
    picture->Format.Width = doc.DialogPixelsToTwips(w);
    picture->Format.Height = doc.DialogPixelsToTwips(h);
  } else {
    loaded = LoadPictureByKind(doc, *picture, kind, path, bytes, flags);
    // A wrong kind is not fatal: if kind 5 fails, 0 to 4 and then 6 to 9 are tried, and the first
    // that loads wins.
    for (uint8_t other = 0; !loaded && other <= 9; ++other)
      if (other != kind) loaded = LoadPictureByKind(doc, *picture, other, path, bytes, flags);
  }
  // 5. Into the document, or freed with its message.
  if (!loaded) {
    if (!quiet) ShowError(FormatText("Error opening picture \"%s\".", {path}));
    return nullptr;
  }
  TDocObjectImage& image = picture->Image();
  // Set when only the data is held, as for an undecoded PNG or a JPEG whose decoded picture was
  // dropped.
  image.Unloaded = !image.Picture;
  // The unique_ptr lets go here, so the picture is not freed on return and stays with the
  // document.
  TDocPicture* result = picture.release();
  doc.AddObject(result);
  return result;
}

// Shrinks but never enlarges, with one scale for both directions. A 6000 x 3000 picture in a 3000
// x 2000 area gives a = 50 and b = 67, so both scales become 50. A side of zero size counts as 100
// and avoids the division.
void ScalePictureToFit(TDoc& doc, TDocObject& picture, int32_t width, int32_t height) {
  (void)doc;
  const int32_t w = picture.Format.Width;
  const int32_t h = picture.Format.Height;
  const int32_t a = w > 0 ? std::min(100, MulDiv(width, 100, w)) : 100;
  const int32_t b = h > 0 ? std::min(100, MulDiv(height, 100, h)) : 100;
  picture.Format.ScaleX = picture.Format.ScaleY = std::min(a, b);
}

void UsableWidthAtCaret(TDoc& doc, int32_t& width, int32_t& height) {
  TSection* section = doc.SectionOfParagraph(doc.Caret.Par);
  // The setup is copied by value, so it outlives the temporary section that supplies the defaults
  // when the caret has none.
  const TPageSetup setup = section ? section->PageSetup : TSection().PageSetup;
  height = setup.PageHeight - setup.MarginTop - setup.MarginBottom;
  IDocLayout* layout = DocLayout();
  if (!layout || !layout->CaretLineTextWidth(doc, width))
    width = setup.PageWidth - setup.MarginLeft - setup.MarginRight;
}

// ---- Steps ----

TFormatObjOperation::TFormatObjOperation(TDoc& doc, TDocObject& object,
                                         const TDocObjFormatParams& format, int32_t par)
    : TSubOperation(doc), Object(object.Handle()), Stored(format), Par(par) {}

// Stored starts as the new format, and the swap leaves the replaced one in it. Running the step
// again therefore turns the change back, so one method serves both directions.
void TFormatObjOperation::Undo() {
  TDocObject& object = StepObject(Object);
  std::swap(object.Format, Stored);
  RebreakObjectParagraph(*Doc, Par);
  // The fill picture is made after the swap, so that it follows the format now in force.
  if (object.IsHorizontalRule()) object.MakeFillPicture();
}

TChangeObjImageOperation::TChangeObjImageOperation(TDoc& doc, TDocObject& object,
                                                   std::unique_ptr<TDocObjectImage> image,
                                                   int32_t par)
    : TSubOperation(doc), Object(object.Handle()), Stored(std::move(image)), Par(par) {}

// Works by exchange like the format step: afterwards Stored holds the image that was replaced.
void TChangeObjImageOperation::Undo() {
  TDocObject& object = StepObject(Object);
  if (!Stored) throw Exception("No image to exchange");
  object.Image().LoadOrUnload(true);
  object.SwapImage(Stored);
  // A listed object is removed and added again, so that AddObject sees it with its new image. One
  // that is not listed stays out.
  if (Doc->Objects.Contains(&object)) {
    Doc->Objects.Remove(&object);
    Doc->AddObject(&object);
  }
  RebreakObjectParagraph(*Doc, Par);
}

// ---- Workers ----

bool FormatPictures(TDoc& doc, const std::vector<TDocObjFormatParams>& formats,
                    std::vector<TDocObject*> objects) {
  if (objects.empty()) ObjectsInSelection(doc, &objects, nullptr, okObjects | okRules);
  bool changed = false;
  // Objects and formats pair up by index and the shorter list ends the loop: three objects with
  // two formats change only the first two.
  for (size_t i = 0; i < objects.size() && i < formats.size(); ++i) {
    TDocObject* object = objects[i];
    // An object that already has the format gets no step, so it does not count as a change either.
    if (!object || object->Format.Equals(formats[i])) continue;
    RecordStep(doc, std::make_unique<TFormatObjOperation>(doc, *object, formats[i], object->ParIndex));
    changed = true;
  }
  KeepPictureSelection(doc);
  return changed;
}

// The target is 2 to the power n + 1, from 2 colours for n = 0 to 256 for n = 7. With n = 3 only
// pictures of more than 16 colours are worked on, and OLE objects are left alone.
bool ReducePictureColors(TDoc& doc, int32_t n) {
  n = std::clamp(n, 0, 7);
  const int32_t colors = 1 << (n + 1);
  std::vector<TDocObject*> objects;
  ObjectsInSelection(doc, &objects, nullptr, okObjects);
  std::vector<TDocObject*> work;
  for (TDocObject* object : objects)
    if (!object->IsOleObject() && object->Image().ColorCount() > colors) work.push_back(object);
  IEditShell* shell = EditShell();
  bool changed = false;
  int32_t number = 0;
  for (TDocObject* object : work) {
    ++number;
    TDocObjectImage& old = object->Image();
    int32_t w = 0;
    int32_t h = 0;
    old.LoadOrUnload(false);
    // A metafile is rendered at its display size, other images at the pixel size of the decoded
    // picture.
    if (old.Kind == ikMetafile) {
      object->DisplaySize(w, h);
    } else if (old.Picture) {
      w = old.Picture->WidthValue();
      h = old.Picture->HeightValue();
    }
    std::unique_ptr<TBitmap> bitmap = old.RenderBitmap(w, h);
    if (!bitmap) continue;
    if (shell)
      shell->BeginProgress(work.size() == 1 ? std::string("Processing image ...")
                                            : FormatText("Processing image %d of %d ...",
                                                         {number, static_cast<int32_t>(work.size())}),
                           bitmap->HeightValue());
    std::unique_ptr<TBitmap> reduced = MakeCompactBitmap(*bitmap, n);
    // Progress is ended before the result is tested, so a failed reduction does not leave it open.
    if (shell) shell->EndProgress(true);
    if (!reduced) continue;
    StoreAsPaletteBitmap(*reduced);
    const std::string png = SaveBitmapAsPng(*reduced);
    // Until the step is recorded the object keeps its old image, so each failure just skips to the
    // next picture.
    if (png.empty()) continue;
    auto image = std::make_unique<TDocObjectImage>(nullptr);
    image->Kind = ikPng;
    if (!image->StoreData("", png.data(), png.size())) continue;
    // This is the target number itself, such as 16 for n = 3, not a count of the colours the
    // bitmap uses.
    image->ColorCountCache = colors;
    auto step = std::make_unique<TChangeObjImageOperation>(doc, *object, std::move(image),
                                                           object->ParIndex);
    // Taken before the move, which empties step. The use below relies on the recorded step staying
    // alive after RecordStep.
    TChangeObjImageOperation* recorded = step.get();
    RecordStep(doc, std::move(step));
    if (PictureMemory().Exceeded() && recorded->Stored) recorded->Stored->LoadOrUnload(true);
    changed = true;
  }
  KeepPictureSelection(doc);
  return changed;
}

// The numbers and argument positions are a contract with the callers: 23 takes the formats at 0
// and optionally the objects at 1, and 56 takes n at 0.
void RegisterPictureWorkers() {
  SetActionWorker(23, TActionWorker([](TActionCall& call) {
                    const auto* objects = call.Args.Find<std::vector<TDocObject*>>(1);
                    // Without an object list an empty one is passed, which makes FormatPictures
                    // fall back to the selection.
                    return FormatPictures(call.Doc, call.Args.Get<const std::vector<TDocObjFormatParams>>(0),
                                          objects ? *objects : std::vector<TDocObject*>());
                  }));
  SetActionWorker(56, TActionWorker([](TActionCall& call) {
                    return ReducePictureColors(call.Doc, call.Args.Get<const int32_t>(0));
                  }));
}

}  // namespace qv
