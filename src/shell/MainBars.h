// The main window's bars around the document area: which toolbars the band shows (by the
// situation at the caret), the band's place, size and auto-hiding, the document bar and the
// Control Board, and the room left for the document windows.
//
// The decisions are pure functions over small records (ComputeVisibilityMask,
// BandShouldHideAt, ComputeDocumentAreaSize); TMainBars applies them to the main window's
// controls at each interface refresh.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/WinTypes.h"

namespace qv {

class TCommandBarBand;
class TDoc;
class TDocBar;
class TMainForm;
struct TMessageRecord;

// The situation that decides the shown toolbars.
struct TBarSituation {
  bool ClassicStyle = false;
  bool Customising = false;
  bool CustomiseContextToolbars = false;
  bool ProjectOpen = false;
  bool DocBarOn = false;
  uint8_t DocBarAlign = 2;
  bool DocBarHideForOneDoc = true;
  int32_t DocumentCount = 0;
  bool HasTargetDoc = false;
  // Context at the caret.
  bool HeaderFooter = false, BulletList = false, NumberList = false, SideBySide = false;
  bool InOneTable = false, Objects = false, HorizontalLines = false;
  bool TableOfContents = false, Index = false, Hyperlink = false;
  bool Footnote = false, Endnote = false, SectionBreakChange = false, PrintPreview = false;
  bool HistoryBackOrForward = false;
  uint32_t HiddenBySettings = 0;  // bit i: switched off in the toolbar settings
};
uint32_t ComputeVisibilityMask(const TBarSituation& s);
// Fills the context of the caret: header or footer editing, print preview, the list kind of
// the paragraph where the selection starts, and the contents, index, hyperlink and notes
// touching the selection.
void FillCaretSituation(TDoc& doc, TBarSituation& s);

// What decides whether an auto-hiding band hides now.
struct TBandHideInput {
  bool Customising = false, MustStayShown = false, StartupPending = false;
  bool AppActive = true, MainEnabled = true, DocumentDrag = false;
  uint8_t Dock = 0;  // 0 top, 1 left, 2 right
  TPoint Mouse{};    // client coordinates
  int32_t ClientWidth = 0, ClientHeight = 0;
  int32_t ScreenWidth = 0, ScreenHeight = 0;
  int32_t SizingFrame = 4;
  bool BandVisible = false;
  TRect Band{};  // client coordinates
  bool BandIdle = true;
};
bool BandShouldHideAt(const TBandHideInput& in);

// What decides the room of the document windows.
struct TDocAreaInput {
  bool Maximized = false, FullScreen = false, StartupPending = false, Customising = false;
  int32_t ClientWidth = 0, ClientHeight = 0;
  int32_t MaxScreenWidth = 0, MaxScreenHeight = 0;
  int32_t SizingFrame = 4, FrameHeight = 4, CaptionHeight = 23, MenuHeight = 20;
  int32_t ScreenWidth = 0, ScreenHeight = 0, WorkWidth = 0, WorkHeight = 0;
  uint8_t FsGui = 0;
  uint8_t Toolbars = 1;  // 0 hidden, 1 shown, 2 auto-hide
  uint8_t ToolbarAlign = 0;
  int32_t SideWidth = 0, BandHeight = 0;
  bool DocBarOn = false;
  uint8_t DocBarAlign = 2;
  int32_t DocBarWidth = 0, DocBarOptionWidth = 0, DocBarRows = 1, DocBarRowHeight = 26, DocBarGap = 2;
  bool StatusBarOn = false;
  int32_t StatusBarHeight = 0;
  bool ControlBoardOn = false, ControlBoardAllDisabled = false, ControlBoardExists = false;
  int32_t ControlBoardWidth = 0, ControlBoardPreferred = 0, ControlBoardWidthEx = 0;
};
TSize ComputeDocumentAreaSize(const TDocAreaInput& in);
// True when the band hides itself: "Toolbars" 2, or full screen with toolbars on and not kept.
bool BandAutoHidden(bool customising, uint8_t toolbars, bool fullScreen, uint8_t fsGui);

// The Control Board as the bars place it. The panels area installs it; without it no board
// shows and none takes room.
class IControlBoardSeam {
 public:
  virtual ~IControlBoardSeam() = default;
  virtual bool Exists() const = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t MinWidth() const = 0;
  // Shows the board (made on first need, docked at the side "ControlBoardAlign" names) and
  // refreshes its page; hides it.
  virtual void Show(TMainForm& form) = 0;
  virtual void Hide() = 0;
  // The wheel message of a document window, taken when the board under the pointer shows.
  virtual bool Wheel(TMessageRecord& message) = 0;
};
// Each gives the one before (nullptr: none).
IControlBoardSeam* SetControlBoardSeam(IControlBoardSeam* seam);
IControlBoardSeam* ControlBoardSeam();

// What decides whether the board shows.
struct TBoardShowInput {
  bool On = false;  // "ControlBoard"
  bool Customising = false, HasDocument = false, PrintPreview = false, FullScreen = false;
  uint8_t FsGui = 0;
  uint16_t DisabledPages = 0;
};
bool ControlBoardShown(const TBoardShowInput& in);

// The bars of one main window.
class TMainBars {
 public:
  explicit TMainBars(TMainForm& form);
  ~TMainBars();

  TMainForm& Form() const { return form_; }
  TCommandBarBand* Band() const { return band_; }
  TDocBar* DocBar() const { return docBar_; }
  bool BandMustStayShown = false;
  bool RelayoutDeferred = false;
  bool DocBarRebuildPending = true;
  bool DocBarKeepActiveVisible = false;
  bool BarsBuilt() const { return built_; }

  bool IsBandAutoHidden() const;
  bool BandShouldHide();
  TSize GetDocumentAreaSize();
  // The situation at the caret (from the target document and the command manager).
  TBarSituation CurrentSituation() const;
  void BuildCommandBars();
  void BandSteps();
  void UpdateControlBoard();
  TBoardShowInput BoardShowInput() const;
  void UpdateDocBar();
  void RelativePlacement();
  // Everything above in the refresh's order.
  void Refresh();
  // The next refresh builds the bars again (settings changed).
  void Invalidate() { built_ = false; }

 private:
  TMainForm& form_;
  TCommandBarBand* band_ = nullptr;
  TDocBar* docBar_ = nullptr;
  bool built_ = false;
  uint8_t builtAlign_ = 0;  // the toolbar alignment the bars were built for
  uint8_t lastDocBarAlign_ = 0xFF;
};

// Makes the main window's bars and the toolbar drop-down menus and installs their calls (the
// refresh hook of TMainForm::UpdateUI, the document-area hook, the floating band's rectangle
// for the document shell, the tab bar's timer 13, the options holder's RefreshCommandBar and
// GetDocBarWidth); Uninstall takes them back.
TMainBars& InstallMainBars(TMainForm& form);
void UninstallMainBars();
// The view commands' calls on the main window and its bars (IViewCommandServices), installed
// and taken back with the bars.
void InstallMainViewServices();
void UninstallMainViewServices();
// Timer 13 of the main window fired: the document under a drag over the tab bar is activated.
void MainBarsDragTimerFired();
TMainBars* MainBars();

}  // namespace qv
