// Drag and drop of the platform layer: format enumerators, data objects, CF_HDROP blocks and
// drop handles, and the modal drag loop with recording targets on the headless window system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clipboard/DragDrop.h"
#include "platform/keyboard/VirtualKeys.h"
#include "window/WindowTestSupport.h"

namespace qv::clip {
namespace {

// Formats run from 1 to 5 in list order, so the Format of a fetched entry tells its position.
std::shared_ptr<const std::vector<TFormatEtc>> FiveFormats() {
  auto list = std::make_shared<std::vector<TFormatEtc>>();
  for (uint32_t f = 1; f <= 5; ++f) list->push_back(TFormatEtc{f, false, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
  return list;
}

TEST(DragDropEnumerator, NextGivesWhatIsLeftWithSFalseAndTheCount) {
  auto* e = new TFormatEnumerator(FiveFormats());
  // The reference takes over the count the object was created with and releases it at the end; e
  // is only a plain pointer to the same object.
  TDropRef<IEnumFormatEtc> ref = TDropRef<IEnumFormatEtc>::Adopt(e);
  TFormatEtc out[3];
  uint32_t fetched = 0;
  EXPECT_EQ(e->Next(3, out, &fetched), S_OK);
  EXPECT_EQ(fetched, 3u);
  EXPECT_EQ(out[2].Format, 3u);
  TDropRef<IEnumFormatEtc> clone;
  ASSERT_EQ(e->Clone(clone), S_OK);
  // Three of the five entries are gone, so a request for three yields formats 4 and 5, the count 2
  // and S_FALSE.
  EXPECT_EQ(e->Next(3, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(out[1].Format, 5u);
  // The clone stands where the enumerator stood.
  EXPECT_EQ(clone->Next(1, out, nullptr), S_OK);
  EXPECT_EQ(out[0].Format, 4u);
  EXPECT_EQ(e->Skip(1), S_FALSE);
  EXPECT_EQ(e->Reset(), S_OK);
  // Skipping exactly to the end still succeeds; only a step beyond it gives S_FALSE. The following
  // Next then fetches nothing.
  EXPECT_EQ(e->Skip(5), S_OK);
  EXPECT_EQ(e->Next(1, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
}

TEST(DragDropData, AMemoryObjectAnswersByFormatAndMedium) {
  auto* data = new TMemoryDataObject;
  TDropRef<IDataObject> ref = TDropRef<IDataObject>::Adopt(data);
  data->Add({CF_TEXT, false, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, TClipData::FromString("abc"));
  // The medium is a bit mask, and one shared bit is enough: the stored TYMED_HGLOBAL satisfies a
  // request for either medium.
  EXPECT_EQ(data->QueryGetData({CF_TEXT, false, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_GDI}), S_OK);
  EXPECT_EQ(data->QueryGetData({CF_TEXT, false, DVASPECT_CONTENT, -1, TYMED_GDI}), DV_E_FORMATETC);
  EXPECT_EQ(data->QueryGetData({CF_BITMAP, false, DVASPECT_CONTENT, -1, TYMED_GDI}), DV_E_FORMATETC);
  TDropRef<IEnumFormatEtc> e;
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, e), E_NOTIMPL);
  EXPECT_FALSE(e);
  // Starts as some non-null address, so the check below shows that the refused call cleared it.
  void* advise = &e;
  EXPECT_EQ(data->EnumDAdvise(advise), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(advise, nullptr);
  // The drop-data view lists and reads through the same calls.
  IDropData& view = *data;
  ASSERT_EQ(view.EnumFormats().size(), 1u);
  const TClipData* text = view.GetData(view.EnumFormats()[0]);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(ClipText(*text), "abc");
}

// The index 0xFFFFFFFF asks for the number of files, and a null buffer asks for a length without
// the terminator. Lengths are in units of the call: é takes two UTF-8 bytes but one UTF-16 unit,
// so the second name is 17 bytes long and 15 wide units.
TEST(DropFiles, BlocksRoundTripAndHandlesAnswerDragQueryFile) {
  const std::vector<std::string> names{"/tmp/a b.txt", "/home/\xC3\xA9t\xC3\xA9/c.rtf"};
  const std::vector<uint8_t> block = MakeDropFiles(names, {7, 9});
  std::vector<std::string> read;
  TPoint point;
  ASSERT_TRUE(ReadDropFiles(block.data(), block.size(), read, &point));
  EXPECT_EQ(read, names);
  EXPECT_EQ(point, (TPoint{7, 9}));
  const HDROP drop = DropHandleFromBlock(block);
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), names[1].size());
  // Room for five characters and the zero, so the name is cut to "/tmp/" and the result is 5.
  char small[6];
  EXPECT_EQ(DragQueryFileA(drop, 0, small, sizeof small), 5u);
  EXPECT_STREQ(small, "/tmp/");
  char16_t wide[64];
  EXPECT_EQ(DragQueryFileW(drop, 1, wide, 64), 15u);
  EXPECT_EQ(std::u16string(wide), u"/home/\u00E9t\u00E9/c.rtf");
  EXPECT_EQ(DragQueryFileA(drop, 2, small, sizeof small), 0u);
  // After this the handle is dead, and a query on it answers 0.
  DragFinish(drop);
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 0u);
}

TEST(DropFiles, DamagedBlocksAreRefused) {
  std::vector<uint8_t> good = MakeDropFiles({"/x"});
  // Returns a copy with a little-endian 32-bit word written at the given byte offset. At offset 0
  // that word says where the name list starts, so 4096 points past the block and 8 points into the
  // 20-byte header.
  auto withWord = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  // Built by hand with a zeroed header, which leaves the wide-character flag off; the first field
  // places the list right after the 20 header bytes. The explicit length 8 keeps the zeros inside
  // the literal: two names and the closing zero.
  std::vector<uint8_t> narrow(20, 0);
  narrow[0] = 20;
  for (char c : std::string("/a\0/bc\0\0", 8)) narrow.push_back(static_cast<uint8_t>(c));
  const struct {
    const char* Name;
    std::vector<uint8_t> Block;
    bool Ok;
    size_t Count;
  } cases[] = {
      {"sound", good, true, 1},
      {"8-bit names", narrow, true, 2},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 12), false, 0},
      {"list past the end", withWord(0, 4096), false, 0},
      {"list inside the header", withWord(0, 8), false, 0},
      {"no final zero", std::vector<uint8_t>(good.begin(), good.end() - 2), false, 0},
      {"cut inside a name", std::vector<uint8_t>(good.begin(), good.begin() + 23), false, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(ReadDropFiles(c.Block.data(), c.Block.size(), names), c.Ok) << c.Name;
    // The count is compared for accepted blocks only, so what a refused read leaves in the vector
    // is not pinned.
    if (c.Ok) {
      EXPECT_EQ(names.size(), c.Count) << c.Name;
    }
  }
}

// ---- The drag loop ----

class TRecordingTarget : public IDropTarget {
 public:
  // The targets share one log by reference, which records the order of calls between them. The log
  // must outlive each target.
  TRecordingTarget(std::vector<std::string>& log, std::string name, uint32_t answer)
      : log_(log), name_(std::move(name)), answer_(answer) {}
  // The effect arrives as what is allowed and is narrowed by the target's own mask: move and copy,
  // masked with copy, leaves copy.
  HRESULT DragEnter(IDataObject*, uint32_t keys, TPoint, uint32_t& effect) override {
    log_.push_back(name_ + " enter" + ((keys & win::MK_CONTROL) ? " ctrl" : ""));
    effect &= answer_;
    return S_OK;
  }
  HRESULT DragOver(uint32_t, TPoint, uint32_t& effect) override {
    // Repeated calls in a row make one entry, so the expected logs do not depend on how often the
    // loop calls DragOver.
    if (log_.empty() || log_.back() != name_ + " over") log_.push_back(name_ + " over");
    effect &= answer_;
    return S_OK;
  }
  HRESULT DragLeave() override {
    log_.push_back(name_ + " leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject*, uint32_t, TPoint, uint32_t& effect) override {
    log_.push_back(name_ + " drop");
    effect &= answer_;
    return S_OK;
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
  uint32_t answer_;
};

// Goes on while the left button is down; Esc cancels.
class TButtonSource : public IDropSource {
 public:
  // Escape is looked at first, so it cancels even when the button has been released as well.
  HRESULT QueryContinueDrag(bool escape, uint32_t keys) override {
    ++Asked;
    if (escape) return DRAGDROP_S_CANCEL;
    return (keys & win::MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(uint32_t effect) override {
    Effects.push_back(effect);
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
  int Asked = 0;
  std::vector<uint32_t> Effects;
};

// Two top-level windows with recording targets stand 100 pixels apart, and b has a child without a
// target. Each test queues its input as steps and then runs the modal loop on them.
class DragLoopTest : public win::test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Register("DropHere");
    a_ = Create("DropHere", win::WS_POPUP | win::WS_VISIBLE, win::HWND(), {0, 0, 100, 100});
    b_ = Create("DropHere", win::WS_POPUP | win::WS_VISIBLE, win::HWND(), {200, 0, 300, 100});
    child_ = Create("DropHere", win::WS_CHILD | win::WS_VISIBLE, b_, {10, 10, 50, 50});
    ASSERT_EQ(RegisterDragDrop(a_, Adopted(new TRecordingTarget(log_, "a", DROPEFFECT_MOVE | DROPEFFECT_COPY))), S_OK);
    ASSERT_EQ(RegisterDragDrop(b_, Adopted(new TRecordingTarget(log_, "b", DROPEFFECT_COPY))), S_OK);
    data_ = TDropRef<IDataObject>::Adopt(new TMemoryDataObject);
    source_ = TDropRef<TButtonSource>::Adopt(new TButtonSource);
  }
  // Targets are revoked while their windows still exist, then the fixture drops its own
  // references, and the base class tears down last.
  void TearDown() override {
    RevokeDragDrop(a_);
    RevokeDragDrop(b_);
    targets_.clear();
    WindowTest::TearDown();
  }
  // Keeps the initial reference until TearDown and returns the plain pointer for registering.
  IDropTarget* Adopted(IDropTarget* t) {
    targets_.push_back(TDropRef<IDropTarget>::Adopt(t));
    return t;
  }
  // The left button down at the point, then the scripted steps, then DoDragDrop.
  HRESULT Drag(TPoint from, const std::vector<std::function<void()>>& steps, uint32_t& effect) {
    Backend().InjectMouseMove(from);
    Backend().InjectMouseButton(VK_LBUTTON, true);
    // The press and first move are dispatched now, so the drag loop does not begin with stale
    // messages.
    win::MSG msg;
    while (win::PeekMessageA(msg, win::HWND(), 0, 0, win::PM_REMOVE)) win::DispatchMessageA(msg);
    // Steps must be queued before DoDragDrop, which returns only when the drag has ended.
    for (const auto& s : steps) Backend().Script(s);
    return DoDragDrop(data_.get(), source_.get(), DROPEFFECT_MOVE | DROPEFFECT_COPY, effect);
  }
  // Gives back a function, so the move happens when its step runs and not while the list is being
  // built.
  std::function<void()> MoveTo(TPoint p) {
    return [this, p] { Backend().InjectMouseMove(p); };
  }
  std::function<void()> Release() {
    return [this] { Backend().InjectMouseButton(VK_LBUTTON, false); };
  }

  win::HWND a_, b_, child_;
  // Declared before targets_ and so destroyed after it, since the targets hold a reference to this
  // log.
  std::vector<std::string> log_;
  std::vector<TDropRef<IDropTarget>> targets_;
  TDropRef<IDataObject> data_;
  TDropRef<TButtonSource> source_;
};

// The drag starts in a at (20,20). The point (230,30) lies in b's child, which covers x from 210
// to 250 on the screen, so the search for a target climbs to b. The starting effect of 99 shows
// that the call writes its result.
TEST_F(DragLoopTest, TargetsHearEnterOverLeaveAndTheDropInOrder) {
  uint32_t effect = 99;
  const HRESULT hr = Drag({20, 20}, {MoveTo({30, 30}), MoveTo({230, 30}), MoveTo({240, 40}), Release()}, effect);
  EXPECT_EQ(hr, DRAGDROP_S_DROP);
  // Over b's child the drop goes to b (its nearest ancestor with a target); b copies.
  EXPECT_EQ(log_, (std::vector<std::string>{"a enter", "a over", "a leave", "b enter", "b over", "b drop"}));
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_FALSE(win::GetCapture());
  ASSERT_FALSE(source_->Effects.empty());
  // The first feedback comes from a, which accepts both effects.
  EXPECT_EQ(source_->Effects.front(), DROPEFFECT_MOVE | DROPEFFECT_COPY);
}

TEST_F(DragLoopTest, EscAndAReleaseOverNoTargetCancel) {
  uint32_t effect = 99;
  EXPECT_EQ(Drag({20, 20}, {MoveTo({30, 30}), [this] { Backend().PressKey(VK_ESCAPE); }}, effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_EQ(log_, (std::vector<std::string>{"a enter", "a over", "a leave"}));
  // Cancelling leaves the simulated button down; it is released here so the second drag begins
  // with a fresh press.
  Backend().InjectMouseButton(VK_LBUTTON, false);
  log_.clear();
  // The point (150,50) is in the gap between a, ending at 100, and b, starting at 200. The source
  // answers with a drop, but without a target the result is a cancel.
  EXPECT_EQ(Drag({20, 20}, {MoveTo({150, 50}), Release()}, effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(log_, (std::vector<std::string>{"a enter", "a leave"}));
  EXPECT_EQ(effect, DROPEFFECT_NONE);
}

// This window registers no drop target and only accepts files. The loop then delivers the CF_HDROP
// data as a message and reports a copy.
TEST_F(DragLoopTest, AFileWindowGetsWmDropFiles) {
  Register("TakesFiles");
  const win::HWND files = Create("TakesFiles", win::WS_POPUP | win::WS_VISIBLE, win::HWND(), {400, 0, 500, 100});
  DragAcceptFiles(files, true);
  auto* data = new TMemoryDataObject;
  data->Add({CF_HDROP, false, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, TClipData::FromBytes(MakeDropFiles({"/tmp/x.txt"})));
  data_ = TDropRef<IDataObject>::Adopt(data);
  uint32_t effect = 0;
  EXPECT_EQ(Drag({20, 20}, {MoveTo({420, 30}), Release()}, effect), DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  win::MSG msg;
  bool got = false;
  // The message is still queued after DoDragDrop has returned, with the drop handle in wParam.
  while (win::PeekMessageA(msg, files, 0, 0, win::PM_REMOVE)) {
    if (msg.message != WM_DROPFILES) continue;
    got = true;
    char name[64];
    EXPECT_EQ(DragQueryFileA(msg.wParam, 0, name, sizeof name), 10u);
    EXPECT_STREQ(name, "/tmp/x.txt");
    TPoint p;
    EXPECT_TRUE(DragQueryPoint(msg.wParam, p));
    // The point is relative to the window: 420 less its left edge at 400 gives 20.
    EXPECT_EQ(p, (TPoint{20, 30}));
    // The receiver of the message has to release the handle.
    DragFinish(msg.wParam);
  }
  // Without this check the test would pass when no message came, as the checks inside the loop
  // would not run.
  EXPECT_TRUE(got);
}

}  // namespace
}  // namespace qv::clip
