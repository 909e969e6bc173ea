// The clip-name pop-up: with "Replace clip names As-You-Type" on, a star sequence typed in a
// document ("*", "**" or "***" and the start of a name) opens a small list under the caret of
// the matching clips (or folders); Enter replaces the typed sequence with the chosen clip.
// The keys are the document window's; the list and its state are here, reached through the
// document window's host (InstallClipNamePopupHost).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docwindow/DocFormHostChain.h"
#include "framework/DialogForms.h"
#include "panels/ClipLibrary.h"

namespace qv {

class TBevel;
class TCommandBarButton;

// The star sequence at the end of the text before the caret. Mode 0: none (no star, or four
// or more stars in a row); 1 "*" clips of every folder, 2 "**" folders, 3 "***" clips of the
// current folder. Text: what follows the last star; Length: the characters from the
// sequence's first star to the caret.
struct TClipNamePrefix {
  int Mode = 0;
  std::string Text;
  int32_t Length = 0;
};
TClipNamePrefix ParseClipNamePrefix(std::string_view before);
// The sequence is worth a look-up: mode 3 always; modes 1 and 2 once at least three
// characters follow the sequence's first star ("*arr", "**im").
bool ClipNamePrefixReady(const TClipNamePrefix& prefix);
// How many characters before the caret are looked at.
inline constexpr int32_t kClipNameLookBack = 260;

// The pop-up's size and place. Rows: as many as fit (with the form's frame) in two fifths of
// the screen height, at most the items. Left: the caret's x moved left to end within the
// work area when the pop-up opens, kept while it shows. Top: below the caret when it fits
// above the work area's bottom, else above the caret's line.
struct TClipPopupPlace {
  int32_t Rows = 0;
  int32_t ListHeight = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Left = 0;
  int32_t Top = 0;
};
struct TClipPopupRequest {
  int32_t Items = 0;
  int32_t ItemHeight = 16;
  int32_t ListTop = 20;       // the list's top in the form
  int32_t LabelWidth = 0;
  int32_t ButtonWidth = 26;
  TPoint CaretBottom;         // screen
  int32_t CaretHeight = 0;
  TRect WorkArea;
  int32_t ScreenHeight = 0;
  bool Visible = false;       // already showing: keeps CurrentLeft
  int32_t CurrentLeft = 0;
};
TClipPopupPlace PlaceClipPopup(const TClipPopupRequest& request);

class TReplaceClipFileNameForm : public TShadowedForm {
 public:
  explicit TReplaceClipFileNameForm(TComponent* owner);

  TBevel* Frame = nullptr;
  TLabel* MainLbl = nullptr;
  TListBox* LstBx = nullptr;
  TCommandBarButton* PreviewBtn = nullptr;
  // The listed items in the list's order (full paths; a folder's ends in "/").
  std::vector<TClipMatch> Items;
  bool ThumbnailMode = false;

  // Fills the list (sorted), sizes and places the form at the caret and shows it without
  // taking the activation.
  void ShowItems(std::vector<TClipMatch> items, TPoint caretBottom, int32_t caretHeight);
  bool ListsFolders() const { return !Items.empty() && !Items.front().Path.empty() && Items.front().Path.back() == '/'; }
  int32_t Rows() const { return rows_; }
  void DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state);
  void PreviewBtnClick();

 private:
  int32_t rows_ = 1;
};

// The pop-up's process-wide state.
struct TClipNamePopupState {
  TReplaceClipFileNameForm* Form = nullptr;  // made on first use, owned by the main window
  bool Shown = false;
  bool Busy = false;         // its own preview window is open
  TDocRange Range{};         // the typed sequence
  std::string SavedRecentClip;
  bool RecentClipSaved = false;
};
TClipNamePopupState& ClipNamePopup();

// With folderPath empty: the text before the caret decides (shown, updated or hidden); else
// that folder's clips are listed ("Sorry but this folder is empty." for none).
void ShowClipNamePopup(TDoc& doc, const std::string& folderPath);
// Hidden unless busy.
void HideClipNamePopup();

// The document windows' host for the pop-up, chained over the one installed before.
class TClipNamePopupHost : public TChainedDocFormHost {
 public:
  bool ClipNamePopupShown() override;
  TDocRange ClipNamePrefixRange() override;
  void ShowClipNamePopup(TDoc& doc, const std::string& folder) override;
  void HideClipNamePopup() override;
  void SetCurrentClip(const std::string& name) override;
  std::vector<std::string> PopupItems() override;
  int32_t PopupIndex() override;
  void SetPopupIndex(int32_t index) override;
  int32_t PopupRows() override;
  bool IsPopupWindow(win::HWND wnd) override;
};
void InstallClipNamePopupHost();
void UninstallClipNamePopupHost();

}  // namespace qv
