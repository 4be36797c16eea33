// The byte layout of a MetaSKAT .MSSD file, shared by its reader, its writer
// and the block checksum. All numbers are little-endian (core/byte_order.h):
//
//   offset 0   one byte 0x11, written but never checked when reading
//   offset 1   gene blocks, one after the other, each
//                4 bytes               checksum of the cells that follow
//                4 x n(n+1)/2 bytes    upper triangle of the gene's n x n
//                                      covariance matrix, row by row:
//                                      (0,0) (0,1) .. (0,n-1) (1,1) ..
//                                      as single-precision floats
//
// The .MInfo file names every block by its offset from the file's start
// (StartPOS), so the first block is at 1. The checksum covers the cells
// only: CRC-32/MPEG-2, most significant bit first with no reflection,
// register starting at 0xFFFFFFFF, no final exclusive-or.

#ifndef CORVANE_FORMATS_METASKAT_MSSD_FORMAT_H_
#define CORVANE_FORMATS_METASKAT_MSSD_FORMAT_H_

#include <cstdint>

namespace corvane {

constexpr unsigned char kMssdLeadingByte = 0x11;
constexpr uint64_t kMssdFirstBlockOffset = 1;
constexpr uint64_t kMssdChecksumBytes = 4;
constexpr uint64_t kMssdCellBytes = 4;

constexpr uint32_t kMssdCrcPolynomial = 0x04C11DB7;
constexpr uint32_t kMssdCrcInitial = 0xFFFFFFFF;

// Cells of the packed triangle of a gene of n variants. 64-bit throughout,
// so that large genes and files beyond 2 GiB come out right.
constexpr uint64_t MssdTriangleCells(uint64_t n) { return n * (n + 1) / 2; }

// Bytes of that triangle: 2n(n+1).
constexpr uint64_t MssdTriangleBytes(uint64_t n) {
  return kMssdCellBytes * MssdTriangleCells(n);
}

// Bytes of the whole block: 4 + 2n(n+1).
constexpr uint64_t MssdBlockSize(uint64_t n) {
  return kMssdChecksumBytes + MssdTriangleBytes(n);
}

}  // namespace corvane

#endif  // CORVANE_FORMATS_METASKAT_MSSD_FORMAT_H_
