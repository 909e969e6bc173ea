/*
 * Edits a set of character attributes in a two-page modal dialog with a live preview, where the
 * value U stands for an attribute left undefined. Values and FontName hold the state. Control
 * events go through DlgFormManager, whose callbacks read the controls into Values and then show
 * Values again, which also redraws the preview. A typed font name stays text until InputValid
 * turns it into a font index, so that check has to come before Values is copied, stored as default
 * or returned. The preview is painted from a temporary document built with the same kinds of
 * action that edit a real one.
 */
#include "dialogs/FontDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dialogs/DialogParts.h"
#include "docwindow/DocForm.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/EditServices.h"
#include "document/editing/Formatting.h"
#include "document/editing/TextInput.h"
#include "document/model/ColorManager.h"
#include "document/model/FontManager.h"
#include "document/structure/Selection.h"
#include "foundation/Canvas.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/OptionsHolder.h"
#include "framework/DefaultTemplate.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

using namespace dialog_parts;

// Emboss and engrave swap the automatic text colour for this one, and switching them off swaps it
// back.
constexpr int32_t kWhite = 0xFFFFFF;
// The preview's page: 22 inches.
constexpr int32_t kPreviewPageWidth = 31680;
constexpr int32_t kCentredAlignment = 1;
// The action kinds the preview document is made with.
constexpr uint8_t kActPageSetup = 0, kActFormatParagraphs = 1, kActFormatFont = 2, kActInsertText = 13;

// Item i here names kUnderlineKinds[i]. The list box is filled in this order and its index is used
// directly to look up the kind, so both tables must change together.
const char* const kUnderlineNames[18] = {
    "(None)",         "Words only", "Single",          "Double",    "Thick",      "Dotted",
    "Thick dotted",   "Dash",       "Thick dash",      "Long dash", "Thick long dash", "Dot dash",
    "Thick dot dash", "Dot dot dash", "Thick dot dot dash", "Wave", "Heavy wave", "Double wave"};

int32_t UnderlineItem(int32_t kind) {
  for (int32_t i = 0; i < 18; ++i)
    if (kUnderlineKinds[i] == kind) return i;
  // An unknown kind gives -1, which leaves the list without a selected item.
  return -1;
}

// value x 0.2 rounded: tenths of a point to half points.
int32_t TenthsToHalfPoints(int32_t value) { return static_cast<int32_t>(std::lround(value * 0.2)); }

}  // namespace

std::u16string& FontPreviewText() {
  // One string for the whole program, handed out by reference so that a caller can set it. While
  // it is not empty, it takes the place of the selected text in the preview.
  static std::u16string text;
  return text;
}

namespace {

// The text of the active document's first selected range, at most the limit in characters.
std::u16string SelectedPreviewText() {
  // Without a shell, a document or a selection the result is empty, and FontPreviewSample goes on
  // to its next choice.
  IDocShell* shell = DocShell();
  TDoc* doc = shell ? shell->ActiveDocument() : nullptr;
  if (!doc || !doc->HasSelection()) return {};
  // Only the first range counts, and its ends are put in document order before the loop relies on
  // that.
  TDocRange range = doc->Selection->Range(0);
  if (range.End.Par < range.Start.Par || (range.End.Par == range.Start.Par && range.End.Offset < range.Start.Offset))
    std::swap(range.Start, range.End);
  std::u16string text;
  const size_t limit = kFontPreviewSourceChars;
  // Paragraphs are joined without a separator until the limit is reached. The bounds also hold for
  // a range that reaches beyond the document.
  for (int32_t p = std::max(0, range.Start.Par); p <= range.End.Par && p < doc->ParCount() && text.size() < limit;
       ++p) {
    const int32_t length = doc->ParLength(p);
    // The first paragraph starts at the range's offset and the last one ends at it; those between
    // are taken whole. The clamps keep from and to inside the paragraph and to not below from.
    const int32_t from = std::clamp(p == range.Start.Par ? range.Start.Offset : 0, 0, length);
    int32_t to = std::clamp(p == range.End.Par ? range.End.Offset : length, from, length);
    // Takes no more than is still missing: with 10 characters left and from at 5, to is at most
    // 15. The 64-bit sum avoids an overflow.
    to = std::min<int64_t>(to, from + static_cast<int64_t>(limit - text.size()));
    if (to > from) text += doc->RangeTextInParagraphW(TDocRange{DocPosAt(p, from), DocPosAt(p, to)}, 0);
  }
  // A last cut, in case a paragraph gave more characters than positions were asked for.
  if (text.size() > limit) text.resize(limit);
  return text;
}

}  // namespace

std::u16string FontPreviewSample(const std::string& fontName) {
  // The first of these that is not blank wins: the preset text, the selected text, the font's
  // name, the word "Preview". The preset text hides the selection even if trimming leaves nothing
  // of it; then the font's name follows.
  std::u16string text = FontPreviewText();
  if (text.empty()) text = SelectedPreviewText();
  // Paragraph marks, tabs and breaks would start new lines: blanks like any other.
  for (char16_t& c : text)
    if (c < 32) c = u' ';
  // Trims blanks at both ends. Text made of blanks alone becomes empty, so the fallbacks below
  // apply.
  const size_t first = text.find_first_not_of(u' ');
  text = first == std::u16string::npos ? std::u16string() : text.substr(first, text.find_last_not_of(u' ') - first + 1);
  if (text.empty()) text = Utf8ToWide(fontName);
  if (text.empty()) text = u"Preview";
  text = u"_______   " + text + u"   _______";
  // No-break spaces keep the sample from wrapping at its blanks, since the preview paints just the
  // first line.
  std::replace(text.begin(), text.end(), u' ', u'\u00A0');
  return text;
}

// ---- The colour boxes ----

namespace {

TColorPalComboBox* PlaceFontColorBox(TComponent* owner, TWinControl* parent, int32_t left, int32_t top,
                                     const char* autoCaption, uint32_t autoDisplay) {
  auto* box = PlaceControl<TColorPalComboBox>(owner, parent, left, top, 120, 21);
  // Special entry 0 stands for kAutoColor; the caller chooses its caption and the colour of its
  // swatch.
  box->Pal().Specials[0] = TColorPalSpecial{static_cast<uint32_t>(kAutoColor), autoDisplay, autoCaption};
  return box;
}

int32_t FontBoxColor(const TColorPalComboBox* box) { return static_cast<int32_t>(box->Color()); }

void ShowFontBoxColor(TColorPalComboBox* box, int32_t color) {
  // Every refresh of the dialog comes through here, so an unchanged colour returns early and saves
  // a repaint.
  if (box->Pal().CurrentColor == static_cast<uint32_t>(color)) return;
  box->Pal().CurrentColor = static_cast<uint32_t>(color);
  box->Invalidate();
}

}  // namespace

// ---- The form ----

TCheckBox* TFontFormatForm::Check(TWinControl* parent, int32_t left, int32_t top, const char* text, int32_t tag,
                                  int32_t width) {
  auto* box = PlaceControl<TCheckBox>(this, parent, left, top, width, 17, text);
  // The tag is the attribute's index in Values. The undefined-state menu and the choice of a
  // grayed state depend on it.
  box->Tag = tag;
  box->OnClick = [this](TControl* s) { ControlChange(s); };
  return box;
}

// The controls are built first, then tagged and given their lists and handlers. The callbacks must
// be set before the first SetDataToControls, which fills the controls from Values and draws the
// first preview.
TFontFormatForm::TFontFormatForm(TComponent* owner, const TCharFormat& values, int32_t helpContext, int32_t options)
    : TStdDlgForm(owner), Values(values), Options(options) {
  SetCaption("Font Format");
  SetHelpContext(helpContext);
  SetClientSize(436, 444);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  // 1. The values and the font's name.
  if (Values[caFont] != U && FontManager()) FontName = FontManager()->FontDisplayName(Values[caFont]);

  PageControl = PlaceControl<TPageControl>(this, this, 8, 8, 420, 290);
  auto* fontPage = new TTabSheet(this);
  fontPage->SetCaption("Font");
  fontPage->SetPageControl(PageControl);
  auto* spacingPage = new TTabSheet(this);
  spacingPage->SetCaption("Spacing");
  spacingPage->SetPageControl(PageControl);
  PageControl->SetActivePage(fontPage);

  FontNameEdt = PlaceControl<TEdit>(this, fontPage, 8, 24, 200, 21);
  PlaceLabel(this, fontPage, 8, 8, "&Name:", FontNameEdt);
  FontNameLstBx = PlaceControl<TListBox>(this, fontPage, 8, 46, 200, 90);
  FontSizeEdt = PlaceControl<TValidationEdit>(this, fontPage, 216, 24, 60, 21);
  // The box counts in tenths of a point: the limits 10 and 10000 are 1.0 and 1000.0 points. Values
  // holds half points, so 24 is shown as 120, that is 12.0.
  FontSizeEdt->SetNrOfDigitsAfterSeparator(1);
  FontSizeEdt->Min = 10;
  FontSizeEdt->Max = 10000;
  PlaceLabel(this, fontPage, 216, 8, "Si&ze:", FontSizeEdt);
  FontSizeLstBx = PlaceControl<TListBox>(this, fontPage, 216, 46, 60, 90);
  const uint32_t textColor = 0;  // the default text colour
  ColorCmbBx = PlaceFontColorBox(this, fontPage, 290, 24, "Auto", textColor);
  PlaceLabel(this, fontPage, 290, 8, "&Font color:", ColorCmbBx);
  HighlightCmbBx = PlaceFontColorBox(this, fontPage, 290, 66, "(None)", kNoSwatchColor);
  // "(Any)" is a second special entry, offered only when the caller asks for it.
  if (Options & kFontDlgAnyHighlight) {
    HighlightCmbBx->Pal().Specials[1] = TColorPalSpecial{static_cast<uint32_t>(kAnyHighlight), kNoSwatchColor, "(Any)"};
    HighlightCmbBx->Pal().ShowSpecial[1] = true;
  }
  HighlightCmbBx->SetEnabled(!(Options & kFontDlgFixedHighlight));
  PlaceLabel(this, fontPage, 290, 50, "&Highlight:", HighlightCmbBx);
  UStyleCmbBx = PlaceList(this, fontPage, 8, 160, 200, {});
  // Added in table order, so that the item index is also the index into kUnderlineKinds.
  for (const char* name : kUnderlineNames) UStyleCmbBx->Items()->Add(name);
  PlaceLabel(this, fontPage, 8, 144, "&Underline style:", UStyleCmbBx);
  UColorCmbBx = PlaceFontColorBox(this, fontPage, 216, 160, "Auto", textColor);
  PlaceLabel(this, fontPage, 216, 144, "Underline &color:", UColorCmbBx);
  PlaceLabel(this, fontPage, 8, 188, "Effects:");
  // Four columns of effects across the page.
  BoldChkBx = Check(fontPage, 8, 204, "&Bold", caBold);
  ItalicChkBx = Check(fontPage, 8, 222, "&Italic", caItalic);
  StrikeChkBx = Check(fontPage, 8, 240, "St&rikeout", caStrike);
  DblStrikeChkBx = Check(fontPage, 106, 204, "Db&l. strikeout", caDoubleStrike, 106);
  // Superscript and subscript share the attribute caScript, with 1 for the first and 2 for the
  // second, so they cannot both be checked.
  SuperChkBx = Check(fontPage, 106, 222, "Su&perscript", caScript, 106);
  SubChkBx = Check(fontPage, 106, 240, "Subscrip&t", caScript, 106);
  SmallCapsChkBx = Check(fontPage, 216, 204, "&Small caps", caSmallCaps);
  AllCapsChkBx = Check(fontPage, 216, 222, "&All caps", caAllCaps);
  ShadowChkBx = Check(fontPage, 216, 240, "Shado&w", caShadow);
  OutlineChkBx = Check(fontPage, 314, 204, "&Outline", caOutline, 88);
  EmbossChkBx = Check(fontPage, 314, 222, "&Emboss", caEmboss, 88);
  EngraveChkBx = Check(fontPage, 314, 240, "En&grave", caEngrave, 88);

  CharScaleUpDnEdt = PlaceLengthEdit(this, spacingPage, 120, 12, 80);
  CharScaleUpDnEdt->SetNrOfDigitsAfterSeparator(0);
  CharScaleUpDnEdt->SetTailString("%");
  // Whole percent, from 1 to 600.
  CharScaleUpDnEdt->Min = 1;
  CharScaleUpDnEdt->Max = 600;
  CharScaleUpDnEdt->Increment = 1;
  PlaceLabel(this, spacingPage, 8, 15, "S&cale:", CharScaleUpDnEdt);
  IntervalTypeCmbBx = PlaceList(this, spacingPage, 120, 44, 100, {"Normal", "Expanded", "Compressed"});
  PlaceLabel(this, spacingPage, 8, 47, "&Spacing:", IntervalTypeCmbBx);
  IntervalValUpDnEdt = PlaceLengthEdit(this, spacingPage, 260, 44, 80);
  IntervalValUpDnEdt->SetTailString(" pt");
  IntervalValUpDnEdt->Min = -100000;
  IntervalValUpDnEdt->Max = 100000;
  PlaceLabel(this, spacingPage, 230, 47, "&by", IntervalValUpDnEdt);
  LocatTypeCmbBx = PlaceList(this, spacingPage, 120, 76, 100, {"Normal", "Upper", "Lower"});
  PlaceLabel(this, spacingPage, 8, 79, "&Location:", LocatTypeCmbBx);
  LocatValUpDnEdt = PlaceLengthEdit(this, spacingPage, 260, 76, 80);
  LocatValUpDnEdt->SetNrOfDigitsAfterSeparator(0);
  LocatValUpDnEdt->SetTailString(" pt");
  LocatValUpDnEdt->Min = -1000;
  LocatValUpDnEdt->Max = 1000;
  LocatValUpDnEdt->Increment = 1;
  PlaceLabel(this, spacingPage, 230, 79, "b&y", LocatValUpDnEdt);
  // The check box and the edit beside it share caKerning: 0 means off, another value is the
  // smallest font size that is kerned.
  KerningChkBx = Check(spacingPage, 8, 110, "&Kerning:", caKerning);
  KerningUpDnEdt = PlaceLengthEdit(this, spacingPage, 120, 108, 80);
  KerningUpDnEdt->SetNrOfDigitsAfterSeparator(1);
  KerningUpDnEdt->SetTailString("");
  // Tenths of a point, as in the size box.
  KerningUpDnEdt->Min = 10;
  KerningUpDnEdt->Max = 10000;
  // The range warnings name their box.
  FontSizeEdt->BoxName = "Size";
  CharScaleUpDnEdt->BoxName = "Scale";
  IntervalValUpDnEdt->BoxName = "Spacing";
  LocatValUpDnEdt->BoxName = "Location";
  KerningUpDnEdt->BoxName = "Kerning";
  PlaceLabel(this, spacingPage, 206, 111, "&points and greater", KerningUpDnEdt);

  auto* previewPanel = PlaceControl<TPanel>(this, this, 8, 304, 420, 92);
  PlaceLabel(this, previewPanel, 8, 4, "Preview");
  PreviewImg = PlaceControl<TPaintBox>(this, previewPanel, 20, 20, 380, 66);
  // Painting just copies the finished bitmap; RenderFontPreview does the drawing. Without a bitmap
  // context nothing is drawn.
  PreviewImg->OnPaint = [this](TControl*) {
    if (!PreviewBitmap.Context()) return;
    gdi::BitBlt(PreviewImg->Canvas().ReadyHandle(), 0, 0, PreviewBitmap.Width(), PreviewBitmap.Height(),
                PreviewBitmap.Context(), 0, 0, gdi::SRCCOPY);
  };
  DefBtn = PlaceControl<TButton>(this, this, 8, 408, 80, 25, "&Default...");
  CopyBtn = PlaceControl<TButton>(this, this, 94, 408, 56, 25, "Copy");
  PasteBtn = PlaceControl<TButton>(this, this, 156, 408, 56, 25, "Paste");
  DefBtn->OnClick = [this](TControl* s) { DefBtnClick(s); };
  CopyBtn->OnClick = [this](TControl* s) { CopyFrmtBtnClick(s); };
  PasteBtn->OnClick = [this](TControl* s) { PasteFrmtBtnClick(s); };

  // 2. Tags and the undefined state.
  const std::pair<TControl*, int32_t> tags[] = {
      {FontNameEdt, caFont},           {FontNameLstBx, caFont},          {FontSizeEdt, caSize},
      {FontSizeLstBx, caSize},         {ColorCmbBx, caColor},            {HighlightCmbBx, caHighlight},
      {UStyleCmbBx, caUnderline},      {UColorCmbBx, caUnderlineColor},  {CharScaleUpDnEdt, caHorzScale},
      {IntervalTypeCmbBx, caSpacing},  {IntervalValUpDnEdt, caSpacing},  {LocatTypeCmbBx, caVertOffset},
      {LocatValUpDnEdt, caVertOffset}, {KerningUpDnEdt, caKerning}};
  const bool undefined = (Options & kFontDlgUndefined) != 0;
  if (undefined)
    SetUndefValPopupMenu =
        UndefinedStateMenu(this, undefTarget_, [this](TControl* target) { SetUndefValMenuItemClick(target); });
  // With these tags a click in the undefined-state menu knows which attribute to clear. Where two
  // controls share an attribute, they carry the same tag.
  for (const auto& [control, tag] : tags) {
    control->Tag = tag;
    if (undefined) control->SetPopupMenu(SetUndefValPopupMenu);
  }
  for (TCheckBox* c : {BoldChkBx, ItalicChkBx, StrikeChkBx, DblStrikeChkBx, SuperChkBx, SubChkBx, SmallCapsChkBx,
                       AllCapsChkBx, ShadowChkBx, OutlineChkBx, EmbossChkBx, EngraveChkBx, KerningChkBx}) {
    // The grayed state can be chosen when the dialog allows undefined values, or when this
    // attribute came in undefined, so that the user can return to it. This is decided once, from
    // the values at the start.
    c->SetAllowGrayed(undefined || Values[static_cast<size_t>(c->Tag)] == U);
    if (undefined) c->SetPopupMenu(SetUndefValPopupMenu);
  }
  // 3. The lists; a double click is OK.
  if (TFontManager* fonts = FontManager()) fonts->FillFontNameList(*FontNameLstBx->Items(), false);
  // Sizes come in half points: 21 is listed as "10.5" and 24 as "12". The number itself goes along
  // as the item's object, so reading and finding a size needs no parsing of text.
  for (int32_t half : EditOptions().FontSizes()) {
    const std::string text = half % 2 ? std::to_string(half / 2) + ".5" : std::to_string(half / 2);
    FontSizeLstBx->Items()->AddObject(text, TList::FromInt(half));
  }
  for (TListBox* list : {FontNameLstBx, FontSizeLstBx}) {
    list->OnClick = [this](TControl* s) { ControlChange(s); };
    list->OnDblClick = [this](TControl*) { DlgButtonClick(DlgButtons()->Button(dbOK)); };
  }
  FontNameEdt->OnChange = [this](TControl* s) {
    // While the user types, the refresh caused by ControlChange must not write the name back into
    // the box or select a list item. The flag holds exactly as long as that call.
    typingName_ = true;
    ControlChange(s);
    typingName_ = false;
  };
  for (TComboBox* b : std::initializer_list<TComboBox*>{ColorCmbBx, HighlightCmbBx, UStyleCmbBx, UColorCmbBx,
                                                        IntervalTypeCmbBx, LocatTypeCmbBx})
    b->OnChange = [this](TControl* s) { ControlChange(s); };
  // 5. The kerning edit starts at the font size.
  KerningUpDnEdt->SetValue(Values[caSize] == U ? 100 : Values[caSize] * 5);
  // 7. The numeric edits.
  for (TValidationEdit* e : std::initializer_list<TValidationEdit*>{FontSizeEdt, CharScaleUpDnEdt, IntervalValUpDnEdt,
                                                                    KerningUpDnEdt, LocatValUpDnEdt}) {
    // The manager decides for each registered edit whether it may be read or written, which keeps
    // half-typed numbers from being overwritten.
    DlgFormManager.AddEdit(e);
    e->OnValueChanged = [this](TControl* s) { ControlChange(s); };
  }
  DlgFormManager.OnSetDataToControls = [this] { DlgFormManagerSetDataToControls(); };
  DlgFormManager.OnGetDataFromControls = [this](TControl* s) { DlgFormManagerGetDataFromControls(s); };
  DlgFormManager.SetDataToControls();
  SetActiveControl(FontNameEdt);
}

void TFontFormatForm::ControlChange(TControl* sender) { DlgFormManager.ControlChanged(sender); }

int32_t TFontFormatForm::ReadCheck(TCheckBox* box) const {
  // A grayed box reads as U; the show helper of the refresh turns U back into gray.
  switch (box->State()) {
    case cbChecked: return 1;
    case cbUnchecked: return 0;
    default: return U;
  }
}

void TFontFormatForm::DlgFormManagerGetDataFromControls(TControl* sender) {
  // Reads the controls into Values. Where several controls share an attribute or exclude each
  // other, sender tells which one the user touched, and that one wins.
  DlgFormManager.ProtectInvalidEdits();
  const bool undefined = (Options & kFontDlgUndefined) != 0;
  TCharFormat& v = Values;
  // 1. The name.
  if (sender == FontNameEdt) {
    // Typing changes only FontName; the font index follows in InputValid, or in PreviewFont for
    // the preview.
    FontName = FontNameEdt->GetCaption();
    // Scroll the list to the first name starting with the typed text.
    TStrings& names = *FontNameLstBx->Items();
    // Compares the typed text with the start of each name, ignoring case, and scrolls to the first
    // that fits without selecting it. An empty text fits the first name and scrolls to the top.
    for (int32_t i = 0; i < names.GetCount(); ++i) {
      const std::string& name = names.Get(i);
      if (name.size() >= FontName.size() &&
          std::equal(FontName.begin(), FontName.end(), name.begin(),
                     [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); })) {
        FontNameLstBx->SetTopIndex(i);
        break;
      }
    }
    // With undefined values allowed, an emptied name box means that the font is left undefined.
    if (undefined && FontName.empty()) v[caFont] = U;
  } else if (sender == FontNameLstBx) {
    const int32_t index = FontNameLstBx->GetItemIndex();
    if (index >= 0) {
      FontName = FontNameLstBx->Items()->Get(index);
      if (TFontManager* fonts = FontManager()) {
        // With no font set, one already registered under the name is used, or else a new one is
        // registered without a character set. With a font set, its character set is kept for the
        // new name.
        if (v[caFont] == U) {
          v[caFont] = fonts->RegisteredFontIndex(FontName);
          if (v[caFont] < 0) v[caFont] = fonts->RegisterFont(FontName, U, false);
        } else {
          v[caFont] = fonts->RegisterFont(FontName, fonts->CharSet(v[caFont]), false);
        }
      }
    }
  } else {
    FontName = FontNameEdt->GetCaption();
    if (undefined && FontName.empty()) v[caFont] = U;
  }
  // 2. The size.
  if (sender == FontSizeLstBx) {
    const int32_t index = FontSizeLstBx->GetItemIndex();
    // The object holds half points, so no conversion is needed. AllowUpdate then lets the refresh
    // write the size box, which was not the control touched.
    if (index >= 0) v[caSize] = static_cast<int32_t>(TList::ToInt(FontSizeLstBx->Items()->GetObject(index)));
    DlgFormManager.AllowUpdate(FontSizeEdt);
  } else if (DlgFormManager.CanGetEdit(FontSizeEdt)) {
    // Tenths to half points, rounded: 10.5 points is 105 and gives 21; 12.3 points is 123 and
    // gives 25, that is 12.5.
    v[caSize] = TenthsToHalfPoints(FontSizeEdt->Value());
  } else if (undefined && ShowsNothing(FontSizeEdt)) {
    v[caSize] = U;
  }
  // 3. Colours and the underline kind.
  v[caColor] = FontBoxColor(ColorCmbBx);
  v[caHighlight] = FontBoxColor(HighlightCmbBx);
  v[caUnderlineColor] = FontBoxColor(UColorCmbBx);
  const int32_t kind = UStyleCmbBx->GetItemIndex();
  // No selected item gives -1. That leaves the earlier kind alone unless undefined values are
  // allowed.
  if (kind >= 0 && kind < 18) v[caUnderline] = kUnderlineKinds[kind];
  else if (undefined) v[caUnderline] = U;
  // 4. Bold, italic and the strikeouts.
  v[caBold] = ReadCheck(BoldChkBx);
  v[caItalic] = ReadCheck(ItalicChkBx);
  v[caStrike] = ReadCheck(StrikeChkBx);
  v[caDoubleStrike] = ReadCheck(DblStrikeChkBx);
  // Of the two strikeouts the one just clicked stays and the other goes.
  if (v[caStrike] == 1 && v[caDoubleStrike] == 1) {
    if (sender == StrikeChkBx) v[caDoubleStrike] = 0;
    else if (sender == DblStrikeChkBx) v[caStrike] = 0;
  }
  // 5. The script.
  if (sender == SuperChkBx || sender == SubChkBx) {
    auto* box = static_cast<TCheckBox*>(sender);
    const int32_t state = ReadCheck(box);
    // Checking gives 1 for superscript or 2 for subscript and so replaces the other. Unchecking
    // gives 0, and a grayed box gives U.
    v[caScript] = state == U ? U : state == 1 ? (sender == SuperChkBx ? 1 : 2) : 0;
  }
  // 6. The capitals.
  if (sender == SmallCapsChkBx || sender == AllCapsChkBx) {
    auto* box = static_cast<TCheckBox*>(sender);
    const int32_t mine = sender == SmallCapsChkBx ? caSmallCaps : caAllCaps;
    const int32_t other = mine == caSmallCaps ? caAllCaps : caSmallCaps;
    const int32_t state = ReadCheck(box);
    // Checking one kind of capitals clears the other. Otherwise the other follows the new state
    // only when undefined values are allowed, so that both turn gray or clear together.
    v[mine] = state;
    if (state == 1) v[other] = 0;
    else if (undefined) v[other] = state;
  }
  // 7. Shadow and outline.
  if (sender == ShadowChkBx || sender == OutlineChkBx) {
    const int32_t attr = sender == ShadowChkBx ? caShadow : caOutline;
    v[attr] = ReadCheck(static_cast<TCheckBox*>(sender));
    // Shadow and outline can stand together, but both exclude emboss and engrave. A grayed state
    // says nothing definite and clears nothing.
    if (v[attr] != U) {
      v[caEmboss] = 0;
      v[caEngrave] = 0;
    }
    if (v[attr] == 1 && v[caColor] == kWhite) v[caColor] = kAutoColor;
  }
  // 8. Emboss and engrave.
  if (sender == EmbossChkBx || sender == EngraveChkBx) {
    const int32_t attr = sender == EmbossChkBx ? caEmboss : caEngrave;
    v[attr] = ReadCheck(static_cast<TCheckBox*>(sender));
    // Emboss and engrave exclude each other as well as shadow and outline.
    if (v[attr] != U) {
      v[caShadow] = 0;
      v[caOutline] = 0;
      v[attr == caEmboss ? caEngrave : caEmboss] = 0;
    }
    // Embossed or engraved text in the automatic colour is turned white. When the effect goes,
    // white becomes automatic again.
    if (v[attr] == 1 && v[caColor] == kAutoColor) v[caColor] = kWhite;
    else if (v[attr] != 1 && v[caColor] == kWhite) v[caColor] = kAutoColor;
  }
  // 9. The scale.
  if (DlgFormManager.CanGetEdit(CharScaleUpDnEdt)) v[caHorzScale] = CharScaleUpDnEdt->Value();
  else if (undefined && ShowsNothing(CharScaleUpDnEdt)) v[caHorzScale] = U;
  // 10. The spacing.
  if (sender == IntervalTypeCmbBx) {
    // A new type keeps the amount and changes the sign: from -30, "Expanded" gives 30 and "Normal"
    // gives 0. With no amount yet, 20 is taken. No selected item leaves the value as it is.
    const int32_t amount = v[caSpacing] == U || v[caSpacing] == 0 ? 20 : std::abs(v[caSpacing]);
    const int32_t item = IntervalTypeCmbBx->GetItemIndex();
    v[caSpacing] = item == 0 ? 0 : item == 1 ? amount : item == 2 ? -amount : v[caSpacing];
    DlgFormManager.AllowUpdate(IntervalValUpDnEdt);
  } else if (DlgFormManager.CanGetEdit(IntervalValUpDnEdt)) {
    v[caSpacing] = IntervalValUpDnEdt->Value() * 20 / 100;
  } else if (undefined && ShowsNothing(IntervalValUpDnEdt) && sender == IntervalValUpDnEdt) {
    v[caSpacing] = U;
  }
  // 11. The position.
  if (sender == LocatTypeCmbBx) {
    // Works like the spacing type, with 3 as the first amount.
    const int32_t amount = v[caVertOffset] == U || v[caVertOffset] == 0 ? 3 : std::abs(v[caVertOffset]);
    const int32_t item = LocatTypeCmbBx->GetItemIndex();
    v[caVertOffset] = item == 0 ? 0 : item == 1 ? amount : item == 2 ? -amount : v[caVertOffset];
    DlgFormManager.AllowUpdate(LocatValUpDnEdt);
  } else if (DlgFormManager.CanGetEdit(LocatValUpDnEdt)) {
    v[caVertOffset] = LocatValUpDnEdt->Value();
  }
  // 12. Kerning.
  if (sender == KerningChkBx) {
    const int32_t state = ReadCheck(KerningChkBx);
    // Checking the box makes the current font size the smallest size to kern, or 20 half points
    // (10 points) when the size is undefined. The edit is then allowed to show it.
    v[caKerning] = state == U ? U : state == 0 ? 0 : v[caSize] == U ? 20 : v[caSize];
    DlgFormManager.AllowUpdate(KerningUpDnEdt);
  } else if (DlgFormManager.CanGetEdit(KerningUpDnEdt)) {
    v[caKerning] = TenthsToHalfPoints(KerningUpDnEdt->Value());
  }
}

void TFontFormatForm::DlgFormManagerSetDataToControls() {
  // Shows Values in the controls and changes nothing in them. Edits are written only where the
  // manager allows it, so the box being typed in is left alone.
  const bool undefined = (Options & kFontDlgUndefined) != 0;
  const TCharFormat& v = Values;
  // 1. The name.
  if (!typingName_ && FontNameEdt->GetCaption() != FontName) FontNameEdt->SetCaption(FontName);
  if (!typingName_) FontNameLstBx->SetItemIndex(FontNameLstBx->Items()->IndexOf(FontName));
  // 2. The size.
  if (DlgFormManager.CanSetEdit(FontSizeEdt) || (undefined && v[caSize] == U))
    ShowEditValue(FontSizeEdt, v[caSize] == U ? U : v[caSize] * 5);
  // Looks for the size by its half points. A size that is not in the list leaves no item selected.
  FontSizeLstBx->SetItemIndex(v[caSize] == U ? -1 : FontSizeLstBx->Items()->IndexOfObject(TList::FromInt(v[caSize])));
  // 3. Colours and the underline.
  ShowFontBoxColor(ColorCmbBx, v[caColor]);
  ShowFontBoxColor(HighlightCmbBx, v[caHighlight]);
  ShowFontBoxColor(UColorCmbBx, v[caUnderlineColor]);
  UStyleCmbBx->SetItemIndex(v[caUnderline] == U ? -1 : UnderlineItem(v[caUnderline]));
  const uint32_t text = 0;  // the default text colour
  // An automatic underline takes the text's colour, so the swatch of "Auto" shows that colour, or
  // the default one when the text colour is automatic or undefined.
  UColorCmbBx->Pal().Specials[0].Display =
      v[caColor] == U || v[caColor] == kAutoColor ? text : static_cast<uint32_t>(v[caColor]);
  // An underline colour makes sense only with an underline; with undefined values allowed it can
  // be set on its own.
  UColorCmbBx->SetEnabled(undefined || (v[caUnderline] != 0 && v[caUnderline] != U));
  UColorCmbBx->Invalidate();
  // 4. Check boxes.
  auto show = [](TCheckBox* box, int32_t value, int32_t on) {
    // The third argument is the value that checks the box. A caScript of 2 therefore leaves
    // superscript unchecked and checks subscript, while U grays both.
    box->SetState(value == U ? cbGrayed : value == on ? cbChecked : cbUnchecked);
  };
  show(BoldChkBx, v[caBold], 1);
  show(ItalicChkBx, v[caItalic], 1);
  show(StrikeChkBx, v[caStrike], 1);
  show(DblStrikeChkBx, v[caDoubleStrike], 1);
  show(SuperChkBx, v[caScript], 1);
  show(SubChkBx, v[caScript], 2);
  show(SmallCapsChkBx, v[caSmallCaps], 1);
  show(AllCapsChkBx, v[caAllCaps], 1);
  show(ShadowChkBx, v[caShadow], 1);
  show(OutlineChkBx, v[caOutline], 1);
  show(EmbossChkBx, v[caEmboss], 1);
  show(EngraveChkBx, v[caEngrave], 1);
  // 5. The spacing page.
  if (DlgFormManager.CanSetEdit(CharScaleUpDnEdt)) ShowEditValue(CharScaleUpDnEdt, v[caHorzScale]);
  const int32_t spacing = v[caSpacing];
  // The list shows the sign and the box the amount: -30 selects "Compressed" and puts 150 in the
  // box. Zero and undefined both leave the box empty.
  IntervalTypeCmbBx->SetItemIndex(spacing == U ? -1 : spacing > 0 ? 1 : spacing < 0 ? 2 : 0);
  if (DlgFormManager.CanSetEdit(IntervalValUpDnEdt)) {
    if (spacing == U || spacing == 0) IntervalValUpDnEdt->SetEmpty(true);
    else ShowEditValue(IntervalValUpDnEdt, std::abs(spacing) * 5);
  }
  const int32_t offset = v[caVertOffset];
  // As for spacing, but the amount is shown without conversion.
  LocatTypeCmbBx->SetItemIndex(offset == U ? -1 : offset > 0 ? 1 : offset < 0 ? 2 : 0);
  if (DlgFormManager.CanSetEdit(LocatValUpDnEdt)) {
    if (offset == U || offset == 0) LocatValUpDnEdt->SetEmpty(true);
    else ShowEditValue(LocatValUpDnEdt, std::abs(offset));
  }
  const int32_t kerning = v[caKerning];
  if (DlgFormManager.CanSetEdit(KerningUpDnEdt)) {
    if (kerning == U || kerning == 0) KerningUpDnEdt->SetEmpty(true);
    else ShowEditValue(KerningUpDnEdt, kerning * 5);
  }
  KerningChkBx->SetState(kerning == U ? cbGrayed : kerning != 0 ? cbChecked : cbUnchecked);
  // 6.
  PasteBtn->SetEnabled(FormatBrush().CharFormatCopied);
  // Last, so that every refresh of the controls also brings the preview up to date.
  RenderFontPreview();
}

void TFontFormatForm::RenderFontPreview() {
  // Builds a small document, formats it with Values and paints its first line into PreviewBitmap.
  // The document belongs to previewer and goes with it at the end.
  const int32_t width = PreviewImg->Width(), height = PreviewImg->Height();
  if (PreviewBitmap.Width() != width || PreviewBitmap.Height() != height) PreviewBitmap.SetSize(width, height);
  if (!PreviewBitmap.Context()) return;
  // 1. A new document with its hidden window, on a page as wide as pages go, without margins.
  TDocPreviewer previewer;
  previewer.Document = std::make_unique<TDoc>(false);
  TDoc& doc = *previewer.Document;
  if (!doc.Window) {  // nothing paints without one
    // Emptying the bitmap drops the old picture. The next call sees a different size and tries
    // again from the start.
    PreviewBitmap.SetSize(0, 0);
    PreviewImg->Invalidate();
    return;
  }
  doc.ViewMode = vmDraft;
  doc.InitNewDocument();
  if (const TSection* section = doc.SectionOfParagraph(0)) {
    TPageSetup setup = section->PageSetup;
    // 22 inches of 1440 units each make 31680. Together with zero margins this leaves the sample
    // room to stay on one line.
    setup.PageWidth = kPreviewPageWidth;
    setup.MarginLeft = setup.MarginRight = setup.MarginTop = setup.MarginBottom = 0;
    const TDocRange all{DocPosAt(0, 0), DocPosAt(doc.MainLastParagraph(), 0)};
    doc.PerformAction(kActPageSetup, TActionArgs().Add(&setup).Add(&all));
  }
  // 2. The text, as UTF-16 bytes.
  const std::u16string sample = FontPreviewSample(FontName);
  // The action takes its text as bytes, two for each UTF-16 unit, and ifUnicode says so.
  const std::string bytes(reinterpret_cast<const char*>(sample.data()), sample.size() * sizeof(char16_t));
  const uint16_t insertFlags = ifUnicode;
  doc.PerformAction(kActInsertText, TActionArgs().Add(&bytes).Add(&insertFlags));
  // 3. Centred, in the dialog's values; "(Any)" highlight is drawn as none.
  const TDocRange text{DocPosAt(0, 0), DocPosAt(0, doc.ParLength(0) - 1)};
  // Starts from a format with every value mixed, so that the alignment is the one thing set.
  TParFormat centred = MixedParFormat();
  centred[paAlignment] = kCentredAlignment;
  doc.PerformAction(kActFormatParagraphs, TActionArgs().AddNil().Add(&text).Add(&centred));
  TCharFormat format = Values;
  // Values may still hold the previous font while a name is being typed, so the preview works out
  // its own without changing Values.
  format[caFont] = PreviewFont();
  if (format[caHighlight] == kAnyHighlight) format[caHighlight] = kAutoColor;
  format[caLanguage] = U;
  doc.PerformAction(kActFormatFont, TActionArgs().AddNil().Add(&text).Add(&format));
  // 4. The first line in the middle, on the scheme's background, framed.
  previewer.Loaded = true;
  const bool underlined = Values[caUnderline] != 0 && Values[caUnderline] != U;
  previewer.PaintFirstLine(PreviewBitmap, underlined);
  const TRect frame{0, 0, width, height};
  // Drawn after the text so that the frame lies on top.
  gdi::FrameRect(PreviewBitmap.Context(), &frame, ColorManager().ActivePalette()[cePageBorder].Brush());
  // GDI may hold back drawing calls; the flush has them carried out before the bitmap is used.
  gdi::GdiFlush();
  previewer.Close();
  PreviewImg->Invalidate();
}

int32_t TFontFormatForm::PreviewFont() const {
  const int32_t font = Values[caFont];
  TFontManager* fonts = FontManager();
  // The stored font is right when no name is given or when it already bears the name, compared
  // without regard to case.
  if (!fonts || FontName.empty() || (font != U && CompareStrLocaleNoCase(fonts->FontDisplayName(font), FontName) == 0)) return font;
  // A typed name: the font registered under it, else the installed family of that name
  // (registered as a click in the list would); a name of neither keeps the face shown.
  if (const int32_t registered = fonts->RegisteredFontIndex(FontName); registered >= 0) return registered;
  if (fonts->FamilyIndex(FontName) < 0) return font;
  return fonts->RegisterFont(FontName, font == U ? U : fonts->CharSet(font), false);
}

// Clears the attribute belonging to the control the menu was opened on. A tag outside the
// attribute range is ignored.
void TFontFormatForm::SetUndefValMenuItemClick(TControl* target) {
  if (!target) return;
  const int32_t tag = target->Tag;
  if (tag < 0 || tag >= kCharAttrCount) return;
  Values[static_cast<size_t>(tag)] = U;
  // The name has to go too, or InputValid would set the font again from it. ReplaceData then
  // brings the controls in line.
  if (tag == caFont) FontName.clear();
  DlgFormManager.ReplaceData();
}

// Must succeed before Values is used outside the dialog, as it turns FontName into the index kept
// there. The index is stored only if the name is accepted; otherwise the name box gets the focus.
// An empty name skips the check only when undefined values are allowed. The numeric edits are
// checked afterwards.
bool TFontFormatForm::InputValid() {
  if (TFontManager* fonts = FontManager()) {
    int32_t index = Values[caFont];
    if (!(FontName.empty() && (Options & kFontDlgUndefined))) {
      if (!fonts->ValidateFontName(index, FontName)) {
        FontNameEdt->SetFocus();
        return false;
      }
      Values[caFont] = index;
    }
  }
  return DlgFormManager.ValidateAll();
}

void TFontFormatForm::DefBtnClick(TControl*) {
  if (!InputValid()) return;
  DlgFormManager.SetDataToControls();
  // The callback captures a copy by value and does not depend on the form. The language is set to
  // U because the dialog offers no choice for it.
  TCharFormat format = Values;
  format[caLanguage] = U;
  ApplyToDefaultTemplate(kDefaultFontQuestion, [format](TDoc& doc) {
    const TDocRange range = GetMainTextRange(doc);
    FormatFont(doc, nullptr, &range, format);
  });
}

void TFontFormatForm::CopyFrmtBtnClick(TControl*) {
  if (!InputValid()) return;
  // Values goes into the shared brush only after validation, so a copied format has its font
  // resolved. The refresh afterwards enables the Paste button.
  FormatBrush().CharFormat = Values;
  FormatBrush().CharFormatCopied = true;
  DlgFormManager.SetDataToControls();
  DocFormHost().InvalidateUI();  // Paste font format becomes available
}

void TFontFormatForm::PasteFrmtBtnClick(TControl*) {
  Values = FormatBrush().CharFormat;
  // The name is derived again from the pasted font. The old name would otherwise win over the
  // pasted index at the next InputValid.
  FontName = Values[caFont] != U && FontManager() ? FontManager()->FontDisplayName(Values[caFont]) : std::string();
  DlgFormManager.ReplaceData();
}

void TFontFormatForm::DlgButtonClick(TControl* sender) {
  // Only OK is checked, so Cancel works with invalid input too. The result mrNone keeps the dialog
  // open for a correction.
  if (OkButton(sender) && !InputValid()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

// Expects a form that InputValid has passed. The language comes out as U, so the caller's change
// leaves it alone.
void TakeFontFormatValues(const TFontFormatForm& form, TCharFormat& values) {
  values = form.Values;
  values[caLanguage] = U;
}

// Returns true and fills values only after OK; any other way out leaves them as they were passed
// in.
bool ExecuteFontFormatDialog(TCharFormat& values, int32_t options, int32_t helpContext) {
  TFontFormatForm form(nullptr, values, helpContext, options);
  if (form.ShowModal() != mrOk) return false;
  TakeFontFormatValues(form, values);
  return true;
}

}  // namespace qv
