// TSelPanel: the fragment list, its refresh and drawing, and going to a fragment.
#include "panels/SelPanel.h"

#include <algorithm>
#include <memory>

#include "document/editing/DocPasses.h"
#include "document/layout/Caret.h"
#include "document/model/Document.h"
#include "foundation/Bitmap.h"
#include "document/structure/FieldIndex.h"
#include "foundation/ICommandManager.h"
#include "foundation/Options.h"
#include "foundation/UiHelpers.h"
#include "framework/ListBoxes.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "generated/CommandIds.h"
#include "platform/window/Window.h"
#include "shell/CommandShell.h"
#include "shell/FormatCommands.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

constexpr int32_t kFragmentTextLimit = 100;
TSelPanel* gSelectionPage = nullptr;
constexpr int32_t kItemMargin = 3;

std::u16string Trimmed(const std::u16string& text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] == u' ') ++first;
  while (last > first && text[last - 1] == u' ') --last;
  return text.substr(first, last - first);
}

}  // namespace

std::u16string SelectionFragmentText(TDoc& doc, const TDocRange& range) {
  if (range.Start.Par < 0 || range.Start.Par >= doc.ParCount()) return {};
  TDocRange r = range;
  if (r.End.Par != r.Start.Par) r.End = {r.Start.Par, doc.ParLength(r.Start.Par)};
  r.End.Offset = std::min(r.End.Offset, r.Start.Offset + kFragmentTextLimit);
  std::u16string text = doc.RangeTextInParagraphW(r, 0);
  if (text.size() > static_cast<size_t>(kFragmentTextLimit)) text.resize(kFragmentTextLimit);
  // A paragraph mark at the cut is not part of what is shown.
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
  return text;
}

std::u16string FitWithEllipsis(std::u16string text, int32_t width,
                               const std::function<int32_t(const std::u16string&)>& measure) {
  text = Trimmed(text);
  if (measure(text) <= width) return text;
  while (!text.empty() && measure(text + u"...") > width) text.pop_back();
  return Trimmed(text) + u"...";
}

// ---- TSelPanel ----

const TClassInfo& TSelPanel::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TSelPanel, TCustomControl>("TSelPanel");
  return info;
}

TSelPanel::TSelPanel(TComponent* owner) : TCustomControl(owner) {
  SetColor(ToolbarColors().BackColor);
  Caption = new TLabel(this);
  Caption->SetParent(this);
  FragmentList = new TListBox(this);
  FragmentList->Font().ApplyFaceName("Arial");
  FragmentList->SetStyle(lbOwnerDrawFixed);
  {
    // Two lines of the list's font (measured off-screen: the list has no window yet).
    TBitmap surface;
    surface.ApplySize(1, 1);
    surface.Canvas().Font().Assign(&FragmentList->Font());
    FragmentList->SetItemHeight(2 * std::max(1, surface.Canvas().LineHeight()));
  }
  FragmentList->SetIntegralHeight(true);
  FragmentList->SetVisible(false);
  FragmentList->SetParent(this);
  FragmentList->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
    DrawItem(index, rect);
  };
  FragmentList->OnClick = [](TControl*) { CommandShell().InvalidateUI(); };
  FragmentList->OnDblClick = [this](TControl*) { GoToFragment(); };
  // Pointing at a fragment previews it in the document.
  FragmentList->OnMouseMove = [this](TControl*, TShiftState, int32_t x, int32_t y) { HoverPreview(x, y); };
  auto listProc = FragmentList->WindowProc;
  FragmentList->WindowProc = [listProc](TMessageRecord& message) {
    if (message.Msg == CM_MOUSELEAVE)
      if (TDoc* doc = CommandShell().ActiveDoc()) CancelFragmentPreview(*doc);
    listProc(message);
  };
}

TSelPanel::~TSelPanel() {
  if (gSelectionPage == this) gSelectionPage = nullptr;
}

void TSelPanel::Paint() {
  Canvas().Brush().ApplyColor(Color());
  Canvas().FillRectangle(TRect{0, 0, Width(), Height()});
}

void TSelPanel::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  const bool resized = width != Width() || height != Height();
  TCustomControl::SetBounds(left, top, width, height);
  if (resized && Shown && CommandShell().ActiveDoc()) ArrangeControls(width, height);
}

void TSelPanel::ArrangeControls(int32_t width, int32_t height) {
  const int32_t m = ScaleForDpi(2);
  Caption->SetBounds(m, 0, std::max(0, width - 2 * m), ScaleForDpi(15));
  FragmentList->SetBounds(m, ScaleForDpi(17), std::max(0, width - 2 * m), std::max(0, height - ScaleForDpi(17) - m));
}

std::vector<TDocRange> TSelPanel::Ranges(TDoc& doc, bool& locked) const {
  std::vector<TDocRange> ranges;
  locked = doc.LockedEntries.Count() > 0;
  if (locked) {
    for (int32_t i = 0; i < doc.LockedEntries.Count(); ++i) {
      TDocRange r{};
      GetFieldRange(doc, *static_cast<TField*>(doc.LockedEntries.Get(i)), r);
      ranges.push_back(r);
    }
  } else if (doc.HasSelection()) {
    for (int32_t i = 0; i < doc.Selection->Count(); ++i) ranges.push_back(doc.Selection->Range(i));
  }
  return ranges;
}

void TSelPanel::RefreshSelectionPage(TDoc* doc) {
  doc_ = doc;
  Shown = true;
  if (!doc) return;
  UpdateFieldIndex(*doc);
  bool locked = false;
  const std::vector<TDocRange> ranges = Ranges(*doc, locked);
  if (ranges.empty()) {
    Caption->SetCaption("<No selected fragments>");
    Caption->Font().ApplyStyleBits(0);
    FragmentList->SetVisible(false);
    Texts.clear();
    return;
  }
  FragmentList->SetMultiSelect(locked);
  Caption->Font().ApplyStyleBits(fsBold);
  Caption->SetCaption((locked ? "Locked fragments (" : "Selected fragments (") + std::to_string(ranges.size()) + "):");
  std::vector<std::u16string> texts;
  texts.reserve(ranges.size());
  for (const TDocRange& r : ranges) texts.push_back(SelectionFragmentText(*doc, r));
  if (texts != Texts) {
    Texts = std::move(texts);
    TStrings& items = *FragmentList->Items();
    items.BeginUpdate();
    while (items.GetCount() > static_cast<int32_t>(Texts.size())) items.Delete(items.GetCount() - 1);
    while (items.GetCount() < static_cast<int32_t>(Texts.size())) items.Add("");
    items.EndUpdate();
    FragmentList->Invalidate();
  }
  if (!FragmentList->Visible()) {
    FragmentList->SetVisible(true);
    ArrangeControls(Width(), Height());
  }
}

void TSelPanel::DrawItem(int32_t index, const TRect& rect) {
  if (index < 0 || index >= static_cast<int32_t>(Texts.size())) return;
  TCanvas& canvas = FragmentList->Canvas();
  canvas.FillRectangle(rect);
  const std::string number = std::to_string(index + 1) + ". ";
  const uint8_t style = canvas.Font().StyleBits();
  canvas.Font().ApplyStyleBits(static_cast<uint8_t>(style & ~fsBold));
  const int32_t lineHeight = canvas.LineHeight();
  const int32_t y = rect.Top + (rect.Bottom - rect.Top - lineHeight) / 2;
  canvas.TextOutAnsi(rect.Left + kItemMargin, y, number);
  const int32_t x = rect.Left + kItemMargin + canvas.MeasureTextWidth(number);
  canvas.Font().ApplyStyleBits(static_cast<uint8_t>(style | fsBold));
  const std::u16string text =
      FitWithEllipsis(Texts[static_cast<size_t>(index)], rect.Right - kItemMargin - x,
                      [&canvas](const std::u16string& t) { return canvas.MeasureWideTextWidth(t); });
  canvas.TextOutWide(x, y, text);
  canvas.Font().ApplyStyleBits(style);
}

std::vector<TField*> TSelPanel::SelectedLockedFragments(TDoc& doc) const {
  std::vector<TField*> fields;
  if (doc_ != &doc) return fields;
  for (int32_t i = 0; i < doc.LockedEntries.Count() && i < FragmentList->Items()->GetCount(); ++i)
    if (FragmentList->Selected(i)) fields.push_back(static_cast<TField*>(doc.LockedEntries.Get(i)));
  return fields;
}

bool TSelPanel::ItemSelected() const {
  if (!FragmentList->Visible()) return false;
  for (int32_t i = 0; i < FragmentList->Items()->GetCount(); ++i)
    if (FragmentList->Selected(i)) return true;
  return false;
}

void TSelPanel::HoverPreview(int32_t x, int32_t y) {
  TDoc* doc = CommandShell().ActiveDoc();
  if (!doc) return;
  const int32_t index = FragmentList->ItemAtPos(TPoint{x, y});
  if (index >= 0 && Options().View.ControlBoardPreviews && !win::GetCapture() && FragmentList->Enabled()) {
    // The fragments: the locked ones, else the selection a running preview saved, else the
    // selection.
    std::vector<TDocRange> ranges;
    if (doc->LockedEntries.Count() > 0) {
      bool locked = false;
      ranges = Ranges(*doc, locked);
    } else {
      // PreviewFragments[2] holds the selection a running preview saved.
      const TCompoundFragment* saved = doc->PreviewFragments[2];
      const TCompoundFragment& source = doc->PreviewState != 0 && saved ? *saved : *doc->Selection;
      for (int32_t i = 0; i < source.Count(); ++i) ranges.push_back(source.Range(i));
    }
    if (index < static_cast<int32_t>(ranges.size())) {
      BeginFragmentPreview(*doc, ranges[static_cast<size_t>(index)], false);
      return;
    }
  }
  CancelFragmentPreview(*doc);
}

void TSelPanel::GoToFragment() {
  TDoc* doc = CommandShell().ActiveDoc();
  if (!doc) return;
  if (doc->PreviewState != 0) CancelFragmentPreview(*doc);
  bool locked = false;
  const std::vector<TDocRange> ranges = Ranges(*doc, locked);
  const int32_t index = FragmentList->GetItemIndex();
  if (index < 0 || index >= static_cast<int32_t>(ranges.size())) return;
  if (locked && doc->IsHeaderFooterEdited()) CommandManager().ExecuteCommand(cmd::HeaderAndFooter);
  const TDocPos start = ranges[static_cast<size_t>(index)].Start;
  {
    TFlagScope flags(*doc);
    flags.On(13);
    flags.On(dfKeepView);
    MoveCaretTo(*doc, start.Par, start.Offset, 0, -1);
  }
  ScrollToCaret(*doc, 1);
  if (doc->Window) doc->Window->Repaint();
  FormatCommandServices().FocusDocumentWindow(*doc);
}

// ---- The page's hooks ----

namespace {

class TSelectionPanels final : public ICommandPanels {
 public:
  explicit TSelectionPanels(TSelPanel& panel) : panel_(panel) {}
  bool SelectionPageItemSelected() const override { return panel_.ItemSelected(); }

 private:
  TSelPanel& panel_;
};

}  // namespace

std::vector<TField*> BoardSelectedLockedFragments(TDoc& doc) {
  return gSelectionPage ? gSelectionPage->SelectedLockedFragments(doc) : std::vector<TField*>{};
}

TBoardPageHooks MakeSelectionPage(TControlBoard& board, TPanel& panel) {
  auto* page = new TSelPanel(&board);
  page->SetParent(&panel);
  page->SetBounds(0, 0, panel.Width(), panel.Height());
  gSelectionPage = page;
  auto panels = std::make_shared<TSelectionPanels>(*page);
  TBoardPageHooks hooks;
  hooks.Control = page;
  hooks.WheelTarget = page->FragmentList;
  hooks.Refresh = [page, panels](TDoc* doc) { page->RefreshSelectionPage(doc); };
  hooks.Panels = panels.get();
  return hooks;
}

}  // namespace qv
