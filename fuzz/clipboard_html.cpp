// Reads arbitrary bytes as an "HTML Format" block (the header's offsets checked against it) and
// as the HTML text another program offers; the block made of that text must read back to it
// exactly. No crash, no hang, no read outside the block.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clipboard/SystemClipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fragment;
  if (qv::clip::HtmlFormatFragment(data, size, fragment) && fragment.size() > size) __builtin_trap();
  const std::string text = qv::clip::HtmlTextAsUtf8(data, size);
  const std::string block = qv::clip::MakeHtmlFormat(text);
  std::string back;
  if (!qv::clip::HtmlFormatFragment(reinterpret_cast<const uint8_t*>(block.data()), block.size(), back) ||
      back != text) {
    __builtin_trap();
  }
  return 0;
}
