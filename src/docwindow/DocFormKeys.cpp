// The document window's keyboard: the reflected key-down (pop-up lists, the editing keys
// with table and list meaning, the hot keys, caret movement), the typed character, the plain
// and system key messages, and the entry of a character by its numeric code.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "docwindow/DocForm.h"
#include "document/content/ListOperations.h"
#include "document/content/TableEditing.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocActions.h"
#include "document/editing/DocPasses.h"
#include "document/editing/HeaderFooter.h"
#include "document/editing/Operations.h"
#include "document/editing/TextInput.h"
#include "document/layout/Boxes.h"
#include "document/layout/Caret.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "document/model/TableRow.h"
#include "document/model/FontManager.h"
#include "document/model/Proofing.h"
#include "document/structure/CaretMoves.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "formats/rtf/Encrypt.h"
#include "foundation/ICommandManager.h"
#include "foundation/EventSounds.h"
#include "foundation/FormatText.h"
#include "foundation/LoadSaveOptions.h"
#include "foundation/Options.h"
#include "foundation/MessageBoxes.h"
#include "foundation/TextUtils.h"
#include "foundation/WinHelpers.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {

namespace {

// Virtual keys the window answers.
constexpr uint16_t kKeyBack = 8, kKeyTab = 9, kKeyEnter = 13, kKeyShift = 16, kKeyCtrl = 17,
                   kKeyAlt = 18, kKeyCapsLock = 20, kKeyEsc = 27, kKeyPageUp = 33,
                   kKeyPageDown = 34, kKeyEndKey = 35, kKeyHome = 36, kKeyLeft = 37, kKeyUp = 38,
                   kKeyRight = 39, kKeyDownKey = 40, kKeyF1 = 112, kKeyNumLock = 144;

// Commands the keys run.
constexpr int32_t kCmdInsertClip = 5200;
constexpr int32_t kCmdPromoteListItem = 9340;
constexpr int32_t kCmdDemoteListItem = 9341;
constexpr int32_t kCmdNormalTool = 700;
constexpr int32_t kCmdFullScreen = 7000;
constexpr int32_t kCmdPrintPreview = 290;
// MoveByPage sets this as the host's browse object while it runs the browse commands, then puts
// the earlier object back.
constexpr int32_t kBrowsePage = 4;

// Sound events.
constexpr int32_t kSoundAutoCorrect = 2200;
constexpr int32_t kSoundPossibleMisspelling = 2180;
constexpr int32_t kSoundCapsLock = 12420;
constexpr int32_t kSoundNumLock = 12430;
constexpr int32_t kSoundLockWarning = 12470;
constexpr int32_t kSoundLineEndWarning = 12500;
constexpr int32_t kSoundKeystroke = 12000;
// Base of 26 consecutive events: KeystrokeSound adds the letter's index, so C plays 12102 and Z
// 12125. The digits do the same from 12200 to 12209, so no other event may use a number in these
// spans.
constexpr int32_t kSoundLetter = 12100;
constexpr int32_t kSoundDigit = 12200;
constexpr int32_t kSoundSpace = 12300;
constexpr int32_t kSoundOvertype = 12460;
constexpr int32_t kSoundDeletion = 2300;
constexpr uint8_t kAsyncSoundMessage = 46;
constexpr int32_t kAsyncFailuresBeforeQuestion = 5;

// Action kinds of the typing road.
constexpr uint8_t kActTypedText = 13;
constexpr uint8_t kActDeleteText = 16;
constexpr uint8_t kActReplaceRange = 17;
constexpr uint8_t kActAutoCorrect = 26;
constexpr uint8_t kActRemoveList = 52;
constexpr uint8_t kActNextCell = 62;
constexpr uint8_t kActInsertAtBorder = 70;

// Compared with the line's AvailableWidth less the caret's place in Positions, so it is in the
// units of those fields and not in zoomed pixels.
constexpr int32_t kLineEndWarningWidth = 200;
constexpr uint32_t kRepeatBit = 1u << 30;  // key data: the key was down before

// The glyphs that OEM codes 1 to 31 stand for.
constexpr char16_t kOemGlyphs[31] = {
    0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC,
    0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Relies on the eight navigation keys having consecutive codes, 33 (Page Up) to 40 (Down).
bool IsNavigationKey(uint16_t key) { return key >= kKeyPageUp && key <= kKeyDownKey; }
// Navigate uses this to choose the end on which a plain move collapses a selection: its start for
// these keys, its end for the others.
bool IsBackwardKey(uint16_t key) {
  return key == kKeyPageUp || key == kKeyHome || key == kKeyLeft || key == kKeyUp;
}
bool IsModifierKey(uint16_t key) { return key == kKeyShift || key == kKeyCtrl || key == kKeyAlt; }

// Character classes of typed characters (8-bit codes).
bool InCodeList(uint8_t c, std::initializer_list<std::pair<uint8_t, uint8_t>> spans) {
  // Both ends of a span belong to it, so a single code is written as a span from itself to itself.
  for (const auto& [low, high] : spans)
    if (c >= low && c <= high) return true;
  return false;
}
// The apostrophe (39) is missing on purpose of the spans 32 to 37 and 40 to 47, so typing one
// leaves the word open. Digits and letters are outside the spans too.
bool IsWordDelimiterChar(uint8_t c) {
  return InCodeList(c, {{2, 15}, {17, 17}, {19, 21}, {32, 37}, {40, 47}, {58, 64}, {91, 95},
                        {123, 126}, {128, 128}, {130, 130}, {132, 133}, {147, 148}, {153, 153},
                        {169, 169}, {171, 171}, {174, 174}, {187, 187}});
}
// Adds the apostrophe to the delimiters: it may set off a correction although TypedCharacter still
// counts it as part of a word.
bool IsAutoCorrectTrigger(uint8_t c) { return c == 39 || IsWordDelimiterChar(c); }
bool KeepsTypingFont(uint8_t c) {
  return InCodeList(c, {{32, 64}, {91, 96}, {123, 127}, {132, 132}, {145, 148}, {171, 171},
                        {187, 187}});
}

// The text of the message that no font shows a character.
constexpr const char* kNoFontText = "Sorry but no font on your system has a character with code %s.";

// The result may be null. Users of it test the pointer first, or a flag such as TypedCharacter's
// suspend that can only be true when there is a service.
IEventSounds* SoundService() { return EventSounds(); }
bool TypingSounds() {
  IEventSounds* s = SoundService();
  return s && s->TypingSoundsOn();
}
bool EventHasSound(int32_t event) {
  IEventSounds* s = SoundService();
  return s && s->HasSound(event);
}

// Gives null when the undo index points at no entry, so callers test the step before they mark it.
TOperation* LastUndoStep(TDoc& doc) {
  if (doc.UndoIndex < 0 || doc.UndoIndex >= doc.UndoHistory.Count()) return nullptr;
  return static_cast<TOperation*>(doc.UndoHistory.Get(doc.UndoIndex));
}

// The identity of the table cell box enclosing the box (-1 none).
intptr_t EnclosingCellId(const TBox* box) {
  // The walk begins with the box itself and stops at the first cell, so in nested tables the
  // innermost cell counts. The address serves only as an identity to compare; it is not turned
  // back into a pointer here.
  for (const TBox* b = box; b; b = b->Parent)
    if (b->Kind == bkCell) return reinterpret_cast<intptr_t>(b);
  return -1;
}

// The document-pixel x of the box's content (lines are measured from it).
int32_t LineBoxX(const TBox* box) { return BoxOrigin(box).X + box->PixelMargins.Left; }

// A page that is not among the laid-out ones gives -1, which LineAbove and LineBelow take as
// having no neighbour line.
int32_t PageIndexOf(const TDoc& doc, const TBox* page) {
  for (int32_t i = 0; i < LaidOutPages(doc); ++i)
    if (PageAt(doc, i) == page) return i;
  return -1;
}

// The caret lies in a table cell and the selection runs from that cell into another cell
// or out of the table.
bool SelectionCrossesCells(const TDoc& doc, const TDocPos& caret, const TDocPos& anchor) {
  // The caret's side decides first: a caret outside any table crosses nothing, even when the
  // anchor lies in a cell. With the caret in a cell, an anchor outside the tables or outside the
  // document counts as crossing.
  if (doc.Par(caret.Par)->Format[paTableNesting] <= 0) return false;
  if (anchor.Par < 0 || anchor.Par >= doc.ParCount() || doc.Par(anchor.Par)->Format[paTableNesting] <= 0) return true;
  TDocRange a;
  TDocRange b;
  GetCellRange(doc, caret.Par, a);
  GetCellRange(doc, anchor.Par, b);
  // Two positions are in the same cell when their cells begin at the same paragraph.
  return a.Start.Par != b.Start.Par;
}

int32_t LineIndexInPar(const TLine* line) {
  const TList* lines = line->Par ? line->Par->Lines : nullptr;
  if (!lines) return -1;
  for (int32_t i = 0; i < lines->Count(); ++i)
    if (lines->Get(i) == line) return i;
  return -1;
}

// Any index out of range gives null, so callers can ask for the line before the first or after the
// last to learn that the paragraph ends there.
TLine* ParLine(const TPar* par, int32_t i) {
  if (!par || !par->Lines || i < 0 || i >= par->Lines->Count()) return nullptr;
  return static_cast<TLine*>(par->Lines->Get(i));
}

// Steps over the paragraphs of cells that continue a vertical merge, in the direction.
int32_t SkipMergedCells(TDoc& doc, int32_t par, int32_t step, int32_t first, int32_t last) {
  while (par >= first && par <= last && IsMergedContinuationCell(doc, par)) par += step;
  // When merged cells reach the edge of the range, the loop leaves it by one and the clamp brings
  // it back, so the result can then be a merged cell itself. The clamp needs first <= last, which
  // callers ensure when they compute lastPar.
  return std::clamp(par, first, last);
}

}  // namespace

// ---- Common state ----

bool TDocForm::KeysIgnored() const {
  // Each key message handler here asks this first and returns at once, without the inherited
  // handling, so keys are dropped while a search runs.
  return CommandManager().HasFlag(cmfSearchRunning);
}

// Without a pop-up of its own the host refreshes proofing's candidates, which the pop-up
// shows.
bool IDocFormHost::RefreshCompletionCandidates(TDoc& doc) {
  // The list is only needed as an out argument and is dropped; the caller learns from the result
  // whether to show or hide the pop-up.
  std::vector<std::string> candidates;
  return Proofing().RefreshCompletionCandidates(doc, candidates);
}

void TDocForm::CloseCompletionPopups() {
  IDocFormHost& host = DocFormHost();
  if (host.CompletionPopupShown()) host.HideCompletionPopup();
  if (host.ClipNamePopupShown()) host.HideClipNamePopup();
}

// A paragraph outside the document is ignored, but the offset is not checked here. Both calls run
// under dfKeepView, which the scope takes back on leaving.
void TDocForm::SetCaretTo(TDocPos pos) {
  if (!doc_) return;
  TDoc& doc = *doc_;
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return;
  TFlagScope flags(doc);
  flags.On(dfKeepView);
  LocatePosition(doc, pos, false);
  SetCaretPosition(doc, pos, 0);
}

// ---- Key-down ----

void TDocForm::CNKeyDown(TMessageRecord& message) {
  // The stages run in a fixed order: the window's own editing keys, hot keys, dialog keys, then
  // caret movement. A non-zero Result ends the chain, so a key that ran a hot key does not also
  // move the caret. A stage can take the document away, so readiness is asked again between them.
  if (KeysIgnored()) return;
  if (!IsReady()) {
    Inherited(ClassMessages(), message);
    return;
  }
  const uint16_t key = static_cast<uint16_t>(message.WParam);
  // Kept for Navigate, which reads the repeat bit from it to pass over a lock key that is being
  // held down.
  lastKeyData_ = static_cast<uint32_t>(message.LParam);
  // 1. Customising toolbars: only F1 goes on.
  if (ToolbarCustomizing()) {
    if (key == kKeyF1)
      HotKeyManager().CNKeyDown(message);
    else
      Inherited(ClassMessages(), message);
    return;
  }
  TDoc& doc = *doc_;
  // 2. Repeat count, entropy, find origin, preview.
  if (!IsModifierKey(key)) ++KeyRepeat;
  TEncryptionManager& entropy = EncryptionManager();
  entropy.AddEntropy(static_cast<uint8_t>(key));
  const uint32_t tick = win::GetTickCount();
  if (tick != lastKeyTick_) {
    // Subtracting the low 16 bits modulo 65536 gives the right short interval even when they wrap:
    // from tick 65530 to 65546 the low words are 65530 and 10, and the difference is 16. It goes
    // in as two bytes, low one first.
    const uint16_t d = static_cast<uint16_t>(static_cast<uint16_t>(tick) - static_cast<uint16_t>(lastKeyTick_));
    entropy.AddEntropy(static_cast<uint8_t>(d));
    entropy.AddEntropy(static_cast<uint8_t>(d >> 8));
    lastKeyTick_ = tick;
  }
  ResetFindOrigin(doc);
  if (!IsModifierKey(key)) CancelFragmentPreview(doc);
  // Only these three bits stay, so that tests such as shift == 0 are not upset by other state
  // bits.
  const TShiftState shift = KeyFlagsToShiftState(message.LParam) & (ssShift | ssAlt | ssCtrl);
  // CNChar and TypedCharacter read this when the character of this key arrives, to tell the key
  // from the character it produced.
  LastKeyCode = key;
  // Must be zero before the stages below, since they and this method read a non-zero Result as the
  // key being dealt with.
  message.Result = 0;
  // 3.-7. Keys with a meaning of their own here.
  if (EditingKey(key, shift)) {
    message.Result = 1;
    return;
  }
  if (!IsReady()) return;
  // 8. The hot keys.
  HotKeyManager().CNKeyDown(message);
  if (message.Result != 0 || !IsReady()) return;
  // 9. Dialog keys.
  Inherited(ClassMessages(), message);
  if (message.Result != 0 || !IsReady()) return;
  // 10. Caret movement; the vertical keys of a shown pop-up list move in the list only.
  IDocFormHost& host = DocFormHost();
  // Home and End count as list keys as well. Left and Right, or any of these keys with a modifier,
  // go on to Navigate instead, and the pop-ups close after the move.
  if (shift == 0 && (host.CompletionPopupShown() || host.ClipNamePopupShown()) && IsNavigationKey(key) &&
      key != kKeyLeft && key != kKeyRight) {
    message.Result = MovePopupSelection(key) ? 1 : 0;
    return;
  }
  if (Navigate(key, shift)) message.Result = 1;
  if (!doc_) return;
  // The goal rectangle lives through a run of page keys only, so that repeated Page Down keeps the
  // caret at one height in the view; another key starts afresh.
  if (key != kKeyPageUp && key != kKeyPageDown) PageMoveGoal = {};
  SetState(dfsKeyboardExtension, false);
  if (IsNavigationKey(key)) CloseCompletionPopups();
}

// The clip-name pop-up comes before word completion when both are shown. Each path returns true,
// so Enter never also breaks the paragraph while a pop-up is open.
bool TDocForm::AcceptPopupOnEnter() {
  TDoc& doc = *doc_;
  IDocFormHost& host = DocFormHost();
  if (host.ClipNamePopupShown()) {
    const std::vector<std::string> items = host.PopupItems();
    const int32_t index = host.PopupIndex();
    // The first item alone decides: when it ends in a slash or backslash the list is one of
    // folders, and Enter opens the chosen one instead of inserting. An index outside the list
    // opens nothing but still uses up the key.
    if (!items.empty() && !items.front().empty() && (items.front().back() == '/' || items.front().back() == '\\')) {
      if (index >= 0 && index < static_cast<int32_t>(items.size())) host.ShowClipNamePopup(doc, items[size_t(index)]);
      return true;
    }
    // The typed prefix goes, the clip comes, and one undo takes both back.
    const TDocRange prefix = host.ClipNamePrefixRange();
    const uint16_t flags = 0;
    doc.PerformAction(kActDeleteText, TActionArgs().AddNil().Add(&prefix.Start).Add(&prefix.End).Add(&flags));
    TOperation* deletion = LastUndoStep(doc);
    if (deletion) deletion->JoinedToPrevious = 1;
    if (index >= 0 && index < static_cast<int32_t>(items.size())) host.SetCurrentClip(items[size_t(index)]);
    // The clip goes in without smart spacing.
    bool& smart = Options().Edit.SmartCutPaste;
    // The reference writes straight into the shared options, so the old value has to come back on
    // the exception path too, or the option would stay off after a failed command.
    const bool option = smart;
    smart = false;
    try {
      CommandManager().ExecuteCommand(kCmdInsertClip);
    } catch (...) {
      smart = option;
      throw;
    }
    smart = option;
    // The command may have closed the document, so doc_ is asked before the history is read.
    TOperation* insertion = doc_ ? LastUndoStep(doc) : nullptr;
    // If the command added no step, the last one is still the deletion, and there is nothing to
    // join. Otherwise the insertion takes over the deletion's caption, so the joined steps carry
    // the same one.
    if (insertion && insertion != deletion) {
      if (deletion) insertion->CaptionIndex = deletion->CaptionIndex;
      insertion->JoinedToPrevious = 1;
    }
    host.HideClipNamePopup();
    return true;
  }
  // Word completion: the typed prefix becomes the chosen candidate.
  const std::string candidate = host.CompletionText();
  Proofing().CompletionChosen(candidate);
  TDocPos start = doc.CompletionStart;
  // A start in another paragraph or past the caret no longer fits the text. The range then shrinks
  // to the caret, and the candidate goes in without replacing anything.
  if (start.Par != doc.Caret.Par || start.Offset > doc.Caret.Offset) start = doc.Caret;
  const TDocPos end = doc.Caret;
  const int32_t typed = end.Offset - start.Offset;
  UpdateTypingFormat(doc, doc.Caret, false);
  const uint16_t flags = 0;
  doc.PerformAction(kActReplaceRange, TActionArgs().Add(&start).Add(&end).Add(&candidate).Add(&flags));
  if (!doc_) return true;
  const TDocPos insertedEnd = DocPosAt(start.Par, start.Offset + static_cast<int32_t>(candidate.size()));
  Proofing().CompletionInserted(doc, TDocRange{start, insertedEnd});
  TickEditingTime(doc);
  // Only the characters gained are counted: with the start at 8, the caret at 12 and a candidate
  // of 10 characters, 4 were typed and counted already, so 6 are added.
  doc.TypedCharCount += static_cast<int32_t>(candidate.size()) - typed;
  if (Options().Autocorrect.AsYouType) {
    // Only the first trigger character in the candidate is tried. For "New York" that is the space
    // at index 3, and the correction is asked for at start + 4, just behind it. The caret is put
    // back afterwards, because the text behind the space was inserted along with it.
    for (size_t i = 0; i < candidate.size(); ++i) {
      const uint8_t c = static_cast<uint8_t>(candidate[i]);
      if (!IsAutoCorrectTrigger(c)) continue;
      const TDocPos caret = doc.Caret;
      const TDocPos at{start.Par, start.Offset + static_cast<int32_t>(i) + 1, 0, 0};
      doc.PerformAction(kActAutoCorrect, TActionArgs().Add(&c).Add(&at));
      if (doc_) SetCaretTo(caret);
      break;
    }
  }
  PlayEventSound(kSoundAutoCorrect);
  CloseCompletionPopups();
  return true;
}

// Returns true when the key is used up here, which ends CNKeyDown's chain. The order of the cases
// matters: Enter belongs to an open pop-up before it can add a table row, and Tab in a table moves
// between cells even when the cell holds a list item.
bool TDocForm::EditingKey(uint16_t key, TShiftState shift) {
  TDoc& doc = *doc_;
  IDocFormHost& host = DocFormHost();
  const TPar* caretPar = doc.Par(doc.Caret.Par);
  const bool inTable = caretPar->Format[paTableNesting] > 0;
  // 3. Enter on a completion pop-up.
  if (key == kKeyEnter && (host.ClipNamePopupShown() || host.CompletionPopupShown()))
    return AcceptPopupOnEnter();
  // 4. Enter on a lone row-end mark: a row like it after it.
  if (key == kKeyEnter && shift == 0 && (!doc.HasSelection() || SelectionWithinOneTable(doc)) && inTable &&
      caretPar->Length() == 1 &&
      caretPar->Codes.Data()[0] == 5) {
    const TTableRow* row = GetRowFormat(doc, doc.Caret.Par);
    if (!row) return false;
    // The action below takes no arguments and reads its place from this record, so the record is
    // reset first and filled completely before the call; nothing of an earlier target may remain.
    doc.TableBorderTarget = TTableBorderTarget{};
    doc.TableBorderTarget.Kind = 1;
    doc.TableBorderTarget.TablePar = doc.Caret.Par;
    doc.TableBorderTarget.RowAbove = row->Handle();
    doc.TableBorderTarget.RowBelow = row->NextRow;
    doc.PerformAction(kActInsertAtBorder, TActionArgs());
    return true;
  }
  // 5. Tab between cells.
  if (key == kKeyTab && inTable && (shift & ~ssShift) == 0) {
    if (shift & ssShift) {
      MoveToPreviousCell(doc);
    } else {
      const int32_t par = doc.Caret.Par;
      doc.PerformAction(kActNextCell, TActionArgs().Add(&par));
    }
    return true;
  }
  // 6. List levels by Tab and Backspace at an item's start.
  if (Options().Edit.TabLstLvl && !doc.HasSelection() && doc.Caret.Offset == 0) {
    ICommandManager& commands = CommandManager();
    // Bit 0 of the command state decides whether a list command applies at the caret, so the tests
    // below need no list knowledge of their own.
    const bool promote = (commands.CommandState(kCmdPromoteListItem) & 1) != 0;
    const bool demote = (commands.CommandState(kCmdDemoteListItem) & 1) != 0;
    if (key == kKeyBack && (shift & ~ssShift) == 0 && promote) {
      commands.ExecuteCommand(kCmdPromoteListItem);
      return true;
    }
    // Tab is taken when either command applies. At an item that can only be promoted it therefore
    // does not go on to the later stages as an ordinary Tab.
    if (key == kKeyTab && (shift & ~ssShift) == 0 && (promote || demote)) {
      commands.ExecuteCommand(kCmdDemoteListItem);
      return true;
    }
  }
  // 7. Backspace at a list item's start leaves the list.
  if (key == kKeyBack && shift == 0 && !doc.HasSelection() && doc.Caret.Offset == 0 &&
      caretPar->Format[paList] != 0) {
    if (IsListFormatStyleControlled(doc)) doc.PerformAction(kActRemoveList, TActionArgs());
    return true;
  }
  return false;
}

// ---- Navigation ----

bool TDocForm::MovePopupSelection(uint16_t key) {
  IDocFormHost& host = DocFormHost();
  const std::vector<std::string> items = host.PopupItems();
  const int32_t count = static_cast<int32_t>(items.size());
  if (count == 0) return true;
  // At least one row is assumed: with zero rows Page Down would compute i + 0 - 1 and step
  // backwards.
  const int32_t rows = std::max(1, host.PopupRows());
  int32_t i = host.PopupIndex();
  switch (key) {
    // A page step is one less than the visible rows, so one row stays in common: with 25 items, 8
    // rows and index 10, Page Up gives 3 and Page Down 17. Page steps stop at the ends, while Up
    // and Down wrap round, so Down on item 24 gives 0.
    case kKeyPageUp: i = std::max(0, i - rows + 1); break;
    case kKeyPageDown: i = std::min(count - 1, i + rows - 1); break;
    case kKeyHome: i = 0; break;
    case kKeyEndKey: i = count - 1; break;
    case kKeyUp: i = i <= 0 ? count - 1 : i - 1; break;
    default: i = i >= count - 1 ? 0 : i + 1; break;
  }
  host.SetPopupIndex(i);
  // Only the word completion's text follows the selection; while the clip-name pop-up is open its
  // choice is read from the index on Enter.
  if (host.CompletionPopupShown() && !host.ClipNamePopupShown()) host.SetCompletionText(items[size_t(i)]);
  return true;
}

// Works in steps: settle the goal column, put the caret on the proper end of an existing
// selection, compute a target from the key, then move there with MoveCaret. True means the key is
// used up, also when nothing moved; lock keys, modifiers and other keys return false.
bool TDocForm::Navigate(uint16_t key, TShiftState shift) {
  TDoc& doc = *doc_;
  const bool alt = (shift & ssAlt) != 0;
  const bool ctrl = (shift & ssCtrl) != 0;
  // Lock keys.
  if (key == kKeyCapsLock || key == kKeyNumLock) {
    // A held lock key repeats its message; only the first press sounds and sets the flag.
    // TypedCharacter reads the flag for its warning and clears it.
    if (lastKeyData_ & kRepeatBit) return false;
    const bool caps = key == kKeyCapsLock;
    if (TypingSounds()) PlayEventSound(caps ? kSoundCapsLock : kSoundNumLock);
    SetState(caps ? dfsCapsLockPressed : dfsNumLockPressed, true);
    return false;
  }
  if (IsModifierKey(key)) return false;
  // 2. Mode.
  const bool extend = (shift & ssShift) != 0 && IsNavigationKey(key);
  if (extend) SetState(dfsKeyboardExtension, true);
  // 3. Goal column.
  const bool vertical = key == kKeyPageUp || key == kKeyPageDown || key == kKeyUp || key == kKeyDownKey;
  // RememberCaretX stores a column only when none is set, so a run of vertical keys keeps the
  // column it began with, even across shorter lines. Other keys clear it. A lone modifier has
  // returned above, so pressing Shift in the middle of a run does not lose the column.
  if (vertical && !alt) {
    RememberCaretX();
  } else {
    doc.ClearGoalColumn();
    PageMoveGoal = {};
  }
  if (!IsNavigationKey(key)) return false;
  if (alt && (key == kKeyLeft || key == kKeyRight || key == kKeyUp || key == kKeyDownKey)) return false;
  // The vertical keys keep their goal column through the caret moves below.
  TFlagScope keepGoal(doc);
  if (vertical && !alt) keepGoal.On(dfKeepPanelItems);
  // 4. Selection normalisation.
  bool cellBlock = false;
  const bool hadSelection = doc.HasSelection();
  if (!alt && hadSelection) {
    TCompoundFragment& sel = *doc.Selection;
    // A block of table cells stays a block only when Shift extends it; its arrows are then handled
    // by CellBlockMove below. A caret outside the block is first brought to the end of its last
    // range.
    if (FragmentIsCellBlock(doc, sel) && InSelection(doc, doc.Anchor)) {
      cellBlock = extend;
      if (!InSelection(doc, doc.Caret)) SetCaretTo(sel.Last().End);
    } else {
      // Of several ranges the one that holds the anchor counts, its ends included; if none does,
      // the first one is used.
      TDocRange range = sel.Range(0);
      for (int32_t i = 0; i < sel.Count(); ++i) {
        const TDocRange& r = sel.Range(i);
        if (CompareDocPos(doc.Anchor, r.Start) >= 0 && CompareDocPos(doc.Anchor, r.End) <= 0) {
          range = r;
          break;
        }
      }
      // Without Shift the caret goes to the edge in the key's direction: for a selection from 5 to
      // 9, Left gives 5 and Right 9. With Shift it goes to the end opposite the anchor, so that
      // the extension continues from the moving end.
      TDocPos target;
      if (!extend)
        target = IsBackwardKey(key) ? range.Start : range.End;
      else if (CompareDocPos(doc.Anchor, range.Start) == 0)
        target = range.End;
      else if (CompareDocPos(doc.Anchor, range.End) == 0)
        target = range.Start;
      else
        target = doc.Par(doc.Caret.Par)->Format[paTableNesting] > 0 ? doc.Caret : range.Start;
      // The caret may stand at the start of the paragraph right after the range's last one. For a
      // target in paragraph 7, length 20, at offset 19 or 20, a caret at the start of paragraph 8
      // is left where it is.
      const bool ownPlace = doc.Caret.Offset == 0 && target.Par == doc.Caret.Par - 1 &&
                            target.Offset >= doc.ParLength(target.Par) - 1;
      if (!ownPlace) SetCaretTo(target);
      if (!extend) doc.ClearGoalColumn();
    }
  } else if (!hadSelection) {
    // With nothing selected the anchor follows the caret, so that an extension by this key starts
    // here and the comparisons with the anchor below hold.
    doc.Anchor = doc.Caret;
  }
  // Needed again because collapsing the selection clears the goal column; it is now taken from the
  // caret's new place. If a column is still set, the call changes nothing.
  if (vertical && !alt) RememberCaretX();
  if (cellBlock && (key == kKeyLeft || key == kKeyRight || key == kKeyUp || key == kKeyDownKey))
    return CellBlockMove(key);
  // 5. The movement.
  const TDocRange story = doc.GetCurrentStoryRange();
  const int32_t firstPar = story.Start.Par;
  // Kept inside the document and never below firstPar, since SkipMergedCells clamps to this range.
  const int32_t lastPar = std::max(firstPar, std::min(story.End.Par, doc.ParCount() - 1));
  const int32_t mode = extend ? mcExtend : mcPlaceNearby;
  TDocPos caret = doc.Caret;
  TDocPos target = caret;
  const int32_t parLen = doc.ParLength(caret.Par);
  // The caret was already put on the selection's edge above, so a plain Left or Right, with Ctrl
  // too, ends there instead of going one step further.
  const bool collapseOnly = hadSelection && !extend && !alt;
  // Extending a selection that runs out of the caret's cell moves by whole rows.
  bool rowMove = false;
  // Only moves back towards the anchor are handled here. A caret after the anchor going up or left
  // lands before the final mark of the paragraph above its row; one before the anchor going down
  // or right lands on the first unmerged paragraph below it. Growing the selection takes the
  // ordinary way.
  if (extend && !ctrl && doc.HasSelection() && SelectionCrossesCells(doc, doc.Caret, doc.Anchor)) {
    TDocRange row;
    GetRowRange(doc, caret.Par, row);
    const bool after = CompareDocPos(caret, doc.Anchor) > 0;
    if (after && (key == kKeyUp || key == kKeyLeft) && row.Start.Par > firstPar) {
      target = {row.Start.Par - 1, doc.ParLength(row.Start.Par - 1) - 1, 0, 0};
      rowMove = true;
    } else if (!after && (key == kKeyDownKey || key == kKeyRight) && row.End.Par < lastPar) {
      target = {SkipMergedCells(doc, row.End.Par + 1, 1, firstPar, lastPar), 0, 0, 0};
      rowMove = true;
    }
  }
  bool offPage = false;  // Ctrl+Home or Ctrl+End to a story edge on no visible page
  // Zero stands for a target already set by the row move, so the key's own case must not overwrite
  // it.
  switch (rowMove ? 0 : key) {
    case 0:
      break;
    case kKeyPageUp:
    case kKeyPageDown:
      if (ctrl) {
        CommandManager().ExecuteCommand(key == kKeyPageUp ? kCmdBrowsePrevious : kCmdBrowseNext);
        return true;
      }
      return MoveByPage(key, extend);
    case kKeyHome:
      if (ctrl) {
        target = {firstPar, 0, 0, 0};
        offPage = !RangeOnVisiblePage(doc, {target, target});
      } else {
        TLine* line = LineOfPosition(doc, caret);
        target.Offset = line ? line->FirstPos : 0;
      }
      break;
    case kKeyEndKey:
      if (ctrl) {
        // A paragraph's length includes its final mark. In a last paragraph of length 20, Ctrl+End
        // puts the caret at 19, before the mark, and Shift+Ctrl+End at 20, so that the mark is
        // selected.
        target = {lastPar, doc.ParLength(lastPar) - (extend ? 0 : 1), 0, 0};
        offPage = !RangeOnVisiblePage(doc, {target, target});
      } else {
        TLine* line = LineOfPosition(doc, caret);
        if (line) {
          target.Offset = line->FirstPos + line->Count;
          // On a line with FirstPos 40 and Count 30 that merely wraps, End gives 70, the wrap
          // point shared with the next line. When the line ends in a break or closes the paragraph
          // it gives 69, so the caret stays in front of the break or mark.
          if (line->EndsWithBreak() || line->IsLastOfParagraph()) --target.Offset;
        } else {
          target.Offset = parLen - 1;
        }
      }
      break;
    case kKeyLeft:
      if (collapseOnly) break;
      if (ctrl) {
        target = PrevWordStart(doc, caret);
      } else if (caret.Offset > 0) {
        --target.Offset;
      } else if (caret.Par > firstPar) {
        // At a paragraph's start Left goes before the final mark of the previous one, walking back
        // over cells that continue a vertical merge and stopping at the story's first paragraph.
        const int32_t p = caret.Par - 1;
        int32_t q = p;
        while (q > firstPar && IsMergedContinuationCell(doc, q)) --q;
        target = {q, doc.ParLength(q) - 1, 0, 0};
      }
      break;
    case kKeyRight:
      if (collapseOnly) break;
      if (ctrl) {
        target = NextWordStart(doc, caret);
      } else if (caret.Offset < parLen - 1) {
        ++target.Offset;
      } else if (caret.Par < lastPar) {
        target = {SkipMergedCells(doc, caret.Par + 1, 1, firstPar, lastPar), 0, 0, 0};
      }
      break;
    case kKeyUp:
      if (ctrl) {
        int32_t p = caret.Par;
        // Ctrl+Up goes to the start of the caret's paragraph, and only from there to the one
        // before it.
        if (caret.Offset == 0 && p > firstPar) {
          --p;
          while (p > firstPar && IsMergedContinuationCell(doc, p)) --p;
        }
        target = {p, 0, 0, 0};
        // While the target is still after the anchor, the extension ends before the previous
        // paragraph's final mark instead of at the start of paragraph p.
        if (extend && CompareDocPos(target, doc.Anchor) > 0 && p > firstPar)
          target = {p - 1, doc.ParLength(p - 1) - 1, 0, 0};
      } else if (!MoveVertically(key, extend, target)) {
        // No target was set: either there is no line to go to or SwitchHeaderFooterPage has placed
        // the caret itself. The key still counts as used.
        return true;
      }
      break;
    default:  // Down
      if (ctrl) {
        if (caret.Par >= lastPar)
          target = {lastPar, doc.ParLength(lastPar) - 1, 0, 0};
        else
          target = {SkipMergedCells(doc, caret.Par + 1, 1, firstPar, lastPar), 0, 0, 0};
      } else if (!MoveVertically(key, extend, target)) {
        return true;
      }
      break;
  }
  if (offPage) {
    // The view jumps to the document's top or bottom and shows the caret from there, with
    // one redraw at the end.
    {
      TFlagScope flags(doc);
      flags.On(dfNoPaint);
      flags.On(dfKeepView);
      MoveCaret(doc, target, mode, key);
      if (!doc_) return true;
      EndDragFeedback();
      doc.ScrollTo(key == kKeyHome ? TPoint{doc.ScrollX, 0} : doc.ClampScrollPosition({doc.ScrollX, INT_MAX / 2}));
    }
    ScrollToCaret(doc, key == kKeyHome ? 6 : 5);
    RefreshRulers();
    Repaint();
    UpdateCaret();
  } else {
    MoveCaret(doc, target, mode, key);
  }
  if (!doc_) return true;
  // Extending to the story's end takes its final mark too.
  if (key == kKeyEndKey && ctrl && extend && CompareDocPos(doc.Anchor, target) <= 0 &&
      target.Offset >= doc.ParLength(target.Par)) {
    SetSelection(doc, doc.Anchor.Par, doc.Anchor.Offset, target.Par, doc.ParLength(target.Par), ssNoCommandRefresh);
    Repaint();
  }
  // The single-range rule.
  if (key != kKeyHome && key != kKeyEndKey && doc.Selection->Count() == 1 && doc.HasSelection()) {
    const TDocRange r = doc.Selection->Range(0);
    // A single range has the caret on one of its ends. If the selection came out wider than the
    // move itself, the caret goes to the end on its own side of the anchor.
    if (CompareDocPos(doc.Caret, r.Start) != 0 && CompareDocPos(doc.Caret, r.End) != 0)
      SetCaretTo(CompareDocPos(doc.Caret, doc.Anchor) < 0 ? r.Start : r.End);
  }
  return true;
}

// Has three ways: at the top or bottom of the view's range the caret goes to the story's edge; at
// whole-page zoom the browse commands turn pages; otherwise the view scrolls by most of its height
// and the caret stays at the same place in the view.
bool TDocForm::MoveByPage(uint16_t key, bool extend) {
  TDoc& doc = *doc_;
  const bool up = key == kKeyPageUp;
  const TDocRange story = doc.GetCurrentStoryRange();
  const int32_t firstPar = story.Start.Par;
  const int32_t lastPar = std::max(firstPar, std::min(story.End.Par, doc.ParCount() - 1));
  const int32_t mode = extend ? mcExtend : mcPlaceNearby;
  // Asking for a position far past the end and clamping it gives the lowest scroll position.
  const TPoint bottom = doc.ClampScrollPosition({doc.ScrollX, INT_MAX / 2});
  const bool atTop = up && doc.ScrollY <= 0;
  // The lowest scroll position is the document's end only once pagination is done; before that
  // more pages can still appear below.
  const bool atBottom = !up && doc.ScrollY >= bottom.Y && (doc.Flag(dfPaginated) || PaginationFinished(doc));
  TFlagScope flags(doc);
  flags.On(dfKeepPanelItems);
  if (atTop || atBottom) {
    flags.On(dfKeepView);
    const TDocPos target = atTop ? TDocPos{firstPar, 0, 0, 0}
                                 : TDocPos{lastPar, doc.ParLength(lastPar) - 1, 0, 0};
    MoveCaret(doc, target, mode, key);
    return true;
  }
  // Whole pages: one page back or on.
  if (doc.ViewMode == vmPrintLayout && (doc.ZoomMode == zmWholePage || doc.ZoomMode == zmTwoPages)) {
    IDocFormHost& host = DocFormHost();
    // The browse commands act on the host's browse object, which is borrowed for the page move and
    // restored afterwards so that the user's choice stays.
    const int32_t object = host.BrowseObject();
    host.SetBrowseObject(kBrowsePage);
    host.SetNavigationFlag(true);
    const int32_t before = doc.Caret.Page;
    const int32_t command = up ? kCmdBrowsePrevious : kCmdBrowseNext;
    CommandManager().ExecuteCommand(command);
    // With two pages shown, a step of one page is doubled: from page 4 the first command reaches 5
    // and the second 6. If the page did not change, the command is not repeated.
    if (doc_ && doc.ZoomMode == zmTwoPages && std::abs(doc.Caret.Page - before) == 1)
      CommandManager().ExecuteCommand(command);
    host.SetNavigationFlag(false);
    host.SetBrowseObject(object);
    return true;
  }
  // 1. The goal rectangle.
  const TRect view = view_;
  // An empty rectangle means that no page run is under way. It is in view coordinates, so it keeps
  // its meaning while the document scrolls beneath it.
  if (PageMoveGoal.Right <= PageMoveGoal.Left || PageMoveGoal.Bottom <= PageMoveGoal.Top) {
    const TPoint p = DocToViewPoint(doc.CaretPoint);
    TRect caret{p.X, p.Y, p.X + doc.CaretWidth, p.Y + doc.CaretHeight};
    if (caret.Left >= view.Left && caret.Right <= view.Right && caret.Top >= view.Top && caret.Bottom <= view.Bottom) {
      PageMoveGoal = caret;
    } else {
      // A caret out of view keeps its horizontal place, but its goal is set 10 pixels inside the
      // edge the move heads for.
      const int32_t top = up ? view.Top + 10 : view.Bottom - 10 - doc.CaretHeight;
      PageMoveGoal = {caret.Left, top, caret.Right, top + doc.CaretHeight};
    }
  }
  // 2. The amount.
  int32_t amount = ScalePercent(view.Height(), 90);
  amount = up ? std::min(amount, doc.ScrollY) : std::min(amount, bottom.Y - doc.ScrollY);
  amount = std::max(0, amount);
  // 3. The caret under the goal after the scroll.
  const TPoint centre{(PageMoveGoal.Left + PageMoveGoal.Right) / 2, (PageMoveGoal.Top + PageMoveGoal.Bottom) / 2};
  THitTest hit;
  // The hit is tested before the scroll, at the place that will lie under the goal after it: with
  // the goal at 400 and 720 to scroll down, the test is at 1120.
  HitTest(centre.X, centre.Y + (up ? -amount : amount), hit, StoryBit(doc.StoryOfParagraph(doc.Caret.Par)));
  // While a header or footer is edited, the one of the page under the goal (the header in
  // the page's upper half, else the footer) takes over when it is another.
  bool switched = false;
  if (doc.IsHeaderFooterEdited()) {
    if (IDocLayout* layout = DocLayout()) {
      TPoint goal = ViewToDocPoint(centre);
      goal.Y += up ? -amount : amount;
      for (int32_t page = 0; page < layout->LaidOutPageCount(doc); ++page) {
        TRect r;
        GetPageRect(doc, page, r);
        if (goal.Y < r.Top || goal.Y >= r.Bottom) continue;
        TField* field = layout->PageHeaderFooter(doc, page, goal.Y >= (r.Top + r.Bottom) / 2);
        // The one already being edited on the same page needs no activation; leaving switched
        // false lets the caret move within it.
        if (field && (field->Handle() != doc.EditedHeaderFooter || page != doc.EditedHeaderFooterPage)) {
          TFlagScope caretFlags(doc);
          caretFlags.On(dfKeepView);
          ActivateHeaderFooter(doc, field, page);
          switched = true;
        }
        break;
      }
    }
  }
  if (!doc_) return true;
  if (!switched && hit.HasPosition()) {
    TFlagScope caretFlags(doc);
    caretFlags.Off(dfRulersFollow);
    caretFlags.On(dfNoSelectionRepaint);
    caretFlags.On(dfKeepView);
    MoveCaret(doc, hit.Pos, mode, key);
  }
  if (!doc_) return true;
  // 4. The scroll.
  {
    // The inner block ends the no-paint scope before the rulers, the window and the caret are
    // refreshed, so the move shows as one redraw.
    TFlagScope scrollFlags(doc);
    scrollFlags.On(dfNoPaint);
    EndDragFeedback();
    doc.ScrollTo({doc.ScrollX, doc.ScrollY + (up ? -amount : amount)});
  }
  RefreshRulers();
  Repaint();
  UpdateCaret();
  return true;
}

// ---- The goal column and the lines above and below ----

void TDocForm::RememberCaretX() {
  TDoc& doc = *doc_;
  // A column already set is kept. To take a new one, the goal has to be cleared first, as
  // LineEndTarget does.
  if (doc.GoalX != kMixed) return;
  TLine* line = LineOfPosition(doc, doc.Caret);
  if (!line || !line->Box) return;
  const int32_t k = std::clamp(doc.Caret.Offset - line->FirstPos, 0, line->Count);
  // The column is stored relative to its line box, with the box's own x beside it, so that it can
  // be compared with lines in other boxes. The cell is kept so that a vertical move prefers to
  // stay in it.
  doc.GoalX = doc.ApplyZoomPercent(line->CharX(k));
  doc.GoalBoxX = LineBoxX(line->Box);
  doc.GoalCell = EnclosingCellId(line->Box);
}

// Returns the offset in the line whose x is nearest the goal column, not the line's end. Without a
// line the caret's own offset comes back.
int32_t TDocForm::LineEndTarget(TLine* line, bool extend) {
  TDoc& doc = *doc_;
  if (extend && !doc.HasSelection()) {
    doc.ClearGoalColumn();
    RememberCaretX();
  }
  if (!line) return doc.Caret.Offset;
  int32_t last = line->Count;
  // A plain caret may not stand behind a break or final mark, while an extension may, to include
  // it: a closing line from 40 with 30 characters allows offsets up to 69 or 70.
  if (!extend && (line->IsLastOfParagraph() || line->EndsWithBreak())) --last;
  last = std::max(0, last);
  // Shifts this line's x values into the frame of the box the goal was taken in: with the goal box
  // at 100 and this box at 160, each x grows by 60. An extension compares the columns without the
  // shift.
  const int32_t d = extend || !line->Box ? 0 : LineBoxX(line->Box) - doc.GoalBoxX;
  const int32_t goal = doc.GoalX == kMixed ? 0 : doc.GoalX;
  auto xAt = [&](int32_t i) { return doc.ApplyZoomPercent(line->CharX(i)) + d; };
  int32_t i = 0;
  while (i < last && xAt(i) < goal) ++i;
  // The loop stops at the first x not left of the goal, and the position before it wins if it is
  // nearer: with x values 48 and 56 and a goal of 50, 48 is taken. At equal distance the right one
  // stays.
  if (i > 0 && std::abs(xAt(i - 1) - goal) < std::abs(xAt(i) - goal)) --i;
  return line->FirstPos + i;
}

namespace {

// Carries the search's conditions and its best box so far through the recursion of
// SearchLineBoxes. The distances are 64-bit because YLimit may be INT_MIN or INT_MAX, where a
// 32-bit difference could overflow.
struct TLineSearch {
  TDoc* Doc = nullptr;
  int32_t Story = -1;
  int32_t YLimit = 0;
  bool Upward = true;
  intptr_t Cell = -1;  // only boxes in this cell (-1 any)
  int32_t GoalX = 0;   // document pixels
  TBox* Best = nullptr;
  int64_t BestV = 0;
  int64_t BestH = 0;
};

void SearchLineBoxes(TBox* box, TLineSearch& s) {
  // Header and footer areas, with everything inside them, are passed over unless one is being
  // edited.
  if (s.Doc->IsHeaderFooterEdited() ? false : box->AreaKind == akHeaderFooter) return;
  for (int32_t c = 0; c < box->ChildCount(); ++c) SearchLineBoxes(box->Child(c), s);
  if (box->LineCount() == 0) return;
  TLine* first = nullptr;
  for (int32_t i = 0; i < box->LineCount() && !first; ++i) first = box->Line(i);
  if (!first || !first->Par) return;
  // The box's first line speaks for the whole box, for the story here; a negative story lets every
  // box through.
  if (s.Story >= 0 && s.Doc->StoryOfParagraph(first->Par->Index) != s.Story) return;
  if (s.Cell != -1 && EnclosingCellId(box) != s.Cell) return;
  const TPoint o = BoxOrigin(box);
  const int32_t top = o.Y;
  const int32_t bottom = o.Y + box->PixelRect.Height();
  // A box counts only if it lies wholly on the wanted side of the limit; touching it is allowed. A
  // box that overlaps the starting line's edge is left out.
  if (s.Upward ? bottom > s.YLimit : top < s.YLimit) return;
  const int64_t v = s.Upward ? int64_t{s.YLimit} - bottom : int64_t{top} - s.YLimit;
  const int32_t left = o.X;
  const int32_t right = o.X + box->PixelRect.Width();
  const int64_t h = s.GoalX < left ? left - s.GoalX : (s.GoalX > right ? s.GoalX - right : 0);
  // Vertical nearness comes first, and horizontal distance only breaks ties, as between cells side
  // by side: with equal bottoms and a goal x of 250, a box from 200 to 300 has distance 0 and
  // beats one from 300 to 400 with 50. On a full tie the first found stays.
  if (!s.Best || v < s.BestV || (v == s.BestV && h < s.BestH)) {
    s.Best = box;
    s.BestV = v;
    s.BestH = h;
  }
}

TLine* EdgeLine(TBox* box, bool last) {
  if (!box) return nullptr;
  const int32_t n = box->LineCount();
  for (int32_t i = 0; i < n; ++i) {
    TLine* line = box->Line(last ? n - 1 - i : i);
    if (line) return line;
  }
  return nullptr;
}

}  // namespace

// Finds the box nearest to the limit, then takes the line facing the start: the box's last line
// going up, its first going down.
TLine* TDocForm::FindLineInBox(TBox* page, int32_t story, int32_t yLimit, bool upward, bool inGoalCell) {
  if (!page || !doc_) return nullptr;
  TLineSearch s;
  s.Doc = doc_;
  s.Story = story;
  s.YLimit = yLimit;
  s.Upward = upward;
  s.Cell = inGoalCell ? doc_->GoalCell : -1;
  s.GoalX = doc_->GoalBoxX + (doc_->GoalX == kMixed ? 0 : doc_->GoalX);
  SearchLineBoxes(page, s);
  return EdgeLine(s.Best, upward);
}

namespace {

// The neighbour line in the same box, skipping empty slots (nullptr none).
TLine* NeighbourInBox(const TLine* line, int32_t step) {
  const TBox* box = line->Box;
  for (int32_t i = line->BoxIndex + step; i >= 0 && i < box->LineCount(); i += step)
    if (TLine* l = box->Line(i)) return l;
  return nullptr;
}

}  // namespace

TLine* TDocForm::LineAbove(TLine* line, int32_t story) {
  if (!line || !line->Box || !doc_) return nullptr;
  TDoc& doc = *doc_;
  if (TLine* l = NeighbourInBox(line, -1)) return l;
  TBox* from = line->Box;
  // From the first box of a cell the limit is the cell's own top, so a box must end above the
  // whole cell to count.
  if (from->Parent && from->Parent->Kind == bkCell && from->Parent->Child(0) == from) from = from->Parent;
  const int32_t y = BoxOrigin(from).Y;
  const int32_t page = PageIndexOf(doc, line->Box->Page);
  if (page < 0) return nullptr;
  for (int32_t p = page; p >= 0; --p) {
    TBox* pageBox = PageAt(doc, p);
    // On the starting page the limit is the line's box; earlier pages are searched from their
    // bottom, hence INT_MAX.
    const int32_t limit = p == page ? y : INT_MAX;
    // The goal column's cell is tried first on each page, then any box, so that moving through a
    // tall cell does not slip into its neighbour.
    if (doc.GoalCell != -1)
      if (TLine* l = FindLineInBox(pageBox, story, limit, true, true)) return l;
    if (TLine* l = FindLineInBox(pageBox, story, limit, true, false)) return l;
  }
  return nullptr;
}

TLine* TDocForm::LineBelow(TLine* line, int32_t story) {
  if (!line || !line->Box || !doc_) return nullptr;
  TDoc& doc = *doc_;
  if (TLine* l = NeighbourInBox(line, 1)) return l;
  TBox* from = line->Box;
  if (from->Parent && from->Parent->Kind == bkCell && from->Parent->LastChild() == from) from = from->Parent;
  const int32_t y = BoxOrigin(from).Y + from->PixelRect.Height();
  const int32_t page = PageIndexOf(doc, line->Box->Page);
  if (page < 0) return nullptr;
  for (int32_t p = page; p < LaidOutPages(doc); ++p) {
    TBox* pageBox = PageAt(doc, p);
    const int32_t limit = p == page ? y : INT_MIN;
    if (doc.GoalCell != -1)
      if (TLine* l = FindLineInBox(pageBox, story, limit, false, true)) return l;
    if (TLine* l = FindLineInBox(pageBox, story, limit, false, false)) return l;
    // The search reached the last laid-out page: four more.
    if (p + 1 == LaidOutPages(doc) && !PaginationFinished(doc)) Paginate(doc, p + 1, p + 4);
  }
  return nullptr;
}

// Sets target only when it returns true. A plain move goes by what is visually above or below; an
// extension goes by the lines of the text, so that the selection follows document order.
bool TDocForm::MoveVertically(uint16_t key, bool extend, TDocPos& target) {
  TDoc& doc = *doc_;
  const bool up = key == kKeyUp;
  const TDocRange story = doc.GetCurrentStoryRange();
  const int32_t firstPar = story.Start.Par;
  const int32_t lastPar = std::max(firstPar, std::min(story.End.Par, doc.ParCount() - 1));
  const int32_t storyKind = doc.StoryOfParagraph(doc.Caret.Par);
  TLine* line = LineOfPosition(doc, doc.Caret);
  if (!line) return false;
  // At the edge of an edited header or footer a plain move also takes the second way, because only
  // that one goes on to the neighbouring page.
  const bool headerFooterEdge = doc.IsHeaderFooterEdited() && doc.Caret.Par == (up ? firstPar : lastPar);
  if (!extend && !headerFooterEdge) {
    // 1. The nearest line above or below at the goal column.
    TLine* next = up ? LineAbove(line, storyKind) : LineBelow(line, storyKind);
    // A line outside the caret's story range is no target, so the caret cannot leave the story by
    // an arrow key.
    if (!next || !next->Par || next->Par->Index < firstPar || next->Par->Index > lastPar) return false;
    target = {next->Par->Index, LineEndTarget(next, false), 0, 0};
    return true;
  }
  // 2. By the lines of the caret's paragraph, then the neighbour paragraphs.
  int32_t index = LineIndexInPar(line);
  if (extend) {
    // A caret at a wrap point stands on the later line when the goal column says so.
    const int32_t offset = doc.Caret.Offset;
    TLine* earlier = nullptr;
    TLine* later = nullptr;
    if (offset == line->FirstPos && index > 0) {
      earlier = ParLine(line->Par, index - 1);
      later = line;
    } else if (offset == line->FirstPos + line->Count) {
      earlier = line;
      later = ParLine(line->Par, index + 1);
    }
    if (earlier && later) {
      // Offset 40 is both the end of a line from 0 to 40 and the start of the next. Going up, the
      // caret counts as on the later line if the goal column falls before 40 on the earlier one;
      // going down, if the goal on the later line is its very start.
      const bool onLater = up ? LineEndTarget(earlier, true) < offset : LineEndTarget(later, true) == offset;
      index = LineIndexInPar(onLater ? later : earlier);
    }
    // From a cell's first (Up) or last (Down) paragraph, when the cell starts within the
    // selection's first range, the line visually above or below.
    if (IsTableParagraph(doc, doc.Caret.Par) && doc.HasSelection()) {
      TDocRange cell;
      GetCellRange(doc, doc.Caret.Par, cell);
      const TDocRange first = doc.Selection->Range(0);
      const bool edgePar = doc.Caret.Par == (up ? cell.Start.Par : cell.End.Par);
      const bool cellInFirst = CompareDocPos(cell.Start, first.Start) >= 0 && CompareDocPos(cell.Start, first.End) < 0;
      // Applies only when the paragraph has no further line in that direction; otherwise the move
      // stays within the cell.
      if (edgePar && cellInFirst && !ParLine(line->Par, index + (up ? -1 : 1))) {
        TLine* next = up ? LineAbove(line, storyKind) : LineBelow(line, storyKind);
        if (next && next->Par && next->Par->Index >= firstPar && next->Par->Index <= lastPar) {
          target = {next->Par->Index, LineEndTarget(next, true), 0, 0};
          // At least one character of the new line is taken going down, because an end at offset 0
          // would select nothing of it; the paragraph's length is the upper limit.
          if (!up) target.Offset = std::min(std::max(target.Offset, 1), doc.ParLength(target.Par));
          return true;
        }
      }
    }
  }
  TLine* next = ParLine(line->Par, index + (up ? -1 : 1));
  if (next) {
    target = {doc.Caret.Par, LineEndTarget(next, extend), 0, 0};
    return true;
  }
  int32_t p = doc.Caret.Par + (up ? -1 : 1);
  if (up)
    while (p >= firstPar && IsMergedContinuationCell(doc, p)) --p;
  else
    while (p <= lastPar && IsMergedContinuationCell(doc, p)) ++p;
  if (p < firstPar || p > lastPar) {
    if (extend) {
      // An extension beyond the story's edge takes everything up to it, the final mark included at
      // the bottom.
      target = up ? TDocPos{firstPar, 0, 0, 0} : TDocPos{lastPar, doc.ParLength(lastPar), 0, 0};
      return true;
    }
    // An edited header or footer goes on in the previous or next page's.
    if (doc.IsHeaderFooterEdited()) SwitchHeaderFooterPage(up);
    return false;
  }
  // A paragraph further down may have no lines yet, and the code below reads its first line.
  if (!up) EnsureParagraphPaginated(doc, p);
  const TPar* par = doc.Par(p);
  const int32_t lines = par->Lines ? par->Lines->Count() : 0;
  TLine* edge = ParLine(par, up ? lines - 1 : 0);
  target = {p, edge ? LineEndTarget(edge, extend) : 0, 0, 0};
  // Once the extension lies before the anchor, its end stays in front of the paragraph's final
  // mark.
  if (extend && up && CompareDocPos(target, doc.Anchor) < 0)
    target.Offset = std::min(target.Offset, doc.ParLength(p) - 1);
  return true;
}

void TDocForm::SwitchHeaderFooterPage(bool up) {
  TDoc& doc = *doc_;
  IDocLayout* layout = DocLayout();
  if (!layout) return;
  const int32_t current = doc.EditedHeaderFooterPage;
  // Whether a footer is being edited is found by elimination: the page has no header, or its
  // header is not the edited one.
  const bool footer = layout->PageHeaderFooter(doc, current, false) == nullptr ||
                      layout->PageHeaderFooter(doc, current, false)->Handle() != doc.EditedHeaderFooter;
  const int32_t page = current + (up ? -1 : 1);
  if (page < 0) return;
  // The next page may not be laid out yet. If it still is not after this, the document has no such
  // page and the caret stays.
  if (layout->LaidOutPageCount(doc) <= page) layout->PaginatePages(doc, 0, page);
  if (layout->LaidOutPageCount(doc) <= page) return;
  TField* field = layout->PageHeaderFooter(doc, page, footer);
  if (!field) return;
  // Activation and the caret move can change the goal column. It is put back before LineEndTarget
  // reads it, and again at the end so that the next arrow key continues in the same column.
  const int32_t goalX = doc.GoalX;
  const int32_t goalBoxX = doc.GoalBoxX;
  ActivateHeaderFooter(doc, field, page);
  if (!doc_ || doc.EditedFirstPar < 0) return;
  doc.GoalX = goalX;
  doc.GoalBoxX = goalBoxX;
  // The caret on the last line (going up) or the first (going down) at the goal column.
  const int32_t p = up ? doc.EditedLastPar : doc.EditedFirstPar;
  const TPar* par = doc.Par(p);
  const int32_t lines = par && par->Lines ? par->Lines->Count() : 0;
  TLine* edge = ParLine(par, up ? lines - 1 : 0);
  const TDocPos target{p, edge ? LineEndTarget(edge, false) : 0, 0, 0};
  MoveCaret(doc, target, mcPlaceNearby, up ? kKeyUp : kKeyDownKey);
  if (doc_) {
    doc.GoalX = goalX;
    doc.GoalBoxX = goalBoxX;
  }
}

// Treats the selection as a rectangle of rows and column bounds, moves the edge on the caret's
// side by one cell or row, and selects the cells in the new rectangle. Leaving the table turns the
// selection into an ordinary extension.
bool TDocForm::CellBlockMove(uint16_t key) {
  TDoc& doc = *doc_;
  // Must come first, because rowOf reads the row indexes assigned here.
  AssignTableRowIndexes(doc, doc.Anchor.Par);
  TDocRange table;
  GetTableRange(doc, doc.Anchor.Par, table);
  auto rowOf = [&](int32_t par) {
    const TTableRow* row = GetRowFormat(doc, par);
    return row ? row->RowIndex : 0;
  };
  // The block: its row bounds and its column bounds (twips).
  const TCompoundFragment& sel = *doc.Selection;
  int32_t firstRow = INT_MAX;
  int32_t lastRow = INT_MIN;
  int32_t left = INT_MAX;
  int32_t right = INT_MIN;
  for (int32_t i = 0; i < sel.Count(); ++i) {
    const int32_t par = sel.Range(i).Start.Par;
    firstRow = std::min(firstRow, rowOf(par));
    lastRow = std::max(lastRow, rowOf(par));
    int32_t l = 0;
    int32_t r = 0;
    GetCellBounds(doc, par, l, r);
    left = std::min(left, l);
    right = std::max(right, r);
  }
  // Tells which edge moves: the last row or right bound when the caret is after the anchor, else
  // the first row or left bound.
  const bool caretAfter = CompareDocPos(doc.Caret, doc.Anchor) >= 0;
  const int32_t lastTableRow = rowOf(std::max(table.Start.Par, table.End.Par - 1));
  // The place just before the table; a table at the document's start has none, so its own start is
  // used.
  const TDocPos before = table.Start.Par > 0
                             ? TDocPos{table.Start.Par - 1, doc.ParLength(table.Start.Par - 1) - 1, 0, 0}
                             : table.Start;
  const TDocPos after{std::min(table.End.Par + 1, doc.ParCount() - 1), 0, 0, 0};
  if (key == kKeyLeft || key == kKeyRight) {
    const int32_t n = GetCellIndex(doc, doc.Caret.Par) + (key == kKeyRight ? 1 : -1);
    TDocRange cell{};
    if (n >= 0) GetNthCellRange(doc, doc.Caret.Par, n, cell);
    if (n < 0 || cell.Start.Par < 0 || !IsTableParagraph(doc, cell.Start.Par) ||
        rowOf(cell.Start.Par) != rowOf(doc.Caret.Par) || IsRowEndParagraph(doc, cell.Start.Par)) {
      // Past the table's first or last column: cell-block mode ends.
      MoveCaret(doc, key == kKeyLeft ? before : after, mcExtend, key);
      return true;
    }
    int32_t l = 0;
    int32_t r = 0;
    GetCellBounds(doc, cell.Start.Par, l, r);
    // The moving bound takes the neighbour cell's outer edge. For a block from 0 to 2880 with the
    // caret in its right cell, Right onto a cell from 2880 to 4320 sets 4320, and Left onto one
    // from 0 to 1440 sets 1440.
    if (caretAfter)
      right = r;
    else
      left = l;
  } else {
    int32_t& bound = caretAfter ? lastRow : firstRow;
    bound += key == kKeyDownKey ? 1 : -1;
    if (bound < 0 || bound > lastTableRow) {
      MoveCaret(doc, key == kKeyUp ? before : after, mcExtend, key);
      return true;
    }
  }
  // The moving edge may pass the fixed one: with both rows at 3 and the caret after the anchor, Up
  // makes the last row 2, and the swap gives rows 2 to 3.
  if (firstRow > lastRow) std::swap(firstRow, lastRow);
  if (left > right) std::swap(left, right);
  TCompoundFragment* block = GetColumnCellsFragment(doc, table, firstRow, left, right, lastRow);
  if (!block) return true;
  if (block->Count() > 0) {
    doc.Selection->Assign(*block);
    NormalizeSelectionFragment(doc, *doc.Selection);
    UpdateCurrentFormats(doc);
    SetCaretTo(caretAfter ? doc.Selection->Last().End : doc.Selection->Range(0).Start);
    Repaint();
    DocFormHost().InvalidateUI();
  }
  // Hands back the fragment from GetColumnCellsFragment, whether it was used or came back empty.
  PutFragment(block);
  return true;
}

// ---- Typed characters ----

void TDocForm::CNChar(TMessageRecord& message) {
  if (KeysIgnored()) return;
  Inherited(ClassMessages(), message);
  if (!IsReady() || ToolbarCustomizing() || message.Result != 0) return;
  IDocFormHost& host = DocFormHost();
  const uint32_t ch = static_cast<uint32_t>(message.WParam) & 0xFFFF;
  // The destructor clears the mark on each way out below, so it affects one character only. It is
  // still set when the test below asks for it.
  struct TClearMark {
    IDocFormHost& Host;
    ~TClearMark() { Host.ClearAltNumPadMark(); }
  } clearMark{host};
  // 1. Control codes arrive as hot keys; the Alt + numeric pad entry inserts its own code.
  if (ch < 32 || host.AltNumPadMarked()) return;
  message.Result = 1;
  // 2. A character outside the code page: its UTF-16 form.
  const uint32_t wide = static_cast<uint32_t>(LastWideCharMessage().wParam) & 0xFFFF;
  // A character the code page lacks arrives as a question mark, while the wide message still holds
  // its real code. For code 1046 the text is "001046", whose two leading zeros select Unicode. A
  // question mark really typed has the same wide code and goes on.
  if (ch == '?' && wide != '?' && wide != 0) {
    InsertCharByCode("00" + std::to_string(wide));
    return;
  }
  // 3. The key class code.
  const uint32_t c = LastKeyCode >= 32 ? LastKeyCode : ch;
  if (c < 32 || c > 255 || ch > 255) return;
  TypedCharacter(static_cast<uint8_t>(ch));
}

// The order counts: warnings, insertion, undo grouping, sound, correction, spelling, then the
// pop-ups, which need the text as the correction left it.
void TDocForm::TypedCharacter(uint8_t ch) {
  TDoc& doc = *doc_;
  IDocFormHost& host = DocFormHost();
  IEventSounds* sounds = SoundService();
  // c is the key and ch the character: a typed "a" has key code 65 and character 97. The text and
  // its class come from ch, the sound and the undo grouping from c.
  const uint8_t c = static_cast<uint8_t>(LastKeyCode >= 32 && LastKeyCode <= 255 ? LastKeyCode : ch);
  // 4. Warnings.
  bool warned = false;
  // Caps Lock warns at any character, Num Lock only at a digit. Both flags are cleared below, so
  // the warning comes once after the lock key was pressed.
  if ((HasState(dfsCapsLockPressed) || (HasState(dfsNumLockPressed) && ch >= '0' && ch <= '9')) &&
      EventHasSound(kSoundLockWarning)) {
    PlayEventSound(kSoundLockWarning);
    warned = true;
  } else if (!doc.HasSelection() && EventHasSound(kSoundLineEndWarning)) {
    const int32_t align = doc.Par(doc.Caret.Par)->Format[paAlignment];
    TLine* line = LineOfPosition(doc, doc.Caret);
    if (line && (align == 0 || align == 3)) {
      const int32_t k = std::clamp(doc.Caret.Offset - line->FirstPos, 0, line->Count);
      const int32_t at = line->Positions[k] - line->Positions[0];
      // Measured from the line's first position: with 9000 available and the caret at 8850, 150
      // are left and the warning sounds.
      if (line->AvailableWidth - at <= kLineEndWarningWidth) {
        PlayEventSound(kSoundLineEndWarning);
        warned = true;
      }
    }
  }
  const bool suspend = warned && sounds && !sounds->DirectSoundAvailable();
  if (suspend) sounds->SuspendSounds();
  SetState(dfsCapsLockPressed | dfsNumLockPressed, false);
  // 5. The insertion. Its change notice clears the pending word, which a delimiter is to
  // check: whether one was pending is taken first.
  const bool pendingWord = doc.HasPendingWord != 0;
  const bool delimiter = IsWordDelimiterChar(ch);
  doc.InWord = delimiter ? 0 : 1;
  const std::string text(1, static_cast<char>(ch));
  const uint16_t flags = 0;
  // An action that changes nothing leaves this serial as it was; counting, undo grouping,
  // correction and spelling are then skipped.
  const uint32_t serial = doc.LastOperationSerial();
  {
    TFlagScope scope(doc);
    if (KeepsTypingFont(ch)) scope.On(dfKeepTypingFont);
    doc.SetFlag(dfTypingInsert, true);
    try {
      doc.PerformAction(kActTypedText, TActionArgs().Add(&text).Add(&flags));
    } catch (...) {
      if (doc_) doc.SetFlag(dfTypingInsert, false);
      if (suspend) sounds->ResumeSounds();
      throw;
    }
    if (doc_) doc.SetFlag(dfTypingInsert, false);
  }
  // doc refers to the object behind doc_, so after each action doc_ is asked before doc is touched
  // again.
  if (!doc_) return;
  const bool changed = doc.LastOperationSerial() != serial;
  // 6. Typing groups into one undo step.
  if (changed) {
    if (TOperation* step = LastUndoStep(doc)) {
      if (c == 32)
        step->TypedSpace = 1;
      else
        step->TypedChar = 1;
      step->GroupKind = 0;
    }
    TickEditingTime(doc);
    ++doc.TypedCharCount;
  }
  // 7.-8. The keystroke sound.
  KeystrokeSound(c);
  if (suspend) sounds->ResumeSounds();
  // 10. AutoCorrect and spelling.
  bool corrected = false;
  if (changed) {
    if (Options().Autocorrect.AsYouType && IsAutoCorrectTrigger(ch)) {
      const uint32_t before = doc.LastOperationSerial();
      const TDocPos caret = doc.Caret;
      doc.PerformAction(kActAutoCorrect, TActionArgs().Add(&ch).Add(&caret));
      if (!doc_) return;
      if (doc.LastOperationSerial() != before) {
        PlayEventSound(kSoundAutoCorrect);
        // KeystrokeSound asks for the repeating sound while a key is held, so this sets what the
        // next repeat plays.
        if (sounds) sounds->SetRepeatingSound(kSoundAutoCorrect);
        corrected = true;
      }
    }
    doc.InWord = 0;
    if (!delimiter) {
      doc.MarkWordAtCaret(true);
    } else if ((Options().Spellcheck.Flags2 & kSpellAsYouType) != 0 && (pendingWord || doc.HasPendingWord)) {
      TFlagScope scope(doc);
      scope.On(dfNoContentNotify);
      const TDocPos caret = doc.Caret;
      // Sets the caret field back over the delimiter just typed so that the word before it is
      // marked: after "cat " the caret goes from 4 to 3, the word's end, and then returns.
      doc.Caret.Offset = std::max(0, caret.Offset - 1);
      doc.MarkWordAtCaret(false);
      doc.Caret = caret;
      doc.SpellcheckLeftWord(true);
    }
    // A word just finished that the checks mark as misspelt. Asked after the word just left
    // was checked, so that the word typed last counts.
    if (IsAutoCorrectTrigger(ch) && doc.Caret.Offset > 0 && SpellHooks() &&
        SpellHooks()->MisspellingEndsAt(doc, doc.Caret.Par, doc.Caret.Offset - 1))
      PlayEventSound(kSoundPossibleMisspelling);
  }
  // 11. The pop-ups.
  if (Options().ClipLib.ReplaceAsYouType) host.ShowClipNamePopup(doc, std::string());
  // The clip-name pop-up has precedence over word completion. After a correction completion is
  // hidden even with candidates, since the typed prefix has changed.
  if (!host.ClipNamePopupShown()) {
    const bool candidates = host.RefreshCompletionCandidates(doc);
    if (corrected || !candidates)
      host.HideCompletionPopup();
    else
      host.ShowCompletionPopup(doc);
  }
}

// Picks the most specific event for the key and falls back to the general keystroke when that has
// no sound. The overtype sound does not depend on the typing-sounds option.
void TDocForm::KeystrokeSound(uint8_t c) {
  TDoc& doc = *doc_;
  IEventSounds* sounds = SoundService();
  int32_t event = kSoundKeystroke;
  if (c == 32)
    event = kSoundSpace;
  else if (c >= '0' && c <= '9')
    event = kSoundDigit + (c - '0');
  else if (c >= 'A' && c <= 'Z')
    event = kSoundLetter + (c - 'A');
  else if (c == 96)
    event = kSoundDigit;
  else if (c >= 97 && c <= 122)
    event = kSoundLetter + (c - 97);
  if (OvertypeMode() && !doc.HasSelection() && doc.Caret.Offset < doc.ParLength(doc.Caret.Par) - 1 &&
      EventHasSound(kSoundOvertype))
    event = kSoundOvertype;
  const bool play = event == kSoundOvertype || TypingSounds();
  if (event != kSoundOvertype && !EventHasSound(event)) event = kSoundKeystroke;
  // From the second message of a held key on, the service's repeating sound replaces the chosen
  // one; KeyRepeat returns to 0 on key-up.
  if (KeyRepeat > 1 && c == LastTypedKey && sounds) event = sounds->RepeatingSound();
  LastTypedKey = c;
  if (!play || event == 0) return;
  PlayEventSound(event);
  if (!sounds || !sounds->LastPlayFailedAsync()) return;
  // The test is for equality, so the question comes at the fifth failure and not at the sixth or
  // later ones.
  if (++FailedKeySounds != kAsyncFailuresBeforeQuestion) return;
  switch (ShowOptionalMessage(OptionalMessageText(kAsyncSoundMessage), mkWarning, kAsyncSoundMessage)) {
    case mrYes:
      sounds->DisableEvents({kSoundKeystroke, kSoundDeletion});
      break;
    case mrYesToAll:
      sounds->DisableAllEvents();
      break;
    default:
      break;
  }
}

// ---- A character by its code ----

void TDocForm::InsertCharByCode(const std::string& codeText) {
  // The text is a decimal code, or a hexadecimal one after an X: "65" is OEM, "0169" ANSI,
  // "001046" Unicode and "x0041" Unicode 65. Text that does not fit is ignored without a message.
  if (!IsReady()) return;
  std::string digits = codeText;
  const bool hex = !digits.empty() && (digits[0] == 'X' || digits[0] == 'x');
  if (hex) digits.erase(0, 1);
  // The code kind by the leading zeros: none OEM (0), one ANSI (1), two Unicode (2).
  uint8_t kind = 0;
  if (digits.size() >= 2 && digits[0] == '0' && digits[1] == '0')
    kind = 2;
  else if (!digits.empty() && digits[0] == '0')
    kind = 1;
  if (digits.empty() || digits.size() > 8) return;
  for (char d : digits)
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(d)) : std::isdigit(static_cast<unsigned char>(d)))) return;
  const int64_t value = hex ? HexTextToInt(digits) : std::strtoll(digits.c_str(), nullptr, 10);
  if (value < 0 || value > 0xFFFFF) return;
  const uint32_t code = static_cast<uint32_t>(value);
  // An 8-bit kind cannot hold 256 or more, so such a code is Unicode whatever zeros it had: "937"
  // works like "00937".
  if (code >= 256 && code <= 0xFFFD) kind = 2;
  // Rejected: controls (but OEM glyphs 1 to 31), 8-bit kinds past 255, the non-characters.
  if (code < 32 && !(kind == 0 && code > 0)) return;
  if (kind != 2 && code >= 256) return;
  if (code >= 0xFFFE) return;
  // Leading zeros only chose the kind, so the message shows "1046" for "001046"; the last digit
  // stays even if it is a zero.
  std::string shown = digits;
  while (shown.size() > 1 && shown[0] == '0') shown.erase(0, 1);
  InsertCodePoint(code, kind, shown);
}

// Returns false only when no font has the character, after telling the user; nothing is inserted
// then.
bool TDocForm::InsertCodePoint(uint32_t code, uint8_t kind, const std::string& shown) {
  TDoc& doc = *doc_;
  UpdateTypingFormat(doc, doc.Caret, false);
  // OEM codes go in as the characters they stand for.
  char16_t wide = static_cast<char16_t>(code);
  bool keepFont = kind == 1;
  if (kind == 0) {
    if (code < 32) {
      // OEM code 3 reads entry 2, 0x2665. Code 0 has no entry and must not get here;
      // InsertCharByCode rejects it.
      wide = kOemGlyphs[code - 1];
    } else {
      const char byte = static_cast<char>(code);
      char16_t out = 0;
      // If the conversion fails, wide keeps the code's own value.
      if (MultiByteToWideChar(CP_OEMCP, 0, &byte, 1, &out, 1) == 1) wide = out;
      if (code == 173 || wide == 0xAD) wide = 16;  // the soft hyphen is the optional hyphen
      keepFont = wide == 0xA0 || wide == 16;
    }
  }
  std::string font;
  // ANSI codes and the two special characters stay in the typing font; for the others a font that
  // has the character is looked up.
  if (keepFont) {
    if (TFontManager* fm = FontManager()) font = fm->FontDisplayName(doc.TypingFormat[caFont]);
  } else {
    font = FindFallbackFont(doc, wide, doc.TypingFormat);
    if (font.empty()) {
      ShowMessageBox(FormatText(kNoFontText, {shown}), mkInformation, MsgButtonBit(mbOK));
      return false;
    }
  }
  // OEM codes have become characters above, so they are passed on as Unicode, kind 2, with the
  // converted value.
  const int32_t value = kind == 0 ? static_cast<int32_t>(wide) : static_cast<int32_t>(code);
  const uint8_t codeKind = kind == 0 ? 2 : kind;
  TFlagScope scope(doc);
  scope.On(dfInsertByCode);
  doc.PerformAction(akInsertSymbol, TActionArgs().Add(&value).Add(&font).Add(&codeKind));
  return true;
}

// ---- Plain and system key messages ----

void TDocForm::WMKeyDown(TMessageRecord& message) {
  if (KeysIgnored()) return;
  const uint16_t key = static_cast<uint16_t>(message.WParam);
  lastKeyData_ = static_cast<uint32_t>(message.LParam);
  // 1.
  if (key < 32 && !IsModifierKey(key)) ++KeyRepeat;
  Inherited(ClassMessages(), message);
  if (ToolbarCustomizing() || !IsReady() || message.Result != 0) return;
  IDocFormHost& host = DocFormHost();
  TDoc& doc = *doc_;
  // 2. Ctrl turns a drag into a copy.
  if (key == kKeyCtrl) {
    if (HasState(dfsSelectionDrag) && HasState(dfsDropCaretShown)) {
      SetState(dfsCopyDrag, true);
      if (TApp* app = Application()) win::SetCursor(app->GetCursor(12));
      ShowDragStatus();
    } else if (HasSingleSelection(doc)) {
      host.RefreshCursorAtIdle();
    }
  }
  // 3. Esc's chain.
  if (key == kKeyEsc && !HasState(dfsEscHandled)) {
    // Each press ends one thing, the first that applies. With a pop-up open in full screen, the
    // first Esc closes the pop-up and the next one leaves full screen.
    if (host.ClipNamePopupShown()) {
      const TDocRange prefix = host.ClipNamePrefixRange();
      const uint16_t flags = 0;
      // Esc removes the typed prefix along with the clip-name pop-up, and the deletion is joined
      // to the step before it for undo.
      doc.PerformAction(kActDeleteText, TActionArgs().AddNil().Add(&prefix.Start).Add(&prefix.End).Add(&flags));
      if (TOperation* step = doc_ ? LastUndoStep(doc) : nullptr) step->JoinedToPrevious = 1;
      host.HideClipNamePopup();
    } else if (host.CompletionPopupShown()) {
      host.HideCompletionPopup();
    } else if (InMouseDragState(doc) || HasState(dfsAutoScrollTimer)) {
      Perform(win::WM_CANCELMODE, 0, 0);
    } else if (host.MouseTool() != 0) {
      CommandManager().ExecuteCommand(kCmdNormalTool);
    } else if (host.FullScreen()) {
      CommandManager().ExecuteCommand(kCmdFullScreen);
    } else if (doc.PrintPreview) {
      CommandManager().ExecuteCommand(kCmdPrintPreview);
    }
  }
  if (key == kKeyEsc) {
    StoreCaretFlag();
    // The flag holds for one Esc: when set beforehand it makes the chain above skip this press,
    // and clearing it here lets the next one act.
    SetState(dfsEscHandled, false);
  }
}

void TDocForm::WMKeyUp(TMessageRecord& message) {
  if (KeysIgnored()) return;
  // Any key-up ends the count, so a value above 1 means that a key is being held.
  KeyRepeat = 0;
  IDocFormHost& host = DocFormHost();
  if (host.CollectingAltCode()) host.AltCodeKeyUp(message);
  Inherited(ClassMessages(), message);
  if (!IsReady() || ToolbarCustomizing()) return;
  if (static_cast<uint16_t>(message.WParam) != kKeyCtrl) return;
  if (HasState(dfsSelectionDrag)) {
    SetState(dfsCopyDrag, false);
    if (TApp* app = Application()) win::SetCursor(app->GetCursor(8));
    ShowDragStatus();
  } else {
    host.RefreshCursorAtIdle();
  }
}

void TDocForm::WMSysKeyDown(TMessageRecord& message) {
  if (KeysIgnored()) return;
  // The hot keys come first, and the inherited handling runs only if none took the key.
  HotKeyManager().WMSysKeyDown(message);
  if (message.Result == 0) Inherited(ClassMessages(), message);
}

void TDocForm::WMSysKeyUp(TMessageRecord& message) {
  if (KeysIgnored()) return;
  if (!DocFormHost().SysKeyUp(message)) Inherited(ClassMessages(), message);
}

void TDocForm::WMSysChar(TMessageRecord& message) {
  if (KeysIgnored()) return;
  HotKeyManager().WMSysChar(message);
  // While a character code is being collected with Alt, its digits must not reach the inherited
  // handling as menu keys.
  if (message.Result == 0 && !DocFormHost().CollectingAltCode()) Inherited(ClassMessages(), message);
}

}  // namespace qv
