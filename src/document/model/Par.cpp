#include "document/model/Par.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "document/model/FontIndexInfo.h"
#include "document/model/Pool.h"
#include "document/model/Sections.h"
#include "document/model/TableRow.h"
#include "foundation/CodePages.h"
#include "foundation/SysLocale.h"
#include "platform/locale/CodePageConversion.h"

#if defined(__SANITIZE_ADDRESS__)
#define QV_PAR_BLOCKS_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_PAR_BLOCKS_POISONED 1
#endif
#endif
#ifdef QV_PAR_BLOCKS_POISONED
#include <sanitizer/asan_interface.h>
#endif

namespace qv {

namespace {

constexpr uint8_t kDeletedTag = 0xFF;  // marks a tag that Normalize removes

TRunDecoder gDecoder = &DecodeRun;
IParLayout* gLayout = nullptr;

TObjectPool<TPar>& ParPool() {
  static auto* pool = new TObjectPool<TPar>(32768);  // lives until the program ends
  return *pool;
}

bool IsSymbolFont(uint32_t fontIndex) {
  return FontIndexInfo().CharSet(static_cast<int32_t>(fontIndex)) == kSymbolCharSet;
}

const TField* FieldOf(const uint8_t* tag) {
  return HandleTo<TField>(TagValue(tag));
}

// Whether the field tag t moves in front of the tag p just before it.
bool FieldTagMovesBefore(const uint8_t* t, const uint8_t* p) {
  const uint8_t pCode = p[1];
  if (IsAttributeTag(pCode)) return true;
  if (pCode != tcFieldStart && pCode != tcFieldEnd) return false;
  const TField* tf = FieldOf(t);
  const TField* pf = FieldOf(p);
  QV_MODEL_ASSERT(tf && pf);
  if (!tf || !pf) return false;
  const bool tStart = t[1] == tcFieldStart;
  const bool pStart = pCode == tcFieldStart;
  if (tStart && tf->IsNoteLike() && pStart && !pf->IsNoteLike()) return true;
  if (tStart && tf->EntryType == etNoteText && !pStart &&
      (pf->EntryType == etBookmark || pf->IsIndexEntry()))
    return true;
  if (!tStart && !tf->IsNoteLike() && !pStart && pf->IsNoteLike()) return true;
  // An index entry's end moves toward its own start, but not back over a note text's start
  // (the rule above puts that start first) nor over another index entry's end: either pair
  // would change places at every normalisation, and the stream would never settle.
  if (!tStart && tf->IsIndexEntry() && (pf->EntryType != etField || pf != tf) &&
      !(pStart && pf->EntryType == etNoteText) && !(!pStart && pf->IsIndexEntry()))
    return true;
  return false;
}

void SwapTags(uint8_t* a, uint8_t* b) {
  uint8_t t[kTagSize];
  std::memcpy(t, a, kTagSize);
  std::memcpy(a, b, kTagSize);
  std::memcpy(b, t, kTagSize);
}

}  // namespace

void AppendTag(TMemory& buffer, uint8_t code, uint32_t value) {
  uint8_t tag[kTagSize];
  WriteTag(tag, code, value);
  buffer.AppendBuffer(tag, kTagSize);
}

void InsertTag(TMemory& buffer, int32_t offset, uint8_t code, uint32_t value) {
  QV_MODEL_ASSERT(offset >= 0 && offset <= buffer.Count());
  uint8_t tag[kTagSize];
  WriteTag(tag, code, value);
  buffer.InsertBytes(tag, offset, kTagSize);
}

int32_t RunCodePage(int32_t fontIndex) {
  const int32_t charSet = FontIndexInfo().CharSet(fontIndex);
  if (charSet == kSymbolCharSet) return 1252;
  const auto codePage = static_cast<int32_t>(CharsetToCodePage(static_cast<uint32_t>(charSet)));
  return codePage < 1250 ? 1252 : codePage;
}

void DecodeRun(int32_t codePage, const uint8_t* bytes, int32_t n, char16_t* out) {
  if (n <= 0) return;
  const char* text = reinterpret_cast<const char*>(bytes);
  int got = MultiByteToWideChar(static_cast<uint32_t>(codePage), 0, text, n, out, n);
  // A code page the converters do not know reads as Windows-1252.
  if (got <= 0) got = MultiByteToWideChar(1252, 0, text, n, out, n);
  // A double-byte code page gives fewer units than bytes; the rest of the run's units are 0.
  for (int32_t i = got < 0 ? 0 : got; i < n; ++i) out[i] = 0;
}

TRunDecoder SetRunDecoder(TRunDecoder decoder) {
  const TRunDecoder previous = gDecoder;
  gDecoder = decoder ? decoder : &DecodeRun;
  return previous;
}

IParLayout* ParLayout() {
  return gLayout;
}

IParLayout* SetParLayout(IParLayout* layout) {
  IParLayout* previous = gLayout;
  gLayout = layout;
  return previous;
}

TPar::TPar() : Format(DefaultParFormat()) {}

TPar::~TPar() {
  if (Lines) {
    if (Lines->Count() > 0 && gLayout) gLayout->ReleaseLines(*this);
    delete Lines;
  }
  delete LabelPar;
}

int32_t TPar::StreamOffset(int32_t pos) const {
  const int32_t length = Length();
  if (pos > length - 1) pos = length - 1;
  if (pos < 0) pos = 0;
  const uint8_t* data = Text.Data();
  const int32_t n = Text.Count();
  int32_t offset = 0;
  int32_t counter = 0;
  while (offset < n) {
    while (offset < n && data[offset] == 0 && IsZeroWidthTag(data[offset + 1])) offset += kTagSize;
    if (counter == pos || offset >= n) break;
    if (data[offset] == 0) {
      offset += kTagSize;
      ++counter;
    } else {
      int32_t step = TextRunLength(data + offset, n - offset);
      if (step > pos - counter) step = pos - counter;
      offset += step;
      counter += step;
    }
  }
  return offset;
}

void TPar::Normalize() {
  if (Flags & pfNormalized) return;
  Flags &= static_cast<uint16_t>(~(pfSymbolText | pfPlainTextValid | pfWordListValid |
                                   pfRaisedText | pfHasObject | pfHasRule));
  uint8_t* data = Text.Data();
  int32_t n = Text.Count();

  // Pass 1: field marks go in front of the attribute tags (and some other field marks)
  // just before them.
  for (int32_t offset = 0; offset < n;) {
    if (data[offset] != 0) {
      offset += TextRunLength(data + offset, n - offset);
      continue;
    }
    QV_MODEL_ASSERT(offset + kTagSize <= n && data[offset + 7] == 1);
    const uint8_t code = data[offset + 1];
    if (code == tcFieldStart || code == tcFieldEnd) {
      for (int32_t t = offset; TagEndsAt(data, t); t -= kTagSize) {
        if (!FieldTagMovesBefore(data + t, data + t - kTagSize)) break;
        SwapTags(data + t - kTagSize, data + t);
      }
    }
    offset += kTagSize;
  }

  // Pass 2: redundant attribute tags. Deleted tags are marked first and removed in one
  // sweep, so pending offsets stay valid.
  TCharFormat current = DefaultCharFormat();
  TCharFormat atLastPos = current;
  int32_t pending[kCharAttrCount];
  std::fill(std::begin(pending), std::end(pending), -1);
  bool anyDeleted = false;
  auto forgetPending = [&] {
    atLastPos = current;
    std::fill(std::begin(pending), std::end(pending), -1);
  };
  auto markDeleted = [&](int32_t at) {
    data[at + 1] = kDeletedTag;
    anyDeleted = true;
  };
  for (int32_t offset = 0; offset < n;) {
    if (data[offset] != 0) {
      forgetPending();
      offset += TextRunLength(data + offset, n - offset);
      continue;
    }
    const uint8_t code = data[offset + 1];
    const uint32_t value = TagValue(data + offset);
    if (!IsZeroWidthTag(code)) {
      forgetPending();
      if (code == tcUtf16) {
        Flags |= pfSymbolText;
      } else if (code == tcPicture || code == tcObject) {
        const TDocObject* object = HandleTo<TDocObject>(value);
        QV_MODEL_ASSERT(object != nullptr);
        Flags |= object && object->IsHorizontalRule() ? pfHasRule : pfHasObject;
      }
    } else if (code == tcFieldStart) {
      const TField* field = HandleTo<TField>(value);
      if (field && field->IsSymbolField()) Flags |= pfSymbolText;
    } else if (IsAttributeTag(code)) {
      const int32_t v = static_cast<int32_t>(value);
      if (v == current[code]) {
        markDeleted(offset);
      } else {
        current[code] = v;
        if (code == caFont && IsSymbolFont(value)) Flags |= pfSymbolText;
        if (code == caVertOffset && v != 0) Flags |= pfRaisedText;
        if (pending[code] < 0) {
          pending[code] = offset;
        } else {
          markDeleted(pending[code]);
          if (v == atLastPos[code]) {
            markDeleted(offset);
            pending[code] = -1;
          } else {
            pending[code] = offset;
          }
        }
      }
    }
    offset += kTagSize;
  }
  if (anyDeleted) {
    int32_t to = 0;
    for (int32_t from = 0; from < n;) {
      if (data[from] != 0) {
        const int32_t run = TextRunLength(data + from, n - from);
        std::memmove(data + to, data + from, static_cast<size_t>(run));
        to += run;
        from += run;
      } else {
        if (data[from + 1] != kDeletedTag) {
          std::memmove(data + to, data + from, kTagSize);
          to += kTagSize;
        }
        from += kTagSize;
      }
    }
    n = to;
  }

  // Attribute tags between two positions in ascending attribute order. With the passes above
  // (field marks in front, one tag per attribute, none redundant) this makes the normalised
  // stream canonical: two streams that read the same are equal byte for byte, whatever
  // order a reader or an edit wrote their tags in. A group holds at most 23 tags.
  for (int32_t offset = 0; offset < n;) {
    if (data[offset] != 0) {
      offset += TextRunLength(data + offset, n - offset);
      continue;
    }
    int32_t end = offset;
    while (n - end >= kTagSize && data[end] == 0 && IsAttributeTag(data[end + 1])) end += kTagSize;
    if (end == offset) {
      offset += kTagSize;
      continue;
    }
    for (int32_t a = offset + kTagSize; a < end; a += kTagSize) {
      uint8_t tag[kTagSize];
      std::memcpy(tag, data + a, kTagSize);
      int32_t b = a;
      for (; b > offset && data[b - kTagSize + 1] > tag[1]; b -= kTagSize)
        std::memcpy(data + b, data + b - kTagSize, kTagSize);
      std::memcpy(data + b, tag, kTagSize);
    }
    offset = end;
  }

  // Pass 3: attribute tags at the end of the stream.
  while (n > 15 && TagEndsAt(data, n) && data[n - kTagSize] == 0 &&
         IsAttributeTag(data[n - kTagSize + 1]))
    n -= kTagSize;

  if (n != Text.Count()) Text.SetCount(n);
  Flags |= pfNormalized;
}

void TPar::BuildPlainText() {
  Normalize();
  if (Flags & pfPlainTextValid) return;
  if (!PlainText) PlainText = std::make_unique<TMemory>();
  const int32_t length = Length();
  PlainText->SetCount(length * 2);
  char16_t* out = reinterpret_cast<char16_t*>(PlainText->Data());
  const uint8_t* data = Text.Data();
  const int32_t n = Text.Count();
  int32_t font = DefaultCharFormat()[caFont];
  int32_t pos = 0;
  for (int32_t offset = 0; offset < n && pos < length;) {
    if (data[offset] != 0) {
      int32_t run = TextRunLength(data + offset, n - offset);
      QV_MODEL_ASSERT(run <= length - pos);
      if (run > length - pos) run = length - pos;
      gDecoder(RunCodePage(font), data + offset, run, out + pos);
      pos += run;
      offset += run;
      continue;
    }
    const uint8_t code = data[offset + 1];
    const uint32_t value = TagValue(data + offset);
    switch (code) {
      case caFont:
        font = static_cast<int32_t>(value);
        break;
      case tcSpecial:
      case tcUtf16:
        out[pos++] = static_cast<char16_t>(value & 0xFFFF);
        break;
      case tcSectionBreak:
        out[pos++] = pcSectionBreak;
        break;
      case tcCellEnd:
        out[pos++] = pcCellEnd;
        break;
      case tcRowEnd:
        out[pos++] = pcRowEnd;
        break;
      case tcPicture:
        out[pos++] = pcPicture;
        break;
      case tcObject:
        out[pos++] = pcObject;
        break;
      default:
        break;
    }
    offset += kTagSize;
  }
  QV_MODEL_ASSERT(pos == length);
  for (; pos < length; ++pos) out[pos] = 0;
  Flags |= pfPlainTextValid;
}

TSection* TPar::SectionBreak() const {
  const uint8_t* data = Text.Data();
  int32_t end = Text.Count();
  while (TagEndsAt(data, end) && data[end - kTagSize] == 0) {
    const uint8_t code = data[end - kTagSize + 1];
    if (code == tcFieldStart || code == tcFieldEnd) {
      end -= kTagSize;
      continue;
    }
    if (code == tcSectionBreak) return HandleTo<TSection>(TagValue(data + end - kTagSize));
    break;
  }
  return nullptr;
}

std::vector<int32_t> TPar::SymbolRunPositions() {
  std::vector<int32_t> positions;
  Normalize();
  if (!(Flags & pfSymbolText)) return positions;
  const uint8_t* data = Text.Data();
  const int32_t n = Text.Count();
  bool symbol = IsSymbolFont(static_cast<uint32_t>(DefaultCharFormat()[caFont]));
  bool inField = false;
  bool saved = false;
  int32_t pos = 0;
  for (int32_t offset = 0; offset < n;) {
    if (data[offset] != 0) {
      const int32_t run = TextRunLength(data + offset, n - offset);
      if (symbol)
        for (int32_t i = 0; i < run; ++i) positions.push_back(pos + i);
      pos += run;
      offset += run;
      continue;
    }
    const uint8_t code = data[offset + 1];
    const uint32_t value = TagValue(data + offset);
    if (code == caFont) {
      (inField ? saved : symbol) = IsSymbolFont(value);
    } else if (code == tcFieldStart || code == tcFieldEnd) {
      const TField* field = HandleTo<TField>(value);
      if (field && field->IsSymbolField()) {
        if (code == tcFieldStart) {
          saved = symbol;
          symbol = true;
          inField = true;
        } else {
          symbol = saved;
          inField = false;
        }
      }
    } else if (code == tcUtf16) {
      positions.push_back(pos++);
    } else if (!IsZeroWidthTag(code)) {
      ++pos;
    }
    offset += kTagSize;
  }
  return positions;
}

bool TPar::ContainsNoteMark() const {
  return Codes.Count() > 0 &&
         std::memchr(Codes.Data(), pcNoteMark, static_cast<size_t>(Codes.Count())) != nullptr;
}

void TPar::SaveLayout(TParLayoutRecord& record) {
  if (record.Held) RestoreLayout(record);
  record.Lines = Lines;
  Lines = nullptr;
  record.Text.Assign(Text);
  record.Codes.Assign(Codes);
  record.Flags = Flags;
  record.Held = true;
  Flags &= static_cast<uint16_t>(~pfLinesBuilt);
}

void TPar::RestoreLayout(TParLayoutRecord& record) {
  if (!record.Held) return;
  if (Lines && Lines->Count() > 0 && gLayout) gLayout->ReleaseLines(*this);
  delete Lines;
  Lines = record.Lines;
  record.Lines = nullptr;
  Text.Assign(record.Text);
  Codes.Assign(record.Codes);
  record.Text.Clear();  // a count of 0 frees the block
  record.Codes.Clear();
  Flags = record.Flags;
  record.Held = false;
}

void TPar::RebuildLines(bool build, int32_t widthTwips) {
  if (Lines && Lines->Count() > 0) {
    QV_MODEL_ASSERT(gLayout != nullptr);
    if (gLayout) gLayout->ReleaseLines(*this);
  }
  if (!build || !gLayout) {
    QV_MODEL_ASSERT(!build);
    Flags &= static_cast<uint16_t>(~(pfLinesBuilt | pfNormalized));
    return;
  }
  Normalize();
  int32_t rightIndent = Format[paRightIndent];
  if (rightIndent < 0 && gLayout->IsDraftView(*this)) rightIndent = 0;
  const int32_t widthPixels = gLayout->LayoutWidthPixels(*this, widthTwips - rightIndent);
  gLayout->BuildLines(*this, 0, widthPixels);
  Flags |= pfLinesBuilt;
}

// ---- Kept paragraph blocks ----

namespace {

// A block whose usable size is u lies in class (u + 8) / 16, rounded down; a request for n
// bytes takes from class (n + 8) / 16, rounded up (2 at least, the class of the smallest
// block). So every block of a class holds every request of that class, whatever the heap.
// With the C library's heap, whose block for n bytes has n + 8 rounded up to 16 (32 at
// least) and so n + 8 to n + 23 usable bytes, the two classes meet: a request gets a block of
// just the size the heap itself would have given it.
constexpr int32_t kParBlockClassCount = (kParBlockLargest + 8 + 15) / 16 + 1;

// Each class is a chain through its blocks: a kept block's first bytes hold the next one's
// address (every block holds 24 bytes at least), so keeping blocks costs no memory of its own.
struct TParBlockCache {
  void* Heads[kParBlockClassCount] = {};
  int64_t Bytes = 0;  // 16 bytes for each class step of every block held
};

TParBlockCache& ParBlocks() {
  static auto* cache = new TParBlockCache;  // lives until the program ends, as the pool
  return *cache;
}

// The link in a kept block's first bytes stays readable: the leak checker follows no pointer
// that lies in poisoned memory, and would report every kept block behind the first as lost.
void ParBlockPoison([[maybe_unused]] void* block, [[maybe_unused]] size_t n) {
#ifdef QV_PAR_BLOCKS_POISONED
  if (n > sizeof(void*))
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(void*), n - sizeof(void*));
#endif
}

void ParBlockUnpoison([[maybe_unused]] void* block, [[maybe_unused]] size_t n) {
#ifdef QV_PAR_BLOCKS_POISONED
  ASAN_UNPOISON_MEMORY_REGION(block, n);
#endif
}

// Unchains the first block of the class (there is one). The next block's link is fetched
// ahead: the chain lies spread through the heap, and the next take of the class reads it.
void* ParBlockUnchain(void*& head) {
  void* block = head;
  ParBlockUnpoison(block, sizeof(void*));
  std::memcpy(&head, block, sizeof(void*));
  if (head) __builtin_prefetch(head, 1);
  return block;
}

}  // namespace

void* TakeParBlock(int32_t size) {
  if (size < 1 || size > kParBlockLargest) return nullptr;
  const int32_t cls = std::max((size + 8 + 15) / 16, 2);
  TParBlockCache& cache = ParBlocks();
  if (!cache.Heads[cls]) return nullptr;
  void* block = ParBlockUnchain(cache.Heads[cls]);
  cache.Bytes -= int64_t{cls} * 16;
  ParBlockUnpoison(block, static_cast<size_t>(size));
  return block;
}

void KeepParBlock(TMemory& buffer) {
  void* block = buffer.Data();
  if (!block) return;
  const size_t usable = malloc_usable_size(block);
  const int32_t cls = static_cast<int32_t>((usable + 8) / 16);
  TParBlockCache& cache = ParBlocks();
  // A block that grew by steps while its paragraph was edited is not of the sizes readers
  // ask for: kept, it would only wait for the limit.
  if (buffer.Capacity() != buffer.Count() || usable < sizeof(void*) ||
      usable > static_cast<size_t>(kParBlockLargest)) {
    std::free(buffer.Release());
    return;
  }
  // At the limit every kept block goes back to the heap at once, so that blocks of sizes no
  // reader asks for do not stay for good.
  if (cache.Bytes + int64_t{cls} * 16 > kParBlockCacheLimit) FreeParBlockCache();
  buffer.Release();
  std::memcpy(block, &cache.Heads[cls], sizeof(void*));
  cache.Heads[cls] = block;
  cache.Bytes += int64_t{cls} * 16;
  ParBlockPoison(block, usable);
}

int64_t ParBlockCacheBytes() {
  return ParBlocks().Bytes;
}

void FreeParBlockCache() {
  TParBlockCache& cache = ParBlocks();
  for (void*& head : cache.Heads)
    while (head) {
      void* block = ParBlockUnchain(head);
      ParBlockUnpoison(block, malloc_usable_size(block));
      std::free(block);
    }
  cache.Bytes = 0;
}

TPar* GetPar(TDoc* document) {
  TPar* par = ParPool().Take();
  if (par) {
    par->Format = DefaultParFormat();
    par->Flags = 0;
    par->LayoutValues[0] = par->LayoutValues[1] = par->LayoutValues[2] = 0;
    par->OwnerPar = nullptr;
    par->LabelShift = 0;
    par->LabelAlignment = 0;
    par->EffectiveListLevel = 0;
    par->ListNumber = 0;
    par->BulletScaleX = par->BulletScaleY = 100;
  } else {
    par = new TPar;
  }
  par->Document = document;
  return par;
}

void PutPar(TPar* par) {
  if (!par) return;
  KeepParBlock(par->Text);
  if (par->PlainText) par->PlainText->Clear();
  KeepParBlock(par->Codes);
  if (par->Lines && par->Lines->Count() > 0) {
    QV_MODEL_ASSERT(gLayout != nullptr);
    if (gLayout) gLayout->ReleaseLines(*par);
  }
  // The spelling state and the word list go with the text: a paragraph taken again starts
  // without marks or words.
  par->DropProofingData();
  par->Flags &= static_cast<uint16_t>(~pfWordListValid);
  if (par->LabelPar) {
    PutPar(par->LabelPar);
    par->LabelPar = nullptr;
  }
  ParPool().Put(par);
}

int32_t ParPoolCount() {
  return ParPool().Count();
}
int32_t ParPoolSlotCount() {
  return ParPool().SlotCount();
}

namespace {

bool IsTerminator(uint8_t code) {
  return code == pcParMark || code == pcSectionBreak || code == pcCellEnd || code == pcRowEnd;
}

// The position code a special-character tag (23) may carry: the codes from 2 to 21 that no
// other tag stands for.
bool IsSpecialCharCode(uint32_t value) {
  if (value < pcParMark || value > pcQuarterEmSpace) return false;
  switch (value) {
    case pcSectionBreak:
    case pcCellEnd:
    case pcRowEnd:
    case pcPicture:
    case pcObject:
    case pcUtf16:
      return false;
    default:
      return true;
  }
}

// The one walk behind both checks. codes (when given) must match the positions one for one;
// terminated asks for a terminator as the last position, and a terminator anywhere else is
// refused either way.
const char* CheckStream(const uint8_t* text, int32_t textCount, const uint8_t* codes,
                        int32_t codeCount, bool terminated) {
  if (textCount < 0 || (textCount > 0 && !text)) return "Damaged text: no bytes";
  int32_t pos = 0;
  bool ended = false;  // a terminator was the last position seen
  auto position = [&](uint8_t code) -> const char* {
    if (ended) return "Damaged text: a paragraph end before the last position";
    if (codes && (pos >= codeCount || codes[pos] != code))
      return "Damaged text: the position codes do not match the text";
    ++pos;
    ended = IsTerminator(code);
    return nullptr;
  };
  for (int32_t offset = 0; offset < textCount;) {
    if (text[offset] != 0) {
      if (text[offset] < 32) return "Damaged text: a control byte inside a run of characters";
      if (const char* e = position(text[offset])) return e;
      ++offset;
      continue;
    }
    if (textCount - offset < kTagSize) return "Damaged text: a tag cut short";
    if (text[offset + 7] != 1) return "Damaged text: a tag without its closing byte";
    const uint8_t code = text[offset + 1];
    if (code > tcFieldEnd) return "Damaged text: an unknown tag code";
    const uint32_t value = TagValue(text + offset);
    offset += kTagSize;
    if (IsAttributeTag(code)) continue;
    uint8_t c = 0;
    switch (code) {
      case tcFieldStart:
      case tcFieldEnd:
        if (!HandleTo<TField>(value)) return "Damaged text: a field mark of no existing field";
        continue;
      case tcSpecial:
        if (!IsSpecialCharCode(value))
          return "Damaged text: a special character with a code it cannot carry";
        c = static_cast<uint8_t>(value);
        break;
      case tcUtf16:
        if (value > 0xFFFF) return "Damaged text: a UTF-16 character beyond 16 bits";
        c = pcUtf16;
        break;
      case tcSectionBreak:
        if (!HandleTo<TSection>(value)) return "Damaged text: a section break of no existing section";
        c = pcSectionBreak;
        break;
      case tcCellEnd:
        if (value != 0) return "Damaged text: a cell end with a value";
        c = pcCellEnd;
        break;
      case tcRowEnd:
        if (!HandleTo<TTableRow>(value)) return "Damaged text: a row end of no existing row";
        c = pcRowEnd;
        break;
      default:  // picture, object
        if (!HandleTo<TDocObject>(value))
          return "Damaged text: a picture or object that does not exist";
        c = code == tcPicture ? pcPicture : pcObject;
        break;
    }
    if (const char* e = position(c)) return e;
  }
  if (codes && pos != codeCount) return "Damaged text: the position codes do not match the text";
  if (terminated && !ended) return "Damaged text: the paragraph does not end with its mark";
  if (!terminated && ended) return "Damaged text: a paragraph end inside the text";
  return nullptr;
}

}  // namespace

const char* ParTextError(const uint8_t* text, int32_t textCount, const uint8_t* codes,
                         int32_t codeCount) {
  if (codeCount <= 0 || !codes) return "Damaged text: a paragraph without positions";
  return CheckStream(text, textCount, codes, codeCount, true);
}

const char* EncodedPieceError(const uint8_t* text, int32_t count, bool terminated) {
  return CheckStream(text, count, nullptr, 0, terminated);
}

}  // namespace qv
