// What the document fuzz targets read and lay out over, for one input: the fake font system
// with Times New Roman and Arial as outline faces (and Symbol when asked), a fresh font manager
// over it and the style manager's document styles. On destruction the previous ones come back
// and the tab tables a read added are freed, so no input leaves registrations to the next.
#pragma once

#include <memory>

#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"
#include "platform/fonts/FakeFonts.h"

class TFuzzDocFonts {
 public:
  explicit TFuzzDocFonts(bool symbol) {
    constexpr uint8_t kOutline = qv::fonts::TMPF_VECTOR | qv::fonts::TMPF_TRUETYPE;
    if (symbol)
      fake_.System().SetFamilies(
          {{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}, {"Symbol", 2, kOutline}});
    else
      fake_.System().SetFamilies({{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}});
    previousFonts_ = qv::FontManager();
    qv::SetFontManager(fonts_.get());
    previousStyles_ = qv::SetDocStyles(&qv::StyleManagerDocStyles());
  }
  ~TFuzzDocFonts() {
    qv::SetDocStyles(previousStyles_);
    qv::SetFontManager(previousFonts_);
    fonts_.reset();
    qv::FreeTabManager();
  }
  TFuzzDocFonts(const TFuzzDocFonts&) = delete;
  TFuzzDocFonts& operator=(const TFuzzDocFonts&) = delete;

 private:
  qv::fonts::TFakeFontScope fake_;
  std::unique_ptr<qv::TFontManager> fonts_ = std::make_unique<qv::TFontManager>();
  qv::TFontManager* previousFonts_ = nullptr;
  qv::IDocStyles* previousStyles_ = nullptr;
};
