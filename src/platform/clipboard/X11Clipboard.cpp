// The X11 backend: the clipboard is the display's CLIPBOARD selection.
//
// Two connections, each used by one thread only. The serving thread owns an unmapped window
// that holds the selection while this program's content is on the clipboard and answers other
// programs' requests from a snapshot of it, taken when the clipboard is closed after a change.
// The reading side (the caller's thread) has a window of its own: when another program owns
// the selection, Open asks it for its targets and the formats this program knows, each with a
// time-out, and keeps them as a foreign copy until the clipboard is closed.
//
// Targets and formats (SelectionTypes.h's mapping, which drags between programs share):
// UTF8_STRING and "text/plain;charset=utf-8" are CF_UNICODETEXT, STRING (Latin-1) is CF_TEXT,
// "image/bmp" is CF_DIB (a BMP file without its 14-byte header), "text/rtf" is "Rich Text Format", "text/html" is the fragment of "HTML Format" (a block
// whose header does not hold counts as no HTML; text/html read from another program becomes a
// block with a header of its own); a target whose name is a registered format's name is that
// format, as bytes; TIMESTAMP gives the time the selection was taken. Text goes out with LF
// line ends (X programs' convention) and comes in with each lone LF made CR LF.
//
// Reading: each request names a property of its own (a rotation of kRequestProperties), and
// only the reply naming the request's target and property is taken, so a reply that arrives
// after its request gave up never stands for a later one. One deadline (kReplyTimeoutMs) covers
// a whole open; an owner that lets it pass is asked nothing more in that open; each target is
// asked once. Values larger than one request come by INCR (the deadline renewed with each
// piece); at most kMaxTransfer bytes. Serving: TARGETS, TIMESTAMP, MULTIPLE (a list of target
// and property pairs, each answered in its own property) and the snapshot's targets; values
// larger than kServeChunk go out by INCR in pieces of that size; a transfer that the requestor
// leaves idle for kIncrIdleMs is dropped.
// Changes made by other programs are seen when the clipboard is next opened, or earlier by
// PollChanges, which the loop calls while it idles (the selection owner differs).
// At exit the content can be handed to a clipboard manager (the owner of CLIPBOARD_MANAGER):
// it is asked to convert SAVE_TARGETS with the snapshot's targets in the request's property;
// it fetches them from the serving thread (MULTIPLE, pieces by INCR) and answers. The wait ends
// with its answer, at the caller's deadline, or as soon as the manager's selection is gone.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/X11Errors.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/clipboard/SelectionTypes.h"
#include "platform/locale/CodePageConversion.h"

namespace qv::clip {

namespace {

constexpr size_t kMaxTransfer = size_t{64} << 20;
constexpr int kReplyTimeoutMs = 1000;
constexpr int kRequestProperties = 16;
constexpr size_t kServeChunk = size_t{64} << 10;
constexpr int kIncrIdleMs = 5000;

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
    html_ = XInternAtom(reader_, "text/html", False);
    htmlFormatAtom_ = XInternAtom(reader_, "HTML Format", False);
    incr_ = XInternAtom(reader_, "INCR", False);
    for (int i = 0; i < kRequestProperties; ++i) {
      properties_[i] = XInternAtom(reader_, ("QV_CLIPBOARD_" + std::to_string(i)).c_str(), False);
    }
    XSelectInput(reader_, readWindow_, PropertyChangeMask);
    XSelectInput(server_, serveWindow_, PropertyChangeMask);
    rtfFormat_ = RegisterClipboardFormat("Rich Text Format");
    htmlFormat_ = RegisterClipboardFormat("HTML Format");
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
      ForeignOwnerSeen(selectionOwner);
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
  bool HandOverToManager(int deadlineMs) override {
    if (local_.OpenedBy() != 0 || XGetSelectionOwner(reader_, clipboard_) != serveWindow_) return false;
    const Atom managerSelection = XInternAtom(reader_, "CLIPBOARD_MANAGER", False);
    const Atom save = XInternAtom(reader_, "SAVE_TARGETS", False);
    const Window manager = XGetSelectionOwner(reader_, managerSelection);
    if (manager == None) return false;
    // The targets to keep: the values of the snapshot (TARGETS, TIMESTAMP and MULTIPLE are
    // answered by whoever holds the selection). An empty clipboard leaves nothing to keep.
    std::vector<Atom> keep;
    {
      std::lock_guard<std::mutex> guard(snapshotLock_);
      for (const auto& entry : snapshot_) keep.push_back(XInternAtom(reader_, entry.first.c_str(), False));
    }
    if (keep.empty()) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(deadlineMs, 0));
    const Atom property = properties_[nextProperty_];
    nextProperty_ = (nextProperty_ + 1) % kRequestProperties;
    // The list goes in the request's property; the notice of that change gives the server
    // time the request is stamped with (a manager may refuse requests older than its claim).
    XSync(reader_, False);
    XEvent stale;
    while (XCheckTypedWindowEvent(reader_, readWindow_, PropertyNotify, &stale)) {
    }
    XChangeProperty(reader_, readWindow_, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(keep.data()), static_cast<int>(keep.size()));
    Time stamp = CurrentTime;
    XEvent event;
    while (NextReadEvent(PropertyNotify, event, deadline)) {
      if (event.xproperty.atom == property && event.xproperty.state == PropertyNewValue) {
        stamp = event.xproperty.time;
        break;
      }
    }
    XConvertSelection(reader_, managerSelection, save, property, readWindow_, stamp);
    XFlush(reader_);
    // The serving thread answers the manager's requests meanwhile; the wait ends with the
    // manager's answer, at the deadline, or when the manager gives up its selection (it ended).
    bool kept = false;
    for (;;) {
      if (XCheckTypedWindowEvent(reader_, readWindow_, SelectionNotify, &event)) {
        const XSelectionEvent& r = event.xselection;
        if (r.selection == managerSelection && r.target == save) {
          kept = r.property != None;
          break;
        }
        continue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || XGetSelectionOwner(reader_, managerSelection) != manager) break;
      pollfd p{ConnectionNumber(reader_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50)));
      XEventsQueued(reader_, QueuedAfterReading);
    }
    XDeleteProperty(reader_, readWindow_, property);
    XFlush(reader_);
    return kept;
  }

  void PollChanges() override {
    if (local_.OpenedBy() != 0) return;  // the open itself looks
    const Window selectionOwner = XGetSelectionOwner(reader_, clipboard_);
    if (selectionOwner != serveWindow_) ForeignOwnerSeen(selectionOwner);
  }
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

  // Another program holds the selection (or nobody does): a new holder is a change.
  void ForeignOwnerSeen(Window selectionOwner) {
    if (selectionOwner == lastForeignOwner_) return;
    lastForeignOwner_ = selectionOwner;
    ++foreignChanges_;
    Notify();
  }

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

  // The next event of the reading window of one type, until the deadline; false on time-out.
  bool NextReadEvent(int type, XEvent& event, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      if (XCheckTypedWindowEvent(reader_, readWindow_, type, &event)) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{ConnectionNumber(reader_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50)));
      XEventsQueued(reader_, QueuedAfterReading);
    }
  }

  // Reads and deletes a property's value: 32-bit items as 4 bytes each. False when it cannot
  // be read or would pass the cap.
  bool TakeProperty(Atom property, std::vector<uint8_t>& out, Atom& actualType, bool append) {
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(reader_, readWindow_, property, 0, long(kMaxTransfer / 4), True, AnyPropertyType,
                           &actualType, &actualFormat, &count, &after, &data) != Success) {
      return false;
    }
    bool ok = after == 0 && (data != nullptr || count == 0) &&
              (actualFormat == 8 || actualFormat == 16 || actualFormat == 32 || actualType == None);
    if (!append) out.clear();
    if (ok && count > 0) {
      const size_t unit = actualFormat == 32 ? 4 : size_t(actualFormat / 8);
      if (count > (kMaxTransfer - out.size()) / unit) {
        ok = false;
      } else if (actualFormat == 32) {
        for (unsigned long i = 0; i < count; ++i) {
          const uint32_t v = static_cast<uint32_t>(reinterpret_cast<long*>(data)[i]);
          for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
        }
      } else {
        out.insert(out.end(), data, data + count * unit);
      }
    }
    if (data) XFree(data);
    return ok;
  }

  // The selection converted to target, or false on a time-out, a refusal or a value too large.
  bool Convert(Atom target, std::vector<uint8_t>& out, Atom* type = nullptr) {
    if (silentOwner_) return false;
    const Atom property = properties_[nextProperty_];
    nextProperty_ = (nextProperty_ + 1) % kRequestProperties;
    XDeleteProperty(reader_, readWindow_, property);
    XConvertSelection(reader_, clipboard_, target, property, readWindow_, CurrentTime);
    XFlush(reader_);
    XEvent event;
    for (;;) {
      if (!NextReadEvent(SelectionNotify, event, openDeadline_)) {
        silentOwner_ = true;  // an owner that does not answer is not asked again in this open
        return false;
      }
      const XSelectionEvent& r = event.xselection;
      // Only the reply to this request; a late one for an earlier request is dropped.
      if (r.selection == clipboard_ && r.target == target && (r.property == property || r.property == None)) break;
      if (r.property != None) XDeleteProperty(reader_, readWindow_, r.property);
    }
    if (event.xselection.property == None) return false;
    // Property notices of earlier transfers are of no interest now.
    XEvent stale;
    while (XCheckTypedWindowEvent(reader_, readWindow_, PropertyNotify, &stale)) {
    }
    Atom actualType = None;
    if (!TakeProperty(property, out, actualType, false)) return false;
    if (actualType == incr_) {
      // Pieces follow, each announced by a new value; an empty one ends the transfer.
      out.clear();
      for (;;) {
        const auto pieceDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
        XEvent notice;
        if (!NextReadEvent(PropertyNotify, notice, pieceDeadline)) {
          silentOwner_ = true;
          return false;
        }
        if (notice.xproperty.atom != property || notice.xproperty.state != PropertyNewValue) continue;
        const size_t before = out.size();
        if (!TakeProperty(property, out, actualType, true)) return false;
        if (out.size() == before) break;
      }
      openDeadline_ = std::max(openDeadline_, std::chrono::steady_clock::now());
    }
    if (type) *type = actualType;
    return true;
  }

  void ReadForeign() {
    silentOwner_ = false;
    openDeadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    std::vector<uint8_t> list;
    Atom type = None;
    if (!Convert(targets_, list, &type) || type != XA_ATOM) list.clear();  // nothing readable
    std::vector<std::pair<uint32_t, TClipData>> items;
    bool haveText = false;
    std::vector<Atom> asked;
    bool offersHtmlFormat = false;  // then its own block is taken, not one made of text/html
    for (size_t i = 0; i + 4 <= list.size(); i += 4)
      offersHtmlFormat |= Atom(list[i] | list[i + 1] << 8 | list[i + 2] << 16 | uint32_t(list[i + 3]) << 24) ==
                          htmlFormatAtom_;
    for (size_t i = 0; i + 4 <= list.size(); i += 4) {
      const Atom target = Atom(list[i] | list[i + 1] << 8 | list[i + 2] << 16 | uint32_t(list[i + 3]) << 24);
      if (std::find(asked.begin(), asked.end(), target) != asked.end()) continue;  // each target once
      asked.push_back(target);
      std::vector<uint8_t> bytes;
      TClipData data;
      if ((target == utf8_ || target == textPlain_) && !haveText) {
        if (!Convert(target, bytes)) continue;
        haveText = true;
        if (ImportTarget("UTF8_STRING", bytes.data(), bytes.size(), data)) items.emplace_back(CF_UNICODETEXT, std::move(data));
      } else if (target == bmp_) {
        if (Convert(target, bytes) && ImportTarget("image/bmp", bytes.data(), bytes.size(), data))
          items.emplace_back(CF_DIB, std::move(data));
      } else if (target == rtf_) {
        if (Convert(target, bytes) && ImportTarget("text/rtf", bytes.data(), bytes.size(), data))
          items.emplace_back(rtfFormat_, std::move(data));
      } else if (target == html_) {
        if (offersHtmlFormat || !Convert(target, bytes)) continue;
        if (ImportTarget("text/html", bytes.data(), bytes.size(), data)) items.emplace_back(htmlFormat_, std::move(data));
      } else if (target == htmlFormatAtom_) {
        if (Convert(target, bytes) && ImportTarget("HTML Format", bytes.data(), bytes.size(), data))
          items.emplace_back(htmlFormat_, std::move(data));
      } else {
        char* name = XGetAtomName(reader_, target);
        if (name == nullptr) continue;
        const std::string n = name;
        XFree(name);
        // Only names this program registered: other programs' private targets stay unread.
        const uint32_t format = FormatOfTarget(n);
        if (format >= kFirstRegisteredFormat && ClipboardFormatName(format) == n && Convert(target, bytes) &&
            ImportTarget(n, bytes.data(), bytes.size(), data)) {
          items.emplace_back(format, std::move(data));
        }
      }
    }
    if (!haveText) {
      std::vector<uint8_t> bytes;
      for (size_t i = 0; i + 4 <= list.size(); i += 4) {
        const Atom target = Atom(list[i] | list[i + 1] << 8 | list[i + 2] << 16 | uint32_t(list[i + 3]) << 24);
        TClipData data;
        if (target == XA_STRING && Convert(target, bytes) && ImportTarget("STRING", bytes.data(), bytes.size(), data)) {
          items.emplace_back(CF_UNICODETEXT, std::move(data));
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
      for (auto& [target, bytes] : ExportClipFormat(format, *d)) snapshot[target] = std::move(bytes);
    }
    std::lock_guard<std::mutex> guard(snapshotLock_);
    snapshot_ = std::move(snapshot);
  }

  // One value going out by INCR.
  struct TOutgoing {
    Window Requestor = 0;
    Atom Property = 0;
    Atom Type = 0;
    std::vector<uint8_t> Bytes;
    size_t Sent = 0;
    bool Done = false;      // the empty closing piece was written
    bool Finished = false;  // the requestor took it
    std::chrono::steady_clock::time_point Last;
  };

  // The serving connection's atoms and limits, and the transfers under way.
  struct TServing {
    Atom Clipboard, Targets, Timestamp, Multiple, AtomPair, Incr;
    size_t MaxBytes;
    Time ClaimTime = CurrentTime;
    std::vector<TOutgoing> Outgoing;
  };

  // A server time stamp: a zero-length append to our own window reports the server's time.
  Time ServerTime(Atom stampProperty) {
    XChangeProperty(server_, serveWindow_, stampProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(server_);
    XEvent e;
    XWindowEvent(server_, serveWindow_, PropertyChangeMask, &e);
    return e.xproperty.time;
  }

  // Puts one target's value in the requestor's property (a large one by INCR): false when
  // the target is not on offer. With the snapshot locked.
  bool ServeTarget(TServing& s, Window requestor, Atom target, Atom property) {
    if (target == s.Targets) {
      std::vector<Atom> atoms = {s.Targets, s.Timestamp, s.Multiple};
      for (const auto& entry : snapshot_) atoms.push_back(XInternAtom(server_, entry.first.c_str(), False));
      XChangeProperty(server_, requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
      return true;
    }
    if (target == s.Timestamp) {
      const long stamp = static_cast<long>(s.ClaimTime);
      XChangeProperty(server_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&stamp), 1);
      return true;
    }
    if (target == s.Multiple) return false;  // not inside another MULTIPLE
    char* name = XGetAtomName(server_, target);
    if (name == nullptr) return false;
    auto found = snapshot_.find(name);
    XFree(name);
    if (found == snapshot_.end()) return false;
    if (found->second.size() <= s.MaxBytes) {
      XChangeProperty(server_, requestor, property, target, 8, PropModeReplace, found->second.data(),
                      int(found->second.size()));
      return true;
    }
    // Larger than one request: INCR, the size first, then pieces as the requestor deletes each.
    TOutgoing o;
    o.Requestor = requestor;
    o.Property = property;
    o.Type = target;
    o.Bytes = found->second;
    o.Last = std::chrono::steady_clock::now();
    XSelectInput(server_, requestor, PropertyChangeMask);
    const long size = static_cast<long>(std::min<size_t>(o.Bytes.size(), 0x7FFFFFFF));
    XChangeProperty(server_, requestor, property, s.Incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    s.Outgoing.push_back(std::move(o));
    return true;
  }

  // MULTIPLE: the requestor's property holds (target, property) pairs; each is served in its
  // own property, a refused one's property becomes None in the list written back. False when
  // the list cannot be read.
  bool ServeMultiple(TServing& s, Window requestor, Atom property) {
    constexpr long kMaxPairs = 256;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(server_, requestor, property, 0, kMaxPairs * 2, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success) {
      return false;
    }
    std::vector<Atom> pairs;
    if (data != nullptr && format == 32 && after == 0 && count % 2 == 0)
      pairs.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    if (data) XFree(data);
    if (pairs.empty()) return false;
    for (size_t i = 0; i < pairs.size(); i += 2) {
      if (pairs[i + 1] == None || !ServeTarget(s, requestor, pairs[i], pairs[i + 1])) pairs[i + 1] = None;
    }
    XChangeProperty(server_, requestor, property, s.AtomPair, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(pairs.data()), int(pairs.size()));
    return true;
  }

  // The requestor took a piece: the next one (an empty one at the end).
  void NextPiece(TServing& s, const XPropertyEvent& notice) {
    for (TOutgoing& o : s.Outgoing) {
      if (o.Finished || o.Requestor != notice.window || o.Property != notice.atom) continue;
      if (o.Done) {
        o.Finished = true;
        return;
      }
      const size_t n = std::min(s.MaxBytes, o.Bytes.size() - o.Sent);
      XChangeProperty(server_, o.Requestor, o.Property, o.Type, 8, PropModeReplace, o.Bytes.data() + o.Sent,
                      static_cast<int>(n));
      o.Sent += n;
      o.Done = n == 0;
      o.Last = std::chrono::steady_clock::now();
      XFlush(server_);
      return;
    }
  }

  // Finished and abandoned transfers go; a requestor's window is left alone once none of its
  // transfers remains.
  void DropFinishedTransfers(TServing& s) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<Window> ended;
    for (auto it = s.Outgoing.begin(); it != s.Outgoing.end();) {
      if (it->Finished || now - it->Last > std::chrono::milliseconds(kIncrIdleMs)) {
        ended.push_back(it->Requestor);
        it = s.Outgoing.erase(it);
      } else {
        ++it;
      }
    }
    for (Window w : ended) {
      const bool busy = std::any_of(s.Outgoing.begin(), s.Outgoing.end(),
                                    [w](const TOutgoing& o) { return o.Requestor == w; });
      if (!busy) XSelectInput(server_, w, NoEventMask);
    }
  }

  void Serve() {
    TServing s;
    s.Clipboard = XInternAtom(server_, "CLIPBOARD", False);
    s.Targets = XInternAtom(server_, "TARGETS", False);
    s.Timestamp = XInternAtom(server_, "TIMESTAMP", False);
    s.Multiple = XInternAtom(server_, "MULTIPLE", False);
    s.AtomPair = XInternAtom(server_, "ATOM_PAIR", False);
    s.Incr = XInternAtom(server_, "INCR", False);
    s.MaxBytes = std::min<size_t>(static_cast<size_t>(XMaxRequestSize(server_)) * 4 - 256, kServeChunk);
    const Atom stampProperty = XInternAtom(server_, "QV_CLIPBOARD_TIME", False);
    while (!stop_) {
      {
        std::lock_guard<std::mutex> lock(claimLock_);
        if (claim_) {
          claim_ = false;
          s.ClaimTime = ServerTime(stampProperty);
          XSetSelectionOwner(server_, s.Clipboard, serveWindow_, s.ClaimTime);
          XSync(server_, False);
          claimed_ = true;
          claimDone_.notify_all();
        }
      }
      while (XPending(server_) > 0) {
        XEvent event;
        XNextEvent(server_, &event);
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
          NextPiece(s, event.xproperty);
          continue;
        }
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
        std::lock_guard<std::mutex> guard(snapshotLock_);
        if (request.selection != s.Clipboard) {
          // not ours
        } else if (request.target == s.Multiple) {
          // MULTIPLE names the property of its pairs; it has no older form without one.
          if (request.property != None && ServeMultiple(s, request.requestor, request.property))
            reply.xselection.property = request.property;
        } else {
          const Atom property = request.property != None ? request.property : request.target;
          if (ServeTarget(s, request.requestor, request.target, property)) reply.xselection.property = property;
        }
        XSendEvent(server_, request.requestor, False, 0, &reply);
        XFlush(server_);
      }
      DropFinishedTransfers(s);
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
  Atom clipboard_, targets_, utf8_, textPlain_, bmp_, rtf_, html_, htmlFormatAtom_, incr_;
  Atom properties_[kRequestProperties] = {};
  int nextProperty_ = 0;
  std::chrono::steady_clock::time_point openDeadline_;
  uint32_t rtfFormat_ = 0;
  uint32_t htmlFormat_ = 0;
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
