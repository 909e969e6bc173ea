#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <climits>

#include "TestSupport/ClipFixtures.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/gdi/Gdi.h"

namespace qv::clip {
namespace {

using test::Block;
using test::MakeDib;
using test::Utf16Block;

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
  EXPECT_FALSE(board.Empty());
  EXPECT_FALSE(board.SetData(CF_TEXT, TClipData::FromString("x")));
  ASSERT_TRUE(board.Open(5));
  EXPECT_TRUE(board.Open(5));
  EXPECT_FALSE(board.Open(6));
  EXPECT_EQ(board.OpenedBy(), 5u);
  const uint32_t before = board.SequenceNumber();
  ASSERT_TRUE(board.Empty());
  EXPECT_EQ(board.Owner(), 5u);
  EXPECT_TRUE(board.SetData(CF_TEXT, TClipData::FromString("x")));
  EXPECT_GT(board.SequenceNumber(), before);
  EXPECT_TRUE(board.Close());
  EXPECT_FALSE(board.Close());
  EXPECT_EQ(board.GetData(CF_TEXT), nullptr);  // closed: nothing is read
  EXPECT_TRUE(board.Open(6));
}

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
  EXPECT_EQ(board.Formats(), (std::vector<uint32_t>{CF_UNICODETEXT, custom, CF_LOCALE, CF_TEXT}));
  const TClipData* text = board.GetData(CF_TEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(ClipText(*text), "caf\xE9");  // through the system code page (1252)
  EXPECT_EQ(text->Bytes.back(), 0);
  EXPECT_FALSE(board.IsFormatAvailable(CF_BITMAP));
  EXPECT_EQ(board.GetData(CF_BITMAP), nullptr);
  // Replacing a format keeps its place.
  board.SetData(CF_UNICODETEXT, TClipData::FromBytes(Utf16Block(u"x")));
  EXPECT_EQ(board.Formats().front(), CF_UNICODETEXT);
  EXPECT_EQ(ClipText(*board.GetData(CF_TEXT)), "x");
  board.Close();
}

TEST(MemoryClipboard, MakesABitmapOfADibAndADibOfABitmap) {
  TMemoryClipboard board;
  board.Open(1);
  board.Empty();
  std::vector<uint8_t> dib = MakeDib(3, 2, 24, 0, 0);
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
  EXPECT_EQ(gdi::GetPixel(dc, 0, 1), gdi::RGB(0x10, 0x20, 0x30));
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  // And back: a bitmap set by a program gives the same pixels as a DIB.
  const gdi::HBITMAP copy = BitmapFromDib(dib.data(), dib.size());
  board.Empty();
  board.SetData(CF_BITMAP, TClipData::FromBitmap(copy));
  const TClipData* again = board.GetData(CF_DIB);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->Bytes.size(), dib.size());
  EXPECT_TRUE(std::equal(dib.begin() + 40, dib.end(), again->Bytes.begin() + 40));
  board.Close();
}

TEST(ClipboardReaders, CheckDibKeepsEveryPartInsideTheBlock) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Dib;
    bool Sound;
  };
  auto with = [](std::vector<uint8_t> dib, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return dib;
  };
  const std::vector<uint8_t> good24 = MakeDib(5, 3, 24);
  const std::vector<uint8_t> good8 = MakeDib(5, 3, 8, 16);
  std::vector<uint8_t> core = {12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 24, 0};
  core.resize(12 + 16, 0);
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
      EXPECT_LE(layout.BitsOffset + layout.BitsSize, c.Dib.size());
    }
  }
}

TEST(ClipboardReaders, TextEndsAtItsZeroOrAtTheBlocksEnd) {
  const std::vector<uint8_t> open = Block("abc", false);
  EXPECT_EQ(ClipText(open.data(), open.size()), "abc");
  const std::vector<uint8_t> closed = Block("ab\0cd", true);
  EXPECT_EQ(ClipText(closed.data(), closed.size()), "ab");
  std::vector<uint8_t> odd = Utf16Block(u"hi", false);
  odd.push_back('x');
  EXPECT_EQ(ClipUnicodeText(odd.data(), odd.size()), u"hi");
  const std::vector<uint8_t> stop = Utf16Block(std::u16string(u"a\0b", 3));
  EXPECT_EQ(ClipUnicodeText(stop.data(), stop.size()), u"a");
  EXPECT_EQ(ClipText(nullptr, 0), "");
}

TEST(ClipboardReaders, ShortOrDamagedMetafilePicturesGiveNoMetafile) {
  const std::vector<uint8_t> tooShort = {8, 0, 0, 0};
  EXPECT_FALSE(MetafileFromMetafilePict(tooShort.data(), tooShort.size()));
  const std::vector<uint8_t> damaged = MakeMetafilePict(8, 100, 100, {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_FALSE(MetafileFromMetafilePict(damaged.data(), damaged.size()));
}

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
  std::unique_ptr<IClipboard> b = a ? MakeX11Clipboard(nullptr) : nullptr;
  if (!b) GTEST_SKIP() << "no display";
  ASSERT_TRUE(a->Open(1));
  a->Empty();
  a->SetData(CF_UNICODETEXT, TClipData::FromBytes(test::Utf16Block(u"caf\u00E9")));
  a->Close();
  std::string text;
  for (int i = 0; i < 100 && text.empty(); ++i) {
    ASSERT_TRUE(b->Open(2));
    if (b->Owner() == kForeignOwner)
      if (const TClipData* d = b->GetData(CF_TEXT)) text = ClipText(*d);
    b->Close();
    if (text.empty()) usleep(20000);
  }
  EXPECT_EQ(text, "caf\xE9");
  EXPECT_EQ(a->Owner(), 1u);
}

}  // namespace
}  // namespace qv::clip
