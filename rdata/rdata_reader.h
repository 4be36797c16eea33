// Reader of R workspace files (.RData) and saveRDS() files: R's
// serialization formats 2 and 3 in XDR encoding (big-endian), plain or
// compressed by gzip, bzip2 or xz, read into the tree of rdata/rdata_tree.h.
// Only the item kinds that seqMeta objects use are read: pair lists, lists,
// strings, logical, integer, real and string vectors, S4 objects,
// attributes, symbol references naming pair-list cells, and the ALTREP
// forms R writes for such vectors. Any other kind is refused with a
// message.
//
// Every function that fails prints one line on standard output and returns
// false. Positions in messages are byte offsets into the uncompressed data.

#ifndef CORVANE_RDATA_RDATA_READER_H_
#define CORVANE_RDATA_RDATA_READER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/file_bytes.h"
#include "rdata/rdata_tree.h"

namespace corvane {

// Largest accepted file size in bytes.
constexpr int64_t kMaxBufferSize = 2147483648LL;
// Largest accepted size of the inflated data of a compressed file.
constexpr int64_t kMaxInflatedSize = kMaxBufferSize * 8;
// Deepest accepted nesting of items (lists, pair lists, attributes, S4
// objects); deeper files are refused so that neither parsing nor releasing
// the tree can exhaust the stack.
constexpr int kMaxRDataNestingDepth = 1000;
// Bytes of data read, or inflated from, before their pages are given back
// to the system: enough that the calls are few.
constexpr int64_t kRDataGiveBackStep = 32LL << 20;
// Gives back to the system the whole pages from `from` to `to` (data the
// caller will not look at again) once they come to kRDataGiveBackStep
// bytes. True when it did: the caller's mark of what is given back then
// moves to `to`.
bool GiveBackOnceAStep(const char* from, const char* to);
// Bytes that the header checks look at: the 19 bytes of the file header
// plus the first cell header, its symbol word and its name's header word.
constexpr int64_t kRDataHeaderBytes = 31;

// A read in progress: the data, the offset of the next byte to read, and
// the arena, tag pool and file of vectors set aside (or null) of the tree
// being read into. Block readers start at `pos` and advance it past what
// they read.
struct RDataInput {
  const char* data = nullptr;
  int64_t length = 0;
  int64_t pos = 0;
  RDataArena* arena = nullptr;
  RDataTagPool* tags = nullptr;
  SpillFile* set_aside = nullptr;
  // The depth of the values of the innermost S4 object's slots being read,
  // -1 outside any.
  int slot_value_depth = -1;
  // When set, the pages of `data` before `pos` are given back to the system
  // as the read goes (see ParseRDataFile); `given_back` bytes already are.
  bool give_back_passed = false;
  int64_t given_back = 0;
  // Whether a run of elements or string bytes may end with the data. In a
  // workspace one never does, as the end word of the pair list follows;
  // the object of a saveRDS() file may.
  bool runs_may_end_data = false;
};

// Reads `file_name` (plain, or compressed by gzip, bzip2 or xz) into *tree,
// which is empty. The root receives the top-level pair list (one cell per
// saved object; one cell named by an empty string for a saveRDS() file);
// every symbol read is appended to the tree's tag pool in stream order;
// every part is made from the tree's arena; the vectors the tree sets aside
// (when its `set_aside` file is set) go to that file. The data is released
// as it is read, so it and the tree are not in memory whole at once. On
// failure prints one line and returns false; whatever was built stays in
// *tree for the caller to release.
bool ReadRDataFile(const std::string& file_name, RDataTree* tree);

// Inflates the first gzip member of `input` into *output (replacing its
// contents). A corrupt stream ends inflation and keeps the bytes produced so
// far. Fails with a message on empty input, when zlib cannot start or end
// the stream, or when the inflated data would exceed kMaxInflatedSize.
// `file_name` is used in messages only. With `give_back_input`, the caller
// will not look at `input` again (a mapping of the file): its pages are
// given back to the system as they are inflated.
bool DecompressZippedBinaryFile(const std::string& file_name, const char* input,
                                int64_t input_length, MappedBytes* output,
                                bool give_back_input = false);

// Checks the header and reads the top-level item into *tree: the pair list
// of a workspace's objects, or for a saveRDS() stream ("X\n" and the
// version words) a pair list of one cell, named by an empty string, holding
// the stream's one object. With `give_back_passed`, the caller will not
// look at `data` again (a mapping of the file, or a buffer of its own): the
// pages the read has passed are given back to the system as it goes, and
// read as zeros should anything touch them. Prints a failure to write the
// vectors set aside.
bool ParseRDataFile(const std::string& file_name, const char* data,
                    int64_t length, RDataTree* tree,
                    bool give_back_passed = false);

// Checks a workspace's header: "RDX2\nX\n" or "RDX3\nX\n", the version words
// (and for version 3 the native encoding name), then a tagged pair-list
// header, a symbol word and a string header for the first object's name.
// Sets *item_offset to the top-level item. Fails on data too short for these
// without reading past its end.
bool ParseRDataHeader(const char* data, int64_t length, int64_t* item_offset);

// Reads the three version words at `start` and, when the format version is
// 3, the length (0 to 63) and bytes of the native encoding name; sets
// *item_offset just past them.
bool ParseRDataVersionWords(const char* data, int64_t length, int64_t start,
                            int64_t* item_offset);

// Reads the one object of a saveRDS() stream at in->pos into the tree's
// root: a pair list of one cell named by an empty string.
bool ParseRDataSingleObject(RDataInput* in, RDataTree* tree);

// Reads one item (header word and body) at in->pos into *node, which gets a
// new object and the header's object bit as is_object_. `depth` is the
// nesting depth of the item (0 for the top level); items deeper than
// kMaxRDataNestingDepth are refused.
bool ParseRDataItemBlock(RDataInput* in, RDataNode* node, int depth = 0);

// Block readers. Each starts just past the item's header word (decoded in
// `info`), fills node->obj_ (which must exist) and advances past the body,
// including the attributes and tag where the header announces them.
bool ParseRDataPairListBlock(RDataInput* in, const SexptypeInfo& info,
                             RDataNode* node, int depth);
bool ParseRDataListBlock(RDataInput* in, const SexptypeInfo& info,
                         RDataNode* node, int depth);
bool ParseRDataVectorBoolBlock(RDataInput* in, const SexptypeInfo& info,
                               RDataNode* node, int depth);
bool ParseRDataVectorIntBlock(RDataInput* in, const SexptypeInfo& info,
                              RDataNode* node, int depth);
bool ParseRDataVectorRealBlock(RDataInput* in, const SexptypeInfo& info,
                               RDataNode* node, int depth);
bool ParseRDataVectorStringBlock(RDataInput* in, const SexptypeInfo& info,
                                 RDataNode* node, int depth);
bool ParseRDataClassBlock(RDataInput* in, RDataNode* node, int depth);
// Always fails: pseudo items (header types 241-255, such as R's NULL and
// reference words) cannot stand where an item is expected.
bool ParseRDataPseudoBlock(RDataInput* in);

// Reads the body of a string item (length and bytes) into *text. Only
// ASCII strings (encoding kind 5 in `info.levels_`) are accepted.
bool ParseRDataStringBlock(RDataInput* in, const SexptypeInfo& info,
                           std::string* text);

// Reads one pair-list cell (symbol or reference word naming it, then its
// value) into *cell. New symbols are appended to the tag pool.
bool ParseRDataSxpInfoBlock(RDataInput* in, RDataPairList* cell, int depth);

// Reads an attribute pair list (header word of type 2, then the body) into
// a new node->attr_.
bool ParseRDataAttribute(RDataInput* in, RDataNode* node, int depth);

// Reads a string item (header word of type 9, then the body) used as a tag
// or symbol name into *tag.
bool ParseRDataTag(RDataInput* in, std::string* tag);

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
