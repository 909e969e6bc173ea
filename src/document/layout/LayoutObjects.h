// What layout asks of pictures and objects: their size, scale, fit flag and the shape
// properties of horizontal lines. The pictures code installs its implementation; tests
// install stand-ins. Without one an object is empty (size 0, scale 100 %, no properties).
#pragma once

#include <cstdint>
#include <string_view>

#include "document/model/Document.h"

namespace qv {

struct TObjectLayoutInfo {
  int32_t Width = 0;  // twips
  int32_t Height = 0;
  int32_t ScaleX = 100;  // percent
  int32_t ScaleY = 100;
  bool FitToArea = false;  // scaled to fit the available area
};

class ILayoutObjects {
 public:
  virtual ~ILayoutObjects() = default;
  virtual TObjectLayoutInfo Info(const TDocObject& object) = 0;
  // A shape property ("pctHR", "dxWidthHR", "dxHeightHR", "alignHR"); kMixed when absent.
  virtual int32_t ShapeProperty(const TDocObject& object, std::string_view name) = 0;
  // Stores the scale that fits the object to its area (both axes).
  virtual void SetFitScale(TDocObject& object, int32_t percent) = 0;
  // Stores the size a horizontal line takes on its line (twips; both scales become 100 %),
  // which painting, hit testing, the screen widths and the writers read back.
  virtual void SetRuleSize(TDocObject& object, int32_t width, int32_t height) = 0;
};

ILayoutObjects* LayoutObjects();
ILayoutObjects* SetLayoutObjects(ILayoutObjects* objects);
// The implementation over the objects' format parameters that start-up installs.
ILayoutObjects& PictureLayoutObjects();

// The object's information from the installed implementation, or the empty defaults.
TObjectLayoutInfo ObjectLayoutInfo(const TDocObject& object);
int32_t ObjectShapeProperty(const TDocObject& object, std::string_view name);

}  // namespace qv
