#include "formats/seqmeta/seqmeta_reader.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/string_utils.h"
#include "formats/seqmeta/r_object.h"
#include "formats/seqmeta/seqmeta_covariance.h"

namespace corvane {

using math_utils::FloatEq;
using string_utils::StringUtils;

namespace {

const char kP[] = "ERROR in parsing SeqMeta RData object: ";
const char kMainAttr[] =
    "ERROR in parsing SeqMeta RData object: Main Attribute's ";

// The elements of a gene, in the order they are read.
const char* const kElementNames[] = {"scores", "cov", "n", "maf", "sey"};
enum Element { kScores, kCov, kN, kMaf, kSey, kNumElements };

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

bool IsCompleteCell(const RDataPairList* cell) {
  return cell != nullptr && cell->tag_ != nullptr && cell->value_ != nullptr;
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

std::string QuotedNames(const std::vector<std::string>& names) {
  std::vector<std::string> quoted;
  for (const std::string& name : names) quoted.push_back("'" + name + "'");
  return StringUtils::Join(quoted, ", ");
}

// State of one walk over the genes of an object.
struct GeneWalk {
  const SeqMetaOutput& out;
  std::set<std::string> seen;
  bool style_taken = false;
  // Null for a whole read.
  SeqMetaGeneCovariances* by_gene = nullptr;
};

// The root's pair list of objects, each cell named and valued, or null
// after a message.
const std::vector<std::unique_ptr<RDataPairList>>* Objects(
    const RDataNode& root) {
  if (root.tag_ != nullptr || root.attr_ != nullptr || root.obj_ == nullptr) {
    std::cout << kP << "Unexpected format for root. Aborting." << std::endl;
    return nullptr;
  }
  if (!ExpectObjectType(SEXPTYPE_PAIR_LIST, *root.obj_) ||
      root.obj_->pair_list_->empty()) {
    std::cout << kP << "Unexpected format for root's Object. Aborting."
              << std::endl;
    return nullptr;
  }
  for (const auto& cell : *root.obj_->pair_list_) {
    if (!IsCompleteCell(cell.get())) {
      std::cout << kP << "Unexpected format for main node. Aborting."
                << std::endl;
      return nullptr;
    }
  }
  return root.obj_->pair_list_.get();
}

// The object named `wanted`, which must be a seqMeta object.
const RDataPairList* NamedObject(
    const std::vector<std::unique_ptr<RDataPairList>>& cells,
    const std::string& wanted) {
  std::vector<std::string> names;
  for (const auto& cell : cells) {
    if (*cell->tag_ != wanted) {
      names.push_back(*cell->tag_);
      continue;
    }
    if (!HasClass(*cell->value_, "seqMeta")) {
      std::cout << kP << "Object '" << wanted
                << "' is not a seqMeta object. Aborting." << std::endl;
      return nullptr;
    }
    return cell.get();
  }
  std::cout << kP << "The file holds no object named '" << wanted
            << "'; its objects are: " << QuotedNames(names) << ". Aborting."
            << std::endl;
  return nullptr;
}

// The file's only object, or its only seqMeta object among several.
const RDataPairList* OnlySeqMetaObject(
    const std::vector<std::unique_ptr<RDataPairList>>& cells) {
  if (cells.size() == 1) return cells[0].get();
  std::vector<std::string> all;
  std::vector<const RDataPairList*> found;
  for (const auto& cell : cells) {
    all.push_back(*cell->tag_);
    if (HasClass(*cell->value_, "seqMeta")) found.push_back(cell.get());
  }
  if (found.size() == 1) {
    std::cout << "Reading seqMeta object '" << *found[0]->tag_
              << "', the only one of the " << cells.size()
              << " objects in the file." << std::endl;
    return found[0];
  }
  if (found.empty()) {
    std::cout << kP << "None of the " << cells.size()
              << " objects in the file (" << QuotedNames(all)
              << ") is a seqMeta object. Aborting." << std::endl;
    return nullptr;
  }
  std::vector<std::string> names;
  for (const RDataPairList* cell : found) names.push_back(*cell->tag_);
  std::cout << kP << "The file holds " << found.size() << " seqMeta objects ("
            << QuotedNames(names) << "); name the one to convert with "
            << "RDATA_OBJECT= in the script block. Aborting." << std::endl;
  return nullptr;
}

// The gene names of the main list: dimnames (prepScores), or names (an
// object made by c() of several).
const std::vector<std::string>* GeneNames(const RDataNode& main_node) {
  const RDataNode* dimnames_node = FindAttribute(main_node, "dimnames");
  if (dimnames_node == nullptr) {
    const std::vector<std::string>* names =
        StringsOf(FindAttribute(main_node, "names"));
    if (names == nullptr) {
      std::cout << kP << "Object has neither dimnames nor names naming its "
                << "genes. Aborting." << std::endl;
    }
    return names;
  }
  const RList* dimnames = ListOf(dimnames_node);
  if (dimnames == nullptr || dimnames->empty()) {
    std::cout << kMainAttr
              << "2nd Attribute's Object has unexpected format. Aborting."
              << std::endl;
    return nullptr;
  }
  const std::vector<std::string>* names = StringsOf((*dimnames)[0].get());
  if (names == nullptr) {
    std::cout << kMainAttr
              << "2nd Attribute's list of genes has wrong size. Aborting."
              << std::endl;
  }
  return names;
}

// The family: one of seqMeta's three, or none at all.
bool CheckFamily(const RDataNode& main_node, const std::string& object_name) {
  const RDataNode* family_node = FindAttribute(main_node, "family");
  if (family_node == nullptr) {
    // The object of a saveRDS() file has no name.
    const std::string object =
        object_name.empty() ? "the seqMeta object"
                            : "seqMeta object '" + object_name + "'";
    std::cout << "WARNING: " << object
              << " names no family (as prepCox leaves it); it is read as "
              << "every family is, scores and covariances being divided by "
              << "sey squared." << std::endl;
    return true;
  }
  const std::string* family = TextOf(family_node);
  if (family != nullptr &&
      (*family == "gaussian" || *family == "binomial" || *family == "cox")) {
    return true;
  }
  std::cout << kP << "family '"
            << (family == nullptr ? std::string() : *family)
            << "' is not one of gaussian, binomial and cox. Aborting."
            << std::endl;
  return false;
}

// The five elements of a gene node, found by name among its elements.
// Prints a failure to `out`.
bool GeneElements(const RDataNode* gene_node,
                  const RDataNode* elements[kNumElements], std::ostream& out) {
  if (!IsNodeWithAttributes(gene_node)) {
    out << kP << "item has unexpected format. Aborting." << std::endl;
    return false;
  }
  const std::vector<std::string>* names =
      StringsOf(FindAttribute(*gene_node, "names"));
  if (names == nullptr) {
    out << kP << "item has unexpected Attribute. Aborting." << std::endl;
    return false;
  }
  const RList* list = ListOf(gene_node);
  if (list == nullptr) {
    out << kP << "item's Object is not a list. Expected 5 dimension "
        << "([scores, cov, n, maf, sey]). Aborting." << std::endl;
    return false;
  }
  if (list->size() != names->size()) {
    out << kP << "item's Object has " << list->size() << " elements, but "
        << names->size() << " names. Aborting." << std::endl;
    return false;
  }
  for (int e = 0; e < kNumElements; ++e) {
    elements[e] = nullptr;
    for (size_t k = 0; k < names->size() && elements[e] == nullptr; ++k) {
      if ((*names)[k] == kElementNames[e]) elements[e] = (*list)[k].get();
    }
    if (elements[e] == nullptr) {
      out << kP << "item's Attribute vector has unexpected names: ["
          << StringUtils::Join(*names, ", ") << "]. Aborting." << std::endl;
      return false;
    }
  }
  return true;
}

// Adds the gene's variants that the study holds to the gene map and their
// scores to the records; a variant already there must carry the same
// score, bit for bit. Variants whose maf is below 0, and those named on
// another contig (IsOtherContigVariant), go to the dropped list.
// Fills *variants with every variant named.
bool ParseSeqMetaRDataGeneScores(const RDataNode* scores_node,
                                 const std::vector<double>* mafs,
                                 const std::string& gene_name, GeneWalk* walk,
                                 GeneVariants* variants) {
  if (!walk->seen.insert(gene_name).second) {
    std::cout << kP << "Already have processed gene '" << gene_name
              << "'. Aborting." << std::endl;
    return false;
  }
  if (!IsNodeWithAttributes(scores_node)) {
    std::cout << kP << "Node has bad format. Aborting." << std::endl;
    return false;
  }
  const std::vector<std::string>* names =
      StringsOf(FindAttribute(*scores_node, "names"));
  if (names == nullptr) {
    std::cout << kP << "Expected a String vector of attribute names. "
              << "Aborting." << std::endl;
    return false;
  }
  const std::vector<double>* scores = RealsOf(scores_node);
  if (scores == nullptr || scores->size() != names->size()) {
    std::cout << kP << "Scores Object has bad format. Aborting." << std::endl;
    return false;
  }
  if (mafs != nullptr && mafs->size() != names->size()) mafs = nullptr;
  std::vector<Position>& positions = (*walk->out.genes)[gene_name];
  SnpInfoMap* snp_info = walk->out.snp_info;
  auto previous = snp_info->end();
  variants->names = names;
  for (size_t k = 0; k < names->size(); ++k) {
    const std::string& name = (*names)[k];
    if (!walk->style_taken && walk->out.chr_style != nullptr) {
      *walk->out.chr_style = ChromosomeStyleOf(name);
      walk->style_taken = true;
    }
    Position position;
    const bool parsed = ParsePosition(name, &position);
    if (!parsed && !IsOtherContigVariant(name)) {
      std::cout << kP << "Position '" << name << "' (in gene '" << gene_name
                << "') cannot be parsed as a Position. Aborting." << std::endl;
      return false;
    }
    variants->positions.push_back(parsed ? position : Position());
    const bool absent = !parsed || (mafs != nullptr && (*mafs)[k] < 0);
    variants->absent.push_back(absent);
    if (absent) {
      ++variants->num_absent;
      if (parsed) {
        walk->out.dropped->Add(DropReason::kAbsentInSeqMeta, name, position,
                               gene_name);
      } else {
        walk->out.dropped->Add(DropReason::kOtherChromosome, name, gene_name);
      }
      continue;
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
  *walk->out.num_variants += static_cast<int>(positions.size());
  return true;
}

// Takes the gene's sample count when *n is -1; otherwise it must equal *n.
bool ParseSeqMetaRDataGeneN(const RDataNode* n_node, int* n) {
  if (!IsPlainNode(n_node)) {
    std::cout << kP << "node has bad format. Aborting." << std::endl;
    return false;
  }
  const std::vector<int>* value = IntsOf(n_node);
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

// Sets the maf of each of the gene's variants that the study holds; the
// names must list the gene's variants in order. A maf set before must
// agree within FloatEq.
bool ParseSeqMetaRDataGeneMaf(const RDataNode* maf_node,
                              const std::string& gene_name,
                              const GeneVariants& variants,
                              SnpInfoMap* snp_info) {
  if (!IsNodeWithAttributes(maf_node)) {
    std::cout << kP << "bad node format.Aborting." << std::endl;
    return false;
  }
  const std::vector<std::string>* names =
      StringsOf(FindAttribute(*maf_node, "names"));
  if (names == nullptr || names->size() != variants.positions.size()) {
    std::cout << kP << "Expected Attribute 'names' to be a vector with "
              << variants.positions.size() << "elements. Aborting."
              << std::endl;
    return false;
  }
  const std::vector<double>* mafs = RealsOf(maf_node);
  if (mafs == nullptr || mafs->size() != names->size()) {
    std::cout << kP << "Expected MAF object to be a real vector of length "
              << names->size() << ". Aborting." << std::endl;
    return false;
  }
  auto previous = snp_info->end();
  for (size_t k = 0; k < names->size(); ++k) {
    const std::string& name = (*names)[k];
    if (NamesOtherContigVariant(variants, k, name)) continue;
    Position position;
    if (!ParsePosition(name, &position)) {
      std::cout << kP << "Unable to parse name '" << name
                << "' as a Position. Aborting." << std::endl;
      return false;
    }
    if (position != variants.positions[k]) {
      std::cout << kP << "Found unexpected new position " << position.chr << ":"
                << position.pos << " in gene '" << gene_name << "'. Aborting."
                << std::endl;
      return false;
    }
    if (variants.absent[k]) continue;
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

// Takes the gene's residual standard deviation when *sey is -1; otherwise
// it must agree with *sey within FloatEq.
bool ParseSeqMetaRDataGeneSey(const RDataNode* sey_node, double* sey) {
  if (!IsPlainNode(sey_node)) {
    std::cout << kP << "node has bad format. Aborting." << std::endl;
    return false;
  }
  const std::vector<double>* value = RealsOf(sey_node);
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

// Checks and records the gene's covariance matrix: into the whole map, or,
// read by gene, into the shared map and the source.
bool ParseGeneCovariance(const RDataNode* cov_node,
                         const std::string& gene_name,
                         const GeneVariants& variants, const GeneWalk& walk) {
  if (walk.by_gene == nullptr) {
    return ParseSeqMetaRDataGeneCovariance(cov_node, gene_name, variants,
                                           walk.out.covariances);
  }
  return walk.by_gene->ParseGene(cov_node, gene_name, variants,
                                 walk.out.covariances);
}

// Reads one gene's five elements, stopping at the first failure, which it
// names. A gene none of whose variants the study holds is then dropped.
bool ParseSeqMetaRDataGene(const std::string& gene_name,
                           const RDataNode* gene_node, GeneWalk* walk) {
  const RDataNode* e[kNumElements];
  if (!GeneElements(gene_node, e, std::cout)) return false;
  const SeqMetaOutput& out = walk->out;
  GeneVariants variants;
  const char* failed = nullptr;
  if (!ParseSeqMetaRDataGeneScores(e[kScores], RealsOf(e[kMaf]), gene_name,
                                   walk, &variants)) {
    failed = "ParseSeqMetaRDataGeneScores";
  } else if (!ParseGeneCovariance(e[kCov], gene_name, variants, *walk)) {
    failed = "ParseSeqMetaRDataGeneCovariance";
  } else if (!ParseSeqMetaRDataGeneN(e[kN], out.n)) {
    failed = "ParseSeqMetaRDataGeneN";
  } else if (!ParseSeqMetaRDataGeneMaf(e[kMaf], gene_name, variants,
                                       out.snp_info)) {
    failed = "ParseSeqMetaRDataGeneMaf";
  } else if (!ParseSeqMetaRDataGeneSey(e[kSey], out.sey)) {
    failed = "ParseSeqMetaRDataGeneSey";
  }
  if (failed != nullptr) {
    std::cout << "ERROR in parsing SeqMeta RData object::" << failed
              << " for gene '" << gene_name << "'. Aborting." << std::endl;
    return false;
  }
  // A gene that lists no variant at all is kept as it always was.
  if (variants.num_absent > 0 &&
      variants.num_absent == variants.positions.size()) {
    out.genes->erase(gene_name);
    out.dropped->Add(DropReason::kEmptyGene, gene_name);
  }
  return true;
}

}  // namespace

bool ParseSeqMetaRDataMainObjectAttributes(
    const RDataNode& main_node, const std::string& object_name,
    std::vector<std::string>* gene_names) {
  if (!HasClass(main_node, "seqMeta")) {
    const std::vector<std::string>* classes =
        StringsOf(FindAttribute(main_node, "class"));
    std::cout << kMainAttr << "fourth Attribute's Object should be 'seqMeta'; "
              << "but found '"
              << (classes == nullptr ? "" : StringUtils::Join(*classes, ", "))
              << "'. Aborting." << std::endl;
    return false;
  }
  const std::vector<std::string>* names = GeneNames(main_node);
  if (names == nullptr) return false;
  const RDataNode* dim_node = FindAttribute(main_node, "dim");
  const std::vector<int>* dim = IntsOf(dim_node);
  if (dim_node != nullptr &&
      (dim == nullptr || dim->size() != 1 || (*dim)[0] < 0 ||
       static_cast<size_t>((*dim)[0]) != names->size())) {
    std::cout << kMainAttr
              << "2nd Attribute's list of genes has wrong size. Aborting."
              << std::endl;
    return false;
  }
  if (!CheckFamily(main_node, object_name)) return false;
  gene_names->insert(gene_names->end(), names->begin(), names->end());
  return true;
}

namespace {

// The object to read among the root's cells and its list of genes, named
// in *gene_names; null after a message.
const RList* ObjectGenes(const RDataNode& root, const std::string& object_name,
                         std::vector<std::string>* gene_names) {
  const auto* cells = Objects(root);
  if (cells == nullptr) return nullptr;
  const RDataPairList* chosen = object_name.empty()
                                    ? OnlySeqMetaObject(*cells)
                                    : NamedObject(*cells, object_name);
  if (chosen == nullptr) return nullptr;
  const RDataNode& main_node = *chosen->value_;
  if (!IsNodeWithAttributes(&main_node)) {
    std::cout << kP << "Unexpected format for main node's object. Aborting."
              << std::endl;
    return nullptr;
  }
  if (!ParseSeqMetaRDataMainObjectAttributes(main_node, *chosen->tag_,
                                             gene_names)) {
    return nullptr;
  }
  const RList* gene_nodes = ListOf(&main_node);
  if (gene_nodes == nullptr || gene_nodes->empty()) {
    std::cout << kP << "Unexpected format for Main Object. Aborting."
              << std::endl;
    return nullptr;
  }
  if (gene_nodes->size() != gene_names->size()) {
    std::cout << kP << "Mismatching number of genes. Expected "
              << gene_names->size() << ", but found " << gene_nodes->size()
              << ". Aborting." << std::endl;
    return nullptr;
  }
  return gene_nodes;
}

// Where a walk releases each gene's part of the tree once it is read: the
// list of the genes, and the arena the tree was read into, which gives
// back the memory of the genes released.
struct GeneRelease {
  RList* genes;
  RDataArena* arena;
};

// Reads the genes in order, stopping at the first that fails. With
// `release`, releases each gene's part of the tree once it is read.
bool ReadGenes(const std::vector<std::string>& gene_names,
               const RList& gene_nodes, GeneWalk* walk,
               const GeneRelease* release = nullptr) {
  const void* const first_gene =
      gene_nodes.empty() ? nullptr : gene_nodes.front().get();
  for (size_t g = 0; g < gene_nodes.size(); ++g) {
    if (!ParseSeqMetaRDataGene(gene_names[g], gene_nodes[g].get(), walk)) {
      std::cout << "ERROR in parsing SeqMeta RData object for child " << g
                << std::endl;
      return false;
    }
    if (release == nullptr) continue;
    (*release->genes)[g].reset();
    // The genes' parts were made in order, each gene's after its node.
    if (g + 1 < gene_nodes.size()) {
      release->arena->ReleasePartsBetween(first_gene, gene_nodes[g + 1].get());
    }
  }
  return true;
}

// The positions whose pairs two cells of the genes' matrices may hold, in
// increasing order: those named by the scores of more than one gene, and
// all of a gene whose scores name one twice. Variants the study lacks are
// counted too, which only keeps a few more pairs shared. A gene whose
// scores cannot be found is left out: the walk stops at it before reading
// its matrix. Prints nothing.
std::vector<Position> SharedPositions(const RList& gene_nodes) {
  std::ostream quiet(nullptr);
  std::vector<Position> named;
  std::vector<Position> gene;
  for (const auto& gene_node : gene_nodes) {
    const RDataNode* e[kNumElements];
    if (!GeneElements(gene_node.get(), e, quiet) ||
        !IsNodeWithAttributes(e[kScores])) {
      continue;
    }
    const std::vector<std::string>* names =
        StringsOf(FindAttribute(*e[kScores], "names"));
    if (names == nullptr) continue;
    gene.clear();
    for (const std::string& name : *names) {
      Position position;
      if (ParsePosition(name, &position)) gene.push_back(position);
    }
    named.insert(named.end(), gene.begin(), gene.end());
    if (ListsAVariantTwice(gene)) {
      // Named once more, each of the gene's variants counts as shared.
      named.insert(named.end(), gene.begin(), gene.end());
    }
  }
  return RepeatedPositions(std::move(named));
}

}  // namespace

bool ReadSeqMetaObject(const RDataNode& root, const std::string& object_name,
                       const SeqMetaOutput& out) {
  std::vector<std::string> gene_names;
  const RList* gene_nodes = ObjectGenes(root, object_name, &gene_names);
  if (gene_nodes == nullptr) return false;
  GeneWalk walk{out, {}};
  return ReadGenes(gene_names, *gene_nodes, &walk);
}

namespace {

// ReadSeqMetaObjectByGene, releasing each gene's part of the tree once it
// is read when `release` is given.
bool ReadByGene(const RDataNode& root,
                std::shared_ptr<const SpillFile> set_aside,
                const std::string& object_name, const SeqMetaOutput& out,
                std::unique_ptr<SeqMetaGeneCovariances>* source,
                RDataArena* release) {
  std::vector<std::string> gene_names;
  const RList* gene_nodes = ObjectGenes(root, object_name, &gene_names);
  if (gene_nodes == nullptr) return false;
  auto by_gene = std::make_unique<SeqMetaGeneCovariances>(
      std::move(set_aside), SharedPositions(*gene_nodes), *out.covariances);
  GeneWalk walk{out, {}};
  walk.by_gene = by_gene.get();
  // With `release`, the tree is the caller's to change: the list is part of
  // it.
  const GeneRelease genes{const_cast<RList*>(gene_nodes), release};
  if (!ReadGenes(gene_names, *gene_nodes, &walk,
                 release != nullptr ? &genes : nullptr)) {
    return false;
  }
  *source = std::move(by_gene);
  return true;
}

}  // namespace

bool ReadSeqMetaObjectByGene(const RDataNode& root,
                             std::shared_ptr<const SpillFile> set_aside,
                             const std::string& object_name,
                             const SeqMetaOutput& out,
                             std::unique_ptr<SeqMetaGeneCovariances>* source) {
  return ReadByGene(root, std::move(set_aside), object_name, out, source,
                    nullptr);
}

bool ReadSeqMetaTreeByGene(RDataTree* tree, const std::string& object_name,
                           const SeqMetaOutput& out,
                           std::unique_ptr<SeqMetaGeneCovariances>* source) {
  return ReadByGene(tree->root, std::move(tree->set_aside), object_name, out,
                    source, &tree->arena);
}

}  // namespace corvane
