// Replays every file of tests/fixtures/hostile/<format>/ through that format's flat entry.
// The only rule: no crash, no hang (ctest's timeout), bounded memory. Inputs that once
// crashed a reader stay in its folder. A new reader adds one line to the table.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "document/model/Document.h"
#include "formats/pictures/GIF.h"
#include "formats/pictures/PCD.h"
#include "formats/pictures/PCX.h"
#include "formats/pictures/PNG.h"
#include "formats/pictures/Targa.h"
#include "formats/pictures/Tiff.h"
#include "formats/rtf/RtfReader.h"
#include "formats/word/WordReader.h"
#include "formats/word/DocxReader.h"
#include "formats/word/OdtReader.h"
#include "formats/word/WriteReader.h"
#include "foundation/Streams.h"
#include "formats/word/XML.h"
#include "formats/word/Zip.h"
#include "platform/storage/CompoundFile.h"
#include "platform/storage/PropertySets.h"
#include "proofing/Lexicons.h"
#include "TestSupport/FolderNames.h"

namespace qv {
namespace {

using TFlatEntry = std::function<void(const std::string& bytes)>;

// A read-only bitmap class: its flat entry, then the bitmap written as BMP.
template <class TImage>
void HostileRasterRead(const std::string& bytes) {
  // Only an Exception from loading counts as a refusal and ends the input quietly. SaveToStream
  // stands outside the try, so an Exception raised while writing a picture that did load leaves
  // the entry and fails the test.
  TImage image;
  try {
    image.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  } catch (const Exception&) {
    return;
  }
  TMemoryStream out;
  image.SaveToStream(out);
}

// Folder name under tests/fixtures/hostile -> the reader's flat entry.
const std::vector<std::pair<std::string, TFlatEntry>>& Readers() {
  // Built once, on the first call, and replayed in this order. Each name doubles as the folder
  // name in the path the test builds, so the two must match exactly.
  static const std::vector<std::pair<std::string, TFlatEntry>> readers = {
      {"zip",
       [](const std::string& bytes) {
         TUnpackedZip zip = TUnpackedZip::FromBytes(bytes);
         std::string out;
         for (int32_t i = 0; i < zip.Count(); ++i) zip.ExtractToMemory(i, out);
       }},
      {"compound_file",
       [](const std::string& bytes) {
         (void)ListCompoundFile(bytes);
         // The summary is read only when the container opens, while the listing above runs on
         // every input, including those that OpenBytes turns down.
         if (auto file = TCompoundFile::OpenBytes(bytes)) {
           TSummaryInformation summary;
           (void)ReadSummaryInformation(*file, summary);
         }
       }},
      {"rtf",
       [](const std::string& bytes) {
         // The first byte sets the fuzz target's situation; the reader gets the rest.
         TDoc doc(true);
         (void)LoadRtfFromMemory(doc, bytes.empty() ? bytes : bytes.substr(1));
       }},
      {"word_doc",
       [](const std::string& bytes) {
         // The first byte sets the fuzz target's situation; the reader gets the rest.
         TDoc doc(true);
         (void)LoadWordDocFromMemory(doc, bytes.empty() ? bytes : bytes.substr(1));
       }},
      {"docx",
       [](const std::string& bytes) {
         // A fresh document for each input keeps one file's leftovers from affecting the next. The
         // result is dropped because refusing the bytes is as good an outcome as loading them.
         // Unlike the RTF and DOC entries, this one passes on the first byte too.
         TDoc doc(true);
         (void)LoadDocxFromMemory(doc, bytes);
       }},
      {"odt",
       [](const std::string& bytes) {
         TDoc doc(true);
         (void)LoadOdtFromMemory(doc, bytes);
       }},
      {"write",
       [](const std::string& bytes) {
         TDoc doc(true);
         (void)LoadWriteFromMemory(doc, bytes);
       }},
      {"png",
       [](const std::string& bytes) {
         TPNGImage png;
         try {
           png.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
         } catch (const Exception&) {
           return;
         }
         TMemoryStream out;
         png.SaveToStream(out);
       }},
      {"gif",
       [](const std::string& bytes) {
         TGIFImage gif;
         try {
           gif.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
           // Asking for every frame's bitmap inside the try lets an Exception from a single frame
           // end the input as a refusal.
           for (int32_t i = 0; i < gif.FrameCount(); ++i) (void)gif.Frame(i).Bitmap();
         } catch (const Exception&) {
           return;
         }
         TMemoryStream out;
         gif.SaveToStream(out);
       }},
      {"zlx",
       [](const std::string& bytes) {
         TSpellcheckLexicon lexicon;
         std::string error;
         const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
         // Words are walked only after a full load. Each stored word is looked up again, but
         // whether it is found is not checked: the lookup just has to survive.
         if (ReadFixedLexicon(data, bytes.size(), lexicon, error) == TFixedLexiconRead::Loaded)
           for (uint32_t i = 0; i < lexicon.WordCount; ++i) (void)lexicon.FindFixedWord(lexicon.Word(i));
       }},
      {"pcx", [](const std::string& bytes) { HostileRasterRead<TPCXImage>(bytes); }},
      {"tga", [](const std::string& bytes) { HostileRasterRead<TTargaImage>(bytes); }},
      {"pcd", [](const std::string& bytes) { HostileRasterRead<TPCDImage>(bytes); }},
      {"tiff", [](const std::string& bytes) { HostileRasterRead<TTiffImage>(bytes); }},
      {"xml",
       [](const std::string& bytes) {
         // The three low bits set the three parser switches, so 0 to 7 covers every mix: 5 (binary
         // 101) trims text and turns on ODF spaces, with text nodes off.
         for (int combination = 0; combination < 8; ++combination) {
           // Declared before the parse, so it is destroyed at the end of the pass, after the tree
           // has been freed.
           TXmlAttrScope attrs;
           XmlTrimText = (combination & 1) != 0;
           XmlTextNodes = (combination & 2) != 0;
           XmlOdfSpaces = (combination & 4) != 0;
           TXML* root = ParseXml(bytes);
           // The switches outlive this lambda, so they are cleared straight after the parse.
           // Saving therefore runs with all three off, whatever the combination.
           XmlTrimText = XmlTextNodes = XmlOdfSpaces = false;
           (void)root->SaveToBytes("");
           root->FreeTree();
         }
       }},
  };
  return readers;
}

// Turns the sorted names into full paths in place, so inputs replay in the same order on every
// run.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files = test::SortedFolderNames(folder);
  for (std::string& name : files) name = folder + "/" + name;
  return files;
}

// The peak is a high-water mark for the whole process and never falls, even after memory is freed.
// Linux reports it in kilobytes, which the limit below relies on.
long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(HostileInputs, EveryReaderSurvivesItsFolder) {
  for (const auto& [format, entry] : Readers()) {
    const std::vector<std::string> files = FilesIn(std::string(QV_FIXTURES) + "/hostile/" + format);
    // An empty folder would let its reader pass without having run. EXPECT rather than ASSERT lets
    // the remaining formats still be replayed.
    EXPECT_FALSE(files.empty()) << "no hostile inputs for " << format;
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      entry(test::ReadFile(file));
    }
  }
  // 2L << 20 is 2,097,152 KB, or 2 GiB. One check after all the readers is enough to catch a
  // passing spike, but it cannot tell which input caused it.
  EXPECT_LT(PeakResidentKb(), 2L << 20) << "more than 2 GiB resident";
}

}  // namespace
}  // namespace qv
