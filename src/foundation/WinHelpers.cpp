/*
 * Switches the system's minimise and restore animation off for a stretch of work and puts it back,
 * and keeps the scroll-bar sizes for callers. One counter and one remembered setting are shared by
 * the suspend and restore calls, so each suspend needs its own restore.
 */
#include "foundation/WinHelpers.h"

#include "platform/window/WindowMetrics.h"

namespace qv {

namespace {

int gAnimationSuspends = 0;
bool gRememberedAnimation = true;
int32_t gVScrollBarWidth = 17;
int32_t gHScrollBarHeight = 17;

bool WindowAnimationOn() {
  win::ANIMATIONINFO info;
  return win::SystemParametersInfoA(win::SPI_GETANIMATION, sizeof info, &info, 0) &&
         info.iMinAnimate != 0;
}

}  // namespace

void SetWindowAnimation(bool on) {
  win::ANIMATIONINFO info;
  info.iMinAnimate = on ? 1 : 0;
  win::SystemParametersInfoA(win::SPI_SETANIMATION, sizeof info, &info, 0);
}

void SuspendWindowAnimation() {
  // The setting is read only as the count goes from 0 to 1; a nested call would read the animation
  // as already off, and the last restore would then leave it off.
  if (gAnimationSuspends++ == 0) gRememberedAnimation = WindowAnimationOn();
  SetWindowAnimation(false);
}

void RestoreWindowAnimation() {
  if (gAnimationSuspends == 0) return;
  if (--gAnimationSuspends == 0) SetWindowAnimation(gRememberedAnimation);
}

void ShowWindowWithoutAnimation(win::HWND window, int showCommand) {
  SuspendWindowAnimation();
  win::ShowWindow(window, showCommand);
  RestoreWindowAnimation();
}

bool GetSnapToDefaultButton() {
  int32_t on = 0;
  return win::SystemParametersInfoA(win::SPI_GETSNAPTODEFBUTTON, 0, &on, 0) && on != 0;
}

int32_t VScrollBarWidth() { return gVScrollBarWidth; }
int32_t HScrollBarHeight() { return gHScrollBarHeight; }

void ReadScrollBarMetrics() {
  gVScrollBarWidth = win::GetSystemMetrics(win::SM_CXVSCROLL);
  gHScrollBarHeight = win::GetSystemMetrics(win::SM_CYHSCROLL);
}

}  // namespace qv
