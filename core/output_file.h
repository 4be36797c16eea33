// An output text file chosen by its name: a name ending in ".gz" is written
// BGZF-compressed and indexed by tabix once complete (BgzfWriter), any other
// name is written as plain text in the background (BackgroundWriter). Either
// way the same text goes in, and failures are reported with the file's name.

#ifndef CORVANE_CORE_OUTPUT_FILE_H_
#define CORVANE_CORE_OUTPUT_FILE_H_

#include <ios>
#include <memory>
#include <string>

#include "core/background_writer.h"
#include "core/bgzf_writer.h"

namespace corvane {

// True when `path` names a compressed output: it ends in ".gz".
bool IsCompressedOutputName(const std::string& path);

class OutputFile {
 public:
  // Opens `path` at once with `mode` (see CheckOpen). A name ending in
  // ".gz" opened to be replaced is written BGZF-compressed and indexed with
  // `columns`; appending always writes plain text.
  OutputFile(const std::string& path, std::ios::openmode mode,
             const TabixColumns& columns = TabixColumns());
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& path() const { return path_; }

  // Prints the open error unless the file is open.
  bool CheckOpen() const;
  // Prints the write error if a write so far failed.
  bool CheckWritten();
  // Writes what is queued and closes; a compressed file is then indexed.
  // Prints the write error, or the index error naming the index, and
  // returns false when either fails.
  bool Close();

  void Write(std::string&& text);
  void Write(const std::string& text);
  // An empty string with the room of a piece already written, when there is
  // one, for the caller to fill and hand back to Write.
  std::string TakeBuffer();

 private:
  void PrintWriteError() const;

  std::string path_;
  TabixColumns columns_;
  // Exactly one of the two is set.
  std::unique_ptr<BackgroundWriter> plain_;
  std::unique_ptr<BgzfWriter> compressed_;
};

}  // namespace corvane

#endif  // CORVANE_CORE_OUTPUT_FILE_H_
