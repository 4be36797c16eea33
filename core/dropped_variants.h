// Variants (and genes) a study holds but cannot use: a missing score, a
// variant the group file names but the study lacks, a chromosome outside
// 1-22, X and Y, and the like. They are left out of the conversion, counted
// by reason and listed in one file beside the outputs, never fatal.

#ifndef CORVANE_CORE_DROPPED_VARIANTS_H_
#define CORVANE_CORE_DROPPED_VARIANTS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "core/records.h"

namespace corvane {

// Why a variant or gene was left out; the order is the order of the
// warnings.
enum class DropReason {
  kMissingScore,      // U_STAT or SQRT_V_STAT is NA
  kZeroVariance,      // the score's variance is 0
  kAbsentFromStudy,   // named by a group or allele file, not in the study
  kOtherChromosome,   // MT, unplaced or alternate contigs
  kNoAltAllele,       // ALT allele '.'
  kAbsentInSeqMeta,   // seqMeta's maf of -1: not genotyped in the study
  kEmptyGene,         // a gene left with no variants
  kNumReasons,
};

// The words of a reason in the warning and in the list file, e.g. "score
// or variance is NA".
const char* DropReasonText(DropReason reason);

struct DroppedVariant {
  std::string variant;  // as written in the file (a gene's name for kEmptyGene)
  std::string gene;     // the gene it was named in; empty when none
  DropReason reason = DropReason::kMissingScore;
  // The variant's position when it was added with one: the list then names
  // it in the style of the study's outputs when `variant` is in the other.
  Position position;
};

// Everything one study drops, in the order found.
class DroppedVariants {
 public:
  void Add(DropReason reason, const std::string& variant,
           const std::string& gene = "");
  // The same for a variant at `position`, written `variant` in the file.
  void Add(DropReason reason, const std::string& variant,
           const Position& position, const std::string& gene);
  bool empty() const { return entries_.empty(); }
  size_t Count(DropReason reason) const;
  const std::vector<DroppedVariant>& entries() const { return entries_; }

 private:
  std::vector<DroppedVariant> entries_;
  size_t counts_[static_cast<int>(DropReason::kNumReasons)] = {};
};

// Prints one warning per reason with its count, naming `list_file`, then
// writes every entry to `list_file` (a header line, then VARIANT, GENE and
// REASON separated by tabs), a variant added with its position written as
// CHR:POS in `style` unless it is written so already. Prints nothing and
// writes nothing when there is nothing dropped. False, after an ERROR line,
// when the list cannot be written.
bool ReportDroppedVariants(const DroppedVariants& dropped,
                           const std::string& list_file,
                           ChromosomeStyle style = ChromosomeStyle::kPlain);

}  // namespace corvane

#endif  // CORVANE_CORE_DROPPED_VARIANTS_H_
