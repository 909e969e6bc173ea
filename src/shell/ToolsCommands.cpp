// The Tools rows of the File and Tools handler and the document-project commands: settings
// and customisation dialogs, document properties, page settings and orientation, the clip
// history, statistics, spelling from the context menu, AutoCorrect, hyphenation, the
// thesaurus, envelopes, favourites, and new, open, save and close of document projects.
#include <algorithm>
#include <filesystem>
#include <memory>

#include "document/content/FieldUpdate.h"
#include "document/editing/Clipboard.h"
#include "document/editing/DocActions.h"
#include "document/editing/DocStatistics.h"
#include "document/editing/EditServices.h"
#include "document/editing/SectionActions.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/model/DocFlags.h"
#include "document/model/Document.h"
#include "document/structure/Selection.h"
#include "docwindow/DocForm.h"
#include "formats/rtf/SaveCommands.h"
#include "formats/web/Ebook.h"
#include "foundation/EventSounds.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatText.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/FileUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "framework/CommonDialogs.h"
#include "framework/Forms.h"
#include "generated/CommandIds.h"
#include "shell/CommandCallbacks.h"
#include "shell/CommandTable.h"
#include "shell/DocDispatcher.h"
#include "shell/EditFileCommands.h"
#include "shell/HotKeyManager.h"
#include "shell/MainForm.h"
#include "proofing/SpellRuns.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Thesaurus.h"
#include "proofing/WordTest.h"
#include "document/layout/Caret.h"

namespace qv {

namespace {

constexpr int32_t kToolsSoundSave = 2060;

// Gives the file name without its folder and last extension, so "C:/Work/Plan B.prj" shows as
// "Plan B" in the questions about the project.
std::string ProjectDisplayName(const std::string& file) {
  return std::filesystem::path(file).stem().string();
}

// Without a dispatcher the answer is false, so callers then treat the document as an ordinary one.
bool IsClipBankDoc(const TDoc& doc) {
  TDocDispatcher* dispatcher = GetDocDispatcher();
  return dispatcher && dispatcher->IsClipBank(doc);
}

// The language of the current character format, or the caret's when that is mixed.
int32_t CurrentLanguage(TDoc& doc) {
  const int32_t lang = doc.CurrentCharFormat[caLanguage];
  return lang != kMixed ? lang : LanguageAtCaret(doc);
}

// Every value of the setup unchanged (0x80000000); the one-byte flags 0.
void FillPageSetupUnchanged(TPageSetup& setup) {
  // The reset must come before the loop: it zeroes the flags and the measures alike, and run
  // afterwards it would wipe out the kMixed marks.
  setup = TPageSetup{};
  for (int32_t* value : {&setup.PageWidth, &setup.PageHeight, &setup.MarginLeft, &setup.MarginRight,
                         &setup.MarginTop, &setup.MarginBottom, &setup.HeaderDistance, &setup.FooterDistance,
                         &setup.TextWidth})
    *value = kMixed;
}

// Builds a separate copy of the four settings. Commands 870 and 875 change the copy and hand it
// back through ChangeHyphenationOptions or HyphenateDocument, so a dialog that is left without a
// result of 0 or 2 changes nothing in the document.
THyphenationOptions DocumentHyphenation(const TDoc& doc) {
  THyphenationOptions options;
  options.AutoHyphenate = doc.AutoHyphenate;
  options.HyphenateCaps = doc.HyphenateCaps;
  options.Zone = doc.HyphenationZone;
  options.ConsecutiveLimit = doc.HyphenationLimit;
  return options;
}

// Called after the current project has been set, renamed or dropped; without a main form there is
// no caption to renew and the call does nothing.
void RenewProjectCaption() {
  if (TMainForm* form = GetMainForm()) form->UpdateProjectCaption();
}

// 1313: every open document that needs saving (the clip bank's aside), in list order, then
// the project file; the first failure ends it.
bool SaveDocumentProject() {
  TDocDispatcher* dispatcher = GetDocDispatcher();
  if (!dispatcher || !dispatcher->CurrentProject()) return false;
  // The loop walks a copy of the list, so a change to the dispatcher's list during a save cannot
  // invalidate the iteration.
  for (TDoc* doc : std::vector<TDoc*>(dispatcher->Documents)) {
    if (IsClipBankDoc(*doc) || !doc->NeedsSaving()) continue;
    // Any result but srSaved stops here, before the project file is written. Documents saved
    // earlier in the loop stay saved.
    if (Save(*doc) != srSaved) return false;
  }
  return dispatcher->CurrentProject()->Save(dispatcher->CurrentProject()->FileName);
}

// The name is asked for first, so cancelling the file dialog leaves the open project untouched.
// Only then is the old project closed and the new one put in its place.
void NewDocumentProject(TCommandManager& manager) {
  TDocDispatcher* dispatcher = GetDocDispatcher();
  if (!dispatcher) return;
  std::string file = (std::filesystem::path(DefaultDocumentFolder(Options())) / "New project").string();
  if (!FileCommandServices().ChooseProjectFile(true, file)) return;
  // Command 1315 leads to CloseDocumentProject(true), which offers to save the old project and
  // closes its documents. With no project open it returns at once and the open documents stay.
  manager.ExecuteCommand(1315);
  // A project that is still current means that the question was cancelled or a save failed; the
  // chosen name is then dropped and no new project is made.
  if (dispatcher->CurrentProject()) return;
  auto project = std::make_unique<TDocProject>();
  project->FileName = file;
  dispatcher->SetCurrentProject(std::move(project));
  RenewProjectCaption();
}

void SaveDocumentProjectAs(TCommandManager& manager) {
  TDocDispatcher* dispatcher = GetDocDispatcher();
  if (!dispatcher || !dispatcher->CurrentProject()) return;
  std::string file = dispatcher->CurrentProject()->FileName;
  if (!FileCommandServices().ChooseProjectFile(true, file)) return;
  // Names that differ at most in letter case count as the same file, and the command ends with
  // nothing written.
  if (SameTextNoCase(file, dispatcher->CurrentProject()->FileName)) return;
  // The name has to change before command 1313 runs, because SaveDocumentProject writes to
  // whatever FileName the project holds at that moment.
  dispatcher->CurrentProject()->FileName = file;
  manager.ExecuteCommand(1313);
  RenewProjectCaption();
}

// 1260: the project's file or the document's, by the question when a project is open.
bool AddActiveToFavorites(TDoc* doc) {
  // The result becomes the refresh flag of RunToolsCommand: false when the user cancels or the
  // document is refused, true otherwise, also when there is no document to add.
  TDocDispatcher* dispatcher = GetDocDispatcher();
  TDocProject* project = dispatcher ? dispatcher->CurrentProject() : nullptr;
  bool documentItself = true;
  if (project) {
    const std::string text = FormatText(
        "Would you like to add the active document project \"%s\" to your Quorvane Favorites?\r\r"
        "If you click \"No\", only the active document (\"%s\") will be added to your Quorvane Favorites.",
        {ProjectDisplayName(project->FileName), doc ? doc->FileName : std::string()});
    const int32_t answer =
        ShowMessageBox(text, mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbCancel));
    if (answer == mrCancel) return false;
    // "Yes" adds the project file and skips the tests on the document below; "No" falls through to
    // them, just as when no project is open.
    if (answer == mrYes) {
      FileCommandServices().AddToFavorites(project->FileName);
      return true;
    }
  }
  if (!doc) return true;
  if (documentItself && IsClipBankDoc(*doc)) {
    ShowMessageBox("The Ravovi Rora cannot be added to Favorites.", mkInformation, MsgButtonBit(mbOK));
    return false;
  }
  // Both tests are needed to be sure of a file on disk: a document may have no name at all, or
  // carry a name while still flagged as untitled.
  if (doc->FileName.empty() || doc->Flag(dfUntitled)) {
    ShowMessageBox(
        "The active document is newly created, and doesn't have a corresponding file on a disk yet. "
        "It cannot be added to Favorites.",
        mkInformation, MsgButtonBit(mbOK));
    return false;
  }
  FileCommandServices().AddToFavorites(doc->FileName);
  return true;
}

// Characters that stand for an apostrophe in a looked-up word.
bool IsThesaurusApostrophe(char16_t c) {
  return c == u'\'' || c == u'`' || c == 0x2018 || c == 0x2019 || c == 0x00B4;
}

// The word at the caret for the thesaurus: the spelling's token at the caret (or just
// before it, with the caret at the word's end), else the plain word run.
TDocRange ThesaurusCaretWord(TDoc& doc) {
  TDocRange range{doc.Caret, doc.Caret};
  TSpellToken token = GetSpellWordAt(SpellcheckManager(), doc, doc.Caret);
  // The second try looks one position back. With "hello" at offsets 0 to 4 and the caret at 5, the
  // first call can miss the word and the second asks at 4. At offset 0 there is nothing before the
  // caret, so it is skipped.
  if (token.Length <= 0 && doc.Caret.Offset > 0)
    token = GetSpellWordAt(SpellcheckManager(), doc, TDocPos{doc.Caret.Par, doc.Caret.Offset - 1});
  if (token.Length > 0) return token.Range();
  const TDocRun word = doc.WordAt(doc.Caret);
  // Turns the start and length of the run into a range with an exclusive end: offset 3 and length
  // 4 give 3 to 7. A run of length 0 gives an empty range, which LookUpInThesaurus does not accept
  // for replacing.
  MakeDocRange(word.Pos.Par, word.Pos.Offset, word.Pos.Par, word.Pos.Offset + word.Length, range);
  return range;
}

// 880: the selected range (one paragraph, under 64 positions), or the word at the caret,
// looked up with its apostrophes plain; a choice replaces it in the looked-up text's case,
// with the apostrophe the word had.
void LookUpInThesaurus(TDoc& doc) {
  TDocRange range{};
  // Says whether a choice may replace the text. The lookup itself takes place either way, so a
  // selection that is too long or spans paragraphs still opens the thesaurus but leaves the
  // document unchanged.
  bool qualifies = false;
  if (doc.HasSelection()) {
    range = doc.Selection->Range(0);
    // Several ranges, a range over paragraphs or one of 64 positions or more fail here; 63 still
    // passes. Only the first range is looked up.
    qualifies = doc.Selection->Count() == 1 && range.Start.Par == range.End.Par &&
                range.End.Offset - range.Start.Offset < 64;
  } else {
    range = ThesaurusCaretWord(doc);
    const int32_t length = range.End.Offset - range.Start.Offset;
    qualifies = range.Start.Par == range.End.Par && length >= 1 && length <= 63;
  }
  // The text as the document has it (a range over paragraphs to the first one's end).
  const int32_t end = range.End.Par > range.Start.Par ? doc.ParLength(range.Start.Par) - 1 : range.End.Offset;
  // For a range that crosses paragraphs, starting at offset 10 in a paragraph of length 25, the
  // end is 24 and 14 positions are read, leaving out the paragraph's last one. The max keeps the
  // count from going below zero.
  std::u16string text = doc.RunTextW(TDocRun{range.Start, std::max(end - range.Start.Offset, 0)}, 0);
  char16_t apostrophe = 0;
  for (char16_t& c : text) {
    // Each replacement in this loop is one character for one, so the text keeps its length.
    if (c == 13) {
      c = u'-';
    } else if (IsThesaurusApostrophe(c)) {
      // Remembers the form the document uses so that it can be put back into the replacement; with
      // several different forms in the text the last one counts.
      apostrophe = c;
      c = u'\'';
    }
  }
  std::string result;
  bool chosen = false;
  {
    // The main window shows itself busy while the library's window is up.
    SpellRunUi().SetBusy(true);
    // The destructor ends the busy state when the block is left, also when the lookup throws; a
    // plain call after the lookup would be skipped by an exception.
    struct TThesaurusBusy {
      ~TThesaurusBusy() { SpellRunUi().SetBusy(false); }
    } busy;
    chosen = FileCommandServices().LookUpInThesaurus(WideToUtf8(text), qualifies, result);
  }
  if (!chosen || !qualifies) return;
  // Blanks around the choice are cut off: "  quick " has its first letter at 2 and its last at 6,
  // so five characters from 2 remain. A choice of blanks alone leaves the document as it is.
  const auto begin = result.find_first_not_of(' ');
  if (begin == std::string::npos || text.empty()) return;
  result = result.substr(begin, result.find_last_not_of(' ') - begin + 1);
  std::u16string replacement = Utf8ToWide(result);
  // Fits the choice to the case of the replaced text: "FAST" turns "quick" into "QUICK", and
  // "Fast" turns it into "Quick". A choice that has capitals of its own, such as "New York", is
  // not touched by the second branch.
  if (text == UpperCaseLocaleWide(text)) {
    replacement = UpperCaseLocaleWide(replacement);
  } else if (text.substr(0, 1) == UpperCaseLocaleWide(text.substr(0, 1)) &&
             replacement == LowerCaseLocaleWide(replacement)) {
    replacement = UpperCaseLocaleWide(replacement.substr(0, 1)) + replacement.substr(1);
  }
  // Undoes the plain apostrophes of the lookup: if the text had 0x2019, each ' in the choice
  // becomes 0x2019 again. Zero means the text had none, and the choice goes in as it came.
  if (apostrophe != 0)
    for (char16_t& c : replacement)
      if (c == u'\'') c = apostrophe;
  // The looked-up range becomes the sole selection so that the insertion takes its place; when the
  // word came from the caret, it had not been selected until now.
  doc.Selection->SetCount(1);
  doc.Selection->Range(0) = range;
  InsertTypedText(doc, Utf16Bytes(replacement), ifUnicode);
}

// The word of the spelling pop-up as the document has it.
std::u16string ContextWordText(TDoc& doc, const TSpellingContext& word) {
  // RangeText delivers UTF-8, while the spelling hooks are given UTF-16 words, hence the
  // conversion.
  return Utf8ToWide(doc.RangeText(word.Range));
}

// Sets the selection only and leaves the caret where it is; SpellcheckContextWord moves the caret
// itself afterwards.
void SelectContextRange(TDoc& doc, const TDocRange& range) {
  doc.Selection->SetCount(1);
  doc.Selection->Range(0) = range;
}

// Every open document's spelling marks are painted again.
void RepaintAllSpellMarks() {
  for (TDoc* doc : CommandShell().Documents()) doc->RepaintSpellMarks();
}

// 825: spellchecking as one types on or off; Vezur Oded needs it and follows it.
bool ToggleSpellAsYouType() {
  TOptions& options = Options();
  const bool on = (options.Spellcheck.Flags2 & kSpellAsYouType) != 0;
  // The question comes up only when the switch goes off while PowerType is on. Any answer but yes
  // returns before a single option has changed, and the false result keeps the caller from
  // refreshing.
  if (on && options.Edit.PowerType) {
    if (ShowOptionalMessage("Spellcheck-As-You-Type is required by the Quorvane Vezur Oded feature (Tools | Vezur "
                            "Oded). Disabling Spellcheck-As-You-Type will also disable Vezur Oded.\r\rDo you still "
                            "want to disable Spellcheck-As-You-Type?",
                            mkConfirmation, 40) != mrYes)
      return false;
    options.Edit.PowerType = false;
    // Records that PowerType went off as a consequence of this switch and not by the user's own
    // choice; only then does turning spellchecking on again offer to bring it back.
    options.Edit.PowerType_AutoDisabled = true;
  }
  options.Spellcheck.Flags2 ^= kSpellAsYouType;
  // Old check results are dropped before the repaint, so that the marks are not painted from
  // results gained under the former setting.
  if (ISpellHooks* hooks = SpellHooks()) hooks->InvalidateChecks();
  RepaintAllSpellMarks();
  // Reads the flag after the flip, so this is the switching-on case. An answer other than yes
  // leaves PowerType_AutoDisabled set, and the offer returns the next time the switch goes on.
  if ((options.Spellcheck.Flags2 & kSpellAsYouType) != 0 && options.Edit.PowerType_AutoDisabled &&
      ShowOptionalMessage("Spellcheck-As-You-Type is now enabled. Would you like to also enable the Quorvane Vezur "
                          "Oded feature (Tools | Vezur Oded)?",
                          mkConfirmation, 41) == mrYes) {
    options.Edit.PowerType = true;
    options.Edit.PowerType_AutoDisabled = false;
  }
  return true;
}

// 822: the pop-up's word checked in the Spellcheck dialog, the caret left at its start.
void SpellcheckContextWord(TDoc& doc, TCommandManager& manager) {
  // A copy, because the commands run below may renew the current spelling while the word's range
  // is still needed to place the caret.
  const TSpellingContext word = CurrentSpelling();
  SelectContextRange(doc, word.Range);
  manager.AddFlags(cmfSpellcheckOneWord);
  // The flag must be up only for this one run. The catch lowers it before passing the exception
  // on; otherwise later Spellcheck commands would still find it set.
  try {
    manager.ExecuteCommand(cmd::Spellcheck);
  } catch (...) {
    manager.RemoveFlags(cmfSpellcheckOneWord);
    throw;
  }
  manager.RemoveFlags(cmfSpellcheckOneWord);
  // Only the start of the word is used here: a correction may have changed the word's length, so
  // its old end no longer says where the word stops.
  SelectContextRange(doc, {word.Range.Start, word.Range.Start});
  MoveCaretTo(doc, word.Range.Start.Par, word.Range.Start.Offset, scCollapse, -1);
  // Runs after the one-word flag has been taken down, so the continued check starts without it
  // from the caret's new place.
  if (ISpellHooks* hooks = SpellHooks(); hooks && hooks->TakeContinueRequest()) manager.ExecuteCommand(cmd::Spellcheck);
}

// The language of the Vezur Oded commands: the current format's, else the language at the
// first selected range's start (the character after it).
int32_t PowerTypeLanguage(TDoc& doc) {
  const int32_t lang = doc.CurrentCharFormat[caLanguage];
  if (lang != kMixed) return lang;
  const TDocPos at = doc.HasSelection() ? doc.Selection->Range(0).Start : doc.Caret;
  const TPar& par = *doc.Par(at.Par);
  // The index is held inside the paragraph: with length 6, offset 5 asks for position 6 and gets
  // 5, and in a paragraph of length 0 the inner max gives 0 instead of -1.
  return CharFormatAtPosition(par, std::min(at.Offset + 1, std::max(par.Length() - 1, 0)))[caLanguage];
}

// False, after saying why, when the language has no spellchecker and so no Vezur Oded.
bool PowerTypeAvailable(ISpellHooks& hooks, int32_t language, bool noneMessage) {
  if (hooks.HasCompletionLists(language)) return true;
  if (noneMessage && language == 1024) {
    ShowInformation("Vezur Oded is not available for text fragments marked with the \"<none>\" language.");
  } else {
    const std::string name = LocaleLanguageName(static_cast<uint32_t>(language));
    ShowInformation(FormatText("Vezur Oded is not available for the \"%s\" language because you do not have a "
                               "spellchecker for this language. Please install a spellchecker for \"%s\" first.",
                               {name, name}));
  }
  return false;
}

// Add to Vezur Oded: every selected range, the last first; an overlong text ends the run.
void AddSelectionToPowerType(TDoc& doc, ISpellHooks& hooks) {
  const int32_t language = PowerTypeLanguage(doc);
  if (!doc.HasSelection() || !PowerTypeAvailable(hooks, language, false)) return;
  // An overlong text ends the whole run, yet the ranges with higher indexes were handled before it
  // and stay added.
  for (int32_t i = doc.Selection->Count() - 1; i >= 0; --i) {
    const TDocRange range = doc.Selection->Range(i);
    std::u16string text = doc.RangeTextInParagraphW(range, 0);
    // Leading blanks go: "  cat" loses two characters. For a text of blanks alone the search
    // returns npos, and the min turns that into the text's size, so everything is erased and
    // nothing is added.
    text.erase(0, std::min(text.find_first_not_of(u' '), text.size()));
    // The length is taken after the leading blanks are gone, while trailing ones still count: 63
    // characters pass, 64 do not.
    if (text.size() >= 64) {
      ShowInformation(FormatText("The string that you want to add to Vezur Oded is overlong. The maximum allowed is "
                                 "%d characters.",
                                 {63}));
      return;
    }
    if (!text.empty()) hooks.AddCompletionText(language, text);
  }
}

}  // namespace

// Serves commands 816 and 817, which differ only in the edit flag. The word goes in under the
// language stored with the pop-up's word, not the language at the caret.
void AddContextWordToDictionary(TDoc& doc, bool edit, int32_t dictionary) {
  const TSpellingContext& word = CurrentSpelling();
  if (ISpellHooks* hooks = SpellHooks()) hooks->AddToDictionary(ContextWordText(doc, word), word.Language, edit, dictionary);
}

namespace {

// The pop-up's word still lies inside one paragraph of the document.
bool ContextWordInPlace(TDoc& doc, const TSpellingContext& word) {
  const TDocRange& r = word.Range;
  // The paragraph index is tested before ParLength is asked with it. The end must stay below the
  // paragraph's length, so in one of length 6 a word from 0 to 5 passes and one from 0 to 6 does
  // not; an empty range fails too.
  return r.Start.Par == r.End.Par && r.Start.Par >= 0 && r.Start.Par < doc.ParCount() && r.Start.Offset >= 0 &&
         r.Start.Offset < r.End.Offset && r.End.Offset < doc.ParLength(r.Start.Par);
}

}  // namespace

void ReplaceContextWordWithSuggestion(TDoc& doc, int32_t suggestion) {
  // Taken as a copy, since selecting and replacing the word may renew the current spelling while
  // its suggestion is still in use.
  const TSpellingContext word = CurrentSpelling();
  ISpellHooks* hooks = SpellHooks();
  if (!hooks || suggestion < 0 || suggestion >= static_cast<int32_t>(word.Suggestions.size()) ||
      !ContextWordInPlace(doc, word))
    return;
  TFlagScope flags(doc);
  flags.On(dfNoSelectionRepaint);
  SetSelection(doc, word.Range.Start.Par, word.Range.Start.Offset, word.Range.End.Par, word.Range.End.Offset, 0);
  hooks->ReplaceSelectedWord(doc, word.Suggestions[static_cast<size_t>(suggestion)]);
}

void AutoCorrectContextWordWithSuggestion(TDoc& doc, int32_t suggestion) {
  const TSpellingContext& word = CurrentSpelling();
  ISpellHooks* hooks = SpellHooks();
  // The same tests as in ReplaceContextWordWithSuggestion, made here beforehand so that no pair is
  // stored when the replacement would then be refused.
  if (!hooks || suggestion < 0 || suggestion >= static_cast<int32_t>(word.Suggestions.size()) ||
      !ContextWordInPlace(doc, word))
    return;
  // The pair has to be added before the replacement: ContextWordText reads the misspelt word from
  // the document, where the suggestion will stand afterwards.
  hooks->AddAutocorrectPair(ContextWordText(doc, word), word.Language, word.Suggestions[static_cast<size_t>(suggestion)]);
  ReplaceContextWordWithSuggestion(doc, suggestion);
}

namespace {

// Returns whether the id belongs to this group, so an id without a document or hooks still counts
// as handled. The refresh flag arrives as true, and only the as-you-type switch writes to it.
bool RunSpellCommand(int32_t id, TDoc* doc, TCommandManager& manager, bool& refresh) {
  ISpellHooks* hooks = SpellHooks();
  const TSpellingContext& word = CurrentSpelling();
  switch (id) {
    case cmd::Spellcheck:
      if (doc && hooks) {
        doc->SpellcheckLeftWord(true);
        hooks->CheckDocument(*doc, 0);
      }
      return true;
    case 813:
      if (doc && hooks) hooks->IgnoreAllWord(ContextWordText(*doc, word), word.Language);
      return true;
    case 814:
      if (doc && hooks) {
        // Words are cleared for the language at the caret, not that of the pop-up's word; the
        // checks are then dropped before the marks are painted again.
        hooks->ClearIgnoredWords(CurrentLanguage(*doc));
        hooks->InvalidateChecks();
        doc->RepaintSpellMarks();
      }
      return true;
    case 816:
    case 817:
      if (doc) AddContextWordToDictionary(*doc, id == 817, -1);
      return true;
    case 819:
      if (doc) FileCommandServices().ShowAutocorrectOptions(word.Language, WideToUtf8(ContextWordText(*doc, word)));
      return true;
    case 822:
      if (doc) SpellcheckContextWord(*doc, manager);
      return true;
    case cmd::SpellcheckAsYouType:
      refresh = ToggleSpellAsYouType();
      return true;
    case cmd::UnderlineMisspellings:
      // Only the display changes here, so the marks are repainted in all documents but the check
      // results are kept, unlike in ToggleSpellAsYouType.
      Options().Spellcheck.Flags2 ^= 0x100;
      RepaintAllSpellMarks();
      return true;
    case 840:
      // Removes the repeated word only when the pop-up marked it as doubled; the length test keeps
      // the deletion from running with nothing selected.
      if (doc && word.Doubled && word.Range.End.Offset > word.Range.Start.Offset) {
        SelectContextRange(*doc, word.Range);
        DeleteSelectionOrCharacter(*doc);
      }
      return true;
    case 863:
      if (doc && hooks && PowerTypeAvailable(*hooks, PowerTypeLanguage(*doc), true)) {
        // The editor carries the Vezur Oded panel, whose length must be valid on OK.
        std::unique_ptr<TPowerTypePanel> panel;
        // Both callbacks refer to the panel declared above. That order matters: the panel is
        // destroyed after this object, so the references stay valid for as long as the callbacks
        // exist.
        TCompletionListEditHooks edit;
        edit.Setup = [&panel](TStdDlgForm& form, TEdit* textField, bool& collectFlag) {
          panel = BuildPowerTypePanel(form, textField, collectFlag);
        };
        // If Setup built no panel there is nothing to check, and the list counts as valid.
        edit.CheckList = [&panel] { return !panel || CheckPowerTypePanel(*panel); };
        hooks->EditCompletionLists(PowerTypeLanguage(*doc), edit);
      }
      return true;
    case 864:
      if (doc && hooks) AddSelectionToPowerType(*doc, *hooks);
      return true;
    case 845:
      // The flag on the form works as a latch: the first request registers the key, and repeated
      // ones change nothing while it is set.
      if (TMainForm* form = GetMainForm(); form && !form->NextMisspellingRequested) {
        form->NextMisspellingRequested = true;
        HotKeys().RegisterSystemKeys({845}, 0);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

void ToggleSectionOrientation(TDoc& doc) {
  TStringList choices;
  doc.GetApplyToChoices(atPreferFirst, choices);
  // Each entry of the choice list carries its scope number in the object slot, as an integer and
  // not as a pointer to anything; the search compares those numbers, not the texts.
  auto offered = [&](int32_t scope) {
    for (int32_t i = 0; i < choices.GetCount(); ++i)
      if (static_cast<int32_t>(reinterpret_cast<intptr_t>(choices.GetObject(i))) == scope) return true;
    return false;
  };
  // Takes the first scope on offer in the order selected sections, this section, whole document.
  // The last is also the fallback when neither of the others is listed.
  const int32_t scope = offered(atSelectedSections) ? atSelectedSections
                        : offered(atThisSection)    ? atThisSection
                                                    : atWholeDocument;
  TSectionsRequest request;
  request.Selector = sfPageSetup;
  // With the measures marked as unchanged, the request does not spread the caret section's page
  // size and margins to the other sections in its scope.
  FillPageSetupUnchanged(request.PageSetup);
  TPageSetup caret{};
  doc.GetCaretPageSetup(caret);
  request.PageSetup.Landscape = caret.Landscape;
  // The whole document needs no range, so null goes to FormatSections; the other two scopes must
  // work one out first and give up if no section is found.
  if (scope == atWholeDocument) {
    FormatSections(doc, scope, nullptr, request);
    return;
  }
  TDocRange range{};
  if (scope == atThisSection) {
    const TSection* section = doc.SectionOfParagraph(doc.Caret.Par);
    if (!section) return;
    MakeDocRange(section->FirstPar, 0, section->LastPar, 0, range);
  } else {
    const std::vector<TSection*> sections = doc.SectionsInFragment(*doc.Selection);
    if (sections.empty()) return;
    // One range runs from the first section's first paragraph to the last section's last
    // paragraph, so sections between them are covered as well.
    MakeDocRange(sections.front()->FirstPar, 0, sections.back()->LastPar, 0, range);
  }
  range = doc.ExpandToPageSetupRun(range);
  FormatSections(doc, scope, &range, request);
}

// True means that no project is open any more, also when there was none to begin with. False means
// that the user cancelled or a save failed, and the project is then still current.
bool CloseDocumentProject(bool closeDocuments) {
  TDocDispatcher* dispatcher = GetDocDispatcher();
  if (!dispatcher || !dispatcher->CurrentProject()) return true;
  const std::string text = FormatText("Would you like to save the active document project \"%s\" before closing?",
                                      {ProjectDisplayName(dispatcher->CurrentProject()->FileName)});
  const int32_t answer =
      ShowMessageBox(text, mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbCancel));
  if (answer == mrCancel) return false;
  if (answer == mrYes) {
    // The documents are saved before the project file, and a failure in either step returns with
    // the project still open and no document closed.
    if (!SaveAllDocuments()) return false;
    if (!dispatcher->CurrentProject()->Save(dispatcher->CurrentProject()->FileName)) return false;
  }
  dispatcher->SetCurrentProject(nullptr);
  if (closeDocuments) {
    // Closing changes the dispatcher's list, so a copy is walked, from the last document to the
    // first. The clip bank stays open.
    const std::vector<TDoc*> documents = dispatcher->Documents;
    for (auto it = documents.rbegin(); it != documents.rend(); ++it)
      if (!IsClipBankDoc(**it) && dispatcher->Holds(**it)) dispatcher->CloseDocument(*it, true);
  }
  RenewProjectCaption();
  return true;
}

// The spelling commands get the id first, then the switch. False means that neither knows the id.
// The refresh flag starts as true and ends as false only for a refused as-you-type switch, a
// refused or cancelled favourite, or a project that was not closed.
bool RunToolsCommand(int32_t id, TCommandManager& manager, bool& refresh) {
  refresh = true;
  TDoc* doc = manager.GetTargetDoc();
  IFileCommandServices& services = FileCommandServices();
  if (RunSpellCommand(id, doc, manager, refresh)) return true;
  switch (id) {
    case 123: case 233: case 620: case 641: case 642: case 644: case 645: case 646: case 1270:
      services.ExecuteToolsDialog(id);
      return true;
    case 640: case 831:
      services.ExecuteToolsDialog(id);
      return true;
    case 643:
      services.ExecuteToolsDialog(id);
      CommandShell().UpdateUI();
      return true;
    case 650:
      // The associations are the user's desktop's: a copy run from a removable drive leaves
      // them alone.
      if (PortableMode()) {
        ShowInformation(FormatText("The \"%s\" operation is not possible when Quorvane is used on a removable drive.",
                                   {CommandName(id)}));
        return true;
      }
      [[fallthrough]];
    case 660:
      // A dialog result of 2 asks for the program to end, which is done by closing the main form;
      // command 650 arrives here too, unless it was stopped above.
      if (services.ExecuteToolsDialog(id) == 2)
        if (TMainForm* form = GetMainForm()) form->Close();
      return true;
    case 125: {
      std::string chosen;
      TDocDispatcher* dispatcher = GetDocDispatcher();
      // The conditions run in order: the dialog, then opening the choice. The sound plays only if
      // the document opened. Joining the paths keeps a choice inside the templates folder unless
      // it is an absolute path, which replaces the folder.
      if (dispatcher && services.ChooseTemplate("Choose Document Template", chosen) &&
          dispatcher->OpenDocument((std::filesystem::path(TemplatesFolderPath()) / chosen).string(), 7, 4))
        PlayEventSound(2020);
      // Cleared on every outcome, also when the dialog was cancelled, so the name of a previewed
      // template does not linger.
      if (dispatcher) dispatcher->PreviewedFileName.clear();
      return true;
    }
    case 230:
      if (doc) services.SaveAsWebPage(*doc);
      return true;
    case 231:
      if (doc) SaveAsEbook(*doc);
      return true;
    case 240:
      if (doc) {
        // The dialog edits a copy, and the document gets it through SetDocumentProperties only
        // when the dialog is confirmed.
        TDocProps props = doc->Properties;
        if (services.EditDocumentProperties(*doc, props)) SetDocumentProperties(*doc, props);
      }
      return true;
    case 260:
      if (doc) {
        TPageSetup setup{};
        doc->GetCaretPageSetup(setup);
        int32_t scope = atWholeDocument;
        TDocRange range{};
        // Marks the range as not set. If the dialog leaves it so, FormatSections gets null instead
        // of a range with a meaningless paragraph number.
        range.Start.Par = kMixed;
        if (services.EditPageSettings(*doc, setup, scope, range)) {
          TSectionsRequest request;
          request.Selector = sfPageSetup;
          request.PageSetup = setup;
          FormatSections(*doc, scope, range.Start.Par == kMixed ? nullptr : &range, request);
        }
      }
      return true;
    case 265:
      if (doc) ToggleSectionOrientation(*doc);
      return true;
    case 355:
      if (TClipboardManager* clipboard = ClipboardManager()) clipboard->SetHistoryLimit(false, 0);
      return true;
    case 600:
      if (doc) ShowStatistics(*doc);
      return true;
    case 850:
      if (doc) services.AutocorrectDocument(*doc);
      return true;
    case 860:
      if (doc) services.ShowAutocorrectOptions(CurrentLanguage(*doc), "");
      return true;
    case 870:
      if (doc) {
        THyphenationOptions options = DocumentHyphenation(*doc);
        const int32_t result = services.ShowHyphenationOptions(options, CurrentLanguage(*doc));
        // Result 0 stores the options, 2 hyphenates the document with them, and any other result
        // drops the edited copy.
        if (result == 0)
          ChangeHyphenationOptions(*doc, options);
        else if (result == 2)
          HyphenateDocument(*doc, options);
      }
      return true;
    case 875:
      if (doc) {
        THyphenationOptions options = DocumentHyphenation(*doc);
        // Any nonzero value becomes 0 and 0 becomes 1; the zone, the limit and the setting for
        // capitals go back as they were.
        options.AutoHyphenate = options.AutoHyphenate ? 0 : 1;
        ChangeHyphenationOptions(*doc, options);
      }
      return true;
    case 880:
      if (doc) LookUpInThesaurus(*doc);
      return true;
    case 890:
      if (doc) services.ShowOverusedWords(*doc);
      return true;
    case 1200:
      if (doc) services.ShowEnvelopes(*doc);
      return true;
    case 1260:
      refresh = AddActiveToFavorites(doc);
      return true;
    case 1311:
      NewDocumentProject(manager);
      return true;
    case 1312: {
      std::string file;
      TDocDispatcher* dispatcher = GetDocDispatcher();
      if (dispatcher && services.ChooseProjectFile(false, file)) dispatcher->OpenByName(file);
      return true;
    }
    case 1313:
      SaveDocumentProject();
      return true;
    case 1314:
      SaveDocumentProjectAs(manager);
      return true;
    case 1315:
    case 1316:
      // The two ids differ only in what happens to the documents: 1315 closes them with the
      // project, 1316 leaves them open.
      refresh = CloseDocumentProject(id == 1315);
      return true;
    default:
      return false;
  }
}

bool IFileCommandServices::LookUpInThesaurus(const std::string& text, bool mayReplace, std::string& result) {
  // Without an application object the handle passed on is 0, so the lookup can still be called.
  const TApp* app = Application();
  return CallThesaurus(text, mayReplace, app ? app->Handle().Value : 0u, result);
}

// The file name goes in as the dialog's suggestion and is overwritten only when the dialog is
// confirmed. A missing form or dialog gives false just as cancelling does, so callers need a
// single test.
bool IFileCommandServices::ChooseProjectFile(bool save, std::string& fileName) {
  TMainForm* form = GetMainForm();
  if (!form) return false;
  if (save) {
    TSaveDialog* dialog = form->SaveDocProjectDlg;
    if (!dialog) return false;
    dialog->SetFileName(fileName);
    if (!dialog->Execute()) return false;
    fileName = dialog->GetFileName();
    return true;
  }
  TOpenDialog* dialog = form->OpenDocProjectDlg;
  if (!dialog) return false;
  dialog->SetFileName(fileName);
  if (!dialog->Execute()) return false;
  fileName = dialog->GetFileName();
  return true;
}

}  // namespace qv
