/*
 * Walks an R data tree from node to object to payload and gives back null at whichever step is
 * absent. Attribute lookup comes down to a pair-list search in the object of the attribute node,
 * and the typed getters share one test of the node before handing out a raw pointer. Those
 * pointers borrow from the tree, so they must not be used after the node that owns the data is
 * gone.
 */
#include "formats/seqmeta/r_object.h"

#include <algorithm>

namespace corvane {

const RDataNode* FindCell(const RDataObject* obj, const std::string& name) {
  if (obj == nullptr || !ExpectObjectType(SEXPTYPE_PAIR_LIST, *obj)) {
    return nullptr;
  }
  for (const auto& cell : *obj->pair_list_) {
    // Cells without a tag are passed over. The first match ends the search even if its value is
    // null, so a null result does not prove that the name is absent.
    if (cell != nullptr && cell->tag_ != nullptr && *cell->tag_ == name) {
      return cell->value_.get();
    }
  }
  return nullptr;
}

const RDataNode* FindAttribute(const RDataNode& node, const std::string& name) {
  if (node.attr_ == nullptr) return nullptr;
  return FindCell(node.attr_->obj_.get(), name);
}

namespace {

bool Holds(const RDataNode* node, Sexptype type) {
  return node != nullptr && node->obj_ != nullptr &&
         ExpectObjectType(type, *node->obj_);
}

}  // namespace

const std::vector<std::string>* StringsOf(const RDataNode* node) {
  return Holds(node, SEXPTYPE_STRING_VECTOR) ? node->obj_->string_vec_.get()
                                             : nullptr;
}

const std::vector<int>* IntsOf(const RDataNode* node) {
  return Holds(node, SEXPTYPE_INT_VECTOR) ? node->obj_->int_vec_.get()
                                          : nullptr;
}

const std::vector<double>* RealsOf(const RDataNode* node) {
  return Holds(node, SEXPTYPE_REAL_VECTOR) ? node->obj_->real_vec_.get()
                                           : nullptr;
}

const RList* ListOf(const RDataNode* node) {
  return Holds(node, SEXPTYPE_LIST) ? node->obj_->list_.get() : nullptr;
}

const std::string* TextOf(const RDataNode* node) {
  const std::vector<std::string>* strings = StringsOf(node);
  // A vector of 0 or 2 strings gives null, so a caller never gets one string picked out of
  // several.
  return strings != nullptr && strings->size() == 1 ? &(*strings)[0] : nullptr;
}

bool HasClass(const RDataNode& node, const std::string& class_name) {
  const std::vector<std::string>* classes =
      StringsOf(FindAttribute(node, "class"));
  return classes != nullptr &&
         std::find(classes->begin(), classes->end(), class_name) !=
             classes->end();
}

}  // namespace corvane
