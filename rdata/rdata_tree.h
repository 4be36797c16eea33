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
#include "rdata/rdata_format.h"

namespace corvane {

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

class RDataArena;

// Nodes, objects and pair-list cells are made either from the heap (plain
// `new`, std::make_unique) or from an RDataArena (MakeRDataPart). Releasing
// a part from an arena only runs its destructor; the memory goes with the
// arena. A tree read from an exome-scale file has millions of parts, and
// releasing them one by one took a tenth of a second. A tree may mix parts
// of both kinds and of several arenas.
struct RDataArenaMade {
  static void* operator new(size_t bytes);
  // From `arena`, or from the heap when it is null.
  static void* operator new(size_t bytes, RDataArena* arena);
  static void operator delete(void* part);
  // Only when a constructor throws.
  static void operator delete(void* part, RDataArena* arena);
};

// The memory that tree parts are made from: owned by whoever owns the tree,
// and released after every part made from it (RDataTree holds both in that
// order). Not safe for concurrent use: a thread that builds a part of a
// tree on its own makes it from an arena of its own, which the tree's arena
// then adopts.
class RDataArena {
 public:
  RDataArena();
  RDataArena(const RDataArena&) = delete;
  RDataArena& operator=(const RDataArena&) = delete;

  // `bytes` aligned for any fundamental type, valid until the arena goes.
  void* Allocate(size_t bytes) { return blocks_.front()->Allocate(bytes); }
  // Takes over the memory of `other`, which is left empty: parts made from
  // it now live as long as this arena.
  void Adopt(RDataArena* other);
  // New blocks come from `supply` while it is set (see BlockArena); the
  // supply must outlive the arena or be unset first.
  void set_supply(PrefaultedBlocks* supply) {
    blocks_.front()->set_supply(supply);
  }

 private:
  // The first is where new parts go; the others were adopted.
  std::vector<std::unique_ptr<BlockArena>> blocks_;
};

// A new, empty part of a tree made from `arena` (the heap when null).
template <typename Part>
std::unique_ptr<Part> MakeRDataPart(RDataArena* arena) {
  return std::unique_ptr<Part>(new (arena) Part());
}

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

// A tree with what it lives on: the arena its parts are made from, the tag
// pool naming its pair-list cells and its root node. The members go in
// reverse order, so the arena outlasts every part made from it.
struct RDataTree {
  RDataArena arena;
  RDataTagPool tags;
  RDataNode root;
};

// Releases a whole tree. Tag strings are released with the last holder, so
// pool strings outlive the tree until the pool itself goes.
void DeleteRDataTree(std::unique_ptr<RDataNode>* root);
void DeleteRDataTags(RDataTagPool* pool);

}  // namespace corvane

#endif  // CORVANE_RDATA_RDATA_TREE_H_
