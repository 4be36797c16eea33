#include "formats/raremetal/raremetal_covariance_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/csv_utils.h"
#include "core/string_utils.h"
#include "core/text_input.h"
#include "formats/raremetal/raremetal_columns.h"

namespace corvane {

namespace {

using file_reader_utils::CsvUtils;
using file_reader_utils::GenericDataHolder;
using file_reader_utils::GenericDataType;
using file_reader_utils::VcfUtils;
using string_utils::StringUtils;

constexpr char kCovError[] =
    "ERROR in getting info from RareMetal Covariance file: ";

enum CovCell { kChrom = 0, kCurrentPos, kMarkers, kCovariances };

// The columns of a covariance file, in CovCell order: RareMetalWorker's
// names, then rvtests'.
std::vector<NamedColumn> CovarianceColumns() {
  return {
      {{"CHROM"}, 1, file_reader_utils::STRING},
      {{"CURRENT_POS", "START_POS"}, 2, file_reader_utils::UINT64},
      {{"MARKERS_IN_WINDOW", "MARKER_POS"}, 3, file_reader_utils::STRING},
      {{"COV_MATRICES", "COV"}, 4, file_reader_utils::STRING},
  };
}

// Index of the first of neighbours[0, end) whose position appeared earlier
// in the list, or `end` when none did.
size_t FirstRepeat(const WindowRow& neighbours, size_t end) {
  std::set<uint64_t> seen;
  for (size_t k = 0; k < end; ++k) {
    if (!seen.insert(neighbours[k].first).second) return k;
  }
  return end;
}

// Scratch space of ParseWindowRow, reused across rows.
struct RowScratch {
  std::vector<std::string_view> markers;
  std::vector<std::string_view> values;
  WindowRow neighbours;
};

// The two comma-separated lists of a data row, where the row stands, the
// variants to leave out of its lists (none when null), and which entries to
// keep of the rest (all when null).
struct WindowRowText {
  size_t row_num = 0;
  Chromosome chr = file_reader_utils::CHROMOSOME_UNKNOWN;
  uint64_t pos = 0;
  std::string_view marker_list;
  std::string_view covariance_list;
  const std::set<Position>* dropped = nullptr;
  const GeneMates* mates = nullptr;
  WindowRowSpill* spill = nullptr;
};

// Removes from `neighbours` (in increasing position order, on `chr`) those
// of `dropped`, walking both in order.
void LeaveOutDropped(Chromosome chr, const std::set<Position>& dropped,
                     WindowRow* neighbours) {
  if (neighbours->empty()) return;
  auto next = dropped.lower_bound(Position{chr, neighbours->front().first});
  size_t kept = 0;
  for (const auto& entry : *neighbours) {
    while (next != dropped.end() && next->chr == chr &&
           next->pos < entry.first) {
      ++next;
    }
    const bool is_dropped =
        next != dropped.end() && next->chr == chr && next->pos == entry.first;
    if (!is_dropped) (*neighbours)[kept++] = entry;
  }
  neighbours->resize(kept);
}

// Reads one row's two comma-separated lists into *row, sorted by position.
// On a fault writes its message into *failure and returns false. Faults are
// reported in list order, as if each item were checked in turn: a repeated
// neighbour before a later item that does not parse.
bool ParseWindowRow(const std::string& file_name, const WindowRowText& text,
                    RowScratch* scratch, WindowRow* row,
                    std::ostringstream* failure) {
  const size_t row_num = text.row_num;
  const Chromosome chr = text.chr;
  std::vector<std::string_view>& markers = scratch->markers;
  std::vector<std::string_view>& values = scratch->values;
  WindowRow& neighbours = scratch->neighbours;
  markers.clear();
  values.clear();
  neighbours.clear();
  // Empty parts are dropped, so a trailing comma is harmless.
  StringUtils::Split(text.marker_list, ",", true, &markers);
  StringUtils::Split(text.covariance_list, ",", true, &values);
  if (markers.size() != values.size()) {
    *failure << "ERROR in getting info from RareMetal Covariance file on row "
             << row_num << " in " << file_name << ": Number of markers ("
             << markers.size() << ") does not match the number of Covariance "
             << "Matrices (" << values.size() << "). Aborting.\n";
    return false;
  }
  // RareMetalWorker lists neighbours in increasing order; only a list that
  // is not needs a search for repeats.
  bool increasing = true;
  const auto report_repeat = [&](size_t end) {
    if (increasing) return false;
    const size_t k = FirstRepeat(neighbours, end);
    if (k == end) return false;
    *failure << kCovError << "Neighbor on chr " << static_cast<int>(chr)
             << " with position " << neighbours[k].first
             << " was found as the " << k + 1 << "th item on line " << row_num
             << ", but it also appeared "
             << "earlier. Aborting.\n";
    return true;
  };
  for (size_t k = 0; k < markers.size(); ++k) {
    uint64_t position = 0;
    if (!StringUtils::Stoi(markers[k], &position)) {
      if (!report_repeat(k)) {
        *failure << kCovError << "Unable to parse "
                 << "Marker " << k + 1 << " on line " << row_num
                 << " as an integer position"
                 << ": " << markers[k] << ". Aborting.\n";
      }
      return false;
    }
    double covariance = 0.0;
    if (!StringUtils::Stod(values[k], &covariance)) {
      if (!report_repeat(k)) {
        *failure << kCovError << "Unable to parse "
                 << "Covariance " << k + 1 << " on line " << row_num
                 << " as a double value"
                 << ": " << values[k] << ". Aborting.\n";
      }
      return false;
    }
    if (!neighbours.empty() && position <= neighbours.back().first) {
      increasing = false;
    }
    neighbours.emplace_back(position, covariance);
  }
  if (report_repeat(neighbours.size())) return false;
  if (!increasing) std::sort(neighbours.begin(), neighbours.end());
  if (text.dropped != nullptr && !text.dropped->empty()) {
    LeaveOutDropped(chr, *text.dropped, &neighbours);
  }
  if (text.mates != nullptr) {
    text.mates->KeepSelfAndMates(Position{chr, text.pos}, &neighbours);
  }
  const Position position{chr, text.pos};
  if (text.spill != nullptr && text.spill->Takes(position)) {
    text.spill->Add(position, neighbours);
    row->clear();
    const double* self = FindNeighbour(position, neighbours, position);
    if (self != nullptr) row->emplace_back(text.pos, *self);
    return true;
  }
  // A copy of exactly the row's size; the scratch keeps its capacity.
  *row = neighbours;
  return true;
}

// What the rows of one covariance file are added to.
struct CovarianceRowSink {
  const std::string* file_name = nullptr;
  bool rvtests = false;
  const std::set<Position>* dropped = nullptr;  // may be null
  const GeneMates* mates = nullptr;             // may be null
  WindowRowSpill* spill = nullptr;              // may be null
  WindowCovarianceMap* window_covariances = nullptr;
  std::ostringstream* failure = nullptr;
};

// Adds data row `row_num` (cells in CovCell order) to the sink's map,
// unless it is on another sequence or the row of a dropped variant. On a
// fault writes its message to the sink's failure and returns false.
bool TakeCovarianceRow(const CovarianceRowSink& sink, size_t row_num,
                       const std::vector<GenericDataHolder>& row,
                       RowScratch* scratch) {
  Position current;
  if (!VcfUtils::ParseChromosomeOrNumber(row[kChrom].text_value,
                                         &current.chr)) {
    // The score file lists such variants as dropped.
    if (VcfUtils::IsOtherContig(row[kChrom].text_value)) return true;
    *sink.failure << kCovError << "Unable to parse "
                  << "data row " << row_num << " in " << *sink.file_name
                  << ": Unrecognized chromosome '" << row[kChrom].text_value
                  << "'. Aborting.\n";
    return false;
  }
  current.pos = row[kCurrentPos].uint64_value;
  if (sink.dropped != nullptr && sink.dropped->count(current) > 0) {
    return true;
  }
  WindowCovarianceMap& windows = *sink.window_covariances;
  auto slot = windows.lower_bound(current);
  if (slot != windows.end() && slot->first == current) {
    *sink.failure
        << "ERROR in getting info from RareMetal Covariance file on row "
        << row_num << " in " << *sink.file_name << ": Already have seen "
        << "Chromosome " << row[kChrom].text_value << " and position "
        << current.pos << " on a previous line. Aborting.\n";
    return false;
  }
  slot = windows.emplace_hint(slot, current, WindowRow());
  WindowRowText text;
  text.row_num = row_num;
  text.chr = current.chr;
  text.pos = current.pos;
  text.marker_list = row[kMarkers].text_value;
  text.covariance_list = row[kCovariances].text_value;
  if (sink.rvtests) {
    text.covariance_list = FirstOfColonList(text.covariance_list);
  }
  text.dropped = sink.dropped;
  text.mates = sink.mates;
  text.spill = sink.spill;
  return ParseWindowRow(*sink.file_name, text, scratch, &slot->second,
                        sink.failure);
}

// The table of `cov_file`, its columns found by name, and whether rvtests
// wrote it. Prints one ERROR line and fails when its column header lacks a
// column; a file that cannot be opened or read is left to the table reader.
bool CovarianceTable(const FileInfo& cov_file,
                     file_reader_utils::TableLayout* table, bool* rvtests) {
  table->failure_heading = std::string(kCovError) +
                           "Unable to read covariance file '" + cov_file.name +
                           "'. Aborted with error:\n";
  // The table reader names the line where damaged data fails.
  TextInput input;
  RareMetalFileHead head;
  const auto any_comment = [](const std::string&) { return true; };
  if (input.Open(cov_file.name) &&
      ScanRareMetalFileHead(cov_file, &input, any_comment, &head) !=
          HeadScan::kRead) {
    head = RareMetalFileHead();
  }
  *rvtests = head.rvtests;
  return RareMetalTableLayout(cov_file, head, CovarianceColumns(), kCovError,
                              table);
}

}  // namespace

const double* FindNeighbour(const Position& row_position, const WindowRow& row,
                            const Position& neighbour) {
  if (neighbour.chr != row_position.chr) return nullptr;
  const auto found = std::lower_bound(
      row.begin(), row.end(), neighbour.pos,
      [](const std::pair<uint64_t, double>& entry, uint64_t pos) {
        return entry.first < pos;
      });
  if (found == row.end() || found->first != neighbour.pos) return nullptr;
  return &found->second;
}

GeneMates::GeneMates(const GeneMap& genes) {
  size_t total = 0;
  for (const auto& gene : genes) total += gene.second.size();
  // Indices fit in 32 bits: a group file of 2^32 entries could not be held
  // in memory anyway.
  members_.reserve(total);
  gene_starts_.reserve(genes.size() + 1);
  for (const auto& gene : genes) {
    gene_starts_.push_back(static_cast<uint32_t>(members_.size()));
    const auto first =
        members_.insert(members_.end(), gene.second.begin(), gene.second.end());
    std::sort(first, members_.end());
    members_.erase(std::unique(first, members_.end()), members_.end());
  }
  gene_starts_.push_back(static_cast<uint32_t>(members_.size()));
  by_position_.resize(members_.size());
  std::iota(by_position_.begin(), by_position_.end(), 0);
  std::sort(
      by_position_.begin(), by_position_.end(),
      [this](uint32_t a, uint32_t b) { return members_[a] < members_[b]; });
}

void GeneMates::KeepSelfAndMates(const Position& row,
                                 WindowRow* neighbours) const {
  if (neighbours->empty()) return;
  // For each gene that lists the row's variant, its positions from the
  // row's first neighbour on; walked along with the neighbours, which are
  // in the same order.
  std::vector<std::pair<const Position*, const Position*>> genes;
  const auto first = std::lower_bound(
      by_position_.begin(), by_position_.end(), row,
      [this](uint32_t k, const Position& p) { return members_[k] < p; });
  const auto last = std::upper_bound(
      first, by_position_.end(), row,
      [this](const Position& p, uint32_t k) { return p < members_[k]; });
  const Position start{row.chr, neighbours->front().first};
  for (auto slot = first; slot != last; ++slot) {
    const size_t gene = static_cast<size_t>(
        std::upper_bound(gene_starts_.begin(), gene_starts_.end(), *slot) -
        gene_starts_.begin() - 1);
    const Position* end = members_.data() + gene_starts_[gene + 1];
    genes.emplace_back(
        std::lower_bound(members_.data() + gene_starts_[gene], end, start),
        end);
  }
  size_t kept = 0;
  for (const auto& entry : *neighbours) {
    const Position at{row.chr, entry.first};
    bool keep = at == row;
    for (auto& [next, end] : genes) {
      while (next != end && *next < at) ++next;
      keep = keep || (next != end && *next == at);
    }
    if (keep) (*neighbours)[kept++] = entry;
  }
  neighbours->resize(kept);
}

bool GetInfoFromRareMetalCovarianceFile(
    const FileInfo& cov_file, WindowCovarianceMap* window_covariances,
    const std::set<Position>* dropped_positions, const GeneMates* mates,
    WindowRowSpill* spill) {
  file_reader_utils::TableLayout table;
  bool rvtests = false;
  if (!CovarianceTable(cov_file, &table, &rvtests)) return false;
  // Rows are parsed as they are read, so only the map stays in memory. The
  // first faulty row's message waits until the whole file has read: a
  // malformed line anywhere in the file is reported instead.
  std::ostringstream failure;
  CovarianceRowSink sink;
  sink.file_name = &cov_file.name;
  sink.rvtests = rvtests;
  sink.dropped = dropped_positions;
  sink.mates = mates;
  sink.spill = spill;
  sink.window_covariances = window_covariances;
  sink.failure = &failure;
  size_t row_num = 0;
  RowScratch scratch;
  const auto handle_row = [&](std::vector<GenericDataHolder>& row) {
    return TakeCovarianceRow(sink, ++row_num, row, &scratch);
  };
  return CsvUtils::ReadCsvRowsHoldingFaults(table, handle_row, failure);
}

bool WindowRowSpill::Takes(const Position& position) const {
  return !std::binary_search(shared_.begin(), shared_.end(), position);
}

void WindowRowSpill::Add(const Position& position,
                         const WindowRow& neighbours) {
  places_.push_back({position, file_.size(), neighbours.size()});
  for (const auto& [pos, covariance] : neighbours) {
    double bits = 0.0;
    static_assert(sizeof(bits) == sizeof(pos), "a position fills a value");
    std::memcpy(&bits, &pos, sizeof(bits));
    file_.Append(bits);
    file_.Append(covariance);
  }
}

bool WindowRowSpill::Finish(std::string* error) {
  // Rows come in file order; several files may each start anywhere.
  std::sort(places_.begin(), places_.end(), [](const Place& a, const Place& b) {
    return a.position < b.position;
  });
  if (file_.Flush()) return true;
  *error = file_.error();
  return false;
}

bool WindowRowSpill::Read(const Position& position, WindowRow* neighbours,
                          std::string* error) const {
  neighbours->clear();
  const auto place = std::lower_bound(
      places_.begin(), places_.end(), position,
      [](const Place& a, const Position& p) { return a.position < p; });
  if (place == places_.end() || place->position != position) return true;
  std::vector<double> values;
  if (!file_.Read(place->first, 2 * place->count, &values, error)) {
    return false;
  }
  neighbours->reserve(place->count);
  for (size_t k = 0; k < place->count; ++k) {
    uint64_t pos = 0;
    std::memcpy(&pos, &values[2 * k], sizeof(pos));
    neighbours->emplace_back(pos, values[2 * k + 1]);
  }
  return true;
}

}  // namespace corvane
