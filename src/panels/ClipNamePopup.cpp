#include "panels/ClipNamePopup.h"
#include "panels/PanelColors.h"

#include <algorithm>
#include <memory>

#include "docwindow/DocForm.h"
#include "document/layout/DocPreviewer.h"
#include "document/model/Par.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/CompareText.h"
#include "foundation/FileNames.h"
#include "foundation/Links.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "foundation/ResourcePictures.h"
#include "framework/ListBoxes.h"
#include "framework/SimpleControls.h"
#include "panels/ClipLibPanel.h"
#include "panels/ClipPreviewCache.h"
#include "platform/window/SystemCaret.h"
#include "platform/window/WindowMetrics.h"
#include "shell/CommandBar.h"
#include "shell/DocDispatcher.h"
#include "shell/EnlargedPreview.h"
#include "shell/MainForm.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

constexpr int32_t kPopupButtonSize = 26;
constexpr int32_t kFolderGlyphSize = 16;
constexpr TColorRef kPopupBlack = 0;
constexpr TColorRef kPopupStripTransparent = 0x008080;

std::string ClipNameOfPath(const std::string& path) {
  std::string name = ExtractFileNamePart(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string FolderNameOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return ExtractFileNamePart(p);
}

TClipNamePopupHost* gHost = nullptr;

}  // namespace

// ---- The typed sequence ----

TClipNamePrefix ParseClipNamePrefix(std::string_view before) {
  TClipNamePrefix prefix;
  const size_t star = before.rfind('*');
  if (star == std::string_view::npos) return prefix;
  auto isStar = [&](size_t back) { return star >= back && before[star - back] == '*'; };
  if (isStar(1) && isStar(2) && isStar(3)) return prefix;  // four or more stars: text
  prefix.Mode = isStar(1) && isStar(2) ? 3 : isStar(1) ? 2 : 1;
  prefix.Text = std::string(before.substr(star + 1));
  prefix.Length = static_cast<int32_t>(prefix.Text.size()) + prefix.Mode;
  return prefix;
}

bool ClipNamePrefixReady(const TClipNamePrefix& prefix) {
  if (prefix.Mode == 3) return true;
  if (prefix.Mode != 1 && prefix.Mode != 2) return false;
  return prefix.Length - 1 >= 3;
}

TClipPopupPlace PlaceClipPopup(const TClipPopupRequest& r) {
  TClipPopupPlace place;
  const int32_t itemHeight = std::max(1, r.ItemHeight);
  const int32_t room = r.ScreenHeight * 2 / 5 - r.ListTop - 4 - 4;
  place.Rows = std::max(1, std::min(r.Items, room / itemHeight));
  place.ListHeight = place.Rows * itemHeight + 4;
  place.Width = 10 + r.LabelWidth + r.ButtonWidth + 5;
  place.Height = r.ListTop + place.ListHeight + 4;
  if (r.Visible) {
    place.Left = r.CurrentLeft;
  } else {
    place.Left = r.CaretBottom.X;
    if (place.Left + place.Width > r.WorkArea.Right) place.Left = r.WorkArea.Right - place.Width;
  }
  if (r.CaretBottom.Y + place.Height <= r.WorkArea.Bottom)
    place.Top = r.CaretBottom.Y;
  else
    place.Top = r.CaretBottom.Y - r.CaretHeight - place.Height;
  return place;
}

// ---- The form ----

TReplaceClipFileNameForm::TReplaceClipFileNameForm(TComponent* owner) : TShadowedForm(owner) {
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  ShowWithoutActivation = true;
  SetColor(clInfoBk);
  Frame = new TBevel(this);
  Frame->SetParent(this);
  Frame->SetAlign(alClient);
  Frame->SetShape(bsFrame);
  MainLbl = new TLabel(this);
  MainLbl->SetParent(this);
  MainLbl->Font().ApplyFaceName("Arial");
  MainLbl->SetBounds(5, 4, 10, 16);
  LstBx = new TListBox(this);
  LstBx->SetParent(this);
  LstBx->Font().ApplyFaceName("Arial");
  LstBx->SetStyle(lbOwnerDrawFixed);
  LstBx->SetIntegralHeight(true);
  LstBx->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState state) {
    DrawItem(index, rect, state);
  };
  auto sendKey = [](uint16_t key) {
    TDoc* doc = GetActiveDoc();
    auto* form = doc ? dynamic_cast<TDocForm*>(doc->Window) : nullptr;
    if (form && form->HandleAllocated()) win::PostMessageA(form->Handle(), win::WM_KEYDOWN, key, 0);
  };
  LstBx->OnKeyDown = [sendKey](TControl*, uint16_t& key, TShiftState) {
    if (key == VK_RETURN || key == VK_ESCAPE) {
      sendKey(key);
      key = 0;
    }
  };
  LstBx->OnDblClick = [sendKey](TControl*) { sendKey(VK_RETURN); };
  PreviewBtn = new TCommandBarButton(this);
  PreviewBtn->SetParent(this);
  PreviewBtn->SetHint("Preview");
  ApplyClipPreviewGlyph(*PreviewBtn);
  PreviewBtn->AlwaysFramed = true;
  PreviewBtn->SetBounds(0, 2, kPopupButtonSize, kPopupButtonSize);
  PreviewBtn->OnClick = [this](TControl*) { PreviewBtnClick(); };
}

void TReplaceClipFileNameForm::ShowItems(std::vector<TClipMatch> items, TPoint caretBottom, int32_t caretHeight) {
  const std::string previous =
      LstBx->GetItemIndex() >= 0 && LstBx->GetItemIndex() < static_cast<int32_t>(Items.size())
          ? Items[static_cast<size_t>(LstBx->GetItemIndex())].Path
          : std::string();
  std::stable_sort(items.begin(), items.end(), [](const TClipMatch& a, const TClipMatch& b) {
    return CompareStrLocaleNoCase(a.Path, b.Path) < 0;
  });
  Items = std::move(items);
  const bool folders = ListsFolders();
  MainLbl->SetCaption(folders ? "Press Enter to open highlighted folder:" : "Press Enter to insert highlighted clip:");
  TBitmap scratch;
  scratch.ApplySize(1, 1);
  scratch.Canvas().Font().Assign(&MainLbl->Font());
  const int32_t labelWidth = scratch.Canvas().MeasureTextWidth(MainLbl->GetCaption());
  MainLbl->SetBounds(5, 6, labelWidth, 16);
  PreviewBtn->SetVisible(!folders);
  PreviewBtn->SetBounds(10 + labelWidth, 2, kPopupButtonSize, kPopupButtonSize);
  ApplyClipPreviewGlyph(*PreviewBtn);

  ThumbnailMode = false;
  if (!folders)
    for (const TClipMatch& item : Items)
      if (IsImagesClipFolder(item.Folder) || IsSymbolsClipFolder(item.Folder)) ThumbnailMode = true;
  const int32_t itemHeight = ThumbnailMode ? ClipThumbnailSize() : 16;

  TClipPopupRequest request;
  request.Items = static_cast<int32_t>(Items.size());
  request.ItemHeight = itemHeight;
  request.ListTop = 2 + kPopupButtonSize + 2;
  request.LabelWidth = labelWidth;
  request.ButtonWidth = kPopupButtonSize;
  request.CaretBottom = caretBottom;
  request.CaretHeight = caretHeight;
  request.ScreenHeight = win::GetSystemMetrics(win::SM_CYSCREEN);
  win::MONITORINFO info{};
  info.cbSize = sizeof info;
  TMainForm* main = GetMainForm();
  win::HMONITOR monitor = win::MonitorFromWindow(main && main->HandleAllocated() ? main->Handle() : win::HWND(),
                                                 win::MONITOR_DEFAULTTONEAREST);
  if (monitor && win::GetMonitorInfoA(monitor, &info))
    request.WorkArea = info.rcWork;
  else
    request.WorkArea = TRect{0, 0, win::GetSystemMetrics(win::SM_CXSCREEN), request.ScreenHeight};
  request.Visible = HandleAllocated() && win::IsWindowVisible(Handle());
  request.CurrentLeft = Left();
  const TClipPopupPlace place = PlaceClipPopup(request);
  rows_ = place.Rows;

  LstBx->Items()->BeginUpdate();
  LstBx->Items()->Clear();
  for (const TClipMatch& item : Items) LstBx->Items()->Add(item.Path);
  LstBx->Items()->EndUpdate();
  LstBx->SetItemHeight(itemHeight);
  LstBx->SetBounds(4, request.ListTop, place.Width - 8, place.ListHeight);
  int32_t selected = 0;
  for (size_t i = 0; i < Items.size(); ++i)
    if (!previous.empty() && Items[i].Path == previous) selected = static_cast<int32_t>(i);
  LstBx->SetItemIndex(Items.empty() ? -1 : selected);
  SetBounds(place.Left, place.Top, place.Width, place.Height);
  Show();
}

void TReplaceClipFileNameForm::DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
  if (index < 0 || index >= static_cast<int32_t>(Items.size())) return;
  const TClipMatch& item = Items[static_cast<size_t>(index)];
  TCanvas& canvas = LstBx->Canvas();
  const bool selected = (state & win::ODS_SELECTED) != 0;
  if (ThumbnailMode) {
    // Thumbnails stand on the window colour, the selected one in its black frame: the name
    // is drawn in the window's text colour, not in the highlight's.
    canvas.Brush().ApplyColor(clWindow);
    canvas.Font().ApplyColor(panel_colors::kWindowText);
  }
  canvas.FillRectangle(rect);
  if (ThumbnailMode) {
    const int32_t t = ClipThumbnailSize();
    TBitmap thumb;
    if (TInlinePreviewCache* cache = InlinePreviewCache())
      cache->GetThumbnail(item.Path, item.Folder, thumb);
    else
      thumb.ApplySize(t, t);
    canvas.Brush().ApplyColor(clWindow);
    canvas.FrameRectangle(TRect{rect.Left, rect.Top, rect.Left + t, rect.Top + t});
    canvas.DrawGraphic(rect.Left + 1, rect.Top + 1, &thumb);
    const std::string name = ClipNameOfPath(item.Path);
    canvas.Brush().ApplyColor(clWindow);
    canvas.TextOutAnsi(rect.Left + t + 5, rect.Top + (rect.Height() - canvas.MeasureTextHeight(name)) / 2, name);
    if (selected) {
      canvas.Brush().ApplyColor(kPopupBlack);
      canvas.FrameRectangle(TRect{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1});
    }
    return;
  }
  if (ListsFolders()) {
    // The folder's closed glyph of the shared strip (plain, "Images" or "Symbols").
    if (TBitmap* strip = SharedGlyphs()) {
      const int32_t sx = ClipFolderGlyph(item.Folder, false) * kFolderGlyphSize;
      const int32_t y = rect.Top + (rect.Height() - kFolderGlyphSize) / 2;
      canvas.CopyTransparent(TRect{rect.Left + 3, y, rect.Left + 3 + kFolderGlyphSize, y + kFolderGlyphSize}, strip,
                             TRect{sx, 0, sx + kFolderGlyphSize, kFolderGlyphSize}, kPopupStripTransparent);
    }
    const std::string name = FolderNameOf(item.Path);
    canvas.TextOutAnsi(rect.Left + 2 * 3 + kFolderGlyphSize,
                       rect.Top + (rect.Height() - canvas.MeasureTextHeight(name)) / 2, name);
    return;
  }
  const std::string name = ClipNameOfPath(item.Path);
  canvas.TextOutAnsi(rect.Left + 3, rect.Top + (rect.Height() - canvas.MeasureTextHeight(name)) / 2, name);
}

void TReplaceClipFileNameForm::PreviewBtnClick() {
  const int32_t index = LstBx->GetItemIndex();
  if (index < 0 || index >= static_cast<int32_t>(Items.size())) return;
  const std::string clip = Items[static_cast<size_t>(index)].Path;
  TClipNamePopupState& state = ClipNamePopup();
  state.Busy = true;
  ShowEnlargedClipPreview(clip);
  state.Busy = false;
}

// ---- The pop-up's state and its two entries ----

TClipNamePopupState& ClipNamePopup() {
  static TClipNamePopupState state;
  return state;
}

namespace {

TReplaceClipFileNameForm& PopupForm() {
  TClipNamePopupState& state = ClipNamePopup();
  // Made on first use and kept to the end of the run (UninstallClipNamePopupHost frees it).
  if (!state.Form) state.Form = new TReplaceClipFileNameForm(nullptr);
  return *state.Form;
}

// The caret's bottom point in screen coordinates and its height.
TPoint CaretBottomOnScreen(TDoc& doc, int32_t& height) {
  height = doc.CaretHeight;
  TPoint caret{};
  win::GetCaretPos(caret);
  auto* form = dynamic_cast<TDocForm*>(doc.Window);
  if (form && form->HandleAllocated()) win::ClientToScreen(form->Handle(), caret);
  caret.Y += height;
  return caret;
}

void ShowMatches(TDoc& doc, std::vector<TClipMatch> items) {
  int32_t caretHeight = 0;
  const TPoint caret = CaretBottomOnScreen(doc, caretHeight);
  PopupForm().ShowItems(std::move(items), caret, caretHeight);
  ClipNamePopup().Shown = true;
}

// The library is read when nothing else keeps it fresh: no tree yet, or the Clip Library page
// not showing (a showing page rescans at the board's refresh).
void RefreshLibraryForPopup() {
  TClipLibrary& library = ClipLibrary();
  const TClipLibPanel* page = ClipLibPanel();
  if (library.Root() && page && page->Showing()) return;
  library.Refresh();
  MarkClipLibraryDirty(true);
}

}  // namespace

void ShowClipNamePopup(TDoc& doc, const std::string& folderPath) {
  TClipNamePopupState& state = ClipNamePopup();
  if (!folderPath.empty()) {
    RefreshLibraryForPopup();
    TClipLibFolder* root = ClipLibrary().Root();
    std::string path = folderPath;
    if (path.back() != '/') path += '/';
    TClipLibFolder* folder = root ? root->FindByPath(path) : nullptr;
    if (!folder || folder->Clips.empty()) {
      HideClipNamePopup();
      ShowInformation("Sorry but this folder is empty.");
      return;
    }
    std::vector<TClipMatch> items;
    for (size_t i = 0; i < folder->Clips.size(); ++i) items.push_back({folder->ClipPath(i), folder});
    ShowMatches(doc, std::move(items));
    return;
  }
  if (doc.Caret.Par < 0 || doc.Caret.Par >= doc.ParCount()) return HideClipNamePopup();
  TPar& par = *doc.Par(doc.Caret.Par);
  const int32_t caret = std::clamp(doc.Caret.Offset, 0, par.Length());
  const int32_t from = std::max(0, caret - kClipNameLookBack);
  std::string before(reinterpret_cast<const char*>(par.Codes.Data()) + from, static_cast<size_t>(caret - from));
  const TClipNamePrefix prefix = ParseClipNamePrefix(before);
  if (!ClipNamePrefixReady(prefix)) return HideClipNamePopup();
  RefreshLibraryForPopup();
  TClipLibFolder* root = ClipLibrary().Root();
  std::vector<TClipMatch> items;
  if (root) CollectMatchingClips(*root, prefix.Text, prefix.Mode, CurrentClipFolder(), items);
  if (items.empty()) return HideClipNamePopup();
  ShowMatches(doc, std::move(items));
  state.Range.Start = TDocPos{doc.Caret.Par, caret - prefix.Length};
  state.Range.End = TDocPos{doc.Caret.Par, caret};
}

void HideClipNamePopup() {
  TClipNamePopupState& state = ClipNamePopup();
  if (state.RecentClipSaved) {
    Options().ClipLib.RecentClip = state.SavedRecentClip;
    state.RecentClipSaved = false;
  }
  if (!state.Shown || state.Busy) return;
  state.Shown = false;
  if (state.Form) state.Form->Hide();
}

// ---- The host ----

bool TClipNamePopupHost::ClipNamePopupShown() { return ClipNamePopup().Shown; }

TDocRange TClipNamePopupHost::ClipNamePrefixRange() { return ClipNamePopup().Range; }

void TClipNamePopupHost::ShowClipNamePopup(TDoc& doc, const std::string& folder) { ::qv::ShowClipNamePopup(doc, folder); }

void TClipNamePopupHost::HideClipNamePopup() { ::qv::HideClipNamePopup(); }

// The chosen clip is the current one for the insertion that follows; the pop-up's hiding
// puts the previous one back.
void TClipNamePopupHost::SetCurrentClip(const std::string& name) {
  TClipNamePopupState& state = ClipNamePopup();
  if (!state.RecentClipSaved) {
    state.SavedRecentClip = Options().ClipLib.RecentClip;
    state.RecentClipSaved = true;
  }
  Options().ClipLib.RecentClip = name;
}

std::vector<std::string> TClipNamePopupHost::PopupItems() {
  TClipNamePopupState& state = ClipNamePopup();
  if (!state.Shown || !state.Form) return P().PopupItems();
  std::vector<std::string> items;
  for (const TClipMatch& item : state.Form->Items) items.push_back(item.Path);
  return items;
}

int32_t TClipNamePopupHost::PopupIndex() {
  TClipNamePopupState& state = ClipNamePopup();
  if (!state.Shown || !state.Form) return P().PopupIndex();
  return state.Form->LstBx->GetItemIndex();
}

void TClipNamePopupHost::SetPopupIndex(int32_t index) {
  TClipNamePopupState& state = ClipNamePopup();
  if (!state.Shown || !state.Form) return P().SetPopupIndex(index);
  state.Form->LstBx->SetItemIndex(index);
}

int32_t TClipNamePopupHost::PopupRows() {
  TClipNamePopupState& state = ClipNamePopup();
  if (!state.Shown || !state.Form) return P().PopupRows();
  return state.Form->Rows();
}

bool TClipNamePopupHost::IsPopupWindow(win::HWND wnd) {
  TClipNamePopupState& state = ClipNamePopup();
  if (state.Form && state.Form->HandleAllocated() && wnd &&
      (wnd == state.Form->Handle() || win::IsChild(state.Form->Handle(), wnd)))
    return true;
  return P().IsPopupWindow(wnd);
}

void InstallClipNamePopupHost() {
  if (gHost) return;
  gHost = new TClipNamePopupHost;
  gHost->Previous = SetDocFormHost(gHost);
}

void UninstallClipNamePopupHost() {
  if (gHost) {
    SetDocFormHost(gHost->Previous);
    delete gHost;
    gHost = nullptr;
  }
  // The form and the state go with the host (also when the pop-up was used without it).
  TClipNamePopupState& state = ClipNamePopup();
  delete state.Form;
  state = TClipNamePopupState{};
}

}  // namespace qv
