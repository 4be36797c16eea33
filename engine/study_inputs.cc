#include "engine/study_inputs.h"

#include <iostream>
#include <memory>
#include <set>

#include "core/block_arena.h"
#include "core/executor.h"
#include "core/prefaulted_blocks.h"
#include "core/string_utils.h"
#include "engine/corvane.h"
#include "formats/mass/mass_reader.h"
#include "formats/metaskat/minfo_reader.h"
#include "formats/metaskat/mssd_reader.h"
#include "formats/raremetal/raremetal_covariance_reader.h"
#include "formats/raremetal/raremetal_group_reader.h"
#include "formats/raremetal/raremetal_score_reader.h"
#include "formats/raremetal/window_covariances.h"
#include "formats/seqmeta/seqmeta_reader.h"
#include "rdata/rdata_reader.h"
#include "rdata/rdata_tree.h"

namespace corvane {

using math_utils::FloatEq;

const char kDroppedVariantsFile[] = "dropped_variants.txt";

bool ReportStudyDrops(const Study& study, LeftOutLists* lists) {
  const std::string list_file = LeftOutListPath(*lists, kDroppedVariantsFile);
  if (!ReportDroppedVariants(study.dropped, list_file)) return false;
  if (!study.dropped.empty()) lists->written.push_back(list_file);
  return true;
}

bool ReadRareMetalStudy(bool is_new_version, bool rescale_records,
                        const FileInfo& group_file, const FileInfo& score_file,
                        const FileInfo& cov_file,
                        const RareMetalInputMessages& messages, Study* study) {
  if (!GetInfoFromRareMetalGroupFile(group_file, &study->genes)) {
    std::cout << messages.group_file << std::endl;
    return false;
  }
  if (!GetInfoFromRareMetalScoreFile(score_file, &study->num_samples,
                                     &study->num_snps, &study->snp_info)) {
    std::cout << messages.score_file << std::endl;
    return false;
  }
  WindowCovarianceMap window_covariances;
  if (!GetInfoFromRareMetalCovarianceFile(cov_file, &window_covariances)) {
    std::cout << messages.cov_file << std::endl;
    return false;
  }
  // Only the older layout leaves the residual variance in its statistics.
  double sigma = 1.0;
  if (!is_new_version &&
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
  const double kNoRescale = 1.0;
  std::set<Position> snps_to_skip;
  if (!ComputeCovarianceByGene(study->num_samples, sigma, kNoRescale, factor,
                               study->genes, window_covariances, &snps_to_skip,
                               &study->covariances)) {
    std::cout << messages.gene_covariances << std::endl;
    return false;
  }
  return SanityCheckSnpsToSkip(snps_to_skip, study->snp_info,
                               study->covariances);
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

}  // namespace

bool ReadSeqMetaStudy(const std::string& rdata_file, Study* study,
                      double* sey) {
  // Reading runs on this thread alone, so a helper meanwhile makes ready the
  // memory of the tree's parts and of the covariances. Four blocks ahead
  // keep up with either.
  PrefaultedBlocks supply(BlockArena::kMaxBlockSize, 4);
  const BlockSupplyUse supplied(&supply, &study->covariances);
  // The tree goes on every path, before the supply its arena takes from.
  RDataTree tree(&supply);
  if (!ReadRDataFile(rdata_file, &tree)) return false;
  int n = -1;
  int num_variants = 0;
  *sey = -1.0;
  if (!ParseSeqMetaRDataTree(tree.root, &n, &num_variants, sey,
                             &study->genes, &study->snp_info,
                             &study->covariances)) {
    return false;
  }
  study->num_samples = n;
  study->num_snps = num_variants;
  study->sigma_sq = *sey * *sey;
  return true;
}

bool ReadMetaSkatStudy(const FileInfo& minfo_file, const std::string& mssd_file,
                       Study* study) {
  StartPosMap start_positions;
  if (!ParseMInfoFile(minfo_file, &study->num_samples, &study->genes,
                      &start_positions, &study->snp_info)) {
    return false;
  }
  // The blocks' cells are inserted on this thread, so on more than one
  // thread a helper meanwhile makes ready the memory of the covariances.
  std::unique_ptr<PrefaultedBlocks> supply;
  if (RunThreads() > 1) {
    supply = std::make_unique<PrefaultedBlocks>(BlockArena::kMaxBlockSize, 4);
  }
  const BlockSupplyUse supplied(supply.get(), &study->covariances);
  return ParseMssdFile(mssd_file, study->genes, start_positions,
                       &study->covariances);
}

bool ReadMassStudy(const FileInfo& mass_file, const std::string& parse_error,
                   Study* study) {
  if (!GetNumSamplesFromMassFile(mass_file, &study->num_samples)) return false;
  if (!GetInfoFromMassFile(mass_file, &study->num_snps, &study->genes,
                           &study->snp_info, &study->covariances)) {
    std::cout << parse_error << std::endl;
    return false;
  }
  return true;
}

}  // namespace corvane
