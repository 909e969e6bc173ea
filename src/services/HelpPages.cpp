/*
 * Looks up the page for a help id and hands its full address to a hook, dropping requests that
 * follow an opened page too closely.
 */
#include "services/HelpPages.h"

#include "foundation/EventSounds.h"
#include "foundation/Resources.h"

namespace qv {

namespace {
constexpr int32_t kHelpSoundEvent = 8300;
}

THelpPages::THelpPages(THooks hooks) : hooks_(std::move(hooks)) {}

std::string THelpPages::PageOf(int32_t context) {
  return IdStringTableLookup(ResourceData("HELPINDEX", "RCDATA"), context);
}

void THelpPages::ShowHelp(int32_t context) {
  const std::string page = PageOf(context);
  if (!page.empty()) OpenHelpPage(page);
}

void THelpPages::ShowHelpHome() { OpenHelpPage(std::string()); }

void THelpPages::OpenHelpPage(const std::string& page) {
  if (BaseAddress.empty()) {
    if (hooks_.Tell) hooks_.Tell(kNoHelpAddress);
    return;
  }
  const int64_t now = hooks_.ClockMs ? hooks_.ClockMs() : 0;
  // opened_ lets the first page through whatever the clock reads. A dropped request leaves
  // lastOpened_ alone, so repeated clicks do not lengthen the wait.
  if (opened_ && now - lastOpened_ < kHelpPageIntervalMs) return;
  if (hooks_.Follow) hooks_.Follow(BaseAddress + page);
  PlayEventSound(kHelpSoundEvent);
  opened_ = true;
  lastOpened_ = now;
}

}  // namespace qv
