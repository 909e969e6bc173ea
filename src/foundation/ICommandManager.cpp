/*
 * Builds parameter records byte by byte, reads their fields back with bounds checks, and routes
 * clipboard window messages into the virtual ExecuteCommand.
 */
#include "foundation/ICommandManager.h"

#include <utility>

#include "foundation/ServiceSlot.h"
#include "generated/CommandIds.h"
#include "platform/window/Window.h"

namespace qv {

TCommandParam TCommandParam::FromText(std::string text, std::string text2) {
  TCommandParam param;
  param.Text = std::move(text);
  param.Text2 = std::move(text2);
  return param;
}

TCommandParam TCommandParam::FromInt32(int32_t value) {
  TCommandParam param;
  param.AppendInt32(value);
  return param;
}

// Appends at the end, so call order fixes the field offsets. The unsigned copy gives negative
// values a defined bit pattern: 258 becomes 02 01 00 00, and -2 becomes FE FF FF FF.
void TCommandParam::AppendInt32(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) Bytes.push_back(static_cast<uint8_t>(v >> shift));
}

bool TCommandParam::ReadInt32(size_t offset, int32_t& value) const {
  // Testing the offset first keeps the unsigned subtraction from wrapping; with 6 bytes, offset 2
  // passes and 3 fails, leaving value untouched.
  if (offset > Bytes.size() || Bytes.size() - offset < 4) return false;
  const uint8_t* p = Bytes.data() + offset;
  value = static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                               uint32_t{p[3]} << 24);
  return true;
}

bool TCommandParam::ReadUInt16(size_t offset, uint16_t& value) const {
  if (offset > Bytes.size() || Bytes.size() - offset < 2) return false;
  value = static_cast<uint16_t>(Bytes[offset] | Bytes[offset + 1] << 8);
  return true;
}

bool TCommandParam::ReadByte(size_t offset, uint8_t& value) const {
  if (offset >= Bytes.size()) return false;
  value = Bytes[offset];
  return true;
}

bool ICommandManager::HandleClipboardMessage(uint32_t msg) {
  int32_t command = 0;
  switch (msg) {
    case win::WM_CUT: command = cmd::Cut; break;
    case win::WM_COPY: command = cmd::Copy; break;
    case win::WM_PASTE: command = cmd::Paste; break;
    case win::WM_CLEAR: command = cmd::Delete; break;
    default: return false;
  }
  // ExecuteCommand returns nothing, so true means the message was recognised, even if the command
  // did nothing.
  ExecuteCommand(command);
  return true;
}

QV_SERVICE_SLOT_WITH_DEFAULT(ICommandManager, CommandManager, ICommandManager)

}  // namespace qv
