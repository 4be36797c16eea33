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
  EXPECT_EQ(0x0376E6E7u, Crc32Update(first, kText + 4, 5));
}

}  // namespace
}  // namespace corvane
