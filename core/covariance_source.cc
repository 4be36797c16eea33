/*
 * Gives a writer the covariances of one gene, or of a band of positions, from a source that loads
 * them on request or else from the whole study's map. LoadGene tries for a matrix first and falls
 * back to a map; Load and LoadSpan both turn their request into a PairFilter for the virtual
 * LoadPairs. Pairs of shared positions take their own path: a sorted list of such positions is
 * built, SharedFlags marks them in a gene's list, and the flags steer the copying into a matrix or
 * map. GenesByPosition turns a band into LoadSpan calls.
 */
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
  // `whole` may hold pairs of other genes too, so `gene` and `positions` play no part here, and
  // this path cannot fail.
  return true;
}

bool GeneCovarianceSource::LoadMatrix(const std::string&,
                                      const std::vector<Position>&,
                                      std::shared_ptr<const double[]>* matrix,
                                      std::string*) const {
  // A null matrix with a true result means "no matrix here", not a failure; LoadGene then goes on
  // to the map.
  matrix->reset();
  return true;
}

bool LoadGene(const GeneCovarianceSource* source, const CovarianceMap& whole,
              const std::string& gene, const std::vector<Position>& positions,
              LoadedGene* loaded, std::string* message) {
  // Clearing both keeps a reused LoadedGene from showing the previous gene's data. After success
  // exactly one of the two is set.
  loaded->map.reset();
  loaded->matrix.reset();
  if (source != nullptr &&
      !source->LoadMatrix(gene, positions, &loaded->matrix, message)) {
    return false;
  }
  return loaded->matrix != nullptr ||
         LoadGeneCovariances(source, whole, gene, positions, &loaded->map,
                             message);
}

std::vector<Position> RepeatedPositions(std::vector<Position> positions) {
  std::sort(positions.begin(), positions.end());
  std::vector<Position> repeated;
  for (size_t k = 1; k < positions.size(); ++k) {
    // Sorting puts equal positions side by side, so comparing with the last one kept is enough: 5,
    // 5, 5, 7 gives just 5.
    if (positions[k] == positions[k - 1] &&
        (repeated.empty() || repeated.back() != positions[k])) {
      repeated.push_back(positions[k]);
    }
  }
  return repeated;
}

std::vector<Position> SharedGenePositions(const GeneMap& genes) {
  std::vector<Position> named;
  std::vector<Position> sorted;
  for (const auto& gene : genes) {
    const std::vector<Position>& positions = gene.second;
    named.insert(named.end(), positions.begin(), positions.end());
    sorted.assign(positions.begin(), positions.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      // Named once more, each of the gene's variants counts as shared.
      named.insert(named.end(), sorted.begin(), sorted.end());
    }
  }
  // With positions written as numbers, a lone gene listing 3, 3, 8 leaves 8 in `named` twice, so 8
  // is returned as well as 3.
  return RepeatedPositions(std::move(named));
}

std::vector<char> SharedFlags(const std::vector<Position>& positions,
                              const std::vector<Position>& shared) {
  std::vector<char> flags(positions.size());
  for (size_t k = 0; k < positions.size(); ++k) {
    flags[k] = std::binary_search(shared.begin(), shared.end(), positions[k]);
  }
  return flags;
}

bool SetSharedPairs(const CovarianceMap& shared_cells,
                    const std::vector<Position>& positions,
                    const std::vector<char>& shared, double* matrix) {
  const size_t n = positions.size();
  std::vector<size_t> rows;
  for (size_t k = 0; k < n; ++k) {
    if (shared[k]) rows.push_back(k);
  }
  for (const size_t i : rows) {
    for (const size_t j : rows) {
      // The matrix is row-major: with n = 4 and flags set at 1 and 3, entries 5, 7, 13 and 15 are
      // written. The diagonal is included, so a shared position also needs its pair with itself.
      // On failure the entries set before it stay changed.
      if (ResolveCovariance(positions[i], positions[j], shared_cells,
                            &matrix[i * n + j]) != PairCovariance::kFound) {
        return false;
      }
    }
  }
  return true;
}

void AddSharedCells(const CovarianceMap& shared_cells,
                    const std::vector<Position>& positions,
                    const std::vector<char>& shared, const PairFilter& filter,
                    CovarianceMap* map) {
  // The shared positions the filter lets in as columns, each with whether
  // it is also a row.
  std::vector<std::pair<Position, char>> gene_shared;
  for (size_t k = 0; k < positions.size(); ++k) {
    // A wanted pair needs both positions among the columns, so others can go now. The row test
    // needs both ends and waits for the cell loop.
    if (shared[k] && filter.columns[k]) {
      gene_shared.emplace_back(positions[k], filter.rows[k]);
    }
  }
  std::sort(gene_shared.begin(), gene_shared.end());
  const auto find = [&](const Position& p) {
    const auto found = std::lower_bound(
        gene_shared.begin(), gene_shared.end(), p,
        [](const auto& entry, const Position& q) { return entry.first < q; });
    return found != gene_shared.end() && found->first == p ? &*found : nullptr;
  };
  for (const auto& [a, a_is_row] : gene_shared) {
    const CovarianceMap::Row* row = shared_cells.FindRow(a);
    if (row == nullptr) continue;
    for (const CovarianceCell& cell : *row) {
      const auto* b = find(cell.second);
      // A cell may be stored under the position that is not a row, so either end may satisfy the
      // row test.
      if (b != nullptr && (a_is_row || b->second)) {
        map->Insert(a, cell.second, cell.value);
      }
    }
  }
}

bool GeneCovarianceSource::Load(const std::string& gene,
                                const std::vector<Position>& positions,
                                std::shared_ptr<const CovarianceMap>* map,
                                std::string* message) const {
  // Filling a fresh map leaves the caller's *map untouched when the load fails.
  auto loaded = std::make_shared<CovarianceMap>();
  if (!LoadPairs(gene, positions, PairFilter::All(positions.size()),
                 loaded.get(), message)) {
    return false;
  }
  *map = std::move(loaded);
  return true;
}

bool GeneCovarianceSource::LoadSpan(const std::string& gene,
                                    const std::vector<Position>& positions,
                                    const PositionBand& band,
                                    CovarianceMap* map,
                                    std::string* message) const {
  PairFilter filter;
  for (const Position& p : positions) {
    // For a band with first 10, last 20 and last_column 30, position 15 is row and column, 25 a
    // column only, 5 and 35 neither. The pair (15, 25) is then wanted and (25, 28) is not.
    const bool from_first = !(p < band.first);
    filter.rows.push_back(from_first && !(band.last < p));
    filter.columns.push_back(from_first && !(band.last_column < p));
  }
  return LoadPairs(gene, positions, filter, map, message);
}

GenesByPosition::GenesByPosition(const GeneMap& genes) {
  // The loop variable must refer to the map's own element, because its address is kept in
  // `entries_`; a copy would leave that pointer dangling.
  for (const auto& gene : genes) {
    for (const Position& position : gene.second) {
      entries_.emplace_back(position, &gene);
    }
  }
  std::sort(entries_.begin(), entries_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
}

bool GenesByPosition::Load(const GeneCovarianceSource& source,
                           const PositionBand& band, CovarianceMap* map,
                           std::string* message) const {
  const auto before = [](const auto& entry, const Position& position) {
    return entry.first < position;
  };
  const auto begin =
      std::lower_bound(entries_.begin(), entries_.end(), band.first, before);
  std::vector<const GeneMap::value_type*> genes;
  // The scan stops at band.last, not last_column: a gene with no row in the band has no pair to
  // give.
  for (auto entry = begin;
       entry != entries_.end() && !(band.last < entry->first); ++entry) {
    genes.push_back(entry->second);
  }
  // Each gene once, in name order.
  std::sort(genes.begin(), genes.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  // A gene with three rows in the band was collected three times; the sort made those equal
  // pointers adjacent, as unique requires.
  genes.erase(std::unique(genes.begin(), genes.end()), genes.end());
  for (const GeneMap::value_type* gene : genes) {
    // A failure here leaves the pairs of the genes already loaded in *map.
    if (!source.LoadSpan(gene->first, gene->second, band, map, message)) {
      return false;
    }
  }
  return true;
}

}  // namespace corvane
