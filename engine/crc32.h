#pragma once
// CRC-32 with the reflected polynomial 0xEDB88320. No initial or final inversion: the caller chooses the
// start value (the book header starts from 0x55AA55AA) and uses the register as it ends.

#include <cstdint>
#include <span>

namespace sorvane {

void updatecrc32(std::span<const std::uint8_t> buffer, std::uint32_t& crc);

}  // namespace sorvane
