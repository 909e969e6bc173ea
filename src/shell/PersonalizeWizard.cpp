// The Quick Personalization wizard: its rules, the strips and the form.
#include "shell/PersonalizeWizard.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "docwindow/DocForm.h"
#include "document/model/ColorManager.h"
#include "document/model/Document.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/ClipThumbnailsHook.h"
#include "foundation/ICommandManager.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumUtils.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "foundation/ResConst.h"
#include "foundation/ResourcePictures.h"
#include "foundation/UiHelpers.h"
#include "formats/pictures/PNG.h"
#include "framework/DialogBuild.h"
#include "framework/ListBoxes.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "generated/CommandIds.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSurfaces.h"
#include "shell/CommandBarBand.h"
#include "shell/CommandShell.h"
#include "shell/CustomizeToolbars.h"
#include "shell/DocDispatcher.h"
#include "shell/MainForm.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"

namespace qv {

// Exactly 123 characters long, the number Tick compares typed_ with before it starts over. If the
// text changes length, that limit has to change too, or Tick would read past the end or cut the
// sample short.
const char* const kPersonalizeSampleText =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore "
    "magna aliqua.";

namespace {

// WndProc compares WParam with this id, so WM_TIMER messages from other timers still reach the
// base form.
constexpr uint32_t kPzwTimerId = 1;
// The timer runs much faster than the blink: Tick decides for itself whether enough time has
// passed, and typing at uneven intervals needs the finer step.
constexpr uint32_t kPzwTimerMs = 50;
constexpr uint32_t kPzwBlinkMs = 1000;
// Colours here carry blue in the high byte and red in the low one, so 0x800000 is a dark blue, and
// the 0x0000FF used for the chosen swatch is pure red.
constexpr TColorRef kPzwNavy = 0x800000;
// Left strip and panel together fill the client width, 120 + 460 = 580. Top strip and panel end at
// 45 + 242 = 287, which leaves the row at 305 free for the buttons.
constexpr int32_t kPzwLeftWidth = 120, kPzwTopHeight = 45, kPzwPanelWidth = 460, kPzwPanelHeight = 242;

// Help is a help context, and 0 means that the step has no topic: ShowStep then hides the Info
// button and ShowHelp does nothing.
struct TPzwStep {
  const char* Title;
  int32_t Help;
};
// The index in this table is the step number used throughout: by the form's Panels, the switches
// in Tick and ShowStep, ShowDocumentsFor and kPersonalizeSoundStep. Inserting or moving an entry
// means renumbering those places as well.
constexpr TPzwStep kPzwSteps[kPersonalizeSteps] = {
    {"Toolbars style", 223000},
    {"Toolbar buttons", 0},
    {"Toolbars background color", 0},
    {"Document Bar", 223100},
    {"Toolbars autohide", 0},
    {"The Control Board", 222100},
    {"Rulers", 223200},
    {"Colors of the document window", 0},
    {"Sounds", 0},
    {"Backup Files", 31000},
};

// Null selects DefaultPersonalizeHooks. The pointer is not owned here, and the set it points to is
// copied when a run starts.
const TPersonalizeHooks* gPzwHooks = nullptr;
// When set, it is handed the form in place of ShowModal.
TPersonalizeRunner gPzwRunner;
bool gPzwRunning = false;

// Cuts after the last slash of either kind: "sounds\Basic.qvz" gives "Basic.qvz". A path without a
// slash comes back whole, and one that ends in a slash gives an empty name.
std::string PzwFileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Calling an empty std::function throws, so hooks that may be left unset go through here or are
// tested first. Others, such as Execute, NowMs, ActiveDocument, the two ruler queries and the
// document hooks, are called directly and have to be set.
void PzwCall(const std::function<void()>& fn) {
  if (fn) fn();
}

}  // namespace

// ---- Hooks ----

TPersonalizeHooks DefaultPersonalizeHooks() {
  TPersonalizeHooks h;
  h.SchemeFile = [] { return std::string(); };
  h.BasicScheme = [] { return std::string(); };
  h.KeystrokeHasSound = [] { return false; };
  h.UseScheme = [](const std::string&) {};
  h.SaveSounds = [] { return std::function<void()>(); };
  h.OpenDocumentCount = [] {
    TDocDispatcher* dispatcher = GetDocDispatcher();
    return dispatcher ? static_cast<int32_t>(dispatcher->Documents.size()) : 0;
  };
  h.NewDocument = []() -> TDoc* {
    TDocDispatcher* dispatcher = GetDocDispatcher();
    return dispatcher ? dispatcher->NewDefaultDocument() : nullptr;
  };
  h.CloseDocument = [](TDoc* doc) {
    TDocDispatcher* dispatcher = GetDocDispatcher();
    // The user may have closed the document while the wizard ran, so the dispatcher is asked
    // whether it still holds it before the close.
    if (dispatcher && doc && dispatcher->Holds(*doc)) dispatcher->CloseDocument(doc, true);
  };
  h.ActiveDocument = [] { return CommandShell().ActiveDoc(); };
  h.TypeCharacter = [](TDoc& doc, char c) {
    // As a typed character: the caret is hidden and drawn again around it by the window.
    if (auto* form = dynamic_cast<TDocForm*>(doc.Window); form && form->HandleAllocated())
      win::SendMessageA(form->Handle(), win::WM_CHAR, static_cast<uint8_t>(c), 0);
  };
  h.UndoAll = [](TDoc& doc) { doc.UndoAll(); };
  h.Execute = [](int32_t id) { CommandManager().ExecuteCommand(id); };
  h.HorizontalRuler = [] { return CommandShell().ViewFlags().Ruler; };
  h.VerticalRuler = [] { return CommandShell().ViewFlags().VerRuler; };
  h.ApplyToolbarSettings = [] { ApplyToolbarSettings(); };
  h.ApplyColors = [] {
    ClearClipThumbnails();
    OptionsHolder().ApplyToProgram();
  };
  h.RefreshInterface = [] { CommandShell().InvalidateUI(); };
  h.RepaintHighlighted = [](uint32_t) {
    // The band, the Control Board, the Document Bar and the rulers are windows of their own.
    if (TMainForm* form = GetMainForm(); form && form->HandleAllocated())
      win::RedrawWindow(form->Handle(), nullptr, gdi::HRGN(), win::RDW_INVALIDATE | win::RDW_ALLCHILDREN);
  };
  h.DocBarShown = [] { return Options().View.DocBar; };
  h.ShowHelp = [](int32_t context) {
    if (IHelpManager* help = HelpManager()) help->ShowHelp(context);
  };
  h.NowMs = [] { return CurrentTickCount(); };
  // The result lies in 0 to n - 1. The test on n avoids a division by zero in the remainder.
  h.Random = [](int32_t n) { return n > 0 ? std::rand() % n : 0; };
  return h;
}

// ---- TPersonalizeWizard ----

TPersonalizeWizard::TPersonalizeWizard(TPersonalizeHooks hooks, bool firstRun)
    : hooks_(std::move(hooks)), firstRun_(firstRun) {
  // Sounds is the one step that can be left out. It needs a basic scheme to switch to, and the
  // present choice must be either none or a file named Basic.qvz, so that a user's own sound
  // scheme is not replaced by the check box. As the other steps are added unconditionally, steps_
  // is not empty.
  for (int32_t step = 0; step < kPersonalizeSteps; ++step) {
    if (step == kPersonalizeSoundStep) {
      const std::string basic = hooks_.BasicScheme ? hooks_.BasicScheme() : std::string();
      const std::string chosen = hooks_.SchemeFile ? hooks_.SchemeFile() : std::string();
      if (basic.empty() || !(chosen.empty() || PzwFileNamePart(chosen) == "Basic.qvz")) continue;
    }
    steps_.push_back(step);
  }
  // Names and texts are parallel lists, built-in schemes first and the user's after them. The list
  // box is filled in the same order, so its item index is also the index for SetColorScheme.
  for (const TBuiltinColorScheme& scheme : BuiltinColorSchemes) {
    schemeNames_.push_back(scheme.Name);
    schemeTexts_.push_back(scheme.Text);
  }
  for (const TNamedColorScheme& scheme : OptionsHolder().Data().UserSchemes) {
    schemeNames_.push_back(scheme.Name);
    schemeTexts_.push_back(scheme.Data);
  }
}

// Restores the settings if the wizard was started and then dropped without a result, for example
// when an exception unwinds the run. Without Start there are no saved copies to restore from,
// hence the test of started_.
TPersonalizeWizard::~TPersonalizeWizard() {
  if (started_ && result_ == prNone) End(true);
}

std::string TPersonalizeWizard::StepTitle(int32_t step) {
  return step >= 0 && step < kPersonalizeSteps ? kPzwSteps[step].Title : "";
}

int32_t TPersonalizeWizard::StepHelpContext(int32_t step) {
  return step >= 0 && step < kPersonalizeSteps ? kPzwSteps[step].Help : 0;
}

const std::vector<uint32_t>& TPersonalizeWizard::SwatchColors() {
  // The toolbar background colours the toolbar settings offer.
  static const std::vector<uint32_t> colors = {0xFFFFFF, 0xFFD0D0, 0xD0FFD0, 0xA0FFFF,
                                               0xD0D0FF, 0xFFFFB0, 0xC0C0C0};
  return colors;
}

// Returns the record of the toolbar style now in use, creating the manager on first need. Button
// size, spacing and colour therefore belong to the style chosen in step 0, and after a style
// change the form shows the other record's values.
TToolbarSettings& TPersonalizeWizard::ActiveToolbar() const {
  if (!ToolbarManager()) CreateToolbarManager();
  return ToolbarManager()->ActiveSettings();
}

// Takes the snapshot that End restores from, and sets up the surroundings for the run. It has to
// be called before the form is built, because the form's constructor already reads the current
// step, and before End(true), which dereferences the saved toolbar records.
void TPersonalizeWizard::Start() {
  started_ = true;
  TMainForm* form = GetMainForm();
  // Full screen and print preview are left before the snapshot, so whatever these commands change
  // in the options is part of what a cancel returns to.
  if (form && form->FullScreen()) hooks_.Execute(cmd::FullScreen);
  if (TDoc* doc = hooks_.ActiveDocument(); doc && doc->PrintPreview) hooks_.Execute(cmd::PrintPreview);
  // The copy must come before the first change below. End returns the whole record after a cancel,
  // and after a finish just the fields that were altered for the duration of the run.
  savedOptions_ = Options();
  Options().LoadSave.AutoSave = 0;
  if (form) {
    form->HideFloatingForms();
    // Kept apart from the options record, because End puts the window state back after a finish as
    // well as after a cancel.
    savedWindowState_ = form->WindowState();
    if (savedWindowState_ != wsMaximized) form->SetWindowState(wsMaximized);
  }
  // Hidden toolbars would leave nothing to show for the toolbar steps, and Tick blinks the band
  // just for the value 1. SetAutohide later switches between 1 and 2.
  if (Options().View.Toolbars == 0) Options().View.Toolbars = 1;
  PzwCall(hooks_.RefreshInterface);
  if (!ToolbarManager()) CreateToolbarManager();
  // Both styles are copied, not just the active one, since the user can switch style halfway and
  // change settings in each.
  savedBands_ = std::make_unique<TToolbarSettings>();
  savedBands_->Assign(ToolbarManager()->Settings(0));
  savedClassic_ = std::make_unique<TToolbarSettings>();
  savedClassic_->Assign(ToolbarManager()->Settings(1));
  savedScheme_ = OptionsHolder().Data().ColorScheme;
  // SaveSounds hands back a function that restores the sounds as they are now. End calls it after
  // a cancel; if the hook is unset, restoreSounds_ stays empty and PzwCall passes over it.
  if (hooks_.SaveSounds) restoreSounds_ = hooks_.SaveSounds();
  // Just the as-you-type flag is cleared, and the rest of the word is kept. The operation widens
  // to a larger integer type, hence the cast back. End writes the saved word back on both
  // outcomes.
  Options().Spellcheck.Flags2 = static_cast<uint16_t>(Options().Spellcheck.Flags2 & ~kSpellAsYouType);
  Options().Edit.PowerType = false;
  Options().NewDoc.ViewMode = 0;
  // The rulers are switched by commands that flip them, so End needs their earlier state to know
  // whether a flip is due.
  savedRulers_[0] = hooks_.HorizontalRuler();
  savedRulers_[1] = hooks_.VerticalRuler();
  if (TDoc* doc = hooks_.ActiveDocument(); doc && doc->ViewMode != vmPrintLayout) {
    // Set just when the view is really changed, so End has a view to return to in that case alone.
    savedView_ = doc->ViewMode;
    hooks_.Execute(cmd::PrintLayoutView);
  }
  step_ = steps_.front();
  // Counting from now gives the first step a full second before its part of the window is first
  // highlighted.
  lastStep_ = hooks_.NowMs();
}

// Counts from 1 within steps_, not within the full table. With the sounds step left out, step 9 is
// at position 9 of 9; with it present, at position 10 of 10. Because of the 1, steps_[Position()]
// is the step after the current one and steps_[Position() - 2] the one before.
int32_t TPersonalizeWizard::Position() const {
  const auto it = std::find(steps_.begin(), steps_.end(), step_);
  return static_cast<int32_t>(it - steps_.begin()) + 1;
}

// Goes through the commands instead of writing the option directly, so the style changes the same
// way as from the rest of the program.
void TPersonalizeWizard::SetToolbarStyle(bool classic) {
  hooks_.Execute(classic ? cmd::ClassicToolbarsStyle : cmd::ToolBandsStyle);
}

void TPersonalizeWizard::SetButtonSize(uint8_t size) {
  ActiveToolbar().ButtonSize = size;
  // The record is marked as changed before it is applied, here and in the two setters that follow.
  ActiveToolbar().Modified = true;
  PzwCall(hooks_.ApplyToolbarSettings);
}

void TPersonalizeWizard::SetCompactSpacing(bool compact) {
  ActiveToolbar().CompactSpacing = compact;
  ActiveToolbar().Modified = true;
  PzwCall(hooks_.ApplyToolbarSettings);
}

void TPersonalizeWizard::SetToolbarColor(int32_t index) {
  // An index outside the palette is ignored and leaves the settings untouched; with seven colours,
  // 0 to 6 are accepted.
  if (index < 0 || static_cast<size_t>(index) >= SwatchColors().size()) return;
  ActiveToolbar().BackgroundColor = SwatchColors()[static_cast<size_t>(index)];
  ActiveToolbar().Modified = true;
  PzwCall(hooks_.ApplyToolbarSettings);
}

void TPersonalizeWizard::SetDocBar(bool shown) {
  Options().View.DocBar = shown;
  PzwCall(hooks_.RefreshInterface);
}

void TPersonalizeWizard::SetDocBarAlign(uint8_t align) {
  Options().View.DocBarAlign = align;
  PzwCall(hooks_.RefreshInterface);
}

void TPersonalizeWizard::SetDocBarHideForOneDoc(bool hide) {
  Options().View.DocBarHideForOneDoc = hide;
  PzwCall(hooks_.RefreshInterface);
}

// Stores 2 for autohide and 1 for toolbars that stay visible. The value 0, which Start replaces,
// is not produced here.
void TPersonalizeWizard::SetAutohide(bool on) {
  Options().View.Toolbars = on ? 2 : 1;
  PzwCall(hooks_.RefreshInterface);
}

void TPersonalizeWizard::SetControlBoard(bool shown) {
  Options().View.ControlBoard = shown;
  PzwCall(hooks_.RefreshInterface);
}

void TPersonalizeWizard::SetControlBoardAlign(uint8_t align) {
  Options().View.ControlBoardAlign = align;
  PzwCall(hooks_.RefreshInterface);
}

// Gives 1 when both rulers show, 0 when neither does and 2 when they differ; the form draws the
// last as a grayed box.
int32_t TPersonalizeWizard::RulerState() const {
  const bool h = hooks_.HorizontalRuler(), v = hooks_.VerticalRuler();
  return h && v ? 1 : (!h && !v ? 0 : 2);
}

// The commands flip a ruler, so each is run just when its ruler differs from the wish. With the
// horizontal ruler on and the vertical one off, SetRulers(true) runs the vertical command alone.
// The second state is read after the first command has run.
void TPersonalizeWizard::SetRulers(bool shown) {
  if (shown != hooks_.HorizontalRuler()) hooks_.Execute(cmd::HorizontalRuler);
  if (shown != hooks_.VerticalRuler()) hooks_.Execute(cmd::VerticalRuler);
}

// Compares parsed schemes instead of their texts, so two spellings of the same colours match. The
// search does not stop at a hit: the last match wins, and a user's scheme is preferred to an
// identical built-in one. The result is -1 if nothing matches, which leaves the list without a
// selection.
int32_t TPersonalizeWizard::CurrentSchemeIndex() const {
  TColorScheme current = CurrentColorScheme();
  int32_t found = -1;
  for (size_t i = 0; i < schemeTexts_.size(); ++i) {
    // A new object for each pass, so no value from the previous scheme can carry over into the
    // comparison.
    TColorScheme scheme;
    TColorScheme::FromText(scheme, schemeTexts_[i]);
    if (SameColorScheme(scheme, current)) found = static_cast<int32_t>(i);
  }
  return found;
}

void TPersonalizeWizard::SetColorScheme(int32_t index) {
  // The list box reports -1 when nothing is selected, and that must not reach the vector.
  if (index < 0 || static_cast<size_t>(index) >= schemeTexts_.size()) return;
  OptionsHolder().Data().ColorScheme = schemeTexts_[static_cast<size_t>(index)];
  PzwCall(hooks_.ApplyColors);
}

bool TPersonalizeWizard::SoundsOn() const { return hooks_.KeystrokeHasSound && hooks_.KeystrokeHasSound(); }

void TPersonalizeWizard::SetSounds(bool on) {
  (void)on;
  if (!hooks_.UseScheme) return;
  hooks_.UseScheme(SoundsOn() ? std::string() : hooks_.BasicScheme());
}

void TPersonalizeWizard::ShowHelp() {
  if (hooks_.ShowHelp && StepHelpContext(step_) != 0) hooks_.ShowHelp(StepHelpContext(step_));
}

void TPersonalizeWizard::SetBackups(bool on) { Options().LoadSave.CreateBackup = on; }

// The Document Bar step and the sounds step need documents to work with. New ones are opened until
// ten are open: with two open, eight are made. Those are remembered in made_, and End closes them.
void TPersonalizeWizard::ShowDocumentsFor(int32_t step) {
  if (step != 3 && step != kPersonalizeSoundStep) return;
  auto makeOne = [this] {
    TDoc* doc = hooks_.NewDocument();
    if (doc) made_.push_back(doc);
    return doc != nullptr;
  };
  // A failed NewDocument leaves the count as it was, so the loop has to stop there or it would not
  // end.
  while (hooks_.OpenDocumentCount() < 10)
    if (!makeOne()) break;
  // If ten or more documents were open already, made_ can still be empty. One is then made on
  // purpose, so that the sample is typed into a document of the wizard's own and not into the
  // user's text.
  if (step == kPersonalizeSoundStep && made_.empty()) makeOne();
  if (step == kPersonalizeSoundStep) typingDoc_ = made_.empty() ? nullptr : made_.back();
}

// Highlighting is cleared first, while step_ and typingDoc_ still belong to the step being left.
// On the last step the run finishes and step_ stays where it is.
void TPersonalizeWizard::Next() {
  StopHighlighting();
  if (IsLastStep()) {
    Finish();
    return;
  }
  // Position counts from 1, so it is already the index of the following step: at position 3,
  // steps_[3] is the fourth. The return above keeps the last position from reading past the end.
  step_ = steps_[static_cast<size_t>(Position())];
  ShowDocumentsFor(step_);
  lastStep_ = hooks_.NowMs();
}

void TPersonalizeWizard::Back() {
  StopHighlighting();
  // On the first step nothing moves, which keeps the index from going below zero. Documents are
  // not opened on the way back, since those made on the way forward stay open until End.
  if (Position() > 1) step_ = steps_[static_cast<size_t>(Position() - 2)];
  lastStep_ = hooks_.NowMs();
}

// Returns whether the run has really ended. Anything but Yes changes nothing and leaves the wizard
// on its step, so the form must close just on true.
bool TPersonalizeWizard::Cancel() {
  std::string text = "Are you sure that you want to cancel the personalization of Quorvane?";
  if (firstRun_) text += " In this case, the default settings of Quorvane will be used.";
  if (ShowMessageBox(text, mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) != mrYes) return false;
  End(true);
  return true;
}

void TPersonalizeWizard::Finish() { End(false); }

void TPersonalizeWizard::CancelWithoutAsking() { End(true); }

// PersonalizeHighlight is state shared with the code that paints the parts. It is cleared before
// the repaint is requested, so that the parts are drawn in their normal look. The bits are copied
// first because they tell what to repaint and whether sample text has to be undone.
void TPersonalizeWizard::StopHighlighting() {
  const uint32_t bits = PersonalizeHighlight();
  PersonalizeHighlight() = 0;
  if (bits & ~kHighlightSampleTyping) PzwCall([&] {
      if (hooks_.RepaintHighlighted) hooks_.RepaintHighlighted(bits);
    });
  // Removes the sample typed so far; together with the reset of typed_, a return to the sounds
  // step starts from the first letter of an empty sample.
  if ((bits & kHighlightSampleTyping) && typingDoc_) hooks_.UndoAll(*typingDoc_);
  typed_ = 0;
}

// Called on each timer message. In the sounds step it types the sample one character at a time; in
// the others it switches the highlight of the part being discussed on and off about once a second.
void TPersonalizeWizard::Tick() {
  const uint32_t now = hooks_.NowMs();
  if (step_ == kPersonalizeSoundStep) {
    // Without a document there is nothing to type into. The subtraction is done unsigned, so the
    // interval stays right when the tick count wraps around to zero.
    if (!typingDoc_ || static_cast<int32_t>(now - lastChar_) < nextDelay_) return;
    // After index 122, the last character, the sample is undone and typing begins again at index
    // 0, before the string's terminator could be sent.
    if (typed_ >= 123) {
      hooks_.UndoAll(*typingDoc_);
      typed_ = 0;
    }
    hooks_.TypeCharacter(*typingDoc_, kPersonalizeSampleText[typed_]);
    ++typed_;
    // Marks that there is typed text to take back, which is how StopHighlighting knows to undo it.
    PersonalizeHighlight() |= kHighlightSampleTyping;
    lastChar_ = now;
    // Gives 100 to 799 ms between characters, so the typing sounds uneven like a person's. The
    // timer's 50 ms period rounds the wait up a little.
    nextDelay_ = 100 + hooks_.Random(700);
    return;
  }
  if (now - lastStep_ < kPzwBlinkMs) return;
  uint32_t bit = 0;
  switch (step_) {
    // The four toolbar steps share the band, which blinks just while the toolbars are set to stay
    // visible (1). With autohide on (2) it is left alone.
    case 0: case 1: case 2: case 4:
      if (Options().View.Toolbars == 1) bit = kHighlightBand;
      break;
    case 3:
      if (hooks_.DocBarShown && hooks_.DocBarShown()) bit = kHighlightDocBar;
      break;
    case 5:
      if (Options().View.ControlBoard) bit = kHighlightControlBoard;
      break;
    case 6:
      if (hooks_.HorizontalRuler() || hooks_.VerticalRuler()) bit = kHighlightRulers;
      break;
    default:
      break;
  }
  if (bit) {
    // The exclusive or turns the bit on at one tick and off at the next that passes the time test,
    // giving one second lit and one second dark.
    PersonalizeHighlight() ^= bit;
    if (hooks_.RepaintHighlighted) hooks_.RepaintHighlighted(bit);
  }
  // Reset even when nothing blinked, so a part that is switched on later waits for the next full
  // interval.
  lastStep_ = now;
}

// The single way out for finish, cancel and the destructor. The first call decides the result and
// later ones return at once, so the ruler and view commands are not run twice.
void TPersonalizeWizard::End(bool cancelled) {
  if (result_ != prNone) return;
  StopHighlighting();
  result_ = cancelled ? prCancelled : prFinished;
  if (cancelled) {
    // The rulers are switched back with their commands, before the options record returns.
    if (hooks_.HorizontalRuler() != savedRulers_[0]) hooks_.Execute(cmd::HorizontalRuler);
    if (hooks_.VerticalRuler() != savedRulers_[1]) hooks_.Execute(cmd::VerticalRuler);
    // Replaces the whole record, so a choice made in an earlier step goes as well. The toolbars
    // and the colour scheme live outside this record and are restored separately below.
    Options() = savedOptions_;
    if (ToolbarManager()) {
      ToolbarManager()->Settings(0).Assign(*savedBands_);
      ToolbarManager()->Settings(1).Assign(*savedClassic_);
    }
    OptionsHolder().Data().ColorScheme = savedScheme_;
    // The stored values are back by now; these calls make the program take them over, so they have
    // to follow the assignments.
    PzwCall(hooks_.ApplyColors);
    PzwCall(hooks_.ApplyToolbarSettings);
    PzwCall(restoreSounds_);
  }
  // Happens after a finish too: the documents served just as examples. The pointers are dropped
  // straight afterwards, as they no longer refer to open documents.
  for (TDoc* doc : made_) hooks_.CloseDocument(doc);
  made_.clear();
  typingDoc_ = nullptr;
  // These fields were changed for the run or by making documents, and are not choices of the user,
  // so they return after a finish as well. After a cancel the whole record is already restored and
  // the lines write the same values again.
  Options().NewDoc.Index = savedOptions_.NewDoc.Index;
  Options().NewDoc.ViewMode = savedOptions_.NewDoc.ViewMode;
  Options().Edit.PowerType = savedOptions_.Edit.PowerType;
  Options().Spellcheck.Flags2 = savedOptions_.Spellcheck.Flags2;
  Options().LoadSave.AutoSave = savedOptions_.LoadSave.AutoSave;
  // Run after the wizard's documents are closed, so none of them can be the document that the view
  // command acts on.
  if (savedView_ == 1) hooks_.Execute(cmd::DraftView);
  if (savedView_ == 2) hooks_.Execute(cmd::DraftViewWrapToWindow);
  // Without started_ the saved state would not have been filled in. The state is set just when it
  // differs, to avoid a needless resize.
  if (TMainForm* form = GetMainForm(); form && started_ && form->WindowState() != savedWindowState_)
    form->SetWindowState(static_cast<TWindowState>(savedWindowState_));
  PzwCall(hooks_.RefreshInterface);
}

void TPersonalizeWizard::ShowClosingText() {
  // Has something to say just in a first run that has ended. Both outcomes share the same
  // directions, and a finish puts the line about being ready in front of them.
  if (!firstRun_ || result_ == prNone) return;
  const bool cancelled = result_ == prCancelled;
  const std::string again =
      "To open the \"Quick Personalization\" dialog again, please choose the \"Tools | Quick Personalization...\" "
      "command of the main menu at the top of the Quorvane window.\r\rFor more personalization options, please use "
      "the \"View\" and \"Tools\" commands of the main menu. You can also right-click various GUI elements for "
      "additional settings.";
  ShowInformation(cancelled ? again : "Quorvane Word Processor is ready to be used.\r\r" + again);
}

// ---- Strips ----

namespace {

void PzwStripFont(TCanvas& c) {
  c.Font().ApplyFaceName("Arial");
  c.Font().ApplyPointSize(16);
  c.Font().ApplyStyleBits(fsBold);
  c.Font().ApplyColor(kPzwNavy);
}

}  // namespace

void PaintPersonalizeLeftStrip(TBitmap& bitmap, int32_t position, int32_t count) {
  const int32_t w = bitmap.WidthValue(), h = bitmap.HeightValue();
  TCanvas& c = bitmap.Canvas();
  c.Brush().ApplyColor(0xF0F0F0);
  c.FillRectangle({0, 0, w, h});
  c.Brush().ApplyColor(kPzwNavy);
  // A line one pixel wide at the right edge separates the strip from the panels.
  c.FillRectangle({w - 1, 0, w, h});
  PzwStripFont(c);
  const std::string counter = FormatText("%d of %d", {position, count});
  const int32_t t = c.MeasureTextHeight(counter);
  // The word, the counter and the bar take one text height each. The block starts two thirds down
  // the free space: with h = 340 and t = 24, (340 - 72) * 2 / 3 = 178.
  const int32_t y0 = (h - 3 * t) * 2 / 3;
  TPNGImage picture;
  try {
    LoadPngResource("PERSONALIZE", picture);
  } catch (...) {
    // The strip stands without its picture.
  }
  // The width is tested because a failed load is swallowed above; the rest of the strip is drawn
  // without the picture.
  if (picture.WidthValue() > 0) {
    const int32_t pw = ScaleForDpi(picture.WidthValue()), ph = ScaleForDpi(picture.HeightValue());
    // The picture is placed upwards from the text, ending 20 scaled pixels above it, so a taller
    // one grows toward the top and does not push the text down.
    const int32_t bottom = y0 - ScaleForDpi(20);
    c.StretchGraphic({(w - pw) / 2, bottom - ph, (w - pw) / 2 + pw, bottom}, &picture);
  }
  // A clear brush lets the letters stand on the strip's own background without a filled box behind
  // them.
  c.Brush().ApplyStyle(bsClear);
  c.TextOutAnsi((w - c.MeasureTextWidth("Step")) / 2, y0, "Step");
  c.TextOutAnsi((w - c.MeasureTextWidth(counter)) / 2, y0 + t, counter);
  // The bar uses the third text line, less a tenth of its height above and below, and leaves an
  // eighth of the width on both sides. With w = 120 it runs from 15 to 105.
  const TRect frame{w / 8, y0 + 2 * t + t / 10, w - w / 8, y0 + 2 * t + 9 * t / 10};
  c.Brush().ApplyColor(0x696969);
  c.FrameRectangle(frame);
  const int32_t inset = ScaleForDpi(2);
  const int32_t inner = frame.Width() - 2 * inset;
  // The test of count avoids a division by zero, and that of inner avoids a reversed rectangle on
  // a very narrow strip.
  if (count > 0 && inner > 0) {
    c.Brush().ApplyColor(0xEE687B);
    // Multiplied before dividing, because position / count alone would be 0 until the last step.
    // An inner width of 86 at step 3 of 10 gives 86 * 3 / 10 = 25 pixels; at the last step the bar
    // is full.
    c.FillRectangle({frame.Left + inset, frame.Top + inset, frame.Left + inset + inner * position / count,
                     frame.Bottom - inset});
  }
}

void PaintPersonalizeTopStrip(TBitmap& bitmap, const std::string& title) {
  const int32_t w = bitmap.WidthValue(), h = bitmap.HeightValue();
  TCanvas& c = bitmap.Canvas();
  c.Brush().ApplyColor(0xF5F5F5);
  c.FillRectangle({0, 0, w, h});
  c.Brush().ApplyColor(kPzwNavy);
  c.FillRectangle({0, h - 1, w, h});
  PzwStripFont(c);
  c.Brush().ApplyStyle(bsClear);
  // The extra 1 leaves out the line at the bottom edge. The same distance is used from the left,
  // so the title has equal margins: h = 45 and a text height of 24 give 10.
  const int32_t xy = (h - c.MeasureTextHeight(title) - 1) / 2;
  c.TextOutAnsi(xy, xy, title);
}

// ---- TPersonalizeForm ----

namespace {

TRadioButton* PzwRadio(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, int32_t width,
                       const std::string& caption, int32_t tag) {
  auto* button = PlaceControl<TRadioButton>(owner, parent, left, top, width, 20, caption);
  // The tag holds the setting's own value. ShowStep compares it with the stored setting and
  // ControlChange writes it back, so a changed tag changes what is saved.
  button->Tag = tag;
  button->Font().ApplyStyleBits(fsBold);
  return button;
}

TCheckBox* PzwCheck(TComponent* owner, TWinControl* parent, int32_t top, const std::string& caption, bool bold) {
  auto* box = PlaceControl<TCheckBox>(owner, parent, 16, top, 430, 20, caption);
  if (bold) box->Font().ApplyStyleBits(fsBold);
  return box;
}

TLabel* PzwText(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, int32_t width, int32_t height,
                const std::string& caption) {
  TLabel* label = PlaceLabel(owner, parent, left, top, caption);
  // Automatic sizing is turned off before the bounds are set; otherwise the label would fit itself
  // to its caption and the long texts would not wrap within the given box.
  label->SetAutoSize(false);
  label->SetBounds(left, top, width, height);
  return label;
}

}  // namespace

// Keeps a reference to the wizard, which must outlive the form and must have been started, since
// ShowStep at the end reads its step. All panels are created at once, and later calls just show
// and hide them.
TPersonalizeForm::TPersonalizeForm(TComponent* owner, TPersonalizeWizard& wizard) : TFormEx(owner), Wizard(wizard) {
  SetCaption("Quick Personalization");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(580, 340);
  PaintBoxL = PlaceControl<TPaintBox>(this, this, 0, 0, kPzwLeftWidth, 340);
  PaintBoxT = PlaceControl<TPaintBox>(this, this, kPzwLeftWidth, 0, kPzwPanelWidth, kPzwTopHeight);
  PaintBoxL->OnPaint = [this](TControl*) {
    // The strip is drawn on a bitmap and copied over in one go, which avoids flicker. Position and
    // step count are read at paint time, so ShowStep needs just to invalidate the box.
    TBitmap strip;
    strip.ApplySize(PaintBoxL->Width(), PaintBoxL->Height());
    PaintPersonalizeLeftStrip(strip, Wizard.Position(), static_cast<int32_t>(Wizard.Steps().size()));
    PaintBoxL->Canvas().DrawGraphic(0, 0, &strip);
  };
  PaintBoxT->OnPaint = [this](TControl*) {
    TBitmap strip;
    strip.ApplySize(PaintBoxT->Width(), PaintBoxT->Height());
    PaintPersonalizeTopStrip(strip, TPersonalizeWizard::StepTitle(Wizard.Step()));
    PaintBoxT->Canvas().DrawGraphic(0, 0, &strip);
  };
  // The panels lie on the same spot and start hidden; ShowStep makes the one for the current step
  // visible. One is made even for a step that is left out, so that the step number stays the
  // index.
  for (int32_t i = 0; i < kPersonalizeSteps; ++i) {
    auto* panel = PlaceControl<TPanel>(this, this, kPzwLeftWidth, kPzwTopHeight, kPzwPanelWidth, kPzwPanelHeight);
    panel->SetBevelOuter(bvNone);
    panel->SetVisible(false);
    Panels.push_back(panel);
  }
  // One handler serves the controls. It finds out from the sender what to do and then refreshes
  // the page.
  auto change = [this](TControl* sender) { ControlChange(sender); };
  // 0: the style.
  PzwText(this, Panels[0], 16, 6, 430, 54,
          "Most commands and features of Quorvane Word Processor can be accessed through its toolbars.\r\rYou can "
          "choose from two toolbar styles:");
  ToolBandBtn = PzwRadio(this, Panels[0], 16, 60, 200, "Tool ban&ds", 0);
  PzwText(this, Panels[0], 36, 82, 410, 56,
          "Each of the tool bands includes commands belonging to a specific category. Hovering the mouse over a tool "
          "band might display additional commands belonging to a specific category.");
  ClassicBtn = PzwRadio(this, Panels[0], 16, 144, 200, "&Classic toolbars", 1);
  PzwText(this, Panels[0], 36, 166, 410, 40,
          "Classic toolbars contain multiple continuous rows of commands from different categories.");
  // 1: buttons.
  PzwText(this, Panels[1], 16, 8, 430, 18, "Choose the size of toolbar buttons:");
  SizeBtns = {PzwRadio(this, Panels[1], 32, 30, 120, "&Small", 0), PzwRadio(this, Panels[1], 32, 52, 120, "Nor&mal", 1),
              PzwRadio(this, Panels[1], 32, 74, 120, "&Large", 2)};
  // Radio buttons exclude one another within their parent. The spacing pair needs a panel of its
  // own, or choosing a spacing would clear the chosen button size.
  auto* spacing = PlaceControl<TPanel>(this, Panels[1], 0, 108, kPzwPanelWidth, 100);
  spacing->SetBevelOuter(bvNone);
  PzwText(this, spacing, 16, 0, 430, 18, "Choose the spacing between toolbar buttons:");
  CompactBtn = PzwRadio(this, spacing, 32, 22, 160, "&Compact", 1);
  NoncompactBtn = PzwRadio(this, spacing, 32, 44, 160, "&Uncondensed", 0);
  // 2: swatches.
  PzwText(this, Panels[2], 16, 8, 430, 18, "Choose the background color of toolbars:");
  {
    // With a panel width of 460, side is 46 and gap 4, so the row takes 7 * 46 + 6 * 4 = 346 and
    // starts at (460 - 346) / 2 = 57, centred. The count of 7 has to match SwatchColors.
    const int32_t side = kPzwPanelWidth * 7 / 70, gap = side / 10;
    const int32_t first = (kPzwPanelWidth - 7 * side - 6 * gap) / 2;
    for (int32_t i = 0; i < 7; ++i) {
      auto* swatch = PlaceControl<TPaintBox>(this, Panels[2], first + i * (side + gap), ScaleForDpi(60), side, side);
      swatch->Tag = i;
      swatch->OnPaint = [this, swatch](TControl*) {
        TCanvas& c = swatch->Canvas();
        const uint32_t color = TPersonalizeWizard::SwatchColors()[static_cast<size_t>(swatch->Tag)];
        c.Brush().ApplyColor(color);
        c.FillRectangle({0, 0, swatch->Width(), swatch->Height()});
        // Asked again at each paint, so the mark moves with the setting once ShowStep has
        // invalidated the swatches.
        const bool active = Wizard.ActiveToolbar().BackgroundColor == color;
        c.Brush().ApplyColor(active ? TColorRef{0x0000FF} : TColorRef{0xA0A0A0});
        // Frames are drawn one inside the other, each a pixel further in: four give the chosen
        // colour a thick border, and the others get a single thin one.
        for (int32_t k = 0; k < (active ? 4 : 1); ++k)
          c.FrameRectangle({k, k, swatch->Width() - k, swatch->Height() - k});
      };
      swatch->OnClick = change;
      Swatches.push_back(swatch);
    }
  }
  // 3: the Document Bar.
  PzwText(this, Panels[3], 16, 8, 430, 32,
          "With the Document Bar you can switch among open documents as easy as you switch among running programs "
          "through the Windows Taskbar.");
  DocBarBtn = PzwCheck(this, Panels[3], 44, "&Show Document Bar", true);
  // A panel within the step's panel, so that the position choices can be hidden together while the
  // Document Bar is off.
  DocBarPanel = PlaceControl<TPanel>(this, Panels[3], 0, 66, kPzwPanelWidth, 140);
  DocBarPanel->SetBevelOuter(bvNone);
  PzwText(this, DocBarPanel, 32, 0, 414, 56,
          "The Document Bar can be docked to any of the 4 sides of the Quorvane window. It can also be embedded in the "
          "Quorvane toolbars in order to gain space for document contents in the Quorvane window. Choose the Document "
          "Bar position:");
  // The tags are the stored DocBarAlign values, which are not in screen order: 0 embedded, 1 top,
  // 2 bottom, 3 left, 4 right. The Control Board buttons use the same 3 and 4.
  DocBarAlignBtns = {PzwRadio(this, DocBarPanel, 48, 60, 100, "&Top", 1), PzwRadio(this, DocBarPanel, 48, 80, 100, "&Left", 3),
                     PzwRadio(this, DocBarPanel, 160, 60, 100, "&Right", 4),
                     PzwRadio(this, DocBarPanel, 160, 80, 100, "B&ottom", 2),
                     PzwRadio(this, DocBarPanel, 48, 100, 250, "&Embedded in toolbars", 0)};
  DocBarHideBtn = PzwCheck(this, Panels[3], 212, "&Hide Document Bar for single open document", false);
  // 4: auto-hide.
  PzwText(this, Panels[4], 16, 8, 430, 48,
          "In order to free up space for document contents in the Quorvane window, you can set Quorvane to autohide "
          "its own toolbars, just as you can set Windows to autohide its own Taskbar.");
  AutohideBtn = PzwCheck(this, Panels[4], 64, "Enable toolbar auto&hide", true);
  // 5: the Control Board.
  PzwText(this, Panels[5], 16, 8, 430, 48,
          "The Quorvane Control Board brings together various tools and commands for document design. It is a set of "
          "panels, each dealing with one specific characteristic of the active document.");
  ControlBoardBtn = PzwCheck(this, Panels[5], 60, "&Show Control Board", true);
  ControlBoardPanel = PlaceControl<TPanel>(this, Panels[5], 0, 84, kPzwPanelWidth, 90);
  ControlBoardPanel->SetBevelOuter(bvNone);
  PzwText(this, ControlBoardPanel, 32, 0, 414, 32,
          "Which side of the Quorvane main window do you want the Control Board to be docked to?");
  ControlBoardBtnL = PzwRadio(this, ControlBoardPanel, 48, 36, 100, "&Left", 3);
  ControlBoardBtnR = PzwRadio(this, ControlBoardPanel, 48, 56, 100, "&Right", 4);
  // 6: rulers.
  PzwText(this, Panels[6], 16, 8, 430, 48,
          "The rulers let you control the page margins and the indentation of paragraphs. They can be also used to "
          "manage tab stop positions, and adjust widths of newspaper columns.");
  RulerBtn = PzwCheck(this, Panels[6], 60, "&Show the rulers", true);
  // The third state is needed to show that just one of the two rulers is visible.
  RulerBtn->SetAllowGrayed(true);
  // 7: colours.
  PzwText(this, Panels[7], 16, 8, 430, 18, "Choose a color scheme for the document window:");
  ColorSchemeBox = PlaceControl<TListBox>(this, Panels[7], 16, 30, 300, 200);
  // Added in the wizard's order, because the item index is handed to SetColorScheme unchanged.
  for (const std::string& name : Wizard.SchemeNames()) ColorSchemeBox->Items()->Add(name);
  // 8: sounds.
  SoundBtn = PzwCheck(this, Panels[8], 16, "&Play typewriter sounds when I type text in Quorvane", true);
  // 9: backups.
  PzwText(this, Panels[9], 16, 8, 430, 64,
          "Quorvane can create automatic and regular backups of all open documents. Successive versions of each "
          "document are saved to a special folder. In this way, you will always be able to go back to earlier "
          "versions of any document.");
  BackupBtn1 = PzwCheck(this, Panels[9], 76, "&Enable automatic creation of Backup Files", true);
  BackupBtn2 = PlaceControl<TButton>(this, Panels[9], 36, 100, 100, 23, "&Customize...");

  for (TControl* control : std::vector<TControl*>{ToolBandBtn, ClassicBtn, CompactBtn, NoncompactBtn, DocBarBtn,
                                                  DocBarHideBtn, AutohideBtn, ControlBoardBtn, ControlBoardBtnL,
                                                  ControlBoardBtnR, RulerBtn, ColorSchemeBox, SoundBtn, BackupBtn1,
                                                  BackupBtn2})
    control->OnClick = change;
  for (TRadioButton* button : SizeBtns) button->OnClick = change;
  for (TRadioButton* button : DocBarAlignBtns) button->OnClick = change;

  InfoBtn = PlaceControl<TButton>(this, this, kPzwLeftWidth + 8, 305, 90, 25, "More &Info...");
  // Measured from the right edge: Back spans 317 to 397, Next 402 to 482 and Cancel 492 to 572, so
  // Cancel stands a little apart from the other two.
  BackBtn = PlaceControl<TButton>(this, this, 580 - 3 * 85 - 8, 305, 80, 25, "< &Back");
  NextBtn = PlaceControl<TButton>(this, this, 580 - 2 * 85 - 8, 305, 80, 25, "&Next >");
  NextBtn->SetDefault(true);
  CancelBtn = PlaceControl<TButton>(this, this, 580 - 85 - 3, 305, 80, 25, "Cancel");
  CancelBtn->SetCancel(true);
  InfoBtn->OnClick = change;
  BackBtn->OnClick = change;
  NextBtn->OnClick = change;
  CancelBtn->OnClick = change;
  // Runs when the window is closed by other means too. A wizard that already has a result may
  // close without a question, so a confirmed Cancel is not asked about twice; otherwise the close
  // depends on the answer.
  OnCloseQuery = [this](TControl*, bool& canClose) {
    canClose = Wizard.Result() != TPersonalizeWizard::prNone || Wizard.Cancel();
  };
  ShowStep();
}

// Fills the current page from the stored settings, not from what the controls last showed. It runs
// after nearly every click, so a setter that refused or changed a value is shown as it really
// stands.
void TPersonalizeForm::ShowStep() {
  // Setting a check or radio button from code can raise its click event. The flag makes
  // ControlChange ignore those, or showing a page would write settings and call back into this
  // method.
  showing_ = true;
  const int32_t step = Wizard.Step();
  for (int32_t i = 0; i < kPersonalizeSteps; ++i) Panels[static_cast<size_t>(i)]->SetVisible(i == step);
  const TViewOptions& view = Options().View;
  switch (step) {
    case 0:
      ToolBandBtn->SetChecked(view.ToolbarStyle == 0);
      ClassicBtn->SetChecked(view.ToolbarStyle == 1);
      break;
    case 1:
      // A stored size that matches none of the tags leaves the three buttons unchecked.
      for (TRadioButton* button : SizeBtns) button->SetChecked(button->Tag == Wizard.ActiveToolbar().ButtonSize);
      CompactBtn->SetChecked(Wizard.ActiveToolbar().CompactSpacing);
      NoncompactBtn->SetChecked(!Wizard.ActiveToolbar().CompactSpacing);
      break;
    case 2:
      for (TPaintBox* swatch : Swatches) swatch->Invalidate();
      break;
    case 3:
      DocBarBtn->SetChecked(view.DocBar);
      for (TRadioButton* button : DocBarAlignBtns) button->SetChecked(button->Tag == view.DocBarAlign);
      DocBarHideBtn->SetChecked(view.DocBarHideForOneDoc);
      DocBarPanel->SetVisible(view.DocBar);
      break;
    case 4:
      AutohideBtn->SetChecked(view.Toolbars == 2);
      break;
    case 5:
      ControlBoardBtn->SetChecked(view.ControlBoard);
      ControlBoardBtnL->SetChecked(view.ControlBoardAlign == 3);
      ControlBoardBtnR->SetChecked(view.ControlBoardAlign == 4);
      ControlBoardPanel->SetVisible(view.ControlBoard);
      break;
    case 6: {
      const int32_t state = Wizard.RulerState();
      RulerBtn->SetState(state == 1 ? cbChecked : (state == 0 ? cbUnchecked : cbGrayed));
      break;
    }
    case 7:
      ColorSchemeBox->SetItemIndex(Wizard.CurrentSchemeIndex());
      break;
    case 8:
      SoundBtn->SetChecked(Wizard.SoundsOn());
      break;
    case 9:
      BackupBtn1->SetChecked(Options().LoadSave.CreateBackup);
      // The settings for backups can be opened just while backups are on.
      BackupBtn2->SetEnabled(Options().LoadSave.CreateBackup);
      break;
    default:
      break;
  }
  InfoBtn->SetVisible(TPersonalizeWizard::StepHelpContext(step) != 0);
  // Hidden on the first step, where Back would have nowhere to go.
  BackBtn->SetVisible(Wizard.Position() > 1);
  NextBtn->SetCaption(Wizard.IsLastStep() ? "&Finish" : "&Next >");
  PaintBoxL->Invalidate();
  PaintBoxT->Invalidate();
  // The place of a button or panel hidden above is drawn again.
  Invalidate();
  showing_ = false;
}

// Translates a click into one call on the wizard and then redraws the page. The branches that end
// the run, and the one for Cancel, return before ShowStep, since there is no page left to fill or
// nothing on it has changed.
void TPersonalizeForm::ControlChange(TControl* sender) {
  if (showing_) return;
  if (sender == ToolBandBtn || sender == ClassicBtn) {
    Wizard.SetToolbarStyle(sender == ClassicBtn);
  } else if (std::find(SizeBtns.begin(), SizeBtns.end(), sender) != SizeBtns.end()) {
    Wizard.SetButtonSize(static_cast<uint8_t>(sender->Tag));
  } else if (sender == CompactBtn || sender == NoncompactBtn) {
    Wizard.SetCompactSpacing(sender == CompactBtn);
  } else if (std::find(Swatches.begin(), Swatches.end(), sender) != Swatches.end()) {
    Wizard.SetToolbarColor(static_cast<int32_t>(sender->Tag));
  } else if (sender == DocBarBtn) {
    Wizard.SetDocBar(DocBarBtn->Checked());
  } else if (std::find(DocBarAlignBtns.begin(), DocBarAlignBtns.end(), sender) != DocBarAlignBtns.end()) {
    Wizard.SetDocBarAlign(static_cast<uint8_t>(sender->Tag));
  } else if (sender == DocBarHideBtn) {
    Wizard.SetDocBarHideForOneDoc(DocBarHideBtn->Checked());
  } else if (sender == AutohideBtn) {
    Wizard.SetAutohide(AutohideBtn->Checked());
  } else if (sender == ControlBoardBtn) {
    Wizard.SetControlBoard(ControlBoardBtn->Checked());
  } else if (sender == ControlBoardBtnL || sender == ControlBoardBtnR) {
    Wizard.SetControlBoardAlign(sender == ControlBoardBtnL ? 3 : 4);
  } else if (sender == RulerBtn) {
    // A grayed box counts as a wish to show both rulers. ShowStep then sets the box from the real
    // state, so it turns to checked once both are visible.
    Wizard.SetRulers(RulerBtn->State() != cbUnchecked);
  } else if (sender == ColorSchemeBox) {
    Wizard.SetColorScheme(ColorSchemeBox->GetItemIndex());
  } else if (sender == SoundBtn) {
    Wizard.SetSounds(SoundBtn->Checked());
  } else if (sender == BackupBtn1) {
    Wizard.SetBackups(BackupBtn1->Checked());
  } else if (sender == BackupBtn2) {
    CommandManager().ExecuteCommand(cmd::BackupOptions);
  } else if (sender == InfoBtn) {
    Wizard.ShowHelp();
  } else if (sender == BackBtn) {
    Wizard.Back();
  } else if (sender == NextBtn) {
    Wizard.Next();
    // A result after Next means that the last step was finished, and by then the wizard has
    // already cleaned up. Setting the modal result is what closes the form.
    if (Wizard.Result() != TPersonalizeWizard::prNone) {
      SetModalResult(mrOk);
      return;
    }
  } else if (sender == CancelBtn) {
    if (Wizard.Cancel()) SetModalResult(mrCancel);
    return;
  }
  ShowStep();
}

// Drives the wizard from the form's timer. The message is consumed here; everything else goes on
// to the base class.
void TPersonalizeForm::WndProc(TMessageRecord& message) {
  if (message.Msg == win::WM_TIMER && message.WParam == kPzwTimerId) {
    Wizard.Tick();
    return;
  }
  TFormEx::WndProc(message);
}

// ---- Running ----

TPersonalizeRunner SetPersonalizeRunner(TPersonalizeRunner runner) {
  TPersonalizeRunner previous = std::move(gPzwRunner);
  gPzwRunner = std::move(runner);
  return previous;
}

// Takes effect with the next run, because a wizard keeps its own copy. The set must stay alive
// until a run has copied it; null brings the defaults back.
void SetPersonalizeHooks(const TPersonalizeHooks* hooks) { gPzwHooks = hooks; }

void ShowQuickPersonalization(bool firstRun) {
  // A run changes shared options and holds their only snapshot. A second one started inside it
  // would save the temporary values as if they were the user's.
  if (gPzwRunning) return;  // one run at a time
  TPersonalizeWizard wizard(gPzwHooks ? *gPzwHooks : DefaultPersonalizeHooks(), firstRun);
  gPzwRunning = true;
  // The destructor resets the mark on each way out, including the early return below and an
  // exception, so a failed run does not block later ones.
  struct TClearMark {
    ~TClearMark() { gPzwRunning = false; }
  } clear;
  // Comes before the form is built, since the form's constructor reads the step and the settings
  // that Start prepares.
  wizard.Start();
  {
    std::unique_ptr<TPersonalizeForm> form(new TPersonalizeForm(nullptr, wizard));
    if (gPzwRunner) {
      // A runner gets the finished form but no timer, so Tick runs just when the runner calls it
      // or sends the timer message itself.
      gPzwRunner(*form);
    } else {
      // The timer is tied to a window handle, so the window has to exist before SetTimer, earlier
      // than ShowModal would need it.
      form->HandleNeeded();
      win::SetTimer(form->Handle(), kPzwTimerId, kPzwTimerMs, nullptr);
      form->ShowModal();
      // The window can be gone by the time ShowModal returns; its timer went with it, and there is
      // no handle left to use.
      if (form->HandleAllocated()) win::KillTimer(form->Handle(), kPzwTimerId);
    }
  }
  // The window went without Finish or an answered Cancel (the program is ending): nothing of
  // the unfinished run is kept, and nothing more is shown.
  if (wizard.Result() == TPersonalizeWizard::prNone) wizard.CancelWithoutAsking();
  // Checked after the restore above, so the settings are put back even when the program is ending,
  // and just the message is left out.
  if (TApp* app = Application(); app && app->Terminated()) return;
  wizard.ShowClosingText();
}

// Passes true for a first run, which adds the remark about default settings to the cancel question
// and shows the closing text.
void IMainWindowParts::StartQuickPersonalization() { ShowQuickPersonalization(true); }

}  // namespace qv
