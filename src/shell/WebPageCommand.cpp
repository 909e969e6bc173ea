// Save as Web Page (command 230): the page file from the main window's web-page save dialog,
// the names of the pictures written beside the page, the page's properties, and the copy of
// the document written as HTML.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "document/editing/Clipboard.h"
#include "document/model/DocPictures.h"
#include "document/model/DocServices.h"
#include "document/model/Sections.h"
#include "document/model/Document.h"
#include "document/model/Handles.h"
#include "document/model/Par.h"
#include "foundation/CodePages.h"
#include "foundation/ICommandManager.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "formats/rtf/SaveCommands.h"
#include "framework/CommonDialogs.h"
#include "shell/EditFileCommands.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

// The page's folder as the writer joins it with a relative name ("\\" taken as "/").
std::string WebTargetPath(const std::string& pageFolder, const std::string& relative) {
  // The parts are joined with no separator added, so a folder that isn't empty has to end in one:
  // "/docs/" and "page_files\" give "/docs/page_files/".
  std::string path = pageFolder + relative;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The next free picture name: "Img" + prefix + counter (six digits at least) + extension, the counter
// moved on past names the target folder already holds.
std::string NextWebPictureName(int32_t& counter, const std::string& prefix, const std::string& extension,
                               const std::string& targetFolder) {
  for (;;) {
    char name[40];
    // The number is padded but not cut: 7 gives "000007", 1234567 keeps its seven digits.
    std::snprintf(name, sizeof name, "%06d", counter);
    const std::string candidate = "Img" + prefix + name + extension;
    // Moved on before the test, so a returned name is not offered again even though its file is
    // not on disk yet. With Img000001.png already there, a counter of 1 yields Img000002.png and
    // is left at 3.
    ++counter;
    if (!FileExistsPlain(WebTargetPath(targetFolder, candidate))) return candidate;
  }
}

std::string LowerAscii(std::string text) {
  // Only A to Z change, whatever the locale; bytes above 127 in the name stay as they are.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::string ProposedWebPageName(const std::string& documentFile, const std::string& documentFolder) {
  // A document without a file name gets an empty proposal.
  if (documentFile.empty()) return std::string();
  std::string name = documentFile;
  // A given folder replaces the document's own path; without one the page is proposed beside the
  // document.
  if (!documentFolder.empty()) {
    std::string folder = documentFolder;
    AddTrailingBackslash(folder);
    name = folder + ExtractFileNamePart(documentFile);
  }
  return ReplaceFileExt(name, ".htm");
}

// Walks each paragraph's bytes, where a zero byte opens a tag of kTagSize bytes and other bytes
// are text. An object shown several times is listed once, at its first place.
std::vector<TDocObject*> WebPagePicturesInTextOrder(const TDoc& doc, int32_t first, int32_t last) {
  std::vector<TDocObject*> pictures;
  std::set<const TDocObject*> seen;
  // Both ends count. They are clamped to the document, and last before first gives an empty list.
  for (int32_t p = std::max(first, 0); p <= last && p < doc.ParCount(); ++p) {
    const TPar& par = *doc.Par(p);
    const uint8_t* d = par.Text.Data();
    const int32_t n = par.Text.Count();
    int32_t off = 0;
    while (off < n) {
      if (d[off] != 0) {
        // At least one byte is taken, so a run length of 0 cannot stall the loop.
        off += std::max(1, TextRunLength(d + off, n - off));
        continue;
      }
      // A tag cut short by the end of the text ends the paragraph, as its value would be read from
      // beyond the bytes.
      if (off + kTagSize > n) break;
      const uint8_t code = d[off + 1];
      const uint32_t value = TagValue(d + off);
      // The tag is passed before it is judged, so the continue below cannot meet it again.
      off += kTagSize;
      if (code != tcPicture && code != tcObject) continue;
      auto* object = HandleTo<TDocObject>(value);
      // The insert stands last, so only objects that pass the other tests enter the set; a
      // repeated one fails here.
      if (object && !object->Deleted && !object->IsHorizontalRule() && seen.insert(object).second)
        pictures.push_back(object);
    }
  }
  return pictures;
}

void PrepareWebPage(TDoc& doc, const std::string& pageFile, bool clipMode) {
  const TSaveAsWebOptions& web = Options().SaveAsWeb;
  TWebPageInfo& page = doc.WebPage;
  // Cleared first, so that a folder from an earlier save does not remain when this page uses none.
  page.PicturesFolder.clear();
  // "report.htm" gives "report_files\"; the backslash at the end lets picture names be appended
  // directly.
  if (web.SepFldr && !clipMode) page.PicturesFolder = ReplaceFileExt(ExtractFileNamePart(pageFile), "") + "_files\\";
  // Serves only the search for taken names. The stored names carry just PicturesFolder and so stay
  // relative to the page.
  const std::string targetFolder = WebTargetPath(ExtractFilePathPart(pageFile), page.PicturesFolder);
  // A clip's pictures carry the tick count, so that pages of several copies never share names.
  const std::string prefix = clipMode ? std::to_string(CurrentTickCount()) : std::string();

  // Slot 0 is the background picture and slot i + 1 belongs to object i, so three objects need
  // four slots. Reassigning wipes the names of an earlier save; a slot left empty has no picture
  // name.
  page.PictureNames.assign(static_cast<size_t>(doc.Objects.Count()) + 1, std::string());
  int32_t counter = 1;
  // The background takes the first number when its file exists. In an empty folder it becomes
  // Img000001 and the first picture of the text Img000002; otherwise that picture gets 1.
  if (!clipMode && !web.BkImg.empty() && FileExistsPlain(web.BkImg))
    page.PictureNames[0] = page.PicturesFolder +
                           NextWebPictureName(counter, prefix, LowerAscii(ExtractFileExtPart(web.BkImg)), targetFolder);
  // The pictures in the order the text shows them, over every story (a clip with a selection:
  // its paragraphs only).
  int32_t first = 0, last = doc.ParCount() - 1;
  // The range is whole paragraphs, so a picture in a partly selected paragraph is named too.
  if (clipMode && doc.HasSelection()) {
    TDocRange bounds{};
    doc.Selection->GetBounds(bounds);
    first = bounds.Start.Par;
    last = bounds.End.Par;
  }
  for (TDocObject* object : WebPagePicturesInTextOrder(doc, first, last)) {
    const int32_t index = doc.Objects.IndexOf(object);
    // An object that is not in the document's list has no slot to hold a name.
    if (index < 0) continue;
    const char* extension = object->Image().Kind == ikJpeg ? ".jpg" : ".png";
    page.PictureNames[static_cast<size_t>(index) + 1] =
        page.PicturesFolder + NextWebPictureName(counter, prefix, extension, targetFolder);
  }

  // The title is set in both modes; keywords and author come from the web options and stay empty
  // for a clip.
  page.Info.Title = WideToAnsiInCodePage(doc.Properties.Title, DefaultCodePage);
  page.Info.Keywords = clipMode ? std::string() : web.KWrds;
  page.Info.Author = clipMode ? std::string() : web.Author;
}

int32_t WriteWebPage(TDoc& doc, const std::string& pageFile) {
  // Runs before the save, so that doc.WebPage already describes this page file when the copy is
  // written.
  PrepareWebPage(doc, pageFile);
  return SaveCopyToFile(doc, pageFile, kCopyAsHtml);
}

bool WriteClipboardWebPage(TDoc& container, std::string& page) {
  // Emptied first, so the early return below leaves no old page with the caller.
  page.clear();
  TClipboardManager* clipboard = ClipboardManager();
  if (!clipboard || clipboard->HtmlClipFolder().empty()) return false;
  const std::string folder = clipboard->HtmlClipFolder();
  ForceFolders(folder);
  const std::string file = folder + "clip.htm";
  ICommandManager& commands = CommandManager();
  // An outer copy may have set the flag already; it is then left on at the end.
  const bool copying = commands.HasFlag(cmfClipboardCopy);
  commands.AddFlags(cmfClipboardCopy);
  int32_t result = srFailed;
  try {
    // Clip mode: notes numbered through, no separate folder or background, tick-count names.
    TContinuousNotesScope notes(container);
    PrepareWebPage(container, file, true);
    result = SaveCopyToFile(container, file, kCopyAsHtml);
  } catch (...) {
    // Turning the exception into a result lets the flag and the file below still be dealt with.
    // The notes have their numbering back by now, as the scope ended with the try block.
    result = srFailed;
  }
  if (!copying) commands.RemoveFlags(cmfClipboardCopy);
  if (result == srSaved) {
    std::ifstream in(file, std::ios::binary);
    page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The file only carries the page into the string, so it goes after success and failure alike.
  std::remove(file.c_str());
  return result == srSaved && !page.empty();
}

TContinuousNotesScope::TContinuousNotesScope(TDoc& doc) : doc_(doc) {
  // Without notes nothing is kept, and the empty list tells the destructor to skip its restoring
  // and reformatting.
  if (doc.StoryCounts[stFootnotes] + doc.StoryCounts[stEndnotes] == 0) return;
  for (int32_t i = 0; i < doc.SectionCount(); ++i) {
    TSection* section = doc.SectionAt(i);
    kept_.push_back({section->FootnoteSettings.Numbering, section->EndnoteSettings.Numbering});
    section->FootnoteSettings.Numbering = 0;
    section->EndnoteSettings.Numbering = 0;
  }
  // One reformat after all sections have changed, instead of one for each.
  if (IDocLayout* layout = DocLayout()) layout->ReformatAll(doc);
}

TContinuousNotesScope::~TContinuousNotesScope() {
  if (kept_.empty()) return;
  // Sections are matched by index, and the smaller count bounds the loop in case sections came or
  // went within the scope.
  for (int32_t i = 0; i < doc_.SectionCount() && i < static_cast<int32_t>(kept_.size()); ++i) {
    TSection* section = doc_.SectionAt(i);
    section->FootnoteSettings.Numbering = kept_[static_cast<size_t>(i)].first;
    section->EndnoteSettings.Numbering = kept_[static_cast<size_t>(i)].second;
  }
  if (IDocLayout* layout = DocLayout()) layout->ReformatAll(doc_);
}

void SaveDocumentAsWebPage(TDoc& doc, const std::function<bool(TDoc& doc, std::string& pageFile)>& runDialog) {
  TMainForm* form = GetMainForm();
  TSaveDialog* dialog = form ? form->SaveAsWebDlg : nullptr;
  if (!dialog) return;
  // 1. Notes numbered through the page.
  TContinuousNotesScope notes(doc);
  // 2. The page's file.
  const TLoadSaveOptions& options = Options().LoadSave;
  dialog->SetFileName(
      ProposedWebPageName(doc.FileName, options.UseDocFolder ? DefaultDocumentFolder(Options()) : std::string()));
  // Leaving here or at a later return still ends the notes scope, which puts the numbering back.
  if (!dialog->Execute()) return;
  std::string pageFile = dialog->GetFileName();
  if (pageFile.empty()) return;
  // 3.-5. The dialog; Cancel puts the web options back as they were.
  const TSaveAsWebOptions kept = Options().SaveAsWeb;
  // An empty function counts as consent. The callback gets pageFile by reference, so the page is
  // written to whatever name it leaves there.
  if (runDialog && !runDialog(doc, pageFile)) {
    Options().SaveAsWeb = kept;
    return;
  }
  WriteWebPage(doc, pageFile);
}

void IFileCommandServices::SaveAsWebPage(TDoc& doc) { SaveDocumentAsWebPage(doc, {}); }

}  // namespace qv
