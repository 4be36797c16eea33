#include "formats/metaskat/crc32.h"

namespace corvane {

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int step = 0; step < 8; ++step) {
      r = (r & 0x80000000u) != 0 ? (r << 1) ^ kPolynomial : r << 1;
    }
    table[i] = r;
  }
  return table;
}

}  // namespace

const std::array<uint32_t, 256> crc32_table = MakeTable();

uint32_t Crc32Update(uint32_t crc, const unsigned char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    crc = (crc << 8) ^ crc32_table[(data[i] ^ (crc >> 24)) & 0xFF];
  }
  return crc;
}

uint32_t xcrc32(const unsigned char* data, int length) {
  if (length <= 0) return 0xFFFFFFFFu;
  return Crc32Update(0xFFFFFFFFu, data, static_cast<size_t>(length));
}

}  // namespace corvane
