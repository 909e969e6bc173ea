/*
 * Turns requests that name a document into calls on its window, its header/footer editor or its
 * painter; the class adds no state, and ActivateWindow does the form lookup itself.
 */
#include "docwindow/FieldShell.h"

#include "docwindow/DocForm.h"
#include "document/editing/HeaderFooter.h"
#include "document/layout/WindowPaint.h"
#include "platform/window/Mdi.h"

namespace qv {

void TDocFieldShell::LeaveHeaderFooterEditing(TDoc& doc) {
  if (doc.IsHeaderFooterEdited()) EditHeaderFooter(doc, false, 0, TDocPos{kMixed, 0, 0, 0});
}

void TDocFieldShell::RefreshHeaderFooterEditing(TDoc& doc) {
  qv::RefreshHeaderFooterEditing(doc);
}

void TDocFieldShell::ActivateWindow(TDoc& doc) {
  auto* form = dynamic_cast<TDocForm*>(doc.Window);
  if (!form || !form->HandleAllocated()) return;
  if (form->FormStyle() == fsMDIChild) {
    TApp* app = Application();
    TForm* frame = app ? app->MainForm() : nullptr;
    if (frame && frame->ClientHandle()) {
      // The MDI client window, not the child, handles WM_MDIACTIVATE; without a main form or
      // client handle control falls through to BringToFront.
      win::SendMessageA(frame->ClientHandle(), win::WM_MDIACTIVATE, form->Handle().Value, 0);
      return;
    }
  }
  form->BringToFront();
}

void TDocFieldShell::Redraw(TDoc& doc) {
  qv::Redraw(doc);
}

TDocFieldShell& DocFieldShell() {
  static TDocFieldShell shell;
  return shell;
}

}  // namespace qv
