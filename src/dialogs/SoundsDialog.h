// The Sounds dialog (command 641): the scheme, the events with their glyphs, a WAV file of the
// user's own per event, enabling and disabling. Every change acts on the sound manager's live
// settings so that it can be heard at once; Cancel puts the settings found on opening back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/DialogForms.h"
#include "services/SoundManager.h"

namespace qv {

class TButton;
class TCheckBox;
class TEdit;
class TListBox;

inline constexpr int32_t kSoundsHelpContext = 23000;
inline constexpr const char* kUnableToPlaySound = "Unable to play sound.";

// The dialog's rules, without a window.
class TSoundSettingsModel {
 public:
  // Takes a copy of the live settings and (re)loads the scheme.
  explicit TSoundSettingsModel(TSoundManager& manager);

  // The listed events in their order: (id, display name).
  const std::vector<std::pair<int32_t, std::string>>& Events() const { return events_; }
  // The scheme's file name without its folder, or "(None)".
  std::string SchemeText() const;
  bool RemoveEnabled() const { return !manager_.Settings().SchemeFile.empty(); }
  // The glyph an event shows (-1: none): an override 12 (13 disabled), else a scheme sample
  // 10 (11 disabled), else 9 when disabled.
  int32_t Glyph(int32_t event);

  struct TDetails {
    std::string CustomSound;  // the override of exactly this event
    bool CustomEnabled = false;
    bool PlayEnabled = false;
    bool Enabled = true;
  };
  TDetails Details(int32_t event);

  // The scheme file ("" removes it), loaded at once.
  void SetScheme(const std::string& file);
  // The event's own WAV file ("" clears it).
  void SetOverride(int32_t event, const std::string& file);
  void SetEnabled(int32_t event, bool enabled);
  void EnableAll();
  void DisableAll();
  // The override, else the scheme's sample, through the manager; false when nothing started.
  bool Play(int32_t event);
  // The settings found on opening back, and their scheme loaded again.
  void Cancel();

 private:
  TSoundManager& manager_;
  TSoundSettings saved_;
  std::vector<std::pair<int32_t, std::string>> events_;
};

class TSoundSettingsForm : public TStdDlgForm {
 public:
  // chooseFile answers the two file dialogs (scheme = true for the scheme) with a path, or ""
  // when cancelled; without it the common open dialog asks.
  TSoundSettingsForm(TComponent* owner, TSoundManager& manager,
                     std::function<std::string(bool scheme)> chooseFile = {});

  TEdit* SchemeEdt = nullptr;
  TButton* BrowseSchemeBtn = nullptr;
  TButton* RmvBtn = nullptr;
  TListBox* EventLstBx = nullptr;
  TEdit* CustSndEdt = nullptr;
  TButton* BrowseSndBtn = nullptr;
  TButton* ClearBtn = nullptr;
  TButton* PlayBtn = nullptr;
  TCheckBox* EnabledChkBx = nullptr;
  TButton* EnableAllBtn = nullptr;
  TButton* DisableAllBtn = nullptr;

  TSoundSettingsModel Model;

  // The selected event's id (-1 when none).
  int32_t SelectedEvent() const;
  // Shows the scheme and the selected event's details again.
  void RefreshDetails();
  void PlayBtnClick(TControl* sender);

 private:
  void DrawEventItem(int32_t index, const TRect& rect);
  std::string ChooseFile(bool scheme);

  std::function<std::string(bool scheme)> chooseFile_;
  bool refreshing_ = false;
};

// Runs the dialog on the manager's live settings; true on OK (any other end is Cancel, which
// puts the settings back).
bool ExecuteSoundSettingsDialog(TSoundManager& manager);

}  // namespace qv
