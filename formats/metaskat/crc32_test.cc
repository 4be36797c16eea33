/*
 * Checks the checksum code against fixed values and against a bytewise loop written out in the
 * test. That loop takes its entries from crc32_table, so the fixed checksums and the three table
 * entries checked by value are what anchor it.
 */
#include "formats/metaskat/crc32.h"

#include <cstring>
#include <vector>

#include "gtest/gtest.h"

namespace corvane {
namespace {

TEST(Crc32Test, MatchesKnownCheckValues) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    uint32_t crc;
  };
  const Case kCases[] = {
      {"ascii 123456789",
       {'1', '2', '3', '4', '5', '6', '7', '8', '9'},
       0x0376E6E7u},
      {"float 1.0", {0x00, 0x00, 0x80, 0x3F}, 0xA9F5D5CEu},
      {"no bytes", {}, 0xFFFFFFFFu},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.crc, xcrc32(c.bytes.data(), static_cast<int>(c.bytes.size())))
        << c.name;
    EXPECT_EQ(c.crc, Crc32Update(0xFFFFFFFFu, c.bytes.data(), c.bytes.size()))
        << c.name;
  }
}

TEST(Crc32Test, TableIsMostSignificantBitFirst) {
  EXPECT_EQ(0x00000000u, crc32_table[0]);
  EXPECT_EQ(0x04C11DB7u, crc32_table[1]);
  EXPECT_EQ(0xB1F740B4u, crc32_table[255]);
}

TEST(Crc32Test, UpdateInPiecesEqualsWhole) {
  const unsigned char kText[] = "123456789";
  const uint32_t first = Crc32Update(0xFFFFFFFFu, kText, 4);
  // Pieces of 4 and 5 bytes stay below eight and run bytewise, while the nine bytes in one call
  // take a round of eight first. The closing null of kText is not counted.
  EXPECT_EQ(0x0376E6E7u, Crc32Update(first, kText + 4, 5));
}

// Eight bytes at a time give what one byte at a time gives, for every
// length and alignment.
TEST(Crc32Test, MatchesTheBytewiseDefinitionOnRandomData) {
  std::vector<unsigned char> data(4096);
  // A fixed seed gives the same bytes on every run.
  uint32_t seed = 12345;
  for (unsigned char& byte : data) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(seed >> 16);
  }
  for (size_t start = 0; start < 9; ++start) {
    // Lengths run 0, 1, 3, 7, 15 and so on; from 7 up, each leaves seven bytes for the bytewise
    // tail.
    for (size_t length = 0; start + length <= data.size();
         length = length * 2 + 1) {
      uint32_t expected = 0xFFFFFFFFu;
      for (size_t i = start; i < start + length; ++i) {
        expected = (expected << 8) ^
                   crc32_table[(data[i] ^ (expected >> 24)) & 0xFF];
      }
      EXPECT_EQ(expected,
                Crc32Update(0xFFFFFFFFu, data.data() + start, length))
          << start << " " << length;
    }
  }
}

}  // namespace
}  // namespace corvane
