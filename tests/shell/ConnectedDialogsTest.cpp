// The dialogs and windows that the services' defaults and the program's run reach: the zip and
// web-page save dialogs of the main window, the status bar's dialog, the pop-up list of
// strings, the enlarged preview of a painted page, the focus of the document window and the
// Associate switch's run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/TempDir.h"
#include "document/editing/Clipboard.h"
#include "document/layout/DocLayout.h"
#include "document/layout/DocPreviewer.h"
#include "document/layout/Lines.h"
#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "document/model/Handles.h"
#include "document/model/Sections.h"
#include "document/model/DocStandIns.h"
#include "document/model/StreamBuilder.h"
#include "formats/web/HTML.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/ICommandManager.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "foundation/ProgramFolders.h"
#include "framework/CheckListBoxes.h"
#include "framework/CommonDialogs.h"
#include "framework/Menus.h"
#include "generated/CommandIds.h"
#include "platform/RegistryStore.h"
#include "platform/desktop/MimeApps.h"
#include "platform/gdi/Gdi.h"
#include "platform/keyboard/VirtualKeys.h"
#include "shell/EditFileCommands.h"
#include "shell/EnlargedPreview.h"
#include "shell/FormatCommands.h"
#include "shell/InsertCommands.h"
#include "shell/MainWindowTestSupport.h"
#include "shell/ProgramBlock.h"
#include "shell/StatusBar.h"

namespace qv::test {
namespace {

// A save dialog that records the name it was given and answers with its own (empty: Cancel).
class TAnsweringSaveDialog : public TSaveDialog {
 public:
  TAnsweringSaveDialog() : TSaveDialog(nullptr) {}
  bool Execute() override {
    Proposed.push_back(GetFileName());
    SetFileName(Answer);
    return !Answer.empty();
  }
  std::string Answer;
  std::vector<std::string> Proposed;
};

// The default services but for the archive, which is recorded.
class TZipRecorder : public IFileCommandServices {
 public:
  bool WriteZip(const std::vector<TDoc*>& docs, const std::string& fileName) override {
    Written.push_back({docs.size(), fileName});
    return true;
  }
  std::vector<std::pair<size_t, std::string>> Written;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ConnectedDialogsTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    InstallEditFileCommands();
  }
  void TearDown() override {
    UninstallEditFileCommands();
    MainWindowFixture::TearDown();
  }
  // The active window as a form of that class (nullptr when it is another).
  template <class F>
  F* ActiveForm() {
    return dynamic_cast<F*>(WinControlFromWindow(win::GetActiveWindow()));
  }
  TTestDir dir_;
};

// Save as Zip runs the main window's zip dialog with the proposed name; the chosen name is
// the archive's, and Cancel writes nothing.
TEST_F(ConnectedDialogsTest, SaveAsZipTakesTheNameFromTheMainWindowsDialog) {
  TDoc& doc = OpenDoc();
  doc.FileName = "/docs/Letter.rtf";
  TAnsweringSaveDialog dialog;
  TSaveDialog* const own = Main().SaveAsZipDlg;
  Main().SaveAsZipDlg = &dialog;
  TZipRecorder zip;
  IFileCommandServices* previous = SetFileCommandServices(&zip);
  for (const std::string answer : {"", "/out/chosen.zip"}) {
    dialog.Answer = answer;
    M().ExecuteCommand(cmd::SaveDocumentAsZip);
  }
  SetFileCommandServices(previous);
  Main().SaveAsZipDlg = own;
  EXPECT_EQ(dialog.Proposed, (std::vector<std::string>{"Letter.zip", "Letter.zip"}));
  ASSERT_EQ(zip.Written.size(), 1u);
  EXPECT_EQ(zip.Written[0], (std::pair<size_t, std::string>{1u, "/out/chosen.zip"}));
}

TEST(WebPageNames, TheProposedPageFollowsTheDocumentAndTheDocumentFolder) {
  struct TCase {
    const char* File;
    const char* Folder;
    const char* Page;
  } cases[] = {
      {"/docs/Report.rtf", "", "/docs/Report.htm"},
      {"/docs/Report.rtf", "/keep", "/keep/Report.htm"},
      {"/docs/Report.rtf", "/keep/", "/keep/Report.htm"},
      {"/docs/notes", "", "/docs/notes.htm"},
      {"/docs/v1.2/Report.final.docx", "", "/docs/v1.2/Report.final.htm"},
      {"", "/keep", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(ProposedWebPageName(c.File, c.Folder), c.Page) << c.File << " " << c.Folder;
}

// Pictures in a folder of their own: the background first, then each picture object in order
// (a JPEG keeps ".jpg"), names already in the folder passed over; deleted objects and rules
// get none. The page's properties come from the document's title and the web options.
TEST_F(ConnectedDialogsTest, WebPagePicturesAreNamedFreshInTheirFolder) {
  const TSaveAsWebOptions savedWeb = Options().SaveAsWeb;
  Options().SaveAsWeb.SepFldr = true;
  Options().SaveAsWeb.BkImg = dir_.Path("Paper.GIF");
  Options().SaveAsWeb.KWrds = "plans";
  Options().SaveAsWeb.Author = "Ann";
  std::ofstream(dir_.Path("Paper.GIF")) << "GIF89a";
  ForceFolders(dir_.Path("Report_files"));
  std::ofstream(dir_.Path("Report_files/Img000003.jpg")) << "taken";
  TDoc& doc = OpenDoc();
  doc.Properties.Title = u"Quarter";
  std::vector<TDocObject*> objects;
  for (int i = 0; i < 4; ++i) {
    objects.push_back(new TDocObject());
    doc.AddObject(objects.back());
  }
  objects[1]->Image().Kind = ikJpeg;
  objects[2]->Deleted = true;
  objects[3]->Image().Kind = ikJpeg;
  // In text order: object 3, then 1 (twice), the deleted 2, then 0 in the footnotes' story.
  TStreamBuilder main, note;
  main.Run("a").Picture(*objects[3]).Run("b").Object(*objects[1]).Picture(*objects[1]).Picture(*objects[2]).Mark();
  note.Run("n").Picture(*objects[0]).Mark();
  SetParagraphs(doc, {main, note}, {1, 1, 0, 0});

  PrepareWebPage(doc, dir_.Path("Report.htm"));
  Options().SaveAsWeb = savedWeb;
  EXPECT_EQ(doc.WebPage.PicturesFolder, "Report_files\\");
  EXPECT_EQ(doc.WebPage.PictureNames,
            (std::vector<std::string>{"Report_files\\Img000001.gif", "Report_files\\Img000005.png",
                                      "Report_files\\Img000004.jpg", "", "Report_files\\Img000002.jpg"}));
  EXPECT_EQ(doc.WebPage.Info.Title, "Quarter");
  EXPECT_EQ(doc.WebPage.Info.Keywords, "plans");
  EXPECT_EQ(doc.WebPage.Info.Author, "Ann");

  // Beside the page, and without a background picture that exists, item 0 stays empty.
  Options().SaveAsWeb.SepFldr = false;
  Options().SaveAsWeb.BkImg = dir_.Path("gone.png");
  PrepareWebPage(doc, dir_.Path("Report.htm"));
  Options().SaveAsWeb = savedWeb;
  EXPECT_EQ(doc.WebPage.PicturesFolder, "");
  EXPECT_EQ(doc.WebPage.PictureNames, (std::vector<std::string>{"", "Img000003.png", "Img000002.jpg", "", "Img000001.jpg"}));
  // A clip: no separate folder, no background, the tick count after "Img".
  Options().SaveAsWeb.SepFldr = true;
  Options().SaveAsWeb.BkImg = dir_.Path("Paper.GIF");
  PrepareWebPage(doc, dir_.Path("clip.htm"), true);
  Options().SaveAsWeb = savedWeb;
  EXPECT_EQ(doc.WebPage.PicturesFolder, "");
  EXPECT_EQ(doc.WebPage.PictureNames[0], "");
  const std::string& first = doc.WebPage.PictureNames[4];
  ASSERT_GT(first.size(), 13u);
  EXPECT_EQ(first.substr(0, 3), "Img");
  EXPECT_EQ(first.substr(first.size() - 10), "000001.jpg");
  EXPECT_TRUE(std::all_of(first.begin() + 3, first.end() - 10, [](char c) { return c >= '0' && c <= '9'; }));
}

// Command 230: the web save dialog proposes the page beside the document (or in the document
// folder when that option is on); the chosen page is written as HTML; Cancel writes nothing.
TEST_F(ConnectedDialogsTest, SaveAsWebPageWritesThePageTheDialogChose) {
  InstallHtmlWriter();
  // The writer lays the copy out: the real line layout does it.
  IParLayout* previousLayout = SetParLayout(&LineLayout());
  TDoc& doc = OpenDoc({"Quarterly figures"});
  doc.FileName = dir_.Path("Report.rtf");
  TAnsweringSaveDialog dialog;
  TSaveDialog* const own = Main().SaveAsWebDlg;
  Main().SaveAsWebDlg = &dialog;
  const TLoadSaveOptions savedLoadSave = Options().LoadSave;

  dialog.Answer = "";
  M().ExecuteCommand(cmd::SaveAsWebPage);
  Options().LoadSave.UseDocFolder = true;
  Options().LoadSave.DocFolder = dir_.Path("kept");
  dialog.Answer = dir_.Path("page.htm");
  M().ExecuteCommand(cmd::SaveAsWebPage);
  Options().LoadSave = savedLoadSave;
  Main().SaveAsWebDlg = own;

  EXPECT_EQ(dialog.Proposed, (std::vector<std::string>{dir_.Path("Report.htm"), dir_.Path("kept/Report.htm")}));
  EXPECT_FALSE(FileExistsPlain(dir_.Path("Report.htm")));
  const std::string page = ReadWhole(dir_.Path("page.htm"));
  EXPECT_EQ(page.rfind("<html>", 0), 0u) << page.substr(0, 80);
  EXPECT_NE(page.find("Quarterly figures"), std::string::npos);
  EXPECT_EQ(doc.FileName, dir_.Path("Report.rtf"));  // a copy: the document keeps its file
  DocumentLayout().DropLinesAndPages(doc);
  SetParLayout(previousLayout);
}

// A page is written with its notes numbered through; each section's own numbering comes back
// afterwards. A document without notes is left alone.
TEST_F(ConnectedDialogsTest, WebPageNotesAreNumberedThroughWhileThePageIsWritten) {
  TDoc& doc = OpenDoc({"text"});
  TSection& section = *doc.SectionAt(0);
  section.FootnoteSettings.Numbering = 1;
  section.EndnoteSettings.Numbering = 2;
  {
    TContinuousNotesScope none(doc);
    EXPECT_EQ(section.FootnoteSettings.Numbering, 1);  // no notes: nothing changes
  }
  SetParagraphs(doc, {TextPar("text"), TextPar("note")}, {1, 1, 0, 0});
  {
    TContinuousNotesScope notes(doc);
    EXPECT_EQ(doc.SectionAt(0)->FootnoteSettings.Numbering, 0);
    EXPECT_EQ(doc.SectionAt(0)->EndnoteSettings.Numbering, 0);
  }
  EXPECT_EQ(doc.SectionAt(0)->FootnoteSettings.Numbering, 1);
  EXPECT_EQ(doc.SectionAt(0)->EndnoteSettings.Numbering, 2);
}

// A copied bold run keeps its <b> in the clipboard's web page.
TEST_F(ConnectedDialogsTest, ACopiedBoldRunGivesAWebPageHoldingItsBold) {
  InstallHtmlWriter();
  IParLayout* previousLayout = SetParLayout(&LineLayout());
  TClipboardManager clipboard(clip::TClipOwner{});
  TClipboardManager* previousClipboard = SetClipboardManager(&clipboard);
  TDoc& doc = OpenDoc({"plain"});
  TStreamBuilder p;
  p.Run("a ").Attr(caBold, 1).Run("bold").Attr(caBold, 0).Run(" run").Mark();
  SetParagraphs(doc, {p}, {1, 0, 0, 0});
  std::string page;
  EXPECT_TRUE(WriteClipboardWebPage(doc, page));
  EXPECT_NE(page.find("<b>bold</b>"), std::string::npos) << page;
  EXPECT_FALSE(BuildHtmlClip(page).empty());
  SetClipboardManager(previousClipboard);
  std::error_code error;
  std::filesystem::remove_all(clipboard.HtmlClipFolder(), error);
  DocumentLayout().DropLinesAndPages(doc);
  SetParLayout(previousLayout);
}

// The clipboard's "HTML Format" page: written as "clip.htm" in the clipboard's HTML folder as a
// copy (fragment markers), read back, and the file gone.
TEST_F(ConnectedDialogsTest, TheClipboardsWebPageIsWrittenInItsOwnFolder) {
  InstallHtmlWriter();
  IParLayout* previousLayout = SetParLayout(&LineLayout());
  TClipboardManager clipboard(clip::TClipOwner{});
  TClipboardManager* previousClipboard = SetClipboardManager(&clipboard);
  TDoc& doc = OpenDoc({"Copied words"});

  std::string page;
  EXPECT_TRUE(WriteClipboardWebPage(doc, page));
  EXPECT_FALSE(CommandManager().HasFlag(cmfClipboardCopy));
  const std::string folder = clipboard.HtmlClipFolder();
  EXPECT_FALSE(FileExistsPlain(folder + "clip.htm"));
  EXPECT_NE(page.find("<!--StartFragment-->\r\n"), std::string::npos) << page;
  EXPECT_NE(page.find("Copied words"), std::string::npos);
  EXPECT_NE(page.find("<!--EndFragment-->"), std::string::npos);
  // Without a clipboard manager there is no page.
  SetClipboardManager(nullptr);
  std::string none;
  EXPECT_FALSE(WriteClipboardWebPage(doc, none));
  SetClipboardManager(previousClipboard);
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  DocumentLayout().DropLinesAndPages(doc);
  SetParLayout(previousLayout);
}

// Command 644 shows the status bar's dialog: Esc leaves the panels, OK keeps the new set. The
// other dialog ids still answer 0 without a window.
TEST_F(ConnectedDialogsTest, CustomizeStatusBarRunsTheStatusBarDialog) {
  OpenDoc();
  Main();
  const int32_t before = Options().View.SBarPanels3 = (1 << spModified) | (1 << spZoom);
  for (const bool ok : {false, true}) {
    bool shown = false;
    backend_->Script([&] {
      auto* dialog = ActiveForm<TCustomizeStatusBar>();
      shown = dialog != nullptr;
      if (!dialog) return;
      dialog->ChkLstBx->SetState(spWords, cbChecked);
      dialog->ChkLstBxClickCheck(dialog->ChkLstBx);
      backend_->PressKey(ok ? VK_RETURN : VK_ESCAPE);
    });
    const int32_t answer = FileCommandServices().ExecuteToolsDialog(cmd::CustomizeStatusBar);
    EXPECT_TRUE(shown) << ok;
    EXPECT_EQ(answer, ok ? 1 : 0);
    EXPECT_EQ(Options().View.SBarPanels3, ok ? before | (1 << spWords) : before) << ok;
  }
  // Without a script a modal window would stop the headless wait with an exception.
  int32_t other = -1;
  EXPECT_NO_THROW(other = FileCommandServices().ExecuteToolsDialog(641));
  EXPECT_EQ(other, 0);
}

class TFocusRecorder : public IFormatCommandServices {
 public:
  void FocusDocumentWindow(TDoc& doc) override { Focused.push_back(&doc); }
  std::vector<TDoc*> Focused;
};

TEST_F(ConnectedDialogsTest, TheInsertCommandsFocusTheDocumentWindowThroughTheFormattingServices) {
  TDoc& doc = OpenDoc();
  TFocusRecorder focus;
  IFormatCommandServices* previous = SetFormatCommandServices(&focus);
  InsertCommandServices().FocusDocument(doc);
  SetFormatCommandServices(previous);
  EXPECT_EQ(focus.Focused, std::vector<TDoc*>{&doc});
}

// The painted page opens in the sizeable picture window at its own size and colours (the top
// row first); an empty bitmap opens nothing.
TEST_F(ConnectedDialogsTest, APaintedPageOpensInThePictureWindow) {
  TPreviewBitmap bitmap;
  bitmap.SetSize(120, 80);
  const gdi::HBRUSH red = gdi::CreateSolidBrush(0x0000FF);
  const TRect top{0, 0, 120, 10};
  gdi::FillRect(bitmap.Context(), &top, red);
  gdi::DeleteObject(red);
  int32_t width = 0, height = 0;
  uint32_t topPixel = 0, bottomPixel = 0;
  bool sizeable = false;
  backend_->Script([&] {
    auto* form = ActiveForm<TImagePreviewForm>();
    if (!form) return;
    sizeable = form->Sizeable();
    TGraphic* graphic = form->Image()->Picture().Graphic();
    if (auto* shown = dynamic_cast<TBitmap*>(graphic)) {
      width = shown->WidthValue();
      height = shown->HeightValue();
      topPixel = shown->Canvas().PixelAt(5, 2);
      bottomPixel = shown->Canvas().PixelAt(5, 70);
    }
    backend_->PressKey(VK_ESCAPE);
  });
  ShowPaintedPagePreview(bitmap);
  EXPECT_TRUE(sizeable);
  EXPECT_EQ(width, 120);
  EXPECT_EQ(height, 80);
  EXPECT_EQ(topPixel, 0x0000FFu);
  EXPECT_EQ(bottomPixel, 0xFFFFFFu);

  EXPECT_EQ(backend_->ScriptLeft(), 0u);
  TPreviewBitmap empty;
  EXPECT_NO_THROW(ShowPaintedPagePreview(empty));  // a modal window would find no script
}

// The Associate switch's run writes the desktop entry of this installation's program file and
// makes it the default of the extension's types, in the user's own XDG folders.
TEST(AssociateRun, TheSwitchPointsTheExtensionsAtThisInstallation) {
  TTestDir dir;
  TPrivateRegistry registry(dir.Path("registry"));
  const char* home = std::getenv("QV_HOME");
  const std::optional<std::string> savedHome = home ? std::optional<std::string>(home) : std::nullopt;
  setenv("QV_HOME", dir.Path("home").c_str(), 1);
  ForceFolders(dir.Path("bin"));
  InitProgramFolders(dir.Path("bin/quorvane"), false);
  AssociateProgramExtensions("rtf");
  const std::string entry = ReadFile(XdgDataHome() + "applications/quorvane.desktop");
  const std::string mimeapps = ReadFile(XdgConfigHome() + "mimeapps.list");
  if (savedHome)
    setenv("QV_HOME", savedHome->c_str(), 1);
  else
    unsetenv("QV_HOME");
  InitProgramFolders();
  EXPECT_NE(entry.find("\nExec=" + dir.Path("bin/quorvane") + " %F\n"), std::string::npos) << entry;
  EXPECT_EQ(desktop::MimeAppsDefault(mimeapps, "application/rtf"), "quorvane.desktop") << mimeapps;
}

}  // namespace
}  // namespace qv::test
