// The X11 clipboard against other X clients: xclip, and a scripted selection owner of our own
// that answers late or slowly. Skipped without a display (xclip cases without xclip).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/ClipFixtures.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/window/Window.h"
#include "platform/window/X11Backend.h"
#include "platform/x11/X11TestSupport.h"
#include "tools/ClipManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace qv::clip {
namespace {

using namespace qv::win::test;

using qv::test::Utf16Block;

std::u16string TextOf(const TClipData& d) {
  std::u16string out;
  for (size_t i = 0; i + 1 < d.Bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(d.Bytes[i] | (d.Bytes[i + 1] << 8));
    if (!c) break;
    out.push_back(c);
  }
  return out;
}

// Runs a program with the input on its standard input and gives its standard output.
std::string RunTool(const std::vector<std::string>& args, const std::string& input = {}, int* exitCode = nullptr) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  // xclip -i stays behind to serve the selection: it must not hold the output pipe open.
  if (input.empty()) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  std::string result;
  if (spawned == 0) {
    std::thread writer([&] {
      size_t at = 0;
      while (at < input.size()) {
        const ssize_t n = write(in[1], input.data() + at, input.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      close(in[1]);
    });
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      result.append(buffer, static_cast<size_t>(n));
    }
    writer.join();
    int status = 0;
    waitpid(pid, &status, 0);
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else {
    close(in[1]);
  }
  close(out[0]);
  return result;
}

// xclip keeps serving in the background after -i: wait until it owns the selection.
void WaitForForeignOwner(IClipboard& c) {
  for (int i = 0; i < 100; ++i) {
    if (c.Owner() == kForeignOwner) return;
    usleep(20000);
  }
}

bool SameByte(uint8_t a, char b) { return a == static_cast<uint8_t>(b); }

bool Ready() { return HaveDisplay() && HaveTool("xclip"); }

void Copy(IClipboard& c, uint32_t format, std::vector<uint8_t> bytes) {
  ASSERT_TRUE(c.Open(1));
  c.Empty();
  c.SetData(format, TClipData::FromBytes(std::move(bytes)));
  c.Close();
}

// A 24-bit DIB of about the given size.
std::vector<uint8_t> MakeDib(int32_t width, int32_t height) {
  std::vector<uint8_t> dib(40, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) dib[at + static_cast<size_t>(b)] = static_cast<uint8_t>(v >> (8 * b));
  };
  put(0, 40);
  put(4, static_cast<uint32_t>(width));
  put(8, static_cast<uint32_t>(height));
  dib[12] = 1;
  dib[14] = 24;
  const size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  for (size_t i = 0; i < row * static_cast<size_t>(height); ++i) dib.push_back(static_cast<uint8_t>(i * 7 + i / 977));
  return dib;
}

TEST(X11ClipboardXclip, TextGoesOutWithLineFeedsAndComesBackWithBreaks) {
  if (!Ready()) GTEST_SKIP() << "no display or no xclip";
  auto c = MakeX11Clipboard(nullptr);
  ASSERT_NE(c, nullptr);
  Copy(*c, CF_UNICODETEXT, Utf16Block(u"one\r\ntwo \u00C4\r\n"));
  EXPECT_EQ(RunTool({"xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"}), "one\ntwo \xC3\x84\n");

  RunTool({"xclip", "-selection", "clipboard", "-i", "-t", "UTF8_STRING"}, "x\ny\r\nz");
  WaitForForeignOwner(*c);
  ASSERT_TRUE(c->Open(1));
  const TClipData* d = c->GetData(CF_UNICODETEXT);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(TextOf(*d), u"x\r\ny\r\nz");
  c->Close();
  Copy(*c, CF_UNICODETEXT, Utf16Block(u"end"));  // xclip, no longer the owner, ends
}

TEST(X11ClipboardXclip, RtfGoesOut) {
  if (!Ready()) GTEST_SKIP() << "no display or no xclip";
  auto c = MakeX11Clipboard(nullptr);
  ASSERT_NE(c, nullptr);
  const std::string rtf = "{\\rtf1 hello}";
  Copy(*c, RegisterClipboardFormat("Rich Text Format"), std::vector<uint8_t>(rtf.begin(), rtf.end()));
  EXPECT_EQ(RunTool({"xclip", "-selection", "clipboard", "-o", "-t", "text/rtf"}), rtf);
  const std::string targets = RunTool({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"});
  EXPECT_NE(targets.find("TIMESTAMP"), std::string::npos) << targets;
}

// Larger than one request: other programs get it by INCR, and we read theirs the same way.
TEST(X11ClipboardXclip, MegabyteDibCrossesBothWaysByIncr) {
  if (!Ready()) GTEST_SKIP() << "no display or no xclip";
  auto c = MakeX11Clipboard(nullptr);
  ASSERT_NE(c, nullptr);
  const std::vector<uint8_t> dib = MakeDib(600, 580);  // about 1 MB
  Copy(*c, CF_DIB, dib);
  const std::string bmp = RunTool({"xclip", "-selection", "clipboard", "-o", "-t", "image/bmp"});
  ASSERT_EQ(bmp.size(), dib.size() + 14);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(std::mismatch(dib.begin(), dib.end(), bmp.begin() + 14, SameByte).first - dib.begin(),
            static_cast<ptrdiff_t>(dib.size()));

  std::string other = bmp;
  other[100] = static_cast<char>(other[100] ^ 0x55);
  RunTool({"xclip", "-selection", "clipboard", "-i", "-t", "image/bmp"}, other);
  WaitForForeignOwner(*c);
  ASSERT_TRUE(c->Open(1));
  const TClipData* d = c->GetData(CF_DIB);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Bytes.size(), dib.size());
  if (d->Bytes.size() == dib.size()) {
    EXPECT_EQ(std::mismatch(d->Bytes.begin(), d->Bytes.end(), other.begin() + 14, SameByte).first - d->Bytes.begin(),
              static_cast<ptrdiff_t>(dib.size()));
  }
  c->Close();
  Copy(*c, CF_UNICODETEXT, Utf16Block(u"end"));  // xclip, no longer the owner, ends
}

// Other programs get the fragment of an "HTML Format" block as text/html (none when the header
// does not hold); their text/html comes in as a block with a header of ours.
TEST(X11ClipboardXclip, HtmlGoesOutAsItsFragmentAndComesInAsABlock) {
  if (!Ready()) GTEST_SKIP() << "no display or no xclip";
  auto c = MakeX11Clipboard(nullptr);
  ASSERT_NE(c, nullptr);
  const uint32_t html = RegisterClipboardFormat("HTML Format");
  const std::string fragment = "<b>bold \xC3\x84</b>";
  const std::string block = MakeHtmlFormat(fragment);
  Copy(*c, html, std::vector<uint8_t>(block.begin(), block.end()));
  EXPECT_EQ(RunTool({"xclip", "-selection", "clipboard", "-o", "-t", "text/html"}), fragment);

  std::string bad = block;
  bad.replace(bad.find("EndFragment:") + 12, 10, "0000099999");  // past the block's end
  Copy(*c, html, std::vector<uint8_t>(bad.begin(), bad.end()));
  const std::string targets = RunTool({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"});
  EXPECT_EQ(targets.find("text/html"), std::string::npos) << targets;
  EXPECT_EQ(targets.find("HTML Format"), std::string::npos) << targets;

  const std::string theirs = "<p>from <i>another</i> program</p>";
  RunTool({"xclip", "-selection", "clipboard", "-i", "-t", "text/html"}, theirs);
  WaitForForeignOwner(*c);
  ASSERT_TRUE(c->Open(1));
  const TClipData* d = c->GetData(html);
  ASSERT_NE(d, nullptr);
  const std::string got(d->Bytes.begin(), d->Bytes.end());
  EXPECT_EQ(got.substr(0, 33), "Version:0.9\r\nStartHTML:0000000105");
  std::string read;
  EXPECT_TRUE(HtmlFormatFragment(d->Bytes.data(), d->Bytes.size(), read));
  EXPECT_EQ(read, theirs);
  c->Close();
  Copy(*c, CF_UNICODETEXT, Utf16Block(u"end"));  // xclip, no longer the owner, ends
}

// Another program's copy is heard while the loop waits for messages (not only at the next
// open): the idle check looks at the selection's owner.
TEST(X11ClipboardXclip, AnotherProgramsCopyIsHeardWhileTheLoopWaits) {
  if (!Ready()) GTEST_SKIP() << "no display or no xclip";
  auto made = win::MakeX11Backend(nullptr);
  ASSERT_NE(made, nullptr);
  win::SetWindowBackend(std::move(made));
  auto c = MakeX11Clipboard(nullptr);
  ASSERT_NE(c, nullptr);
  Copy(*c, CF_UNICODETEXT, Utf16Block(u"ours"));
  win::WNDCLASSW wc;
  wc.lpfnWndProc = win::DefWindowProcW;
  wc.lpszClassName = u"ClipIdle";
  win::RegisterClassW(wc);
  const win::HWND w = win::CreateWindowExW(0, u"ClipIdle", u"", win::WS_POPUP, 0, 0, 10, 10, win::HWND(), 0, 0, nullptr);
  struct TRestore {
    ~TRestore() {
      win::SetIdleCheck(nullptr, 0);
      win::InstallHeadlessBackend();
    }
  } restore;
  IClipboard* board = c.get();
  win::SetIdleCheck([board] { board->PollChanges(); }, 100);
  int heard = 0;
  bool heardWhileClosed = false;
  c->AddChangeListener([&] {
    ++heard;
    heardWhileClosed = c->OpenedBy() == 0;
    win::PostMessageW(w, win::WM_USER, 0, 0);
  });
  const uint32_t sequence = c->SequenceNumber();
  win::SetTimer(w, 1, 200, nullptr);   // xclip copies while the loop waits
  win::SetTimer(w, 2, 5000, nullptr);  // nothing heard
  bool copied = false, gaveUp = false;
  win::MSG m;
  while (heard == 0 && !gaveUp && win::GetMessageW(m, win::HWND(), 0, 0) > 0) {
    if (m.message == win::WM_TIMER && m.wParam == 1 && !copied) {
      win::KillTimer(w, 1);
      copied = true;
      RunTool({"xclip", "-selection", "clipboard", "-i", "-t", "UTF8_STRING"}, "theirs");
    } else if (m.message == win::WM_TIMER && m.wParam == 2) {
      gaveUp = true;
    }
  }
  EXPECT_TRUE(copied);
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(heardWhileClosed);
  EXPECT_NE(c->SequenceNumber(), sequence);
  ASSERT_TRUE(c->Open(1));
  const TClipData* d = c->GetData(CF_UNICODETEXT);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(TextOf(*d), u"theirs");
  c->Close();
  EXPECT_EQ(heard, 1) << "the open sees the same owner: no second notice";
  win::DestroyWindow(w);
  Copy(*c, CF_UNICODETEXT, Utf16Block(u"end"));  // xclip, no longer the owner, ends
}

// A selection owner of our own making: lists targets and answers each request after a delay
// (the first one later than the reader waits), with the target's name as the data.
class TSlowOwner {
 public:
  TSlowOwner(std::vector<std::string> targets, int firstDelayMs, int delayMs)
      : targets_(std::move(targets)), firstDelayMs_(firstDelayMs), delayMs_(delayMs) {
    dpy_ = XOpenDisplay(nullptr);
    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
    XSetSelectionOwner(dpy_, clipboard_, window_, CurrentTime);
    XSync(dpy_, False);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TSlowOwner() {
    stop_ = true;
    thread_.join();
    XDestroyWindow(dpy_, window_);
    XCloseDisplay(dpy_);
  }
  int Requests() const { return requests_; }

 private:
  void Serve() {
    const Atom targetsAtom = XInternAtom(dpy_, "TARGETS", False);
    while (!stop_) {
      while (XPending(dpy_) > 0) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent r = e.xselectionrequest;
        const int n = requests_++;
        std::this_thread::sleep_for(std::chrono::milliseconds(n == 0 ? firstDelayMs_ : delayMs_));
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = r.property;
        if (r.target == targetsAtom) {
          std::vector<Atom> atoms;
          for (const std::string& t : targets_) atoms.push_back(XInternAtom(dpy_, t.c_str(), False));
          XChangeProperty(dpy_, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        } else {
          char* name = XGetAtomName(dpy_, r.target);
          const std::string text = name ? name : "";
          if (name) XFree(name);
          XChangeProperty(dpy_, r.requestor, r.property, XInternAtom(dpy_, "UTF8_STRING", False), 8,
                          PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
        }
        XSendEvent(dpy_, r.requestor, False, 0, &reply);
        XFlush(dpy_);
      }
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&p, 1, 20);
    }
  }
  std::vector<std::string> targets_;
  int firstDelayMs_, delayMs_;
  Display* dpy_ = nullptr;
  Window window_ = 0;
  Atom clipboard_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// A clipboard manager of our own making: owns CLIPBOARD_MANAGER; asked to convert SAVE_TARGETS,
// it reads the clipboard's TARGETS and UTF8_STRING as a manager saves them, then answers (or,
// silent, never does).
class TFakeManager {
 public:
  explicit TFakeManager(bool answers) : answers_(answers) {
    dpy_ = XOpenDisplay(nullptr);
    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy_, window_, PropertyChangeMask);
    XSetSelectionOwner(dpy_, XInternAtom(dpy_, "CLIPBOARD_MANAGER", False), window_, CurrentTime);
    XSync(dpy_, False);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TFakeManager() {
    stop_ = true;
    thread_.join();
    XDestroyWindow(dpy_, window_);
    XCloseDisplay(dpy_);
  }
  std::string Saved() {
    std::lock_guard<std::mutex> lock(lock_);
    return saved_;
  }
  std::string SavedTargets() {
    std::lock_guard<std::mutex> lock(lock_);
    return targets_;
  }

 private:
  bool NextEvent(int type, XEvent& e) {
    for (int i = 0; i < 150 && !stop_; ++i) {
      if (XCheckTypedEvent(dpy_, type, &e)) return true;
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&p, 1, 20);
    }
    return false;
  }
  // The clipboard converted to a target, as bytes (32-bit items as 4 bytes each).
  std::string Fetch(const char* target) {
    const Atom property = XInternAtom(dpy_, "FAKE_MANAGER", False);
    XConvertSelection(dpy_, XInternAtom(dpy_, "CLIPBOARD", False), XInternAtom(dpy_, target, False), property,
                      window_, CurrentTime);
    XFlush(dpy_);
    XEvent e;
    if (!NextEvent(SelectionNotify, e) || e.xselection.property == None) return {};
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(dpy_, window_, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success && data) {
      if (format == 32) {
        for (unsigned long i = 0; i < count; ++i) {
          char* name = XGetAtomName(dpy_, static_cast<Atom>(reinterpret_cast<long*>(data)[i]));
          out += std::string(name ? name : "?") + " ";
          if (name) XFree(name);
        }
      } else {
        out.assign(reinterpret_cast<char*>(data), count * static_cast<unsigned long>(format / 8));
      }
      XFree(data);
    }
    return out;
  }
  void Serve() {
    XEvent e;
    while (!stop_) {
      if (!NextEvent(SelectionRequest, e)) continue;
      const XSelectionRequestEvent r = e.xselectionrequest;
      char* name = XGetAtomName(dpy_, r.target);
      const bool save = name && std::string(name) == "SAVE_TARGETS";
      if (name) XFree(name);
      if (!save || !answers_) continue;
      const std::string targets = Fetch("TARGETS");
      const std::string text = Fetch("UTF8_STRING");
      {
        std::lock_guard<std::mutex> lock(lock_);
        targets_ = targets;
        saved_ = text;
      }
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      reply.xselection.property = r.property;
      XSendEvent(dpy_, r.requestor, False, 0, &reply);
      XFlush(dpy_);
    }
  }
  bool answers_;
  Display* dpy_ = nullptr;
  Window window_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::string saved_, targets_;
  std::thread thread_;
};

// At exit our content is handed to a running clipboard manager, which fetches it from us; with
// no manager, a silent one or content that is not ours, the hand-over says it failed.
TEST(X11ClipboardOwner, ContentIsHandedToAClipboardManager) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  auto c = MakeX11Clipboard(nullptr);
  ASSERT_NE(c, nullptr);
  Copy(*c, CF_UNICODETEXT, Utf16Block(u"kept \u00C4"));
  EXPECT_FALSE(c->HandOverToManager(300)) << "no manager runs";
  {
    TFakeManager manager(true);
    auto other = MakeX11Clipboard(nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->HandOverToManager(300)) << "the content is not the other clipboard's";
    EXPECT_TRUE(c->HandOverToManager(2000));
    EXPECT_EQ(manager.Saved(), "kept \xC3\x84");
    EXPECT_NE(manager.SavedTargets().find("UTF8_STRING"), std::string::npos) << manager.SavedTargets();
  }
  {
    TFakeManager silent(false);
    EXPECT_FALSE(c->HandOverToManager(300));
  }
}

// Our clipboard manager (tests/tools/ClipManager.h) on a thread of its own while this lives.
class TManagerThread {
 public:
  explicit TManagerThread(qv::test::TClipManager::TMode mode) : manager_(mode) {
    if (manager_.Ready()) thread_ = std::thread([this] {
        while (!stop_ && manager_.Run(50)) {
        }
      });
  }
  ~TManagerThread() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  qv::test::TClipManager* operator->() { return &manager_; }

 private:
  qv::test::TClipManager manager_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Handed over at exit, the content outlives the program's connections: the manager fetched
// every value target with one MULTIPLE request (a large value in pieces) and serves it.
TEST(X11ClipboardOwner, HandedOverContentOutlivesTheProgramsConnections) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  std::u16string large;
  for (int i = 0; i < 150000; ++i) large.push_back(static_cast<char16_t>(i % 61 == 60 ? u' ' : u'a' + i % 26));
  for (const std::u16string& text : {std::u16string(u"kept \u00C4"), large}) {
    SCOPED_TRACE(text.size());
    TManagerThread manager(qv::test::TClipManager::cmAnswer);
    ASSERT_TRUE(manager->Ready());
    auto c = MakeX11Clipboard(nullptr);
    ASSERT_NE(c, nullptr);
    Copy(*c, CF_UNICODETEXT, Utf16Block(text));
    EXPECT_TRUE(c->HandOverToManager(2000));
    c.reset();
    const auto kept = manager->Kept();
    EXPECT_EQ(kept.count("UTF8_STRING"), 1u);
    EXPECT_EQ(kept.count("TARGETS") + kept.count("TIMESTAMP") + kept.count("MULTIPLE"), 0u);
    auto reader = MakeX11Clipboard(nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->Open(1));
    const TClipData* d = reader->GetData(CF_UNICODETEXT);
    ASSERT_NE(d, nullptr);
    const std::u16string back = TextOf(*d);
    EXPECT_EQ(back.size(), text.size());
    EXPECT_TRUE(back == text);
    reader->Close();
  }
}

// An empty clipboard of ours leaves nothing to keep and asks no manager; a manager that ends
// while it is asked ends the wait with it, long before the deadline, and the content stays ours.
TEST(X11ClipboardOwner, HandOverEndsAtOnceWithoutContentOrWithTheManager) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  auto c = MakeX11Clipboard(nullptr);
  ASSERT_NE(c, nullptr);
  {
    TManagerThread manager(qv::test::TClipManager::cmAnswer);
    ASSERT_TRUE(manager->Ready());
    ASSERT_TRUE(c->Open(1));
    c->Empty();
    c->Close();
    EXPECT_FALSE(c->HandOverToManager(2000));
    EXPECT_EQ(manager->Requests(), 0);
  }
  {
    TManagerThread manager(qv::test::TClipManager::cmDie);
    ASSERT_TRUE(manager->Ready());
    Copy(*c, CF_UNICODETEXT, Utf16Block(u"stays"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c->HandOverToManager(20000));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 10000);
    EXPECT_EQ(manager->Requests(), 1);
    EXPECT_NE(c->Owner(), kForeignOwner);
    EXPECT_NE(c->Owner(), 0u);
  }
}

// One reply that comes after the reader gave up must not be taken for the next request's.
TEST(X11ClipboardOwner, LateReplyIsNotTakenForTheNextOne) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  auto c = MakeX11Clipboard(nullptr);
  ASSERT_NE(c, nullptr);
  {
    TSlowOwner owner({"TARGETS", "UTF8_STRING"}, 1300, 0);
    ASSERT_TRUE(c->Open(1));  // TARGETS times out
    EXPECT_EQ(c->GetData(CF_UNICODETEXT), nullptr);
    c->Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the late reply arrives
    ASSERT_TRUE(c->Open(1));
    const TClipData* d = c->GetData(CF_UNICODETEXT);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(TextOf(*d), u"UTF8_STRING");
    c->Close();
  }
}

// A slow owner listing many formats holds an open for one deadline, each target asked once.
TEST(X11ClipboardOwner, SlowOwnerHoldsAnOpenForOneDeadline) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  auto c = MakeX11Clipboard(nullptr);
  ASSERT_NE(c, nullptr);
  std::vector<std::string> targets = {"TARGETS", "UTF8_STRING", "UTF8_STRING", "text/plain;charset=utf-8"};
  for (int i = 0; i < 30; ++i) {
    const std::string name = "Slow Format " + std::to_string(i);
    RegisterClipboardFormat(name);
    targets.push_back(name);
  }
  TSlowOwner owner(targets, 0, 150);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(c->Open(1));
  const auto took = std::chrono::steady_clock::now() - start;
  c->Close();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1600);
  EXPECT_LE(owner.Requests(), 10);
}

}  // namespace
}  // namespace qv::clip
