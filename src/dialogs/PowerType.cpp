// The word-completion pop-up: sizing and placing, the form, its module state and its host.
#include "dialogs/PowerType.h"

#include <algorithm>
#include <memory>

#include "docwindow/DocForm.h"
#include "document/layout/Caret.h"
#include "document/layout/Measuring.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/structure/CharFormats.h"
#include "foundation/EventSounds.h"
#include "framework/MessageDialog.h"
#include "platform/gdi/Gdi.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowMetrics.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/WordCompletion.h"

namespace qv {

namespace {

constexpr int32_t kListExtraWidth = 8;  // beside the widest candidate
constexpr int32_t kFrame = 4;           // the bevel's two pixels on each side
constexpr int32_t kPrefixGap = 5;       // left of the typed prefix
constexpr int32_t kTextIndent = 2;
constexpr int32_t kMinHalfPoints = 16;  // 8 points
constexpr TColorRef kInfoBackground = 0x80000018;  // the system tooltip background

std::unique_ptr<TPowerTypeForm> gPowerTypeForm;
bool gShown = false;
std::string gRemembered;

}  // namespace

// ---- Sizing and placing ----

TPowerTypePlace PlacePowerTypeForm(const TPowerTypeMetrics& m) {
  TPowerTypePlace p;
  const int32_t itemHeight = std::max(1, m.ItemHeight);
  const int32_t count = std::max(0, m.Count);
  p.ScrollBar = count > m.ScreenHeight / 4 / itemHeight;
  p.ListWidth = std::max(0, m.WidestText) + kListExtraWidth + (p.ScrollBar ? m.ScrollBarWidth : 0);
  // At least one row, also on a screen too small for one.
  p.Rows = std::max(1, std::min(count, m.ScreenHeight * 2 / 5 / itemHeight));
  p.ListHeight = p.Rows * itemHeight + kFrame;
  const int32_t width = p.ListWidth + kFrame;
  const int32_t height = p.ListHeight + kFrame;

  int32_t top = m.Caret.Y + std::max(0, m.LineHeight);
  if (top + height > m.WorkArea.Bottom) {
    top = m.Caret.Y - height;
    p.Above = true;
  }
  int32_t left = std::min(m.Caret.X - m.PrefixWidth - kPrefixGap, m.ScreenWidth - width);
  // Shown on the same line: the left edge stays unless the new one lies left of it.
  if (m.Shown && m.Current.Top == top && m.Current.Left <= left) left = m.Current.Left;
  p.Bounds = TRect{left, top, left + width, top + height};
  return p;
}

// ---- The form ----

const TMessageTable& TPowerTypeForm::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_MOUSEACTIVATE, TPowerTypeForm, WMMouseActivate),
  };
  static const TMessageTable table = MessageTableOf<TShadowedForm>(entries);
  return table;
}

TPowerTypeForm::TPowerTypeForm(TComponent* owner) : TShadowedForm(owner) {
  SetCaption("Word completion");  // the window's name; a borderless pop-up shows no caption
  SetBorderIcons(0);
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetColor(kInfoBackground);
  ShowWithoutActivation = true;
  Bevel = new TBevel(this);
  Bevel->SetAlign(alClient);
  Bevel->SetParent(this);
  LstBx = new TListBox(this);
  LstBx->SetBounds(2, 2, 100, 40);
  LstBx->SetStyle(lbOwnerDrawFixed);
  LstBx->SetIntegralHeight(true);
  LstBx->SetColor(kInfoBackground);
  LstBx->OnDrawItem = [this](TControl* c, int32_t i, const TRect& r, TOwnerDrawState s) { LstBxDrawItem(c, i, r, s); };
  LstBx->OnKeyDown = [this](TControl* c, uint16_t& key, TShiftState shift) { LstBxKeyDown(c, key, shift); };
  LstBx->OnDblClick = [this](TControl* c) { LstBxDblClick(c); };
  LstBx->SetParent(this);
}

void TPowerTypeForm::CreateParams(TCreateParams& params) {
  TShadowedForm::CreateParams(params);
  params.Style = win::WS_POPUP;
  params.ExStyle |= win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST;
}

void TPowerTypeForm::WMMouseActivate(TMessageRecord& message) { message.Result = win::MA_NOACTIVATE; }

void TPowerTypeForm::SetCaretFont(TDoc& doc) {
  TCharFormat format = CharFormatAt(doc, doc.Caret);
  TFont& font = LstBx->Font();
  if (TFontManager* fonts = FontManager()) {
    const int32_t index = format[caFont];
    if (index >= 0 && index < fonts->RegistrationCount()) {
      gdi::LOGFONTA lf;
      fonts->CharFormatToLogFont(format, lf);
      font.ApplyFaceName(lf.lfFaceName);
      font.ApplyCharset(lf.lfCharSet);
    }
  }
  const int32_t size = format[caSize] == kMixed ? kMinHalfPoints : std::max(kMinHalfPoints, format[caSize]);
  font.ApplyHeight(doc.ZoomedFontHeight(size));
  uint8_t style = 0;
  if (format[caBold] > 0 && format[caBold] != kMixed) style |= fsBold;
  if (format[caItalic] > 0 && format[caItalic] != kMixed) style |= fsItalic;
  font.ApplyStyleBits(style);
}

void TPowerTypeForm::ShowCandidates(TSpellcheckManager& manager, const std::string& remembered, TPoint caret,
                                    int32_t lineHeight, int32_t prefixWidth) {
  TStringList& list = manager.CompletionCandidates;
  TPowerTypeMetrics m;
  m.Count = list.GetCount();
  if (m.Count == 0) return;
  TControlCanvas& canvas = LstBx->Canvas();
  canvas.Font().Assign(&LstBx->Font());
  m.ItemHeight = std::max(1, canvas.MeasureTextHeight(list.Strings(0)));
  for (int32_t i = 0; i < m.Count; ++i) m.WidestText = std::max(m.WidestText, canvas.MeasureTextWidth(list.Strings(i)));
  m.ScrollBarWidth = win::GetSystemMetrics(win::SM_CXVSCROLL);
  m.ScreenWidth = win::GetSystemMetrics(win::SM_CXSCREEN);
  m.ScreenHeight = win::GetSystemMetrics(win::SM_CYSCREEN);
  m.WorkArea = GetMainMonitorWorkArea();
  m.Caret = caret;
  m.LineHeight = lineHeight;
  m.PrefixWidth = prefixWidth;
  m.Shown = gShown && Visible();
  m.Current = GetBoundsRect();
  place_ = PlacePowerTypeForm(m);

  const int32_t selected = ArrangeCompletionCandidates(manager, remembered, place_.Above);
  LstBx->SetItemHeight(m.ItemHeight);
  LstBx->Items()->BeginUpdate();
  LstBx->Items()->Clear();
  for (int32_t i = 0; i < list.GetCount(); ++i) LstBx->Items()->Add(list.Strings(i));
  LstBx->Items()->EndUpdate();
  const TRect& b = place_.Bounds;
  SetBounds(b.Left, b.Top, b.Width(), b.Height());
  LstBx->SetBounds(2, 2, place_.ListWidth, place_.ListHeight);
  LstBx->SetItemIndex(selected);
  const bool wasShown = m.Shown;
  SetVisible(true);
  if (HandleAllocated())
    win::SetWindowPos(Handle(), win::HWND_TOPMOST, b.Left, b.Top, b.Width(), b.Height(),
                      win::SWP_NOACTIVATE | win::SWP_SHOWWINDOW);
  gShown = true;
  if (!wasShown) PlayEventSound(kSoundCompletionSuggestion);
}

void TPowerTypeForm::LstBxDrawItem(TControl*, int32_t index, const TRect& rect, uint32_t state) {
  TControlCanvas& canvas = LstBx->Canvas();
  const bool selected = (state & win::ODS_SELECTED) != 0;
  canvas.Brush().ApplyColor(selected ? 0x8000000D : kInfoBackground);
  canvas.FillRectangle(rect);
  canvas.Font().ApplyColor(selected ? 0x8000000E : 0x80000017);
  canvas.TextOutAnsi(rect.Left + kTextIndent, rect.Top, LstBx->Items()->Get(index));
}

void TPowerTypeForm::LstBxKeyDown(TControl*, uint16_t& key, TShiftState) {
  if (!Target || (key != VK_RETURN && key != VK_ESCAPE)) return;
  // Enter takes the document window's accepting path (a reflected key), Esc its plain one.
  const win::UINT msg = key == VK_RETURN ? CN_KEYDOWN : win::WM_KEYDOWN;
  win::SendMessageA(Target, msg, key, 0);
  key = 0;
}

void TPowerTypeForm::LstBxDblClick(TControl*) {
  if (Target) win::SendMessageA(Target, CN_KEYDOWN, VK_RETURN, 0);
}

// ---- Module state ----

bool PowerTypeFormShown() { return gShown; }
TPowerTypeForm* PowerTypeForm() { return gPowerTypeForm.get(); }

TPowerTypeForm& EnsurePowerTypeForm() {
  if (!gPowerTypeForm) gPowerTypeForm = std::make_unique<TPowerTypeForm>(nullptr);
  return *gPowerTypeForm;
}
std::string PowerTypeRememberedText() { return gRemembered; }
void SetPowerTypeRememberedText(const std::string& text) { gRemembered = text; }

void ShowPowerTypeForm(TDoc& doc) {
  auto* window = dynamic_cast<TDocForm*>(doc.Window);
  if (!window || !window->HandleAllocated()) return;
  TPowerTypeForm& form = EnsurePowerTypeForm();
  form.Target = window->Handle();
  form.SetCaretFont(doc);
  // The caret's top-left on the screen and the typed prefix's width at the zoom.
  ComputeCaretPoint(doc);
  TPoint caret = window->DocToViewPoint(doc.CaretPoint);
  win::ClientToScreen(window->Handle(), caret);
  TSpellcheckManager& manager = SpellcheckManager();
  int32_t prefixWidth = 0;
  const TDocRange& prefix = manager.CompletionPrefix;
  if (prefix.Start.Par == doc.Caret.Par && prefix.Start.Offset >= 0 && prefix.Start.Offset < doc.Caret.Offset) {
    const std::string text = doc.RangeText(TDocRange{prefix.Start, doc.Caret});
    prefixWidth = SelectFormatFont(doc, CharFormatAt(doc, doc.Caret), sffZoomed)->TextWidth(text);
  }
  form.ShowCandidates(manager, gRemembered, caret, doc.CaretHeight, prefixWidth);
}

void HidePowerTypeForm() {
  if (!gShown) return;
  gShown = false;
  gRemembered.clear();
  if (gPowerTypeForm) gPowerTypeForm->SetVisible(false);
}

void FreePowerTypeForm() {
  gShown = false;
  gRemembered.clear();
  gPowerTypeForm.reset();
}

// ---- The document windows' host ----

bool TPowerTypeDocFormHost::CompletionPopupShown() { return gShown; }

void TPowerTypeDocFormHost::ShowCompletionPopup(TDoc& doc) { ShowPowerTypeForm(doc); }


void TPowerTypeDocFormHost::HideCompletionPopup() { HidePowerTypeForm(); }

bool TPowerTypeDocFormHost::IsPopupWindow(win::HWND wnd) {
  if (gPowerTypeForm && wnd && gPowerTypeForm->HandleAllocated() &&
      (wnd == gPowerTypeForm->Handle() || (gPowerTypeForm->LstBx->HandleAllocated() && wnd == gPowerTypeForm->LstBx->Handle())))
    return true;
  return P().IsPopupWindow(wnd);
}

std::vector<std::string> TPowerTypeDocFormHost::PopupItems() {
  if (!gShown || !gPowerTypeForm) return P().PopupItems();
  std::vector<std::string> items;
  TStrings& list = *gPowerTypeForm->LstBx->Items();
  for (int32_t i = 0; i < list.GetCount(); ++i) items.push_back(list.Get(i));
  return items;
}

int32_t TPowerTypeDocFormHost::PopupIndex() {
  if (!gShown || !gPowerTypeForm) return P().PopupIndex();
  return gPowerTypeForm->LstBx->GetItemIndex();
}

void TPowerTypeDocFormHost::SetPopupIndex(int32_t index) {
  if (!gShown || !gPowerTypeForm) {
    P().SetPopupIndex(index);
    return;
  }
  gPowerTypeForm->LstBx->SetItemIndex(index);
}

int32_t TPowerTypeDocFormHost::PopupRows() {
  if (!gShown || !gPowerTypeForm) return P().PopupRows();
  return std::max(1, gPowerTypeForm->Place().Rows);
}

std::string TPowerTypeDocFormHost::CompletionText() {
  if (gShown && gPowerTypeForm) {
    const int32_t i = gPowerTypeForm->LstBx->GetItemIndex();
    if (i >= 0 && i < gPowerTypeForm->LstBx->Items()->GetCount()) return gPowerTypeForm->LstBx->Items()->Get(i);
  }
  return gRemembered;
}

void TPowerTypeDocFormHost::SetCompletionText(const std::string& text) { gRemembered = text; }

// ---- Installation ----

namespace {
TPowerTypeDocFormHost gHost;
bool gInstalled = false;
}  // namespace

void InstallPowerTypePopup() {
  if (gInstalled) return;
  gInstalled = true;
  gHost.Previous = SetDocFormHost(&gHost);
}

void UninstallPowerTypePopup() {
  if (!gInstalled) return;
  gInstalled = false;
  FreePowerTypeForm();
  SetDocFormHost(gHost.Previous);
  gHost.Previous = nullptr;
}

}  // namespace qv
