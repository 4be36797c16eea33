/*
 * Forwards each operation to the writer that the constructor created; from then on the null or set
 * state of plain_ picks the branch. The expected order is CheckOpen, the writes, then Close, which
 * builds the index last because it needs the finished file. Failures come back as false, with a
 * message on standard output.
 */
#include "core/output_file.h"

#include <cstdio>
#include <iostream>
#include <utility>

namespace corvane {

bool IsCompressedOutputName(const std::string& path) {
  constexpr char kSuffix[] = ".gz";
  // sizeof counts the terminating NUL, hence the minus one: the length is 3.
  constexpr size_t kLength = sizeof(kSuffix) - 1;
  // The size test comes first because the subtraction would wrap around for a shorter path such as
  // "gz".
  return path.size() >= kLength &&
         path.compare(path.size() - kLength, kLength, kSuffix) == 0;
}

OutputFile::OutputFile(const std::string& path, std::ios::openmode mode,
                       const TabixColumns& columns)
    : path_(path), columns_(columns) {
  if (IsCompressedOutputName(path) && (mode & std::ios::app) == 0) {
    // An index left by an earlier run would describe another file; until
    // this one is complete it has none.
    std::remove((path + ".tbi").c_str());
    compressed_ = std::make_unique<BgzfWriter>(path);
  } else {
    plain_ = std::make_unique<BackgroundWriter>(path, mode);
  }
}

bool OutputFile::CheckOpen() const {
  if (plain_ ? plain_->is_open() : compressed_->is_open()) return true;
  std::cout << "ERROR in trying to write file '" << path_
            << "': Unable to open file. Make sure directory exists."
            << std::endl;
  return false;
}

bool OutputFile::CheckWritten() {
  if (!(plain_ ? plain_->failed() : compressed_->failed())) return true;
  PrintWriteError();
  return false;
}

bool OutputFile::Close() {
  if (!(plain_ ? plain_->Close() : compressed_->Close())) {
    PrintWriteError();
    return false;
  }
  // Reached only after a successful close, so the index describes a complete file.
  if (compressed_ && !WriteTabixIndex(path_, columns_)) {
    std::cout << "ERROR in trying to write file '" << path_
              << ".tbi': Unable to build the tabix index of '" << path_
              << "'. Aborting." << std::endl;
    return false;
  }
  return true;
}

// Passes the string on as an rvalue, so the writer may take over its storage.
void OutputFile::Write(std::string&& text) {
  if (plain_) {
    plain_->Write(std::move(text));
  } else {
    compressed_->Write(std::move(text));
  }
}

void OutputFile::Write(const std::string& text) {
  if (plain_) {
    plain_->Write(text);
  } else {
    compressed_->Write(text);
  }
}

std::string OutputFile::TakeBuffer() {
  return plain_ ? plain_->TakeBuffer() : compressed_->TakeBuffer();
}

void OutputFile::PrintWriteError() const {
  std::cout << "ERROR in trying to write file '" << path_
            << "': Unable to write to file. Aborting." << std::endl;
}

}  // namespace corvane
