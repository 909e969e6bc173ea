/*
 * Keeps the installed outline font families and an append-only list of registrations, whose
 * positions are the font indexes stored in character formats, and turns a format into a font ready
 * for drawing. Names go through RegisterFont, which answers from lookup groups or appends a
 * registration; the groups are rebuilt on demand after the families change. SelectFont leads a
 * format to a shared font, built through CharFormatToLogFont and MakeSharedFont when none matches,
 * and faces the renderer chose instead of the requested ones are remembered for later requests.
 * Families have to be enumerated before registrations are linked to them, and shared fonts are
 * freed before the private font files are removed.
 */
#include "document/model/FontManager.h"

#include <dirent.h>

#include <algorithm>
#include <unordered_map>

#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/FormatText.h"
#include "foundation/TrueType.h"
#include "foundation/WinHelpers.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {

namespace {

TFontManager* gManager = nullptr;

// Each row is "name,substitute", split at its first comma. Rows chain and may form cycles (Arial
// to Helvetica and back to Arial), so whoever follows them has to remember the names already seen.
constexpr const char* kSubstitutes[] = {"Arial,Helvetica",
                                        "Arial Narrow,Helvetica-Narrow",
                                        "Avant Garde,Century Gothic",
                                        "AvantGarde,Avant Garde",
                                        "Book Antiqua,Palatino",
                                        "Bookman,Bookman Old Style",
                                        "Bookman Old Style,Bookman",
                                        "Century Gothic,AvantGarde",
                                        "Century Schoolbook,NewCenturySchlbk",
                                        "CG Times,CG Times (W1)",
                                        "CG Times (W1),Times New Roman",
                                        "CGTimes_Scale,CG Times",
                                        "Chicago,Arial",
                                        "Courier 10cpi,Roman 10cpi",
                                        "Courier 12cpi,Roman 12cpi",
                                        "Courier 5cpi,Roman 5cpi",
                                        "Courier 6cpi,Roman 6cpi",
                                        "Courier New,Courier",
                                        "Courier PS,Roman PS",
                                        "Courier,Courier New",
                                        "CourierPC,MS LineDraw",
                                        "Elite,Roman 12cpi",
                                        "EliteD,Roman 6cpi",
                                        "Garamond MT,Garamond",
                                        "Geneva,Arial",
                                        "Gothic,Century Gothic",
                                        "Helv,Helvetica",
                                        "Helvetica,Arial",
                                        "Helvetica Narrow,Arial Narrow",
                                        "Helvetica-Narrow,Helvetica Narrow",
                                        "HGGothicE-PRO,HGPGothicE",
                                        "Kafisma,Arial",
                                        "Letter Gothic,Courier New",
                                        "Linedraw,Courier New",
                                        "London,Old English Text MT",
                                        "Los Angeles,Onyx",
                                        "Meiryo,MS Gothic",
                                        "Monaco,Courier New",
                                        "Monotype Corsiva,ZapfChancery",
                                        "Monotype Sorts,ZapfDingbats",
                                        "MS LineDraw,Courier New",
                                        "MT Symbol,Symbol",
                                        "New Century Schlbk,Century Schoolbook",
                                        "New York,Times New Roman",
                                        "NewCenturySchlbk,New Century Schlbk",
                                        "NLQ,Roman 10cpi",
                                        "NLQDblHigh,NLQII 10cpi",
                                        "Palatino,Book Antiqua",
                                        "Pica,Roman 10cpi",
                                        "PicaD,Roman 5cpi",
                                        "PS,Roman PS",
                                        "PSD,Roman PX",
                                        "PSNLQ,Courier PS",
                                        "Roman 10cpi,Courier 10cpi",
                                        "Roman 12cpi,Courier 12cpi",
                                        "Roman 5cpi,Courier 5cpi",
                                        "Roman 6cpi,Courier 6cpi",
                                        "Roman PS,Courier PS",
                                        "StarSymbol,OpenSymbol",
                                        "Times,Times Roman",
                                        "Times New Roman,Times",
                                        "Times Roman,Times New Roman",
                                        "TimesNewRoman,Times New Roman",
                                        "Tms Rmn,Times Roman",
                                        "Univers,Univers (W1)",
                                        "Univers (W1),Arial",
                                        "Univers_Scale,Univers",
                                        "Zapf Chancery,Monotype Corsiva",
                                        "Zapf Dingbats,Monotype Sorts",
                                        "ZapfChancery,Zapf Chancery",
                                        "ZapfDingbats,Zapf Dingbats"};

// The table split at start-up: sorted names keeping their row, substitutes in row order.
struct TSubstitutionTable {
  TStringList Names;
  std::vector<std::string> Substitutes;
  TSubstitutionTable() {
    for (const char* row : kSubstitutes) {
      const std::string s(row);
      const size_t comma = s.find(',');
      // The row number travels as the object of the name, because sorting moves the names while
      // Substitutes stays in row order.
      Names.AddObject(s.substr(0, comma),
                      reinterpret_cast<void*>(static_cast<intptr_t>(Substitutes.size())));
      Substitutes.push_back(s.substr(comma + 1));
    }
    Names.SetSorted(true);
  }
};

// Built on first use and shared from then on; the static local makes the construction happen once.
const TSubstitutionTable& SubstitutionTable() {
  static const TSubstitutionTable table;
  return table;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  return CompareStrLocaleNoCase(a, b) == 0;
}

// The name without its last word (up to and including the last space); "" for one word.
std::string StripLastWord(const std::string& name) {
  // "Foo Bold Italic" gives "Foo Bold". A name whose only space is its first character gives "",
  // the same as a single word.
  const size_t space = name.rfind(' ');
  return space == std::string::npos ? std::string() : name.substr(0, space);
}

std::string Cut31(std::string s) {
  // lfFaceName has 32 bytes, so 31 leave room for the terminating zero. Family names are cut the
  // same way, which keeps a long face name equal to its registration.
  if (s.size() > 31) s.resize(31);
  return s;
}

bool SharedFontMatches(const TSharedFont& f, const TCharFormat& format, int32_t height) {
  // The size is compared with the height in use and not with format[caSize], since MakeSharedFont
  // stores that height in Key[caSize].
  return f.Key[caFont] == format[caFont] && f.Key[caSize] == height &&
         f.Key[caBold] == format[caBold] && f.Key[caItalic] == format[caItalic] &&
         f.Key[caStrike] == format[caStrike] && f.Key[caDoubleStrike] == format[caDoubleStrike] &&
         f.Key[caUnderline] == format[caUnderline] && f.Key[caHorzScale] == format[caHorzScale];
}

// What SharedFontMatches compares, as one key.
std::array<int32_t, 8> FontManagerSharedKey(const TCharFormat& format, int32_t height) {
  // The fields here and in SharedFontMatches have to stay the same set: with one missing from
  // either, the current font and the sharedIndex_ lookup would give different answers for one
  // format.
  return {format[caFont], height, format[caBold], format[caItalic], format[caStrike], format[caDoubleStrike],
          format[caUnderline], format[caHorzScale]};
}

void CopyFace(gdi::LOGFONTA& lf, const std::string& face) {
  // Clearing the whole array first terminates a short name and leaves no rest of a longer one
  // behind it.
  std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), '\0');
  const std::string cut = Cut31(face);
  std::copy(cut.begin(), cut.end(), lf.lfFaceName);
}

std::string FaceOf(const gdi::LOGFONTA& lf) {
  // The length is bounded by the array, so a face that fills it without a terminating zero is
  // still read correctly.
  return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
}

}  // namespace

// Registrations grouped as RegisterFont and RegisteredFontWithCharset search them. Each group
// keeps the lowest index, the first (or last) index per character set and, for families, the
// first index per exact name; registrations are only ever appended, so a new one updates its
// groups in place.
struct TFontManager::TRegIndex {
  struct TGroup {
    // -1 while the group is empty; registration indexes start at 0.
    int32_t First = -1;
    std::unordered_map<int32_t, int32_t> FirstOfCharset;
  };
  struct TFamilyGroup {
    int32_t First = -1;
    std::unordered_map<int32_t, int32_t> LastOfCharset;
    std::unordered_map<std::string, int32_t> FirstOfName;
  };
  // While this is false IndexRegistration does nothing, and the next RegIndex call rebuilds the
  // groups from all registrations.
  bool Valid = false;
  // The name keys depend on the comparison locale and the code page, so groups made under other
  // values are rebuilt.
  uint32_t Locale = 0;
  uint32_t CodePage = 0;
  std::vector<TFamilyGroup> Families;  // installed registrations, by family index
  // Registrations that are not installed, by the comparison key of their name (names that
  // compare equal without case share a key); a name without a key forces the scan.
  std::unordered_map<std::string, TGroup> Names;
  // Once set, RegisterFont compares names one by one for fonts that are not installed, because a
  // registration without a key cannot be found in Names.
  bool NameWithoutKey = false;
  std::unordered_map<int32_t, TGroup> Ids;  // every registration, by font id
};

const std::vector<std::string>& BuiltInFontSubstitutes() {
  static const std::vector<std::string> rows(std::begin(kSubstitutes), std::end(kSubstitutes));
  return rows;
}

TFontManager* FontManager() {
  return gManager;
}

// The manager is also the model's source of character sets and face ids, so both are switched
// together; nullptr brings back the built-in default there. Ownership stays with the caller.
void SetFontManager(TFontManager* manager) {
  gManager = manager;
  SetFontIndexInfo(manager);
}

TSharedFont::~TSharedFont() {
  // The handle must no longer be selected into a device context at this point; FreeSharedFonts
  // selects the stock font first for that reason.
  if (Handle) gdi::DeleteObject(Handle);
}

int32_t TSharedFont::TextWidth(std::string_view text) const {
  int32_t w = 0;
  // The loop variable is unsigned because a plain char can be negative for bytes from 128 up,
  // which would index before the start of Widths.
  for (unsigned char c : text) w += Widths[c];
  return w;
}

TFontManager::TFontManager(const std::string& privateFontFolder) {
  if (!privateFontFolder.empty()) {
    if (DIR* dir = opendir(privateFontFolder.c_str())) {
      while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        // The extension is compared in lower case, so "A.TTF" is accepted too. The directory
        // entries "." and ".." yield the extension "." and drop out here.
        const std::string ext = LowerCaseBasic(name.substr(dot));
        if (ext != ".otf" && ext != ".ttc" && ext != ".ttf") continue;
        const std::string path = privateFontFolder + "/" + name;
        // Only files that were really added are remembered, so the destructor removes exactly
        // those.
        if (fonts::FontSystem().AddFontFile(path)) privateFiles_.push_back(path);
      }
      closedir(dir);
    }
    if (!privateFiles_.empty()) fonts::FontSystem().Rescan();
  }
  // The order matters: linking reads families_, and RegisterFont below needs both the sorted
  // families and their registrations.
  EnumerateFamilies();
  LinkRegisteredFonts();
  // Every outline face once, with its first character set.
  std::string previous;
  for (const fonts::TFontFamilyInfo& f : fonts::FontSystem().EnumFamilies()) {
    // Relies on entries of one face following each other. Faces starting with "@" are not left out
    // here as they are in families_, so they become registrations that are not installed.
    if (!(f.PitchAndFamily & fonts::TMPF_VECTOR) || f.FaceName == previous) continue;
    previous = f.FaceName;
    RegisterFont(Cut31(f.FaceName), f.CharSet, true);
  }
  arial_ = RegisterFont("Arial", DefaultCharset, false);
  timesNewRoman_ = RegisterFont("Times New Roman", DefaultCharset, false);
  symbol_ = RegisterFont("Symbol", 1, false);
  // Saved before the default character format is switched to Times New Roman, so the destructor
  // can put it back.
  previousDefaultFont_ = DefaultCharFormat()[caFont];
  SetDefaultCharFormatFont(timesNewRoman_);
  history_.SetSorted(true);
}

TFontManager::~TFontManager() {
  // Withdrawn as the global manager first, so nobody reaches this object through FontManager() or
  // the font index information during the teardown. Another manager installed meanwhile is left in
  // place.
  if (gManager == this) SetFontManager(nullptr);
  SetDefaultCharFormatFont(previousDefaultFont_);
  // The drawing fonts go before the private files they may have been made from.
  FreeSharedFonts();
  if (!privateFiles_.empty()) {
    for (const std::string& path : privateFiles_) fonts::FontSystem().RemoveFontFile(path);
    fonts::FontSystem().Rescan();
  }
}

void TFontManager::EnumerateFamilies() {
  // The groups are stored by family position, and those positions are about to change.
  if (regIndex_) regIndex_->Valid = false;
  families_.clear();
  std::string previous;
  for (const fonts::TFontFamilyInfo& f : fonts::FontSystem().EnumFamilies()) {
    if (!(f.PitchAndFamily & fonts::TMPF_VECTOR)) continue;
    // An entry with character set 255 is skipped without being remembered in previous, so a
    // following entry of the same face in another set can still stand for the family.
    if (f.FaceName == previous || f.CharSet == 255) continue;
    if (!f.FaceName.empty() && f.FaceName[0] != '@')
      families_.push_back({Cut31(f.FaceName), f.CharSet, f.PitchAndFamily, false});
    previous = f.FaceName;
  }
  // SearchFamily does a binary search and needs this order, by the same comparison. Registrations
  // hold family positions, so LinkRegisteredFonts has to run after every sort.
  std::stable_sort(families_.begin(), families_.end(),
                   [](const TFontFamily& a, const TFontFamily& b) {
                     return CompareStrLocaleNoCase(a.Name, b.Name) < 0;
                   });
}

// Matches the existing registrations with the current families in passes: equal name, name without
// its last word, then shared font id. Families left over get a new registration, and registrations
// left over are marked as not installed. No registration is moved or removed, so font indexes held
// elsewhere keep their meaning.
void TFontManager::LinkRegisteredFonts() {
  if (regIndex_) regIndex_->Valid = false;
  std::vector<int32_t> unlinked;
  for (int32_t i = 0; i < RegistrationCount(); ++i) unlinked.push_back(i);
  for (TFontFamily& f : families_) f.HasRegistration = false;
  auto link = [&](size_t slot, int32_t family) {
    TRegFont& r = regs_[unlinked[slot]];
    r.Installed = true;
    r.FamilyIndex = family;
    families_[family].HasRegistration = true;
    // Erasing shifts the later slots down, so a caller either stops after linking or walks the
    // list from its end.
    unlinked.erase(unlinked.begin() + static_cast<ptrdiff_t>(slot));
  };
  // Each family takes at most one registration here, the lowest with its name. Others of that
  // name, for instance in another character set, are left for the font id pass.
  for (int32_t fi = 0; fi < FamilyCount(); ++fi) {
    for (size_t k = 0; k < unlinked.size(); ++k)
      if (SameNoCase(regs_[unlinked[k]].Name, families_[fi].Name)) {
        link(k, fi);
        break;
      }
  }
  for (size_t k = unlinked.size(); k-- > 0;) {
    // A registration "Foo Bold" goes to the family "Foo" when no family is called "Foo Bold".
    const std::string rest = StripLastWord(regs_[unlinked[k]].Name);
    const int32_t fi = rest.empty() ? -1 : FamilyIndex(rest);
    if (fi >= 0) link(k, fi);
  }
  // A registration that shares its font id with a linked one is the same font in another
  // character set: it goes with that family. Left unlinked, the next registration of the name
  // in its set would make a duplicate with the same font id.
  std::unordered_map<int32_t, int32_t> familyOfId;
  {
    std::vector<bool> isUnlinked(static_cast<size_t>(RegistrationCount()), false);
    for (int32_t i : unlinked) isUnlinked[static_cast<size_t>(i)] = true;
    // emplace keeps the first entry, so the lowest linked registration of a font id decides the
    // family.
    for (int32_t i = 0; i < RegistrationCount(); ++i)
      if (!isUnlinked[static_cast<size_t>(i)]) familyOfId.emplace(regs_[i].FontId, regs_[i].FamilyIndex);
  }
  for (size_t k = unlinked.size(); k-- > 0;) {
    auto it = familyOfId.find(regs_[unlinked[k]].FontId);
    if (it != familyOfId.end()) link(k, it->second);
  }
  for (int32_t fi = 0; fi < FamilyCount(); ++fi)
    if (!families_[fi].HasRegistration)
      NewRegistration(families_[fi].Name, fi, nextId_++, families_[fi].CharSet);
  // The list was filled before the new registrations were appended, so those are not touched by
  // this loop.
  for (int32_t i : unlinked) {
    regs_[i].Installed = false;
    regs_[i].FamilyIndex = -1;
  }
}

// Appends a registration and returns its index. A negative family means the font is not installed.
// The push can move the elements of regs_, so references into it do not survive the call.
int32_t TFontManager::NewRegistration(const std::string& name, int32_t family, int32_t id,
                                      int32_t charset) {
  TRegFont r;
  r.Installed = family >= 0;
  r.FamilyIndex = family;
  r.FontId = id;
  r.Name = name;
  r.RegisteredCharSet = charset;
  r.FontCharSet = charset;
  regs_.push_back(std::move(r));
  IndexRegistration(RegistrationCount() - 1);
  return RegistrationCount() - 1;
}

// Returns groups that are up to date, rebuilding them when they were invalidated or when the
// locale or code page differs from the one they were made with.
TFontManager::TRegIndex& TFontManager::RegIndex() {
  if (!regIndex_) regIndex_ = std::make_unique<TRegIndex>();
  TRegIndex& index = *regIndex_;
  if (!index.Valid || index.Locale != CompareLocale() || index.CodePage != GetACP()) {
    index = TRegIndex();
    index.Locale = CompareLocale();
    index.CodePage = GetACP();
    index.Families.resize(families_.size());
    // Has to be set before the loop, since IndexRegistration returns at once while the groups are
    // invalid.
    index.Valid = true;
    for (int32_t i = 0; i < RegistrationCount(); ++i) IndexRegistration(i);
  }
  return index;
}

// Must be called in ascending index order, which makes "first" the lowest index and "last" the
// highest. With registrations 4 and 9 of one family in set 0, First stays 4 and LastOfCharset[0]
// becomes 9.
void TFontManager::IndexRegistration(int32_t i) {
  if (!regIndex_ || !regIndex_->Valid) return;  // made from the registrations on first need
  TRegIndex& index = *regIndex_;
  const TRegFont& r = regs_[static_cast<size_t>(i)];
  if (r.Installed) {
    if (r.FamilyIndex >= 0 && static_cast<size_t>(r.FamilyIndex) < index.Families.size()) {
      TRegIndex::TFamilyGroup& family = index.Families[static_cast<size_t>(r.FamilyIndex)];
      if (family.First < 0) family.First = i;
      // Plain assignment overwrites, keeping the last index, whereas the emplace calls leave an
      // existing entry alone and so keep the first.
      family.LastOfCharset[r.RegisteredCharSet] = i;
      family.FirstOfName.emplace(r.Name, i);
    }
  } else {
    const std::string key = LocaleNoCaseKey(r.Name);
    if (key.empty()) {
      index.NameWithoutKey = true;
    } else {
      TRegIndex::TGroup& name = index.Names[key];
      if (name.First < 0) name.First = i;
      name.FirstOfCharset.emplace(r.RegisteredCharSet, i);
    }
  }
  TRegIndex::TGroup& id = index.Ids[r.FontId];
  if (id.First < 0) id.First = i;
  id.FirstOfCharset.emplace(r.RegisteredCharSet, i);
}

// Binary search over the families sorted by EnumerateFamilies; -1 when there is none. Among names
// that compare equal it may return any one, unlike FamilyIndex, which returns the last.
int32_t TFontManager::SearchFamily(const std::string& name) const {
  int32_t lo = 0, hi = FamilyCount() - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const int c = CompareStrLocaleNoCase(families_[mid].Name, name);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// Returns the index for a name and character set, appending a registration if needed. kMixed as
// charset accepts an existing registration in whichever set it has. With stripLastWord, an unknown
// "Foo Bold" may be answered by the family "Foo".
int32_t TFontManager::RegisterFont(const std::string& name, int32_t charset, bool stripLastWord) {
  int32_t fi = SearchFamily(name);
  if (fi < 0 && stripLastWord) {
    const std::string rest = StripLastWord(name);
    if (!rest.empty()) fi = SearchFamily(rest);
  }
  int32_t foundId = -1;
  TRegIndex& index = RegIndex();
  if (fi >= 0) {
    // The family's registrations: the first one of the name for any character set; else the
    // last one in this set, or a new one with the font id of the family's lowest.
    const TRegIndex::TFamilyGroup& family = index.Families[static_cast<size_t>(fi)];
    if (charset == kMixed) {
      // This lookup is exact, including case. A name that differs from the registered spelling
      // goes on with DefaultCharset.
      const auto named = family.FirstOfName.find(name);
      if (named != family.FirstOfName.end()) return named->second;
      charset = DefaultCharset;
    }
    const auto same = family.LastOfCharset.find(charset);
    if (same != family.LastOfCharset.end()) return same->second;
    // Taking over the font id makes registrations of one font in different sets share their
    // FaceId.
    if (family.First >= 0) foundId = regs_[static_cast<size_t>(family.First)].FontId;
    const int32_t familyCharset = families_[fi].CharSet;
    // A symbol family answers with its symbol registration; another family never takes the
    // symbol set. (A symbol family without one gets it here, so this cannot loop.)
    if (familyCharset == 2 && charset != 2) return RegisterFont(name, 2, false);
    if (familyCharset != 2 && charset == 2) return RegisterFont(name, DefaultCharset, false);
  } else {
    // Registrations of fonts that are not installed with a name equal but for case: the first
    // one for any character set; else the first one in this set, or a new one with the font
    // id of the first.
    const std::string key = index.NameWithoutKey ? std::string() : LocaleNoCaseKey(name);
    if (!key.empty()) {
      const auto group = index.Names.find(key);
      const TRegIndex::TGroup* named = group == index.Names.end() ? nullptr : &group->second;
      if (charset == kMixed) {
        if (named) return named->First;
        charset = DefaultCharset;
      }
      if (named) {
        const auto same = named->FirstOfCharset.find(charset);
        if (same != named->FirstOfCharset.end()) return same->second;
        foundId = regs_[static_cast<size_t>(named->First)].FontId;
      }
    } else {
      // A comparison locale without keys: compare with each.
      if (charset == kMixed) {
        for (int32_t i = 0; i < RegistrationCount(); ++i)
          if (!regs_[i].Installed && SameNoCase(regs_[i].Name, name)) return i;
        charset = DefaultCharset;
      }
      for (int32_t i = 0; i < RegistrationCount(); ++i) {
        const TRegFont& r = regs_[i];
        if (r.Installed || !SameNoCase(r.Name, name)) continue;
        if (r.RegisteredCharSet == charset) return i;
        if (foundId < 0) foundId = r.FontId;
      }
    }
  }
  // nextId_ advances only when no related registration supplied a font id.
  return NewRegistration(name, fi, foundId >= 0 ? foundId : nextId_++, charset);
}

// Finds or appends the registration of a known font in another character set; -1 for an unknown
// font id. Name, family and font id come from the font's first registration.
int32_t TFontManager::RegisteredFontWithCharset(int32_t fontId, int32_t charset) {
  const TRegIndex& index = RegIndex();
  const auto group = index.Ids.find(fontId);
  if (group == index.Ids.end()) return -1;
  const int32_t first = group->second.First;
  if (regs_[first].Installed) {
    const int32_t familyCharset = families_[regs_[first].FamilyIndex].CharSet;
    // Symbol and other sets do not mix for an installed font: a family in set 2 asked for 0 gives
    // 2, and a family in set 0 asked for 2 gives 0. Other requests stay as they are.
    if ((familyCharset == 2) != (charset == 2)) charset = familyCharset;
  }
  // The first registration of the font in that set (none comes before the font's first).
  const auto same = group->second.FirstOfCharset.find(charset);
  if (same != group->second.FirstOfCharset.end()) return same->second;
  const TRegFont& f = regs_[first];
  TRegFont copy;
  copy.Installed = f.Installed;
  copy.FamilyIndex = f.FamilyIndex;
  copy.FontId = f.FontId;
  copy.Name = f.Name;
  copy.RegisteredCharSet = charset;
  copy.FontCharSet = charset;
  // f refers into regs_ and may dangle after this push, so the copy is completed beforehand.
  regs_.push_back(std::move(copy));
  IndexRegistration(RegistrationCount() - 1);
  return RegistrationCount() - 1;
}

// A scan that does not depend on the sort order; the highest matching position wins.
int32_t TFontManager::FamilyIndex(const std::string& name) const {
  for (int32_t i = FamilyCount() - 1; i >= 0; --i)
    if (SameNoCase(families_[i].Name, name)) return i;
  return -1;
}

// Looks at installed and uninstalled registrations alike and returns the lowest index of the name,
// whatever its character set.
int32_t TFontManager::RegisteredFontIndex(const std::string& name) const {
  for (int32_t i = 0; i < RegistrationCount(); ++i)
    if (SameNoCase(regs_[i].Name, name)) return i;
  return -1;
}

// Follows the built-in rows until an installed family turns up. With neither Courier New nor
// Courier installed, "Monaco" leads to Courier New, then Courier, then Courier New again, where
// the search ends. After that builtInOnly gives "", otherwise the face recorded by
// AddSubstitution, or the name itself.
std::string TFontManager::SubstituteFontName(const std::string& name, bool builtInOnly) const {
  const TSubstitutionTable& table = SubstitutionTable();
  TStringList visited;
  visited.Add(name);
  std::string current = name, result;
  for (;;) {
    int32_t row = -1;
    if (!table.Names.Find(current, row)) break;
    current = table.Substitutes[static_cast<size_t>(
        reinterpret_cast<intptr_t>(table.Names.GetObject(row)))];
    if (visited.IndexOf(current) >= 0) break;  // a cycle
    if (FamilyIndex(current) >= 0) {
      result = current;
      break;
    }
    visited.Add(current);
  }
  if (builtInOnly || !result.empty()) return result;
  const int32_t cached = cacheRequested_.IndexOf(name);
  return cached >= 0 ? cacheChosen_.Get(cached) : name;
}

// kMixed in index means no single font is given: a blank name is then accepted and index stays
// unchanged, while otherwise it is refused. On success with a name, index becomes its
// registration; on false it is untouched.
bool TFontManager::ValidateFontName(int32_t& index, const std::string& name) {
  const bool set = index != kMixed;
  if (set && name.empty()) {
    if (Inform) Inform("Font name cannot be blank.");
    return false;
  }
  if (RegisteredFontIndex(name) < 0 && (set || !name.empty())) {
    const std::string text =
        FormatText("The \"%s\" font is unavailable on this system. Use this font anyway?", {name});
    // Without an Ask handler an unavailable font is accepted unasked.
    if (Ask && !Ask(10, text)) return false;
  }
  if (set || !name.empty()) {
    // The new font keeps the character set of the one it replaces; with no single font before, set
    // 0 is requested.
    const int32_t charset = set ? RegOf(index).RegisteredCharSet : 0;
    index = RegisterFont(name, charset, true);
  }
  return true;
}

// Installed fonts from the history come first, then the other families in sorted order, unless
// only favourites are wanted. The object of an entry is its family index, valid until the families
// are enumerated again.
void TFontManager::FillFontNameList(TStrings& list, bool favouritesOnly) const {
  list.Clear();
  for (int32_t i = 0; i < history_.GetCount(); ++i) {
    const int32_t fi = FamilyIndex(history_.Get(i));
    if (fi >= 0)
      list.AddObject(history_.Get(i), reinterpret_cast<void*>(static_cast<intptr_t>(fi)));
  }
  if (favouritesOnly) return;
  for (int32_t fi = 0; fi < FamilyCount(); ++fi)
    if (history_.IndexOf(families_[fi].Name) < 0)
      list.AddObject(families_[fi].Name, reinterpret_cast<void*>(static_cast<intptr_t>(fi)));
}

// An index out of range falls back to Times New Roman, or to registration 0 while that is not yet
// registered. At least one registration has to exist.
const TRegFont& TFontManager::RegOf(int32_t index) const {
  if (index >= 0 && index < RegistrationCount()) return regs_[index];
  return regs_[timesNewRoman_ >= 0 ? timesNewRoman_ : 0];
}

// For an installed font this is the family's name, which can differ from the registered one: "Foo
// Bold" linked to the family "Foo" shows as "Foo".
std::string TFontManager::FontDisplayName(int32_t index) const {
  const TRegFont& r = RegOf(index);
  return r.Installed ? families_[r.FamilyIndex].Name : r.Name;
}

void TFontManager::CharFormatToLogFont(const TCharFormat& format, gdi::LOGFONTA& lf) const {
  lf = gdi::LOGFONTA();
  const TRegFont& r = RegOf(format[caFont]);
  lf.lfHeight = format[caSize];
  // 0 regular (400), 1 bold (700); a value read from a damaged file stays within the weights
  // a font can have (0 to 1000) instead of overflowing.
  lf.lfWeight = static_cast<int32_t>(std::clamp<int64_t>(int64_t{format[caBold]} * 300 + 400, 0, 1000));
  lf.lfItalic = static_cast<uint8_t>(format[caItalic]);
  lf.lfUnderline = format[caUnderline] != 0 ? 1 : 0;
  lf.lfStrikeOut = static_cast<uint8_t>(format[caStrike]);
  lf.lfCharSet = static_cast<uint8_t>(r.FontCharSet);
  // An installed font asks for its family's face. Any other asks for a substitute, including one
  // the renderer chose earlier.
  CopyFace(lf, r.Installed ? families_[r.FamilyIndex].Name : SubstituteFontName(r.Name, false));
}

// The two lists run in parallel, position i of one belonging to position i of the other, so both
// are always added to together. A later choice for the same face replaces the earlier one.
void TFontManager::AddSubstitution(const std::string& requested, const std::string& chosen) {
  const int32_t i = cacheRequested_.IndexOf(requested);
  if (i >= 0) {
    cacheChosen_.Put(i, chosen);
    return;
  }
  cacheRequested_.Add(requested);
  cacheChosen_.Add(chosen);
}

std::unique_ptr<TSharedFont> TFontManager::MakeSharedFont(const TCharFormat& format, bool strict,
                                                          gdi::HDC dc, int32_t height) {
  std::unique_ptr<TSharedFont> sf(new TSharedFont());
  sf->Key = format;
  // CharFormatToLogFont reads its height from the key, and SharedFontMatches compares against it.
  sf->Key[caSize] = height;
  const TRegFont& r = RegOf(format[caFont]);
  const std::string wanted = r.Installed ? families_[r.FamilyIndex].Name : r.Name;
  // True when the font is installed or the built-in rows lead to an installed one; the recorded
  // renderer choices do not count.
  const bool matched = r.Installed || !SubstituteFontName(r.Name, true).empty();
  gdi::LOGFONTA lf;
  CharFormatToLogFont(sf->Key, lf);
  if (r.Installed) {
    const int32_t cs = families_[r.FamilyIndex].CharSet;
    if (cs == 128 || cs == 134 || cs == 136) lf.lfCharSet = 1;
  }
  lf.lfUnderline = 0;  // the painter draws underlines and strike-outs
  lf.lfStrikeOut = 0;
  // Makes or remakes the font from the current lf. An old handle is first replaced by the stock
  // font in dc, since GDI must not delete a font that is still selected. With a dc given, the new
  // font is left selected there.
  auto create = [&] {
    if (sf->Handle) {
      if (dc) gdi::SelectObject(dc, gdi::GetStockObject(gdi::SYSTEM_FONT));
      gdi::DeleteObject(sf->Handle);
    }
    sf->Handle = gdi::CreateFontIndirectA(&lf);
    if (dc) gdi::SelectObject(dc, sf->Handle);
    sf->Font = fonts::FontOfLogFont(lf);
    fonts::FontRenderer().GetTextMetrics(lf, sf->Metrics);
  };
  create();
  const int32_t scale = format[caHorzScale];
  if (scale != 100 && scale != kMixed && scale > 0) {
    // The width comes from the unscaled font made just before: an average of 8 at 150 percent
    // gives 12. The minimum of 1 matters because a width of 0 asks for the natural width.
    lf.lfWidth = std::max(1, MulDiv(sf->Metrics.tmAveCharWidth, scale, 100));
    create();
  }
  // The face really obtained decides what follows: a different face may be requested once more
  // with character set 1, and a lasting difference is recorded unless strict is set.
  const std::string chosen = sf->Font->FaceName();
  if (SameNoCase(chosen, wanted)) {
    if (!matched) {
      CopyFace(lf, "Arial Unicode MS");
      create();
    }
  } else if ((lf.lfCharSet != 0 && lf.lfCharSet != 1 && !matched) ||
             (lf.lfCharSet == 0 && r.Installed && families_[r.FamilyIndex].CharSet != 2)) {
    lf.lfCharSet = 1;
    create();
    if (!strict) {
      const std::string again = sf->Font->FaceName();
      // Recorded under the face that was requested, which can already be a substitute for the
      // registered name.
      if (!SameNoCase(again, FaceOf(lf))) AddSubstitution(FaceOf(lf), again);
    }
  } else if (!strict) {
    AddSubstitution(FaceOf(lf), chosen);
  }
  // The external leading is split above and below the line, with the odd unit going below: a
  // leading of 5 adds 2 to the top and 3 to the bottom, so nothing is lost.
  const int32_t half = sf->Metrics.tmExternalLeading / 2;
  sf->LineTop = sf->Metrics.tmAscent + half;
  sf->LineBottom = sf->Metrics.tmDescent + sf->Metrics.tmExternalLeading - half;
  sf->Widths = sf->Font->AnsiAdvances();
  return sf;
}

// Tries the current font, then the fonts already made, and only then builds one. strict matters
// only when building, because it is not part of the key. The returned pointer belongs to the
// manager and lasts until FreeSharedFonts.
TSharedFont* TFontManager::SelectFont(const TCharFormat& format, int32_t height, bool strict,
                                      bool select, gdi::HDC dc) {
  if (current_ && SharedFontMatches(*current_, format, height)) {
    // Skips the selection when this context already holds the font. That relies on callers
    // reporting a change made behind the manager's back through ForgetCurrentFont.
    if (select && dc != currentDc_) {
      gdi::SelectObject(dc, current_->Handle);
      currentDc_ = dc;
    }
  } else {
    const auto it = sharedIndex_.find(FontManagerSharedKey(format, height));
    TSharedFont* found = it == sharedIndex_.end() ? nullptr : it->second;
    if (found) {
      current_ = found;
      if (select) {
        gdi::SelectObject(dc, found->Handle);
        currentDc_ = dc;
      } else {
        // The font is current but selected nowhere, so clearing the context makes a later call
        // with select really select it.
        currentDc_ = gdi::HDC();
      }
    } else {
      // The vector owns the fonts through pointers, so inserting or sorting moves only those and
      // the addresses in sharedIndex_ stay valid.
      shared_.insert(shared_.begin(), MakeSharedFont(format, strict, dc, height));
      current_ = shared_.front().get();
      sharedIndex_[FontManagerSharedKey(current_->Key, height)] = current_;
      // MakeSharedFont has already selected the new font into dc, whatever select says.
      currentDc_ = dc;
    }
  }
  ++current_->UseCount;
  ++uses_;
  return current_;
}

size_t TFontManager::TSharedFontKeyHash::operator()(const TSharedFontKey& key) const {
  uint64_t h = 1469598103934665603ull;
  // The cast to unsigned keeps a negative value from setting the upper 32 bits through sign
  // extension.
  for (const int32_t v : key) h = (h ^ static_cast<uint32_t>(v)) * 1099511628211ull;
  // Multiplication carries differences only towards higher bits, so the high part is folded back
  // into the low bits.
  return static_cast<size_t>(h ^ (h >> 29));
}

// Puts the most used fonts first, keeping the order of equals, and notes the total number of uses
// at this moment. The lookup by key is unaffected.
void TFontManager::SortSharedFontsByUse() {
  usesAtSort_ = uses_;
  std::stable_sort(shared_.begin(), shared_.end(),
                   [](const auto& a, const auto& b) { return a->UseCount > b->UseCount; });
}

// The fonts themselves are kept, and the next SelectFont finds them through the key and selects
// again. The context is forgotten too, so FreeSharedFonts will not restore a stock font in it.
void TFontManager::ForgetCurrentFont() {
  current_ = nullptr;
  currentDc_ = gdi::HDC();
}

void TFontManager::FreeSharedFonts() {
  // The context that holds a shared font gets the stock font back before it is deleted.
  if (currentDc_) gdi::SelectObject(currentDc_, gdi::GetStockObject(gdi::SYSTEM_FONT));
  sharedIndex_.clear();
  shared_.clear();
  current_ = nullptr;
  currentDc_ = gdi::HDC();
}

// Families change first and registrations are linked to them before the fonts and recorded
// substitutions based on the old state are dropped. OnRefresh comes last, so its handler already
// sees the new state.
void TFontManager::Refresh() {
  EnumerateFamilies();
  LinkRegisteredFonts();
  FreeSharedFonts();
  cacheRequested_.Clear();
  cacheChosen_.Clear();
  if (OnRefresh) OnRefresh();
}

const std::vector<uint32_t>& TFontManager::CoveredCharacters(int32_t index) {
  if (index < 0 || index >= RegistrationCount()) index = timesNewRoman_ >= 0 ? timesNewRoman_ : 0;
  TRegFont& r = regs_[index];
  // Filled on the first request and kept with the registration. The list is held by pointer, so
  // the returned reference stays valid when regs_ grows.
  if (!r.CoveredChars) {
    r.CoveredChars = std::make_unique<std::vector<uint32_t>>();
    TCharFormat format = DefaultCharFormat();
    format[caFont] = index;
    gdi::LOGFONTA lf;
    CharFormatToLogFont(format, lf);
    bool found = false;
    FontCmapCharacters(*fonts::FontOfLogFont(lf), *r.CoveredChars, found);
  }
  return *r.CoveredChars;
}

// An index out of range counts as ANSI here, without the fallback to Times New Roman that RegOf
// makes.
int32_t TFontManager::CharSet(int32_t fontIndex) const {
  return fontIndex >= 0 && fontIndex < RegistrationCount() ? regs_[fontIndex].RegisteredCharSet
                                                           : kAnsiCharSet;
}

int32_t TFontManager::FaceId(int32_t fontIndex) const {
  // An unknown index is its own face identifier, so two different unknown indexes do not look like
  // one face.
  return fontIndex >= 0 && fontIndex < RegistrationCount() ? regs_[fontIndex].FontId : fontIndex;
}

}  // namespace qv
