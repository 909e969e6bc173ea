// TReportPage: what the Control Board's report pages (Sections, Reveal formatting) share: Arial
// on the bars' colour, bold captions, a report box with the report pop-up menu, and a layout
// put off while no document is active (the report's lines need one).
#pragma once

#include <cstdint>

#include "framework/Controls.h"

namespace qv {

class TLabel;
class THyperBox;

class TReportPage : public TCustomControl {
 public:
  explicit TReportPage(TComponent* owner);

  THyperBox* ReportBox = nullptr;
  // The size changed while no document was active: the next refresh lays the page out.
  bool LayoutPending = false;

  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  virtual void LayoutControls(int32_t width, int32_t height) = 0;

 protected:
  void Paint() override;
  // A caption in bold Arial.
  TLabel* AddBoldLabel(const char* caption);
  // The report box on the bars' colour, with the report pop-up menu; the page sets its links.
  THyperBox* AddReportBox();
};

}  // namespace qv
