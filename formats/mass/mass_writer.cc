#include "formats/mass/mass_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "core/format_defaults.h"
#include "core/string_utils.h"

namespace corvane {

namespace {

using math_utils::FloatEq;

// Size of the output buffer: covariance rows of large genes are long, and
// one big buffer keeps the number of system writes small.
constexpr size_t kOutputBufferSize = 1 << 20;

// The integer part of `value`. NaN and values outside the 32-bit range have
// no integer part there; they become the smallest 32-bit int, the value the
// reader takes for a missing integer.
int32_t TruncateToInt(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

void PrintOpenError(const std::string& file) {
  std::cout << "ERROR in trying to write file '" << file
            << "': Unable to open file. Make sure directory exists."
            << std::endl;
}

void PrintWriteError(const std::string& file) {
  std::cout << "ERROR in trying to write file '" << file
            << "': Unable to write to file. Aborting." << std::endl;
}

// Flushes and closes `out`; false when any write to it failed.
bool CloseChecked(std::ofstream* out) {
  out->flush();
  const bool written = out->good();
  out->close();
  return written && !out->fail();
}

// The covariances stored for one gene's pairs in the (row, column)
// orientation: entry i * n + j is the value of (positions[i], positions[j]).
// Gathering them row by row walks each row position's stretch of the ordered
// map once, instead of searching the whole map for every cell of a gene
// matrix that can hold millions of cells. Genes above kMaxGatheredGeneSize
// variants are not gathered (their cells would take more memory than is
// reasonable to add); Get then always refers the caller to LookupCovariance.
constexpr size_t kMaxGatheredGeneSize = 8192;

class GeneCovariances {
 public:
  GeneCovariances(const std::vector<Position>& positions,
                  const CovarianceMap& covariances)
      : n_(positions.size() <= kMaxGatheredGeneSize ? positions.size() : 0),
        values_(n_ * n_, 0.0),
        stored_(n_ * n_, 0) {
    std::vector<size_t> order(n_);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return positions[a] < positions[b];
    });
    Position lowest;
    lowest.chr = static_cast<Chromosome>(std::numeric_limits<int32_t>::min());
    for (size_t i = 0; i < n_; ++i) {
      const Position& row = positions[i];
      auto entry = covariances.lower_bound(std::make_pair(row, lowest));
      // Both the stored columns of this row and the gene's sorted positions
      // ascend, so one merge pass pairs them; a position listed twice in
      // the gene takes the same entry twice.
      size_t k = 0;
      while (k < n_ && entry != covariances.end() &&
             entry->first.first == row) {
        const Position& column = positions[order[k]];
        if (entry->first.second < column) {
          ++entry;
        } else if (column < entry->first.second) {
          ++k;
        } else {
          values_[i * n_ + order[k]] = entry->second;
          stored_[i * n_ + order[k]] = 1;
          ++k;
        }
      }
    }
  }

  // The covariance of cells (i, j) and (j, i) as LookupCovariance gives it.
  // False when neither orientation is stored or both are, with different
  // values; the caller then asks LookupCovariance, which explains.
  bool Get(size_t i, size_t j, bool same_position, double* value) const {
    if (n_ == 0) return false;
    const size_t forward = i * n_ + j;
    const size_t backward = j * n_ + i;
    if (stored_[forward]) {
      // Exact comparison, as LookupCovariance makes it: a NaN differs.
      if (!same_position && stored_[backward] &&
          !(values_[forward] == values_[backward])) {
        return false;
      }
      *value = values_[forward];
      return true;
    }
    if (same_position || !stored_[backward]) return false;
    *value = values_[backward];
    return true;
  }

 private:
  size_t n_;
  std::vector<double> values_;
  std::vector<char> stored_;
};

}  // namespace

bool PrintToMass(int num_samples, double rescale, double sigma_sq,
                 const std::string& out_file, const GeneMap& genes,
                 const SnpInfoMap& snp_info, const CovarianceMap& covariances) {
  if (FloatEq(rescale, 0.0) || FloatEq(sigma_sq, 0.0)) {
    std::cout << "ERROR: Invalid value for rescale (" << rescale
              << ") or sigma_sq (" << sigma_sq
              << "): they must be non-zero. Aborting." << std::endl;
    return false;
  }

  // The buffer must be installed before the file is opened, and outlive the
  // stream.
  std::vector<char> buffer(kOutputBufferSize);
  std::ofstream out;
  out.rdbuf()->pubsetbuf(buffer.data(), buffer.size());
  out.open(out_file, std::ios::out | std::ios::trunc);
  if (!out.is_open()) {
    PrintOpenError(out_file);
    return false;
  }

  const char* const kDelimiter = kMassDefaultDelimiter;
  const double score_divisor = rescale * sigma_sq;
  const double covariance_divisor = rescale * sigma_sq * rescale;

  out << "#Samples=" << num_samples << "\n";
  for (const auto& gene : genes) {
    const std::vector<Position>& positions = gene.second;
    const GeneCovariances gene_covariances(positions, covariances);
    for (size_t i = 0; i < positions.size(); ++i) {
      const Position& p = positions[i];
      // Data rows carry the chromosome's number (X as 23, Y as 24).
      out << gene.first << kDelimiter << static_cast<int>(p.chr) << ":"
          << p.pos;
      const auto record = snp_info.find(p);
      if (record == snp_info.end()) {
        std::cout << "ERROR in Printing Mass File: unable to find score "
                  << "information for Position " << PrintPosition(p)
                  << " on gene '" << gene.first << "'. Aborting." << std::endl;
        return false;
      }
      const SnpInfo& info = record->second;

      int32_t n = num_samples;
      if (info.n_obs >= 0) {
        n = info.n_obs;
      } else if (info.missing_rate >= 0) {
        n = TruncateToInt(std::round((1.0 - info.missing_rate) * num_samples));
      }
      const double maf =
          FloatEq(info.maf, -1.0) ? info.mac / (2.0 * n) : info.maf;
      const double mac = FloatEq(info.mac, -1.0)
                             ? n * (2.0 * info.maf)
                             : static_cast<double>(info.mac);
      // Without counts, every sample outside the minor allele count is taken
      // as homozygous for the major allele, and every minor allele as carried
      // by a heterozygote.
      const int32_t hom_major = info.n_hom_major >= 0
                                    ? info.n_hom_major
                                    : TruncateToInt(num_samples - mac);
      const int32_t het = info.n_het >= 0 ? info.n_het : TruncateToInt(mac);
      const int32_t hom_minor = info.n_hom_minor >= 0 ? info.n_hom_minor : 0;

      out << kDelimiter << maf << kDelimiter << mac << kDelimiter << n
          << kDelimiter << hom_major << kDelimiter << het << kDelimiter
          << hom_minor << kDelimiter << info.score / score_divisor;

      for (size_t j = 0; j < positions.size(); ++j) {
        const Position& q = positions[j];
        double covariance = 0.0;
        if (!gene_covariances.Get(i, j, p == q, &covariance) &&
            !LookupCovariance(p, q, covariances, &covariance)) {
          std::cout << "ERROR in Printing Mass file: unable to find "
                    << "covariance for positions " << PrintPosition(p)
                    << " and " << PrintPosition(q) << std::endl;
          return false;
        }
        out << kDelimiter << covariance / covariance_divisor;
      }
      out << "\n";
      if (!out) {
        PrintWriteError(out_file);
        return false;
      }
    }
  }

  if (!CloseChecked(&out)) {
    PrintWriteError(out_file);
    return false;
  }
  return true;
}

bool PrintMassScriptFile(const std::string& score_file,
                         const std::string& script_file) {
  std::ofstream out(script_file, std::ios::out | std::ios::app);
  if (!out.is_open()) {
    PrintOpenError(script_file);
    return false;
  }
  out << "\n"
      << "## === STUDY INFORMATION === ##\n"
      << "FILE = " << score_file << "\n"
      << "SKIP = 1\n"
      << "GENE_ID_COLUMN = 1\n"
      << "GVAR_ID_COLUMN = 2\n"
      << "MAC_COLUMN = 4\n"
      << "N_OBS_COLUMN = 5\n"
      << "SCORE_COLUMN = 9\n";
  if (!CloseChecked(&out)) {
    PrintWriteError(script_file);
    return false;
  }
  return true;
}

}  // namespace corvane
