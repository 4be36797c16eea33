// Writer of a study in RareMetalWorker's output form: a score file with one
// row per variant and a covariance file with one row per variant holding its
// covariances with the variants of its sliding window; and the study lists
// that RAREMETAL reads.

#ifndef CORVANE_FORMATS_RAREMETAL_RAREMETAL_WRITER_H_
#define CORVANE_FORMATS_RAREMETAL_RAREMETAL_WRITER_H_

#include <set>
#include <string>

#include "core/covariance_source.h"
#include "core/records.h"

namespace corvane {

// Alleles written for a record whose allele string is empty.
constexpr char kDummyRefAllele[] = "A";
constexpr char kDummyAltAllele[] = "T";

// How a study's statistics are scaled as they are written.
struct RareMetalScaling {
  int num_samples = 0;
  double rescale = 1.0;
  double cov_factor = 1.0;
  double score_factor = 1.0;
};

// The study a RAREMETAL score and covariance file are written from. All
// four maps must outlive the writing. Chromosomes are written in
// `chr_style` ("chrX" or "X"), in the data rows and in messages. With
// `gene_covariances` (and the `genes` it serves) the covariances are taken
// from it instead, a run of rows at a time: those of every gene holding
// one of the rows' variants.
struct RareMetalStudy {
  const WindowMap& windows;
  const std::set<Position>& snps_to_skip;
  const SnpInfoMap& snp_info;
  const CovarianceMap& covariances;
  ChromosomeStyle chr_style = ChromosomeStyle::kPlain;
  const GeneMap* genes = nullptr;
  const GeneCovarianceSource* gene_covariances = nullptr;
};

// Writes `score_file` and `cov_file` (replacing them) in the RAREMETAL 4.13.5
// layout for every record of `snp_info` not in `snps_to_skip`, in position
// order. Scores are multiplied by `score_factor` and divided by `rescale`;
// covariances are multiplied by `cov_factor` and divided by `rescale`
// squared, and those of the covariance file also by `num_samples`. Each
// row's markers are the positions of `windows` from the variant through the
// last position of its window, less those in `snps_to_skip`; a pair without a
// stored covariance is written as 0. Counts, frequencies, call rate,
// Hardy-Weinberg p-value, effect size and p-value missing from a record are
// derived from what it holds.
// Prints one ERROR line and returns false when a file cannot be opened or
// written, a variant has no self-covariance or no window, or a pair is stored
// with two different covariances; the files then keep what was written, the
// failing row as far as it got.
bool PrintToRareMetal(const RareMetalScaling& scaling,
                      const RareMetalStudy& study,
                      const std::string& score_file,
                      const std::string& cov_file);

// Appends a study section naming `score_file` to `score_list` and one naming
// `cov_file` to `cov_list`, creating the lists when absent. Prints one ERROR
// line and returns false when a list cannot be opened or written.
bool AddFilesToList(const std::string& score_list, const std::string& cov_list,
                    const std::string& score_file, const std::string& cov_file);

}  // namespace corvane

#endif  // CORVANE_FORMATS_RAREMETAL_RAREMETAL_WRITER_H_
