#include "core/csv_utils.h"

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>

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

// Turns the lines of a table into rows of converted cells, one line at a
// time, keeping what it needs between lines (whether the header was seen,
// scratch space for fields and columns).
class LineConverter {
 public:
  enum Result { kSkipped, kRow, kFailed };

  LineConverter(const std::string& delimiter, const std::string& comment_char,
                bool has_header, const std::vector<ColumnSpec>& columns,
                const std::string& missing_string, double missing_double,
                int32_t missing_int)
      : delimiter_(delimiter),
        comment_char_(comment_char),
        has_header_(has_header),
        columns_(columns),
        missing_string_(missing_string),
        missing_double_(missing_double),
        missing_int_(missing_int) {}

  // Converts line `line_num` into *row, or says it is skipped (blank,
  // comment, header), or writes why it cannot be read into `error_msg`.
  Result Convert(std::string* line, int line_num,
                 std::vector<GenericDataHolder>* row, char* error_msg) {
    const size_t kSize = kCsvErrorMessageSize;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    size_t first_non_blank = 0;
    if (IsBlank(*line, &first_non_blank)) return kSkipped;
    if (!comment_char_.empty() &&
        line->compare(first_non_blank, comment_char_.size(), comment_char_) ==
            0) {
      return kSkipped;
    }
    if (has_header_ && !header_skipped_) {
      header_skipped_ = true;
      return kSkipped;
    }

    fields_.clear();
    StringUtils::Split(std::string_view(*line), delimiter_, false, &fields_);
    size_t num_cells = 0;
    for (const ColumnSpec& request : columns_) {
      selected_.clear();
      if (!SelectColumns(request.first, fields_.size(), &selected_)) {
        std::snprintf(error_msg, kSize,
                      "Error reading line %d: columns specifications cannot "
                      "be read. Specifications: [%s]. See csv_utils for "
                      "proper usage. Aborting.",
                      line_num, JoinSelection(request.first).c_str());
        return kFailed;
      }
      for (int column : selected_) {
        if (column < 1 || static_cast<size_t>(column) > fields_.size()) {
          std::snprintf(error_msg, kSize,
                        "ERROR in CsvUtils::ReadCsv. Attempting to read "
                        "column %d of line %d: '%s', but only parsed %d "
                        "columns.",
                        column, line_num, line->c_str(),
                        static_cast<int>(fields_.size()));
          return kFailed;
        }
        if (!IsKnownType(request.second)) {
          std::snprintf(error_msg, kSize,
                        "ERROR in CsvUtils::ReadCsv. Unsupported "
                        "GenericDataType: %d.",
                        static_cast<int>(request.second));
          return kFailed;
        }
        const std::string_view cell = fields_[column - 1];
        if (num_cells == row->size()) row->emplace_back();
        if (!ConvertCell(cell, request.second, missing_string_,
                         missing_double_, missing_int_,
                         &(*row)[num_cells++])) {
          const char* expected = request.second == DOUBLE ? "DOUBLE" : "INT";
          std::snprintf(error_msg, kSize,
                        "ERROR in CsvUtils::ReadCsv. Attempting to read "
                        "column %d of line %d ('%s'): expected %s value, but "
                        "observed '%s'.",
                        column, line_num, line->c_str(), expected,
                        std::string(cell).c_str());
          return kFailed;
        }
      }
    }
    row->resize(num_cells);
    return kRow;
  }

 private:
  const std::string& delimiter_;
  const std::string& comment_char_;
  const bool has_header_;
  const std::vector<ColumnSpec>& columns_;
  const std::string& missing_string_;
  const double missing_double_;
  const int32_t missing_int_;
  bool header_skipped_ = false;
  std::vector<std::string_view> fields_;
  std::vector<int> selected_;
};

// Rows of consecutive lines, converted and waiting to be handed over.
struct RowBatch {
  // Batches close at whichever limit comes first; a few are in flight.
  static constexpr size_t kMaxRows = 1024;
  static constexpr size_t kMaxCells = size_t{1} << 16;
  static constexpr int kInFlight = 3;

  std::vector<std::vector<GenericDataHolder>> rows;  // reused, never shrunk
  size_t num_rows = 0;
  size_t num_cells = 0;
  bool last = false;    // nothing follows: end of file or a failed line
  bool failed = false;  // the line after the last row failed
  char error_msg[kCsvErrorMessageSize] = {};
};

// Passes batches from the thread that reads and converts lines to the one
// that hands rows over, in file order, and back again once handed over.
class BatchQueue {
 public:
  explicit BatchQueue(std::vector<RowBatch>* batches) {
    for (RowBatch& batch : *batches) free_.push_back(&batch);
  }

  // Null once Stop was called.
  RowBatch* TakeFree() { return Take(&free_); }
  RowBatch* TakeReady() { return Take(&ready_); }
  void PutFree(RowBatch* batch) {
    batch->num_rows = 0;
    batch->num_cells = 0;
    // Slots keep the room of the longest row they ever held; a batch that
    // has gathered far more room than it fills starts afresh.
    size_t room = 0;
    for (const auto& row : batch->rows) room += row.capacity();
    if (room > 4 * RowBatch::kMaxCells) {
      std::vector<std::vector<GenericDataHolder>>().swap(batch->rows);
    }
    Put(batch, &free_);
  }
  void PutReady(RowBatch* batch) { Put(batch, &ready_); }
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  RowBatch* Take(std::deque<RowBatch*>* from) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || !from->empty(); });
    if (stopped_) return nullptr;
    RowBatch* batch = from->front();
    from->pop_front();
    return batch;
  }
  void Put(RowBatch* batch, std::deque<RowBatch*>* to) {
    std::lock_guard<std::mutex> lock(mutex_);
    to->push_back(batch);
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<RowBatch*> free_;
  std::deque<RowBatch*> ready_;
  bool stopped_ = false;
};

// Reads every line of `input` into batches until the end of the file, a
// line that cannot be read, or a stop.
void ConvertLines(std::ifstream* input, LineConverter* converter,
                  BatchQueue* queue) {
  RowBatch* batch = queue->TakeFree();
  if (batch == nullptr) return;
  std::string line;
  int line_num = 0;
  while (std::getline(*input, line)) {
    ++line_num;
    if (batch->num_rows == batch->rows.size()) batch->rows.emplace_back();
    std::vector<GenericDataHolder>& row = batch->rows[batch->num_rows];
    const LineConverter::Result result =
        converter->Convert(&line, line_num, &row, batch->error_msg);
    if (result == LineConverter::kSkipped) continue;
    if (result == LineConverter::kFailed) {
      batch->failed = true;
      break;
    }
    ++batch->num_rows;
    batch->num_cells += row.size();
    if (batch->num_rows == RowBatch::kMaxRows ||
        batch->num_cells >= RowBatch::kMaxCells) {
      queue->PutReady(batch);
      batch = queue->TakeFree();
      if (batch == nullptr) return;
    }
  }
  batch->last = true;
  queue->PutReady(batch);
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

  // A second thread reads and converts the lines while this one hands the
  // rows over: converting text to numbers is half the work of reading a
  // large table. Rows are handed over in file order, all rows before a line
  // that cannot be read first, and lines after a refused row are still
  // read, so a malformed line later in the file is reported as before.
  LineConverter converter(delimiter, comment_char, has_header, columns,
                          missing_string, missing_double, missing_int);
  std::vector<RowBatch> batches(RowBatch::kInFlight);
  BatchQueue queue(&batches);
  std::thread reader(ConvertLines, &input, &converter, &queue);
  // Stops and joins the reader on every way out, a throwing handler
  // included.
  struct Joiner {
    BatchQueue* queue;
    std::thread* thread;
    ~Joiner() {
      queue->Stop();
      thread->join();
    }
  } joiner{&queue, &reader};

  bool handing_rows = true;
  while (true) {
    RowBatch* batch = queue.TakeReady();
    for (size_t i = 0; i < batch->num_rows && handing_rows; ++i) {
      handing_rows = handle_row(batch->rows[i]);
    }
    if (batch->last) {
      if (!batch->failed) return true;
      std::memcpy(error_msg, batch->error_msg, kSize);
      return false;
    }
    queue.PutFree(batch);
  }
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
