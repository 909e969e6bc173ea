// The clipboard service: one shared clipboard of numbered formats, each holding a block of
// bytes or a drawing-layer handle (bitmap, enhanced metafile, palette).
//
// Formats: the standard numbers below, and formats registered by name (ids from 0xC000, one id
// per name, names compared without case; the registry is process-wide and shared by every
// backend). A format's data is set by the program that opened the clipboard and emptied it
// (it becomes the owner); other programs read it while they hold it open. Enumeration gives the
// formats in the order they were set, followed by the formats the clipboard makes from others
// on request: CF_UNICODETEXT from CF_TEXT and back (through the system code page), CF_DIB from
// CF_BITMAP and back, CF_ENHMETAFILE from CF_METAFILEPICT. Every change (an empty, a set)
// raises the sequence number; listeners hear of a change when the clipboard is closed.
//
// Block formats as held here: CF_TEXT zero-terminated 8-bit text, CF_UNICODETEXT zero-terminated
// UTF-16 little-endian, CF_DIB a DIB (header, masks, colour table, pixels), CF_LOCALE a 32-bit
// locale id, CF_METAFILEPICT the picture's mapping mode, x and y extents (three 32-bit values)
// followed by the Windows metafile's bytes. CF_BITMAP holds an HBITMAP, CF_ENHMETAFILE an
// HENHMETAFILE and CF_PALETTE an HPALETTE: the clipboard owns the handles it is given.
//
// Everything read from the clipboard or a drop comes from another program: the readers below
// (CheckDib, the text readers, the metafile-picture reader) check every size against the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/GdiMetafile.h"
#include "platform/gdi/GdiTypes.h"

namespace qv::clip {

// Standard format numbers.
inline constexpr uint32_t CF_TEXT = 1;
inline constexpr uint32_t CF_BITMAP = 2;
inline constexpr uint32_t CF_METAFILEPICT = 3;
inline constexpr uint32_t CF_DIB = 8;
inline constexpr uint32_t CF_PALETTE = 9;
inline constexpr uint32_t CF_UNICODETEXT = 13;
inline constexpr uint32_t CF_ENHMETAFILE = 14;
inline constexpr uint32_t CF_HDROP = 15;
inline constexpr uint32_t CF_LOCALE = 16;
// Registered formats take ids from here on.
inline constexpr uint32_t kFirstRegisteredFormat = 0xC000;
inline constexpr uint32_t kLastRegisteredFormat = 0xFFFF;

// A registered format's id (the same id for a name in any case); 0 for an empty name or when
// the id range is used up.
uint32_t RegisterClipboardFormat(std::string_view name);
// The registered name of an id; empty for a standard or unknown id.
std::string ClipboardFormatName(uint32_t format);

// Who holds or owns the clipboard: a window handle's value (0 none).
using TClipOwner = uint32_t;
// The owner id that stands for programs other than this one (reported by backends that see
// the system clipboard owned elsewhere).
inline constexpr TClipOwner kForeignOwner = 0xFFFFFFFF;

// One format's data. A block, or a handle of the drawing layer.
struct TClipData {
  enum TKind : uint8_t { ckNone, ckBytes, ckBitmap, ckMetafile, ckPalette };
  TKind Kind = ckNone;
  std::vector<uint8_t> Bytes;
  gdi::HBITMAP Bitmap;
  gdi::HENHMETAFILE Metafile;
  gdi::HPALETTE Palette;

  static TClipData FromBytes(std::vector<uint8_t> bytes);
  static TClipData FromString(std::string_view bytes);  // the bytes as given (no terminator)
  static TClipData FromBitmap(gdi::HBITMAP bitmap);
  static TClipData FromMetafile(gdi::HENHMETAFILE metafile);
  static TClipData FromPalette(gdi::HPALETTE palette);
  // Deletes the handle it holds (blocks need nothing) and becomes empty.
  void Free();
};

class IClipboard {
 public:
  virtual ~IClipboard() = default;
  // Opens the clipboard for owner: false while another owner holds it open. Opening it again
  // with the same owner succeeds.
  virtual bool Open(TClipOwner owner) = 0;
  // False when it is not open. Listeners hear of changes made while it was open.
  virtual bool Close() = 0;
  // Frees every format's data; the opener becomes the owner. False when not open.
  virtual bool Empty() = 0;
  // Sets (or replaces) a format's data; the clipboard takes the handles. False (and the data
  // freed) when not open or the format is 0.
  virtual bool SetData(uint32_t format, TClipData data) = 0;
  // The formats on offer in enumeration order (see the header comment).
  virtual std::vector<uint32_t> Formats() = 0;
  virtual bool IsFormatAvailable(uint32_t format) = 0;
  // A format's data while the clipboard is open: owned by the clipboard, valid until it
  // changes or is closed. nullptr when it is not open or the format is not on offer.
  virtual const TClipData* GetData(uint32_t format) = 0;
  virtual TClipOwner Owner() = 0;
  // Who holds it open now (0 nobody).
  virtual TClipOwner OpenedBy() = 0;
  virtual uint32_t SequenceNumber() = 0;
  // Change listeners (in place of a viewer chain): the id to remove it with.
  virtual int32_t AddChangeListener(std::function<void()> listener) = 0;
  virtual void RemoveChangeListener(int32_t id) = 0;
  // Looks whether another program changed the clipboard, cheaply enough for the loop's idle
  // turns; listeners hear of a change seen. Backends that learn of every change otherwise do
  // nothing.
  virtual void PollChanges() {}
  // Asks a running clipboard manager to keep this program's content after it ends, serving its
  // requests meanwhile, and waits up to deadlineMs for its answer (the program's exit calls it
  // once). True when the manager confirmed; false at once when the content is not this
  // program's or is empty, no manager runs, or the backend has no such service (the in-memory
  // one); false when the manager refused, went away or did not answer in time.
  virtual bool HandOverToManager(int /*deadlineMs*/) { return false; }
};

// The in-memory clipboard: the headless backend of tests and of runs without a display. A test
// plays "another program" by opening it with another owner.
class TMemoryClipboard : public IClipboard {
 public:
  TMemoryClipboard();
  ~TMemoryClipboard() override;
  TMemoryClipboard(const TMemoryClipboard&) = delete;
  TMemoryClipboard& operator=(const TMemoryClipboard&) = delete;

  bool Open(TClipOwner owner) override;
  bool Close() override;
  bool Empty() override;
  bool SetData(uint32_t format, TClipData data) override;
  std::vector<uint32_t> Formats() override;
  bool IsFormatAvailable(uint32_t format) override;
  const TClipData* GetData(uint32_t format) override;
  TClipOwner Owner() override;
  TClipOwner OpenedBy() override;
  uint32_t SequenceNumber() override;
  int32_t AddChangeListener(std::function<void()> listener) override;
  void RemoveChangeListener(int32_t id) override;

  // Test hook: puts data on the clipboard as another program would (open, empty, set each
  // format in order, close), owned by kForeignOwner. False when the clipboard is held open.
  bool PutAsOtherProgram(std::vector<std::pair<uint32_t, TClipData>> formats);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// The installed clipboard; a process-wide in-memory one when none is installed.
IClipboard& Clipboard();
IClipboard* SetClipboard(IClipboard* clipboard);
// The backend for this run: the X11 selection backend when a display can be opened (the
// window layer's choice: DISPLAY set), else an in-memory clipboard.
std::unique_ptr<IClipboard> MakeSystemClipboard();
// The X11 backend over the display (nullptr: $DISPLAY); nullptr when it cannot be opened.
std::unique_ptr<IClipboard> MakeX11Clipboard(const char* displayName = nullptr);

// ---- The data object of a drop ----

// Aspects and media of a format description.
inline constexpr uint32_t DVASPECT_CONTENT = 1;
inline constexpr uint32_t DVASPECT_ICON = 4;
inline constexpr uint32_t TYMED_HGLOBAL = 1;
inline constexpr uint32_t TYMED_FILE = 2;
inline constexpr uint32_t TYMED_ISTREAM = 4;
inline constexpr uint32_t TYMED_ISTORAGE = 8;
inline constexpr uint32_t TYMED_GDI = 16;
inline constexpr uint32_t TYMED_MFPICT = 32;
inline constexpr uint32_t TYMED_ENHMF = 64;

// One format a drop offers: the format, whether it is rendered for a target device, the
// aspect and the media it can come in.
struct TFormatEtc {
  uint32_t Format = 0;
  bool HasTargetDevice = false;
  uint32_t Aspect = DVASPECT_CONTENT;
  int32_t Index = -1;
  uint32_t Tymed = TYMED_HGLOBAL;
};

// The dropped data as the document window's drop target hands it over.
class IDropData {
 public:
  virtual ~IDropData() = default;
  virtual std::vector<TFormatEtc> EnumFormats() = 0;
  // The data for a description as EnumFormats gave it; owned by the data object (valid while
  // it lives); nullptr when it cannot be rendered.
  virtual const TClipData* GetData(const TFormatEtc& format) = 0;
};

// An in-memory data object (tests; internal drags).
class TMemoryDropData : public IDropData {
 public:
  ~TMemoryDropData() override;
  void Add(const TFormatEtc& format, TClipData data);
  std::vector<TFormatEtc> EnumFormats() override;
  const TClipData* GetData(const TFormatEtc& format) override;

 private:
  std::vector<std::pair<TFormatEtc, TClipData>> items_;
};

// ---- Readers of outside blocks ----

// Where the parts of a DIB lie in its block. A DIB is accepted as a BMP file's DIB is: a
// core header (12 bytes) or an info header (40 bytes or more, within the block); planes 1; bit
// counts 1, 4, 8, 24 (and 16, 32 with an info header); compression none, bit fields with 16
// or 32 bits, RLE8 with 8 and RLE4 with 4 bits; width above 0 and height not 0, at most
// kMaxDibPixels pixels; a colour table of at most 2^bits entries (256 for deeper pictures)
// inside the block; the pixels (rows padded to 4 bytes, or biSizeImage bytes of RLE data)
// inside the block after it.
inline constexpr int64_t kMaxDibPixels = int64_t{1} << 28;
struct TDibLayout {
  uint32_t HeaderSize = 0;
  int32_t Width = 0;
  int32_t Height = 0;  // negative: top-down
  uint16_t BitCount = 0;
  uint32_t Compression = 0;
  uint32_t MaskBytes = 0;    // 12 after a 40-byte header of a bit-field DIB
  uint32_t ColorCount = 0;   // colour-table entries
  uint32_t ColorBytes = 0;   // 4 per entry, 3 after a core header
  size_t BitsOffset = 0;     // from the block's start
  size_t BitsSize = 0;       // the bytes of pixels needed
};
// False (with a reason) when the block is not a sound DIB.
bool CheckDib(const uint8_t* data, size_t size, TDibLayout& layout, std::string* reason = nullptr);
// A device-dependent bitmap of a DIB that CheckDib accepts; 0 otherwise.
gdi::HBITMAP BitmapFromDib(const uint8_t* data, size_t size);
// A 24-bit DIB (info header, no colour table) of a bitmap; empty when it is no bitmap.
std::vector<uint8_t> DibFromBitmap(gdi::HBITMAP bitmap);

// Text blocks: up to the first zero, or the whole block when there is none (an odd last byte
// of UTF-16 text is dropped).
std::string ClipText(const uint8_t* data, size_t size);
std::u16string ClipUnicodeText(const uint8_t* data, size_t size);
inline std::string ClipText(const TClipData& data) {
  return ClipText(data.Bytes.data(), data.Bytes.size());
}
inline std::u16string ClipUnicodeText(const TClipData& data) {
  return ClipUnicodeText(data.Bytes.data(), data.Bytes.size());
}
// "HTML Format" blocks: a header of "Name:value" lines (Version, StartHTML, EndHTML,
// StartFragment, EndFragment, others such as SourceURL), then the page; the offsets count
// bytes from the block's start. HtmlFormatFragment gives the bytes from StartFragment to
// EndFragment; false (and nothing) when there is no Version, an offset is missing, given
// twice or not a number (up to 10 digits; -1 for StartHTML and EndHTML that are not given), or
// the offsets do not lie in order inside the block after the header (StartHTML <=
// StartFragment <= EndFragment <= EndHTML <= size).
bool HtmlFormatFragment(const uint8_t* data, size_t size, std::string& fragment);
// The block of an HTML fragment (UTF-8): the 105-byte header of 10-digit offsets and a page
// holding the fragment between the start and end markers.
std::string MakeHtmlFormat(std::string_view fragment);
// HTML text as other programs offer it (UTF-8, or UTF-16 after a byte-order mark), as UTF-8,
// up to the first zero.
std::string HtmlTextAsUtf8(const uint8_t* data, size_t size);
// A CF_METAFILEPICT block as an enhanced metafile (the Windows metafile converted); 0 when
// the block is too short or the metafile is damaged.
gdi::HENHMETAFILE MetafileFromMetafilePict(const uint8_t* data, size_t size);
// A CF_METAFILEPICT block of a mapping, extents and Windows metafile bytes.
std::vector<uint8_t> MakeMetafilePict(int32_t mapMode, int32_t xExt, int32_t yExt,
                                      const std::vector<uint8_t>& wmf);

}  // namespace qv::clip
