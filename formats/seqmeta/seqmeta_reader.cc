#include "formats/seqmeta/seqmeta_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "core/string_utils.h"

namespace corvane {

using math_utils::FloatEq;
using string_utils::StringUtils;

namespace {

const char kP[] = "ERROR in parsing SeqMeta RData object: ";
const char kMainAttr[] =
    "ERROR in parsing SeqMeta RData object: Main Attribute's ";
const char kSlot[] = "ERROR in parsing SeqMeta RData object: List's ";

// A node that carries a value and neither a tag of its own nor attributes.
bool IsPlainNode(const RDataNode* node) {
  return node != nullptr && node->tag_ == nullptr && node->attr_ == nullptr &&
         node->obj_ != nullptr;
}

// A node that carries a value and attributes but no tag of its own.
bool IsNodeWithAttributes(const RDataNode* node) {
  return node != nullptr && node->tag_ == nullptr && node->attr_ != nullptr &&
         node->obj_ != nullptr;
}

bool IsPairListOfSize(const RDataObject& obj, size_t size) {
  return ExpectObjectType(SEXPTYPE_PAIR_LIST, obj) &&
         obj.pair_list_->size() == size;
}

bool IsCompleteCell(const RDataPairList* cell) {
  return cell != nullptr && cell->tag_ != nullptr && cell->value_ != nullptr;
}

const std::vector<int>* IntVector(const RDataNode& node) {
  return ExpectObjectType(SEXPTYPE_INT_VECTOR, *node.obj_)
             ? node.obj_->int_vec_.get()
             : nullptr;
}

const std::vector<double>* RealVector(const RDataNode& node) {
  return ExpectObjectType(SEXPTYPE_REAL_VECTOR, *node.obj_)
             ? node.obj_->real_vec_.get()
             : nullptr;
}

const std::vector<std::string>* StringVector(const RDataNode& node) {
  return ExpectObjectType(SEXPTYPE_STRING_VECTOR, *node.obj_)
             ? node.obj_->string_vec_.get()
             : nullptr;
}

const std::vector<std::unique_ptr<RDataNode>>* List(const RDataNode& node) {
  return ExpectObjectType(SEXPTYPE_LIST, *node.obj_) ? node.obj_->list_.get()
                                                     : nullptr;
}

const std::vector<std::unique_ptr<RDataPairList>>& Cells(
    const RDataObject& obj) {
  return *obj.pair_list_;
}

// The first record not below `position`, searched from `previous`, the
// record of the gene's variant before it (end() for the first one). A gene
// lists its variants by position, so the answer is usually the record right
// after `previous`, and the whole map is searched only when it is not.
SnpInfoMap::iterator LowerBoundAfter(SnpInfoMap* snp_info,
                                     SnpInfoMap::iterator previous,
                                     const Position& position) {
  if (previous != snp_info->end() && previous->first < position) {
    const auto next = std::next(previous);
    if (next == snp_info->end() || !(next->first < position)) return next;
  }
  return snp_info->lower_bound(position);
}

// Pair text of the covariance messages: chromosomes as numbers (X is 23).
void PrintPair(const Position& a, const Position& b) {
  std::cout << "(" << a.chr << ":" << a.pos << ", " << b.chr << ":" << b.pos
            << ")";
}

// Records one cell of a gene's upper triangle. A pair already present from
// another gene must hold exactly the same value.
bool RecordCovariance(const Position& a, const Position& b, double value,
                      const std::string& gene_name,
                      CovarianceMap* covariances) {
  const auto result = covariances->Insert(a, b, value);
  if (result.second || *result.first == value) return true;
  std::cout << kP << "covariance for pair ";
  PrintPair(a, b);
  std::cout << " was previously found to be " << *result.first
            << ", but in gene '" << gene_name << "' it was found to be "
            << value << ". Aborting." << std::endl;
  return false;
}

// The four main attributes are checked in one pattern: cell present, tag,
// value node, then the value itself.
bool CheckMainAttributeCell(const RDataPairList* cell, const char* ordinal,
                            const char* tag, const RDataNode** value) {
  if (!IsCompleteCell(cell)) {
    std::cout << kMainAttr << ordinal
              << " Attribute has unexpected format. Aborting." << std::endl;
    return false;
  }
  if (*cell->tag_ != tag) {
    std::cout << kMainAttr << ordinal << " Attribute has tag '" << *cell->tag_
              << "' (expected '" << tag << "'). Aborting." << std::endl;
    return false;
  }
  if (!IsPlainNode(cell->value_.get())) {
    std::cout << kMainAttr << ordinal
              << " Attribute's object has unexpected format. Aborting."
              << std::endl;
    return false;
  }
  *value = cell->value_.get();
  return true;
}

// Family and class: a string vector of one element with a fixed text.
bool CheckMainAttributeText(const RDataNode& value, const char* ordinal,
                            const char* short_ordinal, const char* expected) {
  const std::vector<std::string>* text = StringVector(value);
  if (text == nullptr || text->size() != 1) {
    std::cout << kMainAttr << short_ordinal
              << " Attribute's Object has unexpected format. Aborting."
              << std::endl;
    return false;
  }
  if ((*text)[0] != expected) {
    std::cout << kMainAttr << ordinal << " Attribute's Object should be '"
              << expected << "'; but found '" << (*text)[0] << "'. Aborting."
              << std::endl;
    return false;
  }
  return true;
}

const char* const kSlotOrdinals[] = {"first", "second", "third",   "fourth",
                                     "fifth", "sixth",  "seventh", "eighth"};

// Slot `index` (0-based) of the dsCMatrix: cell present with the slot's tag.
// Every slot but "factors" must then have a value node of the plain shape,
// "class" with attributes.
bool CheckSlotCell(const RDataPairList* cell, int index, const char* tag,
                   const RDataNode** value) {
  const char* ordinal = kSlotOrdinals[index];
  if (!IsCompleteCell(cell)) {
    std::cout << kSlot << ordinal
              << " item does not have expected format. Aborting." << std::endl;
    return false;
  }
  if (*cell->tag_ != tag) {
    std::cout << kSlot << ordinal << " item tag is not '" << tag << "': '"
              << *cell->tag_ << "'. Aborting." << std::endl;
    return false;
  }
  const RDataNode* node = cell->value_.get();
  const bool is_class = index == 7;
  const bool is_factors = index == 6;
  if (!is_factors &&
      (is_class ? !IsNodeWithAttributes(node) : !IsPlainNode(node))) {
    std::cout << kSlot << ordinal
              << "'s object node does not have expected format. Aborting."
              << std::endl;
    return false;
  }
  *value = node;
  return true;
}

// Upper-triangle matrix checks that the column pointers and row indices must
// pass before they are used: p starts at 0 and never decreases, every column's
// rows are strictly increasing and lie in 0..column.
bool CheckColumnPointers(const std::vector<int>& p) {
  if (p[0] != 0) {
    std::cout << kP << "Expected p to start with 0, but found " << p[0]
              << ". Aborting." << std::endl;
    return false;
  }
  for (size_t c = 0; c + 1 < p.size(); ++c) {
    if (p[c + 1] < p[c]) {
      std::cout << kP << "Expected p to be non-decreasing, but p[" << c + 1
                << "] is " << p[c + 1] << " after p[" << c << "] = " << p[c]
                << ". Aborting." << std::endl;
      return false;
    }
  }
  return true;
}

bool CheckRowIndices(const std::vector<int>& i, const std::vector<int>& p,
                     const std::string& gene_name) {
  for (size_t c = 0; c + 1 < p.size(); ++c) {
    int previous = -1;
    for (int k = p[c]; k < p[c + 1]; ++k) {
      const int row = i[k];
      if (row < 0 || static_cast<size_t>(row) > c) {
        std::cout << kP << "Row index " << row << " of column " << c
                  << " is outside the upper triangle (0 to " << c
                  << ") in gene '" << gene_name << "'. Aborting." << std::endl;
        return false;
      }
      if (row <= previous) {
        std::cout << kP << "Row indices of column " << c
                  << " are not increasing (" << previous << " then " << row
                  << ") in gene '" << gene_name << "'. Aborting." << std::endl;
        return false;
      }
      previous = row;
    }
  }
  return true;
}

// The value of the "class" slot: "dsCMatrix" of package "Matrix".
bool CheckDsCMatrixClass(const RDataNode* node) {
  const std::vector<std::string>* class_name = StringVector(*node);
  if (class_name == nullptr || class_name->size() != 1) {
    std::cout << kSlot << "eighth item's object is not a String vector of "
              << "size 1. Aborting." << std::endl;
    return false;
  }
  if ((*class_name)[0] != "dsCMatrix") {
    std::cout << kP << "Expected class name 'dsCMatrix', but found '"
              << (*class_name)[0] << "'. Aborting." << std::endl;
    return false;
  }
  const RDataNode* class_attr = node->attr_.get();
  if (!IsPlainNode(class_attr)) {
    std::cout << kP << "Bad format for class attribute. Aborting." << std::endl;
    return false;
  }
  if (!IsPairListOfSize(*class_attr->obj_, 1)) {
    std::cout << kP << "Expected class' object to be a list of size 1. "
              << "Aborting." << std::endl;
    return false;
  }
  const RDataPairList* package_cell = Cells(*class_attr->obj_)[0].get();
  if (!IsCompleteCell(package_cell)) {
    std::cout << kP << "Expected class' list to have a Tag and string vector. "
              << "Aborting." << std::endl;
    return false;
  }
  if (*package_cell->tag_ != "package") {
    std::cout << kP << "Expected class' list to have tag 'package', but found '"
              << *package_cell->tag_ << "'. Aborting." << std::endl;
    return false;
  }
  if (!IsPlainNode(package_cell->value_.get())) {
    std::cout << kSlot << "first item's object node does not have expected "
              << "format. Aborting." << std::endl;
    return false;
  }
  const std::vector<std::string>* package = StringVector(*package_cell->value_);
  if (package == nullptr || package->size() != 1) {
    std::cout << kP << "Expected class' package to be a string vector with "
              << "one element. Aborting." << std::endl;
    return false;
  }
  if ((*package)[0] != "Matrix") {
    std::cout << kP << "Expected class' package to be 'Matrix', but found '"
              << (*package)[0] << "'. Aborting." << std::endl;
    return false;
  }
  return true;
}

// The "names" attribute of a scores or maf node: returns the node holding the
// names, or null after printing why. The two elements word their messages
// differently, so each caller passes its own.
struct NamesMessages {
  const char* bad_attr;
  const char* not_one_cell;
  const char* bad_cell;
  const char* tag_prefix;
  const char* tag_suffix;
  const char* bad_names_node;
};

const RDataNode* NamesAttribute(const RDataNode& node,
                                const NamesMessages& messages) {
  const RDataNode* attr = node.attr_.get();
  if (!IsPlainNode(attr)) {
    std::cout << kP << messages.bad_attr << std::endl;
    return nullptr;
  }
  if (!IsPairListOfSize(*attr->obj_, 1)) {
    std::cout << kP << messages.not_one_cell << std::endl;
    return nullptr;
  }
  const RDataPairList* cell = Cells(*attr->obj_)[0].get();
  if (!IsCompleteCell(cell)) {
    std::cout << kP << messages.bad_cell << std::endl;
    return nullptr;
  }
  if (*cell->tag_ != "names") {
    std::cout << kP << messages.tag_prefix << *cell->tag_ << messages.tag_suffix
              << std::endl;
    return nullptr;
  }
  if (!IsPlainNode(cell->value_.get())) {
    std::cout << kP << messages.bad_names_node << std::endl;
    return nullptr;
  }
  return cell->value_.get();
}

}  // namespace

bool ParseSeqMetaRDataTree(const RDataNode& root, int* n, int* num_variants,
                           double* sey, GeneMap* genes, SnpInfoMap* snp_info,
                           CovarianceMap* covariances) {
  if (root.tag_ != nullptr || root.attr_ != nullptr || root.obj_ == nullptr) {
    std::cout << kP << "Unexpected format for root. Aborting." << std::endl;
    return false;
  }
  // A workspace with more than one saved object is not a seqMeta study file.
  if (!IsPairListOfSize(*root.obj_, 1)) {
    std::cout << kP << "Unexpected format for root's Object. Aborting."
              << std::endl;
    return false;
  }
  const RDataPairList* cell = Cells(*root.obj_)[0].get();
  if (!IsCompleteCell(cell)) {
    std::cout << kP << "Unexpected format for main node. Aborting."
              << std::endl;
    return false;
  }
  const RDataNode& main_node = *cell->value_;
  if (!IsNodeWithAttributes(&main_node)) {
    std::cout << kP << "Unexpected format for main node's object. Aborting."
              << std::endl;
    return false;
  }
  std::vector<std::string> gene_names;
  if (!ParseSeqMetaRDataMainObjectAttributes(*main_node.attr_, &gene_names)) {
    return false;
  }
  const std::vector<std::unique_ptr<RDataNode>>* gene_nodes = List(main_node);
  if (gene_nodes == nullptr || gene_nodes->empty()) {
    std::cout << kP << "Unexpected format for Main Object. Aborting."
              << std::endl;
    return false;
  }
  if (gene_nodes->size() != gene_names.size()) {
    std::cout << kP << "Mismatching number of genes. Expected "
              << gene_names.size() << ", but found " << gene_nodes->size()
              << ". Aborting." << std::endl;
    return false;
  }
  for (size_t g = 0; g < gene_nodes->size(); ++g) {
    if (!ParseSeqMetaRDataGene(gene_names[g], (*gene_nodes)[g].get(), n,
                               num_variants, sey, genes, snp_info,
                               covariances)) {
      std::cout << "ERROR in parsing SeqMeta RData object for child " << g
                << std::endl;
      return false;
    }
  }
  return true;
}

bool ParseSeqMetaRDataMainObjectAttributes(
    const RDataNode& main_attr, std::vector<std::string>* gene_names) {
  if (!IsPlainNode(&main_attr)) {
    std::cout << kP << "Unexpected format for main_attr. Aborting."
              << std::endl;
    return false;
  }
  if (!IsPairListOfSize(*main_attr.obj_, 4)) {
    std::cout << kP << "Unexpected format for Main Attribute's Object. "
              << "Aborting." << std::endl;
    return false;
  }
  const auto& cells = Cells(*main_attr.obj_);

  const RDataNode* dim_node = nullptr;
  if (!CheckMainAttributeCell(cells[0].get(), "first", "dim", &dim_node)) {
    return false;
  }
  const std::vector<int>* dim = IntVector(*dim_node);
  if (dim == nullptr || dim->size() != 1) {
    std::cout << kMainAttr
              << "first Attribute's Object has unexpected format. Aborting."
              << std::endl;
    return false;
  }
  const int num_genes = (*dim)[0];

  const RDataNode* dimnames_node = nullptr;
  if (!CheckMainAttributeCell(cells[1].get(), "second", "dimnames",
                              &dimnames_node)) {
    return false;
  }
  const std::vector<std::unique_ptr<RDataNode>>* dimnames =
      List(*dimnames_node);
  if (dimnames == nullptr || dimnames->size() != 1) {
    std::cout << kMainAttr
              << "2nd Attribute's Object has unexpected format. Aborting."
              << std::endl;
    return false;
  }
  const RDataNode* names_node = (*dimnames)[0].get();
  if (!IsPlainNode(names_node)) {
    std::cout << kMainAttr
              << "second Attribute's list has unexpected format. Aborting."
              << std::endl;
    return false;
  }
  const std::vector<std::string>* names = StringVector(*names_node);
  if (names == nullptr || num_genes < 0 ||
      names->size() != static_cast<size_t>(num_genes)) {
    std::cout << kMainAttr
              << "2nd Attribute's list of genes has wrong size. Aborting."
              << std::endl;
    return false;
  }

  const RDataNode* family_node = nullptr;
  if (!CheckMainAttributeCell(cells[2].get(), "third", "family",
                              &family_node) ||
      !CheckMainAttributeText(*family_node, "third", "third", "gaussian")) {
    return false;
  }
  const RDataNode* class_node = nullptr;
  if (!CheckMainAttributeCell(cells[3].get(), "fourth", "class", &class_node) ||
      !CheckMainAttributeText(*class_node, "fourth", "4th", "seqMeta")) {
    return false;
  }
  gene_names->insert(gene_names->end(), names->begin(), names->end());
  return true;
}

bool ParseSeqMetaRDataGene(const std::string& gene_name,
                           const RDataNode* gene_node, int* n,
                           int* num_variants, double* sey, GeneMap* genes,
                           SnpInfoMap* snp_info, CovarianceMap* covariances) {
  if (!IsNodeWithAttributes(gene_node)) {
    std::cout << kP << "item has unexpected format. Aborting." << std::endl;
    return false;
  }
  const RDataNode* attr = gene_node->attr_.get();
  if (!IsPlainNode(attr)) {
    std::cout << kP << "item has unexpected Attribute. Aborting." << std::endl;
    return false;
  }
  if (!IsPairListOfSize(*attr->obj_, 1)) {
    std::cout << kP << "item has unexpected Attribute Object. Aborting."
              << std::endl;
    return false;
  }
  const RDataPairList* cell = Cells(*attr->obj_)[0].get();
  if (!IsCompleteCell(cell)) {
    std::cout << kP << "item has unexpected Attribute Object format. "
              << "Aborting." << std::endl;
    return false;
  }
  if (*cell->tag_ != "names") {
    std::cout << kP << "item's Attribute tag is unexpected. Expected 'names', "
              << "found '" << *cell->tag_ << "'. Aborting." << std::endl;
    return false;
  }
  if (!IsPlainNode(cell->value_.get())) {
    std::cout << kP << "item has unexpected Attribute Object Node format. "
              << "Aborting." << std::endl;
    return false;
  }
  const std::vector<std::string>* names = StringVector(*cell->value_);
  if (names == nullptr || names->size() != 5) {
    std::cout << kP << "item's Attribute vector has wrong size. Aborting."
              << std::endl;
    return false;
  }
  static const std::vector<std::string> kElementNames = {"scores", "cov", "n",
                                                         "maf", "sey"};
  if (*names != kElementNames) {
    std::cout << kP << "item's Attribute vector has unexpected names: ["
              << StringUtils::Join(*names, ", ") << "]. Aborting." << std::endl;
    return false;
  }
  const std::vector<std::unique_ptr<RDataNode>>* elements = List(*gene_node);
  if (elements == nullptr) {
    std::cout << kP << "item's Object is not a list. Expected 5 dimension "
              << "([scores, cov, n, maf, sey]). Aborting." << std::endl;
    return false;
  }
  if (elements->size() != 5) {
    std::cout << kP << "item's Object has wrong size. Expected 5 dimension "
              << "([scores, cov, n, maf, sey]), but found " << elements->size()
              << ". Aborting." << std::endl;
    return false;
  }
  const char* failed = nullptr;
  if (!ParseSeqMetaRDataGeneScores(num_variants, (*elements)[0].get(),
                                   gene_name, genes, snp_info)) {
    failed = "ParseSeqMetaRDataGeneScores";
  } else if (!ParseSeqMetaRDataGeneCovariance((*elements)[1].get(), gene_name,
                                              *genes, covariances)) {
    failed = "ParseSeqMetaRDataGeneCovariance";
  } else if (!ParseSeqMetaRDataGeneN((*elements)[2].get(), n)) {
    failed = "ParseSeqMetaRDataGeneN";
  } else if (!ParseSeqMetaRDataGeneMaf((*elements)[3].get(), gene_name, *genes,
                                       snp_info)) {
    failed = "ParseSeqMetaRDataGeneMaf";
  } else if (!ParseSeqMetaRDataGeneSey((*elements)[4].get(), sey)) {
    failed = "ParseSeqMetaRDataGeneSey";
  }
  if (failed != nullptr) {
    std::cout << "ERROR in parsing SeqMeta RData object::" << failed
              << " for gene '" << gene_name << "'. Aborting." << std::endl;
    return false;
  }
  return true;
}

bool ParseSeqMetaRDataGeneScores(int* num_variants,
                                 const RDataNode* scores_node,
                                 const std::string& gene_name, GeneMap* genes,
                                 SnpInfoMap* snp_info) {
  if (genes->count(gene_name) > 0) {
    std::cout << kP << "Already have processed gene '" << gene_name
              << "'. Aborting." << std::endl;
    return false;
  }
  if (!IsNodeWithAttributes(scores_node)) {
    std::cout << kP << "Node has bad format. Aborting." << std::endl;
    return false;
  }
  const NamesMessages kMessages = {
      "Attr has bad format. Aborting.",
      "Attr is not a list with 1 element. Aborting.",
      "Attribute List has bad format. Aborting.",
      "Attribute Tag is '",
      "' (expected 'names'). Aborting.",
      "Attribute List's object has bad format. Aborting.",
  };
  const RDataNode* names_node = NamesAttribute(*scores_node, kMessages);
  if (names_node == nullptr) return false;
  const std::vector<std::string>* names = StringVector(*names_node);
  if (names == nullptr) {
    std::cout << kP << "Expected a String vector of attribute names. "
              << "Aborting." << std::endl;
    return false;
  }
  *num_variants += static_cast<int>(names->size());
  const std::vector<double>* scores = RealVector(*scores_node);
  if (scores == nullptr || scores->size() != names->size()) {
    std::cout << kP << "Scores Object has bad format. Aborting." << std::endl;
    return false;
  }
  std::vector<Position>& positions = (*genes)[gene_name];
  auto previous = snp_info->end();
  for (size_t k = 0; k < names->size(); ++k) {
    const std::string& name = (*names)[k];
    Position position;
    if (!ParsePosition(name, &position)) {
      std::cout << kP << "Position '" << name << "' (in gene '" << gene_name
                << "') cannot be parsed as a Position. Aborting." << std::endl;
      return false;
    }
    positions.push_back(position);
    const double score = (*scores)[k];
    auto found = LowerBoundAfter(snp_info, previous, position);
    if (found == snp_info->end() || found->first != position) {
      SnpInfo info;
      info.score = score;
      previous = snp_info->emplace_hint(found, position, info);
    } else if (std::memcmp(&found->second.score, &score, sizeof(score)) == 0) {
      previous = found;
    } else {
      std::cout << kP << "Position '" << name
                << "' has different score for gene '" << gene_name
                << "than when it was previously seen (" << score << " now vs. "
                << found->second.score << "before). Aborting." << std::endl;
      return false;
    }
  }
  return true;
}

bool ParseSeqMetaRDataGeneCovariance(const RDataNode* cov_node,
                                     const std::string& gene_name,
                                     const GeneMap& genes,
                                     CovarianceMap* covariances) {
  if (!IsPlainNode(cov_node)) {
    std::cout << kP << "Node has bad format. Aborting." << std::endl;
    return false;
  }
  if (!ExpectObjectType(SEXPTYPE_CLASS, *cov_node->obj_) ||
      cov_node->obj_->class_node_->obj_ == nullptr) {
    std::cout << kP << "Expected a Class Object for the first Covariance "
              << "block. Aborting." << std::endl;
    return false;
  }
  const RDataObject& slots_obj = *cov_node->obj_->class_node_->obj_;
  if (!IsPairListOfSize(slots_obj, 8)) {
    std::cout << kP << "Object's list does not have the expected 8 elements. "
              << "Aborting." << std::endl;
    return false;
  }
  const auto& slots = Cells(slots_obj);

  // Slot 1: row indices.
  const RDataNode* node = nullptr;
  if (!CheckSlotCell(slots[0].get(), 0, "i", &node)) return false;
  const std::vector<int>* i = IntVector(*node);
  if (i == nullptr) {
    std::cout << kSlot << "first item's object is not an integer vector. "
              << "Aborting." << std::endl;
    return false;
  }

  // Slot 2: column pointers.
  if (!CheckSlotCell(slots[1].get(), 1, "p", &node)) return false;
  const std::vector<int>* p = IntVector(*node);
  if (p == nullptr) {
    std::cout << kSlot << "second item's object is not an integer vector. "
              << "Aborting." << std::endl;
    return false;
  }

  // Slot 3: dimensions, which fix how long p must be.
  if (!CheckSlotCell(slots[2].get(), 2, "Dim", &node)) return false;
  const std::vector<int>* dim = IntVector(*node);
  if (dim == nullptr || dim->size() != 2) {
    std::cout << kSlot << "third item's object is not an integer vector of "
              << "size 2. Aborting." << std::endl;
    return false;
  }
  if ((*dim)[0] != (*dim)[1]) {
    std::cout << kP << "Non-square Matrix has dimensions: (" << (*dim)[0]
              << ", " << (*dim)[1] << "). Aborting." << std::endl;
    return false;
  }
  const int m = (*dim)[0];
  if (m < 0) {
    std::cout << kP << "Matrix has negative dimensions: (" << m << ", " << m
              << "). Aborting." << std::endl;
    return false;
  }
  const size_t num_cols = static_cast<size_t>(m);
  if (p->size() != num_cols + 1) {
    std::cout << kP << "Expected p to have (num_cols + 1) elements, but "
              << "num_cols is " << m << " and size p is " << p->size()
              << ". Aborting." << std::endl;
    return false;
  }
  if (!CheckColumnPointers(*p)) return false;

  // Slot 4: row and column names, both the gene's variants in scores order.
  if (!CheckSlotCell(slots[3].get(), 3, "Dimnames", &node)) return false;
  const std::vector<std::unique_ptr<RDataNode>>* dimnames = List(*node);
  if (dimnames == nullptr || dimnames->size() != 2) {
    std::cout << kSlot << "fourth item's object is not a list of size 2. "
              << "Aborting." << std::endl;
    return false;
  }
  if (!IsPlainNode((*dimnames)[0].get())) {
    std::cout << kSlot << "fourth item's rownames_node has wrong format. "
              << "Aborting." << std::endl;
    return false;
  }
  const std::vector<std::string>* row_names = StringVector(*(*dimnames)[0]);
  if (row_names == nullptr || row_names->size() != num_cols) {
    std::cout << kSlot << "fourth item's rownames_obj is not a string vector "
              << "of length " << m << ". Aborting." << std::endl;
    return false;
  }
  if (!IsPlainNode((*dimnames)[1].get())) {
    std::cout << kSlot << "fourth item's colnames_node has wrong format. "
              << "Aborting." << std::endl;
    return false;
  }
  const std::vector<std::string>* col_names = StringVector(*(*dimnames)[1]);
  if (col_names == nullptr || col_names->size() != num_cols) {
    std::cout << kSlot << "fourth item's colnames_obj is not a string vector "
              << "of length " << m << ". Aborting." << std::endl;
    return false;
  }
  if (*row_names != *col_names) {
    std::cout << kP << "Rownames don't match colnames:\n\t["
              << StringUtils::Join(*row_names, ", ") << "]\n\t["
              << StringUtils::Join(*col_names, ", ") << "]\nAborting."
              << std::endl;
    return false;
  }
  std::vector<Position> row_positions(num_cols);
  for (size_t r = 0; r < num_cols; ++r) {
    if (!ParsePosition((*row_names)[r], &row_positions[r])) {
      std::cout << kP << "Unable to parse rowname '" << (*row_names)[r]
                << "' as a Position. Aborting." << std::endl;
      return false;
    }
  }
  const auto gene = genes.find(gene_name);
  if (gene == genes.end()) {
    std::cout << kP << "Found unexpected new gene '" << gene_name
              << "'. Aborting." << std::endl;
    return false;
  }
  const std::vector<Position>& positions = gene->second;
  if (positions.size() != num_cols) {
    std::cout << kP << "Found " << m << " positions for gene '" << gene_name
              << "', but earlier only found " << positions.size()
              << " positions. Aborting." << std::endl;
    return false;
  }
  for (size_t r = 0; r < num_cols; ++r) {
    if (row_positions[r] != positions[r]) {
      std::cout << kP << "Found unexpected new position "
                << PrintPosition(row_positions[r]) << " in gene '" << gene_name
                << "'. Aborting." << std::endl;
      return false;
    }
  }

  // Slot 5: the stored values, as many as p says.
  if (!CheckSlotCell(slots[4].get(), 4, "x", &node)) return false;
  const std::vector<double>* x = RealVector(*node);
  const int num_values = p->back();
  if (x == nullptr || x->size() != static_cast<size_t>(num_values)) {
    std::cout << kSlot << "fifth item's object is not a real vector of size "
              << num_values << ". Aborting." << std::endl;
    return false;
  }
  if (i->size() != x->size()) {
    std::cout << kP << "Expected i to have as many elements as x (" << x->size()
              << "), but found " << i->size() << ". Aborting." << std::endl;
    return false;
  }

  // Slot 6: only the upper triangle may be stored.
  if (!CheckSlotCell(slots[5].get(), 5, "uplo", &node)) return false;
  const std::vector<std::string>* uplo = StringVector(*node);
  if (uplo == nullptr || uplo->size() != 1) {
    std::cout << kSlot << "sixth item's object is not a String vector of "
              << "size 1. Aborting." << std::endl;
    return false;
  }
  if ((*uplo)[0] != "U") {
    std::cout << kP << "Expected uplo type 'U', but found '" << (*uplo)[0]
              << "'. Aborting." << std::endl;
    return false;
  }

  // Slot 7: cached factorizations; their value does not matter.
  if (!CheckSlotCell(slots[6].get(), 6, "factors", &node)) return false;

  // Slot 8: the class, Matrix's dsCMatrix.
  if (!CheckSlotCell(slots[7].get(), 7, "class", &node) ||
      !CheckDsCMatrixClass(node)) {
    return false;
  }

  if (!CheckRowIndices(*i, *p, gene_name)) return false;

  // Every cell of the upper triangle gets a value: the stored one, or 0.0
  // where the matrix stores none. Matrix never stores explicit zeros, and
  // seqMeta keeps monomorphic variants as zero rows, so the zeros carry
  // information that writers of other formats need. The triangle is laid out
  // row by row, the order its cells go into the map: cell (r, c) at
  // RowStart(r) + c - r.
  const auto row_start = [num_cols](size_t r) {
    return r * (2 * num_cols - r + 1) / 2;
  };
  std::vector<double> triangle(num_cols * (num_cols + 1) / 2, 0.0);
  // The stored cells come column by column; the columns are taken in bands,
  // each with a cursor moving down its rows, so that filling a band row by
  // row writes neighbouring cells.
  constexpr size_t kBand = 64;
  size_t cursors[kBand];
  for (size_t band = 0; band < num_cols; band += kBand) {
    const size_t band_end = std::min(num_cols, band + kBand);
    for (size_t c = band; c < band_end; ++c) {
      cursors[c - band] = static_cast<size_t>((*p)[c]);
    }
    for (size_t r = 0; r < band_end; ++r) {
      double* const row = triangle.data() + row_start(r) - r;
      for (size_t c = std::max(r, band); c < band_end; ++c) {
        size_t& k = cursors[c - band];
        if (k < static_cast<size_t>((*p)[c + 1]) &&
            static_cast<size_t>((*i)[k]) == r) {
          row[c] = (*x)[k];
          ++k;
        }
      }
    }
  }
  const auto value_at = [&](size_t r, size_t c) {
    return triangle[row_start(r) + c - r];
  };
  // A gene that lists a variant twice names some pairs in several cells;
  // those go in column by column, the order the checks are defined in.
  bool repeated = false;
  if (std::adjacent_find(positions.begin(), positions.end(),
                         [](const Position& a, const Position& b) {
                           return !(a < b);
                         }) != positions.end()) {
    std::vector<Position> sorted(positions);
    std::sort(sorted.begin(), sorted.end());
    repeated = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
  }
  if (repeated) {
    for (size_t c = 0; c < num_cols; ++c) {
      for (size_t r = 0; r <= c; ++r) {
        if (!RecordCovariance(positions[r], positions[c], value_at(r, c),
                              gene_name, covariances)) {
          return false;
        }
      }
    }
    return true;
  }
  // Otherwise cells go into the map row by row, the order of its keys when
  // the gene lists its variants by position, so each insertion is an
  // append. A pair another gene stored with a different value is reported
  // as the walk column by column would meet it first: the conflict with
  // the lowest column-by-column index c(c+1)/2 + r.
  const size_t no_conflict = triangle.size();
  size_t first_conflict = no_conflict;
  size_t conflict_r = 0;
  size_t conflict_c = 0;
  const double* cell = triangle.data();
  for (size_t r = 0; r < num_cols; ++r) {
    for (size_t c = r; c < num_cols; ++c, ++cell) {
      const auto stored =
          covariances->Insert(positions[r], positions[c], *cell, num_cols - r);
      const size_t column_order = c * (c + 1) / 2 + r;
      if (!stored.second && *stored.first != *cell &&
          column_order < first_conflict) {
        first_conflict = column_order;
        conflict_r = r;
        conflict_c = c;
      }
    }
  }
  if (first_conflict == no_conflict) return true;
  return RecordCovariance(positions[conflict_r], positions[conflict_c],
                          value_at(conflict_r, conflict_c), gene_name,
                          covariances);
}

bool ParseSeqMetaRDataGeneN(const RDataNode* n_node, int* n) {
  if (!IsPlainNode(n_node)) {
    std::cout << kP << "node has bad format. Aborting." << std::endl;
    return false;
  }
  const std::vector<int>* value = IntVector(*n_node);
  if (value == nullptr || value->size() != 1) {
    std::cout << kP << "bad object. Aborting." << std::endl;
    return false;
  }
  if (*n == -1) {
    *n = (*value)[0];
  } else if (*n != (*value)[0]) {
    std::cout << kP << "Previous value for n (" << *n
              << ") does not match current value (" << (*value)[0]
              << "). Aborting." << std::endl;
    return false;
  }
  return true;
}

bool ParseSeqMetaRDataGeneMaf(const RDataNode* maf_node,
                              const std::string& gene_name,
                              const GeneMap& genes, SnpInfoMap* snp_info) {
  const auto gene = genes.find(gene_name);
  if (gene == genes.end()) {
    std::cout << kP << "Found unexpected new gene '" << gene_name
              << "'. Aborting." << std::endl;
    return false;
  }
  const std::vector<Position>& positions = gene->second;
  if (!IsNodeWithAttributes(maf_node)) {
    std::cout << kP << "bad node format.Aborting." << std::endl;
    return false;
  }
  const NamesMessages kMessages = {
      "Bad Attribute format. Aborting.",
      "Attribute should be a list with one object. Aborting.",
      "Bad Attribute list format. Aborting.",
      "Expected Attribute's Tag to be 'names', but found '",
      "'. Aborting.",
      "Bad Attribute format in list's object. Aborting.",
  };
  const RDataNode* names_node = NamesAttribute(*maf_node, kMessages);
  if (names_node == nullptr) return false;
  const std::vector<std::string>* names = StringVector(*names_node);
  if (names == nullptr || names->size() != positions.size()) {
    std::cout << kP << "Expected Attribute 'names' to be a vector with "
              << positions.size() << "elements. Aborting." << std::endl;
    return false;
  }
  const std::vector<double>* mafs = RealVector(*maf_node);
  if (mafs == nullptr || mafs->size() != names->size()) {
    std::cout << kP << "Expected MAF object to be a real vector of length "
              << names->size() << ". Aborting." << std::endl;
    return false;
  }
  auto previous = snp_info->end();
  for (size_t k = 0; k < names->size(); ++k) {
    const std::string& name = (*names)[k];
    Position position;
    if (!ParsePosition(name, &position)) {
      std::cout << kP << "Unable to parse name '" << name
                << "' as a Position. Aborting." << std::endl;
      return false;
    }
    if (position != positions[k]) {
      std::cout << kP << "Found unexpected new position " << position.chr << ":"
                << position.pos << " in gene '" << gene_name << "'. Aborting."
                << std::endl;
      return false;
    }
    const auto found = LowerBoundAfter(snp_info, previous, position);
    if (found == snp_info->end() || found->first != position) {
      std::cout << kP << "No data (score) found for Position " << position.chr
                << ":" << position.pos << ". Aborting." << std::endl;
      return false;
    }
    previous = found;
    const double maf = (*mafs)[k];
    if (FloatEq(found->second.maf, -1.0)) found->second.maf = maf;
    if (!FloatEq(found->second.maf, maf)) {
      std::cout << kP << "MAF for Position: " << name
                << " does not match previous value (" << found->second.maf
                << " vs. " << maf << "). Aborting." << std::endl;
      return false;
    }
  }
  return true;
}

bool ParseSeqMetaRDataGeneSey(const RDataNode* sey_node, double* sey) {
  if (!IsPlainNode(sey_node)) {
    std::cout << kP << "node has bad format. Aborting." << std::endl;
    return false;
  }
  const std::vector<double>* value = RealVector(*sey_node);
  if (value == nullptr || value->size() != 1) {
    std::cout << kP << "bad object. Aborting." << std::endl;
    return false;
  }
  if (FloatEq(*sey, -1.0)) {
    *sey = (*value)[0];
  } else if (!FloatEq(*sey, (*value)[0])) {
    std::cout << kP << "Previous value for sey (" << *sey
              << ") does not match current value (" << (*value)[0]
              << "). Aborting." << std::endl;
    return false;
  }
  return true;
}

}  // namespace corvane
