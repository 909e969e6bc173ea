/*
 * Checks the clipboard in three layers: the in-memory board with its rules of opening, owning and
 * making formats, the readers that take blocks of bytes from other programs, and the X11 backend.
 * A board is used in a fixed order, Open, Empty, SetData, Close, and the tests also step out of
 * that order to see the calls refused. The reader tests feed sound and damaged DIBs, texts,
 * metafile pictures and HTML blocks, and expect a plain failure or an empty result for the damaged
 * ones. The X11 tests need a display only for the transfer between two connections, which is
 * skipped without one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "TestSupport/ClipFixtures.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/gdi/Gdi.h"

namespace qv::clip {
namespace {

using test::Block;
using test::MakeDib;
using test::Utf16Block;

// The id is looked up without regard to case, yet the name comes back as first registered. An
// empty name gives 0, which is no format, and a predefined format such as CF_TEXT has no
// registered name to report.
TEST(ClipboardFormats, RegisteredNamesShareOneIdWhateverTheirCase) {
  const uint32_t a = RegisterClipboardFormat("Test Clip Format");
  EXPECT_GE(a, kFirstRegisteredFormat);
  EXPECT_EQ(RegisterClipboardFormat("TEST CLIP FORMAT"), a);
  EXPECT_NE(RegisterClipboardFormat("Test Clip Format 2"), a);
  EXPECT_EQ(ClipboardFormatName(a), "Test Clip Format");
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  EXPECT_EQ(ClipboardFormatName(CF_TEXT), "");
}

TEST(MemoryClipboard, OneOpenerAtATimeAndOnlyTheOpenerWrites) {
  TMemoryClipboard board;
  // Before any Open both writing calls are refused, so a program cannot wipe or fill a board it
  // does not hold.
  EXPECT_FALSE(board.Empty());
  EXPECT_FALSE(board.SetData(CF_TEXT, TClipData::FromString("x")));
  ASSERT_TRUE(board.Open(5));
  // Opening again as 5 succeeds but is not counted: the single Close further down frees the board,
  // and the second Close fails.
  EXPECT_TRUE(board.Open(5));
  EXPECT_FALSE(board.Open(6));
  EXPECT_EQ(board.OpenedBy(), 5u);
  const uint32_t before = board.SequenceNumber();
  ASSERT_TRUE(board.Empty());
  // Ownership comes with Empty, not with Open. The owner is the window that had the board open
  // when it was emptied.
  EXPECT_EQ(board.Owner(), 5u);
  EXPECT_TRUE(board.SetData(CF_TEXT, TClipData::FromString("x")));
  EXPECT_GT(board.SequenceNumber(), before);
  EXPECT_TRUE(board.Close());
  EXPECT_FALSE(board.Close());
  EXPECT_EQ(board.GetData(CF_TEXT), nullptr);  // closed: nothing is read
  EXPECT_TRUE(board.Open(6));
}

// A listener is told once per closing that follows a change, not once per change. Empty and
// SetData below are two changes and raise the count only from 0 to 1, at Close.
TEST(MemoryClipboard, ListenersHearOfChangesWhenTheClipboardCloses) {
  TMemoryClipboard board;
  int heard = 0;
  const int32_t id = board.AddChangeListener([&] { ++heard; });
  board.Open(1);
  board.Close();
  EXPECT_EQ(heard, 0);  // nothing changed
  board.Open(1);
  board.Empty();
  board.SetData(CF_TEXT, TClipData::FromString("a"));
  EXPECT_EQ(heard, 0);
  board.Close();
  EXPECT_EQ(heard, 1);
  board.RemoveChangeListener(id);
  // The board does change here, as the foreign owner shows, so the count staying at 1 proves that
  // the listener was really removed.
  EXPECT_TRUE(board.PutAsOtherProgram({{CF_TEXT, TClipData::FromString("b")}}));
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(board.Owner(), kForeignOwner);
}

TEST(MemoryClipboard, EnumeratesInSetOrderThenTheFormatsItMakes) {
  TMemoryClipboard board;
  const uint32_t custom = RegisterClipboardFormat("Test Enumeration");
  board.Open(1);
  board.Empty();
  board.SetData(CF_UNICODETEXT, TClipData::FromBytes(Utf16Block(u"caf\u00E9")));
  board.SetData(custom, TClipData::FromString("c"));
  board.SetData(CF_LOCALE, TClipData::FromBytes({7, 0, 0, 0}));
  // Three formats were set and four are listed: CF_TEXT is made from the Unicode text and comes
  // after those that were set, even after CF_LOCALE.
  EXPECT_EQ(board.Formats(), (std::vector<uint32_t>{CF_UNICODETEXT, custom, CF_LOCALE, CF_TEXT}));
  const TClipData* text = board.GetData(CF_TEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(ClipText(*text), "caf\xE9");  // through the system code page (1252)
  // The text that is made carries its own closing zero, as CF_TEXT requires.
  EXPECT_EQ(text->Bytes.back(), 0);
  EXPECT_FALSE(board.IsFormatAvailable(CF_BITMAP));
  EXPECT_EQ(board.GetData(CF_BITMAP), nullptr);
  // Replacing a format keeps its place.
  board.SetData(CF_UNICODETEXT, TClipData::FromBytes(Utf16Block(u"x")));
  EXPECT_EQ(board.Formats().front(), CF_UNICODETEXT);
  // The made text follows its source: after the replacement it reads "x", so the "caf\xE9" handed
  // out earlier is not served again.
  EXPECT_EQ(ClipText(*board.GetData(CF_TEXT)), "x");
  board.Close();
}

TEST(MemoryClipboard, MakesABitmapOfADibAndADibOfABitmap) {
  TMemoryClipboard board;
  board.Open(1);
  board.Empty();
  std::vector<uint8_t> dib = MakeDib(3, 2, 24, 0, 0);
  // The pixels start at byte 40, right behind the info header, as a 24-bit DIB made without
  // colours has no table.
  dib[40 + 0] = 0x30;  // bottom-left pixel: blue 0x30, green 0x20, red 0x10
  dib[40 + 1] = 0x20;
  dib[40 + 2] = 0x10;
  board.SetData(CF_DIB, TClipData::FromBytes(dib));
  EXPECT_EQ(board.Formats(), (std::vector<uint32_t>{CF_DIB, CF_BITMAP}));
  const TClipData* bitmap = board.GetData(CF_BITMAP);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->Kind, TClipData::ckBitmap);
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, bitmap->Bitmap);
  // DIB rows are stored bottom row first, so the first stored pixel of a picture 2 rows high is at
  // y = 1. Its bytes 30 20 10 are blue, green, red and give RGB(0x10, 0x20, 0x30).
  EXPECT_EQ(gdi::GetPixel(dc, 0, 1), gdi::RGB(0x10, 0x20, 0x30));
  // The bitmap has to leave the device context before that is deleted, and the bitmap is still the
  // board's data.
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  // And back: a bitmap set by a program gives the same pixels as a DIB.
  const gdi::HBITMAP copy = BitmapFromDib(dib.data(), dib.size());
  // Without emptying, the CF_DIB set above would still be there and the read below would not show
  // a conversion.
  board.Empty();
  board.SetData(CF_BITMAP, TClipData::FromBitmap(copy));
  const TClipData* again = board.GetData(CF_DIB);
  ASSERT_NE(again, nullptr);
  // Equal sizes are asserted first, because std::equal below reads as many bytes from the second
  // block as the first one has. Only the bytes after the 40-byte header are compared, so header
  // fields may differ.
  ASSERT_EQ(again->Bytes.size(), dib.size());
  EXPECT_TRUE(std::equal(dib.begin() + 40, dib.end(), again->Bytes.begin() + 40));
  board.Close();
}

// Each case breaks one thing in an otherwise sound DIB, so a failure points at one check. CheckDib
// and BitmapFromDib must agree on every case: what the check refuses must not become a bitmap
// either.
TEST(ClipboardReaders, CheckDibKeepsEveryPartInsideTheBlock) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Dib;
    bool Sound;
  };
  // Overwrites four bytes at an offset, lowest byte first, in a copy of the block. In the 40-byte
  // header offset 0 is the header's size, 4 the width, 8 the height, 12 the planes with the bit
  // count in the upper half, and 16 the compression.
  auto with = [](std::vector<uint8_t> dib, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return dib;
  };
  const std::vector<uint8_t> good24 = MakeDib(5, 3, 24);
  const std::vector<uint8_t> good8 = MakeDib(5, 3, 8, 16);
  // The old 12-byte header with 16-bit fields: 2 by 2 pixels, 1 plane, 24 bits. A row takes 6
  // bytes padded to 8, so two rows need the 16 bytes added below.
  std::vector<uint8_t> core = {12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 24, 0};
  core.resize(12 + 16, 0);
  // Some limits at work: an 8-bit picture can use at most 256 colours, so 5000 is refused. Sixteen
  // colours take 64 bytes after the header, so a block cut at 60 holds only 20 of them. A height
  // of -3 means rows from the top and is fine, but INT_MIN has no positive counterpart in 32 bits.
  const Case cases[] = {
      {"24 bits", good24, true},
      {"8 bits, 16 colours", good8, true},
      {"core header", core, true},
      {"colours used 5000", MakeDib(5, 3, 8, 5000), false},
      {"pixels beyond the block", MakeDib(5, 3, 24, 0, 0, -1), false},
      {"colour table cut", std::vector<uint8_t>(good8.begin(), good8.begin() + 60), false},
      {"header size 20", with(good24, 0, 20), false},
      {"header beyond the block", with(good24, 0, 4000), false},
      {"zero width", with(good24, 4, 0), false},
      {"height INT_MIN", with(good24, 8, 0x80000000u), false},
      {"top-down", with(good24, 8, uint32_t(-3)), true},
      {"two planes", with(good24, 12, 2u | 24u << 16), false},
      {"bit fields with 24 bits", with(good24, 16, gdi::BI_BITFIELDS), false},
      {"RLE8 without a size", with(good8, 16, gdi::BI_RLE8), false},
      {"2^30 pixels", with(with(good24, 4, 1u << 15), 8, 1u << 15), false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TDibLayout layout;
    std::string reason;
    EXPECT_EQ(CheckDib(c.Dib.data(), c.Dib.size(), layout, &reason), c.Sound) << reason;
    EXPECT_EQ(bool(BitmapFromDib(c.Dib.data(), c.Dib.size())), c.Sound);
    if (c.Sound) {
      // For the 5 by 3 picture with 24 bits a row is 15 bytes padded to 16, so offset 40 plus 48
      // bytes of pixels must fit in the block.
      EXPECT_LE(layout.BitsOffset + layout.BitsSize, c.Dib.size());
    }
  }
}

TEST(ClipboardReaders, TextEndsAtItsZeroOrAtTheBlocksEnd) {
  const std::vector<uint8_t> open = Block("abc", false);
  EXPECT_EQ(ClipText(open.data(), open.size()), "abc");
  const std::vector<uint8_t> closed = Block("ab\0cd", true);
  EXPECT_EQ(ClipText(closed.data(), closed.size()), "ab");
  // Four bytes of text and a stray fifth: half a unit at the end is left out rather than read past
  // the block.
  std::vector<uint8_t> odd = Utf16Block(u"hi", false);
  odd.push_back('x');
  EXPECT_EQ(ClipUnicodeText(odd.data(), odd.size()), u"hi");
  // The length is given because a string made from the bare literal would stop at the zero and
  // never hold the "b".
  const std::vector<uint8_t> stop = Utf16Block(std::u16string(u"a\0b", 3));
  EXPECT_EQ(ClipUnicodeText(stop.data(), stop.size()), u"a");
  EXPECT_EQ(ClipText(nullptr, 0), "");
}

// Two ways to fail: four bytes cannot even hold the record in front of the metafile, and in the
// second block that record is whole but the eight bytes behind it are no metafile.
TEST(ClipboardReaders, ShortOrDamagedMetafilePicturesGiveNoMetafile) {
  const std::vector<uint8_t> tooShort = {8, 0, 0, 0};
  EXPECT_FALSE(MetafileFromMetafilePict(tooShort.data(), tooShort.size()));
  const std::vector<uint8_t> damaged = MakeMetafilePict(8, 100, 100, {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_FALSE(MetafileFromMetafilePict(damaged.data(), damaged.size()));
}

// A header of offsets for a page: "Version", then the given lines, offsets as the caller
// writes them (%S, %E: the fragment's true offsets once the header's length is known).
std::string HtmlBlock(const std::string& lines, const std::string& page, const std::string& fragment) {
  std::string header = "Version:0.9\r\n" + lines;
  // Offsets are written 10 digits wide, so the header's length does not depend on them.
  const auto fill = [&](std::string text, size_t start, size_t end) {
    for (auto [key, value] : {std::pair<const char*, size_t>{"%S", start}, {"%E", end}}) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%010zu", value);
      // Each search starts at the front again, which ends because the digits put in never contain
      // a key. A key may occur more than once, as in the case that gives an offset twice.
      for (size_t at = text.find(key); at != std::string::npos; at = text.find(key)) text.replace(at, 2, digits);
    }
    return text;
  };
  // A first pass with zeros only measures the header. With just the two fragment lines it is 13 +
  // 26 + 24 = 63 bytes, and the fragment is at 36 in the test's page, so %S becomes 99 and %E 107.
  const size_t headerSize = fill(header, 0, 0).size();
  const size_t start = headerSize + page.find(fragment);
  return fill(header, start, start + fragment.size()) + page;
}

TEST(ClipboardReaders, HtmlFormatBlockIsMadeWithItsHeaderAndReadBack) {
  const std::string block = MakeHtmlFormat("<b>x</b>");
  // The header is 105 bytes long, which is also its StartHTML. The fragment begins 34 bytes later
  // at 139, after the page's opening and the start mark, and its 8 bytes end at 147.
  EXPECT_EQ(block.substr(0, 105),
            "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000183\r\nStartFragment:0000000139\r\n"
            "EndFragment:0000000147\r\n");
  EXPECT_EQ(block.size(), 183u);
  EXPECT_EQ(block.substr(139, 8), "<b>x</b>");
  std::string fragment;
  EXPECT_TRUE(HtmlFormatFragment(Block(block).data(), block.size(), fragment));
  EXPECT_EQ(fragment, "<b>x</b>");
  const std::string empty = MakeHtmlFormat("");
  // An empty fragment is a success with an empty string, unlike a bad header, which returns false.
  EXPECT_TRUE(HtmlFormatFragment(Block(empty).data(), empty.size(), fragment));
  EXPECT_EQ(fragment, "");
}

// The offsets are checked against the block and each other; any fault means no HTML.
TEST(ClipboardReaders, HtmlFormatHeaderWithBadOffsetsGivesNoFragment) {
  const std::string page = "<html><body>\r\n<!--StartFragment-->\r\n<i>y</i>\r\n<!--EndFragment-->\r\n</body></html>";
  const std::string frag = "<i>y</i>";
  struct Case {
    const char* Name;
    std::string Block;
    bool Ok;
  };
  // StartHTML is right here, since this header is 13 + 22 + 20 + 26 + 24 = 105 bytes long. So the
  // case built from it can fail only by its EndHTML.
  const std::string good = "StartHTML:0000000105\r\nEndHTML:9999999999\r\nStartFragment:%S\r\nEndFragment:%E\r\n";
  const std::vector<Case> cases = {
      {"fragment offsets only", HtmlBlock("StartFragment:%S\r\nEndFragment:%E\r\n", page, frag), true},
      {"no context given", HtmlBlock("StartHTML:-1\r\nEndHTML:-1\r\nStartFragment:%S\r\nEndFragment:%E\r\n", page, frag), true},
      {"line feeds and a source address",
       HtmlBlock("StartFragment:%S\nEndFragment:%E\nSourceURL:http://a.example/x\n", page, frag), true},
      {"EndHTML past the block", HtmlBlock(good, page, frag), false},
      {"EndFragment past the block", HtmlBlock("StartFragment:%S\r\nEndFragment:0000009999\r\n", page, frag), false},
      {"fragment backwards", HtmlBlock("StartFragment:%E\r\nEndFragment:%S\r\n", page, frag), false},
      {"fragment inside the header", HtmlBlock("StartFragment:0000000000\r\nEndFragment:%E\r\n", page, frag), false},
      {"StartHTML after the fragment", HtmlBlock("StartHTML:%E\r\nStartFragment:%S\r\nEndFragment:%E\r\n", page, frag),
       false},
      {"EndHTML before the fragment's end",
       HtmlBlock("EndHTML:%S\r\nStartFragment:%S\r\nEndFragment:%E\r\n", page, frag), false},
      {"a negative start", HtmlBlock("StartFragment:-1\r\nEndFragment:%E\r\n", page, frag), false},
      {"not a number", HtmlBlock("StartFragment:%S\r\nEndFragment:12x4\r\n", page, frag), false},
      {"eleven digits", HtmlBlock("StartFragment:%S\r\nEndFragment:18446744073\r\n", page, frag), false},
      {"an offset twice", HtmlBlock("StartFragment:%S\r\nStartFragment:%S\r\nEndFragment:%E\r\n", page, frag), false},
      {"EndFragment missing", HtmlBlock("StartFragment:%S\r\n", page, frag), false},
      {"no Version", HtmlBlock("StartFragment:%S\r\nEndFragment:%E\r\n", page, frag).substr(13), false},
      {"page alone", page, false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Filled beforehand so that the check below sees whether a refused block clears the result
    // instead of leaving the old text.
    std::string fragment = "stale";
    EXPECT_EQ(HtmlFormatFragment(Block(c.Block).data(), c.Block.size(), fragment), c.Ok);
    EXPECT_EQ(fragment, c.Ok ? frag : "");
  }
  std::string fragment;
  EXPECT_FALSE(HtmlFormatFragment(nullptr, 0, fragment));
}

TEST(ClipboardReaders, HtmlTextOfOtherProgramsBecomesUtf8) {
  // The encoding is taken from the byte order mark: EF BB BF is dropped, FF FE and FE FF lead to
  // UTF-16 in either order. In the third row 3D D8 00 DE are the halves D83D and DE00, joined to
  // U+1F600 and written as F0 9F 98 80, and the zero unit ends the text before the "x".
  const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
      {{'<', 'p', '>', 0xC3, 0x84}, "<p>\xC3\x84"},
      {{0xEF, 0xBB, 0xBF, '<', 'p', '>'}, "<p>"},
      {{0xFF, 0xFE, '<', 0, 0xC4, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0, 'x', 0}, "<\xC3\x84\xF0\x9F\x98\x80"},
      {{0xFE, 0xFF, 0, '<', 0, 0xC4, 0x7A}, "<\xC3\x84"},  // the odd last byte dropped
      {{'a', 0, 'b'}, "a"},
      {{}, ""},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(HtmlTextAsUtf8(bytes.data(), bytes.size()), text);
}

// The same format id is asked for three times. Only the request equal to the added one is
// answered; a different aspect or medium alone is enough for null.
TEST(MemoryDropData, AnswersOnlyForAMatchingAspectAndMedium) {
  TMemoryDropData drop;
  TFormatEtc text{CF_TEXT};
  drop.Add(text, TClipData::FromString("t"));
  EXPECT_EQ(drop.EnumFormats().size(), 1u);
  EXPECT_NE(drop.GetData(text), nullptr);
  TFormatEtc icon = text;
  icon.Aspect = DVASPECT_ICON;
  EXPECT_EQ(drop.GetData(icon), nullptr);
  TFormatEtc file = text;
  file.Tymed = TYMED_FILE;
  EXPECT_EQ(drop.GetData(file), nullptr);
}

}  // namespace
}  // namespace qv::clip

namespace qv::clip {
namespace {

TEST(X11Clipboard, NoDisplayGivesNoBackend) {
  EXPECT_EQ(MakeX11Clipboard(":4711"), nullptr);
}

// Runs only where a display is reachable: one connection copies, another reads.
TEST(X11Clipboard, TextCrossesBetweenTwoClipboards) {
  std::unique_ptr<IClipboard> a = MakeX11Clipboard(nullptr);
  // The second connection is tried only when the first exists, so one test of b covers both.
  std::unique_ptr<IClipboard> b = a ? MakeX11Clipboard(nullptr) : nullptr;
  if (!b) GTEST_SKIP() << "no display";
  ASSERT_TRUE(a->Open(1));
  a->Empty();
  a->SetData(CF_UNICODETEXT, TClipData::FromBytes(test::Utf16Block(u"caf\u00E9")));
  a->Close();
  std::string text;
  // The copy reaches the other connection through the X server, so the reader may come too early.
  // It tries up to 100 times with pauses of 20 ms, about two seconds of waiting.
  for (int i = 0; i < 100 && text.empty(); ++i) {
    ASSERT_TRUE(b->Open(2));
    // Until b sees a foreign owner, it has no news of the copy, and its own content is not taken
    // for the answer.
    if (b->Owner() == kForeignOwner)
      if (const TClipData* d = b->GetData(CF_TEXT)) text = ClipText(*d);
    b->Close();
    if (text.empty()) usleep(20000);
  }
  EXPECT_EQ(text, "caf\xE9");
  // Being read by another connection does not cost the copier its ownership.
  EXPECT_EQ(a->Owner(), 1u);
}

}  // namespace
}  // namespace qv::clip
