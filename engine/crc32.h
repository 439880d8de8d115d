#pragma once
// Two checksums:
// - CRC-32 with the reflected polynomial 0xEDB88320, as book files use it. No initial or final inversion: the
//   caller chooses the start value (the book header starts from 0x55AA55AA) and uses the register as it ends.
// - CRC-32C (Castagnoli, reflected polynomial 0x82F63B78, inverted at both ends), for the reader's own files
//   and stamps: the processor computes it eight bytes an instruction where it can (SSE 4.2).

#include <cstdint>
#include <span>

namespace sorvane {

void updatecrc32(std::span<const std::uint8_t> buffer, std::uint32_t& crc);

// The CRC-32C of the bytes, continuing the CRC-32C `crc` of the bytes before them (0 for none): crc32c(b,
// crc32c(a)) is the CRC-32C of a followed by b. crc32c("123456789") = 0xE3069283.
std::uint32_t crc32c(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// The same computed a byte at a time from a table, whatever the processor (the reference for tests).
std::uint32_t crc32cbytewise(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace sorvane
