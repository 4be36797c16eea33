#include "core/csv_utils.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string_view>

#include "core/executor.h"
#include "core/line_batches.h"
#include "core/string_utils.h"
#include "core/text_input.h"

namespace file_reader_utils {

namespace {

using corvane::Executor;
using corvane::LineBatch;
using corvane::Outcome;
using corvane::Pull;

using string_utils::StringUtils;

bool IsMissing(std::string_view cell) {
  return cell.empty() || cell == "NA" || cell == "N/A" || cell == "na" ||
         cell == "n/a";
}

// The field of `line` separated by runs of spaces and tabs that starts at
// or after *k, which moves past it; empty when none is left.
std::string_view NextBlankRunField(std::string_view line, size_t* k) {
  while (*k < line.size() && (line[*k] == ' ' || line[*k] == '\t')) ++*k;
  const size_t begin = *k;
  while (*k < line.size() && line[*k] != ' ' && line[*k] != '\t') ++*k;
  return line.substr(begin, *k - begin);
}

// Appends the fields of `line` separated by runs of spaces and tabs.
void SplitAtBlankRuns(std::string_view line,
                      std::vector<std::string_view>* fields) {
  size_t k = 0;
  for (std::string_view field = NextBlankRunField(line, &k); !field.empty();
       field = NextBlankRunField(line, &k)) {
    fields->push_back(field);
  }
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
                 const TableLayout& table, GenericDataHolder* holder) {
  holder->text_value.clear();
  holder->double_value = 0.0;
  holder->int_value = 0;
  holder->int64_value = 0;
  holder->uint64_value = 0;
  if (IsMissing(cell)) {
    switch (type) {
      case STRING:
        holder->text_value = table.missing_string;
        return true;
      case DOUBLE:
        holder->double_value = table.missing_double;
        return true;
      case INT:
        holder->int_value = table.missing_int;
        return true;
      case INT64:
        holder->int64_value = table.missing_int;
        return true;
      case UINT64:
        holder->uint64_value =
            static_cast<uint64_t>(static_cast<int64_t>(table.missing_int));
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

// Converts data lines into rows of cells. Holds no state between lines, so
// any thread may convert any line, each with its own scratch space.
class LineConverter {
 public:
  struct Scratch {
    std::vector<std::string_view> fields;
    std::vector<int> selected;
  };

  explicit LineConverter(const TableLayout& table) : table_(table) {}

  // Appends the cells of data line `line_num` to *cells, or writes why it
  // cannot be read into `error_msg` and fails, some of its cells appended.
  bool Convert(std::string_view line, int line_num, Scratch* scratch,
               std::vector<GenericDataHolder>* cells, char* error_msg) const {
    const size_t kSize = kCsvErrorMessageSize;
    std::vector<std::string_view>& fields = scratch->fields;
    std::vector<int>& selected = scratch->selected;
    fields.clear();
    if (table_.delimiter.empty()) {
      SplitAtBlankRuns(line, &fields);
    } else {
      StringUtils::Split(line, table_.delimiter, false, &fields);
    }
    for (const ColumnSpec& request : table_.columns) {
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
                        column, line_num, std::string(line).c_str(),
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
        cells->emplace_back();
        if (!ConvertCell(cell, request.second, table_, &cells->back())) {
          const char* expected = request.second == DOUBLE ? "DOUBLE" : "INT";
          std::snprintf(error_msg, kSize,
                        "ERROR in CsvUtils::ReadCsv. Attempting to read "
                        "column %d of line %d ('%s'): expected %s value, but "
                        "observed '%s'.",
                        column, line_num, std::string(line).c_str(), expected,
                        std::string(cell).c_str());
          return false;
        }
      }
    }
    return true;
  }

 private:
  const TableLayout& table_;
};

// The rows of a batch of lines, their cells one after another.
struct RowBatch {
  std::vector<GenericDataHolder> cells;
  std::vector<size_t> ends;  // where each row ends in `cells`
};

// Converts every line of `batch`. On the first line that cannot be read
// fails with the heading and the reason as its message; the rows before
// that line are its value.
Outcome<RowBatch> ConvertBatch(const LineBatch& batch,
                               const LineConverter& converter,
                               const std::string& heading) {
  Outcome<RowBatch> outcome;
  RowBatch& rows = outcome.value;
  LineConverter::Scratch scratch;
  rows.ends.reserve(batch.size());
  for (size_t k = 0; k < batch.size(); ++k) {
    char error_msg[kCsvErrorMessageSize] = {};
    if (!converter.Convert(batch.line(k), batch.line_nums[k], &scratch,
                           &rows.cells, error_msg)) {
      rows.cells.resize(rows.ends.empty() ? 0 : rows.ends.back());
      outcome.ok = false;
      outcome.messages = heading + error_msg + "\n";
      return outcome;
    }
    rows.ends.push_back(rows.cells.size());
    // Lines of a table mostly hold as many cells per byte as its first.
    // Counting by bytes, not lines, keeps a long first line (the first row
    // of a large MASS gene) from reserving its cells for every short line
    // after it: hundreds of megabytes a batch.
    if (k == 0) {
      const size_t first_bytes = std::max<size_t>(batch.line(0).size(), 1);
      rows.cells.reserve(rows.cells.size() * batch.text.size() / first_bytes +
                         1);
    }
  }
  return outcome;
}

// Writes `reason`, cut to the reader's message size, after the heading.
void PrintFailure(const TableLayout& table, const std::string& reason) {
  std::cout << table.failure_heading
            << reason.substr(0, kCsvErrorMessageSize - 1) << std::endl;
}

}  // namespace

bool CsvUtils::ReadCsvRowsHoldingFaults(const TableLayout& table,
                                        const CsvRowHandler& handle_row,
                                        const std::ostringstream& held) {
  if (!ReadCsvRows(table, handle_row)) return false;
  const std::string message = held.str();
  if (message.empty()) return true;
  std::cout << message;
  return false;
}

bool CsvUtils::ReadCsvRows(const TableLayout& table,
                           const CsvRowHandler& handle_row) {
  if (!handle_row || table.columns.empty()) {
    PrintFailure(table, "ERROR in CsvUtils::ReadCsv. Bad input.");
    return false;
  }
  corvane::TextInput input;
  if (!input.Open(table.file_name)) {
    PrintFailure(table, "ERROR in CsvUtils::ReadCsv. Unable to open file '" +
                            table.file_name + "'.");
    return false;
  }
  // Batches of lines are cut in file order and converted on any thread;
  // rows reach the handler in file order. Lines after a refused row are
  // still converted, so a malformed line later in the file is reported.
  corvane::LineBatcher batcher(&input, table.comment_char, table.has_header);
  const LineConverter converter(table);
  const std::function<Pull(LineBatch*, std::string*)> source =
      [&](LineBatch* batch, std::string* message) {
        const Pull pulled = batcher.Next(batch, message);
        if (pulled == Pull::kFailed) {
          *message = table.failure_heading + "ERROR in CsvUtils::ReadCsv. " +
                     *message + "\n";
        }
        return pulled;
      };
  const std::function<Outcome<RowBatch>(LineBatch&)> work =
      [&](LineBatch& batch) {
        return ConvertBatch(batch, converter, table.failure_heading);
      };
  bool handing_rows = true;
  std::vector<GenericDataHolder> row;
  const std::function<bool(RowBatch&&)> consume = [&](RowBatch&& rows) {
    size_t begin = 0;
    for (size_t k = 0; k < rows.ends.size() && handing_rows; ++k) {
      row.assign(std::make_move_iterator(rows.cells.begin() + begin),
                 std::make_move_iterator(rows.cells.begin() + rows.ends[k]));
      begin = rows.ends[k];
      handing_rows = handle_row(row);
    }
    return true;
  };
  Executor executor;
  return executor.InOrder(source, work, consume);
}

bool CsvUtils::ReadCsv(const TableLayout& table,
                       std::vector<std::vector<GenericDataHolder>>* output) {
  if (output == nullptr) {
    PrintFailure(table, "ERROR in CsvUtils::ReadCsv. Bad input.");
    return false;
  }
  output->clear();
  return ReadCsvRows(table, [output](std::vector<GenericDataHolder>& row) {
    output->push_back(std::move(row));
    return true;
  });
}

std::vector<ColumnSpec> CsvUtils::SingleColumns(
    const std::vector<std::pair<int, GenericDataType>>& columns) {
  std::vector<ColumnSpec> requests;
  requests.reserve(columns.size());
  for (const auto& column : columns) {
    requests.emplace_back(std::vector<int>{column.first}, column.second);
  }
  return requests;
}

std::string_view CsvUtils::Field(std::string_view line,
                                 const std::string& delimiter, size_t column) {
  size_t k = 0;
  if (delimiter.empty()) {
    std::string_view field = NextBlankRunField(line, &k);
    for (size_t n = 1; n < column && !field.empty(); ++n) {
      field = NextBlankRunField(line, &k);
    }
    return field;
  }
  // Fields are cut at every occurrence of the delimiter, empty ones kept.
  for (size_t n = 1; n < column; ++n) {
    const size_t found = line.find(delimiter, k);
    if (found == std::string_view::npos) return {};
    k = found + delimiter.size();
  }
  return line.substr(k, line.find(delimiter, k) - k);
}

}  // namespace file_reader_utils
