#include "rdata/rdata_reader.h"

#include <endian.h>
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

#include "core/file_bytes.h"

namespace corvane {

namespace {

// The magic of an XDR-encoded workspace, version 2.
const char kRDataMagic[] = "RDX2\nX\n";
constexpr int kRDataMagicLength = 7;
// Where the top-level item starts: after the magic and three version words.
constexpr int64_t kTopLevelItemOffset = 19;

// zlib's window bits for "gzip wrapper required".
constexpr int kGzipWindowBits = 31;

// Header types 241 to 255 are R's pseudo items (NULL, end of list,
// references, ...); they all print as "Pseudo".
constexpr int kFirstPseudoType = 241;
constexpr int kLastPseudoType = 255;
constexpr int kSymbolType = 1;
constexpr int kReferenceType = 255;

// Type code as printed in messages.
Sexptype TypeName(int header_type) {
  if (header_type >= kFirstPseudoType && header_type <= kLastPseudoType) {
    return SEXPTYPE_PSEUDO;
  }
  return static_cast<Sexptype>(header_type);
}

// Reads the word at `pos` after checking that all its bytes lie within the
// data (the end-of-data message otherwise).
bool ReadWord(const char* data, int64_t length, int64_t pos, int32_t* word) {
  if (!ValidCharPosition(pos + kRXDRIntegerBytes - 1, length)) return false;
  *word = ParseRDataInteger(data + pos);
  return true;
}

// Reads the length word at *pos and advances past it. A negative length has
// no meaning in any item this reader accepts, so it is refused.
bool ReadLength(const char* data, int64_t length, int64_t* pos,
                const char* block_name, int32_t* count) {
  if (!ReadWord(data, length, *pos, count)) return false;
  if (*count < 0) {
    std::cout << "ERROR in parsing RData " << block_name << ": Negative length "
              << *count << " at character position: " << *pos << ". Aborting."
              << std::endl;
    return false;
  }
  *pos += kRXDRIntegerBytes;
  return true;
}

// How many elements to reserve room for: never more than the remaining data
// could hold at `min_element_bytes` each, whatever the length word claims.
size_t SafeReserve(int64_t count, int64_t length, int64_t pos,
                   int64_t min_element_bytes) {
  const int64_t room = (length - pos) / min_element_bytes;
  return static_cast<size_t>(std::max<int64_t>(0, std::min(count, room)));
}

// Reads the attributes and the tag that follow a vector's or list's body
// when its header announces them.
bool ParseAttributesAndTag(const char* data, int64_t length, int64_t* pos,
                           const SexptypeInfo& info, RDataTagPool* tags,
                           RDataNode* node, int depth) {
  if (info.has_attr_ &&
      !ParseRDataAttribute(data, length, pos, tags, node, depth)) {
    return false;
  }
  if (info.has_tag_) {
    node->tag_ = std::make_unique<std::string>();
    if (!ParseRDataTag(data, length, pos, node->tag_.get())) return false;
  }
  return true;
}

// Reads the length word and checks that a run of that many elements of
// `element_bytes` each ends before the end of the data.
bool ReadElementRun(const char* data, int64_t length, int64_t* pos,
                    const char* block_name, int64_t element_bytes,
                    int32_t* count) {
  if (!ReadLength(data, length, pos, block_name, count)) return false;
  return ValidCharPosition(*pos + *count * element_bytes, length);
}

// Prints the bytes as signed decimal numbers with no separator.
std::string BytesAsNumbers(const char* data, int num_bytes) {
  std::string text;
  for (int i = 0; i < num_bytes; ++i) {
    text += std::to_string(static_cast<int>(static_cast<signed char>(data[i])));
  }
  return text;
}

void PrintDecompressionError(const std::string& file_name) {
  std::cout << "ERROR in decompressing zipped file: "
            << "Unable to decompress file: '" << file_name << "'. Aborting."
            << std::endl;
}

// Grows `buffer` to `new_size` bytes. Capacity grows geometrically (up to
// kMaxInflatedSize) so that many small growth steps do not copy the data
// over and over.
bool GrowInflateBuffer(const std::string& file_name, int64_t new_size,
                       std::vector<char>* buffer) {
  if (new_size > kMaxInflatedSize) {
    std::cout << "ERROR in decompressing zipped file: Uncompressed data of '"
              << file_name << "' exceeds " << kMaxInflatedSize
              << " bytes. Aborting." << std::endl;
    return false;
  }
  try {
    if (static_cast<uint64_t>(new_size) > buffer->capacity()) {
      const int64_t doubled = static_cast<int64_t>(buffer->capacity()) * 2;
      buffer->reserve(static_cast<size_t>(
          std::min(std::max(new_size, doubled), kMaxInflatedSize)));
    }
    buffer->resize(static_cast<size_t>(new_size));
  } catch (const std::bad_alloc&) {
    std::cout << "ERROR in decompressing zipped file: Unable to allocate "
              << new_size << " bytes for the uncompressed data of '"
              << file_name << "'. Aborting." << std::endl;
    return false;
  }
  return true;
}

}  // namespace

bool ValidCharPosition(int64_t position, int64_t length) {
  if (position >= 0 && position < length) return true;
  std::cout << "ERROR in parsing .RData file: end of file reached "
            << "unexpectedly (not closing 'END' block. Aborting." << std::endl;
  return false;
}

// XDR words are big-endian: one load and a byte swap where the machine is
// little-endian.
int32_t ParseRDataInteger(const char* data) {
  uint32_t bits;
  std::memcpy(&bits, data, sizeof(bits));
  return static_cast<int32_t>(be32toh(bits));
}

double ParseRDataFloat(const char* data) {
  uint64_t bits;
  std::memcpy(&bits, data, sizeof(bits));
  bits = be64toh(bits);
  double value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

bool ParseRDataBoolean(const char* data) {
  return ParseRDataInteger(data) != 0;
}

SexptypeInfo ParseRDataPackFlag(int32_t word) {
  SexptypeInfo info;
  info.type_ = word & 0xFF;
  info.is_obj_ = (word & (1 << 8)) != 0;
  info.has_attr_ = (word & (1 << 9)) != 0;
  info.has_tag_ = (word & (1 << 10)) != 0;
  if (info.type_ == SEXPTYPE_STRING) {
    // Of a string's levels only the encoding bits 1, 2, 3, 4 and 6 count.
    info.levels_ = (word >> 12) & 0x5E;
  } else {
    info.levels_ = word >> 12;
  }
  return info;
}

void ParseRDataSxptype(int32_t word, int* type, int* index) {
  *type = word & 0xFF;
  // R packs the reference index into all bits above the type.
  *index = static_cast<int>(static_cast<uint32_t>(word) >> 8);
}

std::string ParseRDataString(const char* data, int64_t num_bytes) {
  return std::string(data, static_cast<size_t>(num_bytes));
}

bool ReadRDataFile(const std::string& file_name, RDataTagPool* tags,
                   RDataNode* root) {
  std::error_code ignored;
  std::ifstream input(file_name, std::ios::binary);
  if (!input || std::filesystem::is_directory(file_name, ignored)) {
    std::cout << "ERROR: Unable to open file: " << file_name << ". Aborting."
              << std::endl;
    return false;
  }
  input.seekg(0, std::ios::end);
  const int64_t size = static_cast<int64_t>(input.tellg());
  if (size > kMaxBufferSize) {
    std::cout << "ERROR: Unable to handle files with more than "
              << kMaxBufferSize << " characters." << std::endl;
    return false;
  }
  input.close();
  FileBytes file_data;
  if (size < 0 || !file_data.Load(file_name, static_cast<size_t>(size))) {
    std::cout << "ERROR: Unable to open file: " << file_name << ". Aborting."
              << std::endl;
    return false;
  }

  // Uncompressed workspaces start "RDX2\n"; anything else is taken for gzip.
  if (size >= 5 && std::memcmp(file_data.data(), kRDataMagic, 5) == 0) {
    return ParseRDataFile(file_name, file_data.data(), size, tags, root);
  }
  std::vector<char> inflated;
  if (!DecompressZippedBinaryFile(file_name, file_data.data(), size,
                                  &inflated)) {
    return false;
  }
  file_data.Clear();
  return ParseRDataFile(file_name, inflated.data(),
                        static_cast<int64_t>(inflated.size()), tags, root);
}

bool DecompressZippedBinaryFile(const std::string& file_name, const char* input,
                                int64_t input_length,
                                std::vector<char>* output) {
  output->clear();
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
    output->clear();
    PrintDecompressionError(file_name);
    return false;
  }

  // zlib counts its input and output room in 32 bits: feed it in chunks.
  const char* next_input = input;
  int64_t input_left = input_length;
  int64_t produced = 0;
  while (true) {
    if (produced == buffer_size) {
      buffer_size += growth_step;
      if (!GrowInflateBuffer(file_name, buffer_size, output)) {
        inflateEnd(&stream);
        output->clear();
        return false;
      }
    }
    if (stream.avail_in == 0 && input_left > 0) {
      const int64_t chunk = std::min<int64_t>(input_left, UINT_MAX);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next_input));
      stream.avail_in = static_cast<uInt>(chunk);
      next_input += chunk;
      input_left -= chunk;
    }
    const uInt room =
        static_cast<uInt>(std::min<int64_t>(buffer_size - produced, UINT_MAX));
    stream.next_out = reinterpret_cast<Bytef*>(output->data() + produced);
    stream.avail_out = room;
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    produced += room - stream.avail_out;
    // Z_OK always means progress was made; any error keeps what was
    // produced so far, which the parser then judges.
    if (result != Z_OK) break;
  }

  if (inflateEnd(&stream) != Z_OK) {
    output->clear();
    PrintDecompressionError(file_name);
    return false;
  }
  output->resize(static_cast<size_t>(produced));
  return true;
}

bool ParseRDataFile(const std::string& file_name, const char* data,
                    int64_t length, RDataTagPool* tags, RDataNode* root) {
  if (length <= 22) {
    std::cout << "ERROR in Parsing RData input file '" << file_name
              << "': (uncompressed) file has only " << length
              << " bytes. Aborting." << std::endl;
    return false;
  }
  if (length < kRDataHeaderBytes) {
    std::cout << "ERROR in Parsing RData input file '" << file_name
              << "': (uncompressed) file has only " << length
              << " bytes, fewer than the " << kRDataHeaderBytes
              << " of the header and the first object's name. Aborting."
              << std::endl;
    return false;
  }
  if (!ParseRDataHeader(data, length)) return false;
  int64_t pos = kTopLevelItemOffset;
  return ParseRDataItemBlock(data, length, &pos, tags, root, 0);
}

bool ParseRDataHeader(const char* data, int64_t length) {
  if (length < kRDataHeaderBytes) {
    std::cout << "ERROR in Parsing RData Header: expected at least "
              << kRDataHeaderBytes << " bytes, but found only " << length
              << ". Aborting." << std::endl;
    return false;
  }
  if (std::memcmp(data, kRDataMagic, kRDataMagicLength) != 0) {
    std::cout << "ERROR in Parsing RData Header: expected file to start with "
              << "'RDX2\\nX\\n', but instead found '"
              << std::string(data, kRDataMagicLength) << "'. Aborting."
              << std::endl;
    return false;
  }
  // The top-level item is a pair list with a tag (00 00 04 02) whose first
  // tag is a symbol (00 00 00 01) named by a string item (type 9).
  const char kPairListWithTag[] = {0, 0, 4, 2};
  if (std::memcmp(data + 19, kPairListWithTag, 4) != 0) {
    std::cout << "ERROR in Parsing Header: Expected highest-level structure "
              << "to be a Pair-List with a Tag (encoding: '0042'), but found: '"
              << BytesAsNumbers(data + 19, 4) << "'. Aborting." << std::endl;
    return false;
  }
  const char kSymbol[] = {0, 0, 0, 1};
  if (std::memcmp(data + 23, kSymbol, 4) != 0) {
    std::cout << "ERROR in Parsing Header: Expected type of highest level "
              << "object to be SEXPTYPE ('0001'), but instead found '"
              << BytesAsNumbers(data + 23, 4) << "'. Aborting." << std::endl;
    return false;
  }
  if (data[30] != SEXPTYPE_STRING) {
    std::cout << "ERROR in Parsing Header: Expected String ('***9') "
              << "descriptor for tag of highest level object, but found: '"
              << BytesAsNumbers(data + 27, 4) << "'. Aborting." << std::endl;
    return false;
  }
  return true;
}

bool ParseRDataItemBlock(const char* data, int64_t length, int64_t* pos,
                         RDataTagPool* tags, RDataNode* node, int depth) {
  if (depth > kMaxRDataNestingDepth) {
    std::cout << "ERROR in parsing RData ItemBlock at character position: "
              << *pos << ": items are nested more than "
              << kMaxRDataNestingDepth << " levels deep. Aborting."
              << std::endl;
    return false;
  }
  int32_t word;
  if (!ReadWord(data, length, *pos, &word)) return false;
  const SexptypeInfo info = ParseRDataPackFlag(word);
  *pos += kRXDRIntegerBytes;
  node->obj_ = std::make_unique<RDataObject>();
  node->is_object_ = info.is_obj_;
  switch (info.type_) {
    case SEXPTYPE_PAIR_LIST:
      return ParseRDataPairListBlock(data, length, pos, info, tags, node,
                                     depth);
    case SEXPTYPE_LIST:
      return ParseRDataListBlock(data, length, pos, info, tags, node, depth);
    case SEXPTYPE_STRING:
      node->obj_->string_ = std::make_unique<std::string>();
      return ParseRDataStringBlock(data, length, pos, info,
                                   node->obj_->string_.get());
    case SEXPTYPE_BOOL_VECTOR:
      return ParseRDataVectorBoolBlock(data, length, pos, info, tags, node,
                                       depth);
    case SEXPTYPE_INT_VECTOR:
      return ParseRDataVectorIntBlock(data, length, pos, info, tags, node,
                                      depth);
    case SEXPTYPE_REAL_VECTOR:
      return ParseRDataVectorRealBlock(data, length, pos, info, tags, node,
                                       depth);
    case SEXPTYPE_STRING_VECTOR:
      return ParseRDataVectorStringBlock(data, length, pos, info, tags, node,
                                         depth);
    case SEXPTYPE_CLASS:
      return ParseRDataClassBlock(data, length, pos, tags, node, depth);
    default:
      break;
  }
  if (info.type_ >= kFirstPseudoType && info.type_ <= kLastPseudoType) {
    return ParseRDataPseudoBlock(data, length, pos);
  }
  std::cout << "ERROR in parsing RData ItemBlock: Unexpected input parameters "
            << "(should never see this error) at character position: " << *pos
            << "; info.type_: " << TypeName(info.type_) << ". Aborting"
            << std::endl;
  return false;
}

bool ParseRDataPairListBlock(const char* data, int64_t length, int64_t* pos,
                             const SexptypeInfo& info, RDataTagPool* tags,
                             RDataNode* node, int depth) {
  if (info.is_obj_ || info.has_attr_ || !info.has_tag_ || info.levels_ != 0) {
    std::cout << "ERROR in parsing RData PairListBlock: Unexpected "
              << "SexptypeInfo at character position " << *pos << ". Aborting."
              << std::endl;
    return false;
  }
  node->obj_->pair_list_ =
      std::make_unique<std::vector<std::unique_ptr<RDataPairList>>>();
  std::vector<std::unique_ptr<RDataPairList>>& cells = *node->obj_->pair_list_;
  int count = 1;
  while (true) {
    cells.push_back(std::make_unique<RDataPairList>());
    if (!ParseRDataSxpInfoBlock(data, length, pos, tags, cells.back().get(),
                                depth)) {
      return false;
    }
    if (*pos + kRXDRIntegerBytes > length) {
      std::cout << "ERROR in parsing RData PairListBlock: Reach end of file "
                << "before finding the End of Pair List marker '000254'. "
                << "Current position: " << *pos << ". Aborting." << std::endl;
      return false;
    }
    const int32_t word = ParseRDataInteger(data + *pos);
    if (word == kItemEndMarker) {
      *pos += kRXDRIntegerBytes;
      return true;
    }
    const SexptypeInfo next = ParseRDataPackFlag(word);
    if (next.type_ != SEXPTYPE_PAIR_LIST) {
      std::cout << "ERROR in parsing RData PairListBlock: On iteration "
                << count << " of Pair-List loop, expected next block to be "
                << "END block or another (sibling) Pair-List, but found "
                << "instead block type: " << TypeName(next.type_)
                << "; at position " << *pos << std::endl;
      return false;
    }
    *pos += kRXDRIntegerBytes;
    ++count;
  }
}

bool ParseRDataSxpInfoBlock(const char* data, int64_t length, int64_t* pos,
                            RDataTagPool* tags, RDataPairList* cell,
                            int depth) {
  int32_t word;
  if (!ReadWord(data, length, *pos, &word)) return false;
  int type = 0;
  int index = 0;
  ParseRDataSxptype(word, &type, &index);
  if (type == kSymbolType) {
    *pos += kRXDRIntegerBytes;
    RDataTag name = std::make_shared<std::string>();
    cell->tag_ = name;
    if (!ParseRDataTag(data, length, pos, name.get())) return false;
    tags->push_back(name);
  } else if (type == kReferenceType) {
    if (index == 0 || static_cast<size_t>(index) > tags->size()) {
      std::cout << "ERROR in parsing RData SxpInfoBlock at character: " << *pos
                << ". Cannot copy tag of the sxptype " << index
                << " because this sxptype index is not available. Aborting."
                << std::endl;
      return false;
    }
    cell->tag_ = (*tags)[index - 1];
    *pos += kRXDRIntegerBytes;
  } else {
    std::cout << "ERROR in parsing RData SxpInfoBlock: Uknown Pair-List "
              << "sxptype: " << type << " at character: " << *pos
              << ". Aborting." << std::endl;
    return false;
  }
  cell->value_ = std::make_unique<RDataNode>();
  return ParseRDataItemBlock(data, length, pos, tags, cell->value_.get(),
                             depth + 1);
}

bool ParseRDataListBlock(const char* data, int64_t length, int64_t* pos,
                         const SexptypeInfo& info, RDataTagPool* tags,
                         RDataNode* node, int depth) {
  int32_t count;
  if (!ReadLength(data, length, pos, "ListBlock", &count)) return false;
  node->obj_->list_ =
      std::make_unique<std::vector<std::unique_ptr<RDataNode>>>();
  std::vector<std::unique_ptr<RDataNode>>& elements = *node->obj_->list_;
  // Every element takes at least its header word.
  elements.reserve(SafeReserve(count, length, *pos, kRXDRIntegerBytes));
  for (int32_t i = 0; i < count; ++i) {
    elements.push_back(std::make_unique<RDataNode>());
    if (!ParseRDataItemBlock(data, length, pos, tags, elements.back().get(),
                             depth + 1)) {
      return false;
    }
  }
  return ParseAttributesAndTag(data, length, pos, info, tags, node, depth);
}

bool ParseRDataVectorBoolBlock(const char* data, int64_t length, int64_t* pos,
                               const SexptypeInfo& info, RDataTagPool* tags,
                               RDataNode* node, int depth) {
  int32_t count;
  if (!ReadElementRun(data, length, pos, "VectorBoolBlock", kRXDRIntegerBytes,
                      &count)) {
    return false;
  }
  auto values = std::make_unique<std::vector<bool>>(count);
  for (int32_t i = 0; i < count; ++i) {
    (*values)[i] = ParseRDataBoolean(data + *pos);
    *pos += kRXDRIntegerBytes;
  }
  node->obj_->bool_vec_ = std::move(values);
  return ParseAttributesAndTag(data, length, pos, info, tags, node, depth);
}

bool ParseRDataVectorIntBlock(const char* data, int64_t length, int64_t* pos,
                              const SexptypeInfo& info, RDataTagPool* tags,
                              RDataNode* node, int depth) {
  int32_t count;
  if (!ReadElementRun(data, length, pos, "VectorIntBlock", kRXDRIntegerBytes,
                      &count)) {
    return false;
  }
  auto values = std::make_unique<std::vector<int>>(count);
  const char* const first = data + *pos;
  int* const out = values->data();
  for (int32_t i = 0; i < count; ++i) {
    out[i] = ParseRDataInteger(first + int64_t{i} * kRXDRIntegerBytes);
  }
  *pos += int64_t{count} * kRXDRIntegerBytes;
  node->obj_->int_vec_ = std::move(values);
  return ParseAttributesAndTag(data, length, pos, info, tags, node, depth);
}

bool ParseRDataVectorRealBlock(const char* data, int64_t length, int64_t* pos,
                               const SexptypeInfo& info, RDataTagPool* tags,
                               RDataNode* node, int depth) {
  int32_t count;
  if (!ReadElementRun(data, length, pos, "VectorRealBlock", kRXDRDoubleBytes,
                      &count)) {
    return false;
  }
  auto values = std::make_unique<std::vector<double>>(count);
  const char* const first = data + *pos;
  double* const out = values->data();
  for (int32_t i = 0; i < count; ++i) {
    out[i] = ParseRDataFloat(first + int64_t{i} * kRXDRDoubleBytes);
  }
  *pos += int64_t{count} * kRXDRDoubleBytes;
  node->obj_->real_vec_ = std::move(values);
  return ParseAttributesAndTag(data, length, pos, info, tags, node, depth);
}

bool ParseRDataVectorStringBlock(const char* data, int64_t length, int64_t* pos,
                                 const SexptypeInfo& info, RDataTagPool* tags,
                                 RDataNode* node, int depth) {
  int32_t count;
  if (!ReadLength(data, length, pos, "VectorStringBlock", &count)) {
    return false;
  }
  node->obj_->string_vec_ = std::make_unique<std::vector<std::string>>();
  std::vector<std::string>& values = *node->obj_->string_vec_;
  // Every element takes at least its header and length words.
  values.reserve(SafeReserve(count, length, *pos, 2 * kRXDRIntegerBytes));
  for (int32_t i = 0; i < count; ++i) {
    int32_t word;
    if (!ReadWord(data, length, *pos, &word)) return false;
    const SexptypeInfo element = ParseRDataPackFlag(word);
    if (element.type_ != SEXPTYPE_STRING) {
      std::cout << "ERROR in parsing RData VectorStringBlock at character "
                << "position " << *pos << ": Expected String Type ("
                << SEXPTYPE_STRING << ") Pack_Flag block, but found type: "
                << TypeName(element.type_) << ". Aborting." << std::endl;
      return false;
    }
    *pos += kRXDRIntegerBytes;
    std::string text;
    if (!ParseRDataStringBlock(data, length, pos, element, &text)) {
      return false;
    }
    values.push_back(std::move(text));
  }
  return ParseAttributesAndTag(data, length, pos, info, tags, node, depth);
}

bool ParseRDataClassBlock(const char* data, int64_t length, int64_t* pos,
                          RDataTagPool* tags, RDataNode* node, int depth) {
  // The slots follow as one item, whatever the S4 header's attribute bit.
  node->obj_->class_node_ = std::make_unique<RDataNode>();
  return ParseRDataItemBlock(data, length, pos, tags,
                             node->obj_->class_node_.get(), depth + 1);
}

bool ParseRDataPseudoBlock(const char* /*data*/, int64_t length, int64_t* pos) {
  if (!ValidCharPosition(*pos, length)) return false;
  std::cout << "ERROR in parsing RData PseudoBlock at character " << *pos
            << ": Handling of blocks of sxptype 'Pseudo' not yet "
            << "implemented. Aborting." << std::endl;
  return false;
}

bool ParseRDataStringBlock(const char* data, int64_t length, int64_t* pos,
                           const SexptypeInfo& info, std::string* text) {
  const RStringType kind = ParseStringType(info.levels_);
  if (kind != R_STRING_ASCII) {
    std::cout << "ERROR in parsing RData StringBlock: Unexpected String "
              << "type: " << static_cast<int>(kind) << " ( from level "
              << info.levels_ << ") at character position: " << *pos
              << ". Aborting." << std::endl;
    return false;
  }
  int32_t num_bytes;
  if (!ReadLength(data, length, pos, "StringBlock", &num_bytes)) return false;
  if (!ValidCharPosition(*pos + num_bytes, length)) return false;
  *text = ParseRDataString(data + *pos, num_bytes);
  *pos += num_bytes;
  return true;
}

bool ParseRDataAttribute(const char* data, int64_t length, int64_t* pos,
                         RDataTagPool* tags, RDataNode* node, int depth) {
  int32_t word;
  if (!ReadWord(data, length, *pos, &word)) return false;
  const SexptypeInfo info = ParseRDataPackFlag(word);
  if (info.type_ != SEXPTYPE_PAIR_LIST) {
    std::cout << "ERROR in Parsing RData Attribute at character " << *pos
              << ". Expected Attribute to be a Pair-List, instead found "
              << "sxptype: " << TypeName(info.type_) << ". Aborting."
              << std::endl;
    return false;
  }
  *pos += kRXDRIntegerBytes;
  node->attr_ = std::make_unique<RDataNode>();
  node->attr_->obj_ = std::make_unique<RDataObject>();
  return ParseRDataPairListBlock(data, length, pos, info, tags,
                                 node->attr_.get(), depth);
}

bool ParseRDataTag(const char* data, int64_t length, int64_t* pos,
                   std::string* tag) {
  int32_t word;
  if (!ReadWord(data, length, *pos, &word)) return false;
  const SexptypeInfo info = ParseRDataPackFlag(word);
  if (info.type_ != SEXPTYPE_STRING) {
    std::cout << "ERROR in parsing RDatavTag at character: " << *pos
              << ". Expected sxptype STRING for Tag, instead found: "
              << TypeName(info.type_) << ". Aborting." << std::endl;
    return false;
  }
  *pos += kRXDRIntegerBytes;
  return ParseRDataStringBlock(data, length, pos, info, tag);
}

}  // namespace corvane
