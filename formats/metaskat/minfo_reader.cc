#include "formats/metaskat/minfo_reader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/csv_utils.h"
#include "core/string_utils.h"

namespace corvane {

namespace {

using file_reader_utils::CsvUtils;
using file_reader_utils::GenericDataHolder;
using file_reader_utils::GenericDataType;
using string_utils::StringUtils;

// Column order of the rows handed over by ReadCsvRows.
enum MInfoColumn {
  kSetIdColumn = 0,
  kSetIdNumericColumn,
  kSnpIdColumn,
  kScoreColumn,
  kMafColumn,
  kMissingRateColumn,
  kMajorAlleleColumn,
  kMinorAlleleColumn,
  kPassColumn,
  kStartPosColumn,
  kNumMInfoColumns,
};

// Minor allele count from the frequency: two alleles per sample, rounded
// half away from zero. Values an int cannot hold saturate, and a NaN
// frequency leaves the count unset, instead of an undefined conversion.
int32_t MacFromMaf(int num_samples, double maf) {
  const double mac = std::round(num_samples * 2.0 * maf);
  if (std::isnan(mac)) return -1;
  if (mac >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (mac <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int32_t>(mac);
}

// Parses a SNPID: CHR:POS, or CHR:POS:REF:ALT whose REF and ALT are then the
// variant's major and minor allele (*has_alleles is set). CHR is read by the
// core position parser, so it may carry the "chr" prefix. The four-part form
// must have four non-empty parts.
bool ParseSnpId(const std::string& id, Position* position, bool* has_alleles,
                std::string* major_allele, std::string* minor_allele) {
  // Every row has one, so its parts are views, and only the first four
  // are kept: a fifth means the plain form.
  std::string_view parts[4];
  size_t count = 0;
  size_t start = 0;
  for (size_t i = 0; i <= id.size(); ++i) {
    if (i < id.size() && id[i] != ':') continue;
    if (count < 4) parts[count] = std::string_view(id).substr(start, i - start);
    ++count;
    start = i + 1;
  }
  *has_alleles = count == 4;
  if (!*has_alleles) {
    return ParsePosition(id, position);
  }
  for (const std::string_view part : parts) {
    if (part.empty()) return false;
  }
  major_allele->assign(parts[2]);
  minor_allele->assign(parts[3]);
  // CHR:POS is the start of the text.
  return ParsePosition(id.substr(0, parts[0].size() + 1 + parts[1].size()),
                       position);
}

// Finds the ten columns, first with the MajorAllele/MinorAllele names, then
// with the Allele1/Allele2 names of older files, and fills `column_numbers`
// in MInfoColumn order.
bool FindMInfoColumns(const FileInfo& file, std::vector<int>* column_numbers) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string major =
        attempt == 0 ? kMInfoHeaderMajorAllele : kMInfoHeaderMajorAlleleAlt;
    const std::string minor =
        attempt == 0 ? kMInfoHeaderMinorAllele : kMInfoHeaderMinorAlleleAlt;
    const std::vector<std::string> names = {kMInfoHeaderSetId,
                                            kMInfoHeaderSetIdNumeric,
                                            kMInfoHeaderSnpId,
                                            kMInfoHeaderScore,
                                            kMInfoHeaderMaf,
                                            kMInfoHeaderMissingRate,
                                            major,
                                            minor,
                                            kMInfoHeaderPass,
                                            kMInfoHeaderStartPos};
    std::map<std::string, int> lookup;
    for (const std::string& name : names) lookup[name] = -1;
    if (GetColumnIndices(file, &lookup)) {
      column_numbers->clear();
      for (const std::string& name : names) {
        column_numbers->push_back(lookup[name]);
      }
      return true;
    }
  }
  return false;
}

// Converts the text after `prefix` into *value; prints the parse error
// naming `quantity` when it is not a number.
bool ParseHeaderCount(const std::string& line, const char* prefix,
                      const char* quantity, int* value) {
  const std::string text = StringUtils::StripPrefixString(line, prefix);
  if (StringUtils::Stoi(text, value)) return true;
  std::cout << "ERROR in parsing MInfo Header: Unable to parse " << quantity
            << ": '" << text << "'. Aborting." << std::endl;
  return false;
}

// Where the header's counts go while it is read.
struct HeaderCounts {
  int* num_samples;
  int* num_genes;
  int* num_snps;
  int* num_unique_snps;
  int num_samples_all = -1;  // only compared with num_samples
};

// Takes one header line: a count, matched by literal prefix in this order
// (so "#nSNPs=" never takes a "#nSNPs.unique=" line), or a warning for a
// line of no known prefix. Fails at a count that does not parse.
bool TakeHeaderLine(const std::string& line, HeaderCounts* counts) {
  if (StringUtils::HasPrefixString(line, kMInfoNumSamplesAllPrefix)) {
    if (!ParseHeaderCount(line, kMInfoNumSamplesAllPrefix, "number of samples",
                          &counts->num_samples_all)) {
      return false;
    }
    if (*counts->num_samples != -1 &&
        *counts->num_samples != counts->num_samples_all) {
      std::cout << "WARNING in ParseMInfoHeader: Found mismatching N.ALL ("
                << counts->num_samples_all << ") and N ("
                << *counts->num_samples << ")." << std::endl;
    }
    return true;
  }
  if (StringUtils::HasPrefixString(line, kMInfoNumSamplesPrefix)) {
    if (!ParseHeaderCount(line, kMInfoNumSamplesPrefix, "number of samples",
                          counts->num_samples)) {
      return false;
    }
    if (counts->num_samples_all != -1 &&
        counts->num_samples_all != *counts->num_samples) {
      std::cout << "WARNING while parsing MInfo Header: Found mismatching "
                << "N.ALL (" << counts->num_samples_all << ") and N ("
                << *counts->num_samples << ")." << std::endl;
    }
    return true;
  }
  const struct {
    const char* prefix;
    const char* quantity;
    int* value;
  } kCounts[] = {
      {kMInfoNumSnpsPrefix, "number of SNPs", counts->num_snps},
      {kMInfoNumUniqueSnpsPrefix, "number of Unique SNPs",
       counts->num_unique_snps},
      {kMInfoNumGenesPrefix, "number of genes", counts->num_genes},
  };
  for (const auto& count : kCounts) {
    if (StringUtils::HasPrefixString(line, count.prefix)) {
      return ParseHeaderCount(line, count.prefix, count.quantity, count.value);
    }
  }
  std::cout << "WARNING while parsing MInfo Header: Unrecognized comment "
            << "line:\n\t" << line << "\nwill be ignored." << std::endl;
  return true;
}

// Whether the four required counts were found; prints the first missing.
bool RequiredCountsFound(const HeaderCounts& counts) {
  const struct {
    int value;
    const char* what;
    const char* prefix;
  } kRequired[] = {
      {*counts.num_samples, "samples", kMInfoNumSamplesPrefix},
      {*counts.num_genes, "genes", kMInfoNumGenesPrefix},
      {*counts.num_snps, "SNPs", kMInfoNumSnpsPrefix},
      {*counts.num_unique_snps, "Unique SNPs", kMInfoNumUniqueSnpsPrefix},
  };
  for (const auto& required : kRequired) {
    if (required.value != -1) continue;
    std::cout << "ERROR in parsing MInfo Header: Unable to find number of "
              << required.what << " in file (there should be a line "
              << "prefixed by " << required.prefix << ". Aborting."
              << std::endl;
    return false;
  }
  return true;
}

void PrintMissingColumns(const FileInfo& file) {
  std::cout << "ERROR. Unable to parse MetaSKAT's .MInfo file '" << file.name
            << "': Could not find all the expected columns: ("
            << kMInfoHeaderSetId << ", " << kMInfoHeaderSetIdNumeric << ", "
            << kMInfoHeaderSnpId << ", " << kMInfoHeaderScore << ", "
            << kMInfoHeaderMaf << ", " << kMInfoHeaderMissingRate << ", "
            << kMInfoHeaderMajorAllele << ", " << kMInfoHeaderMinorAllele
            << ", " << kMInfoHeaderPass << ", " << kMInfoHeaderStartPos
            << "). Check version used to generate .MInfo file "
            << "(Corvane is compatible with version "
            << PrintSoftwareVersion(METASKAT_VERSION) << std::endl;
}

// Takes the data rows one after another into the gene map, the block
// offsets and the records, and says what is wrong with a row that cannot be
// taken.
class MInfoRowTaker {
 public:
  MInfoRowTaker(const MInfoCounts& counts, GeneMap* genes,
                StartPosMap* start_positions, SnpInfoMap* snp_info,
                MInfoDrops* drops)
      : counts_(counts),
        genes_(genes),
        start_positions_(start_positions),
        snp_info_(snp_info),
        drops_(drops) {}

  // Takes row `row_index` (from 0). Returns its ERROR line, or empty when
  // it was taken; what a faulty row added before the fault stays.
  std::string Take(const std::vector<GenericDataHolder>& row,
                   int64_t row_index) {
    const int64_t line_number =
        static_cast<int64_t>(counts_.num_header_lines) + row_index + 2;
    const std::string& gene = row[kSetIdColumn].text_value;
    const int gene_number = row[kSetIdNumericColumn].int_value;
    const std::string& snp_id = row[kSnpIdColumn].text_value;
    // What is wrong with the row goes after the line's prefix. The stream
    // is kept from row to row: making one costs more than the whole row.
    failure_.str("");
    std::ostringstream& failure = failure_;
    const auto fault = [&] {
      return "ERROR in parsing MInfo file on line " +
             std::to_string(line_number) + ": " + failure.str();
    };
    Position position;
    bool id_has_alleles = false;
    std::string major_allele;
    std::string minor_allele;
    if (!ParseSnpId(snp_id, &position, &id_has_alleles, &major_allele,
                    &minor_allele)) {
      if (IsOtherContigVariant(snp_id)) {
        return DropRow(gene, gene_number, snp_id, &failure) ? "" : fault();
      }
      failure << "Unable to parse SNPID '" << snp_id << "': expected "
              << "CHR:POS or CHR:POS:REF:ALT, with CHR 1-22, X or Y, "
              << "optionally prefixed by 'chr'. Aborting." << std::endl;
      return fault();
    }
    if (!id_has_alleles) {
      major_allele = row[kMajorAlleleColumn].text_value;
      minor_allele = row[kMinorAlleleColumn].text_value;
    }
    if (!SameGeneAgrees(gene, gene_number, &failure)) return fault();
    GenePositions(gene).push_back(position);
    if (!AddRecord(row, position, {major_allele, minor_allele}, &failure)) {
      return fault();
    }
    // A (position, gene) row seen before is found once the offsets are
    // sorted (RepeatedRowFault).
    start_positions_->emplace_back(std::make_pair(position, gene),
                                   row[kStartPosColumn].uint64_value);
    start_rows_.push_back(row_index);
    previous_gene_ = gene;
    previous_gene_number_ = gene_number;
    return "";
  }

  int num_repeats() const { return num_repeats_; }

  // Makes room for the offsets of `num_rows` rows.
  void Reserve(size_t num_rows) {
    start_positions_->reserve(num_rows);
    start_rows_.reserve(num_rows);
  }

  // Sorts the offsets by (position, gene) and returns the ERROR line of the
  // first row, in file order, whose (position, gene) an earlier row named
  // too, when it comes before row `first_other_fault` (which failed Take
  // for another reason); empty otherwise.
  std::string RepeatedRowFault(int64_t first_other_fault) {
    StartPosMap& starts = *start_positions_;
    const auto not_increasing = [](const StartPosMap::value_type& a,
                                   const StartPosMap::value_type& b) {
      return !(a.first < b.first);
    };
    if (std::adjacent_find(starts.begin(), starts.end(), not_increasing) ==
        starts.end()) {
      start_rows_ = {};
      return "";
    }
    std::vector<size_t> order(starts.size());
    std::iota(order.begin(), order.end(), 0);
    // Rows of one key stay in file order, so each repeat follows its first.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return starts[a].first < starts[b].first ||
             (!(starts[b].first < starts[a].first) && a < b);
    });
    size_t repeat = order.size();
    for (size_t k = 1; k < order.size(); ++k) {
      if (starts[order[k - 1]].first == starts[order[k]].first &&
          (repeat == order.size() ||
           start_rows_[order[k]] < start_rows_[repeat])) {
        repeat = order[k];
      }
    }
    std::string message;
    if (repeat != order.size() && start_rows_[repeat] < first_other_fault) {
      const auto& [position, gene] = starts[repeat].first;
      std::ostringstream out;
      out << "ERROR in parsing MInfo file on line "
          << counts_.num_header_lines + start_rows_[repeat] + 2
          << ": Already seen Position " << PrintPosition(position)
          << " and gene '" << gene << "' on a previous line. Aborting."
          << std::endl;
      message = out.str();
    }
    start_rows_ = {};
    ApplyOrder(&order);
    return message;
  }

 private:
  // Puts the offsets in `order`, which lists their indices, following each
  // cycle of the permutation instead of copying them.
  void ApplyOrder(std::vector<size_t>* order) {
    StartPosMap& starts = *start_positions_;
    for (size_t k = 0; k < order->size(); ++k) {
      size_t from = (*order)[k];
      if (from == k) continue;
      // Position k takes entry `from`, which takes its own, and so on.
      size_t to = k;
      auto held = std::move(starts[k]);
      while (from != k) {
        starts[to] = std::move(starts[from]);
        (*order)[to] = to;
        to = from;
        from = (*order)[from];
      }
      starts[to] = std::move(held);
      (*order)[to] = to;
    }
  }

  // The positions of `gene`, made when it has none yet.
  std::vector<Position>& GenePositions(const std::string& gene) {
    if (gene != previous_gene_ || gene_positions_ == nullptr) {
      gene_positions_ = &(*genes_)[gene];
    }
    return *gene_positions_;
  }

  // Drops a row whose variant lies on another contig: lists it with its
  // gene and notes its row of the gene's .MSSD block. The gene is made even
  // so, as it counts to "#nSets=" with no variant left. False (the message
  // after the line's prefix) when the gene's name and number disagree.
  bool DropRow(const std::string& gene, int gene_number,
               const std::string& snp_id, std::ostringstream* failure) {
    if (!SameGeneAgrees(gene, gene_number, failure)) return false;
    const size_t num_kept = GenePositions(gene).size();
    std::vector<uint64_t>& rows = drops_->rows[gene];
    rows.push_back(num_kept + rows.size());
    drops_->list->Add(DropReason::kOtherChromosome, snp_id, gene);
    // The variant counts to "#nSNPs.unique=" once, by its CHR:POS.
    const size_t chr_end = snp_id.find(':');
    const size_t pos_end =
        chr_end == std::string::npos ? chr_end : snp_id.find(':', chr_end + 1);
    if (!dropped_variants_.insert(snp_id.substr(0, pos_end)).second) {
      ++num_repeats_;
    }
    previous_gene_ = gene;
    previous_gene_number_ = gene_number;
    return true;
  }

  // Rows of one gene are contiguous, so a gene's name and number change
  // together; false (the message after the line's prefix) when only one
  // does.
  bool SameGeneAgrees(const std::string& gene, int gene_number,
                      std::ostringstream* failure) const {
    const bool same_name = gene == previous_gene_;
    const bool same_number = gene_number == previous_gene_number_;
    if (same_name == same_number) return true;
    *failure << "Previous gene (" << previous_gene_ << ") and current gene ("
             << gene << (same_name ? ") " : ") don't ")
             << "match, but previous gene id (" << previous_gene_number_
             << (same_number ? ") matches " : ") doesn't match")
             << "current gene id (" << gene_number << "). Aborting."
             << std::endl;
    return false;
  }

  // Adds the variant's record with its (major, minor) `alleles`, or for a
  // variant listed again (in another gene, or twice in one) checks that it
  // carries the same statistics and alleles.
  bool AddRecord(const std::vector<GenericDataHolder>& row,
                 const Position& position,
                 const std::pair<std::string, std::string>& alleles,
                 std::ostringstream* failure) {
    const double score = row[kScoreColumn].double_value;
    const double maf = row[kMafColumn].double_value;
    const double missing_rate = row[kMissingRateColumn].double_value;
    const std::string& major_allele = alleles.first;
    const std::string& minor_allele = alleles.second;
    const int32_t mac = MacFromMaf(counts_.num_samples, maf);
    // Rows mostly come in increasing position, so the end is tried first.
    const size_t num_variants = snp_info_->size();
    SnpInfo& info = snp_info_->try_emplace(snp_info_->end(), position)->second;
    if (snp_info_->size() != num_variants) {
      info.score = score;
      info.maf = maf;
      info.mac = mac;
      info.missing_rate = missing_rate;
      info.major_allele = major_allele;
      info.minor_allele = minor_allele;
      return true;
    }
    if (math_utils::FloatEq(info.score, score) &&
        math_utils::FloatEq(info.maf, maf) && info.mac == mac &&
        info.missing_rate == missing_rate &&
        info.major_allele == major_allele &&
        info.minor_allele == minor_allele) {
      ++num_repeats_;
      return true;
    }
    *failure << "Already seen Position " << PrintPosition(position)
             << " before, but previous values don't match current "
             << "values: Old score (" << info.score << ") vs. New score ("
             << score << "); Old MAF (" << info.maf << ") vs. New MAF ("
             << maf << "); Old MAC (" << info.mac << ") vs. New MAC (" << mac
             << "); New Missing Rate (" << missing_rate
             << ") vs Old Missing Rate (" << info.missing_rate
             << "); New Major Allele (" << major_allele
             << ") vs Old Major Allele (" << info.major_allele
             << "); New Minor Allele (" << minor_allele
             << ") vs Old Minor Allele (" << info.minor_allele << ")."
             << std::endl;
    return false;
  }

  const MInfoCounts& counts_;
  GeneMap* genes_;
  StartPosMap* start_positions_;
  SnpInfoMap* snp_info_;
  MInfoDrops* drops_;
  std::vector<int64_t> start_rows_;  // the row of each offset, until sorted
  std::set<std::string> dropped_variants_;  // CHR:POS of each row dropped
  std::ostringstream failure_;
  std::string previous_gene_;
  int previous_gene_number_ = -1;
  std::vector<Position>* gene_positions_ = nullptr;  // previous_gene_'s
  int num_repeats_ = 0;
};

// Whether the rows add up to the header's counts of distinct positions and
// genes; prints the first that does not.
bool CountsMatch(const MInfoCounts& counts, int num_repeats,
                 const GeneMap& genes) {
  // 64-bit so that header counts near the int limits cannot overflow.
  const int64_t num_distinct = static_cast<int64_t>(counts.num_snps) -
                               static_cast<int64_t>(num_repeats);
  if (static_cast<int64_t>(counts.num_snps) - counts.num_unique_snps !=
      num_repeats) {
    std::cout << "ERROR in parsing MInfo file: Expected "
              << counts.num_unique_snps << " Unique SNP positions, but found "
              << num_distinct << std::endl;
    return false;
  }
  if (static_cast<int64_t>(genes.size()) != counts.num_genes) {
    std::cout << "ERROR in parsing MInfo file: Expected " << counts.num_genes
              << " genes, but found " << genes.size() << std::endl;
    return false;
  }
  return true;
}

}  // namespace

bool ParseMInfoHeader(const FileInfo& file, int* num_samples, int* num_genes,
                      int* num_snps, int* num_unique_snps,
                      int* num_header_lines) {
  std::ifstream input(file.name);
  if (!input.is_open()) {
    std::cout << "ERROR in parsing MInfo Header: Unable to open '" << file.name
              << "'." << std::endl;
    return false;
  }
  *num_header_lines = 0;
  *num_samples = -1;
  *num_genes = -1;
  *num_snps = -1;
  *num_unique_snps = -1;
  HeaderCounts counts{num_samples, num_genes, num_snps, num_unique_snps};
  std::string line;
  while (std::getline(input, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!StringUtils::HasPrefixString(line, file.comment_char)) break;
    ++*num_header_lines;
    if (!TakeHeaderLine(line, &counts)) return false;
  }
  return RequiredCountsFound(counts);
}

bool ParseMInfoContents(const FileInfo& file, const MInfoCounts& counts,
                        const MInfoModel& model) {
  std::vector<int> column_numbers;
  if (!FindMInfoColumns(file, &column_numbers)) {
    PrintMissingColumns(file);
    return false;
  }
  const GenericDataType kTypes[kNumMInfoColumns] = {
      file_reader_utils::STRING, file_reader_utils::INT,
      file_reader_utils::STRING, file_reader_utils::DOUBLE,
      file_reader_utils::DOUBLE, file_reader_utils::DOUBLE,
      file_reader_utils::STRING, file_reader_utils::STRING,
      file_reader_utils::STRING, file_reader_utils::UINT64};
  std::vector<std::pair<int, GenericDataType>> columns;
  for (int c = 0; c < kNumMInfoColumns; ++c) {
    columns.emplace_back(column_numbers[c], kTypes[c]);
  }
  // Rows are taken as they are read, in one pass. A faulty row is reported
  // only after the whole file has read and the row count matched, as those
  // faults come first; rows are counted to the end past it.
  MInfoRowTaker taker(counts, model.genes, model.start_positions,
                      model.snp_info, model.drops);
  // The header counts the rows. A row takes 20 bytes or more, so the
  // file's size bounds what a header that overstates them can reserve.
  std::error_code size_error;
  const uintmax_t file_bytes =
      std::filesystem::file_size(file.name, size_error);
  if (!size_error && counts.num_snps > 0) {
    taker.Reserve(std::min<uintmax_t>(counts.num_snps, file_bytes / 20));
  }
  std::string fault;
  int64_t fault_row = INT64_MAX;
  int64_t num_rows = 0;
  const auto handle_row = [&](std::vector<GenericDataHolder>& row) {
    if (num_rows == 0 && model.chr_style != nullptr) {
      *model.chr_style = ChromosomeStyleOf(row[kSnpIdColumn].text_value);
    }
    if (fault.empty()) {
      fault = taker.Take(row, num_rows);
      if (!fault.empty()) fault_row = num_rows;
    }
    ++num_rows;
    return true;
  };
  file_reader_utils::TableLayout table;
  table.file_name = file.name;
  table.delimiter = file.delimiter;
  table.comment_char = file.comment_char;
  table.has_header = true;
  table.columns = CsvUtils::SingleColumns(columns);
  table.failure_heading = "ERROR in parsing MInfo file: Unable to read MInfo "
                          "file '" + file.name + "'. Aborted with error:\n";
  if (!CsvUtils::ReadCsvRows(table, handle_row)) return false;
  if (num_rows != counts.num_snps) {
    std::cout << "ERROR in parsing MInfo file: Expected " << counts.num_snps
              << "rows, but found " << num_rows << std::endl;
    return false;
  }
  const std::string repeated_row = taker.RepeatedRowFault(fault_row);
  if (!repeated_row.empty()) fault = repeated_row;
  if (!fault.empty()) {
    std::cout << fault << std::flush;
    return false;
  }
  return CountsMatch(counts, taker.num_repeats(), *model.genes);
}

bool ParseMInfoFile(const FileInfo& file, int* num_samples,
                    const MInfoModel& model) {
  MInfoCounts counts;
  if (!ParseMInfoHeader(file, num_samples, &counts.num_genes,
                        &counts.num_snps, &counts.num_unique_snps,
                        &counts.num_header_lines)) {
    return false;
  }
  counts.num_samples = *num_samples;
  return ParseMInfoContents(file, counts, model);
}

}  // namespace corvane
