/*
 * Builds the Table Properties dialog in code and lets the user edit a private copy of a table's
 * row formats. Changes to the controls arrive in one handler, which writes them into the model and
 * then refills the controls from it, while a flag keeps that refilling from counting as user
 * input. Typed widths are held back until another control is used or the dialog is accepted. The
 * border painter and the shading choice work on the same model, for the selected cells or the
 * whole table. The caller gets the rows back on OK, and the Default button writes them to a file
 * of their own, from which nothing returns to the model.
 */
#include "dialogs/TableProps.h"

#include <algorithm>
#include <filesystem>

#include "dialogs/DialogParts.h"
#include "dialogs/TableDialogs.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/SectionSteps.h"
#include "document/model/ColorManager.h"
#include "document/model/DocServices.h"
#include "document/model/Document.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/FormatText.h"
#include "foundation/CodePages.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/Units.h"
#include "formats/rtf/SaveCommands.h"
#include "framework/CaptionFit.h"
#include "framework/DialogBuild.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/Window.h"

namespace qv {

namespace {

using namespace dialog_parts;

// The hook lives in a function static, so it exists from the first call on, whichever code asks
// first. The returned reference lets the setter replace it in place; an empty hook means the
// border buttons get no pictures.
std::function<void(int32_t, TBitmap&)>& TableGlyphHookSlot() {
  static std::function<void(int32_t, TBitmap&)> hook;
  return hook;
}

constexpr uint8_t kTpActFormatFont = 2, kTpActInsertTable = 61, kTpActFormatRows = 63;

// The default table's file: a document without window whose first paragraph is 10 pt, holding
// a table of the rows whose empty cells carry the character formatting at the start of the
// source table's cells, in order.
bool WriteDefaultTableFile(TDoc& source, const std::vector<TRowFormat>& rows) {
  // Without rows there is no table to write, so the file is left unwritten and the caller gets
  // false.
  if (rows.empty()) return false;
  std::vector<TCharFormat> cellFormats;
  // The source table is found from the start of the first selected range, or from the caret when
  // nothing is selected. If that paragraph lies outside a table, no cell formats are collected and
  // the new cells keep the 10 pt text.
  const int32_t anchor = source.HasSelection() ? source.Selection->Range(0).Start.Par : source.Caret.Par;
  if (anchor >= 0 && anchor < source.ParCount() && IsTableParagraph(source, anchor))
    for (const TRowInfo& info : TableRowInfos(source, anchor))
      for (const TDocRange& cell : info.Cells) cellFormats.push_back(CharFormatAt(source, cell.Start));
  TDoc doc(true);
  doc.InitNewDocument();
  // Starting from a mixed format leaves the other attributes alone, so the action changes just the
  // size. Sizes count in half points: 20 is 10 pt.
  TCharFormat tenPoints = MixedCharFormat();
  tenPoints[caSize] = 20;
  const TDocRange first{DocPosAt(0, 0), DocPosAt(0, doc.ParLength(0))};
  doc.PerformAction(kTpActFormatFont, TActionArgs().AddNil().Add(&first).Add(&tenPoints));
  // Row by row from the last, each before the ones made: one table of the rows' cell counts.
  for (size_t i = rows.size(); i-- > 0;) {
    // Each row goes in at the very start of the document, so the selection left by the last
    // insertion must be given up and the caret put back. For three rows the insertions run 2, 1, 0
    // and the finished table reads 0, 1, 2.
    if (doc.HasSelection()) CollapseSelection(doc, 0);
    doc.Caret = DocPosAt(0, 0);
    doc.Anchor = doc.Caret;
    // The arguments are passed by address, so both numbers need to be variables that live through
    // the call. The clamp keeps a row with no cells, or with too many, insertable.
    const int32_t one = 1, columns = std::clamp(rows[i].CellCount, 1, kMaxCells);
    doc.PerformAction(kTpActInsertTable, TActionArgs().Add(&one).Add(&columns));
  }
  // The insertions must have joined into one table with as many rows as asked for. Otherwise the
  // formats could not be paired with the rows by index, and nothing is saved.
  const std::vector<TRowInfo> made = TableRowInfos(doc, 0);
  if (made.size() != rows.size()) return false;
  TFormatRowsRequest request;
  for (size_t i = 0; i < made.size(); ++i) {
    request.Rows.push_back(made[i].Row);
    request.Formats.push_back(rows[i]);
  }
  doc.PerformAction(kTpActFormatRows, TActionArgs().Add(&request));
  // Counts cells in reading order, the same order in which the source's formats were collected.
  // When the new table has more cells than formats, the rest keep what they have.
  size_t k = 0;
  for (const TRowInfo& info : TableRowInfos(doc, 0))
    for (const TDocRange& cell : info.Cells) {
      if (k < cellFormats.size()) {
        TCharFormat format = cellFormats[k];
        // The cells are still empty, so the format is applied from the cell's start to the end of
        // its paragraph, where later typing will pick it up.
        const TDocRange mark{cell.Start, DocPosAt(cell.Start.Par, doc.ParLength(cell.Start.Par))};
        doc.PerformAction(kTpActFormatFont, TActionArgs().AddNil().Add(&mark).Add(&format));
      }
      ++k;
    }
  doc.FormatCode = fcRtf;
  return SaveAs(doc, DefaultTablePath(), false) == srSaved;
}

// Starts out with the built-in writer; the setter below may put another one in its place.
TDefaultTableWriter& DefaultTableWriterSlot() {
  static TDefaultTableWriter writer = &WriteDefaultTableFile;
  return writer;
}

// Lengths are edited as whole hundredths of the user's unit: with inches, 1440 twips become 100
// and show as 1.00. One hundredth of an inch is 14.4 twips, so going there and back need not give
// the same twips. This is why an edit writes to the model when the user changes it and not when it
// is merely shown.
int32_t TpToUnit(int32_t twips) { return TwipsToUnit100(twips, UserUnit()); }
int32_t TpToTwips(int32_t value) { return Unit100ToTwips(value, UserUnit()); }

// The name is the second entry of the width kind lists, after "Percent". A unit without a case of
// its own reads as centimeters.
const char* TpUnitName(int unit) {
  switch (unit) {
    case muInches: return "Inches";
    case muPoints: return "Points";
    case muPicas: return "Picas";
    case muMillimetres: return "Millimeters";
    default: return "Centimeters";
  }
}

// The two conversions below are each other's inverse. A grey box stands for rows or cells that
// differ, and must survive the trip unchanged so that the difference is not flattened.
TCheckBoxState TpBoxState(TTriState state) {
  return state == tsGrey ? cbGrayed : state == tsTicked ? cbChecked : cbUnchecked;
}

TTriState TpTriState(TCheckBoxState state) {
  return state == cbGrayed ? tsGrey : state == cbChecked ? tsTicked : tsClear;
}

// A length edit in hundredths of the user's unit, from min to max twips.
TUpDownEdit* TpLengthEdit(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, int32_t minTwips,
                          int32_t maxTwips) {
  TUpDownEdit* edit = PlaceLengthEdit(owner, parent, left, top, 80);
  // A negative limit is converted as a positive length and negated afterwards, so that limits of
  // the same size on both sides of zero come out symmetric whatever the rounding does.
  edit->Min = minTwips < 0 ? -TpToUnit(-minTwips) : TpToUnit(minTwips);
  edit->Max = TpToUnit(maxTwips);
  return edit;
}

// The width box's kind: percent shows "%" with one decimal, the unit two.
void TpSetWidthKind(TUpDownEdit* edit, bool percent, int32_t minTenths, int32_t maxTenths) {
  // Percentages are kept in tenths, so limits of 50 and 2000 mean 5.0% to 200.0%, and a step of 10
  // is one percent. In the other kind the same step of 10 is 0.10 of the unit. The limits must
  // change together with the digits, since a number that is fine as a percentage may be out of
  // range as a length.
  if (percent) {
    edit->SetNrOfDigitsAfterSeparator(1);
    edit->SetTailString("%");
    edit->Min = minTenths;
    edit->Max = maxTenths;
    edit->Increment = 10;
  } else {
    edit->SetNrOfDigitsAfterSeparator(2);
    edit->SetTailString(UnitSuffix(UserUnit()));
    edit->Min = TpToUnit(kMinCellWidth);
    edit->Max = TpToUnit(kMaxTableLength);
    edit->Increment = 10;
  }
}

}  // namespace

void SetTableGlyphHook(std::function<void(int32_t id, TBitmap& glyph)> hook) { TableGlyphHookSlot() = std::move(hook); }

// An empty writer brings the built-in one back, so a caller that replaced it can undo that without
// knowing the function.
void SetDefaultTableWriter(TDefaultTableWriter writer) {
  DefaultTableWriterSlot() = writer ? std::move(writer) : TDefaultTableWriter(&WriteDefaultTableFile);
}

// One record shared by all openings of the dialog: the constructor reads the page and the two
// scopes from it and a successful CanClose stores them. It lasts as long as the program runs.
TTablePropsMemory& TablePropsMemory() {
  static TTablePropsMemory memory;
  return memory;
}

// ---- Construction ----

TTablePropsForm::TTablePropsForm(TComponent* owner, TDoc* doc, TTablePropsModel model)
    : TStdDlgForm(owner), Model(std::move(model)), Doc(doc) {
  // The constructor lays out the controls but shows no table values; UpdateControls(nullptr) has
  // to be called before the dialog is displayed. The general change handlers are attached near the
  // end, after the edits have been given their limits and the lists their items.
  SetCaption("Table Properties");
  SetHelpContext(37630);
  SetClientSize(402, 343);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  // The time source, in milliseconds, for telling a short press in the border painter from a long
  // one. It is a replaceable member, so the press length can be controlled from outside.
  Clock = [] { return win::GetTickCount(); };

  PageControl = PlaceControl<TPageControl>(this, this, 8, 8, 386, 298);
  // The order of the captions must match the tp constants that index Pages, here and when the
  // opening page is chosen.
  for (const char* caption : {"Table", "Row", "Column", "Cell", "Borders", "Shading"}) {
    auto* sheet = new TTabSheet(this);
    sheet->SetCaption(caption);
    sheet->SetPageControl(PageControl);
    Pages.push_back(sheet);
  }
  const std::string unitName = TpUnitName(UserUnit());
  auto onChange = [this](TControl* s) { ControlChange(s); };

  // Table.
  TTabSheet* page = Pages[tpTable];
  TableWidthEdt = TpLengthEdit(this, page, 70, 12, kMinCellWidth, kMaxTableLength);
  PlaceLabel(this, page, 10, 15, "&Width:", TableWidthEdt);
  // Entry 0 is percent and entry 1 the user's unit in the three width kind lists. The handlers
  // test for index 0, so the order must not change.
  TableWidthCmbBx = PlaceList(this, page, 170, 12, 110, {"Percent", unitName.c_str()});
  auto* alignBox = PlaceControl<TGroupBox>(this, page, 10, 44, 360, 74, "Alignment");
  TableLAlignRadBtn = PlaceControl<TRadioButton>(this, alignBox, 10, 20, 80, 17, "&Left");
  TableCAlignRadBtn = PlaceControl<TRadioButton>(this, alignBox, 100, 20, 80, 17, "&Center");
  TableRAlignRadBtn = PlaceControl<TRadioButton>(this, alignBox, 190, 20, 80, 17, "&Right");
  // The indent may be negative, which lets the table start to the left of the margin.
  LeftIndentEdt = TpLengthEdit(this, alignBox, 130, 44, -kMaxTableLength, kMaxTableLength);
  PlaceLabel(this, alignBox, 10, 47, "&Indent from left:", LeftIndentEdt);
  auto* marginBox = PlaceControl<TGroupBox>(this, page, 10, 126, 360, 80, "Default cell margins");
  DefLMarginEdt = TpLengthEdit(this, marginBox, 60, 20, 0, kMaxTableLength);
  PlaceLabel(this, marginBox, 10, 23, "L&eft:", DefLMarginEdt);
  DefTMarginEdt = TpLengthEdit(this, marginBox, 240, 20, 0, kMaxTableLength);
  PlaceLabel(this, marginBox, 190, 23, "&Top:", DefTMarginEdt);
  DefRMarginEdt = TpLengthEdit(this, marginBox, 60, 48, 0, kMaxTableLength);
  PlaceLabel(this, marginBox, 10, 51, "Ri&ght:", DefRMarginEdt);
  DefBMarginEdt = TpLengthEdit(this, marginBox, 240, 48, 0, kMaxTableLength);
  PlaceLabel(this, marginBox, 190, 51, "&Bottom:", DefBMarginEdt);

  // Row.
  page = Pages[tpRow];
  PrevRowBtn = PlaceControl<TButton>(this, page, 10, 10, 90, 23, "<< &Previous");
  RowLbl = PlaceLabel(this, page, 110, 14, "");
  RowLbl->SetAutoSize(false);
  RowLbl->SetBounds(110, 14, 150, 17);
  RowLbl->SetAlignment(taCenter);
  RowLbl->Font().ApplyStyleBits(static_cast<uint8_t>(RowLbl->Font().StyleBits() | fsBold));
  NextRowBtn = PlaceControl<TButton>(this, page, 270, 10, 90, 23, "&Next >>");
  RowHeightChkBx = PlaceControl<TCheckBox>(this, page, 10, 50, 120, 17, "Specify &height:");
  // Entry 1 means an exact height. The model's common height carries the same choice in its sign:
  // a negative height is exact, a positive one a minimum.
  RowHeightCmbBx = PlaceList(this, page, 135, 48, 90, {"at least", "exactly"});
  RowHeightEdt = TpLengthEdit(this, page, 235, 48, 0, kMaxTableLength);
  // The caption states the opposite of the control's name: a tick means that the row may break
  // across pages, and it goes to SetAllowBreak as it stands, without being inverted.
  CantSplitChkBx = PlaceControl<TCheckBox>(this, page, 10, 84, 350, 17, "Allow row to &break across pages");
  HeaderRowChkBx = PlaceControl<TCheckBox>(this, page, 10, 108, 350, 17, "&Repeat as header row at the top of each page");

  // Column.
  page = Pages[tpColumn];
  PrevColBtn = PlaceControl<TButton>(this, page, 10, 10, 90, 23, "<< &Previous");
  ColLbl = PlaceLabel(this, page, 110, 14, "");
  ColLbl->SetAutoSize(false);
  ColLbl->SetBounds(110, 14, 150, 17);
  ColLbl->SetAlignment(taCenter);
  ColLbl->Font().ApplyStyleBits(static_cast<uint8_t>(ColLbl->Font().StyleBits() | fsBold));
  NextColBtn = PlaceControl<TButton>(this, page, 270, 10, 90, 23, "&Next >>");
  ColWidthEdt = TpLengthEdit(this, page, 70, 50, kMinCellWidth, kMaxTableLength);
  PlaceLabel(this, page, 10, 53, "&Width:", ColWidthEdt);
  ColWidthCmbBx = PlaceList(this, page, 170, 50, 110, {"Percent", unitName.c_str()});

  // Cell.
  page = Pages[tpCell];
  CellWidthEdt = TpLengthEdit(this, page, 70, 12, kMinCellWidth, kMaxTableLength);
  PlaceLabel(this, page, 10, 15, "&Width:", CellWidthEdt);
  CellWidthCmbBx = PlaceList(this, page, 170, 12, 110, {"Percent", unitName.c_str()});
  auto* valignBox = PlaceControl<TGroupBox>(this, page, 10, 44, 360, 48, "Vertical alignment");
  CellTAlignRadBtn = PlaceControl<TRadioButton>(this, valignBox, 10, 20, 80, 17, "&Top");
  CellCAlignRadBtn = PlaceControl<TRadioButton>(this, valignBox, 100, 20, 80, 17, "&Center");
  CellBAlignRadBtn = PlaceControl<TRadioButton>(this, valignBox, 190, 20, 80, 17, "&Bottom");
  auto* cellMarginBox = PlaceControl<TGroupBox>(this, page, 10, 100, 360, 104, "Margins");
  SameAsTableChkBx = PlaceControl<TCheckBox>(this, cellMarginBox, 10, 20, 250, 17, "&Same as the whole table");
  CellLMarginEdt = TpLengthEdit(this, cellMarginBox, 60, 44, 0, kMaxTableLength);
  PlaceLabel(this, cellMarginBox, 10, 47, "L&eft:", CellLMarginEdt);
  CellTMarginEdt = TpLengthEdit(this, cellMarginBox, 240, 44, 0, kMaxTableLength);
  PlaceLabel(this, cellMarginBox, 190, 47, "&Top:", CellTMarginEdt);
  CellRMarginEdt = TpLengthEdit(this, cellMarginBox, 60, 72, 0, kMaxTableLength);
  PlaceLabel(this, cellMarginBox, 10, 75, "Ri&ght:", CellRMarginEdt);
  CellBMarginEdt = TpLengthEdit(this, cellMarginBox, 240, 72, 0, kMaxTableLength);
  PlaceLabel(this, cellMarginBox, 190, 75, "&Bottom:", CellBMarginEdt);

  // Borders.
  page = Pages[tpBorders];
  // Continuation cells are not counted, so a selection of one cell and two continuations of it
  // still reads "current cell". The same result names the scope on the Shading page.
  const bool oneCell = std::count_if(Model.SelectedCells.begin(), Model.SelectedCells.end(),
                                     [this](const TCellRef& c) { return !Model.IsContinuation(c); }) <= 1;
  BorderCmbBx = PlaceList(this, page, 170, 3, 190, {oneCell ? "current cell" : "selected cells", "whole table"});
  PlaceLabel(this, page, 10, 6, "&Modify borders of:", BorderCmbBx);
  BorderWidthCmbBx = PlaceControl<TComboBox>(this, page, 170, 27, 190, 21);
  // The open list's items are 28 pixels high; the field is a line of text, as high as the
  // other boxes of the page, so that it stays clear of the colour box below it.
  BorderWidthCmbBx->OnMeasureItem = [this](TControl*, int32_t index, int32_t& height) {
    if (index < 0) height = CaptionTextSize(BorderWidthCmbBx, "0").cy;
  };
  BorderWidthCmbBx->SetStyle(csOwnerDrawFixed);
  BorderWidthCmbBx->SetItemHeight(28);
  // The items are added in the order of kBorderWidths, so an item's index is also its index in
  // that table. Drawing, reading the chosen width and selecting a width all rely on this.
  BorderWidthCmbBx->SetDropDownCount(9);
  // The items in the system code page (they are drawn from the table's own texts).
  for (const TBorderWidthItem& item : kBorderWidths)
    BorderWidthCmbBx->Items()->AddObject(WideToSystemText(Utf8ToWide(item.Text)), TList::FromInt(item.Twips));
  // The texts are right-aligned in a column as wide as the widest of them, and a sample bar fills
  // the rest. In an item 190 pixels wide with a 40-pixel column, the text ends at 45 and the bar
  // runs from 60 to 180. An index outside the table leaves just the background.
  BorderWidthCmbBx->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
    TCanvas& c = BorderWidthCmbBx->Canvas();
    c.FillRectangle(rect);
    if (index < 0 || index >= static_cast<int32_t>(kBorderWidths.size())) return;
    int32_t column = 0;
    for (const TBorderWidthItem& item : kBorderWidths) column = std::max(column, c.MeasureWideTextWidth(Utf8ToWide(item.Text)));
    const std::u16string text = Utf8ToWide(kBorderWidths[static_cast<size_t>(index)].Text);
    const int32_t textHeight = c.MeasureTextHeight("0");
    const int32_t middle = rect.Top + rect.Height() / 2;
    c.TextOutWide(rect.Left + 5 + column - c.MeasureWideTextWidth(text), middle - textHeight / 2, text);
    const TBorderWidthItem& item = kBorderWidths[static_cast<size_t>(index)];
    // At least one pixel, so that the thinnest widths still show a line. The bar is centred on the
    // text: 3 pixels around a middle of 100 cover 99 to 101.
    const int32_t thickness = std::max(1, TwipsToScreenPixels(item.Twips));
    const TRect bar{rect.Left + 5 + column + 15, middle - thickness / 2, rect.Right - 10, middle - thickness / 2 + thickness};
    c.Brush().ApplyColor(c.Font().ColorValue());
    if (bar.Right > bar.Left) c.FillRectangle(bar);
  };
  PlaceLabel(this, page, 10, 31, "Border &width to apply:", BorderWidthCmbBx);
  BorderColorCmbBx = PlaceControl<TColorPalComboBox>(this, page, 170, 54, 190, 21);
  // The first special entry stands for the automatic colour. It is displayed in the system's text
  // colour, while the value stored on choosing it remains kAutoColor.
  BorderColorCmbBx->Pal().Specials[0].Caption = "Auto";
  BorderColorCmbBx->Pal().Specials[0].Display = gdi::GetSysColor(gdi::COLOR_WINDOWTEXT);
  BorderColorCmbBx->Pal().CurrentColor = static_cast<uint32_t>(kAutoColor);
  PlaceLabel(this, page, 10, 57, "Border &color to apply:", BorderColorCmbBx);
  PlaceLabel(this, page, 10, 81, "Click below to apply borders:");
  BorderPaintBox = PlaceControl<TPaintBox>(this, page, 10, 94, 360, 145);
  // Painting just copies the finished picture. DrawBorderPainterPreview renders it, so a change to
  // borders, scope or hovered slot has to go through there to become visible.
  BorderPaintBox->OnPaint = [this](TControl*) {
    if (!Picture.IsEmpty()) BorderPaintBox->Canvas().DrawGraphic(0, 0, &Picture);
  };
  BorderPaintBox->OnMouseMove = [this](TControl*, TShiftState, int32_t x, int32_t y) { BorderPaintBoxMouseMove(x, y); };
  // Just the left button is timed, because the length of its press decides between applying a
  // border and picking one up.
  BorderPaintBox->OnMouseDown = [this](TControl*, TMouseButton button, TShiftState, int32_t, int32_t) {
    if (button == mbLeft) BorderPaintBoxMouseDown();
  };
  BorderPaintBox->OnMouseUp = [this](TControl*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
    if (button != mbRight) return;
    // The menu wants screen coordinates, while the mouse event gives them relative to the paint
    // box. The entries are enabled by hand just before the menu opens, since that depends on the
    // hovered slot and on what was copied.
    const TPoint at = BorderPaintBox->ClientToScreen(TPoint{x, y});
    BorderPopupMenuPopup();
    BorderPopupMenu->Popup(at.X, at.Y);
  };
  // The click takes the way of the other controls, so that a held-back width is applied before the
  // border and the controls are refilled after it.
  BorderPaintBox->OnClick = [this](TControl* s) { ControlChange(s); };
  static constexpr const char* kButtonHints[] = {"Remove all borders", "Set inside borders", "Set outside borders",
                                                 "Set all borders"};
  // Square buttons that hold their pictures whole: the frame takes 2 pixels on each side and a
  // pressed button moves its picture by one more.
  int32_t borderButtonSize = 24;
  // A sample picture gives the size: 16 pixels need 22 and leave the button at 24, while 20 pixels
  // raise it to 26. The larger dimension counts, because the button is square.
  if (TableGlyphHookSlot()) {
    TBitmap picture;
    TableGlyphHookSlot()(BorderButtonImage(0, 1, 1), picture);
    borderButtonSize = std::max(borderButtonSize, std::max(picture.WidthValue(), picture.HeightValue()) + 6);
  }
  for (int32_t tag = 0; tag < 4; ++tag) {
    auto* button = PlaceControl<TSpeedButton>(this, page, 10, 94 + 145 + 10, borderButtonSize, borderButtonSize);
    button->Tag = tag;
    button->SetHint(kButtonHints[tag]);
    // The handler captures the button's number instead of reading Tag, because
    // DrawBorderPainterPreview later overwrites Tag with the number of the picture shown.
    button->OnClick = [this, tag](TControl*) { BorderButtonClick(tag); };
    BorderBtns[static_cast<size_t>(tag)] = button;
  }
  BorderPopupMenu = new TPopupMenu(this);
  static constexpr const char* kMenuTexts[] = {"Copy Border", "Copy All Borders", "-", "Paste Border", "Paste All Borders"};
  // Entry 2 is the separator, so the commands are 0, 1, 3 and 4. BorderMenuItemClick and
  // BorderPopupMenuPopup use the same numbers.
  for (int32_t tag = 0; tag < 5; ++tag) {
    auto* item = new TMenuItem(this);
    item->SetCaption(kMenuTexts[tag]);
    item->Tag = tag;
    item->OnClick = [this, tag](TComponent*) { BorderMenuItemClick(tag); };
    BorderPopupMenu->Items()->Add(item);
    BorderMenuItems[static_cast<size_t>(tag)] = item;
  }

  // Shading.
  page = Pages[tpShading];
  ShadingCmbBx = PlaceList(this, page, 170, 8, 190, {oneCell ? "current cell" : "selected cells", "whole table"});
  PlaceLabel(this, page, 10, 11, "&Modify shading of:", ShadingCmbBx);
  // A palette of fewer than 50 colours is laid out on the page itself, a larger one goes into a
  // drop-down box. Just one of the two controls is created, so code that touches them has to test
  // the pointers.
  const bool grid = OptionsHolder().Data().Palette.size() < 50;
  if (grid) {
    ShadingColorPal = PlaceControl<TColorPal>(this, page, 10, 94, 360, 145);
    ShadingColorPal->Specials[0].Caption = "(None)";
    ShadingColorPal->Specials[0].Display = gdi::GetSysColor(gdi::COLOR_WINDOW);
    ShadingColorPal->OnSelect = [this](TControl*) { ShadingColorChosen(ShadingColorPal->CurrentColor); };
    ShadingColorPal->Rebuild();
  } else {
    ShadingColorCmbBx = PlaceControl<TColorPalComboBox>(this, page, 170, 36, 190, 21);
    ShadingColorCmbBx->Pal().Specials[0].Caption = "(None)";
    ShadingColorCmbBx->Pal().Specials[0].Display = gdi::GetSysColor(gdi::COLOR_WINDOW);
    ShadingColorCmbBx->OnChange = [this](TControl*) { ShadingColorChosen(ShadingColorCmbBx->Color()); };
  }

  // The Borders page holds the painter's buttons whole: the dialog grows by what they would
  // reach below the page.
  if (const int32_t below = BorderBtns[0]->Top() + BorderBtns[0]->Height() + 4 - PageControl->GetDisplayRect().Height();
      below > 0) {
    // With 24-pixel buttons at 249 the page needs 277 pixels; a page that offers 270 makes the
    // dialog and the page control 7 higher. The standard buttons are rebuilt for the new height,
    // and the Default button is placed after this so that it lands on the final bottom edge.
    SetClientHeight(GetClientHeight() + below);
    PageControl->SetHeight(PageControl->Height() + below);
    DlgButtons()->RebuildButtons();
  }
  DefBtn = PlaceControl<TButton>(this, this, 8, GetClientHeight() - 33, 80, 25, "Default...");
  DefBtn->OnClick = [this](TControl* s) { DefBtnClick(s); };
  // The Default button closes the default-table document before replacing its file. When the
  // dialog is open on that very document, this would take away the document it is working on.
  if (Doc && Doc->FileName == DefaultTablePath()) DefBtn->SetEnabled(false);

  // Every number edit goes through the manager; every control reports its changes.
  for (TUpDownEdit* e : {TableWidthEdt, LeftIndentEdt, DefLMarginEdt, DefTMarginEdt, DefRMarginEdt, DefBMarginEdt,
                         RowHeightEdt, ColWidthEdt, CellWidthEdt, CellLMarginEdt, CellTMarginEdt, CellRMarginEdt,
                         CellBMarginEdt}) {
    DlgFormManager.AddEdit(e);
    e->OnValueChanged = onChange;
  }
  // The shading colour controls are missing from these lists on purpose: they call
  // ShadingColorChosen directly, which does its own marking and updating.
  for (TComboBox* b : {TableWidthCmbBx, RowHeightCmbBx, ColWidthCmbBx, CellWidthCmbBx, BorderCmbBx, BorderWidthCmbBx,
                       static_cast<TComboBox*>(BorderColorCmbBx), ShadingCmbBx})
    b->OnChange = onChange;
  for (TButtonControl* b : std::initializer_list<TButtonControl*>{
           TableLAlignRadBtn, TableCAlignRadBtn, TableRAlignRadBtn, RowHeightChkBx, CantSplitChkBx, HeaderRowChkBx,
           CellTAlignRadBtn, CellCAlignRadBtn, CellBAlignRadBtn, SameAsTableChkBx, PrevRowBtn, NextRowBtn, PrevColBtn,
           NextColBtn})
    b->OnClick = onChange;

  // Opening: the remembered page, or for the first three pages the one the selection calls for.
  TTablePropsMemory& memory = TablePropsMemory();
  // The stored page is clamped before it is used as an index. A remembered Table page gives way to
  // Column for a block of cells, or to Row for whole rows, while a remembered Cell, Borders or
  // Shading page is kept whatever is selected.
  int32_t index = std::clamp(memory.Page, 0, static_cast<int32_t>(Pages.size()) - 1);
  if (index <= tpColumn) {
    if (Model.CellBlockSelected) index = tpColumn;
    else if (Model.WholeRowsSelected) index = tpRow;
  }
  // With a block of cells selected, both scopes start at the selected cells, even if the whole
  // table was chosen last time. Otherwise the remembered scope could spread a change beyond the
  // block.
  if (Model.CellBlockSelected) memory.BorderScope = memory.ShadingScope = 0;
  // The lists already have their change handlers, so the flag is needed to keep these presets from
  // being taken for user changes.
  filling_ = true;
  BorderCmbBx->SetItemIndex(std::clamp(memory.BorderScope, 0, 1));
  ShadingCmbBx->SetItemIndex(std::clamp(memory.ShadingScope, 0, 1));
  filling_ = false;
  PageControl->SetActivePage(Pages[static_cast<size_t>(index)]);
}

// ---- Changes ----

void TTablePropsForm::ApplyWidthEdit(TValidationEdit* edit) {
  // An invalid number leaves the model as it was; CanClose reports it when the user presses OK. A
  // valid one is read in the kind its list shows: 255 is 25.5% or 2.55 units, and just the latter
  // is converted to twips. A column width goes to the cells of the selected columns, a cell width
  // to the selected cells alone.
  if (!edit->IsValid()) return;
  if (edit == TableWidthEdt) {
    const bool percent = TableWidthCmbBx->GetItemIndex() == 0;
    Model.SetTableWidth(percent ? edit->Value() : TpToTwips(edit->Value()), percent);
  } else {
    TComboBox* kind = edit == ColWidthEdt ? ColWidthCmbBx : CellWidthCmbBx;
    // Without a chosen kind, as for cells of mixed kinds, the number has no meaning and is not
    // applied.
    if (kind->GetItemIndex() < 0) return;
    const bool percent = kind->GetItemIndex() == 0;
    const std::vector<TCellRef> cells = edit == ColWidthEdt ? Model.SelectedColumnCells() : Model.SelectedCells;
    Model.SetCellWidths(cells, percent ? edit->Value() : TpToTwips(edit->Value()), percent);
  }
}

// Applies the width edit that was held back, if there is one, and tells whether there was. The
// pending mark is removed first, even if the number turns out invalid, so that the next
// UpdateControls treats the edit like the others again.
bool TTablePropsForm::ApplyPendingWidth() {
  TValidationEdit* edit = PendingWidthEdit;
  if (!edit) return false;
  PendingWidthEdit = nullptr;
  ApplyWidthEdit(edit);
  return true;
}

// The common handler for user changes: it records the control as changed, passes its value to the
// model and refills the other controls. CanClose later checks just the edits recorded here, so one
// the user did not touch cannot block OK.
void TTablePropsForm::ControlChange(TControl* sender) {
  if (filling_ || !sender) return;
  // A width being typed is noted and not applied yet. Otherwise typing 25 would first set a width
  // of 2 and reshape the table before the second digit arrives.
  if (sender == TableWidthEdt || sender == ColWidthEdt || sender == CellWidthEdt) {
    Changed.insert(sender);
    PendingWidthEdit = static_cast<TValidationEdit*>(sender);
    return;
  }
  if (PendingWidthEdit && PendingWidthEdit != sender) ApplyPendingWidth();
  Changed.insert(sender);
  // UpdateControls asks CanSetEdit before it writes to an edit, and this call comes first so that
  // the refilling at the end respects what the user has typed. AllowUpdate lifts the protection
  // for an edit whose number must change, as when its kind is switched from percent to a unit.
  DlgFormManager.ProtectInvalidEdits();
  auto valid = [](TUpDownEdit* e) { return e->IsValid() && !e->Empty(); };
  if (sender == TableWidthCmbBx) {
    Model.SetWidthKind(TableWidthCmbBx->GetItemIndex() == 0);
    DlgFormManager.AllowUpdate(TableWidthEdt);
  } else if (sender == TableLAlignRadBtn || sender == TableCAlignRadBtn || sender == TableRAlignRadBtn) {
    // A radio button may also report being switched off. Just the one that is now checked may set
    // the alignment.
    if (!static_cast<TRadioButton*>(sender)->Checked()) return;
    Model.SetAlignment(sender == TableLAlignRadBtn ? 0 : sender == TableCAlignRadBtn ? 1 : 2);
  } else if (sender == LeftIndentEdt) {
    if (valid(LeftIndentEdt)) Model.SetIndent(TpToTwips(LeftIndentEdt->Value()));
  } else if (sender == DefLMarginEdt || sender == DefTMarginEdt || sender == DefRMarginEdt || sender == DefBMarginEdt) {
    auto* e = static_cast<TUpDownEdit*>(sender);
    const int32_t side = e == DefLMarginEdt ? 0 : e == DefTMarginEdt ? 1 : e == DefRMarginEdt ? 2 : 3;
    if (valid(e)) Model.SetDefaultMargin(side, TpToTwips(e->Value()));
  } else if (sender == PrevRowBtn || sender == NextRowBtn) {
    // The row controls are refilled just on a full update or when this flag is set. Without it
    // they would keep showing the values of the row that was left. The column buttons set it too,
    // since they change which rows are selected.
    MoveToRow(sender == PrevRowBtn ? Model.PreviousRow() : Model.NextRow());
    refreshRows_ = true;
  } else if (sender == RowHeightChkBx) {
    const TTriState state = TpTriState(RowHeightChkBx->State());
    if (state == tsTicked) {
      // The height is taken from the edit when it holds a valid number, else it starts at 0. The
      // kind comes from the list beside it, where entry 1 is exact.
      Model.SetHeightState(tsClear);
      Model.SetHeight(valid(RowHeightEdt) ? TpToTwips(RowHeightEdt->Value()) : 0, RowHeightCmbBx->GetItemIndex() == 1);
    } else {
      Model.SetHeightState(state);
    }
  } else if (sender == RowHeightCmbBx) {
    Model.SetHeightExactly(RowHeightCmbBx->GetItemIndex() == 1);
  } else if (sender == RowHeightEdt) {
    if (valid(RowHeightEdt)) Model.SetHeight(TpToTwips(RowHeightEdt->Value()), RowHeightCmbBx->GetItemIndex() == 1);
  } else if (sender == CantSplitChkBx) {
    Model.SetAllowBreak(TpTriState(CantSplitChkBx->State()));
  } else if (sender == HeaderRowChkBx) {
    Model.SetHeader(TpTriState(HeaderRowChkBx->State()));
  } else if (sender == PrevColBtn || sender == NextColBtn) {
    MoveToColumn(sender == PrevColBtn ? Model.PreviousColumn() : Model.NextColumn());
    refreshRows_ = true;
  } else if (sender == ColWidthCmbBx) {
    Model.SetRelativeWidth(Model.SelectedColumnCells(), ColWidthCmbBx->GetItemIndex() == 0);
    DlgFormManager.AllowUpdate(ColWidthEdt);
  } else if (sender == CellWidthCmbBx) {
    Model.SetRelativeWidth(Model.SelectedCells, CellWidthCmbBx->GetItemIndex() == 0);
    DlgFormManager.AllowUpdate(CellWidthEdt);
  } else if (sender == CellTAlignRadBtn || sender == CellCAlignRadBtn || sender == CellBAlignRadBtn) {
    if (!static_cast<TRadioButton*>(sender)->Checked()) return;
    Model.SetVerticalAlignment(sender == CellTAlignRadBtn ? 0 : sender == CellCAlignRadBtn ? 1 : 2);
  } else if (sender == SameAsTableChkBx) {
    // A grey box means that the selected cells differ, and is not written to them. The four margin
    // edits are released, because their values follow from the new state of the box.
    if (SameAsTableChkBx->State() != cbGrayed) Model.SetSameAsTable(SameAsTableChkBx->Checked());
    for (TUpDownEdit* e : {CellLMarginEdt, CellTMarginEdt, CellRMarginEdt, CellBMarginEdt}) DlgFormManager.AllowUpdate(e);
  } else if (sender == CellLMarginEdt || sender == CellTMarginEdt || sender == CellRMarginEdt || sender == CellBMarginEdt) {
    auto* e = static_cast<TUpDownEdit*>(sender);
    const int32_t side = e == CellLMarginEdt ? 0 : e == CellTMarginEdt ? 1 : e == CellRMarginEdt ? 2 : 3;
    if (valid(e)) Model.SetCellMargin(side, TpToTwips(e->Value()));
  } else if (sender == BorderPaintBox) {
    BorderPaintBoxClick();
  } else if (sender == ShadingColorCmbBx) {
    ShadingColorChosen(ShadingColorCmbBx->Color());
    return;
  }
  UpdateControls(sender);
}

// Selects a whole row in the model and, with a document, in the text as well, so that the user
// sees which row the page describes. An index outside the table changes nothing.
void TTablePropsForm::MoveToRow(int32_t row) {
  if (row < 0 || row >= static_cast<int32_t>(Model.Rows.size())) return;
  std::vector<TCellRef> cells;
  for (int32_t c = 0; c < Model.Rows[row].CellCount; ++c) cells.push_back(TCellRef{row, c});
  Model.SelectCells(cells);
  if (!Doc) return;
  const int32_t anchor = Doc->HasSelection() ? Doc->Selection->Range(0).Start.Par : Doc->Caret.Par;
  const std::vector<TRowInfo> infos = TableRowInfos(*Doc, anchor);
  // The document may hold fewer rows than the model. The model's selection has moved by then, and
  // the one in the text stays where it was.
  if (row >= static_cast<int32_t>(infos.size())) return;
  const TRowInfo& info = infos[static_cast<size_t>(row)];
  Doc->Caret = DocPosAt(info.FirstPar, 0);
  Doc->Anchor = Doc->Caret;
  SetSelection(*Doc, info.FirstPar, 0, info.EndPar, Doc->ParLength(info.EndPar), 0);
  if (IDocLayout* layout = DocLayout()) layout->ScrollToCaret(*Doc, 4);
}

// Selects the cells whose two edges both match the column's within the tolerance. A cell that
// starts at the column's left edge but runs on across the next column is left out, because its
// right edge does not match.
void TTablePropsForm::MoveToColumn(int32_t column) {
  const std::vector<TTableColumn> columns = Model.Columns();
  if (column < 0 || column >= static_cast<int32_t>(columns.size())) return;
  const TTableColumn& target = columns[static_cast<size_t>(column)];
  std::vector<TCellRef> cells;
  for (int32_t r = 0; r < static_cast<int32_t>(Model.Rows.size()); ++r)
    for (int32_t c = 0; c < Model.Rows[r].CellCount; ++c)
      if (CoordsWithinTolerance(Model.CellLeft(r, c), target.Left) &&
          CoordsWithinTolerance(Model.Rows[r].Cells[c].RightEdge, target.Right))
        cells.push_back(TCellRef{r, c});
  Model.SelectCells(cells);
  if (!Doc) return;
  const int32_t anchor = Doc->HasSelection() ? Doc->Selection->Range(0).Start.Par : Doc->Caret.Par;
  // The document's selection can be moved just from inside a table; otherwise the model alone
  // moves to the new column.
  if (!IsTableParagraph(*Doc, anchor)) return;
  TDocRange table;
  GetTableRange(*Doc, anchor, table);
  TPooledFragment fragment(GetColumnCellsFragment(*Doc, table, kMixed, target.Left, target.Right, kMixed));
  NormalizeSelectionFragment(*Doc, *fragment);
  if (fragment->Count() == 0) return;
  // The selection is assigned directly instead of through SetSelection as for a row, since a
  // column is made of separate ranges. So the caret, the current formats and the repaint are
  // looked after here.
  Doc->Selection->Assign(*fragment);
  Doc->Caret = Doc->Selection->Range(0).Start;
  Doc->Anchor = Doc->Caret;
  UpdateCurrentFormats(*Doc);
  if (Doc->Window) Doc->Window->Repaint();
  if (IDocLayout* layout = DocLayout()) layout->ScrollToCaret(*Doc, 4);
}

// ---- Showing the values ----

void TTablePropsForm::FillWidthBox(TUpDownEdit* edit, TComboBox* kind, const std::vector<TCellRef>& cells) {
  const int32_t k = TTablePropsModel::WidthKindOf(Model, cells);
  const int32_t width = Model.CommonWidth(cells);
  // A width still being typed, and its kind, must not be overwritten before it is applied.
  if (edit == PendingWidthEdit) return;
  // The cells mix percentages and lengths, so no single number would describe them. The edit stays
  // disabled until the user picks one kind for all of them in the list.
  if (k < 0) {
    kind->SetItemIndex(-1);
    edit->SetEnabled(false);
    if (DlgFormManager.CanSetEdit(edit)) ShowEditValue(edit, kMixed);
    return;
  }
  kind->SetItemIndex(k == 1 ? 0 : 1);
  edit->SetEnabled(true);
  // Limits of 10 and 1000 tenths allow a cell 1.0% to 100.0%, while the table itself may have 5.0%
  // to 200.0%. The kind is set before the value so that the value meets the right limits and
  // digits.
  TpSetWidthKind(edit, k == 1, 10, 1000);
  if (!DlgFormManager.CanSetEdit(edit)) return;
  if (width == kMixed) {
    edit->SetValue(edit->Min);
    ShowEditValue(edit, kMixed);
  } else {
    ShowEditValue(edit, k == 1 ? Model.WidthTenths(width) : TpToUnit(width));
  }
}

// Refills the controls from the model. The sender is the control that caused the change, and its
// own edit is spared so that the text is not rewritten under the user's cursor; nullptr asks for a
// full fill. The earlier flag is put back at the end instead of being cleared, so a call from
// inside another filling does not end that one early.
void TTablePropsForm::UpdateControls(TControl* sender) {
  const bool wasFilling = filling_;
  filling_ = true;
  auto show = [&](TValidationEdit* e, int32_t value) {
    if (e != sender && e != PendingWidthEdit && DlgFormManager.CanSetEdit(e)) ShowEditValue(e, value);
  };
  // 1. Table.
  const bool percent = Model.PercentWidth();
  if (sender != TableWidthEdt && TableWidthEdt != PendingWidthEdit) {
    TableWidthCmbBx->SetItemIndex(percent ? 0 : 1);
    TpSetWidthKind(TableWidthEdt, percent, 50, 2000);
    show(TableWidthEdt, percent ? Model.TableWidthTenths() : TpToUnit(Model.TableWidth()));
  }
  // The first row speaks for the whole table here, and likewise for the default margins below.
  const int32_t alignment = Model.Rows.empty() ? 0 : Model.Rows[0].RowAlignment;
  TableLAlignRadBtn->SetChecked(alignment == 0);
  TableCAlignRadBtn->SetChecked(alignment == 1);
  TableRAlignRadBtn->SetChecked(alignment == 2);
  // The indent counts from the left margin, so it is offered just for a left-aligned table.
  // CanClose skips it for the same reason.
  LeftIndentEdt->SetEnabled(alignment == 0);
  // The indent and the default margins are shown on a full fill alone; later they stay as the user
  // typed them.
  if (!sender && !Model.Rows.empty()) {
    show(LeftIndentEdt, TpToUnit(Model.TableLeft()));
    show(DefLMarginEdt, TpToUnit(Model.Rows[0].PaddingLeft));
    show(DefTMarginEdt, TpToUnit(Model.Rows[0].PaddingTop));
    show(DefRMarginEdt, TpToUnit(Model.Rows[0].PaddingRight));
    show(DefBMarginEdt, TpToUnit(Model.Rows[0].PaddingBottom));
  }
  // 2. Row.
  const bool manyRows = Model.Rows.size() > 1;
  PrevRowBtn->SetEnabled(manyRows);
  NextRowBtn->SetEnabled(manyRows);
  // The row controls are refilled when the rows change; the height's kind and edit follow
  // the box.
  if (!sender || refreshRows_) {
    RowLbl->SetCaption(Model.RowLabel());
    // The grey state is offered just where the document's rows differ. With equal rows the box
    // then switches between ticked and clear.
    RowHeightChkBx->SetAllowGrayed(Model.DocRowsDiffer(0));
    CantSplitChkBx->SetAllowGrayed(Model.DocRowsDiffer(1));
    HeaderRowChkBx->SetAllowGrayed(Model.DocRowsDiffer(2));
    const TTriState height = Model.HeightState();
    RowHeightChkBx->SetState(TpBoxState(height));
    const bool withHeight = height == tsTicked;
    // The sign of the height chooses the list entry and its absolute value goes into the edit:
    // -400 twips read "exactly" and 20 points.
    RowHeightCmbBx->SetItemIndex(withHeight && Model.CommonHeight() < 0 ? 1 : 0);
    DlgFormManager.AllowUpdate(RowHeightEdt);
    show(RowHeightEdt, withHeight ? TpToUnit(std::abs(Model.CommonHeight())) : 0);
    CantSplitChkBx->SetState(TpBoxState(Model.AllowBreakState()));
    HeaderRowChkBx->SetState(TpBoxState(Model.HeaderState()));
    HeaderRowChkBx->SetEnabled(Model.HeaderRowEnabled());
    refreshRows_ = false;
  }
  // Read from the box and not from the model, so that the two height controls follow each click on
  // it even when the rest of the row section is not refilled.
  const bool withHeight = RowHeightChkBx->State() == cbChecked;
  RowHeightCmbBx->SetEnabled(withHeight);
  RowHeightEdt->SetEnabled(withHeight);
  // 3. Column.
  const bool manyColumns = Model.Columns().size() > 1;
  PrevColBtn->SetEnabled(manyColumns);
  NextColBtn->SetEnabled(manyColumns);
  ColLbl->SetCaption(Model.ColumnLabel());
  // 4. Widths.
  if (sender != ColWidthEdt) FillWidthBox(ColWidthEdt, ColWidthCmbBx, Model.SelectedColumnCells());
  if (sender != CellWidthEdt) FillWidthBox(CellWidthEdt, CellWidthCmbBx, Model.SelectedCells);
  // 5. Cell.
  const int32_t valign = Model.CommonVerticalAlignment();
  CellTAlignRadBtn->SetChecked(valign == 0);
  CellCAlignRadBtn->SetChecked(valign == 1);
  CellBAlignRadBtn->SetChecked(valign == 2);
  if (valign < 0)
    for (TRadioButton* b : {CellTAlignRadBtn, CellCAlignRadBtn, CellBAlignRadBtn}) b->SetChecked(false);
  const TTriState same = Model.SameAsTableState();
  SameAsTableChkBx->SetAllowGrayed(same == tsGrey);
  SameAsTableChkBx->SetState(TpBoxState(same));
  TUpDownEdit* margins[] = {CellLMarginEdt, CellTMarginEdt, CellRMarginEdt, CellBMarginEdt};
  for (int32_t side = 0; side < 4; ++side) {
    TUpDownEdit* e = margins[side];
    // The cell's own margins can be edited just when the selected cells do not take the table's.
    // In the other states, and when the cells disagree, the edits show the mixed value instead of
    // a number.
    e->SetEnabled(same == tsClear);
    const int32_t value = Model.CommonCellMargin(side);
    show(e, same == tsClear && value != kMixed ? TpToUnit(value) : kMixed);
  }
  // 6. Borders.
  DrawBorderPainterPreview();
  // 7. Shading.
  const int32_t shading = Model.CommonShading(ShadingWholeTable());
  // Cells with different shadings mark no colour in the palette. ShadingColorChosen ignores this
  // same value, so it cannot be applied to the cells by accident.
  const uint32_t current = shading == kMixed ? kNoColor : static_cast<uint32_t>(shading);
  if (ShadingColorPal) {
    ShadingColorPal->CurrentColor = current;
    ShadingColorPal->Invalidate();
  }
  if (ShadingColorCmbBx) {
    ShadingColorCmbBx->Pal().CurrentColor = current;
    ShadingColorCmbBx->Invalidate();
  }
  filling_ = wasFilling;
}

// ---- The border painter ----

std::vector<TCellRef> TTablePropsForm::BorderScopeCells() const { return Model.ScopeCells(BorderWholeTable()); }

// Without a chosen item the width is 10 twips, half a point, the same start value as in
// DrawBorderPainterPreview.
int32_t TTablePropsForm::ChosenBorderWidth() const {
  const int32_t index = BorderWidthCmbBx->GetItemIndex();
  return index < 0 ? 10 : kBorderWidths[static_cast<size_t>(index)].Twips;
}

int32_t TTablePropsForm::ChosenBorderColor() const { return static_cast<int32_t>(BorderColorCmbBx->Color()); }

void TTablePropsForm::DrawBorderPainterPreview() {
  // Redrawing forgets a running press, so one that began on another slot counts as a short click.
  // The summary has to be made before the sample, the hint and the buttons, which are all drawn
  // from it.
  PressTime = 0;
  Summary = SummarizeBorders(Model.Rows, BorderScopeCells());
  // The width and colour start from the first slot with a real border.
  if (BorderWidthCmbBx->GetItemIndex() < 0) {
    // This runs while no width is chosen, so it presets the boxes once and later keeps the user's
    // choice. A border whose width is not in the list still gives its colour, while the list falls
    // back to item 1.
    int32_t width = 10, color = kAutoColor;
    for (const TTableBorder& slot : Summary.Slots)
      if (slot.Style >= 0 && slot.Style <= 254 && slot.Style != kBorderNone) {
        width = slot.Width;
        color = slot.Color;
        break;
      }
    int32_t item = 1;  // "½ pt"
    for (size_t i = 0; i < kBorderWidths.size(); ++i)
      if (kBorderWidths[i].Twips == width) item = static_cast<int32_t>(i);
    const bool wasFilling = filling_;
    filling_ = true;
    BorderWidthCmbBx->SetItemIndex(item);
    BorderColorCmbBx->Pal().CurrentColor = static_cast<uint32_t>(color);
    filling_ = wasFilling;
  }
  TBorderSampleColors colors;
  colors.Background = ColorManager().ActivePalette()[cePageBackground].Color();
  colors.Highlight = gdi::GetSysColor(gdi::COLOR_HIGHLIGHT);
  colors.Frame = gdi::GetSysColor(gdi::COLOR_GRAYTEXT);
  colors.Text = gdi::GetSysColor(gdi::COLOR_WINDOWTEXT);
  Sample = RenderBorderSample(BorderPaintBox->Width(), BorderPaintBox->Height(), Summary, HoveredSlot, colors);
  // A slot whose zone has no width does not exist in the current layout, as can happen after the
  // scope changes. It must not stay hovered, or a click would set a border the user cannot see;
  // 255 means no slot.
  if (HoveredSlot != 255 && Sample.Zones[static_cast<size_t>(HoveredSlot)].Right <= Sample.Zones[static_cast<size_t>(HoveredSlot)].Left)
    HoveredSlot = 255;
  Picture.ApplyPixelFormat(pf24bit);
  Picture.ApplySize(Sample.Width, Sample.Height);
  for (int32_t y = 0; y < Sample.Height; ++y) {
    uint8_t* line = Picture.ScanLine(y);
    if (!line) break;
    for (int32_t x = 0; x < Sample.Width; ++x) {
      const uint32_t p = Sample.Pixels[static_cast<size_t>(y) * Sample.Width + x];
      // The bitmap wants three bytes per pixel, the lowest byte first: 0x336699 is stored as 99,
      // 66, 33.
      line[x * 3] = static_cast<uint8_t>(p);
      line[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
      line[x * 3 + 2] = static_cast<uint8_t>(p >> 16);
    }
  }
  Picture.Changed();
  // The buttons show the pictures of the sample's layout; one cell hides the inner two.
  for (int32_t tag = 0; tag < 4; ++tag) {
    TSpeedButton* button = BorderBtns[static_cast<size_t>(tag)];
    const int32_t image = BorderButtonImage(tag, Summary.SampleRows, Summary.SampleColumns);
    button->SetVisible(image != 0);
    // The hook is asked just when the picture changes, with Tag remembering the number now shown.
    // This spares reloading the pictures on each mouse move across the slots.
    if (image != 0 && TableGlyphHookSlot() && button->Tag != image) {
      TableGlyphHookSlot()(image, button->GetGlyph());
      button->Tag = image;
      button->Invalidate();
    }
  }
  std::vector<TSpeedButton*> shown;
  for (TSpeedButton* b : BorderBtns)
    if (b->Visible()) shown.push_back(b);
  const int32_t size = BorderBtns[0]->Width();
  // The visible buttons are centred below the sample with gaps of one button's width. Four of 24
  // pixels take 4 * 48 - 24 = 168 and start at 10 + (360 - 168) / 2 = 106; two take 72 and start
  // at 154.
  const int32_t total = static_cast<int32_t>(shown.size()) * 2 * size - size;
  int32_t x = BorderPaintBox->Left() + (BorderPaintBox->Width() - total) / 2;
  for (TSpeedButton* b : shown) {
    b->SetLeft(x);
    x += 2 * size;
  }
  BorderPaintBox->SetHint(BorderPainterHint());
  BorderPaintBox->Invalidate();
}

std::string TTablePropsForm::BorderPainterHint() const {
  if (HoveredSlot == 255) return {};
  return BorderSlotHint(Summary.Slots[static_cast<size_t>(HoveredSlot)]);
}

void TTablePropsForm::BorderPaintBoxMouseMove(int32_t x, int32_t y) {
  const int32_t slot = SlotUnderCursor(Sample.Zones, HoveredSlot, x, y);
  // Movement within one slot stops here, so the sample is not rendered again for each mouse
  // message.
  if (slot == HoveredSlot) return;
  ApplyPendingWidth();
  // The new slot must be set before the update, which draws the highlight and makes the hint from
  // it. The old hint is cancelled because it describes the slot just left.
  HoveredSlot = slot;
  if (TApp* app = Application()) app->CancelHint();
  UpdateControls(BorderPaintBox);
}

void TTablePropsForm::BorderPaintBoxMouseDown() {
  PressTime = Clock();
  // Zero means that no press is running, so a clock that happens to read 0 is stored as 1.
  if (PressTime == 0) PressTime = 1;
}

void TTablePropsForm::BorderPaintBoxClick() {
  if (HoveredSlot == 255) return;
  const TTableBorder& slot = Summary.Slots[static_cast<size_t>(HoveredSlot)];
  // A press of up to one second applies the chosen border, and a longer one copies the slot's
  // border into the width and colour boxes. A click without a timed press counts as short.
  const bool quick = PressTime == 0 || Clock() - PressTime <= 1000;
  PressTime = 0;
  if (quick) {
    TBorderChange change;
    change.Width = ChosenBorderWidth();
    change.Color = ChosenBorderColor();
    // A click on a slot that already has exactly this line takes it away, so clicking twice sets
    // and removes it. If the style, width or colour differs, the slot gets the chosen line
    // instead. The bit is the slot's number: slot 2 gives 4.
    const bool same = slot.Style == 1 && slot.Width == change.Width && slot.Color == change.Color;
    (same ? change.Removed : change.Set) = 1u << HoveredSlot;
    ApplyBorders(Model.Rows, BorderScopeCells(), BorderWholeTable(), change);
    return;
  }
  // A long press picks the slot's border up.
  if (slot.Style < 1 || slot.Style > 254) return;
  const bool wasFilling = filling_;
  filling_ = true;
  for (size_t i = 0; i < kBorderWidths.size(); ++i)
    if (kBorderWidths[i].Twips == slot.Width) BorderWidthCmbBx->SetItemIndex(static_cast<int32_t>(i));
  BorderColorCmbBx->Pal().CurrentColor = static_cast<uint32_t>(slot.Color);
  BorderColorCmbBx->Invalidate();
  filling_ = wasFilling;
}

// Applies one of the four presets: the button's number decides which slots are set or removed, the
// boxes give width and colour. The paint box is recorded as the changed control, as for a click on
// the sample.
void TTablePropsForm::BorderButtonClick(int32_t tag) {
  ApplyPendingWidth();
  TBorderChange change = BorderButtonChange(tag);
  change.Width = ChosenBorderWidth();
  change.Color = ChosenBorderColor();
  ApplyBorders(Model.Rows, BorderScopeCells(), BorderWholeTable(), change);
  Changed.insert(BorderPaintBox);
  UpdateControls(BorderPaintBox);
}

void TTablePropsForm::BorderPopupMenuPopup() {
  const TBorderClipboard& clip = BorderClipboard();
  const bool hovered = HoveredSlot != 255;
  // A slot whose cells differ has no single border to copy. Pasting is offered to match what was
  // copied: one border needs a hovered slot to go to, a full set does not, and at least one copied
  // record must hold a border.
  BorderMenuItems[0]->SetEnabled(hovered && Summary.Slots[static_cast<size_t>(HoveredSlot == 255 ? 0 : HoveredSlot)].Style != kMixed);
  BorderMenuItems[1]->SetEnabled(true);
  BorderMenuItems[3]->SetEnabled(clip.Single && hovered && clip.Records[0].Style >= 0);
  BorderMenuItems[4]->SetEnabled(!clip.Single &&
                                 std::any_of(clip.Records.begin(), clip.Records.end(),
                                             [](const TTableBorder& b) { return b.Style >= 0; }));
}

void TTablePropsForm::BorderMenuItemClick(int32_t tag) {
  TBorderClipboard& clip = BorderClipboard();
  switch (tag) {
    case 0:
      if (HoveredSlot == 255) return;
      // A single border is kept in record 0, and Single tells the paste which way to read the
      // records. Pasting leaves record 0 as it is, so the same border can be pasted into several
      // slots in turn.
      clip.Records[0] = Summary.Slots[static_cast<size_t>(HoveredSlot)];
      clip.Single = true;
      return;
    case 1:
      clip.Records = Summary.Slots;
      clip.Single = false;
      return;
    case 3:
    case 4: {
      ApplyPendingWidth();
      TBorderChange change;
      change.FromClipboard = true;
      if (tag == 3) {
        if (HoveredSlot == 255) return;
        // The single border goes to the hovered slot's record and is pasted from there.
        clip.Records[static_cast<size_t>(HoveredSlot)] = clip.Records[0];
        change.Set = 1u << HoveredSlot;
      } else {
        // Bits 0 to 5: all six slots take the record of the same number.
        change.Set = 0x3F;
      }
      ApplyBorders(Model.Rows, BorderScopeCells(), BorderWholeTable(), change);
      Changed.insert(BorderPaintBox);
      UpdateControls(BorderPaintBox);
      return;
    }
    default:
      return;
  }
}

// ---- Shading ----

void TTablePropsForm::ShadingColorChosen(uint32_t color) {
  // Filling the controls must not shade cells, and "no colour" stands for mixed cells, not for a
  // choice. A held-back width goes in first, because the update that follows would otherwise leave
  // it pending.
  if (filling_ || color == kNoColor) return;
  ApplyPendingWidth();
  Model.ApplyShading(static_cast<int32_t>(color), ShadingWholeTable());
  Changed.insert(ShadingCmbBx);
  UpdateControls(ShadingCmbBx);
}

// ---- OK and Default ----

bool TTablePropsForm::CanClose() {
  // The last typed width may still be pending, since no other control need have been used before
  // OK.
  ApplyPendingWidth();
  const bool leftAligned = TableLAlignRadBtn->Checked();
  for (TUpDownEdit* e : {TableWidthEdt, LeftIndentEdt, DefLMarginEdt, DefTMarginEdt, DefRMarginEdt, DefBMarginEdt,
                         RowHeightEdt, ColWidthEdt, CellWidthEdt, CellLMarginEdt, CellTMarginEdt, CellRMarginEdt,
                         CellBMarginEdt}) {
    // An edit is checked when the user changed it, it is enabled and it shows something. The first
    // invalid one is reported and keeps the dialog open, and then the page and the scopes are not
    // remembered either.
    if (!Changed.count(e) || !e->Enabled() || ShowsNothing(e)) continue;
    if (e == LeftIndentEdt && !leftAligned) continue;
    if (!e->IsValid()) {
      e->ReportInvalid();
      return false;
    }
  }
  TTablePropsMemory& memory = TablePropsMemory();
  memory.Page = PageControl->ActivePageIndex();
  // A list without a selection gives -1, which is stored as 0, the selected cells.
  memory.BorderScope = std::max(0, BorderCmbBx->GetItemIndex());
  memory.ShadingScope = std::max(0, ShadingCmbBx->GetItemIndex());
  return true;
}

void TTablePropsForm::DlgButtonClick(TControl* sender) {
  // The checks belong to OK alone, so Cancel closes the dialog whatever the edits hold. On failure
  // the result is reset and the base class not called, which keeps the dialog open.
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

// Makes the dialog's current rows the default for new tables, including changes not yet accepted
// with OK. The values must pass the same checks as for OK, and the user must confirm.
void TTablePropsForm::DefBtnClick(TControl*) {
  if (!CanClose()) return;
  if (ShowMessageBox(kDefaultTableQuestion, mkConfirmation, kButtonsYesNo) != mrYes) return;
  CloseDefaultTableDocument();
  // With an error code, a failed removal does not throw; the writing is tried all the same. The
  // default-table document is closed before this, because its file is about to be replaced.
  std::error_code error;
  std::filesystem::remove(DefaultTablePath(), error);
  if (Doc && DefaultTableWriterSlot()) DefaultTableWriterSlot()(*Doc, Model.Rows);
}

bool ExecuteTablePropertiesDialog(TDoc& doc, std::vector<TRowFormat>& rows) {
  std::vector<TTableRow*> docRows;
  TDocRange range;
  GetTableRowsAtCaret(doc, docRows, range);
  std::vector<TRowFormat> current;
  for (const TTableRow* row : docRows) current.push_back(row->Format());
  // The rows in the document serve as the state to compare with. If their number does not match
  // the caller's rows, the two cannot be paired by index, and the caller's rows stand in for both.
  if (current.size() != rows.size()) current = rows;
  TTablePropsModel model(current, rows);
  // The available width and the selection must be in the model before it moves into the form,
  // whose constructor already uses the selection for the scope texts and the opening page.
  model.AvailableWidth = TTablePropsModel::AvailableWidthOf(doc);
  model.ReadSelection(doc);
  TTablePropsForm form(nullptr, &doc, std::move(model));
  // The full fill before the dialog appears; the constructor leaves the values blank. The caller's
  // rows are replaced on OK alone, and applying them to the document is left to the caller.
  form.UpdateControls(nullptr);
  if (form.ShowModal() != mrOk) return false;
  rows = form.Model.Rows;
  return true;
}

}  // namespace qv
