// The "Envelopes" form, the feed pictures, the "Print Envelopes" dialog and their host.
#include "printing/EnvelopeForm.h"

#include <algorithm>
#include <memory>

#include "document/editing/DocActions.h"
#include "document/layout/PageMiniature.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "framework/CaptionFit.h"
#include "framework/ComboBoxes.h"
#include "framework/CommonDialogs.h"
#include "framework/commdlg/DialogTemplates.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

// Builds the modal envelope and envelope-print windows over their dialog objects, and installs
// both as the views those dialogs run in. User input is copied from the controls into the dialog
// object, the object acts on it, and the controls are then refilled from the object and the shared
// envelope options. While the envelope form writes to its own controls, a flag makes its change
// handler ignore the events this causes. Installing a host must come first: without one, the entry
// point at the end opens nothing and returns false.
constexpr TColorRef kEnvHighlight = 0x8000000D;
constexpr const char* kEnvAddressFont = "Arial";
constexpr int32_t kEnvFormWidth = 592;
constexpr int32_t kEnvFormHeight = 402;
constexpr int32_t kFeedBoxWidth = 56;
constexpr int32_t kFeedBoxHeight = 48;

// Returns a reference to the live options, not a copy. The form reads size, feed method, facing
// and the omit box from here at each refresh or paint, while the other values come from Dialog.
TEnvelopeOptions& EnvelopeFormValues() { return Options().Internal.Envelopes; }

TLabel* PlaceEnvBoldLabel(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, const std::string& caption,
                          TWinControl* focus = nullptr) {
  TLabel* label = PlaceLabel(owner, parent, left, top, caption, focus);
  label->Font().ApplyStyleBits(fsBold);
  return label;
}

// Right and Bottom are one past the last pixel, so SetBoundsFrom gets the same width and height
// back from the rectangle.
TRect BoundsOf(const TControl* control) {
  return TRect{control->Left(), control->Top(), control->Left() + control->Width(), control->Top() + control->Height()};
}
void SetBoundsFrom(TControl* control, const TRect& r) { control->SetBounds(r.Left, r.Top, r.Width(), r.Height()); }

// ---- The feed pictures ----

void DrawFeedPicture(TCanvas& canvas, int32_t left, int32_t method, bool faceUp) {
  // All x positions are offsets from left, so the same drawing works for any cell of a strip; y
  // starts at 0.
  const int32_t w = kFeedPictureWidth, h = kFeedPictureHeight;
  canvas.Brush().ApplyColor(0xFFFFFF);
  canvas.FillRectangle(TRect{left, 0, left + w, h});
  // The printer's feed slot along the top, with its two guides.
  canvas.Brush().ApplyColor(0x606060);
  canvas.FillRectangle(TRect{left + 2, 4, left + w - 2, 6});
  canvas.FillRectangle(TRect{left + 2, 1, left + 3, 9});
  canvas.FillRectangle(TRect{left + w - 3, 1, left + w - 2, 9});
  // The envelope: wide for the portrait methods, tall for the landscape ones, placed at the
  // left, in the middle or at the right of the slot.
  const bool wide = method < 3;
  // Methods 0 to 2 give a wide envelope and 3 to 5 a tall one, while the remainder by 3 picks the
  // place. Method 4, for example, is tall and in slot 1, the middle.
  const int32_t ew = wide ? 24 : 14, eh = wide ? 15 : 22;
  const int32_t slot = method % 3;
  // The outer slots keep 4 pixels from the picture's edge: slot 0 starts at left + 4, and slot 2
  // ends at left + w - 4.
  const int32_t ex = left + (slot == 0 ? 4 : slot == 1 ? (w - ew) / 2 : w - 4 - ew);
  const int32_t ey = 8;
  const TRect envelope{ex, ey, ex + ew, ey + eh};
  // The back is filled light grey, so the two facings differ even before the flap or stamp is
  // drawn.
  canvas.Brush().ApplyColor(faceUp ? 0xFFFFFF : 0xE8E8E8);
  canvas.FillRectangle(envelope);
  canvas.Brush().ApplyColor(0x000000);
  canvas.FrameRectangle(envelope);
  canvas.Pen().ApplyColor(0x000000);
  if (faceUp) {
    // The stamp in a corner and the address lines in the middle.
    canvas.Brush().ApplyColor(0x0000C0);
    // The stamp sits at the top right of a wide envelope and at the bottom right of a tall one, as
    // if the envelope had been turned a quarter clockwise; the address lines become upright to
    // match.
    if (wide)
      canvas.FillRectangle(TRect{ex + ew - 6, ey + 2, ex + ew - 2, ey + 6});
    else
      canvas.FillRectangle(TRect{ex + ew - 6, ey + eh - 6, ex + ew - 2, ey + eh - 2});
    canvas.Brush().ApplyColor(0x404040);
    if (wide) {
      canvas.FillRectangle(TRect{ex + 8, ey + 8, ex + 18, ey + 9});
      canvas.FillRectangle(TRect{ex + 8, ey + 10, ex + 16, ey + 11});
    } else {
      canvas.FillRectangle(TRect{ex + 5, ey + 6, ex + 6, ey + 16});
      canvas.FillRectangle(TRect{ex + 7, ey + 6, ex + 8, ey + 14});
    }
  } else {
    // The back: the flap's two edges meeting in the middle.
    const int32_t mx = ex + ew / 2, my = ey + eh / 2;
    // The flap hangs from the top edge when wide and from the left edge when tall. The - 1 keeps
    // the last corner on the envelope's own final pixel column or row.
    if (wide) {
      canvas.MoveToPoint(ex, ey);
      canvas.LineToPoint(mx, my);
      canvas.LineToPoint(ex + ew - 1, ey);
    } else {
      canvas.MoveToPoint(ex, ey);
      canvas.LineToPoint(mx, my);
      canvas.LineToPoint(ex, ey + eh - 1);
    }
  }
  // The arrow of the feed direction below the envelope.
  const int32_t ax = ex + ew / 2, top = ey + eh + 2;
  // The shaft runs up from near the bottom of the picture to 2 pixels below the envelope: y = 8 +
  // 15 + 2 = 25 when wide, 8 + 22 + 2 = 32 when tall.
  canvas.MoveToPoint(ax, h - 2);
  canvas.LineToPoint(ax, top);
  canvas.MoveToPoint(ax - 3, top + 3);
  canvas.LineToPoint(ax, top);
  canvas.LineToPoint(ax + 4, top + 4);
}

}  // namespace

// Lays the pictures side by side in one bitmap, the six face-up methods first and the same six
// face down after them. DrawFeedItem computes its source cell from this order, so the two must
// change together.
void DrawEnvelopeFeedPictures(TBitmap& strip) {
  strip.ApplyPixelFormat(pf24bit);
  strip.ApplySize(kFeedPictureWidth * kFeedPictureCount, kFeedPictureHeight);
  TCanvas& canvas = strip.Canvas();
  // Cell 8, for example, is method 8 % 6 = 2, and face down because 8 is not below 6.
  for (int32_t i = 0; i < kFeedPictureCount; ++i) DrawFeedPicture(canvas, i * kFeedPictureWidth, i % 6, i < 6);
}

// ---- The form ----

TEnvelopeForm::TEnvelopeForm(TComponent* owner, TEnvelopeDialog& dialog, const TEnvelopeWindowHooks* hooks)
    : TFormEx(owner), Dialog(dialog), hooks_(hooks) {
  // Stays set through the whole construction, so events raised while controls get their first
  // values never reach the dialog. UpdateEnvelopeControls clears it at its end.
  filling_ = true;
  SetCaption("Envelopes");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetHelpContext(kEnvelopeHelpPage);
  SetClientSize(kEnvFormWidth, kEnvFormHeight);

  // The modes.
  PrintPanel = PlaceControl<TPanel>(this, this, 8, 8, 246, 66);
  PrintPanel->SetBevelOuter(bvNone);
  AddresseeRadBtn1 = PlaceControl<TRadioButton>(this, PrintPanel, 0, 0, 246, 17, "Create envelope for a &single addressee");
  AddresseeRadBtn2 =
      PlaceControl<TRadioButton>(this, PrintPanel, 0, 22, 246, 17, "Create envelopes for &multiple addressees");
  AddresseeRadBtn3 =
      PlaceControl<TRadioButton>(this, PrintPanel, 0, 44, 246, 17, "Print envelope(s) selected in the document");
  // Each mode as high as its caption needs in the dialog font, one below the other; two modes
  // on two lines each still end above the address-book button over the delivery box.
  int32_t modeTop = 0;
  // With needed heights of 17, 26 and 26 the buttons start at 0, 18 and 45, and modeTop ends at
  // 72.
  for (TRadioButton* mode : {AddresseeRadBtn1, AddresseeRadBtn2, AddresseeRadBtn3}) {
    const int32_t height = std::max(17, CaptionNeedHeight(mode, mode->Width()));
    mode->SetBounds(0, modeTop, mode->Width(), height);
    modeTop += height + 1;
  }
  // The last 1-pixel gap is taken off before the comparison. In the example above 71 exceeds 66,
  // so the panel moves up to 4 and ends at 75, just above the book button at 77. Three captions of
  // one line need only 53 and leave the panel as placed.
  if (modeTop - 1 > 66) PrintPanel->SetBounds(PrintPanel->Left(), 4, PrintPanel->Width(), modeTop - 1);

  // The addresses.
  DelivAddrMemo = PlaceControl<TMemo>(this, this, 8, 100, 246, 80);
  DelivAddrMemo->Font().ApplyFaceName(kEnvAddressFont);
  DelivAddrLbl = PlaceEnvBoldLabel(this, this, 8, 82, "&Delivery address:", DelivAddrMemo);
  // Shares its place with the delivery memo, as their labels do with each other.
  // UpdateEnvelopeControls shows one set or the other by mode, never both.
  MailListEdt = PlaceControl<TEdit>(this, this, 8, 100, 210, 21);
  MailListEdt->SetReadOnly(true);
  MailListEdt->SetColor(clBtnFace);
  DelivAddr2Lbl = PlaceEnvBoldLabel(this, this, 8, 82, "&Delivery addresses:", MailListEdt);
  DelivAddr3Lbl = PlaceLabel(this, this, 8, 128, "Envelopes will be printed for all selected addresses.");
  DelivAddr3Lbl->SetAutoSize(false);  // wrapped in the column of the address boxes
  DelivAddr3Lbl->SetBounds(8, 128, 246, std::max(17, CaptionNeedHeight(DelivAddr3Lbl, 246)));
  RetAddrMemo = PlaceControl<TMemo>(this, this, 8, 210, 246, 64);
  RetAddrMemo->SetMaxLength(int32_t(kMaxAddressText));
  RetAddrMemo->Font().ApplyFaceName(kEnvAddressFont);
  RetAddrLbl = PlaceEnvBoldLabel(this, this, 8, 192, "&Return address:", RetAddrMemo);
  OmitChkBx = PlaceControl<TCheckBox>(this, this, 160, 190, 80, 17, "&Omit");

  // The preview.
  PreviewPanel = PlaceControl<TPanel>(this, this, 8, 306, 120, 68);
  PreviewPanel->SetBevelOuter(bvLowered);
  // One pixel inside the panel on each side, so that painting does not cover the bevel.
  PreviewPaintBx = PlaceControl<TPaintBox>(this, PreviewPanel, 1, 1, 118, 66);
  PreviewPaintBx->SetColor(clBtnFace);
  PreviewLbl = PlaceEnvBoldLabel(this, this, 8, 286, "Preview:");

  // The options.
  OptGrpBx = PlaceControl<TGroupBox>(this, this, 266, 4, 318, 354, "Options");
  // The size and position options and the feed methods sit on separate panels, so the compact
  // layout can hide this one and move the other up into its place.
  OptionPanel = PlaceControl<TPanel>(this, OptGrpBx, 8, 18, 302, 196);
  OptionPanel->SetBevelOuter(bvNone);
  SizeCmbBx = PlaceControl<TComboBox>(this, OptionPanel, 100, 0, 202, 21);
  SizeCmbBx->SetStyle(csDropDownList);
  PlaceEnvBoldLabel(this, OptionPanel, 0, 3, "Envelope si&ze:", SizeCmbBx);
  // Read once: the suffix and limits of the size edits keep this unit for as long as the form
  // lives.
  const int unit = Options().General.Measurements;
  // The rows follow the order of ecWidth to ecReturnTop. The same index is used for Edits here,
  // for Dialog.Edits and for the offset from ecWidth in ControlChange, so a row cannot be moved
  // alone.
  struct TEditPlace {
    int32_t Left, Top, Width;
    const char* Caption;
    int32_t LabelLeft;
  };
  const TEditPlace places[kEnvelopeEditCount] = {
      {44, 26, 70, "&Width:", 0},      {196, 26, 70, "&Height:", 148},  {70, 74, 56, "From &left:", 8},
      {70, 98, 56, "From &top:", 8},   {70, 144, 56, "From l&eft:", 8}, {70, 168, 56, "From to&p:", 8}};
  for (int i = 0; i < kEnvelopeEditCount; ++i) {
    auto* edit = new TUpDownEdit(this);
    edit->SetBounds(places[i].Left, places[i].Top, places[i].Width, 21);
    edit->SetParent(OptionPanel);
    edit->SetNrOfDigitsAfterSeparator(2);
    edit->CheckRange = false;
    if (i < 2) {
      edit->SetTailString(UnitSuffix(unit));
      // Limits are in hundredths of the unit. 1440 twips are one inch and 31680 are 22, so in
      // inches the range is 100 to 2200, shown as 1.00 to 22.00, and a step of 10 is 0.10.
      edit->Min = TwipsToUnit100(1440, unit);
      edit->Max = TwipsToUnit100(31680, unit);
      edit->Increment = 10;
    } else {
      edit->SetTailString("%");
      // Percentages are in hundredths too: index 3, the delivery address from the top, runs from
      // 40 to 80 percent; index 5, the return address from the top, from 0 to 20; the two left
      // positions from 0 to 80. One step is a whole percent.
      edit->Min = i == 3 ? 4000 : 0;
      edit->Max = i == 5 ? 2000 : 8000;
      edit->Increment = 100;
    }
    edit->AttachUpDown();
    PlaceLabel(this, OptionPanel, places[i].LabelLeft, places[i].Top + 3, places[i].Caption, edit);
    Edits[size_t(i)] = edit;
  }
  PlaceEnvBoldLabel(this, OptionPanel, 0, 54, "Delivery address:");
  PlaceEnvBoldLabel(this, OptionPanel, 0, 124, "Return address:");
  // The + 2 skips the width and height rows, which have no such label. The blank captions are
  // replaced from Dialog.PositionLabels in UpdateEnvelopeControls.
  for (int i = 0; i < 4; ++i) PositionLbls[size_t(i)] = PlaceLabel(this, OptionPanel, 148, places[i + 2].Top + 3, " ");
  DelivAddrFntBtn = PlaceControl<TButton>(this, OptionPanel, 232, 50, 70, 22, "&Font...");
  RetAddrFntBtn = PlaceControl<TButton>(this, OptionPanel, 232, 120, 70, 22, "Fo&nt...");
  // The tag carries the style to edit, which lets both font buttons share AddrFntBtnClick.
  DelivAddrFntBtn->Tag = kEnvelopeAddressStyle;
  RetAddrFntBtn->Tag = kEnvelopeReturnStyle;

  // The feed methods.
  FeedPanel = PlaceControl<TPanel>(this, OptGrpBx, 8, 218, 302, 126);
  FeedPanel->SetBevelOuter(bvNone);
  PlaceEnvBoldLabel(this, FeedPanel, 0, 0, "Feed method:");
  // Two rows of three: method 4 goes to column 1, row 1, at x = 62 and y = 18 + 54 = 72.
  for (int32_t m = 0; m < 6; ++m) {
    auto* box = PlaceControl<TListBox>(this, FeedPanel, (m % 3) * (kFeedBoxWidth + 6), 18 + (m / 3) * (kFeedBoxHeight + 6),
                                       kFeedBoxWidth, kFeedBoxHeight);
    SetupFeedListBox(box, m);
    // DrawFeedItem finds its box through this array, so every entry must be filled before the form
    // is first painted.
    FeedLstBxs[size_t(m)] = box;
  }
  FaceUpRadBtn = PlaceControl<TRadioButton>(this, FeedPanel, 196, 40, 100, 17, "Face &up");
  FaceDnRadBtn = PlaceControl<TRadioButton>(this, FeedPanel, 196, 66, 100, 17, "Fa&ce down");

  // The buttons.
  PrintBtn = PlaceControl<TButton>(this, this, 314, 368, 74, 23, "Print");
  AddToDocBtn = PlaceControl<TButton>(this, this, 394, 368, 112, 23, "&Add to Document");
  CloseBtn = PlaceControl<TButton>(this, this, 510, 368, 74, 23, "Close");
  // Neither Print nor Close has a modal result of its own: both go through OKBtnClick, where the
  // dialog decides whether the form may close.
  PrintBtn->SetDefault(true);
  CloseBtn->SetCancel(true);

  // The buttons made here: the address books and the preview.
  DelivBookBtn = MakeImageButton(kAddressBookButtonImage, 15, 16, 21, "Select delivery address");
  // Two pixels above the memo: 100 - 2 - 21 puts the top at 77.
  DelivBookBtn->SetBounds(125, DelivAddrMemo->Top() - 2 - 21, 21, 21);
  MailListBookBtn = MakeImageButton(kAddressBookButtonImage, 15, 16, 21, "Select delivery addresses");
  MailListBookBtn->SetBounds(MailListEdt->Left() + MailListEdt->Width() + 2,
                             MailListEdt->Top() + (MailListEdt->Height() - 21) / 2, 21, 21);
  RetBookBtn = MakeImageButton(kAddressBookButtonImage, 15, 16, 21, "Select return address");
  RetBookBtn->SetBounds(125, RetAddrMemo->Top() - 2 - 21, 21, 21);
  PreviewBtn = MakeImageButton(kPreviewButtonImage, 20, 19, 26, "Preview");
  PreviewBtn->SetBounds(PreviewPanel->Left() + PreviewPanel->Width() + 4,
                        PreviewPanel->Top() + PreviewPanel->Height() - 26 - 2, 26, 26);

  // Drawn once here; the feed boxes only copy cells out of this bitmap when they paint.
  DrawEnvelopeFeedPictures(feedPictures_);

  // The events.
  for (TRadioButton* r : {AddresseeRadBtn1, AddresseeRadBtn2, AddresseeRadBtn3, FaceUpRadBtn, FaceDnRadBtn})
    r->OnClick = [this](TControl* s) { ControlChange(s); };
  OmitChkBx->OnClick = [this](TControl* s) { ControlChange(s); };
  SizeCmbBx->OnChange = [this](TControl* s) { ControlChange(s); };
  for (TUpDownEdit* edit : Edits) edit->OnValueChanged = [this](TControl* s) { ControlChange(s); };
  for (TButton* b : {DelivAddrFntBtn, RetAddrFntBtn}) b->OnClick = [this](TControl* s) { AddrFntBtnClick(s); };
  for (TButton* b : {PrintBtn, AddToDocBtn, CloseBtn}) b->OnClick = [this](TControl* s) { OKBtnClick(s); };
  DelivBookBtn->OnClick = [this](TControl* s) { ChooseAddressForMemo(s); };
  RetBookBtn->OnClick = [this](TControl* s) { ChooseAddressForMemo(s); };
  MailListBookBtn->OnClick = [this](TControl*) { ChooseEnvelopeAddresses(); };
  PreviewBtn->OnClick = [this](TControl*) { PreviewEnvelope(); };
  PreviewPaintBx->OnDblClick = [this](TControl*) { PreviewEnvelope(); };
  PreviewPaintBx->OnPaint = [this](TControl*) { PreviewPaintBxPaint(); };

  // Taken after the mode panel has been fitted to its captions and before the first
  // UpdateEnvelopeControls, whose ApplyLayout puts these bounds back. Taken earlier, they would
  // undo the fitting and cut off wrapped captions.
  designed_ = {TRect{0, 0, kEnvFormWidth, kEnvFormHeight}, BoundsOf(PrintPanel), BoundsOf(OptGrpBx),
               BoundsOf(FeedPanel), BoundsOf(PrintBtn), BoundsOf(CloseBtn)};
  // UpdateEnvelopeControls does not write the two memos, so their text is set here. Afterwards it
  // flows the other way, through ReadTexts, except when an address is chosen from a book.
  DelivAddrMemo->SetCaption(Dialog.Delivery);
  RetAddrMemo->SetCaption(Dialog.ReturnText);
  // Starting from the current count keeps the first update from centring again; poScreenCenter
  // already places the form.
  centred_ = Dialog.Recentred;
  UpdateEnvelopeControls();
  // Must follow the update, which decides whether the memo is visible.
  if (!Dialog.InDocumentEnabled) SetActiveControl(DelivAddrMemo);
}

// The button is created at 0, 0 and the caller moves it into place. The hook draws straight into
// the button's own glyph; both the hooks pointer and the function in it may be absent.
TSpeedButton* TEnvelopeForm::MakeImageButton(int32_t imageId, int32_t imageWidth, int32_t imageHeight, int32_t size,
                                             const char* hint) {
  auto* button = PlaceControl<TSpeedButton>(this, this, 0, 0, size, size);
  button->SetFlat(true);
  button->SetHint(hint);
  if (hooks_ && hooks_->DrawButtonImage)
    hooks_->DrawButtonImage(imageId, imageWidth, imageHeight, button->GetGlyph());
  else
    button->SetCaption("...");  // no toolbar images: the button still shows
  return button;
}

void TEnvelopeForm::SetupFeedListBox(TListBox* box, int32_t method) {
  // A list box draws only its items, so one empty item is needed for OnDrawItem to be called at
  // all.
  box->Items()->Add("");
  box->Tag = method;
  box->SetStyle(lbOwnerDrawFixed);
  // The single item fills the box: 48 - 4 = 44 pixels high.
  box->SetItemHeight(box->Height() - 4);
  box->SetTabStop(false);
  box->OnDrawItem = [this, method](TControl*, int32_t, const TRect& rect, TOwnerDrawState) {
    DrawFeedItem(method, rect);
  };
  box->OnClick = [this](TControl* s) { ControlChange(s); };
  // The one item stays selected, so a second click on the same box changes no selection and
  // sends no click: the press itself chooses the method.
  box->OnMouseDown = [this](TControl* s, TMouseButton button, TShiftState, int32_t, int32_t) {
    if (button == mbLeft) ControlChange(s);
  };
}

// Paints one feed box from the options, not from the list's own selection. The highlight therefore
// moves only when the boxes are repainted, which UpdateEnvelopeControls requests for all six after
// a change.
void TEnvelopeForm::DrawFeedItem(int32_t method, const TRect& rect) {
  // The clamp keeps the array access in range whatever method is passed.
  TListBox* box = FeedLstBxs[size_t(std::clamp(method, 0, 5))];
  TCanvas& canvas = box->Canvas();
  canvas.Brush().ApplyColor(clWindow);
  canvas.FillRectangle(rect);
  const bool faceUp = EnvelopeFormValues().FeedFace;
  // Face-down pictures follow the six face-up ones in the strip: method 2 face down is picture 8.
  const int32_t picture = faceUp ? method : 6 + method;
  const int32_t x = rect.Left + (rect.Width() - kFeedPictureWidth) / 2;
  const int32_t y = rect.Top + (rect.Height() - kFeedPictureHeight) / 2;
  canvas.CopyRectFrom(TRect{x, y, x + kFeedPictureWidth, y + kFeedPictureHeight}, feedPictures_.Canvas(),
                      TRect{picture * kFeedPictureWidth, 0, (picture + 1) * kFeedPictureWidth, kFeedPictureHeight});
  if (method == EnvelopeFormValues().FeedMethod) {
    const int32_t w = box->Width(), h = box->Height();
    canvas.Brush().ApplyColor(kEnvHighlight);
    // Two nested one-pixel frames make a border two pixels thick. For a box of 56 by 48 the outer
    // one spans 1 to 51 across and 1 to 43 down.
    canvas.FrameRectangle(TRect{1, 1, 1 + w - 6, 1 + h - 6});
    canvas.FrameRectangle(TRect{2, 2, 2 + w - 8, 2 + h - 8});
  }
}

// The memos have no change handler, so what is typed reaches the dialog only here. Any method that
// lets the dialog act on the addresses must call this first, or it would work with old text.
void TEnvelopeForm::ReadTexts() {
  Dialog.Delivery = DelivAddrMemo->GetCaption();
  Dialog.ReturnText = RetAddrMemo->GetCaption();
}

// One handler serves the modes, the omit box, the sizes, the edits and the feed controls. It
// recognises the control by its pointer, passes the change to the dialog and then refreshes the
// whole form, since one change can alter other values.
void TEnvelopeForm::ControlChange(TControl* sender) {
  if (filling_) return;
  ReadTexts();
  if (sender == AddresseeRadBtn1 || sender == AddresseeRadBtn2 || sender == AddresseeRadBtn3) {
    auto* radio = static_cast<TRadioButton*>(sender);
    // Only the button that has become checked counts; an event from one being switched off must
    // not set its mode.
    if (!radio->Checked()) return;
    Dialog.ControlChange(ecMode, sender == AddresseeRadBtn1 ? emSingle : sender == AddresseeRadBtn2 ? emMultiple
                                                                                                    : emInDocument);
  } else if (sender == OmitChkBx) {
    Dialog.ControlChange(ecOmit, OmitChkBx->Checked() ? 1 : 0);
  } else if (sender == SizeCmbBx) {
    Dialog.ControlChange(ecSize, SizeCmbBx->GetItemIndex());
  } else if (sender == FaceUpRadBtn || sender == FaceDnRadBtn) {
    // Either button reports the state of the face-up one, so both clicks lead to a single 1 or 0.
    Dialog.ControlChange(ecFaceUp, FaceUpRadBtn->Checked() ? 1 : 0);
  } else {
    for (int i = 0; i < kEnvelopeEditCount; ++i)
      if (sender == Edits[size_t(i)]) {
        // The text goes over before the call, because the dialog reads it from Dialog.Edits and
        // gets no value with the notice. Index 3 becomes ecWidth + 3, which is ecDeliveryTop.
        Dialog.Edits[size_t(i)] = Edits[size_t(i)]->GetCaption();
        Dialog.ControlChange(static_cast<TEnvelopeControl>(ecWidth + i));
      }
    for (int32_t m = 0; m < 6; ++m)
      if (sender == FeedLstBxs[size_t(m)]) Dialog.ControlChange(ecFeed, m);
  }
  UpdateEnvelopeControls();
}

// Brings the controls in line with the dialog and the options, and can be called at any time. It
// clears filling_ at the end whatever it was before, so a caller that still needs the guard must
// set it again.
void TEnvelopeForm::UpdateEnvelopeControls() {
  filling_ = true;
  const TEnvelopeOptions& o = EnvelopeFormValues();
  const uint8_t mode = Dialog.Mode;
  AddresseeRadBtn1->SetChecked(mode == emSingle);
  AddresseeRadBtn2->SetChecked(mode == emMultiple);
  AddresseeRadBtn3->SetChecked(mode == emInDocument);
  AddresseeRadBtn3->SetEnabled(Dialog.InDocumentEnabled);
  // Single mode shows the delivery memo, multiple mode the address list, and both show the return
  // address. The in-document mode shows none of these.
  for (TControl* c : std::initializer_list<TControl*>{DelivAddrLbl, DelivBookBtn, DelivAddrMemo})
    c->SetVisible(mode == emSingle);
  for (TControl* c : std::initializer_list<TControl*>{DelivAddr2Lbl, MailListEdt, DelivAddr3Lbl, MailListBookBtn})
    c->SetVisible(mode == emMultiple);
  for (TControl* c : std::initializer_list<TControl*>{RetAddrLbl, RetBookBtn, OmitChkBx, RetAddrMemo})
    c->SetVisible(mode != emInDocument);
  OmitChkBx->SetChecked(o.OmitRetAddr);
  RetAddrMemo->SetReadOnly(Dialog.ReturnReadOnly);
  RetAddrMemo->SetColor(Dialog.ReturnReadOnly ? clBtnFace : clWindow);
  // Skipped in the compact layout, where ApplyLayout hides the panel holding the sizes, edits and
  // position labels. They catch up at the next update in the full layout.
  if (!Dialog.Compact) {
    MailListEdt->SetCaption(Dialog.MailListText);
    // The list is rebuilt only if its length or an entry differs, so a plain update, even one
    // started by this box's own OnChange, does not clear it. Comparing the counts first keeps Get
    // within range.
    bool same = SizeCmbBx->Items()->GetCount() == int32_t(Dialog.SizeItems.size());
    for (size_t i = 0; same && i < Dialog.SizeItems.size(); ++i)
      same = SizeCmbBx->Items()->Get(int32_t(i)) == Dialog.SizeItems[i];
    if (!same) {
      SizeCmbBx->Items()->Clear();
      for (const std::string& item : Dialog.SizeItems) SizeCmbBx->Items()->Add(item);
    }
    // Set after the items, because the index refers to the new list; -1 selects nothing.
    SizeCmbBx->SetItemIndex(Dialog.SizeIndex);
    for (int i = 0; i < kEnvelopeEditCount; ++i) {
      TUpDownEdit* edit = Edits[size_t(i)];
      // The edit the user is typing in keeps its text while it reads the same number.
      int32_t typed = 0, shown = 0;
      // If the user has typed "9.5" and the dialog holds the same length as "9.50" with its
      // suffix, both read as 950 and the typed text stays. Replacing it would disturb typing after
      // each key. Text without a number fails to parse and is overwritten.
      const bool typing = edit->Focused() && ParseEnvelopeNumber(edit->GetCaption(), typed) &&
                          ParseEnvelopeNumber(Dialog.Edits[size_t(i)], shown) && typed == shown;
      if (!typing && edit->GetCaption() != Dialog.Edits[size_t(i)]) edit->SetCaption(Dialog.Edits[size_t(i)]);
    }
    for (size_t i = 0; i < PositionLbls.size(); ++i) PositionLbls[i]->SetCaption(Dialog.PositionLabels[i]);
  }
  // All six are repainted, since the highlight leaves one box as it enters another and the facing
  // changes every picture.
  for (TListBox* box : FeedLstBxs) box->Invalidate();
  FaceUpRadBtn->SetChecked(o.FeedFace);
  FaceDnRadBtn->SetChecked(!o.FeedFace);
  // In the in-document mode the envelopes are already in the document, so both the preview and the
  // button that adds them are hidden.
  const bool previewShown = mode != emInDocument;
  PreviewBtn->SetVisible(previewShown);
  PreviewLbl->SetVisible(previewShown);
  PreviewPanel->SetVisible(previewShown);
  AddToDocBtn->SetVisible(previewShown);
  PreviewPaintBx->Invalidate();
  ApplyLayout();
  // Recentred is a running count, so any difference means a new request. This comes after
  // ApplyLayout so that the final size is centred. Before the window exists the request is only
  // noted as handled.
  if (Dialog.Recentred != centred_) {
    centred_ = Dialog.Recentred;
    if (HandleAllocated()) CenterWindowInWorkArea(Handle());
  }
  filling_ = false;
}

// Switches between the two layouts. Each call sets every bound it depends on, so it can be
// repeated and the modes can change in any order.
void TEnvelopeForm::ApplyLayout() {
  if (Dialog.Compact) {
    OptionPanel->SetVisible(false);
    PrintPanel->SetBounds(15, 25, designed_.PrintPanel.Width(), designed_.PrintPanel.Height());
    FeedPanel->SetTop(OptionPanel->Top());
    // With the designed sizes the group becomes 312 by 146 at 266, 4, and so ends at 578, 150.
    OptGrpBx->SetBounds(designed_.OptGrpBx.Left, designed_.OptGrpBx.Top, FeedPanel->Width() + 10,
                        FeedPanel->Height() + 20);
    // Read again after the resize, as the buttons and the form are placed from the new edges:
    // Print at 50, 127, Close at 134, 127, and a client area of 593 by 185.
    const TRect group = BoundsOf(OptGrpBx);
    PrintBtn->SetBounds(50, group.Bottom - PrintBtn->Height(), PrintBtn->Width(), PrintBtn->Height());
    CloseBtn->SetBounds(PrintBtn->Left() + PrintBtn->Width() + 10, PrintBtn->Top(), CloseBtn->Width(),
                        CloseBtn->Height());
    SetClientSize(group.Right + 15, group.Bottom + 35);
    return;
  }
  OptionPanel->SetVisible(true);
  // The full layout is restored from the saved rectangles, because the compact branch has
  // overwritten the controls' own bounds.
  SetBoundsFrom(PrintPanel, designed_.PrintPanel);
  SetBoundsFrom(OptGrpBx, designed_.OptGrpBx);
  SetBoundsFrom(FeedPanel, designed_.FeedPanel);
  SetBoundsFrom(PrintBtn, designed_.PrintBtn);
  SetBoundsFrom(CloseBtn, designed_.CloseBtn);
  SetClientSize(designed_.Form.Width(), designed_.Form.Height());
}

void TEnvelopeForm::AddrFntBtnClick(TControl* sender) {
  Dialog.AddrFontClick(sender->Tag);
}

// Serves both book buttons, and any sender other than the delivery one means the return address.
// The typed texts go to the dialog first, so writing its text back afterwards loses nothing the
// user has entered.
void TEnvelopeForm::ChooseAddressForMemo(TControl* sender) {
  ReadTexts();
  const bool delivery = sender == DelivBookBtn;
  Dialog.ChooseAddressForMemo(delivery);
  TMemo* memo = delivery ? DelivAddrMemo : RetAddrMemo;
  filling_ = true;
  memo->SetCaption(delivery ? Dialog.Delivery : Dialog.ReturnText);
  filling_ = false;
  // A hidden control cannot take the focus, hence the test.
  if (memo->Visible()) SetActiveControl(memo);
}

void TEnvelopeForm::ChooseEnvelopeAddresses() {
  ReadTexts();
  Dialog.ChooseEnvelopeAddresses();
  // The full update brings the new MailListText into the read-only edit.
  UpdateEnvelopeControls();
}

void TEnvelopeForm::PreviewEnvelope() {
  ReadTexts();
  Dialog.PreviewEnvelope();
}

// OkClick returns false when the dialog must stay open; the form then sets no modal result and the
// user can correct the input.
void TEnvelopeForm::OKBtnClick(TControl* sender) {
  ReadTexts();
  const TEnvelopeDialog::TButton button = sender == PrintBtn      ? TEnvelopeDialog::PrintButton
                                          : sender == AddToDocBtn ? TEnvelopeDialog::AddToDocButton
                                                                  : TEnvelopeDialog::CloseButton;
  if (!Dialog.OkClick(button)) return;
  // Only Close gives mrCancel, so RunEnvelopeFormView returns true after Print or Add to Document.
  SetModalResult(button == TEnvelopeDialog::CloseButton ? mrCancel : mrOk);
}

// Paints the envelope as a small page. Only the size from the options is used, with no margins and
// the text as wide as the page; no address text is passed on.
void TEnvelopeForm::PreviewPaintBxPaint() {
  TCanvas& canvas = PreviewPaintBx->Canvas();
  canvas.Brush().ApplyColor(clBtnFace);
  const TRect client = PreviewPaintBx->GetClientRect();
  const TEnvelopeOptions& o = EnvelopeFormValues();
  TPageSetup setup;
  InitPageSetup(setup);
  setup.PageWidth = o.Width;
  setup.PageHeight = o.Height;
  // Width and height are already as they should appear, so the page must not be turned.
  setup.Landscape = 0;
  setup.MarginLeft = setup.MarginRight = setup.MarginTop = setup.MarginBottom = 0;
  setup.TextWidth = o.Width;
  PaintPageMiniature(canvas, client, setup, nullptr, nullptr, 0, 0);
}

// ---- The "Print Envelopes" dialog ----

namespace {

// Dialog units are converted separately across and down, since the two directions have different
// base sizes taken from the font.
int32_t EnvDluX(int32_t units) { return commdlg::DialogUnitsToPixelsX(units); }
int32_t EnvDluY(int32_t units) { return commdlg::DialogUnitsToPixelsY(units); }

// A control of the dialog at a rectangle in dialog units; the group boxes are frames beside
// the controls, as in the template.
template <class T>
T* PlaceAtUnits(TWinControl* form, int32_t x, int32_t y, int32_t cx, int32_t cy, const std::string& caption = {}) {
  return PlaceControl<T>(form, form, EnvDluX(x), EnvDluY(y), EnvDluX(cx), EnvDluY(cy), caption);
}

}  // namespace

TEnvelopePrintForm::TEnvelopePrintForm(TComponent* owner, TEnvelopePrintDialog& dialog)
    : TFormEx(owner), Dialog(dialog) {
  SetCaption("Print Envelopes");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetHelpContext(kEnvelopePrintHelpPage);
  SetClientSize(EnvDluX(308), EnvDluY(152));
  PlaceAtUnits<TGroupBox>(this, 8, 4, 292, 80, "Printer");
  // In a dialog template the height of a drop-down combo box includes its opened list, hence 152
  // units for a control of one line.
  PrinterCmbBx = PlaceAtUnits<TComboBox>(this, 52, 16, 152, 152);
  PrinterCmbBx->SetStyle(csDropDownList);
  // Sorting makes positions in the box differ from those in Dialog.PrinterNames, so the two are
  // matched by name and an index must never be carried over directly.
  PrinterCmbBx->SetSorted(true);
  TLabel* name = PlaceAtUnits<TLabel>(this, 16, 18, 36, 8, "&Name:");
  name->SetFocusControl(PrinterCmbBx);
  PropertiesBtn = PlaceAtUnits<TButton>(this, 232, 15, 60, 14, "&Properties...");
  // The printers' own settings are not offered: the envelope's paper is set per page.
  PropertiesBtn->SetEnabled(false);
  PlaceAtUnits<TLabel>(this, 16, 34, 36, 10, "Status:");
  StatusLbl = PlaceAtUnits<TLabel>(this, 56, 34, 220, 10);
  PlaceAtUnits<TLabel>(this, 16, 46, 36, 10, "Type:");
  TypeLbl = PlaceAtUnits<TLabel>(this, 56, 46, 220, 10);
  PlaceAtUnits<TLabel>(this, 16, 58, 36, 10, "Where:");
  WhereLbl = PlaceAtUnits<TLabel>(this, 56, 58, 220, 10);
  PlaceAtUnits<TLabel>(this, 16, 70, 36, 10, "Comment:");
  CommentLbl = PlaceAtUnits<TLabel>(this, 56, 70, 148, 10);
  // These captions change with the printer; without automatic sizing they keep the width given
  // here.
  for (TLabel* l : {StatusLbl, TypeLbl, WhereLbl, CommentLbl}) l->SetAutoSize(false);
  PrintToFileChkBx = PlaceAtUnits<TCheckBox>(this, 232, 68, 64, 12, "Print to fi&le");
  PlaceAtUnits<TGroupBox>(this, 8, 88, 140, 57, "Copies");
  CopiesEdt = PlaceAtUnits<TEdit>(this, 108, 99, 32, 12);
  TLabel* copies = PlaceAtUnits<TLabel>(this, 16, 101, 68, 8, "Number of &copies:");
  copies->SetFocusControl(CopiesEdt);
  CollateChkBx = PlaceAtUnits<TCheckBox>(this, 104, 121, 40, 12, "C&ollate");
  OkBtn = PlaceAtUnits<TButton>(this, 208, 130, 44, 14, "OK");
  CancelBtn = PlaceAtUnits<TButton>(this, 256, 130, 44, 14, "Cancel");
  OkBtn->SetDefault(true);
  CancelBtn->SetCancel(true);
  // Cancel closes through its modal result alone, while OK has none and must pass OkBtnClick.
  CancelBtn->SetModalResult(mrCancel);
  PrinterCmbBx->OnChange = [this](TControl*) { PrinterCmbBxChange(); };
  OkBtn->OnClick = [this](TControl*) { OkBtnClick(); };
  // The copies box reads 1 at every opening.
  Dialog.CopiesText = std::string(1, '1');  // a new string: assigning the literal in place trips -Wrestrict in g++ 12
  FillControls();
}

// Writes the dialog's state into every control, replacing what the user has entered. A caller must
// therefore save the copies text and the check boxes first, as PrinterCmbBxChange does.
void TEnvelopePrintForm::FillControls() {
  PrinterCmbBx->Items()->Clear();
  for (const std::string& name : Dialog.PrinterNames) PrinterCmbBx->Items()->Add(name);
  // With the names "Zeta" and "Alpha" and Selected 0, the sorted box holds "Zeta" at 1, and
  // IndexOf finds it there. A negative Selected leaves the box without a choice.
  const int32_t selected =
      Dialog.Selected >= 0 ? PrinterCmbBx->Items()->IndexOf(Dialog.PrinterNames[size_t(Dialog.Selected)]) : -1;
  PrinterCmbBx->SetItemIndex(selected);
  StatusLbl->SetCaption(Dialog.Status);
  TypeLbl->SetCaption(Dialog.Type);
  WhereLbl->SetCaption(Dialog.Where);
  CommentLbl->SetCaption(Dialog.Comment);
  CopiesEdt->SetCaption(Dialog.CopiesText);
  CollateChkBx->SetChecked(Dialog.Collate);
  PrintToFileChkBx->SetChecked(Dialog.PrintToFile);
  // With no printers there is nothing to print on, and only Cancel remains.
  OkBtn->SetEnabled(!Dialog.PrinterNames.empty());
}

void TEnvelopePrintForm::PrinterCmbBxChange() {
  const int32_t index = PrinterCmbBx->GetItemIndex();
  if (index < 0) return;
  const std::string name = PrinterCmbBx->Items()->Get(index);
  // Turns the name back into an index of the dialog's own unsorted list.
  for (size_t i = 0; i < Dialog.PrinterNames.size(); ++i)
    if (Dialog.PrinterNames[i] == name) Dialog.SelectPrinter(int32_t(i));
  // Read after SelectPrinter and before FillControls, so the user's entries survive the change of
  // printer.
  Dialog.CopiesText = CopiesEdt->GetCaption();
  Dialog.Collate = CollateChkBx->Checked();
  Dialog.PrintToFile = PrintToFileChkBx->Checked();
  FillControls();
}

void TEnvelopePrintForm::OkBtnClick() {
  Dialog.CopiesText = CopiesEdt->GetCaption();
  Dialog.Collate = CollateChkBx->Checked();
  Dialog.PrintToFile = PrintToFileChkBx->Checked();
  std::string file;
  // The file is asked for before Ok runs. A missing chooser, a cancelled one or an empty name all
  // leave the dialog open with nothing started.
  if (Dialog.PrintToFile && (!ChooseOutputFile || !ChooseOutputFile(file) || file.empty())) return;
  if (!Dialog.Ok()) return;
  // Set only once Ok has accepted the input. Without printing to a file the name is empty, which
  // also clears an earlier one.
  Dialog.Choice.OutputFile = file;
  SetModalResult(mrOk);
}

// ---- Installing ----

namespace {

// Owns the host for as long as the windows are installed; a null pointer means they are not.
std::unique_ptr<TEnvelopeWindowHost> installedEnvelopeHost;
// The views in place before the installation, kept so that UninstallEnvelopeWindows can put them
// back.
TEnvelopeDialogView envelopeViewBefore = nullptr;
TEnvelopePrintDialogView envelopePrintViewBefore = nullptr;

bool RunEnvelopeFormView(TEnvelopeDialog& dialog) {
  std::unique_ptr<TEnvelopeForm> form(
      new TEnvelopeForm(nullptr, dialog, installedEnvelopeHost ? &installedEnvelopeHost->Hooks() : nullptr));
  return form->ShowModal() == mrOk;
}

// Leaves file untouched and returns false on Cancel, which OkBtnClick treats as a reason to stay
// open.
bool ChooseEnvelopeOutputFile(std::string& file) {
  TSaveDialog dialog(nullptr);
  dialog.SetTitle("Print to File");
  dialog.SetDefaultExt("pdf");
  dialog.SetFilter("PDF Files (*.pdf)|*.pdf");
  dialog.SetOptions(ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofNoReadOnlyReturn);
  if (!dialog.Execute()) return false;
  file = dialog.GetFileName();
  return true;
}

bool RunEnvelopePrintFormView(TEnvelopePrintDialog& dialog) {
  std::unique_ptr<TEnvelopePrintForm> form(new TEnvelopePrintForm(nullptr, dialog));
  // Set after construction, which is early enough because only OkBtnClick uses it.
  form->ChooseOutputFile = ChooseEnvelopeOutputFile;
  return form->ShowModal() == mrOk;
}

}  // namespace

void InstallEnvelopeWindows(TEnvelopeWindowHooks hooks) {
  // Noted before the host is replaced. A later call only swaps the host and its hooks; setting the
  // views again would save this module's own views as the earlier ones, and uninstalling could no
  // longer restore the real ones.
  const bool first = !installedEnvelopeHost;
  installedEnvelopeHost = std::make_unique<TEnvelopeWindowHost>(std::move(hooks));
  if (!first) return;
  envelopeViewBefore = SetEnvelopeDialogView(RunEnvelopeFormView);
  envelopePrintViewBefore = SetEnvelopePrintDialogView(RunEnvelopePrintFormView);
}

// Does nothing when not installed, so it may be called twice. The earlier views return before the
// host is destroyed, so these views are no longer registered once it is gone.
void UninstallEnvelopeWindows() {
  if (!installedEnvelopeHost) return;
  SetEnvelopeDialogView(envelopeViewBefore);
  SetEnvelopePrintDialogView(envelopePrintViewBefore);
  envelopeViewBefore = nullptr;
  envelopePrintViewBefore = nullptr;
  installedEnvelopeHost.reset();
}

// False stands both for no installed host and for a dialog that did not end with success; callers
// cannot tell them apart.
bool ShowEnvelopesDialog() {
  if (!installedEnvelopeHost) return false;
  // The dialog works on a reference to this host, so the windows must not be installed again or
  // uninstalled until the call returns.
  return ShowEnvelopesDialog(*installedEnvelopeHost);
}

}  // namespace qv
