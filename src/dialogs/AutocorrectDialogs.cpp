/*
 * Provides the AutoCorrect dialogs and the pop-up that asks about a single correction. The options
 * form writes each change straight into the language data and the program options; it keeps copies
 * from its start, which are put back unless the user accepts. Its controls are refilled from that
 * state by one Refresh, and flags stop the refill from triggering the handlers again. The spacing
 * and flag dialogs work the other way round and write their values only after OK. The pop-up runs
 * its own message loop while a timer undoes and redoes the correction, and it is reached through a
 * confirm object installed for the whole program.
 */
#include "dialogs/AutocorrectDialogs.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "dialogs/DialogParts.h"
#include "dialogs/InsertSymbol.h"
#include "dialogs/StrLstEdit.h"
#include "document/model/DocObject.h"
#include "document/model/FontManager.h"
#include "document/model/Languages.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/TextUtils.h"
#include "framework/CaptionFit.h"
#include "framework/CommonDialogs.h"
#include "framework/DialogBuild.h"
#include "framework/Forms.h"
#include "proofing/SpellcheckManager.h"

namespace qv {

namespace {

using dialog_parts::CancelButton;

constexpr uint8_t kAcdEmDashCode = 14, kAcdEnDashCode = 15;
constexpr uint8_t kAcdEmDash = 0x97, kAcdEnDash = 0x96;
constexpr uintptr_t kAcdBlinkTimer = 1;
// The face of the edits, lists and labels that show replacement text: the wide Unicode face
// when it is installed, else "Arial".
std::string AcdTextFace() {
  // A missing font manager counts as the wide face not being installed.
  const TFontManager* fonts = FontManager();
  return fonts && fonts->FamilyIndex("Arial Unicode MS") >= 0 ? "Arial Unicode MS" : "Arial";
}

constexpr TColorRef kAcdSelectedBack = 0x8000000D, kAcdSelectedText = 0x8000000E, kAcdWindowBack = 0x80000005,
                    kAcdWindowText = 0x80000008;

// The signs the spacing rules list, in order: the two dashes first (as their table codes),
// then every separator from 33 to 255 but the dashes' own characters.
std::vector<uint8_t> AcdSeparatorCodes() {
  // The two codes lie below 33, where the loop starts, so neither can be added twice.
  std::vector<uint8_t> codes{kAcdEmDashCode, kAcdEnDashCode};
  const TCharTable& separators = CharClasses().WordSeparators;
  for (int c = 33; c < 256; ++c)
    if (separators[c] && c != kAcdEmDash && c != kAcdEnDash) codes.push_back(static_cast<uint8_t>(c));
  return codes;
}

// Turns a table code into the character shown to the user: 14 becomes 0x97, 15 becomes 0x96, and
// other codes stand for themselves.
uint8_t AcdSignOfCode(uint8_t code) {
  return code == kAcdEmDashCode ? kAcdEmDash : code == kAcdEnDashCode ? kAcdEnDash : code;
}

std::string AcdLanguageName(int32_t language) { return LangManager().LanguageName(language); }

// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
bool AcdIsSeparatorChar(char c) { return CharClasses().WordSeparators[static_cast<uint8_t>(c)] != 0; }

}  // namespace

// ---- The pieces without windows ----

TPairDrawParts PairDrawParts(const std::u16string& replacement) {
  std::u16string text = replacement;
  for (size_t at; (at = text.find(u"^s^")) != std::u16string::npos;) text.replace(at, 3, u"\u00B0");
  TPairDrawParts parts;
  // Only the first ^^ splits the text: "x^^2" gives Base "x" and Raised "2". A later ^^ stays in
  // Raised as it is.
  const size_t mark = text.find(u"^^");
  if (mark == std::u16string::npos) {
    parts.Base = text;
  } else {
    parts.Base = text.substr(0, mark);
    parts.Raised = text.substr(mark + 2);
  }
  return parts;
}

// Accepts a word that ends a sentence only in appearance. It needs at least two characters and a
// final '.', '!' or '?'; inside it, '-' and '.' are the only separators allowed, so the inner dot
// of "e.g." passes while a lone "." is refused.
bool IsCapSentExceptionItem(const std::string& item) {
  if (item.size() < 2) return false;
  const char last = item.back();
  if (last != '.' && last != '!' && last != '?') return false;
  for (size_t i = 0; i + 1 < item.size(); ++i) {
    const char c = item[i];
    if (c != '-' && c != '.' && AcdIsSeparatorChar(c)) return false;
  }
  return true;
}

// Extensions are listed without their dot: "txt" is accepted, ".txt" and an empty item are not.
bool IsFileExtensionItem(const std::string& item) { return !item.empty() && item[0] != '.'; }

// Parses UTF-8 text with one pair per line, the typed text and its replacement parted by a tab.
// Lines that break the rules are dropped silently, and the rest come back in the form ReplacePairs
// stores. Repeated texts are not filtered here.
std::vector<std::string> ReadReplacePairFile(std::string_view bytes, uint32_t codePage) {
  std::vector<std::string> pairs;
  // Input beyond the limit is cut off, which may shorten the last line read.
  if (bytes.size() > kMaxPairFileBytes) bytes = bytes.substr(0, kMaxPairFileBytes);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    // Lines may end in LF or CR LF; the carriage return must not become part of the replacement.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxPairFileLine) continue;
    const size_t tab = line.find('\t');
    // A line needs a tab with something before it. Nothing is required after the tab, so an empty
    // replacement is accepted.
    if (tab == std::string_view::npos || tab == 0) continue;
    const std::string text = WideToAnsiInCodePage(Utf8ToWide(line.substr(0, tab)), codePage);
    // Control characters are refused because the stored form uses a tab to end the text. The check
    // is on the unsigned byte, so accented letters in the 8-bit page are not mistaken for negative
    // values.
    if (text.empty() || std::any_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; }))
      continue;
    // Only the first tab divides the line. Further tabs belong to the replacement, and writing it
    // as hex keeps them from being read as a divider.
    pairs.push_back(text + '\t' + kPairHexMarker + WideToHexText(Utf8ToWide(line.substr(tab + 1))));
  }
  return pairs;
}

// Writes the format ReadReplacePairFile reads. The line break goes before each pair but the first,
// so two pairs give "a\tb\r\nc\td" with no break at the end.
std::string WriteReplacePairFile(const TAutocorrectLangOptions& data) {
  std::string out;
  const uint32_t page = data.CodePage();
  for (int32_t i = 0; i < data.PairCount(); ++i) {
    const TReplaceTextPair pair = data.GetPair(i);
    if (i > 0) out += "\r\n";
    out += WideToUtf8(AnsiToWideInCodePage(pair.Text, page)) + '\t' + WideToUtf8(pair.Replacement);
  }
  return out;
}

std::string SpacingSignsText(const TCharTable& table, uint32_t codePage) {
  std::string signs;
  for (uint8_t code : AcdSeparatorCodes()) {
    // The tables work in reverse: zero means the sign is listed in the edit, nonzero that it is
    // not.
    if (table[code]) continue;
    if (!signs.empty()) signs.push_back(' ');
    signs.push_back(static_cast<char>(AcdSignOfCode(code)));
  }
  return WideToUtf8(AnsiToWideInCodePage(signs, codePage));
}

// Reads an edit's text back into a table, the reverse of SpacingSignsText. Spaces and the order of
// the signs do not matter, since each separator is only searched for. With "," as the text, the
// comma's entry becomes 0 and the other separators' entries 1.
TCharTable SpacingTableFromText(const std::string& text, const TCharTable& table, uint32_t codePage) {
  const std::string signs = WideToAnsiInCodePage(Utf8ToWide(text), codePage);
  auto listed = [&](uint8_t code) { return signs.find(static_cast<char>(AcdSignOfCode(code))) != std::string::npos; };
  TCharTable result = table;
  // Clears the whole printable range before the separators are set, so a character that is not a
  // separator ends up 0. Entries below 33, apart from the two dash codes, keep the values from the
  // table passed in.
  for (int c = 33; c < 256; ++c) result[c] = 0;
  for (uint8_t code : AcdSeparatorCodes()) result[code] = listed(code) ? 0 : 1;
  return result;
}

// ---- AutoCorrect Options ----

TAutocorrectOptionsForm::TAutocorrectOptionsForm(TComponent* owner, int32_t language, const std::string& initialText)
    : TStdDlgForm(owner),
      Data(AutocorrectManager().GetLangOptions(language)),
      kept_(AutocorrectManager().GetLangOptions(language)) {
  codePage_ = Data.CodePage();
  // Handlers change the program-wide switches and extensions at once, so copies are taken before
  // any control exists. RestoreCopies uses these two together with kept_.
  keptSwitches_ = Options().Autocorrect;
  keptExts_ = OptionsHolder().Data().AutocorrectFileExts;
  SetCaption(FormatText("AutoCorrect Options: %s", {AcdLanguageName(language)}));
  SetHelpContext(20150);
  SetClientSize(582, 431);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();

  auto check = [this](int32_t left, int32_t top, int32_t width, const char* caption) {
    auto* box = PlaceControl<TCheckBox>(this, this, left, top, width, 19, caption);
    // Every box shares one handler that reads all the switches, so a new box must also be added to
    // SwitchClick and Refresh.
    box->OnClick = [this](TControl* s) { SwitchClick(s); };
    return box;
  };
  auto button = [this](int32_t left, int32_t top, int32_t width, const char* caption, void (TAutocorrectOptionsForm::*fn)(TControl*)) {
    auto* b = PlaceControl<TButton>(this, this, left, top, width, 23, caption);
    b->OnClick = [this, fn](TControl* s) { (this->*fn)(s); };
    return b;
  };
  // Two columns of switches; a caption too long for its row takes two lines (28 pixels).
  AsYouTypeChkBx = check(8, 8, 280, "Autocorrect as you &type");
  InitCapsChkBx = check(8, 32, 280, "Correct TWo INitial CApita&ls");
  CapSentChkBx = check(8, 56, 200, "Capitalize first letter of &sentences");
  CapSentChkBx->SetBounds(8, 56, 200, 28);
  CapSentExceptBtn = button(208, 58, 80, "Except&ions...", &TAutocorrectOptionsForm::CapSentExceptBtnClick);
  CapsLockChkBx = check(8, 88, 280, "Correct accidental use of &cAPS LOCK key");
  RmvSpacesChkBx = check(8, 112, 200, "Smart space mana&gement");
  RulesBtn = button(208, 110, 80, "Rules...", &TAutocorrectOptionsForm::RulesBtnClick);
  RplcQuotesChkBx = check(8, 136, 280, "Replace \"&quotes\" with");
  // The captions are in the program's 8-bit code page; the four choices on a row of their own.
  static const char* const kQuoteCaptions[4] = {"\x93 \x94", "\xAB \xBB", "\x84 \x93", "\xBB \xAB"};
  // The index of a button is the value kept in Data.Quotes, so the captions must stay in this
  // order.
  for (int i = 0; i < 4; ++i) {
    QuoteRadBtns[i] = PlaceControl<TRadioButton>(this, this, 26 + i * 62, 156, 58, 19, kQuoteCaptions[i]);
    QuoteRadBtns[i]->OnClick = [this](TControl* s) { SwitchClick(s); };
  }
  FmtUrlChkBx = check(298, 8, 276, "Format Internet addresses with &hyperlinks");
  OrdinalChkBx = check(298, 30, 190, "Format ordinals (&1st, 2nd, etc) with superscript");
  OrdinalChkBx->SetBounds(298, 30, 190, 28);
  OrdinalBtn = button(494, 32, 80, "Ordi&nals...", &TAutocorrectOptionsForm::OrdinalBtnClick);
  FractChkBx = check(298, 60, 276, "Format fractions (1/2) with s&uperscript and subscript (\xBD)");
  FractChkBx->SetBounds(298, 60, 276, 28);
  NumberingChkBx = check(298, 90, 276, "Replace manual &bulleting or numbering with automatic");
  NumberingChkBx->SetBounds(298, 90, 276, 28);
  HRChkBx = check(298, 120, 276, "Replace h&yphens with horizontal line");
  FileExtsBtn = button(298, 144, 160, "Supp&orted File Extensions...", &TAutocorrectOptionsForm::FileExtsBtnClick);
  OtherExceptBtn = button(462, 144, 112, "Other E&xceptions...", &TAutocorrectOptionsForm::OtherExceptBtnClick);

  RplcChkBx = check(8, 180, 280, "R&eplace text");
  RplcEdt = PlaceControl<TEdit>(this, this, 8, 216, 150, 21);
  PlaceLabel(this, this, 8, 200, "&Replace:", RplcEdt);
  RplcEdt->SetMaxLength(kMaxReplaceTextLength);
  RplcEdt->OnChange = [this](TControl*) {
    if (refreshing_) return;
    // Records which edit was typed in last. Refresh looks a row up by replacement only if that was
    // the With edit and the Replace edit is empty.
    withTyped_ = false;
    Refresh();
  };
  RplcEdt->OnKeyDown = [this](TControl* s, uint16_t& key, TShiftState shift) { RplcEdtKeyDown(s, key, shift); };
  WithEdt = PlaceControl<TEditW>(this, this, 164, 216, 274, 21);
  PlaceLabel(this, this, 164, 200, "&With:", WithEdt);
  WithEdt->OnChange = [this](TControl*) {
    if (refreshing_) return;
    withTyped_ = true;
    Refresh();
  };
  CharMapBtn = button(442, 216, 22, "...", &TAutocorrectOptionsForm::CharMapBtnClick);
  CharMapBtn->SetHint("Character map");
  for (TWinControl* control : {static_cast<TWinControl*>(RplcEdt), static_cast<TWinControl*>(WithEdt)}) {
    control->Font().ApplyFaceName(AcdTextFace());
    SetFontCharsetForLocale(control->Font(), Data.ListLocale());
  }
  RplcLstBx = PlaceControl<TListBox>(this, this, 8, 242, 456, 132);
  // Drawn by the form, because each row shows two columns and may hold raised text.
  RplcLstBx->SetStyle(lbOwnerDrawFixed);
  RplcLstBx->SetItemHeight(16);
  RplcLstBx->Font().ApplyFaceName(AcdTextFace());
  SetFontCharsetForLocale(RplcLstBx->Font(), Data.ListLocale());
  RplcLstBx->OnClick = [this](TControl* s) { RplcLstBxClick(s); };
  RplcLstBx->OnDrawItem = [this](TControl* s, int32_t i, const TRect& r, TOwnerDrawState st) { RplcLstBxDrawItem(s, i, r, st); };
  RplcEdt->LinkedListBox = RplcLstBx;
  AddBtn = button(472, 214, 102, "&Add", &TAutocorrectOptionsForm::AddBtnClick);
  RplcBtn = button(472, 242, 102, "Re&place", &TAutocorrectOptionsForm::RplcBtnClick);
  DelBtn = button(472, 270, 102, "&Delete", &TAutocorrectOptionsForm::DelBtnClick);
  LoadBtn = button(472, 300, 102, "Load Fro&m File...", &TAutocorrectOptionsForm::LoadBtnClick);
  SaveBtn = button(472, 326, 102, "Sa&ve To File...", &TAutocorrectOptionsForm::SaveBtnClick);
  DefaultBtn = button(472, 352, 102, "Restore De&fault...", &TAutocorrectOptionsForm::DefaultBtnClick);
  SplchkChkBx = check(8, 380, 480, "Spellchec&ker's \"Change All\" automatically adds associated words to this list");
  MoreOptBtn = button(8, 404, 110, "More Options...", &TAutocorrectOptionsForm::MoreOptBtnClick);

  FillPairList(-1);
  Refresh();
  if (!initialText.empty()) {
    // The guard keeps OnChange from running Refresh on its own; the explicit call below then finds
    // a matching row and sets the buttons. The focus goes to the With edit because the other side
    // is already filled in.
    refreshing_ = true;
    RplcEdt->SetCaption(initialText);
    refreshing_ = false;
    Refresh();
    SetActiveControl(WithEdt);
  } else {
    SetActiveControl(AsYouTypeChkBx);
  }
}

// Pair texts are stored in the language's 8-bit code page while the controls hold UTF-8. Text must
// pass through here before it is compared with or added to Data.
std::string TAutocorrectOptionsForm::ToAnsi(const std::string& utf8) const {
  return WideToAnsiInCodePage(Utf8ToWide(utf8), codePage_);
}
std::string TAutocorrectOptionsForm::ToUtf8(const std::string& ansi) const {
  return WideToUtf8(AnsiToWideInCodePage(ansi, codePage_));
}

// Row i of the list box is pair i of Data, and drawing, deleting and selecting depend on it.
// Refill the list after any change to the pairs.
void TAutocorrectOptionsForm::FillPairList(int32_t selected) {
  TStringList texts;
  for (int32_t i = 0; i < Data.PairCount(); ++i) texts.Add(ToUtf8(Data.GetPair(i).Text));
  RplcLstBx->SetItems(&texts);
  RplcLstBx->SetItemIndex(selected);
}

// Selects a row and runs the click handler directly, so the edits and buttons follow. An index of
// -1 clears both edits.
void TAutocorrectOptionsForm::SelectPair(int32_t index) {
  RplcLstBx->SetItemIndex(index);
  RplcLstBxClick(RplcLstBx);
}

void TAutocorrectOptionsForm::Refresh() {
  // While this is set, the change and click handlers return at once. Without it, setting the first
  // box would make SwitchClick read boxes not yet refilled and store their old values.
  refreshing_ = true;
  const TAutocorrectOptions& s = Options().Autocorrect;
  AsYouTypeChkBx->SetChecked(s.AsYouType);
  InitCapsChkBx->SetChecked(s.IniCaps);
  CapSentChkBx->SetChecked(s.CapSent);
  CapsLockChkBx->SetChecked(s.CapsLock);
  RmvSpacesChkBx->SetChecked(s.RmvSpcs);
  RplcQuotesChkBx->SetChecked(Data.AllowQuotes);
  for (int i = 0; i < 4; ++i) {
    QuoteRadBtns[i]->SetChecked(Data.Quotes == i);
    QuoteRadBtns[i]->SetEnabled(Data.AllowQuotes);
  }
  FmtUrlChkBx->SetChecked(s.FmtURL);
  OrdinalChkBx->SetChecked(s.SuperscriptOrdinals);
  // With no endings listed there is nothing to raise, so the switch is greyed out, though its
  // stored value stays.
  OrdinalChkBx->SetEnabled(Data.Ordinals.GetCount() > 0);
  OrdinalBtn->SetVisible(Data.OrdinalsStored);
  FractChkBx->SetChecked(s.ScriptFract);
  NumberingChkBx->SetChecked(s.AutoLists);
  HRChkBx->SetChecked(s.HR);
  RplcChkBx->SetChecked(s.ReplTxt);
  SplchkChkBx->SetChecked(s.SplChkrAdds);
  CapSentExceptBtn->SetEnabled(s.CapSent);
  RulesBtn->SetEnabled(s.RmvSpcs);
  MoreOptBtn->SetVisible(Data.FlagRecord >= 0);

  const std::string text = ToAnsi(RplcEdt->GetCaption());
  const std::u16string with = WithEdt->GetTextW();
  const int32_t found = text.empty() ? -1 : Data.FindPair(text);
  // A pair counts as present even if it differs only in case. That one test turns Add off and
  // makes Replace possible, so the two are not enabled together.
  const bool exact = found >= 0 && CompareStrLocaleNoCase(Data.GetPair(found).Text, text) == 0;
  AddBtn->SetEnabled(!text.empty() && !exact);
  RplcBtn->SetEnabled(exact && Data.GetPair(found).Replacement != with);
  // A refresh caused by a click in the list must leave the clicked row alone; otherwise the search
  // below could move the selection elsewhere.
  if (!listClick_ && Data.PairCount() > 0) {
    int32_t target = -1;
    if (text.empty() && withTyped_ && !with.empty()) {
      size_t best = 0;
      for (int32_t i = 0; i < Data.PairCount(); ++i) {
        const std::u16string r = Data.GetPair(i).Replacement;
        // Counts how many leading characters the replacement shares with the typed text, comparing
        // no further than the shorter of the two. With "the" typed, "this" scores 2 and "then"
        // scores 3, so "then" is selected.
        const size_t common =
            static_cast<size_t>(std::mismatch(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(std::min(r.size(), with.size())),
                                              with.begin())
                                    .first -
                                r.begin());
        // The strict comparison keeps the first of equal matches and never selects a row that
        // shares no character.
        if (common > best) {
          best = common;
          target = i;
        }
      }
    } else if (!text.empty()) {
      TStringList texts;
      texts.CompareLocale = Data.ListLocale();
      for (int32_t i = 0; i < Data.PairCount(); ++i) texts.Add(Data.GetPair(i).Text);
      // A row that starts with exactly the typed bytes wins. Only if there is none does the lookup
      // with the list's locale get its turn.
      for (int32_t i = 0; i < texts.GetCount() && target < 0; ++i)
        if (texts.Strings(i).compare(0, text.size(), text) == 0) target = i;
      if (target < 0) target = FindStringsPrefix(texts, text, false);
    }
    // When nothing matches, the previous selection stays as it was.
    if (target >= 0) RplcLstBx->SetItemIndex(target);
  }
  DelBtn->SetEnabled(RplcLstBx->GetItemIndex() >= 0);
  refreshing_ = false;
}

void TAutocorrectOptionsForm::SwitchClick(TControl*) {
  // Setting boxes during Refresh also ends up here; it must not be taken for the user's input.
  if (refreshing_) return;
  TAutocorrectOptions& s = Options().Autocorrect;
  s.AsYouType = AsYouTypeChkBx->Checked();
  s.IniCaps = InitCapsChkBx->Checked();
  s.CapSent = CapSentChkBx->Checked();
  s.CapsLock = CapsLockChkBx->Checked();
  s.RmvSpcs = RmvSpacesChkBx->Checked();
  s.FmtURL = FmtUrlChkBx->Checked();
  s.SuperscriptOrdinals = OrdinalChkBx->Checked();
  s.ScriptFract = FractChkBx->Checked();
  s.AutoLists = NumberingChkBx->Checked();
  s.HR = HRChkBx->Checked();
  s.ReplTxt = RplcChkBx->Checked();
  s.SplChkrAdds = SplchkChkBx->Checked();
  Data.AllowQuotes = RplcQuotesChkBx->Checked();
  // If no radio button is checked, the earlier choice is kept.
  for (int i = 0; i < 4; ++i)
    if (QuoteRadBtns[i]->Checked()) Data.Quotes = static_cast<uint8_t>(i);
  Refresh();
}

// The first press of an arrow or page key moves the list to the pair whose text is in the edit.
// The key is then set to 0 so it does not also move the selection; if the row is already selected
// or no pair is found, the key passes through unchanged.
void TAutocorrectOptionsForm::RplcEdtKeyDown(TControl*, uint16_t& key, TShiftState) {
  if (key != VK_PRIOR && key != VK_NEXT && key != VK_UP && key != VK_DOWN) return;
  const std::string text = ToAnsi(RplcEdt->GetCaption());
  const int32_t found = text.empty() ? -1 : Data.FindPair(text);
  if (found < 0 || RplcLstBx->GetItemIndex() == found) return;
  SelectPair(found);
  key = 0;
}

void TAutocorrectOptionsForm::RplcLstBxClick(TControl*) {
  const int32_t index = RplcLstBx->GetItemIndex();
  // Both edits change here, and their OnChange handlers would otherwise refresh with one edit new
  // and the other still old.
  refreshing_ = true;
  if (index >= 0 && index < Data.PairCount()) {
    const TReplaceTextPair pair = Data.GetPair(index);
    RplcEdt->SetCaption(ToUtf8(pair.Text));
    WithEdt->SetTextW(pair.Replacement);
  } else {
    RplcEdt->SetCaption("");
    WithEdt->SetTextW(u"");
  }
  refreshing_ = false;
  if (RplcEdt->CanFocus()) RplcEdt->SetFocus();
  RplcEdt->SelectAll();
  // Set only around this Refresh, so later typing moves the selection again.
  listClick_ = true;
  Refresh();
  listClick_ = false;
}

void TAutocorrectOptionsForm::RplcLstBxDrawItem(TControl*, int32_t index, const TRect& rect, uint32_t state) {
  if (index < 0 || index >= Data.PairCount()) return;
  TControlCanvas& canvas = RplcLstBx->Canvas();
  const bool selected = (state & win::ODS_SELECTED) != 0;
  canvas.Brush().ApplyColor(selected ? kAcdSelectedBack : kAcdWindowBack);
  canvas.FillRectangle(rect);
  canvas.Font().ApplyColor(selected ? kAcdSelectedText : kAcdWindowText);
  const TReplaceTextPair pair = Data.GetPair(index);
  canvas.TextOutWide(rect.Left + 2, rect.Top + 1, AnsiToWideInCodePage(pair.Text, codePage_));
  const TPairDrawParts parts = PairDrawParts(pair.Replacement);
  // The replacement column starts at half the row's width: a row 456 pixels wide puts it 228
  // pixels from the left.
  const int32_t x = rect.Left + rect.Width() / 2;
  canvas.TextOutWide(x, rect.Top + 1, parts.Base);
  if (!parts.Raised.empty()) {
    // The base must be measured before the font shrinks, or the raised part would be placed too
    // far left.
    const int32_t after = x + canvas.MeasureWideTextWidth(parts.Base);
    const int32_t size = canvas.Font().PointSize();
    canvas.Font().ApplyPointSize(std::max(1, size - 1));
    canvas.TextOutWide(after, rect.Top - 1, parts.Raised);
    // The same canvas font draws the following rows, so the size has to be put back.
    canvas.Font().ApplyPointSize(size);
  }
}

void TAutocorrectOptionsForm::AddBtnClick(TControl*) {
  // Refresh decides whether adding is allowed; this test holds the rule for a call that does not
  // come from an enabled button.
  if (!AddBtn->Enabled()) return;
  const std::string text = ToAnsi(RplcEdt->GetCaption());
  if (text.empty()) return;
  // Stored as text, tab, marker and hex, the same form ReadReplacePairFile produces.
  Data.ReplacePairs.Add(text + '\t' + kPairHexMarker + WideToHexText(WithEdt->GetTextW()));
  // The pairs have changed, so the index is rebuilt before the list is filled and FindPair looks
  // for the new entry.
  Data.BuildPairIndex();
  FillPairList(-1);
  SelectPair(Data.FindPair(text));
}

void TAutocorrectOptionsForm::RplcBtnClick(TControl*) {
  if (!RplcBtn->Enabled()) return;
  const std::string text = ToAnsi(RplcEdt->GetCaption());
  // The stored text is passed back as the key, so only the replacement changes: a pair kept as
  // "Teh" stays "Teh" when the user typed "teh".
  Data.SetPair(Data.GetPair(Data.FindPair(text)).Text, WithEdt->GetTextW());
  FillPairList(-1);
  SelectPair(Data.FindPair(text));
}

void TAutocorrectOptionsForm::DelBtnClick(TControl*) {
  const int32_t index = RplcLstBx->GetItemIndex();
  if (index < 0 || index >= Data.PairCount()) return;
  Data.ReplacePairs.Delete(index);
  Data.BuildPairIndex();
  FillPairList(-1);
  // Selects the row that moved into the gap. Deleting index 4 of five pairs selects index 3, and
  // deleting the only pair gives -1, which clears the edits.
  SelectPair(std::min(index, Data.PairCount() - 1));
}

bool TAutocorrectOptionsForm::LoadPairsFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const int32_t size = in ? FileSizeOf(path) : -1;
  // Checked before the list is touched, so a file that cannot be opened or is too large leaves the
  // current pairs in place.
  if (!in || size < 0 || static_cast<size_t>(size) > kMaxPairFileBytes) {
    ShowMessageBox(FormatText(kCannotReadListFile, {path}), mkError, MsgButtonBit(mbOK));
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Data.ReplacePairs.Clear();
  for (std::string& pair : ReadReplacePairFile(bytes, codePage_))
    if (Data.FindPair(pair.substr(0, pair.find('\t'))) < 0) Data.ReplacePairs.Add(std::move(pair));
  Data.BuildPairIndex();
  FillPairList(-1);
  SelectPair(-1);
  return true;
}

bool TAutocorrectOptionsForm::SavePairsToFile(const std::string& path) const {
  if (WriteTextFile(path, WriteReplacePairFile(Data))) return true;
  ShowMessageBox(FormatText(kCannotWriteListFile, {path}), mkError, MsgButtonBit(mbOK));
  return false;
}

void TAutocorrectOptionsForm::LoadBtnClick(TControl*) {
  const std::string file = ChooseListFileToLoad(this, false);
  if (!file.empty()) LoadPairsFromFile(file);
}

void TAutocorrectOptionsForm::SaveBtnClick(TControl*) {
  const std::string file = ChooseListFileToSave(this, GetCaption());
  if (!file.empty()) SavePairsToFile(file);
}

void TAutocorrectOptionsForm::DefaultBtnClick(TControl*) {
  // Only a clear Yes replaces the list. Cancelling the whole dialog later still brings the old
  // pairs back from kept_.
  if (ShowMessageBox(kRestorePairsQuestion, mkConfirmation, kButtonsYesNo) != mrYes) return;
  Data.ReplacePairs.Clear();
  for (std::string& line : DefaultReplacePairs(Data.Language)) Data.ReplacePairs.Add(std::move(line));
  Data.BuildPairIndex();
  FillPairList(-1);
  SelectPair(-1);
}

void TAutocorrectOptionsForm::CapSentExceptBtnClick(TControl*) {
  TStringListEditOptions options;
  options.CheckItem = [](const std::string& item) { return IsCapSentExceptionItem(item); };
  EditStringList(Data.CapSentExceptions, "AutoCorrect Exceptions", "Do&n't capitalize after:", Data.ListLocale(), options);
  Refresh();
}

void TAutocorrectOptionsForm::OtherExceptBtnClick(TControl*) {
  EditStringList(Data.OtherExceptions, "AutoCorrect Exceptions", "Do&n't correct:", Data.ListLocale());
  Refresh();
}

void TAutocorrectOptionsForm::OrdinalBtnClick(TControl*) {
  TStringListEditOptions options;
  options.HelpContext = 20200;
  if (EditStringList(Data.Ordinals, "AutoCorrect Ordinals", "&Superscript ordinals terminated with:",
                     Data.ListLocale(), options))
    Data.OrdinalsSorted = false;
  Refresh();
}

void TAutocorrectOptionsForm::FileExtsBtnClick(TControl*) {
  // The extensions belong to the program, not to a language. They are edited in a sorted temporary
  // list and written back only when the edit is accepted.
  std::vector<std::string>& exts = OptionsHolder().Data().AutocorrectFileExts;
  TStringList list;
  list.SetSorted(true);
  for (const std::string& ext : exts) list.Add(ext);
  TStringListEditOptions options;
  options.CheckItem = [](const std::string& item) { return IsFileExtensionItem(item); };
  if (EditStringList(list, "Supported File Extensions", "File e&xtensions:", Data.ListLocale(), options)) {
    exts.clear();
    for (int32_t i = 0; i < list.GetCount(); ++i) exts.push_back(list.Strings(i));
  }
  Refresh();
}

void TAutocorrectOptionsForm::RulesBtnClick(TControl*) {
  ShowSmartSpaceRules(Data);
  Refresh();
}

void TAutocorrectOptionsForm::MoreOptBtnClick(TControl*) {
  ShowLangSpecificFlags("AutoCorrect - Additional Options", Data.FlagRecord, Data.FlagWord);
  Refresh();
}

void TAutocorrectOptionsForm::CharMapBtnClick(TControl*) {
  std::string font = AcdTextFace();
  const int32_t code = PickSymbol(font, 0, nullptr, 2);
  if (code <= 0) return;
  std::u16string character;
  if (code > 0xFFFF) {
    // Characters above 0xFFFF need two UTF-16 units. For 0x1D11E the rest is 0xD11E; its upper
    // bits give 0xD800 + 0x34 = 0xD834 and its lower ten bits 0xDC00 + 0x11E = 0xDD1E.
    const uint32_t v = static_cast<uint32_t>(code) - 0x10000;
    character = {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
  } else {
    character = {static_cast<char16_t>(code)};
  }
  if (WithEdt->CanFocus()) WithEdt->SetFocus();
  // Inserts at the caret or over the selection, so the text already typed is kept.
  WithEdt->ReplaceSelW(character);
}

bool TAutocorrectOptionsForm::CanClose() {
  // An enabled Add button means the edits hold a pair that is not in the list yet. The question
  // appears only then, and every answer except No lets the dialog close.
  if (!AddBtn->Enabled()) return true;
  const std::string text = FormatText(OptionalMessageText(kPairNotAddedMessage), {RplcEdt->GetCaption()});
  return ShowOptionalMessage(text, mkConfirmation, kPairNotAddedMessage) != mrNo;
}

void TAutocorrectOptionsForm::DlgButtonClick(TControl* sender) {
  // Cancel skips the question, since the changes are dropped anyway. If the user wants to stay,
  // mrNone keeps the dialog open and the base class does not see the click.
  if (!CancelButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

// Puts back all three places the handlers write to: the language data, the switches and the file
// extensions. A new setting that is changed at once must be saved and restored here as well.
void TAutocorrectOptionsForm::RestoreCopies() {
  Data.Assign(kept_);
  Options().Autocorrect = keptSwitches_;
  OptionsHolder().Data().AutocorrectFileExts = keptExts_;
}

void ShowAutocorrectOptions(int32_t language, const std::string& initialText) {
  TAutocorrectOptionsForm form(nullptr, language, initialText);
  if (form.ShowModal() != mrOk) {
    form.RestoreCopies();
    return;
  }
  // Runs only for accepted changes, and only if a spelling manager already exists, so the call
  // does not create one.
  if (SpellcheckManagerExists()) SpellcheckManager().ReloadLexicons();
}

// ---- Smart Space Management ----

TAutocorrectRulesForm::TAutocorrectRulesForm(TComponent* owner, TAutocorrectLangOptions& data)
    : TStdDlgForm(owner), Data(data), codePage_(data.CodePage()) {
  SetCaption("Smart Space Management");
  SetHelpContext(20175);
  SetClientSize(380, 219);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  // Builds one row of label, edit and button. The button is handed back through the reference
  // because MapBtnClick tells the two rows apart by comparing it with the sender.
  auto edit = [this](int32_t top, const char* caption, const TCharTable& table, TButton*& mapBtn) {
    auto* e = PlaceControl<TEditW>(this, this, 8, top + 16, 334, 21);
    PlaceLabel(this, this, 8, top, caption, e);
    e->Font().ApplyFaceName("Times New Roman");
    e->Font().ApplyPointSize(10);
    SetFontCharsetForLocale(e->Font(), Data.ListLocale());
    e->SetTextW(Utf8ToWide(SpacingSignsText(table, codePage_)));
    mapBtn = PlaceControl<TButton>(this, this, 348, top + 16, 24, 21, "...");
    mapBtn->SetHint("Character map");
    mapBtn->OnClick = [this](TControl* s) { MapBtnClick(s); };
    return e;
  };
  RightAdjEdt = edit(8, "Space &BEFORE the following punctuation signs:", Data.SepR, RightMapBtn);
  LeftAdjEdt = edit(56, "Space &AFTER the following punctuation signs:", Data.SepL, LeftMapBtn);
  TwoSpacesChkBx = PlaceControl<TCheckBox>(this, this, 8, 108, 360, 19, "Allow double &space between sentences");
  TwoSpacesChkBx->SetChecked(Data.TwoSentSpcs);
  NonbrSpcsChkBx = PlaceControl<TCheckBox>(this, this, 8, 132, 360, 19, "Use &nonbreaking spaces when required");
  NonbrSpcsChkBx->SetChecked(Data.NonbrSpcs);
}

// Stores the form's values in Data. ShowSmartSpaceRules calls it only after OK, so Cancel needs no
// restoring. Each old table is passed in because its entries outside the listed range must
// survive.
void TAutocorrectRulesForm::Apply() {
  Data.SepR = SpacingTableFromText(WideToUtf8(RightAdjEdt->GetTextW()), Data.SepR, codePage_);
  Data.SepL = SpacingTableFromText(WideToUtf8(LeftAdjEdt->GetTextW()), Data.SepL, codePage_);
  Data.TwoSentSpcs = TwoSpacesChkBx->Checked();
  Data.NonbrSpcs = NonbrSpcsChkBx->Checked();
}

void TAutocorrectRulesForm::AppendSign(TEditW* edit, uint8_t sign) {
  const std::string text = WideToAnsiInCodePage(edit->GetTextW(), codePage_);
  // A sign already in the edit is not added again; it is only selected below, which shows the user
  // where it is.
  if (text.find(static_cast<char>(sign)) == std::string::npos) {
    std::string next = text;
    if (!next.empty()) next.push_back(' ');
    next.push_back(static_cast<char>(sign));
    edit->SetTextW(AnsiToWideInCodePage(next, codePage_));
  }
  // Read again from the control, so the position matches what the edit really holds after the
  // change.
  const std::string now = WideToAnsiInCodePage(edit->GetTextW(), codePage_);
  const size_t at = now.find(static_cast<char>(sign));
  if (at == std::string::npos) return;
  // The selection counts UTF-16 units: the signs before it are one unit each.
  edit->SetSelStart(static_cast<int32_t>(at));
  edit->SetSelLength(1);
}

void TAutocorrectRulesForm::MapBtnClick(TControl* sender) {
  // Limits the picker to characters the tables can hold: each separator code is turned into its
  // sign and then into its Unicode value.
  std::vector<uint32_t> allowed;
  for (uint8_t code : AcdSeparatorCodes())
    allowed.push_back(AnsiToWideInCodePage(std::string(1, static_cast<char>(AcdSignOfCode(code))), codePage_)[0]);
  std::string font = "Times New Roman";
  const int32_t code = PickSymbol(font, 0, &allowed, 2);
  if (code <= 0 || code > 0xFFFF) return;
  const std::string ansi = WideToAnsiInCodePage(std::u16string(1, static_cast<char16_t>(code)), codePage_);
  // The tables have one entry per byte, so a character that does not convert to exactly one byte
  // is ignored.
  if (ansi.size() != 1) return;
  AppendSign(sender == LeftMapBtn ? LeftAdjEdt : RightAdjEdt, static_cast<uint8_t>(ansi[0]));
}

bool ShowSmartSpaceRules(TAutocorrectLangOptions& data) {
  TAutocorrectRulesForm form(nullptr, data);
  if (form.ShowModal() != mrOk) return false;
  form.Apply();
  return true;
}

// ---- Additional options ----

TLangSpecificFlagsForm::TLangSpecificFlagsForm(TComponent* owner, const std::string& caption, int32_t record,
                                               uint32_t flags)
    : TStdDlgForm(owner) {
  SetCaption(caption);
  SetClientSize(416, 112);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  ChkLstBx = PlaceControl<TCheckListBox>(this, this, 8, 8, 400, 64);
  ChkLstBx->Font().ApplyFaceName("Arial");
  // A record outside the table leaves the list empty; Flags then has no rows to read and returns
  // the value unchanged.
  if (record < 0 || record >= static_cast<int32_t>(kLangSpecificFlags.size())) return;
  const TLangSpecificFlags& entry = kLangSpecificFlags[static_cast<size_t>(record)];
  SetFontCharsetForLocale(ChkLstBx->Font(), static_cast<uint32_t>(entry.Language));
  const int32_t count = std::min<int32_t>(entry.FlagCount, static_cast<int32_t>(entry.Captions.size()));
  for (int32_t i = 0; i < count; ++i) ChkLstBx->Items()->Add(entry.Captions[static_cast<size_t>(i)]);
  // Row i stands for bit i: flags of 5 check rows 0 and 2.
  for (int32_t i = 0; i < count; ++i) ChkLstBx->SetState(i, (flags >> i) & 1 ? cbChecked : cbUnchecked);
}

// Merges the boxes into the value passed in, so bits without a row keep their state. With two
// rows, only the second checked, binary 1001 becomes 1010: bit 0 is cleared, bit 1 set and bit 3
// left alone.
uint32_t TLangSpecificFlagsForm::Flags(uint32_t flags) const {
  const int32_t count = ChkLstBx->Items()->GetCount();
  for (int32_t i = 0; i < count && i < 31; ++i) {
    const uint32_t bit = 1u << i;
    flags = ChkLstBx->Checked(i) ? flags | bit : flags & ~bit;
  }
  return flags;
}

bool ShowLangSpecificFlags(const std::string& caption, int32_t record, uint32_t& flags) {
  TLangSpecificFlagsForm form(nullptr, caption, record, flags);
  if (form.ShowModal() != mrOk) return false;
  flags = form.Flags(flags);
  return true;
}

// ---- The confirmation pop-up ----

TAutocorrectForm::TAutocorrectForm(TComponent* owner) : TFormEx(owner) {
  SetBorderStyle(bsDialog);
  SetHelpContext(20100);
  SetClientSize(474, 87);
  auto* label = PlaceLabel(this, this, 8, 8, "Suggested correction:");
  (void)label;
  Correct2Lbl = new TLabelW(this);
  Correct2Lbl->SetAutoSize(false);
  Correct2Lbl->SetBounds(8, 24, 400, 22);
  Correct2Lbl->SetParent(this);
  Correct2Lbl->Font().ApplyFaceName(AcdTextFace());
  Correct2Lbl->Font().ApplyStyleBits(1);
  static const char* const kCaptions[6] = {"&Accept", "Accept A&ll", "A&utoCorrect All", "&Reject", "R&eject All",
                                           "Cancel"};
  for (int i = 0; i < 6; ++i) {
    Buttons[i] = PlaceControl<TButton>(this, this, 8 + i * 77, 56, 73, 23, kCaptions[i]);
    // Answers run from 1 to 6 in the order of the captions, one above the index in Buttons.
    // Changing the order of the captions would change what each button answers.
    Buttons[i]->Tag = i + 1;
    Buttons[i]->OnClick = [this, i](TControl*) { ButtonClick(i + 1); };
  }
  // The row spans the frame's width, each button as wide as its caption needs in the
  // dialog's font and the rest shared out.
  int32_t needed = 0;
  for (TButton* b : Buttons) needed += CaptionNeedWidth(b);
  // The room for captions is 466 - 8 - 20 = 438 pixels. If they need 300, each button gets 138 / 6
  // = 23 more; if they need more than 438, the spare is 0 and the row grows past the frame.
  const int32_t spare = std::max(0, (466 - 8 - 5 * 4) - needed) / 6;
  for (int32_t i = 0, left = 8; i < 6; ++i) {
    const int32_t width = CaptionNeedWidth(Buttons[i]) + spare;
    Buttons[i]->SetBounds(left, 56, width, 23);
    left += width + 4;
  }
  Buttons[0]->SetDefault(true);
  Buttons[5]->SetCancel(true);
  AddExceptBtn = PlaceControl<TButton>(this, this, 412, 24, 26, 22, "+");
  AddExceptBtn->OnClick = [this](TControl* s) { AddExceptBtnClick(s); };
  OptionsBtn = PlaceControl<TButton>(this, this, 440, 24, 26, 22, "...");
  OptionsBtn->SetHint("AutoCorrect options");
  OptionsBtn->OnClick = [this](TControl* s) { OptionsBtnClick(s); };
  OnCloseQuery = [this](TControl*, bool& canClose) {
    // The close box answers Cancel and the pop-up stays until the run ends.
    if (Result == 0) ButtonClick(aaCancel);
    canClose = true;
  };
}

// Destroying the pop-up in the middle of a blink must not leave the correction undone, so the
// blink is ended first.
TAutocorrectForm::~TAutocorrectForm() { StopBlink(); }

// Works in two ways. Mode 1 only checks whether Cancel was pressed during a run and returns 0 if
// not. Any other mode shows the question and does not return until it is answered or the program
// ends.
int32_t TAutocorrectForm::Ask(const std::u16string& caption, const std::string& word, int32_t language, int32_t mode) {
  Language = language;
  LastWord = word;
  TApp* app = Application();
  if (mode == 1) {
    // Only the last button, Cancel, stays usable while the run goes on.
    for (int i = 0; i < 5; ++i) Buttons[i]->SetEnabled(false);
    AddExceptBtn->SetVisible(false);
    OptionsBtn->SetVisible(false);
    // Clears an old answer, so that only a click handled by the ProcessMessages call below is
    // reported.
    Result = 0;
    if (app) app->ProcessMessages();
    const int32_t answer = Result;
    Result = 0;
    return answer;
  }
  SetCaption(FormatText("AutoCorrect: %s", {AcdLanguageName(language)}));
  Correct2Lbl->SetTextW(caption);
  for (TButton* button : Buttons) button->SetEnabled(true);
  AddExceptBtn->SetHint(FormatText("Add \"%s\" to the exceptions", {word}));
  AddExceptBtn->SetVisible(!word.empty());
  OptionsBtn->SetVisible(true);
  Result = 0;
  ticks_ = 0;
  Undone = false;
  blinking_ = true;
  SetTimer(kAcdBlinkTimer, kAutocorrectBlinkMs);
  // The pop-up stays open between questions, so it is placed only when it was hidden, and a
  // position the user chose is kept.
  if (!Visible()) {
    if (Hooks.Place) Hooks.Place(*this);
    Show();
  }
  {
    // Tells the hook that a modal pop-up is running and takes it back when the block is left, even
    // by an exception. Copying is disabled because a second destructor would send the end signal
    // twice.
    struct TModalPopupScope {
      const std::function<void(bool)>& Set;
      explicit TModalPopupScope(const std::function<void(bool)>& set) : Set(set) {
        if (Set) Set(true);
      }
      ~TModalPopupScope() {
        if (Set) Set(false);
      }
      TModalPopupScope(const TModalPopupScope&) = delete;
      TModalPopupScope& operator=(const TModalPopupScope&) = delete;
    } modal(Hooks.ModalPopup);
    while (Result == 0 && app && !app->Terminated()) app->HandleMessage();
  }
  // The loop can end without an answer when the application terminates or there is none; that
  // counts as Cancel.
  if (Result == 0) Result = aaCancel;
  StopBlink();
  return Result;
}

// Takes the correction out of the document for the blink, through the hook if there is one, else
// on the active document. False means nothing was undone, and then RedoChange must not run.
bool TAutocorrectForm::UndoChange() {
  if (Hooks.UndoChange) return Hooks.UndoChange();
  TDoc* doc = Hooks.ActiveDoc ? Hooks.ActiveDoc() : nullptr;
  if (!doc || !doc->CanUndo()) return false;
  doc->Undo(true);
  return true;
}

void TAutocorrectForm::RedoChange() {
  if (Hooks.RedoChange) {
    Hooks.RedoChange();
    return;
  }
  if (TDoc* doc = Hooks.ActiveDoc ? Hooks.ActiveDoc() : nullptr)
    if (doc->CanRedo()) doc->Redo();
}

void TAutocorrectForm::StopBlink() {
  if (!blinking_) return;
  // Cleared before the redo, so a timer message handled in the meantime does nothing in BlinkTick.
  blinking_ = false;
  if (HandleAllocated()) KillTimer(kAcdBlinkTimer);
  // The caller must find the correction in the document, whichever phase the blink was in when it
  // stopped.
  if (Undone) {
    Undone = false;
    RedoChange();
  }
}

void TAutocorrectForm::ButtonClick(int32_t answer) {
  if (answer < aaAccept || answer > aaCancel) return;
  // Comes before the answer is set, so the document is whole again by the time the asking loop
  // sees Result.
  StopBlink();
  Result = answer;
  // The asking loop waits for a message: one is on its way.
  if (HandleAllocated()) win::PostMessageA(Handle(), win::WM_NULL, 0, 0);
}

void TAutocorrectForm::BlinkTick() {
  if (!blinking_) return;
  ++ticks_;
  // The correction stays visible for kAutocorrectBlinkTicks ticks and is hidden for one. If that
  // constant were 3, the third tick would undo it and the fourth would redo it.
  if (!Undone && ticks_ >= kAutocorrectBlinkTicks) {
    // The counter is not reset after a failed undo, so the next tick tries again.
    if (!UndoChange()) return;
    Undone = true;
    ticks_ = 0;
  } else if (Undone) {
    RedoChange();
    Undone = false;
    ticks_ = 0;
  }
}

void TAutocorrectForm::AddExceptBtnClick(TControl*) {
  if (LastWord.empty()) return;
  TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(Language);
  // Adds the word once, to the language of the current question. The question stays open and only
  // the focus moves to Reject.
  if (data.OtherExceptions.IndexOf(LastWord) < 0) data.OtherExceptions.Add(LastWord);
  if (Buttons[3]->CanFocus()) Buttons[3]->SetFocus();
}

void TAutocorrectForm::OptionsBtnClick(TControl*) {
  if (Hooks.ShowOptions)
    Hooks.ShowOptions(Language);
  else
    ShowAutocorrectOptions(Language, "");
}

void TAutocorrectForm::WndProc(TMessageRecord& message) {
  // The blink timer's messages end here; all others go on to the base form.
  if (message.Msg == win::WM_TIMER && message.WParam == kAcdBlinkTimer) {
    BlinkTick();
    return;
  }
  TFormEx::WndProc(message);
}

TAutocorrectConfirmWindow::~TAutocorrectConfirmWindow() { Free(); }

TAutocorrectForm& TAutocorrectConfirmWindow::Form() {
  if (!form_) {
    form_ = new TAutocorrectForm(nullptr);
    // The hooks are copied when the form is first needed. Changing the window's Hooks afterwards
    // has no effect until Free has removed the form.
    form_->Hooks = Hooks;
  }
  return *form_;
}

void TAutocorrectConfirmWindow::Free() {
  delete form_;
  // Reset to null so that the next call to Form builds a new one instead of using the deleted
  // form.
  form_ = nullptr;
}

int32_t TAutocorrectConfirmWindow::AskAutocorrectChange(const std::u16string& caption, const std::string& lastWord,
                                                        int32_t language) {
  return Form().Ask(caption, lastWord, language, 0);
}

bool TAutocorrectConfirmWindow::PollAutocorrectCancel() {
  // With no pop-up on screen there is nothing to cancel, and polling must not create one.
  if (!form_ || !form_->Visible()) return false;
  // Passes the form's own word and language back in, because Ask stores both before it looks at
  // the mode.
  return form_->Ask(u"", form_->LastWord, form_->Language, 1) == aaCancel;
}

void TAutocorrectConfirmWindow::HideAutocorrectPopup() {
  if (form_ && form_->Visible()) form_->Hide();
}

namespace {
// Holds the installed window together with the confirm object that was active before it, so
// removing the pop-up can restore the earlier state.
struct TAcdInstalled {
  std::unique_ptr<TAutocorrectConfirmWindow> Window;
  IAutocorrectConfirm* Previous = nullptr;
};
TAcdInstalled& AcdInstalled() {
  static TAcdInstalled installed;
  return installed;
}
}  // namespace

void InstallAutocorrectPopup(const TAutocorrectPopupHooks& hooks) {
  TAcdInstalled& installed = AcdInstalled();
  // A second call changes nothing, so the first hooks stay in force and Previous cannot come to
  // point at the pop-up itself.
  if (installed.Window) return;
  installed.Window = std::make_unique<TAutocorrectConfirmWindow>();
  installed.Window->Hooks = hooks;
  installed.Previous = SetAutocorrectConfirm(installed.Window.get());
}

void UninstallAutocorrectPopup() {
  TAcdInstalled& installed = AcdInstalled();
  if (!installed.Window) return;
  // The earlier confirm object goes back before the window is destroyed; the other order would
  // leave a pointer to a deleted object registered.
  SetAutocorrectConfirm(installed.Previous);
  installed.Previous = nullptr;
  installed.Window.reset();
}

// Returns null before installing and after uninstalling; the pointer is not the caller's to
// delete.
TAutocorrectConfirmWindow* AutocorrectPopup() { return AcdInstalled().Window.get(); }

}  // namespace qv
