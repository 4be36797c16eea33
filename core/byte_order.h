// Byte order and fixed-width encoding: every binary reader and writer loads
// and stores its integers and floating-point numbers through these, so that
// the byte layout of a number is written once. Loads take any alignment.

#ifndef CORVANE_CORE_BYTE_ORDER_H_
#define CORVANE_CORE_BYTE_ORDER_H_

#include <cstdint>
#include <cstddef>
#include <cstring>

namespace corvane {

inline uint32_t LoadLittle32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) |
         (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) |
         (static_cast<uint32_t>(bytes[3]) << 24);
}

inline uint32_t LoadBig32(const unsigned char* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) |
         (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) |
         static_cast<uint32_t>(bytes[3]);
}

inline uint64_t LoadBig64(const unsigned char* bytes) {
  return (static_cast<uint64_t>(LoadBig32(bytes)) << 32) |
         LoadBig32(bytes + 4);
}

inline void StoreLittle32(uint32_t value, unsigned char* out) {
  out[0] = static_cast<unsigned char>(value & 0xFF);
  out[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
  out[2] = static_cast<unsigned char>((value >> 16) & 0xFF);
  out[3] = static_cast<unsigned char>((value >> 24) & 0xFF);
}

inline void StoreBig32(uint32_t value, unsigned char* out) {
  out[0] = static_cast<unsigned char>((value >> 24) & 0xFF);
  out[1] = static_cast<unsigned char>((value >> 16) & 0xFF);
  out[2] = static_cast<unsigned char>((value >> 8) & 0xFF);
  out[3] = static_cast<unsigned char>(value & 0xFF);
}

inline void StoreBig64(uint64_t value, unsigned char* out) {
  StoreBig32(static_cast<uint32_t>(value >> 32), out);
  StoreBig32(static_cast<uint32_t>(value & 0xFFFFFFFFu), out + 4);
}

// IEEE 754 single precision, little-endian (the .MSSD covariances).
inline float LoadLittleFloat(const unsigned char* bytes) {
  const uint32_t bits = LoadLittle32(bytes);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

inline void StoreLittleFloat(float value, unsigned char* out) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  StoreLittle32(bits, out);
}

// IEEE 754 double precision, big-endian (R's XDR serialization).
inline double LoadBigDouble(const unsigned char* bytes) {
  const uint64_t bits = LoadBig64(bytes);
  double value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

inline void StoreBigDouble(double value, unsigned char* out) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  StoreBig64(bits, out);
}

// Whole vectors: the loops the compiler turns into byte swaps.
inline void LoadBigDoubles(const unsigned char* bytes, size_t count,
                           double* out) {
  for (size_t i = 0; i < count; ++i) out[i] = LoadBigDouble(bytes + 8 * i);
}

inline void LoadBig32s(const unsigned char* bytes, size_t count,
                       int32_t* out) {
  for (size_t i = 0; i < count; ++i) {
    out[i] = static_cast<int32_t>(LoadBig32(bytes + 4 * i));
  }
}

}  // namespace corvane

#endif  // CORVANE_CORE_BYTE_ORDER_H_
