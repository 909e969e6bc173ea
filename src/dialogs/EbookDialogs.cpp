/*
 * Builds and runs three modal forms for saving a document as an eBook: the main one with the
 * book's metadata, cover and options, and two smaller ones for page margins and for fonts that are
 * not to be embedded. The main form works on the caller's dialog record. Its text fields reach
 * that record only through GetMetadata, after Validate has passed, on OK or before a preview,
 * while a cover choice goes into the record at once. Check boxes and the fonts list write straight
 * to the global options when they change. The two smaller forms store their options only on OK.
 */
#include "dialogs/EbookDialogs.h"

#include <algorithm>

#include "dialogs/DialogParts.h"
#include "document/editing/PictureFiles.h"
#include "document/model/DocPictures.h"
#include "document/model/Handles.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/GdiCache.h"
#include "foundation/UiHelpers.h"
#include "document/model/FontManager.h"
#include "foundation/CompareText.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

using namespace dialog_parts;

// The position in this array is what EbookMargUnit stores, from 0 for "%" to 5 for "px", so a
// change of order would give stored margins another unit.
constexpr const char* kEbookMarginUnits[] = {"%", "in", "cm", "em", "pt", "px"};
constexpr const char* kEbookLoadCaption = "Load from file...";
constexpr TColorRef kEbookWindowText = 0x80000008;  // the system's window text colour

// Reads exactly count decimal digits from position from. Fails at the first character that is not
// a digit or lies past the end; value then holds only the digits read so far.
bool EbookDigits(const std::u16string& text, size_t from, size_t count, int32_t& value) {
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
    value = value * 10 + (text[i] - u'0');
  }
  return true;
}

// Stored fonts are one text with "||" between names.
std::vector<std::string> SplitEbookFonts(const std::string& stored) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= stored.size()) {
    const size_t bar = stored.find("||", start);
    const std::string name = stored.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    // Empty names are dropped, so "Arial||||Courier" gives two names and an empty text gives none.
    if (!name.empty()) names.push_back(name);
    if (bar == std::string::npos) break;
    start = bar + 2;
  }
  return names;
}

// The caption of a cover choice as the list shows it (line breaks as spaces).
std::string CoverCaptionText(std::string caption) {
  for (size_t at; (at = caption.find("\r\n")) != std::string::npos;) caption.replace(at, 2, " ");
  return caption;
}

}  // namespace

// Fills a year or a year and month up to a full date, then checks the result: "1995" becomes
// "1995-01-01" and "2002-05" becomes "2002-05-01". The length alone decides what is added, so
// "abcd" is extended too and refused afterwards by the digit check. An empty result means the date
// was refused.
std::u16string CompleteEbookDate(const std::u16string& date) {
  std::u16string full = date;
  if (full.size() == 4) full += u"-01-01";
  else if (full.size() == 7) full += u"-01";
  if (full.size() != 10 || full[4] != u'-' || full[7] != u'-') return {};
  int32_t year = 0, month = 0, day = 0;
  if (!EbookDigits(full, 0, 4, year) || !EbookDigits(full, 5, 2, month) || !EbookDigits(full, 8, 2, day)) return {};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return {};
  return full;
}

// ---- Save As eBook ----

TEbookForm::TEbookForm(TComponent* owner, TDoc& doc, IFormatDialogs::TEbookDialog& dialog, TEbookHooks hooks)
    : TStdDlgForm(owner), Doc(doc), Dialog(dialog), Hooks(std::move(hooks)) {
  SetCaption("Save As eBook");
  SetHelpContext(dialog.HelpContext ? dialog.HelpContext : 37610);
  // The cover row is as high as a thumbnail, so the height grows with it. The rows end with the
  // preview button, whose lower edge is at 461 plus the thumbnail size, 9 pixels above the bottom.
  SetClientSize(470, 470 + EbookThumbnailSize());
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  if (TDlgButton* ok = DlgButtons()->Button(dbOK)) ok->SetCaption(dialog.OkCaption.empty() ? "Save" : dialog.OkCaption);
  auto* note = new TLabel(this);
  note->SetAutoSize(false);
  note->SetCaption("Please specify basic information about your eBook.\rAll fields are optional except for the \"Book title\".");
  note->SetBounds(8, 8, 454, 30);
  note->SetParent(this);
  int32_t top = 44;
  // Places one labelled text row and moves top down by 26 for the next, so the order of the calls
  // below is the order on the form. Ten rows take top from 44 to 304.
  auto edit = [this, &top](const char* caption, const std::u16string& text, const char* hint = nullptr) {
    auto* e = PlaceControl<TEditW>(this, this, 130, top, 332, 21);
    e->SetTextW(text);
    if (hint) e->SetHint(hint);
    PlaceLabel(this, this, 8, top + 3, caption, e);
    top += 26;
    return e;
  };
  const TSaveDocAsEbook_Options& m = dialog.Meta;
  TitleEdt = edit("Book &title:", m.Title);
  AuthorEdt = edit("&Author:", m.Author);
  SubjectEdt = edit("&Subject:", m.Subject);
  DescriptionEdt = edit("&Description:", m.Description);
  PublisherEdt = edit("&Publisher:", m.Publisher);
  IdentifierEdt = edit("Ide&ntifier:", m.Identifier, "A unique identifier for the book, such as an ISBN");
  CoverageEdt = edit("&Coverage:", m.Coverage, "Scope of the publication");
  RightsEdt = edit("&Rights:", m.Rights, "A statement about rights");
  PriceEdt = edit("Pr&ice:", m.Price, "Example: USD 2.99");
  DateEdt = edit("Publication dat&e:", m.Date,
                 "Date as YYYY, YYYY-MM, or YYYY-MM-DD.\r\rExamples:\r1995\r2002-05\r2012-07-31");
  const int32_t thumb = EbookThumbnailSize();
  CoverCmbBx = PlaceList(this, this, 130, top, thumb + 24, {});
  CoverCmbBx->SetStyle(csOwnerDrawFixed);
  CoverCmbBx->SetItemHeight(thumb);
  CoverCmbBx->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
    DrawCover(index, rect);
  };
  PlaceLabel(this, this, 8, top + 3, "Co&ver image:", CoverCmbBx);
  top += thumb + 12;
  const TLoadSaveOptions& o = Options().LoadSave;
  MarginsChkBx = PlaceControl<TCheckBox>(this, this, 8, top, 200, 17, "Save page mar&gins");
  MarginsChkBx->SetChecked(o.EbookSaveMarg);
  MarginsBtn = PlaceControl<TButton>(this, this, 220, top - 3, 90, 23, "Set&up...");
  top += 28;
  FontsCmbBx = PlaceList(this, this, 130, top, 200, {"Don't save", "Save, but don't embed", "Save and embed"});
  PlaceLabel(this, this, 8, top + 3, "&Fonts:", FontsCmbBx);
  // The item index is the stored value itself: 0 not saved, 1 saved, 2 embedded. A larger stored
  // value is shown as 2.
  FontsCmbBx->SetItemIndex(std::min<int32_t>(o.EbookFntSave, 2));
  ExceptionsBtn = PlaceControl<TButton>(this, this, 340, top - 1, 100, 23, "E&xceptions...");
  top += 30;
  NotesChkBx = PlaceControl<TCheckBox>(this, this, 8, top, 300, 17, "Nu&mber notes continuously");
  NotesChkBx->SetChecked(o.EbookNoteContNum);
  top += 22;
  BracketsChkBx = PlaceControl<TCheckBox>(this, this, 8, top, 300, 17, "Enclose note references in curly &brackets");
  BracketsChkBx->SetChecked(o.EbookEncloseNoteRef);
  PreviewBtn = PlaceControl<TButton>(this, this, 8, 438 + EbookThumbnailSize(), 180, 23, "Previe&w in eBook Reader...");
  TitleEdt->Font().ApplyStyleBits(fsBold);
  FillCovers();
  // The two dependent buttons get their first state here, by the same rules as in MarginsClick and
  // FontsChange, whose handlers are not attached yet.
  MarginsBtn->SetEnabled(MarginsChkBx->Checked());
  ExceptionsBtn->SetVisible(FontsCmbBx->GetItemIndex() == 2);
  // Handlers are attached last, so that setting the first values above does not run them and write
  // to the options.
  CoverCmbBx->OnChange = [this](TControl* s) { CoverChange(s); };
  MarginsChkBx->OnClick = [this](TControl* s) { MarginsClick(s); };
  MarginsBtn->OnClick = [](TControl*) { ExecuteEbookMarginsDialog(); };
  FontsCmbBx->OnChange = [this](TControl* s) { FontsChange(s); };
  ExceptionsBtn->OnClick = [](TControl*) { ExecuteEbookEmbedDialog(); };
  // Stored at the click, not on OK.
  NotesChkBx->OnClick = [this](TControl*) { Options().LoadSave.EbookNoteContNum = NotesChkBx->Checked(); };
  BracketsChkBx->OnClick = [this](TControl*) { Options().LoadSave.EbookEncloseNoteRef = BracketsChkBx->Checked(); };
  PreviewBtn->OnClick = [this](TControl* s) { PreviewClick(s); };
  SetActiveControl(TitleEdt);
}

// Rebuilds the cover list from the dialog record. CoverCaptions holds "(None)", the pictures and,
// last, the load entry, which is left out of the loop and added under a one-line caption instead.
// updating_ keeps CoverChange from taking the new selection for a choice by the user.
void TEbookForm::FillCovers() {
  updating_ = true;
  TStrings& items = *CoverCmbBx->Items();
  items.Clear();
  // "(None)", the pictures, a file chosen earlier, then the entry that loads one.
  const size_t count = Dialog.CoverCaptions.size();
  // Written as i + 1 < count because count - 1 would wrap round for an empty list.
  for (size_t i = 0; i + 1 < count; ++i) items.Add(CoverCaptionText(Dialog.CoverCaptions[i]));
  if (!Dialog.CoverFile.empty()) items.Add(Dialog.CoverFile);
  items.Add(kEbookLoadCaption);
  // A chosen file outranks CoverIndex and stands just before the load entry. With four captions
  // and a file there are five items, and 5 - 2 = 3 is the file. The clamp below keeps the
  // selection off the load entry as long as there is another one.
  const int32_t selected = !Dialog.CoverFile.empty() ? items.GetCount() - 2 : Dialog.CoverIndex;
  CoverCmbBx->SetItemIndex(std::clamp(selected, 0, std::max(0, items.GetCount() - 2)));
  updating_ = false;
}

// Gives 62 where ScaleForDpi leaves 66 unchanged, and never less than 16.
int32_t EbookThumbnailSize() { return std::max(16, ScaleForDpi(66) - 4); }

// Renders the picture to fit a square of box pixels; null when there is no object or a size is not
// positive. The smaller of the two ratios is used so that both sides fit: 256 by 128 in a box of
// 64 gives 0.25 and so 64 by 32. Smaller pictures are enlarged by the same rule. A very thin one,
// such as 1000 by 4, would come out 0 high and is held at 1.
std::unique_ptr<TBitmap> CoverThumbnail(TDocObject* object, int32_t box) {
  int32_t width = 0, height = 0;
  if (object) object->DisplaySize(width, height);
  if (!object || width <= 0 || height <= 0 || box <= 0) return nullptr;
  const double scale = std::min(static_cast<double>(box) / width, static_cast<double>(box) / height);
  return object->Image().RenderBitmap(std::max(1, static_cast<int32_t>(width * scale)),
                                      std::max(1, static_cast<int32_t>(height * scale)));
}

// Draws one cover entry, as a thumbnail if there is one and otherwise as centred text. Index 0 is
// "(None)", the pictures follow, a chosen file is at count - 2 and the load entry is last.
// Thumbnails are made when an entry is first drawn and kept in thumbnails_ under its index.
void TEbookForm::DrawCover(int32_t index, const TRect& rect) {
  // Every entry stands on the window colour, also the highlighted one: its text is drawn in
  // the window's text colour (the highlight's white would vanish on it).
  TCanvas& canvas = CoverCmbBx->Canvas();
  canvas.Brush().ApplyColor(clWindow);
  canvas.Font().ApplyColor(kEbookWindowText);
  canvas.FillRectangle(rect);
  const int32_t count = CoverCmbBx->Items()->GetCount();
  if (index < 0 || index >= count) return;
  const int32_t size = EbookThumbnailSize();
  const int32_t fileEntry = Dialog.CoverFile.empty() ? -1 : count - 2;
  const int32_t picture = index - 1;  // into Dialog.Covers
  std::unique_ptr<TBitmap>& thumb = thumbnails_[index];
  if (!thumb && index != 0 && index != count - 1) {
    // A picture scaled to fit the square less a margin, keeping its proportions; a picture
    // file is loaded as a document picture of a scratch document for it.
    std::unique_ptr<TDoc> scratch;
    TDocObject* object = index != fileEntry && picture >= 0 && picture < static_cast<int32_t>(Dialog.Covers.size())
                             ? Dialog.Covers[static_cast<size_t>(picture)].Object
                             : nullptr;
    if (index == fileEntry) {
      // scratch is declared outside this block because the loaded object has to stay alive until
      // CoverThumbnail has rendered it.
      scratch = std::make_unique<TDoc>(true);
      object = LoadPictureFile(*scratch, Dialog.CoverFile, kPictureDetect, kPictureQuiet);
    }
    thumb = CoverThumbnail(object, std::max(1, size - 4));
  }
  if (thumb && thumb->WidthValue() > 0) {
    canvas.DrawGraphic(rect.Left + (rect.Width() - thumb->WidthValue()) / 2,
                       rect.Top + (rect.Height() - thumb->HeightValue()) / 2, thumb.get());
    return;
  }
  // The text entries (and a picture that cannot be shown): their lines centred.
  std::string text = CoverCmbBx->Items()->Get(index);
  // The list item has the one-line caption, while the dialog's own caption may hold line breaks,
  // which are split into lines below.
  if (index == count - 1 && !Dialog.CoverCaptions.empty()) text = Dialog.CoverCaptions.back();
  // The item holds the full path; only the file name is drawn.
  if (index == fileEntry) text = ExtractFileNamePart(Dialog.CoverFile);
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find("\r\n", start);
    // At least one line is added, even for an empty text.
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  const int32_t line = std::max(1, canvas.LineHeight());
  // Centres the block of lines: two lines of 13 in a height of 62 start 18 below the top.
  int32_t y = rect.Top + (rect.Height() - line * static_cast<int32_t>(lines.size())) / 2;
  canvas.Brush().ApplyStyle(bsClear);
  for (const std::string& l : lines) {
    canvas.TextOutAnsi(rect.Left + (rect.Width() - canvas.MeasureTextWidth(l)) / 2, y, l);
    y += line;
  }
}

void TEbookForm::CoverChange(TControl*) {
  // Set while FillCovers changes the list.
  if (updating_) return;
  const int32_t index = CoverCmbBx->GetItemIndex();
  const int32_t last = CoverCmbBx->Items()->GetCount() - 1;
  const int32_t pictures = static_cast<int32_t>(Dialog.CoverCaptions.size()) - 1;  // "(None)" and the pictures
  // Has to be tested before the check against pictures below: with four captions and no file, the
  // load entry's index is 3, and pictures is 3 as well.
  if (index == last) {
    // The entry that loads a picture: the current choice stays selected unless one is chosen.
    FillCovers();
    std::string file;
    // The picture dialog may make its folder the current one: the program's stays.
    PushCurrentFolder();
    // A missing hook, a cancelled choice and an empty file name all count as nothing chosen.
    const bool chosen = Hooks.ChoosePicture && Hooks.ChoosePicture(file) && !file.empty();
    PopCurrentFolder();
    if (!chosen) return;
    Dialog.CoverFile = file;
    // Another file takes the same index as the one before it, so a kept thumbnail would still show
    // the old picture.
    thumbnails_.clear();
    FillCovers();
    return;
  }
  if (index >= pictures) return;  // the file entry: stays the choice
  // The file has to be cleared, since FillCovers would otherwise select it again in place of
  // CoverIndex. The refill also takes its entry out of the list.
  Dialog.CoverFile.clear();
  Dialog.CoverIndex = index;
  FillCovers();
}

void TEbookForm::MarginsClick(TControl*) {
  Options().LoadSave.EbookSaveMarg = MarginsChkBx->Checked();
  MarginsBtn->SetEnabled(MarginsChkBx->Checked());
}

void TEbookForm::FontsChange(TControl*) {
  const int32_t index = FontsCmbBx->GetItemIndex();
  // Without a selection the index is -1; the stored setting then stays and the exceptions button
  // is hidden.
  if (index >= 0) Options().LoadSave.EbookFntSave = static_cast<uint8_t>(index);
  ExceptionsBtn->SetVisible(index == 2);
}

// Checks title, date and cover file in that order and stops at the first failure, with the focus
// moved to the control concerned where it can take it.
bool TEbookForm::Validate() {
  auto refuse = [](TWinControl* control, const std::string& text, bool error) {
    if (control && control->CanFocus()) control->SetFocus();
    if (error)
      ShowError(text);
    else
      ShowInformation(text);
    return false;
  };
  if (TitleEdt->GetTextW().empty()) return refuse(TitleEdt, kEbookNoTitle, false);
  const std::u16string date = DateEdt->GetTextW();
  if (!date.empty()) {
    const std::u16string full = CompleteEbookDate(date);
    if (full.empty()) return refuse(DateEdt, kEbookBadDate, false);
    // The completed date goes back into the field, so GetMetadata has to run after this to pick it
    // up.
    DateEdt->SetTextW(full);
  }
  // The file may have gone since it was chosen, so it is looked for again.
  if (!Dialog.CoverFile.empty() && !FileExistsPlain(Dialog.CoverFile))
    return refuse(CoverCmbBx, FormatText("Cannot open file \"%s\".", {Dialog.CoverFile}), true);
  return true;
}

void TEbookForm::GetMetadata(TSaveDocAsEbook_Options& m) {
  m.Title = TitleEdt->GetTextW();
  m.Author = AuthorEdt->GetTextW();
  m.Subject = SubjectEdt->GetTextW();
  m.Description = DescriptionEdt->GetTextW();
  m.Publisher = PublisherEdt->GetTextW();
  m.Identifier = IdentifierEdt->GetTextW();
  m.Coverage = CoverageEdt->GetTextW();
  m.Rights = RightsEdt->GetTextW();
  m.Price = PriceEdt->GetTextW();
  m.Date = DateEdt->GetTextW();
}

void TEbookForm::PreviewClick(TControl*) {
  if (!Validate()) return;
  // The preview reads the fields through the dialog record, so they are copied there first, just
  // as on OK.
  GetMetadata(Dialog.Meta);
  // The same message covers a missing hook and a preview that reports failure.
  if (!Hooks.Preview || !Hooks.Preview(Doc, Dialog)) ShowInformation(kEbookNoReader);
}

void TEbookForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender)) {
    if (!Validate()) {
      // Clears the result and skips the base handler, so that the form stays open for correction.
      SetModalResult(mrNone);
      return;
    }
    GetMetadata(Dialog.Meta);
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteEbookDialog(TDoc& doc, IFormatDialogs::TEbookDialog& dialog, const TEbookHooks& hooks) {
  TEbookForm form(nullptr, doc, dialog, hooks);
  return form.ShowModal() == mrOk;
}

// ---- Page margins ----

TEbookPgMargForm::TEbookPgMargForm(TComponent* owner) : TStdDlgForm(owner) {
  SetCaption("Page margins");
  SetClientSize(260, 150);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  const TLoadSaveOptions& o = Options().LoadSave;
  auto edit = [this](int32_t left, int32_t top, const char* caption, const std::string& value) {
    auto* e = PlaceControl<TEdit>(this, this, left + 50, top, 60, 21);
    // Margins are stored with a point and shown with the local decimal separator; CanClose turns a
    // comma back into a point.
    e->SetCaption(LocalizeDecimalSeparator(value));
    PlaceLabel(this, this, left, top + 3, caption, e);
    return e;
  };
  TopEdt = edit(70, 8, "&Top:", o.EbookMargT);
  LeftEdt = edit(8, 36, "&Left:", o.EbookMargL);
  UnitsCmbBx = PlaceList(this, this, 190, 36, 60, {});
  for (const char* unit : kEbookMarginUnits) UnitsCmbBx->Items()->Add(unit);
  UnitsCmbBx->SetItemIndex(std::min<int32_t>(o.EbookMargUnit, 5));
  PlaceLabel(this, this, 190, 18, "&Units:", UnitsCmbBx);
  RightEdt = edit(8, 64, "&Right:", o.EbookMargR);
  BottomEdt = edit(70, 92, "&Bottom:", o.EbookMargB);
  SetActiveControl(TopEdt);
}

// Checks all four margins before it stores the first one, so a refused entry leaves the options as
// they were. Zero is accepted, negative numbers are not.
bool TEbookPgMargForm::CanClose() {
  for (TEdit* e : {TopEdt, LeftEdt, RightEdt, BottomEdt}) {
    long double value = 0;
    if (!TextToFloatValue(e->GetCaption(), value) || value < 0) {
      if (e->CanFocus()) e->SetFocus();
      ShowWarning(kInvalidNumber);
      return false;
    }
  }
  TLoadSaveOptions& o = Options().LoadSave;
  auto stored = [](TEdit* e) {
    std::string text = e->GetCaption();
    // "1,5" is stored as "1.5", which keeps the setting independent of the local separator.
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
  };
  // No selection, index -1, is stored as 0, the "%" unit.
  o.EbookMargUnit = static_cast<uint8_t>(std::max(0, UnitsCmbBx->GetItemIndex()));
  o.EbookMargT = stored(TopEdt);
  o.EbookMargL = stored(LeftEdt);
  o.EbookMargR = stored(RightEdt);
  o.EbookMargB = stored(BottomEdt);
  return true;
}

void TEbookPgMargForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteEbookMarginsDialog() {
  TEbookPgMargForm form(nullptr);
  return form.ShowModal() == mrOk;
}

// ---- Font Embedding Exceptions ----

TEbookEmbedForm::TEbookEmbedForm(TComponent* owner, const std::vector<std::string>& fonts) : TStdDlgForm(owner) {
  SetCaption("Font Embedding Exceptions");
  SetClientSize(300, 320);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  FontsLstBx = PlaceControl<TCheckListBox>(this, this, 8, 40, 284, 240);
  auto* label = new TLabel(this);
  label->SetAutoSize(false);
  label->SetCaption("Check the boxes for the &fonts that should never be embedded in your eBooks:");
  label->SetBounds(8, 6, 284, 30);
  label->SetFocusControl(FontsLstBx);
  label->SetParent(this);
  // The installed fonts and the stored exceptions that are not installed, sorted.
  const std::vector<std::string> stored = SplitEbookFonts(Options().LoadSave.EbookFntEmbedEx);
  std::vector<std::string> all = fonts;
  for (const std::string& name : stored)
    if (std::find(all.begin(), all.end(), name) == all.end()) all.push_back(name);
  std::sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) { return CompareTextFolded(a, b) < 0; });
  // Removes exact repeats that the sort has put side by side; names that differ only in case both
  // stay.
  all.erase(std::unique(all.begin(), all.end()), all.end());
  for (size_t i = 0; i < all.size(); ++i) {
    FontsLstBx->Items()->Add(all[i]);
    if (std::find(stored.begin(), stored.end(), all[i]) != stored.end())
      FontsLstBx->SetState(static_cast<int32_t>(i), cbChecked);
  }
}

// Joins the checked names in the form SplitEbookFonts reads, such as "Arial||Courier"; with none
// checked the text is empty.
std::string TEbookEmbedForm::CheckedFonts() {
  std::string text;
  for (int32_t i = 0; i < FontsLstBx->Items()->GetCount(); ++i)
    if (FontsLstBx->Checked(i)) text += (text.empty() ? "" : "||") + FontsLstBx->Items()->Get(i);
  return text;
}

bool ExecuteEbookEmbedDialog() {
  TStringList families;
  // Without a font manager the form still opens and lists only the stored exceptions.
  if (TFontManager* fonts = FontManager()) fonts->FillFontNameList(families, false);
  std::vector<std::string> names;
  for (int32_t i = 0; i < families.GetCount(); ++i) names.push_back(families.Get(i));
  TEbookEmbedForm form(nullptr, names);
  if (form.ShowModal() != mrOk) return false;
  Options().LoadSave.EbookFntEmbedEx = form.CheckedFonts();
  return true;
}

}  // namespace qv
