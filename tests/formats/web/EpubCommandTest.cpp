// The Save As eBook command: metadata records, what the dialog is offered, Cancel, and the
// hand-off to the converter.
#include <sys/stat.h>

#include <fstream>

#include "EpubFixture.h"

#include "TestSupport/TestPng.h"
#include "document/model/DocPictures.h"
#include "document/structure/FieldIndex.h"
#include "formats/pictures/PictureFormats.h"
#include "formats/rtf/FormatServices.h"
#include "formats/web/EbookDialog.h"
#include "foundation/FileNames.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "platform/shell/Shell.h"

namespace qv::test {
namespace {

// Checks the stored form byte for byte and then decodes damaged blocks, where whatever was read
// before the damage must survive.
TEST(EpubMetaRecords, RoundTripAndDamagedBlocks) {
  TSaveDocAsEbook_Options meta;
  meta.Title = u"T\u00EFtle";
  meta.Rights = u"R";
  const std::vector<uint8_t> block = EncodeEbookMetaRecords(meta);
  // A record is a three-letter key, a four-byte length with the low byte first, and UTF-16 text.
  // The length counts bytes: five characters give 10.
  const std::vector<uint8_t> expected = {'T', 'T', 'L', 10, 0, 0, 0, 'T', 0, 0xEF, 0, 't', 0, 'l', 0, 'e', 0,
                                         'R', 'H', 'T', 2,  0, 0, 0, 'R', 0};
  EXPECT_EQ(block, expected);  // empty fields are left out

  // The odd length stops the reading, so the sound record behind it is not reached, while an
  // unknown key is stepped over by its length. The huge length is even, so it is the comparison
  // with the block's size that has to catch it.
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    bool onlyPublisherAndRights;
    std::u16string title, rights;
  } cases[] = {
      {"whole", block, false, u"T\u00EFtle", u"R"},
      {"publisher and rights only", block, true, u"", u"R"},
      {"the second record runs past the block", {block.begin(), block.end() - 1}, false, u"T\u00EFtle", u""},
      {"an odd length ends the reading", {'T', 'T', 'L', 1, 0, 0, 0, 'x', 'R', 'H', 'T', 2, 0, 0, 0, 'R', 0}, false, u"", u""},
      {"a huge length", {'R', 'H', 'T', 0xFE, 0xFF, 0xFF, 0xFF, 'R', 0}, false, u"", u""},
      {"an unknown key is skipped", {'X', 'Y', 'Z', 2, 0, 0, 0, 'q', 0, 'R', 'H', 'T', 2, 0, 0, 0, 'S', 0}, false, u"", u"S"},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, so an empty field means that nothing was decoded into it.
    TSaveDocAsEbook_Options out;
    DecodeEbookMetaRecords(c.block, out, c.onlyPublisherAndRights);
    EXPECT_EQ(out.Title, c.title) << c.name;
    EXPECT_EQ(out.Rights, c.rights) << c.name;
  }
}

// Blanks separate arguments only outside quotes, and quotes may open in the middle of a word. A
// pair of quotes with nothing inside still makes one empty argument, while an empty line makes
// none. Blanks within the inserted name do not split it, even unquoted.
TEST(EpubConverter, CommandLinesBecomeArgumentLists) {
  struct Case {
    const char* line;
    std::vector<std::string> expected;
  } cases[] = {
      {"\"%1\"", {"/b/my book.epub"}},
      {"-c2 \"%1\" -o out.mobi", {"-c2", "/b/my book.epub", "-o", "out.mobi"}},
      {"%1%1", {"/b/my book.epub/b/my book.epub"}},
      {"  a\"b c\"d  ", {"ab cd"}},
      {"\"\"", {""}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ConverterArguments(c.line, "/b/my book.epub"), c.expected) << c.line;
  // The inserted name is not searched again.
  EXPECT_EQ(ConverterArguments("%1", "x%1y"), std::vector<std::string>{"x%1y"});
}

// Plays the user in both dialogs. Each call first records what it was offered and then follows the
// fields set by the test.
class TEpubDialogs : public IFormatDialogs {
 public:
  bool ExecuteSaveDialog(TSaveDialog& dialog) override {
    // Recorded before the refusal and before the name is replaced, so the list shows what the
    // command proposed.
    Saves.push_back(dialog);
    if (!SaveOk) return false;
    dialog.FileName = Target;
    return true;
  }
  bool ExecuteEbookDialog(TDoc&, TEbookDialog& dialog) override {
    Offered.push_back(dialog.Meta);
    OfferedCover.push_back(dialog.CoverIndex);
    // A negative choice leaves the cover as it was offered.
    if (CoverChoice >= 0) dialog.CoverIndex = CoverChoice;
    Options().LoadSave.EbookSaveMarg = !Options().LoadSave.EbookSaveMarg;  // the user ticks a box
    // The settings are changed even when the dialog is about to be cancelled; otherwise the Cancel
    // test would have nothing to see restored.
    Options().LoadSave.EbookMargL = "9";
    if (!EbookOk) return false;
    dialog.Meta = Typed;
    return true;
  }
  std::vector<TSaveDialog> Saves;
  std::vector<TSaveDocAsEbook_Options> Offered;
  std::vector<int32_t> OfferedCover;
  int32_t CoverChoice = -1;
  TSaveDocAsEbook_Options Typed;
  std::string Target;
  bool SaveOk = true, EbookOk = true;
};

class TEpubShellRecorder : public shell::IShell {
 public:
  TEpubShellRecorder() : previous_(shell::SetShell(this)) {}
  ~TEpubShellRecorder() override { shell::SetShell(previous_); }
  void Open(const std::string&, shell::TOpenDone) override {}
  int32_t PollResults() override { return 0; }
  // Starts nothing and never calls the completion callback. Programs grows with each call, while
  // the arguments and values are those of the last one.
  void Run(const std::string& program, const std::vector<std::string>& options, const std::vector<std::string>& values,
           shell::TOpenDone) override {
    Programs.push_back(program);
    Arguments = options;
    Values = values;
  }
  std::vector<std::string> Programs, Arguments, Values;

 private:
  shell::IShell* previous_;
};

// Sets up a document with a file name, a program folder inside the test folder and scripted
// dialogs, so the whole command runs without a user.
class EpubCommandTest : public EpubTest {
 protected:
  // The stored metadata is copied in the initializer list, before the body clears it; the
  // destructor writes that copy back.
  EpubCommandTest() : scoped_(&dialogs_), savedMeta_(OptionsHolder().Data().EbookMeta) {
    OptionsHolder().Data().EbookMeta.clear();
    Options().LoadSave.Ebook_LastSavedDoc.clear();
    Options().LoadSave.kindlegen_cmdline = "\"%1\"";
    Options().LoadSave.UseDocFolder = false;
    mkdir((dir_.Path() + "/bin").c_str(), 0700);
    // Moves the program folder to the test's own bin, where the converter test later places its
    // file. Called without arguments in the destructor, it leaves this folder again.
    InitProgramFolders(dir_.Path() + "/bin/quorvane", false);
    doc_->FileName = dir_.Path() + "/novel.rtf";
    dialogs_.Target = dir_.Path() + "/novel.epub";
    TDocBuilder b;
    b.Par("text");
    Use(b);
  }
  ~EpubCommandTest() override {
    InitProgramFolders();
    OptionsHolder().Data().EbookMeta = savedMeta_;
  }

  TEpubDialogs dialogs_;
  TScopedFormatDialogs scoped_;
  TEpubShellRecorder shell_;

 private:
  std::vector<TEbookMetaEntry> savedMeta_;
};

// Exports three times: first with nothing stored, then for the same document, then under a new
// name. The name decides how much of the stored metadata comes back.
TEST_F(EpubCommandTest, ASecondExportOffersTheFirstExportsMetadata) {
  dialogs_.Typed.Title = u"Novel";
  dialogs_.Typed.Author = u"Ann Author";
  dialogs_.Typed.Publisher = u"House";
  dialogs_.Typed.Rights = u"All rights";
  ASSERT_TRUE(SaveAsEbook(*doc_));
  ASSERT_EQ(dialogs_.Saves.size(), 1u);
  EXPECT_EQ(dialogs_.Saves[0].FileName, dir_.Path() + "/novel.epub");
  EXPECT_EQ(dialogs_.Saves[0].Kind, IFormatDialogs::TSaveDialog::sdEbook);
  EXPECT_EQ(dialogs_.Offered[0].Title, u"novel");  // no title property: the book's file name
  EXPECT_EQ(dialogs_.Offered[0].Date.size(), 10u);
  EXPECT_TRUE(FileExistsPlain(dialogs_.Target));
  EXPECT_EQ(Options().LoadSave.Ebook_LastSavedDoc, doc_->FileName);

  ASSERT_TRUE(SaveAsEbook(*doc_));
  // Title, author and the rest return as typed, because the document's name matches the one just
  // exported.
  EXPECT_EQ(dialogs_.Offered[1], dialogs_.Typed);

  // A new document gets only the publisher and the rights of the book saved last.
  doc_->FileName = dir_.Path() + "/other.rtf";
  doc_->Properties.Title = u"Other";
  ASSERT_TRUE(SaveAsEbook(*doc_));
  EXPECT_EQ(dialogs_.Offered[2].Title, u"Other");
  // Only says that the first book's author is not carried over, not what is offered in its place.
  EXPECT_NE(dialogs_.Offered[2].Author, u"Ann Author");
  EXPECT_EQ(dialogs_.Offered[2].Publisher, u"House");
  EXPECT_EQ(dialogs_.Offered[2].Rights, u"All rights");
}

TEST_F(EpubCommandTest, CancelRestoresTheSettingsAndWritesNothing) {
  // Chosen to differ from what the dialog leaves behind, true and "9", so a missing restore cannot
  // go unnoticed.
  Options().LoadSave.EbookSaveMarg = false;
  Options().LoadSave.EbookMargL = "0.5";
  dialogs_.EbookOk = false;
  EXPECT_FALSE(SaveAsEbook(*doc_));
  EXPECT_FALSE(Options().LoadSave.EbookSaveMarg);
  EXPECT_EQ(Options().LoadSave.EbookMargL, "0.5");
  EXPECT_FALSE(FileExistsPlain(dialogs_.Target));
  EXPECT_TRUE(OptionsHolder().Data().EbookMeta.empty());

  // Refusing the file dialog ends the command earlier still: the count stays at the 1 from the
  // first attempt, so the file is asked for before the metadata.
  dialogs_.SaveOk = false;
  EXPECT_FALSE(SaveAsEbook(*doc_));
  EXPECT_EQ(dialogs_.Offered.size(), 1u);  // the e-book dialog did not run
}

// The dialog offers every picture of the text, also one too small to be taken as the cover by
// itself; without a bookmark the first picture that could be a cover is the current choice.
TEST_F(EpubCommandTest, TheCoverChoicesOfferEveryPicture) {
  RegisterPictureFormats();
  const std::string png = TTestPng::Solid(4, 4, 0x00FF00);
  TDocPicture* pictures[2];
  const int32_t sizes[2] = {50, 300};  // pixels: an icon, then a cover-sized picture
  for (int32_t i = 0; i < 2; ++i) {
    TDocPicture*& picture = pictures[i];
    picture = new TDocPicture(doc_.get());
    picture->Image().Kind = ikPng;
    ASSERT_TRUE(picture->Image().StoreData("", png.data(), png.size()));
    // The format's size is 15 units per pixel, so 750 and 4500 here. Both pictures hold the same 4
    // by 4 image, and only this size tells the icon from the cover.
    picture->Format.Width = picture->Format.Height = sizes[i] * 15;
    doc_->AddObject(picture);
  }
  TDocBuilder b;
  b.Par().Pic(*pictures[0]).End();
  Use(b);
  std::vector<std::string> captions;
  std::vector<TAvailableCover> covers;
  // The result is the index of the current choice within the captions, where 0 is "(None)".
  EXPECT_EQ(FillCoverChoices(*doc_, captions, covers), 0);  // no picture is a cover by itself
  EXPECT_EQ(captions, (std::vector<std::string>{"(None)", "Picture 1", "Load\r\nfrom\r\nfile..."}));
  ASSERT_EQ(covers.size(), 1u);
  EXPECT_EQ(covers[0].Object, pictures[0]);
  TDocBuilder c;
  c.Par().Pic(*pictures[0]).End();
  c.Par().Pic(*pictures[1]).End();
  Use(c);
  // The second picture is now the choice, since the first is still too small. The four captions
  // are "(None)", two pictures and the file entry.
  EXPECT_EQ(FillCoverChoices(*doc_, captions, covers), 2);
  EXPECT_EQ(captions.size(), 4u);
}

TEST_F(EpubCommandTest, TheChosenCoverIsMarkedByTheCoverBookmark) {
  RegisterPictureFormats();
  const std::string png = TTestPng::Solid(4, 4, 0x00FF00);
  TDocPicture* pictures[2];
  for (auto*& picture : pictures) {
    picture = new TDocPicture(doc_.get());
    picture->Image().Kind = ikPng;
    ASSERT_TRUE(picture->Image().StoreData("", png.data(), png.size()));
    picture->Format.Width = 300 * 15;
    picture->Format.Height = 400 * 15;
    doc_->AddObject(picture);
  }
  TDocBuilder b;
  b.Par().Pic(*pictures[0]).End();
  b.Par("text");
  b.Par().Pic(*pictures[1]).End();
  Use(b);
  // Refreshes the field index before the lookup, as the bookmark may just have been added or
  // moved. The pointer leads into the document, so it is fetched again after each change.
  auto coverBookmark = [&]() -> const TField* {
    UpdateFieldIndex(*doc_);
    const int32_t i = doc_->BookmarkNames.IndexOf("_ebook_cover");
    return i >= 0 ? static_cast<const TField*>(doc_->BookmarkNames.GetObject(i)) : nullptr;
  };
  // Builds the book anew on each call and cuts the eight characters of a name such as 001.html out
  // of the cover reference; without a reference the answer is "none".
  auto coverChapter = [&]() {
    std::map<std::string, std::string> book = Book();
    const std::string& opf = book["Ops/content.opf"];
    const std::string reference = "<reference type=\"cover\" title=\"Cover\" href=\"";
    const size_t at = opf.find(reference);
    return at == std::string::npos ? std::string("none") : opf.substr(at + reference.size(), 8);
  };
  EXPECT_EQ(coverChapter(), "001.html");  // without a bookmark the first paragraph's picture

  // The dialog offers the first candidate; the user takes the second one.
  dialogs_.CoverChoice = 2;
  dialogs_.Typed.Title = u"Novel";
  // Noted before the export to show that marking the cover adds exactly one step to the history.
  const int32_t history = doc_->UndoHistory.Count();
  ASSERT_TRUE(SaveAsEbook(*doc_));
  EXPECT_EQ(dialogs_.OfferedCover[0], 1);
  const TField* mark = coverBookmark();
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->Start.Par, 2);
  EXPECT_EQ(mark->End.Par, 2);
  // The bookmark spans a single position, the picture itself.
  EXPECT_EQ(mark->End.Offset - mark->Start.Offset, 1);
  EXPECT_EQ(doc_->UndoHistory.Count(), history + 1);  // one undoable change that stays
  EXPECT_EQ(coverChapter(), "002.html");  // the first picture and the text form 001.html

  // The same choice again changes nothing.
  std::vector<TAvailableCover> covers = CollectCoverCandidates(*doc_);
  EXPECT_EQ(CurrentEbookCoverChoice(*doc_, covers), 2);
  // False means that the document was left alone, so the history count below must not have moved.
  EXPECT_FALSE(ApplyEbookCoverChoice(*doc_, covers, 2, ""));
  EXPECT_EQ(doc_->UndoHistory.Count(), history + 1);

  // "(None)": an empty mark at the start, and no cover, not even the first paragraph's picture.
  EXPECT_TRUE(ApplyEbookCoverChoice(*doc_, covers, 0, ""));
  mark = coverBookmark();
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->Start.Par, 0);
  EXPECT_EQ(mark->Start.Offset, 0);
  EXPECT_EQ(mark->End.Offset, 0);
  EXPECT_EQ(coverChapter(), "none");
  covers = CollectCoverCandidates(*doc_);
  EXPECT_EQ(CurrentEbookCoverChoice(*doc_, covers), 0);

  // A picture file put at the start of the text.
  const std::string file = dir_.Path() + "/cover.png";
  std::ofstream(file, std::ios::binary) << png;
  const int32_t pars = doc_->ParCount();
  EXPECT_TRUE(ApplyEbookCoverChoice(*doc_, covers, 0, file));
  mark = coverBookmark();
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->Start.Par, 0);
  EXPECT_EQ(mark->Start.Offset, 0);
  EXPECT_EQ(mark->End.Offset, 1);
  // The picture goes into the existing first paragraph, so the number of paragraphs stays and only
  // that paragraph grows, from 2 to 3.
  EXPECT_EQ(doc_->ParCount(), pars);
  EXPECT_EQ(doc_->ParLength(0), 3);  // the new picture before the old one
  // A single undo takes back both the inserted picture and the moved bookmark.
  doc_->Undo(false);
  EXPECT_EQ(doc_->ParLength(0), 2);
  EXPECT_EQ(coverBookmark()->End.Offset, 0);  // the "(None)" mark is back
  // A file that is no picture changes nothing.
  EXPECT_FALSE(ApplyEbookCoverChoice(*doc_, covers, 0, dir_.Path() + "/missing.png"));
  EXPECT_EQ(doc_->ParLength(0), 2);
}

// Exports three times: without a converter, with a file that may not be executed, and with an
// executable one. The book is written in any case.
TEST_F(EpubCommandTest, TheConverterRunsOnlyWhenItIsAnExecutableInTheProgramFolder) {
  dialogs_.Typed.Title = u"Novel";
  ASSERT_TRUE(SaveAsEbook(*doc_));
  EXPECT_TRUE(shell_.Programs.empty());  // without the converter only the book is written
  EXPECT_TRUE(FileExistsPlain(dialogs_.Target));

  const std::string converter = dir_.Path() + "/bin/kindlegen";
  // A file created through a stream gets no execute permission, so it exists here without being
  // runnable until the chmod below.
  std::ofstream(converter) << "#!/bin/sh\n";
  ASSERT_TRUE(SaveAsEbook(*doc_));
  EXPECT_TRUE(shell_.Programs.empty());  // not executable

  chmod(converter.c_str(), 0700);
  ASSERT_TRUE(SaveAsEbook(*doc_));
  // One entry after three exports, so the first two started nothing.
  ASSERT_EQ(shell_.Programs.size(), 1u);
  EXPECT_EQ(shell_.Programs[0], converter);
  EXPECT_EQ(shell_.Arguments, std::vector<std::string>{dialogs_.Target});  // one argument, the path
  EXPECT_TRUE(shell_.Values.empty());
}

}  // namespace
}  // namespace qv::test
