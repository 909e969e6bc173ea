/*
 * Checks the fixed values a window program asks the system for: metrics, parameters and the
 * monitor. Screen sizes come from the installed backend and the double-byte flag from the code
 * page source, so replacing either changes later answers. The calls that fill a record check its
 * size first and fail on one they don't know.
 */
#include <cstring>

#include "platform/window/SystemCaret.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

TEST_F(WindowTest, SystemMetricsOfA96DpiScreen) {
  struct Case {
    int Index, Value;
  };
  // The last two indexes, -5 and 9999, name no metric and give 0.
  for (const Case c : {Case{SM_CXSCREEN, 1920}, Case{SM_CYSCREEN, 1080}, Case{SM_CXVSCROLL, 17},
                       Case{SM_CYHSCROLL, 17}, Case{SM_CYVSCROLL, 17}, Case{SM_CYCURSOR, 32},
                       Case{SM_CXDOUBLECLK, 4}, Case{SM_CYDOUBLECLK, 4}, Case{SM_CXDRAG, 4},
                       Case{SM_CYDRAG, 4}, Case{SM_CXMENUCHECK, 13}, Case{SM_CMONITORS, 1},
                       Case{SM_CXPADDEDBORDER, 0}, Case{SM_DBCSENABLED, 0}, Case{-5, 0},
                       Case{9999, 0}}) {
    EXPECT_EQ(GetSystemMetrics(c.Index), c.Value) << c.Index;
  }
  EXPECT_EQ(GetDoubleClickTime(), 500u);
  EXPECT_EQ(GetCaretBlinkTime(), 530u);
  // The caption the metrics report is the one the default frame lays out with.
  Register("W");
  const HWND w = Create("W", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
  TRect window, client;
  GetWindowRect(w, window);
  GetClientRect(w, client);
  // Window and client height differ by the caption and by the frame, counted once at the top and
  // once at the bottom.
  EXPECT_EQ(window.Height() - client.Height(),
            GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME));
  // The screen is the backend's.
  InstallHeadlessBackend({800, 600});
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  // The largest tracking height follows the new screen too: 600 plus 12.
  EXPECT_EQ(GetSystemMetrics(SM_CYMAXTRACK), 612);
  // Code page 932 is a double-byte one, so the flag that was 0 in the table above turns to 1.
  SetAnsiCodePageSource([] { return CodePage932(); });
  EXPECT_EQ(GetSystemMetrics(SM_DBCSENABLED), 1);
}

TEST_F(WindowTest, SystemParametersAnswerTheirRecords) {
  UINT lines = 0;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
  EXPECT_EQ(lines, 3u);
  // Starts at 7 so that the 0 below proves the call wrote it.
  int32_t snap = 7;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETSNAPTODEFBUTTON, 0, &snap, 0));
  EXPECT_EQ(snap, 0);
  TRect work;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work, (TRect{0, 0, 1920, 1080}));

  NONCLIENTMETRICSA ncm;
  // The caller must fill in cbSize before the call.
  ncm.cbSize = kNonClientMetricsSizeA;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, kNonClientMetricsSizeA, &ncm, 0));
  EXPECT_EQ(ncm.iScrollWidth, 17);
  // A negative height asks for a character height of 12, not a cell height.
  EXPECT_EQ(ncm.lfStatusFont.lfHeight, -12);
  EXPECT_STREQ(ncm.lfMessageFont.lfFaceName, "MS Shell Dlg 2");
  EXPECT_EQ(ncm.lfCaptionFont.lfWeight, 700);
  NONCLIENTMETRICSW ncmw;
  ncmw.cbSize = kNonClientMetricsSizeW;
  // The size argument may be 0 here; cbSize alone identifies the record.
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &ncmw, 0));
  EXPECT_EQ(std::u16string(ncmw.lfMenuFont.lfFaceName), u"MS Shell Dlg 2");
  // A record of another size is refused and left alone.
  NONCLIENTMETRICSA other;
  // Argument and field agree on 344, so it is the size itself that is refused, not a mismatch.
  other.cbSize = 344;
  EXPECT_FALSE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 344, &other, 0));
  EXPECT_EQ(other.iScrollWidth, 0);
  ncm.cbSize = kNonClientMetricsSizeA;
  // The opposite case: cbSize is right, but a size argument of 12 contradicts it.
  EXPECT_FALSE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 12, &ncm, 0));
  EXPECT_FALSE(SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, nullptr, 0));
  EXPECT_FALSE(SystemParametersInfoA(0x7777, 0, &lines, 0));

  // The animation is a setting: on at start, switched and read back.
  ANIMATIONINFO ai;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETANIMATION, sizeof ai, &ai, 0));
  EXPECT_EQ(ai.iMinAnimate, 1);
  ai.iMinAnimate = 0;
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETANIMATION, sizeof ai, &ai, 0));
  // Overwrites the local copy, so the 0 read back must come from the stored setting.
  ai.iMinAnimate = 5;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETANIMATION, sizeof ai, &ai, 0));
  EXPECT_EQ(ai.iMinAnimate, 0);
  // Turns the animation on again, as the test found it.
  ai.iMinAnimate = 1;
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETANIMATION, sizeof ai, &ai, 0));
  ai.cbSize = 4;
  EXPECT_FALSE(SystemParametersInfoA(SPI_GETANIMATION, 4, &ai, 0));
}

TEST_F(WindowTest, OneMonitorWhoseWorkAreaIsTheScreen) {
  Register("W");
  const HWND on = Create("W", WS_POPUP, HWND(), {100, 100, 300, 300});
  // Its left edge at 3000 lies beyond the 1920 wide screen, so it touches no monitor and the flag
  // decides the answer.
  const HWND off = Create("W", WS_POPUP, HWND(), {3000, 100, 3100, 200});
  const HMONITOR m = MonitorFromWindow(on, MONITOR_DEFAULTTONULL);
  ASSERT_NE(m, 0u);
  EXPECT_EQ(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTONULL), m);
  // The right edge is exclusive: x runs from 0 to 1919.
  EXPECT_EQ(MonitorFromPoint({1920, 0}, MONITOR_DEFAULTTONULL), 0u);
  EXPECT_EQ(MonitorFromWindow(off, MONITOR_DEFAULTTONULL), 0u);
  EXPECT_EQ(MonitorFromWindow(off, MONITOR_DEFAULTTOPRIMARY), m);
  EXPECT_EQ(MonitorFromWindow(off, MONITOR_DEFAULTTONEAREST), m);
  // A handle that is no window gets no monitor, even with the fallback to the primary one.
  EXPECT_EQ(MonitorFromWindow(HWND(0x777), MONITOR_DEFAULTTOPRIMARY), 0u);

  MONITORINFO info;
  // 40 bytes are the plain record: two 4-byte fields and two 16-byte rectangles. The longer record
  // with the device name, used below, is told apart by its cbSize.
  info.cbSize = 40;
  ASSERT_TRUE(GetMonitorInfoA(m, &info));
  EXPECT_EQ(info.rcMonitor, (TRect{0, 0, 1920, 1080}));
  EXPECT_EQ(info.rcWork, info.rcMonitor);
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  MONITORINFOEXA ex;
  ex.cbSize = sizeof ex;
  ASSERT_TRUE(GetMonitorInfoA(m, &ex));
  EXPECT_STREQ(ex.szDevice, "\\\\.\\DISPLAY1");
  info.cbSize = 12;
  EXPECT_FALSE(GetMonitorInfoA(m, &info));
  // The valid size is put back so that only the unknown monitor handle can make the next call
  // fail.
  info.cbSize = 40;
  EXPECT_FALSE(GetMonitorInfoA(m + 1, &info));
}

}  // namespace
}  // namespace qv::win::test
