// The spell token at a document position, hyphenated tokens, doubled words, the word at
// the caret and the misspelling the editing layer asks for.
#include <algorithm>
#include <cstring>

#include "document/editing/ActionEntry.h"
#include "document/model/Document.h"
#include "document/model/Handles.h"
#include "document/model/TextOptions.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/NumberWords.h"
#include "foundation/WordSeparatorEdit.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"
#include "proofing/WordTest.h"

namespace qv {
namespace {

// Codes are single bytes, and the apostrophe-like 39, 96, 145 and 146 count as quotes, so
// stripping quotes at a token's edge also strips apostrophes there.
bool StIsQuote(uint8_t c) {
  return c == 34 || c == 39 || c == 96 || c == 132 || c == 145 || c == 146 || c == 147 || c == 148 || c == 171 ||
         c == 187;
}
bool StIsSplitApostrophe(uint8_t c) { return c == 39 || c == 96 || c == 145 || c == 146; }
bool StIsPunctuation(uint8_t c) {
  return c == 33 || c == 40 || c == 41 || c == 44 || c == 46 || c == 58 || c == 59 || c == 63 || StIsQuote(c);
}
// At least one digit is required: "1,000-2" is a number, while "-." and the empty string are not.
bool StIsNumber(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-';
  }) && std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Makes "-", CR (the no-break hyphen's code) and, when asked, "." word characters and
// turns URLs into no words, for the scope; both are restored also when an exception passes.
class TStTokenScope {
 public:
  // Each SetWordSeparator result is kept as the value the destructor puts back, so the setter is
  // taken to return the former state. The period's separator state is touched only when asked for,
  // and dot_ has a meaning only then.
  explicit TStTokenScope(bool period)
      : hyphen_(SetWordSeparator('-', 0)), cr_(SetWordSeparator('\r', 0)), period_(period) {
    if (period_) dot_ = SetWordSeparator('.', 0);
    previous_ = SetTextOptions(&noUrls_);
  }
  // Undoes the constructor's changes in reverse order, so scopes that are nested restore
  // correctly.
  ~TStTokenScope() {
    SetTextOptions(previous_);
    if (period_) SetWordSeparator('.', dot_);
    SetWordSeparator('\r', cr_);
    SetWordSeparator('-', hyphen_);
  }
  // The text options in force point at the member noUrls_ while the scope lives, so a copy would
  // restore the shared settings twice and the object must stay where it is.
  TStTokenScope(const TStTokenScope&) = delete;
  TStTokenScope& operator=(const TStTokenScope&) = delete;

 private:
  struct TNoUrls : TDefaultTextOptions {
    bool TreatUrlsAsWords() const override { return false; }
  };
  TNoUrls noUrls_;
  const ITextOptions* previous_ = nullptr;
  uint8_t hyphen_;
  uint8_t cr_;
  bool period_;
  uint8_t dot_ = 0;
};

// A token being settled: a stretch [S, E) of one paragraph.
struct TStToken {
  TDoc* Doc;
  int32_t Par;
  // Offsets count the paragraph's stored codes, markers included. As Text() drops markers, E - S
  // can exceed the text's length, and an index into the text must not be used as an offset.
  int32_t S = 0;
  int32_t E = 0;
  uint32_t Lcid;

  const uint8_t* Codes() const { return Doc->Par(Par)->Codes.Data(); }
  int32_t ParLength() const { return Doc->Par(Par)->Length(); }
  uint8_t At(int32_t i) const { return Codes()[i]; }
  // The 8-bit text (markers left out, the no-break hyphen as CR).
  std::string Text() const {
    // Codes below 32 are dropped except 13, which stays so that a no-break hyphen can still be
    // seen. Code 0xB4 becomes a plain apostrophe only where the token's language treats it as one.
    std::string t;
    for (int32_t i = S; i < E; ++i) {
      const uint8_t c = At(i);
      if (c >= 32)
        t.push_back(static_cast<char>(c == 0xB4 && IsApostropheChar(0xB4, Lcid) ? '\'' : c));
      else if (c == 13)
        t.push_back('\r');
    }
    return t;
  }
  TDocRange Range() const { return TDocRange{DocPosAt(Par, S), DocPosAt(Par, E)}; }
  // Code 16 is passed over along with the stripped characters, because Text() hides it and it
  // would otherwise shield a quote standing behind it. The stretch may end up empty, with S equal
  // to E.
  void StripStart(bool (*strip)(uint8_t)) {
    while (S < E && (strip(At(S)) || At(S) == 16)) ++S;
  }
  void StripEnd(bool (*strip)(uint8_t)) {
    while (E > S && (strip(At(E - 1)) || At(E - 1) == 16)) --E;
  }
};

bool StLeadStrip(uint8_t c) { return c == '-' || c == '.' || StIsQuote(c); }
// The period is missing here on purpose: at the end of a token it may belong to an abbreviation,
// so it is judged later, through StTrailStrip.
bool StEndStrip(uint8_t c) { return c == '-' || StIsQuote(c); }
bool StTrailStrip(uint8_t c) { return c == '-' || c == '.' || StIsQuote(c); }

// Empty text counts as not correct, so a token stripped down to nothing is not accepted by a
// caller.
bool StCorrect(TSpellchecker& checker, TStToken& t) {
  const std::string text = t.Text();
  if (text.empty()) return false;
  TWordRange range{t.Doc, t.Range()};
  return checker.CheckWord(text, &range, true, nullptr, t.Lcid) == kWordCorrect;
}

// Narrows the token at its separators of the kind: the parts before the position go, the
// token ends at the first separator after it.
void StNarrow(TStToken& t, int32_t pos, bool (*separator)(uint8_t)) {
  // With "l'homme" starting at offset 0 and pos 3, the apostrophe at 1 moves the start to 2 and
  // the result is "homme". With pos 1, on the apostrophe itself, the start stays 0 and the end
  // becomes 1, which gives "l".
  int32_t s = t.S;
  for (int32_t i = t.S; i < std::min(pos, t.E); ++i)
    if (separator(t.At(i))) s = i + 1;
  int32_t e = t.E;
  for (int32_t i = std::max(pos, s); i < t.E; ++i)
    if (separator(t.At(i))) {
      e = i;
      break;
    }
  t.S = s;
  t.E = std::max(s, e);
}

bool StHyphenOrCr(uint8_t c) { return c == '-' || c == 13; }

// The word run at offset of the paragraph with "-", CR and "." as word characters.
TDocRun StRun(TDoc& doc, int32_t par, int32_t offset, bool period) {
  // The changed separators are shared settings, so the scope covers just this one lookup.
  TStTokenScope scope(period);
  return doc.WordAt(DocPosAt(par, offset));
}

// Widens a settled token over punctuation that has a word directly on its other side, with no
// space between: "one,two" becomes one token whichever half was found first. Numbers and the "s"
// of "cat(s)" are left as they are. Both loops end early at the first neighbour that does not
// qualify, and after 64 joins at the latest.
void StFinish(TSpellchecker& checker, TStToken& t) {
  (void)checker;
  const std::string text = t.Text();
  if (text.empty() || StIsNumber(text) || IsParenthesizedPluralMark(*t.Doc, t.Range(), text, t.Lcid)) return;
  const bool breaks = IsApostropheWordBreakLanguage(t.Lcid);
  // In these languages the apostrophe separates words, so a token that ends right before one, such
  // as the "l" of "l'homme", is not widened in either direction.
  if (breaks && t.E < t.ParLength() && IsApostropheChar(t.At(t.E), t.Lcid)) return;
  const int32_t last = t.ParLength() - 1;
  // Forwards over punctuation joined to a following run.
  for (int32_t guard = 0; guard < 64 && t.E < last && StIsPunctuation(t.At(t.E)); ++guard) {
    int32_t p = t.E;
    while (p < last && StIsPunctuation(t.At(p))) ++p;
    const TDocRun run = StRun(*t.Doc, t.Par, p, true);
    // The neighbour must begin exactly where the punctuation ends. Anything else means that a gap
    // follows, as after the comma in "one, two".
    if (run.Length <= 0 || run.Pos.Offset != p) break;
    TStToken adjacent{t.Doc, t.Par, run.Pos.Offset, run.Pos.Offset + run.Length, t.Lcid};
    const std::string pt = adjacent.Text();
    if (pt.empty() || StIsNumber(pt) || IsApostropheChar(static_cast<uint8_t>(pt[0]), t.Lcid)) break;
    // Keeps "cat" from growing over the bracket in "cat(s)" and taking in the plural mark.
    if (IsParenthesizedPluralMark(*t.Doc, adjacent.Range(), pt, t.Lcid)) break;
    t.E = adjacent.E;
  }
  // Backwards likewise.
  for (int32_t guard = 0; guard < 64 && t.S > 0 && StIsPunctuation(t.At(t.S - 1)); ++guard) {
    int32_t p = t.S;
    while (p > 0 && StIsPunctuation(t.At(p - 1))) --p;
    // Nothing but punctuation stands before the token, so there is no word to join.
    if (p == 0) break;
    // An apostrophe that ends the word before keeps the two apart ("l'homme").
    bool apostrophe = false;
    for (int32_t k = p; k < t.S; ++k) apostrophe = apostrophe || IsApostropheChar(t.At(k), t.Lcid);
    if (breaks && apostrophe) break;
    const TDocRun run = StRun(*t.Doc, t.Par, p - 1, true);
    // Mirrors the forward test: the run found at p - 1 has to end exactly at p, or it does not
    // touch the punctuation.
    if (run.Length <= 0 || run.Pos.Offset + run.Length != p) break;
    TStToken adjacent{t.Doc, t.Par, run.Pos.Offset, p, t.Lcid};
    const std::string pt = adjacent.Text();
    if (pt.empty() || StIsNumber(pt) || IsApostropheChar(static_cast<uint8_t>(pt[0]), t.Lcid)) break;
    if (IsParenthesizedPluralMark(*t.Doc, adjacent.Range(), pt, t.Lcid)) break;
    if (breaks && IsApostropheChar(static_cast<uint8_t>(pt.back()), t.Lcid)) break;
    t.S = adjacent.S;
  }
}

TSpellToken StMakeToken(const TStToken& t) {
  TSpellToken token;
  token.Pos = DocPosAt(t.Par, t.S);
  token.Length = std::max(0, t.E - t.S);
  token.Lcid = t.Lcid;
  token.Text = token.Length > 0 ? t.Text() : std::string();
  // A stretch made up only of markers has no text and is reported with length 0, which is how
  // callers recognise that there is no word.
  if (token.Text.empty()) token.Length = 0;
  return token;
}

// Fields whose results the program computes: their text is not spellchecked.
bool StFieldNotSpellchecked(const TField& field) {
  // Entries in the index that are not fields proper do not block checking.
  if (field.EntryType != etField) return false;
  switch (field.FieldCode) {
    case kFieldIndexEntry:
    case kFieldIndex:
    case kFieldStyleRef:
    case kFieldToc:
    case kFieldDate:
    case kFieldTime:
    case kFieldPage:
    case kFieldPageRef:
    case kFieldSymbol:
    case kFieldIncludePicture:
    case kFieldNoteRef:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Settles the token in steps from large to small. It takes the widest run, with hyphens and
// periods inside, and keeps it if the checker knows it; otherwise it strips the edges, then cuts
// at apostrophes, then at hyphens, then judges the periods. Each step stops at the first form
// accepted, so the order decides the result: cutting earlier would break up entries that are known
// as a whole.
TSpellToken ExtractSpellToken(TSpellcheckManager& manager, TDoc& doc, const TDocPos& pos, uint32_t lcid) {
  // Without a checker nothing can be tested, so the plain word under the usual separators is
  // returned and no narrowing is tried.
  TSpellchecker* checker = manager.FindSpellchecker(lcid, true);
  if (!checker) {
    const TDocRun run = doc.WordAt(pos);
    TStToken t{&doc, pos.Par, run.Pos.Offset, run.Pos.Offset + run.Length, lcid};
    return StMakeToken(t);
  }
  const TDocRun run = StRun(doc, pos.Par, pos.Offset, true);
  TStToken t{&doc, pos.Par, run.Pos.Offset, run.Pos.Offset + run.Length, lcid};
  std::string text = t.Text();
  // A run of nothing but hyphens and periods, such as "--" or "...", is no word; an empty run ends
  // here too.
  if (text.find_first_not_of("-.") == std::string::npos) return TSpellToken{};
  auto finish = [&] {
    StFinish(*checker, t);
    return StMakeToken(t);
  };
  if (StCorrect(*checker, t)) return finish();
  const bool english = (lcid & 0x3FF) == 9;
  // An English "O" followed by an apostrophe or quote is kept whole, in either case of the letter,
  // since the stripping below would take the mark away.
  if (english && text.size() > 1 && (StIsQuote(static_cast<uint8_t>(text.back())) || text.back() == '\'') &&
      UpperCaseLocale(std::string_view(text).substr(0, text.size() - 1)) == "O")
    return finish();
  const TStToken original = t;
  t.StripStart(StLeadStrip);
  t.StripEnd(StEndStrip);
  // Without a change the text is the one that has just failed, so the second check is skipped.
  const bool changed = t.S != original.S || t.E != original.E;
  // A position that falls on the stripped edge also ends the search here; GetSpellWordAt then
  // rejects the token, because the position lies outside it. A position equal to the end still
  // counts as inside.
  if (t.S >= t.E || pos.Offset < t.S || pos.Offset > t.E || (changed && StCorrect(*checker, t))) return finish();
  text = t.Text();
  {
    TWordRange range{&doc, t.Range()};
    if (checker->CheckWord(text + ".", &range, true, nullptr, lcid) == kWordCorrect) {
      // The word is known with a final period. The period is taken in only if it really stands
      // right after the token; otherwise the token is returned without it.
      if (t.E < t.ParLength() && t.At(t.E) == '.') ++t.E;
      return finish();
    }
  }
  const auto apostrophes = std::count_if(text.begin(), text.end(), [](char c) { return StIsSplitApostrophe(static_cast<uint8_t>(c)); });
  const auto hyphens = std::count_if(text.begin(), text.end(), [](char c) { return c == '-' || c == '\r'; });
  const auto periods = std::count(text.begin(), text.end(), '.');
  // Works on a copy, so that when the shortened form is not accepted the token keeps its period
  // for the later steps.
  auto trailStripped = [&] {
    TStToken s = t;
    s.StripEnd(StTrailStrip);
    return s;
  };
  if (apostrophes > 0 && IsApostropheWordBreakLanguage(lcid)) {
    // A sentence's final period is set aside first: if "aujourd'hui" is known to the checker,
    // "aujourd'hui." is settled as that word instead of being cut at the apostrophe.
    if (periods > 0 && text.back() == '.') {
      TStToken s = trailStripped();
      const std::string st = s.Text();
      if (st.find('-') == std::string::npos ? StCorrect(*checker, s)
                                             : IsHyphenatedTokenWhole(*checker, doc, s.Range(), st, lcid)) {
        t = s;
        return finish();
      }
    } else if (hyphens > 0 && IsHyphenatedTokenWhole(*checker, doc, t.Range(), text, lcid)) {
      return finish();
    }
    // Nothing accepted the whole, so only the piece around the position is kept. The text is read
    // again because the hyphen tests below must see that piece.
    StNarrow(t, pos.Offset, StIsSplitApostrophe);
    text = t.Text();
  }
  if (text.find('-') != std::string::npos || text.find('\r') != std::string::npos) {
    if (periods > 0 && text.back() == '.') {
      TStToken s = trailStripped();
      const std::string st = s.Text();
      if (st.find('-') != std::string::npos && IsHyphenatedTokenWhole(*checker, doc, s.Range(), st, lcid)) {
        t = s;
        return finish();
      }
    } else if (IsHyphenatedTokenWhole(*checker, doc, t.Range(), text, lcid)) {
      return finish();
    }
    // The hyphenated token is to be checked in parts. In "well-knwon" from offset 0, position 6
    // gives the stretch from 5 to 10, "knwon".
    StNarrow(t, pos.Offset, StHyphenOrCr);
    text = t.Text();
  }
  // Counted afresh, as the cuts above may have removed periods that the earlier count included.
  const auto dots = std::count(text.begin(), text.end(), '.');
  // A single final period is taken as the end of the sentence unless the checker knows the word
  // with it.
  if (dots == 1 && !text.empty() && text.back() == '.' && !StCorrect(*checker, t)) {
    t.StripEnd(StTrailStrip);
  } else if (dots > 1 && !StCorrect(*checker, t)) {
    // An ellipsis joins separate words, as in "wait...what". The run is looked up again with the
    // period as a separator, which leaves just the word at the position; a lone quote found this
    // way is no word.
    if (dots > 2 && text.find("...") != std::string::npos) {
      const TDocRun again = StRun(doc, pos.Par, pos.Offset, false);
      t.S = again.Pos.Offset;
      t.E = again.Pos.Offset + again.Length;
      const std::string at = t.Text();
      if (at.size() == 1 && StIsQuote(static_cast<uint8_t>(at[0]))) return TSpellToken{};
      return finish();
    }
    const TStToken unstripped = t;
    t.StripEnd(StTrailStrip);
    // For "e.g." the shortened "e.g" is tried first. If that is unknown and the full text looks
    // like an abbreviation, the final period is put back; it is also put back when stripping left
    // nothing.
    if (t.S >= t.E || (!StCorrect(*checker, t) && IsAbbreviationPattern(unstripped.Text()))) t = unstripped;
  }
  // A cut can leave a new hyphen, period or quote at the front, for example the quote after the
  // hyphen in a token with a quoted second part.
  t.StripStart(StLeadStrip);
  return finish();
}

// Adds to ExtractSpellToken what depends on the surroundings: addresses, the language and fields.
// A length of 0 means that there is nothing to check at the position, though Pos and Lcid may
// still be set.
TSpellToken GetSpellWordAt(TSpellcheckManager& manager, TDoc& doc, const TDocPos& pos) {
  TSpellToken token;
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return token;
  const int32_t length = doc.Par(pos.Par)->Length();
  if (pos.Offset < 0 || pos.Offset >= length) return token;
  if (SpellOptionBits() & kSpellIgnoreAddresses) {
    TDocRun run = doc.UrlAt(pos);
    if (run.Length <= 0) run = doc.PathAt(pos);
    if (run.Length > 0) {
      token.Pos = run.Pos;
      token.Length = run.Length;
      // An address token carries no text, so callers have to test this flag before they check
      // spelling.
      token.Address = true;
      token.Lcid = static_cast<uint32_t>(LanguageAt(doc, pos.Par, pos.Offset));
      return token;
    }
  }
  // Layout stays suspended while the token's text is read.
  TFlagScope suspended(doc);
  suspended.On(dfNoWindowUpdate);
  uint32_t lcid = manager.ForcedChecker ? manager.ForcedChecker->Language()
                                        : static_cast<uint32_t>(LanguageAt(doc, pos.Par, pos.Offset));
  token = ExtractSpellToken(manager, doc, pos, lcid);
  if (!manager.ForcedChecker && token.Length > 0) {
    // The language at the token's end wins over the one at the position, and the token is
    // extracted again because another checker may cut it differently. This is done once; the
    // second result is not compared again. A forced checker skips the step.
    const auto atEnd = static_cast<uint32_t>(LanguageAt(doc, pos.Par, token.Pos.Offset + token.Length));
    if (atEnd != lcid) {
      lcid = atEnd;
      token = ExtractSpellToken(manager, doc, pos, lcid);
    }
  }
  token.Lcid = lcid;
  // The position just behind the last character still belongs to the token, so a caret at the end
  // of a word finds that word.
  if (token.Length <= 0 || pos.Offset < token.Pos.Offset || pos.Offset > token.Pos.Offset + token.Length) {
    token.Length = 0;
    return token;
  }
  const std::string upper = UpperCaseLocale(token.Text);
  const TFieldCodeSet none;
  // Roman numerals are skipped only inside a field, in either case: "xiv" in a page field is
  // passed over, while "MIX" in ordinary text is still checked.
  if (upper.find_first_not_of("CDILMVX") == std::string::npos && ParseRomanNumeral(upper, 0) > 0 &&
      FindInnermostField(doc, token.Pos, nullptr, none, kAnyField, etField)) {
    token.Length = 0;
    return token;
  }
  // The search starts from the token's last character and goes outwards through the enclosing
  // fields, so a token that begins before a field and runs into it is noticed.
  TDocPos last = token.Pos;
  last.Offset += token.Length - 1;
  TDocRange fieldRange;
  for (TField* field = FindInnermostField(doc, last, &fieldRange, none, kAnyField, etField); field;) {
    if (StFieldNotSpellchecked(*field)) {
      // A token that lies within the field is dropped. One that starts earlier keeps the part
      // before the field: with a token at 10 to 18 and a field from 14, the length becomes 4 and
      // the text is read again to match.
      if (fieldRange.Start.Par != token.Pos.Par || fieldRange.Start.Offset <= token.Pos.Offset) {
        token.Length = 0;
      } else {
        token.Length = fieldRange.Start.Offset - token.Pos.Offset;
        TStToken cut{&doc, token.Pos.Par, token.Pos.Offset, token.Pos.Offset + token.Length, lcid};
        token.Text = cut.Text();
      }
      break;
    }
    field = field->OuterAtStartField();
    // The range has to follow the field outwards, since both the test below and the cut above read
    // it.
    if (field) GetFieldRange(doc, *field, fieldRange);
    if (field && !(CompareDocPos(fieldRange.Start, last) <= 0 && CompareDocPos(last, fieldRange.End) < 0)) break;
  }
  return token;
}

// Decides whether a hyphenated token is checked as one word (true) or part by part (false). The
// tests that depend on the caret or the pending word come first and return without storing
// anything, because the lists behind them are keyed by the text alone and would carry a passing
// answer over to other places.
bool IsHyphenatedTokenWhole(TSpellchecker& checker, TDoc& doc, const TDocRange& range, const std::string& token,
                            uint32_t lcid) {
  TWordRange wordRange{&doc, range};
  if (token.size() < 3) return checker.CheckWord(token, &wordRange, true, nullptr, lcid) == kWordCorrect;
  TDocRange pending{doc.PendingWord, doc.PendingWord};
  pending.End.Offset += doc.PendingWordLength;
  if (doc.PendingWordLength > 0 && CompareDocPos(range.Start, pending.Start) == 0 &&
      CompareDocPos(range.End, pending.End) == 0)
    return true;
  // While a word is being typed, the token that holds the caret stays whole, so its unfinished
  // last part is not judged alone.
  if (doc.Flag(efTypingWord) && range.Start.Par == doc.Caret.Par && range.Start.Offset <= doc.Caret.Offset &&
      doc.Caret.Offset <= range.End.Offset)
    return true;
  int32_t at = 0;
  if (checker.HyphenatedWhole.Find(token, at)) return true;
  if (checker.HyphenatedParts.Find(token, at)) return false;
  if (checker.Manager().ForcedChecker && checker.IsHunspell()) return false;

  auto parts = [&] {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
      // Adjacent or outer hyphens give empty parts: "a--b" splits into "a", "" and "b".
      const size_t dash = token.find('-', start);
      out.push_back(token.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
      if (dash == std::string::npos) break;
      start = dash + 1;
    }
    return out;
  };
  auto partCorrect = [&](const std::string& p) {
    // An empty part counts as wrong, so a token with a doubled or outer hyphen does not pass as
    // made up of correct parts. No suggestion list is handed over, because the scratch list is
    // still needed when the parts are tested.
    return !p.empty() && checker.CheckWord(p, nullptr, true, nullptr, lcid) == kWordCorrect;
  };
  bool whole = false;
  TStringList& scratch = SpellcheckGlobals().ScratchSuggestions;
  {
    // The changed options hold for this one check; the scope closes before the parts are tested.
    TSpellOptionBitsScope raw(0x0F | kSpellCaseRule);
    whole = checker.CheckWord(token, &wordRange, false, &scratch, lcid) == kWordCorrect;
  }
  if (!whole) {
    const std::vector<std::string> segments = parts();
    const bool allParts = std::all_of(segments.begin(), segments.end(), partCorrect);
    const bool english = (lcid & 0x3FF) == 9;
    const std::string upper = UpperCaseLocale(token);
    // For English words in "-like" and for French, correct parts are enough: the suggestions are
    // discarded, none remain below, and a token such as "dog-like" is checked by its parts.
    if ((english && token.size() > 5 && upper.size() >= 5 && upper.compare(upper.size() - 5, 5, "-LIKE") == 0) ||
        (lcid & 0x3FF) == 12) {
      if (allParts) scratch.Clear();
    } else if (english) {
      std::string joined = token;
      joined.erase(std::remove(joined.begin(), joined.end(), '-'), joined.end());
      const int32_t exact = scratch.IndexOf(joined);
      // A suggestion that merely drops the hyphens, "website" for "web-site", is no sign of an
      // error when both parts are correct, so it is removed before the suggestions are counted.
      if (exact >= 0) {
        if (allParts) scratch.Delete(exact);
      } else if (allParts) {
        // Runs backwards because deleting shifts the later entries. A suggestion of the joined
        // length gets the hyphens put back and is compared without case, so "website" is also
        // removed for "Web-site". The equal length keeps the index k within the suggestion.
        for (int32_t i = scratch.GetCount() - 1; i >= 0; --i) {
          std::string s = scratch.Strings(i);
          if (s.size() != joined.size()) continue;
          std::string withHyphens;
          size_t k = 0;
          for (char c : token) withHyphens.push_back(c == '-' ? '-' : s[k++]);
          if (CompareTextFolded(withHyphens, token) == 0) scratch.Delete(i);
        }
      }
    }
    // Suggestions that are left speak for the whole token. Without them two wrong parts are
    // needed: "teh-wrod" is treated as a whole, while in "well-knwon" only the one bad part is
    // singled out.
    whole = scratch.GetCount() > 0;
    if (!whole && token.back() != '.') {
      int32_t wrong = 0;
      for (const std::string& p : segments)
        if (!p.empty() && !partCorrect(p)) ++wrong;
      whole = wrong >= 2;
    }
  }
  (whole ? checker.HyphenatedWhole : checker.HyphenatedParts).Add(token);
  return whole;
}

// The text must consist of pairs, one letter followed by a period or hyphen, and end in a period:
// "e.g." and "J-P." match, "etc." and "e.g" do not. Codes from 0xC0 up count as letters as well.
bool IsAbbreviationPattern(std::string_view text) {
  if (text.size() < 2 || text.back() != '.') return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    if (!IsCasedChar(text[i]) && !(static_cast<uint8_t>(text[i]) >= 0xC0)) return false;
    if (i + 1 >= text.size() || (text[i + 1] != '.' && text[i + 1] != '-')) return false;
  }
  return true;
}

// The range must cover just the letters: in "cat(s)" that is offset 4 to 5, with the brackets at 3
// and 5. Both brackets have to touch it.
bool IsParenthesizedPluralMark(TDoc& doc, const TDocRange& range, std::string_view text, uint32_t lcid) {
  if (range.Start.Par != range.End.Par || range.Start.Par < 0 || range.Start.Par >= doc.ParCount()) return false;
  const std::string lower = LowerCaseLocale(text);
  const uint32_t primary = lcid & 0x3FF;
  const bool mark = (primary == 9 && (lower == "s" || lower == "es")) || (primary == 12 && (lower == "e" || lower == "s"));
  if (!mark) return false;
  const TPar& par = *doc.Par(range.Start.Par);
  const int32_t s = range.Start.Offset;
  const int32_t e = range.End.Offset;
  return s > 0 && e < par.Length() && par.Codes.Data()[s - 1] == '(' && par.Codes.Data()[e] == ')';
}

// The output text is written only when the result is true. Case is ignored, so "The the" counts as
// doubled, while repeated numbers such as "10 10" do not.
bool DoubledWordText(TDoc& doc, const TDocRange& previous, const TDocRange& word, std::string& text,
                     const std::string& wordText, const std::string& previousText) {
  if (wordText.size() != previousText.size() || CompareTextFolded(wordText, previousText) != 0) return false;
  if (previous.Start.Par != word.Start.Par || previous.End.Par != word.Start.Par) return false;
  if (StIsNumber(previousText)) return false;
  const TPar& par = *doc.Par(word.Start.Par);
  const uint8_t* codes = par.Codes.Data();
  // Ranges that touch or overlap have no gap and are not a doubled word.
  if (previous.End.Offset >= word.Start.Offset) return false;
  for (int32_t i = previous.End.Offset; i < word.Start.Offset; ++i)
    if (codes[i] != ' ' && codes[i] != 12) return false;
  // Each code in the gap becomes one space, a code 12 included, so the text is as long as the gap
  // requires: two codes between the words give two spaces.
  text = previousText + std::string(static_cast<size_t>(word.Start.Offset - previous.End.Offset), ' ') + wordText;
  return true;
}

// ---- The word at the caret ------------------------------------------------------------------

TMisspeltWordAtCaretPos& CaretWordState() {
  static TMisspeltWordAtCaretPos state;
  return state;
}

TPublishedWord& PublishedSpellWord() {
  static TPublishedWord word;
  return word;
}

// The former word is saved before it is replaced, so a nested scope hands back the outer word when
// it ends.
TPublishSpellWordScope::TPublishSpellWordScope(TDoc& doc, const TDocRange& range) : saved_(PublishedSpellWord()) {
  PublishedSpellWord() = TPublishedWord{&doc, range};
}
TPublishSpellWordScope::~TPublishSpellWordScope() { PublishedSpellWord() = saved_; }

// Judges the word most recently published. The nearest double quote before it decides, a straight
// one for inside and a typographic one for outside; the text after the word is searched only if
// none stands before it.
bool IsInsideQuotes() {
  const TPublishedWord& word = PublishedSpellWord();
  if (!word.Doc || word.Range.Start.Par < 0 || word.Range.Start.Par >= word.Doc->ParCount()) return false;
  const TPar& par = *word.Doc->Par(word.Range.Start.Par);
  const uint8_t* codes = par.Codes.Data();
  const int32_t length = par.Length();
  auto judge = [](uint8_t c, bool& inside) {
    if (c == '"') {
      inside = true;
      return true;
    }
    if (c == 132 || c == 147 || c == 148 || c == 171 || c == 187) {
      inside = false;
      return true;
    }
    return false;
  };
  bool inside = false;
  for (int32_t i = std::min(word.Range.Start.Offset, length) - 1; i >= 0; --i)
    if (judge(codes[i], inside)) return inside;
  // A range that ends in another paragraph gets no forward search, as the end is then set to the
  // paragraph's length.
  const int32_t end = word.Range.End.Par == word.Range.Start.Par ? word.Range.End.Offset : length;
  for (int32_t i = end + 1; i < length; ++i)
    if (judge(codes[i], inside)) return inside;
  return false;
}

// Fills the shared caret state and returns whether the word is to be marked. The results of the
// last call are cleared first, so an early return does not leave an old verdict or old suggestions
// behind.
bool ExamineCaretWord(TSpellcheckManager& manager, TDoc& doc) {
  TMisspeltWordAtCaretPos& state = CaretWordState();
  state.Misspelt = false;
  state.Doubled = false;
  state.NoSpellchecker = false;
  state.Checker = nullptr;
  state.Text.clear();
  state.DoubledText.clear();
  manager.CaretSuggestions.Clear();
  TDocPos caret = doc.Caret;
  if (caret.Par < 0 || caret.Par >= doc.ParCount()) return false;
  TSpellToken token = GetSpellWordAt(manager, doc, caret);
  if (token.Length == 0) {
    const uint8_t* codes = doc.Par(caret.Par)->Codes.Data();
    // With the caret behind separators, the search steps back to just after the preceding word, a
    // position that GetSpellWordAt accepts as part of it.
    TDocPos back = caret;
    while (back.Offset > 0 && CharClasses().WordSeparators[codes[back.Offset - 1]]) --back.Offset;
    if (back.Offset < caret.Offset) token = GetSpellWordAt(manager, doc, back);
  }
  state.Range = token.Range();
  state.Address = token.Address;
  state.Lcid = token.Lcid;
  if (token.Length == 0 || token.Address) {
    state.Range = TDocRange{caret, caret};
    return false;
  }
  state.Text = GetWordText(doc, state.Range, token.Lcid);
  if (doc.SpellCheckState == 1) {
    doc.NotifyContentChanged();
    if (manager.RepaintCurrentDocument) manager.RepaintCurrentDocument();
  }
  if (!manager.HasSpellchecker(token.Lcid)) {
    state.NoSpellchecker = true;
    return false;
  }
  // HasSpellchecker only reads packages; initialising one can still fail here, so the null test is
  // needed as well.
  TSpellchecker* checker = manager.FindSpellchecker(token.Lcid, true);
  if (!checker) {
    state.NoSpellchecker = true;
    return false;
  }
  state.Checker = checker;
  {
    // The word is published for the length of both checks, so that IsInsideQuotes can look at its
    // surroundings.
    TPublishSpellWordScope publish(doc, state.Range);
    TWordRange range{&doc, state.Range};
    // Both verdicts must agree. The check in context is made only after the word alone has failed,
    // and the suggestions come from the first check.
    state.Misspelt = checker->CheckWord(state.Text, &range, true, &manager.CaretSuggestions, token.Lcid) ==
                         kWordMisspelt &&
                     checker->CheckWordInContext(doc, state.Range, token.Lcid, nullptr, state.Text) == kWordMisspelt;
  }
  // Doubling is looked for only when the word itself is not misspelt.
  if (!state.Misspelt && (SpellOptionBits() & kSpellReportDoubled)) {
    const uint8_t* codes = doc.Par(caret.Par)->Codes.Data();
    int32_t b = state.Range.Start.Offset;
    while (b > 0 && (codes[b - 1] == ' ' || codes[b - 1] == 12)) --b;
    if (b < state.Range.Start.Offset && b > 0) {
      const TSpellToken previous = GetSpellWordAt(manager, doc, DocPosAt(state.Range.Start.Par, b - 1));
      std::string text;
      if (previous.Length > 0 && !previous.Address && previous.Pos.Offset + previous.Length == b &&
          DoubledWordText(doc, previous.Range(), state.Range, text, state.Text, previous.Text)) {
        const TDocRange both{previous.Pos, state.Range.End};
        // A pair that the checker accepts, either as an entry or in context, is not reported.
        if (checker->FindWord(text, nullptr, nullptr, token.Lcid) != kWordCorrect &&
            checker->CheckWordInContext(doc, both, token.Lcid, nullptr, text) != kWordCorrect) {
          // The state's range still covers the second word only; the text of both words is in
          // DoubledText.
          state.DoubledText = text;
          state.Doubled = true;
          state.Misspelt = true;
        }
      }
    }
  }
  return state.Misspelt;
}

// An empty range at the caret means that nothing was found. The search covers the caret's
// paragraph from the caret on and does not go into the next one.
TDocRange FindMisspellingAt(TSpellcheckManager& manager, TDoc& doc, int32_t& language) {
  language = 0;
  const TDocPos caret = doc.Caret;
  if (caret.Par < 0 || caret.Par >= doc.ParCount()) return TDocRange{caret, caret};
  // While a word is being typed, the token at the caret is returned without being checked, so the
  // caller must not read this result as a verdict.
  if (doc.Flag(efTypingWord)) {
    const TSpellToken token = GetSpellWordAt(manager, doc, caret);
    language = static_cast<int32_t>(token.Lcid);
    if (token.Length == 0 || token.Address) return TDocRange{caret, caret};
    return token.Range();
  }
  const int32_t length = doc.Par(caret.Par)->Length();
  for (int32_t offset = caret.Offset; offset < length - 1;) {
    const TSpellToken token = GetSpellWordAt(manager, doc, DocPosAt(caret.Par, offset));
    if (token.Length > 0 && !token.Address) {
      if (TSpellchecker* checker = manager.FindSpellchecker(token.Lcid, true)) {
        TWordRange range{&doc, token.Range()};
        if (checker->CheckWord(token.Text, &range, true, nullptr, token.Lcid) == kWordMisspelt) {
          language = static_cast<int32_t>(token.Lcid);
          return token.Range();
        }
      }
      offset = std::max(offset + 1, token.Pos.Offset + token.Length);
    } else {
      // Moves on by at least one, since an empty token may lie at or before the offset and the
      // loop would otherwise not end.
      offset = std::max(offset + 1, token.Pos.Offset + token.Length);
    }
  }
  return TDocRange{caret, caret};
}

}  // namespace qv
