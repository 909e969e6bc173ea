#include "dialogs/InstallToForm.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "formats/pictures/PNG.h"
#include "foundation/Links.h"
#include "foundation/Canvas.h"
#include "foundation/Exceptions.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "foundation/ResourcePictures.h"
#include "framework/CaptionFit.h"
#include "framework/DialogBuild.h"
#include "platform/shell/Shell.h"

namespace qv {
namespace {

constexpr int32_t kInstallHelpContext = 232000;

// The dialog's texts use CR for a line break; the labels break at LF.
std::string InstallLabelText(std::string text) {
  for (char& c : text)
    if (c == '\r') c = '\n';
  return text;
}

constexpr const char* kIntroToDrive =
    "Installed on a removable drive (memory flash drive, external hard disk, etc), Quorvane Word Processor "
    "becomes portable and will travel with you.\r\r\rOnce created, such a portable copy of Quorvane can be run "
    "on any computer directly from the removable drive. No further install is required. Simply plug the "
    "removable drive into the host PC, then launch Quorvane from the removable drive itself: Quorvane will "
    "automatically use the settings stored on the removable drive. Any change to these settings will "
    "automatically be saved back to the removable drive. No traces will be left on the host PC.\r\r\rClick "
    "\"Next\" to proceed.";
constexpr const char* kIntroToPC =
    "This will install a non-portable copy of Quorvane Word Processor on the current host computer.\r\rClick "
    "\"Next\" to proceed.";
constexpr const char* kDestToDrive =
    "Please choose the removable drive and the folder where you want to install Quorvane:";
constexpr const char* kDestToPC = "Please choose the fixed drive and the folder where you want to install Quorvane:";
constexpr const char* kNoteToDrive =
    "All the settings and files of your standard copy of Quorvane will automatically be transferred to that "
    "removable drive.\rIn effect, a portable clone of your current Quorvane copy will be created on the removable "
    "drive.\r\rNote that Quorvane files already present on the removable drive (if any) will be overwritten with "
    "the corresponding Quorvane files from your PC.";
constexpr const char* kNoteToPC =
    "All the settings and files of your portable copy of Quorvane will automatically be transferred to your PC. "
    "In effect, a non-portable clone of your portable Quorvane copy will be created on your PC.\r\rNote that "
    "Quorvane files already present on your PC (if any) will be overwritten with the corresponding Quorvane "
    "files from the removable drive.";

// The pictures of the left panel, read once.
TBitmap* InstallPicture(const char* name) {
  struct TSlot {
    const char* Name;
    std::unique_ptr<TPNGImage> Picture;
    bool Tried = false;
  };
  static TSlot slots[] = {{"PC", nullptr}, {"FLASHDRIVE", nullptr}, {"DOWNARROW", nullptr}};
  for (TSlot& slot : slots) {
    if (std::string(slot.Name) != name) continue;
    if (!slot.Tried) {
      slot.Tried = true;
      auto picture = std::make_unique<TPNGImage>();
      try {
        LoadPngResource(name, *picture);
        if (!picture->IsEmpty()) slot.Picture = std::move(picture);
      } catch (const Exception&) {
        // Without the picture the panel stays white there.
      }
    }
    return slot.Picture.get();
  }
  return nullptr;
}

std::string ReadInstallLogText(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxInstallLogBytes)
    return std::string();
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A label of fixed size whose text wraps inside it.
TLabel* PlaceWrappedLabel(TWinControl* parent, int32_t left, int32_t top, int32_t width, int32_t height,
                          const std::string& text) {
  auto* label = PlaceControl<TLabel>(parent, parent, left, top, width, height);
  label->SetAutoSize(false);
  label->SetBounds(left, top, width, height);
  label->SetCaption(InstallLabelText(text));
  return label;
}

}  // namespace

TInstallToHooks DefaultInstallToHooks() {
  TInstallToHooks hooks;
  hooks.ProgramFile = ProgramPath();
  // A portable copy's own data folder is its program folder; the computer's is the user's
  // documents folder's "Quorvane", where an installed copy keeps its data.
  hooks.DocumentsData = PortableMode() ? UserDocumentsFolder() + kInstallFolderName + "/" : ProgramFolder(4);
  hooks.ProgramsFolder = PerUserProgramsFolder();
  hooks.WriteSettings = [](bool toPC) {
    const std::string file = CreateUniqueTempFile(".ini");
    if (file.empty()) return std::string();
    SetExportingSettingsForInstall(toPC);
    try {
      OptionsHolder().SaveToIniFile(Options(), file);
    } catch (const Exception&) {
      SetExportingSettingsForInstall(false);
      ::unlink(file.c_str());
      return std::string();
    }
    SetExportingSettingsForInstall(false);
    return file;
  };
  hooks.StartInstalled = [](const std::string& program, const std::string& ini) {
    shell::Shell().Run(program, {"-lsi", "-ssr", "-sd", "-sfn"}, {ini}, nullptr);
  };
  hooks.OpenFolder = [](const std::string& folder) { ShowFolderInFileManager(folder); };
  return hooks;
}

TInstallToForm::TInstallToForm(TComponent* owner, bool toPC, TInstallToHooks hooks)
    : TStdDlgForm(owner), ToPC(toPC), Hooks(std::move(hooks)) {
  SetCaption(toPC ? "Install to PC" : "Install to Removable Drive");
  SetHelpContext(kInstallHelpContext);
  SetClientSize(505, 341);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  OuterBvl = PlaceControl<TBevel>(this, this, 8, 8, 120, 293);
  OuterBvl->SetStyle(bsRaised);
  InnerBvl = PlaceControl<TBevel>(this, this, 10, 10, 116, 289);
  InnerBvl->SetStyle(bsLowered);
  Img = PlaceControl<TPaintBox>(this, this, 11, 11, 114, 287);
  Img->OnPaint = [this](TControl* sender) { PaintPicture(sender); };
  IntroLbl = PlaceWrappedLabel(this, 140, 10, 355, 285, toPC ? kIntroToPC : kIntroToDrive);
  DestLbl = PlaceWrappedLabel(this, 140, 10, 355, 34, toPC ? kDestToPC : kDestToDrive);
  DestDirCmbBx = PlaceControl<TDriveComboBox>(this, this, 140, 46, 355, 22);
  DestDirEdt = PlaceControl<TEdit>(this, this, 140, 74, 355, 21);
  DestDirLstBx = PlaceControl<TDirectoryListBox>(this, this, 140, 101, 355, 92);
  DestDirLstBx->ProgramsFolder = Hooks.ProgramsFolder;
  DestDirCmbBx->SetDirList(DestDirLstBx);
  DestDirLstBx->OnChange = [this](TControl*) {
    DestDirEdt->SetCaption(DestDirLstBx->Directory());
    NormalizeDestination();
  };
  PSLbl = PlaceWrappedLabel(this, 140, 198, 355, 100, toPC ? kNoteToPC : kNoteToDrive);
  PSLbl->SetBounds(140, 198, 355, std::max(100, CaptionNeedHeight(PSLbl, 355)));
  ProgressLbl = PlaceWrappedLabel(this, 140, 120, 355, 17, "Installing. Please wait...");
  ProgressBar = PlaceControl<TProgressBar>(this, this, 140, 140, 355, 18);
  for (TControl* c : std::initializer_list<TControl*>{DestLbl, DestDirCmbBx, DestDirEdt, DestDirLstBx, PSLbl,
                                                      ProgressLbl, ProgressBar})
    c->SetVisible(false);
  TButton* install = InstallBtn();
  if (install) {
    install->SetCaption("Install");
    install->SetVisible(false);
    NextBtn = PlaceControl<TButton>(this, this, install->Left(), install->Top(), install->Width(), install->Height(),
                                    "Next >");
    NextBtn->SetDefault(true);
    NextBtn->OnClick = [this](TControl*) { NextClick(); };
  }
  OnCloseQuery = [this](TControl*, bool& canClose) { InstallCloseQuery(canClose); };
  Job.Status.State = insIdle;
  Job.Count = 0;
}

TInstallToForm::~TInstallToForm() {
  if (HandleAllocated()) {
    KillTimer(kInstallCopyTimer);
    KillTimer(kInstallDriveTimer);
  }
  StopThread();
  if (!settingsIni_.empty()) ::unlink(settingsIni_.c_str());
}

void TInstallToForm::StopThread() {
  if (!Thread) return;
  if (Job.Status.State.load() != insDone) Job.Status.State = insFailed;
  Thread->WaitFor();
  Thread->Free();
  Thread = nullptr;
}

TButton* TInstallToForm::InstallBtn() const { return DlgButtons()->Button(dbOK); }

void TInstallToForm::PaintPicture(TControl*) {
  TCanvas& canvas = Img->Canvas();
  const int32_t w = Img->Width(), h = Img->Height();
  canvas.Brush().ApplyColor(0xFFFFFF);
  canvas.FillRectangle(TRect{0, 0, w, h});
  const auto draw = [&](const char* name, int32_t third, int32_t shift) {
    TBitmap* picture = InstallPicture(name);
    if (!picture) return;
    const int32_t pw = picture->WidthValue(), ph = picture->HeightValue();
    const int32_t x = (w - pw) / 2, y = third * h / 3 + (h / 3 - ph) / 2 + shift;
    canvas.CopyTransparent(TRect{x, y, x + pw, y + ph}, picture, TRect{0, 0, pw, ph}, 0xFFFFFF);
  };
  draw(ToPC ? "FLASHDRIVE" : "PC", 0, 10);
  draw("DOWNARROW", 1, 0);
  draw(ToPC ? "PC" : "FLASHDRIVE", 2, -10);
}

void TInstallToForm::NextClick() {
  IntroLbl->SetVisible(false);
  DestDirCmbBx->SetKindFilter(ToPC ? dkfFixed : dkfRemovable);
  DestDirCmbBx->BuildList();
  ShowDestination();
  if (NextBtn) {
    NextBtn->SetVisible(false);
    NextBtn->SetDefault(false);
  }
  if (TButton* install = InstallBtn()) {
    install->SetVisible(true);
    install->SetDefault(true);
  }
  if (HandleAllocated()) SetTimer(kInstallDriveTimer, 1000);
  Invalidate();  // the page's controls changed: the form paints its background again
}

void TInstallToForm::ShowDestination() {
  TButton* install = InstallBtn();
  const bool none = DestDirCmbBx->Drives().empty();
  if (none) {
    DestLbl->SetCaption(InstallLabelText(ToPC ? "\r\rNo fixed drive can be found."
                                              : "\r\rPlease connect a removable drive to your computer."));
    DestLbl->Font().ApplyStyleBits(fsBold);
  } else {
    if (DestDirCmbBx->GetItemIndex() < 0) {
      std::string root = DestDirCmbBx->Drives()[0].Root;
      if (ToPC) {
        const int32_t index = DriveIndexOfPath(DestDirCmbBx->Drives(), Hooks.ProgramsFolder);
        if (index >= 0) root = DestDirCmbBx->Drives()[static_cast<size_t>(index)].Root;
      }
      DestDirCmbBx->SetDrive(root);
    }
    DestLbl->SetCaption(InstallLabelText(ToPC ? kDestToPC : kDestToDrive));
    DestLbl->Font().ApplyStyleBits(0);
  }
  // The bold prompt for a drive takes more lines than the note over the drive controls.
  DestLbl->SetBounds(DestLbl->Left(), DestLbl->Top(), DestLbl->Width(),
                     std::max(34, CaptionNeedHeight(DestLbl, DestLbl->Width())));
  DestLbl->SetVisible(true);
  for (TControl* c : std::initializer_list<TControl*>{DestDirCmbBx, DestDirEdt, DestDirLstBx, PSLbl})
    c->SetVisible(!none);
  if (install) install->SetEnabled(!none);
}

void TInstallToForm::NormalizeDestination() {
  Destination = NormalizeInstallDestination(DestDirEdt->GetCaption(), DestDirCmbBx->Drive(), ToPC,
                                            ListInstallDrives(dkfAll), Hooks.ProgramsFolder);
  DestDirEdt->SetCaption(Destination);
}

void TInstallToForm::DriveTick() {
  if (ToPC) return;
  const std::vector<TInstallDrive> now = ListInstallDrives(dkfRemovable);
  if (DriveListSignature(now) == DestDirCmbBx->Signature()) return;
  const std::vector<TInstallDrive> before = DestDirCmbBx->Drives();
  const std::string shown = DestDirCmbBx->Drive();
  DestDirCmbBx->BuildList();
  // A drive that appeared is chosen; when drives went away the one shown stays if it can.
  std::string chosen;
  for (const TInstallDrive& drive : DestDirCmbBx->Drives())
    if (std::none_of(before.begin(), before.end(), [&](const TInstallDrive& d) { return d.Root == drive.Root; })) {
      chosen = drive.Root;
      break;
    }
  if (chosen.empty()) {
    for (const TInstallDrive& drive : DestDirCmbBx->Drives())
      if (drive.Root == shown) chosen = shown;
  }
  if (!chosen.empty()) DestDirCmbBx->SetDrive(chosen);
  ShowDestination();
}

bool TInstallToForm::Install() {
  if (HandleAllocated()) {
    KillTimer(kInstallDriveTimer);
    SetTimer(kInstallCopyTimer, 50);
  }
  NormalizeDestination();
  ForceFolders(Destination);
  if (!FolderExists(Destination)) {
    if (HandleAllocated()) {
      KillTimer(kInstallCopyTimer);
      SetTimer(kInstallDriveTimer, 1000);
    }
    ShowError(FormatText("Cannot create folder \"%s\".", {Destination}));
    return false;
  }
  for (TControl* c : std::initializer_list<TControl*>{DestLbl, DestDirCmbBx, DestDirEdt, DestDirLstBx, PSLbl})
    c->SetVisible(false);
  ProgressLbl->SetVisible(true);
  ProgressBar->SetVisible(true);
  if (TButton* install = InstallBtn()) install->SetEnabled(false);
  Invalidate();
  TInstallPaths paths;
  paths.ProgramFile = Hooks.ProgramFile;
  paths.DocumentsData = Hooks.DocumentsData;
  paths.Destination = Destination;
  if (!ToPC && Hooks.WriteSettings) paths.SettingsIni = settingsIni_ = Hooks.WriteSettings(false);
  Job.List = BuildInstallCopyList(ToPC, paths);
  ProgressBar->SetMax(static_cast<int32_t>(Job.List.Sources.size() * 110 / 100) + 1);
  Job.Status.State = insCopying;
  Thread = TThread::NewThread<TInstallThread>(Job);
  return true;
}

void TInstallToForm::CopyTick() {
  switch (Job.Status.State.load()) {
    case insCopying:
      ProgressBar->SetPosition(Job.Count.load());
      break;
    case insAsking:
      Job.Status.State = insPaused;
      Job.Status.Answer = ShowMessageBox(Job.Status.Text, Job.Status.Kind, Job.Status.Buttons);
      Job.Status.State = insAnswered;
      break;
    case insFailed:
      if (HandleAllocated()) KillTimer(kInstallCopyTimer);
      StopThread();
      SetModalResult(mrCancel);
      break;
    case insDone: {
      if (HandleAllocated()) KillTimer(kInstallCopyTimer);
      ProgressBar->SetPosition(ProgressBar->Max());
      StopThread();
      const std::string program = Destination + "/" + ExtractFileNamePart(Hooks.ProgramFile);
      if (ToPC) {
        FinishToPC();
      } else {
        ShowInformation(FormatText("A portable copy of your Quorvane has been successfully installed to drive "
                                   "\"%s\".\r\rTo launch it, run the following executable file:\r\r%s",
                                   {DestDirCmbBx->Drive(), program}));
        if (Hooks.OpenFolder) Hooks.OpenFolder(Destination);
      }
      SetModalResult(mrOk);
      break;
    }
    default:
      break;
  }
}

void TInstallToForm::FinishToPC() {
  const std::string program = Destination + "/" + ExtractFileNamePart(Hooks.ProgramFile);
  const std::string logPath = Destination + "/Install.log";
  // The log lists what the uninstaller may remove: the files this run wrote into the
  // destination and the shortcuts; the documents data copied beside them are the user's.
  std::vector<std::string> files;
  for (const std::string& file : Job.WrittenFiles())
    if (file.compare(0, Destination.size() + 1, Destination + "/") == 0) files.push_back(file);
  for (const std::string& shortcut : WriteInstallShortcuts(program, Destination)) files.push_back(shortcut);
  const std::string log = MergeInstallLog(ReadInstallLogText(logPath), files);
  {
    std::ofstream out(logPath + ".~new", std::ios::binary | std::ios::trunc);
    out << log;
  }
  if (::rename((logPath + ".~new").c_str(), logPath.c_str()) != 0) ::unlink((logPath + ".~new").c_str());
  WriteInstallUninstallEntry(program);
  if (Hooks.WriteSettings) {
    settingsIni_ = Hooks.WriteSettings(true);
    if (!settingsIni_.empty() && Hooks.StartInstalled) {
      Hooks.StartInstalled(program, settingsIni_);
      settingsIni_.clear();  // the installed copy reads it
    }
  }
  ShowInformation(
      "A non-portable copy of Quorvane has been successfully installed to your PC.\r\rTo launch it, "
      "double-click the Quorvane shortcut on your Desktop.");
}

void TInstallToForm::InstallCloseQuery(bool& canClose) {
  if (Job.Status.State.load() != insCopying) return;
  Job.Status.State = insPaused;
  if (!AbortConfirmed) {
    const int32_t answer = ShowMessageBox("Are you sure that you want to abort the installation?", mkConfirmation,
                                          MsgButtonBit(mbNo) | MsgButtonBit(mbAbort));
    AbortConfirmed = answer == mrAbort;
  }
  if (AbortConfirmed) {
    Job.Status.State = insFailed;
    StopThread();
  } else {
    Job.Status.State = insCopying;
    canClose = false;
  }
}

void TInstallToForm::DlgButtonClick(TControl* sender) {
  if (sender == InstallBtn()) {
    Install();
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

void TInstallToForm::WndProc(TMessageRecord& message) {
  if (message.Msg == win::WM_TIMER && message.WParam == kInstallCopyTimer) {
    CopyTick();
    return;
  }
  if (message.Msg == win::WM_TIMER && message.WParam == kInstallDriveTimer) {
    DriveTick();
    return;
  }
  TStdDlgForm::WndProc(message);
}

int32_t ExecuteInstallToDialog(bool toPC, const TInstallToHooks& hooks) {
  TInstallToForm form(nullptr, toPC, hooks);
  return form.ShowModal() == mrOk ? 1 : 0;
}

int32_t ExecuteInstallToDialog() { return ExecuteInstallToDialog(PortableMode(), DefaultInstallToHooks()); }

}  // namespace qv
