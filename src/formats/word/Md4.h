// The MD4 message digest (RFC 1320), which Office drawings use as the identity of a stored
// picture: the picture store entry and the picture record both carry it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

using TMd4Digest = std::array<uint8_t, 16>;

TMd4Digest Md4Digest(const void* data, size_t length);

}  // namespace qv
