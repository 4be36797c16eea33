// Reader of a RAREMETAL covariance file, as written by RareMetalWorker or by
// rvtests (--meta cov): per variant, its covariances with itself and with
// the variants that follow it inside a sliding window.

#ifndef CORVANE_FORMATS_RAREMETAL_RAREMETAL_COVARIANCE_READER_H_
#define CORVANE_FORMATS_RAREMETAL_RAREMETAL_COVARIANCE_READER_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/records.h"
#include "core/spill_file.h"

namespace corvane {

// The neighbours listed on one covariance-file row, all on the row's
// chromosome: (position, covariance as read, not rescaled), in increasing
// position order without repeats. A sorted vector takes 16 bytes per
// neighbour, where a map would take about 72; large studies list tens of
// millions of neighbours.
using WindowRow = std::vector<std::pair<uint64_t, double>>;

// The current position of each covariance-file row, to its neighbours.
using WindowCovarianceMap = std::map<Position, WindowRow>;

// The covariance of the neighbour at `neighbour` on `row` (the row of
// `row_position`), or nullptr when the row does not list it.
const double* FindNeighbour(const Position& row_position, const WindowRow& row,
                            const Position& neighbour);

// Which variants share a gene of a study's group file: the per-gene step
// looks up a window covariance only for a variant with itself or with a
// variant of one of its genes, so a row needs no other neighbours. Takes
// about 20 bytes per variant of each gene.
class GeneMates {
 public:
  explicit GeneMates(const GeneMap& genes);

  // Leaves in *neighbours (the list of the row at `row`, on its chromosome,
  // in increasing position order) the row's own entry and those of the
  // variants that some gene lists together with the row's variant.
  void KeepSelfAndMates(const Position& row, WindowRow* neighbours) const;

 private:
  // The genes' distinct positions, each gene's sorted, one gene after
  // another in name order.
  std::vector<Position> members_;
  // Where each gene's positions start in members_, then members_.size().
  std::vector<uint32_t> gene_starts_;
  // The indices into members_, in the order of the positions they hold.
  std::vector<uint32_t> by_position_;
};

// The window rows of a study read gene by gene, set aside in a temporary
// file as they are read: the rows of variants no two genes share (by
// `shared`, positions in increasing order) are read again when their gene
// is written, so the study keeps of them only their self-covariances. The
// rows of shared variants stay whole in memory, where the first pass needs
// their pairs.
class WindowRowSpill {
 public:
  explicit WindowRowSpill(std::vector<Position> shared)
      : shared_(std::move(shared)) {}

  const std::vector<Position>& shared() const { return shared_; }
  // Whether the row of `position` is set aside.
  bool Takes(const Position& position) const;
  // Sets the row of `position` aside.
  void Add(const Position& position, const WindowRow& neighbours);
  // Writes out what is set aside, after the last row. False, with *error
  // saying why, when the temporary file could not be written.
  bool Finish(std::string* error);
  // Sets *neighbours to the row of `position` as it was set aside, empty
  // when none was. False, with *error saying why, when the file cannot give
  // it back. Safe to call from several threads at once.
  bool Read(const Position& position, WindowRow* neighbours,
            std::string* error) const;

 private:
  // Where a row's neighbours are in the file: two values each, the
  // position's bits and the covariance.
  struct Place {
    Position position;
    uint64_t first;
    uint64_t count;
  };

  const std::vector<Position> shared_;
  SpillFile file_;
  std::vector<Place> places_;  // by position once Finish has run
};

// Adds one entry per data row of `cov_file` to *window_covariances. Cells
// are found by the names of the column header (CHROM, then RareMetalWorker's
// CURRENT_POS, MARKERS_IN_WINDOW and COV_MATRICES or rvtests' START_POS,
// MARKER_POS and COV), or in a file without one in the first four columns;
// of an rvtests COV cell, which for a binary trait goes on after a ':' with
// further matrices, the part before the first ':' is read. Rows on another
// sequence than 1-22, X and Y are skipped, as are the rows of
// `dropped_positions` (when given), which are also left out of every other
// row's lists. A repeated row, a repeated neighbour within a row, lists of
// different lengths or a value that does not parse fails: prints one ERROR
// line and returns false; entries added before the failure stay. A fault in
// a row is reported only when the whole file reads without a malformed
// line, whose message wins. With `mates` given, each row keeps, after it
// has been checked in full, only the entries GeneMates::KeepSelfAndMates
// keeps. With `spill` given, a row it takes goes there, and the entry keeps
// only the row's self-covariance.
bool GetInfoFromRareMetalCovarianceFile(
    const FileInfo& cov_file, WindowCovarianceMap* window_covariances,
    const std::set<Position>* dropped_positions = nullptr,
    const GeneMates* mates = nullptr, WindowRowSpill* spill = nullptr);

}  // namespace corvane

#endif  // CORVANE_FORMATS_RAREMETAL_RAREMETAL_COVARIANCE_READER_H_
