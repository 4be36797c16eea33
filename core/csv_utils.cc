#include "core/csv_utils.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string_view>

#include "core/string_utils.h"

namespace file_reader_utils {

namespace {

using string_utils::StringUtils;

bool IsMissing(std::string_view cell) {
  return cell.empty() || cell == "NA" || cell == "N/A" || cell == "na" ||
         cell == "n/a";
}

bool IsBlank(const std::string& line, size_t* first_non_blank) {
  size_t i = 0;
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) {
    ++i;
  }
  *first_non_blank = i;
  return i == line.size();
}

// Appends the 1-based columns that `selection` names on a line of
// `num_fields` fields. Fails on a malformed selection.
bool SelectColumns(const std::vector<int>& selection, size_t num_fields,
                   std::vector<int>* selected) {
  bool in_range = false;
  int first = 0;
  int last = 0;
  for (int number : selection) {
    if (!in_range) {
      if (number == 0) {
        in_range = true;
        first = 0;
        last = 0;
      } else {
        selected->push_back(number);
      }
      continue;
    }
    if (number != 0) {
      if (first == 0) {
        first = number;
      } else if (last == 0) {
        last = number;
      } else {
        return false;  // a third number inside one range
      }
      continue;
    }
    // A 0 closes the range.
    if (first == 0) return false;
    if (last != 0 && last < first) return false;
    int end = last;
    if (end == 0) end = static_cast<int>(num_fields);
    for (int column = first; column <= end; ++column) {
      selected->push_back(column);
    }
    in_range = false;
  }
  // A range opened and never closed selects nothing.
  return true;
}

std::string JoinSelection(const std::vector<int>& selection) {
  std::string joined;
  StringUtils::Join(selection, ", ", &joined);
  return joined;
}

// Sets `holder` from `cell`, every other field of the holder back to its
// initial value, so a reused holder reads exactly like a fresh one.
bool ConvertCell(std::string_view cell, GenericDataType type,
                 const std::string& missing_string, double missing_double,
                 int32_t missing_int, GenericDataHolder* holder) {
  holder->text_value.clear();
  holder->double_value = 0.0;
  holder->int_value = 0;
  holder->int64_value = 0;
  holder->uint64_value = 0;
  if (IsMissing(cell)) {
    switch (type) {
      case STRING:
        holder->text_value = missing_string;
        return true;
      case DOUBLE:
        holder->double_value = missing_double;
        return true;
      case INT:
        holder->int_value = missing_int;
        return true;
      case INT64:
        holder->int64_value = missing_int;
        return true;
      case UINT64:
        holder->uint64_value =
            static_cast<uint64_t>(static_cast<int64_t>(missing_int));
        return true;
    }
    return false;
  }
  switch (type) {
    case STRING:
      holder->text_value.assign(cell);
      return true;
    case DOUBLE:
      return StringUtils::Stod(cell, &holder->double_value);
    case INT:
      return StringUtils::Stoi(cell, &holder->int_value);
    case INT64:
      return StringUtils::Stoi(cell, &holder->int64_value);
    case UINT64:
      return StringUtils::Stoi(cell, &holder->uint64_value);
  }
  return false;
}

bool IsKnownType(GenericDataType type) {
  return type == STRING || type == DOUBLE || type == INT || type == INT64 ||
         type == UINT64;
}

std::vector<ColumnSpec> ToColumnSpecs(
    const std::vector<std::pair<int, GenericDataType>>& columns) {
  std::vector<ColumnSpec> requests;
  requests.reserve(columns.size());
  for (const auto& column : columns) {
    requests.emplace_back(std::vector<int>{column.first}, column.second);
  }
  return requests;
}

}  // namespace

bool CsvUtils::ReadCsvRows(const std::string& file_name,
                           const std::string& delimiter,
                           const std::string& comment_char, bool has_header,
                           const std::vector<ColumnSpec>& columns,
                           const std::string& missing_string,
                           double missing_double, int32_t missing_int,
                           const CsvRowHandler& handle_row, char* error_msg) {
  const size_t kSize = kCsvErrorMessageSize;
  if (!handle_row || columns.empty()) {
    std::snprintf(error_msg, kSize, "ERROR in CsvUtils::ReadCsv. Bad input.");
    return false;
  }
  std::ifstream input(file_name);
  if (!input.is_open()) {
    std::snprintf(error_msg, kSize,
                  "ERROR in CsvUtils::ReadCsv. Unable to open file '%s'.",
                  file_name.c_str());
    return false;
  }

  // The line, its fields (views into it), the selected columns and the
  // row's cells are reused from line to line.
  std::string line;
  std::vector<std::string_view> fields;
  std::vector<int> selected;
  std::vector<GenericDataHolder> row;
  bool handing_rows = true;
  int line_num = 0;
  bool header_skipped = false;
  while (std::getline(input, line)) {
    ++line_num;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first_non_blank = 0;
    if (IsBlank(line, &first_non_blank)) continue;
    if (!comment_char.empty() &&
        line.compare(first_non_blank, comment_char.size(), comment_char) ==
            0) {
      continue;
    }
    if (has_header && !header_skipped) {
      header_skipped = true;
      continue;
    }

    fields.clear();
    StringUtils::Split(std::string_view(line), delimiter, false, &fields);
    size_t num_cells = 0;
    for (const ColumnSpec& request : columns) {
      selected.clear();
      if (!SelectColumns(request.first, fields.size(), &selected)) {
        std::snprintf(error_msg, kSize,
                      "Error reading line %d: columns specifications cannot "
                      "be read. Specifications: [%s]. See csv_utils for "
                      "proper usage. Aborting.",
                      line_num, JoinSelection(request.first).c_str());
        return false;
      }
      for (int column : selected) {
        if (column < 1 || static_cast<size_t>(column) > fields.size()) {
          std::snprintf(error_msg, kSize,
                        "ERROR in CsvUtils::ReadCsv. Attempting to read "
                        "column %d of line %d: '%s', but only parsed %d "
                        "columns.",
                        column, line_num, line.c_str(),
                        static_cast<int>(fields.size()));
          return false;
        }
        if (!IsKnownType(request.second)) {
          std::snprintf(error_msg, kSize,
                        "ERROR in CsvUtils::ReadCsv. Unsupported "
                        "GenericDataType: %d.",
                        static_cast<int>(request.second));
          return false;
        }
        const std::string_view cell = fields[column - 1];
        if (num_cells == row.size()) row.emplace_back();
        if (!ConvertCell(cell, request.second, missing_string, missing_double,
                         missing_int, &row[num_cells++])) {
          const char* expected = request.second == DOUBLE ? "DOUBLE" : "INT";
          std::snprintf(error_msg, kSize,
                        "ERROR in CsvUtils::ReadCsv. Attempting to read "
                        "column %d of line %d ('%s'): expected %s value, but "
                        "observed '%s'.",
                        column, line_num, line.c_str(), expected,
                        std::string(cell).c_str());
          return false;
        }
      }
    }
    if (handing_rows) {
      row.resize(num_cells);
      handing_rows = handle_row(row);
    }
  }
  return true;
}

bool CsvUtils::ReadCsvRows(const std::string& file_name,
                           const std::string& delimiter,
                           const std::string& comment_char, bool has_header,
                           const std::vector<ColumnSpec>& columns,
                           const CsvRowHandler& handle_row, char* error_msg) {
  return ReadCsvRows(file_name, delimiter, comment_char, has_header, columns,
                     "NA", std::numeric_limits<double>::min(),
                     std::numeric_limits<int32_t>::min(), handle_row,
                     error_msg);
}

bool CsvUtils::ReadCsvRows(
    const std::string& file_name, const std::string& delimiter,
    const std::string& comment_char, bool has_header,
    const std::vector<std::pair<int, GenericDataType>>& columns,
    const CsvRowHandler& handle_row, char* error_msg) {
  return ReadCsvRows(file_name, delimiter, comment_char, has_header,
                     ToColumnSpecs(columns), handle_row, error_msg);
}

bool CsvUtils::ReadCsv(const std::string& file_name,
                       const std::string& delimiter,
                       const std::string& comment_char, bool has_header,
                       const std::vector<ColumnSpec>& columns,
                       const std::string& missing_string,
                       double missing_double, int32_t missing_int,
                       std::vector<std::vector<GenericDataHolder>>* output,
                       char* error_msg) {
  if (output == nullptr || columns.empty()) {
    std::snprintf(error_msg, kCsvErrorMessageSize,
                  "ERROR in CsvUtils::ReadCsv. Bad input.");
    return false;
  }
  output->clear();
  return ReadCsvRows(
      file_name, delimiter, comment_char, has_header, columns, missing_string,
      missing_double, missing_int,
      [output](std::vector<GenericDataHolder>& row) {
        output->push_back(row);
        return true;
      },
      error_msg);
}

bool CsvUtils::ReadCsv(const std::string& file_name,
                       const std::string& delimiter,
                       const std::string& comment_char, bool has_header,
                       const std::vector<ColumnSpec>& columns,
                       std::vector<std::vector<GenericDataHolder>>* output,
                       char* error_msg) {
  return ReadCsv(file_name, delimiter, comment_char, has_header, columns, "NA",
                 std::numeric_limits<double>::min(),
                 std::numeric_limits<int32_t>::min(), output, error_msg);
}

bool CsvUtils::ReadCsv(
    const std::string& file_name, const std::string& delimiter,
    const std::string& comment_char, bool has_header,
    const std::vector<std::pair<int, GenericDataType>>& columns,
    std::vector<std::vector<GenericDataHolder>>* output, char* error_msg) {
  return ReadCsv(file_name, delimiter, comment_char, has_header,
                 ToColumnSpecs(columns), output, error_msg);
}

}  // namespace file_reader_utils
