/*
 * Previews one file at a time in a pane, as a fitted picture or as a document in one of several
 * modes. ShowFile decides whether the named file must be loaded. LoadPicture and LoadDocument then
 * fill picture_ or previewer_ and record success in valid_; from that flag and the mode, ShowState
 * shows the controls or the "(None)" caption, and the paint handlers draw what was loaded. busy_
 * keeps loading, releasing and painting from overlapping. Place must run before a mode change has
 * any effect, and a changed mode loads the current file again. The enlarged view uses a second
 * document of its own.
 */
#include "shell/FilePreview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/layout/BoxPaint.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/model/ColorManager.h"
#include "document/model/DocPictures.h"
#include "document/model/DocServices.h"
#include "document/model/FontManager.h"
#include "foundation/Bitmap.h"
#include "foundation/DateTime.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "foundation/ShellLinks.h"
#include "foundation/UiHelpers.h"
#include "formats/rtf/Writer.h"
#include "framework/ComboBoxes.h"
#include "framework/StandardControls.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/NonClient.h"
#include "platform/window/WindowMetrics.h"
#include "shell/CommandBar.h"
#include "shell/DocDispatcher.h"
#include "shell/EnlargedPreview.h"
#include "shell/ToolbarImages.h"

namespace qv {

// The entries are separated by "\r" and split in Place. An entry's index is used directly as the
// mode number, so their order must match the fpm constants.
const char* const kFilePreviewModeItems =
    "No preview\rReadable preview\rPage layout preview\rDocument properties";

namespace {

constexpr int32_t kPreviewGlyph = 1000000024;
// 22 inches at 1440 twips each. The properties page and the readable mode both use it as the page
// height, so that page breaks seldom interrupt the text.
constexpr int32_t kLongPageTwips = 31680;
constexpr const char* kNoPreviewText = "(None)";

// Pixels at 96 per inch to twips.
int32_t PreviewPixelsToTwips(int32_t pixels) { return pixels * 15; }

TColorRef PreviewPaletteColor(int entry) { return ColorManager().ActivePalette().Color(entry); }

// One paragraph of the properties page: the label, a tab and the value.
void AppendRtfText(std::string& out, std::u16string_view text) {
  for (char16_t c : text) {
    // These three characters are RTF syntax; unescaped, a brace in a title would open or close a
    // group and spoil the rest of the page. Characters below 0x20 match none of the branches and
    // are dropped.
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 0x80) {
      out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
    }
  }
}

// Each byte becomes the code point of the same number. Reading the bytes as unsigned matters: 0xE9
// gives U+00E9, where a signed char would be extended to U+FFE9.
std::u16string WidenLatin(const std::string& text) {
  std::u16string wide;
  for (unsigned char c : text) wide += static_cast<char16_t>(c);
  return wide;
}

// The left indent of 1728 twips with an equal negative first-line indent makes a hanging
// paragraph: the label starts at the margin, and the value and its wrapped lines start 1.2 inches
// in. \cf1 and \cf2 refer to the colour table that PropertiesPageRtf writes, so the two must be
// changed together.
void AppendPropertyLine(std::string& out, const char* label, std::u16string_view value) {
  out += "\\pard\\li1728\\fi-1728\\fs18\\b\\cf1 ";
  out += label;
  out += "\\b0\\cf0\\tab ";
  if (value.empty()) {
    out += "\\cf2 ";
    out += kNoPreviewText;
    out += "\\cf0";
  } else {
    AppendRtfText(out, value);
  }
  // The first \par ends the property, the second adds an empty 9-point paragraph as the gap before
  // the next one.
  out += "\\par\\pard\\fs18\\par\n";
}

// The scroll bar width of the screen.
int32_t PreviewScrollBarWidth() { return win::GetSystemMetrics(win::SM_CXVSCROLL); }

}  // namespace

// ---- Small pure steps ----

int32_t PreviewWheelPosition(int32_t position, int32_t delta, int32_t lines, int32_t smallChange, int32_t max,
                             int32_t page) {
  // Division drops partial notches, so a delta between -119 and 119 moves nothing. With position
  // 100, delta 120, 3 lines and a small change of 20, the result is 100 - 60 = 40; a negative
  // delta moves down. The sums are 64-bit so that large line counts cannot overflow before the
  // clamp.
  const int64_t notches = delta / 120;
  int64_t moved = int64_t{position} - notches * std::max(1, lines) * smallChange;
  // The last position still shows a full page: a max of 2000 with a page of 400 stops at 1600. A
  // document shorter than the page stays at 0.
  const int64_t top = std::max<int64_t>(0, int64_t{max} - page);
  return static_cast<int32_t>(std::clamp<int64_t>(moved, 0, top));
}

// Shrinks a picture to the pane with its proportions kept, and never enlarges it. An 800x600
// picture in a 200x200 pane has ratios 4 and 3; the larger one wins and gives 200x150.
TFittedSize FitPictureSize(int32_t width, int32_t height, int32_t paneWidth, int32_t paneHeight) {
  TFittedSize size{width, height, false};
  if (width <= paneWidth && height <= paneHeight) return size;
  const double f = std::max({1.0, static_cast<double>(height) / std::max(1, paneHeight),
                             static_cast<double>(width) / std::max(1, paneWidth)});
  // At least 2 pixels are kept, since a very thin picture would otherwise round to nothing: 4000x2
  // in a pane 200 wide has f = 20 and a height of 0.1.
  size.Width = std::max(2, static_cast<int32_t>(std::lround(width / f)));
  size.Height = std::max(2, static_cast<int32_t>(std::lround(height / f)));
  size.Fitted = true;
  return size;
}

void DrawPreviewPageFrame(gdi::HDC dc, const TRect& page, gdi::HBRUSH brush) {
  // The frame lies one pixel outside the page, so it covers none of the page's own area.
  const TRect frame{page.Left - 1, page.Top - 1, page.Right + 1, page.Bottom + 1};
  gdi::FrameRect(dc, &frame, brush);
  if (Options().View.HideWhiteSpace) return;
  // Two one-pixel strips beyond the frame, shifted one pixel down and right, form the shadow. For
  // a page whose Right is 100 the frame is in column 100 and the shadow in column 101.
  const TRect under{page.Left + 1, page.Bottom + 1, page.Right + 2, page.Bottom + 2};
  const TRect right{page.Right + 1, page.Top + 1, page.Right + 2, page.Bottom + 2};
  gdi::FillRect(dc, &under, brush);
  gdi::FillRect(dc, &right, brush);
}

std::string PropertiesPageRtf(const TDocProps& props, int32_t pageWidthTwips) {
  // 7 pixels make 105 twips. The page width below is held to at least 2 * 105 + 15 = 225 twips, so
  // one pixel of text width remains even in a tiny pane.
  const int32_t margin = PreviewPixelsToTwips(7);
  std::string out = "{\\rtf1\\ansi\\deff0{\\colortbl;\\red0\\green0\\blue128;\\red192\\green192\\blue192;}";
  out += "\\paperw" + std::to_string(std::max(pageWidthTwips, 2 * margin + 15)) + "\\paperh" +
         std::to_string(kLongPageTwips) + "\\margl" + std::to_string(margin) + "\\margr" + std::to_string(margin) +
         "\\margt" + std::to_string(margin) + "\\margb" + std::to_string(margin) + "\n";
  AppendPropertyLine(out, "Title:", props.Title);
  AppendPropertyLine(out, "Subject:", props.Subject);
  AppendPropertyLine(out, "Author:", WidenLatin(props.Author));
  AppendPropertyLine(out, "Keywords:", props.Keywords);
  AppendPropertyLine(out, "Comment:", props.Comments);
  AppendPropertyLine(out, "Created on:",
                     props.CreationTime != 0 ? WidenLatin(FormatDateTimeShort(props.CreationTime)) : u"");
  // A file never changed since its creation gets no modification lines. The last author depends on
  // this test too and is left out when the revision time is missing or equal to the creation time.
  if (props.RevisionTime != 0 && props.RevisionTime != props.CreationTime) {
    AppendPropertyLine(out, "Last modified on:", WidenLatin(FormatDateTimeShort(props.RevisionTime)));
    if (!props.LastAuthor.empty()) AppendPropertyLine(out, "Last modified by:", WidenLatin(props.LastAuthor));
  }
  out += "}";
  return out;
}

// ---- TPreviewPanelScrollBar ----

const TMessageTable& TPreviewPanelScrollBar::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_MOUSEWHEEL, TPreviewPanelScrollBar, WMMouseWheel),
  };
  static const TMessageTable table = MessageTableOf<TScrollBar95>(entries);
  return table;
}

TPreviewPanelScrollBar::TPreviewPanelScrollBar(TComponent* owner) : TScrollBar95(owner) { SetKind(sbVertical); }

void TPreviewPanelScrollBar::WMMouseWheel(TMessageRecord& message) {
  // Stays at 3 lines per notch if the system setting cannot be read.
  uint32_t lines = 3;
  win::SystemParametersInfoA(win::SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  // The wheel delta is the signed high word of WParam. Without the 16-bit cast a turn towards the
  // user, 0xFF88, would be read as 65416 instead of -120.
  const int32_t delta = static_cast<int16_t>((message.WParam >> 16) & 0xFFFF);
  SetPosition(PreviewWheelPosition(Position(), delta, static_cast<int32_t>(lines), SmallChange(), Max(), PageSize()));
  message.Result = 0;
}

// ---- TFilePreviewPanel ----

TFilePreviewPanel::TFilePreviewPanel(TComponent* owner) : TPanel(owner) {
  SetBevelOuter(bvNone);
  SetBorderWidth(6);
  label_ = new TLabel(this);
  label_->SetParent(this);
  label_->SetAutoSize(false);
  label_->SetBounds(ScaleForDpi(6), ScaleForDpi(6), ScaleForDpi(140), ScaleForDpi(23));
  // The mode box and the enlarge button get no parent here; Place gives them one, which is why
  // LayOut tests the button's parent before moving it.
  modeBox_ = new TComboBox(this);
  modeBox_->SetStyle(csDropDownList);
  modeBox_->OnChange = [this](TControl*) { ChangeMode(static_cast<uint8_t>(std::max(0, modeBox_->GetItemIndex()))); };
  enlargeButton_ = new TCommandBarButton(this);
  enlargeButton_->SetHint("Preview");
  enlargeButton_->ImageIndex = ToolbarImageIndex(kPreviewGlyph);
  enlargeButton_->AlwaysFramed = true;
  enlargeButton_->OnClick = [this](TControl*) { Enlarge(); };
  inner_ = new TPanel(this);
  inner_->SetParent(this);
  inner_->SetAlign(alClient);
  inner_->SetBevelInner(bvRaised);
  inner_->SetBevelOuter(bvLowered);
  paintBox_ = new TPaintBox(this);
  paintBox_->SetParent(inner_);
  paintBox_->SetAlign(alClient);
  paintBox_->OnPaint = [this](TControl*) { PaintPreview(); };
  // scrollBar_ is created only further down. That is fine because the handler reads the member
  // when a click arrives, not when it is installed.
  paintBox_->OnClick = [this](TControl*) {
    if (scrollBar_->Visible() && scrollBar_->CanFocus()) scrollBar_->SetFocus();
  };
  paintBox_->OnDblClick = [this](TControl*) { Enlarge(); };
  scrollBar_ = new TPreviewPanelScrollBar(this);
  scrollBar_->SetParent(inner_);
  scrollBar_->SetAlign(alRight);
  scrollBar_->SetWidth(PreviewScrollBarWidth());
  scrollBar_->OnChange = [this](TControl*) { paintBox_->Invalidate(); };
  ShowState();
}

TFilePreviewPanel::~TFilePreviewPanel() {
  previewer_.Close();
  enlarged_.Close();
}

// Drops everything loaded and forgets the file name, so that showing the same file afterwards
// loads it again. During a load the call does nothing, as the loading code still uses these
// objects.
void TFilePreviewPanel::Release() {
  if (busy_) return;
  previewer_.Close();
  enlarged_.Close();
  enlargedFile_.clear();
  fitted_.reset();
  picture_.reset();
  valid_ = false;
  currentFile_.clear();
  ShowState();
}

// PreviewMode, when set, points to a mode kept outside the pane and takes precedence over
// ownMode_. A stored value above the last mode is read as the properties mode.
uint8_t TFilePreviewPanel::Mode() const { return std::min<uint8_t>(PreviewMode ? *PreviewMode : ownMode_, fpmProperties); }

void TFilePreviewPanel::Place(const TRect& rect) {
  SetBoundsRect(rect);
  modeBox_->SetParent(this);
  modeBox_->Items()->Clear();
  std::string items = kFilePreviewModeItems;
  size_t start = 0;
  // The last entry has no "\r" after it: find returns npos, the rest of the string is added and
  // the loop ends by the break.
  while (start <= items.size()) {
    const size_t end = items.find('\r', start);
    modeBox_->Items()->Add(items.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  modeBox_->SetItemIndex(Mode());
  modeBox_->SetVisible(!PictureMode);
  // The picture's size and the file's stand where a document preview has its mode box.
  label_->SetVisible(PictureMode);
  LayOut();
  const int32_t imageWidth = ScaleForDpi(20);
  enlargeButton_->ImageWidth = imageWidth;
  enlargeButton_->ImageHeight = ScaleForDpi(19);
  int32_t size = ScaleForDpi(26);
  // Image and button widths must both be odd or both be even for equal borders left and right of
  // the image. With an image of 25 pixels, a button of 32 becomes 33.
  if ((size & 1) != (imageWidth & 1)) ++size;
  enlargeButton_->SetParent(this);
  enlargeButton_->SetBounds(inner_->Left() + inner_->Width() - size, inner_->Top() - size - 2, size, size);
  // ChangeMode ignores calls until this is set, so changes raised while the box is first filled
  // load nothing.
  initialised_ = true;
}

void TFilePreviewPanel::LayOut() {
  const int32_t border = BorderWidth();
  const int32_t top = border + ScaleForDpi(2);
  const int32_t width = std::max(1, Width() - 2 * border);
  label_->SetBounds(ScaleForDpi(6), ScaleForDpi(6), ScaleForDpi(145), ScaleForDpi(23));
  modeBox_->SetBounds(border, top, std::min(width, ScaleForDpi(130)), modeBox_->Height());
  const int32_t innerTop = ScaleForDpi(6) + ScaleForDpi(23) + ScaleForDpi(4);
  // The constructor aligned this panel to the whole client area; the alignment has to go before
  // explicit bounds can leave room for the row above.
  inner_->SetAlign(alNone);
  inner_->SetBounds(border, innerTop, width, std::max(1, Height() - innerTop - border));
  if (enlargeButton_->Parent())
    enlargeButton_->SetLeft(inner_->Left() + inner_->Width() - enlargeButton_->Width());
}

// The drawing area inside the bevels. In a very small pane its width or height can be negative, so
// users of it apply their own minimum.
TRect TFilePreviewPanel::PaneRect() {
  TRect r{0, 0, inner_->GetClientWidth(), inner_->GetClientHeight()};
  return {r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2};
}

void TFilePreviewPanel::ShowFile(const std::string& name) {
  // A load can lead to another call here before it has finished, for instance through a password
  // prompt; such a call is ignored.
  if (busy_) return;
  busy_ = true;
  const TRect pane = PaneRect();
  const uint8_t mode = Mode();
  // 1. The same file still shown, or nothing to show: no loading.
  const bool skip = (mode == fpmNone && !PictureMode) || name.empty() ||
                    (name == currentFile_ && (valid_ || loadFailed_) && FileExistsPlain(name));
  // A document that failed to load is skipped as long as its name stays the same. A picture that
  // failed does not set loadFailed_ and is tried again on the next call.
  if (!skip) {
    if (PictureMode) {
      LoadPicture(name);
      lastPaneRect_ = pane;
    } else {
      LoadDocument(name);
    }
  }
  // 4.
  if (name.empty() && name != currentFile_) valid_ = false;
  // Stored even when nothing was loaded, so that switching from "No preview" to another mode has a
  // file to load.
  currentFile_ = name;
  // Reached with a different rectangle only when the picture was kept and the pane was resized. It
  // is then scaled anew from the full picture, not from the earlier reduced copy.
  if (PictureMode && valid_ && !(pane == lastPaneRect_)) {
    lastPaneRect_ = pane;
    FitPicture();
  }
  lastPaneRect_ = pane;
  ShowState();
  busy_ = false;
}

void TFilePreviewPanel::LoadPicture(const std::string& name) {
  fitted_.reset();
  picture_.reset();
  valid_ = false;
  if (!FileExistsPlain(name)) return;
  ++loadCount_;
  try {
    auto picture = std::make_unique<TPicture>();
    picture->LoadFromFile(name);
    if (!picture->Graphic() || picture->Graphic()->IsEmpty()) return;
    // The picture is taken over only after it proved to have content. The pane rectangle must be
    // set before FitPicture, which reads it.
    picture_ = std::move(picture);
    lastPaneRect_ = PaneRect();
    FitPicture();
    valid_ = true;
  } catch (...) {
    fitted_.reset();
    picture_.reset();
    valid_ = false;
  }
}

void TFilePreviewPanel::FitPicture() {
  fitted_.reset();
  if (!picture_ || !picture_->Graphic()) return;
  const int32_t width = picture_->WidthValue(), height = picture_->HeightValue();
  const TFittedSize size = FitPictureSize(width, height, lastPaneRect_.Width(), lastPaneRect_.Height());
  // An empty fitted_ means that the picture fits as it is; PaintPicture then draws picture_
  // itself.
  if (!size.Fitted) return;
  TBitmap source;
  TBitmap* from = dynamic_cast<TBitmap*>(picture_->Graphic());
  // Resampling starts from a bitmap, so any other kind of graphic is first drawn at full size into
  // a 24-bit one.
  if (!from) {
    source.ApplyPixelFormat(pf24bit);
    source.ApplySize(width, height);
    source.Canvas().DrawGraphic(0, 0, picture_->Graphic());
    from = &source;
  }
  auto fitted = std::make_unique<TBitmap>();
  fitted->ApplyPixelFormat(pf24bit);
  fitted->ApplySize(size.Width, size.Height);
  from->ResampleInto(*fitted, false);
  fitted_ = std::move(fitted);
}

void TFilePreviewPanel::LoadDocument(const std::string& name) {
  previewer_.Close();
  enlarged_.Close();
  enlargedFile_.clear();
  valid_ = false;
  loadFailed_ = false;
  // 3. Nothing to load: a vanished file, a shortcut to a folder, a wildcard pattern.
  if (!FileExistsPlain(name) || name.find_first_of("*?") != std::string::npos) return;
  std::string target = name;
  // A shortcut is previewed through its target, while currentFile_ keeps the shortcut's own name.
  if (IsShortcutFile(name)) {
    target = ShortcutTarget(name);
    if (FolderExists(target)) return;
  }
  const uint8_t mode = Mode();
  // 7 is the format code of the "All Document Types" row (row 8 less 1), for which the format is
  // detected.
  previewFormat_ = PreviewFormatSource ? PreviewFormatSource() : 7;
  ++loadCount_;
  bool loaded = false;
  try {
    loaded = previewer_.Open(target, previewFormat_, mode == fpmProperties);
    if (loaded) loaded = PrepareDocument(*previewer_.Document, mode);
  } catch (...) {
    loaded = false;
  }
  if (!loaded) {
    // Not tried again for the same file (each try of an encrypted one would ask for its
    // password anew): another file, or another mode, loads again.
    loadFailed_ = true;
    previewer_.Close();
    return;
  }
  TDoc& doc = *previewer_.Document;
  // Starts at the top with the document's laid-out height as the range, so it has to follow
  // PrepareDocument. The page size is set later by ShowState.
  scrollBar_->SetParams(0, 0, std::max(0, doc.DocumentHeight));
  valid_ = true;
}

bool TFilePreviewPanel::PrepareDocument(TDoc& loaded, uint8_t mode) {
  const TRect pane = PaneRect();
  CloseFile(loaded);
  loaded.SetFlag(dfRulersFollow, false);
  loaded.SetFlag(dfPreviewRender, true);
  loaded.SetFlag(dfNoHeaderFooters, true);
  if (TDocDispatcher* dispatcher = GetDocDispatcher()) {
    dispatcher->PreviewedFileName = loaded.FileName;
    dispatcher->PreviewedPassword = loaded.Password.Clone();
  }
  const int32_t sbWidth = PreviewScrollBarWidth();
  // The scroll bar's width is always set aside, so the text need not be laid out again when the
  // bar appears.
  const int32_t paintWidth = std::max(1, pane.Width() - sbWidth);
  if (mode == fpmProperties) {
    // A new document made of the properties replaces the loaded one.
    IDocumentIO* io = DocumentIO();
    if (!io) return false;
    auto page = std::make_unique<TDoc>(false);
    page->Properties = loaded.Properties;
    page->FileName = loaded.FileName;
    page->SetFlag(dfQuiet, true);
    if (!io->LoadFromMemory(*page, PropertiesPageRtf(loaded.Properties, PreviewPixelsToTwips(paintWidth - 6))))
      return false;
    // Set again because reading the generated RTF may have replaced the properties copied before
    // the load.
    page->Properties = loaded.Properties;
    page->SetFlag(dfRulersFollow, false);
    page->SetFlag(dfPreviewRender, true);
    page->SetFlag(dfNoHeaderFooters, true);
    previewer_.Document = std::move(page);
  }
  // In the properties mode the assignment above destroyed the document that "loaded" refers to.
  // From here on only this newly fetched reference may be used.
  TDoc& doc = *previewer_.Document;
  IDocWindow* window = doc.Window;
  const TRect view{0, 0, paintWidth, std::max(1, pane.Height())};
  if (mode == fpmReadable) {
    // The text is 20 pixels narrower than the painted area; PaintDocument starts it about 10
    // pixels in, which leaves the rest free on the right.
    const int32_t w = std::max(1, paintWidth - 20);
    for (int32_t i = 0; i < doc.Objects.Count(); ++i) {
      auto* object = static_cast<TDocObject*>(doc.Objects.Get(i));
      int sx = 100, sy = 100;
      object->GetScale(sx, sy);
      const int32_t pictureWidth = std::max(1, object->Format.Width * doc.ScreenDpi / 1440);
      // The largest percentage at which the picture still fits the text width. A picture 600
      // pixels wide with w = 300 gives 50, so a scale of 100 drops to 50 and one of 40 stays.
      const int32_t most = static_cast<int32_t>(int64_t{w} * 100 / pictureWidth);
      if (sx > most || sy > most) object->SetScale(std::min(sx, most), std::min(sy, most));
    }
    for (int32_t i = 0; i < doc.Sections.Count(); ++i) {
      auto* section = static_cast<TSection*>(doc.Sections.Get(i));
      // Each section's own page setup is replaced by one tall page without margins, so that the
      // text reflows to the pane's width. This alters the loaded document, which is why Enlarge
      // opens its own copy.
      InitPageSetup(section->PageSetup);
      section->PageSetup.PageWidth = PreviewPixelsToTwips(w);
      section->PageSetup.PageHeight = kLongPageTwips;
      section->PageSetup.MarginLeft = section->PageSetup.MarginRight = 0;
      section->PageSetup.MarginTop = section->PageSetup.MarginBottom = 0;
    }
    doc.SetFlag(dfSectionIndexStale, true);
  }
  doc.SetFlag(dfNoMeasure, true);
  if (window) window->SetViewRect(view);
  if (mode == fpmPageLayout) {
    doc.ViewMode = vmPrintLayout;
    ArrangePages(doc);
    SetZoomMode(doc, zmWholePage);
  } else {
    doc.ViewMode = vmDraft;
    doc.ZoomMode = zmPercent;
    doc.SetZoom(100);
  }
  // Page setup, picture scales, view mode and zoom have changed by now, so the earlier layout no
  // longer holds. Pages are built anew first and arranged last, and only then does the caller read
  // the document's height.
  ResetLayout(doc);
  PaginateAll(doc);
  if (window) window->SetViewRect(view);
  ArrangePages(doc);
  return true;
}

void TFilePreviewPanel::ShowState() {
  const bool shown = valid_ && (Mode() != fpmNone || PictureMode);
  if (shown) {
    enlargeButton_->SetVisible(PictureMode || Mode() == fpmReadable || Mode() == fpmPageLayout);
    if (PictureMode && picture_) {
      char text[128];
      std::snprintf(text, sizeof(text), " (%dx%d), ", picture_->WidthValue(), picture_->HeightValue());
      label_->SetCaption(text + FileSizeTextOf(currentFile_));
    } else {
      label_->SetCaption("");
    }
    inner_->SetCaption("");
    if (!PictureMode) inner_->SetColor(PreviewPaletteColor(3));
    paintBox_->SetVisible(true);
    const int32_t height = inner_->GetClientHeight();
    // A line step is 5% and a page step 90% of the visible height: 20 and 360 pixels for a height
    // of 400. The clamp keeps both within the 16-bit setters and above zero.
    scrollBar_->SetSmallChange(static_cast<int16_t>(std::clamp(height * 5 / 100, 1, 32767)));
    scrollBar_->SetLargeChange(static_cast<int16_t>(std::clamp(height * 90 / 100, 1, 32767)));
    scrollBar_->SetPageSize(std::max(1, height));
    scrollBar_->SetVisible(!PictureMode);
    Invalidate();
    paintBox_->Invalidate();
  } else {
    label_->SetCaption("");
    enlargeButton_->SetVisible(false);
    paintBox_->SetVisible(false);
    scrollBar_->SetVisible(false);
    // With the paint box hidden, the panel's own caption becomes visible in its place.
    inner_->SetCaption(kNoPreviewText);
    inner_->SetColor(clBtnFace);
  }
}

void TFilePreviewPanel::ChangeMode(uint8_t mode) {
  if (!initialised_) return;
  mode = std::min<uint8_t>(mode, fpmProperties);
  // The comparison must come before the new mode is stored, since Mode() reads the stored value.
  // Clearing both flags makes ShowFile load the same file again, even after a failure.
  if (mode != Mode()) valid_ = loadFailed_ = false;
  if (PreviewMode)
    *PreviewMode = mode;
  else
    ownMode_ = mode;
  if (modeBox_->GetItemIndex() != mode) modeBox_->SetItemIndex(mode);
  ShowFile(currentFile_);
  // The wheel handler belongs to the scroll bar, so giving it the focus lets the wheel scroll the
  // preview at once.
  if ((mode == fpmReadable || mode == fpmPageLayout) && scrollBar_->Visible() && scrollBar_->CanFocus())
    scrollBar_->SetFocus();
}

void TFilePreviewPanel::Enlarge() {
  if (!valid_) return;
  if (PictureMode) {
    if (picture_) ShowImagePreviewWindow(*picture_, currentFile_, true);
    return;
  }
  if (Mode() == fpmProperties || !previewer_.Document) return;
  // The second copy is kept for repeated enlarging of the same file. LoadDocument discards it, so
  // it does not outlive a new load.
  if (enlargedFile_ != currentFile_ || !enlarged_.Document) {
    enlarged_.Close();
    enlargedFile_.clear();
    const std::string name = previewer_.Document->FileName.empty() ? currentFile_ : previewer_.Document->FileName;
    try {
      if (!enlarged_.Open(name, previewFormat_)) return;
    } catch (...) {
      enlarged_.Close();
      return;
    }
    TDoc& doc = *enlarged_.Document;
    CloseFile(doc);
    doc.SetFlag(dfRulersFollow, false);
    doc.ZoomMode = zmPercent;
    doc.SetZoom(100);
    PaginateAll(doc);
    // Recorded last, so that an attempt that failed is not mistaken for a ready copy.
    enlargedFile_ = currentFile_;
  }
  ShowDocPreviewWindow(*enlarged_.Document);
}

void TFilePreviewPanel::PaintPreview() {
  // While a file is loading, the document may be half prepared or about to be replaced, so nothing
  // is drawn.
  if (busy_) return;
  TCanvas& canvas = paintBox_->Canvas();
  if (PictureMode) {
    PaintPicture(canvas);
  } else if (Mode() != fpmNone && previewer_.Document) {
    PaintDocument(canvas);
  }
}

void TFilePreviewPanel::PaintPicture(TCanvas& canvas) {
  TGraphic* graphic = fitted_ ? static_cast<TGraphic*>(fitted_.get()) : (picture_ ? picture_->Graphic() : nullptr);
  DrawFittedBitmap(graphic, canvas, {0, 0, paintBox_->Width(), paintBox_->Height()}, paintBox_->Color());
}

void TFilePreviewPanel::PaintDocument(TCanvas& canvas) {
  TDoc& doc = *previewer_.Document;
  const uint8_t mode = Mode();
  const int32_t width = paintBox_->Width(), height = paintBox_->Height();
  // Everything is drawn into an off-screen bitmap and copied to the screen in one step, which
  // avoids flicker while scrolling.
  TPreviewBitmap bitmap;
  bitmap.SetSize(width, height);
  const gdi::HDC dc = bitmap.Context();
  if (!dc) return;
  const TColorRef back = PreviewPaletteColor(mode == fpmPageLayout ? 5 : 3);
  gdi::HBRUSH backBrush = gdi::CreateSolidBrush(back);
  const TRect all{0, 0, width, height};
  gdi::FillRect(dc, &all, backBrush);
  gdi::DeleteObject(backBrush);
  const int32_t top = std::max(0, scrollBar_->Max() - scrollBar_->PageSize());
  // The position is limited again here, because the range or the pane's height may have changed
  // since it was set.
  const int32_t p = std::clamp(scrollBar_->Position(), 0, top);
  // The draft pages carry the draft margin on both sides of the text: the readable and the
  // properties previews move them left so that the text begins 10 pixels from the edge and the
  // reflowed width stays clear of the scroll bar.
  int32_t dx = 0;
  if (mode != fpmPageLayout && LaidOutPages(doc) > 0)
    dx = ScaleForDpi(10) - PageAt(doc, 0)->PixelRect.Left - doc.TwipsToPixelsX(doc.DraftLeftMargin);
  gdi::HBRUSH pageBrush = gdi::CreateSolidBrush(PreviewPaletteColor(3));
  gdi::HBRUSH borderBrush = gdi::CreateSolidBrush(PreviewPaletteColor(6));
  // Done before and after painting, so that a font remembered for one device context is not taken
  // as selected in another.
  if (TFontManager* fonts = FontManager()) fonts->ForgetCurrentFont();
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  for (int32_t i = 0; i < LaidOutPages(doc); ++i) {
    TPage* page = PageAt(doc, i);
    const TRect r = page->PixelRect;
    // Relies on the pages following each other from top to bottom: the first one below the visible
    // part ends the loop, while pages wholly above it are skipped.
    if (r.Top >= p + height) break;
    if (r.Bottom <= p) continue;
    const TRect shifted{r.Left + dx, r.Top - p, r.Right + dx, r.Bottom - p};
    if (mode == fpmPageLayout) {
      gdi::FillRect(dc, &shifted, pageBrush);
      DrawPreviewPageFrame(dc, shifted, borderBrush);
    }
    try {
      PaintBox(page, dc, shifted.Left, shifted.Top);
    } catch (...) {
      // A page that cannot be painted leaves its area as it is.
    }
  }
  if (TFontManager* fonts = FontManager()) fonts->ForgetCurrentFont();
  gdi::DeleteObject(pageBrush);
  gdi::DeleteObject(borderBrush);
  gdi::BitBlt(canvas.ReadyHandle(), 0, 0, width, height, dc, 0, 0, gdi::SRCCOPY);
}

}  // namespace qv
