#include "app/Updates.h"

#include <algorithm>
#include <thread>

#include "dialogs/CheckUpdateForm.h"
#include "document/editing/EditServices.h"
#include "foundation/Startup.h"
#include "foundation/Constant.h"
#include "foundation/Download.h"
#include "foundation/OptionsHolder.h"
#include "foundation/Settings.h"
#include "platform/http/Http.h"
#include "services/HttpDownloader.h"
#include "services/UpdateCheck.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

std::string gUpdateHost, gSpellcheckerHost;

TUpdateCheckHooks ProgramUpdateHooks() {
  TUpdateCheckHooks hooks;
  hooks.Host = gUpdateHost;
  return hooks;
}

// The bottom of the main window's parts: the update check when due; everything else as the
// defaults (or a part installed before) answer.
class TUpdateWindowParts : public IMainWindowParts {
 public:
  IMainWindowParts* Previous = nullptr;
  IMainWindowParts& P() const {
    static IMainWindowParts none;
    return Previous ? *Previous : none;
  }
  void RunUpdateCheckWhenDue() override { RunUpdateCheckWhenDue(ProgramUpdateHooks()); }
  bool CustomizingToolbars() const override { return P().CustomizingToolbars(); }
  std::string ProjectFileName() const override { return P().ProjectFileName(); }
  bool WriteProject() override { return P().WriteProject(); }
  bool RestartRequested() const override { return P().RestartRequested(); }
  void StartQuickPersonalization() override { P().StartQuickPersonalization(); }
  void SetDocumentCaption(TDoc& doc, const std::string& caption) override { P().SetDocumentCaption(doc, caption); }
  void EmergencySave(TDoc& doc, const std::string& fileName) override { P().EmergencySave(doc, fileName); }
  bool ClipLibraryHasNodes() override { return P().ClipLibraryHasNodes(); }
  void RefreshClipLibraryPreview() override { P().RefreshClipLibraryPreview(); }
  void MarkClipLibraryForRescan() override { P().MarkClipLibraryForRescan(); }
  void CustomizeToolbarsIdle() override { P().CustomizeToolbarsIdle(); }
  bool ControlBoardListSelectionChanged() override { return P().ControlBoardListSelectionChanged(); }

 private:
  static void RunUpdateCheckWhenDue(TUpdateCheckHooks hooks) { qv::RunUpdateCheckWhenDue(std::move(hooks)); }
};

TUpdateWindowParts gUpdateWindowParts;

// A download's progress on the status bar (option 0x20), in hundredths of the length, only
// for downloads on the user-interface thread and while no other work shows its progress.
struct TStatusDownloadProgress {
  int64_t Maximum = 0;
  int32_t Shown = -1;  // -1: not showing
};
TStatusDownloadProgress gStatusProgress;

THttpDownloader::THooks ProgramDownloadHooks() {
  THttpDownloader::THooks hooks;
  auto shell = []() -> IEditShell* {
    return std::this_thread::get_id() == MainThreadId() ? EditShell() : nullptr;
  };
  hooks.StatusProgressStart = [shell](int64_t maximum) {
    IEditShell* s = shell();
    if (!s) return;
    if (gStatusProgress.Shown >= 0) s->EndProgress(false);
    gStatusProgress = {};
    if (s->ShowingProgress()) return;
    gStatusProgress.Maximum = maximum;
    gStatusProgress.Shown = 0;
    s->BeginProgress(std::string(), 100);
  };
  hooks.StatusProgressPosition = [shell](int64_t position) {
    IEditShell* s = shell();
    if (!s || gStatusProgress.Shown < 0 || gStatusProgress.Maximum <= 0) return;
    const int32_t percent = static_cast<int32_t>(std::min<int64_t>(100, position * 100 / gStatusProgress.Maximum));
    for (; gStatusProgress.Shown < percent; ++gStatusProgress.Shown) s->StepProgress();
  };
  hooks.StatusProgressEnd = [shell] {
    IEditShell* s = shell();
    if (!s || gStatusProgress.Shown < 0) return;
    s->EndProgress(true);
    gStatusProgress = {};
  };
  return hooks;
}

}  // namespace

void InstallProgramDownloads() {
  if (!SwitchPresent(swDontLoadSettings)) {
    TSettingsStorage& store = OptionsHolder().ReadStorage();
    store.OpenSection("Web Addresses");
    gUpdateHost = store.ReadString(kUpdateHostSetting, std::string());
    gSpellcheckerHost = store.ReadString(kSpellcheckerHostSetting, std::string());
    // A host that would change the address's meaning counts as none.
    if (!platform::http::IsPlainHostName(gUpdateHost)) gUpdateHost.clear();
    if (!platform::http::IsPlainHostName(gSpellcheckerHost)) gSpellcheckerHost.clear();
  }
  static THttpDownloader downloader(platform::http::CurlTransport(), ProgramDownloadHooks());
  SetDownloader(&downloader);
  static bool partsInstalled = false;
  if (!partsInstalled) {
    gUpdateWindowParts.Previous = SetMainWindowParts(&gUpdateWindowParts);
    partsInstalled = true;
  }
}

const std::string& ProgramUpdateHost() { return gUpdateHost; }
const std::string& ProgramSpellcheckerHost() { return gSpellcheckerHost; }

void RunProgramUpdateCheck() { RunUpdateCheck(ProgramUpdateHooks()); }

void FinishProgramUpdate() { InstallUpdatedFiles(ProgramUpdateFolders()); }

}  // namespace qv
