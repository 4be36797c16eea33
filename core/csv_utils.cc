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

// What a table's lines are: blank, comment and header lines are skipped
// (which line is the header depends on the lines before it, so lines are
// sorted out one after another); the others are data lines.
class LineSorter {
 public:
  LineSorter(const std::string& comment_char, bool has_header)
      : comment_char_(comment_char), has_header_(has_header) {}

  // Drops a trailing carriage return and says whether `line` holds data.
  bool IsData(std::string* line) {
    if (!line->empty() && line->back() == '\r') line->pop_back();
    size_t first_non_blank = 0;
    if (IsBlank(*line, &first_non_blank)) return false;
    if (!comment_char_.empty() &&
        line->compare(first_non_blank, comment_char_.size(), comment_char_) ==
            0) {
      return false;
    }
    if (has_header_ && !header_skipped_) {
      header_skipped_ = true;
      return false;
    }
    return true;
  }

 private:
  const std::string& comment_char_;
  const bool has_header_;
  bool header_skipped_ = false;
};

// Converts data lines into rows of cells. Holds no state between lines, so
// any thread may convert any line, each with its own scratch space.
class LineConverter {
 public:
  struct Scratch {
    std::vector<std::string_view> fields;
    std::vector<int> selected;
  };

  LineConverter(const std::string& delimiter,
                const std::vector<ColumnSpec>& columns,
                const std::string& missing_string, double missing_double,
                int32_t missing_int)
      : delimiter_(delimiter),
        columns_(columns),
        missing_string_(missing_string),
        missing_double_(missing_double),
        missing_int_(missing_int) {}

  // Converts data line `line_num` into *row, or writes why it cannot be
  // read into `error_msg` and fails.
  bool Convert(const std::string& line, int line_num, Scratch* scratch,
               std::vector<GenericDataHolder>* row, char* error_msg) const {
    const size_t kSize = kCsvErrorMessageSize;
    std::vector<std::string_view>& fields = scratch->fields;
    std::vector<int>& selected = scratch->selected;
    fields.clear();
    StringUtils::Split(std::string_view(line), delimiter_, false, &fields);
    size_t num_cells = 0;
    for (const ColumnSpec& request : columns_) {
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
        if (num_cells == row->size()) row->emplace_back();
        if (!ConvertCell(cell, request.second, missing_string_,
                         missing_double_, missing_int_,
                         &(*row)[num_cells++])) {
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
    row->resize(num_cells);
    return true;
  }

 private:
  const std::string& delimiter_;
  const std::vector<ColumnSpec>& columns_;
  const std::string& missing_string_;
  const double missing_double_;
  const int32_t missing_int_;
};

// Consecutive data lines of a table, then the rows they convert to.
struct LineBatch {
  // A batch closes at whichever limit comes first; several are in flight.
  static constexpr size_t kMaxLines = 1024;
  static constexpr size_t kMaxBytes = size_t{1} << 18;
  static constexpr int kInFlight = 6;

  enum State { kFree, kRead, kConverting, kConverted };

  State state = kFree;
  std::vector<std::string> lines;  // reused, never shrunk
  std::vector<int> line_nums;
  size_t num_lines = 0;
  bool last = false;  // the file ends after these lines
  std::vector<std::vector<GenericDataHolder>> rows;
  size_t num_rows = 0;  // converted rows: all lines, or those before `failed`
  bool failed = false;  // line num_rows could not be read: error_msg says why
  char error_msg[kCsvErrorMessageSize] = {};
};

void ConvertBatch(const LineConverter& converter,
                  LineConverter::Scratch* scratch, LineBatch* batch) {
  if (batch->rows.size() < batch->num_lines) {
    batch->rows.resize(batch->num_lines);
  }
  for (size_t k = 0; k < batch->num_lines; ++k) {
    if (!converter.Convert(batch->lines[k], batch->line_nums[k], scratch,
                           &batch->rows[k], batch->error_msg)) {
      batch->num_rows = k;
      batch->failed = true;
      return;
    }
  }
  batch->num_rows = batch->num_lines;
}

// Reads a table in batches of lines and converts them on two threads. The
// reading thread reads ahead and converts; the thread that hands the rows
// over converts whatever batch is read but not yet taken whenever the next
// batch in file order is not ready, so neither thread idles while the other
// converts. Batches are handed over strictly in file order.
class TablePipeline {
 public:
  TablePipeline(std::ifstream* input, LineSorter* sorter,
                const LineConverter& converter)
      : input_(input),
        sorter_(sorter),
        converter_(converter),
        batches_(LineBatch::kInFlight) {
    for (LineBatch& batch : batches_) free_.push_back(&batch);
  }

  // The reading thread: reads batches while fewer than two wait to be
  // converted, otherwise converts the oldest one.
  void ReadAndConvert() {
    LineConverter::Scratch scratch;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_) {
      if (!end_of_input_ && !failure_seen_ && !free_.empty() &&
          CountRead() < 2) {
        LineBatch* batch = free_.back();
        free_.pop_back();
        lock.unlock();
        const bool at_end = ReadLines(batch);
        lock.lock();
        batch->state = LineBatch::kRead;
        order_.push_back(batch);
        if (at_end) end_of_input_ = true;
        changed_.notify_all();
        continue;
      }
      if (LineBatch* batch = OldestRead()) {
        Convert(batch, &scratch, &lock);
        continue;
      }
      if (end_of_input_ || failure_seen_) return;
      changed_.wait(lock);
    }
  }

  // The next batch in file order once converted (helping to convert
  // meanwhile); null after Stop.
  LineBatch* NextConverted(LineConverter::Scratch* scratch) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_) {
      if (!order_.empty() && order_.front()->state == LineBatch::kConverted) {
        LineBatch* batch = order_.front();
        order_.pop_front();
        return batch;
      }
      if (LineBatch* batch = OldestRead()) {
        Convert(batch, scratch, &lock);
        continue;
      }
      changed_.wait(lock);
    }
    return nullptr;
  }

  void Recycle(LineBatch* batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    batch->state = LineBatch::kFree;
    batch->num_lines = 0;
    batch->num_rows = 0;
    batch->last = false;
    batch->failed = false;
    // Slots keep the room of the longest row they ever held; a batch that
    // has gathered far more room than it needs starts afresh.
    size_t room = 0;
    for (const auto& row : batch->rows) room += row.capacity();
    if (room > 4 * LineBatch::kMaxBytes) {
      std::vector<std::vector<GenericDataHolder>>().swap(batch->rows);
    }
    free_.push_back(batch);
    changed_.notify_all();
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  // Reads data lines into `batch` up to its limits; true at the end of the
  // input. Only the reading thread reads.
  bool ReadLines(LineBatch* batch) {
    size_t bytes = 0;
    while (batch->num_lines < LineBatch::kMaxLines &&
           bytes < LineBatch::kMaxBytes) {
      if (batch->num_lines == batch->lines.size()) {
        batch->lines.emplace_back();
        batch->line_nums.push_back(0);
      }
      std::string& line = batch->lines[batch->num_lines];
      if (!std::getline(*input_, line)) {
        batch->last = true;
        return true;
      }
      ++line_num_;
      if (!sorter_->IsData(&line)) continue;
      batch->line_nums[batch->num_lines++] = line_num_;
      bytes += line.size();
    }
    return false;
  }

  size_t CountRead() const {
    size_t count = 0;
    for (const LineBatch* batch : order_) {
      if (batch->state == LineBatch::kRead) ++count;
    }
    return count;
  }

  LineBatch* OldestRead() const {
    for (LineBatch* batch : order_) {
      if (batch->state == LineBatch::kRead) return batch;
    }
    return nullptr;
  }

  // Converts `batch` with the lock released; the batch is this thread's
  // alone meanwhile.
  void Convert(LineBatch* batch, LineConverter::Scratch* scratch,
               std::unique_lock<std::mutex>* lock) {
    batch->state = LineBatch::kConverting;
    lock->unlock();
    ConvertBatch(converter_, scratch, batch);
    lock->lock();
    batch->state = LineBatch::kConverted;
    if (batch->failed) failure_seen_ = true;
    changed_.notify_all();
  }

  std::ifstream* input_;
  LineSorter* sorter_;
  const LineConverter& converter_;
  int line_num_ = 0;  // read by the reading thread only

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<LineBatch> batches_;
  std::vector<LineBatch*> free_;
  std::deque<LineBatch*> order_;  // read, not yet handed over, in file order
  bool end_of_input_ = false;
  bool failure_seen_ = false;
  bool stopped_ = false;
};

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

  // Two threads read and convert the lines while this one hands the rows
  // over: converting text to numbers is most of the work of reading a large
  // table. Rows are handed over in file order, all rows before a line that
  // cannot be read first, and lines after a refused row are still read, so
  // a malformed line later in the file is reported as before.
  LineSorter sorter(comment_char, has_header);
  const LineConverter converter(delimiter, columns, missing_string,
                                missing_double, missing_int);
  TablePipeline pipeline(&input, &sorter, converter);
  std::thread reader(&TablePipeline::ReadAndConvert, &pipeline);
  // Stops and joins the reader on every way out, a throwing handler
  // included.
  struct Joiner {
    TablePipeline* pipeline;
    std::thread* thread;
    ~Joiner() {
      pipeline->Stop();
      thread->join();
    }
  } joiner{&pipeline, &reader};

  LineConverter::Scratch scratch;
  bool handing_rows = true;
  while (true) {
    LineBatch* batch = pipeline.NextConverted(&scratch);
    for (size_t i = 0; i < batch->num_rows && handing_rows; ++i) {
      handing_rows = handle_row(batch->rows[i]);
    }
    if (batch->failed) {
      std::memcpy(error_msg, batch->error_msg, kSize);
      return false;
    }
    if (batch->last) return true;
    pipeline.Recycle(batch);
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
