/*
 * Collects what a study leaves out and reports it at the end. Add appends each entry in the order
 * found and raises the count of its reason, so the two stay in step. ReportDroppedVariants then
 * prints its warnings from the counts, in the order of the reasons, and writes the list from the
 * entries, in the order they were added.
 */
#include "core/dropped_variants.h"

#include <fstream>
#include <iostream>

namespace corvane {

const char* DropReasonText(DropReason reason) {
  switch (reason) {
    case DropReason::kMissingScore:
      return "score or variance is NA";
    case DropReason::kZeroVariance:
      return "variance is 0";
    case DropReason::kAbsentFromStudy:
      return "named by the group or allele file but absent from the study";
    case DropReason::kOtherChromosome:
      return "on a chromosome other than 1-22, X and Y";
    case DropReason::kNoAltAllele:
      return "ALT allele is '.'";
    case DropReason::kAbsentInSeqMeta:
      return "absent from the study (seqMeta maf -1)";
    case DropReason::kEmptyGene:
      return "gene left with no variants";
    // This is the number of reasons rather than a reason, so it has no words. With no default
    // case, a compiler that warns about unhandled enumerators points out a new reason left without
    // text.
    case DropReason::kNumReasons:
      break;
  }
  return "";
}

void DroppedVariants::Add(DropReason reason, const std::string& variant,
                          const std::string& gene) {
  // Nothing is merged: a variant added twice is counted and listed twice.
  entries_.push_back({variant, gene, reason, Position()});
  ++counts_[static_cast<int>(reason)];
}

void DroppedVariants::Add(DropReason reason, const std::string& variant,
                          const Position& position, const std::string& gene) {
  // The other overload does the counting, and the position is then set on the entry it has just
  // appended.
  Add(reason, variant, gene);
  entries_.back().position = position;
}

size_t DroppedVariants::Count(DropReason reason) const {
  return counts_[static_cast<int>(reason)];
}

namespace {

// The variant as the list names it: as written, unless its position is known
// and the outputs are written in the other style.
std::string ListedVariant(const DroppedVariant& entry, ChromosomeStyle style) {
  // With position 2:7, "2:7abc" stays as written in the plain style but becomes "chr2:7" in the
  // other, since it is then printed from the position alone.
  const bool restyle =
      entry.position.chr != file_reader_utils::CHROMOSOME_UNKNOWN &&
      ChromosomeStyleOf(entry.variant) != style;
  return restyle ? PrintPosition(entry.position, style) : entry.variant;
}

}  // namespace

bool ReportDroppedVariants(const DroppedVariants& dropped,
                           const std::string& list_file,
                           ChromosomeStyle style) {
  // Returns before the file is opened, so a list left by an earlier run stays as it is.
  if (dropped.empty()) return true;
  for (int r = 0; r < static_cast<int>(DropReason::kNumReasons); ++r) {
    const DropReason reason = static_cast<DropReason>(r);
    const size_t count = dropped.Count(reason);
    if (count == 0) continue;
    // Entries with this reason name genes, so the warning must not count them as variants.
    const bool gene = reason == DropReason::kEmptyGene;
    std::cout << "WARNING: Dropped " << count
              << (gene ? (count == 1 ? " gene" : " genes")
                       : (count == 1 ? " variant" : " variants"))
              << " (" << DropReasonText(reason) << "); the list is in: '"
              << list_file << "'" << std::endl;
  }
  // The warnings are out by now, so they appear even when the list cannot be written.
  std::ofstream out(list_file, std::ios::out | std::ios::trunc);
  if (!out.is_open()) {
    std::cout << "ERROR in trying to write file '" << list_file
              << "': Unable to open file. Make sure directory exists."
              << std::endl;
    return false;
  }
  out << "#VARIANT\tGENE\tREASON\n";
  for (const DroppedVariant& entry : dropped.entries()) {
    out << ListedVariant(entry, style) << "\t"
        << (entry.gene.empty() ? "." : entry.gene) << "\t"
        << DropReasonText(entry.reason) << "\n";
  }
  out.close();
  // Checked after closing, because buffered text may reach the disk only then; an earlier failed
  // write still shows here too.
  if (out.fail()) {
    std::cout << "ERROR in trying to write file '" << list_file
              << "': Unable to write to file. Aborting." << std::endl;
    return false;
  }
  return true;
}

}  // namespace corvane
