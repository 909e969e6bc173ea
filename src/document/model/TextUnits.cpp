// Words, sentences, web addresses and paths at a position, and the text of runs, ranges and
// paragraphs as 8-bit or UTF-16 text.
#include <algorithm>
#include <vector>

#include "document/model/DocObject.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontIndexInfo.h"
#include "document/model/TextOptions.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/NumberWords.h"
#include "foundation/SysLocale.h"
#include "foundation/Urls.h"
#include "platform/locale/Collation.h"

namespace qv {

namespace {

// Compared with the result of PrimaryLanguage, so regional variants of Italian match too.
constexpr int kLangItalian = 16;

// The low ten bits of a Windows language identifier hold the primary language and the bits above
// them the region: 0x0C0C, French in Canada, gives 0x0C, the same as French in France.
int PrimaryLanguage(int32_t language) {
  return language & 0x3FF;
}

bool IsAsciiAlnum(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The test is on bytes. Values below 33 are refused, so blanks and the position codes for tabs,
// breaks and UTF-16 characters end an address.
bool IsUrlChar(uint8_t c) {
  if (c < 33) return false;
  switch (c) {
    case 91:
    case 93:
    case 94:
    case 96:
    case 123:
    case 124:
    case 125:
    case 127:
    case 132:
    case 147:
    case 148:
    case 171:
    case 187:
      return false;
    default:
      return true;
  }
}

// These bytes may stand inside an address but not at its edge, such as the full stop that closes a
// sentence. Only 43, the plus sign, depends on the side: it is kept at the start and dropped at
// the end.
bool IsUrlTrim(uint8_t c, bool atStart) {
  switch (c) {
    case 43:
      return !atStart;
    case 33:
    case 34:
    case 37:
    case 38:
    case 40:
    case 41:
    case 44:
    case 45:
    case 46:
    case 58:
    case 59:
    case 60:
    case 62:
    case 63:
    case 64:
    case 130:
      return true;
    default:
      return false;
  }
}

bool IsSpaceLike(uint8_t c) {
  return c == ' ' || c == pcNbSpace || c == pcEnSpace || c == pcEmSpace || c == pcQuarterEmSpace;
}

// One paragraph as the word operations see it: its position codes and which positions are
// symbol-font or UTF-16 characters (separators everywhere here).
class TParView {
 public:
  // codes_ points into the paragraph's own codes, so a view must not be used after the paragraph
  // has changed. Symbol positions outside the paragraph are skipped.
  TParView(const TDoc& doc, int32_t p) : doc_(doc), index_(p), par_(doc.Par(p)) {
    codes_ = par_->Codes.Data();
    length_ = par_->Length();
    symbol_.assign(static_cast<size_t>(length_), false);
    for (int32_t s : par_->SymbolRunPositions())
      if (s >= 0 && s < length_) symbol_[static_cast<size_t>(s)] = true;
  }

  int32_t Length() const { return length_; }
  // This is -1 for an empty paragraph, so callers test Length() or clamp before they index with
  // it.
  int32_t Last() const { return length_ - 1; }  // the terminator
  uint8_t Code(int32_t i) const { return codes_[i]; }
  bool Symbol(int32_t i) const { return symbol_[static_cast<size_t>(i)]; }

  // The tables are read again on each call, so a switch of the apostrophe rule also takes effect
  // for a view that already exists.
  bool IsSeparator(int32_t i) const { return Symbol(i) || CharClasses().WordSeparators[Code(i)]; }
  bool IsSeparatorNoSpace(int32_t i) const {
    return Symbol(i) || CharClasses().WordSeparatorsNoSpace[Code(i)];
  }
  bool IsStructuralBreak(int32_t i) const { return CharClasses().StructuralBreaks[Code(i)] != 0; }
  // A letter or digit; bytes of 128 and more by their UTF-16 form.
  bool IsLetterOrDigit(int32_t i) const {
    // From 128 up the same byte can be a letter in one character set and a sign in another, so the
    // answer goes through CharAt, which looks up the font at the position.
    const uint8_t c = Code(i);
    if (c < 128) return IsAsciiAlnum(c);
    return IsCharAlphaNumericW(doc_.CharAt(index_, i));
  }

 private:
  const TDoc& doc_;
  int32_t index_;
  TPar* par_;
  const uint8_t* codes_;
  int32_t length_;
  std::vector<bool> symbol_;
};

// The value of character attribute attr in force at the position.
int32_t AttributeAt(const TPar& par, int32_t pos, int32_t attr) {
  // The value starts as the document default and is replaced by each matching tag met before the
  // position.
  int32_t value = DefaultCharFormat()[attr];
  const uint8_t* data = par.Text.Data();
  const int32_t count = par.Text.Count();
  int32_t counter = 0;
  int32_t off = 0;
  while (off < count) {
    // The stream mixes runs of text bytes with tags that begin with a zero byte. A run advances
    // the position count by its length, a plain attribute tag does not advance it.
    if (data[off] != 0) {
      const int32_t run = TextRunLength(data + off, count - off);
      // The position lies inside this run, so later tags cannot affect it. With counter 3, a run
      // of 5 and pos 7, 8 > 7 ends the scan.
      if (counter + run > pos) break;
      counter += run;
      off += run;
      continue;
    }
    // A tag cut off by the end of the stream is not read.
    if (count - off < kTagSize) break;
    const uint8_t code = data[off + 1];
    if (code == attr) value = static_cast<int32_t>(TagValue(data + off));
    // Tags from tcSpecial to tcObject stand for one character each, so they take up a position.
    // When that is the wanted one, the values gathered so far apply.
    if (code >= tcSpecial && code <= tcObject) {
      if (counter == pos) break;
      ++counter;
    }
    off += kTagSize;
  }
  return value;
}

// The region is stripped here, so callers compare the result directly with the kLang constants.
int LanguageAt(const TDoc& doc, const TDocPos& pos) {
  return PrimaryLanguage(AttributeAt(*doc.Par(pos.Par), pos.Offset, caLanguage));
}

// Apostrophe-like characters separate words while French or Italian text is split.
class TApostropheScope {
 public:
  // The separator tables are shared, so the switch affects every word test made while the scope
  // lives. The destructor sets the joining state, which is the default, and does not restore a
  // saved one.
  explicit TApostropheScope(int language)
      : on_(language == kLangFrench || language == kLangItalian) {
    if (on_) ApostrophesBreakWords();
  }
  ~TApostropheScope() {
    if (on_) ApostrophesJoinWords();
  }
  // A copy would switch the tables back as soon as it was destroyed, while the first scope still
  // needed them.
  TApostropheScope(const TApostropheScope&) = delete;
  TApostropheScope& operator=(const TApostropheScope&) = delete;

 private:
  bool on_;
};

// The word around p by a separator test: forward to the first separator (never past the
// terminator), back to the character after one; leading non-alphanumeric characters of 128
// and more dropped; a word that starts after p gives the empty run at p.
template <class Separator>
TDocRun WordBySeparators(const TParView& v, const TDocPos& p, Separator isSeparator) {
  TDocRun run;
  run.Pos = p;
  // An offset beyond the terminator is pulled back to it. The inner max keeps the clamp bounds in
  // order when the paragraph is empty and Last() is -1.
  int32_t end = std::clamp(p.Offset, 0, std::max(v.Last(), 0));
  int32_t start = end;
  while (end < v.Last() && !isSeparator(end)) ++end;
  while (start > 0 && !isSeparator(start - 1)) --start;
  while (start < end && v.Code(start) >= 128 && !v.IsLetterOrDigit(start)) ++start;
  // In "one two", offset 5 gives start 4 and length 3. Offset 3, the blank, gives "one", because
  // the scan back begins with the character before the offset; a position just after a word
  // therefore belongs to that word.
  if (start > p.Offset || end <= start) return run;
  run.Pos.Offset = start;
  run.Length = end - start;
  return run;
}

// The text must already be in upper case; IsNumberBeforePunctuation converts it first, so "iv"
// counts as well as "IV".
bool IsRomanText(const std::string& upper) {
  return !upper.empty() && ParseRomanNumeral(upper, 0) > 0;
}

// A text of single characters other than periods and digits, each followed by a period,
// with at least two periods ("e.g.").
bool IsLetterAbbreviation(const std::string& s) {
  // The even length makes s[i + 1] valid for each pair. "etc." also has four characters but fails
  // at once, since its second one is not a period.
  if (s.size() < 4 || s.size() % 2 != 0) return false;
  for (size_t i = 0; i < s.size(); i += 2) {
    const char c = s[i];
    if (c == '.' || (c >= '0' && c <= '9') || s[i + 1] != '.') return false;
  }
  return true;
}

// Codes without a pattern give an empty string, so a caller can append the result without a test.
// Pictures and objects share one pattern.
const char16_t* PatternCode(uint8_t code) {
  switch (code) {
    case pcParMark:
      return u"^p";
    case pcLineBreak:
      return u"^l";
    case pcColumnBreak:
      return u"^n";
    case pcPageBreak:
      return u"^m";
    case pcSectionBreak:
      return u"^b";
    case pcTab:
      return u"^t";
    case pcPicture:
    case pcObject:
      return u"^g";
    case pcEmDash:
      return u"^+";
    case pcEnDash:
      return u"^=";
    default:
      return u"";
  }
}

// A paragraph ends a table row when its terminator, the last position code, is pcRowEnd.
bool EndsRow(const TPar& par) {
  return par.Length() > 0 && par.Codes.Data()[par.Length() - 1] == pcRowEnd;
}

}  // namespace

// ---- Ranges ----

TDocRange TDoc::GetBodyAndNotesRange() const {
  TDocRange r;
  // The range ends on the terminator of the last endnote paragraph, not after it. The outer max
  // turns a negative paragraph index into paragraph 0.
  const int32_t last = std::max(StoryLastParagraph(stEndnotes), 0);
  MakeDocRange(0, 0, last, std::max(Par(last)->Length() - 1, 0), r);
  return r;
}

TDocRange TDoc::GetCurrentStoryRange() const {
  TDocRange r;
  const int32_t story = StoryOfParagraph(Caret.Par);
  const int32_t first = StoryFirstParagraph(story);
  // The last paragraph is kept from falling before the first, so the range cannot run backwards.
  const int32_t last = std::max(StoryLastParagraph(story), first);
  MakeDocRange(first, 0, last, std::max(Par(last)->Length() - 1, 0), r);
  return r;
}

TDocRange TDoc::GetNavigableRange() const {
  // An edited header or footer confines navigation to its own paragraphs, but only while the
  // stored bounds form a valid span within the document. Otherwise the dfBodyAndNotes flag chooses
  // between the body with its notes and the story that holds the caret. PrevWordStart and
  // NextWordStart stop at the ends of this range.
  if (IsHeaderFooterEdited() && EditedFirstPar >= 0 && EditedLastPar >= EditedFirstPar &&
      EditedLastPar < ParCount()) {
    TDocRange r;
    MakeDocRange(EditedFirstPar, 0, EditedLastPar, std::max(Par(EditedLastPar)->Length() - 1, 0),
                 r);
    return r;
  }
  return Flag(dfBodyAndNotes) ? GetBodyAndNotesRange() : GetCurrentStoryRange();
}

// ---- Characters ----

char16_t TDoc::CharAt(int32_t par, int32_t offset) const {
  const TPar* p = Par(par);
  // Zero stands for a position outside the paragraph.
  if (offset < 0 || offset >= p->Length()) return 0;
  const uint8_t code = p->Codes.Data()[offset];
  if (code == pcUtf16) {
    const uint8_t* data = p->Text.Data();
    // pcUtf16 only marks the position; the character itself is the value of a tag in the text
    // stream. The tag's bounds and type are checked before it is read, and a mismatch gives 0.
    const int32_t at = p->StreamOffset(offset);
    if (at + kTagSize <= p->Text.Count() && data[at] == 0 && data[at + 1] == tcUtf16)
      return static_cast<char16_t>(TagValue(data + at));
    return 0;
  }
  // Position codes are returned as they are, so a caller can get a value below 32 that is not a
  // text character.
  if (code < 32) return code;
  const int32_t charSet = FontIndexInfo().CharSet(AttributeAt(*p, offset, caFont));
  const uint32_t codePage =
      charSet == kSymbolCharSet ? 1252 : CharsetToCodePage(static_cast<uint32_t>(charSet));
  const char byte = static_cast<char>(code);
  const std::u16string wide = AnsiToWideInCodePage(std::string_view(&byte, 1), codePage);
  // A byte that cannot be converted gives U+FFFD, the Unicode replacement character.
  return wide.empty() ? char16_t{0xFFFD} : wide[0];
}

// ---- Words ----

TDocPos TDoc::PrevWordStart(const TDocPos& pos) {
  TDocPos result = pos;
  // From the start of a paragraph the step goes to the terminator of the one before. At the first
  // navigable paragraph the position comes back unchanged, which callers take as the sign that
  // there is no earlier word.
  if (pos.Offset <= 0) {
    const TDocRange range = GetNavigableRange();
    if (pos.Par <= range.Start.Par || pos.Par <= 0) return result;
    const int32_t prev = pos.Par - 1;
    MakeDocPos(prev, std::max(Par(prev)->Length() - 1, 0), result);
    return result;
  }
  const TApostropheScope apostrophes(LanguageAt(*this, pos));
  const TParView v(*this, pos.Par);
  // The scan begins with the character before the position, so a caret at the start of a word
  // moves to the previous word. In "one two", offset 7 gives 4, and offset 4 passes the blank and
  // gives 0.
  int32_t q = std::min(pos.Offset, v.Length()) - 1;
  while (q > 0 && v.Code(q) == ' ') --q;
  bool passed = false;
  // A run of separators other than blanks is one stop, and q moves to its first character. A
  // structural break ends the run early, so breaks are not merged with what stands before them.
  while (q > 0 && v.IsSeparatorNoSpace(q) && v.IsSeparatorNoSpace(q - 1)) {
    const bool structural = v.IsStructuralBreak(q);
    --q;
    passed = true;
    if (structural) break;
  }
  // Letters are scanned only when no separator run was passed; otherwise the step would take in
  // the punctuation and the word before it together.
  if (!passed)
    while (q > 0 && !v.IsSeparator(q) && v.IsLetterOrDigit(q - 1)) --q;
  // The scan can step onto a symbol-font character whose byte looks like a letter, although it
  // counts as a separator. This moves q forward to the word after it, and the distance test keeps
  // the result before the starting position.
  if (pos.Offset - q > 1 && v.IsSeparator(q) && q + 1 < v.Length() && !v.IsSeparator(q + 1)) ++q;
  result.Offset = q;
  // A start found inside an address moves back to the start of the address, so the whole address
  // is one step.
  if (TextOptions().TreatUrlsAsWords()) {
    const TDocRun url = UrlAt(result);
    if (url.Length > 0 && url.Pos.Offset < q) result.Offset = url.Pos.Offset;
  }
  return result;
}

TDocPos TDoc::NextWordStart(const TDocPos& pos) {
  const TDocRange range = GetNavigableRange();
  TDocPos result = pos;
  // At or past the end of the navigable range the position comes back unchanged.
  if (CompareDocPos(pos, range.End) >= 0) return result;
  // This gives the start of the next paragraph or, in the last navigable one, the offset just
  // after the terminator.
  const auto nextParagraph = [&](int32_t p) {
    TDocPos next;
    if (p >= range.End.Par || p + 1 >= ParCount()) {
      MakeDocPos(p, Par(p)->Length(), next);
    } else {
      MakeDocPos(p + 1, 0, next);
    }
    return next;
  };
  const int32_t length = Par(pos.Par)->Length();
  if (pos.Offset == length - 1) return nextParagraph(pos.Par);
  // A position after the terminator first moves to the next paragraph, and the scan below then
  // runs from its start. In the last paragraph there is nothing left to scan.
  if (pos.Offset >= length) {
    result = nextParagraph(pos.Par);
    if (result.Par == pos.Par) return result;
  }
  // The language is taken at result, not at pos, because the step above may have entered another
  // paragraph.
  const TApostropheScope apostrophes(LanguageAt(*this, result));
  const TParView v(*this, result.Par);
  int32_t q = result.Offset;
  bool passed = false;
  // Letters and digits are passed as one word. Another character that is not a separator is passed
  // too, but ends the word after itself.
  while (q < v.Last() && !v.IsSeparator(q)) {
    const bool letter = v.IsLetterOrDigit(q);
    ++q;
    passed = true;
    if (!letter) break;
  }
  if (!passed) {
    bool others = false;
    while (q < v.Last() && v.IsSeparatorNoSpace(q)) {
      // A structural break is stepped over only when it comes first. After other separators the
      // scan stops on it, so the break becomes a stop of its own.
      if (v.IsStructuralBreak(q)) {
        if (!others) ++q;
        break;
      }
      ++q;
      others = true;
    }
  }
  while (q < v.Last() && v.Code(q) == ' ') ++q;
  result.Offset = q;
  if (TextOptions().TreatUrlsAsWords()) {
    // A next word start that still lies inside the address at pos is replaced by the one found
    // from the address's last character.
    const TDocRun url = UrlAt(pos);
    if (url.Length > 0 && result.Par == pos.Par && q > url.Pos.Offset &&
        q < url.Pos.Offset + url.Length) {
      // The options are replaced for that inner call only, so it treats the address as plain
      // characters. noUrls is a local object, so the previous options must be back in place before
      // this block is left, also when an exception passes through.
      struct TNoUrls : TDefaultTextOptions {
        bool TreatUrlsAsWords() const override { return false; }
      };
      const TNoUrls noUrls;
      const ITextOptions* previous = SetTextOptions(&noUrls);
      try {
        TDocPos last = pos;
        last.Offset = url.Pos.Offset + url.Length - 1;
        result = NextWordStart(last);
      } catch (...) {
        SetTextOptions(previous);
        throw;
      }
      SetTextOptions(previous);
    }
  }
  // A scan that ends on the terminator goes on to the next paragraph.
  if (result.Offset == Par(result.Par)->Length() - 1 && CompareDocPos(result, range.End) < 0 &&
      CompareDocPos(result, pos) > 0)
    result = nextParagraph(result.Par);
  return result;
}

// The address is tried first because the separators would split it at its punctuation. In French
// text "l'eau" at offset 3 gives "eau", since the apostrophe separates words there.
TDocRun TDoc::WordAt(const TDocPos& pos) {
  if (TextOptions().TreatUrlsAsWords()) {
    const TDocRun url = UrlAt(pos);
    if (url.Length > 0) return url;
  }
  const TApostropheScope apostrophes(LanguageAt(*this, pos));
  const TParView v(*this, pos.Par);
  if (v.Length() == 0) return TDocRun{pos, 0};
  return WordBySeparators(v, pos, [&v](int32_t i) { return v.IsSeparator(i); });
}

TDocRun TDoc::WordWithApostrophesAt(const TDocPos& pos) {
  // Apostrophes join words by default; a caller that made them break words gets its tables
  // back as they were.
  const bool breaking = CharClasses().WordSeparators[39] != 0;
  if (breaking) ApostrophesJoinWords();
  // The destructor puts the tables back on both returns and also when an exception leaves the
  // method.
  struct TRestore {
    bool On;
    ~TRestore() {
      if (On) ApostrophesBreakWords();
    }
  } restore{breaking};
  const TParView v(*this, pos.Par);
  if (v.Length() == 0) return TDocRun{pos, 0};
  return WordBySeparators(v, pos, [&v](int32_t i) { return v.IsSeparator(i); });
}

TDocRun TDoc::NumberOrPathAt(const TDocPos& pos) {
  const TPar* par = Par(pos.Par);
  const int32_t last = par->Length() - 1;
  if (last >= 0 && pos.Offset >= 0 && pos.Offset <= last) {
    const uint8_t* codes = par->Codes.Data();
    const uint8_t decimal = static_cast<uint8_t>(SysLocale().DecimalSeparator);
    const uint8_t thousands = static_cast<uint8_t>(SysLocale().ThousandsSeparator);
    // The terminator is left out, and an index outside the paragraph is no digit, so the neighbour
    // tests below need no bounds checks of their own.
    auto digit = [&](int32_t i) { return i >= 0 && i < last && codes[i] >= '0' && codes[i] <= '9'; };
    auto inNumber = [&](int32_t i) {
      if (digit(i)) return true;
      const uint8_t c = i >= 0 && i < last ? codes[i] : 0;
      // A separator belongs to the number only between two digits: with the usual English
      // separators "1,234.50" is one number, while the full stop after "12." is left out. The test
      // against 0 keeps a position outside the text from matching a separator that is set to 0.
      return (c == decimal || c == thousands) && c != 0 && digit(i - 1) && digit(i + 1);
    };
    int32_t at = pos.Offset;
    // A position just after the last digit still belongs to the number.
    if (!inNumber(at) && inNumber(at - 1)) --at;
    if (inNumber(at)) {
      int32_t start = at;
      int32_t end = at + 1;
      while (inNumber(start - 1)) --start;
      while (inNumber(end)) ++end;
      return TDocRun{TDocPos{pos.Par, start}, end - start};
    }
  }
  return PathAt(pos);
}

TDocRun TDoc::UrlAt(const TDocPos& pos) {
  TDocRun empty{pos, 0};
  const TPar* par = Par(pos.Par);
  const int32_t last = par->Length() - 1;
  if (last < 0 || pos.Offset < 0 || pos.Offset > last) return empty;
  const uint8_t* codes = par->Codes.Data();
  // The run is first widened over everything that may stand in an address and then trimmed at both
  // edges, so brackets and full stops around an address are dropped but those inside stay.
  int32_t start = pos.Offset;
  int32_t end = pos.Offset;
  while (start > 0 && IsUrlChar(codes[start - 1])) --start;
  while (end < last && IsUrlChar(codes[end])) ++end;
  while (end > start && IsUrlTrim(codes[end - 1], false)) --end;
  while (start < end && IsUrlTrim(codes[start], true)) ++start;
  // Trimming can leave the position outside the run. The offset just after the last kept character
  // still counts as inside, the next one does not.
  if (end <= start || pos.Offset < start || pos.Offset > end) return empty;
  TDocRun run{pos, end - start};
  run.Pos.Offset = start;
  if (!LooksLikeUrl(RunText(run))) return empty;
  return run;
}

// Decides from the text alone, without looking at the disk. Drive or share, then extension, are
// cut from a copy of the text, and what was found decides.
bool IsPathText(const std::string& text) {
  std::string rest = text;
  bool drive = false;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= 'A' && rest[0] <= 'Z'))) {
    drive = true;
    rest.erase(0, 2);
  } else if (rest.size() > 2 && rest[0] == '\\' && rest[1] == '\\') {
    // A network share: \\server\share.
    const size_t server = rest.find('\\', 2);
    // Both names must be present and not empty. In "\\srv\share\dir" server is 5 and share is 11,
    // so "\dir" remains; without a further backslash nothing remains.
    if (server != std::string::npos && server > 2 && server + 1 < rest.size() &&
        rest[server + 1] != '\\') {
      const size_t share = rest.find('\\', server + 1);
      drive = true;
      rest.erase(0, share == std::string::npos ? rest.size() : share);
    }
  }
  // The root backslash is dropped, so "C:\" leaves an empty rest, just as "C:" does.
  if (drive && !rest.empty() && rest[0] == '\\') rest.erase(0, 1);
  bool extension = false;
  // Only the part after the last period is looked up, and a period at the very end gives no
  // extension.
  const size_t dot = rest.rfind('.');
  if (dot != std::string::npos && dot + 1 < rest.size() &&
      TextOptions().IsKnownFileExtension(rest.substr(dot + 1))) {
    extension = true;
    rest.erase(dot);
  }
  // A drive or share is enough by itself; without one, a known extension is needed. "C:" passes,
  // and "notes" does not.
  return (drive && !rest.empty()) || extension || (drive && rest.empty());
}

TDocRun TDoc::PathAt(const TDocPos& pos) {
  TDocRun empty{pos, 0};
  const TParView v(*this, pos.Par);
  if (v.Length() == 0) return empty;
  const TCharClasses& k = CharClasses();
  // Codes up to 32 are judged by the word table and higher ones by the file-name table alone, so a
  // character that separates words can still be part of a path.
  const auto isSeparator = [&v, &k](int32_t i) {
    const uint8_t c = v.Code(i);
    return v.Symbol(i) || (c <= 32 ? k.WordSeparators[c] != 0 : k.FileNameBreakers[c] != 0);
  };
  TDocRun run = WordBySeparators(v, pos, isSeparator);
  int32_t start = run.Pos.Offset;
  int32_t end = start + run.Length;
  while (end > start && k.FileNameBreakers[v.Code(end - 1)]) --end;
  while (start < end && k.FileNameBreakers[v.Code(start)]) ++start;
  // As in UrlAt, the trimmed run must still contain the position or end right at it.
  if (end <= start || pos.Offset < start || pos.Offset > end) return empty;
  run.Pos.Offset = start;
  run.Length = end - start;
  return IsPathText(RunText(run)) ? run : empty;
}

// An address wins over a path when the text could be either.
TDocRun TDoc::UrlOrPathAt(const TDocPos& pos) {
  const TDocRun url = UrlAt(pos);
  return url.Length > 0 ? url : PathAt(pos);
}

// Tries address, path and word in that order; the result can still be empty when no word touches
// the position.
TDocRun TDoc::TokenAt(const TDocPos& pos) {
  const TDocRun token = UrlOrPathAt(pos);
  return token.Length > 0 ? token : WordAt(pos);
}

// ---- Sentences ----

bool TDoc::IsNumberBeforePunctuation(const TDocRun& run, const std::string& text) {
  const TPar* par = Par(run.Pos.Par);
  const uint8_t* codes = par->Codes.Data();
  const int32_t start = run.Pos.Offset;
  const int32_t end = start + run.Length;
  // The character after the run is read below, so a run that reaches the end of the paragraph is
  // refused here.
  if (text.empty() || end >= par->Length()) return false;
  // A label stands at the start of the paragraph or right after a structural break; a number in
  // the middle of a line is not one.
  if (start > 0 && !CharClasses().StructuralBreaks[codes[start - 1]]) return false;
  const bool letter = text.size() == 1 && IsCharAlphaA(text[0]);
  const bool number =
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // A single letter, digits or a Roman numeral can be a label, so "a)", "12." and "iv." pass when
  // the run covers the part before the punctuation.
  if (!letter && !number && !IsRomanText(UpperCaseBasic(text))) return false;
  return codes[end] == ')' || codes[end] == '.';
}

bool TDoc::IsSentenceStart(const TDocPos& pos) {
  const TParView v(*this, pos.Par);
  const TCharClasses& k = CharClasses();
  // In Spanish a sentence can open with punctuation of its own, which is then skipped in the same
  // way as an opening quote.
  const bool spanish = LanguageAt(*this, pos) == kLangSpanish;
  const auto quoteLike = [&](int32_t i) {
    const uint8_t c = v.Code(i);
    return k.QuoteSet.test(c) || (spanish && k.OpeningPunctuationSet.test(c));
  };
  // 1-3. Quotes before the position; the start of the paragraph; a bullet and a space.
  int32_t q = std::min(pos.Offset, v.Length());
  while (q > 0 && quoteLike(q - 1)) --q;
  if (q == 0) return true;
  if (q == 2 && v.Length() > 2) {
    const uint8_t c0 = v.Code(0);
    const bool bullet = v.Symbol(0) || c0 == '*' || (c0 == pcUtf16 && CharAt(pos.Par, 0) == 0x2022);
    const uint8_t c1 = v.Code(1);
    if (bullet && (c1 == pcTab || IsSpaceLike(c1))) return true;
  }
  // 4. White space before, then back over white space and quotes.
  if (!k.WhiteSpace[v.Code(q - 1)]) return false;
  while (q > 0 && (k.WhiteSpace[v.Code(q - 1)] || k.QuoteSet.test(v.Code(q - 1)))) --q;
  if (q == 0) return true;
  // 5. The word before with its punctuation.
  TDocPos at = pos;
  at.Offset = q;
  // For "It ended. Then" at offset 10, q is 9 and this step lands on the period at 8. The scan
  // below then widens it to "ended." from offset 3, the text tested as an abbreviation further
  // down.
  const TDocPos before = PrevWordStart(at);
  if (before.Par != pos.Par || before.Offset >= q) return true;
  const auto wordSeparator = [&v, &k](int32_t i) {
    const uint8_t c = v.Code(i);
    // Hyphens and periods join here, unlike in WordAt, so "e.g." stays one word for the
    // abbreviation tests.
    if (c == '-' || c == pcNbHyphen || c == '.') return false;
    return v.Symbol(i) || k.WordSeparators[c] != 0;
  };
  const TDocRun word = WordBySeparators(v, before, wordSeparator);
  int32_t punctEnd = word.Pos.Offset + word.Length;
  // Characters such as a closing bracket may stand between the word and its end mark, so they are
  // passed first, then the end marks themselves.
  while (punctEnd < v.Last() && !k.SentenceEnds[v.Code(punctEnd)] &&
         !k.WhiteSpace[v.Code(punctEnd)])
    ++punctEnd;
  while (punctEnd < v.Last() && k.SentenceEnds[v.Code(punctEnd)]) ++punctEnd;
  TDocRun withPunct = word;
  withPunct.Length = punctEnd - word.Pos.Offset;
  if (withPunct.Length <= 0) return true;
  const std::string text = RunText(withPunct);
  if (text.empty()) return true;
  // 6. A list label, or a note's text after its number mark.
  if (word.Length > 0 && IsNumberBeforePunctuation(word, RunText(word))) return true;
  if (v.Code(0) == pcNoteMark && word.Pos.Offset <= 1) return true;
  const uint8_t end = v.Code(q - 1);
  // White space alone does not start a sentence; the last character before it, quotes aside, must
  // be an end mark.
  if (!k.SentenceEnds[end]) return false;
  // A quotation that ends with a mark other than a period may run on in the same sentence, as in
  // "Stop!" he said. After a period the tests go on.
  if (punctEnd < v.Length() && k.QuoteSet.test(v.Code(punctEnd)) && end != '.') return false;
  // Three periods in a row are an ellipsis and do not end the sentence; the next test covers the
  // English form with blanks between them.
  if (q >= 3 && v.Code(q - 1) == '.' && v.Code(q - 2) == '.' && v.Code(q - 3) == '.') return false;
  if (q >= 5 && LanguageAt(*this, pos) == kLangEnglish && v.Code(q - 1) == '.' &&
      IsSpaceLike(v.Code(q - 2)) && v.Code(q - 3) == '.' && IsSpaceLike(v.Code(q - 4)) &&
      v.Code(q - 5) == '.')
    return false;
  if (IsLetterAbbreviation(text)) return false;
  const int32_t ws = word.Pos.Offset;
  // The abbreviation must begin the paragraph or follow white space. The lookup gets the full
  // language value with its region, not the primary language alone.
  if ((ws == 0 || k.WhiteSpace[v.Code(ws - 1)]) &&
      TextOptions().IsAbbreviation(
          static_cast<uint32_t>(AttributeAt(*Par(pos.Par), ws, caLanguage)), text))
    return false;
  return true;
}

TDocRange TDoc::SentenceAt(const TDocPos& pos) {
  TDocRange r;
  r.Start = r.End = pos;
  const TParView v(*this, pos.Par);
  const TCharClasses& k = CharClasses();
  if (v.Length() == 0) return r;
  const int32_t last = v.Last();
  // Word moves can leave the paragraph, but a sentence never does, so such a result is replaced by
  // the fallback and others stop at the terminator.
  const auto sameParagraph = [&](const TDocPos& p, int32_t fallback) {
    return p.Par == pos.Par ? std::min(p.Offset, last) : fallback;
  };
  // 1. The word (past a list label), or the next word start.
  TDocRun word = WordAt(pos);
  if (word.Length > 0 && IsNumberBeforePunctuation(word, RunText(word))) {
    TDocPos next = pos;
    // The extra 1 steps over the punctuation that IsNumberBeforePunctuation has just found after
    // the label.
    next.Offset = std::min(word.Pos.Offset + word.Length + 1, last);
    word = WordAt(next);
  }
  int32_t start;
  int32_t end;
  if (word.Length > 0) {
    start = word.Pos.Offset;
    end = std::min(start + word.Length + 1, v.Length());
  } else {
    start = pos.Offset >= last ? last : sameParagraph(NextWordStart(pos), last);
    end = std::min(start + 1, v.Length());
  }
  // 2. Back to a sentence start; a list label before it joins the sentence.
  TDocPos s = pos;
  s.Offset = start;
  while (s.Offset > 0 && !IsSentenceStart(s)) {
    const TDocPos prev = PrevWordStart(s);
    // PrevWordStart may stay in place or enter the paragraph before; without this exit the loop
    // could run forever or leave the paragraph.
    if (prev.Par != s.Par || prev.Offset >= s.Offset) break;
    s = prev;
  }
  if (s.Offset > 0) {
    const TDocPos prev = PrevWordStart(s);
    if (prev.Par == s.Par && prev.Offset < s.Offset) {
      // In "1. Go" with s at 3, prev is the period at 1 and the word that ends there is "1", so
      // the sentence starts at 0.
      const TDocRun label = WordBySeparators(v, prev, [&v](int32_t i) { return v.IsSeparator(i); });
      if (label.Length > 0 && label.Pos.Offset < s.Offset &&
          IsNumberBeforePunctuation(label, RunText(label)))
        s.Offset = label.Pos.Offset;
    }
  }
  start = s.Offset;
  // 3. Quotes at both ends.
  const bool spanish = LanguageAt(*this, pos) == kLangSpanish;
  const auto quoteLike = [&](int32_t i) {
    const uint8_t c = v.Code(i);
    return k.QuoteSet.test(c) || (spanish && k.OpeningPunctuationSet.test(c));
  };
  // At least one character is kept, so reading end - 1 below stays inside the paragraph.
  end = std::max(end, start + 1);
  while (start > 0 && quoteLike(start - 1)) --start;
  while (end < v.Length() && quoteLike(end - 1)) ++end;
  // 4. Forward to the next sentence start; trailing white space off.
  TDocPos e = pos;
  e.Offset = std::min(end, last);
  while (e.Offset < last && !IsSentenceStart(e)) {
    const TDocPos next = NextWordStart(e);
    // When the next word lies in another paragraph or the offset does not grow, e jumps to the
    // terminator, which ends the loop.
    e.Offset = next.Par == e.Par && next.Offset > e.Offset ? std::min(next.Offset, last) : last;
  }
  // The end is at most the terminator's offset, so the terminator is not part of the sentence.
  end = std::max(e.Offset, std::min(end, last));
  while (end > start && k.WhiteSpace[v.Code(end - 1)]) --end;
  MakeDocRange(pos.Par, start, pos.Par, end, r);
  return r;
}

// ---- Text ----

std::string TDoc::RunText(const TDocRun& run) const {
  const TPar* par = Par(run.Pos.Par);
  // The run is cut to the paragraph, so a run that is too long or starts below 0 gives the text
  // that exists.
  const int32_t from = std::max(run.Pos.Offset, 0);
  const int32_t to = std::min(run.Pos.Offset + run.Length, par->Length());
  std::string s;
  s.reserve(static_cast<size_t>(std::max(to - from, 0)));
  const uint8_t* codes = par->Codes.Data();
  for (int32_t i = from; i < to; ++i) {
    const uint8_t c = codes[i];
    // Bytes from 32 up are copied in the code page of their font, without conversion. Codes with
    // no branch here add nothing, so the text can be shorter than the run and its indexes need not
    // match paragraph offsets.
    if (c >= 32) {
      s.push_back(static_cast<char>(c));
    } else if ((c >= pcColumnBreak && c <= pcTab) || c == pcNbSpace ||
               (c >= pcEnSpace && c <= pcQuarterEmSpace)) {
      // The range tests depend on the numeric order of the pc constants: a new code placed between
      // their bounds would also become a blank.
      s.push_back(' ');
    } else if (c == pcNbHyphen) {
      s.push_back('-');
    } else if (c == pcEmDash) {
      // 151 and 150 are the em dash and en dash in Windows-1252.
      s.push_back(static_cast<char>(151));
    } else if (c == pcEnDash) {
      s.push_back(static_cast<char>(150));
    }
  }
  return s;
}

std::string TDoc::RangeText(const TDocRange& range) const {
  const TPar* par = Par(range.Start.Par);
  // Only the first paragraph's part is returned; a range that goes on into later paragraphs stops
  // before the terminator.
  const int32_t end = range.End.Par > range.Start.Par ? par->Length() - 1 : range.End.Offset;
  TDocRun run{range.Start, end - range.Start.Offset};
  return RunText(run);
}

std::u16string TDoc::RunTextW(const TDocRun& run, uint32_t flags) const {
  TPar* par = Par(run.Pos.Par);
  // The plain text must be built before PlainChars is read. Its characters are indexed by
  // paragraph offset, like the codes.
  par->BuildPlainText();
  const char16_t* plain = par->PlainChars();
  const uint8_t* codes = par->Codes.Data();
  const int32_t from = std::max(run.Pos.Offset, 0);
  const int32_t to = std::min(run.Pos.Offset + run.Length, par->Length());
  const bool blanks = flags & tfBreaksAsBlanks;
  const bool pattern = flags & tfPatternCodes;
  const bool placeholders = flags & tfPlaceholders;
  std::u16string s;
  for (int32_t i = from; i < to; ++i) {
    const uint8_t c = codes[i];
    if (c >= 32 || c == pcUtf16) {
      s.push_back(plain ? plain[i] : c);
      continue;
    }
    switch (c) {
      case pcParMark:
      case pcColumnBreak:
      case pcLineBreak:
        // Pattern codes win over placeholders here, and placeholders over line ends. A paragraph
        // mark gets its placeholder only with blanks also set, and only when no text came before
        // it.
        if (pattern) {
          s += PatternCode(c);
        } else if (placeholders && c != pcParMark) {
          s += c == pcColumnBreak ? u"<column break>" : u"<line break>";
        } else if (!blanks) {
          s += u"\r\n";
        } else if (placeholders) {
          if (s.empty()) s += u"<paragraph end mark>";
        } else {
          s += u" ";
        }
        break;
      case pcPageBreak:
        // For page breaks and tabs the order differs from the case above: placeholders win over
        // pattern codes.
        s += placeholders ? u"<page break>" : pattern ? PatternCode(c) : blanks ? u" " : u"\f";
        break;
      case pcTab:
        s += placeholders ? u"<tab character>" : pattern ? PatternCode(c) : blanks ? u" " : u"\t";
        break;
      case pcNbSpace:
        s.push_back((flags & tfNbSpace) ? u'\u00A0' : u' ');
        break;
      case pcNbHyphen:
        s.push_back(u'-');
        break;
      case pcEmDash:
      case pcEnDash:
        if (pattern) {
          s += PatternCode(c);
        } else {
          s.push_back(c == pcEmDash ? u'\u2014' : u'\u2013');
        }
        break;
      case pcEnSpace:
      case pcEmSpace:
      case pcQuarterEmSpace:
        s.push_back(blanks           ? u' '
                    : c == pcEnSpace ? u'\u2002'
                    : c == pcEmSpace ? u'\u2003'
                                     : u'\u2005');
        break;
      case pcSectionBreak:
        s += pattern ? PatternCode(c) : blanks ? u" " : placeholders ? u"<section break>" : u"\r\n";
        break;
      case pcCellEnd:
        if (blanks) {
          // With dfCellEndsAsTabs a cell followed by another cell gives a tab, and the last cell
          // of a row gives the line end, because the next paragraph ends the row. The row end then
          // adds nothing, so a row of two cells reads as text, tab, text, line end.
          s += u" ";
        } else if (Flag(dfCellEndsAsTabs) && run.Pos.Par + 1 < ParCount() &&
                   !EndsRow(*Par(run.Pos.Par + 1))) {
          s += u"\t";
        } else {
          s += u"\r\n";
        }
        break;
      case pcRowEnd:
        if (blanks) {
          s += u" ";
        } else if (!Flag(dfCellEndsAsTabs)) {
          s += u"\r\n";
        }
        break;
      case pcPicture:
      case pcObject:
        s += pattern ? PatternCode(c) : placeholders ? u"<picture>" : u" ";
        break;
      default:
        break;
    }
  }
  return s;
}

std::u16string TDoc::RangeTextInParagraphW(const TDocRange& range, uint32_t flags) const {
  const TPar* par = Par(range.Start.Par);
  // When the range goes on, the terminator is included, so the paragraph's line end or its
  // substitute appears in the text.
  const int32_t end = range.End.Par == range.Start.Par ? range.End.Offset : par->Length();
  return RunTextW(TDocRun{range.Start, end - range.Start.Offset}, flags);
}

std::u16string TDoc::RangeTextW(const TDocRange& range, uint32_t flags) const {
  // A range within one paragraph is finished here; the code below may assume a later end
  // paragraph.
  if (range.End.Par <= range.Start.Par) return RangeTextInParagraphW(range, flags);
  std::u16string s = RangeTextInParagraphW(range, flags);
  for (int32_t p = range.Start.Par + 1; p < range.End.Par && p < ParCount(); ++p) {
    TDocRun whole;
    MakeDocPos(p, 0, whole.Pos);
    whole.Length = Par(p)->Length();
    s += RunTextW(whole, flags);
  }
  if (range.End.Par < ParCount()) {
    TDocRun tail;
    MakeDocPos(range.End.Par, 0, tail.Pos);
    // The last paragraph counts only up to the end offset, so its terminator is left out unless
    // the offset lies after it.
    tail.Length = range.End.Offset;
    s += RunTextW(tail, flags);
  }
  return s;
}

std::u16string TDoc::ParagraphTextW(int32_t index) const {
  TPar* par = Par(index);
  par->BuildPlainText();
  const char16_t* plain = par->PlainChars();
  const uint8_t* codes = par->Codes.Data();
  std::vector<bool> symbol(static_cast<size_t>(par->Length()), false);
  for (int32_t s : par->SymbolRunPositions())
    if (s >= 0 && s < par->Length()) symbol[static_cast<size_t>(s)] = true;
  std::u16string text;
  // A paragraph with nothing but its terminator is not treated as capitals.
  bool allCaps = par->Length() > 1;
  for (int32_t i = 0; i < par->Length(); ++i) {
    const uint8_t c = codes[i];
    if (c == pcUtf16) {
      text.push_back(plain ? plain[i] : u' ');
    } else if (c >= 32) {
      // Symbol-font characters become blanks, since their bytes do not stand for readable letters.
      text.push_back(symbol[static_cast<size_t>(i)] || !plain ? u' ' : plain[i]);
      // One ordinary character without the all-caps or small-caps attribute settles the question.
      // allCaps is tested first because AttributeAt scans the stream from its start on each call.
      if (allCaps && !AttributeAt(*par, i, caAllCaps) && !AttributeAt(*par, i, caSmallCaps))
        allCaps = false;
    } else if (c == pcNbHyphen || c == pcEmDash || c == pcEnDash) {
      text.push_back(u'-');
    } else {
      text.push_back(u' ');
    }
  }
  if (allCaps) {
    // Upper case follows the user's locale while this scope lives.
    TCompareLocaleScope user(kUserDefaultLocale);
    text = UpperCaseLocaleWide(text);
  }
  // The label is added after the change to capitals, so it keeps its own case.
  text = par->ListLabelText() + text;
  // The terminator became a blank above and is removed here together with other blanks at the
  // ends.
  size_t a = 0;
  size_t b = text.size();
  while (a < b && text[a] == u' ') ++a;
  while (b > a && text[b - 1] == u' ') --b;
  return text.substr(a, b - a);
}

// ---- Orderings ----

int CompareIndexEntries(const std::u16string& a, const std::u16string& b) {
  // The level text from i to the next ":"; "" once the entry has run out (i past its end).
  const auto level = [](const std::u16string& s, size_t i) {
    if (i > s.size()) return std::u16string();
    return s.substr(i, std::min(s.find(u':', i), s.size()) - i);
  };
  size_t ia = 0;
  size_t ib = 0;
  // The loop runs until both entries are used up. Against "a:b", the entry "a" gives an empty
  // second level, so the shorter entry is compared as "" with "b".
  while (ia <= a.size() || ib <= b.size()) {
    const std::u16string la = level(a, ia);
    const std::u16string lb = level(b, ib);
    // Case decides only when a level is otherwise equal, and it does so before deeper levels are
    // looked at.
    int c = CompareWidePCharLocaleNoCase(la.c_str(), lb.c_str());
    if (c == 0) c = CompareWidePCharLocale(la.c_str(), lb.c_str());
    if (c != 0) return c < 0 ? -1 : 1;
    // The extra 1 passes the colon and, after the last level, moves the index beyond the end: for
    // "a:b" it goes 0, 2, 4.
    ia += la.size() + 1;
    ib += lb.size() + 1;
  }
  return 0;
}

// Has the signature that qsort expects and orders entries by the signed 32-bit number in their
// first four bytes, lowest byte first.
int CompareFontTableEntries(const void* a, const void* b) {
  const auto* pa = static_cast<const uint8_t*>(a);
  const auto* pb = static_cast<const uint8_t*>(b);
  const auto value = [](const uint8_t* p) {
    // Building the number from single bytes works at any alignment and on any byte order.
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
  };
  const int32_t va = value(pa);
  const int32_t vb = value(pb);
  // Comparing avoids the overflow that subtracting two values of opposite sign could cause.
  return va < vb ? -1 : va > vb ? 1 : 0;
}

}  // namespace qv
