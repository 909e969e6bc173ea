/*
 * Keeps a list of named formats as the styles of a private document, loads it from RTF and writes
 * it back. The first call of FormatPalette builds the one shared instance: stored text that looks
 * whole goes through the document reader, and anything else falls back to the RTF resource. Since
 * style 0 is hidden, the methods shift by one between item and style numbers. Adding, deleting and
 * moving set Modified, and StoredValue yields RTF only while that is set. The writer has to be
 * registered before the options are written, as its Save is what stores the palette then.
 */
#include "panels/FormatPalette.h"

#include <algorithm>

#include "document/model/DocFlags.h"
#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "document/model/Styles.h"
#include "foundation/Constant.h"
#include "foundation/FormatText.h"
#include "foundation/Resources.h"
#include "foundation/Settings.h"

namespace qv {

namespace {

constexpr const char* kFormatPaletteValue = "FormatPalette";
constexpr const char* kPalBlankName = "Format name cannot be blank.";
constexpr const char* kPalLongName = "Format name cannot be longer than %d characters.";
constexpr const char* kPalDuplicate =
    "The Format Palette already includes a format with the \"%s\" name.\rPlease choose another name.";

std::unique_ptr<TFormatPalette> gFormatPalette;
TFormatPaletteWriter gPaletteWriter;
bool gWriterRegistered = false;

// Counts UTF-8 characters, not bytes, by skipping continuation bytes (10xxxxxx): "é" takes two
// bytes and counts as 1.
int32_t PalNameLength(const std::string& name) {
  int32_t count = 0;
  for (unsigned char c : name)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string PalResourceText() {
  const TResourceBytes data = ResourceData("FMTPALETTE", "RCDATA");
  return data.Data ? std::string(reinterpret_cast<const char*>(data.Data), static_cast<size_t>(data.Size))
                   : std::string();
}

}  // namespace

bool PaletteRtfLooksWhole(const std::string& rtf) {
  size_t end = rtf.size();
  while (end > 0 && (rtf[end - 1] == '\r' || rtf[end - 1] == '\n' || rtf[end - 1] == ' ' || rtf[end - 1] == '\0')) --end;
  // A closing brace at the end is not enough: in "{\rtf1 a\}" it is escaped text, so the scan
  // below ends at depth 1 and the value is refused.
  if (rtf.compare(0, 5, "{\\rtf") != 0 || end == 0 || rtf[end - 1] != '}') return false;
  int32_t depth = 0;
  for (size_t i = 0; i < end; ++i) {
    const char c = rtf[i];
    if (c == '\\') {
      ++i;  // an escaped brace or backslash is text
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth == 0 && i + 1 < end) return false;  // text after the closing brace
    }
  }
  return depth == 0;
}

TFormatPalette::TFormatPalette()
    : TFormatPalette(SwitchPresent(swDontLoadSettings)
                         ? std::string()
                         : OptionsHolder().ReadStorage().ReadLongString(kFormatPaletteValue, "")) {}

TFormatPalette::TFormatPalette(const std::string& stored) {
  // A value cut short or damaged otherwise gives the built-in palette (the reader would take
  // what it could read of it).
  if (stored.empty() || !PaletteRtfLooksWhole(stored) || !LoadFromMemory(stored)) {
    LoadDefaults();
  } else {
    // An unmodified palette is stored as an empty value, so one that loads counts as modified;
    // left false, the next save would write an empty value over it.
    Modified = true;
  }
}

TFormatPalette::~TFormatPalette() = default;

int32_t TFormatPalette::Count() const {
  const TStyleList* styles = doc_ ? doc_->Styles : nullptr;
  return styles ? std::max(0, styles->Count() - 1) : 0;
}

// The document owns the style, so the pointer must not be kept across DeleteItem, MoveItem or
// LoadFromMemory. Changing the style through it does not set Modified; the caller has to.
TStyle* TFormatPalette::Item(int32_t item) const {
  if (item < 0 || item >= Count()) return nullptr;
  return doc_->Styles->Item(item + 1);
}

bool TFormatPalette::LoadFromMemory(const std::string& rtf) {
  doc_ = std::make_unique<TDoc>(true);
  doc_->SetFlag(dfQuiet, true);
  IDocumentIO* io = DocumentIO();
  TStyleManager& manager = StyleManager();
  const bool suspended = manager.Suspended;
  manager.Suspended = true;  // the palette's styles are taken as they are
  bool loaded = false;
  try {
    loaded = io && io->LoadFromMemory(*doc_, rtf);
  } catch (...) {
    loaded = false;
  }
  // Reached after a load that throws as well, so the shared manager is not left suspended.
  manager.Suspended = suspended;
  if (!loaded) doc_ = std::make_unique<TDoc>(true);
  doc_->Zoom = 100;
  return loaded && doc_->Styles && doc_->Styles->Count() > 0;
}

void TFormatPalette::LoadDefaults() {
  LoadFromMemory(PalResourceText());
  Modified = false;
}

std::string TFormatPalette::StoredValue() const {
  if (!Modified || !doc_) return {};
  std::string out;
  IDocumentIO* io = DocumentIO();
  TDocWriteValues values;
  if (!io || !io->WriteToMemory(*doc_, values, out)) return {};
  return out;
}

void TFormatPalette::Save(TSettingsStorage& store) const { store.WriteLongString(kFormatPaletteValue, StoredValue()); }

int32_t TFormatPalette::AddItem(const TCharFormat* format) {
  TStyleList& list = *doc_->Styles;
  std::string name;
  for (int32_t n = 1;; ++n) {
    name = "Format " + std::to_string(n);
    if (list.FindByName(name) < 0 && list.FindByAlias(name) < 0) break;
  }
  auto style = std::make_unique<TStyle>(&list);
  style->Name = style->DisplayName = name;
  if (format) style->CharDiff = *format;
  const int32_t index = list.Add(std::move(style));
  // The style names itself as the next one; MoveItem goes by this to see which links to renumber.
  list[index].NextStyle = index;
  Modified = true;
  return index - 1;
}

std::string TrimPaletteName(const std::string& name) {
  // Compared as unsigned, so UTF-8 bytes from 0x80 up are not taken for blanks.
  auto blank = [](char c) { return static_cast<uint8_t>(c) <= ' '; };
  size_t end = name.size();
  while (end > 0 && blank(name[end - 1])) --end;
  size_t start = 0;
  while (start < end && blank(name[start])) ++start;
  return name.substr(start, end - start);
}

std::string TFormatPalette::CheckName(const std::string& typed, int32_t item) const {
  const std::string name = TrimPaletteName(typed);
  if (name.empty()) return kPalBlankName;
  if (PalNameLength(name) > kMaxPaletteNameLength) return FormatText(kPalLongName, {kMaxPaletteNameLength});
  auto same = [&name](const std::string& other) {
    const std::string kept = TrimPaletteName(other);
    // The sizes are compared first because std::equal reads as many bytes of name as kept has.
    // Only A to Z are folded, so accented letters must match exactly.
    return kept.size() == name.size() &&
           std::equal(kept.begin(), kept.end(), name.begin(), [](char a, char b) {
             auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
             return fold(a) == fold(b);
           });
  };
  for (int32_t i = 0; i < Count(); ++i) {
    // An item may keep its own name; with item -1 the name is checked against the whole list.
    if (i == item) continue;
    const TStyle& other = *Item(i);
    if (same(other.Name) || same(other.DisplayName)) return FormatText(kPalDuplicate, {name});
  }
  return {};
}

void TFormatPalette::DeleteItem(int32_t item) {
  if (item < 0 || item >= Count()) return;
  doc_->Styles->Delete(item + 1);
  Modified = true;
}

bool TFormatPalette::MoveItem(int32_t item, int32_t step) {
  const int32_t target = item + step;
  if (item < 0 || item >= Count() || target < 0 || target >= Count()) return false;
  // The list is rebuilt in the new order (items are based on nothing, so no index needs
  // renumbering but the next-style and own-index attributes, which Add sets).
  TStyleList& list = *doc_->Styles;
  std::vector<int32_t> order;
  for (int32_t i = 0; i < list.Count(); ++i) order.push_back(i);
  // The two items trade places: with step 2 the item between them stays where it is. Both indexes
  // are at least 1, so style 0 remains at the front.
  std::swap(order[static_cast<size_t>(item + 1)], order[static_cast<size_t>(target + 1)]);
  TStyleList moved(doc_.get());
  for (int32_t from : order) {
    auto style = std::make_unique<TStyle>(&moved, list[from]);
    const int32_t at = moved.Add(std::move(style));
    // A link to the style itself has to follow it: style 2 moved to 3 gets NextStyle 3.
    if (list[from].NextStyle == from) moved[at].NextStyle = at;
  }
  list.Assign(moved);
  Modified = true;
  return true;
}

int32_t TFormatPalette::FindHotKey(uint32_t key) const {
  // 0 stands for no hot key and would otherwise match the first item without one.
  if (key == 0) return -1;
  for (int32_t i = 0; i < Count(); ++i)
    if (Item(i)->HotKey == key) return i;
  return -1;
}

TFormatPalette& FormatPalette() {
  if (!gFormatPalette) gFormatPalette = std::make_unique<TFormatPalette>();
  return *gFormatPalette;
}

TFormatPalette* FormatPaletteIfMade() { return gFormatPalette.get(); }

void FreeFormatPalette() { gFormatPalette.reset(); }

void TFormatPaletteWriter::Save(TSettingsStorage& store) {
  TFormatPalette* palette = FormatPaletteIfMade();
  // With no palette made, an ordinary save writes nothing and leaves the stored value as it was.
  if (!palette && ((OptionsHolder().StateFlags() & TOptionsHolder::kWritingIniFile) || SwitchPresent(swShutDown)))
    palette = &FormatPalette();
  if (palette) palette->Save(store);
}

void RegisterFormatPaletteWriter() {
  if (gWriterRegistered) return;
  gWriterRegistered = true;
  OptionsHolder().RegisterWriter(TSettingsWriterPoint::AfterBinaryValues, gPaletteWriter);
}

void UnregisterFormatPaletteWriter() {
  if (!gWriterRegistered) return;
  gWriterRegistered = false;
  if (OptionsHolderExists()) OptionsHolder().UnregisterWriter(gPaletteWriter);
}

}  // namespace qv
