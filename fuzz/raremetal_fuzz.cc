// Any bytes as each of the three RAREMETAL input files, then the
// window-to-gene step on whatever was read.

#include <set>

#include "formats/raremetal/raremetal_covariance_reader.h"
#include "formats/raremetal/raremetal_group_reader.h"
#include "formats/raremetal/raremetal_score_reader.h"
#include "formats/raremetal/window_covariances.h"
#include "fuzz/fuzz_support.h"

// Feeds one scratch file to the group, score and covariance readers in turn, ignoring their
// results, so the later steps also run on empty or partly filled maps. The sample count and
// variants from the score reader and the windows from the covariance reader go into sigma, which
// starts at 1.0. The gene step then combines them, and its skipped positions are checked only when
// it succeeds, since that call fills them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane_fuzz::QuietStdout quiet;
  corvane::FileInfo file;
  file.name = corvane_fuzz::WriteInput(data, size, ".raremetal");
  corvane::GeneMap genes;
  corvane::DroppedVariants dropped;
  corvane::GetInfoFromRareMetalGroupFile(file, &genes, &dropped);
  int num_samples = 0;
  int num_snps = 0;
  corvane::SnpInfoMap snp_info;
  corvane::GetInfoFromRareMetalScoreFile(file, &num_samples, &num_snps,
                                         &snp_info);
  corvane::WindowCovarianceMap window_covariances;
  corvane::GetInfoFromRareMetalCovarianceFile(file, &window_covariances);
  double sigma = 1.0;
  corvane::GetSigmaFromRareMetalFiles(num_samples, window_covariances,
                                      snp_info, &sigma);
  std::set<corvane::Position> snps_to_skip;
  corvane::CovarianceMap covariances;
  if (corvane::ComputeCovarianceByGene({num_samples, sigma, 1.0, 1.0}, genes,
                                       window_covariances, &snps_to_skip,
                                       &covariances)) {
    corvane::SanityCheckSnpsToSkip(snps_to_skip, snp_info, covariances);
  }
  return 0;
}
