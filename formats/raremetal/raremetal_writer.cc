#include "formats/raremetal/raremetal_writer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/background_writer.h"
#include "core/format_defaults.h"
#include "core/helper_thread.h"
#include "core/number_format.h"
#include "formats/raremetal/hwe.h"

namespace corvane {

namespace {

using string_utils::AppendDouble;
using string_utils::AppendInt;
using string_utils::AppendUint;
using string_utils::FormatDouble;
using string_utils::kFormatDoubleBufferSize;

constexpr const char* kScoreFileColumns[] = {
    "#CHROM",        "POS",        "REF",         "ALT",
    "N_INFORMATIVE", "FOUNDER_AF", "ALL_AF",      "INFORMATIVE_ALT_AC",
    "CALL_RATE",     "HWE_PVALUE", "N_REF",       "N_HET",
    "N_ALT",         "U_STAT",     "SQRT_V_STAT", "ALT_EFFSIZE",
    "PVALUE"};

// A file written in the background, with the messages of its failures.
class OutputFile {
 public:
  OutputFile(const std::string& path, std::ios::openmode mode)
      : path_(path), writer_(path, mode) {}

  // Prints the open error unless the file is open.
  bool CheckOpen() const {
    if (writer_.is_open()) return true;
    std::cout << "ERROR in trying to write file '" << path_
              << "': Unable to open file. Make sure directory exists."
              << std::endl;
    return false;
  }
  // Prints the write error if a write so far failed.
  bool CheckWritten() {
    if (!writer_.failed()) return true;
    PrintWriteError();
    return false;
  }
  // Writes what is queued, closes and reports a failed write.
  bool Close() {
    if (writer_.Close()) return true;
    PrintWriteError();
    return false;
  }

  void Write(std::string&& text) { writer_.Write(std::move(text)); }
  void Write(const std::string& text) { writer_.Write(text); }
  std::string TakeBuffer() { return writer_.TakeBuffer(); }

 private:
  void PrintWriteError() const {
    std::cout << "ERROR in trying to write file '" << path_
              << "': Unable to write to file. Aborting." << std::endl;
  }

  std::string path_;
  BackgroundWriter writer_;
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

// What every row needs: the window starts in order with their ends, which
// are skipped, the shared text of the kept markers, and the scaling.
struct RowLayout {
  const std::vector<std::pair<Position, Position>>& window_list;
  const std::vector<bool>& skipped;
  const std::string& marker_text;
  const std::vector<size_t>& marker_begin;
  const std::vector<size_t>& marker_end;
  const CovarianceMap& covariances;
  int num_samples;
  double rescale;
  double score_factor;
  double cov_scale;
  double per_sample;
};

enum class RowResult { kDone, kNoSelfCovariance, kNoWindow, kConflict };

// Appends the score-file row and the covariance-file row of variant p to
// *score and *cov. Prints nothing. When the row cannot be completed, the
// texts hold what a writer puts in the files before giving up: CHROM and
// POS in both, and for a conflicting pair, whose other position is then
// *conflict, the markers up to that pair.
RowResult AppendRow(const RowLayout& layout, const Position& p,
                    const SnpInfo& info, PairFinder* finder,
                    std::vector<char>* scratch, std::string* score,
                    std::string* cov, Position* conflict) {
  const size_t score_start = score->size();
  AppendInt(p.chr, score);
  score->push_back('\t');
  AppendUint(p.pos, score);
  score->push_back('\t');
  cov->append(*score, score_start, std::string::npos);

  const double* self = finder->StartRow(p);
  if (self == nullptr) return RowResult::kNoSelfCovariance;
  const double w = layout.cov_scale * *self;

  using WindowEntry = std::pair<Position, Position>;
  const auto& window_list = layout.window_list;
  const auto start = std::lower_bound(
      window_list.begin(), window_list.end(), p,
      [](const WindowEntry& entry, const Position& position) {
        return entry.first < position;
      });
  if (start == window_list.end() || start->first != p) {
    return RowResult::kNoWindow;
  }
  const Position& last = start->second;
  const auto stop = std::upper_bound(
      start, window_list.end(), last,
      [](const Position& position, const WindowEntry& entry) {
        return position < entry.first;
      });
  // p itself is kept, so its text opens the row's marker list.
  const size_t text_begin = layout.marker_begin[start - window_list.begin()];
  size_t text_end = text_begin;

  // The values, a tab and then one per kept marker, are formatted straight
  // into a scratch buffer with room for all of them; they follow the
  // markers, whose extent is known only at the end of the row.
  const size_t room =
      2 + static_cast<size_t>(stop - start) * (1 + kFormatDoubleBufferSize);
  if (scratch->size() < room) scratch->resize(room);
  char* const values = scratch->data();
  char* end = values;
  *end++ = '\t';
  for (auto it = start; it != stop; ++it) {
    const size_t marker = it - window_list.begin();
    if (layout.skipped[marker]) continue;
    const Position& q = it->first;
    if (text_end != text_begin) *end++ = ',';
    text_end = layout.marker_end[marker];

    // The covariance may be stored in either orientation, with the rules
    // of LookupCovariance; a missing pair counts as 0.
    double c = 0.0;
    const double* forward = finder->Forward(q);
    const double* backward = q == p ? nullptr : finder->Backward(q, marker);
    if (forward != nullptr) {
      c = *forward;
      if (backward != nullptr && !(*backward == *forward)) {
        cov->append(layout.marker_text, text_begin, text_end - text_begin);
        *conflict = q;
        return RowResult::kConflict;
      }
    } else if (backward != nullptr) {
      c = *backward;
    }
    c = layout.cov_scale * c;
    c = layout.per_sample * c;
    end = FormatDouble(c, end);
  }
  *end++ = '\n';
  cov->append(layout.marker_text, text_begin, text_end - text_begin);
  cov->append(values, static_cast<size_t>(end - values));

  AppendScoreValues(info, layout.num_samples, layout.rescale,
                    layout.score_factor, w, score);
  return RowResult::kDone;
}

// Appends rows [first, last) of `rows`; false at the first row that cannot
// be completed.
bool FormatRows(const RowLayout& layout,
                const std::vector<SnpInfoMap::const_iterator>& rows,
                size_t first, size_t last, PairFinder* finder,
                std::string* score, std::string* cov) {
  Position conflict;
  std::vector<char> scratch;
  for (size_t k = first; k < last; ++k) {
    if (AppendRow(layout, rows[k]->first, rows[k]->second, finder, &scratch,
                  score, cov, &conflict) != RowResult::kDone) {
      return false;
    }
  }
  return true;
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
  score_out.Write(text);
  text = std::string("#CHROM") + kRareMetalCovFileDefaultDelimiter +
         "CURRENT_POS" + kRareMetalCovFileDefaultDelimiter +
         "MARKERS_IN_WINDOW" + kRareMetalCovFileDefaultDelimiter +
         "COV_MATRICES\n";
  cov_out.Write(text);

  const RowLayout layout{window_list,  skipped,   marker_text,
                         marker_begin, marker_end, covariances,
                         num_samples,  rescale,   score_factor,
                         cov_factor / (rescale * rescale),
                         1.0 / num_samples};
  std::vector<SnpInfoMap::const_iterator> rows;
  for (auto it = snp_info.begin(); it != snp_info.end(); ++it) {
    if (snps_to_skip.count(it->first) == 0) rows.push_back(it);
  }

  // Writes rows [first, last) one at a time, reporting the first that
  // cannot be completed after writing what it got.
  auto write_rows_one_by_one = [&](size_t first, size_t last) {
    PairFinder finder(covariances, window_list.size());
    std::vector<char> scratch;
    std::string score;
    std::string cov;
    for (size_t k = first; k < last; ++k) {
      score.clear();
      cov.clear();
      const Position& p = rows[k]->first;
      Position conflict;
      const RowResult result = AppendRow(layout, p, rows[k]->second, &finder,
                                         &scratch, &score, &cov, &conflict);
      score_out.Write(score);
      cov_out.Write(cov);
      if (result == RowResult::kNoSelfCovariance) {
        std::cout << "ERROR: Unable to find self-covariance for SNP "
                  << "Position: " << PrintPosition(p) << std::endl;
        return false;
      }
      if (result == RowResult::kNoWindow) {
        std::cout << "ERROR Unable to find covariance info for SNP Position "
                  << PrintPosition(p) << ". Aborting." << std::endl;
        return false;
      }
      if (result == RowResult::kConflict) {
        double ignored = 0.0;
        LookupCovariance(p, conflict, covariances, &ignored);  // the error
        return false;
      }
      if (!score_out.CheckWritten() || !cov_out.CheckWritten()) return false;
    }
    return true;
  };

  // Formatting is most of the work, so two threads share it. A row costs
  // as much as its window has markers, which varies along the genome, so
  // rows are taken in chunks of kChunkRows, in order, by whichever thread is
  // free; each thread keeps its own finder, as the chunks it takes still come
  // in increasing position. The chunks of a block of kBlockRows rows are
  // written in order once all are done. The helper starts on the next block
  // before this thread hands the texts over to the writers, so it does not
  // wait while they catch up. A block with a row that cannot be completed
  // is written again one row at a time, which reports it.
  constexpr size_t kBlockRows = 4096;
  constexpr size_t kChunkRows = 256;
  struct Chunk {
    std::string score;
    std::string cov;
    bool ok = false;
  };
  struct Block {
    size_t begin = 0;
    size_t end = 0;
    std::vector<Chunk> chunks;
    std::atomic<size_t> next_chunk{0};
  };
  const size_t num_blocks = (rows.size() + kBlockRows - 1) / kBlockRows;
  Block blocks[2];  // the block being written and the next one
  const auto prepare_block = [&](size_t index) {
    Block* block = &blocks[index % 2];
    block->begin = index * kBlockRows;
    block->end = std::min(rows.size(), block->begin + kBlockRows);
    block->chunks.clear();
    block->chunks.resize((block->end - block->begin + kChunkRows - 1) /
                         kChunkRows);
    block->next_chunk = 0;
    return block;
  };
  // Formats the chunks of *block that no thread has taken yet, one at a
  // time, until none is left.
  const auto format_chunks = [&](Block* block, PairFinder* finder) {
    for (size_t k = block->next_chunk++; k < block->chunks.size();
         k = block->next_chunk++) {
      Chunk& chunk = block->chunks[k];
      const size_t first = block->begin + k * kChunkRows;
      const size_t last = std::min(block->end, first + kChunkRows);
      chunk.score = score_out.TakeBuffer();
      chunk.cov = cov_out.TakeBuffer();
      chunk.ok = FormatRows(layout, rows, first, last, finder, &chunk.score,
                            &chunk.cov);
    }
  };
  PairFinder this_finder(covariances, window_list.size());
  PairFinder helper_finder(covariances, window_list.size());
  HelperThread helper;
  const auto start_helper = [&](Block* block) {
    helper.Start([&, block] { format_chunks(block, &helper_finder); });
  };
  if (num_blocks > 0) start_helper(prepare_block(0));
  for (size_t index = 0; index < num_blocks; ++index) {
    Block* block = &blocks[index % 2];
    format_chunks(block, &this_finder);
    helper.Wait();
    bool formatted = true;
    for (const Chunk& chunk : block->chunks) formatted = formatted && chunk.ok;
    if (!formatted && !write_rows_one_by_one(block->begin, block->end)) {
      return false;
    }
    if (index + 1 < num_blocks) start_helper(prepare_block(index + 1));
    if (!formatted) continue;
    for (Chunk& chunk : block->chunks) {
      score_out.Write(std::move(chunk.score));
      cov_out.Write(std::move(chunk.cov));
    }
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
  out.Write("## === STUDY INFORMATION === ##\n" + file + "\n");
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
