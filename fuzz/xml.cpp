// Parses arbitrary bytes as XML under every combination of the reading switches, then saves
// the tree to memory with and without line breaks: no crash, no hang. Then streams the
// children of the root's first "b" with a memo of "x" elements under "p" that also keeps the
// plain text of "t" elements as bytes: each block read with the memo's stand-ins (put back by
// what the same bytes parsed to before) and plain texts (widened) must equal the block read
// without the memo, or the target aborts. Last the same stream read from pieces of
// a few bytes through a small window must hand over the same blocks at the same offsets and
// leave the same tree.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/word/XML.h"

namespace {

// A subtree as text; a stand-in as what its bytes parsed to before.
void XmlFuzzDump(const qv::TXML& node, const std::map<std::string, std::string, std::less<>>& seen,
                 std::string& out) {
  if (node.Memo != nullptr) {
    const auto found = seen.find(node.Raw);
    if (found == seen.end()) {
      std::fprintf(stderr, "a stand-in for bytes never parsed\n");
      std::abort();
    }
    out += found->second;
    return;
  }
  out += node.Name;
  out += '[';
  for (int32_t i = node.FirstAttr; node.FirstAttr >= 0 && i <= node.LastAttr; ++i) {
    out += qv::XmlAttrNames().Strings(i);
    out += '=';
    const std::u16string& value = qv::XmlAttrValues().Strings(i);
    out.append(reinterpret_cast<const char*>(value.data()), value.size() * 2);
    out += ';';
  }
  out += ']';
  if (!node.PlainText.empty()) {
    // Text kept as the input's bytes reads as those bytes widened.
    for (const char c : node.PlainText) {
      const char16_t unit = static_cast<uint8_t>(c);
      out.append(reinterpret_cast<const char*>(&unit), 2);
    }
  } else {
    out.append(reinterpret_cast<const char*>(node.Text.data()), node.Text.size() * 2);
  }
  out += node.IsComment ? "!{" : "{";
  for (int32_t i = 0; i < node.Count(); ++i) XmlFuzzDump(*node.Child(i), seen, out);
  out += '}';
}

// Every element with bytes of its own and no stand-in, remembered by its bytes.
void XmlFuzzRemember(const qv::TXML& node, std::map<std::string, std::string, std::less<>>& seen) {
  if (node.Memo != nullptr) return;
  if (!node.Raw.empty()) {
    std::string dump;
    XmlFuzzDump(node, seen, dump);
    seen.emplace(std::string(node.Raw), std::move(dump));
  }
  for (int32_t i = 0; i < node.Count(); ++i) XmlFuzzRemember(*node.Child(i), seen);
}

void XmlFuzzStreamWithMemo(const std::string& bytes) {
  const std::map<std::string, std::string, std::less<>> none;
  std::vector<std::string> plain;
  const qv::TXmlChildSink plainSink = [&](const qv::TXML* block, size_t) {
    plain.emplace_back();
    XmlFuzzDump(*block, none, plain.back());
  };
  {
    qv::TXmlAttrScope attrs;
    qv::ParseXmlStreamed(bytes, "b", &plainSink)->FreeTree();
  }
  std::map<std::string, std::string, std::less<>> seen;
  qv::TXmlMemo memo;
  memo.Elements = {{"p", "x"}};
  memo.PlainText = {"t"};
  memo.Find = [&seen](std::string_view raw) -> const void* {
    const auto found = seen.find(raw);
    return found == seen.end() ? nullptr : &found->second;
  };
  size_t index = 0;
  const qv::TXmlChildSink memoSink = [&](const qv::TXML* block, size_t) {
    std::string dump;
    XmlFuzzDump(*block, seen, dump);
    if (index >= plain.size() || plain[index] != dump) {
      std::fprintf(stderr, "block %zu reads otherwise with the memo\n", index);
      std::abort();
    }
    ++index;
    XmlFuzzRemember(*block, seen);
  };
  {
    qv::TXmlAttrScope attrs;
    qv::ParseXmlStreamed(bytes, "b", &memoSink, &memo)->FreeTree();
  }
  if (index != plain.size()) {
    std::fprintf(stderr, "the memo changed the number of blocks\n");
    std::abort();
  }
}

void XmlFuzzStreamFromPieces(const std::string& bytes) {
  const std::map<std::string, std::string, std::less<>> none;
  std::vector<std::string> handed;
  const qv::TXmlChildSink sink = [&](const qv::TXML* block, size_t offset) {
    handed.push_back(std::to_string(offset) + ":");
    XmlFuzzDump(*block, none, handed.back());
  };
  std::string whole;
  {
    qv::TXmlAttrScope attrs;
    qv::TXML* tree = qv::ParseXmlStreamed(bytes, "b", &sink);
    XmlFuzzDump(*tree, none, whole);
    tree->FreeTree();
  }
  const std::vector<std::string> expected = std::move(handed);
  handed.clear();
  const size_t window = bytes.empty() ? 2 : 2 + static_cast<uint8_t>(bytes[0]) % 64;
  size_t at = 0;
  const qv::TXmlByteSource source = [&](std::string& buffer, size_t max) {
    const size_t n = std::min({max, size_t{3}, bytes.size() - at});
    buffer.append(bytes, at, n);
    at += n;
    return n;
  };
  std::string pieces;
  {
    qv::TXmlAttrScope attrs;
    qv::TXML* tree = qv::ParseXmlStreamedFrom(source, "b", &sink, nullptr, window);
    XmlFuzzDump(*tree, none, pieces);
    tree->FreeTree();
  }
  if (pieces != whole || handed != expected) {
    std::fprintf(stderr, "input read in pieces parses otherwise (window %zu)\n", window);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (int combination = 0; combination < 8; ++combination) {
    qv::TXmlAttrScope attrs;
    qv::XmlTrimText = (combination & 1) != 0;
    qv::XmlTextNodes = (combination & 2) != 0;
    qv::XmlOdfSpaces = (combination & 4) != 0;
    qv::TXML* root = qv::ParseXml(bytes);
    qv::XmlLineBreaks = (combination & 1) != 0;
    if (root != qv::EmptyXmlNode()) root->PreserveSpace = (combination & 2) >> 1;
    (void)root->SaveToBytes("<?xml version=\"1.0\"?>");
    qv::XmlLineBreaks = false;
    root->FreeTree();
  }
  qv::XmlTrimText = qv::XmlTextNodes = qv::XmlOdfSpaces = false;
  const std::string text(bytes);
  for (const bool trim : {false, true}) {
    qv::XmlTrimText = trim;
    XmlFuzzStreamWithMemo(text);
    XmlFuzzStreamFromPieces(text);
  }
  qv::XmlTrimText = false;
  return 0;
}
