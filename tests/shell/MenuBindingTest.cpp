// Menus tied to the command manager: binding with hot-key texts, unique top-level
// accelerators, and the generated blocks of the main menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "document/layout/Caret.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/OptionsHolder.h"
#include "shell/DocDispatcher.h"
#include "platform/keyboard/Keyboard.h"
#include "shell/HotKeyManager.h"
#include "shell/MainWindowTestSupport.h"

namespace qv::test {
namespace {

class MenuBindingTest : public MainWindowFixture {
 protected:
  // Markers ("?") are hidden, as the update pass leaves them.
  TMenuItem* Add(TMenuItem* parent, const std::string& caption, int32_t tag) {
    auto* item = new TMenuItem(menu_.get());
    item->SetCaption(caption);
    item->Tag = tag;
    item->SetVisible(caption != "?");
    parent->Add(item);
    return item;
  }
  TMainMenu& Menu() {
    if (!menu_) menu_ = std::make_unique<TMainMenu>(nullptr);
    return *menu_;
  }
  std::vector<std::string> Captions(TMenuItem* item) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < item->GetCount(); ++i)
      if (item->GetItem(i)->Visible()) out.push_back(item->GetItem(i)->Caption());
    return out;
  }
  void TearDown() override {
    menu_.reset();
    MainWindowFixture::TearDown();
  }
  std::unique_ptr<TMainMenu> menu_;
};

TEST_F(MenuBindingTest, BindingAppendsTheFirstKeyOnce) {
  TMenuItem* file = Add(Menu().Items(), "&File", 0);
  TMenuItem* save = Add(file, "&Save", 180);
  TMenuItem* window = Add(file, "&1 a.rtf", 90105);
  TMenuItem* plain = Add(file, "No key", 0);
  M().BindMenu(&Menu());
  EXPECT_EQ(save->Caption(), "&Save\tCtrl+S");
  M().BindMenu(&Menu());
  EXPECT_EQ(save->Caption(), "&Save\tCtrl+S");
  EXPECT_EQ(window->Caption(), "&1 a.rtf");  // open-document items keep their caption
  EXPECT_EQ(plain->Caption(), "No key");
  EXPECT_TRUE(static_cast<bool>(save->OnClick));
  EXPECT_FALSE(static_cast<bool>(plain->OnClick));
  M().BindMenu(nullptr);  // ignored
}

// A key the keyboard layout names (the layout's compiling is a good part of the start) is
// named when its menu first shows, by the layout current then; other keys at binding.
TEST_F(MenuBindingTest, KeysTheLayoutNamesAreNamedWhenTheirMenuShows) {
  struct TPutBack {
    ~TPutBack() {
      HotKeys().RemoveOverride(180);
      HotKeys().RemoveOverride(170);
      SetLayoutListSource(nullptr);
      ActivateKeyboardLayout(GetKeyboardLayoutList().front());
    }
  } putBack;
  const uint32_t ctrlOem4 = 4u | (0xDBu << 8);  // Ctrl and the key right of P
  HotKeys().SetCommandKeys(180, {ctrlOem4});
  HotKeys().SetCommandKeys(170, {4u | ('O' << 8)});
  const struct {
    const char* Layouts;
    std::string Shown;
  } kCases[] = {{"us", "&Save\tCtrl+["}, {"us,de", "&Save\tCtrl+\xdc"}};  // captions are in the ANSI code page
  for (const auto& c : kCases) {
    SetLayoutListSource([text = std::string(c.Layouts)] { return text; });
    menu_.reset();
    TMenuItem* file = Add(Menu().Items(), "&File", 0);
    TMenuItem* save = Add(file, "&Save", 180);
    TMenuItem* open = Add(file, "&Open", 170);
    M().BindMenu(&Menu());
    EXPECT_EQ(save->Caption(), "&Save") << c.Layouts;
    EXPECT_EQ(open->Caption(), "&Open\tCtrl+O");
    // The layout the user switched to before opening the menu names the key.
    ActivateKeyboardLayout(GetKeyboardLayoutList().back());
    ASSERT_TRUE(Menu().DispatchPopup(file->GetHandle()));
    EXPECT_EQ(save->Caption(), c.Shown) << c.Layouts;
    // Named once: an update pass keeps the name.
    M().UpdateMenu(&Menu());
    EXPECT_EQ(save->Caption(), c.Shown) << c.Layouts;
  }
}

TEST_F(MenuBindingTest, TopLevelAcceleratorsBecomeUnique) {
  const struct {
    std::vector<std::string> In, Out;
  } kCases[] = {
      {{"&File", "&Edit", "&Format"}, {"&File", "&Edit", "F&ormat"}},
      // A literal ampersand survives a moved accelerator.
      {{"&File", "&Footnotes (%d) && Endnotes (%d)"}, {"&File", "F&ootnotes (%d) && Endnotes (%d)"}},
      // The first item never yields; the later of two items with the same letter moves.
      {{"&Alpha", "&alpha", "Beta"}, {"&Alpha", "a&lpha", "Beta"}},
      // No free letter: no accelerator; the key text after a tab is not searched.
      {{"&A", "&B", "&AB\tB"}, {"&A", "&B", "AB\tB"}},
  };
  for (const auto& c : kCases) {
    TMainMenu menu(nullptr);
    for (const std::string& caption : c.In) {
      auto* item = new TMenuItem(&menu);
      item->SetCaption(caption);
      menu.Items()->Add(item);
    }
    TCommandManager::MakeTopLevelAcceleratorsUnique(menu.Items());
    EXPECT_EQ(Captions(menu.Items()), c.Out) << c.In.back();
  }
}

TEST_F(MenuBindingTest, WindowListShowsNineDocumentsAndOther) {
  TMenuItem* window = Add(Menu().Items(), "&Window", 0);
  Add(window, "Cascad&e", 90000);
  Add(window, "?", 90300);
  M().SetMainMenu(&Menu());
  std::vector<TDoc*> docs;
  for (int i = 0; i < 11; ++i) {
    TDoc& doc = OpenDoc({"x"});
    Shell.Captions[&doc] = "doc" + std::to_string(i + 1) + ".rtf";
    docs.push_back(&doc);
  }
  for (int active : {9, 2}) {
    Shell.Active = docs[static_cast<size_t>(active)];
    M().AddFlags(cmfOpenDocumentsChanged);
    M().UpdateWindowMenu();
    const std::vector<std::string> captions = Captions(window);
    // Cascade, separator, nine, Other; the block's closing separator stands before nothing
    // but the end marker and goes.
    ASSERT_EQ(captions.size(), 12u);
    EXPECT_EQ(captions[1], "-");
    EXPECT_EQ(captions[2], "&1 doc1.rtf");
    EXPECT_EQ(captions[10], "&9 doc9.rtf");
    EXPECT_EQ(captions[11], "O&ther...");
    // Items: Cascade, marker, separator, the documents from index 3.
    EXPECT_EQ(window->GetItem(3 + 9)->Checked(), active == 9);
    EXPECT_EQ(window->GetItem(3 + 2)->Checked(), active == 2);
    EXPECT_EQ(window->GetItem(3 + 3)->Checked(), false);
    EXPECT_FALSE(M().HasFlag(cmfOpenDocumentsChanged));
  }
  // With no document the block goes and no separator stays behind.
  Shell.Docs.clear();
  Shell.Active = nullptr;
  M().AddFlags(cmfOpenDocumentsChanged);
  M().UpdateWindowMenu();
  EXPECT_EQ(Captions(window), std::vector<std::string>{"Cascad&e"});
}

TEST_F(MenuBindingTest, RecentDocumentsBlockAndEmptyList) {
  TMenuItem* recent = Add(Menu().Items(), "Recent &Documents", 0);
  Add(recent, "?", 1300);
  Add(recent, "&View Backups...", 122);
  M().SetMainMenu(&Menu());
  Shell.Recent = {"/home/u/a.rtf", "/home/u/b&c.rtf"};
  M().AddFlags(cmfRecentListChanged);
  M().UpdateRecentDocumentsMenu();
  // The block's opening separator follows nothing but the marker and goes.
  EXPECT_EQ(Captions(recent), (std::vector<std::string>{"/home/u/a.rtf", "/home/u/b&&c.rtf", "-",
                                                        "Remove Obsolete", "Remove All", "-",
                                                        "&View Backups..."}));
  EXPECT_EQ(recent->GetItem(1)->Tag, 0);
  EXPECT_EQ(recent->GetItem(2)->Tag, -1);
  Shell.Recent.clear();
  M().AddFlags(cmfRecentListChanged);
  M().UpdateRecentDocumentsMenu();
  EXPECT_EQ(Captions(recent), std::vector<std::string>{"&View Backups..."});
  for (int32_t i = 0; i < recent->GetCount(); ++i) EXPECT_FALSE(recent->GetItem(i)->IsSeparator());
}

TEST_F(MenuBindingTest, FavouritesPutFoldersFirst) {
  TTestDir dir;
  const std::string folder = dir.Path("Favorites") + "/";
  std::filesystem::create_directories(dir.Path("Favorites") + "/Work");
  test::WriteFile(dir.Path("Favorites") + "/b.lnk", "");
  test::WriteFile(dir.Path("Favorites") + "/Work/a.lnk", "");
  Shell.Favourites = folder;
  TMenuItem* favourites = Add(Menu().Items(), "F&avorites", 1245);
  Add(favourites, "&Add to Favorites", 1260);
  Add(favourites, "?", 1250);
  M().SetMainMenu(&Menu());
  M().AddFlags(cmfFavouritesChanged);
  M().UpdateFavoritesMenu();
  const std::vector<std::string> captions = Captions(favourites);
  // Add, separator, Work, b's target; the closing separator stands before nothing but the
  // end marker and goes.
  ASSERT_EQ(captions.size(), 4u);
  EXPECT_EQ(captions[1], "-");
  EXPECT_EQ(captions[2], "Work");
  EXPECT_EQ(favourites->GetItem(3)->Tag, 1);
  EXPECT_EQ(favourites->GetItem(3)->GetCount(), 1);
  EXPECT_EQ(favourites->GetItem(4)->Tag, -1);  // b.lnk is the second file found
}

TEST_F(MenuBindingTest, UpdateSetsStatesAndHidesMarkers) {
  TMenuItem* edit = Add(Menu().Items(), "&Edit", 0);
  TMenuItem* marker = Add(edit, "?", 90300);
  TMenuItem* undo = Add(edit, "&Undo", 3840);
  TMenuItem* del = Add(edit, "x", 16150);
  TMenuItem* before = Add(edit, "x", 9240);
  TMenuItem* both = Add(edit, "x", 9246);
  M().UpdateMenu(&Menu());
  EXPECT_FALSE(marker->Visible());
  EXPECT_EQ(undo->Caption().substr(0, 5), "&Undo");
  EXPECT_FALSE(undo->Enabled());  // no document
  EXPECT_EQ(del->Caption(), "Delete Cells...");
  EXPECT_EQ(before->Caption().substr(0, 19), "Add Spacing &Before");
  EXPECT_EQ(both->Caption().substr(0, 28), "Add &Spacing Before && After");
  // Spacing before of 240 twips and none after: the pair item goes.
  TDoc& doc = OpenDoc();
  doc.CurrentParFormat[paSpaceBefore] = 240;
  M().UpdateMenu(&Menu());
  EXPECT_EQ(before->Caption().substr(0, 22), "Remove Spacing &Before");
  EXPECT_FALSE(both->Visible());
}

TEST_F(MenuBindingTest, CaptionsCountTheSelectionsObjectsAndNewFormatsMarkTheDefault) {
  TMenuItem* top = Add(Menu().Items(), "&Format", 0);
  TMenuItem* pictures = Add(top, "x", 150200);
  TMenuItem* rules = Add(top, "x", 150201);
  TMenuItem* links = Add(top, "x", 150222);
  TMenuItem* notes = Add(top, "x", 150226);
  TMenuItem* numbered = Add(top, "x", 150211);
  TMenuItem* footnote = Add(top, "x", 5063);
  TMenuItem* bookmarks = Add(top, "Go To", 4510);
  TMenuItem* continuous = Add(top, "Continuous", 15650);
  TMenuItem* docx = Add(top, "DOCX", 1002);
  OpenDoc();
  Options().General.DefDocTemplates.DefDocFmt = 2;
  TMenu* previousMain = M().MainMenu();
  M().SetMainMenu(&Menu());
  M().UpdateMenu(&Menu());
  M().SetMainMenu(previousMain);
  EXPECT_EQ(pictures->Caption(), "Pic&tures (0)");
  EXPECT_EQ(rules->Caption(), "Horizon&tal Lines (0)");
  EXPECT_EQ(links->Caption(), "&Hyperlinks (0)");
  EXPECT_EQ(notes->Caption(), "&Footnotes (0) && Endnotes (0)");
  EXPECT_EQ(numbered->Caption(), "Numbered &List");
  EXPECT_EQ(footnote->Caption(), "&Delete Footnote");
  EXPECT_FALSE(bookmarks->Visible());  // a document without bookmarks
  EXPECT_FALSE(continuous->Checked());  // the caret is on no section break
  EXPECT_FALSE(docx->Default());        // never in the main menu
  // In a pop-up menu the new-document item of the default format is the default item.
  TPopupMenu popup(nullptr);
  auto* popupDocx = new TMenuItem(&popup);
  popupDocx->Tag = 1002;
  popup.Items()->Add(popupDocx);
  auto* popupRtf = new TMenuItem(&popup);
  popupRtf->Tag = 1000;
  popup.Items()->Add(popupRtf);
  M().UpdateMenu(&popup);
  EXPECT_TRUE(popupDocx->Default());
  EXPECT_FALSE(popupRtf->Default());
}

// The spelling and field items of the context menu name the language and the fields at hand.
TEST_F(MenuBindingTest, SpellingAndFieldItemsNameTheLanguageAndTheSelectedFields) {
  TMenuItem* top = Add(Menu().Items(), "&Edit", 0);
  TMenuItem* noChecker = Add(top, "x", 811);
  TMenuItem* clearIgnored = Add(top, "Clear Ignored Words", 814);
  TMenuItem* update = Add(top, "&Update", 4900);
  TMenuItem* properties = Add(top, "Properties", 4930);
  TMenuItem* field = Add(top, "&Field", 150220);
  TMenuItem* recentPictures = Add(top, "Recent Pictures", 349);
  TDoc& doc = OpenDoc();
  ASSERT_TRUE(LoadRtfFromMemory(doc, "{\\rtf1 see {\\field{\\*\\fldinst PAGEREF intro}{\\fldrslt 3}} and "
                                     "{\\field{\\*\\fldinst QUOTE \"x\"}{\\fldrslt x}}\\par}"));
  doc.CurrentCharFormat[caLanguage] = 1033;
  UpdateFieldIndex(doc);
  ASSERT_EQ(doc.FieldEntries.Count(), 2);
  const TField& pageRef = *static_cast<TField*>(doc.FieldEntries.Get(0));
  const TField& quote = *static_cast<TField*>(doc.FieldEntries.Get(1));
  SetCaretPosition(doc, pageRef.Start, 0);  // in the PAGEREF field
  M().UpdateMenu(&Menu());
  EXPECT_NE(noChecker->Caption().find("< no spellchecker for English"), std::string::npos) << noChecker->Caption();
  EXPECT_FALSE(clearIgnored->Visible());  // no spellchecker has ignored words
  EXPECT_TRUE(update->Visible());
  EXPECT_TRUE(properties->Visible());
  EXPECT_EQ(field->Caption(), "&Field (Page Reference - \"intro\")");
  EXPECT_FALSE(recentPictures->Visible());  // no picture inserted yet
  auto& lists = OptionsHolder().Data().RecentLists;
  ASSERT_GT(lists.size(), static_cast<size_t>(flInsertPictureFiles));
  lists[flInsertPictureFiles].AddRecent("/tmp/a.png", 10);
  M().UpdateMenu(&Menu());
  EXPECT_TRUE(recentPictures->Visible());
  lists[flInsertPictureFiles].Truncate(0);
  // Both fields selected: the first one's name and the count; QUOTE is neither updatable nor
  // has a properties dialog, but the first field decides.
  SetSelection(doc, 0, 0, 0, doc.ParLength(0) - 1, 0);
  M().UpdateMenu(&Menu());
  EXPECT_EQ(field->Caption(), "&Fields (Page Reference) (2)");
  EXPECT_TRUE(update->Visible());
  SetSelection(doc, 0, quote.Start.Offset, 0, quote.End.Offset, 0);
  M().UpdateMenu(&Menu());
  EXPECT_FALSE(update->Visible());
  EXPECT_FALSE(properties->Visible());
}

}  // namespace
}  // namespace qv::test
