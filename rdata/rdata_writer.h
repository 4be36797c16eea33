// Writer of R workspace files (.RData): serializes a tree of
// rdata/rdata_tree.h in R's serialization format version 2, XDR encoding
// (big-endian), uncompressed, as rdata/rdata_reader.h reads it back.

#ifndef CORVANE_RDATA_RDATA_WRITER_H_
#define CORVANE_RDATA_RDATA_WRITER_H_

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "rdata/rdata_tree.h"

namespace corvane {

// Texts of the symbols written so far, in write order: the k-th entry (1-based)
// is what a reference word with index k names.
using RDataSymbolList = std::vector<std::string>;

// Writes "RDX2\nX\n", the file header words and `root` to `file_name`
// (created or truncated). Prints one ERROR line and returns false when the
// file cannot be opened or a write fails.
bool PrintToSeqMeta(const RDataNode& root, const std::string& file_name);

// An .RData file written piece by piece, with one list of reference symbols
// across the pieces, so that a list of many elements can be written as its
// elements are made and released. A root pair list of one cell whose value
// is a list comes out byte for byte as PrintToSeqMeta writes the whole tree:
//   BeginListCell(cell, n), Write(element) n times, EndListCell(cell),
//   EndPairList(), Close().
class RDataFileWriter {
 public:
  // Opens `file_name` (created or truncated) and writes the file header; a
  // file that cannot be opened is reported by Close.
  explicit RDataFileWriter(const std::string& file_name);
  RDataFileWriter(const RDataFileWriter&) = delete;
  RDataFileWriter& operator=(const RDataFileWriter&) = delete;

  // `node` whole, as WriteRDataTree writes it.
  void Write(const RDataNode& node);
  // A pair-list cell named by cell.tag_, then the header word of its value,
  // a list node, and the list's `length`; the list's own elements are not
  // written (they come through Write).
  void BeginListCell(const RDataPairList& cell, int32_t length);
  // The attributes and own tag of the list begun by BeginListCell(cell, ...).
  void EndListCell(const RDataPairList& cell);
  // The end word of the root pair list.
  void EndPairList();
  // Closes the file. Prints one ERROR line and returns false when it could
  // not be opened or a write failed.
  bool Close();
  // Closes the file and removes it, when this writer opened it and it is a
  // regular file: what was written is not to be used.
  void Discard();

 private:
  std::string file_name_;
  // Writes of 256 KB cost the system far less per byte than much larger
  // ones; the vector writers hand over at most 32 KB at a time.
  std::vector<char> buffer_;
  std::ofstream out_;
  RDataSymbolList symbols_;
};

// "RDX2\nX\n", then format version 2, writer version 3.1.1 and minimal
// reader version 2.3.0.
void WriteRDataHeader(std::ostream* out);

// Writes `node` recursively: its value (pair-list cells are named by new
// symbols, appended to *symbols, or by references to earlier ones), then
// its attributes, then its own tag when its header word announces one.
void WriteRDataTree(RDataSymbolList* symbols, const RDataNode& node,
                    std::ostream* out);

// The 0-based index of the first entry of `symbols` equal to `tag`; -1 when
// there is none or `tag` is empty.
int FindTag(const std::string& tag, const RDataSymbolList& symbols);

// Primitive writers.
// 4 bytes, big-endian.
void WriteInteger(int32_t value, std::ostream* out);
// The 8 bytes of the IEEE double, most significant first.
void WriteDouble(double value, std::ostream* out);
// The text's bytes, no terminator.
void WriteString(const std::string& text, std::ostream* out);
// The header word of an ASCII string item, 00 04 00 09.
void WriteStringType(std::ostream* out);
// A whole string item: header word, length in bytes, bytes.
void WriteStringBlocks(const std::string& text, std::ostream* out);
// The header word type + 256 object bit + 512 attribute bit + 1024 tag bit
// + 4096 levels.
void WritePackFlag(int type, bool is_object, bool has_attr, bool has_tag,
                   int levels, std::ostream* out);
// A cell tag word: the symbol word 00 00 00 01 when `index` is negative,
// else the reference word to the 0-based `index`: (index + 1) * 256 + 255.
void WriteSxptype(int index, std::ostream* out);
// The end word of a pair list, 254.
void WriteEndBlock(std::ostream* out);
// Vectors: the element count, then the elements (logical elements as the
// integers 0 or 1, string elements as whole string items).
void WriteIntegerVector(const std::vector<int>& values, std::ostream* out);
void WriteBoolVector(const std::vector<bool>& values, std::ostream* out);
void WriteRealVector(const std::vector<double>& values, std::ostream* out);
void WriteStringVector(const std::vector<std::string>& values,
                       std::ostream* out);

}  // namespace corvane

#endif  // CORVANE_RDATA_RDATA_WRITER_H_
