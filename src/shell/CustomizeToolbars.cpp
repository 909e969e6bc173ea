/*
 * Runs the modeless toolbar editor: the controls share one handler, ControlChange, which hands new
 * values to the model, and Refresh writes the model's state back into the controls and onto the
 * live bars of the main window's band. gCustomizeForm marks an open session and is what the idle
 * pass, the palette accessor and the customizing test read. OpenCustomizeToolbars creates the
 * form, then the model, then the palette, because Refresh needs all of them. Clicks on real
 * toolbars and the pending flags are picked up later in IdleUpdate. FormClose ends the session
 * once, whether the dialog is closed or destroyed.
 */
#include "shell/CustomizeToolbars.h"

#include <algorithm>
#include <string>

#include "foundation/Options.h"
#include "foundation/UiHelpers.h"
#include "framework/CaptionFit.h"
#include "framework/CheckListBoxes.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogBuild.h"
#include "framework/MessageDialog.h"
#include "framework/NumberEdits.h"
#include "framework/RangeControls.h"
#include "framework/StandardControls.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMetrics.h"
#include "shell/CommandBar.h"
#include "shell/CommandBarBand.h"
#include "shell/CommandBarExtHint.h"
#include "shell/CommandTable.h"
#include "shell/HotKeyManager.h"
#include "shell/MainBars.h"
#include "shell/MainForm.h"
#include "shell/ToolbarImages.h"
#include "shell/ViewWindowCommands.h"

namespace qv {

namespace {

// Set before model_ exists and cleared by FormClose or the destructor, so code reached through it
// has to allow for a null model_.
TCustomizeToolbarsForm* gCustomizeForm = nullptr;
constexpr int32_t kCustomizeHelpContext = 223000;
// The design rectangle ends at 207 + 402 = 609 and 225 + 223 = 448, inside the 620 by 497 client
// area. The row above the palette is placed from it and the hints take its width.
constexpr int32_t kPaletteLeft = 207, kPaletteTop = 225, kPaletteWidth = 402, kPaletteHeight = 223;

int32_t Right(const TControl* c) { return c->Left() + c->Width(); }

// Null while there are no main bars, so callers test the result.
TCommandBarBand* CustomizeBand() { return MainBars() ? MainBars()->Band() : nullptr; }

// Every bar of the band with its pop-up's inner bar.
template <class F>
void ForEachBandBar(F&& f) {
  // Does nothing without a band. Bars is indexed by toolbar number and may hold null entries; the
  // second argument tells f whether it was given a pop-up bar.
  TCommandBarBand* band = CustomizeBand();
  if (!band) return;
  for (TCommandBar* bar : band->Bars) {
    if (!bar) continue;
    f(*bar, false);
    if (bar->PopupBar) f(*bar->PopupBar, true);
  }
}

// The mode goes to the controls on the bar, not to the bar itself, because it is the single icons
// that are dragged.
void SetBarDragModes(TCommandBar& bar, TDragMode mode) {
  for (int32_t k = 0; k < bar.GetControlCount(); ++k) bar.GetControl(k)->SetDragMode(mode);
}

// The edges given up by every bar of the band (as with no toolbar selected).
void ClearBarResizing() {
  // The controls' edges are cleared as well as the bar's own, because PrepareResizing also turns
  // on those of the combo boxes.
  ForEachBandBar([](TCommandBar& bar, bool) {
    bar.Edge.EdgeSizing = false;
    for (int32_t k = 0; k < bar.GetControlCount(); ++k) bar.GetControl(k)->Edge.EdgeSizing = false;
  });
}

}  // namespace

TCustomizeToolbarsForm* CustomizeToolbarsForm() { return gCustomizeForm; }

TCommandBar* CustomizePaletteBar() { return gCustomizeForm ? gCustomizeForm->Palette : nullptr; }

void ApplyToolbarSettings() {
  // The view services rebuild the bars: tooltips hidden, metrics, pop-ups closed, floating
  // bars and the find window's bars made again, the band rebuilt at the refresh.
  ViewCommandServices().RebuildToolbars();
}

// True from the moment OpenCustomizeToolbars stores the form, even before its model is made, and
// false once FormClose has run, although the form may not be freed yet.
bool IMainWindowParts::CustomizingToolbars() const { return gCustomizeForm != nullptr; }

void IMainWindowParts::CustomizeToolbarsIdle() {
  if (gCustomizeForm) gCustomizeForm->IdleUpdate();
}

// Only lays out and wires the controls. model_ is still null here, so a change event set off by a
// setter returns at once from ControlChange. The category items, the palette and the current
// values follow in OpenCustomizeToolbars.
TCustomizeToolbarsForm::TCustomizeToolbarsForm(TComponent* owner) : TStdDlgForm(owner) {
  SetCaption("Customize Toolbars");
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  SetKeyPreview(true);
  SetHelpContext(kCustomizeHelpContext);
  SetClientWidthProp(620);
  SetClientHeightProp(497);
  const auto change = [this](TControl* sender) { ControlChange(sender); };

  PlaceLabel(this, this, 8, 8, "Toolbar style:");
  BandBtn = PlaceControl<TRadioButton>(this, this, 8, 26, 180, 19, "Tool b&ands");
  ClassicBtn = PlaceControl<TRadioButton>(this, this, 8, 46, 180, 19, "C&lassic toolbars");
  for (TRadioButton* b : {BandBtn, ClassicBtn}) {
    b->Font().ApplyStyleBits(fsBold);
    b->OnClick = change;
  }
  EnabledListBox = PlaceControl<TCheckListBox>(this, this, 8, 90, 190, 330);
  PlaceLabel(this, this, 8, 72, "&Enabled toolbars:", EnabledListBox);
  EnabledListBox->OnClick = change;
  EnabledListBox->OnClickCheck = change;
  CustomizeContextChkBx = PlaceControl<TCheckBox>(this, this, 8, 426, 190, 19, "customize conte&xt toolbars");
  CustomizeContextChkBx->OnClick = change;

  // The options stand in two columns of rows 18 pixels apart, so that the hints, the category
  // row and the palette below them keep their own room.
  auto* options = PlaceControl<TGroupBox>(this, this, 207, 8, 405, 98, "Options");
  BtnSizeCmbBx = PlaceControl<TComboBox>(this, this, 300, 24, 100, 21);
  BtnSizeCmbBx->SetStyle(csDropDownList);
  // The order matters, since the item index is itself the ButtonSize setting: Small is 0, Normal
  // 1, Large 2.
  for (const char* item : {"Small", "Normal", "Large"}) BtnSizeCmbBx->Items()->Add(item);
  PlaceLabel(this, this, 215, 27, "Button &size:", BtnSizeCmbBx);
  BtnSizeCmbBx->OnChange = change;
  CompactChkBx = PlaceControl<TCheckBox>(this, this, 215, 48, 185, 18, "Compact button &spacing");
  CatNamesChkBx = PlaceControl<TCheckBox>(this, this, 215, 66, 185, 18, "Toolbar &banners");
  ExtHintsChkBx = PlaceControl<TCheckBox>(this, this, 215, 84, 185, 18, "Advanced &tooltips");
  for (TCheckBox* c : {CompactChkBx, CatNamesChkBx, ExtHintsChkBx}) c->OnClick = change;
  RowEdt = PlaceControl<TUpDownEdit>(this, this, 530, 24, 60, 21);
  RowEdt->SetNrOfDigitsAfterSeparator(0);
  RowEdt->Min = 1;
  RowEdt->Max = 5;
  RowEdt->Increment = 1;
  RowLbl = PlaceLabel(this, this, 420, 27, "Command &rows:", RowEdt);
  RowEdt->OnValueChanged = change;
  BrightnessTrackBar = PlaceControl<TTrackBar>(this, this, 530, 47, 76, 28);
  BrightnessTrackBar->SetParams(1, 0, 4);
  BrightnessTrackBar->SetFrequency(1);
  TLabel* brightnessLbl = PlaceLabel(this, this, 420, 52, "Icon &brightness:", BrightnessTrackBar);
  BrightnessTrackBar->OnChange = change;
  ColorCmbBx = PlaceControl<TComboBox>(this, this, 530, 78, 70, 21);
  ColorCmbBx->SetStyle(csOwnerDrawFixed);
  // The colour travels as a number in the item's object slot, with no text; it is not a pointer to
  // anything owned. Items keep the order of the Colors table, which lets Refresh use a position in
  // that table as the item index.
  for (TColorRef color : ToolbarTables().Colors)
    ColorCmbBx->Items()->AddObject("", reinterpret_cast<void*>(static_cast<uintptr_t>(color)));
  TLabel* colorLbl = PlaceLabel(this, this, 420, 81, "Back&ground color:", ColorCmbBx);
  // The right column's controls stand after its widest label.
  const int32_t column = std::max({530, Right(RowLbl) + 6, Right(brightnessLbl) + 6, Right(colorLbl) + 6});
  // At the design size the group box ends at 207 + 405 = 612, so columnEnd is 606. With column at
  // 530 there are 76 pixels and the three controls keep their widths; a label that pushes column
  // to 550 leaves 56, and all three are cut to that.
  const int32_t columnEnd = options->Left() + options->Width() - 6;
  for (TControl* c : std::initializer_list<TControl*>{RowEdt, BrightnessTrackBar, ColorCmbBx})
    c->SetBounds(column, c->Top(), std::min(c->Width(), columnEnd - column), c->Height());
  ColorCmbBx->OnChange = change;
  ColorCmbBx->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
    // Each item's rectangle, one pixel inset, in its colour with a black frame.
    TCanvas& canvas = ColorCmbBx->Canvas();
    // White covers the whole item first, so the margin around the colour sample is repainted too.
    canvas.Brush().ApplyColor(0xFFFFFF);
    canvas.FillRectangle(rect);
    // A negative index means no item, as when Refresh finds the current colour missing from the
    // table; the field then stays white.
    if (index < 0) return;
    const auto color = static_cast<TColorRef>(reinterpret_cast<uintptr_t>(ColorCmbBx->Items()->GetObject(index)));
    const TRect r{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
    // The frame is a black fill with a smaller colour fill over it: for an item 70 wide, black
    // covers 1 to 69 and the colour 2 to 68.
    canvas.Brush().ApplyColor(0);
    canvas.FillRectangle(r);
    canvas.Brush().ApplyColor(color);
    canvas.FillRectangle({r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1});
  };

  TLabel* clickLbl =
      PlaceLabel(this, this, 207, 110, "Click actual toolbar (or enabled toolbar name on the left) to customize it.");
  // The top of 0 given to these four hints is provisional; the loop below stacks them once their
  // wrapped heights are known.
  InfoLbl2 = PlaceLabel(this, this, 207, 0, "To resize the toolbar, grab && drag its red border.");
  InfoLbl3 = PlaceLabel(this, this, 207, 0, "Use drag && drop to reorder icons on the toolbar.");
  InfoLbl4 = PlaceLabel(this, this, 207, 0, "Drag icon off the toolbar to remove command from the toolbar.");
  InfoLbl5 = PlaceLabel(this, this, 207, 0, "Use the list of available commands to grab and drag icons onto the toolbar.");
  // The hints take the width of the palette ("&&" draws one "&"), one below the other, each
  // as high as its text wrapped there.
  int32_t hintTop = clickLbl->Top() + CaptionTextSize(clickLbl, clickLbl->GetCaption()).cy + 2;
  for (TLabel* label : {InfoLbl2, InfoLbl3, InfoLbl4, InfoLbl5}) {
    // Automatic sizing goes off first, so that the palette's width and the wrapped height set
    // below stay in force.
    label->SetAutoSize(false);
    const int32_t height = CaptionNeedHeight(label, kPaletteWidth);
    label->SetBounds(label->Left(), hintTop, kPaletteWidth, height);
    hintTop += height + 2;
  }
  // The palette's label and, for a toolbar of the user's own, the category choice share the
  // row above the palette.
  CmdLbl = PlaceLabel(this, this, kPaletteLeft, kPaletteTop - 18, "Available commands:");
  // The box is made before its label because the label takes it as a parameter; its left edge of 0
  // holds only until the label's width is known.
  CatCmbBx = PlaceControl<TComboBox>(this, this, 0, kPaletteTop - 23, 150, 21);
  CatCmbBx->SetStyle(csDropDownList);
  CatLbl = PlaceLabel(this, this, Right(CmdLbl) + 8, kPaletteTop - 20, "Command &category:", CatCmbBx);
  // The box fills the rest of the row up to the palette's right edge. If the label ends at 420,
  // the box starts at 424 and is 207 + 402 - 420 - 4 = 185 wide, ending at 609.
  CatCmbBx->SetBounds(Right(CatLbl) + 4, CatCmbBx->Top(), kPaletteLeft + kPaletteWidth - Right(CatLbl) - 4,
                      CatCmbBx->Height());
  CatCmbBx->OnChange = change;
  DefBtn = PlaceControl<TButton>(this, this, 8, 462, 120, 25, "Restore &Default");
  DefBtn->OnClick = change;
  // The session is ended before the form is released, while the model and the controls still
  // exist.
  OnClose = [this](TControl*, TCloseAction& action) {
    FormClose();
    action = caFree;
  };
}

TCustomizeToolbarsForm::~TCustomizeToolbarsForm() {
  // Covers a form destroyed without passing through OnClose, for instance along with its owner;
  // after a normal close the model is already closed and nothing is repeated.
  if (model_ && !model_->Closed()) FormClose();
  if (gCustomizeForm == this) gCustomizeForm = nullptr;
}

void OpenCustomizeToolbars() {
  if (gCustomizeForm) {
    gCustomizeForm->Show();
    return;
  }
  TToolbarManager* manager = ToolbarManager();
  if (!manager) return;
  TMainForm* main = GetMainForm();
  auto* form = new TCustomizeToolbarsForm(main);
  // Stored before the main window changes and the model is made, so CustomizingToolbars already
  // answers true during those steps.
  gCustomizeForm = form;
  // The floating windows go; the main window is maximised so the toolbars have their room.
  if (main) {
    if (main->HideFloatingFormsHook) main->HideFloatingFormsHook();
    // The state is read before maximising, because FormClose puts the window back to it.
    form->mainState_ = main->WindowState();
    if (main->WindowState() != wsMaximized) main->SetWindowState(wsMaximized);
  }
  // The host interface is a private base. The conversion is done here, where friendship allows it,
  // because std::make_unique itself could not perform it.
  form->model_ = std::make_unique<TCustomizeToolbarsModel>(*manager, static_cast<ICustomizeToolbarsHost&>(*form));
  // The toolbar number is kept in the item's object slot, from where RefreshPalette reads it back
  // as the category.
  for (int32_t t : TCustomizeToolbarsModel::CategoryToolbars())
    form->CatCmbBx->Items()->AddObject(ToolbarListName(t), reinterpret_cast<void*>(static_cast<intptr_t>(t)));
  form->CatCmbBx->SetItemIndex(0);
  form->Palette = new TCommandBar(form);
  // Its controls drag in palette mode; it takes no drops and shows no resize border.
  form->Palette->Customisable = false;
  form->Palette->HintBeside = true;
  form->Palette->Edges = 15;
  // The bounds have to be set before Refresh, since RefreshPalette builds the palette's rows to
  // its current width.
  form->Palette->SetBounds(ScaleForDpi(kPaletteLeft), ScaleForDpi(kPaletteTop), ScaleForDpi(kPaletteWidth),
                           ScaleForDpi(kPaletteHeight));
  form->Palette->SetParent(form);
  form->Refresh();
  // Centred across the screen, its bottom 50 pixels above the screen's bottom.
  const TRect work = GetMainMonitorWorkArea();
  // work.Left is added because the work area need not start at 0. For an area of 1920 by 1040 at
  // the origin and a form of 640 by 530, the form goes to 640, 460.
  form->SetBounds(work.Left + (work.Width() - form->Width()) / 2, work.Bottom - 50 - form->Height(), form->Width(),
                  form->Height());
  ApplyToolbarSettings();
  form->Show();
}

// The qualification is needed: the bare name would find this member again and recurse without end.
void TCustomizeToolbarsForm::ApplyToolbarSettings() { qv::ApplyToolbarSettings(); }

// Bit i of ShownBars stands for toolbar i, so a value of binary 101 measures toolbars 0 and 2. The
// image size is set from the settings before measuring. The result is 0 without a manager or a
// band.
int32_t TCustomizeToolbarsForm::WidestShownMinWidth() {
  int32_t widest = 0;
  TToolbarManager* manager = ToolbarManager();
  TCommandBarBand* band = CustomizeBand();
  if (!manager || !band) return 0;
  SetToolbarImageSizeFromSettings();
  for (int32_t i = 0; i < kToolbarCount; ++i)
    if (band->ShownBars >> i & 1u) widest = std::max(widest, manager->MinToolbarWidth(i));
  return widest;
}

void TCustomizeToolbarsForm::BringToolbarIntoView(int32_t toolbar) {
  TCommandBarBand* band = CustomizeBand();
  if (!band || toolbar < 0 || toolbar >= static_cast<int32_t>(band->Bars.size())) return;
  TCommandBar* bar = band->Bars[static_cast<size_t>(toolbar)];
  // Only a bar that is switched on in ShownBars yet not visible needs the band moved; making it
  // FirstShown starts the band with it.
  if (!bar || bar->Visible() || !(band->ShownBars >> toolbar & 1u)) return;
  band->FirstShown = toolbar;
  band->Layout(true);
}

int32_t TCustomizeToolbarsForm::SelectedToolbar() {
  const int32_t line = EnabledListBox->GetItemIndex();
  return line >= 0 && line < static_cast<int32_t>(lines_.size()) ? lines_[static_cast<size_t>(line)] : -1;
}

void TCustomizeToolbarsForm::RefreshList() {
  const std::vector<int32_t> offered = model_->OfferedToolbars();
  // The list is rebuilt only if the toolbars or their ticks differ, which spares its selection and
  // scroll position on most refreshes. Ticks are compared only when the toolbars match, so the
  // line indexes fit the list.
  bool same = offered == lines_;
  for (size_t k = 0; same && k < offered.size(); ++k)
    same = EnabledListBox->Checked(static_cast<int32_t>(k)) == model_->IsToolbarEnabled(offered[k]);
  if (same) return;
  // Read before lines_ is replaced, because SelectedToolbar looks the line up in the old contents.
  const int32_t selected = SelectedToolbar();
  const int32_t top = EnabledListBox->TopIndex();
  TStrings& items = *EnabledListBox->Items();
  items.Clear();
  lines_ = offered;
  int32_t select = -1, firstTicked = -1;
  for (size_t k = 0; k < offered.size(); ++k) {
    items.Add(model_->LineName(offered[k]));
    const bool ticked = model_->IsToolbarEnabled(offered[k]);
    EnabledListBox->SetState(static_cast<int32_t>(k), ticked ? cbChecked : cbUnchecked);
    if (offered[k] == selected) select = static_cast<int32_t>(k);
    if (ticked && firstTicked < 0) firstTicked = static_cast<int32_t>(k);
  }
  if (select < 0) select = firstTicked >= 0 ? firstTicked : (offered.empty() ? -1 : 0);
  EnabledListBox->SetItemIndex(select);
  EnabledListBox->SetTopIndex(top);
}

void TCustomizeToolbarsForm::RefreshPalette() {
  const int32_t toolbar = CustomisedToolbar();
  const bool shown = toolbar >= 0 && toolbar != kDocumentBarToolbar;
  // Toolbars 7 to 9 are the user's own and can take commands of a chosen category; for the others
  // the toolbar number is itself the category.
  const bool custom = toolbar >= 7 && toolbar <= 9;
  CatLbl->SetVisible(shown && custom);
  CatCmbBx->SetVisible(shown && custom);
  CmdLbl->SetVisible(shown);
  const bool wasShown = Palette->Visible();
  Palette->SetVisible(shown);
  // The dialog draws its face again where the palette stood.
  if (wasShown && !shown) Invalidate();
  if (!shown) return;
  int32_t category = toolbar;
  if (custom) {
    const int32_t item = std::max(CatCmbBx->GetItemIndex(), 0);
    category = static_cast<int32_t>(reinterpret_cast<intptr_t>(CatCmbBx->Items()->GetObject(item)));
  }
  Palette->Tag = category;
  Palette->AdvancedHints = category != kHelpToolbar && model_->Active().AdvancedTooltips;
  Palette->BuildFromCommands(model_->PaletteCommands(toolbar, category), 0,
                             TCommandBar::kPaletteMode | TCommandBar::kKeepSize, category,
                             TCommandBar::kUnlimitedRows, Palette->Width());
}

void TCustomizeToolbarsForm::Refresh() {
  if (!model_) return;
  // While the flag is set, ControlChange ignores the events that the setters below may raise. The
  // local object clears it on every way out, exceptions included; a flag left set would make the
  // dialog deaf to the user.
  refreshing_ = true;
  struct TEndRefresh {
    bool& Flag;
    ~TEndRefresh() { Flag = false; }
  } end{refreshing_};
  const uint8_t style = model_->Style();
  BandBtn->SetChecked(style == 0);
  ClassicBtn->SetChecked(style == 1);
  // Has to come before the selection is read, since it can replace lines_ and move the selected
  // line.
  RefreshList();
  const int32_t selected = SelectedToolbar();
  const int32_t line = EnabledListBox->GetItemIndex();
  const bool ticked = selected >= 0 && EnabledListBox->Checked(line);
  // An unticked line passes -1, so no toolbar is under edit. This precedes the palette, drag and
  // resize steps below, which all ask CustomisedToolbar.
  SetToolbarCustomisation(true, ticked ? selected : -1);
  const bool side = EffectiveToolbarAlign(Options()) != 0;
  // The Help toolbar gets the resizing hint only when the toolbars stand at a side.
  InfoLbl2->SetVisible(ticked && (selected != kHelpToolbar || side));
  // The document bar's buttons are not commands to be rearranged, so the three hints about icons
  // are hidden for it.
  const bool editable = ticked && selected != kDocumentBarToolbar;
  for (TLabel* label : {InfoLbl3, InfoLbl4, InfoLbl5}) label->SetVisible(editable);
  RefreshPalette();
  MarkSelectedToolbar();
  PrepareResizing();
  const TToolbarSettings& s = model_->Active();
  CustomizeContextChkBx->SetChecked(s.CustomiseContextToolbars);
  BtnSizeCmbBx->SetItemIndex(s.ButtonSize);
  CompactChkBx->SetChecked(s.CompactSpacing);
  CatNamesChkBx->SetChecked(s.Banners);
  ExtHintsChkBx->SetChecked(s.AdvancedTooltips);
  RowLbl->SetVisible(!side);
  RowEdt->SetVisible(!side);
  RowEdt->SetValue(s.CommandRows);
  BrightnessTrackBar->SetPosition(s.IconBrightness);
  const std::vector<TColorRef>& colors = ToolbarTables().Colors;
  const auto found = std::find(colors.begin(), colors.end(), s.BackgroundColor);
  // A background colour that is not in the table leaves the box without a selection.
  ColorCmbBx->SetItemIndex(found == colors.end() ? -1 : static_cast<int32_t>(found - colors.begin()));
  DefBtn->SetEnabled(s.Modified);
}

void TCustomizeToolbarsForm::MarkSelectedToolbar() {
  const int32_t customised = CustomisedToolbar();
  TCommandBarBand* band = CustomizeBand();
  if (!band) return;
  for (TCommandBar* bar : band->Bars) {
    if (!bar) continue;
    // Bars other than the edited one are set back to dmManual, so moving the selection also ends
    // dragging on the previous toolbar. The test for 0 or more keeps a negative Tag from matching
    // when nothing is under edit.
    const TDragMode mode = customised >= 0 && bar->Tag == customised ? dmAutomatic : dmManual;
    SetBarDragModes(*bar, mode);
    if (bar->PopupBar) SetBarDragModes(*bar->PopupBar, mode);
  }
}

// Can be run again at any time, as it first clears the resize edges and then sets them for the
// toolbar under edit alone.
void TCustomizeToolbarsForm::PrepareResizing() {
  TToolbarManager* manager = ToolbarManager();
  TCommandBarBand* band = CustomizeBand();
  if (!manager || !band) return;
  const int32_t customised = CustomisedToolbar();
  const bool side = band->DockedAtSide();
  TMainForm* main = GetMainForm();
  const int32_t clientWidth = main ? main->GetClientRect().Width() : 0;
  const TRect screen = GetMainMonitorWorkArea();
  int32_t widestShown = 0;
  for (int32_t i = 0; i < kToolbarCount; ++i)
    if (band->ShownBars >> i & 1u) widestShown = std::max(widestShown, manager->MinToolbarWidth(i));
  const auto setUp = [&](TCommandBar& bar, int32_t toolbar, bool resizable) {
    TEdgeSizingBlock& e = bar.Edge;
    e.EdgeSizing = resizable;
    if (!resizable) return;
    e.EdgeSide = side && band->Dock == kBandRight ? alRight : alLeft;
    // Bars at a side share one column, so none may become narrower than the widest minimum among
    // those shown, nor wider than a third of the main window: 640 of 1920. At the top a toolbar
    // has its own minimum and may span the work area.
    e.EdgeMinWidth = side ? widestShown : manager->MinToolbarWidth(toolbar);
    e.EdgeMaxWidth = side ? clientWidth / 3 : screen.Width();
    e.EdgeSizeTip = true;
    e.EdgeTipText = [](uint32_t, int32_t width, std::string& text) { text = std::to_string(width) + " pixels"; };
    // toolbar and side are captured by value because the handlers outlive this call. The limits
    // are set up again after each resize.
    e.OnEdgeResize = [this, toolbar, side](TControl* sender, int32_t width) {
      model_->BarResized(toolbar, side, width, sender->Width());
      PrepareResizing();
    };
    e.OnEdgeDblClick = [this, toolbar, side](TControl* sender) {
      model_->BarSizeReset(toolbar, side, sender->Width());
      PrepareResizing();
    };
    // The combo boxes of a resizable toolbar resize too.
    for (int32_t k = 0; k < bar.GetControlCount(); ++k) {
      TControl* child = bar.GetControl(k);
      if (!dynamic_cast<TCommandBarComboBox*>(child)) continue;
      TEdgeSizingBlock& c = child->Edge;
      c.EdgeSizing = true;
      c.EdgeSide = alLeft;
      // The lower limit is two scroll bar widths, 34 pixels where one is 17; the upper limit is a
      // quarter of the work area, 480 of 1920.
      c.EdgeMinWidth = 2 * win::GetSystemMetrics(win::SM_CXVSCROLL);
      c.EdgeMaxWidth = screen.Width() / 4;
      c.EdgeSizeTip = true;
      c.EdgeTipText = e.EdgeTipText;
      const int32_t id = child->Tag;
      // The combo box is known to the model by the command id in its Tag. Dragging reports the new
      // width, while a double click reports 0, which lies below the minimum a drag can reach.
      c.OnEdgeResize = [this, toolbar, id, side](TControl*, int32_t width) { model_->ComboResized(toolbar, id, side, width); };
      c.OnEdgeDblClick = [this, toolbar, id, side](TControl*) { model_->ComboResized(toolbar, id, side, 0); };
    }
  };
  // Needed although setUp visits the bars too: for a bar that is not resizable it returns before
  // the combo boxes, so their edges from an earlier selection would remain.
  ClearBarResizing();
  for (TCommandBar* bar : band->Bars) {
    if (!bar) continue;
    const bool resizable = customised >= 0 && bar->Tag == customised;
    setUp(*bar, bar->Tag, resizable);
    // At the top the pop-up bar resizes with its toolbar; at a side it does not.
    if (bar->PopupBar) setUp(*bar->PopupBar, bar->Tag, resizable && !side);
  }
}

void TCustomizeToolbarsForm::ListChange() {
  // The ticks of the whole list are collected, because the event does not tell which line changed.
  std::vector<std::pair<int32_t, bool>> ticks;
  for (size_t k = 0; k < lines_.size(); ++k) ticks.push_back({lines_[k], EnabledListBox->Checked(static_cast<int32_t>(k))});
  const int32_t selected = SelectedToolbar();
  TCommandBarBand* band = CustomizeBand();
  // With no selection, no band or no such bar there is nothing to ask, and the toolbar counts as
  // visible.
  const bool visible = selected < 0 || !band || selected >= static_cast<int32_t>(band->Bars.size()) ||
                       band->Bars[static_cast<size_t>(selected)]->Visible();
  model_->ApplyListTicks(ticks, selected, visible);
}

// Changes that can affect the list, the hints or the palette's contents end in a full Refresh; the
// others only update the model and the Default button.
void TCustomizeToolbarsForm::ControlChange(TControl* sender) {
  if (refreshing_ || !model_ || model_->Closed()) return;
  bool refresh = false;
  if (sender == BandBtn || sender == ClassicBtn) {
    model_->SetStyle(ClassicBtn->Checked() ? 1 : 0);
    refresh = true;
  } else if (sender == EnabledListBox) {
    ListChange();
    refresh = true;
  } else if (sender == CustomizeContextChkBx) {
    model_->SetCustomiseContext(CustomizeContextChkBx->Checked());
    refresh = true;
  } else if (sender == BtnSizeCmbBx) {
    // No selection gives -1, which is taken as 0, Small.
    model_->SetButtonSize(std::max(BtnSizeCmbBx->GetItemIndex(), 0));
    refresh = true;
  } else if (sender == CatCmbBx) {
    // The category is a choice of the dialog alone, so the model is not told; Refresh rebuilds the
    // palette from it.
    refresh = true;
  } else if (sender == CompactChkBx) {
    model_->SetCompact(CompactChkBx->Checked());
  } else if (sender == CatNamesChkBx) {
    model_->SetBanners(CatNamesChkBx->Checked());
  } else if (sender == ExtHintsChkBx) {
    model_->SetAdvancedTooltips(ExtHintsChkBx->Checked());
  } else if (sender == RowEdt) {
    // A value that is invalid while being typed is not passed on, and the model keeps the last
    // valid one.
    if (RowEdt->IsValid()) model_->SetCommandRows(RowEdt->Value());
  } else if (sender == BrightnessTrackBar) {
    model_->SetBrightness(BrightnessTrackBar->Position());
    // This branch does not rebuild the palette, so its icons are repainted to show the new
    // brightness.
    Palette->Invalidate();
  } else if (sender == ColorCmbBx) {
    const int32_t item = ColorCmbBx->GetItemIndex();
    if (item >= 0) model_->SetColor(static_cast<TColorRef>(reinterpret_cast<uintptr_t>(ColorCmbBx->Items()->GetObject(item))));
    Palette->Invalidate();
  } else if (sender == DefBtn) {
    // A false result ends the handler before the button state or the controls are touched.
    if (!model_->RestoreDefault()) return;
    refresh = true;
  }
  DefBtn->SetEnabled(model_->Active().Modified);
  if (refresh) Refresh();
}

void TCustomizeToolbarsForm::IdleUpdate() {
  if (!model_ || model_->Closed()) return;
  const int32_t clicked = ClickedToolbar();
  if (clicked >= 0 && clicked != CustomisedToolbar()) {
    const auto it = std::find(lines_.begin(), lines_.end(), clicked);
    if (it != lines_.end()) {
      EnabledListBox->SetItemIndex(static_cast<int32_t>(it - lines_.begin()));
      // The selection was moved by code, so the handler is called directly to take the same path
      // as a click in the list.
      ControlChange(EnabledListBox);
    }
  }
  // Reset even when the toolbar is not in the list; otherwise the same click would be handled
  // again at the next idle pass.
  SetClickedToolbar(-1);
  if (ToolbarResizeSetupPending()) {
    // Cleared before the work, so a request raised during it is kept for the next pass.
    ToolbarResizeSetupPending() = false;
    PrepareResizing();
  }
  if (ToolbarRebuildPending()) {
    ToolbarRebuildPending() = false;
    qv::ApplyToolbarSettings();
    // The rebuild affects the live bars, so the drag modes and resize edges are applied to them
    // afresh.
    Refresh();
  }
}

// The form sees keys ahead of its controls because of SetKeyPreview. Only F1 without Shift, Alt or
// Ctrl is taken, and only while an extended hint is showing; setting key to 0 marks it handled,
// and the base class is not called.
void TCustomizeToolbarsForm::KeyDown(uint16_t& key, TShiftState shift) {
  const TCommandBarExtHintWindow* hint = ExtHintWindow(false);
  if (key == VK_F1 && !(shift & (ssShift | ssAlt | ssCtrl)) && hint && hint->Bar && IsCommandExtHintShowing(*hint->Bar)) {
    HotKeys().ExecuteHotKey(MakeKeyCode(VK_F1, 0));
    key = 0;
    return;
  }
  TStdDlgForm::KeyDown(key, shift);
}

void TCustomizeToolbarsForm::DlgButtonClick(TControl* sender) {
  auto* button = dynamic_cast<TDlgButton*>(sender);
  if (!button) return;
  if (button->Kind() == dbOK) {
    // A hidden row box, as with toolbars at a side, is not checked. A visible invalid value keeps
    // the dialog open.
    if (RowEdt->Visible() && !RowEdt->IsValid()) {
      RowEdt->ReportInvalid();
      return;
    }
    // Set before Close, because FormClose passes ok_ to the model. Any other button leaves it
    // false.
    ok_ = true;
  }
  Close();
}

// Runs its steps once; the check for a closed model turns a second call, from the destructor, into
// nothing.
void TCustomizeToolbarsForm::FormClose() {
  if (!model_ || model_->Closed()) return;
  HideAllCommandExtHints();
  model_->Close(ok_);
  // Comes after the model has closed, so the drag modes follow the state that closing leaves
  // behind.
  MarkSelectedToolbar();
  ClearBarResizing();
  if (TMainForm* main = GetMainForm(); main && main->WindowState() != static_cast<TWindowState>(mainState_))
    main->SetWindowState(static_cast<TWindowState>(mainState_));
  if (gCustomizeForm == this) gCustomizeForm = nullptr;
}

}  // namespace qv
