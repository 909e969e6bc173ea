// The document dispatcher with the main window and real document windows on the headless
// window system: restored safe copies captioned "(restored)" and refused ones moved to the
// trash, the document tab bar following opens and closes at once, the clip bank hidden on close
// and shown again as a document window, maximised new windows, the template chooser in the
// templates folder with its own preview mode, and the main window's extended file dialogs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "TestSupport/CurrentFolder.h"
#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "docwindow/DocForm.h"
#include "docwindow/DocWindowFixture.h"
#include "document/editing/Clipboard.h"
#include "document/model/DocFlags.h"
#include "document/model/Styles.h"
#include "formats/rtf/DocumentIO.h"
#include "formats/rtf/FormatServices.h"
#include "formats/rtf/LoadContext.h"
#include "formats/web/EbookDialog.h"
#include "foundation/Constant.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "platform/clipboard/DragDrop.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/ComboBoxClass.h"
#include "shell/CommandShell.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Startup.h"
#include "generated/CommandIds.h"
#include "framework/commdlg/CommDlg.h"
#include "shell/CommandManager.h"
#include "shell/DocDispatcher.h"
#include "shell/DocTabBar.h"
#include "shell/EditFileCommands.h"
#include "shell/FileDialogs.h"
#include "shell/FilePreview.h"
#include "shell/MainBars.h"
#include "shell/MainForm.h"

namespace qv::test {
namespace {

class DispatcherWindowsTest : public DocWindowTest {
 protected:
  DispatcherWindowsTest() {
    for (const char* name : {"QV_HOME"}) {
      const char* value = std::getenv(name);
      savedEnv_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
    ForceFolders(dir_.Path("bin"));
    InitProgramFolders(dir_.Path("bin/quorvane"), false);
    savedOptions_ = Options();
    Options().Internal.OpenDlgSize = 0;
    previousIO_ = SetDocumentIO(&FormatsDocumentIO());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    InstallCommandManager(&manager_);
    SetStartupFlag(false);
    main_ = new TMainForm(nullptr);
    app_->SetMainForm(main_);
    InstallMainWindowSeams(*main_);
    CreateDocDispatcher();
    main_->SetBounds(0, 0, 900, 700);
    main_->Show();
    win::SetForegroundWindow(main_->Handle());
    app_->ProcessMessages();
  }
  ~DispatcherWindowsTest() override {
    if (TDocDispatcher* dispatcher = GetDocDispatcher())
      for (size_t i = dispatcher->Documents.size(); i-- > 0;) dispatcher->CloseDocument(dispatcher->Documents[i], true);
    app_->ProcessMessages();
    if (MainBars()) UninstallMainBars();
    FreeDocDispatcher();
    UninstallMainWindowSeams();
    app_->SetMainForm(nullptr);
    delete main_;
    app_->ProcessMessages();
    InstallCommandManager(nullptr);
    SetCommandManager(&commands_);
    SetDocStyles(previousStyles_);
    SetDocumentIO(previousIO_);
    Options() = savedOptions_;
    for (const auto& [name, value] : savedEnv_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    InitProgramFolders();
  }
  TDocDispatcher& D() { return *GetDocDispatcher(); }
  std::string Rtf(const std::string& name, const std::string& text) {
    const std::string path = dir_.Path(name);
    WriteFile(path, "{\\rtf1\\ansi " + text + "\\par}");
    return path;
  }
  static TDocForm* FormOf(TDoc& doc) { return dynamic_cast<TDocForm*>(doc.Window); }
  // The running file dialog's "Files of type" / "Save as type" rows and the chosen one.
  static std::vector<std::string> TypeRows(int32_t& chosen) {
    const win::HWND combo = ForegroundDialogItem(commdlg::kIdTypeCombo);
    std::vector<std::string> rows;
    const int32_t count = static_cast<int32_t>(win::SendMessageA(combo, win::CB_GETCOUNT, 0, 0));
    for (int32_t i = 0; i < count; ++i) {
      char text[256] = {};
      win::SendMessageA(combo, win::CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      rows.push_back(text);
    }
    chosen = static_cast<int32_t>(win::SendMessageA(combo, win::CB_GETCURSEL, 0, 0));
    return rows;
  }
  static void PressDialogButton(int id, const std::string& name = "") {
    if (!name.empty()) win::SetWindowTextA(ForegroundDialogItem(commdlg::kIdFileNameEdit), name.c_str());
    win::SendMessageA(win::GetForegroundWindow(), win::WM_COMMAND, id,
                      static_cast<LPARAM>(ForegroundDialogItem(id).Value));
  }

  // The file dialogs and the template commands change the current folder.
  TKeepCurrentFolder keepCurrentFolder_;
  TTestDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
  TOptions savedOptions_;
  TCommandManager manager_;
  TMainForm* main_ = nullptr;
  IDocumentIO* previousIO_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
};

TEST_F(DispatcherWindowsTest, RestoredSafeCopiesAreCaptionedAndRefusedOnesGoToTheTrash) {
  std::string temp = TempFolder();
  AddTrailingBackslash(temp);
  WriteFile(temp + "~Qvn1.qvd", "{\\rtf1 unsaved work\\par}");
  ASSERT_TRUE(D().FindSafeCopies());
  TMessageRecorder messages;
  messages.Answer(mrYes);
  D().StartUp();
  ASSERT_EQ(messages.Calls.size(), 1u);
  EXPECT_NE(messages.Calls[0].Text.find("Safe Copies (1)"), std::string::npos);
  ASSERT_EQ(D().Documents.size(), 1u);
  TDoc& restored = *D().Documents[0];
  EXPECT_TRUE(restored.Flag(dfRestored));
  ASSERT_NE(FormOf(restored), nullptr);
  const std::string caption = FormOf(restored)->GetCaption();
  EXPECT_EQ(caption.substr(caption.size() - std::string(" (restored)").size()), " (restored)") << caption;

  // Refused: the copy is not deleted but moved to the trash, and not offered again.
  WriteFile(temp + "~Qvn2.qvd", "{\\rtf1 other work\\par}");
  ASSERT_TRUE(D().FindSafeCopies());
  ASSERT_EQ(D().SafeCopies->GetCount(), 1);  // the open document's copy is held, not offered
  messages.Answer(mrNo);
  D().StartUp();
  EXPECT_FALSE(FileExistsPlain(temp + "~Qvn2.qvd"));
  EXPECT_TRUE(FileExistsPlain(dir_.Path("home/.local/share/Trash/files/~Qvn2.qvd")));
  EXPECT_FALSE(D().FindSafeCopies());
}

// The clip bank open at the last exit is shown again once the user pauses, not during start-up.
TEST_F(DispatcherWindowsTest, TheClipBankOfTheLastExitIsShownAtTheFirstIdlePass) {
  Options().View.RaviziBank = true;
  main_->ClipBankDisplayPending = false;
  D().StartUp();
  EXPECT_TRUE(main_->ClipBankDisplayPending);
  main_->ClipBankDisplayPending = false;
  Options().View.RaviziBank = false;
  D().StartUp();
  EXPECT_FALSE(main_->ClipBankDisplayPending);
}

TEST_F(DispatcherWindowsTest, TheTabBarFollowsOpensAndClosesAtOnce) {
  Options().View.DocBar = true;
  Options().View.DocBarAlign = 1;
  InstallMainBars(*main_);
  TDocBar* bar = MainBars()->DocBar();
  ASSERT_NE(bar, nullptr);
  const std::string a = Rtf("a.rtf", "a"), b = Rtf("b.rtf", "b");
  ASSERT_TRUE(D().OpenDocument(a, 7, 0));
  ASSERT_TRUE(D().OpenDocument(b, 7, 0));
  ASSERT_EQ(bar->Tabs.size(), 2u);
  EXPECT_EQ(bar->Tabs[1]->Doc, D().Documents[1]);
  D().CloseDocument(D().Documents[0], true);
  ASSERT_EQ(bar->Tabs.size(), 1u);
  EXPECT_EQ(bar->Tabs[0]->Doc, D().Documents[0]);
  // While starting up the bar is only marked for rebuilding.
  MainBars()->DocBarRebuildPending = false;
  D().SetFlag(dsStartingUp, true);
  ASSERT_TRUE(D().OpenDocument(a, 7, 0));
  D().SetFlag(dsStartingUp, false);
  EXPECT_EQ(bar->Tabs.size(), 1u);
  EXPECT_TRUE(MainBars()->DocBarRebuildPending);
  // A hidden bar keeps no button of a closed document until it is rebuilt.
  MainBars()->DocBarRebuildPending = false;
  bar->Rebuild();
  ASSERT_EQ(bar->Tabs.size(), 2u);
  Options().View.DocBar = false;
  TDoc* closing = D().Documents[0];
  D().CloseDocument(closing, true);
  EXPECT_EQ(bar->IndexOfDoc(closing), -1);
  EXPECT_EQ(bar->Tabs.size(), 1u);
  EXPECT_TRUE(MainBars()->DocBarRebuildPending);
}

TEST_F(DispatcherWindowsTest, TheClipBankHidesOnCloseAndComesBackAsADocumentWindow) {
  TClipboardManager clipboard(app_->Handle().Value);
  ConnectClipboardManager(&clipboard);
  D().WriteMissingTemplates();
  struct TDisconnect {
    ~TDisconnect() { ConnectClipboardManager(nullptr); }
  } disconnect;
  const std::string a = Rtf("a.rtf", "a");
  ASSERT_TRUE(D().OpenDocument(a, 7, 0));
  // Made by the clipboard manager before anyone opens it (a command's availability test asks
  // for it), the clip bank's window stays hidden and out of the MDI children: the open
  // document stays the active one.
  TDocForm* made = FormOf(clipboard.GetClipBank()->Doc());
  ASSERT_NE(made, nullptr);
  app_->ProcessMessages();
  EXPECT_FALSE(made->Visible());
  EXPECT_NE(made->FormStyle(), fsMDIChild);
  EXPECT_EQ(GetActiveDoc(), D().Documents[0]);
  EXPECT_EQ(main_->GetActiveMDIChild(), FormOf(*D().Documents[0]));
  ASSERT_TRUE(D().OpenDocument(ClipBankRequestName(), 7, 0));
  TDoc* bank = D().Documents.back();
  EXPECT_EQ(FormOf(*bank), made);
  ASSERT_TRUE(D().IsClipBank(*bank));
  TDocForm* form = FormOf(*bank);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->FormStyle(), fsMDIChild);
  EXPECT_TRUE(form->Visible());
  D().CloseDocument(bank, true);
  app_->ProcessMessages();
  EXPECT_FALSE(D().Holds(*bank));
  ASSERT_EQ(FormOf(*bank), form);  // kept, not freed
  EXPECT_FALSE(form->Visible());
  EXPECT_NE(form->FormStyle(), fsMDIChild);
  EXPECT_NE(main_->GetActiveMDIChild(), form);
  ASSERT_TRUE(D().OpenDocument(ClipBankRequestName(), 7, 0));
  EXPECT_TRUE(D().Holds(*bank));
  EXPECT_EQ(form->FormStyle(), fsMDIChild);
  EXPECT_TRUE(form->Visible());
  EXPECT_NE(form->WindowState(), wsMaximized);
  D().CloseDocument(bank, true);  // the clip bank's document goes with its manager
}

// Started with a document and a fresh home: the window's first refresh asks whether the clip
// bank holds anything (making the bank from its template) before the start-up writes the
// templates. The missing template is no error: the built-in one stands in, and the start-up then
// opens the document and writes the templates, from which new documents are made.
TEST_F(DispatcherWindowsTest, AStartWithADocumentAndNoTemplatesShowsNoError) {
  TMessageRecorder messages;  // any box fails the test
  TClipboardManager clipboard(app_->Handle().Value);
  ConnectClipboardManager(&clipboard);
  struct TRestore {
    ~TRestore() {
      ConnectClipboardManager(nullptr);
      InitStartupGlobals(TStartupEnvironment{});
    }
  } restore;
  const std::string doc = Rtf("doc.rtf", "Hello");
  TStartupEnvironment env;
  env.Arguments = {doc};
  InitStartupGlobals(env);
  const std::string templates = TemplatesFolderPath();
  ASSERT_FALSE(FolderExists(templates));
  EXPECT_FALSE(manager_.IsCommandEnabled(cmd::EmptyRavoviRora));  // the bank, made now, is empty
  D().StartUp();
  ASSERT_EQ(D().Documents.size(), 1u);
  EXPECT_EQ(D().Documents[0]->FileName, doc);
  for (const char* name : {"Normal.rtf", "Plain.rtf", "Ravovi Rora.rtf"})
    EXPECT_TRUE(FileExistsPlain(templates + name)) << name;
  ASSERT_NE(D().NewDefaultDocument(), nullptr);
  EXPECT_EQ(D().Documents.size(), 2u);
  EXPECT_TRUE(messages.Calls.empty());
}

TEST_F(DispatcherWindowsTest, NewWindowsOpenMaximisedWhenTheOptionSaysSo) {
  Options().NewDoc.Maximize = true;
  ASSERT_TRUE(D().OpenDocument(Rtf("a.rtf", "a"), 7, 0));
  app_->ProcessMessages();
  ASSERT_NE(FormOf(*D().Documents[0]), nullptr);
  EXPECT_EQ(FormOf(*D().Documents[0])->WindowState(), wsMaximized);
  // Closing the last, maximised window keeps the option on for the next.
  D().CloseDocument(D().Documents[0], true);
  EXPECT_TRUE(Options().NewDoc.Maximize);
  ASSERT_TRUE(D().CreateDocument("", 0, false));
  EXPECT_EQ(FormOf(*D().Documents[0])->WindowState(), wsMaximized);
}

// A new or opened document's window takes the state the active one is in: maximised over the
// client area like it (Ctrl+N over a maximised document), or a normal window when the user had
// restored it; the window it replaces at the top keeps its own state.
TEST_F(DispatcherWindowsTest, ANewWindowTakesTheStateOfTheActiveOne) {
  Options().NewDoc.Maximize = true;
  for (const bool restoreFirst : {false, true}) {
    SCOPED_TRACE(restoreFirst ? "first window restored" : "first window maximised");
    ASSERT_TRUE(D().CreateDocument("", 0, false));
    app_->ProcessMessages();
    TDocForm* first = FormOf(*D().Documents.back());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->WindowState(), wsMaximized);
    if (restoreFirst) first->SetWindowState(wsNormal);
    app_->ProcessMessages();
    for (const bool opened : {false, true}) {
      if (opened)
        ASSERT_TRUE(D().OpenDocument(Rtf("b.rtf", "b"), 7, 0));
      else
        ASSERT_TRUE(D().CreateDocument("", 0, false));
      app_->ProcessMessages();
      TDocForm* next = FormOf(*D().Documents.back());
      ASSERT_NE(next, nullptr);
      EXPECT_EQ(main_->GetActiveMDIChild(), next);
      EXPECT_EQ(GetActiveDoc(), D().Documents.back());
      const bool maximised = !restoreFirst;
      EXPECT_EQ(next->WindowState(), maximised ? wsMaximized : wsNormal);
      EXPECT_EQ(win::IsZoomed(next->Handle()), maximised);
      TRect client, window;
      win::GetClientRect(main_->ClientHandle(), client);
      win::GetWindowRect(next->Handle(), window);
      if (maximised) {
        // The client part covers the whole MDI client area; caption and frame lie outside it.
        TRect inner;
        win::GetClientRect(next->Handle(), inner);
        EXPECT_EQ(inner.Width(), client.Width());
        EXPECT_EQ(inner.Height(), client.Height());
      } else {
        EXPECT_LT(window.Width(), client.Width());
      }
      EXPECT_FALSE(win::IsZoomed(first->Handle()) && first != next);
    }
    while (!D().Documents.empty()) D().CloseDocument(D().Documents.back(), true);
    app_->ProcessMessages();
    Options().NewDoc.Maximize = true;
  }
}

// The chooser opens the Open Document dialog in the templates folder in the template preview
// mode; a file outside the folder is refused with a message and the dialog runs again.
TEST_F(DispatcherWindowsTest, TheTemplateChooserStaysInTheTemplatesFolder) {
  Options().Internal.OpenDlgPreview = fpmReadable;
  Options().Internal.TemplateDlgPreview = fpmProperties;
  const std::string folder = TemplatesFolderPath();
  ForceFolders(folder + "sub");
  WriteFile(folder + "sub/memo.rtf", "{\\rtf1 memo\\par}");
  const std::string outside = Rtf("outside.rtf", "x");
  auto* dialog = dynamic_cast<TExOpenDialog*>(main_->OpenDocDlg);
  ASSERT_NE(dialog, nullptr);
  const auto choose = [this](const std::string& name) {
    win::SetWindowTextA(ForegroundDialogItem(commdlg::kIdFileNameEdit), name.c_str());
    win::SendMessageA(win::GetForegroundWindow(), win::WM_COMMAND, commdlg::kIdOk,
                      static_cast<LPARAM>(ForegroundDialogItem(commdlg::kIdOk).Value));
  };
  uint8_t mode = 255;
  std::string firstFolder;
  backend_->Script([&] {
    mode = dialog->PreviewPane()->Mode();
    char buffer[1024] = {};
    win::SendMessageA(win::GetParent(dialog->Handle()), commdlg::CDM_GETFOLDERPATH, sizeof(buffer),
                      reinterpret_cast<LPARAM>(buffer));
    firstFolder = buffer;
    choose(outside);
  });
  backend_->Script([&] { choose("sub/memo.rtf"); });
  TMessageRecorder messages;
  messages.Answer(mrOk);
  std::string name;
  ASSERT_TRUE(ChooseTemplateFile(name, "Choose Document Template"));
  EXPECT_EQ(name, "sub/memo.rtf");
  EXPECT_EQ(mode, fpmProperties);
  EXPECT_EQ(firstFolder + "/", folder);
  ASSERT_EQ(messages.Calls.size(), 1u);
  EXPECT_NE(messages.Calls[0].Text.find("Document templates should be stored under this folder"), std::string::npos);
  EXPECT_FALSE(dialog->TemplateChooser);
  EXPECT_EQ(dialog->Title(), "Open Document");
  EXPECT_EQ(Options().Internal.OpenDlgPreview, fpmReadable);
}

// Insert Picture runs the main window's Open Picture dialog in the folder asked for; later uses
// without a folder keep the dialog where it was. The Window menu names documents by their
// windows' captions, and the main window takes dropped files as the option says.
TEST_F(DispatcherWindowsTest, TheMainWindowServesPictureChoiceCaptionsAndFileDrops) {
  ForceFolders(dir_.Path("pics"));
  WriteFile(dir_.Path("pics/a.png"), "not really a picture");
  const auto button = [this](int id, const std::string& name) {
    if (!name.empty()) win::SetWindowTextA(ForegroundDialogItem(commdlg::kIdFileNameEdit), name.c_str());
    win::SendMessageA(win::GetForegroundWindow(), win::WM_COMMAND, id,
                      static_cast<LPARAM>(ForegroundDialogItem(id).Value));
  };
  std::string folder;
  const auto folderShown = [&] {
    char buffer[1024] = {};
    win::SendMessageA(win::GetParent(main_->OpenPicDlg->Handle()), commdlg::CDM_GETFOLDERPATH, sizeof(buffer),
                      reinterpret_cast<LPARAM>(buffer));
    folder = buffer;
  };
  backend_->Script([&] {
    folderShown();
    button(commdlg::kIdOk, "a.png");
  });
  std::vector<std::string> files;
  ASSERT_TRUE(CommandShell().ChoosePictureFiles(dir_.Path("pics"), dir_.Path("elsewhere"), files));
  EXPECT_EQ(folder, dir_.Path("pics"));
  EXPECT_EQ(files, std::vector<std::string>{dir_.Path("pics/a.png")});
  backend_->Script([&] {
    folderShown();
    button(commdlg::kIdCancel, "");
  });
  EXPECT_FALSE(CommandShell().ChoosePictureFiles("", dir_.Path("elsewhere"), files));
  EXPECT_EQ(folder, dir_.Path("pics")) << "an earlier choice keeps the dialog in its folder";

  ASSERT_TRUE(D().OpenDocument(Rtf("letter.rtf", "a"), 7, 0));
  TDoc& doc = *D().Documents[0];
  EXPECT_EQ(CommandShell().DocumentCaption(doc), FormOf(doc)->GetCaption());
  EXPECT_NE(CommandShell().DocumentCaption(doc).find("letter.rtf"), std::string::npos);

  for (bool accept : {false, true}) {
    OptionsHolder().Program().AcceptDroppedFiles(accept);
    EXPECT_EQ(clip::AcceptsDroppedFiles(main_->Handle()), accept);
  }
}

// The dispatcher's host sits above the main window's: what it does not serve itself still
// reaches the main window (the mouse tool, the suggestion flag, the browse object, the cursor
// at idle), and the defaults below them (the next window position).
TEST_F(DispatcherWindowsTest, TheDocumentWindowsReachTheMainWindowThroughTheDispatchersHost) {
  IDocFormHost& host = DocFormHost();
  main_->SetMouseMode(2);
  EXPECT_EQ(host.MouseTool(), 2);
  main_->SetMouseMode(0);
  main_->SpellSuggestionKeyPending = false;
  host.SetSuggestionFlag();
  EXPECT_TRUE(main_->SpellSuggestionKeyPending);
  main_->SpellSuggestionKeyPending = false;
  Options().Internal.NavObjType = 7;
  EXPECT_EQ(host.BrowseObject(), 7);
  host.SetBrowseObject(4);
  EXPECT_EQ(Options().Internal.NavObjType, 4);
  host.SetNextWindowPosition({30, 40});
  EXPECT_EQ(host.NextWindowPosition(), (TPoint{30, 40}));
}

TEST_F(DispatcherWindowsTest, TheMainWindowsDialogsAreExtendedWithTheDispatchersHistories) {
  auto* open = dynamic_cast<TExOpenDialog*>(main_->OpenDocDlg);
  auto* saveAs = dynamic_cast<TExSaveDialog*>(main_->SaveAsDlg);
  auto* zip = dynamic_cast<TExSaveDialog*>(main_->SaveAsZipDlg);
  auto* openPicture = dynamic_cast<TOpenPictureDialog*>(main_->OpenPicDlg);
  auto* savePicture = dynamic_cast<TSavePictureDialog*>(main_->SavePictDlg);
  ASSERT_TRUE(open && saveAs && zip && openPicture && savePicture);
  EXPECT_EQ(open->FolderHistory, &D().List(flOpenDocFolders));
  EXPECT_EQ(saveAs->FolderHistory, &D().List(flSaveDocFolders));
  EXPECT_EQ(zip->FolderHistory, &D().List(flSaveDocFolders));
  EXPECT_EQ(openPicture->FolderHistory, &D().List(flInsertPictureFolders));
  EXPECT_TRUE(open->WithPreview && saveAs->WithPreview && openPicture->PictureDialog && savePicture->PictureDialog);
  for (TOpenDialog* none : {static_cast<TOpenDialog*>(main_->SaveAsZipDlg), static_cast<TOpenDialog*>(main_->SaveAsWebDlg),
                            static_cast<TOpenDialog*>(main_->SaveAsEbookDlg), main_->OpenDocProjectDlg,
                            static_cast<TOpenDialog*>(main_->SaveDocProjectDlg)})
    EXPECT_FALSE(none->WithPreview) << none->Title();
}

// The Open Document dialog lists the seven formats, "All Document Types" and "All Files" and
// starts on "All Document Types" (the row the options remember), which detects each file's
// format: a DOCX file opens without a question. The row chosen is remembered.
TEST_F(DispatcherWindowsTest, TheOpenDialogListsTheFormatsAndDetectsOnItsDefaultRow) {
  const std::string docx = dir_.Path("letter.docx");
  WriteFile(docx, ReadFile(std::string(QV_FIXTURES) + "/docx/suite-body.docx"));
  std::vector<std::string> rows;
  int32_t chosen = -1;
  backend_->Script([&] {
    rows = TypeRows(chosen);
    PressDialogButton(commdlg::kIdOk, docx);
  });
  std::vector<std::string> files;
  int32_t format = -1;
  bool readOnly = true;
  ASSERT_TRUE(FileCommandServices().ChooseDocumentsToOpen(files, format, readOnly));
  const std::vector<std::string> expected{"Rich Text Format (*.rtf)", "MS Word DOC (*.doc)", "MS Word DOCX (*.docx)",
                                          "OpenDocument ODF (*.odt)", "Encrypted Documents (*.cod)",
                                          "Windows Write (*.wri)", "Text Files (*.txt)", "All Document Types",
                                          "All Files (*.*)"};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(chosen, 7);
  EXPECT_EQ(files, std::vector<std::string>{docx});
  EXPECT_GE(format, kFormatDetect);
  TMessageRecorder messages;  // any question fails
  ASSERT_TRUE(D().OpenDocument(files[0], format, 0));
  EXPECT_TRUE(messages.Calls.empty());
  EXPECT_EQ(D().Documents.back()->FormatCode, fcDocx);

  // A row picked by hand is kept for the next time.
  backend_->Script([&] {
    const win::HWND combo = ForegroundDialogItem(commdlg::kIdTypeCombo);
    win::SetFocus(combo);
    for (uint16_t key : {VK_HOME, VK_DOWN, VK_DOWN}) win::SendMessageA(combo, win::WM_KEYDOWN, key, 0);
    PressDialogButton(commdlg::kIdOk, docx);
  });
  ASSERT_TRUE(FileCommandServices().ChooseDocumentsToOpen(files, format, readOnly));
  EXPECT_EQ(format, fcDocx);
  EXPECT_EQ(Options().Internal.OpenDocDlgFilter, 3);
}

// Save As, Save As Template and Save As eBook list their own types; the documents' dialogs
// offer the formats that can be saved, starting on the format asked for.
TEST_F(DispatcherWindowsTest, TheSaveDialogsListTheirTypesStartingOnTheDocumentsFormat) {
  using TRequest = IFormatDialogs::TSaveDialog;
  const std::vector<std::string> documents{"Rich Text Format (*.rtf)", "MS Word DOC (*.doc)",
                                           "MS Word DOCX (*.docx)", "Encrypted Documents (*.cod)",
                                           "Text Files (*.txt)"};
  const struct {
    uint8_t Kind;
    int32_t Format;
    std::vector<std::string> Rows;
    int32_t Chosen;
  } cases[] = {
      {TRequest::sdDocument, fcDocx, documents, 2},
      {TRequest::sdDocument, fcPlainText, documents, 4},
      {TRequest::sdDocument, fcOdt, documents, 0},  // cannot be saved: the first row
      {TRequest::sdTemplate, fcDoc, documents, 1},
      {TRequest::sdEbook, 0, {"eBook (*.epub)"}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> rows;
    int32_t chosen = -1;
    backend_->Script([&] {
      rows = TypeRows(chosen);
      PressDialogButton(commdlg::kIdCancel);
    });
    TRequest request;
    request.Kind = c.Kind;
    request.Filter = c.Format;
    request.FileName = dir_.Path("saved");
    EXPECT_FALSE(FormatDialogs().ExecuteSaveDialog(request));
    EXPECT_EQ(rows, c.Rows) << int(c.Kind) << " " << c.Format;
    EXPECT_EQ(chosen, c.Chosen) << int(c.Kind) << " " << c.Format;
  }
}

// The writers learn the clip library's folder from the dispatcher and mark it changed; the
// program coming back to the front marks it for a rescan too.
TEST_F(DispatcherWindowsTest, TheClipLibraryFolderAndItsChangedFlag) {
  EXPECT_EQ(DocDispatcher().ClipLibraryFolder(), ProgramFolder(4) + "Clip Library");
  main_->ClipLibraryDirty = false;
  DocDispatcher().MarkClipLibraryChanged();
  EXPECT_TRUE(main_->ClipLibraryDirty);
  main_->ClipLibraryDirty = false;
  main_->Perform(win::WM_ACTIVATEAPP, 1, 0);
  EXPECT_TRUE(main_->ClipLibraryDirty);
  EXPECT_FALSE(main_->ClipLibraryRebuild);
}

// The dialogs the dispatcher does not show itself (passwords, properties, the e-book's) go
// to the dialogs installed before it; the e-book dialog was once answered with Cancel there,
// so Save As eBook stopped after its save dialog.
TEST_F(DispatcherWindowsTest, TheDialogsItDoesNotShowGoToThoseInstalledBeforeIt) {
  class TRecordingDialogs : public IFormatDialogs {
   public:
    bool AskPasswordForOpening(TSecretBytes&) override { return Record("opening"); }
    bool AskPasswordForSaving(TSecretBytes&) override { return Record("saving"); }
    bool ExecuteDocPropertiesDialog(TDoc&) override { return Record("properties"); }
    bool ExecuteEbookDialog(TDoc&, TEbookDialog& dialog) override { return Record("ebook " + dialog.OkCaption); }
    bool Record(const std::string& call) {
      Calls.push_back(call);
      return true;
    }
    std::vector<std::string> Calls;
  } recording;
  FreeDocDispatcher();
  IFormatDialogs* previous = SetFormatDialogs(&recording);
  CreateDocDispatcher();
  TDoc doc(false);
  IFormatDialogs::TEbookDialog dialog;
  dialog.OkCaption = "Save";
  TSecretBytes password;
  EXPECT_TRUE(FormatDialogs().ExecuteEbookDialog(doc, dialog));
  EXPECT_TRUE(FormatDialogs().ExecuteDocPropertiesDialog(doc));
  EXPECT_TRUE(FormatDialogs().AskPasswordForSaving(password));
  EXPECT_TRUE(FormatDialogs().AskPasswordForOpening(password));
  EXPECT_EQ(recording.Calls, (std::vector<std::string>{"ebook Save", "properties", "saving", "opening"}));
  FreeDocDispatcher();
  SetFormatDialogs(previous);
  CreateDocDispatcher();
}

}  // namespace
}  // namespace qv::test
