/*
 * Decides which single member of an object answers to an item type, keeps tag names unique in a
 * pool, and manages the memory of tree parts and the reading back of vectors kept in a file.
 * Allocation and release meet in a small header in front of each part: operator new records the
 * source there and operator delete acts on it. The type checks share one numbering of the object's
 * members, set in OnlyMember. The loaders pass a range check before they touch the file.
 */
#include "rdata/rdata_tree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace corvane {

using rdata_format::kAsciiBit;
using rdata_format::kBytesBit;
using rdata_format::kEncodingBit4;
using rdata_format::kLatin1Bit;
using rdata_format::kStringEncodingBits;
using rdata_format::kStringNonEncodingBits;
using rdata_format::kUtf8Bit;

namespace {

// Indexed by the type code itself, so the unused codes 11 and 12 need entries too; the 27 entries
// answer to codes 0 to 26.
const char* const sexptype_strings[] = {
    "Unknown Sexptype", "Symbol",         "Pair-List",
    "Closure",          "Environment",    "Promise",
    "Language Object",  "Special",        "Built-in",
    "String",           "Bool Vector",    "Unused Sexptype 11",
    "Unused Sexptype 12", "Integer Vector", "Real Vector",
    "Complex Vector",   "String Vector",  "Dots",
    "Any",              "List",           "Expression Vector",
    "Byte Code",        "Pointer",        "Weak",
    "Raw Vector",       "Class",          "Pseudo",
};

}  // namespace

std::ostream& operator<<(std::ostream& out, Sexptype type) {
  const int code = static_cast<int>(type);
  if (code < 0 || code > SEXPTYPE_PSEUDO) {
    return out << "ERROR: Invalid Sexptype value: " << code;
  }
  return out << sexptype_strings[code];
}

RStringType ParseStringType(int levels) {
  // Tested first, because the mask in the switch could drop such a bit and let the rest match a
  // single encoding.
  if (levels & kStringNonEncodingBits) return R_STRING_NONE;
  // The masked bits are compared as a whole, so two encoding bits together, such as 64 + 8 = 72,
  // match no case.
  switch (levels & kStringEncodingBits) {
    case kBytesBit:
      return R_STRING_BYTES;
    case kLatin1Bit:
      return R_STRING_LATIN1;
    case kUtf8Bit:
      return R_STRING_UTF8;
    case kEncodingBit4:
      return R_STRING_BIT4;
    case kAsciiBit:
      return R_STRING_ASCII;
    default:
      return R_STRING_NONE;
  }
}

namespace {

// Index of the set-aside member among an object's members.
constexpr int kSetAsideMember = 8;

// True when member `wanted` of `obj` (in the order below) is its only one.
bool OnlyMember(const RDataObject& obj, int wanted) {
  const bool members[] = {
      obj.string_ != nullptr,    obj.int_vec_ != nullptr,
      obj.bool_vec_ != nullptr,  obj.string_vec_ != nullptr,
      obj.real_vec_ != nullptr,  obj.list_ != nullptr,
      obj.pair_list_ != nullptr, obj.class_node_ != nullptr,
      obj.set_aside_ != nullptr,
  };
  // Each member must be set exactly when it is the wanted one. With wanted = 4, a real vector
  // alone passes, but an integer vector beside it, even an empty one, fails at i = 1.
  for (int i = 0; i <= kSetAsideMember; ++i) {
    if (members[i] != (i == wanted)) return false;
  }
  return true;
}

}  // namespace

bool ExpectObjectType(int type, const RDataObject& obj) {
  // The numbers are positions in OnlyMember's array and must change with it. A vector set aside
  // fails here whatever its type, since its member is number 8.
  int wanted = -1;
  switch (type) {
    case SEXPTYPE_STRING:
      wanted = 0;
      break;
    case SEXPTYPE_INT_VECTOR:
      wanted = 1;
      break;
    case SEXPTYPE_BOOL_VECTOR:
      wanted = 2;
      break;
    case SEXPTYPE_STRING_VECTOR:
      wanted = 3;
      break;
    case SEXPTYPE_REAL_VECTOR:
      wanted = 4;
      break;
    case SEXPTYPE_LIST:
      wanted = 5;
      break;
    case SEXPTYPE_PAIR_LIST:
      wanted = 6;
      break;
    case SEXPTYPE_CLASS:
      wanted = 7;
      break;
    default:
      // Returning here keeps -1 away from OnlyMember, which would then accept an object with
      // nothing set.
      return false;
  }
  return OnlyMember(obj, wanted);
}

void AppendTagIfNotPresent(const RDataTag& tag, RDataTagPool* pool) {
  for (const RDataTag& entry : *pool) {
    // Equal text keeps the entry that came first. Both pointers are dereferenced, so neither the
    // tag nor a pool entry may be null.
    if (*entry == *tag) return;
  }
  pool->push_back(tag);
}

namespace {

// Every part carries one word before it saying where its memory came from,
// so that a tree may mix parts from the heap and from arenas.
enum PartSource : uint64_t { kFromHeap = 0x68656170, kFromArena = 0x6172656e };
constexpr size_t kHeaderBytes = 16;  // keeps the part aligned as the block

// Takes the start of the block and returns the address of the part, 16 bytes further on; the
// source word fills the first 8 and the rest is padding.
void* Mark(void* memory, PartSource source) {
  std::memcpy(memory, &source, sizeof(source));
  return static_cast<char*>(memory) + kHeaderBytes;
}

}  // namespace

void* RDataArenaMade::operator new(size_t bytes) {
  return Mark(::operator new(kHeaderBytes + bytes), kFromHeap);
}

void* RDataArenaMade::operator new(size_t bytes, RDataArena* arena) {
  if (arena == nullptr) return operator new(bytes);
  return Mark(arena->Allocate(kHeaderBytes + bytes), kFromArena);
}

void RDataArenaMade::operator delete(void* part) {
  if (part == nullptr) return;
  char* const memory = static_cast<char*>(part) - kHeaderBytes;
  PartSource source;
  // The word lies in the same block as the part, so an arena must still be alive when its parts
  // are released.
  std::memcpy(&source, memory, sizeof(source));
  if (source == kFromHeap) ::operator delete(memory);
}

void RDataArenaMade::operator delete(void* part, RDataArena*) {
  operator delete(part);
}

// Allocate uses the front entry unchecked, so the list must hold at least one block arena from the
// start.
RDataArena::RDataArena() { blocks_.push_back(std::make_unique<BlockArena>()); }

void RDataArena::Adopt(RDataArena* other) {
  for (std::unique_ptr<BlockArena>& blocks : other->blocks_) {
    // Only ownership moves, so the parts keep their addresses. Appending leaves this arena's own
    // front in place for new parts.
    blocks_.push_back(std::move(blocks));
  }
  other->blocks_.clear();
  // Gives `other` a usable front again, so it can go on making parts.
  other->blocks_.push_back(std::make_unique<BlockArena>());
}

namespace {

// Whether the vector is of `type` and holds the range; *error says why not.
bool CheckSetAside(const RDataSetAside& vector, int type, uint64_t begin,
                   uint64_t end, std::string* error) {
  if (vector.type != type || vector.file == nullptr) {
    *error = "The vector set aside is of another type.";
    return false;
  }
  // An empty range passes, even at the very end; with begin <= end, the callers' unsigned end -
  // begin cannot wrap.
  if (begin > end || end > vector.count) {
    *error = "The values asked for lie outside the vector set aside.";
    return false;
  }
  return true;
}

// The length of the vector of `type` that `node` holds, or -1.
int64_t VectorLength(const RDataNode* node, int type, size_t in_tree) {
  if (node == nullptr || node->obj_ == nullptr) return -1;
  const RDataObject& obj = *node->obj_;
  // The caller's size counts only once the typed member is known to be the sole one.
  if (ExpectObjectType(type, obj)) return static_cast<int64_t>(in_tree);
  if (OnlyMember(obj, kSetAsideMember) && obj.set_aside_->type == type) {
    return static_cast<int64_t>(obj.set_aside_->count);
  }
  return -1;
}

}  // namespace

bool LoadSetAside(const RDataSetAside& vector, uint64_t begin, uint64_t end,
                  std::vector<double>* values, std::string* error) {
  // The check comes first because it rules out a null file. Indices are relative to the vector:
  // with first = 1000, the range 10 to 30 reads 20 values from 1010.
  return CheckSetAside(vector, SEXPTYPE_REAL_VECTOR, begin, end, error) &&
         vector.file->Read(vector.first + begin, end - begin, values, error);
}

bool LoadSetAside(const RDataSetAside& vector, uint64_t begin, uint64_t end,
                  std::vector<int>* values, std::string* error) {
  if (!CheckSetAside(vector, SEXPTYPE_INT_VECTOR, begin, end, error)) {
    return false;
  }
  // The values were integers when they were set aside. They are read in
  // steps through a small buffer, not through a copy of them all.
  constexpr uint64_t kStep = 4096;
  double stored[kStep];
  // Sized before reading, so a step that fails leaves the vector at full length with only the
  // earlier steps filled in.
  values->resize(end - begin);
  for (uint64_t from = begin; from < end; from += kStep) {
    // The last step may be short: 10000 values are read as 4096, 4096 and 1808.
    const uint64_t count = std::min(kStep, end - from);
    if (!vector.file->Read(vector.first + from, count, stored, error)) {
      return false;
    }
    // Converts each double back to int without loss, since a double holds every 32-bit integer
    // exactly.
    std::copy(stored, stored + count, values->begin() + (from - begin));
  }
  return true;
}

int64_t IntVectorLength(const RDataNode* node) {
  // When this is false the 0 passed below is never returned as a length: the answer is the
  // set-aside count or -1.
  const bool in_tree = node != nullptr && node->obj_ != nullptr &&
                       node->obj_->int_vec_ != nullptr;
  return VectorLength(node, SEXPTYPE_INT_VECTOR,
                      in_tree ? node->obj_->int_vec_->size() : 0);
}

int64_t RealVectorLength(const RDataNode* node) {
  const bool in_tree = node != nullptr && node->obj_ != nullptr &&
                       node->obj_->real_vec_ != nullptr;
  return VectorLength(node, SEXPTYPE_REAL_VECTOR,
                      in_tree ? node->obj_->real_vec_->size() : 0);
}

void DeleteRDataTree(std::unique_ptr<RDataNode>* root) { root->reset(); }

void DeleteRDataTags(RDataTagPool* pool) { pool->clear(); }

}  // namespace corvane
