// What layout asks of pictures and objects, answered from their format parameters.
#include <cstring>

#include "document/layout/LayoutObjects.h"
#include "document/model/DocPictures.h"

namespace qv {

namespace {

// Layout reads and writes a picture's or object's size through this adapter, which holds no state
// of its own. Queries copy from the object's Format and the setters write straight into it, so a
// rule size set here is what the next Info call returns.
class TPictureLayoutObjects : public ILayoutObjects {
 public:
  TObjectLayoutInfo Info(const TDocObject& object) override {
    const TDocObjFormatParams& f = object.Format;
    TObjectLayoutInfo info;
    info.Width = f.Width;
    info.Height = f.Height;
    info.ScaleX = f.ScaleX;
    info.ScaleY = f.ScaleY;
    info.FitToArea = f.FitToPage != 0;
    return info;
  }
  // The name is matched against the names of four ids only; any other name yields kMixed, and an
  // id without a name is skipped.
  int32_t ShapeProperty(const TDocObject& object, std::string_view name) override {
    for (const int32_t id : {spidAlignHR, spidHeightHR, spidWidthHR, spidPercentHR}) {
      const char* known = ShapePropertyName(id);
      if (known && name == known) return object.Format.GetProperty(id);
    }
    return kMixed;
  }
  void SetFitScale(TDocObject& object, int32_t percent) override { object.Format.FitScale = percent; }
  void SetRuleSize(TDocObject& object, int32_t width, int32_t height) override {
    TDocObjFormatParams& f = object.Format;
    f.Width = width;
    f.Height = height;
    f.ScaleX = 100;
    f.ScaleY = 100;
  }
};

}  // namespace

ILayoutObjects& PictureLayoutObjects() {
  static TPictureLayoutObjects objects;
  return objects;
}

}  // namespace qv
