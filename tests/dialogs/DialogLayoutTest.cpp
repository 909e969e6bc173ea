// Every dialog of the area laid out whole, in the fonts the program draws with: captions that
// fit, no control over another, everything inside the client area, the tab order complete and
// Enter and Esc bound. A new dialog is one row of the table.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <optional>

#include "TestSupport/TempDir.h"
#include "dialogs/AboutBox.h"
#include "dialogs/ApplyTemplate.h"
#include "dialogs/BatchConversion.h"
#include "dialogs/CharMap.h"
#include "dialogs/CheckUpdateForm.h"
#include "dialogs/EditStyleForm.h"
#include "dialogs/FavoritesDialogs.h"
#include "dialogs/FileAssocDialog.h"
#include "dialogs/FindForm.h"
#include "dialogs/GoToForm.h"
#include "dialogs/InsertSymbol.h"
#include "dialogs/KeyLayoutDialog.h"
#include "dialogs/ListDialog.h"
#include "dialogs/OptionsEditor.h"
#include "dialogs/PowerType.h"
#include "dialogs/SoundsDialog.h"
#include "dialogs/SpellcheckDialog.h"
#include "dialogs/SpellcheckersDialog.h"
#include "dialogs/TableProps.h"
#include "document/editing/Clipboard.h"
#include "document/model/Languages.h"
#include "foundation/DateTime.h"
#include "foundation/FileUtils.h"
#include "foundation/EventSounds.h"
#include "foundation/Download.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/sound/SoundOutput.h"
#include "proofing/ListGallery.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"
#include "services/SoundManager.h"
#include "dialogs/AutocorrectDialogs.h"
#include "dialogs/BackupDialogs.h"
#include "dialogs/BookmarkDialog.h"
#include "dialogs/BulletPictureSize.h"
#include "dialogs/DateTimeDialogs.h"
#include "dialogs/DocumentDialogs.h"
#include "dialogs/EbookDialogs.h"
#include "dialogs/EditColPal.h"
#include "dialogs/EditStyleList.h"
#include "dialogs/FieldDialog.h"
#include "dialogs/FontDialog.h"
#include "dialogs/HyperlinkDialog.h"
#include "dialogs/HyphenationDialogs.h"
#include "dialogs/IndexDialog.h"
#include "dialogs/IndexEntryDialog.h"
#include "dialogs/InstallToForm.h"
#include "dialogs/OptionsCompanions.h"
#include "dialogs/OverusedWordsForm.h"
#include "dialogs/PageNumDialog.h"
#include "dialogs/ParagraphDialog.h"
#include "dialogs/PasswordDialogs.h"
#include "dialogs/PictureDialogs.h"
#include "dialogs/SaveAsWebDialog.h"
#include "dialogs/SmallDialogs.h"
#include "dialogs/StrLstEdit.h"
#include "dialogs/TabDialogs.h"
#include "dialogs/TableDialogs.h"
#include "dialogs/TocDialog.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/EditStandIns.h"
#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Settings.h"
#include "foundation/UiHelpers.h"
#include "proofing/Autocorrect.h"
#include "proofing/OverusedLangData.h"
#include "services/InstallTo.h"
#include "framework/AppTestSupport.h"
#include "framework/DialogLayoutCheck.h"

namespace qv::test {
namespace {

// The application with the real fonts (the other dialog tests draw with the fake font).
class DialogLayout : public AppFixture {
 protected:
  // Swaps in real text drawing and layout, then saves each piece of process-wide state the dialogs
  // may change. Whatever is replaced or saved here needs its counterpart in TearDown, or it leaks
  // into later tests.
  void SetUp() override {
    AppFixture::SetUp();
    // The program's own text renderer over the installed fonts.
    oldRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    // The previews of the index, contents and field dialogs lay out documents of their own.
    previousParLayout_ = SetParLayout(&LineLayout());
    previousLayout_ = SetDocLayout(&DocumentLayout());
    // The copies below are taken only once Form() has run and its messages are handled, so they
    // hold the settled values.
    Form();
    Drain();
    options_ = Options();
    palette_ = OptionsHolder().Data().Palette;
    fontHeight_ = DialogFontHeight();
    // A fixed height keeps the measured captions from depending on what an earlier test left; the
    // old height is put back in TearDown.
    SetDialogFontHeight(13);
    fonts_ = FontManager();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    // The fixture owns this list and the document merely points to it, which is why TearDown
    // detaches it before the document goes.
    styles_ = std::make_unique<TStyleList>(doc_.get());
    for (const char* name : {"Normal", "Heading 1"}) {
      auto style = std::make_unique<TStyle>(styles_.get());
      // The id is the count before the add, so it equals the position the style is about to take
      // in the list.
      style->StyleId = styles_->Count();
      style->Name = style->DisplayName = name;
      styles_->Add(std::move(style));
    }
    doc_->Styles = styles_.get();
    // AutoCorrect reads its language data from a store of the test's own.
    FreeAutocorrectManager();
    // These hooks are set on the manager that comes into being after the free above. Freeing it
    // again later in SetUp would lose them and the test's own store with them.
    AutocorrectManager().ReadStore = [this]() -> TSettingsStorage& { return store_; };
    AutocorrectManager().CarryOverStoredLanguages = [] { return false; };
    overused_ = OptionsHolder().Data().OverusedLanguages;
    // Dropped here and again in TearDown, so that neither this test nor the next works with data
    // built from the other's languages.
    FreeOverusedWordsData();
    drives_ = InstallDriveSource();
    // Reads removable_ at the time of the call, so a table row can plug a drive in or out just
    // before it creates its form.
    InstallDriveSource().Mounts = [this] {
      std::vector<TMountEntry> mounts;
      for (const std::string& root : removable_) mounts.push_back({"/dev/stick", root, "vfat"});
      return mounts;
    };
    // This and the next answer come from the test for any path, so the drives of the machine it
    // runs on play no part.
    InstallDriveSource().DriveType = [](const std::string&) { return DRIVE_FIXED; };
    InstallDriveSource().Removable = [](const std::string&) { return true; };
    importHooks_ = ImportStylesHooks();
  }
  // Undoes SetUp largely in reverse. The order matters where one object still uses another, as
  // with the layouts and the application's windows.
  void TearDown() override {
    ImportStylesHooks() = importHooks_;
    InstallDriveSource() = drives_;
    FreeOverusedWordsData();
    OptionsHolder().Data().OverusedLanguages = overused_;
    // Has to go while store_ is still alive, because its ReadStore hook refers to that member of
    // the fixture.
    FreeAutocorrectManager();
    // Detached first, so the document is destroyed without a pointer to a list that belongs to
    // styles_.
    doc_->Styles = nullptr;
    doc_.reset();
    SetFontManager(fonts_);
    SetDialogFontHeight(fontHeight_);
    OptionsHolder().Data().Palette = palette_;
    Options() = options_;
    // The application is taken down before the layouts and the renderer are put back, so its
    // windows end with the same ones they were using.
    AppFixture::TearDown();
    SetDocLayout(previousLayout_);
    SetParLayout(previousParLayout_);
    // Comes after the document and the application are gone, when their layouts no longer need
    // boxes from the pools.
    FreeBoxPools();
    gdi::SetTextRenderer(oldRenderer_);
  }
  // What was installed before SetUp, as returned by the setters; null is a possible value and is
  // put back like any other.
  IParLayout* previousParLayout_ = nullptr;
  IDocLayout* previousLayout_ = nullptr;

  gdi::IGdiTextRenderer* oldRenderer_ = nullptr;
  TOptions options_;
  std::vector<uint32_t> palette_;
  int32_t fontHeight_ = 0;
  TFontManager* fonts_ = nullptr;
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  std::unique_ptr<TStyleList> styles_;
  TTestDir dir_;
  // Declared in the fixture because the AutoCorrect manager keeps a hook that returns a reference
  // to it.
  TSettingsStorage store_;
  std::vector<TOverusedLangData> overused_;
  TDriveSource drives_;
  std::vector<std::string> removable_;  // the removable drives' mount points
  TImportStylesHooks importHooks_;
};

// Builds the data that the dialogs need, lists one row for each dialog and lets TableLayoutFaults
// open them in turn. It returns the faults as text, so one run reports all of them and an empty
// string means success.
TEST_F(DialogLayout, EveryDialogIsLaidOutWhole) {
  TStringList words;
  for (const char* w : {"alpha", "beta", "gamma"}) words.Add(w);
  TDocObjFormatParams line;
  line.SetProperty(spidPercentHR, 500);
  TDocObjFormatParams picture;
  picture.Width = 2880;
  picture.Height = 1440;
  // The paths point into the test's temporary folder, so the install dialogs have nothing to do
  // with a real installation.
  TInstallToHooks install;
  install.ProgramFile = dir_.Path() + "/qv/quorvane";
  install.DocumentsData = dir_.Path() + "/qv/";
  install.ProgramsFolder = dir_.Path() + "/opt/";
  TDocProps props;
  props.Title = u"Quarterly report";
  TTabManager tabs;
  TTabTable tabTable;
  tabTable.Add(PackTabStop(1440, 0, 0));
  // The settings hold what Intern returned and not the table itself, so they make sense only
  // together with this tab manager; the Tabs row passes both.
  const TTabSettings tabSettings{720, tabs.Intern(tabTable), 77};
  TAutoList bullets;
  bullets.Levels[0].NumberFormat = 23;
  // The folder must exist before the row for a plugged-in drive names it as a mount point.
  mkdir(dir_.Path("stick").c_str(), 0700);
  // A reference to the process-wide hooks, so the assignments below take effect at once; TearDown
  // puts the saved set back.
  TImportStylesHooks& importHooks = ImportStylesHooks();
  importHooks.TemplatesFolder = [] { return std::string("/home/u/templates/"); };
  importHooks.ListSources = [](TStrings& names) {
    names.Add("/home/u/templates/Normal.rtf");
    names.Add("/home/u/Documents/Report.rtf");
  };
  // A document does not own its style list: the sources' lists go with them.
  struct TSourceDelete {
    void operator()(TDoc* doc) const {
      delete doc->Styles;
      // Cleared between the two deletes, so that the document is not destroyed with a pointer to a
      // list already gone.
      doc->Styles = nullptr;
      delete doc;
    }
  };
  // LoadSource hands out bare pointers, and this vector keeps their documents alive until the test
  // ends. It grows safely during use, since moving the owners leaves the documents where they are.
  std::vector<std::unique_ptr<TDoc, TSourceDelete>> sources;
  // The path is ignored: either listed source yields the same three styles, two of which share
  // their names with the styles of the receiving document.
  importHooks.LoadSource = [&](const std::string&) {
    std::unique_ptr<TDoc, TSourceDelete> source(new TDoc(false));
    source->Styles = new TStyleList(source.get());
    for (const char* name : {"Normal", "Heading 1", "Block Text"}) {
      auto style = std::make_unique<TStyle>(source->Styles);
      style->StyleId = source->Styles->Count();
      style->Name = style->DisplayName = name;
      source->Styles->Add(std::move(style));
    }
    sources.push_back(std::move(source));
    // The owner was moved into the vector one line above, so the pointer has to be taken from
    // there and no longer from the local.
    return sources.back().get();
  };
  importHooks.IsOpen = [](const TDoc&) { return true; };  // the test frees them
  TImportStylesInfo importInfo;
  TCharFormat fontValues = DefaultCharFormat();
  fontValues[caFont] = kMixed;  // the dialog's own font list is not read
  fontValues[caColor] = kAutoColor;
  TPageSetup pageSetup;
  // Fills the page setup with starting values before the Paragraph row passes it on.
  InitPageSetup(pageSetup);
  TLoadSaveOptions loadSave;
  std::string backupFolder = dir_.Path("backups");
  // Makes a state for the Field row: it selects a list row and then calls the click handler, so
  // the controls belonging to that field type are shown before the check. The numbers are
  // positions in the list and must follow its order.
  const auto fieldRow = [](int32_t row) {
    return [row](TForm& f) {
      auto& form = static_cast<TFieldForm&>(f);
      form.FieldLstBx->SetItemIndex(row);
      form.FieldLstBxClick(form.FieldLstBx);
    };
  };
  // Makes a state that turns the Overused Words window to the page with this index, counted from
  // 0.
  const auto page = [](int32_t index) {
    return [index](TForm& f) {
      auto& form = static_cast<TOverusedWordsForm&>(f);
      form.Pages->SetActivePageIndex(index);
    };
  };
  // A row holds a name, a function that creates the form, further states to put it into, and
  // exceptions to the layout rules. Empty braces mean no further states or the usual rules. The
  // functions run only when TableLayoutFaults reaches the row, so they see the variables as they
  // are then.
  const std::vector<TDialogRow> rows = {
      {"Zoom", [&] { return new TZoomForm(nullptr, *doc_, [](const TZoomState&) {}); }, {}, {}},
      {"Document Properties", [&] { return new TDocPropsForm(nullptr, props); }, {}, {}},
      {"Page Numbering Format",
       [] { return new TPageNumFmtForm(nullptr, TPageNumbering{pnUpperRoman, 3}); }, {}, {}},
      {"Picture", [&] { return new TObjectFormatForm(nullptr, {picture}, {{1, 20480, 192, 96}}); }, {}, {}},
      {"Horizontal Line", [&] { return new THRForm(nullptr, line, 9000); }, {}, {}},
      {"Scale Font", [] { return new TScaleFontForm(nullptr); }, {}, {}},
      {"Choose Language", [] { return new TChooseLangForm(nullptr, 0x409, kChooseLangOfferNone); }, {}, {}},
      {"Style Name", [&] { return new TStyleNameForm(nullptr, *doc_, "Normal"); }, {}, {}},
      {"Page Numbers", [] { return new TPageNumForm(nullptr, nullptr, TPageNumberSettings{}); }, {}, {}},
      {"String List", [&] { return new TStrLstEditForm(nullptr, words, "Words", "&Words:", 1033, {}); }, {}, {}},
      {"Index", [] { return new TIndexForm(nullptr, u"", true); }, {}, {}},
      {"Install to Computer", [&] { return new TInstallToForm(nullptr, true, install); }, {}, {}},
      {"About", [] { return new TAboutForm(nullptr); }, {}, {}},
      {"Insert Table", [] { return new TInsTableForm(nullptr, nullptr, TInsTableValues{}); }, {}, {}},
      {"Insert Cells", [] { return new TInsCellsForm(nullptr, true); }, {}, {}},
      {"Delete Cells", [] { return new TDelCellsForm(nullptr, true); }, {}, {}},
      {"Convert Table to Text", [] { return new TTableToTextForm(nullptr, '*'); }, {}, {}},
      {"eBook Margins", [] { return new TEbookPgMargForm(nullptr); }, {}, {}},
      {"eBook Fonts", [] { return new TEbookEmbedForm(nullptr, {"Arial", "Times New Roman"}); }, {}, {}},
      {"Table of Contents", [] { return new TTOCForm(nullptr); }, {}, {}},
      {"Field", [&] { return new TFieldForm(nullptr, *doc_, kNewFieldType, {u""}, 1033); },
       {{"file size", fieldRow(9)},
        {"date", fieldRow(10)},
        {"time", fieldRow(14)},
        {"page reference", fieldRow(21)},
        {"style reference", fieldRow(23)},
        {"note reference", fieldRow(24)}},
       {}},
      {"Hyphenation Options", [] { return new THyphOptForm(nullptr, THyphenationOptions{}, 0x409); }, {}, {}},
      {"Optional Messages", [] { return new TOptionalMessagesForm(nullptr, {}); }, {}, {}},
      {"Font Sizes", [] { return new TFontSizesForm(nullptr, {8, 10, 12}); }, {}, {}},
      {"Tab Stop Position", [] { return new TEditTabStopForm(nullptr, kNoTabStop); }, {}, {}},
      {"Tabs", [&] { return new TEditTabsForm(nullptr, tabSettings, false, tabs); }, {}, {}},
      {"Split Cells", [&] { return new TSplitCellsForm(nullptr, doc_.get(), 3, 1, 63); }, {}, {}},
      {"Default Language", [&] { return new TDefLangForm(nullptr, *doc_); }, {}, {}},
      {"Customize Colors", [] { return new TEditColPalFrm(nullptr); }, {}, {}},
      {"Bullet Picture Size",
       [&] { return new TBulPicSizeFrm(nullptr, bullets, 0, *doc_, nullptr, kListPreviewBulletOnly); }, {}, {}},
      {"Specify Password (saving)", [] { return new TEncPswdForSavingForm(nullptr); }, {}, {}},
      {"Specify Password (opening)", [] { return new TEncPswdForOpeningForm(nullptr); }, {}, {}},
      {"Default Zoom", [] { return new TDefZoomForm(nullptr); },
       {{"ticked", [](TForm& f) { static_cast<TDefZoomForm&>(f).ChkBx->SetChecked(true); }}},
       {}},
      {"AutoCorrect Options", [] { return new TAutocorrectOptionsForm(nullptr, 0x409, ""); }, {}, {}},
      {"Overused Words",
       [&] {
         // The hook is set before the form is handed over, so it is in place when the window is
         // shown.
         auto* form = new TOverusedWordsForm(nullptr);
         form->Hooks.ActiveDoc = [this] { return doc_.get(); };
         return form;
       },
       {{"Frequencies", page(1)}, {"Overlong Sentences", page(2)}},
       {.DefaultButton = false}},  // "Next" is the default of two of its pages
      {"Install to Removable Drive (none plugged in)",
       [&] {
         // Emptied when this form is created and not when the table is built; the next row sets
         // the drive again in the same way.
         removable_.clear();
         return new TInstallToForm(nullptr, false, install);
       },
       {{"Next", [](TForm& f) { static_cast<TInstallToForm&>(f).NextClick(); }}},
       {}},
      {"Install to Removable Drive",
       [&] {
         // From here Mounts reports one entry, the stick folder made above, so the dialog has a
         // drive to offer.
         removable_ = {dir_.Path("stick")};
         return new TInstallToForm(nullptr, false, install);
       },
       {{"Next", [](TForm& f) { static_cast<TInstallToForm&>(f).NextClick(); }}},
       {.Items = false}},  // the drive and its folders are the test's long paths
      {"Import Styles", [&] { return new TImportStylesForm(nullptr, *styles_, importInfo); }, {}, {}},
      {"Bookmark", [&] { return new TBookmarkForm(nullptr, *doc_, "Summary"); }, {}, {}},
      {"Edit Date/Time Format", [] { return new TEditDateFmtForm(nullptr, "dd MMMM yyyy", false, 0x409, 45000.5); },
       {},
       {}},
      {"Font", [&] { return new TFontFormatForm(nullptr, fontValues, 9000, 0); }, {}, {}},
      {"Paragraph", [&] { return new TParFormatForm(nullptr, DefaultParFormat(), 10000, 0, pageSetup); }, {}, {}},
      {"Insert Hyperlink", [&] { return new THyperlinkForm(nullptr, *doc_, kInsertHyperlinkCommand); }, {}, {}},
      {"Index Entry", [&] { return new TXEForm(nullptr, doc_.get(), u"", 0); }, {}, {}},
      {"Save As Web Page", [&] { return new TSaveAsWebForm(nullptr, *doc_, "/pages/Report.htm", {}); }, {}, {}},
      {"Backup Files", [&] { return new TBackupFilesForm(nullptr, loadSave, backupFolder); }, {}, {}},
  };
  // Drain is passed in so that the checker can let pending messages run between its steps without
  // knowing the fixture.
  const std::string report = TableLayoutFaults(rows, [this] { Drain(); });
  EXPECT_TRUE(report.empty()) << report;
}


// The Insert Symbol window as the chooser of other dialogs: its reduced face, for any
// character and for a fixed set (the window is modal then; the check runs inside its loop).
TEST_F(DialogLayout, TheSymbolChooserIsLaidOutWhole) {
  // Faults are gathered inside the modal loop but judged after it, once both windows have closed.
  std::string report;
  for (const int32_t mode : {1, 2}) {
    auto form = std::make_unique<TInsertSymbolForm>(nullptr);
    // Used in mode 2 only; mode 1 passes null instead and so offers any character.
    const std::vector<uint32_t> signs{u'!', u'?', u'\u2014'};
    backend_->Script([&] {
      // The outer script does no more than queue this one, so the check runs a step later, with
      // the modal loop already turning.
      backend_->Script([&] {
        // Confirms that the window is up in the mode asked for; otherwise the layout check could
        // pass on a face that was not meant.
        if (!form->Visible() || form->Mode != mode) report += "the chooser did not show\n";
        for (const std::string& fault : DialogLayoutFaults(*form))
          report += "Symbol chooser (mode " + std::to_string(mode) + "): " + fault + "\n";
        // Ends the modal loop. Without it Pick would not return and the test would hang.
        form->CloseBtn->Click();
      });
    });
    std::string font = "Arial";
    // Blocks until the script closes the window, so form and signs, captured by reference, stay
    // alive for as long as the scripts use them.
    form->Pick(font, u'!', mode == 2 ? &signs : nullptr, mode);
  }
  EXPECT_TRUE(report.empty()) << report;
}

// "Check for Updates" as it opens and with a newer release found (the description from a
// stand-in downloader, its temporary file in the test's own home).
TEST_F(DialogLayout, TheUpdateCheckIsLaidOutWhole) {
  // Answers a download by writing a fixed release description into the file the caller named, so
  // no network is needed.
  class TDescription : public IDownloader {
   public:
    TDownloadResult Download(const TDownloadRequest& request) override {
      // The success of the write becomes the success of the download, so a file that cannot be
      // written shows up as a failed download.
      return {WriteTextFile(request.TargetFile,
                            "[General]\r\nUpdate_Count=1\r\nUpdate_URL=/download/quorvane-setup.bin\r\n\r\n"
                            "[Update_1]\r\nVersion=9.0.0.0\r\nRelease_Date=20250415\r\nDetails=Fixes"),
              false};
    }
  } description;
  // Swallows event sounds, so opening the dialog and its states makes no noise.
  class TQuiet : public IEventSounds {
   public:
    void Play(int32_t) override {}
  } quiet;
  const char* home = std::getenv("QV_HOME");
  // Copied into a string at once, because changing the variable may invalidate the pointer from
  // getenv. The optional keeps a variable that was not set apart from one that was empty.
  const std::optional<std::string> savedHome = home ? std::optional<std::string>(home) : std::nullopt;
  // Set before InitProgramFolders runs, so that the program folders are worked out with the test's
  // home in place.
  setenv("QV_HOME", dir_.Path("home").c_str(), 1);
  ForceFolders(dir_.Path("bin"));
  InitProgramFolders(dir_.Path("bin/quorvane"), false);
  IDownloader* previousDownloader = SetDownloader(&description);
  IEventSounds* previousSounds = SetEventSounds(&quiet);
  TUpdateCheckHooks hooks;
  // Names under .test are reserved for testing and do not exist on the public network.
  hooks.Host = "updates.test";
  hooks.DownloadFolder = [this] { return dir_.Path("downloads/"); };
  const std::vector<TDialogRow> rows = {
      {"Check for Updates",
       [&] { return new TCheckUpdateForm(nullptr, hooks); },
       {{"a newer release found", [](TForm& f) { static_cast<TCheckUpdateForm&>(f).ContinueBtnClick(); }}},
       {}},
  };
  const std::string report = TableLayoutFaults(rows, [this] { Drain(); });
  SetEventSounds(previousSounds);
  SetDownloader(previousDownloader);
  if (savedHome) {
    setenv("QV_HOME", savedHome->c_str(), 1);
  } else {
    // A variable that did not exist before is removed again, as setting it to an empty text would
    // not be the same.
    unsetenv("QV_HOME");
  }
  // Worked out afresh once QV_HOME is back; called earlier, it would still see the test's home.
  InitProgramFolders();
  EXPECT_TRUE(report.empty()) << report;
}

// The search, tools and options dialogs: their pages, More and Less, and their modes.
TEST_F(DialogLayout, SearchToolsAndOptionsDialogsAreLaidOutWhole) {
  // A page of a page control chosen as a user clicks its tab.
  const auto optionsPage = [](int32_t index) {
    return [index](TForm& f) { static_cast<TOptionsEditorForm&>(f).PageControl->SetActivePageIndex(index); };
  };
  const auto tablePage = [](int32_t index) {
    return [index](TForm& f) { static_cast<TTablePropsForm&>(f).PageControl->SetActivePageIndex(index); };
  };
  // Find and Replace on a page, collapsed or expanded.
  const auto findState = [](int32_t page, bool expanded) {
    // The model is written directly, so ArrangeControls has to follow to bring the controls in
    // line with the page and the expanded state.
    return [page, expanded](TForm& f) {
      auto& form = static_cast<TFindReplaceForm&>(f);
      form.Model.Page = static_cast<uint8_t>(page);
      form.Model.Expanded = expanded ? 1 : 0;
      form.ArrangeControls(true);
    };
  };
  // Both hooks offer the fixture's document, so the search window has an active document and a
  // list of one.
  TFindWindowHooks findHooks;
  findHooks.ActiveDocument = [this] { return doc_.get(); };
  findHooks.OpenDocuments = [this] { return std::vector<TDoc*>{doc_.get()}; };
  // Go To on a kind of object (its prompt names the kind).
  const auto goToKind = [](uint8_t kind) {
    // Goes through the form's own selection method, so the prompt changes together with the kind.
    return [kind](TForm& f) { static_cast<TGoToForm&>(f).SelectObjectKind(kind); };
  };
  TGoToHooks goToHooks;
  goToHooks.ActiveDoc = [this] { return doc_.get(); };
  // What the test sets for the process is put back however it ends.
  struct TPutBack {
    std::function<void()> Undo;
    // The work sits in a destructor because a failing ASSERT returns from the middle of the test,
    // where plain statements at the end would be skipped.
    ~TPutBack() { Undo(); }
  };
  // A copy by value and not a reference, since the Table Properties dialog may change the
  // remembered values while it is open.
  const TTablePropsMemory tableMemory = TablePropsMemory();
  clip::IClipboard* previousBoard = nullptr;
  // Needed beside previousBoard because null can be a genuine earlier value: only the flag tells
  // whether there is anything to put back.
  bool boardSet = false;
  // Declared after the variables it captures, so they are still alive when it runs, and before the
  // changes it undoes, so an early return is covered too.
  TPutBack putBack{[&] {
    SetTableGlyphHook({});
    TablePropsMemory() = tableMemory;
    FreeListGallery();
    SetSpellcheckManager(nullptr);
    if (boardSet) clip::SetClipboard(previousBoard);
  }};
  // Sounds: a manager over the null output.
  TSoundManager sounds([] { return platform::sound::MakeNullOutput([] { return int64_t{0}; }); }, {}, nullptr);
  // The clipboard for Paste Special.
  clip::TMemoryClipboard board;
  previousBoard = clip::SetClipboard(&board);
  boardSet = true;
  // Created once the memory clipboard is in place, so Paste Special is tried on the test's
  // contents and not on the user's.
  TClipboardManager clipboard(clip::TClipOwner{77});
  // A spellchecker package without lexicons.
  mkdir(dir_.Path("Spellcheck").c_str(), 0700);
  {
    // The stream is a temporary: it is closed at the end of this statement, so the whole package
    // is on disk before LoadPackages reads it.
    std::ofstream(dir_.Path("Spellcheck/en.qvk"))
        << "[General]\r\nLanguage=1033\r\n\r\n[Fixed Lexicons]\r\nCount=0\r\n\r\n[Editable Lexicons]\r\nCount=0\r\n";
  }
  auto spellManager = std::make_unique<TSpellcheckManager>(dir_.Path("Spellcheck") + "/", std::string());
  spellManager->LoadPackages();
  // Ownership moves to the process-wide holder here and the local pointer is empty afterwards, so
  // the next line asks for the manager anew.
  SetSpellcheckManager(std::move(spellManager));
  TSpellcheckManager& spelling = SpellcheckManager();
  TSpellchecker* checker = spelling.FindSpellchecker(1033, true);
  // The Spellcheck rows dereference this pointer, so the test must stop here if the package did
  // not load.
  ASSERT_NE(checker, nullptr);
  TStringList suggestions;
  for (const char* s : {"their", "there", "three"}) suggestions.Add(s);
  // The list gallery the Bullets and Numbering dialog shows.
  FreeListGallery();
  // Loaded right after the old gallery was freed, so the lists come fresh. The rows below ask
  // GalleryDefaultList for them, so failure ends the test.
  ASSERT_TRUE(LoadListGallery(true));
  // The style editors work on copies of the document's styles.
  TFormatStyleListInfo styleInfo;
  styleInfo.NewStyles = std::make_unique<TStyleList>(doc_.get());
  // The dialog receives its own list filled from the fixture's, so changes made in it do not reach
  // styles_.
  styleInfo.NewStyles->Assign(*styles_);
  // Position 1 is "Heading 1", the second style added in SetUp; the copy below is made from the
  // same one.
  styleInfo.Style = 1;
  TStyle styleCopy(styles_.get(), (*styles_)[1]);
  // Smart Space Management on a language whose dashes are shown.
  TAutocorrectLangOptions& english = AutocorrectManager().GetLangOptions(0x409);
  // Changes the options inside the manager itself, through the reference; the effect ends with
  // TearDown, which frees that manager.
  english.SepR[14] = english.SepR[15] = 0;
  // A table of two rows of three cells.
  std::vector<TRowFormat> tableRows(2);
  for (TRowFormat& row : tableRows) {
    row.PaddingLeft = row.PaddingRight = 108;
    row.CellCount = 3;
    // Edges are counted from the start of the row and not from the cell before: 1800, 3600 and
    // 5400 for the three cells.
    for (int32_t c = 0; c < 3; ++c) row.Cells[c].RightEdge = 1800 * (c + 1);
  }
  // The border buttons' pictures, as the program draws them from its toolbar images.
  SetTableGlyphHook([](int32_t, TBitmap& glyph) {
    glyph.ApplySize(16, 16);
    glyph.Canvas().FillRectangle(TRect{0, 0, 16, 16});
  });
  TFavouritesHooks favourites;
  favourites.Folder = [this] { return dir_.Path() + "/"; };
  // An empty list, so the Organize Favorites window is laid out without entries.
  favourites.Favourites = [] { return std::vector<std::string>{}; };
  const TAssociationPaths assocPaths{"/opt/qv/quorvane", "/home/u/Quorvane/", nullptr};
  TDoc other(true);
  // The entries hold plain pointers to two documents that outlive the table: the fixture's and the
  // local one above.
  const std::vector<TDocListEntry> windows{{doc_.get(), "/home/u/Documents/Quarterly report.rtf"}, {&other, "Letter.rtf"}};
  IFormatDialogs::TEbookDialog ebook;
  ebook.Meta.Title = u"Quarterly report";
  // The last caption spans three lines on purpose, so the check meets a tall entry. The single
  // cover goes with "Picture 1".
  ebook.CoverCaptions = {"(None)", "Picture 1", "Load\r\nfrom\r\nfile..."};
  ebook.Covers.resize(1);
  ebook.OkCaption = "Save";
  const std::vector<TTemplateSource> templates{{"/home/u/templates/Letter.rtf", "Letter.rtf", true, doc_.get()}};

  const TLayoutManager keyLayouts;
  // Pop-ups have no buttons to bind, so both button rules are switched off for them; the other
  // rules still apply.
  const TLayoutRules kPopup{.DefaultButton = false, .CancelButton = false};
  // The same kind of table as in the first test. Most functions capture by reference, so all the
  // data above has to stay alive until TableLayoutFaults returns.
  const std::vector<TDialogRow> rows = {
      {"Options",
       [] { return new TOptionsEditorForm(nullptr, Options()); },
       {{"View", optionsPage(1)},
        {"Edit", optionsPage(2)},
        {"Load / Save", optionsPage(3)},
        {"Colors", optionsPage(4)},
        {"Spellcheck", optionsPage(5)}},
       {}},
      {"Find and Replace",
       [&] { return new TFindReplaceForm(nullptr, findHooks); },
       {{"Find, More", findState(0, true)},
        {"Replace, Less", findState(1, false)},
        {"Replace, More", findState(1, true)},
        {"Find, Less", findState(0, false)}},
       {}},
      {"Go To",
       [&] { return new TGoToForm(nullptr, goToHooks); },
       {{"Section", goToKind(gkSection)},
        {"Paragraph", goToKind(gkParagraph)},
        {"Line", goToKind(gkLine)},
        {"Bookmark", goToKind(gkBookmark)},
        {"Footnote", goToKind(gkFootnote)},
        {"Endnote", goToKind(gkEndnote)},
        {"Table", goToKind(gkTable)}},
       {}},
      {"Insert Symbol",
       [] { return new TInsertSymbolForm(nullptr); },
       {{"Special symbols",
         [](TForm& f) {
           auto& form = static_cast<TInsertSymbolForm&>(f);
           // Chosen by the tab sheet itself and not by number, so the order of the pages does not
           // matter here.
           form.PageCtrl->SetActivePage(form.SpecSymbTabSheet);
         }}},
       {.DefaultButton = false}},  // a floating window: Insert is not the Enter of the grid
      {"Spellcheck",
       [&] { return new TSpellcheckForm(nullptr, "thier", suggestions, false, *checker, 1033, false); }, {}, {}},
      {"Spellcheck (doubled word)",
       [&] { return new TSpellcheckForm(nullptr, "the", {}, true, *checker, 1033, false); }, {}, {}},
      {"Spellcheck (the word at the caret)",
       [&] { return new TSpellcheckForm(nullptr, "thier", suggestions, false, *checker, 1033, true); }, {}, {}},
      {"Add Word", [] { return new TAdjustWordCaseFrm(nullptr, "Paris", 1033); }, {}, {}},
      {"Spellcheckers & Dictionaries", [&] { return new TSpellcheckEditForm(nullptr, spelling); }, {}, {}},
      {"Sounds", [&] { return new TSoundSettingsForm(nullptr, sounds); }, {}, {}},
      {"Table Properties",
       [&] {
         TTablePropsModel model(tableRows, tableRows);
         // Wider than the table, whose last cell ends at 5400, so the columns fit into the
         // available space.
         model.AvailableWidth = 9000;
         // The first cell is selected before the form takes the model over, as the Row, Column and
         // Cell pages depend on a selection.
         model.SelectCells({{0, 0}});
         auto* form = new TTablePropsForm(nullptr, nullptr, std::move(model));
         // Called once by hand after construction, so the controls show the state of the model
         // before the first check.
         form->UpdateControls(nullptr);
         return form;
       },
       {{"Row", tablePage(1)},
        {"Column", tablePage(2)},
        {"Cell", tablePage(3)},
        {"Borders", tablePage(4)},
        {"Shading", tablePage(5)}},
       {}},
      {"Bullets and Numbering (bulleted)",
       [&] { return new TListForm(nullptr, *doc_, "List", GalleryDefaultList(lkBulleted), false, 0, kListDlgGallery | kListDlgNoListItem | kListDlgApplyTo, nullptr); },
       {}, {}},
      {"Bullets and Numbering (numbered)",
       [&] { return new TListForm(nullptr, *doc_, "List", GalleryDefaultList(lkNumbered), false, 0, kListDlgGallery | kListDlgNoListItem | kListDlgApplyTo, nullptr); },
       {}, {}},
      {"Bullets and Numbering (outline)",
       [&] { return new TListForm(nullptr, *doc_, "List", GalleryDefaultList(lkOutline), false, 1, kListDlgGallery | kListDlgNoListItem | kListDlgApplyTo, nullptr); },
       {{"a bulleted level",
         [](TForm& f) {
           auto& form = static_cast<TListForm&>(f);
           // The change is made in the model alone; the controls follow only through
           // LoadLevelControls on the next line.
           form.Model.SetLevelType(true);
           form.LoadLevelControls();
         }}},
       {}},
      {"Bullets and Numbering (several lists)",
       [&] { return new TListForm(nullptr, *doc_, "List", nullptr, true, 0, kListDlgGallery | kListDlgNoListItem | kListDlgApplyTo, nullptr); },
       {}, {}},
      {"Bullets and Numbering (fixed outline, no gallery)",
       [&] { return new TListForm(nullptr, *doc_, "List", GalleryDefaultList(lkOutline), false, 8, kListDlgFixedKind, nullptr); },
       {}, {}},
      {"Bullets and Numbering (no list)",
       [&] { return new TListForm(nullptr, *doc_, "List", nullptr, false, 0, kListDlgGallery | kListDlgNoListItem | kListDlgApplyTo, nullptr); },
       {}, {}},
      {"Style",
       [&] { return new TEditStyleListForm(nullptr, styleInfo); },
       {{"as a list",
         [](TForm& f) {
           auto& form = static_cast<TEditStyleListForm&>(f);
           form.ViewAsLstRadBtn->SetChecked(true);
           // Called by hand after ticking the button, so the view has certainly switched before
           // the layout is checked.
           form.StyleViewRadBtnsClick(form.ViewAsLstRadBtn);
         }}},
       {}},
      {"Modify Style", [&] { return new TEditStyleForm(nullptr, styleCopy, 0, 1); }, {}, {}},
      {"New Style", [&] { return new TEditStyleForm(nullptr, styleCopy, kStyleEditNew, 1); }, {}, {}},
      {"Paste Special",
       [&] { return new TPasteSpecialForm(nullptr, clipboard); },
       {{"text copied in another program",
         [&](TForm&) {
           // This state leaves the form alone and changes the clipboard beneath it, as if another
           // program had copied the text. CF_TEXT is ended by a zero byte, hence the 0 after
           // "copy".
           board.PutAsOtherProgram({{clip::CF_TEXT, clip::TClipData::FromBytes({'c', 'o', 'p', 'y', 0})}});
         }}},
       {}},
      {"Batch Conversion", [] { return new TBatConvForm(nullptr, {}); }, {}, {}},
      {"Date & Time", [] { return new TDateTimeForm(nullptr, 0x409, 45048.378554); }, {}, {}},
      {"Smart Space Management", [&] { return new TAutocorrectRulesForm(nullptr, english); }, {}, {}},
      {"AutoCorrect - Additional Options",
       [] { return new TLangSpecificFlagsForm(nullptr, "AutoCorrect - Additional Options", 0, 0x7FFFFFFD); }, {}, {}},
      {"Customize Hyphenation",
       [] { return new TCustomizeHyphForm(nullptr, {"database"}, {"da-ta-base"}, 0x409, ""); }, {}, {}},
      {"Manual Hyphenation",
       [] { return new TManualHyphForm(nullptr, u"hyphenation", 0x409, {2, 6, 9}, 4, 2); }, {}, {}},
      {"Add to Favorites",
       [this] { return new TAddToFavFrm(nullptr, dir_.Path() + "/", {"Letters", "Reports"}, "Letters"); }, {}, {}},
      {"Organize Favorites", [&] { return new TOrgFavForm(nullptr, favourites); }, {}, {}},
      {"File Associations", [&] { return new TAssociateForm(nullptr, assocPaths); }, {}, {}},
      {"Formats and Templates", [] { return new TDocFormatsForm(nullptr, TDefDocTemplates{}); }, {}, {}},
      {"Delete Backup Files", [this] { return new TDelBackupFilesForm(nullptr, dir_.Path()); }, {}, {}},
      {"System Folders", [] { return new TSystemFolderForm(nullptr); }, {}, {}},
      {"Window List", [&] { return new TDocListForm(nullptr, "View Side by Side With ...", windows, nullptr, doc_.get(), 0); }, {}, {}},
      {"Save As eBook", [&] { return new TEbookForm(nullptr, *doc_, ebook, {}); }, {}, {}},
      {"Apply Document Template", [&] { return new TApplyTemplateForm(nullptr, *doc_, templates, {}); }, {}, {}},
      {"Convert Keyboard Layout", [&] { return new TChooseKeyLayoutForm(nullptr, keyLayouts, 0, -1); }, {}, {}},
      {"AutoCorrect confirmation", [] { return new TAutocorrectForm(nullptr); }, {}, {}},
      // Pop-ups without buttons: Enter and Esc are their owners' keys.
      {"Colour palette pop-up",
       [] {
         auto* form = new TColorPalForm(nullptr);
         // The current colour is set before the pop-up is shown, so the palette already marks it
         // when it first appears.
         form->Pal->CurrentColor = kAutomaticColor;
         // This form is shown by its own function, because a pop-up opens at a given point and not
         // like an ordinary dialog.
         form->Popup(100, 100);
         return form;
       },
       {},
       kPopup},
      {"Word completion pop-up", [] { return new TPowerTypeForm(nullptr); }, {}, kPopup},
      {"Symbol preview pop-up", [] { return new TSymbolLargePreviewForm(nullptr); }, {}, kPopup},
  };
  // All rows have run when this returns. The data they refer to is released afterwards, and
  // putBack then restores the process-wide state.
  const std::string report = TableLayoutFaults(rows, [this] { Drain(); });
  EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
}  // namespace qv::test
