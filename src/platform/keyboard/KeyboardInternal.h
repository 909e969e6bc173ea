// Shared by the keyboard service's .cpp files only.
#pragma once

#include <cstdint>

#include "platform/keyboard/Keyboard.h"

namespace qv::detail {

// MAPVK_VK_TO_CHAR of the virtual key in the layout (Keyboard.cpp, which owns the keymaps).
uint32_t VirtualKeyCharacter(uint32_t vk, HKL layout);

}  // namespace qv::detail
