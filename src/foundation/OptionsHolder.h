// The options holder: chooses the settings store once, loads every option group from it,
// writes them all to a new store at exit, and applies changed options to the program. It
// also keeps the process-wide data that belongs to options.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <deque>
#include <vector>

#include "foundation/DateFormats.h"
#include "foundation/GeneralOptions.h"
#include "foundation/InternalOptions.h"
#include "foundation/LoadSaveOptions.h"
#include "foundation/Settings.h"

namespace qv {

struct TOptions;

inline constexpr const char* kSettingsKeyPrefix = "\\Software\\Quorvane Word Processor\\";
inline constexpr const char* kDefaultSettingsFileName = "Quorvane.ini";

// What the defaults depend on. The holder takes it from the system when it is made; tests
// set their own.
struct TOptionsEnvironment {
  int32_t ScreenWidth = 1920;  // primary screen, pixels
  int32_t ScreenHeight = 1080;
  int32_t PixelsPerInch = 96;
  bool MetricLocale = true;  // the user's locale measures metrically
  std::string UserName;
  int32_t RichTextClipboardFormat = 0;  // the format registered for "Rich Text Format"
  int32_t Today = 0;                    // DayNumber of today
  std::string DocumentsDataFolder;      // program folder kind 4, with a trailing "/"
  // A template of that name lies in the templates folder (unset: none does).
  std::function<bool(const std::string&)> TemplateExists;
};
TOptionsEnvironment SystemOptionsEnvironment();

// The recent lists, in the order of loading and saving.
inline constexpr int kRecentListCount = 6;
extern const std::array<const char*, kRecentListCount> kRecentListSections;
extern const std::array<uint8_t, kRecentListCount> kRecentListKinds;

// Data of the holder and, until their owners take them, of other managers (the font
// history of the font manager, the favourite symbols of the hot-key manager, the recent
// lists and per-document values of the document dispatcher, the colour scheme of the
// colour manager in its text form).
struct TOptionsHolderData {
  TOptionsHolderData();

  std::string BackupFolder;  // folder macros expanded
  TPreviewOptions Preview;
  TViewFlags NormalViewFlags;
  std::vector<uint8_t> OptionalMessages;  // one answer byte per optional message
  std::vector<int32_t> FontSizes;         // half-points, sorted
  std::string ColorScheme;                // "Colors2"
  std::vector<TNamedColorScheme> UserSchemes;
  std::vector<uint32_t> Palette;  // begins with kAutomaticColor
  std::array<uint32_t, 16> CustomColors{};
  std::vector<std::string> AutocorrectFileExts;  // sorted
  std::vector<std::string> TopLevelDomains;      // sorted
  TDateTimeFormatInfo DateTime;
  std::vector<TOverusedLangData> OverusedLanguages;
  std::vector<uint8_t> LangCustomData;   // as read, until the feature parses it
  bool LangCustomDataParsed = false;     // then it is rebuilt from OverusedLanguages
  std::vector<std::string> FontHistory;  // sorted
  std::vector<std::string> FavSymbols;   // font name, TAB, decimal code
  std::deque<TFileList> RecentLists;     // kRecentListSections
  std::string DocsToReload;
  std::string ReloadDocToActivate;
  std::vector<TWritingDataEntry> WritingData;
  std::vector<TEbookMetaEntry> EbookMeta;
};

// What the holder asks of the running program; each is called only when assigned.
struct TOptionsProgram {
  std::function<void(const std::string& message)> ShowError;
  // The main window: placed after "Internal\MainWnd" is read; its normal place and state
  // taken when writing (false: none, the values read are written back).
  std::function<void(const TMainWindowOptions&)> PlaceMainWindow;
  std::function<bool(TMainWindowOptions&)> GetMainWindowPlacement;
  // The find-and-replace form: filled after reading; when writing it gives its histories
  // and, when it has been shown, its position (false: no form).
  std::function<void(const TFindReplaceOptions&)> FillFindHistories;
  std::function<bool(TFindReplaceOptions&)> GetFindForm;
  // The first four view flags; the current mouse mode and command execution.
  std::function<void(const TViewFlags&)> ApplyViewState;
  std::function<int32_t()> MouseMode;
  std::function<void(int32_t command)> ExecuteCommand;
  std::function<bool(int32_t command)> IsCommandChecked;
  std::function<void(bool accept)> AcceptDroppedFiles;
  // The Insert Symbol window, when it exists: its font and character and its favourites.
  std::function<bool(TInsertSymbolFormState&, std::vector<std::string>& favourites)>
      GetInsertSymbolWindow;
  // Whether new documents are maximised now (false: no document, the value stays).
  std::function<bool(bool& maximized)> NewDocumentsMaximized;
  // The document bar's width when it stands at the left or right.
  std::function<bool(int32_t& width)> GetDocBarWidth;
  // The documents to reopen (";" + path each, folder macros applied) and the active one.
  std::function<void(std::string& documents, std::string& active)> GetReloadDocuments;
  std::function<bool(int32_t& x, int32_t& y)> GetOverusedWordsWindowPos;
  // The list gallery's RTF text when its document exists.
  std::function<bool(std::string& rtf)> GetListGalleryRtf;
  std::function<std::string()> CurrentFolder;
  // Steps of ApplyToProgram.
  std::function<void(const std::string& scheme)> LoadColorPalette;
  std::function<void()> ReapplyDocumentWindows;
  std::function<void(bool keep, int32_t length)> SetClipboardHistory;
  std::function<void()> RefreshInterface;
  std::function<void(int32_t length)> TruncateFindHistories;
  std::function<void()> RefreshCommandBar;
  std::function<void()> ReloadLexicons;
};

// A subsystem that keeps its data in the settings writes it through this interface when
// the options are written; it reads its sections from the read store itself.
class ISettingsWriter {
 public:
  virtual ~ISettingsWriter() = default;
  virtual void Save(TSettingsStorage& store) = 0;
};

// Where a writer's data goes among the options' sections.
enum class TSettingsWriterPoint : uint8_t {
  AfterInternal,      // toolbars
  AfterPageNum,       // language history, hot keys
  AfterAutocorrect,   // AutoCorrect rules
  AfterBinaryValues,  // hyphenation patterns, sounds, format palette
};

class TOptionsHolder {
 public:
  static constexpr uint8_t kWritingOptions = 0x01;
  static constexpr uint8_t kWritingIniFile = 0x02;

  explicit TOptionsHolder(TOptions& options);
  ~TOptionsHolder();
  TOptionsHolder(const TOptionsHolder&) = delete;
  TOptionsHolder& operator=(const TOptionsHolder&) = delete;

  TOptions& Record() { return options_; }
  TOptionsHolderData& Data() { return data_; }
  TOptionsEnvironment& Environment() { return environment_; }
  TOptionsProgram& Program() { return program_; }
  uint8_t StateFlags() const { return stateFlags_; }

  // The store to read from, chosen on the first call by the command line and portable
  // mode and kept; its key prefix is set on every call. Nobody frees it.
  TSettingsStorage& ReadStorage();
  // "SettingsFileName" (default "Quorvane.ini") through ResolveSettingsFileName.
  std::string SettingsFileName() const;
  // Start-up: "LastRunVer" of section "Internal".
  int32_t ReadLastRunVersion();

  void LoadAll();
  void LoadAllFrom(TSettingsStorage& store);
  void SaveAll();
  void SaveToRegistry(const TOptions& record);
  void SaveToIniFile(const TOptions& record, const std::string& fileName);
  void WriteAll(const TOptions& record, TSettingsStorage& store);
  void ApplyToProgram();
  void ApplyViewFlags(const TViewFlags& flags);

  void RegisterWriter(TSettingsWriterPoint point, ISettingsWriter& writer);
  void UnregisterWriter(ISettingsWriter& writer);
  void RunWriters(TSettingsWriterPoint point, TSettingsStorage& store);

 private:
  void Process(TOptionsIO& io);

  TOptions& options_;
  TOptionsHolderData data_;
  TOptionsEnvironment environment_;
  TOptionsProgram program_;
  std::unique_ptr<TSettingsStorage> readStore_;
  std::vector<std::pair<TSettingsWriterPoint, ISettingsWriter*>> writers_;
  uint8_t stateFlags_ = 0;
};

// The global holder over Options(): made on first use, freed by FreeOptionsHolder.
TOptionsHolder& OptionsHolder();
void FreeOptionsHolder();
bool OptionsHolderExists();

// A name with a folder is kept; a bare name is placed in the documents data folder.
std::string ResolveSettingsFileName(const std::string& name);
// "_" + width + "x" + height.
std::string ScreenSizeSuffix(int32_t width, int32_t height);
std::string ScreenSizeSuffix();
// The "DocFolder" option (created when missing) when "UseDocFolder" is on, else the
// current folder.
std::string DefaultDocumentFolder(const TOptions& options);
// The documents data folder + "Default Table.rtf".
std::string DefaultTablePath();
std::string BackupFolderSetting();

}  // namespace qv
