#include "document/model/KerningManager.h"

#include <algorithm>

#include "platform/fonts/FontRenderer.h"

namespace qv {

namespace {

// The font layer's pairs of the font selected into the device context.
class TFontLayerPairs : public IKerningPairSource {
 public:
  std::vector<TKernPair> KerningPairs(gdi::HDC dc) override {
    const uint32_t count = fonts::GetKerningPairs(dc, 0, nullptr);
    if (count == 0) return {};
    std::vector<fonts::TKerningPair> raw(count);
    raw.resize(fonts::GetKerningPairs(dc, count, raw.data()));
    std::vector<TKernPair> pairs;
    pairs.reserve(raw.size());
    for (const fonts::TKerningPair& pair : raw)
      pairs.push_back({pair.First, pair.Second, pair.Amount});
    return pairs;
  }
};

IKerningPairSource*& InstalledSource() {
  static IKerningPairSource* source = nullptr;
  return source;
}

IKerningPairSource& Source() {
  static TFontLayerPairs fontLayer;
  return InstalledSource() ? *InstalledSource() : fontLayer;
}

uint16_t ReadWord(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

int32_t ReadInt(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

TCharFormat KeyOf(const TCharFormat& format, int32_t height) {
  TCharFormat key = format;
  key[caSize] = height;
  return key;
}

TKerningManager* gKerningManager = nullptr;

}  // namespace

IKerningPairSource* SetKerningPairSource(IKerningPairSource* source) {
  IKerningPairSource* previous = InstalledSource();
  InstalledSource() = source;
  return previous;
}

// ---- TKerningPairs ---------------------------------------------------------------------------

TKerningPairs::TKerningPairs(const TCharFormat& key, gdi::HDC dc) : key_(key) {
  Build(Source().KerningPairs(dc));
}

TKerningPairs::TKerningPairs(const TCharFormat& key, const std::vector<TKernPair>& pairs)
    : key_(key) {
  Build(pairs);
}

void TKerningPairs::Build(const std::vector<TKernPair>& pairs) {
  if (pairs.empty()) return;
  const size_t count = std::min(pairs.size(), static_cast<size_t>(TMemory::kMaxCount / 8));
  buffer_.SetCount(static_cast<int32_t>(count * 8));
  uint8_t* out = buffer_.Data();
  for (size_t i = 0; i < count; ++i, out += 8) {
    const TKernPair& pair = pairs[i];
    out[0] = static_cast<uint8_t>(pair.First);
    out[1] = static_cast<uint8_t>(pair.First >> 8);
    out[2] = static_cast<uint8_t>(pair.Second);
    out[3] = static_cast<uint8_t>(pair.Second >> 8);
    const uint32_t amount = static_cast<uint32_t>(pair.Amount);
    for (int b = 0; b < 4; ++b) out[4 + b] = static_cast<uint8_t>(amount >> (8 * b));
    if (pair.First < 256 && pair.Second < 256) {
      TFirstCharIndex& entry = index_[pair.First];
      if (entry.Count == 0) entry.Start = static_cast<int32_t>(i);
      ++entry.Count;
    }
  }
}

int32_t TKerningPairs::KernAmount(uint16_t first, uint16_t second) const {
  if (first >= 256) return 0;
  const TFirstCharIndex& entry = index_[first];
  // The counted pairs of one character follow each other when the font gives them grouped.
  // Whatever their order, Count pairs lie at Start or after it, so the scan stays within the
  // buffer.
  for (int32_t i = entry.Start + entry.Count - 1; i >= entry.Start; --i) {
    const uint8_t* pair = buffer_.Data() + 8 * i;
    const uint16_t s = ReadWord(pair + 2);
    if (s < second) return 0;
    if (s == second) return ReadInt(pair + 4);
  }
  return 0;
}

bool SameKerningKey(const TCharFormat& a, const TCharFormat& b) {
  for (int attr :
       {caFont, caSize, caBold, caItalic, caStrike, caDoubleStrike, caUnderline, caHorzScale})
    if (a[static_cast<size_t>(attr)] != b[static_cast<size_t>(attr)]) return false;
  return true;
}

// ---- TKerningManager -------------------------------------------------------------------------

TKerningPairs& TKerningManager::SelectPairs(const TCharFormat& format, int32_t height,
                                            gdi::HDC dc) {
  const TCharFormat key = KeyOf(format, height);
  if (current_ && SameKerningKey(current_->Key(), key)) return *current_;
  for (size_t i = sets_.size(); i-- > 0;) {
    if (SameKerningKey(sets_[i]->Key(), key)) {
      current_ = sets_[i].get();
      return *current_;
    }
  }
  sets_.push_back(std::make_unique<TKerningPairs>(key, dc));
  current_ = sets_.back().get();
  return *current_;
}

void TKerningManager::Clear() {
  current_ = nullptr;
  sets_.clear();
}

TKerningManager& KerningManager() {
  if (!gKerningManager) gKerningManager = new TKerningManager();
  return *gKerningManager;
}

void FreeKerningManager() {
  delete gKerningManager;
  gKerningManager = nullptr;
}

}  // namespace qv
