// The "Symbols & Characters" window: the characters of any installed font by Unicode subset,
// a row of favourite symbols, symbol hot keys, the code in decimal or hexadecimal, and the
// character inserted into the active document, sent to the clipboard or kept as a clip; a
// second page of 22 special characters inserted through their commands. One window per
// process, modeless and on top of the main window; run modally with a reduced face it is the
// symbol picker of other dialogs (PickSymbol).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/CharMap.h"
#include "foundation/InternalOptions.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/PageControls.h"
#include "framework/SpeedButtons.h"
#include "framework/StandardControls.h"

namespace qv {

class TDoc;

inline constexpr int32_t kInvalidSymbolCode = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t kInsertSymbolHelpContext = 7000;

// ---- The model ------------------------------------------------------------------------------

// A special character: its code-page 1252 byte, its name and the command that inserts it.
struct TSpecSymbol {
  uint32_t Character;
  const char* Name;
  int32_t Command;
};
const std::array<TSpecSymbol, 22>& SpecialSymbols();

// The code edit's text in hexadecimal (0-9, A-F either case) or decimal; kInvalidSymbolCode
// for anything else or a value beyond 32 bits.
int32_t ReadSymbolCode(const std::string& text, bool hex);
// Lower-case hexadecimal without prefix, or plain decimal.
std::string FormatSymbolCode(int32_t code, bool hex);
// A favourite line "font<TAB>code": exactly two fields, a font and a code in 32..65535.
bool ParseFavouriteLine(const std::string& line, std::string& font, int32_t& code);
std::string FavouriteLine(const std::string& font, int32_t code);
// The current-grid rule: the favourites are current when they were touched last, hold a
// symbol and their selected code is the edit's code; otherwise the main grid is.
bool FavouritesAreCurrent(bool touchedLast, size_t favouriteCount, uint32_t favouriteCode, int32_t editCode);
// The clip file of a character: "font (#00074).rtf" (at least five digits).
std::string SymbolClipFileName(const std::string& font, int32_t code, const std::string& extension);
// The clip file of a special character: its name with "/" turned into "_".
std::string SpecialClipFileName(const std::string& name, const std::string& extension);

// ---- What the window needs of the program -----------------------------------------------------

// The program installs these; the stand-ins act on nothing (no document, no hot keys).
class IInsertSymbolServices {
 public:
  virtual ~IInsertSymbolServices() = default;
  virtual TDoc* ActiveDoc() { return nullptr; }
  // Runs a command on the active document (or on the pushed target).
  virtual void ExecuteCommand(int32_t command) { (void)command; }
  virtual void PushTargetDoc(TDoc* doc) { (void)doc; }
  virtual void PopTargetDoc() {}
  virtual void InvalidateUI() {}
  // The symbol hot keys of the hot-key manager: the symbol's key (0 none) and line (-1 none);
  // SetSymbolKey replaces or appends the symbol's line, and key 0 deletes it.
  virtual uint32_t GetSymbolKey(int32_t code, const std::string& font, int32_t& line) {
    (void)code, (void)font;
    line = -1;
    return 0;
  }
  virtual void SetSymbolKey(int32_t code, const std::string& font, uint32_t key) { (void)code, (void)font, (void)key; }
  virtual std::string HotKeyToText(uint32_t key) { (void)key; return {}; }
  // The command's current keys.
  virtual std::vector<uint32_t> GetCommandKeys(int32_t command) { (void)command; return {}; }
  // The hot-key dialog (complex keys allowed): true on OK with the key (0 when cleared).
  virtual bool EditHotKey(uint32_t& key, const std::string& title) { (void)key, (void)title; return false; }
};
IInsertSymbolServices& InsertSymbolServices();
IInsertSymbolServices* SetInsertSymbolServices(IInsertSymbolServices* services);

// The clip library as the window uses it: its folder ("" while there is none) and the full
// reload after a clip was written (the file selected, the interface refreshed, the page's
// list focused when the page exists). Until the library installs them nothing is written.
struct TSymbolClipLibraryHooks {
  std::function<std::string()> Folder;
  std::function<void(const std::string& file)> ReloadWithFile;
};
TSymbolClipLibraryHooks SetSymbolClipLibraryHooks(TSymbolClipLibraryHooks hooks);

// ---- The window -----------------------------------------------------------------------------

class TInsertSymbolForm : public TFloatingNonModalForm, public ICharMapOwner {
  QV_MESSAGES(TInsertSymbolForm)

 public:
  explicit TInsertSymbolForm(TComponent* owner);
  ~TInsertSymbolForm() override;

  TPageControl* PageCtrl = nullptr;
  TTabSheet* CharMapTabSheet = nullptr;
  TTabSheet* SpecSymbTabSheet = nullptr;
  TLabel* FontLbl = nullptr;
  TComboBox* FontCmbBx = nullptr;
  TLabel* SubsetLbl = nullptr;
  TComboBox* SubsetCmbBx = nullptr;
  TCharMap* CharMap = nullptr;
  TLabel* FavLbl = nullptr;
  TSpeedButton* AddToFavBtn = nullptr;
  TSpeedButton* DelFavBtn = nullptr;
  TCharMap* FavCharMap = nullptr;
  TLabel* CodeLbl = nullptr;
  TEdit* CodeEdt = nullptr;
  TRadioButton* DecRadBtn = nullptr;
  TRadioButton* HexRadBtn = nullptr;
  TLabel* HotKeyLbl = nullptr;
  TEdit* HotKeyEdt = nullptr;
  TButton* HotKeyBtn = nullptr;
  TLabel* SpecCharLbl = nullptr;
  TLabel* SpecKeyLbl = nullptr;
  TListBox* SpecSymbLstBx = nullptr;
  TButton* ClipBtn = nullptr;
  TButton* CopyBtn = nullptr;
  TButton* InsertBtn = nullptr;
  TButton* CloseBtn = nullptr;
  TSymbolLargePreviewForm* LargePreviewForm = nullptr;

  // 0 the window, 1 the chooser of a symbol and its font, 2 of a character in a fixed font.
  int32_t Mode = 0;
  // The change handlers act only while this is set (the window writes its own edits).
  bool Ready = false;
  // The grid of the chooser's OK.
  TCharMap* ChosenGrid = nullptr;

  // ---- ICharMapOwner ----
  TCharMap* CurrentGrid() override { return current_; }
  void SetCurrentGrid(TCharMap* grid) override;
  int32_t EditCode() override { return ReadCode(); }
  void ShowCode(uint32_t code) override { WriteCode(static_cast<int32_t>(code)); }
  bool HexDisplay() override;
  void ClearSubsets() override;
  void AddSubset(const std::string& name, uint32_t block) override;
  void SelectSubset(uint32_t block) override;
  void RefreshHotKeyControls() override;
  void RepaintOtherGrid(TCharMap* grid) override;
  TSymbolLargePreviewForm* LargePreview() override { return LargePreviewForm; }
  void GridDblClick(TCharMap* grid) override;

  // The code in the edit in the current base (kInvalidSymbolCode when not a number).
  int32_t ReadCode();
  // The code into the edit in the current base, the change handler suppressed.
  void WriteCode(int32_t code);
  // The current-grid rule: the favourites when touched last, not empty and showing the
  // edit's code; else the main grid.
  TCharMap* ResolveCurrentGrid();
  // The font of the current grid's character (the favourite's own, else the grid's).
  std::string GridFont(TCharMap* grid) const;

  void SelectSymbol(const std::string& font, int32_t code);
  void RefreshFontList();
  void RefreshFontControls();
  // Favourites from "font<TAB>code" lines (invalid lines skipped) and back.
  void LoadFavourites(const std::vector<std::string>& lines);
  std::vector<std::string> FavouriteLines() const;
  void UpdateFavouriteButtons();

  // ---- Handlers ----
  void InsertBtnClick(TControl* sender);
  // ClipBtn and CopyBtn.
  void ExportBtnClick(TControl* sender);
  void AddToFavBtnClick(TControl* sender);
  void DelFavBtnClick(TControl* sender);
  void HotKeyBtnClick(TControl* sender);
  void FontCmbBxChange(TControl* sender);
  void SubsetCmbBxChange(TControl* sender);
  void CodeEdtChange(TControl* sender);
  void RadBtnClick(TControl* sender);
  void CloseBtnClick(TControl* sender);
  void SpecSymbLstBxDrawItem(TControl* sender, int32_t index, const TRect& rect, TOwnerDrawState state);

  // The chooser: see PickSymbol.
  int32_t Pick(std::string& font, int32_t code, const std::vector<uint32_t>* allowed, int32_t mode);

 private:
  void WMWindowPosChanged(TMessageRecord& message);
  // Resolves the code and grid for Insert and export: true with them, false when a message
  // was shown or nothing is to be done. searched: the installed fonts were searched and a
  // font was chosen (the export ends there).
  bool ResolveSymbol(int32_t& code, TCharMap*& grid, bool& searched);
  void ShiftForChooser(int32_t dy, bool hide);

  TCharMap* current_ = nullptr;
  std::vector<uint32_t> subsetBlocks_;
};

// The one window: nullptr until it is first shown.
TInsertSymbolForm* InsertSymbolForm();
// Makes the window when needed, then shows it (brings it to the front when visible).
TInsertSymbolForm& ShowInsertSymbolWindow();
// A double-click on a symbol in a document: the window shown on that symbol ("Symbol" when
// the font is not installed), the main grid focused with the enlarged glyph.
void ShowInsertSymbolWindowAt(const std::string& font, int32_t code);
// With the other floating windows.
void HideInsertSymbolWindow();
void FreeInsertSymbolWindow();
// After the installed fonts changed: the font list refilled, the grid's fonts made again.
void InsertSymbolFontsChanged();
// The options' writer: false when the window does not exist; else its font and character
// (from the main grid), the live hexadecimal flag and the favourites' lines.
bool GetInsertSymbolWindowState(TInsertSymbolFormState& state, std::vector<std::string>& favourites);
// The modal chooser. mode 1: a symbol and its font; mode 2: a character of the given font,
// from the allowed characters when given. Returns the chosen code (0 on Cancel) and sets the
// font to the chosen character's; the window is left exactly as before.
int32_t PickSymbol(std::string& font, int32_t code, const std::vector<uint32_t>* allowed, int32_t mode);

}  // namespace qv
