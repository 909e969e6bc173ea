// Other programs' type names for the clipboard's formats, both ways, and uri-lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/clipboard/DragDrop.h"
#include "platform/clipboard/SelectionTypes.h"

namespace qv::clip {
namespace {

// Runs the parser on a string and returns just the paths. The verdict and the number of refused
// lines go to the optional pointers, so a test asks for what it checks.
std::vector<std::string> PathsOf(const std::string& list, bool* ok = nullptr, size_t* refused = nullptr) {
  std::vector<std::string> paths;
  const bool read = ParseUriList(reinterpret_cast<const uint8_t*>(list.data()), list.size(), paths, nullptr, refused);
  if (ok) *ok = read;
  return paths;
}

TEST(UriList, LocalFilesAreDecodedAndOtherLinesRefused) {
  // gethostname need not terminate a name it cuts short. The zeroed buffer and the length one
  // below its size keep the string terminated.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  // The host may be missing, localhost in any case, or this machine's own name; another host is
  // refused. Escapes must decode to valid UTF-8 without a zero byte: %C3%A4 becomes one letter,
  // but %C0%AF is an overlong slash and %ED%A0%80 a surrogate, so both are refused. A query part
  // is refused as well.
  struct TCase {
    std::string Line;
    std::string Path;  // empty: refused
  } cases[] = {
      {"file:///tmp/a.txt", "/tmp/a.txt"},
      {"file://localhost/tmp/b%20c.txt", "/tmp/b c.txt"},
      {"FILE://LOCALHOST/tmp/up", "/tmp/up"},
      {std::string("file://") + host + "/tmp/own-host", "/tmp/own-host"},
      {"file:/tmp/no-authority", "/tmp/no-authority"},
      {"file:///tmp/%C3%A4%e2%82%ac", "/tmp/\xC3\xA4\xE2\x82\xAC"},
      {"  file:///tmp/padded\t", "/tmp/padded"},
      {"http://example.org/a.txt", ""},
      {"file://elsewhere.example/tmp/a", ""},
      {"file:///tmp/nul%00name", ""},
      {"file:///tmp/bad%zzescape", ""},
      {"file:///tmp/cut%4", ""},
      {"file:///tmp/overlong%C0%AF", ""},
      {"file:///tmp/surrogate%ED%A0%80", ""},
      {"file:///tmp/q?x=1", ""},
      {"file://", ""},
      {"file:relative/path", ""},
      {"mailto:someone@example.org", ""},
  };
  for (const TCase& c : cases) {
    bool ok = false;
    // The list holds a single line, so the parser's overall result is the verdict on that line.
    const std::vector<std::string> paths = PathsOf(c.Line + "\r\n", &ok);
    if (c.Path.empty()) {
      EXPECT_FALSE(ok) << c.Line;
      EXPECT_TRUE(paths.empty()) << c.Line;
    } else {
      EXPECT_TRUE(ok) << c.Line;
      EXPECT_EQ(paths, std::vector<std::string>{c.Path}) << c.Line;
    }
  }
}

TEST(UriList, ListsKeepTheirGoodLinesAndHugeListsAreRefusedWhole) {
  bool ok = false;
  size_t refused = 0;
  // One good line is enough for success. The http line is counted as refused, while the comment
  // and the blank line are not, and a bare LF ends a line as well as CR LF does.
  EXPECT_EQ(PathsOf("# a comment\r\nfile:///a\r\nhttp://x/y\nfile:///b\n\r\n", &ok, &refused),
            (std::vector<std::string>{"/a", "/b"}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(refused, 1u);
  // No line ends at all, no trailing break.
  EXPECT_EQ(PathsOf("file:///only"), std::vector<std::string>{"/only"});
  EXPECT_TRUE(PathsOf("").empty());

  std::string many;
  // The <= makes one line more than the limit. The whole list is then refused, not cut down to the
  // first names.
  for (size_t i = 0; i <= kMaxDropFiles; ++i) many += "file:///f\r\n";
  EXPECT_TRUE(PathsOf(many, &ok).empty());
  EXPECT_FALSE(ok) << "more names than a drop may hold";

  // The path keeps the slash before the n's, which makes it one character longer than the limit.
  const std::string longName = "file:///" + std::string(kMaxDropPathChars, 'n');
  EXPECT_TRUE(PathsOf(longName, &ok).empty());
  EXPECT_FALSE(ok) << "a name past the drop's limit";

  std::string huge(kMaxUriListBytes + 1, '#');
  // The ten characters put one good line in front of a long comment. The size stays one byte over
  // the limit, so size is the sole ground for refusal.
  huge.replace(0, 10, "file:///a\n");
  EXPECT_TRUE(PathsOf(huge, &ok).empty());
  EXPECT_FALSE(ok);
}

TEST(UriList, MadeListsReadBackToTheSamePaths) {
  const std::vector<std::string> paths = {"/tmp/plain.txt", "/tmp/with space/and%percent", "/tmp/\xC3\xA4#?.doc"};
  const std::string list = MakeUriList(paths);
  // The file part is 21 characters, so the 22nd shows that the line ends with CR.
  EXPECT_EQ(list.substr(0, 22), "file:///tmp/plain.txt\r");
  // Space, percent, # and ? have to be escaped when the list is made. A raw ? would be refused on
  // reading, and a raw percent would be taken as the start of an escape.
  EXPECT_EQ(PathsOf(list), paths);
}

TEST(SelectionTypes, FormatsGoOutAndComeBackUnderOtherProgramsNames) {
  // Registered formats get their numbers at run time, so the tests compare with what registration
  // returned and not with constants.
  const uint32_t rtf = RegisterClipboardFormat("Rich Text Format");
  const uint32_t html = RegisterClipboardFormat("HTML Format");
  EXPECT_EQ(FormatOfTarget("UTF8_STRING"), CF_UNICODETEXT);
  EXPECT_EQ(FormatOfTarget("text/plain;charset=utf-8"), CF_UNICODETEXT);
  EXPECT_EQ(FormatOfTarget("text/plain"), CF_UNICODETEXT);
  EXPECT_EQ(FormatOfTarget("text/rtf"), rtf);
  EXPECT_EQ(FormatOfTarget("application/rtf"), rtf);
  EXPECT_EQ(FormatOfTarget("text/html"), html);
  EXPECT_EQ(FormatOfTarget("text/uri-list"), CF_HDROP);
  // 0 means that no clipboard format matches the name.
  EXPECT_EQ(FormatOfTarget("application/x-unknown-private"), 0u);

  // Text: LF out, CR LF in; the UTF-8 names first.
  const std::u16string text = u"a\u00E4\r\nb";
  std::vector<uint8_t> block;
  // The clipboard block is UTF-16 with the low byte first, so U+00E4 goes in as E4 00. The two
  // zero bytes added afterwards are its terminator.
  for (char16_t c : text) block.insert(block.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  block.insert(block.end(), {0, 0});
  const auto out = ExportClipFormat(CF_UNICODETEXT, TClipData::FromBytes(block));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].first, "UTF8_STRING");
  // The exported bytes carry neither the CR nor the terminator, and U+00E4 has become the two
  // bytes C3 A4.
  EXPECT_EQ(std::string(out[0].second.begin(), out[0].second.end()), "a\xC3\xA4\nb");
  EXPECT_EQ(out[2].first, "STRING");
  TClipData back;
  // The import puts the CR back before the LF, which makes the text equal to the original again.
  ASSERT_TRUE(ImportTarget("text/plain", out[0].second.data(), out[0].second.size(), back));
  EXPECT_EQ(ClipUnicodeText(back), text);

  // A file drop goes out as a uri-list and comes back as the same names.
  const auto files = ExportClipFormat(CF_HDROP, TClipData::FromBytes(MakeDropFiles({"/tmp/x y.txt", "/tmp/z"})));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].first, "text/uri-list");
  TClipData drop;
  ASSERT_TRUE(ImportTarget("text/uri-list", files[0].second.data(), files[0].second.size(), drop));
  std::vector<std::string> names;
  ASSERT_TRUE(ReadDropFiles(drop.Bytes.data(), drop.Bytes.size(), names));
  EXPECT_EQ(names, (std::vector<std::string>{"/tmp/x y.txt", "/tmp/z"}));
  const std::string web = "http://example.org/\r\n";
  // A list without a single local file fails to import, so no empty file drop is produced.
  EXPECT_FALSE(ImportTarget("text/uri-list", reinterpret_cast<const uint8_t*>(web.data()), web.size(), drop));

  // RTF under both names; application/rtf comes in as the program's RTF.
  const auto rich = ExportClipFormat(rtf, TClipData::FromString("{\\rtf1 x}"));
  ASSERT_EQ(rich.size(), 2u);
  EXPECT_EQ(rich[0].first, "text/rtf");
  TClipData rtfBack;
  ASSERT_TRUE(ImportTarget("application/rtf", rich[0].second.data(), rich[0].second.size(), rtfBack));
  EXPECT_EQ(ClipText(rtfBack), "{\\rtf1 x}");

  // HTML: the fragment goes out; text/html comes in as a block with a header.
  const std::string block2 = MakeHtmlFormat("<b>x</b>");
  const auto web2 = ExportClipFormat(html, TClipData::FromString(block2));
  ASSERT_FALSE(web2.empty());
  EXPECT_EQ(web2[0].first, "text/html");
  // Just the fragment leaves; the header that MakeHtmlFormat put around it means nothing to a
  // reader of text/html.
  EXPECT_EQ(std::string(web2[0].second.begin(), web2[0].second.end()), "<b>x</b>");
  TClipData htmlBack;
  ASSERT_TRUE(ImportTarget("text/html", web2[0].second.data(), web2[0].second.size(), htmlBack));
  std::string fragment;
  // Reading the fragment from the imported block shows that the import built a header whose
  // positions fit the data.
  ASSERT_TRUE(HtmlFormatFragment(htmlBack.Bytes.data(), htmlBack.Bytes.size(), fragment));
  EXPECT_EQ(fragment, "<b>x</b>");
}

TEST(SelectionTypes, Utf8IsCheckedStrictly) {
  // Besides stray and missing continuation bytes, well-shaped sequences with forbidden values must
  // fail: C0 AF and E0 80 AF are overlong forms of a slash, ED A0 80 is the surrogate U+D800, and
  // F4 90 80 80 would be U+110000, one past the last code point.
  struct TCase {
    std::string Bytes;
    bool Valid;
  } cases[] = {
      {"plain", true},          {"\xC3\xA4", true},         {"\xF0\x9F\x98\x80", true}, {"\xC3", false},
      {"\xC0\xAF", false},      {"\xE0\x80\xAF", false},    {"\xED\xA0\x80", false},    {"\xF4\x90\x80\x80", false},
      {"\x80", false},          {"\xFF", false},            {"a\xE2\x82", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsValidUtf8(reinterpret_cast<const uint8_t*>(c.Bytes.data()), c.Bytes.size()), c.Valid) << c.Bytes;
}

}  // namespace
}  // namespace qv::clip
