// The drive and folder controls of the install-to dialog. TDriveComboBox lists the drives
// (mount points) of a kind; TDirectoryListBox shows the current folder's ancestors from its
// drive's root and its subfolders. Linked, choosing a drive moves the folder list to that
// drive, and opening a folder on another drive selects that drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/ComboBoxes.h"
#include "framework/ListBoxes.h"
#include "services/InstallTo.h"

namespace qv {

class TDirectoryListBox;

class TDriveComboBox : public TComboBox {
 public:
  explicit TDriveComboBox(TComponent* owner);

  // 0 all drives, 1 fixed drives, 2 removable drives (TDriveKindFilter).
  uint8_t KindFilter() const { return filter_; }
  void SetKindFilter(uint8_t filter);
  // Rebuilds the items from the drive source, remembering the list's signature, and selects
  // the current drive again when it is still listed.
  void BuildList();
  const std::vector<TInstallDrive>& Drives() const { return drives_; }
  const std::string& Signature() const { return signature_; }
  // The current drive's root ("" none).
  const std::string& Drive() const { return drive_; }
  // When nothing is selected or the root differs from the current drive: it becomes current,
  // its item is selected and the linked folder list moves to it.
  void SetDrive(const std::string& root);
  void SetDirList(TDirectoryListBox* list);
  TDirectoryListBox* DirList() const { return dirList_; }

 protected:
  void Change() override;
  void DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) override;

 private:
  friend class TDirectoryListBox;
  uint8_t filter_ = dkfAll;
  std::vector<TInstallDrive> drives_;
  std::string signature_;
  std::string drive_;
  TDirectoryListBox* dirList_ = nullptr;
};

class TDirectoryListBox : public TListBox {
 public:
  explicit TDirectoryListBox(TComponent* owner);

  // The current folder (no trailing "/" but for the root "/"); empty at first.
  const std::string& Directory() const { return path_; }
  // The drive root the folder lies on.
  const std::string& DriveRoot() const { return driveRoot_; }
  // Moves to a drive: on the drive of the per-user programs folder to its subfolder
  // "Quorvane" when that exists, else to the programs folder; on another drive to the same
  // folder below the new root when it exists, else the root. Ignored for the current drive.
  void SetDrive(const std::string& root);
  // Opens the folder, walked up to the nearest existing one (never past its drive's root);
  // on another drive the linked drive box follows.
  void SetDirectory(const std::string& path);
  // The folder an item stands for.
  std::string ItemFolder(int32_t index) const;
  // The ancestors' count (root first) of the list built last.
  int32_t AncestorCount() const { return ancestors_; }
  void SetDriveBox(TDriveComboBox* box) { driveBox_ = box; }
  TDriveComboBox* DriveBox() const { return driveBox_; }
  // The per-user programs folder the drive rule uses (tests set their own).
  std::string ProgramsFolder;

  TNotifyEvent OnChange;

  void BuildList();

 protected:
  virtual void Change();
  void DblClick() override;
  void DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) override;

 private:
  std::vector<TInstallDrive> AllDrives() const;
  std::string path_;
  std::string driveRoot_;
  std::vector<std::string> folders_;
  int32_t ancestors_ = 0;
  bool busy_ = false;
  TDriveComboBox* driveBox_ = nullptr;
};

}  // namespace qv
