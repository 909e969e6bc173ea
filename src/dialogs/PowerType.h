// The word-completion pop-up: a small borderless list of the completion candidates next to
// the caret. It never takes the focus: the document window keeps the keyboard, moves the
// selection through its host's list calls, accepts with Enter and closes with Esc. One pop-up
// exists, made on first use.
//
// Showing it: the caret's font (at least 8 points, at the document's zoom), the item height
// of the first candidate's text, the width of the widest candidate plus 8 (plus a scroll bar
// when the candidates are more than a quarter of the screen's height holds), at most two
// fifths of the screen's height of items. Below the caret's line, or above it when it would
// reach past the bottom of the main monitor's work area; placed above without a remembered
// candidate, the order is reversed (the manager's list too) and the best candidate, next to
// the caret, is selected. The left edge lines the candidates up with the typed prefix and
// moves only when the pop-up was hidden, moved vertically or would begin right of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docwindow/DocFormHostChain.h"
#include "framework/DialogForms.h"
#include "framework/ListBoxes.h"
#include "framework/SimpleControls.h"

namespace qv {

class TDoc;
class TSpellcheckManager;

inline constexpr int32_t kSoundCompletionSuggestion = 2190;

// What sizing and placing the pop-up needs, in screen pixels.
struct TPowerTypeMetrics {
  int32_t Count = 0;          // candidates
  int32_t ItemHeight = 1;     // text height of the first candidate
  int32_t WidestText = 0;     // widest candidate's text
  int32_t ScrollBarWidth = 0;
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  TRect WorkArea{};           // the main monitor's
  TPoint Caret{};             // top-left of the caret on the screen
  int32_t LineHeight = 0;     // the caret's line
  int32_t PrefixWidth = 0;    // the typed prefix at the current zoom
  // The pop-up as it shows now (Shown false: hidden).
  bool Shown = false;
  TRect Current{};
};

struct TPowerTypePlace {
  int32_t ListWidth = 0;
  int32_t ListHeight = 0;
  int32_t Rows = 0;       // items the list shows at once
  bool ScrollBar = false;  // room was made for a vertical scroll bar
  bool Above = false;      // placed above the caret's line
  TRect Bounds{};          // the form on the screen
};

TPowerTypePlace PlacePowerTypeForm(const TPowerTypeMetrics& m);

class TPowerTypeForm : public TShadowedForm {
  QV_MESSAGES(TPowerTypeForm)

 public:
  explicit TPowerTypeForm(TComponent* owner);

  TBevel* Bevel = nullptr;
  TListBox* LstBx = nullptr;
  // The document window that keys and double clicks go to.
  win::HWND Target{};

  // The list's font: the caret's, at least 8 points, at the document's zoom.
  void SetCaretFont(TDoc& doc);
  // Fills, sizes and places the pop-up for the manager's candidates and shows it without
  // activation; the manager's list is arranged through ArrangeCompletionCandidates with the
  // remembered text. caret: the caret's top-left on the screen; lineHeight: its line's.
  void ShowCandidates(TSpellcheckManager& manager, const std::string& remembered, TPoint caret,
                      int32_t lineHeight, int32_t prefixWidth);
  const TPowerTypePlace& Place() const { return place_; }

  void LstBxDrawItem(TControl* control, int32_t index, const TRect& rect, uint32_t state);
  void LstBxKeyDown(TControl* control, uint16_t& key, TShiftState shift);
  void LstBxDblClick(TControl* control);

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  void WMMouseActivate(TMessageRecord& message);
  TPowerTypePlace place_;
};

// The pop-up's module state: shown, and the text of the candidate last chosen with the keys.
bool PowerTypeFormShown();
TPowerTypeForm* PowerTypeForm();  // nullptr before first use
TPowerTypeForm& EnsurePowerTypeForm();
// Fills the pop-up from the manager's candidates for the document's caret and shows it.
void ShowPowerTypeForm(TDoc& doc);
// When shown: hidden, the remembered text cleared.
void HidePowerTypeForm();
void FreePowerTypeForm();
std::string PowerTypeRememberedText();
void SetPowerTypeRememberedText(const std::string& text);

// The document windows' side of the pop-up, above the host installed before it; the list
// calls it shares with the clip-name pop-up are answered here only while it shows.
class TPowerTypeDocFormHost : public TChainedDocFormHost {
 public:
  bool CompletionPopupShown() override;
  void ShowCompletionPopup(TDoc& doc) override;
  void HideCompletionPopup() override;
  bool IsPopupWindow(win::HWND wnd) override;
  std::vector<std::string> PopupItems() override;
  int32_t PopupIndex() override;
  void SetPopupIndex(int32_t index) override;
  int32_t PopupRows() override;
  // The selected candidate while shown (what Enter accepts), else the remembered text.
  std::string CompletionText() override;
  void SetCompletionText(const std::string& text) override;
};

// After the dispatcher (the host goes above the document hosts installed so far).
void InstallPowerTypePopup();
// Before the dispatcher goes; frees the pop-up.
void UninstallPowerTypePopup();

}  // namespace qv
