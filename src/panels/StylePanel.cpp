#include "panels/StylePanel.h"

#include <algorithm>
#include <map>
#include <memory>

#include "document/editing/ActionEntry.h"
#include "document/editing/SectionSteps.h"
#include "document/layout/Caret.h"
#include "document/model/DocFlags.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/ICommandManager.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/GdiCache.h"
#include "foundation/Options.h"
#include "framework/DialogForms.h"
#include "framework/Forms.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "framework/TreeViews.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/Window.h"
#include "shell/CommandShell.h"
#include "shell/FormatCommands.h"
#include "shell/MainForm.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

constexpr int32_t kSpItemHeight = 34;
constexpr int32_t kSpButtonHeight = 17;
constexpr TColorRef kSpPageColor = 0x00FFFFFF;
constexpr TColorRef kSpItemFrame = 0x00C0C0C0;
constexpr TColorRef kSpSelectedFrame = 0x00FF0000;  // blue
constexpr int32_t kSpApplyStyleCommand = 9615;
// A document busy with a long operation is left alone.
constexpr int32_t kSpBusyDocFlag = 120;

TStylePanel* gStylesPage = nullptr;
bool gForceStylesPage = false;

void* SpObject(int32_t index) { return reinterpret_cast<void*>(static_cast<intptr_t>(index)); }
int32_t SpIndex(const void* object) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(object)); }

std::string SpShownName(const TStyle& style) { return style.DisplayName.empty() ? style.Name : style.DisplayName; }

// A fingerprint of what the page shows of a style.
uint64_t SpStamp(const TStyle& style) {
  uint64_t h = 1469598103934665603ULL;
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ULL;
  };
  for (unsigned char c : SpShownName(style)) mix(c);
  mix(static_cast<uint32_t>(style.BasedOn));
  mix(style.HotKey);
  for (int32_t v : style.CharDiff) mix(static_cast<uint32_t>(v));
  for (int32_t v : style.ParDiff) mix(static_cast<uint32_t>(v));
  return h;
}

}  // namespace

std::string StylePageItemText(const TStyle& style) {
  const std::string name = SpShownName(style);
  if (style.HotKey == 0 || !StyleServices().HotKeyText) return name;
  const std::string key = StyleServices().HotKeyText(style.HotKey);
  return key.empty() ? name : name + " (" + key + ")";
}

int32_t StylePageDrawSize(const TStyle& style) {
  TCharFormat chars;
  ResolveStyleFormats(style, &chars, nullptr, 0);
  const int32_t size = chars[caSize] == kMixed ? 22 : chars[caSize];
  return std::clamp(size, 8, 28);
}

std::string StylePageHint(const TStyle& style) { return SpShownName(style) + "\r" + style.Describe(false); }

bool StylePageAcceptsDrop(const TStyleList& list, int32_t dragged, int32_t target) {
  if (dragged < 0 || dragged >= list.Count() || target < 0 || target >= list.Count()) return false;
  if (target == dragged || target == list[dragged].BasedOn) return false;
  const std::vector<int32_t> below = list.Descendants(dragged, true);
  return std::find(below.begin(), below.end(), target) == below.end();
}

int32_t SelectStyleParagraphs(TDoc& doc, int32_t style, bool countOnly) {
  if (style < 0) return 0;
  int32_t first = 0;
  int32_t last = std::min(doc.StoryFirstParagraph(stHeadersFooters), doc.ParCount()) - 1;
  if (doc.IsHeaderFooterEdited()) {
    const TDocRange story = doc.GetCurrentStoryRange();
    first = story.Start.Par;
    last = story.End.Par;
  }
  std::vector<TDocRange> ranges;
  int32_t count = 0;
  for (int32_t p = std::max(0, first); p <= last && p < doc.ParCount(); ++p) {
    if (doc.Par(p)->Format[paStyle] != style || IsRowEndParagraph(doc, p)) continue;
    ++count;
    if (countOnly) continue;
    int32_t end = doc.ParLength(p);
    if (EndsWithCellMark(doc, p)) {
      TDocRange cell;
      GetCellRange(doc, p, cell);
      for (int32_t q = cell.Start.Par; q <= cell.End.Par && q < doc.ParCount(); ++q)
        if (doc.Par(q)->Format[paStyle] != style) {
          end = doc.ParLength(p) - 1;  // the cell mark stays out
          break;
        }
    }
    TDocRange range;
    MakeDocRange(p, 0, p, std::max(0, end), range);
    ranges.push_back(range);
  }
  if (countOnly || ranges.empty()) return count;
  doc.Selection->SetCount(static_cast<int32_t>(ranges.size()));
  for (size_t i = 0; i < ranges.size(); ++i) doc.Selection->Range(static_cast<int32_t>(i)) = ranges[i];
  NormalizeSelectionFragment(doc, *doc.Selection);
  UpdateCurrentFormats(doc);
  doc.Caret = ranges.front().Start;
  doc.Anchor = doc.Caret;
  if (!doc.Flag(dfNoWindow)) {
    ScrollToCaret(doc, 1);
    FormatCommandServices().FocusDocumentWindow(doc);
  }
  return count;
}

// The board keeps what the pages remember of each document (and drops it with the document).
int32_t RememberedPanelStyle(const TDoc& doc) { return BoardDocState(const_cast<TDoc&>(doc)).PanelStyle; }

void RememberPanelStyle(const TDoc& doc, int32_t style) { BoardDocState(const_cast<TDoc&>(doc)).PanelStyle = style; }

void ForceStylesPageRefresh() {
  gForceStylesPage = true;
  CommandShell().InvalidateUI();
}

namespace {

// The style of the caret paragraph's format: -1 when it is mixed or the selection holds only
// row-end marks.
int32_t SpCurrentStyle(const TDoc& doc) {
  const int32_t style = doc.CurrentParFormat[paStyle];
  if (style == kMixed || style < 0) return -1;
  if (!doc.Selection || doc.Selection->Count() == 0) return IsRowEndParagraph(doc, doc.Caret.Par) ? -1 : style;
  for (int32_t r = 0; r < doc.Selection->Count(); ++r) {
    const TDocRange& range = doc.Selection->Range(r);
    for (int32_t p = std::max(0, range.Start.Par); p <= range.End.Par && p < doc.ParCount(); ++p)
      if (!IsRowEndParagraph(doc, p)) return style;
  }
  return -1;
}

}  // namespace

// ---- TStylePanel ----

TStylePanel::TStylePanel(TComponent* owner) : TCustomControl(owner) {
  SetColor(ToolbarColors().BackColor);
  Font().ApplyFaceName("Arial");
  StylesLabel = new TLabel(this);
  StylesLabel->SetCaption("Styles:");
  StylesLabel->Font().ApplyStyleBits(fsBold);
  StylesLabel->SetParent(this);
  TreeBtn = new TRadioButton(this);
  TreeBtn->SetCaption("tree");
  TreeBtn->SetParent(this);
  ListBtn = new TRadioButton(this);
  ListBtn->SetCaption("list");
  ListBtn->SetParent(this);
  auto viewClick = [this](TControl* sender) {
    if (filling_) return;
    Options().Internal.StyleManViewKind = sender == ListBtn ? 1 : 0;
    LayoutControls(Width());
  };
  TreeBtn->OnClick = viewClick;
  ListBtn->OnClick = viewClick;

  StyleList = new TNonFlickListBox(this);
  StyleList->Font().ApplyFaceName("Arial");
  StyleList->SetStyle(lbOwnerDrawFixed);
  StyleList->SetItemHeight(kSpItemHeight);
  StyleList->SetIntegralHeight(true);
  StyleList->SetParent(this);
  StyleList->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState state) {
    DrawStyleItem(index, rect, (state & win::ODS_SELECTED) != 0);
  };
  StyleList->OnClick = [](TControl*) { CommandShell().InvalidateUI(); };
  StyleList->OnDblClick = [](TControl*) { CommandManager().ExecuteCommand(kSpApplyStyleCommand); };

  StyleTree = new TTreeView(this);
  StyleTree->Font().ApplyFaceName("Arial");
  StyleTree->SetReadOnly(true);
  StyleTree->SetToolTips(false);
  StyleTree->SetParent(this);
  StyleTree->OnChange = [this](TPersistent*, TTreeNode* node) {
    if (filling_ || !node || !Shown) return;
    const int32_t style = SpIndex(node->Data());
    RememberPanelStyle(*Shown, style);
    filling_ = true;
    SelectIndex(style);
    filling_ = false;
    CommandShell().InvalidateUI();
  };
  StyleTree->OnDblClick = [](TControl*) { CommandManager().ExecuteCommand(kSpApplyStyleCommand); };
  StyleTree->OnMouseDown = [this](TControl*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
    if (button != mbLeft || StyleTree->Dragging()) return;
    // The tree follows the press to its release or to a move beyond the drag distance: only a
    // press still held (moved) starts a drag, a click selects.
    if (win::GetKeyState(VK_LBUTTON) >= 0) return;
    if (TTreeNode* node = StyleTree->GetNodeAt(x, y)) {
      dragged_ = SpIndex(node->Data());
      StyleTree->BeginDrag(false);
    }
  };
  StyleTree->OnDragOver = [this](TControl*, TPersistent*, int32_t x, int32_t y, TDragState state, bool& accept) {
    TTreeNode* node = StyleTree->GetNodeAt(x, y);
    // The answer to the leave that ends a drag decides its drop: it is the node's answer too.
    accept = node && Shown && Shown->Styles && StylePageAcceptsDrop(*Shown->Styles, dragged_, SpIndex(node->Data()));
    StyleTree->SetDropTarget(accept && state != dsDragLeave ? node : nullptr);
  };
  StyleTree->OnDragDrop = [this](TControl*, TPersistent*, int32_t x, int32_t y) {
    StyleTree->SetDropTarget(nullptr);
    if (TTreeNode* node = StyleTree->GetNodeAt(x, y)) DropStyleOn(dragged_, SpIndex(node->Data()));
    dragged_ = -1;
  };
  // A drag that ends without a drop (Esc, a release outside the tree) forgets its style.
  StyleTree->OnEndDrag = [this](TControl*, TPersistent*, int32_t, int32_t) {
    StyleTree->SetDropTarget(nullptr);
    dragged_ = -1;
  };

  // The pop-up descriptions of the items.
  for (TControl* control : {static_cast<TControl*>(StyleList), static_cast<TControl*>(StyleTree)}) {
    control->SetHint(" ");
    auto previous = control->WindowProc;
    control->WindowProc = [this, control, previous](TMessageRecord& message) {
      if (message.Msg == CM_HINTSHOW) {
        ShowItemHint(control, message);
        return;
      }
      previous(message);
    };
  }
  DescChkBx = new TCheckBox(this);
  DescChkBx->SetCaption("Popup descriptions");
  DescChkBx->SetParent(this);
  DescChkBx->OnClick = [this](TControl*) {
    if (!filling_) Options().Internal.StlPal_ShowDesc = DescChkBx->Checked();
  };
  // The tree's drag over the rest of the page scrolls the tree.
  for (TControl* part : {static_cast<TControl*>(this), static_cast<TControl*>(StylesLabel),
                         static_cast<TControl*>(TreeBtn), static_cast<TControl*>(ListBtn),
                         static_cast<TControl*>(DescChkBx)}) {
    part->OnDragOver = [this, part](TControl*, TPersistent*, int32_t, int32_t y, TDragState, bool& accept) {
      accept = false;
      DragOverPage(part == this ? y : part->Top() + y);
    };
  }
  gStylesPage = this;
}

TStylePanel::~TStylePanel() {
  if (gStylesPage == this) gStylesPage = nullptr;
}

void TStylePanel::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TCustomControl::SetBounds(left, top, width, height);
  if (StyleList) LayoutControls(width);
}

void TStylePanel::LayoutControls(int32_t width) {
  const bool tree = Options().Internal.StyleManViewKind == 0;
  StylesLabel->SetBounds(2, 0, std::max(0, width - 130), kSpButtonHeight);
  TreeBtn->SetBounds(width - 85, 0, 44, kSpButtonHeight);
  ListBtn->SetBounds(width - 40, 0, 38, kSpButtonHeight);
  const int32_t top = kSpButtonHeight + 2;
  const int32_t bottom = Height() - (2 + kSpButtonHeight + 2);
  const TRect box{2, top, std::max(2, width - 2), std::max(top, bottom)};
  StyleList->SetBounds(box.Left, box.Top, box.Width(), box.Height());
  StyleTree->SetBounds(box.Left, box.Top, box.Width(), box.Height());
  StyleList->SetVisible(!tree);
  StyleTree->SetVisible(tree);
  DescChkBx->SetBounds(2, box.Bottom + 2, 130 + 34, kSpButtonHeight);
  filling_ = true;
  TreeBtn->SetChecked(tree);
  ListBtn->SetChecked(!tree);
  DescChkBx->SetChecked(Options().Internal.StlPal_ShowDesc);
  filling_ = false;
}

void TStylePanel::DragOverPage(int32_t y) {
  if (dragged_ < 0 || !StyleTree->Visible()) return;
  TTreeNode* selected = StyleTree->GetSelected();
  TTreeNode* next = nullptr;
  if (y < StyleTree->Top())
    next = selected ? selected->GetPrev() : nullptr;
  else if (y >= StyleTree->Top() + StyleTree->Height())
    next = selected ? selected->GetNext() : StyleTree->Items()->GetFirstNode();
  if (next) StyleTree->SetSelected(next);
}

bool TStylePanel::Stale(const TDoc& doc) const {
  if (gForceStylesPage || &doc != Shown || !doc.Styles || doc.Styles->Count() != static_cast<int32_t>(stamps_.size())) return true;
  for (int32_t i = 0; i < doc.Styles->Count(); ++i)
    if (SpStamp((*doc.Styles)[i]) != stamps_[static_cast<size_t>(i)]) return true;
  return false;
}

void TStylePanel::RefreshStylesPage(TDoc* doc) {
  if (!doc || !doc->Styles || doc->Flag(kSpBusyDocFlag)) return;
  const TStyleList& styles = *doc->Styles;
  const bool stale = Stale(*doc);
  // The target: the style remembered for the document, else the caret paragraph's, which is
  // scrolled into view when the highlight moves to it.
  TBoardDocState& place = BoardDocState(*doc);
  int32_t target = place.PanelStyle;
  bool followsCaret = false;
  if (target < 0 || target >= styles.Count()) {
    target = SpCurrentStyle(*doc);
    followsCaret = true;
  }
  TTreeNode* treeNode = StyleTree->GetSelected();
  const bool treeFollows = treeNode ? SpIndex(treeNode->Data()) == target : target < 0;
  const bool moved = target != SelectedStyle();
  if (!stale && !moved && treeFollows && place.StyleListTop == StyleList->TopIndex()) return;
  filling_ = true;
  if (stale) {
    Shown = doc;
    Names.clear();
    Bases.clear();
    stamps_.clear();
    for (int32_t i = 0; i < styles.Count(); ++i) {
      Names.push_back(SpShownName(styles[i]));
      Bases.push_back(styles[i].BasedOn);
      stamps_.push_back(SpStamp(styles[i]));
    }
    std::vector<int32_t> order;
    for (int32_t i = 0; i < styles.Count(); ++i) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
      return CompareStrLocaleNoCase(Names[static_cast<size_t>(a)], Names[static_cast<size_t>(b)]) < 0;
    });
    StyleList->Items()->BeginUpdate();
    StyleList->Items()->Clear();
    for (int32_t i : order) StyleList->Items()->AddObject(Names[static_cast<size_t>(i)], SpObject(i));
    StyleList->Items()->EndUpdate();
    ++RefillCount;
    TTreeNodes& nodes = *StyleTree->Items();
    nodes.BeginUpdate();
    nodes.Clear();
    std::vector<bool> placed(static_cast<size_t>(styles.Count()), false);
    std::function<void(TTreeNode*, int32_t)> add = [&](TTreeNode* parent, int32_t i) {
      placed[static_cast<size_t>(i)] = true;
      TTreeNode* node = nodes.AddChildWithData(parent, Names[static_cast<size_t>(i)], SpObject(i));
      for (int32_t c : order)
        if (!placed[static_cast<size_t>(c)] && Bases[static_cast<size_t>(c)] == i) add(node, c);
    };
    for (int32_t i : order) {
      const int32_t base = Bases[static_cast<size_t>(i)];
      if (base < 0 || base >= styles.Count() || base == i) add(nullptr, i);
    }
    for (int32_t i : order)
      if (!placed[static_cast<size_t>(i)]) add(nullptr, i);  // based-on chains that loop
    StyleTree->FullExpand();
    nodes.EndUpdate();
  }
  gForceStylesPage = false;
  SelectIndex(target);
  // The document's top item; a highlight that moved to the caret's style is brought into
  // view: to the top when above it, to the last whole row when below.
  const int32_t count = StyleList->Items()->GetCount();
  int32_t top = place.StyleListTop;
  const int32_t item = StyleList->GetItemIndex();
  if (followsCaret && (moved || stale) && item >= 0) {
    const int32_t rows = std::max(1, StyleList->GetClientHeight() / std::max(1, StyleList->GetItemHeight()));
    if (item < top)
      top = item;
    else if (item >= top + rows)
      top = item - rows + 1;
  }
  top = std::clamp(top, 0, std::max(0, count - 1));
  if (StyleList->TopIndex() != top) StyleList->SetTopIndex(top);
  place.StyleListTop = StyleList->TopIndex();
  filling_ = false;
  LayoutControls(Width());
}

void TStylePanel::SelectIndex(int32_t style) {
  TStrings& items = *StyleList->Items();
  int32_t item = -1;
  for (int32_t i = 0; i < items.GetCount() && item < 0; ++i)
    if (SpIndex(items.GetObject(i)) == style) item = i;
  StyleList->SetItemIndex(item);
  for (TTreeNode* node = StyleTree->Items()->GetFirstNode(); node; node = node->GetNext())
    if (SpIndex(node->Data()) == style) {
      if (StyleTree->GetSelected() != node) StyleTree->SetSelected(node);
      return;
    }
}

int32_t TStylePanel::SelectedStyle() const {
  const int32_t item = StyleList->GetItemIndex();
  if (item < 0 || item >= StyleList->Items()->GetCount()) return -1;
  return SpIndex(StyleList->Items()->GetObject(item));
}

std::string TStylePanel::SelectedStyleName() const {
  const int32_t style = SelectedStyle();
  return style >= 0 && style < static_cast<int32_t>(Names.size()) ? Names[static_cast<size_t>(style)] : std::string();
}

std::string TStylePanel::HintAt(TControl* control, int32_t x, int32_t y) const {
  if (!Options().Internal.StlPal_ShowDesc || !Shown || !Shown->Styles) return {};
  int32_t style = -1;
  if (control == StyleList) {
    const int32_t item = StyleList->ItemAtPos({x, y});
    if (item >= 0) style = SpIndex(StyleList->Items()->GetObject(item));
  } else if (control == StyleTree) {
    if (TTreeNode* node = StyleTree->GetNodeAt(x, y)) style = SpIndex(node->Data());
  }
  const TStyle* found = Shown->Styles->Item(style);
  return found ? StylePageHint(*found) : std::string();
}

bool TStylePanel::ShowItemHint(TControl* control, TMessageRecord& message) {
  auto* info = reinterpret_cast<THintInfo*>(message.LParam);
  message.Result = 1;
  if (!info) return false;
  // A refresh the main window still owes comes first.
  if (TMainForm* main = GetMainForm(); main && main->UIRequested()) main->UpdateUI();
  const std::string text = HintAt(control, info->CursorPos.X, info->CursorPos.Y);
  if (text.empty()) return false;
  info->HintStr = Utf8ToWide(text);
  info->HintMaxWidth = control->Width() * 3 / 2;
  message.Result = 0;
  return true;
}

bool TStylePanel::DropStyleOn(int32_t dragged, int32_t target) {
  TDoc* doc = Shown;
  if (!doc || !doc->Styles || !StylePageAcceptsDrop(*doc->Styles, dragged, target)) return false;
  auto info = std::make_unique<TFormatStyleListInfo>();
  info->NewStyles = std::make_unique<TStyleList>(doc);
  info->NewStyles->Assign(*doc->Styles);
  (*info->NewStyles)[dragged].BasedOn = target;
  info->Changed.push_back(dragged);
  for (int32_t d : info->NewStyles->Descendants(dragged, true)) info->Changed.push_back(d);
  StyleManager().AssignStyleIds(*info->NewStyles);
  TFlagScope keepView(*doc);
  keepView.On(dfKeepView);
  doc->PerformAction(10, TActionArgs().Add(info.release()));
  RememberPanelStyle(*doc, dragged);
  return true;
}

void TStylePanel::DrawStyleItem(int32_t index, const TRect& rect, bool selected) {
  TCanvas& canvas = StyleList->Canvas();
  const int32_t style = index >= 0 && index < StyleList->Items()->GetCount()
                            ? SpIndex(StyleList->Items()->GetObject(index))
                            : -1;
  const TStyle* item = Shown && Shown->Styles ? Shown->Styles->Item(style) : nullptr;
  canvas.Brush().ApplyColor(kSpPageColor);
  canvas.FillRectangle(rect);
  if (!item || Shown != CommandShell().ActiveDoc()) {
    if (!item) return;
  }
  TCharFormat chars;
  ResolveStyleFormats(*item, &chars, nullptr, 0);
  const uint8_t oldStyle = canvas.Font().StyleBits();
  TFontManager* fonts = FontManager();
  if (fonts && chars[caFont] != kMixed) canvas.Font().ApplyFaceName(fonts->FontDisplayName(chars[caFont]));
  canvas.Font().ApplyPointSize(StylePageDrawSize(*item) / 2);
  uint8_t bits = 0;
  if (chars[caBold] > 0) bits |= fsBold;
  if (chars[caItalic] > 0) bits |= fsItalic;
  if (chars[caUnderline] > 0) bits |= fsUnderline;
  if (chars[caStrike] > 0) bits |= fsStrikeOut;
  canvas.Font().ApplyStyleBits(bits);
  canvas.Font().ApplyColor(chars[caColor] == kMixed || chars[caColor] < 0 ? 0 : static_cast<TColorRef>(chars[caColor]));
  const std::string text = StylePageItemText(*item);
  const int32_t lineHeight = canvas.LineHeight();
  canvas.TextOutAnsi(rect.Left + 10, rect.Top + (rect.Height() - lineHeight) / 2, text);
  canvas.Font().ApplyStyleBits(oldStyle);
  canvas.Font().ApplyColor(0);
  canvas.Brush().ApplyColor(selected ? kSpSelectedFrame : kSpItemFrame);
  canvas.FrameRectangle({rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1});
  // What the user sees is remembered; not the passing states of a refill.
  if (filling_) return;
  TBoardDocState& place = BoardDocState(*Shown);
  place.PanelStyle = SelectedStyle();
  place.StyleListTop = StyleList->TopIndex();
}

TStylePanel* StylesPage() { return gStylesPage; }

namespace {

class TStylePanels final : public ICommandPanels {
 public:
  explicit TStylePanels(TStylePanel& page) : page_(page) {}
  std::string SelectedStyleName() const override { return page_.SelectedStyleName(); }
  int32_t SelectedStyleParagraphCount(TDoc& doc) override {
    return page_.Shown == &doc ? SelectStyleParagraphs(doc, page_.SelectedStyle(), true) : 0;
  }

 private:
  TStylePanel& page_;
};

}  // namespace

TBoardPageHooks MakeStylesPage(TControlBoard& board, TPanel& panel) {
  auto* page = new TStylePanel(&board);
  page->SetParent(&panel);
  page->SetBounds(0, 0, panel.Width(), panel.Height());
  auto panels = std::make_shared<TStylePanels>(*page);
  TBoardPageHooks hooks;
  hooks.Control = page;
  hooks.WheelTarget = page->StyleList;
  hooks.Refresh = [page, panels](TDoc* doc) { page->RefreshStylesPage(doc); };
  hooks.BoardHidden = [] { ForceStylesPageRefresh(); };  // shown again, the page fills anew
  hooks.Panels = panels.get();
  return hooks;
}

}  // namespace qv
