// The system message box and beep, over the installed host.
#include "platform/window/WindowMessageBox.h"

#include <atomic>
#include <cstdio>

#include "platform/window/WindowInternal.h"

namespace qv::win {

namespace {

// Builds one UTF-16 request from either the 8-bit or the UTF-16 call and passes it to the
// installed host, falling back to standard error and a fixed answer. Each call loads the pointer
// once, so the null test and the use see the same host. The host is not owned here: whoever
// installs it must keep it alive until another takes its place.
std::atomic<IMessageBoxHost*> gHost{nullptr};

int ShowBox(TMessageBoxRequest request) {
  if (IMessageBoxHost* host = gHost.load()) return host->Show(request);
  const std::string text = detail::ToAnsi(request.Text);
  const std::string caption = detail::ToAnsi(request.Caption);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return DefaultMessageBoxAnswer(request.Type);
}

}  // namespace

IMessageBoxHost* SetMessageBoxHost(IMessageBoxHost* host) { return gHost.exchange(host); }
IMessageBoxHost* MessageBoxHost() { return gHost.load(); }

int DefaultMessageBoxAnswer(UINT type) {
  // The type also carries icon and default-button bits, so they are masked off first: MB_YESNO |
  // MB_ICONWARNING is 0x34, which masks to 4 and answers IDNO.
  switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;  // OK/Cancel, Yes/No/Cancel, Retry/Cancel
  }
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  TMessageBoxRequest r;
  r.Owner = IsWindow(owner) ? owner : HWND();
  r.Text = text ? detail::FromAnsi(text) : std::u16string();
  r.Caption = caption ? detail::FromAnsi(caption) : u"Error";
  r.Type = type;
  return ShowBox(std::move(r));
}

int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type) {
  TMessageBoxRequest r;
  r.Owner = IsWindow(owner) ? owner : HWND();
  r.Text = text ? std::u16string(text) : std::u16string();
  r.Caption = caption ? std::u16string(caption) : u"Error";
  r.Type = type;
  r.Unicode = true;
  return ShowBox(std::move(r));
}

bool MessageBeep(UINT type) {
  WindowBackend().Beep(type);
  if (IMessageBoxHost* host = gHost.load()) host->Beep(type);
  return true;
}

}  // namespace qv::win
