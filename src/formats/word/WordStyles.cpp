// The stylesheet and the list tables of Word binary documents, and the list reference of a
// paragraph.
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/word/WordReaderState.h"
#include "foundation/ConstTables.h"

namespace qv {

namespace {

// Reads style definitions and list tables from raw byte blocks into the document model, and copies
// a list level's formatting into a paragraph that refers to the list. ReadWordStyles cuts the
// stylesheet into slots and runs ReadWordStyleKind over them for paragraph styles, then for
// character styles, which go to a separate list. ReadWordLists reads the list definitions, then
// builds document lists from the override entries; ReadWordLevel parses levels for both.
// ApplyWordListReference later searches the override numbers recorded on those lists. The methods
// share the reader's Sprms context as working state, so its fields are reset or restored around
// uses.
constexpr int32_t kStiUser = 4094;
constexpr int32_t kNamedStiCount = 91;
constexpr int32_t kIstdNil = 4095;
constexpr size_t kLstfSize = 28;
constexpr size_t kLfoSize = 16;
constexpr size_t kLvlfSize = 28;
constexpr size_t kLfoLvlSize = 8;

// Little-endian, so bytes 34 12 give 0x1234. The uint8_t casts keep a negative char from
// sign-extending into the high byte. There is no bounds check here: callers compare the offset
// with the block first.
uint16_t StyleU16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t StyleU32(const std::string& b, size_t at) {
  return uint32_t{StyleU16(b, at)} | uint32_t{StyleU16(b, at + 2)} << 16;
}

// One STD of the stylesheet: its index (the style number) and its bytes in the block.
struct TStdSlot {
  int32_t Index = 0;
  // Counted from the start of the block and pointing just past the slot's two-byte length word.
  size_t Offset = 0;
  size_t Length = 0;
};

[[noreturn]] void StyleSheetCorrupt() { throw EWordFileError("stylesheet"); }

// The name follows the fixed part of the STD, whose length is base. On return, after lies behind
// the name's terminator; it is not compared with the slot's end here because NextUpx does that
// before it reads.
std::string ReadStyleName(const TWordReader& reader, const std::string& block, const TStdSlot& std_, size_t base,
                          size_t& after) {
  const size_t end = std_.Offset + std_.Length;
  size_t at = std_.Offset + base;
  std::string name;
  if (reader.Word97()) {
    if (at + 2 > end) StyleSheetCorrupt();
    // The low byte alone is the count, so a name has at most 255 units.
    const size_t n = StyleU16(block, at) & 0xFF;
    if (at + 2 + 2 * n > end) StyleSheetCorrupt();
    std::u16string wide;
    for (size_t k = 0; k < n; ++k) wide.push_back(static_cast<char16_t>(StyleU16(block, at + 2 + 2 * k)));
    name = WideToSystem(wide);
    // Skips the count word, the units and a two-byte terminator: with the count at 10 and six
    // units, after becomes 10 + 2 + 12 + 2 = 26.
    after = at + 2 + 2 * n + 2;
  } else {
    if (at + 1 > end) StyleSheetCorrupt();
    const size_t n = static_cast<uint8_t>(block[at]);
    if (at + 1 + n > end) StyleSheetCorrupt();
    name.assign(block, at + 1, n);
    after = at + 1 + n + 1;
  }
  return name.substr(0, name.find('\0'));
}

// The next UPX at or after the offset (at the next even offset from the STD's start): its bytes
// and the offset after it. False when the STD ends first.
bool NextUpx(const std::string& block, const TStdSlot& std_, size_t& at, size_t& upxStart, size_t& upxLength) {
  const size_t end = std_.Offset + std_.Length;
  size_t rel = at - std_.Offset;
  // Evenness is measured from the STD's start, not the block's: with Offset 101 and at 108, rel
  // goes from 7 to 8 and the UPX begins at 109.
  rel += rel & 1;
  at = std_.Offset + rel;
  if (at + 2 > end) return false;
  upxLength = StyleU16(block, at);
  upxStart = at + 2;
  if (upxStart + upxLength > end) StyleSheetCorrupt();
  at = upxStart + upxLength;
  return true;
}

// Styles are created first and filled in afterwards, so a based-on number can be turned into a
// list index wherever that style stands in the file. Kind 1 is paragraph styles and kind 2 is
// character styles.
void ReadWordStyleKind(TWordReader& reader, TStyleList& list, int32_t kind, const std::string& block,
                       const std::vector<TStdSlot>& stds, size_t base) {
  // 1. The creation walk.
  std::vector<std::pair<const TStdSlot*, int32_t>> made;
  for (const TStdSlot& s : stds) {
    // Six bytes cover the three words read below. The second word holds the kind in its low four
    // bits and the based-on number above them: 0x0072 is kind 2 based on style 7.
    if (s.Length < 6 || (StyleU16(block, s.Offset + 2) & 15) != kind) continue;
    auto style = std::make_unique<TStyle>(&list);
    style->SourceNumber = s.Index;
    const int32_t sti = StyleU16(block, s.Offset) & 0xFFF;
    // The limit also keeps the later index into BuiltinStyleNames within 0 to 90.
    if (sti < kNamedStiCount && sti != kStiUser) style->StyleId = sti;
    // The pointers refer to elements of stds, which must therefore not grow or move until the
    // parse walk is over.
    made.emplace_back(&s, list.Add(std::move(style)));
  }
  const TStyleNumberMap numbers(list);
  // 2. The parse walk: twice for paragraph styles, so that a style can use a based-on style
  // that comes later in the file.
  const int32_t walks = kind == 1 ? 2 : 1;
  for (int32_t walk = 0; walk < walks; ++walk) {
    for (const auto& [slot, index] : made) {
      // The format parts are rebuilt from fresh property objects on each walk, so the second walk
      // replaces the first one's result instead of adding to it.
      TStyle& style = list[index];
      const size_t start = slot->Offset;
      const int32_t istdBase = StyleU16(block, start + 2) >> 4;
      style.BasedOn = istdBase == kIstdNil ? -1 : numbers.Find(istdBase);
      // Still the file's style number, unlike BasedOn, which is already a list index.
      // ReadWordStyles calls RemapNextStyles once both kinds are read.
      style.NextStyle = StyleU16(block, start + 4) >> 4;
      size_t at = 0;
      std::string name = ReadStyleName(reader, block, *slot, base, at);
      if (style.StyleId >= 0) {
        name = BuiltinStyleNames[static_cast<size_t>(style.StyleId)];
      } else {
        // Text after the first comma is dropped: "Body,b1" becomes "Body". Without a comma, find
        // returns npos and the whole name stays.
        name = name.substr(0, name.find(','));
      }
      style.Name = name;
      style.DisplayName = name;
      TWordSprmContext& sprms = reader.Sprms;
      const TStyle* basedOn = style.BasedOn >= 0 ? list.Item(style.BasedOn) : nullptr;
      size_t upx = 0, upxLength = 0;
      if (kind == 1) {
        TWordParProps props;
        // A style that names itself as its base is parsed without one, since its own formats are
        // just being built.
        sprms.BasedOn = basedOn == &style ? nullptr : basedOn;
        if (NextUpx(block, *slot, at, upx, upxLength))
          ApplyWordPapx(reinterpret_cast<const uint8_t*>(block.data()) + upx, upxLength, props, sprms, true);
        sprms.BasedOn = nullptr;
        style.ParDiff = props.Par;
        // Set after the property list is applied, so the style's own index wins over whatever the
        // list left there.
        style.ParDiff[paStyle] = index;
      }
      TWordCharProps chars;
      ResetWordCharProps(chars);
      // In a paragraph style this is the second UPX, because the paragraph one has already moved
      // at; in a character style it is the first. If it is missing, the values stay as
      // ResetWordCharProps left them.
      if (NextUpx(block, *slot, at, upx, upxLength))
        ApplyWordChpx(reinterpret_cast<const uint8_t*>(block.data()) + upx, upxLength, chars, sprms);
      style.CharDiff = WordCharFormatPart(chars);
      // A root paragraph style has nothing to inherit a size from, so it gets 20, the same size
      // ComposeWordProps starts from.
      if (kind == 1 && style.BasedOn < 0 && style.CharDiff[caSize] == kMixed) style.CharDiff[caSize] = 20;
    }
  }
  // 3. Character styles: their differences merged along their chains.
  if (kind == 2) {
    // Must come before the merge: a based-on loop has no root from which differences could be
    // resolved.
    BreakBasedOnCycles(list);
    std::vector<TCharFormat> resolved;
    std::vector<TParFormat> unused;
    ResolveStyleListFormats(list, resolved, unused, rsfDifferencesOnly);
    for (int32_t i = 0; i < list.Count(); ++i)
      if (list[i].BasedOn >= 0) list[i].CharDiff = resolved[static_cast<size_t>(i)];
  }
}

// Steps over filler words of 0xFFFFFFFF and stops at the first other word, or when fewer than four
// bytes remain.
void SkipFfWords(const std::string& block, size_t& at) {
  while (at + 4 <= block.size() && StyleU32(block, at) == 0xFFFFFFFFu) at += 4;
}

}  // namespace

// ---- Stylesheet ----

void ReadWordStyles(TWordReader& reader) {
  TDoc& doc = reader.Doc;
  if (!doc.Styles) return;
  TStyleList& styles = *doc.Styles;
  std::string block;
  reader.ReadTableBlock(fib::kStshf, block);
  if (!block.empty()) {
    reader.Context.StylesResolved = false;
    if (block.size() < 2) StyleSheetCorrupt();
    // The header length leaves out its own two bytes. With 18, the slot count is at byte 2, the
    // fixed STD length at byte 4, and the first slot at byte 20. A header too short for a field
    // makes that field 0.
    const size_t cbStshi = StyleU16(block, 0);
    if (2 + cbStshi > block.size()) StyleSheetCorrupt();
    const size_t cstd = cbStshi >= 2 ? StyleU16(block, 2) : 0;
    const size_t base = cbStshi >= 4 ? StyleU16(block, 4) : 0;
    std::vector<TStdSlot> stds;
    size_t at = 2 + cbStshi;
    for (size_t i = 0; i < cstd; ++i) {
      if (at + 2 > block.size()) StyleSheetCorrupt();
      const size_t length = StyleU16(block, at);
      if (at + 2 + length > block.size()) StyleSheetCorrupt();
      // Empty slots are not stored but still use up a number: if slot 1 is empty, the stored
      // indexes run 0, 2, and references by style number stay right.
      if (length > 0) stds.push_back({static_cast<int32_t>(i), at + 2, length});
      at += 2 + length;
    }
    styles.Assign(TStyleList(&doc));
    // Character styles are kept apart from the document's own list; an existing reader list is
    // reused.
    if (!reader.Context.ReaderStyles) reader.Context.ReaderStyles = std::make_unique<TStyleList>(&doc);
    ReadWordStyleKind(reader, styles, 1, block, stds, base);
    ReadWordStyleKind(reader, *reader.Context.ReaderStyles, 2, block, stds, base);
    reader.Sprms.StyleChars.clear();
    reader.Sprms.StylePars.clear();
    if (styles.Count() > 0) {
      RemapNextStyles(reader.Context);
      ResolveStyleInheritance(reader.Context);
    }
  }
  // Guarantees at least one style, with or without a stylesheet. ComposeWordProps falls back to
  // style 0 and depends on it.
  if (styles.Count() == 0) {
    const TStyleList& builtIn = StyleManager().Template();
    if (builtIn.Count() > 0)
      styles.Add(std::make_unique<TStyle>(&styles, builtIn[0]));
    else
      styles.Add(std::make_unique<TStyle>(&styles));
  }
  // Repeated after the fallback style may have been added, so that later lookups work from the
  // finished list.
  reader.Sprms.StyleChars.clear();
  reader.Sprms.StylePars.clear();
  reader.Sprms.ParNumbers.reset();
  reader.Sprms.CharNumbers.reset();
}

// ---- Lists ----

size_t ReadWordLevel(TWordReader& reader, const std::string& block, size_t offset, TListLevel* level) {
  // A level is a 28-byte LVLF, the paragraph properties, the character properties, a unit count
  // and the text. At offset 100 with cbPapx 6, cbChpx 10 and three units, these start at 128, 134
  // and 144, and the returned end is 152.
  if (offset + kLvlfSize > block.size()) throw EWordFileError("list level");
  const size_t cbChpx = static_cast<uint8_t>(block[offset + 24]);
  const size_t cbPapx = static_cast<uint8_t>(block[offset + 25]);
  const size_t papx = offset + kLvlfSize;
  const size_t chpx = papx + cbPapx;
  const size_t text = chpx + cbChpx;
  if (text + 2 > block.size()) throw EWordFileError("list level");
  const size_t cch = StyleU16(block, text);
  const size_t end = text + 2 + 2 * cch;
  if (end > block.size()) throw EWordFileError("list level");
  // Without a level the record is still measured and checked, which lets the caller step over it.
  if (!level) return end;
  level->StartValue = static_cast<int32_t>(StyleU32(block, offset));
  level->NumberFormat = static_cast<uint8_t>(block[offset + 4]);
  const uint8_t flags = static_cast<uint8_t>(block[offset + 5]);
  level->LevelSetting = std::min(flags & 3, 2);
  level->LevelOption2 = (flags >> 2) & 1;
  level->LevelOption1 = (flags >> 3) & 1;
  level->Follow = static_cast<uint8_t>(std::min<int>(static_cast<uint8_t>(block[offset + 15]), 2));
  TWordSprmContext& sprms = reader.Sprms;
  const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
  // Applying the character properties reports picture bullets through these two fields; clearing
  // them keeps the previous level's bullet out of this one.
  sprms.PictureBulletFlag = 0;
  sprms.PictureBulletIndex = 0;
  TWordCharProps chars;
  ApplyWordChpx(bytes + chpx, cbChpx, chars, sprms);
  level->CharFormat = WordCharFormatPart(chars);
  level->HasPictureIndex = static_cast<uint8_t>(sprms.PictureBulletFlag);
  level->PictureIndex = sprms.PictureBulletIndex;
  if (sprms.Tabs) sprms.Tabs->Clear();
  TWordParProps props;
  const TStyle* savedBase = sprms.BasedOn;
  // The level's paragraph properties are read without a base style; the caller's base is put back
  // right after.
  sprms.BasedOn = nullptr;
  ApplyWordParSprmList(bytes + papx, cbPapx, props, sprms, true);
  sprms.BasedOn = savedBase;
  level->ParFormat = props.Par;
  if (level->ParFormat[paTabs] == -1) level->ParFormat[paTabs] = kMixed;
  std::u16string levelText;
  // Text beyond 255 units is dropped, yet end was computed from the full count, so the next record
  // is still found.
  for (size_t k = 0; k < cch && k < 255; ++k) {
    char16_t c = static_cast<char16_t>(StyleU16(block, text + 2 + 2 * k));
    // Units from 0xF000 to 0xF0FF are reduced to their low byte: 0xF0B7 becomes 0xB7.
    if (c >= 0xF000 && c <= 0xF0FF) c = static_cast<char16_t>(c & 0xFF);
    levelText.push_back(c);
  }
  level->Text = std::move(levelText);
  return end;
}

void ReadWordLists(TWordReader& reader) {
  TLoadContext& context = reader.Context;
  TDoc& doc = reader.Doc;
  const uint32_t fcLst = reader.FibU32(fib::kPlcfLst);
  const uint32_t fcLfo = reader.FibU32(fib::kPlfLfo);
  std::string& lst = reader.Lst;
  std::string& lfo = reader.Lfo;
  // The block's length is the distance to the override table, as the levels lie behind the LSTFs:
  // offsets 5000 and 8200 give 3200 bytes. A table that starts earlier gives length 0.
  reader.ReadBlock(*reader.Table, fcLst, static_cast<int32_t>(std::clamp<int64_t>(int64_t{fcLfo} - fcLst, 0, INT32_MAX)),
                   lst);
  reader.ReadTableBlock(fib::kPlfLfo, lfo);
  if (lst.empty() || lfo.empty()) return;
  // The LSTFs, then their levels in order.
  if (lst.size() < 2) throw EWordFileError("list table");
  const size_t count = StyleU16(lst, 0);
  // Levels begin behind the last LSTF, at 58 for two lists. From here at moves through the levels
  // of list after list, so they must be read in LSTF order.
  size_t at = 2 + kLstfSize * count;
  if (at > lst.size()) throw EWordFileError("list table");
  for (size_t i = 0; i < count; ++i) {
    const size_t lstf = 2 + kLstfSize * i;
    auto list = std::make_unique<TAutoList>();
    list->ListId = static_cast<int32_t>(StyleU32(lst, lstf));
    list->Simple = static_cast<uint8_t>(lst[lstf + 26]) & 1;
    const int32_t levels = list->Simple ? 1 : kListLevelCount;
    for (int32_t l = 0; l < levels; ++l) at = ReadWordLevel(reader, lst, at, &list->Levels[static_cast<size_t>(l)]);
    context.ListDefinitions.Add(list.release());
  }
  // The LFOs, then their override data in order.
  if (lfo.size() < 4) throw EWordFileError("list overrides");
  const int64_t lfoCount = static_cast<int32_t>(StyleU32(lfo, 0));
  // Computed in 64 bits so that a large count cannot wrap past the size check.
  if (lfoCount < 0 || 4 + int64_t{kLfoSize} * lfoCount > static_cast<int64_t>(lfo.size()))
    throw EWordFileError("list overrides");
  size_t data = 4 + kLfoSize * static_cast<size_t>(lfoCount);
  // Reads (level given) or steps over (nullptr) one LFOLVL with its LVL.
  auto overrideLevel = [&](TAutoList* list) {
    SkipFfWords(lfo, data);
    if (data + kLfoLvlSize > lfo.size()) throw EWordFileError("list overrides");
    const int32_t startAt = static_cast<int32_t>(StyleU32(lfo, data));
    const uint8_t b4 = static_cast<uint8_t>(lfo[data + 4]);
    data += kLfoLvlSize;
    // The low four bits could name level 15; the cap keeps the index at 8 or below.
    const int32_t levelIndex = std::min(b4 & 15, 8);
    const bool hasStart = (b4 & 0x10) != 0;
    const bool formatting = (b4 & 0x20) != 0;
    TListLevel* level = list ? &list->Levels[static_cast<size_t>(levelIndex)] : nullptr;
    // With b4 = 0x12, level 2 gets just a new start value. If the formatting bit is set too, the
    // start value comes from the LVL that follows.
    if (level && hasStart && !formatting) level->StartValue = startAt;
    if (!formatting) return;
    TListLevel read;
    const size_t lvl = data;
    data = ReadWordLevel(reader, lfo, data, level ? &read : nullptr);
    if (!level) return;
    level->StartValue = read.StartValue;
    level->NumberFormat = read.NumberFormat;
    level->LevelSetting = read.LevelSetting;
    level->LevelOption2 = read.LevelOption2;
    level->Follow = read.Follow;
    // An LVL without character properties leaves the definition's character format and picture
    // bullet in place; the paragraph format and the text below follow the same rule.
    if (static_cast<uint8_t>(lfo[lvl + 24]) != 0) {
      level->CharFormat = read.CharFormat;
      level->HasPictureIndex = read.HasPictureIndex;
      level->PictureIndex = read.PictureIndex;
    }
    if (static_cast<uint8_t>(lfo[lvl + 25]) != 0) level->ParFormat = read.ParFormat;
    if (!read.Text.empty()) level->Text = read.Text;
  };
  // The last definition and the last document list of each id, so that a file of many lists
  // and overrides is read in linear time. Lists the document held before are found by
  // RegisterListParagraph.
  std::unordered_map<int32_t, const TAutoList*> definitions;
  for (int32_t i = 0; i < context.ListDefinitions.Count(); ++i) {
    const auto* d = context.ListDefinitions.GetAs<TAutoList>(i);
    definitions[d->ListId] = d;
  }
  std::unordered_map<int32_t, TAutoList*> made;
  // Taken before the loop, because the lists added there would make the count nonzero.
  const bool earlierLists = doc.Lists.Count() > 0;
  auto shareList = [&](int32_t lsid, int32_t j) {
    if (earlierLists) return RegisterListParagraph(doc, lsid, j);
    const auto found = made.find(lsid);
    if (found == made.end()) return false;
    found->second->OverrideNumbers.push_back(j);
    return true;
  };
  for (int32_t j = 0; j < static_cast<int32_t>(lfoCount); ++j) {
    const size_t entry = 4 + kLfoSize * static_cast<size_t>(j);
    const int32_t lsid = static_cast<int32_t>(StyleU32(lfo, entry));
    const int32_t levelCount = static_cast<uint8_t>(lfo[entry + 12]);
    const auto known = definitions.find(lsid);
    const TAutoList* definition = known == definitions.end() ? nullptr : known->second;
    bool startOverride = false;
    if (definition && levelCount != 0) {
      // Looks ahead with a copy of the cursor, so the override data is still unread when
      // overrideLevel gets to it.
      size_t peek = data;
      SkipFfWords(lfo, peek);
      startOverride = peek + kLfoLvlSize <= lfo.size() && (static_cast<uint8_t>(lfo[peek + 4]) & 0x10) != 0;
    }
    // LFOs without a start override share a list: if entries 0 and 3 name the same id, one list
    // ends up with override numbers 0 and 3. A start override needs a list of its own.
    if (!definition || (!startOverride && shareList(lsid, j))) {
      // Nothing to make: the override records are stepped over, so that the following LFOs
      // read their own.
      for (int32_t k = 0; k < levelCount; ++k) overrideLevel(nullptr);
      continue;
    }
    auto list = std::make_unique<TAutoList>();
    list->Assign(*definition);
    list->ListId = lsid;
    list->OverrideNumbers.push_back(j);
    for (int32_t k = 0; k < levelCount; ++k) overrideLevel(list.get());
    made[lsid] = list.get();
    doc.Lists.Add(list.release());
  }
  context.ListsMerged = true;
}

void ApplyWordListReference(int32_t ilfo, TWordParProps& props, TWordSprmContext& context) {
  if (!context.Doc) return;
  // Paragraphs count LFOs from 1, while OverrideNumbers holds them from 0; a reference of 0 or
  // less leaves the paragraph as it is.
  const int32_t wanted = ilfo - 1;
  if (wanted < 0) return;
  TList& lists = context.Doc->Lists;
  for (int32_t i = lists.Count() - 1; i >= 0; --i) {
    auto* list = lists.GetAs<TAutoList>(i);
    if (std::find(list->OverrideNumbers.begin(), list->OverrideNumbers.end(), wanted) == list->OverrideNumbers.end())
      continue;
    props.Par[paList] = static_cast<int32_t>(list->Handle());
    const int32_t level = list->UsedLevel(props.Par[paListLevel] == kMixed ? 0 : props.Par[paListLevel]);
    const TParFormat& format = list->Levels[static_cast<size_t>(level)].ParFormat;
    for (int32_t a = 0; a < kParAttrCount; ++a) {
      const int32_t v = format[static_cast<size_t>(a)];
      // Values the level leaves open are passed over. Level, nesting and list handle belong to the
      // paragraph and must not be replaced by the level's.
      if (v == kMixed || a == paListLevel || a == paTableNesting || a == paList) continue;
      if (a == paTabs) {
        if (v == -1 || !context.Tabs) continue;
        TTabTable& tabs = *context.Tabs;
        // Tabs are merged rather than replaced: the paragraph's own stops, then the level's,
        // sorted and interned as a new table.
        tabs.Clear();
        if (const TTabTable* own = TabManager().Table(props.Par[paTabs])) tabs.AssignFrom(*own);
        if (const TTabTable* extra = TabManager().Table(v))
          for (int32_t t = 0; t < extra->Count(); ++t) tabs.Add((*extra)[t]);
        tabs.Sort();
        props.Par[paTabs] = TabManager().Intern(tabs);
        continue;
      }
      props.Par[static_cast<size_t>(a)] = v;
    }
    return;
  }
}

}  // namespace qv
