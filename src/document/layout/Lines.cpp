// The line record, the line pool, the interned measuring formats and the paragraph's lines.
#include "document/layout/Boxes.h"
#include "document/layout/Lines.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "document/layout/LayoutScale.h"
#include "document/layout/Measuring.h"
#include "foundation/Exceptions.h"

namespace qv {

namespace {

// Lines parked by PutLine for GetLine to reuse. The pool owns them and deletes them at exit, which
// still works because the slabs their destructors return memory to are never destroyed.
struct TLinePool {
  TLinePool() { Free.reserve(32768); }
  ~TLinePool() { Clear(); }
  void Clear() {
    for (TLine* line : Free) delete line;
    Free.clear();
  }
  std::vector<TLine*> Free;
};

TLinePool& Pool() {
  static TLinePool pool;
  return pool;
}

// Blocks of up to kLargestPooledBlock bytes, in steps of kBlockStep, are carved from slabs and
// kept on one free list per size once returned; larger ones come from the heap. The slabs
// live as long as the process (the holder is never destroyed, so that static scratch arrays
// may still return their blocks at exit).
constexpr int32_t kBlockStep = 16;
// Block capacities stay even: TLinePositions keeps a flag in their lowest bit.
static_assert(kBlockStep % 2 == 0);
constexpr int32_t kLargestPooledBlock = 4096;
constexpr size_t kSlabBytes = 64 * 1024;

class TWidthBlockPool {
 public:
  // Rounds the request up to a step: 100 bytes become 112, and 0 becomes 16. The capacity reported
  // here must come back unchanged to Give, which picks the free list from it.
  int32_t* Take(int32_t bytes, int32_t& capacity) {
    const int64_t rounded = (std::max<int64_t>(bytes, 1) + kBlockStep - 1) / kBlockStep * kBlockStep;
    if (rounded > INT32_MAX) RaiseOutOfMemory();
    capacity = static_cast<int32_t>(rounded);
    if (rounded > kLargestPooledBlock) {
      void* block = ::operator new(static_cast<size_t>(rounded), std::nothrow);
      if (!block) RaiseOutOfMemory();
      return static_cast<int32_t*>(block);
    }
    TFreeBlock*& head = free_[static_cast<size_t>(rounded / kBlockStep)];
    if (head) {
      TFreeBlock* block = head;
      head = block->Next;
      return reinterpret_cast<int32_t*>(block);
    }
    // The slab's tail is not wasted. With 48 bytes left and 112 wanted, the 48 go on the list for
    // 48-byte blocks and a new slab is started.
    if (left_ < static_cast<size_t>(rounded)) {
      // The rest of the slab serves its own size later.
      if (left_ >= kBlockStep) Give(reinterpret_cast<int32_t*>(next_), static_cast<int32_t>(left_ / kBlockStep * kBlockStep));
      auto* slab = static_cast<uint8_t*>(::operator new(kSlabBytes, std::nothrow));
      if (!slab) RaiseOutOfMemory();
      slabs_.push_back(slab);
      next_ = slab;
      left_ = kSlabBytes;
    }
    auto* block = reinterpret_cast<int32_t*>(next_);
    next_ += rounded;
    left_ -= static_cast<size_t>(rounded);
    return block;
  }

  // The capacity alone tells a heap block from a slab block, so it must be the one Take reported,
  // without the narrow flag.
  void Give(int32_t* block, int32_t capacity) {
    if (!block) return;
    if (capacity > kLargestPooledBlock) {
      ::operator delete(block);
      return;
    }
    // The link is written over the block's own first bytes; the smallest block, 16 bytes, has room
    // for a pointer.
    auto* freed = reinterpret_cast<TFreeBlock*>(block);
    TFreeBlock*& head = free_[static_cast<size_t>(capacity / kBlockStep)];
    freed->Next = head;
    head = freed;
  }

  // Counts whole slabs, whether their blocks are in use or free; blocks larger than
  // kLargestPooledBlock are not included.
  size_t SlabBytes() const { return slabs_.size() * kSlabBytes; }

 private:
  struct TFreeBlock {
    TFreeBlock* Next;
  };
  std::array<TFreeBlock*, kLargestPooledBlock / kBlockStep + 1> free_{};
  std::vector<uint8_t*> slabs_;
  uint8_t* next_ = nullptr;
  size_t left_ = 0;
};

// Line records are carved from slabs (no allocator header per record); a freed record goes
// on a free list for the next. The holder is never destroyed, like the block pool's.
class TLineSlabs {
 public:
  void* Take(size_t size) {
    // A class derived from TLine may ask for another size, which goes to the heap. Give makes the
    // same test, so both must see the same size.
    if (size != sizeof(TLine)) return ::operator new(size);
    if (free_) {
      TFree* record = free_;
      free_ = record->Next;
      return record;
    }
    if (left_ == 0) {
      // Room for the pointer is made before the slab is allocated, so push_back cannot throw and
      // leak the slab.
      slabs_.reserve(slabs_.size() + 1);
      next_ = static_cast<uint8_t*>(::operator new(kRecordsPerSlab * sizeof(TLine)));
      slabs_.push_back(next_);
      left_ = kRecordsPerSlab;
    }
    void* record = next_;
    next_ += sizeof(TLine);
    --left_;
    return record;
  }
  void Give(void* record, size_t size) {
    if (size != sizeof(TLine)) {
      ::operator delete(record);
      return;
    }
    auto* freed = static_cast<TFree*>(record);
    freed->Next = free_;
    free_ = freed;
  }

 private:
  static constexpr size_t kRecordsPerSlab = 512;
  struct TFree {
    TFree* Next;
  };
  TFree* free_ = nullptr;
  std::vector<uint8_t*> slabs_;
  uint8_t* next_ = nullptr;
  size_t left_ = 0;
};

TLineSlabs& LineSlabs() {
  static TLineSlabs* slabs = new TLineSlabs;
  return *slabs;
}

TWidthBlockPool& BlockPool() {
  static TWidthBlockPool* pool = new TWidthBlockPool;
  return *pool;
}

void FreeArrays(TLine& line) {
  line.Positions.Free();
  line.FreeScreenWidths();
}

// Empties the box's slot only if it still points at this line. The slot is set to null rather than
// removed, so the indexes of the box's other lines stay valid.
void LeaveBox(TLine& line) {
  if (line.Box && line.BoxIndex >= 0 && line.BoxIndex < line.Box->Lines.Count() &&
      line.Box->Lines.Get(line.BoxIndex) == &line)
    line.Box->Lines.Put(line.BoxIndex, nullptr);
  line.Box = nullptr;
}

// FNV-1a steps taken over whole 32-bit values instead of bytes. Different formats may share a
// hash, so InternCharFormat compares the contents too.
uint64_t HashFormat(const TCharFormat& format) {
  uint64_t h = 1469598103934665603ull;
  for (int32_t v : format) {
    h ^= static_cast<uint32_t>(v);
    h *= 1099511628211ull;
  }
  return h;
}

const int32_t* InternedEntry(const TDoc& doc, int32_t index) {
  return reinterpret_cast<const int32_t*>(doc.CharFormatTable.Data()) + int64_t{index} * kCharAttrCount;
}

}  // namespace

// ---- Width blocks ----

int32_t* TakeWidthBlock(int32_t bytes, int32_t& capacity) {
  return BlockPool().Take(bytes, capacity);
}

void ReturnWidthBlock(int32_t* block, int32_t capacity) {
  BlockPool().Give(block, capacity);
}

int64_t WidthBlockSlabBytes() {
  return static_cast<int64_t>(BlockPool().SlabBytes());
}

// ---- Positions ----

TLinePositions TLinePositions::Kept(const int32_t* source, int32_t count) {
  TLinePositions p;
  // A line of count characters has count + 1 boundaries. Positions 40000, 40012, 40030 are kept as
  // base 40000 with the 16-bit offsets 0, 12, 30.
  const int32_t entries = std::max(count, 0) + 1;
  const int32_t base = source[0];
  // Offsets are written as they are checked; an entry out of their range gives the block back.
  p.block_ = TakeWidthBlock(entries * 2, p.bytes_);
  auto* offsets = static_cast<int16_t*>(p.block_);
  for (int32_t k = 0; k < entries; ++k) {
    const int64_t offset = int64_t{source[k]} - base;
    if (offset < INT16_MIN || offset > INT16_MAX) {
      // The narrow flag is not set yet, so bytes_ is still the plain capacity that the block pool
      // expects. The source is untouched and is copied whole below.
      ReturnWidthBlock(static_cast<int32_t*>(p.block_), p.bytes_);
      p.block_ = TakeWidthBlock(entries * 4, p.bytes_);
      std::memcpy(p.block_, source, static_cast<size_t>(entries) * 4);
      return p;
    }
    offsets[k] = static_cast<int16_t>(offset);
  }
  p.base_ = base;
  p.bytes_ |= kNarrowBit;
  // The rest of the block reads as the base, should anything widen it.
  std::fill(offsets + entries, offsets + p.Bytes() / 2, int16_t{0});
  return p;
}

void TLinePositions::CopyTo(int32_t* out, int32_t count) const {
  for (int32_t k = 0; k < count; ++k) out[k] = (*this)[k];
}

void TLinePositions::Widen() {
  if (!IsNarrow()) return;
  // No entry count is stored, so the whole capacity is widened: a 16-byte narrow block holds 8
  // entries and needs 32 bytes.
  const int32_t entries = Bytes() / 2;
  int32_t capacity = 0;
  auto* wide = TakeWidthBlock(entries * 4, capacity);
  CopyTo(wide, entries);
  // Must come before bytes_ is overwritten, as Bytes() still has to give the old block's capacity.
  ReturnWidthBlock(static_cast<int32_t*>(block_), Bytes());
  block_ = wide;
  bytes_ = capacity;
  base_ = 0;
}

void TLinePositions::Free() {
  ReturnWidthBlock(static_cast<int32_t*>(block_), Bytes());
  *this = TLinePositions();
}

// ---- The line record ----

void* TLine::operator new(size_t size) {
  return LineSlabs().Take(size);
}

void TLine::operator delete(void* block, size_t size) noexcept {
  if (block) LineSlabs().Give(block, size);
}

// Clears the pointer after returning the block, so a second call does nothing harmful. A pooled
// line goes through here in PutLine and again in its destructor.
void TLine::FreeScreenWidths() {
  if (!extras_) return;
  ReturnWidthBlock(extras_->ScreenWidths, extras_->ScreenWidthBytes);
  extras_->ScreenWidths = nullptr;
  extras_->ScreenWidthBytes = 0;
}

TLine::~TLine() {
  FreeArrays(*this);
  LeaveBox(*this);
}

void TLine::GrowWidthArray(int32_t bytes) {
  // Narrow entries cannot be written as 32-bit positions, so the array is widened even if no
  // growth follows.
  if (Positions.IsNarrow()) Positions.Widen();
  if (bytes <= Positions.Bytes()) return;
  int64_t capacity = 256;
  // Above 256 bytes the capacity grows in steps of 32 from 224: 300 bytes give 224 + 96 = 320.
  if (bytes > capacity) capacity = 224 + (int64_t{bytes} - 224 + 31) / 32 * 32;
  if (capacity > INT32_MAX) RaiseOutOfMemory();
  int32_t taken = 0;
  int32_t* grown = TakeWidthBlock(static_cast<int32_t>(capacity), taken);
  if (Positions) std::memcpy(grown, Positions.Buffer(), static_cast<size_t>(Positions.Bytes()));
  Positions.Free();
  Positions = TLinePositions::Wide(grown, taken);
}

// Swaps the wide working buffer for a compact copy. The wide block passes to the caller, who then
// owns it; whatever buffer held before is overwritten without being returned.
void TLine::KeepPositions(int32_t*& buffer, int32_t& bufferBytes) {
  int32_t* entries = Positions.Buffer();
  const int64_t count = std::max(Count, 0);
  if (!entries || (count + 1) * 4 > Positions.Bytes()) RaiseOutOfMemory();  // a fill never leaves more than it holds
  // Made before anything is handed over: if it raises, the line still owns its wide buffer.
  const TLinePositions kept = TLinePositions::Kept(entries, static_cast<int32_t>(count));
  buffer = entries;
  bufferBytes = Positions.Bytes();
  Positions = kept;
}

void TLine::AppendPosition(int32_t x) {
  // The new boundary goes after the Count + 1 existing ones. With Count 3 it is entry 4, so 5
  // entries or 20 bytes are needed. Count itself is left for the caller to advance.
  const int64_t need = (int64_t{Count} + 2) * 4;
  if (need > Positions.Bytes() || Positions.IsNarrow())
    GrowWidthArray(static_cast<int32_t>(std::min<int64_t>(need, INT32_MAX)));
  Positions.Buffer()[Count + 1] = x;
}

// Also true when nothing precedes the line, since the loop then has nothing to check.
bool TLine::FollowsOnlyBreaks() const {
  const uint8_t* codes = Par->Codes.Data();
  const int32_t end = std::min(FirstPos, Par->Length());
  for (int32_t i = 0; i < end; ++i)
    if (codes[i] != pcColumnBreak && codes[i] != pcPageBreak) return false;
  return true;
}

bool TLine::EndsWithBreak() const {
  if (Count <= 0 || FirstPos + Count > Par->Length()) return false;
  const uint8_t c = CodeAt(Count - 1);
  return c == pcColumnBreak || c == pcLineBreak || c == pcPageBreak;
}

bool TLine::CarriesListLabel() const {
  if (!Par->LabelPar || Par->LabelPar->Length() < 1) return false;
  if (LineIndex != 0 && !FollowsOnlyBreaks()) return false;
  // A line holding just a page or column break leaves the label to the next line, which qualifies
  // through FollowsOnlyBreaks.
  if ((Count == 1 && FirstPos < Par->Length()) || (Count == 2 && IsBreakBeforeMark())) {
    const uint8_t c = CodeAt(0);
    if (c == pcColumnBreak || c == pcPageBreak) return false;
  }
  return true;
}

int32_t TLine::LineStartX() const {
  const TDoc& doc = *Par->Document;
  const int32_t left = Par->Format[paLeftIndent];
  const int32_t first = Par->Format[paFirstIndent];
  int32_t x;
  if (LineIndex == 0 || FollowsOnlyBreaks()) {
    x = TwipsToLayoutUnits(doc, left + first);
    if (CarriesListLabel()) {
      const TPar& label = *Par->LabelPar;
      // The label's own line must be laid out first; until then its width adds nothing to the
      // start.
      if (label.LineCount() > 0) {
        const TLine& l = *LineOf(label, 0);
        const int32_t offset = doc.MeasureAtZoom ? EighthsToWhole(label.LabelShift) : label.LabelShift;
        x += l.Positions[l.Count] - l.Positions[0] - offset;
      }
    }
  } else {
    x = TwipsToLayoutUnits(doc, left);
  }
  // Outside print layout a negative indent shifts every line right so that the leftmost starts at
  // 0. With left 360 and first -720 twips, the first line moves from -360 to 0 and the others from
  // 360 to 720.
  if (doc.ViewMode != vmPrintLayout && !(Par->Flags & pfListLabel)) {
    const int32_t least = std::min(left, left + first);
    if (least < 0) x -= TwipsToLayoutUnits(doc, least);
  }
  return x;
}

// ---- The pool ----

TLine* GetLine(TPar& par) {
  TLinePool& pool = Pool();
  TLine* line;
  if (!pool.Free.empty()) {
    line = pool.Free.back();
    pool.Free.pop_back();
    // PutLine leaves the note references in place, so they are cleared here. A recycled record
    // also still has its old Count.
    line->SetNoteRefs(nullptr, nullptr);
  } else {
    line = new TLine;
  }
  const int32_t n = par.LineCount();
  // The new line starts where the last one ends: FirstPos 40 and Count 25 give 65. The previous
  // line must therefore be complete and in the paragraph's list before the next is requested.
  if (n > 0) {
    const TLine& last = *LineOf(par, n - 1);
    line->StreamOffset = last.StreamOffset + last.StreamLength;
    line->FirstPos = last.FirstPos + last.Count;
  } else {
    line->StreamOffset = 0;
    line->FirstPos = 0;
  }
  line->FormatIndex = InternCharFormat(*par.Document, MeasuringCharFormat());
  line->Flags = lfFieldShading;
  if (line->Extras().FieldShadingStamp != 0) line->EditExtras().FieldShadingStamp = 0;
  line->Par = &par;
  return line;
}

// The record stays allocated but now belongs to the pool. Putting the same line twice would let
// GetLine hand it to two owners.
void PutLine(TLine* line) {
  if (!line) return;
  LeaveBox(*line);
  FreeArrays(*line);
  Pool().Free.push_back(line);
}

int32_t LinePoolCount() {
  return static_cast<int32_t>(Pool().Free.size());
}

void FreeLinePool() {
  Pool().Clear();
}

// ---- Interned formats ----

int32_t InternCharFormat(TDoc& doc, const TCharFormat& format) {
  const uint64_t hash = HashFormat(format);
  auto [from, to] = doc.CharFormatLookup.equal_range(hash);
  for (auto it = from; it != to; ++it)
    if (std::memcmp(InternedEntry(doc, it->second), format.data(), sizeof(format)) == 0)
      return it->second;
  // Read before appending, when the count equals the new entry's index: with 3 formats stored, the
  // new one gets 3.
  const int32_t index = InternedCharFormatCount(doc);
  doc.CharFormatTable.AppendBuffer(format.data(), static_cast<int32_t>(sizeof(format)));
  doc.CharFormatLookup.emplace(hash, index);
  return index;
}

void GetInternedCharFormat(const TDoc& doc, TCharFormat& format, int32_t index) {
  if (index < 0 || index >= InternedCharFormatCount(doc)) {
    format = DefaultCharFormat();
    return;
  }
  std::memcpy(format.data(), InternedEntry(doc, index), sizeof(format));
  // Stored sizes are in layout units and are returned in twips, so the result can differ from the
  // stored entry. Kerning of zero or below is passed on unconverted.
  format[caSize] = LayoutToTwipsX(format[caSize], &doc);
  if (format[caKerning] > 0) format[caKerning] = LayoutToTwipsX(format[caKerning], &doc);
}

int32_t InternedCharFormatCount(const TDoc& doc) {
  // The table counts bytes, hence the division by the size of one format.
  return doc.CharFormatTable.Count() / static_cast<int32_t>(sizeof(TCharFormat));
}

// ---- The paragraph's lines ----

void ReleaseLines(TPar& par) {
  if (!par.Lines) return;
  for (int32_t i = 0; i < par.Lines->Count(); ++i) PutLine(LineOf(par, i));
  par.Lines->Clear();
}

// Binary search for the line holding position p, starting no lower than lowest. Returns -1 if the
// paragraph has no lines.
int32_t LineAtOffset(const TPar& par, int32_t p, int32_t lowest, bool preferPrevious) {
  const int32_t n = par.LineCount();
  if (n == 0) return -1;
  int32_t low = std::clamp(lowest, 0, n - 1);
  int32_t high = n - 1;
  int32_t middle = low;
  while (low <= high) {
    middle = (low + high) / 2;
    const TLine& line = *LineOf(par, middle);
    if (p < line.FirstPos) {
      high = middle - 1;
    } else if (p >= line.FirstPos + line.Count) {
      low = middle + 1;
    } else {
      if (middle > lowest && middle > 0 && p == line.FirstPos &&
          (preferPrevious || !LineOf(par, middle - 1)->EndsWithBreak()))
        return middle - 1;
      return middle;
    }
  }
  // No line holds p: a position past the end gives the last line, and one before the searched
  // range gives its lowest line.
  return middle;
}

namespace {

// Lets code that knows just IParLayout reach the layout functions here. It has no state, so one
// shared object serves all paragraphs.
class TLineLayout final : public IParLayout {
 public:
  void ReleaseLines(TPar& par) override { qv::ReleaseLines(par); }
  void BuildLines(TPar& par, int32_t firstLine, int32_t widthPixels) override {
    qv::BuildLines(par, firstLine, widthPixels);
  }
  bool IsDraftView(const TPar& par) const override {
    return par.Document && par.Document->ViewMode != vmPrintLayout;
  }
  int32_t LayoutWidthPixels(const TPar& par, int32_t twips) const override {
    // A paragraph without a document has no document scale to use, so the conversion falls back to
    // TwipsToLayoutY with a null document.
    return par.Document ? TwipsToLayoutUnits(*par.Document, twips) : TwipsToLayoutY(twips, nullptr);
  }
};

}  // namespace

IParLayout& LineLayout() {
  static TLineLayout layout;
  return layout;
}

}  // namespace qv
