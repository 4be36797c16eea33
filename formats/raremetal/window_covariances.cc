#include "formats/raremetal/window_covariances.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace corvane {

namespace {

using WindowEntry = WindowCovarianceMap::value_type;

// The covariance of `neighbour` on the row `entry`, or nullptr when either is
// absent.
const double* FindOnRow(const WindowEntry* entry, const Position& neighbour) {
  if (entry == nullptr) return nullptr;
  return FindNeighbour(entry->first, entry->second, neighbour);
}

// The window row of each of `positions`, nullptr where the file has none.
std::vector<const WindowRow*> RowsOf(
    const WindowCovarianceMap& window_covariances,
    const std::vector<Position>& positions) {
  std::vector<const WindowRow*> rows;
  rows.reserve(positions.size());
  for (const Position& position : positions) {
    const auto row = window_covariances.find(position);
    rows.push_back(row == window_covariances.end() ? nullptr : &row->second);
  }
  return rows;
}

// The window covariance of positions[i] and positions[j] (whose rows are
// rows[i] and rows[j]), or nullptr when no window covers the pair. Each
// row lists only the variants after it in the window, so the pair is on
// the row of whichever of the two comes first.
const double* PairOnRows(const std::vector<const WindowRow*>& rows,
                         const std::vector<Position>& positions, size_t i,
                         size_t j) {
  const double* c = nullptr;
  if (rows[i] != nullptr)
    c = FindNeighbour(positions[i], *rows[i], positions[j]);
  if (c == nullptr && rows[j] != nullptr) {
    c = FindNeighbour(positions[j], *rows[j], positions[i]);
  }
  return c;
}

// A window covariance c as a gene covariance.
double Scaled(const GeneCovarianceScale& scale, double c) {
  const double n = static_cast<double>(scale.num_samples);
  return ((n * (scale.factor * c)) * scale.sigma) /
         (scale.rescale * scale.rescale);
}

void PrintSkippedSnpError(const Position& position, const char* where) {
  std::cout << "ERROR: No self-covariance found for SNP Position "
            << PrintPosition(position) << ", but it appears " << where
            << std::endl;
}

}  // namespace

bool GetSigmaFromRareMetalFiles(int num_samples,
                                const WindowCovarianceMap& window_covariances,
                                const SnpInfoMap& snp_info, double* sigma) {
  *sigma = -1.0;
  const double n = static_cast<double>(num_samples);
  for (const auto& [position, info] : snp_info) {
    const auto row = window_covariances.find(position);
    if (row == window_covariances.end()) continue;
    const double* self = FindOnRow(&*row, position);
    // A self-covariance that is not positive (or a non-positive sample
    // count) would give an infinite or NaN factor that scales every
    // covariance of the study; such a variant cannot tell the factor.
    if (self == nullptr || !(*self * n > 0.0)) continue;
    *sigma = info.sqrt_v / std::sqrt(*self * n);
    return true;
  }
  return false;
}

bool ComputeCovarianceByGene(const GeneCovarianceScale& scale,
                             const GeneMap& genes,
                             const WindowCovarianceMap& window_covariances,
                             std::set<Position>* snps_to_skip,
                             CovarianceMap* covariances,
                             const std::vector<Position>* shared) {
  // The window row of each variant of the current gene, found once per
  // variant rather than once per pair.
  std::vector<const WindowRow*> rows;
  // A pair can already be stored only when both its variants were in an
  // earlier gene (or in the map on entry), or when the gene lists a variant
  // twice; every other pair is new, and skips the two searches of the map.
  std::set<Position> seen;
  covariances->ForEachRow(
      [&seen](const Position& a, const CovarianceMap::Row& cells) {
        seen.insert(a);
        for (const CovarianceCell& cell : cells) seen.insert(cell.second);
      });
  std::vector<char> seen_before;
  std::vector<char> wanted;
  std::vector<Position> sorted;
  for (const auto& [gene_name, positions] : genes) {
    rows = RowsOf(window_covariances, positions);
    seen_before.clear();
    for (const Position& position : positions) {
      seen_before.push_back(seen.count(position) > 0);
    }
    wanted = shared == nullptr ? std::vector<char>(positions.size(), 1)
                               : SharedFlags(positions, *shared);
    sorted.assign(positions.begin(), positions.end());
    std::sort(sorted.begin(), sorted.end());
    const bool has_repeats =
        std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    for (size_t i = 0; i < positions.size(); ++i) {
      const Position& a = positions[i];
      if (!wanted[i]) {
        // Of a pair with this variant only the self-covariance matters
        // here: whether the variant has one.
        if (PairOnRows(rows, positions, i, i) == nullptr) {
          snps_to_skip->insert(a);
        }
        continue;
      }
      for (size_t j = i; j < positions.size(); ++j) {
        if (!wanted[j]) continue;
        const Position& b = positions[j];
        if (has_repeats || (seen_before[i] && seen_before[j])) {
          // A pair shared by several genes belongs to the first gene (in
          // name order) that holds it, in whichever orientation it was
          // stored.
          if (covariances->Find(a, b) != nullptr) continue;
          if (a != b && covariances->Find(b, a) != nullptr) continue;
        }

        const double* c = PairOnRows(rows, positions, i, j);
        if (c != nullptr) {
          covariances->Insert(a, b, Scaled(scale, *c), positions.size() - i);
        } else if (a == b && i != j) {
          std::cout << "ERROR in computing Covariance by gene: For gene '"
                    << gene_name
                    << "', RareMetal's Gene Grouping file lists Position "
                    << PrintPosition(a) << " multiple times. Aborting."
                    << std::endl;
          return false;
        } else if (a == b) {
          snps_to_skip->insert(a);
        } else {
          // No window covers the pair: too far apart, or on different
          // chromosomes.
          covariances->Insert(a, b, 0.0, positions.size() - i);
        }
      }
    }
    seen.insert(positions.begin(), positions.end());
  }
  return true;
}

WindowGeneCovariances::WindowGeneCovariances(
    const GeneCovarianceScale& scale, WindowCovarianceMap window_covariances,
    std::unique_ptr<const WindowRowSpill> spill,
    const CovarianceMap& shared_cells)
    : scale_(scale),
      window_covariances_(std::move(window_covariances)),
      spill_(std::move(spill)),
      shared_cells_(shared_cells) {}

bool WindowGeneCovariances::GeneRows(const std::string& gene,
                                     const std::vector<Position>& positions,
                                     const std::vector<char>& shared,
                                     const std::vector<char>& wanted,
                                     std::vector<const WindowRow*>* rows,
                                     std::vector<WindowRow>* read_back,
                                     std::string* message) const {
  *rows = RowsOf(window_covariances_, positions);
  read_back->assign(positions.size(), WindowRow());
  for (size_t k = 0; k < positions.size(); ++k) {
    if (shared[k] || !wanted[k]) continue;
    std::string error;
    if (!spill_->Read(positions[k], &(*read_back)[k], &error)) {
      *message =
          "ERROR in reading covariance info from RareMetal Covariance file: "
          "Unable to read back the covariances of gene '" +
          gene + "': " + error + " Aborting.\n";
      return false;
    }
    (*rows)[k] = &(*read_back)[k];
  }
  return true;
}

bool WindowGeneCovariances::LoadMatrix(const std::string& gene,
                                       const std::vector<Position>& positions,
                                       std::shared_ptr<const double[]>* matrix,
                                       std::string* message) const {
  matrix->reset();
  const size_t n = positions.size();
  const std::vector<char> shared = SharedFlags(positions, spill_->shared());
  std::vector<const WindowRow*> rows;
  std::vector<WindowRow> read_back;
  if (!GeneRows(gene, positions, shared, std::vector<char>(n, 1), &rows,
                &read_back, message)) {
    return false;
  }
  std::shared_ptr<double[]> values(new double[n * n]);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i; j < n; ++j) {
      if (shared[i] && shared[j]) continue;
      const double* c = PairOnRows(rows, positions, i, j);
      // A variant without its self-covariance leaves its pair out of the
      // map: no matrix can stand for that.
      if (c == nullptr && i == j) return true;
      const double value = c == nullptr ? 0.0 : Scaled(scale_, *c);
      values[i * n + j] = value;
      values[j * n + i] = value;
    }
  }
  if (SetSharedPairs(shared_cells_, positions, shared, values.get())) {
    *matrix = std::move(values);
  }
  return true;
}

bool WindowGeneCovariances::LoadPairs(const std::string& gene,
                                      const std::vector<Position>& positions,
                                      const PairFilter& filter,
                                      CovarianceMap* map,
                                      std::string* message) const {
  const std::vector<char> shared = SharedFlags(positions, spill_->shared());
  // The rows of the gene's other positions are read back.
  std::vector<const WindowRow*> rows;
  std::vector<WindowRow> read_back;
  if (!GeneRows(gene, positions, shared, filter.columns, &rows, &read_back,
                message)) {
    return false;
  }
  for (size_t i = 0; i < positions.size(); ++i) {
    if (!filter.columns[i]) continue;
    for (size_t j = i; j < positions.size(); ++j) {
      if ((shared[i] && shared[j]) || !filter.Wants(i, j)) continue;
      const double* c = PairOnRows(rows, positions, i, j);
      // A pair of positions apart, as in the whole reading; every variant
      // has its self-covariance.
      if (c == nullptr && i == j) continue;
      map->Insert(positions[i], positions[j],
                  c == nullptr ? 0.0 : Scaled(scale_, *c),
                  positions.size() - i);
    }
  }
  AddSharedCells(shared_cells_, positions, shared, filter, map);
  return true;
}

bool SanityCheckSnpsToSkip(const std::set<Position>& snps_to_skip,
                           const SnpInfoMap& snp_info,
                           const CovarianceMap& covariances) {
  if (snps_to_skip.empty()) return true;
  // Both containers are in position order, so the first skipped variant with
  // a record is the first record (in position order) that is skipped.
  for (const Position& position : snps_to_skip) {
    if (snp_info.count(position) > 0) {
      PrintSkippedSnpError(position, "in RareMetal Score file.");
      return false;
    }
  }
  for (const auto& entry : covariances) {
    const auto& [first, second] = entry.first;
    if (snps_to_skip.count(first) > 0) {
      PrintSkippedSnpError(first, "in RareMetal Covariance file.");
      return false;
    }
    if (snps_to_skip.count(second) > 0) {
      PrintSkippedSnpError(second, "in RareMetal's Covariance file.");
      return false;
    }
  }
  return true;
}

void RescaleSnpInfo(const double& factor, SnpInfoMap* snp_info) {
  for (auto& entry : *snp_info) {
    entry.second.score *= factor;
    entry.second.sqrt_v *= factor;
  }
}

void RescaleCovariances(const double& factor, CovarianceMap* covariances) {
  covariances->ForEachValue([&factor](double& value) { value *= factor; });
}

}  // namespace corvane
