/*
 * Turns the window messages for cut, copy, paste and clear into the matching commands and runs
 * them through ExecuteCommand; any other message runs nothing and returns false.
 */
#include "foundation/CommandManager.h"

#include "foundation/ServiceSlot.h"
#include "generated/CommandIds.h"
#include "platform/window/Window.h"

namespace qv {

bool ICommandManager::HandleClipboardMessage(uint32_t msg) {
  int32_t command = 0;
  switch (msg) {
    case win::WM_CUT: command = cmd::Cut; break;
    case win::WM_COPY: command = cmd::Copy; break;
    case win::WM_PASTE: command = cmd::Paste; break;
    case win::WM_CLEAR: command = cmd::Delete; break;
    default: return false;
  }
  ExecuteCommand(command);
  return true;
}

QV_SERVICE_SLOT_WITH_DEFAULT(ICommandManager, CommandManager, ICommandManager)

}  // namespace qv
