// Drags between this program and other X programs (X11Dnd.h).
#include "platform/window/X11Dnd.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/clipboard/DragDrop.h"
#include "platform/clipboard/SelectionTypes.h"
#include "platform/window/Window.h"

// Xlib's headers last: their macros (None, Status, Bool ...) would break ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qv::win {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kDndVersion = 5;
constexpr long kMinPeerVersion = 3;
// A conversion of the XdndSelection (and each INCR piece of it) must be answered within this.
constexpr int kConvertDeadlineMs = 2000;
// A position waits this long for its status; a target that lets it pass is not waited for again.
constexpr int kStatusWaitMs = 300;
// The drop is abandoned when the target says nothing for this long.
constexpr int kFinishIdleMs = 3000;
// Values read from a source, and types it may list.
constexpr size_t kMaxDndTransfer = size_t{64} << 20;
constexpr long kMaxTypeList = 1024;
// Values larger than this go to a target in pieces of this size (INCR).
constexpr size_t kServePiece = size_t{64} << 10;

uint32_t KeyStateOfMask(unsigned int mask) {
  uint32_t keys = 0;
  if (mask & Button1Mask) keys |= MK_LBUTTON;
  if (mask & Button2Mask) keys |= MK_MBUTTON;
  if (mask & Button3Mask) keys |= MK_RBUTTON;
  if (mask & ShiftMask) keys |= MK_SHIFT;
  if (mask & ControlMask) keys |= MK_CONTROL;
  if (mask & Mod1Mask) keys |= clip::MK_ALT;
  return keys;
}

// Waits for the descriptor to become readable, at most until the deadline; false when it passed.
bool WaitReadable(int fd, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50)));
  return true;
}

}  // namespace

struct TX11Dnd::TImpl : clip::IForeignDragTargets {
  // ---- Shared ----

  Display* Dpy;
  Window Root;
  Window Own = None;  // requestor of conversions, owner of the XdndSelection as a source
  std::function<uint32_t(unsigned long)> WindowOf;
  std::map<std::string, Atom> Atoms;

  Atom A(const char* name) {
    auto it = Atoms.find(name);
    if (it != Atoms.end()) return it->second;
    return Atoms[name] = XInternAtom(Dpy, name, False);
  }

  std::string NameOf(Atom atom) {
    if (atom == None) return {};
    char* name = XGetAtomName(Dpy, atom);
    if (!name) return {};
    std::string out = name;
    XFree(name);
    return out;
  }

  uint32_t EffectOfAction(Atom action) {
    if (action == A("XdndActionMove")) return clip::DROPEFFECT_MOVE;
    if (action == A("XdndActionLink")) return clip::DROPEFFECT_LINK;
    if (action == A("XdndActionCopy") || action == A("XdndActionPrivate")) return clip::DROPEFFECT_COPY;
    // XdndActionAsk (the source wants the user asked) and unknown actions: no question is put,
    // and a copy, which leaves the source's data in place, is what is done.
    return clip::DROPEFFECT_COPY;
  }

  Atom ActionOfEffect(uint32_t effect) {
    if (effect & clip::DROPEFFECT_MOVE) return A("XdndActionMove");
    if (effect & clip::DROPEFFECT_COPY) return A("XdndActionCopy");
    if (effect & clip::DROPEFFECT_LINK) return A("XdndActionLink");
    return None;
  }

  void SendClient(Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(Dpy, to, False, NoEventMask, &e);
    XFlush(Dpy);
  }

  // ---- Target: another program drags over our windows ----

  class TSourceData;

  struct TIncoming {
    Window Source = None;
    Window TopLevel = None;  // our X window the messages come to
    long Version = kMinPeerVersion;
    std::vector<Atom> Types;
    clip::TDropRef<TSourceData> Data;
    HWND Place;  // the window of ours under the point (target or file window)
    clip::IDropTarget* Target = nullptr;
    clip::TDropRef<clip::IDropTarget> TargetRef;
    bool Files = false;
    uint32_t Effect = clip::DROPEFFECT_NONE;
    Time DropTime = CurrentTime;
    TPoint Point{0, 0};  // the last position (the pointer is the source's while it drags)
    bool Silent = false;  // the source let a conversion's deadline pass
  };

  // The data of another program's drag: the formats of its types, converted on request.
  class TSourceData : public clip::IDataObject {
   public:
    TSourceData(TImpl* owner, std::vector<std::pair<clip::TFormatEtc, Atom>> offers)
        : owner_(owner), offers_(std::move(offers)) {
      auto list = std::make_shared<std::vector<clip::TFormatEtc>>();
      for (const auto& [f, atom] : offers_) list->push_back(f);
      formats_ = std::move(list);
    }
    void Detach() { owner_ = nullptr; }

    clip::HRESULT GetData(const clip::TFormatEtc& format, clip::TClipData& medium) override {
      const Atom target = TargetOf(format);
      if (target == None || !owner_) return clip::DV_E_FORMATETC;
      for (const auto& [atom, data] : cache_) {
        if (atom != target) continue;
        if (data.Kind == clip::TClipData::ckNone) return clip::DV_E_FORMATETC;
        medium = clip::TClipData::FromBytes(data.Bytes);
        return clip::S_OK;
      }
      clip::TClipData got;
      std::vector<uint8_t> bytes;
      const std::string name = owner_->NameOf(target);
      bool ok = owner_->ConvertSelection(target, bytes);
      // Text from another program must be UTF-8 as its type says (STRING is Latin-1).
      if (ok && clip::FormatOfTarget(name) == clip::CF_UNICODETEXT && name != "STRING")
        ok = clip::IsValidUtf8(bytes.data(), bytes.size());
      if (ok) ok = clip::ImportTarget(name, bytes.data(), bytes.size(), got);
      if (!ok) got = clip::TClipData();
      cache_.emplace_back(target, got);
      if (!ok) return clip::DV_E_FORMATETC;
      medium = std::move(got);
      return clip::S_OK;
    }
    clip::HRESULT QueryGetData(const clip::TFormatEtc& format) override {
      return TargetOf(format) != None ? clip::S_OK : clip::DV_E_FORMATETC;
    }
    clip::HRESULT EnumFormatEtc(uint32_t direction, clip::TDropRef<clip::IEnumFormatEtc>& out) override {
      if (direction != clip::DATADIR_GET) {
        out.reset();
        return clip::E_NOTIMPL;
      }
      out = clip::TDropRef<clip::IEnumFormatEtc>::Adopt(new clip::TFormatEnumerator(formats_));
      return clip::S_OK;
    }

   private:
    Atom TargetOf(const clip::TFormatEtc& format) const {
      if (!(format.Tymed & clip::TYMED_HGLOBAL)) return None;
      for (const auto& [f, atom] : offers_)
        if (f.Format == format.Format) return atom;
      return None;
    }

    TImpl* owner_;
    std::vector<std::pair<clip::TFormatEtc, Atom>> offers_;
    std::shared_ptr<const std::vector<clip::TFormatEtc>> formats_;
    std::vector<std::pair<Atom, clip::TClipData>> cache_;
  };

  TIncoming In;
  bool HaveIn = false;
  std::deque<XClientMessageEvent> Pending;
  bool Running = false;

  // The source's types as formats: the first type of each format, the text types in the order
  // of preference, in the order the source gave them.
  std::vector<std::pair<clip::TFormatEtc, Atom>> OffersOf(const std::vector<Atom>& types) {
    static const char* const kTextPreference[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain",
                                                  "STRING"};
    std::vector<std::pair<clip::TFormatEtc, Atom>> offers;
    for (Atom type : types) {
      const std::string name = NameOf(type);
      const uint32_t format = clip::FormatOfTarget(name);
      if (format == 0) continue;
      auto same = std::find_if(offers.begin(), offers.end(), [&](const auto& o) { return o.first.Format == format; });
      if (same != offers.end()) {
        if (format != clip::CF_UNICODETEXT) continue;
        // The better text type of the two.
        const auto rank = [&](const std::string& n) {
          for (size_t i = 0; i < std::size(kTextPreference); ++i)
            if (n == kTextPreference[i]) return i;
          return std::size(kTextPreference);
        };
        if (rank(name) < rank(NameOf(same->second))) same->second = type;
        continue;
      }
      clip::TFormatEtc f;
      f.Format = format;
      f.Tymed = clip::TYMED_HGLOBAL;
      offers.emplace_back(f, type);
    }
    return offers;
  }

  // The source's full type list (XdndTypeList on its window), bounded.
  std::vector<Atom> TypeListOf(Window source) {
    std::vector<Atom> types;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(Dpy, source, A("XdndTypeList"), 0, kMaxTypeList, False, XA_ATOM, &actualType,
                           &actualFormat, &count, &after, &data) == Success &&
        data && actualType == XA_ATOM && actualFormat == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) types.push_back(static_cast<Atom>(items[i]));
    }
    if (data) XFree(data);
    return types;
  }

  void EndIncoming() {
    if (!HaveIn) return;
    XSelectInput(Dpy, In.Source, NoEventMask);
    if (In.Target) In.Target->DragLeave();
    if (In.Data) In.Data->Detach();
    In = TIncoming();
    HaveIn = false;
  }

  void TargetEnter(const XClientMessageEvent& m) {
    EndIncoming();
    const long version = (m.data.l[1] >> 24) & 0xFF;
    if (version < kMinPeerVersion) return;  // too old a peer: no drag
    const Window source = static_cast<Window>(m.data.l[0]);
    // A source naming one of our windows is no other program (and its events are ours).
    if (source == None || source == Own || source == Root || WindowOf(source) != 0) return;
    In.Source = source;
    In.TopLevel = m.window;
    XSelectInput(Dpy, In.Source, StructureNotifyMask);
    In.Version = std::min(version, kDndVersion);
    if (m.data.l[1] & 1) {
      In.Types = TypeListOf(In.Source);
    } else {
      for (int i = 2; i < 5; ++i)
        if (m.data.l[i]) In.Types.push_back(static_cast<Atom>(m.data.l[i]));
    }
    In.Data = clip::TDropRef<TSourceData>::Adopt(new TSourceData(this, OffersOf(In.Types)));
    HaveIn = true;
  }

  // The window of ours under the point that takes drops: a registered target or a window
  // that accepts files (its own or its nearest ancestor's).
  void PlaceAt(TPoint screen, HWND& window, clip::IDropTarget*& target, bool& files) {
    window = HWND();
    target = nullptr;
    files = false;
    for (HWND w = WindowFromPoint(screen); w; w = GetAncestorParent(w)) {
      if (clip::IDropTarget* t = clip::RegisteredDropTarget(w)) {
        window = w;
        target = t;
        return;
      }
      if (clip::AcceptsDroppedFiles(w)) {
        window = w;
        files = true;
        return;
      }
    }
  }

  uint32_t KeyStateNow() {
    Window rootBack = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(Dpy, Root, &rootBack, &child, &rx, &ry, &wx, &wy, &mask);
    return KeyStateOfMask(mask);
  }

  void TargetPosition(const XClientMessageEvent& m) {
    if (!HaveIn || static_cast<Window>(m.data.l[0]) != In.Source) return;
    const TPoint screen{static_cast<int32_t>((m.data.l[2] >> 16) & 0xFFFF), static_cast<int32_t>(m.data.l[2] & 0xFFFF)};
    const Atom action = In.Version >= 2 ? static_cast<Atom>(m.data.l[4]) : A("XdndActionCopy");
    // What the source asked for; a copy is always open to it.
    const uint32_t allowed = EffectOfAction(action) | clip::DROPEFFECT_COPY;
    if (m.data.l[3] != 0) In.DropTime = static_cast<Time>(m.data.l[3]);
    In.Point = screen;
    const uint32_t keys = KeyStateNow();
    HWND window;
    clip::IDropTarget* target = nullptr;
    bool files = false;
    PlaceAt(screen, window, target, files);
    if (window != In.Place || target != In.Target) {
      if (In.Target) In.Target->DragLeave();
      In.TargetRef.reset();
      In.Target = target;
      In.Place = window;
      In.Files = files;
      In.Effect = clip::DROPEFFECT_NONE;
      if (target) {
        In.TargetRef = clip::TDropRef<clip::IDropTarget>(target);
        uint32_t e = allowed;
        target->DragEnter(In.Data.get(), keys, screen, e);
        In.Effect = e & allowed;
      }
    } else if (target) {
      uint32_t e = allowed;
      target->DragOver(keys, screen, e);
      In.Effect = e & allowed;
    }
    if (!target && files) {
      clip::TFormatEtc f;
      f.Format = clip::CF_HDROP;
      f.Tymed = clip::TYMED_HGLOBAL;
      In.Effect = In.Data->QueryGetData(f) == clip::S_OK ? clip::DROPEFFECT_COPY : clip::DROPEFFECT_NONE;
    } else if (!target) {
      In.Effect = clip::DROPEFFECT_NONE;
    }
    const bool accept = In.Effect != clip::DROPEFFECT_NONE;
    // Bit 1: positions are wanted inside the window too (targets differ from point to point).
    SendClient(In.Source, A("XdndStatus"), static_cast<long>(In.TopLevel), (accept ? 1 : 0) | 2, 0, 0,
               accept ? static_cast<long>(ActionOfEffect(In.Effect)) : 0);
  }

  void TargetLeave(const XClientMessageEvent& m) {
    if (HaveIn && static_cast<Window>(m.data.l[0]) == In.Source) EndIncoming();
  }

  void TargetDrop(const XClientMessageEvent& m) {
    if (!HaveIn || static_cast<Window>(m.data.l[0]) != In.Source) {
      // Not the drag we know of: the source hears that nothing was taken.
      SendClient(static_cast<Window>(m.data.l[0]), A("XdndFinished"), static_cast<long>(m.window), 0, 0, 0, 0);
      return;
    }
    if (In.Version >= 1) In.DropTime = static_cast<Time>(m.data.l[2]);
    uint32_t effect = clip::DROPEFFECT_NONE;
    const TPoint screen = In.Point;
    const clip::TDropRef<TSourceData> data = In.Data;
    if (In.Effect != clip::DROPEFFECT_NONE && In.Target) {
      clip::TDropRef<clip::IDropTarget> target = In.TargetRef;
      In.Target = nullptr;  // a drop, not a leave
      In.TargetRef.reset();
      uint32_t e = In.Effect;
      target->Drop(data.get(), KeyStateNow(), screen, e);
      effect = e;
    } else if (In.Effect != clip::DROPEFFECT_NONE && In.Files && IsWindow(In.Place)) {
      clip::TFormatEtc f;
      f.Format = clip::CF_HDROP;
      f.Tymed = clip::TYMED_HGLOBAL;
      clip::TClipData medium;
      std::vector<std::string> names;
      if (data->GetData(f, medium) == clip::S_OK &&
          clip::ReadDropFiles(medium.Bytes.data(), medium.Bytes.size(), names)) {
        TPoint client = screen;
        ScreenToClient(In.Place, client);
        const clip::HDROP drop = clip::DropHandleFromBlock(clip::MakeDropFiles(names, client));
        if (PostMessageA(In.Place, clip::WM_DROPFILES, drop, 0)) {
          effect = clip::DROPEFFECT_COPY;
        } else {
          clip::DragFinish(drop);
        }
      }
    }
    const Window source = In.Source, top = In.TopLevel;
    const long version = In.Version;
    // A source that let a conversion's deadline pass did not deliver its data: whatever the
    // target answered, it hears that nothing was taken (so that it deletes nothing on a move).
    const bool delivered = !In.Silent;
    EndIncoming();
    const bool taken = effect != clip::DROPEFFECT_NONE && delivered;
    SendClient(source, A("XdndFinished"), static_cast<long>(top), version >= 5 && taken ? 1 : 0,
               version >= 5 && taken ? static_cast<long>(ActionOfEffect(effect)) : 0, 0, 0);
  }

  // The XdndSelection converted to target; false on a refusal, a value too large, or a source
  // that let the deadline pass (it is then asked nothing more in this drag).
  bool ConvertSelection(Atom target, std::vector<uint8_t>& out) {
    out.clear();
    if (!HaveIn || In.Silent) return false;
    const Atom property = A("QV_XDND_DATA");
    XDeleteProperty(Dpy, Own, property);
    XConvertSelection(Dpy, A("XdndSelection"), target, property, Own, In.DropTime);
    XFlush(Dpy);
    auto deadline = Clock::now() + std::chrono::milliseconds(kConvertDeadlineMs);
    XEvent e;
    for (;;) {
      if (XCheckTypedWindowEvent(Dpy, Own, SelectionNotify, &e)) {
        const XSelectionEvent& r = e.xselection;
        if (r.selection == A("XdndSelection") && r.target == target) break;
        continue;  // a late answer to an earlier request
      }
      if (!WaitReadable(ConnectionNumber(Dpy), deadline)) {
        In.Silent = true;
        return false;
      }
      XEventsQueued(Dpy, QueuedAfterReading);
    }
    if (e.xselection.property == None) return false;
    XEvent stale;
    while (XCheckTypedWindowEvent(Dpy, Own, PropertyNotify, &stale)) {
    }
    Atom type = None;
    if (!TakeProperty(property, out, type, false)) return false;
    if (type != A("INCR")) return true;
    // Pieces follow, each a new value; an empty one ends the value.
    out.clear();
    for (;;) {
      deadline = Clock::now() + std::chrono::milliseconds(kConvertDeadlineMs);
      XEvent notice;
      bool got = false;
      while (!got) {
        if (XCheckTypedWindowEvent(Dpy, Own, PropertyNotify, &notice)) {
          got = notice.xproperty.atom == property && notice.xproperty.state == PropertyNewValue;
          continue;
        }
        if (!WaitReadable(ConnectionNumber(Dpy), deadline)) {
          In.Silent = true;
          return false;
        }
        XEventsQueued(Dpy, QueuedAfterReading);
      }
      const size_t before = out.size();
      if (!TakeProperty(property, out, type, true)) return false;
      if (out.size() == before) return true;
    }
  }

  // Reads and deletes a property of our window (8-bit items only); false when unreadable or
  // past the cap.
  bool TakeProperty(Atom property, std::vector<uint8_t>& out, Atom& type, bool append) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(Dpy, Own, property, 0, long(kMaxDndTransfer / 4), True, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success) {
      return false;
    }
    bool ok = after == 0 && (data != nullptr || count == 0);
    if (!append) out.clear();
    if (ok && type == A("INCR")) {
      // The announced size only: nothing to keep.
    } else if (ok && count > 0) {
      ok = format == 8 && count <= kMaxDndTransfer - out.size();
      if (ok) out.insert(out.end(), data, data + count);
    }
    if (data) XFree(data);
    return ok;
  }

  // ---- Source: our drag over another program's window ----

  struct TOutgoing {
    Window Target = None;  // the XdndAware window (messages go to its proxy when it has one)
    Window SendTo = None;
    long Version = kDndVersion;
    clip::TDropRef<clip::IDataObject> Data;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> Values;  // target names and bytes
    bool WaitingStatus = false;
    bool HavePending = false;
    long PendingPoint = 0;
    Atom PendingAction = None;
    bool Accepted = false;
    Atom Action = None;
    bool SlowTarget = false;
    bool Finished = false;
    bool FinishedAccepted = false;
    Atom FinishedAction = None;
    Clock::time_point LastWord;
    // Values going to the target in pieces: each piece when it deleted the last one.
    struct TPieces {
      Window Requestor = None;
      Atom Property = None;
      Atom Type = None;
      size_t Value = 0;  // index into Values
      size_t Sent = 0;
      bool Done = false;  // the empty closing piece was written
    };
    std::vector<TPieces> Transfers;
  };
  TOutgoing Out;
  bool HaveOut = false;

  // The values of the data object for other programs, and their target atoms.
  void RenderValues(clip::IDataObject* data) {
    Out.Values.clear();
    for (const clip::TFormatEtc& f : data->EnumFormats()) {
      if (!(f.Tymed & clip::TYMED_HGLOBAL)) continue;
      clip::TFormatEtc want = f;
      want.Tymed = clip::TYMED_HGLOBAL;
      clip::TClipData medium;
      if (data->GetData(want, medium) != clip::S_OK) {
        medium.Free();
        continue;
      }
      for (auto& value : clip::ExportClipFormat(f.Format, medium)) {
        const std::string& name = value.first;
        const bool known = std::any_of(Out.Values.begin(), Out.Values.end(), [&](const auto& v) { return v.first == name; });
        if (!known) Out.Values.emplace_back(name, std::move(value.second));
      }
      medium.Free();
    }
  }

  // One window value of a window's property (XA_WINDOW), or None.
  Window WindowProperty(Window w, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window value = None;
    if (XGetWindowProperty(Dpy, w, A(name), 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == XA_WINDOW && format == 32 && count == 1) {
      value = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
    }
    if (data) XFree(data);
    return value;
  }

  // The XDND version a window announces (XdndAware), 0 for none.
  long AwareVersion(Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(Dpy, w, A("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == XA_ATOM && format == 32 && count == 1) {
      version = static_cast<long>(reinterpret_cast<unsigned long*>(data)[0]);
    }
    if (data) XFree(data);
    return version;
  }

  // Whether a window takes drags and where its messages go. A window whose XdndProxy names a
  // window that names itself in its own XdndProxy is served by that proxy, and it is the
  // proxy's XdndAware that counts; a proxy property left behind by a program that ended (its
  // window gone, or not naming itself) is ignored. One of our windows as a proxy is refused.
  bool TakesDrags(Window w, long& version, Window& sendTo) {
    Window proxy = WindowProperty(w, "XdndProxy");
    if (proxy != None && (proxy == w || WindowProperty(proxy, "XdndProxy") != proxy)) proxy = None;
    if (proxy != None && (WindowOf(proxy) != 0 || proxy == Own)) return false;
    const Window served = proxy != None ? proxy : w;
    const long v = AwareVersion(served);
    if (v <= 0) return false;
    version = v;
    sendTo = served;
    return true;
  }

  // The XdndAware window under the point that is not ours (its version), or None; the root
  // itself (a desktop that takes drops through its proxy) when no window is under the point.
  Window AwareWindowAt(TPoint screen, long& version, Window& sendTo) {
    Window w = Root;
    for (int depth = 0; depth < 64; ++depth) {
      Window child = None;
      int x = 0, y = 0;
      if (!XTranslateCoordinates(Dpy, Root, w, screen.X, screen.Y, &x, &y, &child) || child == None) break;
      w = child;
      if (WindowOf(w) != 0 || w == Own) return None;  // one of ours: the drag loop's own business
      if (TakesDrags(w, version, sendTo)) return w;
    }
    if (w == Root && TakesDrags(Root, version, sendTo)) return Root;
    return None;
  }

  Atom RequestedAction(uint32_t keys, uint32_t allowed) {
    if ((keys & MK_CONTROL) && (keys & MK_SHIFT) && (allowed & clip::DROPEFFECT_LINK)) return A("XdndActionLink");
    if ((keys & MK_CONTROL) && (allowed & clip::DROPEFFECT_COPY)) return A("XdndActionCopy");
    if ((keys & MK_SHIFT) && (allowed & clip::DROPEFFECT_MOVE)) return A("XdndActionMove");
    if (allowed & clip::DROPEFFECT_COPY) return A("XdndActionCopy");
    if (allowed & clip::DROPEFFECT_MOVE) return A("XdndActionMove");
    return A("XdndActionLink");
  }

  void SendPosition(long point, Atom action) {
    Out.WaitingStatus = true;
    Out.HavePending = false;
    SendClient(Out.SendTo, A("XdndPosition"), static_cast<long>(Own), 0, point, CurrentTime,
               static_cast<long>(action));
  }

  void SourceLeave() {
    if (!HaveOut) return;
    SendClient(Out.SendTo, A("XdndLeave"), static_cast<long>(Own), 0, 0, 0, 0);
    EndTransfers();
    Out = TOutgoing();
    HaveOut = false;
  }

  void ReleaseSelection() {
    if (XGetSelectionOwner(Dpy, A("XdndSelection")) == Own) XSetSelectionOwner(Dpy, A("XdndSelection"), None, CurrentTime);
    XFlush(Dpy);
  }

  bool Over(clip::IDataObject* data, uint32_t keys, TPoint screen, uint32_t allowed, uint32_t& effect) override {
    effect = clip::DROPEFFECT_NONE;
    long version = 0;
    Window sendTo = None;
    const Window target = AwareWindowAt(screen, version, sendTo);
    if (target == None || version < kMinPeerVersion) {
      SourceLeave();
      return false;
    }
    if (!HaveOut || Out.Target != target) {
      SourceLeave();
      HaveOut = true;
      Out.Target = target;
      Out.SendTo = sendTo;
      Out.Version = std::min(version, kDndVersion);
      Out.Data = clip::TDropRef<clip::IDataObject>(data);
      RenderValues(data);
      std::vector<Atom> types;
      for (const auto& v : Out.Values) types.push_back(A(v.first.c_str()));
      XChangeProperty(Dpy, Own, A("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
      XSetSelectionOwner(Dpy, A("XdndSelection"), Own, CurrentTime);
      SendClient(Out.SendTo, A("XdndEnter"), static_cast<long>(Own), (Out.Version << 24) | (types.size() > 3 ? 1 : 0),
                 types.size() > 0 ? static_cast<long>(types[0]) : 0, types.size() > 1 ? static_cast<long>(types[1]) : 0,
                 types.size() > 2 ? static_cast<long>(types[2]) : 0);
    }
    const long point = (static_cast<long>(screen.X & 0xFFFF) << 16) | (screen.Y & 0xFFFF);
    const Atom action = RequestedAction(keys, allowed);
    if (Out.WaitingStatus) {
      // One position at a time: this one goes when the last one's status comes.
      Out.HavePending = true;
      Out.PendingPoint = point;
      Out.PendingAction = action;
    } else {
      SendPosition(point, action);
    }
    if (Out.WaitingStatus && !Out.SlowTarget) {
      const auto deadline = Clock::now() + std::chrono::milliseconds(kStatusWaitMs);
      while (HaveOut && Out.WaitingStatus) {
        if (!PumpOwn(deadline)) {
          if (HaveOut) Out.SlowTarget = true;
          break;
        }
      }
    }
    if (!HaveOut) return false;
    effect = Out.Accepted ? EffectOfAction(Out.Action) & allowed : clip::DROPEFFECT_NONE;
    if (Out.Accepted && effect == clip::DROPEFFECT_NONE) effect = allowed & clip::DROPEFFECT_COPY;
    return true;
  }

  void Leave() override {
    SourceLeave();
    ReleaseSelection();
  }

  bool Drop(clip::IDataObject* data, uint32_t& effect) override {
    (void)data;
    effect = clip::DROPEFFECT_NONE;
    if (!HaveOut) return false;
    if (!Out.Accepted) {
      Leave();
      return false;
    }
    SendClient(Out.SendTo, A("XdndDrop"), static_cast<long>(Own), 0, CurrentTime, 0, 0);
    Out.LastWord = Clock::now();
    while (HaveOut && !Out.Finished) {
      const auto deadline = Out.LastWord + std::chrono::milliseconds(kFinishIdleMs);
      if (Clock::now() >= deadline) break;
      PumpOwn(deadline);
    }
    const bool finished = HaveOut && Out.Finished;
    bool taken = false;
    if (finished) {
      taken = Out.Version >= 5 ? Out.FinishedAccepted : Out.Accepted;
      const Atom action = Out.Version >= 5 ? Out.FinishedAction : Out.Action;
      if (taken) effect = EffectOfAction(action);
      EndTransfers();
      Out = TOutgoing();
      HaveOut = false;
    } else if (HaveOut) {
      // The target fell silent: the drag is abandoned.
      SourceLeave();
    }
    ReleaseSelection();
    return taken;
  }

  // Handles the events of our own window that arrived until the deadline (one wait); false
  // when the deadline passed.
  bool PumpOwn(Clock::time_point deadline) {
    XEvent e;
    bool any = false;
    XEventsQueued(Dpy, QueuedAfterReading);
    // Only the drag's own messages: pointer events reported to the grab window stay for the loop.
    while (XCheckTypedWindowEvent(Dpy, Own, ClientMessage, &e) ||
           XCheckTypedWindowEvent(Dpy, Own, SelectionRequest, &e) ||
           XCheckTypedWindowEvent(Dpy, Own, SelectionClear, &e) || CheckPieceEvent(e)) {
      any = true;
      SourceEvent(e);
    }
    if (any) return true;
    return WaitReadable(ConnectionNumber(Dpy), deadline);
  }

  // A property change on the window of a target that takes a value in pieces.
  bool CheckPieceEvent(XEvent& e) {
    if (!HaveOut) return false;
    for (const auto& t : Out.Transfers)
      if (XCheckTypedWindowEvent(Dpy, t.Requestor, PropertyNotify, &e)) return true;
    return false;
  }

  // The target took a piece (deleted the property): the next one, an empty one at the end.
  bool PieceTaken(const XPropertyEvent& p) {
    if (!HaveOut || p.state != PropertyDelete) return false;
    for (auto it = Out.Transfers.begin(); it != Out.Transfers.end(); ++it) {
      if (it->Requestor != p.window || it->Property != p.atom) continue;
      Out.LastWord = Clock::now();
      if (it->Done) {
        XSelectInput(Dpy, it->Requestor, NoEventMask);
        Out.Transfers.erase(it);
        return true;
      }
      const std::vector<uint8_t>& bytes = Out.Values[it->Value].second;
      const size_t n = std::min(kServePiece, bytes.size() - it->Sent);
      XChangeProperty(Dpy, it->Requestor, it->Property, it->Type, 8, PropModeReplace, bytes.data() + it->Sent,
                      static_cast<int>(n));
      it->Sent += n;
      it->Done = n == 0;
      XFlush(Dpy);
      return true;
    }
    return false;
  }

  void EndTransfers() {
    for (const auto& t : Out.Transfers) XSelectInput(Dpy, t.Requestor, NoEventMask);
    Out.Transfers.clear();
  }

  // The target's answers and requests to our drag.
  bool SourceEvent(const XEvent& e) {
    if (e.type == PropertyNotify) return PieceTaken(e.xproperty);
    if (e.type == ClientMessage) {
      const XClientMessageEvent& m = e.xclient;
      if (!HaveOut || static_cast<Window>(m.data.l[0]) != Out.Target) {
        return m.message_type == A("XdndStatus") || m.message_type == A("XdndFinished");
      }
      if (m.message_type == A("XdndStatus")) {
        Out.LastWord = Clock::now();
        Out.WaitingStatus = false;
        Out.Accepted = (m.data.l[1] & 1) != 0;
        Out.Action = Out.Accepted ? (Out.Version >= 2 ? static_cast<Atom>(m.data.l[4]) : A("XdndActionCopy")) : None;
        if (Out.HavePending) SendPosition(Out.PendingPoint, Out.PendingAction);
        return true;
      }
      if (m.message_type == A("XdndFinished")) {
        Out.LastWord = Clock::now();
        Out.Finished = true;
        Out.FinishedAccepted = (m.data.l[1] & 1) != 0;
        Out.FinishedAction = static_cast<Atom>(m.data.l[2]);
        return true;
      }
      return false;
    }
    if (e.type == SelectionRequest) {
      AnswerRequest(e.xselectionrequest);
      return true;
    }
    return e.type == SelectionClear;
  }

  void AnswerRequest(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    const Atom property = request.property != None ? request.property : request.target;
    if (HaveOut && request.selection == A("XdndSelection")) {
      Out.LastWord = Clock::now();
      if (request.target == A("TARGETS")) {
        std::vector<Atom> atoms = {A("TARGETS")};
        for (const auto& v : Out.Values) atoms.push_back(A(v.first.c_str()));
        XChangeProperty(Dpy, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        reply.xselection.property = property;
      } else {
        const std::string name = NameOf(request.target);
        for (size_t i = 0; i < Out.Values.size(); ++i) {
          const std::vector<uint8_t>& bytes = Out.Values[i].second;
          if (Out.Values[i].first != name) continue;
          if (WindowOf(request.requestor) != 0 || request.requestor == Own) break;  // not another program
          if (bytes.size() <= kServePiece) {
            XChangeProperty(Dpy, request.requestor, property, request.target, 8, PropModeReplace, bytes.data(),
                            static_cast<int>(bytes.size()));
          } else {
            // In pieces: the size first, then a piece each time the target deletes the last.
            XSelectInput(Dpy, request.requestor, PropertyChangeMask);
            const long size = static_cast<long>(std::min<size_t>(bytes.size(), 0x7FFFFFFF));
            XChangeProperty(Dpy, request.requestor, property, A("INCR"), 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            TOutgoing::TPieces pieces;
            pieces.Requestor = request.requestor;
            pieces.Property = property;
            pieces.Type = request.target;
            pieces.Value = i;
            Out.Transfers.push_back(pieces);
          }
          reply.xselection.property = property;
          break;
        }
      }
    }
    XSendEvent(Dpy, request.requestor, False, NoEventMask, &reply);
    XFlush(Dpy);
  }
};

TX11Dnd::TX11Dnd(_XDisplay* dpy, unsigned long root, std::function<uint32_t(unsigned long)> windowOf)
    : impl_(std::make_unique<TImpl>()) {
  TImpl& i = *impl_;
  i.Dpy = dpy;
  i.Root = root;
  i.WindowOf = std::move(windowOf);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.event_mask = PropertyChangeMask;
  i.Own = XCreateWindow(dpy, root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
  XMapWindow(dpy, i.Own);
  XFlush(dpy);
  clip::SetForeignDragTargets(&i);
}

unsigned long TX11Dnd::GrabWindow() const {
  return impl_->Own;
}

TX11Dnd::~TX11Dnd() {
  TImpl& i = *impl_;
  // Another backend made since keeps its own registration.
  clip::IForeignDragTargets* current = clip::SetForeignDragTargets(nullptr);
  if (current != &i) clip::SetForeignDragTargets(current);
  if (i.HaveIn && i.In.Data) i.In.Data->Detach();
  i.In = TImpl::TIncoming();
  i.Out = TImpl::TOutgoing();
  XDestroyWindow(i.Dpy, i.Own);
}

void TX11Dnd::TopLevelCreated(unsigned long xWindow) {
  const long version = kDndVersion;
  XChangeProperty(impl_->Dpy, xWindow, impl_->A("XdndAware"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
}

bool TX11Dnd::HandleEvent(const _XEvent& event) {
  TImpl& i = *impl_;
  const XEvent& e = event;
  if (e.type == ClientMessage && e.xclient.format == 32) {
    const Atom type = e.xclient.message_type;
    if (e.xclient.window == i.Own) return i.SourceEvent(e);
    if (type == i.A("XdndEnter") || type == i.A("XdndPosition") || type == i.A("XdndLeave") ||
        type == i.A("XdndDrop")) {
      // At most a few thousand waiting: a flood of messages is cut short.
      if (i.Pending.size() < 4096) i.Pending.push_back(e.xclient);
      return true;
    }
    return false;
  }
  if ((e.type == SelectionRequest && e.xselectionrequest.owner == i.Own) ||
      (e.type == SelectionClear && e.xselectionclear.window == i.Own)) {
    return i.SourceEvent(e);
  }
  if (e.type == PropertyNotify && i.HaveOut && i.PieceTaken(e.xproperty)) return true;
  if (e.type == DestroyNotify && i.HaveIn && e.xdestroywindow.window == i.In.Source) {
    // The source is gone without a leave: the drag ends here.
    XClientMessageEvent leave{};
    leave.type = ClientMessage;
    leave.message_type = i.A("XdndLeave");
    leave.format = 32;
    leave.data.l[0] = static_cast<long>(i.In.Source);
    i.Pending.push_back(leave);
    return true;
  }
  if ((e.type == SelectionNotify && e.xselection.requestor == i.Own) ||
      (e.type == PropertyNotify && e.xproperty.window == i.Own)) {
    return true;  // late answers to conversions that gave up
  }
  return false;
}

void TX11Dnd::RunPending() {
  TImpl& i = *impl_;
  if (i.Running) return;
  i.Running = true;
  try {
    while (!i.Pending.empty()) {
      const XClientMessageEvent m = i.Pending.front();
      i.Pending.pop_front();
      if (m.message_type == i.A("XdndEnter")) {
        i.TargetEnter(m);
      } else if (m.message_type == i.A("XdndPosition")) {
        i.TargetPosition(m);
      } else if (m.message_type == i.A("XdndLeave")) {
        i.TargetLeave(m);
      } else if (m.message_type == i.A("XdndDrop")) {
        i.TargetDrop(m);
      }
    }
  } catch (...) {
    i.Running = false;
    throw;
  }
  i.Running = false;
}

}  // namespace qv::win
