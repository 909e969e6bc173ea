// State that dialogs and windows remember between runs: the section "Internal" and its
// subsections "Internal\TOC", "Internal\Envelopes", "Internal\MainWnd" and
// "Internal\FindReplace".
//
// Member defaults are those of a cleared record; the settings defaults live in the key
// tables (an empty store gives them).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/OptionKeys.h"

namespace qv {

// The Insert Symbol window.
struct TInsertSymbolFormState {
  std::string Font;
  int32_t Symbol = 0;
  bool Hex = false;
  friend bool operator==(const TInsertSymbolFormState&, const TInsertSymbolFormState&) = default;
};

// The table of contents. These member defaults are the ones the TOC instruction parser
// resets to (right-aligned numbers off, leader 0, no title); a key absent from the settings
// takes the settings defaults instead ("RightAlign" on, "TabLeader" 1, "ShowTitle" on).
struct TGenerateTOC_Options {
  bool PageNumbers = true;
  bool RightAlign = false;
  int8_t TabLeader = 0;
  int32_t Levels = 3;
  bool ShowTitle = false;
  std::u16string Title;
  std::string Template;
  friend bool operator==(const TGenerateTOC_Options&, const TGenerateTOC_Options&) = default;
};

// Envelopes; positions and sizes in twips.
struct TEnvelopeOptions {
  std::string LastAddrBook;
  std::string LastAddr;
  std::string CSVNames;  // line breaks kept as "||"
  std::string CSVTemplate;
  bool OmitRetAddr = false;
  std::string RetAddr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t DA_Left = 0;
  int32_t DA_Top = 0;
  int32_t RA_Left = 0;
  int32_t RA_Top = 0;
  uint8_t FeedMethod = 0;
  bool FeedFace = false;
  std::string AddrFont;
  friend bool operator==(const TEnvelopeOptions&, const TEnvelopeOptions&) = default;
};

// The main window's normal place (kept per screen size) and state.
struct TMainWindowOptions {
  int32_t State = 2;  // 0 normal, 1 minimised, 2 maximised
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const TMainWindowOptions&, const TMainWindowOptions&) = default;
};

// The find-and-replace form; histories most recent first.
struct TFindReplaceOptions {
  int32_t Left = kIntMin;  // kIntMin: not set
  int32_t Top = kIntMin;
  uint8_t Size = 0;
  std::vector<std::u16string> FindHistory;
  std::vector<std::u16string> ReplaceHistory;
  uint8_t FindTextFlags = 0;
  friend bool operator==(const TFindReplaceOptions&, const TFindReplaceOptions&) = default;
};

struct TInternalOptions {
  int32_t RunCount = 0;
  int32_t LastRunVer = 0;
  bool ForcePersonalization = false;
  uint8_t StyleListViewKind = 0;
  uint8_t StyleManViewKind = 0;
  uint8_t SectMan_PropCategories = 0;
  uint8_t RevealCategories = 0;
  bool RevealForDoc = false;
  bool RevealDirect = false;
  int32_t OpenDocDlgFilter = 0;
  int32_t OpenPictDlgFilter = 0;
  int32_t SavePictDlgFilter = 0;
  std::string InitDir;  // folder macros expanded
  int32_t SavePict_Index = 0;
  int32_t SavePict_Digits = 0;
  std::string SavePict_Template;
  TInsertSymbolFormState InsSymbol;
  bool InsHLink_RelPaths = false;
  uint8_t BkmkSort = 0;
  uint8_t XESort = 0;
  int32_t LastFntScaleFactor = 0;
  int32_t PasteSpec_Fmt = 0;
  bool ApplyTemplatePreview = false;
  std::string LastUsedDocTemplate;
  std::string ImportStyles_LastUsedFile;
  int32_t HiliteCol = 0;
  int32_t FontCol = 0;
  int32_t LastChkForUpd = 0;  // day number
  bool ChkForUpdts = false;
  std::u16string INDEX_Instr;
  uint8_t OpenDlgPreview = 0;
  uint8_t TemplateDlgPreview = 0;
  int32_t OpenDlgSize = 0;
  std::string LastFavSubfolder;
  std::string SaveSelAs_DefDocFmt;  // "RTF", "DOC", "DOCX", "COD" or "TXT"
  int32_t DefBulList = 0;
  int32_t DefNumList = 0;
  int32_t DefOutlList = 0;
  bool LstGal_Modified = false;
  std::string LastBulPic;  // folder macros expanded
  bool FmtPal_ShowDesc = false;
  bool StlPal_ShowDesc = false;
  uint8_t NoteKind = 1;  // 1 footnote, 2 endnote
  std::string Ftn_CustomMarkFont;
  int32_t Ftn_CustMarkSymb = 0;
  int32_t Ftn_CustomMarkLang = 0;
  bool SideBySide_SyncScroll = false;
  bool SideBySide_Orientation = false;
  int32_t SideBySide_Zoom = 0;
  uint8_t SideBySide_ZoomKind = 0;
  uint8_t NavObjType = 4;  // pages, as the setting's default
  int32_t InsTableCols = 0;
  int32_t InsTableRows = 0;
  int32_t SplitCellsCols = 0;
  int32_t SplitCellsRows = 0;
  bool DelCellsLeft = false;
  bool InsCellsDown = false;
  int32_t TableToText_CellSep = 0;
  int32_t WritingTarget = 0;
  uint8_t WritingTargetType = 0;
  std::string HRProps;
  bool OmitHRDlg = false;
  int32_t OpenDlg_ViewMode = 0;

  TGenerateTOC_Options TOC;
  TEnvelopeOptions Envelopes;
  TMainWindowOptions MainWnd;
  TFindReplaceOptions FindReplace;

  friend bool operator==(const TInternalOptions&, const TInternalOptions&) = default;
};

// Key tables of "Internal", "Internal\TOC" and "Internal\Envelopes".
std::span<const TOptionKey> InternalKeys();
std::span<const TOptionKey> TocKeys();
std::span<const TOptionKey> EnvelopeKeys();

// The sections in order ("Internal" keys only: the toolbar writers follow it).
void ProcessInternalSection(TOptionsIO& io);
void ProcessTocAndEnvelopes(TOptionsIO& io);
void ProcessMainWindow(TOptionsIO& io);
// Whether a main-window placement read from the settings can be used on a screen of that size.
bool UsableMainWindowPlacement(const TMainWindowOptions& place, int32_t screenWidth, int32_t screenHeight);
void ProcessFindReplace(TOptionsIO& io);

// "OptMsgs": hexadecimal text padded with "00" until longer than 105 characters, decoded
// pair by pair (a pair that is not hexadecimal gives 0); written as lower-case pairs.
std::vector<uint8_t> DecodeOptionalMessages(const std::string& text);
std::string EncodeOptionalMessages(const std::vector<uint8_t>& answers);
// A find or replace history entry as settings written before the histories were kept as text
// hold it: four upper-case hexadecimal digits per UTF-16 unit, the low byte first. Decoding
// stops at the first group that is not four hexadecimal digits.
std::string EncodeHistoryText(const std::u16string& text);
std::u16string DecodeHistoryText(const std::string& text);
// "SaveSelAs_DefDocFmt" as read: a format that can be saved as its extension, else "RTF".
std::string SavableFormatExtension(const std::string& text);

}  // namespace qv
