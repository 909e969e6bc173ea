// The clip-name pop-up (the typed star sequence, the items it lists, its size and place) and
// the Clip Library Options dialog, on the headless window system.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ButtonGlyphs.h"
#include "TestSupport/MessageRecorder.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/ShellRecorder.h"
#include "TestSupport/TempDir.h"
#include "document/model/DocStandIns.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/UiHelpers.h"
#include "framework/AppTestSupport.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "panels/ClipLibraryOptions.h"
#include "shell/CommandBar.h"
#include "shell/ToolbarImages.h"
#include "panels/ClipNamePopup.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/WindowMetrics.h"

namespace qv::test {
namespace {

// A sequence is one to three stars plus the letters after them up to the caret. The number of
// letters needed falls as the stars rise: one star needs three letters ("*arr"), two need two
// ("**im"), three need none ("***"). Four stars or more are no sequence, even with letters after
// them.
TEST(ClipNamePrefixTest, StarSequencesBeforeTheCaret) {
  struct TCase {
    const char* before;
    int mode;
    const char* text;
    // Counts the stars as well as the letters, so "**im" is 2 + 2 = 4 and "word *Arrow" is 1 + 5 =
    // 6. The text before the first star is left out.
    int32_t length;
    bool ready;
  };
  for (const TCase& c : std::vector<TCase>{{"*ar", 1, "ar", 3, false},
                                           {"*arr", 1, "arr", 4, true},
                                           {"word *Arrow", 1, "Arrow", 6, true},
                                           {"a*bcd", 1, "bcd", 4, true},
                                           {"****arr", 0, "", 0, false},
                                           {"*****", 0, "", 0, false},
                                           {"***", 3, "", 3, true},
                                           {"***b", 3, "b", 4, true},
                                           {"**im", 2, "im", 4, true},
                                           {"**i", 2, "i", 3, false},
                                           {"**cl", 2, "cl", 4, true},
                                           {"no star", 0, "", 0, false},
                                           {"", 0, "", 0, false}}) {
    SCOPED_TRACE(c.before);
    const TClipNamePrefix p = ParseClipNamePrefix(c.before);
    EXPECT_EQ(p.Mode, c.mode);
    EXPECT_EQ(p.Text, c.text);
    EXPECT_EQ(p.Length, c.length);
    EXPECT_EQ(ClipNamePrefixReady(p), c.ready);
  }
}

// One request is changed step by step, so each case inherits what the earlier ones set: from the
// second check on there are 3 items, and from the fourth on the pop-up counts as visible.
TEST(ClipPopupPlaceTest, SizeAndPlaceFollowTheCaretAndTheScreen) {
  TClipPopupRequest r;
  r.Items = 200;
  r.ItemHeight = 16;
  r.ListTop = 30;
  r.LabelWidth = 200;
  r.ButtonWidth = 26;
  r.CaretBottom = {100, 120};
  r.CaretHeight = 18;
  r.WorkArea = {0, 0, 1000, 760};
  r.ScreenHeight = 800;
  TClipPopupPlace p = PlaceClipPopup(r);
  // Two fifths of 800 is 320. The fixed parts take 30 + 4 + 4 = 38, so at most 17 of the 200 rows
  // can fit: 17 * 16 + 38 = 310, while 18 rows would need 326.
  EXPECT_LE(p.Height, 800 * 2 / 5);
  EXPECT_EQ(p.ListHeight, p.Rows * 16 + 4);
  EXPECT_EQ(p.Height, 30 + p.ListHeight + 4);
  EXPECT_EQ(p.Width, 10 + 200 + 26 + 5);
  EXPECT_EQ(p.Left, 100);
  EXPECT_EQ(p.Top, 120);

  r.Items = 3;
  EXPECT_EQ(PlaceClipPopup(r).Rows, 3);
  // At the right edge it moves left to end at the work area's edge.
  r.CaretBottom = {950, 120};
  // The width is 241 whatever the number of items, so p from the first call still serves: 1000 -
  // 241 = 759.
  EXPECT_EQ(PlaceClipPopup(r).Left, 1000 - p.Width);
  // Showing already: it keeps its left edge.
  r.Visible = true;
  r.CurrentLeft = 400;
  EXPECT_EQ(PlaceClipPopup(r).Left, 400);
  // Near the bottom it opens above the caret's line.
  r.CaretBottom = {100, 740};
  p = PlaceClipPopup(r);
  // Three rows make a height of 30 + 52 + 4 = 86, and 740 + 86 would pass the work area's end at
  // 760. The pop-up therefore ends where the caret's line begins, at 722, and its top is 636.
  EXPECT_EQ(p.Top, 740 - 18 - p.Height);
}

// A headless application, the program's folders under a private home (so the library lives
// in the test's folder) and a library of a few clips.
class ClipPopupTest : public AppFixture {
 protected:
  // The order matters: the private home is set before the program folders are worked out, and the
  // library path is read only after that. Otherwise the clips would be written outside the test's
  // folder.
  void SetUp() override {
    AppFixture::SetUp();
    Form();
    Drain();
    const char* home = std::getenv("QV_HOME");
    // Copied into a string before setenv, which may invalidate the pointer from getenv. An empty
    // optional records that the variable was not set at all, so that TearDown removes it again.
    savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
    ForceFolders(dir_.Path("bin"));
    InitProgramFolders(dir_.Path("bin/quorvane"), false);
    savedOptions_ = Options();
    FreeClipLibrary();
    // The path has no slash at its end; Clip() and Listed() both count on adding or skipping one.
    lib_ = ClipLibraryFolderPath();
    for (const char* rel : {"Images/Arrow left.bmp", "Images/Cloud.bmp", "Misc/Arrow.rtf", "Misc/Barrow.rtf",
                            "Symbols/Arrow up.rtf"})
      Clip(rel);
    ForceFolders(lib_ + "/Empty");
    doc_ = std::make_unique<TDoc>(true);
  }
  // The host goes before the document it may have been shown for. The home variable is put back
  // before InitProgramFolders runs again, so the folders return to their usual places for later
  // tests.
  void TearDown() override {
    UninstallClipNamePopupHost();
    doc_.reset();
    FreeClipLibrary();
    Options() = savedOptions_;
    if (savedHome_)
      setenv("QV_HOME", savedHome_->c_str(), 1);
    else
      unsetenv("QV_HOME");
    InitProgramFolders();
    AppFixture::TearDown();
  }
  void Clip(const std::string& rel) {
    const std::string path = lib_ + "/" + rel;
    ForceFolders(ExtractFilePathPart(path));
    // The file stays empty: these tests depend only on the names and folders of clips, not on
    // their content.
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // The caret after the text typed into the document's only paragraph.
  void Typed(const std::string& text) {
    SetParagraphs(*doc_, {TextPar(text)}, {1, 0, 0, 0});
    // The offset is the byte count of the text, which equals the number of characters only for
    // plain ASCII, so tests should type nothing else.
    doc_->Caret = TDocPos{0, static_cast<int32_t>(text.size())};
    ShowClipNamePopup(*doc_, std::string());
  }
  // The listed items, relative to the library.
  std::vector<std::string> Listed() const {
    std::vector<std::string> items;
    // The form outlives a hide and may still hold its old items, so a hidden pop-up has to answer
    // with an empty list here.
    if (!ClipNamePopup().Shown || !ClipNamePopup().Form) return items;
    // Skips the library path and the slash after it. Each item's path must be at least that long,
    // or substr throws.
    for (const TClipMatch& m : ClipNamePopup().Form->Items) items.push_back(m.Path.substr(lib_.size() + 1));
    return items;
  }

  TStandIns stand_;
  TTestDir dir_;
  std::string lib_;
  std::unique_ptr<TDoc> doc_;
  TOptions savedOptions_;
  std::optional<std::string> savedHome_;
};

TEST_F(ClipPopupTest, TypedSequencesListClipsOrFolders) {
  Typed("x *ar");
  EXPECT_FALSE(ClipNamePopup().Shown);
  Typed("x *arr");
  // "Barrow" also contains "arr" but is missing: a clip matches only from the start of its name.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Images/Arrow left.bmp", "Misc/Arrow.rtf", "Symbols/Arrow up.rtf"}));
  // The range covers the star and the letters: in "x *arr" the star is at offset 2, and 2 + 4 = 6
  // is the caret.
  EXPECT_EQ(ClipNamePopup().Range.Start.Offset, 2);
  EXPECT_EQ(ClipNamePopup().Range.End.Offset, 6);
  EXPECT_TRUE(ClipNamePopup().Form->ThumbnailMode);  // a match in "Images" and "Symbols"
  Typed("****arr");
  EXPECT_FALSE(ClipNamePopup().Shown);
  Typed("a*barr");
  EXPECT_EQ(Listed(), std::vector<std::string>{"Misc/Barrow.rtf"});
  // The only match lies in "Misc", so no thumbnails are shown.
  EXPECT_FALSE(ClipNamePopup().Form->ThumbnailMode);
  Typed("**im");
  // Two stars look for folders instead of clips, and a folder's path ends in a slash.
  EXPECT_EQ(Listed(), std::vector<std::string>{"Images/"});
  EXPECT_TRUE(ClipNamePopup().Form->ListsFolders());
  EXPECT_FALSE(ClipNamePopup().Form->PreviewBtn->Visible());
  Typed("**cl");
  EXPECT_EQ(Listed(), std::vector<std::string>{""});
  // A sequence that is ready but matches nothing hides the pop-up left by the call before.
  Typed("*zzz");
  EXPECT_FALSE(ClipNamePopup().Shown);
}

// The preview button shows the command bar's preview image, not an empty face.
TEST_F(ClipPopupTest, ThePreviewButtonDrawsItsGlyph) {
  SetToolbarImageSize(true, 1);
  // Needs a sequence that lists clips, because the preview button is hidden while folders are
  // listed.
  Typed("a*barr");
  ASSERT_TRUE(ClipNamePopup().Shown);
  TCommandBarButton& button = *ClipNamePopup().Form->PreviewBtn;
  ASSERT_TRUE(button.Visible());
  EXPECT_GT(ButtonGlyphPixels(button), button.Width() * button.Height() / 2);
}

TEST_F(ClipPopupTest, ThreeStarsListTheCurrentFolderAndAFolderListsItsClips) {
  // Three stars list the folder of the recent clip, and all of it: "Barrow" appears although only
  // "Arrow" was used.
  Options().ClipLib.RecentClip = lib_ + "/Misc/Arrow.rtf";
  Typed("***");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Misc/Arrow.rtf", "Misc/Barrow.rtf"}));
  // Enter on a listed folder shows its clips.
  ShowClipNamePopup(*doc_, lib_ + "/Images/");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Images/Arrow left.bmp", "Images/Cloud.bmp"}));
  TMessageRecorder boxes;
  // The answer is queued before the call that opens the message box, as nobody is there to press a
  // button.
  boxes.Answer(mrOk);
  ShowClipNamePopup(*doc_, lib_ + "/Empty/");
  // The pop-up was still open on "Images"; asking for an empty folder closes it and gives one
  // message.
  EXPECT_FALSE(ClipNamePopup().Shown);
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_EQ(boxes.Calls[0].Text, "Sorry but this folder is empty.");
}

TEST_F(ClipPopupTest, TheHostAnswersTheDocumentWindowWhileThePopupShows) {
  InstallClipNamePopupHost();
  IDocFormHost& host = DocFormHost();
  EXPECT_FALSE(host.ClipNamePopupShown());
  EXPECT_TRUE(host.PopupItems().empty());
  // A value that is no clip path, so that the later check can tell a restored setting from a
  // chosen one.
  Options().ClipLib.RecentClip = "before";
  host.ShowClipNamePopup(*doc_, lib_ + "/Misc");
  ASSERT_TRUE(host.ClipNamePopupShown());
  EXPECT_EQ(host.PopupItems(), (std::vector<std::string>{lib_ + "/Misc/Arrow.rtf", lib_ + "/Misc/Barrow.rtf"}));
  EXPECT_EQ(host.PopupIndex(), 0);
  host.SetPopupIndex(1);
  EXPECT_EQ(host.PopupIndex(), 1);
  EXPECT_TRUE(host.IsPopupWindow(ClipNamePopup().Form->Handle()));
  // The list has a window handle of its own, so recognising the form alone would not be enough.
  EXPECT_TRUE(host.IsPopupWindow(ClipNamePopup().Form->LstBx->Handle()));
  // The chosen clip is the current one for the insertion, and the old one comes back after.
  host.SetCurrentClip(lib_ + "/Misc/Barrow.rtf");
  EXPECT_EQ(Options().ClipLib.RecentClip, lib_ + "/Misc/Barrow.rtf");
  host.HideClipNamePopup();
  EXPECT_FALSE(host.ClipNamePopupShown());
  // Hiding keeps the form and its window, which is why the handle can still be asked for here.
  EXPECT_FALSE(win::IsWindowVisible(ClipNamePopup().Form->Handle()));
  EXPECT_EQ(Options().ClipLib.RecentClip, "before");
  // Busy (its own preview open): focus moving away does not hide it.
  host.ShowClipNamePopup(*doc_, lib_ + "/Misc");
  ClipNamePopup().Busy = true;
  host.HideClipNamePopup();
  EXPECT_TRUE(host.ClipNamePopupShown());
  // The flag lives in state shared between tests, so it must not stay set.
  ClipNamePopup().Busy = false;
}

TEST_F(ClipPopupTest, ManyMatchesStayWithinTwoFifthsOfTheScreen) {
  for (int i = 0; i < 200; ++i) Clip("Misc/Many " + std::to_string(i) + ".rtf");
  Typed("*many");
  // All matches stay in the list's items; only the number of visible rows is limited.
  ASSERT_EQ(Listed().size(), 200u);
  TReplaceClipFileNameForm& form = *ClipNamePopup().Form;
  EXPECT_LE(form.Height(), win::GetSystemMetrics(win::SM_CYSCREEN) * 2 / 5);
  EXPECT_LT(form.Rows(), 200);
  EXPECT_EQ(form.LstBx->Height(), form.Rows() * 16 + 4);
}

TEST_F(ClipPopupTest, TheOptionsDialogStoresAtOnceAndViewOpensTheFolder) {
  TRecordingShell shell;
  // Set before the dialog is made, since the check box takes its first state from the option.
  Options().ClipLib.ReplaceAsYouType = false;
  auto* form = new TOrganizeClipLibForm(nullptr);
  controls_.push_back(form);
  EXPECT_EQ(form->LocatEdt->GetCaption(), lib_);
  EXPECT_TRUE(form->LocatEdt->ReadOnly());
  EXPECT_FALSE(form->RplcChkBx->Checked());
  form->RplcChkBx->SetChecked(true);
  EXPECT_TRUE(Options().ClipLib.ReplaceAsYouType);
  // With the folder gone, the button has to create it again before opening it.
  DeleteFolderTree(lib_);
  form->ViewBtn->Click();
  EXPECT_TRUE(FolderExists(lib_));
  EXPECT_EQ(shell.Opened, std::vector<std::string>{lib_});
  EXPECT_EQ(form->CloseBtn->ModalResult(), mrCancel);
  EXPECT_EQ(form->HelpContext(), 37200);
}

TEST_F(ClipPopupTest, TheOptionsDialogAsItOpens) {
  const int32_t fontHeight = DialogFontHeight();
  SetDialogFontHeight(13);
  const bool cues = win::KeyboardCuesShown();
  win::SetKeyboardCuesShown(false);
  {
    win::test::TFakeTextScope text;
    Options().ClipLib.ReplaceAsYouType = true;
    // A fixed path is shown instead of the test's own folder, whose name would otherwise end up in
    // the compared picture.
    auto* form = new TOrganizeClipLibForm(nullptr, "/home/user/Documents/Quorvane/Clip Library");
    controls_.push_back(form);
    form->Show();
    // Handles the waiting messages so that the dialog is painted before it is captured.
    Drain();
    win::TWindowImage image;
    ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
    ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                        "golden/panels/clip-library-options");
  }
  win::SetKeyboardCuesShown(cues);
  SetDialogFontHeight(fontHeight);
}

}  // namespace
}  // namespace qv::test
