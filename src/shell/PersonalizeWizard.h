// Quick Personalization: a modal wizard of up to ten steps that sets up the main window's
// look (toolbar style, button size and spacing, toolbar colour, the Document Bar, toolbar
// auto-hide, the Control Board, the rulers, the document window's colours, typewriter sounds,
// backup files). Every choice takes effect at once; what is being set up blinks with a red
// frame, or, for sounds, sample text is typed into a document. Finish keeps everything, Cancel
// puts every option back.
//
// TPersonalizeWizard holds the rules and runs without a window; TPersonalizeForm mirrors it.
// What the wizard reaches outside the shell (sounds, documents, repainting) goes through
// TPersonalizeHooks, whose defaults are the program's own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Options.h"
#include "framework/DialogForms.h"
#include "framework/Forms.h"

namespace qv {

class TBitmap;
class TButton;
class TCanvas;
class TCheckBox;
class TDoc;
class TListBox;
class TPaintBox;
class TPanel;
class TRadioButton;
class TToolbarSettings;

inline constexpr int32_t kPersonalizeSteps = 10;
inline constexpr int32_t kPersonalizeSoundStep = 8;
// The highlight bit of sample typing (the others are in CommandBarBand.h).
inline constexpr uint32_t kHighlightControlBoard = 2, kHighlightSampleTyping = 16;
extern const char* const kPersonalizeSampleText;  // 123 characters

struct TPersonalizeHooks {
  // Sounds: the chosen scheme's file ("" none), the scheme file that step 8 offers ("" when
  // it does not exist), the keystroke has a sound, choosing a scheme ("" none: the list of
  // switched-off events is emptied for a scheme) with the scheme loaded, and a copy of the
  // sound settings that puts them back (scheme reloaded) when called.
  std::function<std::string()> SchemeFile;
  std::function<std::string()> BasicScheme;
  std::function<bool()> KeystrokeHasSound;
  std::function<void(const std::string& file)> UseScheme;
  std::function<std::function<void()>()> SaveSounds;
  // Documents: how many are open, a new empty one of the default format, closing one without
  // asking, typing a character as typed, undoing everything in one.
  std::function<int32_t()> OpenDocumentCount;
  std::function<TDoc*()> NewDocument;
  std::function<void(TDoc* doc)> CloseDocument;
  std::function<TDoc*()> ActiveDocument;
  std::function<void(TDoc& doc, char c)> TypeCharacter;
  std::function<void(TDoc& doc)> UndoAll;
  // A command through the command manager; the rulers of the active document window.
  std::function<void(int32_t id)> Execute;
  std::function<bool()> HorizontalRuler;
  std::function<bool()> VerticalRuler;
  // The toolbar settings changed in place: metrics, bars and band rebuilt.
  std::function<void()> ApplyToolbarSettings;
  // The options' look applied to the program (colours; the inline preview cache cleared).
  std::function<void()> ApplyColors;
  // The main window's interface refresh; the parts whose highlight bits changed repainted.
  std::function<void()> RefreshInterface;
  std::function<void(uint32_t bits)> RepaintHighlighted;
  // The Toolbars, Control Board and Document Bar are shown (for the animation).
  std::function<bool()> DocBarShown;
  // Help of a step.
  std::function<void(int32_t context)> ShowHelp;
  // Milliseconds and a random number below n.
  std::function<uint32_t()> NowMs;
  std::function<int32_t(int32_t n)> Random;
};
// The program's own hooks.
TPersonalizeHooks DefaultPersonalizeHooks();

class TPersonalizeWizard {
 public:
  enum TResult : uint8_t { prNone, prFinished, prCancelled };

  TPersonalizeWizard(TPersonalizeHooks hooks, bool firstRun);
  ~TPersonalizeWizard();
  TPersonalizeWizard(const TPersonalizeWizard&) = delete;
  TPersonalizeWizard& operator=(const TPersonalizeWizard&) = delete;

  static std::string StepTitle(int32_t step);
  static int32_t StepHelpContext(int32_t step);

  // Copies taken, the start's settings changed (auto-save off, toolbars shown, word
  // completion and background spelling off, the print layout view).
  void Start();
  const std::vector<int32_t>& Steps() const { return steps_; }
  int32_t Step() const { return step_; }
  // Position of the current step among the offered ones, from 1.
  int32_t Position() const;
  bool IsLastStep() const { return Position() == static_cast<int32_t>(steps_.size()); }

  // ---- Changes ----
  void SetToolbarStyle(bool classic);
  void SetButtonSize(uint8_t size);
  void SetCompactSpacing(bool compact);
  void SetToolbarColor(int32_t index);  // a swatch
  void SetDocBar(bool shown);
  void SetDocBarAlign(uint8_t align);
  void SetDocBarHideForOneDoc(bool hide);
  void SetAutohide(bool on);
  void SetControlBoard(bool shown);
  void SetControlBoardAlign(uint8_t align);
  void SetRulers(bool shown);
  // The scheme texts of the list (built-in, then the user's) and the one to select.
  const std::vector<std::string>& SchemeNames() const { return schemeNames_; }
  int32_t CurrentSchemeIndex() const;
  void SetColorScheme(int32_t index);
  void SetSounds(bool on);
  bool SoundsOn() const;
  void SetBackups(bool on);
  // "More Info...": the help page of the step.
  void ShowHelp();
  // 0 none, 1 both rulers, 2 one of them (grey).
  int32_t RulerState() const;

  // ---- Moving ----
  void Next();
  void Back();
  // The confirmation, then the end as cancelled; false when the user declined.
  bool Cancel();
  void Finish();
  // The end as cancelled, without the question (the program is ending).
  void CancelWithoutAsking();
  // On a first run, once the wizard's window is gone: the information that ends it.
  void ShowClosingText();
  TResult Result() const { return result_; }
  // The documents the wizard made (closed when it ends).
  const std::vector<TDoc*>& MadeDocuments() const { return made_; }

  // ---- Animation (every 50 ms) ----
  void Tick();
  void StopHighlighting();
  int32_t SampleCharacters() const { return typed_; }

  // The seven swatch colours of step 2.
  static const std::vector<uint32_t>& SwatchColors();
  TToolbarSettings& ActiveToolbar() const;

 private:
  void ShowDocumentsFor(int32_t step);
  void End(bool cancelled);

  TPersonalizeHooks hooks_;
  bool firstRun_;
  std::vector<int32_t> steps_;
  int32_t step_ = 0;
  TOptions savedOptions_;
  std::unique_ptr<TToolbarSettings> savedBands_, savedClassic_;
  std::string savedScheme_;
  std::function<void()> restoreSounds_;
  std::vector<std::string> schemeNames_, schemeTexts_;
  std::vector<TDoc*> made_;
  TDoc* typingDoc_ = nullptr;
  uint32_t lastStep_ = 0;
  uint32_t lastChar_ = 0;
  int32_t nextDelay_ = 0;
  int32_t typed_ = 0;
  int32_t savedView_ = 0;
  bool savedRulers_[2] = {false, false};
  uint8_t savedWindowState_ = 0;
  TResult result_ = prNone;
  bool started_ = false;
};

// The strips: the left one with the picture, "Step", "%d of %d" and the progress bar; the top
// one with the title. Drawn into the bitmap at its size.
void PaintPersonalizeLeftStrip(TBitmap& bitmap, int32_t position, int32_t count);
void PaintPersonalizeTopStrip(TBitmap& bitmap, const std::string& title);

class TPersonalizeForm : public TFormEx {
 public:
  TPersonalizeForm(TComponent* owner, TPersonalizeWizard& wizard);
  TPersonalizeWizard& Wizard;
  TPaintBox* PaintBoxL = nullptr;
  TPaintBox* PaintBoxT = nullptr;
  std::vector<TPanel*> Panels;
  TButton* InfoBtn = nullptr;
  TButton* BackBtn = nullptr;
  TButton* NextBtn = nullptr;
  TButton* CancelBtn = nullptr;
  TRadioButton* ToolBandBtn = nullptr;
  TRadioButton* ClassicBtn = nullptr;
  std::vector<TRadioButton*> SizeBtns;
  TRadioButton* CompactBtn = nullptr;
  TRadioButton* NoncompactBtn = nullptr;
  std::vector<TPaintBox*> Swatches;
  TCheckBox* DocBarBtn = nullptr;
  TPanel* DocBarPanel = nullptr;
  std::vector<TRadioButton*> DocBarAlignBtns;
  TCheckBox* DocBarHideBtn = nullptr;
  TCheckBox* AutohideBtn = nullptr;
  TCheckBox* ControlBoardBtn = nullptr;
  TPanel* ControlBoardPanel = nullptr;
  TRadioButton* ControlBoardBtnL = nullptr;
  TRadioButton* ControlBoardBtnR = nullptr;
  TCheckBox* RulerBtn = nullptr;
  TListBox* ColorSchemeBox = nullptr;
  TCheckBox* SoundBtn = nullptr;
  TCheckBox* BackupBtn1 = nullptr;
  TButton* BackupBtn2 = nullptr;

  // Shows the current step's panel with its controls set from the state.
  void ShowStep();
  // A control of a step was clicked.
  void ControlChange(TControl* sender);

 protected:
  void WndProc(TMessageRecord& message) override;

 private:
  bool showing_ = false;
};

// Runs the wizard modally (command 620; the first run's question's Yes with firstRun).
void ShowQuickPersonalization(bool firstRun);
// Runs the wizard's form (default: ShowModal); tests replace it.
using TPersonalizeRunner = std::function<void(TPersonalizeForm& form)>;
TPersonalizeRunner SetPersonalizeRunner(TPersonalizeRunner runner);
// The hooks ShowQuickPersonalization uses (nullptr: DefaultPersonalizeHooks()).
void SetPersonalizeHooks(const TPersonalizeHooks* hooks);

}  // namespace qv
