/*
 * Decides what stands on either side of an offset in a paragraph, and from that inserts one
 * missing space or deletes surplus plain spaces. ClassifyJunctionChars sorts the two neighbours
 * into classes by the language's opening and closing tables, without editing the text.
 * SmartSpaceAtJunction asks it first at the offset itself and, if no space is inserted, again at
 * the outer ends of the spaces found there. A call makes at most one edit and reports it in the
 * result. The tables come from a replaceable service with a built-in default.
 */
#include "document/editing/SmartSpacing.h"

#include <string_view>
#include <utility>

#include "document/editing/TextInput.h"
#include "document/structure/CharFormats.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/ServiceSlot.h"

namespace qv {

namespace {

constexpr uint8_t kOpeningDoubleQuote = 147;
constexpr uint8_t kClosingDoubleQuote = 148;
constexpr uint8_t kOpeningSingleQuote = 145;
constexpr uint8_t kClosingSingleQuote = 146;
constexpr uint8_t kLowDoubleQuote = 132;
constexpr uint8_t kLeftGuillemet = 171;
constexpr uint8_t kRightGuillemet = 187;

bool IsBlankCode(uint8_t c) {
  // The range test needs the special spaces to have consecutive codes from pcEnSpace to
  // pcQuarterEmSpace.
  return c == ' ' || c == pcNbSpace || (c >= pcEnSpace && c <= pcQuarterEmSpace);
}
bool IsDigitCode(uint8_t c) {
  return c >= '0' && c <= '9';
}
bool IsSentenceEnd(uint8_t c) {
  return c == '!' || c == '.' || c == '?';
}
// A field start or end tag stands between the character before the offset and the
// character at it.
bool FieldMarkAtJunction(TPar& par, int32_t n) {
  if (n < 0 || n >= par.Length()) return false;
  par.Normalize();
  const uint8_t* d = par.Text.Data();
  int32_t from = 0;
  if (n > 0) {
    const int32_t before = par.StreamOffset(n - 1);
    // The character before may itself be a tag, so its full width is skipped; what remains up to
    // the next character is the run of tags to search. At offset 0 the search starts with the
    // stream.
    from = before + (d[before] == 0 ? kTagSize : 1);
  }
  const int32_t to = par.StreamOffset(n);
  for (int32_t off = from; off + kTagSize <= to; off += kTagSize) {
    if (d[off] != 0) break;
    if (d[off + 1] == tcFieldStart || d[off + 1] == tcFieldEnd) return true;
  }
  return false;
}

class TDefaultAutocorrectLangs : public IAutocorrectLangs {
 public:
  const IAutocorrectLangData& GetLangOptions(int32_t) override { return data_; }

 private:
  TDefaultAutocorrectLangData data_;
};

}  // namespace

bool IAutocorrectLangData::IsOpeningQuoteChar(uint8_t c) const {
  const uint8_t style = QuoteStyle();
  return c == kLowDoubleQuote || (c == kOpeningDoubleQuote && style != 2) ||
         (c == kRightGuillemet && style == 3) || (c == kLeftGuillemet && style != 3);
}

// Entries not set here stay 0. The quotation marks are entered as for style 0, and
// ClassifyJunctionChars adjusts its own copies for styles 2 and 3.
TDefaultAutocorrectLangData::TDefaultAutocorrectLangData() {
  for (const char c : std::string_view("([{")) Opening[static_cast<uint8_t>(c)] = 1;
  for (const uint8_t c : {kOpeningDoubleQuote, kLowDoubleQuote, kLeftGuillemet}) Opening[c] = 1;
  for (const char c : std::string_view(".,;:!?)]}")) Closing[static_cast<uint8_t>(c)] = 1;
  for (const uint8_t c : {kClosingDoubleQuote, kRightGuillemet}) Closing[c] = 1;
}

QV_SERVICE_SLOT_WITH_DEFAULT(IAutocorrectLangs, AutocorrectLangs, TDefaultAutocorrectLangs)

void ClassifyJunctionChars(TDoc& doc, int32_t p, int32_t n, TJunctionClasses& out,
                           const IAutocorrectLangData* data) {
  out = TJunctionClasses{};
  if (p < 0 || p >= doc.ParCount()) throw Exception("Junction outside the document");
  const TPar& par = *doc.Par(p);
  const int32_t length = par.Length();
  // An offset equal to the length is accepted: it has a character before it and the paragraph's
  // end after it.
  if (n < 0 || n > length) throw Exception("Junction outside the paragraph");
  if (!data) data = &AutocorrectLangs().GetLangOptions(LanguageAt(doc, p, n));

  // 1. Working copies of the tables, adjusted to the quote style.
  TCharTable opening = data->OpeningChars();
  TCharTable closing = data->ClosingChars();
  if (data->QuoteStyle() == 2) {
    // In style 2 the mark 147 takes over the entries of 148, which with the default tables makes
    // it closing instead of opening.
    opening[kOpeningDoubleQuote] = opening[kClosingDoubleQuote];
    closing[kOpeningDoubleQuote] = closing[kClosingDoubleQuote];
  } else if (data->QuoteStyle() == 3) {
    std::swap(opening[kLeftGuillemet], opening[kRightGuillemet]);
    std::swap(closing[kLeftGuillemet], closing[kRightGuillemet]);
  }
  const uint8_t* c = par.Codes.Data();
  const auto separator = static_cast<uint8_t>(GetLocaleChar(kLocaleUserDefault, LOCALE_STIME, ':'));

  // Straight quotes open at the paragraph's start, after a blank and after an opening
  // character that is no quote itself; curly single quotes count as double ones.
  const auto mapped = [&](int32_t i) -> uint8_t {
    const uint8_t x = c[i];
    if (x == '"' || x == '\'') {
      // The look back uses the raw code of the previous character. With the default tables, the
      // straight quote after "(" opens and the one after a letter closes.
      bool opens = i == 0 || IsBlankCode(c[i - 1]);
      if (!opens) {
        const uint8_t y = c[i - 1];
        opens = opening[y] && y != '"' && y != '\'' && y != kOpeningSingleQuote &&
                !data->IsOpeningQuoteChar(y);
      }
      return opens ? kOpeningDoubleQuote : kClosingDoubleQuote;
    }
    if (x == kOpeningSingleQuote) return kOpeningDoubleQuote;
    if (x == kClosingSingleQuote) return kClosingDoubleQuote;
    return x;
  };

  // 2. The character before.
  if (n == 0) {
    out.Before = jcOpening;
  } else if (IsBlankCode(c[n - 1])) {
    out.Before = jcBlank;
  } else if (n > 1 && n < length - 1 && IsDigitCode(c[n - 2]) && c[n - 1] == separator &&
             IsDigitCode(c[n])) {
    out.Before = jcOpening;
  } else {
    const uint8_t x = mapped(n - 1);
    out.Before = opening[x] ? jcOpening : closing[x] ? jcClosing : jcWord;
    // An opening character inside a URL or path that began before n counts as part of a word.
    if (out.Before == jcOpening && n < length) {
      const TDocRun run = doc.UrlOrPathAt(TDocPos{p, n, 0, 0});
      if (run.Length > 0 && run.Pos.Offset < n) out.Before = jcWord;
    }
  }

  // 3. The character after. The paragraph's terminator counts as its end.
  const bool atEnd = n >= length || (n == length - 1 && IsTerminatorCode(c[n]));
  uint8_t y = 0;
  if (atEnd) {
    out.After = jcClosing;
  } else if (n > 0 && n < length - 2 && IsDigitCode(c[n - 1]) && c[n] == separator &&
             IsDigitCode(c[n + 1])) {
    out.After = jcClosing;
    y = c[n];
  } else {
    y = mapped(n);
    if (IsBlankCode(c[n]))
      out.After = jcBlank;
    else
      out.After = closing[y] ? jcClosing : opening[y] ? jcOpening : jcWord;
  }

  // 4.
  out.AfterIsOpening = !atEnd && opening[y] ? 1 : 0;
  // At the paragraph's end y is still 0, so atEnd alone settles these flags.
  out.AfterIsClosingOrEnd = atEnd || closing[y] ? 1 : 0;
  out.AfterIsNeither = !out.AfterIsOpening && !out.AfterIsClosingOrEnd ? 1 : 0;
}

void SmartSpaceAtJunction(TDoc& doc, const TDocPos& pos, TSpacingResult& result) {
  result = TSpacingResult{};
  TFlagScope scope(doc);
  scope.On(dfKeepParFormat);
  // 1.
  doc.CurrentPostActions().Caret = pos;
  // The caret for the post actions is already set, so it takes effect even when the position
  // proves unusable and the work ends here.
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return;
  TPar& par = *doc.Par(pos.Par);
  const int32_t p = pos.Par;
  const int32_t n = pos.Offset;
  if (n < 0 || n >= par.Length()) return;
  const IAutocorrectLangData& data = AutocorrectLangs().GetLangOptions(LanguageAt(doc, p, n));

  // 2. Two words, or a word and an opening character, get a space between them.
  TJunctionClasses here;
  ClassifyJunctionChars(doc, p, n, here, &data);
  // "cat" meeting "dog" gets a space, "cat" meeting a comma does not. A blank on either side fails
  // the test, and so does a field boundary at the junction.
  if ((here.Before == jcClosing || here.Before == jcWord) &&
      (here.After == jcOpening || here.After == jcWord) && !FieldMarkAtJunction(par, n)) {
    UpdateTypingFormat(doc, pos, true);
    InsertPlainText(doc, " ", pos, 0);
    result.SpaceInserted = 1;
    return;
  }

  // 3. The plain spaces on both sides.
  const uint8_t* c = par.Codes.Data();
  int32_t before = 0;
  while (n - before > 0 && c[n - before - 1] == ' ') ++before;
  int32_t after = 0;
  while (n + after < par.Length() && c[n + after] == ' ') ++after;
  if (before + after == 0) return;

  // 4. One blank stays between a word or closing character and a word or opening one.
  TJunctionClasses left;
  // Classifying at the outer ends looks past the plain spaces. A no-break space found there is a
  // blank, so none of the plain spaces is kept for it.
  ClassifyJunctionChars(doc, p, n - before, left, &data);
  bool keepOne = false;
  if (left.Before == jcClosing || left.Before == jcWord) {
    TJunctionClasses right;
    ClassifyJunctionChars(doc, p, n + after, right, &data);
    keepOne = right.After == jcOpening || right.After == jcWord;
  }
  if (keepOne) {
    // From here before and after are the numbers of spaces to delete, so lowering one of them
    // keeps a space. With one space on each side, before drops to 0 and the one after the junction
    // goes.
    const bool twoSpaces = data.TwoSpacesAfterSentence();
    if (before == 0) {
      if (after == 2 && twoSpaces && n >= 1 && IsSentenceEnd(c[n - 1]))
        after = 0;
      else
        --after;
    } else if (before == 2 && twoSpaces && n >= 3 && IsSentenceEnd(c[n - 3])) {
      before = 0;
    } else {
      --before;
    }
  }

  // 5.
  if (before + after > 0 && !FieldMarkAtJunction(par, n - before) &&
      !FieldMarkAtJunction(par, n + after)) {
    // One deletion covers both sides, so a kept space lies just outside its bounds.
    DeleteFragment(doc, nullptr, TDocPos{p, n - before, 0, 0}, TDocPos{p, n + after, 0, 0}, 0);
    result.RemovedBefore = before;
    result.RemovedAfter = after;
  }
}

}  // namespace qv
