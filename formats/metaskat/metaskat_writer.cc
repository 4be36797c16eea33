#include "formats/metaskat/metaskat_writer.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "core/background_writer.h"
#include "core/format_defaults.h"
#include "core/gene_covariances.h"
#include "core/number_format.h"
#include "core/shared_runs.h"
#include "formats/metaskat/crc32.h"
#include "formats/metaskat/minfo_reader.h"

namespace corvane {

namespace {

using string_utils::AppendDouble;
using string_utils::AppendUint;

// The leading byte of every .MSSD file; the first block follows it.
constexpr unsigned char kMssdLeadingByte = 0x11;
constexpr uint64_t kFirstBlockOffset = 1;

// Bytes of the block of a gene with n variants: the checksum and n(n+1)/2
// floats. 64-bit so that large genes and files beyond 2 GiB are right.
uint64_t BlockSize(uint64_t n) { return 4 + 2 * n * (n + 1); }

void PrintOpenError(const std::string& path) {
  std::cout << "ERROR in trying to write file '" << path
            << "': Unable to open file. Make sure directory exists."
            << std::endl;
}

void PrintWriteError(const std::string& path) {
  std::cout << "ERROR in trying to write file '" << path
            << "': Unable to write to file. Aborting." << std::endl;
}

void PutLittleEndian32(uint32_t value, unsigned char* out) {
  out[0] = static_cast<unsigned char>(value & 0xFF);
  out[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
  out[2] = static_cast<unsigned char>((value >> 16) & 0xFF);
  out[3] = static_cast<unsigned char>((value >> 24) & 0xFF);
}

// Closes a stream that has been written and reports whether every byte
// reached the file.
bool CloseWritten(std::ofstream* output, const std::string& path) {
  if (*output) output->flush();
  const bool written = static_cast<bool>(*output);
  output->close();
  if (!written || output->fail()) {
    PrintWriteError(path);
    return false;
  }
  return true;
}

}  // namespace

bool FilterFlaggedSnpPositions(const std::vector<Position>& positions,
                               const std::set<Position>& snps_to_skip,
                               std::vector<Position>* kept) {
  if (kept == nullptr) return false;
  for (const Position& position : positions) {
    if (snps_to_skip.count(position) == 0) kept->push_back(position);
  }
  return true;
}

bool WriteMInfoFile(int num_samples, int /*num_snps*/, const double& rescale,
                    const std::set<Position>& snps_to_skip,
                    const GeneMap& genes, const SnpInfoMap& snp_info,
                    const std::string& minfo_file) {
  std::ofstream output(minfo_file, std::ios::out | std::ios::trunc);
  if (!output.is_open()) {
    PrintOpenError(minfo_file);
    return false;
  }

  // The header counts what the rows below hold: a reader checks them
  // against the rows.
  uint64_t num_genes_written = 0;
  uint64_t num_rows = 0;
  std::set<Position> distinct_positions;
  for (const auto& gene : genes) {
    std::vector<Position> kept;
    FilterFlaggedSnpPositions(gene.second, snps_to_skip, &kept);
    if (kept.empty()) continue;
    ++num_genes_written;
    num_rows += kept.size();
    distinct_positions.insert(kept.begin(), kept.end());
  }

  const std::string sep = kMInfoDefaultDelimiter;
  output << kMInfoNumSamplesAllPrefix << num_samples << "\n"
         << kMInfoNumSamplesPrefix << num_samples << "\n"
         << kMInfoNumGenesPrefix << num_genes_written << "\n"
         << kMInfoNumSnpsPrefix << num_rows << "\n"
         << kMInfoNumUniqueSnpsPrefix << distinct_positions.size() << "\n"
         << kMInfoHeaderSetId << sep << kMInfoHeaderSetIdNumeric << sep
         << kMInfoHeaderSnpId << sep << kMInfoHeaderScore << sep
         << kMInfoHeaderMaf << sep << kMInfoHeaderMissingRate << sep
         << kMInfoHeaderMajorAllele << sep << kMInfoHeaderMinorAllele << sep
         << kMInfoHeaderPass << sep << kMInfoHeaderStartPos << sep
         << kMInfoHeaderStartPosPermu << "\n";

  uint64_t gene_number = 1;
  uint64_t offset = kFirstBlockOffset;
  std::string row;
  for (const auto& gene : genes) {
    std::vector<Position> kept;
    FilterFlaggedSnpPositions(gene.second, snps_to_skip, &kept);
    if (kept.empty()) continue;
    for (size_t i = 0; i < kept.size(); ++i) {
      const auto found = snp_info.find(kept[i]);
      if (found == snp_info.end()) {
        std::cout << "ERROR in writing MInfo file: For SNP number " << i + 1
                  << " on gene '" << gene.first << "', unable to find any "
                  << "information for this SNP. Aborting." << std::endl;
        return false;
      }
      const SnpInfo& info = found->second;
      row.assign(gene.first).append(sep);
      AppendUint(gene_number, &row);
      row.append(sep).append(PrintPosition(kept[i])).append(sep);
      AppendDouble(info.score / rescale, &row);
      row.append(sep);
      AppendDouble(info.maf, &row);
      row.append(sep);
      if (info.missing_rate >= 0.0) {
        AppendDouble(info.missing_rate, &row);
      } else if (info.n_obs >= 0) {
        AppendDouble(1.0 - static_cast<double>(info.n_obs) /
                               static_cast<double>(num_samples),
                     &row);
      } else {
        row.push_back('0');
      }
      row.append(sep).append(info.major_allele).append(sep);
      row.append(info.minor_allele).append(sep).append("PASS").append(sep);
      AppendUint(offset, &row);
      row.append(sep).append("0\n");
      output.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    if (!output) {
      PrintWriteError(minfo_file);
      return false;
    }
    offset += BlockSize(kept.size());
    ++gene_number;
  }
  return CloseWritten(&output, minfo_file);
}

bool WriteMInfoFile(int num_samples, int num_snps, const double& rescale,
                    const GeneMap& genes, const SnpInfoMap& snp_info,
                    const std::string& minfo_file) {
  return WriteMInfoFile(num_samples, num_snps, rescale, std::set<Position>(),
                        genes, snp_info, minfo_file);
}

namespace {

// Genes' blocks are filled in runs of about this many cells, shared by two
// threads.
constexpr size_t kRunCells = size_t{1} << 16;

// Fills the block of the gene of positions `kept` at `out`: the checksum,
// then the triangle of covariances over rescale_squared as floats, a pair
// with no covariance as 0. False at the first pair (in row order) stored both
// ways with different values, whose indices go to *bad_i and *bad_j.
bool FillBlock(const std::vector<Position>& kept,
               const CovarianceMap& covariances, double rescale_squared,
               unsigned char* out, size_t* bad_i, size_t* bad_j) {
  const uint64_t n = kept.size();
  const GeneCovariances gene_covariances(kept, covariances);
  unsigned char* element = out + 4;
  for (uint64_t i = 0; i < n; ++i) {
    for (uint64_t j = i; j < n; ++j, element += 4) {
      if (gene_covariances.Conflicting(i, j)) {
        *bad_i = i;
        *bad_j = j;
        return false;
      }
      double covariance = 0.0;
      gene_covariances.TryGet(i, j, &covariance);
      const float value = static_cast<float>(covariance / rescale_squared);
      uint32_t bits;
      std::memcpy(&bits, &value, sizeof(bits));
      PutLittleEndian32(bits, element);
    }
  }
  PutLittleEndian32(Crc32Update(0xFFFFFFFFu, out + 4, BlockSize(n) - 4), out);
  return true;
}

// The whole file in memory, every gene's block filled on two threads; false
// when a gene holds conflicting pairs. Prints nothing.
bool FillFile(double rescale_squared, const std::set<Position>& snps_to_skip,
              const GeneMap& genes, const CovarianceMap& covariances,
              std::vector<unsigned char>* file) {
  std::vector<std::vector<Position>> kept_lists;
  std::vector<uint64_t> offsets;
  std::vector<size_t> cells;
  uint64_t size = kFirstBlockOffset;
  for (const auto& gene : genes) {
    std::vector<Position> kept;
    FilterFlaggedSnpPositions(gene.second, snps_to_skip, &kept);
    if (kept.empty()) continue;
    offsets.push_back(size);
    size += BlockSize(kept.size());
    cells.push_back(kept.size() * (kept.size() + 1) / 2);
    kept_lists.push_back(std::move(kept));
  }
  file->resize(size);
  (*file)[0] = kMssdLeadingByte;
  return AllSucceeded(
      ShareRuns(cells, kRunCells, [&](size_t begin, size_t end, int) {
        size_t bad_i = 0;
        size_t bad_j = 0;
        for (size_t g = begin; g < end; ++g) {
          if (!FillBlock(kept_lists[g], covariances, rescale_squared,
                         file->data() + offsets[g], &bad_i, &bad_j)) {
            return false;
          }
        }
        return true;
      }));
}

// Writes gene after gene, printing the first conflicting pair met.
bool WriteMssdFileInOrder(const double& rescale,
                          const std::set<Position>& snps_to_skip,
                          const GeneMap& genes,
                          const CovarianceMap& covariances,
                          const std::string& mssd_file) {
  std::ofstream output(mssd_file,
                       std::ios::out | std::ios::trunc | std::ios::binary);
  if (!output.is_open()) {
    PrintOpenError(mssd_file);
    return false;
  }
  output.put(static_cast<char>(kMssdLeadingByte));

  const double rescale_squared = rescale * rescale;
  std::vector<unsigned char> block;
  for (const auto& gene : genes) {
    std::vector<Position> kept;
    FilterFlaggedSnpPositions(gene.second, snps_to_skip, &kept);
    if (kept.empty()) continue;
    block.assign(BlockSize(kept.size()), 0);
    size_t i = 0;
    size_t j = 0;
    if (!FillBlock(kept, covariances, rescale_squared, block.data(), &i, &j)) {
      // Both orientations hold different values; writing either (or 0)
      // would hide the fault. The lookup prints which pair it is.
      double ignored = 0.0;
      LookupCovariance(kept[i], kept[j], covariances, &ignored);
      std::cout << "ERROR in writing Mssd file '" << mssd_file
                << "': conflicting covariances for Positions "
                << PrintPosition(kept[i]) << ", " << PrintPosition(kept[j])
                << " of gene '" << gene.first << "'. Aborting." << std::endl;
      return false;
    }
    WriteInPieces(reinterpret_cast<const char*>(block.data()), block.size(),
                  &output);
    if (!output) {
      PrintWriteError(mssd_file);
      return false;
    }
  }
  return CloseWritten(&output, mssd_file);
}

}  // namespace

bool WriteMssdFile(const double& rescale,
                   const std::set<Position>& snps_to_skip, const GeneMap& genes,
                   const CovarianceMap& covariances,
                   const std::string& mssd_file) {
  // The blocks are filled on two threads into memory and written at once; a
  // conflicting pair sends the work to the writer gene by gene, which
  // prints it and leaves the file as far as it got.
  std::vector<unsigned char> file;
  if (!FillFile(rescale * rescale, snps_to_skip, genes, covariances, &file)) {
    return WriteMssdFileInOrder(rescale, snps_to_skip, genes, covariances,
                                mssd_file);
  }
  std::ofstream output(mssd_file,
                       std::ios::out | std::ios::trunc | std::ios::binary);
  if (!output.is_open()) {
    PrintOpenError(mssd_file);
    return false;
  }
  WriteInPieces(reinterpret_cast<const char*>(file.data()), file.size(),
                &output);
  return CloseWritten(&output, mssd_file);
}

bool WriteMssdFile(const double& rescale, const GeneMap& genes,
                   const CovarianceMap& covariances,
                   const std::string& mssd_file) {
  return WriteMssdFile(rescale, std::set<Position>(), genes, covariances,
                       mssd_file);
}

}  // namespace corvane
