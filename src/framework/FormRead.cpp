// Forms read from their stored descriptions: the published table, the class chain, the
// pending client size, scaling for the form font's line height, and the focus controls set
// after loading.
#include <string_view>

#include "foundation/Canvas.h"
#include "foundation/FormReader.h"
#include "foundation/UiHelpers.h"
#include "framework/Forms.h"
#include "framework/Menus.h"

namespace qv {

namespace {

// The divisor of all scaling in ReadState: a measured height of 13 leaves a form as stored, while
// 16 enlarges it by 16/13.
constexpr int32_t kDesignLineHeight = 13;

// The names stand in bit order: biSystemMenu is bit value 1, biHelp is 8. The enumeration tables
// below follow the order of their enumerators in the same way, so an entry may not be moved on its
// own.
constexpr const char* kBorderIconNames[] = {"biSystemMenu", "biMinimize", "biMaximize",
                                            "biHelp"};
constexpr const char* kFormBorderStyleNames[] = {"bsNone",   "bsSingle",     "bsSizeable",
                                                 "bsDialog", "bsToolWindow", "bsSizeToolWin"};
constexpr const char* kFormStyleNames[] = {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"};
constexpr const char* kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constexpr const char* kPositionNames[] = {"poDesigned", "poDefault", "poDefaultPosOnly",
                                          "poDefaultSizeOnly", "poScreenCenter"};

// The kept line height; 0 until the first form read measures it.
int32_t gScalingHeight = 0;

// The height of "A" in the font, measured on the shared screen context (the form's own
// window need not exist yet).
int32_t MeasureLineHeight(TFont& font) {
  TCanvas canvas;
  canvas.AssignFont(&font);
  canvas.AttachHandle(ScreenContext());
  const int32_t height = canvas.LineHeight();
  // Detaches the shared screen context before the canvas is destroyed, so that the canvas does not
  // end while holding a context it does not own.
  canvas.AttachHandle(gdi::HDC());
  return height;
}

// Whether the component is a label (a class of that name or derived from one): labels take
// the next windowed control as their focus control after loading.
bool IsLabel(const TComponent* component) {
  // Compares names up the class chain, so derived labels count too and this code needs no label
  // class declaration.
  for (const TClassInfo* c = &component->ClassType(); c; c = c->Parent)
    if (c->Name && std::string_view(c->Name) == "TLabel") return true;
  return false;
}

}  // namespace

int32_t FormScalingHeight() {
  return gScalingHeight;
}

void ResetFormScaling(int32_t height) {
  // A negative height is stored as 0, which makes the next ReadState measure again.
  gScalingHeight = height > 0 ? height : 0;
  SetDialogFontHeight(gScalingHeight);
}

// ---- Published tables ----

const TClassInfo& TFontProperties::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TFontProperties::Charset, &TFontProperties::SetCharset>("Charset"),
      Prop<&TFontProperties::Color, &TFontProperties::SetColor>("Color"),
      Prop<&TFontProperties::Height, &TFontProperties::SetHeight>("Height"),
      Prop<&TFontProperties::Name, &TFontProperties::SetName>("Name"),
      Prop<&TFontProperties::Size, &TFontProperties::SetSize>("Size"),
      SetProp<&TFontProperties::Style, &TFontProperties::SetStyle>("Style", kFontStyleNames),
  };
  static const TClassInfo info = ClassInfoOf<TFontProperties, TPersistent>("TFontProperties", props);
  return info;
}

const TClassInfo& TForm::StaticClass() {
  // These strings are the property names a stored description uses. ClientHeight, ClientWidth and
  // Visible go through the Prop setters, which hold values back during reading or creation;
  // binding the plain setters would apply them too early.
  static const TPropInfo props[] = {
      Prop<&TForm::ActiveControl, &TForm::SetActiveControl>("ActiveControl"),
      SetProp<&TForm::BorderIcons, &TForm::SetBorderIcons>("BorderIcons", kBorderIconNames),
      Prop<&TForm::BorderStyle, &TForm::SetBorderStyle>("BorderStyle", kFormBorderStyleNames),
      Prop<&TForm::CaptionProp, &TForm::SetCaptionProp>("Caption"),
      Prop<&TForm::ClientHeightProp, &TForm::SetClientHeightProp>("ClientHeight"),
      Prop<&TForm::ClientWidthProp, &TForm::SetClientWidthProp>("ClientWidth"),
      Prop<&TForm::FontProp, &TForm::SetFontProp>("Font"),
      Prop<&TForm::FormStyle, &TForm::SetFormStyle>("FormStyle", kFormStyleNames),
      Prop<&TForm::KeyPreview, &TForm::SetKeyPreview>("KeyPreview"),
      Prop<&TForm::Menu, &TForm::SetMenu>("Menu"),
      Prop<&TForm::Position, &TForm::SetPosition>("Position", kPositionNames),
      Prop<&TForm::VisibleProp, &TForm::SetVisibleProp>("Visible"),
      Prop<&TForm::OnActivate>("OnActivate"),
      Prop<&TForm::OnClose>("OnClose"),
      Prop<&TForm::OnCloseQuery>("OnCloseQuery"),
      Prop<&TForm::OnDeactivate>("OnDeactivate"),
      Prop<&TForm::OnPaint>("OnPaint"),
  };
  static const TClassInfo info = ClassInfoOf<TForm, TScrollingWinControl>("TForm", props);
  return info;
}

// ---- Creation from the stored descriptions ----

void TForm::InitializeFromResources() {
  // A bare form has no description of its own.
  if (&ClassType() == &TForm::StaticClass()) return;
  // While this bit is set, SetVisibleProp only records the wish to be shown, so the form cannot
  // appear half built.
  formState_ |= fsCreating;
  try {
    InitFormFromResources(this, TForm::StaticClass());
  } catch (...) {
    // Both bits go on failure, so no stale request to show remains; the rethrown error makes
    // Create delete the form.
    formState_ &= static_cast<uint8_t>(~(fsCreating | fsVisibleRequested));
    throw;
  }
  formState_ &= static_cast<uint8_t>(~fsCreating);
  if (formState_ & fsVisibleRequested) {
    // The request is used up before Show runs, and fsCreating is already gone, so a Visible
    // written from then on takes effect at once.
    formState_ &= static_cast<uint8_t>(~fsVisibleRequested);
    Show();
  }
}

// Alignment is off for the whole read and comes back on both ways out, so controls are not
// realigned after each property and the disable count stays balanced.
void TForm::ReadState(TReader& reader) {
  DisableAlign();
  try {
    // Starts from none, so a size left by an earlier read cannot be scaled or applied again.
    pendingClientWidth_ = 0;
    pendingClientHeight_ = 0;
    TScrollingWinControl::ReadState(reader);
    // Measured after the base has read the properties, so the font the description sets is the one
    // that counts. Later forms reuse the height, whatever their own font.
    if (gScalingHeight == 0) {
      gScalingHeight = MeasureLineHeight(Font());
      SetDialogFontHeight(gScalingHeight);
    }
    const int32_t height = gScalingHeight;
    const bool scaled = height > 0 && height != kDesignLineHeight;
    // The held sizes are scaled along with the controls. At a height of 16, a stored client area
    // of 320 by 200 becomes 394 by 246, as MulDiv rounds to the nearest.
    if (scaled) {
      ScaleScrollBars(height, kDesignLineHeight);
      ScaleControls(height, kDesignLineHeight);
      if (pendingClientWidth_ > 0)
        pendingClientWidth_ = MulDiv(pendingClientWidth_, height, kDesignLineHeight);
      if (pendingClientHeight_ > 0)
        pendingClientHeight_ = MulDiv(pendingClientHeight_, height, kDesignLineHeight);
    }
    // Applied only now, after scaling, so the window is sized once with the final values; 0 means
    // that the description gave no size.
    if (pendingClientWidth_ > 0) SetClientWidth(pendingClientWidth_);
    if (pendingClientHeight_ > 0) SetClientHeight(pendingClientHeight_);
    SetScalingFlags(0);
    if (!scaled) {
      // Empties the scaling flags of the bars and of every control read.
      ScaleScrollBars(1, 1);
      ScaleControls(1, 1);
    }
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
}

void TForm::Loaded() {
  TScrollingWinControl::Loaded();
  if (TWinControl* control = activeControl_) {
    // The field was filled during reading, when the control could not yet take the focus. It is
    // emptied first so that SetActiveControl treats the control as new; one that cannot take the
    // focus leaves the form without an active control.
    activeControl_ = nullptr;
    if (control->CanFocus()) SetActiveControl(control);
  }
  // A label without a focus control takes the windowed control made right after it.
  for (int32_t i = ComponentCount() - 2; i >= 0; --i) {
    TComponent* label = Component(i);
    if (!IsLabel(label)) continue;
    const TPropInfo* prop = PropInfoByName(label->ClassType(), "FocusControl");
    // A focus control that is already set is kept, and a label class without such an object
    // property is passed over.
    if (!prop || prop->Kind != TPropKind::Class || prop->GetObj(label, prop->Index)) continue;
    TComponent* next = Component(i + 1);
    if (dynamic_cast<TWinControl*>(next) && !IsLabel(next)) prop->SetObj(label, prop->Index, next);
  }
}

// ---- Published values ----

void TForm::SetClientWidthProp(int32_t value) {
  if (ControlState() & csReadingState)
    pendingClientWidth_ = value;
  else
    SetClientWidth(value);
}

void TForm::SetClientHeightProp(int32_t value) {
  if (ControlState() & csReadingState)
    pendingClientHeight_ = value;
  else
    SetClientHeight(value);
}

// The form keeps its own font object and takes over the settings of the given one; nullptr changes
// nothing.
void TForm::SetFontProp(TFontProperties* font) {
  if (font) Font().Assign(&font->Font());
}

void TForm::SetVisibleProp(bool value) {
  if (formState_ & fsCreating) {
    // The last value written wins: true followed by false leaves no request.
    if (value)
      formState_ |= fsVisibleRequested;
    else
      formState_ &= static_cast<uint8_t>(~fsVisibleRequested);
    return;
  }
  SetVisible(value);
}

// ---- Scaling and the children a description holds ----

void TForm::ChangeScale(int32_t multiplier, int32_t divisor) {
  ScaleScrollBars(multiplier, divisor);
  ScaleControls(multiplier, divisor);
  // The height is read before the width changes, because a new width can wrap the menu bar and so
  // alter the client height. Scaling by 3/2 turns 400 by 300 into 600 by 450, and an 8-point font
  // into 12.
  const int32_t priorHeight = GetClientHeight();
  SetClientWidth(MulDiv(GetClientWidth(), multiplier, divisor));
  SetClientHeight(MulDiv(priorHeight, multiplier, divisor));
  Font().ApplyPointSize(MulDiv(Font().PointSize(), multiplier, divisor));
}

void TForm::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  TScrollingWinControl::GetChildren(proc, root);
  // Only the root adds the components it owns; for another root, the base's children are all there
  // is.
  if (root != this) return;
  for (int32_t i = 0; i < ComponentCount(); ++i) {
    TComponent* owned = Component(i);
    auto* control = dynamic_cast<TControl*>(owned);
    // Controls with a parent are left out, since they belong to their parent's children. What
    // remains are components that are no controls, such as menus, and controls without a parent.
    if (!control || !control->Parent()) proc(owned);
  }
}

}  // namespace qv
