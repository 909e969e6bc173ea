// The status bar's contents (the refresh's texts and widths), its painting into the shared
// service bitmap, the default hooks and the Status Bar dialog.
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "document/layout/Boxes.h"
#include "document/layout/Caret.h"
#include "document/layout/Pagination.h"
#include "document/model/Document.h"
#include "document/model/Languages.h"
#include "document/model/SharedResources.h"
#include "framework/CheckListBoxes.h"
#include "framework/Forms.h"
#include "framework/StandardControls.h"
#include "foundation/FormatText.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "foundation/Startup.h"
#include "foundation/UiHelpers.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"
#include "shell/CommandShell.h"
#include "shell/MainForm.h"
#include "shell/StatusBar.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

// Turns the active document's state into status bar texts and paints them off screen.
// UpdateContent gathers values through the hooks, the main form and the document, and stores one
// text per visible panel. Paint later draws those stored texts, a progress display or a plain
// message into a service bitmap, then copies the result to the bar's canvas. That bitmap may be
// shared, so Paint saves and restores its clip, font and alignment. The dialog at the end edits
// the option mask of shown panels live and puts the old mask back on cancel.
IStatusBarHooks* gStatusHooks = nullptr;

// These colours hold red in the lowest byte and blue in the third, the order SbScaled takes apart,
// so 0x0000FF is red and 0xFF0000 is blue. The pixels in a surface's Bits use the opposite order.
constexpr TColorRef kSbTopLine = 0x808080;
constexpr TColorRef kSbProgressFrame = 0x696969;
constexpr TColorRef kSbProgressCell = 0xEE687B;
constexpr TColorRef kSbSlider = 0x800000;
constexpr TColorRef kSbSliderHot = 0xED9564;
constexpr TColorRef kSbRed = 0x0000FF;
constexpr TColorRef kSbBlue = 0xFF0000;
constexpr TColorRef kSbClickFrame = 0xFF0000;
constexpr TColorRef kSbPlainFrame = 0xC08080;
constexpr TColorRef kSbTargetFill = 0x00E000;
constexpr TColorRef kSbTargetFrame = 0x00A000;
// Indexed with the low bit of the blink phase, so it must keep exactly two entries.
constexpr std::array<TColorRef, 2> kSbTargetBlink{0x00D000, 0x00F000};

// Multiplies each channel by tenths/10 and truncates: a channel of 192 at 9 tenths becomes 172.
// Tenths must stay within 0 to 10, because a larger factor could carry a channel past 255 and into
// its neighbour.
TColorRef SbScaled(TColorRef color, int32_t tenths) {
  const uint32_t r = (color & 0xFF) * static_cast<uint32_t>(tenths) / 10;
  const uint32_t g = ((color >> 8) & 0xFF) * static_cast<uint32_t>(tenths) / 10;
  const uint32_t b = ((color >> 16) & 0xFF) * static_cast<uint32_t>(tenths) / 10;
  return r | g << 8 | b << 16;
}

// The surface the bar is drawn on: the program's shared one, else one of the bar's own.
TServiceBitmap& StatusSurface() {
  TServiceBitmap* surface = SharedServiceBitmap();
  if (!surface) {
    // Made on the first call that finds no shared surface, then reused by later calls.
    static TServiceBitmap* own = nullptr;
    if (!own) own = new TServiceBitmap();
    surface = own;
  }
  // A surface without pixels gets them here, so callers can draw on the result straight away.
  // Paint still has to check that it is large enough.
  if (!surface->Bits) surface->CreateSurface();
  return *surface;
}

// Names the one view panel that stands for the document's mode, which PanelHighlighted treats as
// current. Modes other than the two listed count as the draft view.
int32_t StatusViewPanel(const TDoc& doc) {
  switch (doc.ViewMode) {
    case vmPrintLayout: return spPrintLayoutView;
    case vmDraftWrapped: return spDraftWrapView;
    default: return spDraftView;
  }
}

// Where the caret's line lies: its top's distance from the top of its page (twips), its
// number (1-based) on the page or, for the draft views, from the start of the document, and
// the caret's column (1-based) on the line.
struct TCaretLinePlace {
  int32_t Top = 0;
  int32_t Line = 1;
  int32_t Column = 1;
};

TCaretLinePlace CaretLinePlace(const TDoc& doc, bool fromDocumentStart) {
  TCaretLinePlace place;
  place.Column = doc.Caret.Offset + 1;
  const TLine* line = LineOfPosition(doc, doc.Caret);
  if (!line || !line->Box) return place;
  const TBox* box = line->Box;
  // Counts from the first position of the line, not of the paragraph: offset 57 on a line that
  // starts at 50 gives column 8.
  place.Column = std::max(0, doc.Caret.Offset - line->FirstPos) + 1;
  // Box rectangles are relative to their parent's top-left corner, a line's top to its box's
  // content (below the box's top margin).
  place.Top = line->Top + box->Margins.Top;
  // Adds up the offsets of the enclosing boxes and stops before the page box, so the page's own
  // position does not enter the distance.
  for (const TBox* b = box; b && b != box->Page; b = b->Parent) place.Top += b->Rect.Top;
  place.Line = box->LineNumber(line) + 1;
  if (fromDocumentStart && box->Page) {
    // Lines in the body, footnotes and endnotes count towards the running number; other areas on
    // the earlier pages do not.
    constexpr TAreaSet kTextAreas = AreaBit(akBody) | AreaBit(akFootnotes) | AreaBit(akEndnotes);
    // Adds the lines of the pages before the caret's page. With 40 and 38 lines on two earlier
    // pages, the fifth line of the third page becomes 83. A missing page ends the count early.
    for (int32_t i = 0; i < LaidOutPages(doc); ++i) {
      const TPage* page = PageAt(doc, i);
      if (!page || page == box->Page) break;
      place.Line += page->CountLines(kTextAreas);
    }
  }
  return place;
}

}  // namespace

// ---- Default hooks ------------------------------------------------------------------------

std::array<bool, 3> IStatusBarHooks::StatusIcons(TDoc& doc) {
  // The order of the three flags is part of the contract: safe copy, restored, encrypted.
  return {doc.Flag(dfSafeCopyExists), doc.Flag(dfRestored), doc.FormatCode == fcEncrypted};
}
// The pointer test comes first, so a document without a selection object counts as having no
// selection.
bool IStatusBarHooks::HasSelection(TDoc& doc) { return doc.Selection && doc.HasSelection(); }
// Finds the section whose paragraph range, both ends included, holds the caret, and returns its
// 1-based number. A caret outside all ranges, or a document without sections, reports section 1.
int32_t IStatusBarHooks::CaretSection(TDoc& doc) {
  const int32_t par = doc.Caret.Par;
  for (int32_t i = 0; i < doc.Sections.Count(); ++i) {
    auto* section = static_cast<TSection*>(doc.Sections.Get(i));
    if (par >= section->FirstPar && par <= section->LastPar) return i + 1;
  }
  return 1;
}
int32_t IStatusBarHooks::doc_page_(TDoc& doc) { return doc.Caret.Page + 1; }
// Asks the system for the size through the open handle. It returns -1 when no file is open, while
// a save, safe copy or backup is being written, or when fstat fails; UpdateContent then leaves the
// panel empty.
int64_t IStatusBarHooks::OpenFileSize(TDoc& doc) {
  if (doc.FileHandle < 0 || doc.Flag(dfWritingSafeCopy) || doc.Flag(dfWritingBackup) || doc.Flag(dfSaving)) return -1;
  struct stat info {};
  if (fstat(doc.FileHandle, &info) != 0) return -1;
  return info.st_size;
}
// The installed hooks win; with none installed, a default object created on first use answers.
// Since the choice is made on each call, newly set hooks take effect at the next refresh or paint.
IStatusBarHooks& StatusBarHooks() {
  static IStatusBarHooks defaults;
  return gStatusHooks ? *gStatusHooks : defaults;
}
// Returns the hooks that were installed before, so a caller can put them back later. Passing null
// brings the defaults back. The pointer is only stored, so the hooks object must outlive its time
// here.
IStatusBarHooks* SetStatusBarHooks(IStatusBarHooks* hooks) { return std::exchange(gStatusHooks, hooks); }

// ---- Contents ---------------------------------------------------------------------------------

void TStatusBar::UpdateContent() {
  // Without an active document the old texts are cleared, so nothing from a closed document
  // remains in the panels.
  TDoc* doc = CommandShell().ActiveDoc();
  TMainForm* main = GetMainForm();
  if (!doc) {
    ClearPanelTexts();
    Invalidate();
    return;
  }
  // The position texts take a different shape in each view, for instance with or without "Page
  // 3/12", so the widths kept for these two panels are dropped when the mode changes. Remembering
  // the new mode keeps this from happening on each refresh.
  if (main && main->RememberedViewMode() != doc->ViewMode) {
    ResetPanelWidth(spPagePosition);
    ResetPanelWidth(spLinePosition);
    main->RememberViewMode(doc->ViewMode);
  }
  IStatusBarHooks& hooks = StatusBarHooks();
  // Must run before the loop, which skips panels that are not visible and so spares the work of
  // computing their values.
  ComputeHiddenPanels();
  const bool printLayout = doc->ViewMode == vmPrintLayout;
  char buffer[160];
  for (int32_t panel = kStatusPanelCount - 1; panel >= 0; --panel) {
    if (!PanelVisible(panel)) continue;
    std::string text;
    switch (panel) {
      case spPagePosition: {
        const int32_t sections = std::max(1, doc->Sections.Count());
        if (printLayout) {
          const int32_t pages = main ? main->DisplayedPageCount(*doc) : doc->Pages.Count();
          std::string count = std::to_string(pages);
          // When pagination was cut short the real total is not known, so a lower bound replaces
          // the number.
          if (main && main->PaginationCut(*doc)) count = "1000+ ";
          std::snprintf(buffer, sizeof buffer, "Page %d/%s   Sec %d/%d", hooks.CaretPage(*doc), count.c_str(),
                        hooks.CaretSection(*doc), sections);
        } else {
          std::snprintf(buffer, sizeof buffer, "Sec %d/%d", hooks.CaretSection(*doc), sections);
        }
        text = buffer;
        break;
      }
      case spLinePosition: {
        // Print layout numbers lines within the page; the other views number them from the start
        // of the document.
        const TCaretLinePlace place = CaretLinePlace(*doc, !printLayout);
        if (printLayout)
          std::snprintf(buffer, sizeof buffer, "At %s  Line %d  Col %d",
                        TwipsToUnitText(place.Top, Options().General.Measurements).c_str(), place.Line, place.Column);
        else
          std::snprintf(buffer, sizeof buffer, "Line %d   Col %d", place.Line, place.Column);
        text = buffer;
        break;
      }
      case spModified: text = doc->Modified ? "Modified" : ""; break;
      case spInsertMode: text = !main || main->InsertMode() ? "Ins" : "Ovr"; break;
      case spLanguage: {
        const int32_t language = doc->CaretCharFormat[caLanguage];
        // Mixed languages leave the text empty, which blanks the panel instead of naming one of
        // them.
        if (language != kMixed) text = LangManager().LanguageName(language);
        break;
      }
      // This panel shows a picture, so just its index is stored and the text stays empty.
      case spSpellcheck: spellPicture_ = main ? main->SpellPictureIndex(*doc) : 0; break;
      case spCharsWithoutSpaces:
      case spCharsWithSpaces:
      case spWords: {
        int32_t without = 0, with = 0, words = 0;
        // One call yields all three totals, and each visible count panel makes its own call and
        // picks the value it shows.
        StatisticsTotals(*doc, without, with, words);
        const int32_t value = panel == spCharsWithoutSpaces ? without : panel == spCharsWithSpaces ? with : words;
        text = std::string(panel == spWords ? "Words: " : "Chars: ") + FormatThousands(value);
        break;
      }
      case spFileSize: {
        const int64_t size = hooks.OpenFileSize(*doc);
        if (size >= 0) text = FormatThousands(static_cast<long double>(size)) + " bytes";
        break;
      }
      case spWritingTime: text = WritingTimeText(doc->EditingTime); break;
      case spWritingSpeed: text = WritingSpeedText(doc->TypedCharCount, doc->EditingTime); break;
      case spWritingTarget:
        if (doc->WritingTarget > 0) {
          // The text is capped at the target: 1200 words against a target of 1000 read "1000 of
          // 1000". PaintPanels uses the uncapped progress for the fill.
          const int32_t progress = std::min(WritingTargetProgress(*doc), doc->WritingTarget);
          std::snprintf(buffer, sizeof buffer, doc->WritingTargetUnit == 2 ? "   %d of %d words   " : "   %d of %d chars   ",
                        progress, doc->WritingTarget);
          text = buffer;
        }
        break;
      case spZoom: text = std::to_string(doc->Zoom) + "%"; break;
      default: break;
    }
    // Runs for empty texts too; that is what removes a value that no longer applies, such as
    // "Modified" after a save.
    SetPanelText(panel, text);
  }
  // Worked out again because the loop has changed texts since the first call.
  ComputeHiddenPanels();
  Invalidate();
}

// ---- Painting -------------------------------------------------------------------------------

struct TStatusPaint {
  TServiceBitmap& Surface;
  gdi::HDC Dc;
  TColorRef Background;
  // One pixel scaled for the screen's DPI; the drawings below use it for line thickness and gaps.
  int32_t Unit;
};

// Reports whether a panel gets a frame and, through factor, how many tenths of its brightness
// remain. Hover or press gives 8, the current view 9, the current view pressed 7, and the current
// view hovered 6. On false, factor is left as the caller set it.
bool TStatusBar::PanelHighlighted(int32_t panel, int32_t& factor) const {
  TDoc* doc = CommandShell().ActiveDoc();
  if (panel == spStatusIcons || panel == spZoomSlider || !doc) return false;
  const bool pressed = pressedPanel_ == panel;
  // While some panel is pressed, no panel counts as hovered, so dragging the pointer across the
  // bar does not light up others.
  const bool hot = hotPanel_ == panel && pressedPanel_ == kNoPanel;
  const bool current = panel == StatusViewPanel(*doc);
  if (!pressed && !hot && !current) return false;
  factor = 10;
  if (pressed && hotPanel_ == panel) factor -= 2;
  else if (pressed || hot) factor -= 2;
  if (current) factor -= 1;
  if (current && hot) factor -= 1;
  return true;
}

void TStatusBar::PaintProgress(TStatusPaint& paint) {
  const int32_t unit = paint.Unit;
  const int32_t height = Height();
  // The cell size follows the bar's height, and an even height adds one pixel. At height 22, 63/10
  // gives 6 and then 7, so with a unit of 1 the box is 11 pixels high and starts at row 5.
  int32_t h = (height * 3 - 3) / 10;
  if (height % 2 == 0) ++h;
  // Each cell takes its own width plus one gap; the extra unit is the gap before the first cell
  // and the 2 is the frame's two sides. The cell positions below depend on the same sum.
  const int32_t boxWidth = (h + unit) * kProgressCells + unit + 2;
  const int32_t boxHeight = h + 2 * unit + 2;
  const int32_t left = padding_;
  const int32_t top = (height - boxHeight) / 2;
  paint.Surface.FrameRectColor(TRect{left, top, left + boxWidth, top + boxHeight}, kSbProgressFrame);
  const int32_t cells = ProgressCells();
  for (int32_t i = 0; i < cells; ++i) {
    const int32_t x = left + 1 + unit + i * (h + unit);
    const int32_t y = top + 1 + unit;
    paint.Surface.FillRectColor(TRect{x, y, x + h, y + h}, kSbProgressCell);
  }
  const int32_t textX = left + boxWidth + 2 * padding_;
  gdi::SetTextColor(paint.Dc, 0);
  gdi::TextOutA(paint.Dc, textX, textOffset_, messageText_.c_str(), static_cast<int>(messageText_.size()));
}

void TStatusBar::PaintPanels(TStatusPaint& paint) {
  TDoc* doc = CommandShell().ActiveDoc();
  TServiceBitmap& surface = paint.Surface;
  const int32_t u = paint.Unit;
  // Darker than the bar's background, which uses 9 tenths of the same colour, so the separators
  // follow the toolbar's colours.
  const TColorRef separator = SbScaled(ToolbarColors().BackColor, 7);
  for (int32_t panel = 0; panel < kStatusPanelCount; ++panel) {
    if (!PanelVisible(panel)) continue;
    const TRect r = GetPanelRect(panel);
    const int32_t w = r.Width();
    const std::string& text = PanelText(panel);
    switch (panel) {
      case spStatusIcons:
      case spSpellcheck:
        // Their pictures come from the shared glyph strip; without it the panels stay empty.
        break;
      case spDraftView:
      case spDraftWrapView: {
        const int32_t m = ScaleForDpi(4);
        // The two draft views differ in line length: a panel 30 wide gets lines of 12 or 16
        // pixels, centred. The minimum of 2 keeps something visible in a very narrow panel.
        const int32_t length = std::max(2, w * (panel == spDraftView ? 40 : 55) / 100);
        const int32_t indent = (w - length) / 2;
        for (int32_t y = r.Top + m + u - 1; y <= r.Bottom - m - u; y += 2 * u)
          surface.FillRectColor(TRect{r.Left + indent, y, r.Left + indent + length, y + u}, 0);
        break;
      }
      case spPrintLayoutView: {
        const int32_t n = ScaleForDpi(2), k = ScaleForDpi(3);
        // A small white page with black lines, at 55 percent of the panel's width and never
        // narrower than 6 pixels.
        const int32_t pageWidth = std::max(6, w * 55 / 100);
        const TRect page{r.Left + (w - pageWidth) / 2, r.Top + n, r.Left + (w - pageWidth) / 2 + pageWidth, r.Bottom - n};
        surface.FrameRectColor(page, 0);
        surface.FillRectColor(TRect{page.Left + 1, page.Top + 1, page.Right - 1, page.Bottom - 1}, 0xFFFFFF);
        for (int32_t y = r.Top + n + 2 * u; y < r.Bottom - n - 2 * u; y += 2 * u)
          surface.FillRectColor(TRect{page.Left + k, y, page.Right - k, y + u}, 0);
        break;
      }
      case spZoomSlider: {
        const int32_t zoom = doc ? doc->Zoom : 100;
        const TSliderRects parts = GetZoomSliderRects(zoom);
        auto colorOf = [&](uint8_t part) {
          const bool pressed = pressedPanel_ == spZoomSlider && pressedPart_ == part;
          // A part lights up on hover only while no part is held, so during a drag just the held
          // part is hot.
          const bool hot = hotPanel_ == spZoomSlider && hotPart_ == part && pressedPart_ == kNoPanel;
          return pressed || hot ? kSbSliderHot : kSbSlider;
        };
        int32_t s = parts.ZoomOut.Width() - 8 * u;
        // Makes the arm's length minus the bar's thickness even, so the bar can sit exactly in the
        // middle. With a unit of 1 and a button 17 wide, 9 becomes 10 and the bar takes rows 4 and
        // 5 of 10.
        if ((s - 2 * u) % 2 != 0) ++s;
        const int32_t o = (s - 2 * u) / 2;
        const TRect& out = parts.ZoomOut;
        const TRect& in = parts.ZoomIn;
        surface.FillRectColor(TRect{out.Left + 4 * u, out.Top + 4 * u + o, out.Left + 4 * u + s, out.Top + 4 * u + o + 2 * u},
                              colorOf(zspZoomOut));
        surface.FillRectColor(TRect{in.Left + 4 * u, in.Top + 4 * u + o, in.Left + 4 * u + s, in.Top + 4 * u + o + 2 * u},
                              colorOf(zspZoomIn));
        surface.FillRectColor(TRect{in.Left + 4 * u + o, in.Top + 4 * u, in.Left + 4 * u + o + 2 * u, in.Top + 4 * u + s},
                              colorOf(zspZoomIn));
        const TRect& t = parts.Track;
        const int32_t midY = t.Top + (t.Bottom - t.Top) / 2;
        const int32_t midX = t.Left + (t.Right - t.Left) / 2;
        const bool trackHot = hotPanel_ == spZoomSlider && hotPart_ == zspTrack && pressedPart_ == kNoPanel &&
                              pressedPanel_ == kNoPanel;
        surface.FillRectColor(TRect{t.Left, midY - u / 2, t.Right, midY - u / 2 + u}, trackHot ? kSbSliderHot : kSbSlider);
        // A tick at the middle of the track, two units wide and five high. The thumb is drawn
        // after it and may cover it.
        surface.FillRectColor(TRect{midX - u, midY - u / 2 - 2 * u, midX + u, midY - u / 2 + 3 * u}, kSbSlider);
        surface.FillRectColor(TRect{parts.Thumb.Left, parts.Thumb.Top + 2 * u, parts.Thumb.Right, parts.Thumb.Bottom - 2 * u},
                              colorOf(zspThumb));
        break;
      }
      case spWritingTarget: {
        if (doc && doc->WritingTarget > 0) {
          const int32_t progress = WritingTargetProgress(*doc);
          // A reached target fills the whole panel and alternates between two greens with the
          // blink phase; otherwise the fill is proportional. With a width of 120, 250 of 1000
          // fills 30 pixels.
          if (progress >= doc->WritingTarget)
            surface.FillRectColor(r, kSbTargetBlink[static_cast<size_t>(BlinkPhase() & 1)]);
          else if (progress > 0)
            surface.FillRectColor(TRect{r.Left, r.Top, r.Left + MulDiv(w, progress, doc->WritingTarget), r.Bottom},
                                  kSbTargetFill);
          surface.FrameRectColor(r, kSbTargetFrame);
        }
        // Uses the stored text width to centre the text instead of measuring it during painting.
        const int32_t textWidth = panels_[static_cast<size_t>(panel)].TextWidth;
        gdi::SetTextColor(paint.Dc, 0);
        gdi::TextOutA(paint.Dc, r.Left + (w - textWidth) / 2, textOffset_, text.c_str(),
                      static_cast<int>(text.size()));
        break;
      }
      default: {
        TColorRef color = 0;
        // The comparison relies on the exact "Ovr" that UpdateContent writes; changing one without
        // the other would lose the red.
        if ((panel == spModified && !text.empty()) || (panel == spInsertMode && text == "Ovr"))
          color = kSbRed;
        else if ((panel >= spCharsWithoutSpaces && panel <= spWords) && doc && StatusBarHooks().HasSelection(*doc))
          color = kSbBlue;
        gdi::SetTextColor(paint.Dc, color);
        gdi::TextOutA(paint.Dc, r.Left + padding_, textOffset_, text.c_str(), static_cast<int>(text.size()));
        break;
      }
    }
    int32_t factor = 10;
    // Comes after the panel's content because the tint multiplies the pixels already drawn, text
    // included.
    if (PanelHighlighted(panel, factor)) {
      // The Modified panel reacts as a button only while there is something to save and saving is
      // enabled; otherwise it gets the plain frame.
      const bool clickable = StatusPanelClickable(panel) && (panel != spModified || (doc && doc->Modified && StatusSaveEnabled()));
      if (clickable) {
        // These writes go straight to the pixel array and do not pass through ClipRect, so the
        // loops themselves must stay inside the surface.
        for (int32_t y = std::max(r.Top, 0); y < std::min(r.Bottom, surface.Height); ++y)
          for (int32_t x = std::max(r.Left, 0); x < std::min(r.Right, surface.Width); ++x) {
            uint32_t& pixel = surface.Bits[static_cast<size_t>(y) * static_cast<size_t>(surface.Width) + static_cast<size_t>(x)];
            const uint32_t red = ((pixel >> 16) & 0xFF) * static_cast<uint32_t>(factor) / 10;
            const uint32_t green = ((pixel >> 8) & 0xFF) * static_cast<uint32_t>(factor) / 10;
            // Keeps the top byte, darkens red and green and sets blue to full, which gives a blue
            // tint: at factor 8 a white pixel becomes red 204, green 204, blue 255.
            pixel = (pixel & 0xFF000000u) | red << 16 | green << 8 | 0xFF;
          }
        surface.FrameRectColor(r, kSbClickFrame);
      } else {
        surface.FrameRectColor(r, kSbPlainFrame);
      }
    }
    // The line lies in the column just right of the panel's rectangle. Panels with an index above
    // 13 get none.
    if (panel <= 13) surface.FillRectColor(TRect{r.Right, r.Top, r.Right + 1, r.Bottom}, separator);
  }
}

void TStatusBar::Paint() {
  ++paintCount_;
  const int32_t width = Width(), height = Height();
  if (width <= 0 || height <= 0) return;
  TServiceBitmap& surface = StatusSurface();
  // The surface grows to the larger of both sizes and is never shrunk here, since others may need
  // its present size.
  if (width > surface.Width || height > surface.Height) {
    surface.Width = std::max(surface.Width, width);
    surface.Height = std::max(surface.Height, height);
    surface.CreateSurface();
  }
  const TRect savedClip = surface.ClipRect;
  surface.ClipRect = TRect{0, 0, width, height};
  // Read after the surface may have been created anew, so that the handle belongs to the current
  // bitmap.
  gdi::HDC dc = surface.Context;
  const gdi::HGDIOBJ savedFont = gdi::SelectObject(dc, Font().Handle());
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  const uint32_t savedAlign = gdi::SetTextAlign(dc, gdi::TA_LEFT | gdi::TA_TOP | gdi::TA_NOUPDATECP);

  // Visibility is settled before PaintPanels asks for it and for the panel rectangles.
  ComputeHiddenPanels();
  const TColorRef background = SbScaled(ToolbarColors().BackColor, 9);
  surface.FillRectColor(TRect{0, 0, width, 1}, kSbTopLine);
  surface.FillRectColor(TRect{0, 1, width, height}, background);
  TStatusPaint paint{surface, dc, background, ScaleForDpi(1)};
  // Mode 1 shows progress and any other nonzero mode a plain message. The panels appear only in
  // mode 0, once startup is over and a document is active; otherwise just the empty background is
  // drawn.
  if (messageMode_ == 1) {
    PaintProgress(paint);
  } else if (messageMode_ != 0) {
    gdi::SetTextColor(dc, 0);
    gdi::TextOutA(dc, padding_, textOffset_, messageText_.c_str(), static_cast<int>(messageText_.size()));
  } else if (!StartupFlag() && CommandShell().ActiveDoc()) {
    PaintPanels(paint);
  }
  // The finished picture is copied in one step, so the partly drawn states never reach the window.
  gdi::BitBlt(Canvas().ReadyHandle(), 0, 0, width, height, dc, 0, 0, gdi::SRCCOPY);
  gdi::SetTextAlign(dc, savedAlign);
  gdi::SelectObject(dc, savedFont);
  surface.ClipRect = savedClip;
}

// ---- The Status Bar dialog ------------------------------------------------------------------

TCustomizeStatusBar::TCustomizeStatusBar(TComponent* owner) : TStdDlgForm(owner) {
  SetCaption("Status Bar");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(261);
  SetClientHeight(341);
  SetHelpContext(223150);
  auto* label = new TLabel(this);
  label->SetParent(this);
  label->SetCaption("&Check the items that you would like to be displayed on the status bar:");
  label->Font().ApplyStyleBits(fsBold);
  label->SetBounds(8, 8, 245, 30);
  ChkLstBx = new TCheckListBox(this);
  ChkLstBx->SetParent(this);
  ChkLstBx->SetBounds(8, 42, 245, 255);
  // The mask at opening, kept unchanged so that Cancelled can restore it.
  kept_ = TStatusBar::ShownPanels();
  for (int32_t i = 0; i < kStatusPanelCount; ++i) {
    ChkLstBx->Items()->Add(kStatusPanelNames[static_cast<size_t>(i)]);
    // Bit i stands for panel i, so a mask of 5 checks items 0 and 2. ChkLstBxClickCheck builds the
    // mask by the same rule.
    ChkLstBx->SetState(i, (kept_ >> i) & 1u ? cbChecked : cbUnchecked);
  }
  // Attached after the boxes have their first states, so filling the list cannot trigger the
  // handler.
  ChkLstBx->OnClickCheck = [this](TControl* sender) { ChkLstBxClickCheck(sender); };
  if (TDlgButtons* row = DlgButtons()) row->RebuildButtons();
}

// Rebuilds the whole mask from the boxes and stores it at once, so the bar changes while the
// dialog is still open.
void TCustomizeStatusBar::ChkLstBxClickCheck(TControl* sender) {
  (void)sender;
  uint32_t set = 0;
  for (int32_t i = 0; i < kStatusPanelCount; ++i)
    if (ChkLstBx->Checked(i)) set |= 1u << i;
  Options().View.SBarPanels3 = static_cast<int32_t>(set);
  if (TMainForm* main = GetMainForm()) main->InvalidateUI();
}

// Undoes the live changes by writing back the mask from opening; it has to be called while the
// dialog still exists.
void TCustomizeStatusBar::Cancelled() {
  Options().View.SBarPanels3 = static_cast<int32_t>(kept_);
  if (TMainForm* main = GetMainForm()) main->InvalidateUI();
}

bool ExecuteCustomizeStatusBar() {
  auto* dialog = new TCustomizeStatusBar(nullptr);
  bool ok = false;
  try {
    // Any result other than mrOk counts as cancel, including closing the window. After mrOk
    // nothing more is needed, because the clicks have already stored the choice.
    ok = dialog->ShowModal() == mrOk;
    if (!ok) dialog->Cancelled();
  } catch (...) {
    delete dialog;
    throw;
  }
  delete dialog;
  return ok;
}

}  // namespace qv
