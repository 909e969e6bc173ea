// The dialog base forms on the headless window system: Esc and the close box through the row's
// Cancel button (once, and refusable), the row's order and place, a row read from a form
// description, help ids with and without a page control, the floating window's place, the
// command form's clipboard messages, the pop-up that frees itself, the drop shadow and
// ExecuteDialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "document/model/ColorManager.h"
#include "foundation/ICommandManager.h"
#include "foundation/Components.h"
#include "foundation/FormText.h"
#include "foundation/LocaleInfo.h"
#include "foundation/Resources.h"
#include "foundation/UiHelpers.h"
#include "framework/DialogForms.h"
#include "framework/WorkArea.h"
#include "framework/MessageDialog.h"
#include "generated/CommandIds.h"
#include "platform/gdi/Gdi.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowMessageBox.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test::dialog_forms_test {

// A standard dialog that logs its row's clicks; its Cancel handling may refuse the close
// (RefuseCancels times).
class TLoggingDlg : public TStdDlgForm {
 public:
  explicit TLoggingDlg(TComponent* owner) : TStdDlgForm(owner) {}
  // Logs each click, with 99 for a sender that is no row button, before deciding what to do. A
  // refusal resets the modal result and skips the base handler, so ShowModal goes on running. The
  // counter drops each time, so with RefuseCancels = 1 a second Cancel goes through.
  void DlgButtonClick(TControl* sender) override {
    auto* button = dynamic_cast<TDlgButton*>(sender);
    Clicks.push_back(button ? button->Kind() : 99);
    if (button && button->Kind() == dbCancel && RefuseCancels > 0) {
      --RefuseCancels;
      SetModalResult(mrNone);
      return;
    }
    TStdDlgForm::DlgButtonClick(sender);
  }
  std::vector<uint8_t> Clicks;
  int RefuseCancels = 0;
};

class THelpLog : public IHelpManager {
 public:
  void ShowHelp(int32_t id) override { Ids.push_back(id); }
  std::vector<int32_t> Ids;
};

// Stands in for a page control showing a page.
class TPagesStandIn : public TWinControl, public IActivePageControl {
 public:
  explicit TPagesStandIn(TComponent* owner) : TWinControl(owner) {}
  int32_t ActivePageIndex() const override { return Page; }
  int32_t Page = 0;
};

class DialogFormsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Form();
    Drain();
  }
  template <class F>
  F* Make() {
    auto* form = new F(nullptr);
    controls_.push_back(form);
    return form;
  }
  // The row's buttons left to right: kind, left, top.
  static std::vector<std::vector<int32_t>> RowOf(TWinControl* dialog) {
    // Looks at the dialog's child controls and not at the row object, so a button left over from
    // an earlier build would show up as an extra entry. Child order need not be the visual order,
    // hence the sort by left edge, element 1.
    std::vector<std::vector<int32_t>> row;
    for (int32_t i = 0; i < dialog->GetControlCount(); ++i)
      if (auto* b = dynamic_cast<TDlgButton*>(dialog->GetControl(i)))
        row.push_back({b->Kind(), b->Left(), b->Top()});
    std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
    return row;
  }
};

// ---- Esc, the close box and the Cancel button ----

TEST_F(DialogFormsTest, EscAndTheCloseBoxRunTheCancelHandlingOnceAndMayBeRefused) {
  struct Case {
    const char* Name;
    int Refusals;
    std::vector<std::function<void(TLoggingDlg&)>> Steps;
    TModalResult Result;
    std::vector<uint8_t> Clicks;
  };
  auto esc = [this](TLoggingDlg&) { backend_->PressKey(VK_ESCAPE); };
  // Posted and not sent, so the close request is handled by the message loop after the script step
  // has returned.
  auto closeBox = [](TLoggingDlg& d) { win::PostMessageA(d.Handle(), win::WM_CLOSE, 0, 0); };
  auto ok = [this](TLoggingDlg& d) {
    TDlgButton* button = d.DlgButtons()->Button(dbOK);
    backend_->Click(button->ClientToScreen({button->Width() / 2, button->Height() / 2}));
  };
  const Case cases[] = {
      {"Esc", 0, {esc}, mrCancel, {dbCancel}},
      {"close box", 0, {closeBox}, mrCancel, {dbCancel}},
      {"Esc refused", 1, {esc, ok}, mrOk, {dbCancel, dbOK}},
      {"close box refused", 1, {closeBox, ok}, mrOk, {dbCancel, dbOK}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* dialog = Make<TLoggingDlg>();
    dialog->RefuseCancels = c.Refusals;
    // ShowModal blocks, so the steps are queued beforehand and run while the dialog is up. In the
    // refused cases the first step logs dbCancel and is turned down, then the click on OK logs
    // dbOK and ends the dialog, which gives {dbCancel, dbOK} and mrOk. Each step is captured by
    // value because it runs after its loop pass.
    for (const auto& step : c.Steps)
      backend_->Script([dialog, step] { step(*dialog); });
    EXPECT_EQ(dialog->ShowModal(), c.Result);
    EXPECT_EQ(dialog->Clicks, c.Clicks);
  }
}

TEST_F(DialogFormsTest, AClickOfSomethingElseEndsWithOk) {
  auto* dialog = Make<TLoggingDlg>();
  // The sender is the dialog itself and no TDlgButton, so the base handler falls back to OK. It is
  // called directly, without a modal loop, and the stored result is read afterwards.
  dialog->DlgButtonClick(dialog);
  EXPECT_EQ(dialog->ModalResult(), mrOk);
}

// ---- The row ----

TEST_F(DialogFormsTest, TheRowStandsRightAlignedInTheOrderOfItsDigits) {
  auto* dialog = Make<TStdDlgForm>();
  dialog->SetClientSize(400, 300);
  TDlgButtons* row = dialog->DlgButtons();
  EXPECT_EQ(row->ButtonIndexes(), "01");
  EXPECT_EQ(row->LastPressedKind(), kNoDlgButtonKind);
  struct Case {
    const char* Digits;
    std::vector<std::vector<int32_t>> Row;
  };
  // A button is 74 by 22, with a margin of 8 to the right and below and a gap of 6. In a client of
  // 400 by 300 the last button stands at 400 - 8 - 74 = 318 and 300 - 8 - 22 = 270, and the one
  // before it at 318 - 6 - 74 = 238. The digits give the order, so 021 puts Apply between OK and
  // Cancel; the x in 0x1 leaves no hole.
  const Case cases[] = {
      {"01", {{dbOK, 238, 270}, {dbCancel, 318, 270}}},
      {"021", {{dbOK, 158, 270}, {dbApply, 238, 270}, {dbCancel, 318, 270}}},
      {"2", {{dbApply, 318, 270}}},
      {"0x1", {{dbOK, 238, 270}, {dbCancel, 318, 270}}},  // only 0, 1 and 2 make buttons
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Digits);
    row->SetButtonIndexes(c.Digits);
    row->RebuildButtons();
    EXPECT_EQ(RowOf(dialog), c.Row);  // the earlier buttons are gone
  }
  row->SetButtonIndexes("021");
  row->RebuildButtons();
  TDlgButton* okButton = row->Button(dbOK);
  EXPECT_EQ(okButton->GetCaption(), "OK");
  EXPECT_TRUE(okButton->Default());
  EXPECT_EQ(okButton->ModalResult(), mrOk);
  EXPECT_EQ(row->Button(dbCancel)->GetCaption(), "Cancel");
  EXPECT_TRUE(row->Button(dbCancel)->Cancel());
  EXPECT_EQ(row->Button(dbCancel)->ModalResult(), mrCancel);
  EXPECT_EQ(row->Button(dbApply)->GetCaption(), "Apply");
  EXPECT_EQ(row->Button(dbApply)->ModalResult(), mrOk);
  EXPECT_EQ(row->Button(dbApply)->Width(), 74);
  EXPECT_EQ(row->Button(dbApply)->Height(), 22);
  // The last pressed kind stays; a button deleted by its dialog is forgotten by the row.
  row->Button(dbApply)->Click();
  EXPECT_EQ(row->LastPressedKind(), dbApply);
  // Deletes the button behind the row's back. The row has to drop its pointer, or the lookup would
  // return freed memory; the rebuild then makes all three buttons again.
  delete row->Button(dbApply);
  EXPECT_EQ(row->Button(dbApply), nullptr);
  row->RebuildButtons();
  EXPECT_EQ(RowOf(dialog).size(), 3u);
}

// A dialog built in code sets its size after the base made the row: the row follows every
// size the client takes, before and after the window exists.
TEST_F(DialogFormsTest, TheRowFollowsTheClientSizeSetAfterItWasBuilt) {
  auto* dialog = Make<TStdDlgForm>();
  dialog->SetClientSize(325, 65);
  EXPECT_EQ(RowOf(dialog), (std::vector<std::vector<int32_t>>{{dbOK, 163, 35}, {dbCancel, 243, 35}}));
  dialog->HandleNeeded();
  dialog->SetClientSize(400, 120);
  EXPECT_EQ(RowOf(dialog), (std::vector<std::vector<int32_t>>{{dbOK, 238, 90}, {dbCancel, 318, 90}}));
}

TEST_F(DialogFormsTest, LargeDialogFontsScaleTheFiveMeasures) {
  const int32_t saved = DialogFontHeight();
  // The font height is a global setting that counts while the dialog is made, so it is put back
  // right after the constructor. The measures checked later are still the large ones, so the row
  // keeps them. 26 doubles the 74, 22, 8, 8 and 6 of the earlier rows.
  SetDialogFontHeight(26);
  auto* dialog = Make<TStdDlgForm>();
  SetDialogFontHeight(saved);
  TDlgButtons* row = dialog->DlgButtons();
  EXPECT_EQ(std::vector<int32_t>({row->ButtonWidth(), row->ButtonHeight(), row->RightMargin(),
                                  row->BottomMargin(), row->Gap()}),
            std::vector<int32_t>({148, 44, 16, 16, 12}));
  const int32_t w = dialog->GetClientWidth();
  EXPECT_EQ(row->Button(dbCancel)->Left(), w - 148 - 16);
  EXPECT_EQ(row->Button(dbOK)->Left(), w - 2 * 148 - 12 - 16);
}

// A form that can be filled from a form description: Row is a published field set by the loader,
// and RowClick is the handler that the description attaches to the row.
class TRowDialog : public TFormEx {
  QV_PUBLISHED(TRowDialog)

 public:
  explicit TRowDialog(TComponent* owner) : TFormEx(owner) {}
  void RowClick(TDlgButton*, uint8_t kind) { Kinds.push_back(kind); }
  TDlgButtons* Row = nullptr;
  std::vector<uint8_t> Kinds;
};

const TClassInfo& TRowDialog::StaticClass() {
  // These names must match the description: Row is the name of the inner object, RowClick the
  // value of OnClick. Without the field entry the loader could not set Row and it would stay null.
  // The tables are statics, so they stay valid after the function returns.
  static const TFieldInfo fields[] = {Field<&TRowDialog::Row>("Row")};
  static const TMethodInfo methods[] = {Method<&TRowDialog::RowClick>("RowClick")};
  static const TClassInfo info =
      ClassInfoOf<TRowDialog, TFormEx>("TRowDialog", {}, fields, methods);
  return info;
}

TEST_F(DialogFormsTest, ARowReadFromAFormDescriptionIsBuiltWhenLoaded) {
  RegisterPersistentClasses(DialogFormClasses());
  const int32_t previousHeight = FormScalingHeight();
  // Fixes the scaling base, so that the pixel positions below do not depend on an earlier setting;
  // the former value is put back after the load.
  ResetFormScaling(13);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(CompileFormText("object RowDialog: TRowDialog\n"
                              "  ClientWidth = 300\n"
                              "  ClientHeight = 200\n"
                              "  HelpContext = 700\n"
                              "  object Row: TDlgButtons\n"
                              "    ButtonIndexes = '20'\n"
                              "    OnClick = RowClick\n"
                              "  end\n"
                              "end\n",
                              bytes, error))
      << error;
  // The entry points into bytes, so the vector must stay alive while the table is installed. The
  // resource name equals the class name, which ties the description to the form being created.
  const TResourceEntry entry{"RCDATA", "TRowDialog", bytes.data(),
                             static_cast<uint32_t>(bytes.size())};
  const TResourceTable table{&entry, 1};
  const TResourceTable* previous = SetExtraResources(&table);
  auto* dialog = TForm::Create<TRowDialog>(nullptr);
  controls_.push_back(dialog);
  SetExtraResources(previous);
  ResetFormScaling(previousHeight);
  ASSERT_NE(dialog->Row, nullptr);
  EXPECT_EQ(dialog->HelpContext(), 700);
  EXPECT_TRUE(dialog->BorderIcons() & biHelp);
  // The digits 20 put Apply first: in a client of 300 by 200, OK ends the row at 300 - 8 - 74 =
  // 218 and Apply stands 80 further left at 138.
  EXPECT_EQ(RowOf(dialog),
            (std::vector<std::vector<int32_t>>{{dbApply, 138, 170}, {dbOK, 218, 170}}));
  dialog->Row->Button(dbApply)->Click();
  EXPECT_EQ(dialog->Kinds, std::vector<uint8_t>{dbApply});
}

// ---- Help ----

TEST_F(DialogFormsTest, HelpOpensTheContextPlusThePageShown) {
  THelpLog help;
  IHelpManager* previous = SetHelpManager(&help);
  auto* dialog = Make<TFormEx>();
  dialog->SetBounds(100, 100, 300, 200);
  dialog->Show();
  win::SetForegroundWindow(dialog->Handle());
  Drain();
  backend_->PressKey(VK_F1);
  Drain();
  EXPECT_TRUE(help.Ids.empty());  // no help context: no help

  dialog->SetHelpContext(500);
  EXPECT_TRUE(dialog->BorderIcons() & biHelp);
  win::SetForegroundWindow(dialog->Handle());
  dialog->SetFocus();
  Drain();
  backend_->PressKey(VK_F1);
  Drain();
  // Added after the first F1, so that key press gives the plain context 500. From here on the page
  // index counts in, and the help command gives 500 + 2 = 502.
  auto* pages = new TPagesStandIn(dialog);
  pages->SetParent(dialog);
  pages->Page = 2;
  win::SendMessageA(dialog->Handle(), win::WM_SYSCOMMAND, win::SC_CONTEXTHELP, 0);
  EXPECT_EQ(help.Ids, (std::vector<int32_t>{500, 502}));
  SetHelpManager(previous);
}

// ---- The floating window ----

TEST_F(DialogFormsTest, AFloatingWindowComesBackOnTheScreen) {
  SetScreenSizeSource([] { return TSize{1024, 768}; });
  InitScreenSize();
  struct Case {
    int32_t Left, Top;
    TPoint Placed;
  };
  // The window is 200 by 100 on a screen of 1024 by 768, so its left may be at most 824 and its
  // top 668. Each axis is limited by itself: 3000 becomes 824 while -50 becomes 0.
  const Case cases[] = {
      {3000, -50, {824, 0}}, {-400, 900, {0, 668}}, {100, 200, {100, 200}}};
  for (const Case& c : cases) {
    auto* floating = Make<TFloatingNonModalForm>();
    floating->SetBounds(10, 10, 200, 100);
    floating->RememberedLeft = c.Left;
    floating->RememberedTop = c.Top;
    floating->ShowFloating();
    EXPECT_EQ((TPoint{floating->Left(), floating->Top()}), c.Placed);
    EXPECT_TRUE(floating->Visible());
    floating->ShowFloating();  // visible: nothing
    EXPECT_EQ(floating->ShowingCount, 1);
  }
  SetScreenSizeSource([] { return TSize{1920, 1080}; });
  InitScreenSize();

  // Nothing remembered: the main window places it at the first showing only.
  std::vector<uint8_t> placed;
  SetPlaceFormAtBottom([&](TForm* form, uint8_t rows) {
    placed.push_back(rows);
    form->SetBounds(50, 60, form->Width(), form->Height());
  });
  auto* floating = Make<TFloatingNonModalForm>();
  floating->PlacementRows = 3;
  floating->ShowFloating();
  // Hides and moves the window by hand between the showings. The second one must keep (70, 80) and
  // not call the placement again, so placed holds a single 3 while ShowingCount reaches 2.
  floating->Hide();
  floating->SetBounds(70, 80, floating->Width(), floating->Height());
  floating->ShowFloating();
  SetPlaceFormAtBottom(nullptr);
  EXPECT_EQ(placed, std::vector<uint8_t>{3});
  EXPECT_EQ((TPoint{floating->Left(), floating->Top()}), (TPoint{70, 80}));
  EXPECT_EQ(floating->ShowingCount, 2);
}

// The main window places a floating window at its first showing; a place that would leave the
// work area (a main window reaching below the screen) is moved just inside it, along each axis
// on which the window fits.
TEST_F(DialogFormsTest, AFloatingWindowPlacedByTheMainWindowOpensInsideTheWorkArea) {
  const TRect work = GetMainMonitorWorkArea();
  ASSERT_EQ(work, (TRect{0, 0, 1920, 1080}));
  // In the area of 1920 by 1080, a bottom of 1100 with height 200 gives a top of 1080 - 200 = 880,
  // and a width of 500 gives a left of 1920 - 500 = 1420. The last window is 1930 wide and cannot
  // fit, so its left stays at -5 while its top is still corrected.
  struct Case {
    const char* name;
    TRect placed;  // where the main window put it
    TPoint shown;
  } cases[] = {
      {"inside: kept", {300, 400, 800, 600}, {300, 400}},
      {"its bottom 20 below the screen", {700, 900, 1200, 1100}, {700, 880}},
      {"past the right and top edges", {1700, -10, 2200, 190}, {1420, 0}},
      {"wider than the work area", {-5, 1000, 1925, 1200}, {-5, 880}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPlaceFormAtBottom([&](TForm* form, uint8_t) {
      form->SetBounds(c.placed.Left, c.placed.Top, c.placed.Width(), c.placed.Height());
    });
    auto* floating = Make<TFloatingNonModalForm>();
    floating->ShowFloating();
    SetPlaceFormAtBottom(nullptr);
    EXPECT_EQ((TPoint{floating->Left(), floating->Top()}), c.shown);
    EXPECT_EQ((TSize{floating->Width(), floating->Height()}), (TSize{c.placed.Width(), c.placed.Height()}));
  }
}

// ---- The command form ----

class TCommandLog : public ICommandManager {
 public:
  explicit TCommandLog(std::vector<std::string>& log) : log_(log) {}
  void ExecuteCommand(int32_t command) override { log_.push_back("command " + std::to_string(command)); }

 private:
  std::vector<std::string>& log_;
};

// Writes to the same log as TCommandLog, so the order of the entries shows who saw a message
// first. The handler logs and then passes the message on to the base form.
class TLoggingCommandForm : public TCommandForm {
 public:
  TLoggingCommandForm(TComponent* owner, std::vector<std::string>& log) : TCommandForm(owner), log_(log) {}
  void DefaultHandler(TMessageRecord& message) override {
    if (message.Msg >= win::WM_CUT && message.Msg <= win::WM_CLEAR + 1)
      log_.push_back("form " + std::to_string(message.Msg));
    TCommandForm::DefaultHandler(message);
  }

 private:
  std::vector<std::string>& log_;
};

TEST_F(DialogFormsTest, ClipboardMessagesReachTheCommandManagerFirst) {
  std::vector<std::string> log;
  TCommandLog commands(log);
  ICommandManager* previous = SetCommandManager(&commands);
  auto* form = new TLoggingCommandForm(nullptr, log);
  controls_.push_back(form);
  for (uint32_t msg : {win::WM_CUT, win::WM_COPY, win::WM_PASTE, win::WM_CLEAR, win::WM_CLEAR + 1})
    win::SendMessageA(form->GetHandle(), msg, 0, 0);
  SetCommandManager(previous);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "command " + std::to_string(cmd::Cut), "form 768",
                     "command " + std::to_string(cmd::Copy), "form 769",
                     "command " + std::to_string(cmd::Paste), "form 770",
                     "command " + std::to_string(cmd::Delete), "form 771", "form 772"}));
}

// ---- Pop-ups and shadows ----

class TWatchedPopup : public TPopupStayOnTopForm {
 public:
  // The flag belongs to the test and outlives the pop-up, so it can be read after the pop-up has
  // freed itself.
  TWatchedPopup(TComponent* owner, bool& destroyed) : TPopupStayOnTopForm(owner), destroyed_(destroyed) {}
  ~TWatchedPopup() override { destroyed_ = true; }
  TCreateParams Params() {
    TCreateParams params;
    CreateParams(params);
    return params;
  }

 private:
  bool& destroyed_;
};

TEST_F(DialogFormsTest, APopupFreesItselfOnceWhenDeactivatedOrCancelled) {
  for (bool cancelFirst : {false, true}) {
    SCOPED_TRACE(cancelFirst);
    bool destroyed = false;
    // Not put into controls_, because the pop-up frees itself and must not be deleted a second
    // time.
    auto* popup = new TWatchedPopup(nullptr, destroyed);
    EXPECT_TRUE(popup->Params().WindowClass.style & win::CS_DROPSHADOW);
    EXPECT_TRUE(popup->Params().WindowClass.style & win::CS_SAVEBITS);
    popup->SetBounds(50, 50, 100, 100);
    popup->Show();
    win::SetForegroundWindow(popup->Handle());
    Drain();
    ASSERT_FALSE(destroyed);
    // In the second pass the cancel message and the deactivation both come before Drain, so two
    // reasons to close meet one pop-up.
    if (cancelFirst) win::SendMessageA(popup->Handle(), win::WM_CANCELMODE, 0, 0);
    win::SetForegroundWindow(app_->MainForm()->Handle());  // deactivates the pop-up
    Drain();
    EXPECT_TRUE(destroyed);
  }
}

// ---- The list box that does not flicker ----

TEST_F(DialogFormsTest, TheListBoxErasesOnlyBelowItsItems) {
  TTestForm* form = Form({0, 0, 300, 300});
  auto* list = new TNonFlickListBox(nullptr);
  list->SetParent(form);
  list->SetBounds(10, 10, 150, 120);
  EXPECT_EQ(list->BackgroundColor, kListSystemWindowColor);
  const int32_t itemHeight = list->GetItemHeight();
  ASSERT_GT(itemHeight, 0);
  const TRect client = list->GetClientRect();
  // The erase message on a surface of the client's size filled with a mark colour.
  const TColorRef mark = MakeRGB(1, 2, 3);
  // The erase message carries its device context in WPARAM, so the test can pass a memory one and
  // read the pixels back.
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  const gdi::HBITMAP bitmap = gdi::CreateBitmap(client.Right, client.Bottom, 1, 32, nullptr);
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, bitmap);
  struct Case {
    int32_t Items;
    TColorRef Background;
    TColorRef Expected;
  };
  // kListPageBackgroundColor and kListSystemWindowColor are not painted as they are: the first
  // yields the active palette's page background, the second the system window colour.
  const Case cases[] = {
      {3, MakeRGB(10, 200, 30), MakeRGB(10, 200, 30)},
      {0, kListPageBackgroundColor, ColorManager().ActivePalette().Color(cePageBackground)},
      {5, kListSystemWindowColor, ResolveSysColor(clWindow)},
      {40, MakeRGB(10, 200, 30), mark},  // the items cover it all: nothing erased
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Items);
    list->Items()->Clear();
    for (int i = 0; i < c.Items; ++i) list->Items()->Add("item " + std::to_string(i));
    list->BackgroundColor = c.Background;
    // The whole surface gets the mark colour anew in each pass, so a pixel that has lost it was
    // erased in this pass.
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(mark);
    gdi::FillRect(dc, &client, brush);
    gdi::DeleteObject(brush);
    EXPECT_EQ(win::SendMessageA(list->Handle(), win::WM_ERASEBKGND,
                                static_cast<WPARAM>(dc.Value), 0),
              1);
    // The boundary between items and background, cut at the client's lower edge. The pixel just
    // above it must keep the mark, and the client's last row must have the expected colour; with
    // no items there is no pixel above to test.
    const int32_t itemsBottom = std::min(c.Items * itemHeight, client.Bottom);
    if (itemsBottom > 0) {
      EXPECT_EQ(gdi::GetPixel(dc, 5, itemsBottom - 1), mark);
    }
    EXPECT_EQ(gdi::GetPixel(dc, 5, client.Bottom - 1), c.Expected);
  }
  // The bitmap is selected out before it is deleted, because GDI does not delete a bitmap still
  // selected into a device context.
  gdi::SelectObject(dc, old);
  gdi::DeleteObject(bitmap);
  gdi::DeleteDC(dc);
}

// ---- ExecuteDialog ----

class TExecutedDlg : public TStdDlgForm {
 public:
  explicit TExecutedDlg(TComponent* owner) : TStdDlgForm(owner) {}
};

TEST_F(DialogFormsTest, ExecuteDialogIsTrueForOk) {
  for (uint8_t key : {VK_RETURN, VK_ESCAPE}) {
    SCOPED_TRACE(int(key));
    // Queued first, because ExecuteDialog returns only after the dialog has closed. Enter presses
    // the default button OK, Esc the Cancel button.
    backend_->Script([this, key] { backend_->PressKey(key); });
    EXPECT_EQ(ExecuteDialog<TExecutedDlg>(), key == VK_RETURN);
  }
}

}  // namespace qv::test::dialog_forms_test
