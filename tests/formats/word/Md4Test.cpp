// The MD4 digest against the test suite of its definition, across the block and padding edges.
#include "formats/word/Md4.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

std::string Hex(const TMd4Digest& d) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : d) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

TEST(Md4, DefinitionTestSuite) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"message digest", "d9130a8164549fe818874806e1c7014b"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(Hex(Md4Digest(text.data(), text.size())), digest) << text;
}

}  // namespace
}  // namespace qv
