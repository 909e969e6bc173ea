// TRevealPanel: the Reveal formatting page of the Control Board: a scope box, the report box
// with the direct-formatting report or the steps of comparing two fragments (RevealReport.h,
// RevealDirectReport.h), and the actions behind the report's links.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Controls.h"
#include "panels/ControlBoard.h"
#include "panels/ReportPage.h"
#include "panels/RevealDirectReport.h"

namespace qv {

class TComboBox;
class TDoc;
class TLabel;
class THyperBox;
struct THyperBoxHLink;

// The comparison's message when OK is pressed again on the first fragment.
inline constexpr const char* kSameCompareSelection = "Please make a selection different from the first recorded selection.";

class TRevealPanel : public TReportPage {
  QV_PUBLISHED(TRevealPanel)

 public:
  explicit TRevealPanel(TComponent* owner);
  ~TRevealPanel() override;

  TLabel* TitleLabel = nullptr;
  TComboBox* ScopeBox = nullptr;
  TLabel* CompareLabel = nullptr;
  bool Filled = false;
  // What the last report's links stand for.
  TRevealFragments Fragments;

  void LayoutControls(int32_t width, int32_t height) override;
  // The scope (0 document, 1 header, 2 footer, 3 selection, 4 cursor position).
  int32_t GetScope(TDoc& doc) const;
  // The ranges a link stands for (empty when none).
  std::vector<TDocRange> GetLinkFragment(TDoc& doc, int32_t id, int32_t id2) const;
  // The board's refresh: the scope box, the comparison label and the report.
  void RefreshFormattingPage(TDoc* doc);
  // The report the page shows for the document (built anew, or the last one while nothing it
  // reads changed).
  std::string ReportFor(TDoc& doc);
  void ScopeChange();
  void LinkClick(const THyperBoxHLink& link, TPoint point);
  void MenuCommand(int32_t command);
  std::string LinkHint(TDoc& doc, int32_t id, int32_t id2) const;
  static int32_t LinkCursor(int32_t id) { return id >= 0 && id <= 6 ? 1 : 20; }
  void HoverChanged();
  // The preview of the link under the mouse (nullptr: none): its fragment shown in the
  // document while previews are on and the program is active; else none.
  void PreviewLink(const THyperBoxHLink* link);
  // Forgets the cached report (the next refresh builds it again).
  void ClearReport();

 private:
  void SelectFragment(TDoc& doc, const std::vector<TDocRange>& ranges, bool lock);
  void RemoveDirect(TDoc& doc, const std::vector<TDocRange>& ranges, bool font, int32_t runId2);
  void FoldIntoStyle(TDoc& doc, const std::vector<TDocRange>& ranges, bool font, int32_t runId2);
  void EditFont(TDoc& doc, const std::vector<TDocRange>& ranges, bool goTo);
  void EditParagraph(TDoc& doc, const std::vector<TDocRange>& ranges, bool goTo);
  void ChangeLanguage(TDoc& doc, const std::vector<TDocRange>& ranges);
  // Deletes the styles quietly with the styles based on them, as one style-list step.
  void DeleteStyles(TDoc& doc, const std::vector<int32_t>& styles);
  void CompareOk(TDoc& doc);
  void ApplyCompared(TDoc& doc, int32_t fragment);

  TDoc* doc_ = nullptr;
  // The cached report and what it was built from.
  std::string cachedReport_;
  TDoc* cachedDoc_ = nullptr;
  uint32_t cachedSerial_ = 0;
  std::string cachedKey_;
  // The run (key) whose fragment list a 7000 link opened, per document.
  std::vector<std::pair<const TDoc*, std::string>> listed_;
  // The fragment of the run behind each listed range (for 10000 and 10200).
};

// The page's case of MakeBoardPage.
TBoardPageHooks MakeRevealPage(TControlBoard& board, TPanel& panel);

}  // namespace qv
