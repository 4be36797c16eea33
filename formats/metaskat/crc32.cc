/*
 * Computes a 32-bit CRC, most significant bit first, from lookup tables built at compile time.
 * Crc32Update does the work: it takes eight bytes per round while it can, then finishes byte by
 * byte. MssdChecksum and xcrc32 run it from kMssdCrcInitial.
 */
#include "formats/metaskat/crc32.h"

#include "core/byte_order.h"
#include "formats/metaskat/mssd_format.h"

namespace corvane {

namespace {

// Bits leave at the top, and each set bit that leaves folds in the polynomial: for i = 1, seven
// shifts give 0x80000000 and the eighth leaves the polynomial itself.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int step = 0; step < 8; ++step) {
      r = (r & 0x80000000u) != 0 ? (r << 1) ^ kMssdCrcPolynomial : r << 1;
    }
    table[i] = r;
  }
  return table;
}

// Table k holds the register after a byte followed by k zero bytes, so that
// eight bytes are folded in at once by eight independent lookups.
using SliceTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr SliceTables MakeSliceTables() {
  SliceTables tables{};
  tables[0] = MakeTable();
  for (size_t k = 1; k < tables.size(); ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t previous = tables[k - 1][i];
      tables[k][i] = (previous << 8) ^ tables[0][previous >> 24];
    }
  }
  return tables;
}

constexpr SliceTables kSlices = MakeSliceTables();

}  // namespace

const std::array<uint32_t, 256> crc32_table = kSlices[0];

uint32_t Crc32Update(uint32_t crc, const unsigned char* data, size_t length) {
  size_t i = 0;
  // The register is folded into the first four bytes. The first byte has seven more after it, so
  // it uses table 7; the last uses table 0.
  for (; i + 8 <= length; i += 8) {
    const uint32_t one = crc ^ LoadBig32(data + i);
    const uint32_t two = LoadBig32(data + i + 4);
    crc = kSlices[7][one >> 24] ^ kSlices[6][(one >> 16) & 0xFF] ^
          kSlices[5][(one >> 8) & 0xFF] ^ kSlices[4][one & 0xFF] ^
          kSlices[3][two >> 24] ^ kSlices[2][(two >> 16) & 0xFF] ^
          kSlices[1][(two >> 8) & 0xFF] ^ kSlices[0][two & 0xFF];
  }
  for (; i < length; ++i) {
    crc = (crc << 8) ^ kSlices[0][(data[i] ^ (crc >> 24)) & 0xFF];
  }
  return crc;
}

uint32_t MssdChecksum(const unsigned char* data, size_t length) {
  return Crc32Update(kMssdCrcInitial, data, length);
}

uint32_t xcrc32(const unsigned char* data, int length) {
  // A negative length cast to size_t would become a huge one.
  if (length <= 0) return kMssdCrcInitial;
  return Crc32Update(kMssdCrcInitial, data, static_cast<size_t>(length));
}

}  // namespace corvane
