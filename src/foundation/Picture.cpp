/*
 * Lets a picture hold one graphic of a registered format and finds the graphic's class by file
 * extension or stored class name. Every replacement of the graphic goes through TPicture::Install,
 * which takes ownership and forwards the graphic's change event to the picture. Loading fills a
 * new graphic before installing it, so the current one survives until the new one is complete.
 * TGraphic's file methods only open a file stream and leave the format to the stream methods.
 */
#include "foundation/Picture.h"

#include <utility>

#include "foundation/Bitmap.h"
#include "foundation/CompareText.h"
#include "foundation/Components.h"
#include "foundation/FormReader.h"
#include "foundation/JpegImage.h"
#include "foundation/Metafile.h"
#include "foundation/Streams.h"

namespace qv {

// ---- TGraphicClass, TGraphic ----

const char* TGraphicClass::Name() const {
  return Info().Name;
}

bool TGraphicClass::InheritsFrom(const TGraphicClass& other) const {
  return Info().InheritsFrom(other.Info());
}

const TClassInfo& TGraphic::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TGraphic, TPersistent>("TGraphic");
  return info;
}

const TClassInfo& TGraphic::ClassType() const {
  return StaticClass();
}

void TGraphic::DefineStoredData(TReader& reader) {
  reader.ReadBinaryIfNamed("Data", [this](TStream& stream) { ReadStoredData(stream); });
}

void TGraphic::ApplyTransparent(bool value) {
  // Setting the same value again raises no change event.
  if (value == Transparent) return;
  Transparent = value;
  Changed();
}

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}

// ---- TFileFormats ----

void TFileFormats::Register(std::string_view extension, const TGraphicClass& graphicClass) {
  // Extensions are kept in lower case and without a dot, as lookups expect. The class is stored by
  // address and must outlive the table.
  entries_.push_back({&graphicClass, LowerCaseLocale(extension)});
}

const TGraphicClass* TFileFormats::FindByExtension(std::string_view extension) const {
  const std::string lower = LowerCaseLocale(extension);
  // Searches from the newest entry, so a later registration for the same extension overrides a
  // built-in one.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->Extension == lower) return it->GraphicClass;
  return nullptr;
}

const TGraphicClass* TFileFormats::FindByClassName(std::string_view className) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (className == it->GraphicClass->Name()) return it->GraphicClass;
  return nullptr;
}

void TFileFormats::Truncate(size_t count) {
  // A larger count is ignored, because resize would then add entries that nobody registered.
  if (count < entries_.size()) entries_.resize(count);
}

TFileFormats& FileFormats() {
  static TFileFormats formats = [] {
    TFileFormats f;
    f.Register("wmf", GraphicClassOf<TMetafile>());
    f.Register("emf", GraphicClassOf<TMetafile>());
    f.Register("bmp", GraphicClassOf<TBitmap>());
    f.Register("jpeg", GraphicClassOf<TJPEGImage>());
    f.Register("jpg", GraphicClassOf<TJPEGImage>());
    return f;
  }();
  return formats;
}

std::string PictureExtension(std::string_view fileName) {
  const size_t sep = fileName.find_last_of("/\\:");
  const size_t start = sep == std::string_view::npos ? 0 : sep + 1;
  const size_t dot = fileName.rfind('.');
  // A dot before the last separator belongs to a folder: in "C:\a.b\pic" the dot is at 4 and the
  // name starts at 7, so the result is empty. "x.tar.gz" gives "gz".
  if (dot == std::string_view::npos || dot < start) return {};
  return std::string(fileName.substr(dot + 1));
}

// ---- TPicture ----

TPicture::~TPicture() = default;

// The old graphic is destroyed here, so references to it end. The handler captures this picture,
// and the change is announced even when the new graphic is null.
void TPicture::Install(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  if (graphic_) graphic_->OnChange = [this](TGraphic&) { Changed(); };
  Changed();
}

void TPicture::SetGraphic(TGraphic* graphic) {
  std::unique_ptr<TGraphic> copy;
  if (graphic) {
    // The copy is finished before Install frees the old graphic, so passing the picture's own
    // graphic works. The caller keeps its object.
    copy = graphic->GraphicClass().Create();
    copy->Assign(graphic);
  }
  Install(std::move(copy));
}

// A graphic of the class or one derived from it stays; anything else is replaced by a new one and
// its content is dropped.
void TPicture::ForceGraphicClass(const TGraphicClass& graphicClass) {
  if (graphic_ && graphic_->ClassType().InheritsFrom(graphicClass.Info())) return;
  Install(graphicClass.Create());
}

TBitmap& TPicture::Bitmap() {
  ForceGraphicClass(GraphicClassOf<TBitmap>());
  // The cast relies on the call above, which leaves a TBitmap or a descendant in place.
  return static_cast<TBitmap&>(*graphic_);
}

void TPicture::Assign(TPersistent* source) {
  if (!source) {
    SetGraphic(nullptr);
  } else if (auto* picture = dynamic_cast<TPicture*>(source)) {
    SetGraphic(picture->Graphic());
  } else if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(graphic);
  } else {
    // For other types the source is asked to copy itself through its AssignTo.
    TPersistent::Assign(source);
  }
}

void TPicture::AssignTo(TPersistent* dest) {
  auto* destGraphic = dynamic_cast<TGraphic*>(dest);
  // Class records are compared by address, so only the exact same class matches, not a descendant.
  if (graphic_ && destGraphic && &destGraphic->ClassType() == &graphic_->ClassType()) {
    destGraphic->Assign(graphic_.get());
    return;
  }
  TPersistent::AssignTo(dest);
}

void TPicture::DefineStoredData(TReader& reader) {
  reader.ReadBinaryIfNamed("Data", [this](TStream& stream) { ReadStoredData(stream); });
}

void TPicture::LoadFromFile(const std::string& fileName) {
  const std::string ext = PictureExtension(fileName);
  const TGraphicClass* cls = FileFormats().FindByExtension(ext);
  if (!cls)
    throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  std::unique_ptr<TGraphic> graphic = cls->Create();
  graphic->LoadFromFile(fileName);  // a failure leaves the picture as it was
  Install(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) {
  // Writes the graphic's own format whatever the extension says; an empty picture creates no file.
  if (graphic_) graphic_->SaveToFile(fileName);
}

// The data is a length byte, that many bytes of class name, then the graphic's own data: a
// seven-letter name takes eight bytes.
void TPicture::ReadStoredData(TStream& stream) {
  uint8_t length = 0;
  stream.ReadExact(&length, 1);
  std::string name(length, '\0');
  if (length) stream.ReadExact(name.data(), length);
  const TGraphicClass* cls = FileFormats().FindByClassName(name);
  // An unregistered class leaves the picture unchanged and the remaining data unread.
  if (!cls) return;
  std::unique_ptr<TGraphic> graphic = cls->Create();
  graphic->ReadStoredData(stream);
  Install(std::move(graphic));
}

int32_t TPicture::WidthValue() const {
  return graphic_ ? graphic_->WidthValue() : 0;
}

int32_t TPicture::HeightValue() const {
  return graphic_ ? graphic_->HeightValue() : 0;
}

void TPicture::Changed() {
  if (OnChange) OnChange(*this);
}

}  // namespace qv
