// The program's main road on the headless window system, shared by the suites that drive it:
// a private home and program folder, the formats' document I/O and the style manager, the
// editing workers, the command manager with the File/Edit commands and the hot-key manager,
// the main window with its seams and key routing, and the real document dispatcher. Keys are
// injected through the headless backend; each helper lets the messages and one idle pass run.
#pragma once

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "docwindow/DocWindowFixture.h"
#include "document/content/ListOperations.h"
#include "document/content/TableEditing.h"
#include "document/editing/Editing.h"
#include "document/model/Styles.h"
#include "formats/rtf/DocumentIO.h"
#include "formats/rtf/FormatServices.h"
#include "foundation/EventSounds.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Startup.h"
#include "shell/CommandManager.h"
#include "shell/DocDispatcher.h"
#include "shell/EditFileCommands.h"
#include "shell/HotKeyManager.h"
#include "shell/MainBars.h"
#include "shell/MainForm.h"
#include "shell/ViewWindowCommands.h"

namespace qv::test {

// The event sounds the road plays, noted in order.
class TMainRoadSounds : public IEventSounds {
 public:
  void Play(int32_t event) override { Played.push_back(event); }
  std::vector<int32_t> Played;
};

// What a suite adds to the road.
struct TMainRoadSetup {
  bool ListAndTableWorkers = false;
  bool ViewCommands = false;  // the insert, view, window and help commands
  bool Bars = false;          // the command-bar band, the document bar and the status bar
  TRect Bounds{0, 0, 900, 700};
  bool IdlePassAtStart = false;  // the set-up ends with one idle pass, not only the messages
  // Runs after the options are saved and before the main window is made (view options ...).
  std::function<void()> BeforeMainWindow;
};

class MainRoadFixture : public DocWindowTest {
 protected:
  explicit MainRoadFixture(const TMainRoadSetup& setup) : setup_(setup) {
    const char* home = std::getenv("QV_HOME");
    savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
    ForceFolders(dir_.Path("bin"));
    InitProgramFolders(dir_.Path("bin/quorvane"), false);
    savedOptions_ = Options();
    if (setup_.BeforeMainWindow) setup_.BeforeMainWindow();
    previousIO_ = SetDocumentIO(&FormatsDocumentIO());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    RegisterEditingWorkers();
    if (setup_.ListAndTableWorkers) {
      RegisterListWorkers();
      RegisterTableWorkers();
    }
    previousSounds_ = SetEventSounds(&sounds_);
    previousHotKeys_ = SetHotKeyManager(&HotKeys());
    InstallCommandManager(&manager_);
    InstallEditFileCommands();
    if (setup_.ViewCommands) InstallViewWindowCommands();
    SetStartupFlag(false);
    main_ = new TMainForm(nullptr);
    app_->SetMainForm(main_);
    InstallMainWindowSeams(*main_);
    RouteMainWindowKeys(*main_);
    if (setup_.Bars) InstallMainBars(*main_);
    CreateDocDispatcher();
    main_->SetBounds(setup_.Bounds.Left, setup_.Bounds.Top, setup_.Bounds.Width(), setup_.Bounds.Height());
    main_->Show();
    win::SetForegroundWindow(main_->Handle());
    win::SetFocus(main_->Handle());
    if (setup_.IdlePassAtStart)
      Settle();
    else
      app_->ProcessMessages();
  }
  ~MainRoadFixture() override {
    if (TDocDispatcher* dispatcher = GetDocDispatcher())
      for (size_t i = dispatcher->Documents.size(); i-- > 0;) dispatcher->CloseDocument(dispatcher->Documents[i], true);
    app_->ProcessMessages();
    FreeDocDispatcher();
    if (setup_.Bars) UninstallMainBars();
    UninstallMainWindowSeams();
    app_->SetMainForm(nullptr);
    delete main_;
    app_->ProcessMessages();
    if (setup_.ViewCommands) UninstallViewWindowCommands();
    UninstallEditFileCommands();
    InstallCommandManager(nullptr);
    SetCommandManager(&commands_);
    SetHotKeyManager(previousHotKeys_);
    SetEventSounds(previousSounds_);
    SetDocStyles(previousStyles_);
    SetDocumentIO(previousIO_);
    Options() = savedOptions_;
    if (setup_.Bars) OptionsHolder().ApplyViewFlags(OptionsHolder().Data().NormalViewFlags);
    if (savedHome_)
      setenv("QV_HOME", savedHome_->c_str(), 1);
    else
      unsetenv("QV_HOME");
    InitProgramFolders();
  }
  // The messages, then one idle pass of the main window.
  void Settle() {
    app_->ProcessMessages();
    main_->IdleHandler();
    app_->ProcessMessages();
  }
  void Key(uint8_t vk) {
    backend_->PressKey(vk);
    Settle();
  }
  void Chord(uint8_t modifier, uint8_t vk) {
    backend_->InjectKey(modifier, true);
    backend_->PressKey(vk);
    backend_->InjectKey(modifier, false);
    Settle();
  }
  void Type(const std::string& text) {
    for (char c : text) Key(static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  }
  // The document's text, paragraphs joined by "|".
  static std::string Text(TDoc& doc) {
    std::string text;
    for (int32_t p = 0; p < doc.ParCount(); ++p) {
      if (p > 0) text += '|';
      text += doc.RangeText({{p, 0, 0, 0}, {p, doc.ParLength(p) - 1, 0, 0}});
    }
    return text;
  }

  TMainRoadSetup setup_;
  TTestDir dir_;
  std::optional<std::string> savedHome_;
  TOptions savedOptions_;
  TMainRoadSounds sounds_;
  IEventSounds* previousSounds_ = nullptr;
  IHotKeyManager* previousHotKeys_ = nullptr;
  TCommandManager manager_;
  TMainForm* main_ = nullptr;
  IDocumentIO* previousIO_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
};

}  // namespace qv::test
