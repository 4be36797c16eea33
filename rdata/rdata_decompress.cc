/*
 * Undoes gzip, bzip2 and xz behind one small interface and tells them apart by their first bytes.
 * DecompressRDataStream makes the codec for a kind, starts it, sizes the output from the input's
 * length and hands both to RunCodec, which calls the codec until its stream ends. Input and Output
 * carry the positions between the loop and the codecs, and each codec turns its library's counters
 * and result codes into those positions and a Step. The output buffer is grown only in RunCodec's
 * loop, between two calls of the codec. A failure prints one message where it is found, and the
 * buffer is left empty.
 */
#include "rdata/rdata_decompress.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>

#include "rdata/rdata_format.h"
#include "rdata/rdata_reader.h"

namespace corvane {

namespace {

using rdata_format::kGzipWindowBits;
// The first output buffer holds this many times the compressed size; R's
// workspaces rarely compress better.
constexpr int64_t kFirstRatio = 4;
constexpr int64_t kFirstOutputBytes = int64_t{1} << 16;

// The compressed bytes not yet consumed and the output room not yet filled.
struct Input {
  const char* next;
  int64_t left;
};
struct Output {
  char* next;
  int64_t room;
};

// kMore also covers a call that moved nothing. A codec does not judge that case: RunCodec compares
// the positions before and after the call and decides whether the data ran out.
enum class Step { kMore, kEnd, kError };

// One decompression library behind one interface: Run consumes what it can
// of *in and fills what it can of *out, advancing both.
class Codec {
 public:
  virtual ~Codec() = default;
  // Must return true before Run is called. After false the object may still be destroyed: started_
  // keeps the destructor from ending a stream that was not set up.
  virtual bool Start() = 0;
  virtual Step Run(Input* in, Output* out) = 0;
};

// zlib and libbz2 count in 32 bits: they are fed at most this much at once.
unsigned int Chunk(int64_t bytes) {
  // The minimum is taken in 64 bits before the cast, so a large count is capped and not wrapped.
  // With 5368709120 bytes left the result is 4294967295, and the rest goes in a later call.
  return static_cast<unsigned int>(std::min<int64_t>(bytes, UINT_MAX));
}

class GzipCodec : public Codec {
 public:
  ~GzipCodec() override {
    if (started_) inflateEnd(&stream_);
  }
  bool Start() override {
    // Zeroed allocator fields are Z_NULL, which makes zlib use its own default allocation. They
    // have to be set before inflateInit2 reads them.
    std::memset(&stream_, 0, sizeof(stream_));
    started_ = inflateInit2(&stream_, kGzipWindowBits) == Z_OK;
    return started_;
  }
  Step Run(Input* in, Output* out) override {
    const unsigned int in_chunk = Chunk(in->left);
    const unsigned int out_chunk = Chunk(out->room);
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in->next));
    stream_.avail_in = in_chunk;
    stream_.next_out = reinterpret_cast<Bytef*>(out->next);
    stream_.avail_out = out_chunk;
    const int result = inflate(&stream_, Z_NO_FLUSH);
    // zlib lowers avail_in and avail_out by what it used, so chunk minus remainder is the
    // progress. A chunk of 1000 with 200 still available moved 800 bytes. The positions are
    // advanced before the result is looked at, so they are right for an error too.
    in->next += in_chunk - stream_.avail_in;
    in->left -= in_chunk - stream_.avail_in;
    out->next += out_chunk - stream_.avail_out;
    out->room -= out_chunk - stream_.avail_out;
    if (result == Z_STREAM_END) return Step::kEnd;
    // Z_BUF_ERROR only says that no progress was possible this time.
    if (result == Z_OK || result == Z_BUF_ERROR) return Step::kMore;
    return Step::kError;
  }

 private:
  z_stream stream_;
  bool started_ = false;
};

class Bzip2Codec : public Codec {
 public:
  ~Bzip2Codec() override {
    if (started_) BZ2_bzDecompressEnd(&stream_);
  }
  bool Start() override {
    std::memset(&stream_, 0, sizeof(stream_));
    // The two zeros ask libbz2 for no diagnostic output and for its normal decoder, not the slower
    // one that saves memory.
    started_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
    return started_;
  }
  Step Run(Input* in, Output* out) override {
    const unsigned int in_chunk = Chunk(in->left);
    const unsigned int out_chunk = Chunk(out->room);
    stream_.next_in = const_cast<char*>(in->next);
    stream_.avail_in = in_chunk;
    stream_.next_out = out->next;
    stream_.avail_out = out_chunk;
    const int result = BZ2_bzDecompress(&stream_);
    in->next += in_chunk - stream_.avail_in;
    in->left -= in_chunk - stream_.avail_in;
    out->next += out_chunk - stream_.avail_out;
    out->room -= out_chunk - stream_.avail_out;
    if (result == BZ_STREAM_END) return Step::kEnd;
    // libbz2 has no separate code for a call without progress: it answers BZ_OK then as well, so
    // this one test covers what takes two codes with zlib.
    if (result == BZ_OK) return Step::kMore;
    return Step::kError;
  }

 private:
  bz_stream stream_;
  bool started_ = false;
};

class XzCodec : public Codec {
 public:
  ~XzCodec() override {
    if (started_) lzma_end(&stream_);
  }
  bool Start() override {
    // liblzma requires this initial value before a stream is first handed to a decoder function.
    stream_ = LZMA_STREAM_INIT;
    // UINT64_MAX switches off the decoder's memory limit. Without the flag for concatenated
    // streams, decoding ends with LZMA_STREAM_END after the first stream and leaves the bytes
    // behind it alone.
    started_ = lzma_stream_decoder(&stream_, UINT64_MAX, 0) == LZMA_OK;
    return started_;
  }
  Step Run(Input* in, Output* out) override {
    // liblzma counts in size_t, so the lengths need no cap by Chunk here.
    const size_t in_chunk = static_cast<size_t>(in->left);
    const size_t out_chunk = static_cast<size_t>(out->room);
    stream_.next_in = reinterpret_cast<const uint8_t*>(in->next);
    stream_.avail_in = in_chunk;
    stream_.next_out = reinterpret_cast<uint8_t*>(out->next);
    stream_.avail_out = out_chunk;
    const lzma_ret result = lzma_code(&stream_, LZMA_RUN);
    in->next += in_chunk - stream_.avail_in;
    in->left -= static_cast<int64_t>(in_chunk - stream_.avail_in);
    out->next += out_chunk - stream_.avail_out;
    out->room -= static_cast<int64_t>(out_chunk - stream_.avail_out);
    if (result == LZMA_STREAM_END) return Step::kEnd;
    // LZMA_BUF_ERROR comes when repeated calls can make no progress. It is not final for the
    // stream, so it counts as kMore like zlib's Z_BUF_ERROR.
    if (result == LZMA_OK || result == LZMA_BUF_ERROR) return Step::kMore;
    return Step::kError;
  }

 private:
  lzma_stream stream_;
  bool started_ = false;
};

// Returns null for kNone and kUnknown, which have no library. DecompressRDataStream reports that
// in the same way as a failed Start.
std::unique_ptr<Codec> MakeCodec(RDataCompression kind) {
  switch (kind) {
    case RDataCompression::kGzip:
      return std::make_unique<GzipCodec>();
    case RDataCompression::kBzip2:
      return std::make_unique<Bzip2Codec>();
    case RDataCompression::kXz:
      return std::make_unique<XzCodec>();
    default:
      return nullptr;
  }
}

// Resizes *output to `size` bytes, refusing sizes beyond kMaxInflatedSize
// and memory that cannot be had, each with its message.
bool ResizeOutput(const std::string& file_name, int64_t size,
                  MappedBytes* output) {
  if (size > kMaxInflatedSize) {
    std::cout << "ERROR in decompressing zipped file: Uncompressed data of '"
              << file_name << "' exceeds " << kMaxInflatedSize
              << " bytes. Aborting." << std::endl;
    return false;
  }
  if (!output->Resize(static_cast<size_t>(size))) {
    std::cout << "ERROR in decompressing zipped file: Unable to allocate "
              << size << " bytes for the uncompressed data of '" << file_name
              << "'. Aborting." << std::endl;
    return false;
  }
  return true;
}

void PrintStreamError(const std::string& file_name, RDataCompression kind,
                      const char* what) {
  std::cout << "ERROR in decompressing zipped file: The "
            << RDataCompressionName(kind) << " data of '" << file_name
            << "' " << what << ". Aborting." << std::endl;
}

// Runs `codec` over the input until its stream ends, doubling the output as
// it fills. With `give_back_input`, gives back the pages of the input it
// has consumed. Returns the number of bytes produced, or -1 after a
// message.
int64_t RunCodec(const std::string& file_name, RDataCompression kind,
                 Codec* codec, Input in, MappedBytes* output,
                 bool give_back_input) {
  int64_t produced = 0;
  // Start of the consumed input whose pages have not been given back yet. It moves only when a
  // give-back has happened, so small steps add up.
  const char* given_back = in.next;
  while (true) {
    // Growing a full buffer before the call means that the codec has at least one byte of room
    // each time. The test for a standstill below relies on that.
    if (produced == static_cast<int64_t>(output->size())) {
      const int64_t doubled = std::max<int64_t>(2 * produced, 1);
      // At the cap the request is for one byte more, which ResizeOutput refuses with the message
      // about the limit. Clamping to the cap instead would leave no room and no error. Below the
      // cap the size doubles, so 65536 becomes 131072.
      const int64_t size = produced == kMaxInflatedSize
                               ? kMaxInflatedSize + 1
                               : std::min(doubled, kMaxInflatedSize);
      if (!ResizeOutput(file_name, size, output)) return -1;
    }
    Output out{output->data() + produced,
               static_cast<int64_t>(output->size()) - produced};
    const int64_t in_before = in.left;
    const int64_t room_before = out.room;
    // The input goes in steps, so that its pages can go back as it goes.
    Input step_in{in.next, std::min(in.left, kRDataGiveBackStep)};
    // The codec advances the copy step_in, which holds at most kRDataGiveBackStep bytes. The two
    // lines after the call carry its progress over to `in`, the count first because it is computed
    // from the old in.next.
    const Step step = codec->Run(&step_in, &out);
    in.left -= step_in.next - in.next;
    in.next = step_in.next;
    produced += room_before - out.room;
    if (give_back_input && GiveBackOnceAStep(given_back, in.next)) {
      given_back = in.next;
    }
    // Tested before the standstill check: a stream may end with input left over, and those bytes
    // are ignored.
    if (step == Step::kEnd) return produced;
    if (step == Step::kError) {
      PrintStreamError(file_name, kind, "are corrupt");
      return -1;
    }
    if (in.left == in_before && out.room == room_before) {
      // Nothing moved although there was room: the stream needs bytes the
      // file does not have.
      PrintStreamError(file_name, kind,
                       in.left == 0 ? "end before the end of the stream "
                                      "(truncated file)"
                                    : "are corrupt");
      return -1;
    }
  }
}

}  // namespace

// The order does not matter for the result, since the signatures differ in their first bytes,
// "BZh" against "RDX2" for example. Nothing here decodes data, so a file with the right first
// bytes may still fail in its codec.
RDataCompression DetectRDataCompression(const char* data, int64_t length) {
  namespace f = rdata_format;
  // The length is tested before memcmp, so a short file is not read past its end. "BZ" has 2 of
  // the 3 bytes of the bzip2 magic and comes out as kUnknown, as does an empty file.
  const auto starts = [&](const char* magic, int64_t size) {
    return length >= size && std::memcmp(data, magic, size) == 0;
  };
  if (starts(f::kWorkspaceMagic, f::kWorkspaceMagicLength) ||
      starts(f::kWorkspaceMagic3, f::kWorkspaceMagicLength) ||
      starts(f::kXdrFormat, f::kXdrFormatLength)) {
    return RDataCompression::kNone;
  }
  const char kGzipMagic[] = {static_cast<char>(f::kGzipMagic1),
                             static_cast<char>(f::kGzipMagic2)};
  if (starts(kGzipMagic, 2)) return RDataCompression::kGzip;
  if (starts(f::kBzip2Magic, f::kBzip2MagicLength)) {
    return RDataCompression::kBzip2;
  }
  // The sixth byte of the xz magic is the string literal's closing zero.
  if (starts(f::kXzMagic, f::kXzMagicLength)) return RDataCompression::kXz;
  return RDataCompression::kUnknown;
}

const char* RDataCompressionName(RDataCompression kind) {
  switch (kind) {
    case RDataCompression::kGzip:
      return "gzip";
    case RDataCompression::kBzip2:
      return "bzip2";
    case RDataCompression::kXz:
      return "xz";
    default:
      return "uncompressed";
  }
}

bool DecompressRDataStream(const std::string& file_name, RDataCompression kind,
                           const char* input, int64_t length,
                           MappedBytes* output, bool give_back_input) {
  // Clearing first makes the early returns below leave an empty output, whatever the caller had in
  // it.
  output->Clear();
  std::unique_ptr<Codec> codec = MakeCodec(kind);
  if (codec == nullptr || !codec->Start()) {
    std::cout << "ERROR in decompressing zipped file: "
              << "Unable to decompress file: '" << file_name << "'. Aborting."
              << std::endl;
    return false;
  }
  // 1000 compressed bytes give 4000, raised to 65536; 100000 bytes give 400000. The outer minimum
  // keeps a large input from asking for more than the cap at once.
  const int64_t first = std::min(
      std::max(length * kFirstRatio, kFirstOutputBytes), kMaxInflatedSize);
  if (!ResizeOutput(file_name, first, output)) return false;
  const int64_t produced =
      RunCodec(file_name, kind, codec.get(), Input{input, length}, output,
               give_back_input);
  if (produced < 0) {
    // Output produced before the error is dropped. DecompressZippedBinaryFile differs here: it
    // keeps what came out before an error.
    output->Clear();
    return false;
  }
  // Cuts off the part of the buffer that was not filled. `produced` is at most the present size,
  // so this does not grow the buffer.
  output->Resize(static_cast<size_t>(produced));
  return true;
}

}  // namespace corvane
