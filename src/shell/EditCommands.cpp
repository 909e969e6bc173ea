// The handler of the Edit commands (ids 3000 to 5999): typing special characters and
// breaks, deleting, the clipboard and the Ravovi Rora, duplicating, copying and pasting
// formats, selecting, undo and redo, paragraph operations and case conversion. Every edit
// goes through TDoc::PerformAction.
//
// Paragraph offsets run from 0 to the paragraph's length less one, the last position being
// the paragraph's mark; a range's end is excluded.
#include <algorithm>

#include "document/editing/ActionEntry.h"
#include "document/editing/Calculator.h"
#include "document/editing/CaseConversion.h"
#include "document/editing/Clipboard.h"
#include "document/editing/DocActions.h"
#include "document/editing/DocPasses.h"
#include "document/editing/Paste.h"
#include "document/editing/TextInput.h"
#include "document/layout/Caret.h"
#include "document/layout/Lines.h"
#include "document/model/DocFlags.h"
#include "document/model/Document.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/TableSelection.h"
#include "document/structure/Tables.h"
#include "foundation/Constant.h"
#include "foundation/EventSounds.h"
#include "foundation/Exceptions.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "generated/CommandIds.h"
#include "shell/CommandShell.h"
#include "shell/EditFileCommands.h"
#include "shell/InsertCommands.h"

namespace qv {

namespace {

constexpr uint8_t kActCharFormatAt = 2;
constexpr uint8_t kActTypeBlock = 13;
constexpr uint8_t kActPaste = 14;
constexpr uint8_t kActPasteFromBank = 15;
// Takes a fragment or nil, then start, end and flags, in the order the helper Delete below adds
// them.
constexpr uint8_t kActDelete = 16;
constexpr uint8_t kActDuplicate = 18;
constexpr uint8_t kActJoinParagraphs = 19;
constexpr uint8_t kActSplitParagraphs = 20;
constexpr uint8_t kActSortParagraphs = 21;
constexpr uint8_t kActMoveParagraphs = 22;
constexpr uint8_t kActConvertCase = 24;
constexpr uint8_t kActAutoCorrect = 26;
constexpr uint8_t kActJoinTables = 76;

// Bits that are combined into one flags value. Duplicate passes this one on to the duplicate
// action as well, so its value is shared by two actions.
constexpr uint16_t kDeleteSmartSpacing = 0x20;
constexpr uint16_t kDeleteSmartPerRange = 0x40;
constexpr uint16_t kDeleteTakesMark = 0x80;
constexpr uint16_t kDeleteBackspace = 0x400;
// Duplicate reads the range of the copy back from the selection after the action has run, so the
// copy has to end up selected.
constexpr uint16_t kDuplicateSelect = 2;
constexpr uint32_t kClipboardTimeoutMs = 10000;
// Position codes of the breaks in a paragraph's text.
constexpr int32_t kColumnBreakCode = 6;
// These are compared with what CharAt returns and differ from the codes in kTypedCodes, which are
// what the typing commands send.
constexpr int32_t kLineBreakCode = 7;
constexpr int32_t kPageBreakCode = 8;
constexpr int32_t kCmdApplyFormatBrush = 15550;
constexpr int32_t kCmdApplyHighlight = 12500;
constexpr uint8_t kParagraphEndCaption = 13;
// The undo group of single deletions (typing is group 0).
constexpr uint8_t kDeletionGroup = 1;
constexpr uint8_t kAllFormattingCaption = 14;

constexpr int32_t kSoundAutoCorrect = 2200;
constexpr int32_t kSoundDelete = 2300;
constexpr int32_t kSoundCopy = 2320;
constexpr int32_t kSoundPaste = 2340;
constexpr int32_t kSoundCut = 2360;
constexpr int32_t kSoundAppendToBank = 2380;
constexpr int32_t kSoundCutToBank = 2385;
constexpr int32_t kSoundClearBank = 2400;
constexpr int32_t kSoundPasteFromBank = 2420;
constexpr int32_t kSoundOvertype = 2520;
constexpr int32_t kSoundUndo = 2540;
constexpr int32_t kSoundRedo = 2560;
constexpr int32_t kSoundTypedBreak = 12400;

constexpr const char* kLastNoteMarkText =
    "The last paragraph mark of a footnote/endnote cannot be deleted.\rTo remove a whole "
    "footnote/endnote, you must delete the corresponding footnote/endnote reference mark in the "
    "document main text. The note itself will be removed automatically.";
constexpr const char* kCopyErrorText =
    "Error copying data to the clipboard. This error might be caused by lack of system resources.";

// The character codes of the typing commands 3000 to 3027.
constexpr uint16_t kTypedCodes[kTypedCommandCount] = {
    13,  11,  12,  9,   169, 174, 153, 160, 16,  31,  133, 151, 150, 39,
    145, 146, 147, 148, 171, 187, 132, 147, 15,  167, 182, 0x2003, 0x2002, 0x2005};

// "AsYouType" off while it lives.
class TAutocorrectOff {
 public:
  // Changes the shared option itself, so whatever reads it during the scope sees it off. The
  // destructor puts the old value back also when a command throws.
  TAutocorrectOff() : saved_(Options().Autocorrect.AsYouType) { Options().Autocorrect.AsYouType = false; }
  ~TAutocorrectOff() { Options().Autocorrect.AsYouType = saved_; }
  // A copy would write the saved value back a second time, possibly over a later change.
  TAutocorrectOff(const TAutocorrectOff&) = delete;
  TAutocorrectOff& operator=(const TAutocorrectOff&) = delete;

 private:
  bool saved_;
};

// The step at UndoIndex, or nullptr when the index points outside the history. It returns an older
// step when the latest action recorded nothing, so callers first compare LastOperationSerial
// before and after the action.
TOperation* LastStep(TDoc& doc) {
  if (doc.UndoIndex < 0 || doc.UndoIndex >= doc.UndoHistory.Count()) return nullptr;
  return static_cast<TOperation*>(doc.UndoHistory.Get(doc.UndoIndex));
}

// Without a sound service typing sounds count as off.
bool TypingSoundsOn() {
  IEventSounds* sounds = EventSounds();
  return sounds && sounds->TypingSoundsOn();
}

// The offset of the paragraph's mark (its text length).
int32_t MarkOffset(const TDoc& doc, int32_t par) { return std::max(doc.ParLength(par) - 1, 0); }

// Walks forward while the story stays the same, relying on a story's paragraphs being consecutive.
// With stories 0, 0, 1, 1 for paragraphs 0 to 3, paragraph 0 gives 1 and paragraph 2 gives 3.
int32_t LastParOfStory(const TDoc& doc, int32_t par) {
  const int32_t story = doc.StoryOfParagraph(par);
  int32_t last = par;
  while (last + 1 < doc.ParCount() && doc.StoryOfParagraph(last + 1) == story) ++last;
  return last;
}

int32_t FirstParOfStory(const TDoc& doc, int32_t par) {
  const int32_t story = doc.StoryOfParagraph(par);
  int32_t first = par;
  while (first > 0 && doc.StoryOfParagraph(first - 1) == story) --first;
  return first;
}

// The range check comes first, so callers may pass par - 1 or par + 1 at the edges of the document
// and get false.
bool InTable(const TDoc& doc, int32_t par) {
  return par >= 0 && par < doc.ParCount() && IsTableParagraph(doc, par);
}

// Compares paragraph and offset; the other fields of the two positions play no part.
bool SamePos(const TDocPos& a, const TDocPos& b) { return a.Par == b.Par && a.Offset == b.Offset; }
bool Before(const TDocPos& a, const TDocPos& b) {
  return a.Par < b.Par || (a.Par == b.Par && a.Offset < b.Offset);
}

// A range end that lies just past a paragraph's mark: the paragraph, else -1.
int32_t ParagraphEndedAt(const TDoc& doc, const TDocPos& end) {
  // The same end can be written in two ways. With paragraph 5 of length 10, both {5, 10} and {6,
  // 0} give 5, while {5, 9} lies before the mark and gives -1.
  if (end.Par < doc.ParCount() && end.Offset >= doc.ParLength(end.Par)) return end.Par;
  if (end.Offset == 0 && end.Par > 0) return end.Par - 1;
  return -1;
}

bool HasSingleRange(const TDoc& doc) { return doc.HasSelection() && doc.Selection->Count() == 1; }

// The position the selection starts at: the single range's start, else the caret.
TDocPos StartOrCaret(const TDoc& doc) {
  // With several ranges there is no single start, so the caret is used.
  if (HasSingleRange(doc)) return doc.Selection->Range(0).Start;
  return doc.Caret;
}

// The separator table has 256 entries, so a code from 256 up, or a negative one, is not looked up
// and counts as no separator.
bool IsSeparator(int32_t c) { return c >= 0 && c < 256 && CharClasses().WordSeparators[static_cast<size_t>(c)] != 0; }
// Codes below 32 are breaks and other controls and do not count, and neither does a negative code;
// codes from 256 up do.
bool IsWordCharacter(int32_t c) { return c >= 32 && !IsSeparator(c); }

void SelectRange(TDoc& doc, const TDocPos& start, const TDocPos& end) {
  SetSelection(doc, start.Par, start.Offset, end.Par, end.Offset, 0);
  // Set after SetSelection, so that the anchor is the start of the range whatever that call left
  // there.
  doc.Anchor = TDocPos{start.Par, start.Offset, 0, 0};
}

void PlaceCaretAt(TDoc& doc, const TDocPos& pos) {
  if (doc.HasSelection()) CollapseSelection(doc, 0);
  MoveCaretTo(doc, pos.Par, pos.Offset, 0, -1);
}

// With a fragment the ranges come from it, and the caller passes default positions; with nullptr
// the range runs from start to end. The arguments are added by address, so they have to live until
// PerformAction returns.
void Delete(TDoc& doc, const TCompoundFragment* fragment, const TDocPos& start, const TDocPos& end,
            uint16_t flags) {
  TActionArgs args;
  if (fragment)
    args.Add(fragment);
  else
    args.AddNil();
  args.Add(&start).Add(&end).Add(&flags);
  doc.PerformAction(kActDelete, args);
}

void ShowLastNoteMarkMessage() { ShowMessageBox(kLastNoteMarkText, mkInformation, MsgButtonBit(mbOK)); }

// The ranges from the last: one of separators only (within one paragraph) makes it true; the
// first other character ends the walk.
bool SelectionIsSeparatorsOnly(const TDoc& doc) {
  bool result = false;
  const TCompoundFragment& f = *doc.Selection;
  for (int32_t i = f.Count() - 1; i >= 0; --i) {
    const TDocRange& r = f.Range(i);
    // A range over several paragraphs is passed over and leaves the answer as it is.
    if (r.Start.Par != r.End.Par) continue;
    for (int32_t o = r.Start.Offset; o < r.End.Offset; ++o)
      if (!IsSeparator(doc.CharAt(r.Start.Par, o))) return result;
    if (r.End.Offset > r.Start.Offset) result = true;
  }
  return result;
}

// The handler behind the command block. One object serves all documents, and joinTables_ is its
// single piece of state: the delete methods set it when they are about to remove what separates
// two tables, and FixUpTables uses it up once the command has run.
class TEditCommands final : public ICommandBlockHandler {
 public:
  void ExecuteCommand(int32_t id, TCommandManager& manager) override {
    TDoc* doc = manager.GetTargetDoc();
    if (!doc) return;
    TickEditingTime(*doc);
    // Cleared here as well as in FixUpTables, because a command that throws skips FixUpTables and
    // would leave the flag set for the next command.
    joinTables_ = false;
    Run(id, *doc, manager);
    FixUpTables(*doc);
  }

  // The selection goes as one step (the Delete command with a selection).
  void DeleteSelectionOrCharacter(TDoc& doc) {
    // Callers make sure there is a selection, since its first range is read below. The check for a
    // note's last mark comes before any change, so a refused deletion leaves the text and the
    // selection alone.
    if (SelectionTouchesNoteEnd(doc)) {
      ShowLastNoteMarkMessage();
      return;
    }
    const TDocRange story = doc.GetCurrentStoryRange();
    const bool oneRange = doc.Selection->Count() == 1;
    const TDocRange first = doc.Selection->Range(0);
    // True when the single range starts at or before the story's start and ends at or after its
    // end.
    const bool wholeStory = oneRange && !Before(story.Start, first.Start) && !Before(first.End, story.End);
    TClipboardManager* clipboard = ClipboardManager();
    // When everything in the bank's own document is selected, the bank is emptied by its own
    // command instead of by an ordinary deletion. That command plays a sound of its own, hence the
    // quiet scope.
    if (wholeStory && clipboard && clipboard->ClipBankExists() && &clipboard->GetClipBank()->Doc() == &doc) {
      TQuietSounds quiet;
      CommandManager().ExecuteCommand(cmd::EmptyRavoviRora);
      return;
    }
    // Looks for whole paragraphs standing between two tables. With tables in paragraphs 0 to 3 and
    // 5 to 8 and the selection {4, 0} to {5, 0}, endPar is 4 and both paragraph 3 and paragraph 5
    // are table paragraphs.
    if (oneRange && first.Start.Offset == 0 && first.Start.Par > 0) {
      const int32_t endPar = ParagraphEndedAt(doc, first.End);
      if (endPar >= 0 && endPar != LastParOfStory(doc, endPar) && InTable(doc, first.Start.Par - 1) &&
          InTable(doc, endPar + 1)) {
        TDocRange before, after;
        GetTableRange(doc, first.Start.Par - 1, before);
        GetTableRange(doc, endPar + 1, after);
        // Rows selected inside one table also have table paragraphs on both sides. There both
        // lookups find the same starting paragraph, and nothing is to be joined.
        if (before.Start.Par != after.Start.Par) joinTables_ = true;
      }
    }
    uint16_t flags = kDeleteTakesMark;
    // Spacing is adjusted around deleted words; a selection of separators alone goes exactly as
    // selected.
    if (Options().Edit.SmartCutPaste && !SelectionIsSeparatorsOnly(doc)) flags |= kDeleteSmartPerRange;
    {
      TFlagScope scope(doc);
      if (wholeStory) scope.On(dfReplaceWholeStory);
      const TDocPos none{};
      Delete(doc, doc.Selection, none, none, flags);
    }
    PlayEventSound(kSoundDelete);
  }

 private:
  void Run(int32_t id, TDoc& doc, TCommandManager& manager) {
    // This range check is what keeps the index into kTypedCodes within the array in Type.
    if (id >= cmd::InsertParagraphEndMark && id < cmd::InsertParagraphEndMark + kTypedCommandCount) {
      Type(id, doc, manager);
      return;
    }
    switch (id) {
      case 3080: case 3081: case 3082: case 3083:
        TypeSectionBreak(id, doc, manager);
        return;
      case cmd::Delete:
        DeleteForward(doc);
        return;
      case cmd::DeleteBackward:
        DeleteBackward(doc, manager);
        return;
      case cmd::DeletePreviousWord:
      case cmd::DeleteNextWord:
        DeleteWord(doc, id == cmd::DeleteNextWord);
        return;
      case cmd::DeleteCurrentLine:
      case cmd::DeleteToBeginningOfLine:
      case cmd::DeleteToEndOfLine:
        DeleteLinePart(id, doc);
        return;
      case cmd::Copy:
        CopyToClipboard(doc, manager, true);
        return;
      case cmd::Cut:
        Cut(doc, manager, kSoundCut);
        return;
      case cmd::Paste: case 3380: case 3381: case 3382: case 3383: case 3384:
        PasteFromClipboard(doc, id, 0);
        return;
      case 3400: {
        uint32_t format = 0;
        // The format picked in the dialog goes with the plain paste mode. The other paste commands
        // pass format 0, and when the dialog returns false nothing is pasted.
        if (CommandShell().ExecutePasteSpecialDialog(format)) PasteFromClipboard(doc, cmd::Paste, format);
        return;
      }
      case cmd::AppendToRavoviRora:
        AppendToBank(doc, manager);
        return;
      case cmd::CutToRavoviRora:
        // The copy has to be in the bank before the selection is deleted. The deletion is kept
        // quiet because this command has a sound of its own.
        manager.ExecuteCommand(cmd::AppendToRavoviRora);
        {
          TQuietSounds quiet;
          DeleteSelectionForCut(doc, manager);
        }
        // A selection that is still there means the deletion was refused, for example at the last
        // mark of a note, so the cut sound is left out.
        if (!doc.HasSelection()) PlayEventSound(kSoundCutToBank);
        return;
      case cmd::EmptyRavoviRora:
        // Asks whether the bank exists before getting it; the sound below plays in either case.
        if (TClipboardManager* clipboard = ClipboardManager(); clipboard && clipboard->ClipBankExists())
          clipboard->GetClipBank()->Clear();
        PlayEventSound(kSoundClearBank);
        return;
      case cmd::PasteFromRavoviRora:
        doc.PerformAction(kActPasteFromBank, TActionArgs());
        PlayEventSound(kSoundPasteFromBank);
        return;
      case 3485:
        CommandShell().SetRaviziBankCollecting(!CommandShell().RaviziBankCollecting());
        CommandShell().InvalidateUI();
        return;
      case cmd::DuplicateSelection:
        Duplicate(doc, manager);
        return;
      case cmd::CopyAllFormatting:
        manager.ExecuteCommand(cmd::CopyParagraphFormat);
        manager.ExecuteCommand(cmd::CopyFontFormat);
        return;
      case cmd::PasteAllFormatting:
        PasteAllFormatting(doc, manager);
        return;
      case cmd::ToggleInsertOverwriteMode:
        SetOvertypeMode(!OvertypeMode());
        CommandShell().UpdateUI();
        PlayEventSound(kSoundOvertype);
        return;
      case cmd::SelectAll:
        qv::SelectAll(doc);
        // A new selection is treated like one made with the mouse: an active brush, highlight or
        // colour mode is applied to it at once.
        ApplyMouseModeToSelection(doc, manager);
        return;
      case 3745:
        InvertSelection(doc);
        return;
      case cmd::SelectCurrentWord:
        SelectCurrentWord(doc);
        ApplyMouseModeToSelection(doc, manager);
        return;
      case 3780:
        SelectCurrentLine(doc);
        ApplyMouseModeToSelection(doc, manager);
        return;
      case 3785: {
        const TDocRange sentence = doc.SentenceAt(StartOrCaret(doc));
        SelectRange(doc, sentence.Start, sentence.End);
        ApplyMouseModeToSelection(doc, manager);
        return;
      }
      case 3800: {
        const int32_t p = StartOrCaret(doc).Par;
        // Ends before the paragraph mark, so an empty paragraph gives an empty range.
        SelectRange(doc, TDocPos{p, 0, 0, 0}, TDocPos{p, MarkOffset(doc, p), 0, 0});
        ApplyMouseModeToSelection(doc, manager);
        return;
      }
      case 3820:
        GoToLastEditPosition(doc);
        return;
      case cmd::Undo:
        doc.Undo(true);
        PlayEventSound(kSoundUndo);
        return;
      case cmd::Redo:
        doc.Redo();
        PlayEventSound(kSoundRedo);
        return;
      case 3880:
        doc.UndoAll();
        PlayEventSound(kSoundUndo);
        return;
      case 3900:
        doc.RedoAll();
        PlayEventSound(kSoundRedo);
        return;
      case 3920: case 3930: case 3931: {
        // Normalized first, because the paragraph numbers read below come from the fragment's
        // ranges. Joining and sorting use the first range, while splitting runs from the first
        // range to the end of the last.
        NormalizeSelectionFragment(doc, *doc.Selection);
        const int32_t first = doc.Selection->Range(0).Start.Par;
        const int32_t last = doc.Selection->Range(0).End.Par;
        if (id == 3920) {
          doc.PerformAction(kActJoinParagraphs, TActionArgs().Add(&first).Add(&last));
        } else {
          const uint8_t descending = id == 3931 ? 1 : 0;
          doc.PerformAction(kActSortParagraphs, TActionArgs().Add(&first).Add(&last).Add(&descending));
        }
        return;
      }
      case 3925: {
        NormalizeSelectionFragment(doc, *doc.Selection);
        const int32_t first = doc.Selection->Range(0).Start.Par;
        const int32_t last = doc.Selection->Last().End.Par;
        doc.PerformAction(kActSplitParagraphs, TActionArgs().Add(&first).Add(&last));
        return;
      }
      case 3935: case 3936: {
        // The action gets a direction alone, -1 or 1, and no paragraph range.
        const int32_t delta = id == 3935 ? -1 : 1;
        doc.PerformAction(kActMoveParagraphs, TActionArgs().Add(&delta));
        return;
      }
      case 3940: ConvertLayout(doc, lrAutomatic); return;
      case 3960: ConvertLayout(doc, lrAsk); return;
      case 3980: ConvertCase(doc, ckUpperCase); return;
      case 4000: ConvertCase(doc, ckLowerCase); return;
      case 4020: ConvertCase(doc, ckInvertCase); return;
      case 4025: ConvertCase(doc, ckSentenceCase); return;
      case 4030: ConvertCase(doc, ckHeadingCase); return;
      case 4120:
        CalculateExpression(doc);
        return;
      default:
        // The insert, navigation and reference rows of the block.
        ExecuteInsertCommand(id, doc, manager);
        return;
    }
  }

  // ---- Typing ----

  void Type(int32_t id, TDoc& doc, TCommandManager& manager) {
    // The index is the distance from the first typing command: 3005 gives entry 5, which is 174.
    const uint16_t code = kTypedCodes[id - cmd::InsertParagraphEndMark];
    // These four go through TypeBlock with the codes 13, 11, 12 and 15; the remaining typing
    // commands insert one character through the paste action.
    const bool isBreak = id == 3000 || id == 3001 || id == 3002 || id == 3022;
    if (!isBreak) {
      TypeCharacter(doc, id, code);
      return;
    }
    // Enter at the very start of a table splits the table instead.
    if (id == 3000 && !doc.HasSelection() && InTable(doc, doc.Caret.Par)) {
      TDocRange table;
      GetTableRange(doc, doc.Caret.Par, table);
      if (SamePos(doc.Caret, table.Start)) {
        manager.ExecuteCommand(cmd::SplitTable);
        return;
      }
    }
    // Trimming and splitting come before the start position is read, because trimming can move the
    // selection's end and the caret, and splitting the table can shift paragraphs.
    TrimSelectionBeforeTable(doc);
    TOperation* split = nullptr;
    if ((id == 3002 || id == 3022) && SelectionWithinOneTable(doc)) split = SplitTableFirst(doc, manager);
    // Remembered before the selection is cut down to its first range below. It also decides
    // whether autocorrection runs after typing.
    const bool oneRange = !doc.HasSelection() || doc.Selection->Count() == 1;
    const TDocPos start = StartOrCaret(doc);
    std::string block;
    if (id == 3002 || id == 3022) {
      const bool atParagraphStart = oneRange ? start.Offset == 0 : true;
      // These two breaks are put at the start of a paragraph. With the caret at {4, 7}, command
      // 3002 types 13 followed by 12; with the caret at {4, 0} it types 12 alone.
      if (!atParagraphStart) block += '\r';
    }
    block += static_cast<char>(code);
    if (doc.HasSelection() && doc.Selection->Count() > 1) {
      // Keeps the first range and drops the others. The current formats depend on the selection
      // and are refreshed before the block is typed.
      doc.Selection->SetCount(1);
      UpdateCurrentFormats(doc);
    }
    TypeBlock(doc, block, split, oneRange, start);
  }

  // A character pasted as itself (the typing commands other than the breaks).
  static void TypeCharacter(TDoc& doc, int32_t id, uint16_t code) {
    TPasteData data;
    data.Source = psCharacter;
    data.Mode = pmPaste;
    data.Character = static_cast<char16_t>(code);
    // Commands 3025 to 3027 carry 0x2003, 0x2002 and 0x2005, which do not fit in one byte; the
    // codes before them do.
    data.EightBit = id >= 3025 ? 0 : 1;
    const bool oneRange = HasSingleRange(doc);
    doc.PerformAction(kActPaste, TActionArgs().Add(&data));
    if (Options().Autocorrect.AsYouType && oneRange) AutoCorrectAt(doc, static_cast<uint8_t>(code), doc.Caret);
  }

  static void AutoCorrectAt(TDoc& doc, uint8_t trigger, const TDocPos& at) {
    const uint32_t serial = doc.LastOperationSerial();
    doc.PerformAction(kActAutoCorrect, TActionArgs().Add(&trigger).Add(&at));
    // An unchanged serial means that nothing was corrected, so there is no sound to play.
    if (doc.LastOperationSerial() == serial) return;
    PlayEventSound(kSoundAutoCorrect);
    if (IEventSounds* sounds = EventSounds()) sounds->SetRepeatingSound(kSoundAutoCorrect);
  }

  void TypeSectionBreak(int32_t id, TDoc& doc, TCommandManager& manager) {
    TrimSelectionBeforeTable(doc);
    TOperation* split = SelectionWithinOneTable(doc) ? SplitTableFirst(doc, manager) : nullptr;
    // Three bytes: 12, 0 and the kind, so 3082 gives 12, 0, 2. The string is built from a list of
    // characters because a zero-terminated literal would end at the second byte.
    const std::string block{'\f', '\0', static_cast<char>(id - 3080)};
    // Autocorrection is off here, so the position passed last is not used.
    TypeBlock(doc, block, split, false, doc.Caret);
  }

  // Gives the step that the split recorded, for TypeBlock to join with the typing, or nullptr when
  // the command recorded none.
  static TOperation* SplitTableFirst(TDoc& doc, TCommandManager& manager) {
    const uint32_t serial = doc.LastOperationSerial();
    manager.ExecuteCommand(cmd::SplitTable);
    return doc.LastOperationSerial() != serial ? LastStep(doc) : nullptr;
  }

  // Types the block as one step; after a table split the two undo as one.
  static void TypeBlock(TDoc& doc, const std::string& block, TOperation* split, bool autocorrect,
                        const TDocPos& autocorrectAt) {
    const uint32_t serial = doc.LastOperationSerial();
    {
      TFlagScope flags(doc);
      flags.On(dfKeepTypingFont);
      // Set and cleared by hand, so the catch below has to clear it too; otherwise later edits
      // would still run as typing.
      doc.SetFlag(dfTypingInsert, true);
      const uint16_t none = 0;
      try {
        doc.PerformAction(kActTypeBlock, TActionArgs().Add(&block).Add(&none));
      } catch (...) {
        doc.SetFlag(dfTypingInsert, false);
        throw;
      }
      doc.SetFlag(dfTypingInsert, false);
    }
    if (TypingSoundsOn()) PlayEventSound(kSoundTypedBreak);
    const bool typed = doc.LastOperationSerial() != serial;
    // Fetched before autocorrection, which may record a step of its own; after that LastStep would
    // return the correction instead of the typed block.
    TOperation* typing = typed ? LastStep(doc) : nullptr;
    // The trigger is the last code of the block, and the position is one past the offset where
    // typing began.
    if (autocorrect && Options().Autocorrect.AsYouType)
      AutoCorrectAt(doc, static_cast<uint8_t>(block.back()),
                    TDocPos{autocorrectAt.Par, autocorrectAt.Offset + 1, 0, 0});
    if (split && typing && typing != split) {
      // Both steps carry the split's caption, and the typing is tied to the step before it, so one
      // Undo takes back the break and the table split together.
      typing->CaptionIndex = split->CaptionIndex;
      typing->JoinedToPrevious = 1;
    }
  }

  // A selection ending just after the mark of a paragraph that a table follows gives up that
  // mark, so that the table keeps its place.
  static void TrimSelectionBeforeTable(TDoc& doc) {
    if (!doc.HasSelection()) return;
    TDocRange& last = doc.Selection->Last();
    const int32_t p = ParagraphEndedAt(doc, last.End);
    // Nothing is trimmed unless the range ends a paragraph outside any table, within the same
    // story, with a table directly below.
    if (p < 0 || p == LastParOfStory(doc, p) || InTable(doc, p) || !InTable(doc, p + 1)) return;
    // A last range that holds nothing before the mark would become empty, so it is left as it is.
    if (!Before(last.Start, TDocPos{p, MarkOffset(doc, p), 0, 0})) return;
    // With paragraph 3 of length 6 and a table from paragraph 4, an end of {4, 0} becomes {3, 5}.
    // This edits the document's own selection, so it is normalized, the formats and the window are
    // refreshed, and the caret follows to the new end.
    last.End = TDocPos{p, MarkOffset(doc, p), 0, 0};
    NormalizeSelectionFragment(doc, *doc.Selection);
    UpdateCurrentFormats(doc);
    if (doc.Window) doc.Window->Repaint();
    MoveCaretTo(doc, doc.Selection->Last().End.Par, doc.Selection->Last().End.Offset, 0, -1);
  }

  // ---- Deleting ----

  void DeleteForward(TDoc& doc) {
    if (doc.HasSelection()) {
      DeleteSelectionOrCharacter(doc);
      return;
    }
    const TDocPos caret = doc.Caret;
    const int32_t p = caret.Par;
    const int32_t last = LastParOfStory(doc, p);
    // The last mark of a story has nothing after it to join with and stays.
    if (caret.Offset >= MarkOffset(doc, p) && p == last) return;
    if (IsNoteTextEndAt(doc, caret)) {
      ShowLastNoteMarkMessage();
      return;
    }
    // A length of 1 is the mark alone. An empty paragraph with a table paragraph on each side, in
    // the same story, is about to go, so the tables will meet.
    if (caret.Offset == 0 && doc.ParLength(p) <= 1 && p != last && !InTable(doc, p) && InTable(doc, p - 1) &&
        InTable(doc, p + 1))
      joinTables_ = true;
    // The character is read while the arguments are built, before the deletion; DeleteOne needs it
    // to group the step.
    DeleteOne(doc, caret, TDocPos{p, caret.Offset + 1, 0, 0}, kDeleteTakesMark, doc.CharAt(p, caret.Offset));
  }

  void DeleteBackward(TDoc& doc, TCommandManager& manager) {
    if (doc.HasSelection()) {
      // For a block of cells Backspace removes the cells themselves, whereas DeleteForward sends a
      // selection to DeleteSelectionOrCharacter.
      if (FragmentIsCellBlock(doc, *doc.Selection))
        manager.ExecuteCommand(cmd::DeleteCells);
      else
        DeleteSelectionOrCharacter(doc);
      return;
    }
    const TDocPos caret = doc.Caret;
    const int32_t p = caret.Par;
    const int32_t first = FirstParOfStory(doc, p);
    if (caret.Offset == 0 && p == first) return;
    // At the start of a paragraph the position to go is the mark of the one before. With the caret
    // at {5, 0} and paragraph 4 of length 9, the range is {4, 8} to {4, 9}, and the two paragraphs
    // join.
    const TDocPos start = caret.Offset > 0 ? TDocPos{p, caret.Offset - 1, 0, 0}
                                           : TDocPos{p - 1, MarkOffset(doc, p - 1), 0, 0};
    if (IsNoteTextEndAt(doc, start)) {
      ShowLastNoteMarkMessage();
      return;
    }
    // The counterpart of the test in DeleteForward, seen from the start of the lower table. The
    // distance of at least 2 keeps p - 2 inside the same story.
    if (caret.Offset == 0 && InTable(doc, p) && p - first >= 2 && doc.ParLength(p - 1) <= 1 &&
        !InTable(doc, p - 1) && InTable(doc, p - 2))
      joinTables_ = true;
    const int32_t deleted = doc.CharAt(start.Par, start.Offset);
    DeleteOne(doc, start, TDocPos{start.Par, start.Offset + 1, 0, 0}, kDeleteTakesMark | kDeleteBackspace,
              deleted);
  }

  // One position; the step groups with neighbouring deletions of its kind.
  static void DeleteOne(TDoc& doc, const TDocPos& start, const TDocPos& end, uint16_t flags, int32_t deleted) {
    const uint32_t serial = doc.LastOperationSerial();
    {
      TFlagScope scope(doc);
      // Tells the action that the whole story is affected, as the deletion of a fully selected
      // story does.
      if (WholeStoryIsOneEmptyParagraph(doc)) scope.On(dfReplaceWholeStory);
      // Cleared again on both ways out, also when the action throws.
      doc.SetFlag(dfDeleting, true);
      try {
        Delete(doc, nullptr, start, end, flags);
      } catch (...) {
        doc.SetFlag(dfDeleting, false);
        throw;
      }
      doc.SetFlag(dfDeleting, false);
    }
    // Nothing was recorded, so LastStep would be an unrelated step; it must not be marked as a
    // deletion.
    if (doc.LastOperationSerial() == serial) return;
    // Deletions group into one undo step with their neighbours, never with typing.
    if (TOperation* step = LastStep(doc)) {
      // Spaces and page breaks are marked as spaces and codes above 32 as characters. Other codes
      // leave the step without a group, so it undoes by itself.
      if (deleted == 32 || deleted == kPageBreakCode) {
        step->TypedSpace = 1;
        step->GroupKind = kDeletionGroup;
      } else if (deleted > 32) {
        step->TypedChar = 1;
        step->GroupKind = kDeletionGroup;
      }
    }
    if (IsWordCharacter(deleted)) doc.MarkWordAtCaret(false);
    PlayEventSound(kSoundDelete);
  }

  static bool WholeStoryIsOneEmptyParagraph(TDoc& doc) {
    const TDocRange story = doc.GetCurrentStoryRange();
    // The story's first paragraph is also its last and holds no more than its mark.
    return LastParOfStory(doc, story.Start.Par) == story.Start.Par && doc.ParLength(story.Start.Par) <= 1;
  }

  static void DeleteWord(TDoc& doc, bool next) {
    const TDocPos from = StartOrCaret(doc);
    const TDocPos to = next ? doc.NextWordStart(from) : doc.PrevWordStart(from);
    // There is no further word in this direction.
    if (SamePos(from, to)) return;
    const TDocPos start = Before(from, to) ? from : to;
    const TDocPos end = Before(from, to) ? to : from;
    // Tested before the selection is collapsed, so a refused deletion keeps it.
    if (RangeTouchesNoteEnd(doc, TDocRange{start, end})) {
      ShowLastNoteMarkMessage();
      return;
    }
    // The word next to the selection's start is deleted, not the selected text, so the selection
    // is dropped first.
    if (doc.HasSelection()) PlaceCaretAt(doc, from);
    uint16_t flags = Options().Edit.SmartCutPaste ? kDeleteSmartSpacing : 0;
    if (next) flags |= kDeleteTakesMark;
    Delete(doc, nullptr, start, end, flags);
    PlayEventSound(kSoundDelete);
  }

  // The laid-out line of the selection start (else the caret): all of it, or its part before
  // or after that position.
  static void DeleteLinePart(int32_t id, TDoc& doc) {
    TDocPos at = StartOrCaret(doc);
    // The position has to be located in the layout before its line can be looked up.
    LocatePosition(doc, at, false);
    const TLine* line = LineOfPosition(doc, at);
    if (!line) return;
    const int32_t p = at.Par;
    const int32_t lineStart = line->FirstPos;
    int32_t lineEnd = line->FirstPos + line->Count;
    const int32_t lastChar = lineEnd > lineStart ? doc.CharAt(p, lineEnd - 1) : -1;
    // The mark or break that ends the line is kept, so the following text does not move up into
    // this line. In a paragraph of length 35, a line with FirstPos 20 and Count 15 ends at 35,
    // which becomes 34.
    if (lineEnd >= doc.ParLength(p) || lastChar == kColumnBreakCode || lastChar == kLineBreakCode ||
        lastChar == kPageBreakCode)
      --lineEnd;
    const TDocPos start{p, id == cmd::DeleteToEndOfLine ? at.Offset : lineStart, 0, 0};
    const TDocPos end{p, id == cmd::DeleteToBeginningOfLine ? at.Offset : lineEnd, 0, 0};
    // An empty line, or a caret already at the edge in question, leaves nothing to delete.
    if (!Before(start, end)) return;
    if (RangeTouchesNoteEnd(doc, TDocRange{start, end})) {
      ShowLastNoteMarkMessage();
      return;
    }
    uint16_t flags = kDeleteTakesMark;
    if (Options().Edit.SmartCutPaste) flags |= kDeleteSmartSpacing;
    Delete(doc, nullptr, start, end, flags);
    if (id != cmd::DeleteToEndOfLine) MoveCaretTo(doc, doc.Caret.Par, doc.Caret.Offset, 0, -1);
    PlayEventSound(kSoundDelete);
  }

  void DeleteSelectionForCut(TDoc& doc, TCommandManager& manager) {
    // In Cut this is the kind that CopyToClipboard has just stored, which is why copying comes
    // first. Kinds 1 to 3 remove cells; any other kind deletes the selection as text.
    const uint8_t kind = manager.TableSelectionKind();
    if (kind >= 1 && kind <= 3)
      manager.ExecuteCommand(cmd::DeleteCells);
    else if (doc.HasSelection())
      DeleteSelectionOrCharacter(doc);
  }

  // After the command: an empty paragraph that separated two tables went, so the tables
  // meet at the caret and become one.
  void FixUpTables(TDoc& doc) {
    if (!joinTables_) return;
    joinTables_ = false;
    // With a selection there is no single place where the tables meet, and the option can turn
    // joining off.
    if (!Options().Autocorrect.CorrectTables || doc.HasSelection()) return;
    const TDocPos caret = doc.Caret;
    // The flag was set before the deletion, which may have been refused or may have ended
    // elsewhere, so the place is tested again: the caret has to be at the start of a table
    // paragraph that follows another table paragraph.
    if (caret.Offset != 0 || caret.Par <= 0 || !InTable(doc, caret.Par) || !InTable(doc, caret.Par - 1)) return;
    // The caret's paragraph starts a row: the one before it ends a row.
    if (!IsRowEndParagraph(doc, caret.Par - 1)) return;
    doc.PerformAction(kActJoinTables, TActionArgs().Add(&caret));
  }

  // ---- Clipboard and Ravovi Rora ----

  // The clipboard is always closed and the copying flag cleared, also after an error.
  static void CopyToClipboard(TDoc& doc, TCommandManager& manager, bool report) {
    TClipboardManager* clipboard = ClipboardManager();
    if (!clipboard) return;
    manager.AddFlags(cmfClipboardCopy);
    const bool cells = FragmentIsCellBlock(doc, *doc.Selection);
    // Stored in the manager for the commands that follow, such as the deletion in Cut. Without a
    // cell block it is reset, so an earlier kind does not linger.
    manager.SetTableSelectionKind(cells ? GetTableSelectionKind(doc) : static_cast<uint8_t>(ctsNone));
    // Remembers whether the clipboard was opened, so that the Close below is skipped when opening
    // failed and is still reached when copying threw.
    bool opened = false;
    try {
      opened = clipboard->Open(kClipboardTimeoutMs);
      if (opened) {
        clipboard->CopySelection(doc, 0, nullptr);
        // While the bank is collecting, the copy sound is left out.
        if (report && !CommandShell().RaviziBankCollecting()) PlayEventSound(kSoundCopy);
      }
    } catch (const std::exception&) {
      if (report) ShowMessageBox(kCopyErrorText, mkError, MsgButtonBit(mbOK));
    }
    if (opened) clipboard->Close();
    manager.RemoveFlags(cmfClipboardCopy);
    CommandShell().UpdateUI();
  }

  void Cut(TDoc& doc, TCommandManager& manager, int32_t sound) {
    CopyToClipboard(doc, manager, false);
    DeleteSelectionForCut(doc, manager);
    // The sound is left out when the selection is still there because its deletion was refused.
    if (!doc.HasSelection()) PlayEventSound(sound);
  }

  static void PasteFromClipboard(TDoc& doc, int32_t mode, uint32_t format) {
    TPasteData data;
    data.Source = psClipboard;
    // The mode is the command id itself, cmd::Paste or 3380 to 3384.
    data.Mode = mode;
    data.Format = format;
    doc.PerformAction(kActPaste, TActionArgs().Add(&data));
    PlayEventSound(kSoundPaste);
  }

  // The selection goes after the bank's last paragraph, in a paragraph of its own unless
  // that last paragraph is empty.
  static void AppendToBank(TDoc& doc, TCommandManager& manager) {
    TClipboardManager* clipboard = ClipboardManager();
    if (!clipboard) return;
    TRaviziBank* bank = clipboard->GetClipBank();
    if (!bank) return;
    TDoc& bankDoc = bank->Doc();
    const int32_t last = LastParOfStory(bankDoc, 0);
    PlaceCaretAt(bankDoc, TDocPos{last, MarkOffset(bankDoc, last), 0, 0});
    TOperation* paragraphEnd = nullptr;
    // A length above 1 means that there is text before the mark, so a new paragraph is added
    // first. An empty last paragraph takes the selection directly.
    if (bankDoc.ParLength(last) > 1) {
      TQuietSounds quiet;
      TAutocorrectOff autocorrectOff;
      const uint32_t serial = bankDoc.LastOperationSerial();
      // The paragraph command works on the manager's target document, so the bank's document is
      // made the target for this one call. It is popped on the error path too, or later commands
      // would go to the bank.
      manager.PushTargetDoc(&bankDoc);
      try {
        manager.ExecuteCommand(cmd::InsertParagraphEndMark);
      } catch (...) {
        manager.PopTargetDoc();
        throw;
      }
      manager.PopTargetDoc();
      if (bankDoc.LastOperationSerial() != serial) {
        paragraphEnd = LastStep(bankDoc);
        if (paragraphEnd) paragraphEnd->CaptionIndex = kParagraphEndCaption;
      }
    }
    const uint32_t serial = bankDoc.LastOperationSerial();
    bank->TakeSelection(doc);
    // Tied to the paragraph end added before it, so one Undo in the bank removes both.
    if (paragraphEnd && bankDoc.LastOperationSerial() != serial)
      if (TOperation* copy = LastStep(bankDoc); copy && copy != paragraphEnd) copy->JoinedToPrevious = 1;
    PlayEventSound(kSoundAppendToBank);
  }

  // ---- Duplicating ----

  void Duplicate(TDoc& doc, TCommandManager& manager) {
    if (!doc.HasSelection()) return;
    NormalizeSelectionFragment(doc, *doc.Selection);
    TCompoundFragment& selection = *doc.Selection;
    // Taken before anything below changes the selection.
    const TDocPos source = selection.Range(0).Start;
    uint16_t flags = kDuplicateSelect;
    const TCompoundFragment* fragment = nullptr;
    TDocPos end, destination;
    TOperation* paragraphEnd = nullptr;
    TDocRange before{};
    if (selection.Count() == 1) {
      before = selection.Range(0);
      // Spacing around the copy is adjusted when the selection consists of whole words.
      if (Options().Edit.SmartCutPaste && FragmentIsWholeWords(doc, selection)) flags |= kDeleteSmartSpacing;
      end = destination = before.End;
      const int32_t p = ParagraphEndedAt(doc, before.End);
      // True after the last paragraph of a story, or where a table follows directly: there is no
      // ordinary paragraph for the copy to start in.
      if (p >= 0 && (p == LastParOfStory(doc, p) || (!InTable(doc, p) && InTable(doc, p + 1)))) {
        // The copy needs a paragraph of its own after the last paragraph.
        const TDocPos mark{p, MarkOffset(doc, p), 0, 0};
        // Breaking at the mark keeps the selected range valid. With paragraph 3 of length 4 and
        // the selection {3, 0} to {3, 4}, paragraph 3 still has length 4 afterwards and the new
        // paragraph 4 holds its mark alone.
        PlaceCaretAt(doc, mark);
        UpdateCurrentFormats(doc);
        const uint32_t serial = doc.LastOperationSerial();
        {
          TAutocorrectOff autocorrectOff;
          manager.ExecuteCommand(cmd::InsertParagraphEndMark);
        }
        if (doc.LastOperationSerial() != serial) paragraphEnd = LastStep(doc);
        if (paragraphEnd) {
          paragraphEnd->CaptionIndex = kParagraphEndCaption;
          // The step was recorded with the bare caret placed above. Writing the original range
          // into it makes Undo bring back what the user had selected.
          paragraphEnd->SelectionBefore->SetCount(1);
          paragraphEnd->SelectionBefore->Range(0) = before;
        }
        // Placing the caret dropped the selection, which the duplicate step needs again.
        SelectRange(doc, before.Start, before.End);
        end = destination = before.End;
      }
    } else {
      fragment = &selection;
      end = selection.Last().End;
      // Several ranges are copied as one fragment, and the copy goes after the first of them.
      destination = selection.Range(0).End;
    }
    if (destination.Par < doc.ParCount() && destination.Offset >= MarkOffset(doc, destination.Par) &&
        destination.Par + 1 < doc.ParCount())
      destination = TDocPos{destination.Par + 1, 0, 0, 0};
    if (InTable(doc, destination.Par)) {
      // In merged cells the copy goes to the start of the paragraph that GetMergeTopParagraph
      // gives.
      const int32_t top = GetMergeTopParagraph(doc, destination.Par);
      if (top != destination.Par) destination = TDocPos{top, 0, 0, 0};
    }
    const uint32_t serial = doc.LastOperationSerial();
    doc.SetFlag(dfTypingInsert, true);
    try {
      TActionArgs args;
      if (fragment)
        args.Add(fragment);
      else
        args.AddNil();
      args.Add(&source).Add(&end).Add(&destination).Add(&flags);
      doc.PerformAction(kActDuplicate, args);
    } catch (...) {
      doc.SetFlag(dfTypingInsert, false);
      throw;
    }
    doc.SetFlag(dfTypingInsert, false);
    if (!paragraphEnd) return;
    // Joins the copy to the added paragraph end, provided the action recorded a step of its own.
    if (doc.LastOperationSerial() != serial)
      if (TOperation* copy = LastStep(doc); copy && copy != paragraphEnd) copy->JoinedToPrevious = 1;
    // The paragraph end added first now stands empty after the copy: it goes.
    if (!doc.HasSelection()) return;
    const TDocRange copied = doc.Selection->Range(0);
    // The copy may end as {5, 0} or, just past a mark, as {4, 4}; in both cases the empty
    // paragraph is 5.
    const int32_t empty = copied.End.Offset == 0 ? copied.End.Par : copied.End.Par + 1;
    if (empty >= doc.ParCount()) return;
    const uint32_t beforeDelete = doc.LastOperationSerial();
    // Offset 0 to 1 is the paragraph's mark, so the whole empty paragraph goes.
    Delete(doc, nullptr, TDocPos{empty, 0, 0, 0}, TDocPos{empty, 1, 0, 0}, kDeleteTakesMark);
    if (doc.LastOperationSerial() == beforeDelete) return;
    TOperation* removal = LastStep(doc);
    MoveCaretTo(doc, copied.End.Par, copied.End.Offset, 0, -1);
    if (removal) {
      // The deletion left a bare caret in its record. The copy's range is stored instead, so Redo
      // ends with the copy selected, as the command itself does.
      removal->SelectionAfter->SetCount(1);
      removal->SelectionAfter->Range(0) = copied;
      removal->CaretAfter = copied.End;
      // Paragraph end, copy and removal now form one chain that undoes together.
      removal->JoinedToPrevious = 1;
    }
    SelectRange(doc, copied.Start, copied.End);
  }

  // ---- Formats, selection, case ----

  static void PasteAllFormatting(TDoc& doc, TCommandManager& manager) {
    const int32_t index = doc.UndoIndex;
    const uint32_t serial = doc.LastOperationSerial();
    manager.ExecuteCommand(cmd::PasteParagraphFormat);
    manager.ExecuteCommand(cmd::PasteFontFormat);
    // Neither command changed anything, so the last step belongs to earlier work and keeps its
    // caption.
    if (doc.LastOperationSerial() == serial) return;
    TOperation* last = LastStep(doc);
    if (!last) return;
    last->CaptionIndex = kAllFormattingCaption;
    // Joined when both commands recorded a step. If the index went from 6 to 8, steps 7 and 8 get
    // the same caption and 8 is tied to 7; with a single new step the caption is enough.
    if (doc.UndoIndex - index == 2 && doc.UndoIndex >= 1) {
      last->JoinedToPrevious = 1;
      static_cast<TOperation*>(doc.UndoHistory.Get(doc.UndoIndex - 1))->CaptionIndex = kAllFormattingCaption;
    }
  }

  static void SelectCurrentWord(TDoc& doc) {
    TDocPos pos = StartOrCaret(doc);
    // At the mark there is no word, so the last character is tried instead.
    if (pos.Offset > 0 && pos.Offset >= MarkOffset(doc, pos.Par)) --pos.Offset;
    TDocRun run = doc.WordAt(pos);
    // Allows for one closing character. In "cat." the mark is at 4, so a caret there moves to 3;
    // if WordAt finds no word at the full stop, the position moves on to 2, inside "cat".
    if (run.Length == 0 && pos.Offset > 0 && pos.Offset >= MarkOffset(doc, pos.Par) - 1) {
      --pos.Offset;
      run = doc.WordAt(pos);
    }
    SelectRange(doc, run.Pos, TDocPos{run.Pos.Par, run.Pos.Offset + run.Length, 0, 0});
  }

  static void SelectCurrentLine(TDoc& doc) {
    TDocPos at = StartOrCaret(doc);
    LocatePosition(doc, at, false);
    const TLine* line = LineOfPosition(doc, at);
    if (!line) return;
    // Takes the full line, including a break or mark at its end, which DeleteLinePart leaves out.
    SelectRange(doc, TDocPos{at.Par, line->FirstPos, 0, 0}, TDocPos{at.Par, line->FirstPos + line->Count, 0, 0});
  }

  static void ConvertCase(TDoc& doc, uint8_t kind) {
    const uint16_t flags = 2;
    doc.PerformAction(kActConvertCase, TActionArgs().Add(doc.Selection).AddNil().Add(&kind).Add(&flags));
  }

  // Layout conversion uses the same action as the case commands. The kind sets it apart, and the
  // request added as a fifth argument carries the mode.
  static void ConvertLayout(TDoc& doc, uint8_t mode) {
    const uint16_t flags = 2;
    const uint8_t kind = ckKeyboardLayout;
    TLayoutRequest request;
    request.Mode = mode;
    doc.PerformAction(kActConvertCase,
                      TActionArgs().Add(doc.Selection).AddNil().Add(&kind).Add(&flags).Add(&request));
  }

  // Set it after any nested command: one that comes back to this handler clears it at its start.
  bool joinTables_ = false;
};

TEditCommands& EditHandler() {
  // Created on first use and shared by the two functions below that reach it.
  static TEditCommands handler;
  return handler;
}

}  // namespace

// Modes 2, 4 and 5 run their command on the new selection; other modes leave it as it is.
void ApplyMouseModeToSelection(TDoc& doc, TCommandManager& manager) {
  if (!doc.HasSelection()) return;
  switch (CommandShell().MouseMode()) {
    case 2:
      manager.ExecuteCommand(kCmdApplyFormatBrush);
      break;
    case 4:
      manager.ExecuteCommand(kCmdApplyHighlight);
      break;
    case 5:
      manager.ExecuteCommand(cmd::ApplyFontColor);
      break;
    default:
      break;
  }
}

void DeleteSelectionOrCharacter(TDoc& doc) {
  // The method reads the first range without asking, so the test for a selection is made here.
  if (doc.HasSelection()) EditHandler().DeleteSelectionOrCharacter(doc);
}

uint16_t TypedCommandCode(int32_t id) {
  const int32_t index = id - cmd::InsertParagraphEndMark;
  // An id outside the typing commands gives 0, a value that does not occur in the table.
  return index >= 0 && index < kTypedCommandCount ? kTypedCodes[index] : 0;
}

ICommandBlockHandler& EditCommandHandler() { return EditHandler(); }

}  // namespace qv
