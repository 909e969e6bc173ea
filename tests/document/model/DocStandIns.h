// Stand-ins for what the document object asks of the higher layers: a null document window,
// a fake layout that records its requests, option values, a shell, the style manager and
// the text units. TStandIns installs them all for one test and restores the previous ones.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "StreamBuilder.h"
#include "document/model/Document.h"

namespace qv::test {

// A window that does nothing but remember what it was asked (keeps the "no window" flag
// off, so that the document behaves as a windowed one).
class TNullDocWindow : public IDocWindow {
 public:
  TSize ClientSize() const override { return Client; }
  void RemeasureClientArea() override { ++Remeasures; }
  int32_t DraftLeftAreaWidth() const override { return DraftLeftArea; }
  int32_t RulerMarkerWidth() const override { return RulerMarker; }
  void AdaptToViewMode() override { ++Adapts; }
  void ScrollBy(int32_t dx, int32_t dy) override { Scrolls.push_back({dx, dy}); }
  void SyncScrollBars() override {}
  void UpdateRulers() override { ++RulerUpdates; }
  void Repaint() override { ++Repaints; }
  void DocumentFreed(bool free) override { Freed.push_back(free); }
  void BlockSelectionX(int32_t& x1, int32_t& x2) const override {
    x1 = BlockX1;
    x2 = BlockX2;
  }
  TRect LayoutControls(const TRect& client) override {
    ++ControlLayouts;
    return {client.Left, client.Top, client.Right - ControlsRight, client.Bottom - ControlsBottom};
  }
  void SetViewRect(const TRect& view) override { View = view; }
  TRect ViewRect() const override { return View; }
  void SetScrollRanges(int32_t horzMax, int32_t horzStep, int32_t vertMax,
                       int32_t vertStep) override {
    ScrollRanges = {horzMax, horzStep, vertMax, vertStep};
  }
  void UpdateWindow() override { ++WindowUpdates; }
  uint32_t StateFlags() const override { return State; }
  void SetStateFlags(uint32_t flags) override { State = flags; }

  TSize Client{1000, 800};
  int32_t BlockX1 = 0;
  int32_t BlockX2 = 0;
  int32_t DraftLeftArea = 0;
  int32_t RulerMarker = 9;
  int32_t Remeasures = 0;
  int32_t Adapts = 0;
  int32_t RulerUpdates = 0;
  int32_t Repaints = 0;
  std::vector<TPoint> Scrolls;
  std::vector<bool> Freed;
  // Page arrangement: the space the controls take at the right and bottom, the view
  // rectangle stored, the scroll-bar maxima and large steps (horizontal, then vertical).
  int32_t ControlsRight = 0;
  int32_t ControlsBottom = 0;
  int32_t ControlLayouts = 0;
  TRect View{0, 0, 1000, 800};
  TRect ScrollRanges{};
  int32_t WindowUpdates = 0;
  uint32_t State = 0;  // the window's state flags
};

class TFakeLayout : public IDocLayout {
 public:
  void ResetLayout(TDoc&) override { Requests.push_back("reset"); }
  void MoveCaretTo(TDoc& doc, const TDocPos& pos) override {
    Requests.push_back("caret " + std::to_string(pos.Par) + "," + std::to_string(pos.Offset) +
                       (doc.Flag(dfKeepView) ? " keep-view" : ""));
  }
  void DropLinesAndPages(TDoc&) override { Requests.push_back("drop"); }
  void ArrangePages(TDoc&) override { Requests.push_back("arrange"); }
  void PaginateToEnd(TDoc&) override { Requests.push_back("paginate"); }
  void LocateCaret(TDoc&) override { Requests.push_back("locate"); }
  int32_t NearestPage(TDoc&) override { return -1; }
  int32_t FirstVisiblePage(TDoc&) override { return -1; }
  TPoint PagePosition(TDoc&, int32_t) override { return {}; }
  bool CaretPageLeft(TDoc&, int32_t&, int32_t&) override { return false; }
  void FitSectionColumns(TDoc&) override { Requests.push_back("fit columns"); }
  int32_t LaidOutPageCount(TDoc&) override { return static_cast<int32_t>(PageSections.size()); }
  int32_t SectionIndexOfPage(TDoc&, int32_t page) override {
    return PageSections[static_cast<size_t>(page)];
  }
  void WidenSectionPageRanges(TDoc&, TSection*) override {}
  void ScrollToCaret(TDoc&, int32_t mode) override {
    Requests.push_back("scroll to caret " + std::to_string(mode));
  }
  bool RangeOnVisiblePage(TDoc&, const TDocRange&) override { return RangesVisible; }
  TRect CaretRect(TDoc&) override { return CaretBox; }

  std::vector<std::string> Requests;
  std::vector<int32_t> PageSections;  // section index of each laid-out page
  bool RangesVisible = true;          // every range is on a visible page
  TRect CaretBox{};                   // the caret rectangle reported
};

class TFakeOptions : public IDocOptions {
 public:
  std::string UserName() const override { return User; }
  int32_t NewDocIndex() const override { return Index; }
  void SetNewDocIndex(int32_t index) override { Index = index; }
  std::string DefaultDocumentFolder() const override { return Folder; }
  void SetViewModeOption(uint8_t mode) override { ViewModeOption = mode; }
  bool HideWhiteSpace() const override { return HideWhite; }
  bool CenteredDraft() const override { return Centered; }
  void PrintPreviewZoom(int32_t& zoom, uint8_t& mode) const override {
    zoom = PreviewZoom;
    mode = PreviewMode;
  }
  void SetPrintPreviewZoom(int32_t zoom, uint8_t mode) override {
    PreviewZoom = zoom;
    PreviewMode = mode;
  }

  std::string User = "Ann Author";
  int32_t Index = 1;
  std::string Folder = "/docs";
  int32_t ViewModeOption = -1;
  bool HideWhite = false;
  bool Centered = false;
  int32_t PreviewZoom = 60;
  uint8_t PreviewMode = zmPercent;
};

class TFakeShell : public IDocShell {
 public:
  IDocWindow* CreateWindow(TDoc&) override { return &Window; }
  bool HasDocumentNamed(const std::string& fileName) const override {
    return Open.count(fileName) != 0;
  }
  std::string TempDocumentsFolder() const override { return "/tmp/qvdocs"; }
  bool IsTerminating() const override { return false; }
  void SetBusy(bool) override {}
  void RefreshMainWindow() override { ++Refreshes; }
  TDoc* SideBySidePartner(TDoc&, int32_t&) override { return nullptr; }
  bool IsActiveDocument(const TDoc&) const override { return true; }

  TNullDocWindow Window;
  std::set<std::string> Open;
  int32_t Refreshes = 0;
};

class TFakeStyles : public IDocStyles {
 public:
  void CreateStyleList(TDoc&) override { ++Created; }
  void AddBuiltinStyles(TDoc&) override { ++BuiltinAdds; }
  void FreeStyleList(TDoc&) override {}
  int32_t Created = 0;
  int32_t BuiltinAdds = 0;
};

// Sentences are whole paragraphs without their mark; the text of a range is its run bytes.
class TFakeTextUnits : public IDocTextUnits {
 public:
  TDocRange SentenceAt(TDoc& doc, const TDocPos& pos) override {
    TDocRange r;
    MakeDocRange(pos.Par, 0, pos.Par, doc.Par(pos.Par)->Length() - 1, r);
    return r;
  }
  std::string RangeText(TDoc& doc, const TDocRange& range) override {
    const TPar* par = doc.Par(range.Start.Par);
    std::string s;
    for (int32_t i = range.Start.Offset; i < range.End.Offset; ++i) {
      const uint8_t c = par->Codes.Data()[i];
      if (c >= 32) s.push_back(static_cast<char>(c));
    }
    return s;
  }
  int32_t NoteReferenceParagraph(TDoc&, int32_t notePar) override {
    const auto it = References.find(notePar);
    return it == References.end() ? -1 : it->second;
  }
  std::map<int32_t, int32_t> References;  // note paragraph -> reference paragraph
};

class TStandIns {
 public:
  TStandIns() {
    layout_ = SetDocLayout(&Layout);
    options_ = SetDocOptions(&Options);
    shell_ = SetDocShell(&Shell);
    styles_ = SetDocStyles(&Styles);
    units_ = SetDocTextUnits(&Units);
  }
  ~TStandIns() {
    SetDocLayout(layout_);
    SetDocOptions(options_);
    SetDocShell(shell_);
    SetDocStyles(styles_);
    SetDocTextUnits(units_);
  }
  TStandIns(const TStandIns&) = delete;
  TStandIns& operator=(const TStandIns&) = delete;

  TFakeLayout Layout;
  TFakeOptions Options;
  TFakeShell Shell;
  TFakeStyles Styles;
  TFakeTextUnits Units;

 private:
  IDocLayout* layout_;
  IDocOptions* options_;
  IDocShell* shell_;
  IDocStyles* styles_;
  IDocTextUnits* units_;
};

// Replaces the document's paragraphs by ones made from the builders, the first count[0] in
// the main text, then the footnotes, endnotes and headers/footers.
inline void SetParagraphs(TDoc& doc, const std::vector<TStreamBuilder>& pars,
                          std::array<int32_t, kStoryCount> counts) {
  for (int32_t i = 0; i < doc.ParCount(); ++i) PutPar(doc.Par(i));
  doc.Paragraphs.Clear();
  for (size_t i = 0; i < pars.size(); ++i) {
    TPar* par = GetPar(&doc);
    par->Format = DefaultParFormat();
    par->Index = static_cast<int32_t>(i);
    pars[i].Into(*par);
    doc.Paragraphs.Add(par);
  }
  doc.StoryCounts = counts;
  doc.SetFlag(dfSectionIndexStale, true);
}

// A paragraph of text ending with a mark, or with a break of the section.
inline TStreamBuilder TextPar(std::string_view text) {
  TStreamBuilder b;
  b.Run(text).Mark();
  return b;
}
inline TStreamBuilder BreakPar(std::string_view text, const TSection& section) {
  TStreamBuilder b;
  b.Run(text).SectionBreak(section);
  return b;
}

// "" when the section list is in document order (the sections of the main text's breaks as
// the breaks come, then the last section, which has none), else what is out of place.
inline std::string SectionOrderError(const TDoc& doc) {
  std::vector<const TSection*> breaks;
  for (int32_t p = 0; p <= doc.MainLastParagraph(); ++p) {
    const TPar* par = doc.Par(p);
    if (par->Length() > 0 && par->Codes.Data()[par->Length() - 1] == pcSectionBreak)
      breaks.push_back(par->SectionBreak());
  }
  if (static_cast<int32_t>(breaks.size()) + 1 != doc.SectionCount())
    return std::to_string(breaks.size()) + " breaks for " + std::to_string(doc.SectionCount()) +
           " sections";
  for (size_t i = 0; i < breaks.size(); ++i)
    if (doc.SectionAt(static_cast<int32_t>(i)) != breaks[i])
      return "section " + std::to_string(i) + " is not the one of break " + std::to_string(i);
  return "";
}

}  // namespace qv::test
