#include "formats/rtf/ReaderSupport.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "document/editing/FieldEdit.h"
#include "document/editing/TextInput.h"
#include "document/model/FieldInstructions.h"
#include "document/structure/FieldIndex.h"
#include "foundation/CompareText.h"
#include "foundation/ConstTables.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/StringLists.h"

namespace qv {

const char* const kSErrorOpeningDocument = "Error opening document \"%s\".";

void ReportOpeningError(TLoadContext& context) {
  if (context.Request.Source == lsFile)
    ShowError(FormatText(kSErrorOpeningDocument, {context.Request.FileName}));
}

TPar* AppendReaderParagraph(TLoadContext& context, const TParFormat& format) {
  TDoc& doc = context.Doc;
  TPar* par = GetPar(&doc);
  par->Format = format;
  par->Index = doc.ParCount();
  doc.Paragraphs.Add(par);
  context.CurrentParagraph = par;
  return par;
}

namespace {

// The buffer's content moves into a block of its exact size (one a closed document's
// paragraph left, when one of that size is kept); the block it had becomes the spare when it
// is larger than the spare's.
void ShrinkToContent(TMemory& buffer, TMemory& spare) {
  const int32_t n = buffer.Count();
  if (buffer.Capacity() == n) return;
  TMemory exact;
  if (n > 0) {
    void* block = TakeParBlock(n);
    if (!block) block = std::malloc(static_cast<size_t>(n));
    if (!block) RaiseOutOfMemory();
    std::memcpy(block, buffer.Data(), static_cast<size_t>(n));
    exact.Adopt(block, n);
  }
  buffer.Swap(exact);
  if (exact.Capacity() > spare.Capacity()) {
    exact.Empty();
    spare.Swap(exact);
  }
}

}  // namespace

void TReaderSpareBuffers::ReturnTo(TPar& par) {
  ShrinkToContent(par.Text, Text);
  ShrinkToContent(par.Codes, Codes);
}

void TReaderSpareBuffers::TakeFor(TPar& par) {
  if (par.Text.Count() == 0 && par.Text.Capacity() < Text.Capacity()) par.Text.Swap(Text);
  if (par.Codes.Count() == 0 && par.Codes.Capacity() < Codes.Capacity()) par.Codes.Swap(Codes);
}

// ---- Fields ----

namespace {

bool IsSwitchLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || c >= u'a';
}

// The English form of a French, German or Spanish switch word (upper-cased in the
// comparison locale and converted to the system code page); nullptr when it is none.
const char* EnglishSwitch(std::u16string_view word) {
  const std::string key = WideToSystem(UpperCaseLocaleWide(word));
  for (const auto& row : FieldFormatSwitches)
    for (int language = 1; language < kFieldSwitchLanguageCount; ++language)
      if (key == row[static_cast<size_t>(language)]) return row[0];
  return nullptr;
}

// The field code that the first word names; -1 for none. "?" marks a code without a name
// and names nothing.
int32_t FieldCodeOfName(const std::string& word) {
  if (word.empty() || word == "?") return -1;
  for (int32_t code = 0; code < kWordFieldTypeCount; ++code)
    if (word == WordFieldName(code)) return code;
  for (const char* alias : {"E", "EX"})
    if (word == alias)
      for (const TLocalFieldCodeStr& local : LocalFieldCodeStrs)
        if (word == local.Name) return local.FieldCode;
  return -1;
}

}  // namespace

void TranslateFieldSwitches(std::u16string& instruction) {
  bool inQuotes = false;
  size_t runEnd = std::u16string::npos;  // one past the last letter of the current run
  for (size_t i = instruction.size(); i-- > 0;) {
    const char16_t c = instruction[i];
    if (c != u'"' && IsSwitchLetter(c)) {
      if (runEnd == std::u16string::npos) runEnd = i + 1;
      continue;
    }
    if (runEnd != std::u16string::npos && !inQuotes) {
      const std::u16string_view word(instruction.data() + i + 1, runEnd - i - 1);
      if (const char* english = EnglishSwitch(word))
        instruction.replace(i + 1, runEnd - i - 1, SystemToWide(english));
    }
    runEnd = std::u16string::npos;
    if (c == u'"') inQuotes = !inQuotes;
  }
  // A run that reaches the start is the first word: never translated.
}

TField* CreateReaderField(TLoadContext& context, int32_t code, std::u16string instruction,
                          bool skipIndexFields) {
  TDoc& doc = context.Doc;
  if ((code == kFieldIndexEntry || code == kFieldToc) &&
      (skipIndexFields || doc.Flag(dfPasteHeaderFooter)))
    return nullptr;
  const std::string name = WordFieldName(code);
  if (name != "?") {
    size_t n = 0;
    while (n < instruction.size() &&
           ((instruction[n] >= u'A' && instruction[n] <= u'Z') ||
            (instruction[n] >= u'a' && instruction[n] <= u'z')))
      ++n;
    // A name that is no word ("=") stays when the instruction already starts with it.
    const std::u16string wide = SystemToWide(name);
    if (n > 0 || instruction.compare(0, wide.size(), wide) != 0)
      instruction.replace(0, n, wide);
  }
  TranslateFieldSwitches(instruction);
  auto* field = new TField(etField, code);
  field->Instruction = std::move(instruction);
  doc.Fields.Add(field);
  context.OpenFields.Add(field);
  TPar& par = *context.CurrentParagraph;
  MakeDocPos(doc.ParCount() - 1, par.Length(), field->Start);
  AppendTag(par.Text, tcFieldStart, field->Handle());
  NoteFieldMarks(doc, par, 1);
  return field;
}

TField* ParseFieldInstruction(TLoadContext& context, const std::u16string& instruction,
                              uint8_t code, bool skipIndexFields) {
  // 1. Trim blanks, then drop control characters other than the tab.
  size_t first = 0;
  size_t last = instruction.size();
  while (first < last && instruction[first] == u' ') ++first;
  while (last > first && instruction[last - 1] == u' ') --last;
  std::u16string text;
  text.reserve(last - first);
  for (size_t i = first; i < last; ++i)
    if (instruction[i] >= 32 || instruction[i] == u'\t') text.push_back(instruction[i]);
  if (text.empty()) return nullptr;
  // 2. The code from the first word (only a-z upper-cased).
  int32_t number = code;
  if (code == kFieldCodeFromName) {
    const size_t space = text.find(u' ');
    const std::u16string word = text.substr(0, space);
    std::string key;
    key.reserve(word.size());
    for (char16_t c : word) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
      key.push_back(c < 128 ? static_cast<char>(c) : '\x7F');  // no name has other characters
    }
    number = FieldCodeOfName(key);
    if (number < 0) return nullptr;
  }
  return CreateReaderField(context, number, std::move(text), skipIndexFields);
}

bool IsFieldAtParagraphStart(const TField& field, const TLoadContext& context) {
  const TPar& par = *context.CurrentParagraph;
  const uint8_t* text = par.Text.Data();
  const int32_t count = par.Text.Count();
  for (int32_t at = 0; at + kTagSize <= count && text[at] == 0; at += kTagSize) {
    const uint8_t code = text[at + 1];
    if (!IsAttributeTag(code) && code != tcFieldStart && code != tcFieldEnd) return false;
    if (code == tcFieldStart && TagValue(text + at) == field.Handle()) return true;
  }
  return false;
}

void CloseOpenFields(TLoadContext& context) {
  TPar& par = *context.CurrentParagraph;
  for (int32_t i = context.OpenFields.Count() - 1; i >= 0; --i)
    if (auto* field = context.OpenFields.GetAs<TField>(i)) {
      AppendTag(par.Text, tcFieldEnd, field->Handle());
      NoteFieldMarks(context.Doc, par, 1);
    }
  context.OpenFields.Clear();
  context.Doc.Fields.Pack();
}

// ---- Styles ----

int32_t FindStyleByNumber(const TStyleList& styles, int32_t number) {
  for (int32_t i = styles.Count() - 1; i >= 0; --i)
    if (styles[i].SourceNumber == number) return i;
  return 0;
}

TStyleNumberMap::TStyleNumberMap(const TStyleList& styles) {
  index_.reserve(static_cast<size_t>(styles.Count()));
  for (int32_t i = 0; i < styles.Count(); ++i) index_[styles[i].SourceNumber] = i;  // last wins
}

int32_t TStyleNumberMap::Find(int32_t number) const {
  const auto it = index_.find(number);
  return it == index_.end() ? 0 : it->second;
}

void RemapNextStyles(TLoadContext& context) {
  if (!context.Doc.Styles) return;
  TStyleList& styles = *context.Doc.Styles;
  const TStyleNumberMap numbers(styles);
  for (int32_t i = 0; i < styles.Count(); ++i) {
    styles[i].NextStyle = numbers.Find(styles[i].NextStyle);
    styles[i].ParDiff[paStyle] = i;
  }
}

void BreakBasedOnCycles(TStyleList& styles) {
  const int32_t n = styles.Count();
  enum : uint8_t { kUnseen, kOnPath, kDone };
  std::vector<uint8_t> state(static_cast<size_t>(n), kUnseen);
  std::vector<int32_t> path;
  for (int32_t s = 0; s < n; ++s) {
    path.clear();
    int32_t cur = s;
    while (cur >= 0 && state[static_cast<size_t>(cur)] == kUnseen) {
      state[static_cast<size_t>(cur)] = kOnPath;
      path.push_back(cur);
      int32_t& next = styles[cur].BasedOn;
      if (next >= n || next < -1 || (next >= 0 && state[static_cast<size_t>(next)] == kOnPath))
        next = -1;  // outside the list, the style itself or back into the chain
      cur = next;
    }
    for (int32_t p : path) state[static_cast<size_t>(p)] = kDone;
  }
}

void ResolveStyleInheritance(TLoadContext& context) {
  if (!context.Doc.Styles) return;
  TStyleList& styles = *context.Doc.Styles;
  BreakBasedOnCycles(styles);
  static constexpr int32_t kToggles[] = {caBold,     caItalic,  caStrike, caDoubleStrike,
                                         caSmallCaps, caAllCaps, caShadow, caOutline,
                                         caEmboss,    caEngrave};
  constexpr size_t kToggleCount = std::size(kToggles);
  const int32_t n = styles.Count();
  std::vector<uint8_t> resolved(static_cast<size_t>(n), 0);
  // For each resolved style, the value of each toggle that its chain sets nearest to it
  // (kMixed when none does): a style's base is resolved before it, so the walk up the chain
  // for the first ancestor that sets a toggle is one look-up.
  std::vector<std::array<int32_t, kToggleCount>> nearest(static_cast<size_t>(n));
  std::vector<int32_t> chain;
  auto resolveOne = [&](int32_t s) {
    TCharFormat& diff = styles[s].CharDiff;
    const int32_t b = styles[s].BasedOn;
    std::array<int32_t, kToggleCount>& own = nearest[static_cast<size_t>(s)];
    for (size_t t = 0; t < kToggleCount; ++t) {
      const auto a = static_cast<size_t>(kToggles[t]);
      const int32_t inherited = b >= 0 ? nearest[static_cast<size_t>(b)][t] : kMixed;
      if (diff[a] == 129)
        diff[a] = ((inherited == kMixed ? context.DefaultCharFormat[a] : inherited) ^ 1) & 0x7F;
      own[t] = diff[a] != kMixed ? diff[a] : inherited;
    }
    resolved[static_cast<size_t>(s)] = 1;
  };
  for (int32_t s = n - 1; s >= 0; --s) {
    // The unresolved part of the chain, resolved from its root down.
    chain.clear();
    for (int32_t c = s; c >= 0 && !resolved[static_cast<size_t>(c)]; c = styles[c].BasedOn)
      chain.push_back(c);
    for (size_t k = chain.size(); k-- > 0;) resolveOne(chain[k]);
  }
}

// ---- Special bookmarks ----

namespace {

// The bookmark entry of exactly that name, or nullptr.
TField* FindBookmark(TDoc& doc, const std::string& name) {
  int32_t index = 0;
  if (!doc.SortedBookmarkNames.Find(name, index)) return nullptr;
  return static_cast<TField*>(doc.SortedBookmarkNames.GetObject(index));
}

std::vector<std::string> SplitAtUnderscores(const std::string& name) {
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (c == '_')
      parts.emplace_back();
    else
      parts.back().push_back(c);
  }
  return parts;
}

}  // namespace

void ApplyPictureBullets(TLoadContext& context) {
  TDoc& doc = context.Doc;
  UpdateFieldIndex(doc);
  TField* mark = FindBookmark(doc, PictureBulletsGroupName);
  if (!mark) return;
  const TDocRange range = mark->Range();
  std::vector<TDocObject*> pictures;
  if (range.Start.Par >= 0 && range.Start.Par < doc.ParCount()) {
    TPar& par = *doc.Par(range.Start.Par);
    par.Normalize();
    const int32_t end = range.End.Par == range.Start.Par ? range.End.Offset : par.Length();
    for (int32_t pos = std::max(range.Start.Offset, 0); pos < end && pos < par.Length(); ++pos) {
      if (par.Codes.Data()[pos] != pcPicture) continue;
      const int32_t at = par.StreamOffset(pos);
      if (at + kTagSize > par.Text.Count()) continue;
      if (auto* object = HandleTo<TDocObject>(TagValue(par.Text.Data() + at)))
        pictures.push_back(object);
    }
  }
  for (int32_t i = 0; i < doc.Lists.Count(); ++i) {
    auto* list = doc.Lists.GetAs<TAutoList>(i);
    const int32_t levels = list->IsSimple() ? 1 : kListLevelCount;
    for (int32_t l = 0; l < levels; ++l) {
      TListLevel& level = list->Levels[static_cast<size_t>(l)];
      if (level.HasPictureIndex && level.PictureIndex >= 0 &&
          static_cast<size_t>(level.PictureIndex) < pictures.size())
        level.PictureBullet = pictures[static_cast<size_t>(level.PictureIndex)]->Handle();
    }
  }
  TFlagScope flags(doc);
  flags.On(dfNoContentNotify);
  if (DocRangeIsEmpty(range))
    RemoveField(doc, mark);
  else
    DeleteFragment(doc, nullptr, range.Start, range.End, 0x204);
}

void ReadCaretBookmarks(TLoadContext& context) {
  TDoc& doc = context.Doc;
  if (doc.FormatCode != fcDoc) return;
  for (const char* prefixText : {kCursorPosPrefix, kWritingTargetPrefix}) {
    const std::string prefix = prefixText;
    UpdateFieldIndex(doc);
    if (doc.SortedBookmarkNames.GetCount() == 0) return;
    const int32_t index = FindStringsPrefix(doc.SortedBookmarkNames, prefix, true);
    if (index < 0 || index >= doc.SortedBookmarkNames.GetCount()) continue;
    const std::string name = doc.SortedBookmarkNames.Get(index);
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    auto* mark = static_cast<TField*>(doc.SortedBookmarkNames.GetObject(index));
    const std::vector<std::string> parts = SplitAtUnderscores(name);
    if (prefix == kCursorPosPrefix) {
      if (parts.size() == 4) {
        context.CaretParagraph = TextToIntDef(parts[2], 0);
        context.CaretOffset = TextToIntDef(parts[3], 0);
      }
    } else if (parts.size() == 5) {
      doc.WritingTargetUnit = TextToIntDef(parts[2], 0);
      doc.WritingTarget = TextToIntDef(parts[3], 0);
      doc.WritingTargetRelativeTo = TextToIntDef(parts[4], 0);
    }
    TFlagScope flags(doc);
    flags.On(dfNoContentNotify);
    RemoveField(doc, mark);
  }
}

// ---- Lists and small conversions ----

bool RegisterListParagraph(TDoc& doc, int32_t listId, int32_t overrideNumber) {
  for (int32_t i = doc.Lists.Count() - 1; i >= 0; --i) {
    auto* list = doc.Lists.GetAs<TAutoList>(i);
    if (list->ListId != listId) continue;
    list->OverrideNumbers.push_back(overrideNumber);
    return true;
  }
  return false;
}

int32_t MapWordLanguageId(int32_t language) {
  if (language == 0) return DefaultCharFormat()[caLanguage];
  if (language >= 1 && language <= 255) return language + 1024;
  return language;
}

std::string NormalizePathSlashes(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace qv
