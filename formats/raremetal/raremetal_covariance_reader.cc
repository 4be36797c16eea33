#include "formats/raremetal/raremetal_covariance_reader.h"

#include <cstdint>
#include <iostream>
#include <iterator>
#include <string>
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

constexpr char kCovError[] =
    "ERROR in getting info from RareMetal Covariance file: ";

enum CovCell { kChrom = 0, kCurrentPos, kMarkers, kCovariances };

// Fills the inner map of one row from its two comma-separated lists.
// `markers` and `values` are scratch vectors reused across rows.
bool ParseWindowRow(const std::string& file_name, size_t row_num,
                    Chromosome chr, const std::string& marker_list,
                    const std::string& covariance_list,
                    std::vector<std::string>* markers,
                    std::vector<std::string>* values,
                    std::map<Position, double>* neighbours) {
  markers->clear();
  values->clear();
  // Empty parts are dropped, so a trailing comma is harmless.
  StringUtils::Split(marker_list, ",", markers);
  StringUtils::Split(covariance_list, ",", values);
  if (markers->size() != values->size()) {
    std::cout << "ERROR in getting info from RareMetal Covariance file on row "
              << row_num << " in " << file_name << ": Number of markers ("
              << markers->size() << ") does not match the number of Covariance "
              << "Matrices (" << values->size() << "). Aborting.\n";
    return false;
  }
  for (size_t k = 0; k < markers->size(); ++k) {
    Position neighbour;
    neighbour.chr = chr;
    if (!StringUtils::Stoi((*markers)[k], &neighbour.pos)) {
      std::cout << kCovError << "Unable to parse "
                << "Marker " << k + 1 << " on line " << row_num
                << " as an integer position"
                << ": " << (*markers)[k] << ". Aborting.\n";
      return false;
    }
    double covariance = 0.0;
    if (!StringUtils::Stod((*values)[k], &covariance)) {
      std::cout << kCovError << "Unable to parse "
                << "Covariance " << k + 1 << " on line " << row_num
                << " as a double value"
                << ": " << (*values)[k] << ". Aborting.\n";
      return false;
    }
    // RareMetalWorker lists neighbours in increasing order, which makes the
    // end of the map the right place to insert; anything else is searched.
    bool inserted = true;
    if (neighbours->empty() || neighbours->rbegin()->first < neighbour) {
      neighbours->emplace_hint(neighbours->end(), neighbour, covariance);
    } else {
      inserted = neighbours->emplace(neighbour, covariance).second;
    }
    if (!inserted) {
      std::cout << kCovError << "Neighbor on chr " << static_cast<int>(chr)
                << " with position " << neighbour.pos << " was found as the "
                << k + 1 << "th item on line " << row_num
                << ", but it also appeared "
                << "earlier. Aborting.\n";
      return false;
    }
  }
  return true;
}

}  // namespace

bool GetInfoFromRareMetalCovarianceFile(
    const FileInfo& cov_file, WindowCovarianceMap* window_covariances) {
  const std::vector<std::pair<int, GenericDataType>> columns = {
      {1, file_reader_utils::STRING},
      {2, file_reader_utils::UINT64},
      {3, file_reader_utils::STRING},
      {4, file_reader_utils::STRING},
  };
  std::vector<std::vector<GenericDataHolder>> rows;
  char error_msg[file_reader_utils::kCsvErrorMessageSize] = {};
  if (!CsvUtils::ReadCsv(cov_file.name, cov_file.delimiter,
                         cov_file.comment_char, false, columns, &rows,
                         error_msg)) {
    std::cout << kCovError << "Unable to read covariance file '"
              << cov_file.name << "'. Aborted with error:\n"
              << error_msg << std::endl;
    return false;
  }

  std::vector<std::string> markers;
  std::vector<std::string> values;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Rows of a large file hold most of its text; each row's cells are
    // released once the row is parsed so the text and the map built from it
    // do not both stay in memory.
    std::vector<GenericDataHolder> row = std::move(rows[i]);
    const size_t row_num = i + 1;
    Position current;
    if (!file_reader_utils::VcfUtils::ParseChromosomeOrNumber(row[kChrom].text_value,
                                                      &current.chr)) {
      std::cout << kCovError << "Unable to parse "
                << "data row " << row_num << " in " << cov_file.name
                << ": Unrecognized chromosome '" << row[kChrom].text_value
                << "'. Aborting.\n";
      return false;
    }
    current.pos = row[kCurrentPos].uint64_value;
    auto slot = window_covariances->lower_bound(current);
    if (slot != window_covariances->end() && slot->first == current) {
      std::cout
          << "ERROR in getting info from RareMetal Covariance file on row "
          << row_num << " in " << cov_file.name << ": Already have seen "
          << "Chromosome " << row[kChrom].text_value << " and position "
          << current.pos << " on a previous line. Aborting.\n";
      return false;
    }
    slot = window_covariances->emplace_hint(slot, current,
                                            std::map<Position, double>());
    if (!ParseWindowRow(cov_file.name, row_num, current.chr,
                        row[kMarkers].text_value, row[kCovariances].text_value,
                        &markers, &values, &slot->second)) {
      return false;
    }
  }
  return true;
}

}  // namespace corvane
