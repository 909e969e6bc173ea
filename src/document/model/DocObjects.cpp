// TDocObjFormatParams, TDocObject, the document's object list, the model-level picture budget
// and the document-I/O seam.
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "document/model/DocObject.h"
#include "document/model/DocPictures.h"
#include "foundation/Bitmap.h"
#include "foundation/Constant.h"
#include "foundation/ProgramFolders.h"
#include "foundation/ServiceSlot.h"

namespace qv {

// Gives document objects their formatting, their place in a document's object list and a shared
// budget for decoded pictures. Adding an object reports its loaded image to the PictureMemory
// service, which can unload it at once. Later paints call MakeRoom, which asks each document for
// its least used loaded object. MakeFillPicture and CopyObject steer StoreData through the
// service's KeepFile flag, so they set it just before the call and restore it after. Parsing and
// writing go through the DocumentIO slot and fail while that slot is empty.
QV_SERVICE_SLOT(IDocumentIO*, DocumentIO)

bool WriteRangeToMemory(TDoc& doc, const TDocRange& range, int32_t format, uint8_t options,
                        std::string& out) {
  IDocumentIO* io = DocumentIO();
  if (!io) return false;
  TDocWriteValues values;
  values.Format = format;
  values.Options = options;
  values.HasRange = true;
  values.Range = range;
  return io->WriteToMemory(doc, values, out);
}

namespace {

struct TShapeName {
  int32_t Id;
  const char* Name;
};

// Searched linearly, so the order of entries doesn't matter. A property whose id is absent here
// has no name and is left out by WriteShapeProperties.
constexpr TShapeName kShapeNames[] = {
    {spidAlignHR, "alignHR"},      {spidHeightHR, "dxHeightHR"},
    {spidWidthHR, "dxWidthHR"},    {spidFilled, "fFilled"},
    {spidHorizRule, "fHorizRule"}, {spidFillColor, "fillColor"},
    {spidLine, "fLine"},           {spidLockAspectRatio, "fLockAspectRatio"},
    {spidNoShadeHR, "fNoshadeHR"}, {spidStandardHR, "fStandardHR"},
    {spidPercentHR, "pctHR"},      {spidShapeType, "shapeType"},
};

// Passed to SetProperty, this value (INT32_MIN) removes the property, so it can't be stored as a
// real value.
constexpr int32_t kNoValue = static_cast<int32_t>(0x80000000u);

// The budget until the dispatcher installs its own: the images loaded now, from which the
// documents with loaded pictures are found.
class TModelPictureMemory : public IPictureMemory {
 public:
  TModelPictureMemory() {
    // The budget is a sixteenth of physical memory, so 16 GiB of RAM gives 1 GiB. If either query
    // fails, it is 1 << 28 bytes, or 256 MiB.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    budget_ = pages > 0 && size > 0 ? int64_t{pages} * size / 16 : int64_t{1} << 28;
  }
  int64_t Total() const override { return total_; }
  int64_t Budget() const override { return budget_; }
  void SetBudget(int64_t bytes) override { budget_ = bytes; }
  // Keeps the running total and the list of loaded images in step. An image leaves the list only
  // if it is already marked Unloaded, so LoadOrUnload sets that flag before it reports the
  // negative size.
  void Count(TDocObjectImage& image, int64_t delta) override {
    total_ += delta;
    auto it = std::find(loaded_.begin(), loaded_.end(), &image);
    if (delta > 0 && it == loaded_.end()) loaded_.push_back(&image);
    if (delta < 0 && it != loaded_.end() && image.Unloaded) loaded_.erase(it);
  }
  bool KeepFile() const override { return keepFile_; }
  void SetKeepFile(bool keep) override { keepFile_ = keep; }
  TDocObjectImage* LastPainted() const override { return lastPainted_; }
  void SetLastPainted(TDocObjectImage* image) override { lastPainted_ = image; }
  // Drops the raw pointers to an image that is being destroyed; a stale one would be dereferenced
  // by a later MakeRoom.
  void Forget(TDocObjectImage& image) override {
    if (lastPainted_ == &image) lastPainted_ = nullptr;
    loaded_.erase(std::remove(loaded_.begin(), loaded_.end(), &image), loaded_.end());
  }
  // Decides whether a just painted image may stay loaded, unloading at most one other picture per
  // call. A false result tells Paint to unload the image itself.
  bool MakeRoom(TDocObjectImage& image) override {
    if (image.Unloaded || !Exceeded()) return true;
    // The documents that hold loaded pictures, each asked once.
    std::vector<TDoc*> docs;
    for (TDocObjectImage* loaded : loaded_) {
      // An image without an owner or a document is passed over, so it can't be chosen for
      // unloading.
      TDoc* doc = loaded->Owner ? loaded->Owner->Doc : nullptr;
      if (doc && std::find(docs.begin(), docs.end(), doc) == docs.end()) docs.push_back(doc);
    }
    TDocObject* candidate = nullptr;
    for (TDoc* doc : docs) {
      TDocObject* least = doc->LeastUsedLoadedObject(image.Owner);
      if (least && (!candidate || least->Image().UseCount < candidate->Image().UseCount))
        candidate = least;
    }
    if (!candidate) return false;
    // An image painted twice in a row wins whatever the counts. Otherwise the candidate must have
    // been used less: with a candidate at 5 uses and this image at 3, the candidate stays and the
    // call returns false.
    if (lastPainted_ != &image && candidate->Image().UseCount >= image.UseCount) return false;
    candidate->Image().LoadOrUnload(true);
    return true;
  }

 private:
  int64_t total_ = 0;
  int64_t budget_;
  bool keepFile_ = false;
  TDocObjectImage* lastPainted_ = nullptr;
  std::vector<TDocObjectImage*> loaded_;
};

}  // namespace

QV_SERVICE_SLOT_WITH_DEFAULT(IPictureMemory, PictureMemory, TModelPictureMemory)

const char* ShapePropertyName(int32_t id) {
  for (const TShapeName& n : kShapeNames)
    if (n.Id == id) return n.Name;
  return nullptr;
}

// ---- TDocObjFormatParams ----

int32_t TDocObjFormatParams::GetProperty(int32_t id) const {
  // The binary search relies on Shape being sorted by id, which SetProperty maintains. An id that
  // isn't stored reads as its default.
  auto it = std::lower_bound(Shape.begin(), Shape.end(), id,
                             [](const auto& pair, int32_t key) { return pair.first < key; });
  return it != Shape.end() && it->first == id ? it->second : ShapePropertyDefault(id);
}

void TDocObjFormatParams::SetProperty(int32_t id, int32_t value) {
  auto it = std::lower_bound(Shape.begin(), Shape.end(), id,
                             [](const auto& pair, int32_t key) { return pair.first < key; });
  const bool present = it != Shape.end() && it->first == id;
  // Defaults are not stored, so setting one erases the entry. This keeps Equals meaningful, since
  // it compares the Shape lists entry by entry.
  if (value == kNoValue || value == ShapePropertyDefault(id)) {
    if (present) Shape.erase(it);
  } else if (present) {
    it->second = value;
  } else {
    Shape.insert(it, {id, value});
  }
}

bool TDocObjFormatParams::Equals(const TDocObjFormatParams& o) const {
  return Width == o.Width && Height == o.Height && ScaleX == o.ScaleX && ScaleY == o.ScaleY &&
         FitToPage == o.FitToPage && FitScale == o.FitScale && Shape == o.Shape;
}

// Wraps the text in a minimal RTF picture, loads it into a temporary document and takes the format
// of the first object found. On any failure these parameters stay unchanged.
bool TDocObjFormatParams::ParsePictureProperties(const std::string& text) {
  IDocumentIO* io = DocumentIO();
  if (!io) return false;
  TDoc doc(true);
  if (!io->LoadFromMemory(doc, "{\\rtf1\\ansi{\\pict{\\*\\picprop" + text + "}}}")) return false;
  if (doc.Objects.Count() == 0) return false;
  Assign(static_cast<TDocObject*>(doc.Objects.Get(0))->Format);
  return true;
}

void TDocObjFormatParams::WriteShapeProperties(std::string& out) const {
  for (const auto& [id, value] : Shape)
    if (const char* name = ShapePropertyName(id))
      out += "{\\sp{\\sn " + std::string(name) + "}{\\sv " + std::to_string(value) + "}}";
}

// ---- TDocObject ----

TDocObject::TDocObject(TDoc* doc)
    : THandleObject(kKind), Doc(doc), image_(std::make_unique<TDocObjectImage>(this)) {}

TDocObject::~TDocObject() = default;

// Exchanges the images and repoints Owner on both sides, because painting and the budget reach the
// document through it. Either pointer may be null.
void TDocObject::SwapImage(std::unique_ptr<TDocObjectImage>& other) {
  std::swap(image_, other);
  if (image_) image_->Owner = this;
  if (other) other->Owner = nullptr;
}

const std::string& TDocObject::PictureFile() const {
  return image_->File;
}

// The mere presence of a percent, height or width rule property is enough, whatever its value;
// spidHorizRule must also be positive.
bool TDocObject::IsHorizontalRule() const {
  for (const auto& [id, value] : Format.Shape) {
    if (id == spidPercentHR || id == spidHeightHR || id == spidWidthHR) return true;
    if (id == spidHorizRule && value > 0) return true;
  }
  return false;
}

void TDocObject::DisplaySize(int32_t& width, int32_t& height) const {
  auto pixels = [this](int32_t twips) {
    const int64_t dpi = Doc && Doc->ScreenDpi > 0 ? Doc->ScreenDpi : 96;
    // Twips are 1/1440 inch, and adding 720 rounds to nearest: 100 twips at 96 dpi is (9600 + 720)
    // / 1440 = 7 pixels.
    const int64_t v = (int64_t{twips} * dpi + 720) / 1440;
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 4000));
  };
  width = pixels(Format.Width);
  height = pixels(Format.Height);
}

void TDocObject::GetScale(int& sx, int& sy) const {
  if (Format.FitToPage) {
    sx = sy = Format.FitScale;
  } else {
    sx = Format.ScaleX;
    sy = Format.ScaleY;
  }
}

void TDocObject::Paint(gdi::HDC dc, const TRect& rect, TColorRef textColor, int flags) {
  image_->Paint(dc, rect, textColor, flags);
}

// Replaces the image with a single PNG pixel in the fill colour, which painting then stretches
// over the object's rectangle.
bool TDocObject::MakeFillPicture() {
  TBitmap pixel;
  pixel.ApplyPixelFormat(pf24bit);
  pixel.ApplySize(1, 1);
  const uint32_t color = static_cast<uint32_t>(Format.GetProperty(spidFillColor));
  uint8_t* row = pixel.ScanLine(0);
  // The colour holds red in its low byte, while the bitmap row wants blue first: 0xFF8040 is
  // stored as FF, 80, 40.
  row[0] = static_cast<uint8_t>(color >> 16);  // blue, green, red
  row[1] = static_cast<uint8_t>(color >> 8);
  row[2] = static_cast<uint8_t>(color);
  const std::string png = SaveBitmapAsPng(pixel);
  if (png.empty()) return false;
  TDocObjectImage& image = *image_;
  // The old decoded picture must go before Kind and the file change, since StoreData leaves it in
  // place and it would go on being painted.
  image.LoadOrUnload(true);
  image.Kind = ikPng;
  if (image.ReadHandle >= 0) {
    close(image.ReadHandle);
    image.ReadHandle = -1;
  }
  if (image.File.empty()) image.File = CreateUniqueTempFile(".png");
  if (image.File.empty()) return false;
  // Written over the image's own file, which it keeps.
  if (!WriteOwnFile(image.File, png.data(), png.size())) return false;
  image.ColorCountCache = 0;
  IPictureMemory& memory = PictureMemory();
  const bool keep = memory.KeepFile();
  // With the flag set, StoreData adopts the file just written instead of copying it to a new one.
  memory.SetKeepFile(true);
  const bool stored = image.StoreData(image.File, nullptr, 0);
  memory.SetKeepFile(keep);
  return stored;
}

// ---- The document's objects ----

void TDoc::AddObject(TDocObject* object) {
  Objects.Add(object);
  object->Doc = this;
  TDocObjectImage& image = object->Image();
  if (image.Unloaded) return;
  image.CountLoaded();
  // Over budget, the newcomer itself is unloaded; its file stays, so a later paint can decode it
  // again.
  if (PictureMemory().Exceeded()) image.LoadOrUnload(true);
}

void TDoc::RemoveObject(TDocObject* object) {
  object->Image().LoadOrUnload(true);
  Objects.Remove(object);
  delete object;
}

// Scans from the end with a strict comparison, so the later object wins a tie: use counts 3, 1, 1
// select index 2. Returns null when nothing but the skipped object is loaded.
TDocObject* TDoc::LeastUsedLoadedObject(const TDocObject* skip) const {
  TDocObject* best = nullptr;
  for (int32_t i = Objects.Count() - 1; i >= 0; --i) {
    auto* object = static_cast<TDocObject*>(Objects.Get(i));
    if (!object || object == skip || object->Image().Unloaded) continue;
    if (!best || object->Image().UseCount < best->Image().UseCount) best = object;
  }
  return best;
}

// Copies format, OLE data and picture file into a new object that this document owns. The decoded
// picture and the use count are not carried over.
TDocObject* TDoc::CopyObject(const TDocObject& source) {
  TDocObject* copy = source.IsOleObject() ? static_cast<TDocObject*>(new TDocOLEObject(this))
                                          : new TDocPicture(this);
  copy->Format.Assign(source.Format);
  if (source.IsOleObject()) {
    const auto& from = static_cast<const TDocOLEObject&>(source);
    auto& to = static_cast<TDocOLEObject&>(*copy);
    to.NativeData = from.NativeData;
    to.ObjectKind = from.ObjectKind;
    to.ClassName = from.ClassName;
    to.ObjectName = from.ObjectName;
  }
  const TDocObjectImage& from = source.Image();
  TDocObjectImage& to = copy->Image();
  // Kind has to be set before StoreData, which derives the new file's extension from it.
  to.Kind = from.Kind;
  to.MapMode = from.MapMode;
  to.ExtentX = from.ExtentX;
  to.ExtentY = from.ExtentY;
  to.WmfBits = from.WmfBits;
  to.ColorCountCache = from.ColorCountCache;
  // The copy gets a file of its own: the first of the two to be freed deletes its file.
  if (!from.File.empty()) {
    const bool keep = PictureMemory().KeepFile();
    // Clearing the flag makes StoreData duplicate the bytes; with it set, both images would share
    // one path.
    PictureMemory().SetKeepFile(false);
    to.StoreData(from.File, nullptr, 0);
    PictureMemory().SetKeepFile(keep);
  }
  Objects.Add(copy);
  return copy;
}

}  // namespace qv
