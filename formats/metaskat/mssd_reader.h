// Reader of a MetaSKAT .MSSD file: after one leading byte, one checksummed
// block per gene holding the upper triangle of the gene's covariance matrix
// as little-endian single-precision floats.

#ifndef CORVANE_FORMATS_METASKAT_MSSD_READER_H_
#define CORVANE_FORMATS_METASKAT_MSSD_READER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "core/covariance_source.h"
#include "core/records.h"
#include "formats/metaskat/minfo_reader.h"

namespace corvane {

// Most variants a gene may have: 20,000, the largest gene MetaSKAT 0.71 and
// later writes.
constexpr uint64_t kMaxMssdGeneVariants = 20000;

// Adds the covariances of every gene block named in `start_positions` (the
// offsets read from the matching .MInfo file) to *covariances, keyed by the
// pairs (position i, position j), i <= j, of the gene's list in `genes`.
// A gene's block also holds the variants the .MInfo reader dropped, at the
// rows `dropped_rows` names: the block is sized and checked with them, and
// their rows and columns are skipped. Each block is read and checked once.
// On failure (file not opened, gene unknown or above 20,000 variants,
// checksum wrong, block past the end of the file, a pair already holding a
// different value) prints one ERROR line and returns false; entries added
// before the failure stay.
bool ParseMssdFile(const std::string& mssd_file, const GeneMap& genes,
                   const StartPosMap& start_positions,
                   const DroppedRowsMap& dropped_rows,
                   CovarianceMap* covariances);

// Reads and checks the file as ParseMssdFile does, printing the same
// failures, but keeps in *shared_cells only the pairs of positions that lie
// in more than one block, the only pairs two blocks can both hold. On
// success *source reads each gene's pairs again from the file when a
// writer asks for them, with the values ParseMssdFile would have kept.
// *shared_cells must outlive *source.
bool ParseMssdFileByGene(const std::string& mssd_file, const GeneMap& genes,
                         const StartPosMap& start_positions,
                         const DroppedRowsMap& dropped_rows,
                         CovarianceMap* shared_cells,
                         std::unique_ptr<GeneCovarianceSource>* source);

}  // namespace corvane

#endif  // CORVANE_FORMATS_METASKAT_MSSD_READER_H_
