// Reader of R workspace files (.RData): R's serialization format version 2
// in XDR encoding (big-endian), plain or gzip-compressed, read into the tree
// of rdata/rdata_tree.h. Only the item kinds that seqMeta objects use are
// read: pair lists, lists, strings, logical, integer, real and string
// vectors, S4 objects, attributes and symbol references naming pair-list
// cells. Any other kind is refused with a message.
//
// Every function that fails prints one line on standard output and returns
// false. Positions in messages are byte offsets into the uncompressed data.

#ifndef CORVANE_RDATA_RDATA_READER_H_
#define CORVANE_RDATA_RDATA_READER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "rdata/rdata_tree.h"

namespace corvane {

// Largest accepted file size in bytes.
constexpr int64_t kMaxBufferSize = 2147483648LL;
// Largest accepted size of the inflated data of a compressed file.
constexpr int64_t kMaxInflatedSize = kMaxBufferSize * 8;
// The word that ends a pair list.
constexpr int kItemEndMarker = 254;
// Width of an integer, logical element and length word.
constexpr int kRXDRIntegerBytes = 4;
// Width of a real element.
constexpr int kRXDRDoubleBytes = 8;
// Deepest accepted nesting of items (lists, pair lists, attributes, S4
// objects); deeper files are refused so that neither parsing nor releasing
// the tree can exhaust the stack.
constexpr int kMaxRDataNestingDepth = 1000;
// Bytes that the header checks look at: the 19 bytes of the file header
// plus the first cell header, its symbol word and its name's header word.
constexpr int64_t kRDataHeaderBytes = 31;

// Reads `file_name` (plain, or gzip-compressed) into *root and *tags. The
// root receives the top-level pair list (one cell per saved object); every
// symbol read is appended to *tags in stream order. On failure prints one
// line and returns false; whatever was built stays attached to *root and
// *tags for the caller to release.
bool ReadRDataFile(const std::string& file_name, RDataTagPool* tags,
                   RDataNode* root);

// Inflates the first gzip member of `input` into *output (replacing its
// contents). A corrupt stream ends inflation and keeps the bytes produced so
// far. Fails with a message on empty input, when zlib cannot start or end
// the stream, or when the inflated data would exceed kMaxInflatedSize.
// `file_name` is used in messages only.
bool DecompressZippedBinaryFile(const std::string& file_name,
                                const char* input, int64_t input_length,
                                std::vector<char>* output);

// Checks the header and reads the top-level item at offset 19 into *root.
bool ParseRDataFile(const std::string& file_name, const char* data,
                    int64_t length, RDataTagPool* tags, RDataNode* root);

// Checks bytes 0-30: "RDX2\nX\n", then a tagged pair-list header, a symbol
// word and a string header for the first object's name. Fails on data
// shorter than kRDataHeaderBytes without reading past its end.
bool ParseRDataHeader(const char* data, int64_t length);

// Reads one item (header word and body) starting at *pos into *node, which
// gets a new object, and advances *pos past it. `depth` is the nesting depth
// of the item (0 for the top level).
bool ParseRDataItemBlock(const char* data, int64_t length, int64_t* pos,
                         RDataTagPool* tags, RDataNode* node, int depth = 0);

// Block readers. Each starts at *pos just past the item's header word
// (decoded in `info`), fills node->obj_ (which must exist) and advances
// *pos past the body, including the attributes and tag where the header
// announces them.
bool ParseRDataPairListBlock(const char* data, int64_t length, int64_t* pos,
                             const SexptypeInfo& info, RDataTagPool* tags,
                             RDataNode* node, int depth);
bool ParseRDataListBlock(const char* data, int64_t length, int64_t* pos,
                         const SexptypeInfo& info, RDataTagPool* tags,
                         RDataNode* node, int depth);
bool ParseRDataVectorBoolBlock(const char* data, int64_t length, int64_t* pos,
                               const SexptypeInfo& info, RDataTagPool* tags,
                               RDataNode* node, int depth);
bool ParseRDataVectorIntBlock(const char* data, int64_t length, int64_t* pos,
                              const SexptypeInfo& info, RDataTagPool* tags,
                              RDataNode* node, int depth);
bool ParseRDataVectorRealBlock(const char* data, int64_t length, int64_t* pos,
                               const SexptypeInfo& info, RDataTagPool* tags,
                               RDataNode* node, int depth);
bool ParseRDataVectorStringBlock(const char* data, int64_t length,
                                 int64_t* pos, const SexptypeInfo& info,
                                 RDataTagPool* tags, RDataNode* node,
                                 int depth);
bool ParseRDataClassBlock(const char* data, int64_t length, int64_t* pos,
                          RDataTagPool* tags, RDataNode* node, int depth);
// Always fails: pseudo items (header types 241-255, such as R's NULL and
// reference words) cannot stand where an item is expected.
bool ParseRDataPseudoBlock(const char* data, int64_t length, int64_t* pos);

// Reads the body of a string item (length and bytes) into *text. Only
// ASCII strings (encoding kind 5 in `info.levels_`) are accepted.
bool ParseRDataStringBlock(const char* data, int64_t length, int64_t* pos,
                           const SexptypeInfo& info, std::string* text);

// Reads one pair-list cell at *pos (symbol or reference word naming it,
// then its value) into *cell. New symbols are appended to *tags.
bool ParseRDataSxpInfoBlock(const char* data, int64_t length, int64_t* pos,
                            RDataTagPool* tags, RDataPairList* cell,
                            int depth);

// Reads an attribute pair list (header word of type 2, then the body) into
// a new node->attr_.
bool ParseRDataAttribute(const char* data, int64_t length, int64_t* pos,
                         RDataTagPool* tags, RDataNode* node, int depth);

// Reads a string item (header word of type 9, then the body) used as a tag
// or symbol name into *tag.
bool ParseRDataTag(const char* data, int64_t length, int64_t* pos,
                   std::string* tag);

// True when 0 <= position < length; otherwise prints the end-of-data
// message and returns false.
bool ValidCharPosition(int64_t position, int64_t length);

// Primitive decoders. The caller has checked that the bytes exist.
// 4 bytes, big-endian, two's complement.
int32_t ParseRDataInteger(const char* data);
// 8 bytes, big-endian IEEE 754.
double ParseRDataFloat(const char* data);
// An integer that is true when nonzero (R's NA is nonzero).
bool ParseRDataBoolean(const char* data);
// Decodes an item header word.
SexptypeInfo ParseRDataPackFlag(int32_t word);
// Decodes a pair-list cell tag word: type in bits 0-7, reference index in
// bits 8 and up.
void ParseRDataSxptype(int32_t word, int* type, int* index);
// The `num_bytes` bytes at `data` as a string.
std::string ParseRDataString(const char* data, int64_t num_bytes);

}  // namespace corvane

#endif  // CORVANE_RDATA_RDATA_READER_H_
