/*
 * Tests HTML clip text, the clipboard manager and its clip history against a clipboard held in
 * memory. Put and the fixture's PutText act as another program, while the manager's own PutText
 * writes as this one; ownership decides the questions on exit and how encrypted copies are stored.
 * Content is read between the manager's Open and Close. The history tests build on that fixture:
 * Notice opens the clipboard, asks ContentChanged and adds an item when the content is new.
 * Options, services and drop data are shared state and have to be restored after a test.
 */
#include "document/editing/Clipboard.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "TestSupport/ClipFixtures.h"
#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "document/editing/KeyboardInput.h"
#include "foundation/Bitmap.h"
#include "foundation/ICommandManager.h"
#include "foundation/Memory.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "generated/CommandIds.h"
#include "platform/gdi/Gdi.h"

namespace qv {
namespace {

using namespace clip;
using test::Block;
using test::MakeDib;
using test::Utf16Block;

// The manager's owner value, which must differ from kForeignOwner for the ownership checks to tell
// the two apart.
constexpr TClipOwner kUs = 77;

// Builds a file group block: the item count, the flags of the first descriptor, both as
// little-endian 32-bit values, then zeros up to size. The default size fits one descriptor; a
// smaller size gives a block that is cut short.
std::vector<uint8_t> FileGroup(uint32_t count, uint32_t flags, size_t size = 4 + kFileDescriptorBytes) {
  std::vector<uint8_t> out;
  test::PutLe32(out, count);
  test::PutLe32(out, flags);
  out.resize(size, 0);
  return out;
}

// A private in-memory clipboard and a manager over it for each test.
class ClipboardManagerTest : public ::testing::Test {
 protected:
  // Members are initialised in the order of their declaration: the board exists before it is
  // installed, and the manager is built when the private clipboard is already in place. Keep that
  // order when adding members.
  ClipboardManagerTest() : previous_(SetClipboard(&board)), manager(kUs) {}
  ~ClipboardManagerTest() override {
    // A test may leave the manager pointing to drop data that was local to the test body and is
    // gone by now.
    manager.SetDropData(nullptr);
    SetClipboard(previous_);
  }
  // Another program puts these formats on the clipboard.
  void Put(std::vector<std::pair<uint32_t, TClipData>> formats) {
    ASSERT_TRUE(board.PutAsOtherProgram(std::move(formats)));
  }
  void PutText(const std::string& text) {
    Put({{CF_TEXT, TClipData::FromBytes(Block(text))}});
  }

  TMemoryClipboard board;
  IClipboard* previous_;
  TClipboardManager manager;
};

TEST(ClipboardHtml, HeaderCountsFromThePageAndItsMarkers) {
  // Both replacements have the length of the text they replace (22 and 20 bytes), so the page
  // stays 1000 bytes long.
  std::string page(1000, 'x');
  page.replace(200, 22, "<!--StartFragment-->\r\n");
  page.replace(800, 20, "<!--EndFragment-->\r\n");
  const std::string clip = BuildHtmlClip(page);
  // The header takes 105 bytes, so the clip has 1105. StartFragment is 105 + 200 + 22 = 327, just
  // behind the start marker with its line break. EndFragment is 903, two bytes before the end
  // marker at 105 + 800 = 905.
  ASSERT_EQ(clip.size(), 1105u);
  EXPECT_EQ(clip.substr(0, 105),
            "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000001105\r\n"
            "StartFragment:0000000327\r\nEndFragment:0000000903\r\n");
  EXPECT_EQ(clip.substr(105), page);
  EXPECT_EQ(BuildHtmlClip(""), "");
  EXPECT_EQ(BuildHtmlClip(page.substr(0, 700)), "");  // no end marker
}

TEST(ClipboardHtml, SourceUrlStopsAtControlAndReservedCharacters) {
  // Blanks after the colon are skipped, and the address runs up to the first byte that cannot
  // belong to it or to the end of the data. The bytes 0x7F and 0x93 end it as well as a bar or a
  // brace.
  const struct {
    std::string Html;
    std::string Url;
  } cases[] = {
      {"Version:0.9\r\nSourceURL:  http://a.example/x  \r\n<html>", "http://a.example/x"},
      {"SourceURL:http://a.example/p|q", "http://a.example/p"},
      {"SourceURL:http://a.example/\x93quoted", "http://a.example/"},
      {"SourceURL:http://a.example/{x}", "http://a.example/"},
      {"SourceURL:http://a.example/\x7F", "http://a.example/"},
      {"SourceURL:http://a.example/end", "http://a.example/end"},
      {"<html>no address</html>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlSourceUrl(c.Html), c.Url) << c.Html;
}

TEST_F(ClipboardManagerTest, LocaleOfTheTextOnOffer) {
  // The value is a little-endian 32-bit number. A bare primary language gets the default
  // sublanguage, so 7 becomes 0x407, while the complete 0x409 is kept. Two bytes are too few and
  // give 0.
  const struct {
    std::vector<uint8_t> Value;
    uint32_t Locale;
  } cases[] = {{{7, 0, 0, 0}, 0x407}, {{0x09, 0x04, 0, 0}, 0x409}, {{7, 0}, 0}};
  for (const auto& c : cases) {
    Put({{CF_TEXT, TClipData::FromBytes(Block("t"))}, {CF_LOCALE, TClipData::FromBytes(c.Value)}});
    ASSERT_TRUE(manager.Open(0));
    EXPECT_EQ(manager.ClipboardLocale(), c.Locale);
    manager.Close();
  }
  PutText("no locale");
  ASSERT_TRUE(manager.Open(0));
  EXPECT_EQ(manager.ClipboardLocale(), 0u);
  manager.Close();
}

TEST_F(ClipboardManagerTest, KeyboardInputAsksTheManagerForTheClipboardLocale) {
  TKeyboardTextInput input;
  EXPECT_EQ(input.ClipboardLocale(), 0u);  // no manager installed
  TClipboardManager* before = SetClipboardManager(&manager);
  Put({{CF_TEXT, TClipData::FromBytes(Block("t"))}, {CF_LOCALE, TClipData::FromBytes({7, 0, 0, 0})}});
  EXPECT_EQ(input.ClipboardLocale(), 0x407u);
  // The query opens the clipboard by itself and must close it again, or other programs would be
  // locked out.
  EXPECT_FALSE(manager.IsOpen());
  EXPECT_EQ(board.OpenedBy(), 0u);
  // The manager belongs to the fixture, so the global pointer is set back before it is destroyed.
  SetClipboardManager(before);
}

TEST_F(ClipboardManagerTest, ClassifiesWhatIsOnOffer) {
  const uint32_t rtf = manager.RtfFormat();
  const uint32_t other = RegisterClipboardFormat("Unrelated Test Format");
  // The kinds have a ranking: pictures, RTF and files each win over plain text offered with them.
  // Plain CF_TEXT is preferred as CF_UNICODETEXT, which the clipboard can make from it. For
  // unknown content PreferredFormat still returns CF_ENHMETAFILE, so its value alone does not mean
  // that pasting is possible.
  const struct {
    const char* Name;
    std::vector<uint32_t> Formats;
    TClipClass Class;
    uint32_t Preferred;
  } cases[] = {
      {"text and bitmap", {CF_TEXT, CF_BITMAP}, ccPicture, CF_BITMAP},
      {"text and RTF", {CF_TEXT, rtf}, ccRichText, rtf},
      {"text only", {CF_TEXT}, ccText, CF_UNICODETEXT},
      {"files", {CF_HDROP, CF_TEXT}, ccFiles, CF_HDROP},
      {"a metafile picture", {CF_METAFILEPICT}, ccPicture, CF_ENHMETAFILE},
      {"nothing known", {other}, ccNothing, CF_ENHMETAFILE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::pair<uint32_t, TClipData>> items;
    for (uint32_t f : c.Formats) {
      // A bitmap is offered as a bitmap object and the other formats as bytes.
      if (f == CF_BITMAP)
        items.emplace_back(f, TClipData::FromBitmap(gdi::CreateBitmap(2, 2, 1, 32, nullptr)));
      else
        items.emplace_back(f, TClipData::FromBytes(Block("data")));
    }
    Put(std::move(items));
    ASSERT_TRUE(manager.Open(0));
    EXPECT_EQ(manager.ClassifyContents(), c.Class);
    EXPECT_EQ(manager.CanPaste(), c.Class != ccNothing);
    EXPECT_EQ(manager.HoldsTextOnly(), c.Class == ccText);
    EXPECT_EQ(manager.PreferredFormat(), c.Preferred);
    manager.Close();
  }
}

TEST_F(ClipboardManagerTest, FallbackReadsTheFirstReadableFormatOfTheList) {
  Put({{CF_UNICODETEXT, TClipData::FromBytes(Utf16Block(u"wide"))}});
  ASSERT_TRUE(manager.Open(0));
  // The argument works both ways: it goes in as the wanted format, here RTF, which is not on
  // offer, and comes back as the format that was read.
  uint32_t format = manager.RtfFormat();
  const TClipData* d = manager.GetDataWithFallback(format);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(format, CF_TEXT);  // made from the UTF-16 text, and first in the list
  EXPECT_EQ(ClipText(*d), "wide");
  // GetData has no such fallback and returns null for a format that is missing.
  EXPECT_EQ(manager.GetData(manager.HtmlFormat()), nullptr);
  manager.Close();
}

TEST_F(ClipboardManagerTest, ADropAcceptsContentFormatsAndOneLinkItem) {
  const uint32_t fgd = manager.FileGroupFormat();
  struct Case {
    const char* Name;
    std::vector<TFormatEtc> Formats;
    std::vector<std::vector<uint8_t>> Data;
    TClipClass Class;
  };
  TFormatEtc group{fgd};
  TFormatEtc device{CF_TEXT};
  device.HasTargetDevice = true;
  TFormatEtc icon{CF_TEXT};
  icon.Aspect = DVASPECT_ICON;
  TFormatEtc stream{CF_TEXT};
  stream.Tymed = TYMED_ISTREAM;
  // A file group counts as text when it holds exactly one item, carries the link flag and is long
  // enough for its descriptor; each of the next three cases breaks one of these. The last case
  // offers CF_TEXT in three forms that a drop does not accept: for a target device, as an icon and
  // as a stream.
  const Case cases[] = {
      {"one link item", {group}, {FileGroup(1, FD_LINKUI)}, ccText},
      {"two items", {group}, {FileGroup(2, FD_LINKUI, 4 + 2 * kFileDescriptorBytes)}, ccNothing},
      {"no link flag", {group}, {FileGroup(1, 0)}, ccNothing},
      {"cut short", {group}, {FileGroup(1, FD_LINKUI, 40)}, ccNothing},
      {"target device, icon, stream", {device, icon, stream}, {Block("a"), Block("b"), Block("c")}, ccNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryDropData drop;
    for (size_t i = 0; i < c.Formats.size(); ++i) drop.Add(c.Formats[i], TClipData::FromBytes(c.Data[i]));
    manager.SetDropData(&drop);
    ASSERT_TRUE(manager.Open(0));
    EXPECT_EQ(manager.ClassifyContents(), c.Class);
    if (c.Class == ccText) {
      EXPECT_EQ(manager.TextFormat(), static_cast<int32_t>(fgd));
      EXPECT_NE(manager.GetData(fgd), nullptr);
    }
    manager.Close();
    // The drop object ends with this round of the loop, so the manager must let go of it first.
    manager.SetDropData(nullptr);
  }
  // A dropped DIB alone is read as a DIB: no metafile is assumed during a drop.
  TMemoryDropData drop;
  drop.Add(TFormatEtc{CF_DIB}, TClipData::FromBytes(MakeDib(2, 2, 24)));
  manager.SetDropData(&drop);
  ASSERT_TRUE(manager.Open(0));
  EXPECT_EQ(manager.PreferredFormat(), CF_DIB);
  manager.Close();
}

TEST_F(ClipboardManagerTest, ContentChangedComparesFormatAndBytes) {
  PutText("same");
  ASSERT_TRUE(manager.Open(0));
  // With nothing seen before, the first content counts as changed. The call also remembers it for
  // the next comparison.
  EXPECT_TRUE(manager.ContentChanged());
  manager.Close();
  // The same text again, with other bytes after its terminator.
  Put({{CF_TEXT, TClipData::FromBytes(Block(std::string("same\0junk", 9)))}});
  ASSERT_TRUE(manager.Open(0));
  // The nine bytes hold "same", a zero and "junk". Text is compared up to its terminator, so this
  // equals the earlier "same".
  EXPECT_FALSE(manager.ContentChanged());
  manager.Close();
  PutText("other");
  ASSERT_TRUE(manager.Open(0));
  EXPECT_TRUE(manager.ContentChanged());
  // The second call compares with what the first one has just stored, so asking twice changes the
  // answer.
  EXPECT_FALSE(manager.ContentChanged());
  manager.Close();
  Put({{CF_HDROP, TClipData::FromBytes(Block("files"))}});
  ASSERT_TRUE(manager.Open(0));
  EXPECT_TRUE(manager.ContentChanged());
  EXPECT_TRUE(manager.ContentChanged());  // dropped files always count as new
  manager.Close();
}

// User and system time of the whole process, in seconds. Time spent sleeping does not count, which
// lets the test tell waiting from spinning.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(ClipboardManagerTest, OpenGivesUpAfterItsTimeOutWithoutSpinning) {
  ASSERT_TRUE(board.Open(kForeignOwner));  // another program holds it
  const auto start = std::chrono::steady_clock::now();
  const double cpuBefore = CpuSeconds();
  EXPECT_FALSE(manager.Open(300));
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuBefore;
  EXPECT_GE(wall, 0.3);
  // A loop that polls without sleeping would use nearly as much processor time as real time, so
  // half of it is a wide margin for a slow machine.
  EXPECT_LT(cpu, wall / 2) << "the retries should sleep";
  EXPECT_FALSE(manager.IsOpen());
  EXPECT_FALSE(manager.Open(0));  // one attempt
  board.Close();
  EXPECT_TRUE(manager.Open(0));
  manager.Close();
}

TEST_F(ClipboardManagerTest, PutTextReplacesTheContentAsOurs) {
  PutText("before");
  // An empty text is ignored: the other program's content and ownership stay.
  manager.PutText("");
  EXPECT_EQ(board.Owner(), kForeignOwner);
  manager.PutText("http://a.example/");
  EXPECT_EQ(board.Owner(), kUs);
  EXPECT_EQ(board.OpenedBy(), 0u);
  ASSERT_TRUE(manager.Open(0));
  EXPECT_EQ(manager.Formats().front(), CF_TEXT);
  EXPECT_EQ(ClipText(*manager.GetData(CF_TEXT)), "http://a.example/");
  manager.Close();
}

TEST_F(ClipboardManagerTest, ExitAsksAboutOurCopyOfAnEncryptedDocument) {
  test::TMessageRecorder recorder;
  manager.PutText("secret");
  manager.SetCopiedFormatKind(kEncryptedFormatKind);
  // The answers are used in this order. Cancel stops the exit, Yes lets it go on and leaves the
  // data, and No lets it go on after emptying the clipboard.
  recorder.Answer(mrCancel).Answer(mrYes).Answer(mrNo);
  EXPECT_FALSE(manager.ConfirmExit());
  ASSERT_EQ(recorder.Calls.size(), 1u);
  EXPECT_EQ(recorder.Calls[0].Number, 12);
  EXPECT_EQ(recorder.Calls[0].Text,
            "The Windows clipboard contains uncoded data copied from an encrypted document. Do "
            "you want to leave that data available to other applications?");
  EXPECT_TRUE(manager.ConfirmExit());  // Yes: left as it is
  EXPECT_TRUE(board.IsFormatAvailable(CF_TEXT));
  EXPECT_TRUE(manager.ConfirmExit());  // No: emptied
  EXPECT_FALSE(board.IsFormatAvailable(CF_TEXT));
  // Content of another program: no question.
  PutText("theirs");
  // The content now belongs to another program, so ownership rules the question out and the number
  // of calls stays at 3.
  EXPECT_TRUE(manager.ConfirmExit());
  EXPECT_EQ(recorder.Calls.size(), 3u);
}

TEST_F(ClipboardManagerTest, ExitRemovesTheHtmlClipFolderOnlyWhenEmpty) {
  const std::string folder = manager.HtmlClipFolder();
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // The folder name ends with its separator, so the file name can be appended directly.
  const std::string file = folder + "clip.htm";
  test::WriteFile(file, "x");
  EXPECT_TRUE(manager.ConfirmExit());
  struct stat st {};
  // A file in the folder keeps the folder in place, and the exit still goes ahead. After the file
  // is deleted, the next exit removes the folder.
  EXPECT_EQ(stat(folder.c_str(), &st), 0);
  unlink(file.c_str());
  EXPECT_TRUE(manager.ConfirmExit());
  EXPECT_NE(stat(folder.c_str(), &st), 0);
}

// ---- The clip history ----

class RecordingCommands : public ICommandManager {
 public:
  RecordingCommands() : previous_(SetCommandManager(this)) {}
  ~RecordingCommands() override { SetCommandManager(previous_); }
  // Command 3485 reports the value a test puts in collect, and other commands report 0. The
  // history asks this to find out whether the clip bank is collecting.
  uint32_t CommandState(int32_t command) const override { return command == 3485 ? collect : 0; }
  void ExecuteCommand(int32_t command) override {
    // The command is recorded before the hook runs, so one whose hook throws is counted too.
    executed.push_back(command);
    if (onExecute) onExecute();
  }
  uint32_t collect = 0;
  std::vector<int32_t> executed;
  std::function<void()> onExecute;

 private:
  ICommandManager* previous_;
};

class ClipHistoryTest : public ClipboardManagerTest {
 protected:
  // DocsToKeep is a global option that limits the history, so the old value is kept and restored.
  ClipHistoryTest() : keep_(Options().General.DocsToKeep) { Options().General.DocsToKeep = 10; }
  ~ClipHistoryTest() override { Options().General.DocsToKeep = keep_; }
  // The main window's round after a clipboard change.
  void Notice() {
    // AddHistoryItem runs while the clipboard is open and just for new content, so the same text
    // noticed twice gives one item.
    ASSERT_TRUE(manager.Open(0));
    if (manager.ContentChanged()) manager.AddHistoryItem();
    manager.Close();
  }
  std::u16string NewestCaption() const {
    return manager.History().empty() ? u"<none>" : manager.History().front()->Caption();
  }

  RecordingCommands commands;

 private:
  int32_t keep_;
};

TEST_F(ClipHistoryTest, CaptionsQuoteTheFirstLineOfTheText) {
  // The line is cut to 75 characters before the blanks at its start are removed. In the last case
  // 74 spaces and the "x" fill the 75, which leaves "x..." and drops all of the "y" characters.
  const std::string long200(200, 'a');
  const struct {
    std::string Text;
    std::u16string Caption;
  } cases[] = {
      {"  Hello world\r\nsecond line", u"\"Hello world\""},
      {long200, u"\"" + std::u16string(75, u'a') + u"...\""},
      {"\t first\nsecond", u"\"first\""},
      {std::string(74, ' ') + "x" + std::string(10, 'y'), u"\"x...\""},
  };
  for (const auto& c : cases) {
    PutText(c.Text);
    Notice();
    EXPECT_EQ(NewestCaption(), c.Caption) << c.Text;
  }
}

TEST_F(ClipHistoryTest, ClipsWithoutTextShareOneCounter) {
  Put({{CF_BITMAP, TClipData::FromBitmap(gdi::CreateBitmap(4, 4, 1, 32, nullptr))}});
  Notice();
  EXPECT_EQ(NewestCaption(), u"Clip 1 (picture)");
  EXPECT_EQ(manager.History().front()->Format(), CF_BITMAP);
  Put({{manager.HtmlFormat(), TClipData::FromBytes(Block("SourceURL:http://a.example/\r\n<p>"))},
       {CF_HDROP, TClipData::FromBytes(Block("f"))}});
  Notice();
  EXPECT_EQ(NewestCaption(), u"Clip 2");
  // The address moves from the manager to the item, so a later clip without an address cannot
  // inherit it.
  EXPECT_EQ(manager.History().front()->SourceUrl(), "http://a.example/");
  EXPECT_TRUE(manager.SourceUrl().empty());  // taken by the item
}

TEST_F(ClipHistoryTest, KeepsDocsToKeepItemsAndDeletesTheFilesThatFallOff) {
  Options().General.DocsToKeep = 3;
  for (const char* text : {"one", "two", "three"}) {
    PutText(text);
    Notice();
  }
  ASSERT_EQ(manager.History().size(), 3u);
  // The name is copied because the item that holds it is about to fall off the list.
  const std::string oldest = manager.History().back()->FileName();
  struct stat st {};
  ASSERT_EQ(stat(oldest.c_str(), &st), 0);
  // Clip files hold what the user copied, so they are readable and writable by the user alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(oldest.substr(oldest.size() - 4), ".tmp");
  PutText("four");
  Notice();
  ASSERT_EQ(manager.History().size(), 3u);
  EXPECT_EQ(manager.History().back()->Caption(), u"\"two\"");
  EXPECT_NE(stat(oldest.c_str(), &st), 0);
  // The options cut it further, or empty it.
  manager.SetHistoryLimit(true, 1);
  EXPECT_EQ(manager.History().size(), 1u);
  // Switched off, the history is emptied whatever the number beside it says.
  manager.SetHistoryLimit(false, 10);
  EXPECT_TRUE(manager.History().empty());
}

TEST_F(ClipHistoryTest, NothingIsCollectedWhenOffOrWhileTheClipBankCollects) {
  Options().General.DocsToKeep = 0;
  PutText("a");
  Notice();
  EXPECT_TRUE(manager.History().empty());
  Options().General.DocsToKeep = 5;
  // The limit of 5 would allow an item here, so the collecting clip bank is what stops it.
  commands.collect = 2;
  PutText("b");
  Notice();
  EXPECT_TRUE(manager.History().empty());
}

TEST_F(ClipHistoryTest, DataComesBackInItsFormsCutAtItsTerminator) {
  // The explicit length keeps the zero and "cd" in the string. The item is stored up to the zero:
  // two characters of two bytes each, which makes 4.
  Put({{CF_UNICODETEXT, TClipData::FromBytes(Utf16Block(std::u16string(u"ab\0cd", 5)))}});
  Notice();
  TClipHistoryData text = LoadClipHistoryData(*manager.History().front());
  ASSERT_TRUE(text.Memory);
  EXPECT_EQ(text.Memory->Count(), 4);  // "ab" in UTF-16

  Put({{CF_DIB, TClipData::FromBytes(MakeDib(3, 3, 24, 0, 0x80))}});
  Notice();
  EXPECT_EQ(manager.History().front()->Format(), CF_BITMAP);  // made from the DIB
  TClipHistoryData picture = LoadClipHistoryData(*manager.History().front());
  ASSERT_TRUE(picture.Bitmap);
  EXPECT_EQ(picture.Bitmap->WidthValue(), 3);
  EXPECT_NE(picture.Bitmap->PixelFormatValue(), pf24bit);  // one colour: a palette bitmap
}

TEST_F(ClipHistoryTest, AHostileDibMakesNoItem) {
  for (auto dib : {MakeDib(4, 4, 8, 5000), MakeDib(64, 64, 24, 0, 1, -100)}) {
    Put({{CF_DIB, TClipData::FromBytes(dib)}});
    Notice();
    // No bitmap can be made from either DIB, so GetData returns null and the history stays empty
    // instead of getting an item without data.
    EXPECT_TRUE(manager.History().empty());
    ASSERT_TRUE(manager.Open(0));
    EXPECT_EQ(manager.GetData(CF_BITMAP), nullptr);
    manager.Close();
  }
}

TEST_F(ClipHistoryTest, OurCopyOfAnEncryptedDocumentStaysInMemory) {
  manager.PutText("secret text");
  manager.SetCopiedFormatKind(kEncryptedFormatKind);
  Notice();
  ASSERT_EQ(manager.History().size(), 1u);
  const TClipHistoryItem& item = *manager.History().front();
  // An encrypted copy must not reach the disk, so the item keeps its data itself and has no file
  // name.
  EXPECT_TRUE(item.InMemory());
  EXPECT_TRUE(item.FileName().empty());
  TClipHistoryData data = LoadClipHistoryData(item);
  ASSERT_TRUE(data.Memory);
  const std::vector<uint8_t> wide = Utf16Block(u"secret text", false);  // read as UTF-16
  // "secret text" has 11 characters, so 22 bytes are expected, without a terminator.
  ASSERT_EQ(data.Memory->Count(), static_cast<int32_t>(wide.size()));
  EXPECT_TRUE(std::equal(wide.begin(), wide.end(), data.Memory->Data()));
  // The same kind of copy by another program is ordinary content.
  PutText("their text");
  Notice();
  EXPECT_FALSE(manager.History().front()->FileName().empty());
}

TEST_F(ClipHistoryTest, PastingAnItemRunsPasteWithItAndMovesItToTheFront) {
  for (const char* text : {"old", "new"}) {
    PutText(text);
    Notice();
  }
  // Raw pointers are compared to show that the item itself is moved to the front and not copied.
  const TClipHistoryItem* old = manager.History()[1].get();
  const TClipHistoryItem* seen = nullptr;
  // The item is set just while the Paste command runs, so the hook is the place to observe it.
  commands.onExecute = [&] { seen = manager.HistoryItemToPaste(); };
  manager.PasteHistoryItem(1);
  EXPECT_EQ(commands.executed, std::vector<int32_t>{cmd::Paste});
  EXPECT_EQ(seen, old);
  EXPECT_EQ(manager.HistoryItemToPaste(), nullptr);
  EXPECT_EQ(manager.History().front().get(), old);
  // A failing paste clears the item too.
  commands.onExecute = [] { throw EAbort(""); };
  // The exception goes through to the caller, but the item to paste has to be cleared on the way,
  // or the next ordinary paste would use it.
  EXPECT_THROW(manager.PasteHistoryItem(1), EAbort);
  EXPECT_EQ(manager.HistoryItemToPaste(), nullptr);
  manager.PasteHistoryItem(7);  // no such item
  // The two commands are the successful and the failing paste; index 7 is beyond the list and ran
  // nothing.
  EXPECT_EQ(commands.executed.size(), 2u);
}

TEST_F(ClipHistoryTest, TheOptionsHolderCutsTheHistoryThroughItsHook) {
  ConnectClipboardManager(&manager);
  for (const char* text : {"a", "b", "c"}) {
    PutText(text);
    Notice();
  }
  // The options reach the manager through a stored function, so calling it with a limit of 2 must
  // cut the three items to two.
  OptionsHolder().Program().SetClipboardHistory(true, 2);
  EXPECT_EQ(manager.History().size(), 2u);
  EXPECT_EQ(ClipboardManager(), &manager);
  // The connection is undone before the manager is destroyed, and the stored function must then be
  // empty.
  ConnectClipboardManager(nullptr);
  EXPECT_FALSE(OptionsHolder().Program().SetClipboardHistory);
}

}  // namespace
}  // namespace qv
