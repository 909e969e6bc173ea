/*
 * Checks the helper functions a document reader calls while and after it reads: field
 * instructions, style numbers and inheritance, bookmarks that carry settings, lists, languages,
 * paths and paragraph buffers. Most tests build the model by hand in a load's document, call one
 * helper on the load's context, and look at what changed. Parsed fields go into both the
 * document's fields and the context's open fields, and closing empties the second list. The
 * bookmark helpers find their mark by name, take its data and remove it. Style numbers from the
 * file become list indexes before inheritance is resolved.
 */
#include "formats/rtf/ReaderSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "LoaderTestSupport.h"
#include "document/structure/FieldIndex.h"

namespace qv::test {
namespace {

class ReaderSupportTest : public LoadFixture {
 protected:
  // googletest builds the fixture anew for each test, so fields, styles and flags set on this load
  // don't reach the next test.
  TFileLoad load{"/fields.rtf"};
  TEditStandIns edit;
};

TEST_F(ReaderSupportTest, FieldInstructions) {
  // With kFieldCodeFromName the first word decides the field; with an explicit code that word is
  // replaced, so "SEITE" fails by name but becomes "PAGE" when kFieldPage is passed. Outer spaces
  // go while inner ones stay, and localized switches turn into their English form, except inside
  // quotes.
  const struct {
    std::u16string instruction;
    uint8_t code;
    bool skipIndex;
    int32_t field;  // -1: no field
    std::u16string result;
  } cases[] = {
      {u"page", kFieldCodeFromName, false, kFieldPage, u"PAGE"},
      {u"  page  \\* MERGEFORMAT ", kFieldCodeFromName, false, kFieldPage, u"PAGE  \\* MERGEFORMAT"},
      {u"SEITE \\* FORMATVERBINDEN", kFieldCodeFromName, false, -1, u""},
      {u"SEITE \\* FORMATVERBINDEN", kFieldPage, false, kFieldPage, u"PAGE \\* MERGEFORMAT"},
      {u"PAGE \\* arabe", kFieldCodeFromName, false, kFieldPage, u"PAGE \\* ARABIC"},
      {u"DATE \\@ \"ARABE\" \\* Arábigo", kFieldCodeFromName, false, kFieldDate,
       u"DATE \\@ \"ARABE\" \\* ARABIC"},
      {u"\x01\x02\x1F", kFieldCodeFromName, false, -1, u""},
      {u"", kFieldCodeFromName, false, -1, u""},
      {u"xe \"entry\"", kFieldCodeFromName, false, kFieldIndexEntry, u"XE \"entry\""},
      {u"XE \"entry\"", kFieldCodeFromName, true, -1, u""},
      {u"TOC \\o", kFieldCodeFromName, true, -1, u""},
      {u"EX \"entry\"", kFieldCodeFromName, false, kFieldIndexEntry, u"XE \"entry\""},
      {u"E \"entry\"", kFieldCodeFromName, false, kFieldIndexEntry, u"XE \"entry\""},
      {u"= 2+3", kFieldCodeFromName, false, 34, u"= 2+3"},
      {u"? x", kFieldCodeFromName, false, -1, u""},
      {u"ARABE", kFieldCodeFromName, false, -1, u""},  // the first word is never a switch
      {u"HYPER\tLINK x", kFieldCodeFromName, false, -1, u""},
      {u"hyperlink \"http://a\"\x07", kFieldCodeFromName, false, kFieldHyperlink,
       u"HYPERLINK \"http://a\""},
  };
  for (const auto& c : cases) {
    // Accepted fields pile up in the same document from case to case, so a refusal is checked
    // against the count just before the call, not against zero.
    const int32_t before = load.doc.Fields.Count();
    TField* field = ParseFieldInstruction(load.context, c.instruction, c.code, c.skipIndex);
    if (c.field < 0) {
      EXPECT_EQ(field, nullptr);
      EXPECT_EQ(load.doc.Fields.Count(), before);
      continue;
    }
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->FieldCode, c.field);
    EXPECT_EQ(field->Instruction, c.result);
    EXPECT_EQ(field->EntryType, etField);
    EXPECT_TRUE(load.doc.Fields.Contains(field));
    EXPECT_TRUE(load.context.OpenFields.Contains(field));
  }
  // The header/footer target of a paste drops index entries and tables of contents.
  load.doc.SetFlag(dfPasteHeaderFooter, true);
  // The skipIndex argument is false here, so it is the document flag alone that refuses the entry.
  EXPECT_EQ(ParseFieldInstruction(load.context, u"XE \"a\"", kFieldCodeFromName, false), nullptr);
  EXPECT_NE(ParseFieldInstruction(load.context, u"PAGE", kFieldCodeFromName, false), nullptr);
}

TEST_F(ReaderSupportTest, OpenFieldsAtTheParagraphStartAndClosing) {
  TPar& par = *load.context.CurrentParagraph;
  // A tag takes bytes in Text but no character position, so a field opened behind it still counts
  // as being at the paragraph start.
  AppendTag(par.Text, caBold, 1);
  TField* first = ParseFieldInstruction(load.context, u"PAGE", kFieldCodeFromName, false);
  EXPECT_TRUE(IsFieldAtParagraphStart(*first, load.context));
  par.Text.AppendBuffer("ab", 2);
  par.Codes.AppendBuffer("ab", 2);
  TField* second = ParseFieldInstruction(load.context, u"DATE", kFieldCodeFromName, false);
  // The offset counts characters: "ab" gives 2, although Text also holds the bytes of the bold
  // tag.
  EXPECT_EQ(second->Start.Offset, 2);
  EXPECT_FALSE(IsFieldAtParagraphStart(*second, load.context));
  // A dropped entry is set to nullptr by its reader; closing ends the rest, last first.
  load.doc.Fields.Put(load.doc.Fields.IndexOf(second), nullptr);
  load.context.OpenFields.Put(load.context.OpenFields.IndexOf(second), nullptr);
  delete second;
  CloseOpenFields(load.context);
  EXPECT_EQ(load.context.OpenFields.Count(), 0);
  EXPECT_EQ(load.doc.Fields.Count(), 1);
  // The end mark is the last tag of the text: byte 1 holds its code, and its value is the handle
  // of the field it closes.
  const uint8_t* end = par.Text.Data() + par.Text.Count() - kTagSize;
  EXPECT_EQ(end[1], tcFieldEnd);
  EXPECT_EQ(TagValue(end), first->Handle());
}

TEST_F(ReaderSupportTest, StyleNumbersTogglesAndCycles) {
  TStyleList styles(&load.doc);
  auto add = [&](int32_t number, int32_t basedOn, int32_t bold) {
    auto s = std::make_unique<TStyle>(&styles);
    s->SourceNumber = number;
    s->BasedOn = basedOn;
    s->CharDiff = MixedCharFormat();
    s->CharDiff[caBold] = bold;
    // NextStyle starts as a number from the file, while BasedOn is already an index into the list.
    s->NextStyle = number;
    return styles.Add(std::move(s));
  };
  add(10, -1, 1);       // 0: bold on
  add(20, 0, 129);      // 1: the opposite of its base: off
  add(10, 1, 129);      // 2: the opposite of 1 (resolved first): on; number 10 again
  add(30, -1, 129);     // 3: no base: the opposite of the default
  add(40, 5, 129);      // 4 -> 5 -> 4: a cycle
  add(50, 4, kMixed);   // 5
  add(60, 99, 129);     // 6: a base outside the list
  add(70, 7, 129);      // 7: based on itself
  EXPECT_EQ(FindStyleByNumber(styles, 10), 2);  // the last match wins
  EXPECT_EQ(FindStyleByNumber(styles, 11), 0);
  const TStyleNumberMap map(styles);
  // An absent number such as 11 gives 0, the same answer as a match on the first style, and the
  // map must agree with the plain search on this too.
  for (int32_t n : {10, 11, 20, 70, -1}) EXPECT_EQ(map.Find(n), FindStyleByNumber(styles, n)) << n;

  TStyleList* own = load.doc.Styles;
  // The helpers work on the document's own style list, so the local one is lent to it and taken
  // back before it goes out of scope.
  load.doc.Styles = &styles;
  RemapNextStyles(load.context);
  ResolveStyleInheritance(load.context);
  load.doc.Styles = own;
  // Flips the lowest bit of the default, so 0 gives 1. Style 4 ends here as well: its base 5 says
  // nothing about bold and has lost its own base.
  const int32_t notDefault = (DefaultCharFormat()[caBold] ^ 1) & 0x7F;
  const int32_t bold[] = {1, 0, 1, notDefault, notDefault, kMixed, notDefault, notDefault};
  for (int32_t i = 0; i < styles.Count(); ++i) {
    EXPECT_EQ(styles[i].CharDiff[caBold], bold[i]) << i;
    EXPECT_EQ(styles[i].ParDiff[paStyle], i);
  }
  // Number 10 belongs to styles 0 and 2, and the last match wins, so style 0 now points to 2.
  EXPECT_EQ(styles[0].NextStyle, 2);
  EXPECT_EQ(styles[1].NextStyle, 1);
  // Every chain ends now: walking from 4, the link 5 -> 4 closed the cycle and was cut.
  EXPECT_EQ(styles[4].BasedOn, 5);
  EXPECT_EQ(styles[5].BasedOn, -1);
  EXPECT_EQ(styles[6].BasedOn, -1);
  EXPECT_EQ(styles[7].BasedOn, -1);
}

TEST_F(ReaderSupportTest, CaretAndWritingTargetBookmarks) {
  // The name is split at its underscores, and the empty part before the first one counts:
  // "_CursorPos_3_14" has four parts, "_CursorPos_7" three. A part that is no number reads as 0,
  // so "x_2" still gives offset 2.
  const struct {
    const char* name;
    int32_t caretPar, caretOffset, unit, target, relative;
  } cases[] = {
      {"_CursorPos_3_14", 3, 14, 0, 0, 0},
      {"_CursorPos_7", 0, 0, 0, 0, 0},  // three parts: no caret, removed all the same
      {"_CursorPos_x_2", 0, 2, 0, 0, 0},
      {"_WritingTarget_2_500_100", 0, 0, 2, 500, 100},
      {"_WritingTarget_2_500", 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh load, since reading removes the bookmark and leaves its values in
    // the context and document. The fcDoc format is what makes the helper act.
    TFileLoad one{"/caret.doc", fcDoc};
    auto* mark = new TField(etBookmark);
    mark->Instruction = std::u16string(c.name, c.name + std::strlen(c.name));
    one.doc.Fields.Add(mark);
    TStreamBuilder b;
    b.Run("a").FieldStart(*mark).Run("b").FieldEnd(*mark).Mark();
    SetParagraphs(one.doc, {b}, {1, 0, 0, 0});
    // The field and paragraphs were put in directly, so the index is marked stale before a
    // bookmark is looked up by name.
    one.doc.SetFlag(dfFieldIndexStale, true);
    ReadCaretBookmarks(one.context);
    EXPECT_EQ(one.context.CaretParagraph, c.caretPar) << c.name;
    EXPECT_EQ(one.context.CaretOffset, c.caretOffset) << c.name;
    EXPECT_EQ(one.doc.WritingTargetUnit, c.unit) << c.name;
    EXPECT_EQ(one.doc.WritingTarget, c.target) << c.name;
    EXPECT_EQ(one.doc.WritingTargetRelativeTo, c.relative) << c.name;
    EXPECT_EQ(one.doc.Fields.Count(), 0) << c.name;
    EXPECT_FALSE(BookmarkExists(one.doc, c.name, nullptr)) << c.name;
    EXPECT_EQ(one.doc.Par(0)->Length(), 3) << c.name;  // the text stays
  }
  // Other formats keep such bookmarks.
  auto* mark = new TField(etBookmark);
  mark->Instruction = u"_CursorPos_1_1";
  load.doc.Fields.Add(mark);
  TStreamBuilder b;
  b.FieldStart(*mark).Run("x").FieldEnd(*mark).Mark();
  SetParagraphs(load.doc, {b}, {1, 0, 0, 0});
  load.doc.SetFlag(dfFieldIndexStale, true);
  ReadCaretBookmarks(load.context);
  EXPECT_EQ(load.doc.Fields.Count(), 1);
}

TEST_F(ReaderSupportTest, PictureBulletsComeFromTheirBookmark) {
  auto* pic0 = new TDocObject();
  auto* pic1 = new TDocObject();
  load.doc.Objects.Add(pic0);
  load.doc.Objects.Add(pic1);
  auto* mark = new TField(etBookmark);
  mark->Instruction = u"_PictureBullets";
  load.doc.Fields.Add(mark);
  TStreamBuilder b0, b1;
  b0.Run("t").Mark();
  // A picture's index is its place inside the bookmark: pic0 is 0, pic1 is 1.
  b1.FieldStart(*mark).Picture(*pic0).Picture(*pic1).FieldEnd(*mark).Mark();
  SetParagraphs(load.doc, {b0, b1}, {2, 0, 0, 0});
  load.doc.SetFlag(dfFieldIndexStale, true);
  auto* list = new TAutoList();
  list->Simple = 0;
  list->Levels[0].HasPictureIndex = 1;
  // Levels 0 and 3 name the pictures in reverse order, so a helper that handed them out level by
  // level would fail.
  list->Levels[0].PictureIndex = 1;
  list->Levels[3].HasPictureIndex = 1;
  list->Levels[3].PictureIndex = 0;
  list->Levels[4].HasPictureIndex = 1;
  list->Levels[4].PictureIndex = 2;  // beyond the pictures: nothing
  load.doc.Lists.Add(list);
  ApplyPictureBullets(load.context);
  EXPECT_EQ(list->Levels[0].PictureBullet, pic1->Handle());
  EXPECT_EQ(list->Levels[3].PictureBullet, pic0->Handle());
  EXPECT_EQ(list->Levels[4].PictureBullet, 0u);
  EXPECT_FALSE(BookmarkExists(load.doc, "_PictureBullets", nullptr));
  EXPECT_EQ(Dump(load.doc)[1], "|");  // the holder text went with its bookmark
}

TEST_F(ReaderSupportTest, ListsLanguagesAndPaths) {
  auto* a = new TAutoList();
  a->ListId = 5;
  auto* b = new TAutoList();
  b->ListId = 5;
  load.doc.Lists.Add(a);
  load.doc.Lists.Add(b);
  EXPECT_TRUE(RegisterListParagraph(load.doc, 5, 2));
  EXPECT_EQ(b->OverrideNumbers, std::vector<int32_t>{2});  // the last list with the id
  EXPECT_TRUE(a->OverrideNumbers.empty());
  EXPECT_FALSE(RegisterListParagraph(load.doc, 6, 1));

  // Zero gives the default language, 7 and 255 get 1024 added (7 + 1024 = 1031), and a full id
  // such as 1036 passes unchanged.
  EXPECT_EQ(MapWordLanguageId(0), DefaultCharFormat()[caLanguage]);
  EXPECT_EQ(MapWordLanguageId(7), 1031);
  EXPECT_EQ(MapWordLanguageId(255), 1279);
  EXPECT_EQ(MapWordLanguageId(1036), 1036);

  // Backslashes become slashes and each run shrinks to one, at the start too; a trailing slash
  // stays.
  const struct {
    const char* in;
    const char* out;
  } paths[] = {{"a\\b\\\\c", "a/b/c"}, {"//server/x", "/server/x"}, {"a///b/", "a/b/"},
               {"", ""},              {"\\\\\\", "/"}};
  for (const auto& p : paths) EXPECT_EQ(NormalizePathSlashes(p.in), p.out) << p.in;
}

// A finished paragraph's text and codes move into blocks of their exact size, a kept block
// of a closed document's paragraph where one of the size is there; the block they grew in
// serves the next paragraph.
TEST_F(ReaderSupportTest, SpareBuffersGiveParagraphsExactBlocks) {
  // Blocks kept from earlier tests could be handed out instead of the one prepared here, so the
  // cache is emptied first.
  FreeParBlockCache();
  TPar* closed = GetPar(nullptr);
  closed->Text.Adopt(std::malloc(40), 40);
  // The address is noted before PutPar gives the paragraph up, so the block can be recognised when
  // it comes back.
  void* kept = closed->Text.Data();
  PutPar(closed);

  TReaderSpareBuffers spares;
  TPar* par = GetPar(nullptr);
  spares.TakeFor(*par);
  const char text[] = "forty bytes of text, ending right here!";  // 39 and the zero
  // Exactly 40 bytes, the size of the kept block; the codes take 30, for which no block is kept.
  par->Text.AppendBuffer(text, 40);
  par->Codes.AppendBuffer(text, 30);
  spares.ReturnTo(*par);
  EXPECT_EQ(par->Text.Data(), kept);
  EXPECT_EQ(par->Text.Capacity(), 40);
  EXPECT_EQ(std::memcmp(par->Text.Data(), text, 40), 0);
  EXPECT_EQ(par->Codes.Capacity(), 30);  // the one kept block went to the text: a new one
  EXPECT_EQ(std::memcmp(par->Codes.Data(), text, 30), 0);
  EXPECT_EQ(spares.Text.Capacity(), 128);
  EXPECT_EQ(spares.Text.Count(), 0);

  TPar* next = GetPar(nullptr);
  spares.TakeFor(*next);
  // TakeFor moves the grown block out, so the spare holds nothing until a paragraph returns it.
  EXPECT_EQ(next->Text.Capacity(), 128);
  EXPECT_EQ(spares.Text.Capacity(), 0);
  PutPar(next);
  PutPar(par);
  FreeParBlockCache();
}

}  // namespace
}  // namespace qv::test
