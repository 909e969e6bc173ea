// Drag and drop of the document window (DocFormDragDrop.h).
#include "docwindow/DocFormDragDrop.h"

#include <algorithm>

#include "docwindow/DocForm.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Clipboard.h"
#include "document/editing/Operations.h"
#include "document/editing/Paste.h"
#include "document/layout/Caret.h"
#include "document/model/DocServices.h"
#include "document/structure/Selection.h"
#include "foundation/ICommandManager.h"
#include "foundation/EventSounds.h"
#include "foundation/Options.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/Window.h"

namespace qv {

namespace {

constexpr int32_t kDndCmdPasteDrop = 3360;
constexpr int32_t kDndCmdInsertClip = 5200;
constexpr int32_t kDndDropSound = 10020;
constexpr uint32_t kDndDropPasteFlag = 0x02;  // the command manager's flag: the paste is a drop
constexpr uint8_t kDndDragDropCaption = 21;    // "Drag & Drop"
constexpr uint8_t kDndDeleteAction = 16;
constexpr uint8_t kDndFlagKeepView = 38;
constexpr int32_t kDndOpenFilesInsert = 1;
constexpr int32_t kDndOpenFilesLink = 2;

// Index -1 asks for the whole content rather than one page or piece, as OLE defines it.
clip::TFormatEtc DragFormat(uint32_t format, uint32_t tymed) {
  clip::TFormatEtc f;
  f.Format = format;
  f.Aspect = clip::DVASPECT_CONTENT;
  f.Index = -1;
  f.Tymed = tymed;
  return f;
}

// What the data object of a drag holds, read through the clipboard manager's drop slot.
struct TDropContents {
  // Set once the manager could be opened on the data. While it is false, the three flags below are
  // false too.
  bool Listed = false;
  bool PasteReadable = false;  // something the paste engine reads (beside files)
  bool Files = false;
  bool ClipItem = false;
};

// The data object sits in the manager's drop slot only for this call and is taken out again before
// returning. With no manager, no data or a failed Open, all flags stay false, which makes
// DragEnter refuse the drag.
TDropContents ReadDropContents(clip::IDataObject* data) {
  TDropContents c;
  TClipboardManager* manager = ClipboardManager();
  if (!manager || !data) return c;
  manager->SetDropData(data);
  if (manager->Open(0)) {
    c.Listed = true;
    c.Files = manager->HasFormat(clip::CF_HDROP);
    c.ClipItem = manager->ClipLibraryFormat() != 0 && manager->HasFormat(manager->ClipLibraryFormat());
    const TClipClass kind = manager->ClassifyContents();
    // Data classed as plain files does not count as readable, so Drop can send it down its file
    // branch instead of the paste branch.
    c.PasteReadable = kind != ccNothing && kind != ccFiles;
    manager->Close();
  }
  manager->SetDropData(nullptr);
  return c;
}

// Suspends the event sounds for its life.
class TSoundsSuspended {
 public:
  TSoundsSuspended() {
    if (IEventSounds* s = EventSounds()) s->SuspendSounds();
  }
  ~TSoundsSuspended() {
    if (IEventSounds* s = EventSounds()) s->ResumeSounds();
  }
  // A copy would resume the sounds a second time, so the pair of calls is tied to one object.
  TSoundsSuspended(const TSoundsSuspended&) = delete;
  TSoundsSuspended& operator=(const TSoundsSuspended&) = delete;
};

// Returns the history entry UndoIndex points at, or null when it points outside. With three
// entries, index 2 gives the last one, while -1 and 3 give null.
TOperation* LastUndoOperation(TDoc& doc) {
  if (doc.UndoIndex < 0 || doc.UndoIndex >= doc.UndoHistory.Count()) return nullptr;
  return static_cast<TOperation*>(doc.UndoHistory.Get(doc.UndoIndex));
}

// The drop target of one window handle: registered while the handle lives.
class TDocDropRegistration : public IDocDropTarget {
 public:
  explicit TDocDropRegistration(TDocForm& form) : form_(form) {}
  ~TDocDropRegistration() override { Revoke(); }
  void Register(win::HWND wnd) override {
    IDocDropTarget::Register(wnd);
    auto* target = new TDocForm_OLEDragDrop_IDropTarget(form_);
    target_ = clip::TDropRef<TDocForm_OLEDragDrop_IDropTarget>::Adopt(target);
    clip::RegisterDragDrop(wnd, target);
    // The external lock keeps the target alive while OLE may call it. It needs the matching unlock
    // in Revoke.
    clip::CoLockObjectExternal(target, true, false);
  }
  void Revoke() override {
    if (Registered()) {
      clip::CoLockObjectExternal(target_.get(), false, true);
      clip::RevokeDragDrop(Registered());
    }
    // Detach comes before the reference is dropped, because another holder may keep the object
    // alive longer than the window. That is also why the target's methods test form_ before they
    // use it.
    if (target_) target_->Detach();
    target_.reset();
    IDocDropTarget::Revoke();
  }

 private:
  TDocForm& form_;
  clip::TDropRef<TDocForm_OLEDragDrop_IDropTarget> target_;
};

std::unique_ptr<IDocDropTarget> MakeDocDropRegistration(TDocForm& form) {
  return std::make_unique<TDocDropRegistration>(form);
}

}  // namespace

// One state shared by all windows. It lets a drop target tell the drag's source where the content
// went, and the data object reads the offered formats from it.
TDocDragState& DocDragState() {
  static TDocDragState state;
  return state;
}

std::vector<clip::TFormatEtc> OfferedDragFormats(TDoc& doc) {
  std::vector<clip::TFormatEtc> out;
  TClipboardManager* manager = ClipboardManager();
  // Registering the same name yields the same id system-wide, so this works without a manager too.
  const uint32_t rtf = manager ? manager->RtfFormat() : clip::RegisterClipboardFormat("Rich Text Format");
  out.push_back(DragFormat(rtf, clip::TYMED_HGLOBAL));
  // The formats after RTF depend on the selection: an object is offered as a metafile and a
  // bitmap, anything else as Unicode and ANSI text.
  if (IsObjectSelected(doc)) {
    out.push_back(DragFormat(clip::CF_ENHMETAFILE, clip::TYMED_ENHMF));
    out.push_back(DragFormat(clip::CF_BITMAP, clip::TYMED_GDI));
  } else {
    out.push_back(DragFormat(clip::CF_UNICODETEXT, clip::TYMED_HGLOBAL));
    out.push_back(DragFormat(clip::CF_TEXT, clip::TYMED_HGLOBAL));
  }
  return out;
}

// ---- The drop target ----

uint32_t TDocForm_OLEDragDrop_IDropTarget::EffectFor(uint32_t keyState) const {
  if (!Accepted) return clip::DROPEFFECT_NONE;
  const bool ctrlAlone = (keyState & win::MK_CONTROL) != 0 && (keyState & win::MK_SHIFT) == 0;
  // Ctrl alone copies; no key, or Ctrl with Shift, moves. If the source allows no move, the answer
  // is copy whatever the keys are.
  if (FilesOnly || ctrlAlone || (AllowedEffects & clip::DROPEFFECT_MOVE) == 0) return clip::DROPEFFECT_COPY;
  return clip::DROPEFFECT_MOVE;
}

clip::HRESULT TDocForm_OLEDragDrop_IDropTarget::DragEnter(clip::IDataObject* data, uint32_t keyState, TPoint screen,
                                                         uint32_t& effect) {
  // The same target serves one drag after another, so the answers of the last one are cleared
  // first. An early return then leaves Accepted false, and DragOver and Drop refuse as well.
  Accepted = false;
  ClipItem = false;
  FilesOnly = false;
  // On entry effect holds what the source allows. It must be saved before the answer overwrites
  // it.
  AllowedEffects = effect;
  if (!form_ || !form_->IsReady()) {
    effect = LastEffect = clip::DROPEFFECT_NONE;
    return clip::S_OK;
  }
  TDocForm& form = *form_;
  form.AutoScrollPoint = {-1, -1};
  if (!Options().Edit.DragDrop) {
    effect = LastEffect = clip::DROPEFFECT_NONE;
    return clip::S_OK;
  }
  const TDropContents c = ReadDropContents(data);
  ClipItem = c.ClipItem;
  // Files that come with readable content or a clip are not FilesOnly, so such a drop may still be
  // a move.
  FilesOnly = c.Files && !c.PasteReadable && !c.ClipItem;
  Accepted = (c.PasteReadable || c.Files || c.ClipItem) &&
             (AllowedEffects & (clip::DROPEFFECT_COPY | clip::DROPEFFECT_MOVE)) != 0;
  if (Accepted) {
    {
      TSoundsSuspended quiet;
      if (form.HandleAllocated()) form.SetFocus();
    }
    // Taking the focus runs message handlers, so the window's readiness is tested again before its
    // state is touched.
    if (!form.IsReady()) {
      Accepted = false;
      effect = LastEffect = clip::DROPEFFECT_NONE;
      return clip::S_OK;
    }
    form.HideCaret();
    // From here the window behaves as if its own selection drag were running, which lets DragOver
    // steer it with ordinary mouse messages.
    form.SetState(dfsSelectionDrag, true);
    form.Gesture.DragPressed = true;
    form.Gesture.ExternalDrop = true;
    form.DragAnnounced = false;
    form.Gesture.PressScreen = screen;
    form.DragFromOutside = ClipItem || EffectFor(keyState) == clip::DROPEFFECT_COPY;
    form.DragInserts = ClipItem;
    form.SetState(dfsCopyDrag, EffectFor(keyState) == clip::DROPEFFECT_COPY);
    // A drop caret that is already shown keeps its place; a new one starts at the document's
    // caret.
    if (!form.HasState(dfsDropCaretShown)) {
      form.Mouse.DropPos = form.Document()->Caret;
      form.DrawDropCaret();
    }
  }
  effect = LastEffect = EffectFor(keyState);
  return clip::S_OK;
}

clip::HRESULT TDocForm_OLEDragDrop_IDropTarget::DragOver(uint32_t keyState, TPoint screen, uint32_t& effect) {
  if (!form_ || !form_->IsReady() || !Accepted) {
    effect = LastEffect = clip::DROPEFFECT_NONE;
    return clip::S_OK;
  }
  TDocForm& form = *form_;
  // Worked out anew on each call, since the user can press or release Ctrl during the drag.
  effect = LastEffect = EffectFor(keyState);
  form.DragFromOutside = ClipItem || effect == clip::DROPEFFECT_COPY;
  form.SetState(dfsCopyDrag, effect == clip::DROPEFFECT_COPY);
  TPoint client = screen;
  if (form.HandleAllocated()) win::ScreenToClient(form.Handle(), client);
  // A pointer resting at one place keeps the auto-scroll delay that already runs.
  const TPoint scrollPoint = form.AutoScrollPoint;
  // Read before the mouse message, whose handling may restart the delay. It is put back only if
  // the scroll point has not changed.
  const uint32_t scrollStart = form.AutoScrollStart;
  // X goes into the low word and Y into the high word: (10, 20) gives 20 * 65536 + 10 = 1310730.
  // The cast to 16 bits keeps a negative X from spilling into the Y half.
  form.Perform(win::WM_MOUSEMOVE, keyState & 0xFFFF,
               static_cast<LPARAM>(static_cast<uint16_t>(client.X)) | (static_cast<LPARAM>(static_cast<uint16_t>(client.Y)) << 16));
  if (form_ && form.AutoScrollPoint == scrollPoint) form.AutoScrollStart = scrollStart;
  return clip::S_OK;
}

clip::HRESULT TDocForm_OLEDragDrop_IDropTarget::DragLeave() {
  if (form_ && form_->HandleAllocated()) form_->Perform(win::WM_CANCELMODE, 0, 0);
  // Tested again because handling the message may have cost the target its window.
  if (form_) {
    form_->Gesture.ExternalDrop = false;
    form_->Gesture.DragPressed = false;
  }
  return clip::S_OK;
}

clip::HRESULT TDocForm_OLEDragDrop_IDropTarget::Drop(clip::IDataObject* data, uint32_t keyState, TPoint, uint32_t& effect) {
  if (!form_ || !form_->IsReady()) {
    effect = clip::DROPEFFECT_NONE;
    return clip::S_OK;
  }
  TDocForm& form = *form_;
  // 1. The drop caret goes; the caret stays at the drop point.
  form.Perform(win::WM_CANCELMODE, 0, 0);
  form.Gesture.ExternalDrop = false;
  form.Gesture.DragPressed = false;
  // Tested only after the drag state is cleared, so a refused drop leaves no half-finished drag
  // behind.
  if (!Accepted || !form.IsReady()) {
    effect = clip::DROPEFFECT_NONE;
    return clip::S_OK;
  }
  TDoc& doc = *form.Document();
  // 2.
  const TDropContents c = ReadDropContents(data);
  ClipItem = c.ClipItem;
  // 3.
  {
    TFlagScope flags(doc);
    flags.On(kDndFlagKeepView);
    // The caret is set to the place it already has; the call is made for scCollapse, so that the
    // insertion does not start from an old selection.
    SetCaretPosition(doc, doc.Caret, scCollapse);
  }
  // 4.
  TClipboardManager* manager = ClipboardManager();
  {
    TSoundsSuspended quiet;
    try {
      // The order decides for mixed data: readable content is pasted even if files or a clip come
      // with it, a clip goes before files, and files are opened only when they stand alone.
      if (c.PasteReadable && manager) {
        // The command takes no data argument, so it finds the drop through the manager's slot and
        // the command flag. Both must be set while it runs and cleared after it, on failure too:
        // the inner catch clears the flag, the outer one the slot.
        manager->SetDropData(data);
        ICommandManager& commands = CommandManager();
        commands.SetFlags(commands.Flags() | kDndDropPasteFlag);
        try {
          commands.ExecuteCommand(kDndCmdPasteDrop);
        } catch (...) {
          commands.SetFlags(commands.Flags() & ~kDndDropPasteFlag);
          throw;
        }
        commands.SetFlags(commands.Flags() & ~kDndDropPasteFlag);
        manager->SetDropData(nullptr);
        TDocDragState& state = DocDragState();
        // Source is set only while a drag started by StartDocFormDrag runs. A drop into the same
        // document is not recorded, so nothing is linked later.
        if (state.Source && state.Source != &doc) {
          state.DropTarget = &doc;
          // Taken right after the paste, before another operation can become the current undo
          // entry.
          state.DropOperation = LastUndoOperation(doc);
        }
      } else if (c.ClipItem) {
        CommandManager().ExecuteCommand(kDndCmdInsertClip);
      } else if (c.Files && manager) {
        manager->SetDropData(data);
        std::vector<uint8_t> drop;
        if (manager->Open(0)) {
          // The bytes are copied out while the manager is open; the block is not used after Close.
          if (const clip::TClipData* block = manager->GetData(clip::CF_HDROP)) drop = block->Bytes;
          manager->Close();
        }
        manager->SetDropData(nullptr);
        // A negative value means the key is down. Ctrl makes the files links instead of inserting
        // them.
        const bool ctrl = win::GetKeyState(VK_CONTROL) < 0;
        if (!drop.empty()) PasteServices().OpenDroppedFiles(doc, drop, ctrl ? kDndOpenFilesLink : kDndOpenFilesInsert);
      }
    } catch (...) {
      if (manager) manager->SetDropData(nullptr);
      throw;
    }
  }
  // 5.
  PlayEventSound(kDndDropSound);
  // Pasting or opening files can run much code, so the window is tested again. The loop below
  // climbs to the outermost parent, since only a top-level window can come to the foreground.
  if (form_ && form.HandleAllocated()) {
    win::HWND top = form.Handle();
    while (win::GetAncestorParent(top)) top = win::GetAncestorParent(top);
    win::SetForegroundWindow(top);
  }
  // 6. Files are always copied.
  effect = LastEffect = (c.Files && !c.PasteReadable && !c.ClipItem) ? clip::DROPEFFECT_COPY : EffectFor(keyState);
  return clip::S_OK;
}

// ---- The data object of a drag ----

clip::HRESULT TDocForm_OLEDragDrop_IDataObject::QueryGetData(const clip::TFormatEtc& format) {
  // Tymed is a bit mask, so one shared medium is enough: a request for HGLOBAL or ISTREAM (1 | 4)
  // matches an HGLOBAL offer (1), one for ENHMF (64) does not. Once the drag is over Offered is
  // empty and every request is declined.
  const TDocDragState& state = DocDragState();
  if (state.Offered)
    for (const clip::TFormatEtc& f : *state.Offered)
      if (f.Format == format.Format && (f.Tymed & format.Tymed) != 0) return clip::S_OK;
  return clip::DV_E_FORMATETC;
}

clip::HRESULT TDocForm_OLEDragDrop_IDataObject::GetData(const clip::TFormatEtc& format, clip::TClipData& medium) {
  const clip::HRESULT ok = QueryGetData(format);
  if (ok != clip::S_OK) return ok;
  TDoc* doc = DocDragState().Source ? DocDragState().Source : (form_ ? form_->Document() : nullptr);
  TClipboardManager* manager = ClipboardManager();
  if (!doc || !manager) return clip::DV_E_FORMATETC;
  // The selection is rendered only now, in the one format asked for, so starting a drag costs no
  // conversion.
  manager->CopySelection(*doc, format.Format, &medium);
  return clip::S_OK;
}

clip::HRESULT TDocForm_OLEDragDrop_IDataObject::EnumFormatEtc(uint32_t direction,
                                                             clip::TDropRef<clip::IEnumFormatEtc>& out) {
  if (direction != clip::DATADIR_GET) {
    out.reset();
    return clip::E_NOTIMPL;
  }
  out = clip::TDropRef<clip::IEnumFormatEtc>::Adopt(new TDocForm_OLEDragDrop_IEnumFormatEtc());
  return clip::S_OK;
}

// ---- The drop source ----

clip::HRESULT TDocForm_OLEDragDrop_IDropSource::QueryContinueDrag(bool escapePressed, uint32_t keyState) {
  const bool buttonUp = (keyState & win::MK_LBUTTON) == 0;
  if (!form_ || !form_->HandleAllocated()) return escapePressed ? clip::DRAGDROP_S_CANCEL : (buttonUp ? clip::DRAGDROP_S_DROP : clip::S_OK);
  const win::HWND own = form_->Handle();
  // Posted rather than sent, so the window handles it after this callback has returned to OLE.
  if (escapePressed || buttonUp) win::PostMessageA(own, win::WM_CANCELMODE, 0, 0);
  TPoint screen;
  win::GetCursorPos(screen);
  const win::HWND under = win::WindowFromPoint(screen);
  const bool overOwn = under == own || (under && win::GetAncestorParent(under) == own);
  // Away from the window, a held button continues the drag and a released one drops.
  if (!overOwn && !escapePressed) return buttonUp ? clip::DRAGDROP_S_DROP : clip::S_OK;
  // Back over the window (or Esc): the window's own drag takes over again.
  return clip::DRAGDROP_S_CANCEL;
}

clip::HRESULT TDocForm_OLEDragDrop_IDropSource::GiveFeedback(uint32_t) {
  return clip::DRAGDROP_S_USEDEFAULTCURSORS;
}

// ---- The drag of the selection ----

void StartDocFormDrag(TDocForm& form) {
  if (!form.IsReady()) return;
  TDoc& doc = *form.Document();
  TDocDragState& state = DocDragState();
  // The state must be filled before DoDragDrop, because the data object answers from it during the
  // drag.
  state.Offered = std::make_shared<const std::vector<clip::TFormatEtc>>(OfferedDragFormats(doc));
  state.Source = &doc;
  state.DropTarget = nullptr;
  state.DropOperation = nullptr;
  auto data = clip::TDropRef<clip::IDataObject>::Adopt(new TDocForm_OLEDragDrop_IDataObject(form));
  auto source = clip::TDropRef<clip::IDropSource>::Adopt(new TDocForm_OLEDragDrop_IDropSource(form));
  uint32_t effect = clip::DROPEFFECT_NONE;
  clip::HRESULT result;
  try {
    // Returns only when the drag has ended. Meanwhile a drop on another document of this program
    // fills in DropTarget and DropOperation.
    result = clip::DoDragDrop(data.get(), source.get(), clip::DROPEFFECT_MOVE | clip::DROPEFFECT_COPY, effect);
  } catch (...) {
    state = TDocDragState();
    throw;
  }
  // The results are copied out and the shared state cleared at once, so the deletion below runs
  // with no drag on record.
  const TDocDragState done = state;
  state = TDocDragState();
  // Only a completed move deletes anything; after a copy or a cancel the source stays as it is.
  // The selection test also guards Range(0) and Last() below.
  if (result != clip::DRAGDROP_S_DROP || effect != clip::DROPEFFECT_MOVE || !form.IsReady() || !doc.HasSelection())
    return;
  // A move: the selection goes here, as one operation linked to the drop's.
  TPooledFragment fragment;
  // The action gets its own copy of the selection, since deleting changes the document's
  // selection.
  fragment->Assign(*doc.Selection);
  const TDocPos start = doc.Selection->Range(0).Start;
  const TDocPos end = doc.Selection->Last().End;
  const uint16_t flags = 0;
  const TCompoundFragment* given = fragment.get();
  doc.CaptionOverride = kDndDragDropCaption;
  doc.PerformAction(kDndDeleteAction, TActionArgs().Add(given).Add(&start).Add(&end).Add(&flags));
  if (done.DropOperation && done.DropTarget && done.DropTarget != &doc)
    if (TOperation* own = LastUndoOperation(doc); own && own != done.DropOperation)
      TOperation::Link(*own, *done.DropOperation);
  // The other document of a synchronous side-by-side view follows.
  if (IDocShell* shell = DocShell(); shell && done.DropTarget) {
    int32_t distance = 0;
    // Only the vertical position follows: with this document at 1000 and a distance of 40 the
    // partner scrolls to 1040 and keeps its own ScrollX.
    if (shell->SideBySidePartner(doc, distance) == done.DropTarget)
      done.DropTarget->ScrollTo({done.DropTarget->ScrollX, doc.ScrollY + distance});
  }
}

void IDocFormHost::StartOleDrag(TDocForm& form) {
  StartDocFormDrag(form);
}

// Hands over the factory from which document windows get their drop target.
void InstallDocFormDragDrop() {
  SetDropTargetFactory(&MakeDocDropRegistration);
}

}  // namespace qv
