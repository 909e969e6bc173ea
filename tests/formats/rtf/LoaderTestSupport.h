// What the loader and reader tests share: a readable dump of a document's paragraphs, a
// shell that hands out a template, and loads from memory and from files.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoadTestSupport.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "formats/rtf/Loader.h"
#include "platform/fonts/FakeFonts.h"

namespace qv::test {

// One paragraph per string: run bytes as they are, "|" for a paragraph mark, "<tab>",
// "<page>", "<line>", "<col>", "<en>", "<em>", "<nbsp>", "<U+hhhh>" for a UTF-16 character,
// "<sect>" a section break, "<cN>" any other code N.
inline std::vector<std::string> Dump(const TDoc& doc) {
  std::vector<std::string> out;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const TPar& par = *doc.Par(p);
    std::string s;
    for (int32_t i = 0; i < par.Length(); ++i) {
      const uint8_t c = par.Codes.Data()[i];
      if (c >= 32) {
        s.push_back(static_cast<char>(c));
        continue;
      }
      switch (c) {
        case pcParMark: s += "|"; break;
        case pcTab: s += "<tab>"; break;
        case pcPageBreak: s += "<page>"; break;
        case pcLineBreak: s += "<line>"; break;
        case pcColumnBreak: s += "<col>"; break;
        case pcEnDash: s += "<en>"; break;
        case pcEmDash: s += "<em>"; break;
        case pcNbSpace: s += "<nbsp>"; break;
        case pcSectionBreak: s += "<sect>"; break;
        case pcUtf16: {
          char buf[16];
          std::snprintf(buf, sizeof buf, "<U+%04X>",
                        TagValue(par.Text.Data() + par.StreamOffset(i)) & 0xFFFF);
          s += buf;
          break;
        }
        default: s += "<c" + std::to_string(c) + ">"; break;
      }
    }
    out.push_back(s);
  }
  return out;
}

// A shell that gives a template for plain text and Write (made by the test) and counts
// what it was asked.
class TTemplateShell : public TFakeShell {
 public:
  TDoc* LoadTemplate(const std::string& name) override {
    Asked.push_back(name);
    return Make ? Make() : nullptr;
  }
  std::string TemplateNameForFormat(int32_t format) override {
    return format == fcPlainText ? "Plain.rtf" : "Normal.rtf";
  }
  std::function<TDoc*()> Make;
  std::vector<std::string> Asked;
};

// Loads bytes from memory into the document with the format given.
inline bool LoadMemory(TDoc& doc, const std::string& bytes, int32_t format,
                       TDocOpeningOptions* out = nullptr) {
  TDocOpeningOptions options;
  options.Source = lsMemory;
  options.Format = format;
  options.Memory = reinterpret_cast<const uint8_t*>(bytes.data());
  options.Length = static_cast<int32_t>(bytes.size());
  const bool ok = Load(doc, options);
  if (out) *out = options;
  return ok;
}

inline bool LoadPath(TDoc& doc, const std::string& path, int32_t format,
                     TDocOpeningOptions* out = nullptr) {
  TDocOpeningOptions options;
  options.Source = lsFile;
  options.Format = format;
  options.FileName = path;
  const bool ok = Load(doc, options);
  if (out) *out = options;
  return ok;
}

// The "~Qvn" entries of the temporary folder.
inline std::vector<std::string> TempLeftovers() {
  std::vector<std::string> out;
  TStringList list;
  ListFolderTree(TempFolder(), list);
  for (int32_t i = 0; i < list.GetCount(); ++i)
    if (list.Get(i).find("/~Qvn") != std::string::npos) out.push_back(list.Get(i));
  return out;
}

// Installs a reader for a format code for a scope.
class TScopedReader {
 public:
  TScopedReader(int32_t code, TDocReader reader) : code_(code), previous_(SetDocReader(code, reader)) {}
  ~TScopedReader() { SetDocReader(code_, previous_); }
  TScopedReader(const TScopedReader&) = delete;
  TScopedReader& operator=(const TScopedReader&) = delete;

 private:
  int32_t code_;
  TDocReader previous_;
};

// A loader fixture that reads RTF from memory with three outline fonts (Times New Roman, Arial
// and Symbol, its character set 2), a font manager and the style manager's styles installed.
class RtfReadFixture : public LoadFixture {
 protected:
  static constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;

  void SetUp() override {
    LoadFixture::SetUp();
    fonts_.System().SetFamilies(
        {{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}, {"Symbol", 2, kOutline}});
    manager_ = std::make_unique<TFontManager>();
    previousFonts_ = FontManager();
    SetFontManager(manager_.get());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
  }
  void TearDown() override {
    SetDocStyles(previousStyles_);
    SetFontManager(previousFonts_);
    manager_.reset();
    LoadFixture::TearDown();
  }
  std::unique_ptr<TDoc> Read(const std::string& rtf) {
    auto doc = std::make_unique<TDoc>(true);
    doc->SetFlag(dfFinalParMark, true);
    EXPECT_TRUE(LoadMemory(*doc, rtf, fcRtf)) << rtf;
    return doc;
  }

  fonts::TFakeFontScope fonts_;
  std::unique_ptr<TFontManager> manager_;
  TFontManager* previousFonts_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
};

}  // namespace qv::test
