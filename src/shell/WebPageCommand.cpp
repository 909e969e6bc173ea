// Save as Web Page (command 230): the page file from the main window's web-page save dialog,
// the names of the pictures written beside the page, the page's properties, and the copy of
// the document written as HTML.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "document/editing/Clipboard.h"
#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "document/model/Handles.h"
#include "foundation/CodePages.h"
#include "foundation/CommandManager.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "formats/rtf/SaveCommands.h"
#include "framework/CommonDialogs.h"
#include "shell/EditFileCommands.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

// The page's folder as the writer joins it with a relative name ("\\" taken as "/").
std::string WebTargetPath(const std::string& pageFolder, const std::string& relative) {
  std::string path = pageFolder + relative;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The next free picture name: "Img" + counter (six digits at least) + extension, the counter
// moved on past names the target folder already holds.
std::string NextWebPictureName(int32_t& counter, const std::string& extension, const std::string& targetFolder) {
  for (;;) {
    char name[40];
    std::snprintf(name, sizeof name, "Img%06d", counter);
    const std::string candidate = name + extension;
    ++counter;
    if (!FileExistsPlain(WebTargetPath(targetFolder, candidate))) return candidate;
  }
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::string ProposedWebPageName(const std::string& documentFile, const std::string& documentFolder) {
  if (documentFile.empty()) return std::string();
  std::string name = documentFile;
  if (!documentFolder.empty()) {
    std::string folder = documentFolder;
    AddTrailingBackslash(folder);
    name = folder + ExtractFileNamePart(documentFile);
  }
  return ReplaceFileExt(name, ".htm");
}

void PrepareWebPage(TDoc& doc, const std::string& pageFile) {
  const TSaveAsWebOptions& web = Options().SaveAsWeb;
  TWebPageInfo& page = doc.WebPage;
  page.PicturesFolder.clear();
  if (web.SepFldr) page.PicturesFolder = ReplaceFileExt(ExtractFileNamePart(pageFile), "") + "_files\\";
  const std::string targetFolder = WebTargetPath(ExtractFilePathPart(pageFile), page.PicturesFolder);

  page.PictureNames.assign(static_cast<size_t>(doc.Objects.Count()) + 1, std::string());
  int32_t counter = 1;
  if (!web.BkImg.empty() && FileExistsPlain(web.BkImg))
    page.PictureNames[0] =
        page.PicturesFolder + NextWebPictureName(counter, LowerAscii(ExtractFileExtPart(web.BkImg)), targetFolder);
  for (int32_t i = 0; i < doc.Objects.Count(); ++i) {
    auto* object = static_cast<TDocObject*>(doc.Objects.Get(i));
    if (!object || object->Deleted || object->IsHorizontalRule()) continue;
    const char* extension = object->Image().Kind == ikJpeg ? ".jpg" : ".png";
    page.PictureNames[static_cast<size_t>(i) + 1] =
        page.PicturesFolder + NextWebPictureName(counter, extension, targetFolder);
  }

  page.Info.Title = WideToAnsiInCodePage(doc.Properties.Title, DefaultCodePage);
  page.Info.Keywords = web.KWrds;
  page.Info.Author = web.Author;
}

int32_t WriteWebPage(TDoc& doc, const std::string& pageFile) {
  PrepareWebPage(doc, pageFile);
  return SaveCopyToFile(doc, pageFile, kCopyAsHtml);
}

bool WriteClipboardWebPage(TDoc& container, std::string& page) {
  page.clear();
  TClipboardManager* clipboard = ClipboardManager();
  if (!clipboard || clipboard->HtmlClipFolder().empty()) return false;
  const std::string folder = clipboard->HtmlClipFolder();
  ForceFolders(folder);
  const std::string file = folder + "clip.htm";
  ICommandManager& commands = CommandManager();
  const bool copying = commands.HasFlag(cmfClipboardCopy);
  commands.AddFlags(cmfClipboardCopy);
  int32_t result = srFailed;
  try {
    result = WriteWebPage(container, file);
  } catch (...) {
    result = srFailed;
  }
  if (!copying) commands.RemoveFlags(cmfClipboardCopy);
  if (result == srSaved) {
    std::ifstream in(file, std::ios::binary);
    page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(file.c_str());
  return result == srSaved && !page.empty();
}

void IFileCommandServices::SaveAsWebPage(TDoc& doc) {
  TMainForm* form = GetMainForm();
  TSaveDialog* dialog = form ? form->SaveAsWebDlg : nullptr;
  if (!dialog) return;
  const TLoadSaveOptions& options = Options().LoadSave;
  dialog->SetFileName(
      ProposedWebPageName(doc.FileName, options.UseDocFolder ? DefaultDocumentFolder(Options()) : std::string()));
  if (!dialog->Execute()) return;
  const std::string pageFile = dialog->GetFileName();
  if (pageFile.empty()) return;
  WriteWebPage(doc, pageFile);
}

}  // namespace qv
