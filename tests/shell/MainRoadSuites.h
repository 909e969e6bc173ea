// The main road's suites: the scripted save and open dialogs with the road itself, and the road
// with the proofing seams over the system's en_US dictionary; shared by the main-road test files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "TestSupport/MessageRecorder.h"
#include "MainRoadFixture.h"
#include "TestSupport/TempDir.h"
#include "docwindow/DocWindowFixture.h"
#include "document/content/ListOperations.h"
#include "document/content/TableEditing.h"
#include "document/editing/Clipboard.h"
#include "document/editing/Editing.h"
#include "document/editing/Paste.h"
#include "document/layout/Caret.h"
#include "document/model/DocPictures.h"
#include "document/model/Styles.h"
#include "formats/rtf/DocumentIO.h"
#include "formats/rtf/FormatServices.h"
#include "foundation/EventSounds.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Units.h"
#include "foundation/Startup.h"
#include "generated/CommandIds.h"
#include "platform/keyboard/VirtualKeys.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/DocTabBar.h"
#include "shell/EditFileCommands.h"
#include "shell/FloatingToolbar.h"
#include "framework/Menus.h"
#include "framework/MessageDialog.h"
#include "framework/SpeedButtons.h"
#include "docwindow/DocForm.h"
#include "shell/HotKeyManager.h"
#include "shell/MainBars.h"
#include "shell/MainForm.h"
#include "shell/FormatCommands.h"
#include "shell/MainSearchHost.h"
#include "shell/StatusBar.h"
#include "proofing/Autocorrect.h"
#include "proofing/ProofingServices.h"
#include "proofing/SpellRuns.h"
#include "proofing/SpellcheckManager.h"
#include "dialogs/AutocorrectDialogs.h"
#include "proofing/AutocorrectDocument.h"
#include "proofing/AutocorrectRuns.h"
#include "document/editing/ActionEntry.h"
#include "dialogs/SpellcheckDialog.h"
#include "dialogs/HyphenationDialogs.h"
#include "document/layout/EditView.h"
#include "proofing/HyphEngine.h"

namespace qv::test {

// The Save As dialog answers with a chosen file; the Open dialog with a list of files.
class TScriptedSaveDialog : public IFormatDialogs {
 public:
  bool ExecuteSaveDialog(TSaveDialog& dialog) override {
    ++Shown;
    if (Answer.empty()) return false;
    dialog.FileName = Answer;
    dialog.Filter = 0;
    return true;
  }
  std::string Answer;
  int32_t Shown = 0;
};

class TScriptedOpenDialog : public IFileCommandServices {
 public:
  bool ChooseDocumentsToOpen(std::vector<std::string>& files, int32_t& format, bool& readOnly) override {
    files = Files;
    format = 7;
    readOnly = ReadOnly;
    return !Files.empty();
  }
  std::vector<std::string> Files;
  bool ReadOnly = false;
  // Command 850's run over the document (the program's is the proofing area's).
  void AutocorrectDocument(TDoc& doc) override {
    if (RunAutocorrect) RunAutocorrect(doc);
  }
  std::function<void(TDoc&)> RunAutocorrect;
  // Command 870's options dialog: the answer given (1 Cancel by default); Manual switches
  // automatic hyphenation off, as the dialog does.
  int32_t ShowHyphenationOptions(THyphenationOptions& options, int32_t) override {
    if (HyphenationAnswer == kHyphOptionsManual) options.AutoHyphenate = 0;
    return HyphenationAnswer;
  }
  int32_t HyphenationAnswer = 1;
  // Command 647's form: Yes.
  bool ConfirmFactorySettings() override {
    ++FactoryAsked;
    return true;
  }
  int32_t FactoryAsked = 0;
};

class MainRoadTest : public MainRoadFixture {
 protected:
  static TMainRoadSetup RoadSetup() {
    TMainRoadSetup setup;
    setup.ListAndTableWorkers = true;
    return setup;
  }
  MainRoadTest() : MainRoadFixture(RoadSetup()) {
    previousFiles_ = SetFileCommandServices(&open_);
    // The dispatcher brings the main window's save dialog; the script replaces it.
    previousDialogs_ = SetFormatDialogs(&save_);
  }
  ~MainRoadTest() override {
    SetFormatDialogs(previousDialogs_);
    SetFileCommandServices(previousFiles_);
  }

  // Loop steps until the virtual clock has moved on by ms; gives their number (bounded).
  int32_t RunLoop(uint32_t ms, int32_t bound = 100000) {
    const uint32_t end = backend_->Now() + ms;
    int32_t steps = 0;
    while (steps < bound && static_cast<int32_t>(backend_->Now() - end) < 0) {
      app_->HandleMessage();
      ++steps;
    }
    return steps;
  }
  TDoc* Active() { return GetActiveDoc(); }

  TScriptedOpenDialog open_;
  IFileCommandServices* previousFiles_ = nullptr;
  TScriptedSaveDialog save_;
  IFormatDialogs* previousDialogs_ = nullptr;
};

// Spelling as one types, as the program's options answer it.
class TSpellingOptions : public IEditOptions {
 public:
  bool GroupUndo() const override { return true; }
  bool UndoAfterSave() const override { return true; }
  bool SpellAsYouType() const override { return true; }
};

// The main road with the proofing seams over the system's en_US dictionary, spelling as one
// types and its marks on, and a document "see the wrod here" in US English.
class MainRoadSpelling : public MainRoadTest {
 protected:
  void SetUp() override {
    if (access((std::string(kSystemHunspellFolder) + "en_US.dic").c_str(), R_OK) != 0)
      GTEST_SKIP() << "the en_US hunspell dictionary is not installed (hunspell-en-us)";
    const std::string folder = dir_.Path("Spellcheck") + "/";
    mkdir(folder.c_str(), 0700);
    AutocorrectManager().ReadStore = [this]() -> TSettingsStorage& { return emptyStore_; };
    AutocorrectManager().CarryOverStoredLanguages = [] { return false; };
    auto spelling = std::make_unique<TSpellcheckManager>(folder, kSystemHunspellFolder);
    spelling->LoadPackages();
    SetSpellcheckManager(std::move(spelling));
    InstallProofing();
    installed_ = true;
    previousEditOptions_ = SetEditOptions(&editOptions_);
    Options().Spellcheck.Flags2 |= 0x180;
    Open("spelling.rtf", "see the wrod here\\par");
  }
  // Opens a US English document of the RTF paragraphs as the active one.
  void Open(const std::string& name, const std::string& paragraphs) {
    const std::string file = dir_.Path(name);
    {
      std::ofstream out(file, std::ios::binary);
      out << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\lang1033 " << paragraphs << "}";
    }
    open_.Files = {file};
    Chord(VK_CONTROL, 'O');
    doc_ = Active();
    ASSERT_NE(doc_, nullptr);
    form_ = dynamic_cast<TDocForm*>(doc_->Window);
    ASSERT_NE(form_, nullptr);
  }
  void TearDown() override {
    if (!installed_) return;
    SetEditOptions(previousEditOptions_);
    if (TDocDispatcher* dispatcher = GetDocDispatcher())
      for (size_t i = dispatcher->Documents.size(); i-- > 0;) dispatcher->CloseDocument(dispatcher->Documents[i], true);
    app_->ProcessMessages();
    UninstallProofing();
    FreeAutocorrectManager();
    FreeSpellcheckGlobals();
  }
  void Caret(int32_t offset) { MoveCaretTo(*doc_, 0, offset, scCollapse, -1); }
  // The captions of the pop-up that the next menu loop shows; Escape closes it.
  std::vector<std::string>& ClosePopupAndKeepCaptions() {
    backend_->Script([this] {
      captions_.clear();
      if (TPopupMenu* menu = MergedPopupMenu())
        for (int32_t i = 0; i < menu->Items()->GetCount(); ++i) captions_.push_back(menu->Items()->GetItem(i)->Caption());
      backend_->PressKey(VK_ESCAPE);
    });
    return captions_;
  }
  static bool Lists(const std::vector<std::string>& captions, const std::string& caption) {
    return std::find(captions.begin(), captions.end(), caption) != captions.end();
  }

  TSettingsStorage emptyStore_;
  TSpellingOptions editOptions_;
  IEditOptions* previousEditOptions_ = nullptr;
  bool installed_ = false;
  TDoc* doc_ = nullptr;
  TDocForm* form_ = nullptr;
  std::vector<std::string> captions_;
  inline static uint32_t ticks_ = 1000;
  static uint32_t SpellingTicks() { return ticks_; }
};

// The dialog of class F that a modal loop shows.
template <class F>
F* ShownDialog() {
  TList& stack = Application()->ModalStack();
  for (int32_t i = stack.Count() - 1; i >= 0; --i)
    if (auto* form = dynamic_cast<F*>(stack.GetAs<TForm>(i))) return form;
  return dynamic_cast<F*>(Application()->ActiveForm);
}

}  // namespace qv::test
