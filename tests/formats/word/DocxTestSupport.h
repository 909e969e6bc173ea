// What the DOCX reader's tests share: packages built from entries, a reader over a package
// without the loader (for single steps), and a fixture that loads packages from memory with
// fonts and the style manager installed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../rtf/LoaderTestSupport.h"
#include "ZipBuilder.h"
#include "formats/word/DocxReader.h"
#include "formats/word/DocxReaderImpl.h"
#include "formats/word/Zip.h"

namespace qv::test {

inline constexpr const char* kDocxNs =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// One entry: its name, its content type (a suffix after the usual prefix, a full type,
// or empty for no Override entry) and its XML.
struct TDocxPart {
  std::string Name;
  std::string Type;
  std::string Xml;
};

inline std::string DocxFullType(const std::string& type) {
  return type.rfind("application/", 0) == 0 ? type : std::string(kDocxTypePrefix) + type;
}

// A package of the entries with a "[Content_Types].xml" naming each typed entry.
inline std::string MakeDocx(const std::vector<TDocxPart>& parts) {
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  for (const TDocxPart& part : parts)
    if (!part.Type.empty())
      types += "<Override PartName=\"/" + part.Name + "\" ContentType=\"" +
               DocxFullType(part.Type) + "\"/>";
  types += "</Types>";
  TZipSpec shape;
  TZipEntrySpec entry;
  entry.Name = "[Content_Types].xml";
  entry.Data = types;
  shape.Entries.push_back(entry);
  for (const TDocxPart& part : parts) {
    entry.Name = part.Name;
    entry.Data = part.Xml;
    shape.Entries.push_back(entry);
  }
  return BuildZip(shape);
}

inline TDocxPart DocxMainPart(const std::string& body = "<w:p/>",
                              const std::string& type = "wordprocessingml.document.main+xml") {
  return {"word/document.xml", type,
          std::string("<w:document") + kDocxNs + "><w:body>" + body + "</w:body></w:document>"};
}

inline TDocxPart DocxRels(const std::string& part, const std::string& relations) {
  const size_t slash = part.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return {folder + "_rels/" + file + ".rels", "",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
              relations + "</Relationships>"};
}

inline TDocxPart DocxStylesPart(const std::string& styles) {
  return {"word/styles.xml", "wordprocessingml.styles+xml",
          std::string("<w:styles") + kDocxNs + ">" + styles + "</w:styles>"};
}

inline TDocxPart DocxNumberingPart(const std::string& numbering) {
  return {"word/numbering.xml", "wordprocessingml.numbering+xml",
          std::string("<w:numbering") + kDocxNs + ">" + numbering + "</w:numbering>"};
}

inline TDocxPart DocxSettingsPart(const std::string& settings) {
  return {"word/settings.xml", "wordprocessingml.settings+xml",
          std::string("<w:settings") + kDocxNs + ">" + settings + "</w:settings>"};
}

// A reader over a package held in memory, its content types loaded, for one step at a time.
struct TDocxUnit {
  explicit TDocxUnit(const std::string& package) : doc(true), context(doc, request) {
    request.Source = lsMemory;
    request.Format = fcDocx;
    context.UnpackFolder = "pkg";
    context.Zip = std::make_shared<TUnpackedZip>(TUnpackedZip::FromBytes(package, "pkg/"));
    context.ReaderStyles = std::make_unique<TStyleList>(&doc);
    context.ReaderTabs = std::make_unique<TTabTable>();
    reader = std::make_unique<TDocxReader>(context);
    reader->ContentTypesTree = reader->LoadPackageEntry("[Content_Types].xml", false, false);
    reader->NumberingStyles = std::make_unique<TStyleList>(&doc);
  }
  explicit TDocxUnit(const std::vector<TDocxPart>& parts) : TDocxUnit(MakeDocx(parts)) {}

  // A parsed snippet, freed with the reader's trees.
  const TXML* Xml(const std::string& text) {
    TXML* root = ParseXml(text);
    if (root != EmptyXmlNode()) reader->Trees.push_back(root);
    return root;
  }

  TDoc doc;
  TDocOpeningOptions request;
  TLoadContext context;
  TXmlAttrScope attributes;
  std::unique_ptr<TDocxReader> reader;
};

class DocxReadFixture : public RtfReadFixture {
 protected:
  std::unique_ptr<TDoc> ReadDocx(const std::string& package, bool expected = true) {
    auto doc = std::make_unique<TDoc>(true);
    EXPECT_EQ(LoadDocxFromMemory(*doc, package), expected);
    return doc;
  }
};

}  // namespace qv::test
