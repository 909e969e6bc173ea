// The sizable edge of a control: the zone, dragging the edge with an inverted line and a size
// tip, release, cancel and double click.
#include "framework/Forms.h"

namespace qv {

uint8_t TControl::EdgeSideInEffect() const {
  return Edge.EdgeSide != 0 ? Edge.EdgeSide : static_cast<uint8_t>(Align());
}

bool TControl::InEdgeZone(int32_t, bool) const { return false; }

bool TControl::StartEdgeDrag(int32_t) { return false; }

void TWinControl::ResizeEdge(TWinControl*, int32_t, bool) {}

int32_t TWinControl::EdgeAskedWidth(int32_t) const { return Width(); }

void TWinControl::WMMouseMove(TMessageRecord& message) { Inherited(ClassMessages(), message); }

void TWinControl::WMLButtonUp(TMessageRecord& message) { Inherited(ClassMessages(), message); }

void TWinControl::WMLButtonDblClk(TMessageRecord& message) { Inherited(ClassMessages(), message); }

void TWinControl::WMRButtonDown(TMessageRecord& message) { Inherited(ClassMessages(), message); }

void TWinControl::WMCancelMode(TMessageRecord& message) { Inherited(ClassMessages(), message); }

}  // namespace qv
