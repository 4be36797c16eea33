// Writer of a MetaSKAT study: the text .MInfo file and the binary .MSSD file
// that MetaSKAT and the readers of this system read. Both files list the
// genes in name order, each with the variants of its list that are not in
// the skip set; a gene left with no variant is not written at all.

#ifndef CORVANE_FORMATS_METASKAT_METASKAT_WRITER_H_
#define CORVANE_FORMATS_METASKAT_METASKAT_WRITER_H_

#include <set>
#include <string>
#include <vector>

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
// WriteMssdFile writes from the same genes and skip set. `num_snps` is
// accepted for the callers' sake; the counts come from the rows written.
// Fails with one ERROR line when the file cannot be opened or written, or a
// kept variant has no record in `snp_info` (the lines written so far stay).
bool WriteMInfoFile(int num_samples, int num_snps, const double& rescale,
                    const std::set<Position>& snps_to_skip,
                    const GeneMap& genes, const SnpInfoMap& snp_info,
                    const std::string& minfo_file);
// The same with nothing skipped.
bool WriteMInfoFile(int num_samples, int num_snps, const double& rescale,
                    const GeneMap& genes, const SnpInfoMap& snp_info,
                    const std::string& minfo_file);

// Writes `mssd_file`: the byte 0x11, then for every gene with a kept variant
// the checksum and the upper triangle of its covariances divided by
// `rescale` squared (0 for a pair with none). Fails with one ERROR line when
// the file cannot be opened or written, or a pair is stored in both
// orientations with different values.
bool WriteMssdFile(const double& rescale,
                   const std::set<Position>& snps_to_skip, const GeneMap& genes,
                   const CovarianceMap& covariances,
                   const std::string& mssd_file);
// The same with nothing skipped.
bool WriteMssdFile(const double& rescale, const GeneMap& genes,
                   const CovarianceMap& covariances,
                   const std::string& mssd_file);

}  // namespace corvane

#endif  // CORVANE_FORMATS_METASKAT_METASKAT_WRITER_H_
