// A text file written BGZF-compressed through htslib, the form bgzip gives
// and that tabix and raremetal read, and the tabix index of such a file.
// BgzfWriter takes text as BackgroundWriter does, so that a writer chooses
// one or the other by the output's name alone.

#ifndef CORVANE_CORE_BGZF_WRITER_H_
#define CORVANE_CORE_BGZF_WRITER_H_

#include <mutex>
#include <string>

#include <htslib/bgzf.h>

namespace corvane {

// Where a tab-separated table keeps what tabix indexes: the 1-based columns
// of the sequence name and of the first and last base of a row, and the
// character that opens a header line (such lines stay in the file and out of
// the index). The defaults suit tables whose rows begin with a chromosome
// and one position, under header lines beginning with '#'.
struct TabixColumns {
  int sequence = 1;
  int begin = 2;
  int end = 2;
  char comment = '#';
};

class BgzfWriter {
 public:
  // Opens `path` at once, replacing it (see is_open). Blocks are compressed
  // on the run's threads (RunThreads()) when it has more than one.
  explicit BgzfWriter(const std::string& path);
  // Closes the file unless Close was called.
  ~BgzfWriter();
  BgzfWriter(const BgzfWriter&) = delete;
  BgzfWriter& operator=(const BgzfWriter&) = delete;

  bool is_open() const { return file_ != nullptr; }

  // Appends `text` to the file. The text is copied at once, so its room is
  // kept for TakeBuffer.
  void Write(std::string&& text);
  void Write(const std::string& text);
  // An empty string, with the room of the last piece written when there is
  // one, for the caller to fill and hand back to Write. May be called from
  // any thread, as BackgroundWriter's.
  std::string TakeBuffer();

  // Whether a write has failed so far; a failure of text still being
  // compressed shows at Close.
  bool failed() const { return failed_; }
  // Compresses and writes everything, ends the file with BGZF's end-of-file
  // block, closes it and says whether every write and the close succeeded.
  bool Close();

 private:
  BGZF* file_ = nullptr;
  bool closed_ = false;
  bool failed_ = false;
  std::mutex spare_mutex_;
  std::string spare_;  // guarded by spare_mutex_
};

// Writes the tabix index of the BGZF file `path` to `path` + ".tbi",
// replacing it, reading the rows as `columns` says. Returns false, printing
// nothing, when the file cannot be read, is not BGZF, its rows are not
// grouped by sequence and sorted by position, a position is beyond what a
// .tbi index holds, or the index cannot be written.
bool WriteTabixIndex(const std::string& path, const TabixColumns& columns);

}  // namespace corvane

#endif  // CORVANE_CORE_BGZF_WRITER_H_
