// A table's data lines cut into batches, one batch per unit of work: blank,
// comment and header lines are left out here, in file order, since which
// line is the header depends on the lines before it.

#ifndef CORVANE_CORE_LINE_BATCHES_H_
#define CORVANE_CORE_LINE_BATCHES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/executor.h"
#include "core/text_input.h"

namespace corvane {

// Consecutive data lines of one file.
struct LineBatch {
  std::string text;             // the lines one after another
  std::vector<size_t> ends;     // where each line ends in `text`
  std::vector<int> line_nums;   // each line's number in the file, from 1

  size_t size() const { return ends.size(); }
  std::string_view line(size_t k) const {
    const size_t begin = k == 0 ? 0 : ends[k - 1];
    return std::string_view(text).substr(begin, ends[k] - begin);
  }
};

class LineBatcher {
 public:
  // Batches the data lines of `input`: lines that are neither blank nor
  // start (after leading blanks) with `comment_char`, nor the first such
  // line when `has_header`. `input` and `comment_char` must outlive the
  // batcher.
  LineBatcher(TextInput* input, const std::string& comment_char,
              bool has_header)
      : input_(input), comment_char_(comment_char), has_header_(has_header) {}

  // Fills *batch with the next data lines, up to the executor's lines or
  // bytes per unit. kEnd when none is left; kFailed with *message saying
  // why when the input cannot be read further (a batch of the lines before
  // the fault comes first).
  Pull Next(LineBatch* batch, std::string* message);

 private:
  bool IsData(std::string_view line);

  TextInput* input_;
  const std::string& comment_char_;
  const bool has_header_;
  bool header_skipped_ = false;
  bool failed_ = false;
};

}  // namespace corvane

#endif  // CORVANE_CORE_LINE_BATCHES_H_
