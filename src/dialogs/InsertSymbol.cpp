#include "dialogs/InsertSymbol.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "document/editing/ActionEntry.h"
#include "document/editing/DocActions.h"
#include "document/editing/TextInput.h"
#include "document/model/FontManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "formats/rtf/SaveCommands.h"
#include "foundation/FileNames.h"
#include "foundation/FormatText.h"
#include "foundation/LocaleInfo.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/UiHelpers.h"
#include "framework/DialogBuild.h"
#include "generated/CommandIds.h"
#include "platform/window/Window.h"

namespace qv {

namespace {

constexpr const char* kClipExtension = "rtf";
constexpr const char* kClipSubfolder = "Symbols";

IInsertSymbolServices gStandInServices;
IInsertSymbolServices* gServices = &gStandInServices;
TSymbolClipLibraryHooks gClipLibrary;
TInsertSymbolForm* gForm = nullptr;

bool HexFlag() { return Options().Internal.InsSymbol.Hex; }

bool FontInstalled(const std::string& name) {
  TFontManager* fonts = FontManager();
  return !fonts || fonts->FamilyIndex(name) >= 0;
}

bool GridHolds(const TCharMap& grid, int32_t code) {
  return code >= 0 && std::find(grid.Codes.begin(), grid.Codes.end(), static_cast<uint32_t>(code)) != grid.Codes.end();
}

// Suppresses the window's change handlers while it writes its own controls.
struct TNotReady {
  bool& Flag;
  bool Saved;
  explicit TNotReady(bool& flag) : Flag(flag), Saved(flag) { Flag = false; }
  ~TNotReady() { Flag = Saved; }
};

}  // namespace

IInsertSymbolServices& InsertSymbolServices() { return *gServices; }

IInsertSymbolServices* SetInsertSymbolServices(IInsertSymbolServices* services) {
  IInsertSymbolServices* previous = gServices == &gStandInServices ? nullptr : gServices;
  gServices = services ? services : &gStandInServices;
  return previous;
}

TSymbolClipLibraryHooks SetSymbolClipLibraryHooks(TSymbolClipLibraryHooks hooks) {
  TSymbolClipLibraryHooks previous = std::move(gClipLibrary);
  gClipLibrary = std::move(hooks);
  return previous;
}

// ---- Construction ------------------------------------------------------------------------------

const TMessageTable& TInsertSymbolForm::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_WINDOWPOSCHANGED, TInsertSymbolForm, WMWindowPosChanged),
  };
  static const TMessageTable table = MessageTableOf<TFloatingNonModalForm>(entries);
  return table;
}

TInsertSymbolForm::TInsertSymbolForm(TComponent* owner) : TFloatingNonModalForm(owner) {
  SetCaption("Symbols & Characters");
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  SetClientSize(543, 381);
  SetHelpContext(kInsertSymbolHelpContext);
  LargePreviewForm = new TSymbolLargePreviewForm(this);

  PageCtrl = PlaceControl<TPageControl>(this, this, 8, 8, 527, 328);
  CharMapTabSheet = new TTabSheet(this);
  CharMapTabSheet->SetCaption("Character Map");
  CharMapTabSheet->SetPageControl(PageCtrl);
  SpecSymbTabSheet = new TTabSheet(this);
  SpecSymbTabSheet->SetCaption("Special Characters");
  SpecSymbTabSheet->SetPageControl(PageCtrl);
  PageCtrl->SetActivePage(CharMapTabSheet);

  TTabSheet* page = CharMapTabSheet;
  FontCmbBx = PlaceControl<TComboBox>(this, page, 50, 6, 200, 21);
  FontCmbBx->SetStyle(csDropDownList);
  FontCmbBx->SetDropDownCount(20);
  FontLbl = PlaceLabel(this, page, 8, 9, "&Font:", FontCmbBx);
  SubsetCmbBx = PlaceControl<TComboBox>(this, page, 312, 6, 196, 21);
  SubsetCmbBx->SetStyle(csDropDownList);
  SubsetCmbBx->SetDropDownCount(20);
  SubsetLbl = PlaceLabel(this, page, 262, 9, "&Subset:", SubsetCmbBx);

  CharMap = new TCharMap(this);
  CharMap->MapOwner = this;
  CharMap->SetParent(page);
  CharMap->SetBounds(8, 34, 0, 0);
  CharMap->SetGridBounds();

  const int32_t favTop = CharMap->Top() + CharMap->Height() + 8;
  FavLbl = PlaceLabel(this, page, 8, favTop + 3, "Fa&vorite symbols:");
  AddToFavBtn = PlaceControl<TSpeedButton>(this, page, 120, favTop, 20, 20, "+");
  AddToFavBtn->SetHint("Add to Favorite symbols");
  DelFavBtn = PlaceControl<TSpeedButton>(this, page, 142, favTop, 20, 20, "x");
  DelFavBtn->SetHint("Delete Favorite symbol");
  FavCharMap = new TCharMap(this);
  FavCharMap->MapOwner = this;
  FavCharMap->Favourites = true;
  FavCharMap->VisibleRows = 1;
  FavCharMap->SetParent(page);
  FavCharMap->SetBounds(8, favTop + 22, 0, 0);
  FavCharMap->SetGridBounds();

  const int32_t codeTop = FavCharMap->Top() + FavCharMap->Height() + 12;
  CodeEdt = PlaceControl<TEdit>(this, page, 90, codeTop, 70, 21);
  CodeLbl = PlaceLabel(this, page, 8, codeTop + 3, "Symbol &code:", CodeEdt);
  DecRadBtn = PlaceControl<TRadioButton>(this, page, 170, codeTop + 2, 70, 17, "&decimal");
  HexRadBtn = PlaceControl<TRadioButton>(this, page, 244, codeTop + 2, 90, 17, "&hexadecimal");
  HotKeyEdt = PlaceControl<TEdit>(this, page, 390, codeTop, 60, 21);
  HotKeyEdt->SetReadOnly(true);
  HotKeyEdt->SetColor(clBtnFace);
  HotKeyLbl = PlaceLabel(this, page, 340, codeTop + 3, "Hot key:");
  HotKeyBtn = PlaceControl<TButton>(this, page, 454, codeTop - 2, 62, 25, "Cha&nge...");

  page = SpecSymbTabSheet;
  SpecCharLbl = PlaceLabel(this, page, 8, 8, "Character:");
  SpecKeyLbl = PlaceLabel(this, page, 288, 8, "Hot key:");
  SpecSymbLstBx = PlaceControl<TListBox>(this, page, 8, 24, 503, 270);
  SpecSymbLstBx->SetStyle(lbOwnerDrawFixed);
  SpecSymbLstBx->SetItemHeight(16);

  ClipBtn = PlaceControl<TButton>(this, this, 8, 348, 130, 25, "Add to Clip Li&brary");
  CopyBtn = PlaceControl<TButton>(this, this, 144, 348, 130, 25, "S&end to Clipboard");
  InsertBtn = PlaceControl<TButton>(this, this, 374, 348, 75, 25, "Insert");
  InsertBtn->SetDefault(true);
  CloseBtn = PlaceControl<TButton>(this, this, 460, 348, 75, 25, "Close");
  CloseBtn->SetCancel(true);

  FontCmbBx->OnChange = [this](TControl* s) { FontCmbBxChange(s); };
  SubsetCmbBx->OnChange = [this](TControl* s) { SubsetCmbBxChange(s); };
  CodeEdt->OnChange = [this](TControl* s) { CodeEdtChange(s); };
  DecRadBtn->OnClick = [this](TControl* s) { RadBtnClick(s); };
  HexRadBtn->OnClick = [this](TControl* s) { RadBtnClick(s); };
  AddToFavBtn->OnClick = [this](TControl* s) { AddToFavBtnClick(s); };
  DelFavBtn->OnClick = [this](TControl* s) { DelFavBtnClick(s); };
  HotKeyBtn->OnClick = [this](TControl* s) { HotKeyBtnClick(s); };
  ClipBtn->OnClick = [this](TControl* s) { ExportBtnClick(s); };
  CopyBtn->OnClick = [this](TControl* s) { ExportBtnClick(s); };
  InsertBtn->OnClick = [this](TControl* s) { InsertBtnClick(s); };
  CloseBtn->OnClick = [this](TControl* s) { CloseBtnClick(s); };
  SpecSymbLstBx->OnDrawItem = [this](TControl* s, int32_t i, const TRect& r, TOwnerDrawState st) {
    SpecSymbLstBxDrawItem(s, i, r, st);
  };
  SpecSymbLstBx->OnDblClick = [this](TControl* s) { InsertBtnClick(s); };

  // The stored state: favourites, the base, the special rows, the last font and code.
  LoadFavourites(OptionsHolder().Data().FavSymbols);
  (HexFlag() ? HexRadBtn : DecRadBtn)->SetChecked(true);
  for (const TSpecSymbol& row : SpecialSymbols()) SpecSymbLstBx->Items()->Add(row.Name);
  SpecSymbLstBx->SetItemIndex(0);
  const TInsertSymbolFormState& state = Options().Internal.InsSymbol;
  std::string font = state.Font;
  if (font.empty() || !FontInstalled(font)) font = "Symbol";
  current_ = CharMap;
  SelectSymbol(font, std::clamp(state.Symbol, 32, 65535));
  RefreshFontList();
  UpdateFavouriteButtons();
  PlacementRows = 0;
  Ready = true;
}

TInsertSymbolForm::~TInsertSymbolForm() {
  if (gForm == this) gForm = nullptr;
  // The grids and the glyph window go with the form's components, after this part of the
  // form: they no longer call back into it.
  Ready = false;
  CharMap->MapOwner = nullptr;
  FavCharMap->MapOwner = nullptr;
  LargePreviewForm->Grid = nullptr;
  LargePreviewForm->FocusedGrid = nullptr;
}

// ---- The grids' owner ----------------------------------------------------------------------------

void TInsertSymbolForm::SetCurrentGrid(TCharMap* grid) { current_ = grid; }

bool TInsertSymbolForm::HexDisplay() { return HexFlag(); }

void TInsertSymbolForm::ClearSubsets() {
  TNotReady guard(Ready);
  subsetBlocks_.clear();
  SubsetCmbBx->Items()->Clear();
}

void TInsertSymbolForm::AddSubset(const std::string& name, uint32_t block) {
  TNotReady guard(Ready);
  SubsetCmbBx->Items()->Add(name);
  subsetBlocks_.push_back(block);
}

void TInsertSymbolForm::SelectSubset(uint32_t block) {
  const auto it = std::find(subsetBlocks_.begin(), subsetBlocks_.end(), block);
  const int32_t index = it == subsetBlocks_.end() ? -1 : static_cast<int32_t>(it - subsetBlocks_.begin());
  if (SubsetCmbBx->GetItemIndex() == index) return;
  TNotReady guard(Ready);
  SubsetCmbBx->SetItemIndex(index);
}

void TInsertSymbolForm::RepaintOtherGrid(TCharMap* grid) { (grid == CharMap ? FavCharMap : CharMap)->Invalidate(); }

void TInsertSymbolForm::GridDblClick(TCharMap* grid) {
  if (grid->Codes.empty()) return;
  InsertBtnClick(grid);
}

int32_t TInsertSymbolForm::ReadCode() { return ReadSymbolCode(CodeEdt->GetCaption(), HexFlag()); }

void TInsertSymbolForm::WriteCode(int32_t code) {
  const std::string text = FormatSymbolCode(code, HexFlag());
  if (CodeEdt->GetCaption() == text) return;
  TNotReady guard(Ready);
  CodeEdt->SetCaption(text);
}

TCharMap* TInsertSymbolForm::ResolveCurrentGrid() {
  return FavouritesAreCurrent(current_ == FavCharMap, FavCharMap->Codes.size(), FavCharMap->SelectedCode, ReadCode())
             ? FavCharMap
             : CharMap;
}

std::string TInsertSymbolForm::GridFont(TCharMap* grid) const {
  return grid->Favourites ? grid->SelectedFont : grid->FontName;
}

void TInsertSymbolForm::RefreshHotKeyControls() {
  const int32_t code = ReadCode();
  TCharMap* grid = ResolveCurrentGrid();
  const bool holds = grid == FavCharMap ? true : GridHolds(*CharMap, code);
  if (code == kInvalidSymbolCode || !holds) {
    HotKeyEdt->SetCaption("");
    HotKeyBtn->SetEnabled(false);
    return;
  }
  int32_t line = -1;
  const uint32_t key = InsertSymbolServices().GetSymbolKey(code, GridFont(grid), line);
  HotKeyEdt->SetCaption(key ? InsertSymbolServices().HotKeyToText(key) : std::string("(None)"));
  HotKeyBtn->SetEnabled(true);
}

// ---- Fonts ---------------------------------------------------------------------------------------

void TInsertSymbolForm::SelectSymbol(const std::string& font, int32_t code) {
  CharMap->FontName = font;
  CharMap->RecreateFonts();
  CharMap->SelectChar(static_cast<uint32_t>(code), std::string(), kCharMapUnset, false);
  RefreshFontControls();
  PageCtrl->SetActivePage(CharMapTabSheet);
  RefreshHotKeyControls();
}

void TInsertSymbolForm::RefreshFontList() {
  {
    TNotReady guard(Ready);
    if (TFontManager* fonts = FontManager()) fonts->FillFontNameList(*FontCmbBx->Items(), false);
  }
  RefreshFontControls();
}

void TInsertSymbolForm::RefreshFontControls() {
  TNotReady guard(Ready);
  const std::string& name = CharMap->FontName;
  TStrings& items = *FontCmbBx->Items();
  const int32_t index = FontCmbBx->GetItemIndex();
  if (index < 0 || items.Get(index) != name) {
    int32_t found = items.IndexOf(name);
    if (found < 0) found = items.IndexOf("Symbol");
    FontCmbBx->SetItemIndex(found);
  }
  FontLbl->SetVisible(Mode != 2);
  FontCmbBx->SetVisible(Mode != 2);
  const bool subsets =
      SubsetCmbBx->Items()->GetCount() > 1 && CharMap->HasCharMap && !CharMap->HasAllowedChars;
  SubsetLbl->SetVisible(subsets);
  SubsetCmbBx->SetVisible(subsets);
}

// ---- Favourites ------------------------------------------------------------------------------------

void TInsertSymbolForm::LoadFavourites(const std::vector<std::string>& lines) {
  FavCharMap->Codes.clear();
  FavCharMap->FontNames.clear();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    std::string font;
    int32_t code = 0;
    if (!ParseFavouriteLine(*it, font, code)) continue;
    FavCharMap->Codes.insert(FavCharMap->Codes.begin(), static_cast<uint32_t>(code));
    FavCharMap->FontNames.insert(FavCharMap->FontNames.begin(), font);
  }
  FavCharMap->UpdateScrollRange();
  FavCharMap->SelectedIndex = 0;
  FavCharMap->SelectedCode = FavCharMap->Codes.empty() ? 0 : FavCharMap->Codes[0];
  FavCharMap->SelectedFont = FavCharMap->FontNames.empty() ? std::string() : FavCharMap->FontNames[0];
  FavCharMap->Invalidate();
}

std::vector<std::string> TInsertSymbolForm::FavouriteLines() const {
  std::vector<std::string> lines;
  for (size_t i = 0; i < FavCharMap->Codes.size() && i < FavCharMap->FontNames.size(); ++i)
    lines.push_back(FavouriteLine(FavCharMap->FontNames[i], static_cast<int32_t>(FavCharMap->Codes[i])));
  return lines;
}

void TInsertSymbolForm::UpdateFavouriteButtons() {
  AddToFavBtn->SetEnabled(!CharMap->Codes.empty());
  DelFavBtn->SetEnabled(!FavCharMap->Codes.empty());
}

void TInsertSymbolForm::AddToFavBtnClick(TControl*) {
  if (CharMap->Codes.empty()) return;
  const uint32_t code = CharMap->SelectedCode;
  const std::string font = CharMap->FontName;
  int32_t last = -1;
  for (int32_t i = 0; i < FavCharMap->CodeCount(); ++i)
    if (FavCharMap->Codes[static_cast<size_t>(i)] == code) last = i;
  if (last < 0 || FavCharMap->FontNames[static_cast<size_t>(last)] != font) {
    FavCharMap->Codes.push_back(code);
    FavCharMap->FontNames.push_back(font);
  }
  FavCharMap->UpdateScrollRange();
  RefreshHotKeyControls();
  FavCharMap->SelectChar(code, font, kCharMapUnset, false);
  UpdateFavouriteButtons();
  FavCharMap->Invalidate();
}

void TInsertSymbolForm::DelFavBtnClick(TControl*) {
  if (FavCharMap->Codes.empty()) return;
  const auto index = static_cast<size_t>(std::clamp(FavCharMap->SelectedIndex, 0, FavCharMap->CodeCount() - 1));
  FavCharMap->Codes.erase(FavCharMap->Codes.begin() + static_cast<std::ptrdiff_t>(index));
  FavCharMap->FontNames.erase(FavCharMap->FontNames.begin() + static_cast<std::ptrdiff_t>(index));
  FavCharMap->UpdateScrollRange();
  if (FavCharMap->Codes.empty()) {
    current_ = FavCharMap;
    FavCharMap->SelectedIndex = 0;
    FavCharMap->SelectedCode = 0;
    FavCharMap->SelectedFont.clear();
    if (CharMap->CanFocus()) CharMap->SetFocus();
  } else {
    const size_t next = std::min(index, FavCharMap->Codes.size() - 1);
    FavCharMap->SelectedCode = ~FavCharMap->Codes[next];  // the same code at another place is a change
    FavCharMap->SelectChar(FavCharMap->Codes[next], FavCharMap->FontNames[next], kCharMapUnset, false);
  }
  CharMap->Invalidate();
  FavCharMap->Invalidate();
  RefreshHotKeyControls();
  UpdateFavouriteButtons();
}

// ---- Hot keys -------------------------------------------------------------------------------------

void TInsertSymbolForm::HotKeyBtnClick(TControl*) {
  const int32_t code = ReadCode();
  std::string font;
  if (ResolveCurrentGrid() == FavCharMap)
    font = FavCharMap->SelectedFont;
  else if (code != kInvalidSymbolCode && GridHolds(*CharMap, code))
    font = CharMap->FontName;
  else
    return;
  IInsertSymbolServices& services = InsertSymbolServices();
  int32_t line = -1;
  uint32_t key = services.GetSymbolKey(code, font, line);
  const std::string title = FormatText("'%s' symbol #%d", {font, code});
  if (services.EditHotKey(key, title)) services.SetSymbolKey(code, font, key);
  RefreshHotKeyControls();
}

// ---- Insert and export ---------------------------------------------------------------------------

bool TInsertSymbolForm::ResolveSymbol(int32_t& code, TCharMap*& grid, bool& searched) {
  searched = false;
  code = ReadCode();
  grid = ResolveCurrentGrid();
  if (grid->Codes.empty()) return false;
  if (code != kInvalidSymbolCode && static_cast<int32_t>(grid->SelectedCode) == code) return true;
  if (code == kInvalidSymbolCode) {
    ShowInformation("The specified number is invalid.");
    if (CodeEdt->CanFocus()) CodeEdt->SetFocus();
    return false;
  }
  const std::string text = CodeEdt->GetCaption();
  if (Mode == 2) {
    ShowInformation(FormatText("Sorry but the selected font has no character with code %s.", {text}));
    return false;
  }
  const std::string question = FormatText(
      "Sorry but the selected font has no character with code %s.\rWould you like Quorvane to search for a "
      "character with same code in your installed fonts?",
      {text});
  if (ShowMessageBox(question, mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) != mrYes) return false;
  std::string found;
  if (TDoc* doc = InsertSymbolServices().ActiveDoc(); doc && code >= 0 && code <= 0xFFFF) {
    UpdateTypingFormat(*doc, doc->Caret, false);
    found = FindFallbackFont(*doc, static_cast<char16_t>(code), doc->TypingFormat);
  }
  const int32_t index = found.empty() ? -1 : FontCmbBx->Items()->IndexOf(found);
  if (index < 0) {
    ShowInformation(FormatText("Sorry but no font on your system has a character with code %s.", {text}));
    return false;
  }
  {
    TNotReady guard(Ready);
    FontCmbBx->SetItemIndex(index);
  }
  FontCmbBxChange(FontCmbBx);
  CharMap->SelectChar(static_cast<uint32_t>(code), std::string(), kCharMapUnset, false);
  searched = true;
  return false;
}

void TInsertSymbolForm::InsertBtnClick(TControl*) {
  IInsertSymbolServices& services = InsertSymbolServices();
  if (PageCtrl->ActivePage() == SpecSymbTabSheet) {
    const int32_t row = SpecSymbLstBx->GetItemIndex();
    if (row >= 0 && row < static_cast<int32_t>(SpecialSymbols().size()) && services.ActiveDoc())
      services.ExecuteCommand(SpecialSymbols()[static_cast<size_t>(row)].Command);
    return;
  }
  int32_t code = 0;
  TCharMap* grid = nullptr;
  bool searched = false;
  if (!ResolveSymbol(code, grid, searched)) return;
  if (Mode != 0) {
    ChosenGrid = grid;
    SetModalResult(mrOk);
    return;
  }
  TDoc* doc = services.ActiveDoc();
  if (!doc) return;
  const std::string font = GridFont(grid);
  const uint8_t codeKind = 2;
  doc->PerformAction(akInsertSymbol, TActionArgs().Add(&code).Add(&font).Add(&codeKind));
}

void TInsertSymbolForm::ExportBtnClick(TControl* sender) {
  IInsertSymbolServices& services = InsertSymbolServices();
  const bool toLibrary = sender == ClipBtn;
  std::string folder;
  if (toLibrary) {
    folder = gClipLibrary.Folder ? gClipLibrary.Folder() : std::string();
    if (folder.empty()) return;
    if (folder.back() != '/') folder += '/';
    folder += kClipSubfolder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
  }
  std::string name;
  auto temp = std::make_unique<TDoc>(true);
  temp->InitNewDocument();
  if (PageCtrl->ActivePage() == SpecSymbTabSheet) {
    const int32_t row = SpecSymbLstBx->GetItemIndex();
    if (row < 0 || row >= static_cast<int32_t>(SpecialSymbols().size())) return;
    const TSpecSymbol& symbol = SpecialSymbols()[static_cast<size_t>(row)];
    services.PushTargetDoc(temp.get());
    try {
      services.ExecuteCommand(symbol.Command);
    } catch (...) {
      services.PopTargetDoc();
      throw;
    }
    services.PopTargetDoc();
    name = SpecialClipFileName(symbol.Name, kClipExtension);
  } else {
    int32_t code = 0;
    TCharMap* grid = nullptr;
    bool searched = false;
    if (!ResolveSymbol(code, grid, searched)) return;
    const std::string font = GridFont(grid);
    const uint8_t codeKind = 2;
    temp->PerformAction(akInsertSymbol, TActionArgs().Add(&code).Add(&font).Add(&codeKind));
    name = SymbolClipFileName(font, code, kClipExtension);
  }
  if (toLibrary) {
    const std::string file = folder + "/" + name;
    SaveCopyToFile(*temp, file, 0);
    if (FileExistsPlain(file) && gClipLibrary.ReloadWithFile) gClipLibrary.ReloadWithFile(file);
    return;
  }
  SelectAll(*temp);
  services.PushTargetDoc(temp.get());
  try {
    services.ExecuteCommand(cmd::Copy);
  } catch (...) {
    services.PopTargetDoc();
    throw;
  }
  services.PopTargetDoc();
}

// ---- Other handlers ------------------------------------------------------------------------------

void TInsertSymbolForm::FontCmbBxChange(TControl*) {
  const int32_t index = FontCmbBx->GetItemIndex();
  if (index < 0) return;
  CharMap->FontName = FontCmbBx->Items()->Get(index);
  CharMap->RecreateFonts();
  CharMap->Invalidate();
  FavCharMap->Invalidate();
  RefreshFontControls();
  UpdateFavouriteButtons();
}

void TInsertSymbolForm::SubsetCmbBxChange(TControl*) {
  if (!Ready) return;
  const int32_t index = SubsetCmbBx->GetItemIndex();
  if (index < 0 || index >= static_cast<int32_t>(subsetBlocks_.size())) return;
  int32_t first = -1, last = -1;
  CharMap->SubsetRange(subsetBlocks_[static_cast<size_t>(index)], first, last);
  if (first < 0) return;
  CharMap->SelectChar(CharMap->Codes[static_cast<size_t>(first)], std::string(), last, false);
  FavCharMap->Invalidate();
}

void TInsertSymbolForm::CodeEdtChange(TControl*) {
  if (!Ready) return;
  current_ = CharMap;
  const int32_t code = ReadCode();
  if (code != kInvalidSymbolCode && GridHolds(*CharMap, code))
    CharMap->SelectChar(static_cast<uint32_t>(code), std::string(), kCharMapUnset, false);
  RefreshHotKeyControls();
  CharMap->Invalidate();
  FavCharMap->Invalidate();
}

void TInsertSymbolForm::RadBtnClick(TControl*) {
  if (!Ready) return;
  const int32_t code = ReadCode();  // in the base shown until now
  Options().Internal.InsSymbol.Hex = HexRadBtn->Checked();
  if (code >= 32 && code <= 65535) WriteCode(code);
}

void TInsertSymbolForm::CloseBtnClick(TControl*) {
  if (Mode != 0) {
    SetModalResult(mrCancel);
    return;
  }
  Close();
}

void TInsertSymbolForm::SpecSymbLstBxDrawItem(TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
  if (index < 0 || index >= static_cast<int32_t>(SpecialSymbols().size())) return;
  const TSpecSymbol& row = SpecialSymbols()[static_cast<size_t>(index)];
  TCanvas& canvas = SpecSymbLstBx->Canvas();
  canvas.FillRectangle(rect);
  canvas.Brush().ApplyStyle(bsClear);
  const std::string saved = canvas.Font().FaceName();
  canvas.Font().ApplyFaceName("Times New Roman");
  const std::string character(1, static_cast<char>(row.Character));
  const int32_t width = canvas.MeasureTextWidth(character);
  canvas.TextOutAnsi(rect.Left + (50 - width) / 2, rect.Top + 1, character);
  canvas.Font().ApplyFaceName(saved);
  canvas.TextOutAnsi(rect.Left + 50, rect.Top + 1, row.Name);
  const std::vector<uint32_t> keys = InsertSymbolServices().GetCommandKeys(row.Command);
  if (!keys.empty()) canvas.TextOutAnsi(rect.Left + 280, rect.Top + 1, InsertSymbolServices().HotKeyToText(keys[0]));
  canvas.Brush().ApplyStyle(bsSolid);
}

void TInsertSymbolForm::WMWindowPosChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  for (TCharMap* grid : {CharMap, FavCharMap})
    if (grid && grid->Focused() && grid->Enlarged) grid->UpdateLargePreview();
}

// ---- The chooser -----------------------------------------------------------------------------------

void TInsertSymbolForm::ShiftForChooser(int32_t dy, bool hide) {
  for (TControl* control : std::initializer_list<TControl*>{FavLbl, AddToFavBtn, DelFavBtn, FavCharMap, HotKeyLbl,
                                                            HotKeyEdt, HotKeyBtn, ClipBtn, CopyBtn})
    control->SetVisible(!hide);
  SpecSymbTabSheet->SetTabVisible(!hide);
  for (TControl* control : std::initializer_list<TControl*>{CodeLbl, CodeEdt, DecRadBtn, HexRadBtn, InsertBtn, CloseBtn})
    control->SetTop(control->Top() - dy);
  PageCtrl->SetHeight(PageCtrl->Height() - dy);
  SetClientSize(GetClientWidth(), GetClientHeight() - dy);
}

int32_t TInsertSymbolForm::Pick(std::string& font, int32_t code, const std::vector<uint32_t>* allowed, int32_t mode) {
  // 1. Hidden, the bounds remembered, not on top; the mode and the allowed characters.
  const bool wasVisible = Visible();
  if (wasVisible) Hide();
  const TRect bounds = GetBoundsRect();
  SetFormStyle(fsNormal);
  Mode = mode;
  CharMap->HasAllowedChars = allowed != nullptr;
  if (allowed) CharMap->AllowedChars = *allowed;
  // 2. The captions, and the font listed for the time of the run.
  const std::string insertCaption = InsertBtn->GetCaption(), closeCaption = CloseBtn->GetCaption();
  InsertBtn->SetCaption("OK");
  CloseBtn->SetCaption("Cancel");
  bool appended = false;
  {
    TNotReady guard(Ready);
    if (FontCmbBx->Items()->IndexOf(font) < 0) {
      FontCmbBx->Items()->Add(font);
      appended = true;
    }
  }
  // 3. The grid's code, top row and font kept; the given ones shown.
  const uint32_t savedCode = CharMap->SelectedCode;
  const int32_t savedTop = CharMap->TopRow;
  const std::string lastUsedFont = CharMap->FontName;
  const std::string savedEdit = CodeEdt->GetCaption();
  TCharMap* const savedCurrent = current_;
  {
    TNotReady guard(Ready);
    if (code != 0) CharMap->SelectedCode = static_cast<uint32_t>(code);
    CharMap->FontName = font;
    CharMap->RecreateFonts();
    // A symbol font's character is kept as U+F000 plus its code (list bullets) or as the bare
    // code: the grid shows whichever of the two the face lists.
    if (code != 0 && !GridHolds(*CharMap, code)) {
      int32_t other = -1;
      if (code >= 0xF020 && code <= 0xF0FF) other = code - 0xF000;
      if (code >= 0x20 && code <= 0xFF) other = code + 0xF000;
      if (other >= 0 && GridHolds(*CharMap, other))
        CharMap->SelectChar(static_cast<uint32_t>(other), std::string(), kCharMapUnset, false);
    }
  }
  // 4. The reduced face.
  const bool fixed = mode == 2 && allowed;
  const int32_t dy = ScaleForDpi(fixed ? 70 : 55);
  const int32_t mapLift = fixed ? ScaleForDpi(15) : 0;
  CharMap->SetTop(CharMap->Top() - mapLift);
  RefreshFontControls();
  PageCtrl->SetActivePage(CharMapTabSheet);
  ShiftForChooser(dy, true);
  current_ = CharMap;
  // 5. Centred in the work area, modal.
  SetBounds((ScreenWidth() - Width()) / 2, (ScreenHeight() - Height()) / 2, Width(), Height());
  ChosenGrid = nullptr;
  int32_t result = 0;
  struct TRestore {
    TInsertSymbolForm& Form;
    std::function<void()> Fn;
    ~TRestore() { Fn(); }
  } restore{*this, [&] {
              // 6. Everything back.
              ShiftForChooser(-dy, false);
              CharMap->SetTop(CharMap->Top() + mapLift);
              SetFormStyle(fsStayOnTop);
              SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
              Mode = 0;
              CharMap->HasAllowedChars = false;
              CharMap->AllowedChars.clear();
              {
                TNotReady guard(Ready);
                CharMap->FontName = lastUsedFont;
                CharMap->SelectedCode = savedCode;
                CharMap->RecreateFonts();
                CharMap->TopRow = savedTop;
                CharMap->UpdateScrollRange();
                CharMap->SelectChar(savedCode, std::string(), kCharMapUnset, false);
                CharMap->Invalidate();
                CodeEdt->SetCaption(savedEdit);
                InsertBtn->SetCaption(insertCaption);
                CloseBtn->SetCaption(closeCaption);
                if (appended) {
                  const int32_t index = FontCmbBx->Items()->IndexOf(font);
                  if (index >= 0) FontCmbBx->Items()->Delete(index);
                }
              }
              current_ = savedCurrent;
              ChosenGrid = nullptr;
              RefreshFontControls();
              RefreshHotKeyControls();
              if (wasVisible) Show();
            }};
  const std::string chosenFontBefore = font;
  if (ShowModal() == mrOk && ChosenGrid) {
    result = static_cast<int32_t>(ChosenGrid->SelectedCode);
    font = GridFont(ChosenGrid);
  }
  (void)chosenFontBefore;
  return result;
}

// ---- The process-wide window ---------------------------------------------------------------------

TInsertSymbolForm* InsertSymbolForm() { return gForm; }

TInsertSymbolForm& ShowInsertSymbolWindow() {
  if (!gForm) gForm = new TInsertSymbolForm(nullptr);
  if (gForm->Visible())
    gForm->BringToFront();
  else
    gForm->ShowFloating();
  return *gForm;
}

void ShowInsertSymbolWindowAt(const std::string& font, int32_t code) {
  TInsertSymbolForm& form = ShowInsertSymbolWindow();
  form.SelectSymbol(FontInstalled(font) ? font : std::string("Symbol"), code);
  if (form.CharMap->CanFocus()) form.CharMap->SetFocus();
  form.CharMap->SelectChar(static_cast<uint32_t>(code), std::string(), kCharMapUnset, true);
}

void HideInsertSymbolWindow() {
  if (gForm && gForm->Visible()) gForm->Hide();
}

void InsertSymbolFontsChanged() {
  if (!gForm) return;
  gForm->RefreshFontList();
  gForm->CharMap->RecreateFonts();
  gForm->CharMap->Invalidate();
}

void FreeInsertSymbolWindow() {
  delete gForm;
  gForm = nullptr;
}

bool GetInsertSymbolWindowState(TInsertSymbolFormState& state, std::vector<std::string>& favourites) {
  if (!gForm) return false;
  state.Font = gForm->CharMap->FontName;
  state.Symbol = static_cast<int32_t>(gForm->CharMap->SelectedCode);
  state.Hex = HexFlag();
  favourites = gForm->FavouriteLines();
  return true;
}

int32_t PickSymbol(std::string& font, int32_t code, const std::vector<uint32_t>* allowed, int32_t mode) {
  if (!gForm) gForm = new TInsertSymbolForm(nullptr);
  return gForm->Pick(font, code, allowed, mode);
}

}  // namespace qv
