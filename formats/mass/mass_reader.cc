#include "formats/mass/mass_reader.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/csv_utils.h"
#include "core/executor.h"
#include "core/line_batches.h"
#include "core/spill_file.h"
#include "core/string_utils.h"
#include "core/text_input.h"

namespace corvane {

namespace {

using file_reader_utils::CsvUtils;
using file_reader_utils::GenericDataHolder;
using file_reader_utils::VcfUtils;
using string_utils::StringUtils;

// Cells of one row as ReadCsv returns them for the columns requested
// below: gene, variant, columns 4 to 8, column 3, column 9, then column 10
// onward (the covariances).
constexpr size_t kGeneCell = 0;
constexpr size_t kVariantCell = 1;
constexpr size_t kMacCell = 2;
constexpr size_t kNObsCell = 3;
constexpr size_t kHomMajorCell = 4;
constexpr size_t kHetCell = 5;
constexpr size_t kHomMinorCell = 6;
constexpr size_t kMafCell = 7;
constexpr size_t kScoreCell = 8;
constexpr size_t kFirstCovarianceCell = 9;

// Reads one data row's position. `row_num` and `file` only name the row in
// the message printed to *out on failure.
bool ParseMassPosition(const std::string& text, int row_num,
                       const std::string& file, Position* position,
                       std::string* chr_text, std::ostream* out) {
  std::vector<std::string> pieces;
  StringUtils::Split(text, ":", true, &pieces);
  if (pieces.size() != 2) {
    *out << "ERROR in getting info from Mass file: Unable to parse "
              << "position '" << text << "' on data row " << row_num << " in "
              << file << ". Aborting." << std::endl;
    return false;
  }
  if (!VcfUtils::ParseChromosomeOrNumber(pieces[0], &position->chr)) {
    *out << "ERROR in getting info from Mass file: Unable to parse data "
              << "row " << row_num << " in " << file
              << ": Unrecognized chromosome '" << pieces[0] << "'. Aborting."
              << std::endl;
    return false;
  }
  if (!StringUtils::Stoi(pieces[1], &position->pos)) {
    *out << "ERROR in getting info from Mass file: Unable to parse data "
              << "row " << row_num << " in " << file
              << ": Unable to parse position '" << pieces[1]
              << "' as an integer. Aborting." << std::endl;
    return false;
  }
  *chr_text = std::move(pieces[0]);
  return true;
}

bool SameSnpInfo(const SnpInfo& a, const SnpInfo& b) {
  // Reals compare exactly: rows of one variant in different genes are copies
  // of the same numbers.
  return a.mac == b.mac && a.n_obs == b.n_obs && a.maf == b.maf &&
         a.score == b.score && a.n_hom_major == b.n_hom_major &&
         a.n_het == b.n_het && a.n_hom_minor == b.n_hom_minor;
}

// Where the value of each of a gene's `num_kept` variants stands in a row
// of its block, whose rows also hold a value for each variant at the
// (increasing) row indices `dropped`.
std::vector<size_t> KeptColumns(size_t num_kept,
                                const std::vector<size_t>& dropped) {
  std::vector<size_t> columns;
  columns.reserve(num_kept);
  auto next_drop = dropped.begin();
  for (size_t c = 0; columns.size() < num_kept; ++c) {
    if (next_drop != dropped.end() && *next_drop == c) {
      ++next_drop;
    } else {
      columns.push_back(c);
    }
  }
  return columns;
}

// Whether the cell of a gene's rows i and j, whose `shared` flags say
// which variants are shared (SharedPositions), is the gene's own: no other
// cell of the file holds its pair, so a read gene by gene sets it aside
// instead of keeping it in the shared map.
inline bool OwnCell(const std::vector<char>& shared, size_t i, size_t j) {
  return !shared[i] || !shared[j];
}

// One gene block's own cells in the temporary file; a gene named in two
// blocks combines the positions of both when its second block ends.
struct SpilledBlock {
  uint64_t first = 0;
  uint64_t count = 0;
  size_t num_positions = 0;
};

// The covariances of a MASS file read gene by gene. While the file is read,
// each gene block's own cells go, in the order of its lower triangle, to a
// temporary file, and the cells between two shared positions to the shared
// map (`shared_cells`) as a whole read would store them; a load rebuilds a
// gene's cells from both.
class MassGeneCovariances : public BlockCovarianceSource<SpilledBlock> {
 public:
  MassGeneCovariances(std::vector<Position> shared,
                      const CovarianceMap& shared_cells)
      : BlockCovarianceSource(std::move(shared), shared_cells) {}

  // Sets aside the next own cell of the block being combined.
  void Spill(double value) { spill_.Append(value); }
  // Where the next block's own cells begin.
  uint64_t spilled() const { return spill_.size(); }
  // Notes that `gene`'s block whose own cells begin at `first` is combined,
  // over the first `num_positions` of the gene's positions.
  void EndBlock(const std::string& gene, size_t num_positions, uint64_t first) {
    AddBlock(gene, {first, spill_.size() - first, num_positions});
  }
  // Writes out what is set aside; false, printing one ERROR line, when the
  // temporary file could not be written.
  bool Finish() {
    if (spill_.Flush()) return true;
    std::cout << "ERROR in getting info from Mass file: " << spill_.error()
              << " Aborting." << std::endl;
    return false;
  }

 private:
  // The lowest and highest index below `n` whose flag is set; first > last
  // when none is.
  static std::pair<size_t, size_t> FlaggedRange(const std::vector<char>& flags,
                                                size_t n) {
    std::pair<size_t, size_t> range{n, 0};
    for (size_t k = 0; k < n; ++k) {
      if (!flags[k]) continue;
      range.first = std::min(range.first, k);
      range.second = k;
    }
    return range;
  }

  // A gene of one block over all its variants holds each of its pairs
  // once: a pair with a variant in no other block as the block's own cell,
  // and a pair of two shared variants as the first pass kept it.
  bool LoadMatrix(const std::string& gene,
                  const std::vector<Position>& positions,
                  std::shared_ptr<const double[]>* matrix,
                  std::string* message) const override {
    matrix->reset();
    const std::vector<SpilledBlock>* blocks = BlocksOf(gene);
    const size_t n = positions.size();
    if (blocks == nullptr || blocks->size() != 1 ||
        blocks->front().num_positions != n) {
      return true;
    }
    const SpilledBlock& block = blocks->front();
    const std::vector<char> shared = SharedFlags(positions);
    std::string error = kMismatchedCells;
    std::vector<double> own;
    std::shared_ptr<double[]> values(new double[n * n]);
    if (spill_.Read(block.first, block.count, &own, &error) &&
        FillOwnCells(own, shared, n, values.get())) {
      if (SetSharedPairs(positions, shared, values.get())) {
        *matrix = std::move(values);
      }
      return true;
    }
    *message = ReadBackError(gene, error);
    return false;
  }

  // Inserts the own cells of one block that the load wants, read back from
  // the temporary file row by row, each row only over the columns it may
  // want: a writer that goes by position wants a band of a large gene.
  bool LoadOwnCells(const GeneLoad& load, const SpilledBlock& block,
                    CovarianceMap* map, std::string* message) const override {
    std::string error = kMismatchedCells;
    if (block.num_positions > load.positions->size()) {
      error = "The gene has fewer variants than were read.";
    } else if (ReadRows(load, block, map, &error)) {
      return true;
    }
    *message = ReadBackError(*load.gene, error);
    return false;
  }

  // Sets the entries of the n-by-n `matrix` of every own pair, both ways,
  // from `own`, the cells of the gene's block in the order of its lower
  // triangle; false when the block holds another number of own cells.
  static bool FillOwnCells(const std::vector<double>& own,
                           const std::vector<char>& shared, size_t n,
                           double* matrix) {
    size_t next = 0;
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j <= i; ++j) {
        if (!OwnCell(shared, i, j)) continue;
        if (next == own.size()) return false;
        matrix[i * n + j] = own[next];
        matrix[j * n + i] = own[next];
        ++next;
      }
    }
    return next == own.size();
  }

  static constexpr char kMismatchedCells[] =
      "The gene's variants do not match the cells read.";

  // The ERROR line of a gene whose cells set aside cannot be read back.
  static std::string ReadBackError(const std::string& gene,
                                   const std::string& error) {
    return "ERROR in reading covariance info from MASS file: Unable to "
           "read back the covariances of gene '" +
           gene + "': " + error + " Aborting.\n";
  }

  // The rows of LoadBlock. Row i holds its cells (i, j), j <= i, but those
  // pairing two shared positions.
  bool ReadRows(const GeneLoad& load, const SpilledBlock& block,
                CovarianceMap* map, std::string* error) const {
    const std::vector<Position>& positions = *load.positions;
    const std::vector<char>& shared = *load.shared;
    const PairFilter& filter = *load.filter;
    const size_t n = block.num_positions;
    const auto rows = FlaggedRange(filter.rows, n);
    const auto columns = FlaggedRange(filter.columns, n);
    // shared_before[j]: the shared positions among the first j.
    std::vector<uint64_t> shared_before(n + 1, 0);
    for (size_t k = 0; k < n; ++k) {
      shared_before[k + 1] = shared_before[k] + (shared[k] ? 1 : 0);
    }
    // A load of whole rows, as every writer by gene makes, reads the block
    // at once; a band of rows reads each row's part on its own.
    const bool whole = std::all_of(filter.rows.begin(), filter.rows.begin() + n,
                                   [](char row) { return row != 0; });
    std::vector<double> block_values;
    if (whole && !spill_.Read(block.first, block.count, &block_values, error)) {
      return false;
    }
    std::vector<double> row_values;
    uint64_t row_start = 0;  // the row's first own cell among the block's
    for (size_t i = 0; i < n; ++i) {
      // Own cells of row i before column j.
      const auto own_before = [&](size_t j) {
        return shared[i] ? j - shared_before[j] : j;
      };
      // A row wants the columns the filter lets in; a column only, the rows.
      const auto wanted = filter.rows[i] ? columns : rows;
      const size_t low = wanted.first;
      const size_t high = std::min(wanted.second, i);
      if (filter.columns[i] && low <= high) {
        const uint64_t first = row_start + own_before(low);
        const uint64_t count = own_before(high + 1) - own_before(low);
        if (first + count > block.count) return false;
        const double* values = block_values.data() + first;
        if (!whole) {
          if (!spill_.Read(block.first + first, count, &row_values, error)) {
            return false;
          }
          values = row_values.data();
        }
        size_t next = 0;
        for (size_t j = low; j <= high; ++j) {
          if (!OwnCell(shared, i, j)) continue;
          if (filter.Wants(i, j)) {
            map->Insert(positions[i], positions[j], values[next], i + 1);
          }
          ++next;
        }
      }
      row_start += own_before(i + 1);
    }
    return row_start == block.count;
  }

  SpillFile spill_;
};

// UpdateGeneCovariancesFromMassFile, printing to *out, for a block whose
// rows also hold the covariances of the variants dropped at the row indices
// `dropped` (increasing), which are left out. With `by_gene`, only the cells
// between two shared positions go to *covariances and the others are set
// aside there.
bool UpdateGeneCovariances(const std::vector<Position>& positions,
                           const std::map<Position, std::vector<double>>& rows,
                           const std::vector<size_t>& dropped,
                           CovarianceMap* covariances,
                           MassGeneCovariances* by_gene, std::ostream* out) {
  const size_t n = positions.size();
  const size_t width = n + dropped.size();
  const std::vector<size_t> columns = KeptColumns(n, dropped);
  const std::vector<char> shared = by_gene != nullptr
                                       ? by_gene->SharedFlags(positions)
                                       : std::vector<char>();
  for (size_t i = 0; i < n; ++i) {
    const Position& row_position = positions[i];
    const auto row = rows.find(row_position);
    if (row == rows.end()) {
      *out << "ERROR in reading covariance info from MASS file: Unable "
                << "to find covariance information for SNP at position "
                << row_position.chr << ":" << row_position.pos << ". Aborting."
                << std::endl;
      return false;
    }
    const std::vector<double>& values = row->second;
    if (values.size() != width) {
      *out << "ERROR in reading covariance info from MASS file: Found " << width
           << " snp(s) for this gene, but row for position " << row_position.chr
           << ":" << row_position.pos << " has " << values.size()
           << " covariances listed. Aborting." << std::endl;
      return false;
    }
    for (size_t j = 0; j <= i; ++j) {
      const double value = values[columns[j]];
      if (by_gene != nullptr && OwnCell(shared, i, j)) {
        by_gene->Spill(value);
        continue;
      }
      const auto entry =
          covariances->Insert(row_position, positions[j], value, i + 1);
      if (!entry.second && !math_utils::FloatEq(*entry.first, value)) {
        *out << "ERROR in reading covariance info from MASS file: For "
             << "Positions " << row_position.chr << ":" << row_position.pos
             << " and " << positions[j].chr << ":" << positions[j].pos
             << ", multiple (and non-matching) "
             << "covariances were found: " << *entry.first << " and " << value
             << ". Aborting." << std::endl;
        return false;
      }
    }
  }
  return true;
}

// Takes in a MASS file's data rows one after another: each gene's block of
// rows becomes its positions, records and covariances.
class MassRows {
 public:
  MassRows(const std::string& file, const MassModel& model,
           MassGeneCovariances* by_gene)
      : file_(file),
        genes_(model.genes),
        snp_info_(model.snp_info),
        covariances_(model.covariances),
        dropped_(model.dropped),
        by_gene_(by_gene),
        current_gene_(model.genes->end()) {}

  // Takes in one row (cells as in the columns requested, moved from).
  // On a fault writes its message and returns false.
  bool Take(std::vector<GenericDataHolder>* cells) {
    std::vector<GenericDataHolder>& row = *cells;
    ++num_rows_;
    // The first data row follows the "#Samples" line.
    const int row_num = num_rows_ + 1;
    // The open range from column 9 selects nothing on a row of 8 columns, so
    // such a row reaches here without its score cell.
    if (row.size() <= kScoreCell) {
      messages_ << "ERROR in getting info from Mass file: Unable to parse "
                << "data row " << row_num << " in " << file_
                << ": Expected at least 9 columns (the score is column 9), "
                << "but found " << row.size() << ". Aborting." << std::endl;
      return false;
    }
    std::string& gene = row[kGeneCell].text_value;
    if (current_gene_ == genes_->end() || gene != current_gene_->first) {
      if (!StartGene(&gene, row_num)) return false;
    }
    return AddVariant(row, row_num);
  }

  // Combines the covariances of the last gene read.
  bool FinishLastGene() {
    if (current_gene_ == genes_->end() || CombineGene(&std::cout)) {
      return true;
    }
    std::cout << "ERROR in getting info from Mass file: Unable to combine "
              << "covariances for gene '" << current_gene_->first
              << "'. See row " << num_rows_ << std::endl;
    return false;
  }

  int num_rows() const { return num_rows_; }
  int num_kept_rows() const { return num_rows_ - num_dropped_rows_; }
  std::string messages() const { return messages_.str(); }

 private:
  // Combines the covariances of the current gene's block, printing a
  // failure to *out.
  bool CombineGene(std::ostream* out) {
    const uint64_t first = by_gene_ != nullptr ? by_gene_->spilled() : 0;
    if (!UpdateGeneCovariances(current_gene_->second, gene_rows_,
                               dropped_columns_, covariances_, by_gene_, out)) {
      return false;
    }
    if (by_gene_ != nullptr) {
      by_gene_->EndBlock(current_gene_->first, current_gene_->second.size(),
                         first);
    }
    return true;
  }

  // Combines the covariances of the gene whose block ends before `row_num`
  // and opens the block of *gene (moved from).
  bool StartGene(std::string* gene, int row_num) {
    if (current_gene_ != genes_->end() && !CombineGene(&messages_)) {
      messages_ << "ERROR in getting info from Mass file: Unable to combine "
                << "covariances for gene '" << current_gene_->first
                << "'. See row " << row_num << std::endl;
      return false;
    }
    auto inserted = genes_->try_emplace(std::move(*gene));
    current_gene_ = inserted.first;
    if (!inserted.second) {
      messages_ << "WARNING while getting info from Mass file: Gene' "
                << current_gene_->first << "' appeared in a non-contiguous "
                << "block in the input file. This may lead to an error."
                << std::endl;
    }
    gene_rows_.clear();
    dropped_columns_.clear();
    return true;
  }

  // Lists the row's variant, which lies on another contig, as dropped, and
  // notes its column among the gene's covariances to leave out.
  void DropVariant(const std::string& variant) {
    dropped_->Add(DropReason::kOtherChromosome, variant, current_gene_->first);
    dropped_columns_.push_back(current_gene_->second.size() +
                               dropped_columns_.size());
    ++num_dropped_rows_;
  }

  // Adds the row's variant to the current gene, its record and its
  // covariance row.
  bool AddVariant(const std::vector<GenericDataHolder>& row, int row_num) {
    const std::string& variant = row[kVariantCell].text_value;
    if (IsOtherContigVariant(variant)) {
      DropVariant(variant);
      return true;
    }
    Position position;
    std::string chr_text;
    if (!ParseMassPosition(variant, row_num, file_, &position, &chr_text,
                           &messages_)) {
      return false;
    }
    current_gene_->second.push_back(position);
    SnpInfo info;
    info.mac = row[kMacCell].int_value;
    info.n_obs = row[kNObsCell].int_value;
    info.n_hom_major = row[kHomMajorCell].int_value;
    info.n_het = row[kHetCell].int_value;
    info.n_hom_minor = row[kHomMinorCell].int_value;
    info.maf = row[kMafCell].double_value;
    info.score = row[kScoreCell].double_value;
    auto stored = snp_info_->try_emplace(position, info);
    if (!stored.second && !SameSnpInfo(stored.first->second, info)) {
      messages_ << "ERROR in getting info from Mass file on row " << row_num
                << " in " << file_ << ": Already have seen Chromosome "
                << chr_text << " and position " << position.pos
                << " on a previous line, and the information about this SNP "
                << "is not consistent on these lines. Aborting." << std::endl;
      return false;
    }
    std::vector<double>& values = gene_rows_[position];
    values.reserve(values.size() + row.size() - kFirstCovarianceCell);
    for (size_t j = kFirstCovarianceCell; j < row.size(); ++j) {
      values.push_back(row[j].double_value);
    }
    return true;
  }

  const std::string& file_;
  GeneMap* genes_;
  SnpInfoMap* snp_info_;
  CovarianceMap* covariances_;
  DroppedVariants* dropped_;
  MassGeneCovariances* by_gene_;  // null for a whole read
  std::ostringstream messages_;
  int num_rows_ = 0;
  int num_dropped_rows_ = 0;
  // The gene whose block is being read; only one gene's covariance rows are
  // held at a time.
  GeneMap::iterator current_gene_;
  std::map<Position, std::vector<double>> gene_rows_;
  // Rows of the gene's block whose variants were dropped, increasing.
  std::vector<size_t> dropped_columns_;
};

// The positions a batch of data lines names, as runs of lines of one gene
// in line order.
using GeneRuns = std::vector<std::pair<std::string, std::vector<Position>>>;

GeneRuns NameBatch(const FileInfo& file_info, const LineBatch& batch) {
  GeneRuns runs;
  // Messages of lines left out go nowhere.
  std::ostream discard(nullptr);
  for (size_t k = 0; k < batch.size(); ++k) {
    const std::string_view name =
        CsvUtils::Field(batch.line(k), file_info.delimiter, 1);
    const std::string variant(
        CsvUtils::Field(batch.line(k), file_info.delimiter, 2));
    Position position;
    std::string chr_text;
    if (IsOtherContigVariant(variant) ||
        !ParseMassPosition(variant, 0, file_info.name, &position, &chr_text,
                           &discard)) {
      continue;
    }
    if (runs.empty() || runs.back().first != name) {
      runs.emplace_back(std::string(name), std::vector<Position>());
    }
    runs.back().second.push_back(position);
  }
  return runs;
}

// Each gene's positions as the data rows of the file name them, gene and
// variant fields only; a line the rows' read refuses is left out here,
// since that read then fails.
GeneMap NamedPositions(const FileInfo& file_info) {
  GeneMap named;
  TextInput input;
  if (!input.Open(file_info.name)) return named;
  LineBatcher batcher(&input, file_info.comment_char, /*has_header=*/false);
  auto gene = named.end();
  LineBatch batch;
  std::string message;
  while (batcher.Next(&batch, &message) == Pull::kUnit) {
    for (auto& [name, positions] : NameBatch(file_info, batch)) {
      if (gene == named.end() || gene->first != name) {
        gene = named.try_emplace(name).first;
      }
      gene->second.insert(gene->second.end(), positions.begin(),
                          positions.end());
    }
    batch = LineBatch();
  }
  return named;
}

// The positions whose pairs several cells of the file may hold, in
// increasing order: those named on more than one data row, since another
// gene's block then holds the pair when it holds both positions; and all
// of a gene that names one of its variants twice (even in two blocks), in
// whose rows a pair with that variant recurs.
std::vector<Position> SharedPositions(const FileInfo& file_info) {
  return SharedGenePositions(NamedPositions(file_info));
}

// GetInfoFromMassFile, setting each gene's own cells aside in *by_gene when
// it is given.
bool ReadMassRows(const FileInfo& file_info, int* num_snps,
                  const MassModel& model, MassGeneCovariances* by_gene,
                  ChromosomeStyle* chr_style) {
  const std::string& file = file_info.name;
  file_reader_utils::TableLayout table;
  table.file_name = file;
  table.delimiter = file_info.delimiter;
  table.comment_char = file_info.comment_char;
  table.columns = {
      {{1, 2}, file_reader_utils::STRING},
      {{4, 5, 6, 7, 8}, file_reader_utils::INT},
      {{3, 0, 9, 0}, file_reader_utils::DOUBLE},
  };
  table.failure_heading =
      "ERROR in getting info from Mass file: Unable to "
      "read MASS file '" +
      file + "'. Aborted with error:\n";
  MassRows rows(file, model, by_gene);
  bool failed = false;
  const auto handle_row = [&](std::vector<GenericDataHolder>& row) {
    if (rows.num_rows() == 0 && chr_style != nullptr && row.size() > 1) {
      *chr_style = ChromosomeStyleOf(row[kVariantCell].text_value);
    }
    failed = !rows.Take(&row);
    return !failed;
  };
  if (!CsvUtils::ReadCsvRows(table, handle_row)) return false;
  *num_snps = rows.num_kept_rows();
  // What the rows printed (warnings, then the first fault) waits until the
  // whole file has read, since a malformed line anywhere in the file is
  // reported instead.
  std::cout << rows.messages();
  if (failed) return false;
  return rows.FinishLastGene();
}

}  // namespace

bool GetNumSamplesFromMassFile(const FileInfo& file_info, int* num_samples) {
  const std::string& file = file_info.name;
  TextInput input;
  if (!input.Open(file)) {
    std::cout << "ERROR: Unable to open MASS input file '" << file << "'."
              << std::endl;
    return false;
  }
  std::string_view text;
  const TextInput::Line read = input.Next(&text);
  if (read == TextInput::Line::kFailed) {
    std::cout << "ERROR in reading first line of MASS file '" << file
              << "': " << input.error() << " Aborting." << std::endl;
    return false;
  }
  if (read != TextInput::Line::kRead) {
    std::cout << "ERROR in reading first line of MASS file '" << file
              << "'. Aborting." << std::endl;
    return false;
  }
  const std::string line(text);

  if (!StringUtils::HasPrefixString(line, file_info.comment_char)) {
    std::cout << "ERROR in reading first line ('#Samples') of MASS file: "
              << "Expected num Samples on first line of mass file '" << file
              << "', but first line (" << line
              << ") is not a comment. Aborting." << std::endl;
    return false;
  }
  if (line.find("Samples") == std::string::npos) {
    std::cout << "ERROR in reading first line ('#Samples') of MASS file: "
              << "Expected num samples on first line of mass file '" << file
              << "', but found on top line '" << line
              << "', which does not specify Samples. Aborting." << std::endl;
    return false;
  }
  std::vector<std::string> pieces;
  StringUtils::Split(line, "=", true, &pieces);
  if (pieces.size() != 2) {
    std::cout << "ERROR in reading first line ('#Samples') of MASS file: "
              << "Expected num samples on first line of mass file '" << file
              << "', but found on first line '" << line
              << "', which does not have the expected equals sign. Aborting."
              << std::endl;
    return false;
  }
  int32_t value = 0;
  if (!StringUtils::Stoi(StringUtils::RemoveAllWhitespace(pieces[1]), &value)) {
    std::cout << "ERROR in reading first line ('#Samples') of MASS file: "
              << "Expected num samples on first line of mass file '" << file
              << "', but found on first line '" << line
              << "', which cannot be parsed as an integer. Aborting."
              << std::endl;
    return false;
  }
  *num_samples = value;
  return true;
}

bool GetInfoFromMassFile(const FileInfo& file_info, int* num_snps,
                         const MassModel& model, ChromosomeStyle* chr_style) {
  return ReadMassRows(file_info, num_snps, model, nullptr, chr_style);
}

bool GetInfoFromMassFileByGene(const FileInfo& file_info, int* num_snps,
                               const MassModel& model,
                               std::unique_ptr<GeneCovarianceSource>* source,
                               ChromosomeStyle* chr_style) {
  auto by_gene = std::make_unique<MassGeneCovariances>(
      SharedPositions(file_info), *model.covariances);
  if (!ReadMassRows(file_info, num_snps, model, by_gene.get(), chr_style) ||
      !by_gene->Finish()) {
    return false;
  }
  *source = std::move(by_gene);
  return true;
}

bool UpdateGeneCovariancesFromMassFile(
    const std::vector<Position>& positions,
    const std::map<Position, std::vector<double>>& rows,
    CovarianceMap* covariances) {
  return UpdateGeneCovariances(positions, rows, {}, covariances, nullptr,
                               &std::cout);
}

}  // namespace corvane
