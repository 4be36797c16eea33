// Reader of a RAREMETAL score file, as written by RareMetalWorker or by
// rvtests (--meta score): the sample count of its header and one per-variant
// record per data row.

#ifndef CORVANE_FORMATS_RAREMETAL_RAREMETAL_SCORE_READER_H_
#define CORVANE_FORMATS_RAREMETAL_RAREMETAL_SCORE_READER_H_

#include <set>

#include "core/dropped_variants.h"
#include "core/records.h"

namespace corvane {

// Header line that carries the number of samples: "##Samples=N".
constexpr char kRareMetalScoreFileSampleNum[] = "##Samples";
// Header line that carries the number of samples actually analysed:
// "##AnalyzedSamples=N".
constexpr char kRareMetalScoreFileAnalyzedSampleNum[] = "##AnalyzedSamples";

// Header line that carries the version of the program that wrote the file:
// "##Version=4.14.1".
constexpr char kRareMetalScoreFileVersion[] = "##Version";

// Reads the version on the "##Version=" line among the leading comment lines
// of `score_file` into *version. False when there is no such line, its value
// does not parse, or the file cannot be read; prints nothing.
bool GetRareMetalScoreFileVersion(const FileInfo& score_file,
                                  SoftwareVersion* version);

// Where a reader puts the rows a study cannot use.
struct RareMetalRowDrops {
  // Every dropped row, by reason, the variant as CHROM:POS as written.
  DroppedVariants* list = nullptr;
  // The positions of the dropped rows on 1-22, X and Y, so that their
  // covariances and their group-file entries can be left out too.
  std::set<Position>* positions = nullptr;
};

// Sets *num_samples from the header and adds one record per data row of
// `score_file` to *snp_info; *num_snps is the number of data rows. Cells
// are found by the names of the column header (CHROM, POS, REF, ALT,
// N_INFORMATIVE, ALL_AF or rvtests' AF, N_REF, N_HET, N_ALT, U_STAT,
// SQRT_V_STAT), or in a file without one at RareMetalWorker's places; of
// rvtests' "all:case:control" cells the first value is taken. The sample
// count is the "##AnalyzedSamples=" value when the header has one that
// parses to a positive number (RareMetalWorker scales its covariances by
// it), else the "##Samples=" value, which must be present and non-zero.
// A row on another sequence than 1-22, X and Y, with ALT '.', with U_STAT
// or SQRT_V_STAT missing, or with SQRT_V_STAT 0 is left out and added to
// `drops` (when given). On failure prints one ERROR line and returns false;
// records added before the failure stay. A malformed line anywhere in the
// file is reported instead of a faulty row. *chr_style, when given,
// receives the style of the first row's chromosome.
bool GetInfoFromRareMetalScoreFile(const FileInfo& score_file, int* num_samples,
                                   int* num_snps, SnpInfoMap* snp_info,
                                   const RareMetalRowDrops& drops = {},
                                   ChromosomeStyle* chr_style = nullptr);

}  // namespace corvane

#endif  // CORVANE_FORMATS_RAREMETAL_RAREMETAL_SCORE_READER_H_
