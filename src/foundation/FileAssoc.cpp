/*
 * Makes the program the desktop's default for file extensions, gives the old defaults back, and
 * uninstalls the program from its install log. An extension is turned into MIME types; for each
 * type the former default is saved in the registry before mimeapps.list is pointed at the
 * program's desktop entry. A second registry value lists the extensions to remember, which
 * RemoveAllAssociations walks to undo them. Uninstalling deletes the logged files and folders
 * within permitted folders, and must restore associations before it deletes the registry key that
 * holds the saved defaults.
 */
#include "foundation/FileAssoc.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string_view>

#include "foundation/AtomicFile.h"
#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Registry.h"
#include "foundation/StringLists.h"
#include "platform/desktop/MimeApps.h"
#include "platform/desktop/MimeDatabase.h"

namespace qv {

// The order matters: rows before kDocumentTypeCount are document types, whose association can be
// remembered, and the rows from there on are associated without being remembered.
const TFileTypeInfo kFileTypes[kFileTypeCount] = {
    {".rtf", "Quorvane.Document", "Quorvane Document", 1},
    {".cod", "Quorvane.EncryptedDocument", "Quorvane Encrypted Document", 2},
    {".qvpj", "Quorvane.DocumentProject", "Quorvane Document Project", 1},
    {".qvk", "Quorvane.SpellcheckSystem", "Quorvane Spellchecker", 3},
    {".qvz", "Quorvane.SoundScheme", "Quorvane Sound Scheme", 4},
};

namespace {

constexpr const char* kInternalKey = "\\Software\\Quorvane Word Processor\\Internal";
constexpr const char* kFileAssocValue = "FileAssoc";
// A log above 16,777,216 bytes is treated as unreadable before any of it is loaded.
constexpr int32_t kMaxInstallLogSize = 16 * 1024 * 1024;

// Lower-cases ASCII letters only, whatever the locale, and adds a missing dot, so "RTF" and ".rtf"
// both become ".rtf". An empty string becomes ".".
std::string NormalizeExtension(const std::string& extension) {
  std::string ext = extension;
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext.empty() || ext[0] != '.') ext.insert(ext.begin(), '.');
  return ext;
}

}  // namespace

// The leading dot is optional and does not count towards the length. The remaining 1 to
// kMaxExtensionLength bytes may not hold a space, which separates the remembered list, nor path or
// wildcard characters. A second dot is refused too, so ".tar.gz" fails, while bytes above 0x7F
// pass.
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

// Empty items are dropped, so ".rtf  .doc " split at spaces gives two items and an empty list
// gives none. The last item needs no separator after it.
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

// Every extension is followed by a space, as in ".rtf .doc ". An empty list deletes the value
// instead of leaving a blank one.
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
  // For example "//opt//quorvane/" becomes "/opt/quorvane", and the root becomes an empty string.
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
  // Dot names would make the written path differ from the real one, so the prefix comparison below
  // could not be relied on.
  for (const std::string& name : SplitList(path, '/'))
    if (name == "." || name == "..") return false;
  std::string parent = path.substr(0, path.rfind('/'));
  if (parent.empty()) return false;
  const std::string realParent = RealFolder(parent);
  if (realParent.empty()) return false;
  const std::string lexical = LexicalPath(parent);
  for (const std::string& folder : folders) {
    const std::string root = RealFolder(folder);
    // A folder that resolves to the root would admit every path on the system.
    if (root.empty() || root == "/") continue;
    for (const std::string& written : {LexicalPath(folder), root}) {
      if (written.empty()) continue;
      // The added "/" keeps "/opt/quorvane2" from matching "/opt/quorvane". With that folder
      // linked to /opt/quorvane-3.2, the parent "/opt/quorvane/bin" leaves "/bin" as its
      // remainder, so its real path must be "/opt/quorvane-3.2/bin".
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
  // A path that does not exist counts as deleted before the folder check, so it is not reported as
  // left behind, wherever it points.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  // lstat described the name itself, so a symbolic link is no regular file here and stays, as does
  // a folder.
  if (!InsideWithoutLinks(path, folders) || !S_ISREG(st.st_mode)) return false;
  // ENOENT means that the file vanished between the two calls, which is the wanted result as well.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

void RemoveListedFolder(const std::string& path, const std::string& programFolder) {
  std::string root = RealFolder(programFolder);
  // Final slashes are trimmed because lstat would follow a link written with one, and
  // InsideWithoutLinks refuses such a path.
  std::string target = path;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // The program folder itself needs the first comparison, since InsideWithoutLinks accepts only
  // what lies strictly inside it.
  if (RealFolder(target) != root && !InsideWithoutLinks(target, {programFolder})) return;
  ::rmdir(target.c_str());  // only when empty
}

// Deletes the program data folder with its contents (links inside are removed, never
// followed); never the root or a top-level folder.
void DeleteProgramDataFolder(const std::string& folder) {
  // Counts the names in the path: "/opt/" has one and is refused, "/opt/data" has two and passes.
  // A relative path is refused as well.
  if (folder.empty() || folder[0] != '/' || SplitList(folder, '/').size() < 2) return;
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  DeleteFolderTree(folder);
}

}  // namespace

namespace {

// Holds one value per MIME type, with the default that type had before. The presence of a value
// marks a type the program has taken over, and UnassociateExtension leaves other types alone.
constexpr const char* kAssociationsKey = "\\Software\\Quorvane Word Processor\\Internal\\Associations";

// The document formats the program reads, with the MIME types the desktop gives them.
struct TExtensionTypes {
  const char* Extension;
  std::vector<std::string> Types;
};
// Also the source of the desktop entry's MimeType line. The program's own extensions such as
// ".qvz" have no row, so their type comes from the MIME database.
const std::vector<TExtensionTypes>& OwnExtensionTypes() {
  static const std::vector<TExtensionTypes> table = {
      {".rtf", {"application/rtf", "text/rtf"}},
      {".doc", {"application/msword"}},
      {".docx", {"application/vnd.openxmlformats-officedocument.wordprocessingml.document"}},
      {".odt", {"application/vnd.oasis.opendocument.text"}},
      {".wri", {"application/x-mswrite"}},
      {".txt", {"text/plain"}},
  };
  return table;
}

// Names are appended to the XDG folders without a separator, so those must end in "/".
std::string DesktopEntryPath() { return XdgDataHome() + "applications/" + kDesktopEntryId; }
std::string MimeAppsPath() { return XdgConfigHome() + "mimeapps.list"; }
// Size 48, for instance, gives a path under "icons/hicolor/48x48/apps/".
std::string IconPath(int32_t size) {
  const std::string n = std::to_string(size);
  return XdgDataHome() + "icons/hicolor/" + n + "x" + n + "/apps/" + kProgramIconName + ".png";
}

// Makes the folders of a file's path (mode 0700 for new ones).
void MakeParentFolders(const std::string& path) {
  // Starts at 1 to skip the root slash and creates what stands before each later slash, so the
  // file name itself is never made a folder. Results are ignored: an existing folder fails
  // harmlessly, and a real failure shows when the file is saved.
  for (size_t p = 1; (p = path.find('/', p)) != std::string::npos; ++p) ::mkdir(path.substr(0, p).c_str(), 0700);
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  MakeParentFolders(path);
  return SaveBytesAtomically(path, bytes.data(), bytes.size());
}

// mimeapps.list as it is (empty when missing); false when it is too large to be changed
// safely or cannot be read.
bool ReadMimeApps(std::string& text) {
  text.clear();
  struct stat st;
  const std::string path = MimeAppsPath();
  // A missing file is a success with empty text, so that callers can create it. Other failures
  // return false, which keeps callers from replacing the user's settings with incomplete text.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(desktop::kMaxMimeAppsBytes)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(static_cast<size_t>(st.st_size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Keeps only what was read, in case the file shrank after stat.
  text.resize(static_cast<size_t>(in.gcount()));
  return true;
}

// An argument of an Exec line, escaped as a desktop entry's string value: as it is when it
// holds no character the line reserves (so that tools which take the program as the line's
// first word find it), else quoted.
std::string ExecArgument(const std::string& arg) {
  // Two layers of escaping apply: the Exec line's quoting, then the string value's own backslash
  // escape. A path with a space is only put in quotes; "/a$b" becomes "/a\$b" inside quotes and
  // then "/a\\$b", and one backslash ends up as four.
  if (arg.find_first_of(" \t\"'\\><~|&;$*?#()`") == std::string::npos) {
    std::string plain;
    // A percent sign starts a field code such as %F in an Exec line, so a literal one is doubled.
    for (char c : arg) plain += c == '%' ? std::string("%%") : std::string(1, c);
    return plain;
  }
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;  // the string value's own escape of "\"
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

// Works on the text alone, so it also answers for edits that are not saved yet.
bool OwnsDefault(const std::string& text, const std::string& type) {
  return desktop::MimeAppsDefault(text, type) == kDesktopEntryId;
}

}  // namespace

std::vector<std::string> ExtensionMimeTypes(const std::string& extension) {
  if (!IsPlainExtension(extension)) return {};
  const std::string ext = NormalizeExtension(extension);
  for (const TExtensionTypes& row : OwnExtensionTypes())
    if (ext == row.Extension) return row.Types;
  const std::string type = desktop::MimeDatabase().TypeOfFileName("file" + ext);
  if (type.empty()) return {};
  return {type};
}

std::string DesktopEntryText(const std::string& programPath) {
  if (programPath.empty()) return {};
  // A line break in the path would start a new line in the entry, so any control character makes
  // the result empty.
  for (char c : programPath)
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) return {};
  std::string types;
  for (const TExtensionTypes& row : OwnExtensionTypes())
    for (const std::string& type : row.Types) types += type + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Quorvane Word Processor\n"
         "GenericName=Word Processor\n"
         "Comment=Write and edit documents\n"
         "Exec=" + ExecArgument(programPath) + " %F\n"
         "Icon=" + std::string(kProgramIconName) + "\n"
         "Terminal=false\n"
         "MimeType=" + types + "\n"
         "Categories=Office;WordProcessor;\n";
}

// The result tells only whether the desktop entry was written; an icon that is missing or cannot
// be saved does not change it.
bool RegisterFileTypes(const TAssociationPaths& paths) {
  const std::string entry = DesktopEntryText(paths.ProgramPath);
  if (entry.empty() || !WriteFileAtomically(DesktopEntryPath(), entry)) return false;
  if (paths.IconPng)
    for (int32_t size : kProgramIconSizes) {
      const std::string png = paths.IconPng(size);
      if (!png.empty()) WriteFileAtomically(IconPath(size), png);
    }
  return true;
}

void UnregisterFileTypes() {
  // Removes regular files only; a link or a folder under one of these names is left in place.
  const auto removeFile = [](const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  };
  removeFile(DesktopEntryPath());
  for (int32_t size : kProgramIconSizes) removeFile(IconPath(size));
}

// The remember flag concerns only the registry list. That list is updated even when the extension
// has no MIME type or mimeapps.list could not be read.
void AssociateFileExtension(const std::string& extension, bool remember,
                            const TAssociationPaths& paths) {
  if (!IsPlainExtension(extension)) return;
  const std::string ext = NormalizeExtension(extension);
  const std::vector<std::string> types = ExtensionMimeTypes(ext);
  if (!types.empty()) {
    struct stat st;
    // The defaults written below name the desktop entry, so it is created first when it is
    // missing.
    if (::stat(DesktopEntryPath().c_str(), &st) != 0) RegisterFileTypes(paths);
    std::string text;
    if (ReadMimeApps(text)) {
      std::string changed = text;
      TRegistry saved;
      const bool haveSaved = saved.OpenKey(kAssociationsKey);
      for (const std::string& type : types) {
        // Skipping a type the program already owns keeps its own entry from being saved as the
        // former default.
        if (OwnsDefault(changed, type)) continue;
        // The default the type had before the program first took it, kept once.
        if (haveSaved && !saved.ValueExists(type))
          saved.WriteString(type, desktop::MimeAppsDefaultValue(changed, type));
        // Each change builds on the previous one, so ".rtf" with its two types still costs a
        // single write of the file.
        changed = desktop::WithMimeAppsDefault(changed, type, std::string(kDesktopEntryId) + ";");
      }
      if (changed != text) WriteFileAtomically(MimeAppsPath(), changed);
    }
  }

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
  // Rewrites the entry even if one exists, which refreshes the program path;
  // AssociateFileExtension writes it only when it is missing.
  RegisterFileTypes(paths);
  if (value.empty()) {
    for (int row = 0; row < kFileTypeCount; ++row)
      AssociateFileExtension(kFileTypes[row].Extension, row < kDocumentTypeCount, paths);
    return;
  }
  // Extensions in the switch are separated by underscores: "rtf_doc" associates and remembers
  // ".rtf" and ".doc". The rows that are not documents follow in either case.
  for (const std::string& ext : SplitList(value, '_')) AssociateFileExtension(ext, true, paths);
  for (int row = kDocumentTypeCount; row < kFileTypeCount; ++row)
    AssociateFileExtension(kFileTypes[row].Extension, false, paths);
}

void UnassociateExtension(const std::string& extension) {
  // Refuses an empty extension and a lone dot.
  if (extension.size() <= 1) return;
  const std::string ext = NormalizeExtension(extension);
  const std::vector<std::string> types = ExtensionMimeTypes(ext);
  TRegistry saved;
  // The key is opened only if it exists. When mimeapps.list cannot be read, the saved values stay
  // for a later attempt.
  if (!types.empty() && saved.KeyExists(kAssociationsKey) && saved.OpenKey(kAssociationsKey)) {
    std::string text;
    if (ReadMimeApps(text)) {
      std::string changed = text;
      for (const std::string& type : types) {
        if (!saved.ValueExists(type)) continue;
        // Nothing else took the type since: give it its old default back.
        if (OwnsDefault(changed, type)) changed = desktop::WithMimeAppsDefault(changed, type, saved.ReadString(type));
        // The saved value goes even when another program has become the default meanwhile; that
        // choice is kept, and a later association saves it afresh.
        saved.DeleteValue(type);
      }
      if (changed != text) WriteFileAtomically(MimeAppsPath(), changed);
    }
  }
  saved.CloseKey();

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

bool ExtensionAssociatedWithProgram(const std::string& extension) {
  const std::vector<std::string> types = ExtensionMimeTypes(extension);
  std::string text;
  if (types.empty() || !ReadMimeApps(text)) return false;
  // One owned type is enough: ".rtf" counts as associated when either of its two types opens with
  // the program.
  for (const std::string& type : types)
    if (OwnsDefault(text, type)) return true;
  return false;
}

void RemoveAllAssociations() {
  std::vector<std::string> list;
  {
    TRegistry user;
    if (user.KeyExists(kInternalKey) && user.OpenKey(kInternalKey)) {
      // The list is copied and its value deleted first, so the UnassociateExtension calls below
      // find no list to rewrite each time.
      list = SplitList(user.ReadString(kFileAssocValue), ' ');
      user.DeleteValue(kFileAssocValue);
    }
  }
  // Runs backwards, testing before the decrement so that the unsigned index cannot wrap below
  // zero.
  for (size_t i = list.size(); i-- > 0;) UnassociateExtension(list[i]);
  // These rows were associated without being remembered, so the list does not name them.
  for (int row = kDocumentTypeCount; row < kFileTypeCount; ++row)
    UnassociateExtension(kFileTypes[row].Extension);
}

// Returns true only if every listed file is gone. Nothing is deleted until the user has confirmed
// and the log has been loaded, so the earlier exits leave the installation as it was.
bool UninstallProgram(const TUninstallContext& context) {
  if (context.OtherInstanceRunning && context.OtherInstanceRunning()) {
    if (context.Inform)
      context.Inform(
          "There are running instances of Quorvane Word Processor on your computer.\r"
          "Please close them first.");
    return false;
  }
  // Without a Confirm callback the answer counts as no.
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
  // Files may be deleted from the shortcut folders too, but logged folders only within the program
  // folder.
  fileFolders.push_back(context.ProgramFolder);
  const std::string kFileCopy = "File Copy: ", kMadeDir = "Made Dir: ";
  bool programListed = false;
  std::vector<std::string> kept;  // listed files that are still there
  // Going backwards undoes the installation in reverse, so files logged after their folder are
  // gone by the time the folder's own line is reached.
  for (int32_t i = lines.GetCount(); i-- > 0;) {
    const std::string& line = lines.Strings(i);
    if (line.rfind(kFileCopy, 0) == 0) {
      std::string path = line.substr(kFileCopy.size());
      // The program's own file is only noted here and deleted after the loop.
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
  // A second attempt at the program folder, which could not be empty while the program file and
  // the log were still in it.
  if (programListed) RemoveListedFolder(context.ProgramFolder, context.ProgramFolder);
  DeleteProgramDataFolder(context.ProgramDataFolder);
  // Must come before the key is deleted below, because the remembered list and the saved defaults
  // are stored under it.
  RemoveAllAssociations();
  UnregisterFileTypes();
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
    // Names at most ten files: with 12 left, ten are listed, followed by "... and 2 more".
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
