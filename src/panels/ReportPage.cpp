#include "panels/ReportPage.h"

#include "framework/StandardControls.h"
#include "panels/HyperBox.h"
#include "shell/CommandShell.h"
#include "shell/MainForm.h"
#include "shell/ToolbarImages.h"

namespace qv {

TReportPage::TReportPage(TComponent* owner) : TCustomControl(owner) {
  Font().ApplyFaceName("Arial");
  SetColor(ToolbarColors().BackColor);
}

TLabel* TReportPage::AddBoldLabel(const char* caption) {
  auto* label = new TLabel(this);
  label->SetCaption(caption);
  label->Font().ApplyFaceName("Arial");
  label->Font().ApplyStyleBits(fsBold);
  label->SetParent(this);
  return label;
}

THyperBox* TReportPage::AddReportBox() {
  ReportBox = new THyperBox(this);
  ReportBox->BackColor = ToolbarColors().BackColor;
  ReportBox->SetParent(this);
  if (TMainForm* main = GetMainForm()) ReportBox->SetPopupMenu(main->ResourcePopupMenu("HYPERBOX"));
  return ReportBox;
}

void TReportPage::Paint() {
  Canvas().Brush().ApplyColor(Color());
  Canvas().FillRectangle(TRect{0, 0, Width(), Height()});
}

void TReportPage::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  const bool resized = width != Width() || height != Height();
  TCustomControl::SetBounds(left, top, width, height);
  if (!resized) return;
  if (CommandShell().ActiveDoc())
    LayoutControls(width, height);
  else
    LayoutPending = true;
}

}  // namespace qv
