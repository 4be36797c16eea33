// Reader of a RAREMETAL covariance file: per variant, its covariances with
// itself and with the variants that follow it inside a sliding window.

#ifndef CORVANE_FORMATS_RAREMETAL_RAREMETAL_COVARIANCE_READER_H_
#define CORVANE_FORMATS_RAREMETAL_RAREMETAL_COVARIANCE_READER_H_

#include <map>

#include "core/records.h"

namespace corvane {

// The current position of each covariance-file row, to the covariance of
// each neighbour listed on that row (values as read, not rescaled).
using WindowCovarianceMap = std::map<Position, std::map<Position, double>>;

// Adds one entry per data row of `cov_file` (columns by position: CHROM,
// CURRENT_POS, MARKERS_IN_WINDOW, COV_MATRICES) to *window_covariances. A
// repeated row, a repeated neighbour within a row, lists of different
// lengths or a value that does not parse fails: prints one ERROR line and
// returns false; entries added before the failure stay.
bool GetInfoFromRareMetalCovarianceFile(
    const FileInfo& cov_file, WindowCovarianceMap* window_covariances);

}  // namespace corvane

#endif  // CORVANE_FORMATS_RAREMETAL_RAREMETAL_COVARIANCE_READER_H_
