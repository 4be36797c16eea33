#include "core/bgzf_writer.h"

#include <utility>

#include <htslib/hts_log.h>
#include <htslib/tbx.h>

#include "core/executor.h"

namespace corvane {

namespace {

// Blocks handed to each compressing thread at a time.
constexpr int kBlocksPerJob = 256;

// Corvane reports every failure itself, on standard output; htslib would
// also describe it on standard error.
void SilenceHtslib() { hts_set_log_level(HTS_LOG_OFF); }

}  // namespace

BgzfWriter::BgzfWriter(const std::string& path) {
  SilenceHtslib();
  file_ = bgzf_open(path.c_str(), "w");
  if (file_ == nullptr) return;
  const int threads = RunThreads();
  if (threads > 1 && bgzf_mt(file_, threads, kBlocksPerJob) != 0) {
    failed_ = true;
  }
}

BgzfWriter::~BgzfWriter() { Close(); }

void BgzfWriter::Write(std::string&& text) {
  Write(static_cast<const std::string&>(text));
  std::lock_guard<std::mutex> lock(spare_mutex_);
  spare_ = std::move(text);
}

void BgzfWriter::Write(const std::string& text) {
  if (file_ == nullptr || closed_ || failed_ || text.empty()) return;
  if (bgzf_write(file_, text.data(), text.size()) < 0) failed_ = true;
}

std::string BgzfWriter::TakeBuffer() {
  std::string buffer;
  {
    std::lock_guard<std::mutex> lock(spare_mutex_);
    buffer.swap(spare_);
  }
  buffer.clear();
  return buffer;
}

bool BgzfWriter::Close() {
  if (file_ == nullptr) return false;
  if (!closed_) {
    closed_ = true;
    if (bgzf_close(file_) != 0) failed_ = true;
  }
  return !failed_;
}

bool WriteTabixIndex(const std::string& path, const TabixColumns& columns) {
  SilenceHtslib();
  tbx_conf_t conf{};
  conf.preset = TBX_GENERIC;
  conf.sc = columns.sequence;
  conf.bc = columns.begin;
  conf.ec = columns.end;
  conf.meta_char = static_cast<unsigned char>(columns.comment);
  conf.line_skip = 0;
  // A minimum interval shift of 0 asks for a .tbi index rather than .csi.
  const int threads = RunThreads();
  return tbx_index_build3(path.c_str(), nullptr, 0, threads > 1 ? threads : 0,
                          &conf) == 0;
}

}  // namespace corvane
