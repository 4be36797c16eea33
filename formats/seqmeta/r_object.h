// Views of R objects in an R data tree by meaning rather than by layout:
// attributes, S4 slots and list elements looked up by name, vectors taken
// when a node holds exactly that kind.

#ifndef CORVANE_FORMATS_SEQMETA_R_OBJECT_H_
#define CORVANE_FORMATS_SEQMETA_R_OBJECT_H_

#include <memory>
#include <string>
#include <vector>

#include "rdata/rdata_tree.h"

namespace corvane {

using RList = std::vector<std::unique_ptr<RDataNode>>;

// The value of the first cell named `name` of a pair-list object, or null
// when `obj` is not a pair list or has no such cell.
const RDataNode* FindCell(const RDataObject* obj, const std::string& name);

// The value of attribute `name` of `node`, or null.
const RDataNode* FindAttribute(const RDataNode& node, const std::string& name);

// The vector or list a node holds, or null when the node is null, holds no
// value, or holds anything else as well.
const std::vector<std::string>* StringsOf(const RDataNode* node);
const std::vector<int>* IntsOf(const RDataNode* node);
const std::vector<double>* RealsOf(const RDataNode* node);
const RList* ListOf(const RDataNode* node);

// The one string of a string vector of length 1, or null.
const std::string* TextOf(const RDataNode* node);

// True when the node's "class" attribute lists `class_name`.
bool HasClass(const RDataNode& node, const std::string& class_name);

}  // namespace corvane

#endif  // CORVANE_FORMATS_SEQMETA_R_OBJECT_H_
