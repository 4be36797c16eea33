#include "formats/mass/mass_writer.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/background_writer.h"
#include "core/format_defaults.h"
#include "core/gene_covariances.h"
#include "core/number_format.h"
#include "core/shared_runs.h"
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
};

enum class RowResult { kDone, kNoRecord, kNoCovariance };

// Appends row i of a gene to *text: gene, position, frequency, counts, score
// and the row's covariances. Stops at the first thing missing (for a
// missing covariance, *column is its index). `quiet` lookups print nothing
// and fail on a conflicting pair too, leaving the explaining to a second,
// reporting pass.
RowResult AppendRow(const RowFormat& format, const std::string& gene,
                    const std::vector<Position>& positions,
                    const GeneCovariances& gene_covariances, size_t i,
                    bool quiet, std::vector<char>* scratch, std::string* text,
                    size_t* column) {
  const Position& p = positions[i];
  // Data rows carry the chromosome's number (X as 23, Y as 24).
  text->append(gene).append(kMassDefaultDelimiter);
  AppendInt(static_cast<int>(p.chr), text);
  text->push_back(':');
  AppendUint(p.pos, text);
  const auto record = format.snp_info.find(p);
  if (record == format.snp_info.end()) return RowResult::kNoRecord;
  const SnpInfo& info = record->second;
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

  // The covariances, most of the row, are formatted straight into a
  // scratch buffer with room for all of them, and appended at once.
  const size_t cell_room =
      sizeof(kMassDefaultDelimiter) - 1 + kFormatDoubleBufferSize;
  const size_t room = positions.size() * cell_room;
  if (scratch->size() < room) scratch->resize(room);
  char* const cells = scratch->data();
  char* end = cells;
  for (size_t j = 0; j < positions.size(); ++j) {
    double covariance = 0.0;
    const bool found = quiet ? gene_covariances.TryGet(i, j, &covariance)
                             : gene_covariances.Get(i, j, &covariance);
    if (!found) {
      text->append(cells, static_cast<size_t>(end - cells));
      *column = j;
      return RowResult::kNoCovariance;
    }
    for (const char* d = kMassDefaultDelimiter; *d != '\0'; ++d) *end++ = *d;
    end = FormatDouble(covariance / format.covariance_divisor, end);
  }
  text->append(cells, static_cast<size_t>(end - cells));
  text->push_back('\n');
  return RowResult::kDone;
}

// Writes a gene's rows one at a time, reporting the first that cannot be
// completed; a row that fails half-way is written as far as it got.
bool WriteGeneRows(const RowFormat& format, const std::string& gene,
                   const std::vector<Position>& positions,
                   const GeneCovariances& gene_covariances,
                   const std::string& out_file, BackgroundWriter* out) {
  std::string row;
  std::vector<char> scratch;
  for (size_t i = 0; i < positions.size(); ++i) {
    row.clear();
    size_t column = 0;
    const RowResult result = AppendRow(format, gene, positions,
                                       gene_covariances, i, false, &scratch,
                                       &row, &column);
    out->Write(row);
    if (result == RowResult::kNoRecord) {
      std::cout << "ERROR in Printing Mass File: unable to find score "
                << "information for Position " << PrintPosition(positions[i])
                << " on gene '" << gene << "'. Aborting." << std::endl;
      return false;
    }
    if (result == RowResult::kNoCovariance) {
      std::cout << "ERROR in Printing Mass file: unable to find "
                << "covariance for positions " << PrintPosition(positions[i])
                << " and " << PrintPosition(positions[column]) << std::endl;
      return false;
    }
    if (out->failed()) {
      PrintWriteError(out_file);
      return false;
    }
  }
  return true;
}

// Appends rows [first, last) of a gene to *text, printing nothing; false
// when a row cannot be completed.
bool FormatRows(const RowFormat& format, const std::string& gene,
                const std::vector<Position>& positions,
                const GeneCovariances& gene_covariances, size_t first,
                size_t last, std::string* text) {
  size_t column = 0;
  std::vector<char> scratch;
  // Rows of about equal length: room for all of them at once saves copying
  // the text over as it grows.
  text->reserve(text->size() + (last - first) * (positions.size() * 12 + 64));
  for (size_t i = first; i < last; ++i) {
    if (AppendRow(format, gene, positions, gene_covariances, i, true,
                  &scratch, text, &column) != RowResult::kDone) {
      return false;
    }
  }
  return true;
}

// Formatting the numbers is most of the work of writing a study, so two
// threads share it. Genes are taken in batches of about kBatchCells cells,
// and a batch is cut into pieces: a gene each, or each half of the rows of a
// gene of kSplitRows rows or more. The covariances of a gene cut in halves
// are gathered once, by both threads, before the pieces are formatted. Both
// threads format the pieces in runs, the costliest first, each run into its
// own text, and the texts are written in gene order. Nothing is printed
// while formatting; a batch that meets a missing or conflicting value is
// written again gene by gene by WriteGeneRows, which reports it exactly as a
// row-by-row pass does.
class ParallelMassWriter {
 public:
  static constexpr size_t kSplitRows = 128;
  static constexpr size_t kBatchCells = size_t{1} << 23;
  static constexpr size_t kRunCells = size_t{1} << 16;

  ParallelMassWriter(const RowFormat& format, const CovarianceMap& covariances,
                     const std::string& out_file, BackgroundWriter* out)
      : format_(format),
        covariances_(covariances),
        out_file_(out_file),
        out_(out) {}

  bool Write(const GeneMap& genes) {
    for (auto gene = genes.begin(); gene != genes.end(); ++gene) {
      const size_t n = gene->second.size();
      batch_.push_back(gene);
      batch_cells_ += n * n;
      if (batch_cells_ >= kBatchCells && !FlushBatch()) return false;
    }
    return FlushBatch();
  }

 private:
  using GeneEntry = GeneMap::const_iterator;

  // Rows [first_row, last_row) of a gene, with the gene's covariances when
  // they were gathered for all its pieces.
  struct Piece {
    GeneEntry gene;
    size_t first_row;
    size_t last_row;
    std::shared_ptr<const GeneCovariances> gathered;
  };

  // The covariances of a gene, gathered by this thread and a helper.
  std::shared_ptr<const GeneCovariances> GatherShared(GeneEntry gene) const {
    const GeneCovariances::ShareItems share =
        [](const std::vector<size_t>& costs,
           const std::function<void(size_t, size_t)>& work) {
          ShareRuns(costs, kRunCells, [&](size_t begin, size_t end, int) {
            work(begin, end);
            return true;
          });
        };
    return std::make_shared<const GeneCovariances>(gene->second, covariances_,
                                                   share);
  }

  // Formats pieces [begin, end) into *text; a piece of the same gene as the
  // one before it reuses its gathered covariances. A piece lets go of
  // covariances gathered for all pieces once it is formatted, so that they
  // go as soon as the gene's last piece is done.
  bool FormatPieces(std::vector<Piece>* pieces, size_t begin, size_t end,
                    std::string* text) const {
    std::unique_ptr<GeneCovariances> own;
    for (size_t k = begin; k < end; ++k) {
      Piece& piece = (*pieces)[k];
      const std::vector<Position>& positions = piece.gene->second;
      if (piece.gathered == nullptr &&
          (k == begin || (*pieces)[k - 1].gene != piece.gene)) {
        own.reset();
        own = std::make_unique<GeneCovariances>(positions, covariances_);
      }
      const GeneCovariances& gene_covariances =
          piece.gathered != nullptr ? *piece.gathered : *own;
      if (!FormatRows(format_, piece.gene->first, positions, gene_covariances,
                      piece.first_row, piece.last_row, text)) {
        return false;
      }
      piece.gathered.reset();
    }
    return true;
  }

  bool FlushBatch() {
    if (batch_.empty()) return true;
    std::vector<Piece> pieces;
    std::vector<size_t> costs;
    for (const GeneEntry& gene : batch_) {
      const size_t n = gene->second.size();
      if (n >= kSplitRows) {
        const std::shared_ptr<const GeneCovariances> gathered =
            GatherShared(gene);
        pieces.push_back({gene, 0, n / 2, gathered});
        pieces.push_back({gene, n / 2, n, gathered});
        costs.push_back(n * (n / 2));
        costs.push_back(n * (n - n / 2));
      } else {
        pieces.push_back({gene, 0, n, nullptr});
        costs.push_back(n * n + 1);
      }
    }
    // Each run's text is kept at the index of its first piece.
    std::vector<std::string> texts(pieces.size());
    const std::vector<SharedRun> runs =
        ShareRuns(costs, kRunCells, [&](size_t begin, size_t end, int) {
          texts[begin] = out_->TakeBuffer();
          return FormatPieces(&pieces, begin, end, &texts[begin]);
        });
    const bool formatted = AllSucceeded(runs);
    bool written = true;
    if (formatted) {
      for (const SharedRun& run : runs) {
        out_->Write(std::move(texts[run.begin]));
      }
      if (out_->failed()) {
        PrintWriteError(out_file_);
        written = false;
      }
    } else {
      for (const GeneEntry& gene : batch_) {
        const GeneCovariances gene_covariances(gene->second, covariances_);
        if (!WriteGeneRows(format_, gene->first, gene->second,
                           gene_covariances, out_file_, out_)) {
          written = false;
          break;
        }
      }
    }
    batch_.clear();
    batch_cells_ = 0;
    return written;
  }

  const RowFormat& format_;
  const CovarianceMap& covariances_;
  const std::string& out_file_;
  BackgroundWriter* out_;
  std::vector<GeneEntry> batch_;
  size_t batch_cells_ = 0;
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

  BackgroundWriter out(out_file, std::ios::out | std::ios::trunc);
  if (!out.is_open()) {
    PrintOpenError(out_file);
    return false;
  }

  const RowFormat format{num_samples, rescale * sigma_sq,
                         rescale * sigma_sq * rescale, snp_info};
  out.Write("#Samples=" + std::to_string(num_samples) + "\n");
  ParallelMassWriter writer(format, covariances, out_file, &out);
  if (!writer.Write(genes)) return false;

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
