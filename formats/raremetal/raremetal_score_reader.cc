#include "formats/raremetal/raremetal_score_reader.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/csv_utils.h"
#include "core/string_utils.h"
#include "core/text_input.h"
#include "formats/raremetal/raremetal_columns.h"

namespace corvane {

namespace {

using file_reader_utils::CsvUtils;
using file_reader_utils::GenericDataHolder;
using file_reader_utils::GenericDataType;
using file_reader_utils::VcfUtils;
using string_utils::StringUtils;

constexpr char kScoreError[] =
    "ERROR in getting info from RareMetal Score file: ";

// Cells of a data row, in the order they are requested from ReadCsv. The
// two statistics come twice, the second time as written, for the drops and
// the messages.
enum ScoreCell {
  kChrom = 0,
  kPos,
  kRef,
  kAlt,
  kNInformative,
  kAllAf,
  kNRef,
  kNHet,
  kNAlt,
  kUStat,
  kSqrtVStat,
  kUStatText,
  kSqrtVStatText,
};

// The cells read as text in rvtests' files, which hold a binary trait's
// values as "all:case:control", and their columns' names.
constexpr ScoreCell kColonListCells[] = {kAllAf, kNRef, kNHet, kNAlt};
constexpr const char* kColonListNames[] = {"AF", "N_REF", "N_HET", "N_ALT"};

// The columns of a score file, in ScoreCell order.
std::vector<NamedColumn> ScoreColumns(bool rvtests) {
  using file_reader_utils::DOUBLE;
  using file_reader_utils::INT;
  using file_reader_utils::STRING;
  const GenericDataType frequency = rvtests ? STRING : DOUBLE;
  const GenericDataType count = rvtests ? STRING : INT;
  return {
      {{"CHROM"}, 1, STRING},        {{"POS"}, 2, file_reader_utils::UINT64},
      {{"REF"}, 3, STRING},          {{"ALT"}, 4, STRING},
      {{"N_INFORMATIVE"}, 5, INT},   {{"ALL_AF", "AF"}, 7, frequency},
      {{"N_REF"}, 11, count},        {{"N_HET"}, 12, count},
      {{"N_ALT"}, 13, count},        {{"U_STAT"}, 14, DOUBLE},
      {{"SQRT_V_STAT"}, 15, DOUBLE}, {{"U_STAT"}, 14, STRING},
      {{"SQRT_V_STAT"}, 15, STRING},
  };
}

// The value after "=" of a "##Key=value" header line, whitespace removed.
// False when the line does not split into exactly two parts.
bool HeaderValue(const std::string& line, std::string* value) {
  std::vector<std::string> parts;
  StringUtils::Split(line, "=", &parts);
  if (parts.size() != 2) return false;
  StringUtils::RemoveAllWhitespace(parts[1], value);
  return true;
}

// Reads the leading lines: the sample count into *num_samples and the
// column header into *head. RareMetalWorker and rvtests write
// "##Samples=" (every sample in the input) and "##AnalyzedSamples=" (the
// samples kept); the covariances are scaled by the latter, so that one
// wins when it parses to a positive count.
bool ReadScoreFileHead(const FileInfo& score_file, TextInput* input,
                       int* num_samples, RareMetalFileHead* head) {
  int samples = 0;
  int analyzed_samples = 0;
  std::string value;
  const auto comment = [&](const std::string& line) {
    if (StringUtils::HasPrefixString(line, kRareMetalScoreFileSampleNum)) {
      if (!HeaderValue(line, &value)) {
        std::cout << kScoreError << "Unable to parse "
                  << "number of samples: '" << line << "'. Aborting.\n";
        return false;
      }
      if (!StringUtils::Stoi(value, &samples)) {
        std::cout << kScoreError << "Unable to parse "
                  << "number of samples: '" << value << "'. Aborting.\n";
        return false;
      }
    } else if (StringUtils::HasPrefixString(
                   line, kRareMetalScoreFileAnalyzedSampleNum)) {
      int analyzed = 0;
      if (HeaderValue(line, &value) && StringUtils::Stoi(value, &analyzed) &&
          analyzed > 0) {
        analyzed_samples = analyzed;
      }
    }
    return true;
  };
  const HeadScan scan = ScanRareMetalFileHead(score_file, input, comment, head);
  if (scan == HeadScan::kStopped) return false;
  if (scan == HeadScan::kFailed) {
    std::cout << kScoreError << input->error() << std::endl;
    return false;
  }
  if (samples == 0) {
    std::cout << kScoreError << "Unable to find number of "
              << "samples in file (there should be a line prefixed by "
              << kRareMetalScoreFileSampleNum << ". Aborting.\n";
    return false;
  }
  *num_samples = analyzed_samples > 0 ? analyzed_samples : samples;
  return true;
}

// N_HET + 2 x N_ALT when both counts are present and the sum fits an int.
int32_t MinorAlleleCount(int32_t n_het, int32_t n_hom_minor) {
  if (n_het < 0 || n_hom_minor < 0) return -1;
  const int64_t mac = static_cast<int64_t>(n_het) + 2 * int64_t{n_hom_minor};
  if (mac > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(mac);
}

// What the rows of one score file are checked against and added to.
struct ScoreRowSink {
  const std::string* file_name = nullptr;
  const file_reader_utils::TableLayout* table = nullptr;
  SnpInfoMap* snp_info = nullptr;
  DroppedVariants* dropped = nullptr;  // may be null
  std::set<Position>* dropped_positions = nullptr;
  std::ostream* failure = nullptr;
};

// Whether `cell`, read as text, was a missing cell.
bool IsMissingText(const ScoreRowSink& sink, const GenericDataHolder& cell) {
  return cell.text_value == sink.table->missing_string;
}

// Replaces each of rvtests' "all:case:control" cells of `row` by its first
// value, read as the table reader reads a cell of the column's type.
bool TakeFirstValues(const ScoreRowSink& sink, int i,
                     std::vector<GenericDataHolder>* row) {
  for (size_t k = 0; k < std::size(kColonListCells); ++k) {
    GenericDataHolder& cell = (*row)[kColonListCells[k]];
    const std::string_view first = FirstOfColonList(cell.text_value);
    const bool missing = first.empty() || first == sink.table->missing_string;
    bool ok = true;
    if (kColonListCells[k] == kAllAf) {
      cell.double_value = sink.table->missing_double;
      if (!missing) ok = StringUtils::Stod(first, &cell.double_value);
    } else {
      cell.int_value = sink.table->missing_int;
      if (!missing) ok = StringUtils::Stoi(first, &cell.int_value);
    }
    if (!ok) {
      *sink.failure << kScoreError << "Unable to parse data row " << i << " in "
                    << *sink.file_name << ": expected a number in "
                    << "column " << kColonListNames[k] << ", but observed '"
                    << cell.text_value << "'. Aborting.\n";
      return false;
    }
  }
  return true;
}

// Fails, writing its message, when U_STAT or SQRT_V_STAT is written but is
// no usable value: NaN, infinite, or a negative SQRT_V_STAT.
bool StatisticsAreValid(const ScoreRowSink& sink, int i,
                        const std::vector<GenericDataHolder>& row) {
  const auto invalid = [&](const char* name, ScoreCell text) {
    *sink.failure << kScoreError << "Invalid " << name << " value found on row "
                  << i << " in " << *sink.file_name << ": "
                  << row[text].text_value << ". Aborting.\n";
    return false;
  };
  if (!IsMissingText(sink, row[kUStatText]) &&
      !std::isfinite(row[kUStat].double_value)) {
    return invalid("U_STAT", kUStatText);
  }
  const double sqrt_v = row[kSqrtVStat].double_value;
  if (!IsMissingText(sink, row[kSqrtVStatText]) &&
      (!std::isfinite(sqrt_v) || sqrt_v < 0.0)) {
    return invalid("SQRT_V_STAT", kSqrtVStatText);
  }
  return true;
}

// Why the study cannot use a row on 1-22, X or Y with valid statistics, or
// kNumReasons when it can.
DropReason RowDropReason(const ScoreRowSink& sink,
                         const std::vector<GenericDataHolder>& row) {
  if (row[kAlt].text_value == ".") return DropReason::kNoAltAllele;
  if (IsMissingText(sink, row[kUStatText]) ||
      IsMissingText(sink, row[kSqrtVStatText])) {
    return DropReason::kMissingScore;
  }
  // The tolerance of FloatEq: a variance this small is no variance.
  if (math_utils::FloatEq(row[kSqrtVStat].double_value, 0.0)) {
    return DropReason::kZeroVariance;
  }
  return DropReason::kNumReasons;
}

// Lists a dropped row, its variant as CHROM:POS as written, and its
// position when the chromosome is one of 1-22, X and Y, so that the list can
// name it in the outputs' chromosome style.
void DropRow(const ScoreRowSink& sink, DropReason reason,
             const std::vector<GenericDataHolder>& row,
             const Position& position) {
  if (sink.dropped == nullptr) return;
  sink.dropped->Add(reason,
                    row[kChrom].text_value + ":" +
                        std::to_string(row[kPos].uint64_value),
                    position, "");
}

// The record of a data row whose cells have been checked.
SnpInfo RowRecord(std::vector<GenericDataHolder>* cells) {
  std::vector<GenericDataHolder>& row = *cells;
  SnpInfo info;
  info.major_allele = std::move(row[kRef].text_value);
  info.minor_allele = std::move(row[kAlt].text_value);
  info.n_obs = row[kNInformative].int_value;
  info.maf = row[kAllAf].double_value;
  info.n_hom_major = row[kNRef].int_value;
  info.n_het = row[kNHet].int_value;
  info.n_hom_minor = row[kNAlt].int_value;
  info.score = row[kUStat].double_value;
  info.sqrt_v = row[kSqrtVStat].double_value;
  info.mac = MinorAlleleCount(info.n_het, info.n_hom_minor);
  return info;
}

// Adds the record of data row `i` (cells in ScoreCell order, moved from) to
// the sink's records, or its variant to the sink's drops. On a fault writes
// its message to the sink's failure and returns false.
bool TakeScoreRow(const ScoreRowSink& sink, int i, bool rvtests,
                  std::vector<GenericDataHolder>* cells) {
  std::vector<GenericDataHolder>& row = *cells;
  Position position;
  if (!VcfUtils::ParseChromosomeOrNumber(row[kChrom].text_value,
                                         &position.chr)) {
    if (VcfUtils::IsOtherContig(row[kChrom].text_value)) {
      DropRow(sink, DropReason::kOtherChromosome, row, Position());
      return true;
    }
    *sink.failure << kScoreError << "Unable to parse data "
                  << "row " << i << " in " << *sink.file_name
                  << ": Unrecognized chromosome '" << row[kChrom].text_value
                  << "'. Aborting.\n";
    return false;
  }
  position.pos = row[kPos].uint64_value;
  auto slot = sink.snp_info->lower_bound(position);
  if ((slot != sink.snp_info->end() && slot->first == position) ||
      (!sink.dropped_positions->empty() &&
       sink.dropped_positions->count(position) > 0)) {
    *sink.failure << "ERROR in getting info from RareMetal Score file on row "
                  << i << " in " << *sink.file_name << ": Already have seen "
                  << "Chromosome " << row[kChrom].text_value << " and position "
                  << position.pos << " on a previous line. Aborting.\n";
    return false;
  }
  if (rvtests && !TakeFirstValues(sink, i, &row)) return false;
  if (!StatisticsAreValid(sink, i, row)) return false;
  const DropReason reason = RowDropReason(sink, row);
  if (reason != DropReason::kNumReasons) {
    DropRow(sink, reason, row, position);
    sink.dropped_positions->insert(position);
    return true;
  }
  sink.snp_info->emplace_hint(slot, position, RowRecord(&row));
  return true;
}

}  // namespace

bool GetRareMetalScoreFileVersion(const FileInfo& score_file,
                                  SoftwareVersion* version) {
  TextInput input;
  if (!input.Open(score_file.name)) return false;
  bool found = false;
  std::string value;
  const auto version_line = [&](const std::string& line) {
    if (!StringUtils::HasPrefixString(line, kRareMetalScoreFileVersion)) {
      return true;
    }
    found = HeaderValue(line, &value) && ParseSoftwareVersion(value, version);
    return false;
  };
  RareMetalFileHead head;
  ScanRareMetalFileHead(score_file, &input, version_line, &head);
  return found;
}

bool GetInfoFromRareMetalScoreFile(const FileInfo& score_file, int* num_samples,
                                   int* num_snps, SnpInfoMap* snp_info,
                                   const RareMetalRowDrops& drops,
                                   ChromosomeStyle* chr_style) {
  TextInput input;
  if (!input.Open(score_file.name)) {
    std::cout << kScoreError << "Unable to open file." << std::endl;
    return false;
  }
  *num_samples = 0;
  RareMetalFileHead head;
  if (!ReadScoreFileHead(score_file, &input, num_samples, &head)) return false;
  file_reader_utils::TableLayout table;
  if (!RareMetalTableLayout(score_file, head, ScoreColumns(head.rvtests),
                            kScoreError, &table)) {
    return false;
  }
  table.failure_heading = std::string(kScoreError) + "Unable to read score " +
                          "file '" + score_file.name +
                          "'. Aborted with error:\n";
  // Rows are taken in as they are read; the first faulty row's message
  // waits until the whole file has read, since a malformed line anywhere is
  // reported instead.
  std::ostringstream failure;
  std::set<Position> own_dropped_positions;
  ScoreRowSink sink;
  sink.file_name = &score_file.name;
  sink.table = &table;
  sink.snp_info = snp_info;
  sink.dropped = drops.list;
  sink.dropped_positions =
      drops.positions != nullptr ? drops.positions : &own_dropped_positions;
  sink.failure = &failure;
  int rows_read = 0;
  const auto handle_row = [&](std::vector<GenericDataHolder>& row) {
    const int i = rows_read++;  // messages count rows from 0
    if (i == 0 && chr_style != nullptr) {
      *chr_style = ChromosomeStyleOf(row[kChrom].text_value);
    }
    return TakeScoreRow(sink, i, head.rvtests, &row);
  };
  const bool read =
      CsvUtils::ReadCsvRowsHoldingFaults(table, handle_row, failure);
  *num_snps = rows_read;
  return read;
}

}  // namespace corvane
