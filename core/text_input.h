// The one way Corvane reads a text input line by line: plain text, gzip or
// BGZF (bgzip), told apart by the file's first bytes, never by its name.
// Line numbers and line texts are those of the decompressed text.

#ifndef CORVANE_CORE_TEXT_INPUT_H_
#define CORVANE_CORE_TEXT_INPUT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class TextInput {
 public:
  enum class Line { kRead, kEnd, kFailed };

  TextInput() = default;
  ~TextInput();
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  // Opens `file_name` for reading; false when it cannot be opened. Prints
  // nothing.
  bool Open(const std::string& file_name);

  // Reads the next line into *line without its line feed and without one
  // carriage return before it; the view holds until the next call. kEnd
  // after the last line; kFailed when the compressed data is truncated or
  // corrupt, with error() saying so. Lines before the fault are read.
  Line Next(std::string_view* line);

  // Lines read so far: the number of the last line Next returned.
  int line_number() const { return line_number_; }
  // Whether the file is gzip or BGZF.
  bool compressed() const { return compressed_; }
  // Why Next failed: names the file and the last line read.
  std::string error() const;

 private:
  // Moves unread bytes to the front and appends what the file has next;
  // false when the file has nothing more or cannot be read.
  bool Fill();

  void* file_ = nullptr;  // an htslib BGZF handle
  std::string name_;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // first unread byte of buffer_
  size_t end_ = 0;    // end of the bytes read into buffer_
  int line_number_ = 0;
  bool compressed_ = false;
  bool at_end_ = false;
  bool failed_ = false;
  // A BGZF file without its closing empty block was cut short.
  bool missing_end_block_ = false;
};

}  // namespace corvane

#endif  // CORVANE_CORE_TEXT_INPUT_H_
