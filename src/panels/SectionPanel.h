// TSectionPanel: the Sections page of the Control Board: the list of the active document's
// sections and the report of the highlighted one (SectionReport.h) in a report box, whose
// links open the section dialogs, switch page options and create, view and delete headers
// and footers.
#pragma once

#include <cstdint>
#include <string>

#include "framework/Controls.h"
#include "panels/ControlBoard.h"
#include "panels/ReportPage.h"

namespace qv {

class TDoc;
class TField;
class TLabel;
class TListBox;
class THyperBox;
struct THyperBoxHLink;

class TSectionPanel : public TReportPage {
  QV_PUBLISHED(TSectionPanel)

 public:
  explicit TSectionPanel(TComponent* owner);
  ~TSectionPanel() override;

  TLabel* SectionsLabel = nullptr;
  TListBox* SectionList = nullptr;
  TLabel* PropertiesLabel = nullptr;
  // The next refresh fills the list again.
  bool ForceListRebuild = false;

  // Brings the list and the report up to date with the document (nothing without one).
  void RefreshSectionsPage(TDoc* doc);
  void LayoutControls(int32_t width, int32_t height) override;
  // The highlighted section's index, -1 none.
  int32_t HighlightedSection() const;
  // A click in the list: the clicked section becomes the highlighted one.
  void ListClick();
  // The list's hover preview of the section under a client point of the list.
  void HoverPreview(int32_t x, int32_t y);
  // The report box's link click (the action of the link's id).
  void LinkClick(const THyperBoxHLink& link, TPoint point);
  // "Expand All" (6590) and "Collapse All" (6591).
  void MenuCommand(int32_t command);
  // The report's hint of a link id ("" none).
  static std::string LinkHint(int32_t id, int32_t id2);
  // The cursor over a link id: the arrow for the group boxes and check boxes, else the finger.
  static int32_t LinkCursor(int32_t id);


 private:
  void HeaderFooterAction(TDoc& doc, int32_t slot, int32_t action);
  void ToggleSetupFlag(TDoc& doc, int32_t id);
  TDoc* doc_ = nullptr;
  int32_t highlighted_ = -1;
};

// The page's hooks for the board.
TBoardPageHooks MakeSectionsPage(TControlBoard& board, TPanel& panel);
// The text of a header or footer copied into a document of its own (no window) and shown in
// the borderless preview window.
void PreviewHeaderFooterText(TDoc& doc, TField& headerFooter);

}  // namespace qv
