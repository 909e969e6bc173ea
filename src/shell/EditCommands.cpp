// The handler of the Edit commands (ids 3000 to 5999): typing special characters and
// breaks, deleting, the clipboard and the Ravovi Rora, selection, undo and redo, paragraph
// operations and case conversion. Every edit goes through TDoc::PerformAction.
#include <algorithm>

#include "document/editing/ActionEntry.h"
#include "document/editing/Clipboard.h"
#include "document/editing/DocPasses.h"
#include "document/editing/Paste.h"
#include "document/model/DocFlags.h"
#include "document/model/Document.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/TableSelection.h"
#include "document/structure/Tables.h"
#include "document/editing/TextInput.h"
#include "foundation/EventSounds.h"
#include "foundation/Exceptions.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "generated/CommandIds.h"
#include "shell/CommandShell.h"
#include "shell/EditFileCommands.h"

namespace qv {

namespace {

constexpr uint8_t kActTypeBlock = 13;
constexpr uint8_t kActPaste = 14;
constexpr uint8_t kActPasteFromBank = 15;
constexpr uint8_t kActDelete = 16;
constexpr uint8_t kActJoinParagraphs = 19;
constexpr uint8_t kActSplitParagraphs = 20;
constexpr uint8_t kActSortParagraphs = 21;
constexpr uint8_t kActMoveParagraphs = 22;
constexpr uint8_t kActConvertCase = 24;
constexpr uint8_t kActJoinTables = 76;

constexpr uint16_t kDeleteTakesMark = 0x80;
constexpr uint16_t kDeleteBackspace = 0x400;
constexpr uint32_t kClipboardTimeoutMs = 10000;

// The character codes of the typing commands 3000 to 3027.
constexpr uint16_t kTypedCodes[kTypedCommandCount] = {
    13,  11,  12,  9,   169, 174, 153, 160, 16,  31,  133, 151, 150, 39,
    145, 146, 147, 148, 171, 187, 132, 147, 15,  167, 182, 0x2003, 0x2002, 0x2005};

// No event sound plays while it lives.
class TMutedEventSounds final : public IEventSounds {
 public:
  TMutedEventSounds() : previous_(SetEventSounds(this)) {}
  ~TMutedEventSounds() override { SetEventSounds(previous_); }
  TMutedEventSounds(const TMutedEventSounds&) = delete;
  TMutedEventSounds& operator=(const TMutedEventSounds&) = delete;
  void Play(int32_t event) override { (void)event; }

 private:
  IEventSounds* previous_;
};

TOperation* LastStep(TDoc& doc) {
  if (doc.UndoIndex < 0 || doc.UndoIndex >= doc.UndoHistory.Count()) return nullptr;
  return static_cast<TOperation*>(doc.UndoHistory.Get(doc.UndoIndex));
}

int32_t LastParOfStory(const TDoc& doc, int32_t par) {
  const int32_t story = doc.StoryOfParagraph(par);
  int32_t last = par;
  while (last + 1 < doc.ParCount() && doc.StoryOfParagraph(last + 1) == story) ++last;
  return last;
}

bool InTable(const TDoc& doc, int32_t par) {
  return par >= 0 && par < doc.ParCount() && IsTableParagraph(doc, par);
}

// The position the selection starts at: the single range's start, else the caret.
TDocPos SelectionStartOrCaret(TDoc& doc) {
  if (doc.HasSelection() && doc.Selection->Count() == 1) return doc.Selection->Range(0).Start;
  return doc.Caret;
}

void PlaceCaret(TDoc& doc, const TDocPos& pos) {
  SetSelection(doc, pos.Par, pos.Offset, pos.Par, pos.Offset, 0);
  doc.Caret = TDocPos{pos.Par, pos.Offset, 0, 0};
  doc.Anchor = doc.Caret;
}

void Delete(TDoc& doc, const TCompoundFragment* fragment, const TDocPos& start, const TDocPos& end,
            uint16_t flags) {
  if (fragment)
    doc.PerformAction(kActDelete, TActionArgs().Add(fragment).Add(&start).Add(&end).Add(&flags));
  else
    doc.PerformAction(kActDelete, TActionArgs().AddNil().Add(&start).Add(&end).Add(&flags));
}

class TEditCommands final : public ICommandBlockHandler {
 public:
  void ExecuteCommand(int32_t id, TCommandManager& manager) override {
    TDoc* doc = manager.GetTargetDoc();
    if (!doc) return;
    TickEditingTime(*doc);
    joinTables_ = false;
    Run(id, *doc, manager);
    FixUpTables(*doc);
  }

 private:
  void Run(int32_t id, TDoc& doc, TCommandManager& manager) {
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
      case cmd::Copy:
        CopyToClipboard(doc, manager, true);
        return;
      case cmd::Cut:
        CopyToClipboard(doc, manager, false);
        DeleteSelectionForCut(doc, manager);
        if (!doc.HasSelection()) PlayEventSound(2360);
        return;
      case cmd::Paste: case 3380: case 3381: case 3382: case 3383: case 3384: {
        TPasteData data;
        data.Source = psClipboard;
        data.Mode = id;
        data.Format = 0;
        doc.PerformAction(kActPaste, TActionArgs().Add(&data));
        PlayEventSound(2340);
        return;
      }
      case cmd::EmptyRavoviRora:
        if (TClipboardManager* clipboard = ClipboardManager())
          if (clipboard->ClipBankExists()) clipboard->GetClipBank()->Clear();
        PlayEventSound(2400);
        return;
      case cmd::PasteFromRavoviRora:
        doc.PerformAction(kActPasteFromBank, TActionArgs());
        PlayEventSound(2420);
        return;
      case cmd::ToggleInsertOverwriteMode:
        SetOvertypeMode(!OvertypeMode());
        CommandShell().UpdateUI();
        PlayEventSound(2520);
        return;
      case cmd::SelectAll:
        qv::SelectAll(doc);
        ApplyMouseModeToSelection(doc, manager);
        return;
      case 3745:
        InvertSelection(doc);
        return;
      case cmd::SelectCurrentWord:
        SelectCurrentWord(doc);
        ApplyMouseModeToSelection(doc, manager);
        return;
      case 3800: {
        const int32_t p = SelectionStartOrCaret(doc).Par;
        SetSelection(doc, p, 0, p, doc.ParLength(p), 0);
        doc.Anchor = TDocPos{p, 0, 0, 0};
        ApplyMouseModeToSelection(doc, manager);
        return;
      }
      case cmd::Undo:
        doc.Undo(true);
        PlayEventSound(2540);
        return;
      case cmd::Redo:
        doc.Redo();
        PlayEventSound(2560);
        return;
      case 3880:
        doc.UndoAll();
        PlayEventSound(2540);
        return;
      case 3900:
        doc.RedoAll();
        PlayEventSound(2560);
        return;
      case cmd::CopyAllFormatting:
        manager.ExecuteCommand(cmd::CopyParagraphFormat);
        manager.ExecuteCommand(cmd::CopyFontFormat);
        return;
      case cmd::PasteAllFormatting:
        PasteAllFormatting(doc, manager);
        return;
      case 3920: case 3930: case 3931: {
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
        const int32_t delta = id == 3935 ? -1 : 1;
        doc.PerformAction(kActMoveParagraphs, TActionArgs().Add(&delta));
        return;
      }
      case 3940: ConvertCase(doc, 0, 0); return;
      case 3960: ConvertCase(doc, 0, 1); return;
      case 3980: ConvertCase(doc, 1); return;
      case 4000: ConvertCase(doc, 2); return;
      case 4020: ConvertCase(doc, 3); return;
      case 4025: ConvertCase(doc, 4); return;
      case 4030: ConvertCase(doc, 5); return;
      default:
        // The insert, navigation and reference commands of the block come with their own
        // handler; until then they do nothing here.
        return;
    }
  }

  // ---- Typing ----

  void Type(int32_t id, TDoc& doc, TCommandManager& manager) {
    const uint16_t code = kTypedCodes[id - cmd::InsertParagraphEndMark];
    const bool isBreak = id == 3000 || id == 3001 || id == 3002 || id == 3022;
    if (!isBreak) {
      TPasteData data;
      data.Source = psCharacter;
      data.Mode = pmPaste;
      data.Character = static_cast<char16_t>(code);
      data.EightBit = code < 256 ? 1 : 0;
      TFlagScope flags(doc);
      doc.PerformAction(kActPaste, TActionArgs().Add(&data));
      return;
    }
    // Enter at the very start of a table splits the table instead.
    if (id == 3000 && !doc.HasSelection() && InTable(doc, doc.Caret.Par)) {
      TDocRange table;
      GetTableRange(doc, doc.Caret.Par, table);
      if (doc.Caret.Par == table.Start.Par && doc.Caret.Offset == 0) {
        manager.ExecuteCommand(cmd::SplitTable);
        return;
      }
    }
    TrimSelectionBeforeTable(doc);
    TOperation* split = nullptr;
    if ((id == 3002 || id == 3022) && SelectionWithinOneTable(doc)) split = SplitTableFirst(doc, manager);
    std::string block;
    if (id == 3002 || id == 3022) {
      bool atStart = false;
      if (!doc.HasSelection())
        atStart = doc.Caret.Offset == 0;
      else if (doc.Selection->Count() == 1)
        atStart = doc.Selection->Range(0).Start.Offset == 0;
      if (!atStart) block += '\r';
    }
    block += static_cast<char>(code);
    if (doc.HasSelection() && doc.Selection->Count() > 1) {
      doc.Selection->SetCount(1);
      UpdateCurrentFormats(doc);
    }
    TypeBlock(doc, block, split);
  }

  void TypeSectionBreak(int32_t id, TDoc& doc, TCommandManager& manager) {
    TrimSelectionBeforeTable(doc);
    TOperation* split = SelectionWithinOneTable(doc) ? SplitTableFirst(doc, manager) : nullptr;
    std::string block{'\f', '\0', static_cast<char>(id - 3080)};
    TypeBlock(doc, block, split);
  }

  TOperation* SplitTableFirst(TDoc& doc, TCommandManager& manager) {
    const uint32_t serial = doc.LastOperationSerial();
    manager.ExecuteCommand(cmd::SplitTable);
    return doc.LastOperationSerial() != serial ? LastStep(doc) : nullptr;
  }

  // Types the block as one step; after a table split the two undo as one.
  void TypeBlock(TDoc& doc, const std::string& block, TOperation* split) {
    const uint32_t serial = doc.LastOperationSerial();
    {
      TFlagScope flags(doc);
      flags.On(dfKeepTypingFont);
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
    if (split && doc.LastOperationSerial() != serial)
      if (TOperation* typed = LastStep(doc); typed && typed != split) {
        typed->CaptionIndex = split->CaptionIndex;
        typed->JoinedToPrevious = 1;
      }
  }

  // A selection ending exactly at the end of a paragraph that a table follows gives up
  // that paragraph end, so that the table keeps its place.
  static void TrimSelectionBeforeTable(TDoc& doc) {
    if (!doc.HasSelection()) return;
    TDocRange& last = doc.Selection->Last();
    const int32_t p = last.End.Par;
    if (last.End.Offset != 0 || p <= 0 || p == last.Start.Par) return;
    const int32_t before = p - 1;
    if (before == LastParOfStory(doc, before) || InTable(doc, before) || !InTable(doc, p)) return;
    last.End = TDocPos{before, doc.ParLength(before), 0, 0};
    NormalizeSelectionFragment(doc, *doc.Selection);
    UpdateCurrentFormats(doc);
    if (doc.Window) doc.Window->Repaint();
    doc.Caret = last.End;
  }

  // ---- Deleting ----

  void DeleteForward(TDoc& doc) {
    if (doc.HasSelection()) {
      DeleteSelectionOrCharacter(doc);
      return;
    }
    const TDocPos caret = doc.Caret;
    const int32_t p = caret.Par;
    const int32_t length = doc.ParLength(p);
    const int32_t last = LastParOfStory(doc, p);
    if (caret.Offset >= length && p == last) return;
    const TDocPos end = caret.Offset < length ? TDocPos{p, caret.Offset + 1, 0, 0} : TDocPos{p + 1, 0, 0, 0};
    // An empty paragraph between two tables: the tables join afterwards.
    if (caret.Offset == 0 && length == 0 && p != last && !InTable(doc, p) && InTable(doc, p - 1) &&
        InTable(doc, p + 1))
      joinTables_ = true;
    const int32_t deleted = caret.Offset < length ? doc.CharAt(p, caret.Offset) : 13;
    DeleteOne(doc, caret, end, kDeleteTakesMark, deleted, false);
  }

  void DeleteBackward(TDoc& doc, TCommandManager& manager) {
    if (doc.HasSelection()) {
      if (FragmentIsCellBlock(doc, *doc.Selection))
        manager.ExecuteCommand(cmd::DeleteCells);
      else
        DeleteSelectionOrCharacter(doc);
      return;
    }
    const TDocPos caret = doc.Caret;
    const int32_t p = caret.Par;
    const int32_t first = doc.StoryFirstParagraph(doc.StoryOfParagraph(p));
    if (caret.Offset == 0 && p == first) return;
    TDocPos start;
    int32_t deleted = 13;
    if (caret.Offset > 0) {
      start = TDocPos{p, caret.Offset - 1, 0, 0};
      deleted = doc.CharAt(p, caret.Offset - 1);
    } else {
      start = TDocPos{p - 1, doc.ParLength(p - 1), 0, 0};
      // A table paragraph after an empty paragraph that follows another table: the tables
      // join afterwards.
      if (InTable(doc, p) && p - first >= 2 && doc.ParLength(p - 1) == 0 && !InTable(doc, p - 1) &&
          InTable(doc, p - 2))
        joinTables_ = true;
    }
    DeleteOne(doc, start, caret, kDeleteTakesMark | kDeleteBackspace, deleted, true);
  }

  void DeleteOne(TDoc& doc, const TDocPos& start, const TDocPos& end, uint16_t flags, int32_t deleted,
                 bool backspace) {
    const uint32_t serial = doc.LastOperationSerial();
    {
      TFlagScope scope(doc);
      scope.On(dfDeleting);
      if (doc.ParCount() > 0 && WholeStoryIsOneEmptyParagraph(doc)) scope.On(dfReplaceWholeStory);
      (void)backspace;
      Delete(doc, nullptr, start, end, flags);
    }
    if (doc.LastOperationSerial() == serial) return;
    if (TOperation* step = LastStep(doc)) {
      if (deleted == 32 || deleted == 12)
        step->GroupKind = 2;
      else if (deleted > 32)
        step->GroupKind = 1;
    }
    PlayEventSound(2300);
  }

  static bool WholeStoryIsOneEmptyParagraph(TDoc& doc) {
    const TDocRange story = doc.GetCurrentStoryRange();
    return story.Start.Par == story.End.Par && doc.ParLength(story.Start.Par) == 0;
  }

  void DeleteWord(TDoc& doc, bool next) {
    const TDocPos from = SelectionStartOrCaret(doc);
    const TDocPos to = next ? doc.NextWordStart(from) : doc.PrevWordStart(from);
    if (to.Par == from.Par && to.Offset == from.Offset) return;
    if (doc.HasSelection()) PlaceCaret(doc, from);
    uint16_t flags = Options().Edit.SmartCutPaste ? 0x20 : 0;
    if (next) flags |= kDeleteTakesMark;
    const bool forward = to.Par > from.Par || (to.Par == from.Par && to.Offset > from.Offset);
    Delete(doc, nullptr, forward ? from : to, forward ? to : from, flags);
    PlayEventSound(2300);
  }

  void DeleteSelectionForCut(TDoc& doc, TCommandManager& manager) {
    const uint8_t kind = manager.TableSelectionKind();
    if (kind >= 1 && kind <= 3)
      manager.ExecuteCommand(cmd::DeleteCells);
    else
      DeleteSelectionOrCharacter(doc);
  }

 public:
  // The selection is deleted as one step; the Ravovi Rora's whole text empties the bank.
  void DeleteSelectionOrCharacter(TDoc& doc) {
    TClipboardManager* clipboard = ClipboardManager();
    const TDocRange story = doc.GetCurrentStoryRange();
    const bool oneRange = doc.Selection->Count() == 1;
    const bool wholeStory = oneRange && doc.Selection->Range(0).Start.Par == story.Start.Par &&
                            doc.Selection->Range(0).Start.Offset == story.Start.Offset &&
                            doc.Selection->Range(0).End.Par == story.End.Par &&
                            doc.Selection->Range(0).End.Offset >= story.End.Offset;
    if (wholeStory && clipboard && clipboard->ClipBankExists() && &clipboard->GetClipBank()->Doc() == &doc) {
      TMutedEventSounds muted;
      CommandManager().ExecuteCommand(cmd::EmptyRavoviRora);
      return;
    }
    if (oneRange) {
      const TDocRange& r = doc.Selection->Range(0);
      const int32_t before = r.Start.Par - 1, after = r.End.Par + 1;
      if (r.Start.Offset == 0 && r.Start.Par > 0 && r.End.Offset >= doc.ParLength(r.End.Par) &&
          r.End.Par != LastParOfStory(doc, r.End.Par) && InTable(doc, before) && InTable(doc, after))
        joinTables_ = true;
    }
    uint16_t flags = kDeleteTakesMark;
    if (Options().Edit.SmartCutPaste) flags |= 0x40;
    TFlagScope scope(doc);
    if (wholeStory) scope.On(dfReplaceWholeStory);
    const TDocPos none{};
    Delete(doc, doc.Selection, none, none, flags);
    PlayEventSound(2300);
  }

 private:
  // After the command: an empty paragraph that separated two tables went, so the tables
  // meet at the caret and become one.
  void FixUpTables(TDoc& doc) {
    if (!joinTables_) return;
    joinTables_ = false;
    if (!Options().Autocorrect.CorrectTables || doc.HasSelection()) return;
    const TDocPos caret = doc.Caret;
    if (caret.Offset != 0 || caret.Par <= 0 || !InTable(doc, caret.Par) || !InTable(doc, caret.Par - 1)) return;
    doc.PerformAction(kActJoinTables, TActionArgs().Add(&caret));
  }

  // ---- Clipboard ----

  void CopyToClipboard(TDoc& doc, TCommandManager& manager, bool reportError) {
    TClipboardManager* clipboard = ClipboardManager();
    if (!clipboard) return;
    manager.AddFlags(cmfClipboardCopy);
    const bool cells = FragmentIsCellBlock(doc, *doc.Selection);
    manager.SetTableSelectionKind(cells ? GetTableSelectionKind(doc) : static_cast<uint8_t>(ctsNone));
    bool opened = false;
    try {
      opened = clipboard->Open(kClipboardTimeoutMs);
      if (opened) {
        clipboard->CopySelection(doc, 0, nullptr);
        if (reportError && !CommandShell().RaviziBankCollecting()) PlayEventSound(2320);
      }
    } catch (const std::exception&) {
      if (reportError)
        ShowMessageBox("Error copying data to the clipboard. This error might be caused by lack of system resources.",
                       mkError, MsgButtonBit(mbOK));
    }
    if (opened) clipboard->Close();
    manager.RemoveFlags(cmfClipboardCopy);
    CommandShell().UpdateUI();
  }

  // ---- Formats, selection, case ----

  void PasteAllFormatting(TDoc& doc, TCommandManager& manager) {
    const uint32_t serial = doc.LastOperationSerial();
    const int32_t index = doc.UndoIndex;
    manager.ExecuteCommand(cmd::PasteParagraphFormat);
    manager.ExecuteCommand(cmd::PasteFontFormat);
    if (doc.LastOperationSerial() == serial) return;
    TOperation* last = LastStep(doc);
    if (!last) return;
    last->CaptionIndex = 14;
    if (doc.UndoIndex - index == 2 && doc.UndoIndex >= 1) {
      last->JoinedToPrevious = 1;
      static_cast<TOperation*>(doc.UndoHistory.Get(doc.UndoIndex - 1))->CaptionIndex = 14;
    }
  }

  static void SelectCurrentWord(TDoc& doc) {
    TDocPos pos = SelectionStartOrCaret(doc);
    if (pos.Offset > 0 && pos.Offset >= doc.ParLength(pos.Par)) --pos.Offset;
    TDocRun run = doc.WordAt(pos);
    if (run.Length == 0 && pos.Offset > 0 && pos.Offset >= doc.ParLength(pos.Par) - 1) {
      --pos.Offset;
      run = doc.WordAt(pos);
    }
    SetSelection(doc, run.Pos.Par, run.Pos.Offset, run.Pos.Par, run.Pos.Offset + run.Length, 0);
    doc.Anchor = TDocPos{run.Pos.Par, run.Pos.Offset, 0, 0};
  }

  static void ConvertCase(TDoc& doc, uint8_t kind, uint16_t direction = 0) {
    const uint16_t flags = 2;
    (void)direction;
    doc.PerformAction(kActConvertCase, TActionArgs().Add(doc.Selection).AddNil().Add(&kind).Add(&flags));
  }

  bool joinTables_ = false;
};

TEditCommands& EditHandler() {
  static TEditCommands handler;
  return handler;
}

}  // namespace

void ApplyMouseModeToSelection(TDoc& doc, TCommandManager& manager) {
  if (!doc.HasSelection()) return;
  switch (CommandShell().MouseMode()) {
    case 2:
      manager.ExecuteCommand(15550);
      break;
    case 4:
      manager.ExecuteCommand(12500);
      break;
    case 5:
      manager.ExecuteCommand(cmd::ApplyFontColor);
      break;
    default:
      break;
  }
}

void DeleteSelectionOrCharacter(TDoc& doc) {
  if (doc.HasSelection()) EditHandler().DeleteSelectionOrCharacter(doc);
}

uint16_t TypedCommandCode(int32_t id) {
  const int32_t index = id - cmd::InsertParagraphEndMark;
  return index >= 0 && index < kTypedCommandCount ? kTypedCodes[index] : 0;
}

ICommandBlockHandler& EditCommandHandler() { return EditHandler(); }

}  // namespace qv
