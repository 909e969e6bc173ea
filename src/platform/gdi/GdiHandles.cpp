// The process-wide handle table, stock objects, system colours and the generic object calls.
#include <array>
#include <cstring>

#include "platform/gdi/GdiInternal.h"

namespace qv::gdi {
namespace detail {
namespace {

// Handle value: generation in the top 12 bits, slot index (from 1) in the low 20.
constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
// The 12 bits a handle has for its generation. RemoveObject wraps the counter within this range,
// so the shift in AddObject never loses bits.
constexpr uint32_t kGenerationMask = 0xFFF;

// A slot is free while Item is null. Generation outlives the object, which is how a handle to a
// removed object is told from a handle to its successor in the same slot.
struct Slot {
  std::unique_ptr<Object> Item;
  uint32_t Generation = 1;
};

// Slots only grows; the indexes of emptied slots wait in Free for reuse. Entries of Stock that
// nothing fills stay 0, the null handle.
struct Table {
  std::vector<Slot> Slots = std::vector<Slot>(1);  // slot 0 is never used
  std::vector<uint32_t> Free;
  bool StockReady = false;
  std::array<uint32_t, 32> Stock{};
  std::array<uint32_t, SYS_COLOR_COUNT> SysBrushes{};
};

// Never destroyed: pictures held by other function-level statics (the theme picture cache)
// delete their objects while the process exits, which may be after a table destroyed with
// the statics was gone.
Table& Handles() {
  static Table& table = *new Table;
  return table;
}

// The built-in system colours (as colour values: red in the low byte).
constexpr std::array<COLORREF, SYS_COLOR_COUNT> kDefaultSysColors = {
    RGB(212, 208, 200),  // scroll bar
    RGB(58, 110, 165),   // desktop
    RGB(10, 36, 106),    // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(212, 208, 200),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(212, 208, 200),  // active border
    RGB(212, 208, 200),  // inactive border
    RGB(128, 128, 128),  // application workspace
    RGB(10, 36, 106),    // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(212, 208, 200),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(212, 208, 200),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(64, 64, 64),     // 3D dark shadow
    RGB(212, 208, 200),  // 3D light
    RGB(0, 0, 0),        // tooltip text
    RGB(255, 255, 225),  // tooltip background
    RGB(181, 181, 181),  // (unused index 25)
    RGB(0, 0, 128),      // hot-tracked item
    RGB(166, 202, 240),  // gradient of the active caption
    RGB(192, 192, 192),  // gradient of the inactive caption
    RGB(49, 106, 197),   // menu highlight
    RGB(212, 208, 200),  // menu bar
};

// The live colours are a separate copy, so SetSysColors can change them while the defaults stay
// intact for ResetSysColors.
std::array<COLORREF, SYS_COLOR_COUNT>& SysColors() {
  static std::array<COLORREF, SYS_COLOR_COUNT> colors = kDefaultSysColors;
  return colors;
}

// The flag makes DeleteObject report success without freeing the object. It is set first because
// ownership moves into the table on the next line.
uint32_t AddStock(std::unique_ptr<Object> object) {
  object->Stock = true;
  return AddObject(std::move(object));
}

uint32_t StockPen(uint32_t style, COLORREF color) {
  auto pen = std::make_unique<Pen>();
  pen->Log.lopnStyle = style;
  pen->Log.lopnWidth.X = 1;
  pen->Log.lopnColor = color;
  return AddStock(std::move(pen));
}

uint32_t StockBrush(uint32_t style, COLORREF color) {
  auto brush = std::make_unique<Brush>();
  brush->Log.lbStyle = style;
  brush->Log.lbColor = color;
  return AddStock(std::move(brush));
}

uint32_t StockFont(const char* face, int32_t height, int32_t weight, uint8_t charset) {
  auto font = std::make_unique<Font>();
  font->Log.lfHeight = height;
  font->Log.lfWeight = weight;
  font->Log.lfCharSet = charset;
  // Copies at most one byte less than the field holds; a longer name is cut and the last byte
  // keeps what the new Font put there.
  std::strncpy(font->Log.lfFaceName, face, sizeof(font->Log.lfFaceName) - 1);
  return AddStock(std::move(font));
}

}  // namespace

// Takes ownership and returns the handle, or 0 when all indexes are in use, in which case the
// object is destroyed on return. The first object gets index 1 and generation 1, so its handle is
// 0x00100001; once that is removed and the slot reused, the next handle is 0x00200001.
uint32_t AddObject(std::unique_ptr<Object> object) {
  Table& t = Handles();
  uint32_t index;
  if (!t.Free.empty()) {
    index = t.Free.back();
    t.Free.pop_back();
  } else {
    // Slots.size() is the next new index, so 0xFFFFF is the last one handed out. One more would
    // spill into the generation bits.
    if (t.Slots.size() > kIndexMask) return 0;
    index = static_cast<uint32_t>(t.Slots.size());
    t.Slots.emplace_back();
  }
  // The reference is taken only after emplace_back, which may move the slots to new memory.
  Slot& slot = t.Slots[index];
  slot.Item = std::move(object);
  return (slot.Generation << kIndexBits) | index;
}

// Returns null for handle 0, an index beyond the table, an empty slot or an outdated generation.
// The pointer stays owned by the table and remains valid when Slots grows, because the objects
// live on the heap, but not after RemoveObject.
Object* FindObject(uint32_t handle) {
  Table& t = Handles();
  const uint32_t index = handle & kIndexMask;
  if (index == 0 || index >= t.Slots.size()) return nullptr;
  Slot& slot = t.Slots[index];
  if (!slot.Item || slot.Generation != (handle >> kIndexBits)) return nullptr;
  return slot.Item.get();
}

// Destroys the object without looking at Stock or Uses; DeleteObject makes those checks before it
// calls this.
bool RemoveObject(uint32_t handle) {
  if (!FindObject(handle)) return false;
  Table& t = Handles();
  const uint32_t index = handle & kIndexMask;
  Slot& slot = t.Slots[index];
  slot.Item.reset();
  slot.Generation = (slot.Generation & kGenerationMask) + 1;
  // Wraps from 0xFFF to 1, skipping 0, so that no live handle has an empty generation field.
  if (slot.Generation > kGenerationMask) slot.Generation = 1;
  t.Free.push_back(index);
  return true;
}

void EnsureStockObjects() {
  Table& t = Handles();
  if (t.StockReady) return;
  // Set before anything is built, so a nested call during the setup returns at once instead of
  // starting over.
  t.StockReady = true;
  t.Stock[WHITE_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
  t.Stock[LTGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(192, 192, 192));
  t.Stock[GRAY_BRUSH] = StockBrush(BS_SOLID, RGB(128, 128, 128));
  t.Stock[DKGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(64, 64, 64));
  t.Stock[BLACK_BRUSH] = StockBrush(BS_SOLID, RGB(0, 0, 0));
  t.Stock[NULL_BRUSH] = StockBrush(BS_NULL, 0);
  t.Stock[WHITE_PEN] = StockPen(PS_SOLID, RGB(255, 255, 255));
  t.Stock[BLACK_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0));
  t.Stock[NULL_PEN] = StockPen(PS_NULL, 0);
  t.Stock[OEM_FIXED_FONT] = StockFont("Terminal", 12, FW_NORMAL, 255);
  t.Stock[ANSI_FIXED_FONT] = StockFont("Courier", 13, FW_NORMAL, ANSI_CHARSET);
  t.Stock[ANSI_VAR_FONT] = StockFont("MS Sans Serif", 13, FW_NORMAL, ANSI_CHARSET);
  t.Stock[SYSTEM_FONT] = StockFont("System", 16, FW_BOLD, ANSI_CHARSET);
  t.Stock[DEVICE_DEFAULT_FONT] = StockFont("System", 16, FW_BOLD, ANSI_CHARSET);
  t.Stock[SYSTEM_FIXED_FONT] = StockFont("Fixedsys", 15, FW_NORMAL, ANSI_CHARSET);
  t.Stock[DEFAULT_GUI_FONT] = StockFont("MS Shell Dlg", -11, FW_NORMAL, DEFAULT_CHARSET);
  auto palette = std::make_unique<Palette>();
  palette->Entries = DefaultPaletteEntries();
  t.Stock[DEFAULT_PALETTE] = AddStock(std::move(palette));
  auto bitmap = MakeBitmap(1, 1, 1, true, false, nullptr);
  t.Stock[STOCK_BITMAP] = AddStock(std::move(bitmap));
  for (int i = 0; i < SYS_COLOR_COUNT; ++i) {
    t.SysBrushes[i] = StockBrush(BS_SOLID, SysColors()[i]);
    // Ties the brush to its colour index. SetSysColors later recolours these same brush objects,
    // so their handles stay the same.
    FindBrush(t.SysBrushes[i])->SysColorIndex = i;
  }
}

// Counts one use for each object selected in the state, which keeps DeleteObject from removing it.
// Handles that don't resolve are skipped. Each call needs a matching ReleaseState with the same
// handles, or the counts drift.
void RetainState(const DcState& s) {
  for (uint32_t h : {s.Pen.Value, s.Brush.Value, s.Font.Value, s.Bitmap.Value, s.Palette.Value})
    if (Object* o = FindObject(h)) ++o->Uses;
}

void ReleaseState(const DcState& s) {
  // The lookup compares generations, so an outdated handle can't lower the count of a newer object
  // in the same slot.
  for (uint32_t h : {s.Pen.Value, s.Brush.Value, s.Font.Value, s.Bitmap.Value, s.Palette.Value})
    if (Object* o = FindObject(h)) --o->Uses;
}

}  // namespace detail

using namespace detail;

HGDIOBJ GetStockObject(int index) {
  EnsureStockObjects();
  if (index < 0 || index >= static_cast<int>(Handles().Stock.size())) return HGDIOBJ();
  return HGDIOBJ(Handles().Stock[index]);
}

// Stock objects report success but stay alive. Device contexts, and objects still counted in Uses,
// are refused and left untouched.
bool DeleteObject(HGDIOBJ object) {
  Object* o = FindObject(object.Value);
  if (!o) return false;
  if (o->Stock) return true;
  if (o->Kind == OBJ_DC || o->Uses > 0) return false;
  // Runs before the removal, while the handle still resolves to the object.
  RecordDeleted(object.Value);
  return RemoveObject(object.Value);
}

uint32_t GetObjectType(HGDIOBJ object) {
  Object* o = FindObject(object.Value);
  if (!o) return 0;
  // Memory contexts share the kind OBJ_DC with the others, so the Dc itself has to be asked which
  // type to report.
  if (o->Kind == OBJ_DC) return static_cast<Dc*>(o)->Type == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
  return o->Kind;
}

namespace {

template <class T>
int CopyOut(const T& value, int size, void* out) {
  if (!out) return static_cast<int>(sizeof(T));
  if (size < static_cast<int>(sizeof(T))) return 0;
  std::memcpy(out, &value, sizeof(T));
  return static_cast<int>(sizeof(T));
}

}  // namespace

int GetObject(HGDIOBJ object, int size, void* out) {
  Object* o = FindObject(object.Value);
  if (!o) return 0;
  switch (o->Kind) {
    case OBJ_PEN:
      return CopyOut(static_cast<Pen*>(o)->Log, size, out);
    case OBJ_BRUSH:
      return CopyOut(static_cast<Brush*>(o)->Log, size, out);
    case OBJ_FONT:
      return CopyOut(static_cast<Font*>(o)->Log, size, out);
    case OBJ_PAL:
      // A palette yields just its number of entries, as a 16-bit value, not the entries
      // themselves.
      return CopyOut(static_cast<uint16_t>(static_cast<Palette*>(o)->Entries.size()), size, out);
    case OBJ_BITMAP: {
      Bitmap* b = static_cast<Bitmap*>(o);
      DIBSECTION ds;
      ds.dsBm.bmWidth = b->Width;
      ds.dsBm.bmHeight = b->Height;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = b->BitCount;
      if (b->IsDib) {
        ds.dsBm.bmWidthBytes = b->Stride;
        // Points at the bitmap's own pixels, not at a copy, so the caller must not use it after
        // the bitmap is gone.
        ds.dsBm.bmBits = b->Storage.data();
      } else {
        // Rows are rounded up to whole 16-bit words: 17 pixels at 1 bit give (17 + 15) / 16 * 2 =
        // 4 bytes.
        ds.dsBm.bmWidthBytes = (b->Width * b->BitCount + 15) / 16 * 2;
      }
      // A DIB answers a size query with the full DIBSECTION. A buffer too small for that falls
      // through and gets only the BITMAP part, as other bitmaps do.
      if (b->IsDib && (!out || size >= static_cast<int>(sizeof(DIBSECTION)))) {
        ds.dsBmih = b->Header;
        for (int i = 0; i < 3; ++i) ds.dsBitfields[i] = b->Masks[i];
        return CopyOut(ds, size, out);
      }
      return CopyOut(ds.dsBm, size, out);
    }
    default:
      return 0;
  }
}

HPEN CreatePen(uint32_t style, int32_t width, COLORREF color) {
  LOGPEN log;
  log.lopnStyle = style;
  log.lopnWidth.X = width;
  log.lopnColor = color;
  return CreatePenIndirect(&log);
}

// Refuses styles beyond PS_INSIDEFRAME, but clamps the width instead of refusing it: -3 becomes 0
// and 5000 becomes 4096. CreatePen passes through here, so the same limits apply to it.
HPEN CreatePenIndirect(const LOGPEN* log) {
  if (!log || log->lopnStyle > PS_INSIDEFRAME) return HPEN();
  auto pen = std::make_unique<Pen>();
  pen->Log = *log;
  pen->Log.lopnWidth.Y = 0;
  if (pen->Log.lopnWidth.X < 0) pen->Log.lopnWidth.X = 0;
  if (pen->Log.lopnWidth.X > 4096) pen->Log.lopnWidth.X = 4096;
  return HPEN(AddObject(std::move(pen)));
}

// The style isn't set here, so the brush is solid only as long as a new LOGBRUSH starts out as
// BS_SOLID.
HBRUSH CreateSolidBrush(COLORREF color) {
  LOGBRUSH log;
  log.lbColor = color;
  return CreateBrushIndirect(&log);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  LOGBRUSH log;
  log.lbStyle = BS_HATCHED;
  log.lbColor = color;
  // A negative hatch turns into a huge unsigned value, which the range check in
  // CreateBrushIndirect then rejects.
  log.lbHatch = static_cast<uintptr_t>(hatch);
  return CreateBrushIndirect(&log);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  LOGBRUSH log;
  log.lbStyle = BS_PATTERN;
  log.lbHatch = bitmap.Value;
  return CreateBrushIndirect(&log);
}

// Copies the description into a new brush; the meaning of lbHatch depends on the style: ignored, a
// hatch number or a bitmap handle. On the early returns the unfinished brush is freed and a null
// handle results.
HBRUSH CreateBrushIndirect(const LOGBRUSH* log) {
  if (!log) return HBRUSH();
  auto brush = std::make_unique<Brush>();
  brush->Log = *log;
  switch (log->lbStyle) {
    case BS_SOLID:
    case BS_NULL:
      brush->Log.lbHatch = 0;
      break;
    case BS_HATCHED:
      if (log->lbHatch > static_cast<uintptr_t>(HS_DIAGCROSS)) return HBRUSH();
      break;
    case BS_PATTERN: {
      const Bitmap* b = FindBitmap(static_cast<uint32_t>(log->lbHatch));
      // The lookup used only the low 32 bits, so a wider value such as 0x100100001 could match
      // handle 0x00100001; the second test rejects it.
      if (!b || log->lbHatch > 0xFFFFFFFFu) return HBRUSH();
      brush->PatternWidth = b->Width;
      brush->PatternHeight = b->Height;
      brush->PatternMono = b->BitCount == 1;
      // The brush takes its own copy of the pixels, so later changes to the bitmap, or its
      // deletion, don't affect the pattern.
      brush->Pattern.resize(static_cast<size_t>(b->Width) * b->Height);
      const PixelFormat format(*b);
      for (int32_t y = 0; y < b->Height; ++y) {
        uint32_t* row = brush->Pattern.data() + static_cast<size_t>(y) * b->Width;
        ReadRow(*b, y, 0, b->Width, row);
        // Monochrome patterns keep the values ReadRow delivers, flagged by PatternMono; other
        // depths are converted to RGB here, once, using the bitmap's format.
        if (!brush->PatternMono)
          for (int32_t x = 0; x < b->Width; ++x) row[x] = format.ToRgb(row[x]);
      }
      brush->Log.lbColor = 0;
      break;
    }
    default:
      return HBRUSH();
  }
  return HBRUSH(AddObject(std::move(brush)));
}

HFONT CreateFontIndirectA(const LOGFONTA* log) {
  if (!log) return HFONT();
  auto font = std::make_unique<Font>();
  font->Log = *log;
  // Ends the name even if the caller filled the whole field without a terminator.
  font->Log.lfFaceName[sizeof(font->Log.lfFaceName) - 1] = 0;
  return HFONT(AddObject(std::move(font)));
}

// An index out of range gives 0, which can't be told from black.
COLORREF GetSysColor(int index) {
  if (index < 0 || index >= SYS_COLOR_COUNT) return 0;
  return SysColors()[index];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= SYS_COLOR_COUNT) return HBRUSH();
  EnsureStockObjects();
  return HBRUSH(Handles().SysBrushes[index]);
}

// Sets colours pairwise from the two arrays. Bad indexes are skipped and the result is still true;
// if an index occurs twice, the last colour wins. A count of 0 succeeds even with null arrays.
bool SetSysColors(int count, const int* indexes, const COLORREF* colors) {
  if (count < 0 || (count > 0 && (!indexes || !colors))) return false;
  EnsureStockObjects();
  for (int i = 0; i < count; ++i) {
    const int index = indexes[i];
    if (index < 0 || index >= SYS_COLOR_COUNT) continue;
    SysColors()[index] = colors[i] & 0x00FFFFFF;
    // Recolours the existing brush in place, so handles already given out by GetSysColorBrush show
    // the new colour.
    FindBrush(Handles().SysBrushes[index])->Log.lbColor = SysColors()[index];
  }
  return true;
}

// Goes through SetSysColors with the index list 0, 1, 2 and so on, so that the brushes are
// restored along with the colour table.
void ResetSysColors() {
  std::array<int, SYS_COLOR_COUNT> indexes;
  for (int i = 0; i < SYS_COLOR_COUNT; ++i) indexes[i] = i;
  SetSysColors(SYS_COLOR_COUNT, indexes.data(), kDefaultSysColors.data());
}

}  // namespace qv::gdi
