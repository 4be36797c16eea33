#include "engine/study_inputs.h"

#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/block_arena.h"
#include "core/chromosome_text.h"
#include "core/executor.h"
#include "core/prefaulted_blocks.h"
#include "core/spill_file.h"
#include "core/string_utils.h"
#include "engine/corvane.h"
#include "formats/mass/mass_reader.h"
#include "formats/metaskat/minfo_reader.h"
#include "formats/metaskat/mssd_reader.h"
#include "formats/raremetal/raremetal_columns.h"
#include "formats/raremetal/raremetal_covariance_reader.h"
#include "formats/raremetal/raremetal_group_reader.h"
#include "formats/raremetal/raremetal_score_reader.h"
#include "formats/raremetal/window_covariances.h"
#include "formats/seqmeta/seqmeta_reader.h"
#include "rdata/rdata_reader.h"
#include "rdata/rdata_tree.h"

namespace corvane {

using math_utils::FloatEq;
using string_utils::StringUtils;

std::vector<FileInfo> SplitFileList(const FileInfo& file) {
  std::vector<std::string> names;
  StringUtils::Split(file.name, ",", &names);
  if (names.empty()) names.push_back(file.name);
  std::vector<FileInfo> files(names.size(), file);
  for (size_t k = 0; k < names.size(); ++k) files[k].name = names[k];
  return files;
}

const char kDroppedVariantsFile[] = "dropped_variants.txt";

bool ReportStudyDrops(const Study& study, LeftOutLists* lists) {
  const std::string list_file = LeftOutListPath(*lists, kDroppedVariantsFile);
  if (!ReportDroppedVariants(study.dropped, list_file,
                             OutputChromosomeStyle(study.chr_style))) {
    return false;
  }
  if (!study.dropped.empty()) lists->written.push_back(list_file);
  return true;
}

bool Corvane::GetRareMetalFileVersion(const FileInfo& score_file,
                                      SoftwareVersion* version) {
  return GetRareMetalScoreFileVersion(SplitFileList(score_file)[0], version);
}

bool Corvane::IsRvtestsScoreFile(const FileInfo& score_file) {
  return IsWrittenByRvtests(SplitFileList(score_file)[0]);
}

namespace {

constexpr char kSplitStudyError[] =
    "ERROR in reading a RareMetal study split into several files: ";

// The text of the "##Version=" line of `file`, or "none".
std::string StatedVersion(const FileInfo& file) {
  SoftwareVersion version;
  if (!GetRareMetalScoreFileVersion(file, &version)) return "none";
  return PrintSoftwareVersion(version);
}

// Fails, printing one ERROR line, when a file of `files` after the first
// states another version on its "##Version=" line than the first.
bool VersionsAgree(const std::vector<FileInfo>& files) {
  const std::string first = StatedVersion(files[0]);
  for (size_t k = 1; k < files.size(); ++k) {
    const std::string stated = StatedVersion(files[k]);
    if (stated == first) continue;
    std::cout << kSplitStudyError << "file '" << files[k].name
              << "' has version " << stated << ", but file '" << files[0].name
              << "' has version " << first << ". Aborting." << std::endl;
    return false;
  }
  return true;
}

// Reads every score file of the study into its records, and the rows it
// cannot use into its drops and *dropped_rows; the files must agree on
// samples and version.
bool ReadScoreFiles(const std::vector<FileInfo>& files, Study* study,
                    std::set<Position>* dropped_rows) {
  study->num_snps = 0;
  const RareMetalRowDrops drops = {&study->dropped, dropped_rows};
  for (size_t k = 0; k < files.size(); ++k) {
    int num_samples = 0;
    int num_snps = 0;
    if (!GetInfoFromRareMetalScoreFile(files[k], &num_samples, &num_snps,
                                       &study->snp_info, drops,
                                       k == 0 ? &study->chr_style : nullptr)) {
      return false;
    }
    if (k == 0) study->num_samples = num_samples;
    if (num_samples != study->num_samples) {
      std::cout << kSplitStudyError << "score file '" << files[k].name
                << "' has " << num_samples << " samples, but score file '"
                << files[0].name << "' has " << study->num_samples
                << ". Aborting." << std::endl;
      return false;
    }
    study->num_snps += num_snps;
  }
  return VersionsAgree(files);
}

// Reads every covariance file of the study into one map, leaving out the
// variants of `dropped_rows` and, of each row, the neighbours that share no
// gene of `genes` with the row's variant: the window map is the largest
// thing a study holds, and nothing reads those.
// With `spill`, the rows it takes are set aside there.
bool ReadCovarianceFiles(const std::vector<FileInfo>& files,
                         const std::set<Position>& dropped_rows,
                         const GeneMap& genes,
                         WindowCovarianceMap* window_covariances,
                         WindowRowSpill* spill) {
  const GeneMates mates(genes);
  for (const FileInfo& file : files) {
    if (!GetInfoFromRareMetalCovarianceFile(file, window_covariances,
                                            &dropped_rows, &mates, spill)) {
      return false;
    }
  }
  if (!VersionsAgree(files)) return false;
  std::string error;
  if (spill == nullptr || spill->Finish(&error)) return true;
  std::cout << "ERROR in getting info from RareMetal Covariance file: " << error
            << " Aborting." << std::endl;
  return false;
}

// Leaves out of every gene the variants the study lacks, and the genes left
// with none, listing both as dropped: a consortium's group file names
// variants that not every study has. The variants of `dropped_rows` are
// listed already, with the reason their rows were dropped.
void DropAbsentVariants(const SnpInfoMap& snp_info,
                        const std::set<Position>& dropped_rows, GeneMap* genes,
                        DroppedVariants* dropped) {
  for (auto gene = genes->begin(); gene != genes->end();) {
    std::vector<Position>& positions = gene->second;
    size_t kept = 0;
    for (const Position& position : positions) {
      if (snp_info.count(position) > 0) {
        positions[kept++] = position;
      } else if (dropped_rows.count(position) == 0) {
        dropped->Add(DropReason::kAbsentFromStudy, PrintPosition(position),
                     position, gene->first);
      }
    }
    positions.resize(kept);
    if (kept > 0) {
      ++gene;
      continue;
    }
    dropped->Add(DropReason::kEmptyGene, gene->first);
    gene = genes->erase(gene);
  }
}

// Drops the genes a reader left with no variants, when it dropped any: the
// variants it kept all have their records, so DropAbsentVariants finds
// nothing else to drop.
void DropEmptyGenes(Study* study) {
  if (study->dropped.empty()) return;
  DropAbsentVariants(study->snp_info, std::set<Position>(), &study->genes,
                     &study->dropped);
}

// Whether the group file names a variant the score files hold (kept or
// dropped). When it names none, printing why: a group file made for another
// genome build or for other variants would otherwise give empty outputs.
bool GroupMatchesStudy(const RareMetalInput& input, const Study& study,
                       const std::set<Position>& dropped_rows) {
  if (study.snp_info.empty()) return true;
  for (const auto& gene : study.genes) {
    for (const Position& position : gene.second) {
      if (study.snp_info.count(position) > 0 ||
          dropped_rows.count(position) > 0) {
        return true;
      }
    }
  }
  std::cout << "ERROR in getting info from RareMetal group file: None of the "
            << "variants of score file '" << input.score_file.name
            << "' is named by group file '" << input.group_file.name
            << "'. Check that both files name the same chromosomes (1 or "
            << "chr1, X or 23) and positions of the same genome build. "
            << "Aborting." << std::endl;
  return false;
}

// Reads the group file, the score files and the covariance files, the
// latter two paired in order. With *spill given, it is made for the
// study's shared positions and takes the rows of the others.
bool ReadRareMetalFiles(const RareMetalInput& input,
                        const RareMetalInputMessages& messages, Study* study,
                        WindowCovarianceMap* window_covariances,
                        std::unique_ptr<WindowRowSpill>* spill) {
  if (!GetInfoFromRareMetalGroupFile(input.group_file, &study->genes,
                                     &study->dropped)) {
    std::cout << messages.group_file << std::endl;
    return false;
  }
  const std::vector<FileInfo> score_files = SplitFileList(input.score_file);
  const std::vector<FileInfo> cov_files = SplitFileList(input.cov_file);
  if (score_files.size() != cov_files.size()) {
    std::cout << kSplitStudyError << "FILE_SCORE names "
              << score_files.size() << " files, but FILE_COV names "
              << cov_files.size() << "; they are paired in order. Aborting."
              << std::endl;
    return false;
  }
  std::set<Position> dropped_rows;
  if (!ReadScoreFiles(score_files, study, &dropped_rows)) {
    std::cout << messages.score_file << std::endl;
    return false;
  }
  if (!GroupMatchesStudy(input, *study, dropped_rows)) return false;
  DropAbsentVariants(study->snp_info, dropped_rows, &study->genes,
                     &study->dropped);
  if (spill != nullptr) {
    *spill =
        std::make_unique<WindowRowSpill>(SharedGenePositions(study->genes));
  }
  if (!ReadCovarianceFiles(cov_files, dropped_rows, study->genes,
                           window_covariances,
                           spill == nullptr ? nullptr : spill->get())) {
    std::cout << messages.cov_file << std::endl;
    return false;
  }
  return true;
}

}  // namespace

bool ReadRareMetalStudy(const RareMetalInput& input, bool rescale_records,
                        const RareMetalInputMessages& messages,
                        CovarianceReading reading, Study* study) {
  const bool by_gene = reading == CovarianceReading::kByGene;
  WindowCovarianceMap window_covariances;
  std::unique_ptr<WindowRowSpill> spill;
  if (!ReadRareMetalFiles(input, messages, study, &window_covariances,
                          by_gene ? &spill : nullptr)) {
    return false;
  }
  // Only the older layout leaves the residual variance in its statistics.
  double sigma = 1.0;
  if (!input.is_new_version &&
      !GetSigmaFromRareMetalFiles(study->num_samples, window_covariances,
                                  study->snp_info, &sigma)) {
    std::cout << messages.sigma << std::endl;
    return false;
  }
  study->sigma_sq = sigma;
  double factor = 1.0;
  if (rescale_records && !FloatEq(sigma, 0.0)) factor = 1.0 / sigma;
  if (!FloatEq(factor, 1.0)) RescaleSnpInfo(factor, &study->snp_info);

  // The writer divides by the block's rescaling constant, so the
  // window-to-gene step must not divide by it as well.
  GeneCovarianceScale scale;
  scale.num_samples = study->num_samples;
  scale.sigma = sigma;
  scale.factor = factor;
  std::set<Position> snps_to_skip;
  if (!ComputeCovarianceByGene(scale, study->genes, window_covariances,
                               &snps_to_skip, &study->covariances,
                               by_gene ? &spill->shared() : nullptr)) {
    std::cout << messages.gene_covariances << std::endl;
    return false;
  }
  if (!SanityCheckSnpsToSkip(snps_to_skip, study->snp_info,
                             study->covariances)) {
    return false;
  }
  if (by_gene) {
    study->gene_covariances = std::make_unique<WindowGeneCovariances>(
        scale, std::move(window_covariances), std::move(spill),
        study->covariances);
  }
  return true;
}

namespace {

// Stops a covariance map taking blocks from a supply when it goes.
class BlockSupplyUse {
 public:
  BlockSupplyUse(PrefaultedBlocks* supply, CovarianceMap* covariances)
      : covariances_(covariances) {
    covariances_->set_block_supply(supply);
  }
  ~BlockSupplyUse() { covariances_->set_block_supply(nullptr); }
  BlockSupplyUse(const BlockSupplyUse&) = delete;
  BlockSupplyUse& operator=(const BlockSupplyUse&) = delete;

 private:
  CovarianceMap* covariances_;
};

// Blocks of memory made ready by a helper thread, for a reader that fills
// them on this one; none on one thread.
std::unique_ptr<PrefaultedBlocks> PrefaultSupply() {
  if (RunThreads() <= 1) return nullptr;
  return std::make_unique<PrefaultedBlocks>(BlockArena::kMaxBlockSize,
                                            Executor::kBlocksPrefaultedAhead);
}

}  // namespace

namespace {

// Divides the study's scores and covariances, those its source loads later
// included, by its residual variance; nothing when that is 0 or 1.
void DivideBySigmaSq(Study* study, SeqMetaGeneCovariances* by_gene) {
  double factor = 1.0;
  if (!FloatEq(study->sigma_sq, 0.0)) factor = 1.0 / study->sigma_sq;
  if (FloatEq(factor, 1.0)) return;
  RescaleSnpInfo(factor, &study->snp_info);
  RescaleCovariances(factor, &study->covariances);
  if (by_gene != nullptr) by_gene->Rescale(factor);
}

}  // namespace

bool ReadSeqMetaStudy(const SeqMetaInput& input, const SeqMetaReading& reading,
                      Study* study, double* sey) {
  // The tree and the covariances are built on this thread, so on more than
  // one thread a helper meanwhile makes ready the memory of both. The tree
  // takes from the supply only while the file is read, and goes once the
  // study is read: read gene by gene, the source keeps what it needs.
  const std::unique_ptr<PrefaultedBlocks> supply = PrefaultSupply();
  const auto tree = std::make_unique<RDataTree>();
  const BlockSupplyUse supplied(supply.get(), &study->covariances);
  // Read gene by gene, the cells of the matrices wait in a temporary file
  // until their gene is loaded.
  if (reading.covariances == CovarianceReading::kByGene) {
    tree->set_aside = std::make_unique<SpillFile>();
  }
  tree->arena.set_supply(supply.get());
  const bool read = ReadRDataFile(input.file, tree.get());
  tree->arena.set_supply(nullptr);
  if (!read) return false;
  int n = -1;
  int num_variants = 0;
  *sey = -1.0;
  const SeqMetaOutput out = {&n,
                             &num_variants,
                             sey,
                             &study->genes,
                             &study->snp_info,
                             &study->covariances,
                             &study->dropped,
                             &study->chr_style};
  std::unique_ptr<SeqMetaGeneCovariances> by_gene;
  const bool parsed =
      reading.covariances == CovarianceReading::kByGene
          ? ReadSeqMetaTreeByGene(tree.get(), input.object, out, &by_gene)
          : ReadSeqMetaObject(tree->root, input.object, out);
  if (!parsed) return false;
  study->num_samples = n;
  study->num_snps = num_variants;
  study->sigma_sq = *sey * *sey;
  if (reading.divide_by_sigma_sq) DivideBySigmaSq(study, by_gene.get());
  study->gene_covariances = std::move(by_gene);
  return true;
}

bool ReadSeqMetaStudy(const SeqMetaInput& input, Study* study, double* sey) {
  return ReadSeqMetaStudy(input, SeqMetaReading(), study, sey);
}

bool ReadMetaSkatStudy(const FileInfo& minfo_file, const std::string& mssd_file,
                       CovarianceReading reading, Study* study) {
  StartPosMap start_positions;
  MInfoDrops drops;
  drops.list = &study->dropped;
  if (!ParseMInfoFile(minfo_file, &study->num_samples,
                      {&study->genes, &start_positions, &study->snp_info,
                       &drops, &study->chr_style})) {
    return false;
  }
  DropEmptyGenes(study);
  if (reading == CovarianceReading::kByGene) {
    return ParseMssdFileByGene(mssd_file, study->genes, start_positions,
                               drops.rows, &study->covariances,
                               &study->gene_covariances);
  }
  // The blocks' cells are inserted on this thread, so on more than one
  // thread a helper meanwhile makes ready the memory of the covariances.
  const std::unique_ptr<PrefaultedBlocks> supply = PrefaultSupply();
  const BlockSupplyUse supplied(supply.get(), &study->covariances);
  return ParseMssdFile(mssd_file, study->genes, start_positions, drops.rows,
                       &study->covariances);
}

bool ReadMassStudy(const FileInfo& mass_file, const std::string& parse_error,
                   CovarianceReading reading, Study* study) {
  if (!GetNumSamplesFromMassFile(mass_file, &study->num_samples)) return false;
  const MassModel model = {&study->genes, &study->snp_info, &study->covariances,
                           &study->dropped};
  const bool read = reading == CovarianceReading::kByGene
                        ? GetInfoFromMassFileByGene(
                              mass_file, &study->num_snps, model,
                              &study->gene_covariances, &study->chr_style)
                        : GetInfoFromMassFile(mass_file, &study->num_snps,
                                              model, &study->chr_style);
  if (!read) {
    std::cout << parse_error << std::endl;
    return false;
  }
  DropEmptyGenes(study);
  return true;
}

}  // namespace corvane
