#include "rdata/rdata_writer.h"

#include <cstring>
#include <iostream>
#include <ostream>
#include <vector>

#include "core/background_writer.h"
#include "rdata/rdata_reader.h"

namespace corvane {

namespace {

// Serialization format version 2, written by R 3.1.1, readable from R 2.3.0.
constexpr int32_t kFormatVersion = 2;
constexpr int32_t kWriterVersion = 196865;
constexpr int32_t kMinReaderVersion = 131840;
// Type 9 with the ASCII encoding bit (bit 6 of the levels).
constexpr int32_t kAsciiStringHeader = 0x00040009;
// Type 2 with the tag bit.
constexpr int32_t kPairListCellHeader = 0x00000402;
// Type 25 with the object and attribute bits, levels 16.
constexpr int32_t kS4ObjectHeader = 0x00010319;
constexpr int32_t kSymbolWord = 1;
constexpr int32_t kReferenceType = 255;

// Header word of a vector or list node: its object bit, whether it has
// attributes, and whether it has a tag of its own.
void WriteNodeHeader(int type, const RDataNode& node, std::ostream* out) {
  WritePackFlag(type, node.is_object_, node.attr_ != nullptr,
                node.tag_ != nullptr && !node.tag_->empty(), 0, out);
}

void WritePairList(RDataSymbolList* symbols,
                   const std::vector<std::unique_ptr<RDataPairList>>& cells,
                   std::ostream* out) {
  for (const std::unique_ptr<RDataPairList>& cell : cells) {
    WriteInteger(kPairListCellHeader, out);
    const std::string name = cell->tag_ != nullptr ? *cell->tag_ : "";
    const int index = FindTag(name, *symbols);
    WriteSxptype(index, out);
    if (index < 0) {
      WriteStringBlocks(name, out);
      // A reader appends every symbol it meets, an empty name included, so
      // the list must hold it too for later reference indices to agree;
      // FindTag never matches an empty name, so it is never referred to.
      symbols->push_back(name);
    }
    if (cell->value_ != nullptr) WriteRDataTree(symbols, *cell->value_, out);
  }
  WriteEndBlock(out);
}

}  // namespace

bool PrintToSeqMeta(const RDataNode& root, const std::string& file_name) {
  // The bytes are copied into the file on a thread of its own while the
  // tree is still being turned into them.
  BackgroundWriter writer(file_name,
                          std::ios::binary | std::ios::out | std::ios::trunc);
  if (!writer.is_open()) {
    std::cout << "ERROR in trying to write file '" << file_name
              << "': Unable to open file. Make sure directory exists."
              << std::endl;
    return false;
  }
  bool written = false;
  {
    BackgroundStreamBuf buffer(&writer);
    std::ostream out(&buffer);
    RDataSymbolList symbols;
    WriteRDataHeader(&out);
    WriteRDataTree(&symbols, root, &out);
    out.flush();
    written = static_cast<bool>(out);
  }
  if (!writer.Close() || !written) {
    std::cout << "ERROR in trying to write file '" << file_name
              << "': Unable to write to file. Aborting." << std::endl;
    return false;
  }
  return true;
}

void WriteRDataHeader(std::ostream* out) {
  WriteString("RDX2\n", out);
  WriteString("X\n", out);
  WriteInteger(kFormatVersion, out);
  WriteInteger(kWriterVersion, out);
  WriteInteger(kMinReaderVersion, out);
}

void WriteRDataTree(RDataSymbolList* symbols, const RDataNode& node,
                    std::ostream* out) {
  bool wrote_header = false;
  if (node.obj_ != nullptr) {
    const RDataObject& obj = *node.obj_;
    if (obj.string_ != nullptr) {
      WriteStringBlocks(*obj.string_, out);
    } else if (obj.class_node_ != nullptr) {
      WriteInteger(kS4ObjectHeader, out);
      WriteRDataTree(symbols, *obj.class_node_, out);
    } else if (obj.int_vec_ != nullptr) {
      WriteNodeHeader(SEXPTYPE_INT_VECTOR, node, out);
      wrote_header = true;
      WriteIntegerVector(*obj.int_vec_, out);
    } else if (obj.bool_vec_ != nullptr) {
      WriteNodeHeader(SEXPTYPE_BOOL_VECTOR, node, out);
      wrote_header = true;
      WriteBoolVector(*obj.bool_vec_, out);
    } else if (obj.string_vec_ != nullptr) {
      WriteNodeHeader(SEXPTYPE_STRING_VECTOR, node, out);
      wrote_header = true;
      WriteStringVector(*obj.string_vec_, out);
    } else if (obj.real_vec_ != nullptr) {
      WriteNodeHeader(SEXPTYPE_REAL_VECTOR, node, out);
      wrote_header = true;
      WriteRealVector(*obj.real_vec_, out);
    } else if (obj.list_ != nullptr) {
      WriteNodeHeader(SEXPTYPE_LIST, node, out);
      wrote_header = true;
      WriteInteger(static_cast<int32_t>(obj.list_->size()), out);
      for (const std::unique_ptr<RDataNode>& element : *obj.list_) {
        if (element != nullptr) WriteRDataTree(symbols, *element, out);
      }
    } else if (obj.pair_list_ != nullptr) {
      WritePairList(symbols, *obj.pair_list_, out);
    }
  }
  // Attributes follow the value as a pair list (its cells and end word).
  if (node.attr_ != nullptr) WriteRDataTree(symbols, *node.attr_, out);
  // A node's own tag follows its attributes, as a string item; only vector
  // and list headers can announce it.
  if (wrote_header && node.tag_ != nullptr && !node.tag_->empty()) {
    WriteStringBlocks(*node.tag_, out);
  }
}

int FindTag(const std::string& tag, const RDataSymbolList& symbols) {
  if (tag.empty()) return -1;
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (symbols[i] == tag) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// Big-endian bytes of an integer or of a double's bits.
void PutInteger(int32_t value, char* bytes) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>(bits >> (8 * (3 - i)));
  }
}

void PutDouble(double value, char* bytes) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<char>(bits >> (8 * (7 - i)));
  }
}

// Writes the length word, then the `size` bytes that `put` gives each of
// `values`, a few thousand values per write: vectors of covariances hold
// millions of values.
template <typename Container, typename Put>
void WriteVector(const Container& values, size_t size, Put put,
                 std::ostream* out) {
  WriteInteger(static_cast<int32_t>(values.size()), out);
  constexpr size_t kChunkBytes = size_t{1} << 15;
  char bytes[kChunkBytes];
  size_t used = 0;
  for (const auto value : values) {
    if (used + size > kChunkBytes) {
      out->write(bytes, static_cast<std::streamsize>(used));
      used = 0;
    }
    put(value, bytes + used);
    used += size;
  }
  out->write(bytes, static_cast<std::streamsize>(used));
}

}  // namespace

void WriteInteger(int32_t value, std::ostream* out) {
  char bytes[4];
  PutInteger(value, bytes);
  out->write(bytes, sizeof(bytes));
}

void WriteDouble(double value, std::ostream* out) {
  char bytes[8];
  PutDouble(value, bytes);
  out->write(bytes, sizeof(bytes));
}

void WriteString(const std::string& text, std::ostream* out) {
  out->write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriteStringType(std::ostream* out) {
  WriteInteger(kAsciiStringHeader, out);
}

void WriteStringBlocks(const std::string& text, std::ostream* out) {
  WriteStringType(out);
  WriteInteger(static_cast<int32_t>(text.size()), out);
  WriteString(text, out);
}

void WritePackFlag(int type, bool is_object, bool has_attr, bool has_tag,
                   int levels, std::ostream* out) {
  const uint32_t word = static_cast<uint32_t>(type) |
                        (is_object ? 1u << 8 : 0u) | (has_attr ? 1u << 9 : 0u) |
                        (has_tag ? 1u << 10 : 0u) |
                        (static_cast<uint32_t>(levels) << 12);
  WriteInteger(static_cast<int32_t>(word), out);
}

void WriteSxptype(int index, std::ostream* out) {
  if (index < 0) {
    WriteInteger(kSymbolWord, out);
    return;
  }
  const uint32_t word =
      (static_cast<uint32_t>(index) + 1) * 256 + kReferenceType;
  WriteInteger(static_cast<int32_t>(word), out);
}

void WriteEndBlock(std::ostream* out) { WriteInteger(kItemEndMarker, out); }

void WriteIntegerVector(const std::vector<int>& values, std::ostream* out) {
  WriteVector(values, 4, PutInteger, out);
}

void WriteBoolVector(const std::vector<bool>& values, std::ostream* out) {
  WriteVector(
      values, 4,
      [](bool value, char* bytes) { PutInteger(value ? 1 : 0, bytes); }, out);
}

void WriteRealVector(const std::vector<double>& values, std::ostream* out) {
  WriteVector(values, 8, PutDouble, out);
}

void WriteStringVector(const std::vector<std::string>& values,
                       std::ostream* out) {
  WriteInteger(static_cast<int32_t>(values.size()), out);
  for (const std::string& value : values) WriteStringBlocks(value, out);
}

}  // namespace corvane
