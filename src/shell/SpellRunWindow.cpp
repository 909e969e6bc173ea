// The spellcheck runs' calls on the main window and the document windows.
#include "docwindow/DocForm.h"
#include "document/layout/Caret.h"
#include "platform/window/Window.h"
#include "proofing/SpellRuns.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

// The dialogs that the main window does not show go to the answers installed before (by
// default: cancel, decline).
class TSpellRunWindow : public ISpellRunUi {
 public:
  ISpellRunUi* Previous = nullptr;

  TSpellDialogAnswer SpellcheckDialog(TDoc& doc, const std::string& word, const TStringList& suggestions,
                                      bool doubled, TSpellchecker& checker) override {
    return Previous ? Previous->SpellcheckDialog(doc, word, suggestions, doubled, checker) : TSpellDialogAnswer{};
  }
  bool ChooseLanguage(const std::string& caption, uint32_t& lcid) override {
    return Previous && Previous->ChooseLanguage(caption, lcid);
  }
  bool OfferDownload(uint32_t lcid) override { return Previous && Previous->OfferDownload(lcid); }
  // The spelling pop-up's Spellcheck item checks its one word (the command manager's flag).
  bool SingleWordMode() override {
    return (CommandManager().Flags() & cmfSpellcheckOneWord) != 0 || (Previous && Previous->SingleWordMode());
  }
  bool ApplicationActive() override { return !Previous || Previous->ApplicationActive(); }
  bool CompletionExcluded() override { return Previous && Previous->CompletionExcluded(); }
  // Every open document whose check has started is read again from its start; the idle pass
  // wakes the background check for it.
  void RestartDocumentChecks() override {
    if (TDocDispatcher* dispatcher = GetDocDispatcher())
      for (TDoc* doc : dispatcher->Documents) {
        if (!doc || doc->SpellCheckState == kDocSpellNotStarted) continue;
        doc->SpellCheckState = kDocSpellRunning;
        doc->SpellProgress = {0, 0};
        doc->SpellRestartPar = 0;
        doc->SpellRestartPos = 0;
      }
    if (TMainForm* form = GetMainForm()) form->InvalidateUI();
  }
  void RepaintCurrentDocument() override {
    if (TDoc* doc = CommandShell().ActiveDoc())
      if (doc->Window) doc->Window->Repaint();
  }

  // The busy marks of a run: the wait cursor, and the document's own cursor afterwards.
  void SetBusy(bool busy) override {
    if (TMainForm* form = GetMainForm()) busy ? form->ShowWaitCursor() : form->RestoreDocCursor();
  }
  // The document window's keyboard context menu at the caret: over a flagged word it is
  // the spelling pop-up.
  void OpenSpellingPopup(TDoc& doc) override {
    auto* form = dynamic_cast<TDocForm*>(doc.Window);
    if (!form || !form->IsReady()) return;
    // The runs move the caret without showing it: the menu goes where the word can be seen.
    ScrollCaretIntoView(doc);
    form->Perform(win::WM_CONTEXTMENU, form->Handle().Value, static_cast<LPARAM>(-1));
  }
  void CloseMainWindow() override {
    if (TMainForm* form = GetMainForm()) form->Close();
  }
  // The runs set the caret's position alone: it is located and its point computed first.
  void ScrollCaretIntoView(TDoc& doc) override {
    if (!dynamic_cast<TDocForm*>(doc.Window) || doc.Caret.Par < 0 || doc.Caret.Par >= doc.ParCount()) return;
    LocatePosition(doc, doc.Caret, false);
    UpdateCaretShape(doc);
    ComputeCaretPoint(doc);
    ScrollToCaret(doc, 0);
  }
};

TSpellRunWindow gSpellRunWindow;
bool gSpellRunWindowInstalled = false;

}  // namespace

void InstallSpellRunWindow() {
  if (gSpellRunWindowInstalled) return;
  gSpellRunWindowInstalled = true;
  gSpellRunWindow.Previous = SetSpellRunUi(&gSpellRunWindow);
}

void UninstallSpellRunWindow() {
  if (!gSpellRunWindowInstalled) return;
  gSpellRunWindowInstalled = false;
  SetSpellRunUi(gSpellRunWindow.Previous);
  gSpellRunWindow.Previous = nullptr;
}

}  // namespace qv
