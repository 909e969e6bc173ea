// The fixed word tables (".zlx") and the editable word lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proofing/Lexicons.h"
#include "proofing/ProofingTestSupport.h"

namespace qv {
namespace {

using test::MakeZlx;

// Checks how compressed fixed tables are decoded into words, indexes and corrections, and how
// plain-text word lists are read and written back. MakeZlx wraps a hand-written entry body in a
// table image, ReadFixedLexicon fills a fresh lexicon from it, and the assertions then query that
// lexicon. This helper serves the tests that need only the words or the read result. It goes on to
// list words even after a refused read, so a caller can also check that nothing was left in the
// lexicon. The words are copied into strings because the lexicon ends with the call.
std::vector<std::string> ZlxWords(const std::string& image, TFixedLexiconRead expected = TFixedLexiconRead::Loaded) {
  TSpellcheckLexicon lexicon;
  std::string error;
  const auto* data = reinterpret_cast<const uint8_t*>(image.data());
  EXPECT_EQ(ReadFixedLexicon(data, image.size(), lexicon, error), expected) << error;
  std::vector<std::string> words;
  for (uint32_t i = 0; i < lexicon.WordCount; ++i) words.emplace_back(lexicon.Word(i));
  return words;
}

TEST(FixedLexicon, CountBytesShareThePreviousWordAndATrailingZeroFlipsTheFirstLetter) {
  using namespace std::string_literals;
  // Entries end in 0x7F, and a leading count says how many bytes to take from the previous word:
  // after "house", count 4 plus "s" gives "hous" + "s" = "houss". The s suffix keeps the embedded
  // zero bytes, where a plain C string would end. Some literals are split because a hex escape
  // swallows following hex digits, as in "\x7f" "cat".
  struct TCase {
    const char* name;
    std::string body;
    std::vector<std::string> words;
  } cases[] = {
      {"count 5 keeps the whole of house", "house\x7f\x05s\x7f"s, {"house", "houses"}},
      {"count 4 keeps hous", "house\x7f\x04s\x7f"s, {"house", "houss"}},
      {"count 3, x and 0x00 after dog", "dog\x7f\x03x\x00\x7f"s, {"dog", "Dogx"}},
      {"an upper-case first letter turns lower", "Dog\x7f\x03x\x00\x7f"s, {"Dog", "dogx"}},
      {"a first byte above 0x3F shares nothing", "dog\x7f" "cat\x7f"s, {"dog", "cat"}},
      {"count 0 lets a word begin with a digit", "a\x7f\x00" "1st\x7f"s, {"a", "1st"}},
      {"sharing reads the previous word after its case change", "dog\x7f\x03x\x00\x7f\x04s\x7f"s,
       {"dog", "Dogx", "Dogxs"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZlxWords(MakeZlx(c.body, static_cast<uint32_t>(c.words.size()))), c.words);
  }
}

TEST(FixedLexicon, IndexMergesLetterCasesAndFindsExactWords) {
  using namespace std::string_literals;
  // Sorted without regard to case: Apple and apple share one range of "a".
  const std::string image = MakeZlx("Apple\x7f\x00" "apple\x7f" "banana\x7f\x00" "Bern\x7f"s, 4);
  TSpellcheckLexicon lexicon;
  std::string error;
  ASSERT_EQ(ReadFixedLexicon(reinterpret_cast<const uint8_t*>(image.data()), image.size(), lexicon, error),
            TFixedLexiconRead::Loaded);
  // Both cases of a letter must give the same range: "a" covers words 0 to 1 and "b" covers 2 to
  // 3, although Bern is stored with a capital.
  EXPECT_EQ(lexicon.FirstIndex['a'], 0);
  EXPECT_EQ(lexicon.FirstIndex['A'], 0);
  EXPECT_EQ(lexicon.LastIndex['A'], 1);
  EXPECT_EQ(lexicon.FirstIndex['b'], 2);
  EXPECT_EQ(lexicon.LastIndex['B'], 3);
  EXPECT_EQ(lexicon.FirstIndex['c'], kNoLexiconWord);
  EXPECT_EQ(lexicon.FindFixedWord("apple"), 1);
  EXPECT_EQ(lexicon.FindFixedWord("Apple"), 0);
  EXPECT_EQ(lexicon.FindFixedWord("Bern"), 3);
  // The range ignores case but the match does not: "bern" leads to banana and Bern, and neither is
  // equal to it.
  EXPECT_EQ(lexicon.FindFixedWord("bern"), -1);
  EXPECT_EQ(lexicon.FindFixedWord("cherry"), -1);
  EXPECT_EQ(lexicon.Alphabet.GetCount(), 9);  // A B a b e l n p r
  EXPECT_EQ(lexicon.Alphabet.Strings(0), "A");
}

TEST(FixedLexicon, TabsSeparateCorrectionsFromTheWord) {
  using namespace std::string_literals;
  const std::string image = MakeZlx("recieve\treceive\x7f\x00teh\tthe\ttea\x7f\x00wrod\t\x7f"s, 3, 0, 1033, true);
  TSpellcheckLexicon lexicon;
  std::string error;
  ASSERT_EQ(ReadFixedLexicon(reinterpret_cast<const uint8_t*>(image.data()), image.size(), lexicon, error),
            TFixedLexiconRead::Loaded);
  EXPECT_EQ(lexicon.Word(0), "recieve");
  EXPECT_EQ(lexicon.Corrections(0), "receive");
  EXPECT_EQ(lexicon.Word(1), "teh");
  // The tab between two corrections comes back as a zero byte, so the expected value needs the s
  // suffix to keep "tea".
  EXPECT_EQ(lexicon.Corrections(1), "the\0tea"s);
  EXPECT_EQ(lexicon.Word(2), "wrod");
  // A tab with nothing after it is valid and gives an empty correction.
  EXPECT_EQ(lexicon.Corrections(2), "");
  EXPECT_EQ(lexicon.FindFixedWord("teh"), 1);
}

TEST(FixedLexicon, ShortOrForeignFilesAreNoTablesAndDamagedTablesAreCorrupt) {
  using namespace std::string_literals;
  const std::string good = MakeZlx("apple\x7f\x05s\x7f"s, 2);
  // An image this short is not recognised as a table at all, while one that only loses its last 6
  // bytes, below, counts as corrupt.
  EXPECT_EQ(ZlxWords(good.substr(0, 23), TFixedLexiconRead::NotFixedTable).size(), 0u);
  std::string otherMagic = good;
  otherMagic[0] = 'x';
  ZlxWords(otherMagic, TFixedLexiconRead::NotFixedTable);

  // Each image keeps a recognisable start and breaks one rule. For example, N = 3 exceeds 5 / 2 =
  // 2, and with T = 8 the count N = 2 passes but apple and apples alone need 11 bytes.
  struct TCase {
    const char* name;
    std::string image;
  } cases[] = {
      {"huge N", MakeZlx("apple\x7f\x05s\x7f"s, 0x7FFFFFFF)},
      {"N above T / 2", MakeZlx("apple\x7f\x05s\x7f"s, 3, 5)},
      {"huge T", MakeZlx("apple\x7f\x05s\x7f"s, 2, 0xFFFFFFFF)},
      {"count byte beyond the previous word", MakeZlx("dog\x7f\x3fx\x7f"s, 2)},
      {"missing 0x7F", MakeZlx("apple\x7f\x05s"s, 2)},
      {"an entry with no byte of its own", MakeZlx("apple\x7f\x05\x7f"s, 2)},
      {"fewer than N words", MakeZlx("apple\x7f\x05s\x7f"s, 3)},
      {"more than N words", MakeZlx("apple\x7f\x05s\x7f"s, 1)},
      {"text beyond T", MakeZlx("apple\x7f\x05s\x7f"s, 2, 8)},
      {"truncated zlib", good.substr(0, good.size() - 6)},
      {"body size beyond the compressed bytes", [&] {
         std::string s = good;
         s[8] = s[9] = s[10] = '\xff';
         return s;
       }()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZlxWords(c.image, TFixedLexiconRead::Corrupt);
  }
}

TEST(WordList, CommentsAndEmptyLinesAreDroppedAndTheListIsMarkedChanged) {
  TSpellcheckLexicon lexicon;
  // CR LF, a lone CR and a lone LF each end a line, and both # and ; start a comment.
  ReadWordListText("# my words\r\n\r\nzebra\rNew York\n;x\nalpha", lexicon, 1033);
  ASSERT_EQ(lexicon.Words.GetCount(), 3);
  EXPECT_TRUE(lexicon.Changed);
  // The output is ordered without regard to case, since a byte order would put "New York" before
  // "alpha", and no line break follows the last word.
  EXPECT_EQ(WordListText(lexicon), "alpha\r\nNew York\r\nzebra");

  TSpellcheckLexicon clean;
  // The final line break does not count as an empty line, so nothing is dropped and the list stays
  // unchanged.
  ReadWordListText("word\r\n", clean, 1033);
  EXPECT_EQ(clean.Words.GetCount(), 1);
  EXPECT_FALSE(clean.Changed);
}

}  // namespace
}  // namespace qv
