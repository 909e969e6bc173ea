/*
 * Drives the document writer to memory and to real files and checks the bytes, the document's
 * saved state, the prompts, and what a format writer is told about fonts, colours, lists, notes
 * and tables. Most tests go through Write; the two buffer tests build a write context over a
 * TAtomicFile and call the output functions directly. RecordingWriter, put into a format's slot by
 * TScopedWriter, copies the context into the one static record behind Seen(), where the test reads
 * it after the write. Fonts, message boxes and the write fault are shared hooks swapped by scope
 * objects, so such an object has to be alive while the write it should influence runs.
 */
#include "formats/rtf/Writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "WriterTestSupport.h"
#include "document/model/Styles.h"
#include "document/structure/TableFixture.h"
#include "formats/rtf/Encrypt.h"

namespace qv::test {
namespace {

// What the format writer saw of the write.
struct TSeen {
  // Stays 0 when a write never reaches the recording writer, which is how the plain text case is
  // told from the RTF one.
  int32_t Calls = 0;
  bool Footnotes = false, Endnotes = false, Tables = false, FarEast = false;
  std::vector<int32_t> Colors, Lists;
  std::vector<uint8_t> Fonts;
};
// A format writer is handed nothing but the context, so its findings go into this one static
// record. Each call overwrites everything except the count, so read it before the next write.
TSeen& Seen() {
  static TSeen seen;
  return seen;
}
// Puts out the fixed bytes "rtf", so a test sees from the result alone that this writer ran, and
// copies the lists because the context may be gone when the test looks. The 0 it returns means
// success.
int32_t RecordingWriter(TWriteContext& c) {
  TSeen& s = Seen();
  ++s.Calls;
  s.Footnotes = c.HasFootnotes;
  s.Endnotes = c.HasEndnotes;
  s.Tables = c.TablesAsTables;
  s.FarEast = c.FarEastFonts;
  s.Colors = c.UsedColors;
  s.Lists = c.ListNumbers;
  s.Fonts = c.UsedFonts;
  WriteOutputBytes(c, "rtf", 3);
  // Bytes for a file wait in the shared output buffer until a flush, while a memory target
  // receives them at once.
  if (!c.ToMemory()) FlushOutputBuffer(c);
  return 0;
}

// The RTF writer's slot holds the recording writer for a scope.
class TScopedWriter {
 public:
  // SetDocWriter hands back the writer it replaces, which the destructor puts back. A null writer
  // empties the slot. The record is cleared too, so nothing seen by an earlier test is mistaken
  // for a result of this one.
  TScopedWriter(int32_t code, TDocWriter writer) : code_(code), previous_(SetDocWriter(code, writer)) {
    Seen() = TSeen{};
  }
  ~TScopedWriter() { SetDocWriter(code_, previous_); }

 private:
  int32_t code_;
  TDocWriter previous_;
};

// Font index 12 is a far-east font (character set 128); the rest are ANSI.
class TFarEastFonts : public IFontIndexInfo {
 public:
  // Registers itself for its own lifetime; the table it replaced is kept and put back on
  // destruction.
  TFarEastFonts() : previous_(SetFontIndexInfo(this)) {}
  ~TFarEastFonts() override { SetFontIndexInfo(previous_); }
  // Font 7 reports the symbol character set, which the FontCodePage check on font 7 depends on.
  int32_t CharSet(int32_t font) const override { return font == 12 ? 128 : font == 7 ? kSymbolCharSet : 0; }
  int32_t FaceId(int32_t font) const override { return font; }

 private:
  const IFontIndexInfo* previous_;
};

// Lifts the write fault and answers Retry to every box.
class TRetryView : public IMessageBoxView {
 public:
  TRetryView() : previous_(SetMessageBoxView(this)) {}
  ~TRetryView() override { SetMessageBoxView(previous_); }
  // Keeps the text of each box, so a test can check both the wording and how often it was asked.
  TMessageAnswer Show(const TMessageRequest& request) override {
    Texts.push_back(request.Text);
    // Has to happen before the answer is returned: the answer starts the next attempt, and that
    // attempt should find no limit (-1) in its way.
    SetReplacementWriteLimit(-1);
    return {mrRetry, false, false};
  }
  std::vector<std::string> Texts;

 private:
  IMessageBoxView* previous_;
};

class WriterTest : public WriterFixture {};

// Commit comes before the read because the new bytes stand under the final name only after it.
std::string Contents(TAtomicFile& file, const std::string& path) {
  EXPECT_TRUE(file.Commit());
  return ReadFile(path);
}

// Calls the output functions without Write to follow the buffer through growing and flushing. In
// the end 10, 70000, 70001, 1 and 2 bytes must come back in exactly that order.
TEST_F(WriterTest, BlocksLargerThanTheBufferFlushFirstAndGrowIt) {
  auto doc = MakeDoc({TextPar("x")});
  TDocSavingOptions o;
  TWriteContext c(*doc, o);
  TAtomicFile file;
  ASSERT_TRUE(file.Begin(Path("out.bin")));
  c.File = &file;
  // The buffer is shared between writes and keeps a size it has grown to, so the test gives it a
  // known size before it starts counting.
  OutputBuffer().SetCount(kOutputBufferSize);
  // One byte longer than the first large write, so the same data serves for both the even and the
  // odd length.
  const std::vector<uint8_t> block = PatternBytes(70001);
  std::string expected;

  WriteOutputBytes(c, "0123456789", 10);
  WriteOutputBytes(c, block.data(), 70000);
  EXPECT_EQ(c.BytesWritten, 10);  // what was buffered went out first
  EXPECT_EQ(c.BufferedBytes, 70000);
  EXPECT_EQ(OutputBuffer().Count(), 70000);
  WriteOutputBytes(c, block.data(), 70001);  // odd: rounded up to even
  // 10 + 70000: the earlier block left the buffer to make room, while the new 70001 bytes are
  // still waiting in it.
  EXPECT_EQ(c.BytesWritten, 70010);
  EXPECT_EQ(OutputBuffer().Count(), 70002);
  // The block fills 70001 of the 70002 bytes, so there is room for exactly this one; the word that
  // follows needs two and finds none.
  WriteOutputByte(c, 'A');  // fits behind the block
  WriteOutputWord(c, 0x4342);  // low byte first; no room left: flushes, the buffer keeps its size
  EXPECT_EQ(c.BufferedBytes, 2);
  EXPECT_EQ(OutputBuffer().Count(), 70002);
  // The two bytes of the word are still buffered here and would be missing from the file without
  // this flush.
  FlushOutputBuffer(c);
  expected = "0123456789" + std::string(block.begin(), block.begin() + 70000) +
             std::string(block.begin(), block.end()) + "ABC";
  EXPECT_EQ(Contents(file, Path("out.bin")), expected);

  // In memory the bytes are appended to the target.
  TMemory target;
  o.ToMemory = true;
  o.Target = &target;
  TWriteContext m(*doc, o);
  WriteOutputBytes(m, "ab", 2);
  // The low byte goes first, so 0x0201 arrives as 01 02. All four bytes are in the target without
  // any flush.
  WriteOutputWord(m, 0x0201);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.Data()), 4), std::string("ab\x01\x02", 4));
}

// Runs the same write once undisturbed and once with a fault, against the same expected bytes. A
// retry that enciphered the buffer again, or moved the cipher on twice, would give a different
// tail.
TEST_F(WriterTest, EncryptedOutputKeepsTheHeaderPlainAndRetriesWithoutEncipheringTwice) {
  const std::vector<uint8_t> first = PatternBytes(100, 3), second = PatternBytes(60, 4);
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // The expected file: 42 plain bytes, then one continuous cipher stream.
  std::vector<uint8_t> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  // Restarts the cipher stream. It is done once for the expected bytes and again before each pass,
  // since every run has to begin at the same point of the stream.
  EncryptionManager().ResetKeys(key);
  // Enciphers the 118 bytes behind the header in one call, while the writer gets there in two
  // flushes of 58 and 60. Equal results show that the cipher carries on from one flush to the
  // next.
  EncryptionManager().EncryptBuffer(expected.data() + kCodHeaderSize, expected.size() - kCodHeaderSize);

  for (const bool fault : {false, true}) {
    auto doc = MakeDoc({TextPar("x")});
    doc->FileName = Path("doc.cod");
    TDocSavingOptions o;
    o.Format = fcEncrypted;
    TWriteContext c(*doc, o);
    TAtomicFile file;
    ASSERT_TRUE(file.Begin(doc->FileName));
    c.File = &file;
    OutputBuffer().SetCount(kOutputBufferSize);
    EncryptionManager().ResetKeys(key);
    TRetryView view;
    // The second flush fails half-way; Retry writes the same bytes to the same place.
    TWriteFault limit(fault ? 130 : -1);
    WriteOutputBytes(c, first.data(), 100);
    FlushOutputBuffer(c);
    // With the fault set, 100 of the 130 allowed bytes are already used, so only 30 of these 60
    // fit before the write fails and the box appears.
    WriteOutputBytes(c, second.data(), 60);
    FlushOutputBuffer(c);
    const std::string bytes = Contents(file, doc->FileName);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected) << fault;
    // Exactly one box in the pass with the fault and none in the other.
    EXPECT_EQ(view.Texts, fault ? std::vector<std::string>{"Error writing file \"" + doc->FileName + "\"."}
                                : std::vector<std::string>{});
  }
}

// Writes the same document to the same file twice, first with soCopy and then as a real save, so
// each change of state can be put down to the second write.
TEST_F(WriterTest, SavingUpdatesTheSavedStateAndKeepsTheNewFile) {
  auto doc = MakeDoc({TextPar("new text")});
  doc->FileName = Path("doc.txt");
  WriteFile(doc->FileName, "old");
  // Gives the document an open handle on the old file, as a loaded document would have, so the
  // save has something to exchange.
  doc->FileHandle = CreateFileShared(doc->FileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_GE(doc->FileHandle, 0);
  const int oldHandle = doc->FileHandle;
  // This and the next lines set every piece of state to something a finished save does not leave
  // behind; otherwise the checks after the save could pass without anything having been updated.
  doc->Modified = 1;
  doc->FormatCode = fcRtf;
  doc->SetFlag(dfUntitled, true);
  doc->SetFlag(dfRestoredCopy, true);
  doc->SavedUndoIndex = 7;

  // A copy leaves the saved state and the kept file alone.
  ASSERT_EQ(ToFile(*doc, Whole(*doc), fcPlainText, soCopy), 0);
  EXPECT_EQ(ReadFile(doc->FileName), "new text");
  // The name already leads to the new text, yet the document still holds the handle it had before.
  EXPECT_EQ(doc->FileHandle, oldHandle);
  EXPECT_EQ(doc->Modified, 1);
  EXPECT_TRUE(Recent().empty());

  ASSERT_EQ(ToFile(*doc, Whole(*doc), fcPlainText), 0);
  EXPECT_EQ(doc->Modified, 0);
  EXPECT_EQ(doc->FormatCode, fcPlainText);
  EXPECT_FALSE(doc->Flag(dfUntitled));
  EXPECT_FALSE(doc->Flag(dfRestoredCopy));
  EXPECT_TRUE(doc->Flag(dfPropertyFieldsStale));
  EXPECT_FALSE(doc->Flag(dfSaving));
  EXPECT_EQ(doc->SavedUndoIndex, doc->UndoIndex);
  // Taken from the user name option, which the fixture sets to this text.
  EXPECT_EQ(doc->Properties.LastAuthor, "Writer Test");
  EXPECT_EQ(Recent(), std::vector<std::string>{doc->FileName});
  EXPECT_TRUE(commands.HasFlag(cmfRecentListChanged));
  ASSERT_FALSE(shell.Progress.empty());
  // The number behind the slash follows the paragraphs: 1 here, and 2 for the two-paragraph
  // documents of the status test.
  EXPECT_EQ(shell.Progress.back(), "Saving document \"" + doc->FileName + "\" ... /1");
  EXPECT_FALSE(shell.Showing);
  // The document holds the new file; the old handle is released.
  struct stat held {}, onDisk {};
  // The closed-handle check below looks at the old number, which says something only if that
  // number was not given out again for the new file.
  ASSERT_NE(doc->FileHandle, oldHandle);
  ASSERT_EQ(::fstat(doc->FileHandle, &held), 0);
  ASSERT_EQ(::stat(doc->FileName.c_str(), &onDisk), 0);
  // Equal inode numbers show that the handle belongs to the file now under the name and not to the
  // one it replaced.
  EXPECT_EQ(held.st_ino, onDisk.st_ino);
  // fcntl fails on a descriptor that is not open, so -1 means the old handle was really closed.
  EXPECT_EQ(::fcntl(oldHandle, F_GETFD), -1);
  EXPECT_TRUE(IsFileInUse(doc->FileName));
  // A leftover temporary file from the replacement would show up as a second entry.
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"doc.txt"});
  CloseFile(*doc);
  EXPECT_EQ(doc->FileHandle, -1);
  EXPECT_FALSE(IsFileInUse(Path("doc.txt")));
}

// The counterpart of the saving test: after Cancel the file, the folder, the document's flags and
// the recent list must be as they were before.
TEST_F(WriterTest, CancelOnAWriteErrorLeavesTheDocumentAndTheOldFile) {
  // 200 characters, well past the limit of 50 below, so the fault is certain to strike.
  auto doc = MakeDoc({TextPar(std::string(200, 'n'))});
  doc->FileName = Path("doc.txt");
  WriteFile(doc->FileName, "old content");
  doc->Modified = 1;
  TMessageRecorder recorder;
  recorder.Answer(mrCancel);
  {
    TWriteFault limit(50);
    // Write returns 2 here, the same result as for a missing writer, a missing target or a file
    // that cannot be created.
    EXPECT_EQ(ToFile(*doc, Whole(*doc), fcPlainText), 2);
  }
  ASSERT_EQ(recorder.Calls.size(), 1u);
  EXPECT_EQ(recorder.Calls[0].Text, "Error writing file \"" + doc->FileName + "\".");
  EXPECT_EQ(recorder.Calls[0].Buttons, kButtonsRetryCancel);
  EXPECT_EQ(ReadFile(doc->FileName), "old content");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"doc.txt"});
  EXPECT_EQ(doc->Modified, 1);
  EXPECT_TRUE(Recent().empty());
  EXPECT_FALSE(commands.HasFlag(cmfRecentListChanged));
  EXPECT_FALSE(shell.Showing);
  EXPECT_EQ(doc->FileHandle, -1);
}

TEST_F(WriterTest, FailuresWithoutWriterOrWithImpossibleRequests) {
  auto doc = MakeDoc({TextPar("abc")});
  doc->FileName = Path("doc.doc");
  WriteFile(doc->FileName, "old");
  // Empties the slot on purpose, so the test does not depend on whether some writer is registered
  // for this format.
  TScopedWriter none(fcDoc, nullptr);
  EXPECT_EQ(ToFile(*doc, Whole(*doc), fcDoc), 2);  // no DOC writer yet
  EXPECT_EQ(ReadFile(doc->FileName), "old");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"doc.doc"});
  TDocRange beyond = Whole(*doc);
  // The only paragraph holds three characters, so offset 99 lies beyond its end; further down the
  // paragraph index 5 is beyond the document as well.
  beyond.End.Offset = 99;
  EXPECT_EQ(ToMemory(*doc, beyond, fcPlainText), "<failed>");
  beyond.End.Par = 5;
  EXPECT_EQ(ToMemory(*doc, beyond, fcPlainText), "<failed>");
  EXPECT_EQ(ToMemory(*doc, Whole(*doc), -3), "<failed>");
  // Calls Write directly because the ToMemory helper always supplies a target, and the missing
  // target is the point here.
  TDocSavingOptions noTarget;
  noTarget.ToMemory = true;
  noTarget.Range = Whole(*doc);
  noTarget.Format = fcPlainText;
  EXPECT_EQ(Write(*doc, noTarget), 2);
  // A target that cannot be made asks Retry or Cancel.
  doc->FileName = Path("missing/doc.txt");
  TMessageRecorder recorder;
  // The folder is still missing on the second attempt, so Retry leads to a second box, and Cancel
  // there ends the write.
  recorder.Answer(mrRetry).Answer(mrCancel);
  EXPECT_EQ(ToFile(*doc, Whole(*doc), fcPlainText), 2);
  ASSERT_EQ(recorder.Calls.size(), 2u);
  EXPECT_EQ(recorder.Calls[1].Text, "Cannot create file \"" + doc->FileName + "\".");
}

// A save into the clip library is a full save, with Modified cleared, but instead of an entry in
// the recent list the dispatcher gets one mark that the library changed.
TEST_F(WriterTest, ClipLibraryFilesStayOutOfTheRecentList) {
  ASSERT_EQ(::mkdir(Path("Clip Library").c_str(), 0700), 0);
  dispatcher.ClipLibrary = Path("CLIP LIBRARY");  // compared without regard to case
  auto doc = MakeDoc({TextPar("clip")});
  doc->FileName = Path("Clip Library/clip.txt");
  doc->Modified = 1;
  ASSERT_EQ(ToFile(*doc, Whole(*doc), fcPlainText), 0);
  EXPECT_TRUE(Recent().empty());
  EXPECT_EQ(dispatcher.ClipLibraryMarks, 1);
  EXPECT_EQ(doc->Modified, 0);
  CloseFile(*doc);

  // A file written under another name goes to the recent list and nothing else changes.
  auto other = MakeDoc({TextPar("sel")});
  other->FileName = Path("selection.txt");
  other->Modified = 1;
  // With this flag the write does not count as saving the document itself, so Modified stays 1 and
  // no handle is taken over.
  other->SetFlag(dfRendering, true);
  ASSERT_EQ(ToFile(*other, Whole(*other), fcPlainText), 0);
  EXPECT_EQ(Recent(), std::vector<std::string>{other->FileName});
  EXPECT_EQ(other->Modified, 1);
  EXPECT_EQ(other->FileHandle, -1);
}

TEST_F(WriterTest, StatusTextsAndTheClipBank) {
  dispatcher.ClipBank = Path("bank.rtf");
  // A flag of -1 means that none is set. The backup and safe copy rows show the name given in the
  // options, shown.rtf, while the plain row shows the document's own file name.
  const struct {
    int32_t flag;
    bool batch, clipboard;
    std::string status;
  } cases[] = {
      {dfWritingBackup, false, false, "Creating backup for \"shown.rtf\" ..."},
      {dfWritingSafeCopy, false, false, "Creating a Safe Copy for \"shown.rtf\" ..."},
      {-1, false, false, "Saving document \"" + Path("doc.txt") + "\" ..."},
      {-1, true, false, ""},   // batch conversion: no status
      {-1, false, true, ""},   // clipboard copy: no status
  };
  for (const auto& c : cases) {
    auto doc = MakeDoc({TextPar("a"), TextPar("b")});
    doc->FileName = Path("doc.txt");
    if (c.flag >= 0) doc->SetFlag(c.flag, true);
    dispatcher.Batch = c.batch;
    // Replaces the whole flags word, so the clipboard flag of one case cannot reach into the next.
    commands.SetFlags(c.clipboard ? uint32_t{cmfClipboardCopy} : 0u);
    // The shell collects progress texts over its whole life, so they are cleared to see just this
    // write's.
    shell.Progress.clear();
    TDocSavingOptions o;
    o.Range = Whole(*doc);
    o.Format = fcPlainText;
    o.FileName = "shown.rtf";
    o.Options = soCopy;
    ASSERT_EQ(Write(*doc, o), 0);
    EXPECT_EQ(shell.Progress, c.status.empty() ? std::vector<std::string>{}
                                               : std::vector<std::string>{c.status + " /2"});
  }
  // Batch mode and the clipboard flag are taken back before the clip bank part, which is about
  // ordinary writes.
  dispatcher.Batch = false;
  commands.SetFlags(0);

  // The clip bank saved with Copy to its own file is saved; to another file it is copied.
  auto bank = MakeDoc({TextPar("clips")});
  bank->SetFlag(dfInternal, true);
  bank->Modified = 1;
  bank->FileName = Path("other.rtf");
  ASSERT_EQ(ToFile(*bank, Whole(*bank), fcPlainText, soCopy), 0);
  EXPECT_EQ(bank->Modified, 1);
  // The name enters the recent list although soCopy was given. The copies of ordinary documents in
  // the loop above left the list empty.
  EXPECT_EQ(Recent(), std::vector<std::string>{Path("other.rtf")});
  bank->FileName = dispatcher.ClipBank;
  ASSERT_EQ(ToFile(*bank, Whole(*bank), fcPlainText, soCopy), 0);
  // Same option as before, but now the name equals the clip bank's, so the write counts as a save
  // and clears Modified.
  EXPECT_EQ(bank->Modified, 0);
  EXPECT_EQ(Recent(), std::vector<std::string>{Path("other.rtf")});
  EXPECT_EQ(bank->FileHandle, -1);  // the clip bank keeps no file open
  // A safe copy of the clip bank leaves its state alone.
  bank->Modified = 1;
  bank->SetFlag(dfWritingSafeCopy, true);
  ASSERT_EQ(ToFile(*bank, Whole(*bank), fcPlainText, soCopy), 0);
  EXPECT_EQ(bank->Modified, 1);
}

// Notes are reported when the range holds their reference, not when it holds their text: none of
// the ranges below reaches the note paragraphs.
TEST_F(WriterTest, NotePresenceFollowsTheRange) {
  TField ref(etNoteReference), text(etNoteText), endRef(etNoteReference), endText(etNoteText);
  // The reference finds its note through this handle.
  ref.NoteText = text.Handle();
  endRef.NoteText = endText.Handle();
  // Set on the text field only; the reference itself does not say which kind of note it leads to.
  endText.IsEndnote = 1;
  TStreamBuilder p0, p1, p2, p3;
  p0.Run("ab").FieldStart(ref).Special(pcNoteMark).FieldEnd(ref).Run("cd").Mark();
  p1.Run("x").FieldStart(endRef).Special(pcNoteMark).FieldEnd(endRef).Mark();
  p2.FieldStart(text).Run("note").FieldEnd(text).Mark();
  p3.FieldStart(endText).Run("end").FieldEnd(endText).Mark();
  auto doc = std::make_unique<TDoc>(true);
  // The counts split the paragraphs into two of main text, one with the footnote and one with the
  // endnote.
  SetParagraphs(*doc, {p0, p1, p2, p3}, {2, 1, 1, 0});
  // The fields came in through the streams, so the field index is marked as out of date and has to
  // be rebuilt before notes can be looked up.
  doc->SetFlag(dfFieldIndexStale, true);
  TScopedWriter rtf(fcRtf, RecordingWriter);
  // Range ends are exclusive. In paragraph 0 "ab" takes offsets 0 and 1 and the note mark offset
  // 2, so 0 to 2 stops just short of it and 2 to 3 holds nothing else.
  const struct {
    TDocRange range;
    bool foot, end;
  } cases[] = {
      {R(0, 0, 1, 3), true, true},   // the main text
      {R(0, 0, 0, 2), false, false}, // before the reference
      {R(0, 2, 0, 3), true, false},  // the footnote reference
      {R(1, 0, 1, 3), false, true},  // the endnote reference
  };
  for (const auto& c : cases) {
    ASSERT_EQ(ToMemory(*doc, c.range, fcRtf), "rtf");
    EXPECT_EQ(Seen().Footnotes, c.foot) << c.range.End.Offset;
    EXPECT_EQ(Seen().Endnotes, c.end) << c.range.End.Offset;
  }
}

// A selection within one cell is written as plain paragraphs; as soon as it takes in a cell's end
// mark or reaches outside the cell, the table is written with it.
TEST_F(WriterTest, TableStructureOnlyForRangesLeavingTheCell) {
  TTableStandIns tables;
  TTableBuilder b;
  b.Text("before");
  b.Row(0, {2000, 4000}, {{"one", "two"}, {"b"}});
  auto doc = std::make_unique<TDoc>(true);
  b.Build(*doc);
  // 0 "before", 1 "one", 2 "two" (cell 1), 3 "b" (cell 2), 4 the row end.
  TScopedWriter rtf(fcRtf, RecordingWriter);
  // Paragraph 2 is "two" plus its end mark, four positions. Ending at offset 2 stays inside the
  // cell, while ending at 4 includes the mark and turns the same selection into a whole cell.
  const struct {
    TDocRange range;
    bool tables;
  } cases[] = {
      {R(1, 0, 2, 2), false},  // inside the first cell
      {R(1, 1, 1, 2), false},
      {R(1, 0, 2, 4), true},   // the whole cell with its end mark
      {R(1, 0, 3, 1), true},   // into the next cell
      {R(0, 0, 1, 2), true},   // starts outside the table
  };
  for (const auto& c : cases) {
    ASSERT_EQ(ToMemory(*doc, c.range, fcRtf), "rtf");
    EXPECT_EQ(Seen().Tables, c.tables) << c.range.Start.Par << "," << c.range.End.Par << "," << c.range.End.Offset;
  }
  // The paragraph break inside the cell becomes CR LF and the cell's end a tab. Nothing follows
  // "b" because the range stops before its end mark.
  EXPECT_EQ(ToMemory(*doc, R(1, 0, 3, 1), fcPlainText), "one\r\ntwo\tb");
}

// Gives each source of formatting (style, table row, text, list level) its own colour, so the
// collected list shows which sources were visited and in what order.
TEST_F(WriterTest, UsedFormatsCollectFontsColoursAndLists) {
  TFarEastFonts fonts;
  auto doc = std::make_unique<TDoc>(true);
  auto* unused = new TAutoList;
  auto* byPar = new TAutoList;
  auto* byStyle = new TAutoList;
  // The order of adding matters, as the list numbers expected below count along it: unused, then
  // byPar, then byStyle.
  for (TAutoList* l : {unused, byPar, byStyle}) doc->Lists.Add(l);
  byPar->Levels[0].CharFormat[caFont] = 12;
  byPar->Levels[0].CharFormat[caColor] = 0x777777;
  byPar->Levels[1].CharFormat[caColor] = 0x999999;  // a simple list uses level 0 only
  TStyleList styles(doc.get());
  auto style = std::make_unique<TStyle>(&styles);
  style->CharDiff[caFont] = 9;
  style->CharDiff[caColor] = 0x0000FF;
  style->ParDiff[paList] = static_cast<int32_t>(byStyle->Handle());
  styles.Add(std::move(style));
  doc->Styles = &styles;
  auto* row = new TTableRow;
  row->CellCount = 1;
  row->Cells[0].Borders[0].Color = 0x112233;
  row->Cells[0].BackColor = 0x445566;
  doc->TableRows.Add(row);
  TStreamBuilder p;
  // The green is set for both runs and the highlight uses the automatic colour, so both turn up
  // more than once and must still be listed once.
  p.Attr(caFont, 5).Attr(caColor, 0x00AA00).Run("a").Attr(caHighlight, kAutoColor).Attr(caColor, 0x00AA00).Run("b").Mark();
  SetParagraphs(*doc, {p}, {1, 0, 0, 0});
  doc->Par(0)->Format[paList] = static_cast<int32_t>(byPar->Handle());
  TScopedWriter rtf(fcRtf, RecordingWriter);

  ASSERT_EQ(ToMemory(*doc, Whole(*doc), fcRtf), "rtf");
  // The automatic colour leads, followed by the style, the cell's border and background, the text
  // and the list level. 0x999999 from level 1 must be absent.
  EXPECT_EQ(Seen().Colors, (std::vector<int32_t>{kAutoColor, 0x0000FF, 0x112233, 0x445566, 0x00AA00, 0x777777}));
  // The unused list gets 0 and the used ones are numbered on without a gap, so byPar is 1 and
  // byStyle 2.
  EXPECT_EQ(Seen().Lists, (std::vector<int32_t>{0, 1, 2}));
  std::vector<int32_t> used;
  // UsedFonts is indexed by font with a nonzero entry for a used one; the loop turns it into an
  // ascending list of indices.
  for (size_t f = 0; f < Seen().Fonts.size(); ++f)
    if (Seen().Fonts[f]) used.push_back(static_cast<int32_t>(f));
  std::vector<int32_t> expected{5, 9, 12};
  const int32_t base = doc->DefaultCharFormat[caFont];
  // The default font counts as used as well. It may be one of the three already listed, so it is
  // added only when it is not there.
  if (std::find(expected.begin(), expected.end(), base) == expected.end()) expected.push_back(base);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(used, expected);
  // Comes from font 12, which is used by the list level alone and has character set 128.
  EXPECT_TRUE(Seen().FarEast);

  // The list gallery writes every list.
  doc->SetFlag(dfWriteAllLists, true);
  ASSERT_EQ(ToMemory(*doc, Whole(*doc), fcRtf), "rtf");
  EXPECT_EQ(Seen().Lists, (std::vector<int32_t>{1, 2, 3}));
  // Plain text collects nothing.
  Seen() = TSeen{};
  ASSERT_EQ(ToMemory(*doc, Whole(*doc), fcPlainText), "ab\r\n");
  EXPECT_EQ(Seen().Calls, 0);
  // The style list is declared after the document and so is destroyed before it; the pointer is
  // cleared so the document is not left pointing at a dead list.
  doc->Styles = nullptr;

  EXPECT_EQ(FontCodePage(7), 1252u);  // the symbol set
  EXPECT_EQ(FontCodePage(12), 932u);
  TField header(etHeaderFooterText);
  MakeDocPos(0, 0, header.Start);
  // Offsets 0 to 2 cover the text "ab", so the field is not empty. Below, start and end coincide
  // in a document whose paragraph has no text, and the answer changes.
  MakeDocPos(0, 2, header.End);
  EXPECT_FALSE(IsEmptyParagraphField(*doc, header));
  auto empty = MakeDoc({TextPar("")});
  MakeDocPos(0, 0, header.End);
  EXPECT_TRUE(IsEmptyParagraphField(*empty, header));
}

// With soFieldsAsText the fonts and colours come from the paragraphs the range touches; lists are
// collected from the whole document either way.
TEST_F(WriterTest, TextCopiedAsPlainTextListsTheFontsAndColoursOfItsOwnParagraphs) {
  auto doc = std::make_unique<TDoc>(true);
  auto* listed = new TAutoList;
  doc->Lists.Add(listed);
  std::vector<TStreamBuilder> pars;
  for (int32_t font : {4, 5, 6}) {
    TStreamBuilder p;
    // Ties the colour to the font, for example 0x040404 for font 4, so either one tells which
    // paragraph was visited.
    p.Attr(caFont, font).Attr(caColor, 0x010101 * font).Run("abc").Mark();
    pars.push_back(p);
  }
  SetParagraphs(*doc, pars, {3, 0, 0, 0});
  // The list belongs to paragraph 2, outside the written range, so its appearance shows that lists
  // are not narrowed.
  doc->Par(2)->Format[paList] = static_cast<int32_t>(listed->Handle());
  const int32_t base = doc->DefaultCharFormat[caFont];
  const auto usedFonts = [&] {
    // Leaves out the default font, which is reported whatever the paragraphs contain.
    std::vector<int32_t> used;
    for (size_t f = 0; f < Seen().Fonts.size(); ++f)
      if (Seen().Fonts[f] && static_cast<int32_t>(f) != base) used.push_back(static_cast<int32_t>(f));
    return used;
  };
  TScopedWriter rtf(fcRtf, RecordingWriter);
  const TDocRange middle{{1, 1}, {1, 2}};
  ASSERT_EQ(ToMemory(*doc, middle, fcRtf, soFieldsAsText), "rtf");
  EXPECT_EQ(usedFonts(), (std::vector<int32_t>{5}));
  EXPECT_EQ(Seen().Colors, (std::vector<int32_t>{kAutoColor, 0x050505}));
  EXPECT_EQ(Seen().Lists, (std::vector<int32_t>{1}));  // lists still from every paragraph
  // Any other write of a range lists what the whole document uses.
  ASSERT_EQ(ToMemory(*doc, middle, fcRtf), "rtf");
  EXPECT_EQ(usedFonts(), (std::vector<int32_t>{4, 5, 6}));
  EXPECT_EQ(Seen().Colors, (std::vector<int32_t>{kAutoColor, 0x040404, 0x050505, 0x060606}));
}

// ListFormattingLosses answers whether something would be lost and names it. ConfirmSaveFormat
// asks the user about it and returns true when another format has to be chosen, false when the
// save may go on.
TEST_F(WriterTest, FormatLossQuestion) {
  TStreamBuilder mixed;
  mixed.Attr(caFont, 3).Run("a").Attr(caFont, 4).Run("b").Mark();
  auto doc = MakeDoc({mixed});
  doc->FileName = "/docs/mixed.rtf";
  auto uniform = MakeDoc({TextPar("abc"), TextPar("def")});
  TStreamBuilder unicode;
  unicode.Run("a").Utf16(0x4E2D).Mark();
  auto wide = MakeDoc({unicode});
  TMessageRecorder recorder;

  std::string losses;
  EXPECT_FALSE(ListFormattingLosses(*uniform, nullptr, fcPlainText, losses));
  EXPECT_FALSE(ListFormattingLosses(*doc, nullptr, fcRtf, losses));
  EXPECT_TRUE(ListFormattingLosses(*doc, nullptr, fcPlainText, losses));
  EXPECT_EQ(losses, "\r\n* Font formatting.");
  // The list is built anew on each call: the font line of the previous call is gone from the text
  // checked next.
  EXPECT_TRUE(ListFormattingLosses(*wide, nullptr, fcPlainText, losses));
  EXPECT_EQ(losses, "\r\n* UNICODE characters that cannot be converted to ANSI.");
  // The first character alone uses a single font, so a loss can be found only because the second
  // run of the paragraph is looked at too.
  const TDocRange firstChar = R(0, 0, 0, 1);  // widened to the whole paragraph
  EXPECT_TRUE(ListFormattingLosses(*doc, &firstChar, fcPlainText, losses));

  EXPECT_FALSE(ConfirmSaveFormat(*uniform, nullptr, fcPlainText));  // asks nothing
  recorder.Answer(mrYes);
  EXPECT_FALSE(ConfirmSaveFormat(*doc, nullptr, fcPlainText));
  ASSERT_EQ(recorder.Calls.size(), 1u);
  EXPECT_EQ(recorder.Calls[0].Text,
            "\"/docs/mixed.rtf\" contains formatting which will be lost as a result of converting "
            "to format \"Plain Text\".\rThe following formatting will be lost:\r\r\n* Font "
            "formatting.\r\rPress \"Yes\" to save in format \"Plain Text\".\rPress \"No\" to "
            "select another format.");
  EXPECT_EQ(recorder.Calls[0].Number, kFormatLossMessage);
  // No answer is queued here because the earlier Yes is remembered with the document and no box
  // may open.
  EXPECT_FALSE(ConfirmSaveFormat(*doc, nullptr, fcPlainText));  // once per document
  EXPECT_EQ(recorder.Calls.size(), 1u);
  // A range asks each time; No means choose another format.
  recorder.Answer(mrNo);
  EXPECT_TRUE(ConfirmSaveFormat(*wide, &firstChar, fcPlainText));
  EXPECT_FALSE(wide->Flag(dfFormatLossAccepted));
  // A format that cannot be saved is refused with its name.
  recorder.Answer(mrOk);
  EXPECT_TRUE(ConfirmSaveFormat(*uniform, nullptr, fcOdt));
  EXPECT_EQ(recorder.Calls.back().Text,
            "This version of Quorvane does not support saving documents in the \"OpenDocument "
            "ODF\" format. Please choose another format.");
}

}  // namespace
}  // namespace qv::test
