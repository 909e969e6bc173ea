/*
 * Corrects the text just before a position: replacement pairs, capitals, ordinals, fractions,
 * quotes, blanks, links and the rules of single languages. Autocorrect is the entry; it sets the
 * comparison locale and runs the requested kinds in rising order, so a later kind sees the text
 * and the position that earlier ones left. A rule here returns without an edit as soon as one of
 * its tests fails, and otherwise edits the document and tells the caller about it through
 * RecordAutocorrectChange and the shared run state. The pair look-up works on plain text alone,
 * and AcReplaceText maps its result back to document offsets.
 */
#include "proofing/AutocorrectEngine.h"
#include "proofing/AutocorrectConversions.h"

#include <algorithm>
#include <cstring>

#include "document/editing/CaseConversion.h"
#include "document/content/Hyperlinks.h"
#include "document/editing/Formatting.h"
#include "document/editing/SmartSpacing.h"
#include "document/editing/Operations.h"
#include "document/editing/TextInput.h"
#include "document/model/FontIndexInfo.h"
#include "document/model/TextOptions.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/model/FieldInstructions.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/KeyState.h"
#include "foundation/Options.h"
#include "foundation/SysLocale.h"
#include "foundation/Urls.h"
#include "platform/locale/Collation.h"

namespace qv {

namespace {

constexpr int32_t kPairWindow = 64;
constexpr int32_t kFrenchLanguage = 12;
constexpr int32_t kSpanishLanguage = 10;
// The third bit of the French FlagWord. It only changes how UpperEqualForLanguage compares, while
// bits 0 and 1 switch on edits in AcLanguageFlag.
constexpr uint32_t kFrenchCapitalsWithoutAccents = 0x04;

// Indexed by the kind number, so the order must follow the ak constants and agree with
// AcKindEnabled. An empty name marks a kind without a switch of its own.
const std::array<const char*, kAutocorrectKindCount> kKindSwitches = {
    "ReplTxt", "IniCaps", "CapsLock", "CapSent", "",   "RmvSpcs", "RmvSpcs", "RmvSpcs", "SuperscriptOrdinals",
    "ScriptFract", "FmtURL", "AutoLists", "", "", "", "CorrectTables", "HR"};

// The range test is needed because setting bit 0x20 would also change signs, such as "@" into "`".
char16_t AcFoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c | 0x20) : c; }

bool AcIsWordChar(char16_t c) { return IsCharAlphaNumericW(c); }
bool AcIsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The apostrophe-like characters all read as a straight apostrophe in a candidate.
char16_t AcFoldApostrophe(char16_t c) {
  return (c == u'`' || c == u'\u2018' || c == u'\u2019') ? u'\'' : c;
}

std::u16string AcWiden(const std::string& text, const TAutocorrectLangOptions& data) {
  return AnsiToWideInCodePage(text, data.CodePage());
}

// Resolves the marks of a stored replacement: "^s^" is a non-breaking space, "^^" starts the
// superscript part (superStart: its index, -1 none; a mark at the very end gives none).
std::u16string AcResolveMarks(const std::u16string& raw, int32_t& superStart) {
  superStart = -1;
  std::u16string out;
  // For example "M^^lle" gives "Mlle" with superStart 1. Once a superscript start is set, a
  // further "^^" is copied as ordinary text.
  for (size_t i = 0; i < raw.size();) {
    if (raw.compare(i, 3, u"^s^") == 0) {
      out.push_back(u'\u00A0');
      i += 3;
    } else if (superStart < 0 && raw.compare(i, 2, u"^^") == 0) {
      if (i + 2 < raw.size()) superStart = static_cast<int32_t>(out.size());
      i += 2;
    } else {
      out.push_back(raw[i++]);
    }
  }
  return out;
}

bool AcHasUpper(std::u16string_view s) {
  return std::any_of(s.begin(), s.end(), [](char16_t c) { return IsUpperChar(c); });
}

// Some word of the text begins with a capital.
bool AcIsCapitalised(std::u16string_view s) {
  bool wordStart = true;
  for (char16_t c : s) {
    if (wordStart && IsUpperChar(c)) return true;
    // The character after any non-word character starts a new word, so "new York" counts as
    // capitalised and "mRNA" does not.
    wordStart = !AcIsWordChar(c);
  }
  return false;
}

// Every cased character is a capital, and there is one.
bool AcIsAllCapitals(std::u16string_view s) { return AcHasUpper(s) && IsAllUpperCase(s); }

// The characters of the up to 64 positions before an offset, with the offset of each.
// Positions that hold no character (pictures, objects, optional hyphens, note marks, field
// marks) are stepped over; a break or tab ends the window, so that no pair spans one.
struct TAcWindow {
  // Offsets[i] is the document offset of Text[i], so both have the same length. The offsets may
  // have gaps: with a picture at 5 between letters at 4 and 6 they hold 4 and 6.
  std::u16string Text;
  std::vector<int32_t> Offsets;
};

TAcWindow AcWindowBefore(const TDoc& doc, const TDocPos& pos) {
  TAcWindow window;
  const TPar* par = doc.Par(pos.Par);
  if (!par) return window;
  const int32_t end = std::clamp(pos.Offset, 0, par->Length());
  const uint8_t* codes = par->Codes.Data();
  for (int32_t o = std::max(0, end - kPairWindow); o < end; ++o) {
    const uint8_t code = codes[o];
    // The loop goes forward, so clearing at a break or tab leaves just the characters after the
    // last one.
    if (code >= pcParMark && code <= pcTab) {
      window.Text.clear();
      window.Offsets.clear();
      continue;
    }
    const bool holdsChar = code >= 32 || (code >= pcNbSpace && code <= pcEnDash) ||
                           code == pcUtf16 || (code >= pcEnSpace && code <= pcQuarterEmSpace);
    if (!holdsChar) continue;
    window.Text.push_back(code == pcNbSpace ? u'\u00A0' : doc.CharAt(pos.Par, o));
    window.Offsets.push_back(o);
  }
  return window;
}

// The raw memory of the UTF-16 units, the form in which the callers here pass text to ReplaceRange
// together with ifUnicode. An empty text gives an empty string.
std::string AcWideBytes(const std::u16string& text) {
  std::string bytes(text.size() * sizeof(char16_t), '\0');
  if (!text.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

// The pair text is in the language's pair choices with "skip".
bool AcPairSkipped(const TAutocorrectLangOptions& data, const std::u16string& text) {
  const int32_t i = data.PairChoices.IndexOf(WideToAnsiInCodePage(text, data.CodePage()));
  // A pair without an entry is not skipped; with an entry, every value other than 1 skips it.
  return i >= 0 && reinterpret_cast<intptr_t>(data.PairChoices.GetObject(i)) != 1;
}

// The kind's "Autocorrect" switch (kinds switched by the language's data alone are on here).
bool AcKindEnabled(int32_t kind) {
  const TAutocorrectOptions& o = Options().Autocorrect;
  switch (kind) {
    case akReplaceText: return o.ReplTxt;
    case akTwoInitialCaps: return o.IniCaps;
    case akCapsLock: return o.CapsLock;
    case akSentenceCapital: return o.CapSent;
    // The three kinds share one switch, and AcQuotes reads the same one before it adds a space
    // inside a quotation mark.
    case akSpareBlanks:
    case akMissingSpaces:
    case akNonBreakingSpace: return o.RmvSpcs;
    case akOrdinal: return o.SuperscriptOrdinals;
    case akFraction: return o.ScriptFract;
    case akHyperlink: return o.FmtURL;
    case akAutoList: return o.AutoLists;
    case akTextTable: return o.CorrectTables;
    case akHorizontalLine: return o.HR;
    // Quotes and the language rules land here. Their own conditions are AllowQuotes in AcQuotes
    // and the bits read by AcLanguageFlagOn.
    default: return true;
  }
}

// The format of the character at the offset (CharFormatAtOffset gives the one before it).
TCharFormat AcCharFormat(TDoc& doc, int32_t par, int32_t offset) {
  return CharFormatAtOffset(doc, par, std::min(offset + 1, doc.ParLength(par)));
}

// The character format at the position names a font of the symbol character set.
bool IsSymbolFontAt(TDoc& doc, const TDocPos& pos) {
  constexpr int32_t kSymbolCharset = 2;
  return FontIndexInfo().CharSet(AcCharFormat(doc, pos.Par, pos.Offset)[caFont]) == kSymbolCharset;
}

// Kind 0: looks up the text before the position among the language's pairs and puts the
// replacement in its place. The report is filled before the edit, and the confirmation and the
// pair choices later work from it.
void AcReplaceText(TDoc& doc, TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data) {
  TAutocorrectReport& report = AutocorrectRunState().Report;
  report.PairIndex = -1;
  report.SuperscriptStart = -1;
  const TAcWindow window = AcWindowBefore(doc, pos);
  if (window.Text.empty()) return;
  // When the text ends in a fraction, only a pair as long as the whole fraction may apply. In
  // "21/2" the length is 4, so a pair for "/2" cannot change a part of it.
  const TFractionRun fraction = FindFraction(doc, pos);
  const int32_t fractionLength = fraction.Found ? fraction.DenominatorEnd - fraction.NumeratorStart : 0;
  const TPairMatch match = FindReplacePair(data, window.Text, fractionLength);
  if (!match.Found() || AcPairSkipped(data, match.Text)) return;
  if (IsSymbolFontAt(doc, DocPosAt(pos.Par, window.Offsets.front()))) return;

  TDocPos start = DocPosAt(pos.Par, window.Offsets[static_cast<size_t>(match.Start)]);
  // Taken from the last matched character plus one. Offsets[match.End] would lie outside the list
  // when the match reaches the window's end, and could otherwise take in a picture that follows
  // the match.
  TDocPos end = DocPosAt(pos.Par, window.Offsets[static_cast<size_t>(match.End - 1)] + 1);
  report.PairIndex = match.PairIndex;
  report.PairText = match.Text;
  report.RawReplacement = match.RawReplacement;
  report.Replacement = match.Replacement;
  report.Matched = match.Matched;
  report.MatchStart = start.Offset;
  report.MatchEnd = end.Offset;

  RecordAutocorrectChange(doc, start, end, flags);
  TDocRange range{start, end};
  // The text may already be the replacement when a pair only adds superscript; then just the
  // format below changes.
  if (doc.RangeTextInParagraphW(range, tfNbSpace) != match.Replacement)
    ReplaceRange(doc, start, end, AcWideBytes(match.Replacement), ifUnicode);
  const auto length = static_cast<int32_t>(match.Replacement.size());
  if (match.SuperscriptStart >= 0 && match.SuperscriptEnd > match.SuperscriptStart) {
    report.SuperscriptStart = start.Offset + match.SuperscriptStart;
    report.SuperscriptEnd = start.Offset + match.SuperscriptEnd;
    TDocRange script{DocPosAt(pos.Par, report.SuperscriptStart), DocPosAt(pos.Par, report.SuperscriptEnd)};
    // Skips the format change when the part is already superscript, so that no needless edit is
    // made.
    if (AcCharFormat(doc, pos.Par, script.Start.Offset)[caScript] != 1) {
      TCharFormat format = MixedCharFormat();
      format[caScript] = 1;
      FormatFont(doc, nullptr, &script, format);
    }
  }
  RecordAutocorrectSelection(doc, start, DocPosAt(pos.Par, start.Offset + length), flags);
  // The position follows the change in length: replacing "(c)" by one sign moves it back by 2. The
  // kinds that run next thus still find it behind the same text.
  pos.Offset += length - (end.Offset - start.Offset);
}


// The word before the position (PrevWordStart, then WordAt), within the position's paragraph.
TDocRun AcWordBefore(TDoc& doc, const TDocPos& pos) {
  const TDocRun word = doc.WordAt(doc.PrevWordStart(pos));
  // At a paragraph's start the previous word can lie in another paragraph. The empty run makes the
  // callers, which test the length first, leave the text alone.
  if (word.Pos.Par != pos.Par || word.Length <= 0) return TDocRun{};
  return word;
}

bool AcInField(TDoc& doc, const TDocRun& word) {
  const TFieldCodeSet none;
  const TField* field = FindInnermostField(doc, word.Pos, nullptr, none, kAnyField, etField);
  return field && field->FieldCode <= 127;
}

bool AcIsUpperByte(char c) { return IsUpperChar(c); }
bool AcIsDigitByte(char c) { return c >= '0' && c <= '9'; }

// The first position after the word's first one that holds a character.
int32_t AcSecondCharOffset(const TDoc& doc, const TDocRun& word) {
  const TPar* par = doc.Par(word.Pos.Par);
  const uint8_t* codes = par->Codes.Data();
  int32_t o = word.Pos.Offset + 1;
  while (o < word.Pos.Offset + word.Length && codes[o] < 32 && codes[o] != pcUtf16) ++o;
  // This is the word's end when no second character is found; AcTwoInitialCaps tests for that
  // before it converts anything.
  return o;
}

void AcConvertCase(TDoc& doc, int32_t par, int32_t start, int32_t end, uint8_t kind) {
  TDocRange range{DocPosAt(par, start), DocPosAt(par, end)};
  ConvertText(doc, nullptr, &range, kind, 0, nullptr, nullptr);
}

// Kind 1: "TWo" becomes "Two".
void AcTwoInitialCaps(TDoc& doc, const TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data) {
  const TDocRun word = AcWordBefore(doc, pos);
  if (word.Length <= 0) return;
  const std::string w = doc.RunText(word);
  // At least three characters are needed, so two-letter abbreviations in capitals stay as they
  // are.
  if (w.size() <= 2 || !AcIsUpperByte(w[0]) || !AcIsUpperByte(w[1])) return;
  if (FindOrdinalSuffix(data, w).Length > 0) return;
  // A digit or another capital from the third character on marks an abbreviation or a code: "TWo"
  // passes, "TWO" and "TW2" do not.
  if (std::any_of(w.begin() + 2, w.end(), [](char c) { return AcIsDigitByte(c) || AcIsUpperByte(c); })) return;
  const std::u16string wide = AcWiden(w, data);
  if (IsInWordList(data.OtherExceptions, wide, data) || IsKnownWord(w, data.Language)) return;
  if (IsSymbolFontAt(doc, word.Pos) || AcInField(doc, word)) return;
  AutocorrectRunState().Report.LastWord = w;
  const int32_t second = AcSecondCharOffset(doc, word);
  if (second >= word.Pos.Offset + word.Length) return;
  // Only the one position of the second capital is inverted. Its offset is searched for and not
  // taken as start + 1, because a position without a character may lie between the two letters.
  AcConvertCase(doc, word.Pos.Par, second, second + 1, ckInvertCase);
  RecordAutocorrectChange(doc, word.Pos, DocPosAt(word.Pos.Par, second + 1), flags);
}

// Kind 2: "cAPS" typed with Caps Lock on becomes "Caps", and the lock goes off.
void AcCapsLock(TDoc& doc, const TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data) {
  // While typing, the state of the key decides whether the pattern is an accident. Without the
  // typing flag the key says nothing about the text, so the pattern alone counts.
  if ((flags & acfTyping) != 0 && !IsKeyToggled(kVkCapital)) return;
  const TDocRun word = AcWordBefore(doc, pos);
  if (word.Length <= 0) return;
  std::string w = doc.RunText(word);
  // Apostrophes are dropped for the tests, so that "dON'T" is checked as "dONT" and passes the
  // all-capitals test below.
  w.erase(std::remove(w.begin(), w.end(), '\''), w.end());
  if (w.size() <= 1 || AcIsDigitByte(w[0]) || !IsLowerChar(w[0])) return;
  if (!std::all_of(w.begin() + 1, w.end(), [](char c) { return AcIsUpperByte(c); })) return;
  if (IsInWordList(data.OtherExceptions, AcWiden(w, data), data) || IsKnownWord(w, data.Language)) return;
  if (IsSymbolFontAt(doc, word.Pos) || AcInField(doc, word)) return;
  AutocorrectRunState().Report.LastWord = w;
  // Inverting the whole word does both halves at once: "cAPS" becomes "Caps".
  AcConvertCase(doc, word.Pos.Par, word.Pos.Offset, word.Pos.Offset + word.Length, ckInvertCase);
  RecordAutocorrectChange(doc, word.Pos, DocPosAt(word.Pos.Par, word.Pos.Offset + word.Length), flags);
  if ((flags & acfTyping) != 0)
    if (IKeyState* keys = KeyState()) keys->SwitchCapsLockOff();
}

// Kind 3: the first letter of a sentence becomes a capital.
void AcSentenceCapital(TDoc& doc, const TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data) {
  const TDocRun word = AcWordBefore(doc, pos);
  if (word.Length <= 0 || AcInField(doc, word)) return;
  const std::string w = doc.RunText(word);
  // A word with a capital anywhere, such as "mRNA", is taken as written on purpose and keeps its
  // small first letter.
  if (w.empty() || std::any_of(w.begin(), w.end(), [](char c) { return AcIsUpperByte(c); })) return;
  const auto first = static_cast<uint8_t>(w[0]);
  // A byte from 0x80 up has a meaning only in the language's code page, so it is widened before
  // the letter test.
  const bool letter = first < 0x80 ? IsCharAlphaA(w[0]) : IsCharAlphaW(AcWiden(w.substr(0, 1), data)[0]);
  if (!letter) return;
  if (doc.IsNumberBeforePunctuation(word, w) || IsInWordList(data.OtherExceptions, AcWiden(w, data), data)) return;
  // An address at a sentence's start keeps its small letter, and so does a word that does not
  // begin a sentence.
  if (doc.UrlAt(word.Pos).Length > 0 || !doc.IsSentenceStart(word.Pos) || IsSymbolFontAt(doc, word.Pos)) return;
  AutocorrectRunState().Report.LastWord = w;
  AcConvertCase(doc, word.Pos.Par, word.Pos.Offset, word.Pos.Offset + 1, ckUpperCase);
  RecordAutocorrectChange(doc, word.Pos, DocPosAt(word.Pos.Par, word.Pos.Offset + 1), flags);
}

// Sets a character attribute over start..end of the paragraph where it differs; true when
// something changed.
bool AcSetAttribute(TDoc& doc, int32_t par, int32_t start, int32_t end, int32_t attribute, int32_t value) {
  bool differs = false;
  // The scan stops at the first character that differs. When none does, no edit is made and false
  // is returned, so that the callers record no change for text that is already formatted.
  for (int32_t o = start; o < end && !differs; ++o) differs = AcCharFormat(doc, par, o)[attribute] != value;
  if (!differs) return false;
  TCharFormat format = MixedCharFormat();
  format[attribute] = value;
  TDocRange range{DocPosAt(par, start), DocPosAt(par, end)};
  FormatFont(doc, nullptr, &range, format);
  return true;
}

// Kind 8: the suffix of an ordinal ("21st") becomes superscript.
void AcOrdinal(TDoc& doc, const TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data) {
  const TDocRun word = AcWordBefore(doc, pos);
  if (word.Length <= 0) return;
  const std::string w = doc.RunText(word);
  const TTextRange suffix = FindOrdinalSuffix(data, w);
  // The 8-bit text holds one byte per position only when the word has no other codes.
  if (suffix.Length <= 0 || static_cast<int32_t>(w.size()) != word.Length) return;
  if (IsSymbolFontAt(doc, word.Pos)) return;
  AutocorrectRunState().Report.LastWord = w;
  // The suffix is counted from the word's start: for "21st" at offset 10, a suffix at index 2 with
  // length 2 covers offsets 12 to 14.
  const int32_t start = word.Pos.Offset + suffix.Start;
  const int32_t end = std::min(start + suffix.Length, word.Pos.Offset + word.Length);
  if (AcSetAttribute(doc, word.Pos.Par, start, end, caScript, 1))
    RecordAutocorrectChange(doc, DocPosAt(word.Pos.Par, start), DocPosAt(word.Pos.Par, end), flags);
}

bool AcFractionBoundary(char16_t c, bool before) {
  if (c == u' ' || c == u'\u00A0' || (c >= pcEnSpace && c <= pcQuarterEmSpace) || c == pcNbSpace) return true;
  if (c == u'"' || c == u'\'' || c == u'\u201C' || c == u'\u201D' || c == u'\u2018' || c == u'\u2019' ||
      c == u'\u00AB' || c == u'\u00BB' || c == u'\u201E' || c == u'`')
    return true;
  // The sides differ: an opening bracket may stand before a fraction, a closing bracket or a comma
  // after it. A period is not accepted, so "1/2." stays plain.
  return before ? (c == u'(' || c == u'[' || c == u'{') : (c == u')' || c == u']' || c == u'}' || c == u',');
}

}  // namespace

TFractionRun FindFraction(const TDoc& doc, const TDocPos& pos) {
  TFractionRun run;
  const TPar* par = doc.Par(pos.Par);
  if (!par) return run;
  const int32_t length = par->Length();
  // Back from the position over the typed separator to the fraction's end, then over it.
  int32_t end = std::clamp(pos.Offset, 0, length);
  while (end > 0 && !AcIsDigit(doc.CharAt(pos.Par, end - 1))) {
    // Lets the loop step over one character that is not a digit, and no more. For "1/2 " with the
    // position at 4, end becomes 3, the denominator starts at 2 and the numerator at 0.
    if (end < pos.Offset) return run;
    --end;
  }
  int32_t d = end;
  while (d > 0 && AcIsDigit(doc.CharAt(pos.Par, d - 1))) --d;
  // Gives up when there are no digits, nothing before them, or something other than a slash.
  if (d == end || d == 0 || doc.CharAt(pos.Par, d - 1) != u'/') return run;
  int32_t n = d - 1;
  while (n > 0 && AcIsDigit(doc.CharAt(pos.Par, n - 1))) --n;
  if (n == d - 1) return run;
  // A letter right before the numerator, as in "a1/2", makes it part of a word and not a fraction.
  if (n > 0 && AcIsWordChar(doc.CharAt(pos.Par, n - 1))) return run;
  run.NumeratorStart = n;
  run.SlashOffset = d - 1;
  run.DenominatorEnd = end;
  run.Found = true;
  return run;
}

namespace {

// Kind 9: "1/2" gets a superscript numerator, an italic slash and a subscript denominator.
void AcFraction(TDoc& doc, const TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data) {
  const TFractionRun f = FindFraction(doc, pos);
  if (!f.Found) return;
  const int32_t p = pos.Par;
  std::string text;
  for (int32_t o = f.NumeratorStart; o < f.DenominatorEnd; ++o) text.push_back(static_cast<char>(doc.CharAt(p, o)));
  if (IsInWordList(data.OtherExceptions, AcWiden(text, data), data)) return;
  AutocorrectRunState().Report.LastWord = text;
  // Also refuses parts of longer slash groups: in "1/2/3" FindFraction finds "2/3", but the slash
  // before it is no boundary.
  if (f.NumeratorStart > 0 && !AcFractionBoundary(doc.CharAt(p, f.NumeratorStart - 1), true)) return;
  const int32_t parEnd = doc.Par(p)->Length() - 1;
  if (f.DenominatorEnd < parEnd && !AcFractionBoundary(doc.CharAt(p, f.DenominatorEnd), false)) return;
  if (text.substr(0, static_cast<size_t>(f.SlashOffset - f.NumeratorStart)) == "0") return;
  // Exactly one separator must follow the denominator. With the position right behind the digits
  // nothing happens yet, since "3/4" could still grow into "3/45".
  if (pos.Offset != f.DenominatorEnd + 1) return;
  bool changed = AcSetAttribute(doc, p, f.NumeratorStart, f.SlashOffset, caScript, 1);
  // The call stands before "|| changed" so that it is made in any case; the other way round an
  // earlier change would skip the remaining parts.
  changed = AcSetAttribute(doc, p, f.SlashOffset + 1, f.DenominatorEnd, caScript, 2) || changed;
  changed = AcSetAttribute(doc, p, f.SlashOffset, f.SlashOffset + 1, caItalic, 1) || changed;
  if (changed) RecordAutocorrectChange(doc, DocPosAt(p, f.NumeratorStart), DocPosAt(p, f.DenominatorEnd), flags);
}


// ---- Kinds over blanks and punctuation ----

bool AcIsBlankCode(uint8_t code) {
  return code == ' ' || code == pcNbSpace || (code >= pcEnSpace && code <= pcQuarterEmSpace);
}
bool AcIsBreakCode(uint8_t code) { return code >= pcParMark && code <= pcPageBreak; }

uint8_t AcCodeAt(const TDoc& doc, int32_t par, int32_t offset) {
  // Offsets outside the paragraph give 0, so the callers can ask for neighbours without checking
  // the ends. The paragraph itself must exist.
  const TPar* p = doc.Par(par);
  return offset >= 0 && offset < p->Length() ? p->Codes.Data()[offset] : 0;
}

// The character at the offset as an 8-bit character of the language's code page (0 for one
// the code page lacks).
uint8_t AcByteAt(const TDoc& doc, int32_t par, int32_t offset, const TAutocorrectLangOptions& data) {
  const uint8_t code = AcCodeAt(doc, par, offset);
  // Special codes are returned as they are, without conversion. The exception is pcUtf16, whose
  // character must be fetched through CharAt.
  if (code < 32 && code != pcUtf16) return code;
  const std::string b = WideToAnsiInCodePage(std::u16string(1, doc.CharAt(par, offset)), data.CodePage());
  return b.size() == 1 ? static_cast<uint8_t>(b[0]) : 0;
}

// The separator class of an 8-bit character.
bool AcIsSeparatorByte(uint8_t c, bool spanish) {
  if ((c >= 2 && c <= 15) || c == 17 || (c >= 19 && c <= 21)) return true;
  if (c == ' ') return true;
  // strchr also finds the terminating zero, hence the test of c against 0. The apostrophe and the
  // ampersand are not in the list and so do not separate words here.
  if (c < 0x80) return std::strchr("!\"#$%()*+,-./:;<=>?@[\\]^_{|}~", static_cast<char>(c)) != nullptr && c != 0;
  switch (c) {
    case 0x80: case 0x82: case 0x84: case 0x85: case 0x93: case 0x94: case 0x99: case 0xA9: case 0xAB:
    case 0xAE: case 0xBB:
      return true;
    case 0xA1: case 0xBF:
      return spanish;
    default:
      return false;
  }
}

// Kind 5: blanks before a break, doubled blanks and blanks on the wrong side of a sign go.
void AcSpareBlanks(TDoc& doc, TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data) {
  const int32_t p = pos.Par;
  const int32_t length = doc.ParLength(p);
  int32_t s = pos.Offset;
  int32_t e = pos.Offset;
  // Two cases: away from a break the run of blanks is widened to both sides of the position; at a
  // break only what stands before it is collected. s and e then enclose what will be deleted.
  if (!AcIsBreakCode(AcCodeAt(doc, p, pos.Offset))) {
    while (s > 0 && AcIsBlankCode(AcCodeAt(doc, p, s - 1))) --s;
    while (e < length - 1 && AcIsBlankCode(AcCodeAt(doc, p, e))) ++e;
    // Blanks that reach up to a break are all deleted, so the rules that keep one or two of them
    // apply only here.
    if (!AcIsBreakCode(AcCodeAt(doc, p, e))) {
      const uint8_t before = s > 0 ? AcCodeAt(doc, p, s - 1) : 0;
      // Two blanks after a sentence stay when the language asks for it: with blanks from 5 to 8, s
      // becomes 7 and one blank is deleted.
      if (data.TwoSentSpcs && e - s > 1 && (before == '.' || before == '!' || before == '?')) s = std::min(s + 2, e);
      if (e - s >= 1) {
        TJunctionClasses atStart;
        TJunctionClasses atEnd;
        ClassifyJunctionChars(doc, p, s, atStart, &data);
        ClassifyJunctionChars(doc, p, e, atEnd, &data);
        // In "a   b" the blanks run from 1 to 4; s moves to 2, so 2 to 4 go and one blank is left.
        // A single blank between words leaves an empty range and nothing is changed.
        if ((atStart.Before == jcClosing || atStart.Before == jcWord) &&
            (atEnd.After == jcOpening || atEnd.After == jcWord))
          ++s;  // one blank stays between two words
      }
    }
  } else {
    // Before a break, tabs and optional hyphens are spare as well as blanks.
    constexpr auto spare = [](uint8_t c) { return c == pcTab || c == pcOptHyphen || AcIsBlankCode(c); };
    while (s > 0 && spare(AcCodeAt(doc, p, s - 1))) --s;
  }
  if (e <= s) return;
  TAutocorrectReport& report = AutocorrectRunState().Report;
  // Recorded before the deletion, while the range still exists.
  RecordAutocorrectChange(doc, DocPosAt(p, s), DocPosAt(p, e), flags);
  DeleteFragment(doc, nullptr, DocPosAt(p, s), DocPosAt(p, e), 0);
  // Both offsets are those from before the deletion. The document run uses BlankEnd after it has
  // undone a refused change, when they hold again.
  report.BlankStart = s;
  report.BlankEnd = e;
  pos.Offset = s;
}

// Kind 7: a space inside quotes or before a sign that takes spaces on both sides becomes a
// non-breaking space.
void AcNonBreakingSpace(TDoc& doc, TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data) {
  if (!data.NonbrSpcs || pos.Offset < 1) return;
  const int32_t p = pos.Par;
  const int32_t b = pos.Offset - 1;
  // Only an ordinary space is converted, so a space that is already non-breaking causes no second
  // change.
  if (AcCodeAt(doc, p, b) != ' ') return;
  const uint8_t next = AcByteAt(doc, p, pos.Offset, data);
  bool change = false;
  // Three cases lead to a change: the space follows an opening quote or bracket, it precedes a
  // closing one, or it precedes a separator that passes the tests below. The first that fits
  // decides.
  if (pos.Offset >= 2 && IsOpeningQuoteOrBracket(data, AcByteAt(doc, p, b - 1, data))) {
    change = true;
  } else if (IsClosingQuoteOrBracket(data, next)) {
    change = true;
  } else if (AcIsSeparatorByte(next, false) && pos.Offset < doc.ParLength(p) - 1) {
    TJunctionClasses atSpace;
    TJunctionClasses atPos;
    ClassifyJunctionChars(doc, p, b, atSpace, &data);
    ClassifyJunctionChars(doc, p, pos.Offset, atPos, &data);
    change = atSpace.Before != jcBlank && atPos.After != jcBlank && !data.SepL[next] && !data.SepR[next] &&
             !IsOpeningQuoteOrBracket(data, next) && next != '"' && next != '\'';
  }
  if (!change) return;
  RecordAutocorrectChange(doc, DocPosAt(p, b), pos, flags);
  // One character replaces one, so the position needs no correction.
  ReplaceRange(doc, DocPosAt(p, b), pos, AcWideBytes(u"\u00A0"), ifUnicode);
}

// Kind 10: an Internet address becomes a link.
void AcHyperlink(TDoc& doc, TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data) {
  const TDocRun word = AcWordBefore(doc, pos);
  if (word.Length <= 0) return;
  // The word before the position may be just the last piece of an address; UrlAt widens it to the
  // whole run, which must lie in the same paragraph.
  const TDocRun run = doc.UrlAt(word.Pos);
  if (run.Length <= 0 || run.Pos.Par != pos.Par) return;
  const std::string text = doc.RunText(run);
  if (IsInWordList(data.OtherExceptions, AcWiden(text, data), data) || IsSymbolFontAt(doc, run.Pos)) return;
  const TFieldCodeSet none;
  // Text inside a table of contents and text that already ends in a hyperlink field get no new
  // link.
  if (FindInnermostField(doc, run.Pos, nullptr, none, kFieldToc, etField)) return;
  const TDocPos end = DocPosAt(run.Pos.Par, run.Pos.Offset + run.Length);
  if (FindInnermostField(doc, end, nullptr, none, kFieldHyperlink, etField)) return;
  AutocorrectRunState().Report.LastWord = text;
  std::string lower = LowerCaseBasic(text);
  bool prefix = lower.rfind("www.", 0) == 0;
  if (!prefix && !HasUrlScheme(text) && text.find('@') == std::string::npos) {
    static const char* const kSchemes[] = {"ftp", "http", "https", "gopher", "mailto", "news",
                                           "nntp", "telnet", "wais", "file", "prospero"};
    prefix = true;
    for (const char* scheme : kSchemes)
      if (lower.rfind(std::string(scheme) + ".", 0) == 0) prefix = false;
  }
  const std::string target = prefix ? "http://" + text : text;
  // InsertHyperlink is called without a range, so the address is selected for it first and the
  // selection is collapsed afterwards.
  SetSelection(doc, run.Pos.Par, run.Pos.Offset, end.Par, end.Offset, ssNoCommandRefresh);
  InsertHyperlink(doc, BuildHyperlinkInstruction(target, "", u""), u"");
  CollapseSelection(doc, ssNoCommandRefresh);
  RecordAutocorrectChange(doc, run.Pos, end, flags);
}

// Kinds 12 to 14: the language's own rules (French ligatures and thousands, Spanish ordinal
// letters).
void AcLanguageFlag(TDoc& doc, TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data, int32_t flag) {
  const TDocRun word = AcWordBefore(doc, pos);
  if (word.Length <= 0) return;
  const std::u16string text = doc.RunTextW(word, 0);
  // The text must have one character per position, because the replacement below covers the word
  // by its length.
  if (static_cast<int32_t>(text.size()) != word.Length || IsInWordList(data.OtherExceptions, text, data)) return;
  std::u16string changed = text;
  if (data.Language == kFrenchLanguage && flag == 0) {
    if (doc.NumberOrPathAt(word.Pos).Length > 0) return;
    changed = RestoreLigatures(data, text);
  } else if (data.Language == kFrenchLanguage && flag == 1) {
    // Numbers of up to four digits stay unsplit.
    if (text.size() <= 4 || !std::all_of(text.begin(), text.end(), AcIsDigit)) return;
    changed.clear();
    for (size_t i = 0; i < text.size(); ++i) {
      // A space goes in wherever the digits left are a multiple of three: in "1234567" at index 1
      // with 6 left and at index 4 with 3 left, which gives groups of 1, 3 and 3.
      if (i > 0 && (text.size() - i) % 3 == 0) changed.push_back(u'\u00A0');
      changed.push_back(text[i]);
    }
  } else if (data.Language == kSpanishLanguage && flag == 0) {
    const TLeadingNumber split = SplitLeadingNumber(WideToAnsiInCodePage(text, data.CodePage()), false);
    // Only an arabic number followed by exactly "a" or "o" counts. That letter is the last
    // character, so changing the back of the text is enough.
    if (!split.Ok || split.IsRoman || (split.Rest != "a" && split.Rest != "o")) return;
    changed.back() = split.Rest == "a" ? u'\u00AA' : u'\u00BA';
  }
  if (changed == text) return;
  AutocorrectRunState().Report.LastWord = WideToAnsiInCodePage(text, data.CodePage());
  const TDocPos end = DocPosAt(word.Pos.Par, word.Pos.Offset + word.Length);
  RecordAutocorrectChange(doc, word.Pos, end, flags);
  ReplaceRange(doc, word.Pos, end, AcWideBytes(changed), ifUnicode);
  // A position at or behind the word moves with its growth: "12345" gains one space, so it moves
  // by 1. A position inside the word stays.
  if (pos.Offset >= end.Offset) pos.Offset += static_cast<int32_t>(changed.size()) - word.Length;
}

bool AcLanguageFlagOn(const TAutocorrectLangOptions& data, int32_t flag) {
  // Languages without one of the two flag records have no such rules. A bit beyond the record's
  // FlagCount does not count even when it is set.
  if (data.FlagRecord < 0 || data.FlagRecord > 1) return false;
  if (flag >= kLangSpecificFlags[static_cast<size_t>(data.FlagRecord)].FlagCount) return false;
  return (data.FlagWord & (1u << flag)) != 0;
}


bool AcIsQuoteByte(uint8_t c) {
  return c == '"' || c == '\'' || c == '`' || c == 0x84 || c == 0x91 || c == 0x92 || c == 0x93 || c == 0x94 ||
         c == 0xAB || c == 0xBB;
}

// Kind 4: a straight quote becomes the typographic one of the language's style.
void AcQuotes(TDoc& doc, TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data) {
  if (!data.AllowQuotes || pos.Offset < 1) return;
  const int32_t p = pos.Par;
  TDocRun word = AcWordBefore(doc, pos);
  if (word.Length <= 0) word = doc.WordAt(pos);
  TAutocorrectReport& report = AutocorrectRunState().Report;
  // Apostrophes join words: one that opens the word is the character before it here.
  while (word.Length > 1) {
    const uint8_t first = AcByteAt(doc, word.Pos.Par, word.Pos.Offset, data);
    if (first != '\'' && first != 0x91) break;
    ++word.Pos.Offset;
    --word.Length;
  }
  // An apostrophe that stands for left-out digits or letters: '90, 'em.
  if (word.Length > 0 && word.Pos.Par == p && word.Pos.Offset > 0 && word.Pos.Offset + word.Length >= pos.Offset - 1) {
    const int32_t before = word.Pos.Offset - 1;
    const uint8_t b = AcByteAt(doc, p, before, data);
    const uint8_t a = AcByteAt(doc, p, word.Pos.Offset + word.Length, data);
    const std::string w = doc.RunText(word);
    const bool number = !w.empty() && std::all_of(w.begin(), w.end(), AcIsDigitByte);
    const bool em = data.Language == 9 && LowerCaseBasic(w) == "em";
    // The mark becomes an apostrophe only if no other follows the word; with one on both sides, as
    // around a quoted number, the ordinary quote rule decides. Left to that rule, the mark in
    // front of '90 could become an opening quote.
    if ((b == '\'' || b == 0x91) && a != '\'' && a != 0x92 && (number || em)) {
      RecordAutocorrectChange(doc, DocPosAt(p, before), DocPosAt(p, before + 1), flags);
      ReplaceRange(doc, DocPosAt(p, before), DocPosAt(p, before + 1), AcWideBytes(u"\u2019"), ifUnicode);
      report.TypedQuote = static_cast<char16_t>(b);
      report.NewQuote = u'\u2019';
      return;
    }
  }
  // The typed quote is the character just before the position; with anything else there, the rule
  // ends.
  const int32_t at = pos.Offset - 1;
  const uint8_t typed = AcCodeAt(doc, p, at);
  if (typed != '"' && typed != '\'') return;
  const bool closing = QuoteIsClosing(doc, DocPosAt(p, at), data);
  static const uint8_t kQuotes[4][4] = {{0x93, 0x94, 0x91, 0x92},
                                        {0xAB, 0xBB, 0x91, 0x92},
                                        {0x84, 0x93, 0x91, 0x92},
                                        {0xBB, 0xAB, 0x91, 0x92}};
  const uint8_t style = data.Quotes & 3;
  // The row is the language's style. The column adds 2 for a single quote and 1 for a closing one,
  // so a closing single quote is found in column 3.
  const uint8_t q = kQuotes[style][(typed == '"' ? 0 : 2) + (closing ? 1 : 0)];
  // The spacing tables read the guillemets of style 3 the other way round.
  uint8_t forTables = q;
  if (style == 3 && q == 0xAB) forTables = 0xBB;
  if (style == 3 && q == 0xBB) forTables = 0xAB;
  // In style 2 the closing double quote is 0x93, the byte with which style 0 opens, so the table
  // for closing marks is read under 0x94.
  const uint8_t forClosing = (style == 2 && forTables == 0x93) ? 0x94 : forTables;
  // The bytes in the table belong to code page 1252, so they are widened with it whatever the
  // language's own page is.
  std::u16string text = AnsiToWideInCodePage(std::string(1, static_cast<char>(q)), 1252);
  const char16_t space = data.NonbrSpcs ? u'\u00A0' : u' ';
  bool spaced = false;
  if (Options().Autocorrect.RmvSpcs) {
    if (IsOpeningQuoteOrBracket(data, q) && !data.SepL[forTables]) {
      text.push_back(space);
      // The space goes on the inner side of the mark, after an opening one and before a closing
      // one. The text is then two characters long, and the position moves on by one at the end.
      spaced = true;
    } else if (IsClosingQuoteOrBracket(data, q) && !data.SepR[forClosing]) {
      text.insert(text.begin(), space);
      spaced = true;
    }
  }
  RecordAutocorrectChange(doc, DocPosAt(p, at), pos, flags);
  ReplaceRange(doc, DocPosAt(p, at), pos, AcWideBytes(text), ifUnicode);
  report.TypedQuote = typed;
  report.NewQuote = AnsiToWideInCodePage(std::string(1, static_cast<char>(q)), 1252)[0];
  if (spaced) ++pos.Offset;
}


// The run of non-blank characters around the offset (an exception such as "e.g." written
// without spaces).
std::u16string AcNonBlankRunAround(const TDoc& doc, int32_t par, int32_t offset) {
  const int32_t length = doc.ParLength(par);
  int32_t s = offset;
  int32_t e = offset;
  while (s > 0 && AcCodeAt(doc, par, s - 1) > ' ') --s;
  while (e < length && AcCodeAt(doc, par, e) > ' ') ++e;
  std::u16string text;
  // Codes up to 32 have ended the run on both sides, so special codes bound it just as a space
  // does.
  for (int32_t o = s; o < e; ++o) text.push_back(doc.CharAt(par, o));
  return text;
}

// A plural ending in parentheses follows the offset: "(s)", "(es)" in English, "(e)", "(s)"
// in French.
bool AcPluralAfter(const TDoc& doc, int32_t par, int32_t offset, int32_t language) {
  std::u16string after;
  for (int32_t o = offset; o < doc.ParLength(par) && after.size() < 3; ++o) after.push_back(doc.CharAt(par, o));
  // The offset lies behind the opening parenthesis, so the endings are compared without it.
  auto is = [&](const char16_t* ending) { return after.rfind(ending, 0) == 0; };
  if (language == 9) return is(u"s)") || is(u"es)");
  if (language == kFrenchLanguage) return is(u"e)") || is(u"s)");
  return false;
}

// Kind 6: a space missing before or after a sign ("word(next", "word,next", French "mot!").
void AcMissingSpaces(TDoc& doc, TDocPos& pos, uint32_t flags, TAutocorrectLangOptions& data) {
  const int32_t p = pos.Par;
  const int32_t at = pos.Offset;
  if (at < 1 || at >= doc.ParLength(p)) return;
  const uint8_t c = AcByteAt(doc, p, at - 1, data);
  const bool spanish = data.Language == kSpanishLanguage;
  if (!AcIsSeparatorByte(c, spanish) || c == '\'' || c < 32) return;
  const char16_t prev = at >= 2 ? doc.CharAt(p, at - 2) : 0;
  const char16_t next = doc.CharAt(p, at);
  const bool numberMark = c == ',' || c == '.' || c == '/' || c == static_cast<uint8_t>(SysLocale().DecimalSeparator);
  // A mark between two digits belongs to a number, such as "3,5" or "1/2", and gets no space.
  if (numberMark && AcIsDigit(prev) && AcIsDigit(next)) return;
  const TDocRun token = doc.TokenAt(pos);
  if (token.Length > 0 && token.Pos.Par == p && token.Pos.Offset < at &&
      IsKnownWord(doc.RunText(token), data.Language))
    return;
  std::u16string run = AcNonBlankRunAround(doc, p, at);
  // Looks up the run again after each sign taken off its ends, the back before the front. For
  // "e.g.," the first look-up fails, the comma goes, and "e.g." can then be found among the
  // exceptions.
  while (!run.empty()) {
    if (IsInWordList(data.OtherExceptions, run, data)) return;
    const auto sep = [&](char16_t ch) { return ch < 0x80 && AcIsSeparatorByte(static_cast<uint8_t>(ch), spanish); };
    if (sep(run.back())) {
      run.pop_back();
    } else if (sep(run.front())) {
      run.erase(0, 1);
    } else {
      break;
    }
  }
  TJunctionClasses beforeSign;
  TJunctionClasses afterSign;
  ClassifyJunctionChars(doc, p, at - 1, beforeSign, &data);
  ClassifyJunctionChars(doc, p, at, afterSign, &data);
  bool spaceBefore = (beforeSign.Before == jcClosing || beforeSign.Before == jcWord) &&
                     (beforeSign.After == jcOpening || beforeSign.After == jcWord);
  // Keeps "word(s)" together, where the parenthesis belongs to the word.
  if (spaceBefore && c == '(' && AcPluralAfter(doc, p, at, data.Language)) spaceBefore = false;
  const uint8_t nextByte = AcByteAt(doc, p, at, data);
  const bool spaceAfter = !AcIsSeparatorByte(nextByte, spanish) &&
                          (afterSign.Before == jcClosing || afterSign.Before == jcWord) &&
                          (afterSign.After == jcOpening || afterSign.After == jcWord);
  if (!spaceBefore && !spaceAfter) return;
  const bool opening = IsOpeningQuoteOrBracket(data, c);
  // The space after the sign goes in first, because it does not shift the place before the sign.
  // In the other order the offset at would no longer point behind the sign.
  if (spaceAfter) {
    const char16_t space = data.NonbrSpcs && opening ? u'\u00A0' : u' ';
    ReplaceRange(doc, DocPosAt(p, at), DocPosAt(p, at), AcWideBytes(std::u16string(1, space)), ifUnicode);
  }
  if (spaceBefore) {
    const char16_t space = data.NonbrSpcs && !data.SepL[c] && !data.SepR[c] && !opening ? u'\u00A0' : u' ';
    ReplaceRange(doc, DocPosAt(p, at - 1), DocPosAt(p, at - 1), AcWideBytes(std::u16string(1, space)), ifUnicode);
    // Only the space before the sign moves the position, which therefore stays right behind the
    // sign: for "word(next" it goes from 5 to 6.
    ++pos.Offset;
  }
  RecordAutocorrectChange(doc, pos, pos, flags);
  TAutocorrectReport& report = AutocorrectRunState().Report;
  report.SpaceBefore = spaceBefore ? 1 : 0;
  report.SpaceAfter = spaceAfter ? 1 : 0;
}

std::function<bool(const std::string&, int32_t)>& AcKnownWordTest() {
  static std::function<bool(const std::string&, int32_t)> test;
  return test;
}

}  // namespace

bool QuoteIsClosing(TDoc& doc, const TDocPos& at, const TAutocorrectLangOptions& data) {
  const int32_t p = at.Par;
  const int32_t i = at.Offset;
  const uint8_t quote = AcCodeAt(doc, p, i);
  const uint8_t before = i > 0 ? AcByteAt(doc, p, i - 1, data) : 0;
  // In French a quotation can begin right after an elided article, as in l'"ami", so a quote
  // behind an apostrophe opens there.
  if (data.Language == kFrenchLanguage && (before == '\'' || before == 0x91 || before == 0x92)) return false;
  TJunctionClasses classes;
  ClassifyJunctionChars(doc, p, i, classes, &data);
  if (classes.Before == jcClosing || classes.Before == jcWord) return true;
  if (i > 0 && before == quote) return true;
  if (quote == '\'') {
    // For a single quote the nearest typographic one to the left decides: after 0x91 a quotation
    // is open and this one closes it, after 0x92 it opens a new one. With none in the paragraph it
    // opens.
    for (int32_t k = i - 1; k >= 0; --k) {
      const uint8_t c = AcByteAt(doc, p, k, data);
      if (c == 0x91) return true;
      if (c == 0x92) return false;
    }
    return false;
  }
  if (i == 0 || AcIsBlankCode(AcCodeAt(doc, p, i - 1)) || before == 0xA0 || before == '(' || before == '[' ||
      before == '{')
    return false;
  // Looks back over adjoining quotes only. The nearest that counts decides: after an opening one,
  // except 0x91, this quote closes; after a closing one it opens.
  for (int32_t k = i - 1; k >= 0; --k) {
    const uint8_t c = AcByteAt(doc, p, k, data);
    if (!AcIsQuoteByte(c)) break;
    if (c != 0x91 && IsOpeningQuoteChar(data, c)) return true;
    if (IsClosingQuoteChar(data, c)) return false;
  }
  return false;
}

bool IsKnownWord(const std::string& word, int32_t language) {
  const auto& test = AcKnownWordTest();
  // With no test installed no word is known, so the rules that ask here are not held back.
  return test && test(word, language);
}

std::function<bool(const std::string&, int32_t)> SetKnownWordTest(
    std::function<bool(const std::string&, int32_t)> test) {
  // The swap leaves the former test in the parameter, which is returned so that the caller can put
  // it back later.
  std::swap(AcKnownWordTest(), test);
  return test;
}

const char* AutocorrectKindSwitch(int32_t kind) {
  return kind >= 0 && kind < kAutocorrectKindCount ? kKindSwitches[static_cast<size_t>(kind)] : "";
}

TAutocorrectRunState& AutocorrectRunState() {
  // One state for the whole program. The document run reads here what the rules reported and
  // writes here the answers that Autocorrect obeys.
  static TAutocorrectRunState state;
  return state;
}

// ---- Helpers over texts ----

int UpperEqualForLanguage(std::u16string_view a, std::u16string_view b,
                          const TAutocorrectLangOptions& data) {
  // Returns 0 for equal and 1 for different, like a comparison and unlike a bool. Only the length
  // of a is compared, so a longer b that begins with a also gives 0; callers that need whole words
  // compare the sizes first.
  TCompareLocaleScope scope(data.ListLocale());
  const std::u16string ua = UpperCaseLocaleWide(a);
  std::u16string ub = UpperCaseLocaleWide(b);
  if (data.Language == kFrenchLanguage && (data.FlagWord & kFrenchCapitalsWithoutAccents) != 0) {
    // Where a has a capital, the accent of b is dropped: "ECOLE" then equals a stored "école",
    // whose upper case would otherwise begin with an accented letter.
    for (size_t i = 0; i < ub.size() && i < a.size(); ++i)
      if (IsUpperChar(a[i])) ub[i] = StripAccentsWide(std::u16string(1, ub[i]))[0];
  }
  if (ub.size() < ua.size()) return 1;
  return ua.compare(0, ua.size(), ub, 0, ua.size()) == 0 ? 0 : 1;
}

bool CaseCompatible(std::u16string_view a, std::u16string_view b, const TAutocorrectLangOptions& data) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;
  // Two ASCII characters that differ without case differ in every locale's upper case: a
  // cheap refusal before the locale's case mapping.
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = a[i];
    const char16_t y = b[i];
    if (x < 0x80 && y < 0x80 && AcFoldAscii(x) != AcFoldAscii(y)) return false;
  }
  if (UpperEqualForLanguage(a, b, data) != 0) return false;
  // A stored text in small letters fits any case. One with capitals wants them at a word's start
  // on both sides: "Monday" accepts "MONDAY" but not "monday", and "mRNA" accepts only its exact
  // form, which has already returned above.
  if (!AcHasUpper(b)) return true;
  return AcIsCapitalised(b) && (AcIsCapitalised(a) || AcIsAllCapitals(a));
}

bool IsInWordList(const TStringList& list, std::u16string_view text, const TAutocorrectLangOptions& data) {
  const int32_t i = list.IndexOf(WideToAnsiInCodePage(text, data.CodePage()));
  // The index alone is not enough: the found entry must also fit the case of the text as it
  // stands.
  return i >= 0 && CaseCompatible(text, AcWiden(list.Strings(i), data), data);
}

bool IsTailOfListWord(const TStringList& list, std::u16string_view text,
                      const TAutocorrectLangOptions& data) {
  // An empty text would be the tail of every entry.
  if (text.empty()) return false;
  const uint32_t page = data.CodePage();
  // In the multi-byte pages and in UTF-8 the number of bytes is not the number of characters, so
  // the shortcuts on raw bytes are left out and each item is converted.
  const bool singleByte = page != 932 && page != 936 && page != 949 && page != 950 && page != 65001;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    // A single-byte code page keeps the length: shorter items cannot hold the text.
    const std::string& raw = list.Strings(i);
    if (singleByte) {
      if (raw.size() < text.size()) continue;
      // The same cheap refusal as in CaseCompatible, on the 8-bit tail before converting it.
      bool differs = false;
      const size_t tail = raw.size() - text.size();
      for (size_t k = 0; k < text.size() && !differs; ++k) {
        const auto y = static_cast<uint8_t>(raw[tail + k]);
        const char16_t x = text[k];
        differs = x < 0x80 && y < 0x80 && AcFoldAscii(x) != AcFoldAscii(y);
      }
      if (differs) continue;
    }
    const std::u16string item = AcWiden(list.Strings(i), data);
    if (item.size() < text.size()) continue;
    if (CaseCompatible(text, std::u16string_view(item).substr(item.size() - text.size()), data)) return true;
  }
  return false;
}

// ---- Kind 0's look-up ----

namespace {

// Collects the best pair over several calls of Lookup. A longer pair beats a shorter one; at equal
// length an exact match beats one that differs in case, and otherwise the earlier find stays. The
// language data is held by reference and must outlive the search.
struct TAcPairSearch {
  const TAutocorrectLangOptions& Data;
  int32_t FractionLength;
  TPairMatch Best;
  bool BestExact = false;

  // Evaluates pair i for candidate c (dropped: the typed separator was left off).
  void Evaluate(int32_t i, const std::u16string& c, int32_t end, bool dropped) {
    const TReplaceTextPair pair = Data.GetPair(i);
    const std::u16string k = AcWiden(pair.Text, Data);
    if (k.empty() || k.size() != c.size()) return;
    int32_t superStart = -1;
    std::u16string v = AcResolveMarks(pair.Replacement, superStart);
    const bool exact = c == k;
    if (!exact && !CaseCompatible(c, k, Data)) return;
    // A pair that only changes case applies to its exact form alone.
    if (!exact && superStart < 0 && k != v && LowerCaseLocaleWide(k) == LowerCaseLocaleWide(v)) return;
    if (Best.Found()) {
      const auto bestLength = Best.Text.size();
      if (k.size() < bestLength || (k.size() == bestLength && (!exact || BestExact))) return;
    }
    if (FractionLength > 0 && static_cast<int32_t>(k.size()) != FractionLength) return;
    // A candidate whose separator was left off must still end in a word character and must not be
    // the end of an exception.
    if (dropped && (!AcWordCharAtEnd(c) || IsTailOfListWord(Data.OtherExceptions, c, Data))) return;
    if (!exact) {
      // The replacement takes over the case of the text: with a pair from "teh" to "the", "TEH"
      // gives "THE" and "Teh" gives "The". An exact match keeps the stored form.
      if (AcIsAllCapitals(c)) {
        v = UpperCaseLocaleWide(v);
      } else if (!c.empty() && IsUpperChar(c[0]) && !v.empty()) {
        v[0] = UpperWideCharLocale(v[0]);
      }
    }
    Best = TPairMatch{};
    Best.PairIndex = i;
    Best.End = end;
    Best.Start = end - static_cast<int32_t>(k.size());
    Best.Text = k;
    Best.RawReplacement = pair.Replacement;
    Best.Matched = c;
    if (superStart >= 0) {
      size_t superEnd = v.size();
      // A blank at the end of the replacement stays outside the superscript.
      if (superEnd > static_cast<size_t>(superStart) && (v.back() == u' ' || v.back() == u'\u00A0')) --superEnd;
      Best.SuperscriptStart = superStart;
      Best.SuperscriptEnd = static_cast<int32_t>(superEnd);
    }
    // One character replaces one, so the superscript indexes set above stay right.
    if (Data.AllowQuotes) std::replace(v.begin(), v.end(), u'\'', u'\u2019');
    Best.Replacement = std::move(v);
    BestExact = exact;
  }

  static bool AcWordCharAtEnd(const std::u16string& c) { return !c.empty() && AcIsWordChar(c.back()); }

  // Bisection in the slice of pairs that begin with the candidate's first character; every
  // neighbour that compares equal is evaluated too.
  void Lookup(const std::u16string& c, int32_t end, bool dropped) {
    if (c.empty()) return;
    const std::string first = WideToAnsiInCodePage(c.substr(0, 1), Data.CodePage());
    // The index tables have one entry for each byte value, so a first character that does not
    // convert to a single byte cannot be looked up.
    if (first.size() != 1) return;
    const auto b = static_cast<uint8_t>(LowerCharLocale(first[0]));
    int32_t lo = Data.FirstIndex[b];
    int32_t hi = Data.LastIndex[b];
    if (lo == kNoPairIndex || hi == kNoPairIndex) return;
    // The tab that ends the pair's text in the stored item is part of the key, so a text compares
    // as a complete entry against longer ones that begin with it. The bisection relies on the
    // slice being sorted by this comparison.
    const std::u16string key = c + u'\t';
    // The pair's text and the tab after it, without decoding its replacement.
    auto compareAt = [&](int32_t i) {
      const std::string& item = Data.ReplacePairs.Strings(i);
      const std::u16string k = AnsiToWideInCodePage(std::string_view(item).substr(0, item.find('\t')), Data.CodePage()) + u'\t';
      return CompareWidePCharLocaleNoCase(k.c_str(), key.c_str());
    };
    while (lo <= hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      const int cmp = compareAt(mid);
      if (cmp == 0) {
        Evaluate(mid, c, end, dropped);
        // Entries that differ only in case compare equal and stand next to each other. All of them
        // go to Evaluate, because the bisection may have hit any one of them first.
        for (int32_t i = mid - 1; i >= Data.FirstIndex[b] && compareAt(i) == 0; --i) Evaluate(i, c, end, dropped);
        for (int32_t i = mid + 1; i <= Data.LastIndex[b] && compareAt(i) == 0; ++i) Evaluate(i, c, end, dropped);
        return;
      }
      if (cmp < 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
  }
};

}  // namespace

TPairMatch FindReplacePair(const TAutocorrectLangOptions& data, std::u16string_view text,
                           int32_t fractionLength) {
  TAcPairSearch search{data, fractionLength, {}, false};
  if (data.PairCount() == 0) return {};
  TCompareLocaleScope scope(data.ListLocale());
  const auto n = static_cast<int32_t>(text.size());
  // One more than the longest pair text, since the last character of a candidate may be the
  // separator that the second look-up leaves off.
  const int32_t longest = data.LongestText + 1;
  int32_t start = n;
  // The candidates all end at the text's end and grow to the left. For "teh " the first is the
  // space alone; the next is "teh ", looked up as it is and then as "teh" with its end at 3.
  while (start > 0) {
    --start;
    const char16_t head = text[static_cast<size_t>(start)];
    // A candidate never begins inside a word, so a pair for "eh" does not touch "teh". Digits and
    // letters form separate runs: "abc123" gives "123" first and then the whole.
    if (AcIsWordChar(head)) {
      const bool digits = AcIsDigit(head);
      while (start > 0) {
        const char16_t before = text[static_cast<size_t>(start - 1)];
        if (digits ? !AcIsDigit(before) : (!AcIsWordChar(before) || AcIsDigit(before))) break;
        --start;
      }
    }
    if (n - start > longest) break;
    std::u16string candidate(text.substr(static_cast<size_t>(start)));
    std::transform(candidate.begin(), candidate.end(), candidate.begin(), AcFoldApostrophe);
    // The end of an exception is not replaced, such as "g." from "e.g.". The loop goes on, since a
    // longer candidate may still match.
    if (IsTailOfListWord(data.OtherExceptions, candidate, data)) continue;
    search.Lookup(candidate, n, false);
    if (!AcIsWordChar(candidate.back()) && candidate.size() > 1)
      search.Lookup(candidate.substr(0, candidate.size() - 1), n - 1, true);
  }
  TPairMatch best = std::move(search.Best);
  // Nothing would change.
  if (best.Found() && best.SuperscriptStart < 0 && best.Replacement == best.Matched) return {};
  return best;
}

// ---- The engine ----

void RecordAutocorrectChange(TDoc& doc, const TDocPos& start, const TDocPos& end, uint32_t flags) {
  // The rules call this before or after their edit, with offsets that fit that moment. Without the
  // confirmation flag or an open operation the caret and the selection are not recorded, but the
  // typing format is updated in any case.
  if ((flags & acfRecordForConfirmation) != 0 && doc.CurrentOperation) doc.CurrentOperation->CaretAfter = end;
  UpdateTypingFormat(doc, start, true);
  RecordAutocorrectSelection(doc, start, end, flags);
}

void RecordAutocorrectSelection(TDoc& doc, const TDocPos& start, const TDocPos& end, uint32_t flags) {
  if ((flags & acfRecordForConfirmation) == 0 || !doc.CurrentOperation) return;
  // Stores the change as the selection that goes with the operation, so that it stands selected
  // when the user is asked about it.
  doc.CurrentPostActions().Selection->SetSingle(start.Par, start.Offset, end.Par, end.Offset);
}

void Autocorrect(TDoc& doc, TDocPos& pos, uint32_t kinds, uint32_t flags, int32_t language) {
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return;
  // The scopes last for the whole call, so the rules compare by the rules of the language and
  // addresses count as single words.
  TCompareLocaleScope locale(static_cast<uint32_t>(language));
  TUrlsAsWordsScope urls;
  TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(language);
  TAutocorrectRunState& state = AutocorrectRunState();
  // Only these two fields are cleared. The others keep values from earlier calls, so they may be
  // read only for the kind that has just set them.
  state.Report.LastWord.clear();
  state.Report.TableMade = false;
  for (int32_t kind = 0; kind < kAutocorrectKindCount; ++kind) {
    // A kind runs when its bit is set, the user has not refused it for the whole run, and its
    // option is on. The mask 0x21, for example, asks for kinds 0 and 5.
    if ((kinds & (1u << kind)) == 0 || state.KindChoices[static_cast<size_t>(kind)] == 2) continue;
    if (!AcKindEnabled(kind)) continue;
    switch (kind) {
      case akReplaceText:
        AcReplaceText(doc, pos, flags, data);
        break;
      case akTwoInitialCaps:
        AcTwoInitialCaps(doc, pos, flags, data);
        break;
      case akCapsLock:
        AcCapsLock(doc, pos, flags, data);
        break;
      case akSentenceCapital:
        AcSentenceCapital(doc, pos, flags, data);
        break;
      case akOrdinal:
        AcOrdinal(doc, pos, flags, data);
        break;
      case akFraction:
        AcFraction(doc, pos, flags, data);
        break;
      case akQuotes:
        AcQuotes(doc, pos, flags, data);
        break;
      case akSpareBlanks:
        AcSpareBlanks(doc, pos, flags, data);
        break;
      case akMissingSpaces:
        AcMissingSpaces(doc, pos, flags, data);
        break;
      case akNonBreakingSpace:
        AcNonBreakingSpace(doc, pos, flags, data);
        break;
      case akHyperlink:
        AcHyperlink(doc, pos, flags, data);
        break;
      case akAutoList:
        AutocorrectAutoList(doc, pos, flags, data);
        break;
      case akTextTable:
        AutocorrectTextTable(doc, pos, flags, data);
        break;
      case akHorizontalLine:
        AutocorrectHorizontalLine(doc, pos, flags, data);
        break;
      case akLangFlag0:
      case akLangFlag1:
      case akLangFlag2:
        // The distance from akLangFlag0 is the number of the flag, which is both the bit tested in
        // FlagWord and the rule chosen in AcLanguageFlag.
        if (AcLanguageFlagOn(data, kind - akLangFlag0)) AcLanguageFlag(doc, pos, flags, data, kind - akLangFlag0);
        break;
      default:
        break;
    }
  }
}

}  // namespace qv
