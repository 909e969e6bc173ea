// The picture-format registry and the picture holder.
//
// TFileFormats maps a file extension (lower case, without the dot) to a picture class; one
// process-wide registry (FileFormats()) is filled at start-up in this order: "wmf", "emf",
// "bmp", "jpeg", "jpg" by the graphics module, then whatever the picture modules register. Later
// registrations win: look-ups search from the last entry back. TPicture holds one picture of
// any registered class (or none) and reports every change of it through its own OnChange.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/Graphic.h"

namespace qv {

class TBitmap;

// A picture file or class that no registered picture class reads.
QV_EXCEPTION_CLASS(EInvalidGraphic, Exception);

struct TFileFormat {
  const TGraphicClass* GraphicClass = nullptr;
  std::string Extension;  // lower case, no dot
};

class TFileFormats {
 public:
  // Appends an entry (the extension is kept lower-cased).
  void Register(std::string_view extension, const TGraphicClass& graphicClass);
  // The class of the latest registration of the extension (compared without case); nullptr.
  const TGraphicClass* FindByExtension(std::string_view extension) const;
  // The latest registered class whose name equals the text exactly; nullptr.
  const TGraphicClass* FindByClassName(std::string_view className) const;
  const std::vector<TFileFormat>& Entries() const { return entries_; }
  // Drops entries past count (tests undo their registrations).
  void Truncate(size_t count);

 private:
  std::vector<TFileFormat> entries_;
};

// The process-wide registry, with the graphics module's registrations made on first use.
TFileFormats& FileFormats();

// The text after the last "." that follows the last "/", "\" or ":" of the name; empty when
// there is none.
std::string PictureExtension(std::string_view fileName);

class TPicture : public TPersistent {
 public:
  TPicture() = default;
  ~TPicture() override;

  std::function<void(TPicture&)> OnChange;

  TGraphic* Graphic() const { return graphic_.get(); }
  // A new instance of graphic's class assigned from it becomes the picture's graphic
  // (nullptr: none); the old one is freed.
  void SetGraphic(TGraphic* graphic);
  // Replaces the graphic by an empty one of the class unless it already is of that class or
  // a descendant.
  void ForceGraphicClass(const TGraphicClass& graphicClass);
  // The graphic as a bitmap, replacing anything that is not a TBitmap (or descendant).
  TBitmap& Bitmap();

  // A TPicture gives its graphic, a TGraphic itself, nullptr clears; others: inherited.
  void Assign(TPersistent* source) override;
  void AssignTo(TPersistent* dest) override;
  void DefineStoredData(TReader& reader) override;

  // The class chosen by the file's extension loads the file; on any failure (no class for
  // the extension: EInvalidGraphic) the picture keeps its graphic.
  void LoadFromFile(const std::string& fileName);
  // Nothing without a graphic.
  void SaveToFile(const std::string& fileName);
  // A length byte, the class name, then that class's stored data; an unregistered class name
  // leaves the picture as it was.
  void ReadStoredData(TStream& stream);

  int32_t WidthValue() const;
  int32_t HeightValue() const;
  void Changed();

 private:
  void Install(std::unique_ptr<TGraphic> graphic);

  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace qv
