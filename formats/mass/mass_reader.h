// Reader of a MASS score file: a "#Samples=N" first line, then one row per
// variant of each gene (gene, CHR:POS, MAF, MAC, N, hom-major, het,
// hom-minor, score) followed by the variant's covariances with every variant
// of the gene, so each gene's rows form a square covariance matrix.

#ifndef CORVANE_FORMATS_MASS_MASS_READER_H_
#define CORVANE_FORMATS_MASS_MASS_READER_H_

#include <map>
#include <memory>
#include <vector>

#include "core/covariance_source.h"
#include "core/dropped_variants.h"
#include "core/records.h"

namespace corvane {

// Reads the sample count from the file's first line, a comment of the form
// "#Samples=2000" (blanks around "=" and inside the number are ignored).
// Only line 1 is read. On failure prints one ERROR line and returns false.
bool GetNumSamplesFromMassFile(const FileInfo& file_info, int* num_samples);

// Where the rows of a MASS file go.
struct MassModel {
  GeneMap* genes;
  SnpInfoMap* snp_info;
  CovarianceMap* covariances;
  DroppedVariants* dropped;
};

// Reads every data row of the file into the model: *num_snps is the number of
// data rows kept, model.genes gets each gene's positions in row order,
// model.snp_info one record per distinct position (columns 3 to 9), and
// model.covariances the lower triangle, diagonal included, of each gene's
// matrix keyed (row variant, earlier-or-same column variant). A row whose
// variant lies on another contig (IsOtherContigVariant) is dropped, listed
// in model.dropped as written with its gene, and so is its column of the
// gene's covariances; a gene all of whose rows are dropped stays with no
// positions. The maps arrive empty. On failure prints
// one ERROR line (after any line of UpdateGeneCovariancesFromMassFile) and
// returns false; what was filled before the failure stays. Rows are taken
// in as they are read, but a malformed line anywhere in the file is reported
// instead of (not after) what earlier rows would print.
// *chr_style, when given, receives the style of the first row's chromosome.
bool GetInfoFromMassFile(const FileInfo& file_info, int* num_snps,
                         const MassModel& model,
                         ChromosomeStyle* chr_style = nullptr);

// Reads the file as GetInfoFromMassFile does, printing the same, but keeps
// in model.covariances only the pairs of two shared positions, the only
// pairs that several cells of the file can hold: positions named on more
// than one row, and all those of a gene that names a variant twice (found
// by a first, lighter pass over the file). The other cells are set aside in a
// temporary file, from which, on success, *source gives each gene's pairs
// with the values GetInfoFromMassFile would have kept. Fails, printing one
// ERROR line, also when the temporary file cannot be written.
// model.covariances must outlive *source.
bool GetInfoFromMassFileByGene(const FileInfo& file_info, int* num_snps,
                               const MassModel& model,
                               std::unique_ptr<GeneCovarianceSource>* source,
                               ChromosomeStyle* chr_style = nullptr);

// Adds the lower triangle of one gene's covariance matrix to *covariances:
// `positions` are the gene's variants in row order and `rows` their
// covariance rows. Fails, printing one ERROR line, when a position has no row,
// a row does not hold exactly one value per position, or a pair already
// stored (from an earlier gene) holds a value not equal by FloatEq; pairs
// added before the failure stay.
bool UpdateGeneCovariancesFromMassFile(
    const std::vector<Position>& positions,
    const std::map<Position, std::vector<double>>& rows,
    CovarianceMap* covariances);

}  // namespace corvane

#endif  // CORVANE_FORMATS_MASS_MASS_READER_H_
