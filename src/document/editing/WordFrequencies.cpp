// Words and phrases of paragraphs and the document's table of word and phrase groups.
#include <algorithm>
#include <functional>
#include <string_view>

#include "document/editing/DocPasses.h"
#include "document/editing/EditServices.h"
#include "document/model/FontIndexInfo.h"
#include "document/model/Proofing.h"
#include "document/structure/CharFormats.h"
#include "foundation/CodePages.h"
#include "foundation/ICommandManager.h"
#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/LoadSaveOptions.h"
#include "foundation/Options.h"
#include "platform/locale/Collation.h"

namespace qv {

const char* const kWordFrequenciesProgress = "Retrieving word frequencies... Press Esc to cancel.";

namespace {

constexpr int32_t kCancelCheckInterval = 50;  // steps between tests of the cancel request
constexpr int32_t kEnglish = 9;               // primary language
constexpr int32_t kUnwantedWordsList = 3;     // the language's list of unwanted words

// Progress over the three stages: building 0-100, grouping 100-300, the groups 300-400.
constexpr int32_t kProgressRange = 400;

// The low ten bits of a language identifier hold the primary language, so regional variants
// compare equal: 0x409 and 0x809 both give 9.
int32_t PrimaryLanguage(int32_t language) {
  return language & 0x3FF;
}

bool IsWordDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Typographic double quotes and guillemets become the plain quote, so StopsPhrases has one
// character to look for.
char16_t UnifyQuote(char16_t c) {
  switch (c) {
    case 0x201E:  // 132
    case 0x201C:  // 147
    case 0x201D:  // 148
    case 0x00AB:  // 171
    case 0x00BB:  // 187
      return u'"';
    default:
      return c;
  }
}

// The character format of a paragraph's positions as far as the word list needs it.
struct TPositionInfo {
  int32_t Language;
  bool Symbol;
};

// Walks the paragraph's bytes once and carries the current language and font along. Attribute tags
// change that state without taking a position, other tags below tcFieldStart take one position
// like an ordinary byte, and tags from tcFieldStart on take none.
std::vector<TPositionInfo> PositionInfo(const TDoc& doc, const TPar& par) {
  std::vector<TPositionInfo> info(static_cast<size_t>(par.Length()));
  int32_t language = doc.DefaultCharFormat[caLanguage];
  int32_t font = doc.DefaultCharFormat[caFont];
  const uint8_t* data = par.Text.Data();
  const int32_t n = par.Text.Count();
  const IFontIndexInfo& fonts = FontIndexInfo();
  bool symbol = fonts.CharSet(font) == kSymbolCharSet;
  int32_t pos = 0;
  for (int32_t i = 0; i < n && pos < par.Length();) {
    // A zero byte opens a tag only when the whole tag fits in the data; otherwise it counts as one
    // ordinary position, so nothing is read past the end.
    if (data[i] == 0 && i + kTagSize <= n) {
      const uint8_t code = data[i + 1];
      if (IsAttributeTag(code)) {
        const auto value = static_cast<int32_t>(TagValue(data + i));
        if (code == caLanguage) language = value;
        if (code == caFont) {
          font = value;
          symbol = fonts.CharSet(font) == kSymbolCharSet;
        }
        i += kTagSize;
        continue;
      }
      i += kTagSize;
      if (code >= tcFieldStart) continue;
    } else {
      ++i;
    }
    info[static_cast<size_t>(pos++)] = {language, symbol};
  }
  return info;
}

struct TFoundWord {
  std::u16string Text;
  int32_t Start;
  int32_t End;
  bool Numeric;
  std::u16string SepBefore;  // the text between the previous word and this one
};

// Builds the words of one sentence of a paragraph.
class TSentenceWords {
 public:
  TSentenceWords(const char16_t* chars, const uint8_t* codes,
                 const std::vector<TPositionInfo>& info)
      : chars_(chars), codes_(codes), info_(info) {}

  // Collects the current word in word_ and the text between words in sep_. Finish moves a
  // completed word to Words together with the separator before it, so after the scan sep_ holds
  // what follows the last word.
  void Scan(int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) {
      const TPositionInfo& at = info_[static_cast<size_t>(i)];
      if (at.Symbol) continue;
      const uint8_t code = codes_[i];
      if (code < 32 && code != pcUtf16) {
        Finish();
        // The dash codes leave '-' in the separator because AddPhrases tests for it to recognise
        // hyphenated compounds; other control codes count as a blank.
        const bool hyphen = code == pcNbHyphen || code == pcEmDash || code == pcEnDash ||
                            code == pcOptHyphen;
        sep_.push_back(hyphen ? u'-' : u' ');
        continue;
      }
      const char16_t c = Unified(i);
      const bool apostrophe = c == u'\'';
      // An apostrophe belongs to the word unless the language at that position splits words there:
      // "l'eau" is then collected as "l" and "eau", otherwise as one word.
      const bool joins = apostrophe ? !Proofing().IsApostropheWordBreakLanguage(at.Language)
                                    : IsCharAlphaNumericW(c);
      if (joins) {
        if (word_.empty()) {
          start_ = i;
          language_ = at.Language;
        }
        word_.push_back(c);
        end_ = i + 1;
        continue;
      }
      // A comma, period, slash or colon between two digits stays inside a number.
      if ((c == u',' || c == u'.' || c == u'/' || c == u':') && !word_.empty() &&
          IsWordDigit(word_.back()) && i + 1 < to && codes_[i + 1] >= 32 &&
          !info_[static_cast<size_t>(i + 1)].Symbol && IsWordDigit(Unified(i + 1))) {
        // In "1,250.75" the comma and the period each stand between digits, so the number is one
        // word; in "3, 4" a blank follows the comma and two words result.
        word_.push_back(c);
        end_ = i + 1;
        continue;
      }
      Finish();
      sep_.push_back(c);
    }
    Finish();
  }

  std::vector<TFoundWord> Words;
  std::u16string Trailing() const { return sep_; }

 private:
  char16_t Unified(int32_t i) const {
    const char16_t c = chars_[i];
    if (Proofing().IsApostropheChar(info_[static_cast<size_t>(i)].Language, c)) return u'\'';
    return UnifyQuote(c);
  }

  // Trims, normalises and respells the collected word, then stores it. Without a collected word it
  // does nothing, so it may be called at each separator.
  void Finish() {
    if (word_.empty()) return;
    std::u16string word;
    word.swap(word_);
    int32_t start = start_;
    int32_t end = end_;
    const std::u16string original = word;
    // Leading apostrophes, unless the language's spellchecker keeps them.
    if (word.front() == u'\'' && !Proofing().KeepsLeadingApostrophes(language_, word)) {
      // With "'tis" the cut is 1 and start moves on by one. A run of apostrophes alone is cut
      // completely and leaves an empty word.
      const size_t n = word.find_first_not_of(u'\'');
      const size_t cut = n == std::u16string::npos ? word.size() : n;
      word.erase(0, cut);
      start += static_cast<int32_t>(cut);
    }
    // Only one closing apostrophe is dropped, with end moved back to match: "dogs'" becomes
    // "dogs". A word with an apostrophe inside is normalised instead, and the clamp keeps its new
    // end between start and the old end.
    if (!word.empty() && word.back() == u'\'') {
      word.pop_back();
      --end;
    } else if (word.find(u'\'') != std::u16string::npos) {
      int32_t length = static_cast<int32_t>(word.size());
      word = Proofing().NormalizeWordForLexicon(language_, word, length);
      end = start + std::clamp(length, 0, end - start);
    }
    // A rejected word goes back into the separator in its original form, so the next word's
    // SepBefore still shows everything between the two words that are kept.
    if (word.empty() || word == u"&") {
      sep_ += original;
      return;
    }
    std::u16string spelled;
    if (ISpellHooks* spell = SpellHooks()) {
      if (spell->LexiconCase(word, language_, spelled)) word = spelled;
    }
    // Both forms are tested because trimming can bring a digit to the front: "'90s" starts with an
    // apostrophe, but the trimmed "90s" counts as numeric.
    Words.push_back({std::move(word), start, end, IsWordDigit(original.front()) || IsWordDigit(word.front()),
                     std::move(sep_)});
    // A moved-from string has an unspecified value, so it is cleared before the next separator is
    // collected.
    sep_.clear();
  }

  const char16_t* chars_;
  const uint8_t* codes_;
  const std::vector<TPositionInfo>& info_;
  std::u16string word_;
  std::u16string sep_;
  int32_t start_ = 0;
  int32_t end_ = 0;
  int32_t language_ = 0;
};

// Double blanks become one; an empty separator becomes a blank.
std::u16string PhraseSeparator(const std::u16string& sep) {
  if (sep.empty()) return u" ";
  std::u16string out;
  out.reserve(sep.size());
  for (char16_t c : sep)
    if (!(c == u' ' && !out.empty() && out.back() == u' ')) out.push_back(c);
  return out;
}

bool StopsPhrases(const std::u16string& sep) {
  return sep.find_first_of(u"\"()[]{}") != std::u16string::npos;
}

// For each start word the phrase grows one word at a time up to kMaxPhraseWords. With a limit of
// three, "red, green blue" gives "red, green", "red, green blue" and "green blue".
// ContainedInLongerEntry relies on this order of start and then length.
void AddPhrases(TParWordList& list, const std::vector<TFoundWord>& words,
                const std::u16string& trailing, int32_t sentence) {
  const auto sepAfter = [&](size_t j) -> const std::u16string& {
    return j + 1 < words.size() ? words[j + 1].SepBefore : trailing;
  };
  for (size_t i = 0; i < words.size(); ++i) {
    const std::u16string& before = words[i].SepBefore;
    // A word after a hyphen does not open a phrase: "well-known fact" yields no "known fact".
    if (!before.empty() && before.back() == u'-') continue;
    std::u16string phrase = words[i].Text;
    bool numeric = words[i].Numeric;
    const size_t last = std::min(words.size(), i + kMaxPhraseWords);
    for (size_t j = i + 1; j < last; ++j) {
      const std::u16string& sep = sepAfter(j - 1);
      if (StopsPhrases(sep)) break;
      phrase += PhraseSeparator(sep);
      phrase += words[j].Text;
      numeric = numeric || words[j].Numeric;
      const std::u16string& after = sepAfter(j);
      // A phrase may not end before a hyphen but may run on across it: for "a well-known" the form
      // "a well" is skipped and "a well-known" is recorded.
      if (!after.empty() && after.front() == u'-') continue;
      TWordRecord r;
      r.Start = words[i].Start;
      r.End = words[j].End;
      r.Numeric = numeric ? 1 : 0;
      r.Phrase = 1;
      r.Sentence = sentence;
      list.Texts.push_back(phrase);
      list.Records.push_back(r);
    }
  }
}

}  // namespace

// The offset is clamped to an existing position, or to 0 in an empty paragraph, before the
// language is read.
bool ApostropheSeparatesWordsAt(TDoc& doc, int32_t par, char16_t c, int32_t offset) {
  TPar& p = *doc.Par(par);
  const int32_t at = std::clamp(offset, 0, std::max(p.Length() - 1, 0));
  const int32_t language = CharFormatAt(doc, DocPosAt(par, at + 1))[caLanguage];
  return Proofing().IsApostropheChar(language, c) &&
         Proofing().IsApostropheWordBreakLanguage(language);
}

bool IsWordDelimiterAt(TDoc& doc, int32_t par, char16_t c, int32_t offset) {
  if (c < 256 && CharClasses().WordSeparators[c]) return true;
  return ApostropheSeparatesWordsAt(doc, par, c, offset);
}

// Fills the paragraph's cached list sentence by sentence and sorts an index over it. While
// pfWordListValid is set, only the paragraph number in the records is brought up to date.
void BuildWordList(TDoc& doc, int32_t index) {
  TPar& par = *doc.Par(index);
  par.Normalize();
  TParWordList& list = par.ProofingData().Words;
  if (par.Flags & pfWordListValid) {
    // All records of a list share one paragraph number, so the first one tells whether the
    // paragraph's index has changed.
    if (!list.Records.empty() && list.Records.front().Par != index)
      for (TWordRecord& r : list.Records) r.Par = index;
    return;
  }
  list.Clear();
  const int32_t length = par.Length();
  if (length > 1) {
    par.BuildPlainText();
    const std::vector<TPositionInfo> info = PositionInfo(doc, par);
    const int32_t last = length - 1;  // the terminator
    int32_t pos = 0;
    int32_t sentence = 0;
    while (pos < last) {
      const TDocRange r = doc.SentenceAt(DocPosAt(index, pos));
      int32_t end = r.End.Par == index ? std::min(r.End.Offset, last) : last;
      // Each pass must move pos forward or the loop would not end, so without a usable sentence
      // end the rest of the paragraph counts as one sentence.
      if (end <= pos) end = last;
      TSentenceWords words(par.PlainChars(), par.Codes.Data(), info);
      words.Scan(pos, end);
      for (const TFoundWord& w : words.Words) {
        TWordRecord rec;
        rec.Start = w.Start;
        rec.End = w.End;
        rec.Numeric = w.Numeric ? 1 : 0;
        rec.Sentence = sentence;
        // Texts and Records run in parallel: entry k of one belongs to entry k of the other, and
        // Sorted holds such numbers.
        list.Texts.push_back(w.Text);
        list.Records.push_back(rec);
      }
      AddPhrases(list, words.Words, words.Trailing(), sentence);
      ++sentence;
      pos = end;
    }
  }
  for (TWordRecord& r : list.Records) r.Par = index;
  list.Sorted.resize(list.Records.size());
  for (size_t i = 0; i < list.Sorted.size(); ++i) list.Sorted[i] = static_cast<int32_t>(i);
  // ContainedInLongerEntry finds an entry by binary search in this order of text and then start,
  // so both places must change together.
  std::sort(list.Sorted.begin(), list.Sorted.end(), [&list](int32_t a, int32_t b) {
    const int c = list.Texts[static_cast<size_t>(a)].compare(list.Texts[static_cast<size_t>(b)]);
    if (c != 0) return c < 0;
    return list.Records[static_cast<size_t>(a)].Start < list.Records[static_cast<size_t>(b)].Start;
  });
  par.Flags |= pfWordListValid;
}

void FreeWordTable(TDoc& doc) {
  doc.WordTable.reset();
  doc.TableSerial = 0x80000000u;
  doc.TableRedoSerial = 0x80000000u;
}

namespace {

// Every occurrence of the pass, sorted by the text's hash, the text, the paragraph and the
// position, so that a group is one run. The texts are views of the paragraphs' word lists,
// which stay unchanged during the pass.
struct TOccurrence {
  uint64_t Hash;
  std::u16string_view Text;
  // A copy of the list's record: setting Excluded on it leaves the paragraph's cached list
  // unchanged.
  TWordRecord Record;
};

struct TOccurrences {
  std::vector<TOccurrence> All;

  static uint64_t HashOf(std::u16string_view text) { return std::hash<std::u16string_view>{}(text); }
  // Must order hash and text exactly as Sort does, because Find runs a binary search over the
  // sorted array with it.
  static bool Before(const TOccurrence& a, uint64_t hash, std::u16string_view text) {
    return a.Hash != hash ? a.Hash < hash : a.Text < text;
  }
  void Sort() {
    std::sort(All.begin(), All.end(), [](const TOccurrence& a, const TOccurrence& b) {
      if (a.Hash != b.Hash) return a.Hash < b.Hash;
      const int c = a.Text.compare(b.Text);
      if (c != 0) return c < 0;
      return a.Record.Par != b.Record.Par ? a.Record.Par < b.Record.Par : a.Record.Start < b.Record.Start;
    });
  }
  // The group of the text: its first occurrence and count (count 0 when there is none).
  std::pair<size_t, size_t> Find(std::u16string_view text) const {
    const uint64_t hash = HashOf(text);
    const auto from = std::lower_bound(All.begin(), All.end(), 0, [&](const TOccurrence& a, int) {
      return Before(a, hash, text);
    });
    auto to = from;
    while (to != All.end() && to->Hash == hash && to->Text == text) ++to;
    return {static_cast<size_t>(from - All.begin()), static_cast<size_t>(to - from)};
  }
};

// A group: a run of TOccurrences::All.
struct TGroupRun {
  size_t First;
  size_t Count;
};

std::u16string LowerWide(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = LowerWideCharLocale(c);
  return out;
}

// The dominant language's unwanted words, lower-cased.
std::vector<std::u16string> ExclusionList(int32_t language) {
  TOptionsHolderData& data = OptionsHolder().Data();
  if (!data.LangCustomDataParsed && !data.LangCustomData.empty()) {
    std::vector<TOverusedLangData> parsed;
    // A damaged block stays as read and gives no list.
    if (ParseLangCustomData(data.LangCustomData, parsed)) {
      data.OverusedLanguages = std::move(parsed);
      data.LangCustomDataParsed = true;
    }
  }
  std::vector<std::u16string> out;
  for (const TOverusedLangData& lang : data.OverusedLanguages) {
    // Lists are matched by primary language, so one stored for 0x409 also serves a document in
    // 0x809.
    if (static_cast<int32_t>(lang.LangId & 0x3FF) != PrimaryLanguage(language)) continue;
    for (const std::string& line : lang.Lists[kUnwantedWordsList])
      if (!line.empty()) out.push_back(LowerWide(AnsiToWideInCodePage(line, 0)));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The first and the last word of a phrase, lower-cased, and the number of its words.
void PhraseEnds(std::u16string_view text, std::u16string& first, std::u16string& last,
                int32_t& count) {
  first.clear();
  last.clear();
  count = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !(IsCharAlphaNumericW(text[i]) || text[i] == u'\'')) ++i;
    const size_t s = i;
    while (i < text.size() && (IsCharAlphaNumericW(text[i]) || text[i] == u'\'')) ++i;
    if (i > s) {
      last = LowerWide(text.substr(s, i - s));
      if (count++ == 0) first = last;
    }
  }
}

bool IsEnglishFiller(const std::u16string& w) {
  return w == u"a" || w == u"and" || w == u"or" || w == u"that" || w == u"the" || w == u"to";
}

// Phrases that begin or end with a filler word go, except that a leading "to" is accepted from
// three words on: "the house", "to go" and "go to" are removed, while "to go home" stays.
bool EnglishRuleRemoves(std::u16string_view text) {
  std::u16string first, last;
  int32_t count = 0;
  PhraseEnds(text, first, last, count);
  if (first != u"to" && IsEnglishFiller(first)) return true;
  if (first == u"to" && count == 2) return true;
  return IsEnglishFiller(last);
}

bool OccurrenceContains(const TWordRecord& outer, const TWordRecord& inner) {
  // Occurrences in different paragraphs never contain each other.
  return outer.Par == inner.Par && inner.Start >= outer.Start && inner.End <= outer.End;
}

// A longer entry next to the phrase's first occurrence accounts for all its occurrences.
bool ContainedInLongerEntry(TDoc& doc, std::u16string_view text, const TGroupRun& group,
                            const TOccurrences& all) {
  const auto occurrence = [&all](size_t first, size_t n) -> const TWordRecord& {
    return all.All[first + n].Record;
  };
  const TWordRecord& first = occurrence(group.First, 0);
  const TParWordList& list = doc.Par(first.Par)->ProofingData().Words;
  // Its own entry: by text and start in the sorted index.
  const auto it = std::lower_bound(
      list.Sorted.begin(), list.Sorted.end(), first.Start, [&](int32_t k, int32_t start) {
        const int c = std::u16string_view(list.Texts[static_cast<size_t>(k)]).compare(text);
        return c != 0 ? c < 0 : list.Records[static_cast<size_t>(k)].Start < start;
      });
  if (it == list.Sorted.end() || list.Texts[static_cast<size_t>(*it)] != text) return false;
  const int32_t own = *it;
  // Tells whether record k is a longer text that covers the phrase everywhere. If "New York City"
  // occurs three times and each "New York" lies inside one, "New York" is dropped; with a fourth
  // "New York" elsewhere it is kept.
  const auto candidate = [&](int32_t k, bool& stop) {
    const TWordRecord& r = list.Records[static_cast<size_t>(k)];
    // Neither another sentence nor a later start can cover the phrase. Going backwards, the walk
    // ends at the latest on reaching the sentence's single words.
    if (r.Sentence != first.Sentence || r.Start > first.Start) {
      stop = true;
      return false;
    }
    const std::u16string& other = list.Texts[static_cast<size_t>(k)];
    if (r.End < first.End || other.size() <= text.size()) return false;
    const auto [otherFirst, otherCount] = all.Find(other);
    if (otherCount < group.Count) return false;
    for (size_t n = 0; n < group.Count; ++n)
      if (!OccurrenceContains(occurrence(otherFirst, n), occurrence(group.First, n))) return false;
    return true;
  };
  bool stop = false;
  // Neighbours are taken in record order, not in sorted order: backwards lie phrases from the same
  // or earlier words, forwards the longer phrases from the same word.
  for (int32_t k = own - 1; k >= 0 && !stop; --k)
    if (candidate(k, stop)) return true;
  stop = false;
  for (int32_t k = own + 1; k < list.Count() && !stop; ++k)
    if (candidate(k, stop)) return true;
  return false;
}

// Progress on the status bar and the cancel request.
class TProgress {
 public:
  TProgress() : shell_(EditShell()) {
    if (shell_) shell_->BeginProgress(kWordFrequenciesProgress, kProgressRange);
  }
  // Runs on each way out of ComputeWordFrequencies after the start, so progress is also ended
  // after a cancel, with complete_ still false.
  ~TProgress() {
    if (shell_) shell_->EndProgress(complete_);
  }
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  void Set(int32_t position) {
    if (shell_) shell_->SetProgress(position);
  }
  // Counts a step; true when the user asked to cancel (tested every 50 steps).
  bool Step() {
    if (++steps_ % kCancelCheckInterval != 0) return false;
    return CommandManager().HasFlag(cmfCancelRequested);
  }
  void Complete() { complete_ = true; }

 private:
  IEditShell* shell_;
  int32_t steps_ = 0;
  bool complete_ = false;
};

}  // namespace

// Returns true when a current table is in place and false when the user cancelled. Paragraph lists
// supply the texts, sorting brings equal texts together, and the groups that pass the filter
// become entries.
bool ComputeWordFrequencies(TDoc& doc) {
  if (doc.WordTable && doc.LastOperationSerial() == doc.TableSerial &&
      doc.RedoOperationSerial() == doc.TableRedoSerial)
    return true;
  FreeWordTable(doc);
  TProgress progress;
  // The request is cleared too, or it would still be set for whatever tests it next.
  const auto cancel = [&doc]() {
    FreeWordTable(doc);
    CommandManager().RemoveFlags(cmfCancelRequested);
    return false;
  };

  // 1. Every paragraph of the main text and the notes, and the groups of equal texts.
  const int32_t last = std::min(doc.StoryLastParagraph(stEndnotes), doc.ParCount() - 1);
  TOccurrences all;
  for (int32_t p = 0; p <= last; ++p) {
    BuildWordList(doc, p);
    const TParWordList& list = doc.Par(p)->ProofingData().Words;
    for (int32_t k = 0; k < list.Count(); ++k) {
      const std::u16string_view text(list.Texts[static_cast<size_t>(k)]);
      all.All.push_back({TOccurrences::HashOf(text), text, list.Records[static_cast<size_t>(k)]});
    }
    // The product is formed in 64 bits, and a single paragraph goes straight to 100 instead of
    // dividing by zero.
    progress.Set(last > 0 ? static_cast<int32_t>(int64_t{p} * 100 / last) : 100);
    if (progress.Step()) return cancel();
  }
  all.Sort();
  // A phrase met once is never kept unless it is on the exclusion list, and it never
  // accounts for the occurrences of another phrase (that needs as many occurrences), so it
  // stays out of the sorted order; it is still found by the look-ups below.
  const int32_t language = DominantLanguage(doc);
  const std::vector<std::u16string> excluded = ExclusionList(language);
  const auto isExcluded = [&excluded](std::u16string_view text) {
    // The list is lower-case, so the text is lowered for the search; the empty test spares that
    // work when there is no list.
    return !excluded.empty() && std::binary_search(excluded.begin(), excluded.end(), LowerWide(text));
  };
  std::vector<TGroupRun> order;
  for (size_t i = 0; i < all.All.size();) {
    size_t j = i + 1;
    while (j < all.All.size() && all.All[j].Hash == all.All[i].Hash && all.All[j].Text == all.All[i].Text) ++j;
    if (j - i > 1 || !all.All[i].Record.Phrase || isExcluded(all.All[i].Text)) order.push_back({i, j - i});
    i = j;
  }
  // The first sort went by hash, so this one gives the table its alphabetical order. Texts that
  // the locale compares as equal fall back to code order, which keeps the result definite.
  std::sort(order.begin(), order.end(), [&all](const TGroupRun& a, const TGroupRun& b) {
    const std::u16string_view x = all.All[a.First].Text;
    const std::u16string_view y = all.All[b.First].Text;
    // The views cover whole strings, so their data ends with the strings' terminators.
    const int c = CompareWidePCharLocale(x.data(), y.data());
    return c != 0 ? c < 0 : x < y;
  });
  progress.Set(300);

  // 2. Exclusions and the phrases that are not kept, from the last group on.
  const bool english = PrimaryLanguage(language) == kEnglish;
  std::vector<uint8_t> removed(order.size(), 0);
  for (size_t n = order.size(); n-- > 0;) {
    const TGroupRun& group = order[n];
    const std::u16string_view text = all.All[group.First].Text;
    // An excluded text is marked and stays in the table; the removal rules below do not apply to
    // it.
    if (isExcluded(text)) {
      for (size_t k = 0; k < group.Count; ++k) all.All[group.First + k].Record.Excluded = 1;
    } else if (all.All[group.First].Record.Phrase) {
      if (group.Count == 1 || (english && EnglishRuleRemoves(text)) ||
          ContainedInLongerEntry(doc, text, group, all))
        removed[n] = 1;
    }
    if (progress.Step()) return cancel();
  }

  // 3. The kept groups in order.
  auto table = std::make_unique<TWordTable>();
  for (size_t n = 0; n < order.size(); ++n) {
    if (removed[n]) continue;
    const TGroupRun& group = order[n];
    // The table gets its own copy, because the views are valid only while the paragraphs' lists
    // stay unchanged.
    const std::u16string text(all.All[group.First].Text);
    // Only the first entry of a group carries its count, so a text met three times gives entries
    // with 3, 0 and 0.
    for (size_t k = 0; k < group.Count; ++k)
      table->Entries.push_back({text, all.All[group.First + k].Record,
                                k == 0 ? static_cast<int32_t>(group.Count) : 0});
  }
  table->Reindex();
  // The document gets the table only when it is complete; the serials recorded next are what the
  // reuse test at the top compares.
  doc.WordTable = std::move(table);
  doc.TableLanguage = language;
  doc.TableSerial = doc.LastOperationSerial();
  doc.TableRedoSerial = doc.RedoOperationSerial();
  progress.Set(kProgressRange);
  progress.Complete();
  return true;
}

}  // namespace qv
