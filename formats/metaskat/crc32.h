// The checksum that guards every gene block of a MetaSKAT .MSSD file:
// CRC-32/MPEG-2 (polynomial 0x04C11DB7, most significant bit first, initial
// register 0xFFFFFFFF, no final exclusive-or; the constants are those of
// mssd_format.h).

#ifndef CORVANE_FORMATS_METASKAT_CRC32_H_
#define CORVANE_FORMATS_METASKAT_CRC32_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane {

// Entry i is the register after shifting i * 2^24 through eight steps of the
// polynomial (entry 1 is 0x04C11DB7, entry 255 is 0xB1F740B4).
extern const std::array<uint32_t, 256> crc32_table;

// Checksum of the `length` bytes at `data` (0xFFFFFFFF for no bytes; a
// negative length counts as none).
uint32_t xcrc32(const unsigned char* data, int length);

// Feeds `length` more bytes into a register `crc` and returns the new
// register; starting from 0xFFFFFFFF this gives xcrc32 of any length,
// including blocks beyond the range of an int.
uint32_t Crc32Update(uint32_t crc, const unsigned char* data, size_t length);

// The checksum of a block's `length` cell bytes at `data`: Crc32Update from
// the initial register.
uint32_t MssdChecksum(const unsigned char* data, size_t length);

}  // namespace corvane

#endif  // CORVANE_FORMATS_METASKAT_CRC32_H_
