// What the foundation reads from the system once at start-up: the user's locale and its
// separators, the lead bytes of the system code page, the system version flags, the
// screen size and the common-controls version.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/WinTypes.h"

namespace qv {

// Fills SysLocale() with the user's locale id, its primary and sub-language and the
// lead-byte set of the system code page (SysLocale().CodePage, which stays as set), and
// makes the code-page layer's CP_ACP follow SysLocale().CodePage.
void InitLocaleInfo();
// Fills the decimal, thousands and list separators of SysLocale() with the first character
// of the user's locale items in the system code page; an item that has none, or whose
// character the code page cannot hold, keeps its value.
void InitLocaleSeparators();

struct TWindowsVersion {
  bool Win2000OrLater = false;
  bool WinXPOrLater = false;
  bool WinVistaOrLater = false;
  bool Win7OrLater = false;
};
const TWindowsVersion& WindowsVersion();
// This system counts as the newest: every flag is set.
void DetectWindowsVersion();

// The screen size comes from a source that the window layer installs; 1920 x 1080 until
// one is installed. InitScreenSize reads it into ScreenWidth and ScreenHeight.
void SetScreenSizeSource(std::function<TSize()> source);
void InitScreenSize();
int32_t ScreenWidth();
int32_t ScreenHeight();

// The common-controls version as major * 65536 + minor: 6.0.
uint32_t CommonControlsVersion();

}  // namespace qv
