/*
 * Checks a document object from construction to destruction: its first state, the division of its
 * paragraphs into stories, its flags and their stack, the record of a sensitive operation, the
 * file names and titles it proposes, and what it gives back when freed. TStandIns takes the place
 * of the services around a document and records the calls made to them; a case that uses it
 * declares it before the document, so that it outlives the document. Text is built with
 * TStreamBuilder, and SetParagraphs puts it into the document with four counts, one for each
 * story. Serial numbers, pools and the sensitive record are process-wide, so the cases on them
 * compare with a value read earlier or reset the record first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DocStandIns.h"
#include "document/model/Document.h"

namespace qv {
namespace {

using test::TextPar;
using test::TStandIns;
using test::TStreamBuilder;

// Lists the numbers of all flags that are on, in ascending order. Comparing the whole list also
// catches a flag that is on but should not be.
std::vector<int32_t> FlagsOn(const TDoc& doc) {
  std::vector<int32_t> on;
  for (int32_t n = 0; n < kDocFlagCount; ++n)
    if (doc.Flag(n)) on.push_back(n);
  return on;
}

TEST(DocObjectTest, NewDocumentState) {
  TStandIns standIns;
  // Earlier cases in the same process have used up serial numbers, so only the step of one can be
  // checked.
  const int32_t serialBefore = LastDocumentSerial();
  TDoc doc(true);
  EXPECT_EQ(doc.Serial, serialBefore + 1);
  EXPECT_EQ(doc.ParCount(), 1);
  EXPECT_EQ(doc.Par(0)->Document, &doc);
  EXPECT_EQ(doc.Par(0)->Length(), 0);
  EXPECT_EQ(doc.SectionCount(), 1);
  EXPECT_EQ(doc.SectionIndex.Count(), 0);
  // The one paragraph belongs to story 0 and the other stories are empty; the four counts add up
  // to the number of paragraphs.
  EXPECT_EQ(doc.StoryCounts, (std::array<int32_t, 4>{1, 0, 0, 0}));
  EXPECT_EQ(doc.UndoIndex, -1);
  EXPECT_EQ(doc.SavedUndoIndex, -1);
  EXPECT_EQ(doc.SafeCopyUndoIndex, kMixed);
  EXPECT_EQ(doc.Zoom, 100);
  EXPECT_EQ(doc.DefaultTabWidth, 720);
  EXPECT_EQ(doc.DraftPageHeight, 126720);
  EXPECT_EQ(doc.CaretColumn, 0x7FFFFFFF);
  EXPECT_EQ(doc.CellNavigationPar, kMixed);
  EXPECT_EQ(doc.CaptionOverride, 255);
  EXPECT_EQ(doc.SearchOrigin->Range(0).Start.Par, kMixed);
  EXPECT_TRUE(doc.Selection->IsCaretOnly());
  EXPECT_EQ(doc.FootnoteRefFormat[caScript], 1);
  EXPECT_EQ(doc.FootnoteRefFormat[caBold], kMixed);
  EXPECT_EQ(doc.EndnoteRefFormat, doc.FootnoteRefFormat);
  EXPECT_EQ(doc.Window, nullptr);
  EXPECT_EQ(standIns.Styles.Created, 1);
  // Indexes to build, the map stale, windowless and constructed.
  EXPECT_EQ(FlagsOn(doc),
            (std::vector<int32_t>{dfNoWindowUpdate, dfSectionIndexStale, dfPageMetricsStale,
                                  dfNoWindow, dfFieldIndexStale, dfMapStale}));
}

TEST(DocObjectTest, WindowedDocumentGetsItsWindowAndFinalMarkFlag) {
  TStandIns standIns;
  {
    TDoc doc(false);
    EXPECT_EQ(doc.Window, &standIns.Shell.Window);
    EXPECT_FALSE(doc.Flag(dfNoWindow));
    EXPECT_FALSE(doc.Flag(dfNoWindowUpdate));
    EXPECT_TRUE(doc.Flag(dfFinalParMark));
    EXPECT_FALSE(doc.Flag(dfConstructing));
    doc.SetFlag(dfFreeWindow, true);
  }
  EXPECT_EQ(standIns.Shell.Window.Freed, std::vector<bool>{true});
  {
    TDoc doc(false);  // without flag 128 the window is detached and asked to close
  }
  EXPECT_EQ(standIns.Shell.Window.Freed, (std::vector<bool>{true, false}));
}

TEST(DocObjectTest, InitNewDocument) {
  TStandIns standIns;
  TDoc doc(true);
  doc.InitNewDocument();
  TStreamBuilder want;
  // An empty first paragraph receives a size attribute in front of its mark, while its codes hold
  // the mark alone.
  want.Attr(caSize, 20).Mark();
  EXPECT_EQ(test::Bytes(doc.Par(0)->Text), want.Text());
  EXPECT_EQ(test::Bytes(doc.Par(0)->Codes), std::vector<uint8_t>{pcParMark});
  for (int32_t n : {6, 8, 11, 36, 50, 51}) EXPECT_TRUE(doc.Flag(n)) << n;
  for (int32_t n : {13, 14, 16, 20, 38, 23}) EXPECT_FALSE(doc.Flag(n)) << n;
  EXPECT_EQ(doc.Properties.Author, "Ann Author");
  EXPECT_EQ(doc.Properties.LastAuthor, "Ann Author");
  EXPECT_GT(doc.Properties.CreationTime, 0.0);
  // Exact equality of the two times is expected, so both must be filled from one reading of the
  // clock.
  EXPECT_EQ(doc.Properties.PrintTime, doc.Properties.CreationTime);
  EXPECT_EQ(standIns.Styles.BuiltinAdds, 1);
  // The caret is placed with the view kept.
  EXPECT_EQ(standIns.Layout.Requests, (std::vector<std::string>{"reset", "caret 0,0 keep-view"}));
}

TEST(DocObjectTest, InitNewDocumentKeepsTextThatIsThere) {
  TStandIns standIns;
  TDoc doc(true);
  TextPar("Hi").Into(*doc.Par(0));
  doc.InitNewDocument();
  // Two letters and the paragraph mark make 3, so nothing was added to the text or replaced.
  EXPECT_EQ(doc.Par(0)->Length(), 3);
}

TEST(DocObjectTest, StoriesOfParagraphs) {
  TStandIns standIns;
  TDoc doc(true);
  std::vector<TStreamBuilder> pars(7, TextPar("x"));
  // The counts give story 0 paragraphs 0 to 2, story 1 paragraphs 3 and 4, story 2 none and story
  // 3 paragraphs 5 and 6. An index beyond the end, such as 99, falls into the last story.
  test::SetParagraphs(doc, pars, {3, 2, 0, 2});
  struct Case {
    int32_t par;
    int32_t story;
  };
  for (const Case& c : {Case{0, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 3}, {6, 3}, {99, 3}})
    EXPECT_EQ(doc.StoryOfParagraph(c.par), c.story) << c.par;
  EXPECT_EQ(doc.StoryFirstParagraph(1), 3);
  EXPECT_EQ(doc.StoryLastParagraph(1), 4);
  // An empty story still has a first paragraph, the place where it would begin. With the last one
  // below it, a loop from first to last runs zero times.
  EXPECT_EQ(doc.StoryFirstParagraph(2), 5);
  EXPECT_EQ(doc.StoryLastParagraph(2), 4);  // empty: one below its first
  EXPECT_EQ(doc.StoryFirstParagraph(3), 5);
  // No footnotes and one endnote: the paragraph after the main text is in story 2.
  test::SetParagraphs(doc, std::vector<TStreamBuilder>(4, TextPar("x")), {3, 0, 1, 0});
  EXPECT_EQ(doc.StoryOfParagraph(3), 2);
}

TEST(DocObjectTest, InactivePart) {
  TStandIns standIns;
  TDoc doc(true);
  // Paragraphs 0 and 1 are main text, 2 and 3 belong to story 3. While no header or footer is
  // edited, story 3 is the inactive part.
  test::SetParagraphs(doc, std::vector<TStreamBuilder>(4, TextPar("x")), {2, 0, 0, 2});
  EXPECT_FALSE(doc.IsInInactivePart(1));
  EXPECT_TRUE(doc.IsInInactivePart(2));
  TField header(etHeaderFooterText);
  // Naming an edited header or footer turns the answer around: the main text becomes inactive and
  // story 3 active. The document keeps a handle, not a pointer, and this local field is destroyed
  // before the document.
  doc.EditedHeaderFooter = header.Handle();
  EXPECT_TRUE(doc.IsInInactivePart(1));
  EXPECT_FALSE(doc.IsInInactivePart(3));
  // With a preview being rendered, and likewise in print preview below, the main text is not
  // inactive even though a header is still marked as edited.
  doc.SetFlag(dfPreviewRender, true);
  EXPECT_FALSE(doc.IsInInactivePart(1));
  doc.SetFlag(dfPreviewRender, false);
  doc.PrintPreview = 1;
  EXPECT_FALSE(doc.IsInInactivePart(1));
}

TEST(DocObjectTest, FlagPushesAndPopsRestoreInPairs) {
  TDoc doc(true);
  doc.SetFlag(13, true);
  doc.SetFlag(38, false);
  doc.PushFlagOff(13);
  doc.PushFlagOn(38);
  EXPECT_FALSE(doc.Flag(13));
  EXPECT_TRUE(doc.Flag(38));
  // An entry keeps the flag number in its low 16 bits and the value before the push in bit 16.
  // Flag 13 was on, hence 13 | 1 << 16.
  EXPECT_EQ(doc.FlagStack[0], 13u | 1u << 16);
  doc.PopFlags(2);
  EXPECT_TRUE(doc.Flag(13));
  EXPECT_FALSE(doc.Flag(38));
  // The same flag twice: two pops give the value before the first push.
  doc.PushFlagOn(38);
  doc.PushFlagOff(38);
  doc.PopFlag();
  EXPECT_TRUE(doc.Flag(38));
  doc.PopFlag();
  EXPECT_FALSE(doc.Flag(38));
  EXPECT_EQ(doc.FlagStackDepth, 0);
  // Popping nothing, or an empty stack, changes nothing.
  doc.PopFlags(0);
  doc.PopFlags(-3);
  doc.PopFlag();
  EXPECT_EQ(doc.FlagStackDepth, 0);
  EXPECT_FALSE(doc.Flag(38));
}

TEST(DocObjectTest, FlagStackGrowsBeyondItsFirstSlots) {
  TDoc doc(true);
  EXPECT_EQ(doc.FlagStack.size(), 32u);
  // Even flags are pushed off and odd ones on. A hundred entries outgrow the 32 first slots, and
  // the stack ends with 128, which is 32 doubled twice.
  for (int32_t i = 0; i < 100; ++i) (i % 2 ? doc.PushFlagOn(i) : doc.PushFlagOff(i));
  EXPECT_EQ(doc.FlagStack.size(), 128u);
  for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(doc.Flag(i), i % 2 == 1) << i;
  // Popping all entries must bring back the values from before the growth, so entries have to be
  // carried over when the stack is enlarged.
  doc.PopFlags(100);
  EXPECT_EQ(doc.Flag(dfNoWindow), true);  // set before the pushes
  EXPECT_EQ(doc.Flag(1), false);
}

TEST(DocObjectTest, FlagScopePopsWhileUnwinding) {
  TDoc doc(true);
  try {
    // The destructor of the scope pops both pushes as the exception leaves the try block, so the
    // flags are already restored when the handler runs.
    TFlagScope scope(doc);
    scope.On(13);
    scope.Off(dfNoWindow);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(doc.Flag(13));
  EXPECT_TRUE(doc.Flag(dfNoWindow));
  EXPECT_EQ(doc.FlagStackDepth, 0);
}

TEST(DocObjectTest, SensitiveOperations) {
  // The counter and the recorded document are process-wide and may still be set by an earlier
  // case.
  ResetSensitiveOperation();
  {
    TDoc doc(true);
    doc.BeginSensitiveOperation();
    // Calls nest: each Begin raises the counter by one and needs its own End.
    doc.BeginSensitiveOperation();
    EXPECT_EQ(SensitiveNesting(), 2);
    EXPECT_EQ(SensitiveDocument(), &doc);
    doc.EndSensitiveOperation();
    doc.EndSensitiveOperation();
    EXPECT_EQ(SensitiveNesting(), 0);
    EXPECT_EQ(SensitiveDocument(), &doc);  // the record stays
    {
      TSensitiveOperation op(doc);
      // The flag is pushed on the document itself, not through op. The end of op still pops it, so
      // code inside an operation need not pair its pushes.
      doc.PushFlagOn(17);
      EXPECT_EQ(SensitiveNesting(), 1);
    }
    EXPECT_EQ(SensitiveNesting(), 0);
    EXPECT_FALSE(doc.Flag(17));
  }
  // Freeing the recorded document clears the record.
  EXPECT_EQ(SensitiveDocument(), nullptr);
}

TEST(DocObjectTest, ExceptionEscapingASensitiveOperationLeavesItRecorded) {
  ResetSensitiveOperation();
  TDoc doc(true);
  try {
    // When an exception passes through, the destructor restores the flags but leaves the counter
    // raised. That is how a handler can tell that the operation was broken off, and why it has to
    // be reset afterwards.
    TSensitiveOperation op(doc);
    doc.PushFlagOn(13);
    doc.PushFlagOff(dfNoWindow);
    throw std::runtime_error("damaged");
  } catch (const std::runtime_error&) {
    // The application's handler finds the document and the raised counter.
    EXPECT_GT(SensitiveNesting(), 0);
    EXPECT_EQ(SensitiveDocument(), &doc);
  }
  EXPECT_FALSE(doc.Flag(13));
  EXPECT_TRUE(doc.Flag(dfNoWindow));
  EXPECT_EQ(doc.FlagStackDepth, 0);
  ResetSensitiveOperation();
  EXPECT_EQ(SensitiveNesting(), 0);
}

TEST(DocObjectTest, NewDocumentFileNames) {
  TStandIns standIns;
  TDoc doc(true);
  // The counter is moved on by each call and starts again after 99: the calls give 99 and then 01,
  // which leaves 2.
  standIns.Options.Index = 99;
  EXPECT_EQ(doc.NewDocumentFileName(), "/docs/Doc99.rtf");
  EXPECT_EQ(doc.NewDocumentFileName(), "/docs/Doc01.rtf");
  EXPECT_EQ(standIns.Options.Index, 2);
  // Names of open documents are passed over; the format gives the extension.
  doc.FormatCode = fcDocx;
  // The counter stands at 2. Numbers 2 and 3 are taken under the docx extension, so the search
  // ends at 4.
  standIns.Shell.Open = {"/docs/Doc02.docx", "/docs/Doc03.docx"};
  EXPECT_EQ(doc.NewDocumentFileName(), "/docs/Doc04.docx");
  struct Case {
    int32_t code;
    const char* ext;
  };
  // A code such as -1 or 42 still gives a usable name, with the extension rtf.
  for (const Case& c : {Case{0, "rtf"},
                        {1, "doc"},
                        {3, "odt"},
                        {4, "cod"},
                        {5, "wri"},
                        {6, "txt"},
                        {7, "rtf"},
                        {-1, "rtf"},
                        {42, "rtf"}}) {
    doc.FormatCode = c.code;
    // Each call moves the counter on, so it is set back for every row.
    standIns.Options.Index = 5;
    EXPECT_EQ(doc.NewDocumentFileName(), std::string("/docs/Doc05.") + c.ext) << c.code;
  }
  // An impossible counter starts again at 1.
  doc.FormatCode = fcRtf;
  standIns.Options.Index = 1000;
  EXPECT_EQ(doc.NewDocumentFileName(), "/docs/Doc01.rtf");
}

TEST(DocObjectTest, NewDocumentFileNameAfterAHundredTakenNames) {
  TStandIns standIns;
  TDoc doc(true);
  // Takes Doc01 to Doc99, with a zero in front of numbers below ten as the document writes them.
  // Together with Doc100 this forces the search to go on with three digits instead of circling
  // through the first 99 names for ever.
  for (int32_t i = 1; i <= 99; ++i)
    standIns.Shell.Open.insert("/docs/Doc" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                               ".rtf");
  standIns.Shell.Open.insert("/docs/Doc100.rtf");
  EXPECT_EQ(doc.NewDocumentFileName(), "/docs/Doc101.rtf");
}

TEST(DocObjectTest, CleanTitleText) {
  struct Case {
    std::string in;
    bool keep;
    std::string out;
  };
  // Control characters become spaces and the ends are trimmed. With keep off, characters not
  // allowed in file names become spaces too; spaces are not merged, so "? " turns into two.
  for (const Case& c : {Case{"  a\tb\r\n ", false, "a b"},
                        {"What? A:B/C", false, "What  A B C"},
                        {"What? A:B/C", true, "What? A:B/C"},
                        {"\x01\x1F", false, ""}})
    EXPECT_EQ(CleanTitleText(c.in, c.keep), c.out) << c.in;
}

TEST(DocObjectTest, TitleFromText) {
  TStandIns standIns;
  TDoc doc(true);
  // The empty first paragraph is passed over, and the end marks "?!" are cut from the sentence
  // found in the second.
  test::SetParagraphs(doc, {TextPar(""), TextPar("Is it done?!"), TextPar("Second.")},
                      {3, 0, 0, 0});
  EXPECT_EQ(doc.TitleFromText("Doc01.rtf", true), "Is it done");
  // With false the result is a file name: it takes the extension of the given name but not its
  // folder. A dot in a folder name, as in "/docs.x/Doc01", is no extension.
  EXPECT_EQ(doc.TitleFromText("/docs/Doc01.rtf", false), "Is it done.rtf");
  EXPECT_EQ(doc.TitleFromText("/docs.x/Doc01", false), "Is it done");
  // A first sentence of 150 characters is cut to 100 before the extension.
  test::SetParagraphs(doc, {TextPar(std::string(150, 'a') + ".")}, {1, 0, 0, 0});
  // The limit applies to the text alone, so the whole name has 104 characters.
  EXPECT_EQ(doc.TitleFromText("Doc01.txt", false), std::string(100, 'a') + ".txt");
  // Nothing usable gives the default; invalid characters are kept only for a title.
  test::SetParagraphs(doc, {TextPar("..."), TextPar("a/b")}, {2, 0, 0, 0});
  EXPECT_EQ(doc.TitleFromText("Doc01.rtf", false), "a b.rtf");
  EXPECT_EQ(doc.TitleFromText("Doc01.rtf", true), "a/b");
  test::SetParagraphs(doc, {TextPar("")}, {1, 0, 0, 0});
  EXPECT_EQ(doc.TitleFromText("Doc01.rtf", false), "Doc01.rtf");
}

TEST(DocObjectTest, SavingStateAndTempFolder) {
  TStandIns standIns;
  TDoc doc(true);
  // An untitled document needs saving even when nothing was changed.
  doc.SetFlag(dfUntitled, true);
  EXPECT_TRUE(doc.NeedsSaving());
  EXPECT_FALSE(doc.IsInTempFolder());
  doc.SetFlag(dfUntitled, false);
  doc.FileName = "/home/a/letter.rtf";
  EXPECT_FALSE(doc.NeedsSaving());
  doc.SetModified(true);
  doc.SetModified(true);
  EXPECT_EQ(standIns.Shell.Refreshes, 1);  // only a change refreshes
  EXPECT_TRUE(doc.NeedsSaving());
  doc.SetModified(false);
  // The document is unmodified again, yet a file in the temporary folder must still be reported as
  // needing to be saved.
  doc.FileName = "/tmp/qvdocs/letter.rtf";
  EXPECT_TRUE(doc.IsInTempFolder());
  EXPECT_TRUE(doc.NeedsSaving());
  // The system's temporary folder and everything below it counts too, by whole components.
  const char* savedTmp = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the string that getenv returned.
  const std::string saved = savedTmp ? savedTmp : "";
  setenv("TMPDIR", "/var/qv-system-tmp", 1);
  doc.FileName = "/var/qv-system-tmp/sub/letter.rtf";
  EXPECT_TRUE(doc.IsInTempFolder());
  doc.FileName = "/var/qv-system-tmpx/letter.rtf";
  EXPECT_FALSE(doc.IsInTempFolder());
  doc.FileName = "/var/letter.rtf";
  EXPECT_FALSE(doc.IsInTempFolder());
  // A variable that was not set before is removed rather than set to an empty text, which would be
  // a different state for later cases.
  if (savedTmp)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST(DocObjectTest, DestroyDeletesTheTemporaryCopyOnlyWithFlag72OrASafeCopy) {
  const char* dir = std::getenv("QV_TEST_TMP");
  const std::string base = dir ? dir : "/tmp";
  ASSERT_EQ(system(("mkdir -p '" + base + "'").c_str()), 0);
  const std::string kept = base + "/doccopy-kept.tmp";
  const std::string gone = base + "/doccopy-gone.tmp";
  std::ofstream(kept) << "x";
  std::ofstream(gone) << "x";
  {
    TDoc doc(true);
    // No flag is set here, so the file must outlive the document; the two documents below set one
    // flag each and lose theirs.
    doc.CopyFileName = kept;
  }
  {
    TDoc doc(true);
    doc.CopyFileName = gone;
    doc.SetFlag(dfRestored, true);
  }
  const std::string safeCopy = base + "/doccopy-safe.qvd";
  std::ofstream(safeCopy) << "x";
  {
    TDoc doc(true);
    doc.CopyFileName = safeCopy;
    doc.SetFlag(dfSafeCopyExists, true);
  }
  EXPECT_NE(access(safeCopy.c_str(), F_OK), 0);
  EXPECT_EQ(access(kept.c_str(), F_OK), 0);
  EXPECT_NE(access(gone.c_str(), F_OK), 0);
  // The document left this file in place, so the case has to remove it.
  std::remove(kept.c_str());
}

TEST(DocObjectTest, DestroyReturnsParagraphsAndFragmentsToTheirPools) {
  TStandIns standIns;
  const int32_t handles = LiveHandleCount();
  {
    // Fills the pools once with as many paragraphs as the document below takes (alone, the
    // case must not depend on what earlier cases left in the pools).
    TDoc warm(true);
    test::SetParagraphs(warm, std::vector<TStreamBuilder>(5, TextPar("x")), {5, 0, 0, 0});
  }
  // The pools are counted after the first document has returned its paragraphs, so the second only
  // borrows and gives back the same number.
  const int32_t pars = ParPoolCount();
  const int32_t fragments = FragmentPoolCount();
  {
    TDoc doc(true);
    test::SetParagraphs(doc, std::vector<TStreamBuilder>(5, TextPar("x")), {5, 0, 0, 0});
    doc.Fields.Add(new TField(etBookmark));
    auto* deleted = new TField(etField, 33);
    doc.Fields.Add(deleted);
    // The field now stands in two lists, but the destructor may free it only once.
    doc.DeletedFields.Add(deleted);
    doc.Lists.Add(new TAutoList);
    doc.Objects.Add(new TDocObject);
    doc.TableRows.Add(new TTableRow);
    doc.Sections.Add(new TSection(&doc));
  }
  EXPECT_EQ(ParPoolCount(), pars);
  EXPECT_EQ(FragmentPoolCount(), fragments);
  EXPECT_EQ(LiveHandleCount(), handles);  // every owned record freed, each once
}

TEST(DocObjectTest, ModelStartUpIsIdempotent) {
  // The second call brings another language number and must leave a working model with the same
  // default size.
  InitDocumentModel(1033);
  InitDocumentModel(1031);
  EXPECT_EQ(DefaultCharFormat()[caSize], 24);
  // Lower bounds, because the pools may have grown in earlier cases.
  EXPECT_GE(ParPoolSlotCount(), 32768);
  EXPECT_GE(FragmentPoolSlotCount(), 16384);
}

}  // namespace
}  // namespace qv
