#include "dialogs/IndexDialog.h"

#include <algorithm>
#include <memory>

#include "dialogs/DialogParts.h"
#include "dialogs/PreviewPaint.h"
#include "document/content/IndexGen.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/TextInput.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/model/ColorManager.h"
#include "document/model/DocPictures.h"
#include "document/model/DocServices.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/model/Languages.h"
#include "document/model/Sections.h"
#include "document/model/Styles.h"
#include "document/structure/FieldIndex.h"
#include "foundation/FileUtils.h"
#include "foundation/GdiCache.h"
#include "foundation/Resources.h"
#include "foundation/WinHelpers.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogBuild.h"
#include "framework/Forms.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/NonClient.h"

namespace qv {

namespace {

using namespace dialog_parts;

constexpr const char* kIndexAutoText = "Auto";
constexpr int32_t kIndexLeaderOfItem[] = {0, 3, 1, 2};  // "(none)", "_____", "..........", "----------"
constexpr int32_t kIndexPreviewHeight = 31680;          // twips: 22 inches
constexpr int32_t kIndexPreviewMargin = 144;
constexpr uint8_t kIndexActPageSetup = 0;

int32_t IndexTwips(int32_t pixels) { return MulDiv(pixels, 1440, std::max(1, ScreenPixelsPerInch())); }

int32_t IndexLanguageAt(TStrings& items, int32_t index) {
  return index < 0 || index >= items.GetCount() ? 0 : static_cast<int32_t>(TList::ToInt(items.GetObject(index)));
}

// The column count of the active document's section at the caret (1 without one).
int32_t IndexActiveColumns() {
  IDocShell* shell = DocShell();
  TDoc* active = shell ? shell->ActiveDocument() : nullptr;
  if (!active) return 1;
  const TSection* section = active->SectionOfParagraph(active->Caret.Par);
  return section ? std::clamp(section->Format.ColumnCount, 1, 4) : 1;
}

}  // namespace

std::u16string BuildIndexFieldCode(const TIndexChoices& c, int32_t previewColumns) {
  std::u16string code = u"INDEX";
  if (c.ColumnsAllowed) {
    int32_t columns = std::clamp(c.Columns, 0, 4);
    if (columns == 0 && previewColumns > 0) columns = previewColumns;
    if (columns > 0) code += u" \\c \"" + SystemToWide(std::to_string(columns)) + u"\"";
  }
  if (c.Headings) code += u" \\h \"A\"";
  if (c.RunIn) {
    code += u" \\r";
  } else if (c.RightAlign) {
    code += u" \\e \"\t\" \\y";
    code += static_cast<char16_t>(u'0' + std::clamp(c.Leader, 0, 3) + 1);
  }
  code += u" \\z \"" + SystemToWide(std::to_string(c.Language)) + u"\"";
  return code;
}

void RenderIndexPreview(const std::u16string& instruction, TPreviewBitmap& bitmap) {
  const gdi::HDC dc = bitmap.Context();
  if (!dc) return;
  const TRect all{0, 0, bitmap.Width(), bitmap.Height()};
  gdi::FillRect(dc, &all, ColorManager().ActivePalette()[cePageBackground].Brush());
  // 1. The sample with its index entries.
  TDocPreviewer previewer;
  previewer.Document = std::make_unique<TDoc>(false);
  TDoc& doc = *previewer.Document;
  IDocumentIO* io = DocumentIO();
  const TResourceBytes data = ResourceData("INDEXPREVIEW", "DOCTEMPLATE");
  if (!doc.Window || !io || !data.Data) return;
  const std::string bytes(reinterpret_cast<const char*>(data.Data), static_cast<size_t>(data.Size));
  if (!io->LoadFromMemory(doc, bytes)) return;
  // 2., 3. The active document's styles; its page settings at the caret on a narrow page as
  // wide as the bitmap less 20 pixels; its column gap for the index's columns.
  IDocShell* shell = DocShell();
  TDoc* active = shell ? shell->ActiveDocument() : nullptr;
  if (active && active->Styles && doc.Styles) doc.Styles->Assign(*active->Styles);
  const int32_t activePar = active && active->ParCount() > 0 ? std::clamp(active->Caret.Par, 0, active->ParCount() - 1) : -1;
  const TSection* activePage = activePar >= 0 ? active->PageSetupSectionOf(activePar) : nullptr;
  const TSection* activeSection = activePar >= 0 ? active->SectionOfParagraph(activePar) : nullptr;
  if (TSection* section = doc.SectionOfParagraph(0)) {
    if (activeSection) section->Format.ColumnSpacing = std::clamp(activeSection->Format.ColumnSpacing, 0, 31680);
    TPageSetup setup = activePage ? activePage->PageSetup : section->PageSetup;
    setup.Landscape = 0;  // the preview's page has a shape of its own
    setup.PageWidth = std::max(1440, IndexTwips(bitmap.Width() - 20));
    setup.PageHeight = kIndexPreviewHeight;
    setup.MarginLeft = setup.MarginRight = setup.MarginTop = setup.MarginBottom = kIndexPreviewMargin;
    const TDocRange whole{DocPosAt(0, 0), DocPosAt(doc.MainLastParagraph(), 0)};
    doc.PerformAction(kIndexActPageSetup, TActionArgs().Add(&setup).Add(&whole));
  }
  // 4. The index at the end, then the sample before it goes.
  const int32_t last = doc.MainLastParagraph();
  MakeDocPos(last, doc.ParLength(last) - 1, doc.Caret);
  doc.Selection->Reset();
  doc.PerformAction(kGenerateIndexAction, TActionArgs().Add(&instruction));
  UpdateFieldIndex(doc);
  for (int32_t i = 0; i < doc.Fields.Count(); ++i) {
    auto* field = static_cast<TField*>(doc.Fields.Get(i));
    if (field->EntryType != etField || field->FieldCode != kFieldIndex || doc.DeletedFields.IndexOf(field) >= 0) continue;
    TDocRange range;
    GetFieldRange(doc, *field, range);
    if (range.Start.Par > 0 || range.Start.Offset > 0) DeleteFragment(doc, nullptr, DocPosAt(0, 0), range.Start, 0);
    break;
  }
  // 5.
  // Laid out afresh: the edits leave the pages of the empty document behind.
  ClearAllLines(doc);
  doc.SetFlag(dfPaginationIncomplete, true);
  ReleasePages(doc);
  doc.SetFlag(dfPaginated, false);
  PaginateAll(doc);
  PaintFirstPageInto(previewer, bitmap, 0, 0);
  previewer.Close();
}

TIndexForm::TIndexForm(TComponent* owner, const std::u16string& instruction, bool columnsAllowed)
    : TStdDlgForm(owner), ColumnsAllowed(columnsAllowed) {
  SetCaption("Index");
  SetHelpContext(37655);
  SetClientSize(592, 394);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  PlaceLabel(this, this, 8, 10, "Type:");
  IndentedBtn = PlaceControl<TRadioButton>(this, this, 60, 8, 90, 17, "&indented");
  RunInBtn = PlaceControl<TRadioButton>(this, this, 160, 8, 90, 17, "&run-in");
  AlignNumChkBx = PlaceControl<TCheckBox>(this, this, 8, 36, 240, 17, "Right-&align page numbers");
  TabLeaderCmbBx = PlaceList(this, this, 100, 60, 148, {"(none)", "_____", "..........", "----------"});
  PlaceLabel(this, this, 8, 63, "&Tab leader:", TabLeaderCmbBx);
  ColUpDnEdt = PlaceCountEdit(this, this, 100, 92, 70, 0, 4);
  ColUpDnEdt->OnTextToValue = [](const std::string& text, int32_t& value) {
    if (!SameTextNoCase(text, kIndexAutoText)) return false;
    value = 0;
    return true;
  };
  PlaceLabel(this, this, 8, 95, "&Columns:", ColUpDnEdt);
  // Language names are long: the box takes the column's width below its label.
  LangCmbBx = PlaceControl<TComboBox>(this, this, 8, 142, 240, 21);
  LangCmbBx->SetStyle(csOwnerDrawFixed);
  PlaceLabel(this, this, 8, 124, "&Language:", LangCmbBx);
  LangCmbBx->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
    const bool dropped = LangCmbBx->GetDroppedDown();
    LangManager().DrawLanguageItem(IndexLanguageAt(*LangCmbBx->Items(), index), LangCmbBx->Canvas(),
                                   dropped && HistoryCount > 0 && index == HistoryCount - 1, rect);
  };
  HChkBx = PlaceControl<TCheckBox>(this, this, 8, 174, 240, 17, "Index &headings");
  PreviewBox = PlaceControl<TScrollBox>(this, this, 260, 24, 324, 322);
  PlaceLabel(this, this, 260, 6, "Preview:");
  PreviewImg = PlaceControl<TPaintBox>(this, PreviewBox, 0, 0, 300, 300);
  PreviewImg->OnPaint = [this](TControl*) {
    if (!PreviewBitmap.Context()) return;
    gdi::BitBlt(PreviewImg->Canvas().ReadyHandle(), 0, 0, PreviewBitmap.Width(), PreviewBitmap.Height(),
                PreviewBitmap.Context(), 0, 0, gdi::SRCCOPY);
  };

  // The instruction's choices.
  TIndexOptions options;
  ParseIndexInstruction(instruction, options);
  RunInBtn->SetChecked(options.RunIn);
  IndentedBtn->SetChecked(!options.RunIn);
  AlignNumChkBx->SetChecked(options.TabSeparator);
  int32_t leaderItem = 0;
  for (int32_t i = 0; i < 4; ++i)
    if (kIndexLeaderOfItem[i] == options.Leader) leaderItem = i;
  TabLeaderCmbBx->SetItemIndex(leaderItem);
  ColUpDnEdt->SetValue(ColumnsAllowed ? std::clamp(options.Columns, 0, 4) : 0);
  ColUpDnEdt->SetEnabled(ColumnsAllowed);
  HChkBx->SetChecked(options.HeadingLetters);
  // The recent languages first, then all; the instruction's own when missing.
  TLangManager& langs = LangManager();
  TStrings& items = *LangCmbBx->Items();
  for (int32_t id : langs.History()) items.AddObject(langs.LanguageName(id), TList::FromInt(id));
  HistoryCount = items.GetCount();
  const TStringList& all = langs.Languages();
  for (int32_t i = 0; i < all.GetCount(); ++i) items.AddObject(all.Get(i), all.GetObject(i));
  const auto language = static_cast<int32_t>(options.Language);
  if (items.IndexOfObject(TList::FromInt(language)) < 0) items.AddObject(langs.LanguageName(language), TList::FromInt(language));
  LangCmbBx->SetItemIndex(items.IndexOfObject(TList::FromInt(language)));

  for (TRadioButton* b : {IndentedBtn, RunInBtn}) b->OnClick = [this](TControl* s) { ControlChange(s); };
  for (TCheckBox* b : {AlignNumChkBx, HChkBx}) b->OnClick = [this](TControl* s) { ControlChange(s); };
  TabLeaderCmbBx->OnChange = [this](TControl* s) { ControlChange(s); };
  LangCmbBx->OnChange = [this](TControl* s) { ControlChange(s); };
  ColUpDnEdt->OnValueChanged = [this](TControl* s) { ControlChange(s); };
  ControlChange(nullptr);
  SetActiveControl(IndentedBtn);
}

void TIndexForm::ShowAuto() {
  if (showingAuto_ || ColUpDnEdt->Value() != 0 || !ColUpDnEdt->IsValid()) return;
  if (ColUpDnEdt->GetCaption() == kIndexAutoText) return;
  showingAuto_ = true;
  ColUpDnEdt->TrackText = false;
  ColUpDnEdt->SetCaption(kIndexAutoText);
  ColUpDnEdt->TrackText = true;
  showingAuto_ = false;
}

TIndexChoices TIndexForm::Choices() const {
  TIndexChoices c;
  c.RunIn = RunInBtn->Checked();
  c.RightAlign = AlignNumChkBx->Checked();
  const int32_t item = TabLeaderCmbBx->GetItemIndex();
  c.Leader = item >= 0 && item < 4 ? kIndexLeaderOfItem[item] : 1;
  c.ColumnsAllowed = ColumnsAllowed;
  c.Columns = ColumnsAllowed ? ColUpDnEdt->Value() : 0;
  c.Headings = HChkBx->Checked();
  c.Language = static_cast<uint32_t>(IndexLanguageAt(*LangCmbBx->Items(), LangCmbBx->GetItemIndex()));
  return c;
}

std::u16string TIndexForm::BuildFieldCode(bool preview) const {
  return BuildIndexFieldCode(Choices(), preview ? IndexActiveColumns() : 0);
}

void TIndexForm::ControlChange(TControl*) {
  if (showingAuto_) return;
  const bool indented = IndentedBtn->Checked();
  AlignNumChkBx->SetEnabled(indented);
  TabLeaderCmbBx->SetEnabled(indented && AlignNumChkBx->Checked());
  ShowAuto();
  if (ColUpDnEdt->IsValid()) RenderPreview();
}

void TIndexForm::RenderPreview() {
  if (PreviewBitmap.Width() == 0) {
    // The box's width less a scroll bar, 22 inches high.
    const int32_t width = PreviewBox->GetClientWidth() - win::kScrollBarSize;
    const int32_t height = MulDiv(kIndexPreviewHeight, std::max(1, ScreenPixelsPerInch()), 1440);
    PreviewImg->SetBounds(0, 0, std::max(1, width), height);
    PreviewBitmap.SetSize(std::max(1, width), height);
  }
  RenderIndexPreview(BuildFieldCode(true), PreviewBitmap);
  if (TControlScrollBar* bar = PreviewBox->VertScrollBar()) bar->SetPosition(0);
  PreviewImg->Invalidate();
}

bool TIndexForm::CanClose() {
  if (ColumnsAllowed && !ColUpDnEdt->IsValid()) {
    ColUpDnEdt->ReportInvalid();
    return false;
  }
  return true;
}

void TIndexForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteIndexDialog(std::u16string& instruction, bool columnsAllowed) {
  TIndexForm form(nullptr, instruction, columnsAllowed);
  if (form.ShowModal() != mrOk) return false;
  instruction = form.BuildFieldCode(false);
  return true;
}

}  // namespace qv
