#include "formats/metaskat/metaskat_writer.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/background_writer.h"
#include "core/byte_order.h"
#include "core/executor.h"
#include "core/format_defaults.h"
#include "core/gene_covariances.h"
#include "core/number_format.h"
#include "formats/metaskat/crc32.h"
#include "formats/metaskat/minfo_reader.h"
#include "formats/metaskat/mssd_format.h"

namespace corvane {

namespace {

using string_utils::AppendDouble;
using string_utils::AppendUint;

void PrintOpenError(const std::string& path) {
  std::cout << "ERROR in trying to write file '" << path
            << "': Unable to open file. Make sure directory exists."
            << std::endl;
}

void PrintWriteError(const std::string& path) {
  std::cout << "ERROR in trying to write file '" << path
            << "': Unable to write to file. Aborting." << std::endl;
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

namespace {

// The five header lines and the column-header line. The counts are those of
// the rows that follow (genes and rows written, distinct positions): a
// reader checks them against the rows.
std::string MInfoHeader(int num_samples, const std::set<Position>& snps_to_skip,
                        const GeneMap& genes) {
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
  std::ostringstream out;
  out << kMInfoNumSamplesAllPrefix << num_samples << "\n"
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
  return out.str();
}

// Where one .MInfo row of a gene's variant sits.
struct MInfoRowPlace {
  const std::string* gene = nullptr;
  uint64_t gene_number = 0;
  uint64_t offset = 0;  // of the gene's .MSSD block
  int num_samples = 0;
  ChromosomeStyle chr_style = ChromosomeStyle::kPlain;  // of its SNP ID
};

// Fills *row with the variant's line: the score over `rescale`, and the
// missing rate from n_obs when the record has none.
void FormatMInfoRow(const MInfoRowPlace& place, const Position& position,
                    const SnpInfo& info, double rescale, std::string* row) {
  const std::string sep = kMInfoDefaultDelimiter;
  row->assign(*place.gene).append(sep);
  AppendUint(place.gene_number, row);
  row->append(sep).append(PrintPosition(position, place.chr_style)).append(sep);
  AppendDouble(info.score / rescale, row);
  row->append(sep);
  AppendDouble(info.maf, row);
  row->append(sep);
  if (info.missing_rate >= 0.0) {
    AppendDouble(info.missing_rate, row);
  } else if (info.n_obs >= 0) {
    AppendDouble(1.0 - static_cast<double>(info.n_obs) /
                           static_cast<double>(place.num_samples),
                 row);
  } else {
    row->push_back('0');
  }
  row->append(sep).append(info.major_allele).append(sep);
  row->append(info.minor_allele).append(sep).append("PASS").append(sep);
  AppendUint(place.offset, row);
  row->append(sep).append("0\n");
}

}  // namespace

bool WriteMInfoFile(int num_samples, const double& rescale,
                    const std::set<Position>& snps_to_skip,
                    const GeneMap& genes, const SnpInfoMap& snp_info,
                    const std::string& minfo_file) {
  return WriteMInfoFile(num_samples, rescale, snps_to_skip, genes, snp_info,
                        MInfoOutput{minfo_file});
}

bool WriteMInfoFile(int num_samples, const double& rescale,
                    const std::set<Position>& snps_to_skip,
                    const GeneMap& genes, const SnpInfoMap& snp_info,
                    const MInfoOutput& minfo) {
  const std::string& minfo_file = minfo.file;
  std::ofstream output(minfo_file, std::ios::out | std::ios::trunc);
  if (!output.is_open()) {
    PrintOpenError(minfo_file);
    return false;
  }
  output << MInfoHeader(num_samples, snps_to_skip, genes);
  MInfoRowPlace place;
  place.gene_number = 1;
  place.offset = kMssdFirstBlockOffset;
  place.num_samples = num_samples;
  place.chr_style = minfo.chr_style;
  std::string row;
  for (const auto& gene : genes) {
    std::vector<Position> kept;
    FilterFlaggedSnpPositions(gene.second, snps_to_skip, &kept);
    if (kept.empty()) continue;
    place.gene = &gene.first;
    for (size_t i = 0; i < kept.size(); ++i) {
      const auto found = snp_info.find(kept[i]);
      if (found == snp_info.end()) {
        std::cout << "ERROR in writing MInfo file: For SNP number " << i + 1
                  << " on gene '" << gene.first << "', unable to find any "
                  << "information for this SNP. Aborting." << std::endl;
        return false;
      }
      FormatMInfoRow(place, kept[i], found->second, rescale, &row);
      output.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    if (!output) {
      PrintWriteError(minfo_file);
      return false;
    }
    place.offset += MssdBlockSize(kept.size());
    ++place.gene_number;
  }
  return CloseWritten(&output, minfo_file);
}

bool WriteMInfoFile(int num_samples, const double& rescale,
                    const GeneMap& genes, const SnpInfoMap& snp_info,
                    const std::string& minfo_file) {
  return WriteMInfoFile(num_samples, rescale, std::set<Position>(), genes,
                        snp_info, minfo_file);
}

namespace {

// A gene whose block is to be written: its name, its variants and those it
// keeps.
struct MssdGene {
  const std::string* name = nullptr;
  const std::vector<Position>* positions = nullptr;
  std::vector<Position> kept;
};

// The genes of `genes` in name order that keep at least one variant, one
// after another.
class MssdGeneSource {
 public:
  MssdGeneSource(const std::set<Position>& snps_to_skip, const GeneMap& genes)
      : snps_to_skip_(snps_to_skip), next_(genes.begin()), end_(genes.end()) {}

  // Fills *gene with the next gene that keeps a variant; never fails.
  Pull Next(MssdGene* gene, std::string*) {
    for (; next_ != end_; ++next_) {
      gene->kept.clear();
      FilterFlaggedSnpPositions(next_->second, snps_to_skip_, &gene->kept);
      if (gene->kept.empty()) continue;
      gene->name = &next_->first;
      gene->positions = &next_->second;
      ++next_;
      return Pull::kUnit;
    }
    return Pull::kEnd;
  }

 private:
  const std::set<Position>& snps_to_skip_;
  GeneMap::const_iterator next_;
  const GeneMap::const_iterator end_;
};

// What every block is filled from.
struct MssdContents {
  const CovarianceMap* covariances = nullptr;
  const GeneCovarianceSource* gene_covariances = nullptr;  // instead, if set
  double rescale_squared = 1.0;
  const std::string* mssd_file = nullptr;  // named in the error
  ChromosomeStyle chr_style = ChromosomeStyle::kPlain;  // of the error
};

// The block of one gene: the checksum, then the triangle of covariances over
// rescale_squared as floats, a pair with no covariance as 0. Fails at the
// first pair (in row order) stored both ways with different values, with
// the lookup's error and the writer's, and no bytes.
Outcome<std::vector<unsigned char>> FillBlock(const MssdGene& gene,
                                              const MssdContents& contents) {
  Outcome<std::vector<unsigned char>> outcome;
  const std::vector<Position>& kept = gene.kept;
  const uint64_t n = kept.size();
  // A gene that keeps every variant can take its whole matrix, when the
  // source gives one, in the order of its list.
  LoadedGene loaded;
  const bool loads =
      kept.size() == gene.positions->size()
          ? LoadGene(contents.gene_covariances, *contents.covariances,
                     *gene.name, *gene.positions, &loaded, &outcome.messages)
          : LoadGeneCovariances(
                contents.gene_covariances, *contents.covariances, *gene.name,
                *gene.positions, &loaded.map, &outcome.messages);
  if (!loads) {
    outcome.ok = false;
    return outcome;
  }
  const GeneCovariances gene_covariances =
      loaded.matrix != nullptr
          ? GeneCovariances(kept, *contents.covariances, loaded.matrix)
          : GeneCovariances(kept, *loaded.map);
  std::vector<unsigned char>& block = outcome.value;
  block.resize(MssdBlockSize(n));
  unsigned char* cell = block.data() + kMssdChecksumBytes;
  for (uint64_t i = 0; i < n; ++i) {
    for (uint64_t j = i; j < n; ++j, cell += kMssdCellBytes) {
      if (gene_covariances.Conflicting(i, j)) {
        // Writing either value (or 0) would hide the fault.
        std::ostringstream out;
        out << CovarianceConflictMessage(kept[i], kept[j])
            << "ERROR in writing Mssd file '" << *contents.mssd_file
            << "': conflicting covariances for Positions "
            << PrintPosition(kept[i], contents.chr_style) << ", "
            << PrintPosition(kept[j], contents.chr_style)
            << " of gene '" << *gene.name << "'. Aborting." << std::endl;
        outcome.ok = false;
        outcome.messages = out.str();
        block.clear();
        return outcome;
      }
      double covariance = 0.0;
      gene_covariances.TryGet(i, j, &covariance);
      StoreLittleFloat(
          static_cast<float>(covariance / contents.rescale_squared), cell);
    }
  }
  StoreLittle32(MssdChecksum(block.data() + kMssdChecksumBytes,
                             MssdTriangleBytes(n)),
                block.data());
  return outcome;
}

// The error line for a gene of n variants that MetaSKAT `version` cannot
// open, naming the versions that can, if any.
std::string GeneTooLargeMessage(const std::string& mssd_file,
                                const std::string& gene, uint64_t n,
                                const SoftwareVersion& version) {
  const uint64_t cells = MssdTriangleCells(n);
  std::ostringstream out;
  out << "ERROR in writing Mssd file '" << mssd_file << "': gene '" << gene
      << "' has " << n << " SNPs, whose packed covariance matrix of " << cells
      << " cells is more than MetaSKAT version "
      << PrintMetaSkatVersion(version) << " opens (at most "
      << MetaSkatMaxGeneCells(version) << " cells). ";
  if (cells <= kMetaSkatMaxGeneCells) {
    out << "MetaSKAT 0.71 and later open it (--version 0.71).";
  } else {
    out << "No MetaSKAT version opens it (0.71 and later open at most "
        << kMetaSkatMaxGeneCells << " cells).";
  }
  out << " Aborting." << std::endl;
  return out.str();
}

}  // namespace

std::string PrintMetaSkatVersion(const SoftwareVersion& version) {
  if (version.major < 0) return PrintSoftwareVersion(METASKAT_VERSION);
  return PrintSoftwareVersion(version);
}

uint64_t MetaSkatMaxGeneCells(const SoftwareVersion& version) {
  const bool from_071 =
      version.major > 0 || (version.major == 0 && version.minor >= 71);
  return from_071 ? kMetaSkatMaxGeneCells : kMetaSkatOldMaxGeneCells;
}

bool MetaSkatOpensGene(uint64_t n, const SoftwareVersion& version) {
  return MssdTriangleCells(n) <= MetaSkatMaxGeneCells(version);
}

bool CheckMetaSkatGeneSizes(const std::set<Position>& snps_to_skip,
                            const GeneMap& genes,
                            const SoftwareVersion& version,
                            const std::string& mssd_file) {
  for (const auto& gene : genes) {
    uint64_t n = 0;
    for (const Position& position : gene.second) {
      n += snps_to_skip.count(position) == 0 ? 1 : 0;
    }
    if (!MetaSkatOpensGene(n, version)) {
      std::cout << GeneTooLargeMessage(mssd_file, gene.first, n, version)
                << std::flush;
      return false;
    }
  }
  return true;
}

bool WriteMssdFile(const double& rescale,
                   const std::set<Position>& snps_to_skip, const GeneMap& genes,
                   const CovarianceMap& covariances,
                   const std::string& mssd_file,
                   const SoftwareVersion& version) {
  return WriteMssdFile(rescale, snps_to_skip, genes, covariances,
                       MssdOutput{mssd_file, version});
}

bool WriteMssdFile(const double& rescale,
                   const std::set<Position>& snps_to_skip, const GeneMap& genes,
                   const CovarianceMap& covariances, const MssdOutput& mssd) {
  const std::string& mssd_file = mssd.file;
  const SoftwareVersion& version = mssd.version;
  // Checked before the file is opened: a file cut short at a gene too large
  // would look like a whole study.
  if (!CheckMetaSkatGeneSizes(snps_to_skip, genes, version, mssd_file)) {
    return false;
  }
  std::ofstream output(mssd_file,
                       std::ios::out | std::ios::trunc | std::ios::binary);
  if (!output.is_open()) {
    PrintOpenError(mssd_file);
    return false;
  }
  output.put(static_cast<char>(kMssdLeadingByte));

  MssdGeneSource source(snps_to_skip, genes);
  const MssdContents contents{&covariances, mssd.gene_covariances,
                              rescale * rescale, &mssd_file, mssd.chr_style};
  Executor executor;
  const bool filled = executor.InOrder<MssdGene, std::vector<unsigned char>>(
      [&](MssdGene* gene, std::string* message) {
        return source.Next(gene, message);
      },
      [&](MssdGene& gene) { return FillBlock(gene, contents); },
      [&](std::vector<unsigned char>&& block) {
        WriteInPieces(reinterpret_cast<const char*>(block.data()),
                      block.size(), &output);
        if (output) return true;
        PrintWriteError(mssd_file);
        return false;
      },
      // A gene is one unit whatever its size, so the genes in flight are
      // bounded by their cells too: a run of genes of thousands of
      // variants each, their pairs loaded at once, would otherwise hold
      // gigabytes.
      [](const MssdGene& gene) {
        const size_t n = gene.kept.size();
        return n * (n + 1) / 2;
      });
  // After a failure the file keeps the blocks of the genes before it.
  if (!filled) return false;
  return CloseWritten(&output, mssd_file);
}

bool WriteMssdFile(const double& rescale, const GeneMap& genes,
                   const CovarianceMap& covariances,
                   const std::string& mssd_file) {
  return WriteMssdFile(rescale, std::set<Position>(), genes, covariances,
                       mssd_file);
}

}  // namespace corvane
