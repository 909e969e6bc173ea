// The Sounds dialog: the glyph and detail rules, live changes and Cancel, Play's failure, the
// form as it opens.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/ShellRecorder.h"
#include "TestSupport/TempDir.h"
#include "../services/SoundSchemeFixtures.h"
#include "dialogs/SoundsDialog.h"
#include "formats/pictures/PNG.h"
#include "foundation/Links.h"
#include "foundation/ResourcePictures.h"
#include "platform/keyboard/VirtualKeys.h"
#include "services/HelpPages.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// Runs a real sound manager on a null output and a clock that reads now_, which stays 0
// throughout, so nothing depends on sound hardware or on time passing.
class SoundsDialog : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    TSoundManager::THooks hooks;
    hooks.ClockMs = [this] { return now_; };
    manager_ = std::make_unique<TSoundManager>(
        [this] { return platform::sound::MakeNullOutput([this] { return now_; }); }, hooks, nullptr);
    scheme_ = dir_.Path() + "/Soft.qvz";
    // Only two events get a sample. The tests contrast 2065, which has a sound from this scheme,
    // with events such as 2000 and 200, which have none.
    Write(scheme_, SchemeFile({SchemeSound("AUTOSAVE", ShortWave(50)), SchemeSound("DELETE", ShortWave(50))}));
    wave_ = dir_.Path() + "/key.wav";
    Write(wave_, ShortWave(50));
    manager_->Settings().SchemeFile = scheme_;
  }
  void TearDown() override {
    manager_.reset();
    DialogFixture::TearDown();
  }
  static void Write(const std::string& file, const std::vector<uint8_t>& bytes) {
    // Binary mode keeps the bytes from being translated as text. The stream is a temporary, so the
    // file is flushed and closed by the end of the statement, before anything reads it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  TTestDir dir_;
  int64_t now_ = 0;
  std::unique_ptr<TSoundManager> manager_;
  std::string scheme_, wave_;
};

TEST_F(SoundsDialog, GlyphsAndDetailsFollowOverridesSamplesAndDisabling) {
  TSoundSettingsModel model(*manager_);
  EXPECT_EQ(model.Events().size(), 68u);
  EXPECT_EQ(model.SchemeText(), "Soft.qvz");
  EXPECT_TRUE(model.RemoveEnabled());
  // -1 means no glyph. An override wins over a scheme sample: 2065 shows 10 with the sample alone
  // and 12 once overridden. Where there is a sound, disabling adds one, giving 11 and 13; without
  // a sound it gives 9.
  struct TCase {
    int32_t Event;
    bool Override, Disabled;
    int32_t Glyph;
  } cases[] = {
      {2000, false, false, -1}, {2000, false, true, 9}, {2065, false, false, 10},
      {2065, false, true, 11},  {2065, true, false, 12}, {2065, true, true, 13},
  };
  for (const TCase& c : cases) {
    // An empty name removes the override. Both settings are written in every case, so nothing
    // carries over from the case before.
    model.SetOverride(c.Event, c.Override ? wave_ : "");
    model.SetEnabled(c.Event, !c.Disabled);
    EXPECT_EQ(model.Glyph(c.Event), c.Glyph) << c.Event << " " << c.Override << c.Disabled;
    const auto details = model.Details(c.Event);
    EXPECT_EQ(details.CustomEnabled, c.Override);
    // Play depends only on there being a sound to play, so it stays enabled for 2065 even when
    // that event is disabled.
    EXPECT_EQ(details.PlayEnabled, c.Override || c.Event == 2065);
    EXPECT_EQ(details.Enabled, !c.Disabled);
  }
  // The keystroke's override is shown for the keystroke item only (its exact id).
  model.SetOverride(12000, wave_);
  EXPECT_EQ(model.Details(12000).CustomSound, wave_);
  EXPECT_EQ(model.Details(12470).CustomSound, "");
  EXPECT_TRUE(manager_->HasSound(12116));  // but plays for every typed letter
}

TEST_F(SoundsDialog, DisableAllThenCancelPutsEverythingBack) {
  // Makes the starting state differ from the default, so Cancel has to bring back exactly this one
  // disabled event and not just an empty set.
  manager_->Settings().SetDisabled(2300, true);
  // A copy by value, taken before the model can change the live settings.
  const TSoundSettings before = manager_->Settings();
  TSoundSettingsModel model(*manager_);
  model.DisableAll();
  // Equal to the number of events the model lists: 2300, disabled beforehand, is counted once.
  EXPECT_EQ(manager_->Settings().DisabledEvents.size(), 68u);  // live: heard at once
  model.SetScheme("");
  EXPECT_EQ(model.SchemeText(), "(None)");
  EXPECT_FALSE(model.RemoveEnabled());
  EXPECT_FALSE(manager_->HasSound(2065));
  model.EnableAll();
  EXPECT_TRUE(manager_->Settings().DisabledEvents.empty());
  // Undoes the scheme change as well as the disabled events. The samples come back too, which the
  // check of 2065 shows.
  model.Cancel();
  EXPECT_EQ(manager_->Settings(), before);
  EXPECT_TRUE(manager_->HasSound(2065));
}

TEST_F(SoundsDialog, PlayFailureSaysSoAndTheFormShowsTheSelectedEvent) {
  // Takes the place of the file picker: the flag says whether a scheme or a single sound is
  // wanted, and the returned path is used as the user's choice.
  auto* form = Keep(new TSoundSettingsForm(nullptr, *manager_, [this](bool scheme) {
    return scheme ? scheme_ : dir_.Path() + "/broken.wav";
  }));
  EXPECT_EQ(form->SchemeEdt->GetCaption(), "Soft.qvz");
  EXPECT_EQ(form->SelectedEvent(), 200);
  // The form opens on event 200, which has neither an override nor a scheme sample, so there is
  // nothing to play.
  EXPECT_FALSE(form->PlayBtn->Enabled());
  // A custom sound that cannot be played: the warning.
  std::ofstream(dir_.Path() + "/broken.wav") << "not a wave";
  // Browsing accepts the file without complaint: its name is shown and Play becomes available. The
  // single message counted below comes only from playing it.
  form->BrowseSndBtn->Click();
  EXPECT_EQ(form->CustSndEdt->GetCaption(), dir_.Path() + "/broken.wav");
  EXPECT_TRUE(form->PlayBtn->Enabled());
  EXPECT_TRUE(form->ClearBtn->Enabled());
  form->PlayBtn->Click();
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_EQ(boxes_.Texts[0], kUnableToPlaySound);
  form->ClearBtn->Click();
  EXPECT_EQ(form->CustSndEdt->GetCaption(), "");
  EXPECT_FALSE(form->PlayBtn->Enabled());
  // Takes effect in the manager's settings at once, with no OK needed.
  form->EnabledChkBx->SetChecked(false);
  EXPECT_TRUE(manager_->Settings().IsDisabled(200));
  form->RmvBtn->Click();
  EXPECT_EQ(form->SchemeEdt->GetCaption(), "(None)");
  EXPECT_FALSE(form->RmvBtn->Enabled());
}

// F1 in the dialog opens its help page under the help address through the desktop's opener;
// without an address it says so.
TEST_F(SoundsDialog, F1OpensTheSoundSettingsPage) {
  TRecordingShell shell;
  // Passes help requests on to the pages object, which is attached afterwards because its hooks
  // have to be filled in first.
  struct THelp final : IHelpManager {
    THelpPages* Pages = nullptr;
    void ShowHelp(int32_t id) override { Pages->ShowHelp(id); }
  } help;
  THelpPages::THooks hooks;
  hooks.ClockMs = [this] { return now_; };
  // Both hooks use the program's own functions, so an opened address reaches the recording shell
  // and a message reaches boxes_, where the test can see them.
  hooks.Follow = [](const std::string& address) { FollowLink(address); };
  hooks.Tell = [](const std::string& text) { ShowInformation(text); };
  THelpPages pages(hooks);
  help.Pages = &pages;
  // The manager and its pages are locals of this test, so the previous one is kept here and put
  // back before they go out of scope.
  IHelpManager* previous = SetHelpManager(&help);
  auto* form = Keep(new TSoundSettingsForm(nullptr, *manager_));
  form->Show();
  auto pressF1 = [&] {
    // The key goes to the window in front, so the form is brought there and the activation
    // processed first. The second Drain lets F1 itself be handled.
    win::SetForegroundWindow(form->Handle());
    Drain();
    backend_->PressKey(VK_F1);
    Drain();
  };
  pressF1();
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_EQ(boxes_.Texts[0], kNoHelpAddress);
  EXPECT_TRUE(shell.Opened.empty());
  // Set on the live object between two presses: the address is read when help is asked for. The
  // page's name is appended directly, so the base has to end in a slash.
  pages.BaseAddress = "https://help.example/en/help/";
  pressF1();
  EXPECT_EQ(shell.Opened, (std::vector<std::string>{"https://help.example/en/help/_sound_settings.htm"}));
  form->Hide();
  SetHelpManager(previous);
}

TEST_F(SoundsDialog, TheDialogAsItOpens) {
  auto* strip = new TPNGImage;
  LoadPngResource("SHAREDGLYPHS", *strip);
  TBitmap* previous = SetSharedGlyphs(strip);
  const bool cues = win::KeyboardCuesShown();
  win::SetKeyboardCuesShown(false);
  // A name without a folder: the picture does not depend on where the test's files are.
  manager_->Settings().SetOverrideFile(200, "key.wav");
  // Event 200 is selected on opening, so its override also fills the details, while 220 adds a
  // disabled item to the picture. Both are set before the form is built.
  manager_->Settings().SetDisabled(220, true);
  auto* form = Keep(new TSoundSettingsForm(nullptr, *manager_));
  form->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/sounds");
  form->Hide();
  win::SetKeyboardCuesShown(cues);
  // The shared pointer is put back before the strip is deleted, so it never points to freed
  // memory.
  SetSharedGlyphs(previous);
  delete strip;
}

}  // namespace
}  // namespace qv::test
