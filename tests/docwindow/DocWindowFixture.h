// The document window tests' fixture: the headless window system with an application object
// and (on request) an MDI frame as its main form, the painting fixture's fake fonts and
// surface with the real layout, a shell whose documents get real document windows, and
// stand-ins for the main window (the host) and the command manager.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/layout/PaintFixture.h"
#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "document/layout/DocLayout.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "foundation/ICommandManager.h"
#include "foundation/LocaleInfo.h"
#include "foundation/OptionsHolder.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/ScrollBar95.h"
#include "framework/SimpleControls.h"
#include "framework/SpeedButtons.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowMetrics.h"

namespace qv::test {

// Documents made with a window get a document window.
class TDocFormShell : public TFakeShell {
 public:
  IDocWindow* CreateWindow(TDoc& doc) override { return TDocForm::CreateFor(doc, Preview); }
  // Every document is the active one, except the one named here.
  bool IsActiveDocument(const TDoc& doc) const override { return &doc != Inactive; }
  bool Preview = false;
  const TDoc* Inactive = nullptr;
};

class TRecordingHost : public IDocFormHost {
 public:
  TPopupMenu* ResourcePopupMenu(const std::string& name) override {
    MenusAsked.push_back(name);
    return nullptr;
  }
  TSize DocumentAreaSize() override { return Area.cx > 0 ? Area : IDocFormHost::DocumentAreaSize(); }
  bool FullScreen() const override { return FullScreenOn; }
  void InvalidateUI() override { ++UiInvalidations; }
  void SetActiveWindowDocument(TDoc* doc) override { ActiveDocument = doc; }
  bool SaveDocument(TDoc&) override {
    ++Saves;
    return SaveSucceeds;
  }
  void CloseDocument(TDoc& doc) override { Closed.push_back(&doc); }

  std::vector<std::string> MenusAsked;
  TSize Area{};
  bool FullScreenOn = false;
  int32_t UiInvalidations = 0;
  TDoc* ActiveDocument = nullptr;
  int32_t Saves = 0;
  bool SaveSucceeds = true;
  std::vector<TDoc*> Closed;
};

class TNamingCommands : public ICommandManager {
 public:
  std::string CommandName(int32_t command) const override { return "command " + std::to_string(command); }
  void ExecuteCommand(int32_t command) override { Executed.push_back(command); }
  std::vector<int32_t> Executed;
};

class DocWindowTest : public PaintTest {
 protected:
  DocWindowTest() {
    SetRulerTabKind(tkLeft);  // the tab selector's choice is the program's, kept between windows
    backend_ = &win::InstallHeadlessBackend();
    DetectWindowsVersion();
    app_ = new TApp;
    previousApp_ = SetApplication(app_);
    RegisterPersistentClasses(ControlClasses());
    RegisterPersistentClasses(DocWindowClasses());
    previousDocLayout_ = SetDocLayout(&DocumentLayout());
    previousShell_ = SetDocShell(&shell_);
    previousHost_ = SetDocFormHost(&host_);
    previousCommands_ = SetCommandManager(&commands_);
    savedFlags_ = OptionsHolder().Data().NormalViewFlags;
    TViewFlags& flags = OptionsHolder().Data().NormalViewFlags;
    flags.Ruler = true;
    flags.VerRuler = true;
    flags.ScrollBars = 3;
  }
  ~DocWindowTest() override {
    for (auto it = docs_.rbegin(); it != docs_.rend(); ++it) {
      ReleasePages(**it);
      it->reset();
    }
    docs_.clear();
    delete frame_;
    app_->ProcessMessages();
    OptionsHolder().Data().NormalViewFlags = savedFlags_;
    SetToolbarCustomizing(false);
    SetCommandManager(previousCommands_);
    SetDocFormHost(previousHost_);
    SetDocShell(previousShell_);
    SetDocLayout(previousDocLayout_);
    FreeBoxPools();
    SetApplication(previousApp_);
    delete app_;
    win::InstallHeadlessBackend();
  }

  // The main form as an MDI frame of the given size.
  TForm* Frame(int32_t width = 900, int32_t height = 700) {
    frame_ = new TForm(nullptr);
    frame_->SetCaption("Frame");
    frame_->SetBounds(0, 0, width, height);
    frame_->SetFormStyle(fsMDIForm);
    app_->SetMainForm(frame_);
    frame_->Show();
    win::SetForegroundWindow(frame_->Handle());
    app_->ProcessMessages();
    return frame_;
  }

  // A new document with its window (freed with the document).
  TDoc& NewDoc() {
    docs_.push_back(std::make_unique<TDoc>(false));
    TDoc& doc = *docs_.back();
    doc.SetFlag(dfFreeWindow, true);
    app_->ProcessMessages();
    return doc;
  }
  static TDocForm& FormOf(TDoc& doc) { return *dynamic_cast<TDocForm*>(doc.Window); }

  // Pages of 3000 x 2400 twips (200 x 160 pixels at 100 %) with margins of 300, the
  // paragraphs given, paginated to the end and arranged.
  void Build(TDoc& doc, const std::vector<std::string>& texts, bool paginate = true) {
    BuildWith(doc, [&](TDocBuilder& b) {
      for (const std::string& t : texts) b.Par(t);
    }, paginate);
  }
  void BuildWith(TDoc& doc, const std::function<void(TDocBuilder&)>& make, bool paginate = true) {
    TDocBuilder b;
    make(b);
    b.Build(doc);
    TPageSetup& s = doc.SectionAt(0)->PageSetup;
    s.PageWidth = 3000;
    s.PageHeight = 2400;
    s.MarginLeft = s.MarginRight = s.MarginTop = s.MarginBottom = 300;
    s.HeaderDistance = s.FooterDistance = 150;
    doc.UpdateSectionPixelMetrics();
    doc.UpdatePageMaxima();
    if (paginate) PaginateAll(doc);
    ArrangePages(doc);
  }

  // A client size for the form's window (a pop-up without frame: the window size).
  void SizeClient(TDocForm& form, int32_t width, int32_t height) {
    form.SetBounds(form.Left(), form.Top(), width, height);
    app_->ProcessMessages();
  }

  win::THeadlessBackend* backend_ = nullptr;
  TApp* app_ = nullptr;
  TApp* previousApp_ = nullptr;
  TForm* frame_ = nullptr;
  TDocFormShell shell_;
  TRecordingHost host_;
  TNamingCommands commands_;
  IDocLayout* previousDocLayout_ = nullptr;
  IDocShell* previousShell_ = nullptr;
  IDocFormHost* previousHost_ = nullptr;
  ICommandManager* previousCommands_ = nullptr;
  TViewFlags savedFlags_;
  std::vector<std::unique_ptr<TDoc>> docs_;
};

}  // namespace qv::test
