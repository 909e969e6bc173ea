// Templates: the templates folder, the two built-in templates kept as resources, the template
// of each format and loading a template as a hidden document.
#include <memory>

#include "document/model/DocFlags.h"
#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "formats/rtf/LoadContext.h"
#include "formats/rtf/SaveCommands.h"
#include "foundation/Constant.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Resources.h"
#include "shell/DocDispatcher.h"
#include "shell/EditFileCommands.h"
#include "shell/FileDialogs.h"
#include "shell/MainForm.h"

namespace qv {

// Finds, creates, lists and loads the document templates kept in one folder. A name picked for a
// format goes to LoadTemplate, which tries the documents already open, then the file in the
// folder, then a resource built into the program. ApplyToDefaultTemplate runs a change over the
// document loaded that way and saves it. The chooser gives back names relative to the folder, the
// form in which LoadTemplate joins them to it again.
const char* const kNormalTemplate = "Normal.rtf";
const char* const kPlainTemplate = "Plain.rtf";
const char* const kClipBankTemplate = "Ravovi Rora.rtf";

namespace {

constexpr const char* kTemplateResourceType = "DOCTEMPLATE";

std::string QuotedNameMessage(const char* head, const std::string& name) {
  return std::string(head) + "\"" + name + "\".";
}

}  // namespace

// The result ends in a slash. Callers append a file name directly, and the prefix tests rely on
// it: without the slash a sibling folder such as "Templates2" would match too.
std::string TemplatesFolderPath() {
  std::string folder = ProgramFolder(4);
  AddTrailingBackslash(folder);
  return folder + "Templates/";
}

// Success is judged by looking for the folder afterwards, so one that already existed counts as
// well.
bool EnsureTemplatesFolder() {
  const std::string folder = TemplatesFolderPath();
  ForceFolders(folder);
  return FolderExists(folder);
}

// An empty setting falls back to a built-in name: dfTXT with no Template_TXT gives "Plain.rtf". A
// format without a case of its own shares the RTF setting.
std::string TemplateNameForFormat(int32_t format) {
  const TDefDocTemplates& t = Options().General.DefDocTemplates;
  auto pick = [](const std::string& name, const char* fallback) {
    return name.empty() ? std::string(fallback) : name;
  };
  switch (format) {
    case dfDOC:
      return pick(t.Template_DOC, kNormalTemplate);
    case dfDOCX:
      return pick(t.Template_DOCX, kNormalTemplate);
    case dfCOD:
      return pick(t.Template_COD, kNormalTemplate);
    case dfTXT:
      return pick(t.Template_TXT, kPlainTemplate);
    default:
      return pick(t.Template_RTF, kNormalTemplate);
  }
}

void TDocDispatcher::WriteMissingTemplates() {
  // The switch is tested first, so when it is present not even the folder is created.
  if (SwitchPresent(swDontSaveSettings) || !EnsureTemplatesFolder()) return;
  const std::string folder = TemplatesFolderPath();
  const struct {
    const char* File;
    const char* Resource;
  } kFiles[] = {{kNormalTemplate, "NORMAL"}, {kPlainTemplate, "PLAIN"}, {kClipBankTemplate, "NORMAL"}};
  for (const auto& file : kFiles) {
    const std::string path = folder + file.File;
    // An existing file (or anything else of that name) is never overwritten.
    if (FileExistsPlain(path) || FolderExists(path)) continue;
    SaveResourceToFile(file.Resource, kTemplateResourceType, path);
  }
}

// Compares the text of the paths, case included, so the name must be a full path. Files in
// subfolders count as inside.
bool TDocDispatcher::IsInTemplatesFolder(const std::string& name) const {
  const std::string folder = TemplatesFolderPath();
  if (ExtractFilePathPart(name).size() < folder.size()) return false;
  return name.compare(0, folder.size(), folder) == 0;
}

// The clip bank's template is not counted here, which is why LoadTemplate tests for it separately.
bool TDocDispatcher::IsBuiltInTemplatePath(const std::string& fullName) const {
  const std::string folder = TemplatesFolderPath();
  return fullName == folder + kNormalTemplate || fullName == folder + kPlainTemplate;
}

void TDocDispatcher::ListTemplates(TStrings& list) {
  list.Clear();
  const std::string folder = TemplatesFolderPath();
  for (const char* pattern : {"*.rtf", "*.doc", "*.docx", "*.cod", "*.wri", "*.txt"})
    FindFilesInto(folder, pattern, list, false);
  // The built-in templates are listed even when their files are missing, because LoadTemplate can
  // still supply them from the resources.
  for (const char* builtIn : {kNormalTemplate, kPlainTemplate})
    if (list.IndexOf(folder + builtIn) < 0) list.Add(folder + builtIn);
}

// ListTemplates empties the list, so it has to run before the open documents are added. A template
// that is open is not listed twice.
void TDocDispatcher::ListTemplatesAndDocuments(TStrings& list) {
  ListTemplates(list);
  for (TDoc* doc : Documents)
    if (list.IndexOf(doc->FileName) < 0) list.Add(doc->FileName);
}

// Only the file part of the name selects the resource, ignoring case. For another name the bytes
// stay empty and are still handed to the loader, whose answer is returned. The document takes the
// full given name whether or not the load worked.
bool TDocDispatcher::LoadBuiltInTemplate(const std::string& name, TDoc& doc) {
  const std::string file = ExtractFileNamePart(name);
  std::string bytes;
  const char* resource = SameTextNoCase(file, kNormalTemplate)  ? "NORMAL"
                         : SameTextNoCase(file, kPlainTemplate) ? "PLAIN"
                                                                : nullptr;
  if (resource) {
    const TResourceBytes data = ResourceData(resource, kTemplateResourceType);
    if (data.Data) bytes.assign(reinterpret_cast<const char*>(data.Data), static_cast<size_t>(data.Size));
  }
  IDocumentIO* io = DocumentIO();
  const bool loaded = io && io->LoadFromMemory(doc, bytes);
  doc.FileName = name;
  return loaded;
}

// Returns either a document that was already open or a new one that the caller must free;
// ApplyToDefaultTemplate tells them apart with Holds. The result is nullptr only when the built-in
// resource cannot be loaded either.
TDoc* TDocDispatcher::LoadTemplate(const std::string& given) {
  SetFlag(dsLoadingTemplate, true);
  // Clears the flag on every way out, including the early returns for a document already open.
  struct TClear {
    TDocDispatcher& D;
    ~TClear() { D.SetFlag(dsLoadingTemplate, false); }
  } clear{*this};
  const std::string name = given.empty() ? std::string(kNormalTemplate) : given;
  if (TDoc* open = FindDocument(name, false)) return open;
  const std::string full = TemplatesFolderPath() + name;
  if (TDoc* open = FindDocument(full, false)) return open;
  std::unique_ptr<TDoc> doc;
  const bool exists = FileExistsPlain(full);
  if (exists) {
    doc = std::make_unique<TDoc>(true);
    doc->SetFlag(dfQuiet, true);
    doc->SetFlag(dfFinalParMark, true);
    IDocumentIO* io = DocumentIO();
    // A failed load discards the partly filled document, so the fallback below starts with a fresh
    // one.
    if (!io || !io->LoadFile(*doc, full, kFormatDetect)) doc.reset();
  } else if (!IsBuiltInTemplatePath(full) && full != TemplatesFolderPath() + kClipBankTemplate) {
    // The clip bank's template is written from the built-in Normal template like the two
    // built-in ones, so its missing file is no error either: the resource stands in for it
    // (the window's first refresh asks the clip bank before the start-up writes the folder).
    ShowError(QuotedNameMessage("Cannot open file ", full));
  }
  if (!doc) {
    doc = std::make_unique<TDoc>(true);
    doc->SetFlag(dfQuiet, true);
    doc->SetFlag(dfFinalParMark, true);
    // Plain.rtf is replaced by its own resource, any other name by Normal. For a missing
    // "Letter.rtf" the error is shown, and the document returned carries the path of Normal.rtf.
    const std::string builtIn = IsBuiltInTemplatePath(full) ? full : TemplatesFolderPath() + kNormalTemplate;
    if (!LoadBuiltInTemplate(builtIn, *doc)) return nullptr;
  }
  return doc.release();
}

void TDocDispatcher::ApplyToDefaultTemplate(const std::string& question,
                                            const std::function<void(TDoc&)>& apply) {
  const std::string name = TemplateNameForFormat(Options().General.DefDocTemplates.DefDocFmt);
  const std::string text = question + "\r\rThis change will affect all new documents created from the \"" +
                           ExtractFileNamePart(name) + "\" template.";
  if (ShowMessageBox(text, mkConfirmation, kButtonsYesNo) != mrYes) return;
  TDoc* doc = LoadTemplate(name);
  if (!doc) return;
  apply(*doc);
  // A document the dispatcher holds stays open with the change in it, neither saved nor freed
  // here. Any other was loaded just for this call, so it is saved and then freed.
  if (Holds(*doc)) return;
  std::unique_ptr<TDoc> owned(doc);
  Save(*doc);
}

// On entry the name is the template to preselect, relative to the folder; on success it is the
// chosen one, so a file "a.rtf" in the subfolder "Letters" gives "Letters/a.rtf". Returns false
// when the user cancels. A name whose file is gone is cleared even then.
bool ChooseTemplateFile(std::string& name, const std::string& title) {
  const std::string folder = TemplatesFolderPath();
  if (!EnsureTemplatesFolder()) {
    ShowError(QuotedNameMessage("Cannot create folder ", folder));
    return false;
  }
  TMainForm* form = GetMainForm();
  TOpenDialog* dialog = form ? form->OpenDocDlg : nullptr;
  if (!dialog) return false;
  // The pane shows the template chooser's own preview mode while it runs.
  struct TChooserScope {
    TOpenDialog& Dialog;
    // Dialog must stay declared above these two members: their initialisers read the old title and
    // file name through it.
    std::string Title = Dialog.Title();
    std::string FileName = Dialog.FileNameProp();
    explicit TChooserScope(TOpenDialog& dialog) : Dialog(dialog) {
      PushCurrentFolder();
      SetDialogTemplateChooser(&Dialog, true);
    }
    // The dialog belongs to the main form, so its title, file name and mode are put back on cancel
    // as well as on success.
    ~TChooserScope() {
      SetDialogTemplateChooser(&Dialog, false);
      Dialog.SetFileName(FileName);
      Dialog.SetTitle(Title);
      PopCurrentFolder();
    }
  } scope(*dialog);
  dialog->SetTitle(title);
  TDocDispatcher* dispatcher = GetDocDispatcher();
  for (;;) {
    std::string file;
    if (!name.empty()) {
      file = folder + name;
      if (!FileExistsPlain(file)) {
        file.clear();
        name.clear();
      }
    }
    // After a refused choice the name is unchanged, so the dialog opens again on the same starting
    // file.
    dialog->SetFileName(file);
    dialog->SetInitialDir(file.empty() ? folder : ExtractFilePathPart(file));
    if (!dialog->Execute()) return false;
    const std::string chosen = dialog->GetFileName();
    const bool inside = dispatcher ? dispatcher->IsInTemplatesFolder(chosen)
                                   : chosen.size() > folder.size() && chosen.compare(0, folder.size(), folder) == 0;
    if (inside) {
      name = chosen.substr(folder.size());
      return true;
    }
    ShowInformation("Document templates should be stored under this folder (or any of its subfolders):\r\r" + folder);
  }
}

bool IFileCommandServices::ChooseTemplate(const std::string& caption, std::string& name) {
  return ChooseTemplateFile(name, caption);
}

}  // namespace qv
