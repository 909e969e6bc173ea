// The paste engine, the clip containers, copying the selection and moving fragments, over the
// real RTF reader and writer and the in-memory clipboard.
#include "document/editing/Paste.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LoaderTestSupport.h"
#include "PasteFixture.h"
#include "TestSupport/TestPng.h"
#include "document/content/TableCells.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Clipboard.h"
#include "document/editing/DocActions.h"
#include "document/editing/Deletion.h"
#include "document/editing/InsertDocument.h"
#include "document/editing/PageStyles.h"
#include "document/editing/PasteTables.h"
#include "document/editing/Search.h"
#include "document/editing/TextInput.h"
#include "document/model/DocPictures.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "document/structure/TableSelection.h"
#include "formats/rtf/DocumentIO.h"
#include "foundation/ICommandManager.h"
#include "foundation/Download.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/fonts/FakeFonts.h"

namespace qv::test {
namespace {

// A 24-bit DIB of w x h pixels of one colour.
std::vector<uint8_t> SolidDib(int32_t w, int32_t h) {
  // Rows of a DIB are padded to a multiple of 4 bytes: at 3 bytes a pixel, a width of 1 gives 3 +
  // 3 = 6, rounded down to 4, and a width of 3 gives 9 + 3 = 12.
  const int32_t stride = (w * 3 + 3) & ~3;
  // The 40-byte header comes first, then the pixel rows. Header bytes start as 0x80 too, so each
  // header field has to be written below, even those that are zero; the pixels keep 0x80 and come
  // out mid grey.
  std::vector<uint8_t> dib(40 + static_cast<size_t>(stride * h), 0x80);
  // Writes the value least significant byte first, the byte order of the header fields.
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(w));
  put32(8, static_cast<uint32_t>(h));
  // Plane count 1 and 24 bits a pixel are 16-bit fields, so they are set byte by byte instead of
  // through put32.
  dib[12] = 1;
  dib[13] = 0;
  dib[14] = 24;
  dib[15] = 0;
  // Compression 0 means plain RGB rows, for which the image size may stay 0. The resolution and
  // palette fields are zeroed only to clear the 0x80 fill.
  put32(16, 0);
  put32(20, 0);
  put32(24, 0);
  put32(28, 0);
  put32(32, 0);
  put32(36, 0);
  return dib;
}



const char kBoldRtf[] = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\b Bold}";

// The order of the offer does not decide the format: text is listed first in the second case and
// HTML first in the third, and both lose.
TEST_F(PasteTest, APlainPasteChoosesTheFormatByPriority) {
  // RTF and text: the RTF.
  Offer({{clipboard_->RtfFormat(), clip::TClipData::FromString(Z(kBoldRtf))},
         {clip::CF_TEXT, clip::TClipData::FromString(Z("Plain"))}});
  PasteClipboard();
  EXPECT_EQ(Main(*target_), std::vector<std::string>{"Bold|"});
  EXPECT_EQ(AttrAt(0, 0, caBold), 1);
  // Text and a bitmap: the bitmap.
  NewTarget({""});
  // SolidDib is called twice because pointer and size come from separate temporaries. Both live
  // until the end of the full expression, so the pointer is valid while BitmapFromDib runs.
  Offer({{clip::CF_TEXT, clip::TClipData::FromString(Z("Plain"))},
         {clip::CF_BITMAP, clip::TClipData::FromBitmap(clip::BitmapFromDib(SolidDib(3, 2).data(), SolidDib(3, 2).size()))}});
  PasteClipboard();
  EXPECT_TRUE(HasPicture(*target_));
  EXPECT_EQ(ParText(*target_, 0), "");
  // HTML and text: the text.
  NewTarget({""});
  // The UTF-16 text holds NUL bytes, so its length must be given: 8 bytes are the three letters
  // and a two-byte terminator. Without it the string would end after "W".
  Offer({{clipboard_->HtmlFormat(), clip::TClipData::FromString(Z("Version:0.9\r\n<b>Web</b>"))},
         {clip::CF_UNICODETEXT, clip::TClipData::FromString(std::string("W\0e\0b\0\0\0", 8))}});
  PasteClipboard();
  EXPECT_EQ(Main(*target_), std::vector<std::string>{"Web|"});
}

TEST_F(PasteTest, PasteAsEnvironmentInsertsPlainTextAsIfTyped) {
  const std::string italic = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\i ab}";
  // The same text typed at the same place gives the format to expect.
  NewTargetRtf(italic);
  Caret(0, 1);
  // InsertTypedText is called directly here, so the test opens, ends and commits the operation
  // around it by hand.
  auto* operation = new TOperation(*target_, 13);
  target_->BeginOperation(operation);
  InsertTypedText(*target_, "Bold", 0);
  target_->EndOperation();
  target_->CommitOperation(operation);
  std::vector<TCharFormat> typed;
  // Offset i + 1 lies just behind letter i of the result "aBoldb": "B" stands between offsets 1
  // and 2, so its format is read at 2.
  for (int32_t i = 1; i <= 4; ++i) typed.push_back(CharFormatAtOffset(*target_, 0, i + 1));
  // A fresh copy of the same document, so that the way the text gets in is the only difference
  // between the two runs.
  NewTargetRtf(italic);
  Caret(0, 1);
  Offer({{clipboard_->RtfFormat(), clip::TClipData::FromString(Z(kBoldRtf))},
         {clip::CF_TEXT, clip::TClipData::FromString(Z("Bold"))}});
  PasteClipboard(pmEnvironment);
  EXPECT_EQ(ParText(*target_, 0), "aBoldb");
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(CharFormatAtOffset(*target_, 0, i + 1), typed[static_cast<size_t>(i - 1)]) << i;
    // The offered RTF is bold, so a zero here shows that its formatting did not come along.
    EXPECT_EQ(AttrAt(0, i + 1, caBold), 0);
  }
}

TEST_F(PasteTest, UndoTakesAPasteBackInOneStep) {
  NewTarget({"ab"});
  Caret(0, 1);
  // The line break splits the target's paragraph at the caret: "a" is joined by "x" and "b" is led
  // by "y", which gives two paragraphs.
  Offer({{clip::CF_TEXT, clip::TClipData::FromString(Z("x\r\ny"))}});
  PasteClipboard();
  EXPECT_EQ(Main(*target_), (std::vector<std::string>{"ax|", "yb|"}));
  target_->Undo(false);
  EXPECT_EQ(Main(*target_), std::vector<std::string>{"ab|"});
}


TEST_F(PasteTest, ATablePastedMidParagraphStartsOnANewParagraph) {
  NewTarget({"abcd"});
  // With the caret between "b" and "c" the expected paragraphs are 0 "ab", 1 "x", 2 "y", 3 the row
  // end and 4 "cd".
  Caret(0, 2);
  Offer({{clipboard_->RtfFormat(),
          clip::TClipData::FromString(Z("{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl x\\cell y\\cell\\row}"))}});
  PasteClipboard();
  ASSERT_GE(target_->MainLastParagraph(), 3);
  EXPECT_EQ(ParText(*target_, 0), "ab");
  EXPECT_FALSE(IsTableParagraph(*target_, 0));
  EXPECT_TRUE(IsTableParagraph(*target_, 1));
  EXPECT_EQ(ParText(*target_, 1), "x");
  // The table's row end comes along, and the rest of the paragraph follows the table.
  EXPECT_TRUE(IsRowEndParagraph(*target_, 3));
  EXPECT_EQ(ParText(*target_, 4), "cd");
  EXPECT_FALSE(IsTableParagraph(*target_, 4));
}

// Each paragraph with its table nesting ("t" in a table).
std::vector<std::string> TableDump(const TDoc& doc) {
  // Marking by index relies on Dump giving its strings in paragraph order, one for each paragraph
  // that ParCount counts.
  std::vector<std::string> all = Dump(doc);
  for (int32_t p = 0; p < doc.ParCount(); ++p)
    if (IsTableParagraph(doc, p)) all[static_cast<size_t>(p)] = "t " + all[static_cast<size_t>(p)];
  return all;
}

TEST_F(PasteTest, CellsWrittenOutsideTableRowsGiveASoundTableThatStartsOnANewParagraph) {
  // The first row's cell lacks \intbl, the second row's "b" paragraph is never closed by a
  // cell end and its row end holds no cell.
  const std::string rtf = "{\\rtf1 a\\cell\\row\\cell b\\par\\intbl}";
  // TableStructureError returns nullptr for a sound table; otherwise it returns a message and sets
  // this position, which the checks below print on failure.
  int32_t at = -1;
  {
    // The reader's own result is checked first, so a bad table after the paste can be told apart
    // from one that was already bad when loaded.
    TDoc loaded(false);
    ASSERT_TRUE(LoadMemory(loaded, rtf, fcRtf));
    EXPECT_EQ(TableStructureError(loaded, at), nullptr) << at;
  }
  NewTarget({"keep"});
  Caret(0, 2);
  Offer({{clipboard_->RtfFormat(), clip::TClipData::FromString(Z(rtf))}});
  PasteClipboard();
  // "ke" and "ep" are the halves of "keep" around the caret at offset 2. The \par closes "b" as an
  // ordinary paragraph, outside the table.
  const std::vector<std::string> pasted{"ke|", "t a<c4>", "t <c5>", "|", "b|", "ep|"};
  EXPECT_EQ(TableDump(*target_), pasted);
  EXPECT_EQ(TableStructureError(*target_, at), nullptr) << at;
  target_->Undo(false);
  EXPECT_EQ(TableDump(*target_), std::vector<std::string>{"keep|"});
  // Redo must rebuild the same paragraphs and a sound table, not merely the text, hence the second
  // structure check.
  target_->Redo();
  EXPECT_EQ(TableDump(*target_), pasted);
  EXPECT_EQ(TableStructureError(*target_, at), nullptr) << at;
}

TEST_F(PasteTest, APasteOverTheLastMarkOfANoteIsRefused) {
  NewTargetRtf("{\\rtf1 a{\\super\\chftn{\\footnote\\pard\\plain\\chftn  note}} b}");
  // The notes' paragraphs follow those of the main text, so the first note paragraph has an index
  // of at least 1.
  const int32_t note = target_->StoryFirstParagraph(stFootnotes);
  ASSERT_GE(note, 1);
  // ParLength counts the paragraph mark, so this range runs over the note's text and its last
  // mark. Replacing it would take away the mark the note has to end with.
  Select(note, 0, note, target_->ParLength(note));
  Offer({{clip::CF_TEXT, clip::TClipData::FromString(Z("x"))}});
  const std::vector<std::string> before = Dump(*target_);
  PasteClipboard();
  // The refusal has to come before anything is deleted: the whole dump is compared, and exactly
  // one message is shown.
  EXPECT_EQ(Dump(*target_), before);
  ASSERT_EQ(edit_.Shell.Messages.size(), 1u);
  EXPECT_NE(edit_.Shell.Messages[0].find("last paragraph mark of a footnote/endnote"), std::string::npos);
}

TEST_F(PasteTest, AnHtmlPictureIsFetchedOverHttpAgainstItsSourceAddressOnlyWhenAllowed) {
  // The picture's address is relative, so it is resolved against the directory of SourceURL:
  // "/pages/a.html" and "pics/p.png" give "/pages/pics/p.png".
  const std::string html =
      "Version:0.9\r\nSourceURL:http://example.com/pages/a.html\r\n<html><img src=\"pics/p.png\"></html>";
  struct TCase {
    const char* Page;
    bool Allowed;
    bool Fetched;
  };
  // A fetch needs both the option and a plain http page. The https page gets no request although
  // fetching is allowed.
  const TCase cases[] = {{"http", true, true}, {"http", false, false}, {"https", true, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Page) + (c.Allowed ? " allowed" : " not allowed"));
    NewTarget({""});
    // Requests and status messages pile up across the cases, so both lists are emptied before the
    // counts below are taken.
    downloader_.Requests.clear();
    edit_.Shell.StatusMessages.clear();
    Options().LoadSave.DnldImgsFromWeb = c.Allowed;
    std::string page = html;
    page.replace(page.find("http"), 4, c.Page);
    // The DIB beside the HTML lets a picture arrive even where no fetch takes place, so HasPicture
    // holds in each of the three cases.
    Offer({{clipboard_->HtmlFormat(), clip::TClipData::FromString(Z(page))},
           {clip::CF_DIB, clip::TClipData::FromBytes(SolidDib(1, 1))}});
    PasteClipboard();
    ASSERT_EQ(downloader_.Requests.size(), c.Fetched ? 1u : 0u);
    EXPECT_EQ(edit_.Shell.StatusMessages.size(), c.Fetched ? 1u : 0u);
    EXPECT_TRUE(HasPicture(*target_));  // else the DIB itself
    if (c.Fetched) {
      EXPECT_EQ(downloader_.Requests[0].Host, "example.com");
      EXPECT_EQ(downloader_.Requests[0].Path, "/pages/pics/p.png");
      EXPECT_EQ(edit_.Shell.StatusMessages,
                std::vector<std::string>{"Retrieving \"example.com/pages/pics/p.png\" ..."});
      EXPECT_GT(downloader_.Requests[0].MaxBytes, 0);
      // Quiet, the cache as a fall-back, progress in the status bar; the address keeps "http".
      EXPECT_EQ(downloader_.Requests[0].Options, 0x23u);
      EXPECT_TRUE(downloader_.Requests[0].PlainHttp);
      EXPECT_NE(access(downloader_.Requests[0].TargetFile.c_str(), F_OK), 0);  // deleted
      const TDocObject* picture = target_->Objects.GetAs<TDocObject>(target_->Objects.Count() - 1);
      // The width tells the two sources apart: the fetched picture is 4 pixels wide, the offered
      // DIB only 1.
      EXPECT_EQ(picture->Format.Width, target_->DialogPixelsToTwips(4));
    }
  }
}

TEST_F(PasteTest, ADraggedLinkBecomesAHyperlinkToItsAddress) {
  // The layout is a 4-byte item count followed by one file descriptor, whose first field holds its
  // flags.
  std::vector<uint8_t> group(4 + kFileDescriptorBytes, 0);
  group[0] = 1;                                  // one item
  // FD_LINKUI is 0x8000. Stored low byte first, it leaves byte 4 at zero and puts 0x80 into byte
  // 5.
  group[4 + 1] = static_cast<uint8_t>(FD_LINKUI >> 8);  // its flags
  const std::string shortcut = "[InternetShortcut]\r\nURL=http://example.com/page\r\n";
  clip::TMemoryDropData drop;
  drop.Add(clip::TFormatEtc{clipboard_->FileGroupFormat()}, clip::TClipData::FromBytes(group));
  drop.Add(clip::TFormatEtc{clipboard_->FileContentsFormat()}, clip::TClipData::FromString(Z(shortcut)));
  // The clipboard gets a pointer to a local object, so the pointer must be taken back after the
  // paste, before drop goes out of scope.
  clipboard_->SetDropData(&drop);
  PasteClipboard();
  clipboard_->SetDropData(nullptr);
  // One link is expected, holding just the address from the URL= line, without the line break that
  // follows it.
  EXPECT_EQ(services_.Links, std::vector<std::u16string>{u"http://example.com/page"});
}

TEST_F(PasteTest, OneCharacterIsTypedAndAPrivateUseOneBecomesASymbolField) {
  NewTarget({"ab"});
  Caret(0, 1);
  TPasteData data;
  data.Source = psCharacter;
  data.Character = u'\u00E9';
  target_->PerformAction(14, TActionArgs(data));
  // The literal is split after \xE9 because "b" is a hex digit: unsplit, the escape would read on
  // as \xE9b.
  EXPECT_EQ(Main(*target_), std::vector<std::string>{"a\xE9" "b|"});
  EXPECT_EQ(target_->Fields.Count(), 0);
  NewTarget({"ab"});
  Caret(0, 1);
  // U+F041 lies in the private use area, where a code means something only together with its font.
  // That is why the font name is set and why the field's instruction has to carry it.
  data.Character = u'\uF041';
  data.FontName = "Symbol";
  target_->PerformAction(14, TActionArgs(data));
  EXPECT_EQ(target_->ParLength(0), 4);  // the character joined the paragraph
  ASSERT_EQ(target_->Fields.Count(), 1);
  const TField* field = target_->Fields.GetAs<TField>(0);
  EXPECT_EQ(field->FieldCode, kFieldSymbol);
  EXPECT_NE(field->Instruction.find(u"Symbol"), std::u16string::npos);
  // One undo has to remove both the character and its field entry; a field left behind would point
  // at text that is gone.
  target_->Undo(false);
  EXPECT_EQ(Main(*target_), std::vector<std::string>{"ab|"});
  EXPECT_EQ(target_->Fields.Count(), 0);
}

// A character given by its code (the Insert Symbol window, symbol hot keys, entry by code):
// an ANSI code is a byte of the code page, a UTF-16 code the character itself, also above 255;
// a code beyond 16 bits inserts nothing rather than another character.
TEST_F(PasteTest, ACharacterByItsCodeIsPastedAsItsKindSays) {
  constexpr uint8_t kCharacterAction = 46;
  // SetActionWorker returns the worker it replaces. That one is put back at the end, so later
  // tests do not run into this lambda. The worker reads its arguments by position and type, an
  // int32_t code and then a uint8_t kind.
  const TActionWorker saved = SetActionWorker(kCharacterAction, TActionWorker([](TActionCall& call) {
                                                PasteCharacter(call.Doc, call.Args.Get<const int32_t>(0), "",
                                                               call.Args.Get<const uint8_t>(1));
                                                return true;
                                              }));
  struct TCase {
    int32_t Code;
    uint8_t Kind;
    char16_t Inserted;  // 0: nothing
  };
  // The last code does not fit 16 bits. Cut to its low half it would become 0xF600, a different
  // character, so nothing may be inserted.
  for (const TCase& c : {TCase{0xE9, kCodeKindAnsi, u'\u00E9'}, TCase{8364, kCodeKindUtf16, u'\u20AC'},
                         TCase{0x3A9, kCodeKindUtf16, u'\u03A9'}, TCase{0x1F600, kCodeKindUtf16, 0}}) {
    SCOPED_TRACE(c.Code);
    NewTarget({"ab"});
    Caret(0, 1);
    target_->PerformAction(kCharacterAction, TActionArgs(c.Code, c.Kind));
    if (c.Inserted == 0) {
      // "ab" with its paragraph mark has length 3, so 3 means nothing was inserted and 4 means one
      // character was.
      EXPECT_EQ(target_->ParLength(0), 3);
      continue;
    }
    EXPECT_EQ(target_->ParLength(0), 4);
    // A plain if is used here because an ASSERT would return from the test and skip restoring the
    // worker below.
    if (target_->ParLength(0) == 4) {
      EXPECT_EQ(target_->CharAt(0, 1), c.Inserted);
    }
  }
  SetActionWorker(kCharacterAction, saved);
}

TEST_F(PasteTest, AnInsertedClipTakesTheInsertionPointsFormatsWhereItsOwnAreDefaults) {
  // The target: Arial 14 pt italic in an indented paragraph with space after; the clip: two
  // centred, indented paragraphs in Times New Roman 12 pt bold.
  const std::string target =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}\\pard\\li720\\fi-360\\sa240\\f1\\fs28\\i abcd}";
  const std::string clip =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\pard\\qc\\li360\\f0\\fs24\\b x\\par\\pard\\qc\\li360\\f0\\fs24\\b y}";
  struct TCase {
    const char* Name;
    bool Clip, KeepFonts, KeepFormatting;
    bool ArialFont;
    // Sizes are in half points, so 28 is 14 pt. Indents and spacing are in twips, so 720 is half
    // an inch.
    int32_t Size, Italic, LeftIndent, FirstIndent, SpaceAfter;
  };
  // The keep options act separately: keeping fonts holds back only the font, while size, italic
  // and indents still follow the target. Keeping formatting gives the same values as an ordinary
  // paste.
  const TCase cases[] = {
      {"ordinary paste", false, false, false, false, 24, 0, 360, 0, 0},
      {"clip", true, false, false, true, 28, 1, 720, -360, 240},
      {"clip keeping its fonts", true, true, false, false, 28, 1, 720, -360, 240},
      {"clip keeping its formatting", true, false, true, false, 24, 0, 360, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    NewTargetRtf(target);
    // caFont holds a font number, not a name, so the number for Arial is read from the target's
    // own text before the paste.
    const int32_t arial = AttrAt(0, 0, caFont);
    Caret(0, 2);
    edit_.Shell.ClipInsertion = c.Clip;
    edit_.Shell.KeepFonts = c.KeepFonts;
    edit_.Shell.KeepFormatting = c.KeepFormatting;
    Offer({{clipboard_->RtfFormat(), clip::TClipData::FromString(Z(clip))}});
    PasteClipboard();
    // The switches are reset before the ASSERT below, which could otherwise leave the test with
    // them still on.
    edit_.Shell.ClipInsertion = edit_.Shell.KeepFonts = edit_.Shell.KeepFormatting = false;
    ASSERT_EQ(Main(*target_), (std::vector<std::string>{"abx|", "ycd|"}));
    // The offsets lie just behind the letters: in "abx" the "x" ends at 3, in "ycd" the "y" ends
    // at 1.
    for (const TDocPos at : {TDocPos{0, 3}, TDocPos{1, 1}}) {  // x and y
      SCOPED_TRACE(at.Par);
      EXPECT_EQ(AttrAt(at.Par, at.Offset, caFont) == arial, c.ArialFont);
      EXPECT_EQ(AttrAt(at.Par, at.Offset, caSize), c.Size);
      EXPECT_EQ(AttrAt(at.Par, at.Offset, caItalic), c.Italic);
      EXPECT_EQ(AttrAt(at.Par, at.Offset, caBold), 1);  // not a default: the clip's
    }
    const TParFormat& first = target_->Par(0)->Format;  // the clip's first paragraph end
    EXPECT_EQ(first[paAlignment], 1);                   // the clip's centring stays
    // The clip sets a left indent of 360 itself, yet in the two clip cases that take formatting
    // the target's 720 is expected. Alignment is treated differently and stays the clip's.
    EXPECT_EQ(first[paLeftIndent], c.LeftIndent);
    EXPECT_EQ(first[paFirstIndent], c.FirstIndent);
    EXPECT_EQ(first[paSpaceAfter], c.SpaceAfter);
  }
}

TEST_F(PasteTest, AnInsertedClipsListParagraphsKeepAListOfTheTarget) {
  // Both documents have a list style of one name: the clip's paragraphs take the target's
  // style and its list, and the clip's own list goes with the scratch document.
  const std::string listed =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}"
      "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}}"
      "\\listid5}}{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}}"
      "{\\stylesheet{\\s0 Normal;}{\\s1\\ls1 Bank Bullet;}}";
  NewTargetRtf(listed + "\\pard\\plain abcd}");
  Caret(0, 2);
  edit_.Shell.ClipInsertion = true;
  Offer({{clipboard_->RtfFormat(),
          clip::TClipData::FromString(Z(listed + "\\pard\\plain\\s1\\ls1 x\\par\\pard\\plain\\s1\\ls1 y}"))}});
  PasteClipboard();
  edit_.Shell.ClipInsertion = false;
  ASSERT_EQ(Main(*target_), (std::vector<std::string>{"abx|", "ycd|"}));
  for (int32_t p = 0; p <= 1; ++p) {
    SCOPED_TRACE(p);
    // paList holds the number of a list handle, and 0 stands for no list.
    const int32_t list = target_->Par(p)->Format[paList];
    if (list != 0) {
      // A number taken over from the scratch document would refer to a list that the target does
      // not own.
      EXPECT_TRUE(target_->Lists.Contains(HandleTo<TAutoList>(static_cast<uint32_t>(list))));
    }
  }
  // The loop accepts paragraphs without a list, so on its own it would pass if the list were
  // simply lost. This check rules that out for the first paragraph.
  EXPECT_NE(target_->Par(0)->Format[paList], 0);
}

TEST_F(PasteTest, APastedBookmarkWhoseNameIsTakenIsLeftOut) {
  const auto bookmarks = [this] {
    std::vector<std::string> out;
    // The index is brought up to date on each call, since the paste before it has moved positions
    // and may have added bookmarks.
    UpdateFieldIndex(*target_);
    for (int32_t i = 0; i < target_->FieldEntries.Count(); ++i) {
      const TField* f = target_->FieldEntries.GetAs<TField>(i);
      if (f->EntryType != etBookmark) continue;
      // Writes name@paragraph:start-end, so "B@0:6-7" is bookmark B over one character of
      // paragraph 0. The narrowing to char is enough for the ASCII names used here.
      out.push_back(std::string(f->Instruction.begin(), f->Instruction.end()) + "@" + std::to_string(f->Start.Par) +
                    ":" + std::to_string(f->Start.Offset) + "-" + std::to_string(f->End.Offset));
    }
    // Sorting makes the result independent of the order in which the index keeps its entries.
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::string marked = "{\\rtf1 {\\*\\bkmkstart A}x{\\*\\bkmkend A}{\\*\\bkmkstart B}y{\\*\\bkmkend B}}";
  // From the clipboard: A is the target's already, B is new.
  NewTargetRtf("{\\rtf1 {\\*\\bkmkstart A}ab{\\*\\bkmkend A} cd}");
  Caret(0, 5);
  Offer({{clipboard_->RtfFormat(), clip::TClipData::FromString(Z(marked))}});
  PasteClipboard();
  EXPECT_EQ(ParText(*target_, 0), "ab cdxy");
  // The clip "xy" lands at offset 5, so "y" and its bookmark B take 6 to 7. A still covers the
  // target's own "ab" and not the pasted "x".
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{"A@0:0-2", "B@0:6-7"}));
  // The clip bank over two ranges: only the last range pasted (the first done) keeps B.
  TRaviziBank* bank = clipboard_->GetClipBank();
  NewTargetRtf(marked);
  Select(0, 0, 0, 2);
  bank->TakeSelection(*target_);
  NewTarget({"p q"});
  Select(0, 0, 0, 1);
  target_->Selection->Insert(1, TDocRange{{0, 2}, {0, 3}});
  // Working from the last range backwards keeps the offsets of the earlier range valid while the
  // text grows. In "xy xy" the copy at offset 3 is therefore pasted first and gets both names.
  target_->PerformAction(15, TActionArgs());
  EXPECT_EQ(ParText(*target_, 0), "xy xy");
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{"A@0:3-4", "B@0:4-5"}));
}

TEST(HtmlPictureAddress, TheAddressEndsAtTheFirstCharacterThatEndsAnAddress) {
  EXPECT_EQ(HtmlPictureAddress("<img src=\" a/b.png \">"), "a/b.png");
  // Besides the closing quote, a blank, a bar or a control character ends the address, while a
  // leading blank is skipped. A missing closing quote lets it run to the end of the text, and an
  // address without quotes gives an empty result.
  EXPECT_EQ(HtmlPictureAddress("<img src=\"x.png|y\">"), "x.png");
  EXPECT_EQ(HtmlPictureAddress("<img src=\"x\x01y\">"), "x");
  EXPECT_EQ(HtmlPictureAddress("<img src=\"unterminated"), "unterminated");
  EXPECT_EQ(HtmlPictureAddress("<img src=x>"), "");
}

// ---- Copying ----

class CopyTest : public PasteTest {
 protected:
  std::vector<uint32_t> Copy() {
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value. The
    // clipboard is closed again before the formats are read from the board.
    EXPECT_TRUE(clipboard_->Open(0));
    clipboard_->CopySelection(*target_, 0, nullptr);
    clipboard_->Close();
    return board_.Formats();
  }
  bool Has(const std::vector<uint32_t>& formats, uint32_t f) {
    return std::find(formats.begin(), formats.end(), f) != formats.end();
  }
};

std::string PngRtf() {
  const std::string png = TTestPng::Solid(2, 2, 0x00FF00);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // The loop variable is unsigned because a byte of 0x80 or more in a signed char would make the
  // shifted value a negative index into kHex.
  for (unsigned char c : png) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  // The goal size of 30 twips matches 2 pixels at 96 dpi, where one pixel is 15 twips.
  return "{\\rtf1 a{\\pict\\pngblip\\picw2\\pich2\\picwgoal30\\pichgoal30 " + hex + "}b}";
}

TEST_F(CopyTest, OnePictureCopiesAsPicturesAndNotAsText) {
  NewTargetRtf(PngRtf());
  // Guards the selection below: "a" is at offset 0 and the picture is the single code at offset 1,
  // so the range 1 to 2 holds the picture alone.
  ASSERT_EQ(target_->Par(0)->Codes.Data()[1], pcPicture);
  Select(0, 1, 0, 2);
  const std::vector<uint32_t> formats = Copy();
  EXPECT_TRUE(Has(formats, clipboard_->RtfFormat()));
  EXPECT_TRUE(Has(formats, clip::CF_BITMAP));
  EXPECT_TRUE(Has(formats, clip::CF_ENHMETAFILE));
  EXPECT_FALSE(Has(formats, clip::CF_UNICODETEXT));
  EXPECT_FALSE(Has(formats, clipboard_->HtmlFormat()));  // no web writer installed
  // With the picture and a letter: text, no pictures.
  Select(0, 0, 0, 2);
  const std::vector<uint32_t> mixed = Copy();
  EXPECT_TRUE(Has(mixed, clip::CF_UNICODETEXT));
  EXPECT_FALSE(Has(mixed, clip::CF_BITMAP));
}

TEST_F(CopyTest, NonWholeWordsIsOfferedUnlessOneWholeWordIsCopied) {
  NewTarget({"one two three"});
  struct TCase {
    int32_t From, To;
    bool Second;
    bool NonWhole;
  };
  // In "one two three" the range 4 to 7 is the word "two" and 4 to 6 only "tw". The last case
  // selects "one" and "three": both are whole words, but a selection of two ranges still gets the
  // format.
  const TCase cases[] = {{4, 7, false, false}, {4, 6, false, true}, {0, 3, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.From * 10 + c.To);
    Select(0, c.From, 0, c.To);
    if (c.Second) target_->Selection->Insert(1, TDocRange{{0, 8}, {0, 13}});
    const std::vector<uint32_t> formats = Copy();
    EXPECT_EQ(Has(formats, clipboard_->NonWholeWordsFormat()), c.NonWhole);
    EXPECT_TRUE(Has(formats, clip::CF_TEXT));
  }
}

TEST_F(CopyTest, CopyAllAndPasteIntoAnEmptyDocumentKeepsTextAndFormats) {
  const std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}"
      "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}"
      "{\\levelnumbers\\'01;}}\\listid7}}{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}"
      "\\pard\\ls1 item one\\par\\pard\\f1\\b bold{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} end"
      "{\\super\\chftn{\\footnote\\pard\\plain\\chftn  note}}\\par"
      "\\trowd\\cellx1000\\cellx2000\\intbl c1\\cell c2\\cell\\row\\pard last}";
  NewTargetRtf(rtf);
  const int32_t last = target_->MainLastParagraph();
  // The end stops one short of ParLength, so the document's last paragraph mark is not selected.
  // The empty target supplies that mark itself.
  Select(0, 0, last, target_->ParLength(last) - 1);
  Copy();
  // The source is moved out of target_ to keep it alive for the comparison, since NewTarget puts a
  // new document there.
  auto source = std::move(target_);
  NewTarget({""});
  PasteClipboard();
  EXPECT_EQ(Main(*target_), Main(*source));
  for (int32_t p = 0; p <= last; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(IsTableParagraph(*target_, p), IsTableParagraph(*source, p));
    // Only the presence of a list is compared, because list numbers belong to their own document
    // and may differ.
    EXPECT_EQ(target_->Par(p)->Format[paList] != 0, source->Par(p)->Format[paList] != 0);
  }
  EXPECT_EQ(target_->StoryCounts[stFootnotes], source->StoryCounts[stFootnotes]);
  // The field, the note reference and the note text arrive (the RTF a copy writes marks the
  // note's own number as an entry of its own, which the hand-written source lacks).
  const auto entries = [](const TDoc& doc) {
    // A multiset ignores the order of the entries but still notices one that is missing or
    // doubled.
    std::multiset<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < doc.Fields.Count(); ++i) {
      const TField* f = doc.Fields.GetAs<TField>(i);
      if (f->EntryType != etNoteNumber) out.emplace(f->EntryType, f->FieldCode);
    }
    return out;
  };
  EXPECT_EQ(entries(*target_), entries(*source));
  EXPECT_EQ(AttrAt(1, 1, caBold), 1);
}

// ---- Containers and the clip bank ----

TEST_F(PasteTest, ClearingTheBankLeavesOneEmptyParagraphUndoneInOneStep) {
  TRaviziBank bank(nullptr);
  TDoc& doc = bank.Doc();
  EXPECT_TRUE(bank.IsEmpty());
  EXPECT_FALSE(bank.HoldsContent());
  bank.Clear();
  // Clearing a bank that is already empty must not leave an undo step.
  EXPECT_FALSE(doc.CanUndo());
  NewTarget({"one", "two"});
  Select(0, 0, 1, 3);
  bank.TakeSelection(*target_);
  ASSERT_EQ(Main(doc), (std::vector<std::string>{"one|", "two|"}));
  EXPECT_TRUE(bank.HoldsContent());
  // The undo position is noted so that the check below can show that clearing added exactly one
  // step, however many changes it consists of.
  const int32_t steps = doc.UndoIndex;
  bank.Clear();
  EXPECT_EQ(Main(doc), std::vector<std::string>{"|"});
  EXPECT_TRUE(bank.IsEmpty());
  EXPECT_EQ(doc.UndoIndex, steps + 1);
  doc.Undo(false);
  EXPECT_EQ(Main(doc), (std::vector<std::string>{"one|", "two|"}));
}

TEST_F(PasteTest, TheBankPastedOverThreeRangesReplacesEachInOneStep) {
  TRaviziBank* bank = clipboard_->GetClipBank();
  NewTarget({"XY"});
  Select(0, 0, 0, 2);
  bank->TakeSelection(*target_);
  NewTarget({"a b c"});
  Select(0, 0, 0, 1);
  // The three ranges are given in offsets of the text before the paste. Each replacement adds one
  // character, so pasting must not shift the ranges still to be done.
  target_->Selection->Insert(1, TDocRange{{0, 2}, {0, 3}});
  target_->Selection->Insert(2, TDocRange{{0, 4}, {0, 5}});
  target_->PerformAction(15, TActionArgs());
  EXPECT_EQ(ParText(*target_, 0), "XY XY XY");
  target_->Undo(false);
  EXPECT_EQ(ParText(*target_, 0), "a b c");
  // An empty bank pastes nothing.
  bank->Clear();
  const int32_t undo = target_->UndoIndex;
  target_->PerformAction(15, TActionArgs());
  // The ranges' text must stay as well: pasting an empty bank is no operation, not a deletion of
  // what is selected.
  EXPECT_EQ(target_->UndoIndex, undo);
}

// The clip bank's template: a page setup, a style list with a list style, a right-aligned
// first paragraph in 10 pt.
const char kBankTemplateRtf[] =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}"
    "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}}"
    "\\listid5}}{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}}"
    "{\\stylesheet{\\s0 Normal;}{\\s1\\ls1 Bank Bullet;}{\\s2 Bank Quote;}}"
    "\\paperw11906\\paperh16838\\margl1000\\margr1200\\pard\\plain\\s0\\qr\\fs20 tpl\\par}";

// Installs a shell that hands out the clip bank's template for a scope.
class TBankTemplate {
 public:
  // SetDocShell returns the shell it replaces. shell_ is declared before previous_, so it is
  // already constructed when its address is handed out here.
  TBankTemplate() : previous_(SetDocShell(&shell_)) {
    shell_.Make = [] {
      auto* tpl = new TDoc(true);
      // A loaded template is handed out as a raw pointer for the caller to own. If loading fails,
      // the comma expression deletes the document and yields nullptr.
      return LoadMemory(*tpl, kBankTemplateRtf, fcRtf) ? tpl : (delete tpl, nullptr);
    };
  }
  // The former shell is put back while shell_ still exists, as members are destroyed only after
  // the destructor body has run.
  ~TBankTemplate() { SetDocShell(previous_); }

 private:
  TTemplateShell shell_;
  IDocShell* previous_;
};

TEST_F(PasteTest, ClearingTheBankTakesTheTemplatesPageSetupStylesAndFirstFormats) {
  // Declared before the bank, the template shell is destroyed after it and so stays installed for
  // the bank's whole life.
  TBankTemplate tpl;
  TRaviziBank bank(nullptr);
  auto full = std::make_unique<TDoc>(false);
  ASSERT_TRUE(LoadMemory(*full,
                         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1 Other;}}"
                         "\\margl3000{\\header \\pard Head\\par}\\pard\\s1\\qc\\fs36 one\\par two}",
                         fcRtf));
  bank.ReplaceDoc(std::move(full));
  // Taken only after ReplaceDoc, which gives the bank another document; a reference from before it
  // would be to the old one.
  TDoc& doc = bank.Doc();
  const auto headers = [&doc] {
    int32_t n = 0;
    // Each slot holds a handle, and zero marks a kind of header or footer the section does not
    // have.
    for (const uint32_t h : doc.SectionOfParagraph(0)->HeaderFooters) n += h != 0;
    return n;
  };
  ASSERT_EQ(headers(), 1);
  const std::vector<std::string> before = Main(doc);
  bank.Clear();
  EXPECT_EQ(Main(doc), std::vector<std::string>{"|"});
  EXPECT_EQ(doc.SectionOfParagraph(0)->PageSetup.MarginLeft, 1000);
  EXPECT_EQ(doc.SectionOfParagraph(0)->PageSetup.MarginRight, 1200);
  EXPECT_EQ(doc.SectionOfParagraph(0)->PageSetup.PageWidth, 11906);
  EXPECT_EQ(headers(), 0);
  ASSERT_TRUE(doc.Styles);
  // FindByName gives an index, negative if the style is missing. The template's style has to be
  // there and the old document's own style gone.
  EXPECT_GE(doc.Styles->FindByName("Bank Quote"), 0);
  EXPECT_LT(doc.Styles->FindByName("Other"), 0);
  // The list style's list came along as a list of the container's own.
  const int32_t bullet = doc.Styles->FindByName("Bank Bullet");
  ASSERT_GE(bullet, 0);
  ASSERT_TRUE((*doc.Styles)[bullet].HasList());
  EXPECT_TRUE(doc.Lists.Contains(HandleTo<TAutoList>(static_cast<uint32_t>((*doc.Styles)[bullet].ParDiff[paList]))));
  // Alignment 2 is right, from the template's \qr, where the old text had 1 for centred. Size 20
  // is the 10 pt of \fs20.
  EXPECT_EQ(doc.Par(0)->Format[paAlignment], 2);
  EXPECT_EQ(CharFormatAtOffset(doc, 0, 0)[caSize], 20);
  EXPECT_TRUE(bank.IsEmpty());
  // One undo step gives everything back.
  doc.Undo(false);
  EXPECT_EQ(Main(doc), before);
  EXPECT_EQ(doc.SectionOfParagraph(0)->PageSetup.MarginLeft, 3000);
  EXPECT_EQ(headers(), 1);
  EXPECT_GE(doc.Styles->FindByName("Other"), 0);
  EXPECT_EQ(doc.Par(0)->Format[paAlignment], 1);
}

TEST_F(PasteTest, ATemporaryContainerHasThePageSetupOfTheSelectionsSection) {
  NewTargetRtf("{\\rtf1\\paperw12240\\margl2000\\margr1500 one\\sect\\sectd\\margl500 two}");
  ASSERT_EQ(target_->SectionCount(), 2);
  // \sect ends the first section after "one", so paragraph 0 lies in the first section and
  // paragraph 1 in the second.
  for (const int32_t par : {0, 1}) {
    SCOPED_TRACE(par);
    Select(par, 0, par, 2);
    // The container is built after the selection is set, since the selection decides which
    // section's page setup it takes over.
    TRaviziBank container(target_.get());
    const TPageSetup& setup = container.Doc().SectionOfParagraph(0)->PageSetup;
    EXPECT_EQ(setup.MarginLeft, par == 0 ? 2000 : 500);
    EXPECT_EQ(setup.MarginLeft, target_->SectionOfParagraph(par)->PageSetup.MarginLeft);
    EXPECT_EQ(setup.PageWidth, target_->SectionOfParagraph(par)->PageSetup.PageWidth);
  }
}

TEST_F(CopyTest, CellsOfAOneRowTableCopyAsARowOfThoseCells) {
  // Two cells of a three-cell row: whole columns of the table (a block of cells).
  NewTargetRtf(
      "{\\rtf1\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl a\\cell b\\cell c\\cell\\row\\pard after}");
  // Paragraphs 1 and 2 are the cells "b" and "c". The end offset 2 takes in the cell end behind
  // "c", so both cells are covered completely.
  Select(1, 0, 2, 2);
  ASSERT_EQ(SelectionTableKind(*target_), uint8_t{ctsWholeColumns});
  TRaviziBank container(target_.get());
  container.TakeSelection(*target_);
  TDoc& box = container.Doc();
  ASSERT_TRUE(IsTableParagraph(box, 0));
  EXPECT_EQ(ParText(box, 0), "b");
  EXPECT_EQ(ParText(box, 1), "c");
  EXPECT_TRUE(IsRowEndParagraph(box, 2));
  // The row format has to be cut down to the copied cells: a count of 3 would describe a cell that
  // has no paragraph in the container.
  EXPECT_EQ(GetRowFormat(box, 0)->CellCount, 2);
  // The clipboard records the kind; pasted into an empty document the two cells arrive as
  // a table of their own.
  const std::vector<uint32_t> formats = Copy();
  ASSERT_TRUE(Has(formats, clipboard_->TableSelectionFormat()));
  ASSERT_TRUE(clipboard_->Open(0));
  const clip::TClipData* kind = clipboard_->GetData(clipboard_->TableSelectionFormat());
  // A missing entry is compared as an empty list, so the check fails without reading through a
  // null pointer. The format's data is one byte, the kind itself.
  EXPECT_EQ(kind ? kind->Bytes : std::vector<uint8_t>{}, std::vector<uint8_t>{uint8_t{ctsWholeColumns}});
  // Closed before the paste below, and only after the last use of the data returned by GetData.
  clipboard_->Close();
  NewTarget({""});
  PasteClipboard();
  ASSERT_TRUE(IsTableParagraph(*target_, 0));
  EXPECT_EQ(ParText(*target_, 0), "b");
  EXPECT_EQ(ParText(*target_, 1), "c");
  EXPECT_EQ(GetRowFormat(*target_, 0)->CellCount, 2);
}

// ---- Moving and copying fragments ----

void Move(TDoc& doc, TDocPos start, TDocPos end, TDocPos target, uint16_t flags) {
  TActionArgs args;
  // The nil stands where a selection may be passed, so start and end give the range. The arguments
  // are addresses of this function's parameters, which stay valid until PerformAction returns.
  args.AddNil().Add(&start).Add(&end).Add(&target).Add(&flags);
  doc.PerformAction(18, args);
}

TEST_F(PasteTest, AMoveIntoItselfOrToItsEndsChangesNothing) {
  // The targets are the start, the middle and the end of the moved range "ab".
  for (int32_t at : {0, 1, 2}) {
    SCOPED_TRACE(at);
    NewTarget({"ab cd"});
    Move(*target_, {0, 0}, {0, 2}, {0, at}, mfMove);
    EXPECT_EQ(ParText(*target_, 0), "ab cd");
    // Unchanged text is not enough: a cut and re-insert at the same place would look alike but
    // leave an undo step.
    EXPECT_FALSE(target_->CanUndo());
  }
}

TEST_F(PasteTest, AForwardMoveLandsAtTheGivenTargetAndUndoesInOneStep) {
  NewTarget({"ab cd ef"});
  // The target is an offset in the text before the move. Taking out "ab " shifts everything behind
  // it by 3, so the fragment has to land at offset 3, directly before "ef".
  Move(*target_, {0, 0}, {0, 3}, {0, 6}, mfMove);
  EXPECT_EQ(ParText(*target_, 0), "cd ab ef");
  EXPECT_EQ(target_->Fields.Count(), 0);  // the placeholder is gone
  target_->Undo(false);
  EXPECT_EQ(ParText(*target_, 0), "ab cd ef");
  EXPECT_FALSE(target_->CanUndo());
}

TEST_F(PasteTest, AMultipleSelectionIsCopiedInOrderWithoutAnEmptyParagraph) {
  NewTarget({"ab cd ef", "end"});
  Select(0, 0, 0, 2);
  target_->Selection->Insert(1, TDocRange{{0, 6}, {0, 8}});
  TDocPos at{1, 3};
  // With a selection given, the start and end arguments are only placeholders for their positions
  // in the argument list.
  TDocPos none{};
  uint16_t flags = 0;
  TActionArgs args;
  args.Add(target_->Selection).Add(&none).Add(&none).Add(&at).Add(&flags);
  target_->PerformAction(18, args);
  // A paragraph break separates the two copied ranges, but none follows the last one. The source
  // text stays because the flags do not ask for a move.
  EXPECT_EQ(Main(*target_), (std::vector<std::string>{"ab cd ef|", "endab|", "ef|"}));
}

// ---- The replacement's hooks ----

TEST_F(PasteTest, AReplacementMovesAGroupAndPastesTheClipboard) {
  InstallSearchPasteHooks();
  // Stands in for the search window: compiles both patterns, finds the first match and replaces it
  // inside one operation. A failing ASSERT leaves only this lambda, so the cleanup at the end of
  // the test still runs.
  const auto replace = [&](std::u16string_view find, std::u16string_view with) {
    PatternState().Options = foWildcards;
    int32_t position = 1;
    ASSERT_TRUE(CompilePattern(FindRoot(), find, position, true, false, false));
    // CompilePattern takes the position by reference and moves it on, so it has to be set back to
    // 1 for the second pattern.
    position = 1;
    ASSERT_TRUE(CompilePattern(ReplaceRoot(), with, position, true, true, false));
    TSearchOptions options;
    options.Options = foWildcards;
    TFoundRange found;
    ASSERT_TRUE(FindNext(*target_, options, {}, {}, found, 0, false));
    auto* operation = new TOperation(*target_, 23);
    target_->BeginOperation(operation);
    ReplaceMatch(*target_, found, nullptr);
    target_->EndOperation();
    target_->CommitOperation(operation);
  };
  NewTarget({"ab cd."});
  // The groups are put back in reverse order around a blank, and the full stop outside the match
  // stays where it was.
  replace(u"(ab) (cd)", u"\\2 \\1");
  EXPECT_EQ(ParText(*target_, 0), "cd ab.");
  Offer({{clip::CF_TEXT, clip::TClipData::FromString(Z("XY"))}});
  NewTarget({"ab cd."});
  // ^c stands for the clipboard's contents and \1 for the first group, so "ab" is replaced by "XY"
  // followed by "ab".
  replace(u"(ab)", u"^c\\1");
  EXPECT_EQ(ParText(*target_, 0), "XYab cd.");
  // The pattern state and the hooks are global, so they are reset to keep the wildcards and the
  // paste functions out of later tests.
  PatternState() = TPatternState{};
  SetMoveOrCopyFragmentHook(nullptr);
  SetPasteClipboardHook(nullptr);
}

// ---- Inserting files ----

TEST_F(PasteTest, InsertFileReadsDocumentsPicturesAndNothingElse) {
  const std::string text = Path("words.txt");
  // The unnamed stream closes at the end of the statement, so the file is complete before it is
  // inserted. Binary mode keeps the line break as written on each platform.
  std::ofstream(text, std::ios::binary) << "first\r\nsecond";
  const std::string picture = Path("dot.png");
  std::ofstream(picture, std::ios::binary) << TTestPng::Solid(3, 3, 0xFF0000);
  NewTarget({"ab"});
  Caret(0, 1);
  InsertFile(*target_, text, 7);
  // The file's text splits the paragraph at the caret, as a paste would: "a" precedes "first" and
  // "b" follows "second".
  EXPECT_EQ(Main(*target_), (std::vector<std::string>{"afirst|", "secondb|"}));
  NewTarget({"ab"});
  Caret(0, 1);
  InsertFile(*target_, picture, 7);
  EXPECT_EQ(target_->Par(0)->Codes.Data()[1], pcPicture);
  NewTarget({"ab"});
  // A file that cannot be read must leave the text as it was and add no undo step.
  InsertFile(*target_, Path("missing.rtf"), 7);
  EXPECT_EQ(Main(*target_), std::vector<std::string>{"ab|"});
  EXPECT_FALSE(target_->CanUndo());
}

}  // namespace
}  // namespace qv::test
