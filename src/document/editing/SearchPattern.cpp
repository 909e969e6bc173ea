// The pattern compiler of Find and Replace.
#include <algorithm>
#include <string>

#include "document/editing/Search.h"
#include "document/editing/TextInput.h"
#include "foundation/Constant.h"
#include "foundation/SysLocale.h"
#include "platform/locale/CodePageConversion.h"
#include "platform/locale/Collation.h"
#include "platform/locale/Locales.h"

namespace qv {

// Find and replace text is compiled into token trees that share this one state object.
// CompilePattern resets the root, then TCompiler walks the text once, appending tokens as Step
// recognises them, and Finish checks the sequence as a whole. Options are read from the state,
// while ErrorText, FormatOnly and SkipOptionalHyphens are written back, so a later compile
// overwrites an earlier message. The find pattern has to be compiled before its replace pattern,
// because group numbers in the replacement are checked against the tree left in FindRoot.
TPatternState& PatternState() {
  static TPatternState state;
  return state;
}

TToken& FindRoot() {
  static TToken root;
  return root;
}

TToken& ReplaceRoot() {
  static TToken root;
  return root;
}

namespace {

struct TCaretEntry {
  char16_t Letter;
  uint16_t Code;
  uint8_t Allowed;  // 1 find, 2 replace, 3 both
};

// Searched in this order; the letter is compared exactly.
constexpr TCaretEntry kCaretTable[23] = {
    {u'p', 2, 3},  {u'l', 7, 3},  {u'n', 6, 3},  {u'm', 8, 3},  {u'b', 3, 1},  {u't', 9, 3},
    {u'g', 10, 1}, {u'f', 28, 1}, {u'e', 29, 1}, {u'w', 27, 1}, {u's', 12, 3}, {u'~', 13, 3},
    {u'-', 16, 3}, {u'+', 14, 3}, {u'=', 15, 3}, {u'^', 94, 3}, {u'?', 22, 1}, {u'#', 23, 1},
    {u'$', 24, 1}, {u'U', 25, 1}, {u'L', 26, 1}, {u'&', 30, 2}, {u'c', 31, 2},
};

constexpr uint16_t kWhiteSpaceCodes[6] = {9, 12, 19, 20, 21, 32};

std::string Narrow(std::u16string_view text) { return WideToMultiByte(GetACP(), text); }

// Puts the offending text, converted to the ANSI code page, in place of the first "%s". Some
// refusals never come here: they return false and leave ErrorText empty, so callers must test the
// result and not the message.
void Refuse(const char* format, std::u16string_view what) {
  std::string message = format;
  const size_t at = message.find("%s");
  if (at != std::string::npos) message.replace(at, 2, Narrow(what));
  PatternState().ErrorText = message;
}
void NotAllowed(std::u16string_view what) { Refuse("\"%s\" is not allowed.", what); }
void Missing(std::u16string_view what) { Refuse("Missing closing bracket \"%s\".", what); }
void NoOpening(std::u16string_view what) {
  Refuse("Closing bracket \"%s\" with no opening bracket.", what);
}
void NotPreceded(std::u16string_view what) {
  Refuse("\"%s\" must be preceded by a character.", what);
}
void BackslashAtEnd() { PatternState().ErrorText = "\"\\\" must be followed by a character."; }
void BadGroupNumber(int digit) {
  PatternState().ErrorText = "\"\\" + std::to_string(digit) + "\" is not a valid group number.";
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// These tokens mark a position and use up no character, which is why repeat counts have no effect
// on them and why Finish does not count them as content.
bool IsBoundary(const TToken& t) {
  return t.Kind == tkWordStart || t.Kind == tkWordEnd || t.Kind == tkParStart;
}

// A group that holds an optional element: repeating it by a range with a separator, or by
// "@", is refused silently (the group could repeat its empty form).
bool HasOptional(const TToken& group) {
  for (const auto& e : group.Elements)
    if (e->Min == 0) return true;
  return false;
}

// Decides whether whole-word search may put a word mark beside this code. The first test relies on
// pcAnyChar to pcAnyLower being one unbroken run of codes; the check against 32 keeps the other
// low special codes away from the system's letter test.
bool IsWordCode(uint16_t code) {
  return (code >= pcAnyChar && code <= pcAnyLower) ||
         (code > 32 && IsCharAlphaNumericW(static_cast<char16_t>(code)));
}

// Reads decimal digits from i (0-based), saturating; advances i past them.
int64_t ReadNumber(std::u16string_view t, size_t& i, bool& any) {
  int64_t n = 0;
  any = false;
  while (i < t.size() && IsDigit(t[i])) {
    any = true;
    // Clamping at each digit, not after the loop, keeps a very long run of digits from
    // overflowing.
    n = std::min<int64_t>(n * 10 + (t[i] - u'0'), int64_t{kUnboundedRepeat});
    ++i;
  }
  return n;
}

// The token lives on the heap and the vector holds only its owner, so the returned reference stays
// good when later tokens make the vector grow. Groups depends on this too.
TToken& Append(TToken& seq, uint8_t kind) {
  seq.Elements.push_back(std::make_unique<TToken>());
  TToken& t = *seq.Elements.back();
  t.Kind = kind;
  return t;
}

void AppendWhiteSpaceSet(TToken& seq) {
  TToken& set = Append(seq, tkSet);
  for (uint16_t c : kWhiteSpaceCodes) {
    // A range is packed with its first character in the low 16 bits and its last in the high 16
    // bits; a single character is a range with both halves equal. RangeExact must grow in step
    // with Ranges.
    set.Ranges.push_back(c | (uint32_t{c} << 16));
    set.RangeExact.push_back(0);
  }
  // Outside brackets, white space stands for a run and not one character, hence the open maximum.
  // Inside brackets, Set adds the same codes as plain members and leaves the counts alone.
  set.Max = kUnboundedRepeat;
  set.Backtracking = 1;
}

// May append a set instead of a tkChar token, so a caller that needs a literal character has to
// put Kind and Code right afterwards, as Backslash does.
void AppendChar(TToken& seq, uint16_t code, bool exact) {
  if (code == pcWhiteSpace) {
    AppendWhiteSpaceSet(seq);
    return;
  }
  TToken& t = Append(seq, tkChar);
  t.Code = code;
  t.Exact = exact ? 1 : 0;
}

class TCompiler {
 public:
  TCompiler(TToken& root, std::u16string_view text, bool wildcards, bool replace)
      : root_(root), t_(text), wildcards_(wildcards), replace_(replace) {}

  // i is 0-based and left on the last character used.
  bool Sequence(TToken& seq, size_t& i, bool nesting);

 private:
  bool Step(TToken& seq, size_t& i, bool nesting, bool& closed);
  bool Repeat(TToken& seq, size_t& i);
  bool Set(TToken& seq, size_t& i);
  bool Backslash(TToken& seq, size_t& i);
  bool Finish(TToken& seq, bool nesting);
  // True when a bar was the last thing read at the top level, that is, when its index equals the
  // number of elements. In "a|@" the bar is stored as 1 and one element exists, so "@" is refused
  // instead of reaching back over the bar to "a". Inside a group it is false, as bars belong to
  // the root.
  bool AfterBar(const TToken& seq) const {
    const int32_t bar = root_.FoundEnd != kNoBar ? root_.FoundEnd : root_.FoundStart;
    return &seq == &root_ && bar != kNoBar && bar == seq.ElementCount();
  }

  // Holds the bars and the group list for the whole pattern, while the seq passed around is
  // whichever sequence is being filled, the root or a group.
  TToken& root_;
  std::u16string_view t_;
  bool wildcards_;
  bool replace_;
};

bool TCompiler::Sequence(TToken& seq, size_t& i, bool nesting) {
  // Step leaves i on the last character it used and this loop moves past it. On a closing bracket
  // the return skips the increment, so i stays on ")" for the caller's own loop to step over.
  for (; i < t_.size(); ++i) {
    bool closed = false;
    if (!Step(seq, i, nesting, closed)) return false;
    if (closed) return Finish(seq, true);
  }
  if (nesting) {
    Missing(u")");
    return false;
  }
  return Finish(seq, false);
}

bool TCompiler::Step(TToken& seq, size_t& i, bool nesting, bool& closed) {
  const char16_t c = t_[i];
  // In a replace pattern only the backslash has a special meaning, so brackets and stars there are
  // ordinary text. Without wildcards nothing is special here, and caret codes are still read.
  const bool special =
      wildcards_ && (replace_ ? c == u'\\'
                              : std::u16string_view(u"()*<>?@[]{|}\\").find(c) != std::u16string_view::npos);
  if (!special) {
    // ParseCaretCode counts from 1 and leaves the position on the last character used, so one is
    // added before the call and taken off after it.
    int32_t pos = static_cast<int32_t>(i) + 1;
    bool exact = false;
    const uint16_t code = ParseCaretCode(t_, pos, replace_, exact);
    i = static_cast<size_t>(pos - 1);
    if (code == 0) return false;
    AppendChar(seq, code, exact);
    return true;
  }
  const int32_t n = seq.ElementCount();
  TToken* last = n > 0 ? &seq.Element(n - 1) : nullptr;
  switch (c) {
    case u'?':
      AppendChar(seq, pcAnyChar, false);
      return true;
    case u'*': {
      TToken& t = Append(seq, tkChar);
      t.Code = pcAnyChar;
      t.Min = 0;
      t.Max = kUnboundedRepeat;
      return true;
    }
    case u'@':
      if (!last) {
        NotPreceded(u"@");
        return false;
      }
      if (AfterBar(seq)) {
        NotAllowed(u"|@");
        return false;
      }
      if (last->Kind == tkSequence && HasOptional(*last)) return false;
      // The minimum is left as it was, so "a{2}@" means two or more. A position mark before "@" is
      // accepted and stays unchanged.
      if (!IsBoundary(*last)) {
        last->Max = kUnboundedRepeat;
        last->Backtracking = 0;
      }
      return true;
    case u'{':
      return Repeat(seq, i);
    case u'<':
      if (last && last->Kind == tkWordEnd) {
        NotAllowed(u"><");
        return false;
      }
      if (last && last->Kind == tkWordStart) {
        // Two "<" become one paragraph-start token, changed in place. For "<<<<" the third adds a
        // new word start after that token, and the fourth finds the paragraph start just before it
        // and is refused.
        if (n >= 2 && seq.Element(n - 2).Kind == tkParStart) {
          NotAllowed(u"<<<<");
          return false;
        }
        last->Kind = tkParStart;
        return true;
      }
      Append(seq, tkWordStart);
      return true;
    case u'>':
      if (last && IsBoundary(*last)) {
        NotAllowed(u"<>");
        return false;
      }
      Append(seq, tkWordEnd);
      return true;
    case u'[':
      return Set(seq, i);
    case u'(': {
      if (nesting) {
        NotAllowed(u"(...(...)...)");
        return false;
      }
      TToken& group = Append(seq, tkSequence);
      ++i;
      if (!Sequence(group, i, true)) return false;
      // A group is listed only once it has closed, so "(a\1)" is refused: the list is still empty
      // when "\1" is read. Groups cannot nest, so closing order is also the order of their opening
      // brackets. The pointer does not own the token.
      root_.Groups.push_back(&group);
      return true;
    }
    case u')':
      if (nesting) {
        closed = true;
        return true;
      }
      NoOpening(u")");
      return false;
    case u']':
      NoOpening(u"]");
      return false;
    case u'}':
      NoOpening(u"}");
      return false;
    case u'|':
      if (nesting) {
        NotAllowed(u"(...|...)");
        return false;
      }
      // Bars are stored as element indexes, not text positions. "a|b|c" gives FoundStart 1 and
      // FoundEnd 2, so the found part is element 1 alone; with a single bar it runs to the end.
      if (root_.FoundStart == kNoBar) {
        root_.FoundStart = n;
      } else if (root_.FoundEnd == kNoBar) {
        if (root_.FoundStart == n) {
          NotAllowed(u"||");
          return false;
        }
        root_.FoundEnd = n;
      } else {
        NotAllowed(u"...|...|...|...");
        return false;
      }
      return true;
    case u'\\':
      return Backslash(seq, i);
    default:
      return false;
  }
}

// Reads "{n}", "{n,}" or "{n,m}" and applies it to the element before it. A minimum has to be
// written, so "{,5}" is refused, and a count that could only be zero is refused as well.
bool TCompiler::Repeat(TToken& seq, size_t& i) {
  const int32_t n = seq.ElementCount();
  if (n == 0) {
    NotPreceded(u"{");
    return false;
  }
  if (AfterBar(seq)) {
    NotAllowed(u"|{");
    return false;
  }
  TToken& last = seq.Element(n - 1);
  const size_t close = t_.find(u'}', i);
  // Cut out only for error messages; with no closing bracket it runs to the end of the text.
  const std::u16string_view bracket =
      t_.substr(i, close == std::u16string_view::npos ? std::u16string_view::npos : close - i + 1);
  size_t k = i + 1;
  auto skipSpaces = [&] {
    while (k < t_.size() && t_[k] == u' ') ++k;
  };
  skipSpaces();
  bool any = false;
  const int64_t min = ReadNumber(t_, k, any);
  if (!any) {
    NotAllowed(bracket);
    return false;
  }
  skipSpaces();
  if (k >= t_.size()) {
    Missing(u"}");
    return false;
  }
  int64_t max = min;
  const char16_t listSep = static_cast<unsigned char>(SysLocale().ListSeparator);
  if (t_[k] == u'}') {
    if (min == 0) {
      NotAllowed(bracket);
      return false;
    }
  } else if (t_[k] == u',' || t_[k] == u'-' || t_[k] == u':' || t_[k] == u';' || t_[k] == listSep) {
    ++k;
    skipSpaces();
    max = ReadNumber(t_, k, any);
    // An empty maximum means no limit, so "{3,}" is three or more. This must come before the
    // comparison below, because ReadNumber returns 0 when it finds no digits.
    if (!any) max = kUnboundedRepeat;
    if (max < min) {
      NotAllowed(bracket);
      return false;
    }
    if (min == 0 && max == 0) {
      NotAllowed(u"{0,0}");
      return false;
    }
    if (last.Kind == tkSequence && HasOptional(last)) return false;
    if (k >= t_.size() || t_[k] != u'}') {
      Missing(u"}");
      return false;
    }
  } else {
    NotAllowed(bracket);
    return false;
  }
  i = k;
  // The count has been checked in full by now, so a malformed one is still refused, but repeating
  // a position mark would mean nothing and it is held at one.
  if (IsBoundary(last)) {
    last.Min = last.Max = 1;
    return true;
  }
  last.Min = static_cast<int32_t>(min);
  last.Max = static_cast<int32_t>(max);
  bool lazy = false;
  // An open-ended run of any character gets Backtracking 0, except in the pattern built for an
  // empty find text, where FormatOnly is set. CompilePattern must therefore set that flag before
  // compiling.
  if (last.Kind == tkChar && last.Code == pcAnyChar && last.Max == kUnboundedRepeat &&
      !PatternState().FormatOnly)
    lazy = true;
  if (last.Kind == tkSequence) {
    lazy = true;
    // A group made up only of position marks and any-character tokens is treated alike, whatever
    // its maximum: "(?){2}" gets 0, while "(a?){2}" gets 1 because of the "a".
    for (const auto& e : last.Elements)
      if (!IsBoundary(*e) && !(e->Kind == tkChar && e->Code == pcAnyChar)) lazy = false;
  }
  last.Backtracking = lazy ? 0 : 1;
  return true;
}

bool TCompiler::Set(TToken& seq, size_t& i) {
  if (i + 1 >= t_.size()) {
    Missing(u"]");
    return false;
  }
  TToken& set = Append(seq, tkSet);
  size_t k = i + 1;
  if (t_[k] == u'!') {
    set.Kind = tkExcludedSet;
    ++k;
  }
  // pending means a "-" was read and the end of the range is awaited; haveItem and prevSpecial
  // tell whether the item before it can begin one. Special codes lie below 32 and cannot be either
  // end: as a start prevSpecial stops them, and as an end they sort below the start.
  bool pending = false, prevSpecial = false, haveItem = false, closed = false;
  uint16_t prev = 0;
  for (; k < t_.size(); ++k) {
    const char16_t c = t_[k];
    if (c == u']') {
      closed = true;
      break;
    }
    if (c == u'-') {
      if (!haveItem) {
        NotAllowed(u"[-");
        return false;
      }
      if (pending) {
        NotAllowed(u"[...--");
        return false;
      }
      if (prevSpecial) {
        NotAllowed(u"[^...-");
        return false;
      }
      pending = true;
      continue;
    }
    uint16_t code = 0;
    bool exact = false;
    if (c == u'\\') {
      if (k + 2 >= t_.size()) {
        BackslashAtEnd();
        return false;
      }
      ++k;
      if (t_[k] < 32) return false;
      code = t_[k];
    } else {
      int32_t pos = static_cast<int32_t>(k) + 1;
      code = ParseCaretCode(t_, pos, false, exact);
      k = static_cast<size_t>(pos - 1);
      if (code == 0) return false;
      if (code == pcAnyChar) {
        NotAllowed(u"[...^?...]");
        return false;
      }
    }
    if (pending) {
      // Equal ends pass, so "[a-a]" is simply "a".
      if (code < prev) {
        NotAllowed(u"[...z-a...");
        return false;
      }
      // The start of a range was already stored as a single character and is taken back here. For
      // "[a-c]" the entry 0x00610061 is replaced by 0x00630061. In "[a-c-e]" the last entry is the
      // range a-c, not a single "c", so it stays and c-e is added after it.
      const uint32_t single = prev | (uint32_t{prev} << 16);
      if (!set.Ranges.empty() && set.Ranges.back() == single) {
        set.Ranges.pop_back();
        set.RangeExact.pop_back();
      }
      set.Ranges.push_back(prev | (uint32_t{code} << 16));
      set.RangeExact.push_back(exact ? 1 : 0);
      auto addSingle = [&](uint16_t s) {
        set.Ranges.push_back(s | (uint32_t{s} << 16));
        set.RangeExact.push_back(0);
      };
      // These two letters lie outside the basic alphabet in code order, so the plain range would
      // miss them. Only the full a-z or A-Z range gets them; "[a-y]" does not.
      if (prev == u'a' && code == u'z') {
        addSingle(0x00E6);
        addSingle(0x0153);
      } else if (prev == u'A' && code == u'Z') {
        addSingle(0x00C6);
        addSingle(0x0152);
      }
      pending = false;
    } else if (code == pcWhiteSpace) {
      for (uint16_t w : kWhiteSpaceCodes) {
        set.Ranges.push_back(w | (uint32_t{w} << 16));
        set.RangeExact.push_back(0);
      }
    } else {
      set.Ranges.push_back(code | (uint32_t{code} << 16));
      set.RangeExact.push_back(exact ? 1 : 0);
    }
    prev = code;
    prevSpecial = code < 32;
    haveItem = true;
  }
  if (pending) {
    NotAllowed(u"...-]");
    return false;
  }
  if (!closed) {
    Missing(u"]");
    return false;
  }
  // Reached for "[!]" as well as "[]", since the exclamation mark only changes the kind of the set
  // and adds no member.
  if (set.Ranges.empty()) {
    NotAllowed(u"[]");
    return false;
  }
  i = k;
  return true;
}

bool TCompiler::Backslash(TToken& seq, size_t& i) {
  if (i + 1 >= t_.size()) {
    BackslashAtEnd();
    return false;
  }
  const char16_t c = t_[++i];
  // One digit is read, so "\12" is group 1 followed by the character "2".
  if (IsDigit(c)) {
    const int digit = c - u'0';
    const TToken& find = FindRoot();
    // A replacement refers to the groups of the find pattern; a find pattern refers to its own
    // groups closed so far.
    const TToken& groups = replace_ ? find : root_;
    if (digit == 0 || static_cast<size_t>(digit) > groups.Groups.size()) {
      BadGroupNumber(digit);
      return false;
    }
    if (replace_) {
      const TToken* g = find.Groups[static_cast<size_t>(digit - 1)];
      int32_t index = -1;
      // Only groups inside the found part may be used in the replacement. With the find text
      // "(a)|(b)" the groups are elements 0 and 1 and FoundStart is 1, so "\1" is refused and "\2"
      // is accepted.
      for (int32_t k = 0; k < static_cast<int32_t>(find.Elements.size()); ++k)
        if (find.Elements[static_cast<size_t>(k)].get() == g) index = k;
      if (index < find.FoundStart || (find.FoundEnd != kNoBar && index >= find.FoundEnd)) {
        NotAllowed(t_.substr(i - 1, 2));
        return false;
      }
    }
    TToken& ref = Append(seq, tkReference);
    ref.GroupIndex = digit - 1;
    return true;
  }
  if (c < 32) return false;
  AppendChar(seq, c, false);
  // A literal character after a backslash is never the white-space class.
  seq.Elements.back()->Kind = tkChar;
  seq.Elements.back()->Code = c;
  return true;
}

// Last checks on a finished sequence. A replace pattern may be empty and returns early; a find
// sequence or group needs at least one element that is not a position mark, so "()" and "<" fail
// without a message.
bool TCompiler::Finish(TToken& seq, bool nesting) {
  if (replace_) {
    bool whole = false, numbered = false;
    for (int32_t k = seq.ElementCount() - 1; k >= 0; --k) {
      TToken& e = seq.Element(k);
      // The found-text code turns into a reference with index -1, the same token kind as a
      // numbered group, and the two forms may not be mixed in one replacement.
      if (e.Kind == tkChar && e.Code == pcFoundText) {
        e.Kind = tkReference;
        e.GroupIndex = -1;
      }
      if (e.Kind == tkReference) (e.GroupIndex < 0 ? whole : numbered) = true;
    }
    if (whole && numbered) {
      NotAllowed(u"^&...\\n");
      return false;
    }
    return true;
  }
  int32_t real = 0;
  for (const auto& e : seq.Elements)
    if (e->Kind != tkWordStart && e->Kind != tkWordEnd && e->Kind != tkParStart) ++real;
  if (real == 0) return false;
  const TPatternState& state = PatternState();
  // With wildcards on, word marks are written by hand as "<" and ">", so none are added. Otherwise
  // each end is judged on its own: a pattern that ends in punctuation can get a start mark and no
  // end mark.
  if (!nesting && (state.Options & foWholeWords) && !(state.Options & foWildcards)) {
    const TToken& first = seq.Element(0);
    const TToken& last = seq.Element(seq.ElementCount() - 1);
    const bool start = state.FormatOnly || (first.Kind == tkChar && IsWordCode(first.Code));
    const bool end = state.FormatOnly || (last.Kind == tkChar && IsWordCode(last.Code));
    if (start) {
      seq.Elements.insert(seq.Elements.begin(), std::make_unique<TToken>());
      seq.Elements.front()->Kind = tkWordStart;
      // The new first token pushes the others up by one, so the stored bar indexes have to move
      // with it.
      if (seq.FoundStart != kNoBar) ++seq.FoundStart;
      if (seq.FoundEnd != kNoBar) ++seq.FoundEnd;
    }
    if (end) Append(seq, tkWordEnd);
  }
  return true;
}

// The special-character mapping of typed characters; 0 for a refused control character.
uint16_t MapTyped(char16_t c) {
  const uint8_t special = SpecialCharCode(c);
  if (special != 255) return special;
  if (c < 32) return 0;
  return c;
}

}  // namespace

uint16_t CaretLetterToCode(std::u16string_view text, bool replacePattern) {
  if (text.size() == 1) return MapTyped(text[0]);
  if (text.size() != 2 || text[0] != u'^') return 0;
  for (const TCaretEntry& e : kCaretTable)
    if (e.Letter == text[1]) return (e.Allowed & (replacePattern ? 2 : 1)) ? e.Code : 0;
  return 0;
}

uint16_t ParseCaretCode(std::u16string_view text, int32_t& position, bool replacePattern,
                        bool& exact) {
  // Stays false for plainly typed characters and becomes true for anything written with a caret.
  exact = false;
  const size_t i = static_cast<size_t>(position - 1);
  if (position < 1 || i >= text.size()) return 0;
  if (text[i] != u'^') return MapTyped(text[i]);
  if (i + 1 >= text.size()) {
    PatternState().ErrorText =
        "\"^\" must be followed by a character to form a valid special character.";
    return 0;
  }
  exact = true;
  // "^u" counts as a number prefix only when a digit follows; otherwise it is looked up as a
  // letter, and the table has only the capital "U".
  const bool u = text[i + 1] == u'u' && i + 2 < text.size() && IsDigit(text[i + 2]);
  if (u || IsDigit(text[i + 1])) {
    size_t k = i + (u ? 2 : 1);
    const bool leadingZero = text[k] == u'0';
    bool any = false;
    const int64_t number = ReadNumber(text, k, any);
    const std::u16string_view written = text.substr(i, k - i);
    position = static_cast<int32_t>(k);  // the last digit, 1-based
    // Small numbers name special characters and skip the code pages; those not listed here are
    // refused.
    if (number < 32) {
      switch (number) {
        case 1:
        case 2:
          if (replacePattern) {
            NotAllowed(written);
            return 0;
          }
          return number == 1 ? pcPicture : pcNoteMark;
        case 9:
          return pcTab;
        case 11:
          return pcLineBreak;
        case 12:
          return pcPageBreak;
        case 13:
          return pcParMark;
        case 14:
          return pcColumnBreak;
        default:
          NotAllowed(written);
          return 0;
      }
    }
    char16_t ch = 0;
    if (!u && number <= 255) {
      // As with Alt codes on the keypad, a leading zero picks the ANSI code page and its absence
      // the OEM one. "^0233" is U+00E9 under code page 1252, while "^233" is U+0398 under code
      // page 437. "^u233" skips this step and is taken directly as U+00E9.
      const uint32_t codePage = leadingZero
                                    ? GetLocaleAnsiCodePage(TextInputSystem().KeyboardLayoutLanguage())
                                    : GetOEMCP();
      const char byte = static_cast<char>(number);
      const std::u16string wide = MultiByteToWide(codePage, std::string_view(&byte, 1));
      // A byte that does not make one whole character by itself, such as the lead byte of a
      // double-byte code page, is refused.
      if (wide.size() != 1 || wide[0] < 32) {
        NotAllowed(written);
        return 0;
      }
      ch = wide[0];
    } else if (number > 0xFFFF) {
      NotAllowed(written);
      return 0;
    } else {
      ch = static_cast<char16_t>(number);
    }
    // The number goes through the same mapping as a typed character, so both spellings give the
    // same code.
    const uint16_t code = MapTyped(ch);
    if (code == 0) NotAllowed(written);
    return code;
  }
  position = static_cast<int32_t>(i) + 2;
  const uint16_t code = CaretLetterToCode(text.substr(i, 2), replacePattern);
  if (code == 0) {
    NotAllowed(text.substr(i, 2));
    return 0;
  }
  // Asking for an optional hyphen by its caret letter turns off skipping them for the whole
  // search, as a skipped character could not be matched. CompilePattern turns it on again for the
  // next find pattern.
  if (code == pcOptHyphen && !replacePattern) PatternState().SkipOptionalHyphens = false;
  return code;
}

bool CompilePattern(TToken& root, std::u16string_view text, int32_t& position, bool wildcards,
                    bool replacePattern, bool nesting) {
  TPatternState& state = PatternState();
  std::u16string_view t = text;
  // A nested call adds to a compile already under way, so it must not clear the root, the message
  // or the flags.
  if (!nesting) {
    root.Kind = tkSequence;
    root.Elements.clear();
    root.Groups.clear();
    root.FoundStart = root.FoundEnd = kNoBar;
    state.ErrorText.clear();
    if (!replacePattern) {
      state.FormatOnly = false;
      state.SkipOptionalHyphens = true;
      if (t.empty()) {
        t = state.FindFormatHasParValues ? std::u16string_view(u"[!^p^b]{0,}[^p^b]{0,1}")
                                         : std::u16string_view(u"?{1,}");
        state.FormatOnly = true;
        wildcards = true;
        position = 1;
      }
    }
  }
  // For a nested call, root is only the group to fill; its bars and groups are still looked up in
  // FindRoot.
  TCompiler compiler(nesting ? FindRoot() : root, t, wildcards, replacePattern);
  size_t i = position > 0 ? static_cast<size_t>(position - 1) : 0;
  const bool ok = compiler.Sequence(root, i, nesting);
  // Back to counting from 1: the closing bracket after a nested call, or one past the end when the
  // whole text was read. On failure the tree may be half built and should not be used.
  position = static_cast<int32_t>(std::min(i, t.size())) + 1;
  return ok;
}

bool CompilePatternBytes(const uint8_t* data, size_t size, bool wildcards, bool replacePattern) {
  // Two bytes make one character, low byte first, so 0x41 0x00 is "A". An odd byte at the end is
  // dropped.
  std::u16string text(size / 2, u'\0');
  for (size_t k = 0; k < text.size(); ++k)
    text[k] = static_cast<char16_t>(data[2 * k] | (data[2 * k + 1] << 8));
  int32_t position = 1;
  return CompilePattern(replacePattern ? ReplaceRoot() : FindRoot(), text, position, wildcards,
                        replacePattern, false);
}

}  // namespace qv
