// The typed reader of every delimited text input: MASS score files,
// RAREMETAL score, covariance and group files, MetaSKAT .MInfo files.

#ifndef CORVANE_CORE_CSV_UTILS_H_
#define CORVANE_CORE_CSV_UTILS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace file_reader_utils {

enum GenericDataType : int {
  STRING = 0,
  DOUBLE = 1,
  INT = 2,
  INT64 = 3,
  UINT64 = 4,
};

// One typed cell; only the field of the column's requested type is
// meaningful.
struct GenericDataHolder {
  std::string text_value;
  double double_value = 0.0;
  int32_t int_value = 0;
  int64_t int64_value = 0;
  uint64_t uint64_value = 0;
};

// Columns to read: a list of 1-based column numbers in which a 0 opens and
// closes a range ({0, 4, 8, 0} is columns 4 to 8; {9, 0} after a 0 runs to
// the end of the line), with the type of every selected cell.
using ColumnSpec = std::pair<std::vector<int>, GenericDataType>;

// Size of the message buffer every caller hands to ReadCsv.
constexpr int kCsvErrorMessageSize = 512;

class CsvUtils {
 public:
  // Reads one row of typed cells per data line of `file_name` into *output.
  // Blank lines and lines starting (after leading blanks) with
  // `comment_char` are skipped; with `has_header` the first other line is
  // skipped too. Missing cells (empty, "NA", "N/A", "na", "n/a") get the
  // substitute of their type. On failure writes the reason into `error_msg`
  // (at most kCsvErrorMessageSize bytes with the terminating zero), prints
  // nothing and returns false.
  static bool ReadCsv(const std::string& file_name,
                      const std::string& delimiter,
                      const std::string& comment_char, bool has_header,
                      const std::vector<ColumnSpec>& columns,
                      std::vector<std::vector<GenericDataHolder>>* output,
                      char* error_msg);
  // The same with one (column, type) pair per selected column.
  static bool ReadCsv(
      const std::string& file_name, const std::string& delimiter,
      const std::string& comment_char, bool has_header,
      const std::vector<std::pair<int, GenericDataType>>& columns,
      std::vector<std::vector<GenericDataHolder>>* output, char* error_msg);
  // The full form, with the substitutes of missing cells as parameters.
  static bool ReadCsv(const std::string& file_name,
                      const std::string& delimiter,
                      const std::string& comment_char, bool has_header,
                      const std::vector<ColumnSpec>& columns,
                      const std::string& missing_string,
                      double missing_double, int32_t missing_int,
                      std::vector<std::vector<GenericDataHolder>>* output,
                      char* error_msg);
};

}  // namespace file_reader_utils

#endif  // CORVANE_CORE_CSV_UTILS_H_
