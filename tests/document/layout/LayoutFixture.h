// The layout tests' fixture: a windowless document with the stand-ins, a font manager over
// fake fonts whose advances are layout units (the default face: 80 per character, 40 for a
// blank, a hyphen and the separators), the line layout installed, and a dump of lines.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "document/DocBuilder.h"
#include "document/layout/Layout.h"
#include "document/structure/Tables.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"

namespace qv::test {

inline constexpr uint8_t kOutlineFace = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;

// Objects with sizes, scales and shape properties given by the test.
class TFakeLayoutObjects : public ILayoutObjects {
 public:
  TFakeLayoutObjects() { previous_ = SetLayoutObjects(this); }
  ~TFakeLayoutObjects() override { SetLayoutObjects(previous_); }
  TObjectLayoutInfo Info(const TDocObject& o) override { return Infos[&o]; }
  int32_t ShapeProperty(const TDocObject& o, std::string_view name) override {
    const auto it = Properties[&o].find(std::string(name));
    return it == Properties[&o].end() ? kMixed : it->second;
  }
  void SetFitScale(TDocObject& o, int32_t percent) override { FitScales[&o] = percent; }
  void SetRuleSize(TDocObject& o, int32_t width, int32_t height) override {
    Infos[&o] = TObjectLayoutInfo{.Width = width, .Height = height};
  }

  std::map<const TDocObject*, TObjectLayoutInfo> Infos;
  std::map<const TDocObject*, std::map<std::string, int32_t>> Properties;
  std::map<const TDocObject*, int32_t> FitScales;

 private:
  ILayoutObjects* previous_;
};

class LayoutTest : public ::testing::Test {
 protected:
  LayoutTest() {
    fonts::InstallFontRenderer();
    fake_.System().SetFamilies({{"Times New Roman", 0, kOutlineFace},
                                {"Arial", 0, kOutlineFace},
                                {"Symbol", 2, kOutlineFace}});
    fonts::TFakeFontSpec shape;
    shape.Advance = 80;
    shape.Ascent = 96;
    shape.Descent = 32;
    shape.InternalLeading = 16;
    for (char32_t c : {U' ', U'-', U'.', U',', U'?'}) shape.Advances[c] = 40;
    shape.Advances[0x00B6] = 56;  // paragraph mark
    shape.Advances[0x00A4] = 48;  // cell mark
    shape.Advances[U'W'] = 120;
    shape.Kerning = {{'A', 'V', -16}};
    fake_.System().DefaultSpec = shape;
    fonts::TFakeFontSpec symbol = shape;
    symbol.Advance = 120;
    symbol.CharSet = 2;
    fake_.System().SetSpec("Symbol", symbol);
    fonts_ = std::make_unique<TFontManager>();
    previousFonts_ = FontManager();
    SetFontManager(fonts_.get());
    previousLayout_ = SetParLayout(&LineLayout());
    TabManager().ResetCache();
    doc_ = std::make_unique<TDoc>(true);
  }
  ~LayoutTest() override {
    doc_.reset();
    SetParLayout(previousLayout_);
    SetFontManager(previousFonts_);
    fonts_.reset();
    KerningManager().Clear();
  }

  TPar& P(int32_t i) { return *doc_->Par(i); }

 public:
  // Builds paragraph i for the width in layout units and describes its lines: the text
  // ('|' mark, '>' tab, '/' line break, '=' page break, '~' optional hyphen, '#' other codes)
  // and the positions.
  struct TLineDump {
    std::string Text;
    std::vector<int32_t> X;
    friend bool operator==(const TLineDump&, const TLineDump&) = default;
  };
  std::vector<TLineDump> Lay(int32_t i, int32_t width) {
    BuildLines(P(i), 0, width);
    return Dump(P(i));
  }
  static std::vector<TLineDump> Dump(const TPar& par) {
    std::vector<TLineDump> out;
    for (int32_t l = 0; l < par.LineCount(); ++l) {
      const TLine& line = *LineOf(par, l);
      TLineDump d;
      for (int32_t k = 0; k < line.Count; ++k) {
        const uint8_t c = line.CodeAt(k);
        d.Text.push_back(c >= 32    ? static_cast<char>(c)
                         : c == 2   ? '|'
                         : c == 9   ? '>'
                         : c == 7   ? '/'
                         : c == 8   ? '='
                         : c == 16  ? '~'
                                    : '#');
      }
      d.X.resize(static_cast<size_t>(line.Count) + 1);
      line.Positions.CopyTo(d.X.data(), line.Count + 1);
      out.push_back(d);
    }
    return out;
  }

 protected:
  fonts::TFakeFontScope fake_;
  TStandIns standIns_;
  std::unique_ptr<TFontManager> fonts_;
  TFontManager* previousFonts_ = nullptr;
  IParLayout* previousLayout_ = nullptr;
  std::unique_ptr<TDoc> doc_;
};

inline std::ostream& operator<<(std::ostream& os, const LayoutTest::TLineDump& d) {
  os << "\"" << d.Text << "\" {";
  for (size_t i = 0; i < d.X.size(); ++i) os << (i ? "," : "") << d.X[i];
  return os << "}";
}

}  // namespace qv::test
