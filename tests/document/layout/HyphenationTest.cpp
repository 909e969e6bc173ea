#include <map>

#include "LayoutFixture.h"
#include "document/model/Proofing.h"
#include "foundation/Options.h"

namespace qv::test {
namespace {

// Hyphenation data with fixed hyphen points per word; records the words it is asked about.
class TStandInProofing : public IProofing {
 public:
  TStandInProofing() { previous_ = SetProofing(this); }
  ~TStandInProofing() override { SetProofing(previous_); }
  bool HasHyphenationData(int32_t) override { return true; }
  void Hyphenate(int32_t, const std::string& word, std::vector<int32_t>& positions) override {
    Asked.push_back(word);
    const auto it = Points.find(word);
    positions = it == Points.end() ? std::vector<int32_t>{} : it->second;
  }
  std::map<std::string, std::vector<int32_t>> Points;
  std::vector<std::string> Asked;

 private:
  IProofing* previous_;
};

class HyphenationTest : public LayoutTest {
 protected:
  HyphenationTest() { doc_->HyphenationZone = 0; }
  // Lays out the paragraph of the text (English) and gives its lines' texts, a line that
  // ends at a hyphenation point followed by '-'.
  std::vector<std::string> Hyphenate(std::string_view text, int32_t width) {
    TDocBuilder b;
    b.Par().Set(caLanguage, 1033).Text(text).End();
    b.Build(*doc_);
    P(0).Normalize();
    BuildLines(P(0), 0, width);
    std::vector<std::string> out;
    for (const TLineDump& d : Dump(P(0))) out.push_back(d.Text);
    for (int32_t l = 0; l < P(0).LineCount(); ++l)
      if (LineOf(P(0), l)->Flags & lfHyphenated) out[static_cast<size_t>(l)] += "-";
    return out;
  }
  TStandInProofing proofing_;
};

using Texts = std::vector<std::string>;

TEST_F(HyphenationTest, WordsBreakAtTheirHyphenPointsThatFit) {
  proofing_.Points["hyphenation"] = {2, 6};
  EXPECT_EQ(Hyphenate("aaaa hyphenation", 700), (Texts{"aaaa hy-", "phen-", "ation|"}));
  EXPECT_EQ(Hyphenate("aaaa hyphenation", 900), (Texts{"aaaa hyphen-", "ation|"}));
  // The hyphen's width is in the last position.
  EXPECT_EQ(std::as_const(*LineOf(P(0), 0)).Positions[11], 840 + 40);
  // Re-measured for the screen, the line keeps its hyphen.
  EXPECT_EQ(LineOf(P(0), 0)->CharX(11), 110);
  // Automatic hyphenation off: the word moves to the next line.
  doc_->AutoHyphenate = 0;
  EXPECT_EQ(Hyphenate("aaaa hyphenation", 900), (Texts{"aaaa ", "hyphenation|"}));
}

TEST_F(HyphenationTest, TheRunTimeSwitchStopsAutomaticHyphenation) {
  proofing_.Points["hyphenation"] = {2, 6};
  Options().RunTime.AutoHyphenation = false;
  const Texts off = Hyphenate("aaaa hyphenation", 900);
  Options().RunTime.AutoHyphenation = true;
  EXPECT_EQ(off, (Texts{"aaaa ", "hyphenation|"}));
  EXPECT_EQ(Hyphenate("aaaa hyphenation", 900), (Texts{"aaaa hyphen-", "ation|"}));
}

TEST_F(HyphenationTest, ZoneAllowsHyphenationOnlyForAWideGap) {
  proofing_.Points["hyphenation"] = {2, 6};
  // Breaking before the word leaves 340 units (638 twips).
  doc_->HyphenationZone = 600;
  EXPECT_EQ(Hyphenate("aaaa hyphenation", 700)[0], "aaaa hy-");
  doc_->HyphenationZone = 700;
  EXPECT_EQ(Hyphenate("aaaa hyphenation", 700)[0], "aaaa ");
}

TEST_F(HyphenationTest, EnglishApostrophesAndWordsNeverHyphenated) {
  proofing_.Points["teacher"] = {5};
  proofing_.Points["singing"] = {4};
  EXPECT_EQ(Hyphenate("aaaa teacher's", 800), (Texts{"aaaa teach-", "er's|"}));
  EXPECT_EQ(Hyphenate("aaaa singin'", 800), (Texts{"aaaa sing-", "in'|"}));
  EXPECT_EQ(Hyphenate("aaaa dogs'", 600), (Texts{"aaaa ", "dogs'|"}));
  EXPECT_EQ(proofing_.Asked, (Texts{"teacher", "singing", "dogs"}));
  proofing_.Asked.clear();
  // Longer than 48 characters, numbers and language 1024 are not asked about.
  EXPECT_EQ(Hyphenate("aaaa " + std::string(49, 'b'), 800)[0], "aaaa ");
  EXPECT_EQ(Hyphenate("aaaa 1234567890", 800)[0], "aaaa ");
  TDocBuilder b;
  b.Par().Text("aaaa ").Set(caLanguage, 1024).Text("teacher").End();
  b.Build(*doc_);
  P(0).Normalize();
  BuildLines(P(0), 0, 800);
  EXPECT_EQ(Dump(P(0))[0].Text, "aaaa ");
  EXPECT_TRUE(proofing_.Asked.empty());
}

TEST_F(HyphenationTest, CapitalsOnlyWhenAllowed) {
  proofing_.Points["ABCDEF"] = {1};
  EXPECT_EQ(Hyphenate("abcdef ABCDEF", 640)[0], "abcdef A-");
  doc_->HyphenateCaps = 0;
  EXPECT_EQ(Hyphenate("abcdef ABCDEF", 640)[0], "abcdef ");
}

TEST_F(HyphenationTest, LimitOfConsecutiveHyphenatedLines) {
  proofing_.Points["abcdef"] = {1};
  const std::string text = "abcdef abcdef abcdef abcdef abcdef";
  EXPECT_EQ(Hyphenate(text, 640), (Texts{"abcdef a-", "bcdef a-", "bcdef a-", "bcdef a-", "bcdef|"}));
  doc_->HyphenationLimit = 2;
  EXPECT_EQ(Hyphenate(text, 640), (Texts{"abcdef a-", "bcdef a-", "bcdef ", "abcdef a-", "bcdef|"}));
}

TEST_F(HyphenationTest, AnOptionalHyphenInTheWordServesAsItsBreak) {
  proofing_.Points["abcdef"] = {1};
  TDocBuilder b;
  b.Par().Set(caLanguage, 1033).Text("abcdef a").Char(pcOptHyphen).Text("bcdef").End();
  b.Build(*doc_);
  P(0).Normalize();
  BuildLines(P(0), 0, 640);
  EXPECT_EQ(Dump(P(0))[0].Text, "abcdef a~");
  EXPECT_EQ(Dump(P(0))[0].X.back(), 640);
  EXPECT_TRUE(proofing_.Asked.empty());
}

TEST_F(HyphenationTest, ManualRunGetsItsProposedPosition) {
  doc_->AutoHyphenate = 0;
  doc_->ManualHyph.Active = 1;
  doc_->ManualHyph.Par = 0;
  doc_->ManualHyph.Line = 0;
  // No data for the word: the line ends before the first character that does not fit with
  // a hyphen, and the run is told how many characters stay.
  EXPECT_EQ(Hyphenate("abcdefghij", 400)[0], "abcd");
  EXPECT_EQ(doc_->ManualHyph.HasCandidate, 1);
  EXPECT_EQ(doc_->ManualHyph.WordStart, 0);
  EXPECT_EQ(doc_->ManualHyph.WordLength, 10);
  EXPECT_EQ(doc_->ManualHyph.Word, u"abcdefghij");
  EXPECT_EQ(doc_->ManualHyph.ProposedPos, 4);
  // Words of fewer than four characters are no candidates; other lines are not looked at.
  doc_->ManualHyph.HasCandidate = 0;
  Hyphenate("aaaa abc", 400);
  EXPECT_EQ(doc_->ManualHyph.HasCandidate, 0);
  doc_->ManualHyph.Line = 1;
  Hyphenate("abcdefghij", 400);
  EXPECT_EQ(doc_->ManualHyph.HasCandidate, 0);
}

}  // namespace
}  // namespace qv::test
