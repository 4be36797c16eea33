// Writer of a MetaSKAT study: the text .MInfo file and the binary .MSSD file
// that MetaSKAT and the readers of this system read. Both files list the
// genes in name order, each with the variants of its list that are not in
// the skip set; a gene left with no variant is not written at all.

#ifndef CORVANE_FORMATS_METASKAT_METASKAT_WRITER_H_
#define CORVANE_FORMATS_METASKAT_METASKAT_WRITER_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/covariance_source.h"
#include "core/records.h"

namespace corvane {

// Appends to *kept every position of `positions` that is not in
// `snps_to_skip`, in order. Fails only when `kept` is absent.
bool FilterFlaggedSnpPositions(const std::vector<Position>& positions,
                               const std::set<Position>& snps_to_skip,
                               std::vector<Position>* kept);

// Writes `minfo_file`: the header lines (sample count, then the number of
// genes, rows and distinct positions actually written), the column-header
// line and one row per (gene, kept variant) with the score divided by
// `rescale` and the offset of the gene's block in the .MSSD file that
// WriteMssdFile writes from the same genes and skip set. Fails with one
// ERROR line when the file cannot be opened or written, or a kept variant
// has no record in `snp_info` (the lines written so far stay).
bool WriteMInfoFile(int num_samples, const double& rescale,
                    const std::set<Position>& snps_to_skip,
                    const GeneMap& genes, const SnpInfoMap& snp_info,
                    const std::string& minfo_file);
// Where a .MInfo file is written, and the style of its SNP IDs ("chrX:100"
// or "X:100").
struct MInfoOutput {
  std::string file;
  ChromosomeStyle chr_style = ChromosomeStyle::kPlain;
};
// The same, the SNP IDs in minfo.chr_style.
bool WriteMInfoFile(int num_samples, const double& rescale,
                    const std::set<Position>& snps_to_skip,
                    const GeneMap& genes, const SnpInfoMap& snp_info,
                    const MInfoOutput& minfo);
// The same with nothing skipped.
bool WriteMInfoFile(int num_samples, const double& rescale,
                    const GeneMap& genes, const SnpInfoMap& snp_info,
                    const std::string& minfo_file);

// The most cells (n(n+1)/2 for a gene of n variants) of a gene's packed
// matrix that MetaSKAT opens: up to version 0.60 25,000,000 (7,070
// variants), from 0.71 on 200,010,000 (20,000 variants).
constexpr uint64_t kMetaSkatOldMaxGeneCells = 25000000;
constexpr uint64_t kMetaSkatMaxGeneCells = 200010000;

// The MetaSKAT version as messages name it; an unset version is the
// default, 0.40.
std::string PrintMetaSkatVersion(const SoftwareVersion& version);

// The most cells of a gene's packed matrix that MetaSKAT `version` opens:
// kMetaSkatMaxGeneCells from 0.71 on (MetaSKAT numbers its versions with two
// digits after the point), kMetaSkatOldMaxGeneCells before, and for an
// unset version, which is the default 0.40.
uint64_t MetaSkatMaxGeneCells(const SoftwareVersion& version);

// Whether MetaSKAT `version` opens the block of a gene of n variants.
bool MetaSkatOpensGene(uint64_t n, const SoftwareVersion& version);

// Whether MetaSKAT `version` opens the block of every gene of `genes`,
// counting the variants not in `snps_to_skip`. Otherwise prints one ERROR
// line naming `mssd_file`, the first such gene by name, its size and the
// versions that open it, and returns false. Writes nothing.
bool CheckMetaSkatGeneSizes(const std::set<Position>& snps_to_skip,
                            const GeneMap& genes,
                            const SoftwareVersion& version,
                            const std::string& mssd_file);

// Writes `mssd_file`: the byte 0x11, then for every gene with a kept variant
// the checksum and the upper triangle of its covariances divided by
// `rescale` squared (0 for a pair with none). Fails with one ERROR line
// when a gene is larger than MetaSKAT `version` opens (nothing is written
// then, not even an empty file), when the file cannot be opened or written,
// or with the lookup's error and one ERROR line when a pair is stored in
// both orientations with different values (the file then keeps the blocks
// of the genes before it).
bool WriteMssdFile(const double& rescale,
                   const std::set<Position>& snps_to_skip, const GeneMap& genes,
                   const CovarianceMap& covariances,
                   const std::string& mssd_file,
                   const SoftwareVersion& version = SoftwareVersion());
// Where a .MSSD file is written, the MetaSKAT version that is to open it
// and the style of positions in its messages ("chrX:100" or "X:100").
// With `gene_covariances` each gene's covariances are taken from it, as the
// gene's block is filled, instead of from the map given.
struct MssdOutput {
  std::string file;
  SoftwareVersion version;
  ChromosomeStyle chr_style = ChromosomeStyle::kPlain;
  const GeneCovarianceSource* gene_covariances = nullptr;
};
// The same, messages naming positions in mssd.chr_style.
bool WriteMssdFile(const double& rescale,
                   const std::set<Position>& snps_to_skip, const GeneMap& genes,
                   const CovarianceMap& covariances, const MssdOutput& mssd);
// The same with nothing skipped, for the default version.
bool WriteMssdFile(const double& rescale, const GeneMap& genes,
                   const CovarianceMap& covariances,
                   const std::string& mssd_file);

}  // namespace corvane

#endif  // CORVANE_FORMATS_METASKAT_METASKAT_WRITER_H_
