#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace dxbc {

// The DXBC container's checksum: MD5's blocks over the container from byte 20 on, with the
// container's own padding (the bit count first in the last block and a second count, the bit
// count / 4 | 1, in its last word) and the four state words taken as they stand, unfinalised.
// `container` is the whole container; its size must exceed 20 bytes.
std::array<uint32_t, 4> ContainerChecksum(const uint8_t* container, size_t size);

} // namespace dxbc
