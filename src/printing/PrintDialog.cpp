// The print dialog window, its run, "Print to file" and the window host of a print run.
#include "printing/PrintDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>
#include <vector>

#include "document/model/DocObject.h"
#include "foundation/AtomicFile.h"
#include "foundation/Canvas.h"
#include "foundation/ICommandManager.h"
#include "foundation/Constant.h"
#include "foundation/FormatText.h"
#include "foundation/GdiCache.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/TextUtils.h"
#include "foundation/Units.h"
#include "framework/ComboBoxes.h"
#include "framework/EditControls.h"
#include "framework/SimpleControls.h"
#include "framework/commdlg/CommDlg.h"
#include "framework/commdlg/DialogTemplates.h"
#include "platform/gdi/Gdi.h"
#include "framework/DialogBuild.h"
#include "printing/DocPrint.h"
#include "printing/PrintRun.h"
#include "printing/TwoSidedForms.h"

namespace qv {

namespace {

// Set near the end of the TPrintDlgForm constructor and cleared by its destructor, so
// UpdatePrintDialogControls can reach the open dialog without owning it. It is null whenever no
// dialog exists.
TPrintDlgForm* gOpenPrintDialog = nullptr;

// The device mode and names of the last confirmed dialog, the next dialog's start.
struct TKeptPrinter {
  // While false, the two other fields mean nothing and the next dialog starts from the default
  // printer. ShowPrintDialog sets all three together after a confirmed dialog.
  bool Kept = false;
  print::TDevMode DevMode;
  std::string DeviceNames;
};
// A function-local static is built at the first call, so its strings do not depend on the start-up
// order of other globals. It lasts until the program ends or ForgetPrintDialogPrinter empties it.
TKeptPrinter& KeptPrinter() {
  static TKeptPrinter kept;
  return kept;
}

// An empty function here means that Confirm falls back to the save dialog below;
// SetPrintToFileAsker replaces it.
TPrintToFileAsker& PrintToFileAsker() {
  static TPrintToFileAsker asker;
  return asker;
}

// Returns true only with a non-empty name in file. A cancelled dialog leaves file untouched.
bool AskPrintToFileWithSaveDialog(std::string& file) {
  // The list holds pairs of caption and pattern and must end with two zero characters: one is
  // written here, the other is the literal's own terminator. The dialog keeps only the pointer, so
  // the array is static.
  static const char filter[] = "PDF files (*.pdf)\0*.pdf\0";
  // The zero-filled buffer is both input and output: its empty string means that no file name is
  // suggested, and the chosen path is written over it.
  std::vector<char> buffer(4096, '\0');
  commdlg::OPENFILENAMEA ofn;
  if (TApp* app = Application())
    if (TForm* main = app->MainForm()) ofn.hwndOwner = main->Handle();
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<uint32_t>(buffer.size());
  ofn.lpstrTitle = "Print to File";
  ofn.lpstrDefExt = "pdf";
  // OFN_OVERWRITEPROMPT makes the dialog itself ask before an existing file is taken, and
  // OFN_NOCHANGEDIR keeps browsing from moving the program's current directory.
  ofn.Flags = commdlg::OFN_OVERWRITEPROMPT | commdlg::OFN_PATHMUSTEXIST | commdlg::OFN_HIDEREADONLY |
              commdlg::OFN_NOCHANGEDIR | commdlg::OFN_EXPLORER;
  if (!commdlg::GetSaveFileNameA(&ofn)) return false;
  file = buffer.data();
  return !file.empty();
}

const char* const kPerSheetTexts[6] = {"1 page", "2 pages", "4 pages", "6 pages", "8 pages", "16 pages"};
const char* const kRangeKindTexts[3] = {"All pages in range", "Odd pages only", "Even pages only"};
// Rows of the actual-paper list after its first entry, "Same as document page size"; entry 1 of
// the box is therefore predefined row 0.
constexpr int32_t kPredefinedPaperRows = 35;

// What a check box or radio button draws before its caption: the box, the gap, and the focus
// frame's pixel around the text.
constexpr int32_t kCaptionBoxRoom = 13 + 4 + 2;
// The focus frame's pixel on each side of a label's text.
constexpr int32_t kLabelTextRoom = 2;

int32_t DluX(int32_t units) { return commdlg::DialogUnitsToPixelsX(units); }
int32_t DluY(int32_t units) { return commdlg::DialogUnitsToPixelsY(units); }

// ok tells a failed open or read apart from a file that is merely empty: an empty file gives ok
// true and no bytes, which is why JobEnded tests for emptiness itself.
std::string ReadWholeFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  if (!ok) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ok = !in.bad();
  return bytes;
}

}  // namespace

// ---- Printer properties ----

TPrinterPropertiesForm::TPrinterPropertiesForm(TComponent* owner, print::HPRINTER printer, const print::TDevMode& mode)
    : TStdDlgForm(owner), Mode(mode) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(300, 130);
  SetCaption(FormatText("%s Properties", {mode.DeviceName}));
  if (TDlgButtons* row = DlgButtons()) {
    row->SetButtonIndexes("01");
    row->RebuildButtons();
  }
  // The box is filled in the order of forms_, which Chosen relies on when it uses the item index
  // as an index into forms_. Sorting the box would break that link.
  PaperBox = PlaceControl<TComboBox>(this, this, 96, 12, 196, 21);
  PaperBox->SetStyle(csDropDownList);
  PlaceLabel(this, this, 8, 15, "&Paper size:", PaperBox);
  forms_ = print::EnumForms(printer);
  // Without DM_FORMNAME in the mode, or when its form is not in the list, the first form stays
  // selected. An empty list selects nothing (-1).
  int32_t selected = 0;
  for (size_t i = 0; i < forms_.size(); ++i) {
    PaperBox->Items()->Add(forms_[i].Name);
    if ((mode.Fields & print::DM_FORMNAME) && forms_[i].Name == mode.FormName) selected = static_cast<int32_t>(i);
  }
  PaperBox->SetItemIndex(forms_.empty() ? -1 : selected);
  Portrait = PlaceControl<TRadioButton>(this, this, 96, 44, 120, 17, "P&ortrait");
  Landscape = PlaceControl<TRadioButton>(this, this, 96, 64, 120, 17, "&Landscape");
  PlaceLabel(this, this, 8, 45, "Orientation:");
  (mode.Orientation == print::DMORIENT_LANDSCAPE ? Landscape : Portrait)->SetChecked(true);
}

// Starts from the mode the form was opened with, so fields the form does not show pass through
// unchanged. With no form selected, only the orientation is written.
print::TDevMode TPrinterPropertiesForm::Chosen() {
  print::TDevMode mode = Mode;
  const int32_t index = PaperBox->GetItemIndex();
  if (index >= 0 && index < static_cast<int32_t>(forms_.size())) {
    const print::TForm& form = forms_[static_cast<size_t>(index)];
    mode.FormName = form.Name;
    // Form sizes are in units a hundred times finer than the device mode's; adding 50 rounds to
    // the nearest: 215900 becomes 2159, and 279450 becomes 2795.
    mode.PaperWidth = (form.Width + 50) / 100;
    mode.PaperLength = (form.Height + 50) / 100;
    // The paper is now described by name and dimensions, so the numeric paper code is zeroed and
    // its flag removed. Leaving the flag set would describe two papers at once.
    mode.PaperSize = 0;
    mode.Fields = (mode.Fields & ~print::DM_PAPERSIZE) | print::DM_FORMNAME | print::DM_PAPERWIDTH |
                  print::DM_PAPERLENGTH;
  }
  mode.Orientation = Landscape->Checked() ? print::DMORIENT_LANDSCAPE : print::DMORIENT_PORTRAIT;
  mode.Fields |= print::DM_ORIENTATION;
  return mode;
}

// ---- The form ----

void TPrintDlgForm::Place(TControl* control, int32_t id, int32_t x, int32_t y, int32_t cx, int32_t cy) {
  // Takes dialog units and converts each value on its own. The id and control are also recorded
  // for DialogItem and FitCaptions; once items_ is full a control is still placed but no longer
  // recorded, so both would miss it.
  control->SetBounds(DluX(x), DluY(y), DluX(cx), DluY(cy));
  control->SetParent(this);
  if (itemCount_ < static_cast<int32_t>(items_.size())) items_[static_cast<size_t>(itemCount_++)] = {id, control};
}

TPrintDlgForm::TPrintDlgForm(TComponent* owner, const TPrintDialogRequest& request)
    : TFormEx(owner), Model(request.Setup), request_(request) {
  SetCaption("Print");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetHelpContext(kPrintDialogHelpContext);
  SetClientSize(DluX(308), DluY(272));
  // Reads the stored two-sided settings of the printers into a list that this dialog uses for its
  // whole life; ConfigureTwoSided and Confirm both work on it.
  PrinterList = TTwoSidedPrinterList(Options().Print.PrnDuplexInfoEx);

  auto group = [this](int32_t id, const char* text, int32_t x, int32_t y, int32_t cx, int32_t cy) {
    auto* box = new TGroupBox(this);
    box->SetCaption(text);
    Place(box, id, x, y, cx, cy);
    return box;
  };
  auto label = [this](int32_t id, const char* text, int32_t x, int32_t y, int32_t cx, int32_t cy) {
    auto* l = new TLabel(this);
    if (*text) l->SetCaption(text);
    Place(l, id, x, y, cx, cy);
    return l;
  };
  auto check = [this](int32_t id, const char* text, int32_t x, int32_t y, int32_t cx, int32_t cy) {
    auto* c = new TCheckBox(this);
    c->SetCaption(text);
    Place(c, id, x, y, cx, cy);
    // showing_ is true while the code itself fills the controls. Without this test, a check mark
    // set by ShowModel could come back as a user's click and run Command in the middle of the
    // update.
    c->OnClick = [this, id](TControl*) {
      if (!showing_) Command(id);
    };
    return c;
  };
  auto radio = [this](int32_t id, const std::string& text, int32_t x, int32_t y, int32_t cx, int32_t cy) {
    auto* r = new TRadioButton(this);
    r->SetCaption(text);
    Place(r, id, x, y, cx, cy);
    r->OnClick = [this, id](TControl*) {
      if (!showing_) Command(id);
    };
    return r;
  };
  auto combo = [this](int32_t id, int32_t x, int32_t y, int32_t cx, int32_t cy) {
    auto* c = new TComboBox(this);
    c->SetStyle(csDropDownList);
    Place(c, id, x, y, cx, cy);
    c->OnChange = [this, id](TControl*) {
      if (!showing_) Command(id);
    };
    return c;
  };
  auto button = [this](int32_t id, const char* text, int32_t x, int32_t y, int32_t cx, int32_t cy) {
    auto* b = new TButton(this);
    b->SetCaption(text);
    Place(b, id, x, y, cx, cy);
    return b;
  };

  group(1075, "Printer", 8, 4, 292, 80);
  label(1093, "&Name:", 16, 18, 36, 8);
  PrinterBox = combo(prdlg::kPrinter, 52, 16, 152, 152);
  // The box sorts its items, so their order need not match EnumPrinters. The code below therefore
  // finds a printer by its text and never by its position in the enumeration.
  PrinterBox->SetSorted(true);
  PropertiesBtn = button(prdlg::kProperties, "&Properties...", 232, 15, 60, 14);
  PropertiesBtn->OnClick = [this](TControl*) { Command(prdlg::kProperties); };
  label(1095, "Status:", 16, 34, 36, 10);
  StatusLbl = label(prdlg::kStatus, "", 52, 34, 224, 10);
  label(1094, "Type:", 16, 46, 36, 10);
  TypeLbl = label(prdlg::kType, "", 52, 46, 224, 10);
  label(1097, "Where:", 16, 58, 36, 10);
  WhereLbl = label(prdlg::kWhere, "", 52, 58, 224, 10);
  label(1096, "Comment:", 16, 70, 36, 10);
  CommentLbl = label(prdlg::kComment, "", 52, 70, 152, 10);
  PrintToFileChk = check(prdlg::kPrintToFile, "Print to fi&le", 232, 68, 64, 12);

  group(1072, "Print range", 8, 88, 144, 118);
  AllPagesRadio = radio(prdlg::kAllPages, Model.AllPagesText, 14, 99, 100, 12);
  CurrentPageRadio = radio(prdlg::kCurrentPage, Model.CurrentPageText, 14, 112, 77, 12);
  SelectionRadio = radio(prdlg::kSelection, "&Selection", 95, 112, 50, 12);
  PagesRadio = radio(prdlg::kPages, "Pa&ges:", 14, 126, 36, 12);
  RangeEdit = new TEdit(this);
  Place(RangeEdit, prdlg::kRange, 55, 126, 85, 12);
  // Entering the edit counts as choosing "Pages": Command(kRange) checks that radio button, so a
  // typed range is not ignored because another choice was still active.
  RangeEdit->OnEnter = [this](TControl*) { Command(prdlg::kRange); };
  label(1107, "Enter page numbers and/or page ranges separated by commas. For example, 1,3,7-14", 14, 140,
        132, 24);
  ReverseChk = check(prdlg::kReverse, "Re&verse page order (... 3, 2, 1)", 14, 172, 120, 12);
  TLabel* kindLabel = label(1102, "Pr&int:", 14, 188, 120, 12);
  RangeKindBox = combo(prdlg::kRangeKind, 40, 186, 100, 100);
  kindLabel->SetFocusControl(RangeKindBox);

  group(61440, "", 8, 210, 144, 55);
  TwoSidedChk = check(prdlg::kTwoSided, "T&wo-sided printing", 14, 219, 80, 12);
  OptionsBtn = button(prdlg::kTwoSidedOptions, "Op&tions...", 103, 219, 40, 12);
  OptionsBtn->OnClick = [this](TControl*) { Command(prdlg::kTwoSidedOptions); };
  BookletsChk = check(prdlg::kBooklets, "Print &booklets:", 14, 237, 60, 12);
  TLabel* sizeLabel = label(1104, "pages per boo&klet", 110, 235, 35, 18);
  BookletSizeBox = combo(prdlg::kBookletSize, 75, 237, 31, 100);
  sizeLabel->SetFocusControl(BookletSizeBox);
  CutLinesChk = check(prdlg::kCutLines, "Print c&ut lines", 26, 250, 80, 12);

  TGroupBox* copies = group(1073, "Copies", 160, 88, 140, 57);
  label(1092, "Number of &copies:", 168, 101, 68, 8);
  CopiesEdit = new TEdit(this);
  Place(CopiesEdit, prdlg::kCopies, 260, 99, 32, 12);
  // Limits only the length of the text. Whether it is a valid number of copies is decided in
  // Confirm, which sends the focus back here on InvalidCopies.
  CopiesEdit->SetMaxLength(8);
  CollateIcon = new TPaintBox(this);
  Place(CollateIcon, prdlg::kCollateIcon, 162, 115, 76, 24);
  // A picture without a window of its own shows on the group box, not behind it.
  CollateIcon->SetParent(copies);
  // Bounds are now relative to the group box at (160, 88), so its origin is taken off. Each edge
  // is converted to pixels before subtracting, which keeps the picture on the same pixels as a
  // control placed at (162, 115) on the form.
  CollateIcon->SetBounds(DluX(162) - DluX(160), DluY(115) - DluY(88), DluX(76), DluY(24));
  CollateIcon->OnPaint = [this](TControl*) { PaintCollateIcon(); };
  CollateChk = check(prdlg::kCollate, "C&ollate", 260, 121, 36, 12);

  group(1075, "Zoom", 160, 149, 140, 57);
  PerSheetLbl = label(prdlg::kPerSheetLabel, "", 168, 162, 70, 8);
  PerSheetBox = combo(prdlg::kPerSheet, 240, 160, 50, 100);
  PerSheetLbl->SetFocusControl(PerSheetBox);
  TLabel* paperLabel = label(1105, "Actual paper si&ze:", 168, 176, 68, 8);
  PaperBox = combo(prdlg::kPaper, 168, 186, 124, 100);
  paperLabel->SetFocusControl(PaperBox);

  HiddenOkBtn = button(prdlg::kHiddenOk, "", 160, 250, 1, 1);
  HiddenOkBtn->SetVisible(false);
  // This invisible button is what closes the dialog with mrOk. The visible OK button has no modal
  // result and only runs Command(kOk), so a failed check in Confirm leaves the dialog open.
  HiddenOkBtn->SetModalResult(mrOk);
  OkBtn = button(prdlg::kOk, "OK", 208, 250, 44, 14);
  OkBtn->SetDefault(true);
  OkBtn->OnClick = [this](TControl*) { Command(prdlg::kOk); };
  CancelBtn = button(prdlg::kCancel, "Cancel", 256, 250, 44, 14);
  CancelBtn->SetCancel(true);
  CancelBtn->SetModalResult(mrCancel);

  // The fixed lists.
  showing_ = true;
  // The loops fill the lists that stay the same for the dialog's life. The pages-per-sheet list is
  // missing here because ShowModel rebuilds it from the model each time.
  for (const char* text : kRangeKindTexts) RangeKindBox->Items()->Add(text);
  RangeKindBox->SetItemIndex(0);
  for (int32_t entry = 0; entry <= kBookletSizeMaxEntry; ++entry)
    BookletSizeBox->Items()->Add(TPrintDialogModel::BookletSizeEntryText(entry));
  PaperBox->Items()->Add("Same as document page size");
  for (int32_t row = 0; row < kPredefinedPaperRows; ++row) PaperBox->Items()->Add(PredefinedPageSizeName(row, false));
  PaperBox->SetItemIndex(0);

  // The printers, the kept one (or the default) selected.
  const TKeptPrinter& kept = KeptPrinter();
  for (const print::TPrinterInfo& info : print::EnumPrinters()) PrinterBox->Items()->Add(info.Name);
  // The kept name can be missing from the list; then the default printer is looked up, and if that
  // is missing too, the first item is taken.
  const std::string wanted = kept.Kept ? kept.DeviceNames : print::GetDefaultPrinter();
  int32_t index = PrinterBox->Items()->IndexOf(wanted);
  if (index < 0) index = PrinterBox->Items()->IndexOf(print::GetDefaultPrinter());
  PrinterBox->SetItemIndex(std::max(index, 0));
  showing_ = false;
  // Called by hand because showing_ suppressed the OnChange of the selection above. It also resets
  // DevMode to the printer's defaults, so the kept mode must be restored after it.
  PrinterChanged();
  // The kept mode belongs to one printer. When the selection fell back to another one, the
  // defaults just read by PrinterChanged stay.
  if (kept.Kept && ReadSelectedPrinterName() == kept.DeviceNames) DevMode = kept.DevMode;

  ShowModel();
  // Must follow ShowModel, since it measures captions that ShowModel has only now written.
  FitCaptions();
  SetActiveControl(PrinterBox);
  gOpenPrintDialog = this;
  // Command returns at once while this is false, so nothing fired during construction reaches the
  // model. It must be set before the ConfirmAtOnce call below, which would otherwise do nothing.
  hookReady_ = true;
  // Runs the same checks as a click on OK. On success the form has the modal result mrOk before it
  // was ever shown, and RunPrintDialogOnce skips ShowModal; on a failed check the dialog is shown
  // as usual.
  if (request_.ConfirmAtOnce) Command(prdlg::kOk);
}

namespace {

// Width in pixels of one unwrapped line in the control's font; 0 when there is no screen context,
// no text or no measurement. The previous font is selected again, because the context is not this
// function's own.
int32_t PrintDlgTextWidth(TControl* control, const std::string& text) {
  const gdi::HDC dc = ScreenContext();
  if (!dc || text.empty()) return 0;
  TSize size{};
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, control->Font().Handle());
  if (!gdi::GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size)) size = TSize{};
  gdi::SelectObject(dc, old);
  return size.cx;
}

int32_t PrintDlgLineHeight(TControl* control) {
  const gdi::HDC dc = ScreenContext();
  if (!dc) return 0;
  gdi::TEXTMETRICA metrics{};
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, control->Font().Handle());
  const bool ok = gdi::GetTextMetricsA(dc, &metrics);
  gdi::SelectObject(dc, old);
  return ok ? metrics.tmHeight : 0;
}

// The lines that word wrapping at the width makes of the text (a word wider than the width
// takes a line of its own).
int32_t PrintDlgWrappedLines(TControl* control, const std::string& text, int32_t width) {
  int32_t lines = 0;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    // At the last word find returns npos, which min turns into the text's length; at then passes
    // the end and the loop stops.
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    const std::string longer = line.empty() ? word : line + " " + word;
    // A line is closed only if it already holds something, so an overlong word never produces an
    // empty line before it. With room for "aa bb" but not "aa bb cc", the text counts one closed
    // line plus the remaining "cc": two lines.
    if (!line.empty() && PrintDlgTextWidth(control, longer) > width) {
      ++lines;
      line = word;
    } else {
      line = longer;
    }
  }
  return lines + (line.empty() ? 0 : 1);
}

}  // namespace

// The width in pixels that a control needs to show its caption whole, measured without the
// ampersands that mark access keys. An empty caption needs 0, which FitCaptions takes as "leave
// this control out".
int32_t TPrintDlgForm::CaptionNeed(TControl* control, const std::string& caption) {
  const std::string text = StripAmpersands(caption);
  if (text.empty()) return 0;
  const int32_t single = PrintDlgTextWidth(control, text);
  if (dynamic_cast<TCheckBox*>(control) || dynamic_cast<TRadioButton*>(control)) return single + kCaptionBoxRoom;
  const int32_t lineHeight = PrintDlgLineHeight(control);
  // The label's height tells how many lines it may wrap into: 26 pixels at a line height of 13
  // give 2. If the font could not be measured, one line is assumed.
  const int32_t lines = lineHeight > 0 ? control->Height() / lineHeight : 1;
  if (lines <= 1) return single + kLabelTextRoom;
  // The narrowest width that wraps into the label's lines.
  int32_t low = 1, high = single;
  // Binary search in which high always fits: the full single-line width needs one line. A middle
  // width that fits becomes the new high, one that does not moves low past it, and both meet at
  // the narrowest width that fits.
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (PrintDlgWrappedLines(control, text, mid) <= lines)
      high = mid;
    else
      low = mid + 1;
  }
  return high + kLabelTextRoom;
}

// The template's widths were made for a narrower face than the one the dialog may get. Each
// caption control has the room of its place (up to the next control on its line); when a
// caption in the dialog's font needs more, the whole layout widens by the largest such
// factor, so that controls apart in the template stay apart, and every caption control then
// spans its room.
void TPrintDlgForm::FitCaptions() {
  struct TCaptionRoom {
    TControl* Control;
    int32_t Left;  // in the template's layout
    int32_t Room;
  };
  std::vector<TCaptionRoom> rooms;
  int64_t factor = 1000;  // thousandths
  for (int32_t i = 0; i < itemCount_; ++i) {
    TControl* control = items_[static_cast<size_t>(i)].second;
    // Hidden controls neither ask for room nor limit that of others, though they are still moved
    // with the rest when the layout widens.
    if (!control->Visible()) continue;
    const bool boxed = dynamic_cast<TCheckBox*>(control) || dynamic_cast<TRadioButton*>(control);
    if (!boxed && !dynamic_cast<TLabel*>(control)) continue;
    std::string caption = control->GetCaption();
    // The pages-per-sheet label takes the longer of its two texts with two-sided printing.
    int32_t need = CaptionNeed(control, caption);
    if (control == PerSheetLbl) {
      // Works on a copy, so clicking two-sided here changes neither the user's choice nor the
      // model. Measuring both texts now means that the label need not be refitted when the box is
      // toggled later.
      TPrintDialogModel twoSided = Model;
      twoSided.ClickTwoSided(true);
      need = std::max(need, CaptionNeed(control, twoSided.PagesPerSheetLabel));
    }
    if (need <= 0) continue;
    int32_t room = control->Width();
    for (int32_t j = 0; j < itemCount_; ++j) {
      TControl* other = items_[static_cast<size_t>(j)].second;
      // Positions are comparable only between controls of one parent. Group boxes are passed over
      // because they surround the captions instead of standing beside them.
      if (other == control || !other->Visible() || other->Parent() != control->Parent() ||
          dynamic_cast<TGroupBox*>(other))
        continue;
      const bool sameLine = other->Top() < control->Top() + control->Height() && control->Top() < other->Top() + other->Height();
      // The room runs to the nearest control on the right that overlaps vertically, less one pixel
      // of gap: a label at 20 with an edit at 80 has 59 pixels. With no such neighbour, the
      // control's own width counts.
      if (sameLine && other->Left() > control->Left()) room = std::min(room, other->Left() - control->Left() - 1);
    }
    room = std::max(room, 1);
    rooms.push_back({control, control->Left(), room});
    // Rounds up so that the scaled room is not short: a need of 70 in a room of 60 gives 1167
    // thousandths, and 60 scaled by that is 70. The largest factor of all captions wins.
    factor = std::max(factor, (int64_t{need} * 1000 + room - 1) / room);
  }
  // Edges scale, not widths, so the order of every two edges stays as it was.
  const auto scale = [factor](int32_t x) { return static_cast<int32_t>((int64_t{x} * factor + 500) / 1000); };
  if (factor > 1000) {
    std::vector<TControl*> all;
    for (int32_t i = 0; i < itemCount_; ++i) all.push_back(items_[static_cast<size_t>(i)].second);
    if (CollateIcon) all.push_back(CollateIcon);
    // CollateIcon was recorded by Place and is added again above, so duplicates are removed. A
    // control scaled twice would land wrong: at factor 1200, a left edge of 100 must become 120,
    // not 144.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (TControl* control : all) {
      // The width is the difference between two scaled edges, so controls that touched before
      // still touch afterwards, whatever the rounding. Only horizontal positions change; tops and
      // heights stay.
      const int32_t left = scale(control->Left());
      control->SetBounds(left, control->Top(), std::max(1, scale(control->Left() + control->Width()) - left),
                         control->Height());
    }
    SetClientWidth(scale(GetClientWidth()));
  }
  for (const TCaptionRoom& r : rooms) {
    const int32_t left = r.Control->Left();
    // Uses the positions saved before the layout was scaled; reading them from the control now
    // would apply the factor twice. At a factor of 1000 the scaling changes nothing, and a caption
    // simply grows to its free room.
    const int32_t width = std::max(1, scale(r.Left + r.Room) - left);
    if (width != r.Control->Width()) r.Control->SetBounds(left, r.Control->Top(), width, r.Control->Height());
  }
}

TPrintDlgForm::~TPrintDlgForm() {
  // The test keeps a form that never became the open dialog from clearing another form's entry.
  if (gOpenPrintDialog == this) gOpenPrintDialog = nullptr;
}

TControl* TPrintDlgForm::DialogItem(int32_t id) const {
  // The first control recorded under an id wins. Two group boxes share 1075, and a search for it
  // gives the "Printer" box, which was placed first.
  for (int32_t i = 0; i < itemCount_; ++i)
    if (items_[static_cast<size_t>(i)].first == id) return items_[static_cast<size_t>(i)].second;
  return nullptr;
}

// False also for an id that is unknown or belongs to a control that is neither a check box nor a
// radio button.
bool TPrintDlgForm::IsDialogItemChecked(int32_t id) const {
  TControl* item = DialogItem(id);
  if (auto* c = dynamic_cast<TCheckBox*>(item)) return c->Checked();
  if (auto* r = dynamic_cast<TRadioButton*>(item)) return r->Checked();
  return false;
}

// Empty when nothing is selected. At most 256 characters are returned, so this, and not the item's
// text, is the name the rest of the dialog uses for lookups.
std::string TPrintDlgForm::ReadSelectedPrinterName() {
  const int32_t index = PrinterBox->GetItemIndex();
  if (index < 0 || index >= PrinterBox->Items()->GetCount()) return {};
  return PrinterBox->Items()->Get(index).substr(0, 256);
}

void TPrintDlgForm::PrinterChanged() {
  const std::string name = ReadSelectedPrinterName();
  // Cleared first, so a printer that has vanished from the enumeration does not show the details
  // of the one selected before.
  for (TLabel* l : {StatusLbl, TypeLbl, WhereLbl, CommentLbl}) l->SetCaption("");
  for (const print::TPrinterInfo& info : print::EnumPrinters()) {
    if (info.Name != name) continue;
    StatusLbl->SetCaption(info.State);
    TypeLbl->SetCaption(info.MakeModel);
    WhereLbl->SetCaption(info.Location);
    CommentLbl->SetCaption(info.Info);
  }
  // Switching printers drops whatever was chosen under Properties, because a device mode fits only
  // its own printer. If the printer cannot be opened, an empty mode remains.
  DevMode = {};
  if (print::HPRINTER printer = print::OpenPrinter(name)) {
    DevMode = print::DefaultDevMode(printer);
    print::ClosePrinter(printer);
  }
  PropertiesBtn->SetEnabled(!name.empty());
}

// The printer handle stays open while the form runs and is closed on both the normal and the
// exception path, after the form is deleted. Cancelling leaves DevMode as it was.
void TPrintDlgForm::EditProperties() {
  const std::string name = ReadSelectedPrinterName();
  print::HPRINTER printer = print::OpenPrinter(name);
  if (!printer) return;
  auto* form = new TPrinterPropertiesForm(nullptr, printer, DevMode);
  try {
    if (form->ShowModal() == mrOk) {
      const print::TDevMode chosen = form->Chosen();
      // The form's choice is not kept directly: it is passed with the printer to
      // DocumentProperties, and the mode that comes back is what the dialog stores.
      DevMode = print::DocumentProperties(printer, &chosen);
    }
  } catch (...) {
    delete form;
    print::ClosePrinter(printer);
    throw;
  }
  delete form;
  print::ClosePrinter(printer);
}

void TPrintDlgForm::ConfigureTwoSided() {
  const std::string name = ReadSelectedPrinterName();
  // Edits a copy and writes it back to the list only when the options dialog is confirmed, so
  // cancelling changes nothing.
  TTwoSidedSettings settings = PrinterList.Find(name);
  if (ShowTwoSidedPrintingOptions(settings, name)) PrinterList.Store(name, settings);
}

// Writes the whole model to the controls, the counterpart of ReadControls. showing_ stays true
// throughout, so the handlers do not treat these changes as user input.
void TPrintDlgForm::ShowModel() {
  showing_ = true;
  AllPagesRadio->SetCaption(Model.AllPagesText);
  CurrentPageRadio->SetCaption(Model.CurrentPageText);
  CurrentPageRadio->SetEnabled(Model.CurrentPageEnabled);
  SelectionRadio->SetEnabled(Model.SelectionEnabled);
  switch (Model.RangeChoice) {
    case TPageRangeChoice::All: AllPagesRadio->SetChecked(true); break;
    case TPageRangeChoice::CurrentPage: CurrentPageRadio->SetChecked(true); break;
    case TPageRangeChoice::Selection: SelectionRadio->SetChecked(true); break;
    case TPageRangeChoice::Pages: PagesRadio->SetChecked(true); break;
  }
  // The text is written only if it differs, so an edit whose text already matches is left
  // untouched. The copies edit below does the same.
  if (RangeEdit->GetCaption() != Model.RangeText) RangeEdit->SetCaption(Model.RangeText);
  RangeKindBox->SetItemIndex(Model.RangeKind);
  ReverseChk->SetChecked(Model.Reverse);
  TwoSidedChk->SetChecked(Model.TwoSided);
  TwoSidedChk->SetEnabled(Model.TwoSidedEnabled);
  BookletsChk->SetChecked(Model.Booklets);
  BookletSizeBox->SetItemIndex(Model.BookletSizeEntry);
  BookletSizeBox->SetEnabled(Model.BookletSizeEnabled);
  CutLinesChk->SetChecked(Model.CutGrid);
  CutLinesChk->SetEnabled(Model.CutGridEnabled);
  if (CopiesEdit->GetCaption() != Model.CopiesText) CopiesEdit->SetCaption(Model.CopiesText);
  CollateChk->SetChecked(Model.Collate);
  CollateChk->SetEnabled(Model.CollateEnabled);
  PerSheetLbl->SetCaption(Model.PagesPerSheetLabel);
  // The choices depend on the model, so the list is rebuilt each time. PagesPerSheetItems holds
  // indexes into kPerSheetTexts: 0, 1 and 3 would show "1 page", "2 pages" and "6 pages". The
  // selected value is a position in this shorter list, not in the table.
  PerSheetBox->Items()->Clear();
  for (int32_t index : Model.PagesPerSheetItems) PerSheetBox->Items()->Add(kPerSheetTexts[index]);
  PerSheetBox->SetItemIndex(Model.PagesPerSheetSelected);
  PaperBox->SetItemIndex(Model.PaperEntry);
  CollateIcon->Invalidate();
  showing_ = false;
}

// Copies what the user can change into the model before a command acts on it. Two-sided and
// booklets are left out on purpose: they have side effects in the model and go through
// ClickTwoSided and ClickBooklets.
void TPrintDlgForm::ReadControls() {
  if (AllPagesRadio->Checked()) Model.RangeChoice = TPageRangeChoice::All;
  else if (CurrentPageRadio->Checked()) Model.RangeChoice = TPageRangeChoice::CurrentPage;
  else if (SelectionRadio->Checked()) Model.RangeChoice = TPageRangeChoice::Selection;
  else if (PagesRadio->Checked()) Model.RangeChoice = TPageRangeChoice::Pages;
  Model.RangeText = RangeEdit->GetCaption();
  // A combo box without a selection gives -1, which the clamp turns into the first entry.
  Model.RangeKind = std::clamp(RangeKindBox->GetItemIndex(), 0, 2);
  Model.Reverse = ReverseChk->Checked();
  Model.BookletSizeEntry = std::clamp(BookletSizeBox->GetItemIndex(), 0, kBookletSizeMaxEntry);
  Model.CutGrid = CutLinesChk->Checked();
  Model.CopiesText = CopiesEdit->GetCaption();
  Model.Collate = CollateChk->Checked();
  const int32_t perSheet = PerSheetBox->GetItemIndex();
  // An empty selection keeps the model's last value, unlike the other lists, which fall back to
  // their first entry.
  if (perSheet >= 0) Model.PagesPerSheetSelected = perSheet;
  Model.PaperEntry = std::max(PaperBox->GetItemIndex(), 0);
}

// The one entry point for control events. The model is refreshed from the controls first, then the
// command is applied, and ShowModel follows where the model may have changed other controls.
void TPrintDlgForm::Command(int32_t id) {
  if (!hookReady_) return;
  ReadControls();
  switch (id) {
    case prdlg::kTwoSidedOptions:
      ConfigureTwoSided();
      break;
    case prdlg::kOk:
      Confirm();
      return;
    case prdlg::kBooklets:
      Model.ClickBooklets(BookletsChk->Checked());
      ShowModel();
      // Returns the focus to the clicked box after ShowModel. CanFocus is asked first because
      // focus cannot be set on a control that is hidden or disabled.
      if (BookletsChk->CanFocus()) BookletsChk->SetFocus();
      break;
    case prdlg::kTwoSided:
      Model.ClickTwoSided(TwoSidedChk->Checked());
      ShowModel();
      break;
    case prdlg::kPages:
      // Focusing the range edit fires its OnEnter, which calls Command(kRange). Turning hookReady_
      // off for the moment stops that second command from running inside this one.
      hookReady_ = false;
      if (RangeEdit->CanFocus()) RangeEdit->SetFocus();
      hookReady_ = true;
      break;
    case prdlg::kPerSheet:
      Model.SelectPagesPerSheet(PerSheetBox->GetItemIndex());
      ShowModel();
      if (PerSheetBox->CanFocus()) PerSheetBox->SetFocus();
      break;
    case prdlg::kRange:
      // Checking the radio button and setting the focus would both call Command again. Since those
      // calls are suppressed, RangeChoice must be set here by hand.
      hookReady_ = false;
      PagesRadio->SetChecked(true);
      Model.RangeChoice = TPageRangeChoice::Pages;
      if (RangeEdit->CanFocus()) RangeEdit->SetFocus();
      hookReady_ = true;
      break;
    case prdlg::kPrinter:
      PrinterChanged();
      break;
    case prdlg::kProperties:
      EditProperties();
      break;
    case prdlg::kCollate:
      CollateIcon->Invalidate();
      break;
    default:
      break;
  }
}

// Lets the model check the input and fill Result; a refusal returns with the dialog still open
// and, for bad input, the focus on the control concerned. Only the click on HiddenOkBtn at the end
// closes the dialog.
void TPrintDlgForm::Confirm() {
  const std::string printer = ReadSelectedPrinterName();
  TPrintDialogModel::TChecks checks;
  // The model has no windows of its own: it calls these functions when it needs the two-sided
  // options or the paper size question, and they supply the printer name and first page size.
  checks.EnsureTwoSided = [this, &printer](TTwoSidedSettings& out) {
    return EnsureTwoSidedSettings(
        PrinterList, printer, Model.TwoSided,
        [&printer](TTwoSidedSettings& settings) { return ShowTwoSidedPrintingOptions(settings, printer); }, out);
  };
  checks.CheckPaperSize = [this] { return CheckTwoSidedPaperSize(request_.FirstPageWidth, request_.FirstPageHeight); };
  checks.PrinterList = &PrinterList;
  switch (Model.Confirm(checks, Result)) {
    case TPrintDialogCheck::Accepted:
      break;
    case TPrintDialogCheck::TwoSidedRefused:
      return;
    case TPrintDialogCheck::InvalidRange:
      if (RangeEdit->CanFocus()) RangeEdit->SetFocus();
      return;
    case TPrintDialogCheck::InvalidCopies:
      if (CopiesEdit->CanFocus()) CopiesEdit->SetFocus();
      return;
    case TPrintDialogCheck::PaperSizeRefused:
      if (PaperBox->CanFocus()) {
        PaperBox->SetFocus();
        // Opens the list at once, since the user has just refused the present paper and has to
        // pick another.
        PaperBox->SetDroppedDown(true);
      }
      return;
  }
  ShowModel();
  // Cleared on each attempt, so a file chosen earlier is not used after "Print to file" has been
  // unchecked.
  OutputFile.clear();
  if (PrintToFileChk->Checked()) {
    std::string file;
    const TPrintToFileAsker& asker = PrintToFileAsker();
    // Cancelling the file question cancels only this attempt; the print dialog stays open with its
    // settings.
    if (!(asker ? asker(file) : AskPrintToFileWithSaveDialog(file)) || file.empty()) return;
    OutputFile = file;
  }
  Result.OutputFile = OutputFile;
  HiddenOkBtn->Click();
}

void TPrintDlgForm::UpdateControls() {
  // With the list open nothing is updated, so the user's choice in it is not disturbed. Otherwise
  // the model recomputes its state, of which only the enabled state of "Collate" is written to a
  // control here.
  if (PerSheetBox->GetDroppedDown()) return;
  Model.PagesPerSheetDroppedDown = false;
  Model.UpdatePrintDialogControls();
  CollateChk->SetEnabled(Model.CollateEnabled);
}

// Sheets in two stacks (1 2 3, 1 2 3) when collated, in pairs (1 1, 2 2, 3 3) otherwise.
void TPrintDlgForm::PaintCollateIcon() {
  TCanvas& canvas = CollateIcon->Canvas();
  const int32_t w = CollateIcon->Width();
  const int32_t h = CollateIcon->Height();
  canvas.Brush().ApplyColor(clBtnFace);
  canvas.FillRectangle(TRect{0, 0, w, h});
  const bool collated = CollateChk && CollateChk->Checked();
  const int32_t sheetW = std::max(8, h * 2 / 3);
  const int32_t sheetH = std::max(10, h - 8);
  const int32_t order[2][6] = {{1, 2, 3, 1, 2, 3}, {1, 1, 2, 2, 3, 3}};
  const int32_t stacks = collated ? 2 : 3;
  const int32_t perStack = collated ? 3 : 2;
  for (int32_t s = 0; s < stacks; ++s)
    for (int32_t k = 0; k < perStack; ++k) {
      const int32_t x = 2 + s * (w - 4) / stacks + k * 4;
      const int32_t y = 2 + k * 3;
      const TRect sheet{x, y, x + sheetW, y + sheetH};
      canvas.Brush().ApplyColor(0xFFFFFF);
      canvas.FillRectangle(sheet);
      canvas.Brush().ApplyColor(0x000000);
      canvas.FrameRectangle(sheet);
      if (k == perStack - 1) {
        canvas.Brush().ApplyStyle(bsClear);
        // The index counts sheets across the stacks. Collated, the front sheets are entries 2 and
        // 5, both "3"; otherwise they are entries 1, 3 and 5: "1", "2" and "3".
        canvas.TextOutAnsi(x + 2, y + 1, std::to_string(order[collated ? 0 : 1][s * perStack + k]));
        canvas.Brush().ApplyColor(0xFFFFFF);
              }
    }
}

TPrintDlgForm* OpenPrintDialog() { return gOpenPrintDialog; }

void UpdatePrintDialogControls() {
  if (gOpenPrintDialog) gOpenPrintDialog->UpdateControls();
}

void SetPrintToFileAsker(TPrintToFileAsker asker) { PrintToFileAsker() = std::move(asker); }

void ForgetPrintDialogPrinter() { KeptPrinter() = {}; }

// ---- The run's dialog ----

namespace {

// Runs the dialog once; 1 OK, 0 cancelled, -1 the kept printer is gone.
int32_t RunPrintDialogOnce(const TPrintDialogRequest& request, TPrintDialogResult& result, std::string& printer,
                           print::TDevMode& mode, std::string& outputFile) {
  // A kept printer is looked up before the form is built, so -1 is returned without showing a
  // window, and the caller can forget the printer and try again.
  TKeptPrinter& kept = KeptPrinter();
  if (kept.Kept) {
    bool exists = false;
    for (const print::TPrinterInfo& info : print::EnumPrinters()) exists |= info.Name == kept.DeviceNames;
    if (!exists) return -1;
  }
  std::unique_ptr<TPrintDlgForm> form(new TPrintDlgForm(nullptr, request));
  bool ok = false;
  // With ConfirmAtOnce the constructor may already have confirmed the form; ShowModal is then
  // skipped and the user sees no dialog.
  ok = form->ModalResult() == mrOk || form->ShowModal() == mrOk;
  if (ok) {
    // Everything is copied out here because the form, with its Result and DevMode, is destroyed
    // when the function returns. On cancel the output arguments stay unchanged.
    result = form->Result;
    printer = form->ReadSelectedPrinterName();
    mode = form->DevMode;
    outputFile = form->OutputFile;
  }
  return ok ? 1 : 0;
}

}  // namespace

// No value means that the switch is absent and the dialog is used. An empty string means that the
// switch was given without a printer name, which still counts as a request to print without the
// dialog.
std::optional<std::string> CommandLinePrintToPrinter() {
  if (!SwitchPresent(swPrintTo)) return std::nullopt;
  const std::vector<std::string>& args = CommandLineArguments();
  return args.size() > 2 ? args[2] : std::string();
}

bool ShowPrintDialog(TDoc& doc, int32_t envelopePages, TPrintDialogResult& result,
                     const std::optional<std::string>& printToPrinter, bool confirmAtOnce) {
  // This path shows no dialog and leaves the kept printer alone; SetUpPrintToPrinter receives the
  // result to prepare.
  if (printToPrinter) {
    SetUpPrintToPrinter(*printToPrinter, result);
    return true;
  }
  TPrintDialogRequest request;
  request.Setup.PageCount = doc.Pages.Count();
  request.Setup.EnvelopePages = envelopePages;
  // A negative caret page is raised to 0, so the dialog gets a usable current page.
  request.Setup.CurrentPage = std::max(doc.Caret.Page, 0);
  request.Setup.HasSelection = doc.HasSelection();
  if (doc.SectionCount() > 0) {
    request.FirstPageWidth = doc.SectionAt(0)->PageSetup.PageWidth;
    request.FirstPageHeight = doc.SectionAt(0)->PageSetup.PageHeight;
  }
  request.ConfirmAtOnce = confirmAtOnce;

  std::string printer;
  print::TDevMode mode;
  std::string outputFile;
  int32_t outcome = RunPrintDialogOnce(request, result, printer, mode, outputFile);
  if (outcome < 0) {
    // The kept printer is gone: once more without it.
    ForgetPrintDialogPrinter();
    // The second try cannot give -1 again, because nothing is kept any more; its outcome is either
    // OK or cancel.
    outcome = RunPrintDialogOnce(request, result, printer, mode, outputFile);
  }
  if (outcome != 1) return false;

  TPrintRunState& run = PrintRun();
  // Remembered before the printer is opened, so the next dialog starts from this choice even if
  // opening fails now.
  KeptPrinter() = {true, mode, printer};
  run.PrinterName = printer;
  run.DeviceNames = printer;
  // "Print to file" prints through the PDF printer with the chosen printer's paper.
  const std::string device = outputFile.empty() ? printer : std::string(print::kPdfPrinterName);
  run.Printer = print::OpenPrinter(device);
  if (!run.Printer) return true;  // no context: the run says it cannot initialise the printer
  print::TDevMode wanted = mode;
  wanted.DeviceName = device;
  // The mode was made for the chosen printer, so it is passed through DocumentProperties for the
  // device really opened before a context is created from it.
  run.DevMode = print::DocumentProperties(run.Printer, &wanted);
  run.Dc = print::CreatePrinterDC(device, &run.DevMode);
  return true;
}

// ---- Print to file ----

TPrintToFileJobs::TPrintToFileJobs(std::string target) : target_(std::move(target)) {
  // The error code overload reports a missing temporary folder without throwing; /tmp is used in
  // that case.
  std::error_code ec;
  std::string folder = std::filesystem::temp_directory_path(ec).string();
  if (ec || folder.empty()) folder = "/tmp";
  std::string pattern = folder + "/qvprint-XXXXXX.pdf";
  // mkstemps creates the file under a unique name, replacing the six X characters in place; 4 is
  // the length of the ".pdf" suffix it must keep. The descriptor is closed at once, as only the
  // name is needed. On failure spool_ stays empty, which the window host checks.
  const int fd = mkstemps(pattern.data(), 4);
  if (fd >= 0) {
    ::close(fd);
    spool_ = pattern;
  }
}

TPrintToFileJobs::~TPrintToFileJobs() {
  if (!spool_.empty()) std::remove(spool_.c_str());
}

// The first job gets the chosen name and later ones a number before the extension: for "out.pdf",
// job 2 goes to "out (2).pdf" in the same folder.
std::string TPrintToFileJobs::FileOfJob(int32_t n) const {
  if (n <= 1) return target_;
  const std::filesystem::path path(target_);
  const std::filesystem::path name =
      path.stem().string() + " (" + std::to_string(n) + ")" + path.extension().string();
  return (path.parent_path() / name).string();
}

// Moves the finished job from the spool file to its own target. An unreadable or empty spool file
// counts as a failure, so no empty document is saved. Emptying the spool file afterwards lets the
// next job start clean under the same path.
bool TPrintToFileJobs::JobEnded() {
  const std::string file = FileOfJob(written_ + 1);
  bool ok = false;
  const std::string bytes = ReadWholeFile(spool_, ok);
  ok = ok && !bytes.empty() && SaveBytesAtomically(file, bytes.data(), bytes.size());
  // The finished job's bytes are gone from the spool file either way.
  std::ofstream(spool_, std::ios::binary | std::ios::trunc);
  if (!ok) {
    ShowError(FormatText(kPrintToFileFailed, {file}));
    return false;
  }
  // Counts only saved jobs, so after a failure the next job is given the same file name again.
  ++written_;
  return true;
}

// ---- The window host ----

bool TPrintRunWindowHost::ShowPrintDialog(TDoc& doc, int32_t envelopePages, TPrintDialogResult& result) {
  // Drops the jobs and hook of an earlier run before the dialog opens, so a cancelled dialog
  // leaves neither behind.
  fileJobs_.reset();
  SetPrintJobEndedHook(nullptr);
  if (!qv::ShowPrintDialog(doc, envelopePages, result, PrintToPrinter, ConfirmAtOnce)) return false;
  if (!result.OutputFile.empty()) {
    fileJobs_ = std::make_unique<TPrintToFileJobs>(result.OutputFile);
    if (fileJobs_->Spool().empty()) {
      ShowError(FormatText(kPrintToFileFailed, {result.OutputFile}));
      fileJobs_.reset();
      return false;
    }
    // From here the run prints to the spool file. The path the user chose lives on only in
    // fileJobs_, which writes there as each job ends.
    result.OutputFile = fileJobs_->Spool();
    // The hook holds a pointer to this host, so it must be removed before the host goes away;
    // EndRun does that.
    SetPrintJobEndedHook([this] {
      if (fileJobs_) fileJobs_->JobEnded();
    });
  }
  return true;
}

bool TPrintRunWindowHost::ShowTwoSidedPrompt(int32_t step, int32_t sheets) {
  const TPrintRunState& run = PrintRun();
  // The list is read anew from the options, because the dialog that held its own list no longer
  // exists when the prompt appears.
  TTwoSidedPrinterList list(Options().Print.PrnDuplexInfoEx);
  return qv::ShowTwoSidedPrompt(run.PrinterName, sheets, step, list.Find(run.PrinterName));
}

void TPrintRunWindowHost::ExecuteCommand(int32_t command) { CommandManager().ExecuteCommand(command); }

// This and the similar methods below pass the run's requests to optional callbacks; one that is
// not set makes the request do nothing, so a host can run without a main window.
void TPrintRunWindowHost::TakeMainWindowSnapshot() {
  if (OnTakeSnapshot) OnTakeSnapshot();
}
void TPrintRunWindowHost::FreeMainWindowSnapshot() {
  if (OnFreeSnapshot) OnFreeSnapshot();
}
void TPrintRunWindowHost::EnableMainWindow(bool enabled) {
  if (TApp* app = Application())
    if (TForm* main = app->MainForm())
      if (main->HandleAllocated()) win::EnableWindow(main->Handle(), enabled);
}
void TPrintRunWindowHost::BeginProgress(int32_t maximum, const std::string& text) {
  if (OnBeginProgress) OnBeginProgress(maximum, text);
}
void TPrintRunWindowHost::SetProgress(int32_t position) {
  if (OnSetProgress) OnSetProgress(position);
}
void TPrintRunWindowHost::EndProgress() {
  if (OnEndProgress) OnEndProgress();
}
void TPrintRunWindowHost::InvalidateUI() {
  if (OnInvalidateUI) OnInvalidateUI();
}
void TPrintRunWindowHost::ApplyViewSettings(TDoc& doc) {
  if (OnApplyViewSettings) OnApplyViewSettings(doc);
}
void TPrintRunWindowHost::FocusDocument(TDoc& doc) {
  if (OnFocusDocument) OnFocusDocument(doc);
}
void TPrintRunWindowHost::SelectFromPage(TDoc& doc, int32_t page) {
  if (OnSelectFromPage) OnSelectFromPage(doc, page);
}
void TPrintRunWindowHost::MoveCaretToEnd(TDoc& doc) {
  if (OnMoveCaretToEnd) OnMoveCaretToEnd(doc);
}

// Removes the hook before the jobs it uses, then deletes the spool file through the destructor of
// TPrintToFileJobs. Calling it twice does no harm.
void TPrintRunWindowHost::EndRun() {
  SetPrintJobEndedHook(nullptr);
  fileJobs_.reset();
}

// Ends the run on both paths, so an exception from PrintDocument does not leave the hook or the
// spool file behind. The exception is passed on to the caller.
void PrintDocumentWithDialog(TDoc& doc, TPrintRunWindowHost& host) {
  try {
    PrintDocument(doc, host);
  } catch (...) {
    host.EndRun();
    throw;
  }
  host.EndRun();
}

}  // namespace qv
