/*
 * Compiles the text form of a form description into the binary bytes that TReader reads. One pass
 * does it: a position moves through the text, and bytes are appended as soon as their meaning is
 * known, with no tree in between. Object, Property and Value follow the grammar and call one
 * another, Object for child entries and Value for lists and collection items. The first error
 * raises TTextError, which CompileFormText turns into a message, a false result and an empty
 * output.
 */
#include "foundation/FormText.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace qv {

namespace {

// Bounds the recursion. Property hands its entry's depth on to Value, so both count together: a
// value in an entry at depth 98 may nest lists only two levels deeper.
constexpr int kMaxDepth = 100;

// A type of its own, so CompileFormText catches errors in the text and lets others, such as a
// failed allocation, pass.
struct TTextError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

class TCompiler {
 public:
  TCompiler(std::string_view text, std::vector<uint8_t>& out) : text_(text), out_(out) {}

  void Run() {
    Append("TPF0");
    Object(0);
    SkipSpace();
    if (pos_ < text_.size()) Fail("text after the last \"end\"");
  }

  [[noreturn]] void Fail(const std::string& what) const {
    int line = 1;
    for (size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
    throw TTextError("line " + std::to_string(line) + ": " + what);
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else {
        break;
      }
    }
  }

  // Skips spaces and comments first, so after a match the caller can step over the character with
  // ++pos_. The end of the text gives 0.
  char Peek() {
    SkipSpace();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }

  void Expect(char c) {
    if (Peek() != c) Fail(std::string("\"") + c + "\" expected");
    ++pos_;
  }

  std::string Word() {
    SkipSpace();
    const size_t start = pos_;
    while (pos_ < text_.size() && IsWordChar(text_[pos_])) ++pos_;
    if (pos_ == start) Fail("a name expected");
    return std::string(text_.substr(start, pos_ - start));
  }

  // A word without consuming it.
  std::string PeekWord() {
    // The result is empty at the end of the text or before a punctuation character, which callers
    // use to notice a missing "end".
    SkipSpace();
    size_t end = pos_;
    while (end < text_.size() && IsWordChar(text_[end])) ++end;
    return std::string(text_.substr(pos_, end - pos_));
  }

  void Byte(uint8_t b) { out_.push_back(b); }
  // Byte by byte: g++ 12 warns falsely about vector range inserts here.
  void Append(std::string_view s) {
    for (const char c : s) out_.push_back(static_cast<uint8_t>(c));
  }
  void Le(uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Short(std::string_view s) {
    if (s.size() > 255) Fail("a name or short string longer than 255 bytes");
    Byte(static_cast<uint8_t>(s.size()));
    Append(s);
  }

  void Object(int depth) {
    if (depth > kMaxDepth) Fail("entries nest too deeply");
    const std::string kind = Word();
    uint8_t flags = 0;
    if (SameWord(kind, "inherited")) flags = 0x01;
    else if (SameWord(kind, "inline")) flags = 0x04;
    else if (!SameWord(kind, "object")) Fail("\"object\", \"inherited\" or \"inline\" expected");
    std::string name;
    if (Peek() != ':') name = Word();
    Expect(':');
    const std::string className = Word();
    bool hasPosition = false;
    int64_t position = 0;
    if (Peek() == '[') {
      ++pos_;
      hasPosition = true;
      position = IntegerText();
      Expect(']');
      flags |= 0x02;
    }
    // Plain objects get no prefix byte. "inherited" with a position of [2] writes F3 02 02, and
    // then the class name goes before the component name, the reverse of the text.
    if (flags) Byte(static_cast<uint8_t>(0xF0 | flags));
    if (hasPosition) Integer(position, 0);
    Short(className);
    Short(name);
    // Properties until a child entry or "end".
    for (;;) {
      const std::string w = PeekWord();
      if (w.empty()) Fail("a property, an entry or \"end\" expected");
      if (SameWord(w, "end") || SameWord(w, "object") || SameWord(w, "inherited") ||
          SameWord(w, "inline")) {
        // "end = 1" or "object = 1" would be properties of those names.
        const size_t save = pos_;
        Word();
        const bool isProperty = Peek() == '=' || Peek() == '.';
        pos_ = save;
        if (!isProperty) break;
      }
      Property(depth);
    }
    // This 0 ends the properties, and the one after the loop ends the child entries; both are
    // written even when there are none.
    Byte(0);
    while (!SameWord(PeekWord(), "end")) {
      if (PeekWord().empty()) Fail("\"end\" expected");
      Object(depth + 1);
    }
    Word();
    Byte(0);
  }

  void Property(int depth) {
    std::string path = Word();
    while (Peek() == '.') {
      ++pos_;
      path += '.';
      path += Word();
    }
    Expect('=');
    Short(path);
    Value(depth);
  }

  int64_t IntegerText() {
    SkipSpace();
    const size_t start = pos_;
    bool negative = false;
    if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) {
      negative = text_[pos_] == '-';
      ++pos_;
    }
    int base = 10;
    if (pos_ < text_.size() && text_[pos_] == '$') {
      base = 16;
      ++pos_;
    }
    const size_t digits = pos_;
    int64_t v = 0;
    while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
      const char c = text_[pos_];
      if (base == 10 && !std::isdigit(static_cast<unsigned char>(c))) break;
      v = v * base + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10));
      if (v > 0xFFFFFFFFll) Fail("an integer out of range");
      ++pos_;
    }
    if (pos_ == digits) {
      pos_ = start;
      Fail("an integer expected");
    }
    // Hexadecimal stands for the 32-bit pattern: $FFFFFFFF becomes -1. Decimal allows 2147483648
    // only so that a minus sign can be applied; without the sign the last range check rejects the
    // number.
    if (base == 16 && v > 0x7FFFFFFF) v = static_cast<int32_t>(static_cast<uint32_t>(v));
    if (base == 10 && v > 0x80000000ll) Fail("an integer out of range");
    v = negative ? -v : v;
    if (v > INT32_MAX || v < INT32_MIN) Fail("an integer out of range");
    return v;
  }

  void Integer(int64_t v, int width) {
    // Width 0 picks the narrowest type: 127 takes 8 bits, 128 takes 16 and 40000 takes 32. So 300
    // is written as 03 2C 01.
    if (width == 0) width = v >= -128 && v <= 127 ? 8 : v >= -32768 && v <= 32767 ? 16 : 32;
    if ((width == 8 && (v < -128 || v > 127)) || (width == 16 && (v < -32768 || v > 32767)))
      Fail("the integer does not fit the width");
    Byte(width == 8 ? 2 : width == 16 ? 3 : 4);
    Le(static_cast<uint32_t>(v), width / 8);
  }

  void Extended(double d) {
    // The 80-bit form: sign and 15-bit exponent (bias 16383), then a 64-bit mantissa with its
    // integer bit.
    uint64_t mantissa = 0;
    uint16_t top = 0;
    if (d != 0) {
      int e = 0;
      const double m = std::frexp(std::fabs(d), &e);  // 0.5 <= m < 1
      // m times 2 to the 64th is at least 2 to the 63rd, so the integer bit is set. For 1.0, frexp
      // gives 0.5 and 1: the mantissa is 0x80 followed by seven zero bytes, and the exponent is 1
      // - 1 + 16383.
      mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
      top = static_cast<uint16_t>(e - 1 + 16383);
    }
    if (std::signbit(d)) top |= 0x8000;
    Byte(vaExtendedCode);
    for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(mantissa >> (8 * i)));
    Le(top, 2);
  }

  std::string QuotedText() {
    std::string s;
    SkipSpace();
    bool any = false;
    // Quoted pieces and byte codes join only when they touch: 'It''s'#10 gives It's and a line
    // feed, five bytes.
    while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
      any = true;
      if (text_[pos_] == '#') {
        ++pos_;
        int v = 0;
        const size_t start = pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
          v = v * 10 + (text_[pos_++] - '0');
          if (v > 255) Fail("a byte code above 255");
        }
        if (pos_ == start) Fail("digits expected after \"#\"");
        s += static_cast<char>(v);
        continue;
      }
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size() || text_[pos_] == '\n') Fail("a string without its closing quote");
        if (text_[pos_] == '\'') {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            s += '\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        s += text_[pos_++];
      }
    }
    if (!any) Fail("a string expected");
    return s;
  }

  void StringValue(const std::string& s, bool isLong) {
    // A short string's length is one byte, so longer text switches to the long form by itself; the
    // L prefix forces that form for any length.
    if (isLong || s.size() > 255) {
      Byte(12);
      Le(static_cast<uint32_t>(s.size()), 4);
      Append(s);
    } else {
      Byte(6);
      Short(s);
    }
  }

  void Value(int depth) {
    if (depth > kMaxDepth) Fail("values nest too deeply");
    const char c = Peek();
    if (c == '\'' || c == '#') {
      StringValue(QuotedText(), false);
    } else if ((c == 'L' || c == 'l') && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
      // L counts as a prefix only with the quote right behind it, so a name such as Left still
      // reaches the word case.
      ++pos_;
      StringValue(QuotedText(), true);
    } else if (c == '-' || c == '+' || c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
      NumberValue();
    } else if (c == '&') {
      // The ampersand writes an identifier in any case: &True gives type 7 with the text True, not
      // type 9.
      ++pos_;
      Byte(7);
      Short(Word());
    } else if (c == '[') {
      ++pos_;
      Byte(11);
      if (Peek() != ']') {
        for (;;) {
          const std::string e = Word();
          if (e.empty()) Fail("an element name expected");
          Short(e);
          if (Peek() != ',') break;
          ++pos_;
        }
      }
      Expect(']');
      Byte(0);
    } else if (c == '(') {
      ++pos_;
      Byte(1);
      while (Peek() != ')') {
        if (Peek() == '\0') Fail("\")\" expected");
        Value(depth + 1);
      }
      ++pos_;
      Byte(0);
    } else if (c == '{') {
      ++pos_;
      // Collected first because the length goes before the data. Peek allows spaces and line
      // breaks between digits, so {0A FF} gives a length of 2 and the bytes 0A FF.
      std::vector<uint8_t> bytes;
      std::string digits;
      while (Peek() != '}') {
        const char h = Peek();
        if (h == '\0') Fail("\"}\" expected");
        if (!std::isxdigit(static_cast<unsigned char>(h))) Fail("hexadecimal digits expected");
        digits += h;
        ++pos_;
        if (digits.size() == 2) {
          bytes.push_back(static_cast<uint8_t>(std::strtoul(digits.c_str(), nullptr, 16)));
          digits.clear();
        }
      }
      if (!digits.empty()) Fail("an odd number of hexadecimal digits");
      ++pos_;
      Byte(10);
      Le(static_cast<uint32_t>(bytes.size()), 4);
      for (const uint8_t b : bytes) Byte(b);
    } else if (c == '<') {
      ++pos_;
      Byte(14);
      while (Peek() != '>') {
        if (!SameWord(Word(), "item")) Fail("\"item\" expected");
        if (Peek() == '[') {
          ++pos_;
          Integer(IntegerText(), 0);
          Expect(']');
        }
        // Each item is the list byte 1, its properties and a 0; a further 0 after the loop ends
        // the collection.
        Byte(1);
        while (!SameWord(PeekWord(), "end")) {
          if (PeekWord().empty()) Fail("\"end\" expected");
          Property(depth + 1);
        }
        Word();
        Byte(0);
      }
      ++pos_;
      Byte(0);
    } else if (IsWordChar(c)) {
      const std::string w = Word();
      if (SameWord(w, "False")) {
        Byte(8);
      } else if (SameWord(w, "True")) {
        Byte(9);
      } else if (SameWord(w, "nil")) {
        Byte(13);
      } else {
        Byte(7);
        Short(w);
      }
    } else {
      Fail("a value expected");
    }
  }

  void NumberValue() {
    SkipSpace();
    // A float has a "." or an exponent among its characters.
    size_t end = pos_;
    if (end < text_.size() && (text_[end] == '-' || text_[end] == '+')) ++end;
    bool isFloat = false;
    // A hexadecimal number is left to IntegerText, as $1E5 would otherwise pass for a float with
    // an exponent.
    if (end < text_.size() && text_[end] != '$') {
      while (end < text_.size() &&
             (std::isdigit(static_cast<unsigned char>(text_[end])) || text_[end] == '.' ||
              text_[end] == 'e' || text_[end] == 'E' ||
              ((text_[end] == '-' || text_[end] == '+') &&
               (text_[end - 1] == 'e' || text_[end - 1] == 'E')))) {
        if (text_[end] == '.' || text_[end] == 'e' || text_[end] == 'E') isFloat = true;
        ++end;
      }
    }
    if (isFloat) {
      const std::string number(text_.substr(pos_, end - pos_));
      char* stop = nullptr;
      const double d = std::strtod(number.c_str(), &stop);
      // The scan takes 1.2.3 whole but strtod stops after 1.2, so the leftover shows the error.
      if (stop != number.c_str() + number.size()) Fail("a malformed number");
      pos_ = end;
      Extended(d);
      return;
    }
    const int64_t v = IntegerText();
    int width = 0;
    if (pos_ < text_.size() && text_[pos_] == ':') {
      ++pos_;
      const std::string w = Word();
      // A fixed width keeps a small number wide: 5:32 writes 04 05 00 00 00, where plain 5 writes
      // 02 05.
      width = w == "8" ? 8 : w == "16" ? 16 : w == "32" ? 32 : -1;
      if (width < 0) Fail("a width of 8, 16 or 32 expected");
    }
    Integer(v, width);
  }

  static constexpr uint8_t vaExtendedCode = 5;

  std::string_view text_;
  std::vector<uint8_t>& out_;
  size_t pos_ = 0;
};

}  // namespace

// Returns whether the text compiled. error is written only on failure, and out is cleared first
// and again on failure, so no partial bytes remain.
bool CompileFormText(std::string_view text, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  try {
    TCompiler(text, out).Run();
    return true;
  } catch (const TTextError& e) {
    error = e.what();
    out.clear();
    return false;
  }
}

}  // namespace qv
