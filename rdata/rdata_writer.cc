#include "rdata/rdata_writer.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <ostream>
#include <system_error>
#include <vector>

#include "core/byte_order.h"
#include "rdata/rdata_format.h"

namespace corvane {

using rdata_format::kAsciiStringHeader;
using rdata_format::kItemEndMarker;
using rdata_format::kPairListCellHeader;
using rdata_format::kReferenceType;
using rdata_format::kRXDRDoubleBytes;
using rdata_format::kRXDRIntegerBytes;
using rdata_format::kS4ObjectHeader;
using rdata_format::kSymbolWord;

namespace {

// Header word of a vector or list node: its object bit, whether it has
// attributes, and whether it has a tag of its own.
void WriteNodeHeader(int type, const RDataNode& node, std::ostream* out) {
  WritePackFlag(type, node.is_object_, node.attr_ != nullptr,
                node.tag_ != nullptr && !node.tag_->empty(), 0, out);
}

// The header word of a list node and its length; its elements follow.
void WriteListHeader(const RDataNode& node, int32_t length, std::ostream* out) {
  WriteNodeHeader(SEXPTYPE_LIST, node, out);
  WriteInteger(length, out);
}

// What follows a node's value: its attributes, as a pair list (its cells and
// end word), then its own tag when its header word announced one.
void WriteNodeEnd(RDataSymbolList* symbols, const RDataNode& node,
                  bool wrote_header, std::ostream* out) {
  if (node.attr_ != nullptr) WriteRDataTree(symbols, *node.attr_, out);
  // Only vector and list headers can announce a tag; it is a string item.
  if (wrote_header && node.tag_ != nullptr && !node.tag_->empty()) {
    WriteStringBlocks(*node.tag_, out);
  }
}

// The header word of a pair-list cell and its name: a new symbol, appended
// to *symbols, or a reference to an earlier one. The cell's value follows.
void WriteCellStart(RDataSymbolList* symbols, const RDataPairList& cell,
                    std::ostream* out) {
  WriteInteger(kPairListCellHeader, out);
  const std::string name = cell.tag_ != nullptr ? *cell.tag_ : "";
  const int index = FindTag(name, *symbols);
  WriteSxptype(index, out);
  if (index < 0) {
    WriteStringBlocks(name, out);
    // A reader appends every symbol it meets, an empty name included, so
    // the list must hold it too for later reference indices to agree;
    // FindTag never matches an empty name, so it is never referred to.
    symbols->push_back(name);
  }
}

void WritePairList(RDataSymbolList* symbols,
                   const std::vector<std::unique_ptr<RDataPairList>>& cells,
                   std::ostream* out) {
  for (const std::unique_ptr<RDataPairList>& cell : cells) {
    WriteCellStart(symbols, *cell, out);
    if (cell->value_ != nullptr) WriteRDataTree(symbols, *cell->value_, out);
  }
  WriteEndBlock(out);
}

}  // namespace

bool PrintToSeqMeta(const RDataNode& root, const std::string& file_name) {
  RDataFileWriter file(file_name);
  file.Write(root);
  return file.Close();
}

RDataFileWriter::RDataFileWriter(const std::string& file_name)
    : file_name_(file_name), buffer_(size_t{1} << 18) {
  out_.rdbuf()->pubsetbuf(buffer_.data(),
                          static_cast<std::streamsize>(buffer_.size()));
  out_.open(file_name, std::ios::binary | std::ios::out | std::ios::trunc);
  if (out_.is_open()) WriteRDataHeader(&out_);
}

void RDataFileWriter::Write(const RDataNode& node) {
  WriteRDataTree(&symbols_, node, &out_);
}

void RDataFileWriter::BeginListCell(const RDataPairList& cell, int32_t length) {
  WriteCellStart(&symbols_, cell, &out_);
  WriteListHeader(*cell.value_, length, &out_);
}

void RDataFileWriter::EndListCell(const RDataPairList& cell) {
  WriteNodeEnd(&symbols_, *cell.value_, /*wrote_header=*/true, &out_);
}

void RDataFileWriter::EndPairList() { WriteEndBlock(&out_); }

bool RDataFileWriter::Close() {
  if (!out_.is_open()) {
    std::cout << "ERROR in trying to write file '" << file_name_
              << "': Unable to open file. Make sure directory exists."
              << std::endl;
    return false;
  }
  out_.close();
  if (!out_) {
    std::cout << "ERROR in trying to write file '" << file_name_
              << "': Unable to write to file. Aborting." << std::endl;
    return false;
  }
  return true;
}

void RDataFileWriter::Discard() {
  if (!out_.is_open()) return;
  out_.close();
  std::error_code ignored;
  if (std::filesystem::is_regular_file(file_name_, ignored)) {
    std::filesystem::remove(file_name_, ignored);
  }
}

void WriteRDataHeader(std::ostream* out) {
  WriteString(rdata_format::kWorkspaceMagic, out);
  WriteString(rdata_format::kXdrFormat, out);
  // Serialization format version 2, written by R 3.1.1, readable from R
  // 2.3.0.
  WriteInteger(rdata_format::kFormatVersion2, out);
  WriteInteger(rdata_format::kRVersion3_1_1, out);
  WriteInteger(rdata_format::kRVersion2_3_0, out);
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
      WriteListHeader(node, static_cast<int32_t>(obj.list_->size()), out);
      wrote_header = true;
      for (const std::unique_ptr<RDataNode>& element : *obj.list_) {
        if (element != nullptr) WriteRDataTree(symbols, *element, out);
      }
    } else if (obj.pair_list_ != nullptr) {
      WritePairList(symbols, *obj.pair_list_, out);
    }
  }
  WriteNodeEnd(symbols, node, wrote_header, out);
}

int FindTag(const std::string& tag, const RDataSymbolList& symbols) {
  if (tag.empty()) return -1;
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (symbols[i] == tag) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// Big-endian bytes of an integer or of a double.
void PutInteger(int32_t value, unsigned char* bytes) {
  StoreBig32(static_cast<uint32_t>(value), bytes);
}

void PutDouble(double value, unsigned char* bytes) {
  StoreBigDouble(value, bytes);
}

// Writes the length word, then the `size` bytes that `put` gives each of
// `values`, a few thousand values per write: vectors of covariances hold
// millions of values.
template <typename Container, typename Put>
void WriteVector(const Container& values, size_t size, Put put,
                 std::ostream* out) {
  WriteInteger(static_cast<int32_t>(values.size()), out);
  constexpr size_t kChunkBytes = size_t{1} << 15;
  unsigned char bytes[kChunkBytes];
  size_t used = 0;
  for (const auto value : values) {
    if (used + size > kChunkBytes) {
      out->write(reinterpret_cast<const char*>(bytes),
                 static_cast<std::streamsize>(used));
      used = 0;
    }
    put(value, bytes + used);
    used += size;
  }
  out->write(reinterpret_cast<const char*>(bytes),
             static_cast<std::streamsize>(used));
}

}  // namespace

void WriteInteger(int32_t value, std::ostream* out) {
  unsigned char bytes[kRXDRIntegerBytes];
  PutInteger(value, bytes);
  out->write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

void WriteDouble(double value, std::ostream* out) {
  unsigned char bytes[kRXDRDoubleBytes];
  PutDouble(value, bytes);
  out->write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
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
  const uint32_t word =
      static_cast<uint32_t>(type) |
      (is_object ? rdata_format::kIsObjectBit : 0) |
      (has_attr ? rdata_format::kHasAttributesBit : 0) |
      (has_tag ? rdata_format::kHasTagBit : 0) |
      (static_cast<uint32_t>(levels) << rdata_format::kLevelsShift);
  WriteInteger(static_cast<int32_t>(word), out);
}

void WriteSxptype(int index, std::ostream* out) {
  if (index < 0) {
    WriteInteger(kSymbolWord, out);
    return;
  }
  const uint32_t word =
      ((static_cast<uint32_t>(index) + 1)
       << rdata_format::kReferenceIndexShift) |
      kReferenceType;
  WriteInteger(static_cast<int32_t>(word), out);
}

void WriteEndBlock(std::ostream* out) { WriteInteger(kItemEndMarker, out); }

void WriteIntegerVector(const std::vector<int>& values, std::ostream* out) {
  WriteVector(values, kRXDRIntegerBytes, PutInteger, out);
}

void WriteBoolVector(const std::vector<bool>& values, std::ostream* out) {
  WriteVector(
      values, kRXDRIntegerBytes,
      [](bool value, unsigned char* bytes) {
        PutInteger(value ? 1 : 0, bytes);
      },
      out);
}

void WriteRealVector(const std::vector<double>& values, std::ostream* out) {
  WriteVector(values, kRXDRDoubleBytes, PutDouble, out);
}

void WriteStringVector(const std::vector<std::string>& values,
                       std::ostream* out) {
  WriteInteger(static_cast<int32_t>(values.size()), out);
  for (const std::string& value : values) WriteStringBlocks(value, out);
}

}  // namespace corvane
