/*
 * Lets the user pick a sound scheme, give single events their own WAV file, and switch events on
 * or off. The model holds the rules and writes straight into the sound manager's settings; the
 * form only displays what the model reports. After an edit the handlers repaint the event list and
 * read the details again, so the controls keep no settings of their own. The model copies the
 * settings when it is built, and the closing routine has it restore that copy unless the dialog
 * ended with OK.
 */
#include "dialogs/SoundsDialog.h"

#include <unistd.h>

#include "foundation/Bitmap.h"
#include "foundation/FileNames.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramFolders.h"
#include "foundation/ResourcePictures.h"
#include "framework/CommonDialogs.h"
#include "framework/DialogBuild.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"
#include "services/EventSoundNames.h"

namespace qv {

// ---- TSoundSettingsModel ----

TSoundSettingsModel::TSoundSettingsModel(TSoundManager& manager)
    : manager_(manager), saved_(manager.Settings()), events_(EventDisplayNames()) {
  // The copy in saved_ is taken in the initializer list, before the scheme is loaded, so it holds
  // the settings exactly as they were found.
  manager_.LoadScheme();
}

std::string TSoundSettingsModel::SchemeText() const {
  const std::string& file = manager_.Settings().SchemeFile;
  return file.empty() ? std::string("(None)") : ExtractFileNamePart(file);
}

// An override outranks a scheme sample: a disabled event that has both gives 13, and an enabled
// event with neither gives -1.
int32_t TSoundSettingsModel::Glyph(int32_t event) {
  const TSoundSettings& settings = manager_.Settings();
  const bool disabled = settings.IsDisabled(event);
  if (!settings.ExactOverrideFile(event).empty()) return disabled ? 13 : 12;
  if (manager_.Scheme().HasSample(event)) return disabled ? 11 : 10;
  return disabled ? 9 : -1;
}

TSoundSettingsModel::TDetails TSoundSettingsModel::Details(int32_t event) {
  TDetails d;
  d.CustomSound = manager_.Settings().ExactOverrideFile(event);
  d.CustomEnabled = !d.CustomSound.empty();
  // The disabled state plays no part here, so a disabled event can still be tried out with Play.
  d.PlayEnabled = d.CustomEnabled || manager_.Scheme().HasSample(event);
  d.Enabled = !manager_.Settings().IsDisabled(event);
  return d;
}

void TSoundSettingsModel::SetScheme(const std::string& file) {
  // LoadScheme takes no file name, so the setting has to be changed before the call.
  manager_.Settings().SchemeFile = file;
  manager_.LoadScheme();
}

void TSoundSettingsModel::SetOverride(int32_t event, const std::string& file) {
  manager_.Settings().SetOverrideFile(event, file);
}

void TSoundSettingsModel::SetEnabled(int32_t event, bool enabled) { manager_.Settings().SetDisabled(event, !enabled); }

// Empties the whole set, so ids that are not in the event list are enabled as well.
void TSoundSettingsModel::EnableAll() { manager_.Settings().DisabledEvents.clear(); }

// Goes through the listed events only, unlike EnableAll, which clears everything.
void TSoundSettingsModel::DisableAll() {
  for (const auto& [id, name] : events_) manager_.Settings().SetDisabled(id, true);
}

// An override decides the outcome alone: if its file cannot be played the result is false, and the
// scheme's sample is not tried in its place. An event with neither also gives false.
bool TSoundSettingsModel::Play(int32_t event) {
  const std::string file = manager_.Settings().ExactOverrideFile(event);
  if (!file.empty()) return manager_.PlaySampleFile(file, 0);
  if (const std::vector<uint8_t>* wave = manager_.Scheme().GetWave(event)) return manager_.PlaySampleData(*wave, 0);
  return false;
}

void TSoundSettingsModel::Cancel() {
  manager_.Settings() = saved_;
  // The scheme in the manager may belong to another file by now, so it is loaded again after the
  // settings are back.
  manager_.LoadScheme();
}

// ---- TSoundSettingsForm ----

namespace {
constexpr int32_t kSoundGlyphLeft = 3;
// Makes 22: a gap of 3, a glyph column of 16 and another gap of 3. Names start there even in rows
// without a glyph, which keeps them aligned.
constexpr int32_t kSoundNameLeft = 2 * 3 + 16;
}  // namespace

TSoundSettingsForm::TSoundSettingsForm(TComponent* owner, TSoundManager& manager,
                                       std::function<std::string(bool scheme)> chooseFile)
    : TStdDlgForm(owner), Model(manager), chooseFile_(std::move(chooseFile)) {
  SetCaption("Sounds");
  SetHelpContext(kSoundsHelpContext);
  SetClientSize(420, 372);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();

  SchemeEdt = PlaceControl<TEdit>(this, this, 8, 24, 222, 21);
  PlaceLabel(this, this, 8, 6, "Sound sche&me:", SchemeEdt);
  SchemeEdt->SetReadOnly(true);
  SchemeEdt->SetColor(clBtnFace);
  BrowseSchemeBtn = PlaceControl<TButton>(this, this, 238, 23, 84, 23, "&Browse...");
  RmvBtn = PlaceControl<TButton>(this, this, 328, 23, 84, 23, "&Remove");

  EventLstBx = PlaceControl<TListBox>(this, this, 8, 72, 404, 160);
  PlaceLabel(this, this, 8, 54, "E&vents:", EventLstBx);
  EventLstBx->SetStyle(lbOwnerDrawFixed);
  EventLstBx->SetItemHeight(20);
  // Each row carries its event id as the item's object; SelectedEvent and DrawEventItem cast it
  // back the same way.
  for (const auto& [id, name] : Model.Events())
    EventLstBx->Items()->AddObject(name, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
  EventLstBx->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
    DrawEventItem(index, rect);
  };

  CustSndEdt = PlaceControl<TEdit>(this, this, 8, 258, 312, 21);
  PlaceLabel(this, this, 8, 240, "Custom sound:", CustSndEdt);
  CustSndEdt->SetReadOnly(true);
  CustSndEdt->SetColor(clBtnFace);
  BrowseSndBtn = PlaceControl<TButton>(this, this, 328, 257, 84, 23, "Br&owse...");
  ClearBtn = PlaceControl<TButton>(this, this, 328, 285, 84, 23, "C&lear");
  PlayBtn = PlaceControl<TButton>(this, this, 8, 287, 84, 23, "&Play");
  EnabledChkBx = PlaceControl<TCheckBox>(this, this, 104, 290, 100, 17, "&Enabled");
  EnableAllBtn = PlaceControl<TButton>(this, this, 8, 316, 100, 23, "Enable &All");
  DisableAllBtn = PlaceControl<TButton>(this, this, 116, 316, 100, 23, "Di&sable All");

  // Shared ending of the handlers that change settings. A new scheme can alter the glyph of many
  // rows, so the whole list is repainted. The handlers keep a copy of this lambda, which holds
  // only the form pointer and so outlives the constructor.
  auto changed = [this] {
    EventLstBx->Invalidate();
    RefreshDetails();
  };
  BrowseSchemeBtn->OnClick = [this, changed](TControl*) {
    const std::string file = ChooseFile(true);
    // An empty path means the choice was cancelled, and the scheme stays as it is.
    if (file.empty()) return;
    Model.SetScheme(file);
    changed();
  };
  RmvBtn->OnClick = [this, changed](TControl*) {
    Model.SetScheme(std::string());
    changed();
  };
  // Selecting a row changes no setting, so the details are enough and the list needs no repaint.
  EventLstBx->OnClick = [this](TControl*) { RefreshDetails(); };
  EventLstBx->OnDblClick = [this](TControl* s) { PlayBtnClick(s); };
  BrowseSndBtn->OnClick = [this, changed](TControl*) {
    // The event is fixed before the file dialog opens, so the chosen file goes to the row that was
    // selected at the click.
    const int32_t event = SelectedEvent();
    if (event < 0) return;
    const std::string file = ChooseFile(false);
    if (file.empty()) return;
    Model.SetOverride(event, file);
    changed();
  };
  ClearBtn->OnClick = [this, changed](TControl*) {
    if (SelectedEvent() < 0) return;
    // An empty path clears the override, after which Play falls back to the scheme's sample if
    // there is one.
    Model.SetOverride(SelectedEvent(), std::string());
    changed();
  };
  PlayBtn->OnClick = [this](TControl* s) { PlayBtnClick(s); };
  EnabledChkBx->OnClick = [this, changed](TControl*) {
    // RefreshDetails sets this check box from code; the flag keeps that from being taken for a
    // user's click, written back to the settings and refreshed again.
    if (refreshing_ || SelectedEvent() < 0) return;
    Model.SetEnabled(SelectedEvent(), EnabledChkBx->Checked());
    changed();
  };
  EnableAllBtn->OnClick = [this, changed](TControl*) {
    Model.EnableAll();
    changed();
  };
  DisableAllBtn->OnClick = [this, changed](TControl*) {
    Model.DisableAll();
    changed();
  };
  // With no events nothing is selected, and RefreshDetails then shows blank, disabled event
  // controls.
  if (EventLstBx->Items()->GetCount() > 0) EventLstBx->SetItemIndex(0);
  RefreshDetails();
  SetActiveControl(EventLstBx);
}

int32_t TSoundSettingsForm::SelectedEvent() const {
  const int32_t index = EventLstBx->GetItemIndex();
  if (index < 0) return -1;
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(EventLstBx->Items()->GetObject(index)));
}

// Reads everything from the model again and sets the controls to match. The flag stays up
// throughout so that the check box's handler ignores the update.
void TSoundSettingsForm::RefreshDetails() {
  refreshing_ = true;
  SchemeEdt->SetCaption(Model.SchemeText());
  RmvBtn->SetEnabled(Model.RemoveEnabled());
  const int32_t event = SelectedEvent();
  // With no event selected, Enabled is given as false here, although the struct's own default is
  // true, so the box appears unticked.
  const TSoundSettingsModel::TDetails details =
      event >= 0 ? Model.Details(event) : TSoundSettingsModel::TDetails{{}, false, false, false};
  CustSndEdt->SetCaption(details.CustomSound);
  CustSndEdt->SetEnabled(details.CustomEnabled);
  ClearBtn->SetEnabled(details.CustomEnabled);
  PlayBtn->SetEnabled(details.PlayEnabled);
  BrowseSndBtn->SetEnabled(event >= 0);
  EnabledChkBx->SetEnabled(event >= 0);
  EnabledChkBx->SetChecked(details.Enabled);
  refreshing_ = false;
}

// Also reached by double-clicking a row, which the disabled Play button does not prevent, so
// PlayEnabled is tested again here.
void TSoundSettingsForm::PlayBtnClick(TControl*) {
  const int32_t event = SelectedEvent();
  if (event < 0 || !Model.Details(event).PlayEnabled) return;
  if (!Model.Play(event)) ShowWarning(kUnableToPlaySound);
}

void TSoundSettingsForm::DrawEventItem(int32_t index, const TRect& rect) {
  TCanvas& c = EventLstBx->Canvas();
  c.FillRectangle(rect);
  const int32_t event = static_cast<int32_t>(reinterpret_cast<intptr_t>(EventLstBx->Items()->GetObject(index)));
  // The glyphs show only while a scheme is loaded (an empty one counts).
  const int32_t glyph = Model.Glyph(event);
  if (glyph >= 0) {
    TBitmap picture;
    // The glyph is given the brush colour that has just filled the row, so the two backgrounds
    // agree.
    GlyphFromStrip(glyph, picture, c.Brush().ColorValue());
    // A picture without width is skipped. Otherwise it is centred in the row: 16 pixels high in a
    // row of 20 leaves 2 above.
    if (picture.WidthValue() > 0)
      c.DrawGraphic(rect.Left + kSoundGlyphLeft, rect.Top + (rect.Height() - picture.HeightValue()) / 2, &picture);
  }
  // With a clear brush the text is drawn without a background box of its own.
  c.Brush().ApplyStyle(bsClear);
  const std::string name = EventLstBx->Items()->Get(index);
  c.TextOutAnsi(rect.Left + kSoundNameLeft, rect.Top + (rect.Height() - c.MeasureTextHeight(name)) / 2, name);
}

std::string TSoundSettingsForm::ChooseFile(bool scheme) {
  // A supplied chooser replaces the dialog completely, so the folder handling below does not run
  // either.
  if (chooseFile_) return chooseFile_(scheme);
  TOpenDialog dialog(this);
  dialog.SetTitle(scheme ? "Choose Sound Scheme" : "Choose Sound File");
  dialog.SetFilter(scheme ? "Sound Schemes (*.qvz)|*.qvz|All Files (*.*)|*.*" : "Sound Files (*.wav)|*.wav|All Files (*.*)|*.*");
  dialog.SetDefaultExt(scheme ? "qvz" : "wav");
  dialog.SetInitialDir(ProgramFolder(4));
  dialog.SetOptions(dialog.Options() | ofPathMustExist | ofFileMustExist | ofHideReadOnly);
  // The file dialog may make its folder current: the current folder is put back.
  char here[4096];
  // If the current folder cannot be read, kept is false and no attempt is made to return to it.
  const bool kept = getcwd(here, sizeof here) != nullptr;
  const bool chosen = dialog.Execute();
  if (kept && chdir(here) != 0) {
    // A folder that went away meanwhile stays gone.
  }
  return chosen ? dialog.GetFileName() : std::string();
}

bool ExecuteSoundSettingsDialog(TSoundManager& manager) {
  TSoundSettingsForm form(nullptr, manager);
  // Closing the window in some other way counts as Cancel too. The model belongs to the form,
  // which lives until this function returns, so it can still restore the settings after the window
  // has closed.
  if (form.ShowModal() == mrOk) return true;
  form.Model.Cancel();
  return false;
}

}  // namespace qv
