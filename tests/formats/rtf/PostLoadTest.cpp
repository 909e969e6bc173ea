/*
 * Checks the work done on a document after its RTF has been read: style differences, old-style
 * numbering, symbol bullets, table repair, note references and linked pictures. Some tests read
 * RTF text and look at the finished document. Others build a document by hand and call a single
 * pass, such as NormalizeTables or FetchLinkedPictures, to reach states that are awkward to write
 * as RTF. The picture tests replace the program-wide downloader and change a global option, so
 * both must be put back after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "LoaderTestSupport.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TestPng.h"
#include "document/DocBuilder.h"
#include "document/editing/PictureFiles.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "formats/rtf/PostLoad.h"
#include "foundation/CodePages.h"
#include "foundation/Download.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "platform/fonts/FakeFonts.h"

namespace qv::test {
namespace {

class PostLoadTest : public RtfReadFixture {};

// Returns nullptr when the text stream and its position codes agree, otherwise a message that the
// failing test prints.
const char* ParError(const TPar& par) {
  return ParTextError(par.Text.Data(), par.Text.Count(), par.Codes.Data(), par.Codes.Count());
}

const TStyle& StyleNamed(const TDoc& doc, const std::string& name) {
  const int32_t i = doc.Styles->FindByName(name);
  EXPECT_GE(i, 0) << name;
  // A missing style has already failed the test; index 0 then stands in for the -1, so the
  // remaining checks still have a valid element.
  return (*doc.Styles)[std::max(i, 0)];
}

// kMixed in a style's difference means that the style does not set the attribute itself. "heading
// 2" repeats what Child already gives, so nothing of that is left in it, while Child keeps only
// italic and the indent of 720.
TEST_F(PostLoadTest, StylesWithFullFormatsKeepOnlyTheirDifferences) {
  auto doc = Read(
      "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs28\\lang1031 Base;}"
      "{\\s2\\sbasedon1\\b\\i\\fs28\\li720 Child;}{\\s3\\sbasedon2\\b\\i\\fs28\\li720 heading 2;}}"
      "\\pard\\s3 x\\par}");
  const TStyle& base = StyleNamed(*doc, "Base");
  const TStyle& child = StyleNamed(*doc, "Child");
  const TStyle& heading = StyleNamed(*doc, "heading 2");
  EXPECT_EQ(base.CharDiff[caBold], 1);
  EXPECT_EQ(base.CharDiff[caSize], 28);
  // What the base already gives is no difference of the child.
  EXPECT_EQ(child.CharDiff[caBold], kMixed);
  EXPECT_EQ(child.CharDiff[caSize], kMixed);
  EXPECT_EQ(child.CharDiff[caItalic], 1);
  EXPECT_EQ(child.ParDiff[paLeftIndent], 720);
  EXPECT_EQ(heading.CharDiff[caItalic], kMixed);
  EXPECT_EQ(heading.ParDiff[paLeftIndent], kMixed);
  // The style attribute stays; languages go; headings carry their outline level.
  for (const TStyle* style : {&base, &child, &heading}) {
    EXPECT_EQ(style->CharDiff[caLanguage], kMixed) << style->Name;
    EXPECT_NE(style->ParDiff[paStyle], kMixed) << style->Name;
  }
  // Outline levels count from 0, so "heading 2" has level 1, and the paragraph that uses the style
  // gets it too.
  EXPECT_EQ(heading.ParDiff[paOutlineLevel], 1);
  EXPECT_EQ(doc->Par(0)->Format[paOutlineLevel], 1);
}

// A is based on B and B on A, so following the chain would never end. Either link may be the one
// that is cut, and both styles must keep their own attribute.
TEST_F(PostLoadTest, BasedOnLoopsAreCutBeforeTheChainsAreCombined) {
  auto doc = Read(
      "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1\\sbasedon2\\b A;}{\\s2\\sbasedon1\\i B;}}x\\par}");
  const TStyle& a = StyleNamed(*doc, "A");
  const TStyle& b = StyleNamed(*doc, "B");
  EXPECT_TRUE(a.BasedOn < 0 || b.BasedOn < 0);
  EXPECT_EQ(a.CharDiff[caBold], 1);
  EXPECT_EQ(b.CharDiff[caItalic], 1);
}

// In a level's text the characters 0 and 1 stand for the numbers of the first and second level.
// With \pnprev the second level repeats the first level's text before its own, giving number, ".",
// number, ")". Without it only "(", its own number and ")" remain.
TEST_F(PostLoadTest, OldStyleNumberingBecomesOneListOfLevels) {
  const struct {
    std::string second;  // the numbering of the second paragraph
    std::u16string level1;
  } cases[] = {
      {"{\\pn\\pnlvl2\\pnprev{\\pntxta )}}", std::u16string(u"\0.\1)", 4)},
      {"{\\pn\\pnlvl2{\\pntxtb (}{\\pntxta )}}", u"(\1)"},
  };
  for (const auto& c : cases) {
    auto doc = Read("{\\rtf1\\pard{\\pn\\pnlvl1{\\pntxta .}} a\\par\\pard" + c.second + " b\\par}");
    ASSERT_EQ(doc->Lists.Count(), 1) << c.second;
    const auto& list = *static_cast<TAutoList*>(doc->Lists.Get(0));
    EXPECT_FALSE(list.IsSimple());
    // The length is given because the text starts with a zero character, which would otherwise end
    // the string at once.
    EXPECT_EQ(list.Levels[0].Text, std::u16string(u"\0.", 2)) << c.second;
    EXPECT_EQ(list.Levels[1].Text, c.level1) << c.second;
    const int32_t handle = static_cast<int32_t>(list.Handle());
    EXPECT_EQ(doc->Par(0)->Format[paList], handle);
    EXPECT_EQ(doc->Par(1)->Format[paList], handle);
    // \pnlvl2 is level 1 here, as list levels count from 0.
    EXPECT_EQ(doc->Par(1)->Format[paListLevel], 1);
  }
}

// Paragraphs 0 and 2 share a list although an unnumbered paragraph stands between them. The
// different bullet of paragraph 3 needs a second list.
TEST_F(PostLoadTest, EqualBulletListsOfOldStyleNumberingBecomeOne) {
  auto doc = Read(
      "{\\rtf1\\pard{\\pn\\pnlvlblt{\\pntxtb *}} a\\par\\pard x\\par"
      "\\pard{\\pn\\pnlvlblt{\\pntxtb *}} b\\par\\pard{\\pn\\pnlvlblt{\\pntxtb -}} c\\par}");
  ASSERT_EQ(doc->Lists.Count(), 2);
  EXPECT_EQ(doc->Par(0)->Format[paList], doc->Par(2)->Format[paList]);
  EXPECT_NE(doc->Par(0)->Format[paList], doc->Par(3)->Format[paList]);
}

// An 8-bit bullet in a symbol font moves up by 0xF000, so 0xB7 becomes 0xF0B7. The numbered level
// must be skipped because its character 1 is a placeholder for a number, not a glyph.
TEST_F(PostLoadTest, SymbolFontBulletsTakeThePrivateUseForm) {
  const int32_t symbol = manager_->SymbolIndex();
  const int32_t arial = manager_->ArialIndex();
  ASSERT_GE(symbol, 0);
  const struct {
    int32_t font;
    int32_t numberFormat;
    char16_t bullet;
    char16_t expected;
  } cases[] = {
      {symbol, 23, 0xB7, 0xF0B7},   {arial, 23, 0xB7, 0xB7},  // not a symbol font
      {symbol, 23, 0x2022, 0x2022},                           // already outside the 8-bit range
      {symbol, 0, 0x01, 0x01},                                // a numbered level is left alone
      {kMixed, 23, 0xB7, 0xB7},                               // no font
  };
  for (const auto& c : cases) {
    TDoc doc(true);
    auto* list = new TAutoList();
    list->Levels[0].NumberFormat = c.numberFormat;
    list->Levels[0].Text = std::u16string(1, c.bullet);
    list->Levels[0].CharFormat[caFont] = c.font;
    // The document holds the list from here on; the test keeps only a pointer for the checks and
    // never frees it.
    doc.Lists.Add(list);
    FixSymbolBullets(doc);
    EXPECT_EQ(list->Levels[0].Text[0], c.expected) << int(c.bullet) << " " << c.font;
    EXPECT_EQ(list->Levels[0].ParFormat[paFirstIndent], 0);
    EXPECT_EQ(list->Levels[0].ParFormat[paLeftIndent], 0);
  }
}

// The same conversion through the whole reader. In the level text \'01 is the length and \'b7 the
// bullet, \f1 makes the font a symbol font, and \ls1 reaches list 7 through the override table.
TEST_F(PostLoadTest, SymbolBulletReadFromRtf) {
  auto doc = Read(
      "{\\rtf1{\\fonttbl{\\f0 Times New Roman;}{\\f1\\fcharset2 Symbol;}}"
      "{\\*\\listtable{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc23\\levelstartat1"
      "{\\leveltext\\'01\\'b7;}{\\levelnumbers;}\\f1}\\listid7}}"
      "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}"
      "\\pard\\ls1 x\\par}");
  ASSERT_GE(doc->Lists.Count(), 1);
  const auto& list = *static_cast<TAutoList*>(doc->Lists.Get(0));
  ASSERT_FALSE(list.Levels[0].Text.empty());
  EXPECT_EQ(list.Levels[0].Text[0], u'\xF0B7');
}

// Style 255 means no border and style 0 means that none was given, which is when the default
// counts. Without a default, style 0 also loses its width: 40 becomes 0.
TEST_F(PostLoadTest, TableBordersAreNormalised) {
  const TTableBorder def{30, 1, 5};
  const struct {
    int32_t style, width;
    bool withDefault;
    int32_t expectStyle, expectWidth;
  } cases[] = {
      {3, 2, false, 1, 10},                              // double shown as single; too thin
      {1, 200, false, 1, 120},                           // too wide
      {1, 5, false, 1, 5},     {255, 2, false, 255, 2},  // none stays as it is
      {0, 40, false, 255, 0},                            // no style and no default: none
      {0, 40, true, 1, 30},                              // no style: the default's
  };
  for (const auto& c : cases) {
    // The border takes its width before its style, the reverse of the order in the case table.
    TTableBorder b{c.width, c.style, 0};
    NormalizeTableBorder(b, c.withDefault ? &def : nullptr);
    EXPECT_EQ(b.Style, c.expectStyle) << c.style << "/" << c.width;
    EXPECT_EQ(b.Width, c.expectWidth) << c.style << "/" << c.width;
  }
}

// Runs NormalizeTables alone on documents built by hand, which gives the tests row ends, merges
// and stray tags that they can place exactly.
class TablePassTest : public PostLoadTest {
 protected:
  // Call this after the last row or paragraph has been added to b, and before paragraphs are taken
  // from doc.
  void Finish(TDocBuilder& b) {
    b.Build(doc);
    doc.SetFlag(dfFinalParMark, true);
    doc.SetFlag(dfHasTables, true);
  }
  TDoc doc{true};
};

// The document starts as "x", two cells and a row end. Once the row end is gone, the cell marks
// have to become paragraph marks and the nesting has to fall to 0.
TEST_F(TablePassTest, RunWithoutItsRowEndBecomesOrdinaryParagraphs) {
  TDocBuilder b;
  b.Par("x");
  b.Row(0, {1000, 2000}, {{"a"}, {"b"}});
  Finish(b);
  // Drop the row end: the cells are left without their row.
  const int32_t last = doc.ParCount() - 1;
  // The paragraph is given back while its index still finds it, then its slot is removed and the
  // story count lowered, so that the three stay in step.
  PutPar(doc.Par(last));
  doc.Paragraphs.Delete(last);
  --doc.StoryCounts[stMain];
  // Cleared first, so that finding it set afterwards proves that the pass did it.
  doc.SetFlag(dfFieldIndexStale, false);
  NormalizeTables(doc);
  EXPECT_TRUE(doc.Flag(dfFieldIndexStale));  // mended paragraphs are read again
  EXPECT_EQ(Dump(doc), (std::vector<std::string>{"x|", "a|", "b|"}));
  for (int32_t p = 0; p < doc.ParCount(); ++p) EXPECT_EQ(doc.Par(p)->Format[paTableNesting], 0);
  EXPECT_EQ(ParError(*doc.Par(1)), nullptr);
}

// The counterpart to the broken run: two sound rows must come through unchanged and must not cause
// the fields to be indexed again.
TEST_F(TablePassTest, WellFormedRowsLeaveTheFieldIndexAsItWas) {
  TDocBuilder b;
  b.Par("x");
  b.Row(0, {1000, 2000}, {{"a"}, {"b"}});
  b.Row(0, {1000, 2000}, {{"c"}, {"d"}});
  b.Par("y");
  Finish(b);
  doc.SetFlag(dfFieldIndexStale, false);
  const std::vector<std::string> before = Dump(doc);
  NormalizeTables(doc);
  EXPECT_EQ(Dump(doc), before);
  EXPECT_FALSE(doc.Flag(dfFieldIndexStale));
}

TEST_F(TablePassTest, TableAtTheEndOfItsStoryGetsAParagraphAfterIt) {
  TDocBuilder b;
  b.Par("x");
  b.Row(0, {1000}, {{"a"}});
  Finish(b);
  // A header entry ends behind the row end.
  auto* entry = new TField(etHeaderFooterText);
  doc.Fields.Add(entry);
  // The reference stays valid over the pass, which changes this paragraph in place; the checks
  // below read it again.
  TPar& rowEnd = *doc.Par(doc.ParCount() - 1);
  uint8_t tag[kTagSize];
  WriteTag(tag, tcFieldEnd, entry->Handle());
  // Only the text grows and Codes is left alone, because a field end takes up no position of its
  // own.
  rowEnd.Text.AppendBuffer(tag, kTagSize);
  NormalizeTables(doc);
  EXPECT_EQ(Dump(doc), (std::vector<std::string>{"x|", "a<c4>", "<c5>", "|"}));
  // The story count has to follow the inserted paragraph: "x", the cell, the row end and the new
  // one make 4.
  EXPECT_EQ(doc.StoryCounts[stMain], 4);
  const TPar& after = *doc.Par(3);
  EXPECT_EQ(after.Format[paTableNesting], 0);
  EXPECT_EQ(after.Index, 3);
  // The entry's end moved over to the new paragraph.
  ASSERT_GE(after.Text.Count(), kTagSize);
  const uint8_t* lastTag = after.Text.Data() + after.Text.Count() - kTagSize;
  EXPECT_EQ(lastTag[1], tcFieldEnd);
  EXPECT_EQ(TagValue(lastTag), entry->Handle());
  // What remains in the row end is its own tag alone.
  EXPECT_EQ(rowEnd.Text.Count(), kTagSize);
  EXPECT_EQ(ParError(after), nullptr);
}

// A row end may hold no typed text, but dropping the bookmark's start with it would leave the
// bookmark without a beginning. Of start tag, "zz" and row tag, the two tags remain in that order.
TEST_F(TablePassTest, TextBeforeARowEndGoesButFieldMarksStay) {
  TDocBuilder b;
  b.Row(0, {1000}, {{"a"}});
  b.Par("x");
  Finish(b);
  auto* bookmark = new TField(etBookmark);
  doc.Fields.Add(bookmark);
  TPar& rowEnd = *doc.Par(1);
  // The row's handle is read before the content is replaced, since the new stream must name the
  // same row.
  const uint32_t row = TagValue(rowEnd.Text.Data());
  TStreamBuilder typed;
  typed.FieldStart(*bookmark);
  typed.Run("zz");
  typed.Tag(tcRowEnd, row, pcRowEnd);
  rowEnd.Text.SetContent(typed.Text().data(), static_cast<int32_t>(typed.Text().size()));
  // Text and codes are replaced together; if one were left, the positions would no longer match
  // the stream.
  rowEnd.Codes.SetContent(typed.Codes().data(), static_cast<int32_t>(typed.Codes().size()));
  NormalizeTables(doc);
  EXPECT_EQ(Dump(doc), (std::vector<std::string>{"a<c4>", "<c5>", "x|"}));
  ASSERT_EQ(rowEnd.Text.Count(), 2 * kTagSize);
  EXPECT_EQ(rowEnd.Text.Data()[1], tcFieldStart);
  EXPECT_EQ(TagValue(rowEnd.Text.Data() + kTagSize), row);
}

// Three rows with a merge running down their first column check many rules in one pass. The
// references returned by Row stay valid after Finish, so the same objects are changed before the
// pass and checked after it.
TEST_F(TablePassTest, RowsGetConsistentFormats) {
  TDocBuilder b;
  TTableRow& r0 = b.Row(0, {1000, 2000});
  // The edges 2 and 1002 are slightly off those of the first row, to be pulled to 0 and 1000.
  TTableRow& r1 = b.Row(2, {1002, 2000}, {{""}, {"b"}});
  TTableRow& r2 = b.Row(0, {1000, 2000}, {{""}, {""}});
  b.Par("x");
  r0.PaddingLeft = 108;
  r0.PaddingTop = 20;
  r0.PreferredWidth = 2500;
  r0.HeaderRow = 1;
  r0.Borders[1] = {2, 3, 0};  // top: thin double
  r0.Shading = 10000;
  r0.PatternColor = 0x00FF00;
  // MergeFirst starts the vertical merge in the first row; cells below with MergeMember alone
  // continue it.
  r0.Cells[0].MergeFirst = r0.Cells[0].MergeMember = 1;
  r0.Cells[0].Borders[bsLeft] = {200, 1, 0};
  r0.Cells[1].Borders[bsTop] = {0, 0, 0};  // no style: the row's
  r1.Cells[0].MergeMember = 1;
  r1.Cells[1].Borders[bsBottom] = {0, 0, 0};
  r1.Borders[4] = {15, 1, 0};  // inside horizontal
  r2.Cells[0].MergeMember = 1;
  // With this cell merged too, the last row has no ordinary cell left, which is what gives it the
  // height 180 below.
  r2.Cells[1].MergeMember = r2.Cells[1].MergeFirst = 1;
  r2.Cells[0].Borders[bsBottom] = {40, 1, 0};
  r2.HeaderRow = 1;
  Finish(b);
  NormalizeTables(doc);
  EXPECT_EQ(r1.PaddingLeft, 108);
  EXPECT_EQ(r2.PaddingTop, 20);
  EXPECT_EQ(r1.LeftEdge, 0);  // snapped to the grid
  EXPECT_EQ(r1.Cells[0].RightEdge, 1000);
  // Shading 10000 makes the pattern colour the background colour.
  EXPECT_EQ(r0.BackColor, 0x00FF00);
  EXPECT_EQ(r0.Borders[1].Style, 1);
  EXPECT_EQ(r0.Borders[1].Width, 10);
  // The cell had no top style, so it takes the row's top border after that has been mended: width
  // 2 and style 3 became width 10 and style 1.
  EXPECT_EQ(r0.Cells[1].Borders[bsTop].Width, 10);  // from the row's top border
  EXPECT_EQ(r0.Cells[0].Borders[bsLeft].Width, 120);
  // The middle row is not the last one, so its cell's missing bottom comes from the inside border
  // and not from an outer one.
  EXPECT_EQ(r1.Cells[1].Borders[bsBottom].Width, 15);  // the inside horizontal border
  // A continuation in a row after a header row makes it a header row; after a non-header
  // row no row is one.
  EXPECT_EQ(r1.HeaderRow, 1);
  EXPECT_EQ(r2.HeaderRow, 1);
  EXPECT_EQ(r2.Height, 180);  // every cell merged
  EXPECT_EQ(r1.Height, 0);
  // The merge start takes the last continuation's bottom; the continuations its borders.
  EXPECT_EQ(r0.Cells[0].Borders[bsBottom].Width, 40);
  EXPECT_EQ(r1.Cells[0].Borders[bsLeft].Width, 120);
  EXPECT_EQ(r2.Cells[0].Borders[bsLeft].Width, 120);
  EXPECT_EQ(r1.PreferredWidth, 2500);  // as wide as the first row
}

// The second row asks to be a header row and continues a merge, yet it loses the flag because the
// row above it is not a header row.
TEST_F(TablePassTest, HeaderRowsStopAtTheFirstOrdinaryRow) {
  TDocBuilder b;
  b.Row(0, {1000});
  TTableRow& r1 = b.Row(0, {1000}, {{""}});
  b.Par("x");
  r1.HeaderRow = 1;
  r1.Cells[0].MergeMember = 1;
  Finish(b);
  NormalizeTables(doc);
  EXPECT_EQ(r1.HeaderRow, 0);
}

// A relative name counts only together with an http base; the base's last part is replaced, so
// "p.png" against "/a/page.html" gives "/a/p.png". A file address may name no host or localhost,
// while another server gives lskNone, as do drive-letter paths and ftp.
TEST(LinkedPictureSources, Classified) {
  const struct {
    std::string source, base;
    uint8_t kind;
    std::string where;
  } cases[] = {
      {"/home/u/p.png", "", lskLocal, "/home/u/p.png"},
      {"file:///home/u/p.png", "", lskLocal, "/home/u/p.png"},
      {"file://localhost/home/u/p.png", "", lskLocal, "/home/u/p.png"},
      {"file://server/share/p.png", "", lskNone, ""},
      {"C:\\pics\\p.png", "", lskNone, ""},
      {"pics/p.png", "", lskNone, ""},
      {"http://example.org/a/p.png", "", lskHttp, "example.org/a/p.png"},
      {"p.png", "http://example.org/a/page.html", lskHttp, "example.org/a/p.png"},
      {"ftp://example.org/p.png", "", lskNone, ""},
  };
  for (const auto& c : cases) {
    const TLinkedSource s = ClassifyPictureSource(c.source, c.base);
    EXPECT_EQ(s.Kind, c.kind) << c.source;
    if (c.kind == lskLocal) {
      EXPECT_EQ(s.Path, c.where) << c.source;
    }
    if (c.kind == lskHttp) {
      EXPECT_EQ(s.Host + s.UrlPath, c.where) << c.source;
    }
  }
}

// Opening a named pipe for reading can wait forever for a writer, and /dev/zero never ends, so a
// reader without these checks would hang the test instead of failing it.
TEST(LinkedPictureSources, OnlyRegularFilesOfBoundedSizeAreRead) {
  char pattern[] = "/tmp/qv-linked-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string fifo = dir + "/fifo", big = dir + "/big", small = dir + "/small.png",
                    link = dir + "/link";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A link to the pipe shows that the check looks at the target of a link and not at the link
  // itself.
  ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
  FILE* f = std::fopen(small.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("PIC", f);
  std::fclose(f);
  ASSERT_EQ(truncate(small.c_str(), 3), 0);
  f = std::fopen(big.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_EQ(truncate(big.c_str(), kMaxLinkedPictureBytes + (1 << 20)), 0);  // sparse

  // One string serves all the refused paths, and it must stay empty after each of them.
  std::string bytes;
  for (const std::string& path :
       {fifo, link, dir, big, std::string("/dev/zero"), dir + "/missing"}) {
    EXPECT_FALSE(ReadLocalPictureFile(path, bytes)) << path;
    EXPECT_TRUE(bytes.empty()) << path;
  }
  EXPECT_TRUE(ReadLocalPictureFile(small, bytes));
  EXPECT_EQ(bytes, "PIC");
  // The entries go first because rmdir removes only an empty folder.
  for (const std::string& path : {fifo, link, big, small}) std::remove(path.c_str());
  rmdir(dir.c_str());
}

// Reports success without writing a file, which is enough to see whether and with what a request
// arrives.
class TRecordingDownloader : public IDownloader {
 public:
  TDownloadResult Download(const TDownloadRequest& request) override {
    Requests.push_back(request);
    return {true, false};
  }
  std::vector<TDownloadRequest> Requests;
};

TEST(DownloadService, NothingIsDownloadedWithoutADownloader) {
  TDownloadRequest request;
  request.Host = "example.org";
  request.Path = "/p.png";
  request.TargetFile = "/tmp/x";
  // With no downloader set a request fails. The earlier one is kept and put back at the end,
  // before the fake on the stack goes out of scope.
  IDownloader* previous = SetDownloader(nullptr);
  EXPECT_FALSE(DownloadFile(request).Ok);
  TRecordingDownloader fake;
  SetDownloader(&fake);
  EXPECT_TRUE(DownloadFile(request).Ok);
  ASSERT_EQ(fake.Requests.size(), 1u);
  // The test never sets MaxBytes, so this is the limit that a request carries by default.
  EXPECT_EQ(fake.Requests[0].MaxBytes, kMaxLinkedPictureBytes);
  SetDownloader(previous);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A paragraph's stream with field starts "<k" and ends ">k" (k = entry kind), character-style
// tags "{n}", script tags "^n", note marks "#" and run text; other tags left out.
std::string NoteDump(const TPar& par) {
  std::string s;
  const uint8_t* t = par.Text.Data();
  for (int32_t i = 0; i < par.Text.Count();) {
    // A byte other than 0 is a character. A zero byte opens a tag of kTagSize bytes with its code
    // in the second byte, and stepping by less would read the tag's value as text.
    if (t[i] != 0) {
      s.push_back(static_cast<char>(t[i++]));
      continue;
    }
    const uint8_t code = t[i + 1];
    const uint32_t value = TagValue(t + i);
    if (code == tcFieldStart || code == tcFieldEnd) {
      // A handle that leads to no field prints as 99, so a dangling tag shows in the comparison
      // instead of crashing the test.
      const TField* f = HandleTo<TField>(value);
      s += (code == tcFieldStart ? "<" : ">") + std::to_string(f ? f->EntryType : 99);
    } else if (code == caCharStyle) {
      // Printed as a signed number so that the tag which ends a character style reads {-1}.
      s += "{" + std::to_string(static_cast<int32_t>(value)) + "}";
    } else if (code == caScript) {
      s += "^" + std::to_string(value);
    } else if (code == tcSpecial && value == pcNoteMark) {
      s += "#";
    }
    i += kTagSize;
  }
  return s;
}

// The outer group is left open on purpose; each body appended to it must end with the closing
// brace.
const char kRefStyles[] =
    "{\\rtf1{\\fonttbl{\\f0 Times New Roman;}}{\\stylesheet{\\s0 Normal;}"
    "{\\*\\cs15\\additive\\super Footnote Reference;}{\\*\\cs16\\additive\\super endnote reference;}}";

TEST_F(PostLoadTest, NoteReferencesBecomeFieldsWithTheReferenceStyles) {
  struct TCase {
    const char* Body;
    std::vector<std::string> Dumps;  // main text, then note paragraphs
  };
  // In the dumps kind 3 encloses the reference in the main text, kind 2 the whole note and kind 4
  // the note's own number. The style and superscript start inside the field and are reset behind
  // it by {-1} and ^0. In the last case "^11" is script 1 followed by the text "1".
  const TCase cases[] = {
      // An automatic reference; the note's own number gets a number-mark field.
      {"Text{\\cs15\\super\\chftn}{\\footnote\\pard{\\cs15\\super\\chftn} Note.}\\par}",
       {"Text<3{15}^1#>3{-1}^0", "<2<4{15}^1#>4{-1}^0 Note.>2"}},
      // A custom mark: the field covers the whole superscript mark.
      {"Text{\\cs15\\super ab}{\\footnote\\pard Note.}\\par}", {"Text<3{15}^1ab>3{-1}^0", "<2Note.>2"}},
      // A note number written as superscript text without the mark takes the style.
      {"A{\\cs16\\super\\chftn}{\\footnote\\ftnalt\\pard{\\super 1} Note.}\\par}",
       {"A<3{16}^1#>3{-1}^0", "<2<4{16}^11>4{-1}^0 Note.>2"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Body);
    auto doc = Read(std::string(kRefStyles) + c.Body);
    ASSERT_EQ(doc->ParCount(), static_cast<int32_t>(c.Dumps.size()));
    for (int32_t p = 0; p < doc->ParCount(); ++p) {
      // The dump compares tag by tag, so the stream is first brought into its normal form.
      doc->Par(p)->Normalize();
      EXPECT_EQ(NoteDump(*doc->Par(p)), c.Dumps[static_cast<size_t>(p)]) << p;
      EXPECT_EQ(ParError(*doc->Par(p)), nullptr);
    }
  }
}

// Both reference styles are superscript, and the document's formats for new references must take
// that over.
TEST_F(PostLoadTest, ReferenceFormatsComeFromTheReaderStyles) {
  auto doc = Read(std::string(kRefStyles) + "x\\par}");
  EXPECT_EQ(doc->FootnoteRefFormat[caScript], 1);
  EXPECT_EQ(doc->EndnoteRefFormat[caScript], 1);
  // Without the styles the reference stays as the reader made it.
  auto plain = Read("{\\rtf1 Text{\\super\\chftn}{\\footnote\\pard Note.}\\par}");
  plain->Par(0)->Normalize();
  // No {n} tags appear here, only the superscript that the text itself had.
  EXPECT_EQ(NoteDump(*plain->Par(0)), "Text<3^1#>3^0");
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// The bytes are read as unsigned char; a negative value would print as eight digits and overrun
// the two that b has room for.
std::string HexOf(const std::string& bytes) {
  std::string hex;
  for (unsigned char ch : bytes) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", ch);
    hex += b;
  }
  return hex;
}

// The arguments go into the RTF as they are, so a backslash meant for the instruction must be
// doubled at the RTF level, and again in a C++ literal.
std::string IncludePicture(const std::string& arguments, const std::string& result = "") {
  return "{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE " + arguments + "}{\\fldrslt " + result +
         "}}}";
}

// The picture in the paragraph's first picture tag, or nullptr.
TDocObject* FirstPicture(const TPar& par) {
  // Positions and stream bytes differ because a tag takes several bytes for one position, so
  // StreamOffset is needed to get from the code to its tag.
  for (int32_t i = 0; i < par.Length(); ++i)
    if (par.Codes.Data()[i] == pcPicture)
      return HandleTo<TDocObject>(TagValue(par.Text.Data() + par.StreamOffset(i)));
  return nullptr;
}

// Answers every request with the bytes written to the target file, noting the request and
// the target's mode as the downloader found it.
class TFakeDownloader : public IDownloader {
 public:
  TDownloadResult Download(const TDownloadRequest& request) override {
    Requests.push_back(request);
    struct stat st {};
    // The mode is taken before anything is written, and the mask keeps the permission bits without
    // the file type. A target that does not exist is noted as 0.
    Modes.push_back(::stat(request.TargetFile.c_str(), &st) == 0 ? st.st_mode & 07777 : 0);
    // An empty Answer plays the failed download: the target is left as it was and Ok is false.
    if (!Answer.empty()) WriteFile(request.TargetFile, Answer);
    return {!Answer.empty(), false};
  }
  std::string Answer;
  std::vector<TDownloadRequest> Requests;
  std::vector<uint32_t> Modes;
};

// Keeps the downloader and the download option as they were before the test and restores them in
// TearDown, since both are shared by the whole program. Without this a later test would call a
// downloader that has been destroyed.
class LinkedPictureTest : public PostLoadTest {
 protected:
  void SetUp() override {
    PostLoadTest::SetUp();
    previousDownloader_ = SetDownloader(&downloader_);
    previousOption_ = Options().LoadSave.DnldImgsFromWeb;
  }
  void TearDown() override {
    Options().LoadSave.DnldImgsFromWeb = previousOption_;
    SetDownloader(previousDownloader_);
    PostLoadTest::TearDown();
  }
  const std::string red_ = TTestPng::Solid(4, 3, 0x0000FF);
  const std::string white_ = TTestPng::Solid(4, 3, 0xFFFFFF);
  TTestPngRegistration png_;
  TTestDir dir_;
  TFakeDownloader downloader_;
  IDownloader* previousDownloader_ = nullptr;
  bool previousOption_ = false;
};

// Reading alone brings in the picture; no separate call is needed for local files. In each case
// the field disappears and one picture remains. In the third case the first quoted path cannot be
// read, and the second one supplies the picture.
TEST_F(LinkedPictureTest, BlankPictureIsReplacedByTheLinkedFile) {
  const std::string file = dir_.Path("red.png");
  WriteFile(file, red_);
  const struct {
    std::string arguments;
    std::string result;
  } cases[] = {
      {"\"" + file + "\"", ""},  // the reader's white placeholder
      {"\"file://" + file + "\" \\\\d", ""},
      {"\"" + dir_.Path("missing.png") + "\" \"" + file + "\"", ""},
      {"\"" + file + "\"", "{\\pict\\pngblip " + HexOf(white_) + "}"},
      {"\"" + file + "\"", "x"},  // a character result gives way to the picture
  };
  for (const auto& c : cases) {
    auto doc = Read(IncludePicture(c.arguments, c.result));
    EXPECT_EQ(doc->Fields.Count(), 0) << c.arguments;
    EXPECT_EQ(Dump(*doc)[0], "<c10>|") << c.arguments;
    TDocObject* picture = FirstPicture(*doc->Par(0));
    ASSERT_NE(picture, nullptr) << c.arguments;
    EXPECT_FALSE(IsBlankPicture(*picture)) << c.arguments;
    // A second object would mean that the blank picture was still held by the document.
    EXPECT_EQ(doc->Objects.Count(), 1) << "the replaced picture is freed: " << c.arguments;
    EXPECT_EQ(ParError(*doc->Par(0)), nullptr) << c.arguments;
  }
}

// The colours are swapped against the test before: the result is red and the linked file white. A
// picture that is not blank afterwards must therefore be the one from the result.
TEST_F(LinkedPictureTest, PictureThatIsNotBlankStaysAndTheFieldGoes) {
  const std::string file = dir_.Path("white.png");
  WriteFile(file, white_);
  auto doc = Read(IncludePicture("\"" + file + "\"", "{\\pict\\pngblip " + HexOf(red_) + "}"));
  EXPECT_EQ(doc->Fields.Count(), 0);
  ASSERT_EQ(Dump(*doc)[0], "<c10>|");
  EXPECT_FALSE(IsBlankPicture(*FirstPicture(*doc->Par(0))));
}

// Covers sources that would block, never end, be too large or hold no picture. The field must
// survive with its instruction unchanged.
TEST_F(LinkedPictureTest, UnreadableSourcesLeaveTheFieldWithoutBlocking) {
  ASSERT_EQ(mkfifo(dir_.Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink(dir_.Path("fifo").c_str(), dir_.Path("link").c_str()), 0);
  WriteFile(dir_.Path("big.png"), "");
  ASSERT_EQ(truncate(dir_.Path("big.png").c_str(), kMaxLinkedPictureBytes + (1 << 20)), 0);
  WriteFile(dir_.Path("junk.png"), "not a picture");
  // Downloads are switched on and would succeed, so the empty request list at the end comes from
  // how documents are opened and not from the option.
  Options().LoadSave.DnldImgsFromWeb = true;
  downloader_.Answer = red_;
  for (const std::string& source :
       {dir_.Path("fifo"), dir_.Path("link"), dir_.Path(), dir_.Path("big.png"),
        dir_.Path("junk.png"), std::string("/dev/zero"), std::string("relative.png"),
        std::string("http://example.org/p.png")}) {
    auto doc = Read(IncludePicture("\"" + source + "\""));
    ASSERT_EQ(doc->Fields.Count(), 1) << source;
    EXPECT_EQ(doc->Fields.GetAs<TField>(0)->Instruction, u"INCLUDEPICTURE \"" +
                                                             Utf8ToWide(source) + u"\"")
        << source;
  }
  EXPECT_TRUE(downloader_.Requests.empty()) << "an opened document never downloads";
}

// Fetches with a base address, first with downloads switched off and then on. The two equal
// pictures need a single request, and the hyperlink is made absolute against the same base.
TEST_F(LinkedPictureTest, PastedContentDownloadsAgainstItsBase) {
  const std::string base = "http://example.org/a/page.html";
  downloader_.Answer = red_;
  const std::string rtf = "{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE \"p.png\"}{\\fldrslt }}"
                          "{\\field{\\*\\fldinst INCLUDEPICTURE \"p.png\"}{\\fldrslt }}"
                          "{\\field{\\*\\fldinst HYPERLINK \"sub/x.html\"}{\\fldrslt go}}}";

  Options().LoadSave.DnldImgsFromWeb = false;
  auto off = Read(rtf);
  FetchLinkedPictures(*off, base);
  EXPECT_TRUE(downloader_.Requests.empty());
  int32_t pictures = 0;
  // Counted by field code because the hyperlink is in the same collection and must not be taken
  // for a picture.
  for (int32_t i = 0; i < off->Fields.Count(); ++i)
    if (off->Fields.GetAs<TField>(i)->FieldCode == kFieldIncludePicture) ++pictures;
  EXPECT_EQ(pictures, 2);

  Options().LoadSave.DnldImgsFromWeb = true;
  // Read again, because the first document has already been through FetchLinkedPictures.
  auto on = Read(rtf);
  FetchLinkedPictures(*on, base);
  ASSERT_EQ(downloader_.Requests.size(), 1u) << "the same source is fetched once";
  const TDownloadRequest& request = downloader_.Requests[0];
  EXPECT_EQ(request.Host, "example.org");
  EXPECT_EQ(request.Path, "/a/p.png");
  EXPECT_EQ(request.MaxBytes, kMaxLinkedPictureBytes);
  // The target exists before the download starts, and only its owner can read or write it.
  EXPECT_EQ(downloader_.Modes[0], 0600u);
  // rfind from position 0 tests for a prefix: the file must lie in the temporary folder.
  EXPECT_EQ(request.TargetFile.rfind(TempFolder(), 0), 0u) << request.TargetFile;
  EXPECT_NE(::access(request.TargetFile.c_str(), F_OK), 0) << "deleted at the end";
  // Both picture fields gave way to their pictures, while the hyperlink keeps its field, the only
  // one left.
  EXPECT_EQ(Dump(*on)[0], "<c10><c10>go|");
  ASSERT_EQ(on->Fields.Count(), 1);
  std::u16string target, bookmark, tip;
  ParseHyperlinkInstruction(on->Fields.GetAs<TField>(0)->Instruction, target, bookmark, tip);
  EXPECT_EQ(target, u"http://example.org/a/sub/x.html");
}

// Answer stays empty, so the download fails. The temporary file has to go in this case too, and
// the field remembers the full address, with which it no longer depends on the base.
TEST_F(LinkedPictureTest, FailedDownloadKeepsTheAbsoluteSourceAndLeavesNoFile) {
  Options().LoadSave.DnldImgsFromWeb = true;
  auto doc = Read(IncludePicture("\"p.png\""));
  FetchLinkedPictures(*doc, "http://example.org/a/");
  ASSERT_EQ(downloader_.Requests.size(), 1u);
  EXPECT_NE(::access(downloader_.Requests[0].TargetFile.c_str(), F_OK), 0);
  ASSERT_EQ(doc->Fields.Count(), 1);
  EXPECT_EQ(doc->Fields.GetAs<TField>(0)->Instruction,
            u"INCLUDEPICTURE \"http://example.org/a/p.png\"");
}

TEST_F(LinkedPictureTest, EmptyResultTakesThePictureInFrontOfTheTextAfterIt) {
  const std::string file = dir_.Path("red.png");
  WriteFile(file, red_);
  TDocBuilder b;
  auto* field = new TField(etField, kFieldIncludePicture);
  field->Instruction = u"INCLUDEPICTURE \"" + Utf8ToWide(file) + u"\"";
  // The field opens and closes with nothing between, so there is no placeholder to replace and the
  // picture has to be inserted before "abc".
  b.Par().Open(*field).Close(*field).Text("abc").End();
  TDoc doc(true);
  b.Build(doc);
  doc.Fields.Add(field);
  // The field was added by hand after the build, so the index is marked stale.
  doc.SetFlag(dfFieldIndexStale, true);
  doc.ScanFirstParagraph = kMixed;
  FetchLinkedPictures(doc, "");
  EXPECT_EQ(Dump(doc)[0], "<c10>abc|");
  EXPECT_EQ(doc.Fields.Count(), 0);
  EXPECT_EQ(ParError(*doc.Par(0)), nullptr);
}

// Of 9 rows the outer thirds are rows 0 to 2 and 6 to 8. A black row 4 therefore still counts as
// blank, while row 0 or row 8 does not. A height of 2 checks that a picture too low for three full
// thirds is handled.
TEST_F(LinkedPictureTest, BlankTestLooksAtTheOuterThirds) {
  TBitmap bitmap;
  bitmap.ApplyPixelFormat(pf24bit);
  const struct {
    int32_t width, height, darkRow;  // darkRow -1: all white
    bool blank;
  } cases[] = {
      {6, 9, -1, true}, {6, 9, 4, true},  // the middle third is not looked at
      {6, 9, 0, false}, {6, 9, 8, false},
      {5000, 6, 0, false}, {5000, 2, -1, true},  // drawn at 4000 pixels wide
  };
  for (const auto& c : cases) {
    bitmap.ApplySize(c.width, c.height);
    // Three bytes for each pixel, as set by pf24bit: 255 gives white and 0 black.
    for (int32_t y = 0; y < c.height; ++y)
      std::memset(bitmap.ScanLine(y), y == c.darkRow ? 0 : 255, static_cast<size_t>(c.width) * 3);
    TDocPicture picture;
    auto graphic = std::make_unique<TTestPng>();
    // Each round gives the picture a graphic of its own, since the bitmap is resized and refilled
    // for the next case.
    graphic->Assign(&bitmap);
    picture.Image().Kind = ikPng;
    picture.Image().Picture = std::move(graphic);
    picture.Image().Unloaded = false;
    EXPECT_EQ(IsBlankPicture(picture), c.blank) << c.width << "x" << c.height << " " << c.darkRow;
  }
}

}  // namespace
}  // namespace qv::test
