/*
 * Reads a file in R's XDR serialization into a tree of nodes, decompressing it first when needed.
 * ReadRDataFile loads and decompresses, ParseRDataFile checks the header, and ParseRDataItemBlock
 * then dispatches on each item's type to a block parser, which calls back into it for nested
 * items. They share one RDataInput, whose `pos` moves forward only and must stand where the next
 * block expects it. Symbols are pooled in the order they are met, because later references name
 * them by number. A parser that returns false has printed its message, so callers just pass the
 * failure up.
 */
#include "rdata/rdata_reader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <utility>

#include "core/byte_order.h"
#include "core/file_bytes.h"
#include "rdata/rdata_altrep.h"
#include "rdata/rdata_decompress.h"
#include "rdata/rdata_format.h"

namespace corvane {

using rdata_format::kFileMagic;
using rdata_format::kFileMagic3;
using rdata_format::kFileMagicLength;
using rdata_format::kFirstPseudoType;
using rdata_format::kGzipWindowBits;
using rdata_format::kItemEndMarker;
using rdata_format::kLastPseudoType;
using rdata_format::kReferenceType;
using rdata_format::kRXDRDoubleBytes;
using rdata_format::kRXDRIntegerBytes;
using rdata_format::kXdrFormat;
using rdata_format::kXdrFormatLength;

namespace {

// The bytes of the first cell's header that the header checks look at: cell
// header, symbol word and its name's header word.
constexpr int64_t kFirstCellBytes = 3 * kRXDRIntegerBytes;

// Type code as printed in messages: header types 241 to 255 are R's pseudo
// items (NULL, end of list, references, ...), and all print as "Pseudo".
Sexptype TypeName(int header_type) {
  if (header_type >= kFirstPseudoType && header_type <= kLastPseudoType) {
    return SEXPTYPE_PSEUDO;
  }
  // Codes outside the pseudo range pass through unchanged, even one without an enumerator such as
  // 238. The enum's fixed underlying type makes that cast well defined.
  return static_cast<Sexptype>(header_type);
}

// Reads the word at `pos` after checking that all its bytes lie within the
// data (the end-of-data message otherwise).
bool ReadWord(const RDataInput& in, int64_t pos, int32_t* word) {
  // The last byte of the word is what has to lie inside. With 24 bytes of data a word at 20 ends
  // at 23 and is read; one at 21 would end at 24 and is refused. `pos` is not advanced here: the
  // caller does that once it has accepted the word, so messages can name the word's own position.
  if (!ValidCharPosition(pos + kRXDRIntegerBytes - 1, in.length)) return false;
  *word = ParseRDataInteger(in.data + pos);
  return true;
}

// Reads the length word at in->pos and advances past it. A negative length
// has no meaning in any item this reader accepts, so it is refused.
bool ReadLength(RDataInput* in, const char* block_name, int32_t* count) {
  if (!ReadWord(*in, in->pos, count)) return false;
  if (*count < 0) {
    std::cout << "ERROR in parsing RData " << block_name << ": Negative length "
              << *count << " at character position: " << in->pos
              << ". Aborting." << std::endl;
    return false;
  }
  // Advanced only after the sign check, so the message above gives the position of the length word
  // and not of what follows it.
  in->pos += kRXDRIntegerBytes;
  return true;
}

// How many elements to reserve room for: never more than the remaining data
// could hold at `min_element_bytes` each, whatever the length word claims.
size_t SafeReserve(int64_t count, const RDataInput& in,
                   int64_t min_element_bytes) {
  // The division bounds the reservation by the data present. A length word claiming 1000000000
  // elements with 400 bytes left and 4 bytes per element reserves 100. The claim itself is not
  // refused here; reading the missing elements fails later.
  const int64_t room = (in.length - in.pos) / min_element_bytes;
  return static_cast<size_t>(std::max<int64_t>(0, std::min(count, room)));
}

// Reads the attributes and the tag that follow a vector's or list's body
// when its header announces them.
bool ParseAttributesAndTag(RDataInput* in, const SexptypeInfo& info,
                           RDataNode* node, int depth) {
  // The order is that of the stream: attributes first, then the tag. Reading them the other way
  // round would take one for the other.
  if (info.has_attr_ && !ParseRDataAttribute(in, node, depth)) return false;
  if (info.has_tag_) {
    node->tag_ = std::make_unique<std::string>();
    if (!ParseRDataTag(in, node->tag_.get())) return false;
  }
  return true;
}

// Whether a run of `run_bytes` from the current position ends before the
// end of the data, or with it where runs may; prints the end-of-data error
// when it does not.
bool RunFits(const RDataInput& in, int64_t run_bytes) {
  // An empty run at the very end has no last byte to test: its position equals the length, which
  // ValidCharPosition would refuse.
  if (in.runs_may_end_data && run_bytes == 0) return true;
  // Normally one byte beyond the run must exist too, since an item inside a pair list is followed
  // at least by the end marker. For a run of 8 bytes at 30, data of 38 bytes are refused and 39
  // accepted; where runs may end the data, 38 are enough.
  const int64_t last = in.runs_may_end_data ? run_bytes - 1 : run_bytes;
  return ValidCharPosition(in.pos + last, in.length);
}

// Reads the length word and checks that a run of that many elements of
// `element_bytes` each fits (RunFits).
bool ReadElementRun(RDataInput* in, const char* block_name,
                    int64_t element_bytes, int32_t* count) {
  if (!ReadLength(in, block_name, count)) return false;
  // element_bytes is 64 bits wide, so the product is too. The largest count, 2147483647, times 8
  // does not overflow. The check comes before the callers allocate, which ties their memory to
  // data that are really there.
  return RunFits(*in, *count * element_bytes);
}

// Prints the bytes as signed decimal numbers with no separator.
std::string BytesAsNumbers(const char* data, int num_bytes) {
  std::string text;
  for (int i = 0; i < num_bytes; ++i) {
    // Each byte is printed as a signed number, so FF becomes -1. The bytes 00 00 04 02 give
    // "0042", the form the header messages quote.
    text += std::to_string(static_cast<int>(static_cast<signed char>(data[i])));
  }
  return text;
}

// Gives back to the system the whole pages of the data that the read has
// passed, once they come to kRDataGiveBackStep bytes.
void GiveBackPassedBytes(RDataInput* in) {
  // The mark moves only when pages really went back. Until then the distance from it to `pos`
  // keeps growing over several items, so many small items still reach a step together. Callers run
  // this after an item is complete, when nothing before `pos` will be read again.
  if (in->give_back_passed &&
      GiveBackOnceAStep(in->data + in->given_back, in->data + in->pos)) {
    in->given_back = in->pos;
  }
}

// Whether the vector being read, at `depth`, of `count` elements, goes to
// the file of vectors set aside.
bool SetsAside(const RDataInput& in, int depth, int32_t count) {
  // slot_value_depth is set by ParseRDataClassBlock while the slots of an S4 object are read.
  // Vectors at other depths and those shorter than kRDataSetAsideElements stay in memory, as all
  // do when the tree has no set-aside file.
  return in.set_aside != nullptr && depth == in.slot_value_depth &&
         count >= kRDataSetAsideElements;
}

// Sets aside the `count` values at in->pos (decoded by `decode` from
// `element_bytes` bytes each) and advances past them.
template <typename Decode>
void SetAside(RDataInput* in, int type, int32_t count, int64_t element_bytes,
              Decode decode, RDataNode* node) {
  auto place = std::make_unique<RDataSetAside>();
  place->type = type;
  place->file = in->set_aside;
  // Has to be taken before the first Append: it is the index at which this vector begins in the
  // shared file. If the file holds 500 values already, a vector of 200 gets first 500 and count
  // 200.
  place->first = in->set_aside->size();
  place->count = static_cast<uint64_t>(count);
  for (int32_t k = 0; k < count; ++k) {
    in->set_aside->Append(decode(in->data + in->pos));
    in->pos += element_bytes;
  }
  // The node receives the place of the values and no vector, so code that walks the tree has to
  // look at set_aside_ as well as at int_vec_ and real_vec_.
  node->obj_->set_aside_ = std::move(place);
}

void PrintDecompressionError(const std::string& file_name) {
  std::cout << "ERROR in decompressing zipped file: "
            << "Unable to decompress file: '" << file_name << "'. Aborting."
            << std::endl;
}

// Grows `buffer` to `new_size` bytes (up to kMaxInflatedSize).
bool GrowInflateBuffer(const std::string& file_name, int64_t new_size,
                       MappedBytes* buffer) {
  // Checked before the resize, so an oversized request fails with the message about the limit and
  // not with the one about memory.
  if (new_size > kMaxInflatedSize) {
    std::cout << "ERROR in decompressing zipped file: Uncompressed data of '"
              << file_name << "' exceeds " << kMaxInflatedSize
              << " bytes. Aborting." << std::endl;
    return false;
  }
  if (!buffer->Resize(static_cast<size_t>(new_size))) {
    std::cout << "ERROR in decompressing zipped file: Unable to allocate "
              << new_size << " bytes for the uncompressed data of '"
              << file_name << "'. Aborting." << std::endl;
    return false;
  }
  return true;
}

}  // namespace

// Returns true only when the range was handed to GiveBackPages. The caller must then move its own
// mark to `to`; after false it keeps the old mark, so the range grows until it reaches a step.
bool GiveBackOnceAStep(const char* from, const char* to) {
  if (to - from < kRDataGiveBackStep) return false;
  GiveBackPages(from, to);
  return true;
}

// Positions run from 0 to length - 1; `length` itself is outside. The message is printed here, so
// callers return false without adding one.
bool ValidCharPosition(int64_t position, int64_t length) {
  if (position >= 0 && position < length) return true;
  std::cout << "ERROR in parsing .RData file: end of file reached "
            << "unexpectedly (not closing 'END' block. Aborting." << std::endl;
  return false;
}

// Takes four bytes, the most significant first, whatever the machine's own order: 00 00 04 02
// gives 1026. It does no bounds check, so the caller must have made sure that the bytes are there.
int32_t ParseRDataInteger(const char* data) {
  return static_cast<int32_t>(
      LoadBig32(reinterpret_cast<const unsigned char*>(data)));
}

double ParseRDataFloat(const char* data) {
  return LoadBigDouble(reinterpret_cast<const unsigned char*>(data));
}

bool ParseRDataBoolean(const char* data) {
  return ParseRDataInteger(data) != 0;
}

// Splits a header word into type, flags and levels. 00 04 00 09 gives type 9, no flags and levels
// 64, which is the ASCII bit. It judges nothing: whether the combination is acceptable is up to
// the block parsers.
SexptypeInfo ParseRDataPackFlag(int32_t word) {
  SexptypeInfo info;
  info.type_ = word & rdata_format::kTypeMask;
  info.is_obj_ = (word & rdata_format::kIsObjectBit) != 0;
  info.has_attr_ = (word & rdata_format::kHasAttributesBit) != 0;
  info.has_tag_ = (word & rdata_format::kHasTagBit) != 0;
  info.levels_ = word >> rdata_format::kLevelsShift;
  // For strings the bits that name no encoding are dropped, so they cannot disturb the later
  // choice of a string type. Levels of hex 60, for instance, become hex 40, the plain ASCII mark.
  if (info.type_ == SEXPTYPE_STRING) {
    info.levels_ &= rdata_format::kStringEncodingBits;
  }
  return info;
}

void ParseRDataSxptype(int32_t word, int* type, int* index) {
  *type = word & rdata_format::kTypeMask;
  // R packs the reference index into all bits above the type.
  *index = static_cast<int>(static_cast<uint32_t>(word) >>
                            rdata_format::kReferenceIndexShift);
}

std::string ParseRDataString(const char* data, int64_t num_bytes) {
  // The length is given explicitly, so zero bytes inside the text are kept and no terminator is
  // needed in the data.
  return std::string(data, static_cast<size_t>(num_bytes));
}

// Tells the route by the first bytes: serialized data are parsed in place, and the rest are
// decompressed into a second buffer first. On failure *tree may hold what was read up to then.
bool ReadRDataFile(const std::string& file_name, RDataTree* tree) {
  std::error_code ignored;
  std::ifstream input(file_name, std::ios::binary);
  // Opening a directory as a stream can succeed on Linux, hence the separate test. The error_code
  // argument makes is_directory report a failure by returning false and not by throwing.
  if (!input || std::filesystem::is_directory(file_name, ignored)) {
    std::cout << "ERROR: Unable to open file: " << file_name << ". Aborting."
              << std::endl;
    return false;
  }
  input.seekg(0, std::ios::end);
  // tellg gives -1 when it fails. That passes the upper limit below and is caught by the test for
  // a negative size before Load is called.
  const int64_t size = static_cast<int64_t>(input.tellg());
  if (size > kMaxBufferSize) {
    std::cout << "ERROR: Unable to handle files with more than "
              << kMaxBufferSize << " characters." << std::endl;
    return false;
  }
  // The stream served only to test the name and to find the size; the contents come through
  // FileBytes, which is given the name again.
  input.close();
  FileBytes file_data;
  if (size < 0 || !file_data.Load(file_name, static_cast<size_t>(size))) {
    std::cout << "ERROR: Unable to open file: " << file_name << ". Aborting."
              << std::endl;
    return false;
  }

  // Serialized data is read as it is; gzip, bzip2 and xz are known by their
  // first bytes, and anything else is taken for gzip, as it always was.
  const RDataCompression kind = DetectRDataCompression(file_data.data(), size);
  if (kind == RDataCompression::kNone) {
    return ParseRDataFile(file_name, file_data.data(), size, tree, true);
  }
  // The file's pages go as they are inflated, and the inflated data's as
  // they are parsed.
  MappedBytes inflated;
  // Both ways fill `inflated`, but they treat damage differently. Data of an unknown kind keep
  // whatever came out before an error, and the parser judges that; a recognised stream has to be
  // complete.
  const bool inflated_ok =
      kind == RDataCompression::kUnknown
          ? DecompressZippedBinaryFile(file_name, file_data.data(), size,
                                       &inflated, true)
          : DecompressRDataStream(file_name, kind, file_data.data(), size,
                                  &inflated, true);
  if (!inflated_ok) return false;
  // The compressed bytes are not needed any more. Letting go of them before the parse keeps them
  // from taking up memory next to the tree being built.
  file_data.Clear();
  return ParseRDataFile(file_name, inflated.data(),
                        static_cast<int64_t>(inflated.size()), tree, true);
}

// Succeeds even when inflate stops at an error, with *output holding the bytes produced until
// then, possibly none. It fails for empty input, when zlib cannot be set up or ended, and when the
// buffer cannot grow; *output is then cleared.
bool DecompressZippedBinaryFile(const std::string& file_name, const char* input,
                                int64_t input_length, MappedBytes* output,
                                bool give_back_input) {
  output->Clear();
  if (input_length <= 0) {
    std::cout << "ERROR in decompressing zipped file: "
              << "Empty file '" << file_name << "'. Aborting." << std::endl;
    return false;
  }
  // The buffer starts at the input's size and grows by half of it (at least
  // one byte, so that every step makes room).
  const int64_t growth_step = std::max<int64_t>(input_length / 2, 1);
  int64_t buffer_size = input_length;
  if (!GrowInflateBuffer(file_name, buffer_size, output)) return false;

  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  stream.zalloc = Z_NULL;
  stream.zfree = Z_NULL;
  stream.opaque = Z_NULL;
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) {
    output->Clear();
    PrintDecompressionError(file_name);
    return false;
  }

  // zlib counts its input and output room in 32 bits: feed it in chunks,
  // small enough that the input's pages can go back as it goes.
  const char* next_input = input;
  const char* given_back = input;
  int64_t input_left = input_length;
  int64_t produced = 0;
  while (true) {
    // A full buffer is enlarged before inflate is called, so there is room in each round. A call
    // without progress can then not be due to the output.
    if (produced == buffer_size) {
      buffer_size += growth_step;
      if (!GrowInflateBuffer(file_name, buffer_size, output)) {
        inflateEnd(&stream);
        output->Clear();
        return false;
      }
    }
    // A new chunk is handed over only when zlib has used up the last one. Otherwise next_in would
    // jump over bytes not yet inflated. The stream keeps next_in and avail_in between rounds, so
    // nothing is set while a chunk is partly used.
    if (stream.avail_in == 0 && input_left > 0) {
      const int64_t chunk = std::min(input_left, kRDataGiveBackStep);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next_input));
      stream.avail_in = static_cast<uInt>(chunk);
      next_input += chunk;
      input_left -= chunk;
    }
    const uInt room =
        static_cast<uInt>(std::min<int64_t>(buffer_size - produced, UINT_MAX));
    // The address is taken afresh from the buffer in each round, because the resize above may have
    // come in between.
    stream.next_out = reinterpret_cast<Bytef*>(output->data() + produced);
    stream.avail_out = room;
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    produced += room - stream.avail_out;
    // zlib's own pointer is used, since next_input already stands at the end of the chunk handed
    // over. Giving back up to there would drop pages that inflate has yet to read.
    const char* consumed = reinterpret_cast<const char*>(stream.next_in);
    if (give_back_input && GiveBackOnceAStep(given_back, consumed)) {
      given_back = consumed;
    }
    // Z_OK always means progress was made; any error keeps what was
    // produced so far, which the parser then judges.
    if (result != Z_OK) break;
  }

  if (inflateEnd(&stream) != Z_OK) {
    output->Clear();
    PrintDecompressionError(file_name);
    return false;
  }
  // Cuts the buffer to the bytes really produced. If that is none, ParseRDataFile refuses the data
  // as too short.
  output->Resize(static_cast<size_t>(produced));
  return true;
}

namespace {

// Reads the top-level item of checked data into *tree.
bool ParseRDataTopLevel(const std::string& file_name, RDataInput* in,
                        RDataTree* tree) {
  const char* data = in->data;
  const int64_t length = in->length;
  // A bare stream starts with the format letter and holds one unnamed object; a workspace has its
  // own magic in front. The comparison needs two bytes, which the length check in ParseRDataFile
  // has made sure of.
  if (std::memcmp(data, kXdrFormat, kXdrFormatLength) == 0) {
    // The words start right after the 2-byte format mark, so for version 2 the item is at 2 + 12 =
    // 14.
    if (!ParseRDataVersionWords(data, length, kXdrFormatLength, &in->pos)) {
      return false;
    }
    return ParseRDataSingleObject(in, tree);
  }
  if (length < kRDataHeaderBytes) {
    std::cout << "ERROR in Parsing RData input file '" << file_name
              << "': (uncompressed) file has only " << length
              << " bytes, fewer than the " << kRDataHeaderBytes
              << " of the header and the first object's name. Aborting."
              << std::endl;
    return false;
  }
  if (!ParseRDataHeader(data, length, &in->pos)) return false;
  // ParseRDataHeader has only looked at the first cell. `pos` still stands at that cell's header
  // word, which is now read again as the root item at depth 0.
  return ParseRDataItemBlock(in, &tree->root, 0);
}

}  // namespace

bool ParseRDataFile(const std::string& file_name, const char* data,
                    int64_t length, RDataTree* tree, bool give_back_passed) {
  // This comes before any look at the data, because ParseRDataTopLevel compares the first bytes
  // without a check of its own.
  if (length <= 22) {
    std::cout << "ERROR in Parsing RData input file '" << file_name
              << "': (uncompressed) file has only " << length
              << " bytes. Aborting." << std::endl;
    return false;
  }
  // The input only borrows what belongs to the tree: the arena, the pool of tags and the file of
  // vectors set aside. The tags stay in the tree, so a parse into a tree that has some already
  // would shift the numbers that references count by.
  RDataInput in;
  in.data = data;
  in.length = length;
  in.arena = &tree->arena;
  in.tags = &tree->tags;
  in.set_aside = tree->set_aside.get();
  in.give_back_passed = give_back_passed;
  if (!ParseRDataTopLevel(file_name, &in, tree)) return false;
  // Values set aside may still be waiting to be written, so the read counts as successful only
  // after Flush. A tree without such a file has nothing to wait for.
  if (in.set_aside == nullptr || in.set_aside->Flush()) return true;
  std::cout << "ERROR in reading RData file '" << file_name
            << "': " << in.set_aside->error() << " Aborting." << std::endl;
  return false;
}

// Finds where the first item starts. In a version 2 workspace `start` is 7 and the item is at 7 +
// 12 = 19. In version 3, with the encoding name "UTF-8", it is at 19 + 4 + 5 = 28.
bool ParseRDataVersionWords(const char* data, int64_t length, int64_t start,
                            int64_t* item_offset) {
  int32_t version;
  // Only the version word is checked and read here. The other two are skipped by arithmetic, and
  // the offset that results may lie past the end; ParseRDataHeader or the first ReadWord finds
  // that out.
  if (!ValidCharPosition(start + kRXDRIntegerBytes - 1, length)) return false;
  version = ParseRDataInteger(data + start);
  *item_offset = start + 3 * kRXDRIntegerBytes;
  // Other version numbers are not refused: they are taken to have the layout of version 2, without
  // an encoding name.
  if (version != rdata_format::kFormatVersion3) return true;
  if (!ValidCharPosition(*item_offset + kRXDRIntegerBytes - 1, length)) {
    return false;
  }
  const int32_t name_length = ParseRDataInteger(data + *item_offset);
  // The limits keep a damaged word from moving the offset backwards or far ahead. The name itself
  // is skipped and not looked at.
  if (name_length < 0 || name_length > rdata_format::kMaxEncodingNameLength) {
    std::cout << "ERROR in Parsing RData Header: native encoding name of "
              << name_length << " bytes at character position "
              << *item_offset << " (expected 0 to "
              << rdata_format::kMaxEncodingNameLength << "). Aborting."
              << std::endl;
    return false;
  }
  *item_offset += kRXDRIntegerBytes + name_length;
  return true;
}

// Builds the shape a workspace with one object would have, a root holding a pair list of one cell,
// so users of the tree need no second case. The value is read at depth 1, the depth
// ParseRDataSxpInfoBlock gives to a workspace's own objects.
bool ParseRDataSingleObject(RDataInput* in, RDataTree* tree) {
  // The object has no name of its own: its cell is named by an empty string
  // that no reference can reach.
  RDataNode& root = tree->root;
  root.obj_ = MakeRDataPart<RDataObject>(in->arena);
  root.obj_->pair_list_ =
      std::make_unique<std::vector<std::unique_ptr<RDataPairList>>>();
  root.obj_->pair_list_->push_back(MakeRDataPart<RDataPairList>(in->arena));
  RDataPairList& cell = *root.obj_->pair_list_->back();
  // This tag is not put in the pool, so the first symbol in the stream still gets index 1, as its
  // references expect.
  cell.tag_ = std::make_shared<std::string>();
  cell.value_ = MakeRDataPart<RDataNode>(in->arena);
  // Nothing follows the object, so its last run may end with the data.
  in->runs_may_end_data = true;
  return ParseRDataItemBlock(in, cell.value_.get(), 1);
}

// Checks the fixed start of a workspace and sets *item_offset to the first cell without consuming
// it. The checks give clear messages for files of another shape before the general parser sees
// them.
bool ParseRDataHeader(const char* data, int64_t length, int64_t* item_offset) {
  if (length < kRDataHeaderBytes) {
    std::cout << "ERROR in Parsing RData Header: expected at least "
              << kRDataHeaderBytes << " bytes, but found only " << length
              << ". Aborting." << std::endl;
    return false;
  }
  if (std::memcmp(data, kFileMagic, kFileMagicLength) != 0 &&
      std::memcmp(data, kFileMagic3, kFileMagicLength) != 0) {
    std::cout << "ERROR in Parsing RData Header: expected file to start with "
              << "'RDX2\\nX\\n', but instead found '"
              << std::string(data, kFileMagicLength) << "'. Aborting."
              << std::endl;
    return false;
  }
  if (!ParseRDataVersionWords(data, length, kFileMagicLength, item_offset)) {
    return false;
  }
  // The three words compared below lie 12 bytes from the offset on. The length check at the top
  // assumes a fixed header, so this one is needed where an encoding name has moved the cell.
  if (length < *item_offset + kFirstCellBytes) {
    std::cout << "ERROR in Parsing RData Header: expected at least "
              << *item_offset + kFirstCellBytes << " bytes, but found only "
              << length << ". Aborting." << std::endl;
    return false;
  }
  // The top-level item is a pair list with a tag (00 00 04 02) whose first
  // tag is a symbol (00 00 00 01) named by a string item (type 9).
  const char* const cell = data + *item_offset;
  const char* const symbol = cell + kRXDRIntegerBytes;
  const char* const name = symbol + kRXDRIntegerBytes;
  // The whole word is compared, so an object flag, attributes or levels on the first cell are
  // refused here, not just another type.
  if (ParseRDataInteger(cell) != rdata_format::kPairListCellHeader) {
    std::cout << "ERROR in Parsing Header: Expected highest-level structure "
              << "to be a Pair-List with a Tag (encoding: '0042'), but found: '"
              << BytesAsNumbers(cell, 4) << "'. Aborting." << std::endl;
    return false;
  }
  if (ParseRDataInteger(symbol) != rdata_format::kSymbolWord) {
    std::cout << "ERROR in Parsing Header: Expected type of highest level "
              << "object to be SEXPTYPE ('0001'), but instead found '"
              << BytesAsNumbers(symbol, 4) << "'. Aborting." << std::endl;
    return false;
  }
  // Only the type byte of the name's header word is looked at.
  if (name[kRXDRIntegerBytes - 1] != SEXPTYPE_STRING) {
    std::cout << "ERROR in Parsing Header: Expected String ('***9') "
              << "descriptor for tag of highest level object, but found: '"
              << BytesAsNumbers(name, 4) << "'. Aborting." << std::endl;
    return false;
  }
  return true;
}

// Reads one item of whatever type. On entry `pos` is at the item's header word; after success it
// is just past the item with its attributes and tag. The block parsers start behind the header
// word and get its contents through `info`. Nested items come back here with a greater depth.
bool ParseRDataItemBlock(RDataInput* in, RDataNode* node, int depth) {
  // Each level of nesting takes more of the call stack. The limit turns a file nested too deeply
  // into a message before the stack runs out.
  if (depth > kMaxRDataNestingDepth) {
    std::cout << "ERROR in parsing RData ItemBlock at character position: "
              << in->pos << ": items are nested more than "
              << kMaxRDataNestingDepth << " levels deep. Aborting."
              << std::endl;
    return false;
  }
  int32_t word;
  if (!ReadWord(*in, in->pos, &word)) return false;
  const SexptypeInfo info = ParseRDataPackFlag(word);
  in->pos += kRXDRIntegerBytes;
  // Made before the dispatch, because the block parsers write into node->obj_ without testing it.
  node->obj_ = MakeRDataPart<RDataObject>(in->arena);
  node->is_object_ = info.is_obj_;
  switch (info.type_) {
    case SEXPTYPE_PAIR_LIST:
      return ParseRDataPairListBlock(in, info, node, depth);
    case SEXPTYPE_LIST:
      return ParseRDataListBlock(in, info, node, depth);
    case SEXPTYPE_STRING:
      node->obj_->string_ = std::make_unique<std::string>();
      return ParseRDataStringBlock(in, info, node->obj_->string_.get());
    case SEXPTYPE_BOOL_VECTOR:
      return ParseRDataVectorBoolBlock(in, info, node, depth);
    case SEXPTYPE_INT_VECTOR:
      return ParseRDataVectorIntBlock(in, info, node, depth);
    case SEXPTYPE_REAL_VECTOR:
      return ParseRDataVectorRealBlock(in, info, node, depth);
    case SEXPTYPE_STRING_VECTOR:
      return ParseRDataVectorStringBlock(in, info, node, depth);
    case SEXPTYPE_CLASS:
      return ParseRDataClassBlock(in, node, depth);
    case rdata_format::kAltrepType:
      return ParseRDataAltrepBlock(in, node, depth);
    default:
      break;
  }
  // The types 241 to 255 get a message of their own, so that special values such as NULL are told
  // apart from codes that have no parser here.
  if (info.type_ >= kFirstPseudoType && info.type_ <= kLastPseudoType) {
    return ParseRDataPseudoBlock(in);
  }
  std::cout << "ERROR in parsing RData ItemBlock: Unexpected input parameters "
            << "(should never see this error) at character position: "
            << in->pos << "; info.type_: " << TypeName(info.type_)
            << ". Aborting" << std::endl;
  return false;
}

// Reads cells until the end marker. The header word of the first cell has been consumed by the
// caller; those of the later cells are consumed at the bottom of the loop, so each round starts at
// a cell's symbol or reference word.
bool ParseRDataPairListBlock(RDataInput* in, const SexptypeInfo& info,
                             RDataNode* node, int depth) {
  // The cell parser reads a tag and a value and nothing else. A cell with attributes or without a
  // tag has a different layout, and reading on would take its words for something they are not.
  if (info.is_obj_ || info.has_attr_ || !info.has_tag_ || info.levels_ != 0) {
    std::cout << "ERROR in parsing RData PairListBlock: Unexpected "
              << "SexptypeInfo at character position " << in->pos
              << ". Aborting." << std::endl;
    return false;
  }
  node->obj_->pair_list_ =
      std::make_unique<std::vector<std::unique_ptr<RDataPairList>>>();
  std::vector<std::unique_ptr<RDataPairList>>& cells = *node->obj_->pair_list_;
  int count = 1;
  while (true) {
    cells.push_back(MakeRDataPart<RDataPairList>(in->arena));
    if (!ParseRDataSxpInfoBlock(in, cells.back().get(), depth)) return false;
    // The cell is complete at this point, with its strings and numbers copied into the tree or set
    // aside, so the pages behind `pos` are no longer needed.
    GiveBackPassedBytes(in);
    if (in->pos + kRXDRIntegerBytes > in->length) {
      std::cout << "ERROR in parsing RData PairListBlock: Reach end of file "
                << "before finding the End of Pair List marker '000254'. "
                << "Current position: " << in->pos << ". Aborting."
                << std::endl;
      return false;
    }
    const int32_t word = ParseRDataInteger(in->data + in->pos);
    // The whole word must be 254 (00 00 00 FE), not just its low byte. The marker is consumed,
    // which leaves `pos` at whatever follows the list.
    if (word == kItemEndMarker) {
      in->pos += kRXDRIntegerBytes;
      return true;
    }
    const SexptypeInfo next = ParseRDataPackFlag(word);
    if (next.type_ != SEXPTYPE_PAIR_LIST) {
      std::cout << "ERROR in parsing RData PairListBlock: On iteration "
                << count << " of Pair-List loop, expected next block to be "
                << "END block or another (sibling) Pair-List, but found "
                << "instead block type: " << TypeName(next.type_)
                << "; at position " << in->pos << std::endl;
      return false;
    }
    in->pos += kRXDRIntegerBytes;
    ++count;
  }
}

// Reads the tag of a cell, either a new symbol or a reference to an earlier one, and then its
// value one level deeper.
bool ParseRDataSxpInfoBlock(RDataInput* in, RDataPairList* cell, int depth) {
  int32_t word;
  if (!ReadWord(*in, in->pos, &word)) return false;
  int type = 0;
  int index = 0;
  ParseRDataSxptype(word, &type, &index);
  RDataTagPool* const tags = in->tags;
  if (type == SEXPTYPE_SYMBOL) {
    in->pos += kRXDRIntegerBytes;
    RDataTag name = std::make_shared<std::string>();
    cell->tag_ = name;
    if (!ParseRDataTag(in, name.get())) return false;
    // The symbol must enter the pool before the value is read, since symbols inside the value take
    // the next numbers. If "a" is the first and its value has an attribute "dim", they get 1 and
    // 2, and the word 00 00 02 FF later means "dim".
    tags->push_back(name);
  } else if (type == kReferenceType) {
    // Indexes count from 1, so 0 is refused along with those beyond the pool; the subtraction
    // below would otherwise reach outside it.
    if (index == 0 || static_cast<size_t>(index) > tags->size()) {
      std::cout << "ERROR in parsing RData SxpInfoBlock at character: "
                << in->pos << ". Cannot copy tag of the sxptype " << index
                << " because this sxptype index is not available. Aborting."
                << std::endl;
      return false;
    }
    // The cell shares the string in the pool and does not copy it. Changing the text through one
    // cell would change it for the others that refer to it.
    cell->tag_ = (*tags)[index - 1];
    in->pos += kRXDRIntegerBytes;
  } else {
    std::cout << "ERROR in parsing RData SxpInfoBlock: Uknown Pair-List "
              << "sxptype: " << type << " at character: " << in->pos
              << ". Aborting." << std::endl;
    return false;
  }
  cell->value_ = MakeRDataPart<RDataNode>(in->arena);
  return ParseRDataItemBlock(in, cell->value_.get(), depth + 1);
}

// Reads the elements as complete items, one after the other, then the list's attributes and tag.
// The element count is not checked against the data beforehand, since elements differ in size; a
// false count fails at the first element that is missing.
bool ParseRDataListBlock(RDataInput* in, const SexptypeInfo& info,
                         RDataNode* node, int depth) {
  int32_t count;
  if (!ReadLength(in, "ListBlock", &count)) return false;
  node->obj_->list_ =
      std::make_unique<std::vector<std::unique_ptr<RDataNode>>>();
  std::vector<std::unique_ptr<RDataNode>>& elements = *node->obj_->list_;
  // Every element takes at least its header word.
  elements.reserve(SafeReserve(count, *in, kRXDRIntegerBytes));
  for (int32_t i = 0; i < count; ++i) {
    elements.push_back(MakeRDataPart<RDataNode>(in->arena));
    if (!ParseRDataItemBlock(in, elements.back().get(), depth + 1)) {
      return false;
    }
    GiveBackPassedBytes(in);
  }
  return ParseAttributesAndTag(in, info, node, depth);
}

bool ParseRDataVectorBoolBlock(RDataInput* in, const SexptypeInfo& info,
                               RDataNode* node, int depth) {
  int32_t count;
  // The run is checked as a whole, so the loop below can read words without a check for each. It
  // also keeps the vector from being allocated for more elements than the data hold.
  if (!ReadElementRun(in, "VectorBoolBlock", kRXDRIntegerBytes, &count)) {
    return false;
  }
  auto values = std::make_unique<std::vector<bool>>(count);
  for (int32_t i = 0; i < count; ++i) {
    (*values)[i] = ParseRDataBoolean(in->data + in->pos);
    in->pos += kRXDRIntegerBytes;
  }
  node->obj_->bool_vec_ = std::move(values);
  return ParseAttributesAndTag(in, info, node, depth);
}

bool ParseRDataVectorIntBlock(RDataInput* in, const SexptypeInfo& info,
                              RDataNode* node, int depth) {
  int32_t count;
  if (!ReadElementRun(in, "VectorIntBlock", kRXDRIntegerBytes, &count)) {
    return false;
  }
  // A large slot vector goes to the file one value at a time and is not built in memory first. Its
  // attributes still follow in the stream and have to be read in either case.
  if (SetsAside(*in, depth, count)) {
    SetAside(in, SEXPTYPE_INT_VECTOR, count, kRXDRIntegerBytes,
             ParseRDataInteger, node);
    return ParseAttributesAndTag(in, info, node, depth);
  }
  auto values = std::make_unique<std::vector<int>>(count);
  LoadBig32s(reinterpret_cast<const unsigned char*>(in->data + in->pos),
             static_cast<size_t>(count), values->data());
  // The count is widened before the product: 536870912 elements of 4 bytes are 2147483648 bytes,
  // one more than 32 signed bits can hold.
  in->pos += int64_t{count} * kRXDRIntegerBytes;
  node->obj_->int_vec_ = std::move(values);
  return ParseAttributesAndTag(in, info, node, depth);
}

bool ParseRDataVectorRealBlock(RDataInput* in, const SexptypeInfo& info,
                               RDataNode* node, int depth) {
  int32_t count;
  if (!ReadElementRun(in, "VectorRealBlock", kRXDRDoubleBytes, &count)) {
    return false;
  }
  // The same choice as for integers, with 8 bytes per value. The type recorded with the place is
  // what tells the two kinds of numbers apart later.
  if (SetsAside(*in, depth, count)) {
    SetAside(in, SEXPTYPE_REAL_VECTOR, count, kRXDRDoubleBytes, ParseRDataFloat,
             node);
    return ParseAttributesAndTag(in, info, node, depth);
  }
  auto values = std::make_unique<std::vector<double>>(count);
  LoadBigDoubles(reinterpret_cast<const unsigned char*>(in->data + in->pos),
                 static_cast<size_t>(count), values->data());
  in->pos += int64_t{count} * kRXDRDoubleBytes;
  node->obj_->real_vec_ = std::move(values);
  return ParseAttributesAndTag(in, info, node, depth);
}

// Strings vary in length, so there is no single run to check. Each element has a header word of
// its own, and ParseRDataStringBlock checks its bytes one string at a time.
bool ParseRDataVectorStringBlock(RDataInput* in, const SexptypeInfo& info,
                                 RDataNode* node, int depth) {
  int32_t count;
  if (!ReadLength(in, "VectorStringBlock", &count)) return false;
  node->obj_->string_vec_ = std::make_unique<std::vector<std::string>>();
  std::vector<std::string>& values = *node->obj_->string_vec_;
  // Every element takes at least its header and length words.
  values.reserve(SafeReserve(count, *in, 2 * kRXDRIntegerBytes));
  for (int32_t i = 0; i < count; ++i) {
    int32_t word;
    if (!ReadWord(*in, in->pos, &word)) return false;
    const SexptypeInfo element = ParseRDataPackFlag(word);
    if (element.type_ != SEXPTYPE_STRING) {
      std::cout << "ERROR in parsing RData VectorStringBlock at character "
                << "position " << in->pos << ": Expected String Type ("
                << SEXPTYPE_STRING << ") Pack_Flag block, but found type: "
                << TypeName(element.type_) << ". Aborting." << std::endl;
      return false;
    }
    // Past the header word only: ParseRDataStringBlock expects to start at the length word and
    // gets the encoding bits through `element`.
    in->pos += kRXDRIntegerBytes;
    std::string text;
    if (!ParseRDataStringBlock(in, element, &text)) return false;
    values.push_back(std::move(text));
  }
  return ParseAttributesAndTag(in, info, node, depth);
}

bool ParseRDataClassBlock(RDataInput* in, RDataNode* node, int depth) {
  // The slots follow as one item, whatever the S4 header's attribute bit:
  // a pair list at depth + 1 whose cells' values are at depth + 2.
  node->obj_->class_node_ = MakeRDataPart<RDataNode>(in->arena);
  // S4 objects can hold others in their slots, so the outer depth is kept. An object at depth 1
  // has its slot values at 3; one found in such a slot sets 5 and must put 3 back, or large
  // vectors in the outer object's remaining slots would no longer be set aside.
  const int outer_slot_value_depth = in->slot_value_depth;
  in->slot_value_depth = depth + 2;
  const bool parsed =
      ParseRDataItemBlock(in, node->obj_->class_node_.get(), depth + 1);
  in->slot_value_depth = outer_slot_value_depth;
  return parsed;
}

// Returns false in either case. The position check only decides whether the message speaks of the
// end of the data or of the unsupported item.
bool ParseRDataPseudoBlock(RDataInput* in) {
  if (!ValidCharPosition(in->pos, in->length)) return false;
  std::cout << "ERROR in parsing RData PseudoBlock at character " << in->pos
            << ": Handling of blocks of sxptype 'Pseudo' not yet "
            << "implemented. Aborting." << std::endl;
  return false;
}

// Starts at the length word; the header word has been consumed by the caller and arrives as
// `info`. Only strings marked as ASCII are accepted, so the text needs no conversion. A length of
// -1, which the format uses for NA, is refused by ReadLength like other negative ones.
bool ParseRDataStringBlock(RDataInput* in, const SexptypeInfo& info,
                           std::string* text) {
  const RStringType kind = ParseStringType(info.levels_);
  if (kind != R_STRING_ASCII) {
    std::cout << "ERROR in parsing RData StringBlock: Unexpected String "
              << "type: " << static_cast<int>(kind) << " ( from level "
              << info.levels_ << ") at character position: " << in->pos
              << ". Aborting." << std::endl;
    return false;
  }
  int32_t num_bytes;
  if (!ReadLength(in, "StringBlock", &num_bytes)) return false;
  // Checked before the copy, so a length beyond the data allocates nothing. For an empty string
  // `pos` then stays right after the length word.
  if (!RunFits(*in, num_bytes)) return false;
  *text = ParseRDataString(in->data + in->pos, num_bytes);
  in->pos += num_bytes;
  return true;
}

// Reads the pair list of attributes into node->attr_. It is parsed at the node's own depth, so the
// attribute values are one level below the node.
bool ParseRDataAttribute(RDataInput* in, RDataNode* node, int depth) {
  int32_t word;
  if (!ReadWord(*in, in->pos, &word)) return false;
  const SexptypeInfo info = ParseRDataPackFlag(word);
  if (info.type_ != SEXPTYPE_PAIR_LIST) {
    std::cout << "ERROR in Parsing RData Attribute at character " << in->pos
              << ". Expected Attribute to be a Pair-List, instead found "
              << "sxptype: " << TypeName(info.type_) << ". Aborting."
              << std::endl;
    return false;
  }
  in->pos += kRXDRIntegerBytes;
  node->attr_ = MakeRDataPart<RDataNode>(in->arena);
  // ParseRDataPairListBlock is called directly here and not through ParseRDataItemBlock, which
  // would have made this object. Without it the list would have nowhere to go.
  node->attr_->obj_ = MakeRDataPart<RDataObject>(in->arena);
  return ParseRDataPairListBlock(in, info, node->attr_.get(), depth);
}

// Reads a name, which is stored as a string item with a header word of its own. It serves the
// symbols of pair-list cells and the tags after vectors and lists; only the former enter the pool,
// and their caller sees to that.
bool ParseRDataTag(RDataInput* in, std::string* tag) {
  int32_t word;
  if (!ReadWord(*in, in->pos, &word)) return false;
  const SexptypeInfo info = ParseRDataPackFlag(word);
  if (info.type_ != SEXPTYPE_STRING) {
    std::cout << "ERROR in parsing RDatavTag at character: " << in->pos
              << ". Expected sxptype STRING for Tag, instead found: "
              << TypeName(info.type_) << ". Aborting." << std::endl;
    return false;
  }
  in->pos += kRXDRIntegerBytes;
  return ParseRDataStringBlock(in, info, tag);
}

}  // namespace corvane
