/*
 * Runs a modal form that gathers source types, folders and a destination format, then loads and
 * saves the matching documents one after another. RunBatchConversion drives the sequence:
 * CheckFolders repairs the folders, ShowModal runs the form, and Convert does the work. Convert
 * takes its list from Files, which CanClose fills when OK is pressed, so it relies on a confirmed
 * dialog. The caller reaches the rest of the program through Hooks, whose members may be left
 * empty because they are tested before use.
 */
#include "dialogs/BatchConversion.h"

#include <algorithm>
#include <memory>

#include "dialogs/DialogParts.h"
#include "document/content/ListNumbering.h"
#include "document/layout/Pagination.h"
#include "document/model/DocFlags.h"
#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "formats/rtf/Encrypt.h"
#include "formats/rtf/FormatServices.h"
#include "formats/rtf/LoadContext.h"
#include "formats/rtf/SaveCommands.h"
#include "formats/rtf/Writer.h"
#include "formats/web/Ebook.h"
#include "foundation/CodePages.h"
#include "foundation/DateTime.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogBuild.h"

namespace qv {

// The order is that of the format box, whose item index is used directly as an index here. The
// name is also what the options store, so renaming an entry makes a stored choice fall back to the
// first one.
const TBatchFormat kBatchFormats[6] = {{"RTF", fcRtf}, {"DOC", fcDoc},       {"DOCX", fcDocx},
                                       {"COD", 4},     {"TXT", fcPlainText}, {"EPUB", kBatchEpub}};

namespace {

using namespace dialog_parts;

constexpr int32_t kBatchHelpContext = 37620;
// Parallel to kBatchPatterns: check box i selects pattern i. These are source types and do not
// line up with kBatchFormats: index 3 is ODT here but COD there, and EPUB can only be a
// destination.
constexpr const char* kBatchTypeNames[6] = {"RTF", "DOC", "DOCX", "ODT", "COD", "TXT"};
constexpr const char* kBatchPatterns[6] = {"*.rtf", "*.doc", "*.docx", "*.odt", "*.cod", "*.txt"};

// An empty folder stays empty, because adding the slash would turn it into the root folder.
std::string WithTrailingSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Changes only ASCII letters, so the result does not depend on the locale: "DOCX" gives "docx".
std::string LowerBatchName(const char* name) {
  std::string text = name;
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

TBatConvForm* gBatchForm = nullptr;

}  // namespace

std::vector<std::string> ListBatchFiles(const std::string& folder, const std::vector<std::string>& patterns,
                                        bool subfolders) {
  std::vector<std::string> files;
  for (const std::string& pattern : patterns) {
    if (subfolders) {
      TStringList found;
      FindFilesInto(folder, pattern, found, false);
      for (int32_t i = 0; i < found.GetCount(); ++i) files.push_back(found.Get(i));
      continue;
    }
    TFileSearchRec rec;
    // A result of 0 means rec holds a match. It gives only the file name, so the folder is put in
    // front to get the same kind of path as the sub-folder search.
    for (int rc = StartFileSearch(WithTrailingSlash(folder) + pattern, 0, rec); rc == 0; rc = ContinueFileSearch(rec))
      files.push_back(WithTrailingSlash(folder) + rec.Name);
    EndFileSearch(rec);
  }
  // unique drops only neighbouring repeats, so the sort must come first. With it, a file found
  // through two patterns is converted once.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

// With source "/in", destination "/out" and format "DOCX", "/in/a/b.doc" loses the prefix "/in/"
// and becomes "/out/a/b.docx". The slash belongs to the compared prefix so that "/in2/b.doc" does
// not count as lying below "/in". A file outside the source folder keeps only its name.
std::string BatchDestination(const std::string& file, const std::string& sourceFolder, const std::string& destFolder,
                             const char* formatName) {
  const std::string source = WithTrailingSlash(sourceFolder);
  std::string relative = file.compare(0, source.size(), source) == 0 ? file.substr(source.size()) : ExtractFileNamePart(file);
  return ReplaceFileExt(WithTrailingSlash(destFolder) + relative, "." + LowerBatchName(formatName));
}

TBatConvForm::TBatConvForm(TComponent* owner, TBatchHooks hooks) : TStdDlgForm(owner), Hooks(std::move(hooks)) {
  SetCaption("Batch Conversion");
  SetHelpContext(kBatchHelpContext);
  SetClientSize(430, 250);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  PlaceLabel(this, this, 8, 8, "Convert all documents of the following types:");
  for (int32_t i = 0; i < 6; ++i) {
    TypeChkBx[i] = PlaceControl<TCheckBox>(this, this, 8 + i * 68, 28, 64, 17, kBatchTypeNames[i]);
    TypeChkBx[i]->Tag = i + 1;
  }
  SourceEdt = PlaceControl<TEdit>(this, this, 90, 54, 240, 21);
  // Read-only, so the user changes the folder only through the Browse button.
  SourceEdt->SetReadOnly(true);
  PlaceLabel(this, this, 8, 57, "from folder:", SourceEdt);
  SourceBtn = PlaceControl<TButton>(this, this, 336, 53, 86, 23, "Browse...");
  SubFldrsChkBx = PlaceControl<TCheckBox>(this, this, 90, 82, 240, 17, "include subfolders");
  FormatCmbBx = PlaceList(this, this, 90, 108, 100, {});
  for (const TBatchFormat& f : kBatchFormats) FormatCmbBx->Items()->Add(f.Name);
  PlaceLabel(this, this, 8, 111, "to the", FormatCmbBx);
  PlaceLabel(this, this, 198, 111, "format, and put converted files");
  DestEdt = PlaceControl<TEdit>(this, this, 90, 136, 240, 21);
  DestEdt->SetReadOnly(true);
  PlaceLabel(this, this, 8, 139, "to folder:", DestEdt);
  DestBtn = PlaceControl<TButton>(this, this, 336, 135, 86, 23, "Browse...");
  // 1. The first showing: the current folder, the options, the documents folder.
  const TLoadSaveOptions& o = Options().LoadSave;
  SourceEdt->SetCaption(CurrentFolder());
  SubFldrsChkBx->SetChecked(o.BatConv_InclSubFldrs);
  // Stays 0 (RTF) when the stored name matches no entry.
  int32_t format = 0;
  for (int32_t i = 0; i < 6; ++i)
    if (o.BatConv_DestFmt == kBatchFormats[i].Name) format = i;
  FormatCmbBx->SetItemIndex(format);
  DestEdt->SetCaption(DefaultDocumentFolder(Options()));
  SourceBtn->OnClick = [this](TControl*) {
    // The edit's folder is the browser's starting point and receives the choice; the edit changes
    // only when the hook returns true. Hooks is read at the click, so hooks replaced after
    // construction take effect.
    std::string folder = SourceEdt->GetCaption();
    if (Hooks.BrowseForFolder && Hooks.BrowseForFolder("Choose a folder with documents to convert:", folder))
      SourceEdt->SetCaption(folder);
  };
  DestBtn->OnClick = [this](TControl*) {
    std::string folder = DestEdt->GetCaption();
    if (Hooks.BrowseForFolder && Hooks.BrowseForFolder("Choose a folder to save converted documents to:", folder))
      DestEdt->SetCaption(folder);
  };
}

// The form outlives a single run, so a folder shown earlier may have been removed since. Each
// folder is tested separately, and one that still exists keeps the user's choice.
void TBatConvForm::CheckFolders() {
  if (!FolderExists(SourceEdt->GetCaption())) SourceEdt->SetCaption(CurrentFolder());
  if (!FolderExists(DestEdt->GetCaption())) DestEdt->SetCaption(DefaultDocumentFolder(Options()));
}

// Besides checking, this rebuilds Files from the current choices on each confirmation that has at
// least one type checked. The type check comes first, so no search is made without patterns.
bool TBatConvForm::CanClose() {
  std::vector<std::string> patterns;
  for (int32_t i = 0; i < 6; ++i)
    if (TypeChkBx[i]->Checked()) patterns.push_back(kBatchPatterns[i]);
  if (patterns.empty()) {
    ShowInformation(kBatchNoType);
    return false;
  }
  Files = ListBatchFiles(SourceEdt->GetCaption(), patterns, SubFldrsChkBx->Checked());
  if (Files.empty()) {
    ShowInformation(kBatchNoFiles);
    return false;
  }
  return true;
}

void TBatConvForm::DlgButtonClick(TControl* sender) {
  // CanClose runs only for the OK button, so cancelling needs neither a type nor matching files.
  // On refusal the result is reset and the inherited handling is skipped, which leaves the dialog
  // open for another try.
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

// Stops at the first document that cannot be loaded or saved, or when the password request is
// declined; documents converted before that stay. Skipped files do not make the result false.
bool TBatConvForm::Convert() {
  TLoadSaveOptions& o = Options().LoadSave;
  // The clamp turns an index of -1 (nothing selected) into the first format and keeps the table
  // access in range.
  const TBatchFormat& format = kBatchFormats[std::clamp(FormatCmbBx->GetItemIndex(), 0, 5)];
  o.BatConv_InclSubFldrs = SubFldrsChkBx->Checked();
  o.BatConv_DestFmt = format.Name;
  const std::string source = WithTrailingSlash(SourceEdt->GetCaption());
  const std::string dest = WithTrailingSlash(DestEdt->GetCaption());
  if (Hooks.SetRunning) Hooks.SetRunning(true);
  TSecretBytes scrambled;  // the COD password, asked once for the batch
  bool passwordAsked = false, complete = true;
  const int32_t count = static_cast<int32_t>(Files.size());
  for (int32_t n = 0; n < count; ++n) {
    const std::string& file = Files[static_cast<size_t>(n)];
    if (!FileExistsPlain(file)) continue;  // gone since the list was made
    const std::string target = BatchDestination(file, source, dest, format.Name);
    // Happens, for example, when RTF files are converted to RTF with the same source and
    // destination folder.
    if (target == file) continue;  // a file is never its own destination
    // The number is the position in the list, and skipped files count too, so the display can jump
    // from 1 of 5 to 3 of 5.
    if (Hooks.ShowStatus)
      Hooks.ShowStatus(FormatText("Converting document %d of %d (%s) ...", {n + 1, count, ExtractFileNamePart(file)}));
    // The document, loaded without a window in the quiet mode of batch work.
    auto doc = std::make_unique<TDoc>(true);
    doc->SetFlag(dfQuiet, true);
    IDocumentIO* io = DocumentIO();
    if (!io || !io->LoadFile(*doc, file, kFormatDetect)) {
      complete = false;
      break;
    }
    CloseFile(*doc);
    RenumberLists(*doc);
    // The relative path may name sub-folders that do not exist yet below the destination. They are
    // made only after a successful load, so an unreadable document leaves no new folder.
    ForceFolders(ExtractFilePathPart(target));
    bool saved = false;
    // The e-book has its own writer, and its code -1 never reaches the document's FormatCode.
    if (format.Code == kBatchEpub) {
      TSaveDocAsEbook_Options meta;
      meta.Title = doc->Properties.Title;
      // Without a title the target's bare name serves: "/out/a/b.epub" gives "b".
      if (meta.Title.empty()) meta.Title = SystemToWide(ReplaceFileExt(ExtractFileNamePart(target), ""));
      meta.Author = SystemToWide(doc->Properties.Author.empty() ? OptionsHolder().Environment().UserName
                                                                     : doc->Properties.Author);
      meta.Subject = doc->Properties.Subject;
      meta.Description = doc->Properties.Comments;
      // The first 10 characters of the ISO text are the date, as in "2001-02-03"; the time is cut
      // off.
      meta.Date = Utf8ToWide(IsoDateTimeText(CurrentDateTime()).substr(0, 10));
      PaginateAll(*doc);
      saved = WriteEbook(*doc, target, meta);
      if (saved) RunKindlegen(target);
    } else {
      if (format.Code == 4) {
        // Asked only when the first document has been loaded, so a batch whose files are all
        // skipped shows no password dialog.
        if (!passwordAsked) {
          TSecretBytes plain;
          if (!FormatDialogs().AskPasswordForSaving(plain)) {
            complete = false;
            break;
          }
          // Only the encrypted form lives on between documents; plain ends with this block, and
          // the password is decrypted again for each document.
          scrambled = EncryptionManager().EncryptText(plain.Span());
          passwordAsked = true;
        }
        doc->Password = EncryptionManager().DecryptText(scrambled.Span());
      }
      doc->FormatCode = format.Code;
      saved = SaveAs(*doc, target, false) == srSaved;
    }
    if (!saved) {
      complete = false;
      break;
    }
  }
  // Failures leave the loop with break rather than return, so the running flag and the status text
  // are also reset after a stopped batch.
  if (Hooks.SetRunning) Hooks.SetRunning(false);
  if (Hooks.Refresh) Hooks.Refresh();
  if (Hooks.ShowStatus) Hooks.ShowStatus(std::string());
  return complete;
}

void RunBatchConversion(const TBatchHooks& hooks) {
  if (!gBatchForm) gBatchForm = new TBatConvForm(nullptr, hooks);
  // The constructor receives hooks only when the form is made; a later call must replace them, or
  // the form would go on using those of the first call.
  gBatchForm->Hooks = hooks;
  gBatchForm->CheckFolders();
  if (gBatchForm->ShowModal() != mrOk) return;
  gBatchForm->Convert();
}

// The form was made without an owner, so it must be deleted here. Clearing the pointer lets a
// repeated call do nothing and a later run build a new form.
void FreeBatchConversionForm() {
  delete gBatchForm;
  gBatchForm = nullptr;
}

}  // namespace qv
