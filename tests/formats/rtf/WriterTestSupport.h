// What the writer tests share: the loader fixture with a recording main window, editing
// options, a dispatcher with a clip library and clip bank, a recording command manager, the
// recent list put back afterwards, and documents built from streams.
#pragma once

#include <dirent.h>
#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoaderTestSupport.h"
#include "document/editing/EditStandIns.h"
#include "document/model/DocStandIns.h"
#include "document/model/StreamBuilder.h"
#include "foundation/AtomicFile.h"
#include "formats/rtf/Writer.h"
#include "foundation/ICommandManager.h"

namespace qv::test {

// Answers the dispatcher's questions from public fields that a test changes between writes.
// Registration lasts as long as the object.
class TWriterDispatcher : public IDocDispatcher {
 public:
  TWriterDispatcher() : scope_(this) {}
  bool BatchConverting() const override { return Batch; }
  std::string ClipLibraryFolder() const override { return ClipLibrary; }
  void MarkClipLibraryChanged() override { ++ClipLibraryMarks; }
  std::string ClipBankFileName() const override { return ClipBank; }
  bool Batch = false;
  std::string ClipLibrary;
  std::string ClipBank;
  int32_t ClipLibraryMarks = 0;

 private:
  // Declared last, so it is built after the fields and destroyed before them; nobody can reach the
  // dispatcher while its strings do not exist.
  TScopedDocDispatcher scope_;
};

// Keeps the flags word like the real one and counts what is asked.
class TRecordingCommandManager : public ICommandManager {
 public:
  // Swaps itself in and remembers the manager it replaced, which the destructor puts back.
  TRecordingCommandManager() : previous_(SetCommandManager(this)) {}
  ~TRecordingCommandManager() override { SetCommandManager(previous_); }
  void SetFlags(uint32_t flags) override {
    // The list keeps the history, and the base call makes the new word take effect. Dropping
    // either would lose one of the two.
    FlagChanges.push_back(flags);
    ICommandManager::SetFlags(flags);
  }
  std::vector<uint32_t> FlagChanges;

 private:
  ICommandManager* previous_;
};

// Options, hooks and the recent list are shared by the whole test program, so every value changed
// in SetUp is saved there first and put back in TearDown. Tests may change them freely in between.
class WriterFixture : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    previousShell_ = SetEditShell(&shell);
    previousOptions_ = SetEditOptions(&editOptions);
    // Must come before the list is cleared below, as this copy is all TearDown has to rebuild it
    // from.
    savedRecent_ = Recent();
    savedKeep_ = Options().General.DocsToKeep;
    savedUser_ = Options().General.UsrName;
    Options().General.DocsToKeep = 10;
    Options().General.UsrName = "Writer Test";
    // There may be no recent list at all, so the first one is touched only after this check;
    // TearDown and Recent make the same one.
    if (!OptionsHolder().Data().RecentLists.empty()) OptionsHolder().Data().RecentLists[0].Names().Clear();
  }
  void TearDown() override {
    SetEditShell(previousShell_);
    SetEditOptions(previousOptions_);
    if (!OptionsHolder().Data().RecentLists.empty()) {
      TStringList& names = OptionsHolder().Data().RecentLists[0].Names();
      // Cleared first, so that names added by the test go and the saved ones return in their old
      // order.
      names.Clear();
      for (const std::string& name : savedRecent_) names.Add(name);
    }
    Options().General.DocsToKeep = savedKeep_;
    Options().General.UsrName = savedUser_;
    // The base fixture goes last, mirroring SetUp, where it goes first.
    LoadFixture::TearDown();
  }

  std::vector<std::string> Recent() const {
    std::vector<std::string> out;
    const auto& lists = OptionsHolder().Data().RecentLists;
    if (lists.empty()) return out;
    for (int32_t i = 0; i < lists[0].Names().GetCount(); ++i) out.push_back(lists[0].Names().Get(i));
    return out;
  }
  // The names in a folder, without the program folders of the fixture.
  static std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list and not an error.
    if (DIR* d = ::opendir(folder.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != ".." && n != "bin" && n != "home") names.push_back(n);
      }
      ::closedir(d);
    }
    // readdir promises no order, so the names are sorted to make comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
  }

  // A hidden document made of the paragraphs (all main text).
  static std::unique_ptr<TDoc> MakeDoc(const std::vector<TStreamBuilder>& pars) {
    auto doc = std::make_unique<TDoc>(true);
    SetParagraphs(*doc, pars, {static_cast<int32_t>(pars.size()), 0, 0, 0});
    return doc;
  }
  // Needs at least one paragraph, since the last index would otherwise be -1. The end offset is
  // the last paragraph's full length including its mark, so "ab" comes out as "ab" with a line
  // end.
  static TDocRange Whole(const TDoc& doc) {
    TDocRange r;
    const int32_t last = doc.ParCount() - 1;
    MakeDocRange(0, 0, last, doc.ParLength(last), r);
    return r;
  }
  // Writes the range to memory.
  static std::string ToMemory(TDoc& doc, const TDocRange& range, int32_t format, uint8_t options = 0) {
    TMemory target;
    TDocSavingOptions o;
    o.ToMemory = true;
    o.Range = range;
    o.Format = format;
    o.Target = &target;
    o.Options = options;
    // Any nonzero result becomes this text, so a failed write is never confused with an empty
    // output.
    if (Write(doc, o) != 0) return "<failed>";
    // Built from the count, so zero bytes in the output do not cut the string short.
    return std::string(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count()));
  }
  // Writes the range to the document's file.
  static int32_t ToFile(TDoc& doc, const TDocRange& range, int32_t format, uint8_t options = 0) {
    TDocSavingOptions o;
    o.Range = range;
    o.Format = format;
    o.Options = options;
    return Write(doc, o);
  }

  // Members of the fixture exist before SetUp passes on their addresses and still exist when
  // TearDown takes them back.
  TFakeEditShell shell;
  TFakeEditOptions editOptions;
  TWriterDispatcher dispatcher;
  TRecordingCommandManager commands;

 private:
  IEditShell* previousShell_ = nullptr;
  IEditOptions* previousOptions_ = nullptr;
  std::vector<std::string> savedRecent_;
  int32_t savedKeep_ = 0;
  std::string savedUser_;
};

// Injects the replacement's write fault for a scope.
class TWriteFault {
 public:
  // Takes the number of bytes that may be written before the fault strikes; -1 means no fault.
  explicit TWriteFault(int64_t bytes) : previous_(SetReplacementWriteLimit(bytes)) {}
  ~TWriteFault() { SetReplacementWriteLimit(previous_); }
  // A copy would put the old limit back a second time, possibly in the middle of another scope.
  TWriteFault(const TWriteFault&) = delete;
  TWriteFault& operator=(const TWriteFault&) = delete;

 private:
  int64_t previous_;
};

inline std::u16string Utf16Of(const std::string& bytes) {
  std::u16string out;
  // Joins two bytes, low one first, so 2D 4E gives U+4E2D; an odd byte at the end is dropped. The
  // casts to uint8_t keep bytes from 0x80 up from being sign-extended into the other half.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  return out;
}

}  // namespace qv::test
