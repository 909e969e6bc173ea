#include "shell/MainSearchHost.h"

#include "document/model/Document.h"
#include "framework/Forms.h"
#include "framework/Controls.h"
#include "platform/window/Window.h"
#include "shell/CommandManager.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

// The search's host over the application object: the queued messages run with the document
// marked busy. Esc is held as the program's hot key from the first run on, so that a press
// between two runs waits in the queue as the hot key and cannot reach a control; while the
// messages run, the long-operation flag lets the main window turn it into the cancel request
// the search reads. Esc stays held after the search: a later press reaches the main window,
// which gives the key up and hands it to the focused control.
class TMainSearchHost final : public ISearchHost {
 public:
  uint32_t TickCount() override { return win::GetTickCount(); }
  void PumpMessages(TDoc& doc) override {
    TApp* app = Application();
    ICommandManager& commands = CommandManager();
    HotKeyManager().RegisterEscapeKey();
    doc.PushFlagOn(kBusyFlag);
    const bool wasCancellable = commands.HasFlag(cmfCancellable);
    commands.AddFlags(cmfCancellable);
    struct TUndo {
      TDoc& Doc;
      ICommandManager& Commands;
      bool WasCancellable;
      ~TUndo() {
        if (!WasCancellable) Commands.RemoveFlags(cmfCancellable);
        Doc.PopFlag();
      }
    } undo{doc, commands, wasCancellable};
    if (app) app->ProcessMessages();
  }
  // The main window's progress bar, while a run shows one.
  void SetProgress(int32_t value) override {
    if (TMainForm* form = GetMainForm(); form && form->ShowingProgress()) form->SetProgress(value);
  }

 private:
  static constexpr int32_t kBusyFlag = 120;
};

}  // namespace

ISearchHost& MainSearchHost() {
  static TMainSearchHost host;
  return host;
}

}  // namespace qv
