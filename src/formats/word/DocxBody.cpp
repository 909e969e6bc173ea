// The DOCX reader's body: blocks, paragraphs, runs, text, symbols, breaks, simple and complex
// fields, hyperlinks and bookmarks.
#include "formats/word/DocxBody.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document/editing/EditServices.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "document/structure/FieldIndex.h"
#include "formats/rtf/LoadInput.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/word/Zip.h"
#include "foundation/CodePages.h"
#include "foundation/Constant.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatText.h"

namespace qv {

namespace {

// Two ranges of attribute numbers, so the test depends on the order of the ca constants.
// BeginParagraphWith and EmitRunFormat use it to reduce a style's value for such an attribute to
// plain on or off.
bool DocxBodyIsToggle(int32_t attr) {
  return (attr >= caBold && attr <= caDoubleStrike) || (attr >= caSmallCaps && attr <= caEngrave);
}

// A missing attribute and an empty one both come back as an empty string; callers that must tell
// them apart have to ask GetAttr themselves.
std::u16string DocxBodyAttrW(const TXML* element, std::string_view name) {
  std::u16string value;
  element->GetAttr(name, value);
  return value;
}

// Switches the special characters' fallback on for one split.
class TDocxSpecialFallbackScope {
 public:
  // The switch is a global. The old value is kept instead of assuming false, so scopes can nest,
  // and the destructor puts it back even when the split throws.
  TDocxSpecialFallbackScope() : previous_(SpecialCharsUseFallback) { SpecialCharsUseFallback = true; }
  ~TDocxSpecialFallbackScope() { SpecialCharsUseFallback = previous_; }
  TDocxSpecialFallbackScope(const TDocxSpecialFallbackScope&) = delete;
  TDocxSpecialFallbackScope& operator=(const TDocxSpecialFallbackScope&) = delete;

 private:
  bool previous_;
};

// Whether the split by code page makes of any text of ASCII units from 32 to 127 one code
// page 1252 run of the units' own bytes (asked of the split once, over all those units).
bool DocxBodyPlainIsItself() {
  // A function-local static: the split is asked at the first call and the answer is kept for the
  // rest of the run. ReadTextOf takes its short path for plain text on the strength of this
  // answer.
  static const bool itself = [] {
    std::u16string units;
    std::string expected;
    for (char16_t u = 32; u < 128; ++u) {
      units += u;
      expected += static_cast<char>(u);
    }
    std::string bytes(units.size(), '\0');
    std::vector<int32_t> ends;
    std::vector<uint32_t> pages;
    {
      // The fallback must be on here as it is for the real split in ReadTextOf; otherwise the
      // answer would describe a different split.
      TDocxSpecialFallbackScope fallback;
      SplitByCodePage(units.data(), bytes.data(), static_cast<int32_t>(units.size()), ends, pages);
    }
    return bytes == expected && ends.size() == 1 && pages.size() == 1 && pages[0] == 1252;
  }();
  return itself;
}

// Whether every value of the run's format is set and the one written (asked twice for most
// runs: four values at a time where the processor allows).
bool DocxFormatWritten(const TCharFormat& run, const TCharFormat& written) {
  // Both loops share this index: the vector loop takes whole groups of four, the plain loop the
  // remainder, or the whole format where SSE2 is absent. A kMixed value in the run counts as not
  // written, even if the written format holds kMixed too.
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i mixed = _mm_set1_epi32(kMixed);
  __m128i bad = _mm_setzero_si128();
  for (; i + 4 <= run.size(); i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.data() + i));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(written.data() + i));
    // Lanes equal to kMixed, or (all ones against equal lanes) unequal to the written value.
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi32(v, mixed), _mm_xor_si128(_mm_cmpeq_epi32(v, w), _mm_set1_epi32(-1))));
  }
  if (_mm_movemask_epi8(bad) != 0) return false;
#endif
  for (; i < run.size(); ++i)
    if (run[i] == kMixed || run[i] != written[i]) return false;
  return true;
}

// Sets the run's unset values to the base's; the attributes whose values then differ from the
// written ones, one bit each (bit a for attribute a).
uint32_t DocxFillFromBase(TCharFormat& run, const TCharFormat& base, const TCharFormat& written) {
  // The result has one bit per attribute, so more than 32 attributes would not fit.
  static_assert(kCharAttrCount <= 32);
  uint32_t differ = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i mixed = _mm_set1_epi32(kMixed);
  for (; i + 4 <= run.size(); i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.data() + i));
    const __m128i unset = _mm_cmpeq_epi32(v, mixed);
    // SSE2 has no blend instruction, so the mask picks the lanes: the base's value where the run's
    // is unset, the run's own elsewhere.
    v = _mm_or_si128(_mm_and_si128(unset, _mm_loadu_si128(reinterpret_cast<const __m128i*>(base.data() + i))),
                     _mm_andnot_si128(unset, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(run.data() + i), v);
    const __m128i same = _mm_cmpeq_epi32(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(written.data() + i)));
    // The move mask has a 1 for each equal lane, so it is inverted and cut to four bits. With i =
    // 8 and lanes 1 and 3 different, the mask is 5, the inverse 10, and bits 9 and 11 are set.
    differ |= static_cast<uint32_t>(~_mm_movemask_ps(_mm_castsi128_ps(same)) & 15) << i;
  }
#endif
  for (; i < run.size(); ++i) {
    if (run[i] == kMixed) run[i] = base[i];
    if (run[i] != written[i]) differ |= uint32_t{1} << i;
  }
  return differ;
}

}  // namespace

// The limit on what the read may produce grows with the package: the uncompressed sizes of its
// files times a factor, plus a fixed allowance. Without a package the allowance alone is the
// limit. CountOutput enforces it.
TDocxBody::TDocxBody(TDocxReader& reader) : R(reader), Context(reader.Context), Doc(reader.Doc) {
  int64_t packageSize = 0;
  if (Context.Zip)
    for (int32_t i = 0; i < Context.Zip->Count(); ++i) packageSize += Context.Zip->File(i).UncompressedSize;
  outputLimit_ = packageSize * kDocxOutputFactor + kDocxOutputAllowance;
}

// Reading continues in the document's last paragraph, which is made first if there is none. The
// written format starts at the program's defaults while the base is the document's own default, so
// the first EmitRunFormat writes tags for the values in which the two differ.
void TDocxBody::StartBody() {
  if (!Context.CurrentParagraph) {
    if (Doc.ParCount() == 0) AppendReaderParagraph(Context, Context.DefaultParFormat);
    Context.CurrentParagraph = Doc.Par(Doc.ParCount() - 1);
  }
  S.WrittenFormat = DefaultCharFormat();
  S.ParagraphBaseFormat = Context.DefaultCharFormat;
  S.RunFormat = S.ParagraphBaseFormat;
  // Relation ids are looked up in the current part, so it has to be the main one before a body
  // element is read.
  R.CurrentPart = R.MainPart;
}

// Fields and bookmarks without an end are closed here. The index holds positions in the list of
// open fields, which mean nothing after that, so it is emptied; ReadBookmarkEnd takes a mark
// missing from it as already closed.
void TDocxBody::EndBody() {
  CloseOpenFields(Context);
  openIndex_.clear();
}

// The variant for a body that is already a complete tree; ReadStreamedBody does the same work
// block by block while the XML is being parsed.
void TDocxBody::ReadBody(const TXML* body) {
  StartBody();
  ReadDocxBlock(body, true);
  EndBody();
}

// The parser passes each finished block to the sink, which reads it into the document at once, so
// the body needs no complete tree. The memo lets property blocks with the same bytes as an earlier
// one be applied from their kept result instead of being read again.
void TDocxBody::ReadStreamedBody(const TXmlByteSource& source, size_t bytes) {
  StartBody();
  IEditShell* shell = LoadProgressShown() ? EditShell() : nullptr;
  // At least 1, because the progress formula divides by it.
  const auto total = static_cast<int64_t>(std::max<size_t>(bytes, 1));
  TXmlMemo memo;
  memo.Elements = {{"w:r", "w:rPr"}, {"w:p", "w:pPr"}};
  memo.PlainText = {"w:t"};
  // The parser sees the entry as an untyped pointer. It comes back as the Memo of the property
  // node, where ReadRunPropertiesKept and BeginParagraph cast it to TDocxMemoEntry again, so the
  // types on both sides must stay the same.
  memo.Find = [this](std::string_view bytes) -> const void* { return FindMemo(bytes); };
  const TXmlChildSink sink = [&](const TXML* block, size_t offset) {
    ReadDocxElement(block);
    // The loader's bar counts the file's bytes: the bytes of document.xml read so far move it.
    if (shell && Context.FileSize > 0)
      shell->SetProgress(static_cast<int32_t>(
          std::min<int64_t>(Context.FileSize * std::min<int64_t>(static_cast<int64_t>(offset), total) / total,
                            INT32_MAX)));
  };
  TXML* tree = ParseXmlStreamedFrom(source, kDocxBody, &sink, &memo);
  tree->FreeTree();
  // The recent list points at entries that the map owns, so the two are emptied together; a
  // pointer left in the list would be followed by the next FindMemo. Resetting the byte count
  // gives the next body the full budget.
  recentMemo_.fill({});
  memo_.clear();
  memoBytes_ = 0;
  EndBody();
}

// ---- The property memo ----

namespace {

// Eight bytes near a block's end, where its last property is (0 for a block too short): with
// the size, what tells most recent blocks apart before their bytes are compared.
uint64_t DocxMemoTail(std::string_view bytes) {
  // Takes the first eight of the last sixteen bytes, since the last eight of a run's block are
  // just its closing tag "</w:rPr>". In a block of 40 bytes these are bytes 24 to 31. Copying them
  // with memcpy avoids an unaligned read.
  uint64_t tail = 0;
  if (bytes.size() >= 16) std::memcpy(&tail, bytes.data() + bytes.size() - 16, sizeof tail);
  return tail;
}

}  // namespace

const TDocxMemoEntry* TDocxBody::FindMemo(std::string_view bytes) const {
  // A run's block mostly repeats one of those met shortly before: they are compared first,
  // the last found first, which spares hashing the bytes (a bounded number of comparisons,
  // whatever the input).
  const size_t size = bytes.size();
  const uint64_t tail = DocxMemoTail(bytes);
  // Entries are put in at the front and shift the others back, so the list has no gaps and the
  // first empty slot ends the search.
  for (size_t k = 0; k < recentMemo_.size() && recentMemo_[k].Entry != nullptr; ++k) {
    const TDocxRecentMemo& recent = recentMemo_[k];
    // The size is compared first, which also keeps memcmp within both blocks.
    if (recent.Size != size || recent.Tail != tail || std::memcmp(recent.Entry->Bytes.data(), bytes.data(), size) != 0)
      continue;
    // Copied before the shift, because the reference names slot k and the shift overwrites it.
    // With A, B, C, D and a hit on C, A and B move back one slot and C goes to the front: C, A, B,
    // D.
    const TDocxRecentMemo found = recent;
    std::copy_backward(recentMemo_.begin(), recentMemo_.begin() + static_cast<ptrdiff_t>(k),
                       recentMemo_.begin() + static_cast<ptrdiff_t>(k) + 1);
    recentMemo_[0] = found;
    return found.Entry;
  }
  const auto found = memo_.find(bytes);
  if (found == memo_.end()) return nullptr;
  // The last recent entry drops out of the short list but stays in the map, so it can still be
  // found by its bytes.
  std::copy_backward(recentMemo_.begin(), recentMemo_.end() - 1, recentMemo_.end());
  recentMemo_[0] = {size, tail, found->second.get()};
  return recentMemo_[0].Entry;
}

// Here the end of the block is not known: the input runs on past it. So each recent entry supplies
// its own size and is compared with the start of the input. The map is not asked, since hashing
// needs the exact bytes of the block. A hit moves to the front as in FindMemo.
const TDocxMemoEntry* TDocxBody::RecentMemoAt(std::string_view input) const {
  for (size_t k = 0; k < recentMemo_.size() && recentMemo_[k].Entry != nullptr; ++k) {
    const TDocxRecentMemo& recent = recentMemo_[k];
    // The eight bytes near the end first (as DocxMemoTail takes them), then the rest.
    if (recent.Size > input.size() || DocxMemoTail(input.substr(0, recent.Size)) != recent.Tail ||
        std::memcmp(recent.Entry->Bytes.data(), input.data(), recent.Size) != 0)
      continue;
    const TDocxRecentMemo found = recent;
    std::copy_backward(recentMemo_.begin(), recentMemo_.begin() + static_cast<ptrdiff_t>(k),
                       recentMemo_.begin() + static_cast<ptrdiff_t>(k) + 1);
    recentMemo_[0] = found;
    return found.Entry;
  }
  return nullptr;
}

// When the entry count or byte budget is used up, the entry is simply let go. Callers have applied
// the properties already, so that costs time later but changes nothing in the document.
void TDocxBody::KeepMemo(std::unique_ptr<TDocxMemoEntry> entry) {
  if (memo_.size() >= kDocxMemoMaxEntries || memoBytes_ + entry->Bytes.size() > kDocxMemoMaxBytes) return;
  memoBytes_ += entry->Bytes.size();
  // Counts the "<" characters: "<w:rPr><w:b/></w:rPr>" gives 3.
  entry->Tags = static_cast<int32_t>(std::count(entry->Bytes.begin(), entry->Bytes.end(), '<'));
  // The key is a view of the entry's own string, so it must be taken before the pointer is moved.
  // The entry itself stays where it is on the heap, which keeps the key valid as long as Bytes is
  // not changed.
  const std::string_view key = entry->Bytes;
  memo_.try_emplace(key, std::move(entry));
}

// Fills the entry with what a run property block sets, independent of the format it is applied to.
// False means the block cannot be kept and has to be read in full each time it occurs.
bool TDocxBody::MemoRunSets(TDocxMemoEntry& entry, const TXML* rPr) {
  // What the block sets: read onto two different fillings, the values both readings agree on.
  // (Reading again registers nothing new: fonts and tab tables are found as registered.)
  std::string fontName;
  TFontManager* fonts = FontManager();
  for (int32_t i = 0; i < rPr->Count(); ++i) {
    const TXML* child = rPr->Child(i);
    if (child->Name != "w:rFonts") continue;
    std::string value;
    // An East Asian font or a hint is more than one stored font name can express, so such a block
    // is not kept.
    if (child->GetWAttrStr("eastAsia", value) || child->GetWAttrStr("hint", value)) return false;
    if (child->GetWAttrStr("ascii", value) && !value.empty() && fonts) fontName = value;
    // Looked at after the plain name, so a theme font wins over it: "minorHAnsi" stands for the
    // reader's minor font, "majorHAnsi" for the major one. Other theme names leave the plain name
    // in place.
    if (child->GetWAttrStr("asciiTheme", value)) {
      const std::string& theme = value == "minorHAnsi" ? R.MinorFont : value == "majorHAnsi" ? R.MajorFont : std::string();
      if (!theme.empty() && fonts) fontName = theme;
    }
  }
  TCharFormat unset;
  TCharFormat other;
  // The two fillings differ by one, so an attribute the block leaves alone ends up different in
  // the two readings and is left out. If the block sets bold to 1, both readings hold 1 and the
  // pair is recorded.
  unset.fill(kMixed);
  other.fill(kMixed + 1);
  R.ReadRunProperties(unset, rPr);
  R.ReadRunProperties(other, rPr);
  for (int32_t a = 0; a < kCharAttrCount; ++a) {
    const auto i = static_cast<size_t>(a);
    if (unset[i] == other[i]) entry.RunSets.emplace_back(a, unset[i]);
  }
  entry.FontName = std::move(fontName);
  return true;
}

// Overwrites the attributes the entry sets and leaves the others as they were, which is how the
// table's properties below a run's own survive. The font comes last: it is registered again by
// name, and the result replaces a recorded font number.
void TDocxBody::ApplyRunSets(TCharFormat& format, const TDocxMemoEntry& entry) const {
  for (const auto& [attr, value] : entry.RunSets) format[static_cast<size_t>(attr)] = value;
  if (!entry.FontName.empty())
    if (TFontManager* fonts = FontManager()) format[caFont] = fonts->RegisterFont(entry.FontName, kMixed, false);
}

// A block the parser recognised is applied from its entry. Otherwise it is read normally and, if
// its source bytes are known and not kept yet, worked out once more for the memo, so the first
// occurrence costs more than the later ones.
void TDocxBody::ReadRunPropertiesKept(TCharFormat& format, const TXML* rPr) {
  if (const auto* entry = static_cast<const TDocxMemoEntry*>(rPr->Memo)) {
    ApplyRunSets(format, *entry);
    return;
  }
  R.ReadRunProperties(format, rPr);
  if (rPr->Raw.empty() || FindMemo(rPr->Raw)) return;
  auto entry = std::make_unique<TDocxMemoEntry>();
  if (!MemoRunSets(*entry, rPr)) return;
  // The bytes are copied because the entry has to outlive the node they came from.
  entry->Bytes = std::string(rPr->Raw);
  KeepMemo(std::move(entry));
}

// Adds first and tests afterwards, so the read stops with an exception once the total has passed
// the limit. NewParagraph reports each finished paragraph here.
void TDocxBody::CountOutput(int64_t bytes) {
  output_ += bytes;
  if (output_ > outputLimit_) throw Exception("The document grows too large while it is read.");
}

// ---- Blocks ----

void TDocxBody::ReadDocxBlock(const TXML* element, bool progress) {
  const int32_t count = element->Count();
  // Stays null when no progress is wanted, which also turns off the updates in the loop below.
  IEditShell* shell = progress && LoadProgressShown() ? EditShell() : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    ReadDocxElement(element->Child(i));
    // The loader's bar counts the file's bytes: the children move it in equal steps.
    if (shell && Context.FileSize > 0)
      shell->SetProgress(static_cast<int32_t>(std::min<int64_t>(Context.FileSize * (i + 1) / count, INT32_MAX)));
  }
}

void TDocxBody::ReadDocxChildren(const TXML* element) {
  for (int32_t i = 0; i < element->Count(); ++i) ReadDocxElement(element->Child(i));
}

// The dispatcher for block and inline elements alike. An element it does not know is entered and
// its children are read in its place, so a wrapper such as w:ins loses its own meaning but keeps
// its content, and an unknown element without children adds nothing.
void TDocxBody::ReadDocxElement(const TXML* element) {
  const std::string_view name = element->Name;
  if (name == "w:p")
    ReadParagraph(element);
  else if (name == "w:r")
    ReadRun(element);
  else if (name == "w:t")
    ReadText(element);
  else if (name == "w:bookmarkStart")
    ReadBookmarkStart(element);
  else if (name == "w:bookmarkEnd")
    ReadBookmarkEnd(element);
  else if (name == "w:fldSimple")
    ReadSimpleField(element);
  else if (name == "w:hyperlink")
    ReadHyperlink(element);
  else if (name == "w:sectPr")
    ReadSectionProperties(element);
  else if (name == "w:tbl")
    ReadTable(element);
  else if (name == "w:tr")
    ReadTableRow(element);
  else if (name == "w:tc")
    ReadTableCell(element);
  else
    ReadDocxChildren(element);
}

// ---- Writing into the current paragraph ----

void TDocxBody::AppendSpecial(uint8_t code) {
  // A paragraph has two streams that must stay in step: Text, with characters and tags, and Codes,
  // with one byte per character. A special character goes into both. Clearing pfNormalized records
  // that the paragraph has changed.
  TPar& par = *Context.CurrentParagraph;
  AppendTag(par.Text, tcSpecial, code);
  par.Codes.AppendByte(code);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

// The unit itself travels in the tag; Codes gets one pcUtf16 byte for it, so it counts as one
// character like a plain byte.
void TDocxBody::AppendUtf16(char16_t ch) {
  TPar& par = *Context.CurrentParagraph;
  AppendTag(par.Text, tcUtf16, ch);
  par.Codes.AppendByte(pcUtf16);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

// The same bytes go into both streams. An empty stretch is accepted, so ReadTextOf can pass what
// lies between two control characters without testing it.
void TDocxBody::AppendBytes(const char* bytes, int32_t n) {
  if (n <= 0) return;
  TPar& par = *Context.CurrentParagraph;
  par.Text.AppendBuffer(bytes, n);
  par.Codes.AppendBuffer(bytes, n);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

// Writes to Text and leaves Codes alone, so a format or field tag takes up no character. Field
// marks are also reported to the field index.
void TDocxBody::AppendTagOnly(uint8_t code, uint32_t value) {
  TPar& par = *Context.CurrentParagraph;
  AppendTag(par.Text, code, value);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
  if (code == tcFieldStart || code == tcFieldEnd) NoteFieldMarks(Doc, par, 1);
}

void TDocxBody::NewParagraph() {
  TPar& done = *Context.CurrentParagraph;
  // The fixed 256 makes empty paragraphs count as well. A paragraph with 100 bytes of text and 40
  // codes adds 396.
  CountOutput(int64_t{done.Text.Count()} + done.Codes.Count() + 256);
  spares_.ReturnTo(done);
  spares_.TakeFor(*AppendReaderParagraph(Context, Context.DefaultParFormat));
}

// Chooses the paragraph for a field's end tag. When the current one is still empty, the field
// really ended with the paragraph before, so the tag goes there and does not draw the new
// paragraph into the field. The story's first paragraph has no such predecessor, and the check
// against the document's list makes sure that index - 1 really is the neighbour.
TPar* TDocxBody::EndTargetParagraph(bool keepCurrent) {
  TPar* current = Context.CurrentParagraph;
  if (keepCurrent || current->Length() > 0) return current;
  const int32_t index = current->Index;
  if (index <= S.StoryFirst || index >= Doc.ParCount() || Doc.Par(index) != current) return current;
  return Doc.Par(index - 1);
}

// The map remembers the field's position in the list, so EndOpenField can reach it without a
// search.
void TDocxBody::AddOpenField(TField* field) {
  Context.OpenFields.Add(field);
  openIndex_[field] = Context.OpenFields.Count() - 1;
}

void TDocxBody::EndOpenField(TField* field) {
  // Ended fields leave a hole in the list, which the end of the read passes over.
  const auto it = openIndex_.find(field);
  if (it == openIndex_.end()) return;
  // Taking the slot out would move the later fields and make their positions in openIndex_ wrong.
  Context.OpenFields.Put(it->second, nullptr);
  openIndex_.erase(it);
}

// Looks at the complex fields now open. An entry has its Field from "separate" on, so a table of
// contents counts while its result is read, not while its instruction is.
bool TDocxBody::TocFieldOpen() const {
  for (const TDocxOpenField& open : S.FieldStack)
    if (open.Field && open.Field->FieldCode == kFieldToc) return true;
  return false;
}

// ---- Styles ----

void TDocxBody::ResolveStyles() {
  // The whole list at once, each style from its base's result: resolving style by style would
  // walk a deep based-on chain again for every style on it.
  const size_t n = static_cast<size_t>(Doc.Styles ? Doc.Styles->Count() : 0);
  // Compared by count, so styles added since the last call lead to a new resolution.
  if (stylesResolved_ && styleChars_.size() == n) return;
  if (Doc.Styles) ResolveStyleListFormats(*Doc.Styles, styleChars_, styleParFormats_, rsfDifferencesOnly);
  stylesResolved_ = true;
}

// The index must lie within the style list; BeginParagraphWith brings it into range first and does
// not call this without styles. Values no style on the chain sets are still kMixed, and the caller
// tests for that.
const TCharFormat& TDocxBody::StyleCharFormat(int32_t style) {
  ResolveStyles();
  return styleChars_[static_cast<size_t>(style)];
}

const TParFormat& TDocxBody::StyleParFormat(int32_t style) {
  ResolveStyles();
  return styleParFormats_[static_cast<size_t>(style)];
}

// ---- Paragraphs ----

void TDocxBody::ReadParagraph(const TXML* p) {
  // A paragraph met inside an open one is skipped with its content, because the state has room for
  // one paragraph at a time.
  if (S.InParagraph) return;
  TDocxParagraphRead read;
  BeginParagraph(p, read);
  for (int32_t i = 0; i < p->Count(); ++i) {
    const TXML* child = p->Child(i);
    // The properties are passed over here: BeginParagraph has read the format from them, and
    // EndParagraph takes the mark's format and the section from them.
    if (child != read.PPr) ReadDocxElement(child);
  }
  EndParagraph(read);
}

void TDocxBody::BeginParagraph(const TXML* p, TDocxParagraphRead& read) {
  // Without such a child this is the shared empty node, not null, so Memo and the later look-ups
  // can be used without a test.
  const TXML* pPr = p->FindChild("w:pPr");
  BeginParagraphWith(pPr, static_cast<const TDocxMemoEntry*>(pPr->Memo), read);
}

// Sets up the paragraph's format and the character format its runs start from. It must be paired
// with EndParagraph on the same record, which writes the mark, restores the condition mask and
// clears InParagraph.
void TDocxBody::BeginParagraphWith(const TXML* pPr, const TDocxMemoEntry* kept, TDocxParagraphRead& read) {
  // A kept block has neither a condition mask nor section properties: what is read of pPr
  // besides the entry finds nothing in it, as in a stand-in.
  S.InParagraph = true;
  // AddCnfStyle below may add this paragraph's own conditions to the mask; they must not reach the
  // next paragraph of the cell.
  read.SavedMask = S.CnfMask;
  read.PPr = pPr;
  read.Kept = kept;
  // 2. The paragraph format: own properties, style, style's list level, table style, defaults.
  TParFormat format;
  if (kept) {
    format = kept->Own;
  } else {
    format.fill(kMixed);
    R.ReadParagraphProperties(format, pPr, true);
  }
  // Saved before the merges, because EndParagraph may put it into the memo. A merged format would
  // carry this paragraph's style and table into others with the same property bytes.
  read.Own = format;
  const int32_t styleCount = Doc.Styles ? Doc.Styles->Count() : 0;
  // A negative style number or one past the end of the list becomes style 0: with 10 styles,
  // number 12 is read as 0.
  int32_t style = std::max(0, format[paStyle]);
  if (style >= styleCount) style = 0;
  TCharFormat base = Context.DefaultCharFormat;
  if (styleCount > 0) {
    const TParFormat& styleFormat = StyleParFormat(style);
    MergeParFormatWithTabs(format, styleFormat);
    const int32_t listHandle = styleFormat[paList];
    const int32_t level = styleFormat[paListLevel];
    // The list and level come from the style. The handle may resolve to nothing, in which case the
    // step is skipped, and a level beyond the last is clamped to it so that the array index stays
    // valid.
    if (listHandle != kMixed && listHandle != 0 && level != kMixed)
      if (const TAutoList* list = HandleTo<TAutoList>(static_cast<uint32_t>(listHandle)))
        MergeParFormatWithTabs(format, list->Levels[static_cast<size_t>(std::clamp(level, 0, kListLevelCount - 1))].ParFormat);
    const TCharFormat& chars = StyleCharFormat(style);
    for (int32_t a = 0; a < kCharAttrCount; ++a) {
      const auto i = static_cast<size_t>(a);
      // The style's values replace the document defaults where it sets them. For an on/off
      // attribute the value 129 goes into the base as plain 1.
      if (chars[i] != kMixed) base[i] = DocxBodyIsToggle(a) && chars[i] == 129 ? 1 : chars[i];
    }
  }
  // Table properties are applied at the outermost table level alone. The paragraph's conditions
  // are added first, so that they are in the mask when the table's properties are chosen.
  if (S.TableDepth == 1) {
    AddCnfStyle(pPr);
    AddTableParagraphProperties(format);
  }
  // The defaults come last because the nearer sources have priority. The clear tabs are taken out
  // after the last merge, so they are still there for the merges to use.
  MergeParFormatWithTabs(format, Context.DefaultParFormat);
  RemoveClearTabs(format);
  Context.CurrentParagraph->Format = format;
  // 3. The character format the runs start from.
  S.ParagraphBaseFormat = base;
  // Each paragraph starts as if just the program's defaults had been written, so its text carries
  // the tags for whatever differs and does not depend on the paragraph before.
  S.WrittenFormat = DefaultCharFormat();
  S.RunFormat = S.ParagraphBaseFormat;
  EmitRunFormat();
}

// Finishes what BeginParagraphWith started, in a fixed order: the mark's format must be written
// before the mark, the mark before the next paragraph is made, and the saved state goes back at
// the end.
void TDocxBody::EndParagraph(TDocxParagraphRead& read) {
  const TXML* pPr = read.PPr;
  const TDocxMemoEntry* kept = read.Kept;
  // 5. The paragraph mark's format.
  S.RunFormat.fill(kMixed);
  // Laid down first, so the mark's own properties override those of the table.
  if (S.TableDepth == 1) AddTableRunProperties(S.RunFormat);
  if (kept) {
    ApplyRunSets(S.RunFormat, *kept);
  } else {
    const TXML* markProps = pPr->FindChild("w:rPr");
    R.ReadRunProperties(S.RunFormat, markProps);
    // Blocks with section properties or a condition mask are not kept, since an entry records
    // neither and a later hit would lose them. The test for known bytes avoids working out the
    // same block twice.
    if (!pPr->Raw.empty() && !FindMemo(pPr->Raw) && pPr->FindChild("w:sectPr") == EmptyXmlNode() &&
        pPr->FindChild("w:cnfStyle") == EmptyXmlNode()) {
      auto entry = std::make_unique<TDocxMemoEntry>();
      if (MemoRunSets(*entry, markProps)) {
        entry->Own = read.Own;
        entry->Bytes = std::string(pPr->Raw);
        KeepMemo(std::move(entry));
      }
    }
  }
  EmitRunFormat();
  // 6. A section ends here, or the paragraph does.
  const TXML* sectPr = pPr->FindChild("w:sectPr");
  // A section can end in the main text outside tables, and not when pasting outside the main text
  // or into a table. Elsewhere the properties are ignored and the paragraph gets an ordinary mark.
  if (sectPr != EmptyXmlNode() && InMainPart() && !Doc.Flag(dfPasteOutsideMain) &&
      !Doc.Flag(dfPasteIntoTable) && S.TableDepth == 0) {
    // The properties describe the section that ends here, which is the last in the list. Its
    // handle goes into the tag, and the code byte takes the place of the paragraph mark, keeping
    // Text and Codes in step.
    ReadSectionProperties(sectPr);
    TSection* last = Doc.SectionAt(Doc.SectionCount() - 1);
    AppendTagOnly(tcSectionBreak, last->Handle());
    Context.CurrentParagraph->Codes.AppendByte(pcSectionBreak);
    // The text that follows belongs to a new section with default settings, until a later w:sectPr
    // fills it in.
    auto* next = new TSection(&Doc);
    next->SetDefaults();
    Doc.Sections.Add(next);
  } else {
    AppendSpecial(pcParMark);
  }
  // 7. The next paragraph.
  NewParagraph();
  S.CnfMask = read.SavedMask;
  S.InParagraph = false;
}

// ---- Runs ----

void TDocxBody::EmitRunFormat() {
  // Nothing to write when every value is set and already written (a text after its run's
  // properties).
  if (DocxFormatWritten(S.RunFormat, S.WrittenFormat)) return;
  const TStyle* charStyle = nullptr;
  const int32_t named = S.RunFormat[caCharStyle];
  // An unset style number, or one outside the reader's list, is treated as no character style.
  if (named != kMixed && named >= 0 && Context.ReaderStyles && named < Context.ReaderStyles->Count())
    charStyle = &(*Context.ReaderStyles)[named];
  if (!charStyle) {
    // Unset values from the paragraph's base; then a tag for each value that differs from the
    // one written, from the last attribute to the first.
    for (uint32_t differ = DocxFillFromBase(S.RunFormat, S.ParagraphBaseFormat, S.WrittenFormat); differ != 0;) {
      // Takes the highest set bit. For 18 (bits 4 and 1) there are 27 leading zeros, so attribute
      // 4 is written first and then 1. The loop condition keeps zero away from __builtin_clz,
      // whose result for it is undefined.
      const int32_t a = 31 - __builtin_clz(differ);
      differ &= ~(uint32_t{1} << a);
      const auto i = static_cast<size_t>(a);
      // The attribute's number is itself the code of its tag.
      AppendTagOnly(static_cast<uint8_t>(a), static_cast<uint32_t>(S.RunFormat[i]));
      S.WrittenFormat[i] = S.RunFormat[i];
    }
    return;
  }
  // Inside a table of contents the "Hyperlink" style's colour and underline are left out, so the
  // entries keep those of their paragraph; its other values still apply.
  const bool tocLink = charStyle->Name == "Hyperlink" && TocFieldOpen();
  for (int32_t a = kCharAttrCount - 1; a >= 0; --a) {
    const auto i = static_cast<size_t>(a);
    // A reference, so the resolved value is stored in the run format. A second call for the same
    // run then finds everything set and written and returns at once.
    int32_t& value = S.RunFormat[i];
    if (value == kMixed && a != caCharStyle) {
      const int32_t own = charStyle->CharDiff[i];
      if (own != kMixed) {
        if (DocxBodyIsToggle(a))
          value = own != 0 ? 1 : 0;
        else if (!(tocLink && (a == caColor || a == caUnderline)))
          value = own;
      }
    }
    // The last source: the run's own value comes first, then the character style's, then the
    // paragraph's base.
    if (value == kMixed) value = S.ParagraphBaseFormat[i];
    if (value != S.WrittenFormat[i]) {
      AppendTagOnly(static_cast<uint8_t>(a), static_cast<uint32_t>(value));
      S.WrittenFormat[i] = value;
    }
  }
}

// Column and page breaks are honoured in the main text outside tables. Elsewhere, and for a
// missing or unknown type, a line break is written, so the text before and after stays apart.
void TDocxBody::ReadBreak(const TXML* br) {
  std::string type;
  br->GetWAttrStr("type", type);
  const bool pageBreaks = InMainPart() && !Doc.Flag(dfPasteOutsideMain) &&
                          !Doc.Flag(dfPasteIntoTable) && S.TableDepth == 0;
  if (pageBreaks && type == "column")
    AppendSpecial(pcColumnBreak);
  else if (pageBreaks && type == "page")
    AppendSpecial(pcPageBreak);
  else
    AppendSpecial(pcLineBreak);
}

void TDocxBody::ReadRun(const TXML* r) {
  // Every run starts again from the paragraph's base, so nothing carries over from the run before.
  S.RunFormat = S.ParagraphBaseFormat;
  if (S.TableDepth == 1) AddTableRunProperties(S.RunFormat);
  // A run that opens with its properties (as runs mostly do) writes its format once, after them.
  if (r->Count() == 0 || r->Child(0)->Name != "w:rPr") EmitRunFormat();
  for (int32_t i = 0; i < r->Count(); ++i) ReadRunChild(r->Child(i));
}

void TDocxBody::ReadRunChild(const TXML* child) {
  {
    const std::string_view name = child->Name;
    if (name == "w:rPr") {
      // Starts from unset values, not from the paragraph's base: EmitRunFormat lets a character
      // style fill just what is unset, and with the base already in place the style would have no
      // effect. Table properties go in first and the run's own on top.
      S.RunFormat.fill(kMixed);
      if (S.TableDepth == 1) AddTableRunProperties(S.RunFormat);
      ReadRunPropertiesKept(S.RunFormat, child);
      EmitRunFormat();
    } else if (name == "w:t") {  // the common case first; ReadDocxElement would do the same
      ReadText(child);
    } else if (name == "w:br") {
      ReadBreak(child);
    } else if (name == "w:tab" || name == "w:ptab") {
      AppendSpecial(pcTab);
    } else if (name == "w:noBreakHyphen") {
      AppendSpecial(pcNbHyphen);
    } else if (name == "w:softHyphen") {
      AppendSpecial(pcOptHyphen);
    } else if (name == "w:footnoteRef" || name == "w:endnoteRef") {
      AppendSpecial(pcNoteMark);
    } else if (name == "w:footnoteReference") {
      ReadNote(child, 1);
    } else if (name == "w:endnoteReference") {
      ReadNote(child, 2);
    } else if (name == "w:fldChar") {
      ReadComplexField(child);
    } else if (name == "w:instrText") {
      bool inInstruction = false;
      // Instruction text counts while some level from the outermost to the current one is still in
      // its instruction part.
      for (int32_t d = 0; d <= S.FieldDepth && !inInstruction; ++d)
        inInstruction = S.InInstruction[static_cast<size_t>(d)] != 0;
      // Instructions are indexed from 0 and the InInstruction flags from 1: the first open field
      // (FieldDepth 1) collects its text in FieldInstructions[0] and has its flag in
      // InInstruction[1].
      if (inInstruction && S.FieldDepth > 0)
        S.FieldInstructions[static_cast<size_t>(S.FieldDepth - 1)] += child->Text;
    } else if (name == "w:drawing") {
      ReadDrawing(child);
    } else if (name == "w:pict" || name == "w:object") {
      AppendPicture(ReadVmlPicture(child));
    } else if (name == "w:pgNum") {
      // Becomes a complete PAGE field with "1" as its result. Start and end are written together,
      // so it does not go through the list of open fields. The position is taken before the start
      // tag is written.
      auto* field = new TField(etField, kFieldPage);
      field->Instruction = u"PAGE";
      Doc.Fields.Add(field);
      TPar& par = *Context.CurrentParagraph;
      MakeDocPos(par.Index, par.Length(), field->Start);
      AppendTagOnly(tcFieldStart, field->Handle());
      AppendBytes("1", 1);
      AppendTagOnly(tcFieldEnd, field->Handle());
    } else if (name == "w:sym") {
      ReadSymbol(child);
    } else if (name == "mc:AlternateContent") {
      // The chain needs no tests, since a missing step yields the empty node, whose look-ups yield
      // it again. If the fallback holds a text box, that is read in place of the whole element;
      // otherwise the children are read in order.
      const TXML* content = child->FindChild("mc:Fallback")
                                ->FindChild("w:pict")
                                ->FindChild("v:shape")
                                ->FindChild("v:textbox")
                                ->FindChild("w:txbxContent");
      if (content != EmptyXmlNode())
        ReadTextBox(content);
      else
        ReadDocxElement(child);
    } else {
      ReadDocxElement(child);
    }
  }
}

// ---- Text and symbols ----

void TDocxBody::ReadText(const TXML* t) {
  ReadTextOf(t->PlainText, t->Text);
}

// Writes one text into the current paragraph. It comes either as plain bytes or as UTF-16 units
// and is cut into stretches by code page: stretch k ends at ends[k] and belongs to pages[k].
// Stretches with a code page are written as bytes in a matching font, those without one unit by
// unit.
void TDocxBody::ReadTextOf(std::string_view plain, const std::u16string& units) {
  // Scratch kept between texts: a run of text costs no allocations of its own.
  std::string& bytes = textBytes_;
  std::vector<int32_t>& ends = textEnds_;
  std::vector<uint32_t>& pages = textPages_;
  // Plain ASCII text kept as bytes is one code page 1252 run of those very bytes, as the split
  // below makes of it, so they are written as they stand; its characters are read only for
  // bytes below 32, which it has none of.
  const bool plainRun = !plain.empty() && plain.size() <= INT32_MAX / 2 && DocxBodyPlainIsItself();
  // Plain bytes are widened just when they have to go through the split. On the short path the
  // units are not read at all, so whatever the scratch string still holds does not matter.
  if (!plain.empty() && !plainRun) textWide_.assign(plain.begin(), plain.end());
  const std::u16string& text = plain.empty() ? units : textWide_;
  if (plainRun) {
    ends.assign(1, static_cast<int32_t>(plain.size()));
    pages.assign(1, 1252);
  } else {
    if (text.empty()) return;
    // Bounds the length so that it fits the 32-bit positions of the split; units beyond it are not
    // read.
    const auto n = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX / 2));
    bytes.assign(static_cast<size_t>(n), '\0');
    TDocxSpecialFallbackScope fallback;
    SplitByCodePage(text.data(), bytes.data(), n, ends, pages);
  }
  const char* data = plainRun ? plain.data() : bytes.data();
  TFontManager* fonts = FontManager();
  int32_t start = 0;
  for (size_t k = 0; k < ends.size(); ++k) {
    const int32_t end = ends[k];
    if (pages[k] != kNoCodePage) {
      if (fonts) {
        // The answer for a font and set, once found, stays the same: the last one is kept.
        const int32_t face = fonts->FaceId(S.RunFormat[caFont]);
        const auto charset = static_cast<int32_t>(CodePageToCharset(pages[k]));
        int32_t font;
        // A negative font number is not reused, so a look-up that found no font is made again next
        // time.
        if (face == lastFace_ && charset == lastCharset_ && lastFont_ >= 0) {
          font = lastFont_;
        } else {
          font = fonts->RegisteredFontWithCharset(face, charset);
          lastFace_ = face;
          lastCharset_ = charset;
          lastFont_ = font;
        }
        // The font stays in the run format, so the text that follows starts from it. Without a
        // matching font the run keeps the one it has.
        if (font >= 0) S.RunFormat[caFont] = font;
      }
      // The format must be written before the bytes, because the font just chosen decides how they
      // are read.
      EmitRunFormat();
      // Bytes below 32 are no characters of a run: a tab is written as its special code,
      // other control characters are dropped. Plain text has none.
      int32_t from = start;
      // Starts at the end for plain text, so that the whole stretch goes out in the one call
      // below. For "ab", a tab and "c", the tab at i = 2 writes "ab" and the tab code, then "c" is
      // written after the loop.
      for (int32_t i = plainRun ? end : start; i < end; ++i) {
        // The cast matters: where char is signed, bytes from 128 up would be negative and be taken
        // for control characters.
        if (static_cast<uint8_t>(data[i]) >= 32) continue;
        AppendBytes(data + from, i - from);
        if (text[static_cast<size_t>(i)] == u'\t') AppendSpecial(pcTab);
        from = i + 1;
      }
      AppendBytes(data + from, end - from);
    } else {
      // No code page holds these units. Those with a special code of their own are written as
      // that, the others from 32 up as UTF-16 tags; lower ones are dropped.
      for (int32_t i = start; i < end; ++i) {
        const char16_t ch = text[static_cast<size_t>(i)];
        const uint8_t special = SpecialCharCode(ch);
        if (special != 255)
          AppendSpecial(special);
        else if (ch >= 32)
          AppendUtf16(ch);
      }
    }
    start = end;
  }
  // A note reference still waiting for its text ends behind it, so this text lies inside the
  // field. An empty text returns earlier and leaves the reference waiting.
  if (S.PendingNoteRef) {
    AppendTagOnly(tcFieldEnd, S.PendingNoteRef->Handle());
    S.PendingNoteRef = nullptr;
  }
}

void TDocxBody::ReadSymbol(const TXML* sym) {
  std::string font;
  if (!sym->GetWAttrStr("font", font) || font.empty()) return;
  TFontManager* fonts = FontManager();
  const int32_t index = fonts ? fonts->RegisterFont(font, kMixed, false) : S.WrittenFormat[caFont];
  // Written past EmitRunFormat, and WrittenFormat is deliberately not updated: it still names the
  // run's font, which the tag after the symbol restores.
  AppendTagOnly(caFont, static_cast<uint32_t>(index));
  std::string code;
  sym->GetWAttrStr("char", code);
  uint32_t value = 0;
  // Eight hex digits are what 32 bits can hold. "F0B7" gives 0xF0B7; of a longer value the low 16
  // bits are used. An invalid code writes no character, but the font tags and a waiting note
  // reference are handled as usual.
  bool hex = !code.empty() && code.size() <= 8;
  for (char c : code) {
    int32_t digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) {
      hex = false;
      break;
    }
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  if (hex) AppendUtf16(static_cast<char16_t>(value & 0xFFFF));
  AppendTagOnly(caFont, static_cast<uint32_t>(S.WrittenFormat[caFont]));
  if (S.PendingNoteRef) {
    AppendTagOnly(tcFieldEnd, S.PendingNoteRef->Handle());
    S.PendingNoteRef = nullptr;
  }
}

// ---- Fields ----

void TDocxBody::ReadSimpleField(const TXML* fld) {
  TDocxFieldRead read;
  BeginSimpleField(fld, read);
  ReadDocxChildren(fld);
  EndSimpleField(read);
}

// Without a field from the instruction, read.Field stays null and the content is read as ordinary
// text. The index takes the new field to be the last one in the list of open fields, so it has to
// be recorded before another is opened.
void TDocxBody::BeginSimpleField(const TXML* fld, TDocxFieldRead& read) {
  TField* field = ParseFieldInstruction(Context, DocxBodyAttrW(fld, "w:instr"), kFieldCodeFromName, InHeaderFooter);
  if (field) {
    openIndex_[field] = Context.OpenFields.Count() - 1;
    ReadDocxOnOffAttr(fld, "fldLock", field->Locked);
  }
  read.Field = field;
  // Remembered after the field has started, so that EndSimpleField can tell whether any content
  // followed.
  read.StartPar = Context.CurrentParagraph;
  read.Length = read.StartPar->Length();
}

void TDocxBody::EndSimpleField(const TDocxFieldRead& read) {
  TField* field = read.Field;
  if (!field) return;
  // Still at the same paragraph and length means that the content was empty; a blank gives the
  // field a result.
  if (Context.CurrentParagraph == read.StartPar && read.StartPar->Length() == read.Length) AppendBytes(" ", 1);
  AppendTagOnly(tcFieldEnd, field->Handle());
  EndOpenField(field);
}

// Follows a field through its "begin", "separate" and "end" marks, which can lie in different runs
// and paragraphs. The stack, the depth, the instruction texts and the flags must move together.
// The field itself is made when its instruction is complete, at "separate" or, failing that, at
// "end".
void TDocxBody::ReadComplexField(const TXML* fldChar) {
  std::string type;
  fldChar->GetWAttrStr("fldCharType", type);
  // True also when an outer field is still in its instruction. A field nested there is not made on
  // its own.
  auto anyInInstruction = [this]() {
    for (int32_t d = 0; d <= S.FieldDepth; ++d)
      if (S.InInstruction[static_cast<size_t>(d)]) return true;
    return false;
  };
  if (type == "begin") {
    // A field deeper than the records reach makes nothing; its "separate" and "end" only
    // count it down again.
    if (S.FieldDepth >= kDocxMaxFieldDepth || S.FieldOverflow > 0) {
      ++S.FieldOverflow;
      return;
    }
    S.FieldStack.push_back({});
    ReadDocxOnOffAttr(fldChar, "fldLock", S.FieldStack.back().Locked);
    // An earlier field at this depth may have left its text here.
    S.FieldInstructions[static_cast<size_t>(S.FieldDepth)].clear();
    ++S.FieldDepth;
    // The flag belongs to the depth after the increase, so index 0 stays unused by fields and the
    // flags need one slot more than the deepest level.
    S.InInstruction[static_cast<size_t>(S.FieldDepth)] = 1;
  } else if (type == "separate") {
    if (S.FieldOverflow > 0) return;
    S.InInstruction[static_cast<size_t>(S.FieldDepth)] = 0;
    if (anyInInstruction() || S.FieldDepth == 0 || S.FieldStack.empty()) return;
    TDocxOpenField& top = S.FieldStack.back();
    // A second "separate" for the same field changes nothing.
    if (top.Field) return;
    top.Field = ParseFieldInstruction(Context, S.FieldInstructions[static_cast<size_t>(S.FieldDepth - 1)],
                                      kFieldCodeFromName, InHeaderFooter);
    if (top.Field) {
      openIndex_[top.Field] = Context.OpenFields.Count() - 1;
      // The lock was read at "begin", when the field did not exist yet.
      top.Field->Locked = top.Locked;
    }
    top.ResultPar = Context.CurrentParagraph;
    // Where the result starts; "end" compares with it and adds a blank if nothing was written in
    // between.
    top.ResultLength = Context.CurrentParagraph->Length();
  } else if (type == "end") {
    if (S.FieldOverflow > 0) {
      --S.FieldOverflow;
      return;
    }
    S.InInstruction[static_cast<size_t>(S.FieldDepth)] = 0;
    if (!anyInInstruction() && !S.FieldStack.empty()) {
      TDocxOpenField& top = S.FieldStack.back();
      if (!top.Field && S.FieldDepth > 0) {
        // No "separate": the field gets an empty result.
        top.Field = ParseFieldInstruction(Context, S.FieldInstructions[static_cast<size_t>(S.FieldDepth - 1)],
                                          kFieldCodeFromName, InHeaderFooter);
        if (top.Field) {
          openIndex_[top.Field] = Context.OpenFields.Count() - 1;
          top.Field->Locked = top.Locked;
        }
      } else if (top.Field && top.ResultPar == Context.CurrentParagraph &&
                 top.ResultPar->Length() == top.ResultLength) {
        AppendBytes(" ", 1);
      }
      if (TField* field = top.Field) {
        TPar* target = Context.CurrentParagraph;
        // The end tag stays here if the paragraph has text, is the document's only one, or the
        // field is an index entry. Otherwise EndTargetParagraph may move it to the paragraph
        // before, so that a field ending right after a paragraph mark does not reach into the next
        // paragraph.
        if (!(target->Length() > 0 || Doc.ParCount() == 1 || field->FieldCode == kFieldIndexEntry))
          target = EndTargetParagraph(false);
        AppendTag(target->Text, tcFieldEnd, field->Handle());
        target->Flags &= static_cast<uint16_t>(~pfNormalized);
        NoteFieldMarks(Doc, *target, 1);
        EndOpenField(field);
      }
    }
    // Done even when no field was made, so the levels keep matching the marks. An "end" without a
    // "begin" finds the stack empty and leaves the depth at 0.
    if (!S.FieldStack.empty()) S.FieldStack.pop_back();
    S.FieldDepth = std::max(0, S.FieldDepth - 1);
  }
}

void TDocxBody::ReadHyperlink(const TXML* link) {
  TDocxFieldRead read;
  BeginHyperlink(link, read);
  ReadDocxChildren(link);
  EndHyperlink(read);
}

// Turns the link into a HYPERLINK field. The target comes from the part's relations, anchor and
// tooltip from the element; an unknown relation leaves the target empty. The field is not put into
// the list of open fields, so EndHyperlink must follow to write its end.
void TDocxBody::BeginHyperlink(const TXML* link, TDocxFieldRead& read) {
  std::u16string target;
  const std::u16string id = DocxBodyAttrW(link, "r:id");
  if (!id.empty()) FindRelation(id)->GetAttr("Target", target);
  std::u16string anchor;
  std::u16string tooltip;
  link->GetWAttr("anchor", anchor);
  link->GetWAttr("tooltip", tooltip);
  auto* field = new TField(etField, kFieldHyperlink);
  field->Instruction = BuildHyperlinkInstruction(target, anchor, tooltip);
  TPar* startPar = Context.CurrentParagraph;
  // Taken before the start tag, yet EndHyperlink compares it with the length at the end. That
  // works because tags do not count in the length.
  const int32_t length = startPar->Length();
  MakeDocPos(Doc.ParCount() - 1, length, field->Start);
  Doc.Fields.Add(field);
  AppendTagOnly(tcFieldStart, field->Handle());
  read.Field = field;
  read.StartPar = startPar;
  read.Length = length;
}

void TDocxBody::EndHyperlink(const TDocxFieldRead& read) {
  if (Context.CurrentParagraph == read.StartPar && read.StartPar->Length() == read.Length) AppendBytes(" ", 1);
  AppendTagOnly(tcFieldEnd, read.Field->Handle());
}

// Answers the empty node, not null, when the part has no relations or the id is unknown, so
// callers can read attributes from the result directly.
const TXML* TDocxBody::FindRelation(const std::u16string& id) {
  const TXML* rels = R.CurrentPart->Rels;
  if (!rels || id.empty()) return EmptyXmlNode();
  // The relations of a part are indexed on their first use, which spares a walk through the list
  // for each link. The index points into the relations tree, so that must outlive it. If an id
  // occurs twice, the first one counts.
  auto [entry, made] = relationsById_.try_emplace(rels);
  if (made)
    for (int32_t i = 0; i < rels->Count(); ++i) {
      const TXML* relation = rels->Child(i);
      std::u16string key;
      if (relation->Name == "Relationship" && relation->GetAttr("Id", key)) entry->second.emplace(key, relation);
    }
  const auto found = entry->second.find(id);
  return found == entry->second.end() ? EmptyXmlNode() : found->second;
}

// ---- Bookmarks ----

void TDocxBody::ReadBookmarkStart(const TXML* element) {
  if (InHeaderFooter) return;
  std::u16string name;
  element->GetWAttr("name", name);
  const std::string name8 = WideToSystemText(name);
  // A name already used in this read or in the document is skipped, start and end tag alike, so
  // names stay unique.
  if (bookmarkNames_.count(name8) != 0 || BookmarkExists(Doc, name8, Context.Request.BookmarkNamesInUse))
    return;
  std::string id;
  element->GetWAttrStr("id", id);
  auto* mark = new TField(etBookmark);
  mark->Instruction = name;
  // An id that is not a number becomes 0, at the end mark as well, so the two still meet.
  mark->SourceId = TextToIntDef(id, 0);
  Doc.Fields.Add(mark);
  // Listed as open, so EndBody closes the bookmark if its end mark does not come.
  AddOpenField(mark);
  openBookmarks_[mark->SourceId].push_back(mark);
  TPar& par = *Context.CurrentParagraph;
  MakeDocPos(par.Index, par.Length(), mark->Start);
  AppendTagOnly(tcFieldStart, mark->Handle());
  bookmarkNames_.insert(name8);
}

void TDocxBody::ReadBookmarkEnd(const TXML* element) {
  if (InHeaderFooter) return;
  std::string id;
  element->GetWAttrStr("id", id);
  const auto open = openBookmarks_.find(TextToIntDef(id, 0));
  if (open == openBookmarks_.end() || open->second.empty()) return;
  // If several open bookmarks share an id, the one opened last ends first.
  TField* mark = open->second.back();
  open->second.pop_back();
  if (open->second.empty()) openBookmarks_.erase(open);
  // A bookmark still open when its story ended was closed there.
  if (openIndex_.find(mark) == openIndex_.end()) return;
  // A bookmark that began at a paragraph's start may end at the start of a later, still empty
  // paragraph; its end then stays there. Otherwise the tag moves back behind the text of the
  // paragraph before.
  TPar* target = EndTargetParagraph(IsFieldAtParagraphStart(*mark, Context));
  // The steps of AppendTagOnly by hand, because the target need not be the current paragraph.
  AppendTag(target->Text, tcFieldEnd, mark->Handle());
  target->Flags &= static_cast<uint16_t>(~pfNormalized);
  NoteFieldMarks(Doc, *target, 1);
  EndOpenField(mark);
}

}  // namespace qv
