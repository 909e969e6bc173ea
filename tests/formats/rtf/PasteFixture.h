// The paste tests' fixture: a windowed target over the real RTF reader and writer, the
// in-memory clipboard with a clipboard manager, the paste, deletion and text workers, and
// stand-ins for the downloader and the paste services.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LoaderTestSupport.h"
#include "TestSupport/TestPng.h"
#include "document/content/TableCells.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Clipboard.h"
#include "document/editing/Deletion.h"
#include "document/editing/InsertDocument.h"
#include "document/editing/PageStyles.h"
#include "document/editing/Paste.h"
#include "document/editing/Search.h"
#include "document/editing/TextInput.h"
#include "document/model/DocPictures.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/TableSelection.h"
#include "document/structure/Tables.h"
#include "formats/rtf/DocumentIO.h"
#include "foundation/ICommandManager.h"
#include "foundation/Download.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/fonts/FakeFonts.h"

namespace qv::test {

inline constexpr uint8_t kPasteOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
inline constexpr clip::TClipOwner kUs = 77;

// The terminator is added as a counted string, because appending the literal "\0" would add
// nothing.
inline std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

// A downloader that records the request and serves a PNG.
class TPngServingDownloader : public IDownloader {
 public:
  TDownloadResult Download(const TDownloadRequest& request) override {
    Requests.push_back(request);
    // The stream is a temporary, closed at the end of this statement, so the picture is completely
    // written before the result is returned.
    std::ofstream(request.TargetFile, std::ios::binary | std::ios::trunc) << TTestPng::Solid(4, 2, 0x0000FF);
    return TDownloadResult{true, false};
  }
  std::vector<TDownloadRequest> Requests;
};

// Records what the paste asks of the workers built elsewhere.
class TRecordingServices : public IPasteServices {
 public:
  // Leaves the document as it is and reports success; a test looks for the address in Links.
  bool InsertHyperlink(TDoc& doc, const std::u16string& address, const std::u16string& text) override {
    (void)doc;
    Links.push_back(address);
    (void)text;
    return true;
  }
  // The qualified name reaches the real worker; without it the call would find this method and
  // recurse without end.
  bool DeleteCells(TDoc& doc, int32_t mode) override { return qv::DeleteCells(doc, mode); }
  std::vector<std::u16string> Links;
};

class PasteTest : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    fonts_.System().SetFamilies({{"Times New Roman", 0, kPasteOutline}, {"Arial", 0, kPasteOutline}});
    manager_ = std::make_unique<TFontManager>();
    previousFonts_ = FontManager();
    SetFontManager(manager_.get());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    previousLoader_ = SetPasteLoader(&FormatsPasteLoader);
    previousBoard_ = clip::SetClipboard(&board_);
    clipboard_ = std::make_unique<TClipboardManager>(kUs);
    previousManager_ = SetClipboardManager(clipboard_.get());
    previousServices_ = SetPasteServices(&services_);
    previousDownloader_ = SetDownloader(&downloader_);
    // Setting an empty worker returns the former one, which is kept with its kind. This must come
    // before the registrations below, or their workers would be saved as the former ones. A kind
    // registered there needs to be in this list to be restored.
    for (uint8_t kind : {0, 8, 9, 10, 11, 14, 15, 16, 18, 28, 43, 45, 79})
      previousWorkers_.emplace_back(kind, SetActionWorker(kind, TActionWorker{}));
    RegisterPageWorkers();
    RegisterPasteWorkers();
    RegisterDeletionWorkers();
    smart_ = Options().Edit.SmartCutPaste;
    // Off, so that expected texts hold just what was pasted; a test of smart spacing turns it on
    // itself.
    Options().Edit.SmartCutPaste = false;
    // Comes last because loading the target uses the fonts and styles installed above.
    NewTarget({""});
  }
  void TearDown() override {
    Options().Edit.SmartCutPaste = smart_;
    // The target goes first, while the managers and workers it was made with are still installed.
    target_.reset();
    for (auto& [kind, worker] : previousWorkers_) SetActionWorker(kind, worker);
    SetDownloader(previousDownloader_);
    SetPasteServices(previousServices_);
    SetClipboardManager(previousManager_);
    // Destroyed only after the global manager pointer has been put back.
    clipboard_.reset();
    clip::SetClipboard(previousBoard_);
    SetPasteLoader(previousLoader_);
    SetDocumentIO(previousIo_);
    SetDocStyles(previousStyles_);
    SetFontManager(previousFonts_);
    manager_.reset();
    LoadFixture::TearDown();
  }

  // A windowed target of plain paragraphs, the caret at the start.
  void NewTarget(const std::vector<std::string>& texts) {
    // Destroys the former target, so pointers into it end here.
    target_ = std::make_unique<TDoc>(false);
    edit_.Shell.Held.insert(target_.get());
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}";
    // The texts go into the RTF unescaped: a backslash or a brace in one would be read as markup.
    // "\par" stands between texts only, so {"a", "b"} gives two paragraphs.
    for (size_t i = 0; i < texts.size(); ++i) rtf += (i ? "\\par " : "") + texts[i];
    rtf += "}";
    ASSERT_TRUE(LoadMemory(*target_, rtf, fcRtf));
    Caret(0, 0);
  }
  void NewTargetRtf(const std::string& rtf) {
    target_ = std::make_unique<TDoc>(false);
    edit_.Shell.Held.insert(target_.get());
    ASSERT_TRUE(LoadMemory(*target_, rtf, fcRtf));
    Caret(0, 0);
  }
  void Caret(int32_t par, int32_t offset) { Select(par, offset, par, offset); }
  void Select(int32_t p0, int32_t o0, int32_t p1, int32_t o1) {
    // The caret takes the second position, so a caller who passes the later position first gets a
    // caret at the front.
    target_->Caret = TDocPos{p1, o1};
    target_->Selection->SetSingle(p0, o0, p1, o1);
    UpdateTypingFormat(*target_, target_->Caret, true);  // as the view does
    UpdateCurrentFormats(*target_);
  }
  void Offer(std::vector<std::pair<uint32_t, clip::TClipData>> formats) {
    // Put on the board as another program's data, so the paste can't treat it as the manager's own
    // copy.
    ASSERT_TRUE(board_.PutAsOtherProgram(std::move(formats)));
  }
  void PasteClipboard(int32_t mode = pmPaste) {
    TPasteData data;
    data.Mode = mode;
    // Goes through the action table and so through the worker registered in SetUp, not by a direct
    // call.
    target_->PerformAction(14, TActionArgs(data));
  }
  std::vector<std::string> Main(const TDoc& doc) {
    std::vector<std::string> all = Dump(doc);
    // Dump covers the whole document; the cut after the last main paragraph drops the other
    // stories.
    all.resize(static_cast<size_t>(doc.MainLastParagraph() + 1));
    return all;
  }
  int32_t AttrAt(int32_t par, int32_t offset, int32_t attr) {
    return CharFormatAtOffset(*target_, par, offset)[static_cast<size_t>(attr)];
  }
  bool HasPicture(const TDoc& doc) {
    for (int32_t p = 0; p <= doc.MainLastParagraph(); ++p)
      for (int32_t i = 0; i < doc.ParLength(p); ++i)
        if (doc.Par(p)->Codes.Data()[i] == pcPicture) return true;
    return false;
  }

  fonts::TFakeFontScope fonts_;
  std::unique_ptr<TFontManager> manager_;
  TFontManager* previousFonts_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
  IDocumentIO* previousIo_ = nullptr;
  TPasteLoader previousLoader_ = nullptr;
  clip::TMemoryClipboard board_;
  clip::IClipboard* previousBoard_ = nullptr;
  std::unique_ptr<TClipboardManager> clipboard_;
  TClipboardManager* previousManager_ = nullptr;
  TRecordingServices services_;
  IPasteServices* previousServices_ = nullptr;
  TPngServingDownloader downloader_;
  IDownloader* previousDownloader_ = nullptr;
  std::vector<std::pair<uint8_t, TActionWorker>> previousWorkers_;
  bool smart_ = false;
  TEditStandIns edit_;
  TTestPngRegistration png_;
  std::unique_ptr<TDoc> target_;
};

}  // namespace qv::test
