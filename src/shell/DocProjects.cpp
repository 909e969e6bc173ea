// Document projects: a text file with one document path a line, "*" before the active one.
#include <sys/stat.h>

#include <functional>

#include "document/model/DocFlags.h"
#include "document/model/Document.h"
#include "docwindow/DocForm.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramFolders.h"
#include "shell/DocDispatcher.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

// Reads, writes and opens document projects. OpenProject reads and parses the text, closes the
// current documents, resolves each stored path against the project file and opens the results;
// Save goes the other way, from the open documents to text. When files are missing but the
// complete set is found on the project's own mount point, the entries are opened from there
// instead. The open project belongs to the dispatcher, and the dsOpeningProject flag keeps a
// second opening from starting inside the first.
std::function<std::string(const std::string&)>& MountPointResolver() {
  static std::function<std::string(const std::string&)> resolver;
  return resolver;
}

// The nearest existing folder that holds the path (the path itself when it is one).
std::string ExistingAncestorOfProjectPath(std::string path) {
  // Cuts the last component until stat succeeds. The search starts at the character before the
  // last, so a trailing slash is not taken for a separator: a missing /a/b/ becomes /a. Running
  // out of slashes gives the root.
  struct stat st {};
  while (!path.empty() && ::stat(path.c_str(), &st) != 0) {
    const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash == std::string::npos) return "/";
    path.resize(slash == 0 ? 1 : slash);
  }
  return path.empty() ? "/" : path;
}

std::string ProjectQuoted(const char* head, const std::string& name) {
  return std::string(head) + "\"" + name + "\".";
}

// The entry without the mount point that holds it.
std::string WithoutMountPoint(const std::string& path) {
  // The drive part is cut and backslashes are turned, so D:\docs\a.rtf becomes docs/a.rtf. Leading
  // slashes go in both branches, because MovedProjectEntry puts a mount point ending in a slash in
  // front.
  if (IsWindowsStylePath(path)) {
    std::string rest = path.substr(ExtractDrivePart(path).size());
    for (char& c : rest)
      if (c == '\\') c = '/';
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return rest;
  }
  const std::string mount = MountPointOf(path);
  std::string rest = path.compare(0, mount.size(), mount) == 0 ? path.substr(mount.size()) : path;
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  return rest;
}

}  // namespace

// The resolver replaces the device lookup in MountPointOf, and an empty function brings that
// lookup back. It should return a path ending in a slash, since MovedProjectEntry adds no
// separator.
void SetProjectMountPointResolver(std::function<std::string(const std::string&)> resolver) {
  MountPointResolver() = std::move(resolver);
}

// Rejects control characters other than line breaks, tabs included. Bytes are taken as unsigned so
// that those of 128 and above, as in UTF-8 names, pass. Empty text is accepted.
bool IsProjectText(const std::string& text) {
  for (unsigned char c : text)
    if (c != 10 && c != 13 && c < 32) return false;
  return true;
}

// The output is cleared even when the text is rejected. Lines beyond kMaxProjectLines are ignored
// without an error, and blank lines count towards that limit.
bool ParseProjectText(const std::string& text, std::vector<TProjectEntry>& entries) {
  entries.clear();
  if (!IsProjectText(text)) return false;
  size_t pos = 0;
  int32_t lines = 0;
  while (pos < text.size() && lines < kMaxProjectLines) {
    const size_t end = text.find_first_of("\r\n", pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    ++lines;
    if (end == std::string::npos) {
      pos = text.size();
    } else {
      // A CR LF pair is one line end, and a lone CR or LF is one too. In a, CR, LF, *b the first
      // line ends at 1, the next starts at 3, and b becomes the active entry.
      pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    TProjectEntry entry;
    if (!line.empty() && line[0] == '*') {
      entry.Active = true;
      line.erase(0, 1);
    }
    if (line.empty()) continue;
    entry.Path = line;
    entries.push_back(std::move(entry));
  }
  return true;
}

// Breaks go between the entries and none follows the last. Save compares this text with the file
// byte for byte, so a change of layout here makes existing projects count as altered.
std::string BuildProjectText(const std::vector<TProjectEntry>& entries) {
  std::string text;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) text += "\r\n";
    if (entries[i].Active) text += '*';
    text += entries[i].Path;
  }
  return text;
}

std::string MountPointOf(const std::string& path) {
  if (MountPointResolver()) return MountPointResolver()(path);
  std::string dir = ExistingAncestorOfProjectPath(path);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return "/";
  const dev_t device = st.st_dev;
  // Climbs while the parent is on the same device; the last folder reached is the mount point.
  // With /media/disk mounted separately, /media/disk/docs stops at /media/disk, because /media has
  // another device number.
  while (dir != "/") {
    const size_t slash = dir.find_last_of('/');
    const std::string parent = slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
    struct stat up {};
    if (::stat(parent.c_str(), &up) != 0 || up.st_dev != device) break;
    dir = parent;
  }
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// A path with a drive part is returned untouched. Otherwise backslashes become slashes and a
// relative path starts at the project's folder: sub\a.rtf stored in /docs/p is /docs/sub/a.rtf.
std::string ProjectEntryPath(const std::string& stored, const std::string& projectFile) {
  std::string path = ExpandFolderMacros(stored);
  const bool windows = IsWindowsStylePath(path) && !ExtractDrivePart(path).empty();
  if (windows) return path;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty() || path.front() != '/') path = ExtractFilePathPart(projectFile) + path;
  return FullPathOf(path).empty() ? path : FullPathOf(path);
}

// Keeps the folders below the mount point and changes what is in front: D:\docs\a.rtf, for a
// project on /media/disk/, becomes /media/disk/docs/a.rtf.
std::string MovedProjectEntry(const std::string& path, const std::string& projectFile) {
  return MountPointOf(projectFile) + WithoutMountPoint(path);
}

bool TDocProject::ReadFile(const std::string& fileName, std::string& text) {
  for (;;) {
    std::string bytes;
    // Asks for one byte more than allowed, so that a file over the limit shows itself by its size
    // without being read whole. FileName is set only on success.
    if (!ReadRegularFile(fileName, kMaxProjectFileSize + 1, bytes)) {
      if (ShowMessageBox(ProjectQuoted("Cannot open file ", fileName), mkError, kButtonsRetryCancel) == mrRetry)
        continue;
      return false;
    }
    // A file larger than any project is not one.
    if (bytes.size() > kMaxProjectFileSize) return false;
    text = std::move(bytes);
    FileName = fileName;
    return true;
  }
}

bool TDocProject::Save(const std::string& fileName) {
  TDocDispatcher* dispatcher = GetDocDispatcher();
  std::vector<TProjectEntry> entries;
  if (dispatcher) {
    for (TDoc* doc : dispatcher->Documents) {
      if (doc->Flag(dfUntitled) || dispatcher->IsClipBank(*doc)) continue;
      if (doc->Flag(dfRestoredCopy) && !FileExistsPlain(doc->FileName)) continue;
      entries.push_back({ApplyFolderMacros(doc->FileName), doc == GetActiveDoc()});
    }
  }
  const std::string text = BuildProjectText(entries);
  const bool exists = FileExistsPlain(fileName);
  if (exists) {
    std::string present;
    // An unchanged project is not written again, so its file keeps its modification time and a
    // read-only one causes no error.
    if (ReadRegularFile(fileName, kMaxProjectFileSize + 1, present) && present == text) return true;
  } else if (text.empty() && !FileExistsPlain(fileName)) {
    // Nothing qualifies: no new file is made.
    return true;
  }
  const std::string error = ProjectQuoted("Error writing file ", fileName);
  for (;;) {
    TAtomicFile file;
    if (!file.Begin(fileName)) {
      const int32_t answer = ShowMessageBox(error, mkError, 0x68);
      if (answer == mrRetry) continue;
      // Ignore counts as success, so a caller such as OpenProject carries on although nothing was
      // written.
      return answer == mrIgnore;
    }
    // Empty text skips Write but is still committed, which empties an existing project file. A
    // failed pass is aborted, and a retry starts with a new TAtomicFile.
    if ((text.empty() || file.Write(text.data(), text.size())) && file.Commit()) return true;
    file.Abort();
    if (ShowMessageBox(error, mkError, kButtonsRetryCancel) != mrRetry) return false;
  }
}

// Takes ownership and destroys the project held before; null closes it. The caption is updated
// afterwards because it is to show the new state.
void TDocDispatcher::SetCurrentProject(std::unique_ptr<TDocProject> project) {
  project_ = std::move(project);
  if (TMainForm* form = GetMainForm()) form->UpdateProjectCaption();
}

// Returns false for a project that is already open as well as for a failure. The file is read and
// parsed, and every window asked, before anything is closed, so a refusal up to that point leaves
// the open documents as they were.
bool TDocDispatcher::OpenProject(const std::string& name) {
  // 1, 2.
  if (HasFlag(dsOpeningProject)) return false;
  if (HasFlag(dsStartingUp) && (project_ || !Documents.empty())) return false;
  if (project_ && project_->FileName == name) return false;
  // 3.
  auto project = std::make_unique<TDocProject>();
  std::string text;
  if (!project->ReadFile(name, text)) return false;
  std::vector<TProjectEntry> entries;
  if (!ParseProjectText(text, entries)) return false;
  // 4. Every window may close.
  for (TDoc* doc : Documents) {
    if (IsClipBank(*doc)) continue;
    // All documents are asked in a round of their own before the first is closed. With no callback
    // set the answer counts as yes.
    if (CanCloseDocument && !CanCloseDocument(*doc)) return false;
  }
  // 5. The open project is saved and goes.
  if (project_) {
    if (!project_->Save(project_->FileName)) return false;
    SetCurrentProject(nullptr);
    if (TMainForm* form = GetMainForm()) form->UpdateUI();
  }
  // 6.
  for (size_t i = Documents.size(); i-- > 0;) {
    // Closing one document may remove others from the list, so the index is checked again. Going
    // backwards keeps the remaining positions valid.
    if (i >= Documents.size()) continue;
    if (!IsClipBank(*Documents[i])) CloseDocument(Documents[i], true);
  }
  // 7.
  const std::string projectFile = project->FileName;
  SetCurrentProject(std::move(project));
  SetFlag(dsOpeningProject, true);
  // 8. Counting, then opening.
  std::vector<std::string> paths;
  int32_t missing = 0, moved = 0;
  for (const TProjectEntry& entry : entries) {
    const std::string path = ProjectEntryPath(entry.Path, projectFile);
    paths.push_back(path);
    if (!FileExistsPlain(path)) ++missing;
    if (FileExistsPlain(MovedProjectEntry(path, projectFile))) ++moved;
  }
  // The switch is for the project as a whole. With three entries, one missing and three found on
  // the project's mount point, all are opened there; if two are found, the stored paths are used.
  const bool move = missing >= 1 && moved == static_cast<int32_t>(paths.size());
  std::string activeName;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string path = move ? MovedProjectEntry(paths[i], projectFile) : paths[i];
    OpenByName(path);
    // Takes the path actually opened, so the later lookup matches after a move. If several entries
    // are marked, the last one wins.
    if (entries[i].Active) activeName = path;
  }
  // 9.
  SetFlag(dsOpeningProject, false);
  // 10.
  bool result = true;
  if (HasFlag(dsStartingUp)) {
    bool any = false;
    for (TDoc* doc : Documents) any = any || !IsClipBank(*doc);
    // At start-up a project that yields no document besides the clip bank is dropped again and
    // reported as not opened. Otherwise activation is left to DocToActivate.
    if (!any) {
      SetCurrentProject(nullptr);
      result = false;
    } else {
      DocToActivate = activeName;
    }
  } else if (!activeName.empty()) {
    if (TDoc* doc = FindDocument(activeName, false)) {
      FormatMainForm().ActivateDocumentWindow(*doc);
      SetActiveDoc(doc);
    }
  }
  // 11.
  if (TMainForm* form = GetMainForm()) {
    form->UpdateProjectCaption();
    form->InvalidateUI();
  }
  return result;
}

}  // namespace qv
