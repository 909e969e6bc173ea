#include "foundation/FileAssoc.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/Registry.h"
#include "foundation/StringLists.h"

namespace qv {

const TFileTypeInfo kFileTypes[kFileTypeCount] = {
    {".rtf", "Quorvane.Document", "Quorvane Document", 1},
    {".cod", "Quorvane.EncryptedDocument", "Quorvane Encrypted Document", 2},
    {".qvpj", "Quorvane.DocumentProject", "Quorvane Document Project", 1},
    {".qvk", "Quorvane.SpellcheckSystem", "Quorvane Spellchecker", 3},
    {".qvz", "Quorvane.SoundScheme", "Quorvane Sound Scheme", 4},
};

namespace {

constexpr const char* kSaveValue = "Quorvane_Save";
constexpr const char* kLastValue = "Quorvane_Last";
constexpr const char* kInternalKey = "\\Software\\Quorvane Word Processor\\Internal";
constexpr const char* kFileAssocValue = "FileAssoc";
constexpr int32_t kMaxInstallLogSize = 16 * 1024 * 1024;

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

std::string NormalizeExtension(const std::string& extension) {
  std::string ext = extension;
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext.empty() || ext[0] != '.') ext.insert(ext.begin(), '.');
  return ext;
}

}  // namespace

bool IsPlainExtension(const std::string& extension) {
  const size_t start = !extension.empty() && extension[0] == '.' ? 1 : 0;
  const size_t length = extension.size() - start;
  if (length == 0 || length > kMaxExtensionLength) return false;
  for (size_t i = start; i < extension.size(); ++i) {
    const auto c = static_cast<unsigned char>(extension[i]);
    if (c <= ' ' || c == 0x7F || std::string_view("./\\\"*:<>?|%").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  }
  return true;
}

namespace {

std::vector<std::string> SplitList(const std::string& list, char separator) {
  std::vector<std::string> items;
  size_t p = 0;
  while (p <= list.size()) {
    size_t q = list.find(separator, p);
    if (q == std::string::npos) q = list.size();
    if (q > p) items.push_back(list.substr(p, q - p));
    p = q + 1;
  }
  return items;
}

void WriteFileAssoc(TRegistry& reg, const std::vector<std::string>& extensions) {
  std::string list;
  for (const std::string& e : extensions) list += e + " ";
  if (list.empty())
    reg.DeleteValue(kFileAssocValue);
  else
    reg.WriteString(kFileAssocValue, list);
}

// ---- Guarded deletion -------------------------------------------------------------------

// The canonical form of an existing folder; empty when it cannot be had.
std::string RealFolder(const std::string& path) {
  if (path.empty()) return std::string();
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return std::string();
  return buf;
}

// The absolute path without empty names and without a final "/".
std::string LexicalPath(const std::string& path) {
  std::string lexical;
  for (const std::string& name : SplitList(path, '/'))
    if (!name.empty()) lexical += "/" + name;
  return lexical;
}

// path is absolute, has no "." or ".." names, lies strictly inside one of the folders, and
// its parent folder is reached from that folder without a symbolic link. A folder may itself
// be reached through links (/opt/quorvane -> /opt/quorvane-3.2): a path is taken below the
// folder as written or below its real path.
bool InsideWithoutLinks(const std::string& path, const std::vector<std::string>& folders) {
  if (path.empty() || path[0] != '/' || path.back() == '/') return false;
  for (const std::string& name : SplitList(path, '/'))
    if (name == "." || name == "..") return false;
  std::string parent = path.substr(0, path.rfind('/'));
  if (parent.empty()) return false;
  const std::string realParent = RealFolder(parent);
  if (realParent.empty()) return false;
  const std::string lexical = LexicalPath(parent);
  for (const std::string& folder : folders) {
    const std::string root = RealFolder(folder);
    if (root.empty() || root == "/") continue;
    for (const std::string& written : {LexicalPath(folder), root}) {
      if (written.empty()) continue;
      if (lexical != written && lexical.rfind(written + "/", 0) != 0) continue;
      // Below the folder, the real path must be the written one: no link on the way.
      if (realParent == root + lexical.substr(written.size())) return true;
    }
  }
  return false;
}

// Deletes a listed file when it may; true when it is gone (or never was there).
bool DeleteListedFile(const std::string& path, const std::vector<std::string>& folders) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  if (!InsideWithoutLinks(path, folders) || !S_ISREG(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

void RemoveListedFolder(const std::string& path, const std::string& programFolder) {
  std::string root = RealFolder(programFolder);
  std::string target = path;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (RealFolder(target) != root && !InsideWithoutLinks(target, {programFolder})) return;
  ::rmdir(target.c_str());  // only when empty
}

// Deletes the program data folder with its contents (links inside are removed, never
// followed); never the root or a top-level folder.
void DeleteProgramDataFolder(const std::string& folder) {
  if (folder.empty() || folder[0] != '/' || SplitList(folder, '/').size() < 2) return;
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  DeleteFolderTree(folder);
}

}  // namespace

void RegisterFileTypes(const TAssociationPaths& paths) {
  TRegistry reg;
  reg.ApplyRootKey(HKEY_CLASSES_ROOT);
  for (int row = 0; row < kFileTypeCount; ++row) {
    const TFileTypeInfo& type = kFileTypes[row];
    std::string progId = std::string("\\") + type.ProgId;
    if (reg.OpenKey(progId)) reg.WriteString("", type.Description);
    if (reg.OpenKey(progId + "\\DefaultIcon"))
      reg.WriteString("", paths.ProgramPath + "," + std::to_string(type.IconIndex));
    if (row >= kDocumentTypeCount) continue;
    std::string program = Quoted(paths.ProgramPath);
    if (reg.OpenKey(progId + "\\shell\\open\\command"))
      reg.WriteString("", program + " " + Quoted("%1"));
    if (reg.OpenKey(progId + "\\shell\\print\\command"))
      reg.WriteString("", program + " /p " + Quoted("%1"));
    if (reg.OpenKey(progId + "\\shell\\printto\\command"))
      reg.WriteString("", program + " /pt " + Quoted("%1") + " " + Quoted("%2") + " " +
                              Quoted("%3") + " " + Quoted("%4"));
  }
}

void AssociateFileExtension(const std::string& extension, bool remember,
                            const TAssociationPaths& paths) {
  // Only a plain name: a key path in it would reach other keys of the classes root.
  if (!IsPlainExtension(extension)) return;
  std::string ext = NormalizeExtension(extension);
  std::string progId = kFileTypes[0].ProgId;
  for (const TFileTypeInfo& type : kFileTypes)
    if (ext == type.Extension) progId = type.ProgId;

  TRegistry reg;
  reg.ApplyRootKey(HKEY_CLASSES_ROOT);
  if (reg.OpenKey("\\" + ext)) {
    // The handler the extension had before the program first took it, kept once.
    if (!reg.ValueExists(kSaveValue)) reg.WriteString(kSaveValue, reg.ReadString(""));
    reg.WriteString("", progId);
    reg.WriteString(kLastValue, progId);
  }
  std::string command = "\\" + ext + "\\shell\\open\\command";
  if (reg.KeyExists(command) && reg.OpenKey(command)) {
    if (!reg.ValueExists(kSaveValue)) reg.WriteString(kSaveValue, reg.ReadString(""));
    reg.WriteString("", Quoted(paths.ProgramPath) + " " + Quoted("%1"));
  }
  if (ext == ".rtf" && reg.OpenKey("\\.rtf\\ShellNew"))
    reg.WriteString("FileName", paths.DocumentsDataFolder + "Templates/Normal.rtf");

  if (remember) {
    TRegistry user;
    if (user.OpenKey(kInternalKey)) {
      std::vector<std::string> list = SplitList(user.ReadString(kFileAssocValue), ' ');
      bool listed = false;
      for (const std::string& e : list) listed = listed || e == ext;
      if (!listed) {
        list.push_back(ext);
        WriteFileAssoc(user, list);
      }
    }
  }
}

void AssociateSwitchExtensions(const std::string& value, const TAssociationPaths& paths) {
  RegisterFileTypes(paths);
  if (value.empty()) {
    for (int row = 0; row < kFileTypeCount; ++row)
      AssociateFileExtension(kFileTypes[row].Extension, row < kDocumentTypeCount, paths);
    return;
  }
  for (const std::string& ext : SplitList(value, '_')) AssociateFileExtension(ext, true, paths);
  for (int row = kDocumentTypeCount; row < kFileTypeCount; ++row)
    AssociateFileExtension(kFileTypes[row].Extension, false, paths);
}

void UnassociateExtension(const std::string& extension) {
  if (extension.size() <= 1) return;
  std::string ext = NormalizeExtension(extension);
  TRegistry reg;
  reg.ApplyRootKey(HKEY_CLASSES_ROOT);
  if (reg.KeyExists("\\" + ext) && reg.OpenKey("\\" + ext) && reg.ValueExists(kSaveValue)) {
    // Nothing else took the extension since: give it its old handler back.
    if (reg.ReadString("") == reg.ReadString(kLastValue))
      reg.WriteString("", reg.ReadString(kSaveValue));
    reg.DeleteValue(kLastValue);
    reg.DeleteValue(kSaveValue);
  }
  std::string command = "\\" + ext + "\\shell\\open\\command";
  if (reg.KeyExists(command) && reg.OpenKey(command) && reg.ValueExists(kSaveValue)) {
    reg.WriteString("", reg.ReadString(kSaveValue));
    reg.DeleteValue(kSaveValue);
  }
  reg.CloseKey();

  TRegistry user;
  if (!user.KeyExists(kInternalKey) || !user.OpenKey(kInternalKey)) return;
  if (!user.ValueExists(kFileAssocValue)) return;
  std::vector<std::string> list = SplitList(user.ReadString(kFileAssocValue), ' ');
  std::erase(list, ext);
  WriteFileAssoc(user, list);
}

std::string AssociatedExtensionList() {
  std::string list;
  RegReadStringAt(HKEY_CURRENT_USER, kInternalKey, kFileAssocValue, &list);
  return list;
}

void RemoveAllAssociations() {
  std::vector<std::string> list;
  {
    TRegistry user;
    if (user.KeyExists(kInternalKey) && user.OpenKey(kInternalKey)) {
      list = SplitList(user.ReadString(kFileAssocValue), ' ');
      user.DeleteValue(kFileAssocValue);
    }
  }
  for (size_t i = list.size(); i-- > 0;) UnassociateExtension(list[i]);
  for (int row = kDocumentTypeCount; row < kFileTypeCount; ++row)
    UnassociateExtension(kFileTypes[row].Extension);
}

bool UninstallProgram(const TUninstallContext& context) {
  if (context.OtherInstanceRunning && context.OtherInstanceRunning()) {
    if (context.Inform)
      context.Inform(
          "There are running instances of Quorvane Word Processor on your computer.\r"
          "Please close them first.");
    return false;
  }
  if (!context.Confirm ||
      !context.Confirm(
          "Are you sure that you want to completely remove Quorvane Word Processor from your "
          "computer?"))
    return false;

  std::string folder = context.ProgramFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::string logPath = folder + "Install.log";
  TStringList lines;
  bool readable = false;
  const int32_t size = FileSizeOf(logPath);
  if (size >= 0 && size <= kMaxInstallLogSize) {
    try {
      lines.LoadFromFile(logPath);
      readable = true;
    } catch (const Exception&) {
    }
  }
  if (!readable) {
    if (context.ShowError)
      context.ShowError(
          FormatText("Cannot open install log file (\"%s\").\rUnable to uninstall.", {logPath}));
    return false;
  }

  // The log from its last line to its first.
  std::vector<std::string> fileFolders = context.ShortcutFolders;
  fileFolders.push_back(context.ProgramFolder);
  const std::string kFileCopy = "File Copy: ", kMadeDir = "Made Dir: ";
  bool programListed = false;
  std::vector<std::string> kept;  // listed files that are still there
  for (int32_t i = lines.GetCount(); i-- > 0;) {
    const std::string& line = lines.Strings(i);
    if (line.rfind(kFileCopy, 0) == 0) {
      std::string path = line.substr(kFileCopy.size());
      if (path == context.ProgramPath)
        programListed = true;
      else if (!DeleteListedFile(path, fileFolders))
        kept.push_back(path);
    } else if (line.rfind(kMadeDir, 0) == 0) {
      RemoveListedFolder(line.substr(kMadeDir.size()), context.ProgramFolder);
    }
  }
  // A running program's file can be deleted here; its folder goes when it is then empty.
  if (programListed && !DeleteListedFile(context.ProgramPath, {context.ProgramFolder}))
    kept.push_back(context.ProgramPath);

  ::unlink(logPath.c_str());
  if (programListed) RemoveListedFolder(context.ProgramFolder, context.ProgramFolder);
  DeleteProgramDataFolder(context.ProgramDataFolder);
  RemoveAllAssociations();
  {
    TRegistry user;
    user.DeleteKey("Software\\Quorvane Word Processor");
    TRegistry machine;
    machine.ApplyRootKey(HKEY_LOCAL_MACHINE);
    machine.DeleteKey(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane Word Processor");
  }
  if (!kept.empty()) {
    // Said as it is: what the log lists and is still there.
    constexpr size_t kNamed = 10;
    std::string names;
    for (size_t i = 0; i < kept.size() && i < kNamed; ++i) names += (i ? "\r" : "") + kept[i];
    if (kept.size() > kNamed)
      names += "\r... and " + std::to_string(kept.size() - kNamed) + " more";
    if (context.ShowError)
      context.ShowError(
          FormatText("Uninstallation is incomplete: these installed files could not be "
                     "removed:\r\r%s\r\rYou might need to remove them and the following "
                     "folder manually:\r\r%s",
                     {names, context.DocumentsDataFolder}));
    return false;
  }
  if (context.Inform)
    context.Inform(
        FormatText("Uninstallation complete.\rYou might need to remove the following folder "
                   "manually:\r\r%s",
                   {context.DocumentsDataFolder}));
  return true;
}

}  // namespace qv
