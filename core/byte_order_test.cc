/*
 * Checks loads and stores against byte arrays written out by hand, so that a mistake shared by a
 * load and its store cannot cancel out. Integers come first, then the floating-point functions
 * built on them, and last the vector loaders, fed with bytes that StoreBigDouble and StoreBig32
 * wrote.
 */
#include "core/byte_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace corvane {
namespace {

TEST(ByteOrderTest, IntegersMatchKnownBytes) {
  const unsigned char kBytes[] = {0x12, 0x34, 0x56, 0x78,
                                  0x9A, 0xBC, 0xDE, 0xF0};
  EXPECT_EQ(0x78563412u, LoadLittle32(kBytes));
  EXPECT_EQ(0x12345678u, LoadBig32(kBytes));
  EXPECT_EQ(0x123456789ABCDEF0u, LoadBig64(kBytes));

  unsigned char out[8] = {};
  StoreLittle32(0x78563412u, out);
  EXPECT_EQ(0, std::memcmp(kBytes, out, 4));
  StoreBig32(0x12345678u, out);
  EXPECT_EQ(0, std::memcmp(kBytes, out, 4));
  StoreBig64(0x123456789ABCDEF0u, out);
  EXPECT_EQ(0, std::memcmp(kBytes, out, 8));
}

TEST(ByteOrderTest, FloatsMatchKnownBytes) {
  // For example, -2.5 is -1.25 * 2^1: the exponent 1 + 1023 is 0x400, the sign bit makes it 0xC00,
  // and the fraction 0.25 is the hex digit 4, hence C0 04.
  struct Case { double value; unsigned char big[8]; };
  // Bytes as R writes them in XDR form.
  const Case kDoubles[] = {
      {1.0, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {-2.5, {0xC0, 0x04, 0, 0, 0, 0, 0, 0}},
      {0.1, {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}},
  };
  for (const Case& c : kDoubles) {
    EXPECT_EQ(c.value, LoadBigDouble(c.big));
    unsigned char out[8];
    StoreBigDouble(c.value, out);
    EXPECT_EQ(0, std::memcmp(c.big, out, 8)) << c.value;
  }
  // R's NA_real_ is a NaN with the low word 1954.
  const unsigned char kNaReal[] = {0x7F, 0xF0, 0, 0, 0, 0, 0x07, 0xA2};
  EXPECT_TRUE(std::isnan(LoadBigDouble(kNaReal)));
  unsigned char na_out[8];
  // A NaN equals nothing, not even itself, so the round trip is compared by its bytes.
  StoreBigDouble(LoadBigDouble(kNaReal), na_out);
  EXPECT_EQ(0, std::memcmp(kNaReal, na_out, 8));

  const unsigned char kOneFloat[] = {0x00, 0x00, 0x80, 0x3F};  // 1.0f
  EXPECT_EQ(1.0f, LoadLittleFloat(kOneFloat));
  unsigned char float_out[4];
  StoreLittleFloat(-0.5f, float_out);
  const unsigned char kMinusHalf[] = {0x00, 0x00, 0x00, 0xBF};
  EXPECT_EQ(0, std::memcmp(kMinusHalf, float_out, 4));
}

TEST(ByteOrderTest, VectorsLoadEveryValueAtAnyAlignment) {
  // The spare first byte puts the doubles at offsets 1, 9 and 17.
  unsigned char bytes[1 + 3 * 8];
  const double kValues[] = {1.5, -0.0, std::numeric_limits<double>::max()};
  for (int i = 0; i < 3; ++i) StoreBigDouble(kValues[i], bytes + 1 + 8 * i);
  double loaded[3];
  LoadBigDoubles(bytes + 1, 3, loaded);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(kValues[i], loaded[i]);
  // -0.0 == 0.0 holds, so the comparison above would miss a lost sign.
  EXPECT_TRUE(std::signbit(loaded[1]));

  unsigned char ints[1 + 2 * 4];
  // -7 travels as 0xFFFFFFF9 and must come back negative.
  StoreBig32(static_cast<uint32_t>(-7), ints + 1);
  StoreBig32(0x7FFFFFFF, ints + 5);
  int32_t loaded_ints[2];
  LoadBig32s(ints + 1, 2, loaded_ints);
  EXPECT_EQ(-7, loaded_ints[0]);
  EXPECT_EQ(0x7FFFFFFF, loaded_ints[1]);
}

}  // namespace
}  // namespace corvane
