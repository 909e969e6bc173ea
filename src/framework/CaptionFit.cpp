#include "framework/CaptionFit.h"

#include <algorithm>
#include <vector>

#include "foundation/GdiCache.h"
#include "framework/DialogForms.h"
#include "framework/Forms.h"
#include "framework/PageControls.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "platform/window/Draw.h"

namespace qv {

namespace {

constexpr int32_t kBoxRoom = 19;     // a check box's or radio button's box, its gap and a pixel
constexpr int32_t kButtonRoom = 12;  // a button's frame and the text's distance from it
constexpr int32_t kGroupRoom = 18;   // a group box's caption indent and its frame at the right
constexpr int32_t kRowGap = 4;       // between a control and the next on its row

bool IsBoxed(TControl* c) { return dynamic_cast<TCheckBox*>(c) || dynamic_cast<TRadioButton*>(c); }

std::u16string WideOf(const std::string& text) {
  // The controls' 8-bit captions are the system code page, Latin-1 for the dialogs' texts.
  std::u16string wide;
  for (unsigned char c : text) wide += static_cast<char16_t>(c);
  return wide;
}

// The room inside the parent: a page of a page control takes the control's display area
// (a hidden page is not sized until it is shown).
TSize ClientRoom(TWinControl* parent) {
  if (auto* sheet = dynamic_cast<TTabSheet*>(parent); sheet && sheet->PageControl() && !sheet->Visible()) {
    const TRect area = sheet->PageControl()->GetDisplayRect();
    return {area.Width(), area.Height()};
  }
  return {parent->GetClientWidth(), parent->GetClientHeight()};
}

int32_t Bottom(TControl* c) { return c->Top() + c->Height(); }
int32_t Right(TControl* c) { return c->Left() + c->Width(); }

// The parent's children that take room, in the order of their tops (then lefts).
std::vector<TControl*> PlacedChildren(TWinControl* parent) {
  std::vector<TControl*> children;
  for (int32_t i = 0; i < parent->GetControlCount(); ++i) {
    TControl* c = parent->GetControl(i);
    if (c->Visible() || dynamic_cast<TTabSheet*>(c)) children.push_back(c);
  }
  std::stable_sort(children.begin(), children.end(), [](TControl* a, TControl* b) {
    return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
  });
  return children;
}

bool Holds(TControl* outer, TControl* inner) {
  return outer->Left() <= inner->Left() && outer->Top() <= inner->Top() && Right(outer) >= Right(inner) &&
         Bottom(outer) >= Bottom(inner);
}

// How far the control may reach to the right: the next control on its row, else the parent's
// client edge less the margin (never less than it reaches now).
int32_t RowLimit(TControl* c, int32_t margin) {
  TWinControl* parent = c->Parent();
  int32_t limit = ClientRoom(parent).cx - margin;
  for (int32_t i = 0; i < parent->GetControlCount(); ++i) {
    TControl* s = parent->GetControl(i);
    if (s == c || !s->Visible() || s->Left() <= c->Left() || Holds(s, c)) continue;
    if (s->Top() < Bottom(c) && c->Top() < Bottom(s)) limit = std::min(limit, s->Left() - kRowGap);
  }
  return std::max(limit, Right(c));
}

struct TMoved {
  int32_t Left, Right, OldBottom;
};

void GrowContainer(TWinControl* container, int32_t margin);

// The control gained dh at its bottom (which was oldBottom): what stands below it in its
// parent's columns moves down by dh, and the parent grows when it no longer holds them.
void PushDown(TControl* grown, int32_t oldBottom, int32_t dh, int32_t margin) {
  TWinControl* parent = grown->Parent();
  if (!parent || dh <= 0) return;
  std::vector<TMoved> moved{{grown->Left(), Right(grown), oldBottom}};
  for (TControl* s : PlacedChildren(parent)) {
    if (s == grown || dynamic_cast<TDlgButton*>(s) || s->Top() < grown->Top()) continue;
    const bool below = std::any_of(moved.begin(), moved.end(), [&](const TMoved& m) {
      return s->Top() >= m.OldBottom - 1 && s->Left() < m.Right && m.Left < Right(s);
    });
    if (!below) continue;
    moved.push_back({s->Left(), Right(s), Bottom(s)});
    s->SetBounds(s->Left(), s->Top() + dh, s->Width(), s->Height());
  }
  if (!dynamic_cast<TForm*>(parent)) GrowContainer(parent, margin);
}

// A group box, panel or page that no longer holds its controls grows (a page through its page
// control) and moves what stands below it.
void GrowContainer(TWinControl* container, int32_t margin) {
  int32_t bottom = 0;
  for (TControl* c : PlacedChildren(container))
    if (c->Visible()) bottom = std::max(bottom, Bottom(c));
  const int32_t room = dynamic_cast<TGroupBox*>(container) ? margin / 2 + 2 : margin / 2;
  const int32_t dh = bottom + room - ClientRoom(container).cy;
  if (dh <= 0 || bottom == 0) return;
  TControl* outer = container;
  if (auto* sheet = dynamic_cast<TTabSheet*>(container); sheet && sheet->PageControl()) outer = sheet->PageControl();
  const int32_t oldBottom = Bottom(outer);
  outer->SetBounds(outer->Left(), outer->Top(), outer->Width(), outer->Height() + dh);
  PushDown(outer, oldBottom, dh, margin);
}

void FitCaption(TControl* c, int32_t margin, bool growForm) {
  const int32_t need = CaptionNeedWidth(c);
  if (need <= 0) return;
  auto* label = dynamic_cast<TLabel*>(c);
  const int32_t limit = RowLimit(c, margin);
  if (label) {
    // A label sized to its caption that runs past its room wraps there instead.
    if (label->AutoSize() && Right(c) > limit + 4 && limit - c->Left() > 0) {
      label->SetAutoSize(false);
      c->SetBounds(c->Left(), c->Top(), limit - c->Left(), c->Height());
    }
  } else if (need > c->Width()) {
    // A button that cannot wrap takes what it needs when the form may grow.
    const bool button = dynamic_cast<TButton*>(c) != nullptr;
    const int32_t reach = button && growForm ? need : std::min(need, limit - c->Left());
    if (reach > c->Width()) c->SetBounds(c->Left(), c->Top(), reach, c->Height());
  }
  if (label && label->AutoSize()) return;
  const int32_t height = CaptionNeedHeight(c, c->Width());
  if (height > c->Height()) {
    const int32_t oldBottom = Bottom(c);
    const int32_t dh = height - c->Height();
    c->SetBounds(c->Left(), c->Top(), c->Width(), height);
    PushDown(c, oldBottom, dh, margin);
  }
}

void FitChildren(TWinControl* parent, int32_t margin, bool growForm) {
  for (TControl* c : PlacedChildren(parent)) {
    if (auto* windowed = dynamic_cast<TWinControl*>(c);
        windowed && (dynamic_cast<TGroupBox*>(c) || dynamic_cast<TPanel*>(c) || dynamic_cast<TTabSheet*>(c) ||
                     dynamic_cast<TPageControl*>(c)))
      FitChildren(windowed, margin, growForm);
    FitCaption(c, margin, growForm);
  }
}

// The client area grows to hold the controls with the margin, the button row below them.
void GrowForm(TForm& form, int32_t margin) {
  int32_t width = form.GetClientWidth(), height = form.GetClientHeight();
  int32_t rowLeft = width, rowTop = height, rowHeight = 0, rowBelow = 0;
  auto* dialog = dynamic_cast<TStdDlgForm*>(&form);
  if (TDlgButtons* row = dialog ? dialog->DlgButtons() : nullptr) {
    for (uint8_t kind : {dbOK, dbCancel, dbApply})
      if (TDlgButton* b = row->Button(kind); b && b->Visible()) {
        rowLeft = std::min(rowLeft, b->Left());
        rowTop = std::min(rowTop, b->Top());
        rowHeight = std::max(rowHeight, b->Height());
      }
    rowBelow = height - rowTop;
  }
  int32_t needWidth = width, needHeight = height;
  for (TControl* c : PlacedChildren(&form)) {
    if (!c->Visible() || dynamic_cast<TDlgButton*>(c)) continue;
    needWidth = std::max(needWidth, Right(c) + margin);
    const bool overRow = rowHeight > 0 && Right(c) > rowLeft;
    needHeight = std::max(needHeight, Bottom(c) + (overRow ? margin + rowBelow : margin));
  }
  if (needWidth != width || needHeight != height) form.SetClientSize(needWidth, needHeight);
}

}  // namespace

TSize CaptionTextSize(TControl* control, const std::string& text, int32_t wrapWidth) {
  TSize size{};
  const gdi::HDC dc = ScreenContext();
  if (!dc || text.empty()) return size;
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, control->Font().Handle());
  const std::u16string wide = WideOf(text);
  TRect r{0, 0, std::max(1, wrapWidth), 0};
  const win::UINT format = wrapWidth > 0 ? win::DT_WORDBREAK | win::DT_EXPANDTABS : win::DT_SINGLELINE;
  win::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, format | win::DT_CALCRECT);
  gdi::SelectObject(dc, old);
  size.cx = r.Width();
  size.cy = r.Height();
  return size;
}

int32_t CaptionNeedWidth(TControl* control) {
  const bool button = dynamic_cast<TButton*>(control) != nullptr;
  const bool group = dynamic_cast<TGroupBox*>(control) != nullptr;
  if (!button && !group && !IsBoxed(control) && !dynamic_cast<TLabel*>(control)) return 0;
  const std::string caption = control->GetCaption();
  if (caption.empty()) return 0;
  // The longest line of a caption that holds line breaks.
  int32_t text = 0;
  size_t at = 0;
  while (at <= caption.size()) {
    size_t end = caption.find('\r', at);
    if (end == std::string::npos) end = caption.size();
    text = std::max(text, static_cast<int32_t>(CaptionTextSize(control, caption.substr(at, end - at)).cx));
    at = end + 1;
    if (at < caption.size() && caption[at] == '\n') ++at;
  }
  if (button) return text + kButtonRoom;
  if (group) return text + kGroupRoom;
  if (IsBoxed(control)) return text + kBoxRoom;
  return text;
}

int32_t CaptionNeedHeight(TControl* control, int32_t width) {
  const bool boxed = IsBoxed(control);
  if (!boxed && !dynamic_cast<TLabel*>(control)) return 0;
  const std::string caption = control->GetCaption();
  if (caption.empty()) return 0;
  const int32_t room = boxed ? width - (kBoxRoom - 2) : width;
  return CaptionTextSize(control, caption, std::max(1, room)).cy;
}

void FitCaptions(TForm& form, const TCaptionFitOptions& options) {
  FitChildren(&form, options.Margin, options.GrowForm);
  if (options.GrowForm) GrowForm(form, options.Margin);
}

}  // namespace qv
