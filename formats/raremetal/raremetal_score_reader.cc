#include "formats/raremetal/raremetal_score_reader.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/csv_utils.h"
#include "core/string_utils.h"
#include "core/text_input.h"

namespace corvane {

namespace {

using file_reader_utils::CsvUtils;
using file_reader_utils::GenericDataHolder;
using file_reader_utils::GenericDataType;
using file_reader_utils::VcfUtils;
using string_utils::StringUtils;

constexpr char kScoreError[] =
    "ERROR in getting info from RareMetal Score file: ";

// Cells of a data row, in the order they are requested from ReadCsv.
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
};

// The value after "=" of a "##Key=value" header line, whitespace removed.
// False when the line does not split into exactly two parts.
bool HeaderValue(const std::string& line, std::string* value) {
  std::vector<std::string> parts;
  StringUtils::Split(line, "=", &parts);
  if (parts.size() != 2) return false;
  StringUtils::RemoveAllWhitespace(parts[1], value);
  return true;
}

// Scans the leading comment lines for the sample count. RareMetalWorker
// writes "##Samples=" (every sample in its input) and "##AnalyzedSamples="
// (the samples it kept); its covariances are scaled by the latter, so that
// one wins when it parses to a positive count.
bool ReadSampleCount(const FileInfo& score_file, TextInput* input,
                     int* num_samples) {
  int samples = 0;
  int analyzed_samples = 0;
  std::string_view text;
  std::string value;
  TextInput::Line read;
  while ((read = input->Next(&text)) == TextInput::Line::kRead) {
    const std::string line(text);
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
    } else if (!StringUtils::HasPrefixString(line, score_file.comment_char)) {
      break;
    }
  }
  if (read == TextInput::Line::kFailed) {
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

// Adds the record of data row `i` (cells in ScoreCell order, moved from) to
// *snp_info. On a fault writes its message to *failure and returns false.
bool TakeScoreRow(const std::string& file_name, int i,
                  std::vector<GenericDataHolder>* cells, SnpInfoMap* snp_info,
                  std::ostream* failure) {
  std::vector<GenericDataHolder>& row = *cells;
  Position position;
  if (!file_reader_utils::VcfUtils::ParseChromosomeOrNumber(
          row[kChrom].text_value, &position.chr)) {
    *failure << kScoreError << "Unable to parse data "
             << "row " << i << " in " << file_name
             << ": Unrecognized chromosome '" << row[kChrom].text_value
             << "'. Aborting.\n";
    return false;
  }
  position.pos = row[kPos].uint64_value;
  auto slot = snp_info->lower_bound(position);
  if (slot != snp_info->end() && slot->first == position) {
    *failure << "ERROR in getting info from RareMetal Score file on row " << i
             << " in " << file_name << ": Already have seen "
             << "Chromosome " << row[kChrom].text_value << " and position "
             << position.pos << " on a previous line. Aborting.\n";
    return false;
  }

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

  // A missing cell reads as the tiny double substitute, which FloatEq
  // takes for 0. A NaN or infinite value is no usable variance either.
  if (!std::isfinite(info.sqrt_v) || info.sqrt_v < 0.0 ||
      math_utils::FloatEq(info.sqrt_v, 0.0)) {
    *failure << kScoreError << "Invalid SQRT_V_STAT "
             << "value found on row " << i << " in " << file_name << ": "
             << info.sqrt_v << ". Aborting.\n";
    return false;
  }
  snp_info->emplace_hint(slot, position, std::move(info));
  return true;
}

}  // namespace

bool GetRareMetalScoreFileVersion(const FileInfo& score_file,
                                  SoftwareVersion* version) {
  TextInput input;
  if (!input.Open(score_file.name)) return false;
  std::string_view text;
  std::string value;
  while (input.Next(&text) == TextInput::Line::kRead) {
    const std::string line(text);
    if (StringUtils::HasPrefixString(line, kRareMetalScoreFileVersion)) {
      return HeaderValue(line, &value) && ParseSoftwareVersion(value, version);
    }
    if (!StringUtils::HasPrefixString(line, score_file.comment_char)) break;
  }
  return false;
}

bool GetInfoFromRareMetalScoreFile(const FileInfo& score_file, int* num_samples,
                                   int* num_snps, SnpInfoMap* snp_info,
                                   ChromosomeStyle* chr_style) {
  TextInput input;
  if (!input.Open(score_file.name)) {
    std::cout << kScoreError << "Unable to open file." << std::endl;
    return false;
  }
  *num_samples = 0;
  if (!ReadSampleCount(score_file, &input, num_samples)) return false;

  const std::vector<std::pair<int, GenericDataType>> columns = {
      {1, file_reader_utils::STRING},  {2, file_reader_utils::UINT64},
      {3, file_reader_utils::STRING},  {4, file_reader_utils::STRING},
      {5, file_reader_utils::INT},     {7, file_reader_utils::DOUBLE},
      {11, file_reader_utils::INT},    {12, file_reader_utils::INT},
      {13, file_reader_utils::INT},    {14, file_reader_utils::DOUBLE},
      {15, file_reader_utils::DOUBLE},
  };
  // Rows are taken in as they are read; the first faulty row's message
  // waits until the whole file has read, since a malformed line anywhere is
  // reported instead.
  std::ostringstream failure;
  int rows_read = 0;
  const auto handle_row = [&](std::vector<GenericDataHolder>& row) {
    const int i = rows_read++;  // messages count rows from 0
    if (i == 0 && chr_style != nullptr) {
      *chr_style = VcfUtils::HasChrPrefix(row[kChrom].text_value)
                       ? ChromosomeStyle::kChr
                       : ChromosomeStyle::kPlain;
    }
    return TakeScoreRow(score_file.name, i, &row, snp_info, &failure);
  };
  file_reader_utils::TableLayout table;
  table.file_name = score_file.name;
  table.delimiter = score_file.delimiter;
  table.comment_char = score_file.comment_char;
  table.columns = CsvUtils::SingleColumns(columns);
  table.failure_heading = std::string(kScoreError) + "Unable to read score " +
                          "file '" + score_file.name +
                          "'. Aborted with error:\n";
  if (!CsvUtils::ReadCsvRows(table, handle_row)) return false;
  *num_snps = rows_read;
  const std::string message = failure.str();
  if (!message.empty()) {
    std::cout << message;
    return false;
  }
  return true;
}

}  // namespace corvane
