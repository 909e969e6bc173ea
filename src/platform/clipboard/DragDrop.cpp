// Data objects, enumerators, target registration and the modal drag loop (DragDrop.h).
#include "platform/clipboard/DragDrop.h"

#include <algorithm>
#include <map>

#include "platform/gdi/GdiMetafile.h"
#include "platform/keyboard/VirtualKeys.h"

namespace qv::clip {

namespace {

// Descriptions a data object may list before the reading stops (a runaway enumerator).
constexpr size_t kMaxListedFormats = 1024;

// State shared by registration, the pointer shapes and the drag loop. Windows are keyed by handle
// value, so an entry can outlive its window; lookups therefore test IsWindow again.
struct TDragRegistry {
  std::map<uint32_t, IDropTarget*> Targets;  // each holds a count
  std::vector<uint32_t> FileWindows;
  win::HCURSOR NoCursor = 0;
  win::HCURSOR MoveCursor = 0;
  win::HCURSOR CopyCursor = 0;
  // False until SetDragCursors or the first default feedback fills the three cursors; after that
  // the loop loads none.
  bool CursorsSet = false;
  // Borrowed: SetForeignDragTargets only swaps the pointer, and nothing here deletes it.
  IForeignDragTargets* Foreign = nullptr;
  bool Running = false;
};

TDragRegistry& DragRegistry() {
  static TDragRegistry registry;
  return registry;
}

// A copy of a medium: bytes as they are, handles duplicated.
TClipData CopyOfClipData(const TClipData& data) {
  switch (data.Kind) {
    case TClipData::ckBytes:
      return TClipData::FromBytes(data.Bytes);
    case TClipData::ckBitmap: {
      // The trip through a DIB makes a second bitmap, so a reader freeing its copy leaves the
      // stored one intact.
      const std::vector<uint8_t> dib = DibFromBitmap(data.Bitmap);
      return TClipData::FromBitmap(BitmapFromDib(dib.data(), dib.size()));
    }
    case TClipData::ckMetafile:
      return TClipData::FromMetafile(gdi::CopyEnhMetaFileA(data.Metafile, nullptr));
    default:
      return TClipData();
  }
}

// Compares Tymed for equality, unlike TMemoryDataObject, which accepts any shared medium bit. The
// same format asked for with another Tymed mask thus gets its own entry in read_.
bool SameDescription(const TFormatEtc& a, const TFormatEtc& b) {
  return a.Format == b.Format && a.Aspect == b.Aspect && a.Index == b.Index && a.Tymed == b.Tymed &&
         a.HasTargetDevice == b.HasTargetDevice;
}

// Forgets targets whose windows are gone.
void PruneDragTargets() {
  TDragRegistry& r = DragRegistry();
  for (auto it = r.Targets.begin(); it != r.Targets.end();) {
    if (!win::IsWindow(win::HWND(it->first))) {
      // Gives back the count that RegisterDragDrop added. This runs only at the next registration,
      // so a target may be held for a while after its window is gone.
      it->second->Release();
      it = r.Targets.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(r.FileWindows, [](uint32_t w) { return !win::IsWindow(win::HWND(w)); });
}

}  // namespace

// ---- Enumerator ----

HRESULT TFormatEnumerator::Next(uint32_t count, TFormatEtc* out, uint32_t* fetched) {
  // With three formats and the index at 2, Next(2) copies one, sets fetched to 1 and returns
  // S_FALSE. A null list counts as empty, and a null out copies nothing.
  uint32_t copied = 0;
  const size_t size = formats_ ? formats_->size() : 0;
  while (copied < count && index_ < size && out) {
    out[copied++] = (*formats_)[index_++];
  }
  if (fetched) *fetched = copied;
  return copied == count ? S_OK : S_FALSE;
}

HRESULT TFormatEnumerator::Skip(uint32_t count) {
  const size_t size = formats_ ? formats_->size() : 0;
  // Added in 64 bits so that a huge count can't wrap. With index 2 of 3, Skip(0xFFFFFFFF) is cut
  // to 3 and returns S_FALSE; a 32-bit sum would wrap to 1 and move backwards.
  const uint64_t next = uint64_t{index_} + count;
  index_ = static_cast<uint32_t>(std::min<uint64_t>(next, size));
  return next <= size ? S_OK : S_FALSE;
}

HRESULT TFormatEnumerator::Reset() {
  index_ = 0;
  return S_OK;
}

HRESULT TFormatEnumerator::Clone(TDropRef<IEnumFormatEtc>& out) {
  // The clone shares the list but has its own position, starting at the current one. Adopt takes
  // over the count of 1 that the new object is made with.
  out = TDropRef<IEnumFormatEtc>::Adopt(new TFormatEnumerator(formats_, index_));
  return S_OK;
}

// ---- Data objects ----

HRESULT IDataObject::GetDataHere(const TFormatEtc&, TClipData&) {
  return E_NOTIMPL;
}
HRESULT IDataObject::GetCanonicalFormatEtc(const TFormatEtc& format, TFormatEtc& out) {
  out = format;
  out.HasTargetDevice = false;
  return E_NOTIMPL;
}
HRESULT IDataObject::SetData(const TFormatEtc&, TClipData&, bool) {
  return E_NOTIMPL;
}
HRESULT IDataObject::DAdvise(const TFormatEtc&, uint32_t, void*, uint32_t& connection) {
  connection = 0;
  return OLE_E_ADVISENOTSUPPORTED;
}
HRESULT IDataObject::DUnadvise(uint32_t) {
  return OLE_E_ADVISENOTSUPPORTED;
}
HRESULT IDataObject::EnumDAdvise(void*& out) {
  out = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

IDataObject::~IDataObject() {
  // read_ owns the media it collected, so pointers handed out by the one-argument GetData end with
  // the object at the latest.
  for (auto& [format, data] : read_) data.Free();
}

std::vector<TFormatEtc> IDataObject::EnumFormats() {
  std::vector<TFormatEtc> out;
  TDropRef<IEnumFormatEtc> e;
  if (EnumFormatEtc(DATADIR_GET, e) != S_OK || !e) return out;
  TFormatEtc f;
  uint32_t got = 0;
  while (out.size() < kMaxListedFormats && e->Next(1, &f, &got) == S_OK && got == 1) out.push_back(f);
  return out;
}

// Looks in read_ first and renders through the two-argument GetData only on a miss. A failed read
// is not remembered, so the next call asks again.
const TClipData* IDataObject::GetData(const TFormatEtc& format) {
  for (auto& [f, data] : read_)
    if (SameDescription(f, format)) return &data;
  TClipData medium;
  if (GetData(format, medium) != S_OK || medium.Kind == TClipData::ckNone) {
    // Freed on failure too, since the renderer may have filled the medium before it returned an
    // error.
    medium.Free();
    return nullptr;
  }
  read_.emplace_back(format, std::move(medium));
  return &read_.back().second;
}

void TMemoryDataObject::Add(const TFormatEtc& format, TClipData data) {
  items_.emplace_back(format, std::move(data));
}

TMemoryDataObject::~TMemoryDataObject() {
  for (auto& [format, data] : items_) data.Free();
}

HRESULT TMemoryDataObject::QueryGetData(const TFormatEtc& format) {
  // Only the format and a common medium bit decide; aspect and index are not compared. GetData
  // below uses the same test, so the two agree on which item matches.
  for (const auto& [f, data] : items_)
    if (f.Format == format.Format && (f.Tymed & format.Tymed) != 0) return S_OK;
  return DV_E_FORMATETC;
}

HRESULT TMemoryDataObject::GetData(const TFormatEtc& format, TClipData& medium) {
  for (const auto& [f, data] : items_) {
    if (f.Format != format.Format || (f.Tymed & format.Tymed) == 0) continue;
    medium = CopyOfClipData(data);
    // An item stored without data yields ckNone and is answered as an unknown format; later items
    // are not tried.
    return medium.Kind == TClipData::ckNone ? DV_E_FORMATETC : S_OK;
  }
  return DV_E_FORMATETC;
}

HRESULT TMemoryDataObject::EnumFormatEtc(uint32_t direction, TDropRef<IEnumFormatEtc>& out) {
  if (direction != DATADIR_GET) {
    out.reset();
    return E_NOTIMPL;
  }
  // The list is a snapshot: formats added later don't show up in enumerators already given out.
  auto list = std::make_shared<std::vector<TFormatEtc>>();
  for (const auto& [f, data] : items_) list->push_back(f);
  out = TDropRef<IEnumFormatEtc>::Adopt(new TFormatEnumerator(std::move(list)));
  return S_OK;
}

// ---- Registration ----

HRESULT RegisterDragDrop(win::HWND wnd, IDropTarget* target) {
  if (!win::IsWindow(wnd)) return DRAGDROP_E_INVALIDHWND;
  if (!target) return E_INVALIDARG;
  PruneDragTargets();
  TDragRegistry& r = DragRegistry();
  if (r.Targets.count(wnd.Value)) return DRAGDROP_E_ALREADYREGISTERED;
  // The registry's own count; the caller keeps its count and still has to release it.
  target->AddRef();
  r.Targets[wnd.Value] = target;
  return S_OK;
}

HRESULT RevokeDragDrop(win::HWND wnd) {
  TDragRegistry& r = DragRegistry();
  // Looks up by handle value without asking whether the window still exists, so a target can also
  // be revoked after its window was destroyed, as long as no registration has pruned it.
  const auto it = r.Targets.find(wnd.Value);
  if (it == r.Targets.end()) return DRAGDROP_E_NOTREGISTERED;
  IDropTarget* target = it->second;
  // Erased before the Release, which may delete the target: whatever its destructor does, the
  // registry no longer names it.
  r.Targets.erase(it);
  target->Release();
  return S_OK;
}

IDropTarget* RegisteredDropTarget(win::HWND wnd) {
  const auto& targets = DragRegistry().Targets;
  const auto it = targets.find(wnd.Value);
  return it == targets.end() || !win::IsWindow(wnd) ? nullptr : it->second;
}

HRESULT CoLockObjectExternal(TDropObject*, bool, bool) {
  return S_OK;
}

void DragAcceptFiles(win::HWND wnd, bool accept) {
  std::vector<uint32_t>& w = DragRegistry().FileWindows;
  // Removing first keeps each window in the list at most once, however often it is accepted.
  std::erase(w, wnd.Value);
  if (accept && win::IsWindow(wnd)) w.push_back(wnd.Value);
}

bool AcceptsDroppedFiles(win::HWND wnd) {
  const std::vector<uint32_t>& w = DragRegistry().FileWindows;
  return win::IsWindow(wnd) && std::find(w.begin(), w.end(), wnd.Value) != w.end();
}

void SetDragCursors(win::HCURSOR none, win::HCURSOR move, win::HCURSOR copy) {
  TDragRegistry& r = DragRegistry();
  r.NoCursor = none;
  r.MoveCursor = move;
  r.CopyCursor = copy;
  r.CursorsSet = true;
}

IForeignDragTargets* SetForeignDragTargets(IForeignDragTargets* targets) {
  return std::exchange(DragRegistry().Foreign, targets);
}

uint32_t DragKeyState() {
  uint32_t keys = 0;
  // A negative state means the key is down; the toggle bit alone doesn't make the value negative.
  if (win::GetKeyState(VK_LBUTTON) < 0) keys |= win::MK_LBUTTON;
  if (win::GetKeyState(VK_RBUTTON) < 0) keys |= win::MK_RBUTTON;
  if (win::GetKeyState(VK_MBUTTON) < 0) keys |= win::MK_MBUTTON;
  if (win::GetKeyState(VK_SHIFT) < 0) keys |= win::MK_SHIFT;
  if (win::GetKeyState(VK_CONTROL) < 0) keys |= win::MK_CONTROL;
  if (win::GetKeyState(VK_MENU) < 0) keys |= MK_ALT;
  return keys;
}

// ---- The drag loop ----

namespace {

constexpr const char* kDragTrackerClass = "QvDragTracker";

LRESULT DragTrackerProc(win::HWND wnd, win::UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::DefWindowProcA(wnd, msg, wParam, lParam);
}

// Where the pointer is: our target window (or the window that takes files), else nothing.
struct TDragPlace {
  // Stays empty for a foreign place, so Track sees two foreign places in a row as the same one.
  win::HWND Window;
  IDropTarget* Target = nullptr;
  bool Files = false;
  bool Foreign = false;
};

TDragPlace DragPlaceAt(TPoint screen, win::HWND tracker) {
  TDragPlace place;
  // The nearest window that takes anything wins, so a child that accepts files hides a target
  // registered on its parent. Within one window, a registered target comes before file acceptance.
  for (win::HWND w = win::WindowFromPoint(screen); w; w = win::GetAncestorParent(w)) {
    if (w == tracker) continue;
    if (IDropTarget* t = RegisteredDropTarget(w)) {
      place.Window = w;
      place.Target = t;
      return place;
    }
    if (AcceptsDroppedFiles(w)) {
      place.Window = w;
      place.Files = true;
      return place;
    }
  }
  return place;
}

// The effect a file-accepting window answers: a copy of files.
uint32_t FileWindowEffect(IDataObject* data, uint32_t allowed) {
  TFormatEtc f;
  f.Format = CF_HDROP;
  f.Tymed = TYMED_HGLOBAL;
  // With allowed as copy and move (3) the answer is 1; with move alone (2) it is 0, and no drop
  // can follow.
  return data->QueryGetData(f) == S_OK ? (allowed & DROPEFFECT_COPY) : DROPEFFECT_NONE;
}

// The state of a single drag. Run sets up the tracker window and the capture, Loop turns input
// into Track and Feedback calls, and DropHere or Leave ends the visit to the current place. The
// data and source pointers are not counted here; DoDragDrop holds them for the whole run.
class TDragLoop {
 public:
  TDragLoop(IDataObject* data, IDropSource* source, uint32_t allowed)
      : data_(data), source_(source), allowed_(allowed) {}

  HRESULT Run(uint32_t& effect) {
    // Registered again after the window system was set up anew (a second registration fails).
    win::WNDCLASSA wc;
    wc.lpfnWndProc = &DragTrackerProc;
    wc.lpszClassName = kDragTrackerClass;
    win::RegisterClassA(wc);
    tracker_ = win::CreateWindowExA(0, kDragTrackerClass, "", win::WS_POPUP, 0, 0, 0, 0, win::HWND(), 0, 0, nullptr);
    const win::HWND previousCapture = win::GetCapture();
    // With the capture, mouse input keeps coming to this thread while the pointer is over other
    // windows.
    if (tracker_) win::SetCapture(tracker_);
    HRESULT result = DRAGDROP_S_CANCEL;
    effect = DROPEFFECT_NONE;
    try {
      result = Loop(effect);
    } catch (...) {
      // A target that was entered still gets its DragLeave before the exception travels on; if the
      // place was already cleared for a drop, this does nothing.
      Leave();
      Finish(previousCapture);
      throw;
    }
    Finish(previousCapture);
    return result;
  }

 private:
  void Finish(win::HWND previousCapture) {
    // Released only while still ours: a handler run during the drag may have moved the capture
    // elsewhere.
    if (tracker_ && win::GetCapture() == tracker_) win::ReleaseCapture();
    if (tracker_) win::DestroyWindow(tracker_);
    tracker_ = win::HWND();
    (void)previousCapture;
  }

  void Leave() {
    // The target is told while targetRef_ still holds it, as that may be the last count. Clearing
    // the place afterwards makes a second Leave harmless.
    if (place_.Target) place_.Target->DragLeave();
    if (place_.Foreign)
      if (IForeignDragTargets* f = DragRegistry().Foreign) f->Leave();
    place_ = TDragPlace();
    targetRef_.reset();
    effect_ = DROPEFFECT_NONE;
  }

  // The target under the pointer answers for the point and keys.
  void Track(TPoint screen, uint32_t keys) {
    TDragPlace now = DragPlaceAt(screen, tracker_);
    IForeignDragTargets* foreign = DragRegistry().Foreign;
    // Foreign handling also applies over windows of ours that take neither drops nor files, since
    // Window is empty then too.
    if (!now.Window && foreign) now.Foreign = true;
    // Compares windows, not targets: if a window's target is replaced during the drag, the one
    // that was entered keeps getting the calls until the pointer moves to another place.
    const bool same = now.Window == place_.Window && now.Foreign == place_.Foreign;
    if (!same) {
      Leave();
      place_ = now;
      if (place_.Target) {
        // Keeps the target alive if its window revokes it between DragEnter and the later calls.
        targetRef_ = TDropRef<IDropTarget>(place_.Target);
        uint32_t e = allowed_;
        place_.Target->DragEnter(data_, keys, screen, e);
        // The target may answer more than the source permits: with allowed 1 (copy), an answer of
        // 3 is cut to 1.
        effect_ = e & allowed_;
        return;
      }
    } else if (place_.Target) {
      uint32_t e = allowed_;
      place_.Target->DragOver(keys, screen, e);
      effect_ = e & allowed_;
      return;
    }
    if (place_.Files) {
      effect_ = FileWindowEffect(data_, allowed_);
    } else if (place_.Foreign) {
      uint32_t e = DROPEFFECT_NONE;
      // foreign can't be null here: place_.Foreign equals now.Foreign at this point, which is set
      // only when foreign exists.
      effect_ = foreign->Over(data_, keys, screen, allowed_, e) ? (e & allowed_) : DROPEFFECT_NONE;
    } else {
      effect_ = DROPEFFECT_NONE;
    }
  }

  void Feedback() {
    if (source_->GiveFeedback(effect_) != DRAGDROP_S_USEDEFAULTCURSORS) return;
    TDragRegistry& r = DragRegistry();
    if (!r.CursorsSet) {
      r.NoCursor = win::LoadCursor(0, win::IDC_NO);
      r.MoveCursor = win::LoadCursor(0, win::IDC_ARROW);
      r.CopyCursor = win::LoadCursor(0, win::IDC_ARROW);
      r.CursorsSet = true;
    }
    // The move bit is tested first, so copy and move together (3) show the move cursor, and a link
    // alone (4) shows the copy cursor.
    win::SetCursor(effect_ == DROPEFFECT_NONE ? r.NoCursor : ((effect_ & DROPEFFECT_MOVE) ? r.MoveCursor : r.CopyCursor));
  }

  HRESULT DropHere(uint32_t keys, TPoint screen, uint32_t& effect) {
    // effect_ and place_ come from the last Track. The input that ends the drag refreshes only the
    // keys and the point, without tracking again.
    if (effect_ == DROPEFFECT_NONE) {
      Leave();
      return DRAGDROP_S_CANCEL;
    }
    if (place_.Target) {
      uint32_t e = effect_;
      // The local reference carries the target through Drop, even if Drop revokes it. The place is
      // cleared beforehand so that an exception from Drop doesn't also send a DragLeave.
      TDropRef<IDropTarget> target = targetRef_;
      place_ = TDragPlace();
      targetRef_.reset();
      target->Drop(data_, keys, screen, e);
      effect = e & allowed_;
      return DRAGDROP_S_DROP;
    }
    if (place_.Files) {
      TFormatEtc f;
      f.Format = CF_HDROP;
      f.Tymed = TYMED_HGLOBAL;
      TClipData medium;
      if (data_->GetData(f, medium) == S_OK && medium.Kind == TClipData::ckBytes) {
        std::vector<std::string> names;
        if (ReadDropFiles(medium.Bytes.data(), medium.Bytes.size(), names)) {
          // The drop point in the window's client coordinates.
          TPoint client = screen;
          win::ScreenToClient(place_.Window, client);
          // The block is built anew from the names because it has to carry the drop point in this
          // window's coordinates.
          const HDROP drop = DropHandleFromBlock(MakeDropFiles(names, client));
          // Once posted, the handle belongs to the receiver, which ends it with DragFinish; if
          // posting fails, it is freed here.
          if (!win::PostMessageA(place_.Window, WM_DROPFILES, drop, 0)) DragFinish(drop);
        }
      }
      medium.Free();
      place_ = TDragPlace();
      effect = DROPEFFECT_COPY;
      return DRAGDROP_S_DROP;
    }
    if (place_.Foreign) {
      IForeignDragTargets* foreign = DragRegistry().Foreign;
      uint32_t e = effect_;
      // Cleared before the call, so no Leave follows a drop. If the drop is refused, effect keeps
      // the DROPEFFECT_NONE set by Run.
      place_ = TDragPlace();
      if (foreign && foreign->Drop(data_, e)) {
        effect = e & allowed_;
        return DRAGDROP_S_DROP;
      }
      return DRAGDROP_S_CANCEL;
    }
    return DRAGDROP_S_CANCEL;
  }

  HRESULT Loop(uint32_t& effect) {
    TPoint screen;
    win::GetCursorPos(screen);
    uint32_t keys = DragKeyState();
    // The first answer: the source may end the drag at once (the button already up).
    HRESULT go = source_->QueryContinueDrag(false, keys);
    // Tracks once before waiting for input, so a target already under the pointer is entered
    // without a mouse move.
    if (go == S_OK) {
      Track(screen, keys);
      Feedback();
    }
    while (go == S_OK) {
      win::MSG msg;
      const int got = win::GetMessageA(msg, win::HWND(), 0, 0);
      if (got <= 0) {
        // The program is ending: the quit message goes back for the outer loop.
        win::PostQuitMessage(static_cast<int>(msg.wParam));
        Leave();
        return DRAGDROP_S_CANCEL;
      }
      const bool mouse = msg.message >= win::WM_MOUSEFIRST && msg.message <= win::WM_MOUSELAST;
      const bool key = msg.message >= win::WM_KEYFIRST && msg.message <= win::WM_KEYLAST;
      // Other messages are dispatched, so painting and timers go on during the drag. Mouse and key
      // messages are kept from the windows and only drive the drag.
      if (!mouse && !key) {
        win::TranslateMessage(msg);
        win::DispatchMessageA(msg);
        continue;
      }
      // Esc pressed while Alt is held arrives as WM_SYSKEYDOWN, so both messages count.
      const bool escape = (msg.message == win::WM_KEYDOWN || msg.message == win::WM_SYSKEYDOWN) && msg.wParam == VK_ESCAPE;
      keys = DragKeyState();
      // Read afresh, as targets expect screen coordinates and most mouse messages carry client
      // ones.
      win::GetCursorPos(screen);
      go = source_->QueryContinueDrag(escape, keys);
      if (go == S_OK) {
        Track(screen, keys);
        Feedback();
      }
    }
    // Any answer other than S_OK or DRAGDROP_S_DROP, error codes included, ends the drag as a
    // cancel.
    if (go == DRAGDROP_S_DROP) return DropHere(keys, screen, effect);
    Leave();
    return DRAGDROP_S_CANCEL;
  }

  IDataObject* data_;
  IDropSource* source_;
  uint32_t allowed_;
  win::HWND tracker_;
  TDragPlace place_;
  TDropRef<IDropTarget> targetRef_;
  // The last answer for place_, already limited to allowed_; Feedback shows it and DropHere acts
  // on it.
  uint32_t effect_ = DROPEFFECT_NONE;
};

}  // namespace

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, uint32_t allowedEffects, uint32_t& effect) {
  effect = DROPEFFECT_NONE;
  if (!data || !source) return E_INVALIDARG;
  TDragRegistry& r = DragRegistry();
  if (r.Running) return E_UNEXPECTED;  // one drag at a time
  r.Running = true;
  // Handlers and messages dispatched during the drag may release the caller's objects; these
  // counts keep both alive until the loop has returned.
  TDropRef<IDataObject> keepData(data);
  TDropRef<IDropSource> keepSource(source);
  HRESULT result;
  try {
    result = TDragLoop(data, source, allowedEffects).Run(effect);
  } catch (...) {
    // Without this reset, an exception from a handler would make every later drag fail with
    // E_UNEXPECTED.
    r.Running = false;
    throw;
  }
  r.Running = false;
  return result;
}

}  // namespace qv::clip
