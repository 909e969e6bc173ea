#include "panels/ListManager.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "document/content/ListOperations.h"
#include "document/editing/DocPasses.h"
#include "document/model/DocFlags.h"
#include "document/model/Fragment.h"
#include "document/model/Lists.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/Bitmap.h"
#include "framework/SimpleControls.h"
#include "foundation/Canvas.h"
#include "foundation/ICommandManager.h"
#include "foundation/DrawHelpers.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/UiHelpers.h"
#include "generated/CommandIds.h"
#include "panels/PanelLists.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowMetrics.h"
#include "shell/CommandShell.h"
#include "shell/FormatCommands.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

constexpr int32_t kLmColumnWidth = 140;
constexpr int32_t kLmRowHeight = 150;
constexpr int32_t kLmSelectListCommand = 9330;
constexpr const char* kLmKindItems[] = {"simple bulleted lists", "simple numbered lists", "outline lists",
                                        "lists of all types"};

int32_t LmSet(int32_t value) { return value == kMixed ? 0 : value; }

TListManager* gListsPage = nullptr;

class TListsPanels : public ICommandPanels {
 public:
  explicit TListsPanels(TListManager& page) : page_(page) {}
  bool ListPageExists() const override { return true; }
  uint32_t SelectedList() const override {
    const TAutoList* list = page_.SelectedList();
    return list ? list->Handle() : 0;
  }

 private:
  TListManager& page_;
};

}  // namespace

TListManLayout ListManagerLayout(int32_t height, int32_t filterBottom, int32_t clientWidth, int32_t scrollBarHeight) {
  TListManLayout layout;
  layout.Rows = std::max(1, (height - filterBottom - 10) / ScaleForDpi(kLmRowHeight));
  layout.ItemHeight = (height - filterBottom - 8) / layout.Rows;
  layout.BoxHeight = layout.Rows * layout.ItemHeight + 4;
  if (clientWidth > 2 * ScaleForDpi(kLmColumnWidth) - 1) {
    layout.Columns = clientWidth / ScaleForDpi(kLmColumnWidth);
    layout.ItemHeight = (height - filterBottom - scrollBarHeight - 10) / layout.Rows;
  }
  layout.ItemHeight = std::max(1, layout.ItemHeight);
  return layout;
}

bool CollectListParagraphRanges(TDoc& doc, const TAutoList& list, TCompoundFragment& fragment) {
  fragment.SetCount(0);
  int32_t first = 0;
  int32_t last = doc.StoryFirstParagraph(stHeadersFooters) - 1;
  if (doc.IsHeaderFooterEdited() && doc.EditedFirstPar >= 0) {
    first = doc.EditedFirstPar;
    last = doc.EditedLastPar;
  }
  last = std::min(last, doc.ParCount() - 1);
  const int32_t handle = static_cast<int32_t>(list.Handle());
  for (int32_t p = std::max(0, first); p <= last; ++p) {
    if (doc.Par(p)->Format[paList] != handle) continue;
    int32_t end = doc.ParLength(p) - 1;
    if (EndsWithCellMark(doc, p)) {
      TDocRange cell;
      GetCellRange(doc, p, cell);
      bool whole = true;
      for (int32_t q = cell.Start.Par; q <= cell.End.Par && whole; ++q)
        if (doc.Par(q)->Format[paList] != handle) whole = false;
      if (!whole) end = std::max(0, end - 1);
    }
    fragment.SetCount(fragment.Count() + 1);
    MakeDocRange(p, 0, p, std::max(0, end), fragment.Last());
  }
  return fragment.Count() > 0;
}

TListManager::TListManager(TComponent* owner) : TCustomControl(owner) {
  SetColor(ToolbarColors().BackColor);
  Font().ApplyFaceName("Arial");
  ShowLbl = new TLabel(this);
  ShowLbl->SetCaption("Show");
  ShowLbl->SetParent(this);
  KindFilter = new TComboBox(this);
  KindFilter->SetStyle(csDropDownList);
  KindFilter->SetParent(this);
  KindFilter->OnChange = [this](TControl* s) { FilterChange(s); };
  ListBox = new TListBox(this);
  ListBox->Tag = kLmSelectListCommand;
  ListBox->SetStyle(lbOwnerDrawFixed);
  ListBox->SetParent(this);
  ListBox->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState state) {
    DrawListItem(index, rect, state);
  };
  ListBox->OnDblClick = [](TControl*) { CommandManager().ExecuteCommand(kLmSelectListCommand); };
  ListBox->OnClick = [](TControl*) { CommandShell().InvalidateUI(); };
  ListBox->OnMouseMove = [this](TControl*, TShiftState, int32_t x, int32_t y) { HoverPreview(x, y); };
  auto listProc = ListBox->WindowProc;
  ListBox->WindowProc = [listProc](TMessageRecord& message) {
    if (message.Msg == CM_MOUSELEAVE)
      if (TDoc* doc = CommandShell().ActiveDoc()) CancelFragmentPreview(*doc);
    listProc(message);
  };
  PreviewSource.Control = ListBox;
  PreviewSource.HitTest = [this](TPoint mouse, TPoint& buttonPos, TListPreviewItem& item, TPoint& origin) {
    return HitTest(mouse, buttonPos, item, origin);
  };
  PreviewSource.Paint = [this](TForm& preview, const TListPreviewItem& item) { PaintFull(preview, item); };
  AddListPreviewSource(&PreviewSource);
  Created = true;
}

TListManager::~TListManager() {
  RemoveListPreviewSource(&PreviewSource);
  if (gListsPage == this) gListsPage = nullptr;
}

void TListManager::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  const bool resized = width != Width() || height != Height();
  TCustomControl::SetBounds(left, top, width, height);
  if (resized && Created) LayoutControls(width, height);
}

void TListManager::LayoutControls(int32_t width, int32_t height) {
  if (!CommandShell().ActiveDoc()) {
    LayoutPending = true;
    return;
  }
  LayoutPending = false;
  ShowLbl->SetBounds(ScaleForDpi(2), ScaleForDpi(7), ShowLbl->Width(), ShowLbl->Height());
  if (KindFilter->Items()->GetCount() == 0) {
    Ready = false;
    for (const char* item : kLmKindItems) KindFilter->Items()->Add(item);
    KindFilter->SetItemIndex(std::clamp<int32_t>(Options().View.LstMan_ShowLists, 0, 3));
    Ready = true;
    CommandShell().InvalidateUI();
  }
  const int32_t filterLeft = ShowLbl->Left() + ShowLbl->Width() + ScaleForDpi(4);
  KindFilter->SetBounds(filterLeft, ScaleForDpi(3), std::max(20, width - ScaleForDpi(2) - filterLeft), KindFilter->Height());
  const int32_t filterBottom = KindFilter->Top() + KindFilter->Height();
  const TListManLayout first = ListManagerLayout(height, filterBottom, 0, 0);
  ListBox->SetBounds(0, filterBottom + ScaleForDpi(4), width, first.BoxHeight);
  const TListManLayout layout =
      ListManagerLayout(height, filterBottom, ListBox->GetClientWidth(), win::GetSystemMetrics(win::SM_CYHSCROLL));
  ListBox->SetColumns(layout.Columns > 1 ? layout.Columns : 0);
  ListBox->SetItemHeight(layout.ItemHeight);
  ListBox->Invalidate();
}

void TListManager::FilterChange(TControl*) {
  if (!Ready) return;
  Options().View.LstMan_ShowLists = static_cast<uint8_t>(std::clamp(KindFilter->GetItemIndex(), 0, 3));
  RefreshListsPage(CommandShell().ActiveDoc());
  if (!ShownLists.empty() && ListBox->CanFocus())
    ListBox->SetFocus();
  else if (TDoc* doc = CommandShell().ActiveDoc())
    FormatCommandServices().FocusDocumentWindow(*doc);
}

void TListManager::RefreshListsPage(TDoc* doc, bool force) {
  if (doc && doc->Flag(dfNoPainting)) return;
  const int32_t filter = std::clamp<int32_t>(Options().View.LstMan_ShowLists, 0, 3);
  if (KindFilter->Items()->GetCount() > filter && KindFilter->GetItemIndex() != filter) {
    const bool ready = Ready;
    Ready = false;
    KindFilter->SetItemIndex(filter);
    Ready = ready;
  }
  // The lists of the filter's kind in the order the document uses them.
  std::vector<TShownList> lists;
  if (doc) {
    std::unordered_map<int32_t, TAutoList*> ofKind;
    for (int32_t i = 0; i < doc->Lists.Count(); ++i)
      if (auto* list = doc->Lists.GetAs<TAutoList>(i); list && (filter == 3 || list->Kind() == filter))
        ofKind[static_cast<int32_t>(list->Handle())] = list;
    std::unordered_map<int32_t, size_t> at;
    auto entry = [&](int32_t handle) -> TShownList* {
      const auto known = at.find(handle);
      if (known != at.end()) return &lists[known->second];
      const auto list = ofKind.find(handle);
      if (list == ofKind.end()) return nullptr;
      at[handle] = lists.size();
      lists.push_back({list->second});
      return &lists.back();
    };
    const TStyleList* styles = doc->Styles;
    for (int32_t p = 0; p < doc->ParCount(); ++p) {
      const TParFormat& format = doc->Par(p)->Format;
      if (format[paList] == 0 || format[paList] == kMixed) continue;
      TShownList* shown = entry(format[paList]);
      if (!shown) continue;
      const TStyle* style = styles ? styles->Item(format[paStyle]) : nullptr;
      if (style && style->ParDiff[paList] == format[paList]) {
        shown->ByStyle = true;
        shown->Style = format[paStyle];
      } else {
        shown->Direct = true;
      }
    }
    for (int32_t s = 0; styles && s < styles->Count(); ++s) {
      const int32_t handle = (*styles)[s].ParDiff[paList];
      if (handle == 0 || handle == kMixed || at.count(handle)) continue;
      if (TShownList* shown = entry(handle)) {
        shown->ByStyle = true;
        shown->Style = s;
      }
    }
  }
  bool stale = force || doc != shownDoc_ || lists.size() != collected_.size();
  for (size_t i = 0; i < lists.size() && !stale; ++i) {
    const TShownList& a = lists[i];
    const TShownList& b = collected_[i];
    stale = a.List != b.List || a.ByStyle != b.ByStyle || a.Direct != b.Direct || a.Style != b.Style ||
            !ListDefinitionsEqual(*a.List, *copies_[i], 0);
  }
  // The highlight: the document's, else the caret paragraph's list (then scrolled into view).
  TBoardDocState* places = doc ? &BoardDocState(*doc) : nullptr;
  int32_t target = -1;
  bool followsCaret = false;
  for (size_t i = 0; places && i < lists.size() && target < 0; ++i)
    if (lists[i].List->Handle() == places->PanelList) target = static_cast<int32_t>(i);
  if (target < 0 && doc && doc->Caret.Par >= 0 && doc->Caret.Par < doc->ParCount()) {
    const int32_t handle = doc->Par(doc->Caret.Par)->Format[paList];
    for (size_t i = 0; i < lists.size() && target < 0; ++i)
      if (static_cast<int32_t>(lists[i].List->Handle()) == handle) target = static_cast<int32_t>(i);
    followsCaret = true;
  }
  const int32_t remembered = places ? places->ListBoxTop : 0;
  const bool moved = target != ListBox->GetItemIndex();
  if (!stale && !moved && remembered == ListBox->TopIndex()) return;
  refilling_ = true;
  if (stale) {
    shownDoc_ = doc;
    collected_ = lists;
    copies_.clear();
    ShownLists.clear();
    for (const TShownList& shown : lists) {
      ShownLists.push_back(shown.List);
      copies_.push_back(std::make_unique<TAutoList>());
      copies_.back()->Assign(*shown.List);
    }
    PreviewInfos.assign(ShownLists.size(), TListPreviewInfo{});
    ListBox->Items()->BeginUpdate();
    ListBox->Items()->Clear();
    for (size_t i = 0; i < std::max<size_t>(1, ShownLists.size()); ++i) ListBox->Items()->Add(std::to_string(i + 1));
    ListBox->Items()->EndUpdate();
    ++RefillCount;
    const bool hadFocus = ListBox->Focused();
    ListBox->SetEnabled(!ShownLists.empty());
    if (ShownLists.empty() && hadFocus && doc) FormatCommandServices().FocusDocumentWindow(*doc);
  }
  ListBox->SetItemIndex(target);
  int32_t top = remembered;
  if (followsCaret && (moved || stale) && target >= 0) {
    // Row-wise, or a column at a time when the box has columns.
    const int32_t rows = std::max(1, ListBox->GetClientHeight() / std::max(1, ListBox->GetItemHeight()));
    const int32_t columns = std::max(1, ListBox->Columns());
    const int32_t step = columns > 1 ? rows : 1;
    const int32_t visible = rows * columns;
    if (target < top)
      top = target / step * step;
    else if (target >= top + visible)
      top = (target - visible + step) / step * step;
  }
  top = std::clamp(top, 0, std::max(0, ListBox->Items()->GetCount() - 1));
  if (ListBox->TopIndex() != top) ListBox->SetTopIndex(top);
  if (places) {
    places->ListBoxTop = ListBox->TopIndex();
    if (SelectedList()) places->PanelList = SelectedList()->Handle();
  }
  refilling_ = false;
  if (stale && Created && !LayoutPending) LayoutControls(Width(), Height());
  ListBox->Invalidate();
}

TAutoList* TListManager::SelectedList() const {
  const int32_t index = ListBox->GetItemIndex();
  return index >= 0 && index < static_cast<int32_t>(ShownLists.size()) ? ShownLists[static_cast<size_t>(index)]
                                                                          : nullptr;
}

bool TListManager::CollectListParagraphs(int32_t index, TCompoundFragment& fragment) {
  TDoc* doc = CommandShell().ActiveDoc();
  if (!doc || index < 0 || index >= static_cast<int32_t>(ShownLists.size())) return false;
  return CollectListParagraphRanges(*doc, *ShownLists[static_cast<size_t>(index)], fragment);
}

void TListManager::SelectListParagraphs() {
  TDoc* doc = CommandShell().ActiveDoc();
  if (!doc) return;
  TCompoundFragment fragment;
  if (!CollectListParagraphs(ListBox->GetItemIndex(), fragment)) {
    ShowInformation(kListNoParagraphsMessage);
    return;
  }
  if (doc->PreviewState != 0) CancelFragmentPreview(*doc);
  fragment.Normalize();
  doc->Selection->Assign(fragment);
  UpdateCurrentFormats(*doc);
  MoveCaretToSelectionStart(*doc);
  MakeSelectionVisible(*doc);
  if (doc->Window) doc->Window->Repaint();
  CommandShell().InvalidateUI();
  FormatCommandServices().FocusDocumentWindow(*doc);
}

void TListManager::DrawWithOwnIndents(TAutoList& list, TDoc& doc, TListPreviewInfo* info, const TRect& rect,
                                      TCanvas& canvas) {
  TGenerateListPreviewOptions options;
  if (doc.Styles)
    for (int32_t i = 0; i < doc.Styles->Count(); ++i) {
      const TStyle& style = (*doc.Styles)[i];
      if (style.ParDiff[paList] == static_cast<int32_t>(list.Handle()))
        options.Labels.emplace_back(style.Name, list.IsSimple() ? 0 : LmSet(style.ParDiff[paListLevel]));
    }
  TAutoList saved;
  saved.Assign(list);
  std::array<TParFormat, kListLevelCount> parFormats;
  std::array<TCharFormat, kListLevelCount> charFormats;
  CollectListLevelFormats(doc, list, parFormats, charFormats);
  for (int32_t k = 0; k < kListLevelCount; ++k) {
    const TParFormat& f = parFormats[static_cast<size_t>(k)];
    if (f[paFirstIndent] == kMixed || f[paLeftIndent] == kMixed) continue;
    list.Levels[static_cast<size_t>(k)].ParFormat[paFirstIndent] = f[paFirstIndent];
    list.Levels[static_cast<size_t>(k)].ParFormat[paLeftIndent] = f[paLeftIndent];
  }
  DrawListPreview(&list, -1, doc, Color(), info, &options, 0, kListPreviewAutoRows, rect, canvas);
  list.Assign(saved);
}

void TListManager::DrawListItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
  TDoc* doc = CommandShell().ActiveDoc();
  if (!doc) return;
  TCanvas& target = ListBox->Canvas();
  // Lists that left the document since the last refresh: show the document's now.
  for (TAutoList* list : ShownLists)
    if (!doc->Lists.Contains(list)) {
      ShowLists(doc);
      if (index >= static_cast<int32_t>(ShownLists.size())) return;
      break;
    }
  const int32_t width = rect.Right - rect.Left;
  const int32_t height = rect.Bottom - rect.Top;
  if (ShownLists.empty()) {
    target.Brush().ApplyColor(Color());
    target.FillRectangle(rect);
    target.Brush().ApplyStyle(bsClear);
    target.Font().ApplyColor(gdi::GetSysColor(gdi::COLOR_GRAYTEXT) & 0xFFFFFF);
    target.TextOutAnsi(rect.Left + 2, rect.Top + 2, "<No list in document>");
    return;
  }
  // What the user sees is the document's highlight and top (not the passing states of a refill).
  if (!refilling_ && doc == shownDoc_) {
    TBoardDocState& places = BoardDocState(*doc);
    places.ListBoxTop = ListBox->TopIndex();
    if (const TAutoList* selected = SelectedList()) places.PanelList = selected->Handle();
  }
  if (index < 0 || index >= static_cast<int32_t>(ShownLists.size()) || width <= 0 || height <= 0) return;
  TAutoList& list = *ShownLists[static_cast<size_t>(index)];
  TBitmap bitmap;
  bitmap.ApplySize(width, height);
  TCanvas& c = bitmap.Canvas();
  c.Brush().ApplyColor(Color());
  c.FillRectangle(TRect{0, 0, width, height});
  c.Font().ApplyFaceName("Arial");
  c.Font().ApplyPointSize(10);
  c.Font().ApplyStyleBits(fsBold);
  c.Font().ApplyColor(gdi::GetSysColor(gdi::COLOR_WINDOWTEXT) & 0xFFFFFF);
  c.Brush().ApplyStyle(bsClear);
  const std::string title = FormatText("List %d", {index + 1});
  c.TextOutAnsi(4, 2, title);
  titleHeight_ = c.MeasureTextHeight(title);
  if (Options().View.LstMan_ShowLists == 3) {
    const int32_t x = 4 + c.MeasureTextWidth(title);
    c.Font().ApplyStyleBits(0);
    const int32_t kind = list.Kind();
    c.TextOutAnsi(x, 2, FormatText(" (%s)", {kind == lkBulleted   ? "simple bulleted"
                                             : kind == lkNumbered ? "simple numbered"
                                                                  : "outline"}));
  }
  const TRect preview{4, titleHeight_ + 4, width - 4, height - 4};
  TListPreviewInfo* info = &PreviewInfos[static_cast<size_t>(index)];
  if (preview.Right > preview.Left && preview.Bottom > preview.Top) DrawWithOwnIndents(list, *doc, info, preview, c);
  info->Index = index;
  const TColorRef face = gdi::GetSysColor(gdi::COLOR_BTNFACE) & 0xFFFFFF;
  c.Brush().ApplyColor(face);
  c.FrameRectangle(preview);
  if (state & win::ODS_SELECTED) {
    c.Brush().ApplyColor(ContrastColor(0xFF0000, gdi::GetSysColor(gdi::COLOR_WINDOW) & 0xFFFFFF));
    c.FrameRectangle(TRect{1, 1, width - 1, height - 1});
  } else {
    c.Brush().ApplyColor(face);
    c.FrameRectangle(TRect{0, index == 0 ? 0 : -1, width, height});
  }
  target.CopyRectFrom(rect, c, TRect{0, 0, width, height});
}

void TListManager::HoverPreview(int32_t x, int32_t y) {
  TDoc* doc = CommandShell().ActiveDoc();
  if (!doc) return;
  if (PagePreviewAllowed(doc, *ListBox)) {
    const int32_t index = ListBox->ItemAtPos(TPoint{x, y});
    TCompoundFragment fragment;
    if (index >= 0 && CollectListParagraphs(index, fragment)) {
      const bool bareCaret = fragment.Count() == 1 && fragment.Range(0).Start.Par == fragment.Range(0).End.Par &&
                             fragment.Range(0).Start.Offset == fragment.Range(0).End.Offset;
      bool same = doc->Selection->Count() == fragment.Count();
      for (int32_t i = 0; same && i < fragment.Count(); ++i) {
        const TDocRange& a = doc->Selection->Range(i);
        const TDocRange& b = fragment.Range(i);
        same = a.Start.Par == b.Start.Par && a.Start.Offset == b.Start.Offset && a.End.Par == b.End.Par &&
               a.End.Offset == b.End.Offset;
      }
      if (!bareCaret && (doc->PreviewState != 0 || !same)) {
        BeginFragmentPreview(*doc, fragment, false);
        return;
      }
    }
  }
  CancelFragmentPreview(*doc);
}

bool TListManager::HitTest(TPoint mouse, TPoint& buttonPos, TListPreviewItem& item, TPoint& origin) {
  if (!ListBox->HandleAllocated()) return false;
  const TPoint client = ListBox->ScreenToClient(mouse);
  const int32_t index = ListBox->ItemAtPos(client);
  if (index < 0 || index >= static_cast<int32_t>(PreviewInfos.size())) return false;
  const TListPreviewInfo& info = PreviewInfos[static_cast<size_t>(index)];
  if (!info.DoesNotFit) return false;
  const TRect r = ListBox->GetItemRect(index);
  buttonPos = ListBox->ClientToScreen(TPoint{r.Right - ScaleForDpi(34), r.Bottom - ScaleForDpi(34)});
  origin = ListBox->ClientToScreen(TPoint{r.Left + 4, r.Top + titleHeight_ + 4});
  item.Item = index;
  item.Rect = TRect{0, 0, info.NeededWidth, info.NeededHeight};
  item.VerticalOffset = info.Offset;
  return true;
}

void TListManager::PaintFull(TForm& preview, const TListPreviewItem& item) {
  TDoc* doc = CommandShell().ActiveDoc();
  if (!doc || item.Item < 0 || item.Item >= static_cast<int32_t>(ShownLists.size())) return;
  const TRect r{1, 1, preview.GetClientWidth() - 1, preview.GetClientHeight() - 1};
  DrawWithOwnIndents(*ShownLists[static_cast<size_t>(item.Item)], *doc, nullptr, r, preview.Canvas());
}

void SelectListsPageParagraphs() {
  if (gListsPage) gListsPage->SelectListParagraphs();
}

void RemoveListsPageHighlight() {
  if (!gListsPage) return;
  if (TDoc* doc = CommandShell().ActiveDoc()) BoardDocState(*doc).PanelList = 0;
  gListsPage->ListBox->SetItemIndex(-1);
  gListsPage->ListBox->Invalidate();
}

TBoardPageHooks MakeListsPage(TControlBoard& board, TPanel& panel) {
  auto* page = new TListManager(&board);
  page->SetParent(&panel);
  page->SetBounds(0, 0, panel.Width(), panel.Height());
  gListsPage = page;
  auto panels = std::make_shared<TListsPanels>(*page);
  TBoardPageHooks hooks;
  hooks.Control = page;
  hooks.WheelTarget = page->ListBox;
  hooks.Refresh = [page, panels](TDoc* doc) {
    if (page->LayoutPending && doc) page->LayoutControls(page->Width(), page->Height());
    page->RefreshListsPage(doc);
  };
  hooks.Panels = panels.get();
  return hooks;
}

}  // namespace qv
