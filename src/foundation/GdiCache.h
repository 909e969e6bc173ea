// Fonts, pens and brushes as small value objects over shared, reference-counted cache entries.
// Objects with equal attributes share one entry and one drawing-layer handle, made on first use
// and deleted when the last user lets go. One cache per kind, process-wide.
// User-interface thread only: the caches take no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/Persistent.h"
#include "platform/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

class TBitmapBase;
class TGraphicsObject;

// Colour value to RGB: a value with the top bit set is the system colour of its low byte.
TColorRef ResolveSysColor(TColorRef color);
// Rotate the 16-bit hash left by 5, XOR the byte into the low 8 bits, for every byte.
uint16_t ResourceHash(const void* data, size_t count);

// Font style bits.
inline constexpr uint8_t fsBold = 1;
inline constexpr uint8_t fsItalic = 2;
inline constexpr uint8_t fsUnderline = 4;
inline constexpr uint8_t fsStrikeOut = 8;

// Brush styles.
inline constexpr uint8_t bsSolid = 0;
inline constexpr uint8_t bsClear = 1;

// Descriptions are compared and hashed byte by byte: every byte belongs to a field (no
// padding), and a description obtained from an object has 0 in its handle slot.
struct TFontDescription {
  uint32_t Handle = 0;
  int32_t Height = 0;
  uint8_t Style = 0;
  uint8_t Charset = 0;
  char Name[32] = {};  // Name[0]: length (at most 31); the characters; zeros after them
  uint8_t Unused[2] = {};

  std::string FaceName() const;
  void SetFaceName(std::string_view name);  // cut to 31 characters, the rest zeroed
};

struct TPenDescription {
  uint32_t Handle = 0;
  TColorRef Color = 0;
  int32_t Width = 1;
};

struct TBrushDescription {
  uint32_t Handle = 0;
  TColorRef Color = 0x00FFFFFF;
  TBitmapBase* Bitmap = nullptr;  // pattern, not owned
  uint8_t Style = bsSolid;
  uint8_t Unused[sizeof(void*) - 1] = {};
};

static_assert(std::has_unique_object_representations_v<TFontDescription>);
static_assert(std::has_unique_object_representations_v<TPenDescription>);
static_assert(std::has_unique_object_representations_v<TBrushDescription>);

// One cache entry: the attributes and the handle made from them.
struct TResource {
  TResource* Next = nullptr;
  int32_t UseCount = 0;
  gdi::HGDIOBJ Handle;
  uint16_t Hash = 0;
  std::vector<uint8_t> Description;

  template <class T>
  const T& As() const {
    return *reinterpret_cast<const T*>(Description.data());
  }
};

class TResourceMan {
 public:
  explicit TResourceMan(uint16_t descriptionSize);
  ~TResourceMan();  // frees the remaining entries and their handles
  TResourceMan(const TResourceMan&) = delete;
  TResourceMan& operator=(const TResourceMan&) = delete;

  // The entry equal to the description with its use count raised; a new entry (handle taken
  // from the description's handle slot) at the head of the list when none is equal.
  TResource* Acquire(const void* description);
  // Lowers the use count; at 0 the entry goes and its handle is deleted. nullptr: nothing.
  void Release(TResource* entry);
  // The object takes the entry of the description; Changed when the entry differs.
  void ChangeResource(TGraphicsObject& object, const void* description);
  // The object takes another object's entry; Changed when it differs.
  void ShareResource(TGraphicsObject& object, TResource* entry);
  // Drops the handles of entries whose colour (the second field) is a system colour.
  void FreeSysColorHandles();

  uint16_t DescriptionSize() const { return size_; }
  TResource* Head() const { return head_; }
  int32_t EntryCount() const;

 private:
  TResource* head_ = nullptr;
  uint16_t size_;
};

class TGraphicsObject : public TPersistent {
 public:
  // Called after the object's attributes changed.
  std::function<void(TGraphicsObject&)> OnChange;

  void Changed() {
    if (OnChange) OnChange(*this);
  }
  TResource* Resource() const { return resource_; }

 protected:
  TResource* resource_ = nullptr;
  friend class TResourceMan;
};

class TFont : public TGraphicsObject {
 public:
  TFont();  // the default font, colour 0x80000008 (window text)
  ~TFont() override;

  void Assign(TPersistent* source) override;
  TFontDescription GetDescription() const;
  void SetDescription(const TFontDescription& description);

  TColorRef ColorValue() const { return color_; }
  void ApplyColor(TColorRef color);
  int32_t HeightValue() const;
  void ApplyHeight(int32_t height);
  int32_t PointSize() const;  // -MulDiv(height, 72, screen pixels per inch)
  void ApplyPointSize(int32_t size);
  std::string FaceName() const;
  void ApplyFaceName(std::string_view name);  // empty: nothing; cut to 31 characters
  uint8_t StyleBits() const;
  void ApplyStyleBits(uint8_t style);
  uint8_t CharsetValue() const;
  void ApplyCharset(uint8_t charset);

  gdi::HFONT Handle();  // made on first use, shared by every font of the entry
  // Takes the attributes of an existing font handle and adopts it: the entry deletes it.
  void AssignHandle(gdi::HFONT font);

 private:
  TColorRef color_ = 0x80000008;
};

class TPen : public TGraphicsObject {
 public:
  TPen();  // black, 1 pixel
  ~TPen() override;

  void Assign(TPersistent* source) override;
  TPenDescription GetDescription() const;
  void SetDescription(const TPenDescription& description);
  TColorRef ColorValue() const;
  void ApplyColor(TColorRef color);
  int32_t WidthValue() const;
  void ApplyWidth(int32_t width);  // negative: ignored
  gdi::HPEN Handle();              // solid pen of the width and the resolved colour
};

class TBrush : public TGraphicsObject {
 public:
  TBrush();  // white, solid
  ~TBrush() override;

  void Assign(TPersistent* source) override;
  TBrushDescription GetDescription() const;  // handle slot and pattern cleared
  void SetDescription(const TBrushDescription& description);
  TColorRef ColorValue() const;
  void ApplyColor(TColorRef color);  // a clear brush becomes solid
  uint8_t StyleValue() const;
  void ApplyStyle(uint8_t style);  // clear also makes the colour white
  TBitmapBase* BitmapValue() const;
  void ApplyBitmap(TBitmapBase* bitmap);  // the default brush with the bitmap as pattern
  gdi::HBRUSH Handle();
};

// Process-wide graphics state, made by GraphicsInitialization (also on first use).
void GraphicsInitialization();
void GraphicsFinalization();  // frees the contexts of all bitmap canvases
gdi::HDC ScreenContext();
int32_t ScreenPixelsPerInch();
TResourceMan& FontCache();
TResourceMan& PenCache();
TResourceMan& BrushCache();
const TFontDescription& DefaultFontDescription();
gdi::HPEN StockPen();      // black pen
gdi::HBRUSH StockBrush();  // null brush
gdi::HFONT StockFont();    // system font

// Description of an existing font handle (the default description for an unreadable one).
TFontDescription FontRecordFromHandle(gdi::HFONT font);
// After a system-colour change: canvases deselect their objects, system-colour pens and
// brushes drop their handles so that they are made again with the new colours.
void RefreshSysColorObjects();

}  // namespace qv
