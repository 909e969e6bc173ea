// The three section dialogs as the user first sees them, drawn with the fake font and
// compared with their golden images.
#include <gtest/gtest.h>

#include "SectionDialogsSupport.h"
#include "TestSupport/PaintImages.h"
#include "foundation/UiHelpers.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/MenuHandles.h"
#include "printing/ColumnsDialog.h"
#include "printing/NotesDialog.h"
#include "printing/PageSettingsDialog.h"

namespace qv::test {
namespace {

// Opens three section dialogs on the fixture's document and compares a capture of each with a
// stored image. Expect does the work for one form: show it, let its messages run, capture it and
// compare. SetUp fixes whatever else could alter the pixels, such as remembered dialog state, font
// height and keyboard cues.
class SectionDialogsGoldenTest : public SectionDialogFixture {
 protected:
  void SetUp() override {
    SectionDialogFixture::SetUp();
    SetColumnsLastScope(atPreferFirst);  // the remembered scopes change the previews
    ResetNotesDialogState();
    ClearPageSettingsClipboard();
    dialogFontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);
    cues_ = win::KeyboardCuesShown();
    // Cues are a global setting that changes how captions are drawn; the old value is kept for
    // TearDown.
    win::SetKeyboardCuesShown(false);
  }
  void TearDown() override {
    win::SetKeyboardCuesShown(cues_);
    SetDialogFontHeight(dialogFontHeight_);
    SectionDialogFixture::TearDown();
  }
  void Expect(TForm* form, const char* name) {
    controls_.push_back(form);
    form->Show();
    Drain();
    win::TWindowImage image;
    // A failed assertion leaves only this helper, so the test goes on to the next dialog.
    ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
    ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                        std::string("golden/printing/") + name);
  }

  win::test::TFakeTextScope text_;
  int32_t dialogFontHeight_ = 0;
  bool cues_ = false;
};

TEST_F(SectionDialogsGoldenTest, TheDialogsAsTheyOpen) {
  TPageSettings page;
  InitPageSetup(page.Setup);
  Expect(new TPageFormatForm(nullptr, *doc_, page), "page-settings");
  // Set before the columns dialog is built, so that it opens on a section with two columns.
  S(0).Format.ColumnCount = 2;
  Expect(new TColumnEditForm(nullptr, *doc_), "columns");
  TNoteDialogOptions options;
  Expect(new TFootnoteFrm(nullptr, doc_.get(), kDefaultFootnoteSettings, kDefaultEndnoteSettings, false, false,
                          options),
         "footnote-endnote");
}

}  // namespace
}  // namespace qv::test
