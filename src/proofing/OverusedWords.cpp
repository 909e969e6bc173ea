/*
 * Finds repeated words and overlong sentences near the caret and builds the list of word
 * frequencies. Both searches use the paragraphs picked by OwBody: FindRepetition flattens them
 * into a word list and widens a hit with OwExtend, while FindOverlongSentence steps by sentence
 * and counts words through the document statistics. A hit is shown through the selection, and the
 * last repetition shown is kept in one static record so that the next search can start past it.
 * BuildFrequencyList turns the document's word table into ordered items and stamps them to avoid
 * needless rebuilds; SetItemUnwanted changes those items and the table together.
 */
#include "proofing/OverusedWords.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "document/editing/DocPasses.h"
#include "document/editing/DocStatistics.h"
#include "document/editing/EditServices.h"
#include "document/model/Document.h"
#include "document/model/Formats.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "foundation/CodePages.h"
#include "foundation/ICommandManager.h"
#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "proofing/WordTest.h"

namespace qv {

namespace {

// Stands for text whose language is mixed or unset. Words carrying it are neither the start of a
// repetition nor taken into a phrase.
constexpr uint32_t kOwLanguageNone = 1024;
constexpr int32_t kOwLeaveHeaderFooter = 7200;
// Caps the words shown in a group's text only; the records of words beyond it still count.
constexpr size_t kOwMaxGroupWords = 256;

// Key of the form index in OwGroup, so that forms differing only in case meet in one bucket.
std::string OwKey(const std::string& word) { return LowerCaseLocale(word); }

bool OwEqual(const std::string& a, const std::string& b) { return CompareTextFolded(a, b) == 0; }

}  // namespace

TOverusedWords_LangData& OverusedWordsData(uint32_t language) { return GetOverusedWordsData(language); }

// The cheap comparison comes first. Related forms and homophones count only while their options
// are on, so the same two words can be a repetition under one setting and not under another.
bool IsRepetition(const std::string& a, const std::string& b, const TOverusedWords_LangData& data) {
  if (OwEqual(a, b)) return true;
  const TOverusedWordsOptions& o = Options().OverusedWords;
  if (o.ReportInflected && AreRelatedWords(a, b, data)) return true;
  return o.ReportHomophones && data.SameHomophoneGroup(a, b);
}

// A stored pair has the form "a,b" and matches in either order: with "had,that" listed, both
// had/that and that/had are ignored. The same test serves whole phrases, whose texts then stand on
// each side of the comma.
bool IsIgnoredPair(const std::string& a, const std::string& b, const TOverusedWords_LangData& data) {
  const std::string x = LowerCaseLocale(a + "," + b);
  const std::string y = LowerCaseLocale(b + "," + a);
  for (int32_t i = 0; i < data.IgnorePairs.GetCount(); ++i) {
    const std::string p = LowerCaseLocale(data.IgnorePairs.Strings(i));
    if (p == x || p == y) return true;
  }
  return false;
}

// ---- Walking the body's words ----

namespace {

// One word of the body. Start and End are offsets in paragraph Par, with End one past the last
// character, and Text is the form used for comparing, not the raw characters.
struct TOwWord {
  int32_t Par = 0;
  int32_t Start = 0;
  int32_t End = 0;
  std::string Text;
  uint32_t Lcid = 0;
};

// Codes 0x91 and 0x92 are the curly single quotes of the Windows code pages.
bool OwIsApostrophe(uint8_t c) { return c == '\'' || c == '`' || c == 0x91 || c == 0x92; }

bool OwCancelled() { return CommandManager().HasFlag(cmfCancelRequested); }

// The body's paragraphs (or those of the header or footer being edited).
std::pair<int32_t, int32_t> OwBody(TDoc& doc) {
  // The edited range is used only when it lies within the document; otherwise the main text is
  // taken.
  if (doc.IsHeaderFooterEdited() && doc.EditedFirstPar >= 0 && doc.EditedLastPar < doc.ParCount())
    return {doc.EditedFirstPar, doc.EditedLastPar};
  // Both ends are forced into the document, and last is not allowed to fall below first. The clamp
  // needs at least one paragraph, which is why both searches return early when ParCount() is 0.
  const int32_t first = std::max(doc.StoryFirstParagraph(stMain), 0);
  return {first, std::clamp(doc.MainLastParagraph(), first, doc.ParCount() - 1)};
}

uint32_t OwLanguageAt(TDoc& doc, int32_t par, int32_t offset) {
  // The format of a character is asked for at the position after it, hence the + 1: the word
  // starting at offset 4 is looked up at 5.
  const int32_t language = CharFormatAtOffset(doc, par, offset + 1)[caLanguage];
  return language == kMixed || language <= 0 ? kOwLanguageNone : static_cast<uint32_t>(language);
}

// Splits each paragraph at the separator characters and lists the words in document order. The
// searches rely on that order: a higher index means a later position.
std::vector<TOwWord> OwBodyWords(TDoc& doc) {
  std::vector<TOwWord> words;
  const auto [first, last] = OwBody(doc);
  for (int32_t p = first; p <= last; ++p) {
    const uint8_t* codes = doc.Par(p)->Codes.Data();
    const int32_t n = doc.ParLength(p);
    int32_t i = 0;
    while (i < n) {
      while (i < n && CharClasses().WordSeparators[codes[i]]) ++i;
      int32_t s = i;
      while (i < n && !CharClasses().WordSeparators[codes[i]]) ++i;
      // Apostrophes at the ends are quotation marks rather than part of the word, while those
      // inside it stay. A quoted 'hello' at offsets 4 to 11 becomes hello at 5 to 10.
      int32_t e = i;
      while (s < e && OwIsApostrophe(codes[s])) ++s;
      while (e > s && OwIsApostrophe(codes[e - 1])) --e;
      // Covers trailing separators and runs made only of apostrophes. The index i is already past
      // them, so the loop still moves on.
      if (e <= s) continue;
      // The language is filled in before the text because fetching and normalizing the text both
      // depend on it.
      TOwWord w{p, s, e, {}, OwLanguageAt(doc, p, s)};
      w.Text = NormalizeQuotes(GetWordText(doc, TDocRange{DocPosAt(p, s), DocPosAt(p, e)}, w.Lcid), w.Lcid);
      words.push_back(std::move(w));
    }
  }
  return words;
}

// An empty text is not a number.
bool OwAllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only spaces, hyphens and quote characters lie between the two words of one paragraph.
bool OwJoinable(TDoc& doc, const TOwWord& a, const TOwWord& b) {
  // The pair must be given in text order. Apostrophes are accepted in the gap because OwBodyWords
  // trims them off the words and so leaves them between two neighbours.
  if (a.Par != b.Par || a.End > b.Start) return false;
  const uint8_t* codes = doc.Par(a.Par)->Codes.Data();
  for (int32_t o = a.End; o < b.Start; ++o)
    if (codes[o] != ' ' && codes[o] != '-' && !CharClasses().QuoteSet.test(codes[o]) && !OwIsApostrophe(codes[o]))
      return false;
  return true;
}

// A run of neighbouring words; both indexes are inclusive, so a single word has First equal to
// Last.
struct TOwPhrase {
  int32_t First = 0;  // word indexes
  int32_t Last = 0;
};

// The text runs from the first word's start to the last word's end with the separators in between.
// The first word's language is used for the whole phrase, even if later words carry another.
std::string OwPhraseText(TDoc& doc, const std::vector<TOwWord>& words, const TOwPhrase& p) {
  const TOwWord& a = words[static_cast<size_t>(p.First)];
  const TOwWord& b = words[static_cast<size_t>(p.Last)];
  return NormalizeQuotes(GetWordText(doc, TDocRange{DocPosAt(a.Par, a.Start), DocPosAt(b.Par, b.End)}, a.Lcid), a.Lcid);
}

// Extends both occurrences to the longest repeated phrase around them.
void OwExtend(TDoc& doc, const std::vector<TOwWord>& words, TOwPhrase& a, TOwPhrase& b,
              const TOverusedWords_LangData& data) {
  // Expects a to lie wholly before b. The two phrases grow in step, one word each at a time, so
  // they keep equal word counts and never overlap.
  auto usable = [&](int32_t i) {
    const TOwWord& w = words[static_cast<size_t>(i)];
    return w.Lcid != kOwLanguageNone && !w.Text.empty();
  };
  // A weak pair, two numbers or an ignored pair, may stand inside a phrase but not at its outer
  // edge. It is therefore accepted for the moment and taken back if no stronger pair follows.
  auto weak = [&](int32_t i, int32_t j) {
    const std::string& x = words[static_cast<size_t>(i)].Text;
    const std::string& y = words[static_cast<size_t>(j)].Text;
    return (OwAllDigits(x) && OwAllDigits(y)) || IsIgnoredPair(x, y, data);
  };
  // Backwards.
  {
    // The state before the current run of weak pairs. It is saved only when a run begins, so
    // several weak pairs in a row are all given up together.
    TOwPhrase keepA = a, keepB = b;
    bool weakTail = false;
    while (a.First > 0 && b.First > 0) {
      const int32_t i = a.First - 1, j = b.First - 1;
      const TOwWord& wa = words[static_cast<size_t>(i)];
      const TOwWord& wb = words[static_cast<size_t>(j)];
      if (wa.Par != words[static_cast<size_t>(a.First)].Par || wb.Par != words[static_cast<size_t>(b.First)].Par) break;
      // The previous word must start at least two positions earlier, enough for one letter and one
      // separator.
      if (wa.Start > words[static_cast<size_t>(a.First)].Start - 2 || wb.Start > words[static_cast<size_t>(b.First)].Start - 2)
        break;
      if (!usable(i) || !usable(j)) break;
      if (!OwJoinable(doc, wa, words[static_cast<size_t>(a.First)]) || !OwJoinable(doc, wb, words[static_cast<size_t>(b.First)]))
        break;
      // For a at word 3 and b at word 5, b may grow back to word 4 but not to word 3, which
      // belongs to a.
      if (j <= a.Last) break;  // the phrases would meet
      if (!IsRepetition(wa.Text, wb.Text, data)) break;
      const bool w = weak(i, j);
      if (w && !weakTail) {
        keepA = a;
        keepB = b;
      }
      weakTail = w;
      a.First = i;
      b.First = j;
    }
    // Only First is restored, since this half leaves Last alone. With one strong pair and then two
    // weak ones added, the phrases shrink back to the strong pair.
    if (weakTail) {
      a.First = keepA.First;
      b.First = keepB.First;
    }
  }
  // Forwards.
  {
    // Copied after the backward half, so it already holds the widened starts.
    TOwPhrase keepA = a, keepB = b;
    bool weakTail = false;
    const int32_t count = static_cast<int32_t>(words.size());
    while (b.Last + 1 < count) {
      const int32_t i = a.Last + 1, j = b.Last + 1;
      // For "new york new york" the phrases start as words 0 and 2. Words 1 and 3 match and 1 is
      // below 2, so both grow, giving 0 to 1 and 2 to 3.
      if (i >= b.First) break;  // the first phrase would reach the second
      const TOwWord& wa = words[static_cast<size_t>(i)];
      const TOwWord& wb = words[static_cast<size_t>(j)];
      if (!usable(i) || !usable(j)) break;
      // This test also keeps each phrase within its paragraph, as words of different paragraphs
      // are not joinable.
      if (!OwJoinable(doc, words[static_cast<size_t>(a.Last)], wa) || !OwJoinable(doc, words[static_cast<size_t>(b.Last)], wb))
        break;
      if (!IsRepetition(wa.Text, wb.Text, data)) break;
      const bool w = weak(i, j);
      if (w && !weakTail) {
        keepA = a;
        keepB = b;
      }
      weakTail = w;
      a.Last = i;
      b.Last = j;
    }
    if (weakTail) {
      a.Last = keepA.Last;
      b.Last = keepB.Last;
    }
  }
}

// The repetition shown last. Doc serves only for comparison with the current document and is not
// followed.
struct TOwHighlight {
  TDoc* Doc = nullptr;
  TDocRange A{};
  TDocRange B{};
};
// One record is shared by all documents, so showing a repetition in one forgets that of another.
TOwHighlight& OwHighlight() {
  static TOwHighlight h;
  return h;
}

// Shows both occurrences at once. The ranges must go in as 0 and 1 in this order, because
// RepetitionHighlighted compares them by position.
void OwSelectTwo(TDoc& doc, const TDocRange& a, const TDocRange& b) {
  SetSelection(doc, a.Start.Par, a.Start.Offset, a.End.Par, a.End.Offset, 0);
  doc.Selection->Insert(1, b);
  // The caret visits the second occurrence first and then the first, so that the view ends up at
  // the first with the caret at its start.
  doc.Caret = b.Start;
  if (IEditView* view = EditView()) {
    view->RecomputeFormats(doc);
    view->ScrollToCaret(doc, csNormal);
  }
  doc.Caret = a.Start;
  if (IEditView* view = EditView()) view->ScrollToCaret(doc, csNormal);
  doc.Caret = a.Start;
  OwHighlight() = {&doc, a, b};
  if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
}

TDocRange OwRange(const std::vector<TOwWord>& words, const TOwPhrase& p) {
  const TOwWord& a = words[static_cast<size_t>(p.First)];
  const TOwWord& b = words[static_cast<size_t>(p.Last)];
  return TDocRange{DocPosAt(a.Par, a.Start), DocPosAt(b.Par, b.End)};
}

}  // namespace

// Compares the live selection with the remembered ranges, so any change of selection ends the
// highlighted state without further notice. The count is tested before range 1 is read.
bool RepetitionHighlighted(TDoc& doc) {
  const TOwHighlight& h = OwHighlight();
  if (h.Doc != &doc || doc.Selection->Count() != 2) return false;
  auto same = [](const TDocRange& x, const TDocRange& y) {
    return CompareDocPos(x.Start, y.Start) == 0 && CompareDocPos(x.End, y.End) == 0;
  };
  return same(doc.Selection->Range(0), h.A) && same(doc.Selection->Range(1), h.B);
}

bool FindRepetition(TDoc& doc, TOverusedDirection direction) {
  // This comes before the words are gathered because OwBody keeps to the header or footer while
  // one is being edited.
  if (doc.IsHeaderFooterEdited()) CommandManager().ExecuteCommand(kOwLeaveHeaderFooter);
  if (doc.ParCount() == 0) return false;
  const std::vector<TOwWord> words = OwBodyWords(doc);
  const int32_t count = static_cast<int32_t>(words.size());
  // The number of following words each word is compared with. At 3, word 10 is compared with words
  // 11, 12 and 13, provided none of them is empty.
  const int32_t distance = std::clamp(Options().OverusedWords.MinDistance, 1, 500);
  // The first word examined.
  int32_t index = 0;
  if (direction == odPrevious) {
    const TDocPos from = RepetitionHighlighted(doc) ? doc.Selection->Range(0).Start : doc.Caret;
    // Ends as the last word starting before the position; if there is none it stays -1 and the
    // search loop does not run.
    index = -1;
    for (int32_t i = 0; i < count; ++i) {
      const TOwWord& w = words[static_cast<size_t>(i)];
      if (CompareDocPos(DocPosAt(w.Par, w.Start), from) < 0) index = i;
    }
  } else {
    const TDocPos from = RepetitionHighlighted(doc) ? doc.Selection->Range(0).Start : doc.Caret;
    // Stays at count, which skips the search loop, when no word starts late enough.
    index = count;
    for (int32_t i = 0; i < count; ++i) {
      const TOwWord& w = words[static_cast<size_t>(i)];
      const TDocPos start = DocPosAt(w.Par, w.Start);
      // A word starting exactly at the caret is examined, unless a repetition is highlighted
      // there: that one has been shown already, and taking it again would keep the search in
      // place.
      const bool atStart = CompareDocPos(start, from) == 0 && !RepetitionHighlighted(doc);
      if (CompareDocPos(start, from) > 0 || atStart) {
        index = i;
        break;
      }
    }
  }
  const int32_t step = direction == odPrevious ? -1 : 1;
  // The direction decides only which first word is tried next. The second occurrence is looked for
  // after it in both directions.
  for (int32_t i = index; i >= 0 && i < count; i += step) {
    if (OwCancelled()) return false;
    const TOwWord& w = words[static_cast<size_t>(i)];
    // A number alone does not begin a repetition, though OwExtend may take numbers into a phrase.
    if (w.Lcid == kOwLanguageNone || w.Text.empty() || OwAllDigits(w.Text)) continue;
    const TOverusedWords_LangData& data = OverusedWordsData(w.Lcid);
    int32_t seen = 0;
    for (int32_t j = i + 1; j < count && seen < distance; ++j) {
      const TOwWord& v = words[static_cast<size_t>(j)];
      if (v.Text.empty()) continue;
      // Counted before the comparison, so words that do not match use up the distance too.
      ++seen;
      if (!IsRepetition(w.Text, v.Text, data) || IsIgnoredPair(w.Text, v.Text, data)) continue;
      TOwPhrase a{i, i}, b{j, j};
      OwExtend(doc, words, a, b, data);
      // Single words were tested just above; a widened phrase has a new text and can be listed as
      // an ignored pair itself. The next word is tried then.
      if ((a.First != a.Last || b.First != b.Last) &&
          IsIgnoredPair(OwPhraseText(doc, words, a), OwPhraseText(doc, words, b), data))
        continue;
      OwSelectTwo(doc, OwRange(words, a), OwRange(words, b));
      return true;
    }
  }
  // A cancelled search says nothing, since the text was not read to its end.
  if (!OwCancelled()) ShowInformation("No word repetitions.");
  return false;
}

namespace {

// The words of a range, counted by the document statistics.
int32_t OwSentenceWords(TDoc& doc, const TDocRange& range) {
  // The sentence is put into the selection for the count, and the user's selection is copied first
  // and put back afterwards.
  TCompoundFragment saved;
  saved.Assign(*doc.Selection);
  doc.Selection->SetSingle(range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset);
  TDocStatistics stats;
  {
    // The inner block limits the flag to the count itself.
    TFlagScope flags(doc);
    flags.On(dfStatsNoCollect);
    ComputeStatistics(doc, false, stats);
  }
  doc.Selection->Assign(saved);
  return stats.Words;
}

}  // namespace

bool FindOverlongSentence(TDoc& doc, TOverusedDirection direction) {
  if (doc.ParCount() == 0) return false;
  // The smallest length at which a sentence is reported; a sentence of exactly this many words
  // counts as overlong.
  const int32_t size = std::clamp(Options().OverusedWords.SentSize, 2, 500);
  const auto [first, last] = OwBody(doc);
  const TDocPos at = doc.HasSelection() ? doc.Selection->Range(0).Start : doc.Caret;
  TDocRange sentence = doc.SentenceAt(at);
  TDocPos pos = at;
  // Decides whether the sentence at the start position is skipped. A bare caret inside a sentence,
  // searching forwards, leaves pos alone so that this sentence is tested too. With a selection, or
  // searching backwards, the search leaves it first; otherwise a sentence just found would be
  // found again.
  if (!DocRangeIsEmpty(sentence) &&
      !(!doc.HasSelection() && direction == odNext && CompareDocPos(doc.Caret, sentence.End) < 0)) {
    pos = direction == odPrevious ? sentence.Start : sentence.End;
    if (direction == odPrevious) {
      if (pos.Offset > 0) {
        --pos.Offset;
      } else if (pos.Par > first) {
        pos = DocPosAt(pos.Par - 1, std::max(doc.ParLength(pos.Par - 1) - 1, 0));
      } else {
        // There is nothing before the first paragraph's start. A paragraph below first keeps the
        // loop from running, and the message follows.
        pos.Par = first - 1;
      }
    }
  }
  // The guard bounds the number of steps, so the loop ends even if the position should fail to
  // leave the body.
  for (int32_t guard = 0; pos.Par >= first && pos.Par <= last && guard < 10000000; ++guard) {
    if (OwCancelled()) return false;
    const int32_t length = doc.ParLength(pos.Par);
    // Searching forwards, the last position of a paragraph leads on to the next one: with length
    // 20, offset 19 moves on. Paragraphs of length 0 or 1 are passed over at once.
    if (pos.Offset >= std::max(length - 1, 0)) {
      if (direction == odNext) {
        pos = DocPosAt(pos.Par + 1, 0);
        continue;
      }
    }
    sentence = doc.SentenceAt(pos);
    if (!DocRangeIsEmpty(sentence)) {
      const int32_t words = OwSentenceWords(doc, sentence);
      if (words >= size) {
        SetSelection(doc, sentence.Start.Par, sentence.Start.Offset, sentence.End.Par, sentence.End.Offset, 0);
        // The end is scrolled into view before the start, so the view settles on the sentence's
        // beginning, where the caret stays.
        doc.Caret = sentence.End;
        if (IEditView* view = EditView()) view->ScrollToCaret(doc, csNormal);
        doc.Caret = sentence.Start;
        if (IEditView* view = EditView()) view->ScrollToCaret(doc, csNormal);
        if (IEditShell* shell = EditShell()) {
          shell->MarkInterfaceForRefresh();
          shell->ShowStatusMessage("Words in sentence: " + std::to_string(words));
        }
        return true;
      }
    }
    if (direction == odNext) {
      // The sentence's end is used only if it lies beyond pos; otherwise one character is stepped
      // over, so that each round makes progress.
      const TDocPos next = DocRangeIsEmpty(sentence) || CompareDocPos(sentence.End, pos) <= 0 ? DocPosAt(pos.Par, pos.Offset + 1)
                                                                                            : sentence.End;
      pos = next;
    } else {
      // One character before the sentence's start lies in what precedes it: a start at 30 leads to
      // 29. Without a usable sentence the step is taken from pos itself.
      const TDocPos start = DocRangeIsEmpty(sentence) || CompareDocPos(sentence.Start, pos) > 0 ? pos : sentence.Start;
      if (start.Offset > 0) {
        pos = DocPosAt(start.Par, start.Offset - 1);
      } else if (start.Par > first) {
        pos = DocPosAt(start.Par - 1, std::max(doc.ParLength(start.Par - 1) - 1, 0));
      } else {
        break;
      }
    }
  }
  if (!OwCancelled()) ShowInformation("No overlong sentences.");
  return false;
}

// A highlighted repetition is asked for the language at its first word; otherwise the format for
// typing decides, with mixed or unset values treated as in OwLanguageAt.
uint32_t CurrentOverusedLanguage(TDoc& doc) {
  if (RepetitionHighlighted(doc)) {
    const TDocPos s = doc.Selection->Range(0).Start;
    return OwLanguageAt(doc, s.Par, s.Offset);
  }
  const int32_t language = doc.TypingFormat[caLanguage];
  return language == kMixed || language <= 0 ? kOwLanguageNone : static_cast<uint32_t>(language);
}

// ---- Frequencies ----

namespace {

// Packs the options whose change makes a finished list out of date; grouping with phrases gives 2
// + 8 = 10. AlphaSort has no bit, as it affects only the order, which a call with keep set applies
// anew.
uint32_t OwOptionBits() {
  const TOverusedWordsOptions& o = Options().OverusedWords;
  return (o.BringUnwantedToTop ? 1u : 0u) | (o.GroupInflected ? 2u : 0u) | (o.ReportNumerals ? 4u : 0u) |
         (o.ReportPhrases ? 8u : 0u);
}

// For "go / goes / went" this is "go"; a text without the separator is returned whole.
std::string OwFirstWord(const std::string& text) {
  const size_t at = text.find(" / ");
  return at == std::string::npos ? text : text.substr(0, at);
}

// The group's text: the listed groups' words in their order, then the other members (those
// starting with the shortest member's first letter first, then by first letter, shorter
// first, equal lengths alphabetically), only members' texts, at most 256 words.
std::string OwGroupText(const std::vector<std::string>& members, const std::vector<std::string>& listed) {
  std::vector<std::string> out;
  // The listed groups can hold forms the document does not use, so they are filtered by the
  // members.
  auto member = [&](const std::string& w) {
    return std::any_of(members.begin(), members.end(), [&](const std::string& m) { return OwEqual(m, w); });
  };
  auto taken = [&](const std::string& w) {
    return std::any_of(out.begin(), out.end(), [&](const std::string& m) { return OwEqual(m, w); });
  };
  for (const std::string& w : listed)
    if (member(w) && !taken(w)) out.push_back(w);
  std::vector<std::string> rest;
  for (const std::string& m : members)
    if (!taken(m)) rest.push_back(m);
  if (!rest.empty()) {
    const std::string shortest =
        *std::min_element(rest.begin(), rest.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    // Take go, goes, gone and went with nothing listed. The shortest is go, so words in g lead,
    // and the result is "go / gone / goes / went". The cast to unsigned char is needed because
    // tolower does not accept negative values, which accented letters can have.
    const char lead = static_cast<char>(std::tolower(static_cast<unsigned char>(shortest[0])));
    std::stable_sort(rest.begin(), rest.end(), [&](const std::string& a, const std::string& b) {
      const char fa = static_cast<char>(std::tolower(static_cast<unsigned char>(a[0])));
      const char fb = static_cast<char>(std::tolower(static_cast<unsigned char>(b[0])));
      if ((fa == lead) != (fb == lead)) return fa == lead;
      if (fa != fb) return fa < fb;
      if (a.size() != b.size()) return a.size() < b.size();
      return CompareTextFolded(a, b) < 0;
    });
    // Tested again because rest may itself hold two texts that differ only in case.
    for (const std::string& r : rest)
      if (!taken(r)) out.push_back(r);
  }
  if (out.size() > kOwMaxGroupWords) out.resize(kOwMaxGroupWords);
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) text += (i ? " / " : "") + out[i];
  return text;
}

// Merges word items that share a form. The first loop maps each form to the items having it; the
// second goes through the items, gathers those reachable by shared forms and pools them in one
// head item; the last drops the merged ones.
void OwGroup(std::vector<TFrequencyItem>& items, const TOverusedWords_LangData& data) {
  // Candidate forms of each word item, indexed.
  struct TForm {
    // Derived marks a form computed from the word rather than listed or equal to it, which makes
    // it a weaker link.
    int32_t Item;
    bool Derived;
  };
  std::unordered_map<std::string, std::vector<TForm>> index;
  std::vector<std::vector<std::string>> forms(items.size());
  std::vector<std::vector<bool>> derived(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].Phrase) continue;
    const std::string& word = items[i].Text;
    auto add = [&](const std::string& f, bool d) {
      forms[i].push_back(f);
      derived[i].push_back(d);
      index[OwKey(f)].push_back({static_cast<int32_t>(i), d});
    };
    if (const auto* custom = data.CustomInflectedGroupOf(word))
      for (const std::string& f : *custom) add(f, false);
    if (const auto* group = data.InflectedGroupOf(word)) {
      for (const std::string& f : *group) add(f, false);
    } else {
      // Base forms are computed only for words without a listed group. If "walked" yields "walk",
      // it meets an item "walk" under that key, marked as derived.
      for (const std::string& f : DeriveBaseForms(word, data.Language)) add(f, f != LowerCaseLocale(word));
    }
  }
  std::vector<bool> merged(items.size(), false);
  // Works from the last item to the first, so the head of a group is the latest unmerged item and
  // takes in the others.
  for (int32_t i = static_cast<int32_t>(items.size()) - 1; i >= 0; --i) {
    if (items[static_cast<size_t>(i)].Phrase || merged[static_cast<size_t>(i)]) continue;
    std::vector<int32_t> members{i};
    std::set<std::string> seenForms;
    const int32_t caseClass = WordCaseClass(items[static_cast<size_t>(i)].Text);
    // An index is used because members grows while it is being walked, which would invalidate
    // iterators.
    for (size_t m = 0; m < members.size(); ++m) {
      const size_t item = static_cast<size_t>(members[m]);
      // The item's own forms; a custom group's forms bring in the relatives of what they reach.
      if (m > 0 && !data.CustomInflectedGroupOf(items[item].Text)) continue;
      for (size_t f = 0; f < forms[item].size(); ++f) {
        const std::string key = OwKey(forms[item][f]);
        // A form reached twice is followed once, so groups that refer to each other do not repeat
        // the work.
        if (!seenForms.insert(key).second) continue;
        for (const TForm& other : index[key]) {
          const size_t o = static_cast<size_t>(other.Item);
          if (other.Item == i || merged[o] || std::find(members.begin(), members.end(), other.Item) != members.end())
            continue;
          // If either side of the link is derived, both words must have the head's case class;
          // listed forms join whatever their case.
          if ((other.Derived || derived[item][f]) && WordCaseClass(items[o].Text) != caseClass) continue;
          members.push_back(other.Item);
        }
      }
    }
    if (members.size() < 2) continue;
    TFrequencyItem& head = items[static_cast<size_t>(i)];
    std::vector<std::string> words;
    std::vector<std::string> listed;
    // Sets the order of the words in the group's text: the inflected group first, then the custom
    // one.
    if (const auto* group = data.InflectedGroupOf(head.Text)) listed = *group;
    if (const auto* custom = data.CustomInflectedGroupOf(head.Text)) listed.insert(listed.end(), custom->begin(), custom->end());
    for (int32_t m : members) {
      TFrequencyItem& it = items[static_cast<size_t>(m)];
      words.push_back(it.Text);
      if (m == i) continue;
      head.Records.insert(head.Records.end(), it.Records.begin(), it.Records.end());
      head.Unwanted = head.Unwanted || it.Unwanted;
      merged[static_cast<size_t>(m)] = true;
    }
    // The pooled records come member by member and are put back into document order.
    std::sort(head.Records.begin(), head.Records.end(), [](const TWordRecord& a, const TWordRecord& b) {
      return a.Par != b.Par ? a.Par < b.Par : a.Start < b.Start;
    });
    head.Count = static_cast<int32_t>(head.Records.size());
    head.Text = OwGroupText(words, listed);
  }
  std::vector<TFrequencyItem> kept;
  for (size_t i = 0; i < items.size(); ++i)
    if (!merged[i]) kept.push_back(std::move(items[i]));
  items = std::move(kept);
}

void OwOrder(std::vector<TFrequencyItem>& items) {
  const TOverusedWordsOptions& o = Options().OverusedWords;
  if (o.AlphaSort) {
    std::stable_sort(items.begin(), items.end(),
                     [](const TFrequencyItem& a, const TFrequencyItem& b) { return CompareTextFolded(a.Text, b.Text) < 0; });
  } else {
    // The most frequent come first, and equal counts are ordered alphabetically.
    std::stable_sort(items.begin(), items.end(), [](const TFrequencyItem& a, const TFrequencyItem& b) {
      if (a.Count != b.Count) return a.Count > b.Count;
      return CompareTextFolded(a.Text, b.Text) < 0;
    });
  }
  // Done after sorting and with a stable partition, so both the unwanted items and the rest keep
  // the order just made.
  if (o.BringUnwantedToTop)
    std::stable_partition(items.begin(), items.end(), [](const TFrequencyItem& a) { return a.Unwanted; });
}

}  // namespace

bool BuildFrequencyList(TDoc& doc, TFrequencyList& list, bool keep) {
  const uint32_t options = OwOptionBits();
  // Skips the work only if the table matches the document's current operation and redo serials,
  // the list was built from that same table, and the options are equal. The first two are separate
  // because the table may have been recomputed since the list was built.
  if (list.Doc == &doc && !keep && doc.TableSerial == doc.LastOperationSerial() &&
      doc.TableRedoSerial == doc.RedoOperationSerial() && list.Serial == doc.TableSerial &&
      list.RedoSerial == doc.TableRedoSerial && list.Options == options)
    return false;
  // Taken before the items are cleared or moved, as the index alone would then point at another
  // word.
  const std::string selectedWord =
      list.Selected >= 0 && list.Selected < static_cast<int32_t>(list.Items.size())
          ? OwFirstWord(list.Items[static_cast<size_t>(list.Selected)].Text)
          : std::string();
  list.Aborted = false;
  if (!keep) {
    if (IDocLayout* layout = DocLayout()) layout->PaginateToEnd(doc);
    CommandManager().AddFlags(cmfCancellable);
    const bool done = ComputeWordFrequencies(doc);
    CommandManager().RemoveFlags(cmfCancellable);
    list.Items.clear();
    if (!done || !doc.WordTable) {
      list.Aborted = true;
      // Without a document the stamps cannot match, so the next full call builds the list again.
      // The result is still true because the old items are gone.
      list.Doc = nullptr;
      list.Selected = -1;
      return true;
    }
    const uint32_t language = static_cast<uint32_t>(std::max(DominantLanguage(doc), 0));
    const uint32_t page = WordCodePage(language);
    const TOverusedWordsOptions& o = Options().OverusedWords;
    const TWordTable& table = *doc.WordTable;
    for (size_t e = 0; e < table.Entries.size();) {
      const TWordTableEntry& head = table.Entries[e];
      TFrequencyItem item;
      item.Text = WideToAnsiInCodePage(head.Text, page);
      item.Phrase = head.Record.Phrase != 0;
      item.Numeral = head.Record.Numeric != 0;
      size_t k = e;
      // Entries of one word stand together: the first carries the count and the others have 0. For
      // a word counted 3 times with two such followers, three records are collected and e moves on
      // by 3. The test k == e takes the head whatever its count.
      for (; k < table.Entries.size() && (k == e || table.Entries[k].Count == 0) && table.Entries[k].Text == head.Text; ++k) {
        item.Records.push_back(table.Entries[k].Record);
        item.Unwanted = item.Unwanted || table.Entries[k].Record.Excluded;
      }
      item.Count = head.Count > 0 ? head.Count : static_cast<int32_t>(item.Records.size());
      e = k;
      // Filtered only after e has moved past the word, and before grouping, so that hidden items
      // do not add to a group.
      if (item.Numeral && !o.ReportNumerals) continue;
      if (item.Phrase && !o.ReportPhrases) continue;
      list.Items.push_back(std::move(item));
    }
    if (o.GroupInflected) OwGroup(list.Items, OverusedWordsData(language));
  }
  OwOrder(list.Items);
  list.Selected = list.Items.empty() ? -1 : 0;
  if (!selectedWord.empty())
    for (size_t i = 0; i < list.Items.size(); ++i) {
      const std::string& t = list.Items[i].Text;
      bool hit = OwEqual(OwFirstWord(t), selectedWord);
      // The word may now stand further inside a group. Looking for went in "go / goes / went",
      // separators are found at 2 and 9, and the text from 12 matches. The step of 3 is the
      // separator's length.
      for (size_t at = 0; !hit && (at = t.find(" / ", at)) != std::string::npos; at += 3)
        hit = OwEqual(OwFirstWord(t.substr(at + 3)), selectedWord);
      if (hit) {
        list.Selected = static_cast<int32_t>(i);
        break;
      }
    }
  // A call with keep leaves the stamps alone, since it read nothing new from the document.
  if (!keep) {
    list.Doc = &doc;
    list.Serial = doc.TableSerial;
    list.RedoSerial = doc.TableRedoSerial;
    list.Options = options;
  }
  return true;
}

void SetItemUnwanted(TDoc& doc, TFrequencyList& list, int32_t item, bool unwanted) {
  if (item < 0 || item >= static_cast<int32_t>(list.Items.size())) return;
  const uint32_t language = static_cast<uint32_t>(std::max(DominantLanguage(doc), 0));
  TOverusedWords_LangData& data = OverusedWordsData(language);
  TFrequencyItem& it = list.Items[static_cast<size_t>(item)];
  std::string text = it.Text;
  size_t start = 0;
  // A group's text is taken apart at the separators, so each of its words is added or removed on
  // its own. Find also supplies the position Delete needs.
  while (start <= text.size()) {
    const size_t end = text.find(" / ", start);
    const std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    int32_t at = 0;
    if (unwanted && !data.Unwanted.Find(word, at)) data.Unwanted.Add(word);
    if (!unwanted && data.Unwanted.Find(word, at)) data.Unwanted.Delete(at);
    if (end == std::string::npos) break;
    start = end + 3;
  }
  // The word-frequency pass reads the unwanted words from the holder's records.
  StoreOverusedWordsData();
  // The flags are set here and in the table as well, so both agree without a new count of the
  // document.
  it.Unwanted = unwanted;
  for (TWordRecord& r : it.Records) r.Excluded = unwanted ? 1 : 0;
  // List and table hold separate copies of the records, so the entries are matched by paragraph,
  // start and end.
  if (doc.WordTable)
    for (TWordTableEntry& e : doc.WordTable->Entries)
      for (const TWordRecord& r : it.Records)
        if (e.Record.Par == r.Par && e.Record.Start == r.Start && e.Record.End == r.End) e.Record.Excluded = r.Excluded;
  // The erase ends the life of the reference it, so nothing may use it below.
  if (!unwanted && it.Phrase && it.Count <= 1) list.Items.erase(list.Items.begin() + item);
  // The order can change here, so an item index taken before the call may name another item
  // afterwards.
  OwOrder(list.Items);
}

}  // namespace qv
