// The command manager: construction, the target document, execution and its dispatch by
// block, names, hot-key texts, hints, the clipboard messages and the paste item.
#include "shell/CommandManager.h"

#include <algorithm>
#include <cstdio>

#include "document/editing/Clipboard.h"
#include "document/editing/DocPasses.h"
#include "document/editing/Formatting.h"
#include "document/editing/Paste.h"
#include "document/model/Document.h"
#include "document/structure/Tables.h"
#include "docwindow/DocForm.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/Resources.h"
#include "foundation/ServiceSlot.h"
#include "foundation/SysLocale.h"
#include "framework/Controls.h"
#include "framework/Forms.h"
#include "generated/CommandIds.h"
#include "platform/window/Window.h"
#include "proofing/Thesaurus.h"
#include "shell/CommandShell.h"
#include "shell/CommandTable.h"
#include "shell/HotKeyManager.h"
#include "shell/ToolbarSettings.h"

namespace qv {

// ---- The installed services ---------------------------------------------------------------

TViewFlags ICommandShell::ViewFlags() const { return OptionsHolder().Data().NormalViewFlags; }
// Both copied states are read from the one brush that FormatBrush() returns, the same object that
// HintRemarks and NotifyFormatBrushChanged use, so no second copy has to be kept in step.
bool ICommandShell::FontFormatCopied() const { return FormatBrush().CharFormatCopied; }
bool ICommandShell::ParFormatCopied() const { return FormatBrush().ParFormatCopied; }
bool ICommandShell::ThesaurusFound() const { return qv::ThesaurusFound(); }
// A document without a window and one whose window is not a TDocForm both make the cast give null,
// and the answer is then false without any check being run.
bool ICommandShell::CheckSpellingAtCaret(TDoc& doc) {
  auto* form = dynamic_cast<TDocForm*>(doc.Window);
  if (!form) return false;
  // The check sets the caret anew; the view stays where it is.
  TFlagScope flags(doc);
  // The scope object lives until the function returns, so the flag covers the whole of the form's
  // check.
  flags.On(dfKeepView);
  return form->CheckSpellingAtCaret();
}

QV_SERVICE_SLOT_WITH_DEFAULT(ICommandShell, CommandShell, ICommandShell)
QV_SERVICE_SLOT_WITH_DEFAULT(ICommandPanels, CommandPanels, ICommandPanels)

namespace {

// The blocks of plain command ids, by their first id; each has one handler.
struct TCommandBlock {
  // Both ends belong to the block: 2999 is the last id of the first block and 3000 the first id of
  // the second.
  int32_t First;
  int32_t Last;
};
// The ranges must not overlap, since the lookup takes the first one that fits. Ids below 100, from
// 18000 to 89999, from 93000 to 99999 and above 102999 belong to no block. A row's position is
// also the position of its handler in BlockHandlers().
constexpr TCommandBlock kCommandBlocks[] = {
    {100, 2999},    {3000, 5999},   {6000, 8999},   {9000, 11999},
    {12000, 14999}, {15000, 17999}, {90000, 92999}, {100000, 102999},
};
// This count also sizes the handler array, so a row added above gets its handler slot without
// another change.
constexpr size_t kCommandBlockCount = std::size(kCommandBlocks);

// Gives the row of the block that holds the id, or -1 for an id in a gap. For example 6170 lies in
// 6000 to 8999 and gives 2, while 50000 gives -1.
int32_t CommandBlockIndex(int32_t id) {
  for (size_t i = 0; i < kCommandBlockCount; ++i)
    if (id >= kCommandBlocks[i].First && id <= kCommandBlocks[i].Last) return static_cast<int32_t>(i);
  return -1;
}

// The array is created at the first call, with every slot null, so a handler can be registered
// before this unit's own statics would otherwise be ready. The slots are plain pointers and own
// nothing: a handler must outlive its registration.
std::array<ICommandBlockHandler*, kCommandBlockCount>& BlockHandlers() {
  static std::array<ICommandBlockHandler*, kCommandBlockCount> handlers{};
  return handlers;
}

// Commands without a key of their own show the key of a sister command.
int32_t HotKeySister(int32_t id) {
  // The mapping serves the display of keys only and goes one way. An id without a sister comes
  // back unchanged, so any id may be passed in.
  switch (id) {
    case cmd::ClosePrintPreview: return cmd::PrintPreview;
    case cmd::CloseHeaderFooter: return cmd::HeaderAndFooter;
    case cmd::ZoomList: return cmd::OpenZoomListBox;
    case cmd::StyleList: return cmd::OpenStyleListBox;
    case cmd::FontList: return cmd::OpenFontListBox;
    case cmd::FontSizeList: return cmd::OpenFontSizeListBox;
    default: return id;
  }
}

// The text is taken by value, so the replacement works on a private copy and the caller's string
// stays as it was.
std::string Replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

// Gives null when there is no clipboard manager or no clip bank yet; the bank is fetched only
// after its existence is confirmed. Callers that compare the result with another document must
// rule out null first.
TDoc* ClipBankDocument() {
  TClipboardManager* clipboard = ClipboardManager();
  if (!clipboard || !clipboard->ClipBankExists()) return nullptr;
  return &clipboard->GetClipBank()->Doc();
}

}  // namespace

// Null stands for two cases, an id outside the blocks and a block whose handler has not been
// registered. ExecuteCommand treats both alike and runs nothing.
ICommandBlockHandler* CommandBlockHandler(int32_t id) {
  const int32_t block = CommandBlockIndex(id);
  return block < 0 ? nullptr : BlockHandlers()[static_cast<size_t>(block)];
}

// The number must be exactly the first id of a block: 3000 registers a handler for 3000 to 5999,
// while 3001 matches no row and is silently ignored. A second registration replaces the first, and
// nullptr empties the slot.
void RegisterCommandBlockHandler(int32_t firstIdOfBlock, ICommandBlockHandler* handler) {
  for (size_t i = 0; i < kCommandBlockCount; ++i)
    if (kCommandBlocks[i].First == firstIdOfBlock) BlockHandlers()[i] = handler;
}

// ---- Construction ------------------------------------------------------------------------------

TCommandManager::TCommandManager() {
  // The Format Brush commands, from the command table.
  const TResourceBytes list = ResourceData("FORMATBRUSH", RT_COMMANDHINTS);
  // Each entry takes four bytes, and the condition asks for a whole entry before reading it. With
  // a size of 10 the entries at 0 and 4 are read and the two bytes left over are ignored.
  for (int32_t i = 0; i + 4 <= list.Size; i += 4) {
    const uint8_t* p = list.Data + i;
    // The id is put together from single bytes, lowest first, so neither the alignment of the
    // resource nor the byte order of the machine matters. The bytes 10 27 00 00 (hexadecimal) give
    // 0x2710, which is 10000.
    const uint32_t id = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    // The list holds pointers, so the id travels as a pointer value. It must be cast back to a
    // number and never dereferenced.
    formatBrushCommands_.Add(reinterpret_cast<void*>(static_cast<intptr_t>(id)));
  }
}

TCommandManager::~TCommandManager() {
  // Only the installed manager uninstalls itself; the end of any other instance leaves the
  // installed one in place. Without this step the slot and the two option callbacks would keep
  // pointing at a destroyed object.
  if (&qv::CommandManager() == this) InstallCommandManager(nullptr);
}

// Sets the slot and the two callbacks of the options holder together, so they refer to the same
// manager. The callbacks capture the bare pointer, and the manager has to stay alive until it is
// uninstalled or replaced.
void InstallCommandManager(TCommandManager* manager) {
  SetCommandManager(manager);
  TOptionsProgram& program = OptionsHolder().Program();
  // Uninstalling must clear both callbacks as well, because they would go on calling the former
  // manager.
  if (!manager) {
    program.ExecuteCommand = nullptr;
    program.IsCommandChecked = nullptr;
    return;
  }
  program.ExecuteCommand = [manager](int32_t id) { manager->ExecuteCommand(id); };
  // Only csOn counts as checked, so a command in the mixed state is reported as not checked.
  program.IsCommandChecked = [manager](int32_t id) { return manager->GetCommandState(id) == csOn; };
}

// ---- Target document ---------------------------------------------------------------------------

TDoc* TCommandManager::GetTargetDoc() const {
  // The active document is looked up at each call and not stored, so without a pushed target the
  // answer follows the user from one document to another.
  return targetDoc_ ? targetDoc_ : CommandShell().ActiveDoc();
}

// The stack keeps the previous target, not the new one. Pushing A and then B leaves null and A on
// the stack with B as target; the first pop brings back A, the second null, which means the active
// document again. Each push needs its pop, also when the work in between fails.
void TCommandManager::PushTargetDoc(TDoc* doc) {
  targetDocStack_.Add(targetDoc_);
  targetDoc_ = doc;
}

void TCommandManager::PopTargetDoc() {
  const int32_t last = targetDocStack_.Count() - 1;
  // A pop without a matching push does not fail; it falls back to no pushed target.
  if (last < 0) {
    targetDoc_ = nullptr;
    return;
  }
  // The entry has to be read before it is deleted, as the stack is the only place that still holds
  // it.
  targetDoc_ = static_cast<TDoc*>(targetDocStack_.Get(last));
  targetDocStack_.Delete(last);
}

// ---- Execution -------------------------------------------------------------------------------

bool TCommandManager::BeginExecution(int32_t id) {
  // Pop-ups and the fragment preview are ended even if the command then turns out to be
  // unavailable. The availability test comes last so that it judges the document with the preview
  // already cancelled.
  CommandShell().CloseCompletionPopups();
  if (TDoc* doc = GetTargetDoc()) CancelFragmentPreview(*doc);
  return IsCommandEnabled(id);
}

// Keeps the tick value for LastActivityStamp and also hands it back to the caller.
uint32_t TCommandManager::StampActivity() {
  lastStamp_ = StartTickTimer();
  return lastStamp_;
}

// The activity stamp is set after a normal run and also when the command was unavailable or had no
// handler. A handler that throws leaves the function before the stamp.
void TCommandManager::ExecuteCommand(int32_t id) {
  if (BeginExecution(id)) {
    if (ICommandBlockHandler* handler = CommandBlockHandler(id)) {
      // Handlers may run further commands, so the outer id is kept on the call stack. If 3000 runs
      // 6000, running_ goes from 0 to 3000, to 6000, back to 3000 and finally to 0.
      const int32_t outer = running_;
      running_ = id;
      try {
        handler->ExecuteCommand(id, *this);
      } catch (...) {
        // Restored before the exception travels on, otherwise RunningCommand would go on naming a
        // command that has ended.
        running_ = outer;
        throw;
      }
      running_ = outer;
    }
  }
  StampActivity();
}

// Follows the same course as ExecuteCommand, but calls RunParamCommand directly instead of looking
// up a block handler, so registered handlers play no part here.
void TCommandManager::ExecuteCommandWithParam(int32_t id, const TCommandParam& param) {
  if (BeginExecution(id)) {
    const int32_t outer = running_;
    running_ = id;
    try {
      RunParamCommand(id, param);
    } catch (...) {
      running_ = outer;
      throw;
    }
    running_ = outer;
  }
  StampActivity();
}

// The cast is needed because the availability and state tests are not const. The two bits are
// independent: a command that is checked but unavailable gives 2, one that is both available and
// checked gives 3, and a mixed state leaves bit 1 clear.
uint32_t TCommandManager::CommandState(int32_t command) const {
  auto* self = const_cast<TCommandManager*>(this);
  uint32_t bits = self->IsCommandEnabled(command) ? 1u : 0u;
  if (self->GetCommandState(command) == csOn) bits |= 2u;
  return bits;
}

std::string TCommandManager::CommandName(int32_t command) const {
  return const_cast<TCommandManager*>(this)->GetCommandName(command, true, false, true);
}

ICommandManager::TMenuItemUpdate TCommandManager::MenuItemUpdate(int32_t command) const {
  auto* self = const_cast<TCommandManager*>(this);
  TMenuItemUpdate update;
  // Set for every id, even one that has no name in the table, so it says nothing about whether the
  // command exists.
  update.Known = true;
  update.Enabled = self->IsCommandEnabled(command);
  update.Checked = self->GetCommandState(command) == csOn;
  update.ShortCut = self->GetCommandHotKeyText(command);
  return update;
}

// ---- Names ---------------------------------------------------------------------------------

void TCommandManager::LoadTables() {
  // The name table serves as the mark for both tables: once it is there, neither is loaded again.
  // Every reader of nameTable_ or hintTable_ has to call this first, since both are null until
  // then.
  if (nameTable_) return;
  auto copy = [](std::string_view name) {
    auto memory = std::make_unique<TMemory>();
    const TResourceBytes bytes = ResourceData(name, RT_COMMANDHINTS);
    memory->SetContent(bytes.Data, bytes.Size);
    return memory;
  };
  nameTable_ = copy("COMMANDHINTS");
  hintTable_ = copy("COMMANDEXTHINTS");
}

std::string TCommandManager::NameFromTable(int32_t id) {
  LoadTables();
  // The names that depend on the run (portable or not, the browse object) come from the
  // command table's own lookup (the member of the same name would come straight back here).
  if (id == cmd::InstallToDrive || id == cmd::BrowsePrevious || id == cmd::BrowseNext)
    return qv::CommandName(id);
  return IdStringTableLookup({nameTable_->Data(), nameTable_->Count()}, CommandTextId(id));
}

// The parts are added in a fixed order: a name N with key K and category C becomes "N (K)
// (Category: C)". The id is mapped to its text id first, so the key and the category are looked up
// for the mapped id too.
std::string TCommandManager::GetCommandName(int32_t id, bool withHotKey, bool withCategory,
                                            bool quiet) {
  id = CommandTextId(id);
  std::string text = NameFromTable(id);
  // An unknown command ends here, before any key or category is added. Quiet callers can therefore
  // test for an empty string, while the others get a text fit for display.
  if (text.empty()) return quiet ? std::string() : std::string("Unknown command");
  if (withHotKey) {
    const std::string key = GetCommandHotKeyText(id);
    if (!key.empty()) text = text + " (" + key + ")";
  }
  if (withCategory) {
    const int32_t category = CategoryOfCommand(id);
    // A negative index means the command has no category. Category names may hold carriage
    // returns, which become spaces so that the name stays on one line.
    if (category >= 0)
      text = text + " (Category: " + Replaced(CategoryName(category), '\r', ' ') + ")";
  }
  return text;
}

std::string TCommandManager::GetCommandHotKeyText(int32_t id) {
  // The sister is asked for its keys in place of the command itself. Only the first key is shown
  // when a command has several, and no key gives an empty text.
  const std::vector<uint32_t> keys = HotKeys().GetCommandKeys(HotKeySister(id));
  return keys.empty() ? std::string() : HotKeys().HotKeyToText(keys.front());
}

void TCommandManager::FillCategoryCommands(TStrings& list, uint32_t categories) {
  // The limit of 29 keeps the indices at 0 to 28, which also keeps the shift below within the 32
  // bits of the mask. A mask of 5 (binary 101) picks categories 0 and 2.
  const int32_t count = std::min(CategoryCount(), 29);
  for (int32_t category = 0; category < count; ++category) {
    if ((categories & (1u << category)) == 0) continue;
    for (int32_t id : CategoryCommands(category)) {
      void* object = reinterpret_cast<void*>(static_cast<intptr_t>(id));
      // The id stored as the item's object identifies the entry, so a command found in two chosen
      // categories, or already in the caller's list, appears once.
      if (list.IndexOfObject(object) >= 0) continue;
      list.AddObject(GetCommandName(id, false, false, true), object);
    }
  }
}

int32_t TCommandManager::UnderlineKindOfCommand(int32_t id) {
  // The heavy wave has no case of its own, so every id not listed here also gives 27. Callers
  // should pass underline commands only.
  switch (id) {
    case cmd::Underline: return 1;
    case cmd::WordUnderline: return 2;
    case cmd::DoubleUnderline: return 3;
    case cmd::DottedUnderline: return 4;
    case cmd::DashUnderline: return 7;
    case cmd::DashDotUnderline: return 9;
    case cmd::WaveUnderline: return 11;
    case cmd::LongDashUnderline: return 39;
    case cmd::DoubleWaveUnderline: return 43;
    default: return 27;  // heavy wave
  }
}

// ---- Hints ---------------------------------------------------------------------------------

std::string TCommandManager::GetCommandHint(int32_t id, int32_t& helpContext) {
  // Mapped before anything else, so the comparisons with particular commands further down work on
  // the text id.
  id = CommandTextId(id);
  LoadTables();
  // The hint grows in this order: name, key, long text, autosave note, then remarks or the reason
  // for being unavailable, and last the F1 line. The name is asked for without its key, because
  // the key is added separately below.
  std::string text = "^b" + GetCommandName(id, false, false, true) + "^d";
  const std::string key = GetCommandHotKeyText(id);
  if (!key.empty()) text += "     ^b^C" + key + "^d";
  // Cleared up front so that a command without a long text does not leave the caller's old value
  // standing; the F1 line at the end also depends on it.
  helpContext = 0;
  const std::string ext = IdStringTableLookup({hintTable_->Data(), hintTable_->Count()}, id);
  if (!ext.empty()) {
    THintWithContext hint = SplitHelpContext(ext);
    helpContext = hint.HelpContext;
    // The text of the font size list carries a percent sign where the system's decimal separator
    // belongs, so the hint shows the one the user has to type.
    if (id == cmd::FontSizeList)
      hint.Text = Replaced(hint.Text, '%', SysLocale().DecimalSeparator);
    text += "^p^p" + hint.Text;
  }
  if (id == cmd::SaveDocument || id == cmd::SaveAllDocuments) {
    TDoc* active = CommandShell().ActiveDoc();
    // The null test matters: without a clip bank ClipBankDocument() gives null, and with no active
    // document the two nulls would compare equal and bring up the note wrongly.
    if (active && active == ClipBankDocument()) {
      const int32_t minutes = Options().LoadSave.AutoSave;
      text += "^p^p";
      // A zero interval means that no timed saving takes place, so the note then explains how to
      // turn it on.
      if (minutes != 0) {
        // The filled text comes to roughly 240 characters, so it fits; snprintf would cut a longer
        // one short and not run past the end.
        char buffer[400];
        std::snprintf(buffer, sizeof buffer,
                      "The Ravovi Rora is automatically saved to file every %d minute(s) and on "
                      "Quorvane close. To change the Ravovi Rora autosave interval, adjust the "
                      "\"Safeguard every NN minutes\" option on the \"Load / Save\" tab of the "
                      "\"Tools | Options...\" dialog.",
                      static_cast<int>(minutes));
        text += buffer;
      } else {
        text +=
            "The Ravovi Rora is automatically saved to file on Quorvane close. If you enable the "
            "\"Safeguard every NN minutes\" option on the \"Load / Save\" tab of the \"Tools | "
            "Options...\" dialog, Quorvane would also automatically save the Ravovi Rora to file "
            "at specified time interval.";
      }
    }
  }
  // This test also records why a command is unavailable, and GetUnavailableReason reads that
  // record below. No other outermost availability test may come between the two, or the hint would
  // give the wrong reason.
  if (IsCommandEnabled(id)) {
    text += HintRemarks(id);
  } else if (!ToolbarCustomizing()) {
    // While the toolbars are being customized, an unavailable command gets neither remarks nor a
    // reason.
    text += "^p^pThis command is currently unavailable because " + GetUnavailableReason() + ".";
  }
  if (helpContext != 0) text += "^p^pPress ^bF1^d for more details.";
  return text;
}

namespace {

constexpr const char* kBrushChangesText =
    "Since the Format Brush mode is on, this command changes the formatting borne by the Format "
    "Brush.";
// Shown when the brush holds kMixed for an attribute: in the brush that value means the attribute
// is left out, whereas in a document's current format it means that the selection differs.
constexpr const char* kExcludedText =
    "This formatting attribute is currently excluded from the Format Brush. The Format Brush "
    "will not modify the corresponding formatting of document text.";

// The texts of a colour command (704 highlight, 705 font colour).
struct TColorCommandTexts {
  // The index into the brush's character format.
  int32_t Attribute;
  // The mouse mode under which this command's own colour mode is running.
  int32_t Mode;
  // Begins with a single ^p because it is appended straight after kExcludedText, with no separator
  // in between.
  const char* Include;
  const char* Exclude;
  const char* ModeOn;
  const char* WithSelection;
  const char* WithoutSelection;
};

const TColorCommandTexts kHighlightTexts = {
    caHighlight, 4,
    "^pTo include highlight in the Format Brush, choose the desired color from the drop-down "
    "menu of this command.",
    "To exclude highlight from the Format Brush, click this command.^p^pTo change the highlight "
    "color borne by the Format Brush, use the drop-down menu of this command.",
    "The Highlight mode is on. Now you can apply the chosen highlight color to text fragments by "
    "selecting them with the mouse. The chosen highlight color would also be applied to any text "
    "that you type under the Highlight mode.^p^pClick this command to cancel the Highlight mode, "
    "or choose another color for the Highlight mode from the drop-down list of this command.",
    "Click this command to apply the current highlight color to the selected text. To apply a "
    "different color, choose it from the drop-down list of this command.",
    "Click this command to start the Highlight mode with the current highlight color, or choose "
    "another color from the drop-down list of this command.^p^pWhen the Highlight mode is on, you "
    "can apply the chosen highlight color to text fragments by selecting them with the mouse. The "
    "chosen highlight color would also be applied to any text that you type under the Highlight "
    "mode."};

const TColorCommandTexts kFontColorTexts = {
    caColor, 5,
    "^pTo include font color in the Format Brush, choose the desired color from the drop-down "
    "menu of this command.",
    "To exclude font color from the Format Brush, click this command.^p^pTo change the font "
    "color borne by the Format Brush, use the drop-down menu of this command.",
    "The Font Color mode is on. Now you can apply the chosen font color to text fragments by "
    "selecting them with the mouse. The chosen font color would also be applied to any text that "
    "you type under the Font Color mode.^p^pClick this command to cancel the Font Color mode, or "
    "choose another color for the Font Color mode from the drop-down list of this command.",
    "Click this command to apply the current font color to the selected text. To apply a "
    "different color, choose it from the drop-down list of this command.",
    "Click this command to start the Font Color mode with the current color, or choose another "
    "color from the drop-down list of this command.^p^pWhen the Font Color mode is on, you can "
    "apply the chosen font color to text fragments by selecting them with the mouse. The chosen "
    "font color would also be applied to any text that you type under the Font Color mode."};

// Paragraph commands with a remark, and the attribute and mixed text of those that have one
// (attribute -1: none).
struct TParRemark {
  int32_t Id;
  int32_t Attribute;
  // Must be set in every row whose attribute is not -1, since HintRemarks appends it without a
  // null test.
  const char* Mixed;
};
constexpr const char* kAlignMixed = "The selected text contains paragraphs with different align.";
constexpr const char* kSpacingMixed =
    "The selected text contains paragraphs with different line spacing.";
constexpr const char* kListMixed =
    "The selected text contains paragraphs with different bullet and/or numbering formatting.";
const TParRemark kParRemarks[] = {
    {cmd::ParagraphFormat, -1, nullptr},
    {cmd::CopyParagraphFormat, -1, nullptr},
    {cmd::PasteParagraphFormat, -1, nullptr},
    {cmd::LeftAlign, paAlignment, kAlignMixed},
    {cmd::CenteredAlign, paAlignment, kAlignMixed},
    {cmd::RightAlign, paAlignment, kAlignMixed},
    {cmd::JustifiedAlign, paAlignment, kAlignMixed},
    {cmd::IncreaseLeftIndent, -1, nullptr},
    {cmd::DecreaseLeftIndent, -1, nullptr},
    {cmd::AddRemoveFirstLineIndent, -1, nullptr},
    {cmd::SingleLineSpacing, paLineSpacing, kSpacingMixed},
    {cmd::OneAndHalfLineSpacing, paLineSpacing, kSpacingMixed},
    {cmd::DoubleLineSpacing, paLineSpacing, kSpacingMixed},
    {cmd::SpacingBeforeAndAfter, -1, nullptr},
    {cmd::ResetParagraphFormat, -1, nullptr},
    {cmd::KeepWithNextParagraph, paKeepNext,
     "The selected text contains both \"keep with next\" and not \"keep with next\" paragraphs."},
    {cmd::KeepParagraphLinesTogether, paKeepTogether,
     "The selected text contains both \"keep lines together\" and not \"keep lines together\" "
     "paragraphs."},
    {cmd::PageBreakBeforeParagraph, paPageBreakBefore,
     "The selected text contains both \"page break before\" and not \"page break before\" "
     "paragraphs."},
    {cmd::WidowOrphanControl, paWidowControl,
     "The selected text contains a mix of paragraphs with and without \"widow/orphan control\"."},
    {cmd::NoSpaceBetweenSameStyle, paNoSpaceSameStyle,
     "The selected text contains a mix of paragraphs with and without \"don't add space between "
     "paragraphs of the same style\"."},
    {cmd::Style, -1, nullptr},
    {cmd::UpdateStyle, -1, nullptr},
    {cmd::Bullets, paList, kListMixed},
    {cmd::Numbering, paList, kListMixed},
    {cmd::OutlineList, paList, kListMixed},
    {cmd::StyleList, paStyle,
     "The selected text contains paragraphs associated with different styles."},
};

// Font commands with a remark, and the attribute and mixed text of those that have one.
struct TFontRemark {
  int32_t Id;
  int32_t Attribute;
  const char* Mixed;  // nullptr: no mixed text
};
constexpr const char* kScriptMixed =
    "The selected text contains both sub-/superscripted and non-sub-/superscripted fragments.";
// The special underline rows name the attribute but have no mixed text. In brush mode they can
// still show the text about the excluded attribute, while outside it they stay silent about a
// mixed selection.
const TFontRemark kFontRemarks[] = {
    {cmd::FontFormat, -1, nullptr},
    {cmd::PasteFontFormat, -1, nullptr},
    {cmd::Bold, caBold, "The selected text contains both bold and non-bold fragments."},
    {cmd::Italic, caItalic, "The current selection contains both italic and non-italic fragments."},
    {cmd::UnderlineColor, -1, nullptr},
    {cmd::Underline, caUnderline,
     "The selected text contains fragments with different underline formatting."},
    {cmd::WordUnderline, caUnderline, nullptr},
    {cmd::DoubleUnderline, caUnderline, nullptr},
    {cmd::DottedUnderline, caUnderline, nullptr},
    {cmd::DashUnderline, caUnderline, nullptr},
    {cmd::DashDotUnderline, caUnderline, nullptr},
    {cmd::WaveUnderline, caUnderline, nullptr},
    {cmd::LongDashUnderline, caUnderline, nullptr},
    {cmd::DoubleWaveUnderline, caUnderline, nullptr},
    {cmd::HeavyWaveUnderline, caUnderline, nullptr},
    {cmd::Strikeout, caStrike, "The selected text contains both stroke and non-stroke fragments."},
    {cmd::DoubleStrikeout, caDoubleStrike,
     "The selected text contains both double-stroke and non-double-stroke fragments."},
    {cmd::Superscript, caScript, kScriptMixed},
    {cmd::Subscript, caScript, kScriptMixed},
    {cmd::SmallCaps, caSmallCaps,
     "The selected text contains both \"small caps\" and non-\"small caps\" fragments."},
    {cmd::AllCaps, caAllCaps,
     "The selected text contains both \"all caps\" and non-\"all caps\" fragments."},
    {cmd::ShrinkFontSize, -1, nullptr},
    {cmd::GrowFontSize, -1, nullptr},
    {cmd::TextShadow, caShadow, "The selected text contains both shadow and non-shadow fragments."},
    {cmd::ResetFontFormat, -1, nullptr},
    {cmd::CompressText, -1, nullptr},
    {cmd::ExpandText, -1, nullptr},
    {cmd::OffsetUp, -1, nullptr},
    {cmd::OffsetDown, -1, nullptr},
    {cmd::FontList, caFont, "The selected text contains fragments formatted with different fonts."},
    {cmd::FontSizeList, caSize,
     "The selected text contains fragments formatted with different font sizes."},
};

// The table is taken by reference so that its length is deduced from its type. The result points
// into the table itself, and null means that the command has no remark there.
template <class T, size_t N>
const T* FindRemark(const T (&table)[N], int32_t id) {
  for (const T& entry : table)
    if (entry.Id == id) return &entry;
  return nullptr;
}

}  // namespace

// The cases are tried in order and each returns its own text: Format Brush, the two colours, the
// paragraph table, the font table, then the header row. A command found in none of them gets an
// empty text, which GetCommandHint can append without a check.
std::string TCommandManager::HintRemarks(int32_t id) {
  TDoc* doc = GetTargetDoc();
  // Without a document this is false, so the texts for the case without a selection are used.
  const bool selection = doc && doc->HasSelection();
  const bool brushMode = CommandShell().MouseMode() == 2;
  const TFormatBrush& brush = FormatBrush();
  std::string text;

  if (id == cmd::FormatBrush) {
    // Starting the brush is what the texts below describe, so nothing is added when it is already
    // on.
    if (brushMode) return text;
    text += "^p^p";
    text += selection
                ? "Click this command to start the Format Brush mode, and load the format of the "
                  "current document selection onto the Format Brush. If entire paragraphs are "
                  "selected, the Format Brush would pick both the font & paragraph formatting of "
                  "the selection. Otherwise only the font formatting of the selected text gets "
                  "picked.^p^pAlternatively, choose an item from the drop-down menu of this "
                  "command to apply the corresponding formatting to the document selection "
                  "without starting the Format Brush mode."
                : "Click this command to start the Format Brush mode, and load the format at the "
                  "current document location onto the Format Brush.^p^pYou can also start the "
                  "Format Brush mode by choosing an item from the drop-down menu of this command.";
    return text;
  }

  if (id == cmd::Highlight || id == cmd::FontColor) {
    const TColorCommandTexts& t = id == cmd::Highlight ? kHighlightTexts : kFontColorTexts;
    const int32_t mode = CommandShell().MouseMode();
    text += "^p^p";
    // Brush mode is tested ahead of the colour mode, because the command then acts on the brush
    // and not on the text.
    if (brushMode) {
      text += kBrushChangesText;
      text += "^p^p";
      if (brush.CharFormat[static_cast<size_t>(t.Attribute)] == kMixed) {
        text += kExcludedText;
        text += t.Include;
      } else {
        text += t.Exclude;
      }
    } else if (mode == t.Mode) {
      text += t.ModeOn;
    } else {
      text += selection ? t.WithSelection : t.WithoutSelection;
    }
    return text;
  }

  if (const TParRemark* remark = FindRemark(kParRemarks, id)) {
    text += "^p^p";
    // Brush mode alone is not enough: a command outside the brush's own command list still gets
    // the text about the paragraphs it would change.
    if (brushMode && IsFormatBrushCommand(id))
      text += kBrushChangesText;
    else
      text += selection ? "Would be applied to the selected paragraphs."
                        : "Would be applied to the current paragraph.";
    if (remark->Attribute >= 0) {
      const auto a = static_cast<size_t>(remark->Attribute);
      if (brushMode) {
        if (brush.ParFormat[a] == kMixed) text += std::string("^p^p") + kExcludedText;
      } else if (doc) {
        bool mixed = doc->CurrentParFormat[a] == kMixed;
        // Line spacing is held in two attributes, and a difference in either one makes the
        // selection mixed.
        if (remark->Attribute == paLineSpacing) mixed = mixed || doc->CurrentParFormat[paMultiple] == kMixed;
        if (mixed) text += std::string("^p^p") + remark->Mixed;
      }
    }
    return text;
  }

  if (const TFontRemark* remark = FindRemark(kFontRemarks, id)) {
    text += "^p^p";
    // The order decides the text: brush first, then a selection, and the "Format without
    // selection" option only when there is neither.
    if (brushMode && IsFormatBrushCommand(id))
      text += kBrushChangesText;
    else if (selection)
      text += "Would be applied to the current selection.";
    else if (Options().Edit.FmtWithoutSel)
      text += "Would be applied to the current word because the \"Format without selection\" "
              "option is checked on the \"Edit\" tab of the \"Tools | Options...\" dialog.";
    else
      text += "Since there is no selection in the active document, and the \"Format without "
              "selection\" option is unchecked on the \"Edit\" tab of the \"Tools | Options...\" "
              "dialog, this command has no immediate effect. New formatting would be "
              "automatically applied to any new text you type at the current location in the "
              "document.";
    if (remark->Attribute >= 0) {
      const auto a = static_cast<size_t>(remark->Attribute);
      if (brushMode) {
        if (brush.CharFormat[a] == kMixed) text += std::string("^p^p") + kExcludedText;
      } else if (doc && remark->Mixed && doc->CurrentCharFormat[a] == kMixed) {
        text += std::string("^p^p") + remark->Mixed;
      }
    }
    return text;
  }

  if (id == cmd::RepeatAsHeaderRow && GetCommandState(id) == csMixed)
    text += "^p^pThe table selection contains a mix of header rows and non-header rows.";
  return text;
}

// ---- Clipboard messages and the paste item ------------------------------------------------------

std::string TCommandManager::ClipboardCommandCaption(int32_t id) {
  // The ampersand marks the accelerator letter of the menu caption. Any id not listed, Paste
  // included, gets "&Paste".
  switch (id) {
    case cmd::Delete: return "&Delete";
    case cmd::Copy: return "&Copy";
    case cmd::PasteAsNewRows: return "Paste As New Rows";
    case cmd::PasteAsNewColumns: return "Paste As New Columns";
    case cmd::PasteCells: return "Paste Cells";
    case cmd::Cut: return "C&ut";
    default: return "&Paste";
  }
}

// Chooses the command behind the paste item from the table content of the clipboard and the place
// of the caret. When cells cannot be pasted at all, the plain paste is the answer and the other
// cases are not looked at.
int32_t TCommandManager::GetPasteCommand() {
  if (!IsCommandEnabled(cmd::PasteCells)) return cmd::Paste;
  // Read after the availability test above, because the paste test is what keeps this field up to
  // date.
  const uint8_t kind = clipboardTableKind_;
  // Whole columns that cannot be inserted as new columns here fall through to the last line and
  // are pasted as cells.
  if (kind == ctsWholeColumns && IsCommandEnabled(cmd::PasteAsNewColumns)) return cmd::PasteAsNewColumns;
  if (kind == ctsWholeRows || kind == ctsWholeTable) {
    TDoc* doc = GetTargetDoc();
    // A selection takes precedence over the caret's place. Copied rows with the caret in a row-end
    // paragraph give PasteCells when nothing is selected, but PasteAsNewRows as soon as there is a
    // selection.
    if (doc && doc->HasSelection()) return cmd::PasteAsNewRows;
    if (doc && IsRowEndParagraph(*doc, doc->Caret.Par)) return cmd::PasteCells;
    return cmd::PasteAsNewRows;
  }
  return cmd::PasteCells;
}

// ---- Refresh ------------------------------------------------------------------------------

void TCommandManager::RefreshToolbars() {
  CommandShell().RepaintCommandBars();
  if (CommandPanels().FormatPaletteListShown()) CommandPanels().RepaintFormatPaletteList();
}

void TCommandManager::NotifyFormatBrushChanged() {
  TFormatBrush& brush = FormatBrush();
  // Without a description there is nothing to drop, so the toolbars are not repainted for nothing.
  if (brush.Description.empty()) return;
  // A brush in which every paragraph and character attribute is mixed carries no formatting, and
  // its description is left as it is.
  if (IsParFormatAllMixed(brush.ParFormat) && IsCharFormatAllMixed(brush.CharFormat)) return;
  // Cleared before the refresh, so that the repaint already sees the brush without its
  // description.
  brush.Description.clear();
  RefreshToolbars();
}

uint8_t ToolbarIndexOfId(int32_t number) {
  const int32_t index = ToolbarIndexOfNumber(number);
  // A failed search becomes 255, which lies outside the valid indices 0 to 28 and so cannot be
  // taken for a toolbar.
  return index < 0 ? uint8_t{255} : static_cast<uint8_t>(index);
}

}  // namespace qv
