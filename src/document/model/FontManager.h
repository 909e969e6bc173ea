// The process-wide font manager: the installed outline families, the table of registered
// fonts that character formats refer to by index (registrations are never removed and keep
// the name the document used), the mapping of names that are not installed to installed
// ones, and the shared fonts handed out for measuring and painting.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/model/FontIndexInfo.h"
#include "document/model/Formats.h"
#include "foundation/StringLists.h"
#include "platform/fonts/Fonts.h"
#include "platform/gdi/Gdi.h"

namespace qv {

struct TFontFamily {
  std::string Name;  // at most 31 characters
  int32_t CharSet = 0;
  uint8_t PitchAndFamily = 0;
  bool HasRegistration = false;  // transient, while linking
};

struct TRegFont {
  bool Installed = false;
  int32_t FamilyIndex = -1;
  int32_t FontId = 0;
  std::string Name;
  int32_t RegisteredCharSet = 0;
  int32_t FontCharSet = 0;
  std::unique_ptr<std::vector<uint32_t>> CoveredChars;  // made on first need
};

// One cached font for a character format at a height in device units.
class TSharedFont {
 public:
  ~TSharedFont();
  TSharedFont(const TSharedFont&) = delete;
  TSharedFont& operator=(const TSharedFont&) = delete;

  gdi::HFONT Handle;
  TCharFormat Key{};  // the format with attribute 1 replaced by the height
  gdi::TEXTMETRICA Metrics;
  int32_t LineTop = 0;     // ascent plus half the external leading
  int32_t LineBottom = 0;  // descent plus the other half
  std::array<int32_t, 256> Widths{};
  int32_t UseCount = 0;
  std::shared_ptr<fonts::IFont> Font;  // what measures it

  // Sum of the cached widths of the bytes.
  int32_t TextWidth(std::string_view text) const;

 private:
  friend class TFontManager;
  TSharedFont() = default;
};

class TFontManager final : public IFontIndexInfo {
 public:
  // Reads the families from the installed font system, links and registers them, and
  // registers "Arial", "Times New Roman" and "Symbol"; the default character format's font
  // becomes "Times New Roman" (until the manager is destroyed). With a private font folder (portable mode) its *.otf, *.ttc
  // and *.ttf files are added for the running program first.
  explicit TFontManager(const std::string& privateFontFolder = std::string());
  ~TFontManager() override;
  TFontManager(const TFontManager&) = delete;
  TFontManager& operator=(const TFontManager&) = delete;

  void EnumerateFamilies();
  void LinkRegisteredFonts();
  // charset kMixed: any (the family's existing registration, else the locale's set).
  int32_t RegisterFont(const std::string& name, int32_t charset, bool stripLastWord);
  int32_t RegisteredFontWithCharset(int32_t fontId, int32_t charset);
  int32_t FamilyIndex(const std::string& name) const;
  int32_t RegisteredFontIndex(const std::string& name) const;
  std::string SubstituteFontName(const std::string& name, bool builtInOnly) const;
  // index: the current font index or kMixed. Messages go through the two hooks below.
  bool ValidateFontName(int32_t& index, const std::string& name);
  // Items: history names that are families, then (unless favouritesOnly) the other families;
  // each item's object is its family index.
  void FillFontNameList(TStrings& list, bool favouritesOnly) const;
  // Makes the shared font of a format and height current (and selects it into dc when
  // select is set). Strict fonts never change the substitution cache.
  TSharedFont* SelectFont(const TCharFormat& format, int32_t height, bool strict, bool select,
                          gdi::HDC dc);
  void SortSharedFontsByUse();
  // A font was used since the last sort (the main window's timer sorts meanwhile).
  bool SharedFontsSortPending() const { return uses_ != usesAtSort_; }
  // Forgets the current shared font and the context it was selected into, so that the next
  // SelectFont selects its font again (painting onto another device context).
  void ForgetCurrentFont();
  // After the installed fonts changed (and the font system rescanned).
  void Refresh();

  std::string FontDisplayName(int32_t index) const;
  void CharFormatToLogFont(const TCharFormat& format, gdi::LOGFONTA& lf) const;
  // The characters the registered font maps, made on first call.
  const std::vector<uint32_t>& CoveredCharacters(int32_t index);

  // IFontIndexInfo: the registered character set and the font id.
  int32_t CharSet(int32_t fontIndex) const override;
  int32_t FaceId(int32_t fontIndex) const override;

  int32_t FamilyCount() const { return static_cast<int32_t>(families_.size()); }
  const TFontFamily& Family(int32_t index) const { return families_[index]; }
  int32_t RegistrationCount() const { return static_cast<int32_t>(regs_.size()); }
  const TRegFont& Registration(int32_t index) const { return regs_[index]; }
  int32_t ArialIndex() const { return arial_; }
  int32_t TimesNewRomanIndex() const { return timesNewRoman_; }
  int32_t SymbolIndex() const { return symbol_; }
  TStringList& FontHistory() { return history_; }
  const TStringList& SubstitutionRequests() const { return cacheRequested_; }
  const TStringList& SubstitutionChoices() const { return cacheChosen_; }
  TSharedFont* CurrentSharedFont() const { return current_; }
  int32_t SharedFontCount() const { return static_cast<int32_t>(shared_.size()); }
  const TSharedFont& SharedFont(int32_t index) const { return *shared_[index]; }

  // Information and question hooks of ValidateFontName (the central message routine
  // installs them): Inform(text); Ask(optional message id, text) -> true for Yes. Without a
  // question hook the answer is Yes.
  std::function<void(const std::string&)> Inform;
  std::function<bool(int32_t, const std::string&)> Ask;
  // Called by Refresh after the shared fonts are gone (kerning pairs, re-measuring).
  std::function<void()> OnRefresh;

 private:
  int32_t SearchFamily(const std::string& name) const;
  int32_t NewRegistration(const std::string& name, int32_t family, int32_t id, int32_t charset);
  std::unique_ptr<TSharedFont> MakeSharedFont(const TCharFormat& format, bool strict, gdi::HDC dc,
                                              int32_t height);
  void AddSubstitution(const std::string& requested, const std::string& chosen);
  void FreeSharedFonts();
  const TRegFont& RegOf(int32_t index) const;
  // The look-ups of RegisterFont and RegisteredFontWithCharset, kept beside the registrations
  // so that a large font table registers in constant time per font. Made on first need and
  // again after linking or when the comparison locale or code page changed.
  struct TRegIndex;
  TRegIndex& RegIndex();
  void IndexRegistration(int32_t index);

  std::vector<std::string> privateFiles_;
  std::vector<TFontFamily> families_;
  std::vector<TRegFont> regs_;
  std::unique_ptr<TRegIndex> regIndex_;
  std::vector<std::unique_ptr<TSharedFont>> shared_;  // newest first
  // Fonts selected in all, and that count at the last sort by use.
  uint64_t uses_ = 0, usesAtSort_ = 0;
  // The shared fonts by what tells them apart (face, height, bold, italic, both strike-outs,
  // underline, horizontal scale): one entry for each font of shared_.
  using TSharedFontKey = std::array<int32_t, 8>;
  struct TSharedFontKeyHash {
    size_t operator()(const TSharedFontKey& key) const;
  };
  std::unordered_map<TSharedFontKey, TSharedFont*, TSharedFontKeyHash> sharedIndex_;
  TSharedFont* current_ = nullptr;
  gdi::HDC currentDc_;
  TStringList cacheRequested_;
  TStringList cacheChosen_;
  TStringList history_;
  int32_t nextId_ = 0;
  int32_t arial_ = -1;
  int32_t timesNewRoman_ = -1;
  int32_t symbol_ = -1;
  int32_t previousDefaultFont_ = 0;  // given back at destruction
};

// The process-wide manager (nullptr until start-up installs one). Installing also makes it
// the model's font-index information.
TFontManager* FontManager();
void SetFontManager(TFontManager* manager);

// The built-in substitution table: 71 rows "name,substitute".
const std::vector<std::string>& BuiltInFontSubstitutes();

}  // namespace qv
