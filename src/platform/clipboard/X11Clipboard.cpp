// The X11 backend: the clipboard is the display's CLIPBOARD selection.
//
// Two connections, each used by one thread only. The serving thread owns an unmapped window
// that holds the selection while this program's content is on the clipboard and answers other
// programs' requests from a snapshot of it, taken when the clipboard is closed after a change.
// The reading side (the caller's thread) has a window of its own: when another program owns
// the selection, Open asks it for its targets and the formats this program knows, each with a
// time-out, and keeps them as a foreign copy until the clipboard is closed.
//
// Targets and formats: UTF8_STRING and "text/plain;charset=utf-8" are CF_UNICODETEXT, STRING
// (Latin-1) is CF_TEXT, "image/bmp" is CF_DIB (a BMP file without its 14-byte header),
// "text/rtf" is "Rich Text Format"; a target whose name is a registered format's name is that
// format, as bytes. An owner that lets one request time out is asked nothing more in that open,
// so a hung program delays an open by kReplyTimeoutMs at most. Limits: a property of at most kMaxTransfer bytes; incremental transfers
// (INCR) are not read, so larger foreign data counts as not on offer. Changes made by other
// programs are seen when the clipboard is next opened (the selection owner differs).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/X11Errors.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/locale/CodePages.h"

namespace qv::clip {

namespace {

constexpr size_t kMaxTransfer = size_t{64} << 20;
constexpr int kReplyTimeoutMs = 1000;

std::vector<uint8_t> Utf16ToBlock(const std::u16string& text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  out.insert(out.end(), {0, 0});
  return out;
}

std::string Latin1FromUtf16(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 256 ? static_cast<char>(c) : '?');
  return out;
}

class TX11Clipboard : public IClipboard {
 public:
  TX11Clipboard(Display* reader, Display* server) : reader_(reader), server_(server) {
    readWindow_ = XCreateWindow(reader_, DefaultRootWindow(reader_), 0, 0, 1, 1, 0, 0, InputOnly,
                                CopyFromParent, 0, nullptr);
    serveWindow_ = XCreateWindow(server_, DefaultRootWindow(server_), 0, 0, 1, 1, 0, 0, InputOnly,
                                 CopyFromParent, 0, nullptr);
    XFlush(server_);
    clipboard_ = XInternAtom(reader_, "CLIPBOARD", False);
    targets_ = XInternAtom(reader_, "TARGETS", False);
    utf8_ = XInternAtom(reader_, "UTF8_STRING", False);
    textPlain_ = XInternAtom(reader_, "text/plain;charset=utf-8", False);
    bmp_ = XInternAtom(reader_, "image/bmp", False);
    rtf_ = XInternAtom(reader_, "text/rtf", False);
    incr_ = XInternAtom(reader_, "INCR", False);
    property_ = XInternAtom(reader_, "QV_CLIPBOARD", False);
    rtfFormat_ = RegisterClipboardFormat("Rich Text Format");
    local_.AddChangeListener([this] { Notify(); });
    if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { Serve(); });
  }

  ~TX11Clipboard() override {
    stop_ = true;
    Wake();
    if (thread_.joinable()) thread_.join();
    foreign_.reset();
    XDestroyWindow(reader_, readWindow_);
    XCloseDisplay(reader_);
    XDestroyWindow(server_, serveWindow_);
    XCloseDisplay(server_);
    if (wake_[0] >= 0) {
      close(wake_[0]);
      close(wake_[1]);
    }
  }

  bool Open(TClipOwner owner) override {
    if (!local_.Open(owner)) return false;
    foreign_.reset();
    const Window selectionOwner = XGetSelectionOwner(reader_, clipboard_);
    if (selectionOwner != serveWindow_) {
      if (selectionOwner != lastForeignOwner_) {
        lastForeignOwner_ = selectionOwner;
        ++foreignChanges_;
        Notify();
      }
      // Another program's content, or none when nobody holds the selection any more: what
      // this program put there before is gone.
      if (selectionOwner != None) {
        ReadForeign();
      } else {
        foreign_ = std::make_unique<TMemoryClipboard>();
        foreign_->Open(local_.OpenedBy());
      }
    }
    return true;
  }

  bool Close() override {
    if (local_.OpenedBy() == 0) return false;
    if (changed_) {
      changed_ = false;
      TakeSnapshot();
      // The selection is claimed before Close returns, so that the next Open sees it ours.
      std::unique_lock<std::mutex> lock(claimLock_);
      claim_ = true;
      claimed_ = false;
      Wake();
      claimDone_.wait_for(lock, std::chrono::milliseconds(kReplyTimeoutMs), [this] { return claimed_; });
    }
    foreign_.reset();
    return local_.Close();
  }

  bool Empty() override {
    if (!local_.Empty()) return false;
    changed_ = true;
    foreign_.reset();
    lastForeignOwner_ = None;
    return true;
  }

  bool SetData(uint32_t format, TClipData data) override {
    if (!local_.SetData(format, std::move(data))) return false;
    changed_ = true;
    return true;
  }

  std::vector<uint32_t> Formats() override { return Source().Formats(); }
  bool IsFormatAvailable(uint32_t format) override { return Source().IsFormatAvailable(format); }
  const TClipData* GetData(uint32_t format) override {
    if (local_.OpenedBy() == 0) return nullptr;
    return Source().GetData(format);
  }
  TClipOwner Owner() override {
    const Window selectionOwner = XGetSelectionOwner(reader_, clipboard_);
    if (selectionOwner == None) return 0;
    return selectionOwner == serveWindow_ ? local_.Owner() : kForeignOwner;
  }
  TClipOwner OpenedBy() override { return local_.OpenedBy(); }
  uint32_t SequenceNumber() override { return local_.SequenceNumber() + foreignChanges_; }
  int32_t AddChangeListener(std::function<void()> listener) override {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
  }
  void RemoveChangeListener(int32_t id) override {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      if (it->first == id) {
        listeners_.erase(it);
        return;
      }
    }
  }

 private:
  IClipboard& Source() { return foreign_ ? static_cast<IClipboard&>(*foreign_) : local_; }

  // Local changes (when the clipboard closes) and foreign ones (seen by Open).
  void Notify() {
    auto listeners = listeners_;
    for (auto& l : listeners)
      if (l.second) l.second();
  }

  void Wake() {
    if (wake_[1] >= 0) {
      const char c = 1;
      (void)!write(wake_[1], &c, 1);
    }
  }

  // ---- Reading another program's content ----

  // The selection converted to target, or false on a time-out, a refusal or a value too large.
  bool Convert(Atom target, std::vector<uint8_t>& out, Atom* type = nullptr) {
    if (silentOwner_) return false;
    XDeleteProperty(reader_, readWindow_, property_);
    XConvertSelection(reader_, clipboard_, target, property_, readWindow_, CurrentTime);
    XFlush(reader_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    XEvent event;
    for (;;) {
      if (XCheckTypedWindowEvent(reader_, readWindow_, SelectionNotify, &event)) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        silentOwner_ = true;  // an owner that does not answer is not asked again in this open
        return false;
      }
      pollfd p{ConnectionNumber(reader_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50)));
    }
    if (event.xselection.property == None) return false;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(reader_, readWindow_, property_, 0, long(kMaxTransfer / 4), True,
                           AnyPropertyType, &actualType, &actualFormat, &count, &after,
                           &data) != Success)
      return false;
    bool ok = actualType != incr_ && after == 0 && data != nullptr;
    if (ok) {
      // 32-bit items come as longs.
      const size_t unit = actualFormat == 32 ? sizeof(long) : size_t(actualFormat / 8);
      if (actualFormat == 32) {
        out.clear();
        for (unsigned long i = 0; i < count; ++i) {
          const uint32_t v = static_cast<uint32_t>(reinterpret_cast<long*>(data)[i]);
          for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
        }
      } else if (unit != 0) {
        out.assign(data, data + count * unit);
      } else {
        ok = false;
      }
    }
    if (data) XFree(data);
    if (type) *type = actualType;
    return ok;
  }

  void ReadForeign() {
    silentOwner_ = false;
    std::vector<uint8_t> list;
    Atom type = None;
    if (!Convert(targets_, list, &type) || type != XA_ATOM) list.clear();  // nothing readable
    std::vector<std::pair<uint32_t, TClipData>> items;
    bool haveText = false;
    for (size_t i = 0; i + 4 <= list.size(); i += 4) {
      const Atom target = Atom(list[i] | list[i + 1] << 8 | list[i + 2] << 16 | uint32_t(list[i + 3]) << 24);
      std::vector<uint8_t> bytes;
      if ((target == utf8_ || target == textPlain_) && !haveText) {
        if (!Convert(target, bytes)) continue;
        haveText = true;
        const std::u16string text = DecodeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        items.emplace_back(CF_UNICODETEXT, TClipData::FromBytes(Utf16ToBlock(text)));
      } else if (target == bmp_) {
        if (!Convert(target, bytes) || bytes.size() <= 14) continue;
        items.emplace_back(CF_DIB, TClipData::FromBytes(std::vector<uint8_t>(bytes.begin() + 14, bytes.end())));
      } else if (target == rtf_) {
        if (Convert(target, bytes)) items.emplace_back(rtfFormat_, TClipData::FromBytes(std::move(bytes)));
      } else {
        char* name = XGetAtomName(reader_, target);
        if (name == nullptr) continue;
        const std::string n = name;
        XFree(name);
        // Only names this program registered: other programs' private targets stay unread.
        uint32_t format = 0;
        for (uint32_t f = kFirstRegisteredFormat; f <= kLastRegisteredFormat; ++f) {
          const std::string registered = ClipboardFormatName(f);
          if (registered.empty()) break;
          if (registered == n) {
            format = f;
            break;
          }
        }
        if (format != 0 && Convert(target, bytes))
          items.emplace_back(format, TClipData::FromBytes(std::move(bytes)));
      }
    }
    if (!haveText) {
      std::vector<uint8_t> bytes;
      for (size_t i = 0; i + 4 <= list.size(); i += 4) {
        const Atom target = Atom(list[i] | list[i + 1] << 8 | list[i + 2] << 16 | uint32_t(list[i + 3]) << 24);
        if (target == XA_STRING && Convert(target, bytes)) {
          std::u16string text(bytes.begin(), bytes.end());  // Latin-1
          items.emplace_back(CF_UNICODETEXT, TClipData::FromBytes(Utf16ToBlock(text)));
          break;
        }
      }
    }
    foreign_ = std::make_unique<TMemoryClipboard>();
    foreign_->PutAsOtherProgram(std::move(items));
    foreign_->Open(local_.OpenedBy());
  }

  // ---- Serving this program's content ----

  void TakeSnapshot() {
    std::map<std::string, std::vector<uint8_t>> snapshot;
    for (uint32_t format : local_.Formats()) {
      const TClipData* d = local_.GetData(format);
      if (d == nullptr) continue;
      if (format == CF_UNICODETEXT && d->Kind == TClipData::ckBytes) {
        const std::u16string text = ClipUnicodeText(*d);
        const std::string utf8 = EncodeUtf8(text);
        snapshot["UTF8_STRING"].assign(utf8.begin(), utf8.end());
        snapshot["text/plain;charset=utf-8"].assign(utf8.begin(), utf8.end());
        const std::string latin = Latin1FromUtf16(text);
        snapshot["STRING"].assign(latin.begin(), latin.end());
      } else if (format == CF_DIB && d->Kind == TClipData::ckBytes) {
        TDibLayout layout;
        if (!CheckDib(d->Bytes.data(), d->Bytes.size(), layout)) continue;
        std::vector<uint8_t> file = {'B', 'M'};
        const uint32_t total = static_cast<uint32_t>(14 + d->Bytes.size());
        const uint32_t offset = static_cast<uint32_t>(14 + layout.BitsOffset);
        for (uint32_t v : {total, 0u, offset})
          for (int b = 0; b < 4; ++b) file.push_back(static_cast<uint8_t>(v >> (8 * b)));
        file.insert(file.end(), d->Bytes.begin(), d->Bytes.end());
        snapshot["image/bmp"] = std::move(file);
      } else if (format == rtfFormat_ && d->Kind == TClipData::ckBytes) {
        const std::string rtf = ClipText(*d);
        snapshot["text/rtf"].assign(rtf.begin(), rtf.end());
        snapshot["Rich Text Format"] = d->Bytes;
      } else if (format >= kFirstRegisteredFormat && d->Kind == TClipData::ckBytes) {
        snapshot[ClipboardFormatName(format)] = d->Bytes;
      }
    }
    std::lock_guard<std::mutex> guard(snapshotLock_);
    snapshot_ = std::move(snapshot);
  }

  void Serve() {
    const Atom clipboard = XInternAtom(server_, "CLIPBOARD", False);
    const Atom targets = XInternAtom(server_, "TARGETS", False);
    const long maxBytes = XMaxRequestSize(server_) * 4 - 256;
    while (!stop_) {
      {
        std::lock_guard<std::mutex> lock(claimLock_);
        if (claim_) {
          claim_ = false;
          XSetSelectionOwner(server_, clipboard, serveWindow_, CurrentTime);
          XSync(server_, False);
          claimed_ = true;
          claimDone_.notify_all();
        }
      }
      while (XPending(server_) > 0) {
        XEvent event;
        XNextEvent(server_, &event);
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = request.display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        const Atom property = request.property != None ? request.property : request.target;
        std::lock_guard<std::mutex> guard(snapshotLock_);
        if (request.target == targets) {
          std::vector<Atom> atoms = {targets};
          for (const auto& entry : snapshot_) atoms.push_back(XInternAtom(server_, entry.first.c_str(), False));
          XChangeProperty(server_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
          reply.xselection.property = property;
        } else if (char* name = XGetAtomName(server_, request.target)) {
          auto found = snapshot_.find(name);
          XFree(name);
          if (found != snapshot_.end() && long(found->second.size()) <= maxBytes) {
            XChangeProperty(server_, request.requestor, property, request.target, 8,
                            PropModeReplace, found->second.data(), int(found->second.size()));
            reply.xselection.property = property;
          }
        }
        XSendEvent(server_, request.requestor, False, 0, &reply);
        XFlush(server_);
      }
      pollfd fds[2] = {{ConnectionNumber(server_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      poll(fds, wake_[0] >= 0 ? 2 : 1, 200);
      if (fds[1].revents & POLLIN) {
        char buffer[64];
        (void)!read(wake_[0], buffer, sizeof buffer);
      }
    }
  }

  Display* reader_;
  Display* server_;
  Window readWindow_ = None;
  Window serveWindow_ = None;
  Atom clipboard_, targets_, utf8_, textPlain_, bmp_, rtf_, incr_, property_;
  uint32_t rtfFormat_ = 0;
  TMemoryClipboard local_;
  std::vector<std::pair<int32_t, std::function<void()>>> listeners_;
  int32_t nextListener_ = 1;
  std::unique_ptr<TMemoryClipboard> foreign_;
  Window lastForeignOwner_ = None;
  uint32_t foreignChanges_ = 0;
  bool changed_ = false;
  bool silentOwner_ = false;
  std::mutex snapshotLock_;
  std::map<std::string, std::vector<uint8_t>> snapshot_;
  std::mutex claimLock_;
  std::condition_variable claimDone_;
  bool claim_ = false;
  bool claimed_ = false;
  std::atomic<bool> stop_{false};
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<IClipboard> MakeX11Clipboard(const char* displayName) {
  // A requestor that vanished before its reply must not end the program.
  x11::InstallErrorHandler();
  Display* reader = XOpenDisplay(displayName);
  if (reader == nullptr) return nullptr;
  Display* server = XOpenDisplay(displayName);
  if (server == nullptr) {
    XCloseDisplay(reader);
    return nullptr;
  }
  return std::make_unique<TX11Clipboard>(reader, server);
}

}  // namespace qv::clip
