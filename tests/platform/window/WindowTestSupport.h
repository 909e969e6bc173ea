// A fresh headless window system per test: a new backend, the code page back to 1252, and
// every window and class the test made gone at its end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/locale/CodePageConversion.h"
#include "platform/window/Window.h"

namespace qv::win::test {

// The system code page as 932 (installed with SetAnsiCodePageSource).
inline uint32_t CodePage932() { return 932; }

class WindowTest : public ::testing::Test {
 protected:
  // A message as a test's window procedure logs it.
  struct TMsg {
    UINT Msg;
    WPARAM W;
    LPARAM L;
    friend bool operator==(const TMsg&, const TMsg&) = default;
  };

  void SetUp() override {
    backend_ = &InstallHeadlessBackend();
    SetAnsiCodePageSource(nullptr);
  }
  void TearDown() override {
    for (HWND h : windows_) DestroyWindow(h);
    for (const auto& c : classes_) UnregisterClassA(c.c_str(), 0);
    SetAnsiCodePageSource(nullptr);
    InstallHeadlessBackend();
  }

  THeadlessBackend& Backend() { return *backend_; }

  // Registers an ANSI (or Unicode) class with the procedure.
  void Register(const std::string& name, WNDPROC proc = DefWindowProcA, UINT style = 0,
                int extra = 0, bool unicode = false) {
    if (unicode) {
      const std::u16string w(name.begin(), name.end());
      WNDCLASSW wc;
      wc.lpfnWndProc = proc;
      wc.style = style;
      wc.cbWndExtra = extra;
      wc.lpszClassName = w.c_str();
      ASSERT_NE(RegisterClassW(wc), 0);
    } else {
      WNDCLASSA wc;
      wc.lpfnWndProc = proc;
      wc.style = style;
      wc.cbWndExtra = extra;
      wc.lpszClassName = name.c_str();
      ASSERT_NE(RegisterClassA(wc), 0);
    }
    classes_.push_back(name);
  }

  HWND Create(const std::string& cls, uint32_t style = WS_OVERLAPPEDWINDOW, HWND parent = HWND(),
              TRect r = {10, 20, 110, 120}, uint32_t exStyle = 0, uintptr_t id = 0) {
    const HWND h = CreateWindowExA(exStyle, cls.c_str(), "", style, r.Left, r.Top, r.Width(),
                                   r.Height(), parent, id, 0, nullptr);
    if (h) windows_.push_back(h);
    return h;
  }

 private:
  THeadlessBackend* backend_ = nullptr;
  std::vector<HWND> windows_;
  std::vector<std::string> classes_;
};

}  // namespace qv::win::test
