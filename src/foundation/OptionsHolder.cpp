/*
 * Keeps one settings store to read from, moves the option groups between stores and memory, and
 * pushes changed options into the running program. Loading and saving share one walk, Process,
 * steered by the Writing flag: a load fills the live record, a save works on a copy and a store of
 * its own. Where to load from and where to save to are chosen separately, by command-line switches
 * first and portable mode after them. Other subsystems join a save as registered writers, called
 * at fixed points of the walk. The record and the holder are process-wide singletons made on first
 * use.
 */
#include "foundation/OptionsHolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/ClipThumbnailsHook.h"
#include "foundation/CodePages.h"
#include "foundation/Constant.h"
#include "foundation/DateTime.h"
#include "foundation/FileUtils.h"
#include "foundation/LocaleInfo.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/locale/Locales.h"

namespace qv {

// An index means the same list here, in kRecentListKinds and in TOptionsHolderData::RecentLists,
// so entries are added or moved in both arrays together. Index 4, "InsertPicture_Folders", has
// kind 1.
const std::array<const char*, kRecentListCount> kRecentListSections = {
    "RecentDocs",      "OpenDoc_Files",         "SaveDocAs_Files",
    "InsertDoc_Files", "InsertPicture_Folders", "InsertPicture_Files"};
const std::array<uint8_t, kRecentListCount> kRecentListKinds = {0, 1, 1, 0, 1, 0};

namespace {

namespace fs = std::filesystem;

// The date formats read and write their sections through the options' store.
class TSettingsDateTimeStore : public IDateTimeFormatStore {
 public:
  explicit TSettingsDateTimeStore(TSettingsStorage& store) : store_(store) {}

  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def, int32_t min,
                      int32_t max) override {
    Open(section);
    // The argument order changes here: the interface passes the default before the range, the
    // store takes it after.
    return store_.ReadInteger(key, min, max, def);
  }
  bool ReadBool(const std::string& section, const std::string& key, bool def) override {
    Open(section);
    return store_.ReadBool(key, def);
  }
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) override {
    Open(section);
    return store_.ReadString(key, def);
  }
  void WriteInteger(const std::string& section, const std::string& key, int32_t value) override {
    Open(section);
    store_.WriteInteger(key, value);
  }
  void WriteBool(const std::string& section, const std::string& key, bool value) override {
    Open(section);
    store_.WriteBool(key, value);
  }
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override {
    Open(section);
    store_.WriteString(key, value);
  }

 private:
  // An ini file being written gets one head per section.
  void Open(const std::string& section) {
    // Only consecutive calls for one section share an opening: sections A, A, B, A open A, B and A
    // again. opened_ is needed because current_ starts empty, and a first section with an empty
    // name would otherwise look open already. Sections opened directly on the store go unnoticed,
    // so nothing else may open one between calls of this adapter.
    if (opened_ && section == current_) return;
    store_.OpenSection(section);
    current_ = section;
    opened_ = true;
  }

  TSettingsStorage& store_;
  std::string current_;
  bool opened_ = false;
};

// Clears a state flag when it goes out of scope.
class TStateFlag {
 public:
  // The destructor clears the bit whatever it was before, so guards for the same bit must not be
  // nested. Different bits may be: an ini save sets 0x02, WriteAll makes it 0x03, and the two
  // guards take it back to 0x02 and then 0.
  TStateFlag(uint8_t& flags, uint8_t bit) : flags_(flags), bit_(bit) { flags_ |= bit_; }
  ~TStateFlag() { flags_ = static_cast<uint8_t>(flags_ & ~bit_); }
  TStateFlag(const TStateFlag&) = delete;
  TStateFlag& operator=(const TStateFlag&) = delete;

 private:
  uint8_t& flags_;
  uint8_t bit_;
};

// The search resumes behind the inserted text, so a replacement that itself contains the pattern
// is not expanded again. The pattern must not be empty: it would match at every position and the
// loop would not end.
std::string ReplaceEvery(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // The error_code form does not throw for a path that cannot be examined; such a path, like a
  // folder, counts as no file.
  return fs::is_regular_file(path, ec);
}

std::unique_ptr<TOptionsHolder>& GlobalHolder() {
  static std::unique_ptr<TOptionsHolder> holder;
  return holder;
}

}  // namespace

TOptionsEnvironment SystemOptionsEnvironment() {
  TOptionsEnvironment env;
  env.ScreenWidth = ScreenWidth();
  env.ScreenHeight = ScreenHeight();
  // Windows answers "1" for the U.S. system, so every other answer, even an empty one, counts as
  // metric.
  env.MetricLocale = GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IMEASURE) != u"1";
  env.UserName = CurrentUserName();
  env.Today = DayNumber(CurrentDate());
  env.DocumentsDataFolder = ProgramFolder(4);
  env.RichTextClipboardFormat = static_cast<int32_t>(clip::RegisterClipboardFormat("Rich Text Format"));
  return env;
}

TOptionsHolderData::TOptionsHolderData()
    : FontSizes(DefaultFontSizes()),
      Palette(DecodePalette("")),
      AutocorrectFileExts(DefaultAutocorrectFileExts()),
      TopLevelDomains({"au", "com", "de", "edu", "fr", "gov", "net", "nz", "org", "tv", "uk"}) {
  CustomColors.fill(0xFFFFFFFFu);
  // Makes one list per kind, in the order of kRecentListSections.
  for (uint8_t kind : kRecentListKinds) RecentLists.emplace_back(kind);
  Preview.Flags.ScrollBars = 2;
  Preview.Flags.StatusBar = true;
  Preview.Flags.MouseMode = 3;
  NormalViewFlags.ScrollBars = 3;
  NormalViewFlags.StatusBar = true;
}

// The record is held by reference and must outlive the holder. The environment is taken once,
// here; a later change of screen size or date is not seen unless Environment() is updated.
TOptionsHolder::TOptionsHolder(TOptions& options)
    : options_(options), environment_(SystemOptionsEnvironment()) {}

TOptionsHolder::~TOptionsHolder() = default;

std::string TOptionsHolder::SettingsFileName() const {
  return ResolveSettingsFileName(SwitchValue(swSettingsFileName, kDefaultSettingsFileName));
}

TSettingsStorage& TOptionsHolder::ReadStorage() {
  if (!readStore_) {
    if (SwitchPresent(swDontLoadSettings)) {
      // The base-class store stands in where there is no source, so callers get an object in every
      // case.
      readStore_ = std::make_unique<TSettingsStorage>();
    } else if (SwitchPresent(swLoadSettingsFromIni)) {
      const std::string file = SettingsFileName();
      if (FileExists(file)) {
        readStore_ = std::make_unique<TIniFile>(file, TIniFile::kRead);
      } else {
        // An explicit ini switch does not fall back to the registry: the missing file is reported
        // once and the base store is kept for later calls.
        readStore_ = std::make_unique<TSettingsStorage>();
        if (program_.ShowError)
          program_.ShowError(ReplaceEvery("Cannot open file \"%s\".", "%s", file));
      }
    } else if (SwitchPresent(swLoadSettingsFromReg)) {
      readStore_ = std::make_unique<TRegistryEx>();
    } else if (PortableMode() && FileExists(SettingsFileName())) {
      readStore_ = std::make_unique<TIniFile>(SettingsFileName(), TIniFile::kRead);
    } else {
      // Portable mode without an ini file ends here too, without a message, and reads the
      // registry.
      readStore_ = std::make_unique<TRegistryEx>();
    }
  }
  // Set again on each call, since a user of the shared store may have changed the prefix.
  readStore_->SetKeyPrefix(kSettingsKeyPrefix);
  return *readStore_;
}

// Reads one value ahead of the full load. It also fixes the choice of the read store, so the
// command-line switches must be in place before the call.
int32_t TOptionsHolder::ReadLastRunVersion() {
  TSettingsStorage& store = ReadStorage();
  store.OpenSection("Internal");
  options_.Internal.LastRunVer = store.ReadInteger("LastRunVer", kIntMin, kIntMax, 0);
  return options_.Internal.LastRunVer;
}

void TOptionsHolder::LoadAll() {
  LoadAllFrom(ReadStorage());
}

void TOptionsHolder::LoadAllFrom(TSettingsStorage& store) {
  store.SetKeyPrefix(kSettingsKeyPrefix);
  TOptionsIO io{store, options_, *this, false};
  Process(io);
}

void TOptionsHolder::WriteAll(const TOptions& record, TSettingsStorage& store) {
  TStateFlag writing(stateFlags_, kWritingOptions);
  // Process needs a record it can modify, so the caller's const record is copied. Only the record
  // is replaced this way: values kept in the holder's data come from this holder, whichever record
  // is passed.
  TOptions copy = record;
  store.SetKeyPrefix(kSettingsKeyPrefix);
  TOptionsIO io{store, copy, *this, true};
  Process(io);
}

void TOptionsHolder::Process(TOptionsIO& io) {
  TSettingsStorage& store = io.Store;
  const bool writing = io.Writing;
  ProcessInternalSection(io);
  if (writing) RunWriters(TSettingsWriterPoint::AfterInternal, store);
  ProcessTocAndEnvelopes(io);
  ProcessMainWindow(io);
  ProcessFindReplace(io);
  ProcessNewDocAndPreview(io);
  // Font history and symbols are read here but written after page numbering, so each pass runs
  // this step once, at a different place.
  if (!writing) ProcessFontHistoryAndSymbols(io);
  ProcessGeneral(io);
  ProcessRecentLists(io);
  ProcessViewAndEdit(io);
  ProcessLoadSave(io);
  ProcessPrintAndPageNum(io);
  if (writing) {
    ProcessFontHistoryAndSymbols(io);
    RunWriters(TSettingsWriterPoint::AfterPageNum, store);
  }
  ProcessColors(io);
  // Follows the colours step so that the program gets the scheme of this load, not the previous
  // one.
  if (!writing && program_.LoadColorPalette) program_.LoadColorPalette(data_.ColorScheme);
  ProcessSpellcheck(io);
  ProcessAutocorrect(io);
  if (writing) RunWriters(TSettingsWriterPoint::AfterAutocorrect, store);
  ProcessWebAndClipLib(io);
  TSettingsDateTimeStore dates(store);
  if (writing)
    data_.DateTime.Save(dates);
  else
    data_.DateTime.Load(dates);
  if (writing) {
    // The list gallery: its document's RTF when it exists, else (for an ini file or at
    // shut-down) the value of the read store unchanged.
    std::string rtf;
    if (program_.GetListGalleryRtf && program_.GetListGalleryRtf(rtf)) {
      // In RTF a backslash before a carriage return means the same as \par. The space ends the
      // control word, so "one", backslash, return, "two" becomes "one\par two".
      store.WriteLongString("ListGallery", ReplaceEvery(rtf, "\\\r", "\\par "));
    } else if ((stateFlags_ & kWritingIniFile) || SwitchPresent(swShutDown)) {
      // A default of one NUL character tells a missing value from a stored empty string, which is
      // still copied.
      const std::string absent(1, '\0');
      const std::string stored = ReadStorage().ReadLongString("ListGallery", absent);
      if (stored != absent) store.WriteLongString("ListGallery", stored);
    }
  }
  ProcessOverusedWords(io);
  ProcessBinaryValues(io);
  if (writing) RunWriters(TSettingsWriterPoint::AfterBinaryValues, store);
}

// The save switches are independent of the load switches, so a run can load from an ini file and
// save to the registry. In portable mode without an ini file, the load uses the registry while the
// save goes to the ini file.
void TOptionsHolder::SaveAll() {
  if (SwitchPresent(swDontSaveSettings)) return;
  if (SwitchPresent(swSaveSettingsToIni))
    SaveToIniFile(options_, SettingsFileName());
  else if (SwitchPresent(swSaveSettingsToReg))
    SaveToRegistry(options_);
  else if (PortableMode())
    SaveToIniFile(options_, SettingsFileName());
  else
    SaveToRegistry(options_);
}

void TOptionsHolder::SaveToRegistry(const TOptions& record) {
  TRegistryEx store;
  WriteAll(record, store);
}

void TOptionsHolder::SaveToIniFile(const TOptions& record, const std::string& fileName) {
  // Stays set throughout WriteAll, where Process checks it to carry the stored list gallery over
  // when the program supplies none.
  TStateFlag ini(stateFlags_, kWritingIniFile);
  TIniFile store(fileName, TIniFile::kWrite);
  WriteAll(record, store);
  store.Close();  // the silent abort when the file cannot be written
}

void TOptionsHolder::ApplyViewFlags(const TViewFlags& flags) {
  if (program_.ApplyViewState) program_.ApplyViewState(flags);
  // The command runs only when the mode really changes; mode 3, for example, is command 703.
  if (program_.MouseMode && program_.ExecuteCommand && program_.MouseMode() != flags.MouseMode)
    program_.ExecuteCommand(700 + flags.MouseMode);
}

void TOptionsHolder::ApplyToProgram() {
  const int32_t keep = options_.General.DocsToKeep;
  if (program_.LoadColorPalette) program_.LoadColorPalette(data_.ColorScheme);
  if (program_.ReapplyDocumentWindows) program_.ReapplyDocumentWindows();
  ClearClipThumbnails();
  for (TFileList& list : data_.RecentLists) list.Truncate(keep);
  if (program_.SetClipboardHistory) program_.SetClipboardHistory(options_.Edit.ClprdHstr, keep);
  if (program_.RefreshInterface) program_.RefreshInterface();
  if (program_.TruncateFindHistories) {
    program_.TruncateFindHistories(keep);
  } else {
    TFindReplaceOptions& find = options_.Internal.FindReplace;
    // A negative limit becomes 0 first; converted directly to size_t it would be huge and nothing
    // would be cut. With a limit of 9, a history of 12 loses its last three entries.
    const size_t n = static_cast<size_t>(std::max(0, keep));
    if (find.FindHistory.size() > n) find.FindHistory.resize(n);
    if (find.ReplaceHistory.size() > n) find.ReplaceHistory.resize(n);
  }
  if (program_.RefreshCommandBar) program_.RefreshCommandBar();
  if (program_.ReloadLexicons) program_.ReloadLexicons();
}

void TOptionsHolder::RegisterWriter(TSettingsWriterPoint point, ISettingsWriter& writer) {
  // Only the pointer is kept, so a writer must unregister before it is destroyed. One registered
  // at two points is called at both.
  writers_.emplace_back(point, &writer);
}

void TOptionsHolder::UnregisterWriter(ISettingsWriter& writer) {
  std::erase_if(writers_, [&](const auto& entry) { return entry.second == &writer; });
}

// Writers of one point run in the order of registration. Save must not register or unregister
// writers, because the loop is walking that list.
void TOptionsHolder::RunWriters(TSettingsWriterPoint point, TSettingsStorage& store) {
  const std::string prefix = store.KeyPrefix();
  for (const auto& [at, writer] : writers_) {
    if (at != point) continue;
    writer->Save(store);
    // A writer may set a prefix of its own; without the reset, the next writer and the remaining
    // sections would land under it.
    store.SetKeyPrefix(prefix);
  }
}

TOptions& Options() {
  static TOptions options;
  return options;
}

uint8_t EffectiveToolbarAlign(const TOptions& options) {
  return options.View.ToolbarStyle == 1 ? 0 : options.View.ToolbarAlign;
}

TOptionsHolder& OptionsHolder() {
  auto& holder = GlobalHolder();
  if (!holder) holder = std::make_unique<TOptionsHolder>(Options());
  return *holder;
}

bool OptionsHolderExists() {
  return GlobalHolder() != nullptr;
}

// The record is reset by assignment, so references to it stay valid, while references to the
// holder do not. A later OptionsHolder() makes a new holder with nothing loaded.
void FreeOptionsHolder() {
  GlobalHolder().reset();
  Options() = TOptions();
}

std::string ResolveSettingsFileName(const std::string& name) {
  // Either slash counts as a folder: "./my.ini" is kept, "my.ini" goes to the data folder.
  if (name.find_first_of("/\\") != std::string::npos) return name;
  return ProgramFolder(4) + name;
}

std::string ScreenSizeSuffix(int32_t width, int32_t height) {
  return "_" + std::to_string(width) + "x" + std::to_string(height);
}

std::string ScreenSizeSuffix() {
  return ScreenSizeSuffix(ScreenWidth(), ScreenHeight());
}

std::string DefaultDocumentFolder(const TOptions& options) {
  if (options.LoadSave.UseDocFolder) {
    std::error_code ec;
    // A failure to create the folder is ignored and its name is returned all the same.
    fs::create_directories(options.LoadSave.DocFolder, ec);
    return options.LoadSave.DocFolder;
  }
  return CurrentFolder();
}

std::string DefaultTablePath() {
  return ProgramFolder(4) + "Default Table.rtf";
}

std::string BackupFolderSetting() {
  return OptionsHolder().Data().BackupFolder;
}

}  // namespace qv
