#include "formats/metaskat/mssd_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "core/byte_order.h"
#include "core/executor.h"
#include "core/string_utils.h"
#include "formats/metaskat/crc32.h"
#include "formats/metaskat/mssd_format.h"

namespace corvane {

namespace {

// One gene block as the .MInfo rows name it, with the bytes the file holds
// for it: all of the block, or fewer when the file ends first.
struct MssdUnit {
  const std::string* gene = nullptr;
  const std::vector<Position>* positions = nullptr;
  const std::vector<uint64_t>* dropped_rows = nullptr;
  uint64_t group_number = 0;  // the .MInfo row, in (position, gene) order
  uint64_t offset = 0;
  std::vector<unsigned char> bytes;
};

// The variants of a block: those kept and those dropped.
uint64_t BlockVariants(const MssdUnit& unit) {
  return unit.positions->size() + unit.dropped_rows->size();
}

// A checked block: the gene's positions, the rows of its dropped variants
// and its bytes, whose cells hold the triangle row by row.
struct GeneTriangle {
  const std::vector<Position>* positions = nullptr;
  const std::vector<uint64_t>* dropped_rows = nullptr;
  std::vector<unsigned char> bytes;
};

// Reads up to `length` bytes at `offset` into `out` and returns how many
// were read; a short count means the file ended first.
uint64_t ReadAt(std::ifstream* input, uint64_t offset, uint64_t length,
                unsigned char* out) {
  input->clear();
  input->seekg(static_cast<std::streamoff>(offset), std::ios::beg);
  if (!*input) return 0;
  input->read(reinterpret_cast<char*>(out),
              static_cast<std::streamsize>(length));
  return static_cast<uint64_t>(input->gcount());
}

// The gene blocks the .MInfo rows name, one after another in row order
// (position, then gene). A gene is named once per variant; its block is the
// same at every row, so it is yielded at the first one only.
class MssdBlockSource {
 public:
  MssdBlockSource(std::ifstream* input, uint64_t file_size,
                  const GeneMap& genes, const StartPosMap& start_positions,
                  const DroppedRowsMap& dropped_rows)
      : input_(input),
        file_size_(file_size),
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
      // Rows come in position order, so most follow a row of the same gene
      // and block, which needs neither the search nor the set.
      if (previous_gene_ != nullptr && offset == previous_offset_ &&
          gene == *previous_gene_) {
        continue;
      }
      previous_gene_ = &gene;
      previous_offset_ = offset;
      const auto found = genes_.find(gene);
      const auto dropped = dropped_rows_.find(gene);
      unit->dropped_rows =
          dropped == dropped_rows_.end() ? &kNoRows : &dropped->second;
      if (!Admit(found, gene, unit->dropped_rows->size(), message)) {
        return Pull::kFailed;
      }
      if (!blocks_seen_.insert({&found->second, offset}).second) continue;
      unit->gene = &gene;
      unit->positions = &found->second;
      unit->group_number = group_number_;
      unit->offset = offset;
      ReadBlock(unit);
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

  // The block's bytes, never more than the file holds from its offset on.
  void ReadBlock(MssdUnit* unit) {
    const uint64_t size = MssdBlockSize(BlockVariants(*unit));
    uint64_t available = 0;
    if (unit->offset < file_size_) {
      available = std::min(size, file_size_ - unit->offset);
    }
    unit->bytes.resize(available);
    if (available == 0) return;
    unit->bytes.resize(
        ReadAt(input_, unit->offset, available, unit->bytes.data()));
  }

  std::ifstream* input_;
  const uint64_t file_size_;
  static inline const std::vector<uint64_t> kNoRows;
  const GeneMap& genes_;
  const DroppedRowsMap& dropped_rows_;
  StartPosMap::const_iterator next_;
  const StartPosMap::const_iterator end_;
  uint64_t group_number_ = 0;
  const std::string* previous_gene_ = nullptr;
  uint64_t previous_offset_ = 0;
  // Blocks are told apart by the gene's entry in the gene map and the
  // offset, which needs no copy of the name.
  std::set<std::pair<const std::vector<Position>*, uint64_t>> blocks_seen_;
};

// Checks one block against its checksum. A block cut short by the end of
// the file fails as a bad checksum, with what the file holds of the
// checksum and the checksum of the cells it holds. Takes the unit's bytes.
Outcome<GeneTriangle> CheckMssdBlock(MssdUnit& unit) {
  Outcome<GeneTriangle> outcome;
  const uint64_t n = BlockVariants(unit);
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
    out << "ERROR in parsing Mssd file: Failed CRC for gene '" << *unit.gene
        << "' at gene group number " << unit.group_number
        << ", which has start position " << unit.offset << " and num_snps "
        << n << ". First 4 bytes: " << stored
        << ", CRC of Covariance Matrix: " << computed << ". Aborting."
        << std::endl;
    outcome.ok = false;
    outcome.messages = out.str();
    return outcome;
  }
  outcome.value.positions = unit.positions;
  outcome.value.dropped_rows = unit.dropped_rows;
  outcome.value.bytes = std::move(bytes);
  return outcome;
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

// Decodes a checked block's cells into *covariances row by row, skipping
// the rows and columns of its dropped variants: a row's cells are read in
// runs between dropped columns, so a block with none is one run per row.
// Fails at the first pair already holding a different value, printing it;
// the cells before it stay.
bool InsertTriangle(const GeneTriangle& triangle, CovarianceMap* covariances) {
  const std::vector<Position>& positions = *triangle.positions;
  const std::vector<uint64_t>& dropped = *triangle.dropped_rows;
  const size_t kept = positions.size();
  const size_t n = kept + dropped.size();
  const unsigned char* cell = triangle.bytes.data() + kMssdChecksumBytes;
  auto next_drop = dropped.begin();
  for (size_t i = 0, a = 0; i < n; ++i) {
    if (next_drop != dropped.end() && *next_drop == i) {
      ++next_drop;
      cell += (n - i) * kMssdCellBytes;
      continue;
    }
    size_t j = i;
    size_t b = a;
    for (auto drop = next_drop;; ++drop) {
      const size_t run_end = drop == dropped.end() ? n : *drop;
      for (; j < run_end; ++j, ++b, cell += kMssdCellBytes) {
        if (!InsertCell(positions[a], positions[b], LoadLittleFloat(cell),
                        kept - a, covariances)) {
          return false;
        }
      }
      if (drop == dropped.end()) break;
      ++j;
      cell += kMssdCellBytes;
    }
    ++a;
  }
  return true;
}

}  // namespace

bool ParseMssdFile(const std::string& mssd_file, const GeneMap& genes,
                   const StartPosMap& start_positions,
                   const DroppedRowsMap& dropped_rows,
                   CovarianceMap* covariances) {
  std::ifstream input(mssd_file, std::ios::binary);
  if (!input.is_open()) {
    std::cout << "ERROR in parsing Mssd file: Unable to open file: "
              << mssd_file << ". Aborting." << std::endl;
    return false;
  }
  input.seekg(0, std::ios::end);
  const std::streamoff end = input.tellg();
  const uint64_t file_size = end > 0 ? static_cast<uint64_t>(end) : 0;

  MssdBlockSource source(&input, file_size, genes, start_positions,
                         dropped_rows);
  Executor executor;
  return executor.InOrder<MssdUnit, GeneTriangle>(
      [&](MssdUnit* unit, std::string* message) {
        return source.Next(unit, message);
      },
      CheckMssdBlock,
      [&](GeneTriangle&& triangle) {
        // A block that failed its checksum brings no cells.
        return triangle.positions == nullptr ||
               InsertTriangle(triangle, covariances);
      });
}

}  // namespace corvane
