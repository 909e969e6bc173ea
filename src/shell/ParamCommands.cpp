// Commands with a parameter (ids 200000 to 217999): the dispatch by block and each command's
// effect, reading its parameter record field by field (a record too short for a field runs
// nothing), and the captions of such commands in lists of hot keys.
#include <algorithm>
#include <cstdio>

#include "document/content/LockedRanges.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/CaseConversion.h"
#include "document/editing/DocPasses.h"
#include "document/editing/Formatting.h"
#include "document/editing/Operations.h"
#include "document/editing/PageStyles.h"
#include "document/editing/Paste.h"
#include "document/editing/SectionSteps.h"
#include "document/layout/PageArrange.h"
#include "document/model/ColorManager.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/structure/Selection.h"
#include "document/structure/TableSelection.h"
#include "document/structure/Tables.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/Links.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "foundation/ShellLinks.h"
#include "generated/CommandIds.h"
#include "shell/CommandCallbacks.h"
#include "shell/CommandManager.h"
#include "shell/EditFileCommands.h"
#include "shell/CommandShell.h"
#include "shell/CommandTable.h"

namespace qv {

namespace {

// Ids of commands with a parameter that the command table names no constant for.
constexpr int32_t kAddToFavoritesParam = 200600;
constexpr int32_t kFollowLinkParam = 202500;
constexpr int32_t kGoToWindowParam = 203600;
constexpr int32_t kConvertLayoutsParam = 204000;
constexpr int32_t kInsertPicturesParam = 204500;
constexpr int32_t kZoomStepParam = 206200;
constexpr int32_t kTabsParam = 209100;
constexpr int32_t kFontColorParam = 212300;
constexpr int32_t kCellShadingParam = 215100;

constexpr uint8_t kOutlineCaption = 5;
constexpr int32_t kStyleQuestionMessage = 9;
constexpr int32_t kDetectFormat = 7;

bool InBlock(int32_t id, int32_t first, int32_t last) { return id >= first && id <= last; }

// The one undo step of the outline-level command.
void SetOutlineLevelOfSelection(TDoc& doc, int32_t level) {
  // Neighbouring paragraphs with the same level and style are gathered into runs, so that one
  // SetOutlineLevel call covers a whole run. With target level 2 and paragraphs 4 to 8 of one
  // style at levels 1, 1, 2, 2, 2, the first run 4 to 5 is changed and the run 6 to 8 is skipped
  // because it already has the level.
  RunAsOneOperation(doc, kOutlineCaption, [&] {
    TPooledFragment pars(GetSelectedParagraphs(doc));
    for (int32_t r = 0; r < pars->Count(); ++r) {
      const TDocRange range = pars->Range(r);
      int32_t runStart = range.Start.Par;
      for (int32_t p = range.Start.Par; p <= range.End.Par && p < doc.ParCount(); ++p) {
        const TParFormat& format = doc.Par(p)->Format;
        // The test for the last paragraph must come before the two comparisons, as they read
        // paragraph p + 1.
        const bool runEnds = p == range.End.Par || p + 1 >= doc.ParCount() ||
                             doc.Par(p + 1)->Format[paOutlineLevel] != format[paOutlineLevel] ||
                             doc.Par(p + 1)->Format[paStyle] != format[paStyle];
        if (!runEnds) continue;
        // The first paragraph speaks for the run, since all its paragraphs share one level. The
        // change reaches only up to p, so the comparisons for the next run still see untouched
        // formats.
        if (doc.Par(runStart)->Format[paOutlineLevel] != level) SetOutlineLevel(doc, runStart, p, level);
        runStart = p + 1;
      }
    }
  });
}

// The shading colour of every cell of the selection's rows that intersects the selection (the
// caret's cell without one), as one row-format change.
void ShadeCells(TDoc& doc, int32_t color) {
  // With a selection the cell starts come from it. Without one the list holds the caret's cell, or
  // stays empty when the caret is outside a table, and then nothing is done.
  std::vector<int32_t> starts = doc.HasSelection() ? GetSelectedCellStarts(doc) : std::vector<int32_t>{};
  if (!doc.HasSelection()) {
    TDocRange cell{};
    GetCellRange(doc, doc.Caret.Par, cell);
    if (IsTableParagraph(doc, doc.Caret.Par)) starts.push_back(cell.Start.Par);
  }
  TFormatRowsRequest request;
  for (int32_t start : starts) {
    TTableRow* row = GetRowFormat(doc, start);
    const int32_t cell = GetCellIndex(doc, start);
    // A start with no row, or with a cell index outside the row's cells, is passed over, which
    // keeps the indexing of Cells below in range.
    if (!row || cell < 0 || cell >= row->CellCount) continue;
    // Rows and Formats run in parallel: the format at an index belongs to the row at the same
    // index. Two selected cells of one row find the same entry, so both colours land in one format
    // and neither overwrites the other.
    auto at = std::find(request.Rows.begin(), request.Rows.end(), row);
    if (at == request.Rows.end()) {
      request.Rows.push_back(row);
      request.Formats.push_back(row->Format());
      // The iterator is taken anew because push_back can move the vector's storage and leave the
      // old one dangling.
      at = request.Rows.end() - 1;
    }
    request.Formats[static_cast<size_t>(at - request.Rows.begin())].Cells[static_cast<size_t>(cell)].BackColor = color;
  }
  // This return also protects the front() call below, which needs at least one row.
  if (request.Rows.empty()) return;
  request.Paragraph = request.Rows.front()->ParRange.Start.Par;
  doc.PerformAction(63, TActionArgs(request));
}

// The list of the current paragraph format is used, outside the selected paragraphs, by a
// paragraph whose style links no list: a style made from the selection must not take that
// list over, so it gets a copy of its own.
bool ParamListSharedOutsideSelection(TDoc& doc, int32_t list) {
  // The scan covers the whole document and stops at the first paragraph that uses the list, lies
  // in none of the selected ranges and has a style that is missing or has no list. A paragraph
  // whose style has a list does not count as sharing.
  TPooledFragment selected(GetSelectedParagraphs(doc));
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const TParFormat& f = doc.Par(p)->Format;
    if (f[paList] != list) continue;
    bool inside = false;
    for (int32_t r = 0; r < selected->Count() && !inside; ++r)
      inside = p >= selected->Range(r).Start.Par && p <= selected->Range(r).End.Par;
    if (inside) continue;
    const TStyle* style = doc.Styles ? doc.Styles->Item(f[paStyle]) : nullptr;
    if (!style || !style->HasList()) return true;
  }
  return false;
}

}  // namespace

// The kind decides which field of the parameter is read: Text for a font, Value for a size or a
// colour. An unknown kind gives an empty caption.
std::string TCommandManager::ParamCommandCaption(int32_t kind, const TVarCommandParam& param) {
  switch (kind) {
    case 0:
      return "Font (" + param.Text + ")";
    case 1:
      // The size is stored in half points, so a Value of 21 stands for 10.5 points; the division
      // is done in floating point to keep the half.
      return "Font size (" + FloatToText(static_cast<long double>(param.Value) / 2) + " pt)";
    case 2:
    case 3: {
      const auto color = static_cast<TColorRef>(param.Value);
      // The automatic colour has no name of its own to look up, so it is caught first and worded
      // by kind: "Auto" for the font and "(None)" for the highlight.
      const std::string name = static_cast<uint32_t>(param.Value) == kAutomaticColor
                                   ? (kind == 2 ? "Auto" : "(None)")
                                   : TColorManager::ColorName(color);
      return (kind == 2 ? "Font color (" : "Highlight color (") + name + ")";
    }
    default:
      return {};
  }
}

// Each branch handles its command and returns, so the order matters in one place: favourites,
// links and the Go To window come before the test for a document and work without one, while all
// later branches rely on doc being set.
void TCommandManager::RunParamCommand(int32_t id, const TCommandParam& param) {
  ICommandShell& shell = CommandShell();
  TDoc* doc = GetTargetDoc();
  const bool editingBlock = InBlock(id, 203000, 205999) || InBlock(id, 209000, 211999) ||
                            InBlock(id, 215000, 217999);
  if (editingBlock && doc) TickEditingTime(*doc);

  if (id == kAddToFavoritesParam) {
    const std::string base = shell.FavouritesFolder();
    if (base.empty() || param.Text.empty()) return;
    std::string folder = base;
    // Text2 is joined directly to the base folder, so any separator between them has to come from
    // one of the two strings. Only the end of the result is given a slash when it lacks one.
    if (!param.Text2.empty()) folder += param.Text2;
    if (folder.back() != '/') folder += '/';
    // The folder has to exist before the shortcut is written into it.
    ForceFolders(folder);
    const std::string name = ExtractFileNamePart(param.Text);
    CreateShortcut(folder + name + ".lnk", param.Text, ApplyFolderMacros(param.Text), "",
                   ExtractFileFolder(param.Text));
    AddFlags(cmfFavouritesChanged);
    shell.InvalidateUI();
    return;
  }
  if (id == kFollowLinkParam) {
    FollowLink(param.Text);
    return;
  }
  if (id == kGoToWindowParam) {
    uint8_t kind = 0;
    if (param.ReadByte(0, kind)) shell.ShowGoToWindow(kind);
    return;
  }
  if (!doc) return;
  // The spelling pop-up's suggestions (replace the word, or first store the AutoCorrect pair)
  // and languages: the item's tag, -(suggestion + 1) or -(language id).
  if (id == cmd::SpellSuggestionsMarker || id == cmd::SpellAutoCorrectMarker || id == cmd::SpellLanguagesMarker) {
    int32_t tag = 0;
    // Only negative tags carry a choice. A tag of -1 means suggestion 0 and -3 means suggestion 2,
    // whereas for languages -1033 means language id 1033, with no shift by one.
    if (!param.ReadInt32(0, tag) || tag >= 0) return;
    if (id == cmd::SpellLanguagesMarker)
      ApplyLanguageToSelection(-tag);
    else if (id == cmd::SpellSuggestionsMarker)
      ReplaceContextWordWithSuggestion(*doc, -tag - 1);
    else
      AutoCorrectContextWordWithSuggestion(*doc, -tag - 1);
    return;
  }
  // The pop-up's dictionary sub-menus: the dictionary's index.
  if (id == cmd::AddToSpellcheckDictionary || id == cmd::SpellEditDictionary) {
    int32_t dictionary = -1;
    if (param.ReadInt32(0, dictionary)) AddContextWordToDictionary(*doc, id == cmd::SpellEditDictionary, dictionary);
    return;
  }
  if (id == kConvertLayoutsParam) {
    int32_t mode = 0, source = 0, target = 0;
    // All three numbers, at offsets 0, 4 and 8, must be present before anything is built, so a
    // partial record never starts a conversion.
    if (!param.ReadInt32(0, mode) || !param.ReadInt32(4, source) || !param.ReadInt32(8, target)) return;
    TLayoutRequest request;
    request.Mode = static_cast<uint8_t>(mode);
    request.Source = source;
    request.Target = target;
    uint8_t kind = ckKeyboardLayout;
    uint16_t flags = 0;
    // The arguments are addresses of locals, which stay valid for the length of this call.
    doc->PerformAction(24, TActionArgs().AddNil().AddNil().Add(&kind).Add(&flags).Add(&request));
    return;
  }
  if (id == kInsertPicturesParam) {
    std::vector<std::string> files;
    PushCurrentFolder();
    const bool chosen = shell.ChoosePictureFiles(param.Text, SpecialFolderPath(CSIDL_MYPICTURES), files);
    // The folder is restored before the answer is looked at, so a cancelled dialog leaves the
    // current folder as it was too.
    PopCurrentFolder();
    if (!chosen) return;
    for (const std::string& file : files) InsertFile(*doc, file, kDetectFormat);
    return;
  }
  if (id == cmd::ZoomList) {
    uint16_t percent = 0;
    uint8_t mode = 0;
    // The record is three bytes: the percentage in the first two and the mode in the third. The
    // percentage must be there even for a mode that does not use it.
    if (!param.ReadUInt16(0, percent) || !param.ReadByte(2, mode) || mode > zmTwoPages) return;
    // The old mode is kept before the change because the layout of the window's controls is redone
    // further down only if the mode differs.
    const uint8_t oldMode = doc->ZoomMode;
    if (mode != zmPercent) {
      SetZoomMode(*doc, mode);
    } else {
      SetZoomMode(*doc, zmPercent);
      doc->SetZoom(std::clamp<int32_t>(percent, kMinZoom, kMaxZoom));
    }
    if (doc->PrintPreview) {
      OptionsHolder().Data().Preview.ZoomFactor = doc->Zoom;
      OptionsHolder().Data().Preview.ZoomKind = doc->ZoomMode;
    }
    if (doc->ZoomMode != oldMode && doc->Window) {
      const TSize client = doc->Window->ClientSize();
      doc->Window->SetViewRect(doc->Window->LayoutControls({0, 0, client.cx, client.cy}));
    }
    if (shell.SideBySide()) {
      TDoc* first = shell.SideBySideDoc(0);
      TDoc* second = shell.SideBySideDoc(1);
      TInternalOptions& internal = Options().Internal;
      const bool sync = internal.SideBySide_SyncScroll;
      if (sync && (doc == first || doc == second)) {
        TDoc* other = doc == first ? second : first;
        TCommandParam same;
        // The record is rebuilt from the zoom the document ended up with, not from the one asked
        // for, so the other document gets the clamped value. A zoom of 300 is stored low byte
        // first as 44 and 1.
        same.Bytes = {static_cast<uint8_t>(doc->Zoom), static_cast<uint8_t>(doc->Zoom >> 8), doc->ZoomMode};
        PushTargetDoc(other);
        // Side-by-side is switched off during the nested command so that it skips this block;
        // otherwise the two documents would keep passing the zoom to each other without end.
        shell.SetSideBySide(false);
        try {
          ExecuteCommandWithParam(id, same);
        } catch (...) {
          shell.SetSideBySide(true);
          PopTargetDoc();
          throw;
        }
        shell.SetSideBySide(true);
        PopTargetDoc();
      }
      // The first document's zoom is remembered in any case, the second one's only while scrolling
      // is synchronised, when both have been given the same zoom.
      if (doc == first || (doc == second && sync)) {
        internal.SideBySide_Zoom = doc->Zoom;
        internal.SideBySide_ZoomKind = doc->ZoomMode;
      }
    }
    shell.UpdateUI();
    return;
  }
  if (id == kZoomStepParam) {
    uint8_t zoomIn = 0;
    int32_t step = 0;
    int32_t x = 0, y = 0;
    if (!param.ReadByte(0, zoomIn) || !param.ReadInt32(24, step) || !param.ReadInt32(4, x) ||
        !param.ReadInt32(8, y))
      return;
    // The sum is made in 64 bits so that an extreme step cannot overflow before the clamp. From
    // 100, a step of 10 gives 110 when zoomIn is set and 90 when it is zero, within the limits.
    const int32_t percent = std::clamp<int64_t>(int64_t{doc->Zoom} + (zoomIn ? step : -int64_t{step}),
                                                kMinZoom, kMaxZoom);
    // When the percentage does not change, for instance at a limit, the command ends here and a
    // non-percentage mode stays in force.
    if (percent == doc->Zoom) return;
    const uint8_t oldMode = doc->ZoomMode;
    SetZoomMode(*doc, zmPercent);
    const TPoint anchor{x, y};
    doc->SetZoomAt(percent, &anchor);
    if (oldMode != zmPercent && doc->Window) {
      const TSize client = doc->Window->ClientSize();
      doc->Window->SetViewRect(doc->Window->LayoutControls({0, 0, client.cx, client.cy}));
    }
    shell.UpdateUI();
    return;
  }
  if (id == cmd::StyleList) {
    ApplyStyleByName(*doc, param.Text);
    return;
  }
  if (id == kTabsParam) {
    int32_t stop = kMixed;
    // The result of this read is not tested, so the dialog opens even when the record names no tab
    // stop.
    param.ReadInt32(0, stop);
    TTabRequest request{doc->DefaultTabWidth, doc->CurrentParFormat[paTabs]};
    if (shell.ExecuteTabsDialog(request, stop)) doc->PerformAction(6, TActionArgs().Add(&request));
    return;
  }
  if (id == cmd::OutlineLevelList) {
    int32_t level = 0;
    if (param.ReadInt32(0, level) && level >= 0 && level <= 9) SetOutlineLevelOfSelection(*doc, level);
    return;
  }
  if (InBlock(id, 212000, 214999)) {
    ApplyFontParam(*doc, id, param);
    return;
  }
  if (id == kCellShadingParam) {
    int32_t color = 0;
    if (param.ReadInt32(0, color)) ShadeCells(*doc, color);
  }
}

// The format starts either from the brush's stored one or from an all-mixed one, where mixed means
// no change. One attribute is then set, and the result goes back to the brush or to the document
// as an action.
void TCommandManager::ApplyFontParam(TDoc& doc, int32_t id, const TCommandParam& param) {
  ICommandShell& shell = CommandShell();
  const bool brush = shell.MouseMode() == 2 && IsFormatBrushCommand(id);
  TCharFormat format = brush ? FormatBrush().CharFormat : MixedCharFormat();
  int32_t value = 0;
  if (id == cmd::FontList) {
    // The index passed in for validation is the default font for a brush with a name, mixed for a
    // brush without one, and otherwise the font at the selection. A name that fails validation
    // leaves the font mixed.
    int32_t index = brush ? (param.Text.empty() ? kMixed : DefaultCharFormat()[caFont])
                          : doc.CurrentCharFormat[caFont];
    TFontManager* fonts = FontManager();
    if (fonts && fonts->ValidateFontName(index, param.Text))
      format[caFont] = index;
    else
      format[caFont] = kMixed;
  } else if (id == cmd::FontSizeList) {
    if (!param.ReadInt32(0, value)) return;
    format[caSize] = value;
  } else if (id == kFontColorParam || id == cmd::UnderlineKindParam || id == cmd::UnderlineColorParam) {
    if (!param.ReadInt32(0, value)) return;
    const int32_t attribute = id == kFontColorParam ? caColor : id == cmd::UnderlineKindParam ? caUnderline : caUnderlineColor;
    // A value of -1 in the record clears the attribute to mixed, so that it no longer takes part
    // in the change.
    format[static_cast<size_t>(attribute)] = value == -1 ? kMixed : value;
  } else {
    return;
  }
  // In brush mode only the stored format changes; the document is left alone.
  if (brush) {
    FormatBrush().CharFormat = format;
    shell.InvalidateUI();
    NotifyFormatBrushChanged();
    return;
  }
  ClearCharFormatDefaults(format, doc.CurrentCharFormat);
  format[caLanguage] = kMixed;
  // This test has to follow the two steps above, since they can leave nothing to apply, and then
  // no action is performed.
  if (IsCharFormatAllMixed(format)) return;
  const uint8_t flags = 0;
  doc.PerformAction(2, TActionArgs().AddNil().AddNil().Add(&format).Add(&flags));
}

// The name is resolved to a style index, or to a new style in a copied style list, and the outcome
// is passed on in info. In brush mode the name is stored in the brush instead of being applied.
void TCommandManager::ApplyStyleByName(TDoc& doc, const std::string& name) {
  ICommandShell& shell = CommandShell();
  const bool brush = shell.MouseMode() == 2;
  auto* info = new TFormatStyleListInfo;
  const int32_t current = doc.CurrentParFormat[paStyle];
  info->Style = current == kMixed ? -1 : current;
  bool addedStyle = false;
  if (!brush || !name.empty()) {
    if (name.empty()) {
      // A blank name is reported only when the selection has one style. With several styles it is
      // quietly ignored.
      if (current != kMixed) ShowError("Style name cannot be blank.");
      delete info;
      return;
    }
    // A match by name wins; aliases are tried only when no style has that name.
    int32_t found = doc.Styles ? doc.Styles->FindByName(name) : -1;
    if (found < 0 && doc.Styles) found = doc.Styles->FindByAlias(name);
    if (found >= 0) {
      info->Style = found;
    } else {
      const std::string question = FormatText(
          "Style with name \"%s\" is absent from the document style list.\rAdd as new style to the "
          "document style list using the formatting of the selected text?",
          {name});
      // Any answer but 6 ends the command with the document unchanged. info is a raw pointer not
      // yet handed on, so this exit deletes it.
      if (!doc.Styles || ShowOptionalMessage(question, 3, kStyleQuestionMessage) != 6) {
        delete info;
        return;
      }
      auto styles = std::make_unique<TStyleList>(&doc);
      // The new style is added to a copy, so the document's own list stays as it is until the
      // action is performed.
      styles->Assign(*doc.Styles);
      auto style = std::make_unique<TStyle>(styles.get());
      style->Name = name;
      style->DisplayName = name;
      style->CharDiff = doc.CurrentCharFormat;
      style->ParDiff = doc.CurrentParFormat;
      style->BasedOn = current == kMixed ? -1 : current;
      // The count before the addition serves as the new style's own index: with 12 styles it is
      // 12. It is needed now because NextStyle and the paragraph format refer to it before the
      // style is added.
      const int32_t index = styles->Count();
      const TStyle* base = current == kMixed ? nullptr : doc.Styles->Item(current);
      // A base style that leads to a different style passes that successor on. Without a base, or
      // with one that leads to itself or to nothing, the new style is followed by itself.
      style->NextStyle = !base || base->NextStyle == current || base->NextStyle < 0 ? index : base->NextStyle;
      style->ParDiff[paStyle] = index;
      const int32_t list = doc.CurrentParFormat[paList];
      // Mixed and 0 name no single list, so they are excluded before the search and the handle
      // lookup.
      if (list != kMixed && list != 0 && ParamListSharedOutsideSelection(doc, list)) {
        if (const TAutoList* shared = HandleTo<TAutoList>(static_cast<uint32_t>(list))) {
          auto* copy = new TAutoList();
          copy->AssignToDocument(*shared, doc);
          doc.Lists.Add(copy);
          // The style is pointed at the copy's handle, so later changes to its list do not touch
          // the paragraphs outside the selection.
          style->ParDiff[paList] = static_cast<int32_t>(copy->Handle());
        }
      }
      info->Style = styles->Add(std::move(style));
      StyleManager().AssignStyleIds(*styles);
      info->NewStyles = std::move(styles);
      addedStyle = true;
    }
  }
  if (brush) {
    TFormatBrush& formatBrush = FormatBrush();
    // An empty name clears the style held by the brush. Both formats are reset to mixed, so
    // attributes picked up earlier do not linger beside the style.
    formatBrush.HasStyle = !name.empty() && info->Style >= 0;
    formatBrush.StyleName = formatBrush.HasStyle ? name : std::string();
    formatBrush.ParFormat = MixedParFormat();
    formatBrush.CharFormat = MixedCharFormat();
    RefreshToolbars();
    // The action below is reached in brush mode as well, so info is emptied to carry neither a
    // style nor a new list.
    info->Style = -1;
    info->NewStyles.reset();
    addedStyle = false;
  }
  if (addedStyle) shell.MarkStyleBoxForRefresh();
  doc.PerformAction(10, TActionArgs(*info));
  // The ids are assigned again after the action, on whatever style list the document holds by
  // then.
  if (doc.Styles) StyleManager().AssignStyleIds(*doc.Styles);
}

}  // namespace qv
