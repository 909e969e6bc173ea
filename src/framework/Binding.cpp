// Binding windows to controls: the window property under ControlAtom, the creation slot, the
// procedure every control class is registered with, the pooled method procedures, and the
// unit's start-up.
//
// A control's window carries the property named by ControlAtomName() whose value is the
// control; ControlFromWindow reads it. A new window of a control class starts with
// InitialWindowProc, which binds it to CreationControl (the control whose CreateWnd runs) and
// replaces its procedure with the control's method procedure. Method procedures need no
// executable memory: each is a pooled entry {method, object} bound with WNDPROC::Bind to one
// trampoline. Entries are carved from blocks of kThunksPerBlock, kept on a free list when
// released, and the blocks are never freed (a window that outlives its entry's release still
// points into live memory).
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "foundation/Startup.h"
#include "framework/AdvComboBoxes.h"
#include "framework/CheckListBoxes.h"
#include "framework/CommonDialogs.h"
#include "framework/Controls.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/Forms.h"
#include "framework/HotKeyEdit.h"
#include "framework/ListBoxes.h"
#include "framework/NumberEdits.h"
#include "framework/PageControls.h"
#include "framework/RangeControls.h"
#include "framework/RichViewer.h"
#include "framework/ScrollBar95.h"
#include "framework/SimpleControls.h"
#include "framework/SpeedButtons.h"
#include "framework/StandardControls.h"
#include "framework/TreeViews.h"
#include "framework/WideControls.h"

namespace qv {

namespace {

struct TBindingState {
  win::ATOM Atom = 0;
  char AtomName[16] = {};
  TWinControl* Creating = nullptr;
  bool Started = false;
};

TBindingState& BindingState() {
  static TBindingState state;
  return state;
}

// The user-interface thread's id as 32 bits: the platform has no thread ids of its own, so
// the foundation's MainThreadId (the thread that ran the class library's start-up; the calling
// thread before that) is hashed and folded.
uint32_t UiThreadId32() {
  std::thread::id id = MainThreadId();
  if (id == std::thread::id()) id = std::this_thread::get_id();
  const uint64_t h = std::hash<std::thread::id>()(id);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

void EnsureControlAtom() {
  TBindingState& b = BindingState();
  if (b.Atom) return;
  std::snprintf(b.AtomName, sizeof b.AtomName, "_%.8X", UiThreadId32());
  b.Atom = win::GlobalAddAtomA(b.AtomName);
}

// ---- Method procedures ----

struct TThunkEntry {
  TMessageMethod Method;
  TThunkEntry* NextFree = nullptr;
  bool Used = false;
};

constexpr int32_t kThunksPerBlock = 256;

struct TThunkPool {
  std::vector<TThunkEntry*> Blocks;  // never freed
  TThunkEntry* FreeList = nullptr;
  int32_t InUse = 0;
};

TThunkPool& Thunks() {
  static TThunkPool pool;
  return pool;
}

LRESULT ThunkTrampoline(void* object, win::HWND, win::UINT msg, WPARAM wParam, LPARAM lParam) {
  const TThunkEntry* entry = static_cast<const TThunkEntry*>(object);
  TMessageRecord message{msg, wParam, lParam, 0};
  if (entry->Method.Fn) entry->Method.Fn(entry->Method.Object, message);
  return message.Result;
}

}  // namespace

win::ATOM ControlAtom() {
  EnsureControlAtom();
  return BindingState().Atom;
}

const char* ControlAtomName() {
  EnsureControlAtom();
  return BindingState().AtomName;
}

TControl* ControlFromWindow(win::HWND window) {
  if (!window) return nullptr;
  return reinterpret_cast<TControl*>(win::GetPropA(window, ControlAtomName()));
}

TWinControl* WinControlFromWindow(win::HWND window) {
  // Only windows of windowed controls carry the property.
  return static_cast<TWinControl*>(ControlFromWindow(window));
}

TWinControl* CreationControl() { return BindingState().Creating; }
void SetCreationControl(TWinControl* control) { BindingState().Creating = control; }

LRESULT InitialWindowProc(win::HWND window, win::UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* control = BindingState().Creating;
  // A window of a control class made outside CreateWnd has no control to bind to.
  if (!control) return win::DefWindowProcA(window, msg, wParam, lParam);
  control->handle_ = window;
  win::SetWindowLongPtrA(window, win::GWL_WNDPROC, win::WndProcToLong(control->windowProcThunk_));
  // Owner-drawn notifications carry only the id: a child's own handle lets the parent
  // reflect them to the child's control.
  if ((static_cast<uint32_t>(win::GetWindowLongA(window, win::GWL_STYLE)) & win::WS_CHILD) &&
      win::GetWindowLongA(window, win::GWL_ID) == 0)
    win::SetWindowLongA(window, win::GWL_ID, static_cast<int32_t>(window.Value));
  win::SetPropA(window, ControlAtomName(),
                reinterpret_cast<win::HANDLE>(static_cast<TControl*>(control)));
  BindingState().Creating = nullptr;
  return win::CallWindowProcA(control->windowProcThunk_, window, msg, wParam, lParam);
}

win::WNDPROC CreateMethodThunk(TMessageMethod method) {
  TThunkPool& pool = Thunks();
  if (!pool.FreeList) {
    TThunkEntry* block = new TThunkEntry[kThunksPerBlock];
    pool.Blocks.push_back(block);
    for (int32_t i = kThunksPerBlock - 1; i >= 0; --i) {
      block[i].NextFree = pool.FreeList;
      pool.FreeList = &block[i];
    }
  }
  TThunkEntry* entry = pool.FreeList;
  pool.FreeList = entry->NextFree;
  entry->NextFree = nullptr;
  entry->Used = true;
  entry->Method = method;
  ++pool.InUse;
  return win::WNDPROC::Bind(&ThunkTrampoline, entry);
}

void ReleaseMethodThunk(const win::WNDPROC& thunk) {
  if (thunk.Bound != &ThunkTrampoline || !thunk.Object) return;
  TThunkPool& pool = Thunks();
  TThunkEntry* entry = static_cast<TThunkEntry*>(thunk.Object);
  if (!entry->Used) return;  // released twice
  // A released entry answers 0 to anything still calling it.
  entry->Method = TMessageMethod();
  entry->Used = false;
  entry->NextFree = pool.FreeList;
  pool.FreeList = entry;
  --pool.InUse;
}

int32_t MethodThunksInUse() { return Thunks().InUse; }

// ---- The unit's start-up ----

void ControlsStartup() {
  TBindingState& b = BindingState();
  if (b.Started) return;
  b.Started = true;
  EnsureControlAtom();
  TControlCanvas::CanvasList();
  SetApplication(new TApp);
}

void ControlsFinalization() {
  TBindingState& b = BindingState();
  if (!b.Started) return;
  b.Started = false;
  delete SetApplication(nullptr);
  if (b.Atom) win::GlobalDeleteAtom(b.Atom);
  b.Atom = 0;
}

std::span<const TClassInfo* const> ControlClasses() {
  static const std::vector<const TClassInfo*> classes = [] {
    std::vector<const TClassInfo*> all = {&TScrollBox::StaticClass()};
    for (auto list : {StandardControlClasses(), SimpleControlClasses(), RichViewerClasses(),
                      ListBoxClasses(), EditControlClasses(), DialogFormClasses(),
                      ComboBoxClasses(), WideControlClasses(), SpeedButtonClasses(),
                      PageControlClasses(), RangeControlClasses(), HotKeyEditClasses(),
                      NumberEditClasses(), TreeViewClasses(), ScrollBar95Classes(),
                      CheckListBoxClasses(), AdvComboBoxClasses(), CommonDialogClasses()})
      all.insert(all.end(), list.begin(), list.end());
    return all;
  }();
  return classes;
}

}  // namespace qv
