#include "formats/metaskat/mssd_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/byte_order.h"
#include "core/executor.h"
#include "core/recent_values.h"
#include "core/string_utils.h"
#include "formats/metaskat/crc32.h"
#include "formats/metaskat/mssd_format.h"

namespace corvane {

namespace {

// A .MSSD file open for reading blocks at given offsets, from any thread.
class MssdFile {
 public:
  explicit MssdFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat status;
    if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && status.st_size > 0) {
      size_ = static_cast<uint64_t>(status.st_size);
    }
  }
  ~MssdFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  MssdFile(const MssdFile&) = delete;
  MssdFile& operator=(const MssdFile&) = delete;

  bool is_open() const { return fd_ >= 0; }

  // The `length` bytes at `offset`, or fewer when the file ends first.
  std::vector<unsigned char> Read(uint64_t offset, uint64_t length) const {
    std::vector<unsigned char> bytes;
    if (offset >= size_) return bytes;
    bytes.resize(std::min(length, size_ - offset));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  const int fd_;
  uint64_t size_ = 0;
};

// Where one gene's block lies: what the .MInfo rows say of it.
struct MssdBlockPlace {
  const std::string* gene = nullptr;
  const std::vector<Position>* positions = nullptr;
  const std::vector<uint64_t>* dropped_rows = nullptr;
  uint64_t group_number = 0;  // the .MInfo row, in (position, gene) order
  uint64_t offset = 0;
};

// One gene block as the .MInfo rows name it, with the bytes the file holds
// for it: all of the block, or fewer when the file ends first.
struct MssdUnit {
  MssdBlockPlace place;
  std::vector<unsigned char> bytes;
};

// The variants of a block: those kept and those dropped.
uint64_t BlockVariants(const MssdBlockPlace& place) {
  return place.positions->size() + place.dropped_rows->size();
}

// A checked block: where it lies and its bytes, whose cells hold the
// triangle row by row.
struct GeneTriangle {
  MssdBlockPlace place;
  std::vector<unsigned char> bytes;
};

// Tells the .MInfo rows that name the same gene and block as the row
// before them. Rows come in position order, so most do, and need neither
// a search for their gene nor a look at the blocks already seen.
class RowRuns {
 public:
  bool Repeats(const std::string& gene, uint64_t offset) {
    if (gene_ != nullptr && offset == offset_ && gene == *gene_) return true;
    gene_ = &gene;
    offset_ = offset;
    return false;
  }

 private:
  const std::string* gene_ = nullptr;
  uint64_t offset_ = 0;
};

// The gene blocks the .MInfo rows name, one after another in row order
// (position, then gene). A gene is named once per variant; its block is the
// same at every row, so it is yielded at the first one only.
class MssdBlockSource {
 public:
  MssdBlockSource(const MssdFile& file, const GeneMap& genes,
                  const StartPosMap& start_positions,
                  const DroppedRowsMap& dropped_rows)
      : file_(file),
        genes_(genes),
        dropped_rows_(dropped_rows),
        next_(start_positions.begin()),
        end_(start_positions.end()) {}

  // Fills *unit with the next block not yet yielded and its bytes. Fails
  // with the ERROR line in *message at a row whose gene is unknown or above
  // 20,000 variants.
  Pull Next(MssdUnit* unit, std::string* message) {
    for (; next_ != end_; ++next_) {
      ++group_number_;
      const std::string& gene = next_->first.second;
      const uint64_t offset = next_->second;
      if (runs_.Repeats(gene, offset)) continue;
      const auto found = genes_.find(gene);
      const auto dropped = dropped_rows_.find(gene);
      MssdBlockPlace& place = unit->place;
      place.dropped_rows =
          dropped == dropped_rows_.end() ? &kNoRows : &dropped->second;
      if (!Admit(found, gene, place.dropped_rows->size(), message)) {
        return Pull::kFailed;
      }
      if (!blocks_seen_.insert({&found->second, offset}).second) continue;
      place.gene = &gene;
      place.positions = &found->second;
      place.group_number = group_number_;
      place.offset = offset;
      unit->bytes = file_.Read(offset, MssdBlockSize(BlockVariants(place)));
      ++next_;
      return Pull::kUnit;
    }
    return Pull::kEnd;
  }

 private:
  // Whether the row's gene is known and its block, with `num_dropped`
  // variants besides those kept, small enough to read; the ERROR line goes
  // to *message otherwise.
  bool Admit(GeneMap::const_iterator found, const std::string& gene,
             size_t num_dropped, std::string* message) const {
    std::ostringstream out;
    if (found == genes_.end()) {
      out << "ERROR in parsing Mssd file: Unable to find SNP positions "
          << "for gene '" << gene << ". Aborting." << std::endl;
    } else if (found->second.size() + num_dropped > kMaxMssdGeneVariants) {
      // Checked before any size derived from n is used.
      out << "ERROR in parsing Mssd file: Unable to handle gene '" << gene
          << "', which has more than 20,000 SNPs (found "
          << found->second.size() + num_dropped << " SNPs). Aborting."
          << std::endl;
    } else {
      return true;
    }
    *message = out.str();
    return false;
  }

  const MssdFile& file_;
  static inline const std::vector<uint64_t> kNoRows;
  const GeneMap& genes_;
  const DroppedRowsMap& dropped_rows_;
  StartPosMap::const_iterator next_;
  const StartPosMap::const_iterator end_;
  uint64_t group_number_ = 0;
  RowRuns runs_;
  // Blocks are told apart by the gene's entry in the gene map and the
  // offset, which needs no copy of the name.
  std::set<std::pair<const std::vector<Position>*, uint64_t>> blocks_seen_;
};

// Checks one block against its checksum. A block cut short by the end of
// the file fails as a bad checksum, with what the file holds of the
// checksum and the checksum of the cells it holds. Takes the unit's bytes.
Outcome<GeneTriangle> CheckMssdBlock(MssdUnit& unit) {
  Outcome<GeneTriangle> outcome;
  const MssdBlockPlace& place = unit.place;
  const uint64_t n = BlockVariants(place);
  std::vector<unsigned char> bytes = std::move(unit.bytes);
  unsigned char checksum_bytes[kMssdChecksumBytes] = {0, 0, 0, 0};
  if (!bytes.empty()) {
    std::memcpy(checksum_bytes, bytes.data(),
                std::min<size_t>(bytes.size(), kMssdChecksumBytes));
  }
  const uint32_t stored = LoadLittle32(checksum_bytes);
  uint32_t computed = kMssdCrcInitial;
  if (bytes.size() > kMssdChecksumBytes) {
    computed = MssdChecksum(bytes.data() + kMssdChecksumBytes,
                            bytes.size() - kMssdChecksumBytes);
  }
  if (bytes.size() != MssdBlockSize(n) || stored != computed) {
    std::ostringstream out;
    out << "ERROR in parsing Mssd file: Failed CRC for gene '" << *place.gene
        << "' at gene group number " << place.group_number
        << ", which has start position " << place.offset << " and num_snps "
        << n << ". First 4 bytes: " << stored
        << ", CRC of Covariance Matrix: " << computed << ". Aborting."
        << std::endl;
    outcome.ok = false;
    outcome.messages = out.str();
    return outcome;
  }
  outcome.value.place = place;
  outcome.value.bytes = std::move(bytes);
  return outcome;
}

// Calls cell(a, b, value, row_cells) for every cell of a checked block
// between kept variants, a and b their indices in the gene's list and
// row_cells the cells of a's row, row by row, skipping the rows and columns
// of its dropped variants: a row's cells are read in runs between dropped
// columns, so a block with none is one run per row. Stops, returning
// false, when cell does.
template <typename Cell>
bool ForEachCell(const MssdBlockPlace& place,
                 const std::vector<unsigned char>& block, Cell cell) {
  const std::vector<uint64_t>& dropped = *place.dropped_rows;
  const size_t kept = place.positions->size();
  const size_t n = kept + dropped.size();
  const unsigned char* bytes = block.data() + kMssdChecksumBytes;
  auto next_drop = dropped.begin();
  for (size_t i = 0, a = 0; i < n; ++i) {
    if (next_drop != dropped.end() && *next_drop == i) {
      ++next_drop;
      bytes += (n - i) * kMssdCellBytes;
      continue;
    }
    size_t j = i;
    size_t b = a;
    for (auto drop = next_drop;; ++drop) {
      const size_t run_end = drop == dropped.end() ? n : *drop;
      for (; j < run_end; ++j, ++b, bytes += kMssdCellBytes) {
        if (!cell(a, b, LoadLittleFloat(bytes), kept - a)) return false;
      }
      if (drop == dropped.end()) break;
      ++j;
      bytes += kMssdCellBytes;
    }
    ++a;
  }
  return true;
}

template <typename Cell>
bool ForEachCell(const GeneTriangle& triangle, Cell cell) {
  return ForEachCell(triangle.place, triangle.bytes, cell);
}

// Stores the cell `value` of the kept variants a and b, `expected_cells`
// being the cells of a's row. Fails, printing the pair, when it already
// holds a different value.
inline bool InsertCell(const Position& a, const Position& b, double value,
                       size_t expected_cells, CovarianceMap* covariances) {
  const auto stored = covariances->Insert(a, b, value, expected_cells);
  if (stored.second || math_utils::FloatEq(*stored.first, value)) return true;
  std::cout << "ERROR in parsing Mssd file: Covariance for Positions "
            << PrintPosition(a) << ", " << PrintPosition(b)
            << " appears twice, with different values. Aborting." << std::endl;
  return false;
}

// Decodes a checked block's cells into *covariances. Fails at the first
// pair already holding a different value, printing it; the cells before it
// stay.
bool InsertTriangle(const GeneTriangle& triangle, CovarianceMap* covariances) {
  const std::vector<Position>& positions = *triangle.place.positions;
  return ForEachCell(triangle,
                     [&](size_t a, size_t b, double value, size_t row_cells) {
                       return InsertCell(positions[a], positions[b], value,
                                         row_cells, covariances);
                     });
}

// The positions that lie in more than one of the blocks `start_positions`
// names, in increasing order: only their pairs can be stored by two blocks.
std::vector<Position> PositionsInSeveralBlocks(
    const GeneMap& genes, const StartPosMap& start_positions) {
  std::set<std::pair<const std::vector<Position>*, uint64_t>> blocks;
  RowRuns runs;
  for (const auto& [row, offset] : start_positions) {
    if (runs.Repeats(row.second, offset)) continue;
    const auto found = genes.find(row.second);
    if (found != genes.end()) blocks.insert({&found->second, offset});
  }
  std::vector<Position> all;
  for (const auto& block : blocks) {
    all.insert(all.end(), block.first->begin(), block.first->end());
  }
  return RepeatedPositions(std::move(all));
}

// Reads each gene's pairs again from its blocks, after a first pass over
// the whole file has checked every block and kept the pairs of positions
// that lie in several blocks (`shared_cells`): a pair of a gene with a
// position in no other block can come from the gene's own blocks only,
// and the others come from `shared_cells` with the value the whole-file
// read would keep, the first one read.
class MssdGeneCovariances : public BlockCovarianceSource<MssdBlockPlace> {
 public:
  MssdGeneCovariances(const std::string& mssd_file,
                      const DroppedRowsMap& dropped_rows,
                      std::vector<Position> shared,
                      const CovarianceMap& shared_cells)
      : BlockCovarianceSource(std::move(shared), shared_cells),
        file_(mssd_file),
        dropped_rows_(dropped_rows) {}

  // Notes a checked block of the first pass, in file-row order.
  void NoteBlock(const MssdBlockPlace& place) {
    MssdBlockPlace kept = place;
    kept.gene = nullptr;
    kept.dropped_rows = nullptr;  // looked up again in this object's copy
    AddBlock(*place.gene, kept);
  }

 private:
  // A gene of one block has all its pairs in that block, once each: those
  // with a variant in no other block have the block's value, and those of
  // two variants in several blocks the value the first pass kept.
  bool LoadMatrix(const std::string& gene,
                  const std::vector<Position>& positions,
                  std::shared_ptr<const double[]>* matrix,
                  std::string* message) const override {
    matrix->reset();
    const std::vector<MssdBlockPlace>* blocks = BlocksOf(gene);
    if (blocks == nullptr || blocks->size() != 1) return true;
    MssdBlockPlace place;
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    if (!ReadBlock(gene, positions, blocks->front(), false, &place, &bytes,
                   message)) {
      return false;
    }
    const size_t n = positions.size();
    std::shared_ptr<double[]> values(new double[n * n]);
    ForEachCell(place, *bytes, [&](size_t a, size_t b, double value, size_t) {
      values[a * n + b] = value;
      values[b * n + a] = value;
      return true;
    });
    if (SetSharedPairs(positions, SharedFlags(positions), values.get())) {
      *matrix = std::move(values);
    }
    return true;
  }

  // Inserts the wanted cells of one of the gene's blocks that have a
  // position in no other block.
  bool LoadOwnCells(const GeneLoad& load, const MssdBlockPlace& block,
                    CovarianceMap* map, std::string* message) const override {
    const std::vector<Position>& positions = *load.positions;
    const std::vector<char>& shared = *load.shared;
    const PairFilter& filter = *load.filter;
    // A load of some rows only, by a writer that goes by position, comes
    // for a large gene once per run of its rows: its block is checked once.
    const bool some_rows = std::find(filter.rows.begin(), filter.rows.end(),
                                     0) != filter.rows.end();
    MssdBlockPlace place;
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    if (!ReadBlock(*load.gene, positions, block, some_rows, &place, &bytes,
                   message)) {
      return false;
    }
    return ForEachCell(place, *bytes,
                       [&](size_t a, size_t b, double value, size_t row_cells) {
                         if ((!shared[a] || !shared[b]) && filter.Wants(a, b)) {
                           map->Insert(positions[a], positions[b], value,
                                       row_cells);
                         }
                         return true;
                       });
  }

  // Reads one of the gene's blocks again and checks it, setting *place to
  // where it lies, for ForEachCell. Fails, as the first pass would, when
  // the block no longer passes its checksum. With `keep`, the checked block
  // is kept among the recent ones, and taken from them when there.
  bool ReadBlock(const std::string& gene,
                 const std::vector<Position>& positions,
                 const MssdBlockPlace& block, bool keep, MssdBlockPlace* place,
                 std::shared_ptr<const std::vector<unsigned char>>* bytes,
                 std::string* message) const {
    *place = block;
    place->gene = &gene;
    place->positions = &positions;
    const auto dropped = dropped_rows_.find(gene);
    place->dropped_rows =
        dropped == dropped_rows_.end() ? &kNoRows : &dropped->second;
    if (keep) {
      *bytes = checked_.Find({block.offset, gene});
      if (*bytes != nullptr) return true;
    }
    MssdUnit unit;
    unit.place = *place;
    unit.bytes =
        file_.Read(block.offset, MssdBlockSize(BlockVariants(unit.place)));
    Outcome<GeneTriangle> checked = CheckMssdBlock(unit);
    if (!checked.ok) {
      *message = checked.messages;
      return false;
    }
    *bytes = std::make_shared<const std::vector<unsigned char>>(
        std::move(checked.value.bytes));
    if (keep) checked_.Add({block.offset, gene}, *bytes, (*bytes)->size());
    return true;
  }

  // A gene of about 4,000 variants; a run of rows spans few genes.
  static constexpr size_t kMaxCheckedBytes = size_t{32} << 20;
  static constexpr size_t kMaxCheckedBlocks = 4;

  static inline const std::vector<uint64_t> kNoRows;
  MssdFile file_;
  const DroppedRowsMap dropped_rows_;
  // The blocks of the last few loads of some rows, checked, by offset and
  // gene.
  mutable RecentValues<std::pair<uint64_t, std::string>,
                       std::vector<unsigned char>>
      checked_{kMaxCheckedBlocks, kMaxCheckedBytes};
};

// Reads and checks every block the .MInfo rows name, in row order, and
// hands each checked block to `consume`; prints the first failure.
template <typename Consume>
bool ReadMssdBlocks(const MssdFile& file, const std::string& mssd_file,
                    const GeneMap& genes, const StartPosMap& start_positions,
                    const DroppedRowsMap& dropped_rows, Consume consume) {
  if (!file.is_open()) {
    std::cout << "ERROR in parsing Mssd file: Unable to open file: "
              << mssd_file << ". Aborting." << std::endl;
    return false;
  }
  MssdBlockSource source(file, genes, start_positions, dropped_rows);
  Executor executor;
  return executor.InOrder<MssdUnit, GeneTriangle>(
      [&](MssdUnit* unit, std::string* message) {
        return source.Next(unit, message);
      },
      CheckMssdBlock,
      [&](GeneTriangle&& triangle) {
        // A block that failed its checksum brings no cells.
        return triangle.place.positions == nullptr || consume(triangle);
      });
}

}  // namespace

bool ParseMssdFile(const std::string& mssd_file, const GeneMap& genes,
                   const StartPosMap& start_positions,
                   const DroppedRowsMap& dropped_rows,
                   CovarianceMap* covariances) {
  const MssdFile file(mssd_file);
  return ReadMssdBlocks(file, mssd_file, genes, start_positions, dropped_rows,
                        [&](const GeneTriangle& triangle) {
                          return InsertTriangle(triangle, covariances);
                        });
}

bool ParseMssdFileByGene(const std::string& mssd_file, const GeneMap& genes,
                         const StartPosMap& start_positions,
                         const DroppedRowsMap& dropped_rows,
                         CovarianceMap* shared_cells,
                         std::unique_ptr<GeneCovarianceSource>* source) {
  auto by_gene = std::make_unique<MssdGeneCovariances>(
      mssd_file, dropped_rows, PositionsInSeveralBlocks(genes, start_positions),
      *shared_cells);
  const MssdFile file(mssd_file);
  const bool read = ReadMssdBlocks(
      file, mssd_file, genes, start_positions, dropped_rows,
      [&](const GeneTriangle& triangle) {
        by_gene->NoteBlock(triangle.place);
        const std::vector<Position>& positions = *triangle.place.positions;
        const std::vector<char> flags = by_gene->SharedFlags(positions);
        return ForEachCell(triangle, [&](size_t a, size_t b, double value,
                                         size_t) {
          return !flags[a] || !flags[b] ||
                 InsertCell(positions[a], positions[b], value, 0, shared_cells);
        });
      });
  if (!read) return false;
  *source = std::move(by_gene);
  return true;
}

}  // namespace corvane
