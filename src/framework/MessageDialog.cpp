// The message box form, the view that runs it for the central routine, its hooks, and the
// screen and memory helpers.
#include "framework/MessageDialog.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "document/editing/EditServices.h"
#include "foundation/Bitmap.h"
#include "foundation/EventSounds.h"
#include "foundation/LocaleInfo.h"
#include "foundation/Picture.h"
#include "foundation/Registry.h"
#include "foundation/Startup.h"
#include "foundation/UiHelpers.h"
#include "framework/RichViewer.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/Draw.h"
#include "platform/window/WindowMessageBox.h"
#include "platform/window/WindowMetrics.h"

namespace qv {

// Builds a modal message box around its text, runs it for the central message routine, and adds
// small screen, sound and memory helpers. InstallMessageDialog registers one shared view and the
// hooks; a request then reaches the view's Show, which builds a form, runs it and reads the answer
// off it before the form goes. The form's constructor measures the text first, because the icon,
// button row, check box and hidden explanation are placed from that result. Later events open or
// close the explanation and note whether Esc pressed a button.
const char* const kDoNotAskAgainCaption = "Do not a&sk again";
const char* const kDoNotShowAgainCaption = "Do not &show this message again";
const char* const kDoNotAskExplanation =
    "By checking the \"Do not ask again\" box in this dialog, you have instructed Quorvane not "
    "to ask this question again in the future. Even so, Quorvane still needs to know what "
    "course of action to take. Please click on the relevant button above (%s) and Quorvane "
    "will record your choice of action. Subsequently, the current dialog will not be shown "
    "any more, and in the future Quorvane will automatically behave according to these "
    "recorded instructions. Please be careful. Your choice of answer will become the default "
    "answer. This question will not be asked any more.^p^p^b^RCaution!^d ^BIf you have "
    "changed your mind and want Quorvane to ask this question whenever necessary^A, it is "
    "absolutely imperative that you clear the \"Do not ask again\" check box before pressing "
    "%s in this dialog.^p^pIn the future you might want to reactivate this prompt. This is "
    "done through the Quorvane \"Tools | Options > General > Optional Messages\" dialog. Note "
    "that the \"Optional Messages\" dialog can also be used to change the default behaviour "
    "associated with any of the Quorvane optional dialogs.";

namespace {

constexpr int32_t kMessageTextMaxWidth = 450;
constexpr int kMaxExplainedButtons = 5;

bool MessageSetHas(uint16_t buttons, int bit) { return (buttons >> bit) & 1u; }

// The system icon of a kind; none above kind 3.
uintptr_t MessageKindIconId(uint8_t kind) {
  switch (kind) {
    case mkWarning: return win::IDI_EXCLAMATION;
    case mkError: return win::IDI_HAND;
    case mkInformation: return win::IDI_ASTERISK;
    case mkConfirmation: return win::IDI_QUESTION;
    default: return 0;
  }
}

// Every "%s" of the format replaced by the text, in one pass (the text may hold "%s").
std::string FillEveryPlaceholder(const std::string& format, const std::string& text) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      out += text;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::string WithoutAmpersands(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '&') out += c;
  return out;
}

}  // namespace

std::string JoinExplanationButtonNames(const std::vector<std::string>& names) {
  const size_t n = std::min<size_t>(names.size(), kMaxExplainedButtons);
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // The separators follow the capped count: two names get " or ", and with seven names the fifth
    // gets ", or " because it is the last one written.
    if (i > 0) out += n == 2 ? " or " : (i + 1 == n ? ", or " : ", ");
    out += "^b" + names[i] + "^d";
  }
  return out;
}

// ---- TMessageDlgForm ----

TMessageDlgForm::TMessageDlgForm(TComponent* owner, const TMessageRequest& request)
    : TForm(owner) {
  SetBorderStyle(bsDialog);
  SetCaption(request.Caption.empty() ? MsgKindCaption(request.Kind) : request.Caption);
  const bool okOnly = request.Buttons == kButtonsOK;
  const bool optional = request.OptionalIndex != kNotOptional;

  // Dialog units from the form font.
  TCanvas& canvas = Canvas();
  canvas.AssignFont(&Font());
  std::string all(224, ' ');
  for (int i = 0; i < 224; ++i) all[static_cast<size_t>(i)] = static_cast<char>(32 + i);
  const TSize extent = canvas.MeasureText(all);
  TLayout& L = layout_;
  // MulDiv rounds to the nearest whole number. With A = 6 and H = 13, M is 15, V is 13, BW is 330
  // / 4 = 82.5 and so 83, BH is 182 / 8 = 22.75 and so 23, and G is 6.
  L.A = extent.cx / 224;
  L.H = extent.cy;
  L.M = MulDiv(10, L.A, 4);
  L.V = MulDiv(8, L.H, 8);
  L.BW = MulDiv(WideMessageButtons() ? 110 : 55, L.A, 4);
  L.BH = MulDiv(14, L.H, 8);
  L.G = MulDiv(4, L.A, 4);
  int buttonCount = 0;
  for (int bit = 0; bit < kMsgButtonCount; ++bit) buttonCount += MessageSetHas(request.Buttons, bit);
  // One gap fewer than buttons: two buttons of 83 with a gap of 6 take 89 + 83 = 172. For an empty
  // set the formula would give a negative width, hence the 0.
  L.RowWidth = buttonCount > 0 ? (L.BW + L.G) * (buttonCount - 1) + L.BW : 0;

  // The text's rectangle, as the label will wrap it.
  const std::string shown = MessageDisplayText(request.Text);
  TRect text{0, 0, std::min(kMessageTextMaxWidth, ScreenWidth() / 2), 0};
  // DT_CALCRECT draws nothing and fits the rectangle to the text, so a short text yields a
  // narrower box. The label must get this same string and size.
  win::DrawTextA(canvas.ReadyHandle(), shown.c_str(), -1, &text,
                 win::DT_CALCRECT | win::DT_EXPANDTABS | win::DT_WORDBREAK);
  L.ContentWidth = text.Width();
  L.ContentBottom = text.Height();

  if (const uintptr_t iconId = MessageKindIconId(request.Kind)) {
    const int32_t size = win::GetSystemMetrics(win::SM_CXICON);
    icon_ = new TImage(this);
    icon_->SetParent(this);
    icon_->SetTransparent(true);
    // The picture is an empty bitmap of the icon's size that the icon is drawn instead of.
    TBitmap place;
    place.ApplySize(size, size);
    icon_->Picture().SetGraphic(&place);
    icon_->SetIconHandle(win::LoadIconA(0, win::MakeIntResourceA(iconId)));
    icon_->SetBounds(L.M, L.V, size, size);
    L.ContentWidth += size + L.M;
    // Left and right move together, which keeps the width the wrapping was measured with.
    text.Left += size + L.M;
    text.Right += size + L.M;
    L.ContentBottom = std::max(L.ContentBottom, size);
  }
  text.Left += L.M;
  text.Right += L.M;
  text.Top += L.V;
  text.Bottom += L.V;
  L.Text = text;
  // ContentBottom is a height without the top margin, so 2 V covers that margin and the gap below
  // the content. With content 32, V = 13 and BH = 23 the buttons start at 58 and the client height
  // is 94.
  const int32_t buttonTop = L.ContentBottom + 2 * L.V;
  int32_t clientHeight = L.ContentBottom + L.BH + 3 * L.V;

  int32_t boxWidth = 0;  // the check box and its margins, when there is one
  if (optional) {
    checkBox_ = new TCheckBox(this);
    checkBox_->SetParent(this);
    checkBox_->SetCaption(okOnly ? kDoNotShowAgainCaption : kDoNotAskAgainCaption);
    // Its usual width, wider where the caption in the form's font needs more beside the box.
    const int32_t captionWidth = canvas.MeasureText(WithoutAmpersands(checkBox_->GetCaption())).cx;
    const int32_t width = std::max(ScaleForDpi(okOnly ? 180 : 110), captionWidth + ScaleForDpi(17));
    const int32_t height = ScaleForDpi(17);
    checkBox_->SetBounds(L.M / 2, buttonTop + L.BH - height, width, height);
    checkBox_->OnClick = [this](TControl*) { ShowExplanation(); };
    boxWidth = width + 2 * L.M;
    // An OK-only box leaves viewer_ and bevel_ null, and the code that fills and opens the
    // explanation tests for that. Parent and text follow at the end, once the button names are
    // known.
    if (!okOnly) {
      viewer_ = new TRichViewer(this);
      viewer_->SetVisible(false);
      bevel_ = new TBevel(this);
      bevel_->SetVisible(false);
    }
  }

  const int32_t clientWidth = std::max(L.ContentWidth, boxWidth + L.RowWidth) + 2 * L.M;
  SetClientSize(clientWidth, clientHeight);
  // Runs after SetClientSize, because Width and Height then include the frame around the final
  // client area.
  SetBounds(ScreenWidth() / 2 - Width() / 2, ScreenHeight() / 2 - Height() / 2, Width(),
            Height());

  label_ = new TLabel(this);
  label_->SetAutoSize(false);
  label_->SetParent(this);
  label_->SetBoundsRect(L.Text);
  label_->SetCaption(shown);

  // The default button and the cancel role.
  int defaultBit = request.DefaultButton;
  // Without a requested default the first of OK, Yes, Retry and Cancel in the set takes the role.
  // A requested button missing from the set matches nothing below, so no button gets the default
  // or the focus.
  if (defaultBit == kNoButton) {
    defaultBit = -1;
    for (int bit : {int(mbOK), int(mbYes), int(mbRetry), int(mbCancel)})
      if (MessageSetHas(request.Buttons, bit)) {
        defaultBit = bit;
        break;
      }
  }
  // Esc presses the first of Cancel, No and OK that exists: No in a Yes/No box, OK when it stands
  // alone. With none of them no button has the cancel role.
  int cancelBit = -1;
  for (int bit : {int(mbCancel), int(mbNo), int(mbOK)})
    if (MessageSetHas(request.Buttons, bit)) {
      cancelBit = bit;
      break;
    }

  // With a check box the row starts after it, shifted by a quarter of the spare space: client
  // width 400, boxWidth 140 and a row of 172 leave 88, so x is 140 + 22 = 162. Without one the row
  // is centred.
  int32_t x = checkBox_ ? boxWidth + (clientWidth - boxWidth - L.RowWidth) / 4
                        : (clientWidth - L.RowWidth) / 2;
  std::vector<int> order;
  for (int bit = 0; bit < kMsgButtonCount; ++bit)
    if (MessageSetHas(request.Buttons, bit) && bit != request.LastButton) order.push_back(bit);
  // The range test comes first: a LastButton past the known bits adds nothing and must not reach
  // the shift in MessageSetHas.
  if (request.LastButton < kMsgButtonCount && MessageSetHas(request.Buttons, request.LastButton))
    order.push_back(request.LastButton);
  std::vector<std::string> names;
  TButton* focused = nullptr;
  for (int bit : order) {
    auto* button = new TButton(this);
    button->SetParent(this);
    button->SetCaption(MsgButtonCaption(bit));
    button->SetModalResult(MsgButtonResult(bit));
    button->Tag = bit;
    button->SetBounds(x, buttonTop, L.BW, L.BH);
    button->OnClick = [this](TControl* sender) { ButtonClick(sender); };
    if (bit == defaultBit) {
      button->SetDefault(true);
      focused = button;
    }
    if (bit == cancelBit) button->SetCancel(true);
    if (MsgButtonResult(bit) != mrCancel && names.size() < kMaxExplainedButtons)
      names.push_back(WithoutAmpersands(MsgButtonCaption(bit)));
    buttons_.push_back(button);
    x += L.BW + L.G;
  }
  if (focused) SetActiveControl(focused);

  if (viewer_) {
    viewer_->Margin = 4;
    viewer_->BackColor = clInfoBk;
    viewer_->FontSize = 8;
    // The viewer starts exactly at the client bottom, out of sight until the form grows. Its
    // height is 0 for now, because the text must first wrap at this width to give the line count.
    viewer_->SetBounds(L.M / 2 + 2, clientHeight, clientWidth - L.M - 4, 0);
    viewer_->SetParent(this);
    viewer_->SetText(FillEveryPlaceholder(kDoNotAskExplanation, JoinExplanationButtonNames(names)));
    viewer_->SetHeight(viewer_->LineCount() * viewer_->LineHeight() + 2 * viewer_->Margin);
    bevel_->SetParent(this);
    bevel_->SetBounds(viewer_->Left() - 2, viewer_->Top() - 2, viewer_->Width() + 4,
                      viewer_->Height() + 4);
  }
}

TButton* TMessageDlgForm::ButtonOf(int bit) const {
  for (TButton* button : buttons_)
    if (button->Tag == bit) return button;
  return nullptr;
}

void TMessageDlgForm::ShowExplanation() {
  if (!viewer_ || !checkBox_) return;
  const bool open = checkBox_->Checked();
  // The constructor put the viewer's top at the closed client height, so this value is also the
  // height to return to when the box is cleared.
  const int32_t viewerTop = viewer_->Top();
  SetClientHeight(open ? viewerTop + viewer_->Height() + 8 : viewerTop);
  viewer_->SetVisible(open);
  bevel_->SetVisible(open);
  // The work area is in screen coordinates, so its bottom is the limit on any monitor.
  const TRect work = GetMainMonitorWorkArea();
  // Runs after the resize, since Height must be the new one. This line can only move the form up;
  // closing the explanation does not bring it back down.
  SetTop(std::min(Top(), work.Bottom - Height()));
}

void TMessageDlgForm::ButtonClick(TControl* button) {
  auto* pressed = dynamic_cast<TButton*>(button);
  // All three must hold: the click came through a dialog key, that key was Esc, and the button has
  // the cancel role. A later click by mouse or Enter resets the flag.
  pressedByEscape_ = pressed && pressed->DialogKeyClick() && escapeKey_ && pressed->Cancel();
}

void TMessageDlgForm::WndProc(TMessageRecord& message) {
  if (message.Msg != CM_DIALOGKEY) {
    TForm::WndProc(message);
    return;
  }
  // Enter and Esc both click through the dialog keys; only Esc presses the cancel role.
  const bool saved = escapeKey_;
  // The click happens inside the inherited call, so ButtonClick can read the flag there. Restoring
  // the saved value on both ways out keeps a nested dialog key from leaving its own state behind.
  escapeKey_ = (message.WParam & 0xFFFF) == VK_ESCAPE;
  try {
    TForm::WndProc(message);
  } catch (...) {
    escapeKey_ = saved;
    throw;
  }
  escapeKey_ = saved;
}

// ---- The view ----

namespace {

// The window system's plain box: the text as given, the application's title, OK only.
void ShowPlainMessageBox(const std::string& text) {
  TApp* app = Application();
  win::MessageBoxA(app ? app->Handle() : win::HWND(), text.c_str(),
                   app ? app->Title.c_str() : "", win::MB_OK);
}

}  // namespace

TMessageAnswer TMessageBoxView::Show(const TMessageRequest& request) {
  TMessageAnswer answer;
  answer.Result = mrCancel;
  TApp* app = Application();
  const bool terminated = !app || app->Terminated();
  if (!terminated) app->BringToFront();
  const bool wasVisible = app && app->Visible();
  if (request.Kind < 4) PlayEventSound(1000 + request.Kind);
  if (terminated) {
    ShowPlainMessageBox(request.Text);
    return answer;
  }
  try {
    // The form has no owner, so the unique_ptr alone frees it; the answers have to be read before
    // the block ends.
    std::unique_ptr<TMessageDlgForm> form(new TMessageDlgForm(nullptr, request));
    answer.Result = form->ShowModal();
    answer.DoNotAskAgain = form->CheckBox() && form->CheckBox()->Checked();
    answer.ByDialogKey = form->PressedByEscape();
  } catch (...) {
    // Starts the answer afresh, as the exception may have come after some members were filled.
    answer = TMessageAnswer{};
    answer.Result = mrCancel;
    ShowPlainMessageBox(request.Text);
  }
  // Application() is asked again because the modal run may outlast the application object that app
  // points to.
  if (!wasVisible && Application()) Application()->UpdateVisible();
  return answer;
}

TMessageBoxView& MessageDialogView() {
  static TMessageBoxView view;
  return view;
}

void InstallMessageBoxHooks() {
  TMessageBoxHooks& hooks = MessageBoxHooks();
  // The services are looked up when a box is shown, not at installation, so they may be registered
  // later or be absent.
  hooks.BeforeShow = [](bool spellcheckWasOn) {
    if (ISpellHooks* spell = SpellHooks()) spell->SetMessageBoxFlag(spellcheckWasOn);
  };
  hooks.AfterShow = [] {
    if (ISpellHooks* spell = SpellHooks()) spell->SetMessageBoxFlag(false);
    if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
  };
}

void InstallMessageDialog() {
  SetMessageBoxView(&MessageDialogView());
  InstallMessageBoxHooks();
}

// ---- Screen helpers ----

TRect GetMainMonitorWorkArea() {
  TApp* app = Application();
  TForm* main = app ? app->MainForm() : nullptr;
  if (main && main->HandleAllocated()) {
    win::MONITORINFO info;
    info.cbSize = 40;
    const win::HMONITOR monitor =
        win::MonitorFromWindow(main->Handle(), win::MONITOR_DEFAULTTOPRIMARY);
    if (monitor && win::GetMonitorInfoA(monitor, &info)) return info.rcWork;
  }
  TRect work{};
  win::SystemParametersInfoA(win::SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

void AvoidAutoHideTaskbar(int32_t& left, int32_t& top, int32_t& width, int32_t& height) {
  (void)left;
  (void)top;
  (void)width;
  (void)height;
}

int32_t GetThemedPaddedBorder() { return 0; }

namespace {

// The sound scheme's current sound of a system event; empty when none is set.
std::string CurrentSchemeSound(const char* name) {
  TRegistry registry;
  const std::string path =
      std::string("AppEvents\\Schemes\\Apps\\.Default\\System\\") + name + "\\.Current";
  const HKEY key = registry.OpenSubKey(path);
  if (key == HKEY_NONE) return {};
  // The registry object borrows the key for the read and gives it up before RegCloseKey, so it
  // does not keep a closed handle.
  registry.UseKeyHandle(key);
  std::string value = registry.ReadString("");
  registry.UseKeyHandle(HKEY_NONE);
  RegCloseKey(key);
  return value;
}

}  // namespace

void MessageBeepForIcon(uint32_t iconFlag) {
  const char* name = MessageSoundName(iconFlag);
  if (!name) {
    win::MessageBeep(iconFlag);
    return;
  }
  if (!CurrentSchemeSound(name).empty()) {
    win::MessageBeep(iconFlag);
    return;
  }
  if (iconFlag == win::MB_ICONQUESTION &&
      !CurrentSchemeSound(MessageSoundName(win::MB_ICONEXCLAMATION)).empty())
    win::MessageBeep(win::MB_ICONEXCLAMATION);
}

// ---- Memory helpers ----

win::HGLOBAL CopyGlobalMemory(win::HGLOBAL block) {
  if (block == win::HGLOBAL_NONE) return win::HGLOBAL_NONE;
  const void* source = win::GlobalLock(block);
  if (!source) return win::HGLOBAL_NONE;
  const size_t size = win::GlobalSize(block);
  // GlobalSize may report more than was once asked for, so the copy can carry padding bytes. A
  // failed allocation still unlocks the source and returns none.
  const win::HGLOBAL copy = win::GlobalAlloc(win::GHND, size);
  if (void* target = copy != win::HGLOBAL_NONE ? win::GlobalLock(copy) : nullptr) {
    if (size) std::memcpy(target, source, size);
    win::GlobalUnlock(copy);
  }
  win::GlobalUnlock(block);
  return copy;
}

int32_t GetTotalPhysicalMemory() {
  const uint64_t bytes = win::TotalPhysicalMemoryBytes();
  // Clamped before the cast: 1 GB returns 1073741824, while 4 GB returns 2147483647 instead of
  // wrapping.
  return bytes > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int32_t>(bytes);
}

void FillLongs(void* buffer, size_t count, uint32_t value) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  // Copying bytes lets the buffer start at any address, aligned or not; count is in words, so 3
  // fills 12 bytes.
  for (size_t i = 0; i < count; ++i) std::memcpy(bytes + i * 4, &value, 4);
}

void FillMixed(void* buffer, size_t count) { FillLongs(buffer, count, 0x80000000u); }

void MoveLongs(const void* source, void* destination, size_t count) {
  // The test allows null pointers with a count of 0.
  if (count) std::memmove(destination, source, count * 4);
}

}  // namespace qv
