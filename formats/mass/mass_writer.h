// Writer of MASS score files (the layout read by mass_reader.h) and of the
// study blocks that announce each score file in a MASS script file.

#ifndef CORVANE_FORMATS_MASS_MASS_WRITER_H_
#define CORVANE_FORMATS_MASS_MASS_WRITER_H_

#include <string>

#include "core/covariance_source.h"
#include "core/records.h"

namespace corvane {

// The study a MASS score file is written from. All three maps, and
// `gene_covariances` when given, must outlive the writing. Data rows carry
// chromosome numbers whatever `chr_style`; messages name positions in it.
// With `gene_covariances` each gene's covariances are taken from it, as
// the gene is written, instead of from `covariances`.
struct MassStudy {
  const GeneMap& genes;
  const SnpInfoMap& snp_info;
  const CovarianceMap& covariances;
  ChromosomeStyle chr_style = ChromosomeStyle::kPlain;
  const GeneCovarianceSource* gene_covariances = nullptr;
};

// Writes `out_file` (replacing it): "#Samples=" and `num_samples`, then one
// tab-separated row per position of each gene, genes in name order and
// positions in list order, with the gene's full covariance matrix. Columns
// the records lack (N, MAF, MAC, genotype counts) are derived from the ones
// they hold. Scores are divided by rescale * sigma_sq and covariances by
// rescale * sigma_sq * rescale. Fails, printing one ERROR line, when rescale
// or sigma_sq is 0 (nothing is written), the file cannot be opened or
// written, or a position lacks its record or a covariance (the file is left
// as far as it was written, the failing row included as far as it got).
bool PrintToMass(int num_samples, double rescale, double sigma_sq,
                 const std::string& out_file, const MassStudy& study);

// Appends to `script_file` (creating it) the study block that tells MASS
// where `score_file` is and which of its columns hold what. Fails, printing
// one ERROR line, when the script file cannot be opened or written.
bool PrintMassScriptFile(const std::string& score_file,
                         const std::string& script_file);

}  // namespace corvane

#endif  // CORVANE_FORMATS_MASS_MASS_WRITER_H_
