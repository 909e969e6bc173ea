// The framework's own dialogs laid out whole, in the fonts the program draws with (the check of
// framework/DialogLayoutCheck.h): the file dialog, the colour dialog, the folder browser and
// the message box. Captions that fit, no control over another, everything inside the client
// area, the tab order complete and Enter and Esc bound. A new dialog is one row of a table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/ThemePictures.h"
#include "foundation/UiHelpers.h"
#include "framework/AppTestSupport.h"
#include "framework/CommonDialogs.h"
#include "framework/DialogLayoutCheck.h"
#include "framework/MessageDialog.h"
#include "framework/commdlg/CommDlg.h"
#include "platform/desktop/IconTheme.h"
#include "platform/desktop/MimeDatabase.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "TestSupport/CurrentFolder.h"
#include "TestSupport/TempDir.h"

namespace qv::test {
namespace {

using namespace commdlg;

// The dialogs' deferred layout (200 ms after their start) ends however little input there is.
uint32_t gLayoutTicks = 0;
// Twenty reads make up the 200 ms. The counter runs on from test to test and is not set back.
uint32_t LayoutTestTick() { return gLayoutTicks += 10; }

class CommonDialogLayout : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    oldRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    // Font height, dialog size and custom colours are process-wide, so each is saved before it is
    // changed and put back in TearDown.
    fontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);
    main_ = Form({0, 0, 400, 300});
    Drain();
    SetTickSource(&LayoutTestTick);
    openSize_ = Options().Internal.OpenDlgSize;
    // Two halves of 16 bits, each 0x4B = 75: the file dialog's width and height as percentages of
    // the screen. A fixed value keeps the layout independent of dialogs that ran before.
    Options().Internal.OpenDlgSize = 0x004B004B;
    SetClearStrayFileName(false);
    colors_ = CustomColors();
    CustomColors().fill(0x00FFFFFF);
    // With no theme folders and an empty MIME database the folder view cannot pick up pictures
    // from the machine's desktop. The cache is cleared too, since it may hold pictures from
    // earlier.
    desktop::SetIconThemes(std::make_unique<desktop::TIconThemes>(std::vector<std::string>{}));
    desktop::SetMimeDatabase(std::make_unique<desktop::TMimeDatabase>("", "", ""));
    ClearThemePictureCache();
    // "Letters" comes first because mkdir makes one level at a time and the other two lie inside
    // it.
    for (const char* name : {"Letters", "Letters/Old", "Letters/Sent"}) mkdir(dir_.Path(name).c_str(), 0700);
    for (const char* name : {"Letters/Aunt Mary.qvd", "Letters/Bank.txt"}) WriteFile(dir_.Path(name), "x");
  }
  void TearDown() override {
    desktop::SetIconThemes(nullptr);
    desktop::SetMimeDatabase(nullptr);
    ClearThemePictureCache();
    CustomColors() = colors_;
    Options().Internal.OpenDlgSize = openSize_;
    // The real clock is back before the fixture closes its windows; the font height and the
    // renderer follow once they are gone.
    SetTickSource(nullptr);
    AppFixture::TearDown();
    SetDialogFontHeight(fontHeight_);
    gdi::SetTextRenderer(oldRenderer_);
  }

  // The running dialog: its form is the foreground window.
  static TForm* Running() { return dynamic_cast<TForm*>(ControlFromWindow(win::GetForegroundWindow())); }
  // Clicks the middle of a control of the foreground dialog. If the control is missing, the
  // assertion ends this helper alone, and the dialog stays open without its click.
  void Press(int id) {
    TRect r;
    ASSERT_TRUE(win::GetWindowRect(DialogItem(win::GetForegroundWindow(), id), r)) << id;
    backend_->Advance(1000);
    backend_->Click({r.Left + r.Width() / 2, r.Top + r.Height() / 2});
  }

  // One modal dialog of the table: how to run it, the steps that change its layout (the first
  // look is the dialog as it opens), and the rules.
  struct TModalRow {
    const char* Name;
    std::function<void()> Run;
    // Each state has a name for the report and a step that brings it about. States build on one
    // another, since the dialog is not reopened between them.
    std::vector<std::pair<const char*, std::function<void()>>> States;
    TLayoutRules Rules;
  };
  // Runs each row, checking the running form after it settles in each state, then cancels it.
  std::string Report(const std::vector<TModalRow>& rows) {
    std::string report;
    for (const TModalRow& row : rows) {
      // The lambda refers to the report and the current row. That holds because its copies in the
      // script are used up by row.Run() in the same pass of the loop.
      auto look = [&](const char* state) {
        TForm* form = Running();
        // A dialog that did not appear becomes a line of the report instead of stopping the test,
        // so the remaining rows are still checked.
        if (!form) {
          report += std::string(row.Name) + ": no dialog shown\n";
          return;
        }
        for (const std::string& f : DialogLayoutFaults(*form, row.Rules))
          report += std::string(row.Name) + (state ? std::string(" [") + state + "]" : "") + ": " + f + "\n";
      };
      backend_->Script([] {});  // the deferred layout
      backend_->Script([look] { look(nullptr); });
      // Three steps per state: change the dialog, let one empty step pass so that the new layout
      // settles, then look at it.
      for (const auto& [state, apply] : row.States) {
        backend_->Script([apply] { apply(); });
        backend_->Script([] {});
        backend_->Script([look, state] { look(state); });
      }
      // Cancelling has to be the last step, as it ends the modal run. Everything is queued before
      // row.Run(), which does not return until the dialog is closed.
      backend_->Script([this] { Press(kIdCancel); });
      row.Run();
      Drain();
    }
    return report;
  }

  gdi::IGdiTextRenderer* oldRenderer_ = nullptr;
  int32_t fontHeight_ = 0;
  uint32_t openSize_ = 0;
  std::array<TColorRef, 16> colors_{};
  TTestDir dir_;
  TTestForm* main_ = nullptr;
  TKeepCurrentFolder keepCurrentFolder_;
};

TEST_F(CommonDialogLayout, TheFileColourAndFolderDialogsAreLaidOutWhole) {
  const std::string folder = dir_.Path("Letters");
  const auto fileDialog = [&](bool save, uint32_t flags, const char* title) {
    // The parameters are captured by copy because they are gone when the inner function runs; the
    // folder name is captured by reference and lives as long as the test.
    return [&, save, flags, title] {
      char buffer[260] = {};
      OPENFILENAMEA ofn;
      ofn.lpstrFile = buffer;
      ofn.nMaxFile = sizeof(buffer);
      ofn.lpstrInitialDir = folder.c_str();
      // Pairs of label and patterns, each ended by a zero character. The literal's own final zero
      // is the second one in a row, which ends the list.
      ofn.lpstrFilter = "Documents (*.qvd;*.txt)\0*.qvd;*.txt\0All Files (*.*)\0*.*\0";
      ofn.lpstrTitle = title;
      ofn.Flags = flags | OFN_NOCHANGEDIR;
      if (save) {
        GetSaveFileNameA(&ofn);
      } else {
        GetOpenFileNameA(&ofn);
      }
    };
  };
  const auto templateDialog = [&](const char* name) {
    return [&, name] {
      TOpenDialog dialog(nullptr);
      dialog.SetInitialDir(folder);
      // Without this option the dialog would make its folder the current one, which would carry
      // over into the next row.
      dialog.SetOptions(ofNoChangeDir);
      dialog.SetTemplate(name);
      dialog.Execute();
    };
  };
  std::string chosen = dir_.Path("Letters/Sent");
  const std::vector<TModalRow> rows = {
      {"Open", fileDialog(false, 0, "Open"), {}, {}},
      {"Open without read-only box", fileDialog(false, OFN_HIDEREADONLY, "Open"), {}, {}},
      {"Save As", fileDialog(true, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "Save As"), {}, {}},
      {"Open with the preview's template", templateDialog("OPENDOC"), {}, {}},
      {"Open with the large preview's template", templateDialog("OPENDOC_HIRES"), {}, {}},
      // The basic colours first, then the custom colours defined (the component opens it so).
      {"Color",
       [] {
         std::array<TColorRef, 16> custom;
         custom.fill(0x00FFFFFF);
         CHOOSECOLORA cc;
         cc.rgbResult = 0x00408080;
         cc.lpCustColors = custom.data();
         // CC_RGBINIT makes the dialog start from rgbResult; otherwise that field would be ignored
         // on the way in.
         cc.Flags = CC_RGBINIT;
         ChooseColorA(&cc);
       },
       {{"custom colours defined", [this] { Press(kIdDefineCustom); }}},
       {}},
      {"Color, opened full",
       [] {
         TColorDialog dialog(nullptr);
         dialog.SetColor(0x00408080);
         dialog.Execute();
       },
       {},
       {}},
      {"Folder browser", [&] { BrowseFolderDialog("Choose a folder to add to the history list:", chosen); }, {}, {}},
  };
  const std::string report = Report(rows);
  // The report doubles as the failure message, so one run names every dialog, state and fault.
  EXPECT_TRUE(report.empty()) << report;
}

TEST_F(CommonDialogLayout, EveryMessageBoxIsLaidOutWhole) {
  const auto box = [](const char* text, uint8_t kind, uint16_t buttons, uint8_t optional = kNotOptional) {
    // Everything is copied into the returned function, since it runs later, when box's parameters
    // no longer exist.
    return [=] {
      TMessageRequest request;
      request.Text = text;
      request.Kind = kind;
      request.Buttons = buttons;
      request.OptionalIndex = optional;
      return static_cast<TForm*>(new TMessageDlgForm(nullptr, request));
    };
  };
  // The cast holds because box makes nothing but TMessageDlgForm. Ticking the box and showing the
  // explanation changes the form's content, so the table checks the layout a second time.
  const auto tick = [](TForm& f) {
    auto& form = static_cast<TMessageDlgForm&>(f);
    form.CheckBox()->SetChecked(true);
    form.ShowExplanation();
  };
  const char* const shortText = "Save changes?";
  // A long first line that has to wrap, an empty line and explicit line breaks: the text tries
  // both ways in which a message grows.
  const char* const longText =
      "The document \"Quarterly report for the regional offices.qvd\" was changed by another program "
      "after you opened it.\n\nSaving now replaces those changes with yours; they cannot be "
      "brought back afterwards.\nDo you want to save it anyway?";
  // All eleven buttons at once give the widest row a message box can be asked for here.
  const uint16_t everyButton = MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbOK) |
                               MsgButtonBit(mbCancel) | MsgButtonBit(mbAbort) | MsgButtonBit(mbRetry) |
                               MsgButtonBit(mbIgnore) | MsgButtonBit(mbAll) | MsgButtonBit(mbNoToAll) |
                               MsgButtonBit(mbYesToAll) | MsgButtonBit(mbHelp);
  // These forms are built and checked without a modal run, so they need no script and no Cancel,
  // unlike the rows of the file dialogs. The 0 in the last rows is the optional index that gives
  // the box its check box.
  const std::vector<TDialogRow> rows = {
      {"OK, short", box(shortText, mkInformation, kButtonsOK), {}, {}},
      {"OK, long", box(longText, mkWarning, kButtonsOK), {}, {}},
      {"Yes No", box(shortText, mkConfirmation, kButtonsYesNo), {}, {}},
      {"Yes No Cancel, long", box(longText, mkConfirmation, kButtonsYesNoCancel), {}, {}},
      {"OK Cancel", box(shortText, mkWarning, kButtonsOKCancel), {}, {}},
      {"Retry Cancel", box(shortText, mkError, kButtonsRetryCancel), {}, {}},
      {"every button", box(longText, mkConfirmation, everyButton), {}, {}},
      {"OK with Do not show again", box(shortText, mkInformation, kButtonsOK, 0), {{"ticked", tick}}, {}},
      {"Yes No with Do not ask again", box(shortText, mkConfirmation, kButtonsYesNo, 0), {{"ticked", tick}}, {}},
      {"Yes No Cancel with Do not ask again, long", box(longText, mkConfirmation, kButtonsYesNoCancel, 0),
       {{"ticked", tick}}, {}},
  };
  const std::string report = TableLayoutFaults(rows, [this] { Drain(); });
  EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
}  // namespace qv::test
