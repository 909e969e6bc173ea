// Typing and text input: the input language and font, the fallback font of a character,
// preparing the selection, the workers of the typing action kinds and the overtype switch.
#include <algorithm>
#include <unordered_map>

#include "document/editing/ActionEntry.h"
#include "document/editing/ListFormatting.h"
#include "document/editing/PageStyles.h"
#include "document/editing/TextSteps.h"
#include "document/editing/TextInput.h"
#include "document/model/FontManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/CodePages.h"
#include "foundation/FileUtils.h"
#include "foundation/SysLocale.h"

namespace qv {

namespace {

// One switch for the whole process: it belongs to no document, so SetOvertypeMode changes typing
// in whichever document is edited next.
bool gOvertype = false;

ITextInputSystem gDefaultSystem;
// Null means that gDefaultSystem answers; TextInputSystem makes that choice at every call, so a
// replacement takes effect at once.
ITextInputSystem* gSystem = nullptr;

// The caret goes to the position and the selection is dropped.
void MoveCaretDroppingSelection(TDoc& doc, const TDocPos& pos) {
  // The collapse comes first because the caret is then overwritten with the wanted position. The
  // anchor must follow the caret, or the two would still span a range.
  CollapseSelection(doc, 0);
  doc.Caret.Par = pos.Par;
  doc.Caret.Offset = pos.Offset;
  doc.Anchor = doc.Caret;
  if (IDocLayout* layout = DocLayout()) layout->MoveCaretTo(doc, doc.Caret);
}

// The caret the insertion left in the post-actions.
TDocPos InsertedCaret(TDoc& doc) {
  // While an edit is running, the new caret is in the post-actions and doc.Caret may still hold
  // the old one. The paragraph is clamped into the document but the offset is not, so callers
  // compare it with the paragraph's length themselves.
  TDocPos caret = doc.CurrentPostActions().Caret;
  caret.Par = std::clamp(caret.Par, 0, doc.ParCount() - 1);
  return caret;
}

// Overtype: the one character after the caret goes, never the paragraph's terminator.
void OvertypeNextCharacter(TDoc& doc, uint16_t flags) {
  const TDocPos caret = InsertedCaret(doc);
  // The last offset of a paragraph belongs to its terminator. With "ab" the length is 3: a caret
  // at 0 or 1 deletes a character, a caret at 2 deletes nothing.
  if (caret.Offset < 0 || caret.Offset >= doc.ParLength(caret.Par) - 1) return;
  DeleteFragment(doc, nullptr, caret, DocPosAt(caret.Par, caret.Offset + 1), flags);
}

// The locale's code page and character set, looked up once per locale (every keystroke asks).
struct TLocaleInfo {
  uint32_t CodePage;
  int32_t Charset;
};
// The returned reference stays valid while the cache grows, since an unordered_map does not move
// its elements. Entries are kept until the process ends.
const TLocaleInfo& LocaleInfoOf(uint32_t lcid) {
  static std::unordered_map<uint32_t, TLocaleInfo> cache;
  auto it = cache.find(lcid);
  if (it == cache.end())
    it =
        cache.emplace(lcid, TLocaleInfo{LocaleAnsiCodePage(lcid), LocaleCharset(lcid, true)}).first;
  return it->second;
}

// The locals start with the format's own values because InputFontForText may return without
// writing its outputs; the format then stays as it was.
void ApplyInputFont(TDoc& doc, TCharFormat& format) {
  int32_t language = format[caLanguage];
  int32_t font = format[caFont];
  InputFontForText(doc, format[caFont], language, font);
  format[caLanguage] = language;
  format[caFont] = font;
}

}  // namespace

bool OvertypeMode() {
  return gOvertype;
}

void SetOvertypeMode(bool on) {
  gOvertype = on;
}

// ---- The input system's defaults ----

uint32_t ITextInputSystem::ClipboardLocale() {
  // Zero stands for "no locale known" and makes InputFontForText go on to its other sources.
  return 0;
}
uint32_t ITextInputSystem::DefaultInputLanguage() {
  return SysLocale().DefaultLCID;
}
uint32_t ITextInputSystem::KeyboardLayoutLanguage() {
  return SysLocale().DefaultLCID;
}
uint32_t ITextInputSystem::StoredInputLocale(TDoc& doc) {
  return doc.InputLocale != 0 ? doc.InputLocale : SysLocale().DefaultLCID;
}
int32_t ITextInputSystem::DocumentDefaultLanguage(TDoc& doc) {
  return doc.DefaultLanguage;
}
// The list still belongs to the font manager, so the caller must not free it. FindFallbackFont
// takes null as "covers nothing" and searches the list by halves, so an overriding system must
// return it in ascending order.
const std::vector<uint32_t>* ITextInputSystem::FontCharacters(int32_t fontIndex) {
  TFontManager* fm = FontManager();
  if (!fm || fontIndex < 0 || fontIndex >= fm->RegistrationCount()) return nullptr;
  return &fm->CoveredCharacters(fontIndex);
}

ITextInputSystem& TextInputSystem() {
  return gSystem ? *gSystem : gDefaultSystem;
}

// Ownership stays with the caller, who must keep the system alive while it is set. The returned
// pointer lets a temporary replacement be undone; null brings the default system back.
ITextInputSystem* SetTextInputSystem(ITextInputSystem* system) {
  ITextInputSystem* previous = gSystem;
  gSystem = system;
  return previous;
}

// ---- Language and fonts ----

void InputFontForText(TDoc& doc, int32_t font, int32_t& language, int32_t& outFont) {
  // Both outputs are left untouched here, so callers must fill them beforehand.
  if (doc.Flag(dfKeepTypingFont)) return;
  ITextInputSystem& system = TextInputSystem();
  // The sources are asked in order of priority: the clipboard's locale for clipboard text, then
  // the default input language, the stored locale for command bar actions, and last the keyboard.
  // A clipboard locale of 0 falls through to the others.
  uint32_t locale = doc.Flag(dfClipboardText) ? system.ClipboardLocale() : 0;
  if (locale == 0) {
    if (doc.Flag(dfDefaultInputLanguage)) {
      locale = system.DefaultInputLanguage();
    } else if (doc.Flag(dfCommandBarAction)) {
      locale = system.StoredInputLocale(doc);
    } else {
      // Text keeps its language when it and the keyboard share code page 1252. German text (1031)
      // typed on with a US keyboard (1033) stays German; with a Russian keyboard (1049, code page
      // 1251) the keyboard's language is taken.
      const int32_t current = doc.CurrentCharFormat[caLanguage];
      const uint32_t keyboard = system.KeyboardLayoutLanguage();
      if (current != kMixed && !doc.Flag(dfUntouched) &&
          LocaleInfoOf(static_cast<uint32_t>(current)).CodePage == 1252 &&
          LocaleInfoOf(keyboard).CodePage == 1252)
        locale = static_cast<uint32_t>(current);
      else
        locale = keyboard;
    }
  }
  // A default language of the document overrides the language written out, but the character set
  // below still comes from the locale. The low word of a locale is its language: 0x10407 gives
  // 0x0407.
  const int32_t defaultLanguage = system.DocumentDefaultLanguage(doc);
  language = defaultLanguage != 0 ? defaultLanguage : static_cast<int32_t>(locale & 0xFFFF);
  outFont = font;
  if (TFontManager* fm = FontManager())
    if (font >= 0 && font < fm->RegistrationCount()) {
      // Looks for the same face registered with the locale's character set. A negative index means
      // there is none, and the font passed in stays.
      const int32_t index =
          fm->RegisteredFontWithCharset(fm->FaceId(font), LocaleInfoOf(locale).Charset);
      if (index >= 0) outFont = index;
    }
}

int32_t LanguageAtCaret(TDoc& doc) {
  const int32_t language = doc.CurrentCharFormat[caLanguage];
  if (language != kMixed) return language;
  // With mixed languages one place has to decide: the start of the first selected range, or the
  // caret. The lookup goes one offset further, capped at the paragraph's length, so offset 4 of 10
  // asks at 5.
  const TDocPos start = doc.HasSelection() ? doc.Selection->Range(0).Start : doc.Caret;
  if (start.Par < 0 || start.Par >= doc.ParCount()) return language;
  return LanguageAt(doc, start.Par, std::min(start.Offset + 1, doc.ParLength(start.Par)));
}

// Candidates run from the nearest to the text to the most remote, and the first font that covers
// the character wins. An empty string means that none does or that there is no font manager.
std::string FindFallbackFont(TDoc& doc, char16_t ch, const TCharFormat& format) {
  TFontManager* fm = FontManager();
  if (!fm) return std::string();
  ITextInputSystem& system = TextInputSystem();
  std::vector<int32_t> tried;
  // A font already tried answers false without a second search. That loses nothing, because a font
  // that covered the character would have ended the whole function.
  auto covers = [&](int32_t index) {
    if (index < 0 || index >= fm->RegistrationCount()) return false;
    if (std::find(tried.begin(), tried.end(), index) != tried.end()) return false;
    tried.push_back(index);
    const std::vector<uint32_t>* chars = system.FontCharacters(index);
    return chars && std::binary_search(chars->begin(), chars->end(), uint32_t{ch});
  };
  // The family is checked before its registered index is asked for, so names that are not
  // installed are skipped. The result is an index, with -1 for failure because 0 is a valid font.
  auto coversName = [&](const std::string& name) {
    if (name.empty() || fm->FamilyIndex(name) < 0) return -1;
    const int32_t index = fm->RegisteredFontIndex(name);
    return covers(index) ? index : -1;
  };
  // 1. The format's own font.
  if (covers(format[caFont])) return fm->FontDisplayName(format[caFont]);
  // 2. The fonts of the document's text, the last paragraph first.
  for (int32_t p = doc.ParCount() - 1; p >= 0; --p) {
    const TMemory& text = doc.Par(p)->Text;
    const uint8_t* d = text.Data();
    for (int32_t off = 0; off < text.Count();) {
      // A nonzero byte begins a run of text, which is skipped whole; a zero byte begins a tag of
      // kTagSize bytes with its kind in the second byte.
      if (d[off] != 0) {
        off += TextRunLength(d + off, text.Count() - off);
        continue;
      }
      // A tag cut off by the end of the text ends the scan of this paragraph, and the loop goes on
      // with the one before it.
      if (off + kTagSize > text.Count()) break;
      if (d[off + 1] == caFont) {
        const int32_t index = static_cast<int32_t>(TagValue(d + off));
        if (covers(index)) return fm->FontDisplayName(index);
      }
      off += kTagSize;
    }
  }
  // 3. The usual faces; 4. the font history; 5. every installed family.
  for (const char* name : {"Arial", "Times New Roman", "Symbol"})
    if (const int32_t index = coversName(name); index >= 0) return fm->FontDisplayName(index);
  TStringList& history = fm->FontHistory();
  for (int32_t i = 0; i < history.GetCount(); ++i)
    if (const int32_t index = coversName(history.Strings(i)); index >= 0)
      return fm->FontDisplayName(index);
  for (int32_t i = 0; i < fm->FamilyCount(); ++i)
    if (const int32_t index = coversName(fm->Family(i).Name); index >= 0)
      return fm->FontDisplayName(index);
  return std::string();
}

// ---- Typing ----

void PrepareSelectionForTyping(TDoc& doc) {
  // Afterwards the selection is either gone or a range that the caller may replace, so callers
  // must test HasSelection again. Where it is dropped, the text goes in at the caret instead.
  TCompoundFragment& selection = *doc.Selection;
  const TDocRange s = selection.Range(0);
  const bool single = HasSingleSelection(doc);
  if (selection.Count() > 1 || (single && SelectionTouchesNoteEnd(doc))) {
    MoveCaretDroppingSelection(doc, s.End);
    return;
  }
  if (doc.Flag(dfTableEditing) || !single || !RangeCrossesTable(doc, s)) return;
  TDocRange cell;
  GetCellRange(doc, s.Start.Par, cell);
  // A selection that crosses a table without being exactly one cell is not replaced, since that
  // would remove cell or row marks.
  if (!DocRangesEqual(s, cell)) {
    MoveCaretDroppingSelection(doc, s.End);
    return;
  }
  // Exactly one cell with its end mark: the mark stays.
  TDocRange r = s;
  // A one-paragraph cell selected from 0 to 5 shrinks to 0 to 4. A cell holding just its mark
  // shrinks to nothing, and typing then starts at its beginning.
  r.End.Offset -= 1;
  if (DocRangeIsEmpty(r)) {
    MoveCaretDroppingSelection(doc, r.Start);
    return;
  }
  // If the last paragraph holds just the mark, the end moves back to the end of the paragraph
  // before: with paragraph 4 of length 6, an end at (5, 0) becomes (4, 6).
  if (r.End.Offset == 0 && r.End.Par > 0)
    MakeDocPos(r.End.Par - 1, doc.ParLength(r.End.Par - 1), r.End);
  selection.SetSingle(r.Start.Par, r.Start.Offset, r.End.Par, r.End.Offset);
}

void InsertTypedText(TDoc& doc, const std::string& text, uint16_t flags) {
  PrepareSelectionForTyping(doc);
  // Replacing a selection ends here, so neither overtype nor the handling of Enter applies to it.
  if (doc.HasSelection()) {
    const TDocRange s = doc.Selection->Range(0);
    ReplaceRange(doc, s.Start, s.End, text, flags);
    return;
  }
  // The caret may move here, so the typing format is taken again afterwards, although the worker
  // already did so for the old position.
  MoveCaretPastRowEnd(doc);
  UpdateTypingFormat(doc, doc.Caret, false);
  InsertPlainText(doc, text, doc.Caret, flags);
  // Overtype: one typed 8-bit character replaces the one after it.
  const bool oneChar = text.size() == 1 && !(flags & ifUnicode);
  const uint8_t c = oneChar ? static_cast<uint8_t>(text[0]) : 0;
  // Tab and codes from 32 up overtype; Enter (13) and other control codes do not, so a line break
  // removes no character.
  if (OvertypeMode() && oneChar && (c == 9 || c >= 32) && !doc.Flag(dfClipBankPaste))
    OvertypeNextCharacter(doc, flags);
  // Enter at the end of a paragraph: the new paragraph takes its style's next style.
  if (oneChar && c == 13) {
    // The caret is now in the new paragraph. After Enter behind "abc" that paragraph has length 1
    // and the caret is at 0, so the code goes on; after Enter inside "abc" text follows the caret
    // and it returns.
    const TDocPos caret = InsertedCaret(doc);
    if (caret.Offset != doc.ParLength(caret.Par) - 1) return;
    const int32_t own = doc.Par(caret.Par)->Format[paStyle];
    const TStyle* style = doc.Styles ? doc.Styles->Item(own) : nullptr;
    // A style without a next style (-1) keeps its own.
    if (style && style->NextStyle != own && doc.Styles->Item(style->NextStyle)) {
      TDocRange range{DocPosAt(caret.Par, 0), DocPosAt(caret.Par, 0)};
      ApplyStyle(doc, nullptr, &range, style->NextStyle, true);
      doc.SetFlag(dfKeepCharFormat, false);
    }
    // Enter on an empty list item ends the list: both paragraphs leave it.
    const int32_t before = caret.Par - 1;
    const int32_t list = before >= 0 ? doc.Par(before)->Format[paList] : 0;
    // Length 1 means that the paragraph before holds just its terminator. Enter on an empty item 7
    // makes paragraph 8, and both are then taken out of the list.
    if (before >= 0 && doc.ParLength(before) == 1 && list != 0 && list != kMixed) {
      // RemoveListFromSelection works on the document's selection, so one is set for the call. It
      // is reset in the document and in the post-actions, and the caret put back, or
      // ApplyPostActions would carry the temporary state over.
      doc.Selection->SetSingle(before, 0, caret.Par, 0);
      RemoveListFromSelection(doc);
      doc.Selection->Reset();
      TPostActions& post = doc.CurrentPostActions();
      post.Selection->Reset();
      post.Caret = caret;
      doc.SetFlag(dfKeepCharFormat, true);
    }
  }
}

void TypeText(TDoc& doc, const TMemory& text, int32_t parEnds, uint16_t flags) {
  CheckEncodedContent(text, parEnds);  // damaged text changes nothing, not even the selection
  PrepareSelectionForTyping(doc);
  if (doc.HasSelection()) {
    // Encoded text replaces a selection without overtyping, as plain text does.
    const TDocRange s = doc.Selection->Range(0);
    ReplaceRangeWithEncodedText(doc, s.Start, s.End, text, parEnds, flags);
    return;
  }
  MoveCaretPastRowEnd(doc);
  InsertEncodedText(doc, text, doc.Caret, parEnds,
                    static_cast<uint8_t>(doc.StoryOfParagraph(doc.Caret.Par)), flags);
  // Encoded text overtypes just when dfInsertByCode is set, and then removes one character,
  // whatever the length of the text.
  if (OvertypeMode() && !doc.Flag(dfClipBankPaste) && doc.Flag(dfInsertByCode))
    OvertypeNextCharacter(doc, flags);
}

// ---- The workers ----

void RegisterTextInputWorkers() {
  // Typing takes the format at the caret first.
  auto typingFormat = [](TActionCall& call) {
    UpdateTypingFormat(call.Doc, call.Doc.Caret, false);
  };
  // Arguments are fetched by position and type, so whoever starts this action must pass the text,
  // the count of paragraph ends and the flags in this order.
  TActionWorker encoded([](TActionCall& call) {
    TypeText(call.Doc, call.Args.Get<const TMemory>(0), call.Args.Get<const int32_t>(1),
             call.Args.Get<const uint16_t>(2));
    return true;
  });
  // The hook must be set before the worker is moved into the table.
  encoded.Before = typingFormat;
  SetActionWorker(12, std::move(encoded));
  TActionWorker typed([](TActionCall& call) {
    InsertTypedText(call.Doc, call.Args.Get<const std::string>(0),
                    call.Args.Get<const uint16_t>(1));
    return true;
  });
  typed.Before = typingFormat;
  SetActionWorker(13, std::move(typed));
  // This kind replaces a range given by its two positions. It takes no typing format first and
  // does not go through PrepareSelectionForTyping, so the selection and the overtype switch play
  // no part.
  SetActionWorker(17, TActionWorker([](TActionCall& call) {
                    ReplaceRange(
                        call.Doc, call.Args.Get<const TDocPos>(0), call.Args.Get<const TDocPos>(1),
                        call.Args.Get<const std::string>(2), call.Args.Get<const uint16_t>(3));
                    return true;
                  }));
  SetInputFontForTextHook(ApplyInputFont);
}

}  // namespace qv
