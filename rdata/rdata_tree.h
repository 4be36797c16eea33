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
#include "core/spill_file.h"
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
  // Gives back the memory of the blocks that hold only parts made after
  // `first` and before `last`, both parts made by this arena (not adopted),
  // once the caller has released every part made between them: a tree
  // read in order can so give back the memory of a run of items it has
  // released. Parts are small, so the blocks hold them in the order they
  // were made.
  void ReleasePartsBetween(const void* first, const void* last) {
    blocks_.front()->ReleaseBlocksBetween(first, last);
  }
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

// An integer or real vector whose values a read put in a temporary file
// instead of the tree (see RDataTree::set_aside): the item's type, and where
// its values lie in the file, each stored as a double.
struct RDataSetAside {
  int type = 0;
  const SpillFile* file = nullptr;
  uint64_t first = 0;
  uint64_t count = 0;
};

// The value of a node: exactly one member is set in a well-formed tree, the
// one of the item's type. An empty vector or list counts as set. A vector
// set aside has only `set_aside_` set.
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
  std::unique_ptr<RDataSetAside> set_aside_;               // 13 or 14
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
// pool naming its pair-list cells, the file of vectors set aside and its
// root node. The members go in reverse order, so the arena and the file
// outlast every part made from them.
//
// When `set_aside` is set before a read, the integer and real vectors of
// at least kRDataSetAsideElements elements that are slots of an S4 object
// (the cells of a sparse matrix, say) go to that file as they are read:
// the tree then holds their place (RDataObject::set_aside_), and a reader
// takes them back one at a time (LoadSetAside).
struct RDataTree {
  RDataArena arena;
  RDataTagPool tags;
  std::unique_ptr<SpillFile> set_aside;
  RDataNode root;
};

// Fewest elements of a vector that a read sets aside.
constexpr int64_t kRDataSetAsideElements = 256;

// Reads back the values of a vector set aside, which must be of the
// vector type `values` holds, from index `begin` to `end` (exclusive,
// within the vector). False, with *error saying why, when the type differs
// or the file cannot give them. Safe on several threads at once.
bool LoadSetAside(const RDataSetAside& vector, uint64_t begin, uint64_t end,
                  std::vector<double>* values, std::string* error);
bool LoadSetAside(const RDataSetAside& vector, uint64_t begin, uint64_t end,
                  std::vector<int>* values, std::string* error);

// The length of the integer vector (or, for the second, real vector) a node
// holds, in the tree or set aside; -1 when it holds anything else.
int64_t IntVectorLength(const RDataNode* node);
int64_t RealVectorLength(const RDataNode* node);

// Releases a whole tree. Tag strings are released with the last holder, so
// pool strings outlive the tree until the pool itself goes.
void DeleteRDataTree(std::unique_ptr<RDataNode>* root);
void DeleteRDataTags(RDataTagPool* pool);

}  // namespace corvane

#endif  // CORVANE_RDATA_RDATA_TREE_H_
