// Reading one study of any input format into the common model, as the
// conversions to every target do it: the readers in their fixed order, the
// residual variance, and for RAREMETAL the regrouping of window covariances
// by gene.

#ifndef CORVANE_ENGINE_STUDY_INPUTS_H_
#define CORVANE_ENGINE_STUDY_INPUTS_H_

#include <memory>
#include <string>

#include "core/covariance_source.h"
#include "core/dropped_variants.h"
#include "core/records.h"
#include "engine/left_out_lists.h"

namespace corvane {

// One study in the common model.
struct Study {
  int num_samples = 0;
  int num_snps = 0;
  GeneMap genes;
  SnpInfoMap snp_info;
  CovarianceMap covariances;
  // When set, writers take each gene's covariances from here, and
  // `covariances` holds only the pairs several genes share.
  std::unique_ptr<GeneCovarianceSource> gene_covariances;
  // Residual variance of the study (1.0 when its format carries none).
  double sigma_sq = 1.0;
  // What the readers left out because the study cannot use it.
  DroppedVariants dropped;
  // How the study's main data file writes chromosomes, so that outputs can
  // be written the same way.
  ChromosomeStyle chr_style = ChromosomeStyle::kPlain;
};

// Name of the list of a study's dropped variants.
extern const char kDroppedVariantsFile[];  // "dropped_variants.txt"

// Warns about and lists what the study's readers dropped, in the study's
// list named kDroppedVariantsFile, which it adds to lists->written. False
// once the list cannot be written.
bool ReportStudyDrops(const Study& study, LeftOutLists* lists);

// How a study's covariances are read: all of them into the study's map, or
// only those several genes share, with each gene's own read again as it is
// written (for targets written gene by gene).
enum class CovarianceReading { kWhole, kByGene };

// The files of one RAREMETAL study and the layout they are read in. The
// score and covariance files may each be a comma-separated list, paired in
// order.
struct RareMetalInput {
  bool is_new_version = true;
  FileInfo group_file;
  FileInfo score_file;
  FileInfo cov_file;
};

// The lines a conversion prints when a step of reading RAREMETAL input fails;
// each conversion words them for its own target.
struct RareMetalInputMessages {
  std::string group_file;
  std::string score_file;
  std::string cov_file;
  std::string sigma;
  std::string gene_covariances;
};

// Reads the group, score and covariance files, derives the residual variance
// (from the files for the older layout, else 1.0) and turns the window
// covariances into per-gene covariances. With `rescale_records` the records
// are divided by the residual variance and the covariances built to match,
// so the study's scale is that of the newer layout; without it the records
// stay as read and the writer divides by `sigma_sq`. The block's rescaling
// constant is left to the writer, which applies it once. Read kByGene, the
// study keeps its window rows and gives each gene's covariances from them.
bool ReadRareMetalStudy(const RareMetalInput& input, bool rescale_records,
                        const RareMetalInputMessages& messages,
                        CovarianceReading reading, Study* study);

// A seqMeta input: the .RData or .rds file, and the object to read when
// the file holds several seqMeta objects (empty otherwise).
struct SeqMetaInput {
  std::string file;
  std::string object;
};

// How a seqMeta study is read: its covariances whole or gene by gene, and
// whether its scores and covariances are divided by its residual variance
// (sey squared), for a target whose statistics carry none.
struct SeqMetaReading {
  CovarianceReading covariances = CovarianceReading::kWhole;
  bool divide_by_sigma_sq = false;
};

// Reads the seqMeta object of an .RData or .rds file; `sey` receives the
// object's residual standard deviation and `sigma_sq` its square. Variants
// the study lacks go to study->dropped. Read gene by gene, the study keeps
// the file's tree, which its source reads the genes' matrices from.
bool ReadSeqMetaStudy(const SeqMetaInput& input, const SeqMetaReading& reading,
                      Study* study, double* sey);
// The same, read whole, the values as stored.
bool ReadSeqMetaStudy(const SeqMetaInput& input, Study* study, double* sey);

// Reads a .MInfo and .MSSD pair.
bool ReadMetaSkatStudy(const FileInfo& minfo_file, const std::string& mssd_file,
                       CovarianceReading reading, Study* study);

// Reads a MASS score file; `parse_error` is printed when its rows cannot be
// read into the model.
bool ReadMassStudy(const FileInfo& mass_file, const std::string& parse_error,
                   CovarianceReading reading, Study* study);

}  // namespace corvane

#endif  // CORVANE_ENGINE_STUDY_INPUTS_H_
