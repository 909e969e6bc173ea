// Parses arbitrary bytes as XML under every combination of the reading switches, then saves
// the tree to memory with and without line breaks: no crash, no hang. Then streams the
// children of the root's first "b" with a memo of "x" elements under "p" that also keeps the
// plain text of "t" elements as bytes: each block read with the memo's stand-ins (put back by
// what the same bytes parsed to before) and plain texts (widened) must equal the block read
// without the memo, or the target aborts. Last the same stream read from pieces of
// a few bytes through a small window must hand over the same blocks at the same offsets and
// leave the same tree. And the same input read step by step (TXmlPull) from those pieces,
// entering, capturing or completing each element by turns chosen by the input's bytes, must
// see the blocks the stream hands over, and drop every attribute it read.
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

// An element the step-by-step reader found, read the way turn picks, as XmlFuzzDump writes it.
void XmlFuzzPullChild(qv::TXmlPull& pull, const std::string& bytes, size_t& turn, std::string& out) {
  const std::map<std::string, std::string, std::less<>> none;
  const uint8_t way = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[turn++ % bytes.size()]) % 3;
  if (way == 0 || pull.ChildMemoNamed()) {
    qv::TXML* captured = pull.Capture();
    XmlFuzzDump(*captured, none, out);
    pull.Release(captured);
    return;
  }
  pull.Enter();
  if (way == 2) {
    pull.Complete();
    XmlFuzzDump(*pull.Current(), none, out);
    if (pull.Next() != qv::TXmlPull::xpEnd) {
      std::fprintf(stderr, "a completed element has a further step\n");
      std::abort();
    }
    pull.Leave();
    return;
  }
  const bool ahead = pull.HasChildAhead("x");
  bool met = false;
  std::string children;
  for (;;) {
    const qv::TXmlPull::TStep step = pull.Next(true);
    if (step == qv::TXmlPull::xpEnd) break;
    if (step == qv::TXmlPull::xpItem) {
      XmlFuzzDump(*pull.Item(), none, children);
      pull.Release(pull.Item());
      continue;
    }
    met = met || pull.Name() == "x";
    XmlFuzzPullChild(pull, bytes, turn, children);
  }
  if (ahead != met) {
    std::fprintf(stderr, "the look ahead for a child saw otherwise\n");
    std::abort();
  }
  // The element with the children as they were written when they came.
  const qv::TXML* node = pull.Current();
  qv::TXML head;
  head.Name = node->Name;
  head.Text = node->Text;
  head.PlainText = node->PlainText;
  head.FirstAttr = node->FirstAttr;
  head.LastAttr = node->LastAttr;
  head.IsComment = node->IsComment;
  XmlFuzzDump(head, none, out);
  out.insert(out.size() - 1, children);
  pull.Leave();
}

void XmlFuzzPull(const std::string& bytes) {
  const std::map<std::string, std::string, std::less<>> none;
  std::vector<std::string> expected;
  const qv::TXmlChildSink sink = [&](const qv::TXML* block, size_t) {
    expected.emplace_back();
    XmlFuzzDump(*block, none, expected.back());
  };
  qv::TXmlMemo memo;
  memo.Elements = {{"p", "x"}};
  memo.PlainText = {"t"};
  memo.Find = [](std::string_view) -> const void* { return nullptr; };
  bool container = false;
  {
    qv::TXmlAttrScope attrs;
    qv::TXML* tree = qv::ParseXmlStreamed(bytes, "b", &sink, &memo);
    container = tree->FindChild("b") != qv::EmptyXmlNode();
    tree->FreeTree();
  }
  const size_t window = bytes.empty() ? 2 : 2 + static_cast<uint8_t>(bytes[bytes.size() - 1]) % 64;
  size_t at = 0;
  const qv::TXmlByteSource source = [&](std::string& buffer, size_t max) {
    const size_t n = std::min({max, size_t{5}, bytes.size() - at});
    buffer.append(bytes, at, n);
    at += n;
    return n;
  };
  qv::TXmlAttrScope attrs;
  qv::TXmlPull pull(source, &memo, window);
  if (pull.Open("b") != container) {
    std::fprintf(stderr, "the step-by-step reader finds the container otherwise\n");
    std::abort();
  }
  if (!container) return;
  const int32_t opened = qv::XmlAttrValues().GetCount();
  std::vector<std::string> pulled;
  size_t turn = 0;
  for (;;) {
    const qv::TXmlPull::TStep step = pull.Next();
    if (step == qv::TXmlPull::xpEnd) break;
    pulled.emplace_back();
    if (step == qv::TXmlPull::xpItem) {
      XmlFuzzDump(*pull.Item(), none, pulled.back());
      pull.Release(pull.Item());
    } else {
      XmlFuzzPullChild(pull, bytes, turn, pulled.back());
    }
    if (qv::XmlAttrValues().GetCount() != opened || qv::XmlAttrNames().GetCount() != opened) {
      std::fprintf(stderr, "a step left attributes behind\n");
      std::abort();
    }
  }
  pull.Leave();
  if (pulled != expected) {
    std::fprintf(stderr, "the input read step by step reads otherwise (window %zu)\n", window);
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
    XmlFuzzPull(text);
  }
  qv::XmlTrimText = false;
  return 0;
}
