// What field updates and link navigation ask of the document windows: leaving and refreshing
// header/footer editing, bringing a document's window to the front and redrawing it.
#pragma once

#include "document/content/FieldUpdate.h"

namespace qv {

class TDocFieldShell : public IFieldShell {
 public:
  void LeaveHeaderFooterEditing(TDoc& doc) override;
  void RefreshHeaderFooterEditing(TDoc& doc) override;
  void ActivateWindow(TDoc& doc) override;
  void Redraw(TDoc& doc) override;
};

// The process-wide instance that start-up installs.
TDocFieldShell& DocFieldShell();

}  // namespace qv
