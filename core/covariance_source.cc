#include "core/covariance_source.h"

#include <algorithm>
#include <utility>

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

std::vector<Position> RepeatedPositions(std::vector<Position> positions) {
  std::sort(positions.begin(), positions.end());
  std::vector<Position> repeated;
  for (size_t k = 1; k < positions.size(); ++k) {
    if (positions[k] == positions[k - 1] &&
        (repeated.empty() || repeated.back() != positions[k])) {
      repeated.push_back(positions[k]);
    }
  }
  return repeated;
}

std::vector<char> SharedFlags(const std::vector<Position>& positions,
                              const std::vector<Position>& shared) {
  std::vector<char> flags(positions.size());
  for (size_t k = 0; k < positions.size(); ++k) {
    flags[k] = std::binary_search(shared.begin(), shared.end(), positions[k]);
  }
  return flags;
}

void AddSharedCells(const CovarianceMap& shared_cells,
                    const std::vector<Position>& positions,
                    const std::vector<char>& shared, CovarianceMap* map) {
  std::vector<Position> gene_shared;
  for (size_t k = 0; k < positions.size(); ++k) {
    if (shared[k]) gene_shared.push_back(positions[k]);
  }
  std::sort(gene_shared.begin(), gene_shared.end());
  for (const Position& a : gene_shared) {
    const CovarianceMap::Row* row = shared_cells.FindRow(a);
    if (row == nullptr) continue;
    for (const CovarianceCell& cell : *row) {
      if (std::binary_search(gene_shared.begin(), gene_shared.end(),
                             cell.second)) {
        map->Insert(a, cell.second, cell.value);
      }
    }
  }
}

}  // namespace corvane
