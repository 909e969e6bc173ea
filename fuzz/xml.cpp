// Parses arbitrary bytes as XML under every combination of the reading switches, then saves
// the tree to memory with and without line breaks: no crash, no hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/word/XML.h"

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
  return 0;
}
