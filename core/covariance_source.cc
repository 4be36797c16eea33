#include "core/covariance_source.h"

namespace corvane {

bool LoadGeneCovariances(const GeneCovarianceSource* source,
                         const CovarianceMap& whole, const std::string& gene,
                         const std::vector<Position>& positions,
                         std::shared_ptr<const CovarianceMap>* map,
                         std::string* message) {
  if (source != nullptr) return source->Load(gene, positions, map, message);
  // An empty owner: the pointer does not keep `whole` alive.
  *map = std::shared_ptr<const CovarianceMap>(std::shared_ptr<void>(), &whole);
  return true;
}

}  // namespace corvane
