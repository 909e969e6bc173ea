// Backups with rotation and the size limit, the timed safe copies and the timed passes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "document/editing/EditServices.h"
#include "document/model/Document.h"
#include "foundation/AtomicFile.h"
#include "formats/rtf/FormatServices.h"
#include "formats/rtf/SaveCommands.h"
#include "formats/rtf/SaveSupport.h"
#include "formats/rtf/Writer.h"
#include "foundation/ICommandManager.h"
#include "foundation/CompareText.h"
#include "foundation/EventSounds.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/StringLists.h"
#include "generated/CommandIds.h"
#include "platform/files/FileShare.h"

namespace qv {

const char* const kSBackupSizeLimit =
    "Your backup folder has reached its size limit. You can either delete some of the older "
    "backups, or increase the size of the current backup folder.\r\rClick \"Yes\" if you want "
    "Quorvane to automatically remove part of the older backups.\r\rClick \"No\" if you want to "
    "extend the backup folder size limit.\r\rClick \"Cancel\" if you want to review the Backup "
    "options, or remove backup files manually.";
// MakeBackup fills the three places in order with the target, the document and the target again.
const char* const kSErrorCreatingBackup =
    "Error creating backup file (%s) for document \"%s\". Please, check whether file \"%s\" is "
    "not locked by another application and there is enough free space on the destination "
    "drive.";
const char* const kSBackupNameTooLong =
    "Quorvane cannot back up\r\"%s\"\rbecause this filename is too long.\r\rPlease either "
    "disable the \"Create backup files\" option of Quorvane (launch \"Tools | Options...\", "
    "\"Load/Save\", \"Backup Files...\"), or save this document with a shorter filename (use "
    "\"File | Save As...\").";

namespace {

// Counts the leading space: one space, eight for the date, one space, four for the time. It has to
// agree with kShape and with the text FormatBackupTimeStamp prints.
constexpr size_t kStampLength = 14;
constexpr int64_t kMegabyte = 1048576;
// The largest 32-bit signed value, because the raised limit is stored back as int32_t. Multiplied
// by kMegabyte it still fits easily in int64_t.
constexpr int64_t kMaxBackupMegabytes = 2147483647;
constexpr const char* kClipBankBackupName = "Ravovi Rora.rtf";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A stem ending in " dd-dd-dd dddd".
bool StemHasStamp(const std::string& stem) {
  // Keeps the subtraction below from wrapping around on a short stem.
  if (stem.size() < kStampLength) return false;
  static constexpr char kShape[] = " 00-00-00 0000";
  const std::string tail = stem.substr(stem.size() - kStampLength);
  for (size_t i = 0; i < kStampLength; ++i) {
    // A '0' in the shape stands for any digit and other characters must match exactly. Only the
    // form is tested, so " 24-03-07 0915" passes and so does " 24-99-99 9999".
    if (kShape[i] == '0' ? !IsDigit(tail[i]) : tail[i] != kShape[i]) return false;
  }
  return true;
}

// Name and extension of a file-name part ("a.b.rtf" -> "a.b", ".rtf").
void SplitName(const std::string& path, std::string& stem, std::string& ext) {
  const std::string name = ExtractFileNamePart(path);
  ext = ExtractFileExtPart(name);
  stem = name.substr(0, name.size() - ext.size());
}

// A regular file (no link, no folder).
bool IsRegularFile(const std::string& path, struct stat* out = nullptr) {
  struct stat st {};
  // lstat looks at the link itself, so a symbolic link to a regular file fails the S_ISREG test;
  // stat would follow it.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (out) *out = st;
  return true;
}

// A Linux path the file system takes: no component over 255 bytes, under 4096 in all.
bool PathTooLong(const std::string& path) {
  // The system's limit of 4096 counts the terminating null, so 4095 characters is the longest path
  // accepted.
  if (path.size() >= 4096) return true;
  size_t start = 0;
  // The last component has no slash after it: end becomes the path size, start moves one past it
  // and the loop ends. This also covers an empty path and one ending in a slash.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end - start > 255) return true;
    start = end + 1;
  }
  return false;
}

// Copies the file by safe replacement of the target, keeping the source's last-write time
// (the stamp of the copy and the interval of the next one rely on it).
bool CopyBackupFile(const std::string& source, const std::string& target) {
  const TFileHandle in =
      CreateFileShared(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (in < 0) return false;
  struct stat st {};
  bool ok = ::fstat(in, &st) == 0;
  TAtomicFile out;
  ok = ok && out.Begin(target);
  std::vector<char> buffer(65536);
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) ok = false;
    // Zero is the end of the file and leaves ok true; an error has already cleared it.
    if (n <= 0) break;
    ok = out.Write(buffer.data(), static_cast<size_t>(n));
  }
  CloseFileShared(in);
  if (ok) {
    // The times are set on the new file before Commit, so the target never appears with the time
    // of copying. If they cannot be set the copy counts as failed and is dropped.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ::futimens(out.File(), times) == 0;
  }
  if (ok) return out.Commit();
  out.Abort();
  return false;
}

struct TBackupFile {
  std::string Path;
  std::string Name;  // file-name part
  // Copies with the same key form one rotation group: "Report 24-03-07 0915.rtf" gives
  // "report.rtf".
  std::string Key;   // source name, lower case
};

std::string BackupFolder() {
  std::string folder = OptionsHolder().Data().BackupFolder;
  if (folder.empty()) folder = ProgramFolder(4) + "Backup";
  // Callers append file and subfolder names directly, so the folder must end in a separator.
  AddTrailingBackslash(folder);
  return folder;
}

// The backups of the folder and its subfolders, sorted by file-name part: only regular
// files that carry a stamp (anything else there is never touched).
std::vector<TBackupFile> ListBackups(const std::string& folder) {
  TStringList found;
  FindFilesInto(folder, "*", found, false);
  std::vector<TBackupFile> files;
  for (int32_t i = 0; i < found.GetCount(); ++i) {
    const std::string path = found.Get(i);
    if (!HasBackupTimeStamp(path) || !IsRegularFile(path) || !save::IsInsideFolder(path, folder))
      continue;
    files.push_back({path, ExtractFileNamePart(path), LowerCaseBasic(GetBackupSourceName(path))});
  }
  // The stamp runs from year down to minute, so within a century, name order is time order for
  // copies of one source name. The path settles ties between equal names in different subfolders.
  std::stable_sort(files.begin(), files.end(), [](const TBackupFile& a, const TBackupFile& b) {
    return a.Name != b.Name ? a.Name < b.Name : a.Path < b.Path;
  });
  return files;
}

void DeleteBackup(const std::string& path) {
  // Checks the type again right before removal. A file that is already gone is passed over
  // silently.
  if (IsRegularFile(path)) ::unlink(path.c_str());
}

// The size-limit question (step 4). False: Cancel (no backup, no save). Files of the
// document's own group that the trim picks are added to pending (they go only after the new
// copy exists).
bool KeepWithinSizeLimit(const std::string& folder, const std::vector<TBackupFile>& files,
                         const std::string& ownKey, const std::string& source,
                         std::vector<std::string>& pending) {
  TLoadSaveOptions& options = Options().LoadSave;
  // A limit of zero or less is treated as 1 MB.
  const int64_t megabytes = std::max<int64_t>(options.Backup_MaxAmount, 1);
  int64_t limit = megabytes * kMegabyte;
  const int64_t sourceSize = FileSizeOnDisk(source);
  int64_t folderSize = FolderSizeOnDisk(folder);
  // Pending files are still on disk but will go after the copy, so they count as removed already.
  for (const std::string& p : pending) folderSize -= FileSizeOnDisk(p);
  // The new copy must fit as well: with a 100 MB limit and a 2 MB source, the folder may hold at
  // most 98 MB.
  if (folderSize <= limit - sourceSize) return true;
  switch (ShowOptionalMessage(kSBackupSizeLimit, mkConfirmation, kBackupSizeMessage)) {
    case mrYes: {
      struct TAged {
        double Time;
        const TBackupFile* File;
      };
      std::vector<TAged> aged;
      // Pending files are left out because their sizes were subtracted above; picking them again
      // would count them twice.
      for (const TBackupFile& f : files)
        if (std::find(pending.begin(), pending.end(), f.Path) == pending.end())
          aged.push_back({FileWriteDateTime(f.Path), &f});
      // Oldest first by last-write time, not by stamp. Equal times keep the name order of the
      // list.
      std::stable_sort(aged.begin(), aged.end(),
                       [](const TAged& a, const TAged& b) { return a.Time < b.Time; });
      for (const TAged& a : aged) {
        if (folderSize <= limit - sourceSize) break;
        // The size has to be read before the file is deleted. Files of the document's own group
        // are only queued, so a copy that fails later does not cost the document its older ones.
        folderSize -= FileSizeOnDisk(a.File->Path);
        if (a.File->Key == ownKey)
          pending.push_back(a.File->Path);
        else
          DeleteBackup(a.File->Path);
      }
      return true;
    }
    case mrNo: {
      int64_t raised = megabytes;
      // Grows by a fifth per step until the folder and the new copy fit: for 130 MB a limit of 100
      // goes to 120, then 144. Below 5 the integer fifth adds nothing (4 * 120 / 100 is 4), so
      // raised + 1 guarantees progress.
      while (raised * kMegabyte < folderSize + sourceSize && raised < kMaxBackupMegabytes)
        raised = std::min(kMaxBackupMegabytes, std::max(raised + 1, raised * 120 / 100));
      // Written through the reference into the live options, so later backups use the raised limit
      // too.
      options.Backup_MaxAmount = static_cast<int32_t>(raised);
      limit = raised * kMegabyte;
      return true;
    }
    // Any answer other than Yes or No opens the backup options and makes MakeBackup return false.
    default:
      CommandManager().ExecuteCommand(cmd::BackupOptions);
      return false;
  }
}

bool IsLargeAndBusy(const TDoc& doc) {
  if (doc.ParCount() < kLargeDocParagraphs) return false;
  const uint32_t last = DocDispatcher().LastUserActivityTick();
  // Unsigned subtraction stays right when the tick counter wraps: from 4294967290 to 10 is 16 ms.
  return CurrentTickCount() - last < kIdleBeforeLargeDocMs;
}

// Writes the document's current state to a new temporary file and backs that up under the
// document's name. False when the state could not be written or the backup was refused.
bool BackUpCurrentState(TDoc& doc, bool& written) {
  // Lets the caller tell a state that could not be written from a backup that MakeBackup refused;
  // RunBackupPass gives up only on the first.
  written = false;
  const std::string temp = CreateUniqueTempFile(".tmp");
  if (temp.empty()) return false;
  {
    TFlagScope flags(doc);
    flags.On(dfWritingBackup);
    written = SaveCopyToFile(doc, temp, 0) == srSaved;
  }
  bool result = false;
  if (written) {
    // The name decides the rotation group. "letter.odt" is backed up here as "letter.rtf", so
    // copies of the current state rotate apart from copies of the .odt file itself.
    std::string name = doc.FileName;
    if (doc.Flag(dfInternal))
      name = kClipBankBackupName;
    else if (doc.FormatCode == fcOdt || doc.FormatCode == fcWrite)
      name = ReplaceFileExt(name, ".rtf");
    // Only the name comes from the document. The stamp and the interval test use the temporary
    // file's write time, which is that of the state just written.
    result = MakeBackup(doc, name, temp);
  }
  ::unlink(temp.c_str());
  return result;
}

// True while RunBackupPass is at work; a nested call then returns at once.
bool gBackupPassRunning = false;
// While false, gLastSafeCopyPass means nothing. Whichever of RunSafeCopyPass and TimedCopiesDueIn
// runs first starts the clock.
bool gSafeCopyTimerStarted = false;
uint32_t gLastSafeCopyPass = 0;

}  // namespace

// ---- Names ----

std::string FormatBackupTimeStamp(TDateTime dateTime) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  SplitDate(dateTime, year, month, day);
  SplitTime(dateTime, hour, minute, second, ms);
  char text[32];
  // The remainders hold each field to two digits, and the extra + 100 keeps a negative year from
  // printing a minus sign, so the stamp always has kStampLength characters. 7 March 2024, 09:15
  // gives " 24-03-07 0915".
  std::snprintf(text, sizeof text, " %02d-%02d-%02d %02d%02d", ((year % 100) + 100) % 100,
                month % 100, day % 100, hour % 100, minute % 100);
  return text;
}

// Name and extension come from the document, the time from the source file: "letter.rtf" becomes
// "letter 24-03-07 0915.rtf". Seconds are left out, so two sources written in the same minute get
// the same backup name.
std::string MakeBackupFileName(const std::string& documentFile, const std::string& sourceFile) {
  std::string stem, ext;
  SplitName(documentFile, stem, ext);
  return stem + FormatBackupTimeStamp(FileWriteDateTime(sourceFile)) + ext;
}

bool HasBackupTimeStamp(const std::string& backupFile) {
  std::string stem, ext;
  SplitName(backupFile, stem, ext);
  return StemHasStamp(stem);
}

// Undoes MakeBackupFileName and drops the folder. A name without a stamp comes back whole.
std::string GetBackupSourceName(const std::string& backupFile) {
  std::string stem, ext;
  SplitName(backupFile, stem, ext);
  if (!StemHasStamp(stem)) return stem + ext;
  return stem.substr(0, stem.size() - kStampLength) + ext;
}

// ---- Backups ----

bool MakeBackup(TDoc& doc, const std::string& documentFile, const std::string& sourceFile) {
  const TLoadSaveOptions& options = Options().LoadSave;
  // A forced backup passes over the CreateBackup option and the interval, but still obeys the
  // count and size limits.
  const bool forced = doc.Flag(dfForcedBackup);
  // True means the caller may go on, not that a copy was made: it is also returned when backups
  // are off or the newest copy is recent enough. False means a cancelled size question, a path
  // that is too long or a copy given up on.
  if (!options.CreateBackup && !forced) return true;
  const std::string folder = BackupFolder();
  ForceFolders(folder);
  const std::vector<TBackupFile> files = ListBackups(folder);
  // Index 9 stands for no limit on the number of copies; the trim below is skipped for it.
  const int32_t keepIndex = std::clamp(options.Backup_MaxFiles, 0, 9);
  const int32_t keep = kBackupKeepCounts[keepIndex];
  const int32_t minutes =
      kBackupIntervalMinutes[static_cast<size_t>(std::clamp(options.Backup_MinDiff, 0, 16))];
  const std::string docName = ExtractFileNamePart(documentFile);
  // Must be built the same way as TBackupFile::Key, or the document would not find its own group.
  const std::string ownKey = LowerCaseBasic(docName);

  // Groups of equal source names, each in name (so time) order.
  std::map<std::string, std::vector<const TBackupFile*>> groups;
  // The groups point into files, which therefore must not change while they are in use.
  for (const TBackupFile& f : files) groups[f.Key].push_back(&f);

  std::vector<std::string> pending;  // the document's old copies, removed after the new one
  const auto own = groups.find(ownKey);
  if (!forced && own != groups.end() && !own->second.empty()) {
    // The last of the group is the newest by stamp. Its write time is that of the source it was
    // copied from, so this compares two versions of the document, not the moments of copying.
    const double newest = FileWriteDateTime(own->second.back()->Path);
    const double changed = FileWriteDateTime(sourceFile);
    // Dates count in days, so 1440 turns the difference into minutes. With a 10 minute interval, a
    // source written 5 minutes after the last one copied is skipped. An unchanged source gives 0
    // and is skipped too, unless the interval is 0.
    if ((changed - newest) * 1440.0 < static_cast<double>(minutes)) return true;
  }
  if (keepIndex != 9) {
    for (const auto& [key, group] : groups) {
      // The document's own group is cut one lower to make room for the new copy. With keep at 5
      // and 7 copies present, its 3 oldest are queued, while another group of 7 loses 2 at once.
      const size_t limit = static_cast<size_t>(key == ownKey ? keep - 1 : keep);
      for (size_t i = 0; i + limit < group.size(); ++i) {
        if (key == ownKey)
          pending.push_back(group[i]->Path);
        else
          DeleteBackup(group[i]->Path);
      }
    }
  }
  if (!KeepWithinSizeLimit(folder, files, ownKey, sourceFile, pending)) return false;

  // Has to come before the target folder is made below, since that folder may still be empty.
  RemoveEmptySubfolders(folder);
  std::string targetFolder = folder;
  if (options.Backup_SepFolders && keepIndex > 0) {
    targetFolder += docName;
    AddTrailingBackslash(targetFolder);
  }
  const std::string target = targetFolder + MakeBackupFileName(documentFile, sourceFile);
  // Set before the copy is tried, so after a failure RunBackupPass also waits for the interval and
  // a further change instead of asking again at once.
  doc.BackupUndoIndex = doc.UndoIndex;
  doc.LastBackupTime = CurrentDateTime();
  if (PathTooLong(target)) {
    ShowInformation(FormatText(kSBackupNameTooLong, {documentFile}));
    return false;
  }
  ForceFolders(targetFolder);
  // Retry repeats the whole copy. Giving up returns before the pending files are deleted, so the
  // old copies stay.
  while (!CopyBackupFile(sourceFile, target)) {
    if (ShowMessageBox(FormatText(kSErrorCreatingBackup, {target, documentFile, target}), mkError,
                       kButtonsRetryCancel) != mrRetry)
      return false;
  }
  // A queued old copy can have the very name of the target. It has been replaced by then, and
  // deleting it would remove the new backup.
  for (const std::string& p : pending)
    if (p != target) DeleteBackup(p);
  return true;
}

bool BackupNow(TDoc& doc) {
  TFlagScope flags(doc);
  // Makes MakeBackup ignore the CreateBackup option and the interval.
  flags.On(dfForcedBackup);
  bool written = false;
  const bool result = BackUpCurrentState(doc, written);
  return written && result;
}

// ---- Safe copies ----

void AutoSave(TDoc& doc) {
  // AutoSave sets dfSaving itself while it writes, so this also stops it from entering again for
  // the same document.
  if (doc.Flag(dfSaving) || doc.Flag(dfInternal)) return;
  const bool has = save::HasSafeCopy(doc);
  if (!doc.Flag(dfChangedSinceSafeCopy)) return;
  // An unmodified document needs no new copy, but an existing one is brought up to date.
  if (!doc.Modified && !has) return;
  bool created = false;
  if (!has) {
    const std::string name = CreateUniqueTempFile(".qvd");
    if (name.empty()) return;
    const TFileHandle h =
        CreateFileShared(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    if (h < 0) {
      ::unlink(name.c_str());
      return;
    }
    if (doc.CopyFileHandle >= 0) CloseFileShared(doc.CopyFileHandle);
    doc.CopyFileName = name;
    doc.CopyFileHandle = h;
    // Remembers that the file belongs to this call, so that a failed write can take it away again.
    created = true;
  }
  TDocSavingOptions options;
  options.Range = save::MainTextRange(doc);
  // The copy stays encrypted only when the document is encrypted and has a password; otherwise it
  // is written as RTF.
  options.Format = doc.FormatCode == fcEncrypted && !doc.Password.empty() ? fcEncrypted : fcRtf;
  // Taken before the swap below, so this is the document's own name and not that of the copy.
  options.FileName = doc.FileName;
  options.Options = soCopy;
  const std::string name = doc.FileName;
  int32_t result = 2;
  {
    TFlagScope flags(doc);
    flags.On(dfWritingSafeCopy);
    flags.On(dfSaving);
    doc.FileName = doc.CopyFileName;
    result = Write(doc, options);
    doc.FileName = name;
  }
  if (result == 0) {
    doc.SetFlag(dfSafeCopyExists, true);
    // Cleared only after a successful write, so a failed copy is tried again on a later pass.
    doc.SetFlag(dfChangedSinceSafeCopy, false);
    doc.SafeCopyUndoIndex = doc.UndoIndex;
    PlayEventSound(kSoundSafeCopy);
    // Hold the new file (the write replaced the one held so far).
    const TFileHandle h = CreateFileShared(doc.CopyFileName, GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ, OPEN_EXISTING);
    if (h >= 0) {
      // The old handle is closed only once the new one is open; if opening fails, the old one
      // stays in the document.
      if (doc.CopyFileHandle >= 0) CloseFileShared(doc.CopyFileHandle);
      doc.CopyFileHandle = h;
    }
  } else if (created) {
    // Only a copy begun in this call is undone. When rewriting an earlier copy fails, its name and
    // handle are kept.
    CloseFileShared(doc.CopyFileHandle);
    ::unlink(doc.CopyFileName.c_str());
    doc.CopyFileHandle = -1;
    doc.CopyFileName.clear();
  }
  save::RefreshInterface();
}

// ---- Timed work ----

void RunBackupPass() {
  if (!Options().LoadSave.CreateBackup || gBackupPassRunning) return;
  gBackupPassRunning = true;
  // Resets the flag on every way out, including the early return in the loop and an exception.
  struct TGuard {
    ~TGuard() { gBackupPassRunning = false; }
  } guard;
  const int32_t minutes = kBackupIntervalMinutes[static_cast<size_t>(
      std::clamp(Options().LoadSave.Backup_MinDiff, 0, 16))];
  for (TDoc* doc : DocDispatcher().OpenDocuments()) {
    if (!doc || IsLargeAndBusy(*doc)) continue;
    if ((CurrentDateTime() - doc->LastBackupTime) * 1440.0 <= minutes) continue;
    // An undo index equal to the one noted by MakeBackup means nothing has changed since the last
    // backup.
    if (!doc->Modified || doc->UndoIndex == doc->BackupUndoIndex) continue;
    // An internal document with at most one paragraph of at most one character counts as empty.
    if (doc->Flag(dfInternal) && doc->ParCount() <= 1 && doc->ParLength(0) <= 1) continue;
    // The file on disk goes first, then the current state. In the other order the state's newer
    // copy would make the difference in MakeBackup negative, and the file, when both share a name,
    // would be skipped as too recent.
    if (doc->FileHandle >= 0 && RewindFile(doc->FileHandle) && !doc->Flag(dfInternal))
      MakeBackup(*doc, doc->FileName, doc->FileName);
    bool written = false;
    BackUpCurrentState(*doc, written);
    if (!written) {
      // Puts this document off for a full interval; the rest of the documents wait for the next
      // pass.
      doc->LastBackupTime = CurrentDateTime();
      return;
    }
  }
}

void RunSafeCopyPass() {
  const int32_t minutes = Options().LoadSave.AutoSave;
  if (minutes <= 0) return;
  const uint32_t now = CurrentTickCount();
  // The first call only starts the clock, so no copies are written before a full interval has gone
  // by.
  if (!gSafeCopyTimerStarted) {
    gSafeCopyTimerStarted = true;
    gLastSafeCopyPass = now;
    return;
  }
  if (now - gLastSafeCopyPass < static_cast<uint32_t>(minutes) * 60000u) return;
  IDocDispatcher& dispatcher = DocDispatcher();
  for (TDoc* doc : dispatcher.OpenDocuments())
    if (doc && !IsLargeAndBusy(*doc)) AutoSave(*doc);
  // The clip bank goes through Save rather than AutoSave, and not while a save of it is under way.
  if (TDoc* bank = dispatcher.ClipBank())
    if (bank->Modified && !bank->Flag(dfSavingClipBank) && !bank->Flag(dfSaving)) Save(*bank);
  // Read again after the work, so the next interval runs from the end of the pass.
  gLastSafeCopyPass = CurrentTickCount();
}

// Gives the milliseconds until RunBackupPass or RunSafeCopyPass has work, or 0 when nothing is
// waiting. Work that is already due gives 1, so it cannot be mistaken for none.
uint32_t TimedCopiesDueIn() {
  const TLoadSaveOptions& options = Options().LoadSave;
  IDocDispatcher& dispatcher = DocDispatcher();
  const int32_t backupMinutes =
      kBackupIntervalMinutes[static_cast<size_t>(std::clamp(options.Backup_MinDiff, 0, 16))];
  const TDateTime today = CurrentDateTime();
  int64_t due = -1;  // ms; -1 none
  const auto take = [&due](int64_t ms) { due = due < 0 ? ms : std::min(due, ms); };
  bool safeCopy = false;
  for (TDoc* doc : dispatcher.OpenDocuments()) {
    if (!doc) continue;
    // These tests mirror those in RunBackupPass and need to change together with them.
    if (options.CreateBackup && doc->Modified && doc->UndoIndex != doc->BackupUndoIndex &&
        !(doc->Flag(dfInternal) && doc->ParCount() <= 1 && doc->ParLength(0) <= 1)) {
      // Days to milliseconds: a backup at 10:00 with a 10 minute interval, seen at 10:04, leaves
      // 360000. One more is added because the pass wants strictly more than the interval, and the
      // cap of one day keeps the value within 32 bits.
      const double left = (doc->LastBackupTime + backupMinutes / 1440.0 - today) * 86400000.0;
      take(left > 0 ? static_cast<int64_t>(std::min(left, 86400000.0)) + 1 : 1);
    }
    if (options.AutoSave > 0 && doc->Flag(dfChangedSinceSafeCopy) && !doc->Flag(dfInternal)) safeCopy = true;
  }
  if (options.AutoSave > 0) {
    if (!safeCopy)
      if (TDoc* bank = dispatcher.ClipBank()) safeCopy = bank->Modified;
    const uint32_t now = CurrentTickCount();
    const uint32_t interval = static_cast<uint32_t>(options.AutoSave) * 60000u;
    if (!gSafeCopyTimerStarted) {
      gSafeCopyTimerStarted = true;
      gLastSafeCopyPass = now;
    }
    // With nothing to copy, the start moves on by whole intervals, so a later edit is not due at
    // once. For an interval of 60000 and 150000 elapsed it moves by 120000, leaving 30000 run.
    const uint32_t elapsed = now - gLastSafeCopyPass;
    if (safeCopy)
      take(elapsed >= interval ? 1 : interval - elapsed);
    else if (elapsed >= interval)
      gLastSafeCopyPass += elapsed / interval * interval;
  }
  return due < 0 ? 0 : static_cast<uint32_t>(std::max<int64_t>(due, 1));
}

void KeepUnsavedWorkAsSafeCopies() {
  IDocDispatcher& dispatcher = DocDispatcher();
  TDoc* bank = dispatcher.ClipBank();
  for (TDoc* doc : dispatcher.OpenDocuments()) {
    if (!doc || doc == bank || !doc->Modified) continue;
    try {
      // Runs whatever the AutoSave interval is and however busy the user is; AutoSave itself still
      // skips a document unchanged since its last safe copy.
      AutoSave(*doc);
    } catch (...) {
      // The next document's copy is still worth trying.
    }
  }
}

void ResetSafeCopyTimer() {
  // The next RunSafeCopyPass or TimedCopiesDueIn then starts a full new interval.
  gSafeCopyTimerStarted = false;
  gLastSafeCopyPass = 0;
}

}  // namespace qv
