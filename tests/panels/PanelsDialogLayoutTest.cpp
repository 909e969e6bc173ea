// The clip library's windows laid out whole, in the fonts the program draws with (the check of
// framework/DialogLayoutCheck.h): a new dialog is one row of the table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/UiHelpers.h"
#include "framework/AppTestSupport.h"
#include "framework/DialogLayoutCheck.h"
#include "panels/ClipLibraryOptions.h"
#include "panels/ClipNamePopup.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"

namespace qv::test {
namespace {

class PanelsDialogLayout : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    oldRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    fontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);
    Form();
    Drain();
  }
  void TearDown() override {
    SetDialogFontHeight(fontHeight_);
    gdi::SetTextRenderer(oldRenderer_);
    AppFixture::TearDown();
  }
  gdi::IGdiTextRenderer* oldRenderer_ = nullptr;
  int32_t fontHeight_ = 0;
};

TEST_F(PanelsDialogLayout, EveryClipLibraryWindowIsLaidOutWhole) {
  const std::string library = "/home/user/Documents/Quorvane/Clip Library";
  // The name pop-up lists clips, or folders with their clips; it has no buttons to press.
  const auto popup = [library](std::vector<std::string> names) {
    return [library, names] {
      auto* form = new TReplaceClipFileNameForm(nullptr);
      std::vector<TClipMatch> items;
      for (const std::string& name : names) items.push_back({library + "/" + name, nullptr});
      form->ShowItems(items, {200, 200}, 16);
      return form;
    };
  };
  // Its items are full paths drawn as clip and folder names, in a list as wide as its heading.
  const TLayoutRules popupRules{.DefaultButton = false, .CancelButton = false, .Items = false};
  const std::vector<TDialogRow> rows = {
      // The options' one closing button is Close, its cancel button: Enter has nothing to do.
      {"Clip Library Options", [library] { return new TOrganizeClipLibForm(nullptr, library); }, {},
       {.DefaultButton = false}},
      {"Clip name pop-up (clips)", popup({"Misc/Arrow.rtf", "Images/Cloud over the hills.bmp"}), {}, popupRules},
      {"Clip name pop-up (folders)", popup({"Images/", "Misc/", "Symbols/"}), {}, popupRules},
  };
  const std::string report = TableLayoutFaults(rows, [this] { Drain(); });
  EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
}  // namespace qv::test
