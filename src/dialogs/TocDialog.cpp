/*
 * Edits a working copy of the program's table-of-contents options and previews them by generating
 * a real table in a temporary document and painting its first page. Control events write into the
 * copy; ShowOptions writes the copy back into the controls and renders again, while the Updating
 * flag keeps the two from calling each other in a loop. The copy reaches the program's options
 * only through CanClose, so leaving by another way keeps the stored ones. The template hooks must
 * be set before a form is constructed, because the constructor reads them once.
 */
#include "dialogs/TocDialog.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "dialogs/DialogParts.h"
#include "dialogs/PreviewPaint.h"
#include "document/content/Toc.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/BuiltInStyles.h"
#include "document/editing/EditServices.h"
#include "document/editing/PageStyles.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/model/ColorManager.h"
#include "document/model/DocServices.h"
#include "document/model/Document.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/GdiCache.h"
#include "foundation/Options.h"
#include "foundation/WinHelpers.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogBuild.h"
#include "framework/Forms.h"
#include "platform/gdi/Gdi.h"
#include "platform/locale/Collation.h"
#include "platform/locale/Locales.h"

namespace qv {

namespace {

using namespace dialog_parts;

constexpr uint8_t kTocActPageSetup = 0, kTocActInsertText = 13;
constexpr int32_t kTocRtfFormat = 0;
constexpr int32_t kTocPreviewMargin = 144;  // twips

// A local static is constructed on first use, so the order in which the program's units initialise
// does not matter. Both hooks start empty, and callers test them before calling.
TTocDialogHooks& TocHooks() {
  static TTocDialogHooks hooks;
  return hooks;
}

// A template loaded for the dialog goes when the program does not hold it.
void TocFreeTemplate(TDoc* doc) {
  if (!doc) return;
  IEditShell* edit = EditShell();
  // Without an edit shell nothing can claim the document, so it is deleted as well.
  if (!edit || !edit->HoldsDocument(*doc)) delete doc;
}

// Gives null for an empty name or an absent shell, so callers test the result before using it.
TDoc* TocLoadTemplate(const std::string& name) {
  IDocShell* shell = DocShell();
  return shell && !name.empty() ? shell->LoadTemplate(name) : nullptr;
}

// A failed comparison returns 0, which differs from CSTR_LESS_THAN and so counts as "not less".
bool TocLocaleLess(const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_LESS_THAN;
}

}  // namespace

void SetTocDialogHooks(TTocDialogHooks hooks) { TocHooks() = std::move(hooks); }

void TocStylesTabs(const TStyleList& styles, bool& rightAlign, int8_t& leader) {
  bool all = true, any = false, differ = false;
  int32_t shared = 0;
  for (int32_t id = siToc1; id < siToc1 + 9; ++id) {
    const int32_t index = styles.FindById(id);
    // A style missing from the list has no say: it neither clears the alignment nor counts as a
    // difference.
    if (index < 0) continue;
    const TTabTable* table = TabManager().Table(styles[index].ParDiff[paTabs]);
    if (!table || table->Count() == 0) {
      all = false;
      continue;
    }
    const int32_t last = UnpackTabStop((*table)[table->Count() - 1]).Leader;
    // Comparing with the previous leader is enough to notice a difference: leaders 1, 1, 2 set the
    // flag at the third style, and 1, 2, 1 at the second.
    if (any && last != shared) differ = true;
    shared = last;
    any = true;
  }
  if (!any) {
    rightAlign = false;
    return;
  }
  rightAlign = all;
  leader = differ ? kTocLeaderFromParagraph : static_cast<int8_t>(shared);
}

// The order of the steps matters: the headings need their text and styles before the table is
// generated from them, and the page width must be set before the pages are laid out.
void RenderTocPreview(const TGenerateTOC_Options& options, TDoc* styleSource, TPreviewBitmap& bitmap) {
  const gdi::HDC dc = bitmap.Context();
  if (!dc) return;
  const TRect all{0, 0, bitmap.Width(), bitmap.Height()};
  // Filled before the document is built, so the early return below leaves an empty background and
  // not the previous preview.
  gdi::FillRect(dc, &all, ColorManager().ActivePalette()[cePageBackground].Brush());
  // 1. A new document with its hidden window and the built-in styles, less those that the
  // generated table brings from the format source or the default template.
  TDocPreviewer previewer;
  previewer.Document = std::make_unique<TDoc>(false);
  TDoc& doc = *previewer.Document;
  if (!doc.Window) return;
  doc.InitNewDocument();
  if (doc.Styles)
    for (int32_t id : {int32_t{siTocTitle}, siToc1 + 8, siToc1 + 7, siToc1 + 6, siToc1 + 5, siToc1 + 4, siToc1 + 3,
                       siToc1 + 2, siToc1 + 1, siToc1 + 0}) {
      // Looked up afresh for each id, since a deletion may shift the indexes of other styles. The
      // test below passes over both a missing style and index 0.
      const int32_t index = doc.Styles->FindById(id);
      if (index > 0) doc.Styles->Delete(index);
    }
  // 2. The nine headings, each in its style.
  {
    // One reading of the default template serves the nine headings.
    TLoadedTemplate defaults(doc, DefaultTemplateName(doc));
    for (int32_t level = 0; level < 9; ++level) {
      const int32_t id = siHeading1 + level;
      // The style manager's template steps in when the default template did not load, has no
      // styles or cannot supply this heading.
      if (!defaults.Doc() || !defaults.Doc()->Styles || !ImportStyleIdFrom(doc, *defaults.Doc()->Styles, id))
        ImportStyleIdFrom(doc, StyleManager().Template(), id);
    }
  }
  std::string text;
  for (int32_t level = 1; level <= 9; ++level) {
    // The break goes in front of each name but the first, so nine names are parted by eight breaks
    // and no empty paragraph follows the last.
    if (level > 1) text += '\r';
    const int32_t index = doc.Styles ? doc.Styles->FindById(siHeading1 + level - 1) : -1;
    text += index >= 0 ? doc.Styles->Item(index)->DisplayName : "Heading " + std::to_string(level);
  }
  // A named variable because the action takes its arguments by address; it and the text must live
  // until the call returns.
  const uint16_t insertFlags = 0;
  doc.PerformAction(kTocActInsertText, TActionArgs().Add(&text).Add(&insertFlags));
  // Paragraph 0 takes heading 1 and paragraph 8 heading 9. The second bound holds if the insertion
  // gave fewer paragraphs.
  for (int32_t par = 0; par < 9 && par <= doc.MainLastParagraph(); ++par) {
    const int32_t index = doc.Styles ? doc.Styles->FindById(siHeading1 + par) : -1;
    if (index < 0) continue;
    const TDocRange range{DocPosAt(par, 0), DocPosAt(par, doc.ParLength(par) - 1)};
    ApplyStyle(doc, nullptr, &range, index, true);
  }
  // 3. A page as wide as the preview less 14 pixels.
  if (const TSection* section = doc.SectionOfParagraph(0)) {
    // A copy of the present setup, so the fields not assigned below keep their values.
    TPageSetup setup = section->PageSetup;
    const int32_t ppi = std::max(1, ScreenPixelsPerInch());
    // Pixels become twips at the screen's resolution: a bitmap 214 pixels wide at 96 pixels per
    // inch gives 200 * 1440 / 96 = 3000. The minimum of 1440 leaves room for text between the two
    // side margins of 144.
    setup.PageWidth = std::max(1440, MulDiv(bitmap.Width() - 14, 1440, ppi));
    setup.MarginLeft = setup.MarginRight = setup.MarginTop = kTocPreviewMargin;
    const TDocRange whole{DocPosAt(0, 0), DocPosAt(doc.MainLastParagraph(), 0)};
    doc.PerformAction(kTocActPageSetup, TActionArgs().Add(&setup).Add(&whole));
  }
  // 4. The table at the top, from the options; the generator loads the format source and the
  // default template itself.
  MakeDocPos(0, 0, doc.Caret);
  doc.Selection->Reset();
  TTocRequest request;
  request.Options = options;
  request.StyleSource = styleSource;
  doc.PerformAction(kGenerateTocAction, TActionArgs().Add(&request));
  // 5. Its first page.
  // Laid out afresh: the edits leave the pages of the empty document behind.
  ClearAllLines(doc);
  doc.SetFlag(dfPaginationIncomplete, true);
  ReleasePages(doc);
  doc.SetFlag(dfPaginated, false);
  PaginateAll(doc);
  // The offset of 7 pixels is half of the 14 taken from the page width, so the page has an equal
  // border left and right.
  PaintFirstPageInto(previewer, bitmap, 7, 7);
  previewer.Close();
}

// ---- The form ----

TTOCForm::TTOCForm(TComponent* owner) : TStdDlgForm(owner), TocOptions(Options().Internal.TOC) {
  SetCaption("Table Of Contents");
  SetHelpContext(8200);
  SetClientSize(471, 268);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  ScrlBx = PlaceControl<TScrollBox>(this, this, 8, 24, 220, 204);
  PlaceLabel(this, this, 8, 6, "Preview:");
  // This size is provisional; RenderPreview fits the box to the scroll box.
  PreviewImg = PlaceControl<TPaintBox>(this, ScrlBx, 0, 0, 200, 400);
  // Painting only copies the finished bitmap, so a repaint does not generate the table again.
  PreviewImg->OnPaint = [this](TControl*) {
    if (!PreviewBitmap.Context()) return;
    gdi::BitBlt(PreviewImg->Canvas().ReadyHandle(), 0, 0, PreviewBitmap.Width(), PreviewBitmap.Height(),
                PreviewBitmap.Context(), 0, 0, gdi::SRCCOPY);
  };
  auto* group = PlaceControl<TGroupBox>(this, this, 236, 4, 227, 224, "Options");
  ShowTitleChkBx = PlaceControl<TCheckBox>(this, group, 8, 20, 96, 17, "Show titl&e:");
  TitleEdt = PlaceControl<TEditW>(this, group, 106, 18, 113, 21);
  PageNumChkBx = PlaceControl<TCheckBox>(this, group, 8, 48, 211, 17, "Show page &numbers");
  RightAlignChkBx = PlaceControl<TCheckBox>(this, group, 8, 70, 211, 17, "&Right align page numbers");
  // The item's index is the stored TabLeader value, 0 to 3, so the order of these items must not
  // change.
  LeaderCmbBx = PlaceList(this, group, 106, 96, 113, {"(none)", ".......", "-------", "____"});
  PlaceLabel(this, group, 8, 99, "&Tab leader:", LeaderCmbBx);
  LevelUpDnEdt = PlaceCountEdit(this, group, 106, 128, 60, 1, 9);
  PlaceLabel(this, group, 8, 131, "Show &levels:", LevelUpDnEdt);
  FormatCmbBx = PlaceList(this, group, 8, 180, 211, {});
  PlaceLabel(this, group, 8, 162, "Use &formats from:", FormatCmbBx);

  // The default template of the RTF format, for its TOC styles.
  if (IDocShell* shell = DocShell()) DefaultTemplate = TocLoadTemplate(shell->TemplateNameForFormat(kTocRtfFormat));
  // The templates that have a "TOC 1" style, by their names below the templates folder.
  const std::string folder = TocHooks().TemplatesFolder ? TocHooks().TemplatesFolder() : std::string();
  const std::vector<std::string> files = TocHooks().ListTemplates ? TocHooks().ListTemplates() : std::vector<std::string>();
  for (const std::string& file : files) {
    std::string name = file;
    if (!folder.empty() && name.size() > folder.size() && SameTextNoCase(name.substr(0, folder.size()), folder))
      name = name.substr(folder.size());
    TDoc* loaded = TocLoadTemplate(name);
    // Read before the document may be freed on the next line. The loader can return the very
    // document kept as DefaultTemplate, which has to live until the destructor.
    const bool toc = loaded && loaded->Styles && loaded->Styles->FindById(siToc1) >= 0;
    if (loaded != DefaultTemplate) TocFreeTemplate(loaded);
    if (toc) Templates.push_back(name);
  }
  // Sorted before the combo box is filled, because Templates[i] must match item i + 1 there.
  std::sort(Templates.begin(), Templates.end(), TocLocaleLess);
  // A remembered template that no longer qualifies falls back to "This document", which an empty
  // name stands for.
  const auto known = std::find_if(Templates.begin(), Templates.end(),
                                  [this](const std::string& t) { return SameTextNoCase(t, TocOptions.Template); });
  if (known == Templates.end()) TocOptions.Template.clear();
  FormatCmbBx->Items()->Add("This document");
  for (const std::string& t : Templates) FormatCmbBx->Items()->Add(ExtractFileNamePart(t));
  if (!TocOptions.Template.empty()) FormatSource = TocLoadTemplate(TocOptions.Template);

  // The handlers are attached after the lists are filled, so filling them cannot reach the form's
  // change methods.
  for (TCheckBox* box : {ShowTitleChkBx, PageNumChkBx, RightAlignChkBx})
    box->OnClick = [this](TControl* s) { ControlChange(s); };
  TitleEdt->OnChange = [this](TControl* s) { ControlChange(s); };
  LeaderCmbBx->OnChange = [this](TControl* s) { ControlChange(s); };
  LevelUpDnEdt->OnValueChanged = [this](TControl* s) { ControlChange(s); };
  FormatCmbBx->OnChange = [this](TControl* s) { FormatCmbBxChange(s); };
  // The depth is set once here and not in ShowOptions, which would otherwise overwrite a number
  // while the user is still typing it.
  Updating = true;
  LevelUpDnEdt->SetValue(std::clamp(TocOptions.Levels, 1, 9));
  Updating = false;
  ShowOptions();
  SetActiveControl(ShowTitleChkBx);
}

TTOCForm::~TTOCForm() {
  // Both pointers can hold the same document; it is then released once, through DefaultTemplate.
  if (FormatSource != DefaultTemplate) FreeLoaded(FormatSource);
  FreeLoaded(DefaultTemplate);
}

void TTOCForm::FreeLoaded(TDoc*& doc) {
  TocFreeTemplate(doc);
  // Cleared even if the document lives on elsewhere, so the form cannot release it a second time.
  doc = nullptr;
}

void TTOCForm::ShowOptions() {
  Updating = true;
  ShowTitleChkBx->SetChecked(TocOptions.ShowTitle);
  // Written only when it differs, because setting the text of an edit moves its caret, which would
  // disturb typing.
  if (TitleEdt->GetTextW() != TocOptions.Title) TitleEdt->SetTextW(TocOptions.Title);
  TitleEdt->SetEnabled(TocOptions.ShowTitle);
  PageNumChkBx->SetChecked(TocOptions.PageNumbers);
  RightAlignChkBx->SetChecked(TocOptions.RightAlign);
  RightAlignChkBx->SetEnabled(TocOptions.PageNumbers);
  // A leader without an item shows as no selection, and ControlChange then leaves the stored value
  // alone.
  LeaderCmbBx->SetItemIndex(TocOptions.TabLeader >= 0 && TocOptions.TabLeader <= 3 ? TocOptions.TabLeader : -1);
  LeaderCmbBx->SetEnabled(TocOptions.PageNumbers && TocOptions.RightAlign);
  // Item 0 is "This document": a match at Templates[2] selects item 3, and no match leaves 0.
  int32_t at = 0;
  for (size_t i = 0; i < Templates.size(); ++i)
    if (SameTextNoCase(Templates[i], TocOptions.Template)) at = static_cast<int32_t>(i) + 1;
  FormatCmbBx->SetItemIndex(at);
  Updating = false;
  RenderPreview();
}

// Reads the controls whichever of them fired; ShowOptions then enables or disables those that
// depend on the new values.
void TTOCForm::ControlChange(TControl*) {
  if (Updating) return;
  TocOptions.ShowTitle = ShowTitleChkBx->Checked();
  TocOptions.Title = TitleEdt->GetTextW();
  TocOptions.PageNumbers = PageNumChkBx->Checked();
  TocOptions.RightAlign = RightAlignChkBx->Checked();
  const int32_t leader = LeaderCmbBx->GetItemIndex();
  if (leader >= 0) TocOptions.TabLeader = static_cast<int8_t>(leader);
  // While the number is invalid the last valid depth stays in force, so the preview can still be
  // generated.
  if (LevelUpDnEdt->IsValid()) TocOptions.Levels = LevelUpDnEdt->Value();
  ShowOptions();
}

void TTOCForm::FormatCmbBxChange(TControl*) {
  if (Updating) return;
  const int32_t at = FormatCmbBx->GetItemIndex();
  if (at <= 0 || static_cast<size_t>(at) > Templates.size()) {
    TocOptions.Template.clear();
  } else {
    const std::string& name = Templates[static_cast<size_t>(at - 1)];
    TocOptions.Template = name;
    const bool same = FormatSource && SameTextNoCase(ExtractFileNamePart(FormatSource->FileName), ExtractFileNamePart(name));
    if (!same) {
      // The default template is spared, since the form keeps it for its whole life.
      if (FormatSource != DefaultTemplate) FreeLoaded(FormatSource);
      FormatSource = TocLoadTemplate(name);
    }
    // The chosen template's tab stops replace the alignment and leader in the options, and the
    // user can change them afterwards. Choosing "This document" leaves both as they are.
    if (FormatSource && FormatSource->Styles) TocStylesTabs(*FormatSource->Styles, TocOptions.RightAlign, TocOptions.TabLeader);
  }
  ShowOptions();
}

void TTOCForm::RenderPreview() {
  // Twice the visible height, so the scroll box can reveal more of the page than fits at once.
  const int32_t width = ScrlBx->GetClientWidth(), height = ScrlBx->GetClientHeight() * 2;
  if (PreviewImg->Width() != width || PreviewImg->Height() != height) PreviewImg->SetBounds(0, 0, width, height);
  if (PreviewBitmap.Width() != width || PreviewBitmap.Height() != height) PreviewBitmap.SetSize(width, height);
  IDocShell* shell = DocShell();
  RenderTocPreview(TocOptions, shell ? shell->ActiveDocument() : nullptr, PreviewBitmap);
  PreviewImg->Invalidate();
}

bool TTOCForm::CanClose() {
  if (!LevelUpDnEdt->IsValid()) {
    LevelUpDnEdt->ReportInvalid();
    return false;
  }
  TocOptions.Levels = LevelUpDnEdt->Value();
  Options().Internal.TOC = TocOptions;
  return true;
}

void TTOCForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    // Clearing the result and skipping the base handler keeps the dialog open until the depth is
    // corrected.
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

// Reports only whether the user confirmed. The options are stored by then, but no table is
// inserted here.
bool ExecuteTableOfContentsDialog() {
  TTOCForm form(nullptr);
  return form.ShowModal() == mrOk;
}

}  // namespace qv
