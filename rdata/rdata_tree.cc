#include "rdata/rdata_tree.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace corvane {

namespace {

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
  // Bits 5, 7 and 16 are not encodings of a string: such a string is not
  // classified.
  if (levels & ((1 << 5) | (1 << 7) | (1 << 16))) return R_STRING_NONE;
  const int encoding = levels & ((1 << 1) | (1 << 2) | (1 << 3) | (1 << 4) |
                                 (1 << 6));
  switch (encoding) {
    case 1 << 1:
      return R_STRING_BYTES;
    case 1 << 2:
      return R_STRING_LATIN1;
    case 1 << 3:
      return R_STRING_UTF8;
    case 1 << 4:
      return R_STRING_BIT4;
    case 1 << 6:
      return R_STRING_ASCII;
    default:
      return R_STRING_NONE;
  }
}

bool ExpectObjectType(int type, const RDataObject& obj) {
  const bool members[] = {
      obj.string_ != nullptr,     obj.int_vec_ != nullptr,
      obj.bool_vec_ != nullptr,   obj.string_vec_ != nullptr,
      obj.real_vec_ != nullptr,   obj.list_ != nullptr,
      obj.pair_list_ != nullptr,  obj.class_node_ != nullptr,
  };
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
      return false;
  }
  for (int i = 0; i < 8; ++i) {
    if (members[i] != (i == wanted)) return false;
  }
  return true;
}

void AppendTagIfNotPresent(const RDataTag& tag, RDataTagPool* pool) {
  for (const RDataTag& entry : *pool) {
    if (*entry == *tag) return;
  }
  pool->push_back(tag);
}

namespace {

// The arena installed on this thread, if any.
thread_local BlockArena* installed_arena = nullptr;

// Every part carries one word before it saying where its memory came from,
// so that a tree may mix parts from the heap and from an arena (a builder's
// helper thread makes its parts from the heap).
enum PartSource : uint64_t { kFromHeap = 0x68656170, kFromArena = 0x6172656e };
constexpr size_t kHeaderBytes = 16;  // keeps the part aligned as the block

}  // namespace

void* RDataArenaMade::operator new(size_t bytes) {
  char* memory;
  PartSource source;
  if (installed_arena != nullptr) {
    memory = static_cast<char*>(installed_arena->Allocate(kHeaderBytes + bytes));
    source = kFromArena;
  } else {
    memory = static_cast<char*>(::operator new(kHeaderBytes + bytes));
    source = kFromHeap;
  }
  std::memcpy(memory, &source, sizeof(source));
  return memory + kHeaderBytes;
}

void RDataArenaMade::operator delete(void* part) {
  if (part == nullptr) return;
  char* const memory = static_cast<char*>(part) - kHeaderBytes;
  PartSource source;
  std::memcpy(&source, memory, sizeof(source));
  if (source == kFromHeap) ::operator delete(memory);
}

RDataArenaScope::RDataArenaScope(PrefaultedBlocks* supply)
    : previous_(installed_arena) {
  arena_.set_supply(supply);
  installed_arena = &arena_;
}

RDataArenaScope::~RDataArenaScope() { installed_arena = previous_; }

void DeleteRDataTree(std::unique_ptr<RDataNode>* root) { root->reset(); }

void DeleteRDataTags(RDataTagPool* pool) { pool->clear(); }

}  // namespace corvane
