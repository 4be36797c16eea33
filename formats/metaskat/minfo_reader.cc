#include "formats/metaskat/minfo_reader.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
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
  int num_samples_all = -1;

  std::string line;
  while (std::getline(input, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!StringUtils::HasPrefixString(line, file.comment_char)) break;
    ++*num_header_lines;
    std::string value;
    if (StringUtils::HasPrefixString(line, kMInfoNumSamplesAllPrefix)) {
      value = StringUtils::StripPrefixString(line, kMInfoNumSamplesAllPrefix);
      if (!StringUtils::Stoi(value, &num_samples_all)) {
        std::cout << "ERROR in parsing MInfo Header: Unable to parse "
                  << "number of samples: '" << value << "'. Aborting."
                  << std::endl;
        return false;
      }
      if (*num_samples != -1 && *num_samples != num_samples_all) {
        std::cout << "WARNING in ParseMInfoHeader: Found mismatching N.ALL ("
                  << num_samples_all << ") and N (" << *num_samples << ")."
                  << std::endl;
      }
    } else if (StringUtils::HasPrefixString(line, kMInfoNumSamplesPrefix)) {
      value = StringUtils::StripPrefixString(line, kMInfoNumSamplesPrefix);
      if (!StringUtils::Stoi(value, num_samples)) {
        std::cout << "ERROR in parsing MInfo Header: Unable to parse "
                  << "number of samples: '" << value << "'. Aborting."
                  << std::endl;
        return false;
      }
      if (num_samples_all != -1 && num_samples_all != *num_samples) {
        std::cout << "WARNING while parsing MInfo Header: Found mismatching "
                  << "N.ALL (" << num_samples_all << ") and N (" << *num_samples
                  << ")." << std::endl;
      }
    } else if (StringUtils::HasPrefixString(line, kMInfoNumSnpsPrefix)) {
      value = StringUtils::StripPrefixString(line, kMInfoNumSnpsPrefix);
      if (!StringUtils::Stoi(value, num_snps)) {
        std::cout << "ERROR in parsing MInfo Header: Unable to parse "
                  << "number of SNPs: '" << value << "'. Aborting."
                  << std::endl;
        return false;
      }
    } else if (StringUtils::HasPrefixString(line, kMInfoNumUniqueSnpsPrefix)) {
      value = StringUtils::StripPrefixString(line, kMInfoNumUniqueSnpsPrefix);
      if (!StringUtils::Stoi(value, num_unique_snps)) {
        std::cout << "ERROR in parsing MInfo Header: Unable to parse "
                  << "number of Unique SNPs: '" << value << "'. Aborting."
                  << std::endl;
        return false;
      }
    } else if (StringUtils::HasPrefixString(line, kMInfoNumGenesPrefix)) {
      value = StringUtils::StripPrefixString(line, kMInfoNumGenesPrefix);
      if (!StringUtils::Stoi(value, num_genes)) {
        std::cout << "ERROR in parsing MInfo Header: Unable to parse "
                  << "number of genes: '" << value << "'. Aborting."
                  << std::endl;
        return false;
      }
    } else {
      std::cout << "WARNING while parsing MInfo Header: Unrecognized comment "
                << "line:\n\t" << line << "\nwill be ignored." << std::endl;
    }
  }

  const char kMissing[] =
      "ERROR in parsing MInfo Header: Unable to find number of ";
  if (*num_samples == -1) {
    std::cout << kMissing << "samples in file (there should be a line "
              << "prefixed by " << kMInfoNumSamplesPrefix << ". Aborting."
              << std::endl;
    return false;
  }
  if (*num_genes == -1) {
    std::cout << kMissing << "genes in file (there should be a line "
              << "prefixed by " << kMInfoNumGenesPrefix << ". Aborting."
              << std::endl;
    return false;
  }
  if (*num_snps == -1) {
    std::cout << kMissing << "SNPs in file (there should be a line "
              << "prefixed by " << kMInfoNumSnpsPrefix << ". Aborting."
              << std::endl;
    return false;
  }
  if (*num_unique_snps == -1) {
    std::cout << kMissing << "Unique SNPs in file (there should be a line "
              << "prefixed by " << kMInfoNumUniqueSnpsPrefix << ". Aborting."
              << std::endl;
    return false;
  }
  return true;
}

bool ParseMInfoContents(const FileInfo& file, int num_header_lines,
                        int num_samples, int num_genes, int num_snps,
                        int num_unique_snps, GeneMap* genes,
                        StartPosMap* start_positions, SnpInfoMap* snp_info) {
  std::vector<int> column_numbers;
  if (!FindMInfoColumns(file, &column_numbers)) {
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
  // Rows are taken in as they are read. The row count is checked first, so
  // rows are counted to the end even after a faulty one, whose message waits
  // until the whole file has read and the count matched.
  std::ostringstream failure;
  int64_t num_rows = 0;
  std::string previous_gene;
  int previous_gene_number = -1;
  std::vector<Position>* gene_positions = nullptr;  // previous_gene's
  int num_repeats = 0;
  const auto take_row = [&](const std::vector<GenericDataHolder>& row) {
    const int64_t line_number =
        static_cast<int64_t>(num_header_lines) + num_rows + 1;
    const std::string& gene = row[kSetIdColumn].text_value;
    const int gene_number = row[kSetIdNumericColumn].int_value;
    const std::string& snp_id = row[kSnpIdColumn].text_value;

    Position position;
    if (!ParsePosition(snp_id, &position)) {
      failure << "ERROR in parsing MInfo file on line " << line_number
              << ": Unable to parse '" << snp_id << "' as a position."
              << std::endl;
      return false;
    }

    // Rows of one gene are contiguous, so a gene's name and number change
    // together.
    const bool same_name = gene == previous_gene;
    const bool same_number = gene_number == previous_gene_number;
    if (same_name != same_number) {
      failure << "ERROR in parsing MInfo file on line " << line_number
              << ": Previous gene (" << previous_gene
              << ") and current gene (" << gene
              << (same_name ? ") " : ") don't ")
              << "match, but previous gene id (" << previous_gene_number
              << (same_number ? ") matches " : ") doesn't match")
              << "current gene id (" << gene_number << "). Aborting."
              << std::endl;
      return false;
    }

    if (!same_name || gene_positions == nullptr) {
      gene_positions = &(*genes)[gene];
    }
    gene_positions->push_back(position);

    const double score = row[kScoreColumn].double_value;
    const double maf = row[kMafColumn].double_value;
    const double missing_rate = row[kMissingRateColumn].double_value;
    const std::string& major_allele = row[kMajorAlleleColumn].text_value;
    const std::string& minor_allele = row[kMinorAlleleColumn].text_value;
    const int32_t mac = MacFromMaf(num_samples, maf);

    // Rows mostly come in increasing position, so the end is tried first.
    const size_t num_variants = snp_info->size();
    SnpInfo& info = snp_info->try_emplace(snp_info->end(), position)->second;
    if (snp_info->size() != num_variants) {
      info.score = score;
      info.maf = maf;
      info.mac = mac;
      info.missing_rate = missing_rate;
      info.major_allele = major_allele;
      info.minor_allele = minor_allele;
    } else {
      // A variant listed again (in another gene, or twice in one) must carry
      // the same statistics every time.
      if (!math_utils::FloatEq(info.score, score) ||
          !math_utils::FloatEq(info.maf, maf) || info.mac != mac ||
          info.missing_rate != missing_rate ||
          info.major_allele != major_allele ||
          info.minor_allele != minor_allele) {
        failure << "ERROR in parsing MInfo file on line " << line_number
                << ": Already seen Position " << PrintPosition(position)
                << " before, but previous values don't match current "
                << "values: Old score (" << info.score << ") vs. New score ("
                << score << "); Old MAF (" << info.maf << ") vs. New MAF ("
                << maf << "); Old MAC (" << info.mac << ") vs. New MAC ("
                << mac << "); New Missing Rate (" << missing_rate
                << ") vs Old Missing Rate (" << info.missing_rate
                << "); New Major Allele (" << major_allele
                << ") vs Old Major Allele (" << info.major_allele
                << "); New Minor Allele (" << minor_allele
                << ") vs Old Minor Allele (" << info.minor_allele << ")."
                << std::endl;
        return false;
      }
      ++num_repeats;
    }

    const size_t num_starts = start_positions->size();
    start_positions->emplace_hint(start_positions->end(),
                                  std::make_pair(position, gene),
                                  row[kStartPosColumn].uint64_value);
    if (start_positions->size() == num_starts) {
      failure << "ERROR in parsing MInfo file on line " << line_number
              << ": Already seen Position " << PrintPosition(position)
              << " and gene '" << gene << "' on a previous line. Aborting."
              << std::endl;
      return false;
    }

    previous_gene = gene;
    previous_gene_number = gene_number;
    return true;
  };
  bool failed = false;
  const auto handle_row = [&](std::vector<GenericDataHolder>& row) {
    ++num_rows;
    if (!failed) failed = !take_row(row);
    return true;
  };
  char error_msg[file_reader_utils::kCsvErrorMessageSize] = {0};
  if (!CsvUtils::ReadCsvRows(file.name, file.delimiter, file.comment_char,
                             /*has_header=*/true, columns, handle_row,
                             error_msg)) {
    std::cout << "ERROR in parsing MInfo file: Unable to read MInfo file '"
              << file.name << "'. Aborted with error:\n"
              << error_msg << std::endl;
    return false;
  }

  if (num_rows != num_snps) {
    std::cout << "ERROR in parsing MInfo file: Expected " << num_snps
              << "rows, but found " << num_rows << std::endl;
    return false;
  }
  if (failed) {
    std::cout << failure.str();
    return false;
  }

  // 64-bit so that header counts near the int limits cannot overflow.
  const int64_t num_distinct =
      static_cast<int64_t>(num_snps) - static_cast<int64_t>(num_repeats);
  if (static_cast<int64_t>(num_snps) - num_unique_snps != num_repeats) {
    std::cout << "ERROR in parsing MInfo file: Expected " << num_unique_snps
              << " Unique SNP positions, but found " << num_distinct
              << std::endl;
    return false;
  }
  if (static_cast<int64_t>(genes->size()) != num_genes) {
    std::cout << "ERROR in parsing MInfo file: Expected " << num_genes
              << " genes, but found " << genes->size() << std::endl;
    return false;
  }
  return true;
}

bool ParseMInfoFile(const FileInfo& file, int* num_samples, GeneMap* genes,
                    StartPosMap* start_positions, SnpInfoMap* snp_info) {
  int num_genes = -1;
  int num_snps = -1;
  int num_unique_snps = -1;
  int num_header_lines = 0;
  if (!ParseMInfoHeader(file, num_samples, &num_genes, &num_snps,
                        &num_unique_snps, &num_header_lines)) {
    return false;
  }
  return ParseMInfoContents(file, num_header_lines, *num_samples, num_genes,
                            num_snps, num_unique_snps, genes, start_positions,
                            snp_info);
}

}  // namespace corvane
