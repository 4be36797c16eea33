#include "core/text_input.h"

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/hts_log.h>

#include <cstring>

namespace corvane {

namespace {

// Bytes asked of the file at a time.
constexpr size_t kReadSize = size_t{1} << 18;

BGZF* Handle(void* file) { return static_cast<BGZF*>(file); }

}  // namespace

TextInput::~TextInput() {
  if (file_ != nullptr) bgzf_close(Handle(file_));
}

bool TextInput::Open(const std::string& file_name) {
  // Every fault reaches the user as Corvane's own message on standard
  // output; htslib says nothing on standard error.
  hts_set_log_level(HTS_LOG_OFF);
  name_ = file_name;
  file_ = bgzf_open(file_name.c_str(), "r");
  if (file_ == nullptr) return false;
  compressed_ = bgzf_compression(Handle(file_)) != no_compression;
  // A BGZF file ends with an empty block; without it the file was cut
  // short at a block boundary.
  if (bgzf_compression(Handle(file_)) == bgzf &&
      bgzf_check_EOF(Handle(file_)) == 0) {
    missing_end_block_ = true;
  }
  buffer_.resize(kReadSize);
  return true;
}

bool TextInput::Fill() {
  if (at_end_ || failed_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() - end_ < kReadSize / 2) buffer_.resize(buffer_.size() * 2);
  const ssize_t got =
      bgzf_read(Handle(file_), buffer_.data() + end_, buffer_.size() - end_);
  if (got < 0) {
    failed_ = true;
    return false;
  }
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  end_ += static_cast<size_t>(got);
  return true;
}

TextInput::Line TextInput::Next(std::string_view* line) {
  if (file_ == nullptr) return Line::kEnd;
  size_t searched = begin_;
  while (true) {
    const char* start = buffer_.data() + searched;
    const void* found = std::memchr(start, '\n', end_ - searched);
    if (found != nullptr) {
      const size_t stop = static_cast<const char*>(found) - buffer_.data();
      *line = std::string_view(buffer_.data() + begin_, stop - begin_);
      begin_ = stop + 1;
      break;
    }
    const size_t unread = end_ - begin_;
    if (!Fill()) {
      if (failed_) return Line::kFailed;
      if (missing_end_block_) {
        failed_ = true;
        return Line::kFailed;
      }
      if (begin_ == end_) return Line::kEnd;
      // The last line has no line feed.
      *line = std::string_view(buffer_.data() + begin_, end_ - begin_);
      begin_ = end_;
      break;
    }
    searched = begin_ + unread;
  }
  if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
  ++line_number_;
  return Line::kRead;
}

std::string TextInput::error() const {
  return "Unable to read file '" + name_ + "' beyond line " +
         std::to_string(line_number_) +
         ": its compressed data is truncated or corrupt.";
}

}  // namespace corvane
