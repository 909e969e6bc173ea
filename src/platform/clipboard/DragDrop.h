// Drag and drop between windows: data objects, format enumerators, drop sources and drop
// targets (reference counted, called on the user-interface thread only), the registration of a
// window's drop target, the modal drag loop, and shell-style file drops.
//
// A drag runs inside DoDragDrop: it holds the mouse capture, and on every mouse or key input it
// asks the source whether to go on (QueryContinueDrag, Esc included), finds the registered
// target under the pointer (the window there or its nearest ancestor with a target), and calls
// its DragEnter, DragOver, DragLeave and Drop with the MK_ key state and the screen point. The
// effect that the target answers is limited to what the source allows; GiveFeedback lets the
// source choose the pointer. A window that accepts files (DragAcceptFiles) but has no target
// receives a drop carrying CF_HDROP as WM_DROPFILES with a drop handle.
//
// Formats and media are the clipboard's: TFormatEtc describes a format, TClipData carries it
// (bytes for TYMED_HGLOBAL, a bitmap for TYMED_GDI, a metafile for TYMED_ENHMF).
//
// A CF_HDROP block: a 20-byte header (offset of the file list, the drop point x and y, a
// non-client flag, a wide flag; 32-bit little-endian each), then the names, each ended by a zero
// (two bytes each for wide names), and one more zero after the last. Blocks from other programs
// are checked before use: the header inside the block, the list inside the block, at most
// kMaxDropFiles names of at most kMaxDropPathChars characters each, no name past the block's end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clipboard/SystemClipboard.h"
#include "platform/window/Window.h"

namespace qv::clip {

// Result codes, as the drag-and-drop interfaces give them.
using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003);
inline constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
inline constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
inline constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100);
inline constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101);
inline constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102);

// Drop effects.
inline constexpr uint32_t DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2,
                          DROPEFFECT_LINK = 4;
// Directions of EnumFormatEtc.
inline constexpr uint32_t DATADIR_GET = 1, DATADIR_SET = 2;
// The Alt key in a drag's key state (beside the window system's MK_ values).
inline constexpr uint32_t MK_ALT = 0x20;
// A file drop on a DragAcceptFiles window: wParam the drop handle.
inline constexpr win::UINT WM_DROPFILES = 0x0233;

// Reference counting for the drag-and-drop objects: made with a count of 1, freed by the
// Release that takes it to 0.
class TDropObject {
 public:
  TDropObject() = default;
  TDropObject(const TDropObject&) = delete;
  TDropObject& operator=(const TDropObject&) = delete;
  uint32_t AddRef() { return ++refs_; }
  uint32_t Release() {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  uint32_t RefCount() const { return refs_; }

 protected:
  virtual ~TDropObject() = default;

 private:
  std::atomic<uint32_t> refs_{1};
};

// A counted reference: holds one count of its object.
template <class T>
class TDropRef {
 public:
  TDropRef() = default;
  // Takes over the count of a new object (made with a count of 1).
  static TDropRef Adopt(T* object) {
    TDropRef r;
    r.object_ = object;
    return r;
  }
  // Adds a count of its own.
  explicit TDropRef(T* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  TDropRef(const TDropRef& other) : TDropRef(other.object_) {}
  TDropRef(TDropRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  TDropRef& operator=(TDropRef other) {
    std::swap(object_, other.object_);
    return *this;
  }
  ~TDropRef() {
    if (object_) object_->Release();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() { *this = TDropRef(); }

 private:
  T* object_ = nullptr;
};

// The formats of a data object, one at a time.
class IEnumFormatEtc : public TDropObject {
 public:
  // Copies up to count descriptions from the current one on and moves past them; fetched (when
  // given) gets the number copied. S_OK when count were copied, else S_FALSE.
  virtual HRESULT Next(uint32_t count, TFormatEtc* out, uint32_t* fetched) = 0;
  // S_FALSE when that passes the end.
  virtual HRESULT Skip(uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(TDropRef<IEnumFormatEtc>& out) = 0;
};

// An enumerator over a shared list of descriptions.
class TFormatEnumerator : public IEnumFormatEtc {
 public:
  explicit TFormatEnumerator(std::shared_ptr<const std::vector<TFormatEtc>> formats, uint32_t index = 0)
      : formats_(std::move(formats)), index_(index) {}
  HRESULT Next(uint32_t count, TFormatEtc* out, uint32_t* fetched) override;
  HRESULT Skip(uint32_t count) override;
  HRESULT Reset() override;
  HRESULT Clone(TDropRef<IEnumFormatEtc>& out) override;
  uint32_t Index() const { return index_; }

 private:
  std::shared_ptr<const std::vector<TFormatEtc>> formats_;
  uint32_t index_;
};

// The data of a drag. The IDropData view (EnumFormats, GetData by description) reads through
// the calls below and keeps what it read for the object's life.
class IDataObject : public IDropData, public TDropObject {
 public:
  // Renders the format into the medium (its kind names the medium: bytes, bitmap or metafile).
  virtual HRESULT GetData(const TFormatEtc& format, TClipData& medium) = 0;
  virtual HRESULT GetDataHere(const TFormatEtc& format, TClipData& medium);
  // S_OK when the format can be rendered in one of the asked media, else DV_E_FORMATETC.
  virtual HRESULT QueryGetData(const TFormatEtc& format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(const TFormatEtc& format, TFormatEtc& out);
  virtual HRESULT SetData(const TFormatEtc& format, TClipData& medium, bool release);
  // DATADIR_GET: an enumerator at the first format.
  virtual HRESULT EnumFormatEtc(uint32_t direction, TDropRef<IEnumFormatEtc>& out) = 0;
  virtual HRESULT DAdvise(const TFormatEtc& format, uint32_t flags, void* sink, uint32_t& connection);
  virtual HRESULT DUnadvise(uint32_t connection);
  virtual HRESULT EnumDAdvise(void*& out);

  std::vector<TFormatEtc> EnumFormats() final;
  const TClipData* GetData(const TFormatEtc& format) final;

 protected:
  ~IDataObject() override;

 private:
  std::vector<std::pair<TFormatEtc, TClipData>> read_;
};

// A data object over data held in memory (drags inside the program, tests).
class TMemoryDataObject : public IDataObject {
 public:
  // The object keeps the data; handles are copied out to each reader (the reader frees its copy).
  void Add(const TFormatEtc& format, TClipData data);
  HRESULT GetData(const TFormatEtc& format, TClipData& medium) override;
  HRESULT QueryGetData(const TFormatEtc& format) override;
  HRESULT EnumFormatEtc(uint32_t direction, TDropRef<IEnumFormatEtc>& out) override;

 protected:
  ~TMemoryDataObject() override;

 private:
  std::vector<std::pair<TFormatEtc, TClipData>> items_;
};

class IDropSource : public TDropObject {
 public:
  // S_OK to go on, DRAGDROP_S_DROP to drop, DRAGDROP_S_CANCEL to end without a drop.
  virtual HRESULT QueryContinueDrag(bool escapePressed, uint32_t keyState) = 0;
  // DRAGDROP_S_USEDEFAULTCURSORS lets the loop choose the pointer for the effect.
  virtual HRESULT GiveFeedback(uint32_t effect) = 0;
};

class IDropTarget : public TDropObject {
 public:
  // effect: in, the effects the source allows; out, what a drop here would do.
  virtual HRESULT DragEnter(IDataObject* data, uint32_t keyState, TPoint screen, uint32_t& effect) = 0;
  virtual HRESULT DragOver(uint32_t keyState, TPoint screen, uint32_t& effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, uint32_t keyState, TPoint screen, uint32_t& effect) = 0;
};

// The window's drop target (it keeps a count of it until revoked or the window is gone).
HRESULT RegisterDragDrop(win::HWND wnd, IDropTarget* target);
HRESULT RevokeDragDrop(win::HWND wnd);
// The registered target of the window (no count added); nullptr none.
IDropTarget* RegisteredDropTarget(win::HWND wnd);
// Nothing to keep alive here: S_OK.
HRESULT CoLockObjectExternal(TDropObject* object, bool lock, bool lastUnlockReleases);
// Files dropped on the window arrive as WM_DROPFILES.
void DragAcceptFiles(win::HWND wnd, bool accept);
bool AcceptsDroppedFiles(win::HWND wnd);

// The modal drag loop (see the header comment). effect: the effect of the drop.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, uint32_t allowedEffects, uint32_t& effect);
// The key state of a drag now: MK_LBUTTON, MK_RBUTTON, MK_MBUTTON, MK_SHIFT, MK_CONTROL, MK_ALT.
uint32_t DragKeyState();
// The pointer shapes the loop shows for no effect, a move and a copy (system cursors by
// default: the "no" sign and the arrow).
void SetDragCursors(win::HCURSOR none, win::HCURSOR move, win::HCURSOR copy);

// Another program's windows for a drag that leaves ours (the X11 backend installs one): the
// loop asks it when no window of ours lies under the pointer.
class IForeignDragTargets {
 public:
  virtual ~IForeignDragTargets() = default;
  // The pointer is over another program's drop target: S_OK and the effect it answered.
  virtual bool Over(IDataObject* data, uint32_t keyState, TPoint screen, uint32_t allowed, uint32_t& effect) = 0;
  virtual void Leave() = 0;
  // The drop on the target last given Over; the effect it reported.
  virtual bool Drop(IDataObject* data, uint32_t& effect) = 0;
};
IForeignDragTargets* SetForeignDragTargets(IForeignDragTargets* targets);

// ---- File drops (CF_HDROP) ----

inline constexpr size_t kDropFilesHeader = 20;
inline constexpr size_t kMaxDropFiles = 65536;
inline constexpr size_t kMaxDropPathChars = 32768;
// A drop block of the names (UTF-8 paths), stored as wide names.
std::vector<uint8_t> MakeDropFiles(const std::vector<std::string>& names, TPoint point = {0, 0}, bool nonClient = false);
// The names of a block (UTF-8; wide names converted); false when the block is not sound.
bool ReadDropFiles(const uint8_t* data, size_t size, std::vector<std::string>& names, TPoint* point = nullptr);

// A drop handle: a block handed to a window (WM_DROPFILES) until DragFinish frees it.
using HDROP = uintptr_t;
HDROP DropHandleFromBlock(std::vector<uint8_t> block);
// index 0xFFFFFFFF: the number of names. Else the length of name index (without the zero), and
// with a buffer as much of it as fits, zero-terminated; 0 for a bad handle or index.
win::UINT DragQueryFileA(HDROP drop, win::UINT index, char* buffer, win::UINT size);
win::UINT DragQueryFileW(HDROP drop, win::UINT index, char16_t* buffer, win::UINT size);
// The drop point (client coordinates); false for a non-client drop or a bad handle.
bool DragQueryPoint(HDROP drop, TPoint& point);
void DragFinish(HDROP drop);
// The block behind a handle (nullptr for a bad one).
const std::vector<uint8_t>* DropBlock(HDROP drop);

}  // namespace qv::clip
