// A fake font system for tests: fonts with fixed advances, ascent, descent and leading and
// optional kerning pairs, behind the same interface as the real ones. Install it with
// SetFontSystem (TFakeFontScope does so for one scope). Glyphs are boxes as wide as the
// advance less one pixel and as high as the ascent, solid or patterned by their code; spaces
// draw nothing.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/Fonts.h"

namespace qv::fonts {

struct TFakeFontSpec {
  int32_t Advance = 8;                   // every character not listed below
  std::map<char32_t, int32_t> Advances;  // per character
  int32_t Ascent = 12;
  int32_t Descent = 4;
  int32_t InternalLeading = 2;
  int32_t ExternalLeading = 1;
  uint8_t CharSet = 0;                // 2 makes a symbol font
  std::vector<TKerningPair> Kerning;  // sorted by the system when the font is made
  // The values above hold at this em height (the magnitude of the requested height); other
  // heights scale them, rounded. 0: the same values at every height.
  int32_t ReferenceHeight = 0;
  // A glyph is a one-pixel frame with the bits of its code inside (bit (k mod 16) at the
  // k-th inner pixel in rows), so that a wrong character shows in an image; else solid.
  bool PatternedGlyphs = false;
};

class TFakeFont final : public IFont {
 public:
  TFakeFont(const TFontDesc& desc, std::string face, const TFakeFontSpec& fontSpec,
            TAdvanceCacheStats* stats);
  const TFontDesc& Desc() const override { return desc_; }
  std::string FaceName() const override { return face_; }
  const TFontMetrics& Metrics() const override { return tm_; }
  uint32_t CodePage() const override { return spec_.CharSet == 2 ? 42 : 1252; }
  char16_t CodeToChar(uint8_t code) const override;
  char32_t DrawnChar(char32_t ch) const override { return ch; }
  bool HasGlyph(char32_t ch) const override { return ch >= 0x20; }
  const std::array<int32_t, 256>& AnsiAdvances() override;
  int32_t CharAdvance(char32_t ch) override;
  bool AbcWidths(char32_t ch, TAbcWidth& abc) override;
  const std::vector<TKerningPair>& KerningPairs() override { return spec_.Kerning; }
  uint32_t FontData(uint32_t, uint32_t, void*, uint32_t) override { return GDI_ERROR; }
  bool RenderGlyph(char32_t ch, TGlyphImage& glyph) override;

 private:
  TFontDesc desc_;
  std::string face_;
  TFakeFontSpec spec_;
  TAdvanceCacheStats* stats_;
  TFontMetrics tm_;
  std::array<int32_t, 256> ansi_{};
};

class TFakeFontSystem final : public IFontSystem {
 public:
  // Families as EnumFamilies gives them (kept in the order given).
  void SetFamilies(std::vector<TFontFamilyInfo> families) { families_ = std::move(families); }
  // The settings of a face (letters compared without case); other faces get DefaultSpec.
  void SetSpec(const std::string& face, TFakeFontSpec fontSpec);
  TFakeFontSpec DefaultSpec;
  // Every description asked for, in order.
  const std::vector<TFontDesc>& Requests() const { return requests_; }

  std::vector<TFontFamilyInfo> EnumFamilies() override { return families_; }
  std::shared_ptr<IFont> CreateFont(const TFontDesc& desc) override;
  std::vector<std::string> FontFiles() override { return files_; }
  bool AddFontFile(const std::string& path) override;
  bool RemoveFontFile(const std::string& path) override;
  void Rescan() override;
  uint32_t Generation() const override { return generation_; }
  TAdvanceCacheStats CacheStats() const override { return stats_; }
  void ResetCacheStats() override { stats_ = {}; }

 private:
  std::vector<TFontFamilyInfo> families_;
  std::map<std::string, TFakeFontSpec> specs_;  // keys lower-case
  std::vector<std::pair<TFontDesc, std::shared_ptr<IFont>>> cache_;
  std::vector<TFontDesc> requests_;
  std::vector<std::string> files_;
  uint32_t generation_ = 1;
  TAdvanceCacheStats stats_;
};

// Installs a fake font system for the scope and restores the previous one afterwards.
class TFakeFontScope {
 public:
  TFakeFontScope() : previous_(SetFontSystem(&system_)) {}
  ~TFakeFontScope() { SetFontSystem(previous_); }
  TFakeFontScope(const TFakeFontScope&) = delete;
  TFakeFontScope& operator=(const TFakeFontScope&) = delete;
  TFakeFontSystem& System() { return system_; }

 private:
  TFakeFontSystem system_;
  IFontSystem* previous_;
};

}  // namespace qv::fonts
