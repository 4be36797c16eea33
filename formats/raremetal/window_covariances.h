// Turns RAREMETAL's sliding-window covariances into per-gene covariances,
// derives the residual-variance factor of the older RAREMETAL layout, checks
// the variants left without a self-covariance, and rescales records and
// covariances in place.

#ifndef CORVANE_FORMATS_RAREMETAL_WINDOW_COVARIANCES_H_
#define CORVANE_FORMATS_RAREMETAL_WINDOW_COVARIANCES_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/covariance_source.h"
#include "core/records.h"
#include "formats/raremetal/raremetal_covariance_reader.h"

namespace corvane {

// Sets *sigma = sqrt_v / sqrt(c * num_samples) for the first variant of
// `snp_info` (in position order) whose covariance row holds a positive
// self-covariance c. Returns false, with *sigma at -1.0, when there is none.
// Prints nothing.
bool GetSigmaFromRareMetalFiles(int num_samples,
                                const WindowCovarianceMap& window_covariances,
                                const SnpInfoMap& snp_info, double* sigma);

// The numbers that turn a window covariance c into a gene covariance:
// num_samples * factor * c * sigma / rescale^2.
struct GeneCovarianceScale {
  int num_samples = 0;
  double sigma = 1.0;
  double rescale = 1.0;
  double factor = 1.0;
};

// For every gene (in name order) and every pair of its list indices i <= j,
// adds ((P[i], P[j]), the scaled window covariance of the pair) to
// *covariances, c being 0 when no window covers the pair, unless the pair
// is already there in either order. Variants without a self-covariance go
// to *snps_to_skip. A position listed twice in a gene without a
// self-covariance prints one ERROR line and returns false; entries added
// before it stay. With `shared` (positions in increasing order), adds only
// the pairs of two of them, for a study read gene by gene.
bool ComputeCovarianceByGene(const GeneCovarianceScale& scale,
                             const GeneMap& genes,
                             const WindowCovarianceMap& window_covariances,
                             std::set<Position>* snps_to_skip,
                             CovarianceMap* covariances,
                             const std::vector<Position>* shared = nullptr);

// The gene covariances of a study read gene by gene: a gene's pairs are
// worked out from the window rows when a writer comes to the gene, rather
// than all held at once. Only the pairs of two positions in several genes
// (or twice in one) can be stored by two genes, so those come from
// `shared_cells`, which ComputeCovarianceByGene filled with the spill's
// shared positions; a pair with another position belongs to its one gene,
// in that gene's order, and is worked out from the rows `spill` set aside
// and the rows of shared positions in `window_covariances`. Every variant
// of a gene must have a self-covariance, as SanityCheckSnpsToSkip ensures.
class WindowGeneCovariances : public GeneCovarianceSource {
 public:
  // `shared_cells` must outlive the object.
  WindowGeneCovariances(const GeneCovarianceScale& scale,
                        WindowCovarianceMap window_covariances,
                        std::unique_ptr<const WindowRowSpill> spill,
                        const CovarianceMap& shared_cells);

  bool LoadPairs(const std::string& gene,
                 const std::vector<Position>& positions,
                 const PairFilter& filter, CovarianceMap* map,
                 std::string* message) const override;

  // The gene's whole matrix from the same rows: the window covariance of
  // each pair with a position in no other gene, scaled, or 0.0 when no
  // window covers it, and the pairs of two shared positions as
  // ComputeCovarianceByGene kept them. None when a shared pair cannot be
  // resolved, or a variant lacks its self-covariance: its map is loaded.
  bool LoadMatrix(const std::string& gene,
                  const std::vector<Position>& positions,
                  std::shared_ptr<const double[]>* matrix,
                  std::string* message) const override;

 private:
  // The window row of each of `positions`: that of a shared position from
  // the rows kept, that of another one that `wanted` flags read back from
  // the spill into *read_back. Fails with the ERROR line in *message when
  // the spill cannot give it back.
  bool GeneRows(const std::string& gene, const std::vector<Position>& positions,
                const std::vector<char>& shared,
                const std::vector<char>& wanted,
                std::vector<const WindowRow*>* rows,
                std::vector<WindowRow>* read_back, std::string* message) const;

  const GeneCovarianceScale scale_;
  const WindowCovarianceMap window_covariances_;
  const std::unique_ptr<const WindowRowSpill> spill_;
  const CovarianceMap& shared_cells_;
};

// A variant without a self-covariance may neither have a score record nor
// share a covariance pair. Prints one ERROR line naming the first offender
// and returns false when one does.
bool SanityCheckSnpsToSkip(const std::set<Position>& snps_to_skip,
                           const SnpInfoMap& snp_info,
                           const CovarianceMap& covariances);

// Multiplies every record's score and sqrt_v by `factor`.
void RescaleSnpInfo(const double& factor, SnpInfoMap* snp_info);

// Multiplies every covariance by `factor`.
void RescaleCovariances(const double& factor, CovarianceMap* covariances);

}  // namespace corvane

#endif  // CORVANE_FORMATS_RAREMETAL_WINDOW_COVARIANCES_H_
