/*
 * Loads small files and memory texts through the loader and checks what comes back: the format
 * settled on, the questions asked, and the state of the document afterwards. File bytes are built
 * in code, and a message recorder supplies the answers to the questions. For RTF the fixture
 * installs a scripted reader, so a test decides what the reader leaves in the load context and
 * then sees how the loader finishes the document. That script is a static shared by the tests, so
 * the fixture clears it after each one. Tear-down also checks that no temporary files remain.
 */
#include "formats/rtf/Loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "LoaderTestSupport.h"
#include "formats/rtf/PlainText.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/word/DocxReader.h"
#include "formats/word/ZipBuilder.h"
#include "foundation/Options.h"

namespace qv::test {
namespace {

// Builds a header of filler bytes with three 16-bit words laid over it, low byte first: 0xBE31 at
// offset 0 becomes the bytes 31 BE. Nothing checks the bounds, so size must be at least 0x62 (98)
// to hold the last word at 0x60.
std::string WriteHeader(uint16_t ident, uint16_t word4, uint16_t pages, size_t size) {
  std::string s(size, 'w');
  auto put = [&](size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
  };
  put(0, ident);
  put(4, word4);
  put(0x60, pages);
  return s;
}

// Entries are deflated unless the caller says otherwise.
TZipEntrySpec Entry(const std::string& name, const std::string& data, bool deflate = true) {
  TZipEntrySpec entry;
  entry.Name = name;
  entry.Data = data;
  entry.Deflate = deflate;
  return entry;
}

// The smallest package the detection test takes for DOCX: the main document's content type is
// declared in the types part, and the document part itself is an empty element.
std::string DocxBytes() {
  TZipSpec shape;
  shape.Entries.push_back(
      Entry("[Content_Types].xml",
            "<Types><Override ContentType=\"application/vnd.openxmlformats-officedocument."
            "wordprocessingml.document.main+xml\"/></Types>"));
  shape.Entries.push_back(Entry("word/document.xml", "<w:document/>"));
  return BuildZip(shape);
}

// The mimetype entry comes first and is stored without compression, as OpenDocument packages
// require. The type is a parameter so that a test can also build a package with a near miss.
std::string OdtBytes(const std::string& mime) {
  TZipSpec shape;
  shape.Entries.push_back(Entry("mimetype", mime, false));
  shape.Entries.push_back(Entry("content.xml", "<office:document-content/>"));
  return BuildZip(shape);
}

// A valid zip with neither a content types part nor a mimetype entry, so being a zip is not enough
// to count as a document.
std::string ZipOfText() {
  TZipSpec shape;
  shape.Entries.push_back(Entry("a.txt", "a"));
  return BuildZip(shape);
}

// A reader that writes what the test scripts and records the context it saw.
struct TFakeRtf {
  // Static because Read is installed as a plain function and has no object to carry the script. It
  // outlives a test unless it is cleared.
  static inline std::function<bool(TLoadContext&)> Body;
  // With no script the read succeeds and leaves the document as the loader prepared it.
  static bool Read(TLoadContext& context) { return Body ? Body(context) : true; }
};

// A paragraph keeps its content in two buffers, Text and Codes; plain characters go into both as
// the same bytes.
void AppendText(TPar& par, const std::string& text) {
  par.Text.AppendBuffer(text.data(), static_cast<int32_t>(text.size()));
  par.Codes.AppendBuffer(text.data(), static_cast<int32_t>(text.size()));
}
// The mark also goes into both buffers, but in different forms: a tag in Text and the single byte
// pcParMark in Codes. Adding it to only one would leave the two disagreeing about where the
// paragraph ends.
void AppendMark(TPar& par) {
  AppendTag(par.Text, tcSpecial, pcParMark);
  par.Codes.AppendByte(pcParMark);
}

// The fakes are members, so they are in place before SetUp runs and are destroyed only after
// TearDown has put the previous edit shell back.
class LoaderTest : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    savedView_ = Options().View;
    previousShell_ = SetEditShell(&editShell);
  }
  void TearDown() override {
    SetEditShell(previousShell_);
    Options().View = savedView_;
    TFakeRtf::Body = nullptr;
    // Checked before the base class points the program folders back to their usual place. The test
    // body has ended by now, so its local documents are already gone.
    EXPECT_EQ(TempLeftovers(), std::vector<std::string>{}) << "a load left temporary files";
    LoadFixture::TearDown();
  }
  std::string File(const std::string& name, const std::string& bytes) {
    WriteFile(Path(name), bytes);
    return Path(name);
  }

  TFakeEditShell editShell;
  TTestDispatcher dispatcher;
  TScopedReader rtf{fcRtf, &TFakeRtf::Read};

 private:
  TViewOptions savedView_;
  IEditShell* previousShell_ = nullptr;
};

TEST_F(LoaderTest, DetectionBySignature) {
  // The rows pair a match with a near miss. A Write header passes at 256 or 128 bytes but fails at
  // 200 or with a page word of 0. The encrypted signature is 10 characters, so 49 more give 59
  // bytes, which is enough, while 58 is too short. The OpenDocument type must match exactly: one
  // extra letter makes the file plain text.
  const struct {
    const char* name;
    std::string bytes;
    int32_t detected;
  } cases[] = {
      {"rtf", "{\\rtf1 x}", fcRtf},
      {"upper", "{\\RTF1 x}", fcRtf},
      {"mixed", "{\\rTf", fcPlainText},  // five bytes: too short for RTF
      {"six", "{\\rTf ", fcRtf},
      {"write", WriteHeader(0xBE31, 0xAB00, 1, 256), fcWrite},
      {"write2", WriteHeader(0xBE32, 0xAB00, 3, 128), fcWrite},
      {"write-size", WriteHeader(0xBE31, 0xAB00, 1, 200), fcPlainText},  // not a multiple of 128
      {"write-pages", WriteHeader(0xBE31, 0xAB00, 0, 256), fcPlainText},
      {"cod", "987D Ttcad" + std::string(49, 'x'), fcEncrypted},
      {"cod-short", "987D Ttcad" + std::string(48, 'x'), fcPlainText},
      {"docx", DocxBytes(), fcDocx},
      {"odt", OdtBytes("application/vnd.oasis.opendocument.text"), fcOdt},
      {"odt-other", OdtBytes("application/vnd.oasis.opendocument.textx"), fcPlainText},
      {"zip", ZipOfText(), fcPlainText},
      {"text", "plain words", fcPlainText},
  };
  for (const auto& c : cases) {
    TFileLoad load(File(c.name, c.bytes), kFormatDetect);
    ASSERT_TRUE(OpenDocumentFile(load.context)) << c.name;
    // Runs the loader's first steps by hand, in order: open, begin the input, fill the buffer,
    // detect. RawFill has to be set before the fill it is meant to affect.
    BeginFileInput(load.context);
    load.context.RawFill = true;
    FillInputBuffer(load.context);
    EXPECT_EQ(DetectFormat(load.context), c.detected) << c.name;
    if (c.detected == fcRtf || c.detected == fcPlainText) {  // the Word probe ran: none yet
      EXPECT_EQ(load.context.StorageState, ssNotStorage) << c.name;
    }
    // The load stops after detection, so the test does the cleaning up itself: it closes the
    // package first, then deletes the folder that detection may have unpacked into.
    load.context.Zip.reset();
    if (!load.context.UnpackFolder.empty()) DeleteFolderTree(load.context.UnpackFolder);
  }
}

TEST_F(LoaderTest, RequestedFormatsAndTheQuestions) {
  // A DOCX file requested as RTF asks; Yes settles the real format, whose reader is missing.
  {
    TMessageRecorder recorder;
    // Answers are used in the order given: Yes to the question about the format, then OK to the
    // error message.
    recorder.Answer(mrYes).Answer(mrOk);
    TScopedReader failing(fcDocx, nullptr);  // a package whose reader fails
    TDoc doc(true);
    TDocOpeningOptions out;
    EXPECT_FALSE(LoadPath(doc, File("a.docx", DocxBytes()), fcRtf, &out));
    // The caller gets the detected format back even though the load fails.
    EXPECT_EQ(out.Format, fcDocx);
    ASSERT_EQ(recorder.Calls.size(), 2u);
    EXPECT_EQ(recorder.Calls[0].Text, "File \"" + Path("a.docx") +
                                          "\" is not a valid file in format \"Rich Text "
                                          "Format\". Attempt to detect real format of the file?");
    EXPECT_EQ(recorder.Calls[0].Kind, mkWarning);
    EXPECT_EQ(recorder.Calls[0].Buttons, kButtonsYesNo);
    EXPECT_EQ(recorder.Calls[1].Text, "Error opening document \"" + Path("a.docx") + "\".");
    // A failed load must not leave the file open in the document.
    EXPECT_EQ(doc.FileHandle, -1);
  }
  // No gives the load up; a quiet preview gives it up without asking.
  {
    TMessageRecorder recorder;
    recorder.Answer(mrNo);
    TDoc doc(true);
    TDocOpeningOptions out;
    EXPECT_FALSE(LoadPath(doc, File("b.docx", DocxBytes()), fcRtf, &out));
    EXPECT_EQ(out.Format, kFormatGivenUp);
    TDoc quiet(true);
    quiet.SetFlag(dfQuietPreview, true);
    EXPECT_FALSE(LoadPath(quiet, Path("b.docx"), fcRtf, &out));
    EXPECT_EQ(out.Format, kFormatGivenUp);
    // Still one call after two loads, so the only question came from the first document and the
    // quiet one asked nothing.
    EXPECT_EQ(recorder.Calls.size(), 1u);
  }
  // The requested format stays when its test passes, though another would match too.
  {
    TDoc doc(true);
    TDocOpeningOptions out;
    // The text carries an RTF signature, yet it is loaded as plain text because that was requested
    // and its test passes.
    EXPECT_TRUE(LoadPath(doc, File("r.txt", "{\\rtf1 text}"), fcPlainText, &out));
    EXPECT_EQ(out.Format, fcPlainText);
    EXPECT_EQ(doc.FormatCode, fcPlainText);
  }
}

TEST_F(LoaderTest, BinaryDataAsksBeforeOpeningAsText) {
  // The literal is split because c and d are hex digits: written as one, the escape would run on
  // as \x01cd. The bytes are a, b, 1, c, d, and the 1 is what makes the data binary.
  const std::string binary = std::string("ab\x01", 3) + "cd";
  {
    TMessageRecorder recorder;
    recorder.Answer(mrNo);
    TDoc doc(true);
    TDocOpeningOptions out;
    EXPECT_FALSE(LoadPath(doc, File("data.bin", binary), kFormatDetect, &out));
    EXPECT_EQ(out.Format, kFormatGivenUp);
    ASSERT_EQ(recorder.Calls.size(), 1u);
    EXPECT_EQ(recorder.Calls[0].Number, kBinaryTextMessage);
    EXPECT_EQ(recorder.Calls[0].Text,
              "File \"" + Path("data.bin") +
                  "\" does not seem to be a valid text document in any of the formats supported "
                  "by Quorvane. Would you still like to open it in Quorvane as a plain text "
                  "document?");
  }
  {
    TMessageRecorder recorder;
    recorder.Answer(mrYes);
    TDoc doc(true);
    EXPECT_TRUE(LoadPath(doc, Path("data.bin"), kFormatDetect));
  }
  {
    // No answer is scripted here, because no question is expected.
    TMessageRecorder recorder;  // the preview panel does not ask
    TDoc doc(true);
    doc.SetFlag(dfNoTextQuestion, true);
    EXPECT_TRUE(LoadPath(doc, Path("data.bin"), kFormatDetect));
  }
  // Text bytes that are no binary data: tab, line ends, 14-16, 31 and up.
  TMessageRecorder recorder;
  TDoc doc(true);
  EXPECT_TRUE(LoadPath(doc, File("ok", "a\tb\r\n\x0B\x0C\x0E\x0F\x10\x1F\xFF"), kFormatDetect));
}

// Even with detection requested and an RTF signature at the start, text from memory is read as
// plain text, so the braces and the control word show up in the paragraphs.
TEST_F(LoaderTest, MemoryIsNeverDetected) {
  TDoc doc(true);
  TDocOpeningOptions out;
  EXPECT_TRUE(LoadMemory(doc, "{\\rtf1 x}\nline", kFormatDetect, &out));
  EXPECT_EQ(Dump(doc), (std::vector<std::string>{"{\\rtf1 x}|", "line"}));
  EXPECT_EQ(out.ParagraphCount, 1);  // the unfinished last paragraph is not counted
  EXPECT_TRUE(doc.FileName.empty());
  // A damaged request fails cleanly.
  TDocOpeningOptions bad;
  bad.Source = lsMemory;
  // Only the source and a length of 5 are set; the request gives no bytes to go with that length.
  bad.Length = 5;
  TDoc other(true);
  EXPECT_FALSE(Load(other, bad));
}

TEST_F(LoaderTest, TheStepProbeHearsEveryStepInOrder) {
  // Static so that the lambda can reach it without a capture. It keeps its content between runs of
  // the test in one process, hence the clear before use.
  static std::vector<std::string> steps;
  steps.clear();
  const TLoadStepProbe previous = SetLoadStepProbe([](const char* step) { steps.emplace_back(step); });
  TDoc doc(true);
  EXPECT_TRUE(LoadMemory(doc, "line", fcPlainText));
  // Put back before the second load, which has to run without this probe.
  SetLoadStepProbe(previous);
  // The list is the same length for a one-line plain text as the loader's full sequence of steps:
  // steps such as picture bullets and linked pictures are reported even when the text has nothing
  // for them. Adding, renaming or moving a step means changing this list.
  EXPECT_EQ(steps, (std::vector<std::string>{"input", "reader", "reader scratch", "file, sections, end and stories",
                                             "picture bullets", "caret bookmarks", "styles", "old-style lists",
                                             "symbol bullets", "linked pictures", "note reference styles",
                                             "caret and tables", "view"}));
  // Without a probe nothing is told.
  steps.clear();
  TDoc other(true);
  EXPECT_TRUE(LoadMemory(other, "line", fcPlainText));
  EXPECT_TRUE(steps.empty());
}

TEST_F(LoaderTest, TextFileFromDiskKeepsItsHandle) {
  TMessageRecorder recorder;
  TDoc doc(true);
  TDocOpeningOptions out;
  const std::string path = File("a.txt", "one\ntwo\n");
  ASSERT_TRUE(LoadPath(doc, path, kFormatDetect, &out));
  EXPECT_EQ(out.Format, fcPlainText);
  EXPECT_EQ(doc.FileName, path);
  EXPECT_GE(doc.FileHandle, 0);
  // Two lines of three letters and a line end each: 2 x 4 = 8 bytes.
  EXPECT_EQ(doc.Properties.FileSize, 8);
  EXPECT_NE(doc.Properties.CreationTime, 0.0);
  // The line end after "two" closes the second paragraph and does not leave an empty third one.
  EXPECT_EQ(doc.StoryCounts, (std::array<int32_t, kStoryCount>{2, 0, 0, 0}));
  // The loading flag, the flag stack and the progress display must be back at rest after a load,
  // or later work on the document would still see it as loading.
  EXPECT_FALSE(doc.Flag(dfLoading));
  EXPECT_EQ(doc.FlagStackDepth, 0);
  EXPECT_FALSE(LoadProgressShown());
  // A missing file fails with the opening message.
  recorder.Answer(mrCancel);
  TDoc missing(true);
  EXPECT_FALSE(LoadPath(missing, Path("nothing.txt"), kFormatDetect));
}

TEST_F(LoaderTest, ProgressOfAFileLoad) {
  TMessageRecorder recorder;
  editShell.Progress.clear();
  TDoc doc(false);
  ASSERT_TRUE(LoadPath(doc, File("p.txt", "abc"), fcPlainText));
  ASSERT_EQ(editShell.Progress.size(), 1u);
  // The total after the slash is the file's length, 3 bytes for "abc", and the position below must
  // end on the same number.
  EXPECT_EQ(editShell.Progress[0], "Loading document \"" + Path("p.txt") + "\" ... /3");
  EXPECT_FALSE(editShell.Showing);
  EXPECT_EQ(editShell.ProgressPosition, 3);
}

TEST_F(LoaderTest, DefaultZoomOnATextFile) {
  TTemplateShell shell;
  IDocShell* previous = SetDocShell(&shell);
  // The template gives new documents a zoom of 75 percent, so a result of 75 below shows that the
  // option did not override it.
  shell.Make = [] {
    auto* templ = new TDoc(true);
    templ->Zoom = 75;
    templ->ZoomMode = zmPercent;
    return templ;
  };
  const std::string path = File("z.txt", "zoom");
  // An option of 0 leaves the template's 75, 150 replaces it, and -2 switches to text width. The
  // last row repeats 150 for a preview, where it has no effect.
  const struct {
    int32_t defZoom;
    bool preview;
    int32_t zoom;
    uint8_t mode;
  } cases[] = {
      {0, false, 75, zmPercent},
      {150, false, 150, zmPercent},
      {-2, false, 75, zmTextWidth},
      {150, true, 75, zmPercent},  // a preview keeps the document's zoom
  };
  for (const auto& c : cases) {
    Options().View.DefZoom = c.defZoom;
    TDoc doc(false);
    doc.SetFlag(dfFilePreview, c.preview);
    standIns.Layout.Requests.clear();
    ASSERT_TRUE(LoadPath(doc, path, fcPlainText));
    EXPECT_EQ(doc.ZoomMode, c.mode) << c.defZoom;
    // The percentage is compared only in percent mode; for text width the mode alone is checked.
    if (c.mode == zmPercent) {
      EXPECT_EQ(doc.Zoom, c.zoom) << c.defZoom;
    }
    EXPECT_EQ(doc.Flag(dfNoWindowUpdate), c.preview) << c.defZoom;
    // A normal load resets the layout and then places the caret; a preview stops after the reset.
    const std::vector<std::string> expected =
        c.preview ? std::vector<std::string>{"reset"}
                  : std::vector<std::string>{"reset", "caret 0,0 keep-view"};
    EXPECT_EQ(standIns.Layout.Requests, expected);
  }
  // The shell is a local object, so it must be unhooked before it goes out of scope.
  SetDocShell(previous);
}

TEST_F(LoaderTest, CaretIsClampedOrReset) {
  // The caret lies far outside the text: paragraph 7 and offset 99, where there is one paragraph
  // of three letters. With caret saving on it is clamped to paragraph 0, offset 3, just before the
  // mark; with saving off it goes to 0, 0.
  TFakeRtf::Body = [](TLoadContext& context) {
    AppendText(*context.CurrentParagraph, "abc");
    AppendMark(*context.CurrentParagraph);
    context.CaretParagraph = 7;
    context.CaretOffset = 99;
    return true;
  };
  const std::string path = File("c.rtf", "{\\rtf1 abc}");
  for (bool save : {true, false}) {
    Options().LoadSave.SaveCaretPos = save;
    TDoc doc(true);
    ASSERT_TRUE(LoadPath(doc, path, fcRtf));
    EXPECT_EQ(doc.Caret.Par, 0);
    EXPECT_EQ(doc.Caret.Offset, save ? 3 : 0);
  }
}

TEST_F(LoaderTest, TheEndOfTheText) {
  // What the reader leaves, and the document kinds: final mark, cell end allowed, inserting.
  const struct {
    const char* text;  // "|" a paragraph mark, "#" a cell end
    bool finalMark;
    bool cellEnd;
    bool inserting;
    std::vector<std::string> pars;
    int32_t count;
  } cases[] = {
      {"ab", true, false, false, {"ab|"}, 1},
      {"ab", false, false, false, {"ab"}, 0},
      {"ab|", true, false, false, {"ab|"}, 1},
      {"ab|", true, false, true, {"ab"}, 0},  // an inserted file brings no mark of its own
      {"ab#", true, true, false, {"ab<c4>"}, 1},
      {"ab#", true, false, false, {"ab<c4>|"}, 1},
  };
  for (const auto& c : cases) {
    // The capture by reference holds because the load that calls the script runs within the same
    // pass of the loop.
    TFakeRtf::Body = [&c](TLoadContext& context) {
      for (const char* p = c.text; *p; ++p) {
        TPar& par = *context.CurrentParagraph;
        if (*p == '|') {
          AppendMark(par);
        } else if (*p == '#') {
          AppendTag(par.Text, tcCellEnd, 0);
          par.Codes.AppendByte(pcCellEnd);
        } else {
          AppendText(par, std::string(1, *p));
        }
      }
      return true;
    };
    // Set anew for each row, since the dispatcher is shared by the whole test; the reset after the
    // loop ends the inserting state.
    dispatcher.SetStateFlags(c.inserting ? dsInsertingFile : 0);
    TDoc doc(true);
    doc.SetFlag(dfFinalParMark, c.finalMark);
    doc.SetFlag(dfCellEndAllowed, c.cellEnd);
    TDocOpeningOptions out;
    ASSERT_TRUE(LoadPath(doc, File("e.rtf", "{\\rtf1}"), fcRtf, &out)) << c.text;
    EXPECT_EQ(Dump(doc), c.pars) << c.text;
    EXPECT_EQ(out.ParagraphCount, c.count) << c.text;
  }
  dispatcher.SetStateFlags(0);
}

TEST_F(LoaderTest, StoriesFollowTheMainText) {
  TFakeRtf::Body = [](TLoadContext& context) {
    AppendText(*context.CurrentParagraph, "main");
    AppendMark(*context.CurrentParagraph);
    // The reader builds a list only for the stories it has. The loader then joins them behind the
    // main text, which gives the counts 1, 1, 0, 1, with the empty story keeping its place as 0.
    for (int s : {rsFootnotes, rsHeadersFooters}) {
      context.StoryLists[static_cast<size_t>(s)] = std::make_unique<TList>();
      TPar* par = GetPar(&context.Doc);
      par->Format = DefaultParFormat();
      AppendText(*par, s == rsFootnotes ? "note" : "head");
      AppendMark(*par);
      context.StoryLists[static_cast<size_t>(s)]->Add(par);
    }
    return true;
  };
  TDoc doc(true);
  ASSERT_TRUE(LoadPath(doc, File("s.rtf", "{\\rtf1}"), fcRtf));
  EXPECT_EQ(Dump(doc), (std::vector<std::string>{"main|", "note|", "head|"}));
  EXPECT_EQ(doc.StoryCounts, (std::array<int32_t, kStoryCount>{1, 1, 0, 1}));
  // Paragraphs are numbered through the whole document, not afresh within each story.
  for (int32_t p = 0; p < doc.ParCount(); ++p) EXPECT_EQ(doc.Par(p)->Index, p);
}

TEST_F(LoaderTest, RestoredSafeCopyTakesOverTheCopy) {
  TFakeRtf::Body = [](TLoadContext& context) {
    AppendText(*context.CurrentParagraph, "saved");
    // The reader reports what the copy was made from. The loader then gives the document that
    // format and name, while the file actually read becomes the copy, with its own name and
    // handle, and the document's own handle stays at -1.
    context.SourceFormat = fcDoc;
    context.Doc.FileName = "/docs/original.doc";
    return true;
  };
  const std::string path = File("safe.rtf", "{\\rtf1 saved}");
  TDoc doc(true);
  doc.SetFlag(dfRestoredCopy, true);
  ASSERT_TRUE(LoadPath(doc, path, fcRtf));
  EXPECT_EQ(doc.FormatCode, fcDoc);
  EXPECT_EQ(doc.FileName, "/docs/original.doc");
  EXPECT_EQ(doc.CopyFileName, path);
  EXPECT_GE(doc.CopyFileHandle, 0);
  EXPECT_EQ(doc.FileHandle, -1);
  EXPECT_TRUE(doc.Flag(dfRestored));
  EXPECT_TRUE(doc.Modified);
  EXPECT_EQ(doc.SavedUndoIndex, kMixed);
  EXPECT_EQ(doc.SafeCopyUndoIndex, -1);
  // The copy is not empty, but its size is not reported as the size of the original document.
  EXPECT_EQ(doc.Properties.FileSize, 0);
  // Without a recorded name the document gets a new one.
  TFakeRtf::Body = [](TLoadContext&) { return true; };
  const std::string second = File("safe2.rtf", "{\\rtf1 saved}");
  TDoc unnamed(true);
  unnamed.SetFlag(dfRestoredCopy, true);
  ASSERT_TRUE(LoadPath(unnamed, second, fcRtf));
  EXPECT_FALSE(unnamed.FileName.empty());
  EXPECT_NE(unnamed.FileName, second);
  doc.SetFlag(dfRestored, false);  // the test's file stays
  unnamed.SetFlag(dfRestored, false);
}

TEST_F(LoaderTest, ReadOnlyAndLockedFilesKeepNoHandleAndNoCopy) {
  const std::string path = File("ro.txt", "read only");
  {
    // The flag sits on the shared dispatcher, so it is cleared at the end of this block, before
    // the loads of the locked file.
    dispatcher.SetStateFlags(dsLoadingClipBank);  // the clip bank opens its file read-only
    TDoc doc(true);
    ASSERT_TRUE(LoadPath(doc, path, fcPlainText));
    EXPECT_TRUE(doc.Flag(dfReadOnlyOpen));
    EXPECT_EQ(doc.FileHandle, -1);
    dispatcher.SetStateFlags(0);
  }
  // A locked file is read from a copy, which goes when the load ends, on success and on
  // failure.
  const std::string locked = File("locked.docx", DocxBytes());
  TOtherProcessHoldsFile other(locked);
  ASSERT_TRUE(other.Held());
  TScopedReader failing(fcDocx, nullptr);
  // The first pass requests plain text, which reads the package's raw bytes and succeeds. The
  // second detects DOCX, whose reader is null, so it fails and needs one more answer for the error
  // message.
  for (bool succeed : {true, false}) {
    TMessageRecorder recorder;
    recorder.Answer(mrYes);                 // make a copy
    if (!succeed) recorder.Answer(mrOk);    // the DOCX reader is missing
    TDoc doc(true);
    // The package would otherwise count as binary data and bring up a question that has no
    // scripted answer.
    doc.SetFlag(dfNoTextQuestion, true);
    TDocOpeningOptions out;
    EXPECT_EQ(LoadPath(doc, locked, succeed ? fcPlainText : kFormatDetect, &out), succeed);
    if (succeed) {
      EXPECT_TRUE(doc.Flag(dfOpenedFromCopy));
      EXPECT_EQ(doc.FileHandle, -1);
      EXPECT_EQ(doc.Properties.FileSize, 0);
      // The document goes by the name of the locked file, not that of the copy it was read from.
      EXPECT_EQ(doc.FileName, locked);
    } else {
      EXPECT_EQ(out.Format, fcDocx);
    }
    // Checked while the document is still alive, so the copy must be deleted by the end of the
    // load and not by the document's destructor.
    EXPECT_EQ(TempLeftovers(), std::vector<std::string>{});
  }
}

TEST_F(LoaderTest, ReadersAreInstalledByCode) {
  EXPECT_EQ(DocReader(fcPlainText), &ReadPlainText);
  // Codes without a reader of their own, 9 and even the negative -1, fall back to the plain text
  // reader.
  EXPECT_EQ(DocReader(9), &ReadPlainText);
  EXPECT_EQ(DocReader(-1), &ReadPlainText);
  // The fixture has replaced the RTF reader with its fake, so this also shows that encrypted files
  // follow whatever reader is installed for RTF.
  EXPECT_EQ(DocReader(fcEncrypted), DocReader(fcRtf));
  EXPECT_EQ(DocReader(fcDocx), &ReadDocx);
  EXPECT_EQ(SetDocReader(12, &ReadPlainText), nullptr);
  EXPECT_STREQ(FormatDisplayName(fcOdt), "OpenDocument ODF");
  EXPECT_STREQ(FormatDisplayName(7), "");
  // Extensions match in capitals too, and "dot" shares the code of DOC files. An unknown extension
  // gives the lowest 32-bit integer, not the plain text code.
  EXPECT_EQ(DocDispatcher().FormatOfExtension("TXT"), fcPlainText);
  EXPECT_EQ(DocDispatcher().FormatOfExtension("dot"), fcDoc);
  EXPECT_EQ(DocDispatcher().FormatOfExtension("exe"), static_cast<int32_t>(0x80000000u));
}

}  // namespace
}  // namespace qv::test
