/*
 * Filters a file's lines in order and packs the data lines into one string with their end offsets
 * and line numbers, remembering a read failure between calls.
 */
#include "core/line_batches.h"

#include <cctype>

namespace corvane {

bool LineBatcher::IsData(std::string_view line) {
  size_t first = 0;
  while (first < line.size() &&
         std::isspace(static_cast<unsigned char>(line[first]))) {
    ++first;
  }
  if (first == line.size()) return false;
  if (!comment_char_.empty() &&
      line.compare(first, comment_char_.size(), comment_char_) == 0) {
    return false;
  }
  // Tested after blanks and comments, so those above the header do not use it up.
  if (has_header_ && !header_skipped_) {
    header_skipped_ = true;
    return false;
  }
  return true;
}

Pull LineBatcher::Next(LineBatch* batch, std::string* message) {
  if (failed_) {
    *message = input_->error();
    return Pull::kFailed;
  }
  std::string_view line;
  // Limits are checked before each read, so the last line may carry the text past kBytesPerUnit.
  while (batch->size() < Executor::kLinesPerUnit &&
         batch->text.size() < Executor::kBytesPerUnit) {
    const TextInput::Line read = input_->Next(&line);
    if (read == TextInput::Line::kFailed) {
      failed_ = true;
      break;
    }
    if (read == TextInput::Line::kEnd) break;
    if (!IsData(line)) continue;
    batch->text.append(line);
    batch->ends.push_back(batch->text.size());
    batch->line_nums.push_back(input_->line_number());
  }
  if (batch->size() > 0) return Pull::kUnit;
  // With failed_ set, this call only reports the error.
  if (failed_) return Next(batch, message);
  return Pull::kEnd;
}

}  // namespace corvane
