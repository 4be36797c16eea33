/*
 * Checks that compressed files are recognised, read to the same tree as plain data, and refused
 * when damaged. The helpers compress one generated workspace in memory with the three libraries
 * themselves, so no stored sample files are needed. The first test calls the detection directly;
 * the other two write files to a scratch directory and go through ReadRDataFile, comparing the
 * tree and everything printed.
 */
#include "rdata/rdata_decompress.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rdata/rdata_reader.h"
#include "rdata/rdata_test_support.h"
#include "testing/test_support.h"

namespace corvane {
namespace {

using corvane_rdata_testing::Cell;
using corvane_rdata_testing::FileHeader;
using corvane_rdata_testing::IntVector;
using corvane_rdata_testing::kEnd;
using corvane_rdata_testing::TreeText;
using corvane_rdata_testing::Word;
using corvane_testing::CaptureStdout;
using corvane_testing::ScratchDir;
using corvane_testing::WriteFile;

// Makes a complete gzip member in one call. Window bits 31 are 15 plus 16, which asks zlib for the
// gzip wrapper and matches what the reader inflates with.
std::string Gzip(const std::string& bytes) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  // deflateBound gives the largest size the result can have, so a single deflate with Z_FINISH
  // must reach Z_STREAM_END. It has to be called after deflateInit2, whose settings it uses.
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string Bzip2(const std::string& bytes) {
  // libbz2 asks for room of the input's size plus one percent plus 600 bytes to be sure that the
  // result fits. `length` goes in as the room and comes back as the size used.
  std::string out(bytes.size() + bytes.size() / 100 + 600, '\0');
  unsigned int length = static_cast<unsigned int>(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(&out[0], &length,
                                     const_cast<char*>(bytes.data()),
                                     static_cast<unsigned int>(bytes.size()),
                                     9, 0, 0),
            BZ_OK);
  out.resize(length);
  return out;
}

std::string Xz(const std::string& bytes) {
  // The bound covers the worst case of a one-call encoding, so a full buffer cannot be the reason
  // for a failure here.
  std::string out(lzma_stream_buffer_bound(bytes.size()), '\0');
  size_t length = 0;
  EXPECT_EQ(lzma_easy_buffer_encode(
                6, LZMA_CHECK_CRC32, nullptr,
                reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                reinterpret_cast<uint8_t*>(&out[0]), &length, out.size()),
            LZMA_OK);
  out.resize(length);
  return out;
}

// `name` goes into failure messages and file names; `kind` is what the detection is expected to
// return for `bytes`.
struct Packed {
  const char* name;
  RDataCompression kind;
  std::string bytes;
};

// A file of one object "a" holding 3000 integers, so that every compression
// has several blocks' worth of output to grow into.
std::string Workspace() {
  std::vector<uint32_t> values;
  // The values run 0, 919, 838 and so on, and repeat after 1000 elements. The largest product,
  // 2999 * 7919 = 23749081, fits in 32 bits.
  for (uint32_t k = 0; k < 3000; ++k) values.push_back(k * 7919 % 1000);
  return FileHeader() + Cell("a", IntVector(values)) + Word(kEnd);
}

// The plain entry must stay first: EveryCompressionGivesTheSameTree takes the tree of the first
// entry as the one to compare the others with.
std::vector<Packed> AllCompressions(const std::string& bytes) {
  return {{"plain", RDataCompression::kNone, bytes},
          {"gzip", RDataCompression::kGzip, Gzip(bytes)},
          {"bzip2", RDataCompression::kBzip2, Bzip2(bytes)},
          {"xz", RDataCompression::kXz, Xz(bytes)}};
}

TEST(RDataDecompressTest, EveryCompressionIsKnownByItsFirstBytes) {
  for (const Packed& packed : AllCompressions(Workspace())) {
    EXPECT_EQ(DetectRDataCompression(packed.bytes.data(),
                                     static_cast<int64_t>(packed.bytes.size())),
              packed.kind)
        << packed.name;
  }
  // Edge cases of the detection: the version 3 magic, a bare stream, an unsupported format letter,
  // and signatures cut short. The xz entry has 5 of 6 bytes, so it must not match. The "X\n" entry
  // is built from a char pointer and ends at its first zero, which leaves the two bytes the
  // detection needs.
  const struct {
    std::string bytes;
    RDataCompression kind;
  } kOthers[] = {{"RDX3\nX\n", RDataCompression::kNone},
                 {"X\n\0\0\0\3", RDataCompression::kNone},
                 {"RDA2\nA\n", RDataCompression::kUnknown},
                 {"BZ", RDataCompression::kUnknown},
                 {std::string("\xfd" "7zXZ", 5), RDataCompression::kUnknown},
                 {"", RDataCompression::kUnknown}};
  for (const auto& other : kOthers) {
    EXPECT_EQ(DetectRDataCompression(other.bytes.data(),
                                     static_cast<int64_t>(other.bytes.size())),
              other.kind)
        << other.bytes;
  }
}

TEST(RDataDecompressTest, EveryCompressionGivesTheSameTree) {
  ScratchDir dir;
  std::string plain_tree;
  for (const Packed& packed : AllCompressions(Workspace())) {
    const std::string path = dir.File(std::string(packed.name) + ".RData");
    // Bytes after the end of the stream are not looked at.
    WriteFile(path, packed.bytes + (packed.kind == RDataCompression::kNone
                                        ? ""
                                        : "junk"));
    RDataTree tree;
    CaptureStdout capture;
    ASSERT_TRUE(ReadRDataFile(path, &tree)) << packed.name;
    // A successful read must print nothing, even with the extra bytes behind the stream.
    EXPECT_EQ(capture.Text(), "") << packed.name;
    if (plain_tree.empty()) plain_tree = TreeText(tree.root);
    EXPECT_EQ(TreeText(tree.root), plain_tree) << packed.name;
  }
}

TEST(RDataDecompressTest, TruncatedOrCorruptStreamsAreRefused) {
  ScratchDir dir;
  for (const Packed& packed : AllCompressions(Workspace())) {
    if (packed.kind == RDataCompression::kNone) continue;
    const std::string kind = RDataCompressionName(packed.kind);
    std::string corrupt = packed.bytes;
    // Flips four bits of the middle byte. The XOR with a nonzero value is sure to change it, and
    // the signature at the front stays whole, so the file still reaches the codec of its kind.
    corrupt[corrupt.size() / 2] ^= 0x55;
    // Cutting 9 bytes takes more than the 8-byte trailer of a gzip member, so its compressed data
    // lose a byte as well. The input then runs out before the end is seen, which gives the message
    // for truncated files.
    const struct {
      const char* what;
      std::string bytes;
      std::string message;
    } kCases[] = {
        {"truncated", packed.bytes.substr(0, packed.bytes.size() - 9),
         "end before the end of the stream (truncated file)"},
        {"corrupt", corrupt, "are corrupt"},
    };
    for (const auto& c : kCases) {
      const std::string path = dir.File(kind + "_" + c.what + ".RData");
      WriteFile(path, c.bytes);
      RDataTree tree;
      CaptureStdout capture;
      EXPECT_FALSE(ReadRDataFile(path, &tree)) << kind << c.what;
      // The whole captured text is compared, so a second message from a later stage would fail the
      // test.
      EXPECT_EQ(capture.Text(), "ERROR in decompressing zipped file: The " +
                                    kind + " data of '" + path + "' " +
                                    c.message + ". Aborting.\n")
          << kind << " " << c.what;
    }
  }
}

}  // namespace
}  // namespace corvane
