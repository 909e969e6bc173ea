// Puts arbitrary bytes on an in-memory clipboard as another program would, as the text, rich
// text, HTML, locale and file-group formats, and lets the clipboard manager read them: the
// classification, the text format and the text made from it through the code page, the locale,
// the change test, the HTML address; then offers the same bytes as a drop. The first byte
// chooses the formats. No crash, no hang, bounded memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/editing/Clipboard.h"
#include "platform/clipboard/SystemClipboard.h"

using namespace qv::clip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static TMemoryClipboard board;
  static IClipboard* installed = qv::clip::SetClipboard(&board);
  (void)installed;
  static qv::TClipboardManager manager(1);
  const uint8_t choice = data[0];
  const std::vector<uint8_t> bytes(data + 1, data + size);
  const uint32_t formats[] = {CF_TEXT,           CF_UNICODETEXT,          manager.RtfFormat(),
                              manager.HtmlFormat(), manager.FileGroupFormat(), CF_LOCALE};
  std::vector<std::pair<uint32_t, TClipData>> items;
  for (int i = 0; i < 6; ++i)
    if (choice & (1 << i)) items.emplace_back(formats[i], TClipData::FromBytes(bytes));
  board.PutAsOtherProgram(std::move(items));
  if (manager.Open(0)) {
    manager.ClassifyContents();
    manager.TextFormat();
    for (uint32_t f : {CF_TEXT, CF_UNICODETEXT})
      if (const TClipData* d = manager.GetData(f)) (void)d->Bytes.size();
    manager.ClipboardLocale();
    manager.ContentChanged();
    manager.ReadHtmlSourceUrl();
    manager.ClearHtml();
    manager.Close();
  }
  TMemoryDropData drop;
  for (uint32_t f : formats) drop.Add(TFormatEtc{f}, TClipData::FromBytes(bytes));
  manager.SetDropData(&drop);
  if (manager.Open(0)) {
    manager.ClassifyContents();
    manager.PreferredFormat();
    manager.Close();
  }
  manager.SetDropData(nullptr);
  return 0;
}
