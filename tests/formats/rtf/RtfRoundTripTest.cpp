// Write, read, write, read and write again: the second and third outputs are the same bytes
// and the two documents read hold the same streams and formats (the first read may
// normalise by design).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "document/model/DocPictures.h"
#include "document/DocBuilder.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "foundation/CodePages.h"
#include "document/structure/TableFixture.h"
#include "document/structure/Tables.h"
#include "formats/rtf/Encrypt.h"
#include "formats/rtf/Loader.h"
#include "formats/rtf/RtfReader.h"

namespace qv::test {
namespace {

// Fixture shared by the tests below. Each test builds a document by hand or loads one from a
// literal, then passes it to RoundTrip, which writes and reads it twice and compares output
// strings as well as the Canonical form of both documents read. Tests that care about particular
// values take the first document read back through a pointer and inspect it themselves, because
// equal outputs alone would not reveal something lost on the very first write.
class RtfRoundTripTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    // Set after the base SetUp so that nothing done there can override it. The picture test turns
    // it on again for itself.
    Options().LoadSave.SuperCmpctSave = false;
  }
  static std::string Rtf(TDoc& doc) { return ToMemory(doc, GetMainTextRange(doc), fcRtf); }
  // Every paragraph as its story, format and stream, with the handles of tags replaced by
  // their code, so that documents with objects of their own compare.
  static std::vector<std::string> Canonical(const TDoc& doc) {
    // Each entry reads "story|format values|stream". The list attribute is left out because it
    // holds a handle, which may differ between two documents with equal lists.
    std::vector<std::string> out;
    for (int32_t p = 0; p < doc.ParCount(); ++p) {
      const TPar& par = *doc.Par(p);
      std::string s = std::to_string(doc.StoryOfParagraph(p)) + "|";
      for (int32_t a = 0; a < kParAttrCount; ++a)
        if (a != paList) s += std::to_string(par.Format[static_cast<size_t>(a)]) + ",";
      s += "|";
      const uint8_t* t = par.Text.Data();
      // The loop has no step of its own: a plain byte advances by one, a tag by kTagSize. A zero
      // byte always opens a tag here, so i must land exactly on tag starts or the values inside a
      // tag would be read as text.
      for (int32_t i = 0; i < par.Text.Count();) {
        if (t[i] != 0) {
          s.push_back(static_cast<char>(t[i++]));
          continue;
        }
        const uint8_t code = t[i + 1];
        s += "<" + std::to_string(code);
        // For these codes the value is content, such as a UTF-16 character, and is compared. Other
        // tags are reduced to their code, so a difference in what they refer to goes unnoticed
        // here and has to be checked by the test itself.
        if (code <= tcUtf16 || code == tcCellEnd) s += ":" + std::to_string(TagValue(t + i));
        s += ">";
        i += kTagSize;
      }
      out.push_back(s);
    }
    return out;
  }
  // The characters of every main-text paragraph as UTF-16, each followed by its format.
  static std::vector<std::u16string> Texts(TDoc& doc) {
    // An empty paragraph still adds an empty string, so comparing two results also compares the
    // number of main-text paragraphs.
    std::vector<std::u16string> out;
    for (int32_t p = 0; p <= doc.MainLastParagraph(); ++p) {
      std::u16string text;
      for (int32_t i = 0; i < doc.ParLength(p); ++i) {
        text.push_back(doc.CharAt(p, i));
        // The character's format (font and character style aside) after it, as text.
        const TCharFormat f = CharFormatAt(doc, TDocPos{p, i + 1});
        for (int32_t a = 1; a < kCharAttrCount; ++a)
          if (a != caCharStyle) text += u"," + Utf8ToWide(std::to_string(f[static_cast<size_t>(a)]));
        text += u";";
      }
      out.push_back(text);
    }
    return out;
  }
  // stable: the first read changes nothing, so the first output equals the second.
  void RoundTrip(TDoc& doc, bool stable, TDoc* read = nullptr) {
    // Asserts in this helper return only from the helper, not from the test that called it, so a
    // caller continues after a failed load and must guard its own accesses. When read is given, it
    // receives the first document read and stays available to the caller; the callers pass a newly
    // made one.
    const std::string first = Rtf(doc);
    TDoc localSecond(true);
    TDoc& second = read ? *read : localSecond;
    ASSERT_TRUE(LoadRtfFromMemory(second, first)) << first;
    const std::string secondOut = Rtf(second);
    TDoc third(true);
    ASSERT_TRUE(LoadRtfFromMemory(third, secondOut)) << secondOut;
    const std::string thirdOut = Rtf(third);
    EXPECT_EQ(secondOut, thirdOut) << first;
    // Passing false for stable drops just this comparison. The second and third outputs must match
    // in any case.
    if (stable) {
      EXPECT_EQ(first, secondOut);
    }
    EXPECT_EQ(Canonical(second), Canonical(third));
  }
};

TEST_F(RtfRoundTripTest, RunsCharactersAndCodePages) {
  TStreamBuilder a;
  // Covers the characters that RTF itself uses as syntax, one byte above 0x7F, and two characters
  // given as UTF-16. The empty last paragraph added below checks that a paragraph without text
  // survives too.
  a.Run("plain ").Attr(caBold, 1).Run("bold").Attr(caBold, 0).Run(" {braces} \\ ").Attr(caItalic, 1)
      .Attr(caUnderline, 1).Run("both").Attr(caItalic, 0).Attr(caUnderline, 0).Special(pcTab).Run("caf\xe9")
      .Utf16(0x4E2D).Utf16(0xFFFD).Special(pcLineBreak).Special(pcNbSpace).Special(pcEmDash).Mark();
  TStreamBuilder b;
  b.Attr(caColor, 0x0000FF).Run("red").Attr(caColor, kAutoColor).Attr(caHighlight, 0x00FFFF).Run(" marked")
      .Attr(caHighlight, kAutoColor).Attr(caSize, 32).Run(" big").Mark();
  auto doc = MakeDoc({a, b, TextPar("")});
  doc->Par(1)->Format[paAlignment] = 3;
  doc->Par(1)->Format[paLeftIndent] = 720;
  RoundTrip(*doc, true);
}

// The document's default language and the language it gives all new text are two values, and
// both come back.
TEST_F(RtfRoundTripTest, DefaultLanguageAndItsCodingStayApart) {
  auto doc = MakeDoc({TextPar("x")});
  // The two languages differ on purpose: were the writer or reader to swap them or use one for
  // both, the checks below would fail.
  doc->DefaultCharFormat[caLanguage] = 1036;
  doc->DefaultLanguage = 1031;
  const std::string rtf = Rtf(*doc);
  // Searching backwards from position 0 can match only at the start, so this tests that the output
  // begins with the given text.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\deflang1036\\deflangcoding1031\r\n{\\fonttbl", 0), 0u) << rtf.substr(0, 80);
  TDoc read(true);
  ASSERT_TRUE(LoadRtfFromMemory(read, rtf));
  EXPECT_EQ(read.DefaultLanguage, 1031);
  EXPECT_EQ(read.DefaultCharFormat[caLanguage], 1036);
  // Without a chosen language nothing is written for it.
  doc->DefaultLanguage = 0;
  EXPECT_EQ(Rtf(*doc).find("deflangcoding"), std::string::npos);
}

TEST_F(RtfRoundTripTest, TablesWithMergedCells) {
  auto doc = std::make_unique<TDoc>(true);
  TTableBuilder b;
  b.Text("before");
  // The reference is used up before the next call to Row, which may move the rows the builder
  // holds.
  TTableRow& row = b.Row(100, {1100, 2100, 3100});
  // The first column is merged downwards: the upper cell is both the start and a member of the
  // merge, the lower one a member only. Both rows use the same edges, so the merged cells line up.
  row.Cells[0].MergeFirst = row.Cells[0].MergeMember = 1;
  row.Cells[2].BackColor = 0x00FF00;
  b.Row(100, {1100, 2100, 3100}).Cells[0].MergeMember = 1;
  b.Text("after");
  b.Build(*doc);
  RoundTrip(*doc, true);
}

TEST_F(RtfRoundTripTest, CellPaddingsInTheCommonWritersConvention) {
  // \clpadt is the left padding and \clpadl the top one; a padding not set is not written.
  TDoc doc(true);
  // Each cell sets one padding only, 108 in the first and 36 in the second, so a mix-up of sides
  // or cells shows in the checks.
  ASSERT_TRUE(LoadRtfFromMemory(doc, "{\\rtf1\\trowd\\clpadft3\\clpadt108\\cellx2000\\clpadfl3\\clpadl36"
                                     "\\cellx4000\\pard\\intbl A\\cell B\\cell\\row}"));
  const TTableRow* row = GetRowFormat(doc, 0);
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->CellCount, 2);
  EXPECT_EQ(row->Cells[0].PaddingLeft, 108);
  EXPECT_EQ(row->Cells[0].PaddingTop, kMixed);
  EXPECT_EQ(row->Cells[1].PaddingTop, 36);
  EXPECT_EQ(row->Cells[1].PaddingLeft, kMixed);
  const std::string rtf = Rtf(doc);
  EXPECT_NE(rtf.find("\\clpadft3\\clpadt108\\cellx2000"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\clpadfl3\\clpadl36\\cellx4000"), std::string::npos) << rtf;
  // This is the smallest int32_t in decimal; it must not turn up in the output as the number of an
  // unset padding.
  EXPECT_EQ(rtf.find("-2147483648"), std::string::npos) << rtf;
  RoundTrip(doc, true);
}

TEST_F(RtfRoundTripTest, FieldsBookmarksAndNotes) {
  auto* link = new TField(etField, 88);
  // The quotes and braces matter: unescaped braces would open and close groups inside the
  // instruction.
  link->Instruction = u"HYPERLINK \"http://example.com/{x}\"";
  auto* mark = new TField(etBookmark);
  mark->Instruction = u"place";
  auto* foot = new TField(etNoteReference);
  auto* footText = new TField(etNoteText);
  // The reference in the main text and the text of the note point at each other by handle, so both
  // links have to be set.
  foot->NoteText = footText->Handle();
  footText->RefMark = foot->Handle();
  foot->Automatic = 1;
  TStreamBuilder main;
  // The bookmark encloses the whole link, which tests nested fields; the note reference follows as
  // a separate field holding just the note mark.
  main.Run("see ").FieldStart(*mark).FieldStart(*link).Run("here").FieldEnd(*link).FieldEnd(*mark).Run(" note")
      .FieldStart(*foot).Special(pcNoteMark).FieldEnd(*foot).Mark();
  TStreamBuilder ft;
  ft.FieldStart(*footText).Special(pcNoteMark).Run(" the note").FieldEnd(*footText).Mark();
  auto doc = std::make_unique<TDoc>(true);
  // The counts divide the paragraphs among the stories in order: here one for the main text, then
  // one for the note. They must add up to the paragraphs given.
  SetParagraphs(*doc, {main, ft}, {1, 1, 0, 0});
  for (TField* f : {link, mark, foot, footText}) doc->Fields.Add(f);
  // The fields were put into the list directly, so the index over them is marked for rebuilding.
  doc->SetFlag(dfFieldIndexStale, true);
  RoundTrip(*doc, true);
}

// A locked field is written with \fldlock and read back locked; its instruction, escapes
// included, comes back as it was.
TEST_F(RtfRoundTripTest, LockedFieldsAndTheirInstructions) {
  auto* locked = new TField(etField, kFieldDate);
  // As stored, this has single backslashes, each of which must be escaped in RTF. The two
  // instructions also differ in the space after the @ switch, and each must keep its own spelling.
  locked->Instruction = u"DATE \\@\"yyyy\\-MM\\-dd\"";
  locked->Locked = 1;
  auto* open = new TField(etField, kFieldDate);
  open->Instruction = u"DATE \\@ \"d MMMM\"";
  TStreamBuilder main;
  main.FieldStart(*locked).Run("2024-03-15").FieldEnd(*locked).Run(" ").FieldStart(*open).Run("5 March")
      .FieldEnd(*open).Mark();
  auto doc = std::make_unique<TDoc>(true);
  SetParagraphs(*doc, {main}, {1, 0, 0, 0});
  for (TField* f : {locked, open}) doc->Fields.Add(f);
  doc->SetFlag(dfFieldIndexStale, true);
  EXPECT_NE(Rtf(*doc).find("{\\field\\fldlock{\\*\\fldinst"), std::string::npos);
  TDoc read(true);
  RoundTrip(*doc, true, &read);
  // Must hold before the fields are fetched by index. They are expected in the order of the text,
  // the locked one first.
  ASSERT_EQ(read.Fields.Count(), 2);
  const auto* first = read.Fields.GetAs<TField>(0);
  const auto* second = read.Fields.GetAs<TField>(1);
  EXPECT_EQ(first->Locked, 1);
  EXPECT_EQ(first->Instruction, locked->Instruction);
  EXPECT_EQ(second->Locked, 0);
  EXPECT_EQ(second->Instruction, open->Instruction);
}

TEST_F(RtfRoundTripTest, ListsAndParagraphFormats) {
  auto doc = MakeDoc({TextPar("one"), TextPar("two"), TextPar("three"), TextPar("plain")});
  auto* simple = new TAutoList;
  simple->Levels[0].NumberFormat = 0;
  // The length is given because the text starts with a zero character, which would otherwise end
  // the literal. That character stands for the number of level 0.
  simple->Levels[0].Text = std::u16string(u"\0.", 2);
  auto* outline = new TAutoList;
  outline->Simple = 0;
  for (int32_t l = 0; l < kListLevelCount; ++l) {
    outline->Levels[static_cast<size_t>(l)].NumberFormat = l % 2 == 0 ? 4 : 23;
    // The level's own index is the placeholder character: level 3 gets U+0003 followed by a
    // closing parenthesis.
    outline->Levels[static_cast<size_t>(l)].Text = std::u16string(1, static_cast<char16_t>(l)) + u")";
  }
  doc->Lists.Add(simple);
  doc->Lists.Add(outline);
  for (int32_t p = 0; p < 3; ++p) {
    TParFormat& f = doc->Par(p)->Format;
    // Paragraph 0 uses the simple list, 1 and 2 the outline, and paragraph 2 sits on level 1 of
    // it. The fourth paragraph has no list and carries a negative space before instead.
    f[paList] = static_cast<int32_t>((p == 0 ? simple : outline)->Handle());
    f[paListLevel] = p == 2 ? 1 : 0;
    f[paLeftIndent] = 720;
    f[paFirstIndent] = -360;
    MakeLabelPar(*doc->Par(p), "1.", 0);
  }
  doc->Par(3)->Format[paSpaceBefore] = -20;
  doc->Par(3)->Format[paKeepNext] = 1;
  // Only a simple list names itself: readers take a list without the word as an outline.
  EXPECT_EQ(Rtf(*doc).find("\\listsimple0"), std::string::npos);
  // Labels are made by list numbering after a load, which these documents do not run.
  TDoc read(true);
  // Not stable, since the first output comes from paragraphs with labels and the second from a
  // document that has none.
  RoundTrip(*doc, false, &read);
  ASSERT_EQ(read.Lists.Count(), 2);
  EXPECT_TRUE(static_cast<TAutoList*>(read.Lists.Get(0))->IsSimple());
  EXPECT_FALSE(static_cast<TAutoList*>(read.Lists.Get(1))->IsSimple());
  EXPECT_EQ(static_cast<TAutoList*>(read.Lists.Get(1))->Levels[1].NumberFormat, 23);
}

TEST_F(RtfRoundTripTest, PicturesAndObjects) {
  Options().LoadSave.SuperCmpctSave = true;  // native pictures
  // The length is explicit because of the zero bytes: 8 of signature, 4 of chunk length, 4 of
  // chunk name, then width 2 and height 3 in 4 bytes each, 24 in all.
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03", 24);
  const std::string jpeg = "\xff\xd8\xff\xe0jpeg bytes";
  auto doc = std::make_unique<TDoc>(true);
  // Objects are added in the order of the calls, which is the order the checks at the end rely on.
  auto add = [&](TDocObject* object, const std::string& bytes, uint8_t kind) {
    object->Image().StoreData("", bytes.data(), bytes.size());
    object->Image().Kind = kind;
    doc->Objects.Add(object);
    return object;
  };
  TDocObject* scaled = add(new TDocObject, png, ikPng);
  scaled->Format.Width = 1500;
  scaled->Format.Height = 700;
  scaled->Format.ScaleX = 50;
  scaled->Format.ScaleY = 120;
  scaled->Format.SetProperty(spidFillColor, 0x00FF00);
  TDocObject* photo = add(new TDocObject, jpeg, ikJpeg);
  photo->Format.Width = 300;
  photo->Format.Height = 200;
  auto* ole = static_cast<TDocOLEObject*>(add(new TDocOLEObject, png, ikPng));
  ole->ObjectKind = 2;
  // The braces here and the backslash in the object name have to come out escaped, as the expected
  // text at the end shows.
  ole->ClassName = "Sheet.{8}";
  ole->ObjectName = "Data \\1";
  ole->NativeData = std::string("\0\x01\xff", 3);
  ole->Format.Width = ole->Format.Height = 720;
  SetParagraphs(*doc,
                {TStreamBuilder().Run("a").Picture(*scaled).Run("b").Picture(*photo).Mark(),
                 TStreamBuilder().Object(*ole).Mark()},
                {2, 0, 0, 0});
  TDoc read(true);
  RoundTrip(*doc, true, &read);
  // The pictures come back with their kinds, bytes and formats.
  std::vector<TDocObject*> objects;
  for (int32_t i = 0; i < read.Objects.Count(); ++i) objects.push_back(static_cast<TDocObject*>(read.Objects.Get(i)));
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0]->Image().Kind, ikPng);
  EXPECT_EQ(objects[0]->Image().ReadData(), png);
  EXPECT_TRUE(objects[0]->Format.Equals(scaled->Format));
  EXPECT_EQ(objects[1]->Image().Kind, ikJpeg);
  EXPECT_EQ(objects[1]->Image().ReadData(), jpeg);
  EXPECT_TRUE(objects[1]->Format.Equals(photo->Format));
  // The object keeps its kind, names, data and picture.
  const std::string again = Rtf(read);
  // ObjectKind 2 gives \objlink, and the native data is written as hex, two digits a byte. The
  // goal sizes are the 720 twips set above; 720 twips are half an inch, or 12.7 mm, hence 1270 in
  // hundredths of a millimetre. The picture data starts with the first four bytes of the PNG
  // signature.
  EXPECT_NE(again.find("{\\object\\objlink{\\*\\objclass Sheet.\\{8\\}}{\\*\\objname Data \\\\1}{\\*\\objdata 0001ff}"
                       "{\\result{\\pict\\pngblip\\picw1270\\pich1270\\picwgoal720\\pichgoal720 89504e47"),
            std::string::npos)
      << again;
}

TEST_F(RtfRoundTripTest, SectionsWithColumnsAndHeaders) {
  auto doc = std::make_unique<TDoc>(true);
  // A new document already has its first section, so only the second is created and added.
  TSection* first = doc->SectionAt(0);
  auto* second = new TSection(doc.get());
  second->Format.ColumnCount = 2;
  second->PageSetup.MarginLeft = 1000;
  first->Format.BreakKind = sbOddPage;
  first->PageSetup.SuppressEndnotes = 1;
  auto* header = new TField(etHeaderFooterText);
  TStreamBuilder h;
  h.FieldStart(*header).Run("head ").Utf16(0x0416).FieldEnd(*header).Mark();
  // The first paragraph ends with the break of the first section, leaving the next one to the
  // second. The last count places the header paragraph in a story of its own, outside the two of
  // the main text.
  SetParagraphs(*doc, {BreakPar("first", *first), TextPar("second"), h}, {2, 0, 0, 1});
  doc->Sections.Add(second);
  doc->Fields.Add(header);
  // The header belongs to the first section through this handle; slot 1 is the one read back
  // below.
  first->HeaderFooters[1] = header->Handle();
  doc->SetFlag(dfFieldIndexStale, true);
  doc->SetFlag(dfSectionIndexStale, true);
  // The header's Cyrillic letter comes back as a byte of the font's code page.
  TDoc read(true);
  RoundTrip(*doc, false, &read);
  ASSERT_EQ(read.SectionCount(), 2);
  EXPECT_EQ(read.SectionAt(1)->Format.ColumnCount, 2);
  EXPECT_EQ(read.SectionAt(1)->PageSetup.MarginLeft, 1000);
  EXPECT_EQ(read.SectionAt(0)->Format.BreakKind, sbOddPage);
  EXPECT_NE(read.SectionAt(0)->HeaderFooter(1), nullptr);
  EXPECT_EQ(read.SectionAt(0)->PageSetup.SuppressEndnotes, 1);
  // The setting must not carry over from the first section to the next.
  EXPECT_EQ(read.SectionAt(1)->PageSetup.SuppressEndnotes, 0);
}

// Random paragraphs of runs with attribute changes, escapes, high bytes, UTF-16 characters
// and special characters; QV_RTF_ROUNDS and QV_RTF_SEED run more or other documents.
TEST_F(RtfRoundTripTest, RandomDocumentsAreStableAfterTheirFirstRead) {
  const char* roundsText = std::getenv("QV_RTF_ROUNDS");
  const char* seedText = std::getenv("QV_RTF_SEED");
  const int rounds = roundsText ? std::atoi(roundsText) : 40;
  uint32_t seed = seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 4711;
  // A small linear congruential generator, repeatable for a given seed; unsigned overflow is part
  // of it. The upper 16 bits are used because the low ones repeat quickly. The result lies in 0 to
  // n - 1, and n must not be zero. With seed 4711 the first step gives 26701, and 26701 % 4 is 1,
  // so the first document has two paragraphs.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  static const uint8_t kSpecials[] = {pcTab, pcLineBreak, pcNbSpace, pcNbHyphen, pcEmDash, pcEnDash, pcOptHyphen, pcPageBreak};
  static const int32_t kAttrs[] = {caBold, caItalic, caUnderline, caStrike, caSmallCaps, caSize, caScript, caSpacing, caColor};
  for (int round = 0; round < rounds; ++round) {
    std::vector<TStreamBuilder> pars;
    const uint32_t count = 1 + next(4);
    for (uint32_t p = 0; p < count; ++p) {
      TStreamBuilder b;
      // Zero pieces are possible and give an empty paragraph.
      const uint32_t pieces = next(12);
      for (uint32_t k = 0; k < pieces; ++k) {
        // Cases 3 and 4 both fall to the default, so two pieces in five change an attribute.
        switch (next(5)) {
          case 0: {
            std::string text;
            const uint32_t n = 1 + next(8);
            for (uint32_t i = 0; i < n; ++i) {
              static const char kChars[] = "abc XYZ{}\\;09";
              // About one character in six is a byte from 0xC0 to 0xDF. The others include spaces
              // and digits, which could be taken for the end or the number of a control word
              // written just before them. The - 1 keeps the terminating zero out.
              text.push_back(next(6) == 0 ? static_cast<char>(0xC0 + next(32)) : kChars[next(sizeof kChars - 1)]);
            }
            b.Run(text);
            break;
          }
          case 1: {
            // Letters of the Cyrillic, Greek, Central European and Arabic code pages, and
            // characters of no 8-bit code page.
            static const char16_t kBases[] = {0x0400, 0x0391, 0x0100, 0x0621, 0x4E00};
            static const uint32_t kSpans[] = {0x60, 0x39, 0x80, 0x2A, 0x5000};
            // This k hides the loop's counter and picks a base with its span: index 1 gives 0x0391
            // to 0x03C9. Both arrays must keep the same order and length.
            const uint32_t k = next(5);
            b.Utf16(static_cast<char16_t>(kBases[k] + next(kSpans[k])));
            break;
          }
          case 2: b.Special(kSpecials[next(sizeof kSpecials)]); break;
          default: {
            const int32_t a = kAttrs[next(sizeof kAttrs / sizeof kAttrs[0])];
            int32_t v = static_cast<int32_t>(next(2));
            // Replaces the 0 or 1 drawn above where the attribute needs another range: even sizes
            // from 16 to 34, script 0 to 2, spacing -20 to 19.
            if (a == caSize) v = 16 + 2 * static_cast<int32_t>(next(10));
            if (a == caScript) v = static_cast<int32_t>(next(3));
            if (a == caSpacing) v = static_cast<int32_t>(next(40)) - 20;
            if (a == caColor) v = next(2) ? 0x0000FF : kAutoColor;
            b.Attr(a, v);
            break;
          }
        }
      }
      b.Mark();
      pars.push_back(b);
    }
    auto doc = MakeDoc(pars);
    SCOPED_TRACE("round " + std::to_string(round));
    TDoc read(true);
    RoundTrip(*doc, false, &read);
    // The streams may differ after the first read, but the characters and their formats may not.
    EXPECT_EQ(Texts(read), Texts(*doc));
    // Stops at the first failing round, so the trace names that round and the log is not flooded
    // by later ones.
    if (HasFailure()) break;
  }
}

TEST_F(RtfRoundTripTest, EncryptedDocumentReopensWithItsPassword) {
  auto doc = MakeDoc({TStreamBuilder().Run("secret ").Attr(caBold, 1).Run("bold").Attr(caBold, 0).Run(" text").Mark(),
                      TextPar("second")});
  const std::string password = "pass word";
  // Gives a view of the string's bytes without copying them, so the string must outlive the use of
  // the span.
  const auto bytes = [](const std::string& s) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  // The document holds the encrypted form of the password; the plain one is supplied later through
  // the dialog.
  doc->Password = EncryptionManager().EncryptText(bytes(password));
  doc->FileName = Path("doc.cod");
  ASSERT_EQ(ToFile(*doc, GetMainTextRange(*doc), fcEncrypted, soCopy), 0);
  TDocOpeningOptions options;
  options.FileName = doc->FileName;
  options.Format = fcEncrypted;
  {
    TScriptedDialogs dialogs;
    dialogs.Answer(password);
    TDoc reopened(true);
    ASSERT_TRUE(Load(reopened, options));
    // The loader gives the document a creation time; the rest is the same.
    const auto fromBody = [](const std::string& rtf) { return rtf.substr(rtf.find("\\fet")); };
    EXPECT_EQ(fromBody(Rtf(reopened)), fromBody(Rtf(*doc)));
  }
  {
    TScriptedDialogs dialogs;
    dialogs.CheckUsed = false;
    // The first answer is wrong in its last letter only, and the second gives no password at all,
    // so the load must fail.
    dialogs.Answer("pass wore").Answer(std::nullopt);
    TDoc wrong(true);
    options.Format = fcEncrypted;
    EXPECT_FALSE(Load(wrong, options));
  }
}

}  // namespace
}  // namespace qv::test
