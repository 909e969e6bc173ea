// The preview pane's document modes over the real loader and layout with the painting
// fixture's fake font: the readable preview reflowed to the pane, the properties page (a
// property that is missing reads "(None)" in silver, no modification lines), a binary file
// read as plain text without a question, an unreadable file showing "(None)", and the
// template chooser's own mode in the open dialog.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "document/layout/DocLayout.h"
#include "document/layout/PaintFixture.h"
#include "document/layout/Pagination.h"
#include "document/model/DocStandIns.h"
#include "document/model/Styles.h"
#include "formats/rtf/DocumentIO.h"
#include "formats/rtf/Encrypt.h"
#include "formats/rtf/FormatServices.h"
#include "foundation/ShellLinks.h"
#include "shell/DocDispatcher.h"
#include "foundation/FileUtils.h"
#include "foundation/ProgramFolders.h"
#include "framework/ComboBoxes.h"
#include "framework/Forms.h"
#include "framework/commdlg/CommDlg.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowSurfaces.h"
#include "shell/FileDialogs.h"
#include "shell/CommandBar.h"
#include "shell/FilePreview.h"

namespace qv::test {
namespace {

const char* const kPreviewDocRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}"
    "{\\info{\\title Quarterly notes}{\\author Ann}{\\creatim\\yr2024\\mo3\\dy5\\hr10\\min30}}"
    "\\paperw12240\\paperh15840\\margl1440\\margr1440"
    "\\pard\\f0\\fs24 A preview of the first page that is long enough to wrap.\\par}";

class FilePreviewDocTest : public PaintTest {
 protected:
  FilePreviewDocTest() {
    const char* home = std::getenv("QV_HOME");
    savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
    ForceFolders(dir_.Path("bin"));
    InitProgramFolders(dir_.Path("bin/quorvane"), false);
    previousShell_ = SetDocShell(&shell_);
    previousLayout_ = SetDocLayout(&DocumentLayout());
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    backend_ = &win::InstallHeadlessBackend();
    app_ = new TApp;
    previousApp_ = SetApplication(app_);
    form_ = new TForm(nullptr);
    form_->SetBounds(0, 0, 600, 500);
    form_->Show();
    pane_ = new TFilePreviewPanel(form_);
    pane_->SetParent(form_);
    pane_->PreviewMode = &mode_;
    pane_->Place({10, 10, 310, 410});
  }
  ~FilePreviewDocTest() override {
    delete form_;
    SetApplication(previousApp_);
    delete app_;
    win::InstallHeadlessBackend();
    SetDocStyles(previousStyles_);
    SetDocumentIO(previousIo_);
    SetDocLayout(previousLayout_);
    SetDocShell(previousShell_);
    FreeBoxPools();
    if (savedHome_)
      setenv("QV_HOME", savedHome_->c_str(), 1);
    else
      unsetenv("QV_HOME");
    InitProgramFolders();
  }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.Path(name);
    WriteFile(path, bytes);
    return path;
  }
  // The pane as the screen shows it.
  void ExpectPaneGolden(const std::string& name) {
    win::RedrawWindow(pane_->Handle(), nullptr, gdi::HRGN(), win::RDW_INVALIDATE | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW);
    win::TWindowImage image;
    ASSERT_TRUE(win::CaptureWindow(pane_->Handle(), false, image));
    ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                        "golden/preview/" + name);
  }
  static std::string Text(TDoc& doc) {
    std::string all;
    for (int32_t i = 0; i < doc.ParCount(); ++i) {
      all += doc.RangeText({{i, 0, 0, 0}, {i, doc.ParLength(i) - 1, 0, 0}});
      all += "|";
    }
    return all;
  }

  TTestDir dir_;
  TFakeShell shell_;
  win::THeadlessBackend* backend_ = nullptr;
  TApp* app_ = nullptr;
  TApp* previousApp_ = nullptr;
  TForm* form_ = nullptr;
  TFilePreviewPanel* pane_ = nullptr;
  uint8_t mode_ = fpmReadable;

 private:
  std::optional<std::string> savedHome_;
  IDocShell* previousShell_ = nullptr;
  IDocLayout* previousLayout_ = nullptr;
  IDocumentIO* previousIo_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
};

TEST_F(FilePreviewDocTest, TheReadablePreviewReflowsTheTextToThePane) {
  TMessageRecorder messages;
  pane_->ShowFile(File("doc.rtf", kPreviewDocRtf));
  ASSERT_TRUE(pane_->Valid());
  TDoc* doc = pane_->PreviewDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->ViewMode, vmDraft);
  EXPECT_TRUE(doc->Flag(dfPreviewRender));
  EXPECT_TRUE(doc->Flag(dfNoHeaderFooters));
  EXPECT_FALSE(doc->Flag(dfRulersFollow));
  auto* section = static_cast<TSection*>(doc->Sections.Get(0));
  // The pane's paint width less the scroll bar and 20 pixels, in twips, without margins.
  const int32_t paneWidth = pane_->InnerPanel()->GetClientWidth() - 4;
  EXPECT_EQ(section->PageSetup.PageWidth, (paneWidth - 17 - 20) * 15);
  EXPECT_EQ(section->PageSetup.MarginLeft, 0);
  EXPECT_GE(LaidOutPages(*doc), 1);
  EXPECT_EQ(pane_->ScrollBar()->Max(), doc->DocumentHeight);
  EXPECT_TRUE(pane_->PaintBoxControl()->Visible());
  EXPECT_TRUE(messages.Calls.empty());
}

TEST_F(FilePreviewDocTest, ThePropertiesPageNamesMissingPropertiesNone) {
  mode_ = fpmProperties;
  pane_->ShowFile(File("doc.rtf", kPreviewDocRtf));
  ASSERT_TRUE(pane_->Valid());
  const std::string text = Text(*pane_->PreviewDocument());
  // Each line is the label, a tab and the value.
  const auto valueOf = [&text](const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return std::string("<missing>");
    const size_t start = at + label.size() + 1;
    return text.substr(start, text.find('|', start) - start);
  };
  EXPECT_EQ(valueOf("Title:"), "Quarterly notes") << text;
  EXPECT_EQ(valueOf("Author:"), "Ann") << text;
  EXPECT_EQ(valueOf("Subject:"), "(None)") << text;
  EXPECT_EQ(text.find("Last modified"), std::string::npos) << text;
  EXPECT_EQ(text.find("A preview of the first page"), std::string::npos) << text;
  EXPECT_FALSE(pane_->EnlargeButton()->Visible());  // no enlarged properties

  pane_->ShowFile(File("bare.rtf", "{\\rtf1 plain\\par}"));
  ASSERT_TRUE(pane_->Valid());
  const std::string bare = Text(*pane_->PreviewDocument());
  size_t nones = 0;
  for (size_t at = bare.find("(None)"); at != std::string::npos; at = bare.find("(None)", at + 1)) ++nones;
  // Every text property; the creation date is the one the reader gives a file without one.
  EXPECT_EQ(nones, 5u) << bare;
  EXPECT_EQ(bare.find("Last modified"), std::string::npos) << bare;
}

// The properties page: navy bold labels, silver "(None)"; the page layout: the whole page framed
// with its shadow on the view's background.
TEST_F(FilePreviewDocTest, PropertiesAndPageLayoutMatchTheirGoldens) {
  Options().View.HideWhiteSpace = false;
  mode_ = fpmProperties;
  const std::string file = File("doc.rtf", kPreviewDocRtf);
  pane_->ShowFile(file);
  ASSERT_TRUE(pane_->Valid());
  ExpectPaneGolden("properties");
  pane_->ChangeMode(fpmPageLayout);
  ASSERT_TRUE(pane_->Valid());
  ExpectPaneGolden("page_layout");
  pane_->ChangeMode(fpmReadable);
  ASSERT_TRUE(pane_->Valid());
  ExpectPaneGolden("readable");
}

TEST_F(FilePreviewDocTest, ABinaryFilePreviewsAsPlainTextWithoutAQuestion) {
  TMessageRecorder messages;
  std::string bytes = "text before ";
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i % 8);
  bytes += " and after";
  pane_->ShowFile(File("data.bin", bytes));
  EXPECT_TRUE(pane_->Valid());
  EXPECT_TRUE(messages.Calls.empty());
  ASSERT_NE(pane_->PreviewDocument(), nullptr);
  EXPECT_NE(Text(*pane_->PreviewDocument()).find("text before"), std::string::npos);
}

TEST_F(FilePreviewDocTest, TheTemplateChooserUsesItsOwnMode) {
  Options().Internal.OpenDlgPreview = fpmReadable;
  Options().Internal.TemplateDlgPreview = fpmPageLayout;
  for (bool chooser : {false, true}) {
    TExOpenDialog dialog(nullptr);
    dialog.TemplateChooser = chooser;
    dialog.SetInitialDir(dir_.Path());
    uint8_t seen = 255;
    backend_->Script([&] {
      seen = dialog.PreviewPane()->Mode();
      win::PostMessageA(win::GetForegroundWindow(), win::WM_CLOSE, 0, 0);
    });
    dialog.Execute();
    EXPECT_EQ(seen, chooser ? fpmPageLayout : fpmReadable) << chooser;
  }
}

// The pane previews what the dialog names on a selection change, except the name that the save
// command asked to skip once; the remembered file is forgotten when the dialog ends.
TEST_F(FilePreviewDocTest, TheDialogPreviewsTheSelectionButSkipsTheNamedFileOnce) {
  File("doc.rtf", kPreviewDocRtf);
  TExOpenDialog dialog(nullptr);
  dialog.SetInitialDir(dir_.Path());
  std::string named, afterSkip, afterSecond;
  backend_->Script([&] {
    named = dialog.GetFileName();
    dialog.SkipPreviewName = named;
    dialog.PreviewPane()->ShowFile("");  // the folder change at the start previewed it already
    dialog.DoSelectionChange();
    afterSkip = dialog.PreviewPane()->CurrentFile();
    dialog.DoSelectionChange();
    afterSecond = dialog.PreviewPane()->CurrentFile();
    win::PostMessageA(win::GetForegroundWindow(), win::WM_CLOSE, 0, 0);
  });
  dialog.Execute();
  ASSERT_FALSE(named.empty());
  EXPECT_EQ(afterSkip, "");
  EXPECT_EQ(afterSecond, named);
  EXPECT_EQ(dialog.PreviewPane()->CurrentFile(), "");
}

// Shortcut files: one to a folder shows "(None)" without loading; one to a document previews
// the document it names.
TEST_F(FilePreviewDocTest, AShortcutPreviewsItsDocumentButNotItsFolder) {
  ForceFolders(dir_.Path("folder"));
  const std::string toFolder = dir_.Path("folder.lnk");
  ASSERT_TRUE(CreateShortcut(toFolder, dir_.Path("folder"), "", "", ""));
  ASSERT_TRUE(IsShortcutFile(toFolder));
  pane_->ShowFile(toFolder);
  EXPECT_FALSE(pane_->Valid());
  EXPECT_EQ(pane_->LoadCount(), 0);
  EXPECT_EQ(pane_->InnerPanel()->GetCaption(), "(None)");

  const std::string target = File("doc.rtf", kPreviewDocRtf);
  const std::string toDocument = dir_.Path("doc.lnk");
  ASSERT_TRUE(CreateShortcut(toDocument, target, "", "", ""));
  pane_->ShowFile(toDocument);
  ASSERT_TRUE(pane_->Valid());
  EXPECT_EQ(pane_->PreviewDocument()->FileName, target);
  EXPECT_NE(Text(*pane_->PreviewDocument()).find("A preview of the first page"), std::string::npos);
}

// The password typed for a previewed encrypted file is kept by the dispatcher: opening that
// same file asks nothing until a command clears the previewed name.
class TCountingPasswords : public IFormatDialogs {
 public:
  bool AskPasswordForOpening(TSecretBytes& password) override {
    ++Asked;
    if (Cancel) return false;
    password = TSecretBytes::FromText("open sesame");
    return true;
  }
  int Asked = 0;
  bool Cancel = false;
};

TEST_F(FilePreviewDocTest, APreviewedEncryptedFileOpensWithoutAskingAgain) {
  TDocDispatcher& dispatcher = CreateDocDispatcher();
  TCountingPasswords passwords;
  IFormatDialogs* previousDialogs = SetFormatDialogs(&passwords);
  const std::string rtf = "{\\rtf1\\ansi A secret paragraph.\\par}";
  const std::string password = "open sesame";
  const std::vector<uint8_t> bytes =
      EncipherDocument({reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()},
                       {reinterpret_cast<const uint8_t*>(password.data()), password.size()});
  const std::string file = File("secret.cod", std::string(bytes.begin(), bytes.end()));
  pane_->ShowFile(file);
  ASSERT_TRUE(pane_->Valid());
  EXPECT_EQ(passwords.Asked, 1);
  EXPECT_EQ(dispatcher.PreviewedFileName, file);
  EXPECT_FALSE(dispatcher.PreviewedPassword.empty());
  {
    TDoc doc(true);
    ASSERT_TRUE(FormatsDocumentIO().LoadFile(doc, file, 7));
    EXPECT_EQ(passwords.Asked, 1);
    EXPECT_NE(Text(doc).find("A secret paragraph."), std::string::npos);
  }
  dispatcher.PreviewedFileName.clear();
  {
    TDoc doc(true);
    ASSERT_TRUE(FormatsDocumentIO().LoadFile(doc, file, 7));
    EXPECT_EQ(passwords.Asked, 2);
  }
  SetFormatDialogs(previousDialogs);
  FreeDocDispatcher();
}

// A password cancelled for the preview is asked once: showing the same file again (the dialog
// placing its controls anew) loads nothing; another file, or the same one chosen again after
// it, asks again.
TEST_F(FilePreviewDocTest, ACancelledPasswordIsNotAskedAgainForTheSameFile) {
  TDocDispatcher& dispatcher = CreateDocDispatcher();
  TCountingPasswords passwords;
  passwords.Cancel = true;
  IFormatDialogs* previousDialogs = SetFormatDialogs(&passwords);
  const std::string rtf = "{\\rtf1\\ansi A secret paragraph.\\par}";
  const std::string password = "open sesame";
  const std::vector<uint8_t> bytes =
      EncipherDocument({reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()},
                       {reinterpret_cast<const uint8_t*>(password.data()), password.size()});
  const std::string file = File("secret.cod", std::string(bytes.begin(), bytes.end()));
  const std::string other = File("other.cod", std::string(bytes.begin(), bytes.end()));
  pane_->ShowFile(file);
  EXPECT_FALSE(pane_->Valid());
  EXPECT_EQ(passwords.Asked, 1);
  pane_->ShowFile(file);
  pane_->ShowFile(file);
  EXPECT_EQ(passwords.Asked, 1);
  pane_->ShowFile(other);
  EXPECT_EQ(passwords.Asked, 2);
  passwords.Cancel = false;
  pane_->ShowFile(file);
  EXPECT_EQ(passwords.Asked, 3);
  EXPECT_TRUE(pane_->Valid());
  SetFormatDialogs(previousDialogs);
  FreeDocDispatcher();
  (void)dispatcher;
}

}  // namespace
}  // namespace qv::test
