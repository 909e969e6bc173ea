/*
 * Runs the single stay-on-top window that steps through repeated words and overlong sentences and
 * lists word frequencies for the active document. Handlers for settings write to
 * Options().OverusedWords or to the per-language word lists, then RefreshControls copies the
 * stored state back to the controls. The frequency page works from List: BuildList fills it,
 * FillList shows it, and a row number in the list box doubles as an index into List.Items. The
 * document and the surrounding program are reached through Hooks, which ShowOverusedWordsForm
 * assigns right after creating the window. FreeOverusedWordsForm saves the position before
 * destroying it.
 */
#include "dialogs/OverusedWordsForm.h"

#include <algorithm>
#include <memory>

#include "dialogs/StrLstEdit.h"
#include "document/editing/DocPasses.h"
#include "document/editing/EditServices.h"
#include "document/model/DocObject.h"
#include "document/model/Document.h"
#include "document/model/Languages.h"
#include "document/structure/Selection.h"
#include "foundation/CodePages.h"
#include "foundation/FormatText.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "framework/DialogBuild.h"
#include "framework/Forms.h"
#include "platform/clipboard/SystemClipboard.h"
#include "proofing/WordTest.h"

namespace qv {

namespace {

// A TColorRef keeps red in its low byte, so 0x0000FF is pure red. The values with the top bit set
// are Windows system colour indexes, so rows follow the user's colour scheme.
constexpr TColorRef kOwRed = 0x0000FF, kOwSelectedBack = 0x8000000D, kOwSelectedText = 0x8000000E,
                    kOwWindowBack = 0x80000005, kOwWindowText = 0x80000008;
// Pixels: the margin separates text from the row's edge, the gap is the least space kept between
// an item's text and its count. Row drawing and the hint share both.
constexpr int32_t kOwMargin = 4, kOwGap = 15;

// Holds the window's sole owning pointer. It is a function-local static, so it is built on first
// use, and it stays empty until ShowOverusedWordsForm fills it.
std::unique_ptr<TOverusedWordsForm>& OwFormSlot() {
  static std::unique_ptr<TOverusedWordsForm> form;
  return form;
}

// Strips spaces only; tabs and other blanks stay. A string of nothing but spaces becomes empty,
// which callers use as the test for a missing word.
std::string OwTrim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Splits at each comma and keeps empty items, so "a,,b" gives "a", "" and "b", a trailing comma
// gives a last empty item, and an empty line gives one empty item. WordGroupLineAccepted relies on
// this to notice gaps.
std::vector<std::string> OwItems(const std::string& line) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    items.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// The members of an item: a group's forms, or the word or phrase itself.
std::vector<std::string> OwMembers(const TFrequencyItem& item) {
  // Splits at " / ", three characters, hence the step of 3. In "close / closing" the separator is
  // found at 5 and the next member starts at 8. Text without a separator comes back whole as the
  // one member.
  std::vector<std::string> members;
  size_t start = 0;
  for (;;) {
    const size_t at = item.Text.find(" / ", start);
    members.push_back(item.Text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 3;
  }
  return members;
}

// Dialog texts for one kind of word list. The %s in Caption takes the language name, and a null
// Explanation means that the dialog gets no extra label.
struct TOwListTexts {
  const char* Caption;
  const char* Label;
  const char* Explanation;
};
// Indexed directly by the kOw...Tag value, so the rows must stay in the order of the tags. In the
// texts, \r breaks a line and && shows a single ampersand.
constexpr TOwListTexts kOwListTexts[4] = {
    {"Words to ignore: %s", "Word to &ignore:",
     "Enter word pairs.\rSeparate words with a comma.\r\rExample: problem,problematic"},
    {"Inflected forms: %s", "&Inflected forms:",
     "Enter sets of two or more words.\rSeparate words with a comma.\r\rExamples:\rclose,closing\rbad,worse,worst"},
    {"Homophones: %s", "&Homophones:",
     "Enter sets of two or more words.\rSeparate words with a comma.\r\rExamples:\rI,eye\rallusion,elusion,illusion"},
    {"Unwanted words: %s", "&Unwanted words && phrases:", nullptr},
};

}  // namespace

// ---- The pieces without windows ----

std::string TidyWordGroupLine(const std::string& line) {
  // Trims the words, drops empty ones and joins the rest again: " close , ,closing" keeps "close"
  // and "closing". Fewer than two words cannot form a group, so the result is then empty and
  // EditOverusedWordList discards the line. Repeated words within a line are kept.
  std::vector<std::string> words;
  for (const std::string& item : OwItems(line)) {
    const std::string word = OwTrim(item);
    if (!word.empty()) words.push_back(word);
  }
  if (words.size() < 2) return std::string();
  return JoinGroupLine(words);
}

// Checks a line as it is edited. An unwanted entry needs just some non-blank text and may be a
// phrase. The other kinds need words between all commas: "bad,worse,worst" passes as a group but
// not as a pair to ignore, which takes exactly two.
bool WordGroupLineAccepted(const std::string& line, int32_t tag) {
  if (tag == kOwUnwantedTag) return !OwTrim(line).empty();
  if (line.empty() || line.back() == ',') return false;
  const std::vector<std::string> items = OwItems(line);
  for (const std::string& item : items)
    if (OwTrim(item).empty()) return false;
  return tag == kOwIgnoreTag ? items.size() == 2 : items.size() >= 2;
}

// One row per item, text and count parted by a tab so that the columns survive pasting into a
// table. Rows are joined by CR LF with none after the last, and an empty list gives an empty
// string.
std::string FrequencyListText(const TFrequencyList& list) {
  std::string text;
  for (size_t i = 0; i < list.Items.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += list.Items[i].Text + '\t' + FormatThousands(list.Items[i].Count);
  }
  return text;
}

// Finds the occurrence to go to from the caret, wrapping round at either end; -1 means there are
// none. Records must be in document order, since the first match of the scan is taken as the
// nearest. With starts at 5, 20 and 40 in one paragraph and the caret at 20, next gives index 2
// and previous gives 0; from 40, next wraps to 0.
int32_t OccurrenceFrom(const std::vector<TWordRecord>& records, const TDocPos& caret, bool next) {
  if (records.empty()) return -1;
  // Both comparisons are strict, so a record starting exactly at the caret is passed over.
  // OccurrenceBtnClick leaves the caret at the start of the record it selects, and without this a
  // second click would find the same one again.
  auto before = [&](const TWordRecord& r) {
    return r.Par < caret.Par || (r.Par == caret.Par && r.Start < caret.Offset);
  };
  auto after = [&](const TWordRecord& r) { return r.Par > caret.Par || (r.Par == caret.Par && r.Start > caret.Offset); };
  const auto count = static_cast<int32_t>(records.size());
  if (next) {
    for (int32_t i = 0; i < count; ++i)
      if (after(records[static_cast<size_t>(i)])) return i;
    return 0;
  }
  for (int32_t i = count - 1; i >= 0; --i)
    if (before(records[static_cast<size_t>(i)])) return i;
  return count - 1;
}

// One unwanted member is enough to make a whole group of inflected forms count as unwanted.
bool ItemHasUnwantedWord(const TFrequencyItem& item, const TOverusedWords_LangData& data) {
  for (const std::string& member : OwMembers(item))
    if (data.Unwanted.IndexOf(member) >= 0) return true;
  return false;
}

// Edits a copy of one list and writes it back only after the dialog is accepted; a tag out of
// range or a cancelled dialog returns false with data unchanged. Groups are flattened to
// comma-separated lines for editing and split again afterwards.
bool EditOverusedWordList(TOverusedWords_LangData& data, int32_t tag, uint32_t language) {
  if (tag < kOwIgnoreTag || tag > kOwUnwantedTag) return false;
  TStringList lines;
  lines.SetSorted(true);
  if (tag == kOwIgnoreTag || tag == kOwUnwantedTag) {
    lines.Assign(tag == kOwIgnoreTag ? data.IgnorePairs : data.Unwanted);
  } else {
    for (const std::vector<std::string>& group : tag == kOwInflectedTag ? data.CustomInflected : data.CustomHomophones)
      lines.Add(JoinGroupLine(group));
  }
  const TOwListTexts& texts = kOwListTexts[tag];
  TStringListEditOptions options;
  // The lambda captures the tag by value, so the dialog applies the rule of the list being edited.
  options.CheckItem = [tag](const std::string& item) { return WordGroupLineAccepted(item, tag); };
  if (texts.Explanation) {
    // Makes room for the explanation by enlarging the dialog. Each line takes 13 pixels plus 5 in
    // total: the text for pairs has three \r, hence 4 lines and 57 pixels. The top is worked out
    // before the resize because it is measured from the old client height.
    options.AfterCreate = [explanation = std::string(texts.Explanation)](TStdDlgForm& form, TEdit*) {
      const int32_t lineCount = static_cast<int32_t>(std::count(explanation.begin(), explanation.end(), '\r')) + 1;
      const int32_t height = lineCount * 13 + 5;
      const int32_t top = form.GetClientHeight() - 36;
      form.SetClientSize(form.GetClientWidth(), form.GetClientHeight() + height);
      auto* label = new TLabel(&form);
      label->SetAutoSize(false);
      label->SetBounds(8, top, form.GetClientWidth() - 16, height);
      label->SetCaption(explanation);
      label->SetParent(&form);
    };
  }
  const std::string caption = FormatText(texts.Caption, {LangManager().LanguageName(static_cast<int32_t>(language))});
  if (!EditStringList(lines, caption, texts.Label, language, options)) return false;
  // Accepted lines are still tidied here, because the check allows spaces around words. Lines that
  // end up empty are dropped.
  std::vector<std::string> tidied;
  for (int32_t i = 0; i < lines.GetCount(); ++i) {
    const std::string line = tag == kOwUnwantedTag ? OwTrim(lines.Strings(i)) : TidyWordGroupLine(lines.Strings(i));
    if (!line.empty()) tidied.push_back(line);
  }
  if (tag == kOwIgnoreTag || tag == kOwUnwantedTag) {
    // The list is emptied and refilled in place. Two lines that differ only in outer spaces become
    // equal once trimmed, so each one is looked up before it is added.
    TStringList& list = tag == kOwIgnoreTag ? data.IgnorePairs : data.Unwanted;
    list.Clear();
    for (const std::string& line : tidied)
      if (list.IndexOf(line) < 0) list.Add(line);
  } else {
    std::vector<std::vector<std::string>>& groups = tag == kOwInflectedTag ? data.CustomInflected : data.CustomHomophones;
    groups.clear();
    for (const std::string& line : tidied) groups.push_back(SplitGroupLine(line));
  }
  // The lookups are built from the custom lists, so this has to follow the refill above; until
  // then they would still reflect the old groups.
  data.BuildCustomLookups();
  return true;
}

// ---- The list and its hint ----

void TOverusedWordsListBox::WndProc(TMessageRecord& message) {
  // For this message a result of 0 lets the hint appear and 1 suppresses it, so the handler's true
  // maps to 0. Without a handler the message takes the list box's normal route.
  if (message.Msg == CM_HINTSHOW && OnItemHint) {
    message.Result = OnItemHint(*reinterpret_cast<THintInfo*>(message.LParam)) ? 0 : 1;
    return;
  }
  TListBox::WndProc(message);
}

const TClassInfo& TOverusedWordsLstBxHintWindow::StaticClass() {
  static const TClassInfo info =
      ClassInfoOf<TOverusedWordsLstBxHintWindow, THintWindow>("TOverusedWordsLstBxHintWindow");
  return info;
}

TOverusedHintItem& OverusedHintItem() {
  // One shared record carries the hint's contents from ItemHint, which fills it, to the hint
  // window, which measures and paints from it. A later hint overwrites the earlier one.
  static TOverusedHintItem item;
  return item;
}

TRect TOverusedWordsLstBxHintWindow::CalcHintRect(int32_t, std::u16string&) {
  // The size was already worked out in ItemHint with the list's own font, so the width limit and
  // the text passed in are ignored.
  const TOverusedHintItem& item = OverusedHintItem();
  return TRect{0, 0, item.Width, item.Height};
}

void TOverusedWordsLstBxHintWindow::Paint() {
  const TOverusedHintItem& item = OverusedHintItem();
  TControlCanvas& canvas = Canvas();
  canvas.Brush().ApplyColor(clInfoBk);
  canvas.FillRectangle(TRect{0, 0, Width(), Height()});
  // The count is drawn in bold and flush right, so the bold style must be set before its width is
  // measured. The item's text follows in the normal style, red if unwanted. ItemHint adds 25
  // pixels to the two text widths: 5 go to the left, 4 to the right and 16 between them.
  canvas.Font().ApplyFaceName("Arial");
  canvas.Font().ApplyPointSize(item.PointSize);
  canvas.Font().ApplyStyleBits(1);
  canvas.Font().ApplyColor(clInfoText);
  const int32_t countWidth = canvas.MeasureTextWidth(item.Count);
  canvas.TextOutAnsi(Width() - kOwMargin - countWidth, 1, item.Count);
  canvas.Font().ApplyStyleBits(0);
  canvas.Font().ApplyColor(item.Unwanted ? kOwRed : clInfoText);
  canvas.TextOutAnsi(5, 1, item.Text);
}

// ---- The window ----

TOverusedWordsForm::TOverusedWordsForm(TComponent* owner) : TFormEx(owner) {
  // Builds all controls in code, with the form as their owner. Hooks is still unassigned here, so
  // nothing in the constructor can reach a document.
  SetCaption("Overused Words");
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  SetHelpContext(20020);
  SetClientSize(529, 178);
  Pages = PlaceControl<TPageControl>(this, this, 8, 8, 420, 162);
  auto sheet = [this](const char* caption) {
    auto* s = new TTabSheet(this);
    s->SetCaption(caption);
    s->SetPageControl(Pages);
    return s;
  };
  RepetitionsSheet = sheet(" Repetitions ");
  FrequenciesSheet = sheet(" Frequencies ");
  SentencesSheet = sheet("Overlong Sentences");
  Pages->SetActivePage(RepetitionsSheet);
  // Attached after the first page is chosen, so that choice cannot run PageChange while the
  // controls are still being made.
  Pages->OnChange = [this](TControl* s) { PageChange(s); };
  auto button = [this](TWinControl* parent, int32_t left, int32_t top, int32_t width, const char* caption) {
    return PlaceControl<TButton>(this, parent, left, top, width, 23, caption);
  };
  // Makes a whole-number edit with arrows, limited to min..max. The ranges given here must agree
  // with the clamps at the end of the constructor.
  auto number = [this](TWinControl* parent, int32_t left, int32_t top, int32_t min, int32_t max) {
    auto* edit = new TUpDownEdit(this);
    edit->SetNrOfDigitsAfterSeparator(0);
    edit->Min = min;
    edit->Max = max;
    edit->Increment = 1;
    edit->SetBounds(left, top, 60, 21);
    edit->SetParent(parent);
    edit->AttachUpDown();
    return edit;
  };

  // Repetitions.
  TTabSheet* page = RepetitionsSheet;
  InflectChkBx = PlaceControl<TCheckBox>(this, page, 8, 8, 200, 19, "Report in&flected forms");
  InflectChkBx->OnClick = [this](TControl* s) { InflectChkBxClick(s); };
  InflectBtn = button(page, 212, 6, 80, "&Custom...");
  InflectBtn->Tag = kOwInflectedTag;
  InflectBtn->OnClick = [this](TControl*) { WordlistBtnClick(kOwInflectedTag); };
  HomophoneChkBx = PlaceControl<TCheckBox>(this, page, 8, 36, 200, 19, "Report &homophones");
  HomophoneChkBx->OnClick = [this](TControl* s) { InflectChkBxClick(s); };
  HomophoneBtn = button(page, 212, 34, 80, "C&ustom...");
  HomophoneBtn->Tag = kOwHomophonesTag;
  HomophoneBtn->OnClick = [this](TControl*) { WordlistBtnClick(kOwHomophonesTag); };
  DistanceEdt = number(page, 150, 66, 1, 500);
  auto* distanceLbl = PlaceLabel(this, page, 8, 60, "Ign&ore repetitions\rseparated by at least", DistanceEdt);
  distanceLbl->SetAutoSize(false);
  distanceLbl->SetBounds(8, 60, 140, 30);
  PlaceLabel(this, page, 232, 69, "words");  // after the edit and its arrows
  // A valid distance is stored as soon as it changes, with no button to confirm it. The
  // refreshing_ test keeps values set by code from being written back as if the user had typed
  // them.
  DistanceEdt->OnValueChanged = [this](TControl*) {
    if (!refreshing_ && DistanceEdt->IsValid()) Options().OverusedWords.MinDistance = DistanceEdt->Value();
  };
  PrevBtn = button(page, 310, 6, 90, "&Previous");
  PrevBtn->OnClick = [this](TControl*) { FindWordBtnClick(false); };
  NextBtn = button(page, 310, 34, 90, "&Next");
  NextBtn->SetDefault(true);
  NextBtn->OnClick = [this](TControl*) { FindWordBtnClick(true); };
  IgnoreBtn = button(page, 310, 62, 90, "Always &Ignore");
  IgnoreBtn->OnClick = [this](TControl* s) { IgnoreBtnClick(s); };
  IgnoredBtn = button(page, 8, 100, 130, "Words to I&gnore...");
  IgnoredBtn->Tag = kOwIgnoreTag;
  IgnoredBtn->OnClick = [this](TControl*) { WordlistBtnClick(kOwIgnoreTag); };

  // Frequencies.
  page = FrequenciesSheet;
  // The list, the toggles above its right end and the "+" and "-" buttons above its left end;
  // the buttons' column as wide as its longest caption needs.
  constexpr int32_t kListRight = 230;
  WordLstBx = PlaceControl<TOverusedWordsListBox>(this, page, 8, 50, kListRight - 8, 80);
  PlaceLabel(this, page, 8, 6, "&Words && phrases:", WordLstBx);
  WordLstBx->SetStyle(lbOwnerDrawFixed);
  WordLstBx->SetItemHeight(16);
  WordLstBx->Font().ApplyFaceName("Arial");
  WordLstBx->OnDrawItem = [this](TControl* s, int32_t i, const TRect& r, TOwnerDrawState st) { WordLstBxDrawItem(s, i, r, st); };
  WordLstBx->OnClick = [this](TControl*) { RefreshControls(); };
  WordLstBx->OnDblClick = [this](TControl* s) { SelAllBtnClick(s); };
  // A blank placeholder: ItemHint replaces it with the text of the row under the cursor when that
  // row needs a hint.
  WordLstBx->SetHint(" ");
  WordLstBx->OnItemHint = [this](THintInfo& info) { return ItemHint(info); };
  ListMenu = new TPopupMenu(this);
  auto* send = new TMenuItem(this);
  send->SetCaption("Send to &Clipboard");
  send->OnClick = [this](TComponent*) { SendToClipboard(); };
  ListMenu->Items()->Add(send);
  WordLstBx->SetPopupMenu(ListMenu);
  // Lies over the same rectangle as the list. RefreshControls shows one or the other, depending on
  // List.Aborted.
  AbortedPanel = PlaceControl<TPanel>(this, page, 8, 50, kListRight - 8, 80);
  auto* aborted = PlaceLabel(this, AbortedPanel, 8, 8, "Operation aborted by user.");
  aborted->Font().ApplyStyleBits(1);
  ResumeBtn = PlaceControl<TButton>(this, AbortedPanel, 8, 32, 80, 23, "Resume");
  ResumeBtn->OnClick = [this](TControl* s) { ResumeBtnClick(s); };
  AbortedPanel->SetVisible(false);
  static const char* const kToggleHints[6] = {"Sort in alphabetical order", "Sort by frequency",
                                              "Bring unwanted words to top", "Group inflected forms",
                                              "Report numerals", "Report phrases"};
  static const char* const kToggleCaptions[6] = {"A", "#", "!", "G", "1", "P"};
  // Packs the six 22-pixel buttons up to the list's right edge: the first starts at 230 - 6 * 22 =
  // 98 and the last at 208, ending at 230. The index i links caption, hint, the case in
  // ToggleClick and the entry in the states array of RefreshControls, so all of them must keep the
  // same order.
  for (int32_t i = 0; i < 6; ++i) {
    auto* toggle = new TSpeedButton(this);
    toggle->SetBounds(kListRight - (6 - i) * 22, 26, 22, 22);
    toggle->SetCaption(kToggleCaptions[i]);
    toggle->SetHint(kToggleHints[i]);
    toggle->Ungrouped = true;
    toggle->SetParent(page);
    toggle->OnClick = [this, i](TControl*) { ToggleClick(i); };
    Toggles[i] = toggle;
  }
  PrevOccurBtn = button(page, kListRight + 8, 6, 170, "&Previous Occurence");
  PrevOccurBtn->OnClick = [this](TControl*) { OccurrenceBtnClick(false); };
  NextOccurBtn = button(page, kListRight + 8, 32, 170, "&Next Occurence");
  NextOccurBtn->OnClick = [this](TControl*) { OccurrenceBtnClick(true); };
  SelAllBtn = button(page, kListRight + 8, 58, 170, "Select &All Occurences");
  SelAllBtn->OnClick = [this](TControl* s) { SelAllBtnClick(s); };
  UnwantedBtn = button(page, kListRight + 8, 84, 170, "&Unwanted Words && Phrases...");
  UnwantedBtn->OnClick = [this](TControl* s) { UnwantedBtnClick(s); };
  AddToUnwantedBtn = button(page, 8, 22, 24, "+");
  AddToUnwantedBtn->SetHint("Add highlighted item to Unwanted Words & Phrases");
  AddToUnwantedBtn->OnClick = [this](TControl*) { UnwantedChange(true); };
  RmvFromUnwantedBtn = button(page, 34, 22, 24, "\x96");  // an en dash in the 8-bit code page
  RmvFromUnwantedBtn->SetHint("Remove highlighted item from Unwanted Words & Phrases");
  RmvFromUnwantedBtn->OnClick = [this](TControl*) { UnwantedChange(false); };
  for (TButton* b : {AddToUnwantedBtn, RmvFromUnwantedBtn}) {
    b->Font().ApplyFaceName("Times New Roman");
    b->Font().ApplyPointSize(16);
    b->SetBounds(b->Left(), b->Top(), b->Width(), 28);  // the 16-point sign's height
  }

  // Overlong sentences.
  page = SentencesSheet;
  SentSizeEdt = number(page, 130, 10, 2, 500);
  PlaceLabel(this, page, 8, 13, "&Sentences of at least", SentSizeEdt);
  PlaceLabel(this, page, 212, 13, "words are overlong");
  SentSizeEdt->OnValueChanged = [this](TControl*) {
    if (!refreshing_ && SentSizeEdt->IsValid()) Options().OverusedWords.SentSize = SentSizeEdt->Value();
  };
  SentPrevBtn = button(page, 326, 6, 80, "&Previous");
  SentPrevBtn->OnClick = [this](TControl*) { SentenceBtnClick(false); };
  SentNextBtn = button(page, 326, 34, 80, "&Next");
  SentNextBtn->SetDefault(true);
  SentNextBtn->OnClick = [this](TControl*) { SentenceBtnClick(true); };

  CloseBtn = PlaceControl<TButton>(this, this, 440, 30, 80, 23, "Close");
  CloseBtn->SetCancel(true);
  CloseBtn->OnClick = [this](TControl*) { Close(); };

  // Stored options may lie outside what the edits accept, so they are clamped for display: a
  // stored sentence size of 0 shows as 2. With refreshing_ set, the clamped value is not saved
  // over the option.
  const TOverusedWordsOptions& options = Options().OverusedWords;
  refreshing_ = true;
  DistanceEdt->SetValue(std::clamp(options.MinDistance, 1, 500));
  SentSizeEdt->SetValue(std::clamp(options.SentSize, 2, 500));
  refreshing_ = false;
  RefreshControls();
}

// Asks the hook afresh each time instead of keeping a pointer, since the active document can
// change while the window stays open. The result may be null, so callers test it.
TDoc* TOverusedWordsForm::Doc() const { return Hooks.ActiveDoc ? Hooks.ActiveDoc() : nullptr; }

void TOverusedWordsForm::RefreshControls() {
  // Marks the changes below as made by code. InflectChkBxClick reads both check boxes at once, so
  // if setting the first raised a click, the second box's old state would otherwise overwrite its
  // option.
  refreshing_ = true;
  const TOverusedWordsOptions& options = Options().OverusedWords;
  InflectChkBx->SetChecked(options.ReportInflected);
  InflectBtn->SetEnabled(options.ReportInflected);
  HomophoneChkBx->SetChecked(options.ReportHomophones);
  HomophoneBtn->SetEnabled(options.ReportHomophones);
  TDoc* doc = Doc();
  IgnoreBtn->SetEnabled(doc && RepetitionHighlighted(*doc));
  // The first two entries are opposite views of the single flag AlphaSort, so exactly one of those
  // buttons is down. Setting every button from the options also overrides whatever the click
  // itself did to its look.
  const bool states[6] = {options.AlphaSort, !options.AlphaSort, options.BringUnwantedToTop,
                          options.GroupInflected, options.ReportNumerals, options.ReportPhrases};
  for (int32_t i = 0; i < 6; ++i) Toggles[i]->SetDown(states[i]);
  AbortedPanel->SetBounds(WordLstBx->Left(), WordLstBx->Top(), WordLstBx->Width(), WordLstBx->Height());
  const bool aborted = List.Aborted;
  AbortedPanel->SetVisible(aborted);
  WordLstBx->SetVisible(!aborted);
  const bool items = !aborted && !List.Items.empty();
  PrevOccurBtn->SetEnabled(items);
  NextOccurBtn->SetEnabled(items);
  SelAllBtn->SetEnabled(items);
  UnwantedBtn->SetEnabled(!aborted);
  // The list box gives a negative index when nothing is selected, and both bounds are checked
  // before List.Items is indexed. The plus and minus buttons are enabled in turn: one to add an
  // item that is not unwanted, the other to remove one that is.
  const int32_t selected = WordLstBx->GetItemIndex();
  const bool chosen = items && selected >= 0 && selected < static_cast<int32_t>(List.Items.size());
  bool unwanted = false;
  if (chosen && doc)
    // The unwanted words are the document's dominant language's (as the change keeps them).
    unwanted = ItemHasUnwantedWord(List.Items[static_cast<size_t>(selected)],
                                   OverusedWordsData(static_cast<uint32_t>(std::max(DominantLanguage(*doc), 0))));
  AddToUnwantedBtn->SetEnabled(chosen && !unwanted);
  RmvFromUnwantedBtn->SetEnabled(chosen && unwanted);
  refreshing_ = false;
}

// Rows go in exactly the order of List.Items, which is what lets other methods use the row number
// as an index. The selection is set last, once the rows it refers to exist.
void TOverusedWordsForm::FillList() {
  TStringList texts;
  for (const TFrequencyItem& item : List.Items) texts.Add(item.Text);
  WordLstBx->SetItems(&texts);
  WordLstBx->SetItemIndex(List.Selected);
}

// Brings List up to date and shows it. With keep false the escape hook is registered and waiting
// messages are handled first, so the window can repaint before the work begins; a change of sort
// order passes keep as true and skips both. Without a document the list is simply emptied.
void TOverusedWordsForm::BuildList(bool keep) {
  TDoc* doc = Doc();
  if (!doc) {
    List = TFrequencyList();
    FillList();
    RefreshControls();
    return;
  }
  if (!keep && Hooks.RegisterEscapeKey) Hooks.RegisterEscapeKey();
  if (!keep)
    if (TApp* app = Application()) app->ProcessMessages();
  // The current choice lives in the list box, so it is copied into List first. FillList then
  // selects whatever List.Selected holds after the build.
  List.Selected = WordLstBx->GetItemIndex();
  BuildFrequencyList(*doc, List, keep);
  FillList();
  RefreshControls();
}

void TOverusedWordsForm::InflectChkBxClick(TControl*) {
  if (refreshing_) return;
  // Serves both check boxes, so it stores the two states together. The refresh then enables or
  // disables the matching Custom buttons.
  TOverusedWordsOptions& options = Options().OverusedWords;
  options.ReportInflected = InflectChkBx->Checked();
  options.ReportHomophones = HomophoneChkBx->Checked();
  RefreshControls();
}

void TOverusedWordsForm::WordlistBtnClick(int32_t tag) {
  TDoc* doc = Doc();
  if (!doc) return;
  // The same language picks the data to edit and appears in the dialog's caption. The refresh runs
  // whether or not the edit was accepted.
  const uint32_t language = CurrentOverusedLanguage(*doc);
  EditOverusedWordList(OverusedWordsData(language), tag, language);
  RefreshControls();
}

void TOverusedWordsForm::FindWordBtnClick(bool next) {
  if (TDoc* doc = Doc()) FindRepetition(*doc, next ? odNext : odPrevious);
  RefreshControls();
}

void TOverusedWordsForm::IgnoreBtnClick(TControl*) {
  TDoc* doc = Doc();
  // A repetition is highlighted as two selected ranges, one for each word. Any other number of
  // ranges cannot make a pair, so nothing is done.
  if (!doc || !RepetitionHighlighted(*doc) || doc->Selection->Count() != 2) return;
  const uint32_t language = CurrentOverusedLanguage(*doc);
  // Joined as "first,second" in the order of the ranges, the same form that the editor for words
  // to ignore accepts. The lookup below keeps repeated clicks from storing a pair twice.
  const std::string pair =
      GetWordText(*doc, doc->Selection->Range(0), language) + "," + GetWordText(*doc, doc->Selection->Range(1), language);
  TOverusedWords_LangData& data = OverusedWordsData(language);
  if (data.IgnorePairs.IndexOf(pair) < 0) data.IgnorePairs.Add(pair);
  // Drops the highlight before RefreshControls runs, because that tests for a highlighted
  // repetition when it decides whether this button stays enabled.
  CollapseSelection(*doc, 0);
  if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
  RefreshControls();
}

void TOverusedWordsForm::WordLstBxDrawItem(TControl*, int32_t index, const TRect& rect, uint32_t state) {
  TControlCanvas& canvas = WordLstBx->Canvas();
  const bool selected = (state & win::ODS_SELECTED) != 0;
  // The background is filled before the range test, so a row with no matching item, or any row of
  // an aborted list, is still painted blank.
  canvas.Brush().ApplyColor(selected ? kOwSelectedBack : kOwWindowBack);
  canvas.FillRectangle(rect);
  if (List.Aborted || index < 0 || index >= static_cast<int32_t>(List.Items.size())) return;
  const TFrequencyItem& item = List.Items[static_cast<size_t>(index)];
  const std::string count = FormatThousands(item.Count);
  canvas.Font().ApplyStyleBits(1);
  // Measured while the font is bold, as the count is drawn; the normal style would give a
  // different width and spoil the right alignment.
  const int32_t countWidth = canvas.MeasureTextWidth(count);
  canvas.Font().ApplyColor(selected ? kOwSelectedText : kOwWindowText);
  canvas.TextOutAnsi(rect.Right - kOwMargin - countWidth, rect.Top + 1, count);
  canvas.Font().ApplyStyleBits(0);
  canvas.Font().ApplyColor(item.Unwanted && !selected ? kOwRed : selected ? kOwSelectedText : kOwWindowText);
  // What is left for the text after the count, the gap and both margins: a 200-pixel row with a
  // 20-pixel count leaves 200 - 4 - 20 - 15 - 4 = 157. Longer text loses characters from its end
  // until it fits with the dots added; at worst only the dots remain.
  const int32_t room = rect.Width() - kOwMargin - countWidth - kOwGap - kOwMargin;
  std::string text = item.Text;
  if (canvas.MeasureTextWidth(text) > room) {
    while (!text.empty() && canvas.MeasureTextWidth(text + "...") > room) text.pop_back();
    text += "...";
  }
  canvas.TextOutAnsi(rect.Left + kOwMargin, rect.Top + 1, text);
}

void TOverusedWordsForm::SendToClipboard() {
  TDoc* doc = Doc();
  const std::string text = FrequencyListText(List);
  // The document's default language picks the code page for the conversion to Unicode. 1252 is
  // used when there is no document or when the language has no code page of its own, reported as
  // 0.
  const uint32_t page = doc ? LocaleAnsiCodePage(static_cast<uint32_t>(doc->DefaultLanguage)) : 1252;
  const std::u16string wide = AnsiToWideInCodePage(text, page ? page : 1252);
  clip::IClipboard& board = clip::Clipboard();
  const clip::TClipOwner owner{};
  if (!board.Open(owner)) return;
  board.Empty();
  // Clipboard text must end in a null character, so one more unit is copied than the string's
  // length: two characters take (2 + 1) * 2 = 6 bytes. The narrow copy gets its terminator the
  // same way below.
  std::string unicode(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(char16_t));
  board.SetData(clip::CF_UNICODETEXT, clip::TClipData::FromString(unicode));
  std::string narrow = text;
  narrow.push_back('\0');
  board.SetData(clip::CF_TEXT, clip::TClipData::FromString(narrow));
  board.Close();
}

void TOverusedWordsForm::ResumeBtnClick(TControl*) {
  // The flag is cleared first, since a set flag keeps the panel over the list and the occurrence
  // buttons disabled.
  List.Aborted = false;
  List.Doc = nullptr;  // built again from the start
  BuildList(false);
}

void TOverusedWordsForm::OccurrenceBtnClick(bool next) {
  TDoc* doc = Doc();
  const int32_t selected = WordLstBx->GetItemIndex();
  if (!doc || selected < 0 || selected >= static_cast<int32_t>(List.Items.size())) return;
  // Header or footer editing is left before the caret is read below, so the search starts from the
  // caret as it stands afterwards.
  if (doc->IsHeaderFooterEdited() && Hooks.LeaveHeaderFooter) Hooks.LeaveHeaderFooter(*doc);
  const std::vector<TWordRecord>& records = List.Items[static_cast<size_t>(selected)].Records;
  const int32_t at = OccurrenceFrom(records, doc->Caret, next);
  if (at < 0) return;
  const TWordRecord& r = records[static_cast<size_t>(at)];
  SetSelection(*doc, r.Par, r.Start, r.Par, r.End, 0);
  // The caret goes to the start of the word, not its end, because OccurrenceFrom compares starts
  // and skips the one at the caret.
  doc->Caret = DocPosAt(r.Par, r.Start);
  if (IEditView* view = EditView()) view->ScrollToCaret(*doc, csNormal);
  if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
}

void TOverusedWordsForm::SelAllBtnClick(TControl*) {
  TDoc* doc = Doc();
  const int32_t selected = WordLstBx->GetItemIndex();
  if (!doc || selected < 0 || selected >= static_cast<int32_t>(List.Items.size())) return;
  const std::vector<TWordRecord>& records = List.Items[static_cast<size_t>(selected)].Records;
  if (records.empty()) return;
  // The first record replaces the old selection and the others are inserted behind it at their own
  // index, so range i belongs to record i. Three records give one SetSelection and inserts at 1
  // and 2. A double click on a row comes here too.
  SetSelection(*doc, records[0].Par, records[0].Start, records[0].Par, records[0].End, 0);
  for (size_t i = 1; i < records.size(); ++i)
    doc->Selection->Insert(static_cast<int32_t>(i),
                           TDocRange{DocPosAt(records[i].Par, records[i].Start), DocPosAt(records[i].Par, records[i].End)});
  doc->Caret = DocPosAt(records[0].Par, records[0].Start);
  if (IEditView* view = EditView()) {
    view->RecomputeFormats(*doc);
    view->ScrollToCaret(*doc, csNormal);
  }
  if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
}

void TOverusedWordsForm::UnwantedBtnClick(TControl*) {
  TDoc* doc = Doc();
  if (!doc) return;
  const auto language = static_cast<uint32_t>(doc->DefaultLanguage);
  if (!EditOverusedWordList(OverusedWordsData(language), kOwUnwantedTag, language)) return;
  // Reached only after the dialog is accepted. The document's tables are marked stale and List is
  // cut loose from its document before BuildList, so the new unwanted words take part in a fresh
  // count.
  doc->TableSerial = 0x80000000u;
  if (Hooks.MarkTablesStale) Hooks.MarkTablesStale();
  List.Doc = nullptr;
  BuildList(false);
}

void TOverusedWordsForm::UnwantedChange(bool add) {
  TDoc* doc = Doc();
  const int32_t selected = WordLstBx->GetItemIndex();
  if (!doc || selected < 0 || selected >= static_cast<int32_t>(List.Items.size())) return;
  SetItemUnwanted(*doc, List, selected, add);
  FillList();
  // Keeps the highlight on the same row, not the same item, as the change may move or remove
  // items. If row 7 was selected and 7 items remain, row 6 is taken; an empty list gives -1, which
  // is no selection.
  WordLstBx->SetItemIndex(std::min(selected, static_cast<int32_t>(List.Items.size()) - 1));
  RefreshControls();
}

void TOverusedWordsForm::ToggleClick(int32_t toggle) {
  TOverusedWordsOptions& options = Options().OverusedWords;
  // The two sort buttons set a fixed value, so clicking the one already down changes nothing; the
  // other four flip their option. An unknown number returns before any rebuild.
  switch (toggle) {
    case otAlpha:
      options.AlphaSort = true;
      break;
    case otFrequency:
      options.AlphaSort = false;
      break;
    case otUnwantedTop:
      options.BringUnwantedToTop = !options.BringUnwantedToTop;
      break;
    case otGroupInflected:
      options.GroupInflected = !options.GroupInflected;
      break;
    case otNumerals:
      options.ReportNumerals = !options.ReportNumerals;
      break;
    case otPhrases:
      options.ReportPhrases = !options.ReportPhrases;
      break;
    default:
      return;
  }
  // A new sort order alters only the arrangement of the items, so keep is true for those two. The
  // other toggles start a full build.
  BuildList(toggle == otAlpha || toggle == otFrequency);
}

void TOverusedWordsForm::SentenceBtnClick(bool next) {
  if (TDoc* doc = Doc()) FindOverlongSentence(*doc, next ? odNext : odPrevious);
  RefreshControls();
}

void TOverusedWordsForm::PageChange(TControl*) {
  // The frequencies are built when their page is opened, so users of the other pages do not wait
  // for it. BuildList refreshes the controls itself; the call below covers the other pages.
  if (Pages->ActivePage() == FrequenciesSheet) BuildList(false);
  RefreshControls();
}

bool TOverusedWordsForm::ItemHint(THintInfo& info) {
  if (List.Aborted) return false;
  const int32_t index = WordLstBx->ItemAtPos(info.CursorPos);
  if (index < 0 || index >= static_cast<int32_t>(List.Items.size())) return false;
  const TFrequencyItem& item = List.Items[static_cast<size_t>(index)];
  TControlCanvas& canvas = WordLstBx->Canvas();
  const std::string count = FormatThousands(item.Count);
  // Both widths are measured in the style the row is drawn with, normal for the text and bold for
  // the count, and the canvas is then put back to normal.
  canvas.Font().ApplyStyleBits(0);
  const int32_t textWidth = canvas.MeasureTextWidth(item.Text);
  canvas.Font().ApplyStyleBits(1);
  const int32_t countWidth = canvas.MeasureTextWidth(count);
  canvas.Font().ApplyStyleBits(0);
  const TRect row = WordLstBx->GetItemRect(index);
  // No hint if text, count and gap fit across the list: widths of 160 and 30 need 205 pixels. When
  // they do not fit, the hint window gets 10 pixels more than that sum.
  if (textWidth + countWidth + kOwGap <= WordLstBx->GetClientWidth()) return false;
  TOverusedHintItem& hint = OverusedHintItem();
  hint.Text = item.Text;
  hint.Count = count;
  hint.Unwanted = item.Unwanted;
  hint.Width = textWidth + 10 + countWidth + kOwGap;
  hint.Height = row.Height() + 2;
  hint.PointSize = WordLstBx->Font().PointSize();
  // The position must be in screen coordinates. Starting just left of and above the row, the hint
  // covers it and reads as the row at full length.
  const TPoint origin = WordLstBx->ClientToScreen(TPoint{-2, row.Top - 1});
  info.HintWindowClass = &TOverusedWordsLstBxHintWindow::StaticClass();
  info.HintPos = origin;
  info.HintStr = Utf8ToWide(item.Text.empty() ? std::string(" ") : item.Text);
  info.HintData = index + 1;
  // A non-zero timeout has the hint asked for again, so it can follow the cursor from row to row.
  info.ReshowTimeout = 100;
  return true;
}

void TOverusedWordsForm::WndProc(TMessageRecord& message) {
  if (message.Msg == win::WM_ACTIVATE) {
    // The low word of WParam is zero when the window loses activation. On gaining it the
    // frequencies are rebuilt, as the text may have been edited meanwhile, but an aborted list
    // waits for the Resume button. Pages is tested because messages can arrive before the
    // constructor has made it.
    if ((message.WParam & 0xFFFF) != 0) {
      if (Pages && Pages->ActivePage() == FrequenciesSheet && !List.Aborted) BuildList(false);
    } else if (Hooks.ClearStatus) {
      Hooks.ClearStatus();
    }
  }
  TFormEx::WndProc(message);
}

// ---- The one window ----

void ShowOverusedWordsForm(const TOverusedWordsHooks& hooks) {
  // Creates the window on the first call and reuses it afterwards. The hooks are taken only at
  // creation, so later calls keep the first set until the window is freed.
  auto& slot = OwFormSlot();
  if (!slot) {
    slot = std::make_unique<TOverusedWordsForm>(nullptr);
    slot->Hooks = hooks;
    const TOverusedWordsOptions& options = Options().OverusedWords;
    // kIntMin in either coordinate means that no position is stored, and the window is then
    // centred. A stored position keeps the size set by the constructor.
    if (options.Left != kIntMin && options.Top != kIntMin)
      slot->SetBounds(options.Left, options.Top, slot->Width(), slot->Height());
    else
      slot->SetPosition(poScreenCenter);
    // The callback captures nothing and looks the window up on each call, so it holds no pointer
    // that could outlive the form.
    OptionsHolder().Program().GetOverusedWordsWindowPos = [](int32_t& x, int32_t& y) {
      return OverusedWordsWindowPos(x, y);
    };
  }
  slot->Show();
  // Needed even for an existing window, since the options or the active document may have changed
  // while it was hidden; for a new one it is the first refresh with Hooks in place.
  slot->RefreshControls();
}

TOverusedWordsForm* OverusedWordsForm() { return OwFormSlot().get(); }

void HideOverusedWordsForm() {
  // Hiding keeps the form with its list and active page for the next show; FreeOverusedWordsForm
  // is what destroys it.
  if (TOverusedWordsForm* form = OverusedWordsForm(); form && form->Visible()) form->Hide();
}

void FreeOverusedWordsForm() {
  auto& slot = OwFormSlot();
  if (!slot) return;
  // The position has to be read while the form still exists, since OverusedWordsWindowPos looks in
  // the same slot that is reset at the end. The callback is detached before that reset as well.
  int32_t x = 0, y = 0;
  if (OverusedWordsWindowPos(x, y)) {
    Options().OverusedWords.Left = x;
    Options().OverusedWords.Top = y;
  }
  if (OptionsHolderExists()) OptionsHolder().Program().GetOverusedWordsWindowPos = nullptr;
  slot.reset();
}

void OverusedWordsStep(const TOverusedWordsHooks& hooks, int32_t kind, bool next) {
  // Showing first guarantees that the form exists, so the pointer below needs no test.
  ShowOverusedWordsForm(hooks);
  TOverusedWordsForm* form = OverusedWordsForm();
  // Kind 11 steps through overlong sentences and any other value through repetitions. The matching
  // page is brought up first, then the same handler runs as for that page's Previous and Next
  // buttons.
  if (kind == 11) {
    form->Pages->SetActivePage(form->SentencesSheet);
    form->SentenceBtnClick(next);
  } else {
    form->Pages->SetActivePage(form->RepetitionsSheet);
    form->FindWordBtnClick(next);
  }
}

bool OverusedWordsWindowPos(int32_t& x, int32_t& y) {
  // Returns false and leaves x and y untouched when there is no window, so callers must test the
  // result before using them. A hidden window still reports its position.
  TOverusedWordsForm* form = OverusedWordsForm();
  if (!form) return false;
  x = form->Left();
  y = form->Top();
  return true;
}

}  // namespace qv
