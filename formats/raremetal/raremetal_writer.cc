#include "formats/raremetal/raremetal_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/chromosome_text.h"
#include "core/executor.h"
#include "core/format_defaults.h"
#include "core/number_format.h"
#include "core/output_file.h"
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

// Truncation toward zero that stays defined for any double: values beyond
// the 64-bit range saturate and NaN becomes 0.
int64_t TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (value >= kLimit) return std::numeric_limits<int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// The window starts in order, the markers every row lists: entry i's
// window ends at windows[i].second, and its markers are entries [i, stop[i])
// less the skipped ones. A row's marker list is the comma-separated
// positions of a run of kept entries, so all rows share one text of every
// kept position: entry i spans [text_begin[i], text_end[i]) of it.
struct Markers {
  const WindowMap& windows;  // the study's
  std::vector<size_t> stop;
  std::vector<bool> skipped;
  std::string text;
  std::vector<size_t> text_begin;
  std::vector<size_t> text_end;
};

// Fills the markers of `windows`, those in `snps_to_skip` skipped.
Markers MakeMarkers(const WindowMap& windows,
                    const std::set<Position>& snps_to_skip) {
  Markers markers{windows, {}, {}, {}, {}, {}};
  const size_t size = windows.size();
  markers.stop.resize(size);
  markers.skipped.resize(size);
  markers.text_begin.resize(size);
  markers.text_end.resize(size);
  auto skip = snps_to_skip.begin();
  for (size_t i = 0; i < size; ++i) {
    const auto& [start, last] = markers.windows[i];
    markers.stop[i] = static_cast<size_t>(
        std::upper_bound(markers.windows.begin() + i, markers.windows.end(),
                         last,
                         [](const Position& position,
                            const std::pair<Position, Position>& entry) {
                           return position < entry.first;
                         }) -
        markers.windows.begin());
    while (skip != snps_to_skip.end() && *skip < start) ++skip;
    markers.skipped[i] = skip != snps_to_skip.end() && *skip == start;
    if (markers.skipped[i]) continue;
    if (!markers.text.empty()) markers.text.push_back(',');
    markers.text_begin[i] = markers.text.size();
    AppendUint(start.pos, &markers.text);
    markers.text_end[i] = markers.text.size();
  }
  return markers;
}

// What every row needs: the markers, the study and the scaling.
struct RowLayout {
  const Markers& markers;
  const RareMetalStudy& study;
  // Set when the covariances are loaded a chunk at a time.
  const GenesByPosition* genes_by_position;
  int num_samples;
  double rescale;
  double score_factor;
  double cov_scale;
  double per_sample;
};

// The score-file columns of one record after CHROM and POS, derived from
// what the record holds.
struct ScoreColumns {
  int64_t n_inf = 0;
  double af = 0.0;
  int64_t alt_ac = 0;
  double call_rate = 1.0;
  double hwe = 1.0;
  int64_t n_ref = 0;
  int64_t n_het = 0;
  int64_t n_alt = 0;
  double u = 0.0;
  double sv = 0.0;
  double effect_size = 0.0;
  double p_value = 0.0;
};

// Fills the columns of one record, with `self_covariance` already scaled.
ScoreColumns ComputeScoreColumns(const RowLayout& layout, const SnpInfo& info,
                                 double self_covariance) {
  const int num_samples = layout.num_samples;
  ScoreColumns c;
  c.n_inf = num_samples;
  if (info.n_obs >= 0) {
    c.n_inf = info.n_obs;
  } else if (info.missing_rate >= 0) {
    c.n_inf = TruncateToInt(std::round((1 - info.missing_rate) * num_samples));
  }
  const double alt_count = info.mac >= 0 ? info.mac : 2 * info.maf * c.n_inf;
  c.n_ref = info.n_hom_major >= 0 ? info.n_hom_major
                                  : TruncateToInt(c.n_inf - alt_count);
  c.n_het = info.n_het >= 0 ? info.n_het : TruncateToInt(alt_count);
  c.n_alt = info.n_hom_minor >= 0 ? info.n_hom_minor : 0;
  const bool has_het_and_alt = info.n_het >= 0 && info.n_hom_minor >= 0;
  c.alt_ac = has_het_and_alt
                 ? info.n_het + 2 * static_cast<int64_t>(info.n_hom_minor)
                 : TruncateToInt(alt_count);
  c.af = has_het_and_alt && info.n_obs >= 0
             ? static_cast<double>(c.alt_ac) / (2.0 * info.n_obs)
             : info.maf;
  if (info.n_obs >= 0) {
    c.call_rate = static_cast<double>(info.n_obs) / num_samples;
  }
  if (info.n_het >= 0 && info.n_hom_major >= 0 && info.n_hom_minor >= 0) {
    c.hwe = GetSnpHWE(info.n_het, info.n_hom_major, info.n_hom_minor);
    if (c.hwe < 0) c.hwe = 1.0;
  }
  c.u = layout.score_factor * info.score / layout.rescale;
  // The square root of the scaled variance, so that it moves with rescale as
  // U_STAT does and the p-value does not depend on rescale.
  c.sv = std::sqrt(self_covariance);
  c.effect_size = c.u / self_covariance;
  const double z = std::fabs(c.u / c.sv);
  c.p_value = 2 - 2 * (0.5 * std::erfc(-z / std::sqrt(2.0)));
  return c;
}

// Appends the score-file columns after CHROM and POS for one record, with
// `self_covariance` already scaled, and the line break.
void AppendScoreValues(const RowLayout& layout, const SnpInfo& info,
                       double self_covariance, std::string* row) {
  const ScoreColumns c = ComputeScoreColumns(layout, info, self_covariance);
  const std::string_view major = info.major_allele;
  const std::string_view minor = info.minor_allele;
  row->append(major.empty() ? kDummyRefAllele : major).push_back('\t');
  row->append(minor.empty() ? kDummyAltAllele : minor).push_back('\t');
  AppendInt(c.n_inf, row);
  for (const double value : {c.af, c.af}) {
    row->push_back('\t');
    AppendDouble(value, row);
  }
  row->push_back('\t');
  AppendInt(c.alt_ac, row);
  for (const double value : {c.call_rate, c.hwe}) {
    row->push_back('\t');
    AppendDouble(value, row);
  }
  for (const int64_t count : {c.n_ref, c.n_het, c.n_alt}) {
    row->push_back('\t');
    AppendInt(count, row);
  }
  for (const double value : {c.u, c.sv, c.effect_size, c.p_value}) {
    row->push_back('\t');
    AppendDouble(value, row);
  }
  row->push_back('\n');
}

// Finds the stored values of the pairs a row needs in amortised constant
// time. Rows come in increasing position and so do each row's markers, so
// the cells (p, q) of a row and, for every marker q, the cells (q, p) of the
// successive rows are reached by cursors that only move forward; a
// genome-wide covariance file needs tens of millions of lookups. One finder
// serves the rows of one chunk.
class PairFinder {
 public:
  explicit PairFinder(const CovarianceMap& covariances)
      : covariances_(covariances) {}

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
    Cursor* cursor = CursorOf(q, marker);
    if (cursor == nullptr) return covariances_.Find(q, row_position_);
    if (cursor->cells == nullptr) return nullptr;
    const CovarianceMap::Row& cells = *cursor->cells;
    while (cursor->next < cells.size() &&
           cells[cursor->next].second < row_position_) {
      ++cursor->next;
    }
    // Later rows asking for q lie between this row and q, so once the
    // cursor is past q's cells below q nothing more is found: dropping the
    // row saves a visit to a far part of memory for every later cell.
    if (cursor->next == cells.size() || !(cells[cursor->next].second < q)) {
      cursor->cells = nullptr;
      return nullptr;
    }
    if (cells[cursor->next].second == row_position_) {
      return &cells[cursor->next].value;
    }
    return nullptr;
  }

 private:
  struct Cursor {
    bool started = false;
    const CovarianceMap::Row* cells = nullptr;
    size_t next = 0;  // the first cell not below the rows asked so far
  };

  // The cursor of marker q, started at the current row; null for a marker
  // below the first one asked, which rows in increasing position never ask
  // for.
  Cursor* CursorOf(const Position& q, size_t marker) {
    if (cursors_.empty()) first_marker_ = marker;
    if (marker < first_marker_) return nullptr;
    const size_t k = marker - first_marker_;
    if (k >= cursors_.size()) cursors_.resize(k + 1);
    Cursor& cursor = cursors_[k];
    if (!cursor.started) {
      cursor.started = true;
      cursor.cells = covariances_.FindRow(q);
      if (cursor.cells != nullptr) {
        cursor.next = static_cast<size_t>(
            std::lower_bound(cursor.cells->begin(), cursor.cells->end(),
                             row_position_, CellBefore) -
            cursor.cells->begin());
      }
    }
    return &cursor;
  }

  const CovarianceMap& covariances_;
  Position row_position_;
  const CovarianceMap::Row* row_ = nullptr;
  size_t forward_ = 0;
  size_t first_marker_ = 0;
  std::vector<Cursor> cursors_;
};

// What the rows of a chunk share as they are formatted.
struct RowTools {
  PairFinder finder;
  std::vector<char> scratch;
};

// A chunk's text for both files, and whether its last row is complete.
struct RareMetalText {
  std::string score;
  std::string cov;
  bool complete = true;
};

// Appends the marker list of row p, whose window is entries [start, stop)
// of the markers, and its covariances, each scaled, then the line break.
// At a pair stored both ways with different values, appends the markers up
// to it, sets *conflict to its other position and returns false.
bool AppendWindow(const RowLayout& layout, const Position& p, size_t start,
                  RowTools* tools, std::string* cov, Position* conflict) {
  const Markers& markers = layout.markers;
  const size_t stop = markers.stop[start];
  // p itself is kept, so its text opens the row's marker list.
  const size_t text_begin = markers.text_begin[start];
  size_t text_end = text_begin;
  // The values, a tab and then one per kept marker, are formatted straight
  // into a scratch buffer with room for all of them; they follow the
  // markers, whose extent is known only at the end of the row.
  const size_t room = 2 + (stop - start) * (1 + kFormatDoubleBufferSize);
  if (tools->scratch.size() < room) tools->scratch.resize(room);
  char* const values = tools->scratch.data();
  char* end = values;
  *end++ = '\t';
  for (size_t marker = start; marker < stop; ++marker) {
    if (markers.skipped[marker]) continue;
    const Position& q = markers.windows[marker].first;
    if (text_end != text_begin) *end++ = ',';
    text_end = markers.text_end[marker];
    // The covariance may be stored in either orientation, with the rules
    // of LookupCovariance; a missing pair counts as 0.
    double c = 0.0;
    const double* forward = tools->finder.Forward(q);
    const double* backward =
        q == p ? nullptr : tools->finder.Backward(q, marker);
    if (forward != nullptr) {
      c = *forward;
      if (backward != nullptr && !(*backward == *forward)) {
        cov->append(markers.text, text_begin, text_end - text_begin);
        *conflict = q;
        return false;
      }
    } else if (backward != nullptr) {
      c = *backward;
    }
    c = layout.cov_scale * c;
    c = layout.per_sample * c;
    end = FormatDouble(c, end);
  }
  *end++ = '\n';
  cov->append(markers.text, text_begin, text_end - text_begin);
  cov->append(values, static_cast<size_t>(end - values));
  return true;
}

enum class RowResult { kDone, kNoSelfCovariance, kNoWindow, kConflict };

// Appends the score-file row and the covariance-file row of variant p to
// text. When the row cannot be completed, the texts hold what a writer puts
// in the files before giving up: CHROM and POS in both, and for a
// conflicting pair, whose other position is then *conflict, the markers up
// to that pair.
RowResult AppendRow(const RowLayout& layout,
                    const SnpInfoMap::value_type& record, RowTools* tools,
                    RareMetalText* text, Position* conflict) {
  const Position& p = record.first;
  const size_t score_start = text->score.size();
  AppendChromosome(p.chr, ChromosomeNotation::kLetter, layout.study.chr_style,
                   &text->score);
  text->score.push_back('\t');
  AppendUint(p.pos, &text->score);
  text->score.push_back('\t');
  text->cov.append(text->score, score_start, std::string::npos);

  const double* self = tools->finder.StartRow(p);
  if (self == nullptr) return RowResult::kNoSelfCovariance;
  const double w = layout.cov_scale * *self;

  const auto& windows = layout.markers.windows;
  const auto start = std::lower_bound(
      windows.begin(), windows.end(), p,
      [](const std::pair<Position, Position>& entry, const Position& position) {
        return entry.first < position;
      });
  if (start == windows.end() || start->first != p) return RowResult::kNoWindow;
  if (!AppendWindow(layout, p, static_cast<size_t>(start - windows.begin()),
                    tools, &text->cov, conflict)) {
    return RowResult::kConflict;
  }
  AppendScoreValues(layout, record.second, w, &text->score);
  return RowResult::kDone;
}

// The line printed for row p that cannot be completed.
std::string RowFailureMessage(RowResult result, const Position& p,
                              const Position& conflict,
                              ChromosomeStyle style) {
  std::ostringstream message;
  if (result == RowResult::kNoSelfCovariance) {
    message << "ERROR: Unable to find self-covariance for SNP Position: "
            << PrintPosition(p, style) << "\n";
  } else if (result == RowResult::kNoWindow) {
    message << "ERROR Unable to find covariance info for SNP Position "
            << PrintPosition(p, style) << ". Aborting.\n";
  } else {
    message << CovarianceConflictMessage(p, conflict);
  }
  return message.str();
}

// Records [first, last) of the study, in position order.
struct RowChunk {
  SnpInfoMap::const_iterator first;
  SnpInfoMap::const_iterator last;
};

// Loads into *map the pairs the chunk's rows ask for: those of the genes
// holding the rows' positions, from the first row through the end of the
// last window.
bool LoadChunkCovariances(const RowLayout& layout, const RowChunk& chunk,
                          CovarianceMap* map, std::string* message) {
  if (chunk.first == chunk.last) return true;
  PositionBand band;
  band.first = chunk.first->first;
  band.last = std::prev(chunk.last)->first;
  band.last_column = band.last;
  const WindowMap& windows = layout.study.windows;
  const auto starts_before = [](const std::pair<Position, Position>& window,
                                const Position& position) {
    return window.first < position;
  };
  for (auto window = std::lower_bound(windows.begin(), windows.end(),
                                      band.first, starts_before);
       window != windows.end() && !(band.last < window->first); ++window) {
    band.last_column = std::max(band.last_column, window->second);
  }
  return layout.genes_by_position->Load(*layout.study.gene_covariances, band,
                                        map, message);
}

// The rows of the study's records not skipped, appended to `text`; on
// failure, as far as they got, with the message of the row that failed.
Outcome<RareMetalText> FormatChunk(const RowLayout& layout,
                                   const RowChunk& chunk, RareMetalText text) {
  Outcome<RareMetalText> outcome;
  outcome.value = std::move(text);
  CovarianceMap loaded;
  if (layout.genes_by_position != nullptr &&
      !LoadChunkCovariances(layout, chunk, &loaded, &outcome.messages)) {
    outcome.ok = false;
    outcome.value.complete = false;
    return outcome;
  }
  RowTools tools{PairFinder(layout.genes_by_position != nullptr
                                ? loaded
                                : layout.study.covariances),
                 {}};
  for (auto record = chunk.first; record != chunk.last; ++record) {
    if (layout.study.snps_to_skip.count(record->first) != 0) continue;
    Position conflict;
    const RowResult result =
        AppendRow(layout, *record, &tools, &outcome.value, &conflict);
    if (result != RowResult::kDone) {
      outcome.ok = false;
      outcome.value.complete = false;
      outcome.messages = RowFailureMessage(result, record->first, conflict,
                                           layout.study.chr_style);
      break;
    }
  }
  return outcome;
}

// The study's records in chunks of about Executor::kCellsPerUnit cells, a
// row costing as much as its window has markers, pulled one at a time in
// position order.
class RowChunkSource {
 public:
  RowChunkSource(const SnpInfoMap& snp_info, const Markers& markers)
      : snp_info_(snp_info), markers_(markers), record_(snp_info.begin()) {}

  Pull Next(RowChunk* chunk) {
    if (record_ == snp_info_.end()) return Pull::kEnd;
    chunk->first = record_;
    size_t cells = 0;
    while (record_ != snp_info_.end() && cells < Executor::kCellsPerUnit) {
      cells += 1 + WindowLength(record_->first);
      ++record_;
    }
    chunk->last = record_;
    return Pull::kUnit;
  }

 private:
  // The number of window entries of p's window, 0 when none starts at p; p
  // never decreases from one call to the next.
  size_t WindowLength(const Position& p) {
    const auto& windows = markers_.windows;
    while (window_ < windows.size() && windows[window_].first < p) ++window_;
    if (window_ == windows.size() || windows[window_].first != p) return 0;
    return markers_.stop[window_] - window_;
  }

  const SnpInfoMap& snp_info_;
  const Markers& markers_;
  SnpInfoMap::const_iterator record_;
  size_t window_ = 0;
};

// Writes the header lines of both files.
void WriteHeaders(int num_samples, OutputFile* score_out,
                  OutputFile* cov_out) {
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
  score_out->Write(text);
  cov_out->Write(std::string("#CHROM") + kRareMetalCovFileDefaultDelimiter +
                 "CURRENT_POS" + kRareMetalCovFileDefaultDelimiter +
                 "MARKERS_IN_WINDOW" + kRareMetalCovFileDefaultDelimiter +
                 "COV_MATRICES\n");
}

// Writes the rows of every record after the headers, in order; false,
// after printing why, at the first row that cannot be completed or a
// failed write.
bool WriteRows(const RowLayout& layout, OutputFile* score_out,
               OutputFile* cov_out) {
  RowChunkSource chunks(layout.study.snp_info, layout.markers);
  Executor executor;
  return executor.InOrder<RowChunk, RareMetalText>(
      [&](RowChunk* chunk, std::string*) { return chunks.Next(chunk); },
      [&](RowChunk& chunk) {
        RareMetalText buffers;
        buffers.score = score_out->TakeBuffer();
        buffers.cov = cov_out->TakeBuffer();
        return FormatChunk(layout, chunk, std::move(buffers));
      },
      [&](RareMetalText&& text) {
        score_out->Write(std::move(text.score));
        cov_out->Write(std::move(text.cov));
        // A row that failed has said so; a failed write shows on the
        // next complete chunk, or at the close.
        if (!text.complete) return true;
        return score_out->CheckWritten() && cov_out->CheckWritten();
      });
}

}  // namespace

bool PrintToRareMetal(const RareMetalScaling& scaling,
                      const RareMetalStudy& study,
                      const std::string& score_file,
                      const std::string& cov_file) {
  const Markers markers = MakeMarkers(study.windows, study.snps_to_skip);
  OutputFile score_out(score_file, std::ios::out | std::ios::trunc);
  if (!score_out.CheckOpen()) return false;
  OutputFile cov_out(cov_file, std::ios::out | std::ios::trunc);
  if (!cov_out.CheckOpen()) return false;
  WriteHeaders(scaling.num_samples, &score_out, &cov_out);

  const double rescale = scaling.rescale;
  std::unique_ptr<const GenesByPosition> genes_by_position;
  if (study.gene_covariances != nullptr) {
    genes_by_position = std::make_unique<const GenesByPosition>(*study.genes);
  }
  const RowLayout layout{markers,
                         study,
                         genes_by_position.get(),
                         scaling.num_samples,
                         rescale,
                         scaling.score_factor,
                         scaling.cov_factor / (rescale * rescale),
                         1.0 / scaling.num_samples};
  if (!WriteRows(layout, &score_out, &cov_out)) return false;
  return score_out.Close() && cov_out.Close();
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
