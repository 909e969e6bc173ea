#include "panels/ClipLibPanel.h"

#include <algorithm>
#include <cmath>

#include "document/layout/Boxes.h"
#include "document/layout/DocPreviewer.h"
#include "document/layout/Pagination.h"
#include "document/model/ColorManager.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/ICommandManager.h"
#include "foundation/CompareText.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/Resample.h"
#include "foundation/GdiCache.h"
#include "foundation/GeneralOptions.h"
#include "foundation/Links.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "foundation/ResourcePictures.h"
#include "foundation/UiHelpers.h"
#include "foundation/WinHelpers.h"
#include "framework/Forms.h"
#include "generated/CommandIds.h"
#include "panels/ClipDragSource.h"
#include "platform/gdi/Gdi.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/Draw.h"
#include "platform/window/WindowMetrics.h"
#include "shell/CommandBar.h"
#include "shell/EnlargedPreview.h"
#include "shell/MainForm.h"
#include "shell/ToolbarImages.h"
#include "panels/PanelColors.h"

namespace qv {

namespace {

constexpr int32_t kMargin = 2;
constexpr int32_t kLabelHeight = 17;
constexpr int32_t kPreviewRoomNeeded = 190;
constexpr int32_t kPreviewPanelSmall = 21;
constexpr int32_t kPreviewPanelFull = 117;
constexpr int32_t kPreviewButtonSize = 22;
constexpr int32_t kGlyphSize = 16;
constexpr int32_t kDragDistance = 5;
constexpr TColorRef kBlack = 0;
using namespace panel_colors;
constexpr TColorRef kStripTransparent = 0x008080;
constexpr const char* kNoClips = "(No clips in this folder)";
constexpr const char* kNoPreview = "(None)";

TClipLibPanel* gPanel = nullptr;

// Lengths given for the 13-pixel dialog font.
int32_t Sc(int32_t value) { return MulDiv(value, DialogFontHeight(), 13); }

std::string NameWithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

TColorRef PaletteColor(int element) { return ColorManager().ActivePalette().Color(element); }

// The width of a text in the control's font (outside painting, where the control's canvas
// has no context).
int32_t TextWidthIn(TControl& control, const std::string& text) {
  TBitmap scratch;
  scratch.ApplySize(1, 1);
  scratch.Canvas().Font().Assign(&control.Font());
  return scratch.Canvas().MeasureTextWidth(text);
}

// The main window's flag that has the board draw the preview again.
void RequestPreviewRefresh() {
  if (TMainForm* form = GetMainForm()) form->ClipLibraryRefreshPending = true;
}

}  // namespace

// ---- Rules ----

int32_t ClipFolderGlyph(const TClipLibFolder* folder, bool expanded) {
  return 4 * (IsSymbolsClipFolder(folder) ? 1 : 0) + 2 * (IsImagesClipFolder(folder) ? 1 : 0) + (expanded ? 1 : 0);
}

std::string ShortenedClipName(const std::string& name, int32_t room,
                              const std::function<int32_t(const std::string&)>& width) {
  if (width(name) <= room) return name;
  std::string cut = name;
  while (!cut.empty() && width(cut + "...") > room) cut.pop_back();
  return cut + "...";
}

TSize FitPreviewPicture(int32_t width, int32_t height, int32_t areaWidth, int32_t areaHeight) {
  const int32_t roomW = std::max(1, areaWidth - 2), roomH = std::max(1, areaHeight - 2);
  if (width <= roomW && height <= roomH) return {width, height};
  const double k = std::max({static_cast<double>(width) / roomW, static_cast<double>(height) / roomH, 1.0});
  return {std::max<int32_t>(2, static_cast<int32_t>(std::lround(width / k))),
          std::max<int32_t>(2, static_cast<int32_t>(std::lround(height / k)))};
}

TClipPageLayout LayoutClipPage(const TClipPageState& s) {
  TClipPageLayout l;
  const int32_t m = Sc(kMargin), label = Sc(kLabelHeight), gap = Sc(3);
  const int32_t width = std::max(0, s.Width - 2 * m);
  const int32_t treeHeight = s.Height * 26 / 100;
  l.FoldersLabel = {m, 0, m + width, label};
  l.Tree = {m, label, m + width, label + treeHeight};
  int32_t room = s.Height - label - gap - label - m - treeHeight;
  l.PreviewShown = room >= Sc(kPreviewRoomNeeded) && s.FolderHasClips && !(s.SymbolsFolder && s.Thumbnails);
  const int32_t panelHeight = Sc(s.PreviewOption ? kPreviewPanelFull : kPreviewPanelSmall);
  if (l.PreviewShown) room -= panelHeight + Sc(5);
  const int32_t listTop = l.Tree.Bottom + gap + label;
  l.List = {m, listTop, m + width, listTop + std::max(0, room)};
  if (s.Thumbnails) {
    l.ColumnWidth = Sc(s.SymbolsFolder ? 35 : 50);
    l.Columns = std::max(1, static_cast<int32_t>(std::lround(static_cast<double>(width) / l.ColumnWidth)));
  }
  l.ClipsLabel = {m, listTop - label, m + width, listTop};
  l.ThumbnailsBox = {m + width - s.ThumbnailsBoxWidth, listTop - label, m + width, listTop};
  l.PreviewPanel = {m, l.List.Bottom + gap, m + width, l.List.Bottom + gap + panelHeight};
  return l;
}

// ---- The list ----

TClipListBox::TClipListBox(TComponent* owner) : TListBox(owner) {
  Tag = cmd::InsertClip;
  OnKeyDown = [](TControl*, uint16_t& key, TShiftState) {
    if (key != VK_DELETE) return;
    key = 0;
    CommandManager().ExecuteCommand(cmd::DeleteClip);
  };
  OnDblClick = [this](TControl*) { CommandManager().ExecuteCommand(Tag); };
}

// ---- The page ----

TClipLibPanel* ClipLibPanel() { return gPanel; }

TClipLibPanel::TClipLibPanel(TComponent* owner) : TCustomControl(owner) {
  Font().ApplyFaceName("Arial");
  FoldersLbl = new TLabel(this);
  FoldersLbl->SetParent(this);
  FoldersLbl->SetCaption("Clip folders:");
  FoldersLbl->Font().ApplyStyleBits(fsBold);
  FolderTree = new TTreeView(this);
  FolderTree->SetParent(this);
  FolderTree->SetReadOnly(true);
  FolderTree->SetShowRoot(false);
  FolderTree->SetToolTips(false);
  FolderTree->SetImages(&Glyphs);
  auto glyph = [](TPersistent*, TTreeNode* node) {
    const auto* folder = static_cast<const TClipLibFolder*>(node->Data());
    // Set only when it changes: a change repaints the node.
    const int32_t index = ClipFolderGlyph(folder, node->GetExpanded());
    if (node->ImageIndex() != index) node->SetImageIndex(index);
    if (node->SelectedIndex() != index) node->SetSelectedIndex(index);
  };
  FolderTree->OnGetImageIndex = glyph;
  FolderTree->OnGetSelectedIndex = glyph;
  FolderTree->OnChange = [this](TPersistent*, TTreeNode*) { FolderChange(); };
  ClipsLbl = new TLabel(this);
  ClipsLbl->SetParent(this);
  ClipsLbl->SetCaption("Clips:");
  ClipsLbl->Font().ApplyStyleBits(fsBold);
  ThumbnailsChkBx = new TCheckBox(this);
  ThumbnailsChkBx->SetParent(this);
  ThumbnailsChkBx->SetCaption("Thumbnails");
  ThumbnailsChkBx->OnClick = [this](TControl*) { ThumbnailsClick(); };
  ClipList = new TClipListBox(this);
  ClipList->SetParent(this);
  ClipList->SetStyle(lbOwnerDrawFixed);
  ClipList->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState state) {
    ListDrawItem(index, rect, state);
  };
  ClipList->OnClick = [this](TControl*) { ListClick(); };
  ClipList->OnMouseDown = [this](TControl*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    ListMouseDown(button, shift, x, y);
  };
  ClipList->OnMouseMove = [this](TControl*, TShiftState shift, int32_t x, int32_t y) { ListMouseMove(shift, x, y); };
  PreviewPanel = new TPanel(this);
  PreviewPanel->SetParent(this);
  PreviewPanel->SetBevelInner(bvNone);
  PreviewPanel->SetBevelOuter(bvNone);
  PreviewPanel->SetColor(0xFFFFFF);
  PreviewPanel->SetCaption("");
  PreviewChkBx = new TCheckBox(this);
  PreviewChkBx->SetParent(PreviewPanel);
  PreviewChkBx->SetCaption("Show preview");
  PreviewChkBx->OnClick = [this](TControl*) { PreviewClick(); };
  PreviewBtn = new TCommandBarButton(this);
  PreviewBtn->SetParent(PreviewPanel);
  PreviewBtn->SetHint("Preview");
  ApplyClipPreviewGlyph(*PreviewBtn);
  PreviewBtn->AlwaysFramed = true;
  PreviewBtn->OnClick = [this](TControl*) { EnlargePreview(); };
  PreviewArea = new TScrollBox(this);
  PreviewArea->SetParent(PreviewPanel);
  PreviewImage = new TImage(this);
  PreviewImage->SetParent(PreviewArea);
  PreviewImage->OnDblClick = [this](TControl*) { EnlargePreview(); };
  LoadGlyphs();
  // The thumbnails box: its text, plus its own height, plus 5.
  ThumbnailsChkBx->SetBounds(0, 0, TextWidthIn(*ThumbnailsChkBx, "Thumbnails") + kLabelHeight + 5, kLabelHeight);
  gPanel = this;
  SetClipLibraryView(this);
  MarkClipLibraryDirty();
  Ready = true;
}

TClipLibPanel::~TClipLibPanel() {
  Ready = false;
  if (ClipLibraryView() == this) SetClipLibraryView(nullptr);
  if (gPanel == this) gPanel = nullptr;
  if (TClipLibFolder* root = ClipLibraryExists() ? ClipLibrary().Root() : nullptr) {
    std::function<void(TClipLibFolder&)> clear = [&](TClipLibFolder& f) {
      f.TreeNode = nullptr;
      for (auto& sub : f.Folders) clear(*sub);
    };
    clear(*root);
  }
}

void TClipLibPanel::LoadGlyphs() {
  Glyphs.Clear();
  TBitmap* strip = SharedGlyphs();
  for (int32_t i = 0; i < 6; ++i) {
    TBitmap glyph;
    glyph.ApplyPixelFormat(pf24bit);
    glyph.ApplySize(kGlyphSize, kGlyphSize);
    glyph.Canvas().Brush().ApplyColor(Color());
    glyph.Canvas().FillRectangle(TRect{0, 0, kGlyphSize, kGlyphSize});
    if (strip)
      glyph.Canvas().CopyTransparent(TRect{0, 0, kGlyphSize, kGlyphSize}, strip,
                                     TRect{i * kGlyphSize, 0, (i + 1) * kGlyphSize, kGlyphSize}, kStripTransparent);
    Glyphs.Add(&glyph, nullptr);
  }
}

void TClipLibPanel::RefreshLibrary() {
  TClipLibrary& library = ClipLibrary();
  TMainForm* form = GetMainForm();
  const bool dirty = !library.Root() || !form || form->ClipLibraryDirty;
  const bool rebuild = form && form->ClipLibraryRebuild;
  if (form) form->ClipLibraryDirty = form->ClipLibraryRebuild = false;
  int result = 0;
  if (dirty) result = library.Refresh();
  if (result == 2 || rebuild || FolderTree->Items()->GetCount() == 0) {
    BuildTree();
  } else if (result == 1) {
    // The clips changed: the list is filled again with the remembered clip highlighted (where
    // it now stands), else the one at the highlighted place.
    Ready = false;
    const int32_t index = ClipList->GetItemIndex();
    FillClipList();
    int32_t highlight = std::min(index, ClipList->Items()->GetCount() - 1);
    if (TClipLibFolder* folder = CurrentFolder()) {
      const std::string& remembered = Options().ClipLib.RecentClip;
      for (size_t i = 0; i < folder->Clips.size(); ++i)
        if (!remembered.empty() && SameTextNoCase(folder->Path + folder->Clips[i].Name, remembered))
          highlight = static_cast<int32_t>(i);
    }
    ClipList->SetItemIndex(highlight);
    Ready = true;
  }
}

void TClipLibPanel::BuildTree() {
  const std::string shown = ShownFolderPath;
  // Whether the folder shown before was collapsed: it stays so. (The nodes' folders may be
  // gone with a rescan: only the node's own state is read.)
  const TTreeNode* selected = FolderTree->GetSelected();
  const bool previousCollapsed = selected && !selected->GetExpanded();
  Ready = false;
  FolderTree->Items()->BeginUpdate();
  FolderTree->Items()->Clear();
  TClipLibFolder* root = ClipLibrary().Root();
  if (root) {
    std::function<void(TClipLibFolder&, TTreeNode*)> add = [&](TClipLibFolder& folder, TTreeNode* parent) {
      TTreeNode* node =
          FolderTree->Items()->AddChildWithData(parent, parent ? folder.Name : std::string("Clip Library"), &folder);
      folder.TreeNode = node;
      for (auto& sub : folder.Folders) add(*sub, node);
    };
    add(*root, nullptr);
  }
  FolderTree->Items()->EndUpdate();
  Ready = true;
  if (!root) return;
  TClipLibFolder* target = shown.empty() ? nullptr : root->FindByPath(shown);
  if (!target) {
    const std::string recent = ExtractFilePathPart(Options().ClipLib.RecentClip);
    target = recent.empty() ? nullptr : root->FindByPath(recent);
  }
  if (!target) target = root;
  ShownFolderPath.clear();
  FolderTree->SetSelected(target->TreeNode);
  if (target->TreeNode) {
    if (previousCollapsed && !shown.empty() && SameTextNoCase(shown, target->Path))
      target->TreeNode->Collapse(false);
    else
      target->TreeNode->Expand(false);
  }
  if (!SameTextNoCase(ShownFolderPath, target->Path)) FolderChange();
}

TClipLibFolder* TClipLibPanel::CurrentFolder() const {
  TTreeNode* node = FolderTree->GetSelected();
  return node ? static_cast<TClipLibFolder*>(node->Data()) : nullptr;
}

bool TClipLibPanel::ShowFolder(const std::string& path) {
  TClipLibrary& library = ClipLibrary();
  if (!library.Root()) RefreshLibrary();
  std::string p = path;
  if (!p.empty() && p.back() != '/') p += '/';
  TClipLibFolder* folder = library.Root() ? library.Root()->FindByPath(p) : nullptr;
  if (!folder || !folder->TreeNode) return false;
  FolderTree->SetSelected(folder->TreeNode);
  FolderChange();
  return true;
}

void TClipLibPanel::FolderChange() {
  if (!Ready) return;
  TClipLibFolder* folder = CurrentFolder();
  if (!folder || SameTextNoCase(folder->Path, ShownFolderPath)) return;
  Ready = false;
  FillClipList();
  if (!folder->Clips.empty()) ClipList->SetItemIndex(0);
  Ready = true;
  ShownFolderPath = folder->Path;
  SelectClip();
  if (TMainForm* form = GetMainForm()) form->InvalidateUI();
  ArrangeControls(Width(), Height());
}

void TClipLibPanel::FillClipList() {
  TClipLibFolder* folder = CurrentFolder();
  const bool hasClips = folder && !folder->Clips.empty();
  const bool special = IsImagesClipFolder(folder) || IsSymbolsClipFolder(folder);
  ThumbnailsChkBx->SetVisible(special && hasClips);
  ThumbnailsChkBx->SetChecked(Options().ClipLib.Thumbnails);
  ThumbnailMode = Options().ClipLib.Thumbnails && special && hasClips;
  const int32_t t = ClipThumbnailSize();
  ClipList->SetItemHeight(ThumbnailMode ? Sc(IsSymbolsClipFolder(folder) ? t - 6 : t + 2) : Sc(17));
  TStrings& items = *ClipList->Items();
  if (hasClips && items.GetCount() == static_cast<int32_t>(folder->Clips.size()) && ClipList->Enabled()) {
    for (size_t i = 0; i < folder->Clips.size(); ++i) {
      items.Put(static_cast<int32_t>(i), folder->Clips[i].Name);
      items.PutObject(static_cast<int32_t>(i), folder);
    }
    // An item whose name stayed is not drawn again by the list: a clip changed on disk shows
    // its new thumbnail only when the whole list is.
    ClipList->Invalidate();
  } else {
    items.BeginUpdate();
    items.Clear();
    if (hasClips)
      for (const TClipEntry& clip : folder->Clips) items.AddObject(clip.Name, folder);
    else
      items.Add(kNoClips);
    items.EndUpdate();
  }
  ClipList->SetEnabled(hasClips);
  ClipList->Font().ApplyColor(hasClips ? kWindowText : kGrayText);
}

void TClipLibPanel::SelectClip() {
  TClipLibFolder* folder = CurrentFolder();
  const int32_t index = ClipList->GetItemIndex();
  std::string recent;
  if (folder && ClipList->Enabled() && index >= 0 && index < static_cast<int32_t>(folder->Clips.size()))
    recent = folder->Path + folder->Clips[static_cast<size_t>(index)].Name;
  Options().ClipLib.RecentClip = recent;
  if (recent != ShownPreview) RequestPreviewRefresh();
  // The box follows the option; its click must not take that for the user's.
  const bool ready = Ready;
  Ready = false;
  PreviewChkBx->SetChecked(Options().ClipLib.Preview);
  Ready = ready;
  PreviewBtn->SetVisible(folder && !folder->Clips.empty());
  ArrangeControls(Width(), Height());
}

bool TClipLibPanel::ClipFolderHasItems() const {
  TClipLibFolder* folder = CurrentFolder();
  return folder && !folder->Clips.empty();
}

std::string TClipLibPanel::SelectedClipFile() const { return ::qv::SelectedClipFile(); }

void TClipLibPanel::ClipChanged(const std::string& clipPath) {
  if (!ShownPreview.empty() && SameTextNoCase(clipPath, ShownPreview)) ShownPreview.clear();
}

TClipPageState TClipLibPanel::PageState() const {
  TClipLibFolder* folder = CurrentFolder();
  TClipPageState s;
  s.Width = Width();
  s.Height = Height();
  s.FolderHasClips = folder && !folder->Clips.empty();
  s.SymbolsFolder = IsSymbolsClipFolder(folder);
  s.ImagesFolder = IsImagesClipFolder(folder);
  s.Thumbnails = ThumbnailMode;
  s.PreviewOption = Options().ClipLib.Preview;
  s.ThumbnailsBoxWidth = ThumbnailsChkBx->Width();
  return s;
}

void TClipLibPanel::ArrangeControls(int32_t, int32_t) {
  const TClipPageState s = PageState();
  const TClipPageLayout l = LayoutClipPage(s);
  auto place = [](TControl* c, const TRect& r) { c->SetBounds(r.Left, r.Top, r.Width(), r.Height()); };
  place(FoldersLbl, l.FoldersLabel);
  place(FolderTree, l.Tree);
  place(ClipList, l.List);
  ClipList->SetColumns(ThumbnailMode ? l.Columns : 0);
  ClipList->SetColor(ThumbnailMode ? (s.SymbolsFolder ? PaletteColor(cePageBackground) : 0xFFFFFF) : Color());
  place(ClipsLbl, l.ClipsLabel);
  place(ThumbnailsChkBx, l.ThumbnailsBox);
  PreviewPanel->SetVisible(l.PreviewShown);
  if (l.PreviewShown && (PreviewPanel->Width() != l.PreviewPanel.Width() ||
                         PreviewPanel->Height() != l.PreviewPanel.Height() || !PreviewArea->Width())) {
    place(PreviewPanel, l.PreviewPanel);
    PreviewChkBx->SetBounds(0, 1, TextWidthIn(*PreviewChkBx, "Show preview") + 2 * kLabelHeight, kLabelHeight);
    const int32_t button = ScaleByScreenDpi(kPreviewButtonSize);
    PreviewBtn->SetBounds(l.PreviewPanel.Width() - button, 0, button, button);
    ApplyClipPreviewGlyph(*PreviewBtn);
    const int32_t top = button + 1;
    PreviewArea->SetBounds(0, top, l.PreviewPanel.Width(), std::max(0, Sc(kPreviewPanelFull) - top));
    RequestPreviewRefresh();
  } else if (l.PreviewShown) {
    place(PreviewPanel, l.PreviewPanel);
  }
  PreviewArea->SetVisible(Options().ClipLib.Preview);
}

void TClipLibPanel::ThumbnailsClick() {
  if (!Ready) return;
  Options().ClipLib.Thumbnails = ThumbnailsChkBx->Checked();
  Ready = false;
  const int32_t index = ClipList->GetItemIndex();
  FillClipList();
  ClipList->SetItemIndex(index);
  Ready = true;
  ArrangeControls(Width(), Height());
}

void TClipLibPanel::PreviewClick() {
  if (!Ready) return;
  Options().ClipLib.Preview = !Options().ClipLib.Preview;
  RequestPreviewRefresh();
  ArrangeControls(Width(), Height());
}

void TClipLibPanel::ListClick() {
  if (!Ready) return;
  SelectClip();
  if (TMainForm* form = GetMainForm()) form->InvalidateUI();
}

void TClipLibPanel::ListDrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
  TCanvas& canvas = ClipList->Canvas();
  TClipLibFolder* folder = CurrentFolder();
  const bool isClip = folder && index >= 0 && index < static_cast<int32_t>(folder->Clips.size()) && ClipList->Enabled();
  if (!isClip) {
    canvas.FillRectangle(rect);
    canvas.Font().ApplyColor(kGrayText);
    canvas.TextOutAnsi(rect.Left + 3, rect.Top + (rect.Height() - canvas.MeasureTextHeight(kNoClips)) / 2, kNoClips);
    return;
  }
  const std::string path = folder->ClipPath(static_cast<size_t>(index));
  if (ThumbnailMode) {
    canvas.Brush().ApplyColor(clWindow);
    canvas.FillRectangle(rect);
    TBitmap thumb;
    if (TInlinePreviewCache* cache = InlinePreviewCache()) cache->GetThumbnail(path, folder, thumb);
    if (!thumb.IsEmpty()) {
      const TRect clip{rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2};
      const int32_t x = rect.Left + (rect.Width() - thumb.WidthValue()) / 2;
      const int32_t y = rect.Top + (rect.Height() - thumb.HeightValue()) / 2;
      const int32_t sx = std::max(0, clip.Left - x), sy = std::max(0, clip.Top - y);
      const TRect dest{std::max(x, clip.Left), std::max(y, clip.Top), std::min(x + thumb.WidthValue(), clip.Right),
                       std::min(y + thumb.HeightValue(), clip.Bottom)};
      if (dest.Width() > 0 && dest.Height() > 0)
        canvas.CopyRectFrom(dest, thumb.Canvas(), TRect{sx, sy, sx + dest.Width(), sy + dest.Height()});
    }
    if (state & win::ODS_SELECTED) {
      canvas.Brush().ApplyColor(kBlack);
      canvas.FrameRectangle(TRect{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1});
    }
    return;
  }
  canvas.FillRectangle(rect);
  const win::HICON icon = IconCache.GetIcon(path);
  if (icon)
    win::DrawIconEx(canvas.ReadyHandle(), rect.Left + 3, rect.Top + (rect.Height() - kGlyphSize) / 2, icon, kGlyphSize,
                    kGlyphSize);
  const int32_t x = rect.Left + 3 + kGlyphSize + 3;
  const std::string name = ShortenedClipName(NameWithoutExtension(folder->Clips[static_cast<size_t>(index)].Name),
                                             rect.Right - x, [&](const std::string& s) { return canvas.MeasureTextWidth(s); });
  canvas.TextOutAnsi(x, rect.Top + (rect.Height() - canvas.MeasureTextHeight(name)) / 2, name);
}

void TClipLibPanel::ListMouseDown(TMouseButton button, TShiftState, int32_t x, int32_t y) {
  if (button == mbRight) {
    const int32_t index = ClipList->ItemAtPos({x, y});
    if (index >= 0) ClipList->SetItemIndex(index);
    if (ClipList->HandleAllocated()) ClipList->SetFocus();
    ListClick();
  } else if (button == mbLeft) {
    PressPoint = {x, y};
    pressed_ = true;
  }
}

std::string TClipLibPanel::ListHintAt(TPoint point) {
  TClipLibFolder* folder = CurrentFolder();
  const int32_t index = ClipList->ItemAtPos(point);
  if (!folder || !ClipList->Enabled() || index < 0 || index >= static_cast<int32_t>(folder->Clips.size())) return {};
  const std::string& name = folder->Clips[static_cast<size_t>(index)].Name;
  const std::string path = folder->ClipPath(static_cast<size_t>(index));
  if (ThumbnailMode) {
    if (PictureTypeOfFile(path) == kNoPictureType) return NameWithoutExtension(name);
    TInlinePreviewCache* cache = InlinePreviewCache();
    return cache ? cache->GetHint(path) : std::string();
  }
  const std::string shown = NameWithoutExtension(name);
  int32_t room = ClipList->Width() - 4;
  if (ClipList->Items()->GetCount() * ClipList->GetItemHeight() > ClipList->Height())
    room -= win::GetSystemMetrics(win::SM_CXVSCROLL);
  const int32_t width = TextWidthIn(*ClipList, shown) + 2 * 3 + kGlyphSize;
  return width >= room ? shown : std::string();
}

void TClipLibPanel::ListMouseMove(TShiftState shift, int32_t x, int32_t y) {
  const std::string hint = ListHintAt({x, y});
  if (hint != lastHint_) {
    lastHint_ = hint;
    ClipList->SetHint(hint);
    if (TApp* app = Application()) {
      app->CancelHint();
      if (!hint.empty()) app->ActivateHint(ClipList->ClientToScreen({x, y}));
    }
  }
  // A drag starts once the pointer has moved more than 5 pixels from the press with only the
  // left button down (a click that trembles a little stays a click).
  if (shift != ssLeft) pressed_ = false;
  if (!pressed_ || !Options().Edit.DragDrop || shift != ssLeft || !ClipList->Enabled()) return;
  if (std::abs(x - PressPoint.X) <= kDragDistance && std::abs(y - PressPoint.Y) <= kDragDistance) return;
  pressed_ = false;
  SelectClip();
  if (TMainForm* form = GetMainForm()) form->UpdateUI();
  // The drag loop takes the capture and reads Esc itself: the list's capture (and with it
  // the Escape hot key that ends a control's capture) goes first.
  ClipList->SetMouseCapture(false);
  DragCurrentClip();
}

// ---- The preview ----

void TClipLibPanel::SetPreviewNone() {
  const int32_t w = std::max(1, PreviewArea->GetClientWidth()), h = std::max(1, PreviewArea->GetClientHeight());
  TBitmap& b = PreviewImage->Picture().Bitmap();
  b.ApplyPixelFormat(pf24bit);
  b.ApplySize(w, h);
  b.Canvas().Brush().ApplyColor(clBtnFace);
  b.Canvas().FillRectangle(TRect{0, 0, w, h});
  b.Canvas().TextOutAnsi((w - b.Canvas().MeasureTextWidth(kNoPreview)) / 2,
                         (h - b.Canvas().MeasureTextHeight(kNoPreview)) / 2, kNoPreview);
  PreviewImage->SetBounds(0, 0, w, h);
  PreviewValid = false;
}

bool TClipLibPanel::DrawThumbnailPreview(const std::string& clip, TClipLibFolder* folder) {
  const int32_t w = std::max(1, PreviewArea->GetClientWidth()), h = std::max(1, PreviewArea->GetClientHeight());
  TBitmap thumb;
  if (TInlinePreviewCache* cache = InlinePreviewCache()) cache->GetThumbnail(clip, folder, thumb);
  TBitmap& b = PreviewImage->Picture().Bitmap();
  b.ApplyPixelFormat(pf24bit);
  b.ApplySize(w, h);
  b.Canvas().Brush().ApplyColor(clWindow);
  b.Canvas().FillRectangle(TRect{0, 0, w, h});
  if (!thumb.IsEmpty()) b.Canvas().DrawGraphic((w - thumb.WidthValue()) / 2, (h - thumb.HeightValue()) / 2, &thumb);
  PreviewImage->SetBounds(0, 0, w, h);
  return true;
}

void TClipLibPanel::ShowPicturePreview(const std::string& clip) {
  TPicture picture;
  try {
    picture.LoadFromFile(clip);
  } catch (...) {
    return SetPreviewNone();
  }
  TGraphic* graphic = picture.Graphic();
  if (!graphic || graphic->IsEmpty()) return SetPreviewNone();
  const int32_t w = std::max(1, PreviewArea->GetClientWidth()), h = std::max(1, PreviewArea->GetClientHeight());
  TBitmap& b = PreviewImage->Picture().Bitmap();
  b.ApplyPixelFormat(pf24bit);
  b.ApplySize(w, h);
  b.Canvas().Brush().ApplyColor(clWindow);
  b.Canvas().FillRectangle(TRect{0, 0, w, h});
  const int32_t pw = picture.WidthValue(), ph = picture.HeightValue();
  const TSize fit = FitPreviewPicture(pw, ph, w, h);
  if (fit.cx == pw && fit.cy == ph) {
    b.Canvas().DrawGraphic((w - pw) / 2, (h - ph) / 2, graphic);
  } else {
    TBitmap full;
    TBitmap* from = dynamic_cast<TBitmap*>(graphic);
    if (!from) {
      full.ApplyPixelFormat(pf24bit);
      full.ApplySize(pw, ph);
      full.Canvas().Brush().ApplyColor(clWindow);
      full.Canvas().FillRectangle(TRect{0, 0, pw, ph});
      full.Canvas().DrawGraphic(0, 0, graphic);
      from = &full;
    }
    TBitmap reduced;
    reduced.ApplyPixelFormat(pf24bit);
    reduced.ApplySize(fit.cx, fit.cy);
    from->StretchInto(reduced);
    b.Canvas().DrawGraphic((w - fit.cx) / 2, (h - fit.cy) / 2, &reduced);
  }
  PreviewImage->SetBounds(0, 0, w, h);
  PreviewValid = true;
}

namespace {

// The first page's inside in a previewer's painted bitmap (2 pixels in from the page's edge,
// which the view draws); the whole bitmap when there is no page.
TRect ClipPreviewSheet(const TDocPreviewer& previewer, int32_t width, int32_t height) {
  const TRect all{0, 0, width, height};
  const TDoc* doc = previewer.Document.get();
  if (!doc || LaidOutPages(*doc) == 0 || width <= 0 || height <= 0) return all;
  const TRect r = PageAt(*doc, 0)->PixelRect;
  const TRect sheet{std::max(0, r.Left - doc->ScrollX + 2), std::max(0, r.Top - doc->ScrollY + 2),
                    std::min(width, r.Right - doc->ScrollX - 2), std::min(height, r.Bottom - doc->ScrollY - 2)};
  return sheet.Width() > 0 && sheet.Height() > 0 ? sheet : all;
}

}  // namespace

void TClipLibPanel::ShowDocumentPreview(const std::string& clip, TClipLibFolder* folder) {
  const bool tables = IsTablesClipFolder(folder);
  const int32_t areaW = PreviewArea->GetClientWidth(), areaH = PreviewArea->GetClientHeight();
  const int32_t bar = win::GetSystemMetrics(win::SM_CXVSCROLL);
  TDocPreviewer previewer;
  TPreviewBitmap page;
  try {
    if (!previewer.Open(clip, 7)) return SetPreviewNone();
    if (tables) {
      page.SetSize(std::max(1, areaW - bar - 4), win::GetSystemMetrics(win::SM_CYSCREEN));
      previewer.Paint(page, true);
    } else {
      previewer.Paint(page, false);
    }
  } catch (...) {
    return SetPreviewNone();
  }
  if (!page.Context() || !page.Bits()) return SetPreviewNone();
  // The painted content without the uniform page-colour border of its page (5 pixels kept).
  // A page painted at 100 % stands on the view's background, with its edge drawn around it:
  // only what lies inside the page counts, measured against the page's own colour.
  const uint32_t* bits = page.Bits();
  const int32_t pw = page.Width(), ph = page.Height();
  const TRect sheet = tables ? TRect{0, 0, pw, ph} : ClipPreviewSheet(previewer, pw, ph);
  const uint32_t paper = bits[static_cast<size_t>(sheet.Top) * pw + sheet.Left];
  int32_t left = sheet.Right, right = sheet.Left - 1, top = sheet.Bottom, bottom = sheet.Top - 1;
  for (int32_t y = sheet.Top; y < sheet.Bottom; ++y)
    for (int32_t x = sheet.Left; x < sheet.Right; ++x)
      if (bits[static_cast<size_t>(y) * pw + x] != paper) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < left) left = right = sheet.Left, top = bottom = sheet.Top;
  const int32_t gapLeft = left - sheet.Left, gapRight = sheet.Right - 1 - right;
  TRect content{std::max(sheet.Left, left - 5), std::max(sheet.Top, top - 5), std::min(sheet.Right, right + 1 + 5),
                std::min(sheet.Bottom, bottom + 1 + 5)};
  if (tables) {
    content.Left = 0;
    content.Right = pw;
  }
  const int32_t cw = content.Width(), ch = content.Height();
  int32_t roomW = areaW - 4, roomH = areaH - 4;
  const bool horz = cw > roomW || (ch > roomH && cw > roomW - bar);
  const bool vert = ch > roomH || (cw > roomW && ch > roomH - bar);
  if (vert) roomW -= bar;
  if (horz) roomH -= bar;
  const int32_t iw = std::max(cw, roomW), ih = std::max(ch, roomH);
  TBitmap& b = PreviewImage->Picture().Bitmap();
  b.ApplyPixelFormat(pf24bit);
  b.ApplySize(std::max(1, iw), std::max(1, ih));
  b.Canvas().Brush().ApplyColor(PaletteColor(cePageBackground));
  b.Canvas().FillRectangle(TRect{0, 0, iw, ih});
  int32_t x = 0;
  if (std::abs(gapLeft - gapRight) <= 3)
    x = (iw - cw) / 2;
  else if (gapRight < gapLeft)
    x = iw - cw;
  gdi::BitBlt(b.Canvas().ReadyHandle(), x, 0, cw, ch, page.Context(), content.Left, content.Top, gdi::SRCCOPY);
  b.Canvas().Changed();
  PreviewImage->SetBounds(0, 0, iw, ih);
  PreviewValid = true;
}

void TClipLibPanel::ShowPreview() {
  if (!Options().ClipLib.Preview || PreviewArea->Height() <= 0) return;
  const std::string clip = Options().ClipLib.RecentClip;
  ShownPreview = clip;
  PreviewValid = false;
  if (clip.empty()) return SetPreviewNone();
  TClipLibFolder* root = ClipLibrary().Root();
  TClipLibFolder* folder = root ? root->FindByPath(ExtractFilePathPart(clip)) : nullptr;
  const bool picture = PictureTypeOfFile(clip) != kNoPictureType;
  if (!picture && (IsImagesClipFolder(folder) || IsSymbolsClipFolder(folder))) {
    PreviewValid = DrawThumbnailPreview(clip, folder);
    return;
  }
  if (picture)
    ShowPicturePreview(clip);
  else
    ShowDocumentPreview(clip, folder);
}

void TClipLibPanel::EnlargePreview() {
  if (!Options().ClipLib.Preview) {
    Options().ClipLib.Preview = true;
    const int32_t h = PreviewArea->Height();
    if (h <= 0) PreviewArea->SetBounds(PreviewArea->Left(), PreviewArea->Top(), PreviewArea->Width(), 1);
    ShowPreview();
    Options().ClipLib.Preview = false;
  }
  if (!PreviewValid) return;
  ShowEnlargedClipPreview(Options().ClipLib.RecentClip);
}

}  // namespace qv
