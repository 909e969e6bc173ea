/*
 * Reads a container made of a 32-bit magic number followed by named, length-prefixed elements.
 * Opening indexes only the element headers; data is fetched on demand through the plugin's single
 * stream. Elements keep a pointer to their plugin, so they must not be used after it is destroyed
 * or reopened.
 */
#include "foundation/DataPlugin.h"

#include <limits>

#include "foundation/Exceptions.h"
#include "foundation/FileNames.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramFolders.h"

namespace qv {

namespace {

// Assembles the bytes lowest first, whatever the machine's byte order: 7, 0, 0, 0 gives 7.
uint32_t ReadU32(TStream& stream) {
  uint8_t b[4];
  stream.ReadExact(b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

void TDPElement::SeekData() const { Plugin->Stream()->MoveToPosition(DataStart); }

// The buffer must have room for DataSize() bytes. Seeking first is essential because all elements
// share one stream position.
int32_t TDPElement::ReadData(void* buffer) const {
  SeekData();
  return Plugin->Stream()->Read(buffer, DataSize());
}

std::string TDPElement::ReadDataString() const {
  std::string text(size_t(DataSize()), '\0');
  SeekData();
  if (!text.empty()) Plugin->Stream()->ReadExact(text.data(), DataSize());
  return text;
}

// The length counts everything after itself. At p = 4, a two-letter name with 3 data bytes has
// length 2 + 2 + 3 = 7, so data runs from 12 to 15, where the next element starts.
TDPElementList::TDPElementList(int32_t start, int32_t end, TDataPlugin* plugin)
    : plugin_(plugin) {
  TStream& stream = *plugin->Stream();
  // Held in 64 bits because p + 4 + length can exceed the 32-bit range.
  int64_t p = start;
  const int64_t last = end;
  while (p < last) {
    // The length field, the kind and the name length must lie inside the range.
    if (last - p < 4) throw EAbort();
    stream.MoveToPosition(int32_t(p));
    const int64_t length = ReadU32(stream);
    const int64_t dataEnd = p + 4 + length;
    if (dataEnd > last) throw EAbort();
    auto element = std::make_unique<TDPElement>();
    element->Plugin = plugin;
    TDPElement& e = *element;
    items_.push_back(std::move(element));
    if (length < 2) throw EAbort();
    uint8_t head[2];
    stream.ReadExact(head, 2);
    e.Kind = head[0];
    const int64_t n = head[1];
    if (n > length - 2) throw EAbort();
    e.Name.resize(size_t(n));
    if (n) stream.ReadExact(e.Name.data(), int32_t(n));
    e.DataStart = int32_t(p + 6 + n);
    e.DataEnd = int32_t(dataEnd);
    p = dataEnd;
  }
}

// The match is case-sensitive and the first of equal names wins. The list keeps ownership of the
// result.
TDPElement* TDPElementList::FindElement(const std::string& name) const {
  for (const auto& e : items_)
    if (e->Name == name) return e.get();
  return nullptr;
}

std::string TDPElementList::ReadString(const std::string& name,
                                       const std::string& defaultValue) const {
  const TDPElement* e = FindElement(name);
  return e ? e->ReadDataString() : defaultValue;
}

// Elements go first because they read through the stream.
TDataPlugin::~TDataPlugin() {
  elements_.reset();
  stream_.reset();
}

// The caller must have set stream_ and cleared elements_. Parsing starts at 4, just past the magic
// number.
bool TDataPlugin::ReadTopLevel(uint32_t magic) {
  try {
    TStream& stream = *stream_;
    const int32_t size = stream.TotalSize();
    stream.MoveToPosition(0);
    if (size < 4 || ReadU32(stream) != magic) return false;
    elements_ = std::make_unique<TDPElementList>(4, size, this);
    return true;
  } catch (const Exception&) {
    elements_.reset();
    return false;
  }
}

// Old contents are dropped first, so a failed open never leaves the previous plugin's elements
// visible.
bool TDataPlugin::Open(const std::string& fileName, uint32_t magic) {
  fileName_ = fileName;
  elements_.reset();
  stream_.reset();
  for (;;) {
    try {
      stream_ = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
      break;
    } catch (const Exception&) {
      const int32_t answer = ShowMessageBox(
          FormatText("Cannot open file \"%s\".", {fileName}), mkError, kButtonsRetryCancel);
      if (answer != mrRetry) return false;
    }
  }
  if (ReadTopLevel(magic)) return true;
  ShowError(FormatText("File \"%s\" is not a valid data plugin", {fileName}));
  return false;
}

// Sizes above the int32_t range are refused because stream positions are 32-bit. Unlike Open,
// failure shows no message.
bool TDataPlugin::OpenBytes(const uint8_t* data, size_t size, uint32_t magic) {
  fileName_.clear();
  elements_.reset();
  if (size > size_t(std::numeric_limits<int32_t>::max())) return false;
  stream_ = std::make_unique<TResourceStream>(data, int32_t(size));
  return ReadTopLevel(magic);
}

// When neither place has the file, the original name is returned, so a later error message shows
// the path that was asked for.
std::string ResolveDataPluginPath(const std::string& fileName) {
  if (FileExistsPlain(fileName)) return fileName;
  const std::string other = ProgramFolder(4) + ExtractFileNamePart(fileName);
  if (FileExistsPlain(other)) return other;
  return fileName;
}

}  // namespace qv
