// What the DOCX writer's tests share: documents read from RTF, written as DOCX to memory or
// to a file, and the package taken apart again (entries, parsed parts, element look-ups).
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../rtf/LoaderTestSupport.h"
#include "../rtf/WriterTestSupport.h"
#include "formats/rtf/Writer.h"
#include "formats/word/DocxWriter.h"
#include "formats/word/XML.h"
#include "formats/word/Zip.h"
#include "foundation/CodePages.h"
#include "platform/locale/CodePageConversion.h"

namespace qv::test {

// A written package: its entries and their parsed trees (freed with the package).
class TDocxPackage {
 public:
  explicit TDocxPackage(const std::string& bytes) : zip_(TUnpackedZip::FromBytes(bytes)) {}
  ~TDocxPackage() {
    for (auto& [name, root] : parsed_) root->FreeTree();
  }
  TDocxPackage(const TDocxPackage&) = delete;
  TDocxPackage& operator=(const TDocxPackage&) = delete;

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < zip_.Count(); ++i) names.push_back(zip_.Name(i));
    return names;
  }
  bool Has(const std::string& name) const { return zip_.IndexOf(name) >= 0; }
  std::string Bytes(const std::string& name) {
    std::string out;
    const int32_t index = zip_.IndexOf(name);
    if (index >= 0) {
      EXPECT_EQ(zip_.ExtractToMemory(index, out), TZipError::None) << name;
    }
    return out;
  }
  // The part's root element; EmptyXmlNode() when the package has no such entry.
  TXML* Xml(const std::string& name) {
    auto it = parsed_.find(name);
    if (it != parsed_.end()) return it->second;
    if (!Has(name)) return EmptyXmlNode();
    TXML* root = ParseXml(Bytes(name));
    if (root != EmptyXmlNode()) parsed_[name] = root;
    return root;
  }

 private:
  TUnpackedZip zip_;
  std::map<std::string, TXML*> parsed_;
};

// Every element of that name below the node, in document order.
inline void CollectXml(TXML* node, const std::string& name, std::vector<TXML*>& out) {
  for (int32_t i = 0; i < node->Count(); ++i) {
    TXML* child = node->Child(i);
    if (child->Name == name) out.push_back(child);
    CollectXml(child, name, out);
  }
}
inline std::vector<TXML*> AllXml(TXML* node, const std::string& name) {
  std::vector<TXML*> out;
  CollectXml(node, name, out);
  return out;
}
// The attribute's value in UTF-8; "<none>" when absent.
inline std::string AttrOf(const TXML* node, const std::string& name) {
  std::u16string value;
  if (!node->GetAttr(name, value)) return "<none>";
  return WideToUtf8(value);
}
// The texts of the w:t elements below the node, joined.
inline std::string TextOf(TXML* node) {
  std::string out;
  for (TXML* t : AllXml(node, "w:t")) out += WideToUtf8(t->Text);
  return out;
}

// The names in a folder, sorted, without the fixture's program folders.
inline std::vector<std::string> DocxFolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && n != "bin" && n != "home") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class DocxWriterFixture : public RtfReadFixture {
 protected:
  void SetUp() override {
    RtfReadFixture::SetUp();
    savedCaret_ = Options().LoadSave.SaveCaretPos;
    Options().LoadSave.SaveCaretPos = false;
  }
  void TearDown() override {
    Options().LoadSave.SaveCaretPos = savedCaret_;
    RtfReadFixture::TearDown();
  }
  static TDocRange Whole(const TDoc& doc) {
    TDocRange r;
    const int32_t last = doc.MainLastParagraph();
    MakeDocRange(0, 0, last, doc.ParLength(last), r);
    return r;
  }
  // The range written as DOCX to memory; "" when the write failed.
  static std::string WriteDocxBytes(TDoc& doc, const TDocRange& range, uint8_t options = 0) {
    TMemory target;
    TDocSavingOptions o;
    o.ToMemory = true;
    o.Range = range;
    o.Format = fcDocx;
    o.Target = &target;
    o.Options = options;
    if (Write(doc, o) != 0) return std::string();
    return std::string(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count()));
  }
  static std::string WriteDocxBytes(TDoc& doc) { return WriteDocxBytes(doc, Whole(doc)); }

  TXmlAttrScope attributes_;
  TRecordingCommandManager commands;
  TWriterDispatcher dispatcher;

 private:
  bool savedCaret_ = false;
};

}  // namespace qv::test
