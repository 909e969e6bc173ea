/*
 * Decides which toolbars, document bar and control board the main window shows, and how much room
 * they leave for documents. The decisions are plain functions over input structs; TMainBars fills
 * those structs from the options, the form, the shell and the active document, then applies the
 * results to its controls. The form's refresh callback runs the steps in a fixed order: band,
 * control board, document bar, then the correction of overlaps. Installing puts callbacks into the
 * form, the application's idle handler and the options program, and uninstalling takes them out
 * again. The callbacks find the bars through one global pointer, which is null while nothing is
 * installed.
 */
#include "shell/MainBars.h"

#include <algorithm>

#include "document/layout/Caret.h"
#include "document/model/DocObject.h"
#include "document/model/Lists.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "foundation/Options.h"
#include "foundation/Startup.h"
#include "framework/Forms.h"
#include "framework/MessageDialog.h"
#include "framework/SimpleControls.h"
#include "platform/window/Window.h"
#include "shell/CommandBar.h"
#include "shell/CommandBarBand.h"
#include "shell/CommandBarBandBanner.h"
#include "shell/CommandBarExtHint.h"
#include "shell/CommandShell.h"
#include "shell/DocTabBar.h"
#include "shell/FloatingToolbar.h"
#include "shell/MainForm.h"
#include "shell/ToolbarDrops.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"

namespace qv {

namespace {

TMainBars* gMainBars = nullptr;
// The handlers found at installation, put back by UninstallMainBars. gIdleChained records that the
// idle handler was really replaced, since an empty gPreviousIdle can also mean that there was none
// before.
std::function<void()> gPreviousRefreshCommandBar;
std::function<bool(int32_t&)> gPreviousDocBarWidth;
std::function<void()> gPreviousIdle;
bool gIdleChained = false;

// The index must lie between 0 and 31; callers that take indices from settings check the range
// first.
constexpr uint32_t MaskBit(int32_t i) { return 1u << i; }

// Left and top belong to the rectangle, right and bottom do not: with Left 0 and Right 10, X = 9
// is inside and X = 10 is outside.
bool MainBarsRectHolds(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

}  // namespace

// ---- The situation at the caret -----------------------------------------------------------------

void FillCaretSituation(TDoc& doc, TBarSituation& s) {
  s.HeaderFooter = doc.IsHeaderFooterEdited();
  s.PrintPreview = doc.PrintPreview != 0;
  // The list of the paragraph where the selection (or the caret) starts.
  const int32_t first = SelectionFirstParagraph(doc);
  // With no valid first paragraph the list flags keep the values the caller gave them.
  if (first >= 0 && first < doc.ParCount()) {
    const TParFormat& format = doc.Par(first)->Format;
    const int32_t handle = format[paList];
    // Handle 0 means no list, and kMixed means the selection holds differing values; neither may
    // be looked up as a handle.
    TAutoList* list = handle == 0 || handle == kMixed ? nullptr : HandleTo<TAutoList>(static_cast<uint32_t>(handle));
    if (list) {
      // A mixed level is treated as level 0 before the list maps it to the level it uses.
      const int32_t level = list->UsedLevel(format[paListLevel] == kMixed ? 0 : format[paListLevel]);
      s.BulletList = list->LevelIsBullet(level);
      // A bullet level is not tested for numbering, so at most one of the two flags is set here.
      s.NumberList = !s.BulletList && ListLevelIsNumbered(*list, level);
    }
  }
  // The fields and notes touching the selection (kept until the selection changes).
  CollectSelectionFields(doc, kAnyField);
  // These counts are right only after CollectSelectionFields has filled the document's lists for
  // the present selection.
  s.TableOfContents = doc.SelTOCFields.Count() > 0;
  s.Index = doc.SelIndexFields.Count() > 0;
  s.Hyperlink = doc.SelHyperlinks.Count() > 0;
  s.Footnote = doc.SelFootnotes.Count() > 0;
  s.Endnote = doc.SelEndnotes.Count() > 0;
}

// ---- Pure decisions -----------------------------------------------------------------------------

uint32_t ComputeVisibilityMask(const TBarSituation& s) {
  // MaskBit(n + 1) - 1 sets bits 0 to n: for n = 3 it is 16 - 1 = 15. The classic style starts
  // from its single bar plus the context set, which the next line normally takes away again.
  uint32_t mask = s.ClassicStyle ? (kContextToolbarSet | MaskBit(kClassicToolbar)) : (MaskBit(kHelpToolbar + 1) - 1);
  // Context bars stay in bulk only while customising with their option on. Otherwise they are
  // cleared here and come back one by one below, as the situation calls for them.
  if (!(s.Customising && s.CustomiseContextToolbars)) mask &= ~kContextToolbarSet;
  if (!s.Customising && s.ProjectOpen) mask |= MaskBit(14);
  // Only alignment 0 puts the document bar inside the band as a toolbar. With DocBarHideForOneDoc
  // set, one open document leaves the bit clear and two set it; customising sets it whatever the
  // count.
  if (s.DocBarOn && s.DocBarAlign == 0 && (!s.DocBarHideForOneDoc || s.DocumentCount > 1 || s.Customising))
    mask |= MaskBit(kDocumentBarToolbar);
  if (s.HasTargetDoc && !s.Customising) {
    if (s.HeaderFooter) mask |= MaskBit(15);
    if (s.BulletList) mask |= MaskBit(16);
    else if (s.NumberList) mask |= MaskBit(17);
    if (s.SideBySide) mask |= MaskBit(18);
    if (s.InOneTable) mask |= MaskBit(19);
    if (s.Objects) mask |= MaskBit(20);
    if (s.HorizontalLines) mask |= MaskBit(21);
    if (s.TableOfContents) mask |= MaskBit(12);
    if (s.Index) mask |= MaskBit(13);
    if (s.Hyperlink) mask |= MaskBit(11);
    // A selection touching both kinds of note gets the one bar 24 in place of bars 22 and 23.
    if (s.Footnote && s.Endnote) mask |= MaskBit(24);
    else if (s.Footnote) mask |= MaskBit(22);
    else if (s.Endnote) mask |= MaskBit(23);
    if (s.SectionBreakChange) mask |= MaskBit(25);
    if (s.PrintPreview) mask |= MaskBit(26);
    if (s.HistoryBackOrForward) mask |= MaskBit(10);
  }
  // Taken off last, so a bar hidden in the settings stays hidden whatever set its bit above, also
  // while customising.
  mask &= ~s.HiddenBySettings;
  return mask;
}

// Tells whether an auto-hidden band should be hidden now. The order of the tests matters:
// customising and a show request win over everything, then start-up, an inactive program, a
// disabled main window or a document drag hide it, and only then does the mouse position count.
bool BandShouldHideAt(const TBandHideInput& in) {
  if (in.Customising || in.MustStayShown) return false;
  if (in.StartupPending) return true;
  if (!in.AppActive || !in.MainEnabled || in.DocumentDrag) return true;
  const TPoint p = in.Mouse;
  TRect touch{};
  // The strip along the docking edge that calls the band up, in client coordinates. It reaches far
  // outside the window, so a pointer pushed past the edge still counts. Docked at the top with a
  // client width of 1000, it covers X from -10 to 1009 and Y up to 2.
  if (in.Dock == 0)
    touch = {-10, -in.ScreenHeight, in.ClientWidth + 10, 3};
  else if (in.Dock == 1)
    touch = {-in.ScreenWidth, -10, in.SizingFrame + 3, in.ClientHeight + 10};
  else
    touch = {in.ClientWidth - in.SizingFrame - 3, -10, in.ClientWidth + in.ScreenWidth, in.ClientHeight + 10};
  if (MainBarsRectHolds(touch, p)) return false;
  // A hidden band comes back only through the strip; the wider margin below merely keeps a visible
  // one open.
  if (!in.BandVisible) return true;
  // Ten pixels of tolerance on each side. For a band ending at Bottom 60, a pointer at Y = 69
  // keeps it, while at Y = 70 it goes, provided the band is idle.
  const TRect grown{in.Band.Left - 10, in.Band.Top - 10, in.Band.Right + 10, in.Band.Bottom + 10};
  if (MainBarsRectHolds(grown, p) || !in.BandIdle) return false;
  return true;
}

// Toolbars value 2 hides the band automatically everywhere; value 1 does so only in full screen
// with bit 1 of fsGui clear. While customising the band is not auto-hidden, so it cannot slip away
// under the user.
bool BandAutoHidden(bool customising, uint8_t toolbars, bool fullScreen, uint8_t fsGui) {
  if (customising) return false;
  return toolbars == 2 || (fullScreen && toolbars == 1 && !(fsGui & 2));
}

// Starts from the client size, or from the screen measures when maximised, and subtracts each bar
// that takes room of its own. The caller supplies all measures, so nothing is read from live
// windows here.
TSize ComputeDocumentAreaSize(const TDocAreaInput& in) {
  int32_t w = in.ClientWidth, h = in.ClientHeight;
  if (in.Maximized) {
    w = in.MaxScreenWidth - 2 * in.SizingFrame;
    h = in.MaxScreenHeight - in.CaptionHeight - in.MenuHeight - 2 * in.FrameHeight;
  }
  // Outside full screen every part counts; in full screen a part counts only if its bit in FsGui
  // is set. Bit 1 is the toolbars, 4 the control board, 5 the document bar and 6 the status bar.
  const auto kept = [&](int32_t bit) { return !in.FullScreen || (in.FsGui & (1 << bit)); };
  if (in.FullScreen) {
    // Full screen gains the caption's height, and the menu's height less 2 when bit 0 does not
    // keep the menu.
    h += in.CaptionHeight + (!(in.FsGui & 1) ? in.MenuHeight - 2 : 0);
    if (!(in.FsGui & 0x80)) {
      w += in.ScreenWidth - in.WorkWidth;
      h += in.ScreenHeight - in.WorkHeight;
    }
  }
  // Only value 1 takes room: an auto-hidden band floats over the documents.
  if (in.Toolbars == 1 && kept(1)) {
    if (in.ToolbarAlign == 1 || in.ToolbarAlign == 2)
      w -= in.SideWidth;
    else
      h -= in.BandHeight;
  }
  // Alignments 3 and 4 cost width, 1 and 2 cost height, and 0 costs nothing here because the bar
  // sits inside the band. Rows are limited to 1 to 5: 2 rows of height 20 with a gap of 2 take 2 *
  // 20 + 2 * 2 + 1 = 45.
  if (in.DocBarOn && kept(5)) {
    if (in.DocBarAlign == 3 || in.DocBarAlign == 4)
      w -= in.StartupPending ? in.DocBarOptionWidth : in.DocBarWidth;
    else if (in.DocBarAlign == 1 || in.DocBarAlign == 2)
      h -= std::clamp(in.DocBarRows, 1, 5) * in.DocBarRowHeight + 2 * in.DocBarGap + 1;
  }
  if (in.StatusBarOn && kept(6)) h -= in.StatusBarHeight;
  if (in.ControlBoardOn && kept(4) && !in.ControlBoardAllDisabled) {
    // Before the board exists, or during start-up, its width is estimated and capped at half the
    // screen: with a screen width of 1000, a preferred 300 plus an extra 250 gives 500, not 550.
    if (in.ControlBoardExists && !in.StartupPending)
      w -= in.ControlBoardWidth;
    else
      w -= std::min(in.ScreenWidth / 2, in.ControlBoardPreferred + in.ControlBoardWidthEx);
  }
  // Bars larger than the window give 0, not a negative size.
  return {std::max(0, w), std::max(0, h)};
}

bool ControlBoardShown(const TBoardShowInput& in) {
  // Ten pages, one bit each, so the mask is 1023. The board goes when all ten are disabled: 1023
  // hides it, 1022 still leaves one page. Higher bits are ignored.
  constexpr uint16_t kAllPages = (1u << 10) - 1;
  return in.On && !in.Customising && in.HasDocument && !in.PrintPreview && (!in.FullScreen || (in.FsGui & 0x10)) &&
         (in.DisabledPages & kAllPages) != kAllPages;
}

namespace {
IControlBoardSeam* gControlBoardSeam = nullptr;
}  // namespace

// Returns the seam it replaces so that a caller can put it back. The pointer is only stored, not
// owned: it must stay valid until it is replaced, and null means there is no control board.
IControlBoardSeam* SetControlBoardSeam(IControlBoardSeam* seam) {
  IControlBoardSeam* previous = gControlBoardSeam;
  gControlBoardSeam = seam;
  return previous;
}

IControlBoardSeam* ControlBoardSeam() { return gControlBoardSeam; }

// ---- TMainBars ----------------------------------------------------------------------------------

TMainBars::TMainBars(TMainForm& form) : form_(form) {
  band_ = new TCommandBarBand(&form);
  band_->SetVisible(false);
  band_->SetParent(&form);
  // The flag overrides the hiding rules in BandShouldHide, and BandSteps clears it at its end, so
  // one request covers one pass.
  band_->OnShowRequest = [this] {
    BandMustStayShown = true;
    form_.UpdateUI();
  };
  docBar_ = new TDocBar(&form);
  docBar_->SetParent(&form);
  // The rebuild is put off to UpdateDocBar. While the document bar is switched off the flag stays
  // set, and the rebuild happens when the bar is shown again.
  docBar_->RequestRebuild = [this] {
    DocBarRebuildPending = true;
    form_.InvalidateUI();
  };
  // The stand-in panels of the main window give their room to the real bars.
  if (form.Band()) form.Band()->Hide();
  if (form.DocBar()) form.DocBar()->Hide();
}

TMainBars::~TMainBars() = default;

bool TMainBars::IsBandAutoHidden() const {
  const TViewOptions& v = Options().View;
  return BandAutoHidden(MainWindowParts().CustomizingToolbars(), v.Toolbars, form_.FullScreen(), v.FS_GUI);
}

// Collects the live state for BandShouldHideAt. It reads the band's present bounds, visibility and
// idleness, so BandSteps calls it after BuildCommandBars has settled them.
bool TMainBars::BandShouldHide() {
  TBandHideInput in;
  in.Customising = MainWindowParts().CustomizingToolbars();
  in.MustStayShown = BandMustStayShown;
  in.StartupPending = StartupFlag();
  in.AppActive = win::GetActiveWindow() != win::HWND{};
  in.MainEnabled = form_.Enabled();
  TDoc* doc = CommandShell().ActiveDoc();
  in.DocumentDrag = doc && InMouseDragState(*doc);
  in.Dock = EffectiveToolbarAlign(Options());
  TPoint mouse{};
  win::GetCursorPos(mouse);
  // The strips and the band's bounds are in client coordinates, so the cursor must be converted;
  // without a window handle that is not possible and the screen position is used as it is.
  in.Mouse = form_.HandleAllocated() ? form_.ScreenToClient(mouse) : mouse;
  const TRect client = form_.GetClientRect();
  in.ClientWidth = client.Width();
  in.ClientHeight = client.Height();
  const TRect work = GetMainMonitorWorkArea();
  in.ScreenWidth = work.Width();
  in.ScreenHeight = work.Height();
  in.BandVisible = band_->Visible();
  in.Band = band_->GetBoundsRect();
  in.BandIdle = band_->IsIdle();
  return BandShouldHideAt(in);
}

// Measures the present state for ComputeDocumentAreaSize. The form asks it through its
// DocumentAreaSize callback, and BuildCommandBars uses it for the height of a band docked at a
// side.
TSize TMainBars::GetDocumentAreaSize() {
  const TOptions& o = Options();
  TDocAreaInput in;
  in.FullScreen = form_.FullScreen();
  in.StartupPending = StartupFlag();
  const TRect client = form_.GetClientRect();
  in.ClientWidth = client.Width();
  in.ClientHeight = client.Height();
  const TRect work = GetMainMonitorWorkArea();
  // Screen and work area get the same size here, so the full-screen step that adds their
  // difference adds nothing for this caller.
  in.ScreenWidth = in.WorkWidth = work.Width();
  in.ScreenHeight = in.WorkHeight = work.Height();
  in.FsGui = o.View.FS_GUI;
  in.Toolbars = o.View.Toolbars;
  in.ToolbarAlign = EffectiveToolbarAlign(o);
  TToolbarManager* manager = ToolbarManager();
  in.SideWidth = manager ? manager->SideToolbarWidth() : 0;
  in.BandHeight = band_->Height();
  in.DocBarOn = o.View.DocBar;
  in.DocBarAlign = o.View.DocBarAlign;
  in.DocBarWidth = docBar_->Width();
  in.DocBarOptionWidth = o.View.DocBarWidth;
  in.DocBarRows = o.View.DocBarRows;
  in.DocBarRowHeight = kDocTabHeight;
  in.DocBarGap = kDocBarMargin;
  if (TPanel* status = form_.StatusBar()) {
    in.StatusBarOn = status->Visible();
    in.StatusBarHeight = status->Height();
  }
  if (IControlBoardSeam* board = ControlBoardSeam()) {
    // Uses the same test as UpdateControlBoard, so room is set aside exactly when that method
    // would show the board.
    in.ControlBoardOn = ControlBoardShown(BoardShowInput());
    in.ControlBoardExists = board->Exists();
    in.ControlBoardWidth = board->Width();
    in.ControlBoardPreferred = board->MinWidth();
    in.ControlBoardWidthEx = o.View.ControlBoardWidthEx;
  }
  return ComputeDocumentAreaSize(in);
}

// Gathers what ComputeVisibilityMask needs. Without an active document the caret fields keep their
// defaults, and the mask skips them because HasTargetDoc is false.
TBarSituation TMainBars::CurrentSituation() const {
  const TOptions& o = Options();
  TBarSituation s;
  s.ClassicStyle = o.View.ToolbarStyle == 1;
  s.Customising = MainWindowParts().CustomizingToolbars();
  if (TToolbarManager* manager = ToolbarManager()) {
    TToolbarSettings& settings = manager->ActiveSettings();
    s.CustomiseContextToolbars = settings.CustomiseContextToolbars;
    // Indices outside the toolbar range are dropped, as they could shift past the mask's width.
    for (int32_t i : settings.HiddenToolbars)
      if (i >= 0 && i < kToolbarCount) s.HiddenBySettings |= MaskBit(i);
  }
  ICommandShell& shell = CommandShell();
  s.ProjectOpen = shell.ProjectOpen();
  s.DocBarOn = o.View.DocBar;
  s.DocBarAlign = o.View.DocBarAlign;
  s.DocBarHideForOneDoc = o.View.DocBarHideForOneDoc;
  s.DocumentCount = static_cast<int32_t>(shell.Documents().size());
  TDoc* doc = shell.ActiveDoc();
  s.HasTargetDoc = doc != nullptr;
  if (doc) {
    s.SideBySide = shell.SideBySide();
    FillCaretSituation(*doc, s);
    s.InOneTable = SelectionWithinOneTable(*doc);
    // Not while a set of whole paragraphs is picked: such a selection is about the text.
    s.Objects = !doc->Flag(dfParagraphPick) && ObjectsInSelection(*doc, nullptr, nullptr, okObjects) > 0;
    s.HorizontalLines = ObjectsInSelection(*doc, nullptr, nullptr, okRules) > 0;
    ICommandBarHost& host = CommandBarHost();
    // Whether these commands are enabled stands in for the situation itself, so the bars follow
    // the same rule as the commands.
    s.SectionBreakChange = host.IsCommandEnabled(15640);
    s.HistoryBackOrForward = host.IsCommandEnabled(4546) || host.IsCommandEnabled(4547);
  }
  return s;
}

// Builds the bars when needed, works out which are shown, and places the band when something
// changed. A pass with the same mask and the same docking skips the costly layout and only
// refreshes the banner.
void TMainBars::BuildCommandBars() {
  TToolbarManager* manager = ToolbarManager();
  if (!manager) return;
  TToolbarSettings& settings = manager->ActiveSettings();
  const uint8_t align = EffectiveToolbarAlign(Options());
  band_->Dock = align;
  const bool side = align != 0;
  const TToolbarMetrics& m = ToolbarMetrics();
  // The bars' sizes and the band's place follow the docking: a bar built for the top (its
  // width, the common rows) would be cut to a column at a side, so a new docking builds anew.
  if (built_ && builtAlign_ != align) built_ = false;
  // Remembered before the build sets built_: freshly made bars need a layout even if the mask is
  // the same as before.
  const bool justBuilt = !built_;
  if (!built_) {
    band_->CreateBars();
    for (int32_t i = 0; i < kToolbarCount; ++i) {
      TCommandBar* bar = band_->Bars[static_cast<size_t>(i)];
      bar->AdvancedHints = settings.AdvancedTooltips && i != kHelpToolbar;
      const int32_t width = side ? manager->SideToolbarWidth() : manager->ToolbarWidth(i);
      const int32_t rows = side ? manager->SideToolbarRows(i) : settings.CommandRows;
      // Each row takes a button and a spacing, plus one more spacing and 2 pixels: 2 rows with
      // size 22 and spacing 2 give 2 * 24 + 2 + 2 = 52.
      bar->SetBounds(0, 0, width, rows * (m.ButtonSize + m.Spacing) + m.Spacing + 2);
      bar->BuildFromCommands(settings.CommandListOf(i), 0, 0, i, rows, width);
      AssignDropMenus(*bar);
    }
    built_ = true;
    builtAlign_ = align;
  }
  const uint32_t mask = ComputeVisibilityMask(CurrentSituation());
  const bool changed = mask != band_->ShownBars;
  if (changed) {
    const bool customising = MainWindowParts().CustomizingToolbars();
    // The test finds bars from bit 10 up that are newly shown, so it must run before ShownBars is
    // overwritten. Going from bit 16 to bits 16 and 20 counts; dropping bit 16 does not.
    if (!customising && ((mask & ~band_->ShownBars) & ~((1u << 10) - 1))) band_->FirstShown = kDocumentBarToolbar;
    band_->ShownBars = mask;
  }
  if (changed || justBuilt) {
    const TRect client = form_.GetClientRect();
    // The alignment of another docking would stretch the new bounds (a band that was at the
    // top keeps the window's width at a side): it goes until the band steps align the band.
    const TAlign docked = align == 1 ? alLeft : align == 2 ? alRight : alTop;
    if (band_->Align() != docked && band_->Align() != alNone) band_->SetAlign(alNone);
    if (side) {
      const int32_t width = manager->SideToolbarWidth();
      const bool docTop = Options().View.DocBar && Options().View.DocBarAlign == 1 && docBar_->Visible();
      // A band at a side starts below a document bar that lies across the top, using the same row
      // formula as the document area but without its limit of 1 to 5 rows.
      const int32_t y = docTop ? Options().View.DocBarRows * kDocTabHeight + 2 * kDocBarMargin + 1 : 0;
      const int32_t height = MainWindowParts().CustomizingToolbars() ? client.Height() : GetDocumentAreaSize().cy;
      band_->SetBounds(align == 1 ? 0 : client.Width() - width, y, width, height);
    } else {
      band_->SetBounds(0, 0, client.Width(), settings.CommandRows * (m.ButtonSize + m.Spacing) + m.Spacing + 2);
    }
    band_->Layout(false);
    HideAllCommandExtHints();
  }
  band_->RefreshBanner();
}

// Shows, hides or floats the band for the present options. The bars are built even when the band
// then hides, because the hiding test needs its current bounds.
void TMainBars::BandSteps() {
  const TViewOptions& v = Options().View;
  const bool customising = MainWindowParts().CustomizingToolbars();
  const bool shown = v.Toolbars == 1 && (!form_.FullScreen() || (v.FS_GUI & 2));
  const bool autoHidden = IsBandAutoHidden();
  band_->AutoHiding = autoHidden;
  if (shown || autoHidden || customising) {
    BuildCommandBars();
    if (autoHidden && BandShouldHide()) {
      // Pop-ups go first, so none stays open without the band it belongs to.
      band_->HideAllPopups();
      band_->Hide();
    } else {
      band_->UpdateAllBars();
      band_->Show();
      // A deferred layout is done only once the band is shown; while it stays hidden the flag is
      // kept.
      if (RelayoutDeferred) {
        RelayoutDeferred = false;
        band_->Layout(false);
      }
    }
  } else {
    band_->Hide();
  }
  const uint8_t align = EffectiveToolbarAlign(Options());
  if (autoHidden) {
    // An auto-hidden band is taken out of the alignment, so it covers the documents without
    // pushing them aside. Its position must then be set by hand: at the right, a client width of
    // 1000 and a band width of 60 give X = 940.
    band_->SetAlign(alNone);
    const int32_t x = align == 2 ? form_.GetClientRect().Width() - band_->Width() : 0;
    band_->SetBounds(x, 0, band_->Width(), band_->Height());
    band_->BringToFront();
  } else {
    band_->SetAlign(align == 1 ? alLeft : align == 2 ? alRight : alTop);
  }
  if (band_->Visible()) {
    const uint8_t edges = align == 1 ? 14 : align == 2 ? 13 : autoHidden ? 15 : 7;
    for (int32_t i = 0; i < static_cast<int32_t>(band_->Bars.size()); ++i) {
      TCommandBar* bar = band_->Bars[static_cast<size_t>(i)];
      uint8_t e = edges;
      // At a side, the help bar loses bit 8 when the document bar's toolbar is not shown: 14
      // becomes 6.
      if (i == kHelpToolbar && align != 0 && !(band_->ShownBars & MaskBit(kDocumentBarToolbar))) e &= ~8;
      if (bar->Edges == e) continue;
      // The differing bits decide how much is redrawn: 14 to 6 differs by 8 alone, so the bottom
      // edge is enough, while 14 to 13 differs by 3 and redraws the whole bar.
      const bool onlyHigh = ((bar->Edges ^ e) & 7) == 0;
      bar->Edges = e;
      if (onlyHigh)
        bar->RepaintBottomEdge();
      else
        bar->Invalidate();
    }
  }
  BandMustStayShown = false;
}

TBoardShowInput TMainBars::BoardShowInput() const {
  const TViewOptions& v = Options().View;
  TBoardShowInput in;
  in.On = v.ControlBoard;
  in.Customising = MainWindowParts().CustomizingToolbars();
  TDoc* doc = CommandShell().ActiveDoc();
  in.HasDocument = doc != nullptr;
  in.PrintPreview = doc && doc->PrintPreview != 0;
  in.FullScreen = form_.FullScreen();
  in.FsGui = v.FS_GUI;
  in.DisabledPages = v.DisabledControlBoardTabs;
  return in;
}

void TMainBars::UpdateControlBoard() {
  IControlBoardSeam* board = ControlBoardSeam();
  if (!board) return;
  if (ControlBoardShown(BoardShowInput()))
    board->Show(form_);
  else
    board->Hide();
}

// Shows, moves or hides the document bar. Inside the band (alignment 0) it needs toolbars switched
// on and no customising; elsewhere it needs bit 0x20 in full screen. Both need an active document.
void TMainBars::UpdateDocBar() {
  const TViewOptions& v = Options().View;
  const bool customising = MainWindowParts().CustomizingToolbars();
  const bool embedded = v.DocBarAlign == 0;
  const bool on = v.DocBar && (!customising || !embedded) &&
                  ((embedded && v.Toolbars != 0) || (!embedded && (!form_.FullScreen() || (v.FS_GUI & 0x20)))) &&
                  CommandShell().ActiveDoc() != nullptr;
  // Leaves before the pending flags and the last alignment are touched, so changes made while the
  // bar is hidden are caught up when it returns.
  if (!on) {
    docBar_->Hide();
    return;
  }
  const bool alignChanged = lastDocBarAlign_ != v.DocBarAlign;
  if (embedded) {
    // The band may not have its bars yet, so the count is checked before indexing; without a host
    // the bar keeps its parent.
    TCommandBar* host = band_->Bars.size() > kDocumentBarToolbar ? band_->Bars[kDocumentBarToolbar] : nullptr;
    if (host && docBar_->Parent() != host) docBar_->SetParent(host);
    if (host) docBar_->SetBounds(3, 3, std::max(0, host->Width() - 6), std::max(0, host->Height() - 6));
    docBar_->BandRows = ToolbarManager() ? ToolbarManager()->ActiveSettings().CommandRows : 1;
  } else if (docBar_->Parent() != &form_) {
    docBar_->SetParent(&form_);
  }
  docBar_->Place = v.DocBarAlign;
  if (DocBarRebuildPending || alignChanged) {
    DocBarRebuildPending = false;
    docBar_->Rebuild();
  }
  // After a change of alignment the active tab is set further down, once the width is settled.
  if (!alignChanged) {
    docBar_->SetActive(CommandShell().ActiveDoc(), DocBarKeepActiveVisible);
  }
  DocBarKeepActiveVisible = false;
  // The width comes from the options only when the bar arrives at a side from elsewhere; moving
  // between left and right keeps the present width. An option of 0 or less gives 170. This must
  // run before lastDocBarAlign_ is updated.
  if ((v.DocBarAlign == 3 || v.DocBarAlign == 4) && (lastDocBarAlign_ != 3 && lastDocBarAlign_ != 4))
    docBar_->SetWidth(v.DocBarWidth > 0 ? v.DocBarWidth : 170);
  if (alignChanged) {
    lastDocBarAlign_ = v.DocBarAlign;
    docBar_->SetActive(CommandShell().ActiveDoc(), true);
  }
  docBar_->Show();
}

// Moves the document bar when it and the band claim the same edge; the band itself stays put. With
// the band's bottom at 60 and the document bar's top at 0, the bar moves to 60. An auto-hidden
// band takes no room, so nothing is moved for it.
void TMainBars::RelativePlacement() {
  if (!band_->Visible() || IsBandAutoHidden()) return;
  const uint8_t align = EffectiveToolbarAlign(Options());
  const TRect b = band_->GetBoundsRect();
  if (docBar_->Visible() && docBar_->Parent() == &form_) {
    const TRect d = docBar_->GetBoundsRect();
    if (docBar_->Place == dbTop && align == 0 && d.Top < b.Bottom) docBar_->SetTop(b.Bottom);
    if (docBar_->Place == dbLeft && align == 1 && d.Left < b.Right) docBar_->SetLeft(b.Right);
    if (docBar_->Place == dbRight && align == 2 && d.Right > b.Left) docBar_->SetLeft(b.Left - d.Width());
    if (docBar_->Place == dbBottom) {
      TPanel* status = form_.StatusBar();
      if (status && status->Visible() && d.Bottom > status->Top())
        docBar_->SetTop(std::max(1, status->Top() - d.Height()));
    }
  }
}

// The band goes first because an embedded document bar takes its size from one of the band's
// toolbars, and the placement goes last because it compares the final bounds of both.
void TMainBars::Refresh() {
  BandSteps();
  UpdateControlBoard();
  UpdateDocBar();
  RelativePlacement();
}

// ---- Installation -------------------------------------------------------------------------------

TMainBars* MainBars() { return gMainBars; }

// Removes an earlier installation first, so the saved handlers are those from before and not this
// code's own callbacks.
TMainBars& InstallMainBars(TMainForm& form) {
  UninstallMainBars();
  gMainBars = new TMainBars(form);
  CreateToolbarMenus(form);
  // The bars ask the main window's state; the band's refresh of all bars clears the
  // styles-changed flag.
  InstallMainCommandBarHost();
  if (gMainBars->Band()) gMainBars->Band()->OnStylesRefreshed = [] { NoteCommandBarStylesRefreshed(); };
  form.BarsRefresh = [] {
    if (gMainBars) gMainBars->Refresh();
  };
  // False leaves the size untouched, which tells the form that no bars are installed to answer.
  form.DocumentAreaSize = [](TSize& size) {
    if (!gMainBars) return false;
    size = gMainBars->GetDocumentAreaSize();
    return true;
  };
  form.FloatingBand = [](TRect& band) {
    if (!gMainBars || !gMainBars->Band() || !gMainBars->IsBandAutoHidden() || !gMainBars->Band()->Visible())
      return false;
    band = gMainBars->Band()->GetBoundsRect();
    return true;
  };
  // The document bar's drags over a tab run the main window's one-shot timer 13.
  gMainBars->DocBar()->DragTimer = [&form](bool start) {
    if (!form.HandleAllocated()) return;
    if (start)
      win::SetTimer(form.Handle(), kDocBarDragTimer, kDocBarDragDelay, nullptr);
    else
      win::KillTimer(form.Handle(), kDocBarDragTimer);
  };
  // After the main window's idle work: the "Full preview" button follows the mouse over the
  // list-preview sources (while nothing holds the capture and no full preview is open).
  if (TApp* app = Application()) {
    gPreviousIdle = app->OnIdle;
    gIdleChained = true;
    // The earlier idle handler still runs, and runs first; the work added here waits until
    // start-up is over.
    app->OnIdle = [&form] {
      if (gPreviousIdle) gPreviousIdle();
      if (StartupFlag()) return;
      TPoint mouse{};
      win::GetCursorPos(mouse);
      OfferFullListPreview(&form, mouse);
      // The pop-ups' timer starts again when the pointer comes over the band.
      if (gMainBars && gMainBars->Band()) gMainBars->Band()->KeepPopupTimer();
    };
  }
  InstallMainViewServices();
  TOptionsProgram& program = OptionsHolder().Program();
  // Unlike the idle handler, these two replace the earlier callbacks without calling them; they
  // are kept only to be put back.
  gPreviousRefreshCommandBar = program.RefreshCommandBar;
  gPreviousDocBarWidth = program.GetDocBarWidth;
  program.RefreshCommandBar = [] {
    if (!gMainBars) return;
    gMainBars->Invalidate();
    if (TMainForm* main = GetMainForm()) main->InvalidateUI();
  };
  // Only a bar at the left or right has a width worth reporting; otherwise the answer is false and
  // width is left unchanged.
  program.GetDocBarWidth = [](int32_t& width) {
    if (!gMainBars || !gMainBars->DocBar()) return false;
    const uint8_t place = gMainBars->DocBar()->Place;
    if (place != dbLeft && place != dbRight) return false;
    width = gMainBars->DocBar()->Width();
    return true;
  };
  return *gMainBars;
}

void MainBarsDragTimerFired() {
  if (gMainBars && gMainBars->DocBar()) gMainBars->DocBar()->DragTimerFired();
}

// Does nothing when no bars are installed, so it may be called repeatedly. Handlers are put back
// before the bars are deleted.
void UninstallMainBars() {
  if (!gMainBars) return;
  UninstallMainViewServices();
  TOptionsProgram& program = OptionsHolder().Program();
  program.RefreshCommandBar = gPreviousRefreshCommandBar;
  program.GetDocBarWidth = gPreviousDocBarWidth;
  // The form's callbacks are cleared only if the current main form is the one the bars were made
  // for; a different or absent form is not touched.
  if (TMainForm* form = GetMainForm(); form == &gMainBars->Form()) {
    if (TApp* app = Application(); app && gIdleChained) app->OnIdle = gPreviousIdle;
    form->BarsRefresh = nullptr;
    form->DocumentAreaSize = nullptr;
    form->FloatingBand = nullptr;
  }
  gIdleChained = false;
  gPreviousIdle = nullptr;
  FreeFullListPreviewButton();
  FreeBrowseObjectToolbar();
  FreeBanner();
  FreeExtHintWindow();
  delete gMainBars;
  gMainBars = nullptr;
  FreeToolbarMenus();
  UninstallMainCommandBarHost();
}

}  // namespace qv
