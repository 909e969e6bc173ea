// Classes, windows, the window tree, window longs and window text.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/locale/CodePageConversion.h"
#include "platform/window/MdiInternal.h"
#include "platform/window/MenuInternal.h"
#include "platform/window/StdControls.h"
#include "platform/window/WindowInternal.h"

namespace qv::win {
namespace detail {
namespace {

// Maps handle values to window records. AddWindow, RemoveWindow and Find hold Lock just for the
// slot operation, so no window procedure is ever run under it.
struct TTable {
  std::mutex Lock;  // guards the slots; window records are their thread's alone
  THandleSlots<TWindow> Slots;
};

TTable& Table() {
  static TTable table;
  return table;
}

// Guards the class list, the atom counter, each class's window count and the window procedure
// tokens. It is not recursive, so FindClass, WndProcToLong and WndProcFromLong must not be called
// while it is held.
std::mutex& ClassLock() {
  static std::mutex lock;
  return lock;
}
// Records are shared: a window keeps its own reference, so a class record outlives its place in
// this list if need be.
std::vector<std::shared_ptr<TClassRec>>& Classes() {
  static std::vector<std::shared_ptr<TClassRec>> classes;
  return classes;
}

// Window procedures that have been handed out as integers. A token is the index plus one, and
// entries are only ever appended, so a token keeps its meaning.
std::vector<WNDPROC>& ProcTokens() {
  static std::vector<WNDPROC> tokens;
  return tokens;
}

// Folds ASCII capitals only, so "Edit" and "EDIT" share one key while letters outside A to Z must
// match exactly.
std::u16string LowerKey(std::u16string_view name) {
  std::u16string key(name);
  for (auto& c : key) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return key;
}

// Returns a shared reference, so the record stays usable after the lock is released even if the
// class is unregistered meanwhile.
std::shared_ptr<TClassRec> FindClass(std::u16string_view name) {
  const std::u16string key = LowerKey(name);
  std::lock_guard lock(ClassLock());
  for (auto& c : Classes()) {
    if (c->Key == key) return c;
  }
  return nullptr;
}

HWND AddWindow(TWindowPtr w) {
  TTable& t = Table();
  std::lock_guard lock(t.Lock);
  // The pointer is taken before the move because the handle is known only once the slot owns the
  // record. It is used only when Add gave a handle.
  TWindow* window = w.get();
  const HWND h(t.Slots.Add(std::move(w)));
  if (h) window->Handle = h;
  return h;
}

void RemoveWindow(HWND h) {
  TTable& t = Table();
  std::lock_guard lock(t.Lock);
  t.Slots.Take(h.Value);
}

}  // namespace

// Unknown handles and records no longer Alive both give null. The returned reference keeps the
// record in memory but not alive as a window, so code that delivers a message must test Alive
// again afterwards.
TWindowPtr Find(HWND wnd) {
  TTable& t = Table();
  std::lock_guard lock(t.Lock);
  const TWindowPtr* window = t.Slots.Lookup(wnd.Value);
  if (!window || !(*window)->Alive) return nullptr;
  return *window;
}

// Z-order of the windows without a parent, front of the list on top. InsertZ keeps the topmost
// band ahead of the others.
std::vector<HWND>& TopLevels() {
  static std::vector<HWND> list;
  return list;
}

// The reference points into the parent's own record, so it must not be kept once that parent can
// go away. A window without a parent, or whose parent is no longer found, belongs to the top-level
// list.
std::vector<HWND>& SiblingsOf(const TWindow& w) {
  if (w.Parent) {
    if (auto p = Find(w.Parent)) return p->Children;
  }
  return TopLevels();
}

std::string ToAnsi(std::u16string_view text) { return WideToMultiByte(GetACP(), text); }
std::u16string FromAnsi(std::string_view text) { return MultiByteToWide(GetACP(), text); }

}  // namespace detail

using namespace detail;

namespace {

// A string view may not be built from a null pointer, so null is turned into an empty view here.
template <typename Char>
std::basic_string_view<Char> View(const Char* s) {
  return s ? std::basic_string_view<Char>(s) : std::basic_string_view<Char>();
}

// Common end of both registration calls, which pass each string already converted to both forms.
// It returns 0 for an empty name, no procedure, extra sizes that are negative or above 40 bytes
// per class or 40960 per window, and a name already taken regardless of ASCII case.
ATOM RegisterClassCommon(const WNDCLASSW& wc, std::u16string name, std::string nameA,
                         std::u16string menuW, std::string menuA, bool unicode) {
  if (name.empty() || !wc.lpfnWndProc || wc.cbClsExtra < 0 || wc.cbWndExtra < 0 ||
      wc.cbClsExtra > 40 || wc.cbWndExtra > 40 * 1024) {
    return 0;
  }
  // Has to come before the lock below, since FindClass takes the same one.
  if (FindClass(name)) return 0;
  static ATOM nextAtom = 0xC000;
  auto rec = std::make_shared<TClassRec>();
  rec->NameW = std::move(name);
  rec->Name = std::move(nameA);
  rec->Key = LowerKey(rec->NameW);
  rec->MenuW = std::move(menuW);
  rec->MenuA = std::move(menuA);
  rec->Unicode = unicode;
  rec->Info = wc;
  // The copied structure still points at the caller's strings. Pointing it at the record's own
  // copies lets GetClassInfoW hand it out after the caller's buffers are gone, and it must follow
  // the moves above, which settle where the text lives.
  rec->Info.lpszClassName = rec->NameW.c_str();
  rec->Info.lpszMenuName = rec->MenuW.empty() ? nullptr : rec->MenuW.c_str();
  rec->Extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  std::lock_guard lock(ClassLock());
  // Atoms count up from 0xC000 and stay at 0xFFFF instead of wrapping round to 0, which means
  // failure.
  rec->Atom = nextAtom == 0xFFFF ? 0xFFFF : nextAtom++;
  Classes().push_back(rec);
  return rec->Atom;
}

// False means either an unknown name or a class that still has windows. CreateCommon raises that
// count and DestroyTree lowers it.
bool UnregisterClassCommon(std::u16string_view name) {
  const std::u16string key = LowerKey(name);
  std::lock_guard lock(ClassLock());
  auto& list = Classes();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->Key == key) {
      if ((*it)->Windows > 0) return false;
      list.erase(it);
      return true;
    }
  }
  return false;
}

// Cuts the text to fit and always terminates it. "Button" into a buffer of 4 stores "But" and
// returns 3, as the terminator is not counted.
template <typename Char>
int CopyOut(std::basic_string_view<Char> text, Char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const int n = std::min<int>(static_cast<int>(text.size()), size - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

TWindowPtr Live(HWND wnd) { return Find(wnd); }

}  // namespace

namespace {

// Sends the window rectangle out and takes back whatever the procedure left in it. A procedure
// that changes nothing gets a client area as large as the window. Both rectangles use the parent's
// client coordinates.
void RecalcClient(const TWindowPtr& w, bool unicode) {
  NCCALCSIZE_PARAMS p;
  p.rgrc[0] = w->Rect;
  Deliver(w, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&p.rgrc[0]), unicode);
  w->Client = p.rgrc[0];
}

// Climbs from a child window, telling each ancestor in turn, and stops after the first one that is
// not a child itself or has WS_EX_NOPARENTNOTIFY. That last ancestor still gets the message.
void NotifyParents(const TWindowPtr& w, UINT event) {
  if (!(w->Style & WS_CHILD) || (w->ExStyle & WS_EX_NOPARENTNOTIFY)) return;
  // The event sits in the low word and the low 16 bits of the id in the high word: WM_CREATE (1)
  // for id 5 gives 0x00050001.
  const WPARAM wp = event | (static_cast<WPARAM>(static_cast<uint16_t>(w->Id)) << 16);
  HWND parent = w->Parent;
  TWindowPtr child = w;
  while (auto p = Find(parent)) {
    SendMessageW(p->Handle, WM_PARENTNOTIFY, wp, static_cast<LPARAM>(w->Handle.Value));
    if (!(p->Style & WS_CHILD) || (p->ExStyle & WS_EX_NOPARENTNOTIFY)) break;
    parent = p->Parent;
  }
}

// Places a window in its z-order list, taking it out first so that it can never appear twice.
// WS_EX_TOPMOST is read from the window, so a caller changing the band must update ExStyle
// beforehand.
void InsertZ(std::vector<HWND>& list, const TWindow& w, HWND after) {
  list.erase(std::remove(list.begin(), list.end(), w.Handle), list.end());
  if (&list != &TopLevels()) {
    if (after == HWND_BOTTOM) {
      list.push_back(w.Handle);
    } else if (!after || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
      list.insert(list.begin(), w.Handle);
    } else {
      // An unknown handle puts the window in front. The same happens if it is asked to follow
      // itself, because it has already been taken out.
      auto it = std::find(list.begin(), list.end(), after);
      list.insert(it == list.end() ? list.begin() : it + 1, w.Handle);
    }
    return;
  }
  // Top-level windows: the topmost band first.
  const bool topmost = (w.ExStyle & WS_EX_TOPMOST) != 0;
  // The band ends at the first window that is not topmost, or at a handle that no longer resolves.
  auto bandEnd = std::find_if(list.begin(), list.end(), [](HWND h) {
    auto o = Find(h);
    return !o || !(o->ExStyle & WS_EX_TOPMOST);
  });
  auto bandBegin = list.begin();
  // first and last bound the positions allowed for this window's band. With two topmost windows
  // among four, a topmost window may go to 0 through 2 and an ordinary one to 2 through 4.
  size_t first = topmost ? 0 : static_cast<size_t>(bandEnd - list.begin());
  size_t last = topmost ? static_cast<size_t>(bandEnd - bandBegin) : list.size();
  size_t pos = first;
  if (after == HWND_BOTTOM) {
    pos = last;
  } else if (after && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
    auto it = std::find(list.begin(), list.end(), after);
    // Clamping keeps the bands apart: in that list, an ordinary window asked to follow the window
    // at index 0 would land at 1 and is moved to 2.
    if (it != list.end()) pos = std::clamp<size_t>(static_cast<size_t>(it - list.begin()) + 1, first, last);
  }
  list.insert(list.begin() + static_cast<ptrdiff_t>(pos), w.Handle);
}

// Builds the record, makes it reachable by handle and then runs the creation messages:
// WM_GETMINMAXINFO where it applies, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE.
// Handlers may destroy the window, hence the Alive tests in between. Char only decides the string
// type in the create structure; failure gives a null handle.
template <typename Char>
HWND CreateCommon(uint32_t exStyle, std::u16string_view className, const Char* name,
                  uint32_t style, int32_t x, int32_t y, int32_t cx, int32_t cy, HWND parent,
                  uintptr_t menuOrId, HINSTANCE instance, void* param, bool unicode) {
  auto cls = FindClass(className);
  // Built-in classes are registered the first time someone asks for them, after which the lookup
  // is repeated.
  if (!cls && (RegisterMdiClientClassFor(className) || RegisterStandardControlClassFor(className))) {
    cls = FindClass(className);
  }
  if (!cls) return HWND();
  TWindowPtr parentRec;
  HWND owner;
  // For a child window, parent is the real parent and must exist. For other windows it names the
  // owner, and a child given there is replaced by its top-level ancestor.
  if (style & WS_CHILD) {
    parentRec = Find(parent);
    if (!parentRec) return HWND();
  } else if (parent) {
    auto o = Find(parent);
    if (!o) return HWND();
    while (o && (o->Style & WS_CHILD)) o = Find(o->Parent);  // the owner is a top-level window
    if (o) owner = o->Handle;
  }
  auto w = std::make_shared<TWindow>();
  w->Class = cls;
  // Ties the window to a thread: DestroyWindow and EnumThreadWindows compare this queue's Owner
  // with the calling thread.
  w->Queue = CurrentQueue();
  w->Style = style;
  w->ExStyle = exStyle;
  // WS_CAPTION is made of two bits, so the whole mask is compared; a plain border alone must not
  // count as a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) w->ExStyle |= WS_EX_WINDOWEDGE;
  w->Parent = parentRec ? parentRec->Handle : HWND();
  w->Owner = owner;
  w->UiState = InitialUiState(parentRec);
  w->Proc = cls->Info.lpfnWndProc;
  w->Unicode = cls->Unicode;
  // Only a child treats the value as its id. For other windows it still reaches the procedure
  // through hMenu in the create structure.
  w->Id = (style & WS_CHILD) ? static_cast<LONG_PTR>(menuOrId) : 0;
  w->Instance = instance;
  w->Extra.assign(static_cast<size_t>(cls->Info.cbWndExtra), 0);
  if (!(style & WS_CHILD) && x == CW_USEDEFAULT) {
    x = 26;
    y = 26;
  }
  // A default width sets both dimensions to three quarters of the screen: 1440 by 810 on a 1920 by
  // 1080 screen. The cy passed in is then ignored.
  if (!(style & WS_CHILD) && cx == CW_USEDEFAULT) {
    const TSize s = WindowBackend().ScreenSize();
    cx = s.cx * 3 / 4;
    cy = s.cy * 3 / 4;
  }
  // Only child windows can still carry CW_USEDEFAULT here, and for them it means zero.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (cx == CW_USEDEFAULT) cx = cy = 0;
  // From here on the handle resolves, which handlers of the messages below rely on. Later failures
  // must therefore go through DestroyWindow to undo the table entry, the z-order entry and the
  // class count.
  const HWND h = AddWindow(w);
  if (!h) return HWND();
  {
    std::lock_guard lock(ClassLock());
    ++cls->Windows;
  }
  InsertZ(SiblingsOf(*w), *w, HWND_TOP);
  // The window stays hidden while it is being created. The ShowWindow call at the end then sees a
  // real change from hidden to shown and sends WM_SHOWWINDOW; the create structure still carries
  // the requested style.
  w->Style &= ~WS_VISIBLE;

  MINMAXINFO mmi;
  const TSize screen = WindowBackend().ScreenSize();
  mmi.ptMaxSize = {screen.cx, screen.cy};
  mmi.ptMaxTrackSize = {screen.cx + 12, screen.cy + 12};
  mmi.ptMinTrackSize = {112, 27};
  // A child with a sizing frame is sent the message too, but its size is not limited by the
  // answer.
  if (!(style & WS_CHILD) || (style & WS_THICKFRAME)) {
    Deliver(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi), unicode);
    if (!(style & WS_CHILD) && (style & WS_THICKFRAME)) {
      // The upper bound is raised to the lower one if a handler set them the wrong way round,
      // since clamp needs them in order; the minimum then wins. With the defaults, a width of 50
      // becomes 112.
      cx = std::clamp(cx, mmi.ptMinTrackSize.X, std::max(mmi.ptMinTrackSize.X, mmi.ptMaxTrackSize.X));
      cy = std::clamp(cy, mmi.ptMinTrackSize.Y, std::max(mmi.ptMinTrackSize.Y, mmi.ptMaxTrackSize.Y));
    }
  }
  w->Rect = {x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
  // A provisional client area for handlers that ask during WM_NCCREATE, before RecalcClient works
  // out the real one.
  w->Client = w->Rect;

  std::basic_string<Char> classText;
  if constexpr (std::is_same_v<Char, char>) {
    classText = cls->Name;
  } else {
    classText = cls->NameW;
  }
  // This structure and classText live on the stack, so the pointers in it are good only during
  // WM_NCCREATE and WM_CREATE. A handler that wants the text later has to copy it.
  TCreateStruct<Char> cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menuOrId;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = cx;
  cs.cy = cy;
  cs.style = static_cast<int32_t>(style);
  cs.lpszName = name;
  cs.lpszClass = classText.c_str();
  cs.dwExStyle = exStyle;
  const LPARAM csParam = reinterpret_cast<LPARAM>(&cs);
  // A zero answer refuses the window. If the handler has already destroyed it, DestroyWindow finds
  // nothing and does no harm.
  if (!Deliver(w, WM_NCCREATE, 0, csParam, unicode)) {
    DestroyWindow(h);
    return HWND();
  }
  if (!w->Alive) return HWND();
  RecalcClient(w, unicode);
  // An answer of -1 from WM_CREATE refuses the window, this time with WM_DESTROY arriving after
  // the procedure has seen WM_CREATE.
  if (Deliver(w, WM_CREATE, 0, csParam, unicode) == -1 || !w->Alive) {
    DestroyWindow(h);
    return HWND();
  }
  const TRect c = w->Client;
  // Width goes in the low word and height in the high word: 300 by 200 gives 0x00C8012C.
  Deliver(w, WM_SIZE, SIZE_RESTORED,
          static_cast<LPARAM>((c.Width() & 0xFFFF) | ((c.Height() & 0xFFFF) << 16)), unicode);
  Deliver(w, WM_MOVE, 0, static_cast<LPARAM>((c.Left & 0xFFFF) | ((c.Top & 0xFFFF) << 16)),
          unicode);
  if (!w->Alive) return HWND();
  NotifyParents(w, WM_CREATE);
  if (!w->Alive) return HWND();
  // Tests the caller's style, because WS_VISIBLE was cleared from the record above.
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return w->Alive ? h : HWND();
}

// Takes down a window with everything it owns and contains. The Destroying flag stops a handler
// that calls DestroyWindow on the same window from starting over. Whoever calls this must hold its
// own reference, since the table's one is dropped near the end.
void DestroyTree(const TWindowPtr& w) {
  if (!w->Alive || w->Destroying) return;
  w->Destroying = true;
  ActiveWindowGoing(w->Handle, true);
  if (w->Style & WS_VISIBLE) {
    // Hiding goes through SetWindowPos so that the position messages and the activation handling
    // run while the window still works.
    SetWindowPos(w->Handle, HWND(), 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  NotifyParents(w, WM_DESTROY);
  FocusWindowGoing(w->Handle, false);
  Deliver(w, WM_DESTROY, 0, 0, w->Unicode);
  // Owned windows, then children, each whole before this window's WM_NCDESTROY.
  std::vector<HWND> owned;
  // Handles are collected first because destroying a window edits the list being walked. Each one
  // is looked up again later, as an earlier destruction may have taken it along.
  for (HWND h : TopLevels()) {
    if (auto o = Find(h); o && o->Owner == w->Handle) owned.push_back(h);
  }
  for (HWND h : owned) {
    if (auto o = Find(h)) DestroyTree(o);
  }
  // A copy, since every child removes itself from the original as it goes.
  const std::vector<HWND> children = w->Children;
  for (HWND h : children) {
    if (auto c = Find(h)) DestroyTree(c);
  }
  Deliver(w, WM_NCDESTROY, 0, 0, w->Unicode);
  // These calls come after WM_NCDESTROY but while the handle still resolves; Alive is cleared only
  // further down.
  MenusWindowGone(w->Handle);
  HotKeysOfWindowGone(w->Handle);
  FocusWindowGoing(w->Handle, true);
  ForgetWindowMessages(w->Handle);
  WindowPaintGone(w);
  if (!w->Parent) WindowBackend().TopLevelDestroyed(w->Handle.Value);
  // Children are destroyed before their parent, so the parent is still found here and the entry
  // comes out of the right list.
  auto& siblings = SiblingsOf(*w);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), w->Handle), siblings.end());
  // Cleared before the table entry goes, so code further up the stack that still holds a reference
  // can tell that the window is gone.
  w->Alive = false;
  RemoveWindow(w->Handle);
  std::lock_guard lock(ClassLock());
  --w->Class->Windows;
}

// Known negative indexes name fields of the record, while others from zero up are byte offsets
// into the window's extra bytes. 0 is returned for a missing window or a bad index as well as for
// a stored zero.
LONG_PTR GetLongCommon(HWND wnd, int index, bool wide, size_t width) {
  auto w = Live(wnd);
  if (!w) return 0;
  switch (index) {
    // Gives a token rather than an address; WndProcFromLong turns it back.
    case GWL_WNDPROC: return WndProcToLong(w->Proc);
    case GWL_HINSTANCE: return static_cast<LONG_PTR>(w->Instance);
    case GWL_HWNDPARENT: return static_cast<LONG_PTR>((w->Parent ? w->Parent : w->Owner).Value);
    case GWL_ID: return w->Id;
    // The signed cast makes a style with the top bit set, such as WS_POPUP, come out negative in a
    // 64-bit result.
    case GWL_STYLE: return static_cast<int32_t>(w->Style);
    case GWL_EXSTYLE: return static_cast<int32_t>(w->ExStyle);
    case GWL_USERDATA: return w->UserData;
    default: break;
  }
  (void)wide;
  // The sign is tested before the cast to an unsigned type. With 8 extra bytes and a width of 4,
  // index 4 fits exactly and index 5 is refused.
  if (index < 0 || static_cast<size_t>(index) + width > w->Extra.size()) return 0;
  // Copied byte by byte because the offset need not be aligned.
  if (width == 4) {
    int32_t v;
    std::memcpy(&v, w->Extra.data() + index, 4);
    return v;
  }
  LONG_PTR v;
  std::memcpy(&v, w->Extra.data() + index, sizeof v);
  return v;
}

// Returns the previous value, read through GetLongCommon before anything changes, so a caller
// replacing the procedure gets the token of the old one.
LONG_PTR SetLongCommon(HWND wnd, int index, LONG_PTR value, bool wide, size_t width) {
  auto w = Live(wnd);
  if (!w) return 0;
  const LONG_PTR old = GetLongCommon(wnd, index, wide, width);
  switch (index) {
    case GWL_WNDPROC:
      w->Proc = WndProcFromLong(value);
      // The call used to set the procedure also decides which character form the window counts as
      // using from now on.
      w->Unicode = wide;
      return old;
    case GWL_HINSTANCE: w->Instance = static_cast<HINSTANCE>(value); return old;
    case GWL_HWNDPARENT:
      // A child's parent is not changed this way; SetParent does that.
      if (!(w->Style & WS_CHILD)) w->Owner = HWND(static_cast<uint32_t>(value));
      return old;
    case GWL_ID: w->Id = value; return old;
    case GWL_USERDATA: w->UserData = value; return old;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // Old value first, new value second, the layout handlers of both style messages expect. A
      // WM_STYLECHANGING handler may edit New, and the edited value is the one stored.
      struct {
        uint32_t Old, New;
      } ss{static_cast<uint32_t>(old), static_cast<uint32_t>(value)};
      // Negative indexes are sign-extended, so a handler can compare the parameter with GWL_STYLE
      // after casting it back to a signed type.
      const WPARAM which = static_cast<WPARAM>(static_cast<intptr_t>(index));
      Deliver(w, WM_STYLECHANGING, which, reinterpret_cast<LPARAM>(&ss), wide);
      if (!w->Alive) return 0;
      if (index == GWL_STYLE) {
        w->Style = ss.New;
      } else {
        w->ExStyle = ss.New;
      }
      Deliver(w, WM_STYLECHANGED, which, reinterpret_cast<LPARAM>(&ss), wide);
      if (w->Alive && !w->Parent) WindowBackend().TopLevelChanged(wnd.Value);
      return old;
    }
    default: break;
  }
  if (index < 0 || static_cast<size_t>(index) + width > w->Extra.size()) return 0;
  if (width == 4) {
    const int32_t v = static_cast<int32_t>(value);
    std::memcpy(w->Extra.data() + index, &v, 4);
  } else {
    std::memcpy(w->Extra.data() + index, &value, sizeof value);
  }
  return old;
}

// A window's origin in screen coordinates: its client origin (client true) or its window
// rectangle's origin.
TPoint ScreenOrigin(const TWindow& w, bool client) {
  TPoint p = client ? TPoint{w.Client.Left, w.Client.Top} : TPoint{w.Rect.Left, w.Rect.Top};
  HWND parent = w.Parent;
  // Each rectangle is relative to the parent's client area, so every ancestor's client origin is
  // added. A child at (10, 5) in a top-level window whose client area starts at (100, 120) lies at
  // (110, 125).
  while (auto pr = Find(parent)) {
    p.X += pr->Client.Left;
    p.Y += pr->Client.Top;
    parent = pr->Parent;
  }
  return p;
}

}  // namespace

// ---- Classes -------------------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA& wc) {
  // The name and menu pointers stay null here; RegisterClassCommon receives the converted strings
  // separately and fills the pointers in.
  WNDCLASSW w{};
  w.style = wc.style;
  w.lpfnWndProc = wc.lpfnWndProc;
  w.cbClsExtra = wc.cbClsExtra;
  w.cbWndExtra = wc.cbWndExtra;
  w.hInstance = wc.hInstance;
  w.hIcon = wc.hIcon;
  w.hCursor = wc.hCursor;
  w.hbrBackground = wc.hbrBackground;
  const std::string nameA(View(wc.lpszClassName));
  const std::string menuA(View(wc.lpszMenuName));
  return RegisterClassCommon(w, FromAnsi(nameA), nameA, FromAnsi(menuA), menuA, false);
}

ATOM RegisterClassW(const WNDCLASSW& wc) {
  std::u16string name(View(wc.lpszClassName));
  std::u16string menu(View(wc.lpszMenuName));
  // Converted before the wide strings are moved away in the call below.
  std::string nameA = ToAnsi(name), menuA = ToAnsi(menu);
  return RegisterClassCommon(wc, std::move(name), std::move(nameA), std::move(menu),
                             std::move(menuA), true);
}

bool GetClassInfoA(HINSTANCE, const char* name, WNDCLASSA& out) {
  auto c = FindClass(FromAnsi(View(name)));
  if (!c) return false;
  out.style = c->Info.style;
  out.lpfnWndProc = c->Info.lpfnWndProc;
  out.cbClsExtra = c->Info.cbClsExtra;
  out.cbWndExtra = c->Info.cbWndExtra;
  out.hInstance = c->Info.hInstance;
  out.hIcon = c->Info.hIcon;
  out.hCursor = c->Info.hCursor;
  out.hbrBackground = c->Info.hbrBackground;
  // Both string pointers belong to the class record. The caller must not free them, nor use them
  // once the record is gone.
  out.lpszClassName = c->Name.c_str();
  out.lpszMenuName = c->MenuA.empty() ? nullptr : c->MenuA.c_str();
  return true;
}

bool GetClassInfoW(HINSTANCE, const char16_t* name, WNDCLASSW& out) {
  auto c = FindClass(View(name));
  if (!c) return false;
  out = c->Info;
  return true;
}

bool UnregisterClassA(const char* name, HINSTANCE) {
  return UnregisterClassCommon(FromAnsi(View(name)));
}
bool UnregisterClassW(const char16_t* name, HINSTANCE) { return UnregisterClassCommon(View(name)); }

int GetClassNameA(HWND wnd, char* buffer, int size) {
  auto w = Live(wnd);
  return w ? CopyOut<char>(w->Class->Name, buffer, size) : 0;
}
int GetClassNameW(HWND wnd, char16_t* buffer, int size) {
  auto w = Live(wnd);
  return w ? CopyOut<char16_t>(w->Class->NameW, buffer, size) : 0;
}

LONG_PTR GetClassLongPtr(HWND wnd, int index) {
  auto w = Live(wnd);
  if (!w) return 0;
  const WNDCLASSW& c = w->Class->Info;
  switch (index) {
    case GCL_STYLE: return c.style;
    case GCL_CBWNDEXTRA: return c.cbWndExtra;
    case GCL_HCURSOR: return c.hCursor;
    case GCL_HBRBACKGROUND: return c.hbrBackground;
    default: return 0;
  }
}

// ---- Windows -------------------------------------------------------------------------------

HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* name, uint32_t style,
                     int32_t x, int32_t y, int32_t cx, int32_t cy, HWND parent, uintptr_t menuOrId,
                     HINSTANCE instance, void* param) {
  return CreateCommon<char>(exStyle, FromAnsi(View(className)), name, style, x, y, cx, cy, parent,
                            menuOrId, instance, param, false);
}

HWND CreateWindowExW(uint32_t exStyle, const char16_t* className, const char16_t* name,
                     uint32_t style, int32_t x, int32_t y, int32_t cx, int32_t cy, HWND parent,
                     uintptr_t menuOrId, HINSTANCE instance, void* param) {
  return CreateCommon<char16_t>(exStyle, View(className), name, style, x, y, cx, cy, parent,
                                menuOrId, instance, param, true);
}

// Only the thread whose queue owns the window may destroy it. A call made while destruction is
// under way reports success and leaves the work to the running DestroyTree.
bool DestroyWindow(HWND wnd) {
  auto w = Live(wnd);
  if (!w || w->Queue->Owner != std::this_thread::get_id()) return false;
  if (w->Destroying) return true;
  DestroyTree(w);
  return true;
}

bool IsWindow(HWND wnd) { return Live(wnd) != nullptr; }
bool IsWindowUnicode(HWND wnd) {
  auto w = Live(wnd);
  return w && w->Unicode;
}
// The window and every ancestor must have WS_VISIBLE, so a child marked visible inside a hidden
// parent counts as hidden.
bool IsWindowVisible(HWND wnd) {
  auto w = Live(wnd);
  while (w) {
    if (!(w->Style & WS_VISIBLE)) return false;
    if (!w->Parent) return true;
    w = Find(w->Parent);
  }
  return false;
}
bool IsWindowEnabled(HWND wnd) {
  auto w = Live(wnd);
  return w && !(w->Style & WS_DISABLED);
}
// Looks at any depth, but a window is not its own child.
bool IsChild(HWND parent, HWND wnd) {
  auto w = Live(wnd);
  while (w && w->Parent) {
    if (w->Parent == parent) return true;
    w = Find(w->Parent);
  }
  return false;
}
bool IsIconic(HWND wnd) {
  auto w = Live(wnd);
  return w && (w->Style & WS_MINIMIZE);
}
bool IsZoomed(HWND wnd) {
  auto w = Live(wnd);
  return w && (w->Style & WS_MAXIMIZE);
}
// The style decides between parent and owner, whereas GetAncestorParent reports the tree link
// alone and never an owner.
HWND GetParent(HWND wnd) {
  auto w = Live(wnd);
  if (!w) return HWND();
  return (w->Style & WS_CHILD) ? w->Parent : w->Owner;
}
HWND GetAncestorParent(HWND wnd) {
  auto w = Live(wnd);
  return w ? w->Parent : HWND();
}

// Moves a window to the top of its new parent's children, or of the top-level list for a null
// parent. The style is left as it is, WS_CHILD included, and the old parent is returned.
HWND SetParent(HWND wnd, HWND parent) {
  auto w = Live(wnd);
  if (!w) return HWND();
  TWindowPtr p;
  if (parent) {
    p = Find(parent);
    // A window may not move under itself or one of its descendants. That would close a loop, and
    // walks up the parents such as ScreenOrigin would never end.
    if (!p || p == w || IsChild(wnd, parent)) return HWND();
  }
  const HWND old = w->Parent;
  auto& from = SiblingsOf(*w);
  // Must happen before Parent changes, because SiblingsOf picks the list by the current parent.
  from.erase(std::remove(from.begin(), from.end(), wnd), from.end());
  w->Parent = p ? p->Handle : HWND();
  InsertZ(SiblingsOf(*w), *w, HWND_TOP);
  return old;
}

HWND GetWindow(HWND wnd, UINT cmd) {
  auto w = Live(wnd);
  if (!w) return HWND();
  if (cmd == GW_OWNER) return w->Owner;
  if (cmd == GW_CHILD) return w->Children.empty() ? HWND() : w->Children.front();
  // The first owned window in z-order that is both visible and enabled.
  if (cmd == GW_ENABLEDPOPUP) {
    for (HWND h : TopLevels()) {
      auto o = Find(h);
      if (o && o->Owner == wnd && (o->Style & WS_VISIBLE) && !(o->Style & WS_DISABLED)) return h;
    }
    return HWND();
  }
  const auto& list = SiblingsOf(*w);
  auto it = std::find(list.begin(), list.end(), wnd);
  if (it == list.end()) return HWND();
  switch (cmd) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    // Next means further down the z-order: in the list A, B, C, the window after B is C and the
    // one before it is A.
    case GW_HWNDNEXT: return it + 1 == list.end() ? HWND() : *(it + 1);
    case GW_HWNDPREV: return it == list.begin() ? HWND() : *(it - 1);
    default: return HWND();
  }
}

// The desktop has no record; a null handle stands for it, just as null means screen coordinates in
// MapWindowPoints.
HWND GetDesktopWindow() { return HWND(); }

HWND GetTopWindow(HWND parent) {
  if (!parent) return TopLevels().empty() ? HWND() : TopLevels().front();
  return GetWindow(parent, GW_CHILD);
}

bool BringWindowToTop(HWND wnd) {
  return SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// MoveWindow, ShowWindow and BringWindowToTop all end up here. The steps run in order:
// WM_WINDOWPOSCHANGING, rectangle, client area, z-order, visibility, activation, and finally
// WM_WINDOWPOSCHANGED. Alive is tested after the steps that can run program code, and false is
// returned if the window went away.
bool SetWindowPos(HWND wnd, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                  UINT flags) {
  auto w = Live(wnd);
  if (!w) return false;
  const bool unicode = w->Unicode;
  WINDOWPOS pos;
  pos.hwnd = wnd;
  pos.hwndInsertAfter = insertAfter;
  // Values the caller left out are filled in from the window, so the handler sees a complete
  // rectangle.
  pos.x = (flags & SWP_NOMOVE) ? w->Rect.Left : x;
  pos.y = (flags & SWP_NOMOVE) ? w->Rect.Top : y;
  pos.cx = (flags & SWP_NOSIZE) ? w->Rect.Width() : std::max(cx, 0);
  pos.cy = (flags & SWP_NOSIZE) ? w->Rect.Height() : std::max(cy, 0);
  // Showing a visible window or hiding a hidden one is dropped here, so the later steps do not
  // treat it as a change.
  if ((flags & SWP_SHOWWINDOW) && (w->Style & WS_VISIBLE)) flags &= ~SWP_SHOWWINDOW;
  if ((flags & SWP_HIDEWINDOW) && !(w->Style & WS_VISIBLE)) flags &= ~SWP_HIDEWINDOW;
  pos.flags = flags;
  if (!(flags & SWP_NOSENDCHANGING)) {
    // The handler may alter pos, which is why position, size and flags are read back from it below
    // and not from the arguments.
    Deliver(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos), unicode);
    if (!w->Alive) return false;
  }
  const TRect old = w->Rect;
  const bool wasVisible = (w->Style & WS_VISIBLE) != 0;
  w->Rect = {pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
  const TRect oldClient = w->Client;
  // A plain move needs this as well, since the client rectangle is kept in the parent's
  // coordinates and not relative to the window.
  if (w->Rect != old || (pos.flags & SWP_FRAMECHANGED)) {
    RecalcClient(w, unicode);
  } else {
    w->Client = oldClient;
  }
  if (!(pos.flags & SWP_NOZORDER)) {
    const uint32_t oldExStyle = w->ExStyle;
    // The band bit has to be right before InsertZ reads it.
    if (insertAfter == HWND_TOPMOST) w->ExStyle |= WS_EX_TOPMOST;
    if (insertAfter == HWND_NOTOPMOST) w->ExStyle &= ~WS_EX_TOPMOST;
    std::vector<HWND>& siblings = SiblingsOf(*w);
    const std::vector<HWND> before = siblings;
    InsertZ(siblings, *w, pos.hwndInsertAfter);
    // A window put where it already was has not moved in the z-order: nothing of it or of
    // its siblings is uncovered, so nothing is repainted (a layout that re-applies the same
    // order on every pass would otherwise repaint the whole window each time).
    if (siblings == before && w->ExStyle == oldExStyle) pos.flags |= SWP_NOZORDER;
  }
  // The style is updated before activation, which depends on whether the window is visible now.
  if (pos.flags & SWP_SHOWWINDOW) w->Style |= WS_VISIBLE;
  if (pos.flags & SWP_HIDEWINDOW) w->Style &= ~WS_VISIBLE;
  // Activation follows top-level windows shown and hidden.
  if (pos.flags & SWP_HIDEWINDOW) {
    ActiveWindowGoing(wnd, false);
  } else if (!(pos.flags & SWP_NOACTIVATE) && (w->Style & WS_VISIBLE)) {
    ShownWindowActivates(wnd);
  }
  if (!w->Alive) return false;
  if (!w->Parent) WindowBackend().TopLevelChanged(wnd.Value);
  // Nothing moved, resized, reordered, shown or hidden and no frame change was asked for, so no
  // WM_WINDOWPOSCHANGED is sent.
  if (w->Rect == old && !(pos.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)) &&
      (pos.flags & SWP_NOZORDER)) {
    return true;
  }
  // From here the flags are adjusted to what really happened, so a move to the same place is
  // reported as no move.
  if (w->Rect.Left == old.Left && w->Rect.Top == old.Top) pos.flags |= SWP_NOMOVE;
  // A client area that changed size (a frame change) still gets WM_SIZE.
  if (w->Rect.Width() == old.Width() && w->Rect.Height() == old.Height() &&
      w->Client.Width() == oldClient.Width() && w->Client.Height() == oldClient.Height()) {
    pos.flags |= SWP_NOSIZE;
  } else {
    pos.flags &= ~SWP_NOSIZE;
  }
  WindowPosChanged(w, old, wasVisible, pos.flags);
  if (!w->Alive) return false;
  Deliver(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos), unicode);
  return true;
}

bool MoveWindow(HWND wnd, int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint) {
  return SetWindowPos(wnd, HWND(), x, y, cx, cy,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// The result says whether the window was visible before, not whether the call worked.
// ShowWindowState gets the first chance at the command, and if it takes it, its answer is
// returned.
bool ShowWindow(HWND wnd, int cmd) {
  auto w = Live(wnd);
  if (!w) return false;
  if (bool was = false; ShowWindowState(wnd, cmd, was)) return was;
  const bool wasVisible = (w->Style & WS_VISIBLE) != 0;
  w->HiddenWithOwner = false;  // shown or hidden by the program now
  const bool show = cmd != SW_HIDE;
  if (show != wasVisible) {
    Deliver(w, WM_SHOWWINDOW, show ? 1 : 0, 0, w->Unicode);
    if (!w->Alive) return wasVisible;
  }
  // Hiding, the no-activate commands and child windows must not change the active window.
  const UINT noActivate =
      (cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE || cmd == SW_HIDE || (w->Style & WS_CHILD))
          ? SWP_NOACTIVATE
          : 0;
  SetWindowPos(wnd, HWND(), 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | noActivate |
                   (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  return wasVisible;
}

// Returns whether the window was disabled before the call, so false can also mean that it does not
// exist.
bool EnableWindow(HWND wnd, bool enable) {
  auto w = Live(wnd);
  if (!w) return false;
  const bool wasDisabled = (w->Style & WS_DISABLED) != 0;
  // Equality means a real change: enabling a disabled window or disabling an enabled one.
  // Otherwise no message is sent.
  if (enable == wasDisabled) {
    if (enable) {
      w->Style &= ~WS_DISABLED;
    } else {
      // The bit is set before focus and activation are moved away, so the window already counts as
      // disabled while that happens.
      w->Style |= WS_DISABLED;
      FocusWindowGoing(wnd, false);
      ActiveWindowGoing(wnd, false);
    }
    Deliver(w, WM_ENABLE, enable ? 1 : 0, 0, w->Unicode);
  }
  return wasDisabled;
}

LONG_PTR GetWindowLongPtrA(HWND wnd, int index) {
  return GetLongCommon(wnd, index, false, sizeof(LONG_PTR));
}
LONG_PTR GetWindowLongPtrW(HWND wnd, int index) {
  return GetLongCommon(wnd, index, true, sizeof(LONG_PTR));
}
LONG_PTR SetWindowLongPtrA(HWND wnd, int index, LONG_PTR value) {
  return SetLongCommon(wnd, index, value, false, sizeof(LONG_PTR));
}
LONG_PTR SetWindowLongPtrW(HWND wnd, int index, LONG_PTR value) {
  return SetLongCommon(wnd, index, value, true, sizeof(LONG_PTR));
}
// The 32-bit calls read and write 4 extra bytes instead of sizeof(LONG_PTR), so they can reach
// offsets near the end that the wider calls refuse. Larger field values are cut to 32 bits.
int32_t GetWindowLongA(HWND wnd, int index) {
  return static_cast<int32_t>(GetLongCommon(wnd, index, false, 4));
}
int32_t GetWindowLongW(HWND wnd, int index) {
  return static_cast<int32_t>(GetLongCommon(wnd, index, true, 4));
}
int32_t SetWindowLongA(HWND wnd, int index, int32_t value) {
  return static_cast<int32_t>(SetLongCommon(wnd, index, value, false, 4));
}
int32_t SetWindowLongW(HWND wnd, int index, int32_t value) {
  return static_cast<int32_t>(SetLongCommon(wnd, index, value, true, 4));
}

// Tokens start at 1. Zero, negative and unissued values give an empty procedure.
WNDPROC WndProcFromLong(LONG_PTR token) {
  std::lock_guard lock(ClassLock());
  const auto& tokens = ProcTokens();
  if (token <= 0 || static_cast<size_t>(token) > tokens.size()) return WNDPROC();
  return tokens[static_cast<size_t>(token) - 1];
}

// The same procedure gets the same token each time. The first distinct one becomes 1 and the next
// 2, while 0 is kept for an empty procedure.
LONG_PTR WndProcToLong(const WNDPROC& proc) {
  if (!proc) return 0;
  std::lock_guard lock(ClassLock());
  auto& tokens = ProcTokens();
  auto it = std::find(tokens.begin(), tokens.end(), proc);
  if (it == tokens.end()) {
    tokens.push_back(proc);
    return static_cast<LONG_PTR>(tokens.size());
  }
  return static_cast<LONG_PTR>(it - tokens.begin()) + 1;
}

WNDPROC GetWindowProc(HWND wnd) {
  auto w = Live(wnd);
  return w ? w->Proc : WNDPROC();
}

int GetDlgCtrlID(HWND wnd) {
  auto w = Live(wnd);
  return w && (w->Style & WS_CHILD) ? static_cast<int>(w->Id) : 0;
}

// The result is in screen coordinates, unlike the stored rectangle, which is relative to the
// parent.
bool GetWindowRect(HWND wnd, TRect& rect) {
  auto w = Live(wnd);
  if (!w) return false;
  const TPoint o = ScreenOrigin(*w, false);
  rect = {o.X, o.Y, o.X + w->Rect.Width(), o.Y + w->Rect.Height()};
  return true;
}

bool GetClientRect(HWND wnd, TRect& rect) {
  auto w = Live(wnd);
  if (!w) return false;
  rect = {0, 0, w->Client.Width(), w->Client.Height()};
  return true;
}

bool ClientToScreen(HWND wnd, TPoint& pt) {
  auto w = Live(wnd);
  if (!w) return false;
  const TPoint o = ScreenOrigin(*w, true);
  pt.X += o.X;
  pt.Y += o.Y;
  return true;
}

bool ScreenToClient(HWND wnd, TPoint& pt) {
  auto w = Live(wnd);
  if (!w) return false;
  const TPoint o = ScreenOrigin(*w, true);
  pt.X -= o.X;
  pt.Y -= o.Y;
  return true;
}

// A null handle on either side means screen coordinates. The offset is found before any point is
// touched, so a bad handle leaves them all unchanged. From a client area at (100, 50) to one at
// (30, 20), each point moves by (70, 30).
int MapWindowPoints(HWND from, HWND to, TPoint* points, UINT count) {
  TPoint o{0, 0};
  if (from && !ClientToScreen(from, o)) return 0;
  if (to && !ScreenToClient(to, o)) return 0;
  for (UINT i = 0; i < count; ++i) {
    points[i].X += o.X;
    points[i].Y += o.Y;
  }
  // The offset is packed as two 16-bit words. Zero can mean failure or simply two areas with the
  // same origin.
  return static_cast<int>((o.X & 0xFFFF) | ((o.Y & 0xFFFF) << 16));
}

// Text travels as a message, so the window's procedure decides what to do with it. Null is sent as
// an empty string.
bool SetWindowTextA(HWND wnd, const char* text) {
  return SendMessageA(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}
bool SetWindowTextW(HWND wnd, const char16_t* text) {
  return SendMessageW(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) != 0;
}
int GetWindowTextA(HWND wnd, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Leaves an empty string in the buffer if the message goes unanswered.
  buffer[0] = 0;
  return static_cast<int>(
      SendMessageA(wnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}
int GetWindowTextW(HWND wnd, char16_t* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  return static_cast<int>(
      SendMessageW(wnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}
int GetWindowTextLengthA(HWND wnd) {
  return static_cast<int>(SendMessageA(wnd, WM_GETTEXTLENGTH, 0, 0));
}
int GetWindowTextLengthW(HWND wnd) {
  return static_cast<int>(SendMessageW(wnd, WM_GETTEXTLENGTH, 0, 0));
}

bool EnumThreadWindows(TEnumWindowsProc proc, LPARAM param) {
  const auto me = std::this_thread::get_id();
  // A copy, since the callback may create, destroy or reorder windows; handles that have gone by
  // their turn are skipped.
  const std::vector<HWND> list = TopLevels();
  for (HWND h : list) {
    auto w = Find(h);
    if (!w || w->Queue->Owner != me) continue;
    if (!proc(h, param)) return false;
  }
  return true;
}

namespace {
// Visits each child before its own children. If the callback destroys the window it was given, the
// recursive call finds nothing and the walk goes on. False travels up through all levels and ends
// the walk.
bool EnumChildren(HWND parent, TEnumWindowsProc proc, LPARAM param) {
  auto p = Find(parent);
  if (!p) return true;
  const std::vector<HWND> list = p->Children;
  for (HWND h : list) {
    if (!Find(h)) continue;
    if (!proc(h, param)) return false;
    if (!EnumChildren(h, proc, param)) return false;
  }
  return true;
}
}  // namespace

bool EnumChildWindows(HWND parent, TEnumWindowsProc proc, LPARAM param) {
  return EnumChildren(parent, proc, param);
}

}  // namespace qv::win
