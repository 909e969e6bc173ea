/*
 * Checks CompileFormText, which turns the text of a form into its binary form or reports an error.
 * Valid texts are compared byte for byte, first one value at a time inside a fixed one-property
 * object, then with nested objects. Faulty texts must return false, give a message and leave no
 * output.
 */
#include "foundation/FormText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

using TBytes = std::vector<uint8_t>;

// The description of "object A: B" with one property P of the given value.
TBytes WithValue(const TBytes& value) {
  // After the four signature bytes come names, each behind a length byte: the class B first, then
  // the object A, although the text has them the other way round, then the property P. That makes
  // ten bytes, so the value starts at index 10.
  TBytes b = {'T', 'P', 'F', '0', 1, 'B', 1, 'A', 1, 'P'};
  b.insert(b.end(), value.begin(), value.end());
  // The first zero ends the properties, the second the child objects.
  b.insert(b.end(), {0, 0});
  return b;
}

TEST(FormText, EachValueHasItsOneBinaryForm) {
  struct TCase {
    const char* value;
    TBytes bytes;
  };
  // The first byte tells the kind of value, and integers follow with the low byte first: 128 does
  // not fit a signed byte, so it becomes 3, 0x80, 0. In the last row 2, 2 is the item index, 1
  // opens the item, and the two zeros close the item and the collection.
  const TCase cases[] = {
      {"5", {2, 5}},
      {"-128", {2, 0x80}},
      {"128", {3, 0x80, 0}},
      {"-32769", {4, 0xFF, 0x7F, 0xFF, 0xFF}},
      {"5:32", {4, 5, 0, 0, 0}},
      {"5:16", {3, 5, 0}},
      {"$FFFFFFFF", {2, 0xFF}},  // the 32-bit pattern of -1, in the smallest width
      {"$FFFFFFFF:32", {4, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"1.5", {5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}},
      {"'it''s'", {6, 4, 'i', 't', '\'', 's'}},
      {"'a'#13#10'b'", {6, 4, 'a', 13, 10, 'b'}},
      {"L'ab'", {12, 2, 0, 0, 0, 'a', 'b'}},
      {"clRed", {7, 5, 'c', 'l', 'R', 'e', 'd'}},
      {"&true", {7, 4, 't', 'r', 'u', 'e'}},
      {"False", {8}},
      {"TRUE", {9}},
      {"nil", {13}},
      {"{0aFF}", {10, 2, 0, 0, 0, 0x0A, 0xFF}},
      {"[a, bc]", {11, 1, 'a', 2, 'b', 'c', 0}},
      {"[]", {11, 0}},
      {"(1 'x')", {1, 2, 1, 6, 1, 'x', 0}},
      {"< item [2] Q = 1 end >", {14, 2, 2, 1, 1, 'Q', 2, 1, 0, 0}},
  };
  for (const TCase& c : cases) {
    TBytes out;
    std::string error;
    ASSERT_TRUE(CompileFormText(std::string("object A: B\n P = ") + c.value + "\nend", out, error))
        << c.value << ": " << error;
    EXPECT_EQ(out, WithValue(c.bytes)) << c.value;
  }
}

TEST(FormText, EntriesAndTheirPrefixes) {
  TBytes out;
  std::string error;
  ASSERT_TRUE(CompileFormText("object A: B // the root\n"
                              "  X.Y = 1\n"
                              "  inherited C: D\n  end\n"
                              "  object E: F [2]\n  end\n"
                              "  inline G: H\n  end\n"
                              "end\n",
                              out, error))
      << error;
  // The root's property list is closed by a zero before its children start. A child begins with a
  // prefix byte if it is inherited (0xF1), indexed (0xF2, followed by the integer 2) or inline
  // (0xF4); the plain root has none.
  const TBytes expected = {'T', 'P', 'F', '0', 1, 'B', 1, 'A', 3, 'X', '.', 'Y', 2, 1, 0,
                           0xF1, 1, 'D', 1, 'C', 0, 0,
                           0xF2, 2, 2, 1, 'F', 1, 'E', 0, 0,
                           0xF4, 1, 'H', 1, 'G', 0, 0,
                           0};
  EXPECT_EQ(out, expected);
  // A string over 255 bytes is long.
  ASSERT_TRUE(CompileFormText("object A: B\n P = '" + std::string(300, 'x') + "'\nend", out, error));
  // Index 10 is the kind byte of the value; 300 would not fit the one-byte length of a short
  // string.
  EXPECT_EQ(out[10], 12);
}

TEST(FormText, MistakesNameTheirLine) {
  struct TCase {
    const char* text;
    const char* error;
  };
  const TCase cases[] = {
      {"object A: B\n P = 'open\nend", "line 2: a string without its closing quote"},
      {"object A: B\n P = 5:12\nend", "line 2: a width of 8, 16 or 32 expected"},
      {"object A: B\n P = 300:8\nend", "line 2: the integer does not fit the width"},
      {"object A: B\n P = 99999999999\nend", "line 2: an integer out of range"},
      {"object A: B\n P = {0}\nend", "line 2: an odd number of hexadecimal digits"},
      {"object A: B\n P = {0", "\"}\" expected"},
      {"object A: B\n P = #300\nend", "a byte code above 255"},
      {"object A: B\n P = 1\n", "\"end\" expected"},
      {"thing A: B\nend", "line 1: \"object\", \"inherited\" or \"inline\" expected"},
      {"object A: B\nend\nend", "line 3: text after the last \"end\""},
      {"object A: B\n P = ?\nend", "line 2: a value expected"},
  };
  for (const TCase& c : cases) {
    TBytes out;
    std::string error;
    EXPECT_FALSE(CompileFormText(c.text, out, error)) << c.text;
    // A substring is enough, so rows without "line" in their text do not pin the position.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
}  // namespace qv
