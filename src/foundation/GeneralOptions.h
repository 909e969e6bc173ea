// Options of new documents, of the program in general (section "General" with
// "DefDocTemplates"), of the view (section "View") and of editing (section "Edit"), with the
// print preview's section "Preview" and the Control Board's page mapping.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/OptionKeys.h"

namespace qv {

// Section "NewDocParams" and the counter of new documents ("NewDoc_Index" of "General").
struct TNewDocOptions {
  bool Maximize = false;
  uint8_t ViewMode = 0;  // 0 print layout, 1 draft, 2 draft with wrapping
  int32_t Index = 1;
  friend bool operator==(const TNewDocOptions&, const TNewDocOptions&) = default;
};

// Format codes of documents.
enum : uint8_t {
  dfRTF = 0,
  dfDOC = 1,
  dfDOCX = 2,
  dfODT = 3,
  dfCOD = 4,
  dfWRI = 5,
  dfTXT = 6,
};
inline constexpr int32_t kFormatCount = 7;
// Code 7 (and any above 6) asks the loader to detect the format.
inline constexpr int32_t dfDetect = 7;
// No format.
inline constexpr int32_t kNoFormat = INT32_MIN;  // 0x80000000
// "RTF" ... "TXT"; "" for an unknown code.
const char* FormatExtension(uint8_t format);
// The file dialogs' filter row of a format ("Rich Text Format (*.rtf)|*.rtf"); "" for an
// unknown code.
const char* FormatFilterRow(int32_t format);
// The code of a format name, exactly as FormatExtension writes it (upper case, no dot);
// kNoFormat for any other text.
int32_t FormatOfExtension(const std::string& name);
// False for ODT and WRI, true for every other code.
bool FormatCanBeSaved(int32_t format);
// The Save As dialog lists the formats that can be saved, in code order, from row 1:
// the row of a code is code + 1 less the codes below it that cannot be saved, and the code
// of a row the row-th format that can be saved (kNoFormat outside 1 to 5).
int32_t SaveFilterIndexOfFormat(int32_t format);
int32_t FormatOfSaveFilterIndex(int32_t row);
// True when the file name's extension (from its last "."), lower-cased with the locale, is
// "." and one of the seven formats' extensions (".dot" is none of them).
bool HasDocumentExtension(const std::string& fileName);
// True when the text is one of the seven extensions, without regard to case.
bool IsDocumentExtensionName(const std::string& text);
// True when the file name's extension, A to Z folded, is ".qvpj".
bool IsProjectFile(const std::string& fileName);

// Section "DefDocTemplates".
struct TDefDocTemplates {
  uint8_t DefDocFmt = dfRTF;
  std::string Template_RTF;
  std::string Template_DOC;
  std::string Template_DOCX;
  std::string Template_COD;
  std::string Template_TXT;
  friend bool operator==(const TDefDocTemplates&, const TDefDocTemplates&) = default;
};

struct TGeneralOptions {
  bool NewDocAtStartUp = false;
  bool AlwaysShowTemplWnd = false;
  bool NewDocsContNum = false;
  bool FullPaths = false;
  int32_t DocsToKeep = 0;
  uint8_t Measurements = 0;  // 0 cm, 1 in, 2 pt, 3 pica, 4 mm
  TDefDocTemplates DefDocTemplates;
  bool FavFonts = false;
  bool UpdFlds = false;
  std::string UsrName;
  friend bool operator==(const TGeneralOptions&, const TGeneralOptions&) = default;
};

// The five view flags of a view (normal view and print preview).
struct TViewFlags {
  bool Ruler = false;
  bool VerRuler = false;
  uint8_t ScrollBars = 0;  // bit 0 horizontal, bit 1 vertical
  bool StatusBar = false;
  uint8_t MouseMode = 0;  // preview 3 to 6; 0 in the normal view
  friend bool operator==(const TViewFlags&, const TViewFlags&) = default;
};

// Section "View"; its last five keys are the holder's normal view flags.
struct TViewOptions {
  bool PicPlchld = false;
  uint8_t SpecSymbTypesEx = 0;
  uint8_t FldShading = 0;
  bool SpecSymbols = false;
  bool MarginBorders = false;
  uint8_t Toolbars = 0;
  uint8_t ToolbarStyle = 0;
  uint8_t ToolbarAlign = 0;
  bool DocBar = false;
  uint8_t DocBarAlign = 0;
  int32_t DocBarWidth = 0;
  bool DocBarFileExts = false;
  int32_t DocBarRows = 0;
  bool DocBarHideForOneDoc = false;
  int32_t SBarPanels3 = 0;
  bool ControlBoard = false;
  uint8_t ControlBoardAlign = 0;
  int32_t ControlBoardWidthEx = 0;
  bool ControlBoardPreviews = false;
  uint8_t ControlBoardTab = 0;            // by position among the page buttons
  uint16_t DisabledControlBoardTabs = 0;  // by position
  int32_t DocMap_Lvls = 0;
  uint8_t DocMap_FntSize = 0;
  uint8_t LstMan_ShowLists = 0;
  uint8_t FS_GUI = 0;
  bool RaviziBank = false;
  bool HideWhiteSpace = false;
  bool TableGridLines = false;
  bool CenteredDraft = false;
  int32_t DefZoom = 0;
  friend bool operator==(const TViewOptions&, const TViewOptions&) = default;
};

// Section "Edit". The hyperlink character format is built by the document model from
// HLinkULine and HLinkColor (every other attribute not set).
struct TEditOptions {
  bool DragDrop = false;
  bool GroupUndo = false;
  bool UndoAfterSave = false;
  bool FindWordAtCursor = false;
  bool SelWholeWords = false;
  bool SmartCutPaste = false;
  bool DiscrVerScroll = false;
  bool FmtWithoutSel = false;
  bool TreatURLsAsWords = false;
  bool RaviziBankCollectsPlainText = false;
  int32_t HLinkULine = 0;
  int32_t HLinkColor = 0;
  bool TabLstLvl = false;
  bool ClprdHstr = false;
  bool PowerType = false;
  bool PowerType_AutoDisabled = false;
  bool PowerType_DontCollectEncDoc = false;
  int32_t PowerType_SuggAddedLength = 0;
  bool CtrlClkToFollowHLink = false;
  friend bool operator==(const TEditOptions&, const TEditOptions&) = default;
};

// Section "Preview" (holder values).
struct TPreviewOptions {
  int32_t ZoomFactor = 100;
  int32_t ZoomKind = 4;
  TViewFlags Flags;
  friend bool operator==(const TPreviewOptions&, const TPreviewOptions&) = default;
};

std::span<const TOptionKey> NewDocParamsKeys();
std::span<const TOptionKey> PreviewKeys();
std::span<const TOptionKey> GeneralKeys();
std::span<const TOptionKey> DefDocTemplatesKeys();
std::span<const TOptionKey> ViewKeys();
std::span<const TOptionKey> EditKeys();

void ProcessNewDocAndPreview(TOptionsIO& io);
// "FontHistory" and "FavSymbols" (long strings).
void ProcessFontHistoryAndSymbols(TOptionsIO& io);
void ProcessGeneral(TOptionsIO& io);  // "General" and "DefDocTemplates"
void ProcessRecentLists(TOptionsIO& io);
void ProcessViewAndEdit(TOptionsIO& io);

// Font sizes in half-points: eight hexadecimal digits per size, low byte first. Reading
// drops sizes below 2 or above 2000, sorts and drops repeats; nothing left gives the
// defaults. Writing gives "" for exactly the defaults.
const std::vector<int32_t>& DefaultFontSizes();
std::vector<int32_t> DecodeFontSizes(const std::string& text);
std::string EncodeFontSizes(const std::vector<int32_t>& sizes);

// The Control Board's page buttons show the pages in this order of page numbers.
inline constexpr std::array<uint8_t, 10> kControlBoardPageOrder = {0, 1, 7, 2, 3, 4, 9, 8, 5, 6};
uint8_t ControlBoardPageToPosition(uint8_t page);  // 0 for a page above 9
uint8_t ControlBoardPositionToPage(uint8_t position);
// Sets of the ten pages (bit = page) and of the ten positions (bit = position); other bits
// are kept as they are.
uint16_t ControlBoardPagesToPositions(uint16_t pages);
uint16_t ControlBoardPositionsToPages(uint16_t positions);
// When all ten pages are switched off, the first position is switched on again.
void KeepOneControlBoardPage(uint16_t& disabled);

}  // namespace qv
