// The typed reader of every delimited text input: MASS score files,
// RAREMETAL score, covariance and group files, MetaSKAT .MInfo files.

#ifndef CORVANE_CORE_CSV_UTILS_H_
#define CORVANE_CORE_CSV_UTILS_H_

#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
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

// Size, with the terminating zero, to which the reader cuts its message.
constexpr int kCsvErrorMessageSize = 512;

// What to read from a table and how to report that it cannot be read.
struct TableLayout {
  std::string file_name;
  // Matched as a whole string; empty: columns are separated by any run of
  // spaces or tabs, and blanks before the first or after the last column
  // are ignored.
  std::string delimiter = "\t";
  std::string comment_char = "#";  // empty: no comment lines
  // Skip the first line that is neither blank nor a comment.
  bool has_header = false;
  std::vector<ColumnSpec> columns;
  // Substitutes of missing cells (empty, "NA", "N/A", "na", "n/a").
  std::string missing_string = "NA";
  double missing_double = std::numeric_limits<double>::min();
  int32_t missing_int = std::numeric_limits<int32_t>::min();
  // Printed before the reader's message when the table cannot be read,
  // e.g. "ERROR ... Unable to read score file 'x'. Aborted with error:\n".
  std::string failure_heading;
};

// Receives the cells of each data row in turn. The vector is reused for the
// next row, so the handler takes (or moves out) what it keeps. Returning
// false stops the rows coming; the rest of the file is still read and
// checked.
using CsvRowHandler = std::function<bool(std::vector<GenericDataHolder>& row)>;

class CsvUtils {
 public:
  // Reads `table` line by line and hands each data row to `handle_row` in
  // file order, so that only what the handler keeps stays in memory. Blank
  // lines and lines starting (after leading blanks) with the comment prefix
  // are skipped, and with `has_header` the first other line too; the input
  // may be plain, gzip or BGZF. On failure prints the failure heading, the
  // reason (at most kCsvErrorMessageSize - 1 characters) and a line end,
  // and returns false; rows before the faulty line have been handed over. A
  // malformed line anywhere fails the whole read, even after the handler
  // stopped the rows, so a caller that finds a fault in a row keeps its own
  // message until ReadCsvRows has returned true.
  static bool ReadCsvRows(const TableLayout& table,
                          const CsvRowHandler& handle_row);

  // ReadCsvRows for a handler that writes a faulty row's message to *held
  // instead of printing it: once the whole file has read without a
  // malformed line, prints what *held holds and returns false when it holds
  // anything.
  static bool ReadCsvRowsHoldingFaults(const TableLayout& table,
                                       const CsvRowHandler& handle_row,
                                       const std::ostringstream& held);

  // Reads one row of typed cells per data line of `table` into *output
  // (cleared first), as ReadCsvRows.
  static bool ReadCsv(const TableLayout& table,
                      std::vector<std::vector<GenericDataHolder>>* output);

  // One column request per (column, type) pair, each selecting that column.
  static std::vector<ColumnSpec> SingleColumns(
      const std::vector<std::pair<int, GenericDataType>>& columns);

  // Field `column` (from 1) of a data line as ReadCsvRows cuts it at
  // `delimiter` (a table's delimiter), found without cutting the rest of
  // the line; empty when the line has fewer fields.
  static std::string_view Field(std::string_view line,
                                const std::string& delimiter, size_t column);
};

}  // namespace file_reader_utils

#endif  // CORVANE_CORE_CSV_UTILS_H_
