// Drag and drop of the document window: the offered formats and the data object's answers,
// drops of text, files and clips on a window, and drags of the selection between two windows
// through the platform's drag loop on the headless window system.
#include <gtest/gtest.h>

#include <algorithm>

#include "DocKeysFixture.h"
#include "docwindow/DocFormDragDrop.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Clipboard.h"
#include "document/editing/Deletion.h"
#include "document/editing/Paste.h"
#include "document/layout/Caret.h"
#include "document/model/Styles.h"
#include "formats/rtf/DocumentIO.h"

namespace qv::test {
namespace {

// Runs the paste of a drop (command 3360) in the document whose window has the focus, noting
// whether the drop flag was set.
class TDropCommands : public TKeysCommands {
 public:
  void ExecuteCommand(int32_t command) override {
    Executed.push_back(command);
    if (command != 3360) return;
    DropFlagSeen = (Flags() & 0x02) != 0;
    for (TDoc* doc : Docs) {
      auto* form = dynamic_cast<TDocForm*>(doc->Window);
      if (!form || win::GetFocus() != form->Handle()) continue;
      TPasteData data;
      doc->PerformAction(14, TActionArgs(data));
    }
  }
  std::vector<TDoc*> Docs;
  bool DropFlagSeen = false;
};

class TRecordingDropServices : public IPasteServices {
 public:
  void OpenDroppedFiles(TDoc&, const std::vector<uint8_t>& drop, int32_t mode) override {
    std::vector<std::string> names;
    clip::ReadDropFiles(drop.data(), drop.size(), names);
    Opened.push_back({mode, names});
  }
  std::vector<std::pair<int32_t, std::vector<std::string>>> Opened;
};

class DocFormDragDropTest : public DocKeysTest {
 protected:
  DocFormDragDropTest() : clipboard_(1) {
    RegisterPasteWorkers();
    RegisterDeletionWorkers();
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    previousLoader_ = SetPasteLoader(&FormatsPasteLoader);
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    previousManager_ = SetClipboardManager(&clipboard_);
    previousFactory_ = SetDropTargetFactory(nullptr);
    InstallDocFormDragDrop();
    previousServices_ = SetPasteServices(&services_);
    SetCommandManager(&commands_);
    savedEdit_ = Options().Edit;
    Options().Edit.DragDrop = true;
    Options().Edit.SmartCutPaste = false;
  }
  ~DocFormDragDropTest() override {
    for (auto it = docs_.rbegin(); it != docs_.rend(); ++it) {
      ReleasePages(**it);
      it->reset();
    }
    docs_.clear();
    Options().Edit = savedEdit_;
    SetPasteServices(previousServices_);
    SetDropTargetFactory(previousFactory_);
    SetClipboardManager(previousManager_);
    SetDocStyles(previousStyles_);
    SetPasteLoader(previousLoader_);
    SetDocumentIO(previousIo_);
  }

  // A document of the paragraphs in a window at the screen position.
  TDocForm& Placed(TDoc& doc, const std::vector<std::string>& texts, int32_t left) {
    Build(doc, texts);
    commands_.Docs.push_back(&doc);
    TDocForm& form = Shown(doc, 300, 250);
    form.SetBounds(left, 0, 300, 250);
    app_->ProcessMessages();
    return form;
  }
  TPoint ScreenAt(TDocForm& form, TDoc& doc, int32_t par, int32_t offset) {
    const TDocPos saved = doc.Caret;
    TDocPos pos{par, offset, 0, 0};
    LocatePosition(doc, pos, false);
    SetCaretPosition(doc, pos, 0);
    ComputeCaretPoint(doc);
    TPoint p = form.DocToViewPoint(doc.CaretPoint);
    TDocPos back = saved;
    LocatePosition(doc, back, false);
    SetCaretPosition(doc, back, 0);
    p = {p.X + 1, p.Y + std::max(1, doc.CaretHeight / 2)};
    win::ClientToScreen(form.Handle(), p);
    return p;
  }
  static std::string TextOf(TDoc& doc, int32_t par) {
    return doc.RangeText({{par, 0, 0, 0}, {par, doc.ParLength(par) - 1, 0, 0}});
  }
  // Drags the selection of form from the screen point to target's point, the steps after
  // leaving the window scripted for the drag loop.
  void DragOut(TPoint from, TPoint outside, const std::vector<std::function<void()>>& inLoop) {
    backend_->Advance(1000);
    backend_->InjectMouseMove(from);
    backend_->InjectMouseButton(VK_LBUTTON, true);
    app_->ProcessMessages();
    backend_->InjectMouseMove({from.X + 5, from.Y});
    app_->ProcessMessages();
    for (const auto& step : inLoop) backend_->Script(step);
    backend_->InjectMouseMove(outside);
    app_->ProcessMessages();
  }
  std::function<void()> MoveStep(TPoint p) {
    return [this, p] { backend_->InjectMouseMove(p); };
  }
  std::function<void()> ReleaseStep() {
    return [this] { backend_->InjectMouseButton(VK_LBUTTON, false); };
  }

  TClipboardManager clipboard_;
  TDropCommands commands_;
  TRecordingDropServices services_;
  IDocumentIO* previousIo_ = nullptr;
  TPasteLoader previousLoader_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
  TClipboardManager* previousManager_ = nullptr;
  TDropTargetFactory previousFactory_ = nullptr;
  IPasteServices* previousServices_ = nullptr;
  TEditOptions savedEdit_;
};

TEST_F(DocFormDragDropTest, TheDataObjectOffersTextFormatsInOrderAndAnswersTheEnumeratorContract) {
  TDoc& doc = NewDoc();
  TDocForm& form = Placed(doc, {"alpha beta gamma"}, 0);
  SetSelection(doc, 0, 6, 0, 10, 0);
  const std::vector<clip::TFormatEtc> offered = OfferedDragFormats(doc);
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[0].Format, clipboard_.RtfFormat());
  EXPECT_EQ(offered[1].Format, clip::CF_UNICODETEXT);
  EXPECT_EQ(offered[2].Format, clip::CF_TEXT);
  DocDragState().Offered = std::make_shared<const std::vector<clip::TFormatEtc>>(offered);
  DocDragState().Source = &doc;
  auto data = clip::TDropRef<clip::IDataObject>::Adopt(new TDocForm_OLEDragDrop_IDataObject(form));
  clip::TDropRef<clip::IEnumFormatEtc> e;
  ASSERT_EQ(data->EnumFormatEtc(clip::DATADIR_GET, e), clip::S_OK);
  clip::TFormatEtc three[3];
  uint32_t fetched = 0;
  EXPECT_EQ(e->Next(3, three, &fetched), clip::S_OK);
  EXPECT_EQ(fetched, 3u);
  EXPECT_EQ(three[2].Format, clip::CF_TEXT);
  e->Reset();
  e->Skip(1);
  EXPECT_EQ(e->Next(3, three, &fetched), clip::S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(data->EnumFormatEtc(clip::DATADIR_SET, e), clip::E_NOTIMPL);
  EXPECT_FALSE(e);
  // Unsupported requests.
  clip::TClipData medium;
  const clip::TFormatEtc text = offered[2];
  EXPECT_EQ(data->GetDataHere(text, medium), clip::E_NOTIMPL);
  EXPECT_EQ(data->SetData(text, medium, false), clip::E_NOTIMPL);
  uint32_t connection = 7;
  EXPECT_EQ(data->DAdvise(text, 0, nullptr, connection), clip::OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(data->QueryGetData({clip::CF_BITMAP, false, clip::DVASPECT_CONTENT, -1, clip::TYMED_GDI}),
            clip::DV_E_FORMATETC);
  EXPECT_EQ(data->QueryGetData({clip::CF_TEXT, false, clip::DVASPECT_CONTENT, -1, clip::TYMED_GDI}), clip::DV_E_FORMATETC);
  // The text itself, rendered from the selection.
  ASSERT_EQ(data->GetData(text, medium), clip::S_OK);
  EXPECT_EQ(clip::ClipText(medium), "beta");
  medium.Free();
  DocDragState() = TDocDragState();
}

TEST_F(DocFormDragDropTest, DroppedFilesAreInsertedAsACopyAndLinkedWithCtrl) {
  TDoc& doc = NewDoc();
  TDocForm& form = Placed(doc, {"alpha beta"}, 0);
  clip::IDropTarget* target = clip::RegisteredDropTarget(form.Handle());
  ASSERT_NE(target, nullptr);
  auto* files = new clip::TMemoryDataObject;
  auto data = clip::TDropRef<clip::IDataObject>::Adopt(files);
  files->Add({clip::CF_HDROP}, clip::TClipData::FromBytes(clip::MakeDropFiles({"/tmp/one.txt"})));
  const TPoint p = ScreenAt(form, doc, 0, 6);
  for (const bool ctrl : {false, true}) {
    uint32_t effect = clip::DROPEFFECT_MOVE | clip::DROPEFFECT_COPY;
    ASSERT_EQ(target->DragEnter(data.get(), win::MK_LBUTTON, p, effect), clip::S_OK);
    EXPECT_EQ(effect, clip::DROPEFFECT_COPY);
    effect = clip::DROPEFFECT_MOVE | clip::DROPEFFECT_COPY;
    target->DragOver(win::MK_LBUTTON, p, effect);
    if (ctrl) backend_->InjectKey(VK_CONTROL, true);
    app_->ProcessMessages();
    effect = clip::DROPEFFECT_MOVE | clip::DROPEFFECT_COPY;
    target->Drop(data.get(), ctrl ? win::MK_CONTROL : 0, p, effect);
    if (ctrl) backend_->InjectKey(VK_CONTROL, false);
    app_->ProcessMessages();
    EXPECT_EQ(effect, clip::DROPEFFECT_COPY);
  }
  ASSERT_EQ(services_.Opened.size(), 2u);
  EXPECT_EQ(services_.Opened[0], (std::pair<int32_t, std::vector<std::string>>{1, {"/tmp/one.txt"}}));
  EXPECT_EQ(services_.Opened[1].first, 2);
  EXPECT_EQ(clipboard_.DropData(), nullptr);
  EXPECT_TRUE(std::find(sounds_.Played.begin(), sounds_.Played.end(), 10020) != sounds_.Played.end());
}

TEST_F(DocFormDragDropTest, AClipAsksWhereToInsertAndIsInsertedAndTheOptionOffRefuses) {
  TDoc& doc = NewDoc();
  TDocForm& form = Placed(doc, {"alpha beta"}, 0);
  clip::IDropTarget* target = clip::RegisteredDropTarget(form.Handle());
  ASSERT_NE(target, nullptr);
  auto* clip = new clip::TMemoryDataObject;
  auto data = clip::TDropRef<clip::IDataObject>::Adopt(clip);
  clip->Add({clipboard_.ClipLibraryFormat()}, clip::TClipData::FromString("item"));
  const TPoint p = ScreenAt(form, doc, 0, 2);
  uint32_t effect = clip::DROPEFFECT_COPY;
  target->DragEnter(data.get(), win::MK_LBUTTON, p, effect);
  EXPECT_EQ(effect, clip::DROPEFFECT_COPY);
  effect = clip::DROPEFFECT_COPY;
  target->DragOver(win::MK_LBUTTON, {p.X + 8, p.Y}, effect);
  ASSERT_FALSE(keysHost_.Status.empty());
  EXPECT_EQ(keysHost_.Status.back(), "Insert to where?");
  target->Drop(data.get(), 0, {p.X + 8, p.Y}, effect);
  EXPECT_EQ(commands_.Executed.back(), 5200);
  EXPECT_FALSE(form.HasState(dfsSelectionDrag));

  Options().Edit.DragDrop = false;
  effect = clip::DROPEFFECT_COPY | clip::DROPEFFECT_MOVE;
  target->DragEnter(data.get(), win::MK_LBUTTON, p, effect);
  EXPECT_EQ(effect, clip::DROPEFFECT_NONE);
  target->DragLeave();
}

TEST_F(DocFormDragDropTest, AMoveBetweenTwoWindowsPastesThereDeletesHereAndUndoesTogether) {
  TDoc& a = NewDoc();
  TDocForm& fa = Placed(a, {"alpha beta gamma"}, 0);
  TDoc& b = NewDoc();
  TDocForm& fb = Placed(b, {"one two"}, 400);
  SetSelection(a, 0, 6, 0, 11, 0);  // "beta "
  const TPoint from = ScreenAt(fa, a, 0, 8);
  const TPoint into = ScreenAt(fb, b, 0, 4);
  win::SetFocus(fa.Handle());
  app_->ProcessMessages();
  DragOut(from, {from.X + 320, from.Y}, {MoveStep(into), MoveStep({into.X + 1, into.Y}), ReleaseStep()});
  app_->ProcessMessages();
  EXPECT_TRUE(commands_.DropFlagSeen);
  EXPECT_EQ(TextOf(b, 0), "one beta two");
  EXPECT_EQ(TextOf(a, 0), "alpha gamma");
  EXPECT_FALSE(fa.Gesture.OleDragRunning);
  // One undo in the target undoes both documents.
  b.Undo(true);
  EXPECT_EQ(TextOf(b, 0), "one two");
  EXPECT_EQ(TextOf(a, 0), "alpha beta gamma");
}

TEST_F(DocFormDragDropTest, CtrlCopiesAndEscLeavesBothDocumentsUnchanged) {
  TDoc& a = NewDoc();
  TDocForm& fa = Placed(a, {"alpha beta gamma"}, 0);
  TDoc& b = NewDoc();
  TDocForm& fb = Placed(b, {"one two"}, 400);
  SetSelection(a, 0, 6, 0, 11, 0);
  const TPoint from = ScreenAt(fa, a, 0, 8);
  const TPoint into = ScreenAt(fb, b, 0, 4);
  win::SetFocus(fa.Handle());
  app_->ProcessMessages();
  DragOut(from, {from.X + 320, from.Y}, {MoveStep(into), [this] { backend_->PressKey(VK_ESCAPE); }});
  backend_->InjectMouseButton(VK_LBUTTON, false);
  app_->ProcessMessages();
  EXPECT_EQ(TextOf(a, 0), "alpha beta gamma");
  EXPECT_EQ(TextOf(b, 0), "one two");

  SetSelection(a, 0, 6, 0, 11, 0);
  win::SetFocus(fa.Handle());
  app_->ProcessMessages();
  backend_->InjectKey(VK_CONTROL, true);
  DragOut(from, {from.X + 320, from.Y}, {MoveStep(into), MoveStep({into.X + 1, into.Y}), ReleaseStep()});
  backend_->InjectKey(VK_CONTROL, false);
  app_->ProcessMessages();
  EXPECT_EQ(TextOf(b, 0), "one beta two");
  EXPECT_EQ(TextOf(a, 0), "alpha beta gamma");
}

TEST_F(DocFormDragDropTest, ASelectionDraggedOutAndBackEndsAsTheWindowsOwnDrag) {
  TDoc& a = NewDoc();
  TDocForm& fa = Placed(a, {"alpha beta gamma"}, 0);
  SetSelection(a, 0, 6, 0, 11, 0);
  const TPoint from = ScreenAt(fa, a, 0, 8);
  const TPoint end = ScreenAt(fa, a, 0, 16);
  win::SetFocus(fa.Handle());
  app_->ProcessMessages();
  DragOut(from, {from.X + 320, from.Y}, {MoveStep(end)});
  // The drag loop gave the drag back: the window's own drag goes on and drops in place.
  EXPECT_TRUE(fa.HasState(dfsSelectionDrag));
  backend_->InjectMouseMove({end.X + 1, end.Y});
  app_->ProcessMessages();
  backend_->InjectMouseButton(VK_LBUTTON, false);
  app_->ProcessMessages();
  EXPECT_EQ(TextOf(a, 0), "alpha gammabeta ");
}

}  // namespace
}  // namespace qv::test
