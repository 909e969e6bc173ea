/*
 * Runs three small windows that work beside the document: a palette of browse commands placed next
 * to a document window's browse button, a button offered over list items that opens an enlarged
 * preview, and a dialog that sets a writing target. Placement and text arithmetic sits in pure
 * functions; the windows feed them measurements and apply the results. The preview path starts
 * with registered sources: an idle-time offer hit-tests them, stores the hit in the button form,
 * and a click turns that stored hit into a preview window. The palette, the button form, the open
 * preview and the source list are file-level globals, so the Free functions must run before
 * shutdown finishes with these windows.
 */
#include "shell/FloatingToolbar.h"

#include <algorithm>

#include "document/editing/DocStatistics.h"
#include "document/model/DocObject.h"
#include "document/model/Fragment.h"
#include "docwindow/DocForm.h"
#include "framework/SpeedButtons.h"
#include "foundation/Options.h"
#include "foundation/Resample.h"
#include "framework/ComboBoxes.h"
#include "framework/NumberEdits.h"
#include "framework/StandardControls.h"
#include "shell/CommandShell.h"
#include "shell/MainForm.h"
#include "framework/MessageDialog.h"
#include "shell/CommandBar.h"
#include "shell/ToolbarImages.h"

namespace qv {

const int32_t kBrowseObjectIds[15] = {4230, 4232, 4236, 4238, 4240, 4242, 4234, static_cast<int32_t>(0x80000000),
                                      4231, 4235, 4237, 4239, 4241, 4233, 0};

// Sizes the client area by walking the list once: x advances by a button and a gap, and the widest
// row wins. With buttons of 24 and spacing 2, a first row of seven ends at 4 + 7 * 26 = 186 and a
// second row of six at 2 + 6 * 26 = 158, so the width is 186; two rows give a height of 2 * 26 + 2
// + 2 = 56. The walk stops at a 0 or at count, whichever comes first.
TFloatingToolbarLayout LayoutFloatingToolbar(const int32_t* ids, int32_t count, int32_t buttonSize,
                                             int32_t spacing) {
  TFloatingToolbarLayout out;
  int32_t x = spacing + 2;
  int32_t width = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = ids[i];
    if (id == 0) break;
    if (id == static_cast<int32_t>(0x80000000)) {
      x = spacing;
      ++out.Rows;
      continue;
    }
    x += buttonSize + spacing;
    width = std::max(width, x);
    out.Ids.push_back(id);
  }
  out.ClientWidth = width;
  out.ClientHeight = out.Rows * (buttonSize + spacing) + spacing + 2;
  return out;
}

// Moves the rectangle without resizing it, which is why the size is taken before an edge changes.
// With a work area of 0 to 1920, a span of 1800 to 2000 becomes 1720 to 1920. A rectangle larger
// than the work area is aligned to its left or top edge and runs over at the other side.
TRect FitFullPreview(TRect b, const TRect& work) {
  const int32_t w = b.Right - b.Left, h = b.Bottom - b.Top;
  if (b.Right > work.Right) b.Left = std::max(work.Left, work.Right - w);
  if (b.Left < work.Left) b.Left = work.Left;
  if (b.Bottom > work.Bottom) b.Top = std::max(work.Top, work.Bottom - h);
  if (b.Top < work.Top) b.Top = work.Top;
  b.Right = b.Left + w;
  b.Bottom = b.Top + h;
  return b;
}

// Accepts plain digits only, so signs, blanks and separators fail, while leading zeros pass
// ("0500" gives 500). The limit of nine characters bounds the sum before the range test. On
// failure amount keeps its old value.
bool ReadWritingTargetAmount(const std::string& text, int32_t& amount) {
  if (text.empty() || text.size() > 9) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 10 || v > 1000000) return false;
  amount = static_cast<int32_t>(v);
  return true;
}

// Progress is counted from BaseCount, the document's count when the target was set. With a base of
// 1200, an amount of 500 and a present count of 1450 the text reads "250 of 500". Deleting below
// the base shows 0, and writing past the target stays at the full amount. Amount must not be
// negative, since std::clamp needs ordered bounds.
std::string WritingTargetPanelText(const TWritingTarget& target, int32_t currentCount) {
  static const char* const kUnits[] = {"characters", "characters", "words"};
  const int32_t done = std::clamp(currentCount - target.BaseCount, 0, target.Amount);
  return "   " + std::to_string(done) + " of " + std::to_string(target.Amount) + " " +
         kUnits[std::min<uint8_t>(target.Unit, 2)] + "   ";
}

}  // namespace qv

// ---- The windows --------------------------------------------------------------------------------

namespace qv {

namespace {

// The pointers are borrowed: whoever registers a source must remove it before freeing it. Later
// entries take precedence in Offer.
std::vector<TListPreviewSource*> gListPreviewSources;
TFullListPreviewForm* gFullListPreview = nullptr;
constexpr int32_t kFullPreviewImage = 1000000024;

// Right and bottom edges are exclusive, so adjoining rectangles never both hold a point.
bool FloatingRectHolds(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

}  // namespace

const TMessageTable& TFloatingToolbar::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_NCACTIVATE, TFloatingToolbar, WMNCActivate),
      QV_MESSAGE(win::WM_MOUSEACTIVATE, TFloatingToolbar, WMMouseActivate),
      QV_MESSAGE(win::WM_KILLFOCUS, TFloatingToolbar, WMKillFocus),
      QV_MESSAGE(win::WM_MOUSEWHEEL, TFloatingToolbar, WMMouseWheel),
      QV_MESSAGE(win::WM_WINDOWPOSCHANGING, TFloatingToolbar, WMWindowPosChanging),
      QV_MESSAGE(win::WM_KEYDOWN, TFloatingToolbar, WMKeyDown),
  };
  static const TMessageTable table = MessageTableOf<TForm>(entries);
  return table;
}

TFloatingToolbar::TFloatingToolbar(TComponent* owner, uint8_t kind) : TForm(owner), Kind(kind) {
  SetBorderStyle(bsToolWindow);
  SetFormStyle(fsStayOnTop);
  SetCaption("Select object");
  const TToolbarMetrics& m = ToolbarMetrics();
  const TFloatingToolbarLayout l = LayoutFloatingToolbar(kBrowseObjectIds, 15, m.ButtonSize, m.Spacing);
  SetClientWidthProp(l.ClientWidth);
  SetClientHeightProp(l.ClientHeight);
  Bar = new TCommandBar(this);
  Bar->SetBounds(0, 0, l.ClientWidth, l.ClientHeight);
  Bar->SetParent(this);
  std::vector<int32_t> list;
  // The row marker is handed to the command bar as -2. The loop stops before the closing 0, so the
  // terminator is added again afterwards.
  for (int32_t id : kBrowseObjectIds) {
    if (id == 0) break;
    list.push_back(id == static_cast<int32_t>(0x80000000) ? -2 : id);
  }
  list.push_back(0);
  Bar->BuildFromCommands(list, 0, 0, 0, TCommandBar::kUnlimitedRows, l.ClientWidth);
}

void TFloatingToolbar::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  params.ExStyle |= win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST;
}

void TFloatingToolbar::WMNCActivate(TMessageRecord& message) {
  // The caption always looks active.
  message.WParam = 1;
  Inherited(ClassMessages(), message);
}

// The click still reaches the button under the mouse, but the document window stays the active
// one.
void TFloatingToolbar::WMMouseActivate(TMessageRecord& message) { message.Result = win::MA_NOACTIVATE; }

void TFloatingToolbar::WMKillFocus(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // A toolbar already hidden by ShowBrowseObjectToolbar(false) stops here, so the release callback
  // runs only when the focus loss itself does the hiding.
  if (!Visible()) return;
  Hide();
  if (OnReleaseBrowseButton) OnReleaseBrowseButton();
}

// The message is passed on unchanged, so the document scrolls while the mouse is over the toolbar.
// Without a target the turn is dropped.
void TFloatingToolbar::WMMouseWheel(TMessageRecord& message) {
  const win::HWND target = WheelTarget ? WheelTarget() : win::HWND{};
  if (target) message.Result = win::SendMessageA(target, message.Msg, message.WParam, message.LParam);
}

// Overwrites the proposed position after the inherited handling, which defeats dragging by the
// caption as well as moves from code. FixedX and FixedY must therefore be set before SetBounds;
// size changes pass through.
void TFloatingToolbar::WMWindowPosChanging(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  auto* pos = reinterpret_cast<win::WINDOWPOS*>(message.LParam);
  if (pos && DocumentActive && DocumentActive()) {
    pos->x = FixedX;
    pos->y = FixedY;
  }
}

void TFloatingToolbar::WMKeyDown(TMessageRecord& message) {
  (void)message;
  // Posted rather than sent, so this key handler returns before the window starts to close. It
  // answers any key, not just Escape.
  if (HandleAllocated()) win::PostMessageA(Handle(), win::WM_CLOSE, 0, 0);
}

void AddListPreviewSource(TListPreviewSource* source) {
  if (source) gListPreviewSources.push_back(source);
}

void RemoveListPreviewSource(TListPreviewSource* source) {
  std::erase(gListPreviewSources, source);
}

const std::vector<TListPreviewSource*>& ListPreviewSources() { return gListPreviewSources; }

TFullListPreviewForm* FullListPreview() { return gFullListPreview; }

const TMessageTable& TFullListPreviewForm::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_KILLFOCUS, TFullListPreviewForm, WMKillFocus),
      QV_MESSAGE(win::WM_KEYDOWN, TFullListPreviewForm, WMKeyDown),
      QV_MESSAGE(win::WM_LBUTTONDOWN, TFullListPreviewForm, WMLButtonDown),
  };
  static const TMessageTable table = MessageTableOf<TForm>(entries);
  return table;
}

// The form has no owner and registers itself as the open preview, which makes Offer stand still
// until it is dismissed. The item is copied, but the source is only pointed to and must outlive
// the painting.
TFullListPreviewForm::TFullListPreviewForm(TListPreviewSource* source, const TListPreviewItem& item)
    : TForm(nullptr), Source(source), Item(item) {
  SetBorderStyle(bsNone);
  gFullListPreview = this;
}

TFullListPreviewForm::~TFullListPreviewForm() {
  // Dismiss may have cleared the pointer already and a newer preview may have taken its place, so
  // only this form's own registration is removed.
  if (gFullListPreview == this) gFullListPreview = nullptr;
}

void TFullListPreviewForm::Paint() {
  TForm::Paint();
  if (Source && Source->Paint) Source->Paint(*this, Item);
  // The frame is drawn after the source has painted, so the item cannot cover it. ShowFullPreview
  // adds one pixel on each side to make room for it.
  TCanvas& canvas = Canvas();
  canvas.Brush().ApplyColor(0x000000);
  canvas.FrameRectangle({0, 0, Width(), Height()});
}

void TFullListPreviewForm::Dismiss() {
  // Cleared before the release, so that offers resume at once and FullListPreview no longer
  // returns a form on its way out.
  if (gFullListPreview == this) gFullListPreview = nullptr;
  Release();
}

void TFullListPreviewForm::WMKillFocus(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  Dismiss();
}

void TFullListPreviewForm::WMKeyDown(TMessageRecord& message) {
  (void)message;
  Dismiss();
}

void TFullListPreviewForm::WMLButtonDown(TMessageRecord& message) {
  (void)message;
  Dismiss();
}

const TMessageTable& TFullListPreviewButtonForm::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_MOUSEACTIVATE, TFullListPreviewButtonForm, WMMouseActivate),
  };
  static const TMessageTable table = MessageTableOf<TForm>(entries);
  return table;
}

namespace {
// A control that shows: it and every parent up to its form visible (a list on a page of the
// Control Board that another page covers is not).
bool FtShownWithParents(const TControl& control) {
  for (const TControl* c = &control; c; c = c->Parent())
    if (!c->Visible()) return false;
  return true;
}
}  // namespace

TFullListPreviewButtonForm::TFullListPreviewButtonForm(TComponent* owner) : TForm(owner) {
  SetBorderStyle(bsNone);
  // The button appears while the mouse merely rests over a list, so showing it must not take the
  // focus from where the user is typing.
  ShowWithoutActivation = true;
  Button = new TCommandBarButton(this);
  Button->SetHint("Full preview");
  Button->ImageIndex = ToolbarImageIndex(kFullPreviewImage);
  Button->AlwaysFramed = true;
  Button->ImageWidth = ScaleByScreenDpi(20);
  Button->ImageHeight = ScaleByScreenDpi(19);
  int32_t width = ScaleByScreenDpi(26);
  // Gives the button the same parity as its image, so the margins come out equal: an image of 25
  // in a width of 32 would leave 7 pixels to split, while 33 leaves 4 on each side.
  if ((width & 1) != (Button->ImageWidth & 1)) ++width;
  Button->SetBounds(0, 0, width, width);
  Button->SetParent(this);
  Button->OnClick = [this](TControl*) { ShowFullPreview(); };
  SetClientWidthProp(width);
  SetClientHeightProp(width);
}

void TFullListPreviewButtonForm::WMMouseActivate(TMessageRecord& message) { message.Result = win::MA_NOACTIVATE; }

void TFullListPreviewButtonForm::ShowFullPreview() {
  // Offer returns early while a full preview is open and would not hide the button, so it is
  // hidden here.
  Hide();
  auto* form = new TFullListPreviewForm(Source, Item);
  // The item's size grown by the one-pixel frame and raised by VerticalOffset. For an origin of
  // (100, 200), an offset of 30 and an item of 300 by 120, the bounds are 99, 169, 401, 291.
  const TRect bounds{Origin.X - 1, Origin.Y - Item.VerticalOffset - 1,
                     Origin.X - 1 + Item.Rect.Right - Item.Rect.Left + 2,
                     Origin.Y - Item.VerticalOffset - 1 + Item.Rect.Bottom - Item.Rect.Top + 2};
  const TRect placed = FitFullPreview(bounds, GetMainMonitorWorkArea());
  form->SetBounds(placed.Left, placed.Top, placed.Right - placed.Left, placed.Bottom - placed.Top);
  form->Show();
}

void TFullListPreviewButtonForm::Offer(TPoint mouse) {
  // A captured mouse means a press or drag is under way, and an open preview should not be
  // disturbed, so in both cases the button is left as it is.
  if (win::GetCapture() != win::HWND{} || gFullListPreview) return;
  // Without this, moving onto the button to click it would test the lists again and could move or
  // hide it.
  if (Visible() && FloatingRectHolds(GetBoundsRect(), mouse)) return;
  for (auto it = gListPreviewSources.rbegin(); it != gListPreviewSources.rend(); ++it) {
    TListPreviewSource* source = *it;
    if (!source || !source->Control || !source->HitTest || !FtShownWithParents(*source->Control)) continue;
    const TPoint local = source->Control->ScreenToClient(mouse);
    if (local.X < 0 || local.Y < 0 || local.X >= source->Control->Width() || local.Y >= source->Control->Height())
      continue;
    // Made afresh for each source, so a failed hit test leaves nothing behind in the form's
    // fields.
    TPoint buttonPos{}, origin{};
    TListPreviewItem item;
    if (!source->HitTest(mouse, buttonPos, item, origin)) continue;
    Source = source;
    Item = item;
    Origin = origin;
    // Source, Item and Origin are already updated, so a click opens the right item even when the
    // button stays put. The test spares a move and a show on repeated offers for the same place.
    if (!Visible() || Left() != buttonPos.X || Top() != buttonPos.Y) {
      SetBounds(buttonPos.X, buttonPos.Y, Width(), Height());
      Show();
    }
    return;
  }
  Hide();
}

namespace {
TFloatingToolbar* gBrowseToolbar = nullptr;

TDocForm* ActiveDocFormForBrowsing() {
  TDoc* doc = CommandShell().ActiveDoc();
  return doc ? dynamic_cast<TDocForm*>(doc->Window) : nullptr;
}
}  // namespace

// With a button at left 1900 and top 1000, a toolbar of 200 by 60, a border of 3 and a work area
// ending at 1040, x is 1900 - 3 - 200 = 1697 and y is the smaller of 1000 and 972.
TPoint PlaceBrowseObjectToolbar(const TRect& button, int32_t width, int32_t height, int32_t border,
                                const TRect& workArea) {
  const int32_t x = button.Left - border - width;
  const int32_t y = std::min(button.Top, workArea.Bottom - height - border - 5);
  return {x, y};
}

TFloatingToolbar* BrowseObjectToolbar() { return gBrowseToolbar; }

void ShowBrowseObjectToolbar(bool show) {
  if (!show) {
    if (gBrowseToolbar && gBrowseToolbar->Visible()) gBrowseToolbar->Hide();
    // Released even when the toolbar was not showing, so the button cannot stay down without it.
    if (TDocForm* form = ActiveDocFormForBrowsing(); form && form->NavObjBtn) form->NavObjBtn->SetDown(false);
    return;
  }
  TDocForm* form = ActiveDocFormForBrowsing();
  if (!form || !form->NavObjBtn) return;
  if (!gBrowseToolbar) {
    gBrowseToolbar = new TFloatingToolbar(nullptr, 0);
    // The callbacks look up the active document window when they run instead of capturing form,
    // because the one toolbar outlives the document windows it is shown beside.
    gBrowseToolbar->OnReleaseBrowseButton = [] {
      if (TDocForm* active = ActiveDocFormForBrowsing(); active && active->NavObjBtn) active->NavObjBtn->SetDown(false);
    };
    gBrowseToolbar->DocumentActive = [] { return CommandShell().ActiveDoc() != nullptr; };
    gBrowseToolbar->WheelTarget = [] {
      TDocForm* active = ActiveDocFormForBrowsing();
      return active && active->HandleAllocated() ? active->Handle() : win::HWND{};
    };
  }
  TFloatingToolbar& bar = *gBrowseToolbar;
  // The window must exist before its outer and client widths are compared: half their difference
  // is taken as the border.
  bar.HandleNeeded();
  TSpeedButton& button = *form->NavObjBtn;
  const TPoint topLeft = button.ClientToScreen({0, 0});
  const TRect buttonRect{topLeft.X, topLeft.Y, topLeft.X + button.Width(), topLeft.Y + button.Height()};
  const int32_t border = std::max(0, (bar.Width() - bar.GetClientWidth()) / 2);
  const TPoint place = PlaceBrowseObjectToolbar(buttonRect, bar.Width(), bar.Height(), border, GetMainMonitorWorkArea());
  // The fixed place first: the toolbar refuses every other position while a document is active.
  bar.FixedX = place.X;
  bar.FixedY = place.Y;
  bar.SetBounds(place.X, place.Y, bar.Width(), bar.Height());
  button.SetDown(true);
  bar.Show();
  bar.Bar->UpdateButtons();
}

void FreeBrowseObjectToolbar() {
  delete gBrowseToolbar;
  gBrowseToolbar = nullptr;
}

namespace {
TFullListPreviewButtonForm* gPreviewButton = nullptr;
}

TFullListPreviewButtonForm* FullListPreviewButton() { return gPreviewButton; }

void OfferFullListPreview(TComponent* owner, TPoint mouse) {
  if (ListPreviewSources().empty()) {
    if (gPreviewButton && gPreviewButton->Visible()) gPreviewButton->Hide();
    return;
  }
  if (!gPreviewButton) gPreviewButton = new TFullListPreviewButtonForm(owner);
  gPreviewButton->Offer(mouse);
}

// The form has an owner, so call this while that owner still lives. The pointer is cleared so that
// the next offer can build a new one.
void FreeFullListPreviewButton() {
  delete gPreviewButton;
  gPreviewButton = nullptr;
}

}  // namespace qv

// ---- The Writing Target dialog ------------------------------------------------------------------

namespace qv {

namespace {

// The document's count of a unit over its whole text (a selection set aside meanwhile).
int32_t TargetUnitCount(TDoc& doc, uint8_t unit) {
  TCompoundFragment saved;
  const bool selected = doc.HasSelection();
  if (selected) saved.Assign(*doc.Selection);
  TDocStatistics stats;
  // The selection is put back on both the normal and the failing path, so a count that throws does
  // not cost the user the selection.
  try {
    if (selected) doc.Selection->Assign(TCompoundFragment());
    ComputeStatistics(doc, false, stats);
  } catch (...) {
    if (selected) doc.Selection->Assign(saved);
    throw;
  }
  if (selected) doc.Selection->Assign(saved);
  return unit == 0 ? stats.CharsWithoutSpaces : unit == 1 ? stats.CharsWithSpaces : stats.Words;
}

}  // namespace

const TClassInfo& TTargetForm::StaticClass() {
  static const TFieldInfo fields[] = {
      Field<&TTargetForm::ChkBx>("ChkBx"),
      Field<&TTargetForm::Edt>("Edt"),
      Field<&TTargetForm::CmbBx>("CmbBx"),
      Field<&TTargetForm::Label1>("Label1"),
  };
  static const TMethodInfo methods[] = {
      Method<&TTargetForm::ChkBxClick>("ChkBxClick"),
  };
  static const TClassInfo info = ClassInfoOf<TTargetForm, TStdDlgForm>("TTargetForm", {}, fields, methods);
  return info;
}

TTargetForm::TTargetForm(TComponent* owner) : TStdDlgForm(owner) {
  // Apply runs only for OK; Cancel closes without touching the document or the options.
  OnCloseQuery = [this](TControl*, bool& canClose) {
    if (ModalResult() == mrOk) canClose = Apply();
  };
}

void TTargetForm::Loaded() {
  TStdDlgForm::Loaded();
  if (!Edt || !ChkBx || !CmbBx) return;
  Edt->SetNrOfDigitsAfterSeparator(0);
  Edt->Min = 10;
  Edt->Max = 1000000;
  TDoc* doc = CommandShell().ActiveDoc();
  // A target on the document wins. Otherwise the box stays unticked and the edit proposes the
  // amount last used, or 500 when there is none; a stored 5 would be raised to 10.
  if (doc && doc->WritingTarget > 0) {
    ChkBx->SetChecked(true);
    Edt->SetValue(doc->WritingTarget);
    CmbBx->SetItemIndex(std::clamp(doc->WritingTargetUnit, 0, 2));
  } else {
    ChkBxClick(ChkBx);
    const TInternalOptions& o = Options().Internal;
    Edt->SetValue(std::clamp(o.WritingTarget > 0 ? o.WritingTarget : 500, 10, 1000000));
    CmbBx->SetItemIndex(std::min<int32_t>(o.WritingTargetType, 2));
  }
  // Runs after both branches so that the edit and the unit box are enabled exactly when the box is
  // ticked.
  ChkBxClick(ChkBx);
}

void TTargetForm::ChkBxClick(TControl* sender) {
  (void)sender;
  const bool on = ChkBx && ChkBx->Checked();
  if (Edt) Edt->SetEnabled(on);
  if (CmbBx) CmbBx->SetEnabled(on);
}

bool TTargetForm::Apply() {
  const bool ticked = ChkBx && ChkBx->Checked();
  // Checked before anything is written, so a refused amount leaves the document and options
  // unchanged. With the box unticked the edit's content does not matter.
  if (ticked && Edt && !Edt->IsValid()) {
    Edt->ReportInvalid();
    return false;
  }
  TDoc* doc = CommandShell().ActiveDoc();
  if (doc) {
    TWritingTarget old;
    old.Amount = doc->WritingTarget;
    old.Unit = static_cast<uint8_t>(std::clamp(doc->WritingTargetUnit, 0, 2));
    old.BaseCount = doc->WritingTargetRelativeTo;
    if (ticked) Edt->ReadValue();
    const uint8_t unit = static_cast<uint8_t>(std::clamp(CmbBx ? CmbBx->GetItemIndex() : 2, 0, 2));
    // The document is counted only when it had no target or the unit changes. Raising 500 words to
    // 800 keeps the old base, and with it the progress made; switching from words to characters
    // starts again from the present count. Unticking sets only the amount to 0.
    const TWritingTarget t =
        ApplyWritingTarget(old, ticked, ticked ? Edt->Value() : 0, unit,
                           [doc](uint8_t u) { return TargetUnitCount(*doc, u); });
    doc->WritingTarget = t.Amount;
    doc->WritingTargetUnit = t.Unit;
    doc->WritingTargetRelativeTo = t.BaseCount;
    // Clearing a target leaves the remembered amount and unit alone, so the dialog can propose
    // them next time.
    if (ticked) {
      Options().Internal.WritingTarget = t.Amount;
      Options().Internal.WritingTargetType = t.Unit;
      RestartStatistics(*doc);
    }
  }
  if (TMainForm* main = GetMainForm()) main->InvalidateUI();
  return true;
}

}  // namespace qv
