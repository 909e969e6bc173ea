// Windowed-control tests: probe controls that record what reaches them, and a fixture whose
// top controls live in a plain host window of the headless window system.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "framework/Controls.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {

// A windowed container that records default handling, window painting, alignment passes and
// reflected notifications (answered with ReflectResult), and reports its destruction.
class TProbeControl : public TWinControl {
 public:
  explicit TProbeControl(TComponent* owner) : TWinControl(owner) {
    SetControlStyle(ControlStyle() | csAcceptsControls);
  }
  ~TProbeControl() override {
    if (Destroyed) *Destroyed = true;
  }

  void DefaultHandler(TMessageRecord& message) override {
    Defaults.push_back(message.Msg);
    TWinControl::DefaultHandler(message);
  }
  void PaintWindow(gdi::HDC dc) override {
    ++WindowPaints;
    TWinControl::PaintWindow(dc);
  }
  void AlignControls(TControl* control, TRect& rect) override {
    ++AlignPasses;
    TWinControl::AlignControls(control, rect);
  }
  void WndProc(TMessageRecord& message) override {
    if (message.Msg >= CN_BASE && message.Msg < CN_BASE + 0x400) {
      Reflected.push_back(message);
      message.Result = ReflectResult;
      return;
    }
    TWinControl::WndProc(message);
  }
  int DefaultCount(uint32_t msg) const {
    int n = 0;
    for (uint32_t m : Defaults) n += m == msg;
    return n;
  }

  std::vector<uint32_t> Defaults;
  std::vector<TMessageRecord> Reflected;
  LRESULT ReflectResult = 0;
  int WindowPaints = 0;
  int AlignPasses = 0;
  bool* Destroyed = nullptr;
};

// A windowless control that counts its paint messages and reports its destruction.
class TProbeGraphic : public TControl {
 public:
  explicit TProbeGraphic(TComponent* owner) : TControl(owner) {}
  ~TProbeGraphic() override {
    if (Destroyed) *Destroyed = true;
  }
  void WndProc(TMessageRecord& message) override {
    if (message.Msg == win::WM_PAINT) ++Paints;
    TControl::WndProc(message);
  }
  int Paints = 0;
  bool* Destroyed = nullptr;
};

// Left, top, width and height, as SetBounds takes them.
struct TBounds {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

class WinControlFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    win::InstallHeadlessBackend();
    win::WNDCLASSA wc;
    wc.lpfnWndProc = &win::DefWindowProcA;
    wc.lpszClassName = "QvWinControlHost";
    win::RegisterClassA(wc);
    host_ = win::CreateWindowExA(0, "QvWinControlHost", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0,
                                 400, 300, win::HWND(), 0, 0, nullptr);
    ASSERT_TRUE(host_);
  }
  void TearDown() override {
    for (TWinControl* root : roots_) delete root;
    win::DestroyWindow(host_);
    win::UnregisterClassA("QvWinControlHost", 0);
    win::InstallHeadlessBackend();
  }

  // A top control with a window inside the host window (its foreign parent).
  TProbeControl* Root(TBounds bounds = {0, 0, 200, 100}) {
    auto* root = new TProbeControl(nullptr);
    roots_.push_back(root);
    root->SetBounds(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
    root->SetParentWindow(host_);
    return root;
  }
  template <class T = TProbeControl>
  T* Child(TWinControl* parent, TBounds bounds, TComponent* owner = nullptr) {
    auto* child = new T(owner);
    child->SetBounds(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
    child->SetParent(parent);
    return child;
  }
  // The window's rectangle in its parent's client coordinates.
  static TRect WindowBounds(win::HWND window) {
    TRect r;
    win::GetWindowRect(window, r);
    TPoint corners[2] = {{r.Left, r.Top}, {r.Right, r.Bottom}};
    win::MapWindowPoints(win::HWND(), win::GetAncestorParent(window), corners, 2);
    return TRect{corners[0].X, corners[0].Y, corners[1].X, corners[1].Y};
  }

  win::HWND host_;
  std::vector<TWinControl*> roots_;
};

}  // namespace qv::test
