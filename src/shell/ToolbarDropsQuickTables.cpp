// The quick-table drop-down: the ready-made tables of the clip library's "Tables" folder shown
// as previews of their first pages, cached until the files change.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "document/layout/DocPreviewer.h"
#include "document/model/ColorManager.h"
#include "foundation/ICommandManager.h"
#include "foundation/UiHelpers.h"
#include "framework/Menus.h"
#include "platform/gdi/Gdi.h"
#include "shell/InsertCommands.h"
#include "shell/ToolbarDrops.h"

namespace qv {

namespace {

// Pixels of page kept around the content when a rendered page is trimmed.
constexpr int32_t kQuickTableMargin = 5;
constexpr int32_t kQuickTableMinSide = 10;
// Rows left out at the top of the trimmed page before copying starts.
constexpr int32_t kQuickTableTopSkip = 6;
constexpr int32_t kQuickTableFadeRows = 40;
// Unscaled pixels, like the preview above it, while the item's own height and width go through
// ScaleForDpi.
constexpr int32_t kQuickTableCaptionBand = 30;
constexpr int32_t kQuickTableItemHeightPx = 134;
constexpr int32_t kQuickTableItemWidthPx = 254;
// Preview columns left undrawn at the left and right ends of each row.
constexpr int32_t kQuickTableStrip = 8;

// 0x00BBGGRR to the 0x00RRGGBB of the pixels.
uint32_t QuickTablePixelOf(TColorRef c) {
  // Swaps the red and blue bytes and keeps green: 0x112233 becomes 0x332211. Applying the swap
  // twice gives the first value back, so the drawing code uses the same steps in the other
  // direction.
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Changes only A to Z and leaves other bytes alone, so extension tests and sorting do not depend
// on the locale.
std::string QuickTableLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The time of day of the file's last change in milliseconds (0 when unknown).
int64_t QuickTableStamp(const std::filesystem::path& path) {
  // The error code form turns a failed query into 0 instead of an exception.
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(written.time_since_epoch()).count();
  constexpr int64_t kDay = 24LL * 60 * 60 * 1000;
  // The file clock's epoch is up to the library, so the count may be negative. Adding a day before
  // the second remainder brings it into range: -1 becomes 86399999.
  return ((ms % kDay) + kDay) % kDay;
}

// The renderer used when the cache has none of its own. False means the file did not open, and the
// cache then stores a blank preview.
bool QuickTableRenderWithPreviewer(const std::string& path, TPreviewBitmap& bitmap) {
  TDocPreviewer previewer;
  if (!previewer.Open(path, 7)) return false;
  previewer.Paint(bitmap, true);
  return true;
}

}  // namespace

// Turns a rendered page into a preview of fixed size by trimming it, copying its upper left part
// pixel for pixel without scaling, and fading the bottom. The source is read row by row, width
// pixels to a row.
std::vector<uint32_t> QuickTablePreview(const uint32_t* bits, int32_t width, int32_t height, TColorRef page) {
  const uint32_t paper = QuickTablePixelOf(page);
  // Starts as bare page colour, so whatever the copy does not reach needs no further filling. Null
  // bits return this blank preview, which Refresh relies on for files that fail.
  std::vector<uint32_t> out(static_cast<size_t>(kQuickTablePreviewWidth) * kQuickTablePreviewHeight, paper);
  if (!bits || width <= 0 || height <= 0) return out;
  // The page without its uniform borders, a margin kept and at least 10 pixels each way.
  int32_t left = width, top = height, right = -1, bottom = -1;
  // The bounds start inside out, so the first pixel that differs from the page sets all four. The
  // top byte is masked off because only the colour counts; a page without content leaves right at
  // -1.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if ((bits[static_cast<size_t>(y) * width + x] & 0xFFFFFF) != paper) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // Nothing differs from the page colour, so the whole page is taken as content.
  if (right < 0) {
    left = top = 0;
    right = width - 1;
    bottom = height - 1;
  }
  left = std::max(0, left - kQuickTableMargin);
  top = std::max(0, top - kQuickTableMargin);
  right = std::min(width - 1, right + kQuickTableMargin);
  bottom = std::min(height - 1, bottom + kQuickTableMargin);
  // The margin alone makes most content wide enough; this acts near an edge. A single pixel at
  // column 0 spans 0 to 5 with its margin and is widened to 0 to 9, but not past the bitmap.
  if (right - left + 1 < kQuickTableMinSide) right = std::min(width - 1, left + kQuickTableMinSide - 1);
  if (bottom - top + 1 < kQuickTableMinSide) bottom = std::min(height - 1, top + kQuickTableMinSide - 1);
  const int32_t fromY = top + kQuickTableTopSkip;
  for (int32_t r = 0; r < kQuickTablePreviewHeight; ++r) {
    const int32_t sy = fromY + r;
    // Short content ends the copy here, and the rows left over keep the page colour.
    if (sy > bottom) break;
    for (int32_t c = 0; c < kQuickTablePreviewWidth; ++c) {
      const int32_t sx = left + c;
      if (sx > right) break;
      out[static_cast<size_t>(r) * kQuickTablePreviewWidth + c] = bits[static_cast<size_t>(sy) * width + sx] & 0xFFFFFF;
    }
  }
  // The bottom rows fade into the page colour.
  const int32_t fadeFrom = kQuickTablePreviewHeight - kQuickTableFadeRows;
  // The share of the original falls from 39/40 in the first faded row to 0 in the last, which ends
  // as pure page colour.
  for (int32_t r = fadeFrom; r < kQuickTablePreviewHeight; ++r)
    for (int32_t c = 0; c < kQuickTablePreviewWidth; ++c) {
      uint32_t& px = out[static_cast<size_t>(r) * kQuickTablePreviewWidth + c];
      uint32_t faded = 0;
      for (int32_t shift : {16, 8, 0}) {
        const int32_t channel = static_cast<int32_t>((px >> shift) & 0xFF);
        const int32_t paperChannel = static_cast<int32_t>((paper >> shift) & 0xFF);
        // Moves the channel towards the paper: 55 on a paper of 255 becomes 155 at a share of
        // 20/40. The difference can be negative, hence the signed arithmetic.
        const int32_t v = (channel - paperChannel) * (kQuickTablePreviewHeight - 1 - r) / kQuickTableFadeRows + paperChannel;
        faded |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << shift;
      }
      px = faded;
    }
  return out;
}

// Looks at the folder itself, not its subfolders. An empty name or something that is not a folder
// gives an empty list, and an error while stepping on ends the listing with the files found so
// far.
std::vector<TQuickTableFile> ListQuickTables(const std::string& folder) {
  std::vector<TQuickTableFile> files;
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return files;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string ext = QuickTableLower(it->path().extension().string());
    if (ext != ".rtf" && ext != ".doc" && ext != ".docx") continue;
    files.push_back({it->path().string(), QuickTableStamp(it->path())});
  }
  // The directory is read in no fixed order. Sorting by name without regard to case gives the menu
  // a steady order and lets the cache compare two listings item by item.
  std::sort(files.begin(), files.end(), [](const TQuickTableFile& a, const TQuickTableFile& b) {
    return QuickTableLower(std::filesystem::path(a.Path).filename().string()) <
           QuickTableLower(std::filesystem::path(b.Path).filename().string());
  });
  return files;
}

// Returns true when the previews were rendered anew. Previews[i] belongs to Files[i], and the menu
// indexes both by the same number.
bool TQuickTableCache::Refresh(const std::vector<TQuickTableFile>& files, TColorRef page, int32_t screenHeight) {
  // The size test catches a refresh that was cut short by an exception: Files is set before
  // rendering, so equal lists alone would not prove that every preview exists.
  if (files == Files && Previews.size() == files.size()) return false;
  Files = files;
  Previews.clear();
  const auto render = Render ? Render : QuickTableRenderWithPreviewer;
  for (const TQuickTableFile& file : files) {
    TPreviewBitmap bitmap;
    bitmap.SetSize(kQuickTablePreviewWidth, std::max(kQuickTablePreviewHeight, screenHeight));
    // The page colour goes down before rendering, so parts the renderer leaves untouched count as
    // empty border when the preview is trimmed.
    if (bitmap.Context()) {
      const gdi::HBRUSH paper = gdi::CreateSolidBrush(page);
      const TRect all{0, 0, bitmap.Width(), bitmap.Height()};
      gdi::FillRect(bitmap.Context(), &all, paper);
      gdi::DeleteObject(paper);
    }
    // A file that cannot be rendered still adds a blank preview; skipping it would shift every
    // later preview to the wrong file.
    if (bitmap.Context() && render(file.Path, bitmap))
      Previews.push_back(QuickTablePreview(bitmap.Bits(), bitmap.Width(), bitmap.Height(), page));
    else
      Previews.push_back(QuickTablePreview(nullptr, 0, 0, page));
  }
  return true;
}

void TQuickTableCache::Clear() {
  Files.clear();
  Previews.clear();
}

// The items point into the cache's previews without copying them, so the cache has to outlive the
// menu and must not be refreshed while those items may still be drawn.
void FillQuickTableMenu(TMenuItem& root, TQuickTableCache& cache, const std::string& folder, int32_t screenWidth,
                        int32_t screenHeight, int32_t room) {
  // The old items go first, before the cache can replace the previews they point to.
  root.Clear();
  const std::vector<TQuickTableFile> files = ListQuickTables(folder);
  if (files.empty()) {
    cache.Clear();
    FillDropMenu(root, {});
    return;
  }
  const TColorScheme scheme = CurrentColorScheme();
  const TColorRef page = scheme.GetColor(cePageBackground);
  cache.Refresh(files, page, screenHeight);
  const TQuickTableFit fit = FitQuickTables(static_cast<int32_t>(files.size()), screenWidth, room);
  // At least one row, as the column tests below take remainders by this number.
  const int32_t rows = std::max(1, fit.Rows);
  const int32_t itemWidth = ScaleForDpi(kQuickTableItemWidthPx);
  const int32_t itemHeight = ScaleForDpi(kQuickTableItemHeightPx);
  const auto measure = [itemWidth, itemHeight](TMenuItem*, TCanvas&, int32_t& height, int32_t& width) {
    width = itemWidth;
    height = itemHeight;
  };
  // The files that fit plus one closing command item.
  const int32_t total = fit.Files + 1;
  for (int32_t i = 0; i < total; ++i) {
    auto* item = new TMenuItem(&root);
    const bool last = i == fit.Files;
    const bool columnStart = i > 0 && i % rows == 0;
    // With 4 rows and 6 items, item 4 starts a column, while items 3 and 5 are the last of theirs
    // and get no separating line.
    const bool nextStartsColumn = (i + 1) % rows == 0 || i + 1 >= total;
    if (columnStart) item->SetBreak(mbBreak);
    item->OnMeasureItem = measure;
    if (last) {
      // "More..." appears when the fit reports further files; either caption runs the same
      // command.
      item->SetCaption(fit.More ? "More..." : "Edit Quick Tables...");
      item->Tag = kEditQuickTablesCommand;
      item->OnClick = [](TComponent*) { CommandManager().ExecuteCommand(kEditQuickTablesCommand); };
    } else {
      const std::filesystem::path path(cache.Files[static_cast<size_t>(i)].Path);
      item->SetCaption(path.stem().string());
      item->Tag = i;
      const std::string file = path.string();
      item->OnClick = [file](TComponent*) {
        // The file goes in as the clip to insert; the clip chosen before is put back.
        IInsertCommandServices& services = InsertCommandServices();
        const std::string previous = services.SelectedClip();
        services.SelectClip(file);
        CommandManager().ExecuteCommand(kInsertClipCommand);
        services.SelectClip(previous);
      };
    }
    // The null pointer marks the closing item, which has no picture and centres its caption over
    // its full height.
    const std::vector<uint32_t>* preview = last ? nullptr : &cache.Previews[static_cast<size_t>(i)];
    item->OnAdvancedDrawItem = [preview, page, scheme, nextStartsColumn](TMenuItem* it, TCanvas& canvas, const TRect& rect,
                                                                        bool selected) {
      canvas.Brush().ApplyColor(page);
      canvas.FillRectangle(rect);
      if (preview && preview->size() == static_cast<size_t>(kQuickTablePreviewWidth) * kQuickTablePreviewHeight) {
        // The offset of 2 keeps the picture clear of the frame at the top and left, and the second
        // test stops it at the bottom of a low item.
        for (int32_t y = 0; y < kQuickTablePreviewHeight && rect.Top + 2 + y < rect.Bottom; ++y)
          for (int32_t x = kQuickTableStrip; x < kQuickTablePreviewWidth - kQuickTableStrip; ++x) {
            const uint32_t px = (*preview)[static_cast<size_t>(y) * kQuickTablePreviewWidth + x];
            // Pixels in the page colour are skipped, since the fill above already shows them; this
            // saves a PutPixel call for each empty spot.
            if ((px & 0xFFFFFF) != QuickTablePixelOf(page))
              canvas.PutPixel(rect.Left + 2 + x, rect.Top + 2 + y,
                              ((px & 0xFF) << 16) | (px & 0xFF00) | ((px >> 16) & 0xFF));
          }
      }
      // The caption in bold, centred in the band below the preview (the whole item for the
      // edit item).
      canvas.Font().ApplyStyleBits(static_cast<uint8_t>(canvas.Font().StyleBits() | fsBold));
      canvas.Font().ApplyColor(scheme.GetColor(ceAutoText));
      canvas.Brush().ApplyStyle(bsClear);
      const std::string caption = it->Caption();
      const TSize extent = canvas.MeasureText(caption);
      const int32_t bandTop = preview ? rect.Top + 2 + kQuickTablePreviewHeight : rect.Top;
      const int32_t bandHeight = preview ? kQuickTableCaptionBand : rect.Bottom - rect.Top;
      canvas.TextOutAnsi(rect.Left + (rect.Right - rect.Left - extent.cx) / 2, bandTop + (bandHeight - extent.cy) / 2,
                         caption);
      const TColorRef frame = selected ? scheme.GetColor(ceSelection) : scheme.GetColor(cePageBorder);
      canvas.Brush().ApplyColor(frame);
      // Two nested outlines of one pixel each make a frame two pixels thick.
      for (int32_t i = 0; i < 2; ++i) {
        canvas.FillRectangle({rect.Left + i, rect.Top + i, rect.Right - i, rect.Top + i + 1});
        canvas.FillRectangle({rect.Left + i, rect.Bottom - i - 1, rect.Right - i, rect.Bottom - i});
        canvas.FillRectangle({rect.Left + i, rect.Top + i, rect.Left + i + 1, rect.Bottom - i});
        canvas.FillRectangle({rect.Right - i - 1, rect.Top + i, rect.Right - i, rect.Bottom - i});
      }
      // Drawn over the frame's bottom row, so it must come after the frame. A selected item keeps
      // its frame whole.
      if (!selected && !nextStartsColumn) {
        canvas.Brush().ApplyColor(scheme.GetColor(ceInterpageSpace));
        canvas.FillRectangle({rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom});
      }
    };
    root.Add(item);
    if (last) item->SetDefault(true);
  }
}

}  // namespace qv
