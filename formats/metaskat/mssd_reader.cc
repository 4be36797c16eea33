#include "formats/metaskat/mssd_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "core/file_bytes.h"
#include "core/helper_thread.h"
#include "core/shared_runs.h"
#include "core/string_utils.h"
#include "formats/metaskat/crc32.h"

namespace corvane {

namespace {

uint32_t ReadLittleEndian32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) |
         (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) |
         (static_cast<uint32_t>(bytes[3]) << 24);
}

float FloatFromLittleEndian(const unsigned char* bytes) {
  const uint32_t bits = ReadLittleEndian32(bytes);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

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

// Bytes of a gene's triangle: n(n+1)/2 floats of 4 bytes.
uint64_t TriangleBytes(uint64_t n) { return 2 * n * (n + 1); }

// A gene's block of the file, within its bounds, with the gene's positions.
struct GeneBlock {
  const std::vector<Position>* positions;
  uint32_t checksum;           // as stored before the triangle
  const unsigned char* cells;  // the triangle, after the checksum
};

// A gene is named once per variant; its block is the same at every visit,
// so it is taken at the first one only. Blocks are told apart by the gene's
// entry in the gene map and the offset, which needs no copy of the name.
using BlocksSeen = std::set<std::pair<const std::vector<Position>*, uint64_t>>;

// Costs of checksumming the blocks: one item per block, its bytes.
std::vector<size_t> ChecksumCosts(const std::vector<GeneBlock>& blocks) {
  std::vector<size_t> costs;
  costs.reserve(blocks.size());
  for (const GeneBlock& block : blocks) {
    costs.push_back(TriangleBytes(block.positions->size()) + 1);
  }
  return costs;
}

// Whether every block's triangle matches its stored checksum; the blocks are
// shared between this thread and a helper.
bool ChecksumsMatch(const std::vector<GeneBlock>& blocks) {
  constexpr size_t kRunBytes = size_t{1} << 20;
  const std::vector<SharedRun> runs = ShareRuns(
      ChecksumCosts(blocks), kRunBytes, [&](size_t begin, size_t end, int) {
        for (size_t k = begin; k < end; ++k) {
          const GeneBlock& block = blocks[k];
          if (block.checksum !=
              Crc32Update(0xFFFFFFFFu, block.cells,
                          TriangleBytes(block.positions->size()))) {
            return false;
          }
        }
        return true;
      });
  return AllSucceeded(runs);
}

// The blocks of every gene in `start_positions` order, each once, from the
// file's bytes; false at the first gene that is unknown, too large or whose
// block is cut short or fails its checksum.
bool CheckBlocks(const FileBytes& file, const GeneMap& genes,
                 const StartPosMap& start_positions,
                 std::vector<GeneBlock>* blocks) {
  const uint64_t file_size = file.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  BlocksSeen blocks_seen;
  // Entries come in position order, so most follow an entry of the same
  // gene and block, which needs neither the search nor the set.
  const std::string* previous_gene = nullptr;
  uint64_t previous_offset = 0;
  for (const auto& entry : start_positions) {
    const std::string& gene = entry.first.second;
    const uint64_t offset = entry.second;
    if (previous_gene != nullptr && offset == previous_offset &&
        gene == *previous_gene) {
      continue;
    }
    previous_gene = &gene;
    previous_offset = offset;
    const auto found = genes.find(gene);
    if (found == genes.end()) return false;
    const uint64_t n = found->second.size();
    if (n * n > kMaxMatrixSize) return false;
    if (!blocks_seen.insert({&found->second, offset}).second) continue;
    const uint64_t matrix_size = TriangleBytes(n);
    if (offset > file_size || file_size - offset < 4 + matrix_size) {
      return false;
    }
    blocks->push_back({&found->second, ReadLittleEndian32(bytes + offset),
                       bytes + offset + 4});
  }
  return ChecksumsMatch(*blocks);
}

// The first position of the rows that go to the second thread: the middle
// of the rows' positions, weighted by what inserting them costs. Row i of a
// block of n positions holds n - i cells, and each row costs about as much
// as kRowCells cells besides. A block is weighed in runs of kRunRows rows,
// each at the position of its first row: weighing a whole block at its first
// position would put all of a gene of thousands of variants on one side.
Position SplitPosition(const std::vector<GeneBlock>& blocks) {
  constexpr uint64_t kRunRows = 64;
  constexpr uint64_t kRowCells = 16;
  std::vector<std::pair<Position, uint64_t>> weights;
  uint64_t total = 0;
  for (const GeneBlock& block : blocks) {
    const std::vector<Position>& positions = *block.positions;
    const uint64_t n = positions.size();
    for (uint64_t first = 0; first < n; first += kRunRows) {
      const uint64_t last = std::min(n, first + kRunRows);
      // Rows [first, last) hold (n - first) + ... + (n - last + 1) cells.
      const uint64_t cells = (last - first) * (2 * n - first - last + 1) / 2;
      const uint64_t weight = cells + kRowCells * (last - first);
      weights.emplace_back(positions[first], weight);
      total += weight;
    }
  }
  std::sort(weights.begin(), weights.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  uint64_t seen = 0;
  for (const auto& [position, cells] : weights) {
    seen += cells;
    if (2 * seen >= total) return position;
  }
  return Position();
}

// Inserts the cells of the rows whose position is below `split` (or, for
// the upper half, not below it), block after block; false at a pair already
// holding a different value.
bool InsertHalf(const std::vector<GeneBlock>& blocks, const Position& split,
                bool upper, CovarianceMap* covariances) {
  for (const GeneBlock& block : blocks) {
    const std::vector<Position>& positions = *block.positions;
    const uint64_t n = positions.size();
    const unsigned char* element = block.cells;
    for (uint64_t i = 0; i < n; element += 4 * (n - i), ++i) {
      if ((positions[i] < split) == upper) continue;
      const unsigned char* cell = element;
      for (uint64_t j = i; j < n; ++j, cell += 4) {
        const double value = FloatFromLittleEndian(cell);
        const auto stored =
            covariances->Insert(positions[i], positions[j], value, n - i);
        if (!stored.second && !math_utils::FloatEq(*stored.first, value)) {
          return false;
        }
      }
    }
  }
  return true;
}

// Maps the file, checks every block, then inserts the rows below the split
// position on this thread and the rest on a helper, each half block after
// block as a single pass would. Prints nothing; false on any failure.
bool ParseMssdFileOnTwoThreads(const std::string& mssd_file,
                               const GeneMap& genes,
                               const StartPosMap& start_positions,
                               CovarianceMap* covariances) {
  std::error_code error;
  if (std::filesystem::is_directory(mssd_file, error)) return false;
  const uintmax_t size = std::filesystem::file_size(mssd_file, error);
  if (error) return false;
  FileBytes file;
  if (!file.Load(mssd_file, size)) return false;
  std::vector<GeneBlock> blocks;
  if (!CheckBlocks(file, genes, start_positions, &blocks)) return false;
  const Position split = SplitPosition(blocks);
  CovarianceMap upper;
  bool upper_inserted = false;
  HelperThread helper;
  helper.Start([&] {
    upper_inserted = InsertHalf(blocks, split, /*upper=*/true, &upper);
  });
  const bool lower_inserted =
      InsertHalf(blocks, split, /*upper=*/false, covariances);
  helper.Wait();
  if (!lower_inserted || !upper_inserted) return false;
  covariances->TakeRows(&upper);
  return true;
}

// Reads the blocks one after the other, printing the first failure.
bool ParseMssdFileInOrder(const std::string& mssd_file, const GeneMap& genes,
                          const StartPosMap& start_positions,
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

  BlocksSeen blocks_seen;
  std::vector<unsigned char> matrix;
  uint64_t counter = 0;
  for (const auto& entry : start_positions) {
    ++counter;
    const std::string& gene = entry.first.second;
    const uint64_t offset = entry.second;
    const auto found = genes.find(gene);
    if (found == genes.end()) {
      std::cout << "ERROR in parsing Mssd file: Unable to find SNP positions "
                << "for gene '" << gene << ". Aborting." << std::endl;
      return false;
    }
    const std::vector<Position>& positions = found->second;
    const uint64_t n = positions.size();
    // Checked before any size derived from n is used.
    if (n * n > kMaxMatrixSize) {
      std::cout << "ERROR in parsing Mssd file: Unable to handle gene '" << gene
                << "', which has more than 5,000 SNPs (found " << n
                << " SNPs). Aborting." << std::endl;
      return false;
    }
    if (!blocks_seen.insert({&positions, offset}).second) continue;

    // The checksum, then the triangle.
    const uint64_t matrix_size = TriangleBytes(n);
    const bool block_fits =
        offset <= file_size && file_size - offset >= 4 + matrix_size;
    unsigned char checksum_bytes[4] = {0, 0, 0, 0};
    const uint64_t checksum_read =
        offset < file_size ? ReadAt(&input, offset, 4, checksum_bytes) : 0;
    // The buffer is sized from the gene, and never beyond what the file
    // still holds after the checksum.
    uint64_t matrix_available = 0;
    if (checksum_read == 4) {
      const uint64_t remaining = file_size - offset - 4;
      matrix_available = remaining < matrix_size ? remaining : matrix_size;
    }
    matrix.resize(matrix_available);
    const uint64_t matrix_read =
        matrix_available > 0
            ? ReadAt(&input, offset + 4, matrix_available, matrix.data())
            : 0;
    const uint32_t stored = ReadLittleEndian32(checksum_bytes);
    const uint32_t computed =
        Crc32Update(0xFFFFFFFFu, matrix.data(), matrix_read);
    // A block cut short by the end of the file fails as a bad checksum.
    if (!block_fits || matrix_read != matrix_size || stored != computed) {
      std::cout << "ERROR in parsing Mssd file: Failed CRC for gene '" << gene
                << "' at gene group number " << counter
                << ", which has start position " << offset << " and num_snps "
                << n << ". First 4 bytes: " << stored
                << ", CRC of Covariance Matrix: " << computed << ". Aborting."
                << std::endl;
      return false;
    }

    const unsigned char* element = matrix.data();
    for (uint64_t i = 0; i < n; ++i) {
      for (uint64_t j = i; j < n; ++j, element += 4) {
        const double value = FloatFromLittleEndian(element);
        const auto cell =
            covariances->Insert(positions[i], positions[j], value, n - i);
        if (!cell.second && !math_utils::FloatEq(*cell.first, value)) {
          std::cout << "ERROR in parsing Mssd file: Covariance for Positions "
                    << PrintPosition(positions[i]) << ", "
                    << PrintPosition(positions[j])
                    << " appears twice, with different values. Aborting."
                    << std::endl;
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

bool ParseMssdFile(const std::string& mssd_file, const GeneMap& genes,
                   const StartPosMap& start_positions,
                   CovarianceMap* covariances) {
  // The quiet pass on two threads serves a sound file; on any failure the
  // file is read again in order, which prints the failure a single pass
  // meets first and leaves what it added before it.
  if (covariances->empty()) {
    if (ParseMssdFileOnTwoThreads(mssd_file, genes, start_positions,
                                  covariances)) {
      return true;
    }
    *covariances = CovarianceMap();
  }
  return ParseMssdFileInOrder(mssd_file, genes, start_positions, covariances);
}

}  // namespace corvane
