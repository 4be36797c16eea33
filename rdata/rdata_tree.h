// The tree of R items that an .RData file is read into and written from:
// type codes, decoded item headers, nodes, objects, pair-list cells and the
// tag pool that names the cells.

#ifndef CORVANE_RDATA_RDATA_TREE_H_
#define CORVANE_RDATA_RDATA_TREE_H_

#include <cstddef>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/block_arena.h"

namespace corvane {

// R's object type codes; 26 stands for every pseudo type (header types 241
// to 255 in the byte stream). The underlying type is fixed so that any code
// read from a file, valid or not, can be held and printed.
enum Sexptype : int {
  SEXPTYPE_UNKNOWN = 0,
  SEXPTYPE_SYMBOL = 1,
  SEXPTYPE_PAIR_LIST = 2,
  SEXPTYPE_CLOSURE = 3,
  SEXPTYPE_ENVIRONMENT = 4,
  SEXPTYPE_PROMISE = 5,
  SEXPTYPE_LANGUAGE = 6,
  SEXPTYPE_SPECIAL = 7,
  SEXPTYPE_BUILTIN = 8,
  SEXPTYPE_STRING = 9,
  SEXPTYPE_BOOL_VECTOR = 10,
  SEXPTYPE_UNUSED_11 = 11,
  SEXPTYPE_UNUSED_12 = 12,
  SEXPTYPE_INT_VECTOR = 13,
  SEXPTYPE_REAL_VECTOR = 14,
  SEXPTYPE_COMPLEX_VECTOR = 15,
  SEXPTYPE_STRING_VECTOR = 16,
  SEXPTYPE_DOTS = 17,
  SEXPTYPE_ANY = 18,
  SEXPTYPE_LIST = 19,
  SEXPTYPE_EXPRESSION_VECTOR = 20,
  SEXPTYPE_BYTE_CODE = 21,
  SEXPTYPE_POINTER = 22,
  SEXPTYPE_WEAK = 23,
  SEXPTYPE_RAW_VECTOR = 24,
  SEXPTYPE_CLASS = 25,
  SEXPTYPE_PSEUDO = 26,
};

// Prints the type's name ("Real Vector", "Pair-List", ...); a code above 26
// prints "ERROR: Invalid Sexptype value: " and the code.
std::ostream& operator<<(std::ostream& out, Sexptype type);

// One decoded 32-bit item header word.
struct SexptypeInfo {
  int type_ = 0;
  bool is_obj_ = false;
  bool has_attr_ = false;
  bool has_tag_ = false;
  int levels_ = 0;
};

// Encoding kind of a string item, from the encoding bits of its levels.
enum RStringType {
  R_STRING_NONE = 0,
  R_STRING_BYTES = 1,
  R_STRING_LATIN1 = 2,
  R_STRING_UTF8 = 3,
  R_STRING_BIT4 = 4,
  R_STRING_ASCII = 5,
};

RStringType ParseStringType(int levels);

struct RDataNode;
struct RDataPairList;

// Nodes, objects and pair-list cells are made from the arena that an
// RDataArenaScope has installed on the making thread, when there is one,
// and from the heap otherwise. Releasing a node from an arena only runs its
// destructor; the memory goes with the arena. A tree read from an
// exome-scale file has millions of them, and releasing them one by one
// took a tenth of a second.
struct RDataArenaMade {
  static void* operator new(size_t bytes);
  static void operator delete(void* memory);
};

// Installs an arena for the tree parts this thread makes while the scope
// lives (the previous one comes back after it). The arena's memory goes
// with the scope, so every part made under it must be released first:
// declare the scope before the tree and its tag pool.
class RDataArenaScope {
 public:
  // The arena's largest blocks come from `supply` while it has them ready;
  // the supply must outlive the scope.
  explicit RDataArenaScope(PrefaultedBlocks* supply = nullptr);
  ~RDataArenaScope();
  RDataArenaScope(const RDataArenaScope&) = delete;
  RDataArenaScope& operator=(const RDataArenaScope&) = delete;

 private:
  BlockArena arena_;
  BlockArena* previous_;
};

// Tag strings are shared between the tag pool and the pair-list cells that
// name or refer to them, so they are reference counted: a string lives as
// long as the pool or any cell holds it.
using RDataTag = std::shared_ptr<std::string>;
using RDataTagPool = std::vector<RDataTag>;

// The value of a node: exactly one member is set in a well-formed tree, the
// one of the item's type. An empty vector or list counts as set.
struct RDataObject : RDataArenaMade {
  std::unique_ptr<std::string> string_;                    // 9
  std::unique_ptr<std::vector<int>> int_vec_;              // 13
  std::unique_ptr<std::vector<bool>> bool_vec_;            // 10
  std::unique_ptr<std::vector<std::string>> string_vec_;   // 16
  std::unique_ptr<std::vector<double>> real_vec_;          // 14
  std::unique_ptr<std::vector<std::unique_ptr<RDataNode>>> list_;  // 19
  std::unique_ptr<std::vector<std::unique_ptr<RDataPairList>>>
      pair_list_;                                          // 2
  std::unique_ptr<RDataNode> class_node_;                  // 25: S4 slots
};

// One R value with its attributes and an optional tag of its own.
struct RDataNode : RDataArenaMade {
  std::unique_ptr<RDataObject> obj_;
  std::unique_ptr<RDataNode> attr_;  // value: pair list of attributes
  std::unique_ptr<std::string> tag_;
  bool is_object_ = false;
};

// One cell of a pair list: its name and its value.
struct RDataPairList : RDataArenaMade {
  RDataTag tag_;
  std::unique_ptr<RDataNode> value_;
};

// True when `obj` holds exactly the member of `type` and nothing else.
bool ExpectObjectType(int type, const RDataObject& obj);

// Appends `tag` to the pool unless a string of equal text is there already.
void AppendTagIfNotPresent(const RDataTag& tag, RDataTagPool* pool);

// Releases a whole tree. Tag strings are released with the last holder, so
// pool strings outlive the tree until the pool itself goes.
void DeleteRDataTree(std::unique_ptr<RDataNode>* root);
void DeleteRDataTags(RDataTagPool* pool);

}  // namespace corvane

#endif  // CORVANE_RDATA_RDATA_TREE_H_
