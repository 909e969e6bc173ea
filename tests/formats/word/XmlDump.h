// A one-line picture of an XML tree for comparisons: name[attr=value,...]"text"{children},
// an extension comment marked with "!"; text and values in UTF-8.
#pragma once

#include <string>

#include "formats/word/XML.h"
#include "foundation/CodePages.h"

namespace qv::test {

inline std::string DumpXml(const TXML& node) {
  std::string out = node.IsComment ? "!" + node.Name : node.Name;
  if (node.FirstAttr >= 0) {
    out += '[';
    for (int32_t i = node.FirstAttr; i <= node.LastAttr; ++i) {
      if (i > node.FirstAttr) out += ',';
      out += XmlAttrNames().Strings(i) + "=" + WideToUtf8(XmlAttrValues().Strings(i));
    }
    out += ']';
  }
  if (!node.Text.empty()) out += "\"" + WideToUtf8(node.Text) + "\"";
  if (node.Count() > 0) {
    out += '{';
    for (int32_t i = 0; i < node.Count(); ++i) {
      if (i > 0) out += ',';
      out += DumpXml(*node.Child(i));
    }
    out += '}';
  }
  return out;
}

}  // namespace qv::test
