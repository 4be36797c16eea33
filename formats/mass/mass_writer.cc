#include "formats/mass/mass_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/background_writer.h"
#include "core/executor.h"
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
using string_utils::FormatDouble;
using string_utils::kFormatDoubleBufferSize;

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

// What every data row needs besides its gene.
struct RowFormat {
  int num_samples;
  double score_divisor;
  double covariance_divisor;
  const SnpInfoMap& snp_info;
  const CovarianceMap& covariances;
  ChromosomeStyle chr_style;  // of positions in messages
  // When set, each gene's covariances come from here, not the map.
  const GeneCovarianceSource* gene_covariances;
};

// What the rows of one gene need.
struct GeneRowsFormat {
  const RowFormat& format;
  const std::string& gene;
  const std::vector<Position>& positions;
  const GeneCovariances& covariances;
};

enum class RowResult { kDone, kNoRecord, kNoCovariance };

// Appends the columns after the variant that come from its record: MAF,
// MAC, N, the three genotype counts and the score.
void AppendRecordColumns(const RowFormat& format, const SnpInfo& info,
                         std::string* text) {
  const int num_samples = format.num_samples;
  int32_t n = num_samples;
  if (info.n_obs >= 0) {
    n = info.n_obs;
  } else if (info.missing_rate >= 0) {
    n = TruncateToInt(std::round((1.0 - info.missing_rate) * num_samples));
  }
  const double maf = FloatEq(info.maf, -1.0) ? info.mac / (2.0 * n) : info.maf;
  const double mac = FloatEq(info.mac, -1.0) ? n * (2.0 * info.maf)
                                             : static_cast<double>(info.mac);
  // Without counts, every sample outside the minor allele count is taken as
  // homozygous for the major allele, and every minor allele as carried by a
  // heterozygote.
  const int32_t hom_major = info.n_hom_major >= 0
                                ? info.n_hom_major
                                : TruncateToInt(num_samples - mac);
  const int32_t het = info.n_het >= 0 ? info.n_het : TruncateToInt(mac);
  const int32_t hom_minor = info.n_hom_minor >= 0 ? info.n_hom_minor : 0;

  text->append(kMassDefaultDelimiter);
  AppendDouble(maf, text);
  text->append(kMassDefaultDelimiter);
  AppendDouble(mac, text);
  for (const int32_t count : {n, hom_major, het, hom_minor}) {
    text->append(kMassDefaultDelimiter);
    AppendInt(count, text);
  }
  text->append(kMassDefaultDelimiter);
  AppendDouble(info.score / format.score_divisor, text);
}

// Appends row i's covariances, each after a delimiter, and the line break.
// At the first pair without a covariance stops, leaving the cells before it
// appended, sets *column to its index and returns false.
bool AppendCovariances(const GeneRowsFormat& gene, size_t i,
                       std::vector<char>* scratch, std::string* text,
                       size_t* column) {
  // The covariances, most of the row, are formatted straight into a
  // scratch buffer with room for all of them, and appended at once.
  const size_t n = gene.positions.size();
  const size_t cell_room =
      sizeof(kMassDefaultDelimiter) - 1 + kFormatDoubleBufferSize;
  if (scratch->size() < n * cell_room) scratch->resize(n * cell_room);
  char* const cells = scratch->data();
  char* end = cells;
  for (size_t j = 0; j < n; ++j) {
    double covariance = 0.0;
    if (!gene.covariances.TryGet(i, j, &covariance)) {
      text->append(cells, static_cast<size_t>(end - cells));
      *column = j;
      return false;
    }
    for (const char* d = kMassDefaultDelimiter; *d != '\0'; ++d) *end++ = *d;
    end = FormatDouble(covariance / gene.format.covariance_divisor, end);
  }
  text->append(cells, static_cast<size_t>(end - cells));
  text->push_back('\n');
  return true;
}

// Appends row i of a gene to *text: gene, position, the record's columns
// and the row's covariances. Stops at the first thing missing, leaving the
// row as far as it got (for a missing covariance, *column is its index).
RowResult AppendRow(const GeneRowsFormat& gene, size_t i,
                    std::vector<char>* scratch, std::string* text,
                    size_t* column) {
  const Position& p = gene.positions[i];
  // Data rows carry the chromosome's number (X as 23, Y as 24).
  text->append(gene.gene).append(kMassDefaultDelimiter);
  AppendInt(static_cast<int>(p.chr), text);
  text->push_back(':');
  AppendUint(p.pos, text);
  const auto record = gene.format.snp_info.find(p);
  if (record == gene.format.snp_info.end()) return RowResult::kNoRecord;
  AppendRecordColumns(gene.format, record->second, text);
  if (!AppendCovariances(gene, i, scratch, text, column)) {
    return RowResult::kNoCovariance;
  }
  return RowResult::kDone;
}

// The lines printed for row i of a gene that cannot be completed: a pair
// stored both ways with different values is explained first.
std::string RowFailureMessage(const GeneRowsFormat& gene, size_t i,
                              RowResult result, size_t column) {
  const std::vector<Position>& positions = gene.positions;
  const ChromosomeStyle style = gene.format.chr_style;
  std::ostringstream message;
  if (result == RowResult::kNoRecord) {
    message << "ERROR in Printing Mass File: unable to find score "
            << "information for Position " << PrintPosition(positions[i], style)
            << " on gene '" << gene.gene << "'. Aborting.\n";
    return message.str();
  }
  if (gene.covariances.Conflicting(i, column)) {
    message << CovarianceConflictMessage(positions[i], positions[column]);
  }
  message << "ERROR in Printing Mass file: unable to find covariance for "
          << "positions " << PrintPosition(positions[i], style) << " and "
          << PrintPosition(positions[column], style) << "\n";
  return message.str();
}

// Rows [first_row, last_row) of one gene. A gene too large for one unit is
// cut into bands of rows, which share the gene's `covariances` (and, for a
// map, its `index` into it); a whole gene has neither.
struct GenePart {
  GeneMap::const_iterator gene;
  size_t first_row = 0;
  size_t last_row = 0;
  std::shared_ptr<const GeneIndex> index;
  LoadedGene covariances;
};

// One unit of the file: the rows of whole consecutive genes, or one band of
// a large gene's rows, in file order.
struct MassUnit {
  std::vector<GenePart> parts;
};

// A unit's text, and whether its last row is complete.
struct MassText {
  std::string text;
  bool complete = true;
};

// Appends the rows of `part` to outcome->value.text. At a row that cannot
// be completed, appends it as far as it got, marks the outcome failed with
// the row's message and returns false.
bool FormatPart(const RowFormat& format, const GenePart& part,
                std::vector<char>* scratch, Outcome<MassText>* outcome) {
  const std::vector<Position>& positions = part.gene->second;
  const GeneRows rows{part.first_row, part.last_row};
  LoadedGene loaded = part.covariances;
  const bool whole = loaded.matrix == nullptr && loaded.map == nullptr;
  if (whole &&
      !LoadGene(format.gene_covariances, format.covariances, part.gene->first,
                positions, &loaded, &outcome->messages)) {
    outcome->ok = false;
    outcome->value.complete = false;
    return false;
  }
  std::unique_ptr<const GeneCovariances> covariances;
  if (loaded.matrix != nullptr) {
    covariances = std::make_unique<const GeneCovariances>(
        positions, format.covariances, loaded.matrix);
  } else if (whole) {
    covariances =
        std::make_unique<const GeneCovariances>(positions, *loaded.map);
  } else {
    covariances = std::make_unique<const GeneCovariances>(
        positions, *loaded.map, *part.index, rows);
  }
  const GeneRowsFormat gene{format, part.gene->first, positions, *covariances};
  std::string* text = &outcome->value.text;
  // Rows of about equal length: room for all of them at once saves copying
  // the text over as it grows.
  text->reserve(text->size() +
                (rows.last - rows.first) * (positions.size() * 12 + 64));
  for (size_t i = rows.first; i < rows.last; ++i) {
    size_t column = 0;
    const RowResult result = AppendRow(gene, i, scratch, text, &column);
    if (result != RowResult::kDone) {
      outcome->ok = false;
      outcome->value.complete = false;
      outcome->messages = RowFailureMessage(gene, i, result, column);
      return false;
    }
  }
  return true;
}

// The rows of `unit`, appended to `buffer`; on failure, as far as they got,
// with the message of the row that failed.
Outcome<MassText> FormatMassUnit(const RowFormat& format, const MassUnit& unit,
                                 std::string buffer) {
  Outcome<MassText> outcome;
  outcome.value.text = std::move(buffer);
  std::vector<char> scratch;
  for (const GenePart& part : unit.parts) {
    if (!FormatPart(format, part, &scratch, &outcome)) break;
  }
  return outcome;
}

// The units of a study's genes, in file order, pulled one at a time: whole
// genes are gathered into units of about Executor::kCellsPerUnit cells, and
// a gene of more cells is cut into bands of rows of about that many, each a
// unit of its own that the executor can run beside the others.
class MassUnitSource {
 public:
  MassUnitSource(const GeneMap& genes, const RowFormat& format)
      : genes_(genes), format_(format), gene_(genes.begin()) {}

  // Fails, with the ERROR line in *message, when a large gene's
  // covariances cannot be loaded.
  Pull Next(MassUnit* unit, std::string* message) {
    size_t cells = 0;
    while (gene_ != genes_.end()) {
      const size_t n = gene_->second.size();
      if (n * n > Executor::kCellsPerUnit) {
        if (cells > 0) break;  // the band goes in a unit of its own
        unit->parts.emplace_back();
        if (!NextBand(&unit->parts.back(), message)) return Pull::kFailed;
        return Pull::kUnit;
      }
      if (cells > 0 && cells + n * n > Executor::kCellsPerUnit) break;
      unit->parts.push_back({gene_, 0, n, nullptr, {}});
      cells += n * n + 1;  // an empty gene still costs a step
      ++gene_;
    }
    return unit->parts.empty() ? Pull::kEnd : Pull::kUnit;
  }

 private:
  // Sets *band to the next band of rows of the current gene, which is too
  // large for one unit; moves on to the next gene after its last band.
  bool NextBand(GenePart* band, std::string* message) {
    const size_t n = gene_->second.size();
    if (next_row_ == 0) {
      if (!LoadGene(format_.gene_covariances, format_.covariances, gene_->first,
                    gene_->second, &loaded_, message)) {
        return false;
      }
      if (loaded_.map != nullptr) {
        index_ = std::make_shared<const GeneIndex>(gene_->second, *loaded_.map);
      }
    }
    // Bands of equal height, each of at most about kCellsPerUnit cells.
    const size_t bands =
        (n * n + Executor::kCellsPerUnit - 1) / Executor::kCellsPerUnit;
    const size_t height = (n + bands - 1) / bands;
    *band = {gene_, next_row_, std::min(n, next_row_ + height), index_,
             loaded_};
    next_row_ = band->last_row;
    if (next_row_ == n) {
      ++gene_;
      next_row_ = 0;
      index_.reset();
      loaded_ = LoadedGene();
    }
    return true;
  }

  const GeneMap& genes_;
  const RowFormat& format_;
  GeneMap::const_iterator gene_;
  size_t next_row_ = 0;
  std::shared_ptr<const GeneIndex> index_;
  LoadedGene loaded_;
};

// Writes the rows of every gene after the header, in order; false, after
// printing why, at the first row that cannot be completed or a failed
// write.
bool WriteGenes(const RowFormat& format, const GeneMap& genes,
                const std::string& out_file, BackgroundWriter* out) {
  MassUnitSource units(genes, format);
  Executor executor;
  return executor.InOrder<MassUnit, MassText>(
      [&](MassUnit* unit, std::string* message) {
        return units.Next(unit, message);
      },
      [&](MassUnit& unit) {
        return FormatMassUnit(format, unit, out->TakeBuffer());
      },
      [&](MassText&& text) {
        out->Write(std::move(text.text));
        // A row that failed has said so; a failed write shows on the
        // next complete unit, or at the close.
        if (text.complete && out->failed()) {
          PrintWriteError(out_file);
          return false;
        }
        return true;
      });
}

}  // namespace

bool PrintToMass(int num_samples, double rescale, double sigma_sq,
                 const std::string& out_file, const MassStudy& study) {
  if (FloatEq(rescale, 0.0) || FloatEq(sigma_sq, 0.0)) {
    std::cout << "ERROR: Invalid value for rescale (" << rescale
              << ") or sigma_sq (" << sigma_sq
              << "): they must be non-zero. Aborting." << std::endl;
    return false;
  }

  BackgroundWriter out(out_file, std::ios::out | std::ios::trunc);
  if (!out.is_open()) {
    PrintOpenError(out_file);
    return false;
  }

  const RowFormat format{num_samples, rescale * sigma_sq,
                         rescale * sigma_sq * rescale, study.snp_info,
                         study.covariances, study.chr_style,
                         study.gene_covariances};
  out.Write("#Samples=" + std::to_string(num_samples) + "\n");
  if (!WriteGenes(format, study.genes, out_file, &out)) return false;

  if (!out.Close()) {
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
