// The compressions R's save() and saveRDS() write (gzip, bzip2 and xz),
// told apart by their first bytes, and their undoing into one buffer of
// serialized data.

#ifndef CORVANE_RDATA_RDATA_DECOMPRESS_H_
#define CORVANE_RDATA_RDATA_DECOMPRESS_H_

#include <cstdint>
#include <string>

#include "core/file_bytes.h"

namespace corvane {

enum class RDataCompression {
  kNone,     // serialized data as is: "RDX2\n", "RDX3\n" or "X\n"
  kGzip,     // 1F 8B
  kBzip2,    // "BZh"
  kXz,       // FD 37 7A 58 5A 00
  kUnknown,  // anything else
};

// What the first bytes of a file say it holds.
RDataCompression DetectRDataCompression(const char* data, int64_t length);

// The compression's name in messages: "gzip", "bzip2" or "xz".
const char* RDataCompressionName(RDataCompression kind);

// Decompresses the first stream of `input` (kind kGzip, kBzip2 or kXz) into
// *output, replacing its contents. Fails with one line naming `file_name`
// when the library cannot start, when the stream is corrupt or ends before
// its end marker, or when the data would exceed kMaxInflatedSize; *output is
// then empty. Bytes after the stream's end are not looked at. With
// `give_back_input`, the caller will not look at `input` again (a mapping of
// the file): its pages are given back to the system as they are consumed.
bool DecompressRDataStream(const std::string& file_name, RDataCompression kind,
                           const char* input, int64_t length,
                           MappedBytes* output, bool give_back_input = false);

}  // namespace corvane

#endif  // CORVANE_RDATA_RDATA_DECOMPRESS_H_
