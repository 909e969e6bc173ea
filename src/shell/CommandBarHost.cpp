// The command bars' host over the main window: the mouse mode and the Format Brush, the
// start-up flag, the active document's zoom, view, styles, paragraph and character formats,
// its undo history, and whether a menu or the colour palette has the user's attention.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/editing/Formatting.h"
#include "document/editing/Operations.h"
#include "document/model/ColorManager.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "document/structure/Selection.h"
#include "foundation/ConstTables.h"
#include "generated/CommandIds.h"
#include "foundation/Options.h"
#include "foundation/Startup.h"
#include "foundation/StringLists.h"
#include "framework/Menus.h"
#include "platform/window/MenuHandles.h"
#include "shell/CommandBar.h"
#include "shell/CommandShell.h"
#include "shell/CommandTable.h"
#include "shell/ToolbarDrops.h"

namespace qv {

namespace {

constexpr int32_t kFormatBrushMouseMode = 2;

// What the styles-changed flag compares: the document and its style list's names in order.
struct TStyleListMark {
  const TDoc* Doc = nullptr;
  std::vector<std::string> Names;
  friend bool operator==(const TStyleListMark&, const TStyleListMark&) = default;
};

TStyleListMark MarkOfStyles(TDoc* doc) {
  TStyleListMark mark;
  mark.Doc = doc;
  if (doc && doc->Styles)
    for (int32_t i = 0; i < doc->Styles->Count(); ++i) mark.Names.push_back((*doc->Styles)[i].DisplayName);
  return mark;
}

class TMainCommandBarHost : public ICommandBarHost {
 public:
  ICommandBarHost* Previous = nullptr;

  bool FormatBrushMode() override { return CommandShell().MouseMode() == kFormatBrushMouseMode; }
  bool IsFormatBrushCommand(int32_t id) override { return qv::IsFormatBrushCommand(id); }
  bool StartupPending() override { return StartupFlag(); }

  // Set while the active document or its list of styles differs from what the last refresh
  // of all bars saw.
  bool StylesChanged() override { return !(MarkOfStyles(Doc()) == seen_); }
  void StylesRefreshed() { seen_ = MarkOfStyles(Doc()); }

  TColorRef ButtonBarColor(int32_t id) override {
    const bool highlight = id == cmd::Highlight;
    auto color = static_cast<TColorRef>(highlight ? Options().Internal.HiliteCol : Options().Internal.FontCol);
    if (FormatBrushMode()) {
      const int32_t brush = FormatBrush().CharFormat[highlight ? caHighlight : caColor];
      if (brush != kMixed) color = static_cast<TColorRef>(brush);
    }
    if (color != kAutomaticColor) return color;
    // Automatic: the scheme's text colour, or for the highlight the page it shows through to.
    return CurrentColorScheme().GetColor(highlight ? cePageBackground : ceAutoText);
  }

  std::string UndoOperationName(bool redo) override {
    TDoc* doc = Doc();
    if (!doc) return {};
    const int32_t index = redo ? doc->UndoIndex + 1 : doc->UndoIndex;
    if (index < 0 || index >= doc->UndoHistory.Count()) return {};
    const auto* operation = doc->UndoHistory.GetAs<TOperation>(index);
    return operation ? OperationCaption(operation->CaptionIndex) : std::string();
  }

  bool HasActiveDocument() override { return Doc() != nullptr; }
  int32_t ZoomPercent() override {
    TDoc* doc = Doc();
    return doc ? doc->Zoom : 100;
  }
  uint8_t ViewKind() override {
    TDoc* doc = Doc();
    return doc ? doc->ViewMode : 0;
  }
  std::vector<std::pair<std::string, int32_t>> StyleNames() override {
    std::vector<std::pair<std::string, int32_t>> names;
    TDoc* doc = Doc();
    if (doc && doc->Styles)
      for (int32_t i = 0; i < doc->Styles->Count(); ++i) names.emplace_back((*doc->Styles)[i].DisplayName, i);
    return names;
  }
  std::string CurrentStyleName() override {
    TDoc* doc = Doc();
    if (!doc || !doc->Styles) return {};
    if (FormatBrushMode()) {
      const TFormatBrush& brush = FormatBrush();
      if (brush.HasStyle && doc->Styles->FindByName(brush.StyleName) >= 0) return brush.StyleName;
    }
    const int32_t style = doc->CurrentParFormat[paStyle];
    if (style == kMixed || style < 0 || style >= doc->Styles->Count() || IsAtRowEndOrPartialCells(*doc)) return {};
    return (*doc->Styles)[style].DisplayName;
  }
  int32_t CurrentOutlineLevel() override {
    TDoc* doc = Doc();
    const int32_t level = doc ? doc->CurrentParFormat[paOutlineLevel] : kMixed;
    return level == kMixed ? -1 : level;
  }
  std::vector<std::string> FontNames() override {
    std::vector<std::string> names;
    if (TFontManager* fonts = FontManager()) {
      TStringList list;
      fonts->FillFontNameList(list, false);
      for (int32_t i = 0; i < list.GetCount(); ++i) names.push_back(list.Get(i));
    }
    return names;
  }
  std::string CurrentFontName() override {
    const int32_t font = CharAttribute(caFont);
    TFontManager* fonts = FontManager();
    return font == kMixed || font < 0 || !fonts ? std::string() : fonts->FontDisplayName(font);
  }
  int32_t CurrentFontSize() override {
    const int32_t size = CharAttribute(caSize);
    return size == kMixed ? -1 : size;
  }
  // A pop-up menu or the menu bar's loop runs, or the colour palette is open.
  bool IsMenuActive() override {
    return win::InMenuLoop() || PopupList().InMenuLoop() || ColorPaletteShown();
  }

 private:
  static TDoc* Doc() { return CommandShell().ActiveDoc(); }
  // The brush's attribute in Format Brush mode, else the selection's; mixed on a row end or
  // a partial cell selection.
  int32_t CharAttribute(int32_t attribute) {
    TDoc* doc = Doc();
    if (!doc) return kMixed;
    if (FormatBrushMode()) {
      const int32_t value = FormatBrush().CharFormat[static_cast<size_t>(attribute)];
      if (value != kMixed) return value;
    }
    if (IsAtRowEndOrPartialCells(*doc)) return kMixed;
    return doc->CurrentCharFormat[static_cast<size_t>(attribute)];
  }

  TStyleListMark seen_;
};

TMainCommandBarHost gMainBarHost;
bool gMainBarHostInstalled = false;

}  // namespace

void InstallMainCommandBarHost() {
  if (gMainBarHostInstalled) return;
  gMainBarHostInstalled = true;
  gMainBarHost.Previous = SetCommandBarHost(&gMainBarHost);
}

void UninstallMainCommandBarHost() {
  if (!gMainBarHostInstalled) return;
  gMainBarHostInstalled = false;
  SetCommandBarHost(gMainBarHost.Previous);
  gMainBarHost.Previous = nullptr;
}

void NoteCommandBarStylesRefreshed() {
  if (gMainBarHostInstalled) gMainBarHost.StylesRefreshed();
}

}  // namespace qv
