/*
 * Runs two linked pickers for a folder: a combo box of drive roots, and a list box that shows the
 * current folder's ancestors with its subfolders below them. A pick in the combo goes through
 * Change and SetDrive to the list's SetDrive, which works out a folder on the new drive, rebuilds
 * the list and raises OnChange. A double click goes the other way: SetDirectory settles the folder
 * and tells the combo when the drive differs. SetDirList ties the two together, and since they
 * call each other, both return early when handed the root they already hold.
 */
#include "dialogs/DriveControls.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "foundation/Canvas.h"
#include "platform/gdi/Gdi.h"

namespace qv {
namespace {

constexpr int32_t kDriveGlyphWidth = 12;
constexpr int32_t kFolderIndent = 12;

bool IsDriveListFolder(const std::string& path) {
  // lstat does not follow links, so a symbolic link to a folder does not count as one and stays
  // out of the list.
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DriveListParentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  // "/home" and "/" both give "/", so a walk upwards has to stop at "/" itself or it would never
  // end.
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string JoinDriveFolder(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// A small picture of a drive or a folder (an open one drawn with a lighter front).
void DrawDriveGlyph(TCanvas& canvas, int32_t left, int32_t top, bool folder, bool open) {
  const TColorRef saved = canvas.Brush().ColorValue();
  canvas.Brush().ApplyColor(folder ? (open ? 0x60C8F0 : 0x40A8E0) : 0x808080);
  canvas.FillRectangle(TRect{left, top + 2, left + kDriveGlyphWidth, top + 11});
  canvas.Brush().ApplyColor(folder ? 0x2080C0 : 0x404040);
  canvas.FillRectangle(folder ? TRect{left, top, left + 5, top + 2} : TRect{left + 8, top + 8, left + 10, top + 10});
  // The caller's brush colour is put back because the item's text is drawn next on the same
  // canvas.
  canvas.Brush().ApplyColor(saved);
}

// The text of an item drawn after its glyph, centred vertically.
void DrawDriveItemText(TCanvas& canvas, const TRect& rect, int32_t left, const std::string& text) {
  const int32_t height = canvas.MeasureTextHeight(text.empty() ? std::string("X") : text);
  canvas.TextOutAnsi(left, rect.Top + (rect.Height() - height) / 2, text);
}

}  // namespace

// ---- TDriveComboBox ----

TDriveComboBox::TDriveComboBox(TComponent* owner) : TComboBox(owner) {
  SetStyle(csOwnerDrawFixed);
}

void TDriveComboBox::SetKindFilter(uint8_t filter) {
  if (filter > dkfRemovable) filter = dkfAll;
  if (filter == filter_) return;
  filter_ = filter;
  BuildList();
}

void TDriveComboBox::BuildList() {
  drives_ = ListInstallDrives(filter_);
  signature_ = DriveListSignature(drives_);
  Items()->BeginUpdate();
  Items()->Clear();
  for (const TInstallDrive& drive : drives_) Items()->Add(drive.Text);
  Items()->EndUpdate();
  int32_t index = -1;
  for (size_t i = 0; i < drives_.size(); ++i)
    if (drives_[i].Root == drive_) index = static_cast<int32_t>(i);
  // A drive that the filter leaves out stops being current, and index -1 leaves nothing selected.
  if (index < 0) drive_.clear();
  SetItemIndex(index);
}

void TDriveComboBox::SetDrive(const std::string& root) {
  // The same root is let through while no item is selected, so that its item can be selected
  // again. A root that is not in drives_ changes nothing.
  if (GetItemIndex() >= 0 && root == drive_) return;
  int32_t index = -1;
  for (size_t i = 0; i < drives_.size(); ++i)
    if (drives_[i].Root == root) index = static_cast<int32_t>(i);
  if (index < 0) return;
  drive_ = root;
  SetItemIndex(index);
  if (dirList_) dirList_->SetDrive(root);
  Invalidate();
}

void TDriveComboBox::SetDirList(TDirectoryListBox* list) {
  dirList_ = list;
  if (list) list->SetDriveBox(this);
}

void TDriveComboBox::Change() {
  const int32_t index = GetItemIndex();
  if (index >= 0 && index < static_cast<int32_t>(drives_.size())) SetDrive(drives_[static_cast<size_t>(index)].Root);
  TComboBox::Change();
}

void TDriveComboBox::DrawItem(int32_t index, const TRect& rect, TOwnerDrawState) {
  TCanvas& canvas = Canvas();
  canvas.FillRectangle(rect);
  if (index < 0 || index >= static_cast<int32_t>(drives_.size())) return;
  DrawDriveGlyph(canvas, rect.Left + 2, rect.Top + (rect.Height() - 11) / 2, false, false);
  DrawDriveItemText(canvas, rect, rect.Left + 2 + kDriveGlyphWidth + 6, drives_[static_cast<size_t>(index)].Text);
}

// ---- TDirectoryListBox ----

TDirectoryListBox::TDirectoryListBox(TComponent* owner) : TListBox(owner), ProgramsFolder(PerUserProgramsFolder()) {
  SetStyle(lbOwnerDrawFixed);
  SetItemHeight(18);
  SetIntegralHeight(true);
}

std::vector<TInstallDrive> TDirectoryListBox::AllDrives() const { return ListInstallDrives(dkfAll); }

void TDirectoryListBox::SetDrive(const std::string& root) {
  // This test also ends the echo from SetDirectory, which has already set driveRoot_ when the
  // combo box calls back.
  if (root.empty() || root[0] != '/' || root == driveRoot_) return;
  std::string programs = ProgramsFolder;
  while (programs.size() > 1 && programs.back() == '/') programs.pop_back();
  const std::vector<TInstallDrive> drives = AllDrives();
  const int32_t programsDrive = DriveIndexOfPath(drives, programs);
  std::string next;
  if (programsDrive >= 0 && drives[static_cast<size_t>(programsDrive)].Root == root) {
    // The programs folder itself is taken without a check; if it cannot be opened, BuildList shows
    // its ancestors only.
    const std::string own = JoinDriveFolder(programs, kInstallFolderName);
    next = IsDriveListFolder(own) ? own : programs;
  } else {
    std::string rest;
    // Cuts the old root and its slash off the path: with root "/mnt/a" and path "/mnt/a/docs/x",
    // substr(7) leaves "docs/x", which is then tried as "/mnt/b/docs/x" on drive "/mnt/b". The
    // root "/" is its own slash, so only one character goes.
    if (!driveRoot_.empty() && path_.size() > driveRoot_.size())
      rest = path_.substr(driveRoot_ == "/" ? 1 : driveRoot_.size() + 1);
    const std::string same = rest.empty() ? root : JoinDriveFolder(root, rest);
    next = IsDriveListFolder(same) ? same : root;
  }
  path_ = next;
  driveRoot_ = root;
  if (!busy_) {
    BuildList();
    Change();
  }
}

void TDirectoryListBox::SetDirectory(const std::string& path) {
  if (path.empty() || path[0] != '/') return;
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder == path_) return;
  const std::vector<TInstallDrive> drives = AllDrives();
  const int32_t index = DriveIndexOfPath(drives, folder);
  // The walk up stops at this root even if it is no folder itself. With "/home/u" present,
  // "/home/u/gone/deep" ends as "/home/u".
  const std::string root = index >= 0 ? drives[static_cast<size_t>(index)].Root : std::string("/");
  while (folder != root && folder != "/" && !IsDriveListFolder(folder)) folder = DriveListParentOf(folder);
  path_ = folder;
  if (root != driveRoot_) {
    busy_ = true;
    // Has to be set before the combo box is told: its SetDrive calls this list's SetDrive, which
    // would otherwise replace the path_ just chosen.
    driveRoot_ = root;
    if (driveBox_) driveBox_->SetDrive(root);
    busy_ = false;
  }
  BuildList();
  Change();
}

// Fills folders_ with full paths in step with the items, so that an item's index finds its folder.
// For path "/mnt/usb/a/b" on root "/mnt/usb" the items start "/mnt/usb", "a", "b", and the sorted
// subfolders of "b" follow. An empty path_ gives an empty list.
void TDirectoryListBox::BuildList() {
  folders_.clear();
  std::vector<std::string> ancestors;
  for (std::string f = path_; !f.empty();) {
    ancestors.push_back(f);
    if (f == driveRoot_ || f == "/") break;
    f = DriveListParentOf(f);
  }
  std::reverse(ancestors.begin(), ancestors.end());
  ancestors_ = static_cast<int32_t>(ancestors.size());
  folders_ = ancestors;
  std::vector<std::string> subfolders;
  if (!path_.empty())
    if (DIR* dir = opendir(path_.c_str())) {
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (IsDriveListFolder(JoinDriveFolder(path_, name))) subfolders.push_back(name);
        // Caps the list at 10000 subfolders; the rest of a larger folder is not read.
        if (subfolders.size() >= 10000) break;
      }
      closedir(dir);
    }
  std::sort(subfolders.begin(), subfolders.end());
  for (const std::string& name : subfolders) folders_.push_back(JoinDriveFolder(path_, name));
  Items()->BeginUpdate();
  Items()->Clear();
  for (size_t i = 0; i < folders_.size(); ++i) {
    const std::string& f = folders_[i];
    const bool root = i == 0;
    Items()->AddObject(root ? f : f.substr(f.find_last_of('/') + 1),
                       reinterpret_cast<void*>(static_cast<intptr_t>(i < ancestors.size() ? 1 : 0)));
  }
  Items()->EndUpdate();
  // The last ancestor is the current folder itself.
  if (ancestors_ > 0) SetItemIndex(ancestors_ - 1);
}

std::string TDirectoryListBox::ItemFolder(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(folders_.size()) ? folders_[static_cast<size_t>(index)]
                                                                      : std::string();
}

void TDirectoryListBox::Change() {
  if (OnChange) OnChange(this);
}

void TDirectoryListBox::DblClick() {
  const std::string folder = ItemFolder(GetItemIndex());
  if (!folder.empty()) SetDirectory(folder);
  TListBox::DblClick();
}

void TDirectoryListBox::DrawItem(int32_t index, const TRect& rect, TOwnerDrawState) {
  TCanvas& canvas = Canvas();
  canvas.FillRectangle(rect);
  if (index < 0 || index >= Items()->GetCount()) return;
  // Ancestors step in by one level each and the subfolders share the next one: with three
  // ancestors these stand at levels 0, 1 and 2, and all subfolders at 3.
  const int32_t level = index < ancestors_ ? index : ancestors_;
  const int32_t left = rect.Left + kFolderIndent * level + 3;
  DrawDriveGlyph(canvas, left, rect.Top + (rect.Height() - 11) / 2, true, index < ancestors_);
  DrawDriveItemText(canvas, rect, left + kDriveGlyphWidth + 4, Items()->Get(index));
}

}  // namespace qv
