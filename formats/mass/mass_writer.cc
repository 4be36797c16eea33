#include "formats/mass/mass_writer.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <vector>

#include "core/format_defaults.h"
#include "core/gene_covariances.h"
#include "core/number_format.h"
#include "core/string_utils.h"

namespace corvane {

namespace {

using math_utils::FloatEq;
using string_utils::AppendDouble;
using string_utils::AppendInt;
using string_utils::AppendUint;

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

void WriteText(const std::string& text, std::ofstream* out) {
  out->write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Flushes and closes `out`; false when any write to it failed.
bool CloseChecked(std::ofstream* out) {
  out->flush();
  const bool written = out->good();
  out->close();
  return written && !out->fail();
}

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

  const std::string kDelimiter = kMassDefaultDelimiter;
  const double score_divisor = rescale * sigma_sq;
  const double covariance_divisor = rescale * sigma_sq * rescale;

  out << "#Samples=" << num_samples << "\n";
  // Each row is formatted into one string, then written; a row that fails
  // half-way is written as far as it got.
  std::string row;
  for (const auto& gene : genes) {
    const std::vector<Position>& positions = gene.second;
    const GeneCovariances gene_covariances(positions, covariances);
    for (size_t i = 0; i < positions.size(); ++i) {
      const Position& p = positions[i];
      // Data rows carry the chromosome's number (X as 23, Y as 24).
      row.assign(gene.first).append(kDelimiter);
      AppendInt(static_cast<int>(p.chr), &row);
      row.push_back(':');
      AppendUint(p.pos, &row);
      const auto record = snp_info.find(p);
      if (record == snp_info.end()) {
        WriteText(row, &out);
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

      row.append(kDelimiter);
      AppendDouble(maf, &row);
      row.append(kDelimiter);
      AppendDouble(mac, &row);
      for (const int32_t count : {n, hom_major, het, hom_minor}) {
        row.append(kDelimiter);
        AppendInt(count, &row);
      }
      row.append(kDelimiter);
      AppendDouble(info.score / score_divisor, &row);

      for (size_t j = 0; j < positions.size(); ++j) {
        double covariance = 0.0;
        if (!gene_covariances.Get(i, j, &covariance)) {
          WriteText(row, &out);
          std::cout << "ERROR in Printing Mass file: unable to find "
                    << "covariance for positions " << PrintPosition(p)
                    << " and " << PrintPosition(positions[j]) << std::endl;
          return false;
        }
        row.append(kDelimiter);
        AppendDouble(covariance / covariance_divisor, &row);
      }
      row.push_back('\n');
      WriteText(row, &out);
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
