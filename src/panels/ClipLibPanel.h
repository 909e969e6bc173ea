// The Clip Library page of the Control Board: the folder tree of the clip library, the clips
// of the selected folder (names with file-type icons, or thumbnails in the "Images" and
// "Symbols" folders), and a preview of the current clip ("RecentClip"), on which the clip
// commands act. A clip dragged from the list into a document window is inserted there.
//
// The page is a control of its own: the Control Board makes it, places it and calls its
// refresh (RefreshLibrary, SelectClip, ShowPreview) and forwards the command panels' questions
// (ClipFolderHasItems, SelectedClipFile). There is at most one page; ClipLibPanel() finds it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/ImageLists.h"
#include "framework/ListBoxes.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "framework/TreeViews.h"
#include "panels/ClipLibrary.h"
#include "panels/ClipPreviewCache.h"

namespace qv {

class TCommandBarButton;
class TScrollBox;

// The list of clips: Delete asks to delete the current clip (command 5205).
class TClipListBox : public TListBox {
 public:
  explicit TClipListBox(TComponent* owner);
};

// Folder glyph of the tree: 4 x symbols + 2 x images + expanded.
int32_t ClipFolderGlyph(const TClipLibFolder* folder, bool expanded);

// A name shortened one character at a time until it fits with "..." (unchanged when it fits).
std::string ShortenedClipName(const std::string& name, int32_t room, const std::function<int32_t(const std::string&)>& width);

// The preview size of a picture in an area: natural size when it fits in the area less 2
// pixels each way, else reduced by k = max(w / (area w - 2), h / (area h - 2), 1) to at
// least 2 x 2.
TSize FitPreviewPicture(int32_t width, int32_t height, int32_t areaWidth, int32_t areaHeight);

// The layout of the page (ArrangeControls) for a page size: every control's rectangle.
struct TClipPageLayout {
  TRect FoldersLabel, Tree, ClipsLabel, ThumbnailsBox, List, PreviewPanel;
  bool PreviewShown = false;
  int32_t Columns = 1;
  int32_t ColumnWidth = 0;
};
struct TClipPageState {
  int32_t Width = 0, Height = 0;
  bool FolderHasClips = false;
  bool SymbolsFolder = false;
  bool ImagesFolder = false;
  bool Thumbnails = false;  // thumbnail mode
  bool PreviewOption = true;
  int32_t ThumbnailsBoxWidth = 80;
};
TClipPageLayout LayoutClipPage(const TClipPageState& state);

class TClipLibPanel : public TCustomControl, public IClipLibraryView {
 public:
  explicit TClipLibPanel(TComponent* owner);
  ~TClipLibPanel() override;

  // ---- Controls ----
  TLabel* FoldersLbl = nullptr;
  TTreeView* FolderTree = nullptr;
  TLabel* ClipsLbl = nullptr;
  TCheckBox* ThumbnailsChkBx = nullptr;
  TClipListBox* ClipList = nullptr;
  TPanel* PreviewPanel = nullptr;
  TCheckBox* PreviewChkBx = nullptr;
  TCommandBarButton* PreviewBtn = nullptr;
  TScrollBox* PreviewArea = nullptr;
  TImage* PreviewImage = nullptr;
  TCustomImageList Glyphs{16, 16};
  TClipIconCache IconCache;

  // ---- State ----
  std::string ShownFolderPath;
  std::string ShownPreview;
  bool ThumbnailMode = false;
  bool PreviewValid = false;
  TPoint PressPoint{};
  bool ShownOnce = false;
  bool Ready = false;

  // The board's refresh: the library is read again when the main window asks for it (or
  // has no tree), the tree rebuilt when its folders changed, the list refilled otherwise.
  void RefreshLibrary();
  void BuildTree();
  TClipLibFolder* CurrentFolder() const;
  void FillClipList();
  void SelectClip();
  void ShowPreview();
  void ArrangeControls(int32_t width, int32_t height);
  void LoadGlyphs();
  // Selects the folder (by path, ignoring case) in the tree.
  bool ShowFolder(const std::string& path);

  // What the command panels ask through the board.
  bool ClipFolderHasItems() const;
  std::string SelectedClipFile() const;

  // IClipLibraryView.
  std::string ShownFolder() const override { return ShownFolderPath; }
  void ClipChanged(const std::string& clipPath) override;

  // ---- Events ----
  void FolderChange();
  void ThumbnailsClick();
  void PreviewClick();
  void ListClick();
  void ListDrawItem(int32_t index, const TRect& rect, TOwnerDrawState state);
  void ListMouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void ListMouseMove(TShiftState shift, int32_t x, int32_t y);
  void EnlargePreview();
  // The hint for the list item under a point (empty: none).
  std::string ListHintAt(TPoint point);

 private:
  void SetPreviewNone();
  void ShowDocumentPreview(const std::string& clip, TClipLibFolder* folder);
  void ShowPicturePreview(const std::string& clip);
  bool DrawThumbnailPreview(const std::string& clip, TClipLibFolder* folder);
  TClipPageState PageState() const;

  std::string lastHint_;
  bool pressed_ = false;  // the left button went down in the list and no drag started yet
};

// The page while it exists.
TClipLibPanel* ClipLibPanel();

}  // namespace qv
