/*
 * Turns RTF bytes into paragraphs of the document being loaded. Read finds the outermost brace and
 * hands over to ParseStep, which takes one item at a time and recurses through ParseGroup for
 * nested groups, while control words go to HandleControlWord and destinations to ReadDestination.
 * Input is seen through the window in ctx_, so a pointer into Buffer holds only until the next
 * Peek or AtInputEnd, either of which may refill it. PushState and PopState must stay paired,
 * because they carry character format, paragraph format, fallback count and text skipping across a
 * group. The Append methods write to the current paragraph.
 */
#include "formats/rtf/RtfReader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "document/structure/FieldIndex.h"
#include "formats/rtf/LoadInput.h"
#include "formats/rtf/Loader.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/rtf/RtfDialect.h"
#include "formats/rtf/RtfReaderImpl.h"
#include "foundation/CodePages.h"
#include "foundation/Exceptions.h"

namespace qv {

namespace {

// AppendTag inline: a tag is appended for every attribute and special character read.
inline void RtfReaderAppendTag(TMemory& buffer, uint8_t code, uint32_t value) {
  uint8_t tag[kTagSize];
  WriteTag(tag, code, value);
  buffer.AppendBuffer(tag, kTagSize);
}

// The offset is applied to the window position before the first read, so the search for the
// opening brace starts behind the bytes in front of the body.
constexpr int32_t kEncryptedBodyStart = 42;

// Maps a byte to its hex digit value, with 255 for a byte that is no hex digit, so one look-up
// both tests and decodes. For example '7' gives 7, and 'b' and 'B' both give 11. The index must be
// a byte from 0 to 255, so callers rule out the -1 of Peek first.
const std::array<uint8_t, 256>& EscapeHexValues() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    t.fill(255);
    for (int c = 0; c < 10; ++c) t[static_cast<size_t>('0' + c)] = static_cast<uint8_t>(c);
    for (int c = 0; c < 6; ++c) {
      t[static_cast<size_t>('a' + c)] = static_cast<uint8_t>(10 + c);
      t[static_cast<size_t>('A' + c)] = static_cast<uint8_t>(10 + c);
    }
    return t;
  }();
  return table;
}

bool IsLetter(int32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The byte of a character in a code page, when the code page writes it.
bool EncodeInCodePage(char16_t ch, uint32_t codePage, uint8_t& byte) {
  const std::u16string wide(1, ch);
  const std::string bytes = WideToAnsiInCodePage(wide, codePage);
  // An empty result or a multi-byte character cannot be held in the single byte that is returned.
  if (bytes.size() != 1) return false;
  // The round trip rejects a substituted character: if the page wrote '?' for a letter it lacks,
  // decoding gives '?' and not the letter. The output byte stays untouched on failure.
  if (AnsiToWideInCodePage(bytes, codePage) != wide) return false;
  byte = static_cast<uint8_t>(bytes[0]);
  return true;
}

// Words that put characters into the text; group text passes them over.
bool IsTextWord(int32_t index) {
  // The names are looked up once, at the first call, and kept as flags by word index. A name that
  // the look-up does not find is left out, and the range test on return lets callers pass the -1
  // of an unknown word.
  static const std::array<bool, kRtfWordCount> table = [] {
    std::array<bool, kRtfWordCount> t{};
    for (const char* w : {"par", "sect", "cell", "row", "line", "page", "column", "tab", "emdash",
                          "endash", "bullet", "lquote", "rquote", "ldblquote", "rdblquote",
                          "chftn", "u"}) {
      const int32_t i = LookupControlWord(w);
      if (i >= 0) t[static_cast<size_t>(i)] = true;
    }
    return t;
  }();
  return index >= 0 && index < kRtfWordCount && table[static_cast<size_t>(index)];
}

}  // namespace

TRtfReader::TRtfReader(TLoadContext& context) : ctx_(context), doc_(context.Doc) {
  stack_.reserve(4);
}

// Frees the list pictures that the document did not take over. Those found in doc_.Objects are
// left alone, since deleting them here would leave the document with dangling pointers.
TRtfReader::~TRtfReader() {
  for (TRtfPicture* p : listPictures_)
    if (!doc_.Objects.Contains(p)) delete p;
}

void TRtfReader::FillInput() {
  FillInputBuffer(ctx_);
}

// ---- Tokens ----

void TRtfReader::ReadToken(TRtfToken& token) {
  token = TRtfToken{};
  Advance(1);  // the backslash
  // The window is read through locals, refilled exactly where Peek would refill it: the
  // letters stored into the token could alias the context, so reading the window through it
  // would load the position and limit again after every letter.
  const uint8_t* buffer = ctx_.Buffer;
  int32_t pos = ctx_.Pos;
  int32_t limit = ctx_.Limit;
  // The position goes back to the context before a refill, and pointer, position and limit are all
  // loaded again after it, because the refill may change each of them.
  auto peek = [&]() -> int32_t {
    if (limit - pos < 32 && !ctx_.AtEnd) {
      ctx_.Pos = pos;
      FillInput();
      buffer = ctx_.Buffer;
      pos = ctx_.Pos;
      limit = ctx_.Limit;
    }
    return pos < limit ? buffer[pos] : -1;
  };
  auto advance = [&]() { pos = std::min(pos + 1, limit); };
  bool dropped = false;
  int32_t letters = 0;
  for (;;) {
    const int32_t c = peek();
    if (!IsLetter(c)) break;
    // Letters are folded to lower case by setting bit 0x20, so 'P' (0x50) becomes 'p' (0x70).
    // Letters beyond 32 are consumed but not stored, which leaves the last byte of the 33-byte
    // array as a terminating zero.
    if (letters < 32)
      token.Letters[letters++] = static_cast<char>(c | 0x20);
    else
      dropped = true;
    advance();
  }
  token.LetterCount = letters;
  bool negative = false;
  if (peek() == '-') {
    negative = true;
    // A minus sign counts as a parameter even without digits, in which case the value is 0.
    token.HasParam = true;
    advance();
  }
  uint64_t value = 0;
  int32_t digits = 0;
  for (;;) {
    const int32_t c = peek();
    if (c < '0' || c > '9') break;
    // Ten digits make at most 9,999,999,999, which fits 64 bits; later digits are consumed without
    // effect. The cast below keeps the low 32 bits, so 4294967297 becomes 1.
    if (digits < 10) value = value * 10 + static_cast<uint64_t>(c - '0');
    ++digits;
    advance();
  }
  if (digits > 0) token.HasParam = true;
  uint32_t wrapped = static_cast<uint32_t>(value);
  // Negation is done unsigned, where wrapping is defined; negating the smallest signed value would
  // not be.
  if (negative) wrapped = 0u - wrapped;
  token.Param = static_cast<int32_t>(wrapped);
  // Just one space belongs to the word. A second one is text.
  if (peek() == ' ') advance();
  // Until here the context still holds an older position, so this must come before anything else
  // reads input.
  ctx_.Pos = pos;
  // An overlong word gets -1 and is not looked up, since its first 32 letters could match a
  // different word.
  token.Index = dropped ? -1 : LookupControlWord(std::string_view(token.Letters, static_cast<size_t>(letters)));
}

int32_t TRtfReader::ReadHexEscape() {
  const auto& hex = EscapeHexValues();
  const int32_t a = Peek(2);
  const int32_t b = Peek(3);
  // A broken escape gives up only the backslash and the quote, so the characters after them are
  // read again as ordinary input. A good one such as \'e9 gives 14 * 16 + 9 = 233.
  if (a < 0 || b < 0 || hex[static_cast<size_t>(a)] == 255 || hex[static_cast<size_t>(b)] == 255) {
    Advance(2);
    return -1;
  }
  Advance(4);
  return hex[static_cast<size_t>(a)] * 16 + hex[static_cast<size_t>(b)];
}

void TRtfReader::SkipGroup() {
  // Starts at 1 for the group whose opening brace the caller has already consumed. Reaching 0
  // means that its own closing brace has been passed.
  int64_t level = 1;
  while (!AtInputEnd()) {
    const uint8_t* b = ctx_.Buffer;
    int32_t p = ctx_.Pos;
    const int32_t limit = ctx_.Limit;
    // Runs without structure characters are passed over in the window.
    while (p < limit && b[p] != '\\' && b[p] != '{' && b[p] != '}') ++p;
    ctx_.Pos = p;
    // The end of the window need not be the end of the input: the loop condition refills and
    // decides.
    if (p >= limit) continue;
    const uint8_t c = b[p];
    if (c == '\\') {
      Advance(2);
    } else if (c == '{') {
      ++level;
      Advance();
    } else {
      Advance();
      if (--level == 0) return;
    }
  }
}

void TRtfReader::SkipWholeGroup() {
  Advance();
  SkipGroup();
}

bool TRtfReader::ReadGroupStart(TRtfToken& token, bool& ignorable) {
  ignorable = false;
  Advance();  // the brace
  if (Peek() == '\\' && Peek(1) == '*') {
    ignorable = true;
    Advance(2);
    // Spaces and line ends between the \* and its word are passed over, otherwise the word would
    // not be recognised.
    for (int32_t c = Peek(); c == ' ' || c == '\r' || c == '\n'; c = Peek()) Advance();
  }
  // Without a word the position stays on the group's first item, which the caller reads as normal
  // content.
  if (!AtControlWord()) return false;
  ReadToken(token);
  return true;
}

void TRtfReader::ReadHexData(std::string& out) {
  const auto& hex = EscapeHexValues();
  // The first digit of a pair is held here across window refills and across line breaks or other
  // characters in the data: "4", a line end and "A" still give 0x4A. A single digit left at the
  // end is dropped.
  int32_t pending = -1;
  while (!AtInputEnd()) {
    const uint8_t* b = ctx_.Buffer;
    int32_t p = ctx_.Pos;
    const int32_t limit = ctx_.Limit;
    bool stop = false;
    for (; p < limit; ++p) {
      const uint8_t c = b[p];
      const uint8_t v = hex[c];
      if (v != 255) {
        if (pending < 0) {
          pending = v;
        } else {
          // Beyond the size limit the digits are still consumed, so that the position reaches the
          // end of the data and the group can be closed normally.
          if (out.size() < static_cast<size_t>(kRtfMaxHexBytes))
            out.push_back(static_cast<char>(pending * 16 + v));
          pending = -1;
        }
      } else if (c == '}' || c == '{' || c == '\\') {
        // The brace or backslash is left unread for the caller, which still has to finish the
        // group.
        stop = true;
        break;
      }
    }
    ctx_.Pos = p;
    if (stop) return;
  }
}

void TRtfReader::FinishGroup() {
  SkipGroup();
}

// ---- Groups ----

void TRtfReader::ParseGroup() {
  // Tested while the position is still on the brace, which SkipWholeGroup expects. This bounds the
  // recursion between ParseGroup and ParseStep.
  if (depth_ >= kRtfMaxDepth) {
    SkipWholeGroup();
    return;
  }
  TRtfToken token;
  bool ignorable = false;
  const bool hasWord = ReadGroupStart(token, ignorable);
  // Destinations are tested before the \* mark, so a marked group with a known destination word is
  // read; one with another word, or with none, is skipped below.
  if (hasWord && IsDestination(token.Index)) {
    ReadDestination(token);
    return;
  }
  if (ignorable) {
    SkipGroup();
    return;
  }
  ParseGroupBody(hasWord ? &token : nullptr, true);
}

// With push false the group's changes of format outlive it, as no state is saved or restored here.
// The depth is counted in both cases.
void TRtfReader::ParseGroupBody(const TRtfToken* first, bool push) {
  ++depth_;
  if (push) PushState();
  // Handled after the push, so that the effect of the first word ends with the group: in "{\b
  // text}" the bold is undone by PopState.
  if (first) HandleControlWord(*first);
  ParseGroupContent();
  if (push) PopState();
  --depth_;
  ShowReadingProgress(ctx_);
}

void TRtfReader::ParseGroupContent() {
  while (ParseStep()) {
  }
}

bool TRtfReader::ParseStep() {
  const int32_t c = Peek();
  // The end of input closes a group just as a brace does, so a cut file unwinds through all open
  // levels.
  if (c < 0) return false;
  // Skipped text is still parsed item by item, because control words and nested groups in it must
  // be followed; only the appends are left out.
  const bool skip = (flags_ & rfSkipText) != 0;
  switch (c) {
    case '{':
      ParseGroup();
      return true;
    case '}':
      Advance();
      return false;
    case '\t':
      Advance();
      if (!skip) AppendSpecial(pcTab);
      return true;
    case '\r':
    case '\n':
      Advance();
      return true;
    // These bytes become special characters instead of run text, with the same codes that
    // AppendByteChar gives their escaped forms.
    case 150:
    case 151:
    case 160:
      Advance();
      if (!skip) AppendSpecial(c == 150 ? pcEnDash : c == 151 ? pcEmDash : pcNbSpace);
      return true;
    case '\\':
      break;
    default: {
      const int32_t n = CountPlainTextBytes(ctx_.Buffer + ctx_.Pos, ctx_.Limit - ctx_.Pos);
      // A byte that starts no plain run is dropped. Without this step the position would not move
      // and the loop would not end.
      if (n == 0) {
        Advance();
        return true;
      }
      if (!skip) AppendRun(ctx_.Buffer + ctx_.Pos, n);
      Advance(n);
      return true;
    }
  }
  // A backslash.
  const int32_t b = Peek(1);
  if (IsLetter(b)) {
    TRtfToken token;
    ReadToken(token);
    HandleControlWord(token);
    return true;
  }
  switch (b) {
    case '\r':
    case '\n':
      Advance(2);
      // An escaped line end ends the paragraph, but not inside a field instruction or a style
      // definition, where it is only passed over.
      if (!skip && !(flags_ & (rfFieldInstruction | rfStyle))) {
        ParagraphMark();
        NewParagraph();
      }
      return true;
    case '\'': {
      // A run of escapes: each decoded byte is one character.
      const int32_t byte = ReadHexEscape();
      if (byte < 0 || skip) return true;
      AppendByteChar(static_cast<uint8_t>(byte));
      return true;
    }
    case '-':
    case '_':
    case '~':
      Advance(2);
      if (!skip) AppendSpecial(b == '-' ? pcOptHyphen : b == '_' ? pcNbHyphen : pcNbSpace);
      return true;
    case '\\':
    case '{':
    case '}': {
      Advance(2);
      const auto ch = static_cast<uint8_t>(b);
      if (!skip) AppendRun(&ch, 1);
      return true;
    }
    default:
      // At the end of the input there is no second byte to consume.
      Advance(b < 0 ? 1 : 2);
      return true;
  }
}

// Tab stops still being collected are sorted and interned into the paragraph's format before the
// copy is taken. So the saved format includes them, and the group starts with an empty collection.
void TRtfReader::PushState() {
  TPar& par = *ctx_.CurrentParagraph;
  if (ctx_.ReaderTabs && ctx_.ReaderTabs->Count() > 0) {
    ctx_.ReaderTabs->Sort();
    par.Format[paTabs] = TabManager().Intern(*ctx_.ReaderTabs);
    ctx_.ReaderTabs->Clear();
  }
  stack_.push_back(TRtfGroupState{cf_, par.Format, unicodeSkip_, (flags_ & rfSkipText) != 0});
}

// Restores what PushState saved. A tag is written just for the attributes that differ, so a group
// that changed only bold costs one tag and a group that changed nothing costs none.
void TRtfReader::PopState() {
  if (stack_.empty()) return;
  const TRtfGroupState& state = stack_.back();
  for (int32_t a = kCharAttrCount - 1; a >= 0; --a) {
    const auto i = static_cast<size_t>(a);
    if (state.Char[i] != cf_[i]) {
      cf_[i] = state.Char[i];
      AppendTagOnly(static_cast<uint8_t>(a), static_cast<uint32_t>(cf_[i]));
    }
  }
  // This is the paragraph current now, which can be a later one than at the push if the group held
  // a paragraph mark. It takes the outer format all the same.
  ctx_.CurrentParagraph->Format = state.Par;
  unicodeSkip_ = state.UnicodeSkip;
  // Of the reader flags only this bit is scoped to the group; the others keep the values they have
  // now.
  if (state.SkipText)
    flags_ |= rfSkipText;
  else
    flags_ &= static_cast<uint16_t>(~rfSkipText);
  // Removed last, because the state above is a reference into the stack.
  stack_.pop_back();
}

// ---- Text ----

void TRtfReader::AppendRun(const uint8_t* bytes, int32_t n) {
  TPar& par = *ctx_.CurrentParagraph;
  if (flags_ & rfMac) {
    // Translation goes through a fixed buffer in pieces: 600 bytes are appended as 256, 256 and
    // 88.
    uint8_t buffer[256];
    while (n > 0) {
      const int32_t k = std::min<int32_t>(n, sizeof buffer);
      TranslateBytes(bytes, buffer, static_cast<size_t>(k));
      // A translation never gives a byte below 32 for a byte from 32 up, but the text stays
      // within the model's rule whatever the table holds.
      for (int32_t i = 0; i < k; ++i)
        if (buffer[i] < 32) buffer[i] = '?';
      par.Text.AppendBuffer(buffer, k);
      par.Codes.AppendBuffer(buffer, k);
      bytes += k;
      n -= k;
    }
  } else {
    par.Text.AppendBuffer(bytes, n);
    par.Codes.AppendBuffer(bytes, n);
  }
  // New content makes an earlier normalization of the paragraph out of date, so each append clears
  // the flag.
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

void TRtfReader::AppendByteChar(uint8_t byte) {
  switch (byte) {
    case '\t':
      AppendSpecial(pcTab);
      return;
    case 150:
      AppendSpecial(pcEnDash);
      return;
    case 151:
      AppendSpecial(pcEmDash);
      return;
    case 160:
      AppendSpecial(pcNbSpace);
      return;
    default:
      // Control bytes other than the tab are dropped here, since values below 32 must not enter
      // the text as plain characters.
      if (byte >= 32) AppendRun(&byte, 1);
  }
}

// Text receives a whole tag while Codes receives a single byte, so Codes keeps one byte per
// character whatever its form in Text.
void TRtfReader::AppendSpecial(uint8_t code) {
  TPar& par = *ctx_.CurrentParagraph;
  RtfReaderAppendTag(par.Text, tcSpecial, code);
  par.Codes.AppendByte(code);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

void TRtfReader::AppendUtf16(char16_t ch) {
  TPar& par = *ctx_.CurrentParagraph;
  RtfReaderAppendTag(par.Text, tcUtf16, ch);
  par.Codes.AppendByte(pcUtf16);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

// Nothing is added to Codes, because an attribute change is not a character.
void TRtfReader::AppendTagOnly(uint8_t code, uint32_t value) {
  TPar& par = *ctx_.CurrentParagraph;
  RtfReaderAppendTag(par.Text, code, value);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

int32_t TRtfReader::CodePageOfCurrentFont() const {
  return RunCodePage(cf_[caFont]);
}

uint8_t TRtfReader::ReadUnicodeChar(int32_t param, uint32_t& codePage, char16_t& wide) {
  // RTF writes units above 32767 as negative numbers; the mask brings them back, so -4064 becomes
  // 61472 (0xF020).
  wide = static_cast<char16_t>(static_cast<uint32_t>(param) & 0xFFFF);
  uint8_t byte = '?';
  codePage = 0;
  const auto own = static_cast<uint32_t>(CodePageOfCurrentFont());
  // The current font's code page is preferred. Failing that, the page found for the character is
  // tried, and if that cannot write it either, the result is '?' with code page 0, while the
  // UTF-16 unit still holds the character.
  if (EncodeInCodePage(wide, own, byte)) {
    codePage = own;
  } else {
    const uint32_t page = CodePageOfChar(wide, kNoCodePage);
    if (page != kNoCodePage && EncodeInCodePage(wide, page, byte))
      codePage = page;
    else
      byte = '?';
  }
  // The fallback has to be consumed here, or it would appear in the text next to the character it
  // replaces.
  SkipUnicodeFallback();
  return byte;
}

void TRtfReader::SkipUnicodeFallback() {
  int32_t count = unicodeSkip_;
  while (count > 0) {
    const int32_t c = Peek();
    if (c < 0 || c == '}') return;  // the group's end also ends the fallback
    if (c == '\\') {
      const int32_t b = Peek(1);
      if (b == '\'') {
        Advance(2);
        const auto& hex = EscapeHexValues();
        for (int32_t i = 0; i < 2; ++i) {
          const int32_t h = Peek();
          if (h >= 0 && hex[static_cast<size_t>(h)] != 255) Advance();
        }
        // The escape counts as one character, even when fewer than two hex digits follow it.
        --count;
      } else if (IsLetter(b)) {
        TRtfToken token;
        ReadToken(token);
      } else {
        Advance(b < 0 ? 1 : 2);
        if (b > 31) --count;
      }
    } else if (c == '{') {
      SkipWholeGroup();
    } else {
      Advance();
      // Line ends and other control bytes are consumed without being counted.
      if (c > 31) --count;
    }
  }
}

// Nested groups are followed in this loop and counted in a local variable, not by recursion. Each
// one opened here has pushed a state, so on every way out of the loop the states still open are
// popped at the end, including a stop character met inside a nested group.
void TRtfReader::ReadGroupText(std::u16string& out, int32_t stop) {
  int32_t local = 0;  // nested groups opened here
  auto reached = [&] { return stop >= 0 && !out.empty() && out.back() == stop; };
  while (!reached()) {
    const int32_t c = Peek();
    if (c < 0) break;
    if (c == '}') {
      // The brace of the caller's own group is left unread, so that the caller can finish the
      // group itself.
      if (local == 0) break;
      Advance();
      PopState();
      --local;
      continue;
    }
    if (c == '{') {
      // The member depth does not rise for groups opened in this loop, so both counts together are
      // held to the limit.
      if (depth_ + local >= kRtfMaxDepth) {
        SkipWholeGroup();
        continue;
      }
      TRtfToken token;
      bool ignorable = false;
      const bool hasWord = ReadGroupStart(token, ignorable);
      // Unlike in ParseGroup, a destination is skipped even when its word is known, so its content
      // does not mix with the collected text.
      if (ignorable || (hasWord && IsDestination(token.Index))) {
        SkipGroup();
        continue;
      }
      PushState();
      ++local;
      if (hasWord && !IsTextWord(token.Index)) HandleControlWord(token);
      continue;
    }
    if (c == '\\') {
      const int32_t b = Peek(1);
      if (IsLetter(b)) {
        TRtfToken token;
        ReadToken(token);
        if (token.Index == rwU) {
          uint32_t page = 0;
          char16_t wide = 0;
          ReadUnicodeChar(token.Param, page, wide);
          out.push_back(wide);
        } else if (token.Index == rwTab && (flags_ & rfFieldInstruction)) {
          out.push_back(u'\t');
        } else if (!IsTextWord(token.Index)) {
          HandleControlWord(token);
        }
      } else if (b == '\'') {
        // Escaped bytes of any value are kept: level texts carry their placeholders so.
        const int32_t byte = ReadHexEscape();
        // Bytes below 128 are taken as they are, control values included; higher ones need the
        // code page of the current font.
        if (byte >= 0 && byte < 128) {
          out.push_back(static_cast<char16_t>(byte));
        } else if (byte >= 128) {
          const std::string one(1, static_cast<char>(byte));
          const std::u16string w = AnsiToWideInCodePage(one, static_cast<uint32_t>(CodePageOfCurrentFont()));
          if (!w.empty()) out.push_back(w[0]);
        }
      } else if (b == '\\' || b == '{' || b == '}') {
        Advance(2);
        out.push_back(static_cast<char16_t>(b));
      } else if ((flags_ & rfFieldInstruction) && b > 32 && b < 127) {
        // Another control symbol inside an instruction is the instruction's own escape
        // ("\@" a switch, "\-" a literal "-" of a date picture): kept as written.
        Advance(2);
        out.push_back(u'\\');
        out.push_back(static_cast<char16_t>(b));
      } else {
        Advance(b < 0 ? 1 : 2);
      }
      continue;
    }
    if (c < 32) {
      Advance();
      continue;
    }
    // A run of plain bytes, converted in the current font's code page.
    const uint8_t* p = ctx_.Buffer + ctx_.Pos;
    int32_t n = 0;
    const int32_t avail = ctx_.Limit - ctx_.Pos;
    while (n < avail && p[n] >= 32 && p[n] != '\\' && p[n] != '{' && p[n] != '}' &&
           (stop < 0 || p[n] != stop))
      ++n;
    if (n == 0) n = 1;  // the stop character itself
    const std::u16string w = AnsiToWideInCodePage(
        std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n)),
        static_cast<uint32_t>(CodePageOfCurrentFont()));
    out += w;
    // The position moves only after the conversion, as the run points straight into the window.
    Advance(n);
  }
  while (local-- > 0) PopState();
}

std::string TRtfReader::ReadGroupText8() {
  std::u16string wide;
  ReadGroupText(wide);
  return WideToSystem(wide);
}

void TRtfReader::CloseOpenRow() {
  // Cells written without their row end (a cut file) get it, so that every cell mark
  // belongs to a row and the text ends with a terminator the loader accepts. A document
  // read with flag 67 takes cells that are to join a row elsewhere: they stay open.
  if (cellCount_ > 0 && !doc_.Flag(dfNoTables) && !doc_.Flag(dfCellEndAllowed)) RowEnd();
}

void TRtfReader::TakeSpareBuffers(TPar& par) {
  spares_.TakeFor(par);
}

void TRtfReader::ReturnSpareBuffers(TPar& par) {
  spares_.ReturnTo(par);
}

void TRtfReader::NewParagraph() {
  TPar& current = *ctx_.CurrentParagraph;
  // Tab stops still being collected belong to the paragraph that ends here. They enter its format
  // before the copy below, so the next paragraph inherits them too.
  if (ctx_.ReaderTabs && ctx_.ReaderTabs->Count() > 0) {
    ctx_.ReaderTabs->Sort();
    current.Format[paTabs] = TabManager().Intern(*ctx_.ReaderTabs);
    ctx_.ReaderTabs->Clear();
  }
  const TParFormat format = current.Format;
  // The old paragraph gives the spare buffers back before the new one takes them, since there is
  // one set for both.
  ReturnSpareBuffers(current);
  TPar* par = AppendReaderParagraph(ctx_, format);
  par->Text.Clear();
  par->Codes.Clear();
  TakeSpareBuffers(*par);
  par->Flags = 0;
  const TCharFormat& defaults = ctx_.DefaultCharFormat;
  for (int32_t a = kCharAttrCount - 1; a >= 0; --a) {
    const auto i = static_cast<size_t>(a);
    // A new paragraph's text starts from the default character format, so each attribute that
    // currently differs needs a tag. Otherwise bold text running over a paragraph mark would lose
    // its bold.
    if (cf_[i] != defaults[i]) RtfReaderAppendTag(par->Text, static_cast<uint8_t>(a), static_cast<uint32_t>(cf_[i]));
  }
}

// ---- The whole read ----

void TRtfReader::Read() {
  // The clamp keeps the position inside the window when the input is shorter than the offset.
  if (doc_.FormatCode == fcEncrypted) ctx_.Pos = std::min(ctx_.Limit, kEncryptedBodyStart);
  cf_ = ctx_.DefaultCharFormat;
  unicodeSkip_ = 1;
  // A section's endnotes go to its end only where the file says so (endnhere).
  if (doc_.SectionCount() > 0) doc_.SectionAt(0)->PageSetup.SuppressEndnotes = 1;
  NewRowDefinition();
  InitCell(cell_);
  TRtfFont fallback{0x7FFFFFFF, ctx_.DefaultCharFormat[caFont], "Times New Roman",
                    static_cast<int32_t>(DefaultCharset)};
  // Gives the font list one entry with the program's default font before any font table is read.
  fonts_.push_back(fallback);
  // The first opening brace.
  for (;;) {
    const int32_t c = Peek();
    // Input without an opening brace ends the read here with no content and no exception.
    if (c < 0) return;
    if (c == '{') break;
    Advance();
  }
  Advance();
  // The outermost group is opened by hand and not through ParseGroup, so its depth is counted here
  // and no state is pushed for it.
  ++depth_;
  if (AtControlWord()) {
    TRtfToken token;
    ReadToken(token);
    if (IsDestination(token.Index)) {
      --depth_;
      ReadDestination(token);
      CloseOpenRow();  // a document that is one destination group can hold cells too
      ResolveStyleLists();
      CloseOpenFields(ctx_);
      return;
    }
    HandleControlWord(token);
  }
  ParseGroupContent();
  --depth_;
  CloseOpenRow();
  // Styles can name list override numbers, which are kept as pending pairs and resolved once the
  // whole input has been read.
  ResolveStyleLists();
  CloseOpenFields(ctx_);
  // Done last, after the closing steps above that may still write into the current paragraph.
  ReturnSpareBuffers(*ctx_.CurrentParagraph);
}

bool ReadRtf(TLoadContext& context) {
  try {
    // The reader lives inside the try block, so on an exception its destructor has already freed
    // the unclaimed list pictures when the handler reports the error.
    TRtfReader reader(context);
    // The reader notes where it writes field marks, so that the index's first read after the
    // load visits only those paragraphs.
    BeginFieldMarkNotes(context.Doc);
    reader.Read();
    // Reached only when the read ran to its end without an exception.
    context.Doc.SetFlag(dfSectionIndexStale, true);
    return true;
  } catch (const std::exception&) {
    ReportOpeningError(context);
    return false;
  }
}

bool LoadRtfFromMemory(TDoc& doc, const std::string& bytes) {
  return LoadFromMemory(doc, bytes, fcRtf);
}

}  // namespace qv
