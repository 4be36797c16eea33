#include "formats/raremetal/raremetal_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <utility>
#include <vector>

#include "core/format_defaults.h"
#include "core/number_format.h"
#include "formats/raremetal/hwe.h"

namespace corvane {

namespace {

using string_utils::AppendDouble;
using string_utils::AppendInt;
using string_utils::AppendUint;

// Output streams get a large buffer: the covariance file of a genome-wide
// study holds tens of millions of numbers.
constexpr size_t kOutputBufferSize = 1 << 20;

constexpr const char* kScoreFileColumns[] = {
    "#CHROM",        "POS",        "REF",         "ALT",
    "N_INFORMATIVE", "FOUNDER_AF", "ALL_AF",      "INFORMATIVE_ALT_AC",
    "CALL_RATE",     "HWE_PVALUE", "N_REF",       "N_HET",
    "N_ALT",         "U_STAT",     "SQRT_V_STAT", "ALT_EFFSIZE",
    "PVALUE"};

// A file opened for writing through its own large buffer.
class OutputFile {
 public:
  OutputFile(const std::string& path, std::ios::openmode mode)
      : path_(path), buffer_(kOutputBufferSize) {
    stream_.rdbuf()->pubsetbuf(buffer_.data(), buffer_.size());
    stream_.open(path, mode);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Prints the open error unless the file is open.
  bool CheckOpen() const {
    if (stream_.is_open()) return true;
    std::cout << "ERROR in trying to write file '" << path_
              << "': Unable to open file. Make sure directory exists."
              << std::endl;
    return false;
  }
  // Prints the write error if any write so far failed.
  bool CheckWritten() const {
    if (!stream_.fail()) return true;
    PrintWriteError();
    return false;
  }
  // Closes (flushing what is buffered) and reports a failed write.
  bool Close() {
    stream_.close();
    if (!stream_.fail()) return true;
    PrintWriteError();
    return false;
  }

  std::ofstream& stream() { return stream_; }

 private:
  void PrintWriteError() const {
    std::cout << "ERROR in trying to write file '" << path_
              << "': Unable to write to file. Aborting." << std::endl;
  }

  std::string path_;
  std::vector<char> buffer_;  // declared before the stream that uses it
  std::ofstream stream_;
};

// Truncation toward zero that stays defined for any double: values beyond
// the 64-bit range saturate and NaN becomes 0.
int64_t TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (value >= kLimit) return std::numeric_limits<int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// Appends the score-file columns after CHROM and POS for one record, with
// `self_covariance` already scaled.
void AppendScoreValues(const SnpInfo& info, int num_samples,
                       const double& rescale, const double& score_factor,
                       double self_covariance, std::string* row) {
  const std::string& ref =
      info.major_allele.empty() ? kDummyRefAllele : info.major_allele;
  const std::string& alt =
      info.minor_allele.empty() ? kDummyAltAllele : info.minor_allele;

  int64_t n_inf = num_samples;
  if (info.n_obs >= 0) {
    n_inf = info.n_obs;
  } else if (info.missing_rate >= 0) {
    n_inf = TruncateToInt(std::round((1 - info.missing_rate) * num_samples));
  }
  const double alt_count = info.mac >= 0 ? info.mac : 2 * info.maf * n_inf;
  const int64_t n_ref = info.n_hom_major >= 0
                            ? info.n_hom_major
                            : TruncateToInt(n_inf - alt_count);
  const int64_t n_het = info.n_het >= 0 ? info.n_het : TruncateToInt(alt_count);
  const int64_t n_alt = info.n_hom_minor >= 0 ? info.n_hom_minor : 0;
  const bool has_het_and_alt = info.n_het >= 0 && info.n_hom_minor >= 0;
  const int64_t alt_ac =
      has_het_and_alt ? info.n_het + 2 * static_cast<int64_t>(info.n_hom_minor)
                      : TruncateToInt(alt_count);
  const double af = has_het_and_alt && info.n_obs >= 0
                        ? static_cast<double>(alt_ac) / (2.0 * info.n_obs)
                        : info.maf;
  const double call_rate =
      info.n_obs >= 0 ? static_cast<double>(info.n_obs) / num_samples : 1.0;
  double hwe = 1.0;
  if (info.n_het >= 0 && info.n_hom_major >= 0 && info.n_hom_minor >= 0) {
    hwe = GetSnpHWE(info.n_het, info.n_hom_major, info.n_hom_minor);
    if (hwe < 0) hwe = 1.0;
  }
  const double u = score_factor * info.score / rescale;
  // The square root of the scaled variance, so that it moves with rescale as
  // U_STAT does and the p-value does not depend on rescale.
  const double sv = std::sqrt(self_covariance);
  const double effect_size = u / self_covariance;
  const double z = std::fabs(u / sv);
  const double p_value = 2 - 2 * (0.5 * std::erfc(-z / std::sqrt(2.0)));

  row->append(ref).push_back('\t');
  row->append(alt).push_back('\t');
  AppendInt(n_inf, row);
  row->push_back('\t');
  AppendDouble(af, row);
  row->push_back('\t');
  AppendDouble(af, row);
  row->push_back('\t');
  AppendInt(alt_ac, row);
  row->push_back('\t');
  AppendDouble(call_rate, row);
  row->push_back('\t');
  AppendDouble(hwe, row);
  row->push_back('\t');
  AppendInt(n_ref, row);
  row->push_back('\t');
  AppendInt(n_het, row);
  row->push_back('\t');
  AppendInt(n_alt, row);
  row->push_back('\t');
  AppendDouble(u, row);
  row->push_back('\t');
  AppendDouble(sv, row);
  row->push_back('\t');
  AppendDouble(effect_size, row);
  row->push_back('\t');
  AppendDouble(p_value, row);
  row->push_back('\n');
}

// Finds the stored values of the pairs a row needs in amortised constant
// time. Rows come in increasing position and so do each row's markers, so
// the cells (p, q) of a row and, for every marker q, the cells (q, p) of the
// successive rows are reached by cursors that only move forward; a
// genome-wide covariance file needs tens of millions of lookups.
class PairFinder {
 public:
  PairFinder(const CovarianceMap& covariances, size_t num_markers)
      : covariances_(covariances), backward_(num_markers) {}

  // Starts row p and returns its self-covariance (p, p), or null.
  const double* StartRow(const Position& p) {
    row_position_ = p;
    row_ = covariances_.FindRow(p);
    forward_ = 0;
    return Forward(p);
  }

  // The value of (p, q) for the current row p, or null; q never decreases
  // within a row and is never below p.
  const double* Forward(const Position& q) {
    if (row_ == nullptr) return nullptr;
    const CovarianceMap::Row& cells = *row_;
    while (forward_ < cells.size() && cells[forward_].second < q) ++forward_;
    if (forward_ < cells.size() && cells[forward_].second == q) {
      return &cells[forward_].value;
    }
    return nullptr;
  }

  // The value of (q, p) for the current row p, or null; q is above p and
  // `marker` is q's index among the window starts.
  const double* Backward(const Position& q, size_t marker) {
    Cursor& cursor = backward_[marker];
    if (!cursor.started) {
      cursor.started = true;
      cursor.cells = covariances_.FindRow(q);
    }
    if (cursor.cells == nullptr) return nullptr;
    const CovarianceMap::Row& cells = *cursor.cells;
    while (cursor.next < cells.size() &&
           cells[cursor.next].second < row_position_) {
      ++cursor.next;
    }
    // Later rows asking for q lie between this row and q, so once the
    // cursor is past q's cells below q nothing more is found: dropping the
    // row saves a visit to a far part of memory for every later cell.
    if (cursor.next == cells.size() || !(cells[cursor.next].second < q)) {
      cursor.cells = nullptr;
      return nullptr;
    }
    if (cells[cursor.next].second == row_position_) {
      return &cells[cursor.next].value;
    }
    return nullptr;
  }

 private:
  struct Cursor {
    bool started = false;
    const CovarianceMap::Row* cells = nullptr;
    size_t next = 0;  // the first cell not below the rows asked so far
  };

  const CovarianceMap& covariances_;
  Position row_position_;
  const CovarianceMap::Row* row_ = nullptr;
  size_t forward_ = 0;
  std::vector<Cursor> backward_;
};

void Write(const std::string& text, std::ofstream* out) {
  out->write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Writes the characters [begin, end) of `text`.
void Write(const std::string& text, size_t begin, size_t end,
           std::ofstream* out) {
  out->write(text.data() + begin, static_cast<std::streamsize>(end - begin));
}

}  // namespace

bool PrintToRareMetal(int num_samples, const double& rescale,
                      const double& cov_factor, const double& score_factor,
                      const WindowMap& windows,
                      const std::set<Position>& snps_to_skip,
                      const SnpInfoMap& snp_info,
                      const CovarianceMap& covariances,
                      const std::string& score_file,
                      const std::string& cov_file) {
  // The window starts in order, each with its last position and whether it
  // is skipped, so that a row's markers are a run of consecutive entries.
  const std::vector<std::pair<Position, Position>> window_list(windows.begin(),
                                                               windows.end());
  std::vector<bool> skipped(window_list.size(), false);
  {
    auto skip = snps_to_skip.begin();
    for (size_t i = 0; i < window_list.size(); ++i) {
      while (skip != snps_to_skip.end() && *skip < window_list[i].first) {
        ++skip;
      }
      skipped[i] = skip != snps_to_skip.end() && *skip == window_list[i].first;
    }
  }
  // A row's marker list is the comma-separated positions of a run of kept
  // window starts, so all rows share one text of every kept position: entry
  // i spans [marker_begin[i], marker_end[i]) of it.
  std::string marker_text;
  std::vector<size_t> marker_begin(window_list.size(), 0);
  std::vector<size_t> marker_end(window_list.size(), 0);
  for (size_t i = 0; i < window_list.size(); ++i) {
    if (skipped[i]) continue;
    if (!marker_text.empty()) marker_text.push_back(',');
    marker_begin[i] = marker_text.size();
    AppendUint(window_list[i].first.pos, &marker_text);
    marker_end[i] = marker_text.size();
  }

  OutputFile score_out(score_file, std::ios::out | std::ios::trunc);
  if (!score_out.CheckOpen()) return false;
  OutputFile cov_out(cov_file, std::ios::out | std::ios::trunc);
  if (!cov_out.CheckOpen()) return false;

  std::string text = "##ProgramName=RareMetalWorker\n##Version=" +
                     PrintSoftwareVersion(RAREMETAL_VERSION) + "\n";
  for (const char* name :
       {"Samples", "AnalyzedSamples", "Families", "AnalyzedFamilies",
        "Founders", "AnalyzedFounders"}) {
    text += std::string("##") + name + "=" + std::to_string(num_samples) + "\n";
  }
  for (const char* column : kScoreFileColumns) {
    if (column != kScoreFileColumns[0]) {
      text += kRareMetalScoreFileDefaultDelimiter;
    }
    text += column;
  }
  text += "\n";
  Write(text, &score_out.stream());
  text = std::string("#CHROM") + kRareMetalCovFileDefaultDelimiter +
         "CURRENT_POS" + kRareMetalCovFileDefaultDelimiter +
         "MARKERS_IN_WINDOW" + kRareMetalCovFileDefaultDelimiter +
         "COV_MATRICES\n";
  Write(text, &cov_out.stream());

  const double cov_scale = cov_factor / (rescale * rescale);
  const double per_sample = 1.0 / num_samples;
  PairFinder finder(covariances, window_list.size());
  std::string row;
  std::string values;
  for (const auto& [p, info] : snp_info) {
    if (snps_to_skip.count(p) > 0) continue;
    // The text written so far of a row stays in the file if the row fails.
    row.clear();
    AppendInt(p.chr, &row);
    row.push_back('\t');
    AppendUint(p.pos, &row);
    row.push_back('\t');
    Write(row, &score_out.stream());
    Write(row, &cov_out.stream());

    const double* self = finder.StartRow(p);
    if (self == nullptr) {
      std::cout << "ERROR: Unable to find self-covariance for SNP Position: "
                << PrintPosition(p) << std::endl;
      return false;
    }
    const double w = cov_scale * *self;

    const auto start = std::lower_bound(
        window_list.begin(), window_list.end(), p,
        [](const std::pair<Position, Position>& entry,
           const Position& position) { return entry.first < position; });
    if (start == window_list.end() || start->first != p) {
      std::cout << "ERROR Unable to find covariance info for SNP Position "
                << PrintPosition(p) << ". Aborting." << std::endl;
      return false;
    }
    const Position& last = start->second;
    // p itself is kept, so its text opens the row's marker list.
    const size_t text_begin = marker_begin[start - window_list.begin()];
    size_t text_end = text_begin;

    values.assign(1, '\t');
    for (auto it = start; it != window_list.end() && !(last < it->first);
         ++it) {
      const size_t marker = it - window_list.begin();
      if (skipped[marker]) continue;
      const Position& q = it->first;
      if (text_end != text_begin) values.push_back(',');
      text_end = marker_end[marker];

      // The covariance may be stored in either orientation, with the rules
      // of LookupCovariance; a missing pair counts as 0.
      double c = 0.0;
      const double* forward = finder.Forward(q);
      const double* backward = q == p ? nullptr : finder.Backward(q, marker);
      if (forward != nullptr) {
        c = *forward;
        if (backward != nullptr && !(*backward == *forward)) {
          double ignored = 0.0;
          LookupCovariance(p, q, covariances, &ignored);  // prints the error
          Write(marker_text, text_begin, text_end, &cov_out.stream());
          return false;
        }
      } else if (backward != nullptr) {
        c = *backward;
      }
      c = cov_scale * c;
      c = per_sample * c;
      AppendDouble(c, &values);
    }
    values.push_back('\n');
    Write(marker_text, text_begin, text_end, &cov_out.stream());
    Write(values, &cov_out.stream());

    row.clear();
    AppendScoreValues(info, num_samples, rescale, score_factor, w, &row);
    Write(row, &score_out.stream());
    if (!score_out.CheckWritten() || !cov_out.CheckWritten()) return false;
  }
  return score_out.Close() && cov_out.Close();
}

bool PrintToRareMetal(int num_samples, const double& rescale,
                      const double& cov_factor, const double& score_factor,
                      const WindowMap& windows, const SnpInfoMap& snp_info,
                      const CovarianceMap& covariances,
                      const std::string& score_file,
                      const std::string& cov_file) {
  return PrintToRareMetal(num_samples, rescale, cov_factor, score_factor,
                          windows, std::set<Position>(), snp_info, covariances,
                          score_file, cov_file);
}

namespace {

bool AppendStudyToList(const std::string& list, const std::string& file) {
  OutputFile out(list, std::ios::out | std::ios::app);
  if (!out.CheckOpen()) return false;
  Write("## === STUDY INFORMATION === ##\n" + file + "\n", &out.stream());
  return out.Close();
}

}  // namespace

bool AddFilesToList(const std::string& score_list, const std::string& cov_list,
                    const std::string& score_file,
                    const std::string& cov_file) {
  return AppendStudyToList(score_list, score_file) &&
         AppendStudyToList(cov_list, cov_file);
}

}  // namespace corvane
