// The fonts most layout benchmarks run over: the tests' fake font system (every character 64
// units wide, ascent 96, descent 32; Times New Roman and Arial as outline faces, Symbol on
// request; narrow space, full stop, comma, i and l on request) or the installed fonts, a font
// manager over them, the line layout and the document layout, installed for the object's life
// and put back on destruction.
#pragma once

#include <memory>

#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"
#include "document/model/FontManager.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"

namespace bench {

struct TBenchFontOptions {
  bool Fake = true;    // false: the installed fonts
  bool Symbol = true;  // a Symbol face besides Times New Roman and Arial
  bool Narrow = true;  // space, full stop, comma, i and l half as wide
  bool Patterned = false;  // glyphs drawn as patterns (painting benchmarks), not left blank
};

class TBenchFonts {
 public:
  explicit TBenchFonts(TBenchFontOptions options = {}) {
    using namespace qv;
    fonts::InstallFontRenderer();
    if (options.Fake) {
      fake_ = std::make_unique<fonts::TFakeFontScope>();
      constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
      if (options.Symbol)
        fake_->System().SetFamilies(
            {{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}, {"Symbol", 2, kOutline}});
      else
        fake_->System().SetFamilies({{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}});
      fonts::TFakeFontSpec shape;
      shape.Advance = 64;
      shape.Ascent = 96;
      shape.Descent = 32;
      if (options.Narrow)
        for (char32_t c : {U' ', U'.', U',', U'i', U'l'}) shape.Advances[c] = 32;
      shape.PatternedGlyphs = options.Patterned;
      fake_->System().DefaultSpec = shape;
    }
    manager_ = std::make_unique<TFontManager>();
    previous_ = FontManager();
    SetFontManager(manager_.get());
    layout_ = SetParLayout(&LineLayout());
    docLayout_ = SetDocLayout(&DocumentLayout());
  }
  ~TBenchFonts() {
    qv::SetDocLayout(docLayout_);
    qv::SetParLayout(layout_);
    qv::SetFontManager(previous_);
  }
  TBenchFonts(const TBenchFonts&) = delete;
  TBenchFonts& operator=(const TBenchFonts&) = delete;

  int32_t Arial() { return manager_->ArialIndex(); }

 private:
  std::unique_ptr<qv::fonts::TFakeFontScope> fake_;
  std::unique_ptr<qv::TFontManager> manager_;
  qv::TFontManager* previous_ = nullptr;
  qv::IParLayout* layout_ = nullptr;
  qv::IDocLayout* docLayout_ = nullptr;
};

}  // namespace bench
