#include "foundation/ClipThumbnailsHook.h"

#include <utility>

namespace qv {

namespace {
std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void SetClearClipThumbnailsHook(std::function<void()> hook) { Hook() = std::move(hook); }

void ClearClipThumbnails() {
  if (Hook()) Hook()();
}

}  // namespace qv
