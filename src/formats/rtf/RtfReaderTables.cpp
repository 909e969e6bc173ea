// The RTF reader's tables: fonts, colours, the style sheet, list definitions and overrides,
// and old-style paragraph numbering.
#include <algorithm>
#include <cstdio>

#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/rtf/RtfDialect.h"
#include "formats/rtf/RtfReaderImpl.h"
#include "foundation/CodePages.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {

namespace {

// Reads the header groups of an RTF stream into fonts, colours, styles and lists that the body
// text later refers to by number. The font and colour readers walk the bytes themselves, while the
// style and list readers give ReadGroupItems callbacks for groups, words and text. Members such as
// style_, level_, list_ and flags_ tell the shared word handling which object is being filled, so
// they are set before a group and put back after it. Definitions must be read before overrides,
// which look them up by id. A style's list number waits in pendingStyleLists_ until
// ResolveStyleLists can find the document's lists.
constexpr int32_t kMacCharset = 77;
// A limit in bytes: the characters past it are still consumed, so parsing stays in step, but they
// are not stored.
constexpr int32_t kMaxNameLength = 255;
// Nested groups inside one font-table entry or style (alternative names, panose data).
constexpr int32_t kMaxEntryNesting = 64;


// Style names compared without case (ASCII letters folded) for the duplicate check.
std::string FoldName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return folded;
}

// A style's name without the blanks and control bytes at its ends: the writer puts a blank
// before the name, and names that differ only there would read as one on the next load.
void TrimStyleName(std::string& name) {
  // The cast matters where char is signed: a byte of 0x80 or above would be negative, count as
  // blank, and accented letters would be cut off the ends.
  auto blank = [](char c) { return static_cast<uint8_t>(c) <= ' '; };
  size_t end = name.size();
  while (end > 0 && blank(name[end - 1])) --end;
  size_t start = 0;
  while (start < end && blank(name[start])) ++start;
  name = name.substr(start, end - start);
}

// Works on the end only; leading blanks never get in, because ReadFontTable drops them while the
// name is empty. "Arial ;" becomes "Arial".
void TrimFontName(std::string& name) {
  while (!name.empty()) {
    const auto c = static_cast<uint8_t>(name.back());
    if (c <= 13 || c == ' ' || c == ';')
      name.pop_back();
    else
      break;
  }
}

}  // namespace

// ---- Fonts ----

int32_t TRtfReader::RegisterFontFor(const TRtfFont& font) const {
  // Without a font manager nothing can be registered, so the default character format's font index
  // stands in.
  TFontManager* fonts = FontManager();
  if (!fonts) return ctx_.DefaultCharFormat[caFont];
  return fonts->RegisterFont(font.Name, font.Charset, false);
}

// An entry ends at a semicolon or when its group closes, so "{\f0 Arial;}" and a bare "\f0 Arial;"
// both work. The nesting is counted in the local level, not in depth_, and the brace that closes
// the table itself is consumed here.
void TRtfReader::ReadFontTable() {
  TRtfFont entry{0, 0, std::string(), kMixed};
  std::vector<TRtfFont> read;
  // An entry whose name is empty after trimming is dropped. The reset keeps one entry's number and
  // charset from leaking into the next.
  auto finish = [&] {
    TrimFontName(entry.Name);
    if (!entry.Name.empty()) read.push_back(entry);
    entry = TRtfFont{0, 0, std::string(), kMixed};
  };
  int32_t level = 0;
  while (!AtInputEnd()) {
    const int32_t c = Peek();
    if (c == '}') {
      Advance();
      if (level == 0) break;
      --level;
      // Catches an entry without a semicolon. After "{\f0 Arial;}" the name is already empty here,
      // so the entry is not stored twice.
      if (level == 0 && !entry.Name.empty()) finish();
      continue;
    }
    if (c == '{') {
      // Starred groups are skipped whole; their text would otherwise be appended to the font's
      // name.
      if (Peek(1) == '\\' && Peek(2) == '*') {
        SkipWholeGroup();
      } else if (level >= kMaxEntryNesting || depth_ + level >= kRtfMaxDepth) {
        SkipWholeGroup();
      } else {
        Advance();
        ++level;
      }
      continue;
    }
    if (c == '\\') {
      const int32_t b = Peek(1);
      if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
        TRtfToken token;
        ReadToken(token);
        if (RtfWordIs(token, "f")) {
          entry.Number = token.Param;
        } else if (RtfWordIs(token, "fcharset")) {
          entry.Charset = token.Param == kMacCharset ? 0 : token.Param;
        } else if (token.Index == rwU) {
          uint32_t page = 0;
          char16_t wide = 0;
          // Names are byte strings, so only the returned byte is kept; the code page and the wide
          // character are not needed here.
          const uint8_t byte = ReadUnicodeChar(token.Param, page, wide);
          if (entry.Name.size() < kMaxNameLength) entry.Name.push_back(static_cast<char>(byte));
        }
      } else if (b == '\'') {
        const int32_t byte = ReadHexEscape();
        // The test for 32 drops control bytes and also a negative result from the escape.
        if (byte >= 32 && entry.Name.size() < kMaxNameLength) entry.Name.push_back(static_cast<char>(byte));
      } else {
        // At the end of input there is no second character, so only the backslash is consumed. Of
        // the symbol escapes, just the backslash and the braces stand for themselves in a name.
        Advance(b < 0 ? 1 : 2);
        if ((b == '\\' || b == '{' || b == '}') && entry.Name.size() < kMaxNameLength)
          entry.Name.push_back(static_cast<char>(b));
      }
      continue;
    }
    Advance();
    if (c == ';') {
      finish();
    } else if (c >= 32 && entry.Name.size() < kMaxNameLength) {
      if (!(entry.Name.empty() && c == ' ')) entry.Name.push_back(static_cast<char>(c));
    }
  }
  // Keeps the last entry when the table closes or the input ends before its semicolon.
  if (!entry.Name.empty()) finish();
  // Registration, the file's default font (\deff) or else the first font as the current
  // one, then the order by number.
  for (TRtfFont& f : read) f.FontIndex = RegisterFontFor(f);
  if (!read.empty()) {
    // When \deff is unset or names a number not in this table, the first entry read becomes the
    // current font instead.
    const auto deff = std::find_if(read.begin(), read.end(),
                                   [&](const TRtfFont& f) { return f.Number == deffNumber_; });
    const TRtfFont& start = deffNumber_ >= 0 && deff != read.end() ? *deff : read.front();
    int32_t current = start.FontIndex;
    if (TFontManager* fonts = FontManager()) {
      // The registered index is kept as the current font only for an installed symbol font. Any
      // other start font is registered again by name with charset 0, and the table entry keeps its
      // own index.
      const bool installedSymbol = current >= 0 && current < fonts->RegistrationCount() &&
                                   fonts->Registration(current).Installed &&
                                   fonts->CharSet(current) == SYMBOL_CHARSET;
      if (!installedSymbol) current = fonts->RegisterFont(start.Name, 0, false);
    }
    // deffFont_ changes only when the table really holds the \deff number, not when the first font
    // stands in for it.
    if (deffNumber_ >= 0 && deff != read.end()) deffFont_ = current;
    SetCharAttr(caFont, current);
  }
  fonts_.insert(fonts_.end(), read.begin(), read.end());
  // FindFontByNumber does a binary search and needs this order. Being stable, the sort leaves the
  // first of two equal numbers in front, and that one is found.
  std::stable_sort(fonts_.begin(), fonts_.end(),
                   [](const TRtfFont& a, const TRtfFont& b) { return a.Number < b.Number; });
}

int32_t TRtfReader::FindFontByNumber(int32_t number) const {
  auto it = std::lower_bound(fonts_.begin(), fonts_.end(), number,
                             [](const TRtfFont& f, int32_t n) { return f.Number < n; });
  if (it != fonts_.end() && it->Number == number) return it->FontIndex;
  // An unknown number gives the font with the lowest number, and an empty table gives the default
  // format's font.
  return fonts_.empty() ? ctx_.DefaultCharFormat[caFont] : fonts_.front().FontIndex;
}

// ---- Colours ----

void TRtfReader::ReadColorTable() {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  // Separates an entry with no words, which means the automatic colour, from an explicit black
  // such as "\red0\green0\blue0;".
  bool anyWord = false;
  int32_t level = 0;
  while (!AtInputEnd()) {
    const int32_t c = Peek();
    if (c == '}') {
      Advance();
      if (level == 0) break;
      --level;
      continue;
    }
    if (c == '{') {
      Advance();
      ++level;
      continue;
    }
    if (c == ';') {
      Advance();
      // Each semicolon adds an entry, even an empty one, because colours are addressed by
      // position. Red is the low byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
      // Values not followed by a semicolon are dropped.
      colors_.push_back(anyWord ? (red | green << 8 | blue << 16) : kAutoColor);
      red = green = blue = 0;
      anyWord = false;
      continue;
    }
    if (c == '\\') {
      const int32_t b = Peek(1);
      if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
        TRtfToken token;
        ReadToken(token);
        anyWord = true;
        if (RtfWordIs(token, "red"))
          red = token.Param & 0xFF;
        else if (RtfWordIs(token, "green"))
          green = token.Param & 0xFF;
        else if (RtfWordIs(token, "blue"))
          blue = token.Param & 0xFF;
      } else {
        Advance(b < 0 ? 1 : 2);
      }
      continue;
    }
    Advance();
  }
}

// ---- Styles ----

void TRtfReader::ReadStyleSheet() {
  // Skipped when the document has no style list, or when the group turns up inside a style being
  // read.
  if (!doc_.Styles || style_) {
    SkipGroup();
    return;
  }
  {
    // The document's styles are replaced by a list holding just the paragraph style "Normal",
    // copied from the template's first style if there is one. Index 0 is therefore Normal before
    // any style is read, and ReadStyle and FinishStyleSheet rely on that.
    TStyleList fresh(&doc_);
    const TStyleList& builtIn = StyleManager().Template();
    if (builtIn.Count() > 0)
      fresh.Add(std::make_unique<TStyle>(&fresh, builtIn[0]));
    else
      fresh.Add(std::make_unique<TStyle>(&fresh));
    fresh[0].Name = "Normal";
    doc_.Styles->Assign(fresh);
    (*doc_.Styles)[0].SourceNumber = 0;
  }
  ctx_.StylesResolved = false;
  styleNames_.clear();
  // Reserves the name, so a style called "NORMAL" is dropped as a duplicate; only the exact
  // spelling "Normal" updates style 0.
  styleNames_.insert("normal");
  styleNumbers_.reset();
  TPar& par = *ctx_.CurrentParagraph;
  // Words handled inside styles can add text and codes to the current paragraph. FinishStyleSheet
  // cuts it back to these counts.
  const int32_t textCount = par.Text.Count();
  const int32_t codeCount = par.Codes.Count();
  flags_ |= rfStyle;
  while (!AtInputEnd()) {
    const int32_t c = Peek();
    if (c == '}') {
      Advance();
      break;
    }
    if (c == '{') {
      if (depth_ >= kRtfMaxDepth)
        SkipWholeGroup();
      else
        ReadStyle();
      continue;
    }
    Advance();
  }
  FinishStyleSheet(textCount, codeCount);
}

// Fills a new style while style_ points to it, then takes one of four ways: merge into Normal,
// discard, add to the reader's character styles, or add to the document's styles.
void TRtfReader::ReadStyle() {
  Advance();  // the brace
  // Steps over the "\*" marker, so that a starred group such as "{\*\cs10 ...}" is read as a style
  // and not skipped.
  if (Peek() == '\\' && Peek(1) == '*') Advance(2);
  auto owned = std::make_unique<TStyle>(doc_.Styles);
  TStyle& style = *owned;
  style_ = &style;
  // The tab collector is shared, so stops left from earlier reading must not end up in this style.
  if (ctx_.ReaderTabs) ctx_.ReaderTabs->Clear();
  bool characterStyle = false;
  bool drop = false;
  bool named = false;
  int32_t characterNumber = -1;
  ReadGroupItems(
      [&](const TRtfToken& token, bool hasWord) {
        if (hasWord && RtfWordIs(token, "keycode"))
          ReadKeyCode(style);
        else if (hasWord && RtfWordIs(token, "pn"))
          ReadOldNumbering();
        else if (hasWord && RtfWordIs(token, "stloverrides"))
          ReadStyleOverrides();
        else
          SkipGroup();
      },
      [&](const TRtfToken& token) {
        if (RtfWordIs(token, "cs")) {
          characterStyle = true;
          characterNumber = token.Param;
        } else if (RtfWordIs(token, "sbasedon")) {
          style.BasedOn = token.Param;
        } else if (RtfWordIs(token, "snext")) {
          style.NextStyle = token.Param;
        } else if (RtfWordIs(token, "ds")) {
          // The group is still read to its end, which keeps the input in step; the style is
          // discarded afterwards.
          drop = true;
        } else {
          HandleControlWord(token);
        }
      },
      [&](int32_t c) {
        // Blanks and line ends before the name are passed over one at a time. Once named is set
        // they no longer are.
        if (!named && (c == ' ' || c == '\r' || c == '\n')) {
          Advance();
          return;
        }
        const int32_t b = Peek(1);
        // A backslash starts name text only when it escapes a byte, a backslash or a brace; other
        // items here are skipped.
        if (c == '\\' && b != '\'' && b != '\\' && b != '{' && b != '}') {
          SkipItem(c);
          return;
        }
        // The name: the rest of the group.
        std::u16string wide;
        ReadGroupText(wide);
        std::string name = WideToSystem(wide);
        if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
        if (!name.empty() && name.back() == ';') name.pop_back();
        style.Name = style.Name + name;
        named = true;
      });
  // Cleared before the style is stored or destroyed, so later words no longer go to it.
  style_ = nullptr;
  TrimStyleName(style.Name);
  TStyleList& styles = *doc_.Styles;
  // Moves the collected stops into a format as an interned tab set. Stops are sorted first, and
  // the collector is emptied even when it held nothing to intern.
  auto internTabs = [&](TParFormat& format) {
    if (ctx_.ReaderTabs && ctx_.ReaderTabs->Count() > 0) {
      ctx_.ReaderTabs->Sort();
      format[paTabs] = TabManager().Intern(*ctx_.ReaderTabs);
    }
    if (ctx_.ReaderTabs) ctx_.ReaderTabs->Clear();
  };
  // The values are copied into the existing style 0, which keeps its place and name; the style
  // just read is destroyed on return. Number 0 and no base are forced whatever the file says.
  if (style.Name == "Normal" && !characterStyle) {
    TStyle& normal = styles[0];
    normal.CharDiff = style.CharDiff;
    normal.ParDiff = style.ParDiff;
    normal.ParDiff[paStyle] = 0;
    normal.BasedOn = -1;
    normal.NextStyle = style.NextStyle;
    normal.HotKey = style.HotKey;
    internTabs(normal.ParDiff);
    return;
  }
  // Discards \ds styles, paragraph styles that never received a number, and repeated names
  // compared without case. Unnamed styles pass, since FinishStyleSheet names them.
  if (drop || (!characterStyle && style.ParDiff[paStyle] == kMixed) ||
      (!style.Name.empty() && styleNames_.count(FoldName(style.Name)) != 0)) {
    if (ctx_.ReaderTabs) ctx_.ReaderTabs->Clear();
    return;
  }
  if (characterStyle) {
    if (ctx_.ReaderStyles) {
      // Character styles are kept apart from the document's styles and found by their \cs number.
      // Their names are not entered in styleNames_.
      style.CharStyleNumber = characterNumber;
      style.Owner = ctx_.ReaderStyles.get();
      ctx_.ReaderStyles->Add(std::move(owned));
    }
    if (ctx_.ReaderTabs) ctx_.ReaderTabs->Clear();
    return;
  }
  // Keeps the file's own number, because the paStyle attribute is renumbered later.
  style.SourceNumber = style.ParDiff[paStyle];
  internTabs(style.ParDiff);
  // The number refers to a document list that may not have been read yet. The attribute stays
  // unset until ResolveStyleLists replaces it with a list handle.
  const int32_t listNumber = style.ParDiff[paList];
  style.ParDiff[paList] = kMixed;
  if (!style.Name.empty()) styleNames_.insert(FoldName(style.Name));
  const int32_t index = styles.Add(std::move(owned));
  if (listNumber != kMixed) pendingStyleLists_.push_back({index, listNumber});
}

// A style's hot key in the program's key code: the shift state (1 Shift, 2 Alt, 4 Ctrl) in
// byte 0 and the virtual key in byte 1. The group names the shift keys by words and the key
// by its character (a letter in either case, a digit), by its virtual key as an escaped byte
// or by "\fnN" for function key N.
// Earlier versions wrote the code's shift byte in the key's place (a byte below 8, which no
// virtual key of a hot key is): such a key reads as none.
void TRtfReader::ReadKeyCode(TStyle& style) {
  // Stays -1 if no key is named, which the final range test turns into no hot key.
  int32_t key = -1;
  uint32_t shift = 0;
  ReadGroupItems([this](const TRtfToken&, bool) { SkipGroup(); },
                 [&](const TRtfToken& token) {
                   if (RtfWordIs(token, "shift"))
                     shift |= 1;
                   else if (RtfWordIs(token, "alt"))
                     shift |= 2;
                   else if (RtfWordIs(token, "ctrl"))
                     shift |= 4;
                   else if (RtfWordIs(token, "fn"))
                     key = token.Param >= 1 && token.Param <= 24 ? token.Param + 0x6F : 0;
                 },
                 [&](int32_t c) {
                   if (c == '\\') {
                     const int32_t b = Peek(1);
                     if (b == '\'') {
                       const int32_t byte = ReadHexEscape();
                       if (byte >= 0) key = byte;
                       return;
                     }
                     Advance(b < 0 ? 1 : 2);
                     if (b == '\\' || b == '{' || b == '}') key = b;
                     return;
                   }
                   Advance();
                   if (c >= 'a' && c <= 'z')
                     key = c - 'a' + 'A';  // a letter's key, whichever case names it
                   else if (c > ' ' && c <= 0xFF)
                     key = c;
                 });
  // Ctrl+Shift+F5 has shift 4 + 1 = 5 and key 5 + 0x6F = 0x74, giving 0x7405. A key outside 8 to
  // 255 gives 0, even if shift words were read.
  style.HotKey = key >= 8 && key <= 0xFF ? static_cast<uint32_t>(key) << 8 | shift : 0;
}

// The group lists only what differs from the base style, so everything read for the style before
// it is reset and filled again from the group. The style's number is carried across, as ReadStyle
// would otherwise discard the style.
void TRtfReader::ReadStyleOverrides() {
  if (!style_) {
    SkipGroup();
    return;
  }
  style_->CharDiff.fill(kMixed);
  const int32_t number = style_->ParDiff[paStyle];
  style_->ParDiff.fill(kMixed);
  style_->ParDiff[paStyle] = number;
  ReadGroupItems([this](const TRtfToken&, bool) { SkipGroup(); },
                 [this](const TRtfToken& token) { HandleControlWord(token); });
  // One such group marks the whole sheet; ReadStyleSheet clears the mark at the start of each
  // sheet.
  ctx_.StylesResolved = true;
}

void TRtfReader::FinishStyleSheet(int32_t textCount, int32_t codeCount) {
  TStyleList& styles = *doc_.Styles;
  // Names for unnamed styles.
  int32_t next = 1;
  for (int32_t i = 0; i < styles.Count(); ++i) {
    if (!styles[i].Name.empty()) continue;
    char name[32];
    // The counter runs on across styles and passes over names in use: if the file has a "STYLE 1",
    // the first unnamed style becomes "Style 2".
    do {
      std::snprintf(name, sizeof name, "Style %d", next++);
    } while (styleNames_.count(FoldName(name)) != 0);
    styles[i].Name = name;
    styleNames_.insert(FoldName(name));
  }
  // Based-on numbers become indexes (222: none), computed before the next-style pass
  // renumbers the styles' own paragraph style attribute.
  const TStyleNumberMap numbers(styles);
  for (int32_t i = 0; i < styles.Count(); ++i) {
    const int32_t basedOn = styles[i].BasedOn;
    styles[i].BasedOn = (i == 0 || basedOn < 0 || basedOn == 222) ? -1 : numbers.Find(basedOn);
    // A style based on itself would make inheritance circular, so it gets no base.
    if (styles[i].BasedOn == i) styles[i].BasedOn = -1;
  }
  RemapNextStyles(ctx_);
  // Runs after the loop above, when BasedOn holds indexes and no longer the file's numbers.
  ResolveStyleInheritance(ctx_);
  TPar& par = *ctx_.CurrentParagraph;
  // Only ever shortens, removing what the style words added to the paragraph while the sheet was
  // read.
  if (par.Text.Count() > textCount) par.Text.SetCount(textCount);
  if (par.Codes.Count() > codeCount) par.Codes.SetCount(codeCount);
  flags_ &= static_cast<uint16_t>(~rfStyle);
  if (ctx_.ReaderTabs) ctx_.ReaderTabs->Clear();
  styleNumbers_.reset();
}

// ---- Lists ----

// A list table holds list definitions and list pictures; its other groups, words and text
// are passed over, so that nothing of it reaches the document's text. The current paragraph
// is a scratch paragraph meanwhile, which takes the tags of the words that are read.
void TRtfReader::ReadListTable() {
  if (inListTable_) {
    SkipGroup();
    return;
  }
  TPar* saved = ctx_.CurrentParagraph;
  TPar* scratch = GetPar(&doc_);
  // The scratch paragraph starts from the real one's format. It must go back through PutPar on
  // both the normal and the failing path, after the real paragraph is current again.
  scratch->Format = saved->Format;
  ctx_.CurrentParagraph = scratch;
  inListTable_ = true;
  PushState();
  try {
    ReadListGroups(true);
  } catch (...) {
    ctx_.CurrentParagraph = saved;
    PutPar(scratch);
    inListTable_ = false;
    throw;
  }
  PopState();
  inListTable_ = false;
  ctx_.CurrentParagraph = saved;
  PutPar(scratch);
  ctx_.ListsMerged = true;
}

// One walk serves two levels: with table set it looks for lists and picture collections, without
// it for the pictures themselves. A "shppict" group only wraps a picture, so it is walked again in
// the second mode.
void TRtfReader::ReadListGroups(bool table) {
  ReadGroupItems(
      [&](const TRtfToken& token, bool hasWord) {
        // Counts the group while its handler runs, so depth checks made further down see the true
        // nesting.
        ++depth_;
        if (hasWord && table && RtfWordIs(token, "list"))
          ReadList();
        else if (hasWord && table && RtfWordIs(token, "listpicture"))
          ReadListPictures();
        else if (hasWord && !table && RtfWordIs(token, "pict"))
          ReadPicture();
        else if (hasWord && !table && RtfWordIs(token, "shppict"))
          ReadListGroups(false);
        else
          SkipGroup();
        --depth_;
      },
      [](const TRtfToken&) {});
}

void TRtfReader::ReadList() {
  // Lists are accepted only directly in a list table; one nested in another list is skipped.
  if (!inListTable_ || list_) {
    SkipGroup();
    return;
  }
  // A definition without \listsimple has nine levels: writers name only simple lists.
  auto* list = new TAutoList();
  list->Simple = 0;
  // Added before its content is read, so the list is already held by the definitions if reading
  // throws.
  ctx_.ListDefinitions.Add(list);
  list_ = list;
  listLevelIndex_ = 0;
  try {
    ReadGroupItems(
        [this](const TRtfToken& token, bool hasWord) {
          if (hasWord && RtfWordIs(token, "listlevel"))
            ReadListLevel();
          else
            SkipGroup();
        },
        [this](const TRtfToken& token) {
          if (RtfWordIs(token, "listid") || RtfWordIs(token, "listsimple") ||
              RtfWordIs(token, "listhybrid"))
            HandleControlWord(token);
        });
  } catch (...) {
    list_ = nullptr;
    throw;
  }
  list_ = nullptr;
  // The id is known only after the group has been read. A later definition with the same id
  // replaces the earlier one in this lookup.
  definitionById_[list->ListId] = list;
}

// Inside an override the level goes to the current override slot; otherwise it takes the next free
// level of the list. A level beyond the list's last, or one inside a level already being read, is
// skipped.
void TRtfReader::ReadListLevel() {
  TListLevel* target = nullptr;
  if (overrideLevel_ >= 0 && (flags_ & rfListOverride)) {
    target = &overrideLevels_[static_cast<size_t>(overrideLevel_)];
  } else if (list_ && listLevelIndex_ < kListLevelCount) {
    target = &list_->Levels[static_cast<size_t>(listLevelIndex_++)];
  }
  if (!target || level_) {
    SkipGroup();
    return;
  }
  ReadLevelWords(*target);
}

// The tab collector may hold stops of the surrounding paragraph, so they are set aside, the
// level's own stops are interned, and the old ones are put back. Inside an override, a "listlevel"
// group directly in the outer one fills the same target; deeper ones are skipped because saved is
// then set.
void TRtfReader::ReadLevelWords(TListLevel& target) {
  TListLevel* saved = level_;
  level_ = &target;
  std::vector<uint32_t> tabs;
  if (ctx_.ReaderTabs) {
    tabs = ctx_.ReaderTabs->Stops();
    ctx_.ReaderTabs->Clear();
  }
  ReadGroupItems(
      [&](const TRtfToken& token, bool hasWord) {
        if (hasWord && RtfWordIs(token, "leveltext"))
          ReadLevelText(target);
        else if (hasWord && RtfWordIs(token, "listlevel") && !saved && (flags_ & rfListOverride))
          ReadLevelWords(target);
        else
          SkipGroup();
      },
      [this](const TRtfToken& token) { HandleControlWord(token); });
  if (ctx_.ReaderTabs) {
    if (ctx_.ReaderTabs->Count() > 0) {
      ctx_.ReaderTabs->Sort();
      target.ParFormat[paTabs] = TabManager().Intern(*ctx_.ReaderTabs);
    }
    ctx_.ReaderTabs->Clear();
    for (uint32_t t : tabs) ctx_.ReaderTabs->Add(t);
  }
  level_ = saved;
}

void TRtfReader::ReadLevelText(TListLevel& level) {
  std::u16string text;
  ReadGroupText(text);
  FinishGroup();
  if (!text.empty() && text.back() == u';') text.pop_back();
  // The first character of \leveltext is its length, not text. "\'02\'00.;" loses the semicolon
  // and then the 2, leaving the two characters 0 and "." as the level's text.
  if (!text.empty()) text.erase(0, 1);
  if (text.size() > 255) text.resize(255);
  level.Text = text;
}

void TRtfReader::ReadListOverride() {
  if (flags_ & rfListOverride) {
    SkipGroup();
    return;
  }
  // Each slot is filled with "not given" values, kMixed or 255, so ApplyListOverride can tell what
  // the override really sets.
  for (TListLevel& level : overrideLevels_) {
    level = TListLevel();
    level.StartValue = kMixed;
    level.NumberFormat = kMixed;
    level.LevelSetting = 255;
    level.Follow = 255;
    level.LevelOption1 = 255;
  }
  overrideLevel_ = -1;
  overrideListId_ = 0;
  overrideNumber_ = 1;
  flags_ |= rfListOverride;
  flags_ &= static_cast<uint16_t>(~rfOverrideStartAt);
  ReadGroupItems(
      [this](const TRtfToken& token, bool hasWord) {
        if (hasWord && RtfWordIs(token, "lfolevel")) {
          // The index starts at -1, so the first "lfolevel" gets slot 0. Surplus ones reuse the
          // last slot and never run past the array.
          overrideLevel_ = std::min(overrideLevel_ + 1, kListLevelCount - 1);
          ReadLevelWords(overrideLevels_[static_cast<size_t>(overrideLevel_)]);
        } else {
          SkipGroup();
        }
      },
      [this](const TRtfToken& token) { HandleControlWord(token); });
  // Waits for the end of the group, since the list id, the override number and the levels are all
  // needed together.
  ApplyListOverride();
  flags_ &= static_cast<uint16_t>(~(rfListOverride | rfOverrideStartAt));
  overrideLevel_ = -1;
}

// Turns the override just read into a document list. An id without a definition is ignored. A new
// list is made only if numbering restarts or no document list has that id yet; otherwise the
// existing list just gains the number.
void TRtfReader::ApplyListOverride() {
  const auto found = definitionById_.find(overrideListId_);
  if (found == definitionById_.end()) return;
  const TAutoList* definition = found->second;
  if (!(flags_ & rfOverrideStartAt)) {
    // The document's last list with that id takes the override number.
    const auto existing = documentListById_.find(overrideListId_);
    if (existing != documentListById_.end()) {
      AddOverrideNumber(existing->second, overrideNumber_);
      return;
    }
  }
  auto* list = new TAutoList();
  // Works on a copy, so the definition stays unchanged for other overrides that use it.
  list->Assign(*definition);
  list->ListId = overrideListId_;
  list->OverrideNumbers.push_back(overrideNumber_);
  // A simple list has only its first level, so the other override slots are not applied to it.
  const int32_t levels = list->IsSimple() ? 1 : kListLevelCount;
  for (int32_t l = 0; l < levels; ++l) {
    const TListLevel& o = overrideLevels_[static_cast<size_t>(l)];
    TListLevel& level = list->Levels[static_cast<size_t>(l)];
    if (o.StartValue != kMixed) level.StartValue = o.StartValue;
    if (o.NumberFormat != kMixed) level.NumberFormat = o.NumberFormat;
    if (o.LevelSetting != 255) level.LevelSetting = o.LevelSetting;
    if (o.Follow != 255) level.Follow = o.Follow;
    if (o.LevelOption1 != 255) level.LevelOption1 = o.LevelOption1;
    if (!o.Text.empty()) level.Text = o.Text;
    for (int32_t a = 0; a < kCharAttrCount; ++a)
      if (o.CharFormat[static_cast<size_t>(a)] != kMixed)
        level.CharFormat[static_cast<size_t>(a)] = o.CharFormat[static_cast<size_t>(a)];
    for (int32_t a = 0; a < kParAttrCount; ++a)
      if (o.ParFormat[static_cast<size_t>(a)] != kMixed)
        level.ParFormat[static_cast<size_t>(a)] = o.ParFormat[static_cast<size_t>(a)];
  }
  AddDocumentList(list);
}

void TRtfReader::ReadListPictures() {
  const uint16_t saved = flags_;
  flags_ |= rfListPicture;
  try {
    ReadListGroups(false);
  } catch (...) {
    flags_ = static_cast<uint16_t>((flags_ & ~rfListPicture) | (saved & rfListPicture));
    throw;
  }
  // Restores just the picture bit; changes made to other flags while the pictures were read are
  // kept.
  flags_ = static_cast<uint16_t>((flags_ & ~rfListPicture) | (saved & rfListPicture));
}

// Needs the document's lists in place, so it must run after the overrides are read. A number
// without a list leaves the style without one, and clearing the queue makes a second call
// harmless.
void TRtfReader::ResolveStyleLists() {
  if (!doc_.Styles) return;
  for (const auto& [index, number] : pendingStyleLists_) {
    TStyle* style = doc_.Styles->Item(index);
    if (!style) continue;
    TAutoList* list = FindDocumentList(number);
    style->ParDiff[paList] = list ? static_cast<int32_t>(list->Handle()) : kMixed;
  }
  pendingStyleLists_.clear();
}

// ---- Old-style numbering ----

void TRtfReader::ReadOldNumbering() {
  if (pnActive_) {
    SkipGroup();
    return;
  }
  pnActive_ = true;
  TListLevel level;
  level.StartValue = 0;
  level.NumberFormat = 0;
  // Numbering read inside a style belongs to that style, otherwise to the current paragraph. The
  // reference stays valid because neither is replaced while the group is read.
  TParFormat& target = style_ ? style_->ParDiff : ctx_.CurrentParagraph->Format;
  std::string before;
  std::string after;
  ReadGroupItems(
      [&](const TRtfToken& token, bool hasWord) {
        if (hasWord && (RtfWordIs(token, "pntxtb") || RtfWordIs(token, "pntxta"))) {
          std::string& text = RtfWordIs(token, "pntxtb") ? before : after;
          text = ReadGroupText8();
          FinishGroup();
        } else {
          SkipGroup();
        }
      },
      [&](const TRtfToken& token) {
        if (RtfWordIs(token, "pnf")) {
          level.CharFormat[caFont] = FindFontByNumber(token.Param);
        } else if (RtfWordIs(token, "pnlvl")) {
          // The file counts levels from 1 and the document from 0: 1 gives 0, 9 gives 8, and 0 or
          // 12 are clamped to 0 and 8. The 64-bit step keeps the subtraction from overflowing for
          // the smallest parameter.
          target[paListLevel] = std::clamp(Saturate32(int64_t{token.Param} - 1), 0, 8);
        } else if (RtfWordIs(token, "pnlvlblt")) {
          level.NumberFormat = 23;
          target[paListLevel] = 0;
        } else if (RtfWordIs(token, "pnprev")) {
          // The word alone or with a nonzero number switches it on; only an explicit 0 switches it
          // off.
          level.IncludePrevious = token.HasParam && token.Param == 0 ? 0 : 1;
        } else if (RtfWordIs(token, "pnstart")) {
          level.StartValue = token.Param;
        }
      });
  pnActive_ = false;
  // Without text before or after the number no list is made, though a level already written to the
  // target stays.
  if (before.empty() && after.empty()) return;
  const TParFormat& paragraph = ctx_.CurrentParagraph->Format;
  level.ParFormat[paFirstIndent] = paragraph[paFirstIndent];
  level.ParFormat[paLeftIndent] = paragraph[paLeftIndent];
  // The joined text of "(" and ")" is "()", which does not show where the number goes, so both
  // parts are also kept separately.
  level.Text = SystemToWide(before + after);
  level.TextBefore = before;
  level.TextAfter = after;
  auto* list = new TAutoList();
  list->Simple = 1;
  const int32_t at = target[paListLevel];
  // The target may have no level set, for instance kMixed in a style; the first level is used
  // then, so the index stays in range.
  list->Levels[static_cast<size_t>(at >= 0 && at < kListLevelCount ? at : 0)] = level;
  AddDocumentList(list);
  target[paList] = static_cast<int32_t>(list->Handle());
}

}  // namespace qv
