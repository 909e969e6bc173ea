// The status bar of the main window: 19 panels about the active document (caret position,
// modification, input mode, status icons, language, spellcheck state, statistics, file size,
// writing time and speed, writing target, view buttons, zoom slider and zoom), or in message
// mode one text with an optional progress bar of 20 cells. The whole bar is drawn into the
// shared service bitmap and copied to the screen in one step.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "framework/Controls.h"
#include "framework/DialogForms.h"

namespace qv {

class TDoc;
class TCheckListBox;

// Command 180 (save) is enabled.
bool StatusSaveEnabled();

inline constexpr int32_t kStatusPanelCount = 19;
inline constexpr uint8_t kNoPanel = 255;
inline constexpr int32_t kProgressCells = 20;

// Panels by number.
enum TStatusPanel : int32_t {
  spPagePosition = 0,
  spLinePosition = 1,
  spModified = 2,
  spInsertMode = 3,
  spStatusIcons = 4,
  spLanguage = 5,
  spSpellcheck = 6,
  spCharsWithoutSpaces = 7,
  spCharsWithSpaces = 8,
  spWords = 9,
  spFileSize = 10,
  spWritingTime = 11,
  spWritingSpeed = 12,
  spWritingTarget = 13,
  spDraftView = 14,
  spDraftWrapView = 15,
  spPrintLayoutView = 16,
  spZoomSlider = 17,
  spZoom = 18,
};

// Parts of the zoom slider.
enum TZoomSliderPart : uint8_t {
  zspZoomOut = 0,
  zspTrack = 1,
  zspThumb = 2,
  zspZoomIn = 3,
};

// Names of the panels (the Status Bar dialog's items) and their design widths.
extern const std::array<const char*, kStatusPanelCount> kStatusPanelNames;
extern const std::array<int32_t, kStatusPanelCount> kStatusPanelDesignWidths;
// Panels that react to a left click (panel 2 only while saving is enabled).
bool StatusPanelClickable(int32_t panel);
// The default panel set for a screen of the given width at 96 pixels per inch.
uint32_t DefaultStatusPanels(int32_t screenWidth);

// The number of filled cells out of 20 for a position (0 when the range is empty).
int32_t ProgressCellCount(int32_t position, int32_t minimum, int32_t maximum);
// The texts of panels 11 and 12 ("" when the speed is not shown yet).
std::string WritingTimeText(double milliseconds);
std::string WritingSpeedText(int32_t typedChars, double milliseconds);

// What the bar asks of services that land later (the spellcheck manager's next misspelling,
// the bookmark list, the language list, the Writing Target dialog, the safe-copy state); the
// defaults do nothing and answer "none".
class IStatusBarHooks {
 public:
  virtual ~IStatusBarHooks() = default;
  virtual void ShowNextMisspelling(TDoc& doc) { (void)doc; }
  virtual void ShowBookmarkList(TDoc& doc, TPoint screen) {
    (void)doc;
    (void)screen;
  }
  virtual void ShowLanguageList(TControl& opener, TPoint screen) {
    (void)opener;
    (void)screen;
  }
  virtual void ClearReachedTarget(TDoc& doc) { (void)doc; }
  virtual void ShowWritingTargetDialog(TDoc& doc) { (void)doc; }
  // The three status icons: safe copy created, restored from a safe copy, encrypted.
  virtual std::array<bool, 3> StatusIcons(TDoc& doc);
  virtual bool HasSelection(TDoc& doc);
  // The section number (1-based) of the caret and the caret's page (1-based).
  virtual int32_t CaretSection(TDoc& doc);
  virtual int32_t CaretPage(TDoc& doc) { return doc_page_(doc); }
  // The size of the document's open file; -1 when none is open or a copy is being written.
  virtual int64_t OpenFileSize(TDoc& doc);

 private:
  static int32_t doc_page_(TDoc& doc);
};
IStatusBarHooks& StatusBarHooks();
IStatusBarHooks* SetStatusBarHooks(IStatusBarHooks* hooks);

class TStatusBar : public TCustomControl {
  QV_MESSAGES(TStatusBar)

 public:
  explicit TStatusBar(TComponent* owner);

  // ---- Geometry ----
  // The shown panels ("SBarPanels3").
  static uint32_t ShownPanels();
  // Hides shown panels from 13 down while they do not fit; invalidates on a change.
  void ComputeHiddenPanels();
  uint32_t HiddenPanels() const { return hidden_; }
  bool PanelVisible(int32_t panel) const;
  TRect GetPanelRect(int32_t panel) const;
  // The panel under the point (client coordinates), kNoPanel when none or the bar is inert.
  uint8_t PanelAtPoint(TPoint point) const;
  // The panel whose rectangle holds the point, without the activity checks.
  uint8_t PanelRectAt(TPoint point) const;
  // Zoom slider: buttons, track and thumb (in panel 17) for a zoom.
  struct TSliderRects {
    TRect ZoomOut, Track, Thumb, ZoomIn;
  };
  TSliderRects GetZoomSliderRects(int32_t zoom) const;
  uint8_t SliderPartAtPoint(TPoint point, int32_t zoom) const;
  int32_t ZoomAtX(int32_t x) const;

  // ---- Texts ----
  const std::string& PanelText(int32_t panel) const { return panels_[static_cast<size_t>(panel)].Text; }
  int32_t PanelWidth(int32_t panel) const { return panels_[static_cast<size_t>(panel)].Width; }
  // Stores a text and widens the panel to it (widths only grow).
  void SetPanelText(int32_t panel, const std::string& text);
  void ResetPanelWidth(int32_t panel);
  void ClearPanelTexts();
  // The refresh's part: texts and widths of the visible panels for the active document.
  void UpdateContent();

  // ---- Message mode and progress ----
  void SetMessage(uint8_t mode, const std::string& text);
  uint8_t MessageMode() const { return messageMode_; }
  const std::string& MessageText() const { return messageText_; }
  void SetProgressRange(int32_t maximum) {
    progressMin_ = 0;
    progressMax_ = maximum;
  }
  void SetProgress(int32_t position);
  int32_t ProgressPosition() const { return progressPos_; }
  int32_t ProgressMaximum() const { return progressMax_; }
  int32_t ProgressCells() const { return ProgressCellCount(progressPos_, progressMin_, progressMax_); }
  int32_t PaintCount() const { return paintCount_; }

  // ---- Zoom buttons and blinking (timer 100 and timer 9) ----
  // One zoom step of the held button; marks the repeat.
  void ZoomStep();
  // Timer 100's step for a held zoom button: after 350 ms, then every 50 ms.
  void RepeatTick(uint32_t now);
  // A zoom button is held: timer 100 runs for its repeat.
  bool RepeatPending() const {
    return pressedPanel_ == spZoomSlider && (pressedPart_ == zspZoomIn || pressedPart_ == zspZoomOut);
  }
  bool RepeatHappened() const { return repeatHappened_; }
  // Timer 9's step with a reached writing target: the phase toggles every 500 ms.
  void BlinkTick(uint32_t now);
  int32_t BlinkPhase() const { return blinkPhase_; }

  // ---- State for tests and the host ----
  uint8_t HotPanel() const { return hotPanel_; }
  uint8_t PressedPanel() const { return pressedPanel_; }
  uint8_t PressedSliderPart() const { return pressedPart_; }
  // The hint text for a point ("" none).
  std::string HintAt(TPoint point);
  // The menu name for a right click at the point ("" none; "LANGLIST" the language list).
  std::string PopupMenuAt(TPoint point);

  // The spellcheck snapshot taken for panel 6: the picture index.
  int32_t SpellPicture() const { return spellPicture_; }

  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  struct TPanelRecord {
    std::string Text;
    int32_t TextWidth = 0;
    int32_t Width = 0;
  };
  void CMMouseEnter(TMessageRecord& message);
  void CMMouseLeave(TMessageRecord& message);
  void WMCancelMode(TMessageRecord& message);
  void CMHintShow(TMessageRecord& message);
  void WMEraseBkgnd(TMessageRecord& message);
  void WMContextMenu(TMessageRecord& message);
  int32_t TextWidthOf(const std::string& text);
  int32_t TextHeight();
  int32_t CurrentZoom() const;
  void RunZoom(int32_t zoom);
  void ClickPanel(int32_t panel, int32_t x);
  void PaintPanels(struct TStatusPaint& paint);
  void PaintProgress(struct TStatusPaint& paint);
  bool PanelHighlighted(int32_t panel, int32_t& factor) const;

  int32_t padding_ = 6;
  int32_t textOffset_ = 3;
  bool mouseInside_ = false;
  uint8_t hotPanel_ = kNoPanel;
  uint8_t pressedPanel_ = kNoPanel;
  uint8_t hotPart_ = kNoPanel;
  uint8_t pressedPart_ = kNoPanel;
  bool repeatHappened_ = false;
  int32_t repeatCount_ = 0;
  uint32_t repeatTick_ = 0;
  uint32_t thumbClickTick_ = 0;
  bool thumbClicked_ = false;
  bool trackPressed_ = false;
  uint32_t hidden_ = 0;
  uint8_t messageMode_ = 0;
  std::string messageText_;
  std::array<TPanelRecord, kStatusPanelCount> panels_{};
  int32_t progressMin_ = 0;
  int32_t progressMax_ = 100;
  int32_t progressPos_ = 0;
  uint32_t blinkTick_ = 0;
  int32_t blinkPhase_ = 0;
  int32_t spellPicture_ = 0;
  int32_t paintCount_ = 0;
};

// The "Status Bar" dialog: a check list of the 19 panels; every change applies at once and
// Cancel puts the kept set back.
class TCustomizeStatusBar : public TStdDlgForm {
 public:
  explicit TCustomizeStatusBar(TComponent* owner);
  TCheckListBox* ChkLstBx = nullptr;
  void ChkLstBxClickCheck(TControl* sender);
  // Cancel: the kept set back.
  void Cancelled();
  uint32_t KeptPanels() const { return kept_; }

 private:
  uint32_t kept_ = 0;
};
// Shows the dialog (OK keeps the new set).
bool ExecuteCustomizeStatusBar();

}  // namespace qv
