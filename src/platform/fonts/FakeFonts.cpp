/*
 * Makes box-shaped fonts from a table of settings, so that text layout can be measured and drawn
 * with known numbers. The system looks a description up in its cache, then picks the settings by
 * lower-case face name, and the font copies them, scales them to the requested height and works
 * out its metrics and ANSI advances in the constructor. After that a font's numbers stay fixed;
 * changed settings reach only fonts made later. The fonts count their lookups in the system's
 * statistics, so the system has to outlive them.
 */
#include "platform/fonts/FakeFonts.h"

#include <algorithm>

namespace qv::fonts {

namespace {

std::string LowerCase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Code page 1252 at 0x80-0x9F (0 = undefined).
constexpr char16_t k1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

TFakeFont::TFakeFont(const TFontDesc& desc, std::string face, const TFakeFontSpec& fontSpec,
                     TAdvanceCacheStats* stats)
    : desc_(desc), face_(std::move(face)), spec_(fontSpec), stats_(stats) {
  const int32_t height = desc.Height < 0 ? -desc.Height : desc.Height;
  if (spec_.ReferenceHeight > 0 && height > 0 && height != spec_.ReferenceHeight) {
    const int64_t ref = spec_.ReferenceHeight;
    // Rounds halves away from zero, the same for both signs: -3 at height 8 with a reference of 16
    // gives p = -24 and -((24 + 8) / 16) = -2. The product is 64-bit so that large heights don't
    // overflow.
    auto scale = [&](int32_t v) {
      const int64_t p = int64_t{v} * height;
      return static_cast<int32_t>(p >= 0 ? (p + ref / 2) / ref : -((-p + ref / 2) / ref));
    };
    spec_.Advance = scale(spec_.Advance);
    for (auto& entry : spec_.Advances) entry.second = scale(entry.second);
    spec_.Ascent = scale(spec_.Ascent);
    spec_.Descent = scale(spec_.Descent);
    spec_.InternalLeading = scale(spec_.InternalLeading);
    spec_.ExternalLeading = scale(spec_.ExternalLeading);
    for (TKerningPair& pair : spec_.Kerning) pair.Amount = scale(pair.Amount);
  }
  std::sort(spec_.Kerning.begin(), spec_.Kerning.end(),
            [](const TKerningPair& a, const TKerningPair& b) {
              return a.First != b.First ? a.First < b.First : a.Second < b.Second;
            });
  tm_.Ascent = spec_.Ascent;
  tm_.Descent = spec_.Descent;
  tm_.Height = spec_.Ascent + spec_.Descent;
  tm_.InternalLeading = spec_.InternalLeading;
  tm_.ExternalLeading = spec_.ExternalLeading;
  tm_.AveCharWidth = desc.Width > 0 ? desc.Width : spec_.Advance;
  tm_.MaxCharWidth = spec_.Advance;
  for (const auto& [ch, a] : spec_.Advances) tm_.MaxCharWidth = std::max(tm_.MaxCharWidth, a);
  tm_.Weight = desc.Weight >= 600 ? FW_BOLD : FW_NORMAL;
  tm_.Italic = desc.Italic;
  tm_.Underlined = desc.Underline;
  tm_.StruckOut = desc.StrikeOut;
  tm_.PitchAndFamily = TMPF_VECTOR | TMPF_TRUETYPE | TMPF_FIXED_PITCH;
  tm_.CharSet = spec_.CharSet;
  // Runs after the scaling above, so the table agrees with CharAdvance at this height.
  for (int c = 0; c < 256; ++c) {
    const auto it = spec_.Advances.find(CodeToChar(static_cast<uint8_t>(c)));
    ansi_[c] = it != spec_.Advances.end() ? it->second : spec_.Advance;
  }
}

char16_t TFakeFont::CodeToChar(uint8_t code) const {
  // Symbol codes sit in the private use area: 0x41 becomes U+F041, while control codes stay as
  // they are.
  if (spec_.CharSet == 2) return code < 0x20 ? code : static_cast<char16_t>(0xF000 + code);
  if (code >= 0x80 && code < 0xA0) return k1252[code - 0x80];
  return code;
}

const std::array<int32_t, 256>& TFakeFont::AnsiAdvances() {
  ++stats_->Hits;
  return ansi_;
}

int32_t TFakeFont::CharAdvance(char32_t ch) {
  ++stats_->Hits;
  const auto it = spec_.Advances.find(ch);
  return it != spec_.Advances.end() ? it->second : spec_.Advance;
}

bool TFakeFont::AbcWidths(char32_t ch, TAbcWidth& abc) {
  const int32_t a = CharAdvance(ch);
  // The three widths add up to the advance: 8 gives 0, 7, 1. An advance of 0 still gets a box of
  // 1, with -1 behind it.
  abc = {0, static_cast<uint32_t>(std::max(1, a - 1)), a - std::max(1, a - 1)};
  return true;
}

bool TFakeFont::RenderGlyph(char32_t ch, TGlyphImage& glyph) {
  glyph = {};
  const int32_t a = CharAdvance(ch);
  // Also leaves the glyph empty when the box would have no width or height.
  if (ch <= 0x20 || ch == 0xA0 || a <= 1 || spec_.Ascent <= 0) return false;
  glyph.Left = 0;
  glyph.Top = spec_.Ascent;
  glyph.Width = a - 1;
  glyph.Height = spec_.Ascent;
  glyph.Coverage.assign(static_cast<size_t>(glyph.Width) * glyph.Height, 255);
  if (spec_.PatternedGlyphs) {
    const int32_t inner = std::max(glyph.Width - 2, 1);
    for (int32_t y = 1; y + 1 < glyph.Height; ++y)
      for (int32_t x = 1; x + 1 < glyph.Width; ++x) {
        // With a width of 7 the inner row is 5 wide, so x = 1, y = 2 is pixel 5 and shows bit 5 of
        // the code.
        const int32_t bit = ((y - 1) * inner + (x - 1)) % 16;
        glyph.Coverage[static_cast<size_t>(y) * glyph.Width + x] = (ch >> bit) & 1 ? 255 : 0;
      }
  }
  return true;
}

void TFakeFontSystem::SetSpec(const std::string& face, TFakeFontSpec fontSpec) {
  specs_[LowerCase(face)] = std::move(fontSpec);
  // Cached fonts hold a copy of the old settings; without this, CreateFont would go on returning
  // them.
  cache_.clear();
}

std::shared_ptr<IFont> TFakeFontSystem::CreateFont(const TFontDesc& desc) {
  // Recorded before the cache is searched, so repeated requests are listed too.
  requests_.push_back(desc);
  for (const auto& [d, font] : cache_)
    if (d == desc) return font;
  const auto it = specs_.find(LowerCase(desc.FaceName));
  const TFakeFontSpec& fontSpec = it != specs_.end() ? it->second : DefaultSpec;
  // The face is the requested one when the family list has it, else the first family.
  std::string face = desc.FaceName;
  const bool known = std::any_of(families_.begin(), families_.end(), [&](const TFontFamilyInfo& f) {
    return LowerCase(f.FaceName) == LowerCase(desc.FaceName);
  });
  // A face with settings of its own keeps its name even when the family list lacks it.
  if (!known && it == specs_.end() && !families_.empty()) face = families_.front().FaceName;
  auto font = std::make_shared<TFakeFont>(desc, face, fontSpec, &stats_);
  cache_.emplace_back(desc, font);
  return font;
}

bool TFakeFontSystem::AddFontFile(const std::string& path) {
  if (std::find(files_.begin(), files_.end(), path) != files_.end()) return false;
  files_.push_back(path);
  return true;
}

bool TFakeFontSystem::RemoveFontFile(const std::string& path) {
  const auto it = std::find(files_.begin(), files_.end(), path);
  if (it == files_.end()) return false;
  files_.erase(it);
  return true;
}

void TFakeFontSystem::Rescan() {
  cache_.clear();
  ++generation_;
}

}  // namespace qv::fonts
