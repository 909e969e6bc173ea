// The Insert Symbol window: the code edit's bases, favourites, hot keys, Insert and the
// export to the clip library, and the chooser that leaves the window as it was.
#include "dialogs/InsertSymbol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocActions.h"
#include "document/editing/EditStandIns.h"
#include "document/model/Document.h"
#include "generated/CommandIds.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// The hot keys as lines "font<TAB>code<TAB>key", the active document and the commands run.
class TSymbolServices : public IInsertSymbolServices {
 public:
  TDoc* Doc = nullptr;
  std::vector<int32_t> Commands;
  // A symbol without a hot key has no entry here: SetSymbolKey erases on zero instead of storing
  // it, so the map's size is the number of hot keys in force.
  std::map<std::pair<std::string, int32_t>, uint32_t> Keys;
  uint32_t DialogKey = 0;
  std::string DialogTitle;
  TDoc* ActiveDoc() override { return Doc; }
  void ExecuteCommand(int32_t command) override { Commands.push_back(command); }
  // The line comes back as 0 for a known symbol and -1 for an unknown one. The map has no line
  // numbers, so 0 tells that the entry exists, not where it stands.
  uint32_t GetSymbolKey(int32_t code, const std::string& font, int32_t& line) override {
    const auto it = Keys.find({font, code});
    line = it == Keys.end() ? -1 : 0;
    return it == Keys.end() ? 0 : it->second;
  }
  void SetSymbolKey(int32_t code, const std::string& font, uint32_t key) override {
    if (key == 0)
      Keys.erase({font, code});
    else
      Keys[{font, code}] = key;
  }
  // The key appears in decimal, so 0x0441 reads "Key1089".
  std::string HotKeyToText(uint32_t key) override { return "Key" + std::to_string(key); }
  // Plays a user who confirms the hot key dialog: the title is kept for the test and DialogKey
  // becomes the answer. A DialogKey of 0 is a user who clears the key.
  bool EditHotKey(uint32_t& key, const std::string& title) override {
    DialogTitle = title;
    key = DialogKey;
    return true;
  }
};

// Runs the real window over recorded services. What SetUp replaces (favourites, services, the
// akInsertSymbol worker) is kept in members and put back by TearDown, because these are globals
// that later tests share.
class InsertSymbolWindow : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    Form();
    favourites_ = OptionsHolder().Data().FavSymbols;
    OptionsHolder().Data().FavSymbols.clear();
    // Fixed before a test opens the window, which starts from it: Wingdings, character 74,
    // decimal.
    Options().Internal.InsSymbol = {"Wingdings", 74, false};
    previousServices_ = SetInsertSymbolServices(&services_);
    // Inserting a symbol ends in this worker, which notes the font (argument 1) and the code
    // (argument 0) and reports success without touching a document.
    savedWorker_ = SetActionWorker(akInsertSymbol, TActionWorker([this](TActionCall& call) {
                                     inserted_.push_back({call.Args.Get<const std::string>(1),
                                                          call.Args.Get<const int32_t>(0)});
                                     return true;
                                   }));
  }
  // The window is freed first, so that it does not outlive the services and the worker it was
  // opened with.
  void TearDown() override {
    FreeInsertSymbolWindow();
    SetActionWorker(akInsertSymbol, savedWorker_);
    // Drops the hooks of the export test, which capture locals of a test body that has already
    // ended.
    SetSymbolClipLibraryHooks({});
    SetInsertSymbolServices(previousServices_);
    OptionsHolder().Data().FavSymbols = favourites_;
    // Empty unless the test called TempFolder, so other tests delete nothing.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
    DialogFixture::TearDown();
  }
  // Favourites go into the options before this call, since the window loads its lines from there.
  TInsertSymbolForm& Window() {
    TInsertSymbolForm& form = ShowInsertSymbolWindow();
    Drain();
    return form;
  }
  void Type(TInsertSymbolForm& form, const std::string& text) { form.CodeEdt->SetCaption(text); }
  // The process id in the name keeps test programs running side by side out of each other's
  // folder.
  std::string TempFolder() {
    folder_ = (std::filesystem::temp_directory_path() / ("qv-symbols-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder_);
    return folder_;
  }

  TSymbolServices services_;
  IInsertSymbolServices* previousServices_ = nullptr;
  std::vector<std::string> favourites_;
  TActionWorker savedWorker_;
  std::vector<std::pair<std::string, int32_t>> inserted_;
  std::string folder_;
};

TEST(InsertSymbolModel, CodesFavouriteLinesAndClipNames) {
  struct TCase {
    const char* Text;
    bool Hex;
    int32_t Code;
  };
  // The text must be a whole number in the chosen base: "41" is 4 * 16 + 1 = 65 in hexadecimal,
  // "ff" has no decimal reading, and a sign, a "0x" prefix, an empty text or a number too large
  // for 32 bits gives the invalid code.
  const TCase codes[] = {{"41", true, 65},        {"41", false, 41},  {"ff", true, 255},
                         {"FF", true, 255},        {"ff", false, kInvalidSymbolCode},
                         {"", false, kInvalidSymbolCode}, {"-1", false, kInvalidSymbolCode},
                         {"99999999999", false, kInvalidSymbolCode}, {"0x41", true, kInvalidSymbolCode}};
  for (const TCase& c : codes) EXPECT_EQ(ReadSymbolCode(c.Text, c.Hex), c.Code) << c.Text << " " << c.Hex;
  EXPECT_EQ(FormatSymbolCode(0xABCD, true), "abcd");
  EXPECT_EQ(FormatSymbolCode(65, false), "65");

  struct TLine {
    const char* Line;
    bool Valid;
  };
  // A line is a font, one tab and a code. 31 and 65536 are refused while 65535 is still taken; an
  // empty font, a second tab or a code that is not a number spoils the line.
  const TLine lines[] = {{"Symbol\t65", true},   {"Symbol\t31", false},     {"Symbol\t65536", false},
                         {"\t65", false},         {"Symbol\t65\t1", false}, {"Symbol", false},
                         {"Symbol\tx", false},    {"Symbol\t65535", true}};
  for (const TLine& l : lines) {
    std::string font;
    int32_t code = 0;
    EXPECT_EQ(ParseFavouriteLine(l.Line, font, code), l.Valid) << l.Line;
  }

  struct TRule {
    bool TouchedLast;
    size_t Count;
    uint32_t FavouriteCode;
    int32_t EditCode;
    bool Favourites;
  };
  // Three conditions must hold together: the favourites were touched last, there is at least one,
  // and its code equals the edit's. Rows two to four break one each. The last row pairs an
  // unreadable edit with a code that has just the top bit set, which must not pass for a match.
  const TRule rules[] = {{true, 2, 65, 65, true},   {false, 2, 65, 65, false},
                         {true, 0, 65, 65, false},  {true, 2, 65, 66, false},
                         {true, 2, 0x80000000u, kInvalidSymbolCode, false}};
  for (const TRule& r : rules)
    EXPECT_EQ(FavouritesAreCurrent(r.TouchedLast, r.Count, r.FavouriteCode, r.EditCode), r.Favourites)
        << r.TouchedLast << r.Count << " " << r.FavouriteCode << " " << r.EditCode;

  // The code is padded to at least five digits, and a longer one is kept whole.
  EXPECT_EQ(SymbolClipFileName("Wingdings", 74, "rtf"), "Wingdings (#00074).rtf");
  EXPECT_EQ(SymbolClipFileName("Arial", 123456, "rtf"), "Arial (#123456).rtf");
  // A slash would split the name into a folder and a file, so it becomes an underscore.
  EXPECT_EQ(SpecialClipFileName("1/4 Em Space", "rtf"), "1_4 Em Space.rtf");
  // An assertion that ends the test, because the next line indexes the table. Other tests here
  // rely on rows 7 and 13 by position.
  ASSERT_EQ(SpecialSymbols().size(), 22u);
  EXPECT_STREQ(SpecialSymbols()[7].Name, "1/4 Em Space");
}

TEST_F(InsertSymbolWindow, TheCodeEditReadsAndWritesTheChosenBase) {
  TInsertSymbolForm& form = Window();
  EXPECT_EQ(form.CharMap->FontName, "Wingdings");
  EXPECT_EQ(form.CharMap->SelectedCode, 74u);
  EXPECT_EQ(form.CodeEdt->GetCaption(), "74");

  // The test checks the button and then calls the click handler itself, in that order, as a real
  // click would leave the button checked.
  form.HexRadBtn->SetChecked(true);
  form.RadBtnClick(form.HexRadBtn);
  // 74 is 4 * 16 + 10, hence "4a": the base changes the text, not the symbol.
  EXPECT_EQ(form.CodeEdt->GetCaption(), "4a");
  // No handler is called here: changing the caption is enough to move the grid's selection.
  Type(form, "41");
  EXPECT_EQ(form.CharMap->SelectedCode, 65u) << "41 in hexadecimal is the letter A";
  form.DecRadBtn->SetChecked(true);
  form.RadBtnClick(form.DecRadBtn);
  EXPECT_EQ(form.CodeEdt->GetCaption(), "65");
  EXPECT_FALSE(Options().Internal.InsSymbol.Hex);

  // Below 32 the text stays as typed when the base changes.
  Type(form, "20");
  // A conversion would have turned decimal 20 into "14". The text stays "20" and the option
  // switches to hexadecimal all the same.
  form.HexRadBtn->SetChecked(true);
  form.RadBtnClick(form.HexRadBtn);
  EXPECT_EQ(form.CodeEdt->GetCaption(), "20");
  EXPECT_TRUE(Options().Internal.InsSymbol.Hex);
}

TEST_F(InsertSymbolWindow, FavouritesKeepOneEntryPerSymbolAndLoadInTheirOrder) {
  // Two of the five lines survive: "bad line" has no tab, "\t66" has no font and code 20 is below
  // the range.
  OptionsHolder().Data().FavSymbols = {"Symbol\t65", "bad line", "\t66", "Arial\t67", "Symbol\t20"};
  TInsertSymbolForm& form = Window();
  EXPECT_EQ(form.FavouriteLines(), (std::vector<std::string>{"Symbol\t65", "Arial\t67"}));
  // The hint is built from the Hex option at the time of the call: 67 is 4 * 16 + 3, so it turns
  // into 43 as soon as the option changes, without a reload.
  EXPECT_EQ(form.FavCharMap->CellHint(1), "Arial (67)");
  Options().Internal.InsSymbol.Hex = true;
  EXPECT_EQ(form.FavCharMap->CellHint(1), "Arial (43)");
  EXPECT_EQ(form.FavCharMap->CellHint(2), "") << "no hint beyond the favourites";
  EXPECT_EQ(form.CharMap->CellHint(0), "") << "nor over the main grid";
  Options().Internal.InsSymbol.Hex = false;

  // The main grid still shows Wingdings, so this is Wingdings 80, which the favourites lack.
  form.CharMap->SelectChar(80, "", kCharMapUnset, false);
  form.AddToFavBtnClick(form.AddToFavBtn);
  form.AddToFavBtnClick(form.AddToFavBtn);
  EXPECT_EQ(form.FavouriteLines().size(), 3u) << "the same symbol twice is one favourite";
  EXPECT_EQ(form.FavCharMap->SelectedCode, 80u);
  EXPECT_EQ(form.FavCharMap->SelectedFont, "Wingdings");

  // The same code in another font is another favourite: entries are compared by font and code
  // together.
  form.CharMap->FontName = "Symbol";
  form.CharMap->RecreateFonts();
  form.CharMap->SelectChar(80, "", kCharMapUnset, false);
  form.AddToFavBtnClick(form.AddToFavBtn);
  EXPECT_EQ(form.FavouriteLines(), (std::vector<std::string>{"Symbol\t65", "Arial\t67", "Wingdings\t80", "Symbol\t80"}));

  // Deleting the last selects the one before; the window's state gives the lines.
  form.DelFavBtnClick(form.DelFavBtn);
  // Both symbols 80 share the code, so only the font on the next line proves that the selection
  // moved from Symbol back to Wingdings.
  EXPECT_EQ(form.FavCharMap->SelectedCode, 80u);
  EXPECT_EQ(form.FavCharMap->SelectedFont, "Wingdings");
  TInsertSymbolFormState state;
  std::vector<std::string> lines;
  ASSERT_TRUE(GetInsertSymbolWindowState(state, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"Symbol\t65", "Arial\t67", "Wingdings\t80"}));
  // Font and code of the state come from the main grid, which still shows Symbol 80, and not from
  // the Wingdings favourite just selected.
  EXPECT_EQ(state.Font, "Symbol");
  EXPECT_EQ(state.Symbol, 80);
}

TEST_F(InsertSymbolWindow, TheCurrentGridDecidesWhatIsInsertedAndItsHotKey) {
  TDoc doc(true);
  doc.InitNewDocument();
  services_.Doc = &doc;
  OptionsHolder().Data().FavSymbols = {"Symbol\t100"};
  TInsertSymbolForm& form = Window();
  // The main grid is in charge at first, so this Insert yields Wingdings 70 although a favourite
  // exists.
  form.CharMap->SelectChar(70, "", kCharMapUnset, false);
  form.InsertBtnClick(form.InsertBtn);
  // The favourite counts while it was touched last and shows the edit's code.
  form.FavCharMap->SetFocus();
  EXPECT_EQ(form.ResolveCurrentGrid(), form.FavCharMap);
  form.InsertBtnClick(form.InsertBtn);
  EXPECT_EQ(inserted_, (std::vector<std::pair<std::string, int32_t>>{{"Wingdings", 70}, {"Symbol", 100}}));

  // Its hot key: set, shown, then cleared, which removes the symbol's line.
  services_.DialogKey = 0x0441;
  form.HotKeyBtnClick(form.HotKeyBtn);
  // The title names the favourite's font and its decimal code, which shows that the hot key
  // follows the same current grid as Insert.
  EXPECT_EQ(services_.DialogTitle, "'Symbol' symbol #100");
  EXPECT_EQ(services_.Keys.size(), 1u);
  // 0x0441 is 4 * 256 + 4 * 16 + 1 = 1089.
  EXPECT_EQ(form.HotKeyEdt->GetCaption(), "Key1089");
  services_.DialogKey = 0;
  form.HotKeyBtnClick(form.HotKeyBtn);
  EXPECT_TRUE(services_.Keys.empty());
  EXPECT_EQ(form.HotKeyEdt->GetCaption(), "(None)");

  // A code that the grid lacks: no hot key, and Insert offers the search, which finds
  // nothing without the document's fonts.
  Type(form, "300");
  // 300 no longer equals the favourite's 100, so the main grid takes over without being focused.
  EXPECT_EQ(form.ResolveCurrentGrid(), form.CharMap);
  EXPECT_FALSE(form.HotKeyBtn->Enabled());
  EXPECT_EQ(form.HotKeyEdt->GetCaption(), "");
  // One answer per box in turn: Yes to the offered search, OK to the report that it found nothing.
  boxes_.Answers = {mrYes, mrOk};
  form.InsertBtnClick(form.InsertBtn);
  ASSERT_EQ(boxes_.Texts.size(), 2u);
  EXPECT_NE(boxes_.Texts[0].find("Would you like Quorvane to search"), std::string::npos);
  EXPECT_EQ(boxes_.Texts[1], "Sorry but no font on your system has a character with code 300.");
  // Text that is no number is refused outright: the last box is about the number, not about fonts,
  // and the insert count stays at the two from before.
  Type(form, "3x");
  form.InsertBtnClick(form.InsertBtn);
  EXPECT_EQ(boxes_.Texts.back(), "The specified number is invalid.");
  EXPECT_EQ(inserted_.size(), 2u);

  // On the special characters' page Insert runs the row's command.
  form.PageCtrl->SetActivePage(form.SpecSymbTabSheet);
  form.SpecSymbLstBx->SetItemIndex(13);
  form.InsertBtnClick(form.InsertBtn);
  // The list holds this single command, so the symbols inserted earlier went through the action
  // worker and not through ExecuteCommand.
  EXPECT_EQ(services_.Commands, (std::vector<int32_t>{cmd::InsertEllipsis}));
}

TEST_F(InsertSymbolWindow, ExportWritesTheClipIntoTheSymbolsFolder) {
  const std::string folder = TempFolder();
  std::vector<std::string> reloaded;
  // The first hook names the library's folder, the second is told of a file once it has been
  // exported. The test compares the files it reports with the paths it expects.
  SetSymbolClipLibraryHooks({[folder] { return folder; }, [&](const std::string& file) { reloaded.push_back(file); }});
  TInsertSymbolForm& form = Window();
  // One handler serves both buttons: ClipBtn as the sender writes a file, CopyBtn goes to the
  // clipboard.
  form.ExportBtnClick(form.ClipBtn);
  const std::string symbol = folder + "/Symbols/Wingdings (#00074).rtf";
  EXPECT_TRUE(std::filesystem::exists(symbol));

  form.PageCtrl->SetActivePage(form.SpecSymbTabSheet);
  // Row 7 is "1/4 Em Space", whose slash must turn into an underscore in the file name.
  form.SpecSymbLstBx->SetItemIndex(7);
  form.ExportBtnClick(form.ClipBtn);
  const std::string special = folder + "/Symbols/1_4 Em Space.rtf";
  EXPECT_TRUE(std::filesystem::exists(special));
  EXPECT_EQ(reloaded, (std::vector<std::string>{symbol, special}));
  EXPECT_EQ(services_.Commands.back(), SpecialSymbols()[7].Command) << "run on the temporary document";

  // To the clipboard: the row's command, then Copy.
  services_.Commands.clear();
  form.ExportBtnClick(form.CopyBtn);
  // Two commands and still two reported files: the clipboard route writes nothing into the
  // library.
  ASSERT_EQ(services_.Commands.size(), 2u);
  EXPECT_EQ(reloaded.size(), 2u);
}

TEST_F(InsertSymbolWindow, TheChooserReturnsTheSymbolAndLeavesTheWindowAsItWas) {
  TInsertSymbolForm& form = Window();
  // 200 is none of the codes the cases pick, so a chooser that left its own selection behind would
  // show up below.
  form.CharMap->SelectChar(200, "", kCharMapUnset, false);
  // The layout is noted before the first chooser opens. The loop compares with it after each case,
  // so a small shift that adds up over several runs is caught too.
  const TRect bounds = form.GetBoundsRect();
  const int32_t top = form.CharMap->TopRow, clientHeight = form.GetClientHeight();
  const int32_t codeTop = form.CodeEdt->Top();

  struct TCase {
    int32_t Mode;
    bool Allowed;
    int32_t Initial;
    // Null means that the user closes the chooser without typing a code.
    const char* Typed;
    int32_t Expected;
  };
  // A pick with a free choice of font, a pick from a fixed set of characters with the font box
  // hidden, and a cancelled pick, which returns 0 and not the initial 74.
  const TCase cases[] = {{1, false, 74, "75", 75}, {2, true, 0, "66", 66}, {1, false, 74, nullptr, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    const std::vector<uint32_t> allowed{65, 66, 67};
    // Set before PickSymbol, because that call does not return until the chooser is closed: the
    // script plays the user meanwhile and checks how the window looks as a chooser.
    backend_->Script([&] {
      EXPECT_EQ(form.InsertBtn->GetCaption(), "OK");
      EXPECT_FALSE(form.FavCharMap->Visible());
      EXPECT_FALSE(form.ClipBtn->Visible());
      EXPECT_EQ(form.FontCmbBx->Visible(), c.Mode != 2);
      // Hiding controls makes the window lower, by 70 with a list of allowed characters and by 55
      // without one.
      EXPECT_EQ(form.GetClientHeight(), clientHeight - (c.Allowed ? 70 : 55));
      if (c.Typed) {
        form.CodeEdt->SetCaption(c.Typed);
        form.InsertBtnClick(form.InsertBtn);
      } else {
        form.CloseBtnClick(form.CloseBtn);
      }
      // WM_NULL does nothing by itself, but it gives a waiting message loop something to wake up
      // for, so that it notices the result.
      win::PostMessageA(form.Handle(), win::WM_NULL, 0, 0);
    });
    // A face the font box does not list. It must come back unchanged, and the last check of the
    // loop makes sure that it was not left behind in the list.
    std::string font = "Quorvane Picker Face";
    const int32_t code = PickSymbol(font, c.Initial, c.Allowed ? &allowed : nullptr, c.Mode);
    EXPECT_EQ(code, c.Expected);
    EXPECT_EQ(font, "Quorvane Picker Face");
    // As before.
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.Mode, 0);
    EXPECT_EQ(form.GetBoundsRect(), bounds);
    EXPECT_EQ(form.GetClientHeight(), clientHeight);
    EXPECT_EQ(form.CodeEdt->Top(), codeTop);
    EXPECT_EQ(form.CharMap->FontName, "Wingdings");
    EXPECT_EQ(form.CharMap->SelectedCode, 200u);
    EXPECT_EQ(form.CharMap->TopRow, top);
    EXPECT_EQ(form.CodeEdt->GetCaption(), "200");
    EXPECT_EQ(form.InsertBtn->GetCaption(), "Insert");
    EXPECT_TRUE(form.FavCharMap->Visible());
    EXPECT_TRUE(form.SpecSymbTabSheet->TabVisible());
    EXPECT_EQ(form.FontCmbBx->Items()->IndexOf("Quorvane Picker Face"), -1);
  }
  // The chooser was confirmed through InsertBtnClick, yet nothing reached the insert worker: the
  // symbol goes to the caller alone.
  EXPECT_TRUE(inserted_.empty());
}

TEST_F(InsertSymbolWindow, TheFixedCharacterChooserNeverOffersToSearchTheFonts) {
  const std::vector<uint32_t> allowed{65, 66, 67};
  backend_->Script([&] {
    TInsertSymbolForm& form = *InsertSymbolForm();
    // 68 is one past the allowed 65 to 67.
    form.CodeEdt->SetCaption("68");
    form.InsertBtnClick(form.InsertBtn);
    // A refused code leaves the chooser open without a result, so the script has to close it, and
    // PickSymbol then returns 0.
    EXPECT_EQ(form.ModalResult(), mrNone);
    form.CloseBtnClick(form.CloseBtn);
    win::PostMessageA(form.Handle(), win::WM_NULL, 0, 0);
  });
  std::string font = "Arial";
  EXPECT_EQ(PickSymbol(font, 0, &allowed, 2), 0);
  // A single box: the refusal stands alone, without the question about searching the fonts.
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_EQ(boxes_.Texts[0], "Sorry but the selected font has no character with code 68.");
}

TEST_F(InsertSymbolWindow, ASymbolInADocumentShowsTheWindowOnItsCharacter) {
  // Opens the window without the Window helper, so the font and code come from the call and not
  // from the Wingdings 74 of SetUp.
  ShowInsertSymbolWindowAt("Symbol", 70);
  Drain();
  TInsertSymbolForm& form = *InsertSymbolForm();
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(form.CharMap->FontName, "Symbol");
  EXPECT_EQ(form.CharMap->SelectedCode, 70u);
  EXPECT_TRUE(form.CharMap->Enlarged);
  EXPECT_TRUE(form.CharMap->Focused());
  EXPECT_EQ(form.CodeEdt->GetCaption(), "70");
  // Deleting the only favourite leaves the favourites current and empty.
  form.AddToFavBtnClick(form.AddToFavBtn);
  // Adding a favourite also makes it the current one, which is what enables the delete button.
  EXPECT_TRUE(form.DelFavBtn->Enabled());
  form.DelFavBtnClick(form.DelFavBtn);
  EXPECT_TRUE(form.FavCharMap->Codes.empty());
  EXPECT_FALSE(form.DelFavBtn->Enabled());
  EXPECT_EQ(form.ResolveCurrentGrid(), form.CharMap) << "an empty favourites grid is never the current one";
  HideInsertSymbolWindow();
  // Hiding keeps the form alive, so the reference still holds here; TearDown frees it.
  EXPECT_FALSE(form.Visible());
}

TEST_F(InsertSymbolWindow, GoldenWindow) {
  OptionsHolder().Data().FavSymbols = {"Symbol\t65", "Arial\t66"};
  TInsertSymbolForm& form = Window();
  // The focus is put in a fixed place because the picture shows it.
  form.CharMap->SetFocus();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form.Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/insert-symbol");
}

}  // namespace
}  // namespace qv::test
